/*
 * Exercises the console prompts for parameter rows: a prompt shows the value read from a record,
 * takes a line of input, and stores an accepted answer in the row. A group walk does this for the
 * settable rows of a group, and HBAParam_readGrp also writes the answers into the current port's
 * image and releases them. The prompt tests supply input before the call, then inspect the output
 * buffer, the rows or the port. Most rows come from HBAParam; a small local table covers secrets
 * and the time-out mark.
 */
#include "hba/param_prompts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config_file.h"
#include "hba/hba_param_table.h"
#include "param_test_support.h"

namespace {

using paramtest::Chip;
using paramtest::Port;
using paramtest::PromptTest;

// ---- A small table of our own for the kinds and the secret rules -----------------------

uint32_t getNumber(void *, char *) { return 0xFFFFFFFFu; }
uint32_t getOnFive(void *, char *) { return 5; }
uint32_t getOff(void *, char *) { return 0; }
// Text getters write to out and return a status, while the number getters above return the value
// itself; HBA_getCharVal has to tell them apart by the row's kind.
uint32_t getText(void *, char *out) {
    std::strcpy(out, "some text");
    return 0;
}
// Writes before it fails, so the test can show that the half-made text is cleared and the status
// 168 passed on.
uint32_t getFailingText(void *, char *out) {
    std::strcpy(out, "partial");
    return 168;
}

// Fills in only the type and the getter; the other function slots stay null. The names hold
// nothing that marks a secret, which the HBA_isSecretRow test starts from.
paramEntry_t kindRow(uint32_t type, paramGetFn get) {
    return {0,       "Row",   "ROW",   "Row", nullptr, type, 0, nullptr,
            nullptr, nullptr, nullptr, get,   nullptr, 0x1,  0, 0};
}

TEST(HBAGetCharVal, FormatsTheValueByKind) {
    // Shared by the cases without a reset: it still holds "off" when the not-applicable case must
    // leave it empty. 0xFFFFFFFF reads as -1 for a signed kind and 4294967295 for an unsigned one,
    // but for an on/off kind it means that the row does not apply.
    char out[HBA_VALUE_TEXT_SIZE];
    const struct {
        uint32_t type;
        paramGetFn get;
        uint32_t status;
        const char *text;
    } cases[] = {
        {PARAM_KIND_NUMBER, &getNumber, 0, "-1"},
        {PARAM_KIND_INSTANCE, &getOnFive, 0, "5"},
        {PARAM_KIND_UNSIGNED, &getNumber, 0, "4294967295"},
        {PARAM_KIND_ON_OFF, &getOnFive, 0, "on"},  // any non-zero result is on
        {PARAM_KIND_ON_OFF_KEPT, &getOff, 0, "off"},
        {PARAM_KIND_ON_OFF, &getNumber, HBA_ROW_NOT_APPLICABLE, ""},
        {PARAM_KIND_TEXT, &getText, 0, "some text"},
        {PARAM_KIND_IP_ADDRESS, &getText, 0, "some text"},
        {PARAM_KIND_IPV6_ADDRESS | PARAM_TYPE_READ_ONLY, &getText, 0, "some text"},
        {PARAM_KIND_TEXT, &getFailingText, 168, ""},
        {PARAM_KIND_NONE, &getText, 100, ""},
        {PARAM_KIND_NUMBER, nullptr, 100, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        paramEntry_t row = kindRow(c.type, c.get);
        EXPECT_EQ(HBA_getCharVal(&row, nullptr, out), c.status);
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_EQ(HBA_getCharVal(nullptr, nullptr, out), 100u);
    paramEntry_t row = kindRow(PARAM_KIND_TEXT, &getText);
    EXPECT_EQ(HBA_getCharVal(&row, nullptr, nullptr), 100u);
}

// A CHAP-like table: a secret that must be at least 12 characters long, and
// the target row whose answer marks the port's task-management time-out.
uint32_t setSecret(const char *text);
uint32_t checkSecret();
// Hands out the mask instead of the stored text, so the prompt has nothing secret to show.
uint32_t getSecret(void *, char *out) {
    std::strcpy(out, HBA_SECRET_MASK);
    return 0;
}
uint32_t setTimeout(const char *text);
uint32_t checkTimeout();
uint32_t getTimeout(void *, char *) { return 60; }
uint32_t setRetries(const char *text);
uint32_t checkRetries();
uint32_t getRetries(void *, char *) { return 3; }

// Each row sits at the index its setter and checker use. The third number from the end holds group
// bits: 0x6 puts the time-out in groups 0x2 and 0x4, so it can be walked alone through 0x2 or
// followed by the retries row through 0x4.
paramEntry_t secretTable[] = {
    {0, "CHAPSecret", "CSECRET", "CHAP Secret", nullptr, PARAM_KIND_TEXT, 0, nullptr, &setSecret,
     &checkSecret, nullptr, &getSecret, nullptr, 0x1, 0, 0},
    {1, "TGT_TaskManagementTimeout", "TGTTMTO", "Task timeout", nullptr, PARAM_KIND_NUMBER, 0,
     nullptr, &setTimeout, &checkTimeout, nullptr, &getTimeout, nullptr, 0x6, 0, 0},
    // Asked after the time-out in group 0x4.
    {2, "TGT_Retries", "TGTRETRY", "Retries", nullptr, PARAM_KIND_NUMBER, 0, nullptr, &setRetries,
     &checkRetries, nullptr, &getRetries, nullptr, 0x4, 0, 0},
    {PARAM_END_ID, "NULL", "NULL", "NULL", nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, PARAM_FLAGS_NOT_SETTABLE, 0, 0},
};

// Stores the text without judging its length; that rule is in checkSecret, so a short answer is
// already in the row when it is refused and has to be released again.
uint32_t setSecret(const char *text) {
    return paramSetValue(text, PARAM_KIND_TEXT, &secretTable[0].value);
}
uint32_t checkSecret() {
    const char *value = static_cast<const char *>(secretTable[0].value);
    // The null test comes first since strlen needs a string. Twelve characters are enough: the 8
    // of Sh0rtXyz give 100, the 19 of L0ngEnoughSecretXyz give 0.
    return value != nullptr && std::strlen(value) >= 12 ? 0 : 100;
}
uint32_t setTimeout(const char *text) {
    return paramSetValue(text, PARAM_KIND_NUMBER, &secretTable[1].value);
}
uint32_t checkTimeout() { return secretTable[1].value != nullptr ? 0 : 100; }
uint32_t setRetries(const char *text) {
    return paramSetValue(text, PARAM_KIND_NUMBER, &secretTable[2].value);
}
uint32_t checkRetries() { return secretTable[2].value != nullptr ? 0 : 100; }

class PromptsTest : public PromptTest {
protected:
    // The base class knows nothing of secretTable, which is local to this file, so its values are
    // released here or they would carry over into the next test.
    void TearDown() override {
        paramFreeValues(secretTable);
        PromptTest::TearDown();
    }
    // An empty row also reads as 0, so tests that expect no value compare the pointer with nullptr
    // instead.
    uint32_t firstBurst() const { return paramtest::numberIn(HBAParam[PAR_FirstBurstLen]); }
};

// ---- Single-row prompt ------------------------------------------------------------------

TEST_F(PromptsTest, ReadParamShowsTheValueAndStoresAnAcceptedAnswer) {
    Port &port = addPort(0, Chip::C7330);
    port.image().DeviceInfo.firstBurstSize = 512;
    input("1024\n");
    EXPECT_EQ(HBA_readParam(&port.image(), HBAParam, PAR_FirstBurstLen, "First burst [%s]: "), 0u);
    EXPECT_NE(output().find("First burst [512]: "), std::string::npos);
    EXPECT_EQ(firstBurst(), 1024u);
}

TEST_F(PromptsTest, ReadParamKeepsTheRowOnAnEmptyAnswerOrEndOfInput) {
    Port &port = addPort(0, Chip::C7330);
    ASSERT_EQ(HBAParam[PAR_FirstBurstLen].set("77"), 0u);
    const void *held = HBAParam[PAR_FirstBurstLen].value;
    input("\n");
    // 44 means keep what is there and 100 that input ended; the row survives both.
    EXPECT_EQ(HBA_readParam(&port.image(), HBAParam, PAR_FirstBurstLen, "[%s]"), 44u);
    EXPECT_EQ(HBAParam[PAR_FirstBurstLen].value, held);
    input("");
    EXPECT_EQ(HBA_readParam(&port.image(), HBAParam, PAR_FirstBurstLen, "[%s]"), 100u);
    EXPECT_EQ(HBAParam[PAR_FirstBurstLen].value, held);
    EXPECT_EQ(firstBurst(), 77u);
    EXPECT_EQ(output().find("invalid"), std::string::npos);
}

TEST_F(PromptsTest, ReadParamRefusesABadAnswerAndReleasesTheRow) {
    Port &port = addPort(0, Chip::C7330);
    for (const char *answer : {"12a", "40000"}) {  // bad digits, out of range
        SCOPED_TRACE(answer);
        clearOutput();
        // A refusal empties the row, so every pass has to store 77 again to show that the older
        // value goes too.
        ASSERT_EQ(HBAParam[PAR_FirstBurstLen].set("77"), 0u);
        input(std::string(answer) + "\n");
        EXPECT_EQ(HBA_readParam(&port.image(), HBAParam, PAR_FirstBurstLen, "[%s]"), 100u);
        EXPECT_NE(output().find("HBA parameter value " + std::string(answer) +
                                " invalid for FirstBurstLen.\n"),
                  std::string::npos);
        EXPECT_EQ(HBAParam[PAR_FirstBurstLen].value, nullptr);
    }
}

TEST_F(PromptsTest, ReadParamActsOnTheLinkWordThroughThePortEntry) {
    Port &port = addPort(0, Chip::C7330);
    // This row works on the port entry, not on the firmware image, so the entry is passed as the
    // record. Switching it off must clear one bit only: 0xA400 without 0x8000 is 0x2400.
    port.entry.portConfigParams.autoNegFlowCntlLinkSpd = 0xA400;
    input("off\n");
    ASSERT_EQ(HBA_readParam(&port.entry, HBAParam, PAR_Auto_neg_Link_Speed,
                            "Auto-negotiate link speed [%s]: "),
              0u);
    EXPECT_NE(output().find("Auto-negotiate link speed [on]: "), std::string::npos);
    ASSERT_EQ(AUTONEGtoIFW(&port.entry, nullptr), 0u);
    EXPECT_EQ(port.entry.portConfigParams.autoNegFlowCntlLinkSpd, 0x2400);
}

// ---- Group editor ------------------------------------------------------------------------------

void addressImage(INITFW &image) {
    const uint8_t mask[4] = {255, 0, 255, 0}, gw[4] = {192, 168, 0, 1};
    std::memcpy(image.SubnetMask.IPAddress, mask, 4);
    std::memcpy(image.Gateway.IPAddress, gw, 4);
}

TEST_F(PromptsTest, ReadGrpPromptsTheSettableRowsOfTheGroupInOrder) {
    Port &port = addPort(0, Chip::C7330);
    addressImage(port.image());
    // The first line answers IP_Address, the two empty lines keep the mask and the gateway. The
    // output is then compared whole, which fixes the order and rules out further prompts.
    input("10.0.0.5\n\n\n");
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV4_ADDRESS, HBAParam, &port.image()), 0u);
    EXPECT_EQ(output(),
              "IP_Address [0.0.0.0] :IP_Subnet_Mask [255.0.255.0] :"
              "IP_Gateway [192.168.0.1] :");  // Secondary_IP_Address is read-only
    EXPECT_NE(HBAParam[PAR_IP_Address].value, nullptr);
    // Kept answers leave the rows without a value: the fields stay as they are.
    EXPECT_EQ(HBAParam[PAR_IP_Subnet_Mask].value, nullptr);
    EXPECT_EQ(HBAParam[PAR_IP_Gateway].value, nullptr);
}

TEST_F(PromptsTest, ReadGrpAsksARefusedRowAgain) {
    Port &port = addPort(0, Chip::C7330);
    input("1.2.3\n300.1.1.1\n10.0.0.5\n\n\n");
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV4_ADDRESS, HBAParam, &port.image()), 0u);
    // This pattern would match Secondary_IP_Address as well, so 3 also means that the read-only
    // row was not asked: two refusals and one accepted answer.
    EXPECT_EQ(count("IP_Address ["), 3u);
    EXPECT_EQ(count("HBA parameter value 1.2.3 invalid for IP_Address.\n"), 1u);
    EXPECT_EQ(count("HBA parameter value 300.1.1.1 invalid for IP_Address.\n"), 1u);
    EXPECT_EQ(count("IP_Subnet_Mask ["), 1u);
    const uint8_t expected[16] = {10, 0, 0, 5};
    ASSERT_NE(HBAParam[PAR_IP_Address].value, nullptr);
    EXPECT_EQ(std::memcmp(HBAParam[PAR_IP_Address].value, expected, 16), 0);
}

TEST_F(PromptsTest, ReadGrpAbandonsTheWalkAtEndOfInput) {
    Port &port = addPort(0, Chip::C7330);
    // Input runs out at the mask prompt. The address was already accepted, yet its row must come
    // back empty, so no half-answered group is left to be applied.
    input("10.0.0.5\n");
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV4_ADDRESS, HBAParam, &port.image()), 100u);
    EXPECT_EQ(HBAParam[PAR_IP_Address].value, nullptr);
    EXPECT_EQ(count("IP_Gateway ["), 0u);
}

TEST_F(PromptsTest, ReadGrpWithoutTableOrRecordDoesNothing) {
    Port &port = addPort(0, Chip::C7330);
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV4_ADDRESS, nullptr, &port.image()), 0u);
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV4_ADDRESS, HBAParam, nullptr), 0u);
    EXPECT_EQ(count("["), 0u);
}

TEST_F(PromptsTest, GroupEditorAppliesTheAnswersAndLeavesKeptFieldsAlone) {
    Port &port = addPort(0, Chip::C7330);
    addressImage(port.image());
    const INITFW before = port.image();
    input("10.0.0.5\n\n\n");
    EXPECT_EQ(HBAParam_readGrp(HBA_GRP_IPV4_ADDRESS), 0u);
    INITFW expected = before;
    const uint8_t ip[4] = {10, 0, 0, 5};
    std::memcpy(expected.IPAddr.IPAddress, ip, 4);
    EXPECT_EQ(std::memcmp(&expected, &port.image(), sizeof expected), 0);
    EXPECT_EQ(port.ifw.modified, 1);
    // The editor must release the rows after applying them; a value left behind could be written
    // to another port by a later edit.
    for (uint32_t i = 0; i < HBA_PARAM_ROWS; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << i;
}

TEST_F(PromptsTest, GroupEditorChangesNothingWhenEverythingIsKeptOrInputEnds) {
    // The first input keeps all three rows and returns 0. The second has two good answers but ends
    // at the gateway, so it returns 100, and not even the accepted address and mask may reach the
    // image.
    for (const char *answers : {"\n\n\n", "10.0.0.5\n255.255.255.0\n"}) {
        SCOPED_TRACE(answers);
        paramtest::restoreTables();
        ports_.clear();
        Port &port = addPort(0, Chip::C7330);
        addressImage(port.image());
        const INITFW before = port.image();
        input(answers);
        const uint32_t status = HBAParam_readGrp(HBA_GRP_IPV4_ADDRESS);
        EXPECT_EQ(status, answers[0] == '\n' ? 0u : 100u);
        EXPECT_EQ(std::memcmp(&before, &port.image(), sizeof before), 0);
        EXPECT_EQ(port.ifw.modified, 0);
        for (uint32_t i = 0; i < HBA_PARAM_ROWS; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << i;
    }
}

TEST_F(PromptsTest, GroupEditorWithoutACurrentPortReturnsAtOnce) {
    input("10.0.0.5\n");
    EXPECT_EQ(HBAParam_readGrp(HBA_GRP_IPV4_ADDRESS), 0u);
    EXPECT_EQ(output(), "");
}

TEST_F(PromptsTest, RouterTimersSayTheRouterMayOverrideThem) {
    Port &port = addPort(0, Chip::C7330);
    port.image().IPv6HopLimit = 64;
    port.image().IPv6DadCount = 3;
    input(std::string(40, '\n'));
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV6_MARK, HBAParam, &port.image()), 0u);
    EXPECT_EQ(count("IPv6_Hop_Limit [64] (router may override) :"), 1u);
    EXPECT_EQ(count("IPv6_ND_Reachable_Timer [0] (router may override) :"), 1u);
    EXPECT_EQ(count("IPv6_ND_Retransmit_Timer [0] (router may override) :"), 1u);
    EXPECT_EQ(count("IPv6_DAD_Count [3] :"), 1u);
    EXPECT_EQ(count("IPv6_Router_Advertised_MTU"), 0u);  // read-only
}

TEST_F(PromptsTest, RowsAChipLacksAreNotOffered) {
    const struct {
        Chip chip;
        bool offered;  // the ZIO, throttle and 7320-only rows
    } cases[] = {{Chip::K7Q, false}, {Chip::C7330, false}, {Chip::C7320, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(paramtest::nameOf(c.chip));
        // Flags and types are put back so that rows hidden for one chip do not stay hidden for the
        // next.
        paramtest::restoreTables();
        ports_.clear();
        clearOutput();
        Port &port = addPort(0, c.chip);
        input(std::string(40, '\n'));
        EXPECT_EQ(HBA_readGrp(HBA_GRP_NEW_FIRMWARE, HBAParam, &port.image()), 0u);
        EXPECT_EQ(count("AFW_Device_Timeouts ["), 1u);
        EXPECT_EQ(count("AFW_Serlz_Task_Mngmt ["), c.offered ? 1u : 0u);
        EXPECT_EQ(count("ENABLE_7320IPV4 ["), c.offered ? 1u : 0u);
        // The throttle and ZIO rows follow k7q and not offered: for the 7330 offered is false, yet
        // these three are asked.
        const bool k7q = c.chip == Chip::K7Q;
        EXPECT_EQ(count("ExeThrottle ["), k7q ? 0u : 1u);
        EXPECT_EQ(count("FW_ZIO_Enable_Mode ["), k7q ? 0u : 1u);
        EXPECT_EQ(count("ZIO ["), k7q ? 0u : 1u);
    }
}

TEST_F(PromptsTest, IPv6AddressesAreOfferedOnlyWhileTheyAreNotAutomatic) {
    Port &port = addPort(0, Chip::C7330);
    // IPv6 on, link-local address by hand, routable addresses kept (off in
    // the image), default router learned.
    input("on\noff\n\non\n" + std::string(20, '\n'));
    // The zero-filled image says IPv6 is off, so the walk has to go by the answers already held in
    // the rows and use the image for a kept row. The link-local off and the kept off bring up
    // their addresses; the learned router is not asked.
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV6, HBAParam, &port.image()), 0u);
    EXPECT_EQ(count("IPv6_Addr_Local_link ["), 1u);
    EXPECT_EQ(count("IPv6_Addr_Routable0 ["), 1u);
    EXPECT_EQ(count("IPv6_Routable_Addr_2 ["), 1u);
    EXPECT_EQ(count("Default_IPv6_Router ["), 0u);
    EXPECT_EQ(count("IPv6_Port ["), 1u);

    // IPv6 left off: none of its addresses or automatic settings is asked.
    paramtest::restoreTables();
    clearOutput();
    input(std::string(20, '\n'));
    EXPECT_EQ(HBA_readGrp(HBA_GRP_IPV6, HBAParam, &port.image()), 0u);
    EXPECT_EQ(count("ENABLE_IPV6 [off] :"), 1u);
    EXPECT_EQ(count("LOC_LINK_AUTO ["), 0u);
    EXPECT_EQ(count("IPv6_Addr_Local_link ["), 0u);
    EXPECT_EQ(count("Default_IPv6_Router ["), 0u);
    EXPECT_EQ(count("IPv6_Port ["), 1u);
}

// ---- Secrets
// --------------------------------------------------------------------------------------

TEST_F(PromptsTest, ASecretIsNeverShownNorTraced) {
    Port &port = addPort(0, Chip::C7330);
    cfg_get_record()->traceLevel.value = 1001;  // every trace line
    const std::string tooShort = "Sh0rtXyz", good = "L0ngEnoughSecretXyz";
    input(tooShort + "\n" + good + "\n");
    EXPECT_EQ(HBA_readGrp(0x1, secretTable, &port.entry), 0u);
    EXPECT_EQ(count("CHAPSecret [********] :"), 2u);
    EXPECT_EQ(count("HBA parameter value ******** invalid for CHAPSecret.\n"), 1u);
    EXPECT_STREQ(static_cast<const char *>(secretTable[0].value), good.c_str());

    input(tooShort + "\n");
    // The single prompt does not ask again: one refusal ends it with 100. The buffer was not
    // cleared, so the count goes from 1 to 2.
    EXPECT_EQ(HBA_readParam(&port.entry, secretTable, 0, "Secret [%s]: "), 100u);
    EXPECT_EQ(count("HBA parameter value ******** invalid for CHAPSecret.\n"), 2u);
    EXPECT_EQ(output().find(tooShort), std::string::npos);
    EXPECT_EQ(output().find(good), std::string::npos);
}

TEST_F(PromptsTest, KeepingASecretNeverStoresTheMask) {
    Port &port = addPort(0, Chip::C7330);
    // The mask is shown as the current value, so an empty answer must mean keep and not store what
    // the brackets hold.
    input("\n");
    EXPECT_EQ(HBA_readGrp(0x1, secretTable, &port.entry), 0u);
    EXPECT_EQ(secretTable[0].value, nullptr);
}

TEST_F(PromptsTest, AnAnsweredTaskTimeoutMarksThePort) {
    Port &port = addPort(0, Chip::C7330);
    input("\n");
    // Group 0x2 holds the time-out row alone. Its setter and checker only handle the value, so the
    // mark in portConfigParams is the work of the walk, which gets the port entry as its record.
    EXPECT_EQ(HBA_readGrp(0x2, secretTable, &port.entry), 0u);
    EXPECT_EQ(port.entry.portConfigParams.taskMgmtTimeOutModified, 0);
    input("30\n");
    EXPECT_EQ(HBA_readGrp(0x2, secretTable, &port.entry), 0u);
    EXPECT_EQ(port.entry.portConfigParams.taskMgmtTimeOutModified, 1);
}

TEST_F(PromptsTest, EndOfInputTakesBackTheTaskTimeoutMark) {
    Port &port = addPort(0, Chip::C7330);
    input("30\n");  // input ends at the next row
    EXPECT_EQ(HBA_readGrp(0x4, secretTable, &port.entry), 100u);
    EXPECT_EQ(count("TGT_Retries ["), 1u);
    // The walk marked the port when 30 was accepted, then input ended at TGT_Retries; mark and
    // value both have to go, or the port would claim a change that was dropped.
    EXPECT_EQ(port.entry.portConfigParams.taskMgmtTimeOutModified, 0);
    EXPECT_EQ(secretTable[1].value, nullptr);

    // A mark set before the walk stays.
    port.entry.portConfigParams.taskMgmtTimeOutModified = 1;
    input("30\n");
    EXPECT_EQ(HBA_readGrp(0x4, secretTable, &port.entry), 100u);
    // The old state is restored, not simply cleared, since the mark may belong to an earlier
    // change.
    EXPECT_EQ(port.entry.portConfigParams.taskMgmtTimeOutModified, 1);

    port.entry.portConfigParams.taskMgmtTimeOutModified = 0;
    input("30\n5\n");
    EXPECT_EQ(HBA_readGrp(0x4, secretTable, &port.entry), 0u);
    EXPECT_EQ(port.entry.portConfigParams.taskMgmtTimeOutModified, 1);
    EXPECT_NE(secretTable[1].value, nullptr);
    EXPECT_NE(secretTable[2].value, nullptr);
}

TEST(HBAIsSecretRow, RecognisesSecretsByNameKeywordOrDescription) {
    paramEntry_t row = kindRow(PARAM_KIND_TEXT, &getText);
    EXPECT_EQ(HBA_isSecretRow(&row), 0);
    row.description = "CHAP Secret";
    EXPECT_EQ(HBA_isSecretRow(&row), 1);
    // Built afresh so that the keyword alone has to give the secret away, without the description
    // set above.
    row = kindRow(PARAM_KIND_TEXT, &getText);
    row.keyword = "CSECRET";
    EXPECT_EQ(HBA_isSecretRow(&row), 1);
    EXPECT_EQ(HBA_isSecretRow(nullptr), 0);
}

// ---- Small helpers
// -----------------------------------------------------------------------------------

TEST(HbaStrEqualNoCase, ComparesNonEmptyTextsIgnoringCase) {
    // Equality needs text on both sides: two empty strings and a null on either side give 0, so
    // the result cannot be used to tell that both are unset.
    const struct {
        const char *a;
        const char *b;
        int equal;
    } cases[] = {{"on", "ON", 1},    {"Off", "oFF", 1},  {"on", "onx", 0}, {"", "", 0},
                 {nullptr, "on", 0}, {"on", nullptr, 0}, {"ab", "ac", 0}};
    for (const auto &c : cases) EXPECT_EQ(hba_strEqualNoCase(c.a, c.b), c.equal);
}

TEST(GetOSChar, NamesThisSystem) { EXPECT_EQ(getOSChar(), 'w'); }

}  // namespace
