// Send targets without a network: the firmware probe asks the adapter once
// and refuses host send targets where the firmware has none; the same
// portal cannot be both a persistent and a host send target, whichever
// came first; the list keeps its links through removal and a new add; the
// listing numbers both kinds in one run; bad instance numbers are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/session_modes.h"
#include "hba/port_table.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "support/xrm_call_log.h"
#include "send_targets_support.h"
#include "targets/host_target_lists.h"
#include "targets/send_targets.h"
#include "targets/target_params.h"
#include "targets/target_save.h"
#include "targets_test_support.h"

namespace {

using sendtgttest::addHostSendTarget;
using sendtgttest::commandLine;
using testsupport::ConsoleInput;
using testsupport::TraceCapture;

// Runs the send-target functions on a port discovered from a JSON host description, then reads
// back what they left on it. start() supplies the description and discovers the port. Host adds
// take their values from commandLine(), while persistent adds read typed answers in prompt order.
// A host send target ends up in the port's sendTargets list and a persistent one in the target
// table, so refused adds are checked against both. Values placed in commandLine() stay for later
// calls until they are set again or the fixture empties them.
const char kFirmwareRefuses[] =
    "The Firmware on this HBA does not support Send Targets Discovery.\n"
    "Please upgrade the firmware to use the function.\n";
const char kDuplicate[] =
    "The target IP Address entered is a duplicate with\nanother send target. Please enter a new "
    "IP Address.\n";

class SendTargetsTest : public targetstest::PortTargetsTest {
protected:
    void SetUp() override {
        PortTargetsTest::SetUp();
        sendtgttest::installCommandLine();
    }
    // The interactive value, the stored target parameters and the option source outlive a test
    // object, so each is put back here before the base fixture goes. Without that, the interactive
    // mode set for the empty listing could reach the next test.
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        TGT_releaseParamValues();
        sendtgttest::removeCommandLine();
        PortTargetsTest::TearDown();
    }
    // Can be called again within one test: a second call discovers the port anew, so entries
    // written in between are seen and the host list is empty again. The result of discover() is
    // dereferenced, so the description must yield a port. Instance 0 becomes the current one
    // because the adds name no port.
    hbaEntry_t &start(const char *hostText = R"({"adapters": [{"family": "7330"}]})") {
        xrm::control::useHostText(hostText);
        closeWriter();
        hbaEntry_t *port = discover();
        HBA_setCurrentInstance(0);
        return *port;
    }
    // A nameless (send-target) entry at index on the adapter, disabled so
    // that no discovery runs.
    void persistentOnAdapter(uint32_t index, const char *ipv4) {
        writeEntry(index, entryFor("", ipv4, 3260, true));
    }
    // The interactive add of a persistent IPv4 send target without CHAP.
    uint32_t addPersistentInteractively(const hbaEntry_t &port, const char *ipv4) {
        std::string answers = "y\n";  // auto-login and persistent
        // A port with IPv6 asks one question more, and the empty line answers it. Leaving it out
        // would shift the answers by one, and the address would go to the wrong prompt.
        if (HBA_isIPv6Supported(static_cast<uint32_t>(port.tableInst)) != 0) answers += "\n";
        answers += std::string(ipv4) + "\n" + "n\n" + "\n";  // address, no CHAP, the pause
        ConsoleInput input(answers);
        return hbaTgtDisco_AddSendTgt();
    }
    // Follows next from the head, so the result shows list order as well as content. It reads the
    // first four address bytes, which fits IPv4 records only: bytes 10, 1, 1, 9 become 10.1.1.9.
    // The walk ends at the null next of the last record.
    static std::vector<std::string> addressesOf(const hbaEntry_t &port) {
        std::vector<std::string> found;
        for (const sendTarget_t *r = port.sendTargets; r != nullptr; r = r->next)
            found.push_back(std::to_string(r->address.IPAddress[0]) + "." +
                            std::to_string(r->address.IPAddress[1]) + "." +
                            std::to_string(r->address.IPAddress[2]) + "." +
                            std::to_string(r->address.IPAddress[3]));
        return found;
    }
};

TEST_F(SendTargetsTest, TheFirmwareIsAskedOnceAndAPortWithoutSendTargetsRefusesThem) {
    hbaEntry_t &port = start(R"({"adapters": [{"family": "7330", "sendTargets": false}]})");
    testsupport::XrmCallLog log;
    log.start(dir_ + "/calls.log");
    for (int attempt = 0; attempt < 2; ++attempt) {
        TraceCapture capture;
        EXPECT_EQ(addHostSendTarget("10.1.1.1"), NARL_STATUS_CORE_ERR_FWUPD) << attempt;
        EXPECT_EQ(capture.text(), kFirmwareRefuses) << attempt;
    }
    log.stop();
    EXPECT_EQ(sendtgttest::callsOf(log, "XRSetSendTarget"), 1u) << "the answer is remembered";
    EXPECT_EQ(port.sendTargetSupport, HBA_SEND_TARGETS_UNSUPPORTED);
    EXPECT_EQ(port.sendTargets, nullptr);
}

TEST_F(SendTargetsTest, APortWithSendTargetsIsProbedOnceAndTakesTheRecord) {
    hbaEntry_t &port = start();
    testsupport::XrmCallLog log;
    log.start(dir_ + "/calls.log");
    ASSERT_EQ(addHostSendTarget("10.1.1.1"), 0u);
    // The second one as the command line gives CHAP: "-CE" and the TGTBCA row.
    commandLine().chapEntry = 3;
    ASSERT_EQ(cl_setTgtParam("TGTBCA", "on"), 0u);
    ASSERT_EQ(addHostSendTarget("10.1.1.2"), 0u);
    log.stop();
    // Two adds and one XRSetSendTarget call: that call is the probe of the first add, so neither
    // add sends its record. Both records wait in the list with modified at 1.
    EXPECT_EQ(sendtgttest::callsOf(log, "XRSetSendTarget"), 1u);
    EXPECT_EQ(port.sendTargetSupport, HBA_SEND_TARGETS_SUPPORTED);
    ASSERT_EQ(HBATGT_countSendTargets(&port), 2u);
    const sendTarget_t *first = port.sendTargets;
    EXPECT_EQ(first->address.Type, XRMGT_IPV4_TYPE);
    EXPECT_EQ(first->modified, 1u);
    // The first add ran before -CE and TGTBCA were set, so its chapIndex and bidi stay 0; the
    // second took 3 from -CE and 1 from the row's value on.
    EXPECT_EQ(first->chapIndex, 0u);
    EXPECT_EQ(first->bidi, 0u);
    EXPECT_EQ(first->next->chapIndex, 3u);
    EXPECT_EQ(first->next->bidi, 1u);
    EXPECT_EQ(first->next->modified, 1u);
    EXPECT_EQ(addressesOf(port), (std::vector<std::string>{"10.1.1.1", "10.1.1.2"}));
}

TEST_F(SendTargetsTest, APortalIsEitherAPersistentOrAHostSendTargetWhicheverCameFirst) {
    struct Case {
        const char *name;
        bool persistentFirst;
    };
    for (const Case &c : {Case{"persistent first", true}, Case{"host first", false}}) {
        SCOPED_TRACE(c.name);
        hbaEntry_t &port = start();
        const char *portal = "10.2.2.2";
        if (c.persistentFirst) {
            ASSERT_EQ(addPersistentInteractively(port, portal), 0u);
            TraceCapture capture;
            EXPECT_EQ(addHostSendTarget(portal), NARL_STATUS_CORE_ERR_TGT_INV);
            EXPECT_EQ(capture.text(), kDuplicate);
            EXPECT_EQ(port.sendTargets, nullptr);
            EXPECT_EQ(filledSlots(port), std::vector<uint32_t>{2});
        } else {
            ASSERT_EQ(addHostSendTarget(portal), 0u);
            TraceCapture capture;
            EXPECT_EQ(addPersistentInteractively(port, portal), NARL_STATUS_CORE_ERR_TGT_INV);
            EXPECT_NE(capture.text().find(kDuplicate), std::string::npos) << capture.text();
            EXPECT_EQ(filledSlots(port), std::vector<uint32_t>{}) << "nothing is placed";
            EXPECT_EQ(HBATGT_countSendTargets(&port), 1u);
        }
        // A persistent send target already on the adapter counts as well.
        persistentOnAdapter(9, "10.3.3.3");
        // Discovering again reads the entry written to index 9 and gives an empty host list, so
        // the refusal can only come from that persistent entry.
        hbaEntry_t &again = start();
        TraceCapture capture;
        EXPECT_EQ(addHostSendTarget("10.3.3.3"), NARL_STATUS_CORE_ERR_TGT_INV);
        EXPECT_EQ(capture.text(), kDuplicate);
        EXPECT_EQ(again.sendTargets, nullptr);
        // A zeroed entry written over index 9 takes the persistent target off the adapter again.
        // Otherwise the second case would find slot 9 filled where it expects no filled slot.
        DEVICEENTRYISCSI removal{};
        writeEntry(9, removal);
        closeWriter();
    }
}

TEST_F(SendTargetsTest, CHAPWithoutALocalEntryStopsEitherAddWithNothingAdded) {
    struct Case {
        const char *name;
        const char *persistentAnswer;
    };
    // The first answer picks the kind of add: y makes it persistent, n a host send target. The
    // rest of the answers are the same for both.
    for (const Case &c : {Case{"persistent", "y\n"}, Case{"host", "n\n"}}) {
        SCOPED_TRACE(c.name);
        hbaEntry_t &port = start();
        std::string answers = c.persistentAnswer;
        if (HBA_isIPv6Supported(0) != 0) answers += "\n";
        answers += "10.4.4.4\ny\n\n";  // the address, CHAP wanted, the pause
        ConsoleInput input(answers);
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_AddSendTgt(), NARL_STATUS_CORE_ERR_INV);
        EXPECT_NE(capture.text().find(
                      "A chap entry needs to be added before attempting to link to a target.\n"),
                  std::string::npos)
            << capture.text();
        EXPECT_EQ(port.sendTargets, nullptr);
        EXPECT_EQ(filledSlots(port), std::vector<uint32_t>{});
    }
}

TEST_F(SendTargetsTest, RemovingTheLastRecordAndAddingANewOneKeepsTheLinksRight) {
    struct Case {
        const char *name;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases{
        {"the only record", {"10.1.1.1"}, {"10.1.1.9"}},
        {"the last of two", {"10.1.1.1", "10.1.1.2"}, {"10.1.1.1", "10.1.1.9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hbaEntry_t &port = start();
        for (const std::string &address : c.before) ASSERT_EQ(addHostSendTarget(address), 0u);
        commandLine().targetNumber = static_cast<uint32_t>(c.before.size());
        ASSERT_EQ(hbaTgtDisco_RemSendTgtByHBA(&port), 0u);
        ASSERT_EQ(addHostSendTarget("10.1.1.9"), 0u);
        EXPECT_EQ(addressesOf(port), c.after);
        const sendTarget_t *first = port.sendTargets;
        const sendTarget_t *last = first;
        // Walks forward and checks that each record's prev leads back, which finds a link left
        // pointing at the removed record.
        while (last->next != nullptr) {
            EXPECT_EQ(last->next->prev, last);
            last = last->next;
        }
        // With a single record first and last are the same, so its prev must name itself.
        EXPECT_EQ(first->prev, last) << "the first record's prev names the last";
        EXPECT_EQ(HBATGT_sendTargetAt(&port, static_cast<uint32_t>(c.after.size())), last);
    }
}

TEST_F(SendTargetsTest, NumbersOutsideTheListAreRefused) {
    hbaEntry_t &port = start();
    ASSERT_EQ(addHostSendTarget("10.1.1.1"), 0u);
    // The add set modified to 1. Clearing it lets the test see that a refused number leaves the
    // record unmarked and that number 1 marks it.
    port.sendTargets->modified = 0;
    for (const uint32_t number : {0u, 2u}) {
        SCOPED_TRACE(number);
        commandLine().targetNumber = number;
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_DoSendTgtDiscoByHba(&port), NARL_STATUS_CORE_ERR_INV);
        EXPECT_EQ(hbaTgtDisco_RemSendTgtByHBA(&port), NARL_STATUS_CORE_ERR_INV);
        EXPECT_EQ(capture.text(), "\nInvalid target instance\nInvalid target instance\n");
    }
    EXPECT_EQ(HBATGT_countSendTargets(&port), 1u);
    EXPECT_EQ(port.sendTargets->modified, 0u);
    commandLine().targetNumber = 1;
    EXPECT_EQ(hbaTgtDisco_DoSendTgtDiscoByHba(&port), 0u);
    EXPECT_EQ(port.sendTargets->modified, 1u);
}

TEST_F(SendTargetsTest, TheListingNumbersPersistentThenHostSendTargets) {
    start();
    // Written in the order 4, 3 while the listing shows index 3 first, so the numbers follow the
    // table and not the order of writing.
    persistentOnAdapter(4, "10.9.9.9");
    persistentOnAdapter(3, "10.9.9.8");
    start();
    ASSERT_EQ(addHostSendTarget("10.1.1.1"), 0u);
    TraceCapture capture;
    EXPECT_EQ(hbaTgtDisco_displaySendTbl(), 0u);
    EXPECT_EQ(capture.text(),
              "\nPersistent Send Target List\n------------------------------\n"
              "1. hba_no: 0   IP: 10.9.9.8 \n"
              "2. hba_no: 0   IP: 10.9.9.9 \n"
              "\n"
              "Non-persistent Send Target List\n------------------------------\n"
              "3. hba_no: 0   IP: 10.1.1.1 \n");
}

TEST_F(SendTargetsTest, AnEmptyListingSaysSoAndIs112Interactively) {
    start();
    {
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_displaySendTbl(), 0u);
        EXPECT_EQ(capture.text(), "\nWarning: No targets to display.\n");
    }
    paramSetInteractiveValue("on");
    ConsoleInput input("\n");
    EXPECT_EQ(hbaTgtDisco_displaySendTbl(), NARL_STATUS_CORE_ERR_NOCOUNT);
}

}  // namespace

// Send targets suppressed by configuration switch 14 are not pushed, and the
// target save (and so every port save) is not failed for it.
TEST_F(SendTargetsTest, SuppressedSendTargetsAreNotPushedAndTheSaveStillSucceeds) {
    hbaEntry_t &port = start();
    ASSERT_EQ(addHostSendTarget("10.1.1.1"), 0u);
    // The switch texts are stored from number CFG_CONFIG_TEXT_FIRST on, so switch 14 is found at
    // 14 minus that number. The reference is kept to turn the switch off later.
    cfgText_t &suppression = cfg_get_record()->configText[14 - CFG_CONFIG_TEXT_FIRST];
    targetstest::setTextSwitch(14, "w");
    testsupport::XrmCallLog log;
    log.start(dir_ + "/calls.log");
    const uint32_t saved = hbaTgt_saveToFlashByInst(0);
    log.stop();
    // The configuration record is shared by the process, so the switch goes off before the checks,
    // one of which can leave the test early.
    suppression.active = 0;
    EXPECT_EQ(saved, 0u);
    EXPECT_EQ(sendtgttest::callsOf(log, "XRSetSendTarget"), 0u);
    ASSERT_NE(port.sendTargets, nullptr);
    EXPECT_EQ(port.sendTargets->modified, 1u) << "still to be pushed";
}
