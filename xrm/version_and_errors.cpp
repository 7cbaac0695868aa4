// Version, result-code and flash-update message texts of the management
// library.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "call_guard.h"
#include "status_texts.h"
#include "xrm/xrm.h"

namespace xrm {
namespace {

// Turns codes into text in two ways. The version and flash calls format into the caller's buffer,
// while XRGetErrorStringiSCSI returns a pointer that the caller need not free. For a status it
// tries the noted detail first, then the constant table, then a formatted text with the number.
// Noted details and formatted texts live in one TextStore, whose mutex guards both containers.
constexpr const char kVersionText[] = "5.02.01 (software adapter)";

struct StatusText {
    XRMGT_STATUS code;
    const char *text;
};

constexpr StatusText kStatusTexts[] = {
    {XRMGT_NONE, "No error"},
#define XRMGT_TEXT_ROW(name, code, text) {code, text},
    XRMGT_STATUS_LIST(XRMGT_TEXT_ROW)
#undef XRMGT_TEXT_ROW
};

// Texts handed out stay valid for the whole process: each distinct text is
// kept once and never freed.
struct TextStore {
    std::mutex mutex;
    // A std::set never moves its elements on insertion, so c_str pointers already handed out stay
    // good. A container that relocates its strings would break them, and so would erasing from
    // this one.
    std::set<std::string> texts;
    std::map<XRMGT_STATUS, const char *> details;

    // The caller must hold the mutex. Inserting a text that is already there yields the existing
    // element, so repeating a text does not grow the store.
    const char *intern(const std::string &text) { return texts.insert(text).first->c_str(); }
};

TextStore &textStore() {
    // Being a leaked pointer, the store has no destructor run at exit, so texts can still be read
    // while other static objects are torn down.
    static TextStore *store = new TextStore();  // lives until the process ends
    return *store;
}

const char *tableText(XRMGT_STATUS status) {
    // The first row wins: 0x20000080 stands twice in the list and reads as
    // the general failure.
    for (const StatusText &row : kStatusTexts) {
        if (row.code == status) return row.text;
    }
    return nullptr;
}

struct FlashMessage {
    uint32_t code;
    const char *text;
};

constexpr FlashMessage kFlashMessages[] = {
    {XRM_FLASH_MSG_START, "Starting flash update."},
    {XRM_FLASH_MSG_ERASING, "Erasing flash region."},
    {XRM_FLASH_MSG_WRITING, "Writing image to flash."},
    {XRM_FLASH_MSG_VERIFYING, "Verifying flash image."},
    {XRM_FLASH_MSG_DONE, "Flash update complete."},
    {XRM_FLASH_MSG_FAILED, "Flash update failed."},
};

}  // namespace

void noteStatusText(XRMGT_STATUS status, const std::string &text) {
    TextStore &store = textStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // A later note for the same status replaces the pointer only; the earlier text stays in the
    // set for callers that still hold it.
    store.details[status] = store.intern(text);
}

std::string nonRegularFileText(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    // A regular file's mode would end here too, so callers must rule that case out first.
    return "not a regular file";
}

void forgetStatusText(XRMGT_STATUS status) {
    TextStore &store = textStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Only the link from status to text goes; the text itself remains interned.
    store.details.erase(status);
}

void clearStatusTexts() {
    TextStore &store = textStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.details.clear();
}

}  // namespace xrm

extern "C" XRMGT_STATUS XRGetVersioniSCSI(char *buffer, uint32_t size) {
    return xrm::runTextCall("XRGetVersioniSCSI", [&]() -> XRMGT_STATUS {
        if (buffer == nullptr || size == 0) return XRMGT_INVALID_PARAMETER;
        // A text longer than the buffer is cut and still terminated, and the call returns
        // XRMGT_NONE all the same.
        std::snprintf(buffer, size, "%s", xrm::kVersionText);
        return XRMGT_NONE;
    });
}

extern "C" const char *XRGetErrorStringiSCSI(XRMGT_STATUS status) {
    xrm::TextStore &store = xrm::textStore();
    // Held to the end because the fallback below also inserts into the store.
    std::lock_guard<std::mutex> lock(store.mutex);
    const auto detail = store.details.find(status);
    if (detail != store.details.end()) return detail->second;
    if (const char *text = xrm::tableText(status)) return text;
    // The longest result takes 45 bytes: 36 characters up to and including 0x, 8 hex digits and
    // the terminator.
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unknown management library status 0x%08X", status);
    return store.intern(unknown);
}

extern "C" XRMGT_STATUS XRGetFlashUpdateMessage(uint32_t code, uint32_t size, char *buffer) {
    return xrm::runTextCall("XRGetFlashUpdateMessage", [&]() -> XRMGT_STATUS {
        if (buffer == nullptr || size == 0) return XRMGT_INVALID_PARAMETER;
        for (const xrm::FlashMessage &message : xrm::kFlashMessages) {
            if (message.code == code) {
                std::snprintf(buffer, size, "%s", message.text);
                return XRMGT_NONE;
            }
        }
        // An unknown code still fills the buffer with its number, although the status is the one a
        // null buffer gets.
        std::snprintf(buffer, size, "Flash update message %u.", code);
        return XRMGT_INVALID_PARAMETER;
    });
}
