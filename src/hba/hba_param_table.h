// The port parameter table HBAParam: the user-visible firmware, network and
// iSCSI settings of a port, one row per setting, each mapped onto a field or
// bit of the port's initialize-firmware image (or, for the three link rows,
// onto the link word of the port entry).
//
// Rows are addressed by index (the PAR_ constants); the order is fixed. The
// table and its values are process-wide: a value set for one port stays in
// its row until it is released, and applying the table writes every row
// that holds a valid value into the image of the port it is applied to. So
// every value must be released after use, and all of them when the current
// port changes (HBA_releasePortParamValues).
//
// Row slots (see framework/param_table.h):
// - get(record, out): record is the port's INITFW image or its port entry
//   (either is accepted by every row). Number rows return the number, on/off
//   rows zero or non-zero, text and address rows write text into out (at
//   most 256 bytes). 0xFFFFFFFF from an on/off row: the row does not apply
//   to this port.
// - toIFW(record, unused): writes the row's value into the record (as for
//   get); 0, 100 for a value the field cannot take, 0xFFFFFFFF when the row
//   does not apply to the port.
// - set(text): stores the text as the row's value; 0, 100 bad text, 136 bad
//   address text, 201 (NARL_STATUS_INTERNAL_NO_BUFFER) no memory or a
//   read-only row. A refused text leaves the row without a value.
// - check(): 0 when the row holds a value in range, 100 otherwise,
//   0xFFFFFFFF when the row does not apply to the port.
// - read(): the no-op for most rows; the IPv6 rows say whether they are to
//   be offered (100 = do not offer).
//
// Checks and the slots without a record refer to the port in use: the port
// a table is being applied to (ParamsToIFW), else the current port.
#ifndef NARL_HBA_HBA_PARAM_TABLE_H
#define NARL_HBA_HBA_PARAM_TABLE_H

#include <cstdint>

#include "framework/param_table.h"

struct hbaEntry_t;

// Rows of the table (the end row follows them).
constexpr uint32_t HBA_PARAM_ROWS = 117;
extern paramEntry_t HBAParam[HBA_PARAM_ROWS + 1];

// Row indexes.
enum : uint32_t {
    PAR_FW_Marker = 0,
    PAR_FW_Stat_Alarm = 1,
    PAR_FW_Accept_AEN = 2,
    PAR_FW_Access_Control = 3,
    PAR_FW_Session_Mode = 4,
    PAR_FW_Initiator_Mode = 5,
    PAR_FW_Target_Mode = 6,
    PAR_FW_Fast_Posting = 7,
    PAR_FW_Sense_Buffer_Desc = 8,
    PAR_FW_ZIO_Enable_Mode = 9,
    PAR_AFW_Device_Timeouts = 10,
    PAR_AFW_Delayed_Ack = 11,
    PAR_AFW_AutoConnect = 12,
    PAR_AFW_Serlz_Task_Mngmt = 13,
    PAR_Large_Frames = 14,
    PAR_DevType = 15,
    PAR_ExeThrottle = 16,
    PAR_FirstBurstLen = 17,
    PAR_IP_Fragmentation = 18,
    PAR_IP_ARP_Redirect = 19,
    PAR_VLAN_Enable = 20,
    PAR_VLAN_User_Priority = 21,
    PAR_802_1pPriority = 22,
    PAR_VLAN_ID = 23,
    PAR_Gratuitous_ARP = 24,
    PAR_Enable_Type_of_Service = 25,
    PAR_IPv4_TOS_ENABLE = 26,
    PAR_Force_Negotiate_Main_iSCSI_Keys = 27,
    PAR_iSCSI_Send_Markers = 28,
    PAR_iSCSI_Header_Digests = 29,
    PAR_iSCSI_Data_Digests = 30,
    PAR_iSCSI_Immediate_Data = 31,
    PAR_iSCSI_Initial_R2T = 32,
    PAR_iSCSI_Data_Seq_In_Order = 33,
    PAR_iSCSI_Data_PDU_In_Order = 34,
    PAR_iSCSI_CHAP_Auth = 35,
    PAR_iSCSI_Bidi_CHAP_Auth = 36,
    PAR_iSCSI_Snack = 37,
    PAR_iSCSI_Discovery_Logout = 38,
    PAR_iSCSI_Strict_Login = 39,
    PAR_iSCSI_Error_Recovery_Level = 40,
    PAR_KeepAliveTO = 41,
    PAR_DefaultTime2Retain = 42,
    PAR_DefaultTime2Wait = 43,
    PAR_MaxBurstLen = 44,
    PAR_MaxOutstandingR2T = 45,
    PAR_MaxRxDataSegmentLen = 46,
    PAR_Port = 47,
    PAR_TCP_SLP_Use_DA = 48,
    PAR_TCP_Auto_Discovery = 49,
    PAR_TCP_SLP_UA = 50,
    PAR_TCP_SLP_SA = 51,
    PAR_TCP_DHCP = 52,
    PAR_TCP_DNS_Via_DHCP = 53,
    PAR_TCP_SLP_DA_Via_DHCP = 54,
    PAR_TCP_Nagle = 55,
    PAR_TCP_Timer_Scale = 56,
    PAR_TCP_Time_Stamp = 57,
    PAR_TCP_Window_Scale_Enable = 58,
    PAR_TCP_Window_Scale = 59,
    PAR_iSCSI_Name = 60,
    PAR_iSCSI_Alias = 61,
    PAR_IP_Address = 62,
    PAR_IP_Subnet_Mask = 63,
    PAR_IP_Gateway = 64,
    PAR_Primary_DNS = 65,
    PAR_Secondary_DNS = 66,
    PAR_Secondary_IP_Address = 67,
    PAR_SLP_Address = 68,
    PAR_ZIO = 69,
    PAR_Task_Management_Timeout = 70,
    PAR_ENABLE_IPV4 = 71,
    PAR_ENABLE_IPV6 = 72,
    PAR_LOC_LINK_AUTO = 73,
    PAR_ROUTABLE_AUTO = 74,
    PAR_LDROUTER_AUTO = 75,
    PAR_IPv6_Addr_Local_link = 76,
    PAR_IPv6_Addr_Routable0 = 77,
    PAR_IPv6_Addr_Routable1 = 78,
    PAR_IPv6_Routable_Addr_1 = 79,
    PAR_IPv6_Routable_Addr_2 = 80,
    PAR_Default_IPv6_Router = 81,
    PAR_IPv4TOS = 82,
    PAR_IPv4TTL = 83,
    PAR_IPv6_Port = 84,
    PAR_IPv6_VLAN_Tagging_Enable = 85,
    PAR_IPv6_Gratuitious_Neighbor_Ad_Enable = 86,
    PAR_IPv6_Redirect_Enable = 87,
    PAR_IPv6_TCP_RxWindowScale = 88,
    PAR_IPv6_Nagle = 89,
    PAR_IPv6_TCP_Window_Scale_Enable = 90,
    PAR_IPV6_TCP_Timer_Scale = 91,
    PAR_IPv6_TCP_Time_Stamp = 92,
    PAR_IPv6_TCP_Window_Scale = 93,
    PAR_IPv6_VLAN_ID = 94,
    PAR_IPv6_VLAN_User_Priority = 95,
    PAR_IPv6_VLAN_Enable = 96,
    PAR_IPv6_Traffic_Class = 97,
    PAR_IPv6_Hop_Limit = 98,
    PAR_IPv6_ND_Reachable_Timer = 99,
    PAR_IPv6_ND_Retransmit_Timer = 100,
    PAR_IPv6_ND_Stale_Timeout = 101,
    PAR_IPv6_DAD_Count = 102,
    PAR_IPv6_Router_Advertised_MTU = 103,
    PAR_IPv4_Address_State = 104,
    PAR_IPv6_Link_Loc_Address_State = 105,
    PAR_IPv6_Address0_State = 106,
    PAR_IPv6_Address1_State = 107,
    PAR_IPv6_Default_Router_State = 108,
    PAR_IPv6_MCast_Listnr_Disco_Enable = 109,
    PAR_Auto_neg_Link_Speed = 110,
    PAR_Link_Speed = 111,
    PAR_Duplex_Full = 112,
    PAR_ACB_Version = 113,
    PAR_ENABLE_7320IPV4 = 114,
    PAR_K7Q_TCP_Max_Window_Size = 115,
    PORT_ISCSI_BEACONING = 116,
};

// Group bits of the rows' flags.
enum : uint32_t {
    HBA_GRP_NETWORK = 0x2,       // nothing selects by it
    HBA_GRP_ISCSI = 0x4,         // iSCSI settings (older arrangement)
    HBA_GRP_IPV4_ADDRESS = 0x8,  // address, mask, gateway
    HBA_GRP_FIRMWARE = 0x10,     // firmware settings (older arrangement)
    HBA_GRP_SECONDARY_DNS = 0x40,
    HBA_GRP_DEVICE = 0x80,  // device settings
    HBA_GRP_BASIC = 0x400,  // basic settings; reloaded when a port becomes current
    HBA_GRP_ADVANCED = 0x800,
    HBA_GRP_ADVANCED_2 = 0x1000,     // not on first-generation adapters
    HBA_GRP_IPV6_ROUTABLE = 0x2000,  // IPv6 routable address editor
    HBA_GRP_IPV6 = 0x8000,           // IPv6 settings (older arrangement)
    HBA_GRP_IPV6_TCP = 0x10000,
    HBA_GRP_IPV6_MARK = 0x20000,
    HBA_GRP_LINK = 0x40000,        // link rows, used through their slots only
    HBA_GRP_NEW_ISCSI = 0x100000,  // newer arrangement
    HBA_GRP_NEW_FIRMWARE = 0x200000,
    HBA_GRP_NEW_IPV4 = 0x400000,
    HBA_GRP_NEW_IPV6 = 0x800000,
};
// Flags of a hidden row: in no group and not settable by name.
constexpr uint32_t HBA_GRP_HIDDEN = PARAM_FLAGS_NOT_SETTABLE;

// Reset flag of a row: applying a change of a row with flag 0 needs a port
// reset after the save.
enum : uint32_t {
    HBA_ROW_RESET_NEEDED = 0,
    HBA_ROW_NO_RESET = 1,
};

// Status of a slot whose row does not apply to the port.
constexpr uint32_t HBA_ROW_NOT_APPLICABLE = 0xFFFFFFFFu;

// Applies the table to the image of the port in slot inst: every row whose
// check answers 0 is written by its toIFW slot; the image's change level
// becomes 2 for a row that needs a reset, else at least 1. The first toIFW
// failure is traced and returned (rows before it stay written). 103 for an
// empty slot; a port without an image has it loaded first (its failure is
// returned). While it runs, the rows' checks refer to this port.
uint32_t ParamsToIFW(paramEntry_t *table, uint32_t inst);

// Reloads the values of the rows of one group from the current port's
// image: every row whose flags hold all bits of groupMask is set from the
// text of its current value; a row whose value this port does not have
// (it cannot be formatted) is left without a value. Returns the status of
// the last row set (0 for an empty group); 0xFFFFFFFF when there is no
// current port or it has no image.
// Callers use HBA_GRP_BASIC.
uint32_t update_HBAParam_By_Grp(uint32_t groupMask);

// Releases every value of the port tables (HBAParam, the adapter-wide and
// the iSNS table), so that nothing set for one port is applied to another.
void HBA_releasePortParamValues();

// The interactive editor of one group on the current port: prompts the
// group's rows (HBA_readGrp), applies the table to the port's image and
// releases every value of the table. Returns the apply status; 0 without a
// current port; 100 when standard input ended (nothing is applied).
uint32_t HBAParam_readGrp(uint32_t groupMask);

// ZIO support of the port in use: 100 without one or on the K7Q family, else 0.
uint32_t checkIfZIOSupported();
// Execution throttle suppression for the port in use: 103 without one, 100
// on the K7Q family, else 0.
uint32_t suppress_4_Gen2Chip();

// The row that holds the value of a row: rows 22, 25, 79 and 80 share the
// value of rows 21, 26, 77 and 78; every other row (and any row of another
// table) holds its own.
uint32_t hbaParam_valueRow(const paramEntry_t *table, uint32_t index);

// Slots that other modules call by name. The link rows take the port entry
// (the image of a port in the table is accepted too).
uint32_t AUTONEGtoIFW(void *entry, void *unused);
uint32_t getAUTONEG(void *entry, char *out);
uint32_t Link_SpeedtoIFW(void *entry, void *unused);
uint32_t getLink_Speed(void *entry, char *out);
uint32_t Duplex_FulltoIFW(void *entry, void *unused);
uint32_t getDuplex_Full(void *entry, char *out);
uint32_t getIPv6_Addr_Local_link(void *image, char *out);
uint32_t getIPv6_Addr_Routable0(void *image, char *out);
uint32_t getIPv6_Addr_Routable1(void *image, char *out);
// The beaconing row: the text "on" or "off" for the beaconing command.
uint32_t set_beacon(const char *text);
uint32_t check_beacon();

// ---- Option-bit helpers ----------------------------------------------------------
// Shared by the port tables and the target table (targets/target_params.h):
// each writes an on/off value (value points at the row's 1 = on / 2 = off)
// into the bits of mask of one 16-bit option word of a block. The firmware
// helpers take an INITFW, the others a session block (DEVICEINFOISCSI, of
// the image or of a device-database entry). The Inv forms clear the bits for
// on. 0 after a change; 100 for a missing block or value; for any other
// value 100 from setFWOptionsBit, setFWOptionsBitInv, setiSCSIOptionsBit and
// setIPOptionsBit, and 0 with the word unchanged from the rest.
uint32_t setFWOptionsBit(void *image, const void *value, uint16_t mask);
uint32_t setFWOptionsBitInv(void *image, const void *value, uint16_t mask);
uint32_t setIPv6AddOptionsBit(void *image, const void *value, uint16_t mask);
uint32_t setiSCSIOptionsBit(void *session, const void *value, uint16_t mask);
uint32_t setTCPOptionsBit(void *session, const void *value, uint16_t mask);
uint32_t setTCPOptionsBitInv(void *session, const void *value, uint16_t mask);
uint32_t setIPv6TCPOptionsBit(void *session, const void *value, uint16_t mask);
uint32_t setIPv6TCPOptionsBitInv(void *session, const void *value, uint16_t mask);
uint32_t setIPOptionsBit(void *session, const void *value, uint16_t mask);
uint32_t setIPv6OptionsBit(void *session, const void *value, uint16_t mask);

namespace hbaparam {

// The port in use: the port a table is being applied to, else the current
// port; nullptr when there is none.
hbaEntry_t *portInUse();

// While an object lives, the rows' checks refer to the port in slot inst.
class ApplyScope {
public:
    explicit ApplyScope(uint32_t inst);
    ~ApplyScope();
    ApplyScope(const ApplyScope &) = delete;
    ApplyScope &operator=(const ApplyScope &) = delete;

private:
    uint32_t saved_;
};

}  // namespace hbaparam

#endif  // NARL_HBA_HBA_PARAM_TABLE_H
