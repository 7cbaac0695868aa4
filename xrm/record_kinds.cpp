// The record kinds of the state.
#include "record_kinds.h"

#include "ddb_table.h"
#include "image_records.h"
#include "port_runtime.h"
#include "port_traffic.h"
#include "xrm/xrm.h"

namespace xrm {

namespace kinds {
// After the size come slotted, inFlash and inRunning, then the layout, which is 1 when left out.
// This kind thus has one record per port in each area.
const RecordKind InitFW{"initfw", Scope::Port, sizeof(INITFW), false, true, true};
const RecordKind Link{"link", Scope::Port, sizeof(uint16_t), false, true, true};
const RecordKind HbaLevel{"hba_level", Scope::Port, sizeof(HBALEVELPARAMS), false, true, true};
const RecordKind Isns{"isns", Scope::Port, sizeof(XRM_ISNS_CONFIG), false, true, true};
const RecordKind Bootcode{"bootcode", Scope::Port, sizeof(BOOTCODEDATA), false, true, false};
const RecordKind BootcodeDhcp{"bootcode_dhcp", Scope::Port, sizeof(BOOTCODEDHCPDATA), false,
                              true, false};
const RecordKind PortState{"port_state", Scope::Port, sizeof(PortRuntime), false, false, true};
const RecordKind Alias{"alias", Scope::Adapter, 65, false, true, false};
const RecordKind Ddb{"ddb", Scope::Port, sizeof(DEVICEENTRYISCSI), true, true, true};
const RecordKind Chap{"chap", Scope::Port, sizeof(CHAPENTRY), true, true, false};
const RecordKind DdbTable{"ddb_table", Scope::Port, sizeof(DdbTableState), false, true, true, 2};
const RecordKind DdbGeneration{"ddb_generation", Scope::Port, sizeof(uint64_t), true, true, false,
                               2};
// The size needs the xrm:: prefix because inside this namespace the plain name already means the
// kind being defined: sizeof would still compile, but give the size of a RecordKind. The kinds
// below that share their record's name need it too.
const RecordKind AdapterImages{"adapter_images", Scope::Adapter, sizeof(xrm::AdapterImages), false,
                               true, true, 3};
const RecordKind FirmwareFault{"firmware_fault", Scope::Port, sizeof(xrm::FirmwareFault), false,
                               true, false, 3};
const RecordKind PortTraffic{"port_traffic", Scope::Port, sizeof(xrm::PortTraffic), false, false,
                             true, 4};
const RecordKind ConnectionLog{"connection_log", Scope::Port, sizeof(xrm::ConnectionLog), false,
                               false, true, 4};
}  // namespace kinds

// RecordImage picks its table by a kind's position in this list, comparing addresses. A kind left
// out gets no place there, so its records are silently not kept in the image.
const std::vector<const RecordKind *> &allRecordKinds() {
    // Built at the first call, so the list is complete even for a caller that runs during static
    // initialization.
    static const std::vector<const RecordKind *> all = {
        &kinds::InitFW,   &kinds::Link,      &kinds::HbaLevel, &kinds::Isns,
        &kinds::Bootcode, &kinds::BootcodeDhcp, &kinds::PortState, &kinds::Alias,
        &kinds::Ddb,      &kinds::Chap,      &kinds::DdbTable, &kinds::DdbGeneration,
        &kinds::AdapterImages, &kinds::FirmwareFault, &kinds::PortTraffic,
        &kinds::ConnectionLog};
    return all;
}

}  // namespace xrm
