/*
 * Ties each command-line switch to the functions that serve it and hands this table, together with
 * the menu tables, to a common list. A row pairs a params function, which takes the words after
 * the switch, with an exec function, which takes no words and does the work. Several switches are
 * second names for one command: -pbios and -pbootcode, for example, share both handlers. A table
 * ends with CMD_END_ROW, so new rows belong before it. initAllCmdTbl has to run before anything
 * relies on the registered list.
 */
#include "cli/command_table.h"

#include "cli/arg_requirements.h"
#include "cli/boot_commands.h"
#include "cli/chap_commands.h"
#include "cli/console_commands.h"
#include "cli/discovery_commands.h"
#include "cli/hba_port_menus.h"
#include "cli/isns_commands.h"
#include "cli/main_menu.h"
#include "cli/main_menu_screens.h"
#include "cli/option_table.h"
#include "cli/port_commands.h"
#include "cli/target_commands.h"
#include "cli/usage_help.h"
#include "cli/xrm_return_codes.h"
#include "core/trace.h"
#include "settings/network_menus.h"
#include "settings/port_settings_menus.h"

// Fills one table row, with both index lists starting out empty: CMD_INDEX_END is their first
// element. The id is neither a position nor unique, as -addchap and -defbidi both have 25, and
// keywords repeat as well, as with -pu and -px; the switch text is what tells rows apart. The
// params argument may be nullptr, as for -ver and -h, so code that calls it has to test for that.
// With -xrmrc the exec is param_noop, which leaves the work to the params function. The macro is
// undefined after the table.
#define CMD_ROW(id, option, keyword, label, exec, params, flags)                          \
    {                                                                                     \
        (id), (option), (keyword), (label), {CMD_INDEX_END, 0, 0, 0, 0, 0, 0, 0},         \
            {CMD_INDEX_END, 0, 0, 0, 0, 0, 0, 0}, (exec), (params), (flags)               \
    }

// Every switch has its place in this order; a comment holds the place of a
// switch whose handlers are not part of the build yet (position, switch,
// exec / params). Such a switch is unknown to the parser until its row
// replaces the comment.
cmdEntry_t cmdTable[] = {
    CMD_ROW(1, "-b", "BOOTHBA", "Reset HBA", cl_BOOTHBA, cl_BOOTHBA_params, CMD_ALL_BUILDS),
    CMD_ROW(2, "-c", "HBACFG", "Display HBA Configuration", cl_HBACFG, cl_HBACFG_params,
            CMD_ALL_BUILDS),
    CMD_ROW(3, "-i", "HBAINFO", "Display General HBA Information", cl_HBAINFO,
            cl_HBAINFO_params, CMD_ALL_BUILDS),
    // 4 -f: cl_UPDFW / cl_UPDFW_params
    CMD_ROW(5, "-l", "LUNINFO", "Display Lun Information", cl_lunDisp, cl_ReqHbaTgtOptLun,
            CMD_ALL_BUILDS),
    CMD_ROW(6, "-n", "SETCFG", "Set HBA Configuration", cl_SETCFG, cl_SETCFG_params,
            CMD_ALL_BUILDS),
    CMD_ROW(7, "-ps", "SHOWBINDTGT", "Display Bound Targets", cl_DispBindTgt,
            cl_DispBindTgt_params, CMD_ALL_BUILDS),
    CMD_ROW(8, "-pb", "BINDTGT", "Bind a Targets", cl_BindTgt, cl_BindTgt_params,
            CMD_ALL_BUILDS),
    CMD_ROW(9, "-pu", "UNBINDTGT", "Delete a Target", cl_UnBindTgt, cl_BindTgt_params,
            CMD_ALL_BUILDS),
    CMD_ROW(10, "-px", "UNBINDTGT", "UnBind all Targets", cl_UnBindAllTgts,
            cl_UnBindAllTgts_params, CMD_ALL_BUILDS),
    // 11 -r: cl_ROMUpd / cl_UPDROM_params
    CMD_ROW(12, "-t", "DISPTGT", "Display Target Information", cl_DispTgtProp,
            cl_DispTgtProp_params, CMD_ALL_BUILDS),
    // 13 -df: cl_DispFWProp / cl_DispFWProp_params
    // 14 -ping: cl_Ping / cl_Ping_params
    // 15 -bootcode: cl_UPDBootcode / cl_UPDBootcode_params
    CMD_ROW(16, "-binfo", "BOOTCODEINFO", "Display BIOS/UEFI Information", cl_BootcodeDisp,
            cl_ReqHba, CMD_ALL_BUILDS),
    // 17 -ho: printHelpOld
    // 18 -ei: printErrorInfo
    CMD_ROW(18, "-ver", "PROGVER", "Display Program Version Information",
            MAIN_DisplayProgramVersion, nullptr, CMD_ALL_BUILDS),
    CMD_ROW(19, "-vpd", "VPDINFO", "Display HBA VPD Information", cl_displayVPD, cl_ReqHba,
            CMD_ALL_BUILDS),
    // 21 -lb: cl_lb / cl_ReqHba
    // 22 -rwt: cl_rwt / cl_ReqHba
    CMD_ROW(22, "-dspchap", "DSPCHAP", "Display the CHAP table", cl_displayCHAP,
            cl_displayCHAP_params, CMD_ALL_BUILDS),
    CMD_ROW(23, "-chapmap", "CHAPMAP", "Display a mapping of targets to CHAP entries",
            cl_displayCHAPmap, cl_displayCHAPmap_params, CMD_ALL_BUILDS),
    CMD_ROW(24, "-linkchap", "LINKCHAP", "Link a CHAP entry to a target", cl_linkCHAP,
            cl_linkCHAP_params, CMD_ALL_BUILDS),
    CMD_ROW(25, "-addchap", "ADDCHAP", "Add a CHAP entry", cl_addCHAP, cl_addCHAP_params,
            CMD_ALL_BUILDS),
    CMD_ROW(25, "-defbidi", "DEFBIDI", "Set default BIDI CHAP entry", cl_defBIDI,
            cl_defBIDI_params, CMD_ALL_BUILDS),
    CMD_ROW(26, "-edchap", "EDCHAP", "Edit a CHAP entry", cl_edCHAP, cl_edCHAP_params,
            CMD_ALL_BUILDS),
    CMD_ROW(27, "-delchap", "EDCHAP", "Delete a CHAP entry", cl_delCHAP, cl_delCHAP_params,
            CMD_ALL_BUILDS),
    CMD_ROW(28, "-pinfo", "PINFO", "Display Port Information", cl_pinfo, cl_pinfo_params,
            CMD_ALL_BUILDS),
    CMD_ROW(29, "-isns", "ISNS", "Configure ISNS", cl_isns, cl_isns_params, CMD_ALL_BUILDS),
    // 32 -gcr: cl_gcr / cl_gcr_params
    // 33 -rdf: cl_rdf / cl_ReqHba
    // 34 -statport: cl_stat / cl_stat_params
    CMD_ROW(34, "-netconf", "NC", "Manual HBA Network Configuration", cl_netconf, cl_ReqHba,
            CMD_ALL_BUILDS),
    CMD_ROW(35, "-ipdhcp", "IPDHCP", "Set DHCP on for IP Configuration", cl_ipdhcp, cl_ReqHba,
            CMD_ALL_BUILDS),
    CMD_ROW(36, "-dnsdhcp_obsolete", "DNSDHCP", "Set DHCP on for DNS Configuration",
            cl_dnsdhcp_obsolete, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(37, "-slp_obsolete", "DNSDHCP", "Set DHCP on for DNS Configuration",
            cl_slp_obsolete, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(38, "-pa", "ADDTGT", "Add a target", cl_AddTarget, cl_AddTarget_params,
            CMD_ALL_BUILDS),
    CMD_ROW(39, "-rdh", "RESTOREDEFAULTS", "Restore Defaults", cl_restoreDefaults,
            cl_restoreDefaults_params, CMD_ALL_BUILDS),
    CMD_ROW(40, "-bootcodemode", "BOOTCODEMODE", "Set BIOS/UEFI Mode", cl_Bootcodemode,
            cl_ReqBootcodeMode, CMD_ALL_BUILDS),
    CMD_ROW(41, "-pbootcode", "PRIBOOTCODE", "Set Primary BIOS/UEFI Target and LUN", cl_pBootcode,
            cl_ReqHbaTgtLun, CMD_ALL_BUILDS),
    CMD_ROW(42, "-sbootcode", "SECBOOTCODE", "Set Secondary BIOS/UEFI Target and LUN",
            cl_sBootcode, cl_ReqHbaTgtLun, CMD_ALL_BUILDS),
    CMD_ROW(43, "-cpbootcode", "CPBOOTCODE", "Clear Primary BIOS/UEFI Target and LUN",
            cl_clearPriBootcode, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(44, "-csbootcode", "CSBOOTCODE", "Clear Secondary BIOS/UEFI Target and LUN",
            cl_clearSecBootcode, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(45, "-sbootcodecid", "CLIENTID", "Set BIOS/UEFI Alternate Client ID",
            cl_sBootcodecid, cl_ReqAltClientID, CMD_ALL_BUILDS),
    // 47 -bios: cl_UPDBootcode / cl_UPDBootcode_params
    CMD_ROW(47, "-pbios", "PRIBOOTCODE", "Set Primary BIOS/UEFI Target and LUN", cl_pBootcode,
            cl_ReqHbaTgtLun, CMD_ALL_BUILDS),
    CMD_ROW(48, "-sbios", "SECBOOTCODE", "Set Secondary BIOS/UEFI Target and LUN", cl_sBootcode,
            cl_ReqHbaTgtLun, CMD_ALL_BUILDS),
    CMD_ROW(49, "-cpbios", "CPBOOTCODE", "Clear Primary BIOS/UEFI Target and LUN",
            cl_clearPriBootcode, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(50, "-csbios", "CSBOOTCODE", "Clear Secondary BIOS/UEFI Target and LUN",
            cl_clearSecBootcode, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(51, "-sbioscid", "CLIENTID", "Set BIOS/UEFI Alternate Client ID", cl_sBootcodecid,
            cl_ReqAltClientID, CMD_ALL_BUILDS),
    // 53 -save: cl_saveHost / cl_saveHost_params
    // 54 -import: cl_importHba / cl_importHba_params
    // 55 -d: param_noop / cl_driver_install_params
    // 56 -nc: cl_displayNeigborCache / cl_displayNeigborCache_params
    // 57 -dc: cl_displayDestinationCache / cl_displayDestinationCache_params
    // 58 -dr: cl_displayDefaultRouterList / cl_displayDefaultRouterList_params
    // 59 -lp: cl_displayLocalPrefixList / cl_displayLocalPrefixList_params
    // 60 -arp: cl_displayArpTable / cl_displayArpTable_params
    CMD_ROW(60, "-netconf6", "NCIPv6", "Manual HBA IPv6 Network Configuration", cl_netconf6,
            cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(61, "-isns6", "ISNS6", "Configure ISNS (IPv6)", cl_isns6, cl_isns6_params,
            CMD_ALL_BUILDS),
    CMD_ROW(62, "-tc", "SETTGT", "Set Target Configuration", cl_SETTGT, cl_SETTGT_params,
            CMD_ALL_BUILDS),
    // 64 -dumpnvram: cl_DumpNVRAMFlash / cl_DumpNVRAMFlash_params
    // 65 -fa: cl_UPDFW_ALL / cl_UPDFW_ALL_params
    CMD_ROW(65, "-ts", "SHOWALLTGT", "Display All Targets (Persistent & Non-persistent)",
            cl_DispAllTgt, cl_DispAllTgt_params, CMD_ALL_BUILDS),
    CMD_ROW(66, "-rmbootcode", "RMBOOTCODE", "Remove HBA BIOS/UEFI Image", cl_RmBootcode,
            cl_RmBootcode_params, CMD_ALL_BUILDS),
    // 68 -dumpcore: cl_DumpCore / cl_DumpCore_params
    CMD_ROW(68, "-xrmrc", "XRMRC", "XRM Return Code Description",
            param_noop, cl_XRMrc_params, CMD_ALL_BUILDS),
    CMD_ROW(69, "-tp", "DISPTGTFF", "Display Persistent Target Information (from Flash)",
            cl_DispTgtPropFromFlash, cl_DispTgtPropFromFlash_params, CMD_ALL_BUILDS),
    CMD_ROW(70, "-nh", "SETHBACFG", "Set HBA Level Configuration", cl_SETHBACFG,
            cl_SETHBACFG_params, CMD_ALL_BUILDS),
    CMD_ROW(71, "-ch", "HBACFG", "Display HBA Configuration", cl_GETHBACFG,
            cl_GETHBACFG_params, CMD_ALL_BUILDS),
    CMD_ROW(72, "-dv", "DVER", "Display Driver Version", cl_driver_version,
            cl_driver_version_params, CMD_ALL_BUILDS),
    CMD_ROW(73, "-modelip", "HBAMODELIP", "Display HBA Model with Instance and Port Numbers",
            cl_modelip, cl_modelip_params, CMD_ALL_BUILDS),
    CMD_ROW(74, "-model", "HBAMODEL", "Display HBA Model", cl_model, cl_model_params,
            CMD_ALL_BUILDS),
    // 76 -z: cl_zdisplay / cl_zdisplay_params (waits for the target, CHAP, boot-code,
    //    statistics, connection-log and cache displays its report includes)
    CMD_ROW(76, "-la", "LUNSALL", "Display All LUNs for HBA", cl_allluns_display,
            cl_allluns_display_params, CMD_ALL_BUILDS),
    CMD_ROW(77, "-ic", "internal code", "Display Internal Code Definitions",
            printInternalCode, nullptr, CMD_ALL_BUILDS),
    // 79 -dce: cl_discplay_connections_error / cl_discplay_connections_error_params
    CMD_ROW(77, "-btime", "BTIME", "Display Boot Time", cl_discplay_boottime,
            cl_discplay_boottime_params, CMD_ALL_BUILDS),
    CMD_ROW(78, "-isready", "ISREADY", "Check if Port is Back and Ready", cl_is_port_ready,
            cl_is_port_ready_params, CMD_ALL_BUILDS),
    CMD_ROW(79, "-mytest", "MYTEST", "Internal Test Funstion", cl_mytest, cl_mytest_params,
            CMD_ALL_BUILDS),
    CMD_ROW(80, "-isnstable", "ISNSTABLE", "Display iSNS Table Info", cl_isnstable,
            cl_isnstable_params, CMD_ALL_BUILDS),
    // 84 -sreset: cl_reset_statistics / cl_reset_statistics_params
    // 85 -sunreset: cl_UNreset_statistics / cl_UNreset_statistics_params
    // 86 -stathba: cl_display_statistics / cl_display_statistics_params
    // 87 -dp: param_noop / cl_driver_install_pre_hba_params
    CMD_ROW(85, "-pdt", "DISTGT", "Disable a Target", cl_logout_target,
            cl_logout_target_params, CMD_ALL_BUILDS),
    CMD_ROW(86, "-pet", "ENTGT", "Enable a Target", cl_enable_target, cl_enable_target_params,
            CMD_ALL_BUILDS),
    CMD_ROW(87, "-pad", "ENTGT", "Enable a Target", cl_list_targets, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(88, "-stadd", "STADD", "Add a Send Target", cl_add_send_target,
            cl_add_send_target_params, CMD_ALL_BUILDS),
    CMD_ROW(89, "-stdsp", "STADD", "Display Send Targets", cl_display_send_targets,
            cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(90, "-strem", "STREM", "Remove a Send Target", cl_rem_send_target,
            cl_rem_send_target_params, CMD_ALL_BUILDS),
    CMD_ROW(91, "-strema", "STREMA", "Remove ALL Send Targets", cl_rem_all_send_targets,
            cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(92, "-strd", "STADD", "Rediscover from a Send Target", cl_redisco_target,
            cl_redisco_target_params, CMD_ALL_BUILDS),
    CMD_ROW(93, "-dtdsp", "DTDSP", "Display Discovered Targets", cl_display_disco_targets,
            cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(94, "-dtrem", "DTREM", "Remove a Discovered Target", cl_rem_disco_target,
            cl_disco_target_params, CMD_ALL_BUILDS),
    CMD_ROW(95, "-dtrema", "DTREMA", "Remove All Discovered Targets", cl_rem_all_disco_targets,
            cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(96, "-dtli", "DTLI", "Login Discovered Target", cl_login_disco_target,
            cl_disco_target_params, CMD_ALL_BUILDS),
    CMD_ROW(96, "-dtlia", "DTLIA", "Login Discovered Target", cl_login_all_disco_targets,
            cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(97, "-dtdupp", "DTDUPP", "Duplicate Persistent Target", cl_dup_persistent_target,
            cl_disco_target_params, CMD_ALL_BUILDS),
    CMD_ROW(98, "-dtdupd", "DTDUPD", "Duplicate Discovered Target", cl_dup_disco_target,
            cl_disco_target_params, CMD_ALL_BUILDS),
    CMD_ROW(99, "-dtdspa", "DTDSPA", "Display All Discovered Targets",
            cl_display_all_disco_targets, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(100, "-acb", "ACBSUPPORTED", "Display ACB Supported", cl_DisplayACBSupport,
            cl_BOOTHBA_params, CMD_ALL_BUILDS),
    CMD_ROW(101, "-lc", "LINKCONFIGURATION", "Link Configuration", cl_LinkConfiguration,
            cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(102, "-lcd", "DISPLINKCONFIGURATION", "Display Configured Link Configuration",
            cl_DispLinkConfig, cl_ReqHba, CMD_ALL_BUILDS),
    CMD_ROW(103, "-sbootcodevid", "VENDORID", "Set BIOS/UEFI Vendor ID", cl_sBootcodevid,
            cl_ReqVendorID, CMD_ALL_BUILDS),
    CMD_ROW(104, "-killsem", "killsem", "Distroy semaphor", cl_killsem, nullptr, CMD_ALL_BUILDS),
    // 109 -beacon: cl_beaconing / cl_beaconing_params
    CMD_ROW(106, "-parity", "PARITY", "Setting Parity", param_noop, param_noop, CMD_ALL_BUILDS),
    CMD_ROW(107, "-parityinfo", "PARITYINFO", "Display Parity Info",
            param_noop, param_noop, CMD_ALL_BUILDS),
    CMD_ROW(108, "-rtest", "RTEST", "Display test for slash R",
            cl_rtest, param_noop, CMD_ALL_BUILDS),
    // 113 -sresethba: cl_resethba_statistics / cl_resethba_statistics_params
    // 114 -sunresethba: cl_UNresethba_statistics / cl_UNresethba_statistics_params
    // 115 -idcbx: cl_dispdcbx / cl_dispdcbx_params
    // 116 -set_dcbxparam: cl_setdcbx / cl_setdcbx_params
    // 117 -tlvdetails: cl_tlvdetails / cl_tlvdetails_params
    // 118 -tlvraw: cl_tlvraw / cl_tlvraw_params
    CMD_ROW(115, "-tf", "TF", "Display targets from flash", cl_displayTF, cl_displayTF_params,
            CMD_ALL_BUILDS),
    CMD_ROW(116, "-tr", "TR", "Display targets from RAM", cl_displayTR, cl_displayTR_params,
            CMD_ALL_BUILDS),
    CMD_ROW(117, "-tds1", "TDS1", "Test ds 1", cl_testDS1, cl_testDS1_params, CMD_ALL_BUILDS),
    CMD_ROW(118, "-tb", "TB", "Display Bootable Targets", cl_displayTB, cl_displayTB_params,
            CMD_ALL_BUILDS),
    CMD_ROW(119, "-h", "help", "Display Application Help", printHelp, nullptr, CMD_ALL_BUILDS),
    // 124 -ieeedcbx: cl_dispdcbx_ieee / cl_dispdcbx_params_ieee
    // 125 -minidump_mask: param_noop / cl_minidump_mask_params
    // 126 -set_dcbxieee: cl_setdcbx_ieee / cl_setdcbx_params_ieee
    // 127 -minidump: cl_DumpCore / cl_DumpCore_params
    CMD_ROW(124, "-isnsinfo", "ISNSI", "Dispaly ISNS Info", cl_isns_info, cl_isns_info_params,
            CMD_ALL_BUILDS),
    CMD_ROW(125, "-isns6info", "ISNS6", "Display ISNS (IPv6) Info", cl_isns6_info,
            cl_isns6_info_params, CMD_ALL_BUILDS),
    CMD_END_ROW,
};

#undef CMD_ROW

// The beaconing menu is not part of the build yet: its array holds only the
// end row until that menu defines its items.
cmdEntry_t beaconingMenuItems[] = {CMD_END_ROW};

// Collects the nine tables in one array and registers them in a single call. The array is local
// and ends with this function, but the two tables defined here have static storage, so pointers to
// them stay valid for the life of the program. Nothing is returned, so a caller learns of no
// failure from here.
void initAllCmdTbl() {
    APP_TRACE_ENTERING();
    // The position in this list is the index a table is handed over under: cmdTable is 0,
    // mainMenuItems 1 and beaconingMenuItems 8. A new table needs CMD_TABLE_LIST_COUNT raised with
    // it, since surplus initialisers do not compile; raising the count alone compiles but leaves a
    // null pointer at the end. The pointers are const while the rows behind them are not, so rows
    // can still be changed through the list. The beaconing table keeps its place although it holds
    // just an end row, which gives that index a valid, empty table.
    cmdEntry_t *const arrays[CMD_TABLE_LIST_COUNT] = {
        cmdTable,           mainMenuItems,       portSettingsMenuItems,
        portNetworkMenuItems, hbaOptionsMenuItems, hostLevelMenuItems,
        hbaLevelMenuItems,  portLevelMenuItems,  beaconingMenuItems,
    };
    // The count travels separately because the array decays to a plain pointer in the call and its
    // length is lost. Using the same constant for the array's size and this argument keeps the two
    // in step.
    cmdTableListRegister(arrays, CMD_TABLE_LIST_COUNT);
}

// Counterpart of initAllCmdTbl. That function allocates nothing itself and the tables defined here
// are static, so there is no memory to give back; the call only leaves a trace entry, and the
// registered list stays as it was.
void freeAllCmdTbl() { APP_TRACE_ENTERING(); }
