// The state texts shown after a port's IPv6 addresses.
#include "hba/ipv6_state_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hba/initfw_image.h"
#include "hba_test_support.h"

namespace {

TEST(Ipv6StateText, TextsOfAPortFollowItsImage) {
    hbatest::TestPort port;
    INITFW &image = port.ifw.IFW_image;
    // Old content shows that a return of 1 also empties the buffer, while 0 means a text was
    // written.
    char out[64] = "stale";

    image.IPv6LinkLocalAddrState = 5;
    // The flag hides state 3 below but not state 5, so a valid address keeps its text whatever the
    // flag says.
    image.DeviceInfo.IPv6Options = 0x0001;  // suppressing flag set
    EXPECT_EQ(get_ipv6_ll_state_text(&port.entry, out, sizeof out), 0);
    EXPECT_STREQ(out, " (Valid, 0x5)");
    image.IPv6LinkLocalAddrState = 3;
    EXPECT_EQ(get_ipv6_ll_state_text(&port.entry, out, sizeof out), 1);
    EXPECT_STREQ(out, "");
    image.DeviceInfo.IPv6Options = 0;
    EXPECT_EQ(get_ipv6_ll_state_text(&port.entry, out, sizeof out), 0);
    EXPECT_STREQ(out, " (Tentative, 0x3)");

    image.IPv6Address0State = 2;
    image.IPv6Address1State = 9;
    // Address 0 is suppressed by bit 0x0002 of another option word than the link-local address.
    image.IPv6AddOptions = 0x0002;
    EXPECT_EQ(get_ipv6_addr0_state_text(&port.entry, out, sizeof out), 1);
    image.IPv6AddOptions = 0;
    EXPECT_EQ(get_ipv6_addr0_state_text(&port.entry, out, sizeof out), 0);
    EXPECT_STREQ(out, " (Acquiring, 0x2)");
    EXPECT_EQ(get_ipv6_addr1_state_text(&port.entry, out, sizeof out), 0);
    // A state outside the table still shows its number next to "Unknown".
    EXPECT_STREQ(out, " (Unknown, 0x9)");

    std::strcpy(out, "stale");
    EXPECT_EQ(get_ipv6_addr1_state_text(nullptr, out, sizeof out), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(get_ipv6_addr1_state_text(&port.entry, nullptr, 0), 1);
}

}  // namespace
