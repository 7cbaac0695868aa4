// The console screen: clearing it between menu pages.
//
// The one place that writes terminal control codes, and only to a terminal,
// so redirected output (files, pipes, the tests' captures) never sees them.
#ifndef NARL_OS_CONSOLE_SCREEN_H
#define NARL_OS_CONSOLE_SCREEN_H

// Clears the console when standard output is a terminal. Returns 0.
int OSSClearScreen();

#endif  // NARL_OS_CONSOLE_SCREEN_H
