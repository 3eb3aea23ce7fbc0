// The cheat catalogue: identities, slots and groups as the engine and the tabs rely on them, and the
// description texts the settings show.
#include "cheat_catalogue.hpp"

#include <set>

#include <gtest/gtest.h>

namespace {

using namespace hmcf::cheats;

// Throwing on an unknown id makes a misspelt or renamed cheat fail the test at once, with the id
// in the message.
const CheatDefinition& by_id(const std::string& id) {
    for (const CheatDefinition& d : get_cheat_definitions()) {
        if (d.id == id) return d;
    }
    throw std::runtime_error("no cheat " + id);
}

TEST(CheatCatalogue, SixtyFourUniqueCheatsEachSlotOwnedOnceGroupsInTwoSteps) {
    const auto& catalogue = get_cheat_definitions();
    ASSERT_EQ(catalogue.size(), 64u);
    std::set<std::string> ids;
    // One counter per slot, so a slot with no owner and a slot with two both show up as something
    // other than 1.
    std::vector<int> owners(kCheatSlotCount, 0);
    for (size_t i = 0; i < catalogue.size(); i++) {
        const CheatDefinition& d = catalogue[i];
        EXPECT_TRUE(ids.insert(d.id).second) << d.id;
        // The bounds-checked at() throws for a slot past the table, so a wrong slot number fails
        // the test instead of writing outside the vector.
        if (d.slot >= 0) owners.at(static_cast<size_t>(d.slot))++;
        // Positions 0 to 13 are passwords, 14 to 49 GameShark and 50 to 63 Action Replay. Groups
        // must stay contiguous because add_cheats_tabs starts a header wherever an option's group
        // differs from the one before it.
        const uint32_t group = i < 14 ? kGroupPassword : i < 50 ? kGroupGameShark : kGroupActionReplay;
        EXPECT_EQ(d.group, group) << d.id;
        // A cheat acts through exactly one of: its flag, its codes, its slot.
        const int ways = (d.flag_width != 0) + !d.code_lists.empty() + (d.slot >= 0);
        // The two comparisons and the negation each add 0 or 1, so a cheat with both a flag and a
        // slot gives 2, and one that does nothing gives 0.
        EXPECT_EQ(ways, 1) << d.id;
        if (!d.choices.empty()) {
            // The first choice has the value 0, which the engine takes as off, so it has to be the
            // one that changes nothing.
            EXPECT_TRUE(d.choices[0].key == "Normal" || d.choices[0].key == "Off") << d.id;
            // Every choice but the first has its codes, unless a slot answers for it.
            if (d.slot < 0) {
                // The engine runs code_lists[value - 1], so four choices need three lists. A
                // missing list would leave the last choice without effect.
                EXPECT_EQ(d.code_lists.size(), d.choices.size() - 1) << d.id;
            }
        }
    }
    // The engine's slot table holds one catalogue index per slot. With two owners the later entry
    // would win and the earlier one's value would never be read.
    for (uint32_t s = 0; s < kCheatSlotCount; s++) EXPECT_EQ(owners[s], 1) << "slot " << s;
    // The index is a cheat's identity for set_cheat_state, so an insertion that shifts entries
    // must be noticed. The samples include both sides of the first group boundary, 13 and 14, and
    // the start of the third group, 50.
    const std::pair<size_t, const char*> order[] = {
        {0, "custom_gangs"},      {13, "mini_tanks_5"},       {14, "gs_tank_bucks"},   {22, "gs_invisible"},
        {42, "gs_turntable"},     {43, "gs_pickup_star"},     {50, "ar_kill_counter"}, {57, "ar_special_ammo"},
        {58, "ar_instant_menus"}, {62, "p4_special_weapons"}, {63, "ar_annihilator"}};
    for (const auto& [index, id] : order) EXPECT_EQ(catalogue[index].id, id) << index;
}

TEST(CheatCatalogue, DescriptionTexts) {
    const struct {
        const char* id;
        const char* description;
    } cases[] = {
        {"custom_gangs", "Code: <b>QZLWVMPGFX</b>"},
        {"teddy_bear_flags", "All the flags show up as teddy bears.<br/><br/>Code: <b>XQZJWKVL</b>"},
        {"gs_tank_bucks", "GameShark code: <b>80236A9F 0064</b>"},
        {"gs_enemies_switch",
         "Numerous enemies switch to your side, on all levels.<br/><br/>GameShark code:<br/><b>50001370 0000<br/>"
         "81124B90 0000</b>"},
        {"gs_invisible", "GameShark code: <b>80096554 0001</b>"},
        {"gs_move_after_level", "Press <b>B</b> to end the level.<br/><br/>GameShark code: <b>8009C624 0001</b>"},
        {"gs_pickup_mines",
         "What picking this item up gives instead.<br/><br/>GameShark code: <b>81071D4E XXXX</b>, XXXX picking the "
         "item."},
        {"ar_kill_counter", "Action Replay code: <b>810A89F8 2400</b>"},
        {"ar_laser_shots", "And powered up guided missiles.<br/><br/>Action Replay code: <b>810DC14C 2400</b>"},
        {"ar_instant_menus", "Action Replay code:<br/><b>D0117EA3 000F<br/>80117EA3 00FF</b>"},
        {"p2_special_weapons",
         "Player 2 has all special weapons and infinite ammo. Each mode has its own code: pick the mode you're "
         "playing.<br/><br/>Action Replay code: <b>50000E02 0000<br/>81xxxxxx FFFF</b>"},
        {"gs_rocket_speed", "GameShark code: <b>80071AA4 0042</b> (faster) or <b>80071AA4 0040</b> (slower)"},
    };
    for (const auto& c : cases) EXPECT_EQ(by_id(c.id).description, c.description) << c.id;
}

TEST(CheatCatalogue, CodeTextPutsPairsOnLinesOfTheirOwn) {
    EXPECT_EQ(format_cheat_code_text("GameShark", {"80236A9F", "0064"}), "GameShark code: <b>80236A9F 0064</b>");
    // With more than one pair, the codes move to a new line after the label, and the pairs are
    // separated by a line break inside the bold text.
    EXPECT_EQ(format_cheat_code_text("GameShark", {"50001370", "0000", "81124B90", "0000"}),
              "GameShark code:<br/><b>50001370 0000<br/>81124B90 0000</b>");
    // A lone address is still shown, although the engine's parser takes whole pairs and would
    // ignore it.
    EXPECT_EQ(format_cheat_code_text("Action Replay", {"8108D230"}), "Action Replay code: <b>8108D230</b>");
}

TEST(CheatCatalogue, PickupCheatsOfferNormalAndTheNineteenItems) {
    const CheatDefinition& mines = by_id("gs_pickup_mines");
    // Choice n stands for item n - 1, because remap_pickup_type subtracts 1 from the value: choice
    // 19, Star, is row 18 of the items.
    ASSERT_EQ(mines.choices.size(), 20u);
    EXPECT_EQ(mines.choices[0].key, "Normal");
    EXPECT_EQ(mines.choices[1].key, "Swarmers");
    EXPECT_EQ(mines.choices[3].label, "Guided Missiles");
    EXPECT_EQ(mines.choices[19].key, "Star");
    const CheatDefinition& p1 = by_id("p1_special_weapons");
    ASSERT_EQ(p1.code_lists.size(), 3u);
    // List 1 belongs to choice 2, whose label is checked next. It repeats FFFF 14 times in steps
    // of 2, filling 0x801AD322 to 0x801AD33D.
    EXPECT_EQ(p1.code_lists[1], (std::vector<std::string>{"50000E02", "0000", "811AD322", "FFFF"}));
    EXPECT_EQ(p1.choices[2].label, "Deathmatch, Frenzy, Convoy");
}

}  // namespace
