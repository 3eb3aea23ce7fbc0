// The update pass over 500 live spark particles (class 43: trail, jittered motion and fall per
// particle) beside the same pass over the same 500 records with an empty class routine, the
// framework's own floor. The particles' figure should stay within ten times the floor.
#include "effects/particles.hpp"

#include <benchmark/benchmark.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/random.hpp"

namespace {

using namespace game;

constexpr uint32_t kParticles = 500;

void nothing(uint8_t*, RegisterContext*) {}

struct Pass {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;

    explicit Pass(TranslatedFunction* update) {
        register_code_section();
        kiln::init_loaded_sections();
        kiln::load_code_sections(kCodeRom, kGameEntry, kCodeSize);
        for (uint32_t reset : {0x8008AD80u, 0x800D88F0u, 0x800F5270u, 0x800F756Cu, 0x800EC778u}) {
            kiln::add_loaded_function(static_cast<int32_t>(reset), nothing);
        }
        kiln::call(rdram, ctx, objclass_register_all);
        kiln::add_loaded_function(static_cast<int32_t>(kClass43Update), update);
        kiln::write8(rdram, kObjPhaseEnable + particle::kClass, 1);
        // random_float's constants and the frame step; the jitter, fall and offset constants stay 0.
        kiln::writef64(rdram, 0x800725B0, 4294967296.0);
        kiln::writef32(rdram, 0x800725B8, 4294967296.0f);
        kiln::writef32(rdram, 0x80219488, 1.0f);
        kiln::write32(rdram, kRandomSeed, 0x2468ACE1);
        kiln::write32(rdram, game::kFrameCounter, 100);
        for (uint32_t i = 0; i < kParticles; ++i) {
            const uint32_t trail = kiln::call_u32(rdram, ctx, objpool_take_free);
            const uint32_t r = kiln::call_u32(rdram, ctx, objpool_alloc, {particle::kClass, particle::kSize});
            const kiln::RecordView rec{rdram, r};
            rec.set_f32(particle::kX, static_cast<float>(i));
            rec.set_f32(particle::kVelocity, 1.0f);
            // Born now: the age stays 0 while the frame counter stands, so no particle dies.
            rec.set_u32(particle::kBirth, 100);
            rec.set_u8(particle::kTrailCount, 0);
            rec.set_u8(particle::kTrailNext, 0);
            rec.set_u32(particle::kTrail, trail);
            rec.set_f32(particle::kScale, 1.0f);
        }
    }
    void run(benchmark::State& state) {
        for (auto _ : state) kiln::call(rdram, ctx, objpool_run_all, {0});
        state.SetItemsProcessed(state.iterations() * kParticles);
        state.counters["per_particle"] =
            benchmark::Counter(kParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
};

void BM_Class43UpdatePass(benchmark::State& state) {
    Pass pass(class43_update);
    pass.run(state);
}
BENCHMARK(BM_Class43UpdatePass)->Unit(benchmark::kMicrosecond);

void BM_EmptyClassUpdatePass(benchmark::State& state) {
    Pass pass(nothing);
    pass.run(state);
}
BENCHMARK(BM_EmptyClassUpdatePass)->Unit(benchmark::kMicrosecond);

}  // namespace
