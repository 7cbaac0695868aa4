// The first start-up step of narl_Initialize: main_init returns every piece
// of process state that a run starts from to its initial value. It lives in
// the life cycle because the pieces belong to several layers (configuration
// and texts in core, the compare snapshot and the management library's trace
// in the port model) and only the library above them may reach them all.
#ifndef NARL_NARL_STARTUP_STEPS_H
#define NARL_NARL_STARTUP_STEPS_H

// In this order: the configuration defaults, the last IPv6 address message,
// the compare snapshot of the initialize-firmware image, the program folder,
// and the management library's trace as the (default) configuration asks.
// Returns 0 (NARL_STATUS_SUCCESS).
int main_init();

#endif  // NARL_NARL_STARTUP_STEPS_H
