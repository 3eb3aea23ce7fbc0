// A busy front-end frame: 20 screens of 40 elements each (rectangles, colours, display-list calls and
// invisible items in changing colour classes, every element with a running script), updated and drawn
// into the UI list. Budget: 30 ns per element. A copy of the list's bytes is measured beside it as
// the floor.
#include "screens/screens.hpp"

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace game;

constexpr uint32_t kScreens = 20, kElements = 40;
constexpr uint32_t kData = 0x80600000;
constexpr uint32_t kBuffers = 0x80700000;

// The render set-up appends its one call, as the video module's does, without touching the VI.
void mode_setup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cell = kiln::arg_u32(ctx, 0);
    const uint32_t at = kiln::read32(rdram, cell);
    kiln::write32(rdram, at, 0xDE000000);
    kiln::write32(rdram, at + 4, 0x80114520);
    kiln::write32(rdram, cell, at + 8);
}
void nothing(uint8_t*, RegisterContext*) {}

struct Frame {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t list_bytes = 0;

    Frame() {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kCodeVram, kCodeSize);
        kiln::add_loaded_function(static_cast<int32_t>(0x8007BDFC), mode_setup);
        kiln::add_loaded_function(static_cast<int32_t>(0x8007AD1C), nothing);
        kiln::writef32(rdram, ui::kStep, 1.0f);
        for (uint32_t i = 0; i < 2; ++i) {
            kiln::write32(rdram, ui::kListBuffers + 4 * i, kBuffers + 0x10000 * i);
            kiln::write32(rdram, ui::kMatrixBuffers + 4 * i, kBuffers + 0x20000 + 0x1000 * i);
        }
        uint32_t at = kData;
        auto take = [&](uint32_t bytes) {
            const uint32_t a = at;
            at += (bytes + 15) & ~15u;
            return a;
        };
        const uint32_t colours = take(24);
        for (uint32_t n = 0; n < 6; ++n) kiln::write32(rdram, colours + 4 * n, 0x10203000 + n);
        const uint32_t zero = take(32);
        const uint32_t rect = take(8);
        kiln::write32(rdram, rect, 0x00200010);
        kiln::write32(rdram, rect + 4, 0x808080FF);
        constexpr uint8_t kKinds[] = {3, 19, 22, 1, 3};
        constexpr uint8_t kFlags[] = {0x10, 0x10, 0x90, 0, 0x03};
        for (uint32_t s = 0; s < kScreens; ++s) {
            const uint32_t screen = take(0x20);
            const uint32_t list = take(16 * (kElements + 1));
            for (uint32_t e = 0; e < kElements; ++e) {
                const uint32_t el = list + 16 * e;
                const uint32_t step = take(16);
                kiln::write16(rdram, step, 0);
                kiln::write32(rdram, step + 8, take(4));
                kiln::writef32(rdram, kiln::read32(rdram, step + 8), 1.0e9f);
                const uint32_t behaviour = take(20);
                kiln::write32(rdram, behaviour, step);
                kiln::write32(rdram, behaviour + 4, step);
                kiln::writef32(rdram, step + 4, 1.0e9f);
                const uint8_t kind = kKinds[e % 5];
                kiln::write8(rdram, el, kind);
                kiln::write8(rdram, el + 1, kFlags[(e + s) % 5]);
                kiln::write16(rdram, el + 2, static_cast<uint16_t>(4 * e));
                kiln::write16(rdram, el + 4, static_cast<uint16_t>(6 * s));
                kiln::write32(rdram, el + 8, kind == 3 ? rect : kind == 22 ? 0x80114560 : rect + 4);
                kiln::write32(rdram, el + 12, behaviour);
            }
            kiln::write32(rdram, screen + 4, list);
            kiln::write32(rdram, screen + 8, colours);
            kiln::write32(rdram, screen + 0xC, zero);
            kiln::write32(rdram, screen + 0x10, zero);
            kiln::call(rdram, ctx, ui_screen_open, {screen, 0, 3});
        }
        kiln::call(rdram, ctx, ui_screens_draw);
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
    state.SetItemsProcessed(state.iterations() * kScreens * kElements);
    state.counters["list_bytes"] = frame.list_bytes;
}
BENCHMARK(BM_UpdateAndDrawTwentyScreens)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheListBytes(benchmark::State& state) {
    const size_t bytes = Frame().list_bytes;
    std::vector<uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreens * kElements);
}
BENCHMARK(BM_CopyOfTheListBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
