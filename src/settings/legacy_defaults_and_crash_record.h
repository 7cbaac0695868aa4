// Two operations of the first-generation (7300) chip: loading its factory
// default port settings into the port's pending image, and writing the
// firmware's crash record into a file.
//
// The legacy restore copies a fixed list of the image's fields from the
// adapter's factory image (HBA_LEGACY_DEFAULT_FIELDS) and leaves the rest,
// the port's addresses and names among them, as they are; nothing reaches
// the adapter until the port is saved (the command-line form saves at once).
//
// The crash record's file is the command line's "-CRASHFILE" option, row
// PT_CRASHFILE (framework/option_rows.h) of the option table the menus prompt from
// (framework/menu_engine.h): the command line sets it, the library export
// stores its argument there, and the console entry prompts for it as the
// other file entries do.
#ifndef NARL_SETTINGS_LEGACY_DEFAULTS_AND_CRASH_RECORD_H
#define NARL_SETTINGS_LEGACY_DEFAULTS_AND_CRASH_RECORD_H

#include <cstddef>
#include <cstdint>


// One field of INITFW that the legacy restore takes from the factory image.
struct HBA_LegacyDefaultField {
    const char *name;
    size_t offset;
    size_t size;
};
extern const HBA_LegacyDefaultField HBA_LEGACY_DEFAULT_FIELDS[];
extern const size_t HBA_LEGACY_DEFAULT_FIELD_COUNT;

// Loads the factory defaults of slot inst into its pending image and marks
// the image changed: 0; 113 without the port or its image; 126 when the
// library does not deliver the defaults (nothing changed).
uint32_t HBAFW_SetDefIFWByInst(uint32_t inst);
// The menu row "Legacy 7300 Restore Default Port Settings" on the current
// port: refuses other chips with a text, says what it does, restores,
// prints why it failed, pauses; always 0.
uint32_t HBAFW_SetDefIFW();
// Command line: the restore of slot inst, then the save of the port: the
// first failure, else the save's status.
uint32_t HBAFW_SetDefIFW_CL(uint32_t inst);

// Writes the crash record of slot inst into the "-CRASHFILE" file: 0; 100
// without a file name; 103 no port; 131 not the 7300 chip (with a text);
// 127 when the library has no record or cannot write it (traced).
uint32_t HBAFW_GetCrashRecByInst(uint32_t inst);
// The same for the current port with the given file name, which becomes the
// "-CRASHFILE" value; names the option cannot hold whole are refused
// ("Invalid Filename.", 100). Failures print their texts; then a pause.
uint32_t HBAFW_GetCrashRec_Implementation(const char *fileName);
// The console entry: asks for the "-CRASHFILE" name on a 7300 port, then
// HBAFW_GetCrashRec_Implementation. 103 without a current port; 131 for
// another chip (nothing asked); 100 when no name was given.
uint32_t HBAFW_GetCrashRec();

#endif  // NARL_SETTINGS_LEGACY_DEFAULTS_AND_CRASH_RECORD_H
