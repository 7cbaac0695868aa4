// Saving a port that another program changed after the port was read: the
// other program is a second device handle of the same software adapter,
// which writes first. Its change and the port's own are both kept (the
// save merges them), or, where both changed the same setting, the save
// fails with a text naming the port and the adapter keeps the other
// program's value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "hba/merging_writes.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "save_reset_fixture.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using namespace savetest;

// Another program: it reads a record through a handle of its own, changes
// it and writes it back, as a second tavex would.
class OtherProgram {
public:
    // Uses EXPECT because the ASSERT macros return from the function they stand in, which a
    // constructor does not allow.
    explicit OtherProgram(uint32_t instance) {
        EXPECT_EQ(XROpenDeviceiSCSI(instance, &handle_), XRMGT_NONE);
    }
    // A temporary, as in c.theirs(OtherProgram(0)), closes its handle at the end of that
    // statement, so the other program is gone before the save starts.
    ~OtherProgram() { XRCloseDeviceiSCSI(handle_); }
    // A copy would close the same handle a second time.
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    // Reads the whole image, lets the caller change members and writes the whole image back, so
    // members the caller leaves alone go back as the adapter had them. A failed ASSERT leaves this
    // helper and marks the test failed, but the test's body runs on.
    void changeImage(const std::function<void(INITFW &)> &change) const {
        INITFW image{};
        ASSERT_EQ(XRGetInitFW(handle_, &image), XRMGT_NONE);
        change(image);
        ASSERT_EQ(XRSetInitFW(handle_, &image), XRMGT_NONE);
    }
    void changeAdapterLevel(const std::function<void(HBALEVELPARAMS &)> &change) const {
        HBALEVELPARAMS level{};
        ASSERT_EQ(XRGetHBALevelParams(handle_, &level), XRMGT_NONE);
        change(level);
        ASSERT_EQ(XRSetHBALevelParams(handle_, &level), XRMGT_NONE);
    }
    // The record is read through this handle before the write, as in the other changes here,
    // although the alias is then sent by a call of its own and the rest of the record is not
    // written.
    void setAlias(const char *alias) const {
        HBALEVELPARAMS level{};
        ASSERT_EQ(XRGetHBALevelParams(handle_, &level), XRMGT_NONE);
        ASSERT_EQ(XRSetHBAAlias(handle_, alias), XRMGT_NONE);
    }
    void changeLink(const std::function<void(uint16_t &)> &change) const {
        uint16_t word = 0;
        ASSERT_EQ(XRGetAutoNegFlowCntlLinkSpd(handle_, &word), XRMGT_NONE);
        change(word);
        ASSERT_EQ(XRSetAutoNegFlowCntlLinkSpd(handle_, word), XRMGT_NONE);
    }
    void changeIsns(const std::function<void(XRM_ISNS_CONFIG &)> &change) const {
        XRM_ISNS_CONFIG isns{};
        // Set by the caller before the read; adapterSettings asks with the same version, so both
        // see the record in one form.
        isns.RecordVersion = 3;
        ASSERT_EQ(XRGet_iSNSDiscoveryConfig(handle_, &isns), XRMGT_NONE);
        change(isns);
        ASSERT_EQ(XRSet_iSNSDiscoveryConfig(handle_, &isns), XRMGT_NONE);
    }

private:
    XRMGT_HANDLE handle_ = 0;
};

// The records a save writes, as a holder of them has them.
struct PortSettings {
    // One form for two sources, the adapter and the port model, so that a single check can be run
    // on both.
    INITFW image{};
    HBALEVELPARAMS level{};
    uint16_t link = 0;
    XRM_ISNS_CONFIG isns{};
};

// What the adapter holds now, read afresh and independent of the port model. The iSNS settings are
// not taken from the view but read through a handle opened and closed here.
PortSettings adapterSettings(uint32_t instance) {
    PortSettings settings;
    const AdapterView view = readAdapter(instance);
    settings.image = view.flash;
    settings.level = view.level;
    settings.link = view.link;
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    settings.isns.RecordVersion = 3;
    EXPECT_EQ(XRGet_iSNSDiscoveryConfig(h, &settings.isns), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return settings;
}

// Copies what the model holds without asking the device, so it shows what the save itself left
// there. IFW and hbaParms are followed unchecked: the port must have been discovered with both.
PortSettings modelSettings(const hbaEntry_t &entry) {
    PortSettings settings;
    settings.image = entry.IFW->IFW_image;
    settings.level = entry.hbaParms->hbaParms;
    settings.link = entry.portConfigParams.autoNegFlowCntlLinkSpd;
    settings.isns = entry.IFW->iSNSConfig;
    return settings;
}

using ConcurrentSave = SaveResetTest;

// On the built-in host, slot 0 is the first port of a 7330 (ACB, iSNS,
// adapter-level parameters): a change that needs a reset is written as the
// whole image, one that does not as an ACB.
TEST_F(ConcurrentSave, TheOtherProgramsChangeAndOursAreBothKept) {
    // In each case ours goes into the port model and theirs into the adapter, behind the model's
    // back. The iSNS cases matter because we change nothing in those settings: the save rewrites
    // them along with the image, and a stale copy would undo the other program's port number.
    const struct {
        const char *name;
        std::function<void()> ours;
        std::function<void(const OtherProgram &)> theirs;
        std::function<void(const PortSettings &)> check;  // of the adapter and of the model
    } cases[] = {
        {"whole image and another member of it", [] { change(0, "KeepAliveTO", "111"); },
         [](const OtherProgram &o) {
             o.changeImage([](INITFW &i) { i.DeviceInfo.firstBurstSize = 222; });
         },
         [](const PortSettings &s) {
             EXPECT_EQ(+s.image.DeviceInfo.keepAliveTimeout, 111);
             EXPECT_EQ(+s.image.DeviceInfo.firstBurstSize, 222);
         }},
        {"ACB and another member of the image", [] { change(0, "FirstBurstLen", "222"); },
         [](const OtherProgram &o) {
             o.changeImage([](INITFW &i) { i.DeviceInfo.keepAliveTimeout = 111; });
         },
         [](const PortSettings &s) {
             EXPECT_EQ(+s.image.DeviceInfo.keepAliveTimeout, 111);
             EXPECT_EQ(+s.image.DeviceInfo.firstBurstSize, 222);
         }},
        {"two bits of one option word", [] { change(0, "iSCSI_Header_Digests", "on"); },
         [](const OtherProgram &o) {
             o.changeImage([](INITFW &i) { i.DeviceInfo.iSCSIOptions |= 0x1000; });
         },
         [](const PortSettings &s) {
             // The other program sets 0x1000 and our digest setting supplies 0x2000, so both
             // together give 0x3000. A merge that took the option word from one side would lose
             // one of the bits.
             EXPECT_EQ(s.image.DeviceInfo.iSCSIOptions & 0x3000, 0x3000);
         }},
        {"iSNS settings rewritten with a whole image", [] { change(0, "KeepAliveTO", "111"); },
         [](const OtherProgram &o) {
             o.changeIsns([](XRM_ISNS_CONFIG &c) { c.PortNumber = 3299; });
         },
         [](const PortSettings &s) {
             EXPECT_EQ(+s.isns.PortNumber, 3299);
             EXPECT_EQ(+s.image.DeviceInfo.keepAliveTimeout, 111);
         }},
        {"iSNS settings rewritten with an ACB", [] { change(0, "FirstBurstLen", "222"); },
         [](const OtherProgram &o) {
             o.changeIsns([](XRM_ISNS_CONFIG &c) { c.PortNumber = 3299; });
         },
         [](const PortSettings &s) {
             EXPECT_EQ(+s.isns.PortNumber, 3299);
             EXPECT_EQ(+s.image.DeviceInfo.firstBurstSize, 222);
         }},
        {"link word", [] { change(0, "Duplex_Full", "off"); },
         [](const OtherProgram &o) {
             o.changeLink([](uint16_t &w) {
                 // Turns auto-negotiation off and puts 100M in the place of the old speed, leaving
                 // the word's other bits for our own change.
                 w = static_cast<uint16_t>((w & ~XRM_LINK_AUTO_NEGOTIATE & ~XRM_LINK_SPEED_MASK) |
                                           XRM_LINK_SPEED_100M);
             });
         },
         [](const PortSettings &s) {
             // Equality with the bare speed value also demands that the auto-negotiation and
             // flow-control bits are clear, not just that the speed is right.
             EXPECT_EQ(
                 s.link & (XRM_LINK_AUTO_NEGOTIATE | XRM_LINK_FLOW_CONTROL | XRM_LINK_SPEED_MASK),
                 XRM_LINK_SPEED_100M);
         }},
        {"adapter-level parameters",
         [] { changeAdapterWide(0, "HBA_TCP_Max_Window_Size", "16384"); },
         [](const OtherProgram &o) {
             o.changeAdapterLevel([](HBALEVELPARAMS &p) { p.FragReassTimeout = 300; });
         },
         [](const PortSettings &s) {
             EXPECT_EQ(+s.level.TCPMaxWindowSize, 16384);
             EXPECT_EQ(+s.level.FragReassTimeout, 300);
         }},
        {"alias here, adapter-level parameters there",
         [] {
             // Two changes of ours and one of theirs in the same record; all three have to be
             // there afterwards.
             changeAdapterWide(0, "HBA_Alias", "ours");
             changeAdapterWide(0, "HBA_TCP_Max_Window_Size", "16384");
         },
         [](const OtherProgram &o) {
             o.changeAdapterLevel([](HBALEVELPARAMS &p) { p.FragReassTimeout = 300; });
         },
         [](const PortSettings &s) {
             EXPECT_STREQ(s.level.Alias, "ours");
             EXPECT_EQ(+s.level.TCPMaxWindowSize, 16384);
             EXPECT_EQ(+s.level.FragReassTimeout, 300);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Run by hand to give each case a fresh adapter and model. The framework has already
        // called SetUp for the first case and will call TearDown after the last, so the pair goes
        // in this order.
        TearDown();
        SetUp();
        // Has to come before the other program's write: the model must hold the older values for
        // the save to have something to merge.
        discover();
        c.ours();
        c.theirs(OtherProgram(0));
        int resetNeeded = 0;
        // Saves the port without the re-read that follows in HBA_SaveHBASettings, so the model can
        // be checked for what the merge put into it.
        EXPECT_EQ(HBA_SavePort(&port(0), &resetNeeded), 0u) << capture_.text();
        EXPECT_FALSE(printed("changed by")) << capture_.text();
        {
            SCOPED_TRACE("the adapter");
            c.check(adapterSettings(0));
        }
        {
            SCOPED_TRACE("the port model, before any new read");
            c.check(modelSettings(port(0)));
        }
    }
}

// Each case has both sides change one setting to different values. The text expected says which
// setting collided, in which record, and how much had been saved by then.
TEST_F(ConcurrentSave, ASettingBothChangedFailsTheSaveAndKeepsTheOtherProgramsValue) {
    const struct {
        const char *name;
        std::function<void()> ours;
        std::function<void(const OtherProgram &)> theirs;
        const char *text;
        std::function<void(const PortSettings &)> check;  // of the adapter afterwards
    } cases[] = {
        {"a member of the whole image", [] { change(0, "KeepAliveTO", "111"); },
         [](const OtherProgram &o) {
             o.changeImage([](INITFW &i) { i.DeviceInfo.keepAliveTimeout = 222; });
         },
         "The settings of port 0 were changed by another program at the same time: "
         "DeviceInfo.keepAliveTimeout (initialize-firmware image) changed by both. Nothing was "
         "saved; read them again and retry.\n",
         [](const PortSettings &s) { EXPECT_EQ(+s.image.DeviceInfo.keepAliveTimeout, 222); }},
        {"a member of the ACB", [] { change(0, "FirstBurstLen", "222"); },
         [](const OtherProgram &o) {
             o.changeImage([](INITFW &i) { i.DeviceInfo.firstBurstSize = 333; });
         },
         "The settings of port 0 were changed by another program at the same time: "
         "DeviceInfo.firstBurstSize (initialize-firmware image) changed by both. Nothing was "
         "saved; read them again and retry.\n",
         [](const PortSettings &s) { EXPECT_EQ(+s.image.DeviceInfo.firstBurstSize, 333); }},
        {"the alias after the image was saved",
         [] {
             change(0, "KeepAliveTO", "111");
             // The image is written before the alias, so the collision comes when 111 is already
             // in the adapter. That write is not taken back: the text lists it as saved, and the
             // check expects 111 beside the other program's alias.
             changeAdapterWide(0, "HBA_Alias", "ours");
         },
         [](const OtherProgram &o) { o.setAlias("theirs"); },
         "The settings of port 0 were changed by another program at the same time: Alias "
         "(adapter-level parameters) changed by both. Only these were saved: "
         "initialize-firmware image; read them again and retry.\n",
         [](const PortSettings &s) {
             EXPECT_EQ(+s.image.DeviceInfo.keepAliveTimeout, 111);
             EXPECT_STREQ(s.level.Alias, "theirs");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        discover();
        c.ours();
        c.theirs(OtherProgram(0));
        EXPECT_EQ(HBA_SaveHBASettings(0), 125u);
        EXPECT_TRUE(printed(std::string("Error: ") + c.text)) << capture_.text();
        const PortSettings adapter = adapterSettings(0);
        c.check(adapter);
        // The port was read again: it shows what the adapter holds.
        EXPECT_EQ(HBA_checkForChanges(0), 0);
        EXPECT_EQ(std::memcmp(&port(0).IFW->IFW_image.DeviceInfo, &adapter.image.DeviceInfo,
                              sizeof adapter.image.DeviceInfo),
                  0);
        // The port kept its running address.
        EXPECT_EQ(ipv4(readAdapter(0).portal.IPAddr), "192.0.2.10");
    }
}

TEST_F(ConcurrentSave, AWriterThatAlwaysGetsInBetweenStopsTheSaveAfterTheLastAttempt) {
    discover();
    hbaEntry_t &entry = port(0);
    // Written straight into the model and before the MergingWrites object exists. It still has to
    // be recognised as our change, so the comparison cannot start from the model as it stands at
    // construction.
    entry.IFW->IFW_image.DeviceInfo.keepAliveTimeout = 111;
    const OtherProgram other(0);
    MergingWrites writes(entry);
    int attempts = 0;
    // write() calls this function once for each attempt. The other program gets in just before our
    // own write every time, so what the attempt is based on is already out of date.
    const XRMGT_STATUS rc = writes.write(PortWrite::Image, [&] {
        ++attempts;
        other.changeImage([&](INITFW &i) {
            // A different value each time, 201, 202 and so on, so that each attempt meets a new
            // change and the model's value tells how far the merging got.
            i.DeviceInfo.firstBurstSize = static_cast<uint16_t>(200 + attempts);
        });
        return XRSetInitFW(entry.device, &entry.IFW->IFW_image);
    });
    EXPECT_EQ(rc, XRMGT_DEVICE_BUSY);
    EXPECT_EQ(attempts, HBA_MERGE_ATTEMPTS);
    EXPECT_EQ(writes.stopText(),
              "The settings of port 0 kept being changed by other programs while this save "
              "wrote them (initialize-firmware image). Nothing was saved; read them again and "
              "retry.\n");
    // Nothing of ours reached the adapter; the model took every change the
    // other writer made before the last one.
    EXPECT_EQ(+readAdapter(0).flash.DeviceInfo.keepAliveTimeout, 30);
    // The last attempt is not followed by another merge. With a limit of 3, for example, the other
    // program would write 201, 202 and 203, and the model would end at 202.
    EXPECT_EQ(entry.IFW->IFW_image.DeviceInfo.firstBurstSize, 200 + HBA_MERGE_ATTEMPTS - 1);
    EXPECT_EQ(+entry.IFW->IFW_image.DeviceInfo.keepAliveTimeout, 111);
}

// A save writes the image twice on an ACB port (the image, then its ACB
// after the iSNS settings): another program's change in between, made on
// what the first write put, is no collision with it.
TEST_F(ConcurrentSave, WhatASaveWroteIsWhatItsNextWriteIsBasedOn) {
    discover();
    hbaEntry_t &entry = port(0);
    entry.IFW->IFW_image.DeviceInfo.keepAliveTimeout = 111;
    MergingWrites writes(entry);
    // Reads the model when it is called, not when it is defined, so a repeated attempt sends the
    // merged image.
    const auto setImage = [&] { return XRSetInitFW(entry.device, &entry.IFW->IFW_image); };
    ASSERT_EQ(writes.write(PortWrite::Image, setImage), XRMGT_NONE);
    OtherProgram(0).changeImage([](INITFW &i) {
        // Makes sure that the other program starts from the result of our first write.
        EXPECT_EQ(+i.DeviceInfo.keepAliveTimeout, 111);
        i.DeviceInfo.keepAliveTimeout = 222;
    });
    // Measured against the 111 just written, we have changed nothing and they have, so 222 is
    // taken. Measured against the 30 read at discovery, 111 and 222 would both be changes and the
    // save would stop.
    EXPECT_EQ(writes.write(PortWrite::Image, setImage), XRMGT_NONE);
    EXPECT_FALSE(writes.stopped()) << writes.stopText();
    EXPECT_EQ(+readAdapter(0).flash.DeviceInfo.keepAliveTimeout, 222);
    EXPECT_EQ(+entry.IFW->IFW_image.DeviceInfo.keepAliveTimeout, 222);
}

TEST_F(ConcurrentSave, MenuSaveAfterAnotherProgramChangedThePort) {
    // In the second case 128 is the first burst as discovered, which neither side touches there.
    const struct {
        const char *name;
        uint16_t theirKeepAlive;  // 0: they change the first burst instead
        uint32_t status;
        uint16_t keepAlive;  // in the adapter afterwards
        uint16_t firstBurst;
    } cases[] = {
        {"other settings: both kept", 0, 0, 111, 222},
        {"the same setting: the save fails", 99, 125, 99, 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        discover();
        change(0, "KeepAliveTO", "111");
        OtherProgram(0).changeImage([&](INITFW &i) {
            if (c.theirKeepAlive != 0)
                i.DeviceInfo.keepAliveTimeout = c.theirKeepAlive;
            else
                i.DeviceInfo.firstBurstSize = 222;
        });
        // Without interactive mode the questions answered below are not the path being tested; the
        // answers have to be queued before the call.
        paramSetInteractiveValue("on");
        input("yes\nno\n");  // save the pending changes, of this port only
        EXPECT_EQ(HBA_askToSaveChanges(0), c.status);
        // Ties the text to the status: it must appear when the save fails and must be absent when
        // both changes were kept.
        EXPECT_EQ(printed("The settings of port 0 were changed by another program at the same "
                          "time: DeviceInfo.keepAliveTimeout (initialize-firmware image) "
                          "changed by both."),
                  c.status != 0)
            << capture_.text();
        const INITFW flash = readAdapter(0).flash;
        EXPECT_EQ(+flash.DeviceInfo.keepAliveTimeout, c.keepAlive);
        EXPECT_EQ(+flash.DeviceInfo.firstBurstSize, c.firstBurst);
        // The model agrees with the adapter either way: through the merge when the save succeeds,
        // through the new read when it fails.
        EXPECT_EQ(+port(0).IFW->IFW_image.DeviceInfo.keepAliveTimeout, c.keepAlive);
        EXPECT_EQ(+port(0).IFW->IFW_image.DeviceInfo.firstBurstSize, c.firstBurst);
    }
}

}  // namespace
