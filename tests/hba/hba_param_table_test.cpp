/*
 * Runs the adapter parameter table HBAParam against in-memory ports. In the usual path, text
 * enters through a row's set slot or paramSetByName, check judges it, ParamsToIFW writes the
 * stored values into the port's INITFW image, and HBA_getCharVal turns the field back into text.
 * Three case lists, roundTrips, readOnlyRows and refusals, drive loop tests over the rows, and
 * TheCasesCoverEveryRow fails when a row has no case in the first two. Row values live in the
 * global tables, not in the port, so the loop tests restore the tables and drop the old ports
 * before each case. The remaining tests build small ports by hand to pin down shared value slots,
 * chip rules, group reloads and the conditions under which IPv6 rows are offered.
 */
#include "hba/hba_param_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "core/status_codes.h"
#include "hba/param_prompts.h"
#include "narl/narl.h"
#include "param_test_support.h"

namespace {

using paramtest::Chip;
using paramtest::Port;

// Where a row's value lands.
enum class In { Image, LinkWord, HbaLevel };

// Cases store offsets from the start of INITFW, so a field of the nested DeviceInfo block needs
// the block's own offset added. One base pointer then serves both kinds of field.
constexpr size_t dev(size_t offsetInBlock) { return offsetof(INITFW, DeviceInfo) + offsetInBlock; }
#define DEV(field) dev(offsetof(DEVICEINFOISCSI, field))
#define IFW(field) offsetof(INITFW, field)

// Low byte first, with bits above 16 dropped: le16(0xA000) gives 00 a0. Expected values and masks
// are built the same way, so byte i of one always belongs to byte i of the other.
std::vector<uint8_t> le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> u8(uint32_t v) { return {uint8_t(v)}; }
// Hex pairs ("c0 a8 00 01"), padded with zero bytes to size.
std::vector<uint8_t> hex(const char *text, size_t size = 0) {
    // Only spaces are skipped, so each byte needs both of its digits; std::stoul throws on a pair
    // that does not start with a hex digit. The size argument only pads and never shortens the
    // result.
    std::vector<uint8_t> out;
    for (const char *p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    if (out.size() < size) out.resize(size, 0);
    return out;
}
// 16 address bytes and the Type word after them.
std::vector<uint8_t> withType(std::vector<uint8_t> bytes, uint16_t type) {
    // The resize forces exactly 16 address bytes, so the Type word lands at offsets 16 and 17
    // whatever length came in. With type 1 the result is 18 bytes ending in 01 00.
    bytes.resize(16, 0);
    bytes.push_back(uint8_t(type));
    bytes.push_back(uint8_t(type >> 8));
    return bytes;
}
std::vector<uint8_t> textField(const std::string &text, size_t size) {
    // Padding to the whole field makes the test demand zeros behind the text, so remains of the
    // earlier contents count as an error. A text as long as the field gets no zero at all.
    std::vector<uint8_t> out(text.begin(), text.end());
    out.resize(size, 0);
    return out;
}

// One value given as text, applied to a port and read back.
struct RoundTrip {
    // Index into HBAParam. The members are filled by position in the brace lists of onOff, field
    // and the link cases, so their order must stay in step with those lists.
    uint32_t row;
    Chip chip;
    std::string text;
    std::string shown;  // the text read back; empty: text itself
    In in;
    size_t offset;               // in the record named by in
    std::vector<uint8_t> bytes;  // what the owned bits hold afterwards
    std::vector<uint8_t> mask;   // the bits the row owns; empty: every bit of bytes
    bool direct = false;         // applied through the row's own slot, not the table
};

RoundTrip onOff(uint32_t row, Chip chip, bool on, size_t offset, uint16_t mask,
                bool clearIsOn = false) {
    // With clearIsOn the stored bit means "disabled". PAR_TCP_Nagle, mask 0x0020, therefore
    // expects 0x0000 for "on" and 0x0020 for "off".
    const bool set = on != clearIsOn;
    return {row, chip, on ? "on" : "off", "", In::Image, offset, le16(set ? mask : 0), le16(mask)};
}

// Both answers of an option-bit row.
void addOnOff(std::vector<RoundTrip> &cases, uint32_t row, Chip chip, size_t offset, uint16_t mask,
              bool clearIsOn = false) {
    // Both directions are needed: a writer that can only set its bit, or only clear it, passes one
    // of the two cases and fails the other.
    cases.push_back(onOff(row, chip, true, offset, mask, clearIsOn));
    cases.push_back(onOff(row, chip, false, offset, mask, clearIsOn));
}

// For rows in the image whose text must read back exactly as entered. Without a mask the row owns
// every bit of bytes; give a mask when other rows share the word.
RoundTrip field(uint32_t row, Chip chip, const std::string &text, size_t offset,
                std::vector<uint8_t> bytes, std::vector<uint8_t> mask = {}) {
    return {row, chip, text, "", In::Image, offset, std::move(bytes), std::move(mask)};
}

// Values are chosen at the ends of the accepted ranges where there are any, and refusals() holds
// the neighbours just outside: ZIO takes 2 and 16 here and is refused 1 and 17 there. Change both
// lists together when a limit moves.
std::vector<RoundTrip> roundTrips() {
    const Chip c30 = Chip::C7330;
    std::vector<RoundTrip> c;
    const size_t fw = IFW(FWOptions), afw = IFW(addFWOptions), v6add = IFW(IPv6AddOptions);
    const size_t iscsi = DEV(iSCSIOptions), tcp = DEV(TCPOptions), v6tcp = DEV(IPv6TCPOptions);
    const size_t ip = DEV(IPOptions), v6 = DEV(IPv6Options);

    addOnOff(c, PAR_FW_ZIO_Enable_Mode, c30, fw, 0x4000);
    addOnOff(c, PAR_AFW_Device_Timeouts, c30, afw, 0x0008, true);
    // Delayed ACK lives in a different place on every chip; the table
    // applies it on the 7320 only, the slot itself knows the others.
    addOnOff(c, PAR_AFW_Delayed_Ack, Chip::C7320, tcp, 0x8000, true);
    // The 7300 keeps the setting in addFWOptions, the K7Q in the same TCPOptions bit as the 7320,
    // and the 7330 outside the image in the HBA-level record.
    for (bool on : {true, false}) {
        RoundTrip r7300 = onOff(PAR_AFW_Delayed_Ack, Chip::C7300, on, afw, 0x0400, true);
        RoundTrip rK7Q = onOff(PAR_AFW_Delayed_Ack, Chip::K7Q, on, tcp, 0x8000, true);
        // Spelled out because onOff handles only 16-bit words in the image. On the 7330 a set bit
        // means on, the reverse of the other chips, and 0x10000 is bit 16, so the change shows up
        // in the third byte.
        RoundTrip r7330{PAR_AFW_Delayed_Ack,    c30,
                        on ? "on" : "off",      "",
                        In::HbaLevel,           offsetof(HBALEVELPARAMS, ReservedTCPConfig),
                        le32(on ? 0x10000 : 0), le32(0x10000)};
        // The check slot would stop these cases: refusals() expects HBA_ROW_NOT_APPLICABLE for
        // this row on the 7330. The loop uses pointers so that the flag is set on the object that
        // is then copied into the list.
        for (RoundTrip *r : {&r7300, &rK7Q, &r7330}) {
            r->direct = true;
            c.push_back(*r);
        }
    }
    addOnOff(c, PAR_AFW_AutoConnect, c30, afw, 0x0002, true);
    // The chip decides what bit 0x0400 of this word means: here it serializes task management,
    // while on the 7300 it is the delayed ACK bit used above.
    addOnOff(c, PAR_AFW_Serlz_Task_Mngmt, Chip::C7320, afw, 0x0400);
    // An on/off answer is stored as a frame size here, 9000 or 1500 bytes, so no single bit can be
    // checked and the whole word is compared.
    c.push_back(field(PAR_Large_Frames, c30, "on", IFW(EthernetMTU), le16(9000)));
    c.push_back(field(PAR_Large_Frames, c30, "off", IFW(EthernetMTU), le16(1500)));
    c.push_back(field(PAR_ExeThrottle, c30, "65535", DEV(exeThrottle), le16(65535)));
    // 32767 is the largest value the row takes, although the field could hold 65535. Zero is
    // accepted here, unlike for MaxBurstLen, which starts at 1.
    c.push_back(field(PAR_FirstBurstLen, c30, "32767", DEV(firstBurstSize), le16(32767)));
    c.push_back(field(PAR_FirstBurstLen, c30, "0", DEV(firstBurstSize), le16(0)));
    addOnOff(c, PAR_IP_ARP_Redirect, c30, ip, 0x0004);
    addOnOff(c, PAR_VLAN_Enable, c30, ip, 0x2000);
    // The VLAN writers keep the other part of the word and write bit 12 as 0.
    c.push_back(field(PAR_VLAN_User_Priority, c30, "5", IFW(TCI), le16(0xA000), le16(0xF000)));
    // The priority occupies the top three bits, so 7 becomes 7 << 13 = 0xE000. The mask 0xF000
    // also claims bit 12, which makes the test insist that it ends up clear.
    c.push_back(field(PAR_802_1pPriority, c30, "7", IFW(TCI), le16(0xE000), le16(0xF000)));
    // The identifier fills the low 12 bits, 4094 being 0x0FFE. The mask reaches one bit further,
    // to 0x1FFF, to cover the cleared bit 12 and to leave the priority to the other rows.
    c.push_back(field(PAR_VLAN_ID, c30, "4094", IFW(TCI), le16(0x0FFE), le16(0x1FFF)));
    addOnOff(c, PAR_Gratuitous_ARP, c30, ip, 0x1000);
    addOnOff(c, PAR_Enable_Type_of_Service, c30, ip, 0x4000);
    // Same bit as the row before it. Both rows also share one value slot, which
    // SharedRowsHoldOneValue checks.
    addOnOff(c, PAR_IPv4_TOS_ENABLE, c30, ip, 0x4000);
    addOnOff(c, PAR_Force_Negotiate_Main_iSCSI_Keys, c30, iscsi, 0x8000);
    addOnOff(c, PAR_iSCSI_Header_Digests, c30, iscsi, 0x2000);
    addOnOff(c, PAR_iSCSI_Data_Digests, c30, iscsi, 0x1000);
    addOnOff(c, PAR_iSCSI_Immediate_Data, c30, iscsi, 0x0800);
    addOnOff(c, PAR_iSCSI_Initial_R2T, c30, iscsi, 0x0400);
    addOnOff(c, PAR_iSCSI_Snack, c30, iscsi, 0x0040);
    addOnOff(c, PAR_iSCSI_Discovery_Logout, c30, iscsi, 0x0020);
    addOnOff(c, PAR_iSCSI_Strict_Login, c30, iscsi, 0x0004);
    c.push_back(field(PAR_KeepAliveTO, c30, "65535", DEV(keepAliveTimeout), le16(65535)));
    c.push_back(field(PAR_MaxBurstLen, c30, "1", DEV(maxBurstSize), le16(1)));
    c.push_back(field(PAR_MaxOutstandingR2T, c30, "65535", DEV(maxOutstandingR2T), le16(65535)));
    addOnOff(c, PAR_TCP_SLP_Use_DA, c30, tcp, 0x2000);
    addOnOff(c, PAR_TCP_Auto_Discovery, c30, tcp, 0x1000);
    addOnOff(c, PAR_TCP_SLP_UA, c30, tcp, 0x0800);
    addOnOff(c, PAR_TCP_SLP_SA, c30, tcp, 0x0400);
    addOnOff(c, PAR_TCP_DHCP, c30, tcp, 0x0200);
    addOnOff(c, PAR_TCP_DNS_Via_DHCP, c30, tcp, 0x0100);
    addOnOff(c, PAR_TCP_SLP_DA_Via_DHCP, c30, tcp, 0x0080);
    addOnOff(c, PAR_TCP_Nagle, c30, tcp, 0x0020, true);
    addOnOff(c, PAR_TCP_Time_Stamp, c30, tcp, 0x0001);
    addOnOff(c, PAR_TCP_Window_Scale_Enable, c30, tcp, 0x0010, true);
    c.push_back(field(PAR_TCP_Window_Scale, c30, "14", IFW(TCPWindowScaleFactor), u8(14)));

    const std::string name = "iqn.2024-01.com.example:host1";
    // 224 characters is the longest accepted name; 225 is refused. The field has 256 bytes, so 32
    // zero bytes must follow.
    const std::string longName(224, 'n');
    c.push_back(field(PAR_iSCSI_Name, c30, name, IFW(iSCSIName), textField(name, 256)));
    c.push_back(field(PAR_iSCSI_Name, c30, longName, IFW(iSCSIName), textField(longName, 256)));
    c.push_back(field(PAR_iSCSI_Alias, c30, "port-alias", IFW(Alias), textField("port-alias", 32)));
    const std::string fullAlias(32, 'a');  // fills the field, no terminator
    c.push_back(field(PAR_iSCSI_Alias, c30, fullAlias, IFW(Alias), textField(fullAlias, 32)));

    // Addresses keep every one of their 16 bytes, zero bytes included; the
    // port's IPv4 address, mask and gateway leave the Type word as it was.
    c.push_back(field(PAR_IP_Address, c30, "192.168.0.1", IFW(IPAddr), hex("c0 a8 00 01", 16)));
    c.push_back(
        field(PAR_IP_Subnet_Mask, c30, "255.0.255.0", IFW(SubnetMask), hex("ff 00 ff 00", 16)));
    c.push_back(field(PAR_IP_Subnet_Mask, c30, "2001:db8::1", IFW(SubnetMask),
                      hex("20 01 0d b8 00 00 00 00 00 00 00 00 00 00 00 01")));
    c.push_back(field(PAR_IP_Gateway, c30, "192.168.0.1", IFW(Gateway), hex("c0 a8 00 01", 16)));
    // The address is nested in a server record, so its place is the record's offset plus that of
    // IPAddr within it.
    c.push_back(field(PAR_Primary_DNS, c30, "10.0.0.53",
                      IFW(PrimaryDNS) + offsetof(XRMGT_DNS_SERVER, IPAddr),
                      hex("0a 00 00 35", 16)));
    c.push_back(field(PAR_SLP_Address, c30, "10.0.0.5", IFW(SLPDAAddr), hex("0a 00 00 05", 16)));
    c.push_back(field(PAR_ZIO, c30, "16", IFW(ZIO), u8(16)));
    c.push_back(field(PAR_ZIO, c30, "2", IFW(ZIO), u8(2)));
    c.push_back(field(PAR_Task_Management_Timeout, c30, "30", DEV(taskMngmntTimeout), le16(30)));
    addOnOff(c, PAR_ENABLE_IPV4, c30, ip, 0x8000);
    addOnOff(c, PAR_ENABLE_IPV4, Chip::K7Q, ip, 0x8000);
    addOnOff(c, PAR_ENABLE_IPV6, c30, v6, 0x8000);
    addOnOff(c, PAR_LOC_LINK_AUTO, c30, v6add, 0x0001);
    addOnOff(c, PAR_ROUTABLE_AUTO, c30, v6add, 0x0002);
    addOnOff(c, PAR_LDROUTER_AUTO, c30, v6add, 0x0010);
    // Only the lower eight bytes of a link-local address are stored. The prefix fe80:: is implied,
    // and 211:22ff:fe33:4455 becomes 02 11 22 ff fe 33 44 55.
    c.push_back(field(PAR_IPv6_Addr_Local_link, c30, "fe80::211:22ff:fe33:4455",
                      IFW(IPv6InterfaceID), hex("02 11 22 ff fe 33 44 55")));
    // A zero prefix is accepted as well. Since the prefix is not stored, the text read back
    // carries fe80:: and differs from what was entered, hence the separate shown text.
    RoundTrip zeroPrefix = field(PAR_IPv6_Addr_Local_link, c30, "::211:22ff:fe33:4455",
                                 IFW(IPv6InterfaceID), hex("02 11 22 ff fe 33 44 55"));
    zeroPrefix.shown = "fe80::211:22ff:fe33:4455";
    c.push_back(zeroPrefix);
    // The IPv6 writers also set the Type word to IPv6.
    c.push_back(field(PAR_IPv6_Addr_Routable0, c30, "2001:db8::10", IFW(IPv6Address0),
                      withType(hex("20 01 0d b8 00 00 00 00 00 00 00 00 00 00 00 10"), 1)));
    c.push_back(field(PAR_IPv6_Addr_Routable1, c30, "2001:db8::11", IFW(IPv6Address1),
                      withType(hex("20 01 0d b8 00 00 00 00 00 00 00 00 00 00 00 11"), 1)));
    // This row and PAR_IPv6_Addr_Routable0 write the same address, as the two rows for address 1
    // do. Each case uses its own last byte.
    c.push_back(field(PAR_IPv6_Routable_Addr_1, c30, "2001:db8::12", IFW(IPv6Address0),
                      withType(hex("20 01 0d b8 00 00 00 00 00 00 00 00 00 00 00 12"), 1)));
    c.push_back(field(PAR_IPv6_Routable_Addr_2, c30, "2001:db8::13", IFW(IPv6Address1),
                      withType(hex("20 01 0d b8 00 00 00 00 00 00 00 00 00 00 00 13"), 1)));
    c.push_back(field(PAR_Default_IPv6_Router, c30, "fe80::1", IFW(IPv6DefaultRouterIPAddr),
                      withType(hex("fe 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01"), 1)));
    c.push_back(field(PAR_IPv4TOS, c30, "255", DEV(IPv4TOS), u8(255)));
    c.push_back(field(PAR_IPv4TTL, c30, "64", DEV(IPv4TTL), u8(64)));
    c.push_back(field(PAR_IPv6_Port, c30, "3260", DEV(IPv6PortNumber), le16(3260)));
    addOnOff(c, PAR_IPv6_VLAN_Tagging_Enable, c30, v6, 0x2000);
    addOnOff(c, PAR_IPv6_Gratuitious_Neighbor_Ad_Enable, c30, v6, 0x1000);
    addOnOff(c, PAR_IPv6_Redirect_Enable, c30, v6, 0x0002);
    c.push_back(field(PAR_IPv6_TCP_RxWindowScale, c30, "14", DEV(IPv6TCPRxWindowScale), u8(14)));
    addOnOff(c, PAR_IPv6_Nagle, c30, v6tcp, 0x0020, true);
    addOnOff(c, PAR_IPv6_TCP_Time_Stamp, c30, v6tcp, 0x0001);
    c.push_back(field(PAR_IPv6_TCP_Window_Scale, c30, "0", IFW(IPv6TCPWindowScale), u8(0)));
    c.push_back(
        field(PAR_IPv6_VLAN_ID, c30, "100", IFW(IPv6VLANTagControlInfo), le16(100), le16(0x1FFF)));
    // 3 << 13 is 0x6000. The layout and the bit 12 rule are those of the IPv4 word.
    c.push_back(field(PAR_IPv6_VLAN_User_Priority, c30, "3", IFW(IPv6VLANTagControlInfo),
                      le16(0x6000), le16(0xF000)));
    addOnOff(c, PAR_IPv6_VLAN_Enable, c30, v6, 0x2000);
    c.push_back(field(PAR_IPv6_Traffic_Class, c30, "200", DEV(IPv6TrafficClass), u8(200)));
    c.push_back(field(PAR_IPv6_Hop_Limit, c30, "255", IFW(IPv6HopLimit), u8(255)));
    // 30000 is the lowest accepted time; the retransmit case after it uses the largest 32-bit
    // value, so all four bytes must be written.
    c.push_back(field(PAR_IPv6_ND_Reachable_Timer, c30, "30000", IFW(IPv6NDReachableTimeMSec),
                      le32(30000)));
    c.push_back(field(PAR_IPv6_ND_Retransmit_Timer, c30, "4294967295", IFW(IPv6NDRetransTimerMSec),
                      le32(0xFFFFFFFF)));
    c.push_back(
        field(PAR_IPv6_ND_Stale_Timeout, c30, "60000", IFW(IPv6NDStaleTimeoutMSec), le32(60000)));
    c.push_back(field(PAR_IPv6_DAD_Count, c30, "255", IFW(IPv6DadCount), u8(255)));
    // Multicast listener discovery reads and writes its mask as a whole.
    addOnOff(c, PAR_IPv6_MCast_Listnr_Disco_Enable, c30, v6add, 0x006D);

    // The link rows act on the port entry's link word.
    c.push_back(
        {PAR_Auto_neg_Link_Speed, c30, "on", "", In::LinkWord, 0, le16(0xB000), le16(0xB000)});
    // Off clears bits 15 and 12 but writes bit 13 as 1. The test starts the owned bits inverted,
    // at 0x9000, so bit 13 has to be set by the writer and not merely left alone.
    c.push_back(
        {PAR_Auto_neg_Link_Speed, c30, "off", "", In::LinkWord, 0, le16(0x2000), le16(0xB000)});
    // The choice numbers do not follow the order of the bits: 1 is 0x0200 and 2 is 0x0100. Choice
    // 5 sets all four speed bits, which reads back as 4, so the pair does not round trip exactly.
    const struct {
        const char *text;
        uint16_t bits;
        const char *shown;
    } speeds[] = {{"1", 0x0200, ""},
                  {"2", 0x0100, ""},
                  {"3", 0x0400, ""},
                  {"4", 0x0800, ""},
                  {"5", 0x0F00, "4"}};  // every speed reads as the fastest
    for (const auto &s : speeds)
        c.push_back(
            {PAR_Link_Speed, c30, s.text, s.shown, In::LinkWord, 0, le16(s.bits), le16(0x0F00)});
    c.push_back({PAR_Duplex_Full, c30, "on", "", In::LinkWord, 0, le16(0x4000), le16(0x4000)});
    c.push_back({PAR_Duplex_Full, c30, "off", "", In::LinkWord, 0, le16(0), le16(0x4000)});

    addOnOff(c, PAR_ENABLE_7320IPV4, Chip::C7320, ip, 0x8000);
    // Only the low 16 bits of the K7Q window size are the row's.
    c.push_back(field(PAR_K7Q_TCP_Max_Window_Size, Chip::K7Q, "65535", IFW(TCPMaxWinSizeK7Q),
                      le32(0xFFFF), le32(0xFFFF)));
    c.push_back(field(PAR_K7Q_TCP_Max_Window_Size, Chip::K7Q, "0", IFW(TCPMaxWinSizeK7Q), le32(0),
                      le32(0xFFFF)));
    return c;
}

// A read-only row: what it shows for a field, and that it takes no value.
struct Shown {
    // Index into HBAParam, as in RoundTrip.
    uint32_t row;
    size_t offset;
    // An empty list places nothing; the row for the secondary IP address uses that and must show
    // an empty text whatever the image holds.
    std::vector<uint8_t> bytes;  // placed in the image
    const char *shown;
};

// These rows cannot be written through the table, so the test puts bytes straight into the image
// and compares the text. Each row appears once, with one sample value.
std::vector<Shown> readOnlyRows() {
    const size_t fw = IFW(FWOptions);
    // Some words carry extra ones to prove that the reader masks them. The recovery level is the
    // low two bits, so 0xFFFE shows 2. The timer scale is bits 1 to 3: 0xFFFA ends in binary 1010,
    // which gives 101, or 5, and 0x000E gives 7.
    return {
        {PAR_FW_Marker, fw, le16(0x0000), "on"},  // on while its bit is clear
        {PAR_FW_Stat_Alarm, fw, le16(0x0200), "on"},
        {PAR_FW_Accept_AEN, fw, le16(0x0100), "on"},
        {PAR_FW_Access_Control, fw, le16(0x0080), "on"},
        {PAR_FW_Session_Mode, fw, le16(0x0040), "on"},
        {PAR_FW_Initiator_Mode, fw, le16(0x0020), "on"},
        {PAR_FW_Target_Mode, fw, le16(0x0010), "on"},
        {PAR_FW_Fast_Posting, fw, le16(0x0008), "on"},
        {PAR_FW_Sense_Buffer_Desc, fw, le16(0x0000), "off"},
        {PAR_DevType, DEV(deviceType), le16(0x1234), "4660"},
        {PAR_IP_Fragmentation, DEV(IPOptions), le16(0x0010), "off"},
        {PAR_iSCSI_Send_Markers, DEV(iSCSIOptions), le16(0x4000), "on"},
        {PAR_iSCSI_Data_Seq_In_Order, DEV(iSCSIOptions), le16(0x0200), "on"},
        {PAR_iSCSI_Data_PDU_In_Order, DEV(iSCSIOptions), le16(0x0100), "on"},
        {PAR_iSCSI_CHAP_Auth, DEV(iSCSIOptions), le16(0x0080), "on"},
        {PAR_iSCSI_Bidi_CHAP_Auth, DEV(iSCSIOptions), le16(0x0000), "off"},
        {PAR_iSCSI_Error_Recovery_Level, DEV(iSCSIOptions), le16(0xFFFE), "2"},
        {PAR_DefaultTime2Retain, DEV(DefaultTime2Retain), le16(20), "20"},
        {PAR_DefaultTime2Wait, DEV(DefaultTime2Wait), le16(2), "2"},
        {PAR_MaxRxDataSegmentLen, DEV(MaxRxDataSegmentLen), le16(8192), "8192"},
        {PAR_Port, DEV(portNumber), le16(3260), "3260"},
        {PAR_TCP_Timer_Scale, DEV(TCPOptions), le16(0xFFFA), "5"},
        {PAR_Secondary_DNS, IFW(SecondaryDNS) + offsetof(XRMGT_DNS_SERVER, IPAddr),
         hex("0a 00 00 36", 16), "10.0.0.54"},
        {PAR_Secondary_IP_Address, 0, {}, ""},  // no field
        {PAR_IPv6_TCP_Window_Scale_Enable, DEV(IPv6TCPOptions), le16(0x0000), "on"},
        {PAR_IPV6_TCP_Timer_Scale, DEV(IPv6TCPOptions), le16(0x000E), "7"},
        {PAR_IPv6_Router_Advertised_MTU, IFW(IPv6RouterAdvLinkMTU), le32(1500), "1500"},
        {PAR_IPv4_Address_State, IFW(IPv4AddrState), u8(5), "Valid"},
        {PAR_IPv6_Link_Loc_Address_State, IFW(IPv6LinkLocalAddrState), u8(3), "Tentative"},
        {PAR_IPv6_Address0_State, IFW(IPv6Address0State), u8(9), "Unknown"},  // beyond the table
        {PAR_IPv6_Address1_State, IFW(IPv6Address1State), u8(0), "Unconfigured"},
        {PAR_IPv6_Default_Router_State, IFW(IPv6DefaultRouterState), u8(3), "Router advertised"},
        {PAR_ACB_Version, IFW(ACBVersion), u8(2), "2"},
    };
}

// Adds to the port fixture a port with no blank areas and the means to compare all the records a
// row can reach. The tests that need exact starting values use addPort directly instead.
class HBAParamTest : public paramtest::PortTablesTest {
protected:
    // Every record a row may touch, filled with a pattern.
    struct Snapshot {
        INITFW image;
        uint16_t link;
        HBALEVELPARAMS level;
        // Comparing whole records rather than the field under test is what exposes a write to a
        // neighbouring field or to reserved bytes.
        bool operator==(const Snapshot &other) const {
            return std::memcmp(&image, &other.image, sizeof image) == 0 && link == other.link &&
                   std::memcmp(&level, &other.level, sizeof level) == 0;
        }
    };

    Port &patternedPort(Chip chip) {
        Port &port = addPort(0, chip);
        // In a zeroed image a stray write of zero would go unnoticed; the pattern makes it show.
        paramtest::fillPattern(port.image());
        // The pattern overwrites this byte too. It names the slot the image belongs to, and this
        // port sits in slot 0.
        port.image().Instance = 0;
        // 0x5A5A mixes ones and zeros across the word, so a writer that wrongly sets or clears
        // foreign link bits changes it.
        port.entry.portConfigParams.autoNegFlowCntlLinkSpd = 0x5A5A;
        paramtest::fillPattern(port.params.hbaParms, 0x33);
        return port;
    }

    // The records are copied, so a snapshot taken before a write stays as it was while the port
    // changes.
    static Snapshot snapshot(Port &port) {
        Snapshot s{};
        s.image = port.image();
        s.link = port.entry.portConfigParams.autoNegFlowCntlLinkSpd;
        s.level = port.params.hbaParms;
        return s;
    }

    // Returns the start of the live record; the caller adds the case's offset. The round-trip test
    // picks the matching Snapshot member for its expected copy, so a new value of In has to be
    // added in both places.
    static uint8_t *landing(Port &port, In in) {
        switch (in) {
        case In::Image: return reinterpret_cast<uint8_t *>(&port.image());
        case In::LinkWord:
            return reinterpret_cast<uint8_t *>(&port.entry.portConfigParams.autoNegFlowCntlLinkSpd);
        case In::HbaLevel: return reinterpret_cast<uint8_t *>(&port.params.hbaParms);
        }
        return nullptr;
    }

    static std::string shownText(uint32_t row, Port &port) {
        char text[HBA_VALUE_TEXT_SIZE];
        // EXPECT_EQ is required here because the ASSERT macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_EQ(HBA_getCharVal(&HBAParam[row], &port.image(), text), 0u);
        return text;
    }
};

// For each case the order is fixed: prepare the port, snapshot it, write, compare with the
// snapshot changed only in the owned bits, release the entered value and finally read the text
// back.
TEST_F(HBAParamTest, EveryRowRoundTripsThroughTheImage) {
    for (const RoundTrip &c : roundTrips()) {
        // ParamsToIFW applies every value stored in the table, so a value left over from the
        // previous case would be written to this port as well.
        paramtest::restoreTables();
        paramEntry_t &row = HBAParam[c.row];
        // The longest name has 224 characters; 40 are enough to recognise a case in a failure
        // message.
        SCOPED_TRACE(::testing::Message() << row.name << " = \"" << c.text.substr(0, 40) << "\" on "
                                          << paramtest::nameOf(c.chip));
        ports_.clear();
        Port &port = patternedPort(c.chip);

        // The bits the row owns start as the opposite of what it will write.
        std::vector<uint8_t> mask =
            c.mask.empty() ? std::vector<uint8_t>(c.bytes.size(), 0xFF) : c.mask;
        // Points into the live port, so the same pointer shows the new bytes after the write
        // further down.
        uint8_t *target = landing(port, c.in) + c.offset;
        // Bits outside the mask keep the pattern, those inside are inverted. For priority 5 the
        // upper byte wants 0xA0 under mask 0xF0 and starts with 0x50 there, so a writer that does
        // nothing cannot pass.
        for (size_t i = 0; i < c.bytes.size(); ++i)
            target[i] = static_cast<uint8_t>((target[i] & ~mask[i]) | (~c.bytes[i] & mask[i]));
        // Must follow the inversion, or the expected copy would differ from the port in bits that
        // the writer never touched.
        const Snapshot before = snapshot(port);

        // Stores the value in the table only; the image is still unchanged. A failed ASSERT ends
        // the whole test, so the cases after it do not run.
        ASSERT_EQ(row.set(c.text.c_str()), 0u);
        if (c.direct) {
            // Calls the writer alone. The change level is not examined on this path.
            ASSERT_EQ(row.toIFW(&port.image(), nullptr), 0u);
        } else {
            ASSERT_EQ(row.check(), 0u);
            ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
            // The level is 2 for a row that needs a reset and 1 for one that does not.
            EXPECT_EQ(port.ifw.modified, row.reset == HBA_ROW_RESET_NEEDED ? 2 : 1);
        }

        // The owned bits hold the value; nothing else moved.
        Snapshot expected = before;
        // Finds in the expected copy the same byte that target addresses in the port: the start of
        // the chosen record plus the case's offset.
        uint8_t *wanted = reinterpret_cast<uint8_t *>(&expected) +
                          (c.in == In::Image      ? offsetof(Snapshot, image)
                           : c.in == In::LinkWord ? offsetof(Snapshot, link)
                                                  : offsetof(Snapshot, level)) +
                          c.offset;
        // Lays the wanted bits over the old ones. Bits outside the mask keep their earlier value,
        // so the comparison of the snapshots also proves that the rest of the word survived.
        for (size_t i = 0; i < c.bytes.size(); ++i)
            wanted[i] = static_cast<uint8_t>((wanted[i] & ~mask[i]) | (c.bytes[i] & mask[i]));
        const Snapshot after = snapshot(port);
        EXPECT_TRUE(after == expected);
        // The snapshot comparison already covers these bytes; repeating them one by one names the
        // byte that is wrong.
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(target[i] & mask[i], c.bytes[i] & mask[i]) << "byte " << i;

        // With the entered value gone, the text that follows can only come from the port's
        // records.
        paramFreeValues(HBAParam);
        EXPECT_EQ(shownText(c.row, port), c.shown.empty() ? c.text : c.shown);
    }
}

TEST_F(HBAParamTest, ReadOnlyRowsShowTheirFieldAndTakeNoValue) {
    for (const Shown &c : readOnlyRows()) {
        paramtest::restoreTables();
        paramEntry_t &row = HBAParam[c.row];
        SCOPED_TRACE(row.name);
        // Guards the list itself: a row that has become writable belongs in roundTrips() instead.
        ASSERT_NE(row.type & PARAM_TYPE_READ_ONLY, 0u);
        ports_.clear();
        Port &port = patternedPort(Chip::C7330);
        uint8_t *field = reinterpret_cast<uint8_t *>(&port.image()) + c.offset;
        for (size_t i = 0; i < c.bytes.size(); ++i) field[i] = c.bytes[i];
        EXPECT_EQ(shownText(c.row, port), c.shown);

        // Taken after the sample bytes were placed, so the later comparison covers only what the
        // refused attempts might have changed.
        const INITFW before = port.image();
        EXPECT_EQ(row.set(c.shown), NARL_STATUS_INTERNAL_NO_BUFFER);
        EXPECT_EQ(row.value, nullptr);
        // A hidden row cannot be set by name at all, so that refusal is the one reported and not
        // the read-only one.
        const uint32_t refusal =
            row.flags == HBA_GRP_HIDDEN ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_CORE_ERR_RO_PARAM;
        EXPECT_EQ(paramSetByName(HBAParam, row.name, c.shown), refusal);
        // Applying succeeds because a row without a value is skipped; it is no error. The image
        // and the change level must both stay as they were.
        EXPECT_EQ(ParamsToIFW(HBAParam, 0), 0u);
        EXPECT_EQ(std::memcmp(&before, &port.image(), sizeof before), 0);
        EXPECT_EQ(port.ifw.modified, 0);
    }
}

TEST_F(HBAParamTest, TheCasesCoverEveryRow) {
    std::set<uint32_t> rows;
    // A set is used because many rows have several cases and some appear on several chips.
    for (const RoundTrip &c : roundTrips()) rows.insert(c.row);
    for (const Shown &c : readOnlyRows()) rows.insert(c.row);
    rows.insert(PORT_ISCSI_BEACONING);  // no field: BeaconingRowHoldsOnOrOff
    for (uint32_t row = 0; row < HBA_PARAM_ROWS; ++row)
        EXPECT_EQ(rows.count(row), 1u) << HBAParam[row].name;
    EXPECT_EQ(HBAParam[HBA_PARAM_ROWS].id, PARAM_END_ID);
    // The other tests use the PAR_ constants as indexes, which works only while each row's id
    // equals its position. Inserting a row without renumbering breaks this.
    for (uint32_t row = 0; row < HBA_PARAM_ROWS; ++row) EXPECT_EQ(HBAParam[row].id, row);
}

// ---- Refusals -----------------------------------------------------------------------------

struct Refusal {
    // The name as given to paramSetByName. Some cases use a short form such as INAME or IALS, so
    // both spellings must reach the same checks.
    const char *name;
    Chip chip;
    std::string text;
    uint32_t status;     // of setting it by name (set, then check)
    // Zero in nearly all cases: a refused text leaves nothing stored, so applying has nothing to
    // do and succeeds.
    uint32_t apply = 0;  // of applying the table afterwards
};

std::vector<Refusal> refusals() {
    const Chip c30 = Chip::C7330;
    const uint32_t na = HBA_ROW_NOT_APPLICABLE;
    // Builds "1.2.3" and so on up to 17, one part more than the 16 bytes an address field holds.
    std::string seventeenParts = "1";
    for (int i = 2; i <= 17; ++i) seventeenParts.append(".").append(std::to_string(i));
    // Address texts fail in two ways: 136 when the text cannot be read as the address the row
    // expects, 100 when it can but the address is not allowed there. The link-local range is told
    // by its first ten bits, so febf::1 and fe90::5 are refused as routable addresses just like
    // fe80::1.
    return {
        {"VLAN_ID", c30, "4095", 100},  // although the row's max is 0xFFF
        {"VLAN_User_Priority", c30, "8", 100},
        {"802.1pPriority", c30, "8", 100},
        {"IPv6_VLAN_ID", c30, "4095", 100},
        {"IPv6_VLAN_User_Priority", c30, "8", 100},
        {"FirstBurstLen", c30, "32768", 100},
        {"MaxBurstLen", c30, "0", 100},
        {"MaxOutstandingR2T", c30, "65536", 100},
        {"KeepAliveTO", c30, "65536", 100},
        {"ExeThrottle", c30, "4294967296", 100},  // does not fit 32 bits: no wrap to 0
        {"Task_Management_Timeout", c30, "4294967297", 100},
        {"IPv4TTL", c30, "256", 100},
        {"IPv4TOS", c30, "-1", 100},
        {"IPv6_Port", c30, "65536", 100},
        {"TCP_Window_Scale", c30, "15", 100},
        {"IPv6_TCP_Window_Scale", c30, "15", 100},
        {"IPv6_TCP_RxWindowScale", c30, "15", 100},
        {"ZIO", c30, "1", 100},
        {"ZIO", c30, "17", 100},
        {"IPv6_ND_Reachable_Timer", c30, "29999", 100},
        {"IPv6_ND_Stale_Timeout", c30, "59999", 100},
        {"IPv6_Hop_Limit", c30, "256", 100},
        {"IPv6_DAD_Count", c30, "12a", 100},
        {"IPv6_Traffic_Class", c30, "", 100},
        {"TCP_DHCP", c30, "ON", 100},
        {"TCP_Nagle", c30, "1", 100},
        {"iSCSI_Header_Digests", c30, "", 100},
        {"Large_Frames", c30, "yes", 100},
        {"IP_Address", c30, "1.2.3", 136},
        {"IP_Address", c30, "", 100},
        {"IP_Gateway", c30, "192.168.0.256", 136},
        {"IP_Subnet_Mask", c30, seventeenParts, 136},
        {"IPv6_Addr_Local_link", c30, "2001:db8::1", 100},  // no link-local address
        {"IPv6_Addr_Local_link", c30, "10.0.0.1", 136},
        {"IPv6_Addr_Routable0", c30, "fe80::1", 100},
        {"IPv6_Addr_Routable1", c30, "febf::1", 100},
        {"IPv6_Routable_Addr_1", c30, "fe90::5", 100},
        {"IPv6_Routable_Addr_2", c30, "1.2.3.4", 136},
        {"Default_IPv6_Router", c30, "zz::1", 136},
        {"iSCSI_Name", c30, std::string(225, 'n'), 100},
        // Names and aliases: refused whole rather than cut, and never with
        // control characters (a line feed would forge a line of -c).
        {"iSCSI_Name", c30, "iqn.2001-04.example:a\nb", 100},
        {"INAME", c30, "iqn.2001-04.example:\t", 100},
        {"iSCSI_Alias", c30, std::string(33, 'a'), 100},
        {"iSCSI_Alias", c30, "two\nlines", 100},
        {"IALS", c30, "bell\a", 100},
        {"iSCSI_Alias", c30, "rub\x7F", 100},
        {"ENABLE_IPV4", Chip::C7320, "on", na},
        {"ENABLE_7320IPV4", c30, "on", na},
        {"AFW_Serlz_Task_Mngmt", c30, "on", na},
        {"AFW_Delayed_Ack", c30, "on", na},
        {"ExeThrottle", Chip::K7Q, "10", 100},
        {"K7Q_TCP_Max_Window_Size", c30, "100", 100},
        {"K7Q_TCP_Max_Window_Size", Chip::K7Q, "65536", 100},
        {"DefaultTime2Wait", c30, "5", NARL_STATUS_CORE_ERR_RO_PARAM},
        {"Secondary_IP_Address", c30, "10.0.0.9", NARL_STATUS_CORE_ERR_RO_PARAM},
        {"TCP_SLP_SA", c30, "on", 100},  // hidden: not settable by name
        {"iSCSI Beaconing Test", c30, "on", 100},
        {"NoSuchParameter", c30, "1", 100},
        // Taken by the row, refused when applied on the K7Q family.
        {"ZIO", Chip::K7Q, "4", 0, 100},
        {"FW_ZIO_Enable_Mode", Chip::K7Q, "on", 0, 100},
    };
}

TEST_F(HBAParamTest, RefusedValuesNeverReachTheImage) {
    for (const Refusal &c : refusals()) {
        paramtest::restoreTables();
        SCOPED_TRACE(::testing::Message() << c.name << " = \"" << c.text.substr(0, 40) << "\" on "
                                          << paramtest::nameOf(c.chip));
        ports_.clear();
        Port &port = patternedPort(c.chip);
        const Snapshot before = snapshot(port);
        EXPECT_EQ(paramSetByName(HBAParam, c.name, c.text.c_str()), c.status);
        // The table is applied even after a refusal, to show that no part of the refused text was
        // kept. The last two cases are accepted by name and fail only here.
        EXPECT_EQ(ParamsToIFW(HBAParam, 0), c.apply);
        EXPECT_TRUE(snapshot(port) == before);
        EXPECT_EQ(port.ifw.modified, 0);
    }
}

TEST_F(HBAParamTest, ARefusedTextLeavesTheRowWithoutAValue) {
    // Each case stores a good value first. A bad text must then remove it: keeping the old value
    // would let a later apply write something the user had tried to replace.
    addPort(0, Chip::C7330);
    const struct {
        uint32_t row;
        const char *good;
        const char *bad;
    } cases[] = {
        {PAR_FirstBurstLen, "10", "1x"},
        {PAR_TCP_DHCP, "on", "maybe"},
        {PAR_IP_Gateway, "10.0.0.1", "10.0.0"},
        {PAR_IPv6_Addr_Routable0, "2001:db8::1", "fe80::1"},
        {PAR_802_1pPriority, "3", "x"},  // the value slot of VLAN_User_Priority
        {PAR_IPv6_Routable_Addr_2, "2001:db8::2", "::g"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(HBAParam[c.row].name);
        // Some rows keep their value in another row's slot, so the pointer has to be examined at
        // the row that holds it. For PAR_802_1pPriority that is PAR_VLAN_User_Priority.
        const uint32_t holder = hbaParam_valueRow(HBAParam, c.row);
        ASSERT_EQ(HBAParam[c.row].set(c.good), 0u);
        ASSERT_NE(HBAParam[holder].value, nullptr);
        EXPECT_NE(HBAParam[c.row].set(c.bad), 0u);
        EXPECT_EQ(HBAParam[holder].value, nullptr);
        // A row without a value does not pass its check, so the failure remains visible after the
        // set call.
        EXPECT_NE(HBAParam[c.row].check(), 0u);
    }
}

// ---- Applying the table ------------------------------------------------------------------------

TEST_F(HBAParamTest, ApplyingRaisesTheChangeLevelAndNeverLowersIt) {
    Port &port = addPort(0, Chip::C7330);
    ASSERT_EQ(paramSetByName(HBAParam, "FB", "100"), 0u);  // no reset needed
    ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
    EXPECT_EQ(port.ifw.modified, 1);
    ASSERT_EQ(paramSetByName(HBAParam, "KATO", "30"), 0u);  // needs a reset
    ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
    EXPECT_EQ(port.ifw.modified, 2);
    // Drops the value that needs a reset, so the next apply contains only the harmless one. The
    // level must still be 2, because the earlier change is pending in the image.
    paramFreeValues(HBAParam);
    ASSERT_EQ(paramSetByName(HBAParam, "FB", "200"), 0u);
    ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
    EXPECT_EQ(port.ifw.modified, 2);
}

// Rows are applied in table order. Row 17 is written, row 69 fails with 100 and row 70 is never
// reached. There is no rollback, so a caller that gets an error holds a partly changed image.
TEST_F(HBAParamTest, TheFirstFailureStopsTheApplyAndKeepsWhatWasWritten) {
    Port &port = addPort(0, Chip::K7Q);
    ASSERT_EQ(paramSetByName(HBAParam, "FirstBurstLen", "512"), 0u);          // row 17
    ASSERT_EQ(paramSetByName(HBAParam, "ZIO", "4"), 0u);                      // row 69: no ZIO here
    ASSERT_EQ(paramSetByName(HBAParam, "Task_Management_Timeout", "9"), 0u);  // row 70
    EXPECT_EQ(ParamsToIFW(HBAParam, 0), 100u);
    // The unary plus passes a promoted copy; gtest would otherwise bind a reference to the field
    // in the image record.
    EXPECT_EQ(+port.image().DeviceInfo.firstBurstSize, 512);
    EXPECT_EQ(+port.image().ZIO, 0);
    EXPECT_EQ(+port.image().DeviceInfo.taskMngmntTimeout, 0);
    // The change level reflects the row that was written before the failure.
    EXPECT_EQ(port.ifw.modified, 1);
}

TEST_F(HBAParamTest, ApplyingNeedsAFilledSlot) {
    // No port has been added, so slot 3 is as empty as the "no instance" value. Both give 103.
    EXPECT_EQ(ParamsToIFW(HBAParam, 3), 103u);
    EXPECT_EQ(ParamsToIFW(HBAParam, HBA_NO_INSTANCE), 103u);
}

TEST_F(HBAParamTest, TheIPv4SwitchFollowsThePortWhoseImageIsWritten) {
    // The 7330 port in slot 1 is current; its image's Instance byte names
    // slot 0, which holds a 7320 port.
    Port &p7320 = addPort(0, Chip::C7320, false);
    // addPort makes the new port current unless its last argument is false, so the 7330 is current
    // and the 7320 is not.
    Port &p7330 = addPort(1, Chip::C7330);
    p7330.image().Instance = 0;
    ASSERT_EQ(paramSetByName(HBAParam, "ENABLE_IPV4", "on"), 0u);
    ASSERT_EQ(paramSetByName(HBAParam, "TCPDHCP", "on"), 0u);
    EXPECT_EQ(ParamsToIFW(HBAParam, 1), 0u);
    EXPECT_NE(+p7330.image().DeviceInfo.IPOptions & 0x8000, 0);
    EXPECT_NE(+p7330.image().DeviceInfo.TCPOptions & 0x0200, 0);  // the rows after it too
    // If the writer looked up the port by the Instance byte, it would find the 7320 in slot 0;
    // that port must be untouched.
    EXPECT_EQ(+p7320.image().DeviceInfo.IPOptions, 0);
    EXPECT_EQ(p7320.ifw.modified, 0);

    // The checks refer to the port being written, whichever port is current.
    // Changing the current port releases the row values; store them again
    // as plain values (the rows' own set slots refer to the 7320 port that is
    // now current, where ENABLE_IPV4 does not apply).
    HBA_setCurrentInstance(0);
    for (uint32_t row : {PAR_ENABLE_IPV4, PAR_TCP_DHCP})
        ASSERT_EQ(paramSetValue("on", HBAParam[row].type, &HBAParam[row].value), 0u);
    // Clears the bit set by the first apply, so the next check proves a new write.
    p7330.image().DeviceInfo.IPOptions = 0;
    EXPECT_EQ(ParamsToIFW(HBAParam, 1), 0u);
    EXPECT_NE(+p7330.image().DeviceInfo.IPOptions & 0x8000, 0);
    // Writing to slot 1 must not change which port is current.
    EXPECT_EQ(HBA_getCurrentInstance(), 0u);

    // On the 7320 port the value does not apply (its own row does).
    EXPECT_EQ(ParamsToIFW(HBAParam, 0), 0u);
    // A row that does not apply to the port is passed over without an error: the IPv4 bit stays
    // clear, yet the DHCP row further down is still written.
    EXPECT_EQ(+p7320.image().DeviceInfo.IPOptions & 0x8000, 0);
    EXPECT_NE(+p7320.image().DeviceInfo.TCPOptions & 0x0200, 0);
}

TEST_F(HBAParamTest, SharedRowsHoldOneValue) {
    Port &port = addPort(0, Chip::C7330);
    // 0x1064 is bit 12 plus 0x64. Writing priority 5 gives 5 << 13 = 0xA000, keeps 0x64 and drops
    // bit 12.
    port.image().TCI = 0x1064;  // identifier 100, canonical bit set
    ASSERT_EQ(paramSetByName(HBAParam, "802.1p", "5"), 0u);
    // The value entered under one name is found in the other row, and the row that was named stays
    // empty. Code that looks for a value must therefore ask hbaParam_valueRow first.
    EXPECT_EQ(paramtest::numberIn(HBAParam[PAR_VLAN_User_Priority]), 5u);
    EXPECT_EQ(HBAParam[PAR_802_1pPriority].value, nullptr);
    EXPECT_EQ(HBAParam[PAR_VLAN_User_Priority].check(), 0u);
    ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
    EXPECT_EQ(+port.image().TCI, 0xA064);  // priority 5, identifier 100, bit 12 clear

    ASSERT_EQ(paramSetByName(HBAParam, "IP6RT1", "2001:db8::7"), 0u);
    EXPECT_NE(HBAParam[PAR_IPv6_Addr_Routable0].value, nullptr);
    EXPECT_EQ(hbaParam_valueRow(HBAParam, PAR_IPv6_Routable_Addr_1), PAR_IPv6_Addr_Routable0);
    EXPECT_EQ(hbaParam_valueRow(HBAParam, PAR_Enable_Type_of_Service), PAR_IPv4_TOS_ENABLE);
}

TEST_F(HBAParamTest, IPv6TextInTheIPv4AddressKeepsTheTypeWord) {
    Port &port = addPort(0, Chip::C7330);
    // The writer stores 16 address bytes and leaves Type alone, while the reader trusts Type.
    // Under the IPv4 type only the first four bytes show: 20 01 0d b8 is 32.1.13.184. Once Type
    // says IPv6, the full address appears.
    port.image().IPAddr.Type = XRMGT_IPV4_TYPE;
    ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", "2001:db8::1"), 0u);
    ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
    EXPECT_EQ(+port.image().IPAddr.Type, XRMGT_IPV4_TYPE);
    EXPECT_EQ(shownText(PAR_IP_Address, port), "32.1.13.184");
    port.image().IPAddr.Type = XRMGT_IPV6_TYPE;
    EXPECT_EQ(shownText(PAR_IP_Address, port), "2001:db8::1");
}

TEST_F(HBAParamTest, ALargeFrameSettingIsAnyMTUButTheNormalOne) {
    Port &port = addPort(0, Chip::C7330);
    // 1400 is smaller than the normal size and still reads as "on", since the reader only tests
    // for 1500. Reading "on" and writing it back would thus change the size to 9000.
    port.image().EthernetMTU = 1400;
    EXPECT_EQ(shownText(PAR_Large_Frames, port), "on");
    port.image().EthernetMTU = 1500;
    EXPECT_EQ(shownText(PAR_Large_Frames, port), "off");
}

TEST_F(HBAParamTest, IPv6IsOnlySwitchedOffWhereItIsSuppressed) {
    addPort(0, Chip::K7Q);
    cfg_get_record()->configCode[2].value = 1;  // suppress IPv6 on the K7Q family
    EXPECT_EQ(paramSetByName(HBAParam, "ENABLE_IPV6", "on"), 100u);
    // Off must remain possible while IPv6 is suppressed, so only "on" is refused.
    EXPECT_EQ(paramSetByName(HBAParam, "ENABLE_IPV6", "off"), 0u);
    cfg_get_record()->configCode[2].value = 0;
    EXPECT_EQ(paramSetByName(HBAParam, "ENABLE_IPV6", "on"), 0u);
}

TEST_F(HBAParamTest, ChipRulesWithoutAPort) {
    // With no port there is no chip to ask. The helpers report errors, and the rows that depend on
    // the chip refuse or do not apply.
    EXPECT_EQ(checkIfZIOSupported(), 100u);
    EXPECT_EQ(suppress_4_Gen2Chip(), 103u);
    EXPECT_EQ(paramSetByName(HBAParam, "ExeThrottle", "10"), 100u);
    EXPECT_EQ(HBAParam[PAR_ENABLE_7320IPV4].check(), HBA_ROW_NOT_APPLICABLE);
    EXPECT_EQ(HBAParam[PAR_ENABLE_IPV4].check(), HBA_ROW_NOT_APPLICABLE);
    addPort(0, Chip::C7330);
    EXPECT_EQ(checkIfZIOSupported(), 0u);
    EXPECT_EQ(suppress_4_Gen2Chip(), 0u);
}

TEST_F(HBAParamTest, OnOffRowsThatDoNotApplyCannotBeShown) {
    Port &port = addPort(0, Chip::C7320);
    char text[HBA_VALUE_TEXT_SIZE];
    // Called directly because shownText expects success. On a 7320 the general IPv4 row does not
    // apply, and the chip's own row shows the same setting.
    EXPECT_EQ(HBA_getCharVal(&HBAParam[PAR_ENABLE_IPV4], &port.image(), text),
              HBA_ROW_NOT_APPLICABLE);
    EXPECT_EQ(HBA_getCharVal(&HBAParam[PAR_ENABLE_7320IPV4], &port.image(), text), 0u);
}

TEST_F(HBAParamTest, AutoNegotiationOffKeepsSpeedAndFlowControl) {
    Port &port = addPort(0, Chip::C7330);
    // Off clears 0x9000, so 0xF400 becomes 0x6400: the flow control bit 0x2000, the duplex bit
    // 0x4000 and the speed bit 0x0400 remain. The speed then reads as choice 3.
    port.entry.portConfigParams.autoNegFlowCntlLinkSpd = 0xF400;  // auto, flow, both duplex, 1G
    ASSERT_EQ(HBAParam[PAR_Auto_neg_Link_Speed].set("off"), 0u);
    ASSERT_EQ(AUTONEGtoIFW(&port.entry, nullptr), 0u);
    EXPECT_EQ(port.entry.portConfigParams.autoNegFlowCntlLinkSpd, 0x6400);
    // Link changes are marked in the port entry itself, apart from the image's change level.
    EXPECT_EQ(port.entry.portConfigParams.linkModified, 1);
    EXPECT_EQ(getAUTONEG(&port.entry, nullptr), 0u);
    EXPECT_EQ(getLink_Speed(&port.entry, nullptr), 3u);
    EXPECT_EQ(getDuplex_Full(&port.entry, nullptr), 1u);
}

TEST_F(HBAParamTest, BeaconingRowHoldsOnOrOff) {
    // Setting and checking are separate steps here. A null text is turned away, but any other text
    // is stored, even "blink"; only check_beacon limits it to on or off.
    EXPECT_EQ(set_beacon(nullptr), HBA_ROW_NOT_APPLICABLE);
    EXPECT_EQ(check_beacon(), 100u);
    for (const char *text : {"on", "off"}) {
        ASSERT_EQ(set_beacon(text), 0u);
        EXPECT_EQ(check_beacon(), 0u);
        EXPECT_STREQ(static_cast<const char *>(HBAParam[PORT_ISCSI_BEACONING].value), text);
    }
    ASSERT_EQ(set_beacon("blink"), 0u);
    EXPECT_EQ(check_beacon(), 100u);
}

// ---- Reloading a group
// ---------------------------------------------------------------------------

// An image as a port could hold it: zero bytes inside addresses, an IPv6
// default router, auto-configuration on.
void realisticImage(INITFW &image) {
    const uint8_t ip[4] = {192, 168, 0, 10}, mask[4] = {255, 255, 0, 0}, gw[4] = {192, 168, 0, 1};
    std::memcpy(image.IPAddr.IPAddress, ip, 4);
    std::memcpy(image.SubnetMask.IPAddress, mask, 4);
    std::memcpy(image.Gateway.IPAddress, gw, 4);
    // The text fills all 32 bytes and sizeof leaves out the terminator, so a reload that relies on
    // a closing zero would read past the field.
    std::memcpy(image.Alias, "alias-with-32-characters-exactly", sizeof image.Alias);
    std::strcpy(image.iSCSIName, "iqn.2024-01.com.example:host1");
    // Discovery logout (0x0020) and strict login (0x0004) are on.
    image.DeviceInfo.iSCSIOptions = 0x0024;
    // DHCP is on (0x0200). The bit 0x0020 is an inverted one, so Nagle is off.
    image.DeviceInfo.TCPOptions = 0x0220;
    image.DeviceInfo.IPOptions = 0x8000;
    image.DeviceInfo.IPv6Options = 0x8000;
    image.DeviceInfo.taskMngmntTimeout = 10;
    // 0x0013 is 0x0001, 0x0002 and 0x0010: link-local address, routable addresses and default
    // router are all automatic.
    image.IPv6AddOptions = 0x0013;
}

TEST_F(HBAParamTest, ReloadingAndApplyingTheBasicGroupChangesNoByte) {
    // A reload turns the fields into stored values and the apply turns them back, so the pair must
    // change nothing. The chips differ in which rows apply, such as the separate IPv4 switch of
    // the 7320.
    for (Chip chip : {Chip::C7320, Chip::C7330, Chip::K7Q}) {
        SCOPED_TRACE(paramtest::nameOf(chip));
        paramtest::restoreTables();
        ports_.clear();
        Port &port = addPort(0, chip);
        realisticImage(port.image());
        const INITFW before = port.image();
        EXPECT_EQ(update_HBAParam_By_Grp(HBA_GRP_BASIC), 0u);
        EXPECT_NE(HBAParam[PAR_IP_Gateway].value, nullptr);
        EXPECT_NE(HBAParam[PAR_iSCSI_Alias].value, nullptr);
        EXPECT_EQ(HBAParam[PAR_FirstBurstLen].value, nullptr);  // not in the group
        ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
        EXPECT_EQ(std::memcmp(&before, &port.image(), sizeof before), 0);
    }
}

TEST_F(HBAParamTest, AReloadKeepsNothingOfThePreviousPort) {
    addPort(0, Chip::C7330);
    addPort(1, Chip::C7320, false);
    ASSERT_EQ(update_HBAParam_By_Grp(HBA_GRP_BASIC), 0u);
    ASSERT_NE(HBAParam[PAR_ENABLE_IPV4].value, nullptr);
    // The second port has another chip. A value for PAR_ENABLE_IPV4 that survived the switch would
    // look like a setting of the 7320.
    HBA_setCurrentInstance(1);
    ASSERT_EQ(update_HBAParam_By_Grp(HBA_GRP_BASIC), 0u);
    EXPECT_EQ(HBAParam[PAR_ENABLE_IPV4].value, nullptr);  // the 7320 has no such row
    EXPECT_NE(HBAParam[PAR_ENABLE_7320IPV4].value, nullptr);
}

TEST_F(HBAParamTest, ReloadingNeedsACurrentPortWithAnImage) {
    EXPECT_EQ(update_HBAParam_By_Grp(HBA_GRP_BASIC), HBA_ROW_NOT_APPLICABLE);
    Port &port = addPort(0, Chip::C7330);
    // A current port alone is not enough: without an image there is nothing to load the values
    // from.
    port.entry.IFW = nullptr;
    EXPECT_EQ(update_HBAParam_By_Grp(HBA_GRP_BASIC), HBA_ROW_NOT_APPLICABLE);
}

TEST_F(HBAParamTest, ValuesOfOnePortAreReleasedBeforeAnotherIsWritten) {
    addPort(0, Chip::C7330);
    Port &other = addPort(1, Chip::C7330, false);
    ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", "10.0.0.5"), 0u);
    // The release must cover three tables, not only HBAParam, so each of them gets a value first.
    ASSERT_EQ(paramSetByName(SHBAParam, "HBA_Alias", "left over"), 0u);
    ASSERT_EQ(paramSetByName(ISNSParam, "ISNSPORT", "3205"), 0u);
    setHbaAliasChanged(0);
    HBA_releasePortParamValues();
    for (const paramEntry_t *table : {HBAParam, SHBAParam, ISNSParam}) {
        for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) EXPECT_EQ(table[i].value, nullptr);
    }
    const INITFW before = other.image();
    // Without the release, the address entered for port 0 would be written to port 1 here.
    EXPECT_EQ(ParamsToIFW(HBAParam, 1), 0u);
    EXPECT_EQ(std::memcmp(&before, &other.image(), sizeof before), 0);
}

// ---- Which IPv6 rows are offered
// -------------------------------------------------------------------

TEST_F(HBAParamTest, IPv6AddressRowsAreOfferedWhileIPv6IsOnAndAutoConfigurationOff) {
    // For the address rows read answers 0 when the row is offered and 100 when it is not. The
    // automatic rows answer 100 when not offered, HBA_ROW_NOT_APPLICABLE when offered without a
    // value, and otherwise the entered value.
    Port &port = addPort(0, Chip::C7330);
    paramEntry_t &local = HBAParam[PAR_IPv6_Addr_Local_link];
    paramEntry_t &routable = HBAParam[PAR_IPv6_Routable_Addr_1];
    paramEntry_t &router = HBAParam[PAR_Default_IPv6_Router];
    paramEntry_t &autoLocal = HBAParam[PAR_LOC_LINK_AUTO];

    // Nothing entered: the image decides.
    EXPECT_EQ(local.read(), 100u);
    EXPECT_EQ(autoLocal.read(), 100u);
    port.image().DeviceInfo.IPv6Options = 0x8000;
    EXPECT_EQ(local.read(), 0u);
    EXPECT_EQ(autoLocal.read(), HBA_ROW_NOT_APPLICABLE);  // offered, holds no value
    port.image().IPv6AddOptions = 0x0001;                 // link-local address automatic
    EXPECT_EQ(local.read(), 100u);
    // Bit 0x0001 concerns the link-local address only, so the routable address and the router are
    // still offered.
    EXPECT_EQ(routable.read(), 0u);
    EXPECT_EQ(router.read(), 0u);

    // Entered values decide over the image.
    ASSERT_EQ(HBAParam[PAR_LOC_LINK_AUTO].set("off"), 0u);
    // The image still says automatic; the entered "off" outranks it before anything has been
    // applied.
    EXPECT_EQ(local.read(), 0u);
    EXPECT_EQ(autoLocal.read(), PARAM_VALUE_OFF);
    ASSERT_EQ(HBAParam[PAR_LDROUTER_AUTO].set("on"), 0u);
    EXPECT_EQ(router.read(), 100u);
    // The image still has IPv6 on. The entered "off" hides the address rows and the automatic row
    // together, even though a value is stored for the latter.
    ASSERT_EQ(HBAParam[PAR_ENABLE_IPV6].set("off"), 0u);
    EXPECT_EQ(local.read(), 100u);
    EXPECT_EQ(routable.read(), 100u);
    EXPECT_EQ(autoLocal.read(), 100u);
}

}  // namespace
