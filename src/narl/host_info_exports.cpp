// The exports that show the menu banner, the host screen and the program
// version screen, and the one that runs the main menu.
#include <cstdint>

#include "cli/main_menu.h"
#include "cli/main_menu_screens.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "narl/narl.h"

namespace {

// Output contexts of the exports that print to the console only: the
// routing of earlier calls stays in force.
uint32_t consoleOnly(const NARL_OUTPUT_CTX *context) {
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    if (context->outputType == NARL_OUTPUT_BUFFER) return NARL_STATUS_FEATURE_NOT_IMPLEMENTED;
    if (context->outputType != NARL_OUTPUT_CONSOLE) return NARL_STATUS_INVALID_CALL_PARAMETER;
    return NARL_STATUS_SUCCESS;
}

}  // namespace

extern "C" NARL_API uint32_t narl_GetInstanceHeaderInfoFormatted(uint32_t instance,
                                                                 NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    const uint32_t routing = consoleOnly(context);
    if (routing != NARL_STATUS_SUCCESS) return routing;
    if (paramIsInteractiveMode() == 0) return HBA_displayHBAByInst(instance, 1);
    HBA_setCurrentInstance(instance);
    MAIN_DisplayMenuHeader();
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetGeneralSystemInformationFormatted(NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    switch (context->outputType) {
    case NARL_OUTPUT_CONSOLE:
        return MAIN_DisplayGeneralSystemInfo();
    case NARL_OUTPUT_NONE:
        return NARL_STATUS_SUCCESS;
    default:
        return NARL_STATUS_FEATURE_NOT_IMPLEMENTED;
    }
}

extern "C" NARL_API uint32_t narl_DisplayGeneralSystemInformationIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(instance);
    return MAIN_DisplayGeneralSystemInfo();
}

extern "C" NARL_API uint32_t narl_DisplayProgramVersionInformationIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(instance);
    return MAIN_DisplayProgramVersion();
}

extern "C" NARL_API uint32_t narl_RunMainMenuInteractive(void) {
    APP_TRACE_ENTERING();
    return MAIN_RunMainMenu();
}
