/*
 * Checks the display-list, tank colour and level environment routines on a simulated memory that
 * each test plants by hand. Lists are rows of 8-byte commands, and the tests read back the words
 * that a routine changed or must leave alone. Routines further down are mocked where a test needs
 * to see their arguments or supply their results.
 */
#include <vector>

#include <gtest/gtest.h>

#include "testing/world_builders.hpp"
#include "world/level_load.hpp"

namespace game {
namespace {

using testing::WorldBase;

constexpr uint32_t kList = 0x80320000;
// Both tables hold 8-byte commands, and entry i of the second replaces a match of entry i of the
// first.
constexpr uint32_t kPatterns = 0x80116710;
constexpr uint32_t kReplacements = 0x80116798;

// Writes each pair as two consecutive words, so command i has its first word at 8i and its second
// at 8i + 4. Memory behind the last pair keeps its contents.
void plant_commands(uint8_t* rdram, uint32_t at, const std::vector<std::pair<uint32_t, uint32_t>>& commands) {
    for (size_t i = 0; i < commands.size(); ++i) {
        kiln::write32(rdram, at + 8 * static_cast<uint32_t>(i), commands[i].first);
        kiln::write32(rdram, at + 8 * static_cast<uint32_t>(i) + 4, commands[i].second);
    }
}

// Patterns are tried once in rising order on the already changed command: 0x11 becomes 0x22 at
// pattern 2 and 0x33 at pattern 5. Pattern 1 would match 0x33, but its turn has passed.
TEST(ModelBanks, PatchesTurnGeometryModesAndChainThroughLaterPatterns) {
    WorldBase w;
    // Pattern 2 becomes what pattern 5 matches; pattern 5 turns it into the final command.
    plant_commands(w.rdram, kPatterns + 8 * 2, {{0xE7000000, 0x11}});
    plant_commands(w.rdram, kReplacements + 8 * 2, {{0xE7000000, 0x22}});
    plant_commands(w.rdram, kPatterns + 8 * 5, {{0xE7000000, 0x22}});
    plant_commands(w.rdram, kReplacements + 8 * 5, {{0xE7000000, 0x33}});
    plant_commands(w.rdram, kPatterns + 8 * 1, {{0xE7000000, 0x33}});  // earlier than 2: not applied
    plant_commands(w.rdram, kReplacements + 8 * 1, {{0xE7000000, 0x44}});
    plant_commands(
        w.rdram, kList,
        {{0xD9000000, 0x00000000}, {0xD9000000, 0x00000200}, {0xE7000000, 0x11}, {0xDF000000, 0}, {0xD9000000, 0}});
    w.call(dl_patch_modes, {kList, 5});
    // The low 24 bits are a mask of the modes to keep, and 0xFFFBFF is all ones except 0x400.
    EXPECT_EQ(w.u32(kList), 0xD9FFFBFFu) << "a zero second word: every bit but back-face culling kept";
    EXPECT_EQ(w.u32(kList + 12), 0x00010400u) << "fog and back-face culling on, front-face culling off";
    EXPECT_EQ(w.u32(kList + 20), 0x33u);
    EXPECT_EQ(w.u32(kList + 32), 0xD9000000u) << "nothing after G_ENDDL";
}

TEST(ModelBanks, TextureCountsAreSetTimgCommandsLessOne) {
    WorldBase w;
    // Two matching commands stand before the end command, so the count is 1. The last pair lies
    // behind the end and has 0xFD in its low byte, not in the command byte.
    plant_commands(w.rdram, kList, {{0xFD100000, 0}, {0xE6000000, 0}, {0xFD100000, 0}, {0xDF000000, 0}, {0xFD, 0}});
    EXPECT_EQ(w.call(material_texture_count, {kList}), 1u);
    // Overwrites the first command only, so the old 0xFD at +16 is still there and must not be
    // reached. No textures gives 0, not -1.
    plant_commands(w.rdram, kList, {{0xDF000000, 0}});
    EXPECT_EQ(w.call(material_texture_count, {kList}), 0u);
}

// Tank 1 is used so that the index matters: its colour starts 3 bytes into the colour table and
// its roster id 4 bytes into the id table.
TEST(ModelBanks, TankColourGoesIntoTheStateListAndTheTanksOwnSecondSubpart) {
    WorldBase w;
    constexpr uint32_t kModel = 0x80330000, kPart = 0x80330010, kSubparts = 0x80330020;
    kiln::write32(w.rdram, kModel, kPart);
    kiln::write32(w.rdram, kPart, kSubparts);
    kiln::write8(w.rdram, kPart + 4, 2);
    kiln::write32(w.rdram, kSubparts + 4, kList);
    plant_commands(w.rdram, kList, {{0xFB000000, 0}, {0xFB000001, 7}, {0xDF000000, 0}});
    kiln::testing::plant_bytes(w.rdram, kTankColours + 3, {0x12, 0x34, 0x56});
    kiln::write32(w.rdram, kTankRosterIds + 4, 9);
    // The mocked lookup returns two values through the addresses in its second and third
    // arguments. The checks at the end expect them at +4 and +0 of the second 12-byte subpart.
    w.stand_in("table12_lookup").does([](uint8_t* rdram, RegisterContext* ctx) {
        kiln::write32(rdram, static_cast<uint32_t>(ctx->r5), 0x80340000);
        kiln::write32(rdram, static_cast<uint32_t>(ctx->r6), 0x80350000);
    });
    w.call(model_tank_colour_apply, {kModel, 1});
    // The three colour bytes fill the top of the word, and the lowest byte is set to 0xFF.
    EXPECT_EQ(w.u32(kList + 4), 0x123456FFu);
    EXPECT_EQ(w.u32(kList + 12), 7u) << "only exactly 0xFB000000";
    EXPECT_EQ(w.stand_in("table12_lookup").calls()[0].args[0], 9u) << "the tank's roster id";
    EXPECT_EQ(w.u32(kSubparts + 12 + 4), 0x80340000u);
    EXPECT_EQ(w.u32(kSubparts + 12), 0x80350000u);
}

TEST(ModelBanks, ADamagedModelsPointersOutsideMemoryColourNothing) {
    // A bank's model records point at its parts, subparts and lists; a damaged bank's can point past the
    // console's 8 MB or below it, and the walk must not read there.
    struct Row {
        const char* name;
        uint32_t part, subparts, list;
    };
    constexpr uint32_t kModel = 0x80330000, kPart = 0x80330010, kSubparts = 0x80330020;
    const Row rows[] = {
        {"a part beyond memory", 0xA0001000, kSubparts, kList},
        {"subparts below memory", kPart, 0x00000010, kList},
        {"a list beyond memory", kPart, kSubparts, 0xC0000000},
        {"a list running off memory's end", kPart, kSubparts, 0x807FFFF8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh world for each row keeps one row's writes from reaching the next.
        WorldBase w;
        kiln::write32(w.rdram, kModel, row.part);
        kiln::write32(w.rdram, kPart, row.subparts);
        kiln::write8(w.rdram, kPart + 4, 1);
        kiln::write32(w.rdram, kSubparts + 4, row.list);
        // A colour command ends memory; past it, in the program's larger window, stands another that
        // a walk running on would colour.
        kiln::write32(w.rdram, 0x807FFFF8, 0xFB000000);
        kiln::write32(w.rdram, 0x80800000, 0xFB000000);
        w.call(model_tank_colour_apply, {kModel, 1});
        EXPECT_EQ(w.u32(0x80800004), 0u) << "nothing coloured past memory's end";
        EXPECT_EQ(w.call(material_texture_count, {row.list}), 0u);
    }
}

TEST(LevelAreas, ALevelWithoutEnvironmentAppliesBlackLightsAndZeroColours) {
    WorldBase w;
    testing::plant_level_block(w.rdram, testing::kTestLevelBlock, {{0, 0, 100, 100}, {0, 0, 50, 50}});
    // Colours only area 1, so the second ambient call must carry index 1 and then 1, 2, 3, which
    // also shows that the colours come from the right record.
    kiln::testing::plant_bytes(w.rdram, testing::kTestLevelBlock + level_block::kAreas + 32 + area::kColour, {1, 2, 3});
    auto& lights = w.stand_in("light_set_directional");
    auto& ambient_lights = w.stand_in("light_area_set_ambient");
    auto& colours = w.stand_in("class29_set_colors");
    w.call(node_color_apply);
    ASSERT_EQ(lights.call_count(), 1u);
    EXPECT_EQ(lights.calls()[0].args, (std::array<uint32_t, 4>{2, 0, 0, 0}));
    EXPECT_EQ(lights.calls()[0].stack_args, (std::vector<uint32_t>{0, 0}));
    const auto ambient = ambient_lights.calls();
    ASSERT_EQ(ambient.size(), 2u);
    EXPECT_EQ(ambient[1].args, (std::array<uint32_t, 4>{1, 1, 2, 3}));
    EXPECT_EQ(colours.call_count(), 1u);
}

TEST(LevelAreas, TheEnvironmentRecordIsStoredByItsByteMap) {
    WorldBase w;
    testing::plant_level_block(w.rdram, testing::kTestLevelBlock, {{0, 0, 100, 100}});
    constexpr uint32_t kRecord = 0x80320100;
    std::vector<uint8_t> record(0x16);
    // Each byte's value is 0x40 plus its offset, so a stored value names its source: 0x4F can only
    // have come from +0x0F.
    for (uint8_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x40 + i);
    kiln::testing::plant_bytes(w.rdram, kRecord, record);
    w.call(level_env_store, {kRecord});
    const auto env = kiln::testing::read_bytes(w.rdram, testing::kTestLevelBlock + level_block::kEnvBlock, 21);
    EXPECT_EQ(env[0], 0x44) << "lights from +0x04";
    EXPECT_EQ(env[0x0B], 0x4F);
    EXPECT_EQ(env[0x0C], 0x41) << "colour from +0x01";
    EXPECT_EQ(env[0x0F], 0x53) << "environment colour from +0x13";
    EXPECT_EQ(env[0x12], 0x50) << "primitive colour from +0x10";
    // Bytes 1 and 2 are row and column, here 7 and 1. The column is valid, so the row alone must
    // cause the refusal.
    kiln::testing::plant_bytes(w.rdram, kRecord, {0x06, 7, 1});
    const auto before = kiln::testing::read_words(w.rdram, testing::kTestLevelBlock, 0x400 / 4);
    w.call(start_entry_set, {kRecord, kRecord, 0x1234, 2});
    EXPECT_EQ(kiln::testing::read_words(w.rdram, testing::kTestLevelBlock, 0x400 / 4), before)
        << "row 7 lies past the table (on the environment block): nothing written";
}

}  // namespace
}  // namespace game
