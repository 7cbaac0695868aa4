// The adapter list, the adapter screen, the link screens and the link
// editor, and the network and iSNS settings screens.
#include "hba/info_screens.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/core_utils.h"
#include "core/error_catalog.h"
#include "core/fixed_field.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "hba/ip_address_text.h"
#include "hba/iutils.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "xrm/xrm_families.h"

namespace {

using core::fixedFieldText;

constexpr const char kNoHbas[] = "No HBAs Detected in system\n\n";

// Board IDs of copper boards in the chip record.
constexpr uint16_t kCopperBoardIds[] = {4, 24};
// PortalInfo.Type values.
constexpr uint16_t kMediaCopper = 1;
// The two values steer different code: mediaType turns either one into a word, while the link
// editor tests the fiber value alone to decide whether a speed question is worth asking.
constexpr uint16_t kMediaFiber = 2;

// Bits of the portal's flowControlDuplexLinkSpeed word.
constexpr uint16_t kPortalFlowControl = 0x4000;
// Worked example for the word 0x6800: the 0x4000 bit gives flow control on, the 0x2000 bit gives
// full duplex, and masking with 0x0F00 leaves 0x0800, which the port screen prints as 10 Gbps.
constexpr uint16_t kPortalFullDuplex = 0x2000;
constexpr uint16_t kPortalHalfDuplex = 0x1000;
constexpr uint16_t kPortalSpeedMask = 0x0F00;

// A null entry counts as outside the family, so callers may pass the result of a lookup unchecked.
bool isK7QFamily(const hbaEntry_t *entry) {
    return entry != nullptr && mevo_CoreIsK7QDeviceId(entry->hbaModel) != 0;
}

// The image of a port; a port without firmware settings shows a cleared one.
const INITFW &imageOf(const hbaEntry_t *entry) {
    // The cleared image is static because the function returns a reference, which must stay valid
    // after the return. It is shared by all ports without settings and is const so that no screen
    // can write into it.
    static const INITFW kNoImage{};
    return entry != nullptr && entry->IFW != nullptr ? entry->IFW->IFW_image : kNoImage;
}

const char *onOff(bool on) { return on ? "on" : "off"; }

// The library failed: keep its text for the error printer.
void storeLibraryError(XRMGT_STATUS status) {
    // Both callers pair this with returning NARL_STATUS_INTERNAL_XRM_TEXT instead of the raw
    // library status. Keep the two together, because the status alone does not carry the text.
    mevo_CoreSetErrorText(XRGetErrorStringiSCSI(status));
}

// The entry that owns image, or the current port when no port does.
const hbaEntry_t *ownerOf(const INITFW *image) {
    // The match is by address, not by content: a copy of a port's image does not find its port and
    // falls through to the current one. The result can be null when there is no current port
    // either, which ipv6SupportedFor accepts.
    for (const hbaEntry_t *entry : HBA_hbaTable) {
        if (entry != nullptr && entry->IFW != nullptr && &entry->IFW->IFW_image == image)
            return entry;
    }
    return HBA_getCurrentHBA();
}

}  // namespace

namespace hbascreens {

// Names the port's medium from two sources, the portal's type and the board ID in the chip record.
// The entry must not be null. chipStatus is optional and receives the library's status, so a
// caller can report a failed chip read while still using the returned word, which is a literal and
// needs no release.
const char *mediaType(const hbaEntry_t *entry, XRMGT_STATUS *chipStatus) {
    CHIPINFO chip{};
    const XRMGT_STATUS status = XRGetHbaDeviceChipPropertyiSCSI(entry->device, &chip);
    if (chipStatus != nullptr) *chipStatus = status;
    bool copperBoard = false;
    // The board ID counts just when the chip read succeeded. After a failure the answer rests on
    // the portal type alone.
    if (status == XRMGT_NONE) {
        const uint16_t boardId = chip.boardId;
        for (uint16_t id : kCopperBoardIds) copperBoard = copperBoard || boardId == id;
    }
    const uint16_t type = entry->PortalInfo.Type;
    // The copper test comes first so that the board ID overrides the portal: board 24 with portal
    // type 2 gives "Copper", not "Fiber".
    if (type == kMediaCopper || copperBoard) return "Copper";
    if (type == kMediaFiber) return "Fiber";
    return "Unknown";
}

// A NARL_STATUS_SUCCESS from checkPause means that pausing is wanted. Screens can therefore call
// this unconditionally at their end.
void stepPause() {
    if (checkPause() == NARL_STATUS_SUCCESS) menuPause(nullptr);
}

}  // namespace hbascreens

// ---- Address prints ---------------------------------------------------------------------

void displayIPadd(const uint8_t *addr, int format) {
    // A null address prints as empty text, with the newline still following when format is 1.
    // Callers that build a bar-separated row pass 0 to stay on the same line.
    char text[IPV4_ADDR_STR_SIZE] = {};
    if (addr != nullptr) IPv4addToStr(addr, text);
    APP_TRACE_RAW(TRACE_RESULT, "%s%s", text, format == 1 ? "\n" : "");
}

// Unlike displayIPadd this does not check for null, so the caller must supply an address of full
// IPv6 length.
void displayIPv6add(const uint8_t *addr, int format) {
    char text[IP_ADDR_STR_SIZE] = {};
    IPaddToStr(addr, text, IP_PROTO_V6);
    APP_TRACE_RAW(TRACE_RESULT, "%s%s", text, format == 1 ? "\n" : "");
}

void displayXR_UINT16(uint16_t value, int format) {
    APP_TRACE_RAW(TRACE_RESULT, "%u%s", static_cast<unsigned>(value), format == 1 ? "\n" : "");
}

// The link local address is computed by buildLLAddress from the image instead of being taken from
// a stored address field. Without an image the address stays all zero and is still printed. The
// record is optional.
void displayLLAddress(const INITFW *image, NARL_NETWORK_SETTINGS *record) {
    uint8_t address[IP_ADDR_BYTES] = {};
    if (image != nullptr) buildLLAddress(image, nullptr, address);
    if (record != nullptr) {
        // The whole field is reset before the copy so that nothing of an earlier address is left
        // beside the new bytes and type.
        record->ipv6LinkLocalAddress = NARL_IP_ADDR{};
        std::memcpy(record->ipv6LinkLocalAddress.address, address, sizeof address);
        record->ipv6LinkLocalAddress.type = NARL_IP_TYPE_IPV6;
    }
    displayIPv6add(address, 1);
}

// ---- Port type and firmware version -------------------------------------------------------

uint32_t HBA_dispPortTypeFWVersion(hbaEntry_t *entry, const char *prefix, int newline) {
    // Prints media type and firmware version and returns the library's chip status. A nonzero
    // result therefore does not mean that nothing was printed: the line appears anyway, with the
    // type judged from the portal alone.
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    XRMGT_STATUS status = XRMGT_NONE;
    const char *media = hbascreens::mediaType(entry, &status);
    if (prefix != nullptr && prefix[0] != '\0') APP_TRACE(TRACE_RESULT, "%s", prefix);
    const auto firmware = fixedFieldText(entry->PortalInfo.FWVersion);
    APP_TRACE_RAW(TRACE_RESULT, "FW Version: %s Type: %s%s%s",
                  iutils_get_trimmed_fw_version(firmware.text), media, "",
                  newline != 0 ? "\n" : "");
    return status;
}

uint32_t HBA_getPortTypeAndFWVersion(hbaEntry_t *entry, char *typeBuf, size_t typeLen, char *fwBuf,
                                     size_t fwLen) {
    // Rejected arguments leave both buffers untouched. Past this check both are cleared over their
    // full length and then filled, even when the returned chip status reports a failure. Texts
    // that do not fit are cut: with typeLen 4, "Copper" becomes "Cop".
    if (entry == nullptr || typeBuf == nullptr || fwBuf == nullptr || typeLen == 0 || fwLen == 0)
        return NARL_STATUS_CORE_ERR_INV;
    std::memset(typeBuf, 0, typeLen);
    std::memset(fwBuf, 0, fwLen);
    XRMGT_STATUS status = XRMGT_NONE;
    std::snprintf(typeBuf, typeLen, "%s", hbascreens::mediaType(entry, &status));
    const auto firmware = fixedFieldText(entry->PortalInfo.FWVersion);
    std::snprintf(fwBuf, fwLen, "%s", iutils_get_trimmed_fw_version(firmware.text));
    return status;
}

// The returned text lives in one static buffer that each call overwrites, so use or copy it before
// asking for another port. Eight bytes are enough for the longest number, "0xffff" and its
// terminator. An unknown instance gives "NA".
const char *HBA_getChipRevisionString(uint32_t inst) {
    static char text[8];
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) {
        std::snprintf(text, sizeof text, "NA");
        return text;
    }
    const uint16_t version = entry->ChipInfo.ChipVersion;
    const char *named = nullptr;
    if (isK7QFamily(entry)) {
        // Two numberings lead to the same names: 1 and 80 are both A0, 2 and 84 both B0. A value
        // not listed keeps named null and is printed in hex below, so 90 becomes "0x5a". Ports
        // outside the family skip the switch, and their version 2 reads "0x2".
        switch (version) {
            case 1:
            case 80: named = "A0"; break;
            case 2:
            case 84: named = "B0"; break;
            case 85: named = "B1"; break;
            case 88: named = "C0"; break;
            case 92: named = "D0"; break;
            default: break;
        }
    }
    if (named != nullptr)
        std::snprintf(text, sizeof text, "%s", named);
    else
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(version));
    return text;
}

// ---- Adapter list -------------------------------------------------------------------------

uint32_t HBA_displayHBA(hbaEntry_t *entry, int numbered) {
    // Returning an error for a missing entry, before anything is printed, is what lets listHBAs
    // walk empty slots silently and count just the ports it has shown.
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const bool interactive = paramIsInteractiveMode() != 0;
    // Interactive lists count from one, everything else uses the table instance itself. The port
    // at tableInst 0 is shown as "Index: 1" in a numbered interactive list but as "Instance: 0" on
    // the command line. Code that reads a number back from a user has to undo the same shift.
    const int number = interactive && numbered != 0 ? entry->tableInst + 1 : entry->tableInst;
    char numberText[16];
    std::snprintf(numberText, sizeof numberText, "%2d.", number);
    APP_TRACE(TRACE_RESULT, "%s HBA: %d Port: %d HBA Port %s: %d HBA Model: %s\n", numberText,
              static_cast<int>(entry->hbaNumber), static_cast<int>(entry->hbaPort),
              interactive ? "Index" : "Instance", number, fixedFieldText(entry->modelName).text);

    APP_TRACE(TRACE_RESULT, "    HBA Serial Number: (%s)",
              fixedFieldText(entry->PortalInfo.SerialNum).text);
    HBA_dispPortTypeFWVersion(entry, " ", 0);
    APP_TRACE(TRACE_RESULT, "\n");

    // The settings may not have been loaded for this port, and this listing does not load them.
    // imageOf then supplies zeros, so the lines below need no null checks.
    const INITFW &image = imageOf(entry);
    char address[IPV4_ADDR_STR_SIZE] = {};
    IPv4addToStr(image.IPAddr.IPAddress, address);
    const uint16_t ipOptions = image.DeviceInfo.IPOptions;
    // The enable bit is consulted just for ports that support IPv6; on the others IPv4 cannot be
    // reported as disabled, and the address state alone decides. The test must come before the
    // state test, or a disabled protocol could show its stored address. A cleared image on a port
    // with IPv6 has the bit unset and so reads as disabled.
    if (entry->IPv6Supported != 0 && (ipOptions & hbafw::IPO_ENABLE_IPV4) == 0)
        APP_TRACE(TRACE_RESULT, "    IP Address: %s\n", "0.0.0.0 (IPv4 Disabled)");
    else if (image.IPv4AddrState == hbafw::ADDR_STATE_VALID)
        APP_TRACE(TRACE_RESULT, "    IP Address: %s\n", address);
    else
        APP_TRACE(TRACE_RESULT, "    IP Address: %s %s\n", address, "(Not Active)");

    // One byte more than the field, because the stored alias may fill it completely without a
    // terminator.
    char alias[sizeof image.Alias + 1];
    hbafw::aliasText(image, alias, sizeof alias);
    APP_TRACE(TRACE_RESULT, "    Alias: %s\n", alias);
    APP_TRACE(TRACE_RESULT, "    iSCSI Name: %s  \n", fixedFieldText(image.iSCSIName).text);
    if (isK7QFamily(entry))
        APP_TRACE(TRACE_RESULT, "    PCI Function Number: %x\n",
                  static_cast<unsigned>(entry->NodeInfo.PciFunctionNumber));
    return NARL_STATUS_SUCCESS;
}

uint32_t HBA_displayHBAByInst(uint32_t inst, int numbered) {
    return HBA_displayHBA(HBA_getHBAByInst(inst), numbered);
}

// Visits every instance slot instead of stopping at the first empty one, so gaps in the table do
// not hide later ports. One shown port is enough for success; the "No HBAs" text appears when the
// count stays zero.
uint32_t listHBAs() {
    uint32_t shown = 0;
    for (uint32_t inst = 0; inst < HBA_MAX_INSTANCES; ++inst) {
        if (HBA_displayHBAByInst(inst, 1) == NARL_STATUS_SUCCESS) ++shown;
    }
    if (shown != 0) return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_RESULT, "%s", kNoHbas);
    return NARL_STATUS_CORE_ERR_NO_HBAS;
}

uint32_t HBA_listHBAInstances() {
    const uint32_t status = listHBAs();
    hbascreens::stepPause();
    return status;
}

// ---- Adapter screen ---------------------------------------------------------------------

namespace {

// Chip version texts of the 7300 model, by ChipVersion 0 to 9.
constexpr const char *k7300ChipVersions[] = {"0", "1", "2", "3", "3a", "4", "5", "6", "7", "8"};
constexpr const char kNotAvailable[] = "Not Available";

// The stored port number counts from zero and the label from one: physical port 0 prints as "MAC
// Address 1".
void showMacAddress(const hbaEntry_t *port) {
    APP_TRACE(TRACE_RESULT, "MAC Address %d            : %s\n",
              port->NodeInfo.PhysicalPortNumber + 1, mevo_CoreMacToStr(port->PortalInfo.MacAddr));
}

// A port without a parent adapter shows just its own address. With a parent, both port slots are
// tried, and an empty one is traced and skipped, so the entry passed in may be either port and the
// output is the same.
void showAdapterMacAddresses(const hbaEntry_t *entry) {
    if (entry->parent == nullptr) {
        showMacAddress(entry);
        return;
    }
    const hbaEntry_t *ports[] = {entry->parent->port0, entry->parent->port1};
    for (int i = 0; i < 2; ++i) {
        if (ports[i] == nullptr) {
            APP_TRACE(TRACE_ENTRY, "inst %d: the adapter has no port%d\n", entry->tableInst, i);
            continue;
        }
        showMacAddress(ports[i]);
    }
}

// The printable leading characters of the portal's iSCSI version, at most 4.
void iscsiVersionText(const hbaEntry_t *entry, char (&out)[5]) {
    // Copying stops at the first byte that is not printable, a zero byte included, and n then
    // marks where the terminator goes. The unsigned char matters: isprint is undefined for
    // negative values other than EOF, which a plain char above 127 could become.
    size_t n = 0;
    for (; n < 4; ++n) {
        const unsigned char c = entry->PortalInfo.iscsiVersion[n];
        if (std::isprint(c) == 0) break;
        out[n] = static_cast<char>(c);
    }
    out[n] = '\0';
}

// The two kinds of adapter keep boot versions in different places. The K7Q family is asked through
// the library while the screen is drawn; the others use the boot code data already held in the
// entry. A failed read shows "NA" on all three lines and does not change the status the adapter
// screen returns.
void showBootVersions(const hbaEntry_t *entry) {
    if (isK7QFamily(entry)) {
        XRMGT_BOOT_VERSIONS versions{};
        const bool read = XRGetiSCSIBootVersions(entry->device, &versions) == XRMGT_NONE;
        APP_TRACE(TRACE_RESULT, "BIOS Version             : %s\n",
                  read ? fixedFieldText(versions.BIOSVersion).text : "NA");
        APP_TRACE(TRACE_RESULT, "FCode Version            : %s\n",
                  read ? fixedFieldText(versions.FCodeVersion).text : "NA");
        APP_TRACE(TRACE_RESULT, "EFI Version              : %s\n",
                  read ? fixedFieldText(versions.EFIVersion).text : "NA");
        return;
    }
    const BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    // The minor number is padded to two digits, so major 1 and minor 5 print as 1.05.
    APP_TRACE(TRACE_RESULT, "%-25s: %d.%02d\n", "BIOS/UEFI Version", boot.MajorVer, boot.MinorVer);
    APP_TRACE(TRACE_RESULT, "%-25s: %s\n", "BIOS/UEFI Full Version",
              fixedFieldText(boot.VersionString).text);
}

}  // namespace

// Draws the adapter screen, or the view of a single port when the port display flag is set. A
// failed chip read does not end it: the rest of the screen is printed from what the entry holds,
// and the failure goes back as the result.
uint32_t HBA_dispHBAInfoByInst(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const bool k7q = isK7QFamily(entry);
    // Read the flag once here, since it is cleared at the end of the screen and several blocks
    // below depend on it.
    const bool portView = HBA_GetPortInfoDisplay() != 0;

    uint32_t result = NARL_STATUS_SUCCESS;
    CHIPINFO chip{};
    const XRMGT_STATUS chipStatus = XRGetHbaDeviceChipPropertyiSCSI(entry->device, &chip);
    char board[sizeof chip.BoardName + 1];
    char version[16];
    if (chipStatus != XRMGT_NONE) {
        storeLibraryError(chipStatus);
        result = NARL_STATUS_INTERNAL_XRM_TEXT;
        std::snprintf(board, sizeof board, "%s", kNotAvailable);
        std::snprintf(version, sizeof version, "%s", kNotAvailable);
        // The device, vendor and subsystem IDs further down are printed from chip in both cases.
        // Without this copy they would come from a structure the failed call may not have filled.
        chip = entry->ChipInfo;  // the identity read at discovery
    } else {
        core::fixedFieldToText(board, sizeof board, k7q ? chip.BoardName : chip.BoardType,
                               sizeof chip.BoardName);
        const uint16_t chipVersion = chip.ChipVersion;
        // On this model ChipVersion is an index into the text table, not the version itself: 4
        // gives "3a" and 5 gives "4". The bound check turns 10 and above into "Not Available"
        // instead of reading past the table. Other models print the plain number.
        if (entry->hbaModel == XRM_MODEL_7300) {
            std::snprintf(version, sizeof version, "%s",
                          chipVersion < std::size(k7300ChipVersions)
                              ? k7300ChipVersions[chipVersion]
                              : kNotAvailable);
        } else {
            std::snprintf(version, sizeof version, "%d", chipVersion);
        }
    }
    char alias[sizeof(HBALEVELPARAMS::Alias) + 1] = {};
    if (entry->hbaParms != nullptr)
        core::fixedFieldToText(alias, entry->hbaParms->hbaParms.Alias);
    // Covers both ways of having no alias: no adapter parameters at all, and parameters whose
    // alias is empty.
    if (alias[0] == '\0') std::snprintf(alias, sizeof alias, "Not-Available");

    // The K7Q layout does not use the version text built above. Its revision comes from
    // HBA_getChipRevisionString, which reads the chip record kept in the entry, so it is available
    // even when the fresh chip read has failed.
    if (k7q) {
        APP_TRACE(TRACE_RESULT, "Adapter Model            : %s\n", board);
        APP_TRACE(TRACE_RESULT, "Device MXC ID            : MXC%x\n", entry->hbaModel);
        APP_TRACE(TRACE_RESULT, "Chip Revision            : %s\n", HBA_getChipRevisionString(inst));
        APP_TRACE(TRACE_RESULT, "Adapter/HBA Alias        : %s\n", alias);
    } else {
        APP_TRACE(TRACE_RESULT, "Board Type               : %s\n", board);
        APP_TRACE(TRACE_RESULT, "Chip Model               : MXC%x\n", entry->hbaModel);
        APP_TRACE(TRACE_RESULT, "Chip Version             : %s\n", version);
        APP_TRACE(TRACE_RESULT, "HBA Alias                : %s\n", alias);
    }
    APP_TRACE(TRACE_RESULT, "Serial Number            : %s\n",
              fixedFieldText(entry->PortalInfo.SerialNum).text);
    if (portView)
        showMacAddress(entry);
    else
        showAdapterMacAddresses(entry);

    APP_TRACE(TRACE_RESULT, "Driver Version           : %s\n",
              fixedFieldText(entry->PortalInfo.DriverVersion).text);
    APP_TRACE(TRACE_RESULT, "Running Firmware Version : %s\n",
              iutils_get_trimmed_fw_version_v2(fixedFieldText(entry->PortalInfo.FWVersion).text,
                                               entry));
    APP_TRACE(TRACE_RESULT, "ROM Version              : %s\n",
              fixedFieldText(entry->PortalInfo.OptRomVersion).text);
    char iscsiVersion[5];
    iscsiVersionText(entry, iscsiVersion);
    APP_TRACE(TRACE_RESULT, "iSCSI Version            : %s\n", iscsiVersion);
    showBootVersions(entry);

    APP_TRACE(TRACE_RESULT, "Device ID                : %04x\n",
              static_cast<unsigned>(chip.DeviceID));
    APP_TRACE(TRACE_RESULT, "Vendor ID                : %04x\n",
              static_cast<unsigned>(chip.VendorID));
    APP_TRACE(TRACE_RESULT, "SubDevice ID             : %04x\n",
              static_cast<unsigned>(chip.SubSystemID));
    APP_TRACE(TRACE_RESULT, "SubVendor ID             : %04x\n",
              static_cast<unsigned>(chip.SubVendorID));
    if (k7q && portView) {
        const HBAISCSINODE &node = entry->NodeInfo;
        APP_TRACE(TRACE_RESULT, "Physical Port Number     : %u\n", node.PhysicalPortNumber + 1u);
        APP_TRACE(TRACE_RESULT, "Physical Port Count      : %u\n",
                  static_cast<unsigned>(node.PhysicalPortCount));
        APP_TRACE(TRACE_RESULT, "PCI Function Number      : %x\n",
                  static_cast<unsigned>(node.PciFunctionNumber));
        APP_TRACE(TRACE_RESULT, "Num Iscsi PCI Funcs      : %u\n",
                  static_cast<unsigned>(node.NumIscsiPciFuncs));
    }
    // The port view lasts for one screen. Without this reset the next call by instance would also
    // show the port view.
    HBA_SetPortInfoDisplay(0);
    hbascreens::stepPause();
    return result;
}

uint32_t HBA_dispHBAInfo() {
    // Cleared first so that this entry point gives the adapter view whatever an earlier command
    // left in the flag.
    HBA_SetPortInfoDisplay(0);
    if (HBA_getCurrentHBA() != nullptr) return HBA_dispHBAInfoByInst(HBA_getCurrentInstance());
    APP_TRACE(TRACE_WARNING, "%s", kNoHbas);
    hbascreens::stepPause();
    return NARL_STATUS_CORE_ERR_NO_HBA;
}

// ---- Link settings ---------------------------------------------------------------------------

namespace {

// "No HBAs Detected" for the screens of the current port.
uint32_t noCurrentPort() {
    APP_TRACE(TRACE_WARNING, "%s", kNoHbas);
    hbascreens::stepPause();
    return NARL_STATUS_CORE_ERR_NO_HBA;
}

// Selects the models whose flowControlDuplexLinkSpeed word is worth decoding. For other models the
// port screen ends after the connection type.
bool hasPortalLinkDetails(const hbaEntry_t *entry) {
    return entry->hbaModel == XRM_MODEL_7320 || entry->hbaModel == XRM_MODEL_7330 ||
           isK7QFamily(entry);
}

// The configured speed as the link editor names it (Link_Speed values 1 to 4).
const char *configuredSpeedText(uint32_t speed) {
    // The codes do not follow the order of speed: 1 is 100 and 2 is 10. They match the digits the
    // link editor's menu accepts. The editor also writes 5 for negotiated links, which would read
    // "unknown" here, but the display leaves out the speed line while negotiation is on.
    switch (speed) {
        case 1: return "100";
        case 2: return "10";
        case 3: return "1000";
        case 4: return "10000";
        default: return "unknown";
    }
}

constexpr const char kNotOn7300[] = "This operation is not supported on DAR7300\n";

// Releases the values of the link rows whatever way the editor ends, so
// that a later apply of the table writes none of them into another port.
class LinkRowValues {
public:
    LinkRowValues() = default;
    // The rows belong to the global HBAParam table, so the object itself holds nothing and its
    // lifetime is the whole point. Copying is disabled so that one dialogue releases the rows
    // once.
    ~LinkRowValues() {
        for (uint32_t row : {PAR_Auto_neg_Link_Speed, PAR_Link_Speed, PAR_Duplex_Full})
            paramFreeValue(HBAParam, row);
    }
    LinkRowValues(const LinkRowValues &) = delete;
    LinkRowValues &operator=(const LinkRowValues &) = delete;
};

// Sets the Link_Speed row and writes it into the link word.
void applyLinkSpeed(hbaEntry_t *entry, const char *value) {
    // Two steps in a fixed order: the text goes into the parameter row, and then Link_SpeedtoIFW
    // carries the row's value to the port. If the row refuses the value, the second step is
    // skipped and the port's link word stays as it is.
    if (HBAParam[PAR_Link_Speed].set(value) == NARL_STATUS_SUCCESS) Link_SpeedtoIFW(entry, nullptr);
}

}  // namespace

uint32_t HBA_dispPortInfoByInst(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    uint32_t result = NARL_STATUS_SUCCESS;
    XRMGT_STATUS chipStatus = XRMGT_NONE;
    const char *media = hbascreens::mediaType(entry, &chipStatus);
    // The connection type is still meaningful after a failed chip read, so the screen goes on and
    // just the result changes.
    if (chipStatus != XRMGT_NONE) {
        storeLibraryError(chipStatus);
        result = NARL_STATUS_INTERNAL_XRM_TEXT;
    }
    APP_TRACE(TRACE_RESULT, "Connection Type          : %s\n", media);
    if (hasPortalLinkDetails(entry)) {
        const uint16_t word = entry->PortalInfo.flowControlDuplexLinkSpeed;
        // Full duplex is tested first and wins if both bits are set. "Disabled" means that neither
        // is.
        const char *duplex = (word & kPortalFullDuplex) != 0   ? "Full Duplex"
                             : (word & kPortalHalfDuplex) != 0 ? "Half Duplex"
                                                               : "Disabled";
        APP_TRACE(TRACE_RESULT, "Portal Duplex            : %s\n", duplex);
        APP_TRACE(TRACE_RESULT, "Portal Flow Control      : %s\n",
                  onOff((word & kPortalFlowControl) != 0));
        // The masked field is compared as a whole code, not bit by bit: 0x0300 is a code of its
        // own and not 10 and 100 Mbps together. Both 0x0300 and 0x0400 show 1000 Mbps, and a code
        // not listed shows 0.
        switch (word & kPortalSpeedMask) {
            case 0x0800: APP_TRACE(TRACE_RESULT, "Portal Link Speed        : %d Gbps\n", 10); break;
            case 0x0100: APP_TRACE(TRACE_RESULT, "Portal Link Speed        : %d Mbps\n", 10); break;
            case 0x0200:
                APP_TRACE(TRACE_RESULT, "Portal Link Speed        : %d Mbps\n", 100);
                break;
            case 0x0300:
            case 0x0400:
                APP_TRACE(TRACE_RESULT, "Portal Link Speed        : %d Mbps\n", 1000);
                break;
            default: APP_TRACE(TRACE_RESULT, "Portal Link Speed        : %d Mbps\n", 0); break;
        }
    }
    hbascreens::stepPause();
    return result;
}

uint32_t HBA_dispPortInfo() {
    if (HBA_getCurrentHBA() == nullptr) return noCurrentPort();
    return HBA_dispPortInfoByInst(HBA_getCurrentInstance());
}

uint32_t HBA_dispConfigPortInfoForHBA(hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The refusal is told by the message alone. The returned status is success, so callers cannot
    // use it to learn that nothing was shown.
    if (entry->hbaModel == XRM_MODEL_7300) {
        APP_TRACE(TRACE_ERROR, "%s", kNotOn7300);
        hbascreens::stepPause();
        return NARL_STATUS_SUCCESS;
    }
    const bool autoNegotiate = getAUTONEG(entry, nullptr) != 0;
    // The flow control line is taken from the Duplex_Full parameter, as in the link editor.
    // Despite its name, that row holds the flow control choice here.
    APP_TRACE(TRACE_RESULT, "Portal Flow Control      : %s\n",
              onOff(getDuplex_Full(entry, nullptr) != 0));
    APP_TRACE(TRACE_RESULT, "Auto-negotiate link speed: %s\n", onOff(autoNegotiate));
    // A configured speed has no bearing on a negotiating link, so it is printed just when
    // negotiation is off.
    if (!autoNegotiate)
        APP_TRACE(TRACE_RESULT, "Link Speed               : %s Mbs\n",
                  configuredSpeedText(getLink_Speed(entry, nullptr)));
    if (paramIsInteractiveMode() != 0) hbascreens::stepPause();
    return NARL_STATUS_SUCCESS;
}

uint32_t HBA_dispConfigPortInfo() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return noCurrentPort();
    return HBA_dispConfigPortInfoForHBA(entry);
}

// Runs the link dialogue: negotiation, then speed, then flow control. Each accepted answer is
// written to the port's configuration at once, which is why an abandoned dialogue has to restore
// the earlier copy. The refused models get a message and a success status before any row is
// touched.
uint32_t HBA_configPortInfoForHBA(hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (entry->hbaModel == XRM_MODEL_7300 || isK7QFamily(entry)) {
        if (entry->hbaModel == XRM_MODEL_7300)
            APP_TRACE(TRACE_ERROR, "%s", kNotOn7300);
        else
            APP_TRACE(TRACE_RESULT, "This operation is not available for this adapter: %s.\n",
                      fixedFieldText(entry->modelName).text);
        hbascreens::stepPause();
        return NARL_STATUS_SUCCESS;
    }
    // Declared ahead of the first prompt so that its destructor covers every return below, the
    // abandoned dialogue included.
    LinkRowValues release;
    // End of input abandons the dialogue: what its earlier answers wrote
    // into the link word is taken back.
    const hbaPortConfig_t before = entry->portConfigParams;
    // The whole configuration is put back, not just the last answer, since negotiation and speed
    // may both have been written by then. The copy is captured by reference, so the lambda must
    // not outlive this function.
    auto abandon = [entry, &before] {
        entry->portConfigParams = before;
        return NARL_STATUS_CORE_ERR_INV;
    };

    const uint32_t autoAnswer =
        HBA_readParam(entry, HBAParam, PAR_Auto_neg_Link_Speed, "Auto-negotiate link speed [%s]: ");
    // The error status alone does not end the dialogue; input must also have run out. An error
    // with input still available goes on with autoOn false and so leads to the speed step.
    if (autoAnswer == NARL_STATUS_CORE_ERR_INV && menuInputEnded()) return abandon();
    bool autoOn = false;
    if (autoAnswer == HBA_PROMPT_ACCEPTED) {
        uint32_t value = 0;
        // The row keeps its value as raw bytes, hence the memcpy into a typed variable. An
        // accepted answer decides by the value just entered, a kept one by what the port already
        // has.
        std::memcpy(&value, HBAParam[PAR_Auto_neg_Link_Speed].value, sizeof value);
        AUTONEGtoIFW(entry, nullptr);
        autoOn = value == PARAM_VALUE_ON;
    } else if (autoAnswer == HBA_PROMPT_KEPT) {
        autoOn = getAUTONEG(entry, nullptr) != 0;
    }

    if (autoOn) {
        // Speed is set even when negotiating, so that a fixed speed from an earlier configuration
        // does not remain beside the negotiation setting.
        applyLinkSpeed(entry, "5");  // every speed: negotiated
    } else if (entry->PortalInfo.Type != kMediaFiber) {
        // The typed digit is itself the Link_Speed code: "1" is handed on unchanged and later
        // reads back as 100. Other text leaves the speed alone and the dialogue continues with
        // flow control; just the end of input abandons it.
        menuPrint("Which link speed should be set:\n\t1. 100 Mbs\n\t2. 10 Mbs\n");
        char line[MENU_LINE_SIZE];
        if (menuReadLine(line, sizeof line) != NARL_STATUS_SUCCESS) return abandon();
        if (std::strcmp(line, "1") == 0 || std::strcmp(line, "2") == 0)
            applyLinkSpeed(entry, line);
        else
            APP_TRACE(TRACE_ERROR, "Invalid entry\n");
    } else {
        applyLinkSpeed(entry, "3");  // a fiber port runs at 1000 Mbs
    }

    // This last question supplies the function's return value. What happened in the speed step is
    // not part of it.
    uint32_t status = HBA_readParam(entry, HBAParam, PAR_Duplex_Full, "Flow Control [%s]: ");
    if (status == NARL_STATUS_CORE_ERR_INV && menuInputEnded()) return abandon();
    // After an accepted answer, status becomes the result of the write. The restart notice below
    // therefore depends on the write as well as on the answer, and a kept answer shows it too,
    // because negotiation or speed may have changed before.
    if (status == HBA_PROMPT_ACCEPTED) status = Duplex_FulltoIFW(entry, nullptr);
    if (status == HBA_PROMPT_ACCEPTED || status == HBA_PROMPT_KEPT)
        APP_TRACE(TRACE_RESULT,
                  "Port Configuration parameters require a system restart to take affect.\n");
    hbascreens::stepPause();
    return status;
}

uint32_t HBA_configPortInfo() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return noCurrentPort();
    return HBA_configPortInfoForHBA(entry);
}

// ---- Network settings ------------------------------------------------------------------------

namespace {

// IPv6 support of the port that owns an image.
bool ipv6SupportedFor(const hbaEntry_t *entry) {
    // A null entry means no IPv6, which matters when displayIFW finds no owner for an image: it is
    // then shown as IPv4 alone.
    return entry != nullptr && hba_suppress_IPv6(entry) == 0 && entry->IPv6Supported == 1;
}

// Names are padded to 25 characters so that the colons line up. The value is printed by a separate
// call that also ends the line.
void label(const char *text) { APP_TRACE(TRACE_RESULT, "%-25s: ", text); }

void showState(const char *text, uint8_t state) {
    APP_TRACE_RAW(TRACE_RESULT, "%s (0x%x)\n", text, static_cast<unsigned>(state));
}

// A shown address, its state and its shown byte into a record.
void keepAddress(NARL_NETWORK_SETTINGS *record, NARL_IP_ADDR NARL_NETWORK_SETTINGS::*address,
                 const XRMGT_IP_ADDR &shown, uint8_t NARL_NETWORK_SETTINGS::*state,
                 uint8_t stateValue, uint8_t NARL_NETWORK_SETTINGS::*shownByte) {
    // Pointers to members let one helper fill any of the address groups. The shown byte tells a
    // reader of the record that this address was displayed. Fields of addresses not shown are left
    // alone, so the caller has to pass in a cleared record.
    if (record == nullptr) return;
    copyIPFromFW(shown, record->*address);
    record->*state = stateValue;
    record->*shownByte = 1;
}

void keepIPv4Triple(const INITFW *image, NARL_NETWORK_SETTINGS *record) {
    if (record == nullptr) return;
    copyIPFromFW(image->IPAddr, record->ipv4Address);
    copyIPFromFW(image->Gateway, record->ipv4Gateway);
    copyIPFromFW(image->SubnetMask, record->ipv4SubnetMask);
}

void keepFlag(NARL_NETWORK_SETTINGS *record, uint8_t NARL_NETWORK_SETTINGS::*field, bool on) {
    if (record != nullptr) record->*field = on ? 1 : 0;
}

// The common path of both network displays. The owner is passed separately because IPv6 support
// belongs to the port and not to the image. The image must not be null; the record may be, and
// then the settings are just printed.
void displayIFWFor(const hbaEntry_t *owner, const INITFW *image, int format,
                   NARL_NETWORK_SETTINGS *record) {
    const uint16_t tcpOptions = image->DeviceInfo.TCPOptions;
    // Field output is one row of DHCP state, address, gateway and mask, each followed by a bar. It
    // returns before the IPv6 part, so neither protocol's enabled flag is put into the record in
    // this mode.
    if (checkFieldOutput() == NARL_STATUS_SUCCESS) {
        keepFlag(record, &NARL_NETWORK_SETTINGS::dhcpEnabled, (tcpOptions & hbafw::TCPO_DHCP) != 0);
        keepIPv4Triple(image, record);
        APP_TRACE_RAW(TRACE_RESULT, "%s|", onOff((tcpOptions & hbafw::TCPO_DHCP) != 0));
        displayIPadd(image->IPAddr.IPAddress, 0);
        APP_TRACE_RAW(TRACE_RESULT, "|");
        displayIPadd(image->Gateway.IPAddress, 0);
        APP_TRACE_RAW(TRACE_RESULT, "|");
        displayIPadd(image->SubnetMask.IPAddress, 0);
        APP_TRACE_RAW(TRACE_RESULT, "|");
        return;
    }
    // Without IPv6 support the record reports IPv4 as enabled whatever the option bit says.
    // ipv6Enabled is not written.
    if (!ipv6SupportedFor(owner)) {
        keepFlag(record, &NARL_NETWORK_SETTINGS::ipv4Enabled, true);
        displayIFW_IPv4(image, format, record);
        return;
    }
    const uint16_t ipOptions = image->DeviceInfo.IPOptions;
    const uint16_t ipv6Options = image->DeviceInfo.IPv6Options;
    const bool ipv4On = (ipOptions & hbafw::IPO_ENABLE_IPV4) != 0;
    const bool ipv6On = (ipv6Options & hbafw::IPV6O_ENABLE_IPV6) != 0;
    // Both flags are recorded before the branches, so a disabled protocol is noted as off even
    // though none of its addresses are stored.
    keepFlag(record, &NARL_NETWORK_SETTINGS::ipv4Enabled, ipv4On);
    keepFlag(record, &NARL_NETWORK_SETTINGS::ipv6Enabled, ipv6On);
    if (ipv4On)
        displayIFW_IPv4(image, format, record);
    else
        APP_TRACE(TRACE_RESULT, "IPv4 Protocol is currently disabled.\n");
    if (ipv6On)
        displayIFW_IPv6(image, format, record);
    else
        APP_TRACE(TRACE_RESULT, "IPv6 Protocol is currently disabled.\n");
}

}  // namespace

void displayIFW(const INITFW *image, int format, NARL_NETWORK_SETTINGS *record) {
    if (image == nullptr) return;
    // Callers that already know the port avoid this search by going to displayIFWFor directly, as
    // HBA_DisplayHBANetSet does.
    displayIFWFor(ownerOf(image), image, format, record);
}

void displayIFW_IPv4(const INITFW *image, int /*format*/, NARL_NETWORK_SETTINGS *record) {
    if (image == nullptr) return;
    const uint16_t tcpOptions = image->DeviceInfo.TCPOptions;
    const uint16_t ipOptions = image->DeviceInfo.IPOptions;
    const bool dhcp = (tcpOptions & hbafw::TCPO_DHCP) != 0;
    keepFlag(record, &NARL_NETWORK_SETTINGS::dhcpEnabled, dhcp);
    APP_TRACE(TRACE_RESULT, "%s",
              dhcp ? "Using DHCP to obtain an IP Addresses." : "User Defined IP Address.");
    APP_TRACE_RAW(TRACE_RESULT, "\n");
    // An image of Version 1 is exempt from the enable bit, so its address is shown even with the
    // bit clear. For the others a clear bit ends the display here: the record has the DHCP flag by
    // then, but its three addresses stay untouched.
    if ((ipOptions & hbafw::IPO_ENABLE_IPV4) == 0 && image->Version != 1) {
        label("IPv4 Address");
        APP_TRACE_RAW(TRACE_RESULT, "Source Address Not Valid\n");
        return;
    }
    keepIPv4Triple(image, record);
    label("IPv4 Address");
    displayIPadd(image->IPAddr.IPAddress, 1);
    label("Gateway");
    displayIPadd(image->Gateway.IPAddress, 1);
    label("Subnet Mask");
    displayIPadd(image->SubnetMask.IPAddress, 1);
    APP_TRACE_RAW(TRACE_RESULT, "\n");
}

// Each address goes through the same steps: decide whether it can be shown, store it with its
// state and shown byte, then print both. The automatic configuration flags are recorded first and
// do not depend on those decisions.
void displayIFW_IPv6(const INITFW *image, int /*format*/, NARL_NETWORK_SETTINGS *record) {
    if (image == nullptr) return;
    constexpr uint16_t kLinkLocalFlag = 0x0001;  // of DeviceInfo.IPv6Options
    constexpr uint16_t kRoutableFlag = 0x0002;   // of IPv6AddOptions
    const uint16_t ipv6Options = image->DeviceInfo.IPv6Options;
    const uint16_t addOptions = image->IPv6AddOptions;
    keepFlag(record, &NARL_NETWORK_SETTINGS::linkLocalAutoConfig,
             (addOptions & hbafw::IPV6AO_LOC_LINK_AUTO) != 0);
    keepFlag(record, &NARL_NETWORK_SETTINGS::routableAutoConfig,
             (addOptions & hbafw::IPV6AO_ROUTABLE_AUTO) != 0);
    keepFlag(record, &NARL_NETWORK_SETTINGS::routerAutoConfig,
             (addOptions & hbafw::IPV6AO_LDROUTER_AUTO) != 0);

    label("Link Local Address");
    const uint8_t linkLocalState = image->IPv6LinkLocalAddrState;
    // With the flag clear the address is shown in whatever state it has; with the flag set it must
    // be in the valid state. A set flag and any other state gives "Source Address Not Valid" and
    // leaves linkLocalShown as the caller had it.
    if ((ipv6Options & kLinkLocalFlag) == 0 || linkLocalState == hbafw::ADDR_STATE_VALID) {
        // displayLLAddress stores the address itself in the record, so just the state and the
        // shown byte remain to be set here.
        displayLLAddress(image, record);
        if (record != nullptr) {
            record->linkLocalState = linkLocalState;
            record->linkLocalShown = 1;
        }
        label("IPv6 Local Address State");
        showState(hbafw::addressStateText(linkLocalState), linkLocalState);
    } else {
        APP_TRACE_RAW(TRACE_RESULT, "Source Address Not Valid\n");
    }

    using Record = NARL_NETWORK_SETTINGS;
    // One row per routable address, so both follow the same rule in the loop. The address member
    // is a reference into the image, which avoids a copy and ties the table to this call.
    const struct {
        const char *name;
        const char *stateName;
        const XRMGT_IP_ADDR &address;
        uint8_t state;
        NARL_IP_ADDR Record::*kept;
        uint8_t Record::*keptState;
        uint8_t Record::*keptShown;
    } routable[] = {
        {"IPv6 Address 0", "IPv6 Address 0 State", image->IPv6Address0, image->IPv6Address0State,
         &Record::ipv6Address0, &Record::address0State, &Record::address0Shown},
        {"IPv6 Address 1", "IPv6 Address 1 State", image->IPv6Address1, image->IPv6Address1State,
         &Record::ipv6Address1, &Record::address1State, &Record::address1Shown},
    };
    for (const auto &address : routable) {
        label(address.name);
        // The same rule as for the link local address, but the bit comes from IPv6AddOptions, and
        // this single bit governs both addresses.
        if ((addOptions & kRoutableFlag) == 0 || address.state == hbafw::ADDR_STATE_VALID) {
            keepAddress(record, address.kept, address.address, address.keptState, address.state,
                        address.keptShown);
            displayIPv6add(address.address.IPAddress, 1);
            label(address.stateName);
            showState(hbafw::addressStateText(address.state), address.state);
        } else {
            APP_TRACE_RAW(TRACE_RESULT, "Source Address Not Valid\n");
        }
    }

    label("IPv6 Default Router");
    const uint8_t routerState = image->IPv6DefaultRouterState;
    // States 1, 3 and 4 have an address to show. With any other state, 0 and 2 included, the
    // record's router fields are not written.
    if (routerState == 1 || routerState == 3 || routerState == 4) {
        keepAddress(record, &Record::ipv6DefaultRouter, image->IPv6DefaultRouterIPAddr,
                    &Record::defaultRouterState, routerState, &Record::defaultRouterShown);
        displayIPv6add(image->IPv6DefaultRouterIPAddr.IPAddress, 1);
        label("IPv6 Default Router State");
        showState(hbafw::routerStateText(routerState), routerState);
    } else {
        APP_TRACE_RAW(TRACE_RESULT, "Router Address Not Valid\n");
    }

    label("IPv6 Port Number");
    displayXR_UINT16(image->DeviceInfo.IPv6PortNumber, 1);
    label("IPv6 Router Adv Link MTU");
    const uint32_t mtu = image->IPv6RouterAdvLinkMTU;
    if (record != nullptr) {
        record->ipv6PortNumber = image->DeviceInfo.IPv6PortNumber;
        record->ipv6RouterAdvLinkMtu = mtu;
    }
    APP_TRACE_RAW(TRACE_RESULT, "%u bytes", mtu);
    APP_TRACE(TRACE_RESULT, "\n");
    APP_TRACE_RAW(TRACE_RESULT, "\n");
}

// Shows network and then iSNS settings of one port. An unknown instance leaves just a debug trace
// and counts as success, so a caller cannot tell it from a port that was shown.
uint32_t HBA_DisplayHBANetSet(uint32_t inst, int format, NARL_NETWORK_SETTINGS *record) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) {
        APP_TRACE(900, "DBG:No HBA w/instance %d in detected.\n", static_cast<int>(inst));
        return NARL_STATUS_SUCCESS;
    }
    // Settings are loaded on first use. Everything below dereferences entry->IFW, so a failed load
    // has to return here, before any output.
    if (entry->IFW == nullptr) {
        const uint32_t loaded = HBA_getHbaIFW(inst);
        if (loaded != NARL_STATUS_SUCCESS) return loaded;
    }
    displayIFWFor(entry, &entry->IFW->IFW_image, format, record);
    if (format == 1) APP_TRACE(TRACE_RESULT, "\n");
    // The driver decides whether iSNS settings mean anything. An unsupported driver is explained
    // in the output and does not make the call fail.
    if (HBA_isiSNSSupported(entry) != 0) {
        displayiSNS(&entry->IFW->iSNSConfig, format);
        if (format == 1) APP_TRACE(TRACE_RESULT, "\n");
    } else {
        APP_TRACE(TRACE_RESULT, "ISNS not supported by driver version %s\n",
                  fixedFieldText(entry->PortalInfo.DriverVersion).text);
    }
    return NARL_STATUS_SUCCESS;
}

// ---- iSNS settings ----------------------------------------------------------------------------

void displayiSNSIPadd(const XRM_ISNS_CONFIG *rec, int format) {
    if (rec == nullptr) return;
    const uint16_t type = rec->ipAddr.Type;
    // Just the IPv4 type is tested; any other value is printed as an IPv6 address.
    if (type != XRMGT_IPV4_TYPE)
        displayIPv6add(rec->ipAddr.IPAddress, format);
    else
        displayIPadd(rec->ipAddr.IPAddress, format);
}

void displayiSNSIPort(const XRM_ISNS_CONFIG *rec, int format) {
    if (rec == nullptr) return;
    const uint16_t port = rec->PortNumber;
    label("iSNS Port Number");
    // The line always ends in a newline, and format 1 adds an empty line after it.
    APP_TRACE_RAW(TRACE_RESULT, "%u\n%s", static_cast<unsigned>(port), format == 1 ? "\n" : "");
}

void displayiSNSConnOpen(const XRM_ISNS_CONFIG *rec, int format) {
    // The connection state has a meaning just while the record's valid bit is set. Without it the
    // line is left out, so that an unknown state is not reported as closed.
    if (rec == nullptr || (rec->StatusFlags & XRM_ISNS_STATUS_VALID) == 0) return;
    label("iSNS Server Conn Status");
    APP_TRACE_RAW(TRACE_RESULT, "%s%s", rec->iSNSConnectionOpen != 0 ? "open\n" : "closed\n",
                  format == 1 ? "\n" : "");
}

void displayiSNS(const XRM_ISNS_CONFIG *rec, int format) {
    if (rec == nullptr) return;
    const bool enabled = rec->performiSNSDiscovery != 0;
    // In field output the address and port are printed even when discovery is off, while the
    // connection state needs it on. Format 1 ends the row with a newline, other formats with a bar
    // so that more fields can follow.
    if (checkFieldOutput() == NARL_STATUS_SUCCESS) {
        APP_TRACE_RAW(TRACE_RESULT, "%s|", onOff(enabled));
        displayiSNSIPadd(rec, 0);
        displayiSNSIPort(rec, 0);
        if (enabled) displayiSNSConnOpen(rec, 0);
        APP_TRACE_RAW(TRACE_RESULT, "%s", format != 1 ? "|" : "\n");
        return;
    }
    if (!enabled) {
        APP_TRACE(TRACE_RESULT, "iSNS                     : Disabled.");
        APP_TRACE_RAW(TRACE_RESULT, "\n");
        return;
    }
    APP_TRACE(TRACE_RESULT, "iSNS                     : Enabled.");
    APP_TRACE_RAW(TRACE_RESULT, "\n");
    label("iSNS IP Address");
    displayiSNSIPadd(rec, 1);
    // Format 0 keeps the port line and the connection line together. The caller's format goes to
    // the last call, so an optional empty line follows the whole block.
    displayiSNSIPort(rec, 0);
    displayiSNSConnOpen(rec, format);
}

namespace {

// Shared by both iSNS entry points, which check the entry for null first. It loads missing
// settings itself and returns the loader's status if that fails, before anything is printed.
uint32_t showIsnsSettings(hbaEntry_t *entry) {
    if (entry->IFW == nullptr) {
        const uint32_t loaded = HBA_getHbaIFW(static_cast<uint32_t>(entry->tableInst));
        if (loaded != NARL_STATUS_SUCCESS) return loaded;
    }
    if (HBA_isiSNSSupported(entry) != 0)
        displayiSNS(&entry->IFW->iSNSConfig, 0);
    else
        APP_TRACE(TRACE_RESULT, "ISNS not supported by driver version %s\n",
                  fixedFieldText(entry->PortalInfo.DriverVersion).text);
    return NARL_STATUS_SUCCESS;
}

}  // namespace

uint32_t HBA_DisplayiSNSSettings() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The pause comes after the display, yet the status returned is that of the display.
    const uint32_t status = showIsnsSettings(entry);
    hbascreens::stepPause();
    return status;
}

uint32_t HBA_DisplayiSNSSettingsByInst(uint32_t inst) {
    // HBA_NO_INSTANCE selects the current port. This variant does not pause, which leaves the
    // pacing to its caller.
    hbaEntry_t *entry = inst == HBA_NO_INSTANCE ? HBA_getCurrentHBA() : HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    return showIsnsSettings(entry);
}
