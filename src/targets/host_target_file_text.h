// The text side of the host target files (host_target_files.h): a port's
// section as the writers make it, the replacement of one section in a
// file's text, and the readers of a section from a file's text. The file
// routines of host_target_files.cpp wrap these around the reads and the
// one-step replacement; the fuzz targets and the tests call them directly.
#ifndef NARL_TARGETS_HOST_TARGET_FILE_TEXT_H
#define NARL_TARGETS_HOST_TARGET_FILE_TEXT_H

#include <string>
#include <string_view>

struct hbaEntry_t;

// The section key of the port: "MAC.xx-xx-xx-xx-xx-xx" of its MAC address.
std::string HBATGT_sectionKey(const hbaEntry_t *entry);

// The port's sendTargets.cfg lines (empty without send targets).
std::string HBATGT_sendTargetSectionText(const hbaEntry_t *entry);
// The port's discoTargets.cfg lines; *leftOut (when given) becomes 1 when
// records were left out as duplicates, else 0.
std::string HBATGT_discoTargetSectionText(const hbaEntry_t *entry, int *leftOut);

// oldText with the lines that contain key replaced by section, in place of
// the first of them (at the end when none does); every other line as it
// was.
std::string HBATGT_replaceSectionText(std::string_view oldText, const std::string &key,
                                      const std::string &section);

// Append the port's section of a sendTargets.cfg text to its send targets /
// replace its discovered list by its section of a discoTargets.cfg text.
// fileName names the file in messages.
void HBATGT_readSendTargetText(hbaEntry_t *entry, std::string_view text, const char *fileName);
void HBATGT_readDiscoTargetText(hbaEntry_t *entry, std::string_view text, const char *fileName);

#endif  // NARL_TARGETS_HOST_TARGET_FILE_TEXT_H
