// The network exports of a port: the address texts and the two address
// record conversions, the 704-byte network settings record (read and
// written), and the display operations that print a port's network
// settings while filling that record.
//
// The display operations own no printing of their own: the port screens of
// hba/info_screens.h print the lines and fill the record when they are
// handed one, so that the record and the screen never disagree. This file
// owns the pointer checks, the silent reading and the writing of a record
// back into the port's pending firmware settings; nothing of that reaches
// the adapter before a save export runs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/initfw_image.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "narl/output_routing.h"
#include "settings/ip_dialogues.h"
#include "settings/network_menus.h"
#include "xrm/xrm.h"

// The layouts are the interface: the C header must agree with the offsets
// callers read.
static_assert(sizeof(NARL_FW_IP_ADDR) == 20);
// The two address conversions below move a whole record with one memcpy sized by XRMGT_IP_ADDR, so
// both structs must stay 20 bytes; a larger one on either side would be cut short or overrun.
static_assert(sizeof(NARL_FW_IP_ADDR) == sizeof(XRMGT_IP_ADDR));
static_assert(offsetof(NARL_FW_IP_ADDR, type) == offsetof(XRMGT_IP_ADDR, Type));
// The type travels inside that raw copy and is never translated, so both headers must give IPv4
// and IPv6 the same numbers.
static_assert(NARL_FW_IP_TYPE_IPV4 == XRMGT_IPV4_TYPE && NARL_FW_IP_TYPE_IPV6 == XRMGT_IPV6_TYPE);
static_assert(sizeof(NARL_NETWORK_SETTINGS) == 704);
static_assert(offsetof(NARL_NETWORK_SETTINGS, dhcpEnabled) == 1);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv4Address) == 2);
// The gateway comes before the subnet mask in the record. The three IPv4 addresses lie 24 bytes
// apart (2, 26, 50), and 50 + 24 gives 74, where the IPv6 part starts.
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv4Gateway) == 26);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv4SubnetMask) == 50);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6Supported) == 74);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6Enabled) == 75);
static_assert(offsetof(NARL_NETWORK_SETTINGS, linkLocalAutoConfig) == 76);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6LinkLocalAddress) == 77);
static_assert(offsetof(NARL_NETWORK_SETTINGS, linkLocalState) == 101);
static_assert(offsetof(NARL_NETWORK_SETTINGS, linkLocalShown) == 102);
static_assert(offsetof(NARL_NETWORK_SETTINGS, routableAutoConfig) == 103);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6Address0) == 104);
static_assert(offsetof(NARL_NETWORK_SETTINGS, address0State) == 128);
static_assert(offsetof(NARL_NETWORK_SETTINGS, address0Shown) == 129);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6Address1) == 130);
static_assert(offsetof(NARL_NETWORK_SETTINGS, address1State) == 154);
static_assert(offsetof(NARL_NETWORK_SETTINGS, address1Shown) == 155);
static_assert(offsetof(NARL_NETWORK_SETTINGS, routerAutoConfig) == 156);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6DefaultRouter) == 157);
static_assert(offsetof(NARL_NETWORK_SETTINGS, defaultRouterState) == 181);
static_assert(offsetof(NARL_NETWORK_SETTINGS, defaultRouterShown) == 182);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6PortNumber) == 184);
static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6RouterAdvLinkMtu) == 188);
// From here to the end are 704 - 192 = 512 bytes. A new field has to take its room from this
// space, or the size check above fails.
static_assert(offsetof(NARL_NETWORK_SETTINGS, reserved2) == 192);

namespace {

// Room of each text export's own buffer.
constexpr size_t kTextBufferSize = 64;
// IPaddToStr is given no buffer size, so the room for its longest text has to be proved here, at
// compile time.
static_assert(kTextBufferSize >= IP_ADDR_STR_SIZE);

// Level of the library's debugging trace lines.
constexpr uint32_t kDebugTraceLevel = 900;

constexpr char kNotForThisOs[] = "Feature not supported for this operating system version.\n";
constexpr char kSetNetworkSuppressed[] =
    "VNXAPI RELATED: Set Network feature suppressed at VNXAPI level.\n";

// The selectors narl_IPToStrByType takes (0: by the content).
constexpr uint32_t kByContent = 0;

// Texts into the static buffer of one export, cleared first.
const char *addressText(char (&buffer)[kTextBufferSize], const uint8_t *address, uint32_t type) {
    // The parameter is a reference to the array, so sizeof gives the full 64 bytes; with a plain
    // pointer it would give the size of the pointer.
    std::memset(buffer, 0, sizeof buffer);
    // A null address skips the conversion and leaves the cleared buffer, so the caller gets an
    // empty text and not a null pointer.
    if (address != nullptr) IPaddToStr(address, buffer, type);
    return buffer;
}

// Silent for the lifetime of the guard; the caller's setting comes back.
class SilentScope {
public:
    // The initializer runs before the body, so the old setting is read before silent is switched
    // on. Swapping the two would save 1 and leave the library silent for good.
    SilentScope() : saved_(appTraceGetSilent()) { appTraceSetSilent(1); }
    // Runs on every way out of the enclosing scope, so an early error return restores the setting
    // as well.
    ~SilentScope() { appTraceSetSilent(saved_); }
    // A copy would restore the saved setting a second time, when its own lifetime ends.
    SilentScope(const SilentScope &) = delete;
    SilentScope &operator=(const SilentScope &) = delete;

private:
    uint32_t saved_;
};

// The cast checks nothing: the caller of an export that takes an untyped image must pass a
// complete INITFW.
const INITFW *imageOf(const void *image) { return static_cast<const INITFW *>(image); }

// A word of the image with a switch of the record in its bit (set means
// on). The image is byte-packed: its words are read and written whole.
uint16_t withBit(uint16_t word, uint16_t mask, uint8_t on) {
    // setBit changes the by-value copy, which the caller then assigns back, so no reference is
    // bound to a field of the packed image. Any nonzero switch byte counts as on.
    hbafw::setBit(word, mask, on != 0, hbafw::Sense::SetIsOn);
    return word;
}

}  // namespace

// ---- Address texts and conversions ------------------------------------------------------

extern "C" NARL_API const char *narl_IPToStr(const NARL_IP_ADDR *address) {
    // Static, so the returned pointer outlives the call, but the next call of this export
    // overwrites the text. Two results used in one print statement would both show the later
    // address; copy a text that must be kept.
    static char text[kTextBufferSize];
    // Tested here as well as in addressText, because the type is read from the record on the next
    // line.
    if (address == nullptr) return addressText(text, nullptr, kByContent);
    // A type that is neither IPv4 nor IPv6 is not refused: it is passed on as IP_PROTO_ANY.
    const uint32_t type = address->type == NARL_IP_TYPE_IPV4   ? IP_PROTO_V4
                          : address->type == NARL_IP_TYPE_IPV6 ? IP_PROTO_V6
                                                               : IP_PROTO_ANY;
    return addressText(text, address->address, type);
}

extern "C" NARL_API const char *narl_IPv6ToStr(const uint8_t *address16) {
    // Each of the three text exports has its own buffer, so a text from here survives a call of
    // narl_IPv4ToStr or narl_IPToStr.
    static char text[kTextBufferSize];
    return addressText(text, address16, IP_PROTO_V6);
}

extern "C" NARL_API const char *narl_IPv4ToStr(const uint8_t *address) {
    static char text[kTextBufferSize];
    return addressText(text, address, IP_PROTO_V4);
}

extern "C" NARL_API uint32_t narl_IPToStrByType(const uint8_t *address16, char *text,
                                                uint32_t type) {
    // The text goes into the caller's memory, without a length. It must have room for
    // IP_ADDR_STR_SIZE characters, the bound this file uses for its own buffers.
    if (address16 == nullptr || text == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // An unknown selector is refused before anything is written, so the caller's text keeps its
    // old content.
    if (type != kByContent && type != IP_PROTO_V4 && type != IP_PROTO_V6)
        return NARL_STATUS_INVALID_CALL_PARAMETER;
    IPaddToStr(address16, text, type);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_copyIPFromFW(const NARL_FW_IP_ADDR *firmware,
                                               NARL_IP_ADDR *address) {
    if (firmware == nullptr || address == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    XRMGT_IP_ADDR source;
    // The bytes are copied into a properly typed local record, so the caller's struct is never
    // accessed through a pointer to a different type.
    std::memcpy(&source, firmware, sizeof source);
    copyIPFromFW(source, *address);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_copyIPToFW(const NARL_IP_ADDR *address,
                                             NARL_FW_IP_ADDR *firmware) {
    if (address == nullptr || firmware == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    XRMGT_IP_ADDR target;
    // The conversion writes to a local record, and the caller's record is then written in one step
    // of 20 bytes.
    copyIPToFW(*address, target);
    std::memcpy(firmware, &target, sizeof target);
    return NARL_STATUS_SUCCESS;
}

// ---- Display operations that fill the record ---------------------------------------------

extern "C" NARL_API uint32_t narl_HBA_DisplayHBANetSet(int32_t instance, uint32_t newline,
                                                       NARL_NETWORK_SETTINGS *settings) {
    // The port screens take the record as optional and would only print without it; this export
    // promises a filled record, so null is an error here.
    if (settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // A negative instance wraps to a large unsigned one, -1 to 4294967295. The cast in
    // narl_HBA_NetDisplaySet is undone here in the same way.
    return HBA_DisplayHBANetSet(static_cast<uint32_t>(instance), static_cast<int>(newline),
                                settings);
}

extern "C" NARL_API uint32_t narl_HBA_NetDisplaySet(NARL_NETWORK_SETTINGS *settings) {
    if (settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // The port is not an argument: whoever calls this must have made the right one current, as
    // narl_GetNetworkSettings does.
    const auto instance = static_cast<int32_t>(HBA_getCurrentInstance());
    APP_TRACE(kDebugTraceLevel, "HBA instance obtained is %d\n", instance);
    return narl_HBA_DisplayHBANetSet(instance, 0, settings);
}

extern "C" NARL_API uint32_t narl_displayIFW(const void *image, uint32_t newline,
                                             NARL_NETWORK_SETTINGS *settings) {
    if (image == nullptr || settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // Nothing comes back from the screen, so the success below says only that both pointers were
    // given. The IPv4, IPv6 and link-local variants work alike.
    displayIFW(imageOf(image), static_cast<int>(newline), settings);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_displayIFW_IPv4(const void *image, uint32_t newline,
                                                  NARL_NETWORK_SETTINGS *settings) {
    if (image == nullptr || settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    displayIFW_IPv4(imageOf(image), static_cast<int>(newline), settings);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_displayIFW_IPv6(const void *image, uint32_t newline,
                                                  NARL_NETWORK_SETTINGS *settings) {
    if (image == nullptr || settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    displayIFW_IPv6(imageOf(image), static_cast<int>(newline), settings);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_displayLLAddress(const void *image,
                                                   NARL_NETWORK_SETTINGS *settings) {
    if (image == nullptr || settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    displayLLAddress(imageOf(image), settings);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_displayIPv6add(const uint8_t *address16, int32_t newline) {
    if (address16 == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    displayIPv6add(address16, newline);
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_displayiSNS(const void *isnsSettings, uint32_t newline,
                                              NARL_NETWORK_SETTINGS *settings) {
    if (isnsSettings == nullptr || settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    displayiSNS(static_cast<const XRM_ISNS_CONFIG *>(isnsSettings), static_cast<int>(newline));
    return NARL_STATUS_SUCCESS;
}

// ---- Network settings ------------------------------------------------------------------------

extern "C" NARL_API uint32_t narl_GetNetworkSettings(uint32_t instance,
                                                     NARL_NETWORK_SETTINGS *settings) {
    APP_TRACE_ENTERING();
    if (settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // Fields that the screen does not fill then read as zero instead of the caller's leftovers.
    // This must stay ahead of the ipv6Supported assignment, which it would otherwise wipe out.
    std::memset(settings, 0, sizeof *settings);
    HBA_setCurrentInstance(instance);
    // The record is filled by the same code that prints, so output is muted for the rest of the
    // call. The guard ends after the return value is computed, and so covers the display operation
    // too.
    const SilentScope silent;
    settings->ipv6Supported = HBA_isIPv6Supported(instance) != 0 ? 1 : 0;
    return narl_HBA_NetDisplaySet(settings);
}

extern "C" NARL_API uint32_t narl_GetNetworkSettingsFormatted(uint32_t instance,
                                                              NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    // Called without a record, so this path only prints; the frame handles a null context and the
    // routing.
    return narl::runFormatted(context, instance, [] { return HBA_NetDisplaySet(); });
}

extern "C" NARL_API uint32_t narl_SetNetworkSettings(uint32_t instance,
                                                     const NARL_NETWORK_SETTINGS *settings) {
    APP_TRACE_ENTERING();
    // This test comes before the pointer check: where the feature is suppressed, even a null
    // record gives success, and neither the current port nor its settings change.
    if (hba_isSetNetworkFeatureSupportedAtVNXAPILevel() ==
        NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED) {
        APP_TRACE(TRACE_RESULT, "%s", kNotForThisOs);
        APP_TRACE(TRACE_ENTRY, "%s", kSetNetworkSuppressed);
        return NARL_STATUS_SUCCESS;
    }
    if (settings == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    HBA_setCurrentInstance(instance);
    const SilentScope silent;
    hbaEntry_t *entry = HBA_getHBAByInst(instance);
    // A port without a firmware image has nothing to edit and gets the same status as a missing
    // port. No field has been changed at this point.
    if (entry == nullptr || entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;

    // References all the way down: the assignments below edit the port's own pending image, not a
    // copy.
    hbaIFW_t &ifw = *entry->IFW;
    // A change that already asks for a reset keeps asking for it.
    if (ifw.modified != HBAFW_CHANGED_NEEDS_RESET) ifw.modified = HBAFW_CHANGED;
    INITFW &image = ifw.IFW_image;
    DEVICEINFOISCSI &device = image.DeviceInfo;
    device.TCPOptions = withBit(device.TCPOptions, hbafw::TCPO_DHCP, settings->dhcpEnabled);
    // The three addresses are stored whatever the DHCP switch says, so a record with DHCP on still
    // replaces the static addresses in the image.
    copyIPToFW(settings->ipv4Address, image.IPAddr);
    copyIPToFW(settings->ipv4SubnetMask, image.SubnetMask);
    copyIPToFW(settings->ipv4Gateway, image.Gateway);
    device.IPOptions = withBit(device.IPOptions, hbafw::IPO_ENABLE_IPV4, settings->ipv4Enabled);
    // On a port without IPv6 the option words stay as they are, even if the record has IPv6
    // switches set.
    if (HBA_isIPv6Supported(instance) != 0) {
        // Only the switches: the record's IPv6 addresses are what the port
        // reported, not settings.
        device.IPv6Options =
            withBit(device.IPv6Options, hbafw::IPV6O_ENABLE_IPV6, settings->ipv6Enabled);
        // The three switches share one word, so they are gathered in a local copy and written back
        // once.
        uint16_t options = image.IPv6AddOptions;
        options = withBit(options, hbafw::IPV6AO_LOC_LINK_AUTO, settings->linkLocalAutoConfig);
        options = withBit(options, hbafw::IPV6AO_ROUTABLE_AUTO, settings->routableAutoConfig);
        options = withBit(options, hbafw::IPV6AO_LDROUTER_AUTO, settings->routerAutoConfig);
        image.IPv6AddOptions = options;
    }
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_SetNetworkSettingsInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(instance);
    const uint32_t status = HBAFW_IPv4SetCurrent();
    // The IPv6 dialogue runs only after an IPv4 success on a port that supports IPv6; otherwise
    // the IPv4 status is the result, which is success on an IPv4-only port.
    if (status != NARL_STATUS_SUCCESS || HBA_isIPv6Supported(instance) == 0) return status;
    return HBAFW_IPv6NetworkSet();
}
