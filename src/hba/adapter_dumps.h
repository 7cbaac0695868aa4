// The adapter's image dumps: the port's stored flash (NVRAM) and the
// firmware's core dump, each written by the management library into a file
// the user names, with their console front ends for the current port.
//
// This module owns only the wording and the status codes of the dumps and
// the clean-up after a failed core dump; what a dump file holds is the
// library's (xrm/dump_layout.h).
#ifndef NARL_HBA_ADAPTER_DUMPS_H
#define NARL_HBA_ADAPTER_DUMPS_H

#include <cstdint>

// Longest file name the front ends read.
constexpr uint32_t HBA_DUMP_FILE_NAME_LENGTH = 255;

// Writes the flash of slot inst (which the caller checked) to fileName, then
// the step pause: 0; 100 for a negative instance; 110 for no or an empty
// name; 102 when the library cannot write the file (the text names why).
uint32_t HBA_DumpNVRAMFlash_Implemention(uint32_t inst, const char *fileName);

// Writes the firmware core dump of slot inst to fileName, then the step
// pause: 0 (also when the operating system's driver has the dump switched
// off); 100 negative instance; 103 empty slot; 131 a model without core
// dumps (the library is not called); 110 no or an empty name; 102 when
// there is no dump, after removing what the call left empty.
uint32_t HBA_DumpCore_Implemention(uint32_t inst, const char *fileName);

// The console front ends for the current port: ask for the file name and
// run the dump. 103 without a current port; 110 for an empty answer (or
// the end of input); 0 when the configuration switches the NVRAM dump off.
uint32_t HBA_DumpNVRAMFlashToFile();
uint32_t HBA_DumpCoreToFile();

// Removes fileName when it is a regular file that holds nothing (a link is
// not followed): what a failed dump leaves behind, never a file that holds
// the user's data. Traces what it did; always 0.
uint32_t HBA_UnlinkEmptyFile(const char *fileName, uint32_t inst);

#endif  // NARL_HBA_ADAPTER_DUMPS_H
