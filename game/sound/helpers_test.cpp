#include "sound/helpers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "sound/game_sound.hpp"
#include "system/host_cheats.hpp"

namespace {

using namespace game::level_models;

constexpr uint32_t kVehicle = 0x80400000;
constexpr uint32_t kString = 0x80400800;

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
    const Case cases[] = {
        {"destroyed with a fresh hit", 0x1008, 0, 0},
        {"always counted, no stamp", 0x1000, 1000, 1},
        {"no hit yet", 0, -1, 1},
        {"44 frames ago", 0, 44, 1},
        {"45 frames ago", 0, 45, 0},
    };
    for (const Case& c : cases) {
        HelperWorld w;
        kiln::write32(w.rdram, game::game_sound::kFrameCounter, 5000);
        kiln::write32(w.rdram, kVehicle + 0x1E0, c.flags);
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
        for (uint32_t i = 0; i < 8; ++i) kiln::write8(w.rdram, kString + i, 0xEE);
        kiln::testing::plant_string(w.rdram, kString, c.before);
        if (c.append) {
            w.call(game::string_append_char, {kString, 0x17A});
        } else {
            w.call(game::string_remove_last, {kString});
        }
        EXPECT_EQ(kiln::testing::read_string(w.rdram, kString), c.after) << c.name;
        if (std::string(c.before).empty()) {
            EXPECT_EQ(kiln::read8(w.rdram, kString + 1), 0xEEu) << c.name << ": nothing past the string is touched";
        }
    }
}

TEST(GameHelpers, ThePatchStopsAtAListsEndOrAfterAThousandCommands) {
    HelperWorld w;
    kiln::testing::plant_words(w.rdram, kPattern, {0xE7000000, 0x00000001});
    kiln::testing::plant_words(w.rdram, kReplacement, {0x00000000, 0x00000000});
    // Record 3, list B: one entry of model 7, whose two parts have lists at L1 (ended) and L2 (no end).
    const uint32_t r = kRecords + kRecordSize * 3;
    const uint32_t entries = 0x80410000, model = 0x80411000, parts = 0x80412000;
    const uint32_t l1 = 0x80420000, l2 = 0x80430000;
    kiln::testing::plant_words(w.rdram, r + 8, {1, entries});
    kiln::testing::plant_words(w.rdram, entries, {0, 7});
    kiln::write32(w.rdram, kModels + 4 * 7, model);
    kiln::write32(w.rdram, model, parts);
    kiln::write8(w.rdram, model + 4, 2);
    kiln::testing::plant_words(w.rdram, parts, {0, l1, 0, 0, l2, 0});
    for (uint32_t i = 0; i < 1100; ++i) {
        kiln::testing::plant_words(w.rdram, l1 + 8 * i, {0xE7000000, 0x00000001});
        kiln::testing::plant_words(w.rdram, l2 + 8 * i, {0xE7000000, 0x00000001});
    }
    kiln::testing::plant_words(w.rdram, l1 + 8 * 2, {0xDF000000, 0});
    w.call(game::level_dl_patch, {});
    EXPECT_EQ(kiln::read32(w.rdram, l1 + 8), 0u) << "before the end";
    EXPECT_EQ(kiln::read32(w.rdram, l1 + 8 * 3), 0xE7000000u) << "after the end";
    EXPECT_EQ(kiln::read32(w.rdram, l2 + 8 * 999), 0u) << "the 1000th command";
    EXPECT_EQ(kiln::read32(w.rdram, l2 + 8 * 1000), 0xE7000000u) << "the 1001st is not scanned";
}

TEST(GameHelpers, SlotsResetReleasesTheRecordsModelsButListAWithCheatZero) {
    for (uint32_t cheat : {0u, 1u}) {
        HelperWorld w;
        static uint32_t cheat_value;
        cheat_value = cheat;
        game::set_cheat_value_query([](uint32_t slot) { return slot == 0 ? cheat_value : 0u; });
        const uint32_t r = kRecords + kRecordSize * 2;
        kiln::testing::plant_words(w.rdram, r, {1, 0x80410000, 1, 0x80410100});
        kiln::testing::plant_words(w.rdram, 0x80410000, {0, 20});
        kiln::testing::plant_words(w.rdram, 0x80410100, {0, 21});
        for (uint32_t k = 0; k < 7; ++k) kiln::write32(w.rdram, r + 0x54 + 4 * k, 10 + k);
        for (uint32_t i = 10; i < 22; ++i) kiln::write32(w.rdram, kModels + 4 * i, 0x80500000 + i);
        w.call(game::object_slots_reset, {2});
        for (uint32_t i = 10; i < 17; ++i) EXPECT_EQ(kiln::read32(w.rdram, kModels + 4 * i), 0u) << i;
        EXPECT_EQ(kiln::read32(w.rdram, kModels + 4 * 20), cheat != 0 ? 0x80500014u : 0u) << "list A, cheat " << cheat;
        EXPECT_EQ(kiln::read32(w.rdram, kModels + 4 * 21), 0u) << "list B";
        EXPECT_EQ(kiln::read32(w.rdram, kSlotMarker), 0xFFFFFFFFu);
        game::set_cheat_value_query(nullptr);
    }
}

}  // namespace
