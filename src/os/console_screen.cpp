// The console screen, POSIX implementation: ANSI "home" and "erase display".
#include "os/console_screen.h"

#include <unistd.h>

#include <cstdio>

int OSSClearScreen() {
    std::fflush(stdout);
    if (isatty(fileno(stdout))) {
        std::fputs("\033[H\033[2J", stdout);
        std::fflush(stdout);
    }
    return 0;
}
