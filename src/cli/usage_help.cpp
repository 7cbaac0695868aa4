#include "cli/usage_help.h"

#include "cli/option_table.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "narl/narl.h"

// The usage text, section by section: the syntax summary, then one block
// per switch, then the port, adapter, CHAP and target parameter sections
// and the note on tracing. Every section ends with a blank line; a new
// section or switch block goes in its place in that order, before the
// null entry.
const char *const usageText[] = {
    // Syntax summary.
    "Usage:",
    "",
    "Interactive multi-protocol syntax:",
    "    ravlix",
    "Interactive iSCSI mode syntax:",
    "    ravlix -pr iscsi",
    "Non-interactive iSCSI mode syntax:",
    "     ravlix -pr iscsi -switch  [options]",
    "       or",
    "     ravlix -iscsi -switch [options]",
    "",
    "The switches below run one command each. The words that follow a switch",
    "are its positional parameters; options such as -CNT or -STOP may be",
    "given anywhere on the line.",
    "",
    "[NOTE: <hba_port_inst> is the instance number of an iSCSI port, taken",
    " from the enumeration of all iSCSI ports in the system. The switch -i",
    " lists every port with its instance number.]",
    "",
    nullptr,
};

namespace {

struct BuildCode {
    uint32_t code;
    const char *name;
};

constexpr BuildCode kBuildCodes[] = {
    {CORE_WIN, "CORE_WIN"},         {CORE_LINTEL, "CORE_LINTEL"},
    {CORE_SUN, "CORE_SUN"},         {CORE_LIN_2_6, "CORE_LIN_2_6"},
    {CORE_SUN_x86, "CORE_SUN_x86"}, {CORE_LIN_2_6_PPC, "CORE_LIN_2_6_PPC"},
};

}  // namespace

uint32_t printHelp() {
    APP_TRACE_ENTERING();
    for (size_t i = 0; usageText[i] != nullptr; ++i) APP_TRACE(TRACE_RESULT, "%s\n", usageText[i]);
    return NARL_STATUS_SUCCESS;
}

uint32_t printHelpInteractive() {
    APP_TRACE_ENTERING();
    bool inputEnded = false;
    for (size_t i = 0; usageText[i] != nullptr; ++i) {
        APP_TRACE(TRACE_RESULT, "%s\n", usageText[i]);
        // Once standard input has ended there is nobody left to wait for.
        if ((i + 1) % USAGE_LINES_PER_PAGE == 0 && !inputEnded &&
            checkPause() == NARL_STATUS_SUCCESS)
            inputEnded = menuPause(nullptr) == NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t printInternalCode() {
    APP_TRACE_ENTERING();
    APP_TRACE(TRACE_RESULT, "Current IC: %x\n", CORE_THIS_BUILD);
    for (const BuildCode &build : kBuildCodes)
        APP_TRACE(TRACE_RESULT, "IC: %x -> %s\n", build.code, build.name);
    return NARL_STATUS_SUCCESS;
}
