// The cheat engine on a test RDRAM: the catalogue's worked examples, restoring what a cheat changed,
// the flags of the passwords, the code rules at their edges, and the game's queries.
#include "cheat_engine.hpp"

#include <gtest/gtest.h>

#include "cheat_catalogue.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "match/match_setup.hpp"
#include "match/progress_code.hpp"
#include "objects/carried.hpp"
#include "screens/frontend.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace {

using namespace hmcf::cheats;

// Gives the catalogue position, which is the index set_cheat_state expects.
size_t index_of(const std::string& id) {
    const auto& catalogue = get_cheat_definitions();
    for (size_t i = 0; i < catalogue.size(); i++) {
        if (catalogue[i].id == id) return i;
    }
    throw std::runtime_error("no cheat " + id);
}

// The engine's state lives in statics that outlast a test, while the RDRAM belongs to one test.
// Resetting on both sides keeps bytes saved from one test's memory from being written into
// another's.
class CheatEngine : public ::testing::Test {
protected:
    kiln::testing::TestRdram rdram;
    void SetUp() override { cheat_engine_testing::reset(); }
    void TearDown() override { cheat_engine_testing::reset(); }
    // Only stores the value; memory changes at the next apply_cheats.
    void set(const std::string& id, uint32_t value) { set_cheat_state(index_of(id), value); }
    uint8_t byte(uint32_t address) const { return kiln::read8(rdram, address); }
    void poke(uint32_t address, uint8_t value) { kiln::write8(rdram, address, value); }
};

TEST_F(CheatEngine, PlayerWeaponsWriteFourteenHalfwordsTwoBytesApart) {
    set("p1_special_weapons", 1);  // Battlelord: 50000E02 0000, 811AD7EF FFFF
    apply_cheats(rdram);
    // Fourteen halfwords are 28 bytes, so the range from the odd address 0x801AD7EF ends at
    // 0x801AD80A. The bytes on either side must stay 0.
    for (uint32_t a = 0x801AD7EF; a <= 0x801AD80A; a++) EXPECT_EQ(byte(a), 0xFF) << std::hex << a;
    EXPECT_EQ(byte(0x801AD7EE), 0);
    EXPECT_EQ(byte(0x801AD80B), 0);
}

TEST_F(CheatEngine, EdgePowerWritesNineteenTimes0x70Apart) {
    set("gs_edge_power", 1);
    apply_cheats(rdram);
    // Two halfwords are written per step: 0x07D0 at offset 0 and one beginning with 0x0A right
    // after it.
    for (uint32_t k = 0; k < 19; k++) {
        EXPECT_EQ(byte(0x80124BDE + k * 0x70), 0x07) << k;
        EXPECT_EQ(byte(0x80124BDF + k * 0x70), 0xD0) << k;
        EXPECT_EQ(byte(0x80124BE0 + k * 0x70), 0x0A) << k;
    }
    // A twentieth step would land here, so this catches a count that is one too high.
    EXPECT_EQ(byte(0x80124BDE + 19 * 0x70), 0);
}

TEST_F(CheatEngine, InstantMenusActOnlyWhileTheByteReads0x0F) {
    set("ar_instant_menus", 1);
    // 0x10 fails the 0xD0 condition, so the write after it is skipped.
    poke(0x80117EA3, 0x10);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80117EA3), 0x10);
    // Now the condition holds and the byte becomes 0xFF. From then on it no longer reads 0x0F, so
    // later passes leave it alone.
    poke(0x80117EA3, 0x0F);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80117EA3), 0xFF);
}

TEST_F(CheatEngine, SwitchingOffRestoresTheBytesFromBeforeTheFirstWrite) {
    poke(0x8007317D, 0x11);
    set("gs_less_gravity", 1);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x8007317D), 0x80);
    poke(0x8007317D, 0x22);  // the game writes in between
    // This pass writes 0x80 again but keeps the saved 0x11, because an address is saved once per
    // activation.
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x8007317D), 0x80);
    set("gs_less_gravity", 0);
    apply_cheats(rdram);
    // The byte from before the cheat returns, not the 0x22 written while it was on.
    EXPECT_EQ(byte(0x8007317D), 0x11);
    // Without restore the last written byte stays.
    set("gs_tank_bucks", 1);
    apply_cheats(rdram);
    set("gs_tank_bucks", 0);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80236A9F), 0x64);
}

TEST_F(CheatEngine, ANewChoiceRestoresTheOldOneAndAppliesInTheSamePass) {
    poke(0x800718F4, 0xA1);
    poke(0x800718F5, 0xB2);
    set("gs_tank_size", 1);  // Enlarged: 800718F5 00FF
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x800718F5), 0xFF);
    set("gs_tank_size", 3);  // Microscopic: 810718F4 3E20
    // The pass first puts 0xB2 back at 0x800718F5, then saves both bytes and writes 3E20. In the
    // opposite order the saved byte would be Enlarged's 0xFF, and the last check below would fail.
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x800718F4), 0x3E);
    EXPECT_EQ(byte(0x800718F5), 0x20);
    set("gs_tank_size", 0);
    apply_cheats(rdram);
    // Both bytes come back although Enlarged had touched just the second one, since Microscopic
    // saved the pair.
    EXPECT_EQ(byte(0x800718F4), 0xA1);
    EXPECT_EQ(byte(0x800718F5), 0xB2);
}

TEST_F(CheatEngine, PasswordFlagsHoldOneWhileOnAndAreClearedOnce) {
    set("invincibility", 7);  // any value but 0 is on
    set("custom_gangs", 1);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80125AB0), 1);
    // This flag is 16 bits wide, unlike the byte flag above, so it is read as a halfword.
    EXPECT_EQ(kiln::read16(rdram, 0x80121CC0), 1);
    // The game clearing the flag does not switch the cheat off; the next pass sets it again.
    poke(0x80125AB0, 0);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80125AB0), 1);
    set("invincibility", 0);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80125AB0), 0);
    // With the cheat off the byte is the game's own. custom_gangs is still on, so the next pass
    // does run its loop and the 5 survives because the cheat is skipped, not because of the early
    // return.
    poke(0x80125AB0, 5);
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80125AB0), 5);
}

TEST_F(CheatEngine, AChangeAfterQuietPassesIsActedOnAtTheNextPass) {
    apply_cheats(rdram);
    // The first pass recorded the current count, so this one returns early. The change below must
    // still get through.
    apply_cheats(rdram);  // nothing on, nothing changed
    set("gs_tank_bucks", 1);
    // The raised counter ends the early returns, and the code is written in this same pass.
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80236A9F), 0x64);
    poke(0x80236A9F, 0);
    apply_cheats(rdram);  // still on: written again every pass
    EXPECT_EQ(byte(0x80236A9F), 0x64);
}

// Value 2 asks for list 1 of a cheat whose single list is number 0. The bounds check in
// apply_cheats has to stop before indexing.
TEST_F(CheatEngine, ValuesWithoutACodeListApplyNothing) {
    set("gs_tank_bucks", 2);         // an on/off cheat has one list
    set("gs_tanker_explosions", 9);  // past its choices
    apply_cheats(rdram);
    EXPECT_EQ(byte(0x80236A9F), 0);
    EXPECT_EQ(byte(0x80072244), 0);
}

// Runs small lists without the catalogue and checks single bytes, including those that must stay
// untouched.
TEST_F(CheatEngine, CodeRules) {
    struct Case {
        const char* name;
        std::vector<std::string> codes;
        std::vector<std::pair<uint32_t, uint8_t>> expect;  // address, byte
    };
    // In the increment case, 50000302 0001 repeats three times, 2 bytes apart, adding 1: 0x0100,
    // 0x0101 and 0x0102 land at 0x80100010, 12 and 14. In the halfword case the memory is 0, so
    // 0xD3 skips its code and 0xD1 lets its own run.
    const Case cases[] = {
        {"0x81 at the last byte writes only the high byte",
         {"817FFFFF", "1234"},
         {{0x807FFFFF, 0x12}, {0x80800000, 0x00}}},
        {"0x80 past 8 MB writes nothing", {"80800000", "00AA"}, {{0x80800000, 0x00}}},
        {"0x81 at an odd address", {"81100001", "ABCD"}, {{0x80100001, 0xAB}, {0x80100002, 0xCD}}},
        {"a repeat of 0 skips the next code", {"50000002", "0000", "80100000", "00AA"}, {{0x80100000, 0x00}}},
        {"a repeat as the last code", {"80100000", "0011", "50000102", "0000"}, {{0x80100000, 0x11}}},
        {"a repeat adds its step and increment",
         {"50000302", "0001", "81100010", "0100"},
         {{0x80100010, 0x01}, {0x80100011, 0x00}, {0x80100013, 0x01}, {0x80100015, 0x02}, {0x80100016, 0x00}}},
        {"a repeat of a condition writes nothing and skips it",
         {"50000302", "0000", "D0100000", "0000", "80100001", "0077"},
         {{0x80100000, 0x00}, {0x80100001, 0x77}}},
        {"an unmet condition skips exactly one code",
         {"D0100000", "0001", "80100001", "00AA", "80100002", "00BB"},
         {{0x80100001, 0x00}, {0x80100002, 0xBB}}},
        {"a met condition runs the next code", {"D2100000", "0001", "80100001", "00AA"}, {{0x80100001, 0xAA}}},
        {"a halfword condition reads two bytes",
         {"D3100000", "0000", "80100001", "00AA", "D1100000", "0000", "80100002", "00BB"},
         {{0x80100001, 0x00}, {0x80100002, 0xBB}}},
        {"any other opcode does nothing", {"A0100000", "00FF"}, {{0x80100000, 0x00}}},
        {"an unparsable address is opcode 0", {"80Z00000", "00FF"}, {{0x80000000, 0x00}}},
        {"an unpaired last string is ignored", {"80100000", "0044", "80100001"}, {{0x80100000, 0x44}}},
    };
    for (const Case& c : cases) {
        // The cases share one RDRAM, so the bytes they use are zeroed first. Conditions read this
        // memory too, and a leftover byte would change which codes run.
        for (uint32_t a = 0x80100000; a < 0x80100020; a++) poke(a, 0);
        poke(0x807FFFFF, 0);
        poke(0x80000000, 0);
        cheat_engine_testing::run_codes(rdram, cheat_engine_testing::parse_codes(c.codes));
        for (const auto& [address, value] : c.expect)
            EXPECT_EQ(byte(address), value) << c.name << " " << std::hex << address;
    }
}

TEST_F(CheatEngine, QueriesAnswerTheSlotsAndReplacePickups) {
    EXPECT_EQ(get_cheat_value(0), 0u);
    set("gs_invisible", 1);
    // gs_invisible owns slot 0 and ar_special_ammo slot 25; neither may show through another slot.
    EXPECT_EQ(get_cheat_value(0), 1u);
    set("ar_special_ammo", 1);
    EXPECT_EQ(get_cheat_value(25), 1u);
    EXPECT_EQ(get_cheat_value(26), 0u);
    // The catalogue has 64 entries, so 63 is the last valid index.
    set_cheat_state(64, 1);  // past the catalogue: nothing
    EXPECT_EQ(get_cheat_value(1), 0u);

    // Choice 4 gives row 3, whose type is 4, while choice 19 gives row 18, whose type is 7: the
    // result comes from the item table, not from the row number. Type 0 has no slot, and type 6
    // reads slot 12, so the mines choice in slot 11 leaves both alone.
    const struct {
        const char* name;
        uint32_t mines_choice;
        uint32_t type;
        uint32_t result;
    } cases[] = {
        {"mines, Normal", 0, 5, 5},
        {"mines, Nuke", 4, 5, 4},
        {"mines, Star", 19, 5, 7},
        {"mines, past the items", 20, 5, 5},
        {"swarmers are never replaced", 4, 0, 0},
        {"health has its own slot", 4, 6, 6},
    };
    for (const auto& c : cases) {
        set("gs_pickup_mines", c.mines_choice);
        EXPECT_EQ(remap_pickup_type(c.type), c.result) << c.name;
    }
}

// The joint of the password cheats and the game: each one, turned on, sets the one flag that the game
// reads for what its name says, and no other flag of the block. A cheat that set the flag of another
// (the model shuffle once read Invincibility's) turns one cheat into two.
TEST_F(CheatEngine, EachPasswordCheatSetsTheFlagTheGameReadsForItsNameAndNoOther) {
    // The 13 bytes searched for stray flags. The flag of custom_gangs lies outside this block, at
    // 0x80121CC0.
    constexpr uint32_t kFirstFlag = 0x80125AB0, kLastFlag = 0x80125ABC;
    // The expected addresses are the constants of the game's own code, so a mismatch between the
    // catalogue and the reader of a flag shows up here.
    const struct {
        const char* id;
        uint32_t flag;
    } cases[] = {
        {"invincibility", game::kCheatInvincibility},
        {"all_weapons", game::kCheatAllWeapons},
        {"extra_level", game::kStep27Kept},
        {"scramble_models", game::kCheatScrambleModels},
        {"teddy_bear_flags", game::carried::kAltModelSwitch},
        {"oriel_gang", game::frontend::kUnlock2},
        {"corvin_gang", game::frontend::kUnlock3},
        {"mini_tanks_1", game::kPlayerSwitches},
        {"mini_tanks_2", game::kPlayerSwitches + 1},
        {"mini_tanks_3", game::kPlayerSwitches + 2},
        {"mini_tanks_4", game::kPlayerSwitches + 3},
        {"mini_tanks_5", game::kPlayerSwitches + 4},
    };
    for (const auto& c : cases) {
        // Leaves just one cheat on per case. The reset restores no memory, so the flag set by the
        // previous case has to be cleared by hand in the next line.
        cheat_engine_testing::reset();
        for (uint32_t a = kFirstFlag; a <= kLastFlag; ++a) poke(a, 0);
        set(c.id, 1);
        apply_cheats(rdram);
        for (uint32_t a = kFirstFlag; a <= kLastFlag; ++a) {
            // Checking the whole block, not just the expected byte, also catches a cheat that sets
            // a second flag.
            EXPECT_EQ(byte(a), a == c.flag ? 1 : 0) << c.id << " at " << std::hex << a;
        }
    }
}

}  // namespace
