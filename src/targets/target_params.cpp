// The target parameter table: rows, their slots, the applier and the name
// form.
//
// Most rows belong to a family (a whole field, an option bit, a number in
// the bits of a word) whose slots are generic: the field each row maps onto
// is described once in kFields, and the slot templates read that
// description. Rows with rules of their own (the name, the addresses, the
// session ID, the flow label, the model-dependent rows) have named slots.
#include "targets/target_params.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fixed_field.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "hba/ip_address_text.h"
#include "hba/param_prompts.h"
#include "hba/port_content_hooks.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "xrm/xrm_families.h"

using hbafw::Sense;

namespace {

// ---- Where each row lives in the entry --------------------------------------------

enum class Fam : uint8_t {
    Number,   // a whole field of 1, 2 or 4 bytes
    Bit,      // on/off in the bits of mask of a 16-bit option word
    Bits,     // a number in the bits of mask of a 16-bit word
    Zero,     // always shows 0
    Special,  // slots of its own
};

// offset6 of a row whose field is the same for both address families.
constexpr uint16_t kSame = 0xFFFF;

// Holds what the slot templates need to know about one row. Offsets count from the start of the
// entry, even for fields of the session part, so one base pointer reaches them all. The builder
// functions below fill the members a family does not use: a Number row gets mask 0, a Zero or
// Special row gets width 0.
struct RowField {
    Fam fam;
    uint16_t offset;   // byte offset in DEVICEENTRYISCSI
    uint16_t offset6;  // the field of an IPv6 entry; kSame: offset
    uint8_t width;     // bytes of a Number field
    uint16_t mask;     // bits of a Bit or Bits row
    Sense sense;       // how a Bit row reads as on
    uint32_t lo;       // range the check accepts
    uint32_t hi;
};

#define DDB_AT(field) static_cast<uint16_t>(offsetof(DEVICEENTRYISCSI, field))
// DeviceInfo lies inside the entry, so its own offset is added to the field's. The session part
// starts at 76 and iSCSIOptions at 11 within it, which gives 87 from the start of the entry.
#define SES_AT(field)                                             \
    static_cast<uint16_t>(offsetof(DEVICEENTRYISCSI, DeviceInfo) + \
                          offsetof(DEVICEINFOISCSI, field))

// As an upper limit together with a lower limit of 0 this lets any 32-bit number through, so
// genCheck then tests only that a value is present.
constexpr uint32_t kAny = 0xFFFFFFFFu;
constexpr uint32_t kHalf = 32768;  // the session numbers' accepted maximum

// These words have names because writeBit compares a row's offset with kISCSI and kTCP to pick the
// setter. A writable bit row on any other word falls through to the direct write at the end of
// writeBit.
constexpr uint16_t kOptions = DDB_AT(Options);
constexpr uint16_t kISCSI = SES_AT(iSCSIOptions);
constexpr uint16_t kTCP = SES_AT(TCPOptions);
constexpr uint16_t kV6TCP = SES_AT(IPv6TCPOptions);
constexpr uint16_t kIP = SES_AT(IPOptions);
constexpr uint16_t kV6 = SES_AT(IPv6Options);

// With the default range genCheck refuses nothing that is present. The limit set by the field's
// width still holds, since genToDDB tests it separately before writing.
constexpr RowField num(uint16_t offset, uint8_t width, uint32_t lo = 0, uint32_t hi = kAny,
                        uint16_t offset6 = kSame) {
    return {Fam::Number, offset, offset6, width, 0, Sense::SetIsOn, lo, hi};
}
// An on/off row: the check takes 1 or 2 (onOff), or any value present.
constexpr RowField bit(uint16_t offset, uint16_t mask, bool onOff = true,
                        Sense sense = Sense::SetIsOn, uint16_t offset6 = kSame) {
    // With onOff the range runs from 1 to 2, so genCheck refuses 0 as well as 3. Without it
    // genCheck passes any number, and the setter that writeBit ends in decides whether to take it.
    const uint32_t lo = onOff ? static_cast<uint32_t>(PARAM_VALUE_ON) : 0;
    const uint32_t hi = onOff ? static_cast<uint32_t>(PARAM_VALUE_OFF) : kAny;
    return {Fam::Bit, offset, offset6, 2, mask, sense, lo, hi};
}
// The offset names the IPv4 word and offset6 the IPv6 one. Reading goes through fieldFor, while
// writing chooses in writeBit by its own isIPv6Entry test. The two choices have to agree, or a
// value would be shown from one word and stored in the other.
constexpr RowField tcpBit(uint16_t mask, Sense sense = Sense::SetIsOn) {
    return bit(kTCP, mask, true, sense, kV6TCP);
}
// Rows of this family are read-only in the table below: genGet can extract their number, but
// genToDDB has no branch that stores one. Making such a row writable needs that branch first.
constexpr RowField bits(uint16_t offset, uint16_t mask, uint16_t offset6 = kSame) {
    return {Fam::Bits, offset, offset6, 2, mask, Sense::SetIsOn, 0, kAny};
}
constexpr RowField zero() { return {Fam::Zero, 0, kSame, 0, 0, Sense::SetIsOn, 0, kAny}; }
// The range counts for special rows too when their check slot is genCheck: row 50 takes 0 to 32768
// and row 63 takes 0 to 3, although both write through slots of their own.
constexpr RowField special(uint32_t lo = 0, uint32_t hi = kAny) {
    return {Fam::Special, 0, kSame, 0, 0, Sense::SetIsOn, lo, hi};
}

// Marks rows whose stored bit means the opposite of what is shown: they read as on while the bit
// is clear, and writeBit sends them to the inverting setters.
constexpr Sense kInv = Sense::ClearIsOn;

// One entry per row, in row order. Read-only rows describe what they show.
constexpr RowField kFields[TGT_PARAM_ROWS] = {
    /* 0 TGT_iSCSI_Name */ special(),
    /* 1 TGT_Target_ID */ num(DDB_AT(TargetID), 4),
    /* 2 TGTO_Active */ bit(kOptions, 0x0008),
    /* 3 TGTO_Access_Granted */ bit(kOptions, 0x0004),
    /* 4 TGTO_Target_Entry */ bit(kOptions, 0x0002),
    /* 5 TGTO_Initiator_Entry */ bit(kOptions, 0x0001),
    /* 6 TGT_RetryCount */ num(SES_AT(retryCount), 1),
    /* 7 TGT_RetryDelay */ num(SES_AT(retryDelay), 1),
    /* 8 TGT_DevType */ num(SES_AT(deviceType), 2),
    /* 9 TGT_ExeThrottle */ num(SES_AT(exeThrottle), 2, 0, kHalf),
    /* 10 TGT_FirstBurstLen */ num(SES_AT(firstBurstSize), 2, 1, kHalf),
    /* 11 TGTIPO_Fragmentation */ bit(kIP, 0x0010, true, kInv, kV6),
    /* 12 Force_Neg_Main_Keys */ bit(kISCSI, hbafw::ISCSIO_FORCE_NEGOTIATE),
    /* 13 Send_Markers */ bit(kISCSI, hbafw::ISCSIO_SEND_MARKERS),
    /* 14 Header_Digests */ bit(kISCSI, hbafw::ISCSIO_HEADER_DIGESTS),
    /* 15 Data_Digests */ bit(kISCSI, hbafw::ISCSIO_DATA_DIGESTS),
    /* 16 Immediate_Data */ bit(kISCSI, hbafw::ISCSIO_IMMEDIATE_DATA),
    /* 17 Initial_R2T */ bit(kISCSI, hbafw::ISCSIO_INITIAL_R2T),
    /* 18 Data_Sequence_In_Order */ bit(kISCSI, hbafw::ISCSIO_DATA_SEQ_IN_ORDER),
    /* 19 Data_PDU_In_Order */ bit(kISCSI, hbafw::ISCSIO_DATA_PDU_IN_ORDER),
    /* 20 CHAP_Authentication */ bit(kISCSI, hbafw::ISCSIO_CHAP_AUTH, false),
    /* 21 Bidi_CHAP_Authentication */ bit(kISCSI, hbafw::ISCSIO_BIDI_CHAP_AUTH, false),
    /* 22 Snack */ bit(kISCSI, hbafw::ISCSIO_SNACK),
    /* 23 Discovery_Logout */ bit(kISCSI, hbafw::ISCSIO_DISCOVERY_LOGOUT),
    /* 24 Strict_Login */ bit(kISCSI, hbafw::ISCSIO_STRICT_LOGIN),
    /* 25 Error_Recovery_Level */ bits(kISCSI, hbafw::ISCSIO_ERROR_RECOVERY_LEVEL),
    /* 26 TGT_KeepAliveTimeout */ num(SES_AT(keepAliveTimeout), 2, 0, kHalf),
    /* 27 TGT_DefaultTimeout */ num(SES_AT(DefaultTime2Wait), 2, 0, kHalf),
    /* 28 TGT_DefaultTime2Retain */ num(SES_AT(DefaultTime2Retain), 2),
    /* 29 TGT_MaxBurstLen */ num(SES_AT(maxBurstSize), 2, 1, kHalf),
    /* 30 TGT_MaxOutstandingR2T */ num(SES_AT(maxOutstandingR2T), 2, 1, kHalf),
    /* 31 TGT_MaxRxDataSegmentLen */ num(SES_AT(MaxRxDataSegmentLen), 2),
    /* 32 TGT_MaxTxDataSegmentLen */ zero(),
    /* 33 TGT_Port */ num(SES_AT(portNumber), 2, 0, 65535, SES_AT(IPv6PortNumber)),
    /* 34 TGTTCPO_Nagle */ tcpBit(hbafw::TCPO_NAGLE, kInv),
    /* 35 TGTTCPO_Timer_Scale */ bits(kTCP, hbafw::TCPO_TIMER_SCALE, kV6TCP),
    /* 36 TGTTCPO_Timestamp */ tcpBit(hbafw::TCPO_TIME_STAMP),
    /* 37 TGT_TaskManagementTimeout */ num(SES_AT(taskMngmntTimeout), 2, 0, 65535),
    /* 38 TGT_ExeCount */ num(DDB_AT(exeCount), 2),
    /* 39 TGT_TargetPortalGroupID */ num(DDB_AT(TargetPortalGroupID), 2),
    /* 40 TGT_InitiatorSessID */ special(),
    /* 41 TGT_TargetSessID */ num(DDB_AT(TargetSessID), 2),
    /* 42 TGT_TargetIPAddress */ special(),
    /* 43 TGT_Window_Scale_Enable */ tcpBit(hbafw::TCPO_WINDOW_SCALE_ENABLE, kInv),
    /* 44 TGT_Rx_Window_Scale */
    num(SES_AT(TCPRxWindowScaleFactor), 1, 0, 14, SES_AT(IPv6TCPRxWindowScale)),
    /* 45 TGT_Tx_Window_Scale */
    num(SES_AT(TCPTxWindowScaleFactor), 1, 0, 14, SES_AT(IPv6TCPTxWindowScale)),
    /* 46 TGT_TimeStamp_Enable */ tcpBit(0x0040),
    /* 47 TGT_DDB_IPv6 */ bit(kOptions, XRM_DDB_OPT_IPV6),
    /* 48 TGT_IPv6_Address */ special(),
    /* 49 TGT_IPv6_iSCSIName */ special(),
    /* 50 TGT_IPv6_Port */ special(0, kHalf),
    /* 51 TGT_DIF_Enable */ bit(kOptions, 0x0010, false),
    /* 52 TGT_Max_Segment_Size */ num(DDB_AT(MaxSegmentSize), 2, 0, 65535),
    /* 53 TGT_Local_TCP_Port */ num(DDB_AT(LocalTCPPort), 2),
    /* 54 TGT_Type_of_Service */ num(SES_AT(IPv4TOS), 1, 0, 255),
    /* 55 TGT_Traffic_Class */ num(SES_AT(IPv6TrafficClass), 1),
    /* 56 TGT_Local_IPv6_Address */ special(),
    /* 57 TGT_Perm_Redirect_Option */ bit(kOptions, 0x0400),
    /* 58 TGT_Temp_Redirect_Option */ bit(kOptions, 0x0200),
    /* 59 TGT_Redirect_IPAddr */ special(),
    /* 60 TGT_Redirect_IPAddr_State */ special(),
    /* 61 TGT_IPv6_Flow_Label */ special(),
    /* 62 TGT_7320_Deleyed_ACK */ special(),
    /* 63 TGT_IPv6_Source_Addr_Flg */ special(0, 3),
    /* 64 TGT_IPv6_Source_Addr */ special(),
};

#undef DDB_AT
#undef SES_AT

// Stops the build when the record layout moves, instead of letting the offsets reach wrong bytes.
// The session words land on odd offsets, 87, 89 and 95, which is why fields are copied with memcpy
// and not read through a 16-bit pointer.
static_assert(kOptions == 0 && kISCSI == 76 + 11 && kTCP == 76 + 13 && kV6 == 76 + 19);

// ---- Values ---------------------------------------------------------------------------

// The row whose value slot a row uses: row 49 names the target with row 0's.
constexpr uint32_t valueRowOf(uint32_t row) {
    // Both name rows share one stored text, so a name entered under either is seen by the check
    // and the write of both. Code that frees or replaces a row's value must go through this
    // mapping, because row 49's own value member is not used by the slots here.
    return row == TGT_ROW_IPV6_ISCSI_NAME ? TGT_ROW_ISCSI_NAME : row;
}

// Returns a reference so that callers can free the value and put another in its place. The slots
// reach values through TGTParam itself and not through the table handed to ParamsToDDB, so a
// different table there would still be checked against the values held here.
void *&valueSlot(uint32_t row) { return TGTParam[valueRowOf(row)].value; }
bool holdsValue(uint32_t row) { return valueSlot(row) != nullptr; }

// A row without a value reads as 0, the same as an entered 0, so callers that must tell the two
// apart ask holdsValue first. Four bytes are copied whatever the row's type, so the stored value
// has to be at least that long.
uint32_t numberValue(uint32_t row) {
    uint32_t number = 0;
    if (holdsValue(row)) std::memcpy(&number, valueSlot(row), sizeof number);
    return number;
}

const char *textValue(uint32_t row) { return static_cast<const char *>(valueSlot(row)); }

// A refused text leaves the row without a value.
uint32_t refuse(uint32_t row, uint32_t status) {
    // The free accepts a null slot. Clearing the slot afterwards is needed twice over: holdsValue
    // then reports that nothing was entered, and a later release cannot free the same block again.
    // The status is handed back so a setter can refuse in a single return statement.
    std::free(valueSlot(row));
    valueSlot(row) = nullptr;
    return status;
}

bool noText(const char *text) { return text == nullptr || text[0] == '\0'; }

// ---- Fields of the entry ------------------------------------------------------------------

const uint8_t *bytesOf(const void *record) { return static_cast<const uint8_t *>(record); }
uint8_t *bytesOf(void *record) { return static_cast<uint8_t *>(record); }

// Copies the bytes out because a 16-bit word may lie at an odd address in the record. Widths 1 and
// 2 are widened without sign; any other width is read as four bytes. The number is in the
// machine's own byte order.
uint32_t readField(const void *record, uint16_t offset, uint8_t width) {
    const uint8_t *base = bytesOf(record) + offset;
    if (width == 1) return *base;
    if (width == 2) {
        uint16_t value = 0;
        std::memcpy(&value, base, sizeof value);
        return value;
    }
    uint32_t value = 0;
    std::memcpy(&value, base, sizeof value);
    return value;
}

// The counterpart of readField, with the same rule that any width other than 1 or 2 means four
// bytes. High bits that do not fit are dropped here, so the caller has to test the value against
// widthMax first.
void writeField(void *record, uint16_t offset, uint8_t width, uint32_t value) {
    uint8_t *base = bytesOf(record) + offset;
    if (width == 1) {
        *base = static_cast<uint8_t>(value);
    } else if (width == 2) {
        const auto narrow = static_cast<uint16_t>(value);
        std::memcpy(base, &narrow, sizeof narrow);
    } else {
        std::memcpy(base, &value, sizeof value);
    }
}

// The largest number a field can hold. It protects against silent cutting: 300 in a one-byte field
// would otherwise be stored as 44.
uint32_t widthMax(uint8_t width) { return width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : kAny; }

// The family is a bit of the entry's own Options word, so the answer changes as soon as row 47 has
// been written to the entry.
bool isIPv6Entry(const DEVICEENTRYISCSI *entry) {
    return (readField(entry, kOptions, 2) & XRM_DDB_OPT_IPV6) != 0;
}

// The field of a row for this entry's address family.
uint16_t fieldFor(const RowField &field, const DEVICEENTRYISCSI *entry) {
    // Only rows described with a second offset depend on the family. Row 33, for example, means
    // portNumber on an IPv4 entry and IPv6PortNumber on an IPv6 one, under the same row and
    // keyword.
    return field.offset6 != kSame && isIPv6Entry(entry) ? field.offset6 : field.offset;
}

DEVICEENTRYISCSI *entryOf(void *record) { return static_cast<DEVICEENTRYISCSI *>(record); }

// ---- The port in use ------------------------------------------------------------------

bool onK7Q() { return suppress_4_Gen2Chip() == NARL_STATUS_CORE_ERR_INV; }

// Without a port in use the answer is no, so the rows bound to this model behave as they do on any
// other model.
bool on7320() {
    const hbaEntry_t *port = hbaparam::portInUse();
    return port != nullptr && port->hbaModel == XRM_MODEL_7320;
}

// ---- Generic slots --------------------------------------------------------------------

uint32_t param_noop() { return NARL_STATUS_SUCCESS; }
// Fills the write slot of read-only rows. ParamsToDDB does not get as far as calling it, because
// checkReadOnly fails first and the row is skipped.
uint32_t noWrite(void *, void *) { return NARL_STATUS_SUCCESS; }
// The check of a read-only row: it is shown only, never applied.
uint32_t checkReadOnly() { return NARL_STATUS_CORE_ERR_INV; }

template <uint32_t R>
uint32_t genSet(const char *text) {
    // Slots are plain function pointers and receive no row number, so the number is a template
    // argument and each row gets a function of its own. The row's type from the table tells
    // paramSetValue how to take the text.
    return paramSetValue(text, TGTParam[R].type, &valueSlot(R));
}

// A value is present and within the row's range.
template <uint32_t R>
uint32_t genCheck() {
    // Taken at compile time from kFields, so the limits used here are those of kFields and not the
    // two numbers at the end of the row in TGTParam.
    constexpr RowField field = kFields[R];
    if (!holdsValue(R)) return NARL_STATUS_CORE_ERR_INV;
    // For the address rows 42 and 48 this reads the first four of the 16 address bytes as a
    // number. Their range is 0 to kAny, so the result does not matter and the check comes down to
    // presence; the text itself was parsed when it was set.
    const uint32_t value = numberValue(R);
    return value >= field.lo && value <= field.hi ? NARL_STATUS_SUCCESS
                                                  : NARL_STATUS_CORE_ERR_INV;
}

// The on/off check of most on/off rows: the value is 1 or 2.
template <uint32_t R>
uint32_t checkTGTOnOff() {
    // A missing value reads as 0, which is neither on nor off. The slot is tested as well, so the
    // answer does not rest on that.
    const uint32_t value = numberValue(R);
    return holdsValue(R) && (value == PARAM_VALUE_ON || value == PARAM_VALUE_OFF)
               ? NARL_STATUS_SUCCESS
               : NARL_STATUS_CORE_ERR_INV;
}

// Writes an on/off value into an option word of the entry.
uint32_t writeBit(DEVICEENTRYISCSI *entry, const RowField &field, const void *value) {
    // The shared session setters take the start of the session part and not the entry, unlike
    // readField and writeField, whose offsets count from the entry.
    void *session = &entry->DeviceInfo;
    const bool inverted = field.sense == Sense::ClearIsOn;
    if (field.offset == kISCSI) return setiSCSIOptionsBit(session, value, field.mask);
    if (field.offset == kTCP) {
        // kTCP stands for the row in both families. The entry's family decides here which word is
        // changed, so offset6 is not consulted on this path.
        if (isIPv6Entry(entry))
            return inverted ? setIPv6TCPOptionsBitInv(session, value, field.mask)
                            : setIPv6TCPOptionsBit(session, value, field.mask);
        return inverted ? setTCPOptionsBitInv(session, value, field.mask)
                        : setTCPOptionsBit(session, value, field.mask);
    }
    // The entry's own Options word: 1 sets, 2 clears, anything else is refused.
    uint32_t onOff = 0;
    // The value is checked again because a row such as 51 arrives through genCheck with a range
    // that lets any number pass. A 7 gets past that check, is refused here, and leaves the word
    // unchanged.
    std::memcpy(&onOff, value, sizeof onOff);
    if (onOff != PARAM_VALUE_ON && onOff != PARAM_VALUE_OFF) return NARL_STATUS_CORE_ERR_INV;
    // The whole word is read, one mask is changed and the word is written back, so its
    // neighbouring options survive. This path uses offset and not offset6, so it suits only a word
    // that both address families share.
    auto word = static_cast<uint16_t>(readField(entry, field.offset, 2));
    hbafw::setBit(word, field.mask, onOff == PARAM_VALUE_ON, field.sense);
    writeField(entry, field.offset, 2, word);
    return NARL_STATUS_SUCCESS;
}

template <uint32_t R>
uint32_t genToDDB(void *record, void * /*sendTargetFlag*/) {
    // As the row description is a compile-time constant, the branches below are settled for each
    // row when the template is built. The flag is unused here; only the address rows look at it.
    constexpr RowField field = kFields[R];
    DEVICEENTRYISCSI *entry = entryOf(record);
    // Returning an error for a missing value is a second guard: ParamsToDDB has already skipped
    // rows whose check found none, but a direct caller may not have.
    if (entry == nullptr || !holdsValue(R)) return NARL_STATUS_CORE_ERR_INV;
    if constexpr (field.fam == Fam::Number) {
        const uint32_t value = numberValue(R);
        if (value > widthMax(field.width)) return NARL_STATUS_CORE_ERR_INV;  // never cut
        writeField(entry, fieldFor(field, entry), field.width, value);
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::Bit) {
        return writeBit(entry, field, valueSlot(R));
    } else {
        // Reached for the Bits, Zero and Special families. None of the rows that use this slot
        // belongs to them, so a new row wired here by mistake fails instead of writing to offset
        // 0.
        return NARL_STATUS_CORE_ERR_INV;
    }
}

template <uint32_t R>
uint32_t genGet(void *record, char * /*out*/) {
    // The return value is the number itself and out stays untouched, whereas the text and address
    // getters below return a status and fill out. A caller has to know from the row's type which
    // of the two it is getting.
    constexpr RowField field = kFields[R];
    const DEVICEENTRYISCSI *entry = entryOf(record);
    // A missing entry is shown as 0 and cannot be told from a field that holds 0.
    if (entry == nullptr) return 0;
    if constexpr (field.fam == Fam::Number) {
        return readField(entry, fieldFor(field, entry), field.width);
    } else if constexpr (field.fam == Fam::Bit) {
        // Reading needs no separate TCP case as writing does, because fieldFor already picks the
        // word for the entry's family.
        const auto word = static_cast<uint16_t>(readField(entry, fieldFor(field, entry), 2));
        return static_cast<uint32_t>(hbafw::bitIsOn(word, field.mask, field.sense));
    } else if constexpr (field.fam == Fam::Bits) {
        const auto word = static_cast<uint16_t>(readField(entry, fieldFor(field, entry), 2));
        return hbafw::fieldValue(word, field.mask);
    } else {
        return 0;
    }
}

// Copies text into out (HBA_VALUE_TEXT_SIZE bytes), cut to the buffer.
void putText(char *out, const char *text) {
    // The buffer is ended with a zero byte even when the text is cut.
    std::snprintf(out, HBA_VALUE_TEXT_SIZE, "%s", text);
}

// "0x" (either case of the x) and one to maxDigits hexadecimal digits: the
// number they give, right-aligned into bytes (most significant first).
bool parseHex(const char *text, size_t maxDigits, uint8_t *bytes, size_t byteCount) {
    // The tests run from left to right, so the second character is read only once the first is
    // known to be a zero digit and not the end of the text.
    if (text == nullptr || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    const char *digits = text + 2;
    const size_t count = std::strlen(digits);
    // A bare prefix without digits is refused. The limit of maxDigits can be tighter than the room
    // in bytes: a flow label may have 5 digits although its 3 bytes would hold 6.
    if (count == 0 || count > maxDigits || count > byteCount * 2) return false;
    // Shorter numbers are allowed, so the leading bytes no digit reaches must be 0. A failure
    // further down leaves the buffer partly filled; the callers parse into a local array and throw
    // it away then.
    std::memset(bytes, 0, byteCount);
    for (size_t i = 0; i < count; ++i) {
        // Digits are taken from the last to the first, which aligns the number to the right
        // without padding the text.
        const char c = digits[count - 1 - i];
        uint8_t nibble = 0;
        if (c >= '0' && c <= '9')
            nibble = static_cast<uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            nibble = static_cast<uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            nibble = static_cast<uint8_t>(c - 'A' + 10);
        else
            return false;
        // Two digits share a byte, the first one met being the low half. For 0x12345 in 3 bytes, 5
        // and 4 make 0x45 in the last byte, 3 and 2 make 0x23 in the middle one, and 1 alone makes
        // 0x01 in the first.
        uint8_t &byte = bytes[byteCount - 1 - i / 2];
        byte = static_cast<uint8_t>(byte | (i % 2 == 0 ? nibble : nibble << 4));
    }
    return true;
}

}  // namespace

// ---- Row 0 and row 49: the target's name ------------------------------------------------

namespace {

// Room for the longest name a prompt reads, so that a name too long for the
// entry is refused by the check and never cut.
constexpr size_t kNameValueSize = HBA_ANSWER_MAX + 1;

uint32_t setTGTINAME(const char *text) {
    const uint32_t row = TGT_ROW_ISCSI_NAME;
    // The length test against HBA_ANSWER_MAX has to come before the copy below, which trusts it.
    // The empty case is caught first, so a null text never reaches paramCheckText.
    if (noText(text) || paramCheckText(TGTParam[row].name, text, HBA_ANSWER_MAX) !=
                            NARL_STATUS_SUCCESS)
        return refuse(row, NARL_STATUS_CORE_ERR_INV);
    // The buffer is cleared and one byte longer than the longest accepted text, so copying without
    // the final zero byte still leaves a terminated string.
    void *buffer = std::calloc(1, kNameValueSize);
    if (buffer == nullptr) return refuse(row, NARL_STATUS_INTERNAL_NO_BUFFER);
    std::memcpy(buffer, text, std::strlen(text));
    // The old name is freed only after the new buffer is filled, so text may even point into the
    // old value. On the failing paths above, the old name is dropped by refuse instead.
    std::free(valueSlot(row));
    valueSlot(row) = buffer;
    return NARL_STATUS_SUCCESS;
}

uint32_t checkTGTINAME() {
    const char *name = textValue(TGT_ROW_ISCSI_NAME);
    // The setter may have stored a name longer than the entry takes. Such a name fails here, and
    // ParamsToDDB then skips the name rows without an error of its own.
    return name != nullptr && std::strlen(name) <= TGT_NAME_MAX ? NARL_STATUS_SUCCESS
                                                                 : NARL_STATUS_CORE_ERR_INV;
}

uint32_t TGTINAMEtoDDB(void *record, void * /*sendTargetFlag*/) {
    DEVICEENTRYISCSI *entry = entryOf(record);
    // Runs the length check again, so a call that did not come through ParamsToDDB cannot store a
    // shortened name.
    if (entry == nullptr || checkTGTINAME() != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    core::textToFixedField(entry->EntryInfo.iSCSIName, TGT_NAME_FIELD_BYTES,
                           textValue(TGT_ROW_ISCSI_NAME), TGT_NAME_MAX);
    return NARL_STATUS_SUCCESS;
}

uint32_t getTGTINAME(void *record, char *out) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The bound is that of the output buffer less one byte, which is kept for the terminator
    // written below. The name in the entry is not assumed to end within that bound.
    const size_t length = strnlen(entry->EntryInfo.iSCSIName, HBA_VALUE_TEXT_SIZE - 1);
    std::memcpy(out, entry->EntryInfo.iSCSIName, length);
    out[length] = '\0';
    return NARL_STATUS_SUCCESS;
}

// ---- Row 9: the execution throttle, never on the K7Q family -----------------------------

uint32_t readTGTET() { return onK7Q() ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_SUCCESS; }

uint32_t setTGTET(const char *text) {
    // Any value already held by the row is dropped as well, so a throttle entered earlier cannot
    // be applied once the port in use belongs to this family.
    if (onK7Q()) return refuse(TGT_ROW_EXE_THROTTLE, NARL_STATUS_CORE_ERR_INV);
    return genSet<TGT_ROW_EXE_THROTTLE>(text);
}

uint32_t checkTGTET() {
    // The family is asked again in the set, check and write slots, so none of them relies on
    // another having been called first or on the same port having been in use then.
    if (onK7Q()) return NARL_STATUS_CORE_ERR_INV;
    return genCheck<TGT_ROW_EXE_THROTTLE>();
}

uint32_t TGTETtoDDB(void *record, void *flag) {
    if (onK7Q()) return NARL_STATUS_CORE_ERR_INV;
    return genToDDB<TGT_ROW_EXE_THROTTLE>(record, flag);
}

// ---- Row 40: the initiator session ID ------------------------------------------------

constexpr size_t kIsidBytes = sizeof(DEVICEENTRYISCSI::InitiatorSessID);

uint32_t checkTGTISID() {
    // Parses into a scratch array merely to learn whether the text is valid. The row keeps its
    // text, and the write slot parses it once more.
    uint8_t isid[kIsidBytes] = {};
    return parseHex(textValue(TGT_ROW_INITIATOR_SESS_ID), kIsidBytes * 2, isid, kIsidBytes)
               ? NARL_STATUS_SUCCESS
               : NARL_STATUS_CORE_ERR_INV;
}

uint32_t TGTISIDtoDDB(void *record, void * /*sendTargetFlag*/) {
    DEVICEENTRYISCSI *entry = entryOf(record);
    // The entry is touched only after the whole text has parsed, so a bad digit cannot leave half
    // a session ID in it. A short text is filled up on the left: 0x40 becomes five zero bytes
    // followed by 0x40.
    uint8_t isid[kIsidBytes] = {};
    if (entry == nullptr ||
        !parseHex(textValue(TGT_ROW_INITIATOR_SESS_ID), kIsidBytes * 2, isid, kIsidBytes))
        return NARL_STATUS_CORE_ERR_INV;
    std::memcpy(entry->InitiatorSessID, isid, kIsidBytes);
    return NARL_STATUS_SUCCESS;
}

uint32_t getTGTISID(void *record, char *out) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const uint8_t *b = entry->InitiatorSessID;
    // Prints all six bytes with two digits each, leading zeros included. The result has 12 digits
    // after the prefix, the most checkTGTISID accepts, so a shown ID can be entered again
    // unchanged.
    std::snprintf(out, HBA_VALUE_TEXT_SIZE, "0x%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                  b[4], b[5]);
    return NARL_STATUS_SUCCESS;
}

// ---- Rows 42 and 48: the target's address ---------------------------------------------

uint32_t setAddress(uint32_t row, const char *text, uint32_t proto) {
    if (noText(text)) return refuse(row, NARL_STATUS_CORE_ERR_INV);
    // The text is parsed into a local array first, so the row is given storage only for an address
    // that is valid. Each failure drops the row's earlier address too, and so a refused answer is
    // not replaced by an older one at the apply.
    uint8_t bytes[IP_ADDR_BYTES] = {};
    const uint32_t status = IPaddStrToUint(text, bytes, proto);
    if (status != NARL_STATUS_SUCCESS) return refuse(row, status);
    const uint32_t stored = paramAllocValue(&valueSlot(row), TGTParam[row].type);
    if (stored != NARL_STATUS_SUCCESS) return refuse(row, stored);
    std::memcpy(valueSlot(row), bytes, IP_ADDR_BYTES);
    return NARL_STATUS_SUCCESS;
}

// Only the 16 address bytes: the Type word stays as the entry has it. With
// the send-target flag, record is a send-target record that starts with them.
uint32_t addressToDDB(uint32_t row, void *record, void *sendTargetFlag) {
    // Both address rows end in the same 16 bytes of the entry. When both hold a value, row 48 is
    // applied after row 42 and its address is the one that stays.
    if (record == nullptr || !holdsValue(row)) return NARL_STATUS_CORE_ERR_INV;
    // Only whether the flag is null matters, not what it points to. ParamsToDDB passes null, so an
    // apply writes to the entry; a caller with a send-target record must pass the flag, or the
    // record would be addressed as if it were an entry.
    uint8_t *out = sendTargetFlag != nullptr ? bytesOf(record)
                                             : entryOf(record)->EntryInfo.IPAddr.IPAddress;
    std::memcpy(out, valueSlot(row), IP_ADDR_BYTES);
    return NARL_STATUS_SUCCESS;
}

uint32_t setTGTIPADD(const char *text) {
    // Either family is accepted here, while row 48 insists on IPv6. The family bit of the entry is
    // not changed by an address of the other kind; that is row 47's part.
    return setAddress(TGT_ROW_TARGET_IP_ADDRESS, text, IP_PROTO_ANY);
}
uint32_t TGTIPADDtoDDB(void *record, void *flag) {
    return addressToDDB(TGT_ROW_TARGET_IP_ADDRESS, record, flag);
}
uint32_t getTGTIPADD(void *record, char *out) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Passes the whole address record and not just its bytes, unlike getTGTIPV6A, which formats
    // the bytes as IPv6 in any case.
    hbafw::addressText(entry->EntryInfo.IPAddr, out, HBA_VALUE_TEXT_SIZE);
    return NARL_STATUS_SUCCESS;
}

uint32_t setTGTIPV6A(const char *text) {
    return setAddress(TGT_ROW_IPV6_ADDRESS, text, IP_PROTO_V6);
}
uint32_t TGTIPV6AtoDDB(void *record, void *flag) {
    return addressToDDB(TGT_ROW_IPV6_ADDRESS, record, flag);
}
uint32_t getTGTIPV6A(void *record, char *out) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    IPaddToStr(entry->EntryInfo.IPAddr.IPAddress, out, IP_PROTO_V6);
    return NARL_STATUS_SUCCESS;
}

// ---- Row 50: the port of an IPv6 entry ---------------------------------------------

uint32_t TGTPORT_IPv6toDDB(void *record, void * /*sendTargetFlag*/) {
    DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || !holdsValue(TGT_ROW_IPV6_PORT)) return NARL_STATUS_CORE_ERR_INV;
    // Answers success and not an error, because any other status would end the run of ParamsToDDB
    // and keep the later rows from being applied.
    if (!isIPv6Entry(entry)) return NARL_STATUS_SUCCESS;  // nothing to write on IPv4
    // The cast loses nothing after genCheck, which limits the row to 32768. On an IPv6 entry row
    // 33 writes this same field earlier in the run, so the value of row 50 wins when both are
    // held.
    entry->DeviceInfo.IPv6PortNumber = static_cast<uint16_t>(numberValue(TGT_ROW_IPV6_PORT));
    return NARL_STATUS_SUCCESS;
}

// ---- Row 54: the type of service of an IPv4 entry --------------------------------------

uint32_t TGTTOStoDDB(void *record, void * /*sendTargetFlag*/) {
    DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || !holdsValue(TGT_ROW_TYPE_OF_SERVICE)) return NARL_STATUS_CORE_ERR_INV;
    // Unlike the port of row 50, a value held for the wrong family is an error here and ends the
    // apply. The row should hold a value only when the target is IPv4.
    if (isIPv6Entry(entry)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    const uint32_t tos = numberValue(TGT_ROW_TYPE_OF_SERVICE);
    if (tos > 0xFF) return NARL_STATUS_CORE_ERR_INV;
    // The option bit follows from the number, so the two cannot disagree: 16 turns the bit on and
    // stores 0x10, while 0 turns it off and stores 0.
    const uint32_t enabled = tos != 0 ? PARAM_VALUE_ON : PARAM_VALUE_OFF;
    // The bit is written before the byte, so a refusal by the setter leaves the byte as it was.
    const uint32_t status =
        setIPOptionsBit(&entry->DeviceInfo, &enabled, hbafw::IPO_TYPE_OF_SERVICE);
    if (status != NARL_STATUS_SUCCESS) return status;
    entry->DeviceInfo.IPv4TOS = static_cast<uint8_t>(tos);
    return NARL_STATUS_SUCCESS;
}

// ---- Rows 56, 59, 60 and 64: what the entry and the slot show -----------------------------

uint32_t getTGTLOCIPV6ADDR(void *record, char *out) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The bytes are shown only when the record is marked as IPv6; otherwise the row has no text.
    // Rows 56 and 64 both use this getter and so show the same address.
    if (entry->IPv6AddrLocal.Type != XRMGT_IPV6_TYPE) return NARL_STATUS_CORE_ERR_INV;
    IPaddToStr(entry->IPv6AddrLocal.IPAddress, out, IP_PROTO_V6);
    return NARL_STATUS_SUCCESS;
}

// record is the slot's current-IP record.
uint32_t getTGTRDIP(void *record, char *out) {
    // The pointer is untyped and the record is not the entry that the other getters take.
    // TGT_rowText makes that distinction by row, so another caller of this slot has to do the
    // same.
    const auto *current = static_cast<const CURRENTIPINFO *>(record);
    if (current == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    hbafw::addressText(current->Addr, out, HBA_VALUE_TEXT_SIZE);
    return NARL_STATUS_SUCCESS;
}

uint32_t getTGT_Redirect_IPAddr_State(void *record, char *out) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The same two bits that rows 57 and 58 show one by one. They may be set together: Options
    // with 0x0600 gives the combined text, so that case is tested before the single ones.
    const bool permanent = (entry->Options & 0x0400) != 0;
    const bool temporary = (entry->Options & 0x0200) != 0;
    putText(out, permanent && temporary ? "Perm & Temp Redirect"
                 : permanent            ? "Permanent Redirect"
                 : temporary            ? "Temporary Redirect"
                                        : "Not Redirected");
    return NARL_STATUS_SUCCESS;
}

// ---- Row 61: the IPv6 flow label ------------------------------------------------------

constexpr size_t kFlowLabelBytes = sizeof(DEVICEINFOISCSI::IPv6FlowLabel);

// The 20-bit label, most significant byte first, the first byte's 4 bits low.
bool flowLabelFromStr(const char *text, uint8_t label[kFlowLabelBytes]) {
    // Five hexadecimal digits are exactly 20 bits. A sixth would fit into the three bytes but
    // would spill into the half of the first byte that does not belong to the label.
    return parseHex(text, 5, label, kFlowLabelBytes);
}

uint32_t checkTGTFLWLBL() {
    // The parsed label is discarded; the row goes on holding the text until the write slot parses
    // it again.
    uint8_t label[kFlowLabelBytes] = {};
    return flowLabelFromStr(textValue(TGT_ROW_IPV6_FLOW_LABEL), label) ? NARL_STATUS_SUCCESS
                                                                       : NARL_STATUS_CORE_ERR_INV;
}

uint32_t TGTFLWLBLtoDDB(void *record, void * /*sendTargetFlag*/) {
    DEVICEENTRYISCSI *entry = entryOf(record);
    uint8_t label[kFlowLabelBytes] = {};
    if (entry == nullptr || !flowLabelFromStr(textValue(TGT_ROW_IPV6_FLOW_LABEL), label))
        return NARL_STATUS_CORE_ERR_INV;
    // A label held for an IPv4 entry ends the apply with this status. A text that does not parse
    // is reported before the family is looked at.
    if (!isIPv6Entry(entry)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    // With 0xA3 in the first byte and the label 0x12345, the three bytes become 0xA1, 0x23 and
    // 0x45: the A is kept and the rest replaced.
    uint8_t *field = entry->DeviceInfo.IPv6FlowLabel;
    // The high four bits of the first byte are no part of the label: kept.
    field[0] = static_cast<uint8_t>((field[0] & 0xF0) | (label[0] & 0x0F));
    field[1] = label[1];
    field[2] = label[2];
    return NARL_STATUS_SUCCESS;
}

uint32_t getTGTFLWLBL(void *record, char *out) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (!isIPv6Entry(entry)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    const uint8_t *field = entry->DeviceInfo.IPv6FlowLabel;
    // One digit from the first byte and two from each of the others give five digits in all cases,
    // so the text can be parsed again by flowLabelFromStr. The kept high half of the first byte is
    // masked out.
    std::snprintf(out, HBA_VALUE_TEXT_SIZE, "0x%x%02x%02x", field[0] & 0x0Fu, field[1], field[2]);
    return NARL_STATUS_SUCCESS;
}

// ---- Row 62: delayed ACK, the 7320 model only ---------------------------------------------

uint32_t checkTGT7320DACK() {
    // On other models the check fails even when a value is held, so ParamsToDDB passes over the
    // row silently.
    if (!on7320()) return NARL_STATUS_CORE_ERR_INV;
    return holdsValue(TGT_ROW_7320_DELAYED_ACK) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t TGT7320DACKtoDDB(void *record, void * /*sendTargetFlag*/) {
    DEVICEENTRYISCSI *entry = entryOf(record);
    // The model is tested before the arguments, so on other models even a missing entry or value
    // counts as success.
    if (!on7320()) return NARL_STATUS_SUCCESS;  // nothing on other models
    if (entry == nullptr || !holdsValue(TGT_ROW_7320_DELAYED_ACK))
        return NARL_STATUS_CORE_ERR_INV;
    // On/off is stored inverted: turning the row on clears the bit, in line with the getter below,
    // which reports on while the bit is clear.
    return setTCPOptionsBitInv(&entry->DeviceInfo, valueSlot(TGT_ROW_7320_DELAYED_ACK),
                               hbafw::TCPO_DELAYED_ACK);
}

uint32_t getTGT7320DACK(void *record, char * /*out*/) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || !on7320()) return 0;
    // Shown as 1 or 0, while an entered value is 1 for on and 2 for off. The word read is
    // TCPOptions for either address family.
    return (entry->DeviceInfo.TCPOptions & hbafw::TCPO_DELAYED_ACK) == 0 ? 1 : 0;
}

// ---- Row 63: the session's local IPv6 source address ---------------------------------

enum : uint32_t {
    // The numbers are used in both directions: they are what row 63 accepts and what getTGTSRCADDR
    // gives back, so changing one changes the meaning of entered and shown values alike.
    kSourceNone = 0,
    kSourceLinkLocal = 1,
    kSourceRoutable0 = 2,
    kSourceRoutable1 = 3,
};
constexpr uint32_t kSourceUnknown = 0xFFFFFFFFu;  // shown as -1

// The port's address of a source number, parsed back from the text the port
// rows show: 0, 103 without a port or its image, or the parser's status.
uint32_t portSourceAddress(uint32_t source, uint8_t bytes[IP_ADDR_BYTES]) {
    // The source addresses belong to the port and not to the target, so the port in use must be
    // the one that owns the entry being written or shown.
    hbaEntry_t *port = hbaparam::portInUse();
    if (port == nullptr || port->IFW == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    INITFW *image = &port->IFW->IFW_image;
    char text[HBA_VALUE_TEXT_SIZE] = {};
    // The last branch takes any number that is neither of the first two, so callers must rule out
    // kSourceNone and numbers above 3 beforehand. TGTSRCADDRtoDDB does so, and getTGTSRCADDR asks
    // only for the link-local address.
    const uint32_t shown = source == kSourceLinkLocal ? getIPv6_Addr_Local_link(image, text)
                           : source == kSourceRoutable0 ? getIPv6_Addr_Routable0(image, text)
                                                        : getIPv6_Addr_Routable1(image, text);
    // The text is parsed only when the getter reports success, since the buffer may hold nothing
    // usable otherwise.
    if (shown != NARL_STATUS_SUCCESS) return shown;
    return IPaddStrToUint(text, bytes, IP_PROTO_V6);
}

uint32_t TGTSRCADDRtoDDB(void *record, void * /*sendTargetFlag*/) {
    DEVICEENTRYISCSI *entry = entryOf(record);
    if (entry == nullptr || !holdsValue(TGT_ROW_IPV6_SOURCE_ADDR_FLG))
        return NARL_STATUS_CORE_ERR_INV;
    const uint32_t source = numberValue(TGT_ROW_IPV6_SOURCE_ADDR_FLG);
    // Starts as zeros, and for kSourceNone stays so. Writing those zeros is how an earlier source
    // address is taken out of the entry.
    uint8_t bytes[IP_ADDR_BYTES] = {};
    // Needed before the lookup, which would treat a larger number as the second routable address.
    if (source > kSourceRoutable1) return NARL_STATUS_CORE_ERR_INV;
    if (source != kSourceNone) {
        // The address is fetched completely before the entry is changed, so a port without an
        // image or with an address that does not parse leaves the old source in place.
        const uint32_t status = portSourceAddress(source, bytes);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    // Only the address bytes: the Type word stays.
    std::memcpy(entry->IPv6AddrLocal.IPAddress, bytes, IP_ADDR_BYTES);
    return NARL_STATUS_SUCCESS;
}

uint32_t getTGTSRCADDR(void *record, char * /*out*/) {
    const DEVICEENTRYISCSI *entry = entryOf(record);
    hbaEntry_t *port = hbaparam::portInUse();
    if (entry == nullptr || port == nullptr || port->IFW == nullptr ||
        entry->IPv6AddrLocal.Type != XRMGT_IPV6_TYPE)
        return kSourceUnknown;
    // The entry stores an address and not the number that was entered, so the number is found by
    // comparing with the port's addresses. If a port address changes later, the stored one no
    // longer matches and is shown as 0.
    const uint8_t *local = entry->IPv6AddrLocal.IPAddress;
    static constexpr uint8_t kZero[IP_ADDR_BYTES] = {};
    // Must come before the comparisons with the port: a routable address that is itself all zeros
    // would otherwise match and be reported as 2 or 3.
    if (std::memcmp(local, kZero, IP_ADDR_BYTES) == 0) return kSourceNone;
    const INITFW &image = port->IFW->IFW_image;
    // When both routable addresses are equal the first one is reported, whichever number was
    // entered.
    if (std::memcmp(local, image.IPv6Address0.IPAddress, IP_ADDR_BYTES) == 0)
        return kSourceRoutable0;
    if (std::memcmp(local, image.IPv6Address1.IPAddress, IP_ADDR_BYTES) == 0)
        return kSourceRoutable1;
    // This address is compared last and comes from the port's shown text, so the lookup and the
    // parse happen only if the direct comparisons found nothing.
    uint8_t linkLocal[IP_ADDR_BYTES] = {};
    if (portSourceAddress(kSourceLinkLocal, linkLocal) != NARL_STATUS_SUCCESS)
        return kSourceUnknown;
    // An address that matches none of the port's gives 0, the same answer as no address. The
    // unknown value is kept for cases where the comparison could not be made.
    return std::memcmp(local, linkLocal, IP_ADDR_BYTES) == 0 ? kSourceLinkLocal : kSourceNone;
}

}  // namespace

// ---- The table ----------------------------------------------------------------------

namespace {

// Short names that keep the table rows below readable; K_ names give the kind of value, RO is
// added to a kind with a bitwise or, and G_ names give the menu group.
constexpr uint32_t K_NUM = PARAM_KIND_NUMBER;
constexpr uint32_t K_TXT = PARAM_KIND_TEXT;
constexpr uint32_t K_ONOFF = PARAM_KIND_ON_OFF;
constexpr uint32_t K_IP = PARAM_KIND_IP_ADDRESS;
constexpr uint32_t K_IP6 = PARAM_KIND_IPV6_ADDRESS;
constexpr uint32_t RO = PARAM_TYPE_READ_ONLY;

constexpr uint32_t G_CFG = TGT_GRP_CONFIGURE;
constexpr uint32_t G_V6 = TGT_GRP_IPV6;
constexpr uint32_t kU32 = 0xFFFFFFFFu;

}  // namespace

// A row with the generic slots of its family: check R is the range check,
// or the shared on/off check for on/off rows.
#define ROW(i, name, keyword, type, group, lo, hi, check)                                   \
    {i,          name,        keyword,    name,         nullptr,     type, 0, &param_noop, \
     &genSet<i>, check,       &genToDDB<i>, &genGet<i>, &param_noop, group, lo, hi}
// A shown-only row.
#define RO_ROW(i, name, keyword, type, group, lo, hi)                                   \
    {i,          name,        keyword, name,       nullptr,     (type) | RO, 0, &param_noop, \
     &genSet<i>, &checkReadOnly, &noWrite, &genGet<i>, &param_noop, group,   lo, hi}
// A row with slots of its own.
#define SPECIAL_ROW(i, name, keyword, type, group, lo, hi, read, set, check, toDDB, get) \
    {i, name, keyword, name, nullptr, type, 0, read, set, check, toDDB, get, &param_noop,  \
     group, lo, hi}

// A row's position, its first number and its index in kFields have to be the same, because the
// slots find their description and their value by that number. A new row therefore goes into both
// tables at the same place. The two closing numbers belong to the row itself and are not what
// genCheck compares: row 9 carries 65535 here but is accepted up to 32768. The last entry ends the
// walk in ParamsToDDB and has no slots.
paramEntry_t TGTParam[TGT_PARAM_ROWS + 1] = {
    SPECIAL_ROW(0, "TGT_iSCSI_Name", "TGTINAME", K_TXT, 0x3, 0, 224, &param_noop, &setTGTINAME,
                &checkTGTINAME, &TGTINAMEtoDDB, &getTGTINAME),
    RO_ROW(1, "TGT_Target_ID", "TGTID", K_NUM, G_CFG, 0, 256),
    RO_ROW(2, "TGTO_Active", "TGTACT", K_ONOFF, G_CFG, 0, 1),
    RO_ROW(3, "TGTO_Access_Granted", "TGTACC", K_ONOFF, G_CFG, 0, 1),
    RO_ROW(4, "TGTO_Target_Entry", "TGTTE", K_ONOFF, G_CFG, 0, 1),
    RO_ROW(5, "TGTO_Initiator_Entry", "TGTIE", K_ONOFF, G_CFG, 0, 1),
    RO_ROW(6, "TGT_RetryCount", "TGTRC", K_NUM, G_CFG, 0, 255),
    RO_ROW(7, "TGT_RetryDelay", "TGTRD", K_NUM, G_CFG, 0, 255),
    RO_ROW(8, "TGT_DevType", "TGTDT", K_NUM, G_CFG, kU32, kU32),
    SPECIAL_ROW(9, "TGT_ExeThrottle", "TGTET", K_NUM, G_CFG, 0, 65535, &readTGTET, &setTGTET,
                &checkTGTET, &TGTETtoDDB, &genGet<9>),
    ROW(10, "TGT_FirstBurstLen", "TGTFB", K_NUM, G_CFG, 1, 65535, &genCheck<10>),
    RO_ROW(11, "TGTIPO_Fragmentation", "TGTIPF", K_ONOFF, G_CFG, 0, 1),
    ROW(12, "TGTISCSIO_Force_Neg_Main_Keys", "TGTFNK", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<12>),
    RO_ROW(13, "TGTISCSIO_Send_Markers", "TGTSM", K_ONOFF, G_CFG, 0, 1),
    ROW(14, "TGTISCSIO_Header_Digests", "TGTIHD", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<14>),
    ROW(15, "TGTISCSIO_Data_Digests", "TGTIDD", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<15>),
    ROW(16, "TGTISCSIO_Immediate_Data", "TGTIID", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<16>),
    ROW(17, "TGTISCSIO_Initial_R2T", "TGTIIR2T", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<17>),
    RO_ROW(18, "TGTISCSIO_Data_Sequence_In_Order", "TGTDSIO", K_ONOFF, G_CFG, 0, 1),
    RO_ROW(19, "TGTISCSIO_Data_PDU_In_Order", "TGTDPIO", K_ONOFF, G_CFG, 0, 1),
    ROW(20, "TGTISCSIO_CHAP_Authentication", "TGTCA", K_ONOFF, G_CFG, 0, 1, &genCheck<20>),
    ROW(21, "TGTISCSIO_Bidi_CHAP_Authentication", "TGTBCA", K_ONOFF, G_CFG, 0, 1,
        &genCheck<21>),
    ROW(22, "TGTISCSIO_Snack", "TGTISNACK", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<22>),
    ROW(23, "TGTISCSIO_Discovery_Logout", "TGTLDS", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<23>),
    ROW(24, "TGTISCSIO_Strict_Login", "TGTIS", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<24>),
    RO_ROW(25, "TGTISCSIO_Error_Recovery_Level", "TGTIER", K_NUM, G_CFG, 0, 3),
    ROW(26, "TGT_KeepAliveTimeout", "TGTKATO", K_NUM, G_CFG, 0, 65535, &genCheck<26>),
    ROW(27, "TGT_DefaultTimeout", "TGTDTO", K_NUM, G_CFG, 0, 32768, &genCheck<27>),
    RO_ROW(28, "TGT_DefaultTime2Retain", "TGTDT2R", K_NUM, G_CFG, 0, 65535),
    ROW(29, "TGT_MaxBurstLen", "TGTMB", K_NUM, G_CFG, 1, 65535, &genCheck<29>),
    ROW(30, "TGT_MaxOutstandingR2T", "TGTMOR2T", K_NUM, G_CFG, 1, 65535, &genCheck<30>),
    RO_ROW(31, "TGT_MaxRxDataSegmentLen", "TGTMRXDS", K_NUM, G_CFG, 1, 65535),
    RO_ROW(32, "TGT_MaxTxDataSegmentLen", "TGTMTXDS", K_NUM, G_CFG, 0, 65535),
    ROW(33, "TGT_Port", "TGTPORT", K_NUM, 0x3, 0, 65535, &genCheck<33>),
    ROW(34, "TGTTCPO_Nagle", "TGTTCPN", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<34>),
    RO_ROW(35, "TGTTCPO_Timer_Scale", "TGTTS", K_NUM, G_CFG, 0, 7),
    ROW(36, "TGTTCPO_Timestamp", "TGTTMS", K_ONOFF, G_CFG, 0, 1, &checkTGTOnOff<36>),
    ROW(37, "TGT_TaskManagementTimeout", "TGTTMT", K_NUM, G_CFG, 0, 65535, &genCheck<37>),
    RO_ROW(38, "TGT_ExeCount", "TGTEC", K_NUM, G_CFG, kU32, kU32),
    RO_ROW(39, "TGT_TargetPortalGroupID", "TGTTPG", K_NUM, G_CFG, kU32, kU32),
    SPECIAL_ROW(40, "TGT_InitiatorSessID", "TGTISID", K_TXT, G_CFG, kU32, kU32, &param_noop,
                &genSet<40>, &checkTGTISID, &TGTISIDtoDDB, &getTGTISID),
    RO_ROW(41, "TGT_TargetSessID", "TGTTSID", K_NUM, G_CFG, kU32, kU32),
    SPECIAL_ROW(42, "TGT_TargetIPAddress", "TGTIPADD", K_IP, 0x43, 0, 16, &param_noop,
                &setTGTIPADD, &genCheck<42>, &TGTIPADDtoDDB, &getTGTIPADD),
    ROW(43, "TGT_Window_Scale_Enable", "TGTWINSCALEEN", K_ONOFF, G_CFG, 0, 1,
        &checkTGTOnOff<43>),
    ROW(44, "TGT_Rx_Window_Scale", "TGTRXWINSCALE", K_NUM, G_CFG, 0, 14, &genCheck<44>),
    RO_ROW(45, "TGT_Tx_Window_Scale", "TGTTXWINSCALE", K_NUM, G_CFG, 0, 14),
    RO_ROW(46, "TGT_TimeStamp_Enable", "TGTTIMESTAMPEN", K_NUM, G_CFG, 0, 1),
    ROW(47, "TGT_DDB_IPv6", "TGTIPv6", K_ONOFF, TGT_GRP_IPV6_QUESTION, 0, 1, &checkTGTOnOff<47>),
    SPECIAL_ROW(48, "TGT_IPv6_Address", "TGTIPV6A", K_IP6, 0x88, 0, 16, &param_noop,
                &setTGTIPV6A, &genCheck<48>, &TGTIPV6AtoDDB, &getTGTIPV6A),
    SPECIAL_ROW(49, "TGT_IPv6_iSCSIName", "TGTINAME_IPv6", K_TXT, G_V6, 0, 224, &param_noop,
                &setTGTINAME, &checkTGTINAME, &TGTINAMEtoDDB, &getTGTINAME),
    SPECIAL_ROW(50, "TGT_IPv6_Port", "TGTPORT_IPv6", K_NUM, G_V6, 0, 65535, &param_noop,
                &genSet<50>, &genCheck<50>, &TGTPORT_IPv6toDDB, &genGet<TGT_ROW_PORT>),
    ROW(51, "TGT_DIF_Enable", "TGTDIFEN_IPv6", K_ONOFF, G_V6, 0, 1, &genCheck<51>),
    ROW(52, "TGT_Max_Segment_Size", "TGTMSS", K_NUM, G_V6, 0, 65535, &genCheck<52>),
    RO_ROW(53, "TGT_Local_TCP_Port", "TGTLOCPORT", K_NUM, G_CFG, 0, 65535),
    SPECIAL_ROW(54, "TGT_Type_of_Service", "TGTTOS", K_NUM, G_CFG, 0, 255, &param_noop,
                &genSet<54>, &genCheck<54>, &TGTTOStoDDB, &genGet<54>),
    RO_ROW(55, "TGT_Traffic_Class", "TGTTC", K_NUM, G_CFG, 0, 255),
    SPECIAL_ROW(56, "TGT_Local_IPv6_Address", "TGTLOCIPV6ADDR", K_IP | RO, 0x0, 0, 16,
                &param_noop, &genSet<56>, &checkReadOnly, &noWrite, &getTGTLOCIPV6ADDR),
    RO_ROW(57, "TGT_Perm_Redirect_Option", "TGTPRD", K_ONOFF, G_V6, 0, 1),
    RO_ROW(58, "TGT_Temp_Redirect_Option", "TGTTRD", K_ONOFF, G_V6, 0, 1),
    SPECIAL_ROW(59, "TGT_Redirect_IPAddr", "TGTRDIP", K_IP | RO, G_V6, 0, 16, &param_noop,
                &genSet<59>, &checkReadOnly, &noWrite, &getTGTRDIP),
    SPECIAL_ROW(60, "TGT_Redirect_IPAddr_State", "TGTRDIP", K_TXT | RO, G_V6, 0, 80, &param_noop,
                &genSet<60>, &checkReadOnly, &noWrite, &getTGT_Redirect_IPAddr_State),
    SPECIAL_ROW(61, "TGT_IPv6_Flow_Label", "TGTFLWLBL", K_TXT, G_V6, 0, 3, &param_noop,
                &genSet<61>, &checkTGTFLWLBL, &TGTFLWLBLtoDDB, &getTGTFLWLBL),
    SPECIAL_ROW(62, "TGT_7320_Deleyed_ACK", "TGT7320DACK", K_ONOFF, G_CFG, 0, 1, &param_noop,
                &genSet<62>, &checkTGT7320DACK, &TGT7320DACKtoDDB, &getTGT7320DACK),
    SPECIAL_ROW(63, "TGT_IPv6_Source_Addr_Flg", "TGTSRCADDR", K_NUM, G_V6, 0, 16, &param_noop,
                &genSet<63>, &genCheck<63>, &TGTSRCADDRtoDDB, &getTGTSRCADDR),
    SPECIAL_ROW(64, "TGT_IPv6_Source_Addr", "TGTSRCADDR_CONT", K_TXT | RO, G_V6, 0, 16,
                &param_noop, &genSet<64>, &checkReadOnly, &noWrite, &getTGTLOCIPV6ADDR),
    {PARAM_END_ID, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0, 0},
};

#undef ROW
#undef RO_ROW
#undef SPECIAL_ROW

// ---- Operations on the table --------------------------------------------------------

uint32_t ParamsToDDB(paramEntry_t *table, hbaEntry_t *entry, uint32_t slot) {
    // The slot number is tested before anything is loaded, because it indexes the target table
    // further down.
    if (table == nullptr || entry == nullptr || slot >= HBA_MAX_TARGETS)
        return NARL_STATUS_CORE_ERR_INV;
    // The target table may not have been read yet, so it is fetched on first need through the
    // registered loader. Without a loader there is nothing to apply the rows to.
    if (entry->TgtTbl == nullptr) {
        const HBA_TargetLoader load = HBA_targetLoader();
        if (load == nullptr) return NARL_STATUS_CORE_ERR_INV;
        const uint32_t loaded = load(static_cast<uint32_t>(entry->tableInst), 'r');
        if (loaded != NARL_STATUS_SUCCESS) return loaded;
        // The loader's success is not taken as proof that the table exists; the pointer is tested
        // again before it is used.
        if (entry->TgtTbl == nullptr) return NARL_STATUS_CORE_ERR_INV;
    }
    // Has to be a named object: it lives until the function returns and so covers each check and
    // write in the loop. An unnamed one would end at its own semicolon.
    const hbaparam::ApplyScope scope(static_cast<uint32_t>(entry->tableInst));
    HBATgtEntry &target = entry->TgtTbl[slot];
    // Rows are applied in table order, and that order matters. Row 47 writes the family bit, so
    // earlier rows such as 33, 34 and 44 choose their field by the bit the entry already had,
    // while later ones such as 50, 54 and 61 see the new one. A caller that changes the family
    // should have it set in the entry beforehand.
    for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) {
        paramEntry_t &row = table[i];
        // A failing check means skip and not stop. It covers rows with no value, read-only rows
        // and values out of range alike, so the caller gets no word of a value that was passed
        // over here.
        if (row.check == nullptr || row.toIFW == nullptr || row.check() != NARL_STATUS_SUCCESS)
            continue;
        APP_TRACE(900, "on index %d\n", static_cast<int>(row.id));
        // The null flag tells the address rows to write into the entry and not into a send-target
        // record.
        const uint32_t status = row.toIFW(target.dev, nullptr);
        // The run stops at the first row that cannot be written. Rows applied before it stay in
        // the entry, and the target stays marked if there were any.
        if (status != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ERROR, "Error translating value. Entered.\n");
            menuPause(nullptr);
            return status;
        }
        // Set after a successful write, so a run in which no row held a usable value leaves the
        // mark as it was.
        target.modified = 1;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_setTgtParam(const char *name, const char *value) {
    int32_t index = -1;
    // The row is looked up before anything is set because its index is needed for the clean-up
    // below. An unknown name returns here without touching any value.
    const uint32_t found = paramFindSettable(TGTParam, name, &index);
    if (found != NARL_STATUS_SUCCESS) return found;
    const uint32_t status = paramSetByName(TGTParam, name, value);
    // A value the row does not accept is not kept for a later apply.
    if (status != NARL_STATUS_SUCCESS) paramFreeValue(TGTParam, valueRowOf(index));
    return status;
}

uint32_t TGT_rowText(uint32_t row, const DEVICEENTRYISCSI *entry, const CURRENTIPINFO *currentIP,
                     char *out) {
    if (row >= TGT_PARAM_ROWS || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Row 59 is the one row whose getter expects the current-IP record. Handing it the entry would
    // make it read an address from unrelated bytes.
    const void *record = row == TGT_ROW_REDIRECT_IPADDR ? static_cast<const void *>(currentIP)
                                                        : static_cast<const void *>(entry);
    // The text is emptied so that a caller who prints it despite the status does not show
    // leftovers. For a bad row number or a missing buffer, out is not touched at all.
    if (record == nullptr) {
        out[0] = '\0';
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The get slots only read their record.
    return HBA_getCharVal(&TGTParam[row], const_cast<void *>(record), out);
}

// The values live in the global table and would otherwise carry over: a row left filled passes its
// check again and is written to the next target that is applied.
void TGT_releaseParamValues() { paramFreeValues(TGTParam); }
