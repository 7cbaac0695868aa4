// What a SendTargets answer becomes in the adapter, for answers tgtd never
// gives: a failed login, an answer that broke off, more target portals
// than an answer may yield, and entries the parser refused, with texts a
// hostile target chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi_session_engine.h"
#include "xrm/xrm_test_support.h"

namespace {

namespace client = xrm::iscsi;
using xrmtest::v;

// Hand-made SendTargets results go into xrm::discoveryOutcome, and the tests check the status, the
// target list and the note that come back. No connection is made: failed logins and broken answers
// are filled in field by field, while complete answers pass through client::parseSendTargets
// first, so its refusals reach the outcome as well.
const std::string kName = "iqn.2026-12.test.xrm:answer";

// Stands for a login that worked and an answer that arrived whole. The answered flag sets it apart
// from the broken-off case below, which is logged in too but never sets it.
client::SendTargetsResult answered(std::vector<client::RawDiscoveredTarget> raw) {
    client::SendTargetsResult result;
    result.login = client::LoginOutcome::LoggedIn;
    client::parseSendTargets(raw, result);
    result.answered = true;
    return result;
}

TEST(DiscoveryOutcome, FailuresGiveTheirStatusNoTargetAndASayingNote) {
    client::SendTargetsResult refusedLogin;
    refusedLogin.login = client::LoginOutcome::AuthenticationFailed;
    refusedLogin.error = "Status: Authentication failure(513)";
    client::SendTargetsResult unreachable;
    // No error text is set here, so the expected note is the bare reason; where there is one, it
    // follows in parentheses.
    unreachable.login = client::LoginOutcome::ConnectionRefused;
    client::SendTargetsResult brokeOff;
    brokeOff.login = client::LoginOutcome::LoggedIn;
    brokeOff.error = "connection reset";
    brokeOff.targets.push_back({kName, "127.0.0.9", 3260, 1});  // whatever came before the break
    std::vector<client::RawDiscoveredTarget> many;
    // One portal for each of 600 names gives 600 target portals, over the limit of 512. The answer
    // is then dropped whole, not cut to the first 512.
    for (int i = 0; i < 600; ++i) many.push_back({kName + std::to_string(i), {"127.0.0.9:3260,1"}});
    struct Case {
        const char *what;
        client::SendTargetsResult answer;
        XRMGT_STATUS status;
        std::string note;
    };
    const Case cases[] = {
        {"login refused", refusedLogin, XRMGT_DEVICE_NOT_READY,
         "authentication failed (Status: Authentication failure(513))"},
        {"nobody listens", unreachable, XRMGT_DEVICE_NOT_READY, "connection refused"},
        {"the answer broke off", brokeOff, XRMGT_FAILED,
         "the SendTargets answer broke off (connection reset)"},
        {"more than 512 target portals", answered(many), XRMGT_DATA_OVERRUN,
         "the answer lists more than 512 target portals; none taken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<xrm::DiscoveredTarget> targets{{kName, {}, 1}};  // emptied by the call
        std::string note = "stale";
        EXPECT_EQ(xrm::discoveryOutcome(c.answer, targets, note), c.status);
        EXPECT_TRUE(targets.empty());
        EXPECT_EQ(note, c.note);
    }
}

TEST(DiscoveryOutcome, RefusedEntriesAreLeftOutAndNamedPrintably) {
    // The newline and the escape character must each come out as a question mark. With 41 bytes
    // before the 300 x's the name has 341, over the limit of 223, which is why the entry is
    // refused.
    const std::string hostile = "iqn.evil\n2026-12-28 forged trace line\x1b[2J" + std::string(300, 'x');
    const client::SendTargetsResult answer = answered({
        {kName + ":good", {"127.0.0.9:3260,1", "[::1]:3261,2"}},
        {hostile, {"127.0.0.9:3260,1"}},
        {kName + ":bare", {}},
    });
    std::vector<xrm::DiscoveredTarget> targets;
    std::string note;
    ASSERT_EQ(xrm::discoveryOutcome(answer, targets, note), XRMGT_NONE);
    // Targets are counted by portal: the good entry yields two, while the overlong name and the
    // entry without a portal are the two refusals in the note.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].name, kName + ":good");
    EXPECT_EQ(v(targets[0].portal.address.Type), XRMGT_IPV4_TYPE);
    EXPECT_EQ(v(targets[0].portal.port), 3260u);
    EXPECT_EQ(v(targets[0].portalGroup), 1u);
    EXPECT_EQ(v(targets[1].portal.address.Type), XRMGT_IPV6_TYPE);
    EXPECT_EQ(v(targets[1].portal.port), 3261u);
    EXPECT_EQ(v(targets[1].portalGroup), 2u);

    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(note.rfind("2 entries of the answer refused, the first: \"iqn.evil?2026-12-28 forged "
                         "trace line?[2J",
                         0),
              0u)
        << note;
    EXPECT_NE(note.find("...\" at \"127.0.0.9:3260,1\": target name longer than 223 bytes"),
              std::string::npos)
        << note;
    EXPECT_LT(note.size(), 300u) << "a long name is cut";
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed.
    for (char c : note) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << "no control character";

    std::vector<xrm::DiscoveredTarget> clean;
    // The note still holds the refusals from above, so finding it empty shows that the call clears
    // it.
    EXPECT_EQ(xrm::discoveryOutcome(answered({{kName, {"127.0.0.9:3260,1"}}}), clean, note),
              XRMGT_NONE);
    EXPECT_EQ(clean.size(), 1u);
    EXPECT_TRUE(note.empty()) << "nothing to say about a clean answer";
}

}  // namespace
