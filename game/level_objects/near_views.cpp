/*
 * Queues a model for each split-screen view that its mask names and that lies near enough on the
 * ground. The material index is turned into two sort words by table12_lookup, which reads them
 * from the set-up and bank tables; list_follow_803A578C has to fill the bank table before those
 * keys are of use for a level. Distances are compared as squares, and a distance equal to the
 * radius still counts as near.
 */
#include "level_objects/near_views.hpp"

#include <array>
#include <utility>

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace near_views;

// Set-up word and bank word of each material, as indices into the two word tables.
constexpr std::array<std::pair<uint32_t, uint32_t>, kMaterials> kMaterialKeys = {{
    {0, 2},
    {1, 2},
    {1, 1},
    {2, 0},
    {3, 1},
    {0, 0},
    {3, 2},
    {2, 1},
    {1, 0},
    {2, 2},
    {0, 1},
    {3, 0},
}};

// A pointer of the chain that is 0 gives word 0 rather than a read of the first page.
uint32_t follow(const uint8_t* rdram, uint32_t address) { return address == 0 ? 0 : kiln::read32(rdram, address); }

// The second point's coordinates come as two addresses because they lie 4 bytes apart in a plain
// point but 8 apart in a matrix record. No root is taken, so the radii are stored squared: offsets
// of 3 and 4 give 25.
float squared_ground_distance(const uint8_t* rdram, uint32_t a, uint32_t b_x, uint32_t b_z) {
    const float dx = kiln::readf32(rdram, a) - kiln::readf32(rdram, b_x);
    const float dz = kiln::readf32(rdram, a + 4) - kiln::readf32(rdram, b_z);
    return dx * dx + dz * dz;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void table12_lookup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t index = kiln::arg_u32(ctx, 0);
    const uint32_t setup_out = kiln::arg_u32(ctx, 1);
    const uint32_t sort_out = kiln::arg_u32(ctx, 2);
    uint32_t setup = 0;
    uint32_t sort = 0;
    // The index is unsigned, so -1 fails this test as well. Both outputs are then written as 0,
    // and a set-up key of 0 makes model_submit_near_views draw nothing.
    if (index < kMaterials) {
        setup = kiln::read32(rdram, kSetupWords + 4 * kMaterialKeys[index].first);
        sort = kiln::read32(rdram, kBankWords + 4 * kMaterialKeys[index].second);
    }
    kiln::write32(rdram, setup_out, setup);
    kiln::write32(rdram, sort_out, sort);
    kiln::ret_u32(ctx, setup);
}

[[gnu::noinline, gnu::noipa]] void list_follow_803A578C(uint8_t* rdram, RegisterContext* ctx) {
    (void)ctx;
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t word = kiln::read32(rdram, kLevelPointers + 4 * i);
        // Three reads beyond the level's pointer; once a link is 0 the word stays 0 through the
        // remaining steps.
        for (uint32_t depth = 0; depth < 3; ++depth) word = follow(rdram, word);
        kiln::write32(rdram, kBankWords + 4 * i, word);
    }
}

[[gnu::noinline, gnu::noipa]] void point_in_view_radius(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = kiln::arg_u32(ctx, 0);
    const uint32_t b = kiln::arg_u32(ctx, 1);
    kiln::ret_u32(ctx, squared_ground_distance(rdram, a, b, b + 4) <= kiln::readf32(rdram, kTestRadius) ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void model_submit_near_views(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = kiln::arg_u32(ctx, 0);
    const uint32_t matrix = kiln::arg_u32(ctx, 1);
    const uint32_t material = kiln::arg_u32(ctx, 2);
    const uint32_t mask = kiln::arg_u32(ctx, 3);
    if (handle == 0 || mask == 0) return;
    kiln::StackFrame frame(ctx, 0x38);
    // The queue call passes ten arguments, which take the lowest 0x28 bytes of the frame under the
    // MIPS convention, so the two output words start just above them.
    const uint32_t setup_at = frame.base() + 0x28;
    const uint32_t sort_at = frame.base() + 0x2C;
    const uint32_t setup = call_at_u32(rdram, ctx, kTable12Lookup, {material, setup_at, sort_at});
    if (setup == 0) return;
    const uint32_t sort = kiln::read32(rdram, sort_at);
    // Handle to word to model record, whose +8 is the draw list. Only the handle itself is tested
    // for 0, so the links below it have to be set.
    const uint32_t list = kiln::read32(rdram, kiln::read32(rdram, kiln::read32(rdram, handle)) + 8);
    const uint32_t views = kiln::read8(rdram, game_sound::kViewCount);
    for (uint32_t v = 0; v < views; ++v) {
        // Bit v stands for view v: a mask of 0b101 takes views 0 and 2. Bits at or above the view
        // count have no effect.
        if ((mask & (1u << v)) == 0) continue;
        const uint32_t view = game_sound::kViews + kViewRecordSize * v;
        if (squared_ground_distance(rdram, view, matrix + 0x30, matrix + 0x38) > kiln::readf32(rdram, kSubmitRadius))
            continue;
        call_at(rdram, ctx, kModelQueueAdd, {sort, list, setup, 0, 0, matrix, 0, v, kLayer, 0});
    }
}

}  // namespace game
