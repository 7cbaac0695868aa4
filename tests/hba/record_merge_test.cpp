// The three-way merge of the records a save writes back: what each writer
// changed against what both read, member by member and, in the option
// words, bit by bit.
#include "hba/record_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hba/initfw_image.h"
#include "xrm/xrm.h"

namespace {

using hba::mergeRecord;

// Checks a merge that gets one record in three states: as both writers read it, with our changes
// and with theirs. Tests copy the read record, change the copies, and compare the merged record
// and the text made from the returned list of collisions. For the image, small functions carry the
// changes, so the same building blocks make our copy, their copy and the expected result. A layout
// passed with the records tells the merge which members and bit groups count as one value.
INITFW readImage() {
    INITFW image{};
    image.DeviceInfo.keepAliveTimeout = 30;
    image.DeviceInfo.firstBurstSize = 128;
    image.DeviceInfo.iSCSIOptions = hbafw::ISCSIO_IMMEDIATE_DATA;
    image.DeviceInfo.TCPOptions = hbafw::TCPO_TIME_STAMP;
    image.TCI = 0x2005;  // priority 1, identifier 5
    std::strcpy(image.iSCSIName, "iqn.2000-04.com.example:read");
    return image;
}

using Change = std::function<void(INITFW &)>;

Change keepAlive(uint16_t value) {
    return [value](INITFW &i) { i.DeviceInfo.keepAliveTimeout = value; };
}
Change firstBurst(uint16_t value) {
    return [value](INITFW &i) { i.DeviceInfo.firstBurstSize = value; };
}
// The words of the packed image are changed through aligned copies.
Change iscsiOption(uint16_t bit, bool on) {
    return [bit, on](INITFW &i) {
        uint16_t word = i.DeviceInfo.iSCSIOptions;
        hbafw::setBit(word, bit, on, hbafw::Sense::SetIsOn);
        i.DeviceInfo.iSCSIOptions = word;
    };
}
Change tcpOption(uint16_t bit, bool on) {
    return [bit, on](INITFW &i) {
        uint16_t word = i.DeviceInfo.TCPOptions;
        hbafw::setBit(word, bit, on, hbafw::Sense::SetIsOn);
        i.DeviceInfo.TCPOptions = word;
    };
}
// Sets the number kept in bits 0x000E and must leave the rest of the word alone, since the time
// stamp option from the read image shares it.
Change timerScale(uint16_t value) {
    return [value](INITFW &i) {
        uint16_t word = i.DeviceInfo.TCPOptions;
        hbafw::setFieldValue(word, hbafw::TCPO_TIMER_SCALE, value);
        i.DeviceInfo.TCPOptions = word;
    };
}
// The identifier is the low twelve bits of the word and the priority the top three. From 0x2005,
// identifier 12 gives 0x200C; priority 6 on top of that gives 0xC00C.
Change vlanId(uint16_t value) {
    return [value](INITFW &i) {
        uint16_t tci = i.TCI;
        hbafw::setVlanId(tci, value);
        i.TCI = tci;
    };
}
Change vlanPriority(uint16_t value) {
    return [value](INITFW &i) {
        uint16_t tci = i.TCI;
        hbafw::setVlanPriority(tci, value);
        i.TCI = tci;
    };
}
// The field is cleared first because the records are compared byte by byte, and remains of a
// longer old name behind the new end would count as a difference. The text must fit the field with
// its closing zero, as the copy does not check.
Change name(const char *text) {
    return [text](INITFW &i) {
        std::memset(i.iSCSIName, 0, sizeof i.iSCSIName);
        std::strcpy(i.iSCSIName, text);
    };
}
Change none() {
    return [](INITFW &) {};
}
// Applies the changes in the order given, so a second change of the same member would win.
Change both(Change first, Change second) {
    return [first, second](INITFW &i) {
        first(i);
        second(i);
    };
}

// A collision needs two writers who changed the same value to different results. That cannot
// happen to a single option bit: it has two states, so if both changed it, they agree. A collision
// inside a word is named with the mask of its bits, a plain member by name alone, and several are
// joined in the order of the layout.
TEST(RecordMerge, EachWritersChangesOfTheImageAreKeptAndCollisionsNamed) {
    const struct {
        const char *name;
        Change ours;
        Change theirs;
        Change merged;          // applied to what was read: the expected result
        const char *conflicts;  // "" when the merge decides everything
    } cases[] = {
        {"ours only", keepAlive(111), none(), keepAlive(111), ""},
        {"theirs only", none(), keepAlive(222), keepAlive(222), ""},
        {"both the same", keepAlive(111), keepAlive(111), keepAlive(111), ""},
        {"both different", keepAlive(111), keepAlive(222), none(), "DeviceInfo.keepAliveTimeout"},
        {"different members", keepAlive(111), firstBurst(222),
         both(keepAlive(111), firstBurst(222)), ""},
        {"different bits of one word", iscsiOption(hbafw::ISCSIO_HEADER_DIGESTS, true),
         iscsiOption(hbafw::ISCSIO_IMMEDIATE_DATA, false),
         both(iscsiOption(hbafw::ISCSIO_HEADER_DIGESTS, true),
              iscsiOption(hbafw::ISCSIO_IMMEDIATE_DATA, false)),
         ""},
        {"one bit changed by both", iscsiOption(hbafw::ISCSIO_DATA_DIGESTS, true),
         iscsiOption(hbafw::ISCSIO_DATA_DIGESTS, true),
         iscsiOption(hbafw::ISCSIO_DATA_DIGESTS, true), ""},
        // A number kept in several bits is one value: 2 and 4 do not make 6.
        {"one number of a word set differently", timerScale(2), timerScale(4), none(),
         "DeviceInfo.TCPOptions (bits 0x000E)"},
        {"a number and a bit of one word", timerScale(3), tcpOption(hbafw::TCPO_TIME_STAMP, false),
         both(timerScale(3), tcpOption(hbafw::TCPO_TIME_STAMP, false)), ""},
        {"VLAN identifier and priority", vlanId(12), vlanPriority(6),
         both(vlanId(12), vlanPriority(6)), ""},
        {"VLAN identifier set differently", vlanId(12), vlanId(13), none(), "TCI (bits 0x0FFF)"},
        {"collisions in member order", both(keepAlive(111), name("iqn.2000-04.com.example:ours")),
         both(keepAlive(222), name("iqn.2000-04.com.example:theirs")), none(),
         "iSCSIName, DeviceInfo.keepAliveTimeout"},
    };
    const INITFW asRead = readImage();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        INITFW ours = asRead;
        INITFW theirs = asRead;
        c.ours(ours);
        c.theirs(theirs);
        INITFW merged{};
        const auto conflicts = mergeRecord(hba::initFwLayout(), &asRead, &ours, &theirs, &merged);
        EXPECT_EQ(hba::conflictText(conflicts), c.conflicts);
        // With a collision there is no agreed result, so the expected column of those rows holds
        // none() and is not compared.
        if (!conflicts.empty()) continue;
        INITFW expected = asRead;
        c.merged(expected);
        EXPECT_EQ(std::memcmp(&merged, &expected, sizeof merged), 0);
    }
}

// Every byte of the image belongs to a member: a change of the other writer
// anywhere reaches the merge, and so does one of ours.
TEST(RecordMerge, NoByteOfTheImageIsLeftOut) {
    const INITFW asRead = readImage();
    for (size_t at = 0; at < sizeof(INITFW); ++at) {
        INITFW changed = asRead;
        // Exclusive-or with a non-zero value is sure to change the byte, whatever the read image
        // holds there, so no position passes merely because nothing changed.
        reinterpret_cast<uint8_t *>(&changed)[at] ^= 0xA5;
        INITFW merged{};
        EXPECT_TRUE(mergeRecord(hba::initFwLayout(), &asRead, &asRead, &changed, &merged).empty());
        EXPECT_EQ(std::memcmp(&merged, &changed, sizeof merged), 0) << "theirs at byte " << at;
        EXPECT_TRUE(mergeRecord(hba::initFwLayout(), &asRead, &changed, &asRead, &merged).empty());
        EXPECT_EQ(std::memcmp(&merged, &changed, sizeof merged), 0) << "ours at byte " << at;
    }
}

TEST(RecordMerge, OtherRecordsMergeByTheirOwnMembers) {
    // Adapter-level parameters: the window size here, the alias there.
    HBALEVELPARAMS level{};
    level.TCPMaxWindowSize = 32768;
    HBALEVELPARAMS ourLevel = level;
    ourLevel.TCPMaxWindowSize = 16384;
    // This word merges bit by bit: our 0x00010000 and their 0x00000001 give 0x00010001, where a
    // merge by whole member would report a collision.
    ourLevel.ReservedTCPConfig = 0x00010000;
    HBALEVELPARAMS theirLevel = level;
    std::strcpy(theirLevel.Alias, "rack-7");
    theirLevel.ReservedTCPConfig = 0x00000001;
    HBALEVELPARAMS mergedLevel{};
    EXPECT_TRUE(mergeRecord(hba::adapterLevelLayout(), &level, &ourLevel, &theirLevel, &mergedLevel)
                    .empty());
    // The plus makes a temporary value of the member, because the macro takes its arguments by
    // reference and a packed member cannot be bound to one.
    EXPECT_EQ(+mergedLevel.TCPMaxWindowSize, 16384);
    EXPECT_STREQ(mergedLevel.Alias, "rack-7");
    EXPECT_EQ(+mergedLevel.ReservedTCPConfig, 0x00010001u);
    std::strcpy(ourLevel.Alias, "rack-8");
    EXPECT_EQ(hba::conflictText(mergeRecord(hba::adapterLevelLayout(), &level, &ourLevel,
                                            &theirLevel, &mergedLevel)),
              "Alias");

    // The link word: flow control is a bit of its own, the speed one number.
    const uint16_t link = XRM_LINK_AUTO_NEGOTIATE | XRM_LINK_FLOW_CONTROL | XRM_LINK_FULL_DUPLEX;
    const uint16_t noFlow = link & ~XRM_LINK_FLOW_CONTROL;
    const uint16_t fixed10 = (link & ~XRM_LINK_AUTO_NEGOTIATE) | XRM_LINK_SPEED_10M;
    uint16_t mergedLink = 0;
    EXPECT_TRUE(mergeRecord(hba::linkWordLayout(), &link, &noFlow, &fixed10, &mergedLink).empty());
    EXPECT_EQ(mergedLink, XRM_LINK_FULL_DUPLEX | XRM_LINK_SPEED_10M);
    // Both writers clear auto-negotiation alike, which is no collision; 10M against 100M is, and
    // it names the speed bits as one group.
    const uint16_t fixed100 = (link & ~XRM_LINK_AUTO_NEGOTIATE) | XRM_LINK_SPEED_100M;
    EXPECT_EQ(hba::conflictText(
                  mergeRecord(hba::linkWordLayout(), &link, &fixed10, &fixed100, &mergedLink)),
              "link word (bits 0x0F00)");

    // iSNS settings: the server here, the port there.
    XRM_ISNS_CONFIG isns{};
    isns.PortNumber = 3205;
    // Each writer changes one member, so the result must hold 192 and 3206 together although
    // neither copy does.
    XRM_ISNS_CONFIG ourIsns = isns;
    ourIsns.ipAddr.IPAddress[0] = 192;
    XRM_ISNS_CONFIG theirIsns = isns;
    theirIsns.PortNumber = 3206;
    XRM_ISNS_CONFIG mergedIsns{};
    EXPECT_TRUE(
        mergeRecord(hba::isnsConfigLayout(), &isns, &ourIsns, &theirIsns, &mergedIsns).empty());
    EXPECT_EQ(+mergedIsns.ipAddr.IPAddress[0], 192);
    EXPECT_EQ(+mergedIsns.PortNumber, 3206);
}

}  // namespace
