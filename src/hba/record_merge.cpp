// The member tables of the merged records and the three-way merge.
#include "hba/record_merge.h"

#include <cstdio>
#include <cstring>

#include "hba/initfw_image.h"
#include "xrm/xrm.h"

namespace hba {
namespace {

// ---- Member tables --------------------------------------------------------------------------

template <size_t N>
constexpr bool coversWhole(const RecordField (&fields)[N], size_t size) {
    // next is the first byte that no field has claimed. A field starting later leaves a gap and
    // one starting earlier overlaps; both fail. Offsets 0 and 4 with sizes 4 and 2 cover 6 bytes,
    // while offsets 0 and 6 fail at the second field because 6 is not 4.
    size_t next = 0;
    for (const RecordField &field : fields) {
        if (field.offset != next || field.size == 0) return false;
        // loadWord and unitsOf work in a 32-bit word, so a longer Bits member could not be
        // represented.
        if (field.unit == FieldUnit::Bits && field.size != 1 && field.size != 2 && field.size != 4)
            return false;
        next = field.offset + field.size;
    }
    // Catches members left out at the end of the table, which no later offset would reveal.
    return next == size;
}

// The casts limit offsets and sizes to 65535. A value cut by them would no longer line up in
// coversWhole, so the build would stop.
constexpr RecordField whole(const char *name, size_t offset, size_t size) {
    return {name, static_cast<uint16_t>(offset), static_cast<uint16_t>(size), FieldUnit::Whole, {}};
}
// Without groups, each bit of the member becomes a unit of its own.
constexpr RecordField bits(const char *name, size_t offset, size_t size,
                           std::array<uint32_t, 3> groups = {}) {
    return {name, static_cast<uint16_t>(offset), static_cast<uint16_t>(size), FieldUnit::Bits,
            groups};
}

// A member of INITFW, and one of its session block DeviceInfo.
#define IFW(member) #member, offsetof(INITFW, member), sizeof(INITFW::member)
// Like IFW, it expands to the name, offset and size arguments of whole() and bits(). Adding the
// offset of DeviceInfo places the session block's members on the same running position as the rest
// of INITFW, which coversWhole needs.
#define DEV(member)                                                                          \
    "DeviceInfo." #member, offsetof(INITFW, DeviceInfo) + offsetof(DEVICEINFOISCSI, member), \
        sizeof(DEVICEINFOISCSI::member)

// The VLAN tag control word: priority and identifier are numbers, the
// canonical-format bit between them is a bit of its own.
constexpr std::array<uint32_t, 3> kVlanGroups = {0xE000, 0x0FFF, 0};

// Reserved members are listed too, since an unlisted byte would never be copied into the merged
// record. Names and addresses are Whole: two writers that change different characters of one name
// are in conflict, and no mixture of the two texts can result.
constexpr RecordField kInitFwFields[] = {
    whole(IFW(Reserved1)),
    whole(IFW(Version)),
    whole(IFW(ACBVersion)),
    bits(IFW(FWOptions)),
    bits(IFW(addFWOptions)),
    whole(IFW(TCPMaxWinSizeK7Q)),
    whole(IFW(wakeupThreshold)),
    // The multicast-listener setting is read and written as one set of bits.
    bits(IFW(IPv6AddOptions), {hbafw::IPV6AO_MCAST_LISTENER_DISCO, 0, 0}),
    whole(IFW(IPAddr)),
    whole(IFW(SubnetMask)),
    whole(IFW(Gateway)),
    whole(IFW(PrimaryDNS)),
    whole(IFW(SecondaryDNS)),
    whole(IFW(SLPDAAddr)),
    whole(IFW(Alias)),
    whole(IFW(iSCSIName)),
    whole(DEV(deviceType)),
    whole(DEV(exeThrottle)),
    whole(DEV(TCPTxWindowScaleFactor)),
    whole(DEV(TCPRxWindowScaleFactor)),
    whole(DEV(IPv6TCPTxWindowScale)),
    whole(DEV(IPv6TCPRxWindowScale)),
    whole(DEV(Reserved2)),
    whole(DEV(retryCount)),
    whole(DEV(retryDelay)),
    bits(DEV(iSCSIOptions), {hbafw::ISCSIO_ERROR_RECOVERY_LEVEL, 0, 0}),
    bits(DEV(TCPOptions), {hbafw::TCPO_TIMER_SCALE, 0, 0}),
    bits(DEV(IPv6TCPOptions), {hbafw::IPV6TCPO_TIMER_SCALE, 0, 0}),
    bits(DEV(IPOptions)),
    bits(DEV(IPv6Options)),
    whole(DEV(MaxRxDataSegmentLen)),
    whole(DEV(firstBurstSize)),
    whole(DEV(DefaultTime2Wait)),
    whole(DEV(DefaultTime2Retain)),
    whole(DEV(maxOutstandingR2T)),
    whole(DEV(keepAliveTimeout)),
    whole(DEV(portNumber)),
    whole(DEV(IPv6PortNumber)),
    whole(DEV(maxBurstSize)),
    whole(DEV(taskMngmntTimeout)),
    whole(DEV(targetAddr)),
    whole(DEV(IPv4TOS)),
    whole(DEV(IPv4TTL)),
    whole(DEV(IPv6TrafficClass)),
    whole(DEV(Reserved)),
    whole(DEV(IPv6FlowLabel)),
    whole(DEV(Reserved3)),
    whole(IFW(EthernetMTU)),
    bits(IFW(TCI), kVlanGroups),
    bits(IFW(IPv6VLANTagControlInfo), kVlanGroups),
    whole(IFW(ZIO)),
    whole(IFW(TCPWindowScaleFactor)),
    whole(IFW(IPv6TCPWindowScale)),
    whole(IFW(HeartBeat)),
    whole(IFW(Instance)),
    whole(IFW(IPv4AddrState)),
    whole(IFW(Reserved)),
    whole(IFW(EphemeralPortMin)),
    whole(IFW(EphemeralPortMax)),
    whole(IFW(TargPortalGrp)),
    whole(IFW(AbortTimer)),
    whole(IFW(IPv4iSNSServerIPAddr)),
    whole(IFW(IPv6Address0)),
    whole(IFW(IPv6Address1)),
    whole(IFW(IPv6DefaultRouterIPAddr)),
    whole(IFW(IPv6LinkLocalAddrState)),
    whole(IFW(IPv6Address0State)),
    whole(IFW(IPv6Address1State)),
    whole(IFW(IPv6DefaultRouterState)),
    whole(IFW(IPv6HopLimit)),
    whole(IFW(IPv6InterfaceID)),
    whole(IFW(IPv6NDReachableTimeMSec)),
    whole(IFW(IPv6NDRetransTimerMSec)),
    whole(IFW(IPv6NDStaleTimeoutMSec)),
    whole(IFW(IPv6DadCount)),
    whole(IFW(IPv6CacheID)),
    whole(IFW(IPv6iSNSServerIPAddr)),
    whole(IFW(IPv6RouterAdvLinkMTU)),
};
static_assert(coversWhole(kInitFwFields, sizeof(INITFW)),
              "the INITFW table names every member once, in order");

#undef IFW
#undef DEV

#define ISNS(member) #member, offsetof(XRM_ISNS_CONFIG, member), sizeof(XRM_ISNS_CONFIG::member)
// Status and reserved members need no special case: where the model still equals the baseline, the
// merge takes the value of the fresh read.
constexpr RecordField kIsnsFields[] = {
    whole(ISNS(performiSNSDiscovery)),
    whole(ISNS(AutomaticiSNSDiscovery)),
    whole(ISNS(iSNSNotSupported)),
    whole(ISNS(iSNSConnectionOpen)),
    whole(ISNS(initiatorName)),
    whole(ISNS(ipAddr)),
    whole(ISNS(PortNumber)),
    whole(ISNS(RecordVersion)),
    whole(ISNS(StatusFlags)),
    whole(ISNS(Reserved2)),
};
static_assert(coversWhole(kIsnsFields, sizeof(XRM_ISNS_CONFIG)),
              "the XRM_ISNS_CONFIG table names every member once, in order");
#undef ISNS

#define LEVEL(member) #member, offsetof(HBALEVELPARAMS, member), sizeof(HBALEVELPARAMS::member)
// Alias is merged here with the numeric parameters although it has a write call of its own, which
// is why HBA_noteRecordWritten handles its bytes apart.
constexpr RecordField kAdapterLevelFields[] = {
    whole(LEVEL(TCPMaxWindowSize)),
    whole(LEVEL(FragReassTimeout)),
    bits(LEVEL(ReservedTCPConfig)),
    whole(LEVEL(Alias)),
    whole(LEVEL(Reserved)),
};
static_assert(coversWhole(kAdapterLevelFields, sizeof(HBALEVELPARAMS)),
              "the HBALEVELPARAMS table names every member once, in order");
#undef LEVEL

// The link word: auto-negotiation, flow control and the duplex bits alone,
// the speed as one number.
constexpr RecordField kLinkWordFields[] = {
    bits("link word", 0, sizeof(uint16_t), {XRM_LINK_SPEED_MASK, 0, 0}),
};
static_assert(coversWhole(kLinkWordFields, sizeof(uint16_t)), "the link word is one field");

// The layouts and the tables they span last as long as the program, so the field pointers in a
// FieldConflict stay valid after mergeRecord has returned.
const RecordLayout kInitFw{"initialize-firmware image", sizeof(INITFW), kInitFwFields};
const RecordLayout kIsnsConfig{"iSNS settings", sizeof(XRM_ISNS_CONFIG), kIsnsFields};
const RecordLayout kAdapterLevel{"adapter-level parameters", sizeof(HBALEVELPARAMS),
                                 kAdapterLevelFields};
const RecordLayout kLinkWord{"link settings", sizeof(uint16_t), kLinkWordFields};

// ---- The merge ------------------------------------------------------------------------------

uint32_t loadWord(const uint8_t *bytes, size_t size) {
    // Low byte first, one byte at a time, so neither the host's byte order nor the member's
    // alignment matters: the bytes 0x34 0x12 give 0x1234.
    uint32_t word = 0;
    for (size_t i = 0; i < size; ++i) word |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return word;
}

// The inverse of loadWord; bits above the member's size are dropped and no byte beyond it is
// touched.
void storeWord(uint8_t *bytes, size_t size, uint32_t word) {
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

// The units of a Bits member: its groups, then each bit in no group.
std::vector<uint32_t> unitsOf(const RecordField &field) {
    // Four bytes are a case apart because shifting a 32-bit 1 by 32 is undefined. Two bytes give
    // 0xFFFF.
    const uint32_t all = field.size == 4 ? 0xFFFFFFFFu : (1u << (8 * field.size)) - 1;
    std::vector<uint32_t> units;
    uint32_t grouped = 0;
    for (const uint32_t group : field.groups) {
        // Skips the unused zero entries, and a mask that lies wholly outside a member of this
        // size.
        if ((group & all) == 0) continue;
        units.push_back(group & all);
        grouped |= group;
    }
    // The test for 0 ends the loop on a four-byte word, where the shift past the top bit gives 0
    // and 0 <= all would hold forever. For a two-byte word with the groups 0xE000 and 0x0FFF, this
    // loop adds the one remaining unit, 0x1000.
    for (uint32_t bit = 1; bit != 0 && bit <= all; bit <<= 1) {
        if ((bit & all) != 0 && (bit & grouped) == 0) units.push_back(bit);
    }
    return units;
}

}  // namespace

const RecordLayout &initFwLayout() { return kInitFw; }
const RecordLayout &isnsConfigLayout() { return kIsnsConfig; }
const RecordLayout &adapterLevelLayout() { return kAdapterLevel; }
const RecordLayout &linkWordLayout() { return kLinkWord; }

std::vector<FieldConflict> mergeRecord(const RecordLayout &layout, const void *asRead,
                                       const void *ours, const void *theirs, void *merged) {
    const auto *read = static_cast<const uint8_t *>(asRead);
    const auto *mine = static_cast<const uint8_t *>(ours);
    const auto *other = static_cast<const uint8_t *>(theirs);
    auto *out = static_cast<uint8_t *>(merged);
    std::vector<FieldConflict> conflicts;
    // A conflict does not end the loop: the later fields are still merged and checked, so the
    // caller can name all the collisions at once.
    for (const RecordField &field : layout.fields) {
        const size_t at = field.offset;
        const size_t size = field.size;
        if (field.unit == FieldUnit::Whole) {
            const bool oursChanged = std::memcmp(mine + at, read + at, size) != 0;
            const bool theirsChanged = std::memcmp(other + at, read + at, size) != 0;
            const bool same = std::memcmp(mine + at, other + at, size) == 0;
            // When neither side changed the member, both equal what was read, so taking theirs is
            // right in that case too.
            std::memcpy(out + at, oursChanged ? mine + at : other + at, size);
            // The same change made twice is no conflict. With 30 read, 60 in ours and 60 in
            // theirs, the result is 60; with 90 in theirs, merged still holds 60, but the member
            // is reported.
            if (oursChanged && theirsChanged && !same) conflicts.push_back({&field, 0});
            continue;
        }
        const uint32_t r = loadWord(read + at, size);
        const uint32_t o = loadWord(mine + at, size);
        const uint32_t t = loadWord(other + at, size);
        // Built up unit by unit. With r = 0x1, o = 0x3 and t = 0x5 and no groups, bit 0x2 comes
        // from ours and bit 0x4 from theirs, so the result is 0x7 without a conflict.
        uint32_t result = 0;
        uint32_t colliding = 0;
        for (const uint32_t unit : unitsOf(field)) {
            const bool oursChanged = (o & unit) != (r & unit);
            const bool theirsChanged = (t & unit) != (r & unit);
            result |= (oursChanged ? o : t) & unit;
            // A unit of one bit can never collide, because two changes from the same value both
            // flip it the same way. Collisions arise only in groups: under the mask 0x0FFF, 10
            // read, 20 in ours and 30 in theirs keeps 20 and marks 0x0FFF.
            if (oursChanged && theirsChanged && (o & unit) != (t & unit)) colliding |= unit;
        }
        storeWord(out + at, size, result);
        // Several colliding groups of one member share a single entry, with their masks combined.
        if (colliding != 0) conflicts.push_back({&field, colliding});
    }
    return conflicts;
}

std::string conflictText(const std::vector<FieldConflict> &conflicts) {
    std::string text;
    for (const FieldConflict &conflict : conflicts) {
        if (!text.empty()) text += ", ";
        text += conflict.field->name;
        // A Whole member carries 0 here and is named without a mask.
        if (conflict.bits != 0) {
            char mask[32];
            // Two hexadecimal digits for each byte, so the mask shows the width of the member:
            // 0x0FFF in a two-byte word prints as " (bits 0x0FFF)". The longest form takes 19
            // characters with its terminator.
            const int digits = conflict.field->size == 1 ? 2 : conflict.field->size == 2 ? 4 : 8;
            std::snprintf(mask, sizeof mask, " (bits 0x%0*X)", digits, conflict.bits);
            text += mask;
        }
    }
    return text;
}

}  // namespace hba
