// Host description: the built-in host, the JSON reader and the defaults of
// every family.
#include "host_description.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "file_descriptor.h"
#include "image_records.h"
#include "status_texts.h"

namespace xrm {
namespace {

using nlohmann::json;

// What a board of each family presents unless the description says
// otherwise. Identities (model, PCI IDs) come from xrm_families.h.
struct FamilyDefaults {
    // parse appends the adapter's number twice, with three digits each, to make the default
    // serial: prefix DA75 on the first adapter gives DA75001001.
    const char *serialPrefix;
    const char *boardType;
    const char *boardName;
    const char *firmwareVersion;
    const char *optionRomVersion;
    uint16_t chipVersion;
    BootCodeDesc bootCode;
    Capabilities caps;
};

constexpr uint16_t kSpeeds1G = XRM_LINK_SPEED_10M | XRM_LINK_SPEED_100M | XRM_LINK_SPEED_1G;
constexpr uint16_t kSpeeds10G = kSpeeds1G | XRM_LINK_SPEED_10G;

// The family's enum value is the index, so the rows must stand in the order of the enum; a row out
// of place would silently give one family the defaults of another. The values also enter the
// fingerprint: changing one makes the existing states of descriptions that rely on it belong to
// another description.
const FamilyDefaults &familyDefaults(XRM_FAMILY family) {
    // acb, isns, hbaLevelParams, ipv6, fragReassTimeout, speeds
    static const FamilyDefaults table[XRM_FAMILY_COUNT] = {
        {"DA73", "DAR7300", "DAR7300 iSCSI HBA", "1.2.0.14", "1.09", 5,
         {1, 1, 9, "1.09.0012"}, {false, false, false, false, false, kSpeeds1G}},
        {"DA74", "DAR7320", "DAR7320 iSCSI HBA", "2.1.0.22", "2.01", 2,
         {1, 2, 1, "2.01.0007"}, {false, false, true, false, false, kSpeeds1G}},
        {"DA75", "DAR7330", "DAR7330 iSCSI HBA", "3.0.1.40", "3.04", 3,
         {1, 3, 4, "3.04.0021"}, {true, true, true, true, true, kSpeeds1G}},
        {"KQ82", "K7Q-8242", "K7Q-8242 Dual Port 10GbE iSCSI", "4.1.12.7", "4.12", 84,
         {3, 4, 12, "4.12.0003"}, {true, true, true, true, true, kSpeeds10G}},
        {"ZV82", "ZV-8250", "Zelvra ZV-8250 Converged Adapter", "5.0.3.2", "5.03", 1,
         {3, 5, 3, "5.03.0001"}, {true, true, true, false, false, kSpeeds10G}},
        {"DK82", "DK-8260", "Dranik DK-8260 Converged Adapter", "6.2.0.9", "6.20", 1,
         {3, 6, 20, "6.20.0004"}, {true, true, true, false, false, kSpeeds10G}},
        {"NT82", "NT-8241", "Nesk Tembro NT-8241 iSCSI", "4.1.10.2", "4.10", 85,
         {3, 4, 10, "4.10.0002"}, {true, true, true, true, true, kSpeeds10G}},
    };
    return table[family];
}

// The manufacturer has no key in the description, while the driver version is only a default. Both
// are part of the fingerprint.
constexpr const char *kManufacturer = "Omvent Corporation";
constexpr const char *kDriverVersion = "5.2.1.8";

// The built-in host: one dual-port adapter of each of the 7330 chip and the
// K7Q family, on documentation address ranges.
constexpr const char *kBuiltInHost = R"({
  "adapters": [
    {"family": "7330", "serial": "DA75001001",
     "ports": [{"ipv4": "192.0.2.10", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"},
               {"ipv4": "192.0.2.11", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
    {"family": "K7Q", "serial": "KQ82002001",
     "ports": [{"ipv4": "198.51.100.10", "subnetMask": "255.255.255.0", "gateway": "198.51.100.1"},
               {"ipv4": "198.51.100.11", "subnetMask": "255.255.255.0", "gateway": "198.51.100.1"}]}
  ]
})";

// A description error: reported with the file and the element.
struct DescriptionError {
    // Thrown by fail and caught in parseHostDescription, which turns it into a status and a
    // message, so it does not leave this file.
    std::string text;
};

// As it never returns, callers can use a value right after the test that guards it, and
// familyByName needs no return at its end.
[[noreturn]] void fail(const std::string &where, const std::string &what) {
    throw DescriptionError{where + ": " + what};
}

// The text of a JSON string. Every text of a description ends up in C
// strings and fixed record fields, and is printed on one line: a NUL would
// cut it short (two serials "A\u0000x" and "A\u0000y" would both read "A"),
// a line break would split a screen. Control characters are refused, C1
// ones (U+0080 to U+009F) too.
std::string textOf(const json &value, const std::string &where, const char *mustBe) {
    if (!value.is_string()) fail(where, mustBe);
    std::string text = value.get<std::string>();
    for (size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, and a byte from 0x80 up would then be negative and count as
        // less than 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        unsigned code = 0;
        // Bytes below 0x20 and 0x7F stand for themselves in UTF-8. The C1 characters take two
        // bytes, 0xC2 and the code itself: U+0085 is C2 85 and is refused, while the no-break
        // space U+00A0 is C2 A0 and passes.
        if (byte < 0x20 || byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            code = next;  // UTF-8 of U+0080 to U+009F
        } else {
            continue;
        }
        char reason[80];
        std::snprintf(reason, sizeof reason, "contains the control character U+%04X at byte %zu%s",
                      code, i, code == 0 ? " (a NUL)" : "");
        fail(where, reason);
    }
    return text;
}

// Refuses a misspelt key instead of letting its default apply unnoticed. Each section passes its
// own list, so a key added to the reader must be added there too. The "comment" key is in many
// lists but is read nowhere.
void checkKeys(const json &object, const std::string &where,
               std::initializer_list<std::string_view> allowed) {
    if (!object.is_object()) fail(where, "must be an object");
    for (const auto &item : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
            fail(where, "unknown key \"" + item.key() + "\"");
        }
    }
}

std::string getText(const json &object, const char *key, const std::string &where,
                    const std::string &fallback, size_t maxLength) {
    // The fallback is returned as it is, without the length and character checks, so a default
    // must fit its field by itself.
    if (!object.contains(key)) return fallback;
    std::string text = textOf(object.at(key), where + "." + key, "must be a text");
    // The size is in bytes, not characters: a letter such as U+00E9 counts as two.
    if (text.size() > maxLength) {
        fail(where + "." + key, "is longer than " + std::to_string(maxLength) + " characters");
    }
    return text;
}

bool getBool(const json &object, const char *key, const std::string &where, bool fallback) {
    if (!object.contains(key)) return fallback;
    const json &value = object.at(key);
    if (!value.is_boolean()) fail(where + "." + key, "must be true or false");
    return value.get<bool>();
}

// A number given as a JSON number or as a decimal or "0x" text.
uint64_t getNumber(const json &object, const char *key, const std::string &where,
                   uint64_t fallback, uint64_t maximum) {
    if (!object.contains(key)) return fallback;
    const json &value = object.at(key);
    uint64_t number = 0;
    // The JSON reader keeps whole numbers from 0 up as unsigned, so -1 and 1.5 fail this test and
    // end in the refusal below.
    if (value.is_number_unsigned()) {
        number = value.get<uint64_t>();
    } else if (value.is_string()) {
        const std::string text = textOf(value, where + "." + key, "must be a number text");
        char *end = nullptr;
        errno = 0;
        number = std::strtoull(text.c_str(), &end, 0);
        // strtoull would turn "-1" into the largest 64-bit number instead of failing, hence the
        // test for the sign. The test of end refuses trailing characters, as in "12x", and errno
        // tells of a number beyond 64 bits.
        if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || text[0] == '-') {
            fail(where + "." + key, "\"" + text + "\" is not a number");
        }
    } else {
        fail(where + "." + key, "must be a number or a number text");
    }
    // Tested before any caller narrows the result, so their casts to 16 or 32 bits lose nothing.
    if (number > maximum) fail(where + "." + key, "is out of range");
    return number;
}

uint32_t getAddress(const json &object, const char *key, const std::string &where,
                    uint32_t fallback) {
    if (!object.contains(key)) return fallback;
    const std::string text =
        textOf(object.at(key), where + "." + key, "must be a dotted IPv4 address text");
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        fail(where + "." + key, "\"" + text + "\" is not an IPv4 address");
    }
    return ntohl(parsed.s_addr);
}

std::array<uint8_t, 6> getMac(const json &object, const std::string &where,
                              const std::array<uint8_t, 6> &fallback) {
    if (!object.contains("mac")) return fallback;
    const std::string text = textOf(object.at("mac"), where + ".mac", "must be a text");
    unsigned b[6];
    char tail = 0;
    // Six pairs and five separators make 17 characters. The separators are matched but not stored,
    // so a good text gives exactly six conversions; a character left over would be stored in tail
    // and make it seven.
    if (text.size() != 17 ||
        std::sscanf(text.c_str(), "%2x%*[:-]%2x%*[:-]%2x%*[:-]%2x%*[:-]%2x%*[:-]%2x%c", &b[0],
                    &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) {
        fail(where + ".mac", "\"" + text + "\" is not a MAC address (aa:bb:cc:dd:ee:ff)");
    }
    std::array<uint8_t, 6> mac{};
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
    return mac;
}

XRM_FAMILY familyByName(const std::string &name, const std::string &where) {
    for (const auto &row : families::kFamilyTable) {
        if (name == row.name) return row.family;
    }
    // The error lists the names from the same table the search used, so it stays right when a
    // family is added.
    std::string known;
    for (const auto &row : families::kFamilyTable) {
        known += known.empty() ? "" : ", ";
        known += row.name;
    }
    fail(where, "unknown family \"" + name + "\" (known: " + known + ")");
}

std::string lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so the character goes through
    // unsigned char first.
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

BootCodeDesc parseBootCode(const json &object, const std::string &where,
                           const BootCodeDesc &fallback) {
    if (!object.contains("bootCode")) return fallback;
    const json &boot = object.at("bootCode");
    const std::string at = where + ".bootCode";
    checkKeys(boot, at, {"kind", "version", "versionText"});
    // Starting from the family's boot code means that each key left out keeps its own default.
    BootCodeDesc result = fallback;
    const std::string kind = getText(boot, "kind", at, "", 8);
    // The texts map to the numbers that the boot-code record and the fingerprint carry. An absent
    // kind reads as the empty text, matches none of them and keeps the fallback.
    if (kind == "none") result.kind = 0;
    else if (kind == "bios") result.kind = 1;
    else if (kind == "fcode") result.kind = 2;
    else if (kind == "uefi") result.kind = 3;
    else if (!kind.empty()) fail(at + ".kind", "must be none, bios, fcode or uefi");
    if (boot.contains("version")) {
        const std::string version = getText(boot, "version", at, "", 16);
        unsigned major = 0, minor = 0;
        char tail = 0;
        // Success is exactly two conversions: "5" gives one, and the extra character of "5.3a" is
        // stored in tail and gives three. Both numbers must fit the one-byte fields.
        if (std::sscanf(version.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 255 ||
            minor > 255) {
            fail(at + ".version", "\"" + version + "\" is not major.minor");
        }
        result.major = static_cast<uint8_t>(major);
        result.minor = static_cast<uint8_t>(minor);
        // A new version makes a new version text, since the family's default would name the old
        // one: "5.3" gives "5.03".
        char text[32];
        std::snprintf(text, sizeof text, "%u.%02u", major, minor);
        result.versionText = text;
    }
    // Read last, so that an explicit text wins over both the family's and the one just made from
    // the version.
    result.versionText = getText(boot, "versionText", at, result.versionText, 79);
    return result;
}

// The canonical form of everything that shapes the flash, for the
// fingerprint: a change of any of it makes an existing state another
// description's. A description field added later must enter this form only
// when it differs from its default, so that existing states keep their
// fingerprint. What lies outside the adapters' flash (injected faults, the
// targets an iSNS server reports) is not part of it.
//
// The form is compact JSON: {"adapters":[adapter...],"layout":1}, each
// adapter an array of its fields ending with the array of its ports, each
// port an array of its fields. The states already made carry the FNV-1a hash
// of exactly this text, so it is written here directly, field by field,
// rather than built as a JSON document and printed: the text must stay
// byte for byte what it was (tests/xrm/host_fingerprint_test.cpp pins the
// fingerprints of the fixture hosts).
class CanonicalText {
public:
    // Moves the text out, so the object is spent afterwards.
    std::string take() { return std::move(text_); }

    // A bracket is itself an element of what surrounds it and may need a comma before it; its
    // first member must not have one.
    CanonicalText &open(char bracket) {
        separate();
        text_ += bracket;
        first_ = true;
        return *this;
    }
    // Whatever follows a closed bracket is a further element, even when the bracket was empty.
    CanonicalText &close(char bracket) {
        text_ += bracket;
        first_ = false;
        return *this;
    }
    // Marks the value as a first element, so that no comma comes between the colon and the value.
    CanonicalText &key(const char *name) {
        text(name);
        text_ += ':';
        first_ = true;
        return *this;
    }
    CanonicalText &number(uint64_t value) {
        separate();
        text_ += std::to_string(value);
        return *this;
    }
    CanonicalText &flag(bool value) {
        separate();
        text_ += value ? "true" : "false";
        return *this;
    }
    // A JSON string: quote, backslash and control characters escaped, every
    // other byte as it is (the description's texts are valid UTF-8).
    CanonicalText &text(const std::string &value) {
        separate();
        text_ += '"';
        for (const char c : value) {
            switch (c) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '\b': text_ += "\\b"; break;
            case '\t': text_ += "\\t"; break;
            case '\n': text_ += "\\n"; break;
            case '\f': text_ += "\\f"; break;
            case '\r': text_ += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    text_ += escaped;
                } else {
                    text_ += c;
                }
            }
        }
        text_ += '"';
        return *this;
    }

private:
    // Puts the comma before an element rather than after it, so nothing has to be removed at the
    // end of a list.
    void separate() {
        if (!first_) text_ += ',';
        first_ = false;
    }

    std::string text_;
    // One flag serves all nesting levels: open and key set it, and close clears it, which is the
    // right state for the level returned to.
    bool first_ = true;
};

// Also outside the form are flashUpdate, the sendTargets capability, the driver features and the
// DHCP pool: changing them leaves the fingerprint as it is. The array elements carry no names, so
// the order of the calls is part of the format.
std::string canonicalText(const HostDescription &host) {
    CanonicalText out;
    out.open('{').key("adapters").open('[');
    for (const AdapterDesc &a : host.adapters) {
        out.open('[')
            .number(static_cast<uint64_t>(a.family))
            .text(a.serial)
            .number(a.model)
            .number(a.vendorId)
            .number(a.subVendorId)
            .number(a.subSystemId)
            .text(a.boardType)
            .text(a.boardName)
            .text(a.manufacturer)
            .text(a.firmwareVersion)
            .text(a.driverVersion)
            .text(a.optionRomVersion)
            .number(a.chipVersion)
            .number(a.mediaType)
            .number(a.driverType)
            .text(a.alias)
            .number(a.bootCode.kind)
            .number(a.bootCode.major)
            .number(a.bootCode.minor)
            .text(a.bootCode.versionText)
            .flag(a.caps.acb)
            .flag(a.caps.isns)
            .flag(a.caps.hbaLevelParams)
            .flag(a.caps.ipv6)
            .flag(a.caps.fragReassTimeout)
            .number(a.caps.speedBits);
        // Added only when set, so that the states of descriptions without
        // it keep their fingerprints.
        if (!a.firmwareFault.empty()) out.text("firmwareFault=" + a.firmwareFault);
        // The ports come after any optional text, as the adapter's last element.
        out.open('[');
        for (uint32_t instance : a.ports) {
            const PortDesc &p = host.ports[instance];
            // For the DHCP address the port's own address stands in when none is given. A
            // description that spells out that same address therefore has the same fingerprint as
            // one that leaves it out.
            out.open('[').number(p.instance).number(p.physicalPort).open('[');
            for (uint8_t byte : p.mac) out.number(byte);
            out.close(']')
                .number(p.ipv4)
                .number(p.subnetMask)
                .number(p.gateway)
                .flag(p.ipv4Enabled)
                .flag(p.dhcp)
                .number(p.dhcpAddress.value_or(p.ipv4))
                .text(p.iscsiName)
                .text(p.alias)
                .flag(p.linkUp)
                .number(p.pciFunction);
            // Added only when set, so that the states of descriptions
            // without it keep their fingerprints.
            if (p.chapOldLayout) out.text("chapLayout=old");
            out.close(']');
        }
        out.close(']').close(']');
    }
    out.close(']');
    // After the bracket closed above, key puts a comma before "layout" and none before the 1, so
    // the text ends with ],"layout":1}.
    out.key("layout").number(1).close('}');
    return out.take();
}

std::string fingerprintOf(const std::string &text) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    // Each byte is taken as 0 to 255. A signed char would be sign-extended and would flip the
    // upper bits of the hash for bytes from 0x80 up.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the NUL. The leading zeros are kept, so every fingerprint has the
    // same length.
    char out[17];
    std::snprintf(out, sizeof out, "%016" PRIx64, hash);
    return out;
}

// An address given as IPv4 or IPv6 text.
XRMGT_IP_ADDR getAnyAddress(const json &object, const char *key, const std::string &where) {
    if (!object.contains(key)) fail(where + "." + key, "is required");
    const std::string text =
        textOf(object.at(key), where + "." + key, "must be an IPv4 or IPv6 address text");
    XRMGT_IP_ADDR address{};
    in_addr v4{};
    in6_addr v6{};
    // The two forms cannot be confused, since an IPv6 text needs colons and inet_pton refuses them
    // for AF_INET. putIPv4 also clears the whole structure and sets the type.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        putIPv4(address, ntohl(v4.s_addr));
    } else if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        // The IPv6 bytes stay in network order, unlike an IPv4 address, which passes through a
        // host-order number first.
        std::memcpy(address.IPAddress, v6.s6_addr, sizeof address.IPAddress);
        address.Type = XRMGT_IPV6_TYPE;
    } else {
        fail(where + "." + key, "\"" + text + "\" is not an IPv4 or IPv6 address");
    }
    return address;
}

std::vector<IsnsTargetDesc> parseIsnsTargets(const json &port, const std::string &where,
                                             bool isnsCapable) {
    std::vector<IsnsTargetDesc> targets;
    if (!port.contains("isnsTargets")) return targets;
    const std::string at = where + ".isnsTargets";
    const json &list = port.at("isnsTargets");
    if (!list.is_array()) fail(at, "must be an array");
    // An empty list is accepted on every adapter; only real targets need the capability.
    if (!list.empty() && !isnsCapable) fail(at, "needs an adapter with \"isns\"");
    if (list.size() > XRM_ISNS_TARGETS_MAX) {
        fail(at, "lists more than " + std::to_string(XRM_ISNS_TARGETS_MAX) + " targets");
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const json &item = list[i];
        const std::string tw = at + "[" + std::to_string(i) + "]";
        checkKeys(item, tw, {"address", "port", "portalGroup", "iscsiName", "alias", "comment"});
        IsnsTargetDesc target;
        target.address = getAnyAddress(item, "address", tw);
        target.port = static_cast<uint16_t>(
            getNumber(item, "port", tw, XRM_ISCSI_DEFAULT_PORT, 0xFFFF));
        // Only an explicit 0 can get here, as an absent port takes the default and a larger number
        // than 65535 was refused by getNumber.
        if (target.port == 0) fail(tw + ".port", "must be 1 to 65535");
        // Keeps a given group 0 apart from no group at all; portalGroup is 0 in both cases.
        target.portalGroupValid = item.contains("portalGroup");
        target.portalGroup = static_cast<uint16_t>(getNumber(item, "portalGroup", tw, 0, 0xFFFF));
        // An iSCSI name has at most 223 bytes.
        target.iscsiName = getText(item, "iscsiName", tw, "", 223);
        if (target.iscsiName.empty()) fail(tw + ".iscsiName", "is required");
        target.alias = getText(item, "alias", tw, "", 31);
        targets.push_back(target);
    }
    return targets;
}

// Refuses what no single host can have by its first number: 0 (this network), 127 (loopback) and
// 224 upwards (multicast and reserved).
bool usableAddress(uint32_t address) {
    const uint32_t first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

// The "dhcp" section: the server and its pool (defaults in DhcpServerDesc).
DhcpServerDesc parseDhcpServer(const json &root) {
    DhcpServerDesc server;
    if (!root.contains("dhcp")) return server;
    const json &section = root.at("dhcp");
    const std::string at = "dhcp";
    checkKeys(section, at, {"server", "first", "last", "subnetMask", "gateway", "comment"});
    server.answers = getBool(section, "server", at, server.answers);
    server.first = getAddress(section, "first", at, server.first);
    server.last = getAddress(section, "last", at, server.last);
    server.subnetMask = getAddress(section, "subnetMask", at, server.subnetMask);
    server.gateway = getAddress(section, "gateway", at, server.gateway);
    const uint32_t mask = server.subnetMask;
    if ((~mask & (~mask + 1)) != 0) fail(at + ".subnetMask", "is not a contiguous mask");
    if (server.first > server.last) fail(at, "the pool's first address is after its last");
    const std::pair<const char *, uint32_t> ends[] = {{"first", server.first},
                                                      {"last", server.last}};
    for (const auto &[key, address] : ends) {
        const uint32_t hostPart = address & ~mask;
        if (!usableAddress(address) ||
            (mask < 0xFFFFFFFEu && (hostPart == 0 || hostPart == ~mask))) {
            fail(at + "." + key, ipv4Text(address) + " cannot be a port address");
        }
    }
    // Both ends share one mask and gateway in the leases handed out, so they must agree in the
    // network bits. As first is not after last, the addresses between them then agree too.
    if ((server.first & mask) != (server.last & mask)) {
        fail(at, "the pool " + ipv4Text(server.first) + " to " + ipv4Text(server.last) +
                     " is not within one subnet of mask " + ipv4Text(mask));
    }
    if (server.gateway != 0 && !usableAddress(server.gateway)) {
        fail(at + ".gateway", ipv4Text(server.gateway) + " cannot be a router address");
    }
    return server;
}

// What the server answers each port: its own address, else the pool's
// address of its instance; different ports never share a lease.
void assignLeases(HostDescription &host) {
    const DhcpServerDesc &server = host.dhcp;
    // Both ends belong to the pool: .100 to .109 is 10 addresses. The sum is made in 64 bits so
    // that the added 1 cannot wrap to 0.
    const uint64_t poolSize = static_cast<uint64_t>(server.last) - server.first + 1;
    // All ports are counted, even those with an address of their own, because a port's place in
    // the pool is its instance number. This is what keeps first plus instance from running past
    // last below.
    if (server.answers && poolSize < host.ports.size()) {
        fail("dhcp", "the pool " + ipv4Text(server.first) + " to " + ipv4Text(server.last) +
                         " has " + std::to_string(poolSize) + " addresses for " +
                         std::to_string(host.ports.size()) + " ports");
    }
    std::map<uint32_t, uint32_t> leaseOwners;  // address -> instance
    for (PortDesc &p : host.ports) {
        p.lease = DhcpLease{};
        if (!server.answers) continue;
        if (p.dhcpAddress) {
            // An own address comes with the port's own mask and gateway, not with those of the
            // pool.
            p.lease = {*p.dhcpAddress, p.subnetMask, p.gateway};
        } else {
            p.lease = {server.first + p.instance, server.subnetMask, server.gateway};
        }
        if (p.lease.address == 0) {
            p.lease = DhcpLease{};  // "dhcpAddress": "0.0.0.0": the server does not answer it
            continue;
        }
        // emplace leaves an existing entry alone and returns it, so owner then points to the port
        // that got the address first.
        const auto [owner, fresh] = leaseOwners.emplace(p.lease.address, p.instance);
        if (!fresh) {
            // Name the port whose own address it is, and the other one.
            const PortDesc &other = host.ports[owner->second];
            // Two pool addresses cannot clash, as instances differ, so at least one of the two
            // ports has an address of its own. If it is not this port, it is the other one, and
            // the error names the key that can be changed.
            const bool mine = p.dhcpAddress.has_value();
            const PortDesc &reserved = mine ? p : other;
            const PortDesc &clashing = mine ? other : p;
            fail("adapters[" + std::to_string(reserved.adapter) + "].ports[" +
                     std::to_string(reserved.physicalPort) + "].dhcpAddress",
                 ipv4Text(p.lease.address) + " is the DHCP lease of port instance " +
                     std::to_string(clashing.instance) + " too");
        }
    }
}

FaultRule parseFault(const json &object, const std::string &where) {
    checkKeys(object, where, {"call", "instance", "status", "count", "skip"});
    FaultRule rule;
    rule.call = getText(object, "call", where, "", 64);
    if (rule.call.empty()) fail(where + ".call", "is required (an XR call name or \"*\")");
    // Only the prefix is tested, so a misspelt name that starts with XR is accepted.
    if (rule.call != "*" && rule.call.rfind("XR", 0) != 0) {
        fail(where + ".call", "\"" + rule.call + "\" is not an XR call name");
    }
    if (object.contains("instance")) {
        const json &v = object.at("instance");
        // The tests run from left to right, so the value is converted only once it is known to be
        // a whole number. Without the key the rule keeps the default of FaultRule.
        if (!v.is_number_integer() || v.get<int64_t>() < -1 || v.get<int64_t>() > 31) {
            fail(where + ".instance", "must be -1 (any) or 0 to 31");
        }
        rule.instance = static_cast<int>(v.get<int64_t>());
    }
    if (!object.contains("status")) fail(where + ".status", "is required");
    const json &status = object.at("status");
    // A plain number is taken directly. For a text, parseStatusText fills rule.status as a side
    // effect of the condition, and a value of some other type fails the is_string test before
    // textOf sees it.
    if (status.is_number_unsigned() && status.get<uint64_t>() <= 0xFFFFFFFFu) {
        rule.status = static_cast<XRMGT_STATUS>(status.get<uint64_t>());
    } else if (!status.is_string() ||
               !parseStatusText(textOf(status, where + ".status", "must be a text"),
                                rule.status)) {
        fail(where + ".status", "must be an XRMGT_ name or a number");
    }
    // Catches both spellings, the name and a 0, since a fault that answers success would not be
    // one.
    if (rule.status == XRMGT_NONE) fail(where + ".status", "must not be XRMGT_NONE");
    if (object.contains("count")) {
        const json &v = object.at("count");
        if (!v.is_number_integer() || v.get<int64_t>() < -1 || v.get<int64_t>() > 1000000) {
            fail(where + ".count", "must be -1 (every call) or a count of calls");
        }
        rule.count = static_cast<int>(v.get<int64_t>());
    }
    rule.skip = static_cast<int>(getNumber(object, "skip", where, 0, 1000000));
    return rule;
}

// Goes through the adapters and their ports in order, then through what depends on all of them:
// the leases need the full list of ports, and the fingerprint comes last. An error throws from
// wherever it is found, so a half-read host is not returned.
HostDescription parse(const json &root, const std::string &source) {
    HostDescription host;
    host.source = source;
    checkKeys(root, "description", {"adapters", "driverFeatures", "dhcp", "faults", "comment"});
    if (!root.contains("adapters") || !root.at("adapters").is_array()) {
        fail("description", "needs an \"adapters\" array");
    }
    // These two sets span the whole host. Defaults go through them as well, so a serial or MAC
    // written by hand that equals another's default is refused.
    std::set<std::string> serials;
    std::set<std::array<uint8_t, 6>> macs;
    uint32_t index = 0;
    for (const json &item : root.at("adapters")) {
        const std::string where = "adapters[" + std::to_string(index) + "]";
        checkKeys(item, where,
                  {"family", "serial", "deviceId", "subsystemId", "boardType", "boardName",
                   "firmwareVersion", "driverVersion", "optionRomVersion", "chipVersion", "media",
                   "bootCode", "acb", "isns", "hbaLevelParams", "ipv6", "alias", "driverType",
                   "sendTargets", "flashUpdate", "firmwareFault", "ports", "comment"});
        if (!item.contains("family")) fail(where, "needs a \"family\"");
        AdapterDesc a;
        a.index = index;
        a.family = familyByName(getText(item, "family", where, "", 32), where + ".family");
        const FamilyDefaults &d = familyDefaults(a.family);
        const families::FamilyRow &row = families::familyRow(a.family);
        char serial[48];
        // The second adapter of a host with prefix KQ82 would be KQ82002002 if no serial were
        // given.
        std::snprintf(serial, sizeof serial, "%s%03u%03u", d.serialPrefix, index + 1,
                      index + 1);
        a.serial = getText(item, "serial", where, serial, 47);
        if (a.serial.empty()) fail(where + ".serial", "must not be empty");
        if (!serials.insert(a.serial).second) {
            fail(where + ".serial", "\"" + a.serial + "\" is used by another adapter");
        }
        a.model = static_cast<uint32_t>(getNumber(item, "deviceId", where, row.defaultModel, 0xFFFF));
        // The device ID must lie in the range of the family named, so the two keys cannot
        // contradict each other.
        if (!families::inRange(a.model, row.deviceIdFirst, row.deviceIdCount)) {
            char text[96];
            std::snprintf(text, sizeof text, "0x%04x is not a device ID of the %s family",
                          a.model, row.name);
            fail(where + ".deviceId", text);
        }
        a.vendorId = XRM_VENDOR_ID;
        a.subVendorId = row.subVendorId;
        a.subSystemId =
            static_cast<uint16_t>(getNumber(item, "subsystemId", where, row.subSystemId, 0xFFFF));
        // The two tests make the family and the subsystem ID agree in both directions: the family
        // needs one of its IDs, and the IDs are refused for every other family.
        if (a.family == XRM_FAMILY_NESK_TEMBRO &&
            !families::isNeskTembro(a.subVendorId, a.subSystemId)) {
            fail(where + ".subsystemId", "is not one of the Nesk Tembro subsystem IDs");
        }
        if (a.family != XRM_FAMILY_NESK_TEMBRO &&
            families::isNeskTembro(a.subVendorId, a.subSystemId)) {
            fail(where + ".subsystemId", "is a Nesk Tembro subsystem ID (use that family)");
        }
        // Each text's limit is the smallest record field it is copied into
        // whole (the driver version fills the driver property record too).
        // The first VPD layout's product description is a summary of the
        // board name, cut to its field by that layout's rule.
        a.boardType = getText(item, "boardType", where, d.boardType,
                              sizeof(CHIPINFO::BoardType) - 1);
        a.boardName = getText(item, "boardName", where, d.boardName,
                              sizeof(CHIPINFO::BoardName) - 1);
        a.manufacturer = kManufacturer;
        a.firmwareVersion = getText(item, "firmwareVersion", where, d.firmwareVersion,
                                    sizeof(XRMGT_FW_PROPERTY::Version) - 1);
        a.driverVersion = getText(item, "driverVersion", where, kDriverVersion,
                                  sizeof(XRMGT_DRIVER_PROPERTY::DriverVersion) - 1);
        a.optionRomVersion = getText(item, "optionRomVersion", where, d.optionRomVersion,
                                     sizeof(HBAISCSIPORTAL::OptRomVersion) - 1);
        a.chipVersion =
            static_cast<uint16_t>(getNumber(item, "chipVersion", where, d.chipVersion, 0xFFFF));
        const std::string media = getText(item, "media", where, "copper", 8);
        if (media == "copper") a.mediaType = 1;
        else if (media == "fiber") a.mediaType = 2;
        else fail(where + ".media", "must be copper or fiber");
        a.driverType = static_cast<uint32_t>(getNumber(item, "driverType", where, 0, 1));
        a.alias = getText(item, "alias", where, "", 64);
        a.bootCode = parseBootCode(item, where, d.bootCode);
        a.flashUpdate = getBool(item, "flashUpdate", where, true);
        a.firmwareFault = getText(item, "firmwareFault", where, "", kMaxFirmwareFaultText);
        // The parts may each fit their own field and still be too long together. The limit is the
        // one checkVersionsText applies to a flash update, so an adapter does not start with a
        // text an update could not have made.
        if (flashImageVersionText(a).size() >= XRM_FLASH_IMAGE_VERSION_SIZE) {
            fail(where, "firmwareVersion and optionRomVersion are too long together for the "
                        "flash image versions text (\"" +
                            flashImageVersionText(a) + "\" is longer than " +
                            std::to_string(XRM_FLASH_IMAGE_VERSION_SIZE - 1) + " characters)");
        }
        // The family's capabilities come first and single keys change them. The link speeds have
        // no key and stay the family's.
        a.caps = d.caps;
        a.caps.acb = getBool(item, "acb", where, a.caps.acb);
        a.caps.isns = getBool(item, "isns", where, a.caps.isns);
        a.caps.hbaLevelParams = getBool(item, "hbaLevelParams", where, a.caps.hbaLevelParams);
        a.caps.ipv6 = getBool(item, "ipv6", where, a.caps.ipv6);
        a.caps.sendTargets = getBool(item, "sendTargets", where, a.caps.sendTargets);
        // Tested after the overrides, so defaults count as well: on a family that has all three,
        // "acb": false alone is refused until isns and ipv6 are false too.
        if (a.caps.isns && !a.caps.acb) {
            // The port save writes iSNS settings through an ACB write.
            fail(where + ".isns", "needs \"acb\": an iSNS write is followed by an ACB write");
        }
        if (a.caps.ipv6 && !a.caps.acb) fail(where + ".ipv6", "needs \"acb\"");

        // Without a "ports" key the adapter gets two ports with every value at its default. The
        // array is static because ports below is a reference to it.
        static const json kTwoPorts = json::array({json::object(), json::object()});
        const json &ports = item.contains("ports") ? item.at("ports") : kTwoPorts;
        if (!ports.is_array() || ports.empty() || ports.size() > 2) {
            fail(where + ".ports", "must list one or two ports");
        }
        uint16_t physical = 0;
        for (const json &portItem : ports) {
            const std::string pw = where + ".ports[" + std::to_string(physical) + "]";
            checkKeys(portItem, pw,
                      {"ipv4", "subnetMask", "gateway", "ipv4Enabled", "dhcp", "dhcpAddress",
                       "iscsiName", "alias", "mac", "link", "isnsTargets", "chapLayout",
                       "comment"});
            // Tested before the port is built, and each adapter has at least one port, so the
            // adapter index stays below 32 in the default MAC, where it takes one byte.
            if (host.ports.size() >= XRM_MAX_INSTANCES) {
                fail(pw, "a host has at most 32 ports");
            }
            PortDesc p;
            // The instance is the port's index in host.ports and counts across adapters: the first
            // port of a second adapter after a dual-port one is instance 2. canonicalText and
            // assignLeases look ports up by it.
            p.instance = static_cast<uint32_t>(host.ports.size());
            p.adapter = index;
            p.physicalPort = physical;
            // The default is unique by adapter index and port number. The first byte 0x02 marks a
            // locally administered unicast address, so it does not clash with a vendor's.
            p.mac = getMac(portItem, pw,
                           {0x02, 0x1F, 0x0D, static_cast<uint8_t>(index),
                            static_cast<uint8_t>(physical), 0x10});
            if (!macs.insert(p.mac).second) fail(pw + ".mac", "is used by another port");
            p.ipv4 = getAddress(portItem, "ipv4", pw, 0xC0000200u + 10 + p.instance);
            p.subnetMask = getAddress(portItem, "subnetMask", pw, 0xFFFFFF00u);
            p.gateway = getAddress(portItem, "gateway", pw, (p.ipv4 & p.subnetMask) | 1u);
            p.ipv4Enabled = getBool(portItem, "ipv4Enabled", pw, true);
            p.dhcp = getBool(portItem, "dhcp", pw, false);
            if (portItem.contains("dhcpAddress")) {
                p.dhcpAddress = getAddress(portItem, "dhcpAddress", pw, 0);
            }
            // Built from the family, the serial and the port number, in lower case as iSCSI names
            // are compared in that form. Two serials that differ only in case would give the same
            // default name.
            std::string name = "iqn.2000-04.com.omvent:" + lower(row.name) + "." +
                               lower(a.serial) + "." + std::to_string(physical);
            p.iscsiName = getText(portItem, "iscsiName", pw, name, 223);
            if (p.iscsiName.empty()) fail(pw + ".iscsiName", "must not be empty");
            p.alias = getText(portItem, "alias", pw, "", 32);
            const std::string link = getText(portItem, "link", pw, "up", 8);
            if (link != "up" && link != "down") fail(pw + ".link", "must be up or down");
            p.linkUp = link == "up";
            p.pciFunction = static_cast<uint16_t>(4 + physical);
            const std::string chapLayout = getText(portItem, "chapLayout", pw, "current", 8);
            if (chapLayout != "current" && chapLayout != "old") {
                fail(pw + ".chapLayout", "must be current or old");
            }
            p.chapOldLayout = chapLayout == "old";
            // Needs the adapter's final capabilities, which is why the keys above are read before
            // the ports.
            p.isnsTargets = parseIsnsTargets(portItem, pw, a.caps.isns);
            a.ports.push_back(p.instance);
            host.ports.push_back(p);
            ++physical;
        }
        // Stores a copy, so it has to come after the loop that fills a.ports.
        host.adapters.push_back(a);
        ++index;
    }

    // The built-in features are the default for supported1 alone; the mask and supported2 start at
    // 0 when their keys are left out.
    DriverFeatures &f = host.driverFeatures;
    f.supported1 = XRM_DRIVER_FEATURE_FLASH_MGMT | XRM_DRIVER_FEATURE_GET_NETWORK |
                   XRM_DRIVER_FEATURE_SET_NETWORK | XRM_DRIVER_FEATURE_GET_TARGET |
                   XRM_DRIVER_FEATURE_SET_TARGET | XRM_DRIVER_FEATURE_CONN_ERROR_LOG |
                   XRM_DRIVER_FEATURE_PING | XRM_DRIVER_FEATURE_STATISTICS |
                   XRM_DRIVER_FEATURE_IPV6_LOGS | XRM_DRIVER_FEATURE_DIAGNOSTICS |
                   XRM_DRIVER_FEATURE_ISNS | XRM_DRIVER_FEATURE_GET_DCBX;
    if (root.contains("driverFeatures")) {
        const json &df = root.at("driverFeatures");
        checkKeys(df, "driverFeatures", {"maskActive", "supported1", "supported2"});
        f.maskActive = static_cast<uint32_t>(getNumber(df, "maskActive", "driverFeatures", 0,
                                                       0xFFFFFFFFu));
        f.supported1 = static_cast<uint32_t>(
            getNumber(df, "supported1", "driverFeatures", f.supported1, 0xFFFFFFFFu));
        f.supported2 = static_cast<uint32_t>(
            getNumber(df, "supported2", "driverFeatures", 0, 0xFFFFFFFFu));
    }
    // The whole pool is checked even when the server does not answer, and the check that it is
    // large enough follows in assignLeases, now that all ports are known.
    host.dhcp = parseDhcpServer(root);
    assignLeases(host);
    if (root.contains("faults")) {
        const json &faults = root.at("faults");
        if (!faults.is_array()) fail("faults", "must be an array");
        for (size_t i = 0; i < faults.size(); ++i) {
            host.faults.push_back(parseFault(faults[i], "faults[" + std::to_string(i) + "]"));
        }
    }
    host.fingerprint = fingerprintOf(canonicalText(host));
    return host;
}

}  // namespace

DescriptionResult parseHostDescription(const std::string &text, const std::string &source) {
    DescriptionResult result;
    try {
        // Parsing also refuses texts that are not valid UTF-8, which textOf and CanonicalText rely
        // on.
        const json root = json::parse(text);
        // The host is assigned only when parse returns, so after an error result.host is still the
        // empty one.
        result.host = parse(root, source);
    } catch (const DescriptionError &e) {
        result.status = XRMGT_INVALID_REGISTRY_SETTING;
        result.error = "Invalid host description " + source + ": " + e.text;
    } catch (const json::exception &e) {
        result.status = XRMGT_INVALID_REGISTRY_SETTING;
        result.error = "Invalid host description " + source + ": " + e.what();
    }
    return result;
}

// Takes the same way as a file, so the built-in host gets the same defaults, checks and
// fingerprint rules.
DescriptionResult builtInHost() { return parseHostDescription(kBuiltInHost, "(built-in host)"); }

DescriptionResult loadHostFile(const std::string &path) {
    DescriptionResult result;
    // Fills the result the function returns and hands back a copy, so that each refusal is one
    // return statement.
    auto refuse = [&](const std::string &why) {
        result.status = XRMGT_INVALID_REGISTRY_SETTING;
        result.error = "Host description " + path + " (XRM_HOST_FILE) " + why;
        return result;
    };
    // Without blocking: opening a FIFO would wait for a writer.
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    const int fd = file.fd;
    if (fd < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
    struct stat st {};
    // Asks about the open descriptor and not the path, so the type and size belong to the very
    // file that is read, even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("is " + nonRegularFileText(st.st_mode) + ", not a file");
    const std::string limit = "larger than " + std::to_string(kMaxHostFileBytes / 1024) + " KiB";
    if (static_cast<uint64_t>(st.st_size) > kMaxHostFileBytes) {
        return refuse("is " + limit + " (" + std::to_string(st.st_size) + " bytes)");
    }
    // Read up to one byte past the limit: a file that grew since fstat is
    // refused too. The buffer starts at the size fstat saw and grows only
    // for a file that grew.
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    // The spare byte in the buffer lets the end of the file be seen without growing: for 100 bytes
    // the buffer has 101, the first read fills 100, and the second asks for 1 and gets 0.
    while (got <= kMaxHostFileBytes) {
        // Reached only while got is within the limit, so the new size is always larger and read is
        // never asked for 0 bytes, which would look like the end of the file.
        if (got == text.size()) text.resize(std::min(text.size() * 2, kMaxHostFileBytes + 1));
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A signal came before any byte was read; nothing is lost by asking again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > kMaxHostFileBytes) return refuse("is " + limit);
    // Cuts off the unused NUL bytes, which the JSON parser would refuse as text after the end.
    text.resize(got);
    return parseHostDescription(text, path);
}

std::string flashImageVersionText(const AdapterDesc &adapter) {
    return flashImageVersionText(adapter.firmwareVersion, adapter.bootCode.major,
                                 adapter.bootCode.minor, adapter.optionRomVersion);
}

std::string flashImageVersionText(const std::string &firmware, unsigned bootMajor,
                                  unsigned bootMinor, const std::string &optionRom) {
    char text[512];
    std::snprintf(text, sizeof text, "FW %s, Boot %u.%02u, ROM %s", firmware.c_str(), bootMajor,
                  bootMinor, optionRom.c_str());
    return text;
}

// Accepts a status by its exact name or as a number text. status is written only on success, so a
// caller's value survives a refusal.
bool parseStatusText(const std::string &text, XRMGT_STATUS &status) {
    struct Row {
        const char *name;
        XRMGT_STATUS code;
    };
    // The macro makes one row of each entry of the status list, with the name as text, so a status
    // added to the list can be used in fault rules at once.
    static const Row rows[] = {
        {"XRMGT_NONE", XRMGT_NONE},
#define XRMGT_NAME_ROW(name, code, text) {#name, code},
        XRMGT_STATUS_LIST(XRMGT_NAME_ROW)
#undef XRMGT_NAME_ROW
    };
    for (const Row &row : rows) {
        if (text == row.name) {
            status = row.code;
            return true;
        }
    }
    if (text.empty() || text[0] == '-') return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Without any digits end stays at the start of the text, so a misspelt name such as
    // "XRMGT_NON" is caught here too. Values beyond 32 bits are refused rather than cut.
    if (*end != '\0' || errno != 0 || value > 0xFFFFFFFFull) return false;
    status = static_cast<XRMGT_STATUS>(value);
    return true;
}

std::string ipv4Text(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

void putIPv4(XRMGT_IP_ADDR &out, uint32_t address) {
    // Clears the whole structure first, so the bytes after the four of an IPv4 address are zero
    // and nothing of an earlier IPv6 address remains.
    std::memset(&out, 0, sizeof out);
    out.IPAddress[0] = static_cast<uint8_t>(address >> 24);
    out.IPAddress[1] = static_cast<uint8_t>(address >> 16);
    out.IPAddress[2] = static_cast<uint8_t>(address >> 8);
    out.IPAddress[3] = static_cast<uint8_t>(address);
    out.Type = XRMGT_IPV4_TYPE;
}

uint32_t getIPv4(const XRMGT_IP_ADDR &in) {
    // The reverse of putIPv4; it does not look at the type, so the caller must know that the
    // address is IPv4. Each byte is widened before its shift, because 192 shifted by 24 does not
    // fit a signed int.
    return static_cast<uint32_t>(in.IPAddress[0]) << 24 |
           static_cast<uint32_t>(in.IPAddress[1]) << 16 |
           static_cast<uint32_t>(in.IPAddress[2]) << 8 | in.IPAddress[3];
}

}  // namespace xrm
