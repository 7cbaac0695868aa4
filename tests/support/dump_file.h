// Test support: reading a dump file of the software adapter (the NVRAM
// dump, the core dump, the crash record) by its documented layout
// (xrm/dump_layout.h), for the tests of the library and of the system
// above it.
#ifndef NARL_TESTS_SUPPORT_DUMP_FILE_H
#define NARL_TESTS_SUPPORT_DUMP_FILE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dump_layout.h"

namespace testsupport {

struct DumpRecord {
    xrm::dump::DumpRecordHeader header;
    std::string data;
    std::string kind() const {
        return std::string(header.kind, strnlen(header.kind, sizeof header.kind));
    }
};

inline std::string dumpFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records of a dump file; a file that does not follow the layout (its
// magic, format version, a record cut short, bytes after the last record)
// fails the test.
inline std::vector<DumpRecord> parseDump(const std::string &bytes, const char (&magic)[8]) {
    std::vector<DumpRecord> records;
    xrm::dump::DumpFileHeader file{};
    if (bytes.size() < sizeof file) {
        ADD_FAILURE() << "no file header";
        return records;
    }
    std::memcpy(&file, bytes.data(), sizeof file);
    EXPECT_EQ(std::string(file.magic, sizeof file.magic), std::string(magic, sizeof magic));
    const uint32_t formatVersion = file.formatVersion;
    EXPECT_EQ(formatVersion, xrm::dump::kFormatVersion);
    size_t at = sizeof file;
    for (uint32_t i = 0; i < file.count; ++i) {
        DumpRecord record{};
        if (bytes.size() - at < sizeof record.header) {
            ADD_FAILURE() << "record " << i << " cut short";
            return records;
        }
        std::memcpy(&record.header, bytes.data() + at, sizeof record.header);
        at += sizeof record.header;
        if (bytes.size() - at < record.header.size) {
            ADD_FAILURE() << "record " << i << " data cut short";
            return records;
        }
        record.data = bytes.substr(at, record.header.size);
        at += record.header.size;
        records.push_back(record);
    }
    EXPECT_EQ(at, bytes.size()) << "bytes after the last record";
    return records;
}

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_DUMP_FILE_H
