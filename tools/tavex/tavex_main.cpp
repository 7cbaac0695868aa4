// tavex: the host program of libnarl.so.
//
//   tavex                 discovers the ports, then runs the interactive main
//                         menu on the console until its Exit is chosen or
//                         standard input ends (narl_RunMainMenuInteractive)
//   tavex --version       shows the versions of the library, the management
//                         library and the program (narl_GetVersion)
//   tavex -switch [...]   discovers the ports (narl_ReLoadAdapters), then runs
//                         one command through the library, as
//                         narl_GetNonInteractiveArgsOutput does it for any
//                         caller (non-interactive use, console output), and
//                         exits with its status; "tavex -h" lists the switches
//
// The main menu ends with status 0 after its Exit, and with 100 when
// standard input ended first ("tavex: input ended before Exit was chosen"
// on standard error; nothing pending was saved then unless the user agreed
// to it before).
//
// Exit status: the library answers with unsigned status codes. Codes 0 to 255
// are the exit status as they are (0 success, 99 a management-library error,
// 100 to 191 the core errors). The library-level codes 501 to 518 become
// 201 to 218 (the code minus 300). Any other code above 255 becomes 255.
// When the status is not 0, tavex also writes "tavex: status <code>: <text>"
// to standard error, so the full code is never lost.
//
// Words that run no command (no word names one, as in "tavex i" or
// "tavex n 0 KeepAliveTO 5") are a refused command line: the library answers
// 0 for them, as its callers expect, but tavex says so and exits with 100,
// the status of an unknown command.
#include <cstdio>
#include <cstring>

#include "narl/narl.h"

namespace {

int exitStatusFor(uint32_t status) {
    if (status <= 255) return static_cast<int>(status);
    if (status >= NARL_STATUS_NOT_VALID_PORT && status <= NARL_STATUS_FEATURE_NOT_IMPLEMENTED)
        return static_cast<int>(status - 300);
    return 255;
}

uint32_t showVersion() {
    NARL_VERSION_INFO info;
    std::memset(&info, 0, sizeof info);
    const uint32_t status = narl_GetVersion(&info);
    if (status == NARL_STATUS_SUCCESS) {
        std::printf("Product name               : %s\n", info.productName);
        std::printf("Library version            : %s\n", info.libraryVersion);
        std::printf("Management library version : %s\n", info.managementLibraryVersion);
        std::printf("Program version            : %s\n", info.programVersion);
        std::printf("%s\n", info.legalNotice);
    }
    std::printf("Status                     : %s\n", narl_GetStatusDescription(status));
    return status;
}

// Discovers the ports before a command runs. When discovery fails (memory
// ran out part of the way, or the management library cannot work: its own
// text is printed then) the command does not run: the port table would
// hold only the ports found so far, and a command given a port index could
// act on another port than the one the user named. The failure is printed
// and becomes the program's status. Finding no port at all is no failure:
// commands that need a port say so themselves.
uint32_t discoverPorts() {
    int any = 1;
    const uint32_t status = narl_ReLoadAdapters(&any);
    if (status != NARL_STATUS_SUCCESS) {
        std::fprintf(stderr, "tavex: adapter discovery failed: %s\n",
                     narl_GetStatusDescription(status));
    }
    return status;
}

// Runs the main menu over the discovered ports.
uint32_t runMainMenu() {
    const uint32_t discovery = discoverPorts();
    if (discovery != NARL_STATUS_SUCCESS) return discovery;
    return narl_RunMainMenuInteractive();
}

// Runs the command named by the program's own words, printing to the
// console. Words that ran no command give 100.
uint32_t runCommand(int argc, char **argv) {
    const uint32_t discovery = discoverPorts();
    if (discovery != NARL_STATUS_SUCCESS) return discovery;
    NARL_OUTPUT_CTX console;
    std::memset(&console, 0, sizeof console);
    console.outputType = NARL_OUTPUT_CONSOLE;
    const uint32_t status =
        narl_GetNonInteractiveArgsOutput(static_cast<uint32_t>(argc), argv, &console);
    uint8_t ran = 0;
    if (status == NARL_STATUS_SUCCESS && narl_GetCommandRan(&ran) == NARL_STATUS_SUCCESS &&
        ran == 0) {
        std::fprintf(stderr,
                     "tavex: no command ran: a command is a word that begins with \"-\" "
                     "(tavex -h lists them)\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    NARL_INIT_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.argv = argv;
    params.argc = static_cast<uint32_t>(argc);
    const bool menu = argc <= 1;
    const bool version = argc == 2 && std::strcmp(argv[1], "--version") == 0;
    params.nonInteractive = menu ? 0 : 1;

    uint32_t status = narl_Initialize(&params);
    if (status == NARL_STATUS_SUCCESS) {
        if (menu)
            status = runMainMenu();
        else if (version)
            status = showVersion();
        else
            status = runCommand(argc, argv);
    }
    narl_Cleanup();

    if (menu && status == NARL_STATUS_CORE_ERR_INV) {
        std::fprintf(stderr, "tavex: input ended before Exit was chosen\n");
    } else if (status != NARL_STATUS_SUCCESS) {
        std::fprintf(stderr, "tavex: status %u: %s\n", status, narl_GetStatusDescription(status));
    }
    return exitStatusFor(status);
}
