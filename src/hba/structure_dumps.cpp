// Structure dumps of the adapter records.
#include "hba/structure_dumps.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config_file.h"
#include "core/hex_digit.h"
#include "core/trace.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"

namespace {

// Room for eight bytes of binary digits and the NUL.
constexpr size_t kBinaryTextSize = 65;
// One buffer serves every binaryText call, so each call overwrites the text of the one before. A
// caller has to print or copy the text before asking for another, and one trace statement can hold
// only one such text. It is also shared between threads without a lock.
char binaryBuffer[kBinaryTextSize];

// Gives the type label for a field width in bytes. Width 8 falls into the default, as does any
// width not listed, so a new width needs its own case to be labelled correctly.
const char *typeName(size_t width) {
    switch (width) {
    case 1: return "XR_UINT8";
    case 2: return "XR_UINT16";
    case 4: return "XR_UINT32";
    default: return "XR_UINT64";
    }
}

const char *binaryDigits(char hex) {
    static const char *const kDigits[16] = {
        "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
        "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111",
    };
    const int value = core::hexDigitValue(hex);
    return value >= 0 ? kDigits[value] : "????";
}

// Takes a pointer to a member so that one function can test any of the per-record dump switches.
// Without a configuration record every switch counts as off, so those dumps stay silent instead of
// reading through a null pointer.
bool switchOn(const cfgValue_t appConfig_t::*field) {
    const appConfig_t *config = cfg_get_record();
    return config != nullptr && (config->*field).value != 0;
}

// Writes the fields of one record (and compares them with a previous copy
// of the same record when there is one). Fields are named by their offset in
// the record, so both copies are read the same way.
class Writer {
public:
    // Keeps the pointers and copies nothing, so label, record and previous must stay valid as long
    // as the Writer is used. The records arrive untyped: the offsets passed later must belong to
    // the type that record really points to, and previous must have the same layout. Leaving
    // previous out turns comparison off. The constructor does no null check, which is why the
    // callers build a Writer only after the record was tested.
    Writer(uint32_t inst, uint32_t level, const char *label, const void *record,
           const void *previous = nullptr)
        : inst_(static_cast<int>(inst)), level_(level), label_(label),
          cur_(static_cast<const uint8_t *>(record)),
          prev_(static_cast<const uint8_t *>(previous)) {}

    // The three unsigned widths share unsignedField; the width passed decides how many bytes are
    // read, which type label is printed and how many binary digits follow. It must match the size
    // of the member at offset, since the offset says nothing about size.
    void u8(const std::string &name, size_t offset) { unsignedField(name, offset, 1); }
    void u16(const std::string &name, size_t offset) { unsignedField(name, offset, 2); }
    void u32(const std::string &name, size_t offset) { unsignedField(name, offset, 4); }

    // Has a path of its own because unsignedField works in 32 bits and would drop the upper half.
    // The value is printed in hexadecimal alone, without the decimal and binary forms the narrower
    // fields get.
    void u64(const std::string &name, size_t offset) {
        const uint64_t value = read<uint64_t>(cur_, offset);
        printU64(name, value);
        if (prev_ != nullptr) {
            const uint64_t before = read<uint64_t>(prev_, offset);
            if (before != value) {
                // The current value is already out at this point, so the trace reads: current
                // value, the notice, then the earlier value under the same field name.
                modified(name, false);
                printU64(name, before);
            }
        }
    }

    // Prints without comparing, even when there is a previous copy. The record dumped with a
    // previous copy is the firmware image, and its field list has no signed field. The cast shows
    // the stored bits in hexadecimal, so -1 appears as 0xffffffff(-1).
    void s32(const std::string &name, size_t offset) {
        const int32_t value = read<int32_t>(cur_, offset);
        APP_TRACE(level_, "inst %d %s int %s =0x%x(%d)\n", inst_, label_, name.c_str(),
                  static_cast<uint32_t>(value), value);
    }

    void real(const std::string &name, size_t offset) {
        const float value = read<float>(cur_, offset);
        // The bits are copied out because a cast to an integer would convert the number instead of
        // showing how it is stored. With IEEE floats, 1.0 appears as 0x3f800000(1.000000). Like
        // s32, this prints no comparison.
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        APP_TRACE(level_, "inst %d %s int %s =0x%x(%f)\n", inst_, label_, name.c_str(), bits,
                  static_cast<double>(value));
    }

    void address(const std::string &name, size_t offset) {
        printAddress(name, read<XRMGT_IP_ADDR>(cur_, offset));
        // Compares the whole structure byte by byte, including Type and Reserved, so a change in
        // either is reported even when the address bytes are equal. All parts of the earlier
        // address are then printed, not just the part that differs.
        if (prev_ != nullptr &&
            std::memcmp(cur_ + offset, prev_ + offset, sizeof(XRMGT_IP_ADDR)) != 0) {
            modified(name, true);
            printAddress(name, read<XRMGT_IP_ADDR>(prev_, offset));
        }
    }

    // Short byte array: at most SHORT_ARRAY_MAX bytes shown.
    void bytes(const std::string &name, size_t offset, size_t size) {
        printBytes(name, cur_ + offset, size);
        // The comparison covers all size bytes while printBytes shows at most SHORT_ARRAY_MAX of
        // them. A difference beyond the shown part is therefore still announced, although the two
        // printed lines then look the same.
        if (prev_ != nullptr && std::memcmp(cur_ + offset, prev_ + offset, size) != 0) {
            modified(name, true);
            printBytes(name, prev_ + offset, size);
        }
    }

    // Hexadecimal dump, 16 bytes a line.
    void hex(const std::string &name, size_t offset, size_t size) {
        printHex(name, cur_ + offset, size);
        // As with bytes, the full size is compared even if hexDump cuts the display at
        // HEX_DUMP_MAX. On a difference the earlier area is dumped in full form again, so the two
        // dumps can be read against each other.
        if (prev_ != nullptr && std::memcmp(cur_ + offset, prev_ + offset, size) != 0) {
            modified(name, true);
            printHex(name, prev_ + offset, size);
        }
    }

private:
    template <typename T>
    static T read(const uint8_t *base, size_t offset) {
        // Copying into a local value makes the read independent of the alignment of the offset and
        // of the record's real type. T has to be a plain type that may be filled byte by byte,
        // such as the integers, float and XRMGT_IP_ADDR used here.
        T value;
        std::memcpy(&value, base + offset, sizeof value);
        return value;
    }

    // Widens the narrow fields to 32 bits so that one comparison and one print format serve all
    // three widths. Any width other than 1 or 2 reads four bytes, so an 8-byte field must go
    // through u64 instead.
    uint32_t readUnsigned(const uint8_t *base, size_t offset, size_t width) const {
        switch (width) {
        case 1: return read<uint8_t>(base, offset);
        case 2: return read<uint16_t>(base, offset);
        default: return read<uint32_t>(base, offset);
        }
    }

    void unsignedField(const std::string &name, size_t offset, size_t width) {
        const uint32_t value = readUnsigned(cur_, offset, width);
        printUnsigned(name, value, width);
        if (prev_ != nullptr) {
            // Both copies are read with the same offset and width, so only this field's own bytes
            // decide whether it counts as modified; neighbouring fields cannot trigger the notice.
            const uint32_t before = readUnsigned(prev_, offset, width);
            if (before != value) {
                modified(name, false);
                printUnsigned(name, before, width);
            }
        }
    }

    // The notice goes out at TRACE_WARNING, not at the dump's own level, so the trace settings can
    // show it independently of the field lines. The two texts differ only in the space after the
    // semicolon: addresses and byte arrays use the form without it, numbers the form with it. A
    // search of a trace has to allow for both.
    void modified(const std::string &name, bool area) {
        if (area) {
            APP_TRACE(TRACE_WARNING, "*** MODIFIED Value %s;Previous value follows:\n",
                      name.c_str());
        } else {
            APP_TRACE(TRACE_WARNING, "*** MODIFIED Value %s; Previous value follows:\n",
                      name.c_str());
        }
    }

    // Shows one value three ways. A 16-bit field holding 5 ends in "=0x5(5)(0000000000000101)":
    // the binary form keeps the leading zeros of the full width, so single option bits can be
    // counted from the right.
    void printUnsigned(const std::string &name, uint32_t value, size_t width) {
        APP_TRACE(level_, "inst %d %s %s %s =0x%x(%u)(%s)\n", inst_, label_, typeName(width),
                  name.c_str(), value, value, hbadump::binaryText(value, width));
    }

    void printU64(const std::string &name, uint64_t value) {
        // PRIx64 supplies the right length modifier for a 64-bit value on each platform; a plain
        // %x or %lx would not match the argument everywhere.
        APP_TRACE(level_, "inst %d %s %s %s =0x%" PRIx64 "\n", inst_, label_, "XR_UINT64",
                  name.c_str(), value);
    }

    void printAddress(const std::string &name, const XRMGT_IP_ADDR &a) {
        // Type and Reserved are traced in separate statements because both need binaryText, whose
        // result lives in one shared buffer. Combined in one call, both places would show the text
        // that was made last.
        APP_TRACE(level_, "inst %d %s %s.Type =0x%x(%u)(%s)\n", inst_, label_, name.c_str(),
                  a.Type, a.Type, hbadump::binaryText(a.Type, 2));
        APP_TRACE(level_, "inst %d %s %s.Reserved =0x%x(%u)(%s)\n", inst_, label_, name.c_str(),
                  a.Reserved, a.Reserved, hbadump::binaryText(a.Reserved, 2));
        // Starts as an empty string, so the %s below has a terminated text to print even if
        // addressText writes nothing into it.
        char text[hbafw::ADDRESS_TEXT_SIZE] = {};
        hbafw::addressText(a, text, sizeof text);
        const uint8_t *b = a.IPAddress;
        // Prints the readable address followed by all 16 stored bytes whatever the address type
        // is. Bytes that the readable form leaves out, for instance those behind a 4-byte address,
        // are thus still visible.
        APP_TRACE(level_,
                  "inst %d %s %s.IPAddress =%s (0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x "
                  "0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x)\n",
                  inst_, label_, name.c_str(), text, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                  b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }

    void printBytes(const std::string &name, const uint8_t *data, size_t size) {
        // Caps the line at SHORT_ARRAY_MAX bytes and gives no hint that bytes were left out.
        // Arrays that have to be seen in full, or whose length matters, go through hex, which
        // announces a cut.
        const size_t shown = size < hbadump::SHORT_ARRAY_MAX ? size : hbadump::SHORT_ARRAY_MAX;
        std::string text;
        // One piece is "0x", two digits and a space, five characters and the terminating NUL, so
        // eight bytes leave room to spare.
        char piece[8];
        for (size_t i = 0; i < shown; ++i) {
            std::snprintf(piece, sizeof piece, "0x%02x ", data[i]);
            text += piece;
        }
        APP_TRACE(level_, "inst %d %s XR_UINT8 %s = %s\n", inst_, label_, name.c_str(),
                  text.c_str());
    }

    void printHex(const std::string &name, const uint8_t *data, size_t size) {
        // Goes through the public hexDump so that areas dumped as part of a record and areas
        // dumped directly by other code have the same layout. The cast only undoes the one made in
        // the constructor.
        hbadump::hexDump(static_cast<uint32_t>(inst_), level_, label_, name.c_str(), data, size);
    }

    // Held as int to match the %d of the trace formats.
    int inst_;
    uint32_t level_;
    const char *label_;
    const uint8_t *cur_;
    // Null when there is nothing to compare with. Each method that compares tests it first, so it
    // may be dereferenced only behind that test.
    const uint8_t *prev_;
};

// The fields of a DEVICEINFOISCSI block at base, each named prefix + field,
// without TCPOptions.
void deviceInfoFields(Writer &w, const std::string &prefix, size_t base) {
    using D = DEVICEINFOISCSI;
    // base is the offset of the block within the outer record, not an address, so the same list
    // serves the firmware image, a target record and a target slot. Adding it to each member's
    // offset makes the Writer read the nested block in both the current and the previous copy.
    // With the prefix "DeviceInfo." this line prints the name "DeviceInfo.deviceType".
    w.u16(prefix + "deviceType", base + offsetof(D, deviceType));
    w.u16(prefix + "exeThrottle", base + offsetof(D, exeThrottle));
    w.u8(prefix + "TCPTxWindowScaleFactor", base + offsetof(D, TCPTxWindowScaleFactor));
    w.u8(prefix + "TCPRxWindowScaleFactor", base + offsetof(D, TCPRxWindowScaleFactor));
    w.u8(prefix + "IPv6TCPTxWindowScale", base + offsetof(D, IPv6TCPTxWindowScale));
    w.u8(prefix + "IPv6TCPRxWindowScale", base + offsetof(D, IPv6TCPRxWindowScale));
    w.u8(prefix + "Reserved2", base + offsetof(D, Reserved2));
    w.u8(prefix + "retryCount", base + offsetof(D, retryCount));
    w.u8(prefix + "retryDelay", base + offsetof(D, retryDelay));
    w.u16(prefix + "iSCSIOptions", base + offsetof(D, iSCSIOptions));
    w.u16(prefix + "IPv6TCPOptions", base + offsetof(D, IPv6TCPOptions));
    w.u16(prefix + "IPOptions", base + offsetof(D, IPOptions));
    w.u16(prefix + "IPv6Options", base + offsetof(D, IPv6Options));
    w.u16(prefix + "MaxRxDataSegmentLen", base + offsetof(D, MaxRxDataSegmentLen));
    w.u16(prefix + "firstBurstSize", base + offsetof(D, firstBurstSize));
    w.u16(prefix + "DefaultTime2Wait", base + offsetof(D, DefaultTime2Wait));
    w.u16(prefix + "DefaultTime2Retain", base + offsetof(D, DefaultTime2Retain));
    w.u16(prefix + "maxOutstandingR2T", base + offsetof(D, maxOutstandingR2T));
    w.u16(prefix + "keepAliveTimeout", base + offsetof(D, keepAliveTimeout));
    w.u16(prefix + "portNumber", base + offsetof(D, portNumber));
    w.u16(prefix + "IPv6PortNumber", base + offsetof(D, IPv6PortNumber));
    w.u16(prefix + "maxBurstSize", base + offsetof(D, maxBurstSize));
    w.u16(prefix + "taskMngmntTimeout", base + offsetof(D, taskMngmntTimeout));
    // The array sizes are taken from the member itself, so a changed structure definition carries
    // through without an edit here; the scalar fields need their method changed by hand if their
    // width changes.
    w.bytes(prefix + "targetAddr", base + offsetof(D, targetAddr), sizeof(D::targetAddr));
    w.u8(prefix + "IPv4TOS", base + offsetof(D, IPv4TOS));
    w.u8(prefix + "IPv4TTL", base + offsetof(D, IPv4TTL));
    w.u8(prefix + "IPv6TrafficClass", base + offsetof(D, IPv6TrafficClass));
    w.hex(prefix + "Reserved", base + offsetof(D, Reserved), sizeof(D::Reserved));
    w.hex(prefix + "IPv6FlowLabel", base + offsetof(D, IPv6FlowLabel), sizeof(D::IPv6FlowLabel));
}

// One list for both image dumps, so dump_FW and dump_FW_cmp show the same fields in the same order
// and their traces can be laid side by side. The list is kept by hand: a member added to INITFW is
// neither shown nor compared until it gets a line here, with the method that fits its width.
void imageFields(Writer &w) {
    using F = INITFW;
    w.u8("Reserved1", offsetof(F, Reserved1));
    w.u8("Version", offsetof(F, Version));
    w.u8("ACBVersion", offsetof(F, ACBVersion));
    w.u16("FWOptions", offsetof(F, FWOptions));
    w.u16("addFWOptions", offsetof(F, addFWOptions));
    w.u16("wakeupThreshold", offsetof(F, wakeupThreshold));
    w.u16("IPv6AddOptions", offsetof(F, IPv6AddOptions));
    w.address("IPAddr", offsetof(F, IPAddr));
    w.address("SubnetMask", offsetof(F, SubnetMask));
    w.address("Gateway", offsetof(F, Gateway));
    // The server address sits two levels down, so its place in the image is the offset of the DNS
    // block plus the offset of the address within that block. The Writer knows nothing of nesting
    // and needs the sum.
    w.address("PrimaryDNS.IPAddr", offsetof(F, PrimaryDNS) + offsetof(XRMGT_DNS_SERVER, IPAddr));
    w.hex("PrimaryDNS.Reserved", offsetof(F, PrimaryDNS) + offsetof(XRMGT_DNS_SERVER, Reserved),
          sizeof(XRMGT_DNS_SERVER::Reserved));
    w.address("SecondaryDNS.IPAddr",
              offsetof(F, SecondaryDNS) + offsetof(XRMGT_DNS_SERVER, IPAddr));
    w.hex("SecondaryDNS.Reserved",
          offsetof(F, SecondaryDNS) + offsetof(XRMGT_DNS_SERVER, Reserved),
          sizeof(XRMGT_DNS_SERVER::Reserved));
    w.address("SLPDAAddr", offsetof(F, SLPDAAddr));
    // Names are dumped as raw bytes over their full size rather than as strings. No terminating
    // NUL is needed, and bytes behind the end of the text are shown and compared too.
    w.hex("Alias", offsetof(F, Alias), sizeof(F::Alias));
    w.hex("iSCSIName", offsetof(F, iSCSIName), sizeof(F::iSCSIName));
    // The nested block is compared field by field like the rest, because the same Writer, with its
    // previous copy, is handed on.
    deviceInfoFields(w, "DeviceInfo.", offsetof(F, DeviceInfo));
    w.u16("EthernetMTU", offsetof(F, EthernetMTU));
    w.u16("TCI", offsetof(F, TCI));
    w.u16("IPv6VLANTagControlInfo", offsetof(F, IPv6VLANTagControlInfo));
    w.u8("ZIO", offsetof(F, ZIO));
    w.u8("TCPWindowScaleFactor", offsetof(F, TCPWindowScaleFactor));
    w.u8("IPv6TCPWindowScale", offsetof(F, IPv6TCPWindowScale));
    w.u8("HeartBeat", offsetof(F, HeartBeat));
    w.u8("Instance", offsetof(F, Instance));
    w.u8("IPv4AddrState", offsetof(F, IPv4AddrState));
    w.bytes("Reserved", offsetof(F, Reserved), sizeof(F::Reserved));
    w.u16("EphemeralPortMin", offsetof(F, EphemeralPortMin));
    w.u16("EphemeralPortMax", offsetof(F, EphemeralPortMax));
    w.u16("TargPortalGrp", offsetof(F, TargPortalGrp));
    w.u8("AbortTimer", offsetof(F, AbortTimer));
    w.address("IPv4iSNSServerIPAddr", offsetof(F, IPv4iSNSServerIPAddr));
    w.address("IPv6Address0", offsetof(F, IPv6Address0));
    w.address("IPv6Address1", offsetof(F, IPv6Address1));
    w.address("IPv6DefaultRouterIPAddr", offsetof(F, IPv6DefaultRouterIPAddr));
    w.u8("IPv6LinkLocalAddrState", offsetof(F, IPv6LinkLocalAddrState));
    w.u8("IPv6Address0State", offsetof(F, IPv6Address0State));
    w.u8("IPv6Address1State", offsetof(F, IPv6Address1State));
    w.u8("IPv6DefaultRouterState", offsetof(F, IPv6DefaultRouterState));
    w.u8("IPv6HopLimit", offsetof(F, IPv6HopLimit));
    w.bytes("IPv6InterfaceID", offsetof(F, IPv6InterfaceID), sizeof(F::IPv6InterfaceID));
    w.u32("IPv6NDReachableTimeMSec", offsetof(F, IPv6NDReachableTimeMSec));
    w.u32("IPv6NDRetransTimerMSec", offsetof(F, IPv6NDRetransTimerMSec));
    w.u32("IPv6NDStaleTimeoutMSec", offsetof(F, IPv6NDStaleTimeoutMSec));
    w.u8("IPv6DadCount", offsetof(F, IPv6DadCount));
    w.u8("IPv6CacheID", offsetof(F, IPv6CacheID));
    w.address("IPv6iSNSServerIPAddr", offsetof(F, IPv6iSNSServerIPAddr));
    w.u32("IPv6RouterAdvLinkMTU", offsetof(F, IPv6RouterAdvLinkMTU));
}

// Common frame of every dump: level, switch and record; then the entry
// trace, the title, the fields and the end trace.
template <typename Body>
void runDump(const char *dumpName, uint32_t level, bool switchedOn, const void *record,
             const char *title, Body &&body) {
    // A dump that is not wanted ends here without a trace line, before body runs. The bodies rely
    // on this: they build Writers on the record without testing it for null. The body is called at
    // once and at most once, so the callers' lambdas may capture their arguments by reference.
    if (appTraceIsLevelOn(level) == 0 || !switchedOn || record == nullptr) return;
    // The frame lines use TRACE_ENTRY while title and fields use the caller's level, so a trace
    // can contain the fields without the frame if entry tracing is off.
    APP_TRACE(TRACE_ENTRY, "Entering: %s\n", dumpName);
    // Nested dumps pass no title, since the outer dump has already written a line that names the
    // part.
    if (title != nullptr) APP_TRACE(level, "%s\n", title);
    body();
    APP_TRACE(TRACE_ENTRY, "End of %s\n", dumpName);
}

// "tgt[<index>]" followed by suffix.
std::string slotName(int index, const char *suffix) {
    // For example, slotName(3, ".dev->") gives "tgt[3].dev->", to which the caller appends the
    // field name.
    return "tgt[" + std::to_string(index) + "]" + suffix;
}

}  // namespace

namespace hbadump {
// Writes a length line and then one trace line for each 16 bytes: offset, hexadecimal bytes,
// readable characters. An area of 20 bytes gives two rows, at 0x0000 and 0x0010, the second with 4
// bytes and 12 padded places. With size 0 only the length line appears and area is not read.
void hexDump(uint32_t inst, uint32_t level, const char *label, const char *name,
             const void *area, size_t size) {
    const auto *data = static_cast<const uint8_t *>(area);
    const int shownInst = static_cast<int>(inst);
    size_t shown = size;
    // The limit keeps a large area from flooding the trace. The real size is reported first, since
    // the length line that follows names only what is shown.
    if (size > HEX_DUMP_MAX) {
        shown = HEX_DUMP_MAX;
        APP_TRACE(level, "inst %d %s Actual Buffer Length %d. Will show only %d \n", shownInst,
                  label, static_cast<int>(size), static_cast<int>(shown));
    }
    APP_TRACE(level, "inst %d %s Length Showing = %d\n", shownInst, label,
              static_cast<int>(shown));
    for (size_t start = 0; start < shown; start += 16) {
        std::string line;
        // Large enough for the offset text even with eight hexadecimal digits: 15 characters and
        // the NUL. The same buffer is reused for the byte pieces, which need three characters and
        // the NUL.
        char piece[16];
        std::snprintf(piece, sizeof piece, "  0x%04x : ", static_cast<unsigned>(start));
        line += piece;
        // Runs over all 16 columns, also past the end of the data. The three blanks of a missing
        // byte are as wide as " %02x", so the character column of a short last row stays aligned
        // with the rows above.
        for (size_t i = start; i < start + 16; ++i) {
            if (i < shown) {
                std::snprintf(piece, sizeof piece, " %02x", data[i]);
                line += piece;
            } else {
                line += "   ";
            }
        }
        line += "  :  ";
        for (size_t i = start; i < start + 16; ++i) {
            if (i < shown) {
                // The unsigned type matters: std::isprint is defined only for values of unsigned
                // char and EOF, and a byte from 0x80 up would be negative in a signed char. Bytes
                // that are not printable become a dot, so control characters cannot break the
                // trace line.
                const unsigned char c = data[i];
                line += std::isprint(c) != 0 ? static_cast<char>(c) : '.';
            } else {
                line += ' ';
            }
        }
        APP_TRACE(level, "inst %d %s %s: %s\n", shownInst, label, name, line.c_str());
    }
}

// Works through hexadecimal text: the value is written with two digits per byte, and each digit is
// replaced by its four binary digits. Value 0xa5 with width 1 becomes "a5" and then "10100101".
// The result points into the shared buffer and holds until the next call.
const char *binaryText(uint64_t value, size_t width) {
    // Emptied before the width test, so that a refused width returns an empty text and not the
    // digits of an earlier call.
    binaryBuffer[0] = '\0';
    if (width == 0 || width > 8) return binaryBuffer;
    // Sixteen digits for eight bytes, and the NUL.
    char hex[17];
    // The width in the format is a minimum, so leading zeros are added but a value too large for
    // width is not cut: 0x1ff with width 1 gives "1ff" and twelve binary digits. The cast is
    // needed because the star takes an int, not a size_t.
    std::snprintf(hex, sizeof hex, "%0*" PRIx64, static_cast<int>(width * 2), value);
    size_t used = 0;
    // The bound leaves one byte for the NUL: the sixteenth group is written at position 60 and
    // ends at 64, the last index of the 65-byte buffer.
    for (size_t i = 0; hex[i] != '\0' && used + 4 < kBinaryTextSize; ++i) {
        std::memcpy(binaryBuffer + used, binaryDigits(hex[i]), 4);
        used += 4;
    }
    // The groups are copied without their own NUL, so the text has to be ended here.
    binaryBuffer[used] = '\0';
    return binaryBuffer;
}
}  // namespace hbadump

// Lists one image without comparison. The Writer gets no previous copy, so this dump never
// produces a MODIFIED notice.
void dump_FW(uint32_t inst, uint32_t level, const INITFW *image, const char *title) {
    runDump("dump_FW", level, switchOn(&appConfig_t::dumpMemFw), image, title, [&] {
        Writer w(inst, level, "Value FW", image);
        imageFields(w);
    });
}

void dump_FW_cmp(uint32_t inst, uint32_t level, const INITFW *image, const INITFW *previous,
                 const char *title) {
    runDump("dump_FW_cmp", level, switchOn(&appConfig_t::dumpMemFw), image, title, [&] {
        // Without a previous image the current one stands in for it. It equals itself in every
        // field, so the result is a plain listing under the "FWcmp" label with no MODIFIED notice.
        // With a real previous image, each differing field is followed by its earlier value. The
        // switch is the one dump_FW uses, so the two are turned on together.
        Writer w(inst, level, "Value FWcmp", image, previous != nullptr ? previous : image);
        imageFields(w);
    });
}

void dump_DEVICEENTRYISCSI(uint32_t inst, uint32_t level, const DEVICEENTRYISCSI *ddb,
                           uint32_t targetId, const char *title) {
    if (appTraceIsLevelOn(level) == 0) {
        APP_TRACE(level, "Dbg not needed.\n");
        return;
    }
    // Tested here and not left to runDump, which would drop a null record silently; this way the
    // trace says why the dump is missing. The same holds for the switch below.
    if (ddb == nullptr) {
        APP_TRACE(level, "ddb == NULL .\n");
        return;
    }
    if (!switchOn(&appConfig_t::dumpMemDdb)) {
        APP_TRACE(level, "! cfg->iscsi_cli_trace_output_dump_mem_ddb.\n");
        return;
    }
    // The switch is passed as true because it was tested above.
    runDump("dump_DEVICEENTRYISCSI", level, true, ddb, title, [&] {
        using E = DEVICEENTRYISCSI;
        using I = ENTRYINFOISCSI;
        // The number comes from the caller, not from the record, and is repeated at the end so
        // that the dumps of several targets in one trace can be told apart.
        APP_TRACE(level, "target Id: 0x%x (%u)\n", targetId, targetId);
        Writer w(inst, level, "Value ddb", ddb);
        deviceInfoFields(w, "DeviceInfo.", offsetof(E, DeviceInfo));
        // Start of the nested entry block; the fields below add their offset within ENTRYINFOISCSI
        // to it.
        const size_t info = offsetof(E, EntryInfo);
        w.address("ddb->EntryInfo.IPAddr", info + offsetof(I, IPAddr));
        w.hex("ddb->EntryInfo.iSCSIName", info + offsetof(I, iSCSIName), sizeof(I::iSCSIName));
        w.hex("ddb->EntryInfo.Alias", info + offsetof(I, Alias), sizeof(I::Alias));
        w.u16("ddb->EntryInfo.PortalCount", info + offsetof(I, PortalCount));
        w.bytes("ddb->ddbiceInfo.Reserved", info + offsetof(I, Reserved), sizeof(I::Reserved));
        APP_TRACE(level, "End of target Id: 0x%x (%u)\n", targetId, targetId);
    });
}

void dump_HBAISCSIPORTAL(uint32_t inst, uint32_t level, const HBAISCSIPORTAL *portal,
                         const char *title) {
    runDump("dump_HBAISCSIPORTAL", level, switchOn(&appConfig_t::dumpMemPortal), portal, title,
            [&] {
                using P = HBAISCSIPORTAL;
                // The Writer is built inside the body, so it exists only once runDump has found
                // the record to be present.
                Writer w(inst, level, "Value Portal", portal);
                w.address("IPAddr", offsetof(P, IPAddr));
                w.bytes("MacAddr", offsetof(P, MacAddr), sizeof(P::MacAddr));
                // The version and model texts are dumped as bytes, which needs no terminating NUL
                // and also shows what follows the text in its field.
                w.hex("Manufacturer", offsetof(P, Manufacturer), sizeof(P::Manufacturer));
                w.hex("Model", offsetof(P, Model), sizeof(P::Model));
                w.hex("DriverVersion", offsetof(P, DriverVersion), sizeof(P::DriverVersion));
                w.hex("FWVersion", offsetof(P, FWVersion), sizeof(P::FWVersion));
                w.hex("OptRomVersion", offsetof(P, OptRomVersion), sizeof(P::OptRomVersion));
                w.u16("State", offsetof(P, State));
                w.u16("Type", offsetof(P, Type));
                w.u16("DiscTargetCount", offsetof(P, DiscTargetCount));
                w.u32("DriverAttr", offsetof(P, DriverAttr));
                w.u32("FWAttr", offsetof(P, FWAttr));
                w.bytes("iscsiVersion", offsetof(P, iscsiVersion), sizeof(P::iscsiVersion));
                w.u16("dhcpState", offsetof(P, dhcpState));
                w.u16("linkStatus", offsetof(P, linkStatus));
                w.u16("flowControlDuplexLinkSpeed", offsetof(P, flowControlDuplexLinkSpeed));
                w.bytes("Reserved", offsetof(P, Reserved), sizeof(P::Reserved));
            });
}

void dump_HBAISCSINODE(uint32_t inst, uint32_t level, const HBAISCSINODE *node,
                       const char *title) {
    runDump("dump_HBAISCSINODE", level, switchOn(&appConfig_t::dumpMemNode), node, title, [&] {
        using N = HBAISCSINODE;
        using I = ENTRYINFOISCSI;
        Writer w(inst, level, "Value Node", node);
        // The node holds the same ENTRYINFOISCSI block as a target record, so its fields are
        // reached by this start plus their offset in the block.
        const size_t info = offsetof(N, NodeInfoISCSI);
        w.hex("DeviceName", offsetof(N, DeviceName), sizeof(N::DeviceName));
        w.u16("PortNumber", offsetof(N, PortNumber));
        w.address("NodeInfoISCSI.IPAddr", info + offsetof(I, IPAddr));
        w.hex("NodeInfoISCSI.iSCSIName", info + offsetof(I, iSCSIName), sizeof(I::iSCSIName));
        w.hex("NodeInfoISCSI.Alias", info + offsetof(I, Alias), sizeof(I::Alias));
        w.u16("NodeInfoISCSI.PortalCount", info + offsetof(I, PortalCount));
        w.bytes("NodeInfoISCSI.Reserved", info + offsetof(I, Reserved), sizeof(I::Reserved));
        // Read as one 8-byte number here, unlike the byte arrays of the same name in the other
        // records.
        w.u64("Reserved", offsetof(N, Reserved));
    });
}

void dump_CHIPINFO(uint32_t inst, uint32_t level, const CHIPINFO *chip, const char *title) {
    runDump("dump_CHIPINFO", level, switchOn(&appConfig_t::dumpMemChip), chip, title, [&] {
        using C = CHIPINFO;
        // Every offset below is taken from CHIPINFO, the type of chip; the Writer cannot check
        // this, so both must be changed together.
        Writer w(inst, level, "Value Chip", chip);
        w.u16("VendorID", offsetof(C, VendorID));
        w.u16("DeviceID", offsetof(C, DeviceID));
        w.u16("SubVendorID", offsetof(C, SubVendorID));
        w.u16("SubSystemID", offsetof(C, SubSystemID));
        w.hex("BoardType", offsetof(C, BoardType), sizeof(C::BoardType));
        w.hex("BoardName", offsetof(C, BoardName), sizeof(C::BoardName));
        w.u16("ChipVersion", offsetof(C, ChipVersion));
        w.u16("boardId", offsetof(C, boardId));
        w.bytes("ChipModel", offsetof(C, ChipModel), sizeof(C::ChipModel));
        w.bytes("ipSecConfig", offsetof(C, ipSecConfig), sizeof(C::ipSecConfig));
        w.bytes("Reserved", offsetof(C, Reserved), sizeof(C::Reserved));
    });
}

void dump_HBA_PARAMS(uint32_t inst, uint32_t level, const HBA_PARAMS *params, const char *title) {
    runDump("dump_HBA_PARAMS", level, switchOn(&appConfig_t::dumpMemParams), params, title, [&] {
        using H = HBALEVELPARAMS;
        // The record is a holder with a change mark and the parameter block. The mark is read at
        // its own offset, the parameters at this base plus their offset in HBALEVELPARAMS.
        const size_t base = offsetof(HBA_PARAMS, hbaParms);
        Writer w(inst, level, "Value HBAParams", params);
        w.s32("modified", offsetof(HBA_PARAMS, modified));
        w.u16("hbaParms.TCPMaxWindowSize", base + offsetof(H, TCPMaxWindowSize));
        w.u16("hbaParms.FragReassTimeout", base + offsetof(H, FragReassTimeout));
        w.u32("hbaParms.ReservedTCPConfig", base + offsetof(H, ReservedTCPConfig));
        w.hex("hbaParms.Alias", base + offsetof(H, Alias), sizeof(H::Alias));
        w.bytes("hbaParms.Reserved", base + offsetof(H, Reserved), sizeof(H::Reserved));
    });
}

void dump_XRM_ISNS_CONFIG(uint32_t inst, uint32_t level, const XRM_ISNS_CONFIG *config,
                          const char *title) {
    runDump("dump_XRM_ISNS_CONFIG", level, switchOn(&appConfig_t::dumpMemIsns), config, title,
            [&] {
                using S = XRM_ISNS_CONFIG;
                Writer w(inst, level, "Value ISNS", config);
                w.u8("performiSNSDiscovery", offsetof(S, performiSNSDiscovery));
                w.u8("AutomaticiSNSDiscovery", offsetof(S, AutomaticiSNSDiscovery));
                w.hex("initiatorName", offsetof(S, initiatorName), sizeof(S::initiatorName));
                w.address("ipAddr", offsetof(S, ipAddr));
                w.u16("PortNumber", offsetof(S, PortNumber));
                w.bytes("Reserved2", offsetof(S, Reserved2), sizeof(S::Reserved2));
            });
}

// Unlike most dumps here, this one has no configuration switch of its own: the level and a present
// table are enough. It therefore also appears inside each dump_hbaEntry that runs.
void dump_HBACHAPTBL(uint32_t inst, uint32_t level, const HBACHAPTBL *table, const char *title) {
    // CHAP secrets never reach the trace: each held entry shows its marks,
    // link word, flags, secret length and name, never the secret bytes.
    // Loading fills no slot past the adapter's table size, so walking the
    // whole holder shows exactly the entries of the table.
    runDump("dump_HBACHAPTBL", level, true, table, title, [&] {
        Writer w(inst, level, "Value ChapTbl", table);
        w.s32("modified", offsetof(HBACHAPTBL, modified));
        w.s32("entries", offsetof(HBACHAPTBL, entries));
        w.s32("need_conv", offsetof(HBACHAPTBL, need_conv));
        for (uint32_t i = 0; i < HBA_MAX_CHAP_SLOTS; ++i) {
            const HBACHAPENTRY *record = table->ct[i];
            // An empty slot leaves no line. The printed index is the position in ct, so gaps in
            // the numbering show which slots are empty.
            if (record == nullptr) continue;
            const int idx = static_cast<int>(i);
            APP_TRACE(level, "CHAP idx=%d\n", idx);
            const std::string p = "ct[" + std::to_string(idx) + "]->";
            const size_t ce = offsetof(HBACHAPENTRY, ce);
            // Each entry is a separate area reached through its pointer, so it needs its own
            // Writer; offsets given to w would be counted from the table instead.
            Writer e(inst, level, "Value ChapTbl", record);
            e.s32(p + "modified", offsetof(HBACHAPENTRY, modified));
            e.s32(p + "deleted", offsetof(HBACHAPENTRY, deleted));
            e.u16(p + "ce.Link", ce + offsetof(CHAPENTRY, Link));
            e.u8(p + "ce.Flags", ce + offsetof(CHAPENTRY, Flags));
            e.u8(p + "ce.ChapSecretLength", ce + offsetof(CHAPENTRY, ChapSecretLength));
            e.hex(p + "ce.ChapName", ce + offsetof(CHAPENTRY, ChapName),
                  sizeof(CHAPENTRY::ChapName));
        }
    });
}

void dump_HBABOOTCODE(uint32_t inst, uint32_t level, const HBABOOTCODE *bootcode,
                      const char *title) {
    runDump("dump_HBABOOTCODE", level, switchOn(&appConfig_t::dumpMemBootcode), bootcode, title,
            [&] {
                using B = BOOTCODEDATA;
                using D = BOOTCODEDHCPDATA;
                // The holder contains two blocks after which the fields are grouped. Each field's
                // place is the start of its block plus its offset there, while the change mark is
                // read directly from the holder.
                const size_t data = offsetof(HBABOOTCODE, BootcodeData);
                const size_t dhcp = offsetof(HBABOOTCODE, BootcodeDhcpData);
                Writer w(inst, level, "Value BOOTCODE", bootcode);
                w.s32("modified", offsetof(HBABOOTCODE, modified));
                w.u16("BootcodeData.Flags", data + offsetof(B, Flags));
                // The LUN fields are read as 8-byte numbers and so appear in hexadecimal only.
                w.u64("BootcodeData.PriLUN", data + offsetof(B, PriLUN));
                w.u8("BootcodeData.SecID", data + offsetof(B, SecID));
                w.u64("BootcodeData.SecLUN", data + offsetof(B, SecLUN));
                w.u8("BootcodeData.MajorVer", data + offsetof(B, MajorVer));
                w.u8("BootcodeData.MinorVer", data + offsetof(B, MinorVer));
                w.u8("BootcodeData.BootcodeValid", data + offsetof(B, BootcodeValid));
                w.hex("BootcodeDhcpData.VendorID", dhcp + offsetof(D, VendorID), sizeof(D::VendorID));
                w.bytes("BootcodeDhcpData.Reserved", dhcp + offsetof(D, Reserved), sizeof(D::Reserved));
                w.hex("BootcodeDhcpData.AltClientID", dhcp + offsetof(D, AltClientID),
                      sizeof(D::AltClientID));
                w.bytes("BootcodeDhcpData.Reserved1", dhcp + offsetof(D, Reserved1),
                        sizeof(D::Reserved1));
                w.u8("BootcodeDhcpData.VendorIDLength", dhcp + offsetof(D, VendorIDLength));
                w.u16("BootcodeDhcpData.UseRequireVIDLearnIQN",
                      dhcp + offsetof(D, UseRequireVIDLearnIQN));
                w.u8("BootcodeDhcpData.AltClientIDLength", dhcp + offsetof(D, AltClientIDLength));
                w.u16("BootcodeDhcpData.UseRequireRootPath", dhcp + offsetof(D, UseRequireRootPath));
                w.bytes("BootcodeDhcpData.Reserved2", dhcp + offsetof(D, Reserved2),
                        sizeof(D::Reserved2));
                w.bytes("BootcodeDhcpData.Reserved3", dhcp + offsetof(D, Reserved3),
                        sizeof(D::Reserved3));
            });
}

namespace {

// Shows one target slot. The slot is mostly pointers, so each part gets a Writer on the area it
// points to, and a missing part is reported as NULL instead of being read. slot must be an element
// that stays valid during the call, as its own fields are read through a pointer to it.
void targetSlotFields(uint32_t inst, uint32_t level, const HBATgtEntry &slot, int idx) {
    APP_TRACE(TRACE_ENTRY, "dealing with %s for idx: %d\n", "dev", idx);
    // A slot without a device record ends here: its address information, LUNs, count and marks are
    // not shown, even if they are set.
    if (slot.dev == nullptr) {
        APP_TRACE(level, "%s = NULL\n", slotName(idx, ".dev").c_str());
        return;
    }
    {
        using E = DEVICEENTRYISCSI;
        using I = ENTRYINFOISCSI;
        Writer w(inst, level, "Value TGTENTRY", slot.dev);
        // Put before every field name so that lines of different slots can be told apart, for
        // example "tgt[3].dev->Options".
        const std::string p = slotName(idx, ".dev->");
        w.u16(p + "Options", offsetof(E, Options));
        w.u16(p + "exeCount", offsetof(E, exeCount));
        w.u16(p + "TargetSessID", offsetof(E, TargetSessID));
        w.bytes(p + "InitiatorSessID", offsetof(E, InitiatorSessID), sizeof(E::InitiatorSessID));
        w.bytes(p + "Reserved0", offsetof(E, Reserved0), sizeof(E::Reserved0));
        w.u8(p + "SetDDBRAMOnlyFlag", offsetof(E, SetDDBRAMOnlyFlag));
        deviceInfoFields(w, p + "DeviceInfo.", offsetof(E, DeviceInfo));
        const size_t info = offsetof(E, EntryInfo);
        w.address(p + "DeviceInfo.IPAddr", info + offsetof(I, IPAddr));
        w.hex(p + "DeviceInfo.iSCSIName", info + offsetof(I, iSCSIName), sizeof(I::iSCSIName));
        w.hex(p + "DeviceInfo.Alias", info + offsetof(I, Alias), sizeof(I::Alias));
        w.u16(p + "DeviceInfo.PortalCount", info + offsetof(I, PortalCount));
        w.bytes(p + "DeviceInfo.Reserved", info + offsetof(I, Reserved), sizeof(I::Reserved));
        w.u32(p + "TargetID", offsetof(E, TargetID));
        w.u32(p + "DeviceState", offsetof(E, DeviceState));
        w.u32(p + "ReservedFlags", offsetof(E, ReservedFlags));
        w.u32(p + "NextValid", offsetof(E, NextValid));
        w.u16(p + "DDBLink", offsetof(E, DDBLink));
        w.u16(p + "CHAPTableIndex", offsetof(E, CHAPTableIndex));
        w.u16(p + "MaxTxDataSegmentLen", offsetof(E, MaxTxDataSegmentLen));
        w.u16(p + "TargetPortalGroupID", offsetof(E, TargetPortalGroupID));
        w.u16(p + "MaxSegmentSize", offsetof(E, MaxSegmentSize));
        w.u16(p + "LocalTCPPort", offsetof(E, LocalTCPPort));
        w.address(p + "IPv6AddrLocal", offsetof(E, IPv6AddrLocal));
    }

    APP_TRACE(TRACE_ENTRY, "dealing with %s for idx: %d\n", "CurrentIPInfo", idx);
    // A missing address block skips only this part; the count, the LUN part and the marks still
    // follow.
    if (slot.CurrentIPInfo == nullptr) {
        APP_TRACE(level, "%s = NULL\n", slotName(idx, ".CurrentIPInfo").c_str());
    } else {
        using C = CURRENTIPINFO;
        Writer w(inst, level, "Value TGTENTRY", slot.CurrentIPInfo);
        const std::string p = slotName(idx, ".CurrentIPInfo->");
        w.address(p + "Addr", offsetof(C, Addr));
        w.u32(p + "Flags", offsetof(C, Flags));
        w.u32(p + "DeviceState", offsetof(C, DeviceState));
        w.bytes(p + "Reserved", offsetof(C, Reserved), sizeof(C::Reserved));
    }

    // Reads the slot itself, not one of the areas it points to. It is used again at the end for
    // the marks, so the trace keeps the count directly before the LUN part it belongs to.
    Writer slotWriter(inst, level, "Value TGTENTRY", &slot);
    slotWriter.u32(slotName(idx, ".NumberOfLuns"), offsetof(HBATgtEntry, NumberOfLuns));

    APP_TRACE(TRACE_ENTRY, "dealing with %s for idx: %d\n", "LunTbl", idx);
    // A table without LUNs is reported in the same way as a missing one, so "LunTbl = NULL" with a
    // count of 0 does not prove that the pointer is null. The count is tested because a first
    // entry is read below.
    if (slot.LunTbl == nullptr || slot.NumberOfLuns == 0) {
        APP_TRACE(level, "%s = NULL\n", slotName(idx, ".LunTbl").c_str());
    } else {
        using L = LUNENTRY;
        // Reads from the start of the table without an index, so just the first LUN is shown: with
        // a NumberOfLuns of 5, the other four appear only in the count.
        Writer w(inst, level, "Value TGTENTRY", slot.LunTbl);
        const std::string p = slotName(idx, ".LunTbl->");
        w.u16(p + "LunNum", offsetof(L, LunNum));
        w.hex(p + "Vendor", offsetof(L, Vendor), sizeof(L::Vendor));
        w.hex(p + "ProdID", offsetof(L, ProdID), sizeof(L::ProdID));
        w.hex(p + "ProdRv", offsetof(L, ProdRv), sizeof(L::ProdRv));
        w.real(p + "LunSize", offsetof(L, LunSize));
    }

    slotWriter.u32(slotName(idx, ".modified"), offsetof(HBATgtEntry, modified));
    slotWriter.u32(slotName(idx, ".logout"), offsetof(HBATgtEntry, logout));
    slotWriter.u32(slotName(idx, ".ActionFlags"), offsetof(HBATgtEntry, ActionFlags));
}

}  // namespace

// targets must point to an array of HBA_MAX_TARGETS slots, because all of them are visited; there
// is no count to stop earlier. Unused slots cost a few lines each.
void dump_HBATgtEntry(uint32_t inst, uint32_t level, const HBATgtEntry *targets,
                      const char *title) {
    // These early exits repeat the tests of runDump in order to name the reason. They write at
    // TRACE_ENTRY, so the reason can be seen even when level itself is off.
    if (appTraceIsLevelOn(level) == 0) {
        APP_TRACE(TRACE_ENTRY, "Trace not needed.\n");
        return;
    }
    if (targets == nullptr) {
        APP_TRACE(TRACE_ENTRY, "tgt  == NULL \n");
        return;
    }
    if (!switchOn(&appConfig_t::dumpMemTargets)) {
        APP_TRACE(TRACE_ENTRY, " ! cfg->iscsi_cli_trace_output_dump_mem_targets.\n");
        return;
    }
    // Level, switch and pointer have been tested above, so runDump adds only the frame and the
    // title.
    runDump("dump_HBATgtEntry", level, true, targets, title, [&] {
        for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
            const int idx = static_cast<int>(i);
            APP_TRACE(level, "TARGET idx=%d\n", idx);
            targetSlotFields(inst, level, targets[i], idx);
        }
    });
}

// Dumps a whole port by printing its own fields and calling the other dumps for the parts. Those
// keep their own switches: with dumpMemHbaEntry on and dumpMemFw off, the "IFW_image" heading
// appears with no image below it. The parts get no title, as the LEVEL lines serve as headings.
void dump_hbaEntry(uint32_t inst, uint32_t level, const hbaEntry_t *entry, const char *title) {
    runDump("dump_hbaEntry", level, switchOn(&appConfig_t::dumpMemHbaEntry), entry, title, [&] {
        Writer w(inst, level, "Value HBAEntry", entry);
        APP_TRACE(level, "LEVEL hba->\n");
        w.s32("index", offsetof(hbaEntry_t, index));
        w.s32("tableInst", offsetof(hbaEntry_t, tableInst));
        w.s32("driverInst", offsetof(hbaEntry_t, driverInst));
        w.u32("XRMGT_HANDLE device", offsetof(hbaEntry_t, device));
        APP_TRACE(level, "LEVEL hba->IFW->\n");
        // Tested because the fields and the address of the image are taken through this pointer.
        // The parameter pointer further down is only passed on, and dump_HBA_PARAMS ignores a null
        // one.
        if (entry->IFW != nullptr) {
            Writer f(inst, level, "Value HBAEntry", entry->IFW);
            f.s32("IFW->modified", offsetof(hbaIFW_t, modified));
            f.s32("IFW->acbSupported", offsetof(hbaIFW_t, acbSupported));
            APP_TRACE(level, "LEVEL hba->IFW->IFW_image\n");
            dump_FW(inst, level, &entry->IFW->IFW_image, nullptr);
        } else {
            APP_TRACE(level, "%s = NULL\n", "IFW");
        }
        APP_TRACE(level, "LEVEL hba->hbaParms\n");
        dump_HBA_PARAMS(inst, level, entry->hbaParms, nullptr);
        APP_TRACE(level, "LEVEL hba->PortalInfo\n");
        dump_HBAISCSIPORTAL(inst, level, &entry->PortalInfo, nullptr);
        APP_TRACE(level, "LEVEL hba->NodeInfo\n");
        dump_HBAISCSINODE(inst, level, &entry->NodeInfo, nullptr);
        APP_TRACE(level, "LEVEL hba->ChapTbl\n");
        dump_HBACHAPTBL(inst, level, &entry->ChapTbl, nullptr);
        APP_TRACE(level, "LEVEL hba->BootcodeInfo\n");
        dump_HBABOOTCODE(inst, level, &entry->BootcodeInfo, nullptr);
        APP_TRACE(level, "LEVEL hba->TgtTbl\n");
        dump_HBATgtEntry(inst, level, entry->TgtTbl, nullptr);
        APP_TRACE(level, "LEVEL hba->\n");
        APP_TRACE(level, "       hba=%p\n", static_cast<const void *>(entry));
        // Made an untyped pointer because %p expects one, and so that it can be compared with the
        // address of the entry.
        const void *parent = entry->parent;
        // Marks an entry that is its own parent, which saves the reader from comparing the two
        // printed addresses.
        APP_TRACE(level, "parent_hba=%p %s\n", parent,
                  parent == static_cast<const void *>(entry) ? "parent same as hba" : "");
        w.s32("hbaPort", offsetof(hbaEntry_t, hbaPort));
        w.s32("hbaModel", offsetof(hbaEntry_t, hbaModel));
        APP_TRACE(level, "LEVEL hba->\n");
        w.s32("IPv6Supported", offsetof(hbaEntry_t, IPv6Supported));
    });
}
