// Control interface for tests.
#include "xrm/xrm_control.h"

#include <mutex>

#include "call_guard.h"
#include "ddb_table.h"
#include "device_database.h"
#include "library.h"
#include "record_kinds.h"

namespace xrm::control {
namespace {

// Runs change while holding the library mutex, the same one the frames in call_guard.h hold for a
// whole XR call, so a control function acts between calls and not in the middle of one. The mutex
// is not recursive: change must not call an XR function or another function built on locked.
template <class Change>
void locked(Change &&change) {
    Library &library = Library::get();
    std::lock_guard<std::mutex> lock(library.mutex());
    change(library);
}

}  // namespace

void restart() {
    locked([](Library &library) { library.shutdown(); });
}

// Sets the override and shuts down under one lock, so no XR call can start the library between the
// two steps. The next call that needs the library starts it again through library.start.
void useHostFile(const std::string &path) {
    locked([&](Library &library) {
        library.overrideHostFile(path);
        library.shutdown();
    });
}

void useHostText(const std::string &json) {
    locked([&](Library &library) {
        library.overrideHostText(json);
        library.shutdown();
    });
}

void useBuiltInHost() {
    locked([](Library &library) {
        library.overrideHostFile(std::string());
        library.shutdown();
    });
}

void useStateDir(const std::string &dir) {
    locked([&](Library &library) {
        library.overrideStateDir(dir);
        library.shutdown();
    });
}

// Passing nullopt withdraws all three overrides together, so no start can see only some of them
// gone.
void useEnvironment() {
    locked([](Library &library) {
        library.overrideHostFile(std::nullopt);
        library.overrideHostText(std::nullopt);
        library.overrideStateDir(std::nullopt);
        library.shutdown();
    });
}

std::string stateFilePath() {
    std::string path;
    locked([&](Library &library) { path = library.stateFilePath(); });
    return path;
}

// The rule takes effect through injectedFault, which looks it up by the name string the call
// passes to its frame, such as "XRSetDDBEntry". Calls without an instance are looked up with
// instance -1. Neither this nor clearFaults restarts the library.
void injectFault(const std::string &call, int instance, XRMGT_STATUS status, int count,
                 int skip) {
    locked([&](Library &library) {
        library.faults().add(FaultRule{call, instance, status, count, skip});
    });
}

void clearFaults() {
    locked([](Library &library) { library.faults().clear(); });
}

// Starts the library and checks the instance itself, because it does not go through runDeviceCall.
// XRGetCHAPTableMod then fills its table but returns XRMGT_CHAP_NOT_UPDATED, until
// XRSetCHAPTableEntry clears the flag.
XRMGT_STATUS markChapLayoutOld(uint32_t instance) {
    XRMGT_STATUS status = XRMGT_NONE;
    locked([&](Library &library) {
        status = guarded([&]() -> XRMGT_STATUS {
            XRMGT_STATUS s = library.start(false);
            if (s != XRMGT_NONE) return s;
            if (library.host().port(instance) == nullptr) return XRMGT_DEV_NOT_FOUND;
            FlashStore &store = library.store();
            return store.transaction(true, [&]() -> XRMGT_STATUS {
                // The whole record is read and put back, so the occupied and reserved bits and the
                // other fields keep their values.
                DdbTableState table{};
                const XRMGT_STATUS read = readDdbTable(store, instance, Area::Flash, table);
                if (read != XRMGT_NONE) return read;
                table.chapOldLayout = 1;
                return store.put(flashKey(kinds::DdbTable, instance), table);
            });
        });
    });
    return status;
}

}  // namespace xrm::control
