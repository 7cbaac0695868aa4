// How an adapter behaves: its factory settings, how a reset turns flash
// into running state, and the records it reports from its running state.
#ifndef XRM_ADAPTER_MODEL_H
#define XRM_ADAPTER_MODEL_H

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "call_guard.h"
#include "flash_store.h"
#include "host_description.h"
#include "image_records.h"
#include "port_runtime.h"

namespace xrm {

// Factory settings of a port or adapter.
INITFW factoryInitFW(const HostDescription &host, const PortDesc &port);
uint16_t factoryLinkWord(const AdapterDesc &adapter);
HBALEVELPARAMS factoryHbaLevel(const AdapterDesc &adapter);
XRM_ISNS_CONFIG factoryIsns(const AdapterDesc &adapter, const PortDesc &port);
BOOTCODEDATA factoryBootcode(const AdapterDesc &adapter);
BOOTCODEDHCPDATA factoryBootcodeDhcp();
void factoryAlias(const AdapterDesc &adapter, char (&alias)[65]);
AdapterImages factoryImages(const AdapterDesc &adapter);
FirmwareFault factoryFirmwareFault(const AdapterDesc &adapter);

// Every record of a new state: the factory flash and the running state a
// first power-on builds from it.
std::vector<InitialRecord> factoryRecords(const HostDescription &host);

// The running image a reset builds from the flash image.
INITFW runningImage(const INITFW &flash, const PortDesc &port, const AdapterDesc &adapter,
                    const PortRuntime &runtime);
// The flash image as XRGetInitFW reports it: with the running port's
// address states and Instance and, while DHCP runs, the lease.
INITFW reportedImage(const INITFW &flash, const INITFW &running);
// The link bits the port runs with for a configured link word.
uint16_t activeLinkBits(uint16_t configured, const AdapterDesc &adapter, const PortDesc &port);

// Checks an image a caller wants to keep; false with the reason when the
// port could not use its addresses.
bool imageIsUsable(const INITFW &image, std::string &why);
// Puts the adapter-owned fields of the current flash image into a written
// image.
void keepAdapterOwnedFields(const INITFW &current, INITFW &written);

// Rebuilds the running state of every port of the device's adapter from
// flash (the caller holds a write transaction). The device databases'
// running entries come back without sessions: the caller ends the sessions
// before and starts them after (device_database.h).
XRMGT_STATUS resetAdapter(Device &device);
// Changes the running image of the device's port at once (the caller holds
// a write transaction): change edits it, addressDown marks the address block
// down or up, and the address states follow.
XRMGT_STATUS changeRunningImage(Device &device, const std::function<void(INITFW &)> &change,
                                bool addressDown);

// Records built from the running state.
XRMGT_STATUS readPortal(Device &device, HBAISCSIPORTAL &portal);
XRMGT_STATUS readNode(Device &device, HBAISCSINODE &node);
XRMGT_STATUS readFirmwareState(Device &device, XRMGT_FW_STATE &state);
// The image versions the device's adapter runs (since its last reset).
XRMGT_STATUS readRunningImages(Device &device, AdapterImages &images);

// Copies text into a fixed field, NUL-padded (cut to the field).
template <size_t N>
void putText(char (&field)[N], const std::string &text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

}  // namespace xrm

#endif  // XRM_ADAPTER_MODEL_H
