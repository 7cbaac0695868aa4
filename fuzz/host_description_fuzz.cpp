// Fuzz target for the host-description reader of the software adapter: the
// JSON parser and validator of xrm/host_description.cpp, called directly.
// Every input is either refused with a readable reason, or gives a host
// whose ports and adapters agree, whose texts are single lines within their
// record fields, whose DHCP leases differ, and whose factory records have
// their kinds' sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "adapter_model.h"
#include "host_description.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A text that fits a field of size bytes whole (with or without its NUL)
// and holds no control character.
void requireFieldText(const std::string &text, size_t size) {
    require(text.size() <= size);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        require(byte >= 0x20 && byte != 0x7F);
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            require(next < 0x80 || next > 0x9F);
        }
    }
}

void requireConsistent(const xrm::HostDescription &host) {
    require(host.ports.size() <= XRM_MAX_INSTANCES);
    require(!host.fingerprint.empty());
    std::set<std::string> serials;
    size_t portsOfAdapters = 0;
    for (size_t a = 0; a < host.adapters.size(); ++a) {
        const xrm::AdapterDesc &adapter = host.adapters[a];
        require(adapter.index == a);
        require(!adapter.ports.empty() && adapter.ports.size() <= 2);
        require(serials.insert(adapter.serial).second);
        require(!adapter.serial.empty());
        requireFieldText(adapter.serial, XRM_FLASH_SERIAL_SIZE - 1);
        requireFieldText(adapter.boardType, sizeof(CHIPINFO::BoardType) - 1);
        requireFieldText(adapter.boardName, sizeof(CHIPINFO::BoardName) - 1);
        requireFieldText(adapter.firmwareVersion, sizeof(XRMGT_FW_PROPERTY::Version) - 1);
        requireFieldText(adapter.driverVersion, sizeof(XRMGT_DRIVER_PROPERTY::DriverVersion) - 1);
        requireFieldText(adapter.optionRomVersion, sizeof(HBAISCSIPORTAL::OptRomVersion) - 1);
        requireFieldText(adapter.alias, sizeof(HBALEVELPARAMS::Alias) - 1);
        requireFieldText(adapter.bootCode.versionText, sizeof(BOOTCODEDATA::VersionString) - 1);
        require(xrm::flashImageVersionText(adapter).size() < XRM_FLASH_IMAGE_VERSION_SIZE);
        for (uint32_t instance : adapter.ports) {
            require(instance < host.ports.size());
            require(host.ports[instance].adapter == a);
        }
        portsOfAdapters += adapter.ports.size();
    }
    require(portsOfAdapters == host.ports.size());
    std::set<uint32_t> leases;
    for (size_t i = 0; i < host.ports.size(); ++i) {
        const xrm::PortDesc &port = host.ports[i];
        require(port.instance == i);
        require(port.adapter < host.adapters.size());
        require(!port.iscsiName.empty());
        requireFieldText(port.iscsiName, sizeof(XRMGT_ACB::iSCSIName) - 1);
        requireFieldText(port.alias, sizeof(INITFW::Alias));
        for (const xrm::IsnsTargetDesc &target : port.isnsTargets) {
            requireFieldText(target.iscsiName, sizeof(XRMGT_ACB::iSCSIName) - 1);
            requireFieldText(target.alias, sizeof(ISNSTARGETENTRY::Alias) - 1);
        }
        if (port.lease.address != 0) require(leases.insert(port.lease.address).second);
        if (!host.dhcp.answers) require(port.lease.address == 0);
    }
    for (const xrm::InitialRecord &record : xrm::factoryRecords(host)) {
        require(record.data.size() == record.key.kind->size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const xrm::DescriptionResult result = xrm::parseHostDescription(text, "(fuzz)");
    if (result.status != XRMGT_NONE) {
        require(result.status == XRMGT_INVALID_REGISTRY_SETTING);
        require(result.error.rfind("Invalid host description (fuzz): ", 0) == 0);
        require(result.error.size() > sizeof "Invalid host description (fuzz): ");
        return 0;
    }
    requireConsistent(result.host);
    return 0;
}
