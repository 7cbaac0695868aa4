// The port parameter table: rows, their slots and the operations on the
// whole table.
//
// Most rows belong to a family (option bit, whole-field number, sub-field
// number, address, text, state text) whose slots are generic: the field each
// row maps onto is described once in kFields, and the slot templates below
// read that description. Rows with rules of their own have named slots.
#include "hba/hba_param_table.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fixed_field.h"
#include "core/ipv6_text.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/initfw_image.h"
#include "hba/ip_address_text.h"
#include "hba/isns_params.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "xrm/xrm_families.h"

using hbafw::Sense;

namespace {

// ---- Where each row lives in the image ------------------------------------------

enum class Fam : uint8_t {
    Bit,           // on/off in the bits of mask of a 16-bit option word
    Number,        // a whole field of 1, 2 or 4 bytes
    Bits,          // a number in the bits of mask of a 16-bit word
    VlanPriority,  // bits 15-13 of a VLAN tag control word
    VlanId,        // bits 11-0 of a VLAN tag control word
    AnyAddress,    // IPv4 or IPv6 text kept as 16 bytes; the Type word stays
    IPv6Address,   // IPv6 text kept as 16 bytes; writing sets Type to IPv6
    Text,          // a text field
    AddrState,     // an address state byte shown as its text
    RouterState,   // the router state byte shown as its text
    Link,          // the port entry's link word
    None,          // no field
};

// Marks a row without a place in the image. For an AnyAddress row the slots test it at compile
// time, so no pointer is ever formed from it; the Link and None families never read their offset.
constexpr uint16_t kNoField = 0xFFFF;

// The slot templates read a FieldSpec as a compile-time constant chosen by the row number, so the
// family picks one branch and the others are dropped from that row's slot. A wrong entry here
// misdirects reading and writing alike.
struct FieldSpec {
    Fam fam;
    uint16_t offset;  // byte offset in INITFW of the field or option word
    uint8_t width;    // bytes of a Number field
    // The VLAN families fill the mask as well, and genToIfw derives their largest value from it.
    // The Link rows carry a mask for description; their slots name the bits themselves.
    uint16_t mask;    // bits of a Bit or Bits row
    Sense sense;      // how a Bit row reads as on
    uint32_t lo;      // range the check accepts (Number, Bits, Vlan);
    uint32_t hi;      // for Text rows: lo = characters written, hi = field size
};

// The cast narrows the offset to the 16 bits of FieldSpec::offset, which is enough as long as the
// image stays below 64 KB and no field reaches the offset kNoField.
#define IFW_AT(field) static_cast<uint16_t>(offsetof(INITFW, field))
// Fields of the nested DeviceInfo record are given from the start of the image, so one offset and
// one base pointer serve both levels. With DeviceInfo at 687 and iSCSIOptions at 11 inside it the
// result is 698.
#define DEV_AT(field) \
    static_cast<uint16_t>(offsetof(INITFW, DeviceInfo) + offsetof(DEVICEINFOISCSI, field))
// The offset points at the address record inside the DNS server record, because the address slots
// expect an XRMGT_IP_ADDR at the place they are given.
#define DNS_AT(server) \
    static_cast<uint16_t>(offsetof(INITFW, server) + offsetof(XRMGT_DNS_SERVER, IPAddr))

// The range 0 to 1 is not what guards these rows: genCheck tests no range for the Bit family, and
// writeOnOff refuses a value that is neither on nor off. Rows whose bit means "disabled" pass
// Sense::ClearIsOn.
constexpr FieldSpec bit(uint16_t offset, uint16_t mask, Sense sense = Sense::SetIsOn) {
    return {Fam::Bit, offset, 2, mask, sense, 0, 1};
}
// The width decides how many bytes are moved, while lo and hi are the limits of the check and may
// be much tighter: ZIO is one byte wide but takes only 2 to 16.
constexpr FieldSpec num(uint16_t offset, uint8_t width, uint32_t lo, uint32_t hi) {
    return {Fam::Number, offset, width, 0, Sense::SetIsOn, lo, hi};
}
// The upper limit is given by hand and should fit the mask; genToIfw compares the value with the
// mask again before it writes, so a limit set too high leads to a refusal and not to a cut number.
constexpr FieldSpec bits(uint16_t offset, uint16_t mask, uint32_t hi) {
    return {Fam::Bits, offset, 2, mask, Sense::SetIsOn, 0, hi};
}
// 0xE000 is the top three bits of the word, and 0xE000 >> 13 = 7 is the largest priority.
constexpr FieldSpec vlanPriority(uint16_t offset) {
    return {Fam::VlanPriority, offset, 2, 0xE000, Sense::SetIsOn, 0, 7};
}
// The mask could hold 4095, but 802.1Q reserves that identifier, so the check stops at 4094.
constexpr FieldSpec vlanId(uint16_t offset) {
    return {Fam::VlanId, offset, 2, 0x0FFF, Sense::SetIsOn, 0, 4094};
}
// Width, mask and range stay zero because the address slots do not look at them; the length is
// fixed at IP_ADDR_BYTES.
constexpr FieldSpec anyAddress(uint16_t offset) {
    return {Fam::AnyAddress, offset, 0, 0, Sense::SetIsOn, 0, 0};
}
// Kept apart from anyAddress because the slots differ at both ends: the text is parsed as IPv6
// alone, and the write goes through setIPv6Address.
constexpr FieldSpec ipv6Address(uint16_t offset) {
    return {Fam::IPv6Address, offset, 0, 0, Sense::SetIsOn, 0, 0};
}
// The two numbers play different parts: written limits the characters taken from the user and
// copied, size is the whole field that gets filled, so leftovers of a longer old text do not
// survive.
constexpr FieldSpec text(uint16_t offset, uint32_t written, uint32_t size) {
    return {Fam::Text, offset, 0, 0, Sense::SetIsOn, written, size};
}
// A state is reported by the adapter and only read here; the table gives these rows noWrite as
// their image slot.
constexpr FieldSpec addrState(uint16_t offset) {
    return {Fam::AddrState, offset, 1, 0, Sense::SetIsOn, 0, 0};
}
constexpr FieldSpec routerState(uint16_t offset) {
    return {Fam::RouterState, offset, 1, 0, Sense::SetIsOn, 0, 0};
}
// These rows have no offset since their word sits in the port entry's portConfigParams, outside
// the INITFW image.
constexpr FieldSpec link(uint16_t mask) {
    return {Fam::Link, kNoField, 0, mask, Sense::SetIsOn, 0, 0};
}
// For rows whose named slots find their own storage, such as AFW_Delayed_Ack, where the place
// depends on the chip. The generic image slot would report success for such a row without writing.
constexpr FieldSpec none() { return {Fam::None, kNoField, 0, 0, Sense::SetIsOn, 0, 0}; }

constexpr uint32_t kU32Max = 0xFFFFFFFFu;
// Short name for option bits that switch something off: "on" for the user is then a cleared bit in
// the word.
constexpr Sense kInv = Sense::ClearIsOn;

// Offsets of the option words, used by many rows. The first three words lie in the image itself,
// the other five in its DeviceInfo record, so they must be built with the matching macro.
constexpr uint16_t kFW = IFW_AT(FWOptions);
constexpr uint16_t kAFW = IFW_AT(addFWOptions);
constexpr uint16_t kV6ADD = IFW_AT(IPv6AddOptions);
constexpr uint16_t kISCSI = DEV_AT(iSCSIOptions);
constexpr uint16_t kTCP = DEV_AT(TCPOptions);
constexpr uint16_t kV6TCP = DEV_AT(IPv6TCPOptions);
constexpr uint16_t kIP = DEV_AT(IPOptions);
constexpr uint16_t kV6 = DEV_AT(IPv6Options);

// One entry per row, in row order.
constexpr FieldSpec kFields[HBA_PARAM_ROWS] = {
    /* 0 FW_Marker */ bit(kFW, hbafw::FWO_MARKER, kInv),
    /* 1 FW_Stat_Alarm */ bit(kFW, hbafw::FWO_STAT_ALARM),
    /* 2 FW_Accept_AEN */ bit(kFW, hbafw::FWO_ACCEPT_AEN),
    /* 3 FW_Access_Control */ bit(kFW, hbafw::FWO_ACCESS_CONTROL),
    /* 4 FW_Session_Mode */ bit(kFW, hbafw::FWO_SESSION_MODE),
    /* 5 FW_Initiator_Mode */ bit(kFW, hbafw::FWO_INITIATOR_MODE),
    /* 6 FW_Target_Mode */ bit(kFW, hbafw::FWO_TARGET_MODE),
    /* 7 FW_Fast_Posting */ bit(kFW, hbafw::FWO_FAST_POSTING),
    /* 8 FW_Sense_Buffer_Desc */ bit(kFW, hbafw::FWO_SENSE_BUFFER_DESC),
    /* 9 FW_ZIO_Enable_Mode */ bit(kFW, hbafw::FWO_ZIO_ENABLE_MODE),
    /* 10 AFW_Device_Timeouts */ bit(kAFW, hbafw::AFWO_DEVICE_TIMEOUTS, kInv),
    /* 11 AFW_Delayed_Ack (by chip) */ none(),
    /* 12 AFW_AutoConnect */ bit(kAFW, hbafw::AFWO_AUTOCONNECT, kInv),
    /* 13 AFW_Serlz_Task_Mngmt */ bit(kAFW, hbafw::AFWO_SERLZ_TASK_MNGMT),
    /* 14 Large_Frames */ none(),
    /* 15 DevType */ num(DEV_AT(deviceType), 2, 0, 0xFFFF),
    /* 16 ExeThrottle */ num(DEV_AT(exeThrottle), 2, 0, 65535),
    /* 17 FirstBurstLen */ num(DEV_AT(firstBurstSize), 2, 0, 32767),
    /* 18 IP_Fragmentation */ bit(kIP, hbafw::IPO_FRAGMENTATION, kInv),
    /* 19 IP_ARP_Redirect */ bit(kIP, hbafw::IPO_ARP_REDIRECT),
    /* 20 VLAN_Enable */ bit(kIP, hbafw::IPO_VLAN_ENABLE),
    /* 21 VLAN_User_Priority */ vlanPriority(IFW_AT(TCI)),
    /* 22 802.1pPriority */ vlanPriority(IFW_AT(TCI)),
    /* 23 VLAN_ID */ vlanId(IFW_AT(TCI)),
    /* 24 Gratuitous_ARP */ bit(kIP, hbafw::IPO_GRATUITOUS_ARP),
    /* 25 Enable_Type_of_Service */ bit(kIP, hbafw::IPO_TYPE_OF_SERVICE),
    /* 26 IPv4_TOS_ENABLE */ bit(kIP, hbafw::IPO_TYPE_OF_SERVICE),
    /* 27 Force_Negotiate_Main_iSCSI_Keys */ bit(kISCSI, hbafw::ISCSIO_FORCE_NEGOTIATE),
    /* 28 iSCSI_Send_Markers */ bit(kISCSI, hbafw::ISCSIO_SEND_MARKERS),
    /* 29 iSCSI_Header_Digests */ bit(kISCSI, hbafw::ISCSIO_HEADER_DIGESTS),
    /* 30 iSCSI_Data_Digests */ bit(kISCSI, hbafw::ISCSIO_DATA_DIGESTS),
    /* 31 iSCSI_Immediate_Data */ bit(kISCSI, hbafw::ISCSIO_IMMEDIATE_DATA),
    /* 32 iSCSI_Initial_R2T */ bit(kISCSI, hbafw::ISCSIO_INITIAL_R2T),
    /* 33 iSCSI_Data_Seq_In_Order */ bit(kISCSI, hbafw::ISCSIO_DATA_SEQ_IN_ORDER),
    /* 34 iSCSI_Data_PDU_In_Order */ bit(kISCSI, hbafw::ISCSIO_DATA_PDU_IN_ORDER),
    /* 35 iSCSI_CHAP_Auth */ bit(kISCSI, hbafw::ISCSIO_CHAP_AUTH),
    /* 36 iSCSI_Bidi_CHAP_Auth */ bit(kISCSI, hbafw::ISCSIO_BIDI_CHAP_AUTH),
    /* 37 iSCSI_Snack */ bit(kISCSI, hbafw::ISCSIO_SNACK),
    /* 38 iSCSI_Discovery_Logout */ bit(kISCSI, hbafw::ISCSIO_DISCOVERY_LOGOUT),
    /* 39 iSCSI_Strict_Login */ bit(kISCSI, hbafw::ISCSIO_STRICT_LOGIN),
    /* 40 iSCSI_Error_Recovery_Level */ bits(kISCSI, hbafw::ISCSIO_ERROR_RECOVERY_LEVEL, 3),
    /* 41 KeepAliveTO */ num(DEV_AT(keepAliveTimeout), 2, 0, 65535),
    /* 42 DefaultTime2Retain */ num(DEV_AT(DefaultTime2Retain), 2, 0, 65535),
    /* 43 DefaultTime2Wait */ num(DEV_AT(DefaultTime2Wait), 2, 0, 65535),
    /* 44 MaxBurstLen */ num(DEV_AT(maxBurstSize), 2, 1, 65535),
    /* 45 MaxOutstandingR2T */ num(DEV_AT(maxOutstandingR2T), 2, 1, 65535),
    /* 46 MaxRxDataSegmentLen */ num(DEV_AT(MaxRxDataSegmentLen), 2, 1, 65535),
    /* 47 Port */ num(DEV_AT(portNumber), 2, 0, 65535),
    /* 48 TCP_SLP_Use_DA */ bit(kTCP, hbafw::TCPO_SLP_USE_DA),
    /* 49 TCP_Auto_Discovery */ bit(kTCP, hbafw::TCPO_AUTO_DISCOVERY),
    /* 50 TCP_SLP_UA */ bit(kTCP, hbafw::TCPO_SLP_UA),
    /* 51 TCP_SLP_SA */ bit(kTCP, hbafw::TCPO_SLP_SA),
    /* 52 TCP_DHCP */ bit(kTCP, hbafw::TCPO_DHCP),
    /* 53 TCP_DNS_Via_DHCP */ bit(kTCP, hbafw::TCPO_DNS_VIA_DHCP),
    /* 54 TCP_SLP_DA_Via_DHCP */ bit(kTCP, hbafw::TCPO_SLP_DA_VIA_DHCP),
    /* 55 TCP_Nagle */ bit(kTCP, hbafw::TCPO_NAGLE, kInv),
    /* 56 TCP_Timer_Scale */ bits(kTCP, hbafw::TCPO_TIMER_SCALE, 7),
    /* 57 TCP_Time_Stamp */ bit(kTCP, hbafw::TCPO_TIME_STAMP),
    /* 58 TCP_Window_Scale_Enable */ bit(kTCP, hbafw::TCPO_WINDOW_SCALE_ENABLE, kInv),
    /* 59 TCP_Window_Scale */ num(IFW_AT(TCPWindowScaleFactor), 1, 0, 14),
    /* 60 iSCSI_Name */ text(IFW_AT(iSCSIName), 224, sizeof(INITFW::iSCSIName)),
    /* 61 iSCSI_Alias */ text(IFW_AT(Alias), 32, sizeof(INITFW::Alias)),
    /* 62 IP_Address */ anyAddress(IFW_AT(IPAddr)),
    /* 63 IP_Subnet_Mask */ anyAddress(IFW_AT(SubnetMask)),
    /* 64 IP_Gateway */ anyAddress(IFW_AT(Gateway)),
    /* 65 Primary_DNS */ anyAddress(DNS_AT(PrimaryDNS)),
    /* 66 Secondary_DNS */ anyAddress(DNS_AT(SecondaryDNS)),
    /* 67 Secondary_IP_Address */ anyAddress(kNoField),
    /* 68 SLP_Address */ anyAddress(IFW_AT(SLPDAAddr)),
    /* 69 ZIO */ num(IFW_AT(ZIO), 1, 2, 16),
    /* 70 Task_Management_Timeout */ num(DEV_AT(taskMngmntTimeout), 2, 0, 65535),
    /* 71 ENABLE_IPV4 */ bit(kIP, hbafw::IPO_ENABLE_IPV4),
    /* 72 ENABLE_IPV6 */ bit(kV6, hbafw::IPV6O_ENABLE_IPV6),
    /* 73 LOC_LINK_AUTO */ bit(kV6ADD, hbafw::IPV6AO_LOC_LINK_AUTO),
    /* 74 ROUTABLE_AUTO */ bit(kV6ADD, hbafw::IPV6AO_ROUTABLE_AUTO),
    /* 75 LDROUTER_AUTO */ bit(kV6ADD, hbafw::IPV6AO_LDROUTER_AUTO),
    /* 76 IPv6_Addr_Local_link */ ipv6Address(IFW_AT(IPv6InterfaceID)),
    /* 77 IPv6_Addr_Routable0 */ ipv6Address(IFW_AT(IPv6Address0)),
    /* 78 IPv6_Addr_Routable1 */ ipv6Address(IFW_AT(IPv6Address1)),
    /* 79 IPv6_Routable_Addr_1 */ ipv6Address(IFW_AT(IPv6Address0)),
    /* 80 IPv6_Routable_Addr_2 */ ipv6Address(IFW_AT(IPv6Address1)),
    /* 81 Default_IPv6_Router */ ipv6Address(IFW_AT(IPv6DefaultRouterIPAddr)),
    /* 82 IPv4TOS */ num(DEV_AT(IPv4TOS), 1, 0, 255),
    /* 83 IPv4TTL */ num(DEV_AT(IPv4TTL), 1, 0, 255),
    /* 84 IPv6_Port */ num(DEV_AT(IPv6PortNumber), 2, 0, 65535),
    /* 85 IPv6_VLAN_Tagging_Enable */ bit(kV6, hbafw::IPV6O_VLAN_ENABLE),
    /* 86 IPv6_Gratuitious_Neighbor_Ad_Enable */ bit(kV6, hbafw::IPV6O_GRATUITOUS_NEIGHBOR_AD),
    /* 87 IPv6_Redirect_Enable */ bit(kV6, hbafw::IPV6O_REDIRECT_ENABLE),
    /* 88 IPv6_TCP_RxWindowScale */ num(DEV_AT(IPv6TCPRxWindowScale), 1, 0, 14),
    /* 89 IPv6_Nagle */ bit(kV6TCP, hbafw::IPV6TCPO_NAGLE, kInv),
    /* 90 IPv6_TCP_Window_Scale_Enable */ bit(kV6TCP, hbafw::IPV6TCPO_WINDOW_SCALE_ENABLE, kInv),
    /* 91 IPV6_TCP_Timer_Scale */ bits(kV6TCP, hbafw::IPV6TCPO_TIMER_SCALE, 7),
    /* 92 IPv6_TCP_Time_Stamp */ bit(kV6TCP, hbafw::IPV6TCPO_TIME_STAMP),
    /* 93 IPv6_TCP_Window_Scale */ num(IFW_AT(IPv6TCPWindowScale), 1, 0, 14),
    /* 94 IPv6_VLAN_ID */ vlanId(IFW_AT(IPv6VLANTagControlInfo)),
    /* 95 IPv6_VLAN_User_Priority */ vlanPriority(IFW_AT(IPv6VLANTagControlInfo)),
    /* 96 IPv6_VLAN_Enable */ bit(kV6, hbafw::IPV6O_VLAN_ENABLE),
    /* 97 IPv6_Traffic_Class */ num(DEV_AT(IPv6TrafficClass), 1, 0, 255),
    /* 98 IPv6_Hop_Limit */ num(IFW_AT(IPv6HopLimit), 1, 0, 255),
    /* 99 IPv6_ND_Reachable_Timer */ num(IFW_AT(IPv6NDReachableTimeMSec), 4, 30000, kU32Max),
    /* 100 IPv6_ND_Retransmit_Timer */ num(IFW_AT(IPv6NDRetransTimerMSec), 4, 0, kU32Max),
    /* 101 IPv6_ND_Stale_Timeout */ num(IFW_AT(IPv6NDStaleTimeoutMSec), 4, 60000, kU32Max),
    /* 102 IPv6_DAD_Count */ num(IFW_AT(IPv6DadCount), 1, 0, 255),
    /* 103 IPv6_Router_Advertised_MTU */ num(IFW_AT(IPv6RouterAdvLinkMTU), 4, 0, kU32Max),
    /* 104 IPv4_Address_State */ addrState(IFW_AT(IPv4AddrState)),
    /* 105 IPv6_Link_Loc_Address_State */ addrState(IFW_AT(IPv6LinkLocalAddrState)),
    /* 106 IPv6_Address0_State */ addrState(IFW_AT(IPv6Address0State)),
    /* 107 IPv6_Address1_State */ addrState(IFW_AT(IPv6Address1State)),
    /* 108 IPv6_Default_Router_State */ routerState(IFW_AT(IPv6DefaultRouterState)),
    /* 109 IPv6_MCast_Listnr_Disco_Enable */ bit(kV6ADD, hbafw::IPV6AO_MCAST_LISTENER_DISCO),
    /* 110 Auto-neg_Link_Speed */ link(XRM_LINK_AUTO_NEGOTIATE),
    /* 111 Link_Speed */ link(XRM_LINK_SPEED_MASK),
    /* 112 Duplex_Full */ link(XRM_LINK_FLOW_CONTROL),
    /* 113 ACB_Version */ num(IFW_AT(ACBVersion), 1, 1, 2),
    /* 114 ENABLE_7320IPV4 */ bit(kIP, hbafw::IPO_ENABLE_IPV4),
    /* 115 K7Q_TCP_Max_Window_Size */ none(),
    /* 116 iSCSI Beaconing Test */ none(),
};

#undef IFW_AT
#undef DEV_AT
#undef DNS_AT

static_assert(sizeof kFields / sizeof kFields[0] == HBA_PARAM_ROWS);
// Known positions pin the layout: if a field is added, resized or padded in INITFW, or a row slips
// to another index, compilation stops here before wrong bytes can be read or written.
static_assert(kFields[PAR_IP_Gateway].offset == 55 && kFields[PAR_ZIO].offset == 775);
// 687 is where DeviceInfo starts in the image and 11 where iSCSIOptions starts in it, so this row
// must point at byte 698.
static_assert(kFields[PAR_iSCSI_Error_Recovery_Level].offset == 687 + 11);
// In the same way these two rows must lie at 687 + 13 = 700 and 687 + 35 = 722.
static_assert(kFields[PAR_TCP_DHCP].offset == 687 + 13 &&
              kFields[PAR_IPv6_Port].offset == 687 + 35);

// ---- Values -------------------------------------------------------------------------

// The row whose value slot a row uses.
constexpr uint32_t valueRowOf(uint32_t row) {
    // Rows that are two names for one field share one buffer, so a value entered under either name
    // is seen under both. The step is made once and not repeated, so the row named here must own
    // its value itself.
    switch (row) {
    case PAR_802_1pPriority: return PAR_VLAN_User_Priority;
    case PAR_Enable_Type_of_Service: return PAR_IPv4_TOS_ENABLE;
    case PAR_IPv6_Routable_Addr_1: return PAR_IPv6_Addr_Routable0;
    case PAR_IPv6_Routable_Addr_2: return PAR_IPv6_Addr_Routable1;
    default: return row;
    }
}

// Returns a reference to the pointer, so callers can free, replace or clear the buffer in place.
// Going through valueRowOf keeps the pointers of the sharing rows out of use.
void *&valueSlot(uint32_t row) { return HBAParam[valueRowOf(row)].value; }
bool holdsValue(uint32_t row) { return valueSlot(row) != nullptr; }

// A row without a value reads as 0, which is neither on nor off. Where a missing value must differ
// from the number 0, holdsValue has to be asked first. The buffer is read as a 32-bit number, so
// this suits numeric and on/off rows only.
uint32_t numberValue(uint32_t row) {
    uint32_t number = 0;
    if (holdsValue(row)) std::memcpy(&number, valueSlot(row), sizeof number);
    return number;
}

// The pointer is borrowed from the row and is null when it holds nothing; it must not be used
// after the row is set again or refused.
const char *textValue(uint32_t row) { return static_cast<const char *>(valueSlot(row)); }
const uint8_t *bytesValue(uint32_t row) { return static_cast<const uint8_t *>(valueSlot(row)); }

// A refused text leaves the row without a value.
uint32_t refuse(uint32_t row, uint32_t status) {
    // Freeing a null pointer does nothing, so an empty row may be refused as well. The pointer is
    // cleared at once, because holdsValue and later frees go by it. The status is handed back so a
    // set slot can refuse and return in one statement.
    std::free(valueSlot(row));
    valueSlot(row) = nullptr;
    return status;
}

// Stores 16 address bytes as the row's value, whatever the row's kind: the
// buffer of every kind that takes them is at least 16 bytes long, and all
// 16 are copied (an address holds zero bytes).
uint32_t storeAddress(uint32_t row, const uint8_t bytes[IP_ADDR_BYTES]) {
    const uint32_t status = paramAllocValue(&valueSlot(row), HBAParam[row].type);
    // The copy must not run after a failed allocation, since the slot may then have no buffer
    // behind it.
    if (status != NARL_STATUS_SUCCESS) return status;
    std::memcpy(valueSlot(row), bytes, IP_ADDR_BYTES);
    return NARL_STATUS_SUCCESS;
}

bool noText(const char *text) { return text == nullptr || text[0] == '\0'; }

// ---- Fields of the image ----------------------------------------------------------------

uint32_t readField(const INITFW *image, uint16_t offset, uint8_t width) {
    // Fields can sit at odd offsets, such as the gateway at byte 55, so wider values are copied
    // with memcpy; loading them through a cast pointer could be a misaligned access.
    const auto *base = reinterpret_cast<const uint8_t *>(image) + offset;
    switch (width) {
    case 1: return *base;
    case 2: {
        uint16_t value = 0;
        std::memcpy(&value, base, sizeof value);
        return value;
    }
    // Any width other than 1 and 2 is taken as four bytes, so a row of a family with width 0 must
    // not be read through here with its own width.
    default: {
        uint32_t value = 0;
        std::memcpy(&value, base, sizeof value);
        return value;
    }
    }
}

// Too large a value is cut to the field without notice; callers compare it with widthMax or the
// mask first.
void writeField(INITFW *image, uint16_t offset, uint8_t width, uint32_t value) {
    auto *base = reinterpret_cast<uint8_t *>(image) + offset;
    switch (width) {
    case 1: *base = static_cast<uint8_t>(value); break;
    case 2: {
        const auto narrow = static_cast<uint16_t>(value);
        std::memcpy(base, &narrow, sizeof narrow);
        break;
    }
    default: std::memcpy(base, &value, sizeof value); break;
    }
}

// One byte gives 255, two give 65535, and four the full 32-bit range, where the comparison in
// genToIfw can never refuse.
uint32_t widthMax(uint8_t width) { return width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : kU32Max; }

// Option and VLAN words are always handled whole: read here, changed in a copy and put back with
// writeWord, so the bits of the neighbouring rows survive.
uint16_t readWord(const INITFW *image, uint16_t offset) {
    return static_cast<uint16_t>(readField(image, offset, 2));
}
void writeWord(INITFW *image, uint16_t offset, uint16_t word) {
    writeField(image, offset, 2, word);
}

// The result points into the image and is not a copy, so writing through it changes the image. The
// offset must be a real one; kNoField would point far outside the field area.
XRMGT_IP_ADDR *addressAt(INITFW *image, uint16_t offset) {
    return reinterpret_cast<XRMGT_IP_ADDR *>(reinterpret_cast<uint8_t *>(image) + offset);
}

// ---- Which port a record belongs to ---------------------------------------------------

uint32_t applyingInstance = HBA_NO_INSTANCE;

// The table entry that is record, or whose image record is.
hbaEntry_t *entryOwning(const void *record) {
    // The search goes by pointer identity. An image copied out of the table is therefore not
    // recognised, and portOf then falls back to the port in use.
    if (record == nullptr) return nullptr;
    for (hbaEntry_t *entry : HBA_hbaTable) {
        if (entry == nullptr) continue;
        if (entry == record) return entry;
        // The test of IFW comes first because an entry whose image has not been loaded yet is
        // still a valid entry.
        if (entry->IFW != nullptr && &entry->IFW->IFW_image == record) return entry;
    }
    return nullptr;
}

// The port whose image (or entry) record is; the port in use for any other
// record.
hbaEntry_t *portOf(const void *record) {
    // The result can still be null, when no port is in use either; the callers test for that.
    hbaEntry_t *entry = entryOwning(record);
    return entry != nullptr ? entry : hbaparam::portInUse();
}

// The image of record: the port entry's image when record is a port entry
// of the table, else record itself.
INITFW *imageOf(void *record) {
    hbaEntry_t *entry = entryOwning(record);
    // entryOwning also answers with the entry when record is that entry's image, so the second
    // comparison is needed to tell the two apart. An entry without a loaded image gives null.
    if (entry != nullptr && static_cast<void *>(entry) == record)
        return entry->IFW != nullptr ? &entry->IFW->IFW_image : nullptr;
    // Anything that is not a table entry is taken to be an INITFW without a check, and a null
    // record stays null.
    return static_cast<INITFW *>(record);
}

// A null entry counts as no chip at all, so the negated test is true for it. Callers that act on
// "not a 7320" have to test for null themselves where that matters, as ipv4RowApplies does.
bool is7320(const hbaEntry_t *entry) {
    return entry != nullptr && entry->hbaModel == XRM_MODEL_7320;
}
bool is7330(const hbaEntry_t *entry) {
    return entry != nullptr && entry->hbaModel == XRM_MODEL_7330;
}
bool is7300(const hbaEntry_t *entry) {
    return entry != nullptr && entry->hbaModel == XRM_MODEL_7300;
}
// The predicate wants the slot number, so the entry's own tableInst is passed and the answer does
// not depend on which port is in use.
bool isK7Q(const hbaEntry_t *entry) {
    return entry != nullptr && hba_isK7Q(static_cast<uint32_t>(entry->tableInst)) != 0;
}

// A missing port and the K7Q family get the same refusal here, while gen2Suppression tells them
// apart.
uint32_t zioSupport(const hbaEntry_t *entry) {
    return (entry == nullptr || isK7Q(entry)) ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_SUCCESS;
}

// The missing port is reported before the chip is looked at, so its callers can tell "no adapter"
// from "not for this adapter".
uint32_t gen2Suppression(const hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    return isK7Q(entry) ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_SUCCESS;
}

// ---- Generic slots ------------------------------------------------------------------------

uint32_t noRead() { return NARL_STATUS_SUCCESS; }
// Success lets the loop of ParamsToIFW go on past rows that have nothing to store in the image; an
// error here would end the whole pass.
uint32_t noWrite(void *, void *) { return NARL_STATUS_SUCCESS; }
// Leaves the caller's buffer as it is, so what it held before the call is still there afterwards.
uint32_t noGet(void *, char *) { return NARL_STATUS_SUCCESS; }

// Writes an on/off value into the bits of a row: 1 on, 2 off, else 100.
uint32_t writeOnOff(INITFW *image, const FieldSpec &field, uint32_t value) {
    // The check slots of on/off rows mostly ask only whether a value is present, so this is where
    // a number such as 0 or 3 is turned away, before the word is touched.
    if (value != PARAM_VALUE_ON && value != PARAM_VALUE_OFF) return NARL_STATUS_CORE_ERR_INV;
    uint16_t word = readWord(image, field.offset);
    // The sense turns the user's answer into a bit: FW_Marker is kept as ClearIsOn, so "on" clears
    // FWO_MARKER and "off" sets it. Only the copied word changes until writeWord puts it back.
    hbafw::setBit(word, field.mask, value == PARAM_VALUE_ON, field.sense);
    writeWord(image, field.offset, word);
    return NARL_STATUS_SUCCESS;
}

// Uses the same mask and sense as writeOnOff, so what was written as on reads back as on. The
// result is 1 or 0 and not the stored 1 or 2 of a row value.
int bitOn(const INITFW *image, const FieldSpec &field) {
    return hbafw::bitIsOn(readWord(image, field.offset), field.mask, field.sense);
}

uint32_t setAnyAddressText(uint32_t row, const char *text) {
    // For these two rows an empty answer is a value of its own, sixteen zero bytes, and must be
    // tested before noText, which would refuse it. A null text is refused for them too.
    const bool emptyIsUnspecified = row == PAR_Secondary_DNS || row == PAR_Secondary_IP_Address;
    uint8_t bytes[IP_ADDR_BYTES] = {};
    if (text != nullptr && text[0] == '\0' && emptyIsUnspecified) return storeAddress(row, bytes);
    if (noText(text)) return refuse(row, NARL_STATUS_CORE_ERR_INV);
    const uint32_t status = IPaddStrToUint(text, bytes, IP_PROTO_ANY);
    // Whatever the parser objects to is reported as one status here, while setIPv6Text passes the
    // parser's own status on.
    if (status != NARL_STATUS_SUCCESS) return refuse(row, NARL_STATUS_CORE_ERR_IP_ADD_INV);
    return storeAddress(row, bytes);
}

// fe80::/10
bool isLinkLocal(const uint8_t bytes[IP_ADDR_BYTES]) {
    // Ten bits are compared: all of 0xFE and the top two of the next byte. For febf:: 0xBF & 0xC0
    // = 0x80, so it counts as link-local; for fec0:: the result is 0xC0 and it does not.
    return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

uint32_t setIPv6Text(uint32_t row, const char *text) {
    uint8_t bytes[IP_ADDR_BYTES] = {};
    if (noText(text)) return refuse(row, NARL_STATUS_CORE_ERR_INV);
    // Asking for IPv6 alone keeps an IPv4 text out of a field that is later written as an IPv6
    // address.
    const uint32_t status = IPaddStrToUint(text, bytes, IP_PROTO_V6);
    if (status != NARL_STATUS_SUCCESS) return refuse(row, status);
    return storeAddress(row, bytes);
}

// The set slot turns the user's text into the value of row R and does not touch the image. A
// sharing row is given the slot of its owner, so name, type and field description all come from
// the owning row.
template <uint32_t R>
uint32_t genSet(const char *text) {
    constexpr FieldSpec field = kFields[R];
    if constexpr (field.fam == Fam::AnyAddress) {
        return setAnyAddressText(R, text);
    } else if constexpr (field.fam == Fam::IPv6Address) {
        return setIPv6Text(R, text);
    } else if constexpr (field.fam == Fam::Text) {
        // A name or alias longer than its field is refused, never cut when
        // it is written; control characters never reach the port.
        if (paramCheckText(HBAParam[R].name, text, field.lo) != NARL_STATUS_SUCCESS)
            return refuse(R, NARL_STATUS_CORE_ERR_INV);
        return paramSetValue(text, HBAParam[R].type, &valueSlot(R));
    } else {
        // Numbers and on/off answers are read according to the row's type in HBAParam. Their range
        // is not judged here but in genCheck or when the value is written.
        return paramSetValue(text, HBAParam[R].type, &valueSlot(R));
    }
}

// Says whether row R has something worth applying. ParamsToIFW skips a row on any answer but
// success, so a row the user left alone simply falls out here.
template <uint32_t R>
uint32_t genCheck() {
    constexpr FieldSpec field = kFields[R];
    if (!holdsValue(R)) return NARL_STATUS_CORE_ERR_INV;
    if constexpr (field.fam == Fam::Number || field.fam == Fam::Bits ||
                  field.fam == Fam::VlanPriority || field.fam == Fam::VlanId) {
        const uint32_t value = numberValue(R);
        // The limits are those of kFields and not the min and max columns of HBAParam. For
        // FirstBurstLen, 40000 is within the table's 0xFFFF but above the 32767 used here, so it
        // is refused.
        if (value < field.lo || value > field.hi) return NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

// Copies a text value into a text field: at most field.lo characters, the
// rest of the field NUL bytes.
void writeText(INITFW *image, const FieldSpec &field, const char *value) {
    char *out = reinterpret_cast<char *>(image) + field.offset;
    // The field size comes second and the character limit last; swapped, a name field would be
    // filled to the wrong length.
    core::textToFixedField(out, field.hi, value, field.lo);
}

// Writes the value of row R into the image. The record may be the image or the port entry, which
// imageOf sorts out, and nothing is written unless both an image and a value are there.
template <uint32_t R>
uint32_t genToIfw(void *record, void * /*unused*/) {
    constexpr FieldSpec field = kFields[R];
    INITFW *image = imageOf(record);
    if (image == nullptr || !holdsValue(R)) return NARL_STATUS_CORE_ERR_INV;
    if constexpr (field.fam == Fam::Bit) {
        return writeOnOff(image, field, numberValue(R));
    } else if constexpr (field.fam == Fam::Number) {
        const uint32_t value = numberValue(R);
        // Cut to one byte, 300 would become 300 - 256 = 44 and look like a valid setting. The test
        // also covers callers that use this slot without the check slot.
        if (value > widthMax(field.width))
            return NARL_STATUS_CORE_ERR_INV;  // never cut to the field
        writeField(image, field.offset, field.width, value);
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::Bits) {
        const uint32_t value = numberValue(R);
        // Reading the field out of a word of all ones gives the largest number the mask can hold,
        // so no separate limit has to be kept in step with the mask.
        if (value > hbafw::fieldValue(0xFFFF, field.mask)) return NARL_STATUS_CORE_ERR_INV;
        uint16_t word = readWord(image, field.offset);
        hbafw::setFieldValue(word, field.mask, static_cast<uint16_t>(value));
        writeWord(image, field.offset, word);
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::VlanPriority || field.fam == Fam::VlanId) {
        const uint32_t value = numberValue(R);
        if (value > hbafw::fieldValue(0xFFFF, field.mask)) return NARL_STATUS_CORE_ERR_INV;
        // Priority and identifier live in the same word, so the current word is read first and
        // only one part is replaced; starting from zero would wipe the other row's setting.
        uint16_t tci = readWord(image, field.offset);
        if constexpr (field.fam == Fam::VlanPriority)
            hbafw::setVlanPriority(tci, static_cast<uint16_t>(value));
        else
            hbafw::setVlanId(tci, static_cast<uint16_t>(value));
        writeWord(image, field.offset, tci);
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::AnyAddress) {
        // Decided at compile time, so for Secondary_IP_Address the code that forms a pointer from
        // the offset is not even built.
        if constexpr (field.offset == kNoField) {
            return NARL_STATUS_CORE_ERR_INV;  // no field to write
        } else {
            hbafw::setAddressBytes(*addressAt(image, field.offset), bytesValue(R));
            return NARL_STATUS_SUCCESS;
        }
    } else if constexpr (field.fam == Fam::IPv6Address) {
        hbafw::setIPv6Address(*addressAt(image, field.offset), bytesValue(R));
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::Text) {
        writeText(image, field, textValue(R));
        return NARL_STATUS_SUCCESS;
    } else {
        // Families without a generic field report success and leave the image alone; rows that do
        // store something elsewhere bring their own slot.
        return NARL_STATUS_SUCCESS;
    }
}

// What comes back depends on the family: on/off and number rows return the value itself, address,
// text and state rows put it in out and return a status. A caller must know the row's kind to read
// the result.
template <uint32_t R>
uint32_t genGet(void *record, char *out) {
    constexpr FieldSpec field = kFields[R];
    INITFW *image = imageOf(record);
    if constexpr (field.fam == Fam::AnyAddress || field.fam == Fam::IPv6Address ||
                  field.fam == Fam::Text || field.fam == Fam::AddrState ||
                  field.fam == Fam::RouterState) {
        if (out == nullptr) return NARL_STATUS_CORE_ERR_INV;
        // The buffer is emptied before the image is looked for, so a missing image leaves a valid
        // empty text and not what was in the buffer before.
        out[0] = '\0';
    }
    // For a number row this 0 cannot be told from a field that really holds 0.
    if (image == nullptr) return 0;
    if constexpr (field.fam == Fam::Bit) {
        return static_cast<uint32_t>(bitOn(image, field));
    } else if constexpr (field.fam == Fam::Number) {
        return readField(image, field.offset, field.width);
    } else if constexpr (field.fam == Fam::Bits) {
        return hbafw::fieldValue(readWord(image, field.offset), field.mask);
    } else if constexpr (field.fam == Fam::VlanPriority) {
        return hbafw::vlanPriority(readWord(image, field.offset));
    } else if constexpr (field.fam == Fam::VlanId) {
        return hbafw::vlanId(readWord(image, field.offset));
    } else if constexpr (field.fam == Fam::AnyAddress) {
        // A row without a field leaves the text empty and still succeeds, so it shows as having no
        // address.
        if constexpr (field.offset != kNoField) {
            const XRMGT_IP_ADDR *address = addressAt(image, field.offset);
            if constexpr (R == PAR_IP_Address) {
                // The port address says its family in its Type word.
                hbafw::addressText(*address, out, IP_ADDR_STR_SIZE);
            } else {
                // The other addresses are formatted from their sixteen bytes alone; their Type
                // word is not consulted.
                IPaddToStr(address->IPAddress, out, IP_PROTO_ANY);
            }
        }
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::IPv6Address) {
        IPaddToStr(addressAt(image, field.offset)->IPAddress, out, IP_PROTO_V6);
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::Text) {
        // The alias has its own formatter working on the whole image, so the generic copy is used
        // for the other text row, the name.
        if constexpr (R == PAR_iSCSI_Alias) {
            hbafw::aliasText(*image, out, PARAM_TEXT_SIZE);
        } else {
            const char *name = reinterpret_cast<const char *>(image) + field.offset;
            // One character less than the field is copied, which leaves room for the end mark. The
            // buffer given by the caller must be as large as the field, since field.hi is passed
            // as its size.
            core::fixedFieldToText(out, field.hi, name, field.hi - 1);
        }
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::AddrState) {
        // The state byte is turned into words first and then copied with a bound, so a long text
        // is cut to the buffer and always ends properly.
        std::snprintf(
            out, PARAM_TEXT_SIZE, "%s",
            hbafw::addressStateText(static_cast<uint8_t>(readField(image, field.offset, 1))));
        return NARL_STATUS_SUCCESS;
    } else if constexpr (field.fam == Fam::RouterState) {
        std::snprintf(
            out, PARAM_TEXT_SIZE, "%s",
            hbafw::routerStateText(static_cast<uint8_t>(readField(image, field.offset, 1))));
        return NARL_STATUS_SUCCESS;
    } else {
        return 0;
    }
}

// On/off value of a row as the user sees it: the value it holds, else the
// current port's image. Used by the read slots that decide whether the IPv6
// rows are offered, so that a kept (empty) answer counts like the value kept.
bool effectiveOn(uint32_t row) {
    // A value being held wins over the image even when it says off. If the port has IPv6 on and
    // the user has just answered "off", the dependent rows already count it as off.
    if (holdsValue(row)) return numberValue(row) == PARAM_VALUE_ON;
    const hbaEntry_t *entry = hbaparam::portInUse();
    // Without a port or a loaded image the option counts as off, which hides the rows that depend
    // on it.
    if (entry == nullptr || entry->IFW == nullptr) return false;
    return bitOn(&entry->IFW->IFW_image, kFields[row]) != 0;
}

// The value itself, 1 for on or 2 for off, is the answer of a read slot, so an empty row needs a
// code of its own and cannot fall back to 0.
uint32_t heldOrNone(uint32_t row) {
    return holdsValue(row) ? numberValue(row) : HBA_ROW_NOT_APPLICABLE;
}

// ---- Rows with rules of their own ------------------------------------------------------------

// FW_ZIO_Enable_Mode and ZIO: not on the K7Q family.
template <uint32_t R>
uint32_t zioToIfw(void *record, void *unused) {
    // The port is found from the record being written, so the family test stays right when an
    // image other than the current port's is filled.
    if (zioSupport(portOf(record)) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    return genToIfw<R>(record, unused);
}

// AFW_Delayed_Ack: where the bit lives depends on the chip.
uint32_t readAFWDACK() { return NARL_STATUS_SUCCESS; }

uint32_t checkAFWDACK() {
    // Applicability comes before the missing value: on any chip but the 7320 the answer is "not
    // applicable" whether or not a value is held, and ParamsToIFW passes the row by.
    if (!is7320(hbaparam::portInUse())) return HBA_ROW_NOT_APPLICABLE;
    return holdsValue(PAR_AFW_Delayed_Ack) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

// The 7330 keeps this setting in bit 16 of a 32-bit word among the adapter's own parameters. There
// a set bit means on, the reverse of the two image words used for the other chips.
constexpr uint32_t kReservedDelayedAck = 0x00010000u;

uint32_t AFWDACKtoIFW(void *record, void * /*unused*/) {
    hbaEntry_t *entry = portOf(record);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!holdsValue(PAR_AFW_Delayed_Ack)) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t value = numberValue(PAR_AFW_Delayed_Ack);
    // checkAFWDACK does not look at the number, so it is tested here; the branches below need a
    // plain yes or no.
    if (value != PARAM_VALUE_ON && value != PARAM_VALUE_OFF) return NARL_STATUS_CORE_ERR_INV;
    const bool on = value == PARAM_VALUE_ON;
    // This branch comes before the image is looked up because the 7330's setting is not in the
    // image. The rest of the word is kept, and the adapter parameters get their own modified mark
    // since the image's mark does not cover them.
    if (is7330(entry)) {
        if (entry->hbaParms == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
        HBALEVELPARAMS &params = entry->hbaParms->hbaParms;
        const uint32_t word = params.ReservedTCPConfig;
        params.ReservedTCPConfig =
            on ? (word | kReservedDelayedAck) : (word & ~kReservedDelayedAck);
        entry->hbaParms->modified = 1;
        return NARL_STATUS_SUCCESS;
    }
    INITFW *image = imageOf(record);
    if (image == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The 7300 has the bit in addFWOptions, the remaining chips in TCPOptions. Both are "disable"
    // bits, so on clears them; the getter below must pick the same word for the same chip.
    if (is7300(entry)) {
        uint16_t word = image->addFWOptions;
        hbafw::setBit(word, hbafw::AFWO_DELAYED_ACK_7300, on, Sense::ClearIsOn);
        image->addFWOptions = word;
    } else {
        uint16_t word = image->DeviceInfo.TCPOptions;
        hbafw::setBit(word, hbafw::TCPO_DELAYED_ACK, on, Sense::ClearIsOn);
        image->DeviceInfo.TCPOptions = word;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t getAFWDACK(void *record, char * /*out*/) {
    const hbaEntry_t *entry = portOf(record);
    // The return value normally is 1 or 0; with no port at all it is a status, so callers that
    // expect a plain flag need a port.
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (is7330(entry)) {
        if (entry->hbaParms == nullptr) return 0;
        return (entry->hbaParms->hbaParms.ReservedTCPConfig & kReservedDelayedAck) != 0 ? 1 : 0;
    }
    const INITFW *image = imageOf(record);
    if (image == nullptr) return 0;
    // The order of chip tests mirrors AFWDACKtoIFW, with the 7330 already handled above; changing
    // the place in one function means changing it in the other.
    if (is7300(entry))
        return static_cast<uint32_t>(
            hbafw::bitIsOn(image->addFWOptions, hbafw::AFWO_DELAYED_ACK_7300, Sense::ClearIsOn));
    return static_cast<uint32_t>(
        hbafw::bitIsOn(image->DeviceInfo.TCPOptions, hbafw::TCPO_DELAYED_ACK, Sense::ClearIsOn));
}

// AFW_Serlz_Task_Mngmt: 7320 chip only.
uint32_t checkAFW_Serlz_Task_Mngmt() {
    // The chip is asked first, so on other chips the row is "not applicable" even with a value
    // held, and only on a 7320 does a missing value count as invalid.
    if (!is7320(hbaparam::portInUse())) return HBA_ROW_NOT_APPLICABLE;
    return genCheck<PAR_AFW_Serlz_Task_Mngmt>();
}

uint32_t AFW_Serlz_Task_MngmttoIFW(void *record, void *unused) {
    // Uses the port of the record, while the check above has no record and asks for the port in
    // use; within ParamsToIFW both come to the same port.
    if (!is7320(portOf(record))) return HBA_ROW_NOT_APPLICABLE;
    return genToIfw<PAR_AFW_Serlz_Task_Mngmt>(record, unused);
}

// Large_Frames: on writes an MTU of 9000, off 1500.
uint32_t Large_FramestoIFW(void *record, void * /*unused*/) {
    INITFW *image = imageOf(record);
    if (image == nullptr || !holdsValue(PAR_Large_Frames)) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t value = numberValue(PAR_Large_Frames);
    // The check slot of this row only asks whether a value is held, so numbers other than on and
    // off are stopped here.
    if (value != PARAM_VALUE_ON && value != PARAM_VALUE_OFF) return NARL_STATUS_CORE_ERR_INV;
    hbafw::setLargeFrames(*image, value == PARAM_VALUE_ON);
    return NARL_STATUS_SUCCESS;
}

uint32_t getLarge_Frames(void *record, char * /*out*/) {
    const INITFW *image = imageOf(record);
    // No image reads as off, the same answer as for an image with the normal frame size.
    return image != nullptr ? static_cast<uint32_t>(hbafw::largeFramesOn(*image)) : 0;
}

// ExeThrottle: not on the K7Q family.
uint32_t setExeThrottle(const char *text) {
    // Refusing also frees a value that was held before, so one entered for another port cannot be
    // applied on a K7Q adapter later.
    if (gen2Suppression(hbaparam::portInUse()) != NARL_STATUS_SUCCESS)
        return refuse(PAR_ExeThrottle, NARL_STATUS_CORE_ERR_INV);
    return genSet<PAR_ExeThrottle>(text);
}

uint32_t checkExeThrottle() {
    // The family is tested again at check time, because the port in use may have changed since the
    // value was set.
    if (gen2Suppression(hbaparam::portInUse()) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    return genCheck<PAR_ExeThrottle>();
}

uint32_t ExeThrottletoIFW(void *record, void *unused) {
    // The last of the three tests goes by the port that owns the record, so the slot also holds
    // when it is called directly for a port that is not the current one.
    if (gen2Suppression(portOf(record)) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    return genToIfw<PAR_ExeThrottle>(record, unused);
}

// iSCSI_Name: the value holds a whole name (the 224 characters the image
// takes), so that a long name is neither cut when it is kept nor when it is
// applied; a longer one is refused.
constexpr size_t kNameValueSize = sizeof(INITFW::iSCSIName);

uint32_t setiSCSI_Name(const char *text) {
    const uint32_t row = PAR_iSCSI_Name;
    if ((HBAParam[row].type & PARAM_TYPE_READ_ONLY) != 0 || text == nullptr)
        return refuse(row,
                      text == nullptr ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_INTERNAL_NO_BUFFER);
    // The whole text is judged before the old value is freed and the new one copied; a refused
    // name leaves the row empty and not with the previous name.
    if (paramCheckText(HBAParam[row].name, text, kFields[row].lo) != NARL_STATUS_SUCCESS)
        return refuse(row, NARL_STATUS_CORE_ERR_INV);
    // The old buffer is freed before the new one is requested, so if memory runs out the row has
    // no value and the calloc result, null, shows just that.
    std::free(valueSlot(row));
    valueSlot(row) = std::calloc(1, kNameValueSize);
    if (valueSlot(row) == nullptr) return NARL_STATUS_INTERNAL_NO_BUFFER;
    // calloc has zeroed the buffer and the copy stops one byte short of its end, so the value
    // always ends in a NUL whatever the length of the text.
    std::strncpy(static_cast<char *>(valueSlot(row)), text, kNameValueSize - 1);
    return NARL_STATUS_SUCCESS;
}

uint32_t checkiSCSI_Name() {
    if (!holdsValue(PAR_iSCSI_Name)) return NARL_STATUS_CORE_ERR_INV;
    // The limit is inclusive: a name of 224 characters passes and one of 225 does not.
    return std::strlen(textValue(PAR_iSCSI_Name)) <= kFields[PAR_iSCSI_Name].lo
               ? NARL_STATUS_SUCCESS
               : NARL_STATUS_CORE_ERR_INV;
}

// ENABLE_IPV4 (every chip but the 7320) and ENABLE_7320IPV4 (the 7320 only).
template <uint32_t R>
bool ipv4RowApplies(const hbaEntry_t *entry) {
    // The null test must come first: without a port !is7320 is true, and ENABLE_IPV4 would seem to
    // apply.
    if (entry == nullptr) return false;
    // For a known port exactly one of the two rows applies. Both map onto the same bit of
    // IPOptions, so this split keeps one pass over the table from writing it twice with different
    // answers.
    return R == PAR_ENABLE_7320IPV4 ? is7320(entry) : !is7320(entry);
}

template <uint32_t R>
uint32_t readIPv4Enable() {
    // On the wrong chip the held value is not even looked at, so a left-over answer cannot make
    // the row appear.
    if (!ipv4RowApplies<R>(hbaparam::portInUse())) return HBA_ROW_NOT_APPLICABLE;
    return heldOrNone(R);
}

template <uint32_t R>
uint32_t setIPv4Enable(const char *text) {
    // The value goes too, not just the new text, so the row that does not apply on this chip
    // cannot carry an old answer into the image.
    if (!ipv4RowApplies<R>(hbaparam::portInUse())) return refuse(R, HBA_ROW_NOT_APPLICABLE);
    return genSet<R>(text);
}

template <uint32_t R>
uint32_t checkIPv4Enable() {
    // "Not applicable" and "no value" are kept apart for callers that report them; ParamsToIFW
    // skips the row either way.
    if (!ipv4RowApplies<R>(hbaparam::portInUse())) return HBA_ROW_NOT_APPLICABLE;
    return holdsValue(R) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

// The chip test uses the port whose image is written, whatever slot the
// image's Instance byte names.
template <uint32_t R>
uint32_t IPv4EnabletoIFW(void *record, void *unused) {
    // Any failure of this slot ends ParamsToIFW, but the check slot has filtered the same two
    // cases by then, so this matters to callers that use the slot on its own.
    if (!ipv4RowApplies<R>(portOf(record)) || !holdsValue(R)) return HBA_ROW_NOT_APPLICABLE;
    return genToIfw<R>(record, unused);
}

template <uint32_t R>
uint32_t getIPv4Enable(void *record, char *out) {
    // The answer for the wrong chip travels in the same return value as the bit, so callers have
    // to compare it with HBA_ROW_NOT_APPLICABLE before taking it as on or off.
    if (!ipv4RowApplies<R>(portOf(record))) return HBA_ROW_NOT_APPLICABLE;
    const uint32_t value = genGet<R>(record, out);
    if constexpr (R == PAR_ENABLE_IPV4) {
        APP_TRACE(TRACE_ENTRY, "getENABLE_IPV4: Value in val is %d\n", static_cast<int>(value));
    }
    return value;
}

// ENABLE_IPV6: where IPv6 is suppressed, only "off" passes.
uint32_t readENABLE_IPV6() { return heldOrNone(PAR_ENABLE_IPV6); }

uint32_t checkENABLE_IPV6() {
    // The missing value is tested before the port, since the comparison at the end would read it
    // as 0 and give the same refusal only on suppressed ports.
    if (!holdsValue(PAR_ENABLE_IPV6)) return NARL_STATUS_CORE_ERR_INV;
    const hbaEntry_t *entry = hbaparam::portInUse();
    // Without a port there is nothing to say that IPv6 is suppressed, so any held value passes; on
    // a port that supports IPv6 both on and off do.
    if (entry == nullptr || hba_suppress_IPv6(entry) == 0) return NARL_STATUS_SUCCESS;
    return numberValue(PAR_ENABLE_IPV6) == PARAM_VALUE_OFF ? NARL_STATUS_SUCCESS
                                                           : NARL_STATUS_CORE_ERR_INV;
}

// The auto-configuration rows are offered only while IPv6 is (being) enabled.
template <uint32_t R>
uint32_t readAutoConfig() {
    // The switch is taken from effectiveOn, so an answer to ENABLE_IPV6 given earlier in the same
    // pass decides at once, before anything reaches the image. That requires row 72 to be read
    // before rows 73 to 75.
    if (!effectiveOn(PAR_ENABLE_IPV6)) return NARL_STATUS_CORE_ERR_INV;
    return heldOrNone(R);
}

// An address row is offered only while IPv6 is (being) enabled and the
// matching automatic configuration is off.
template <uint32_t AutoRow>
uint32_t readIPv6AddressRow() {
    // Both conditions use pending answers before the image. If IPv6 is on and the user has just
    // turned ROUTABLE_AUTO off, the routable address rows open up although the image still says
    // automatic.
    if (!effectiveOn(PAR_ENABLE_IPV6) || effectiveOn(AutoRow)) return NARL_STATUS_CORE_ERR_INV;
    return NARL_STATUS_SUCCESS;
}

// IPv6_Addr_Local_link: only fe80::/64 (or a zero prefix) is taken; the
// image keeps the interface identifier, bytes 8-15.
uint32_t setIPv6_Addr_Local_link(const char *text) {
    const uint32_t row = PAR_IPv6_Addr_Local_link;
    // The address is stored first and its prefix judged afterwards on the stored bytes, so the
    // refusal below has to free it again.
    const uint32_t status = setIPv6Text(row, text);
    if (status != NARL_STATUS_SUCCESS) return status;
    static const uint8_t kLinkLocalPrefix[8] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0};
    static const uint8_t kZeroPrefix[8] = {};
    const uint8_t *bytes = bytesValue(row);
    // All eight prefix bytes must match one of the two patterns. fe80::1 and ::1234 pass;
    // fe80:0:0:1::1 has a 1 in byte 7 and is refused, although it lies within fe80::/10.
    if (std::memcmp(bytes, kLinkLocalPrefix, 8) != 0 && std::memcmp(bytes, kZeroPrefix, 8) != 0)
        return refuse(row, NARL_STATUS_CORE_ERR_INV);
    return NARL_STATUS_SUCCESS;
}

// Takes the place of the generic address slot, which would treat the interface identifier as a
// full XRMGT_IP_ADDR record and write past its end.
uint32_t IPv6_Addr_Local_linktoIFW(void *record, void * /*unused*/) {
    INITFW *image = imageOf(record);
    if (image == nullptr || !holdsValue(PAR_IPv6_Addr_Local_link)) return NARL_STATUS_CORE_ERR_INV;
    // Adding 8 skips the prefix, which is not kept in the image. For fe80::1 the bytes written are
    // seven zeros and a 1; getIPv6_Addr_Local_link builds the full address from them again.
    std::memcpy(image->IPv6InterfaceID, bytesValue(PAR_IPv6_Addr_Local_link) + 8,
                sizeof image->IPv6InterfaceID);
    return NARL_STATUS_SUCCESS;
}

// Routable addresses: a link-local address is refused.
template <uint32_t R>
uint32_t setRoutable(const char *text) {
    const uint32_t status = setIPv6Text(R, text);
    if (status != NARL_STATUS_SUCCESS) return status;
    // The test needs the parsed bytes, so the value is stored first and dropped when it turns out
    // to be link-local. An address such as fe80::1 thus leaves the row empty.
    if (isLinkLocal(bytesValue(R))) return refuse(R, NARL_STATUS_CORE_ERR_INV);
    return NARL_STATUS_SUCCESS;
}

// The link rows act on the port entry's link word.
hbaEntry_t *linkEntry(void *record) { return portOf(record); }

// Turning auto-negotiation on offers both duplex modes, so the three bits are set together and
// also cleared together.
constexpr uint16_t kAutoNegBits =
    XRM_LINK_AUTO_NEGOTIATE | XRM_LINK_FULL_DUPLEX | XRM_LINK_HALF_DUPLEX;

// Tests presence alone. The rows that use it judge the number when they write it, or accept any
// number.
template <uint32_t R>
uint32_t checkHeld() {
    return holdsValue(R) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

// ACB_Version, K7Q_TCP_Max_Window_Size and the beaconing row.
bool k7qOnly(const hbaEntry_t *entry) {
    // False covers a missing port as well as another family. The trace line records why the slot
    // gave up, since the callers return only a general status.
    if (isK7Q(entry)) return true;
    APP_TRACE(TRACE_ENTRY, "Not an K7Q adapter,so exiting the function.\n");
    return false;
}

uint32_t readK7QWINSIZ() { return NARL_STATUS_SUCCESS; }

uint32_t setK7QWINSIZ(const char *text) {
    const uint32_t row = PAR_K7Q_TCP_Max_Window_Size;
    // The family is tested before the text, so on other adapters even an empty answer is invalid;
    // on a K7Q an empty answer means the user passed the row by.
    if (!k7qOnly(hbaparam::portInUse())) return refuse(row, NARL_STATUS_CORE_ERR_INV);
    if (noText(text)) return refuse(row, HBA_ROW_NOT_APPLICABLE);
    return paramSetValue(text, HBAParam[row].type, &valueSlot(row));
}

uint32_t checkK7QWINSIZ() {
    const uint32_t row = PAR_K7Q_TCP_Max_Window_Size;
    if (!k7qOnly(hbaparam::portInUse())) return NARL_STATUS_CORE_ERR_INV;
    if (!holdsValue(row)) return NARL_STATUS_CORE_ERR_INV;
    // 65535 is the largest window the image can take, because the write slot narrows the number to
    // 16 bits.
    return numberValue(row) <= 0xFFFF ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t K7QWINSIZtoIFW(void *record, void * /*unused*/) {
    const uint32_t row = PAR_K7Q_TCP_Max_Window_Size;
    if (!k7qOnly(portOf(record))) return NARL_STATUS_CORE_ERR_INV;
    INITFW *image = imageOf(record);
    if (image == nullptr || !holdsValue(row)) return HBA_ROW_NOT_APPLICABLE;
    // Tested again before the cast: 65536 narrowed to 16 bits would be written as a window of 0.
    if (numberValue(row) > 0xFFFF) return NARL_STATUS_CORE_ERR_INV;
    hbafw::setK7qWindowSize(*image, static_cast<uint16_t>(numberValue(row)));
    return NARL_STATUS_SUCCESS;
}

uint32_t getK7QWINSIZ(void *record, char * /*out*/) {
    // The refusal comes back in place of the window size, so a caller must know it has a K7Q
    // adapter before it uses the number.
    if (!k7qOnly(portOf(record))) return NARL_STATUS_CORE_ERR_INV;
    const INITFW *image = imageOf(record);
    return image != nullptr ? hbafw::k7qWindowSize(*image) : 0;
}

}  // namespace

// ---- Slots called by name ------------------------------------------------------------------

uint32_t AUTONEGtoIFW(void *entry, void * /*unused*/) {
    // The record may be the port entry or its image; linkEntry finds the entry in both cases,
    // which is where the link word is kept.
    hbaEntry_t *port = linkEntry(entry);
    if (port == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!holdsValue(PAR_Auto_neg_Link_Speed)) return NARL_STATUS_CORE_ERR_INV;
    // A reference into the port entry, so the assignments below change the port's setting directly
    // and leave the speed and flow-control bits as they were.
    uint16_t &word = port->portConfigParams.autoNegFlowCntlLinkSpd;
    if (numberValue(PAR_Auto_neg_Link_Speed) == PARAM_VALUE_ON) {
        word = static_cast<uint16_t>(word | kAutoNegBits);
    } else {
        // Off first clears all three bits and then sets full duplex again, so a fixed link is
        // never left without a duplex mode or set to half.
        word = static_cast<uint16_t>((word & ~kAutoNegBits) | XRM_LINK_FULL_DUPLEX);
    }
    // The link word has a mark of its own because it is not part of the image; without it the
    // change would sit in the entry unnoticed.
    port->portConfigParams.linkModified = 1;
    return NARL_STATUS_SUCCESS;
}

uint32_t getAUTONEG(void *entry, char * /*out*/) {
    const hbaEntry_t *port = linkEntry(entry);
    if (port == nullptr) return 0;
    // Only the auto-negotiation bit decides; the duplex bits, which are also set on a fixed link,
    // say nothing about it.
    return (port->portConfigParams.autoNegFlowCntlLinkSpd & XRM_LINK_AUTO_NEGOTIATE) != 0 ? 1 : 0;
}

uint32_t Link_SpeedtoIFW(void *entry, void * /*unused*/) {
    hbaEntry_t *port = linkEntry(entry);
    if (port == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!holdsValue(PAR_Link_Speed)) return NARL_STATUS_CORE_ERR_INV;
    uint16_t speed = 0;
    // The choice numbers do not follow the speeds: 1 is 100M and 2 is 10M. Any other number leaves
    // speed at 0, which clears the speed bits below. getLink_Speed must use the same numbers.
    switch (numberValue(PAR_Link_Speed)) {
    case 1: speed = XRM_LINK_SPEED_100M; break;
    case 2: speed = XRM_LINK_SPEED_10M; break;
    case 3: speed = XRM_LINK_SPEED_1G; break;
    case 4: speed = XRM_LINK_SPEED_10G; break;
    case 5: speed = XRM_LINK_SPEED_MASK; break;  // every speed: auto-negotiated
    default: break;
    }
    uint16_t &word = port->portConfigParams.autoNegFlowCntlLinkSpd;
    // The old speed bits are cleared before the new one is put in; otherwise a change from 1G to
    // 100M would leave both set and read back as 1G.
    word = static_cast<uint16_t>((word & ~XRM_LINK_SPEED_MASK) | speed);
    port->portConfigParams.linkModified = 1;
    return NARL_STATUS_SUCCESS;
}

uint32_t getLink_Speed(void *entry, char * /*out*/) {
    const hbaEntry_t *port = linkEntry(entry);
    if (port == nullptr) return 0;
    const uint16_t word = port->portConfigParams.autoNegFlowCntlLinkSpd;
    // The fastest speed is tested first, so a word with several bits gives the highest of them.
    // Choice 5 sets every speed bit and therefore reads back as 4. With no bit set the answer is
    // 0.
    if ((word & XRM_LINK_SPEED_10G) != 0) return 4;
    if ((word & XRM_LINK_SPEED_1G) != 0) return 3;
    if ((word & XRM_LINK_SPEED_100M) != 0) return 1;
    if ((word & XRM_LINK_SPEED_10M) != 0) return 2;
    return 0;
}

uint32_t Duplex_FulltoIFW(void *entry, void * /*unused*/) {
    hbaEntry_t *port = linkEntry(entry);
    if (port == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!holdsValue(PAR_Duplex_Full)) return NARL_STATUS_CORE_ERR_INV;
    uint16_t &word = port->portConfigParams.autoNegFlowCntlLinkSpd;
    // The bit this row switches is XRM_LINK_FLOW_CONTROL; the duplex bits are handled by
    // AUTONEGtoIFW.
    if (numberValue(PAR_Duplex_Full) == PARAM_VALUE_ON)
        word = static_cast<uint16_t>(word | XRM_LINK_FLOW_CONTROL);
    else
        word = static_cast<uint16_t>(word & ~XRM_LINK_FLOW_CONTROL);
    port->portConfigParams.linkModified = 1;
    return NARL_STATUS_SUCCESS;
}

uint32_t getDuplex_Full(void *entry, char * /*out*/) {
    const hbaEntry_t *port = linkEntry(entry);
    if (port == nullptr) return 0;
    // Reads the same flow-control bit that Duplex_FulltoIFW writes, so the row shows what it last
    // stored.
    return (port->portConfigParams.autoNegFlowCntlLinkSpd & XRM_LINK_FLOW_CONTROL) != 0 ? 1 : 0;
}

uint32_t getIPv6_Addr_Local_link(void *image, char *out) {
    if (out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The text is emptied before the image is looked up, so a port without an image gives an empty
    // address together with success.
    out[0] = '\0';
    const INITFW *record = imageOf(image);
    // The image has only the interface identifier, so the text is composed anew; the generic
    // getter would read it as a sixteen-byte address.
    if (record != nullptr) buildLLAddress(record, out, nullptr);
    return NARL_STATUS_SUCCESS;
}

// One function serves rows 77 and 79, two names for the same address field, and it can also be
// called by name from outside the table.
uint32_t getIPv6_Addr_Routable0(void *image, char *out) {
    return genGet<PAR_IPv6_Addr_Routable0>(image, out);
}

// The same arrangement for rows 78 and 80 and the second routable address.
uint32_t getIPv6_Addr_Routable1(void *image, char *out) {
    return genGet<PAR_IPv6_Addr_Routable1>(image, out);
}

uint32_t set_beacon(const char *text) {
    // An empty answer drops a value held before, so an earlier "on" is not kept when the user
    // passes the row by.
    if (noText(text)) return refuse(PORT_ISCSI_BEACONING, HBA_ROW_NOT_APPLICABLE);
    return paramSetValue(text, HBAParam[PORT_ISCSI_BEACONING].type,
                         &HBAParam[PORT_ISCSI_BEACONING].value);
}

uint32_t check_beacon() {
    const char *value = static_cast<const char *>(HBAParam[PORT_ISCSI_BEACONING].value);
    if (value == nullptr || value[0] == '\0') {
        APP_TRACE(TRACE_ENTRY, "HBAParam[PORT_ISCSI_BEACONING].value is NULL\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The comparison is exact and minds the case: "on" and "off" pass, while "On" or "on " with a
    // blank is refused.
    return (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0)
               ? NARL_STATUS_SUCCESS
               : NARL_STATUS_CORE_ERR_INV;
}

// ---- The table ------------------------------------------------------------------------------

namespace {

// Short names that keep each table row on a line or two. The kind tells the value functions how to
// parse the text and how large a buffer the row needs.
constexpr uint32_t K_NUM = PARAM_KIND_NUMBER;
constexpr uint32_t K_TEXT = PARAM_KIND_TEXT;
constexpr uint32_t K_ONOFF = PARAM_KIND_ON_OFF;
constexpr uint32_t K_IP = PARAM_KIND_IP_ADDRESS;
constexpr uint32_t K_IP6 = PARAM_KIND_IPV6_ADDRESS;
constexpr uint32_t K_UNS = PARAM_KIND_UNSIGNED;
// Added to a kind with |, since the type column carries the kind and this flag together; code that
// looks at the kind must not compare the whole column.
constexpr uint32_t RO = PARAM_TYPE_READ_ONLY;
// The reset column decides which mark ParamsToIFW leaves on the image: a row with this value asks
// for a reset, the others just record a change.
constexpr uint32_t RST = HBA_ROW_RESET_NEEDED;
constexpr uint32_t NRST = HBA_ROW_NO_RESET;
constexpr uint32_t HID = HBA_GRP_HIDDEN;

// Bit sets of the groups a row belongs to. A row is chosen when it has all bits of the requested
// mask, so adding a bit to one of these names puts each row that uses it into that group.
constexpr uint32_t G_FW = HBA_GRP_FIRMWARE | HBA_GRP_ADVANCED | HBA_GRP_NEW_FIRMWARE;
constexpr uint32_t G_DEV = HBA_GRP_DEVICE | HBA_GRP_ADVANCED | HBA_GRP_NEW_FIRMWARE;
constexpr uint32_t G_ISCSI = HBA_GRP_ISCSI | HBA_GRP_ADVANCED | HBA_GRP_NEW_ISCSI;
constexpr uint32_t G_ADV4 = HBA_GRP_ADVANCED | HBA_GRP_NEW_IPV4;
// Carries the IPv6 mark along with the advanced group, so a mask of both picks the IPv6 rows
// without the IPv4 ones of G_ADV4.
constexpr uint32_t G_ADV6 = HBA_GRP_ADVANCED | HBA_GRP_IPV6_MARK | HBA_GRP_NEW_IPV6;
constexpr uint32_t G_IPV6 = HBA_GRP_IPV6 | HBA_GRP_NEW_IPV6;
constexpr uint32_t G_IPV6_BASIC = HBA_GRP_NETWORK | HBA_GRP_BASIC | HBA_GRP_IPV6 | HBA_GRP_NEW_IPV6;
constexpr uint32_t G_NET_BASIC4 = HBA_GRP_NETWORK | HBA_GRP_BASIC | HBA_GRP_NEW_IPV4;
constexpr uint32_t G_NET_ADV4 = HBA_GRP_NETWORK | HBA_GRP_ADVANCED | HBA_GRP_NEW_IPV4;

}  // namespace

// A row of a family: every slot generic.
#define ROW(id, name, kw, type, reset, flags, min, max)                                \
    {                                                                                  \
        id, name, kw, name, nullptr, type, reset, &noRead, &genSet<id>, &genCheck<id>, \
            &genToIfw<id>, &genGet<id>, nullptr, flags, min, max                       \
    }
// A family row that shares the value and slots of another row.
#define SHARED_ROW(id, owner, name, kw, type, reset, flags, min, max)                        \
    {                                                                                        \
        id, name, kw, name, nullptr, type, reset, &noRead, &genSet<owner>, &genCheck<owner>, \
            &genToIfw<owner>, &genGet<owner>, nullptr, flags, min, max                       \
    }
// A row with slots of its own.
#define SPECIAL_ROW(id, name, kw, type, reset, flags, min, max, read, set, check, toIfw, get)   \
    {                                                                                           \
        id, name, kw, name, nullptr, type, reset, read, set, check, toIfw, get, nullptr, flags, \
            min, max                                                                            \
    }

// A row's position must equal its id, because the slots index both this table and kFields with the
// row number. The extra last row, with PARAM_END_ID, stops the loops over the table. Values start
// as null and are owned by the rows.
paramEntry_t HBAParam[HBA_PARAM_ROWS + 1] = {
    ROW(0, "FW_Marker", "FWM", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(1, "FW_Stat_Alarm", "FWSA", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(2, "FW_Accept_AEN", "FWAAEN", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(3, "FW_Access_Control", "FWAC", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(4, "FW_Session_Mode", "FWSM", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(5, "FW_Initiator_Mode", "FWIM", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(6, "FW_Target_Mode", "FWTM", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(7, "FW_Fast_Posting", "FWP", K_ONOFF | RO, RST, G_FW, 0, 1),
    ROW(8, "FW_Sense_Buffer_Desc", "FWSB", K_ONOFF | RO, RST, G_FW, 0, 1),
    SPECIAL_ROW(9, "FW_ZIO_Enable_Mode", "ZIOE", K_ONOFF, RST, G_FW, 0, 1, &noRead, &genSet<9>,
                &genCheck<9>, &zioToIfw<9>, &genGet<9>),
    ROW(10, "AFW_Device_Timeouts", "AFWDT", K_ONOFF, RST, G_FW, 0, 1),
    SPECIAL_ROW(11, "AFW_Delayed_Ack", "AFDACK", K_ONOFF, NRST,
                HBA_GRP_FIRMWARE | HBA_GRP_ADVANCED | HBA_GRP_NEW_IPV4, 0, 1, &readAFWDACK,
                &genSet<11>, &checkAFWDACK, &AFWDACKtoIFW, &getAFWDACK),
    ROW(12, "AFW_AutoConnect", "AFWA", K_ONOFF, RST, G_FW, 0, 1),
    SPECIAL_ROW(13, "AFW_Serlz_Task_Mngmt", "AFWSTM", K_ONOFF, RST,
                HBA_GRP_ADVANCED_2 | HBA_GRP_NEW_FIRMWARE, 0, 1, &noRead, &genSet<13>,
                &checkAFW_Serlz_Task_Mngmt, &AFW_Serlz_Task_MngmttoIFW, &genGet<13>),
    SPECIAL_ROW(14, "Large_Frames", "LRGFRM", K_ONOFF, RST,
                HBA_GRP_DEVICE | HBA_GRP_ADVANCED_2 | HBA_GRP_NEW_FIRMWARE, 0, 1, &noRead,
                &genSet<14>, &checkHeld<14>, &Large_FramestoIFW, &getLarge_Frames),
    ROW(15, "DevType", "DT", K_NUM | RO, RST, G_DEV, 0xFFFFFFFFu, 0xFFFFFFFFu),
    SPECIAL_ROW(16, "ExeThrottle", "ET", K_NUM, RST, G_DEV, 0, 0xFFFF, &noRead, &setExeThrottle,
                &checkExeThrottle, &ExeThrottletoIFW, &genGet<16>),
    ROW(17, "FirstBurstLen", "FB", K_NUM, NRST, G_DEV, 1, 0xFFFF),
    ROW(18, "IP_Fragmentation", "IPF", K_ONOFF | RO, NRST, G_ADV4, 0, 1),
    ROW(19, "IP_ARP_Redirect", "IPARP", K_ONOFF, NRST, G_ADV4, 0, 1),
    ROW(20, "VLAN_Enable", "VLAN", K_ONOFF, NRST, G_ADV4, 0, 1),
    ROW(21, "VLAN_User_Priority", "VLANUPRIOR", K_NUM, NRST, HBA_GRP_ADVANCED, 0, 7),
    SHARED_ROW(22, 21, "802.1pPriority", "802.1p", K_NUM, NRST, G_ADV4, 0, 7),
    ROW(23, "VLAN_ID", "VLANID", K_NUM, NRST, G_ADV4, 0, 0xFFF),
    ROW(24, "Gratuitous_ARP", "GRARP", K_ONOFF, NRST, HBA_GRP_NEW_IPV4, 0, 1),
    SHARED_ROW(25, 26, "Enable_Type_of_Service", "TOFS_ENABLE", K_ONOFF, NRST, HBA_GRP_NEW_IPV4, 0,
               1),
    ROW(26, "IPv4_TOS_ENABLE", "TOS_ENABLE", K_ONOFF, NRST, HBA_GRP_ADVANCED, 0, 1),
    ROW(27, "Force_Negotiate_Main_iSCSI_Keys", "FNMIK", K_ONOFF, NRST, G_ISCSI, 0, 1),
    ROW(28, "iSCSI_Send_Markers", "ISM", K_ONOFF | RO, NRST, G_ISCSI, 0, 1),
    ROW(29, "iSCSI_Header_Digests", "IHD", K_ONOFF, NRST, G_ISCSI, 0, 1),
    ROW(30, "iSCSI_Data_Digests", "IDD", K_ONOFF, NRST, G_ISCSI, 0, 1),
    ROW(31, "iSCSI_Immediate_Data", "IID", K_ONOFF, NRST, G_ISCSI, 0, 1),
    ROW(32, "iSCSI_Initial_R2T", "IIR2T", K_ONOFF, NRST, G_ISCSI, 0, 1),
    ROW(33, "iSCSI_Data_Seq_In_Order", "IDSIO", K_ONOFF | RO, NRST, G_ISCSI, 0, 1),
    ROW(34, "iSCSI_Data_PDU_In_Order", "ISDPIO", K_ONOFF | RO, NRST, G_ISCSI, 0, 1),
    ROW(35, "iSCSI_CHAP_Auth", "ICA", K_ONOFF | RO, NRST, G_ISCSI, 0, 1),
    ROW(36, "iSCSI_Bidi_CHAP_Auth", "IBCA", K_ONOFF | RO, NRST, G_ISCSI, 0, 1),
    ROW(37, "iSCSI_Snack", "ISNACK", K_ONOFF, NRST, HBA_GRP_ISCSI | HBA_GRP_NEW_ISCSI, 0, 1),
    ROW(38, "iSCSI_Discovery_Logout", "ID", K_ONOFF, NRST,
        HBA_GRP_ISCSI | HBA_GRP_BASIC | HBA_GRP_NEW_ISCSI, 0, 1),
    ROW(39, "iSCSI_Strict_Login", "IS", K_ONOFF, NRST,
        HBA_GRP_ISCSI | HBA_GRP_BASIC | HBA_GRP_NEW_ISCSI, 0, 1),
    ROW(40, "iSCSI_Error_Recovery_Level", "IER", K_NUM | RO, RST, G_ISCSI, 0, 3),
    ROW(41, "KeepAliveTO", "KATO", K_NUM, RST, G_DEV, 0, 0xFFFF),
    ROW(42, "DefaultTime2Retain", "DT2R", K_NUM | RO, RST, G_DEV, 0, 0xFFFF),
    ROW(43, "DefaultTime2Wait", "DT2W", K_NUM | RO, RST, G_DEV, 0, 0xFFFF),
    ROW(44, "MaxBurstLen", "MBL", K_NUM, NRST, G_DEV, 1, 0xFFFF),
    ROW(45, "MaxOutstandingR2T", "MOR2T", K_NUM, NRST, G_DEV, 1, 0xFFFF),
    ROW(46, "MaxRxDataSegmentLen", "MRXDS", K_NUM | RO, NRST, G_DEV, 1, 0xFFFF),
    ROW(47, "Port", "PORT", K_NUM | RO, NRST, G_DEV, 0, 0xFFFF),
    ROW(48, "TCP_SLP_Use_DA", "SLPDA", K_ONOFF, NRST, HID, 0, 1),
    ROW(49, "TCP_Auto_Discovery", "SLPADIS", K_ONOFF, NRST, HID, 0, 1),
    ROW(50, "TCP_SLP_UA", "SLPUA", K_ONOFF, NRST, HID, 0, 1),
    ROW(51, "TCP_SLP_SA", "SLPSA", K_ONOFF, NRST, HID, 0, 1),
    ROW(52, "TCP_DHCP", "TCPDHCP", K_ONOFF, NRST, G_NET_BASIC4, 0, 1),
    ROW(53, "TCP_DNS_Via_DHCP", "DNSDHCP", K_ONOFF, NRST, HID, 0, 1),
    ROW(54, "TCP_SLP_DA_Via_DHCP", "DADHCP", K_ONOFF, NRST, HID, 0, 1),
    ROW(55, "TCP_Nagle", "TCPN", K_ONOFF, NRST, G_NET_BASIC4, 0, 1),
    ROW(56, "TCP_Timer_Scale", "TCPTS", K_NUM | RO, NRST, G_NET_ADV4, 0, 7),
    ROW(57, "TCP_Time_Stamp", "TCPTMS", K_ONOFF, NRST, G_NET_ADV4, 0, 7),
    ROW(58, "TCP_Window_Scale_Enable", "WINSCALEEN", K_ONOFF, NRST, HBA_GRP_NEW_IPV4, 0, 1),
    ROW(59, "TCP_Window_Scale", "WINSCALE", K_NUM, NRST, G_NET_ADV4, 0, 14),
    SPECIAL_ROW(60, "iSCSI_Name", "INAME", K_TEXT, NRST,
                HBA_GRP_NETWORK | HBA_GRP_ADVANCED | HBA_GRP_NEW_ISCSI, 1, 224, &noRead,
                &setiSCSI_Name, &checkiSCSI_Name, &genToIfw<60>, &genGet<60>),
    ROW(61, "iSCSI_Alias", "IALS", K_TEXT, NRST, HBA_GRP_ISCSI | HBA_GRP_BASIC | HBA_GRP_NEW_ISCSI,
        0, 32),
    ROW(62, "IP_Address", "IPAD", K_IP, NRST, HBA_GRP_IPV4_ADDRESS | HBA_GRP_BASIC, 0, 16),
    ROW(63, "IP_Subnet_Mask", "IPSM", K_TEXT, NRST, HBA_GRP_IPV4_ADDRESS | HBA_GRP_BASIC, 0, 4),
    ROW(64, "IP_Gateway", "IPGW", K_TEXT, NRST, HBA_GRP_IPV4_ADDRESS | HBA_GRP_BASIC, 0, 4),
    ROW(65, "Primary_DNS", "PDNS", K_TEXT, RST, HID, 0, 4),
    ROW(66, "Secondary_DNS", "SDNS", K_TEXT | RO, RST,
        HBA_GRP_SECONDARY_DNS | HBA_GRP_BASIC | HBA_GRP_NEW_IPV4, 0, 4),
    ROW(67, "Secondary_IP_Address", "SIPAD", K_TEXT | RO, RST,
        HBA_GRP_IPV4_ADDRESS | HBA_GRP_BASIC | HBA_GRP_NEW_IPV4, 0, 16),
    ROW(68, "SLP_Address", "SLPA", K_TEXT, RST, HID, 0, 4),
    SPECIAL_ROW(69, "ZIO", "ZIO", K_NUM, RST, HBA_GRP_ADVANCED | HBA_GRP_NEW_FIRMWARE, 2, 16,
                &noRead, &genSet<69>, &genCheck<69>, &zioToIfw<69>, &genGet<69>),
    ROW(70, "Task_Management_Timeout", "TMTO", K_NUM, NRST, G_NET_BASIC4, 0, 0xFFFF),
    SPECIAL_ROW(71, "ENABLE_IPV4", "EIPV4", K_ONOFF, NRST, HBA_GRP_NETWORK | HBA_GRP_BASIC, 0, 1,
                &readIPv4Enable<71>, &setIPv4Enable<71>, &checkIPv4Enable<71>, &IPv4EnabletoIFW<71>,
                &getIPv4Enable<71>),
    SPECIAL_ROW(72, "ENABLE_IPV6", "EIPV6", K_ONOFF, NRST, G_IPV6_BASIC, 0, 1, &readENABLE_IPV6,
                &genSet<72>, &checkENABLE_IPV6, &genToIfw<72>, &genGet<72>),
    SPECIAL_ROW(73, "LOC_LINK_AUTO", "LOCLA", K_ONOFF, NRST, G_IPV6_BASIC, 0, 1,
                &readAutoConfig<73>, &genSet<73>, &genCheck<73>, &genToIfw<73>, &genGet<73>),
    SPECIAL_ROW(74, "ROUTABLE_AUTO", "RAUTO", K_ONOFF, NRST, G_IPV6_BASIC, 0, 1,
                &readAutoConfig<74>, &genSet<74>, &genCheck<74>, &genToIfw<74>, &genGet<74>),
    SPECIAL_ROW(75, "LDROUTER_AUTO", "LDRA", K_ONOFF, NRST, G_IPV6_BASIC, 0, 1, &readAutoConfig<75>,
                &genSet<75>, &genCheck<75>, &genToIfw<75>, &genGet<75>),
    SPECIAL_ROW(76, "IPv6_Addr_Local_link", "IPLL", K_IP6, NRST, G_IPV6, 0, 8,
                &readIPv6AddressRow<PAR_LOC_LINK_AUTO>, &setIPv6_Addr_Local_link, &genCheck<76>,
                &IPv6_Addr_Local_linktoIFW, &getIPv6_Addr_Local_link),
    SPECIAL_ROW(77, "IPv6_Addr_Routable0", "IPR0", K_IP6, NRST, HBA_GRP_IPV6, 0, 16,
                &readIPv6AddressRow<PAR_ROUTABLE_AUTO>, &setRoutable<77>, &genCheck<77>,
                &genToIfw<77>, &getIPv6_Addr_Routable0),
    SPECIAL_ROW(78, "IPv6_Addr_Routable1", "IPR1", K_IP6, NRST, HBA_GRP_IPV6, 0, 16,
                &readIPv6AddressRow<PAR_ROUTABLE_AUTO>, &setRoutable<78>, &genCheck<78>,
                &genToIfw<78>, &getIPv6_Addr_Routable1),
    SPECIAL_ROW(79, "IPv6_Routable_Addr_1", "IP6RT1", K_IP6, NRST,
                HBA_GRP_IPV6_ROUTABLE | HBA_GRP_IPV6 | HBA_GRP_NEW_IPV6, 0, 16,
                &readIPv6AddressRow<PAR_ROUTABLE_AUTO>, &setRoutable<77>, &genCheck<77>,
                &genToIfw<77>, &getIPv6_Addr_Routable0),
    SPECIAL_ROW(80, "IPv6_Routable_Addr_2", "IP6RT2", K_IP6, NRST,
                HBA_GRP_IPV6_ROUTABLE | HBA_GRP_IPV6 | HBA_GRP_NEW_IPV6, 0, 16,
                &readIPv6AddressRow<PAR_ROUTABLE_AUTO>, &setRoutable<78>, &genCheck<78>,
                &genToIfw<78>, &getIPv6_Addr_Routable1),
    SPECIAL_ROW(81, "Default_IPv6_Router", "IPRR", K_IP6, NRST, HBA_GRP_NETWORK | G_IPV6, 0, 16,
                &readIPv6AddressRow<PAR_LDROUTER_AUTO>, &genSet<81>, &genCheck<81>, &genToIfw<81>,
                &genGet<81>),
    ROW(82, "IPv4TOS", "IPV4TOS", K_NUM, NRST, HBA_GRP_DEVICE | G_ADV4, 0, 255),
    ROW(83, "IPv4TTL", "IPV4TTL", K_NUM, NRST, HBA_GRP_DEVICE | G_ADV4, 0, 255),
    ROW(84, "IPv6_Port", "IPV6PORT", K_NUM, NRST, G_IPV6, 0, 0xFFFF),
    ROW(85, "IPv6_VLAN_Tagging_Enable", "IPV6VTE", K_ONOFF, NRST, HID, 0, 1),
    ROW(86, "IPv6_Gratuitious_Neighbor_Ad_Enable", "IPV6GNAE", K_ONOFF, NRST, G_IPV6, 0, 1),
    ROW(87, "IPv6_Redirect_Enable", "IPV6RDE", K_ONOFF, NRST, G_IPV6, 0, 1),
    ROW(88, "IPv6_TCP_RxWindowScale", "TCPV6SWS", K_NUM, NRST, HID, 0, 14),
    ROW(89, "IPv6_Nagle", "TCPV6ND", K_ONOFF, NRST, HBA_GRP_IPV6_TCP | HBA_GRP_NEW_IPV6, 0, 1),
    ROW(90, "IPv6_TCP_Window_Scale_Enable", "TCPV6WSE", K_ONOFF | RO, NRST, HID, 0, 1),
    ROW(91, "IPV6_TCP_Timer_Scale", "TCPV6TS", K_NUM | RO, NRST,
        HBA_GRP_ADVANCED | HBA_GRP_IPV6_TCP | HBA_GRP_NEW_IPV6, 0, 7),
    ROW(92, "IPv6_TCP_Time_Stamp", "TCPV6TST", K_ONOFF, NRST,
        HBA_GRP_ADVANCED | HBA_GRP_IPV6_TCP | HBA_GRP_NEW_IPV6, 0, 1),
    ROW(93, "IPv6_TCP_Window_Scale", "IPV6TCPWS", K_NUM, NRST, G_ADV6, 0, 14),
    ROW(94, "IPv6_VLAN_ID", "IPV6VLANID", K_NUM, NRST, G_ADV6, 0, 0xFFF),
    ROW(95, "IPv6_VLAN_User_Priority", "IPV6VLANUP", K_NUM, NRST, G_ADV6, 0, 7),
    ROW(96, "IPv6_VLAN_Enable", "IPV6VLANEN", K_ONOFF, NRST, G_ADV6, 0, 1),
    ROW(97, "IPv6_Traffic_Class", "IPV6TC", K_NUM, NRST, G_ADV6, 0, 255),
    ROW(98, "IPv6_Hop_Limit", "IPV6HL", K_NUM, NRST, G_ADV6, 0, 255),
    ROW(99, "IPv6_ND_Reachable_Timer", "IPV6NDRT", K_UNS, NRST, G_ADV6, 0, 0xFFFFFFFFu),
    ROW(100, "IPv6_ND_Retransmit_Timer", "IPV6NDRET", K_UNS, NRST, G_ADV6, 0, 0xFFFFFFFFu),
    ROW(101, "IPv6_ND_Stale_Timeout", "IPV6STO", K_UNS, NRST, G_ADV6, 0, 0xFFFFFFFFu),
    ROW(102, "IPv6_DAD_Count", "IPV6DAD", K_NUM, NRST, G_ADV6, 0, 255),
    ROW(103, "IPv6_Router_Advertised_MTU", "IPV6RAMTU", K_NUM | RO, NRST, G_ADV6, 0, 0xFFFFFFFFu),
    SPECIAL_ROW(104, "IPv4_Address_State", "IPV4IPSTATE", K_TEXT | RO, NRST,
                HBA_GRP_ADVANCED | HBA_GRP_IPV6_MARK | HBA_GRP_NEW_IPV4, 0, 255, &noRead,
                &genSet<104>, &genCheck<104>, &noWrite, &genGet<104>),
    SPECIAL_ROW(105, "IPv6_Link_Loc_Address_State", "IPV6LLIPSTATE", K_TEXT | RO, NRST, G_ADV6, 0,
                255, &noRead, &genSet<105>, &genCheck<105>, &noWrite, &genGet<105>),
    SPECIAL_ROW(106, "IPv6_Address0_State", "IPV6ADDR0STATE", K_TEXT | RO, NRST, G_ADV6, 0, 255,
                &noRead, &genSet<106>, &genCheck<106>, &noWrite, &genGet<106>),
    SPECIAL_ROW(107, "IPv6_Address1_State", "IPV6ADDR1STATE", K_TEXT | RO, NRST, G_ADV6, 0, 255,
                &noRead, &genSet<107>, &genCheck<107>, &noWrite, &genGet<107>),
    SPECIAL_ROW(108, "IPv6_Default_Router_State", "IPV6DRSTATE", K_TEXT | RO, NRST, G_ADV6, 0, 255,
                &noRead, &genSet<108>, &genCheck<108>, &noWrite, &genGet<108>),
    ROW(109, "IPv6_MCast_Listnr_Disco_Enable", "IPV6MLDEN", K_ONOFF, NRST, G_ADV6, 0, 1),
    SPECIAL_ROW(110, "Auto-neg_Link_Speed", "AUTONEG", K_ONOFF, NRST, HBA_GRP_LINK, 0, 1, &noRead,
                &genSet<110>, &checkHeld<110>, &AUTONEGtoIFW, &getAUTONEG),
    SPECIAL_ROW(111, "Link_Speed", "LNKSPD", K_NUM, NRST, HBA_GRP_LINK, 0, 1, &noRead, &genSet<111>,
                &checkHeld<111>, &Link_SpeedtoIFW, &getLink_Speed),
    SPECIAL_ROW(112, "Duplex_Full", "DUPLEXFULL", K_ONOFF, NRST, HBA_GRP_LINK, 0, 1, &noRead,
                &genSet<112>, &checkHeld<112>, &Duplex_FulltoIFW, &getDuplex_Full),
    ROW(113, "ACB_Version", "ACBV", K_NUM | RO, NRST,
        HBA_GRP_NETWORK | HBA_GRP_ADVANCED | HBA_GRP_NEW_FIRMWARE, 1, 2),
    SPECIAL_ROW(114, "ENABLE_7320IPV4", "E7320IPV4", K_ONOFF, NRST,
                HBA_GRP_NETWORK | HBA_GRP_BASIC | HBA_GRP_NEW_FIRMWARE, 0, 1, &readIPv4Enable<114>,
                &setIPv4Enable<114>, &checkIPv4Enable<114>, &IPv4EnabletoIFW<114>,
                &getIPv4Enable<114>),
    SPECIAL_ROW(115, "K7Q_TCP_Max_Window_Size", "K7QWINSIZ", K_NUM, RST, G_NET_ADV4, 0, 0xFFFF,
                &readK7QWINSIZ, &setK7QWINSIZ, &checkK7QWINSIZ, &K7QWINSIZtoIFW, &getK7QWINSIZ),
    SPECIAL_ROW(116, "iSCSI Beaconing Test", "ISCSIBEACONING", K_TEXT, RST, HID, 0, 1, &noRead,
                &set_beacon, &check_beacon, &noWrite, &noGet),
    {PARAM_END_ID, "NULL", "NULL", "NULL", nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, HID, 0, 0},
};

#undef ROW
#undef SHARED_ROW
#undef SPECIAL_ROW

// ---- Operations on the whole table -----------------------------------------------------------

namespace hbaparam {

// A port set by ApplyScope goes before the current one. The result is null when that slot is
// empty, and it does not fall back to the current port then.
hbaEntry_t *portInUse() {
    return applyingInstance != HBA_NO_INSTANCE ? HBA_getHBAByInst(applyingInstance)
                                               : HBA_getCurrentHBA();
}

// The previous number is saved and not just reset, so a scope opened inside another gives the
// outer port back when it ends.
ApplyScope::ApplyScope(uint32_t inst) : saved_(applyingInstance) { applyingInstance = inst; }
// Runs on each way out of the block, including the early returns of ParamsToIFW, so a failed pass
// cannot leave its port selected.
ApplyScope::~ApplyScope() { applyingInstance = saved_; }

}  // namespace hbaparam

uint32_t hbaParam_valueRow(const paramEntry_t *table, uint32_t index) {
    // Sharing exists only in HBAParam; rows of other tables and numbers past the end are answered
    // with themselves.
    if (table != HBAParam || index >= HBA_PARAM_ROWS) return index;
    return valueRowOf(index);
}

// Asks about the port in use, whereas zioToIfw asks the same question about the port it writes.
uint32_t checkIfZIOSupported() { return zioSupport(hbaparam::portInUse()); }

uint32_t suppress_4_Gen2Chip() { return gen2Suppression(hbaparam::portInUse()); }

uint32_t ParamsToIFW(paramEntry_t *table, uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || table == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The image is loaded on demand. The pointer is tested once more after a successful load,
    // because everything below writes through it.
    if (entry->IFW == nullptr) {
        const uint32_t loaded = HBA_getHbaIFW(inst);
        if (loaded != NARL_STATUS_SUCCESS) return loaded;
        if (entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    // The check slots take no record and ask for the port in use. Without this scope they would
    // judge the values by the current port's chip while the image of inst is being written.
    hbaparam::ApplyScope scope(inst);
    INITFW *image = &entry->IFW->IFW_image;
    for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) {
        paramEntry_t &row = table[i];
        // A failed check is not an error: rows without a value, out of range or not meant for this
        // chip are skipped, and the pass goes on.
        if (row.check == nullptr || row.toIFW == nullptr || row.check() != NARL_STATUS_SUCCESS)
            continue;
        // Here a failure does end the pass. Rows written before it stay in the image with their
        // mark set, so the image may be partly updated when an error comes back.
        const uint32_t status = row.toIFW(image, nullptr);
        if (status != NARL_STATUS_SUCCESS) {
            APP_TRACE(900, "DBG:error putting value in IFW\n");
            return status;
        }
        int32_t &modified = entry->IFW->modified;
        // The need for a reset is never taken back: a row that needs one followed by a row that
        // does not leaves HBAFW_CHANGED_NEEDS_RESET, whatever the order of the two.
        if (row.reset == HBA_ROW_RESET_NEEDED)
            modified = HBAFW_CHANGED_NEEDS_RESET;
        else if (modified != HBAFW_CHANGED_NEEDS_RESET)
            modified = HBAFW_CHANGED;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t update_HBAParam_By_Grp(uint32_t groupMask) {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr || entry->IFW == nullptr) {
        APP_TRACE(TRACE_ENTRY,
                  "The above condition dataStruct != NULL && dataStruct->IFW !=NULL && "
                  "dataStruct->IFW->IFW_image != NULL && pt != NULL fails.\n");
        return HBA_ROW_NOT_APPLICABLE;
    }
    uint32_t status = NARL_STATUS_SUCCESS;
    // The loop also stops at a row whose flags are 0, so each row must belong to some group, if
    // only the hidden one, or the rows after it are never reached.
    for (uint32_t i = 0; HBAParam[i].id != PARAM_END_ID && HBAParam[i].flags != 0; ++i) {
        paramEntry_t &row = HBAParam[i];
        // All bits of the mask must be present, not just one: a mask of network and basic takes
        // TCP_DHCP, which has both, but not TCP_Timer_Scale, which is network and advanced.
        if ((row.flags & groupMask) != groupMask || row.set == nullptr) continue;
        char text[HBA_VALUE_TEXT_SIZE] = {};
        // The port's present setting is turned into text and fed to the set slot below, as if the
        // user had typed it, so it passes the same rules as an entered value.
        if (HBA_getCharVal(&row, &entry->IFW->IFW_image, text) != NARL_STATUS_SUCCESS) {
            // The row has no value on this port: it must not keep another's.
            paramFreeValue(HBAParam, i);
            continue;
        }
        APP_TRACE(TRACE_ENTRY, "update_HBAParam_By_Grp: setting %s=\"%s\"\n", row.name, text);
        // Each row overwrites the status, so the caller gets the answer of the last row that was
        // set, or success when no row was.
        status = row.set(text);
    }
    return status;
}

void HBA_releasePortParamValues() {
    // Frees the held values of all three parameter tables in one go, so that none of them carries
    // an entry over to another port.
    paramFreeValues(HBAParam);
    paramFreeValues(SHBAParam);
    paramFreeValues(ISNSParam);
}

uint32_t HBAParam_readGrp(uint32_t groupMask) {
    const uint32_t inst = HBA_getCurrentInstance();
    hbaEntry_t *entry = HBA_getCurrentHBA();
    // With no port there is nothing to ask, and that counts as success, unlike a port whose image
    // cannot be loaded.
    if (entry == nullptr) return NARL_STATUS_SUCCESS;
    if (entry->IFW == nullptr) {
        const uint32_t loaded = HBA_getHbaIFW(inst);
        if (loaded != NARL_STATUS_SUCCESS) return loaded;
        if (entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    // The prompts only fill the rows' values; the image is passed along to the reader but written
    // by ParamsToIFW in the next step.
    const uint32_t read = HBA_readGrp(groupMask, HBAParam, &entry->IFW->IFW_image);
    uint32_t status = read;
    // A failed or abandoned read leaves the image alone. The values are freed below on both paths,
    // so answers already given do not linger.
    if (read == NARL_STATUS_SUCCESS) status = ParamsToIFW(HBAParam, inst);
    // Nothing entered here may be applied later, or to another port.
    paramFreeValues(HBAParam);
    return status;
}

// ---- Option-bit helpers ----------------------------------------------------------

namespace {

// Says what becomes of a number that is neither on nor off: Refused reports it as invalid, Ignored
// returns success and leaves the word unchanged.
enum class OtherValue { Refused, Ignored };

// offset: the option word's byte offset in the block.
uint32_t writeOptionBit(void *block, size_t offset, const void *value, uint16_t mask,
                        Sense sense, OtherValue other) {
    if (block == nullptr || value == nullptr) return NARL_STATUS_CORE_ERR_INV;
    uint32_t onOff = 0;
    // The value is reached through an untyped pointer, so it is copied as 32 bits; callers must
    // point at a number of that size.
    std::memcpy(&onOff, value, sizeof onOff);
    if (onOff != PARAM_VALUE_ON && onOff != PARAM_VALUE_OFF)
        return other == OtherValue::Refused ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_SUCCESS;
    // The records are byte-packed: the word is copied out and back.
    uint8_t *word = static_cast<uint8_t *>(block) + offset;
    // Read, change one bit and write back, so the other options in the word are kept; the sense
    // decides whether on sets or clears the bit.
    uint16_t bits = 0;
    std::memcpy(&bits, word, sizeof bits);
    hbafw::setBit(bits, mask, onOff == PARAM_VALUE_ON, sense);
    std::memcpy(word, &bits, sizeof bits);
    return NARL_STATUS_SUCCESS;
}

// The helpers below compute their place from these offsets in byte-packed records. If a changed
// declaration or lost packing moved a word, the build would stop here.
static_assert(offsetof(INITFW, FWOptions) == 3 && offsetof(INITFW, IPv6AddOptions) == 13);
static_assert(offsetof(DEVICEINFOISCSI, iSCSIOptions) == 11 &&
              offsetof(DEVICEINFOISCSI, TCPOptions) == 13 &&
              offsetof(DEVICEINFOISCSI, IPv6TCPOptions) == 15 &&
              offsetof(DEVICEINFOISCSI, IPOptions) == 17 &&
              offsetof(DEVICEINFOISCSI, IPv6Options) == 19);

}  // namespace

// The block is the INITFW image here, while the helpers for a session expect the DEVICEINFOISCSI
// record; the pointer is untyped, so the compiler does not catch a mix-up.
uint32_t setFWOptionsBit(void *image, const void *value, uint16_t mask) {
    return writeOptionBit(image, offsetof(INITFW, FWOptions), value, mask, Sense::SetIsOn,
                          OtherValue::Refused);
}
// For option bits that disable something: the value "on" clears the bit. The mask must match that
// meaning, as nothing here checks it.
uint32_t setFWOptionsBitInv(void *image, const void *value, uint16_t mask) {
    return writeOptionBit(image, offsetof(INITFW, FWOptions), value, mask, Sense::ClearIsOn,
                          OtherValue::Refused);
}
// An answer that is neither on nor off passes without effect, so success does not prove that the
// bit was written.
uint32_t setIPv6AddOptionsBit(void *image, const void *value, uint16_t mask) {
    return writeOptionBit(image, offsetof(INITFW, IPv6AddOptions), value, mask, Sense::SetIsOn,
                          OtherValue::Ignored);
}
// The offset counts from the start of the DEVICEINFOISCSI record and not of the image, so a caller
// that has an image must pass the address of its DeviceInfo.
uint32_t setiSCSIOptionsBit(void *session, const void *value, uint16_t mask) {
    return writeOptionBit(session, offsetof(DEVICEINFOISCSI, iSCSIOptions), value, mask, Sense::SetIsOn,
                          OtherValue::Refused);
}
// Other values are ignored for this word, unlike iSCSIOptions and IPOptions, where they are
// refused.
uint32_t setTCPOptionsBit(void *session, const void *value, uint16_t mask) {
    return writeOptionBit(session, offsetof(DEVICEINFOISCSI, TCPOptions), value, mask, Sense::SetIsOn,
                          OtherValue::Ignored);
}
// The inverted form suits bits such as the one of TCP_Nagle, which kFields also describes as
// ClearIsOn.
uint32_t setTCPOptionsBitInv(void *session, const void *value, uint16_t mask) {
    return writeOptionBit(session, offsetof(DEVICEINFOISCSI, TCPOptions), value, mask, Sense::ClearIsOn,
                          OtherValue::Ignored);
}
// Works on the IPv6 twin of the TCP option word, two bytes after it, with the same tolerance for
// other values.
uint32_t setIPv6TCPOptionsBit(void *session, const void *value, uint16_t mask) {
    return writeOptionBit(session, offsetof(DEVICEINFOISCSI, IPv6TCPOptions), value, mask,
                          Sense::SetIsOn, OtherValue::Ignored);
}
// The counterpart for IPv6 bits kept as "disabled", such as the one of IPv6_Nagle.
uint32_t setIPv6TCPOptionsBitInv(void *session, const void *value, uint16_t mask) {
    return writeOptionBit(session, offsetof(DEVICEINFOISCSI, IPv6TCPOptions), value, mask,
                          Sense::ClearIsOn, OtherValue::Ignored);
}
// Refuses other values, so a caller can rely on success meaning that the bit now has the requested
// state.
uint32_t setIPOptionsBit(void *session, const void *value, uint16_t mask) {
    return writeOptionBit(session, offsetof(DEVICEINFOISCSI, IPOptions), value, mask, Sense::SetIsOn,
                          OtherValue::Refused);
}
// Differs from setIPOptionsBit in more than the word: a value that is neither on nor off is
// skipped here and reported as success.
uint32_t setIPv6OptionsBit(void *session, const void *value, uint16_t mask) {
    return writeOptionBit(session, offsetof(DEVICEINFOISCSI, IPv6Options), value, mask, Sense::SetIsOn,
                          OtherValue::Ignored);
}
