// The target parameter table TGTParam: one row per setting of a target's
// device-database entry (DEVICEENTRYISCSI) or of its session block, the
// applier that writes the rows into a target slot's entry, the name form the
// command line sets rows with, and the rows' texts for display.
//
// Rows are addressed by index (the TGT_ROW_ constants); the order is fixed
// and is the order in which the applier writes, so a later row overwrites
// what an earlier one wrote to the same field. Row values belong to the
// table and are process-wide: a value set for one operation would be written
// by the next apply, into whatever target that is. Every operation that sets
// rows therefore holds a TgtParamOperation, which releases every value when
// the operation starts and again when it ends, on every path.
//
// Row slots (see framework/param_table.h), with the entry as the record:
// - set(text): stores the text by the row's kind; a text that does not
//   convert is refused (100, or the address parser's code for the address
//   rows) and leaves the row without a value, so it is never applied.
// - check(): 0 when the row holds a value the row accepts, else 100.
//   Read-only rows never hold a value, so their checks always fail.
// - toIFW(entry, sendTargetFlag): writes the value into the entry and
//   returns 0, 100 (missing value or record, a value the field cannot take)
//   or 131 (NARL_STATUS_CORE_ERR_NOT_SUPPORTED: a field of the other address
//   family). The address rows, given a non-NULL flag, write the first 16
//   bytes of a send-target record instead.
// - get(entry, out): numbers and on/off values are returned, texts written
//   into out (at least HBA_VALUE_TEXT_SIZE bytes). Row 59 alone reads the
//   slot's current-IP record (CURRENTIPINFO) instead of the entry.
//
// The rows' checks and slots that depend on the adapter model (the execution
// throttle, the delayed-ACK row, the IPv6 source address) refer to the port
// in use (hbaparam::portInUse): the port being applied to, else the current
// port.
#ifndef NARL_TARGETS_TARGET_PARAMS_H
#define NARL_TARGETS_TARGET_PARAMS_H

#include <cstdint>

#include "framework/param_table.h"
#include "xrm/xrm.h"

struct hbaEntry_t;

// Rows of the table (the end row follows them).
constexpr uint32_t TGT_PARAM_ROWS = 65;
extern paramEntry_t TGTParam[TGT_PARAM_ROWS + 1];

// Row indexes.
enum : uint32_t {
    TGT_ROW_ISCSI_NAME = 0,
    TGT_ROW_TARGET_ID = 1,
    TGT_ROW_ACTIVE = 2,
    TGT_ROW_ACCESS_GRANTED = 3,
    TGT_ROW_TARGET_ENTRY = 4,
    TGT_ROW_INITIATOR_ENTRY = 5,
    TGT_ROW_RETRY_COUNT = 6,
    TGT_ROW_RETRY_DELAY = 7,
    TGT_ROW_DEV_TYPE = 8,
    TGT_ROW_EXE_THROTTLE = 9,
    TGT_ROW_FIRST_BURST_LEN = 10,
    TGT_ROW_FRAGMENTATION = 11,
    TGT_ROW_FORCE_NEG_MAIN_KEYS = 12,
    TGT_ROW_SEND_MARKERS = 13,
    TGT_ROW_HEADER_DIGESTS = 14,
    TGT_ROW_DATA_DIGESTS = 15,
    TGT_ROW_IMMEDIATE_DATA = 16,
    TGT_ROW_INITIAL_R2T = 17,
    TGT_ROW_DATA_SEQ_IN_ORDER = 18,
    TGT_ROW_DATA_PDU_IN_ORDER = 19,
    TGT_ROW_CHAP_AUTH = 20,
    TGT_ROW_BIDI_CHAP_AUTH = 21,
    TGT_ROW_SNACK = 22,
    TGT_ROW_DISCOVERY_LOGOUT = 23,
    TGT_ROW_STRICT_LOGIN = 24,
    TGT_ROW_ERROR_RECOVERY_LEVEL = 25,
    TGT_ROW_KEEP_ALIVE_TIMEOUT = 26,
    TGT_ROW_DEFAULT_TIMEOUT = 27,
    TGT_ROW_DEFAULT_TIME2RETAIN = 28,
    TGT_ROW_MAX_BURST_LEN = 29,
    TGT_ROW_MAX_OUTSTANDING_R2T = 30,
    TGT_ROW_MAX_RX_DATA_SEGMENT_LEN = 31,
    TGT_ROW_MAX_TX_DATA_SEGMENT_LEN = 32,
    TGT_ROW_PORT = 33,
    TGT_ROW_NAGLE = 34,
    TGT_ROW_TIMER_SCALE = 35,
    TGT_ROW_TIMESTAMP = 36,
    TGT_ROW_TASK_MANAGEMENT_TIMEOUT = 37,
    TGT_ROW_EXE_COUNT = 38,
    TGT_ROW_TARGET_PORTAL_GROUP_ID = 39,
    TGT_ROW_INITIATOR_SESS_ID = 40,
    TGT_ROW_TARGET_SESS_ID = 41,
    TGT_ROW_TARGET_IP_ADDRESS = 42,
    TGT_ROW_WINDOW_SCALE_ENABLE = 43,
    TGT_ROW_RX_WINDOW_SCALE = 44,
    TGT_ROW_TX_WINDOW_SCALE = 45,
    TGT_ROW_TIMESTAMP_ENABLE = 46,
    TGT_ROW_DDB_IPV6 = 47,
    TGT_ROW_IPV6_ADDRESS = 48,
    TGT_ROW_IPV6_ISCSI_NAME = 49,
    TGT_ROW_IPV6_PORT = 50,
    TGT_ROW_DIF_ENABLE = 51,
    TGT_ROW_MAX_SEGMENT_SIZE = 52,
    TGT_ROW_LOCAL_TCP_PORT = 53,
    TGT_ROW_TYPE_OF_SERVICE = 54,
    TGT_ROW_TRAFFIC_CLASS = 55,
    TGT_ROW_LOCAL_IPV6_ADDRESS = 56,
    TGT_ROW_PERM_REDIRECT = 57,
    TGT_ROW_TEMP_REDIRECT = 58,
    TGT_ROW_REDIRECT_IPADDR = 59,
    TGT_ROW_REDIRECT_IPADDR_STATE = 60,
    TGT_ROW_IPV6_FLOW_LABEL = 61,
    TGT_ROW_7320_DELAYED_ACK = 62,
    TGT_ROW_IPV6_SOURCE_ADDR_FLG = 63,
    TGT_ROW_IPV6_SOURCE_ADDR = 64,
};

// Group bits of the rows' flags: the prompts that ask a row (HBA_readGrp).
enum : uint32_t {
    TGT_GRP_CONFIGURE = 0x1,         // configuring a target (all targets)
    TGT_GRP_ADD_IPV4 = 0x2,          // adding an IPv4 target
    TGT_GRP_IPV6_QUESTION = 0x4,     // the IPv6 question, asked on its own
    TGT_GRP_IPV6 = 0x8,              // adding or configuring an IPv6 target
    TGT_GRP_SEND_TARGET_IPV4 = 0x40, // the address of a new IPv4 send target
    TGT_GRP_SEND_TARGET_IPV6 = 0x80, // the address of a new IPv6 send target
};

// Longest target name a row accepts, in characters; it is written with its
// terminating NUL into the first TGT_NAME_FIELD_BYTES bytes of iSCSIName.
constexpr uint32_t TGT_NAME_MAX = 223;
constexpr uint32_t TGT_NAME_FIELD_BYTES = 224;

// Applies the table to the entry of target slot slot of port entry: every
// row whose check answers 0 is written, in table order, by its toIFW slot
// ("on index %d" traced at level 900), and the slot is marked modified.
// A port without a target table has it loaded first (the installed loader,
// mode 'r'). The first write that fails prints "Error translating value.
// Entered.", pauses and stops: the rows before it stay written. Returns 0;
// 100 without a table, a port or a slot in range; the load's status (100 when
// the table is still missing); the failed write's status. The values are
// left in the rows (the operation's TgtParamOperation releases them).
uint32_t ParamsToDDB(paramEntry_t *table, hbaEntry_t *entry, uint32_t slot);

// The command line's form: sets the row whose keyword (or name) is name from
// value and checks it. 0; 100 for an unknown name, a refused value or one
// the row does not accept (the row is then left without a value); 107 for a
// read-only row; 136 for bad address text.
uint32_t cl_setTgtParam(const char *name, const char *value);

// The text of row row for display, read from entry (row 59: from currentIP)
// as the prompts show it (HBA_getCharVal): numbers "%d", on/off "on"/"off",
// texts as the get slot writes them. out holds HBA_VALUE_TEXT_SIZE bytes.
// 0; 100 for a row out of range, a missing record or a value the entry does
// not have (row 56 without an IPv6 local address); 131 for the flow label of
// an IPv4 entry.
uint32_t TGT_rowText(uint32_t row, const DEVICEENTRYISCSI *entry, const CURRENTIPINFO *currentIP,
                     char *out);

// Releases every value of the table.
void TGT_releaseParamValues();

// One operation on the table's values (a prompt dialogue, a command-line
// request): nothing left by an earlier operation is seen, and nothing set
// during this one outlives it, whatever path leaves it.
class TgtParamOperation {
public:
    TgtParamOperation() { TGT_releaseParamValues(); }
    ~TgtParamOperation() { TGT_releaseParamValues(); }
    TgtParamOperation(const TgtParamOperation &) = delete;
    TgtParamOperation &operator=(const TgtParamOperation &) = delete;
};

#endif  // NARL_TARGETS_TARGET_PARAMS_H
