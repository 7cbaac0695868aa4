// The boot-setting and factory-default commands of the command line: the
// boot display (-binfo), the boot mode (-bootcodemode), the primary and
// secondary boot target (-pbootcode / -pbios, -sbootcode / -sbios) and their
// clearing (-cpbootcode / -cpbios, -csbootcode / -csbios), the DHCP
// alternate client and vendor IDs (-sbootcodecid / -sbioscid,
// -sbootcodevid), the removal of the boot-code image (-rmbootcode) and the
// restore of factory defaults by letters (-rdh).
//
// The params functions (cli/arg_requirements.h, and -rmbootcode's and
// -rdh's own here) check the words and store them in the option table; the
// execs hand them to the boot-settings engine (settings/boot_settings.h)
// and the factory restore (settings/factory_defaults.h), then save the port
// so that the change is on the adapter when the command ends. The port is
// the -I value; an exec finds its port again and refuses an empty slot.
#ifndef NARL_CLI_BOOT_COMMANDS_H
#define NARL_CLI_BOOT_COMMANDS_H

#include <cstdint>

// -binfo port: the boot settings of the port, then the step pause. 0, or
// 113 when the display fails.
uint32_t cl_BootcodeDisp();

// -bootcodemode port mode: sets the -BOOTCODEMODE mode and saves the port.
// 100 for a mode the port does not take, 146 for a boot code too old for
// boot settings; else the engine's or the save's status.
uint32_t cl_Bootcodemode();

// -pbootcode / -sbootcode port target lun: chooses the primary / secondary
// boot target and LUN and saves the port. 103 for an empty slot, 117 for a
// target ID the port cannot boot from (512 and above on a K7Q-family port,
// 64 and above on others, and every ID above 127, which the boot target
// byte cannot name); else the engine's or the save's status.
uint32_t cl_pBootcode();
uint32_t cl_sBootcode();

// -cpbootcode / -csbootcode port: clears the primary / secondary boot
// target and saves the port.
uint32_t cl_clearPriBootcode();
uint32_t cl_clearSecBootcode();

// -sbootcodecid port id: the DHCP alternate client ID (at most 7
// characters, checked by the params function), then the port save.
uint32_t cl_sBootcodecid();

// -sbootcodevid port id: the DHCP vendor ID (at most 8 characters). Only a
// K7Q-family or Zelvra port whose configuration does not suppress it takes
// one; on any other the request is traced and answered 0. Prints
// "Successfully updated Vendor ID." or "Fails to update Vendor ID.".
uint32_t cl_sBootcodevid();

// -rmbootcode port: erases the port's boot-code image. 103 without words;
// the port's set or check failure.
uint32_t cl_RmBootcode_params(uint32_t count, char **words);
// 0; 99 with the library's text when the erase fails; 103 for an empty slot.
uint32_t cl_RmBootcode();

// -rdh port letters: exactly two words ("Too few parameters." or "Too many
// parameters.", 100), the port, and the letters (A, or each of F N I T C V
// at most once) upper-cased into -RESTOREDEFAULTS.
uint32_t cl_restoreDefaults_params(uint32_t count, char **words);
// 100 without a port value, 113 for an empty slot, 168 on a 7300 port (which
// has -rdf instead); else restoreDefaults_Implemention's status.
uint32_t cl_restoreDefaults();

#endif  // NARL_CLI_BOOT_COMMANDS_H
