// Widescreen alignment on a synthetic element list and display list: what is written before the
// element's texture rectangles at 4:3 and wider, with split screens, for bars placed by position, and
// the black fill outside letterbox bars at the end of the frame.
#include "widescreen_hooks.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "interpolation_ids.hpp"
#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "settings_hooks.hpp"
#include "sprite_quads.hpp"

namespace {

using namespace hmcf::widescreen;
using Words = std::vector<uint32_t>;

// Invented: the display list, the element list's owner and entries, an element, a frame record.
constexpr uint32_t kHudList = 0x80320000;
constexpr uint32_t kOwner = 0x80330000;
constexpr uint32_t kEntries = 0x80330100;
constexpr uint32_t kElement = 0x80330400;
constexpr uint32_t kFrame = 0x80340000;
constexpr uint32_t kFrameList = 0x80350000;

class Widescreen : public ::testing::Test {
protected:
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t read_from = kHudList;

    void SetUp() override {
        widescreen_testing::reset();
        hmcf::sprites::sprite_quads_testing::reset();
        hmcf::interpolation::interpolation_testing::reset();
        hmcf::set_widescreen_factor(1.5f);
        kiln::write8(rdram, kViewCount, 1);
        kiln::write32(rdram, hmcf::sprites::kHudListPointer, kHudList);
        // An element list holding the marker element, so its elements are aligned.
        kiln::write32(rdram, kOwner + 4, kEntries);
        kiln::write8(rdram, kEntries, 23);
        kiln::write32(rdram, kEntries + 8, 0x800C9A3C);
        kiln::write8(rdram, kEntries + 16, 8);
        kiln::write8(rdram, kEntries + 32, 0);
    }
    void TearDown() override {
        hmcf::set_widescreen_factor(1.0f);
        widescreen_testing::reset();
    }
    Words appended() {
        Words words;
        const uint32_t end = kiln::read32(rdram, hmcf::sprites::kHudListPointer);
        for (; read_from < end; read_from += 4) words.push_back(kiln::read32(rdram, read_from));
        return words;
    }
    void scan() {
        ctx->r4 = kiln::sext32(kOwner);
        hook_scan_hud_list(rdram, ctx);
    }
    void element(uint8_t kind, uint16_t x) {
        kiln::write8(rdram, kElement, kind);
        kiln::write16(rdram, kElement + 2, x);
        ctx->r30 = kiln::sext32(kElement);
        hook_align_hud_element(rdram, ctx);
    }
    void texture_rect() {
        ctx->r4 = kiln::sext32(hmcf::sprites::kHudListPointer);
        hook_align_texture_rect(rdram, ctx);
    }
};

TEST_F(Widescreen, ElementsNearTheRightEdgeAreAnchoredThereOnce) {
    scan();
    element(8, 250);
    texture_rect();
    texture_rect();  // the same alignment: no second set
    // -1216 quarter pixels is 0xFB40.
    EXPECT_EQ(appended(), (Words{0xE04C4D64, 0x10000064, 0x64000017, 0, 0x64000005, 0x01000000, 0, 0x000003C0,
                                 0x64000006, 0x00400400, 0xFB400000, 0xFB400000}));
    element(8, 150);  // centred: the alignment is reset and the scissor restored
    texture_rect();
    EXPECT_EQ(appended(), (Words{0xE04C4D64, 0x10000064, 0x64000006, 0x00800800, 0, 0, 0x64000018, 0}));
    element(8, 100);  // left: the scissor is widened again
    texture_rect();
    EXPECT_EQ(appended(), (Words{0xE04C4D64, 0x10000064, 0x64000017, 0, 0x64000005, 0x01000000, 0, 0x000003C0,
                                 0x64000006, 0, 0xFFC00000, 0xFFC00000}));
}

// Where the renderer puts a rectangle of the 320-pixel screen in a window of `aspect` (in the
// game's pixels, the window 240 high): the RDP adds the alignment's offset and its origin's share of
// the screen's width, and the framebuffer renderer keeps the rectangle's distance from its anchor,
// which lies between the 4:3 area's edge and the window's by the HUD placement's share `f`.
struct Placed {
    float left, right;
};
Placed place(int32_t ulx, int32_t lrx, uint16_t origin, int16_t offset, float aspect, float f) {
    const float window = 240.0f * aspect;
    const float shift = origin < 2048 ? static_cast<float>((320 * origin) >> 8) : 0.0f;
    const float anchor = origin < 2048 ? static_cast<float>(320 * origin / 1024) * f + 160.0f * (1.0f - f) : 160.0f;
    const auto at = [&](int32_t edge) {
        const float x = (static_cast<float>(edge + offset) + shift) / 4.0f;
        return x - anchor + anchor * window / 320.0f;
    };
    return {at(ulx), at(lrx)};
}

// The HUD of one view as the cartridge lays it out, each element drawn as one texture rectangle the
// way the sprite routine writes it after the alignment hook, in a window of each aspect ratio the
// Graphics tab leads to (Expand, the HUD placed for 16:9).
TEST_F(Widescreen, EveryHudElementStaysInsideTheWindowAtEachAspectRatio) {
    struct Element {
        const char* name;
        uint8_t kind;
        uint16_t x;
        int32_t left, right;  // the rectangle it draws, in pixels of the 320-pixel screen
    };
    const Element hud[] = {
        {"item icon centred on its x", 14, 20, 12, 28},
        {"its count", 8, 40, 40, 56},
        {"hit-point bar", 16, 20, 20, 100},
        {"slot B's count", 8, 264, 264, 272},
        {"top right count", 8, 300, 300, 316},
        {"picture at the right edge", 10, 305, 305, 320},
        {"picture at the left edge", 10, 2, 2, 18},
    };
    struct Ratio {
        const char* name;
        float aspect;
    };
    const Ratio ratios[] = {{"4:3", 4.0f / 3.0f}, {"16:9", 16.0f / 9.0f}, {"21:9", 21.0f / 9.0f}};
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(r.name);
        widescreen_testing::reset();
        kiln::write32(rdram, hmcf::sprites::kHudListPointer, kHudList);
        read_from = kHudList;
        hmcf::set_widescreen_factor(std::max(1.0f, r.aspect * 0.75f));
        const float f = std::clamp((16.0f / 9.0f - 4.0f / 3.0f) / (r.aspect - 4.0f / 3.0f), 0.0f, 1.0f);
        scan();
        for (const Element& e : hud) {
            element(e.kind, e.x);
            texture_rect();
            const uint32_t p = kiln::read32(rdram, hmcf::sprites::kHudListPointer);
            const uint32_t words[6] = {0xE4000000u | static_cast<uint32_t>(e.right * 4) << 12 | 60u,
                                       static_cast<uint32_t>(e.left * 4) << 12 | 20u,
                                       0xE1000000u,
                                       0,
                                       0xF1000000u,
                                       0x04000400u};
            for (uint32_t i = 0; i < 6; i++) kiln::write32(rdram, p + 4 * i, words[i]);
            kiln::write32(rdram, hmcf::sprites::kHudListPointer, p + 24);
        }
        ctx->r4 = kiln::sext32(kOwner);
        hook_reset_hud_alignment(rdram, ctx);
        // The list as the renderer reads it: alignment commands, then each element's rectangle.
        const Words list = appended();
        uint16_t origin = 0x800;
        int16_t offset = 0;
        size_t drawn = 0;
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            if (list[i] == 0x64000006) {
                origin = static_cast<uint16_t>(list[i + 1] & 0xFFF);
                offset = static_cast<int16_t>(list[i + 2] >> 16);
                EXPECT_EQ(list[i + 2], list[i + 3]) << "one offset for both edges";
                i += 2;
                continue;
            }
            if (list[i] >> 24 != 0xE4 || drawn >= std::size(hud)) continue;
            const Element& e = hud[drawn++];
            const int32_t lrx = static_cast<int32_t>((list[i] >> 12) & 0xFFF);
            const int32_t ulx = static_cast<int32_t>((list[i + 1] >> 12) & 0xFFF);
            const Placed at = place(ulx, lrx, origin, offset, r.aspect, f);
            const float window = 240.0f * r.aspect;
            EXPECT_GE(at.left, 0.0f) << e.name;
            EXPECT_LE(at.right, window) << e.name;
            // Wider than 4:3 the elements near an edge leave the centred area for it.
            const Placed centred = place(ulx, lrx, 0x800, 0, r.aspect, f);
            if (r.aspect > 1.34f && e.x <= 119 && e.left > 0) {
                EXPECT_LT(at.left, centred.left) << e.name;
            }
            if (r.aspect > 1.34f && e.x >= 200 && e.right < 320) {
                EXPECT_GT(at.right, centred.right) << e.name;
            }
        }
        EXPECT_EQ(drawn, std::size(hud));
    }
}

TEST_F(Widescreen, NothingIsAlignedAt4By3WithThreeViewsOrOutsideTheMarkerList) {
    struct Case {
        const char* name;
        float factor;
        uint8_t views;
        bool special_list;
    };
    const Case cases[] = {{"4:3", 1.0f, 1, true}, {"three views", 1.5f, 3, true}, {"another list", 1.5f, 1, false}};
    for (const Case& c : cases) {
        widescreen_testing::reset();
        hmcf::set_widescreen_factor(c.factor);
        kiln::write8(rdram, kViewCount, c.views);
        kiln::write32(rdram, kEntries + 8, c.special_list ? 0x800C9A3C : 0);
        scan();
        element(8, 250);
        texture_rect();
        EXPECT_TRUE(appended().empty()) << c.name;
    }
}

TEST_F(Widescreen, BarsPlacedByPositionStretchToTheEdgeTheyTouch) {
    struct Case {
        const char* name;
        uint16_t x;
        int16_t extent;
        Words words;  // the alignment word pair, empty when nothing is written
    };
    const Case cases[] = {
        {"growing left to the edge", 10, -5, {0x64000006, 0x00800000, 0, 0}},
        {"growing right past 320", 300, 40, {0x64000006, 0x00400800, 0, 0xFB000000}},
        {"inside the screen", 100, 20, {}},
    };
    constexpr uint32_t kX = 0x80330500;
    for (const Case& c : cases) {
        widescreen_testing::reset();
        kiln::write32(rdram, hmcf::sprites::kHudListPointer, kHudList);
        read_from = kHudList;
        kiln::write16(rdram, kX, c.x);
        ctx->r16 = kiln::sext32(kX);
        ctx->r17 = kiln::sext32(static_cast<uint32_t>(static_cast<uint16_t>(c.extent)));
        hook_align_by_position(rdram, ctx);
        const Words words = appended();
        if (c.words.empty()) {
            EXPECT_TRUE(words.empty()) << c.name;
        } else {
            ASSERT_EQ(words.size(), 12u) << c.name;
            EXPECT_EQ(Words(words.begin() + 8, words.end()), c.words) << c.name;
        }
    }
}

TEST_F(Widescreen, LetterboxBarsGetABlackFillOutsideThem) {
    constexpr uint32_t kRect = 0x80330600;
    const auto bar = [&](int16_t x, int16_t y, uint16_t w, uint16_t h) {
        kiln::write16(rdram, kRect + 4, static_cast<uint16_t>(x));
        kiln::write16(rdram, kRect + 6, static_cast<uint16_t>(y));
        kiln::write16(rdram, kRect + 8, w);
        kiln::write16(rdram, kRect + 10, h);
        ctx->r17 = kiln::sext32(kRect);
        hook_record_edge_rect(rdram, ctx);
    };
    // The game's full-screen fill, then the end of the frame.
    const auto end_frame = [&] {
        kiln::write32(rdram, kFrameList, 0xF7000000);
        kiln::write32(rdram, kFrameList + 4, 0x12341234);
        kiln::write32(rdram, kFrameList + 8, 0xF64FC3BC);
        kiln::write32(rdram, kFrameList + 12, 0);
        kiln::write32(rdram, kFrame + 0x24, kFrameList + 16);
        ctx->r30 = kiln::sext32(kFrame);
        hook_widen_fill_rect(rdram, ctx);
        Words words;
        for (uint32_t p = kFrameList + 16; p < kiln::read32(rdram, kFrame + 0x24); p += 4)
            words.push_back(kiln::read32(rdram, p));
        return words;
    };
    // Inside bars 40 to 280: (4 x 280 - 4) << 12 | (4 x 240 - 4) = 0x45C3BC, (4 x 40) << 12 = 0xA0000.
    const Words fill = {0xF7000000, 0x00010001, 0xF64FC3BC, 0, 0xF7000000, 0x12341234, 0xF645C3BC, 0x000A0000};
    bar(0, 0, 40, 240);
    bar(280, 0, 40, 240);
    EXPECT_EQ(end_frame(), fill);
    bar(0, 0, 30, 240);  // one bar only: last frame's rectangle stays
    EXPECT_EQ(end_frame(), fill);
    end_frame();
    end_frame();
    EXPECT_TRUE(end_frame().empty());  // bars older than three frames
    hmcf::set_widescreen_factor(1.0f);
    bar(0, 0, 40, 240);
    bar(280, 0, 40, 240);
    EXPECT_TRUE(end_frame().empty());
}

}  // namespace
