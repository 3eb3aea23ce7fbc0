// A shot's model drawn through the real per-view drawing into the real draw queue: the core and the
// shell each queue one entry per view that sees them, both with the fixed-point matrix the first
// queueing converted from their shared matrix record (the console draws the shell so).
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "drawqueue/draw_queues.hpp"
#include "effects/effect_spawn.hpp"
#include "effects/shots.hpp"
#include "kiln/testing/plant.hpp"
#include "system/host_hooks.hpp"
#include "video/frame_lists.hpp"
#include "video/video_state.hpp"
#include "views/views_test_world.hpp"

namespace game {
namespace {

constexpr uint32_t kPoint = 0x80330000;
constexpr uint32_t kModels = 0x80340000;  // model m: one detail level of one part
constexpr uint32_t kDrawEntries = 0x80168090;
constexpr uint32_t kDrawEntrySize = 24;
constexpr uint32_t kEntryMatrix = 0x0C;

void no_yield(uint8_t*, RegisterContext*) {}

struct ShotDrawing : testing::ViewWorld {
    ShotDrawing() : yield(HostHook::YieldBusyLoop, no_yield) {
        fake(0x8010CE60, "osPiStartDma");
        fake(0x8010D880, "osRecvMesg");
        fake(0x800A9F10, "light_area_lists_build");
        call(video_init);
        call(gfx_frame_begin);
        call(draw_queues_reset);
        // Two views that see the shot at the origin; models of kind 1 have a single detail level.
        views(2);
        for (uint32_t i = 0; i < 2; ++i) plant_view(i, 0.0f, 50.0f + 100.0f * i, 0.0f, -1.0f, 1.0f, 0);
        for (uint32_t m : {shot::kCoreModel, shot::kShellModels[0], shot::kShellModels[1], shot::kShellModels[2],
                           shot::kShellModels[3]}) {
            const uint32_t model = kModels + 0x40 * (m - shot::kCoreModel);
            kiln::write32(rdram, kModelTable + 4 * m, model);
            kiln::write32(rdram, model, model + 0x10);
            kiln::write8(rdram, model + 0xC, 1);
            kiln::write32(rdram, model + 0x10, model + 0x20);
            kiln::write8(rdram, model + 0x14, 1);
            kiln::testing::plant_words(rdram, model + 0x20, {0x80350000 + m, 0x80360000 + m, 0x80370000 + m});
        }
        // The matrix template the shot copies: identity.
        for (uint32_t i = 0; i < 16; ++i) kiln::writef32(rdram, shot::kDrawTemplate + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        kiln::testing::plant_floats(rdram, kPoint, {0.0f, 0.0f, 0.0f});
    }
    std::vector<uint32_t> entry_matrices() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < u32(kDrawEntriesUsed); ++i)
            out.push_back(u32(kDrawEntries + kDrawEntrySize * i + kEntryMatrix));
        return out;
    }
    testing::ScopedHostHook yield;
};

TEST(ShotDrawing, CoreAndShellReachTheDrawQueueWithTheCoresFixedPointMatrixInEachView) {
    ShotDrawing w;
    ASSERT_EQ(w.u32(kDrawEntriesUsed), 0u);
    w.call(class37_draw_model, {kPoint, 0x100, 0, kiln::f32_bits(1.0f), 255, 0x3, kiln::f32_bits(0.0f)});
    const std::vector<uint32_t> matrices = w.entry_matrices();
    ASSERT_EQ(matrices.size(), 4u) << "core and shell in views 0 and 1";
    EXPECT_NE(matrices[0], 0u);
    EXPECT_EQ(std::set<uint32_t>(matrices.begin(), matrices.end()).size(), 1u) << "one conversion serves all four";
}

}  // namespace
}  // namespace game
