// The adapter's vital product data, in the first and the second layout.
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter_model.h"
#include "call_guard.h"

using xrm::Device;
using xrm::putText;

namespace {

// The product data of an adapter, from its identity.
struct ProductData {
    std::string description;
    std::string partNumber;
    std::string ecLevel;
    std::string manufactureId;
    std::string fruNumber;
    std::string kxpn;
    std::string brand;
    std::string serial;
};

// A prefix and a number of at least four hexadecimal digits.
std::string hexText(const char *prefix, unsigned value) {
    // Two prefix characters, up to eight digits for a 32-bit value and the NUL need 11 bytes, so
    // 16 is enough for the prefixes used here. A longer prefix could be cut by snprintf without an
    // error.
    char text[16];
    std::snprintf(text, sizeof text, "%s%04X", prefix, value);
    return text;
}

// Both exported calls build their answer from this one function, so the two layouts agree on the
// values they share.
ProductData productData(const xrm::AdapterDesc &adapter) {
    ProductData data;
    // Keeping the low 16 bits holds the number to exactly four digits: model 0x12345 becomes
    // 0x2345 and gives PX2345, FR2345 and a kxpn of 2345.
    const unsigned model = adapter.model & 0xFFFFu;
    char ec[16];
    // The width is a minimum: chip version 3 gives EC03, and 12 gives EC12.
    std::snprintf(ec, sizeof ec, "EC%02u", static_cast<unsigned>(adapter.chipVersion));
    data.description = adapter.boardName;
    data.partNumber = hexText("PX", model);
    data.ecLevel = ec;
    data.manufactureId = hexText("", adapter.vendorId);
    data.fruNumber = hexText("FR", model);
    data.kxpn = hexText("", model);
    data.brand = "OM";
    data.serial = adapter.serial;
    return data;
}

// Fills a VPD field: the text is cut to the field and NUL-padded; a text
// as long as the field has no terminating NUL.
template <size_t N>
void putField(char (&field)[N], const std::string &text) {
    // With N = 8, a six-character text copies six bytes and clears two. At eight or more
    // characters, eight are copied and the memset has length zero.
    const size_t n = text.size() < N ? text.size() : N;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

}  // namespace

extern "C" XRMGT_STATUS XRGetVPDInfo(XRMGT_HANDLE device, XRMGT_VPD_INFO *vpd) {
    return xrm::runDeviceCall("XRGetVPDInfo", device, [&](Device &d) -> XRMGT_STATUS {
        // The caller must set Header before the call. A refused structure is left untouched,
        // because this test comes before the memset.
        if (vpd == nullptr || vpd->Header != XRM_VPD_HEADER) return XRMGT_INVALID_PARAMETER;
        const ProductData data = productData(d.adapter);
        // This also wipes the Header just checked, so it is written again below.
        std::memset(vpd, 0, sizeof *vpd);
        vpd->Header = XRM_VPD_HEADER;
        putField(vpd->ProductDescription, data.description);
        putField(vpd->PartNumber, data.partNumber);
        putField(vpd->ECLevel, data.ecLevel);
        putField(vpd->ManufactureID, data.manufactureId);
        putField(vpd->FRUNumber, data.fruNumber);
        putField(vpd->KXPN, data.kxpn);
        putField(vpd->BrandField, data.brand);
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRGetVPDInfoV2(XRMGT_HANDLE device, XRMGT_VPD_INFO_V2 *vpd) {
    return xrm::runDeviceCall("XRGetVPDInfoV2", device, [&](Device &d) -> XRMGT_STATUS {
        if (vpd == nullptr) return XRMGT_INVALID_PARAMETER;
        const ProductData data = productData(d.adapter);
        // Row refers to its value without copying it, so the strings in data must outlive the
        // table.
        struct Row {
            const char *keyword;
            const std::string &value;
            const char *description;
        };
        static const std::string none;
        // The order here is the order of the entries the caller receives.
        const Row rows[] = {
            {"PN", data.partNumber, "Part Number"},
            {"EC", data.ecLevel, "EC Level"},
            {"SN", data.serial, "Serial Number"},
            {"MN", data.manufactureId, "Manufacture ID"},
            {"FN", data.fruNumber, "FRU Number"},
            {"V0", data.description, "Product Description"},
            {"V1", data.kxpn, "UNKNOWN"},
            {"RV", none, "Reserved"},
        };
        // The loop below has no bounds check of its own; a table grown past the limit stops the
        // build instead.
        static_assert(sizeof rows / sizeof rows[0] <= XRM_VPD_MAX_ENTRIES);
        // Unlike the first layout, nothing is read from the caller's structure beforehand. Entries
        // after the last row stay zero.
        std::memset(vpd, 0, sizeof *vpd);
        uint32_t n = 0;
        for (const Row &row : rows) {
            XRMGT_VPD_ENTRY &entry = vpd->Entries[n++];
            putText(entry.Keyword, row.keyword);
            putText(entry.Value, row.value);
            putText(entry.Description, row.description);
        }
        // n has counted one per row, so NumEntries follows the table when rows are added or
        // removed; it is 8 now.
        vpd->NumEntries = n;
        return XRMGT_NONE;
    });
}
