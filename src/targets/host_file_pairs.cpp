// The line reader of the host target files (see the header).
#include "targets/host_file_pairs.h"

#include <unistd.h>

#include <cerrno>

#include "core/trace.h"
#include "os/outside_files.h"

namespace {

// Turns the bytes of a host target file into key/value pairs in two independent steps:
// HBATGT_readHostFile loads the file whole into a string, and HBATGT_parseHostFilePairs walks such
// a text line by line. Lines without a usable pair vanish, but a refused line stays in the result
// as a marked pair, because the discovered-target reader must still count it against the records a
// header announced.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool holdsControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return true;
    }
    return false;
}

hostFilePair_t refusedLine(std::string_view line, uint64_t lineNumber) {
    hostFilePair_t pair{std::string(line.substr(0, HOST_FILE_REFUSED_KEY)), std::string(),
                        lineNumber};
    pair.refused = true;
    return pair;
}

}  // namespace

std::vector<hostFilePair_t> HBATGT_parseHostFilePairs(std::string_view text,
                                                      const char *fileName) {
    const char *source = fileName != nullptr ? fileName : "";
    std::vector<hostFilePair_t> pairs;
    uint64_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        ++lineNumber;
        size_t lineEnd = text.find('\n', start);
        const size_t next = lineEnd != std::string_view::npos ? lineEnd + 1 : text.size();
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = text.substr(start, lineEnd - start);
        // Advanced before the checks, so that each continue below moves on to the next line.
        start = next;
        // Must precede the control character check, which would otherwise refuse each line of a
        // CRLF file.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > HOST_FILE_LINE_MAX) {
            APP_TRACE(TRACE_ERROR, "Line %llu of %s is longer than %zu characters: ignored\n",
                      static_cast<unsigned long long>(lineNumber), source, HOST_FILE_LINE_MAX);
            pairs.push_back(refusedLine(line, lineNumber));
            continue;
        }
        // The comment goes before the control character check but after the length check: an
        // overlong comment is refused, a control character inside one is not.
        const std::string_view setting = trimmed(line.substr(0, line.find('#')));
        if (setting.empty()) continue;
        if (holdsControlCharacter(setting)) {
            APP_TRACE(TRACE_ERROR, "Line %llu of %s holds a control character: ignored\n",
                      static_cast<unsigned long long>(lineNumber), source);
            pairs.push_back(refusedLine(setting, lineNumber));
            continue;
        }
        const size_t firstEqual = setting.find('=');
        if (firstEqual == std::string_view::npos) continue;
        const std::string_view key = trimmed(setting.substr(0, firstEqual));
        if (key.empty()) continue;
        // "a=b=c" gives key "a" and value "c"; the "b" is dropped.
        const std::string_view value = trimmed(setting.substr(setting.rfind('=') + 1));
        pairs.push_back({std::string(key), std::string(value), lineNumber, false});
    }
    return pairs;
}

HostFileRead HBATGT_readHostFile(const char *path, std::string &text) {
    text.clear();
    const OSSOpenedFile opened = OSSOpenRegularForReading(path);
    if (opened.result != OSSFileOpen::Opened) {
        // Missing must mean ENOENT alone: rewriteSection then starts from an empty text, while
        // Failed makes it keep the existing file.
        return opened.result == OSSFileOpen::Failed && opened.error == ENOENT
                   ? HostFileRead::Missing
                   : HostFileRead::Failed;
    }
    char block[8192];
    ssize_t got = 0;
    // Text may pass the cap by part of one block, which ends the loop and is refused below; a file
    // of exactly the cap is accepted.
    while (text.size() <= HOST_FILE_SIZE_MAX && (got = read(opened.fd, block, sizeof block)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(block, static_cast<size_t>(got));
    }
    close(opened.fd);
    // A negative got survives the break, so a partly read text is never handed out as whole.
    if (got < 0 || text.size() > HOST_FILE_SIZE_MAX) {
        text.clear();
        return HostFileRead::Failed;
    }
    return HostFileRead::Read;
}
