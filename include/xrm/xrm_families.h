/*
 * xrm_families.h - the adapter families that the management library presents
 * and the identities that tell them apart.
 *
 * This is the one table of model numbers, PCI IDs and ranges. Both sides use
 * it: the management library builds every port's identity from it, and the
 * system's family predicates test against it. Plain #defines serve C; the
 * constexpr table and helpers below serve C++.
 *
 * Identities:
 * - A port's model number (XRGetHBAModel, the system's hbaModel) is the PCI
 *   device ID of the adapter's chip. The library presents every port with
 *   CHIPINFO.DeviceID equal to its model number, so a test on either field
 *   gives the same answer.
 * - 7300, 7320, 7330: the first, second and third generation chips; model
 *   numbers 0x7300, 0x7320 and 0x7330.
 * - K7Q chip family: the three later-generation chip IDs 0x8240, 0x8241 and
 *   0x8242 (the later-family test of the firmware gates).
 * - IPv6 generation: the 7330 chip and the K7Q chip family, the models whose
 *   firmware has IPv6 (see isIPv6GenerationModel).
 * - K7Q adapters: PCI device IDs 0x8240 to 0x8243 (4 consecutive IDs). The
 *   first three are the K7Q chip family; the library presents K7Q adapters
 *   only with those three, so every K7Q adapter it presents is also of the
 *   K7Q chip family.
 * - Zelvra adapters: PCI device IDs 0x8250 to 0x8253 (4 IDs). Their chips are
 *   not of the K7Q chip family (their DCBX settings use priority groups).
 * - Dranik adapters: PCI device IDs 0x8260 to 0x8264 (5 IDs), not of the K7Q
 *   chip family either.
 * - Vendor ID of the maker: 0x1F0D (CHIPINFO.VendorID, and SubVendorID of the
 *   maker's own boards).
 * - Nesk Tembro OEM adapters: K7Q adapters whose SubVendorID is the maker's
 *   vendor ID and whose SubSystemID is one of 0x4E54, 0x4E55, 0x4E56, 0x4E57.
 *   Every other board of the maker carries its family's own subsystem ID.
 *
 * Model classes of the un-detect switch (configuration code 1):
 * - bit 0x1, first-generation class: the 7300 model;
 * - bit 0x2, later class: every model other than the 7300;
 * - bit 0x4, first sub-class of the later class: the 7320 and 7330 models;
 * - bit 0x8, second sub-class of the later class: the K7Q chip family and
 *   the Zelvra and Dranik chips.
 */
#ifndef XRM_XRM_FAMILIES_H
#define XRM_XRM_FAMILIES_H

#include <stdint.h>

/* Model numbers (XRGetHBAModel) of the three early chips. */
#define XRM_MODEL_7300 0x7300u
#define XRM_MODEL_7320 0x7320u
#define XRM_MODEL_7330 0x7330u

/* The K7Q chip family: three later-generation chip IDs. */
#define XRM_K7Q_CHIP_ID_0 0x8240u
#define XRM_K7Q_CHIP_ID_1 0x8241u
#define XRM_K7Q_CHIP_ID_2 0x8242u
#define XRM_K7Q_CHIP_ID_COUNT 3u

/* PCI device-ID ranges of the adapter families: first ID and count. */
#define XRM_K7Q_ADAPTER_DEVICE_ID_FIRST 0x8240u
#define XRM_K7Q_ADAPTER_DEVICE_ID_COUNT 4u
#define XRM_ZELVRA_ADAPTER_DEVICE_ID_FIRST 0x8250u
#define XRM_ZELVRA_ADAPTER_DEVICE_ID_COUNT 4u
#define XRM_DRANIK_ADAPTER_DEVICE_ID_FIRST 0x8260u
#define XRM_DRANIK_ADAPTER_DEVICE_ID_COUNT 5u

/* The maker's PCI vendor ID. */
#define XRM_VENDOR_ID 0x1F0Du

/* The four subsystem IDs of the Nesk Tembro OEM adapter. */
#define XRM_NESK_TEMBRO_SUBSYSTEM_ID_0 0x4E54u
#define XRM_NESK_TEMBRO_SUBSYSTEM_ID_1 0x4E55u
#define XRM_NESK_TEMBRO_SUBSYSTEM_ID_2 0x4E56u
#define XRM_NESK_TEMBRO_SUBSYSTEM_ID_3 0x4E57u
#define XRM_NESK_TEMBRO_SUBSYSTEM_ID_COUNT 4u

/* Subsystem IDs of the maker's own boards, one per family. */
#define XRM_SUBSYSTEM_ID_7300 0x0300u
#define XRM_SUBSYSTEM_ID_7320 0x0320u
#define XRM_SUBSYSTEM_ID_7330 0x0330u
#define XRM_SUBSYSTEM_ID_K7Q 0x0400u
#define XRM_SUBSYSTEM_ID_ZELVRA 0x0500u
#define XRM_SUBSYSTEM_ID_DRANIK 0x0600u

/* Un-detect switch bits (configuration code 1) and their model classes. */
#define XRM_UNDETECT_FIRST_GENERATION 0x1u /* the 7300 model */
#define XRM_UNDETECT_LATER 0x2u            /* every model but the 7300 */
#define XRM_UNDETECT_LATER_73XX 0x4u       /* the 7320 and 7330 models */
#define XRM_UNDETECT_LATER_CONVERGED 0x8u  /* K7Q chip family, Zelvra, Dranik */

/* Families the library can present (the "family" of a host description). */
typedef enum XRM_FAMILY {
    XRM_FAMILY_7300 = 0,
    XRM_FAMILY_7320 = 1,
    XRM_FAMILY_7330 = 2,
    XRM_FAMILY_K7Q = 3,         /* K7Q adapter, chip of the K7Q family */
    XRM_FAMILY_ZELVRA = 4,      /* Zelvra adapter */
    XRM_FAMILY_DRANIK = 5,      /* Dranik adapter */
    XRM_FAMILY_NESK_TEMBRO = 6, /* K7Q adapter with the OEM subsystem IDs */
    XRM_FAMILY_COUNT = 7
} XRM_FAMILY;

#ifdef __cplusplus

namespace xrm::families {

// One row of the family table: the identity a port of that family presents.
struct FamilyRow {
    XRM_FAMILY family;
    const char *name;          // name used in host descriptions
    uint32_t defaultModel;     // model number = PCI device ID presented by default
    uint32_t deviceIdFirst;    // PCI device IDs the family may present
    uint32_t deviceIdCount;
    uint16_t subVendorId;
    uint16_t subSystemId;      // default subsystem ID
};

inline constexpr uint32_t kK7QChipIds[XRM_K7Q_CHIP_ID_COUNT] = {
    XRM_K7Q_CHIP_ID_0, XRM_K7Q_CHIP_ID_1, XRM_K7Q_CHIP_ID_2};

inline constexpr uint16_t kNeskTembroSubsystemIds[XRM_NESK_TEMBRO_SUBSYSTEM_ID_COUNT] = {
    XRM_NESK_TEMBRO_SUBSYSTEM_ID_0, XRM_NESK_TEMBRO_SUBSYSTEM_ID_1,
    XRM_NESK_TEMBRO_SUBSYSTEM_ID_2, XRM_NESK_TEMBRO_SUBSYSTEM_ID_3};

// The presentable device IDs of the K7Q and Nesk Tembro rows are the three
// chip IDs only (see the head of this file).
inline constexpr FamilyRow kFamilyTable[XRM_FAMILY_COUNT] = {
    {XRM_FAMILY_7300, "7300", XRM_MODEL_7300, XRM_MODEL_7300, 1, XRM_VENDOR_ID,
     XRM_SUBSYSTEM_ID_7300},
    {XRM_FAMILY_7320, "7320", XRM_MODEL_7320, XRM_MODEL_7320, 1, XRM_VENDOR_ID,
     XRM_SUBSYSTEM_ID_7320},
    {XRM_FAMILY_7330, "7330", XRM_MODEL_7330, XRM_MODEL_7330, 1, XRM_VENDOR_ID,
     XRM_SUBSYSTEM_ID_7330},
    {XRM_FAMILY_K7Q, "K7Q", XRM_K7Q_CHIP_ID_2, XRM_K7Q_CHIP_ID_0, XRM_K7Q_CHIP_ID_COUNT,
     XRM_VENDOR_ID, XRM_SUBSYSTEM_ID_K7Q},
    {XRM_FAMILY_ZELVRA, "Zelvra", XRM_ZELVRA_ADAPTER_DEVICE_ID_FIRST,
     XRM_ZELVRA_ADAPTER_DEVICE_ID_FIRST, XRM_ZELVRA_ADAPTER_DEVICE_ID_COUNT, XRM_VENDOR_ID,
     XRM_SUBSYSTEM_ID_ZELVRA},
    {XRM_FAMILY_DRANIK, "Dranik", XRM_DRANIK_ADAPTER_DEVICE_ID_FIRST,
     XRM_DRANIK_ADAPTER_DEVICE_ID_FIRST, XRM_DRANIK_ADAPTER_DEVICE_ID_COUNT, XRM_VENDOR_ID,
     XRM_SUBSYSTEM_ID_DRANIK},
    {XRM_FAMILY_NESK_TEMBRO, "NeskTembro", XRM_K7Q_CHIP_ID_1, XRM_K7Q_CHIP_ID_0,
     XRM_K7Q_CHIP_ID_COUNT, XRM_VENDOR_ID, XRM_NESK_TEMBRO_SUBSYSTEM_ID_0},
};

constexpr bool inRange(uint32_t id, uint32_t first, uint32_t count) {
    return id >= first && id - first < count;
}

// Model tests (the argument is the model number, which is also the PCI
// device ID of every port the library presents).
constexpr bool isK7QChip(uint32_t model) {
    for (uint32_t id : kK7QChipIds) {
        if (id == model) return true;
    }
    return false;
}
// The IPv6 generation: the 7330 chip and the K7Q chip family. Their firmware
// has IPv6 and the ACB, the adapter-wide TCP settings and the factory-defaults
// restore, and the boot-code gates of the 7300 and 7320 firmware do not apply
// to them. Zelvra and Dranik chips are not of it.
constexpr bool isIPv6GenerationModel(uint32_t model) {
    return model == XRM_MODEL_7330 || isK7QChip(model);
}
constexpr bool isK7QAdapterDeviceId(uint32_t deviceId) {
    return inRange(deviceId, XRM_K7Q_ADAPTER_DEVICE_ID_FIRST, XRM_K7Q_ADAPTER_DEVICE_ID_COUNT);
}
constexpr bool isZelvraAdapterDeviceId(uint32_t deviceId) {
    return inRange(deviceId, XRM_ZELVRA_ADAPTER_DEVICE_ID_FIRST,
                   XRM_ZELVRA_ADAPTER_DEVICE_ID_COUNT);
}
constexpr bool isDranikAdapterDeviceId(uint32_t deviceId) {
    return inRange(deviceId, XRM_DRANIK_ADAPTER_DEVICE_ID_FIRST,
                   XRM_DRANIK_ADAPTER_DEVICE_ID_COUNT);
}
constexpr bool isNeskTembro(uint16_t subVendorId, uint16_t subSystemId) {
    if (subVendorId != XRM_VENDOR_ID) return false;
    for (uint16_t id : kNeskTembroSubsystemIds) {
        if (id == subSystemId) return true;
    }
    return false;
}

// True when the model belongs to the class of one un-detect switch bit.
constexpr bool inUndetectClass(uint32_t switchBit, uint32_t model) {
    switch (switchBit) {
    case XRM_UNDETECT_FIRST_GENERATION:
        return model == XRM_MODEL_7300;
    case XRM_UNDETECT_LATER:
        return model != XRM_MODEL_7300;
    case XRM_UNDETECT_LATER_73XX:
        return model == XRM_MODEL_7320 || model == XRM_MODEL_7330;
    case XRM_UNDETECT_LATER_CONVERGED:
        return isK7QChip(model) || isZelvraAdapterDeviceId(model) ||
               isDranikAdapterDeviceId(model);
    default:
        return false;
    }
}

constexpr const FamilyRow &familyRow(XRM_FAMILY family) { return kFamilyTable[family]; }

static_assert(kFamilyTable[XRM_FAMILY_K7Q].family == XRM_FAMILY_K7Q);
static_assert(kFamilyTable[XRM_FAMILY_NESK_TEMBRO].family == XRM_FAMILY_NESK_TEMBRO);
static_assert(isK7QChip(XRM_K7Q_CHIP_ID_1) && !isK7QChip(XRM_K7Q_CHIP_ID_2 + 1));
static_assert(isK7QAdapterDeviceId(0x8243) && !isK7QAdapterDeviceId(0x8244));
static_assert(isDranikAdapterDeviceId(0x8264) && !isDranikAdapterDeviceId(0x8265));
static_assert(!isK7QChip(XRM_ZELVRA_ADAPTER_DEVICE_ID_FIRST));
static_assert(isIPv6GenerationModel(XRM_MODEL_7330) && isIPv6GenerationModel(XRM_K7Q_CHIP_ID_2));
static_assert(!isIPv6GenerationModel(XRM_MODEL_7320) && !isIPv6GenerationModel(0x8243));

}  // namespace xrm::families

#endif /* __cplusplus */

#endif /* XRM_XRM_FAMILIES_H */
