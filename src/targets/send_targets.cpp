// Send targets of a port: adding, listing, marking and removing (see the
// header).
#include "targets/send_targets.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <optional>
#include <vector>

#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/ip_address_text.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_questions.h"
#include "narl/narl.h"
#include "targets/chap_table.h"
#include "targets/host_target_files.h"
#include "targets/host_target_lists.h"
#include "targets/target_operations.h"
#include "targets/target_params.h"
#include "targets/target_prompts.h"
#include "targets/target_table.h"
#include "xrm/xrm.h"

namespace {

// Source of the command line's values. Its callbacks start null, and the three option readers
// below treat a null callback as an option that was not given. hbaTgtDisco_setOptionSource
// replaces the whole structure, so a callback missing from the new source makes its option absent
// again.
HBATGTDISCO_OptionSource optionSource{};

// The CHAP entry the user chose in the interactive add that runs now; it
// stands in for the "-CE" option's value for that add only.
std::optional<uint32_t> chosenChapEntry;

// The empty answer of HBA_readParam.
constexpr uint32_t kEmptyAnswer = 44;
// Answers of hbaChap_promptUserForLocalChap.
constexpr uint32_t kChapSelected = 1;
constexpr uint32_t kChapNothingToChoose = 3;
// Unlike kChapNothingToChoose, which ends the add, this answer lets chapAsked go on without a CHAP
// entry.
constexpr uint32_t kChapNoneChosen = 4;
// Numbers a clean remembers with their slots.
constexpr uint32_t kCleanNumbersMax = 1024;
// Room of an answer line (127 characters and the NUL).
constexpr size_t kAnswerSize = 128;
// The driver types of the port's driver property.
constexpr uint32_t kDriverIoctl = 0;
// The probe asks the adapter only for this driver type and kDriverIoctl; a port with another type
// is marked as supporting send targets without a call.
constexpr uint32_t kDriverLowLevelApi = 1;

const char kNoTargets[] = "No targets to display.\n";
const char kInvalidInstance[] = "Invalid target instance\n";
const char kNoSendTargets[] = "No Send Targets were found.\n";
const char kInstancePrompt[] = "Enter the instance number or ALL: ";
const char kPersistentHeading[] = "\nPersistent Send Target List\n------------------------------\n";
const char kFirmwareRefuses[] =
    "The Firmware on this HBA does not support Send Targets Discovery.\n"
    "Please upgrade the firmware to use the function.\n";

void pauseWhen(int interactive) {
    if (interactive != 0) menuPause(nullptr);
}

// The CHAP add-on of one interactive add: cleared when the add starts and
// when it ends, whatever path.
struct ChapChoiceScope {
    ChapChoiceScope() { chosenChapEntry.reset(); }
    ~ChapChoiceScope() { chosenChapEntry.reset(); }
    // A copy's destructor would clear the choice while the add that made it still runs, so copying
    // is ruled out.
    ChapChoiceScope(const ChapChoiceScope &) = delete;
    ChapChoiceScope &operator=(const ChapChoiceScope &) = delete;
};

// Releases the target rows' values when the add ends.
struct RowValuesReleased {
    RowValuesReleased() = default;
    // addPersistent and addHost also release the rows as soon as they have applied them, so the
    // release can run twice in one add. This one covers the early returns.
    ~RowValuesReleased() { TGT_releaseParamValues(); }
    RowValuesReleased(const RowValuesReleased &) = delete;
    RowValuesReleased &operator=(const RowValuesReleased &) = delete;
};

// The interactive choice wins over "-CE", even when it is 0. After "none chosen" this gives true
// with 0, so a "-CE" value cannot slip in: addPersistent leaves CHAP off and ParamsToSendTarget
// writes index 0.
bool optionChapEntry(uint32_t *value) {
    if (chosenChapEntry) {
        *value = *chosenChapEntry;
        return true;
    }
    return optionSource.chapEntry != nullptr && optionSource.chapEntry(value);
}
bool optionTargetNumber(uint32_t *value) {
    return optionSource.targetNumber != nullptr && optionSource.targetNumber(value);
}
const char *optionIpText() { return optionSource.ipText != nullptr ? optionSource.ipText() : nullptr; }

bool rowHolds(uint32_t row) { return TGTParam[row].value != nullptr; }
// An unset row counts as off. The value is untyped storage, so its first four bytes are copied out
// instead of being read through a cast pointer.
bool rowIsOn(uint32_t row) {
    if (!rowHolds(row)) return false;
    uint32_t on = 0;
    std::memcpy(&on, TGTParam[row].value, sizeof on);
    return on == PARAM_VALUE_ON;
}

// An empty iSCSI name is the mark of a send target in the target table: the listing, the duplicate
// check and the removals all tell it from an ordinary target by this test.
bool named(const DEVICEENTRYISCSI &ddb) { return ddb.EntryInfo.iSCSIName[0] != '\0'; }

// A slot holding a persistent send target: a nameless entry that is not a
// removal waiting for the save.
const DEVICEENTRYISCSI *persistentSendTarget(const hbaEntry_t &entry, uint32_t slot) {
    // The slot is not range-checked here. Callers keep it below HBATGT_ID_COUNT.
    if (entry.TgtTbl == nullptr) return nullptr;
    const DEVICEENTRYISCSI *dev = entry.TgtTbl[slot].dev;
    if (dev == nullptr || dev->DeviceState == XRM_DDB_STATE_UNASSIGNED || named(*dev))
        return nullptr;
    return dev;
}

// The port's table, loaded ('r') when absent: 0 with a table, the load's
// status (100 when it gave 0) without one.
uint32_t loadedTable(hbaEntry_t &entry) {
    if (entry.TgtTbl != nullptr) return NARL_STATUS_SUCCESS;
    const uint32_t rc = HBA_LoadDDBs(static_cast<uint32_t>(entry.tableInst), 'r');
    // The table's presence decides, not the load's status: a load that reports an error but leaves
    // a table still counts as success.
    if (entry.TgtTbl != nullptr) return NARL_STATUS_SUCCESS;
    return rc != NARL_STATUS_SUCCESS ? rc : NARL_STATUS_CORE_ERR_INV;
}

// The address record the add entered: the IPv6 row with type word 1, else
// the IPv4 row with type word 0. false when that row holds no address.
bool enteredAddress(bool ipv6, XRMGT_IP_ADDR *address) {
    // checkDupSendTgt compares whole address records byte by byte, so every byte that is not
    // filled below must be zero or equal addresses would look different.
    std::memset(address, 0, sizeof *address);
    const uint32_t row = ipv6 ? TGT_ROW_IPV6_ADDRESS : TGT_ROW_TARGET_IP_ADDRESS;
    if (!rowHolds(row)) return false;
    // The full IPAddress field is copied for both families, so the storage of the IPv4 row has to
    // be as wide as that of the IPv6 row.
    std::memcpy(address->IPAddress, TGTParam[row].value, sizeof address->IPAddress);
    address->Type = ipv6 ? XRMGT_IPV6_TYPE : XRMGT_IPV4_TYPE;
    return true;
}

// Reads a line for the instance prompt. nullopt at end of input.
std::optional<std::string> readInstanceAnswer() {
    menuPrint("%s", kInstancePrompt);
    char answer[kAnswerSize];
    if (menuReadLine(answer, sizeof answer) != NARL_STATUS_SUCCESS) return std::nullopt;
    return std::string(answer);
}

bool allDigits(const std::string &text) {
    // An empty answer is not a number, which makes it an invalid choice rather than instance 0.
    if (text.empty()) return false;
    for (const char c : text) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

// Takes the text by value and raises its own copy to upper case, so "all" and "All" match while
// the caller's answer is unchanged. Extra characters, blanks included, make it no match.
bool isAll(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text == "ALL";
}

// A decimal number of the answer; values too large for a count become 0,
// which no record has.
uint32_t numberOf(const std::string &digits) {
    // Nine digits reach at most 999999999, which fits 32 bits; ten could reach 9999999999, which
    // does not. Leading zeros count as digits too, so "0000000001" also becomes 0, which the
    // callers refuse as below 1.
    if (digits.size() > 9) return 0;
    return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
}

// The chosen instance: interactively the answer, else the "-TGT" value.
enum class Choice { Number, All, Invalid };
// The number has a meaning only for Choice::Number; the other kinds carry 0.
struct Chosen {
    Choice kind;
    uint32_t number;
};
// The number is not checked against a list here, since each caller numbers a different one and
// must test it against its own count. Choice::All can only come from an interactive answer; the
// command line gives a number or nothing.
Chosen chooseInstance(int interactive) {
    if (interactive == 0) {
        uint32_t number = 0;
        if (!optionTargetNumber(&number)) return {Choice::Invalid, 0};
        return {Choice::Number, number};
    }
    const std::optional<std::string> answer = readInstanceAnswer();
    if (!answer) return {Choice::Invalid, 0};
    if (allDigits(*answer)) return {Choice::Number, numberOf(*answer)};
    return {isAll(*answer) ? Choice::All : Choice::Invalid, 0};
}

// Positions in the host list start at 1, whatever number is printed. The marking and the removal
// pass 1 as firstNumber so that the printed number is the position they look up afterwards; the
// combined listing passes the number that follows the persistent targets.
void listHostRecords(const hbaEntry_t &entry, uint32_t firstNumber) {
    uint32_t number = firstNumber;
    for (uint32_t i = 1; i <= HBATGT_countSendTargets(&entry); ++i)
        HBATGT_dispSendTgt(static_cast<uint32_t>(entry.tableInst), number++,
                           HBATGT_sendTargetAt(&entry, i));
}

void printAddressLine(uint32_t inst, uint32_t number, const XRMGT_IP_ADDR &address) {
    char text[IP_ADDR_STR_SIZE] = {};
    // The type word picks the notation. Anything but the IPv6 type is written as IPv4.
    IPaddToStr(address.IPAddress, text, address.Type == XRMGT_IPV6_TYPE ? IP_PROTO_V6 : IP_PROTO_V4);
    APP_TRACE(TRACE_RESULT, "%d. hba_no: %d   IP: %s \n", static_cast<int>(number),
              static_cast<int>(inst), text);
}

// ---- Adding -----------------------------------------------------------------------------------

// The family of an interactive add (asked on ports with IPv6).
uint32_t familyAsked(const hbaEntry_t &entry, DEVICEENTRYISCSI *dev, bool *ipv6) {
    *ipv6 = false;
    // A port without IPv6 is not asked, and the add goes on with the IPv4 rows.
    if (HBA_isIPv6Supported(static_cast<uint32_t>(entry.tableInst)) == 0) return NARL_STATUS_SUCCESS;
    const uint32_t rc = HBA_readParam(dev, TGTParam, TGT_ROW_DDB_IPV6, "IPv6 Target? [%s]: ");
    if (rc == kEmptyAnswer) {
        // An empty answer accepts "off". It is stored in the row explicitly, because rowIsOn below
        // reads the decision from there.
        TGTParam[TGT_ROW_DDB_IPV6].set("off");
    } else if (rc != NARL_STATUS_SUCCESS) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    *ipv6 = rowIsOn(TGT_ROW_DDB_IPV6);
    return NARL_STATUS_SUCCESS;
}

// The family of a command-line add, decided by the "-IP" text; the address
// row is set from it when the command line left it empty.
uint32_t familyFromText(const hbaEntry_t &entry, bool *ipv6) {
    const char *text = optionIpText();
    if (text == nullptr || *text == '\0') return NARL_STATUS_CORE_ERR_INV;
    uint8_t bytes[16];
    // The text must be a literal address: first the IPv6 test, then a dotted IPv4 address through
    // inet_pton. A host name passes neither and is refused, as is an IPv6 address on a port
    // without IPv6. The bytes inet_pton writes are not used; only its verdict counts.
    if (isIPv6Address(text) != 0) {
        if (HBA_isIPv6Supported(static_cast<uint32_t>(entry.tableInst)) == 0)
            return NARL_STATUS_CORE_ERR_INV;
        *ipv6 = true;
    } else if (inet_pton(AF_INET, text, bytes) == 1) {
        *ipv6 = false;
    } else {
        return NARL_STATUS_CORE_ERR_INV;
    }
    TGTParam[TGT_ROW_DDB_IPV6].set(*ipv6 ? "on" : "off");
    const uint32_t row = *ipv6 ? TGT_ROW_IPV6_ADDRESS : TGT_ROW_TARGET_IP_ADDRESS;
    // A row the command line has already filled keeps its value.
    if (!rowHolds(row)) TGTParam[row].set(text);
    return NARL_STATUS_SUCCESS;
}

// Whether the send target uses CHAP, which entry, and BIDI: 0, or 100 (the
// pause taken) when no entry can be chosen.
uint32_t chapAsked(uint32_t inst) {
    // End of input ends the add, while any answer other than yes continues without CHAP and leaves
    // chosenChapEntry empty. On success the results travel by two ways: the entry number in
    // chosenChapEntry, and the BIDI answer in its parameter row.
    const int wanted = HBA_askYesByDefault("Does the send target require CHAP?");
    if (wanted == HBA_ANSWER_END_OF_INPUT) return NARL_STATUS_CORE_ERR_INV;
    if (wanted != HBA_ANSWER_YES) return NARL_STATUS_SUCCESS;
    uint32_t idx = 0;
    const uint32_t chosen = hbaChap_promptUserForLocalChap(inst, &idx);
    if (chosen == kChapNothingToChoose) {
        APP_TRACE(TRACE_RESULT, "A chap entry needs to be added before ");
        APP_TRACE(TRACE_RESULT, "attempting to link to a target.\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (chosen == kChapNoneChosen) {
        // A stored 0 differs from an empty choice: it makes optionChapEntry answer with 0 instead
        // of turning to the option source.
        chosenChapEntry = 0;
        return NARL_STATUS_SUCCESS;
    }
    if (chosen != kChapSelected) {
        // A number no entry has: the send target is not added without the
        // authentication the user asked for.
        APP_TRACE(TRACE_ERROR, "Invalid input.\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INV;
    }
    chosenChapEntry = idx;
    // Zero-filled, so the comparison below sees an empty string, and therefore no BIDI, if the
    // prompt stores nothing.
    char bidi[8] = {};
    promptUserFor_BIDI(bidi, sizeof bidi);
    // This is a warning only: the send target is still added with BIDI on when the port has no
    // BIDI entry yet.
    if (std::strcmp(bidi, "on") == 0 && hbaChap_countBIDIChaps(inst) == 0) {
        APP_TRACE(TRACE_RESULT, "Warning: A BIDI chap entry needs to be added before ");
        APP_TRACE(TRACE_RESULT, "attempting to link to a target.\n");
    }
    TGTParam[TGT_ROW_BIDI_CHAP_AUTH].set(bidi);
    return NARL_STATUS_SUCCESS;
}

uint32_t firmwareRefuses(int interactive) {
    APP_TRACE(TRACE_RESULT, "%s", kFirmwareRefuses);
    pauseWhen(interactive);
    return NARL_STATUS_CORE_ERR_FWUPD;
}

// 0 when host send targets may be added; the probe's or the refusal's code.
uint32_t firmwareOffersSendTargets(hbaEntry_t &entry, int interactive) {
    // The adapter's answer is kept in the port entry, so a port is probed once. A failed probe
    // leaves the field as it was, and the next add asks again. An interactive host add gets here
    // twice, before the prompts and again in addHost, where the second pass reads the kept answer.
    if (entry.sendTargetSupport == HBA_SEND_TARGETS_NOT_PROBED) {
        const uint32_t rc = hbaTgtDisco_probeFirmware(&entry, interactive);
        if (rc != NARL_STATUS_SUCCESS) return rc;
    }
    if (entry.sendTargetSupport == HBA_SEND_TARGETS_UNSUPPORTED) return firmwareRefuses(interactive);
    return NARL_STATUS_SUCCESS;
}

// Builds the entry in a fixed order: defaults from the adapter, duplicate check, placement in a
// free slot, the entered parameters, the CHAP settings, and last the mark for the save. The holder
// owns the entry until it is placed, so a return before that point leaves the table without it.
uint32_t addPersistent(hbaEntry_t &entry, HBATGT_EntryHolder owned, bool ipv6, int interactive) {
    DEVICEENTRYISCSI *dev = owned.get();
    if (const uint32_t table = loadedTable(entry); table != NARL_STATUS_SUCCESS) return table;
    const int32_t slot = HBATGT_findIdx(entry.TgtTbl, HBATGT_MODE_PERSISTENT, &entry);
    // The defaults fill the entry, so they have to come before the id, state and link set below,
    // which they would otherwise overwrite. The slot found above is tested only afterwards, so an
    // adapter error is reported ahead of a full table.
    const XRMGT_STATUS rc = XRGetDefaultDDBEntry(entry.device, dev, ipv6 ? 1 : 0);
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRGetDefaultDDBEntry return code = 0x%x\n", rc);
        mevo_CoreSetErrorText(XRGetErrorStringiSCSI(rc));
        return NARL_STATUS_INTERNAL_XRM_TEXT;
    }
    if (slot < 0) return NARL_STATUS_CORE_ERR_NOSPACE;
    XRMGT_IP_ADDR address{};
    // The result needs no test: hbaTgtDisco_AddSendTgt_impl has already turned away an add whose
    // address row is empty.
    enteredAddress(ipv6, &address);
    // Must run before the entry is placed and filled. Once in the table it would be found there as
    // a duplicate of itself.
    if (const uint32_t dup = checkDupSendTgt(&entry, &address); dup != NARL_STATUS_SUCCESS)
        return dup;
    const auto index = static_cast<uint32_t>(slot);
    dev->TargetID = index;
    dev->DeviceState = XRM_DDB_STATE_NO_SESSION;
    dev->DDBLink = XRM_DDB_LINK_NONE;
    // A failed placement returns with the holder still owning the entry. Ownership is given up
    // only after success, and dev stays usable below because the slot keeps the entry alive.
    if (HBATGT_placeEntry(entry.TgtTbl, index, dev) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    owned.release();  // the slot holds it now
    // Read before the rows are released, since the BIDI answer lives only in its row and is needed
    // further down.
    const bool bidi = rowIsOn(TGT_ROW_BIDI_CHAP_AUTH);
    // Works on the entry through its slot number, which is why the placement comes first. Its
    // status is held back and returned at the end; the CHAP settings and the change mark are set
    // whatever it is.
    const uint32_t applied = ParamsToDDB(TGTParam, &entry, index);
    TGT_releaseParamValues();
    uint32_t chapEntry = 0;
    // Entry 0 means no CHAP, and BIDI counts only together with CHAP. With entry 3 and BIDI on,
    // the table index becomes 3 and both option bits are added to the adapter's default options;
    // with entry 0 the BIDI answer has no effect.
    if (optionChapEntry(&chapEntry) && chapEntry > 0) {
        dev->CHAPTableIndex = static_cast<uint16_t>(chapEntry);
        dev->DeviceInfo.iSCSIOptions =
            static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_CHAP);
        if (bidi)
            dev->DeviceInfo.iSCSIOptions =
                static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_BIDI_CHAP);
    }
    // Marks the slot as changed for the target save. The add itself does not write the new entry
    // to the adapter.
    entry.TgtTbl[index].modified = 1;
    pauseWhen(interactive);
    return applied;
}

uint32_t addHost(hbaEntry_t &entry, bool ipv6, int interactive) {
    sendTarget_t *record = HBATGT_newSendTarget();
    if (record == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    // Frees the record on every return before the list takes it over. Clearing the pointer
    // afterwards turns the destructor's free into a call on null, which does nothing.
    struct Owned {
        sendTarget_t *record;
        ~Owned() { std::free(record); }
    } owned{record};
    // This is the first support check for a command-line add, which comes here without the one
    // made before the interactive prompts.
    if (const uint32_t rc = firmwareOffersSendTargets(entry, interactive); rc != NARL_STATUS_SUCCESS)
        return rc;
    if (!enteredAddress(ipv6, &record->address)) {
        APP_TRACE(TRACE_RESULT, "You must enter an IP Address\n");
        pauseWhen(interactive);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The check has to precede ParamsToSendTarget, which puts the record in the host list, where
    // it would match its own address.
    if (const uint32_t dup = checkDupSendTgt(&entry, &record->address); dup != NARL_STATUS_SUCCESS)
        return dup;
    ParamsToSendTarget(TGTParam, &entry, record);
    owned.record = nullptr;  // the list holds it now
    TGT_releaseParamValues();
    // hbaTgtDisco_saveSendTargets skips records without this mark. With it, the next save of the
    // port sends the address to the adapter and runs the discovery.
    record->modified = 1;
    pauseWhen(interactive);
    return NARL_STATUS_SUCCESS;
}

}  // namespace

void hbaTgtDisco_setOptionSource(const HBATGTDISCO_OptionSource &source) { optionSource = source; }

// Asks by sending a discovery request with an empty address and room for no records. The finding
// goes into sendTargetSupport, not into the status: an adapter that refuses the command still
// gives 0 here, so callers must look at the field afterwards. Other errors leave the field
// untouched and give a failure status.
uint32_t hbaTgtDisco_probeFirmware(hbaEntry_t *entry, int interactive) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t driverType = entry->driverProperty.DriverType;
    if (driverType != kDriverIoctl && driverType != kDriverLowLevelApi) {
        entry->sendTargetSupport = HBA_SEND_TARGETS_SUPPORTED;
        return NARL_STATUS_SUCCESS;
    }
    XRMGT_IP_ADDR question{};
    uint32_t count = 0;
    // The low-level driver API wants a buffer, even for the question.
    alignas(DISCTARGETENTRY) uint8_t smallBuffer[8] = {};
    // The buffer only satisfies the driver API: count stays 0, which offers no room for a record.
    // The other driver type is asked with a null buffer.
    DISCTARGETENTRY *buffer =
        driverType == kDriverLowLevelApi ? reinterpret_cast<DISCTARGETENTRY *>(smallBuffer) : nullptr;
    const XRMGT_STATUS rc = XRSetSendTarget(entry->device, &question, 0, 0, buffer, &count);
    if (rc == XRMGT_COMMAND_NOT_SUPPORTED) {
        entry->sendTargetSupport = HBA_SEND_TARGETS_UNSUPPORTED;
        return NARL_STATUS_SUCCESS;
    }
    if (rc == XRMGT_NONE) {
        entry->sendTargetSupport = HBA_SEND_TARGETS_SUPPORTED;
        return NARL_STATUS_SUCCESS;
    }
    APP_TRACE(TRACE_ERROR, "Firmware Check for Send Targets Discovery Failed\n");
    pauseWhen(interactive);
    return NARL_STATUS_CORE_ERR_XRMFAIL;
}

// An add from the command line makes a host record, with the family taken from the address text.
// An interactive add asks first whether the target is persistent, then for the family, the address
// group and CHAP, and hands the filled rows to addPersistent or addHost. The current port must be
// set beforehand.
uint32_t hbaTgtDisco_AddSendTgt_impl(int interactive) {
    // The command line set the rows before the call; either way nothing set
    // for this add outlives it.
    if (interactive != 0) TGT_releaseParamValues();
    RowValuesReleased released;
    ChapChoiceScope chapChoice;
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (hba_suppress_InteractiveSendTargets_For_VNXAPI() != 0) {
        APP_TRACE(TRACE_RESULT, "Feature not supported for this release.\n");
        return NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED;
    }
    HBATGT_EntryHolder owned = HBATGT_newTargetEntry();
    if (!owned) return NARL_STATUS_CORE_ERR_MEMFAIL;
    // The prompts use this entry as their working record. addPersistent later takes it over for
    // the table, while a host add leaves it to the holder.
    DEVICEENTRYISCSI *dev = owned.get();
    const auto inst = static_cast<uint32_t>(entry->tableInst);

    bool ipv6 = false;
    if (interactive == 0) {
        if (const uint32_t rc = familyFromText(*entry, &ipv6); rc != NARL_STATUS_SUCCESS) return rc;
        return addHost(*entry, ipv6, interactive);
    }

    const int persistent =
        HBA_askYesByDefault("Do you want this new send target to be auto-login and persistent?");
    if (persistent == HBA_ANSWER_END_OF_INPUT) return NARL_STATUS_CORE_ERR_INV;
    // Only host records depend on the adapter's send-target command, so a persistent add skips
    // this check. Asking now spares the user a round of prompts whose answers could not be used.
    if (persistent != HBA_ANSWER_YES) {
        if (const uint32_t rc = firmwareOffersSendTargets(*entry, interactive);
            rc != NARL_STATUS_SUCCESS)
            return rc;
    }
    if (const uint32_t rc = familyAsked(*entry, dev, &ipv6); rc != NARL_STATUS_SUCCESS) return rc;
    const uint32_t read =
        HBA_readGrp(ipv6 ? TGT_GRP_SEND_TARGET_IPV6 : TGT_GRP_SEND_TARGET_IPV4, TGTParam, dev);
    if (read != NARL_STATUS_SUCCESS) return read;
    // The prompts can succeed with the address left empty, so the row is tested before the CHAP
    // questions are asked.
    if (!rowHolds(ipv6 ? TGT_ROW_IPV6_ADDRESS : TGT_ROW_TARGET_IP_ADDRESS)) {
        APP_TRACE(TRACE_RESULT, "You must enter an IP Address\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (const uint32_t rc = chapAsked(inst); rc != NARL_STATUS_SUCCESS) return rc;
    if (persistent == HBA_ANSWER_YES) {
        return addPersistent(*entry, std::move(owned), ipv6, interactive);
    }
    return addHost(*entry, ipv6, interactive);
}

uint32_t hbaTgtDisco_AddSendTgt() { return hbaTgtDisco_AddSendTgt_impl(1); }

// Appends the record to the port's host list first and then fills it in, so the list owns it when
// this returns. With a null argument nothing is appended and the record stays with the caller. The
// address type is not set from the family here; addHost has done so through enteredAddress.
void ParamsToSendTarget(paramEntry_t *table, hbaEntry_t *entry, sendTarget_t *record) {
    if (entry == nullptr || record == nullptr || table == nullptr) return;
    HBATGT_appendSendTarget(entry, record);
    // The send-target flag makes the address rows write the record's first
    // 16 bytes instead of an entry's address.
    int sendTargetFlag = 1;
    // Both address rows are visited and each one's check decides whether it writes. Should both
    // pass, the IPv6 row comes last and its address stays.
    for (const uint32_t row : {TGT_ROW_TARGET_IP_ADDRESS, TGT_ROW_IPV6_ADDRESS}) {
        paramEntry_t &address = table[row];
        if (address.check != nullptr && address.check() == NARL_STATUS_SUCCESS)
            address.toIFW(record, &sendTargetFlag);
    }
    uint32_t chapEntry = 0;
    if (optionChapEntry(&chapEntry)) record->chapIndex = static_cast<uint16_t>(chapEntry & 0xFFFFu);
    // Without a BIDI row value the record keeps the setting it came with.
    if (table[TGT_ROW_BIDI_CHAP_AUTH].value != nullptr)
        record->bidi = rowIsOn(TGT_ROW_BIDI_CHAP_AUTH) ? 1 : 0;
}

// Looks in both places a send target can live, the nameless slots of the target table and the host
// list. The whole record is compared, type word included, so the caller must have cleared the
// bytes it does not use. A table that cannot be loaded gives the load's status, so the add stops
// there as well.
uint32_t checkDupSendTgt(hbaEntry_t *entry, const XRMGT_IP_ADDR *address) {
    if (entry == nullptr || address == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (const uint32_t table = loadedTable(*entry); table != NARL_STATUS_SUCCESS) return table;
    bool duplicate = false;
    for (uint32_t i = 0; i < HBATGT_ID_COUNT && !duplicate; ++i) {
        const DEVICEENTRYISCSI *dev = persistentSendTarget(*entry, i);
        duplicate = dev != nullptr &&
                    std::memcmp(&dev->EntryInfo.IPAddr, address, sizeof *address) == 0;
    }
    for (sendTarget_t *record = entry->sendTargets; record != nullptr && !duplicate;
         record = record->next)
        duplicate = std::memcmp(&record->address, address, sizeof *address) == 0;
    if (!duplicate) return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_RESULT,
              "The target IP Address entered is a duplicate with\nanother send target. Please "
              "enter a new IP Address.\n");
    return NARL_STATUS_CORE_ERR_TGT_INV;
}

// ---- Listing ----------------------------------------------------------------------------------

uint32_t HBATGT_dispSendTgt(uint32_t inst, uint32_t number, const sendTarget_t *record) {
    if (record != nullptr) printAddressLine(inst, number, record->address);
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_dispPersistSendTgt(uint32_t inst, uint32_t number, const DEVICEENTRYISCSI *ddb) {
    if (ddb != nullptr) printAddressLine(inst, number, ddb->EntryInfo.IPAddr);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaTgtDisco_displaySendTbl() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const int interactive = paramIsInteractiveMode();
    // The status is passed over because the test that follows asks only whether a table is there.
    loadedTable(*entry);
    if (entry->TgtTbl == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    uint32_t number = 1;
    for (uint32_t i = 0; i < HBATGT_ID_COUNT; ++i) {
        const DEVICEENTRYISCSI *dev = persistentSendTarget(*entry, i);
        if (dev == nullptr) continue;
        if (number == 1) menuPrint("%s", kPersistentHeading);
        HBATGT_dispPersistSendTgt(inst, number++, dev);
    }
    menuPrint("\n");
    if (entry->sendTargets != nullptr) {
        menuPrint("Non-persistent Send Target List\n------------------------------\n");
        listHostRecords(*entry, number);
        // Numbering runs on across both lists: two persistent and three host targets are shown as
        // 1 to 2 and 3 to 5, leaving number at 6. It is still 1 afterwards only when both lists
        // were empty, which the test below relies on.
        number += HBATGT_countSendTargets(entry);
    }
    uint32_t result = NARL_STATUS_SUCCESS;
    if (number == 1) {
        APP_TRACE(TRACE_WARNING, "%s", kNoTargets);
        // An empty listing is an error status only in the menus; on the command line it prints the
        // warning and gives 0.
        if (interactive != 0) result = NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    pauseWhen(interactive);
    return result;
}

// ---- Marking for rediscovery ------------------------------------------------------------------

uint32_t hbaTgtDisco_DoSendTgtDiscoByHba(hbaEntry_t *entry) {
    // Only sets marks; the discovery itself runs when the port's targets are next saved. With
    // three host records, answer 3 marks the last one, while 0 and 4 are refused.
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const int interactive = paramIsInteractiveMode();
    const uint32_t count = HBATGT_countSendTargets(entry);
    menuPrint("\n");
    if (interactive != 0) {
        // On the command line an empty list is not caught here. There each number lies above the
        // count of 0 and ends as an invalid instance.
        if (count == 0) {
            APP_TRACE(TRACE_RESULT, "%s", kNoTargets);
            menuPause(nullptr);
            return NARL_STATUS_CORE_ERR_NOCOUNT;
        }
        menuPrint("Send Target List\n------------------------------\n");
        listHostRecords(*entry, 1);
    }
    const Chosen chosen = chooseInstance(interactive);
    uint32_t result = NARL_STATUS_SUCCESS;
    if (chosen.kind == Choice::All) {
        for (sendTarget_t *record = entry->sendTargets; record != nullptr; record = record->next)
            record->modified = 1;
        // Tells the caller that all records were chosen, so a result other than 0 is not
        // necessarily a failure.
        result = HBATGT_SELECTED_ALL;
    } else if (chosen.kind == Choice::Invalid || chosen.number < 1 || chosen.number > count) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
        result = NARL_STATUS_CORE_ERR_INV;
    } else if (sendTarget_t *record = HBATGT_sendTargetAt(entry, chosen.number); record != nullptr) {
        record->modified = 1;
    } else {
        APP_TRACE(TRACE_ERROR, "%s", kNoSendTargets);
        result = NARL_STATUS_CORE_ERR_INV;
    }
    pauseWhen(interactive);
    return result;
}

uint32_t hbaTgtDisco_DoSendTgtDisco() { return hbaTgtDisco_DoSendTgtDiscoByHba(HBA_getCurrentHBA()); }

// ---- Removing host records --------------------------------------------------------------------

uint32_t hbaTgtDisco_RemAllSendTgts() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Empties the list in memory only. Unlike the removals below, this does not rewrite the host
    // files.
    HBATGT_freeSendTargetList(entry);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaTgtDisco_RemSendTgtByHBA(hbaEntry_t *entry) {
    if (entry == nullptr || HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // With no host records left, the removal turns to the persistent send targets, which
    // hbaTgtDisco_CleanSendTgtByHBA handles only while the host list is empty.
    if (entry->sendTargets == nullptr) return hbaTgtDisco_CleanSendTgtByHBA(entry);
    const int interactive = paramIsInteractiveMode();
    const uint32_t count = HBATGT_countSendTargets(entry);
    if (interactive != 0) listHostRecords(*entry, 1);
    const Chosen chosen = chooseInstance(interactive);
    if (interactive != 0 && chosen.kind != Choice::Number) {
        uint32_t result = NARL_STATUS_CORE_ERR_INV;
        if (chosen.kind == Choice::All) {
            HBATGT_freeSendTargetList(entry);
            result = HBATGT_SELECTED_ALL;
        } else {
            APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
        }
        // The host files are rewritten after an invalid answer too, and a failed write takes the
        // place of the result of the choice.
        const uint32_t saved = HBATGT_saveHostFiles(entry);
        menuPause(nullptr);
        return saved != NARL_STATUS_SUCCESS ? saved : result;
    }
    if (chosen.kind != Choice::Number || chosen.number < 1 || chosen.number > count) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
        pauseWhen(interactive);
        return NARL_STATUS_CORE_ERR_INV;
    }
    sendTarget_t *record = HBATGT_sendTargetAt(entry, chosen.number);
    if (record == nullptr) {
        APP_TRACE(TRACE_ERROR, "%s", kNoSendTargets);
        pauseWhen(interactive);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The discovered nodes it produced stay, without their producer.
    HBATGT_unlinkSendTarget(entry, record);
    // The record is freed only once it is out of the list, so no link is left pointing at released
    // memory.
    std::free(record);
    const uint32_t saved = HBATGT_saveHostFiles(entry);
    pauseWhen(interactive);
    return saved;
}

uint32_t hbaTgtDisco_RemSendTgt() { return hbaTgtDisco_RemSendTgtByHBA(HBA_getCurrentHBA()); }

// ---- Removing persistent send targets ---------------------------------------------------------

uint32_t HBATGT_RemoveATgt(hbaEntry_t *entry, uint32_t slot) {
    if (entry == nullptr || entry->TgtTbl == nullptr || slot >= HBATGT_ID_COUNT)
        return NARL_STATUS_CORE_ERR_INV;
    const DEVICEENTRYISCSI *dev = entry->TgtTbl[slot].dev;
    if (dev == nullptr || dev->DeviceState == XRM_DDB_STATE_UNASSIGNED)
        return NARL_STATUS_CORE_ERR_INV;
    // A named entry is an ordinary target. It is left alone and reported as success, so only
    // nameless entries reach the unbind.
    if (named(*dev)) return NARL_STATUS_SUCCESS;
    if (hbaTgt_TgtEditable(slot, entry) != 1) {
        APP_TRACE(TRACE_RESULT, "Could not Unbind target %d\n", static_cast<int>(slot));
        hbaTgt_PrintDDBNotEditable();
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The slot keeps the entry with its removal marks: the target save
    // writes the removal, which deletes the entry on the adapter, and then
    // empties the slot.
    const uint32_t rc = HBATGT_ReIndexTgt(static_cast<uint32_t>(entry->tableInst), slot,
                                          HBATGT_FIRST_FREE, HBATGT_REINDEX_UNBIND);
    return rc == NARL_STATUS_CORE_ERR_INV ? NARL_STATUS_SUCCESS : rc;
}

uint32_t hbaTgtDisco_CleanSendTgtByHBA(hbaEntry_t *entry) {
    if (entry == nullptr || HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const int interactive = paramIsInteractiveMode();
    if (entry->sendTargets != nullptr) {
        pauseWhen(interactive);
        return NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    loadedTable(*entry);
    // Maps the printed numbers to table slots. With send targets in slots 4 and 9 the list shows 1
    // and 2, and answer 2 picks slots[1], which is slot 9.
    std::vector<uint32_t> slots;
    if (entry->TgtTbl != nullptr) {
        for (uint32_t i = 0; i < HBATGT_ID_COUNT && slots.size() < kCleanNumbersMax; ++i) {
            const DEVICEENTRYISCSI *dev = persistentSendTarget(*entry, i);
            if (dev == nullptr) continue;
            if (slots.empty()) menuPrint("%s", kPersistentHeading);
            slots.push_back(i);
            HBATGT_dispPersistSendTgt(static_cast<uint32_t>(entry->tableInst),
                                      static_cast<uint32_t>(slots.size()), dev);
        }
    }
    if (slots.empty()) {
        APP_TRACE(TRACE_WARNING, "%s", kNoTargets);
        pauseWhen(interactive);
        return NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    // On the command line the list is printed but nothing is removed; the choice can only be made
    // interactively.
    if (interactive == 0) return NARL_STATUS_CORE_ERR_INV;
    const Chosen chosen = chooseInstance(interactive);
    uint32_t result = NARL_STATUS_CORE_ERR_INV;
    if (chosen.kind == Choice::All) {
        // A failed removal is traced and does not stop the loop, so the remaining slots are still
        // tried.
        for (const uint32_t slot : slots) {
            result = HBATGT_RemoveATgt(entry, slot);
            if (result != NARL_STATUS_SUCCESS)
                APP_TRACE(TRACE_ENTRY, "HBATGT_RemoveATgt(%u) return code = %u\n", slot, result);
        }
        if (result == NARL_STATUS_SUCCESS) result = HBATGT_saveHostFiles(entry);
    } else if (chosen.kind == Choice::Number) {
        // Refused numbers leave the result at its starting value, the invalid status, and the host
        // files are not rewritten.
        if (chosen.number < 1 || chosen.number > slots.size()) {
            APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
        } else {
            result = HBATGT_RemoveATgt(entry, slots[chosen.number - 1]);
            if (result == NARL_STATUS_SUCCESS) result = HBATGT_saveHostFiles(entry);
        }
    }
    menuPause(nullptr);
    return result;
}

uint32_t hbaTgtDisco_CleanSendTgt() { return hbaTgtDisco_CleanSendTgtByHBA(HBA_getCurrentHBA()); }
