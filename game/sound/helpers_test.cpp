/*
 * Each test plants records in a fresh simulated memory, calls one routine through its register
 * arguments and reads back the words it should and should not have changed. Plain routines run in
 * HelperWorld; tank_cleanup calls other game functions, so CleanupWorld puts recording fakes in
 * their place and the tests check order and arguments of the calls. Table-driven cases build a new
 * world per case, so no state carries over except the cheat query, which its test has to put back.
 */
#include "sound/helpers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "sound/game_sound.hpp"
#include "system/host_cheats.hpp"
#include "testing/game_world.hpp"

namespace {

using namespace game::level_models;

// The vehicle's fields reach up to +0x4C4, so the string at +0x800 does not overlap them.
constexpr uint32_t kVehicle = 0x80400000;
constexpr uint32_t kString = 0x80400800;

// Memory and registers for one call; the result comes back as the routine's 32-bit return value.
struct HelperWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        return kiln::call_u32(rdram, ctx, fn, args);
    }
};

TEST(GameHelpers, RecentlyHitFollowsTheFlagsThenTheStampOf45Frames) {
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t stamp_age;  // frames before the counter; -1 stores the "none" stamp
        uint32_t result;
    };
    // Flag cases come first with stamps that would give the opposite answer on their own: 0x1008
    // with age 0 must be 0, 0x1000 with age 1000 must be 1. The last two cases pin both sides of
    // the 45-frame limit.
    const Case cases[] = {
        {"destroyed with a fresh hit", 0x1008, 0, 0},
        {"always counted, no stamp", 0x1000, 1000, 1},
        {"no hit yet", 0, -1, 1},
        {"44 frames ago", 0, 44, 1},
        {"45 frames ago", 0, 45, 0},
    };
    for (const Case& c : cases) {
        HelperWorld w;
        kiln::write32(w.rdram, game::kFrameCounter, 5000);
        kiln::write32(w.rdram, kVehicle + 0x1E0, c.flags);
        // A negative age plants the stamp -1; otherwise age 44 becomes stamp 4956.
        kiln::write32(w.rdram, kVehicle + 0x260, c.stamp_age < 0 ? 0xFFFFFFFF : 5000u - c.stamp_age);
        EXPECT_EQ(w.call(game::object_recently_hit, {kVehicle}), c.result) << c.name;
    }
}

TEST(GameHelpers, StringEditsAppendAndRemoveOneCharacter) {
    struct Case {
        const char* name;
        const char* before;
        bool append;
        std::string after;
    };
    const Case cases[] = {
        {"append to two characters", "ab", true, "abz"},
        {"remove from one character", "a", false, ""},
        {"remove from an empty string", "", false, ""},
    };
    for (const Case& c : cases) {
        HelperWorld w;
        // The filler is non-zero, so a missing terminator would show up as extra characters and a
        // stray write as a changed byte.
        for (uint32_t i = 0; i < 8; ++i) kiln::write8(w.rdram, kString + i, 0xEE);
        kiln::testing::plant_string(w.rdram, kString, c.before);
        if (c.append) {
            // The character argument has a bit above the low byte: 0x17A must be stored as 0x7A,
            // which is the z the table expects.
            w.call(game::string_append_char, {kString, 0x17A});
        } else {
            w.call(game::string_remove_last, {kString});
        }
        EXPECT_EQ(kiln::testing::read_string(w.rdram, kString), c.after) << c.name;
        // The empty string's terminator is at byte 0, so byte 1 must still hold the filler.
        if (std::string(c.before).empty()) {
            EXPECT_EQ(kiln::read8(w.rdram, kString + 1), 0xEEu) << c.name << ": nothing past the string is touched";
        }
    }
}

TEST(GameHelpers, ThePatchStopsAtAListsEndOrAfterAThousandCommands) {
    HelperWorld w;
    // The replacement differs from the pattern in both words, so a patched command reads as 0 and
    // an untouched one keeps 0xE7000000.
    kiln::testing::plant_words(w.rdram, kPattern, {0xE7000000, 0x00000001});
    kiln::testing::plant_words(w.rdram, kReplacement, {0x00000000, 0x00000000});
    // Record 3, list B: one entry of model 7, whose two parts have lists at L1 (ended) and L2 (no end).
    const uint32_t r = kRecords + kRecordSize * 3;
    const uint32_t entries = 0x80410000, model = 0x80411000, parts = 0x80412000;
    const uint32_t l1 = 0x80420000, l2 = 0x80430000;
    // The pair at +8 is list B: a count of 1 and the address of its entries.
    kiln::testing::plant_words(w.rdram, r + 8, {1, entries});
    kiln::testing::plant_words(w.rdram, entries, {0, 7});
    kiln::write32(w.rdram, game::kModelTable + 4 * 7, model);
    kiln::write32(w.rdram, model, parts);
    kiln::write8(w.rdram, model + 4, 2);
    // Six words make two 12-byte parts; the list address is the second word of each.
    kiln::testing::plant_words(w.rdram, parts, {0, l1, 0, 0, l2, 0});
    // Both lists get 1100 matching commands, 100 more than the scan limit, so the limit alone can
    // stop the scan of the second.
    for (uint32_t i = 0; i < 1100; ++i) {
        kiln::testing::plant_words(w.rdram, l1 + 8 * i, {0xE7000000, 0x00000001});
        kiln::testing::plant_words(w.rdram, l2 + 8 * i, {0xE7000000, 0x00000001});
    }
    // The end marker replaces command 2, so command 1 must be patched and command 3 must not.
    kiln::testing::plant_words(w.rdram, l1 + 8 * 2, {0xDF000000, 0});
    w.call(game::level_dl_patch, {});
    EXPECT_EQ(kiln::read32(w.rdram, l1 + 8), 0u) << "before the end";
    EXPECT_EQ(kiln::read32(w.rdram, l1 + 8 * 3), 0xE7000000u) << "after the end";
    EXPECT_EQ(kiln::read32(w.rdram, l2 + 8 * 999), 0u) << "the 1000th command";
    EXPECT_EQ(kiln::read32(w.rdram, l2 + 8 * 1000), 0xE7000000u) << "the 1001st is not scanned";
}

TEST(GameHelpers, SlotsResetReleasesTheRecordsModelsButListAWithCheatZero) {
    // Both cheat settings run on the same records; only the expected state of model 20, the one in
    // list A, differs.
    for (uint32_t cheat : {0u, 1u}) {
        HelperWorld w;
        // Static, because the query below is a lambda without captures and can reach only
        // variables that need no capture.
        static uint32_t cheat_value;
        cheat_value = cheat;
        game::set_cheat_value_query([](uint32_t slot) { return slot == 0 ? cheat_value : 0u; });
        const uint32_t r = kRecords + kRecordSize * 2;
        // Lists A and B have one entry each, naming models 20 and 21.
        kiln::testing::plant_words(w.rdram, r, {1, 0x80410000, 1, 0x80410100});
        kiln::testing::plant_words(w.rdram, 0x80410000, {0, 20});
        kiln::testing::plant_words(w.rdram, 0x80410100, {0, 21});
        // The seven single indices are 10 to 16, kept apart from the list models so that each
        // release can be told by its slot.
        for (uint32_t k = 0; k < 7; ++k) kiln::write32(w.rdram, r + 0x54 + 4 * k, 10 + k);
        // Every slot starts non-zero; slot 20 holds 0x80500000 + 20 = 0x80500014, the value
        // expected when the cheat keeps it.
        for (uint32_t i = 10; i < 22; ++i) kiln::write32(w.rdram, game::kModelTable + 4 * i, 0x80500000 + i);
        w.call(game::object_slots_reset, {2});
        for (uint32_t i = 10; i < 17; ++i) EXPECT_EQ(kiln::read32(w.rdram, game::kModelTable + 4 * i), 0u) << i;
        EXPECT_EQ(kiln::read32(w.rdram, game::kModelTable + 4 * 20), cheat != 0 ? 0x80500014u : 0u)
            << "list A, cheat " << cheat;
        EXPECT_EQ(kiln::read32(w.rdram, game::kModelTable + 4 * 21), 0u) << "list B";
        EXPECT_EQ(kiln::read32(w.rdram, kSlotMarker), 0xFFFFFFFFu);
        // The query is set globally and would otherwise answer for later tests too.
        game::set_cheat_value_query(nullptr);
    }
}

}  // namespace

namespace {

using game::testing::GameWorld;

constexpr uint32_t kTankRecord = 0x80401000;
constexpr uint32_t kVehicleSerial = 4321;

// A vehicle for which every condition of the camera handover holds: it has a linked record with
// bit 0 set, mode 1 and the vehicle's own serial as the one viewed. Tests that want no handover
// change one of these after construction. No sound handles are planted here.
struct CleanupWorld : GameWorld {
    CleanupWorld() {
        kiln::write32(rdram, game::kFrameCounter, 777);
        kiln::write32(rdram, kVehicle + 0x00, kVehicleSerial);
        kiln::write32(rdram, kVehicle + 0x90, 5);
        kiln::write32(rdram, kVehicle + 0x98, 3);
        kiln::write32(rdram, kVehicle + 0x1D0, kTankRecord);
        kiln::write32(rdram, kVehicle + 0x1E0, 0x3);
        kiln::write16(rdram, kVehicle + 0x1F4, 17);
        kiln::write32(rdram, kVehicle + 0x24C, 9);
        kiln::write8(rdram, kTankRecord + 0x0A, 0x1);
        kiln::write32(rdram, kTankRecord + 0x114, 1);
        kiln::write32(rdram, kTankRecord + 0x90, kVehicleSerial);
        // The fakes stand at the addresses the cleanup calls and record the arguments.
        stop = &fake(game::kSndStopHandle, "snd_stop_handle");
        free_entity = &fake(0x800B22F8, "cell_entity_free");
        glide = &fake(0x800A6B38, "camera_glide_from");
    }
    kiln::testing::FakeFunction* stop;
    kiln::testing::FakeFunction* free_entity;
    kiln::testing::FakeFunction* glide;
};

TEST(GameHelpers, TankCleanupStopsTheSoundsFreesTheEntityAndHandsTheCameraOver) {
    // One view and two views select different preset tables.
    for (uint8_t views : {1, 2}) {
        CleanupWorld w;
        kiln::write8(w.rdram, 0x802194A5, views);
        // Handle +0x284 is not planted, so only two stops are expected.
        kiln::write32(w.rdram, kVehicle + 0x280, 11);
        kiln::write32(w.rdram, kVehicle + 0x288, 13);
        w.call(game::tank_cleanup, {kVehicle, 99});
        // The planted flags 0x3 must survive: 0x3 | 0x8 = 0xB.
        EXPECT_EQ(w.u32(kVehicle + 0x1E0), 0xBu) << "destroyed";
        EXPECT_EQ(w.u32(kVehicle + 0x248), 777u);
        EXPECT_EQ(w.u32(kVehicle + 0x24C), 0u);
        EXPECT_EQ(w.u32(kVehicle + 0x90), 0u);
        EXPECT_EQ(w.u32(kVehicle + 0x4C4), 99u);
        EXPECT_EQ(kiln::read16(w.rdram, kVehicle + 0x1F4), 0xFFFFu);
        // The event sound first, then the engine sound; the empty high-speed handle is skipped.
        ASSERT_EQ(w.stop->call_count(), 2u);
        EXPECT_EQ(w.stop->calls()[0].args[0], 13u);
        EXPECT_EQ(w.stop->calls()[1].args[0], 11u);
        EXPECT_EQ(w.stop->calls()[1].args[1], 0u);
        EXPECT_EQ(w.u32(kVehicle + 0x280), 0u);
        EXPECT_EQ(w.u32(kVehicle + 0x288), 0u);
        ASSERT_EQ(w.free_entity->call_count(), 1u);
        EXPECT_EQ(w.free_entity->calls()[0].args[0], 17u);
        ASSERT_EQ(w.glide->call_count(), 1u);
        EXPECT_EQ(w.glide->calls()[0].args[0], kTankRecord + 0x78);
        // Type 3 with 48-byte presets gives an offset of 144 into either table.
        EXPECT_EQ(w.glide->calls()[0].args[1], (views < 2 ? 0x80121D90u : 0x80122060u) + 48u * 3u) << int{views};
    }
}

TEST(GameHelpers, TankCleanupLeavesTheCameraOfAnotherVehiclesPlayer) {
    struct Case {
        const char* name;
        uint32_t tank_record;
        uint8_t flags;
        uint32_t mode;
        uint32_t viewed;
    };
    // Each case breaks exactly one handover condition and keeps the other three, so a dropped
    // check fails under its own name.
    const Case cases[] = {
        {"no tank record", 0, 1, 1, kVehicleSerial},
        {"not a player", kTankRecord, 0, 1, kVehicleSerial},
        {"another camera mode", kTankRecord, 1, 2, kVehicleSerial},
        {"another vehicle viewed", kTankRecord, 1, 1, kVehicleSerial + 1},
    };
    for (const Case& c : cases) {
        CleanupWorld w;
        kiln::write32(w.rdram, kVehicle + 0x1D0, c.tank_record);
        kiln::write8(w.rdram, kTankRecord + 0x0A, c.flags);
        kiln::write32(w.rdram, kTankRecord + 0x114, c.mode);
        kiln::write32(w.rdram, kTankRecord + 0x90, c.viewed);
        w.call(game::tank_cleanup, {kVehicle, 0});
        EXPECT_EQ(w.glide->call_count(), 0u) << c.name;
        EXPECT_EQ(w.stop->call_count(), 0u) << "no sounds, no driver call";
        // The rest of the cleanup does not depend on the camera conditions; the destroyed bit is
        // set in every case.
        EXPECT_EQ(w.u32(kVehicle + 0x1E0), 0xBu) << c.name;
    }
}

}  // namespace
