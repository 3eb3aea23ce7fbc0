// A whole broadcast over 768 answering objects (the query of every object, the sort, and one step that
// reaches them all) should cost at most 2.5 times its bare work measured beside it in the same run:
// 1,536 calls of the same answering routine (a query and a hit for each object) and a sort of 768 keys.
#include "level_objects/broadcast.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "objects/object_pool.hpp"

namespace {

using namespace game;

// In the game's code section where no routine starts: event routines are the game's own functions,
// found through the section's table.
constexpr uint32_t kAnswerer = 0x80170000;
constexpr uint32_t kCentre = 0x80610000;
constexpr uint32_t kClass = 12;
constexpr uint32_t kObjects = radial::kEntries;

// Where the bench's class keeps its ground position in the record.
constexpr uint32_t kX = 0x10;
constexpr uint32_t kY = 0x14;

// What an object's event routine minimally does: a query is answered with the position kept in its
// record, a hit is accepted.
[[gnu::noinline]] void answer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::stack_arg_u32(rdram, ctx, 4);
    if (kiln::arg_u32(ctx, 2) == radial::kEventQuery) {
        kiln::write32(rdram, out + radial::kAnswerX, kiln::read32(rdram, record + kX));
        kiln::write32(rdram, out + radial::kAnswerY, kiln::read32(rdram, record + kY));
    }
    kiln::write8(rdram, out + radial::kAnswerFlag, radial::kAnswerNear);
}

void BM_BroadcastOver768Objects(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
    kiln::add_loaded_function(static_cast<int32_t>(kAnswerer), answer);
    for (uint32_t c = 0; c < kObjClasses; ++c) {
        kiln::write32(rdram, game::camera::kObjClassTable + 12 * c + obj::kEvent, c == kClass ? kAnswerer : 0);
        kiln::write16(rdram, kObjClassListHeads + 2 * c, 0xFFFF);
    }
    kiln::write16(rdram, kObjClassListHeads + 2 * kClass, 0);
    for (uint32_t i = 0; i < kObjects; ++i) {
        const uint32_t record = kObjPool + kObjRecordSize * i;
        kiln::write32(rdram, record + obj::kSerial, 1000 + i);
        kiln::write32(rdram, record + obj::kClass, kClass);
        kiln::write16(rdram, record + obj::kNext, static_cast<uint16_t>(i + 1 < kObjects ? i + 1 : 0xFFFF));
        // Spread around the centre; two of them share a distance.
        kiln::writef32(rdram, record + kX, static_cast<float>((i * 7919) % 4000));
        kiln::writef32(rdram, record + kY, static_cast<float>((i * 104729) % 4000));
    }
    kiln::writef32(rdram, kCentre, 2000.0f);
    kiln::writef32(rdram, kCentre + 4, 2000.0f);
    for (auto _ : state) {
        kiln::call(rdram, ctx, radial_event_start, {kCentre, 0, 127, 100, 2, 0});
        kiln::call(rdram, ctx, radial_event_step, {4000});
        kiln::call(rdram, ctx, radial_event_end);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BroadcastOver768Objects)->Unit(benchmark::kMicrosecond);

void BM_1536AnswererCallsAndASortOf768Keys(benchmark::State& state) {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    constexpr uint32_t kOut = 0x80620000;
    constexpr uint32_t kRecords = 0x80630000;
    std::vector<int32_t> distances(kObjects);
    for (uint32_t i = 0; i < kObjects; ++i) {
        const auto dx = static_cast<int32_t>((i * 7919) % 4000) - 2000;
        const auto dy = static_cast<int32_t>((i * 104729) % 4000) - 2000;
        distances[i] = dx * dx + dy * dy;
    }
    std::vector<int32_t> keys(kObjects);
    for (auto _ : state) {
        for (uint32_t code : {radial::kEventQuery, radial::kEventHit}) {
            for (uint32_t i = 0; i < kObjects; ++i) {
                ctx->r4 = kiln::sext32(kRecords + 0x20 * i);
                ctx->r6 = kiln::sext32(code);
                kiln::write32(rdram, static_cast<uint32_t>(ctx->r29) + 0x10, kOut);
                answer(rdram, ctx);
            }
        }
        std::copy(distances.begin(), distances.end(), keys.begin());
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_1536AnswererCallsAndASortOf768Keys)->Unit(benchmark::kMicrosecond);

}  // namespace
