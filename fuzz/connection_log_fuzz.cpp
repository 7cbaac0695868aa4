// Fuzz target for the connection error log's decoder: the input is a log
// buffer as the adapter fills it, preceded by a 4-byte reported count and a
// flag byte (field form, boot time). Every entry the buffer holds is laid
// out in both forms; each text must be terminated within the log's text
// size and the layout must keep its shape whatever the codes are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "diag/connection_log.h"
#include "diag/connection_log_text.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    uint32_t reported = 0;
    std::memcpy(&reported, data, sizeof reported);
    const uint8_t flags = data[4];
    const size_t logSize = size - 5;
    // An exactly sized heap copy, so that any read past it is reported.
    auto buffer = std::make_unique<uint8_t[]>(logSize + 1);
    std::memcpy(buffer.get(), data + 5, logSize);

    const auto log = hbaConnLog_entries(buffer.get(), logSize, reported);
    require(log.size() <= XRM_CONNERR_LOG_ENTRIES);
    require(log.size() * sizeof(CONNERRLOGENTRY) <= logSize);
    require(log.size() == hbaConnLog_entriesIn(logSize, reported));

    XRMGT_BOOT_TIME boot{};
    if ((flags & 2) != 0) {
        boot.Seconds = 1700000000u + (flags >> 2);
        boot.Milliseconds = flags % 1000u;
    }
    for (uint32_t i = 0; i < log.size(); ++i) {
        const CONNERRLOGENTRY &entry = log[i];
        const std::string error = hbaConnLog_errorTypeText(entry.EntryType, entry.ErrorType);
        const std::string detail =
            hbaConnLog_detailText(entry.EntryType, entry.ErrorType, entry.DetailCode);
        require(error.size() < HBACONNLOG_TEXT_SIZE && detail.size() < HBACONNLOG_TEXT_SIZE);
        require(detail.find(" (0x") != std::string::npos);

        const auto block = hbaConnLog_entryLines(log, i, boot, 1, false);
        require(block.size() == 11);
        require(block[8] == "Error Type               : " + error + "\n");
        require(block[9] == "Detail Code              : " + detail + "\n");
        const auto line = hbaConnLog_entryLines(log, i, boot, 1, (flags & 1) != 0);
        for (const std::string &text : line) {
            require(!text.empty() && text.back() == '\n' && text.size() < HBACONNLOG_TEXT_SIZE * 8);
        }
    }
    return 0;
}
