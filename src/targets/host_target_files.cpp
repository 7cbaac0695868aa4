// The host target files sendTargets.cfg and discoTargets.cfg (see
// host_target_files.h): the section writers and readers of a port, and the
// rewrite of one port's section through a one-step replacement of the file.
//
// The readers trust nothing in a file: every field of a line is checked
// before it reaches a record, and a line that does not hold what its place
// needs is refused on its own, with a message naming the file and the line.
#include "targets/host_target_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/startup_state.h"
#include "core/trace.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/program_files.h"
#include "os/replace_file.h"
#include "targets/host_file_pairs.h"
#include "targets/host_target_file_text.h"
#include "targets/host_target_lists.h"

namespace {

constexpr const char kSendTargetsTemporary[] = "sendTargetsTmp.cfg";
constexpr const char kDiscoTargetsTemporary[] = "discoTargetsTmp.cfg";
// The part of a discovered-target header's key that makes it a header.
constexpr std::string_view kHeaderMark = "TargetCount";
// Record counts a header may announce.
constexpr uint32_t kHeaderCountMax = XRM_SEND_TARGETS_MAX;
// Longest program-file path (as for tavex.cfg).
constexpr size_t kPathSize = 260;
// Room for any address text of the files.
constexpr size_t kAddressTextSize = 64;

void appendFormat(std::string &out, const char *format, ...) NARL_PRINTF(2, 3);
void appendFormat(std::string &out, const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length <= 0) return;
    if (static_cast<size_t>(length) < sizeof line) {
        out.append(line, static_cast<size_t>(length));
        return;
    }
    std::vector<char> wide(static_cast<size_t>(length) + 1);
    va_start(args, format);
    std::vsnprintf(wide.data(), wide.size(), format, args);
    va_end(args);
    out.append(wide.data(), static_cast<size_t>(length));
}

std::string addressText(const XRMGT_IP_ADDR &address) {
    char text[kAddressTextSize];
    hbaTgtDisco_addrToStr(&address, text, sizeof text);
    return text;
}

// The record's iSCSI name, never read past its field.
std::string_view nameOf(const DISCTARGETENTRY &record) {
    return {record.iSCSIName, strnlen(record.iSCSIName, sizeof record.iSCSIName)};
}

bool holdsControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

// ---- the discovered-target writer ------------------------------------------------------------

bool sameTarget(const DISCTARGETENTRY &a, const DISCTARGETENTRY &b) {
    return nameOf(a) == nameOf(b) && addressText(a.IPAddr) == addressText(b.IPAddr) &&
           std::memcmp(a.ISID, b.ISID, sizeof a.ISID) == 0;
}

// A record is left out as a duplicate when a later node holds the same
// target among its first records, as many as that node has pending.
bool isDuplicate(const discoTarget_t *node, const DISCTARGETENTRY &record) {
    for (const discoTarget_t *later = node->next; later != nullptr; later = later->next) {
        const uint32_t held = later->count > 0 ? static_cast<uint32_t>(later->count) : 0;
        const uint32_t scanned = later->pending < held ? later->pending : held;
        for (uint32_t i = 0; i < scanned; ++i) {
            if (sameTarget(record, later->records[i])) return true;
        }
    }
    return false;
}

bool isWritten(const DISCTARGETENTRY &record) {
    return (record.Flags & (DISCO_FLAG_LOGGED_IN | DISCO_FLAG_REMOVED)) == 0;
}

// ---- the readers' field checks ----------------------------------------------------------------

std::vector<std::string_view> splitFields(std::string_view value) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t comma = value.find(',');
        fields.push_back(value.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        value.remove_prefix(comma + 1);
    }
}

// A decimal number of at most max: digits only, no sign.
bool parseNumber(std::string_view text, uint32_t max, uint32_t &out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseIsid(std::string_view text, uint8_t (&isid)[6]) {
    if (text.size() != 2 * sizeof isid) return false;
    for (size_t i = 0; i < sizeof isid; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        isid[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// Any IPv4 or IPv6 text to an address record (type word 1 for IPv6).
bool parseAddress(std::string_view text, XRMGT_IP_ADDR &address) {
    std::memset(&address, 0, sizeof address);
    if (text.empty() || text.size() >= kAddressTextSize) return false;
    const std::string owned(text);
    // The family test prints nothing; the parser below then accepts the text.
    if (get_ip_addr_family(owned.c_str()) < 0) return false;
    int32_t proto = -1;
    if (IPaddStrToUintWithProtType(owned.c_str(), address.IPAddress, IP_PROTO_ANY, &proto) !=
        NARL_STATUS_SUCCESS)
        return false;
    if (proto == IP_PROTO_V6) {
        address.Type = XRMGT_IPV6_TYPE;
        return true;
    }
    if (proto != IP_PROTO_V4) return false;
    // An IPv4 record holds its address in bytes 0-3 only.
    std::memset(address.IPAddress + 4, 0, sizeof address.IPAddress - 4);
    address.Type = XRMGT_IPV4_TYPE;
    return true;
}

void refuseLine(const char *fileName, const hostFilePair_t &pair, const char *reason) {
    APP_TRACE(TRACE_ERROR, "Line %llu of %s: %s: ignored\n",
              static_cast<unsigned long long>(pair.lineNumber), fileName, reason);
}

// One sendTargets.cfg value: address, CHAP index, BIDI flag. nullptr, or
// what is wrong with it.
const char *parseSendTarget(std::string_view value, sendTarget_t &record) {
    const std::vector<std::string_view> fields = splitFields(value);
    if (fields.size() != 3) return "a send target needs address, CHAP index and BIDI flag";
    if (!parseAddress(fields[0], record.address)) return "the address is neither IPv4 nor IPv6";
    uint32_t chap = 0;
    if (!parseNumber(fields[1], UINT16_MAX, chap)) return "the CHAP index is no number";
    uint32_t bidi = 0;
    if (!parseNumber(fields[2], 1, bidi)) return "the BIDI flag is neither 0 nor 1";
    record.chapIndex = static_cast<uint16_t>(chap);
    record.bidi = bidi;
    record.modified = 0;
    return nullptr;
}

// One discoTargets.cfg record value: address, port, portal group, iSCSI
// name, CHAP index, BIDI flag, ISID. nullptr, or what is wrong with it.
const char *parseDiscoRecord(std::string_view value, DISCTARGETENTRY &record) {
    std::memset(&record, 0, sizeof record);
    const std::vector<std::string_view> fields = splitFields(value);
    if (fields.size() != 7)
        return "a record needs address, port, portal group, name, CHAP index, BIDI flag and ISID";
    if (!parseAddress(fields[0], record.IPAddr)) return "the address is neither IPv4 nor IPv6";
    uint32_t number = 0;
    if (!parseNumber(fields[1], UINT16_MAX, number)) return "the TCP port is no number";
    record.PortNumber = static_cast<uint16_t>(number);
    if (!parseNumber(fields[2], UINT16_MAX, number)) return "the portal group is no number";
    record.TargetPortalGroupID = static_cast<uint16_t>(number);
    if (fields[3].size() >= sizeof record.iSCSIName) return "the iSCSI name is too long";
    // A name the writer could not put back on one line (a tab) is refused.
    if (holdsControlCharacter(fields[3])) return "the iSCSI name holds a control character";
    fields[3].copy(record.iSCSIName, fields[3].size());
    if (!parseNumber(fields[4], UINT16_MAX, number)) return "the CHAP index is no number";
    record.CHAPTableIndex = static_cast<uint16_t>(number);
    if (!parseNumber(fields[5], UINT32_MAX, number)) return "the BIDI flag is no number";
    record.BidiChap = number;
    if (!parseIsid(fields[6], record.ISID)) return "the ISID is not 12 hex digits";
    return nullptr;
}

// The send target whose address bytes equal those of the header's
// address (the text between the key's first and second comma), or none.
sendTarget_t *producerOf(const hbaEntry_t *entry, std::string_view headerKey) {
    const size_t first = headerKey.find(',');
    if (first == std::string_view::npos) return nullptr;
    const size_t second = headerKey.find(',', first + 1);
    const std::string_view text =
        headerKey.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                     : second - first - 1);
    XRMGT_IP_ADDR address {};
    if (!parseAddress(text, address)) return nullptr;
    for (sendTarget_t *record = entry->sendTargets; record != nullptr; record = record->next) {
        if (std::memcmp(record->address.IPAddress, address.IPAddress, sizeof address.IPAddress) ==
            0)
            return record;
    }
    return nullptr;
}

// The node being read from a discoTargets.cfg section.
struct NodeReading {
    std::vector<DISCTARGETENTRY> records;
    uint32_t expected = 0;  // record lines still announced
    sendTarget_t *producer = nullptr;
};

// Appends the node read so far (when it holds records) to entry's list;
// records whose target already has a device-database entry are marked
// logged in and are not pending.
void finishNode(hbaEntry_t *entry, NodeReading &reading) {
    if (!reading.records.empty()) {
        uint32_t loggedIn = 0;
        for (DISCTARGETENTRY &record : reading.records) {
            if (isLoggedIn(entry, &record) != 0) {
                record.Flags |= DISCO_FLAG_LOGGED_IN;
                ++loggedIn;
            }
        }
        discoTarget_t *node = HBATGT_newDiscoTarget(
            reading.records.data(), static_cast<int32_t>(reading.records.size()), reading.producer);
        if (node != nullptr) {
            node->pending -= loggedIn;
            HBATGT_appendDiscoTarget(entry, node);
        }
    }
    reading = NodeReading{};
}

void reportCorrupt() {
    APP_TRACE(TRACE_ERROR, "Target Discovery file %s is corrupt.\nPlease remove this file and refresh\n",
              HBATGT_DISCO_TARGETS_FILE);
}

// ---- the files ---------------------------------------------------------------------------------

// The program-folder path of the host file name; false when it cannot be
// named (the program folder is too long to keep, or the path too long).
bool hostFilePath(const char *name, std::string &path) {
    if (tavex_path_too_long() != 0) return false;
    char built[kPathSize];
    if (OSSGetProgramFilePath(get_tavex_path(), name, built, sizeof built) != 0) return false;
    path = built;
    return true;
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Rewrites entry's section of the file name with section: the other lines
// stay as they were; the file is replaced in one step or kept.
uint32_t rewriteSection(const hbaEntry_t *entry, const char *name, const char *temporaryName,
                        const std::string &section) {
    std::string path;
    if (!hostFilePath(name, path)) {
        APP_TRACE(TRACE_DETAIL, "Unable to open %s\n", temporaryName);
        return NARL_STATUS_CORE_ERR_WRITE_FAILED;
    }
    std::string oldText;
    // A file that is there but cannot be read would lose the other ports'
    // sections: it is kept, and nothing is written.
    if (HBATGT_readHostFile(path.c_str(), oldText) == HostFileRead::Failed) {
        APP_TRACE(TRACE_DETAIL, "Unable to read %s: the file is kept as it was\n", path.c_str());
        return NARL_STATUS_CORE_ERR_WRITE_FAILED;
    }
    const std::string newText =
        HBATGT_replaceSectionText(oldText, HBATGT_sectionKey(entry), section);
    const OSSReplaceResult replaced = OSSReplaceFile(path, temporaryName, newText);
    if (replaced.ok()) return NARL_STATUS_SUCCESS;
    if (replaced.failed == OSSReplaceStep::Create) {
        const std::string temporary = folderOf(path) + "/" + temporaryName;
        APP_TRACE(TRACE_DETAIL, "Unable to open %s\n", temporary.c_str());
    } else {
        APP_TRACE(TRACE_DETAIL, "Unable to write %s (%s: %s): the file is kept as it was\n",
                  path.c_str(), OSSReplaceStepName(replaced.failed), std::strerror(replaced.error));
    }
    return NARL_STATUS_CORE_ERR_WRITE_FAILED;
}

// Reads the host file name whole into text; false (traced) when there is
// none to read.
bool readHostFileText(const char *name, std::string &text) {
    std::string path;
    if (!hostFilePath(name, path) || HBATGT_readHostFile(path.c_str(), text) != HostFileRead::Read) {
        APP_TRACE(TRACE_DETAIL, "Unable to open %s\n", path.empty() ? name : path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// ---- the text side -------------------------------------------------------------------------------

std::string HBATGT_sectionKey(const hbaEntry_t *entry) {
    const uint8_t *mac = entry->PortalInfo.MacAddr;
    std::string key;
    appendFormat(key, "MAC.%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                 mac[5]);
    return key;
}

std::string HBATGT_sendTargetSectionText(const hbaEntry_t *entry) {
    const std::string key = HBATGT_sectionKey(entry);
    std::string section;
    int k = 0;
    for (const sendTarget_t *record = entry->sendTargets; record != nullptr;
         record = record->next, ++k) {
        appendFormat(section, "%s.%d=%s,%d,%d\n", key.c_str(), k,
                     addressText(record->address).c_str(), static_cast<int>(record->chapIndex),
                     record->bidi != 0 ? 1 : 0);
    }
    return section;
}

std::string HBATGT_discoTargetSectionText(const hbaEntry_t *entry, int *leftOut) {
    const std::string key = HBATGT_sectionKey(entry);
    std::string section;
    int duplicates = 0;
    int n = 0;
    int m = 0;
    for (const discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next, ++m) {
        std::vector<const DISCTARGETENTRY *> written;
        for (int32_t i = 0; i < node->count; ++i) {
            const DISCTARGETENTRY &record = node->records[i];
            if (!isWritten(record)) continue;
            if (isDuplicate(node, record)) {
                duplicates = 1;
                continue;
            }
            // A name with a line end or another control character would
            // break the file's lines; such a record stays in memory only.
            if (holdsControlCharacter(nameOf(record))) {
                APP_TRACE(TRACE_ERROR,
                          "A discovered target's iSCSI name holds a control character: not "
                          "written to %s\n",
                          HBATGT_DISCO_TARGETS_FILE);
                continue;
            }
            written.push_back(&record);
        }
        if (written.empty()) continue;
        const std::string producer =
            node->producer != nullptr ? addressText(node->producer->address) : "0.0.0.0";
        appendFormat(section, "%s,%s,%d,TargetCount=%d\n", key.c_str(), producer.c_str(), m,
                     static_cast<int>(written.size()));
        for (const DISCTARGETENTRY *record : written) {
            const std::string name(nameOf(*record));
            const uint8_t *isid = record->ISID;
            appendFormat(section, "%s,%d,%d=%s,%d,%d,%s,%d,%d,%02x%02x%02x%02x%02x%02x\n",
                         key.c_str(), n, m, addressText(record->IPAddr).c_str(),
                         static_cast<int>(record->PortNumber),
                         static_cast<int>(record->TargetPortalGroupID), name.c_str(),
                         static_cast<int>(record->CHAPTableIndex),
                         static_cast<int>(record->BidiChap), isid[0], isid[1], isid[2], isid[3],
                         isid[4], isid[5]);
            ++n;
        }
    }
    if (leftOut != nullptr) *leftOut = duplicates;
    return section;
}

std::string HBATGT_replaceSectionText(std::string_view oldText, const std::string &key,
                                      const std::string &section) {
    std::string out;
    out.reserve(oldText.size() + section.size());
    bool placed = false;
    while (!oldText.empty()) {
        const size_t end = oldText.find('\n');
        const std::string_view line =
            oldText.substr(0, end == std::string_view::npos ? oldText.size() : end + 1);
        oldText.remove_prefix(line.size());
        if (line.find(key) == std::string_view::npos) {
            out.append(line);
            if (line.back() != '\n') out.push_back('\n');
        } else if (!placed) {
            out.append(section);
            placed = true;
        }
    }
    if (!placed) out.append(section);
    return out;
}

void HBATGT_readSendTargetText(hbaEntry_t *entry, std::string_view text, const char *fileName) {
    const std::string key = HBATGT_sectionKey(entry);
    bool inSection = false;
    for (const hostFilePair_t &pair : HBATGT_parseHostFilePairs(text, fileName)) {
        const bool mine = pair.key.find(key) != std::string::npos;
        // A refused line (reported by the line reader) neither starts nor
        // ends a section.
        if (pair.refused) continue;
        if (!inSection && !mine) continue;
        if (!mine) break;
        inSection = true;
        sendTarget_t parsed {};
        if (const char *wrong = parseSendTarget(pair.value, parsed); wrong != nullptr) {
            refuseLine(fileName, pair, wrong);
            continue;
        }
        sendTarget_t *record = HBATGT_newSendTarget();
        if (record == nullptr) return;
        record->address = parsed.address;
        record->chapIndex = parsed.chapIndex;
        record->bidi = parsed.bidi;
        HBATGT_appendSendTarget(entry, record);
    }
}

void HBATGT_readDiscoTargetText(hbaEntry_t *entry, std::string_view text, const char *fileName) {
    freeDiscoTargetList(entry);
    const std::string key = HBATGT_sectionKey(entry);
    bool inSection = false;
    NodeReading reading;
    for (const hostFilePair_t &pair : HBATGT_parseHostFilePairs(text, fileName)) {
        const bool mine = pair.key.find(key) != std::string::npos;
        if (pair.refused) {
            // The line reader reported it; a refused line of this port in
            // a node's place still takes that record's place.
            if (mine && reading.expected > 0 && --reading.expected == 0)
                finishNode(entry, reading);
            continue;
        }
        if (!inSection && !mine) continue;
        if (!mine) break;
        inSection = true;
        if (pair.key.find(kHeaderMark) != std::string::npos) {
            // A header where a record was announced: the node before it
            // was cut short.
            if (reading.expected > 0) break;
            uint32_t count = 0;
            if (!parseNumber(pair.value, kHeaderCountMax, count) || count == 0) {
                refuseLine(fileName, pair, "the record count is outside 1..512");
                continue;
            }
            reading.expected = count;
            reading.producer = producerOf(entry, pair.key);
            continue;
        }
        if (reading.expected == 0) {
            refuseLine(fileName, pair, "a record line that no header announced");
            continue;
        }
        --reading.expected;
        DISCTARGETENTRY record;
        if (const char *wrong = parseDiscoRecord(pair.value, record); wrong != nullptr) {
            refuseLine(fileName, pair, wrong);
        } else {
            reading.records.push_back(record);
        }
        if (reading.expected == 0) finishNode(entry, reading);
    }
    if (reading.expected > 0) {
        // The section ended before every announced record: what was read
        // stays, the rest of the file is not trusted.
        reportCorrupt();
        finishNode(entry, reading);
    }
}

// ---- the interface -------------------------------------------------------------------------------

void hbaTgtDisco_addrToStr(const XRMGT_IP_ADDR *address, char *text, size_t size) {
    if (text == nullptr || size == 0) return;
    text[0] = '\0';
    if (address == nullptr) return;
    const uint8_t *a = address->IPAddress;
    if (address->Type != 0) {
        std::snprintf(text, size,
                      "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                      a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                      a[12], a[13], a[14], a[15]);
    } else {
        std::snprintf(text, size, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    }
}

uint32_t saveSendTargetByHBA(hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return rewriteSection(entry, HBATGT_SEND_TARGETS_FILE, kSendTargetsTemporary,
                          HBATGT_sendTargetSectionText(entry));
}

uint32_t saveDiscoTargetByHBA(hbaEntry_t *entry, int *leftOut) {
    if (leftOut != nullptr) *leftOut = 0;
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return rewriteSection(entry, HBATGT_DISCO_TARGETS_FILE, kDiscoTargetsTemporary,
                          HBATGT_discoTargetSectionText(entry, leftOut));
}

void set_send_target_info(hbaEntry_t *entry) {
    if (entry == nullptr) return;
    std::string text;
    if (!readHostFileText(HBATGT_SEND_TARGETS_FILE, text)) return;
    HBATGT_readSendTargetText(entry, text, HBATGT_SEND_TARGETS_FILE);
}

void set_disco_target_info(hbaEntry_t *entry) {
    if (entry == nullptr) return;
    freeDiscoTargetList(entry);
    std::string text;
    if (!readHostFileText(HBATGT_DISCO_TARGETS_FILE, text)) return;
    HBATGT_readDiscoTargetText(entry, text, HBATGT_DISCO_TARGETS_FILE);
}

uint32_t HBATGT_saveHostFiles(hbaEntry_t *entry) {
    const uint32_t sendSaved = saveSendTargetByHBA(entry);
    const uint32_t discoSaved = saveDiscoTargetByHBA(entry, nullptr);
    return sendSaved != NARL_STATUS_SUCCESS ? sendSaved : discoSaved;
}

uint32_t HBATGT_saveAndReloadDiscoTargets(hbaEntry_t *entry) {
    const uint32_t saved = saveDiscoTargetByHBA(entry, nullptr);
    if (saved == NARL_STATUS_SUCCESS) set_disco_target_info(entry);
    return saved;
}
