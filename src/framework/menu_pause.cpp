#include "framework/menu_pause.h"

#include <cstddef>

#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "narl/narl.h"

namespace {

const char *const kDefaultPauseText = "Press the Enter key to continue.";

// Size of the answer buffer of a pause: up to 31 characters are read; the
// rest of the line is discarded, so that it cannot be taken as the answer to
// the next prompt.
constexpr size_t kPauseAnswerSize = 32;

uint32_t pauseForEnter(const char *text) {
    APP_TRACE(TRACE_RESULT, "%s\n", text != nullptr ? text : kDefaultPauseText);
    char answer[kPauseAnswerSize];
    // 0, or 100 at end of input, as the pause answers.
    return menuReadLine(answer, sizeof answer);
}

}  // namespace

uint32_t menuPause(const char *text) {
    if (is_library_mode() != 0 && get_pause_flag() == 0) {
        return NARL_STATUS_SUCCESS;
    }
    return pauseForEnter(text);
}

uint32_t mevo_CorePause(const char *text) {
    // The whole line has been consumed, which leaves nothing to flush.
    return pauseForEnter(text);
}
