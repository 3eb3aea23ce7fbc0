// One HUD frame of a four-view match beside it: 32 blips queued and drawn on the radar, and each of
// the four views' 32 markers and status panel drawn. Budget: 50 us.
//
// A busy front-end frame: 20 screens of 40 elements each (rectangles, colours, display-list calls and
// invisible items in changing colour classes, every element with a running script), updated and drawn
// into the UI list. Budget: 30 ns per element. A copy of the list's bytes is measured beside it as
// the floor.
#include "screens/screens.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "screens/match_screens.hpp"
#include "system/printf.hpp"

namespace {

using namespace game;

// 20 * 40 = 800 elements per iteration, so the budget of 30 ns an element comes to 24 us for one
// update and draw.
constexpr uint32_t kScreens = 20, kElements = 40;
// Records are taken upwards from kData. Frame needs 65,040 bytes of them, far below the 1 MiB that
// separates the two bases, so the records cannot run into the lists.
constexpr uint32_t kData = 0x80600000;
constexpr uint32_t kBuffers = 0x80700000;

// The render set-up appends its one call, as the video module's does, without touching the VI.
void mode_setup(uint8_t* rdram, RegisterContext* ctx) {
    // The argument is the address of a cell holding the write position, not the position itself.
    // The advanced position must go back into the cell, or the next command would land on top of
    // this one.
    const uint32_t cell = kiln::arg_u32(ctx, 0);
    const uint32_t at = kiln::read32(rdram, cell);
    kiln::write32(rdram, at, 0xDE000000);
    kiln::write32(rdram, at + 4, 0x80114520);
    kiln::write32(rdram, cell, at + 8);
}
// Leaves memory and registers as they are, so a call that lands here costs just the dispatch.
void nothing(uint8_t*, RegisterContext*) {}

// A populated UI in emulated memory. The constructor builds and opens all the screens and draws
// once to learn the list's length; after that the object is only updated and drawn.
struct Frame {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t list_bytes = 0;

    Frame() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        kiln::add_loaded_function(static_cast<int32_t>(0x8007BDFC), mode_setup);
        kiln::add_loaded_function(static_cast<int32_t>(0x8007AD1C), nothing);
        // Each element's script gets two floats of 1.0e9 below. Against a step of 1.0, even a
        // million iterations cover a thousandth of that, so the scripts keep running for the whole
        // measurement.
        kiln::writef32(rdram, ui::kStep, 1.0f);
        // The list buffers start at kBuffers and 0x10000 above it, the matrix buffers at 0x20000
        // and 0x21000. A list may therefore grow to 64 KiB before it reaches its neighbour.
        for (uint32_t i = 0; i < 2; ++i) {
            kiln::write32(rdram, ui::kListBuffers + 4 * i, kBuffers + 0x10000 * i);
            kiln::write32(rdram, ui::kMatrixBuffers + 4 * i, kBuffers + 0x20000 + 0x1000 * i);
        }
        uint32_t at = kData;
        // Hands out consecutive blocks and rounds each size up to 16 bytes: take(24) advances by
        // 32 and take(4) by 16. Nothing is given back.
        auto take = [&](uint32_t bytes) {
            const uint32_t a = at;
            at += (bytes + 15) & ~15u;
            return a;
        };
        const uint32_t colours = take(24);
        for (uint32_t n = 0; n < 6; ++n) kiln::write32(rdram, colours + 4 * n, 0x10203000 + n);
        // Nothing is written to this block; it keeps what a new TestRdram holds.
        const uint32_t zero = take(32);
        const uint32_t rect = take(8);
        kiln::write32(rdram, rect, 0x00200010);
        kiln::write32(rdram, rect + 4, 0x808080FF);
        // Both tables repeat every five elements. Adding the screen number to the flag index
        // shifts the pairing: element 2 is kind 22 on each screen, but has flags 0x90 on screen 0,
        // 0 on screen 1 and 0x03 on screen 2. Without the shift a kind would meet one flag value
        // only.
        constexpr uint8_t kKinds[] = {3, 19, 22, 1, 3};
        constexpr uint8_t kFlags[] = {0x10, 0x10, 0x90, 0, 0x03};
        for (uint32_t s = 0; s < kScreens; ++s) {
            const uint32_t screen = take(0x20);
            // Room for 41 entries, of which 40 are filled. The screen record carries no element
            // count, so the untouched last entry has to close the list.
            const uint32_t list = take(16 * (kElements + 1));
            for (uint32_t e = 0; e < kElements; ++e) {
                const uint32_t el = list + 16 * e;
                const uint32_t step = take(16);
                kiln::write16(rdram, step, 0);
                kiln::write32(rdram, step + 8, take(4));
                kiln::writef32(rdram, kiln::read32(rdram, step + 8), 1.0e9f);
                const uint32_t behaviour = take(20);
                // The first two words of the behaviour both name the same step.
                kiln::write32(rdram, behaviour, step);
                kiln::write32(rdram, behaviour + 4, step);
                kiln::writef32(rdram, step + 4, 1.0e9f);
                const uint8_t kind = kKinds[e % 5];
                kiln::write8(rdram, el, kind);
                kiln::write8(rdram, el + 1, kFlags[(e + s) % 5]);
                // Elements of a screen differ in the first halfword, up to 4 * 39 = 156, and
                // screens in the second, up to 6 * 19 = 114.
                kiln::write16(rdram, el + 2, static_cast<uint16_t>(4 * e));
                kiln::write16(rdram, el + 4, static_cast<uint16_t>(6 * s));
                // What the data word points at depends on the kind: kind 3 gets the start of the
                // rect block, kind 22 an address in the game image, and kinds 19 and 1 the colour
                // word in the block's second half.
                kiln::write32(rdram, el + 8, kind == 3 ? rect : kind == 22 ? 0x80114560 : rect + 4);
                kiln::write32(rdram, el + 12, behaviour);
            }
            kiln::write32(rdram, screen + 4, list);
            kiln::write32(rdram, screen + 8, colours);
            kiln::write32(rdram, screen + 0xC, zero);
            kiln::write32(rdram, screen + 0x10, zero);
            // Opened only once its record and whole element list are in place.
            kiln::call(rdram, ctx, ui_screen_open, {screen, 0, 3});
        }
        kiln::call(rdram, ctx, ui_screens_draw);
        // Counts from the first list buffer, so it holds for this first draw. The 8 adds the size
        // of one more command at the cursor.
        list_bytes = kiln::read32(rdram, ui::kListCursor) + 8 - kBuffers;
    }
};

void BM_UpdateAndDrawTwentyScreens(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        kiln::call(frame.rdram, frame.ctx, ui_screens_update);
        kiln::call(frame.rdram, frame.ctx, ui_screens_draw);
        benchmark::DoNotOptimize(kiln::read32(frame.rdram, ui::kListCursor));
    }
    // Counting elements rather than iterations makes the reported rate comparable with the
    // per-element budget.
    state.SetItemsProcessed(state.iterations() * kScreens * kElements);
    state.counters["list_bytes"] = frame.list_bytes;
}
BENCHMARK(BM_UpdateAndDrawTwentyScreens)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheListBytes(benchmark::State& state) {
    // A temporary Frame is built just for its list length and is gone before the timing starts.
    const size_t bytes = Frame().list_bytes;
    // Filling both vectors here touches their memory once before the loop, so the first copy does
    // not pay for it.
    std::vector<uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // Makes the copied bytes count as observed; otherwise the compiler could drop the memcpy.
        benchmark::ClobberMemory();
    }
    // The same 800 items as the screen benchmark, so the two per-item figures can be set side by
    // side.
    state.SetItemsProcessed(state.iterations() * kScreens * kElements);
}
BENCHMARK(BM_CopyOfTheListBytes)->Unit(benchmark::kMicrosecond);

// The sprite and text routines append one command each, as a marker of their work.
void append_one(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = kiln::arg_u32(ctx, 0);
    const uint32_t at = kiln::read32(rdram, cell);
    kiln::write32(rdram, at, 0xE4000000);
    kiln::write32(rdram, at + 4, 0);
    kiln::write32(rdram, cell, at + 8);
}
// Reports a width of 24 for any text, so a layout that depends on it comes out the same in every
// frame.
void width_of_text(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 24); }

// The four screens lie 0xD0 bytes apart in the game image, one for each view.
constexpr std::array<uint32_t, 4> kHudScreens = {0x8011E2B4, 0x8011E384, 0x8011E454, 0x8011E524};

struct HudFrame {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // The write position lives 0x10000 below the list it points into, so a growing list cannot
    // overwrite its own cursor.
    uint32_t cell = kBuffers + 0x30000;
    uint32_t radar_element = kData;
    uint32_t status_element = kData + 16;
    uint32_t value = kData + 32;

    HudFrame() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        kiln::add_loaded_function(static_cast<int32_t>(0x8007BDFC), mode_setup);
        kiln::add_loaded_function(static_cast<int32_t>(0x8007C9B8), append_one);
        kiln::add_loaded_function(static_cast<int32_t>(0x80096F48), append_one);
        kiln::add_loaded_function(static_cast<int32_t>(0x800973E0), width_of_text);
        const char* digits = "0123456789abcdef";
        for (uint32_t i = 0; i < 16; ++i) kiln::write8(rdram, fmt::kDigits + i, static_cast<uint8_t>(digits[i]));
        const char* format = "%d/%d";
        // Six bytes: the five characters of the format and its terminating zero.
        for (uint32_t i = 0; i < 6; ++i) kiln::write8(rdram, 0x80073F10 + i, static_cast<uint8_t>(format[i]));
        kiln::write8(rdram, 0x80117EB0, 4);
        kiln::write8(rdram, 0x802194A5, 4);
        kiln::write32(rdram, 0x802195CC, 3);
        for (uint32_t p = 0; p < 4; ++p) kiln::write32(rdram, 0x80117ED4 + 4 * p, p + 1);
        const uint32_t picture = kData + 64;
        kiln::write16(rdram, picture + 2, 64);
        kiln::write16(rdram, picture + 4, 64);
        kiln::writef32(rdram, game::kCellTable + 0x10, 1.0f);
        kiln::write32(rdram, game::kCellTable + 0x14, picture);
        kiln::write16(rdram, radar_element + 2, 128);
        kiln::write16(rdram, radar_element + 4, 88);
        kiln::write16(rdram, value, 42);
        for (uint32_t v = 0; v < 4; ++v) {
            kiln::write32(rdram, match_ui::kModeIcon + 4 * v, picture);
            kiln::write32(rdram, match_ui::kModeValue + 4 * v, value);
            kiln::write8(rdram, match_ui::kMarkerCounts + v, 32);
            for (uint32_t i = 0; i < 32; ++i) {
                // 32 markers of 8 bytes fill exactly the 256 bytes between one view's list and the
                // next.
                const uint32_t e = match_ui::kMarkerLists + 256 * v + 8 * i;
                kiln::write16(rdram, e, static_cast<uint16_t>(8 * i));
                kiln::write16(rdram, e + 2, static_cast<uint16_t>(6 * v));
                // The shift binds before the or: marker 5 gives 2 << 4 | 5 = 0x25. Six different
                // values come round in turn.
                kiln::write16(rdram, e + 4, static_cast<uint16_t>((i % 3) << 4 | (i % 6)));
                kiln::write8(rdram, e + 6, 0xFF);
            }
        }
    }

    void frame() {
        // Each frame starts the list at the same address again, so it does not grow from one
        // iteration to the next.
        kiln::write32(rdram, cell, kBuffers + 0x40000);
        {
            // radar_add_blip takes six arguments. The MIPS calling convention passes four in
            // registers and the rest on the stack, and 0x18 bytes have room for all six words.
            kiln::StackFrame stack(ctx, 0x18);
            constexpr uint32_t kStyles[] = {0, 1, 2, 0x8000};
            for (uint32_t i = 0; i < match_ui::kBlipCapacity; ++i) {
                kiln::call(rdram, ctx, radar_add_blip, {2 * i, 63 - i, 0x800 * i, 0, i % 4, kStyles[i % 4]});
            }
        }
        kiln::call(rdram, ctx, radar_draw, {cell, kHudScreens[0], radar_element});
        for (uint32_t screen : kHudScreens) {
            kiln::call(rdram, ctx, hud_markers_draw, {cell, screen, 0});
            kiln::call(rdram, ctx, hud_status_draw, {cell, screen, status_element});
        }
    }
};

void BM_HudFrameOfFourViews(benchmark::State& state) {
    HudFrame hud;
    for (auto _ : state) {
        hud.frame();
        benchmark::DoNotOptimize(kiln::read32(hud.rdram, hud.cell));
    }
    // frame() resets the cursor at its start, so this is the length of the last frame's list
    // alone.
    state.counters["list_bytes"] = static_cast<double>(kiln::read32(hud.rdram, hud.cell) - (kBuffers + 0x40000));
}
BENCHMARK(BM_HudFrameOfFourViews)->Unit(benchmark::kMicrosecond);

}  // namespace
