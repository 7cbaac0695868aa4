#include "framework/menu_pause.h"

#include <cstdio>

#include "core/startup_state.h"
#include "core/trace.h"

namespace {

const char *const kDefaultPauseText = "Press the Enter key to continue.";

// Reads and discards one whole line of standard input, so that the rest of
// the line cannot be taken as the answer to the next prompt. Never waits
// once input has ended.
int discardInputLine() {
    int c = std::getchar();
    if (c == EOF) {
        return PAUSE_END_OF_INPUT;
    }
    while (c != '\n' && c != EOF) {
        c = std::getchar();
    }
    return PAUSE_DONE;
}

int pauseForEnter(const char *text) {
    APP_TRACE(TRACE_RESULT, "%s\n", text != nullptr ? text : kDefaultPauseText);
    std::fflush(stdout);
    return discardInputLine();
}

}  // namespace

int menuPause(const char *text) {
    if (is_library_mode() != 0 && get_pause_flag() == 0) {
        return PAUSE_DONE;
    }
    return pauseForEnter(text);
}

int mevo_CorePause(const char *text) {
    // The whole line has been consumed, which leaves nothing to flush.
    return pauseForEnter(text);
}
