// The statistics baseline files (stats_baseline.h).
#include "stats_baseline.h"

#include <endian.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "core/status_codes.h"
#include "narl/narl.h"
#include "core/trace.h"
#include "hba/port_table.h"
#include "os/host_facts.h"
#include "os/outside_files.h"
#include "os/replace_file.h"
#include "stats_layouts.h"

namespace {

// Stores a statistics record with an identifying header in a file per slot, level and user, and
// reads it back only when header and size fit. stats_initResetHeader makes both the header that is
// written and the one a later read expects, which ties a file to its model and slot. Reading has
// two stages: stats_readResetFile fetches a bounded number of bytes, and stats_parseResetImage
// judges them without touching the disk. File names are built in one static buffer, so a name must
// be used before the next is requested, and threads must not build names at the same time.
constexpr size_t kHeaderSize = sizeof(statsBaselineHeader_t);
// The extra byte holds the terminator of a name of the greatest length.
constexpr size_t kNameBufferSize = STATS_RESET_FILE_NAME_MAX + 1;

char resetFileName[kNameBufferSize];

// Header words have a fixed byte order in the file, whatever the host uses: 0x1ABCDEF9 is stored
// as F9 DE BC 1A.
void putWord(std::string &out, uint32_t value) {
    const uint32_t little = htole32(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

uint32_t wordAt(const uint8_t *data, size_t index) {
    uint32_t little = 0;
    // index counts words, not bytes, so index 2 covers bytes 8 to 11. Copying avoids an unaligned
    // read. There is no bounds check here; the caller must know that the data reaches that far.
    std::memcpy(&little, data + index * sizeof little, sizeof little);
    return le32toh(little);
}

// The record size a model's generation delivers; 0 for a model without
// statistics (its size is then not constrained).
size_t recordSizeOfModel(uint32_t model) {
    const statsLayout_t *layout = stats_layoutOf(stats_generationOfModel(model));
    return layout != nullptr ? layout->recordSize : 0;
}

// Closes a descriptor when it goes.
class OpenDescriptor {
public:
    explicit OpenDescriptor(int fd) : fd_(fd) {}
    ~OpenDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, possibly after the number had been
    // given to another file.
    OpenDescriptor(const OpenDescriptor &) = delete;
    OpenDescriptor &operator=(const OpenDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Up to limit bytes of fd; fewer at its end. false on a read error.
bool readAtMost(int fd, size_t limit, std::vector<uint8_t> &out) {
    out.assign(limit, 0);
    size_t filled = 0;
    while (filled < limit) {
        // read may deliver less than asked for, so the loop carries on behind the bytes already
        // held. An interrupted call is repeated and does not count as an error.
        const ssize_t got = ::read(fd, out.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    // Trimming to the bytes that arrived lets the caller's size check see the real length instead
    // of the zero padding.
    out.resize(filled);
    return true;
}

}  // namespace

const char *stats_get_reset_file_name(uint32_t instance, int portFlag) {
    // Clearing the whole buffer supplies the terminator, since the copy at the end brings none. It
    // also blanks a name returned earlier, even when this call then gives nullptr.
    std::memset(resetFileName, 0, sizeof resetFileName);
    std::string name = get_tavex_path();
    name += '/';
    name += "dvrtavex";
    name += portFlag != 0 ? "-port-stats" : "-hba-stats";
    name += '.';
    name += std::to_string(instance);
    char user[kNameBufferSize] = {};
    uint32_t userSize = sizeof user;
    if (OSSGetUserName(user, &userSize) == 0) {
        name += '.';
        name += user;
    }
    name += ".bin";
    // The limit covers the folder path as well as the file name: 260 characters pass, 261 are
    // refused.
    if (name.size() > STATS_RESET_FILE_NAME_MAX) {
        APP_TRACE(TRACE_DETAIL, "statistics baseline name too long for slot %u\n", instance);
        return nullptr;
    }
    std::memcpy(resetFileName, name.data(), name.size());
    return resetFileName;
}

void stats_initResetHeader(statsBaselineHeader_t *header, uint32_t model, uint32_t instance) {
    if (header == nullptr) return;
    *header = statsBaselineHeader_t{};
    header->magic = STATS_BASELINE_MAGIC;
    header->model = model;
    header->instance = instance;
    header->version = STATS_BASELINE_VERSION;
}

int stats_writeResetFile(const char *fileName, const statsBaselineHeader_t *header,
                         const void *record, size_t recordSize) {
    if (fileName == nullptr || header == nullptr || record == nullptr) return 1;
    std::string contents;
    contents.reserve(kHeaderSize + recordSize);
    // The order of these words is the file format. stats_parseResetImage finds them by index, so a
    // change here needs the same change there and a new version number.
    putWord(contents, header->magic);
    putWord(contents, header->model);
    putWord(contents, header->instance);
    putWord(contents, header->version);
    putWord(contents, header->reserved[0]);
    putWord(contents, header->reserved[1]);
    // The record is stored byte for byte, without the conversion the header words get.
    contents.append(static_cast<const char *>(record), recordSize);
    const OSSReplaceResult replaced = OSSReplaceFile(fileName, "dvrtavex-stats.tmp", contents);
    if (!replaced.ok()) {
        APP_TRACE(TRACE_DETAIL, "statistics baseline %s not written (%s: %s)\n", fileName,
                  OSSReplaceStepName(replaced.failed), std::strerror(replaced.error));
        return 1;
    }
    return 0;
}

int stats_parseResetImage(const uint8_t *data, size_t size, const statsBaselineHeader_t *expected,
                          void *record, size_t recordSize) {
    // Null data is let through only with size 0, which the next check then refuses.
    if (expected == nullptr || record == nullptr || (data == nullptr && size != 0)) return 1;
    // This must come before the wordAt calls, which read the first 16 bytes unchecked, and it
    // keeps the later size - kHeaderSize from wrapping below zero.
    if (size < kHeaderSize) {
        APP_TRACE(STATS_BASELINE_TRACE_LEVEL, "read size not 1\n");
        return 1;
    }
    const uint32_t magic = wordAt(data, 0);
    const uint32_t model = wordAt(data, 1);
    const uint32_t instance = wordAt(data, 2);
    const uint32_t version = wordAt(data, 3);
    // The caller's magic is held against both the file and the constant, so a header that was
    // never initialised matches nothing. The reserved words are not compared.
    if (expected->magic != magic || magic != STATS_BASELINE_MAGIC || expected->version != version ||
        expected->instance != instance || expected->model != model) {
        APP_TRACE(STATS_BASELINE_TRACE_LEVEL, "No Good\n");
        return 1;
    }
    const size_t modelSize = recordSizeOfModel(model);
    if (modelSize != 0 && recordSize != modelSize) {
        APP_TRACE(STATS_BASELINE_TRACE_LEVEL, "No Good-level2\n");
        return 1;
    }
    if (size - kHeaderSize != recordSize) {
        APP_TRACE(STATS_BASELINE_TRACE_LEVEL, "No Good level 2\n");
        return 1;
    }
    // The copy comes last, so a refused image leaves record untouched.
    std::memcpy(record, data + kHeaderSize, recordSize);
    return 0;
}

int stats_readResetFile(const char *fileName, const statsBaselineHeader_t *expected,
                        void *record, size_t recordSize) {
    if (fileName == nullptr || expected == nullptr || record == nullptr ||
        recordSize > STATS_RECORD_MAX) {
        return 1;
    }
    const OSSOpenedFile opened = OSSOpenRegularForReading(fileName);
    if (opened.result != OSSFileOpen::Opened) return 1;
    const OpenDescriptor file(opened.fd);
    // One byte more than a whole file holds tells a long file from a whole one.
    std::vector<uint8_t> contents;
    // For a 272-byte record at most 297 bytes are read. A whole file yields 296, and a longer one
    // yields 297 and fails the size check.
    if (!readAtMost(file.get(), kHeaderSize + recordSize + 1, contents)) return 1;
    return stats_parseResetImage(contents.data(), contents.size(), expected, record, recordSize);
}

uint32_t stats_unResetStatsByInst(uint32_t instance, int portFlag) {
    const hbaEntry_t *entry = HBA_getHBAByInst(instance);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const char *name = stats_get_reset_file_name(static_cast<uint32_t>(entry->tableInst), portFlag);
    // No file is ever written without a name, so there is nothing to delete.
    if (name == nullptr) return NARL_STATUS_SUCCESS;
    if (::unlink(name) != 0) {
        // errno is saved first because the trace calls may change it.
        const int error = errno;
        APP_TRACE(TRACE_ENTRY, "Issue with unlink: %s for file: %s\n", std::strerror(error), name);
        APP_TRACE(TRACE_ENTRY, "unlink returned errno = %d (%s)\n", error, std::strerror(error));
    }
    return NARL_STATUS_SUCCESS;
}
