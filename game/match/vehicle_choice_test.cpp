/*
 * Checks the vehicle menu by running its routines on emulated memory in which the routines they
 * call are replaced by recording fakes. A test builds a ChoiceWorld, may change the list or
 * memory, calls make() for a menu that the tank follows, sets the pad with buttons() and then runs
 * update or draw. What it checks are record words, recorded calls and the result word that run()
 * returns. The world starts at frame 100, from which the expected frame numbers are counted.
 */
#include "match/vehicle_choice.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "effects/effects_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace choice;
using testing::pool_record;

// This hides choice::kTank, the record offset of the same name, because a name declared in this
// namespace wins over one from a using directive. In the tests kTank is the tank's address.
constexpr uint32_t kTank = 0x80235F00;
constexpr uint32_t kTeam = 0x80236A90;
constexpr uint32_t kPad = 0x80430000;
constexpr uint32_t kStartRowAt = 0x80440000;

// The default state is one in which the menu works at once: play submode, an ordinary game type,
// an active camera and four available entries. Tests change only what they are about.
struct ChoiceWorld : testing::EffectsWorld {
    ChoiceWorld() {
        kiln::write32(rdram, kCurrentSubmode, 3);
        kiln::write32(rdram, kGameType, 0);
        kiln::write32(rdram, kTank + tank::kTeam, kTeam);
        // A player number other than 0 makes it visible in the recorded arguments that the number
        // was really passed on.
        kiln::write8(rdram, kTank + tank::kIndex, 1);
        kiln::write8(rdram, kTank + tank::kCameraActive, 1);
        // At frame 100 this is 1100 frames ago, well past the 120 under which the last vehicle
        // counts as fresh.
        kiln::write32(rdram, kTank + tank::kChoiceStamp, static_cast<uint32_t>(-1000));
        kiln::write32(rdram, kTank + tank::kStartRow, kStartRowAt);
        // With an end of 1.0, a speed of 0.6 makes every move take two updates, one that stays
        // short of the end and one that passes it.
        set_f(kScrollBack, 0.6f);
        set_f(kScrollOn, 0.6f);
        kiln::writef64(rdram, kScrollBack + 8, 1.0);
        kiln::writef64(rdram, kScrollOn + 8, 1.0);
        pad = &fake(0x80098250, "input_read_player_merged").returns(kPad);
        // A result of 0 or more counts as a vehicle made; tests of a failed spawn replace it by
        // -1.
        spawn_vehicle = &fake(0x800A9080, "tank_spawn_vehicle").returns(0);
        // Receives the first word of the shown type's record, which is what shown_name() reads
        // back.
        opened = &fake(0x800CAD9C, "player_menu_open");
        fake(0x800CAE10, "menu_player_entry");
        // The routine that update calls when a scroll starts, so its call count is the number of
        // scroll starts.
        option = &fake(0x800CAED0, "player_menu_option");
        fake(0x800CAFA8, "player_menu_message");
        closed = &fake(0x800CB0C0, "player_menu_close");
        cleared = &fake(0x800A9054, "tank_choice_clear");
        toggle = &fake(0x800A9660, "tank_toggle_follow");
        // The routine takes six arguments; the last two, a colour part and the player, travel on
        // the stack and have to be recorded separately.
        prim = &fake(0x800947C4, "class4_prim_color").records_stack_args(2);
        list({1, 2, 3, 4}, {1, 1, 1, 1});
        // Each type gets a first word and a price that tell its number: type 3 has 0x80450030 and
        // costs 300.
        for (uint32_t t = 0; t < 5; ++t) {
            kiln::write32(rdram, kVehicleTypeTable + kTypeSize * t, 0x80450000 + 0x10 * t);
            kiln::write32(rdram, kVehicleTypeTable + kTypeSize * t + kTypePrice, 100 * t);
        }
    }
    // The list that tank_choice_list_build gives from now on.
    void list(std::vector<uint32_t> types, std::vector<uint8_t> open) {
        // The fake runs long after this function has returned, so the vectors are held by shared
        // pointers that the lambda copies.
        auto t = std::make_shared<std::vector<uint32_t>>(std::move(types));
        auto o = std::make_shared<std::vector<uint8_t>>(std::move(open));
        // Acts as the list builder: types go to the second argument, flags to the third, the count
        // to r2. Keep lists to 15 entries, since the routines under test reserve room for no more.
        fake(0x800A8F34, "tank_choice_list_build").does([t, o](uint8_t* r, RegisterContext* c) {
            for (size_t i = 0; i < t->size(); ++i) {
                kiln::write32(r, kiln::arg_u32(c, 1) + 4 * static_cast<uint32_t>(i), (*t)[i]);
                kiln::write8(r, kiln::arg_u32(c, 2) + static_cast<uint32_t>(i), (*o)[i]);
            }
            c->r2 = static_cast<uint32_t>(t->size());
        });
    }
    uint32_t make() {
        const uint32_t d = call(class6_spawn, {kTank});
        // Without this the view would not be on the menu, and update and draw would return early.
        kiln::write32(rdram, kTank + tank::kFollowed, d);
        return d;
    }
    // Writes the pad record as update reads it: stick byte at 0, held buttons at 4, pressed
    // buttons at 8. The values stay until the next call.
    void buttons(uint32_t pressed, uint32_t held = 0, int8_t stick = 0) {
        kiln::write8(rdram, kPad, static_cast<uint8_t>(stick));
        kiln::write32(rdram, kPad + 4, held);
        kiln::write32(rdram, kPad + 8, pressed);
    }
    uint32_t index(uint32_t d) const { return u32(d + kIndex); }
    // Needs at least one earlier panel call, as it reads the last one recorded.
    uint32_t shown_name() const { return opened->calls().back().args[0]; }
    kiln::testing::FakeFunction *pad, *spawn_vehicle, *opened, *option, *closed, *cleared, *toggle, *prim;
};

TEST(VehicleChoice, ANewMenuKnowsWhetherTheTanksLastVehicleWasFresh) {
    struct Row {
        const char* name;
        uint32_t game_type;
        uint32_t stamp;
        uint32_t no_items;
    };
    // The menu is made at frame 100, so a stamp of 50 is 50 frames old and counts as fresh, except
    // in a mission type.
    for (const Row& row : {Row{"long ago", 0, static_cast<uint32_t>(-1000), 0}, Row{"fresh", 0, 50, 1},
                           Row{"fresh in a mission", 8, 50, 0}}) {
        ChoiceWorld w;
        kiln::write32(w.rdram, kGameType, row.game_type);
        kiln::write32(w.rdram, kTank + tank::kChoiceStamp, row.stamp);
        const uint32_t d = w.make();
        EXPECT_EQ(w.u32(d + kNoItems), row.no_items) << row.name;
        EXPECT_EQ(w.u32(kTank + tank::kChoiceObject), d);
        EXPECT_EQ(static_cast<int32_t>(w.u32(d + kSeen)), -1);
        EXPECT_EQ(w.u32(d + kShownType), 15u);
    }
    ChoiceWorld full;
    // With no records in the pool the spawn has to return 0 and leave the tank's menu word
    // untouched.
    full.init_pool(0);
    EXPECT_EQ(full.call(class6_spawn, {kTank}), 0u);
    EXPECT_EQ(full.u32(kTank + tank::kChoiceObject), 0u);
}

// Index 0 going back wraps to 3, which is unavailable, and a second move then ends on 2.
TEST(VehicleChoice, ScrollingBackFromTheFirstEntryWrapsAndSkipsUnavailableEntries) {
    ChoiceWorld w;
    w.list({1, 2, 3, 4}, {1, 1, 1, 0});
    const uint32_t d = w.make();
    w.buttons(0, kButtonsRight);
    // This update only starts the scroll; the first step of progress comes with the next one.
    w.run(class6_update, d);
    EXPECT_EQ(w.u32(d + kScroll), 1u);
    EXPECT_EQ(w.u32(d + kShownType), 15u);
    EXPECT_EQ(w.option->call_count(), 1u);
    w.buttons(0);
    // Two steps of 0.6 pass the end at 1.0: entry 3 is unavailable, so the ring turns on to entry 2.
    for (int i = 0; i < 2; ++i) w.run(class6_update, d);
    EXPECT_EQ(w.index(d), 3u);
    EXPECT_EQ(w.u32(d + kScroll), 1u);
    for (int i = 0; i < 2; ++i) w.run(class6_update, d);
    EXPECT_EQ(w.index(d), 2u);
    EXPECT_EQ(w.u32(d + kScroll), 0u);
    // Index 2 holds type 3, so both the shown type and the panel word must tell of type 3.
    EXPECT_EQ(w.u32(d + kShownType), 3u);
    EXPECT_EQ(w.shown_name(), 0x80450030u);
}

TEST(VehicleChoice, LeftAndRightTogetherScrollBack) {
    ChoiceWorld w;
    const uint32_t d = w.make();
    w.buttons(0, kButtonsLeft | kButtonsRight);
    w.run(class6_update, d);
    EXPECT_EQ(w.u32(d + kScroll), 1u);
    // Both directions were acted on, each clearing the panel, and the later one decided the scroll
    // word.
    EXPECT_EQ(w.option->call_count(), 2u);
    ChoiceWorld stick;
    const uint32_t s = stick.make();
    // One unit past the dead zone of 30, to the side that goes on to the next entry.
    stick.buttons(0, 0, -31);
    stick.run(class6_update, s);
    EXPECT_EQ(stick.u32(s + kScroll), 2u);
}

TEST(VehicleChoice, ATakesTheShownTypeAndPaysForItUnlessCreditsAreUnlimited) {
    struct Row {
        const char* name;
        uint32_t game_type;
        bool cheat;
        uint32_t credits;
    };
    // Type 1 costs 100, so only the mission without the cheat brings 1000 down to 900.
    for (const Row& row :
         {Row{"ordinary", 0, false, 1000}, Row{"mission", 8, false, 900}, Row{"cheat", 8, true, 1000}}) {
        ChoiceWorld w;
        kiln::write32(w.rdram, kGameType, row.game_type);
        kiln::write32(w.rdram, kTeam + kTeamCredits, 1000);
        // Declared outside the if so that the cheat stays on until the end of the row.
        std::optional<testing::ScopedCheat> cheat;
        if (row.cheat) cheat.emplace(kCheatCredits);
        const uint32_t d = w.make();
        w.run(class6_update, d);  // shows entry 0 (type 1)
        w.buttons(kButtonA);
        EXPECT_EQ(w.run(class6_update, d), 1u) << row.name;
        ASSERT_EQ(w.spawn_vehicle->call_count(), 1u);
        // Update passes three arguments. The fourth recorded word has no set value, so it is
        // compared with itself.
        EXPECT_EQ(w.spawn_vehicle->calls()[0].args,
                  (std::array<uint32_t, 4>{kTank, 1, 0, w.spawn_vehicle->calls()[0].args[3]}));
        EXPECT_EQ(w.closed->calls()[0].args[0], 1u);
        EXPECT_EQ(w.cleared->calls()[0].args[1], 0u);
        EXPECT_EQ(w.u32(kTank + tank::kChoiceObject), 0u);
        EXPECT_EQ(w.u32(kTeam + kTeamCredits), row.credits) << row.name;
    }
}

TEST(VehicleChoice, AStartRowWithoutRoomKeepsTheMenuForAnotherTry) {
    ChoiceWorld w;
    // Read as signed this is -1, the answer for no vehicle made.
    w.spawn_vehicle->returns(0xFFFFFFFF);
    const uint32_t d = w.make();
    w.buttons(kButtonA);
    EXPECT_EQ(w.run(class6_update, d), 0u);
    EXPECT_EQ(w.u32(kTank + tank::kChoiceObject), d);
    EXPECT_EQ(w.closed->call_count(), 0u);
}

TEST(VehicleChoice, TheShownTypeIsTakenAfter300FramesInTheMenuOnly) {
    ChoiceWorld w;
    const uint32_t d = w.make();
    // The first update selects entry 0 and stamps frame 100; without the time away the choice
    // would fall at frame 401.
    w.run(class6_update, d);
    // Time away from the menu does not count.
    kiln::write32(w.rdram, kTank + tank::kFollowed, 0);
    // The update away from the menu moves the stamp to 350. Frame 650 is then exactly 300 frames
    // later, not yet enough, and 651 is the first that passes.
    w.set_frame(350);
    w.run(class6_update, d);
    kiln::write32(w.rdram, kTank + tank::kFollowed, d);
    w.set_frame(650);
    EXPECT_EQ(w.run(class6_update, d), 0u);
    w.set_frame(651);
    EXPECT_EQ(w.run(class6_update, d), 1u);
}

TEST(VehicleChoice, WithNothingAvailableTheViewGoesToTheSpareVehicleAfter15Frames) {
    for (uint32_t spare : {0u, 0x80470000u}) {
        ChoiceWorld w;
        w.list({1, 2}, {0, 0});
        kiln::write32(w.rdram, kTank + kTankSlot3Vehicle, spare);
        const uint32_t d = w.make();
        // Pressing A must do nothing while no entry is available, which the last check of the loop
        // confirms.
        w.buttons(kButtonA);
        // The stamp stays at the spawn frame 100 because nothing can be selected. Frame 115 is 15
        // frames on and 116 the first past the limit.
        w.set_frame(115);
        w.run(class6_update, d);
        EXPECT_EQ(w.toggle->call_count(), 0u);
        w.set_frame(116);
        w.run(class6_update, d);
        EXPECT_EQ(w.toggle->call_count(), spare != 0 ? 1u : 0u);
        EXPECT_EQ(w.spawn_vehicle->call_count(), 0u);
    }
}

TEST(VehicleChoice, AListThatChangesSizeStartsAgainAtItsFirstAvailableEntry) {
    ChoiceWorld w;
    const uint32_t d = w.make();
    w.run(class6_update, d);
    // Index 3 would still be available in the new list, so only the changed count can send the
    // selection to entry 2.
    kiln::write32(w.rdram, d + kIndex, 3);
    w.list({1, 2, 3, 4, 5}, {0, 0, 1, 1, 1});
    w.run(class6_update, d);
    EXPECT_EQ(w.index(d), 2u);
    EXPECT_EQ(w.u32(d + kSeen), 5u);
}

TEST(VehicleChoice, APausedGameLeavesTheMenuAlone) {
    ChoiceWorld w;
    const uint32_t d = w.make();
    kiln::write32(w.rdram, kCurrentSubmode, 7);
    // Far past the 300 frames, and A is pressed as well, so either would take a vehicle if the
    // pause were ignored.
    w.set_frame(1000);
    // The number of calls recorded so far; an equal number afterwards shows that neither update
    // nor draw called anything.
    const size_t before = w.names().size();
    w.buttons(kButtonA);
    EXPECT_EQ(w.run(class6_update, d), 0u);
    w.call(class6_draw, {d});
    EXPECT_EQ(w.names().size(), before);
}

TEST(VehicleChoice, TheRingShowsTheCurrentEntryInTheFrontColourAndUnavailableOnesApart) {
    ChoiceWorld w;
    w.list({1, 2, 3, 4}, {1, 1, 0, 1});
    for (uint32_t c = 0; c < 3; ++c) {
        kiln::write8(w.rdram, kColourUnavailable + c, 1);
        kiln::write8(w.rdram, kColourSides + c, 100);
        kiln::write8(w.rdram, kColourFront + c, 200);
    }
    const uint32_t d = w.make();
    w.call(class6_draw, {d});
    ASSERT_EQ(w.prim->call_count(), 4u);
    const auto calls = w.prim->calls();
    EXPECT_EQ(calls[0].args[0], 1u);
    // The selected entry stands at 4 x 0x3FFF = 0xFFFC, 4 units from the front. (100 - 200) x 4 /
    // 0x4000 truncates to 0, so the front colour comes out unchanged.
    EXPECT_EQ(calls[0].args[2], 200u);
    EXPECT_EQ(calls[0].stack_args[1], 1u);
    // Entry 1 stands at 5 x (0xFFFF / 4) = 0x3FFB, just inside a quarter turn: (100 - 200) x 0x3FFB /
    // 0x4000 + 200, truncated.
    EXPECT_EQ(calls[1].args[2], 101u);
    EXPECT_EQ(calls[2].args[2], 1u);
}

// The draw queue takes a matrix record's +0x40 for the matrix it converted already, and converts one
// only when that word is 0. The ring's matrix is built anew for every entry on the stack, where the
// entry's position lies just past it: a position there would be drawn as the address of a matrix.
TEST(VehicleChoice, EachRingEntrysMatrixIsHandedOverToBeConvertedAnew) {
    ChoiceWorld w;
    w.list({1, 2, 3, 4}, {1, 1, 1, 1});
    // With this centre and a radius of 40 the first coordinate stays between 48 and 129. It is not
    // 0 for any entry, so a position left in that word would show.
    kiln::writef32(w.rdram, kRingCentre, 88.14f);
    kiln::writef32(w.rdram, kRingRadius, 40.0f);
    std::vector<uint32_t> converted;
    // The word is read during the call, because the next entry builds its matrix in the same
    // memory.
    w.prim->does(
        [&](uint8_t* r, RegisterContext* c) { converted.push_back(kiln::read32(r, kiln::arg_u32(c, 1) + 0x40)); });
    const uint32_t d = w.make();
    w.call(class6_draw, {d});
    EXPECT_EQ(converted, (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(VehicleChoice, ItAnswersTheMatrixRequestWithTheFirstStartEntry) {
    ChoiceWorld w;
    w.points(kStartRowAt, {30.0f, 40.0f});
    kiln::write16(w.rdram, kStartRowAt + 8, 0);
    kiln::write8(w.rdram, kStartRowAt + 0xA, 4);
    const uint32_t d = w.make();
    const uint32_t m = 0x80480000;
    // The third argument is the code and the fifth goes on the stack. Code 2 must leave the matrix
    // record alone; code 1 then fills it.
    w.call(class6_event, {d, 0, 2, 0, m});
    EXPECT_EQ(kiln::read8(w.rdram, m + 0x40), 0);
    w.call(class6_event, {d, 0, 1, 0, m});
    EXPECT_EQ(kiln::read8(w.rdram, m + 0x40), 4);
    // The translation is at +0x30: the two start coordinates with a height of 0 between them.
    EXPECT_EQ(w.vec(m + 0x30), (std::vector<float>{30.0f, 0.0f, 40.0f}));
}

}  // namespace
}  // namespace game
