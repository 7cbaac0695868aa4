// Fuzz target for the discoTargets.cfg reader: the bytes of a whole file go
// through the section reader of one port (HBATGT_readDiscoTargetText),
// whose send targets give the nodes their producers. Every node read must
// be sound (counts within 1..512, names terminated inside their field), and
// writing the list back and reading that section again must give the same
// records whenever the writer left none out as duplicates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/config_file.h"
#include "core/trace.h"
#include "hba/port_table.h"
#include "targets/host_target_file_text.h"
#include "targets/host_target_lists.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

struct Port {
    Port() {
        const uint8_t mac[6] = {0x00, 0x0e, 0x1e, 0x00, 0x00, 0x0a};
        std::memcpy(entry->PortalInfo.MacAddr, mac, sizeof mac);
        // A send target at 10.0.0.1, which headers may name as producer.
        sendTarget_t *portal = HBATGT_newSendTarget();
        portal->address.IPAddress[0] = 10;
        portal->address.IPAddress[3] = 1;
        HBATGT_appendSendTarget(entry.get(), portal);
    }
    ~Port() {
        freeDiscoTargetList(entry.get());
        HBATGT_freeSendTargetList(entry.get());
    }
    std::unique_ptr<hbaEntry_t> entry = std::make_unique<hbaEntry_t>();
};

bool sameRecord(const DISCTARGETENTRY &a, const DISCTARGETENTRY &b) {
    return std::strcmp(a.iSCSIName, b.iSCSIName) == 0 &&
           a.TargetPortalGroupID == b.TargetPortalGroupID &&
           std::memcmp(&a.IPAddr, &b.IPAddr, sizeof a.IPAddr) == 0 &&
           a.PortNumber == b.PortNumber && a.CHAPTableIndex == b.CHAPTableIndex &&
           a.BidiChap == b.BidiChap && std::memcmp(a.ISID, b.ISID, sizeof a.ISID) == 0 &&
           a.Flags == b.Flags;
}

char captured[16 * 1024];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cfg_set_defaults();
    appTraceInit();
    appTraceSetOutputBuffer(captured, sizeof captured);

    auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(bytes.get(), data, size);
    const std::string_view text(bytes.get(), size);

    Port first;
    HBATGT_readDiscoTargetText(first.entry.get(), text, "discoTargets.cfg");
    for (const discoTarget_t *node = first.entry->discoTargets; node != nullptr;
         node = node->next) {
        require(node->count >= 1 && node->count <= 512);
        require(node->pending == static_cast<uint32_t>(node->count));  // no target table
        require(node->producer == nullptr || node->producer == first.entry->sendTargets);
        for (int32_t i = 0; i < node->count; ++i) {
            const DISCTARGETENTRY &record = node->records[i];
            require(std::memchr(record.iSCSIName, '\0', sizeof record.iSCSIName) != nullptr);
            require(record.IPAddr.Type <= 1);
            require(record.Flags == 0);
        }
    }

    int leftOut = -1;
    const std::string section = HBATGT_discoTargetSectionText(first.entry.get(), &leftOut);
    require(leftOut == 0 || leftOut == 1);
    const std::string rewritten =
        HBATGT_replaceSectionText(text, HBATGT_sectionKey(first.entry.get()), section);
    Port second;
    HBATGT_readDiscoTargetText(second.entry.get(), rewritten, "discoTargets.cfg");
    if (leftOut == 0) {
        const discoTarget_t *a = first.entry->discoTargets;
        const discoTarget_t *b = second.entry->discoTargets;
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
            require(a->count == b->count);
            require((a->producer == nullptr) == (b->producer == nullptr));
            for (int32_t i = 0; i < a->count; ++i) require(sameRecord(a->records[i], b->records[i]));
        }
        require(a == nullptr && b == nullptr);
    }
    require(std::memchr(captured, '\0', sizeof captured) != nullptr);

    appTraceSetOutputBuffer(nullptr, 0);
    return 0;
}
