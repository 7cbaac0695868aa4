// Library life cycle: narl_Initialize, narl_Cleanup, the version export and
// the exports that exist only as stubs.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cli/command_table.h"
#include "cli/main_menu_screens.h"
#include "cli/option_table.h"
#include "cli/port_selection.h"
#include "core/config_file.h"
#include "core/fixed_field.h"
#include "core/os_report_trace.h"
#include "core/program_version.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/iutils.h"
#include "narl/library_state.h"
#include "narl/narl.h"
#include "narl/startup_steps.h"
#include "settings/boot_settings.h"
#include "settings/isns_settings.h"
#include "settings/network_menus.h"
#include "settings/port_settings_menus.h"
#include "targets/chap_menu.h"
#include "targets/chap_params.h"
#include "targets/chap_table.h"
#include "targets/port_model_hooks.h"
#include "targets/send_targets.h"
#include "targets/target_discovery_menu.h"
#include "targets/target_menu.h"
#include "xrm/xrm.h"

static_assert(offsetof(NARL_INIT_PARAMS, silent) == 2);
static_assert(offsetof(NARL_INIT_PARAMS, argv) == 8);
static_assert(offsetof(NARL_INIT_PARAMS, argc) == 16);
static_assert(offsetof(NARL_INIT_PARAMS, nonInteractive) == 20);
static_assert(sizeof(NARL_VERSION_INFO) == 608);
static_assert(offsetof(NARL_VERSION_INFO, libraryVersion) == 64);
static_assert(offsetof(NARL_VERSION_INFO, managementLibraryVersion) == 96);
static_assert(offsetof(NARL_VERSION_INFO, legalNotice) == 128);
static_assert(offsetof(NARL_VERSION_INFO, programVersion) == 192);
static_assert(offsetof(NARL_VERSION_INFO, reserved) == 224);
static_assert(offsetof(NARL_OUTPUT_CTX, size) == 8);
static_assert(offsetof(NARL_OUTPUT_CTX, pause) == 16);
static_assert(offsetof(NARL_OUTPUT_CTX, outputType) == 40);

namespace {

narlLibState_t libState;

constexpr const char kProductName[] = "Lumacrest iSCSI HBA CLI";
constexpr const char kLegalNotice[] = "Copyright (c) Omvent Corporation. All rights reserved.";

// The interactive switch's value while the library runs interactively.
constexpr const char kSwitchOn[] = "on";

void traceRunStart(const char *banner) {
    APP_TRACE(TRACE_ENTRY, "\n");
    APP_TRACE(TRACE_ENTRY, "%s", banner);
    APP_TRACE(TRACE_ENTRY, "Program Version : %s\n", get_program_version());
    APP_TRACE(TRACE_ENTRY, "narl DLL Version : %s\n", kNarlLibraryVersion);
}

// Copies text into a fixed field, cut to fit and always NUL-terminated.
template <size_t N>
void copyField(char (&field)[N], const char *text) {
    core::fixedFieldToText(field, N, text, N - 1);
}

// The target menu's header and port choice are the command line's screens,
// which the targets layer may not call itself.
void installTargetMenuHooks() {
    HBATGT_MenuHooks hooks{};
    hooks.header = MAIN_DisplayMenuHeader;
    hooks.selectPort = HBA_selectHBAInstance;
    hooks.chapLinkMenu = HBACHAP_Menu;
    hooks.discoveryMenu = HBATgtDisco_Menu;
    HBATGT_setMenuHooks(hooks);
    HBATgtDisco_MenuHooks discovery{};
    discovery.header = MAIN_DisplayMenuHeader;
    discovery.selectPort = HBA_selectHBAInstance;
    discovery.configureIsns = HBAFW_iSNSSet;
    discovery.saveAndReset = HBAFW_SaveResetHBA;
    HBATgtDisco_setMenuHooks(discovery);
}


// The port settings menus and the boot menu take their header and port
// choice from the command line's screens; the boot menu saves through the
// port settings' boot save, which keeps the boot protection. The port
// settings menu changes the alias through the network menus' alias entry.
void installSettingsMenuHooks() {
    HBAFW_MenuHooks settings{};
    settings.header = MAIN_DisplayMenuHeader;
    settings.selectPort = HBA_selectHBAInstance;
    settings.changeAlias = HBA_OptionChangeAlias;
    HBAFW_setMenuHooks(settings);
    HBABOOTCODE_MenuHooks boot{};
    boot.header = MAIN_DisplayMenuHeader;
    boot.selectPort = HBA_selectHBAInstance;
    boot.saveChanges = HBAFW_SaveResetHBA_from_BIOS_manu;
    HBABOOTCODE_setMenuHooks(boot);
}

// The CHAP menu's header and port choice, the entry-number prompt and the
// hex mode of secrets come from the command line's screens and option
// table, which the targets layer may not call itself.
void installChapHooks() {
    HBACHAP_setMenuHooks({MAIN_DisplayMenuHeader, HBA_selectHBAInstance});
    hbaChap_setEntryNumberReader(cl_readChapEntryNumber);
    // CHAP secrets are hex digits while the "CHAP Entry In Hex" option holds 1.
    hbaChap_setHexModeSource([]() -> int {
        uint32_t inHex = 0;
        return optionNumber(PT_CEINHEX, &inHex) && inHex == 1 ? 1 : 0;
    });
}

// The send targets' command-line values ("-CE", "-TGT", "-IP") live in the
// command line's option table, which the targets layer may not read itself.
void installSendTargetOptions() {
    HBATGTDISCO_OptionSource source{};
    source.chapEntry = [](uint32_t *value) { return optionNumber(PT_CE, value); };
    source.targetNumber = [](uint32_t *value) { return optionNumber(PT_TGT, value); };
    source.ipText = []() { return optionText(PT_IP); };
    hbaTgtDisco_setOptionSource(source);
}



}  // namespace

narlLibState_t *narl_GetLibState() { return &libState; }

void narl_ResetLibState() { std::memset(&libState, 0, sizeof libState); }

const char *get_program_version() {
    static char version[50];
    static_assert(sizeof kProgramVersionText <= sizeof version);
    std::memset(version, 0, sizeof version);
    std::memcpy(version, kProgramVersionText, sizeof kProgramVersionText);
    return version;
}

extern "C" NARL_API uint32_t narl_Initialize(NARL_INIT_PARAMS *params) {
    set_library_mode();
    if (params == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;

    const bool silent = params->silent == 1;
    if (silent) appTraceSetSilent(1);
    narl_ResetLibState();
    TGT_installPortModelHooks();
    installTargetMenuHooks();
    installSettingsMenuHooks();
    installChapHooks();
    installSendTargetOptions();

    uint32_t result = NARL_STATUS_SUCCESS;
    if (main_init() == NARL_STATUS_SUCCESS) {
        traceRunStart("*** NARL RUN START 0 ***\n");
        if (silent) appTraceSetSilent(1);
        appTraceInit();
        if (silent) appTraceSetSilent(1);
        read_cfg_file(params->argv, silent ? 0 : 1);
        if (open_trace_file() != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ENTRY, "Error while general initialization of trace\n");
            result = NARL_STATUS_UNABLE_INIT_DLL_LIB;
        } else if (silent) {
            appTraceSetSilent(1);
        }
    }
    traceRunStart("*** NARL RUN START 1 ***\n");

    // The interactive switch and the pause flag follow the caller's wish,
    // also after a failure.
    if (params->nonInteractive == 1) {
        paramSetInteractiveValue(nullptr);
        clear_pause_flag();
    } else {
        paramSetInteractiveValue(kSwitchOn);
        set_pause_flag();
    }

    if (result != NARL_STATUS_SUCCESS) {
        libState.initialized = 0;
        return result;
    }
    if (libState.commandTablesReady == 0) initAllCmdTbl();
    libState.commandTablesReady = 1;
    startOSServices(params->argc, params->argv);
    libState.initialized = 1;
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_Cleanup(void) {
    HBA_cleanup();
    appTraceCloseFile();
    std::fflush(stdout);
    freeAllCmdTbl();
    APP_TRACE(TRACE_ENTRY, "\n");
    APP_TRACE(TRACE_ENTRY, "*** NARL RUN END ***\n");
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetVersion(NARL_VERSION_INFO *info) {
    if (libState.initialized != 1) return NARL_STATUS_LIB_NOT_INITIALIZED;
    if (info == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;

    std::memset(info, 0, sizeof *info);
    copyField(info->productName, kProductName);
    copyField(info->libraryVersion, kNarlLibraryVersion);

    char xrmVersion[XRM_VERSION_TEXT_SIZE] = {};
    const XRMGT_STATUS rc = XRGetVersioniSCSI(xrmVersion, sizeof xrmVersion);
    APP_TRACE(TRACE_ENTRY, "Call XRGetVersioniSCSI ret=0x%x (rc=0x%x)\n", rc, rc);
    copyField(info->managementLibraryVersion, xrmVersion);

    copyField(info->legalNotice, kLegalNotice);
    copyField(info->programVersion, get_program_version());
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetSaveLevelRequired(uint32_t /*instance*/, uint32_t *level) {
    if (level == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    *level = libState.saveLevel;
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_KillSemaphore(void) { return iutils__kill_semafor(); }

namespace {
uint32_t notImplemented() { return NARL_STATUS_FN_NOT_IMPLEMENTED; }
}  // namespace

extern "C" NARL_API uint32_t narl_GetXMLOutput(void *, void *) { return notImplemented(); }
extern "C" NARL_API uint32_t narl_GetNonInteractiveCommandOutput(void *, void *) {
    return notImplemented();
}
extern "C" NARL_API uint32_t narl_ReloadConfigFile(void *, void *) { return notImplemented(); }
extern "C" NARL_API uint32_t narl_SetDisplayLevel(void *, void *) { return notImplemented(); }
