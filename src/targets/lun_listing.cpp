// The logical units of a target with a session (see the header).
#include "targets/lun_listing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "targets/target_prompts.h"
#include "targets/target_table.h"

namespace {

// Trace levels of this module beyond the named ones: the record dumps and
// the quiet failures.
constexpr uint32_t kTraceDebug = 900;

// Buffers handed to the library.
constexpr uint32_t kReportLunsSize = 16400;
constexpr uint32_t kInquirySize = 1280;
constexpr uint32_t kSenseSize = 1280;
constexpr uint32_t kPageSenseSize = 320;
// Serves both as the allocation length in the request below and as the size of the receive buffer,
// so the two cannot drift apart. It must fit the single CDB byte it is placed in.
constexpr uint32_t kPageDataSize = 64;
constexpr uint32_t kReportHeaderSize = 8;
constexpr uint32_t kLunEntrySize = 8;

// The device-identification page request.
constexpr uint8_t kPageInquiry[6] = {0x12, 0x01, 0x83, 0x00, kPageDataSize, 0x00};
constexpr uint8_t kDeviceIdPage = 0x83;
// A four-byte page header and a four-byte descriptor header come before the first designator; the
// byte just before it, at offset 7, holds its length.
constexpr uint32_t kDesignatorOffset = 8;
// ILLEGAL REQUEST / INVALID FIELD IN CDB: the page is not supported.
constexpr uint8_t kSenseIllegalRequest = 0x05;
constexpr uint8_t kAscInvalidField = 0x24;

constexpr size_t kAnswerSize = 128;
constexpr size_t kListSlack = 1024;

const char kNoLunInfo[] = "Cannot obtain Lun Information for this target.\n";
const char kLunNotFound[] = "The LUN number specified was not found on the target.\n";

// The library's text for status 99, kept for the error printer.
uint32_t keepLibraryText(XRMGT_STATUS rc, uint32_t level, const char *call) {
    const char *text = XRGetErrorStringiSCSI(rc);
    mevo_CoreSetErrorText(text);
    APP_TRACE(level, "%s failed (0x%x) (%s)\n", call, rc, text != nullptr ? text : "");
    return NARL_STATUS_INTERNAL_XRM_TEXT;
}

// Copies length bytes of an INQUIRY field as text (the record holds the NUL).
void copyField(char *to, const uint8_t *from, size_t length) {
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// Sense key, code and qualifier of fixed or descriptor-format sense data.
struct SenseCodes {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};
// Bit 7 of the first byte is not part of the format code and is masked off: 0xF0 becomes 0x70,
// fixed format, with the codes in bytes 2, 12 and 13. Descriptor format, 0x72 or 0x73, keeps them
// in bytes 1 to 3.
SenseCodes senseCodes(const uint8_t *sense) {
    SenseCodes codes;
    const uint8_t format = sense[0] & 0x7F;
    if (format == 0x72 || format == 0x73) {
        codes.key = sense[1] & 0x0F;
        codes.asc = sense[2];
        codes.ascq = sense[3];
    } else {
        codes.key = sense[2] & 0x0F;
        codes.asc = sense[12];
        codes.ascq = sense[13];
    }
    return codes;
}

// NumberOfLuns keeps its old value, so code that walks the table must test LunTbl first. Clearing
// the pointer makes a second call harmless.
void freeLunTable(HBATgtEntry &slot) {
    std::free(slot.LunTbl);
    slot.LunTbl = nullptr;
}

void showLun(uint32_t inst, uint32_t slot, const LUNENTRY &lun) {
    APP_TRACE(TRACE_RESULT, "HBA/Target/Lun Number = %d/%d/%d\n", static_cast<int>(inst),
              static_cast<int>(slot), static_cast<int>(lun.LunNum));
    APP_TRACE(TRACE_RESULT, "   Vend   = %s\n", lun.Vendor);
    APP_TRACE(TRACE_RESULT, "   ProdID = %s\n", lun.ProdID);
    APP_TRACE(TRACE_RESULT, "   ProdRv = %s\n", lun.ProdRv);
    APP_TRACE(TRACE_RESULT, "   LunSize = %0.3f GB\n", static_cast<double>(lun.LunSize));
    bool named = false;
    for (uint8_t b : lun.wwuln) named = named || b != 0;
    if (!named) return;
    APP_TRACE(TRACE_ENTRY, "WWULN bytes: %02X %02X %02X %02X %02X %02X %02X %02X\n", lun.wwuln[0],
              lun.wwuln[1], lun.wwuln[2], lun.wwuln[3], lun.wwuln[4], lun.wwuln[5], lun.wwuln[6],
              lun.wwuln[7]);
    APP_TRACE(TRACE_RESULT, "   WWULN   = %s\n", HBATGT_WWULNToStr(lun.wwuln, lun.wwulnLength));
}

// Decimal digits as a LUN number; a number too large for any LUN becomes
// one that no record has.
bool parseLunNumber(const char *text, uint32_t *lun) {
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Stops growing once past 32 bits, so a long digit string cannot wrap round to a valid
        // number, while the remaining characters are still checked. "99999999999" stays at
        // 9999999999 after ten digits and ends as 0xFFFFFFFE.
        if (value <= 0xFFFFFFFFull) value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    *lun = value >= HBATGT_ALL_LUNS ? HBATGT_ALL_LUNS - 1 : static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// Turns the slot into a bus and target address, reads the list with REPORT LUNS, then asks each
// LUN for its identification, capacity and name. The previous table is replaced only once the list
// has arrived; a failure before that leaves it untouched.
uint32_t HBATGT_LoadTgtLunInfo(uint32_t inst, uint32_t slotIndex, int quiet) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (entry->TgtTbl == nullptr || slotIndex >= HBATGT_ID_COUNT ||
        entry->TgtTbl[slotIndex].dev == nullptr)
        return NARL_STATUS_CORE_ERR_INV;
    HBATgtEntry &slot = entry->TgtTbl[slotIndex];
    const XRMGT_HANDLE device = entry->device;

    DISCNODEISCSI node{};
    XRMGT_STATUS rc =
        XRGetDiscNodePropertyiSCSI(device, entry->NodeInfo.PortNumber, slotIndex, 0, &node);
    if (rc != XRMGT_NONE) return keepLibraryText(rc, TRACE_ERROR, "XRGetDiscNodePropertyiSCSI");

    TGTSCSIADDR address{node.Bus, node.Target, 0};
    std::vector<uint8_t> report(kReportLunsSize);
    std::vector<uint8_t> sense(kSenseSize);
    rc = XRSendScsiReportLunsCmdiSCSI(device, &address, report.data(), kReportLunsSize,
                                      sense.data(), kSenseSize);
    if (rc != XRMGT_NONE) {
        const uint32_t level = quiet != 0 ? kTraceDebug : TRACE_ERROR;
        if (rc != XRMGT_API_BUILT_DATA)
            return keepLibraryText(rc, level, "XRSendScsiReportLunsCmdiSCSI");
        APP_TRACE(level, "XRSendScsiReportLunsCmdiSCSI: the list did not fit (0x%x)\n", rc);
    }

    // The announced length, bounded by the entries the buffer holds.
    const uint32_t listLength = (static_cast<uint32_t>(report[0]) << 24) |
                                (static_cast<uint32_t>(report[1]) << 16) |
                                (static_cast<uint32_t>(report[2]) << 8) | report[3];
    // The announced length counts bytes of entries without the header: 24 means three LUNs.
    uint32_t count = listLength / kLunEntrySize;
    if (count > HBATGT_MAX_LUNS) count = HBATGT_MAX_LUNS;
    // (16400 - 8) / 8 gives 2049, so the 2048 limit above is the tighter one now. This bound takes
    // over if the report buffer is made smaller, and keeps the loop's reads inside it.
    const uint32_t held = (kReportLunsSize - kReportHeaderSize) / kLunEntrySize;
    if (count > held) count = held;
    freeLunTable(slot);
    slot.NumberOfLuns = count;
    if (count == 0) return NARL_STATUS_INTERNAL_XRM_TEXT;

    slot.LunTbl = static_cast<LUNENTRY *>(std::calloc(count, sizeof(LUNENTRY)));
    if (slot.LunTbl == nullptr) {
        APP_TRACE(TRACE_ERROR, "XRSendScsiReportLunsCmdiSCSI Unable to allocate memeory for 0x%x luns\n",
                  count);
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }

    bool anyCapacity = false;
    // Overwritten by each INQUIRY and capacity call, so after the loop it speaks for the last LUN
    // alone; failures of earlier LUNs are not carried to the result. The name request never sets
    // it.
    XRMGT_STATUS lastCall = XRMGT_NONE;
    const char *lastCallName = "";
    std::vector<uint8_t> inquiry(kInquirySize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *lunEntry = &report[kReportHeaderSize + i * kLunEntrySize];
        LUNENTRY &lun = slot.LunTbl[i];
        // The first two bytes of the entry, high byte first, with no bits masked: 0x01 0x02 gives
        // 258.
        lun.LunNum = static_cast<uint16_t>(lunEntry[0] * 256 + lunEntry[1]);
        address.Lun = lun.LunNum;
        // The buffer is shared by all LUNs; without clearing, a short answer could leave the
        // previous LUN's text in place.
        std::fill(inquiry.begin(), inquiry.end(), 0);
        lastCall = XRSendScsiInquiryCmdiSCSI(device, &address, inquiry.data(), kInquirySize,
                                             sense.data(), kSenseSize);
        lastCallName = "XRSendScsiInquiryCmdiSCSI";
        if (lastCall != XRMGT_NONE) {
            APP_TRACE(TRACE_ERROR, "XRSendScsiInquiryCmdiSCSI failed for lun %d (0x%x)\n",
                      lun.LunNum, lastCall);
            // The record stays in the table with only its number, so the LUN is still listed and
            // can be chosen.
            continue;
        }
        // Standard INQUIRY data holds the vendor in bytes 8 to 15, the product in 16 to 31 and the
        // revision in 32 to 35.
        copyField(lun.Vendor, &inquiry[8], 8);
        copyField(lun.ProdID, &inquiry[16], 16);
        copyField(lun.ProdRv, &inquiry[32], 4);
        CAPACITYDATA capacity{};
        lastCall = XRSendReadMBCapacity(device, &address, &capacity);
        lastCallName = "XRSendReadMBCapacity";
        if (lastCall == XRMGT_NONE) {
            anyCapacity = true;
            // Megabytes to gigabytes: 2048 becomes 2.0. After a failed capacity call the size
            // stays 0 and the LUN still gets its name looked up.
            lun.LunSize = static_cast<float>(capacity.mbytes) * (1.0f / 1024.0f);
        }
        HBATGT_WWULNResult name{};
        // Has to follow the copying of vendor and product, which decide whether this LUN is asked
        // at all. The status is ignored because a failed lookup leaves an empty name.
        HBATGT_RetrieveWWULunNumberForLun(inst, slotIndex, &lun, &name);
        std::memcpy(lun.wwuln, name.name, sizeof lun.wwuln);
        lun.wwulnLength = static_cast<uint16_t>(name.length > sizeof lun.wwuln ? sizeof lun.wwuln
                                                                               : name.length);
        APP_TRACE(kTraceDebug, "DEBUG:Lun Number = %d\n", lun.LunNum);
        APP_TRACE(kTraceDebug, "DEBUG:Vendor = %s\n", lun.Vendor);
        APP_TRACE(kTraceDebug, "DEBUG:Product = %s\n", lun.ProdID);
        APP_TRACE(kTraceDebug, "DEBUG:Revision = %s\n", lun.ProdRv);
        APP_TRACE(kTraceDebug, "DEBUG:Lun Size = %0.3f\n", static_cast<double>(lun.LunSize));
    }
    if (lastCall != XRMGT_NONE) return keepLibraryText(lastCall, TRACE_ERROR, lastCallName);
    return anyCapacity ? NARL_STATUS_SUCCESS : NARL_STATUS_INTERNAL_XRM_TEXT;
}

// Both comparisons look at the first characters only, so padding or a longer product name starting
// with the same five characters matches as well.
uint32_t HBATGT_UpdateTargetWithOEMParameters(HBATGT_WWULNRequest *request) {
    if (request == nullptr) return NARL_STATUS_CORE_ERR_INV;
    request->requested = 1;
    request->designatorOffset = kDesignatorOffset;
    // This array answers the page wrongly: it is not asked.
    if (std::strncmp(request->vendor, "NESK", 4) == 0 &&
        std::strncmp(request->product, "TK540", 5) == 0)
        request->requested = 0;
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_RetrieveWWULunNumberForLun_impl(XRMGT_HANDLE device, HBATGT_WWULNRequest *request,
                                                HBATGT_WWULNResult *result) {
    // A request that is not wanted leaves the result as it was, so the caller clears it
    // beforehand.
    if (request == nullptr || result == nullptr || request->requested == 0)
        return NARL_STATUS_SUCCESS;
    uint8_t data[kPageDataSize] = {};
    uint8_t sense[kPageSenseSize] = {};
    const XRMGT_STATUS rc =
        XRSendScsiPassThruiSCSI(device, &request->address, kPageInquiry, sizeof kPageInquiry,
                                nullptr, 0, data, sizeof data, sense, sizeof sense);
    if (rc == XRMGT_NONE) {
        const uint32_t offset = request->designatorOffset;
        // Byte 1 of the answer repeats the page code. The offset must be at least 1 because the
        // length is read from the byte before it.
        if (data[1] == kDeviceIdPage && offset >= 1 && offset < sizeof data) {
            uint32_t length = data[offset - 1];
            if (length > sizeof result->name) length = sizeof result->name;
            // With offset 8, 56 bytes of data remain. A length byte of 16 copies bytes 8 to 23;
            // one of 200 has already been cut to the 32 bytes of the name.
            if (length > sizeof data - offset) length = sizeof data - offset;
            std::memcpy(result->name, &data[offset], length);
            result->length = length;
        }
        return NARL_STATUS_SUCCESS;
    }
    if (rc == XRMGT_SCSISTAT_CHECK_CONDITION) {
        const SenseCodes codes = senseCodes(sense);
        if (codes.key == kSenseIllegalRequest && codes.asc == kAscInvalidField && codes.ascq == 0) {
            APP_TRACE(TRACE_DETAIL, "Lun (%d) does not support WWULN via inquiry\n",
                      request->address.Lun);
            // Another call with the same request then returns without sending anything.
            request->requested = 0;
            return NARL_STATUS_SUCCESS;
        }
        APP_TRACE(TRACE_DETAIL, "Unable to issue WWULN inquiry command (0x%x) (%s) %x/%x/%x\n", rc,
                  XRGetErrorStringiSCSI(rc), codes.key, codes.asc, codes.ascq);
        return NARL_STATUS_SUCCESS;
    }
    APP_TRACE(TRACE_DETAIL, "Unable to issue WWULN inquiry command (0x%x) (%s)\n", rc,
              XRGetErrorStringiSCSI(rc));
    return NARL_STATUS_SUCCESS;
}

// Clears the result before any other step, so every later failure leaves an empty name of length
// 0. Vendor and product must be in the request before the exception check, which compares them;
// without a LUN they stay empty and the request is sent.
uint32_t HBATGT_RetrieveWWULunNumberForLun(uint32_t inst, uint32_t targetId, const LUNENTRY *lun,
                                           HBATGT_WWULNResult *result) {
    if (result == nullptr) return NARL_STATUS_CORE_ERR_INV;
    std::memset(result, 0, sizeof *result);
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    HBATGT_WWULNRequest request{};
    if (lun != nullptr) {
        std::snprintf(request.vendor, sizeof request.vendor, "%s", lun->Vendor);
        std::snprintf(request.product, sizeof request.product, "%s", lun->ProdID);
    }
    HBATGT_UpdateTargetWithOEMParameters(&request);
    DISCNODEISCSI node{};
    const XRMGT_STATUS rc =
        XRGetDiscNodePropertyiSCSI(entry->device, entry->NodeInfo.PortNumber, targetId, 0, &node);
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRGetDiscNodePropertyiSCSI failed (0x%x)\n", rc);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // Each LUN is asked with its own LUN word, so that each shows its name.
    request.address = TGTSCSIADDR{node.Bus, node.Target,
                                  static_cast<uint16_t>(lun != nullptr ? lun->LunNum : node.Lun)};
    return HBATGT_RetrieveWWULunNumberForLun_impl(entry->device, &request, result);
}

uint32_t HBATGT_DispTgtLunInfo(uint32_t inst, uint32_t slotIndex, uint32_t lunNumber) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const HBATgtEntry *slot =
        entry->TgtTbl != nullptr && slotIndex < HBATGT_ID_COUNT ? &entry->TgtTbl[slotIndex] : nullptr;
    if (slot == nullptr || slot->LunTbl == nullptr) {
        APP_TRACE(TRACE_RESULT, "No Luns for this target.\n");
        return NARL_STATUS_SUCCESS;
    }
    bool shown = false;
    for (uint32_t i = 0; i < slot->NumberOfLuns; ++i) {
        const LUNENTRY &lun = slot->LunTbl[i];
        if (lunNumber != HBATGT_ALL_LUNS && lun.LunNum != lunNumber) continue;
        showLun(inst, slotIndex, lun);
        shown = true;
        if (lunNumber != HBATGT_ALL_LUNS) break;
    }
    if (!shown) APP_TRACE(TRACE_RESULT, "%s", kLunNotFound);
    return NARL_STATUS_SUCCESS;
}

// Whoever loaded the table, it is freed on the way out once the slot has been accepted, so the
// next display asks the target again.
uint32_t HBATGT_DisplayLUN(hbaEntry_t *entry, uint32_t slotIndex) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    if (entry->TgtTbl == nullptr || slotIndex >= HBATGT_ID_COUNT) return NARL_STATUS_CORE_ERR_INV;
    HBATgtEntry &slot = entry->TgtTbl[slotIndex];
    if (slot.LunTbl == nullptr) {
        const uint32_t loaded = HBATGT_LoadTgtLunInfo(inst, slotIndex, 1);
        if (loaded != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_RESULT, "%s", kNoLunInfo);
            // The load can fail after it has filled the table, for instance when its last call
            // fails, so the table is released here too.
            freeLunTable(slot);
            return loaded;
        }
    }
    uint32_t lunNumber = HBATGT_ALL_LUNS;
    if (slot.LunTbl != nullptr && slot.NumberOfLuns > 0) {
        const auto count = static_cast<int32_t>(slot.NumberOfLuns);
        int32_t estimate = 0;
        // LUNs 0, 1 and 12 need "0,1,12,", which is 7 characters, so the buffer below gets 7 +
        // 1024 bytes.
        estimate_buff_len_before_buildLunList(count, slot.LunTbl, &estimate);
        if (estimate <= 0) {
            freeLunTable(slot);
            return NARL_STATUS_CORE_ERR_INV;
        }
        std::vector<char> list(static_cast<size_t>(estimate) + kListSlack);
        buildLunList_v2(list.data(), list.size(), count, slot.LunTbl);
        // The list comes without a trailing comma, so the text reads "0,1,12,(ALL)". The limit
        // leaves one byte for the NUL.
        std::strncat(list.data(), ",(ALL)", list.size() - std::strlen(list.data()) - 1);
        char answer[kAnswerSize] = "ALL";
        if (paramIsInteractiveMode() != 0) {
            menuPrint("Enter a LUN Number[%s]:", list.data());
            // A failed read counts as an empty answer, and an empty answer keeps the default of
            // every LUN.
            if (menuReadLine(answer, sizeof answer) != NARL_STATUS_SUCCESS) answer[0] = '\0';
            menuToUpper(answer);
        }
        if (answer[0] != '\0' && std::strcmp(answer, "ALL") != 0 &&
            !parseLunNumber(answer, &lunNumber)) {
            freeLunTable(slot);
            return NARL_STATUS_CORE_ERR_INV;
        }
    } else {
        APP_TRACE(TRACE_RESULT, "%s", kNoLunInfo);
    }
    const uint32_t status = HBATGT_DispTgtLunInfo(inst, slotIndex, lunNumber);
    freeLunTable(slot);
    return status;
}

// The pause follows every outcome of the prompt, while a status of NARL_STATUS_CORE_ERR_NOCOUNT
// gets no message here.
uint32_t HBATGT_ListLun_Implementation(hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    int32_t targetId = -1;
    uint32_t status = HBATGT_readUserTGT(&targetId, HBATGT_LIST_ALL, entry, 0, 1);
    if (status == NARL_STATUS_SUCCESS) {
        status = HBATGT_DisplayLUN(entry, static_cast<uint32_t>(targetId));
    } else if (status != NARL_STATUS_CORE_ERR_NOCOUNT) {
        APP_TRACE(TRACE_ERROR, "Invalid input.\n");
    }
    menuPause(nullptr);
    return status;
}

uint32_t HBATGT_ListLun() { return HBATGT_ListLun_Implementation(HBA_getCurrentHBA()); }

// Counts characters without the NUL, which the caller has to add. The 16-byte piece holds any int
// with its comma, at most 12 characters.
uint32_t estimate_buff_len_before_buildLunList(int32_t count, const LUNENTRY *table,
                                               int32_t *length) {
    if (table == nullptr || length == nullptr || count < 0) return NARL_STATUS_CORE_ERR_INV;
    int32_t total = 0;
    char piece[16];
    for (int32_t i = 0; i < count; ++i)
        total += std::snprintf(piece, sizeof piece, "%d,", static_cast<int>(table[i].LunNum));
    *length = total;
    return NARL_STATUS_SUCCESS;
}

uint32_t buildLunList_v2(char *buffer, size_t size, int32_t count, const LUNENTRY *table) {
    if (buffer == nullptr || table == nullptr || count < 0) return NARL_STATUS_CORE_ERR_INV;
    if (size == 0) return NARL_STATUS_SUCCESS;
    std::memset(buffer, 0, size);
    size_t used = 0;
    for (int32_t i = 0; i < count && used + 1 < size; ++i) {
        const int written = std::snprintf(buffer + used, size - used, "%d,",
                                          static_cast<int>(table[i].LunNum));
        if (written < 0) break;
        used += static_cast<size_t>(written);
        // snprintf reports the length it wanted, which can exceed the space left. Pulling used
        // back to the last byte keeps the pointer and the remaining size valid and ends the loop.
        if (used >= size) used = size - 1;
    }
    const size_t length = std::strlen(buffer);
    // Drops the comma left by the last piece: "0,5," becomes "0,5".
    if (length > 0 && length < size - 1 && buffer[length - 1] == ',') buffer[length - 1] = '\0';
    else if (length > 0 && length == size - 1 && buffer[length - 1] == ',') buffer[length - 1] = '\0';
    return NARL_STATUS_SUCCESS;
}

// Each call overwrites the same buffer, so the text must be used or copied before the next call.
// The bytes 0x60 0x0A give "60-0A".
const char *HBATGT_WWULNToStr(const uint8_t *bytes, uint32_t length) {
    static char text[128];
    text[0] = '\0';
    if (bytes == nullptr) return text;
    // 32 bytes need 2 + 31 * 3 = 95 characters, which fits the 128-byte buffer, so no piece is
    // ever cut and used stays within it.
    if (length > 32) length = 32;
    size_t used = 0;
    for (uint32_t i = 0; i < length; ++i) {
        used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used,
                                                  i == 0 ? "%.2X" : "-%.2X", bytes[i]));
    }
    return text;
}
