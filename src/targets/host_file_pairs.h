// The line reader of the host target files (sendTargets.cfg and
// discoTargets.cfg): the text of a whole file to its key/value pairs, on
// the pair rules of the configuration reader (core/config_file.h) but with
// whole lines of any length up to a cap, since a discovered-target record
// line with an IPv6 address and a long iSCSI name is longer than the 255
// characters a tavex.cfg setting may hold.
//
// Rules, line by line ("\n" ends a line, a "\r" before it is dropped):
// blanks (tabs, line feeds, spaces) around the line are trimmed, text from
// "#" on is a comment, a line without "=" or with an empty key is no pair;
// the key is the trimmed text before the first "=", the value the trimmed
// text after the last "=". A line longer than HOST_FILE_LINE_MAX characters
// or holding a control character is refused with a message at the error
// level naming the file and the line, and never cut into pieces.
#ifndef NARL_TARGETS_HOST_FILE_PAIRS_H
#define NARL_TARGETS_HOST_FILE_PAIRS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Longest line of a host file, in characters (a record line needs about
// 400).
inline constexpr size_t HOST_FILE_LINE_MAX = 4096;
// Largest host file read; a larger one is refused whole.
inline constexpr size_t HOST_FILE_SIZE_MAX = 16u * 1024 * 1024;

struct hostFilePair_t {
    std::string key;
    std::string value;
    uint64_t lineNumber;  // 1-based line of the file
    // A line refused by the rules above (already reported): key then holds
    // the line's first HOST_FILE_REFUSED_KEY characters and value is empty,
    // so that a section reader can tell whose line it was.
    bool refused = false;
};

// What a refused line keeps of its text.
inline constexpr size_t HOST_FILE_REFUSED_KEY = 64;

// The pairs of text, with its refused lines, in file order; fileName names
// the file in messages.
std::vector<hostFilePair_t> HBATGT_parseHostFilePairs(std::string_view text,
                                                      const char *fileName);

// What reading a host file found.
enum class HostFileRead {
    Read,     // text holds the whole file
    Missing,  // there is no file of that name
    Failed,   // it exists but is no regular file, cannot be read or is too large
};

// Reads the whole file at path into text (cleared first). Prints nothing.
HostFileRead HBATGT_readHostFile(const char *path, std::string &text);

#endif  // NARL_TARGETS_HOST_FILE_PAIRS_H
