// A frame of a workload as the workload thread records it: the targets each framebuffer pair is
// drawn into, and the debugger's limits on what is drawn.
#include <gtest/gtest.h>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/workload_thread/workload_gpu.hpp"
#include "lumo_gpu_test.hpp"
#include "match_frames.hpp"

namespace Lumo {
namespace {

using testing::MatchFrames;

// A pair of `width` × `rows` N64 pixels drawn by `draws` rectangles; `depth` makes it test depth.
void addPair(Workload& w, uint32_t address, uint16_t width, uint32_t rows, uint32_t draws, bool depth) {
    w.addFramebufferPair(address, 0, 2, width, address + 0x100000);
    MatchFrames::projection(w, ProjectionType::Rectangle, 0,
                            FixedPointRect(0, 0, int32_t(width) * 4, int32_t(rows) * 4));
    for (uint32_t d = 0; d < draws; d++) {
        DrawCall call;
        call.otherModeL = depth ? 0x10 : 0;
        MatchFrames::draw(w, call);
    }
}

TEST(SetupFramebufferPair, AFramebufferMuchTallerThanTheVIIsDrawnAtHalfScale) {
    struct Case {
        const char* name;
        uint32_t rows;
        uint32_t viHeight;
        float scale;
        uint32_t multiplier;
        float expectedScale;
        uint32_t expectedMultiplier;
    };
    const Case cases[] = {
        {"480 rows under a 240-row VI at scale 4", 480, 240, 4.0f, 4, 2.0f, 2},
        {"a multiplier of 1 stays 1", 480, 240, 4.0f, 1, 2.0f, 1},
        {"359 rows are below 3/2 of 240", 359, 240, 4.0f, 4, 4.0f, 4},
        {"without a VI the limit is 360", 360, 0, 2.0f, 2, 1.0f, 1},
        {"scale 1 is never halved", 480, 240, 1.0f, 1, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workload w;
        w.setVISize(320, c.viHeight);
        addPair(w, 0x80000, 320, c.rows, 1, false);
        WorkloadRenderParams params;
        params.resolutionScale[0] = params.resolutionScale[1] = c.scale;
        params.downsampleMultiplier = c.multiplier;
        FramebufferManager framebuffers;
        RenderTargetManager targets;
        PairTargets out;
        ASSERT_TRUE(setupFramebufferPair(w, 0, params, framebuffers, targets, nullptr, 0, out));
        EXPECT_EQ(out.pairScale[1], c.expectedScale);
        ASSERT_NE(out.colorTarget, nullptr);
        EXPECT_EQ(out.colorTarget->downsampleMultiplier, c.expectedMultiplier);
        EXPECT_EQ(out.colorTarget->resolutionScale[1], c.expectedScale);
        EXPECT_EQ(out.scaledHeight, uint32_t(float(c.rows) * c.expectedScale));
        EXPECT_EQ(out.depthTarget, nullptr);
    }
}

TEST(SetupFramebufferPair, DepthUseEmptyAreasDepthOnlyPairsAndTheExtraTarget) {
    Workload w;
    w.addFramebufferPair(0x80000, 0, 2, 320, 0xA0000);
    w.fbPairs[0].drawCount = 1;  // a draw that covered nothing
    addPair(w, 0x80000, 320, 240, 1, true);
    addPair(w, 0xC0000, 320, 240, 1, false);
    w.fbPairs[2].flags = FramebufferPair::kDepthOnly;
    w.fbPairs[2].depthAddress = 0;
    WorkloadRenderParams params;
    FramebufferManager framebuffers;
    RenderTargetManager targets;
    PairTargets out;
    EXPECT_FALSE(setupFramebufferPair(w, 0, params, framebuffers, targets, nullptr, 0, out));

    ASSERT_TRUE(setupFramebufferPair(w, 1, params, framebuffers, targets, nullptr, 0, out));
    ASSERT_NE(out.depthFramebuffer, nullptr);
    EXPECT_EQ(out.depthFramebuffer->addressStart, 0x180000u) << "the pair's depth image";
    EXPECT_TRUE(out.depthFramebuffer->usedAsDepth);
    EXPECT_EQ(out.framebufferKey.depth, (RenderTargetKey{0x180000, 320, 2, 2}));
    EXPECT_EQ(out.framebufferKey.color, (RenderTargetKey{0x80000, 320, 2, 1}));
    EXPECT_NE(out.depthTarget, nullptr);

    ASSERT_TRUE(setupFramebufferPair(w, 2, params, framebuffers, targets, nullptr, 0, out));
    EXPECT_EQ(out.colorFramebuffer, nullptr);
    EXPECT_EQ(out.colorTarget, nullptr);
    ASSERT_NE(out.depthFramebuffer, nullptr);
    EXPECT_EQ(out.depthFramebuffer->addressStart, 0xC0000u) << "the colour image is the depth buffer";

    // The extra target stands in for the displayed framebuffer's colour target.
    const RenderTargetKey display{0x80000, 320, 2, 1};
    RenderTarget extra(0x80000, 1, {}, false);
    targets.insert(display, &extra);
    ASSERT_TRUE(setupFramebufferPair(w, 1, params, framebuffers, targets, &extra, 3, out));
    EXPECT_EQ(out.colorTarget, &extra);
    EXPECT_EQ(out.framebufferKey.extraTargetId, 3u);
}

class WorkloadProcessingGPU : public testing::LumoWorkerTest {
protected:
    void SetUp() override {
        testing::LumoWorkerTest::SetUp();
        shared.framebufferManager = &framebuffers;
        shared.renderTargetManager = &targets;
        setup.device = device.get();
        setup.worker = worker.get();
        setup.shaderLibrary = library.get();
        gpu = std::make_unique<WorkloadGPU>(shared, setup);
        gpu->createProcessingPass();
        gpu->createWorldPass();
        gpu->createFramebufferRenderer();
        gpu->createFramebufferCache();
        gpu->createQueryPool();
    }
    void TearDown() override {
        gpu.reset();
        framebuffers.destroyTileCopies();
        targets.destroyAll();
        testing::LumoWorkerTest::TearDown();
    }
    void process(Workload& w) {
        gpu->buildMatchSet(0, 0, w);
        WorkloadFrame frame;
        frame.params = &params;
        gpu->processWorkloads(w, frame);
    }

    SharedRenderState shared;
    FramebufferManager framebuffers;
    RenderTargetManager targets;
    WorkloadQueueSetup setup;
    WorkloadRenderParams params;
    std::unique_ptr<WorkloadGPU> gpu;
};

TEST_F(WorkloadProcessingGPU, TheDebuggersLimitsCutThePairsAndTheDrawsCountedOverThem) {
    struct Case {
        const char* name;
        int32_t lastPair;
        int32_t lastDraw;
        uint32_t pairs;
        size_t draws;
    };
    const Case cases[] = {
        {"everything", -1, -1, 4, 20},
        {"pairs 0 to 2", 2, -1, 3, 15},
        {"the eleventh draw is the last", -1, 10, 4, 11},
        {"both", 1, 3, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workload w;
        for (uint32_t p = 0; p < 4; p++) addPair(w, 0x80000 + p * 0x40000, 320, 240, 5, false);
        w.lastPairIndex = c.lastPair;
        w.lastDrawIndex = c.lastDraw;
        process(w);
        EXPECT_EQ(gpu->framebufferRenderer()->pairCount, c.pairs);
        EXPECT_EQ(gpu->framebufferRenderer()->instructions.size(), c.draws);
        EXPECT_EQ(gpu->framesRecorded(), 1u + size_t(&c - cases));
    }
}

TEST_F(WorkloadProcessingGPU, PairsWithoutDepthShareADummyDepthTargetThatOnlyGrows) {
    Workload w;
    addPair(w, 0x80000, 160, 120, 1, false);
    addPair(w, 0xC0000, 320, 200, 1, false);
    params.resolutionScale[0] = params.resolutionScale[1] = 2.0f;
    process(w);
    ASSERT_NE(gpu->dummyDepthTarget(), nullptr);
    EXPECT_EQ(gpu->dummyDepthTarget()->textureWidth, 640u);
    EXPECT_EQ(gpu->dummyDepthTarget()->textureHeight, 400u);
    EXPECT_EQ(gpu->dummyDepthTarget()->usage, 2u);

    Workload small;
    addPair(small, 0x80000, 160, 120, 1, false);
    process(small);
    EXPECT_EQ(gpu->dummyDepthTarget()->textureWidth, 640u) << "never shrinks";
    EXPECT_EQ(gpu->dummyDepthTarget()->textureHeight, 400u);
}

TEST_F(WorkloadProcessingGPU, OperationsOfAPairThatDrewNothingWorkAtTheFramesScale) {
    // Pair 0 draws the framebuffer; pair 1 draws nothing but copies a tile of it, as a pair whose
    // only business is to sample what the one before drew.
    Workload w;
    addPair(w, 0x80000, 320, 240, 1, false);
    w.addFramebufferPair(0xC0000, 0, 2, 320, 0);
    FramebufferTile tile;
    tile.address = 0x80000;
    tile.siz = 2;
    tile.left = 8;
    tile.top = 4;
    tile.right = 40;
    tile.bottom = 20;
    tile.lineWidth = 320;
    constexpr uint64_t kTileId = 0x51;
    w.fbPairs[1].startOperations.push_back(FramebufferOperation::makeCreateTileCopy(kTileId, tile));
    ASSERT_TRUE(w.fbPairs[1].drawColorArea.isNull() || w.fbPairs[1].drawColorArea.isEmpty());
    params.resolutionScale[0] = params.resolutionScale[1] = 2.0f;
    process(w);
    const auto found = framebuffers.tileCopies.find(kTileId);
    ASSERT_NE(found, framebuffers.tileCopies.end());
    EXPECT_FALSE(found->second.invalid);
    EXPECT_EQ(found->second.left, 16u) << "the copy is cut from the target at the frame's scale";
    EXPECT_EQ(found->second.top, 8u);
    EXPECT_EQ(found->second.width, 64u);
    EXPECT_EQ(found->second.height, 32u);
}

}  // namespace
}  // namespace Lumo
