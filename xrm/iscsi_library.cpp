// libiscsi loaded at its first use (see iscsi_library.h).
#include "iscsi_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace xrm::iscsi {

namespace {

// The library's file name as its development package links it.
constexpr const char *kLibraryFile = "libiscsi.so.7";

// Both the table and the outcome of the one load attempt. The table can be part filled when a
// function is missing, so ok decides whether it may be used, not a single pointer.
struct Loaded {
    Library functions;
    bool ok = false;
    std::string why;
};

Loaded load() {
    Loaded loaded;
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not a later call.
    void *handle = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *error = dlerror();
        loaded.why = std::string("cannot load ") + kLibraryFile + ": " + (error ? error : "unknown error");
        return loaded;
    }
    // The handle stays open for the rest of the process.
#define XRM_ISCSI_RESOLVE(name)                                                        \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (loaded.functions.name == nullptr) {                                            \
        loaded.why = std::string(kLibraryFile) + " has no function " #name;            \
        return loaded;                                                                 \
    }
    XRM_ISCSI_FUNCTIONS(XRM_ISCSI_RESOLVE)
#undef XRM_ISCSI_RESOLVE
    loaded.ok = true;
    return loaded;
}

std::once_flag loadOnce;
Loaded loaded;
std::atomic<const Library *> loadedTable{nullptr};

}  // namespace

const Library *library(std::string &why) {
    // A failed load counts as done too: later calls return the same why and do not try again.
    std::call_once(loadOnce, [] {
        loaded = load();
        // Published only after a full load; the release store pairs with the acquire load in
        // loadedLibrary(), so a reader that sees the pointer also sees the filled table.
        if (loaded.ok) loadedTable.store(&loaded.functions, std::memory_order_release);
    });
    why = loaded.why;
    return loaded.ok ? &loaded.functions : nullptr;
}

const Library *loadedLibrary() { return loadedTable.load(std::memory_order_acquire); }

}  // namespace xrm::iscsi
