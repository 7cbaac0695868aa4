// End-to-end: a person's journeys through tavex's interactive menus, on the
// built-in host (a dual-port 7330 adapter in slots 0 and 1 at 192.0.2.10 and
// .11), each in a private installation with a state folder of its own. The
// journey sets a new IPv4 address on port 0 through the main, port and
// network menus and the IP dialogue, saves it and leaves every menu; a new
// tavex process then tells what reached the adapter.
//
// Typed in a pseudo-terminal, each step's screen is compared exactly, with
// the terminal's echo, "\r\n" line ends and clear-screen sequences taken out
// by one helper (normalisedScreen). The menus run with the default
// configuration, which clears the screen on a terminal: stripping the
// sequence keeps the journey as a person runs it, and the journey checks
// that every menu screen is preceded by it, while piped output has none.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_process.h"
#include "support/tavex_install.h"
#include "support/terminal_session.h"

using testsupport::ProcessResult;
using testsupport::TavexInstallation;
using testsupport::TerminalSession;
using testsupport::withoutDiscoveryLines;

namespace {

constexpr char kOldAddress[] = "192.0.2.10";
constexpr char kNewAddress[] = "192.0.2.77";
constexpr char kNewMask[] = "255.255.0.0";
constexpr char kNewGateway[] = "192.0.2.254";
constexpr char kPrompt[] = "enter selection: ";

// The header every menu shows for port 0; the address is the one of the
// port's image, pending changes included.
std::string portBanner(const std::string &address) {
    return "-------------------------------------------------------------\n"
           "Program Version: 2.5.00.10 Driver Version: 5.2.1.8 IC: 1\n"
           "FW Version: 3.00.01 Type: Copper\n"
           "Current HBA/Port Information: HBA Alias: \n"
           "HBA: 0 Port: 0 HBA Port Index: 1 HBA Model: DAR7330\n"
           "IP Address: " +
           address +
           "    Link: Up \n"
           "IPv6 Protocol is currently disabled.\n"
           "Port iSCSI Name: iqn.2000-04.com.omvent:7330.da75001001.0 \n"
           "Port iSCSI Alias:  \n"
           "-------------------------------------------------------------\n"
           "\n";
}

constexpr char kMainMenuRows[] =
    " 1. Display Program Version Information\n"
    " 2. Host Level Info & Operations\n"
    " 3. HBA Level Info & Operations\n"
    " 4. Port Level Info & Operations\n"
    " 5. List All Omvent iSCSI HBA Ports detected\n"
    " 6. Help\n"
    " 7. Select HBA Port\n"
    " 8. Refresh\n"
    " 9. Exit\n"
    "enter selection: ";

std::string mainMenuScreen(const std::string &address) {
    return "main Interactive Menu\n\n" + portBanner(address) + kMainMenuRows;
}

std::string portMenuScreen(const std::string &address) {
    return "PORT Level Info & Operations Menu\n\n" + portBanner(address) +
           " 1. Port Link Settings Menu\n"
           " 2. Port Network Settings Menu\n"
           " 3. Edit Configured Port Settings Menu\n"
           " 4. Port Restore Factory Defaults\n"
           " 5. Port Diagnostic Menu\n"
           " 6. BIOS/UEFI Settings Menu\n"
           " 7. ---> Target Level Info & Operations\n"
           " 8. Select HBA Port\n"
           " 9. Refresh\n"
           "10. Exit\n"
           "enter selection: ";
}

std::string networkMenuScreen(const std::string &address) {
    return "Port Network Settings Menu\n\n" + portBanner(address) +
           " 1. Display Network Settings\n"
           " 2. Configure IP Settings\n"
           " 3. iSNS Settings\n"
           " 4. Select HBA Port\n"
           " 5. Save changes and reset HBA (if necessary)\n"
           " 6. Refresh\n"
           " 7. Exit\n"
           "enter selection: ";
}

constexpr char kBothPortsQuestion[] =
    "There are multiple ports on this HBA.\n"
    "Changes for all ports on this HBA can be saved by answering \"yes\".\n"
    "To save changes only for the selected HBA port answer \"no\".\n"
    "NOTE 1:If just the selected port is saved, then unsaved changes, if any, on other ports "
    "will be lost.\n"
    "NOTE 2:All ports to be saved each need to have an IP address configured.\n"
    "Do you want to save all ports on this HBA?[Yes]\n";

constexpr char kPendingChangesQuestion[] =
    "You have pending changes to this port with\n"
    "Serial number:DA75001001\n"
    "iSCSI Name: iqn.2000-04.com.omvent:7330.da75001001.0\n"
    "Would you like to save, not save, or refresh (YES, NO, R) [YES]:";

constexpr char kInputEnded[] = "tavex: input ended before Exit was chosen\n";

// One step of a journey: the line typed (none for the first screen), and
// the exact screen it brings, which ends with the text the next answer
// waits for.
struct JourneyStep {
    std::string typed;
    std::string screen;
    std::string until;  // the end of the screen: its prompt
};

// The whole journey: main menu, port menu, network menu, the IP dialogue,
// the save, and Exit out of every menu.
std::vector<JourneyStep> addressJourney() {
    const std::string dialogueEnd = networkMenuScreen(kNewAddress);
    return {
        {"", mainMenuScreen(kOldAddress), kPrompt},
        {"4", portMenuScreen(kOldAddress), kPrompt},    // Port Level Info & Operations
        {"2", networkMenuScreen(kOldAddress), kPrompt}, // Port Network Settings Menu
        // Configure IP Settings: the dialogue's prompts, one per answer.
        {"2", "Enable IPv4 [on] :", "Enable IPv4 [on] :"},
        {"", "DHCP to obtain IPv4 Network Information: [off] :", "[off] :"},  // IPv4 stays on
        {"off", "IP_Address [192.0.2.10] :", "IP_Address [192.0.2.10] :"},    // DHCP off
        {kNewAddress, "IP_Subnet_Mask [255.255.255.0] :", "IP_Subnet_Mask [255.255.255.0] :"},
        {kNewMask, "IP_Gateway [192.0.2.1] :", "IP_Gateway [192.0.2.1] :"},
        {kNewGateway, "Enable IPv6 [off] :", "Enable IPv6 [off] :"},
        // IPv6 stays off; the menu's header shows the pending address.
        {"", dialogueEnd, kPrompt},
        // Save changes and reset HBA: the adapter has two ports, so the save
        // asks whether to save both.
        {"5", kBothPortsQuestion, "[Yes]\n"},
        // "yes" to saving both ports: the ports are written and waited for
        // (the adapter needs no reset for an address), and the menu is back.
        {"yes",
         "inst 0 Waiting for port to be ready\n"
         "inst 0 Waiting for port to be ready\n" +
             dialogueEnd,
         kPrompt},
        {"E", portMenuScreen(kNewAddress), kPrompt},  // Exit of the network menu
        {"E", mainMenuScreen(kNewAddress), kPrompt},  // Exit of the port menu
        {"E", "", ""},                                // Exit of the main menu
    };
}

// The index of the journey's step whose answer completes the save (the
// "yes" to saving both ports): input cut before it leaves the adapter as
// it was, input cut after it has saved.
constexpr size_t kSaveAnswerStep = 11;

// The lines typed in the journey's first count answers, as one text.
std::string typedText(const std::vector<JourneyStep> &steps, size_t count) {
    std::string text;
    for (size_t i = 1; i <= count && i < steps.size(); ++i) text += steps[i].typed + "\n";
    return text;
}

std::string screensUpTo(const std::vector<JourneyStep> &steps, size_t last) {
    std::string text;
    for (size_t i = 0; i <= last && i < steps.size(); ++i) text += steps[i].screen;
    return text;
}

size_t occurrences(const std::string &text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The IPv4 block of a port's information screen.
std::string ipv4Block(const std::string &address, const std::string &gateway,
                      const std::string &mask) {
    return "IPv4 Address             : " + address + "\nGateway                  : " + gateway +
           "\nSubnet Mask              : " + mask + "\n";
}
const std::string kOldPort0Block = ipv4Block(kOldAddress, "192.0.2.1", "255.255.255.0");
const std::string kNewPort0Block = ipv4Block(kNewAddress, kNewGateway, kNewMask);

class TavexMenuJourney : public ::testing::Test {
protected:
    // The port's information screen as a new tavex process shows it.
    static std::string portInfo(const TavexInstallation &tavex, const char *port) {
        const ProcessResult r = tavex.run({"-pinfo", port});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        return withoutDiscoveryLines(r.out);
    }

    static std::unique_ptr<TerminalSession> startInTerminal(const TavexInstallation &tavex) {
        return std::make_unique<TerminalSession>(std::vector<std::string>{tavex.program().string()},
                                                 tavex.work(), tavex.environment());
    }
};

TEST_F(TavexMenuJourney, TypedInATerminalSavesTheNewAddressAndLeavesEveryMenu) {
    TavexInstallation tavex;
    const std::string untouchedPort1 = portInfo(tavex, "1");
    ASSERT_NE(untouchedPort1.find("IPv4 Address             : 192.0.2.11\n"), std::string::npos)
        << untouchedPort1;

    const std::vector<JourneyStep> steps = addressJourney();
    const auto session = startInTerminal(tavex);
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i) + ", typed \"" + steps[i].typed + "\"");
        if (i > 0) session->typeLine(steps[i].typed);
        std::string screen = session->readUntil(steps[i].until);
        if (i == 0) screen = withoutDiscoveryLines(screen);
        EXPECT_EQ(screen, steps[i].screen);
    }
    session->typeLine(steps.back().typed);
    EXPECT_EQ(session->finish(), 0) << session->screen();

    // Every menu screen came after a cleared screen, and only menu screens.
    const std::string &raw = session->rawOutput();
    const std::string_view clear = testsupport::kClearScreenSequence;
    EXPECT_EQ(occurrences(raw, clear), occurrences(raw, kPrompt));
    for (size_t at = raw.find(clear); at != std::string::npos; at = raw.find(clear, at + 1)) {
        const std::string_view next = std::string_view(raw).substr(at + clear.size());
        EXPECT_TRUE(next.rfind("main Interactive Menu\r\n", 0) == 0 ||
                    next.rfind("PORT Level Info & Operations Menu\r\n", 0) == 0 ||
                    next.rfind("Port Network Settings Menu\r\n", 0) == 0)
            << next.substr(0, 80);
    }
    // After the last step, nothing more was shown.
    EXPECT_EQ(withoutDiscoveryLines(session->screen()), screensUpTo(steps, steps.size()));

    EXPECT_NE(portInfo(tavex, "0").find(kNewPort0Block), std::string::npos);
    EXPECT_EQ(portInfo(tavex, "1"), untouchedPort1);
}

TEST_F(TavexMenuJourney, PipedInShowsTheSameScreensAndSavesTheSame) {
    TavexInstallation tavex;
    const std::vector<JourneyStep> steps = addressJourney();
    const ProcessResult r = tavex.run({}, {}, typedText(steps, steps.size()));
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(withoutDiscoveryLines(r.out), screensUpTo(steps, steps.size()));
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << "a pipe gets no clear-screen sequence";

    EXPECT_NE(portInfo(tavex, "0").find(kNewPort0Block), std::string::npos);
    EXPECT_NE(portInfo(tavex, "1").find("IPv4 Address             : 192.0.2.11\n"),
              std::string::npos);
}

// Input that ends at any prompt of the journey: every menu is left, tavex
// says so and exits 100, and the adapter holds either nothing of the
// journey or, once the save's last answer was read, all of it.
TEST_F(TavexMenuJourney, InputEndingAtAnyPromptLeavesEveryMenuWithNothingHalfApplied) {
    const std::vector<JourneyStep> steps = addressJourney();
    for (size_t answered = 0; answered + 1 < steps.size(); ++answered) {
        SCOPED_TRACE("input ends after " + std::to_string(answered) + " lines");
        TavexInstallation tavex;
        const ProcessResult r = tavex.run({}, {}, typedText(steps, answered));
        EXPECT_EQ(r.exitStatus, 100) << r.err;
        EXPECT_TRUE(r.err.size() >= sizeof kInputEnded - 1 &&
                    r.err.compare(r.err.size() - (sizeof kInputEnded - 1), std::string::npos,
                                  kInputEnded) == 0)
            << r.err;
        const std::string out = withoutDiscoveryLines(r.out);
        // The screens of the lines typed came as in the whole journey...
        EXPECT_EQ(out.rfind(screensUpTo(steps, answered), 0), 0u) << out;
        // ...and the last screen is the main menu's, read at its end.
        EXPECT_TRUE(out.size() >= sizeof kMainMenuRows - 1 &&
                    out.compare(out.size() - (sizeof kMainMenuRows - 1), std::string::npos,
                                kMainMenuRows) == 0)
            << out;

        const std::string port0 = portInfo(tavex, "0");
        const std::string &expected = answered >= kSaveAnswerStep ? kNewPort0Block : kOldPort0Block;
        EXPECT_NE(port0.find(expected), std::string::npos) << port0;
        EXPECT_NE(portInfo(tavex, "1").find("IPv4 Address             : 192.0.2.11\n"),
                  std::string::npos);
    }
}

// A change left unsaved is asked about at each menu's Exit; the answer at
// the main menu's Exit decides what reaches the adapter.
TEST_F(TavexMenuJourney, MainMenuExitAsksAboutPendingChangesAndKeepsTheAnswer) {
    struct ExitCase {
        const char *name;
        std::vector<std::string> answers;  // typed after the pending-changes question
        std::string savedBlock;            // port 0's IPv4 block afterwards
    };
    const std::vector<ExitCase> cases = {
        {"not saved", {"no"}, kOldPort0Block},
        // "yes" to the pending changes, then "yes" to saving both ports.
        {"saved", {"yes", "yes"}, kNewPort0Block},
    };
    const std::vector<JourneyStep> steps = addressJourney();
    constexpr size_t kDialogueDone = 9;  // the network menu after the IP dialogue
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        TavexInstallation tavex;
        const auto session = startInTerminal(tavex);
        for (size_t i = 0; i <= kDialogueDone; ++i) {
            if (i > 0) session->typeLine(steps[i].typed);
            session->readUntil(steps[i].until);
        }
        // Exit of the network menu, then of the port menu: each asks, and
        // "no" keeps the change pending without saving it.
        session->typeLine("E");
        EXPECT_EQ(session->readUntil(kPendingChangesQuestion), kPendingChangesQuestion);
        session->typeLine("no");
        EXPECT_EQ(session->readUntil(kPrompt), portMenuScreen(kNewAddress));
        session->typeLine("E");
        EXPECT_EQ(session->readUntil(kPendingChangesQuestion), kPendingChangesQuestion);
        session->typeLine("no");
        EXPECT_EQ(session->readUntil(kPrompt), mainMenuScreen(kNewAddress));
        // Exit of the main menu: the question once more.
        session->typeLine("9");
        EXPECT_EQ(session->readUntil(kPendingChangesQuestion), kPendingChangesQuestion);
        session->typeLine(c.answers.front());
        if (c.answers.size() > 1) {
            EXPECT_EQ(session->readUntil("[Yes]\n"), kBothPortsQuestion);
            session->typeLine(c.answers[1]);
        }
        EXPECT_EQ(session->finish(), 0) << session->screen();

        const std::string port0 = portInfo(tavex, "0");
        EXPECT_NE(port0.find(c.savedBlock), std::string::npos) << port0;
    }
}

}  // namespace
