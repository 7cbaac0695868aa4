// The configuration record, its defaults, the reader of tavex.cfg and the
// dump of the record to the trace.
#include "core/config_file.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/startup_state.h"
#include "core/trace.h"
#include "narl/narl.h"
#include "os/outside_files.h"
#include "os/program_files.h"

namespace {

// The one configuration record, shared by the functions below. It starts zeroed, cfg_set_defaults
// fills it, and cfg_apply then overwrites the entries that the file names. Table rows reach its
// entries by byte offset, and the defaults clear it with memset, so appConfig_t must stay a plain
// structure of plain members.
appConfig_t cfgRecord;

// Longest setting a line may hold (the line without its comment and the
// blanks around it); a longer one is refused whole, never split.
constexpr size_t kSettingMax = 255;

// Largest configuration file read; a larger one is refused.
constexpr size_t kFileMax = 1024 * 1024;

// The initial room of the pair list.
constexpr size_t kPairListCapacity = 250;

void *(*textAllocator)(size_t) = nullptr;

// The kind decides which entry type a key uses, how its value is checked and how the dump prints
// it. A failed check only warns; the value is still converted and stored.
enum class KeyKind {
    Bool,         // 1/true or 0/false
    Number,       // decimal number
    Text,         // any text, stored unchecked
    DecimalText,  // text that should hold a decimal number
    Name,         // non-empty text
};

// One row ties a key to its place in the record. kind and offset must agree: Bool and Number rows
// point at a cfgValue_t, the other kinds at a cfgText_t, and the accessors cast without checking.
// Only the default that suits the kind is used.
struct KeyInfo {
    const char *key;
    const char *label;  // name in the dump
    KeyKind kind;
    size_t offset;      // of the cfgValue_t or cfgText_t entry in appConfig_t
    uint32_t defaultValue;
    const char *defaultText;
};

#define CFG_VALUE(key, label, kind, field, def) \
    {key, label, KeyKind::kind, offsetof(appConfig_t, field), def, nullptr}
#define CFG_TEXT(key, label, kind, field, def) \
    {key, label, KeyKind::kind, offsetof(appConfig_t, field), 0, def}
#define CFG_CODE(n)                                                                 \
    CFG_VALUE("iscsi.cli.trace.config." #n ".code", "iscsi_cli_trace_config_" #n "_code", \
              Number, configCode[n], 0)
// Codes 0 to 4 are kept as numbers and 5 to 29 as text in an array of their own, so the text index
// is rebased by CFG_CONFIG_TEXT_FIRST.
#define CFG_CODE_TEXT(n)                                                            \
    CFG_TEXT("iscsi.cli.trace.config." #n ".code", "iscsi_cli_trace_config_" #n "_code", \
             Text, configText[(n) - CFG_CONFIG_TEXT_FIRST], "")

// Every key, in the order of the dump.
const KeyInfo kKeys[] = {
    CFG_VALUE("iscsi.cli.clear.screen", "iscsi_cli_clear_screen", Bool, clearScreen, 1),
    CFG_VALUE("iscsi.cli.trace.level", "iscsi_cli_trace_level", Number, traceLevel, 100),
    CFG_CODE(0), CFG_CODE(1), CFG_CODE(2), CFG_CODE(3), CFG_CODE(4),
    CFG_CODE_TEXT(5), CFG_CODE_TEXT(6), CFG_CODE_TEXT(7), CFG_CODE_TEXT(8), CFG_CODE_TEXT(9),
    CFG_CODE_TEXT(10), CFG_CODE_TEXT(11), CFG_CODE_TEXT(12), CFG_CODE_TEXT(13),
    CFG_CODE_TEXT(14), CFG_CODE_TEXT(15), CFG_CODE_TEXT(16), CFG_CODE_TEXT(17),
    CFG_CODE_TEXT(18), CFG_CODE_TEXT(19), CFG_CODE_TEXT(20), CFG_CODE_TEXT(21),
    CFG_CODE_TEXT(22), CFG_CODE_TEXT(23), CFG_CODE_TEXT(24), CFG_CODE_TEXT(25),
    CFG_CODE_TEXT(26), CFG_CODE_TEXT(27), CFG_CODE_TEXT(28), CFG_CODE_TEXT(29),
    CFG_TEXT("tavex.cli.ixrmapi.init", "iscsi_cli_trace_ixrm_0_code", DecimalText,
             ixrmapiInit, ""),
    CFG_TEXT("iscsi.cli.ixrmapi.bit.mask.1", "iscsi_cli_trace_ixrm_1_code", Text,
             ixrmapiBitMask1, ""),
    CFG_TEXT("iscsi.cli.ixrmapi.bit.mask.2", "iscsi_cli_trace_ixrm_2_code", Text,
             ixrmapiBitMask2, ""),
    CFG_VALUE("iscsi.cli.trace.output.setlevelonly", "iscsi_cli_trace_output_setlevelonly",
              Bool, traceSetLevelOnly, 0),
    CFG_VALUE("iscsi.cli.trace.output.buffered", "iscsi_cli_trace_output_buffered", Bool,
              traceBuffered, 0),
    CFG_VALUE("iscsi.cli.trace.output.console", "iscsi_cli_trace_output_console", Bool,
              traceConsole, 1),
    CFG_VALUE("iscsi.cli.menu.output.console", "iscsi_cli_menu_output_console", Bool,
              menuConsole, 1),
    CFG_VALUE("iscsi.cli.result.output.console", "iscsi_cli_result_output_console", Bool,
              resultConsole, 1),
    CFG_VALUE("iscsi.cli.trace.output.console.datetimeprefix",
              "iscsi_cli_trace_output_console_datetimeprefix", Bool, consoleDateTimePrefix, 0),
    CFG_VALUE("iscsi.cli.trace.output.file", "iscsi_cli_trace_output_file", Bool, traceFile,
              0),
    CFG_VALUE("iscsi.cli.trace.output.file.datetimeprefix",
              "iscsi_cli_trace_output_file_datetimeprefix", Bool, fileDateTimePrefix, 1),
    CFG_TEXT("iscsi.cli.trace.output.file.filename", "iscsi_cli_trace_output_file_filename",
             Name, traceFileName, "tavex.trace"),
    CFG_TEXT("iscsi.cli.trace.output.file.archive.filename.extension",
             "iscsi_cli_trace_output_file_archive_filename_extension", Name,
             traceArchiveExtension, "archive"),
    CFG_VALUE("iscsi.cli.trace.output.file.maxsize", "iscsi_cli_trace_output_file_maxsize",
              Number, traceFileMaxSize, 0),
    CFG_VALUE("iscsi.xrm.trace.level", "iscsi_xrm_trace_level", Number, xrmTraceLevel, 50),
    CFG_VALUE("iscsi.xrm.trace.output.file", "iscsi_xrm_trace_output_file", Bool,
              xrmTraceFile, 0),
    CFG_VALUE("iscsi.xrm.trace.output.setlevelonly", "iscsi_xrm_trace_output_setlevelonly",
              Bool, xrmTraceSetLevelOnly, 0),
    CFG_VALUE("iscsi.xrm.trace.output.buffered", "iscsi_xrm_trace_output_buffered", Bool,
              xrmTraceBuffered, 0),
    CFG_VALUE("iscsi.xrm.trace.output.console", "iscsi_xrm_trace_output_console", Bool,
              xrmTraceConsole, 0),
    CFG_VALUE("iscsi.xrm.trace.output.to.one.file", "iscsi_xrm_trace_output_to_one_file",
              Bool, xrmTraceToOneFile, 0),
    CFG_VALUE("iscsi.cli.trace.output.src.line.and.file",
              "iscsi_cli_trace_output_src_line_and_file", Bool, traceSrcLineAndFile, 0),
    CFG_VALUE("iscsi.xrm.trace.output.file.maxsize", "iscsi_xrm_trace_output_file_maxsize",
              Number, xrmTraceFileMaxSize, 0),
    CFG_TEXT("iscsi.xrm.trace.output.file.filename.extension",
             "iscsi_xrm_trace_output_file_filename_extension", Name, xrmTraceFileExtension,
             "trace"),
    CFG_TEXT("iscsi.xrm.trace.output.file.filename", "iscsi_xrm_trace_output_file_filename",
             Name, xrmTraceFileName, "xrm"),
    CFG_TEXT("iscsi.xrm.trace.output.file.archive.filename.extension",
             "iscsi_xrm_trace_output_file_archive_filename_extension", Name,
             xrmTraceArchiveExtension, "archive"),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.fw", "iscsi_cli_trace_output_dump_mem_fw", Bool,
              dumpMemFw, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.ddb", "iscsi_cli_trace_output_dump_mem_ddb",
              Bool, dumpMemDdb, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.portal",
              "iscsi_cli_trace_output_dump_mem_portal", Bool, dumpMemPortal, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.node", "iscsi_cli_trace_output_dump_mem_node",
              Bool, dumpMemNode, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.chip", "iscsi_cli_trace_output_dump_mem_chip",
              Bool, dumpMemChip, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.params",
              "iscsi_cli_trace_output_dump_mem_params", Bool, dumpMemParams, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.isns", "iscsi_cli_trace_output_dump_mem_isns",
              Bool, dumpMemIsns, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.hbaentry",
              "iscsi_cli_trace_output_dump_mem_hbaentry", Bool, dumpMemHbaEntry, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.bootcode",
              "iscsi_cli_trace_output_dump_mem_bootcode", Bool, dumpMemBootcode, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.targets",
              "iscsi_cli_trace_output_dump_mem_targets", Bool, dumpMemTargets, 1),
    CFG_VALUE("iscsi.cli.trace.output.dump.mem.fw.cmp.inst",
              "iscsi_cli_trace_output_dump_mem_fw_cmp_inst", Number, dumpMemFwCmpInst, 0),
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == CFG_KEY_COUNT, "one row per key");

#undef CFG_CODE_TEXT
#undef CFG_CODE
#undef CFG_TEXT
#undef CFG_VALUE

cfgValue_t &valueEntry(const KeyInfo &info) {
    return *reinterpret_cast<cfgValue_t *>(reinterpret_cast<char *>(&cfgRecord) + info.offset);
}

cfgText_t &textEntry(const KeyInfo &info) {
    return *reinterpret_cast<cfgText_t *>(reinterpret_cast<char *>(&cfgRecord) + info.offset);
}

// A new text kind must be added here too: otherwise cfg_set_defaults would treat its cfgText_t
// entry as a cfgValue_t and write the number default into it.
bool isTextKind(KeyKind kind) {
    return kind == KeyKind::Text || kind == KeyKind::DecimalText || kind == KeyKind::Name;
}

// Keys match exactly, letter case included. NULL means that no row has the key.
const KeyInfo *findKey(const char *key) {
    for (const KeyInfo &info : kKeys) {
        if (std::strcmp(info.key, key) == 0) return &info;
    }
    return nullptr;
}

// Cuts text to CFG_TEXT_SIZE - 1 characters and terminates it; NULL becomes an empty string.
void copyText(char *out, const char *text) {
    std::snprintf(out, CFG_TEXT_SIZE, "%s", text ? text : "");
}

// The ordinary decimal conversion: optional blanks and sign, then the
// leading digits; no digits gives 0. Out-of-range values are clamped to
// the 32-bit signed range.
uint32_t decimalValue(const char *text) {
    // strtoll itself stops at the 64-bit limits, so the clamps below catch input of any length:
    // 99999999999 becomes 2147483647. Text such as 12ab gives 12, and -1 gives 0xFFFFFFFF, which
    // the dump prints as -1 again.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

void warnSuspected(const char *key) {
    APP_TRACE(TRACE_WARNING, "Suspected value for tag: \"%s\"\n", key);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Duplicates text for a pair, with its terminator. The copy is released with std::free in
// cfgPairList_t::clear, so a replacement allocator must hand out memory that free accepts. The
// program ends when no memory is left, so callers need no null check.
char *copyPairText(const char *text) {
    size_t size = std::strlen(text) + 1;
    void *copy = textAllocator ? textAllocator(size) : std::malloc(size);
    if (copy == nullptr) {
        APP_TRACE(TRACE_ERROR, "Unable to allocate memeor for size %u\n",
                  static_cast<unsigned>(size));
        std::exit(1);
    }
    std::memcpy(copy, text, size);
    return static_cast<char *>(copy);
}

}  // namespace

// ---- pair list -------------------------------------------------------------

cfgPairList_t::cfgPairList_t() {
    try {
        pairs_.reserve(kPairListCapacity);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "Unable to allocate memory for size %u\n",
                     static_cast<unsigned>(kPairListCapacity * sizeof(cfgPair_t)));
        std::exit(1);
    }
}

cfgPairList_t::~cfgPairList_t() { clear(); }

void cfgPairList_t::append(const cfgPair_t &pair) {
    try {
        pairs_.push_back(pair);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "Unable to allocate memory for size %u\n",
                     static_cast<unsigned>((pairs_.size() + 1) * sizeof(cfgPair_t)));
        std::exit(1);
    }
}

// Emptying the vector after the frees keeps a second call from freeing twice, which matters
// because read_cfg_file clears the list and the destructor then clears it again.
void cfgPairList_t::clear() {
    for (cfgPair_t &pair : pairs_) {
        std::free(pair.key);
        std::free(pair.value);
    }
    pairs_.clear();
}

// ---- record ----------------------------------------------------------------

appConfig_t *cfg_get_record() { return &cfgRecord; }

uint32_t cfg_is_active() { return cfgRecord.active; }

// Has to run before read_cfg_file, since it wipes the whole record, the active marks included. An
// entry's active mark stays 0 until the file sets that key, which tells a default from a value
// that was read.
void cfg_set_defaults() {
    std::memset(&cfgRecord, 0, sizeof cfgRecord);
    for (const KeyInfo &info : kKeys) {
        if (isTextKind(info.kind))
            copyText(textEntry(info).text, info.defaultText);
        else
            valueEntry(info).value = info.defaultValue;
    }
}

// ---- text helpers ----------------------------------------------------------

void cfg_trim_left(char *text) {
    if (text == nullptr) {
        APP_TRACE(TRACE_ERROR, "Unexpected NULL pointer to buffer\n");
        return;
    }
    size_t start = 0;
    while (text[start] != '\0' && isBlank(text[start])) ++start;
    // The source and the target overlap, so memmove is needed; the extra 1 moves the terminator
    // along.
    if (start > 0) std::memmove(text, text + start, std::strlen(text + start) + 1);
}

void cfg_trim_right(char *text) {
    if (text == nullptr) {
        APP_TRACE(TRACE_ERROR, "Unexpected NULL pointer to buffer\n");
        return;
    }
    size_t length = std::strlen(text);
    while (length > 0 && isBlank(text[length - 1])) text[--length] = '\0';
}

namespace {

// Copies [begin, end) trimmed into out; 1 when it does not fit.
int copyTrimmed(const char *begin, const char *end, char *out, size_t outSize) {
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
    size_t length = static_cast<size_t>(end - begin);
    // A length equal to outSize is refused too, as the terminator needs a place: 256 bytes hold
    // 255 characters. On failure out is left empty, not cut short.
    if (length >= outSize) {
        out[0] = '\0';
        return 1;
    }
    std::memcpy(out, begin, length);
    out[length] = '\0';
    return 0;
}

}  // namespace

// The key is what precedes the first equals sign, trimmed. 1 means no output buffer, no line, no
// equals sign or a key that does not fit. A line such as =5 answers 0 with an empty key, so
// callers must test for that as well.
int cfg_get_key(const char *line, char *key, size_t keySize) {
    if (key == nullptr || keySize == 0) return 1;
    key[0] = '\0';
    if (line == nullptr) return 1;
    const char *equals = std::strchr(line, '=');
    if (equals == nullptr) return 1;
    return copyTrimmed(line, equals, key, keySize);
}

// Searches from the right, unlike cfg_get_key: from a = b = c the key is a and the value is c.
// Nothing after the sign gives an empty value and 0.
int cfg_get_value(const char *line, char *value, size_t valueSize) {
    if (value == nullptr || valueSize == 0) return 1;
    value[0] = '\0';
    if (line == nullptr) return 1;
    const char *equals = std::strrchr(line, '=');
    if (equals == nullptr) return 1;
    const char *begin = equals + 1;
    return copyTrimmed(begin, begin + std::strlen(begin), value, valueSize);
}

// Copies both strings, so the caller's buffers may be reused for the next line; a NULL value is
// kept as an empty string, while key must not be NULL.
void cfg_make_pair(cfgPairList_t *pairs, const char *key, const char *value,
                   uint64_t lineNumber) {
    cfgPair_t pair{};
    pair.key = copyPairText(key);
    pair.value = copyPairText(value ? value : "");
    pair.lineNumber = lineNumber;
    pairs->append(pair);
}

int cfg_is_true_text(const char *text) {
    return text != nullptr && (std::strcmp(text, "1") == 0 || strcasecmp(text, "true") == 0);
}

int cfg_is_false_text(const char *text) {
    return text != nullptr && (std::strcmp(text, "0") == 0 || strcasecmp(text, "false") == 0);
}

int cfg_is_nonempty(const char *text) { return text != nullptr && text[0] != '\0'; }

// Digits only: an empty string, a sign, a blank or a decimal point fails. The size of the number
// is not checked; decimalValue clamps it.
int cfg_is_number(const char *text) {
    if (!cfg_is_nonempty(text)) return 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
    }
    return 1;
}

const char *cfg_bool_text(uint32_t value) {
    if (value == 1) return "true";
    if (value == 0) return "false";
    return "out of range";
}

// ---- reading and applying --------------------------------------------------

int cfg_parse_text(const char *text, size_t size, const char *sourceName, cfgPairList_t *pairs) {
    if (pairs == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (text == nullptr) size = 0;
    const char *source = sourceName != nullptr ? sourceName : "";
    const std::string_view all(text != nullptr ? text : "", size);
    uint64_t lineNumber = 0;
    for (size_t start = 0; start < all.size();) {
        // Counted before anything is skipped, so blank and comment lines count and the warnings
        // name the true line of the file.
        ++lineNumber;
        size_t lineEnd = all.find('\n', start);
        // The last line may lack its line feed. In a=1, line feed, b=2 the first pass finds the
        // feed at 3 and goes on at 4; the second finds none, so next becomes the size 7 and the
        // loop ends.
        const size_t next = lineEnd != std::string_view::npos ? lineEnd + 1 : all.size();
        if (lineEnd == std::string_view::npos) lineEnd = all.size();
        std::string_view line = all.substr(start, lineEnd - start);
        start = next;
        // Takes off the carriage return of a file with CRLF line ends. isBlank does not cover it,
        // so left there it would become part of the value and true would no longer match.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The setting is what stands before the comment mark: a comment
        // runs to the end of its line, however long the line is.
        std::string_view setting = line.substr(0, line.find('#'));
        while (!setting.empty() && isBlank(setting.front())) setting.remove_prefix(1);
        while (!setting.empty() && isBlank(setting.back())) setting.remove_suffix(1);
        // By now key = 5 # note has become key = 5. No quoting or escaping of the mark is known
        // here, so a value can never hold a # character.
        const size_t length = setting.size();
        if (length == 0) continue;
        // The limit applies to the setting and not to the line, so a long comment does no harm. It
        // also keeps the copy within settingText, which has one byte more for the terminator.
        if (length > kSettingMax) {
            APP_TRACE(TRACE_WARNING, "Line %llu of %s is longer than %zu characters: ignored\n",
                      static_cast<unsigned long long>(lineNumber), source, kSettingMax);
            continue;
        }
        // The helpers below work on C strings, for which a NUL byte would end the setting early
        // and lose the rest unnoticed.
        if (setting.find('\0') != std::string_view::npos) {
            APP_TRACE(TRACE_WARNING, "Line %llu of %s holds a NUL byte: ignored\n",
                      static_cast<unsigned long long>(lineNumber), source);
            continue;
        }
        if (setting.find('=') == std::string_view::npos) continue;
        char settingText[kSettingMax + 1];
        setting.copy(settingText, length);
        settingText[length] = '\0';

        char key[kSettingMax + 1];
        char value[kSettingMax + 1];
        // The results need no test: the setting holds an equals sign, and each part is shorter
        // than the setting, so it fits a buffer of the same size. What can still happen is an
        // empty key, tested next.
        cfg_get_key(settingText, key, sizeof key);
        cfg_get_value(settingText, value, sizeof value);
        if (key[0] == '\0') continue;
        cfg_make_pair(pairs, key, value, lineNumber);
    }
    return NARL_STATUS_SUCCESS;
}

// Reads the whole file into memory before parsing, so a file that fails or is too large adds no
// pairs at all. A file that cannot be opened is only a detail trace; a read error or an excessive
// size is a warning.
int cfg_read_file(const char *path, cfgPairList_t *pairs) {
    APP_TRACE(TRACE_ENTRY, "cfg_file=%s\n", path ? path : "");
    // Only a regular file counts, and opening it never blocks: a FIFO or a
    // folder at the name is no configuration file.
    const OSSOpenedFile opened = OSSOpenRegularForReading(path);
    if (opened.result != OSSFileOpen::Opened) {
        APP_TRACE(TRACE_DETAIL, "Unable to open %s\n", path ? path : "");
        return NARL_STATUS_CORE_ERR_INV;
    }
    std::string text;
    char block[4096];
    ssize_t got = 0;
    // Stops at the end of the file, at a read error, or once the text has passed kFileMax, by at
    // most one block. A file of exactly kFileMax bytes is read to its end and accepted. An
    // interrupted read is tried again.
    while (text.size() <= kFileMax && (got = read(opened.fd, block, sizeof block)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(block, static_cast<size_t>(got));
    }
    close(opened.fd);
    if (got < 0) {
        APP_TRACE(TRACE_WARNING, "Unable to read %s\n", path);
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (text.size() > kFileMax) {
        APP_TRACE(TRACE_WARNING, "%s is larger than %zu bytes: not read\n", path, kFileMax);
        return NARL_STATUS_CORE_ERR_INV;
    }
    return cfg_parse_text(text.data(), text.size(), path, pairs);
}

// Applies the pairs in file order, so the last of several lines with the same key wins. Keys that
// are not named keep what the record already held. NULL or an empty list still marks the
// configuration active, and the result is success in every case.
int cfg_apply(const cfgPairList_t *pairs) {
    cfgRecord.active = 1;
    for (size_t i = 0; pairs != nullptr && i < pairs->count(); ++i) {
        const cfgPair_t &pair = pairs->at(i);
        const KeyInfo *info = findKey(pair.key);
        if (info == nullptr) {
            warnSuspected(pair.key);
            continue;
        }
        const char *value = pair.value;
        switch (info->kind) {
        case KeyKind::Bool: {
            cfgValue_t &entry = valueEntry(*info);
            if (cfg_is_true_text(value)) {
                entry.value = 1;
            } else {
                // Text that is neither true nor false is stored as 0, whatever the default was,
                // after a warning.
                if (!cfg_is_false_text(value)) warnSuspected(pair.key);
                entry.value = 0;
            }
            entry.active = 1;
            break;
        }
        case KeyKind::Number: {
            cfgValue_t &entry = valueEntry(*info);
            if (!cfg_is_number(value)) warnSuspected(pair.key);
            entry.value = decimalValue(value);
            // For this one key a 0 from the file is replaced by CFG_XRM_MAXSIZE_UNLIMITED; text
            // without leading digits ends here too, since it converts to 0. The default 0 stays as
            // it is, because defaults do not pass this way.
            if (info->offset == offsetof(appConfig_t, xrmTraceFileMaxSize) && entry.value == 0)
                entry.value = CFG_XRM_MAXSIZE_UNLIMITED;
            entry.active = 1;
            break;
        }
        case KeyKind::DecimalText:
        case KeyKind::Name:
        case KeyKind::Text: {
            cfgText_t &entry = textEntry(*info);
            if (info->kind == KeyKind::DecimalText && !cfg_is_number(value))
                warnSuspected(pair.key);
            if (info->kind == KeyKind::Name && !cfg_is_nonempty(value)) warnSuspected(pair.key);
            copyText(entry.text, value);
            entry.active = 1;
            break;
        }
        }
    }
    cfg_dump(TRACE_DETAIL);
    return NARL_STATUS_SUCCESS;
}

// Prints defaults as well as read values; active=1 marks the entries that the file set. Numbers
// are shown as signed, so a stored 0xFFFFFFFF appears as -1.
void cfg_dump(uint32_t level) {
    APP_TRACE(level, "%s = %d\n", "tavex_cfg_active", static_cast<int>(cfgRecord.active));
    for (const KeyInfo &info : kKeys) {
        switch (info.kind) {
        case KeyKind::Number: {
            const cfgValue_t &entry = valueEntry(info);
            APP_TRACE(level, "%s = %d (active=%d)\n", info.label,
                      static_cast<int>(static_cast<int32_t>(entry.value)),
                      static_cast<int>(entry.active));
            break;
        }
        case KeyKind::Bool: {
            const cfgValue_t &entry = valueEntry(info);
            APP_TRACE(level, "%s = %s (active=%d)\n", info.label, cfg_bool_text(entry.value),
                      static_cast<int>(entry.active));
            break;
        }
        // The text kinds end up here, so a new kind with a cfgValue_t entry needs a case of its
        // own above.
        default: {
            const cfgText_t &entry = textEntry(info);
            APP_TRACE(level, "%s = %s (active=%d)\n", info.label, entry.text,
                      static_cast<int>(entry.active));
            break;
        }
        }
    }
}

// Looks for tavex.cfg in the folder that get_tavex_path gives, reads it into a local list and
// applies that list to the record. argv is only tested for NULL. Without a usable file the record
// is left untouched, so the defaults must have been set before.
void read_cfg_file(char **argv, int verbose) {
    if (argv == nullptr) return;
    set_tavex_path();
    // A program folder too long to keep means that the file beside the
    // program cannot be named: there is then no configuration file, and
    // never the current folder's (nor the install folder's) instead.
    if (tavex_path_too_long() != 0) {
        APP_TRACE(TRACE_DETAIL, "Program folder too long: no configuration file\n");
        return;
    }
    const char *folder = get_tavex_path();
    char path[CFG_TEXT_SIZE];
    if (OSSGetProgramFilePath(folder, "tavex.cfg", path, sizeof path) != 0) path[0] = '\0';
    APP_TRACE(TRACE_ENTRY, "get_tavex_path()=%s dtConfigFileName=%s\n", folder, path);

    cfgPairList_t pairs;
    // A folder too long for the path leaves it empty: the file is then
    // treated as missing, never looked up under a shortened name.
    if (path[0] != '\0' && cfg_read_file(path, &pairs) == NARL_STATUS_SUCCESS) {
        APP_TRACE(verbose ? TRACE_RESULT : TRACE_ENTRY, "Using config file: %s\n", path);
        cfg_apply(&pairs);
    } else {
        APP_TRACE(TRACE_DETAIL, "Unable to open %s\n", path);
    }
    pairs.clear();
}

// Works from the record, so it belongs after read_cfg_file. With file tracing off nothing is
// opened and success is returned; otherwise the status of appTraceOpenFile is passed on.
int open_trace_file() {
    if (cfgRecord.traceFile.value == 0) return NARL_STATUS_SUCCESS;
    return appTraceOpenFile(cfgRecord.traceFileName.text);
}

// The code has the digits of the decimal level read as hexadecimal: 300 becomes 0x300, not 0x12C.
// Levels without a case, such as 75, give 0.
uint32_t cfg_get_xrm_trace_level_code() {
    switch (cfgRecord.xrmTraceLevel.value) {
    case 50: return 0x50;
    case 100: return 0x100;
    case 200: return 0x200;
    case 300: return 0x300;
    case 400: return 0x400;
    case 500: return 0x500;
    case 600: return 0x600;
    case 700: return 0x700;
    case 900: return 0x900;
    case 1000: return 0x1000;
    default: return 0;
    }
}

// Puts the level code and the output switches into one word. The codes reach up to 0x1000, below
// the lowest switch bit 0x100000, so they cannot collide. With the defaults (level 50, the four
// switches 0) the result is 0x2000050, because the bit 0x2000000 is set when file output is off.
uint32_t cfg_get_xrm_trace_flags() {
    uint32_t flags = cfg_get_xrm_trace_level_code();
    if (cfgRecord.xrmTraceConsole.value != 0) flags |= 0x1000000;
    if (cfgRecord.xrmTraceFile.value == 0) flags |= 0x2000000;
    if (cfgRecord.xrmTraceBuffered.value != 0) flags |= 0x100000;
    if (cfgRecord.xrmTraceSetLevelOnly.value != 0) flags |= 0x4000000;
    return flags;
}

// Replaces malloc for the pair strings; NULL brings malloc back.
void narl::test::cfgSetTextAllocator(void *(*allocator)(size_t)) { textAllocator = allocator; }
