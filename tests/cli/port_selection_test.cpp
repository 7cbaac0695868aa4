// Choosing the port through the command line's port-index option: the
// "Select HBA Port" item (list, question, refused answers, end of input) and
// the option's read slot, which takes the current port once ports have been
// discovered. Run on the ports of the built-in host and of a host given as
// text, with the port model's screen fixture.
#include "cli/port_selection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cli/option_table.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/screens_test_support.h"
#include "support/library_environment.h"
#include "xrm/xrm_control.h"

// The screen fixture keeps its state folders in this program's.
namespace hbatest {
const std::string &baseStateDir() { return testsupport::baseStateDir(); }
}  // namespace hbatest

namespace {

using namespace screentest;

// ---- The port-index option after a discovery ------------------------------------------------

class PortIndexAfterDiscovery : public ScreenTest {};

// After a discovery the port-index option takes the current port instead of
// prompting for one.
TEST_F(PortIndexAfterDiscovery, TakesTheCurrentPort) {
    xrm::control::useBuiltInHost();
    ASSERT_EQ(HBA_initHBATable(), 0u);
    HBA_setCurrentInstance(3);
    ASSERT_NE(paramTable[PT_I].read, nullptr);
    EXPECT_EQ(paramTable[PT_I].read(), 0u);
    uint32_t index = 0;
    ASSERT_TRUE(optionNumber(PT_I, &index));
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(HBA_getCurrentInstance(), 3u);
}

// ---- Port selection -------------------------------------------------------------------------

class SelectPortTest : public ScreenTest {
protected:
    uint32_t indexValue() {
        uint32_t value = 0xDEAD;
        EXPECT_TRUE(optionNumber(PT_I, &value));
        return value;
    }
};

TEST_F(SelectPortTest, ChoosesTheNthPortAndForgetsValuesEnteredForTheOldOne) {
    discoverBuiltIn();
    ASSERT_EQ(HBA_getCurrentInstance(), 0u);
    // A value entered on slot 0 but not applied.
    ASSERT_EQ(HBAParam[PAR_IP_Address].set("192.0.2.77"), 0u);
    input("3\n");
    EXPECT_EQ(HBA_selectHBAInstance(), 0u);
    EXPECT_EQ(HBA_getCurrentInstance(), 2u);
    EXPECT_EQ(indexValue(), 2u);  // stored as the slot number
    EXPECT_EQ(HBAParam[PAR_IP_Address].value, nullptr);
    const std::string shown = take();
    EXPECT_EQ(shown.rfind(std::string(kBuiltInList), 0), 0u);
    EXPECT_TRUE(contains(shown, "Select an HBA Port Index  : "));
    // Applying the table now changes nothing on the new port.
    const INITFW before = image(2);
    EXPECT_EQ(ParamsToIFW(HBAParam, 2), 0u);
    EXPECT_EQ(std::memcmp(&before, &image(2), sizeof before), 0);
}

TEST_F(SelectPortTest, RefusedAnswersAskAgain) {
    discoverBuiltIn();
    // 0 and 5 name no port; a word is no number and waits for a key first.
    input("0\n5\nport\n\n2\n");
    EXPECT_EQ(HBA_selectHBAInstance(), 0u);
    EXPECT_EQ(HBA_getCurrentInstance(), 1u);
    const std::string shown = take();
    EXPECT_EQ(count(shown, "Error: Invalid input.\n"), 3u);
    EXPECT_EQ(linesStarting(shown, " 0. HBA:").size(), 4u);  // the list before every question
    EXPECT_TRUE(contains(shown, "Press a key to continue.\n"));
}

TEST_F(SelectPortTest, EndOfInputAbandonsTheQuestion) {
    discoverBuiltIn();
    for (const char *answers : {"", "9\n", "port\n"}) {
        SCOPED_TRACE(answers);
        input(answers);
        EXPECT_EQ(HBA_selectHBAInstance(), 100u);
        EXPECT_EQ(HBA_getCurrentInstance(), 0u);
        // A refused number is not kept as the port index.
        uint32_t value = 0;
        EXPECT_FALSE(optionNumber(PT_I, &value) && value == 9);
    }
}

TEST_F(SelectPortTest, WithoutPortsNothingIsAsked) {
    input("1\n");
    EXPECT_EQ(HBA_selectHBAInstance(), 103u);
    EXPECT_EQ(take(), "No HBAs Detected in system\n\n");
}

TEST_F(SelectPortTest, FirstGenerationFirmwareBelow1_1MakesDelayedAckReadOnly) {
    discoverText(R"({"adapters": [
        {"family": "7330", "ports": [{}]},
        {"family": "7300", "firmwareVersion": "1.0.3.9", "ports": [{}]}]})");
    // Discovery made the 7330 current and left the row writable.
    ASSERT_EQ(HBAParam[PAR_AFW_Delayed_Ack].type & PARAM_TYPE_READ_ONLY, 0u);
    input("2\n");
    EXPECT_EQ(HBA_selectHBAInstance(), 0u);
    EXPECT_NE(HBAParam[PAR_AFW_Delayed_Ack].type & PARAM_TYPE_READ_ONLY, 0u);
    // The table is adapted to the 7300: no VLAN rows.
    EXPECT_EQ(HBAParam[PAR_VLAN_Enable].flags, HBA_GRP_HIDDEN);
}

}  // namespace
