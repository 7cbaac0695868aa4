// The target, CHAP, send-target, discovered-target and iSNS exports of a
// port.
//
// They own no logic of their own: each makes the given port current, asks
// the driver layer's gate where the export has one, and runs the handler of
// the matching menu item. The Formatted exports run in the output frame of
// narl/output_routing.h; the Interactive ones prompt on the console and
// return the handler's status. Where a gate is tested (before or after the
// port is made current, before or after the output is routed) is part of
// each export's contract, since it decides whether a refused call moves the
// current port and where its refusal text goes. A refused gate prints its
// text and the export returns 0 without running the handler.
#include <cstdint>

#include "cli/target_commands.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "narl/output_routing.h"
#include "settings/isns_settings.h"
#include "targets/chap_operations.h"
#include "targets/chap_table.h"
#include "targets/discovered_targets.h"
#include "targets/lun_listing.h"
#include "targets/send_targets.h"
#include "targets/target_displays.h"
#include "targets/target_operations.h"
#include "targets/target_prompts.h"
#include "targets/target_save.h"

namespace {

constexpr char kNotForThisOs[] = "Feature not supported for this operating system version.\n";
constexpr char kSetTargetNotForThisRelease[] =
    "Set Target Details feature not supported for this release.\n";

constexpr char kGetTargetSuppressed[] =
    "VNXAPI RELATED: Get Target Details feature suppressed at VNXAPI level.\n";
constexpr char kSetTargetSuppressed[] =
    "VNXAPI RELATED: Set Target Details feature suppressed at VNXAPI level.\n";

// One driver-layer gate: the predicate, the refusal the user sees and the
// trace line that names the suppressed feature (nullptr: none is traced).
struct Gate {
    uint32_t (*supported)();
    const char *refusal;
    const char *trace;
};

constexpr Gate kGetTarget{hba_isGetTargetFeatureSupportedAtVNXAPILevel, kNotForThisOs,
                          kGetTargetSuppressed};
constexpr Gate kGetTargetRefusalOnly{hba_isGetTargetFeatureSupportedAtVNXAPILevel,
                                     kNotForThisOs, nullptr};
constexpr Gate kSetTarget{hba_isSetTargetFeatureSupportedAtVNXAPILevel, kNotForThisOs,
                          kSetTargetSuppressed};
constexpr Gate kSetTargetParameters{hba_isSetTargetFeatureSupportedAtVNXAPILevel,
                                    kSetTargetNotForThisRelease, kSetTargetSuppressed};
constexpr Gate kSetTargetRefusalOnly{hba_isSetTargetFeatureSupportedAtVNXAPILevel,
                                     kNotForThisOs, nullptr};
constexpr Gate kIsnsRefusalOnly{hba_isISNSFeatureSupportedAtVNXAPILevel, kNotForThisOs,
                                nullptr};

// True when the driver layer lacks the gate's feature; the refusal has then
// been printed and the reason traced.
bool refused(const Gate &gate) {
    if (gate.supported() != NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED) return false;
    APP_TRACE(TRACE_RESULT, "%s", gate.refusal);
    if (gate.trace != nullptr) APP_TRACE(TRACE_ENTRY, "%s", gate.trace);
    return true;
}

// An Interactive export without a gate: the port becomes current and the
// handler prompts for the rest.
uint32_t interactive(uint32_t instance, uint32_t (*handler)()) {
    HBA_setCurrentInstance(instance);
    return handler();
}

// An Interactive export behind a gate, tested once the port is current.
uint32_t interactive(uint32_t instance, const Gate &gate, uint32_t (*handler)()) {
    HBA_setCurrentInstance(instance);
    if (refused(gate)) return NARL_STATUS_SUCCESS;
    return handler();
}

uint32_t formatted(uint32_t instance, NARL_OUTPUT_CTX *context, uint32_t (*handler)()) {
    return narl::runFormatted(context, instance, [handler] { return handler(); });
}

}  // namespace

// ---- Persistent targets -----------------------------------------------------------------

extern "C" NARL_API uint32_t narl_GetTargetListFormatted(uint32_t instance,
                                                         NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // The refusal follows the routing of earlier calls: the gate comes
    // before this call's context is applied.
    HBA_setCurrentInstance(instance);
    if (refused(kGetTarget)) return NARL_STATUS_SUCCESS;
    return narl::runFormatted(context, [] { return HBATGT_ListTgts(); });
}

extern "C" NARL_API uint32_t narl_DisplayTargetInformationFormatted(uint32_t instance,
                                                                    NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // Refused before the port is made current: the current port stays.
    if (refused(kGetTarget)) return NARL_STATUS_SUCCESS;
    return formatted(instance, context, HBATGT_displayTgtProp);
}

extern "C" NARL_API uint32_t narl_DisplayAllTargetsWithLUNsFormatted(uint32_t instance,
                                                                     NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    return narl::runFormatted(context, instance,
                              [instance] { return cl_DispAllTgtsWithLUNs(instance); });
}

extern "C" NARL_API uint32_t narl_BindTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTarget, HBATGT_TgtPersist);
}

extern "C" NARL_API uint32_t narl_DeleteTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTarget, HBATGT_TgtDelete);
}

extern "C" NARL_API uint32_t narl_ConfigureTargetParametersInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTargetParameters, HBATGT_ParamConfig);
}

extern "C" NARL_API uint32_t narl_AddATargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTarget, HBATGT_addTgt);
}

extern "C" NARL_API uint32_t narl_DisableATargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTarget, HBATGT_logoutTgt);
}

extern "C" NARL_API uint32_t narl_EnableATargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTarget, HBATGT_enableTgt);
}

extern "C" NARL_API uint32_t narl_ListLunsInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, HBATGT_ListLun);
}

extern "C" NARL_API uint32_t narl_SaveTargetAndCHAPChangesInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaTgt_saveToFlash);
}

// ---- CHAP table -----------------------------------------------------------------------------

extern "C" NARL_API uint32_t narl_DisplayCHAPTableFormatted(uint32_t instance,
                                                            NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    return formatted(instance, context, hbaChap_displayTbl);
}

extern "C" NARL_API uint32_t narl_DisplayTargetsUsingCHAPEntriesFormatted(
    uint32_t instance, NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    return formatted(instance, context, hbaChap_displayTgtToChap);
}

extern "C" NARL_API uint32_t narl_AssignACHAPEntryToATargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaChap_LinkToDDB);
}

extern "C" NARL_API uint32_t narl_AddACHAPEntryInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaChap_Add);
}

extern "C" NARL_API uint32_t narl_AddADefaultBIDI_CHAPInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaChap_AddDefBidi);
}

extern "C" NARL_API uint32_t narl_EditACHAPEntryInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaChap_EditChap);
}

extern "C" NARL_API uint32_t narl_DeleteACHAPEntryInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaChap_Delete);
}

// ---- Send targets and discovered targets -----------------------------------------------------

extern "C" NARL_API uint32_t narl_DisplaySendTargetsFormatted(uint32_t instance,
                                                              NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    return formatted(instance, context, hbaTgtDisco_displaySendTbl);
}

extern "C" NARL_API uint32_t narl_DisplayDiscoveredTargetsFormatted(uint32_t instance,
                                                                    NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // Refused before the port is made current: the current port stays.
    if (refused(kGetTargetRefusalOnly)) return NARL_STATUS_SUCCESS;
    return formatted(instance, context, hbaTgtDisco_displayDiscoTblAll);
}

extern "C" NARL_API uint32_t narl_AddASendTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTargetRefusalOnly, hbaTgtDisco_AddSendTgt);
}

extern "C" NARL_API uint32_t narl_MarkSendTargetForReDiscoveryInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaTgtDisco_DoSendTgtDisco);
}

extern "C" NARL_API uint32_t narl_RemoveASendTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaTgtDisco_RemSendTgt);
}

extern "C" NARL_API uint32_t narl_CleanASendTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaTgtDisco_CleanSendTgt);
}

extern "C" NARL_API uint32_t narl_LoginAndPersistADiscoveredTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaTgtDisco_LoginTgt);
}

extern "C" NARL_API uint32_t narl_DuplicateAPersistentTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaTgtDisco_DupTgt);
}

extern "C" NARL_API uint32_t narl_DuplicateADiscoveredTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, hbaTgtDisco_DupDiscoTgt);
}

extern "C" NARL_API uint32_t narl_RemoveDiscoveredTargetInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kSetTargetRefusalOnly, hbaTgtDisco_RemDiscoTgt);
}

// ---- iSNS ------------------------------------------------------------------------------------

extern "C" NARL_API uint32_t narl_DisplayiSNSSettingsFormatted(uint32_t instance,
                                                               NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    // Tested inside the frame, after the output is routed: the refusal goes
    // where this call's context sends it.
    return narl::runFormatted(context, instance, [] {
        if (refused(kIsnsRefusalOnly)) return static_cast<uint32_t>(NARL_STATUS_SUCCESS);
        return HBA_DisplayiSNSSettings();
    });
}

extern "C" NARL_API uint32_t narl_ConfigureiSNSInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return interactive(instance, kIsnsRefusalOnly, HBAFW_iSNSSet);
}
