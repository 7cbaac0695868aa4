// The option table: set and check accessors by row, the port index, the
// list parser of the import destinations and the per-request reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "hba/port_table.h"
#include "support/case_names.h"
#include "support/console_input.h"
#include "support/run_process.h"
#include "support/trace_capture.h"

namespace {

// Exercises the option table row by row: values go in through set accessors or the argument
// parser, and the check accessors then judge what the rows hold. The table, the port table, the
// current port and the session switches are process-wide, so every test starts and ends by
// emptying them. A set result of 100 means the text was refused. A set result of 0 only means it
// was taken, and the check may still reject it by range, by the port in use or by other options.
// Tests that need a port put one in with addPort.
class OptionTable : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        appTraceSetSilent(1);  // prompts stay off the test's console
        clearAll();
    }
    // The port entries belong to the table while a test runs, so they are freed here and each slot
    // is nulled. The current port is reset too, otherwise a later test could start with an index
    // whose entry is gone. Empty slots need no test because free accepts NULL.
    void TearDown() override {
        clearAll();
        for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
            std::free(HBA_hbaTable[slot]);
            HBA_hbaTable[slot] = nullptr;
        }
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        appTraceInit();
    }
    // paramTableFreeRequestValues keeps the pause, field output and interactive switches, so those
    // three are cleared one by one. Without that, a switch set in one test or loop turn would
    // still be on in the next.
    static void clearAll() {
        paramTableFreeRequestValues();
        setPause("off");
        std::free(paramTable[PT_FLD].value);
        paramTable[PT_FLD].value = nullptr;
        paramSetInteractiveValue(nullptr);
    }
    // A discovered port in slot, with its own slot number.
    static hbaEntry_t *addPort(uint32_t slot) {
        auto *entry = static_cast<hbaEntry_t *>(std::calloc(1, sizeof(hbaEntry_t)));
        entry->tableInst = static_cast<int32_t>(slot);
        HBA_hbaTable[slot] = entry;
        return entry;
    }
    static uint32_t number(uint32_t index) {
        // If optionNumber fails and leaves the value alone, this odd start value is returned, so
        // the caller's comparison fails as well instead of matching a plausible 0.
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(optionNumber(index, &value)) << paramTable[index].name;
        return value;
    }
};

// The other tests index paramTable directly by row id, which works only while each id equals its
// position. The end row is found by its id and not by a null name, since ordinary rows may have no
// name.
TEST_F(OptionTable, RowsSitAtTheirIdsAndNoneIsSettableByName) {
    uint32_t rows = 0;
    for (; paramTable[rows].id != PARAM_END_ID; ++rows) {
        EXPECT_EQ(paramTable[rows].id, rows);
        EXPECT_EQ(paramTable[rows].flags, PARAM_FLAGS_NOT_SETTABLE) << paramTable[rows].name;
        int32_t found = 0;
        if (paramTable[rows].name != nullptr) {
            EXPECT_EQ(paramFindSettable(paramTable, paramTable[rows].name, &found), 100u);
        }
    }
    EXPECT_EQ(rows, static_cast<uint32_t>(PT_ROW_COUNT));
    // After the loop the index stands on the end row, which is a row with a name of its own and is
    // not counted in PT_ROW_COUNT.
    EXPECT_STREQ(paramTable[rows].name, "-y");
    EXPECT_STREQ(paramTable[PT_HBA_DELAYED_ACK].keyword, "HBADELACK");
    // The keyword here is the four-letter text NULL, not a null pointer.
    EXPECT_STREQ(paramTable[PT_LNKSPD].keyword, "NULL");
}

// Set and check results are kept apart because the two steps refuse different things. For PT_TGT,
// "12a" fails in set with 100 and the check then reports 1 for the empty row, while "512" is
// stored with 0 and only the check answers 1.
struct SetCheckCase {
    const char *name;
    uint32_t row;
    const char *text;
    uint32_t setResult;
    uint32_t checkResult;
};

// googletest finds this overload by argument-dependent lookup and prints a case by its name
// instead of its raw bytes. Parameterized test names must be unique and made of letters, digits or
// underscores, so the case names keep to that.
void PrintTo(const SetCheckCase &c, std::ostream *out) { *out << c.name; }

class OptionSetCheck : public OptionTable, public ::testing::WithParamInterface<SetCheckCase> {};

TEST_P(OptionSetCheck, SetThenCheck) {
    const SetCheckCase &c = GetParam();
    paramEntry_t &row = paramTable[c.row];
    ASSERT_NE(row.set, nullptr);
    EXPECT_EQ(row.set(c.text), c.setResult) << row.name << " " << c.text;
    // Only a refusal says something about the stored value. Success does not promise one: the
    // obsolete DNS row returns 0 and stays empty.
    if (c.setResult != 0) {
        EXPECT_EQ(row.value, nullptr) << "a refused text leaves no value";
    }
    ASSERT_NE(row.check, nullptr);
    // The check also runs after a refusal, to pin what each row says about a missing value: 1 for
    // PT_TGT, 100 for PT_CNT, and 0 for PT_SOURCEHBA, which may be left out.
    EXPECT_EQ(row.check(), c.checkResult) << row.name << " " << c.text;
}

// Ranges are pinned by neighbouring values, such as 64000 accepted and 64001 refused for PT_PSIZE.
// The two group rows differ: restore letters may be lower case or absent, while import letters
// must be capitals and B needs T beside it. Each case gets a fresh fixture, so none sees another's
// value.
INSTANTIATE_TEST_SUITE_P(
    ByRow, OptionSetCheck,
    ::testing::Values(
        // Number rows: digits only; a refused text leaves the row empty,
        // which the checks that answer 1 report as missing.
        SetCheckCase{"TargetIdAtTheLimit", PT_TGT, "511", 0, 0},
        SetCheckCase{"TargetIdAboveTheLimit", PT_TGT, "512", 0, 1},
        SetCheckCase{"TargetIdWithALetter", PT_TGT, "12a", 100, 1},
        SetCheckCase{"EmptyLun", PT_LUN, "", 100, 1},
        SetCheckCase{"LunWithLeadingZeros", PT_LUN, "0007", 0, 0},
        SetCheckCase{"TargetInstanceAtTheLimit", PT_STINST, "511", 0, 0},
        SetCheckCase{"TargetInstanceAboveTheLimit", PT_STINST, "512", 0, 100},
        SetCheckCase{"TestPatternZero", PT_RWPAT, "0", 0, 100},
        SetCheckCase{"TestPatternAtTheTop", PT_RWPAT, "4", 0, 0},
        SetCheckCase{"TestPatternAboveRange", PT_RWPAT, "5", 0, 100},
        SetCheckCase{"PacketSizeZero", PT_PSIZE, "0", 0, 100},
        SetCheckCase{"PacketSizeAtTheLimit", PT_PSIZE, "64000", 0, 0},
        SetCheckCase{"PacketSizeAboveTheLimit", PT_PSIZE, "64001", 0, 100},
        SetCheckCase{"Ipv6AddressFlagAtTheTop", PT_V6ADDRFLAG, "3", 0, 0},
        SetCheckCase{"Ipv6AddressFlagAboveRange", PT_V6ADDRFLAG, "4", 0, 100},
        SetCheckCase{"IsnsPortAtTheTop", PT_ISNSPORT, "65535", 0, 0},
        SetCheckCase{"IsnsPortAboveRange", PT_ISNSPORT, "65536", 0, 100},
        SetCheckCase{"SourceAddressTypeAtTheTop", PT_SRCADD, "3", 0, 0},
        SetCheckCase{"SourceAddressTypeAboveRange", PT_SRCADD, "4", 0, 100},
        SetCheckCase{"ChapEntryInHexOn", PT_CEINHEX, "1", 0, 0},
        SetCheckCase{"ChapEntryInHexAboveOne", PT_CEINHEX, "2", 0, 100},
        // Without a port the CHAP table holds 128 entries.
        SetCheckCase{"ChapEntryAtTheTableSize", PT_CE, "128", 0, 0},
        SetCheckCase{"ChapEntryBeyondTheTable", PT_CE, "129", 0, 1},
        SetCheckCase{"IscsiPortNotANumber", PT_PORT, "x", 100, 1},
        SetCheckCase{"CountPlain", PT_CNT, "3", 0, 0},
        SetCheckCase{"CountNegative", PT_CNT, "-3", 100, 100},
        SetCheckCase{"SourcePortNotANumber", PT_SOURCEHBA, "x", 100, 0},
        // Text rows.
        SetCheckCase{"VendorIdOfEightCharacters", PT_VENDORID, "12345678", 0, 0},
        SetCheckCase{"VendorIdOfNineCharacters", PT_VENDORID, "123456789", 0, 100},
        SetCheckCase{"ClientIdOfSevenCharacters", PT_CLIENTID, "1234567", 0, 0},
        SetCheckCase{"ClientIdOfEightCharacters", PT_CLIENTID, "12345678", 0, 100},
        SetCheckCase{"RestoreGroupsInLowerCase", PT_RESTOREDEFAULTS, "fn", 0, 0},
        SetCheckCase{"RestoreAllWithAGroup", PT_RESTOREDEFAULTS, "AF", 0, 100},
        SetCheckCase{"RestoreOneGroupTwice", PT_RESTOREDEFAULTS, "FF", 0, 100},
        SetCheckCase{"RestoreAllInLowerCase", PT_RESTOREDEFAULTS, "a", 0, 0},
        SetCheckCase{"RestoreEveryGroup", PT_RESTOREDEFAULTS, "FNITCV", 0, 0},
        SetCheckCase{"RestoreUnknownGroup", PT_RESTOREDEFAULTS, "B", 0, 100},
        SetCheckCase{"RestoreNoGroup", PT_RESTOREDEFAULTS, "", 0, 0},
        SetCheckCase{"ImportBootWithoutTargets", PT_IMPORTPARAMS, "B", 0, 100},
        SetCheckCase{"ImportBootWithTargets", PT_IMPORTPARAMS, "TB", 0, 0},
        SetCheckCase{"ImportAll", PT_IMPORTPARAMS, "A", 0, 0},
        SetCheckCase{"ImportGroupInLowerCase", PT_IMPORTPARAMS, "t", 0, 100},
        SetCheckCase{"ImportOneGroupTwice", PT_IMPORTPARAMS, "HH", 0, 100},
        SetCheckCase{"ImportEveryGroup", PT_IMPORTPARAMS, "HFNITCB", 0, 0},
        SetCheckCase{"FirmwareWithoutReset", PT_RESNORES, "NoReset", 0, 0},
        SetCheckCase{"FirmwareResetInCapitals", PT_RESNORES, "RESET", 0, 0},
        SetCheckCase{"FirmwareRebootIsNoResetOption", PT_RESNORES, "reboot", 0, 100},
        SetCheckCase{"DestinationsAll", PT_LISTOFDESTINATIONHBA, "All", 0, 0},
        SetCheckCase{"DestinationsWithBothSeparators", PT_LISTOFDESTINATIONHBA, "0,2;5", 0, 0},
        SetCheckCase{"DestinationNotANumber", PT_LISTOFDESTINATIONHBA, "x", 0, 100},
        SetCheckCase{"DestinationNegative", PT_LISTOFDESTINATIONHBA, "-1", 0, 100},
        SetCheckCase{"IpAddress", PT_IP, "10.0.0.1", 0, 0},
        SetCheckCase{"IpAddressWithoutText", PT_IP, nullptr, 100, 100},
        SetCheckCase{"CrashFileName", PT_CRASHFILE, "crash.bin", 0, 0},
        // On/off rows take exactly "on" or "off".
        SetCheckCase{"AutoNegotiationOff", PT_AUTONEG, "off", 0, 0},
        SetCheckCase{"AutoNegotiationInCapitals", PT_AUTONEG, "ON", 100, 100},
        SetCheckCase{"FlowControlOn", PT_FLOW, "on", 0, 0},
        // Switch rows hold a value whatever the text.
        SetCheckCase{"StopSwitchWithoutText", PT_STOP, "", 0, 0},
        SetCheckCase{"ExternalLoopbackSwitchWithOn", PT_EXTLB, "on", 0, 0},
        SetCheckCase{"DisableIpv6SwitchWithAnyText", PT_DISN6, "x", 0, 0},
        // The obsolete DNS option accepts anything and keeps nothing.
        SetCheckCase{"ObsoleteDnsServer", PT_IPDNS, "10.0.0.9", 0, 0}),
    testsupport::NameFromPrintTo());

TEST_F(OptionTable, RefusedTextsLeaveNoValueBehind) {
    // A value given earlier is gone too: the row does not fall back to it.
    ASSERT_EQ(setTGT("7"), 0u);
    EXPECT_EQ(setTGT("7x"), 100u);
    EXPECT_EQ(optionIsSet(PT_TGT), 0);
    EXPECT_EQ(checkTGT(), 1u);
}

TEST_F(OptionTable, ATextLongerThanARowHoldsIsRefusedRatherThanCut) {
    // 127 characters is the longest text the row takes; adding one makes 128 and is refused. The
    // refusal also drops the 127-character name stored just before, so no shortened or stale file
    // name remains.
    const std::string name(127, 'f');
    ASSERT_EQ(app_setSaveHost(name.c_str()), 0u);
    EXPECT_EQ(std::string(optionText(PT_SAVEFILE)), name);
    const std::string longer = name + "g";
    EXPECT_EQ(app_setSaveHost(longer.c_str()), 100u);
    EXPECT_EQ(optionText(PT_SAVEFILE), nullptr);
}

TEST_F(OptionTable, TextsWithControlCharactersAreRefused) {
    // SetUp silenced the trace output, and this test compares the printed messages, so it is
    // switched back on first.
    appTraceSetSilent(0);
    testsupport::TraceCapture capture;
    ASSERT_EQ(app_setINAME("iqn.2001-04.example:host"), 0u);
    EXPECT_EQ(app_setINAME("iqn.2001-04.example:a\nforged line"), 100u);
    EXPECT_EQ(optionText(PT_INAME), nullptr) << "the earlier name is gone too";
    EXPECT_EQ(app_checkINAME(), 100u);
    EXPECT_EQ(app_setSaveHost("file\x1B"), 100u);
    // The comparison covers the whole output, so it also shows that the accepted name and the
    // failing app_checkINAME print nothing. The offending character appears as a hex code and is
    // not echoed, which keeps a newline in the text from starting a line of its own.
    EXPECT_EQ(capture.text(),
              "Error: -INAME refused: it holds the control character 0x0A\n"
              "Error: -SAVEFILE refused: it holds the control character 0x1B\n");
}

TEST_F(OptionTable, RestoreLettersAreStoredInUpperCase) {
    char letters[] = "fn";
    ASSERT_EQ(app_setRestoreDefaults(letters), 0u);
    // Code that reads the row gets capitals whatever case was typed: "fn" is stored as "FN".
    EXPECT_STREQ(optionText(PT_RESTOREDEFAULTS), "FN");
}

// All accessors of this option report success, so a caller cannot learn from the results that
// nothing was stored; only optionIsSet shows it.
TEST_F(OptionTable, ObsoleteDnsOptionStoresNothing) {
    EXPECT_EQ(setIPDNS_obsolete("10.0.0.9"), 0u);
    EXPECT_EQ(optionIsSet(PT_IPDNS), 0);
    EXPECT_EQ(readIPDNS_obsolete(), 0u);
}

// setCoreFile writes to the PT_NVRAMFILE row and checkCoreFile reads it back from there, so
// PT_COREDUMP stays empty. Setting either file name therefore replaces the other.
TEST_F(OptionTable, CoreDumpAndNvramFileShareOneValue) {
    ASSERT_EQ(setCoreFile("core.bin"), 0u);
    EXPECT_STREQ(optionText(PT_NVRAMFILE), "core.bin");
    EXPECT_EQ(optionIsSet(PT_COREDUMP), 0);
    EXPECT_EQ(checkCoreFile(), 0u);
    clearAll();
    EXPECT_EQ(checkCoreFile(), 100u);
    EXPECT_EQ(checkNVRAMFile(), 0u);  // the NVRAM file check accepts anything
}

// The setters take a path without looking at the disk; the file is looked for in the check. That
// gives three answers: 100 when no path was given, 110 when the path is not an existing file, and
// 0 otherwise.
TEST_F(OptionTable, ImageFilesMustExist) {
    testsupport::TempDir dir;
    const std::string present = (dir.path() / "image.bin").string();
    testsupport::writeFile(present, "x");
    const std::string missing = (dir.path() / "none.bin").string();
    struct {
        paramSetFn set;
        paramCheckFn check;
    } const rows[] = {{setFWFile, checkFWFile},
                      {setBootcodeFile, checkBootcodeFile},
                      {setROMFile, checkROMFile}};
    for (const auto &r : rows) {
        clearAll();
        EXPECT_EQ(r.check(), 100u) << "no value";
        ASSERT_EQ(r.set(present.c_str()), 0u);
        EXPECT_EQ(r.check(), 0u);
        ASSERT_EQ(r.set(missing.c_str()), 0u);
        EXPECT_EQ(r.check(), 110u);
        ASSERT_EQ(r.set(dir.path().c_str()), 0u);
        EXPECT_EQ(r.check(), 110u) << "a folder is no image";
    }
}

// The steps build on each other: the NULL text is tried while the switch is on, so that leaving it
// unchanged can be told from switching it off.
TEST_F(OptionTable, PauseSwitchFollowsItsText) {
    EXPECT_EQ(checkPause(), 100u);
    EXPECT_EQ(setPause("on"), 0u);
    EXPECT_EQ(checkPause(), 0u);
    EXPECT_EQ(setPause(nullptr), 0u);
    EXPECT_EQ(checkPause(), 0u) << "a NULL text changes nothing";
    EXPECT_EQ(setPause("off"), 0u);
    EXPECT_EQ(checkPause(), 100u);
    EXPECT_EQ(setPause("only"), 0u);
    EXPECT_EQ(checkPause(), 0u) << "the first two characters decide";
}

TEST_F(OptionTable, SwitchOptionsOnTheCommandLineTakeNoWord) {
    char program[] = "tavex", pa[] = "-PA", fld[] = "-FLD", word[] = "5";
    char *argv[] = {program, pa, fld, word};
    int32_t index = 1;
    EXPECT_EQ(parseArgsOption(paramTable, argv[1], 4, argv, &index), 0u);
    // The index still points at -PA itself, so the parser consumed nothing after it and the
    // caller's next step lands on -FLD. In the same way the "5" after -FLD is not taken as its
    // value.
    EXPECT_EQ(index, 1);
    index = 2;
    EXPECT_EQ(parseArgsOption(paramTable, argv[2], 4, argv, &index), 0u);
    EXPECT_EQ(checkPause(), 0u);
    EXPECT_EQ(checkFieldOutput(), 0u);
}

TEST_F(OptionTable, RowsWithoutSetAccessorCannotBeGivenOnTheCommandLine) {
    // The parser answers 100 for these rows even with a word following. For -U this means
    // interactive mode cannot be turned on from the command line, which the last expectation
    // confirms.
    for (const char *name : {"-U", "-C", "-CN", "-CS", "HBA_Alias"}) {
        char program[] = "tavex", value[] = "x";
        char *argv[] = {program, const_cast<char *>(name), value};
        int32_t index = 1;
        EXPECT_EQ(parseArgsOption(paramTable, name, 3, argv, &index), 100u) << name;
    }
    EXPECT_EQ(paramIsInteractiveMode(), 0);
}

TEST_F(OptionTable, InteractiveSwitchLivesInTheURow) {
    paramSetInteractiveValue("on");
    // Addresses are compared here, not texts: the getter hands out the pointer held in the row,
    // not a copy.
    EXPECT_EQ(paramTable[PT_U].value, static_cast<const void *>(paramGetInteractiveValue()));
    EXPECT_EQ(paramIsInteractiveMode(), 1);
    paramFreeValues(paramTable);  // what the menu engine does after an item
    EXPECT_EQ(paramIsInteractiveMode(), 1);
    paramSetInteractiveValue(nullptr);
    EXPECT_EQ(paramTable[PT_U].value, nullptr);
}

// The rows -U, -PA and -FLD are the session's switches: whatever the table
// does to a row's value is what every layer reads through core, and the
// rows check with core's own checks.
TEST_F(OptionTable, SwitchRowsAreTheSessionModes) {
    EXPECT_EQ(paramTable[PT_PA].check, &checkPause);
    EXPECT_EQ(paramTable[PT_FLD].check, &checkFieldOutput);

    char program[] = "tavex", pa[] = "-PA", fld[] = "-FLD";
    char *argv[] = {program, pa, fld};
    // -FLD is parsed before -PA so that checkPause can be seen still failing in between, which
    // shows that the two switches do not affect each other.
    int32_t index = 2;
    ASSERT_EQ(parseArgsOption(paramTable, argv[2], 3, argv, &index), 0u);
    EXPECT_NE(paramTable[PT_FLD].value, nullptr);
    EXPECT_EQ(checkFieldOutput(), 0u);
    EXPECT_EQ(checkPause(), 100u);
    index = 1;
    ASSERT_EQ(parseArgsOption(paramTable, argv[1], 3, argv, &index), 0u);
    EXPECT_EQ(checkPause(), 0u);

    // Cleared in the row itself, as tests and the per-request clean-up do.
    std::free(paramTable[PT_FLD].value);
    // The row must be nulled after the free: the checks look at this pointer, and clearAll frees
    // it again in TearDown.
    paramTable[PT_FLD].value = nullptr;
    EXPECT_EQ(checkFieldOutput(), 100u);
    std::free(paramTable[PT_PA].value);
    paramTable[PT_PA].value = nullptr;
    EXPECT_EQ(checkPause(), 100u);

    // This buffer is static and not from the heap, so the row is set back to null before the test
    // ends and nothing tries to free it.
    static char on[] = "on";
    paramTable[PT_U].value = on;
    EXPECT_EQ(paramIsInteractiveMode(), 1);
    EXPECT_EQ(paramGetInteractiveValue(), on);
    paramTable[PT_U].value = nullptr;
    EXPECT_EQ(paramIsInteractiveMode(), 0);
}

// With slots 0 and 1 filled, "2", "31" and "32" are stored by the setter and refused by the check,
// whether the slot is empty or beyond the table. Only text that is no number, or NULL, already
// fails in the setter.
TEST_F(OptionTable, PortIndexMustNameADiscoveredPort) {
    addPort(0);
    addPort(1);
    struct {
        const char *text;
        uint32_t setResult;
        uint32_t checkResult;
    } const cases[] = {
        {"0", 0, 0}, {"1", 0, 0}, {"2", 0, 100}, {"31", 0, 100},
        {"32", 0, 100}, {"x", 100, 100}, {nullptr, 100, 100},
    };
    for (const auto &c : cases) {
        clearAll();
        EXPECT_EQ(setInstParam(c.text), c.setResult) << (c.text ? c.text : "NULL");
        EXPECT_EQ(checkInstParam(), c.checkResult) << (c.text ? c.text : "NULL");
    }
    ASSERT_EQ(setInstParam("1"), 0u);
    EXPECT_EQ(HBA_getCurrentInstance(), 1u) << "the given port becomes the current one";
    EXPECT_EQ(checkInstParam(), 0u);
    EXPECT_EQ(number(PT_I), 1u);
}

TEST_F(OptionTable, NoPortsMeansNoPortIndexIsAccepted) {
    ASSERT_EQ(setInstParam("0"), 0u);
    EXPECT_EQ(checkInstParam(), 100u);
}

// Menu answers are one higher than the slot: 1 gives slot 0, 32 gives slot 31, and 0 has no slot.
// Values passed to setInstParam are the slot numbers themselves, so the closing "0" would be
// refused if it were still treated as a menu answer.
TEST_F(OptionTable, MenuAnswersCountFromOne) {
    addPort(0);
    addPort(31);
    testsupport::ConsoleInput console("1\n");
    EXPECT_EQ(readInstParam(), 0u);
    EXPECT_EQ(number(PT_I), 0u) << "answer 1 selects the port in slot 0";
    console.feed("0\n");
    EXPECT_EQ(readInstParam(), 100u);
    console.feed("32\n");
    EXPECT_EQ(readInstParam(), 0u);
    EXPECT_EQ(number(PT_I), 31u) << "the last slot can be chosen as well";
    // The mark of a menu answer lasts for one check only.
    ASSERT_EQ(setInstParam("0"), 0u);
    EXPECT_EQ(checkInstParam(), 0u);
    EXPECT_EQ(number(PT_I), 0u);
}

// The speed is accepted only with auto-negotiation explicitly "off", port type 1 and exactly "10"
// or "100". Leaving auto-negotiation out counts against it, and "010" is refused although its
// number is 10.
TEST_F(OptionTable, LinkSpeedNeedsACopperPortThatDoesNotNegotiate) {
    hbaEntry_t *port = addPort(0);
    port->PortalInfo.Type = 1;
    HBA_setCurrentInstance(0);
    struct {
        const char *autoNeg;  // nullptr: not given
        const char *speed;
        uint16_t portType;
        uint32_t result;
    } const cases[] = {
        {"off", "100", 1, 0}, {"off", "10", 1, 0},   {"on", "100", 1, 100},
        {nullptr, "10", 1, 100}, {"off", "1000", 1, 100}, {"off", "010", 1, 100},
        {"off", "100", 2, 100},
    };
    for (const auto &c : cases) {
        // Clearing in each turn keeps the case without auto-negotiation from seeing the "on" of
        // the case before it.
        clearAll();
        port->PortalInfo.Type = c.portType;
        if (c.autoNeg != nullptr) {
            ASSERT_EQ(setAutoNeg(c.autoNeg), 0u);
        }
        ASSERT_EQ(setLinkspeed(c.speed), 0u);
        EXPECT_EQ(checkLinkspeed(), c.result) << (c.autoNeg ? c.autoNeg : "-") << " " << c.speed;
    }
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    // The speed row still holds "100" from the last case, so both options have acceptable values
    // and the missing port is what the check refuses.
    ASSERT_EQ(setAutoNeg("off"), 0u);
    EXPECT_EQ(checkLinkspeed(), 100u) << "no current port";
}

// The accepted modes depend on the current port's DHCP bit. Without it mode 1 passes and mode 3
// fails; with it modes 1 to 5 pass, while 0 and 6 to 8 are refused. The setter takes all of these
// numbers.
TEST_F(OptionTable, BootcodeModesDependOnDhcpAndTheCard) {
    hbaEntry_t *port = addPort(0);
    EXPECT_EQ(app_setBootcodeMode("1"), 0u);
    EXPECT_EQ(app_checkBootcodeMode(), 100u) << "no current port";
    HBA_setCurrentInstance(0);
    // Without the port's settings DHCP counts as off.
    EXPECT_EQ(app_checkBootcodeMode(), 0u);
    ASSERT_EQ(app_setBootcodeMode("3"), 0u);
    EXPECT_EQ(app_checkBootcodeMode(), 100u);

    port->IFW = static_cast<hbaIFW_t *>(std::calloc(1, sizeof(hbaIFW_t)));
    port->IFW->IFW_image.DeviceInfo.TCPOptions = hbafw::TCPO_DHCP;
    for (uint32_t mode = 0; mode <= 8; ++mode) {
        ASSERT_EQ(app_setBootcodeMode(std::to_string(mode).c_str()), 0u);
        EXPECT_EQ(app_checkBootcodeMode(), mode >= 1 && mode <= 5 ? 0u : 100u) << mode;
    }
    // TearDown frees only the port entry, so the settings attached above are released here.
    std::free(port->IFW);
    port->IFW = nullptr;
}

// Commas and semicolons both separate, empty items are skipped and "5x" reads as 5, but a list
// without any number is invalid. A list longer than the given maximum is refused whole: "1,2,3"
// with a maximum of 2 does not yield the first two.
TEST_F(OptionTable, AllOrNumbersParsesTheDestinationList) {
    struct {
        const char *text;
        uint32_t max;
        uint32_t result;
        std::vector<int32_t> values;
    } const cases[] = {
        {"All", 32, OPT_LIST_ALL, {}},
        {"aLL", 32, OPT_LIST_ALL, {}},
        {"0,2;5", 32, 0, {0, 2, 5}},
        {"0", 32, 0, {0}},
        {"1,,2", 32, 0, {1, 2}},
        {"5x", 32, 0, {5}},
        {"x", 32, OPT_LIST_INVALID, {}},
        {"-1", 32, OPT_LIST_INVALID, {}},
        {"", 32, OPT_LIST_INVALID, {}},
        {nullptr, 32, OPT_LIST_INVALID, {}},
        {",;", 32, OPT_LIST_INVALID, {}},
        {"1,2,3", 2, OPT_LIST_INVALID, {}},
        {"99999999999", 32, OPT_LIST_INVALID, {}},
        {"alls", 32, OPT_LIST_INVALID, {}},
    };
    for (const auto &c : cases) {
        int32_t out[32] = {};
        uint32_t count = 99;
        const uint32_t result = app_ALL_or_numberS(c.text, out, c.max, &count);
        const std::string label = c.text ? c.text : "NULL";
        EXPECT_EQ(result, c.result) << label;
        if (result == 0) {
            // This has to stop the test on a mismatch, because the next line uses count to read
            // from the 32-element array.
            ASSERT_EQ(count, c.values.size()) << label;
            EXPECT_EQ(std::vector<int32_t>(out, out + count), c.values) << label;
        }
    }
    // Only the first 160 characters are read.
    const std::string longList = std::string(159, '0') + ",7";
    int32_t out[32] = {};
    uint32_t count = 0;
    EXPECT_EQ(app_ALL_or_numberS(longList.c_str(), out, 32, &count), 0u);
    EXPECT_EQ(count, 1u);
}

// Rows of several kinds are filled first, so that finding them empty afterwards means the reset
// did it. The three switches must survive because they belong to the whole session and not to one
// request.
TEST_F(OptionTable, RequestResetKeepsOnlyTheProcessWideSwitches) {
    addPort(0);
    ASSERT_EQ(setInstParam("0"), 0u);
    ASSERT_EQ(setTGT("5"), 0u);
    ASSERT_EQ(setCount("3"), 0u);
    ASSERT_EQ(setStop("on"), 0u);
    ASSERT_EQ(setCHAPEntryParam("3"), 0u);
    ASSERT_EQ(setConnErrFile("a.txt"), 0u);
    ASSERT_EQ(setAutoNeg("off"), 0u);
    ASSERT_EQ(setPause("on"), 0u);
    ASSERT_EQ(setFieldOutput("on"), 0u);
    paramSetInteractiveValue("on");

    paramTableFreeRequestValues();

    for (uint32_t index = 0; index < PT_ROW_COUNT; ++index) {
        // These three rows are left out of the loop and verified below through the session's own
        // checks.
        if (index == PT_PA || index == PT_FLD || index == PT_U) continue;
        EXPECT_EQ(optionIsSet(index), 0) << paramTable[index].name;
    }
    EXPECT_EQ(checkPause(), 0u);
    EXPECT_EQ(checkFieldOutput(), 0u);
    EXPECT_EQ(paramIsInteractiveMode(), 1);
}

}  // namespace
