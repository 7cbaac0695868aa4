// The target and LUN commands of the command line: the target displays
// (-t, -tp, -ps, -ts, -tf, -tr, -tb, -tds1, -pad), the LUN displays (-l,
// -la), binding and unbinding (-pb, -pu, -px), disabling and enabling a
// target (-pdt, -pet) and the add of a persistent target (-pa).
//
// This module owns only the command-line side: it checks and stores the
// positional words (params functions), tests the driver-level feature
// gates, picks the port from the -I option or walks every filled slot 0 to
// 31 in order, and calls the target subsystem (src/targets) for the work.
// The target is the value of -TGT, a LUN that of -LUN. The commands that
// change targets write them to the adapter at once (hbaTgt_saveTgtsByHBA);
// the target rows they set for an add are released on every path, so that
// nothing reaches a later request.
//
// Output goes through the print routine at level 0 unless said otherwise;
// "the step pause" is the menu pause while -PA is set.
#ifndef NARL_CLI_TARGET_COMMANDS_H
#define NARL_CLI_TARGET_COMMANDS_H

#include <cstdint>

// ---- Params functions ------------------------------------------------------

// -pb, -pu: exactly "port target" (else 100); the port's and the target's
// set and check, the first failure.
uint32_t cl_BindTgt_params(uint32_t count, char **words);
// -la: at most one word (else 100), then the optional port.
uint32_t cl_allluns_display_params(uint32_t count, char **words);
// -pa: exactly "port address" (else 100); the port, then the address into
// -IP (its set's status).
uint32_t cl_AddTarget_params(uint32_t count, char **words);
// -pdt, -pet: exactly "port target": no word "No HBA was specified.\n" and
// 103; one word "No TargetID was specified.\n" and 100 (at level 0 for
// -pdt, 50 for -pet); more "Number of parameters (%d) out of range.\n"
// (level 50) and 100; then the port and the target, the first failure.
uint32_t cl_logout_target_params(uint32_t count, char **words);
uint32_t cl_enable_target_params(uint32_t count, char **words);
// -tf, -tr: no word 0 (every port), more than one 100, else the port.
uint32_t cl_displayTF_params(uint32_t count, char **words);
uint32_t cl_displayTR_params(uint32_t count, char **words);

// ---- Displays ----------------------------------------------------------------

// -t: the parameter rows of the target, of every target of the port, or of
// target 0 of every port while each display answers 0; the step pause.
// 0 when the driver lacks the get-target feature.
uint32_t cl_DispTgtProp();
// -tp: as -t from the flash copy; without a port every target of every
// port. No feature gate.
uint32_t cl_DispTgtPropFromFlash();
// -ps: the persistent targets of every port (0), of the port, or the one
// target (117 for an ID that is no persistent one); the step pause.
uint32_t cl_DispBindTgt();
// -ts: every target of every port, of the port, or the one target; a port
// without targets counts as shown (0). 100 for an empty slot, 117 for an
// ID out of range; the step pause.
uint32_t cl_DispAllTgt();
// Every target of port slot inst with its summary: "inst %d No targets to
// display\n" and 112 when none is shown; the step pause.
uint32_t cl_DispAllTgts(uint32_t inst);
// -la: every target of the port, or of every port, with its LUNs. 113 for
// an empty slot, 172 without ports, else 0.
uint32_t cl_allluns_display();
// The targets of port slot inst that are shown, each with its LUNs: 112
// when none is shown, 113 for an empty slot; the step pause.
uint32_t cl_DispAllTgtsWithLUNs(uint32_t inst);
// -l: the LUNs (or the one LUN) of the target, read from the target. 103
// without a port, 114 without a target; else the load's status; the step
// pause.
uint32_t cl_lunDisp();
// -tf, -tr: every target the adapter holds in flash ('f') or running ('r'),
// of the port or of every port (172 without ports). 0.
uint32_t cl_displayTF();
uint32_t cl_displayTR();
// -tb, -tds1: the persistent targets that may be boot targets, of the port
// (the one target when given) or of every port; the step pause.
uint32_t cl_displayTB();
uint32_t cl_testDS1();
// -pad: makes the port current and lists its targets. 0.
uint32_t cl_list_targets();

// ---- Changes -------------------------------------------------------------------

// -pa: a persistent target at the -IP address (and -PORT, -INAME when
// given) on the port, written to the adapter. 100 without a port; the
// failure of a row, of the add or of the save.
uint32_t cl_AddTarget();
// -pb: the dynamic target becomes persistent (first free persistent slot)
// and is written. 100 for an ID that is no dynamic one.
uint32_t cl_BindTgt();
// -pu: the target is removed from the adapter. 117 for an ID that is no
// target of the port, 100 for a boot target that may not be edited.
uint32_t cl_UnBindTgt();
// -px: every editable target of the port is removed (boot targets that may
// not be edited are reported and kept). 0, the first failure other than
// 100, or 103 when the port goes away.
uint32_t cl_UnBindAllTgts();
// -pdt, -pet: disables (logs out) or enables the target. 0 when the driver
// lacks the set-target feature; -pet 100 without a port or target.
uint32_t cl_logout_target();
uint32_t cl_enable_target();

#endif  // NARL_CLI_TARGET_COMMANDS_H
