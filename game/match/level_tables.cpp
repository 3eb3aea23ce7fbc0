/*
 * Answers per-level lookups from built-in tables of addresses and sets up the four words that hold
 * the mission-step state. The text lookups return addresses in the game's memory, while the limit
 * lookup goes one step further and reads the word stored there. The time left comes from calling
 * that limit routine by its address and comparing the result with the frame counter.
 * objective_step has to run before current_step_entry is asked, because the latter indexes the
 * step table with the word the former wrote.
 */
#include "match/level_tables.hpp"

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/progress_code.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kLevels = 27;
constexpr uint32_t kFramesPerSecond = 30;

// Per level: title, subtitle of the mission types, long text, the address of the limit word. The
// image's own order of the texts is kept, which swaps levels 12 and 13.
struct LevelEntry {
    // Zero in a field stands for none: row 17 has just a title, row 22 nothing at all.
    uint32_t title, subtitle, long_text, limit;
};
// A row's position is its level number, so the empty rows 22, 23 and 25 must stay to hold 24 and
// 26 in place.
constexpr std::array<LevelEntry, kLevels> kLevelEntries = {{
    {0x80123E50, 0x80123FD8, 0x8012434C, 0x80124B34},
    {0x80123E60, 0x80123FF0, 0x801243B4, 0x80124B38},
    {0x80123E70, 0x80124010, 0x8012441C, 0x80124B3C},
    {0x80123E88, 0x80124028, 0x80124478, 0x80124B40},
    {0x80123E94, 0x8012404C, 0x801244E0, 0x80124B44},
    {0x80123EA0, 0x80124068, 0x80124554, 0x80124B48},
    {0x80123EB0, 0x8012407C, 0x801245C4, 0x80124B4C},
    {0x80123EC8, 0x801240A0, 0x80124638, 0x80124B50},
    {0x80123ED8, 0x801240B8, 0x801246A8, 0x80124B54},
    {0x80123EEC, 0x801240D4, 0x8012471C, 0x80124B58},
    {0x80123EF8, 0x801240FC, 0x80124794, 0x80124B5C},
    {0x80123F08, 0x80124110, 0x80124808, 0x80124B60},
    {0x80123F2C, 0x80124154, 0x801248FC, 0x80124B68},
    {0x80123F18, 0x80124134, 0x80124880, 0x80124B64},
    {0x80123F40, 0x80124174, 0x80124970, 0x80124B6C},
    {0x80123F68, 0x801241A4, 0x80124A54, 0x80124B74},
    {0x80123F78, 0x801241C0, 0x80124ABC, 0x80124B78},
    {0x80123F84, 0, 0, 0},
    {0x80123F90, 0, 0, 0},
    {0x80123F9C, 0, 0, 0},
    {0x80123FA8, 0, 0, 0},
    {0x80123FB0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0x80123F58, 0x80124188, 0x801249DC, 0x80124B70},
    {0, 0, 0, 0},
    {0x80123E40, 0x80123FBC, 0x801242DC, 0x80124B30},
}};
constexpr std::array<uint32_t, 7> kModeSubtitles = {0x801241E4, 0x801241FC, 0x80124224, 0x8012424C,
                                                    0x80124274, 0x8012428C, 0x801242B4};

// One unsigned compare covers both ends: level -1 arrives as 0xFFFFFFFF and gets null just as 27
// does.
const LevelEntry* entry(uint32_t level) { return level < kLevels ? &kLevelEntries[level] : nullptr; }

uint32_t step_kind(const uint8_t* rdram, uint32_t slot) {
    return kiln::read32(rdram, kiln::read32(rdram, kMissionStepTable + 4 * slot));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void text_table_a(uint8_t*, RegisterContext* ctx) {
    const LevelEntry* e = entry(kiln::arg_u32(ctx, 0));
    kiln::ret_u32(ctx, e != nullptr ? e->title : 0);
}

[[gnu::noinline, gnu::noipa]] void text_table_b(uint8_t*, RegisterContext* ctx) {
    const LevelEntry* e = entry(kiln::arg_u32(ctx, 0));
    kiln::ret_u32(ctx, e != nullptr ? e->subtitle : 0);
}

[[gnu::noinline, gnu::noipa]] void text_table_c(uint8_t*, RegisterContext* ctx) {
    // Mode 2 becomes index 0. Modes 0 and 1 wrap to huge values, so the single size check rejects
    // them along with 9 and above.
    const uint32_t m = kiln::arg_u32(ctx, 0) - 2;
    kiln::ret_u32(ctx, m < kModeSubtitles.size() ? kModeSubtitles[m] : 0);
}

[[gnu::noinline, gnu::noipa]] void text_table_d(uint8_t*, RegisterContext* ctx) {
    const LevelEntry* e = entry(kiln::arg_u32(ctx, 0));
    kiln::ret_u32(ctx, e != nullptr ? e->long_text : 0);
}

[[gnu::noinline, gnu::noipa]] void level_param_by_index(uint8_t* rdram, RegisterContext* ctx) {
    const LevelEntry* e = entry(kiln::arg_u32(ctx, 0));
    // The address is tested before the read, so a level with no limit word gives 0 instead of
    // whatever lies at address 0.
    kiln::ret_u32(ctx, e != nullptr && e->limit != 0 ? kiln::read32(rdram, e->limit) : 0);
}

[[gnu::noinline, gnu::noipa]] void objective_step(uint8_t* rdram, RegisterContext*) {
    // The counter word doubles as the pending mark, so a stored counter of 0 still counts as a
    // state to restore.
    if (kiln::reads32(rdram, kPendingMissionState + 4) != kNothingPending) {
        for (uint32_t k = 0; k < 16; k += 4) {
            kiln::write32(rdram, kMissionStepState + k, kiln::read32(rdram, kPendingMissionState + k));
        }
        kiln::write32(rdram, kPendingMissionState + 4, static_cast<uint32_t>(kNothingPending));
        return;
    }
    uint32_t step = 0;
    if (kiln::read16(rdram, kStepSearchOn) != 0) {
        const uint32_t key = kiln::read32(rdram, kLevelSetting);
        // There is no break on a hit, so the last match wins: matches in slots 4 and 9 give 9.
        for (uint32_t c = 0; c < kMissionSteps; ++c) {
            const uint32_t e = kiln::read32(rdram, kMissionStepTable + 4 * c);
            if (kiln::read32(rdram, e) != 0 || kiln::read32(rdram, e + 4) != key) continue;
            // The word before the table is no step record: entry 0 has no kind-1 run before it.
            const bool after_run = c > 0 && step_kind(rdram, c - 1) == 1;
            if (kiln::read8(rdram, kStepTakenAsFound) != 0 || !after_run) {
                step = c;
                continue;
            }
            // A step found right after a run of kind-1 steps starts at that run.
            uint32_t k = c - 1;
            while (k > 0 && step_kind(rdram, k - 1) == 1) --k;
            // With kind 1 in slots 3 to 5 and the match in 6, k starts at 5 and stops at 3,
            // because slot 2 is of another kind.
            step = k;
        }
    }
    kiln::write32(rdram, kMissionStepState + 0x0, step);
    kiln::write32(rdram, kMissionStepState + 0x4, 30);
    kiln::write32(rdram, kMissionStepState + 0x8, 0);
    kiln::write32(rdram, kMissionStepState + 0xC, 0);
}

[[gnu::noinline, gnu::noipa]] void current_step_entry(uint8_t* rdram, RegisterContext* ctx) {
    // Expects a step index of 0 to 33, since the index is used without a check.
    kiln::ret_u32(ctx, kiln::read32(rdram, kMissionStepTable + 4 * kiln::read32(rdram, kMissionStepState)));
}

[[gnu::noinline, gnu::noipa]] void time_left_hundredths(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    const int32_t limit = call_at_s32(rdram, ctx, kLevelParamByIndex, {kiln::read32(rdram, kLevelIndex)});
    const int32_t frames = kiln::reads32(rdram, kFrameCounter);
    int32_t left = 0;
    if (limit > frames) {
        // Adding 29 rounds up: 31 frames left give 60 / 30 = 2 seconds, so 200. The signed test
        // above keeps the unsigned difference from wrapping.
        const uint32_t seconds = (static_cast<uint32_t>(limit) - static_cast<uint32_t>(frames) + 29) / kFramesPerSecond;
        left = static_cast<int32_t>(100 * seconds);
    }
    kiln::ret_s32(ctx, left);
}

}  // namespace game
