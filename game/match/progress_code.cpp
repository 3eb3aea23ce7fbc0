#include "match/progress_code.hpp"

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr uint32_t kSteps = 32;
constexpr uint32_t kLetterBits = 5;
constexpr uint32_t kLetterMask = 31;
constexpr uint32_t kUpperBits = 18;  // of the 50 bits, the ones in the upper word
constexpr uint32_t kLabelOffset = 0x230;
constexpr uint32_t kStepLongSurvival = 27;

// Field positions in the 50-bit payload.
constexpr uint32_t kCounterShift = 8;
constexpr uint32_t kStepShift = 16;
constexpr uint32_t kScoreBShift = 22;
constexpr uint32_t kScoreAShift = 35;
constexpr uint32_t kDifficultyShift = 48;

uint64_t mix(uint8_t* rdram, RegisterContext* ctx, uint32_t routine, uint64_t v) {
    call_at(rdram, ctx, routine, {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)});
    return kiln::result_u64(ctx);
}

// The difficulty word as the code's two bits: 2 and 3 are 1 and 2, anything else the easiest.
uint64_t difficulty_code(int32_t word) {
    if (word == 2) return 1;
    if (word == 3) return 2;
    return 0;
}

uint64_t field(uint64_t v, uint32_t shift, uint32_t bits) { return (v >> shift) & ((uint64_t{1} << bits) - 1); }

}  // namespace

[[gnu::noinline, gnu::noipa]] void progress_code_encode(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t step = kiln::arg_u32(ctx, 0);
    const int32_t score_a = kiln::arg_s32(ctx, 1);
    const int32_t score_b = kiln::arg_s32(ctx, 2);
    const int32_t counter = kiln::arg_s32(ctx, 3);
    const uint32_t out = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x28);
    if (step >= kSteps) {
        call_at(rdram, ctx, kLibSprintf, {out, kProgressCodeNoStepText});
        return;
    }
    // Signed divisions as the console's: a negative input stays negative and is summed in as it is.
    const int64_t a = std::min(score_a, kProgressScoreCap) / 100;
    const int64_t b = std::min(score_b, kProgressScoreCap) / 100;
    const int64_t c = std::min(counter, kProgressCounterCap) / 5;
    const uint64_t code = difficulty_code(kiln::reads32(rdram, kDifficultyWord));
    const uint64_t value = uint64_t{kProgressCodeCheck} + (static_cast<uint64_t>(c) << kCounterShift) +
                           (uint64_t{step} << kStepShift) + (static_cast<uint64_t>(b) << kScoreBShift) +
                           (static_cast<uint64_t>(a) << kScoreAShift) + (code << kDifficultyShift);
    const uint64_t mixed = mix(rdram, ctx, kPasswordMix50, value);
    for (uint32_t i = 0; i < kProgressCodeLength; ++i) {
        const auto v = static_cast<uint32_t>(mixed >> (kLetterBits * (kProgressCodeLength - 1 - i))) & kLetterMask;
        kiln::write8(rdram, out + i, kiln::read8(rdram, kProgressCodeAlphabet + v));
    }
    kiln::write8(rdram, out + kProgressCodeLength, 0);
}

[[gnu::noinline, gnu::noipa]] void progress_code_decode(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t text = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x30);
    if (call_at_u32(rdram, ctx, kLibStrlen, {text}) != kProgressCodeLength) return kiln::ret_u32(ctx, 0);
    uint64_t value = 0;
    for (uint32_t i = 0; i < kProgressCodeLength; ++i) {
        const uint8_t ch = kiln::read8(rdram, text + i);
        bool known = false;
        // Every alphabet entry that matches counts, as the game's loop does not stop at the first: an
        // alphabet with a letter twice reads it twice.
        for (uint32_t v = 0; v <= kLetterMask; ++v) {
            if (kiln::read8(rdram, kProgressCodeAlphabet + v) != ch) continue;
            value = (value << kLetterBits) + v;
            known = true;
        }
        if (!known) return kiln::ret_u32(ctx, 0);
    }
    const uint64_t payload = mix(rdram, ctx, kPasswordUnmix50, value);
    const uint64_t step = field(payload, kStepShift, 6);
    const uint64_t code = field(payload, kDifficultyShift, 2);
    if ((payload >> (32 + kUpperBits)) != 0 || field(payload, 0, 8) != kProgressCodeCheck || step >= kSteps ||
        code == 3) {
        return kiln::ret_u32(ctx, 0);
    }
    kiln::write32(rdram, kDifficultyWord, static_cast<uint32_t>(code + 1));
    call_at(rdram, ctx, kUiChoice3Text, {kiln::read32(rdram, kMenuElement) + kLabelOffset});
    // While its flag byte is clear, step 27 is not offered and its code continues at the step after it.
    const uint64_t pending_step =
        step == kStepLongSurvival && kiln::read8(rdram, kStep27Kept) == 0 ? kStepLongSurvival + 1 : step;
    kiln::write32(rdram, kPendingMissionState + 0x0, static_cast<uint32_t>(pending_step));
    kiln::write32(rdram, kPendingMissionState + 0x4, static_cast<uint32_t>(field(payload, kCounterShift, 8) * 5));
    kiln::write32(rdram, kPendingMissionState + 0x8, static_cast<uint32_t>(field(payload, kScoreAShift, 13) * 100));
    kiln::write32(rdram, kPendingMissionState + 0xC, static_cast<uint32_t>(field(payload, kScoreBShift, 13) * 100));
    kiln::ret_u32(ctx, 1);
}

}  // namespace game
