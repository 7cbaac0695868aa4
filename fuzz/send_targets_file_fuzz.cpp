// Fuzz target for the sendTargets.cfg reader: the bytes of a whole file go
// through the section reader of one port (HBATGT_readSendTargetText). The
// send targets read must be sound records, and writing them back and
// reading that section again must give the same records.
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
    }
    ~Port() {
        freeDiscoTargetList(entry.get());
        HBATGT_freeSendTargetList(entry.get());
    }
    std::unique_ptr<hbaEntry_t> entry = std::make_unique<hbaEntry_t>();
};

char captured[16 * 1024];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cfg_set_defaults();
    appTraceInit();
    appTraceSetOutputBuffer(captured, sizeof captured);

    // An exactly sized copy without a terminator: a read past it is reported.
    auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(bytes.get(), data, size);
    const std::string_view text(bytes.get(), size);

    Port first;
    HBATGT_readSendTargetText(first.entry.get(), text, "sendTargets.cfg");
    for (const sendTarget_t *r = first.entry->sendTargets; r != nullptr; r = r->next) {
        require(r->address.Type == 0 || r->address.Type == 1);
        require(r->bidi <= 1);
        require(r->modified == 0);
    }

    // Written back into the file's text and read again: the same records.
    const std::string section = HBATGT_sendTargetSectionText(first.entry.get());
    const std::string rewritten =
        HBATGT_replaceSectionText(text, HBATGT_sectionKey(first.entry.get()), section);
    Port second;
    HBATGT_readSendTargetText(second.entry.get(), rewritten, "sendTargets.cfg");
    const sendTarget_t *a = first.entry->sendTargets;
    const sendTarget_t *b = second.entry->sendTargets;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        require(std::memcmp(&a->address, &b->address, sizeof a->address) == 0);
        require(a->chapIndex == b->chapIndex);
        require(a->bidi == b->bidi);
    }
    require(a == nullptr && b == nullptr);
    require(std::memchr(captured, '\0', sizeof captured) != nullptr);

    appTraceSetOutputBuffer(nullptr, 0);
    return 0;
}
