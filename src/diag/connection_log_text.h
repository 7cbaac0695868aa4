// The vocabulary of the adapter's connection error log: the code-to-text
// tables (connection states, entry kinds, error types, detail codes drawn
// from the iSCSI and SCSI vocabularies and the firmware's own codes) and the
// decoders that turn an entry's codes into the texts the log shows. This
// file owns the tables; the log's reading and printing is connection_log.h.
//
// Every decoder returns its text by value, so a caller may hold several
// texts at once; the texts are at most HBACONNLOG_TEXT_SIZE - 1 characters,
// as the log's own 512-byte text buffers held them.
#ifndef NARL_DIAG_CONNECTION_LOG_TEXT_H
#define NARL_DIAG_CONNECTION_LOG_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/trace.h"

// One row of a code table: the code, the same code again (the tables' own
// layout), the text. A table ends with a row whose code is
// HBACONNLOG_TABLE_END.
struct codeText_t {
    uint32_t code;
    uint32_t codeAgain;
    const char *text;
};

constexpr uint32_t HBACONNLOG_TABLE_END = 0xFFFFFFFFu;
constexpr size_t HBACONNLOG_TEXT_SIZE = 512;

// The entry type whose error type is a sense key and whose detail is an
// ASC/ASCQ pair.
constexpr uint8_t HBACONNLOG_ENTRY_SENSE_DATA = 4;

// The tables, for the decoders below and the tests that walk them.
namespace connlog_tables {
extern const codeText_t connectionStates[];
extern const codeText_t entryTypes[];
extern const codeText_t senseKeys[];
extern const codeText_t errorTypes[];
extern const codeText_t ascAscq[];
extern const codeText_t loginKeys[];
extern const codeText_t loginStatus[];
extern const codeText_t pduOpcodes[];
extern const codeText_t connectionStateDescriptions[];
extern const codeText_t rejectReasons[];
extern const codeText_t mailboxCommands[];
extern const codeText_t asyncEvents[];
extern const codeText_t scsiOpcodes[];
extern const codeText_t taskManagement[];
extern const codeText_t firmwareDetails[];
}  // namespace connlog_tables

// Zero-fills the whole buffer, then formats at most size - 1 characters, so
// the result is always terminated. Returns what vsnprintf returns.
int hbaConnLog_snprintf(char *buffer, size_t size, const char *format, ...) NARL_PRINTF(3, 4);

// The text of the first row with code, or "" when the table has none.
const char *hbaConnLog_lookup(const codeText_t *table, uint32_t code);

// "<text> (0x<errorType>)": a sense key for entry type 4, an error type of
// the error-type table for every other entry type.
std::string hbaConnLog_errorTypeText(uint8_t entryType, uint8_t errorType);

// "<text> (0x<detail>)": for entry type 4 the ASC/ASCQ text; otherwise the
// table the error type names (or the firmware-detail table, keyed by the
// error type x 256 + the detail's low byte, where that one holds nothing).
std::string hbaConnLog_detailText(uint8_t entryType, uint8_t errorType, uint16_t detail);

#endif  // NARL_DIAG_CONNECTION_LOG_TEXT_H
