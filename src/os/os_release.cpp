// os-release reading: shell-style assignments, quotes and escapes.
#include "os/os_release.h"

#include <fstream>
#include <optional>

#include "os/os_hook_state.h"

namespace {

// The value part of an os-release assignment: quoted values lose their
// quotes (with backslash escapes inside double quotes), unquoted values are
// taken as they stand.
std::string osReleaseValue(const std::string &raw) {
    if (raw.empty() || (raw[0] != '"' && raw[0] != '\'')) {
        return raw;
    }
    const char quote = raw[0];
    std::string value;
    for (size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == quote) {
            break;
        }
        if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
            c = raw[++i];
        }
        value.push_back(c);
    }
    return value;
}

// Reads PRETTY_NAME, else NAME and VERSION_ID, from one os-release file.
// False when the file cannot be opened.
bool readOsReleaseFile(const std::string &path, std::string &name) {
    if (path.empty()) {
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string pretty, plainName, versionId, line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        size_t equals = line.find('=', start);
        if (equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(start, equals - start);
        std::string value = osReleaseValue(line.substr(equals + 1));
        if (key == "PRETTY_NAME") {
            pretty = value;
        } else if (key == "NAME") {
            plainName = value;
        } else if (key == "VERSION_ID") {
            versionId = value;
        }
    }
    if (!pretty.empty()) {
        name = pretty;
    } else if (!plainName.empty()) {
        name = versionId.empty() ? plainName : plainName + " " + versionId;
    } else {
        name.clear();
    }
    return true;
}

}  // namespace

std::string oss_internal::osReleaseName() {
    const std::string primary = oss_hooks::osReleasePrimary().value_or("/etc/os-release");
    const std::string fallback = oss_hooks::osReleaseFallback().value_or("/usr/lib/os-release");
    std::string name;
    if (readOsReleaseFile(primary, name) || readOsReleaseFile(fallback, name)) {
        return name;
    }
    return std::string();
}
