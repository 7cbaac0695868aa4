// The port header: the facts about one port that the menu banner prints and
// that narl_GetInstanceHeaderInfo hands a caller, read in one place so that
// both show the same port the same way.
//
// The record is read from the port-table entry alone: filling it prints
// nothing and calls nothing on the adapter, so each user keeps the order of
// its own prints and library calls. What needs the adapter (the running
// firmware line and the media type, which read the chip) or may print (the
// IPv6 support test of the suppression switches) stays with the users.
// The program version is not a fact of the port; each user reads it itself.
//
// Texts are whole fields of the entry, bounded by their width (the adapter
// need not terminate a full field) and terminated; each user cuts them to
// its own width.
#ifndef NARL_CLI_PORT_HEADER_H
#define NARL_CLI_PORT_HEADER_H

#include <cstddef>
#include <cstdint>

#include "core/fixed_field.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "xrm/xrm.h"

// The rule printed above and below a port header.
inline constexpr char kPortHeaderRule[] =
    "-------------------------------------------------------------\n";
// Shown in place of an address that is not valid yet.
inline constexpr char kAddressNotValidYet[] = "Source Address Not Valid";

// Room for the state text of an IPv6 address (" (name, 0xN)").
constexpr size_t PORT_HEADER_STATE_TEXT_SIZE = 64;

// One IPv6 address of the header.
struct PortHeaderIPv6 {
    uint8_t address[IP_ADDR_BYTES];
    // Its automatic configuration is on and it is not valid yet: the banner
    // says "Source Address Not Valid" and the export leaves it out.
    bool notValidYet;
    // " (name, 0xN)" of its state, or empty when the state is not shown.
    char stateText[PORT_HEADER_STATE_TEXT_SIZE];
};

struct PortHeader {
    uint32_t hbaNumber;     // physical adapter, from 0
    uint32_t portNumber;    // port on the adapter
    uint32_t portInstance;  // slot in the port table
    uint32_t modelNumber;   // the port's model value
    core::FixedFieldText<HBA_MODEL_NAME_SIZE> model;
    core::FixedFieldText<sizeof(HBAISCSIPORTAL::DriverVersion)> driverVersion;
    // The adapter alias; empty while the adapter-level parameters are not read.
    core::FixedFieldText<sizeof(HBALEVELPARAMS::Alias)> adapterAlias;

    // The 7330 chip or the K7Q family: the families with IPv6 lines in the
    // banner and a DHCP address that is shown only once it is valid.
    bool laterFamily;
    // The 7330 chip: the one family whose export carries the IPv6 fields.
    bool thirdGeneration;
    bool linkUp;

    // The port's firmware settings were read. Without them every fact below
    // is that of a cleared image.
    bool hasImage;
    core::FixedFieldText<sizeof(INITFW::iSCSIName)> iscsiName;
    core::FixedFieldText<sizeof(INITFW::Alias)> portAlias;

    XRMGT_IP_ADDR ipv4Address;
    uint8_t ipv4State;  // the image's address state byte
    bool ipv4Valid;     // that state is Valid
    // A DHCP address of a later family that is not valid yet: not shown.
    bool ipv4DhcpPending;
    bool ipv4Enabled;
    bool ipv6Enabled;
    PortHeaderIPv6 linkLocal;  // fe80:: and the image's interface ID
    PortHeaderIPv6 routable0;
    PortHeaderIPv6 routable1;
};

// The header of a port.
PortHeader readPortHeader(const hbaEntry_t &entry);

#endif  // NARL_CLI_PORT_HEADER_H
