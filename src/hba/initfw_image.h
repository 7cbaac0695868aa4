// A port's initialize-firmware image: the holder around the library's
// INITFW record (change level, ACB support, iSNS settings) and the readers
// and writers of its fields, bits, address records and state bytes.
//
// The image is exchanged whole with the management library (XRGetInitFW,
// XRSetInitFW). Every option bit not named by a writer is preserved as read.
#ifndef NARL_HBA_INITFW_IMAGE_H
#define NARL_HBA_INITFW_IMAGE_H

#include <cstddef>
#include <cstdint>

#include "xrm/xrm.h"

// A port's firmware settings.
struct hbaIFW_t {
    // 0 unchanged, 1 changed, 2 changed and the port must be reset after
    // saving; never lowered from 2 to 1.
    int32_t modified;
    int32_t acbSupported;  // 1: the save writes the settings as an ACB
    INITFW IFW_image;
    int32_t isnsModified;  // 1: iSNSConfig was changed
    XRM_ISNS_CONFIG iSNSConfig;
};

// Change levels of hbaIFW_t.modified.
enum : int32_t {
    HBAFW_UNCHANGED = 0,
    HBAFW_CHANGED = 1,
    HBAFW_CHANGED_NEEDS_RESET = 2,
};

namespace hbafw {

// ---- Option bits ------------------------------------------------------------

// FWOptions
constexpr uint16_t FWO_ZIO_ENABLE_MODE = 0x4000;
constexpr uint16_t FWO_MARKER = 0x0400;  // clear = on
constexpr uint16_t FWO_STAT_ALARM = 0x0200;
constexpr uint16_t FWO_ACCEPT_AEN = 0x0100;
constexpr uint16_t FWO_ACCESS_CONTROL = 0x0080;
constexpr uint16_t FWO_SESSION_MODE = 0x0040;
constexpr uint16_t FWO_INITIATOR_MODE = 0x0020;
constexpr uint16_t FWO_TARGET_MODE = 0x0010;
constexpr uint16_t FWO_FAST_POSTING = 0x0008;
constexpr uint16_t FWO_SENSE_BUFFER_DESC = 0x0002;

// addFWOptions
constexpr uint16_t AFWO_SERLZ_TASK_MNGMT = 0x0400;     // 7320 chip
constexpr uint16_t AFWO_DELAYED_ACK_7300 = 0x0400;     // clear = on, 7300 chip
constexpr uint16_t AFWO_DEVICE_TIMEOUTS = 0x0008;      // clear = on
constexpr uint16_t AFWO_AUTOCONNECT = 0x0002;          // clear = on

// IPv6AddOptions
constexpr uint16_t IPV6AO_LOC_LINK_AUTO = 0x0001;
constexpr uint16_t IPV6AO_ROUTABLE_AUTO = 0x0002;
constexpr uint16_t IPV6AO_LDROUTER_AUTO = 0x0010;
constexpr uint16_t IPV6AO_MCAST_LISTENER_DISCO = 0x006D;  // read and written as a whole

// DEVICEINFOISCSI.iSCSIOptions
constexpr uint16_t ISCSIO_FORCE_NEGOTIATE = 0x8000;
constexpr uint16_t ISCSIO_SEND_MARKERS = 0x4000;
constexpr uint16_t ISCSIO_HEADER_DIGESTS = 0x2000;
constexpr uint16_t ISCSIO_DATA_DIGESTS = 0x1000;
constexpr uint16_t ISCSIO_IMMEDIATE_DATA = 0x0800;
constexpr uint16_t ISCSIO_INITIAL_R2T = 0x0400;
constexpr uint16_t ISCSIO_DATA_SEQ_IN_ORDER = 0x0200;
constexpr uint16_t ISCSIO_DATA_PDU_IN_ORDER = 0x0100;
constexpr uint16_t ISCSIO_CHAP_AUTH = 0x0080;
constexpr uint16_t ISCSIO_SNACK = 0x0040;
constexpr uint16_t ISCSIO_DISCOVERY_LOGOUT = 0x0020;
constexpr uint16_t ISCSIO_BIDI_CHAP_AUTH = 0x0010;
constexpr uint16_t ISCSIO_STRICT_LOGIN = 0x0004;
constexpr uint16_t ISCSIO_ERROR_RECOVERY_LEVEL = 0x0003;  // two-bit number

// DEVICEINFOISCSI.TCPOptions
constexpr uint16_t TCPO_DELAYED_ACK = 0x8000;  // clear = on, 7320 chip and K7Q family
constexpr uint16_t TCPO_SLP_USE_DA = 0x2000;
constexpr uint16_t TCPO_AUTO_DISCOVERY = 0x1000;
constexpr uint16_t TCPO_SLP_UA = 0x0800;
constexpr uint16_t TCPO_SLP_SA = 0x0400;
constexpr uint16_t TCPO_DHCP = 0x0200;
constexpr uint16_t TCPO_DNS_VIA_DHCP = 0x0100;
constexpr uint16_t TCPO_SLP_DA_VIA_DHCP = 0x0080;
constexpr uint16_t TCPO_NAGLE = 0x0020;              // clear = on
constexpr uint16_t TCPO_WINDOW_SCALE_ENABLE = 0x0010; // clear = on
constexpr uint16_t TCPO_TIMER_SCALE = 0x000E;        // three-bit number in bits 1-3
constexpr uint16_t TCPO_TIME_STAMP = 0x0001;

// DEVICEINFOISCSI.IPv6TCPOptions
constexpr uint16_t IPV6TCPO_NAGLE = 0x0020;              // clear = on
constexpr uint16_t IPV6TCPO_WINDOW_SCALE_ENABLE = 0x0010; // clear = on
constexpr uint16_t IPV6TCPO_TIMER_SCALE = 0x000E;
constexpr uint16_t IPV6TCPO_TIME_STAMP = 0x0001;

// DEVICEINFOISCSI.IPOptions
constexpr uint16_t IPO_ENABLE_IPV4 = 0x8000;
constexpr uint16_t IPO_TYPE_OF_SERVICE = 0x4000;
constexpr uint16_t IPO_VLAN_ENABLE = 0x2000;
constexpr uint16_t IPO_GRATUITOUS_ARP = 0x1000;
constexpr uint16_t IPO_FRAGMENTATION = 0x0010;  // clear = on
constexpr uint16_t IPO_ARP_REDIRECT = 0x0004;

// DEVICEINFOISCSI.IPv6Options
constexpr uint16_t IPV6O_ENABLE_IPV6 = 0x8000;
constexpr uint16_t IPV6O_VLAN_ENABLE = 0x2000;
constexpr uint16_t IPV6O_GRATUITOUS_NEIGHBOR_AD = 0x1000;
constexpr uint16_t IPV6O_REDIRECT_ENABLE = 0x0002;

// How a bit reads as "on".
enum class Sense { SetIsOn, ClearIsOn };

// 1 when the bits of mask read as on (any of them set for SetIsOn; for
// ClearIsOn all of them clear).
int bitIsOn(uint16_t word, uint16_t mask, Sense sense);
// Writes on/off into the bits of mask by their sense; other bits stay.
void setBit(uint16_t &word, uint16_t mask, bool on, Sense sense);
// A number kept in the bits of mask (shifted down) / written into them.
uint16_t fieldValue(uint16_t word, uint16_t mask);
void setFieldValue(uint16_t &word, uint16_t mask, uint16_t value);

// ---- Numbers with their own rules ------------------------------------------------

// VLAN tag control word: bits 15-13 priority, 12 canonical-format bit, 11-0
// identifier. Writing the priority or the identifier keeps the other one and
// writes bit 12 as 0.
uint16_t vlanPriority(uint16_t tci);
uint16_t vlanId(uint16_t tci);
void setVlanPriority(uint16_t &tci, uint16_t priority);
void setVlanId(uint16_t &tci, uint16_t id);

constexpr uint16_t MTU_NORMAL = 1500;
constexpr uint16_t MTU_LARGE_FRAMES = 9000;
// Large frames are on for any MTU but 1500; on writes 9000, off 1500.
int largeFramesOn(const INITFW &image);
void setLargeFrames(INITFW &image, bool on);

// The K7Q-family window size: only the low 16 bits are read and written.
uint16_t k7qWindowSize(const INITFW &image);
void setK7qWindowSize(INITFW &image, uint16_t size);

// ---- Addresses --------------------------------------------------------------------

// 1 when the record holds an IPv6 address (its Type word is 1).
int isIPv6(const XRMGT_IP_ADDR &address);
// Room for any address text.
constexpr size_t ADDRESS_TEXT_SIZE = 48;
// The address as text: IPv6 colon text when Type is 1, else dotted IPv4 of
// the first four bytes. out holds at least ADDRESS_TEXT_SIZE bytes.
void addressText(const XRMGT_IP_ADDR &address, char *out, size_t outSize);
// Writes the 16 address bytes; Type and Reserved stay as read (the port's
// IPv4 address, mask and gateway).
void setAddressBytes(XRMGT_IP_ADDR &address, const uint8_t bytes[16]);
// Writes the 16 address bytes and sets Type to IPv6 (routable addresses and
// the default router).
void setIPv6Address(XRMGT_IP_ADDR &address, const uint8_t bytes[16]);
// The link-local address: fe80:: and the 8 bytes of IPv6InterfaceID.
void linkLocalAddress(const INITFW &image, uint8_t out[16]);

// ---- State bytes --------------------------------------------------------------------

// Texts of the address state bytes (IPv4AddrState, IPv6LinkLocalAddrState,
// IPv6Address0State, IPv6Address1State): 0 "Unconfigured" ... 6 "Disabling";
// "Unknown" for any other value.
const char *addressStateText(uint8_t state);
// Texts of IPv6DefaultRouterState: 0 "No router" ... 4 "Router stale";
// "Unknown" for any other value.
const char *routerStateText(uint8_t state);
constexpr uint8_t ADDR_STATE_VALID = 5;

// Alias of the image as text: at most 32 characters (the field need not be
// terminated); out holds at least 33 bytes.
void aliasText(const INITFW &image, char *out, size_t outSize);

}  // namespace hbafw

#endif  // NARL_HBA_INITFW_IMAGE_H
