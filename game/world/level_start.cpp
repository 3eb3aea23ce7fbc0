/*
 * Resets the bump heap and the model table, marks the models the coming level needs, then runs two
 * loading stages: the graphics of the wanted models, and after them the level's own data. The
 * model table links the steps: an entry of 0 asks the graphics stage for that model, 0xFFFFFFFF
 * declines it, and a loaded entry holds a record address. The heap words move on after the
 * graphics stage succeeds, because the second stage gets its memory from what they then describe.
 * A negative result from either stage skips what follows it.
 */
#include "world/level_load.hpp"
// Its part of that header: level_load_init.

#include <array>
#include <utility>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

constexpr uint32_t kVehicleMaskWord = 0x58;  // of the record the current step pointer names
constexpr uint32_t kNotWanted = 0xFFFFFFFF;
constexpr uint32_t kShuffled = 263;  // entries 0..262 take part in the shuffle
constexpr uint32_t kSharedModel = 21;
constexpr uint32_t kVehicleTypes = 15;
constexpr uint32_t kDefaultVehicleTypes = 11;  // types 0..10; the mode word 10 adds type 11
constexpr int32_t kModeWordVariant = 10;

// Model numbers every level start wants, as ranges of first and last.
constexpr std::array<std::pair<uint32_t, uint32_t>, 13> kWantedModels = {{
    {4, 4},
    {14, 14},
    {21, 21},
    {34, 41},
    {106, 115},
    {152, 171},
    {174, 174},
    {179, 187},
    {189, 190},
    {199, 200},
    {202, 203},
    {205, 206},
    {251, 262},
}};

uint32_t model_entry(uint32_t m) { return kModelTable + 4 * m; }

}  // namespace

[[gnu::noinline, gnu::noipa]] void level_load_init(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x70);
    // Eight words for each array: starts takes frame offsets 0x30 to 0x4F and ends takes 0x50 to
    // 0x6F, which is the top of the 0x70-byte frame.
    const uint32_t starts = frame.base() + 0x30;
    const uint32_t ends = starts + 0x20;
    kiln::write32(rdram, kBumpHeapNext, kBumpBaseRegion);
    kiln::write32(rdram, kBumpHeapFree, kBumpBaseSize);
    call_at(rdram, ctx, kLibBlockClear, {kBumpBaseRegion, kBumpBaseSize});
    hook_init_expansion_heap(rdram, ctx);

    // Everything is declined first and the wanted ranges are opened afterwards; the graphics stage
    // passes over an entry that is not 0.
    for (uint32_t m = 0; m < kModelTableCount; ++m) kiln::write32(rdram, model_entry(m), kNotWanted);
    for (auto [first, last] : kWantedModels) {
        for (uint32_t m = first; m <= last; ++m) kiln::write32(rdram, model_entry(m), 0);
    }
    if (call_at_u32(rdram, ctx, kGameTypeIn714) != 0) {
        // Bit i stands for type i, so a mask of 5 resets types 0 and 2.
        const uint32_t mask = kiln::read32(rdram, kiln::read32(rdram, kCurrentStepRecord) + kVehicleMaskWord);
        for (uint32_t i = 0; i < kVehicleTypes; ++i) {
            if ((mask >> i) & 1) call_at(rdram, ctx, kObjectSlotsReset, {i});
        }
    } else {
        const uint32_t types =
            kDefaultVehicleTypes + (kiln::reads32(rdram, kGameModeSetting) == kModeWordVariant ? 1 : 0);
        for (uint32_t i = 0; i < types; ++i) call_at(rdram, ctx, kObjectSlotsReset, {i});
    }

    uint32_t base = call_at_u32(rdram, ctx, kScratchRegionBase);
    uint32_t size = call_at_u32(rdram, ctx, kScratchRegionSize);
    const int32_t used = call_at_s32(rdram, ctx, kLevelLoadGraphics,
                                     {kiln::read32(rdram, kBumpHeapNext), kiln::read32(rdram, kBumpHeapFree),
                                      kDecodeBuffer, kDecodeBufferSize, base, size});
    if (used < 0) return;
    // Rounding up to 8 keeps the alignment of the next block: 0x1234 bytes used move the heap on
    // by 0x1238.
    const uint32_t u = (static_cast<uint32_t>(used) + 7) & ~7u;
    kiln::write32(rdram, kBumpHeapNext, kiln::read32(rdram, kBumpHeapNext) + u);
    kiln::write32(rdram, kBumpHeapFree, kiln::read32(rdram, kBumpHeapFree) - u);
    // From here on 0 means that no model is loaded, which is what the shuffle below tests for.
    for (uint32_t m = 0; m < kModelTableCount; ++m) {
        if (kiln::read32(rdram, model_entry(m)) == kNotWanted) kiln::write32(rdram, model_entry(m), 0);
    }
    call_at(rdram, ctx, kLevelDlPatch);
    call_at(rdram, ctx, kListFollow803A578C);

    if (kiln::read8(rdram, kCheatScrambleModels) != 0) {
        for (uint32_t i = 0; i < kShuffled; ++i) {
            if (i == kSharedModel || kiln::read32(rdram, model_entry(i)) == 0) continue;
            uint32_t k = 0;
            // Entry i itself qualifies, so there is at least one number that ends the draw;
            // drawing k equal to i changes nothing. Swapping loaded entries with one another keeps
            // the set of loaded numbers as it was.
            do {
                k = call_at_u32(rdram, ctx, kRandomU32) % kShuffled;
            } while (k == kSharedModel || kiln::read32(rdram, model_entry(k)) == 0);
            const uint32_t a = kiln::read32(rdram, model_entry(i));
            kiln::write32(rdram, model_entry(i), kiln::read32(rdram, model_entry(k)));
            kiln::write32(rdram, model_entry(k), a);
        }
    }

    const uint32_t flag = call_at_u32(rdram, ctx, kGameTypeIn714);
    const uint32_t n =
        call_at_u32(rdram, ctx, kLevelBankRanges, {kiln::read32(rdram, kLevelIndex), flag, starts, ends});
    base = call_at_u32(rdram, ctx, kScratchRegionBase);
    size = call_at_u32(rdram, ctx, kScratchRegionSize);
    const int32_t block =
        call_at_s32(rdram, ctx, kLevelLoadData,
                    {starts, ends, n, kiln::read32(rdram, kBumpHeapNext), kiln::read32(rdram, kBumpHeapFree),
                     kDecodeBuffer, kDecodeBufferSize, base, size});
    // Model 21 takes no part in the shuffle, so its number still leads to its own record here.
    if (block >= 0) call_at(rdram, ctx, kClass9SpawnLevel, {kiln::read32(rdram, model_entry(kSharedModel))});
}

}  // namespace game
