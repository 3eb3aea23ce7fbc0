#include "game_hooks.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "crash_handler.hpp"
#include "kiln/arguments.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"
#include "quasar/threads.hpp"
#include "settings_hooks.hpp"

namespace hmcf::hooks {

namespace {

// The game's two display-list buffers and the stride between them.
constexpr uint32_t kDisplayListBuffers = 0x801420C0;
constexpr uint32_t kDisplayListBufferStride = 44768;
constexpr uint32_t kLargeDisplayListStride = 0x40000;

struct PacingStats {
    int frames = 0;
    int buckets[5] = {};
    float raw_min = 1e9f;
    float raw_max = 0.0f;
    double interval_min = 1e9;
    double interval_max = 0.0;
    double interval_total = 0.0;
    int64_t last_frame = 0;
    int64_t window_start = 0;
};

struct HookState {
    bool large_buffers = false;
    std::unordered_map<uint32_t, float> step_accumulators;
    PacingStats pacing;
    int pacing_override = -1;  // -1: the environment decides
    std::function<int64_t()> clock;
};

HookState& state() {
    static HookState s;
    return s;
}

bool pacing_log_on() {
    if (state().pacing_override >= 0) return state().pacing_override == 1;
    static const bool on = [] {
        const char* value = std::getenv("HMCF_PACING_LOG");
        return value != nullptr && value[0] != '\0' && value[0] != '0';
    }();
    return on;
}

int64_t now_ns() {
    if (state().clock) return state().clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

float frame_step(const uint8_t* rdram) { return kiln::readf32(rdram, kFrameStep); }

uint32_t reg32(gpr value) { return static_cast<uint32_t>(value); }

}  // namespace

bool large_buffers() { return state().large_buffers; }

namespace game_hooks_testing {
void reset() {
    HookState& s = state();
    s.large_buffers = false;
    s.step_accumulators.clear();
    s.pacing = PacingStats{};
    s.pacing_override = -1;
    s.clock = nullptr;
}
void set_pacing_log(bool on) { state().pacing_override = on ? 1 : 0; }
void set_clock(std::function<int64_t()> now) { state().clock = std::move(now); }
}  // namespace game_hooks_testing

}  // namespace hmcf::hooks

using namespace hmcf::hooks;

void hook_update_large_buffers_flag(uint8_t*, RegisterContext*) {
    state().large_buffers = hmcf::get_draw_distance() > 0;
}

void hook_relocate_display_list_buffer(uint8_t*, RegisterContext* ctx) {
    const uint32_t address = reg32(ctx->r3);
    const uint32_t offset = address - kDisplayListBuffers;
    if (offset > 2 * kDisplayListBufferStride - 1 || offset % kDisplayListBufferStride != 0) return;
    ctx->r3 = kiln::sext32(kLargeDisplayLists + (offset / kDisplayListBufferStride) * kLargeDisplayListStride);
}

void hook_display_list_size(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, state().large_buffers ? 0x30000 : 44512);
}

void hook_draw_pool_capacity(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, state().large_buffers ? 8192 : 2288);
}

void hook_draw_pool_base(uint8_t*, RegisterContext* ctx) {
    if (state().large_buffers) kiln::ret_u32(ctx, kLargeDrawPool);
}

void hook_init_expansion_heap(uint8_t* rdram, RegisterContext*) {
    std::fill_n(kiln::word_ptr(rdram, kExpansionHeap), kExpansionHeapSize, uint8_t{0});
    kiln::write32(rdram, 0x8023A064, kExpansionHeapSize);
    kiln::write32(rdram, 0x8023A068, kExpansionHeap);
}

void hook_clamp_small_limit(uint8_t*, RegisterContext* ctx) {
    if (static_cast<int32_t>(ctx->r3) <= 16) ctx->r3 = kiln::sext32(0x7FFF);
}

void hook_patch_frame_display_list(uint8_t* rdram, RegisterContext*) {
    hmcf::set_rdram_base(rdram);
    const uint32_t list = kiln::read32(rdram, 0x801144F0);
    if (list < 0x80000000u || list > 0x807FFC00u) return;
    // Lower-right corners in 10.2 fixed point: 319 and 239 become 320 and 240, so the frame's clears
    // and fills reach the last column and line.
    static constexpr struct {
        uint32_t offset;
        uint32_t expected;
        uint32_t replacement;
    } kWords[] = {
        {0x144, 0x004FC3BC, 0x005003C0}, {0x15C, 0x004FC1DC, 0x005001DC}, {0x174, 0x004FC3BC, 0x005003C0},
        {0x1A4, 0x004FC1DC, 0x005001DC}, {0x1BC, 0x0027C3BC, 0x0027C3C0}, {0x1D4, 0x004FC3BC, 0x005003C0},
    };
    for (const auto& word : kWords) {
        if (kiln::read32(rdram, list + word.offset) == word.expected)
            kiln::write32(rdram, list + word.offset, word.replacement);
    }
}

void hook_round_frame_step(uint8_t*, RegisterContext* ctx) {
    // One step unit is two video interrupts: front-end steps become whole video interrupts.
    const float rounded = std::round(2.0f * ctx->f0.fl) * 0.5f;
    if (rounded >= 0.5f) kiln::ret_f32(ctx, rounded);
}

void hook_log_frame_pacing(uint8_t*, RegisterContext* ctx) {
    if (!pacing_log_on()) return;
    PacingStats& p = state().pacing;
    const float raw = ctx->f0.fl;
    const int64_t now = now_ns();
    if (p.last_frame != 0) {
        const double interval = static_cast<double>(now - p.last_frame) / 1e6;
        p.interval_min = std::min(p.interval_min, interval);
        p.interval_max = std::max(p.interval_max, interval);
        p.interval_total += interval;
    } else {
        p.window_start = now;
    }
    p.last_frame = now;
    const float vis = std::round(2.0f * raw);
    const int bucket = vis >= 4.0f ? 4 : vis <= 0.0f || std::isnan(vis) ? 0 : static_cast<int>(vis);
    p.buckets[bucket]++;
    p.raw_min = std::min(p.raw_min, raw);
    p.raw_max = std::max(p.raw_max, raw);
    if (p.frames++ < 149) return;
    const double elapsed = static_cast<double>(now - p.window_start) / 1e9;
    std::printf(
        "[HMCF PACING] %d frames in %.2f s (%.1f fps): VIs/frame 1:%d 2:%d 3:%d 4+:%d; frame interval "
        "%.1f-%.1f ms (avg %.1f); raw step %.3f-%.3f\n",
        p.frames, elapsed, p.frames / elapsed, p.buckets[1], p.buckets[2], p.buckets[3], p.buckets[4], p.interval_min,
        p.interval_max, p.interval_total / 149, p.raw_min, p.raw_max);
    std::fflush(stdout);
    p = PacingStats{};
    p.last_frame = now;
    p.window_start = now;
}

void hook_floor_frame_step(uint8_t*, RegisterContext* ctx) {
    // The game was written for frames that last at least one video interrupt, and divides by the step: a
    // corner pushed up by the ground takes the height it gained over the step as its upward speed. A pass
    // of the main loop that starts a match and times its frame measures only the host's work between the
    // two clock reads, a fraction of a millisecond here where the console took several; a step that small
    // (or none) throws the vehicles into the sky. A NaN is raised as well.
    if (!(ctx->f0.fl >= kShortestFrameStep)) kiln::ret_f32(ctx, kShortestFrameStep);
}

void hook_load_frame_step(uint8_t* rdram, RegisterContext* ctx) { ctx->f2.fl = frame_step(rdram); }

void hook_scale_by_frame_step(uint8_t* rdram, RegisterContext* ctx) {
    const float step = frame_step(rdram);
    uint32_t scaled = 0;
    if (step > 0.0f) scaled = static_cast<uint32_t>(std::min(kiln::trunc_w(1024.0 * step), 0xFFFF));
    ctx->r6 = kiln::sext32(scaled);
}

void hook_accumulate_frame_steps(uint8_t* rdram, RegisterContext* ctx) {
    // Below one step a frame the game's whole-number step would be 0 every frame; the fractions add up
    // per object and hand out whole steps at the rate they accrue.
    float& acc = state().step_accumulators[reg32(ctx->r20)];
    acc += frame_step(rdram);
    const int32_t whole = kiln::trunc_w(std::max(acc, 0.0f));
    acc -= static_cast<float>(whole);
    ctx->r3 = kiln::sext32(static_cast<uint32_t>(whole));
}

void hook_ensure_minimum_step(uint8_t* rdram, RegisterContext* ctx) {
    if (reg32(ctx->r3) == 0 && kiln::readf32(rdram, kFrontEndStep) > 0.0f) ctx->r3 = 1;
}

void hook_zero_result(uint8_t*, RegisterContext* ctx) { ctx->r2 = 0; }

void hook_thread_queue_insert(uint8_t* rdram, RegisterContext* ctx) {
    quasar::thread_queue_insert(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
}

void hook_thread_queue_remove(uint8_t* rdram, RegisterContext* ctx) {
    quasar::thread_queue_remove(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
}

void hook_thread_queue_pop(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    // The library's pop of an empty queue gives 0; the emulation's requires a thread.
    kiln::ret_u32(ctx, quasar::thread_queue_empty(rdram, list) ? 0 : quasar::thread_queue_pop(rdram, list));
}

void hook_yield_thread(uint8_t* rdram, RegisterContext*) { quasar::run_next_thread_and_wait(rdram); }
