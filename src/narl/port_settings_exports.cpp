// The port settings exports: the configured and active settings screens,
// the console editors of a port's settings, the factory-defaults dialogue
// and the save exports.
//
// They own no logic of their own: each makes the given port current and
// runs the screen, editor or save entry of the menus (settings/, hba/ and
// the -P prompt of the command line). The Formatted exports run in the
// output frame of narl/output_routing.h. The editors change only the
// port's pending settings; a save export commits them.
#include <cstdint>

#include "cli/option_table.h"
#include "core/trace.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "narl/output_routing.h"
#include "settings/factory_defaults.h"
#include "settings/legacy_defaults_and_crash_record.h"
#include "settings/network_menus.h"
#include "settings/port_settings_menus.h"

namespace {

constexpr char kNotForThisOs[] = "Feature not supported for this operating system version.\n";
constexpr char kRestoreDefaultsSuppressed[] =
    "VNXAPI RELATED:Restore Factory Defaults feature suppressed at VNXAPI level.\n";

// An editor or save entry of the current port.
uint32_t onPort(uint32_t instance, uint32_t (*entry)()) {
    HBA_setCurrentInstance(instance);
    return entry();
}

}  // namespace

// ---- Configured and active settings ----------------------------------------------------

extern "C" NARL_API uint32_t narl_GetActiveLinkConfigurationFormatted(uint32_t instance,
                                                                      NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    return narl::runFormatted(context, instance, [] { return HBA_dispPortInfo(); });
}

extern "C" NARL_API uint32_t narl_GetConfiguredLinkConfigurationFormatted(
    uint32_t instance, NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    return narl::runFormatted(context, instance, [] { return HBA_dispConfigPortInfo(); });
}

extern "C" NARL_API uint32_t narl_GetConfiguredPortSettingsFormatted(uint32_t instance,
                                                                     NARL_OUTPUT_CTX *context,
                                                                     uint32_t group) {
    APP_TRACE_ENTERING();
    return narl::runFormatted(context, instance, [instance, group] {
        // Only the whole set of groups has a screen.
        if (group != NARL_PORT_SETTINGS_ALL_GROUPS) return NARL_STATUS_SUCCESS;
        return HBA_DisplayFWSettings(instance);
    });
}

extern "C" NARL_API uint32_t narl_GetConfiguredPortSettingsFormatted2(uint32_t instance,
                                                                      NARL_OUTPUT_CTX *context) {
    return narl_GetConfiguredPortSettingsFormatted(instance, context,
                                                   NARL_PORT_SETTINGS_ALL_GROUPS);
}

// ---- Console editors ---------------------------------------------------------------------

extern "C" NARL_API uint32_t narl_ConfigureLinkConfigurationInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBA_configPortInfo);
}

extern "C" NARL_API uint32_t narl_ChangePortiSCSIAliasNameIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBA_OptionChangeAlias);
}

extern "C" NARL_API uint32_t narl_EditASpecificPortSettingIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, readHBAParam);
}

extern "C" NARL_API uint32_t narl_ConfigureISCSISettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_ISCSISet);
}

extern "C" NARL_API uint32_t narl_ConfigureFirmwareSettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_FWSet);
}

extern "C" NARL_API uint32_t narl_ConfigureDeviceSettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_DevSet);
}

extern "C" NARL_API uint32_t narl_ConfigureBasicSettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_BasicSet);
}

extern "C" NARL_API uint32_t narl_ConfigureAdvancedSettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_AdvSet);
}

extern "C" NARL_API uint32_t narl_ConfigureIPv4SettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_IPv4SetNewByGroup);
}

extern "C" NARL_API uint32_t narl_ConfigureIPv6SettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_IPv6Set);
}

extern "C" NARL_API uint32_t narl_ConfigureIPv6TCPSettingsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_IPv6TCPSet);
}

extern "C" NARL_API uint32_t narl_PortRestoreFactoryDefaultsIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(instance);
    if (hba_isFlashMgmtFeatureSupportedAtVNXAPILevel() ==
        NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED) {
        APP_TRACE(TRACE_RESULT, "%s", kNotForThisOs);
        APP_TRACE(TRACE_ENTRY, "%s", kRestoreDefaultsSuppressed);
        return NARL_STATUS_SUCCESS;
    }
    return HBA_RestoreDefaults();
}

extern "C" NARL_API uint32_t narl_CLegacy7300RestoreDefaultPortSettingsIntearactive(
    uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_SetDefIFW);
}

// ---- Saves ---------------------------------------------------------------------------------

extern "C" NARL_API uint32_t narl_SavechangesAndResetHBAIfNecessary(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_SaveResetHBA);
}

extern "C" NARL_API uint32_t narl_IPConfigSavechangesAndResetHBAIfNecessary(uint32_t instance) {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(instance);
    // An IP change may need the adapter reset after the save.
    HBA_SetResetHBAIfNecessary(1);
    return HBAFW_SaveResetHBA();
}

extern "C" NARL_API uint32_t narl_SaveHBA_Only(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_SaveHBA_Only);
}

extern "C" NARL_API uint32_t narl_SavechangesAndResetHBAIfNecessary_from_BIOS_menu(
    uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_SaveResetHBA_from_BIOS_manu);
}

extern "C" NARL_API uint32_t narl_Savechanges_nqIntearactive(uint32_t instance) {
    APP_TRACE_ENTERING();
    return onPort(instance, HBAFW_SaveResetHBA_nq);
}
