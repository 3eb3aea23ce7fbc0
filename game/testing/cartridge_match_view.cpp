// The cartridge's match view segment (cartridge_writer.hpp): what a match with players at the pads reads
// of the code section's data beyond the models and screens: the scrolling two-layer texture's three
// lists and their layers, the players' colours on the radar, the texts' scale of play's pages, the
// views' markers' ranges, fade and blink, and the players' status panels' scales and texts.
#include <cstdint>
#include <string_view>
#include <utility>

#include "kiln/rdram.hpp"
#include "level_objects/class29.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

// The two 32 x 32 intensity layers, one after the other, so that one load fills the texture memory
// of both tiles (tile 0 at word 0, tile 1 at word 0x80): diagonal stripes under a coarse checker.
void plant_layers(CartridgeWriter& w) {
    using namespace cartridge;
    for (uint32_t y = 0; y < kScrollLayerSide; ++y) {
        for (uint32_t x = 0; x < kScrollLayerSide; ++x) {
            const uint32_t at = kScrollLayers + kScrollLayerSide * y + x;
            kiln::write8(w.data(), at, ((x + y) & 8) != 0 ? 0xE0 : 0x50);
            kiln::write8(w.data(), at + kScrollLayerBytes, ((x ^ y) & 16) != 0 ? 0xC0 : 0x30);
        }
    }
}

// The players' colours of the radar's blips and the views' markers, by the colour index the game
// gives each player and side (0 to 5): bright on the radar's dark map.
void plant_player_colours(CartridgeWriter& w) {
    const uint8_t colours[6][3] = {{255, 255, 255}, {255, 64, 64},  {64, 128, 255},
                                   {64, 255, 96},   {255, 224, 64}, {255, 128, 32}};
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t c = 0; c < 3; ++c) kiln::write8(w.data(), cartridge::kPlayerColours + 3 * i + c, colours[i][c]);
}

// The commands of the scrolling texture's lists that the class leaves to the game's data: the layers'
// image, their load into texture memory, and the list's end. Every model whose list the class
// redirects calls the current copy, so a copy that does not end runs the graphics task into whatever
// data follows it.
void plant_scrolling_texture(CartridgeWriter& w) {
    using namespace cartridge;
    plant_layers(w);
    // Both layers as one block of 16-bit words (two texels each) through the load tile 7: the block's
    // last word 2 x 1024 / 2 - 1, and 0x800 / 4 = 0x200 as the step per 4-word line of 32 texels.
    constexpr uint32_t kWords = 2 * kScrollLayerBytes / 2;
    const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> commands[] = {
        {0x00, {0xFD900000, kScrollLayers & 0x00FFFFFF}},               // G_SETTIMG, intensity, 16-bit, width 1
        {0x28, {0xF5900000, 0x07000000}},                               // G_SETTILE 7 at word 0
        {0x30, {0xE6000000, 0}},                                        // G_RDPLOADSYNC
        {0x38, {0xF3000000, 0x07000000 | (kWords - 1) << 12 | 0x200}},  // G_LOADBLOCK
        {0x40, {0xE7000000, 0}},                                        // G_RDPPIPESYNC
        {0x48, {0xE7000000, 0}},
        {0x58, {0xE7000000, 0}},
        {0x70, {0xDF000000, 0}},  // G_ENDDL
    };
    for (uint32_t k = 0; k < class29::kCopies; ++k) {
        const uint32_t list = class29::kLists + class29::kListSize * k;
        for (auto [offset, words] : commands) {
            kiln::write32(w.data(), list + offset, words.first);
            kiln::write32(w.data(), list + offset + 4, words.second);
        }
    }
    // The scroll: a quarter of a texel a frame along s and a fifth along t (the tile offsets count
    // quarters), each wobbling by two texels as its whole offset turns the angle one degree a step.
    kiln::writef32(w.data(), class29::kSpeedS, 1.0f);
    kiln::writef32(w.data(), class29::kWobbleS, 8.0f);
    kiln::writef32(w.data(), class29::kSpeedT, 0.8f);
    kiln::writef32(w.data(), class29::kWobbleT, 8.0f);
    for (uint32_t angle : {class29::kAngleS, class29::kAngleT}) {
        const double factors[] = {180.0, 65536.0, 360.0};
        for (uint32_t i = 0; i < 3; ++i) kiln::writef64(w.data(), angle + 8 * i, factors[i]);
    }
}

// The markers a view draws over the vehicles hit lately and over the objects a player goes for: in
// range up to 3000 ahead (the across difference counts half), the objects' kinds from 200 on so that
// an object the player stands on is not marked, fading over the last 500; 40 above the thing
// marked; a blinking marker shows for half of each second of the screens' clock.
void plant_view_markers(CartridgeWriter& w) {
    using namespace cartridge;
    const std::pair<uint32_t, float> constants[] = {
        {kMarkerBlinkFloor, -15.0f}, {kMarkerBlinkPeriod, 30.0f}, {kMarkerScales[0], 1.0f},   {kMarkerScales[1], 1.0f},
        {kMarkerAcross[0], 1.0f},    {kMarkerAcross[1], 2.0f},    {kMarkerAcross[2], 1.0f},   {kMarkerAcross[3], 2.0f},
        {kMarkerRanges[0], 3000.0f}, {kMarkerRanges[1], 3000.0f}, {kMarkerRanges[2], 200.0f}, {kMarkerFadeBand, 500.0f},
    };
    for (auto [at, value] : constants) kiln::writef32(w.data(), at, value);
    for (uint32_t k = 0; k < 4; ++k) kiln::writef32(w.data(), kMarkerLifts + 4 * k, 40.0f);
    kiln::writef32(w.data(), kMarkerBlinkTimer, 15.0f);
}

// The players' status panels: their pictures and texts at their own size, and the texts' formats
// (the counts of the carrying game type, a count, a count of the match's limit).
void plant_status_panels(CartridgeWriter& w) {
    using namespace cartridge;
    for (uint32_t k = 0; k < kStatusScaleCount; ++k) kiln::writef32(w.data(), kStatusScales + 4 * k, 1.0f);
    const std::pair<uint32_t, std::string_view> formats[] = {
        {kStatusFormats[0], "%d %d/%d"}, {kStatusFormats[1], "%d"}, {kStatusFormats[2], "%d/%d"}};
    for (auto [at, text] : formats) {
        w.put_chars(at, text);
        kiln::write8(w.data(), at + static_cast<uint32_t>(text.size()), 0);
    }
}

}  // namespace

void plant_match_view(CartridgeWriter& w) {
    plant_scrolling_texture(w);
    plant_player_colours(w);
    plant_view_markers(w);
    plant_status_panels(w);
    // The texts' scale every screen starts with, before a style element of its own sets one: the
    // play's pages that have none (the banner that waits for a press, the pause menu, the result
    // pages) draw their texts at it, at their font's size.
    kiln::writef32(w.data(), cartridge::kUiTextScale, 1.0f);
}

}  // namespace game::testing
