// The configuration record appConfig_t, its built-in defaults and the
// reader of tavex.cfg.
//
// tavex.cfg holds "key = value" lines; "#" starts a comment. The reader
// turns the file's text into a list of key/value pairs (cfg_parse_text,
// through cfg_read_file), the apply step stores every known key in the one
// process-wide record (cfg_apply).
#ifndef NARL_CORE_CONFIG_FILE_H
#define NARL_CORE_CONFIG_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Size of every text entry of the record, NUL included.
constexpr size_t CFG_TEXT_SIZE = 260;

// Value stored for iscsi.xrm.trace.output.file.maxsize when the file says 0.
constexpr uint32_t CFG_XRM_MAXSIZE_UNLIMITED = 2147000000u;

// A number or boolean entry. Numbers hold the signed result of a decimal
// conversion; read them through a cast to int32_t where the sign matters.
struct cfgValue_t {
    uint32_t value;
    uint32_t active;  // 1 when the key occurred in the file
};

// A text entry.
struct cfgText_t {
    uint32_t active;  // 1 when the key occurred in the file
    char text[CFG_TEXT_SIZE];
};

// Number of configuration keys.
constexpr size_t CFG_KEY_COUNT = 68;
// The feature switches iscsi.cli.trace.config.N.code: 0 to 4 are numbers
// (bit masks), 5 to 29 are texts.
constexpr size_t CFG_CONFIG_CODE_COUNT = 5;
constexpr size_t CFG_CONFIG_TEXT_FIRST = 5;
constexpr size_t CFG_CONFIG_TEXT_COUNT = 25;

// The process-wide configuration record. Fields follow the key table; the
// comment after each names its key.
struct appConfig_t {
    uint32_t active;                    // 1 once a configuration file was applied
    cfgValue_t clearScreen;             // iscsi.cli.clear.screen
    cfgValue_t traceLevel;              // iscsi.cli.trace.level
    cfgValue_t configCode[CFG_CONFIG_CODE_COUNT];  // iscsi.cli.trace.config.0.code .. 4
    cfgText_t configText[CFG_CONFIG_TEXT_COUNT];   // iscsi.cli.trace.config.5.code .. 29
    cfgText_t ixrmapiInit;              // tavex.cli.ixrmapi.init
    cfgText_t ixrmapiBitMask1;          // iscsi.cli.ixrmapi.bit.mask.1
    cfgText_t ixrmapiBitMask2;          // iscsi.cli.ixrmapi.bit.mask.2
    cfgValue_t traceSetLevelOnly;       // iscsi.cli.trace.output.setlevelonly
    cfgValue_t traceBuffered;           // iscsi.cli.trace.output.buffered
    cfgValue_t traceConsole;            // iscsi.cli.trace.output.console
    cfgValue_t menuConsole;             // iscsi.cli.menu.output.console
    cfgValue_t resultConsole;           // iscsi.cli.result.output.console
    cfgValue_t consoleDateTimePrefix;   // iscsi.cli.trace.output.console.datetimeprefix
    cfgValue_t traceFile;               // iscsi.cli.trace.output.file
    cfgValue_t fileDateTimePrefix;      // iscsi.cli.trace.output.file.datetimeprefix
    cfgText_t traceFileName;            // iscsi.cli.trace.output.file.filename
    cfgText_t traceArchiveExtension;    // iscsi.cli.trace.output.file.archive.filename.extension
    cfgValue_t traceFileMaxSize;        // iscsi.cli.trace.output.file.maxsize
    cfgValue_t xrmTraceLevel;           // iscsi.xrm.trace.level
    cfgValue_t xrmTraceFile;            // iscsi.xrm.trace.output.file
    cfgText_t xrmTraceFileName;         // iscsi.xrm.trace.output.file.filename
    cfgText_t xrmTraceFileExtension;    // iscsi.xrm.trace.output.file.filename.extension
    cfgText_t xrmTraceArchiveExtension; // iscsi.xrm.trace.output.file.archive.filename.extension
    cfgValue_t xrmTraceFileMaxSize;     // iscsi.xrm.trace.output.file.maxsize
    cfgValue_t xrmTraceSetLevelOnly;    // iscsi.xrm.trace.output.setlevelonly
    cfgValue_t xrmTraceBuffered;        // iscsi.xrm.trace.output.buffered
    cfgValue_t xrmTraceConsole;         // iscsi.xrm.trace.output.console
    cfgValue_t xrmTraceToOneFile;       // iscsi.xrm.trace.output.to.one.file
    cfgValue_t traceSrcLineAndFile;     // iscsi.cli.trace.output.src.line.and.file
    cfgValue_t dumpMemFw;               // iscsi.cli.trace.output.dump.mem.fw
    cfgValue_t dumpMemDdb;              // iscsi.cli.trace.output.dump.mem.ddb
    cfgValue_t dumpMemFwCmpInst;        // iscsi.cli.trace.output.dump.mem.fw.cmp.inst
    cfgValue_t dumpMemPortal;           // iscsi.cli.trace.output.dump.mem.portal
    cfgValue_t dumpMemNode;             // iscsi.cli.trace.output.dump.mem.node
    cfgValue_t dumpMemChip;             // iscsi.cli.trace.output.dump.mem.chip
    cfgValue_t dumpMemParams;           // iscsi.cli.trace.output.dump.mem.params
    cfgValue_t dumpMemIsns;             // iscsi.cli.trace.output.dump.mem.isns
    cfgValue_t dumpMemHbaEntry;         // iscsi.cli.trace.output.dump.mem.hbaentry
    cfgValue_t dumpMemBootcode;         // iscsi.cli.trace.output.dump.mem.bootcode
    cfgValue_t dumpMemTargets;          // iscsi.cli.trace.output.dump.mem.targets
    // Set by console prompts while they print, so that the console gate
    // lets menu output through. No key.
    uint32_t menuOverride;
};

// One key/value line of the configuration file. key and value are heap
// copies owned by the list that holds the pair.
struct cfgPair_t {
    char *key;
    char *value;
    uint64_t lineNumber;  // 1-based line of the file
    uint64_t spare;
};
static_assert(sizeof(cfgPair_t) == 32, "cfgPair_t is a 32-byte element");

// The pairs of one configuration file, in file order. Owns the texts of its
// pairs and frees them on destruction.
class cfgPairList_t {
public:
    cfgPairList_t();
    ~cfgPairList_t();
    cfgPairList_t(const cfgPairList_t &) = delete;
    cfgPairList_t &operator=(const cfgPairList_t &) = delete;

    size_t count() const { return pairs_.size(); }
    const cfgPair_t &at(size_t index) const { return pairs_.at(index); }
    // Takes ownership of the pair's texts. Ends the process with exit code 1
    // when the list cannot grow.
    void append(const cfgPair_t &pair);
    // Frees every pair and its texts.
    void clear();

private:
    std::vector<cfgPair_t> pairs_;
};

appConfig_t *cfg_get_record();
uint32_t cfg_is_active();
void cfg_set_defaults();
// Finds, reads and applies tavex.cfg; nothing happens for a NULL vector.
void read_cfg_file(char **argv, int verbose);
// Reads the file at path into pairs through cfg_parse_text: 0, or 100
// (NARL_STATUS_CORE_ERR_INV) when it is not a regular file that can be
// opened and read (a FIFO never blocks the call) or it is larger than
// 1 MiB (reported at level 100).
int cfg_read_file(const char *path, cfgPairList_t *pairs);
// Parses the size bytes of text (a whole configuration file) into pairs:
// one setting a line ("\n" or "\r\n" ends it), "#" starts a comment that
// runs to the end of its line. A setting longer than 255 characters, or one
// holding a NUL byte, is refused whole with a warning naming sourceName and
// the line; lines without "=" or with an empty key are skipped. 0, or 100
// without a list.
int cfg_parse_text(const char *text, size_t size, const char *sourceName, cfgPairList_t *pairs);
// Stores every pair in the record, then dumps the record at level 700.
int cfg_apply(const cfgPairList_t *pairs);
// Traces the whole record at the given level.
void cfg_dump(uint32_t level);
// Opens the trace file when the configuration asks for one: 0, else the
// open result.
int open_trace_file();
uint32_t cfg_get_xrm_trace_flags();
uint32_t cfg_get_xrm_trace_level_code();

// Text helpers of the reader.
// Remove leading / trailing tabs, line feeds and blanks in place.
void cfg_trim_left(char *text);
void cfg_trim_right(char *text);
// The trimmed text before the first '=' of line: 0, or 1 when line holds no
// '=' or the key does not fit into keySize bytes (key is then empty).
int cfg_get_key(const char *line, char *key, size_t keySize);
// The trimmed text after the last '=' of line: 0, or 1 when line holds no
// '=' or the value does not fit (value is then empty).
int cfg_get_value(const char *line, char *value, size_t valueSize);
// Appends heap copies of key and value with the line number. Ends the
// process with exit code 1 when a copy cannot be allocated.
void cfg_make_pair(cfgPairList_t *pairs, const char *key, const char *value,
                   uint64_t lineNumber);
// "1", or "true" in any case.
int cfg_is_true_text(const char *text);
// "0", or "false" in any case.
int cfg_is_false_text(const char *text);
// Non-NULL and not empty.
int cfg_is_nonempty(const char *text);
// Non-empty and decimal digits only.
int cfg_is_number(const char *text);
// "true" for 1, "false" for 0, "out of range" for anything else.
const char *cfg_bool_text(uint32_t value);

namespace narl::test {
// Replaces the allocator of the pair texts (nullptr restores malloc), so
// that tests can make a copy fail.
void cfgSetTextAllocator(void *(*allocator)(size_t));
}  // namespace narl::test

#endif  // NARL_CORE_CONFIG_FILE_H
