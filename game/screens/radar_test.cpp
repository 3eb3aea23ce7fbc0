// The radar's blip queue, its display list and frame, and the player colours.
#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/match_screens.hpp"
#include "screens/match_test_world.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"

namespace game {
namespace {

using testing::MatchWorld;
using testing::kImageMark;
using testing::kSetupMark;
using Words = std::vector<uint32_t>;

constexpr uint32_t kBlips = 0x803A6060;
constexpr uint32_t kBlipCount = 0x8011F1F4;
// One word per port, where 0 means that nobody has joined on it.
constexpr uint32_t kSideWords = 0x80117ED4;

// G_FILLRECT's first word with the lower-right corner, and its second with the upper-left, in 10.2.
uint32_t fill_lower(int32_t r, int32_t b) {
    // Unlike the routine under test, this does not clamp negatives to 0, so expected corners must
    // not be negative.
    auto f = [](int32_t v) { return static_cast<uint32_t>(v * 4) & 0xFFF; };
    return 0xF6000000 | f(r) << 12 | f(b);
}
uint32_t fill_upper(int32_t l, int32_t t) { return (static_cast<uint32_t>(l * 4) & 0xFFF) << 12 | (t * 4 & 0xFFF); }

// Writes a record directly, past the filters of radar_add_blip, and leaves the count alone; the
// test must set kBlipCount itself.
void plant_blip(MatchWorld& w, uint32_t i, int16_t x, int16_t z, uint16_t heading, uint16_t flags) {
    kiln::testing::plant_halfwords(w.rdram, kBlips + 8 * i,
                                   {static_cast<uint16_t>(x), static_cast<uint16_t>(z), heading, flags});
}

// Each scale constant holds its own address's low byte, so a call's scale names the constant it read.
void plant_scales(MatchWorld& w) {
    // The range spans less than 256 bytes, so no two constants share a low byte.
    for (uint32_t at = 0x80073CF0; at <= 0x80073D6C; at += 4)
        kiln::writef32(w.rdram, at, static_cast<float>(at & 0xFF));
}
// Gives the float's bits, because the routines pass scales on as raw words.
uint32_t scale_of(uint32_t at) { return std::bit_cast<uint32_t>(static_cast<float>(at & 0xFF)); }

TEST(Radar, BlipsAreQueuedOnlyInPlayAndAtMost32AFrame) {
    MatchWorld w;
    // Puts port 0 on side 3, which gives player 0 colour 1 in the record checked below.
    kiln::write32(w.rdram, kSideWords, 3);
    w.call(radar_add_blip, {10, 20, 0x4000, 0, 0, 0x8001});
    EXPECT_EQ(kiln::testing::read_halfwords(w.rdram, kBlips, 4),
              (std::vector<uint16_t>{10, 20, 0x4000, 0x8000 | 0x100 | 1}));
    // The fourth argument is the hidden flag; a non-zero value must leave the count as it was.
    w.call(radar_add_blip, {10, 20, 0, 1, 0, 2});
    EXPECT_EQ(kiln::read16(w.rdram, kBlipCount), 1) << "hidden";
    w.mode(1);
    w.call(radar_add_blip, {10, 20, 0, 0, 0, 2});
    EXPECT_EQ(kiln::read16(w.rdram, kBlipCount), 1) << "player 0 in mode 1 without the unlock";
    // Player 1 has no joined port here and gets colour 0, but the blip is still queued.
    w.call(radar_add_blip, {10, 20, 0, 0, 1, 2});
    EXPECT_EQ(kiln::read16(w.rdram, kBlipCount), 2) << "player 1 in mode 1";
    EXPECT_EQ(kiln::read16(w.rdram, kBlips + 8 + 6) & 0x4000, 0x4000);
    w.submode(5);
    w.call(radar_add_blip, {10, 20, 0, 0, 1, 0});
    EXPECT_EQ(kiln::read16(w.rdram, kBlipCount), 2) << "paused";

    w.submode(3);
    // 32 records of 8 bytes starting at 0x803A6060 end exactly here, so a 33rd record would
    // overwrite this marker.
    kiln::write32(w.rdram, 0x803A6160, 0x12345678);
    // Two blips are already queued, so 30 of these 40 fit and the last 10 are dropped.
    for (int i = 0; i < 40; ++i) w.call(radar_add_blip, {1, 2, 3, 0, 1, 0});
    EXPECT_EQ(kiln::read16(w.rdram, kBlipCount), 32);
    EXPECT_EQ(w.u32(0x803A6160), 0x12345678u) << "the pak message after the queue is untouched";
}

TEST(Radar, PlayerColoursFollowTheSidesOrTheTeamIndex) {
    struct Case {
        const char* name;
        int32_t type;
        uint32_t mode;
        int8_t players;
        uint32_t player, colour;
    };
    // The sides planted below are 3, 0, 2, 4, so players 0, 1 and 2 sit on ports 0, 2 and 3. In
    // mode 6, player 1 therefore gets port 2's colour 4, while side 2 would give 3. In game type
    // 9, a lone player's partner moves from index 1 to 2 and gets colour 3.
    const Case cases[] = {
        {"team type, player 0", 9, 2, 1, 0, 1},    {"team type, one player's partner", 9, 2, 1, 1, 3},
        {"team type, two players", 9, 2, 2, 1, 2}, {"team type, index above 4", 9, 2, 1, 4, 0},
        {"player 0 on side 3", 0, 2, 2, 0, 1},     {"player 1 is the second joined port, side 2", 0, 2, 2, 1, 3},
        {"player 2 on side 4", 0, 2, 2, 2, 4},     {"player 3 has no port", 0, 2, 2, 3, 0},
        {"mode 6 colours by port", 0, 6, 2, 1, 4}, {"player 4", 0, 2, 2, 4, 0},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps settings from carrying over to the next.
        MatchWorld w;
        w.game_type(c.type);
        w.mode(c.mode);
        w.players(c.players);
        kiln::testing::plant_words(w.rdram, kSideWords, {3, 0, 2, 4});
        EXPECT_EQ(w.call(player_colour_index, {c.player}), c.colour) << c.name;
    }
    MatchWorld w;
    // Side 7 is the first value past the seven-entry table.
    kiln::testing::plant_words(w.rdram, kSideWords, {7, 2, 0, 0});
    EXPECT_EQ(w.call(player_colour_index, {0}), 0u) << "a side of 7 or more";
    set_cheat_value_query([](uint32_t slot) { return slot == 10 ? 1u : 0u; });
    // The same side of 7 now gives 5, because the cheat is applied before the side is looked up.
    EXPECT_EQ(w.call(player_colour_index, {0}), 5u);
    w.game_type(9);
    EXPECT_EQ(w.call(player_colour_index, {1}), 5u);
    // The query is set outside the world object, so it has to be removed here or later tests would
    // run with the cheat on.
    set_cheat_value_query(nullptr);
}

// Maps world position (100, 200) to the picture's corner at half a pixel per unit, so the 64 by 32
// picture covers 128 by 64 units.
struct RadarDraw : ::testing::Test {
    RadarDraw() {
        plant_scales(w);
        picture = w.picture(64, 32);
        kiln::write16(w.rdram, 0x803977F0, 100);
        kiln::write16(w.rdram, 0x803977F2, 200);
        kiln::writef32(w.rdram, 0x80397800, 0.5f);
        kiln::write32(w.rdram, 0x80397804, picture);
        // Colours take three bytes each, so index 3 starts 9 bytes into the table.
        kiln::testing::plant_bytes(w.rdram, 0x8011F21C + 3 * 3, {0x11, 0x22, 0x33});
        element = w.list({{23, 0, 5, 6}});
        screen = w.screen(element, 0, 0, 10, 20);
        cell = w.cursor();
        // The two stack arguments are the horizontal and vertical scale.
        w.f("sprite_draw_paletted").records_stack_args(2);
    }
    MatchWorld w;
    uint32_t picture, element, screen, cell;
};

TEST_F(RadarDraw, BlipsBecomeFilledRectanglesAndArrowsAndTheQueueEmpties) {
    // Three players suppress the frame, which leaves the map and one arrow as the sprite calls.
    w.players(3);
    plant_blip(w, 0, 100, 200, 0, 3);            // at the origin: (0, 0)
    plant_blip(w, 1, 228, 200, 0, 3);            // px = 64 = W: outside
    plant_blip(w, 2, 102, 204, 0x0800, 0x8003);  // arrow at (1, 2)
    plant_blip(w, 3, 104, 200, 0, 0x4003);       // large at (2, 0)
    plant_blip(w, 4, 100, 200, 0, 0x103);        // blinking while the timer runs
    plant_blip(w, 5, 98, 200, 0, 3);             // px = -1
    kiln::write16(w.rdram, kBlipCount, 6);
    // A timer above 0 is the hidden phase, so blip 4 must not appear.
    kiln::writef32(w.rdram, 0x8011F214, 3.0f);
    // Declared before the scoped hooks, so the fakes outlive the hooks that point to them.
    kiln::testing::FakeFunctions hooks;
    auto& begin = hooks.add_unregistered(0, "begin_hud_screen");
    auto& end = hooks.add_unregistered(0, "end_hud_screen");
    testing::ScopedHostHook b(HostHook::BeginHudScreen, begin.function());
    testing::ScopedHostHook e(HostHook::EndHudScreen, end.function());
    w.call(radar_draw, {cell, screen, element});
    const uint32_t colour = 0x112233FF;
    // Screen (10, 20) + element (5, 6) + the blip's pixel.
    const Words expected = {kSetupMark | 4,
                            0,
                            0xFA000000,
                            0x96,
                            kImageMark | (picture & 0xFFFFFF),
                            0,
                            kSetupMark | 3,
                            0,
                            0xFA000000,
                            colour,
                            fill_lower(17, 28),
                            fill_upper(15, 26),
                            0xFA000000,
                            colour,
                            kSetupMark | 2,
                            0,
                            kImageMark | 0x1168D0,
                            0,
                            kSetupMark | 3,
                            0,
                            0xFA000000,
                            colour,
                            fill_lower(19, 28),
                            fill_upper(16, 25)};
    // Blip 0 lands on (15, 26) and fills to (17, 28). Large blip 3 lands on (17, 26) and fills
    // from (16, 25) to (19, 28). Mode 3 is set up twice because the arrow between them switches to
    // mode 2; the skipped blips add no commands.
    EXPECT_EQ(w.commands(cell), expected);
    const auto sprites = w.f("sprite_draw_paletted").calls();
    ASSERT_EQ(sprites.size(), 2u) << "no frame with three players";
    // The arrow's pixel is 10 + 5 + 1 = 16 across and 20 + 6 + 2 = 28 down, and the picture starts
    // 4 before it on both axes. Entry 0 is the map.
    EXPECT_EQ(sprites[1].args[2], 16u - 4);
    EXPECT_EQ(sprites[1].args[3], 28u - 4);
    EXPECT_EQ(kiln::read16(w.rdram, kBlipCount), 0);
    ASSERT_EQ(begin.calls().size(), 1u);
    EXPECT_EQ(begin.calls()[0].args[0], cell);
    EXPECT_EQ(end.call_count(), 1u);
}

TEST_F(RadarDraw, ArrowImagesAndScalesFollowTheHeading) {
    w.players(3);
    struct Case {
        uint16_t heading;
        uint32_t image, scale_x, scale_y;
    };
    // The headings sit at or near sector limits. 0x0800 and 0xF800 lie on either side of 0 and
    // must give the same entry, while 0x2FFF and 0x3000 must give different ones.
    for (const Case c :
         {Case{0x0800, 0x8011DC90, 0x80073D68, 0x80073D6C}, Case{0xF800, 0x8011DC90, 0x80073D68, 0x80073D6C},
          Case{0x1000, 0x8011DD00, 0x80073D40, 0x80073D44}, Case{0x2FFF, 0x8011DD00, 0x80073D40, 0x80073D44},
          Case{0x3000, 0x8011DCC8, 0x80073D48, 0x80073D48}, Case{0x8FFF, 0x8011DC90, 0x80073D50, 0x80073D50},
          Case{0xA000, 0x8011DD00, 0x80073D54, 0x80073D58}, Case{0xC000, 0x8011DCC8, 0x80073D5C, 0x80073D60},
          Case{0xE000, 0x8011DD00, 0x80073D64, 0x80073D64}}) {
        plant_blip(w, 0, 100, 200, c.heading, 0x8000);
        // Set again for each case because the draw empties the queue.
        kiln::write16(w.rdram, kBlipCount, 1);
        w.call(radar_draw, {cell, screen, element});
        EXPECT_EQ(w.u32(0x801168D0 + 0xC), c.image) << std::hex << c.heading;
        const auto sprites = w.f("sprite_draw_paletted").calls();
        // Recorded calls pile up over the loop, and the arrow is drawn after the map, so the last
        // call belongs to this case.
        EXPECT_EQ(sprites.back().stack_args, (Words{scale_of(c.scale_x), scale_of(c.scale_y)}))
            << std::hex << c.heading;
    }
}

TEST_F(RadarDraw, TwoPlayersGetAFrameOfEdgePiecesAndCorners) {
    w.players(2);
    const uint32_t top = 0x801175B8, bottom = 0x801175D4, left = 0x801175F0, right = 0x8011760C;
    // Horizontal edges use the width at +2 and vertical edges the height at +4. The four sizes
    // differ, so a mixed-up size would change the expected positions.
    kiln::write16(w.rdram, top + 2, 8);
    kiln::write16(w.rdram, bottom + 2, 10);
    kiln::write16(w.rdram, left + 4, 4);
    kiln::write16(w.rdram, right + 4, 6);
    {
        // Makes room for the height, which is the fifth argument.
        kiln::StackFrame frame(w.ctx, 0x18);
        kiln::call(w.rdram, w.ctx, ui_draw_sprite_frame, {cell, 10, 20, 20, 10});
    }
    // The scale member holds the address of the expected constant; scale_of turns it into the
    // planted value.
    struct Piece {
        uint32_t picture;
        uint32_t x, y, scale;
    };
    // Width 20 from x 10: tops at 10 and 18 (below 30 - 8), then 22; bottoms at 10, then 20; heights 10
    // from y 20: lefts at 20 and 24 (below 30 - 4), then 26; rights at 20, then 24.
    const std::vector<Piece> expected = {
        {top, 10, 18, 0x80073CF0},       {top, 18, 18, 0x80073CF0},       {top, 22, 18, 0x80073CF4},
        {bottom, 10, 30, 0x80073CF4},    {bottom, 20, 30, 0x80073CF8},    {left, 8, 20, 0x80073CF8},
        {left, 8, 24, 0x80073CF8},       {left, 8, 26, 0x80073CFC},       {right, 30, 20, 0x80073CFC},
        {right, 30, 24, 0x80073D00},     {0x80117660, 7, 16, 0x80073D00}, {0x80117628, 30, 17, 0x80073D00},
        {0x8011767C, 8, 30, 0x80073D00}, {0x80117644, 30, 30, 0x80073D00}};
    const auto calls = w.f("sprite_draw_paletted").calls();
    // Stops on a wrong count, so the loop cannot index past the expected pieces.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].args[1], expected[i].picture) << i;
        EXPECT_EQ(calls[i].args[2], expected[i].x) << i;
        EXPECT_EQ(calls[i].args[3], expected[i].y) << i;
        EXPECT_EQ(calls[i].stack_args, (Words{scale_of(expected[i].scale), scale_of(expected[i].scale)})) << i;
    }
}

}  // namespace
}  // namespace game
