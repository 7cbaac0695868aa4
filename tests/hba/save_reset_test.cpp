// Saving and resetting against the software adapter: changes are made
// through the parameter tables as the editors make them, saved, and checked
// through the management library itself (flash, running address, its own
// call trace) and through a restarted library.
#include "hba/save_reset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "hba/adapter_wide_params.h"
#include "hba/boot_code.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba_test_support.h"
#include "os/os_test_hooks.h"
#include "save_reset_fixture.h"
#include "support/case_names.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace {

using namespace savetest;

// A plain function without arguments, so that it can stand in the failure table where other rows
// use a lambda. It works on port 0 alone and needs a discovery first, because the change goes into
// that port's model.
void changeAddress() { change(0, "IP_Address", kNewAddress); }

// ---- The whole save -----------------------------------------------------------------------------

TEST_F(SaveResetTest, SavedAddressReachesFlashAndOutlivesTheProcess) {
    discover();
    change(0, "IP_Address", kNewAddress);
    // An address on its own gets the plain changed mark. A setting such as KeepAliveTO raises it
    // to HBAFW_CHANGED_NEEDS_RESET, and the two marks are what later separates an ACB write from
    // an image write with a reset.
    EXPECT_EQ(port(0).IFW->modified, HBAFW_CHANGED);
    EXPECT_NE(HBA_checkForChanges(0), 0);

    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    // The view is read through a new handle and not from the port model, so a save that merely
    // updated the model would fail here. Its calls are reads and do not show up in the log's list
    // of writes.
    const AdapterView saved = readAdapter(0);
    EXPECT_EQ(ipv4(saved.flash.IPAddr), kNewAddress);
    EXPECT_EQ(ipv4(saved.portal.IPAddr), kNewAddress);  // the ACB was applied at once
    EXPECT_FALSE(log_.has("XRResetHBA")) << joined(log_.writes());
    EXPECT_TRUE(log_.has("XRDisableACB"));
    EXPECT_TRUE(sleeps_.requests().empty());  // the port was ready at the first look
    // The model was re-read: no pending change, the new address.
    EXPECT_EQ(HBA_checkForChanges(0), 0);
    EXPECT_EQ(modelAddress(0), kNewAddress);
    EXPECT_EQ(ipv4(readAdapter(1).flash.IPAddr), "192.0.2.11");  // the other port is untouched

    // After the restart the address can no longer come from the library's memory; it has to come
    // from what was stored in the test's state folder.
    xrm::control::restart();  // a new process
    EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr), kNewAddress);
}

TEST_F(SaveResetTest, NothingIsWrittenWhenNothingChanged) {
    discover();
    EXPECT_EQ(HBA_checkForChanges(0), 0);
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
}

// An editor of the current port whose dialogue input can end part way.
struct PortEditor {
    const char *name;
    // Returns 100 when the input ends inside the dialogue and something else when the dialogue was
    // completed.
    uint32_t (*edit)();
    const char *partAnswers;  // input ends before the dialogue does
    // The closing empty lines answer the questions that are left. The alias row has one real
    // answer and four empty ones, so a dialogue with more questions than that would run into the
    // end of input and give 100.
    const char *allAnswers;
    const char *write;        // the library call with which a save writes the answers
};

// Gives the group reader, which needs an argument, the argument-free form that the table's
// function pointer asks for.
uint32_t editIPv4Group() { return HBAParam_readGrp(HBA_GRP_IPV4_ADDRESS); }

TEST_F(SaveResetTest, AnAbandonedEditorLeavesNothingToSave) {
    // Each row edits a different store: the port's image, the adapter-level parameters with the
    // alias, and the link setting. Each goes out through a library call of its own, so a save that
    // is right for one says nothing about the others.
    const PortEditor editors[] = {
        {"firmware group", &editIPv4Group, "192.0.2.77\n255.255.0.0\n",
         "192.0.2.77\n255.255.0.0\n\n", "XRSetACB"},
        {"adapter-wide dialogue", &SHBA_ConfigureParams, "new alias\n", "new alias\n\n\n\n\n",
         "XRSetHBAAlias"},
        {"link editor", &HBA_configPortInfo, "off\n1\n", "off\n1\n\n",
         "XRSetAutoNegFlowCntlLinkSpd"},
    };
    for (const PortEditor &e : editors) {
        SCOPED_TRACE(e.name);
        discover();
        // Read anew in every pass, because the completed dialogue of an earlier row has already
        // changed the adapter: after the first row the address in flash is no longer 192.0.2.10.
        const AdapterView before = readAdapter(0);
        input(e.partAnswers);
        // The first answers were valid and had been taken when the input ended. The checks that
        // follow make sure that the editor worked on values it could drop and did not put them
        // into the model one by one.
        EXPECT_EQ(e.edit(), 100u);
        EXPECT_EQ(HBA_checkForChanges(0), 0);
        // The alias has a pending flag for the whole process, apart from the marks in the port's
        // model, so the check of the port's changes does not stand in for this one.
        EXPECT_EQ(getHbaAliasChanged(), 0u);
        EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
        EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
        const AdapterView after = readAdapter(0);
        // Comparing the raw bytes covers each field of the image, also those that the editor has
        // no question for.
        EXPECT_EQ(std::memcmp(&before.flash, &after.flash, sizeof before.flash), 0);
        EXPECT_EQ(std::memcmp(&before.level, &after.level, sizeof before.level), 0);
        EXPECT_EQ(before.link, after.link);

        // The second half starts from a freshly read model. The discovery also restarts the call
        // log, so the write looked for below must come from the completed dialogue.
        HBA_cleanHBATable();
        discover();
        input(e.allAnswers);
        EXPECT_NE(e.edit(), 100u);
        EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
        EXPECT_TRUE(log_.has(e.write)) << joined(log_.writes());
        HBA_cleanHBATable();
    }
}

// ---- The reset decision -------------------------------------------------------------------------

struct ResetCase {
    // Also serves as the name of the generated test, so it has to be unique and made of letters
    // and digits, as GoogleTest demands.
    const char *name;
    const char *host;                   // nullptr: the built-in host
    bool resetRowToo;                   // also change a setting that needs a reset
    bool bootOnOtherPort;               // boot from port 1 of the adapter is enabled
    // Handed to HBAFW_setSuppressReset before the save. The flag belongs to the process, not to
    // the port, and the fixture puts it back to 0 in TearDown.
    bool suppressReset;
    bool expectReset;
    bool runningFollows;                // the running port has the new address afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ResetCase. Without it a case would be printed as raw bytes and could not give the test its name.
void PrintTo(const ResetCase &c, std::ostream *out) { *out << c.name; }

// The fixture already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ResetDecisionTest : public SaveResetTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetDecisionTest, ResetsOnlyWhenNeededAndAllowed) {
    const ResetCase &c = GetParam();
    discover(c.host);
    change(0, "IP_Address", kNewAddress);
    // Applied as a second change to the same port, so one save has to carry both. The stricter
    // mark wins: the address could go through the ACB, but the timeout makes the save write the
    // image and ask for a reset.
    if (c.resetRowToo) change(0, "KeepAliveTO", "20");
    // Sets the flag in the model of the other port of the same adapter. A reset takes both ports
    // down, so the save of port 0 has to look at port 1 before it decides.
    if (c.bootOnOtherPort) enableBoot(1);
    HBAFW_setSuppressReset(c.suppressReset ? 1 : 0);

    // The status is 0 in every row: a reset that is refused or suppressed does not make the save a
    // failure, since the settings have reached flash.
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    const AdapterView after = readAdapter(0);
    EXPECT_EQ(ipv4(after.flash.IPAddr), kNewAddress);
    if (c.resetRowToo) {
        // The unary plus makes a plain int of the field, so the macro does not have to bind a
        // reference to a member of the library's structure.
        EXPECT_EQ(+after.flash.DeviceInfo.keepAliveTimeout, 20);
    }
    EXPECT_EQ(log_.has("XRResetHBA"), c.expectReset) << joined(log_.writes());
    EXPECT_EQ(printed("Resetting HBA.  This may take a few minutes."), c.expectReset);
    EXPECT_EQ(ipv4(after.portal.IPAddr) == kNewAddress, c.runningFollows);
    EXPECT_EQ(printed("BIOS/UEFI is enabled on iSCSI or FCoE"), c.bootOnOtherPort);
    // The model is in step with flash even where the running port is not: what waits for a reset
    // does not count as a pending change.
    EXPECT_EQ(HBA_checkForChanges(0), 0);
}

// The rows differ from the first by one or two conditions. The address alone is applied at once by
// the ACB; the same change on a 7300, which has no ACB, costs a reset. With boot enabled on port 1
// even the ACB route stops at flash, so the fifth row expects the new address stored, no reset and
// the old address running.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResetDecisionTest,
    ::testing::Values(
        ResetCase{"AddressAloneIsAppliedThroughTheAcb", nullptr, false, false, false, false, true},
        ResetCase{"ResetSettingGoesThroughImageAndReset", nullptr, true, false, false, true, true},
        ResetCase{"AdapterWithoutAcbIsReset", kHost7300, false, false, false, true, true},
        ResetCase{"BootOnOtherPortRefusesTheReset", nullptr, true, true, false, false, false},
        ResetCase{"BootOnOtherPortKeepsTheAcbForTheNextReset", nullptr, false, true, false, false,
                  false},
        ResetCase{"SuppressedResetSavesOnly", nullptr, true, false, true, false, false}),
    testsupport::NameFromPrintTo());

TEST_F(SaveResetTest, WaitsPollWithoutSleepingAndGiveUpAfterTheirAttempts) {
    discover();
    // The sleeps lie between the attempts, so there is one fewer than there are attempts: three
    // failing reads give three sleeps and success at the fourth look, and 32 failing attempts give
    // 31 sleeps, with none after the last. Both waits follow the same pattern with different
    // limits and intervals.
    const struct {
        uint32_t (*wait)(uint32_t);
        int failingReads;  // -1: the state never reads
        size_t sleeps;
        uint64_t interval;
        bool timedOut;
    } cases[] = {
        {HBA_waitAfterReset, 0, 0, 4000, false},
        {HBA_waitAfterReset, 3, 3, 4000, false},
        {HBA_waitAfterReset, -1, 31, 4000, true},  // 32 attempts
        {HBA_waitAfterACB, 2, 2, 1000, false},
        {HBA_waitAfterACB, -1, 69, 1000, true},    // 70 attempts
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "failing reads " << c.failingReads << ", interval "
                                          << c.interval);
        // A fault with count -1 does not run out by itself and would make the next row fail as
        // well.
        xrm::control::clearFaults();
        if (c.failingReads != 0)
            xrm::control::injectFault("XRGetHbaFWStateProps", 0, XRMGT_DEVICE_BUSY, c.failingReads);
        // Both recorders add up over the rows, so without clearing, the sleeps and the time-out
        // message of an earlier row would be taken for this one's.
        sleeps_.clear();
        capture_.clear();
        EXPECT_EQ(c.wait(0), c.timedOut ? NARL_STATUS_CORE_ERR_HBARESET : NARL_STATUS_SUCCESS);
        // One comparison checks the number of sleeps and the length of each. The round brackets
        // matter: with braces the vector would hold the two numbers themselves instead of that
        // many copies of the interval.
        EXPECT_EQ(sleeps_.requests(), std::vector<uint64_t>(c.sleeps, c.interval));
        EXPECT_TRUE(printed("inst 0 Waiting for port to be ready"));
        EXPECT_EQ(printed("Timedout waiting for card to return from reset"), c.timedOut);
    }
    // The built-in host has the instances 0 to 3, so 7 names no port. That is answered with 113,
    // which a caller can tell from a time-out.
    EXPECT_EQ(HBA_waitAfterReset(7), 113u);
    EXPECT_EQ(HBA_waitAfterACB(7), 113u);
}

TEST_F(SaveResetTest, ResetAfterSaveWaitsForBothPortsOfTheAdapter) {
    discover();
    // A setting that needs a reset, so that the save goes by way of XRResetHBA and not by the ACB.
    change(0, "KeepAliveTO", "20");
    // The fault is on port 1 while port 0 is the one being saved. Waiting for the saved port alone
    // would succeed at once and record no sleep.
    xrm::control::injectFault("XRGetHbaFWStateProps", 1, XRMGT_DEVICE_BUSY, 2);
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    EXPECT_TRUE(log_.has("XRResetHBA"));
    EXPECT_TRUE(printed("inst 0 Waiting for port to be ready"));
    EXPECT_TRUE(printed("inst 1 Waiting for port to be ready"));
    // Both sleeps belong to port 1, which answers at its third look. Port 0 is ready at its first
    // and adds none.
    EXPECT_EQ(sleeps_.requests(), std::vector<uint64_t>(2, 4000));
}

// The settings are written, but the port never becomes ready again: the
// save fails with 106 after the time-out, not with success.
TEST_F(SaveResetTest, PortThatNeverBecomesReadyFailsTheSaveWith106) {
    // Ports without iSNS: a setting of the 7300 is an image write and a
    // reset, an address of the 7330 one ACB write; each is one wait.
    constexpr char kHostWithoutIsns[] = R"({"adapters": [{"family": "7330", "serial": "DA75000601",
      "isns": false, "ports": [{"ipv4": "192.0.2.30", "subnetMask": "255.255.255.0"}]}]})";
    // The two rows reach the time-out by different routes, and the recorded intervals tell which
    // wait was running: 31 sleeps of 4000 belong to the reset, 69 of 1000 to the ACB. A save that
    // waited twice would show more.
    const struct {
        const char *name;
        const char *host;
        const char *row;
        const char *value;
        bool reset;
        std::vector<uint64_t> sleeps;
    } cases[] = {
        {"after the reset", kHost7300, "KeepAliveTO", "20", true,
         std::vector<uint64_t>(31, 4000)},
        {"after the ACB", kHostWithoutIsns, "IP_Address", kNewAddress, false,
         std::vector<uint64_t>(69, 1000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already run SetUp for this test and will run TearDown after it. Calling
        // them in this order keeps the pairs balanced and gives each row a state folder of its
        // own, without the faults, flags or stored addresses of the row before.
        TearDown();
        SetUp();
        discover(c.host);
        change(0, c.row, c.value);
        // Injected after the discovery and the change, so that the state reads fail for the save
        // alone. With count -1 the port stays busy through all attempts.
        xrm::control::injectFault("XRGetHbaFWStateProps", 0, XRMGT_DEVICE_BUSY, -1);
        EXPECT_EQ(HBA_SaveHBASettings(0), NARL_STATUS_CORE_ERR_HBARESET);
        EXPECT_TRUE(printed("Error: Timedout waiting for card to return from reset\n"))
            << capture_.text();
        EXPECT_EQ(log_.has("XRResetHBA"), c.reset) << joined(log_.writes());
        EXPECT_EQ(sleeps_.requests(), c.sleeps);
        // What was written stays written.
        const INITFW flash = readAdapter(0).flash;
        // Each row changed one setting, so just that one is looked for in flash; a failed wait
        // must not undo it.
        if (c.reset)
            EXPECT_EQ(+flash.DeviceInfo.keepAliveTimeout, 20);
        else
            EXPECT_EQ(ipv4(flash.IPAddr), kNewAddress);
    }
}

TEST_F(SaveResetTest, ResetNeedsAnAdministrator) {
    discover();
    // Taken away after the discovery, so that the refusal comes from the reset functions
    // themselves.
    oss_test::forceAdmin(0);
    HBA_setCurrentInstance(2);
    // An answer is waiting in case the menu item asks before it checks. With empty input it could
    // end with 100, the status for an abandoned question, and the test would not show the missing
    // privilege.
    input("y\n");
    // The lambdas capture nothing, so they convert to plain function pointers. The three entries
    // are different ways to the same reset, and each has to refuse on its own account.
    const struct {
        const char *name;
        uint32_t (*reset)();
    } cases[] = {
        {"reset", [] { return HBA_Reset(2); }},
        {"chip reset", [] { return HBA_Reset_impl(2, 1); }},
        {"menu item", [] { return HBA_bootHBA(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The message has to be printed anew by every entry; text left by the first would satisfy
        // the check for the other two.
        capture_.clear();
        EXPECT_EQ(c.reset(), NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION);
        EXPECT_TRUE(printed("Error: User not privileged for this operation.\n")) << capture_.text();
        EXPECT_FALSE(printed("Resetting HBA.")) << capture_.text();
    }
    // The log is not cleared between the rows, so this one look after the loop covers the three
    // attempts together.
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
    EXPECT_TRUE(sleeps_.requests().empty());
}

// A write that the state cannot take (a full disk answers every write so)
// is the library's failure: its own text and 102, not a failed open (104)
// or a failed image save.
TEST_F(SaveResetTest, WriteTheStateCannotTakeGivesTheLibrarysTextAnd102) {
    const struct {
        const char *name;
        const char *host;
        const char *call;
    } cases[] = {
        {"ACB of a port with iSNS", nullptr, "XRSetACB"},
        {"image", kHost7300, "XRSetInitFW"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        discover(c.host);
        changeAddress();
        xrm::control::injectFault(c.call, -1, XRMGT_PERSISTENT_STORAGE_ERROR, -1);
        // The status depends on the kind of failure and not just on the call. The same two calls
        // failing with XRMGT_DEVICE_BUSY give 104 for the ACB and 105 for the image, as the table
        // of part-way failures shows.
        EXPECT_EQ(HBA_SaveHBASettings(0), NARL_STATUS_CORE_ERR_XRMFAIL);
        // The expected text is fetched from the library, so the test asks for the library's own
        // wording and does not repeat it here.
        EXPECT_TRUE(printed("Error: " +
                            std::string(XRGetErrorStringiSCSI(XRMGT_PERSISTENT_STORAGE_ERROR)) +
                            "\n"))
            << capture_.text();
        EXPECT_FALSE(printed("Could not open HBA")) << capture_.text();
        EXPECT_FALSE(printed("Failed to save the InitFW values.")) << capture_.text();
        // Calls that fail are logged too, so a missing entry means that the iSNS write was not
        // even tried after the ACB had failed.
        EXPECT_FALSE(log_.has("XRSet_iSNSDiscoveryConfig")) << joined(log_.writes());
    }
}

// An adapter without adapter-level parameters stores none of them, so a
// save of them has nothing to reset for.
TEST_F(SaveResetTest, AdapterLevelParametersOfAnAdapterWithoutThemResetNothing) {
    discover(kHost7300);
    changeAdapterWide(0, "HBA_TCP_Max_Window_Size", "32768");
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    // The write is still sent to the library and succeeds. It is the decision to reset that must
    // take into account that this adapter keeps none of the values.
    EXPECT_TRUE(log_.has("XRSetHBALevelParams")) << joined(log_.calls());
    EXPECT_FALSE(log_.has("XRResetHBA")) << joined(log_.writes());
    // The pending mark has to go even though nothing was stored; otherwise every later save would
    // send the same parameters again.
    EXPECT_EQ(hbaParams_checkChanges(0), 0);
}

// ---- Failures part-way --------------------------------------------------------------------------

struct FailureCase {
    const char *name;
    const char *host;
    // Holds a plain function or a lambda, so that a row can make several changes before the one
    // save. It runs after the discovery, as the changes need a port model.
    std::function<void()> makeChanges;
    const char *call;  // the failing library call
    XRMGT_STATUS failure;
    uint32_t status;
    // A part of the expected output. Where it ends in 0x, the number that follows is left open.
    const char *message;
};

void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class SaveFailureTest : public SaveResetTest, public ::testing::WithParamInterface<FailureCase> {};

// The pattern is the same for each row: make the change, let one library call fail once, save,
// then compare the status, the message and the model with what the adapter holds.
TEST_P(SaveFailureTest, ReportsTheFailingStatus) {
    const FailureCase &c = GetParam();
    discover(c.host);
    c.makeChanges();
    // The changes are in the model by now but not yet in flash, so this is still the address from
    // before the save.
    const std::string before = ipv4(readAdapter(0).flash.IPAddr);
    // The count of 1 limits the fault to a single call, so the reads through the library that
    // follow are not disturbed.
    xrm::control::injectFault(c.call, 0, c.failure, 1);

    EXPECT_EQ(HBA_SaveHBASettings(0), c.status);
    EXPECT_TRUE(printed(c.message)) << capture_.text();
    EXPECT_FALSE(printed("Successfully"));
    // The re-read shows what the adapter really holds.
    EXPECT_EQ(modelAddress(0), ipv4(readAdapter(0).flash.IPAddr));
    // Just these two calls carry the address itself, so their failure leaves the old one in flash.
    // In the alias and iSNS rows the address was written before the failing call and stays. The
    // conversion to std::string makes this a comparison of text and not of pointers.
    if (std::string(c.call) == "XRSetInitFW" || std::string(c.call) == "XRSetACB") {
        EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr), before);
    }
}

// The first two rows fail in the same call and differ in its status: a busy device gives 105, an
// image that the library rejects gives 138. Failures of the later writes end in 125.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailureTest,
    ::testing::Values(
        FailureCase{"ImageWriteFails", kHost7300, changeAddress, "XRSetInitFW",
                    XRMGT_DEVICE_BUSY, 105, "Failed to save the InitFW values."},
        FailureCase{"ImageRefused", kHost7300, changeAddress, "XRSetInitFW",
                    XRMGT_INV_INITFW_DATA, 138, "InitFW values invalid. Save failed."},
        FailureCase{"AcbWriteFailsAndIsnsIsNotWritten", nullptr, changeAddress,
                    "XRSetACB", XRMGT_DEVICE_BUSY, 104,
                    "Error saving ISNS settings: Could not open HBA"},
        FailureCase{"AliasRefusedAfterTheAddressWasSaved", nullptr,
                    [] {
                        // Two separate stores are changed. The save writes the address first, so
                        // the refused alias decides the status although a part of the save has
                        // succeeded.
                        changeAddress();
                        changeAdapterWide(0, "HBA_Alias", "renamed adapter");
                    },
                    "XRSetHBAAlias", XRMGT_DEVICE_BUSY, 125, "XRSetHBAAlias return code = 0x"},
        FailureCase{"AdapterLevelParametersRefused", nullptr,
                    [] { changeAdapterWide(0, "HBA_TCP_Max_Window_Size", "32768"); },
                    "XRSetHBALevelParams", XRMGT_DEVICE_BUSY, 125,
                    "XRSetHBALevelParams return code = 0x"},
        FailureCase{"IsnsWriteFails", nullptr, changeAddress,
                    "XRSet_iSNSDiscoveryConfig", XRMGT_DEVICE_BUSY, 125,
                    "XRSet_iSNSDiscoveryConfig return code ret_isns=0x"},
        // Applying the table marks the image too, so its iSNS settings follow
        // the failed link write and are refused.
        FailureCase{"LinkWriteFailsAndIsnsIsNotWritten", nullptr,
                    [] { change(0, "Link_Speed", "3"); }, "XRSetAutoNegFlowCntlLinkSpd",
                    XRMGT_DEVICE_BUSY, 104,
                    "XRSetAutoNegFlowCntlLinkSpd return code = 0x"}),
    testsupport::NameFromPrintTo());

// ---- Refusals -----------------------------------------------------------------------------------

TEST_F(SaveResetTest, PortWithoutUsableAddressIsNotSavedAndKeepsItsChanges) {
    discover();
    // The parameter table takes this address without complaint, so the refusal has to come from
    // the save. KeepAliveTO is changed as well to show that a valid change is held back together
    // with the unusable address.
    change(0, "IP_Address", "0.0.0.0");
    change(0, "KeepAliveTO", "20");
    EXPECT_EQ(HBA_SaveHBASettings(0), 138u);
    EXPECT_TRUE(printed("There must always be a valid IP address configured before any save "
                        "operation to the card.\nSave operation abandoned.\n"));
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
    // Not re-read: the pending changes are still there to be mended.
    EXPECT_EQ(port(0).IFW->modified, HBAFW_CHANGED_NEEDS_RESET);
    EXPECT_EQ(modelAddress(0), "0.0.0.0");
    EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr), "192.0.2.10");
}

TEST_F(SaveResetTest, NonAdministratorGets169AndNothingIsWritten) {
    discover();
    change(0, "IP_Address", kNewAddress);
    changeAdapterWide(0, "HBA_Alias", "renamed adapter");
    // The privilege goes after the changes are made, so editing is allowed and the refusal belongs
    // to the save.
    oss_test::forceAdmin(0);
    EXPECT_EQ(HBA_SaveHBASettings(0), 169u);
    int resetNeeded = 0;
    // Saving a single port is tried directly as well, because it can be called without going
    // through the whole save and must make the same check.
    EXPECT_EQ(HBA_SavePort(&port(0), &resetNeeded), 169u);
    // The output argument stays at 0, so a caller that looks at it in spite of the failure does
    // not reset the adapter.
    EXPECT_EQ(resetNeeded, 0);
    EXPECT_TRUE(printed("User not privileged for this operation.\n"));
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
    EXPECT_NE(HBA_checkForChanges(0), 0);
    // The refused alias keeps its own pending flag, so a later save by an administrator still
    // writes it.
    EXPECT_EQ(getHbaAliasChanged(), 1u);
}

TEST_F(SaveResetTest, InvalidZioCountRefusesTheSave) {
    discover();
    INITFW &image = port(0).IFW->IFW_image;
    // With this bit set the count is checked, and 1 lies just below the lowest permitted value of
    // 2. The count of 16 further down is the upper end, which still has to pass.
    image.FWOptions = static_cast<uint16_t>(image.FWOptions | 0x4000);
    image.ZIO = 1;
    // The image is edited directly and not through the parameter table, so the mark has to be set
    // by hand; without it the save would find no change to write.
    port(0).IFW->modified = HBAFW_CHANGED_NEEDS_RESET;
    // HBAFW_CheckZIO takes no instance and looks at the current one, which is why the current
    // instance is set before each group of checks.
    HBA_setCurrentInstance(0);
    EXPECT_EQ(HBAFW_CheckZIO(), 1u);
    EXPECT_EQ(HBA_SaveHBASettings(0), 100u);
    EXPECT_TRUE(printed("If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\n"));
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());

    // Written through the reference taken at the start, which relies on the refused save leaving
    // the port's image where it was.
    image.ZIO = 16;
    EXPECT_EQ(HBAFW_CheckZIO(), 0u);
    HBA_setCurrentInstance(2);  // the K7Q family has no ZIO setting
    EXPECT_EQ(HBAFW_CheckZIO(), 113u);
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBAFW_CheckZIO(), 113u);
}

TEST_F(SaveResetTest, UsableAddressNeedsAnEnabledFamilyWithAnAddress) {
    discover();
    INITFW &image = port(0).IFW->IFW_image;
    // A copy, while image above is a reference into the model. The copy is the starting point for
    // each row and is first stripped of its IPv6 addresses, so that a row gets exactly the address
    // kind it names.
    INITFW original = image;
    // No IPv6 address of any kind to begin with.
    original.IPv6AddOptions = 0;
    std::memset(original.IPv6InterfaceID, 0, sizeof original.IPv6InterfaceID);
    std::memset(&original.IPv6Address0, 0, sizeof original.IPv6Address0);
    std::memset(&original.IPv6Address1, 0, sizeof original.IPv6Address1);
    const uint8_t some[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const struct {
        const char *name;
        std::function<void(INITFW &)> edit;
        uint32_t status;
    } cases[] = {
        {"IPv4 address", [](INITFW &) {}, 0},
        {"IPv4 by DHCP", [](INITFW &i) {
             // The address is zero as in the row after it, which is refused with 105. The DHCP bit
             // 0x0200 in TCPOptions makes the difference, since the address is then obtained
             // later.
             std::memset(i.IPAddr.IPAddress, 0, 4);
             i.DeviceInfo.TCPOptions |= 0x0200;
         }, 0},
        {"IPv4 without address", [](INITFW &i) { std::memset(i.IPAddr.IPAddress, 0, 4); }, 105},
        {"IPv4 disabled", [](INITFW &i) { i.DeviceInfo.IPOptions &= 0x7FFF; }, 105},
        {"IPv6 automatic", [](INITFW &i) {
             // The mask clears the top bit of IPOptions, which turns IPv4 off. The IPv4 address
             // itself stays in the image, so the row also shows that an address of a disabled
             // family does not count.
             i.DeviceInfo.IPOptions &= 0x7FFF;
             i.DeviceInfo.IPv6Options |= 0x8000;
             i.IPv6AddOptions = 0x0002;
         }, 0},
        {"IPv6 address", [&some](INITFW &i) {
             i.DeviceInfo.IPOptions &= 0x7FFF;
             i.DeviceInfo.IPv6Options |= 0x8000;
             std::memcpy(i.IPv6Address0.IPAddress, some, 16);
         }, 0},
        {"IPv6 link-local", [](INITFW &i) {
             i.DeviceInfo.IPOptions &= 0x7FFF;
             i.DeviceInfo.IPv6Options |= 0x8000;
             // One byte that is not zero is enough for the interface ID to count as an address.
             // With all of it zero, as in the next row, the same options give 105.
             i.IPv6InterfaceID[7] = 1;
         }, 0},
        {"IPv6 without address", [](INITFW &i) {
             i.DeviceInfo.IPOptions &= 0x7FFF;
             i.DeviceInfo.IPv6Options |= 0x8000;
         }, 105},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the restored image removes the edit of the previous row, which would
        // otherwise add up with this one.
        image = original;
        c.edit(image);
        EXPECT_EQ(HBA_checkValidIPAddress(&port(0)), c.status);
    }
    // A missing entry has a status of its own, apart from the 105 for a port without a usable
    // address.
    EXPECT_EQ(HBA_checkValidIPAddress(nullptr), 100u);
}

// ---- The questions ------------------------------------------------------------------------------

TEST_F(SaveResetTest, BothPortsQuestionChoosesThePortsToSave) {
    // Port 0 is the one named in the save and is written in every row; the answer decides about
    // port 1 alone. An unusable address on port 1 leaves that port out but does not spoil the
    // status, which is 0 throughout.
    const struct {
        const char *name;
        const char *answer;
        bool withoutAsking;
        const char *otherAddress;  // port 1's new address
        bool port0Saved;
        bool port1Saved;
        uint32_t status;
    } cases[] = {
        {"yes", "yes\n", false, "192.0.2.78", true, true, 0},
        {"empty answer is yes", "\n", false, "192.0.2.78", true, true, 0},
        {"no", "no\n", false, "192.0.2.78", true, false, 0},
        {"save without asking", "", true, "192.0.2.78", true, true, 0},
        {"other port has no address", "yes\n", false, "0.0.0.0", true, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        discover();
        change(0, "IP_Address", kNewAddress);
        change(1, "IP_Address", c.otherAddress);
        // The questions of the save depend on this value; the fixture's reset of the flags takes
        // it away again for the next row.
        paramSetInteractiveValue("on");
        HBA_SetSaveWithoutAsking(c.withoutAsking ? 1 : 0);
        // In the row that saves without asking the input is empty, so a question asked all the
        // same would meet the end of input and show up as status 100.
        input(c.answer);
        EXPECT_EQ(HBA_SaveHBASettings(0), c.status);
        EXPECT_EQ(printed("Do you want to save all ports on this HBA?[Yes]"), !c.withoutAsking);
        EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr) == kNewAddress, c.port0Saved);
        EXPECT_EQ(ipv4(readAdapter(1).flash.IPAddr) == c.otherAddress, c.port1Saved);
        // Both ports are re-read: an unsaved change of the other port is gone.
        EXPECT_EQ(HBA_checkForChanges(1), 0);
        EXPECT_EQ(modelAddress(1), ipv4(readAdapter(1).flash.IPAddr));
    }
}

TEST_F(SaveResetTest, EndOfInputAtEveryQuestionAbandonsItAndWritesNothing) {
    const struct {
        const char *name;
        const char *text;  // standard input, then its end
        // Run after the discovery and the address change, since some rows alter the boot settings
        // of a port model that does not exist before then.
        std::function<void()> prepare;
        std::function<uint32_t()> run;
    } cases[] = {
        {"both ports", "", [] { paramSetInteractiveValue("on"); },
         [] { return HBA_SaveHBASettings(0); }},
        {"save with boot enabled", "",
         [] {
             paramSetInteractiveValue("on");
             // The boot flag brings up a further question before the save. Here it is set just in
             // the model, with no write to the adapter.
             port(0).BootcodeInfo.BootcodeData.Flags = 0x0008;
         },
         [] { return HBA_SaveHBASettings(0); }},
        {"reset question", "",
         [] {
             // The question about the reset needs both parts: boot on the other port, which
             // forbids the reset, and the request to reset if necessary.
             enableBoot(1);
             HBA_SetResetHBAIfNecessary(1);
         },
         [] { return HBA_SaveHBASettings(0); }},
        {"reset question after an invalid answer", "9\n",
         [] {
             // The same state as in the row before, but the answer 9 is no valid selection. The
             // question is put again and then meets the end of input, so the repeat has to notice
             // the end and not loop for ever.
             enableBoot(1);
             HBA_SetResetHBAIfNecessary(1);
         },
         [] { return HBA_SaveHBASettings(0); }},
        {"pending changes", "", [] {}, [] { return HBA_askToSaveChanges(0); }},
        {"reset now", "", [] { HBA_setCurrentInstance(0); }, [] { return HBA_bootHBA(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        discover();
        change(0, "IP_Address", kNewAddress);
        c.prepare();
        input(c.text);
        EXPECT_EQ(c.run(), 100u);
        EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
        // An abandoned question is no answer of no: the change is neither written nor thrown away,
        // and the user can save again.
        EXPECT_NE(HBA_checkForChanges(0), 0);
        EXPECT_EQ(modelAddress(0), kNewAddress);
        // Two of the rows had set this request. It has to be withdrawn when the save is abandoned,
        // or the next save would start with it still in force.
        EXPECT_EQ(HBA_GetResetHBAIfNecessary(), 0u);
        EXPECT_EQ(HBA_SaveWithoutAsking(), 0u);
    }
}

TEST_F(SaveResetTest, PendingChangesQuestionSavesKeepsOrRefreshes) {
    // Both flags false means refreshed: the change is dropped and the model read again. Just the
    // answer r by itself does that; rr is taken as no and keeps the change, so a typing slip does
    // not lose any work.
    const struct {
        const char *answer;
        bool saved;
        bool kept;
    } cases[] = {
        {"\n", true, false}, {"YES\n", true, false}, {"y\n", true, false},
        {"r\n", false, false}, {"rr\n", false, true}, {"no\n", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        TearDown();
        SetUp();
        discover();
        change(0, "IP_Address", kNewAddress);
        input(c.answer);
        // Each of the answers gives 0, also no and refresh. The status 100 is left for the end of
        // input.
        EXPECT_EQ(HBA_askToSaveChanges(0), 0u);
        EXPECT_TRUE(printed("You have pending changes to this port with\nSerial number:DA75001001\n"
                            "iSCSI Name: " +
                            std::string(port(0).IFW->IFW_image.iSCSIName) +
                            "\nWould you like to save, not save, or refresh (YES, NO, R) [YES]:"));
        EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr) == kNewAddress, c.saved);
        if (!c.saved) {
            EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
        }
        EXPECT_EQ(HBA_checkForChanges(0) != 0, c.kept);
        // The new address is in the model in two different ways: read back from the adapter after
        // a save, or still pending after a no. After a refresh the model has the old address
        // again.
        EXPECT_EQ(modelAddress(0) == kNewAddress, c.saved || c.kept);
    }
}

TEST_F(SaveResetTest, ResetQuestionWhenBootForbidsTheReset) {
    // In the third row x is not a valid selection, and more lines are waiting so that the question
    // can be asked again.
    const struct {
        const char *answers;
        bool invalidFirst;
    } cases[] = {{"2\n", false}, {"1\n", false}, {"x\n\n2\n", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answers);
        TearDown();
        SetUp();
        discover();
        change(0, "IP_Address", kNewAddress);
        // This change needs a reset, and boot on port 1 forbids it. Together with the flag set
        // below, that conflict is what brings up the question.
        change(0, "KeepAliveTO", "20");
        enableBoot(1);
        HBA_SetResetHBAIfNecessary(1);
        input(c.answers);
        EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
        EXPECT_TRUE(printed("Do you want to disable BIOS/UEFI on both ports and update IP "
                            "Address?\n\n 1. Yes\n 2. No\n\nPlease Enter Selection: "));
        EXPECT_EQ(printed("Invalid input."), c.invalidFirst);
        EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr), kNewAddress);
        // Neither answer leads to a reset in this setup, and the save still counts as done because
        // the values are in flash.
        EXPECT_FALSE(log_.has("XRResetHBA"));
        // The request holds for a single save. It is cleared even where the save succeeded, so the
        // next save has to ask for it again.
        EXPECT_EQ(HBA_GetResetHBAIfNecessary(), 0u);
        EXPECT_EQ(HBA_SaveWithoutAsking(), 0u);
    }
}

TEST_F(SaveResetTest, AnsweringYesToTheResetQuestionDisablesBootOnBothPorts) {
    discover();
    // The question speaks of both ports, and the save finds the other one through the shared
    // parent. These checks stop the test early if the discovery did not link the two.
    ASSERT_NE(port(0).parent, nullptr);
    ASSERT_EQ(port(0).parent->port1, &port(1));
    for (const uint32_t inst : {0u, 1u}) {
        BOOTCODEDATA &boot = port(inst).BootcodeInfo.BootcodeData;
        boot.BootcodeValid = 1;
        // The upper byte holds the boot mode and is replaced; the lower byte holds other flags and
        // is kept.
        boot.Flags = static_cast<uint16_t>((boot.Flags & 0x00FF) | 0x0100);  // Manual
        port(inst).BootcodeInfo.BootcodeDhcpData.UseRequireRootPath = 0;
    }
    // Makes sure that the starting point is right. If the reset were permitted already, there
    // would be no question, and the check at the end would prove nothing.
    ASSERT_EQ(HBA_canReset(0), 0) << "boot through the adapter forbids its reset";
    change(0, "IP_Address", kNewAddress);
    paramSetInteractiveValue("on");
    HBA_SetResetHBAIfNecessary(1);
    // One line for one question. A second question would meet the end of input and turn the status
    // into 100.
    input("1\n");
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u) << capture_.text();
    EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr), kNewAddress);
    for (const uint32_t inst : {0u, 1u}) {
        SCOPED_TRACE(inst);
        XRMGT_HANDLE h = 0;
        ASSERT_EQ(XROpenDeviceiSCSI(inst, &h), XRMGT_NONE);
        // Read from the library and not from the model, since the answer promises that boot is
        // switched off on the adapter itself.
        BOOTCODEDATA stored{};
        ASSERT_EQ(XRGetBootcodeInfo(h, &stored), XRMGT_NONE);
        XRCloseDeviceiSCSI(h);
        EXPECT_EQ(stored.Flags & 0xFF00, 0) << "boot mode Disabled written";
    }
    EXPECT_EQ(HBA_canReset(0), 1) << "with boot off the adapter may be reset again";
}

TEST_F(SaveResetTest, SaveWithBootEnabledAsksFirst) {
    // The empty line stands for the default shown in the question, which is yes. Declining also
    // ends with status 0, unlike input that ends at the same question.
    for (const char *answer : {"no\n", "\n"}) {
        SCOPED_TRACE(answer);
        TearDown();
        SetUp();
        discover();
        change(0, "IP_Address", kNewAddress);
        port(0).BootcodeInfo.BootcodeData.Flags = 0x0008;  // boot enabled, not disabled
        paramSetInteractiveValue("on");
        // Without this the question about both ports would come as well and take the one line of
        // input meant for the boot question.
        HBA_SetSaveWithoutAsking(1);  // no both-ports question
        input(answer);
        EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
        EXPECT_TRUE(printed("Possible OS Crash if booted from iSCSI and HBA is reset\n"));
        EXPECT_TRUE(printed("or boot target is logged out, or chap is converted.\n"));
        EXPECT_TRUE(printed("Save with boot enabled?[Yes]\n"));
        const bool saved = answer[0] == '\n';
        EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr) == kNewAddress, saved);
        if (!saved) {
            EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
        }
    }
}

TEST_F(SaveResetTest, ResetMenuItemAsksAndResetsTheAdapter) {
    for (const char *answer : {"y\n", "n\n"}) {
        SCOPED_TRACE(answer);
        TearDown();
        SetUp();
        discover();
        // The menu item has no instance argument and acts on the current one, here the first port
        // of the K7Q adapter.
        HBA_setCurrentInstance(2);
        input(answer);
        EXPECT_EQ(HBA_bootHBA(), 0u);
        EXPECT_TRUE(printed("Do you want to reset the selected HBA now?\n"));
        EXPECT_EQ(log_.has("XRResetHBA"), answer[0] == 'y') << joined(log_.calls());
    }
    // With no current port the menu item stops before its question, so no input is needed for this
    // call.
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBA_bootHBA(), 103u);
    EXPECT_TRUE(printed("No HBAs Detected in system"));
}

// ---- Change detection, alias, boot code ---------------------------------------------------------

TEST_F(SaveResetTest, ChangeDetectionLooksAtImageIsnsAndAdapterParameters) {
    discover();
    EXPECT_EQ(HBA_checkForChanges(0), 0);
    const struct {
        const char *name;
        // Takes the value as an argument, so that the same function sets the mark and removes it
        // again.
        std::function<void(hbaEntry_t &, int)> mark;
        int image;   // HBAFW_checkHBAIFWChanges
        int params;  // hbaParams_checkChanges
    } cases[] = {
        {"image", [](hbaEntry_t &e, int v) { e.IFW->modified = v; }, 1, 0},
        {"iSNS", [](hbaEntry_t &e, int v) { e.IFW->isnsModified = v; }, 1, 0},
        {"adapter parameters", [](hbaEntry_t &e, int v) { e.hbaParms->modified = v; }, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.mark(port(0), 1);
        // The image and the iSNS settings share one check, and the adapter parameters have the
        // other. The port's overall check has to answer for each of the three marks alone.
        EXPECT_EQ(HBAFW_checkHBAIFWChanges(0), c.image);
        EXPECT_EQ(hbaParams_checkChanges(0), c.params);
        EXPECT_NE(HBA_checkForChanges(0), 0);
        // Port 1 belongs to the same adapter but keeps marks of its own, so a change made on port
        // 0 is not reported for it.
        EXPECT_EQ(HBA_checkForChanges(1), 0);
        c.mark(port(0), 0);
    }
    // An instance that does not exist counts as one without changes and is not an error.
    EXPECT_EQ(HBA_checkForChanges(9), 0);
}

TEST_F(SaveResetTest, AliasSaveReachesBothPortsOnlyWhenTheAdapterTakesIt) {
    discover();
    changeAdapterWide(0, "HBA_Alias", "renamed adapter");
    // Fails once, so the second call below succeeds without the fault being cleared.
    xrm::control::injectFault("XRSetHBAAlias", 0, XRMGT_DEVICE_BUSY, 1);
    EXPECT_EQ(HBA_saveHBAAlias(0), 125u);
    EXPECT_TRUE(printed("Failed to update alias.\n"));
    EXPECT_EQ(getHbaAliasChanged(), 1u);  // still pending
    // The model of the other port is checked as well as the adapter: copying the alias across
    // before the library has taken it would show a name that is stored nowhere.
    EXPECT_STRNE(port(1).hbaParms->hbaParms.Alias, "renamed adapter");
    EXPECT_STRNE(readAdapter(1).level.Alias, "renamed adapter");

    EXPECT_EQ(HBA_saveHBAAlias(0), 0u);
    EXPECT_TRUE(printed("Successfully updated alias.\n"));
    EXPECT_EQ(getHbaAliasChanged(), 0u);
    EXPECT_STREQ(port(1).hbaParms->hbaParms.Alias, "renamed adapter");
    EXPECT_STREQ(readAdapter(1).level.Alias, "renamed adapter");
    EXPECT_EQ(HBA_saveHBAAlias(0), 0u);  // nothing pending: nothing written
    // Three calls, two writes: the refused one is logged too, the second one succeeds, and the
    // third finds the pending flag cleared and does not reach the library.
    EXPECT_EQ(log_.writes().size(), 2u) << joined(log_.writes());
}

TEST_F(SaveResetTest, AliasOfTheWholeSaveIsWrittenOnce) {
    discover();
    changeAdapterWide(0, "HBA_Alias", "renamed adapter");
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    EXPECT_EQ(getHbaAliasChanged(), 0u);
    EXPECT_STREQ(readAdapter(1).level.Alias, "renamed adapter");
    EXPECT_STREQ(port(1).hbaParms->hbaParms.Alias, "renamed adapter");  // re-read
}

TEST_F(SaveResetTest, RefusedAliasFailsTheSaveButNotTheWritesBeforeIt) {
    discover();
    // Kept as a string of its own, because the view it is read from is gone after this statement.
    const std::string alias = readAdapter(0).level.Alias;
    change(0, "IP_Address", kNewAddress);
    changeAdapterWide(0, "HBA_Alias", "renamed adapter");
    xrm::control::injectFault("XRSetHBAAlias", 0, XRMGT_DEVICE_BUSY, 1);
    EXPECT_EQ(HBA_SaveHBASettings(0), 125u);
    EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr), kNewAddress);
    EXPECT_EQ(readAdapter(0).level.Alias, alias);
    EXPECT_EQ(readAdapter(1).level.Alias, alias);
    // After the failed save port 1 shows the old alias again, so the model does not claim a name
    // that the adapter refused.
    EXPECT_STREQ(port(1).hbaParms->hbaParms.Alias, alias.c_str());
}

TEST_F(SaveResetTest, BootCodeFollowsTheDhcpSetting) {
    discover();
    hbaEntry_t &entry = port(0);
    HBABOOTCODE &boot = entry.BootcodeInfo;
    // Cleared before the steps that must not mark anything, so that the flag shows what the call
    // itself did.
    boot.modified = 0;
    HBA_SyncBootcodeDHCP(&entry);  // DHCP off and nothing to clear
    EXPECT_EQ(boot.modified, 0);

    // The DHCP bit in the port's image. The boot settings follow it in two places, the flag 0x10
    // and the option word 0x700, and are marked as modified so that a save writes them.
    entry.IFW->IFW_image.DeviceInfo.TCPOptions |= 0x0200;
    HBA_SyncBootcodeDHCP(&entry);
    EXPECT_EQ(boot.BootcodeData.Flags & 0x10, 0x10);
    EXPECT_EQ(+boot.BootcodeDhcpData.UseRequireRootPath, 0x700);
    EXPECT_EQ(boot.modified, 1);

    boot.modified = 0;
    // The same input a second time must not set the mark, or every save of a port with DHCP would
    // write the boot code again without need.
    HBA_SyncBootcodeDHCP(&entry);  // already in step
    EXPECT_EQ(boot.modified, 0);
    // The complement is computed as an int, so the cast brings it back to the width of the field.
    entry.IFW->IFW_image.DeviceInfo.TCPOptions &= static_cast<uint16_t>(~0x0200);
    HBA_SyncBootcodeDHCP(&entry);
    EXPECT_EQ(boot.BootcodeData.Flags & 0x10, 0);
    EXPECT_EQ(+boot.BootcodeDhcpData.UseRequireRootPath, 0);
    EXPECT_EQ(boot.modified, 1);
}

TEST_F(SaveResetTest, TheOptionWordOfADhcpOrAutoBootModeIsLeftAsTheModeSetIt) {
    discover();
    hbaEntry_t &entry = port(0);
    HBABOOTCODE &boot = entry.BootcodeInfo;
    // The test before this one shows the option word being set to 0x700 or 0. In these boot modes
    // the word has a meaning of its own, so the same call has to leave it alone whichever way DHCP
    // is set.
    const struct {
        const char *mode;
        uint16_t modeBits;
        uint16_t option;
    } cases[] = {{"DHCP-Auto", 0x0200, 0x06C0},
                 {"DHCP-Root Path", 0x0200, 0x00C0},
                 {"Auto", 0x0400, 0x06C0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        for (const bool dhcpOn : {true, false}) {
            uint16_t &tcp = entry.IFW->IFW_image.DeviceInfo.TCPOptions;
            tcp = static_cast<uint16_t>(dhcpOn ? tcp | 0x0200 : tcp & ~0x0200);
            boot.BootcodeData.Flags = static_cast<uint16_t>(c.modeBits | 0x80);
            boot.BootcodeDhcpData.UseRequireRootPath = c.option;
            HBA_SyncBootcodeDHCP(&entry);
            EXPECT_EQ(+boot.BootcodeDhcpData.UseRequireRootPath, c.option);
            // The flag 0x10 still follows DHCP while the rest stays: for mode bits 0x0200 the
            // result is 0x0290 with DHCP and 0x0280 without. The conditional needs its brackets
            // because it binds more weakly than the bitwise or.
            EXPECT_EQ(+boot.BootcodeData.Flags, c.modeBits | 0x80 | (dhcpOn ? 0x10 : 0));
        }
    }
}

TEST_F(SaveResetTest, ImageSaveKeepsTheCompareSnapshotOfTheConfiguredPort) {
    // This host has no ACB, so the address goes out as a whole image, and it is the image save
    // that keeps the snapshot.
    discover(kHost7300);
    EXPECT_EQ(HBA_getIFWSnapshot(), nullptr);
    change(0, "IP_Address", kNewAddress);
    config().dumpMemFwCmpInst.value = 0;
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    // Stops the test here if there is no snapshot, as the next line reads through the pointer.
    ASSERT_NE(HBA_getIFWSnapshot(), nullptr);
    EXPECT_EQ(ipv4(HBA_getIFWSnapshot()->IPAddr), kNewAddress);
    HBA_clearIFWSnapshot();
    EXPECT_EQ(HBA_getIFWSnapshot(), nullptr);

    // Each round needs a different address, because a save without a change writes no image and so
    // could not take a snapshot.
    change(0, "IP_Address", "192.0.2.78");
    config().dumpMemFwCmpInst.value = 5;  // another port
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    EXPECT_EQ(HBA_getIFWSnapshot(), nullptr);

    // The third round goes back to the matching port number, which shows that the save in between
    // did not switch the snapshot off for good.
    change(0, "IP_Address", "192.0.2.79");
    config().dumpMemFwCmpInst.value = 0;
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    ASSERT_NE(HBA_getIFWSnapshot(), nullptr);
}

// Another program changes a port's gateway behind this one's back.
void setGatewayElsewhere(uint32_t instance, uint8_t lastByte) {
    XRMGT_HANDLE h = 0;
    ASSERT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    // The whole image is read, one byte of it changed and the image written back, so the gateway
    // is the single difference. The port model and the snapshot know nothing of it.
    INITFW image{};
    ASSERT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
    image.Gateway.IPAddress[3] = lastByte;
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
}

TEST_F(SaveResetTest, NextDiscoveryComparesTheImageReadBackWithTheSavedOne) {
    discover(kHost7300);
    // Set before the save, since that is when the snapshot is taken; setting it just for the
    // discovery would leave nothing to compare with.
    config().dumpMemFwCmpInst.value = 0;
    change(0, "IP_Address", kNewAddress);
    ASSERT_EQ(HBA_SaveHBASettings(0), 0u);
    setGatewayElsewhere(0, 254);

    // Raised after the save, and the capture emptied, so that the text examined below comes from
    // the discovery alone.
    config().traceLevel.value = 400;
    capture_.clear();
    HBA_cleanHBATable();
    ASSERT_EQ(HBA_initHBATable(), 0u);
    const std::string text = capture_.text();

    // The image as read now, then the field that differs from the saved
    // image with the value the save wrote.
    const size_t current = text.find("inst 0 Value FWcmp Gateway.IPAddress =192.0.2.254 (");
    const size_t marked = text.find("*** MODIFIED Value Gateway;Previous value follows:\n");
    const size_t previous = text.find("inst 0 Value FWcmp Gateway.IPAddress =192.0.2.1 (");
    // The three positions must exist before they are compared: npos is the largest value of its
    // type and would make an ordering check pass or fail for the wrong reason.
    ASSERT_NE(current, std::string::npos) << text;
    ASSERT_NE(marked, std::string::npos);
    ASSERT_NE(previous, std::string::npos);
    EXPECT_LT(current, marked);
    EXPECT_LT(marked, previous);
    // The address the save wrote is what the adapter holds: not reported.
    EXPECT_NE(text.find("inst 0 Value FWcmp IPAddr.IPAddress =192.0.2.77 ("), std::string::npos);
    EXPECT_EQ(text.find("*** MODIFIED Value IPAddr;"), std::string::npos);
    // Searching onwards from just after the mark and, in the next line, backwards from just before
    // it shows that the gateway is the one field reported.
    EXPECT_EQ(text.find("*** MODIFIED", marked + 1), std::string::npos);
    EXPECT_EQ(text.rfind("*** MODIFIED", marked - 1), std::string::npos);
    EXPECT_NE(text.find("End of dump_FW_cmp\n"), std::string::npos);
}

TEST_F(SaveResetTest, NoImageCompareWithoutASavedImageOfTheNamedPortOrItsTrace) {
    struct Case {
        const char *name;
        uint32_t compareInst;  // the compare key
        bool save;             // port 0 saved before the discovery
        uint32_t fwDump;       // iscsi.cli.trace.output.dump.mem.fw
        uint32_t traceLevel;   // during the discovery
    };
    // The compare needs four things at once: the key naming the port, a saved image, the image
    // dumps and a high enough trace level. Each row takes away a different one, so a condition
    // that is not checked shows up in its own row.
    const Case cases[] = {
        {"key names another port", 3, true, 1, 400},
        {"nothing saved since start", 0, false, 1, 400},
        {"image dumps switched off", 0, true, 0, 400},
        {"trace below the dump level", 0, true, 1, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HBA_cleanHBATable();
        // The snapshot outlives the discovery by design, so it has to be dropped by hand before a
        // row that claims nothing was saved.
        HBA_clearIFWSnapshot();
        discover(kHost7300);
        config().dumpMemFwCmpInst.value = c.compareInst;
        if (c.save) {
            change(0, "IP_Address", kNewAddress);
            ASSERT_EQ(HBA_SaveHBASettings(0), 0u);
            setGatewayElsewhere(0, 254);
        }
        // Both values are set after the save, so they affect the discovery that follows and not
        // the taking of the snapshot.
        config().dumpMemFw.value = c.fwDump;
        config().traceLevel.value = c.traceLevel;
        capture_.clear();
        HBA_cleanHBATable();
        ASSERT_EQ(HBA_initHBATable(), 0u);
        EXPECT_EQ(capture_.text().find("FWcmp"), std::string::npos);
        EXPECT_EQ(capture_.text().find("MODIFIED"), std::string::npos);
        // The discovery itself was traced as far as the level reaches.
        EXPECT_NE(capture_.text().find("Loading iSCSI Instance: 1 "), std::string::npos);
        // The configuration is shared by the whole program and is not restored between the rows,
        // so the next row's own discovery and save would otherwise run with this row's trace
        // settings.
        config().traceLevel.value = 100;
        config().dumpMemFw.value = 1;
    }
}

}  // namespace

