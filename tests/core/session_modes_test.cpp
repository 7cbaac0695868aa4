// The session modes: library mode, the pause flag and the three switches,
// both in core's own cells and through slots bound by a table above core.
#include "core/session_modes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Checks the mode flags and the three switches, which are read through bound pointers to cells.
// Binding a set of slots returns the set used before, which lets the fixture put it back. A cell
// that is not null means its switch holds a value: the pause and field checks then answer 0,
// otherwise 100. The pause flag test expects the flag untouched at its start and leaves it set
// again.
TEST(SessionModes, PauseFlagStartsSetAndFollowsItsCalls) {
    EXPECT_EQ(get_pause_flag(), 1u);
    clear_pause_flag();
    EXPECT_EQ(get_pause_flag(), 0u);
    clear_pause_flag();
    EXPECT_EQ(get_pause_flag(), 0u);
    set_pause_flag();
    EXPECT_EQ(get_pause_flag(), 1u);
}

// Library mode is never cleared, so it is tested in a child process.
TEST(SessionModesDeathTest, LibraryModeStaysSetOnceSet) {
    // The child exits with 0 only if the mode was 0 at first and 1 after two calls; the parent's
    // own mode is not changed.
    EXPECT_EXIT(
        {
            int ok = is_library_mode() == 0;
            set_library_mode();
            set_library_mode();
            ok = ok && is_library_mode() == 1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Binds the switches to cells of the test for its lifetime and puts back
// whatever was bound before.
class BoundSwitches : public ::testing::Test {
protected:
    void SetUp() override { before_ = sessionModesBindSwitches({&u_, &pa_, &fld_}); }
    // The bound cells are members of this object, so they must be unbound before it is destroyed,
    // or core would keep pointers to dead memory.
    void TearDown() override { sessionModesBindSwitches(before_); }

    void *u_ = nullptr;
    void *pa_ = nullptr;
    void *fld_ = nullptr;
    // Only its address is used, as a value that is not null.
    int anyValue_ = 1;
    SessionSwitchSlots before_{};
};

TEST_F(BoundSwitches, InteractiveValueIsTheCallersTextInTheBoundSlot) {
    static const char kOn[] = "on";
    EXPECT_EQ(paramIsInteractiveMode(), 0);
    EXPECT_EQ(paramGetInteractiveValue(), nullptr);

    paramSetInteractiveValue(kOn);
    EXPECT_EQ(u_, static_cast<const void *>(kOn)) << "the text itself, not a copy";
    // Compares addresses, not characters.
    EXPECT_EQ(paramGetInteractiveValue(), kOn);
    EXPECT_EQ(paramIsInteractiveMode(), 1);
    EXPECT_EQ(pa_, nullptr);
    EXPECT_EQ(fld_, nullptr);

    u_ = nullptr;  // cleared by its owner, as the per-request clean-up does
    EXPECT_EQ(paramIsInteractiveMode(), 0);
}

TEST_F(BoundSwitches, ChecksAnswerZeroWhileTheirOwnSlotHoldsAValue) {
    struct Case {
        void *pause;
        void *fields;
        uint32_t checkPause;
        uint32_t checkFieldOutput;
    };
    // The second row, for example, sets only the pause cell: checkPause gives 0 while
    // checkFieldOutput stays at 100.
    const Case cases[] = {
        {nullptr, nullptr, 100, 100},
        {&anyValue_, nullptr, 0, 100},
        {nullptr, &anyValue_, 100, 0},
        {&anyValue_, &anyValue_, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "-PA " << (c.pause != nullptr) << ", -FLD "
                                          << (c.fields != nullptr));
        pa_ = c.pause;
        fld_ = c.fields;
        EXPECT_EQ(checkPause(), c.checkPause);
        EXPECT_EQ(checkFieldOutput(), c.checkFieldOutput);
        EXPECT_EQ(paramIsInteractiveMode(), 0) << "-U reads a slot of its own";
    }
}

TEST_F(BoundSwitches, BindingReturnsTheSlotsInUse) {
    void *other = nullptr;
    const SessionSwitchSlots mine = sessionModesBindSwitches({&other, &pa_, &fld_});
    EXPECT_EQ(mine.interactive, &u_);
    EXPECT_EQ(mine.pauseAfterStep, &pa_);
    EXPECT_EQ(mine.fieldOutput, &fld_);

    paramSetInteractiveValue("on");
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(u_, nullptr) << "the slot bound before is left alone";
    other = nullptr;
}

TEST_F(BoundSwitches, NullSlotsReturnToCellsOfTheirOwn) {
    pa_ = &anyValue_;
    fld_ = &anyValue_;
    // Both test cells hold a value, yet the checks below answer 100, because a null slot sends
    // them to core's own cells.
    const SessionSwitchSlots mine = sessionModesBindSwitches({&u_, nullptr, nullptr});
    EXPECT_EQ(mine.pauseAfterStep, &pa_);
    EXPECT_EQ(checkPause(), 100u) << "core's own cell holds no value";
    EXPECT_EQ(checkFieldOutput(), 100u);

    // All three slots are null now, so the text set next lands in core's own interactive cell and
    // u_ stays null.
    const SessionSwitchSlots partly = sessionModesBindSwitches({});
    EXPECT_EQ(partly.interactive, &u_);
    EXPECT_NE(partly.pauseAfterStep, nullptr) << "an own cell is a slot like any other";
    paramSetInteractiveValue("on");
    EXPECT_EQ(paramIsInteractiveMode(), 1);
    EXPECT_EQ(u_, nullptr);
    // Core's own cell outlives this test, so the text must be taken out again or a later test
    // using that cell would find it set.
    paramSetInteractiveValue(nullptr);
    EXPECT_EQ(paramIsInteractiveMode(), 0);
}

}  // namespace
