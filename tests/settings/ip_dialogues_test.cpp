// The IP settings dialogues against the software adapter: what the IPv4 and
// IPv6 dialogues ask for answers typed at the console, what they apply to
// the port's image and what the adapter holds after the save (read through
// a handle of its own and by a fresh discovery), and that refused answers
// and the end of input change nothing and leave no row value behind.
#include "settings/ip_dialogues.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"
#include "xrm/xrm.h"

namespace {

// A 7320 port with ACB support: its IPv4 switch is its own row.
constexpr char kHost7320Acb[] = R"({"adapters": [{"family": "7320", "acb": true,
  "ports": [{"ipv4": "192.0.2.50", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]}]})";

// The bytes are in network order, and inet_ntop writes the short form, so expected texts must be
// spelled that way: sixteen zero bytes give "::" and fe80:0:0:0:0:0:2:3 gives "fe80::2:3". The
// buffer is zeroed, so a failed conversion yields an empty string.
std::string ipv6(const uint8_t bytes[16]) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, bytes, text, sizeof text);
    return text;
}

// The link-local address the image's interface identifier stands for.
std::string linkLocal(const INITFW &image) {
    // The initialiser sets the first two bytes and zeroes the other fourteen, which gives the
    // fe80::/64 prefix; the eight identifier bytes then fill the lower half. An identifier of 00
    // 00 00 00 00 02 00 03 becomes fe80::2:3.
    uint8_t bytes[16] = {0xfe, 0x80};
    std::memcpy(bytes + 8, image.IPv6InterfaceID, 8);
    return ipv6(bytes);
}

// The three bits are set and cleared together by setIPv6Auto, so a masked option word equal to
// kAutoBits means all three automatic switches are on, and zero means all three are off.
constexpr uint16_t kAutoBits =
    hbafw::IPV6AO_LOC_LINK_AUTO | hbafw::IPV6AO_ROUTABLE_AUTO | hbafw::IPV6AO_LDROUTER_AUTO;

bool sameImage(const INITFW &a, const INITFW &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class IpDialoguesTest : public savetest::SaveResetTest {
protected:
    // A reference into the port's model: what a test writes here is what the dialogue then shows
    // as the current value, and the adapter holds it only after a save.
    static INITFW &image(uint32_t inst) { return port(inst).IFW->IFW_image; }
    static int32_t &modified(uint32_t inst) { return port(inst).IFW->modified; }

    // The records are byte-packed: option words are read and written by value.
    static uint16_t withBit(uint16_t word, uint16_t mask, bool on) {
        // The operands are promoted to int, so ~mask has its high bits set and the result needs
        // the cast back to 16 bits. With word 0x0005 and mask 0x0004, off gives 0x0001 and on
        // leaves 0x0005.
        return static_cast<uint16_t>(on ? word | mask : word & ~mask);
    }
    static void setDHCP(uint32_t inst, bool on) {
        DEVICEINFOISCSI &device = image(inst).DeviceInfo;
        device.TCPOptions = withBit(device.TCPOptions, hbafw::TCPO_DHCP, on);
    }
    static bool dhcp(const INITFW &i) { return (i.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0; }
    static void setIPv4Enabled(uint32_t inst, bool on) {
        DEVICEINFOISCSI &device = image(inst).DeviceInfo;
        device.IPOptions = withBit(device.IPOptions, hbafw::IPO_ENABLE_IPV4, on);
    }
    static bool ipv4Enabled(const INITFW &i) {
        return (i.DeviceInfo.IPOptions & hbafw::IPO_ENABLE_IPV4) != 0;
    }
    static void setIPv6Enabled(uint32_t inst, bool on) {
        DEVICEINFOISCSI &device = image(inst).DeviceInfo;
        device.IPv6Options = withBit(device.IPv6Options, hbafw::IPV6O_ENABLE_IPV6, on);
    }
    static bool ipv6Enabled(const INITFW &i) {
        return (i.DeviceInfo.IPv6Options & hbafw::IPV6O_ENABLE_IPV6) != 0;
    }
    static void setIPv6Auto(uint32_t inst, bool on) {
        image(inst).IPv6AddOptions = withBit(image(inst).IPv6AddOptions, kAutoBits, on);
    }

    // No HBAParam row keeps a value after a dialogue.
    static void expectRowsReleased() {
        for (uint32_t row = 0; row < HBA_PARAM_ROWS; ++row) {
            // Rows of these two kinds may hold a value after a dialogue, so they are left out. In
            // the remaining rows a non-null value means that some way out of a dialogue left an
            // answer behind.
            if (paramKind(HBAParam[row].type) == PARAM_KIND_ON_OFF_KEPT ||
                paramKind(HBAParam[row].type) == PARAM_KIND_TEXT_KEPT)
                continue;
            EXPECT_EQ(HBAParam[row].value, nullptr) << HBAParam[row].name;
        }
    }

    // Saves the port without a question and reads back what the adapter holds.
    INITFW saveAndReadBack(uint32_t inst) {
        HBA_SetSaveWithoutAsking(1);
        // EXPECT is used because gtest's ASSERT macros need a void function. After a failed save
        // the read-back therefore still runs and returns whatever the adapter holds.
        EXPECT_EQ(HBA_SaveHBASettings(inst), 0u) << capture_.text();
        return savetest::readAdapter(inst).flash;
    }

    // The texts appear in this order in what was printed.
    void expectInOrder(const std::vector<std::string> &texts) const {
        const std::string text = capture_.text();
        size_t at = 0;
        for (const std::string &piece : texts) {
            // Each search starts where the last match ended, so a text listed twice must have been
            // printed twice, and a prompt printed too early does not count.
            at = text.find(piece, at);
            ASSERT_NE(at, std::string::npos) << "\"" << piece << "\" in\n" << text;
            at += piece.size();
        }
    }
};

// ---- The IPv4 dialogue ---------------------------------------------------------------------

TEST_F(IpDialoguesTest, AStaticIPv4AddressIsAppliedSavedAndReadBackByAFreshOpen) {
    discover();
    ASSERT_EQ(HBA_isIPv6Supported(0), 1);
    setIPv4Enabled(0, true);
    // DHCP starts on so that the answer off is a real change, and off is what leads to the
    // address, mask and gateway prompts. With on, the dialogue would stop after this switch.
    setDHCP(0, true);
    HBA_setCurrentInstance(0);
    // A gateway with a zero byte before its last one: every address byte is
    // kept, not only those up to the first zero.
    input("on\noff\n192.0.2.77\n255.255.0.0\n192.0.0.1\n");
    EXPECT_EQ(HBAFW_IPv4SetCurrent(), 0u) << capture_.text();
    expectInOrder({"Enable IPv4 [on] :", "DHCP to obtain IPv4 Network Information: [on] :",
                   "IP_Address [192.0.2.10] :", "IP_Subnet_Mask [", "IP_Gateway ["});
    expectRowsReleased();
    EXPECT_NE(modified(0), HBAFW_UNCHANGED);
    EXPECT_FALSE(dhcp(image(0)));

    const INITFW saved = saveAndReadBack(0);
    EXPECT_FALSE(dhcp(saved));
    EXPECT_TRUE(ipv4Enabled(saved));
    EXPECT_EQ(savetest::ipv4(saved.IPAddr), "192.0.2.77");
    EXPECT_EQ(savetest::ipv4(saved.SubnetMask), "255.255.0.0");
    EXPECT_EQ(savetest::ipv4(saved.Gateway), "192.0.0.1");
    EXPECT_EQ(savetest::ipv4(savetest::readAdapter(1).flash.IPAddr), "192.0.2.11");

    // A fresh discovery builds the model from what the adapter holds.
    HBA_cleanHBATable();
    discover();
    EXPECT_EQ(modelAddress(0), "192.0.2.77");
    EXPECT_EQ(savetest::ipv4(image(0).Gateway), "192.0.0.1");
    EXPECT_FALSE(dhcp(image(0)));
}

TEST_F(IpDialoguesTest, DHCPOnAsksNoAddress) {
    // A port without IPv6: no IPv4 switch, the older DHCP label.
    discover(savetest::kHost7300);
    ASSERT_EQ(HBA_isIPv6Supported(0), 0);
    setDHCP(0, false);
    HBA_setCurrentInstance(0);
    // One answer is all the dialogue gets. If DHCP on still led to an address prompt, the input
    // would end there and the status would be 100 instead of 0.
    input("on\n");
    EXPECT_EQ(HBAFW_IPSet(), 0u) << capture_.text();
    EXPECT_TRUE(printed("DHCP to obtain TCP Information: [off] :")) << capture_.text();
    EXPECT_FALSE(printed("Enable IPv4"));
    EXPECT_FALSE(printed("IP_Address ["));
    EXPECT_FALSE(printed("Enable IPv6"));  // no IPv6 dialogue on this port
    expectRowsReleased();
    EXPECT_TRUE(dhcp(saveAndReadBack(0)));

}

TEST_F(IpDialoguesTest, IPv4OffAsksNoDHCP) {
    discover();
    setIPv4Enabled(0, true);
    setIPv6Enabled(0, true);
    HBA_setCurrentInstance(0);
    const bool dhcpBefore = dhcp(image(0));
    input("off\n");
    EXPECT_EQ(HBAFW_IPv4SetByInstance(0), 0u) << capture_.text();
    EXPECT_FALSE(printed("DHCP to obtain"));
    expectRowsReleased();
    const INITFW saved = saveAndReadBack(0);
    EXPECT_FALSE(ipv4Enabled(saved));
    EXPECT_EQ(dhcp(saved), dhcpBefore);
}

TEST_F(IpDialoguesTest, TheIPv4DialogueOfAnotherSlotChangesThatPortOnly) {
    discover();
    setIPv4Enabled(1, true);
    setDHCP(1, false);
    // The current port stays 0 while the dialogue is called for port 1. Were the dialogue to use
    // the current port for its prompts or for applying answers, the checks below would fail.
    HBA_setCurrentInstance(0);
    const INITFW port0 = image(0);
    input("\n\n192.0.2.88\n\n\n");
    EXPECT_EQ(HBAFW_IPv4SetByInstance(1), 0u) << capture_.text();
    EXPECT_TRUE(printed("IP_Address [192.0.2.11] :"));
    EXPECT_EQ(modelAddress(1), "192.0.2.88");
    EXPECT_TRUE(sameImage(image(0), port0));
    EXPECT_EQ(modified(0), HBAFW_UNCHANGED);
}

TEST_F(IpDialoguesTest, The7320WithACBHasItsIPv4SwitchTurnedOn) {
    discover(kHost7320Acb);
    ASSERT_EQ(port(0).IFW->acbSupported, 1);
    // The switch starts off, and the single empty answer goes to the DHCP prompt, so the bit found
    // set afterwards comes from the dialogue itself and not from an answer.
    setIPv4Enabled(0, false);
    setDHCP(0, true);
    HBA_setCurrentInstance(0);
    input("\n");
    EXPECT_EQ(HBAFW_IPv4SetCurrent(), 0u) << capture_.text();
    EXPECT_TRUE(printed("DHCP to obtain TCP Information: [on] :"));
    EXPECT_TRUE(ipv4Enabled(image(0)));
    expectRowsReleased();
}

// ---- Empty answers -------------------------------------------------------------------------

TEST_F(IpDialoguesTest, EmptyAnswersKeepEveryValueAndStillApply) {
    discover();
    setIPv4Enabled(0, true);
    setIPv6Enabled(0, true);
    setDHCP(0, false);
    setIPv6Auto(0, false);
    HBA_setCurrentInstance(0);
    // A value left in a row by an earlier request is not applied with the
    // dialogue's answers.
    ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", "192.0.2.99"), 0u);
    // This row belongs to no prompt of the two dialogues. Applying the whole table without
    // clearing it first could change the option in the image, which the comparison with the
    // expected image would catch.
    ASSERT_EQ(paramSetByName(HBAParam, "TCP_Nagle", "off"), 0u);

    INITFW expected = image(0);
    // The given routable addresses are marked valid.
    expected.IPv6Address0State = hbafw::ADDR_STATE_VALID;
    expected.IPv6Address1State = hbafw::ADDR_STATE_VALID;
    modified(0) = HBAFW_UNCHANGED;
    // IPv4: switch, DHCP, address, mask, gateway; IPv6: switch, link-local
    // auto and address, routable auto and two addresses, router auto and
    // address.
    input(std::string(5 + 8, '\n'));
    EXPECT_EQ(HBAFW_IPSet(), 0u) << capture_.text();
    expectInOrder({"Enable IPv4 [on] :", "DHCP to obtain IPv4 Network Information: [off] :",
                   "IP_Address [192.0.2.10] :", "IP_Subnet_Mask [", "IP_Gateway [",
                   "Enable IPv6 [on] :", "Obtain Link Local Auto [off] :",
                   "Link Local IP Address [", "Obtain Routable Addr Auto [off] :",
                   "IPv6_Routable_Addr_1 [", "IPv6_Routable_Addr_2 [",
                   "Obtain Router Addr Auto [off] :", "IPv6 Default Router IPAddress ["});
    EXPECT_TRUE(sameImage(image(0), expected));
    EXPECT_EQ(modified(0), HBAFW_CHANGED);  // the apply step ran
    expectRowsReleased();
}

// ---- Refused answers -----------------------------------------------------------------------

TEST_F(IpDialoguesTest, RefusedAnswersApplyNothing) {
    const std::string overLong(300, 'o');
    // The last answer of a case is the refused one, and those before it must lead exactly to its
    // prompt. In on, on, on, auto the link-local and routable switches are on, which skips three
    // address prompts, so auto reaches the router switch. fe80::1:10000 fails because a group has
    // at most four hex digits. The over-long cases match only the end of the message, leaving open
    // how much of the value is printed.
    const struct {
        const char *name;
        bool ipv6Dialogue;
        std::string answers;
        std::string text;
    } cases[] = {
        {"IPv4 switch, wrong kind", false, "yes\n",
         "HBA parameter value yes invalid for ENABLE_IPV4.\n"},
        {"DHCP, wrong kind", false, "on\n1\n",
         "HBA parameter value 1 invalid for TCP using DHCP.\n"},
        {"DHCP, over-long", false, "on\n" + overLong + "\n", "invalid for TCP using DHCP.\n"},
        {"IPv6 switch, wrong kind", true, "enable\n",
         "HBA parameter value enable invalid for ENABLE_IPV6.\n"},
        {"link-local, not link-local", true, "on\noff\n2001:db8::1\n",
         "HBA parameter value 2001:db8::1 invalid for IPv6_Addr_Local_link.\n"},
        {"link-local, out of range", true, "on\noff\nfe80::1:10000\n",
         "HBA parameter value fe80::1:10000 invalid for IPv6_Addr_Local_link.\n"},
        {"router switch, wrong kind", true, "on\non\non\nauto\n",
         "HBA parameter value auto invalid for LDROUTER_AUTO.\n"},
        {"router, not an address", true, "on\non\non\noff\n2001:db8::g\n",
         "HBA parameter value 2001:db8::g invalid for Default_IPv6_Router.\n"},
        {"router, over-long", true, "on\non\non\noff\n" + std::string(256, '1') + "\n",
         "invalid for Default_IPv6_Router.\n"},
    };
    discover();
    setIPv4Enabled(0, true);
    // IPv6 and its automatic switches start off, so the good answers that precede a refused one
    // would show up in the image if they were applied early.
    setIPv6Enabled(0, false);
    setDHCP(0, true);
    setIPv6Auto(0, false);
    HBA_setCurrentInstance(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const INITFW before = image(0);
        modified(0) = HBAFW_UNCHANGED;
        capture_.clear();
        input(c.answers);
        EXPECT_EQ(c.ipv6Dialogue ? HBAFW_IPv6NetworkSet() : HBAFW_IPv4SetCurrent(), 100u);
        EXPECT_TRUE(printed(c.text)) << capture_.text();
        EXPECT_TRUE(sameImage(image(0), before));
        EXPECT_EQ(modified(0), HBAFW_UNCHANGED);
        expectRowsReleased();
    }

    // A refused IPv4 dialogue runs no IPv6 dialogue.
    capture_.clear();
    // The second line is there for an IPv6 switch prompt to read. HBAFW_IPSet must return the IPv4
    // dialogue's 100 without getting that far.
    input("yes\non\n");
    EXPECT_EQ(HBAFW_IPSet(), 100u);
    EXPECT_FALSE(printed("Enable IPv6"));
}

TEST_F(IpDialoguesTest, AnAddressOutOfRangeInTheAddressGroupIsAskedAgain) {
    discover();
    setIPv4Enabled(0, true);
    setDHCP(0, false);
    HBA_setCurrentInstance(0);
    input("\n\n192.0.2.300\n192.0.2.78\n\n\n");
    EXPECT_EQ(HBAFW_IPv4SetCurrent(), 0u) << capture_.text();
    EXPECT_TRUE(printed("HBA parameter value 192.0.2.300 invalid for IP_Address.\n"));
    EXPECT_EQ(modelAddress(0), "192.0.2.78");
    expectRowsReleased();
}

// ---- The IPv6 dialogue ---------------------------------------------------------------------

TEST_F(IpDialoguesTest, GivenIPv6AddressesAndAutoConfigurationAreSavedAndReadBack) {
    discover();
    ASSERT_EQ(HBA_isIPv6Supported(0), 1);
    setIPv6Enabled(0, false);
    setIPv6Auto(0, true);
    HBA_setCurrentInstance(0);
    // Each automatic switch turned off is followed by its address prompts: one for link-local, two
    // for routable, one for the router. With the three switches and the IPv6 switch itself that
    // makes eight answers.
    input("on\noff\nfe80::2:3\noff\n2001:db8::5\n2001:db8::6\noff\n2001:db8::1\n");
    EXPECT_EQ(HBAFW_IPv6NetworkSet(), 0u) << capture_.text();
    expectInOrder({"Enable IPv6 [off] :", "Obtain Link Local Auto [on] :",
                   "Link Local IP Address [", "Obtain Routable Addr Auto [on] :",
                   "IPv6_Routable_Addr_1 [", "IPv6_Routable_Addr_2 [",
                   "Obtain Router Addr Auto [on] :", "IPv6 Default Router IPAddress ["});
    expectRowsReleased();
    EXPECT_EQ(image(0).IPv6Address0State, hbafw::ADDR_STATE_VALID);
    EXPECT_EQ(image(0).IPv6Address1State, hbafw::ADDR_STATE_VALID);

    INITFW saved = saveAndReadBack(0);
    EXPECT_TRUE(ipv6Enabled(saved));
    EXPECT_EQ(saved.IPv6AddOptions & kAutoBits, 0);
    EXPECT_EQ(linkLocal(saved), "fe80::2:3");
    EXPECT_EQ(ipv6(saved.IPv6Address0.IPAddress), "2001:db8::5");
    EXPECT_EQ(ipv6(saved.IPv6Address1.IPAddress), "2001:db8::6");
    EXPECT_EQ(ipv6(saved.IPv6DefaultRouterIPAddr.IPAddress), "2001:db8::1");

    // Everything automatic: no address asked, the router cleared to "::",
    // the given addresses kept.
    capture_.clear();
    HBA_setCurrentInstance(0);
    input("\non\non\non\n");
    EXPECT_EQ(HBAFW_IPv6NetworkSet(), 0u) << capture_.text();
    EXPECT_TRUE(printed("Enable IPv6 [on] :"));
    EXPECT_FALSE(printed("Link Local IP Address ["));
    EXPECT_FALSE(printed("IPv6_Routable_Addr_1 ["));
    EXPECT_FALSE(printed("IPv6 Default Router IPAddress ["));
    expectRowsReleased();
    saved = saveAndReadBack(0);
    EXPECT_EQ(saved.IPv6AddOptions & kAutoBits, kAutoBits);
    EXPECT_EQ(ipv6(saved.IPv6DefaultRouterIPAddr.IPAddress), "::");
    EXPECT_EQ(ipv6(saved.IPv6Address0.IPAddress), "2001:db8::5");

    // IPv6 off: nothing more is asked.
    capture_.clear();
    input("off\n");
    EXPECT_EQ(HBAFW_IPv6NetworkSet(), 0u);
    EXPECT_FALSE(printed("Obtain Link Local Auto"));
    EXPECT_FALSE(ipv6Enabled(saveAndReadBack(0)));
}

TEST_F(IpDialoguesTest, APortWithoutIPv6IsAskedNothingAndKeepsIPv6Off) {
    discover(savetest::kHost7300);
    ASSERT_EQ(HBA_isIPv6Supported(0), 0);
    HBA_setCurrentInstance(0);
    // The answer is there to be taken: if a prompt appeared, on would enable IPv6 and the check of
    // the image would fail. A port without IPv6 counts as success with status 0, unlike a missing
    // port, which gives 100.
    input("on\n");
    EXPECT_EQ(HBAFW_IPv6NetworkSet(), 0u) << capture_.text();
    EXPECT_FALSE(printed("Enable IPv6"));
    EXPECT_FALSE(printed("Obtain"));
    EXPECT_FALSE(ipv6Enabled(image(0)));
    expectRowsReleased();
}

TEST_F(IpDialoguesTest, IPSetRunsTheIPv6DialogueAfterAGoodIPv4One) {
    discover();
    setIPv4Enabled(0, true);
    setIPv6Enabled(0, false);
    setDHCP(0, true);
    HBA_setCurrentInstance(0);
    // Two empty answers keep IPv4 and DHCP on, so no address is asked, and on enables IPv6. The
    // three empty answers left over are enough only when the three automatic switches are on; the
    // test does not set them, so it relies on the discovered port having them on.
    input("\n\non\n\n\n\n");
    EXPECT_EQ(HBAFW_IPSet(), 0u) << capture_.text();
    expectInOrder({"Enable IPv4 [on] :", "DHCP to obtain IPv4 Network Information: [on] :",
                   "Enable IPv6 [off] :", "Obtain Link Local Auto ["});
    EXPECT_TRUE(ipv6Enabled(saveAndReadBack(0)));
}

// ---- End of input and missing ports ----------------------------------------------------------

TEST_F(IpDialoguesTest, TheEndOfInputAtAnyPromptChangesNothing) {
    discover();
    setIPv4Enabled(0, true);
    setIPv6Enabled(0, true);
    setDHCP(0, false);
    setIPv6Auto(0, false);
    HBA_setCurrentInstance(0);
    // Every prompt answered with a change: the IPv4 dialogue's five, then
    // the IPv6 dialogue's eight.
    const std::vector<std::string> answers = {
        "on", "off", "192.0.2.79", "255.255.0.0", "192.0.2.254",
        "on", "off", "fe80::9", "off", "2001:db8::7", "2001:db8::8", "off", "2001:db8::2"};
    const INITFW before = image(0);
    // The loop stops at twelve answers, one short of completion, so the input ends at a different
    // prompt in each round. With 0 the first prompt already finds the end; with 4 it is the
    // gateway prompt; with 5 the IPv4 dialogue is complete and the IPv6 switch prompt finds it.
    for (size_t given = 0; given < answers.size(); ++given) {
        SCOPED_TRACE(given);
        std::string text;
        for (size_t i = 0; i < given; ++i) text += answers[i] + "\n";
        modified(0) = HBAFW_UNCHANGED;
        // Needed from the seventh round on, because rounds with five or more answers apply the
        // IPv4 ones to the image.
        image(0) = before;
        input(text);
        if (given < 5) {
            EXPECT_EQ(HBAFW_IPSet(), 100u);
            EXPECT_TRUE(sameImage(image(0), before));
            EXPECT_EQ(modified(0), HBAFW_UNCHANGED);
        } else {
            // The IPv4 dialogue was complete and is applied; the IPv6 one
            // that ran out of input adds nothing to it.
            EXPECT_EQ(HBAFW_IPSet(), 100u);
            const INITFW afterIPv4 = image(0);
            // The IPv4 fields have changed here, so the whole image cannot be compared with the
            // earlier copy; IPv6 fields are checked one by one instead.
            EXPECT_EQ(ipv6Enabled(afterIPv4), ipv6Enabled(before));
            EXPECT_EQ(std::memcmp(afterIPv4.IPv6InterfaceID, before.IPv6InterfaceID, 8), 0);
            EXPECT_EQ(std::memcmp(&afterIPv4.IPv6Address0, &before.IPv6Address0,
                                  sizeof before.IPv6Address0),
                      0);
            EXPECT_EQ(std::memcmp(&afterIPv4.IPv6DefaultRouterIPAddr,
                                  &before.IPv6DefaultRouterIPAddr,
                                  sizeof before.IPv6DefaultRouterIPAddr),
                      0);
            EXPECT_EQ(afterIPv4.IPv6Address0State, before.IPv6Address0State);
            EXPECT_EQ(savetest::ipv4(afterIPv4.IPAddr), "192.0.2.79");
        }
        expectRowsReleased();
    }
}

TEST_F(IpDialoguesTest, WithoutAPortNothingIsAsked) {
    discover();
    // No port is selected, so the calls that take no instance have nothing to work on; the
    // by-instance form is tried separately with 7, an index that has no port.
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    input("on\n");
    EXPECT_EQ(HBAFW_IPv4SetByInstance(7), 100u);
    EXPECT_EQ(HBAFW_IPv4SetCurrent(), 100u);
    EXPECT_EQ(HBAFW_IPv6NetworkSet(), 100u);
    EXPECT_EQ(HBAFW_IPSet(), 100u);
    // The prompts of these dialogues end in " :", so its absence shows that none was printed and
    // that the prepared answer was not asked for.
    EXPECT_FALSE(printed(" :"));
}

}  // namespace
