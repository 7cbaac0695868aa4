// Fuzz target for the tavex.cfg reader: the text of a whole configuration
// file goes through cfg_parse_text into pairs and through cfg_apply into the
// configuration record. The input is the file's bytes as they are (NUL bytes
// and all), in an exactly sized heap copy without a terminator, so that any
// read past the text is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/config_file.h"
#include "core/trace.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A key or value as the reader promises it: one line, no comment, no
// blanks around it, and no longer than the longest setting.
void requireCleanPiece(const char *text, bool mayBeEmpty) {
    require(text != nullptr);
    const std::string_view piece(text);
    require(mayBeEmpty || !piece.empty());
    require(piece.size() <= 255);
    require(piece.find('\n') == std::string_view::npos);
    require(piece.find('#') == std::string_view::npos);
    if (!piece.empty()) {
        require(!isBlank(piece.front()));
        require(!isBlank(piece.back()));
    }
}

// Every text entry of the record ends inside its buffer.
void requireTerminatedTexts(const appConfig_t &record) {
    const cfgText_t *texts[] = {&record.ixrmapiInit,          &record.ixrmapiBitMask1,
                                &record.ixrmapiBitMask2,      &record.traceFileName,
                                &record.traceArchiveExtension, &record.xrmTraceFileName,
                                &record.xrmTraceFileExtension, &record.xrmTraceArchiveExtension};
    for (const cfgText_t *entry : texts)
        require(std::memchr(entry->text, '\0', CFG_TEXT_SIZE) != nullptr);
    for (const cfgText_t &entry : record.configText)
        require(std::memchr(entry.text, '\0', CFG_TEXT_SIZE) != nullptr);
}

char captured[16 * 1024];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cfg_set_defaults();
    appTraceInit();
    // The reader's warnings are formatted and kept, not printed.
    appTraceSetOutputBuffer(captured, sizeof captured);

    auto text = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(text.get(), data, size);

    size_t lines = 1;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n') ++lines;

    cfgPairList_t pairs;
    require(cfg_parse_text(text.get(), size, "fuzz.cfg", &pairs) == 0);
    uint64_t previousLine = 0;
    for (size_t i = 0; i < pairs.count(); ++i) {
        const cfgPair_t &pair = pairs.at(i);
        requireCleanPiece(pair.key, false);
        requireCleanPiece(pair.value, true);
        require(std::strchr(pair.key, '=') == nullptr);
        require(std::strchr(pair.value, '=') == nullptr);
        require(pair.lineNumber > previousLine);  // at most one setting a line
        require(pair.lineNumber <= lines);
        previousLine = pair.lineNumber;
    }

    require(cfg_apply(&pairs) == 0);
    const appConfig_t *record = cfg_get_record();
    require(record->active == 1);
    requireTerminatedTexts(*record);
    require(std::memchr(captured, '\0', sizeof captured) != nullptr);

    appTraceSetOutputBuffer(nullptr, 0);
    return 0;
}
