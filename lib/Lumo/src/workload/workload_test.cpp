/*
 * Checks, without a GPU device, the containers that gather a frame: the workload with its
 * framebuffer pairs and draw data, the store of RAM copies, and the pool of framebuffer changes.
 * Each test builds its own object, so no state passes between tests. The expectations centre on
 * reuse, meaning what a reset or a second request keeps, replaces or clears. Counts and upload
 * marks follow a fixed order: arrays grow, updateCounts reads their sizes, then updateOffsets
 * marks them uploaded.
 */
#include "lumo/workload/workload.hpp"

#include <gtest/gtest.h>

namespace Lumo {
namespace {

// The return value tells whether a new pair was opened. The second call returns false because pair
// 0 holds no work yet, so its images are overwritten in place and the count stays 1. The current
// index is 0 both before and after the first pair, so only fbPairCount tells an empty workload
// from one with a single pair.
TEST(Workload, RepeatedPairWithNothingRecordedIsReusedWithTheNewImages) {
    Workload workload;
    workload.begin(4);
    EXPECT_EQ(workload.id, 4u);
    EXPECT_EQ(workload.currentFramebufferPairIndex(), 0u);
    EXPECT_TRUE(workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    EXPECT_EQ(workload.currentFramebufferPairIndex(), 0u);
    EXPECT_FALSE(workload.addFramebufferPair(0x300000, 0, 3, 640, 0x400000));
    EXPECT_EQ(workload.fbPairCount, 1u);
    EXPECT_EQ(workload.fbPairs[0].colorAddress, 0x300000u);
    EXPECT_EQ(workload.fbPairs[0].colorWidth, 640);
    EXPECT_EQ(workload.fbPairs[0].depthAddress, 0x400000u);
}

// A queued start operation counts as recorded work even without a draw call. Reusing the pair
// would tie that operation to whatever is recorded next, so the same arguments must open pair 1,
// with an empty operation list of its own.
TEST(Workload, PairWithOnlyStartOperationsIsNotReused) {
    Workload workload;
    workload.begin(0);
    workload.addFramebufferPair(0x100000, 0, 2, 320, 0);
    workload.fbPairs[0].startOperations.push_back(FramebufferOperation::makeWriteChanges(0x100000, 1));
    EXPECT_TRUE(workload.addFramebufferPair(0x100000, 0, 2, 320, 0));
    EXPECT_EQ(workload.currentFramebufferPairIndex(), 1u);
    EXPECT_TRUE(workload.fbPairs[1].startOperations.empty());
}

// Arrays that draws index keep one default entry after a reset, while plain vertex arrays become
// empty. The first transform a frame appends therefore lands at index 1, and index 0 stays valid
// for draws that set none.
TEST(Workload, ResetLeavesValidDefaultsAtIndexZero) {
    Workload workload;
    workload.drawData.posFloats.assign(30, 1.0f);
    workload.drawData.viewTransforms.push_back(float4x4{});
    workload.ditherNoiseStrength = 3.0f;
    // Both numbers are nonzero, so the zero checks below can pass only if reset clears the range
    // itself and not just the arrays.
    workload.drawData.range(CountedArray::PosFloats) = {5, 30};
    workload.reset();

    const DrawData& data = workload.drawData;
    EXPECT_TRUE(data.posFloats.empty());
    ASSERT_EQ(data.viewTransforms.size(), 1u);
    EXPECT_EQ(data.viewTransforms[0], float4x4::identity());
    EXPECT_EQ(data.projTransforms[0], float4x4::identity());
    EXPECT_EQ(data.viewProjTransforms[0], float4x4::identity());
    EXPECT_EQ(data.worldTransforms[0], float4x4::identity());
    EXPECT_EQ(data.rspViewports[0].scale[0], 1.0f);
    EXPECT_EQ(data.rspViewports[0].translate[2], 0.0f);
    EXPECT_EQ(data.viewportClipRatios[0], (std::array<int16_t, 4>{1, 1, -1, -1}));
    EXPECT_EQ(data.transformGroups[0], TransformGroup{});
    EXPECT_EQ(data.transformGroups[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(data.worldTransformVertexStarts.size(), 1u);
    EXPECT_EQ(data.viewportOrigins.size(), 1u);
    EXPECT_EQ(data.range(CountedArray::PosFloats).count, 0u);
    EXPECT_EQ(data.range(CountedArray::PosFloats).uploaded, 0u);
    EXPECT_EQ(workload.ditherNoiseStrength, 1.0f);
    EXPECT_GE(workload.fbPairs.capacity(), 2u);
}

// The gap between uploaded and count is the data still to be sent. After the array grows from 9 to
// 12 floats, uploaded stays 9 until updateOffsets runs again, which leaves floats 9 to 11 pending.
TEST(Workload, CountsFollowTheArraysAndOffsetsMarkThemUploaded) {
    Workload workload;
    workload.begin(1);
    DrawData& data = workload.drawData;
    data.posFloats.resize(9);  // three vertices, three floats each
    data.triPosFloats.resize(8);
    data.worldTransforms.push_back(float4x4::identity());
    data.updateCounts();
    EXPECT_EQ(data.range(CountedArray::PosFloats).count, 9u);
    EXPECT_EQ(data.range(CountedArray::TriPosFloats).count, 8u);
    // One default entry plus the one pushed above.
    EXPECT_EQ(data.range(CountedArray::WorldTransforms).count, 2u);
    data.updateOffsets();
    EXPECT_EQ(data.range(CountedArray::PosFloats).uploaded, 9u);
    data.posFloats.resize(12);
    data.updateCounts();
    EXPECT_EQ(data.range(CountedArray::PosFloats).uploaded, 9u);
    EXPECT_EQ(data.range(CountedArray::PosFloats).count, 12u);
}

TEST(Workload, PassOffsetResetsTouchOnlyTheirOwnOutputs) {
    Workload workload;
    // Every output starts nonzero, so a reset that reaches too far shows up as well as one that is
    // missing.
    for (OutputBuffer& output : workload.drawData.outputBuffers) output.used = 64;
    workload.resetFirstPassOffsets();
    EXPECT_EQ(workload.drawData.outputBuffers[OutputBufferIndex::ProcessCol].used, 0u);
    EXPECT_EQ(workload.drawData.outputBuffers[OutputBufferIndex::WorldPos].used, 64u);
    workload.resetSecondPassOffsets();
    EXPECT_EQ(workload.drawData.outputBuffers[OutputBufferIndex::WorldVel].used, 0u);
    EXPECT_EQ(workload.drawData.outputBuffers[OutputBufferIndex::TestZFaceIndices].used, 64u);
}

// A lookup takes the highest position not above the one asked for, at the same address. Position 2
// precedes the first copy at 3 and gives null, 4 finds the copy at 3, and 9 finds the one at 5.
TEST(RDRAMSnapshotStore, LatestEntryAtOrBeforeThePositionWins) {
    RDRAMSnapshotStore store;
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[4] = {5, 6, 7, 8};
    const uint8_t third[4] = {9, 9, 9, 9};
    store.store(3, 0x100, first, 4);
    store.store(5, 0x100, second, 4);
    store.store(5, 0x200, first, 4);
    EXPECT_EQ(store.findLatest(2, 0x100), nullptr);
    EXPECT_EQ(store.getData(*store.findLatest(4, 0x100))[0], 1);
    EXPECT_EQ(store.getData(*store.findLatest(9, 0x100))[0], 5);
    store.store(5, 0x100, third, 4);
    EXPECT_EQ(store.getData(*store.findLatest(5, 0x100))[0], 9) << "a later copy at an equal position wins";
    store.reset();
    EXPECT_EQ(store.findLatest(9, 0x100), nullptr);
    EXPECT_EQ(store.usedBytes(), 0u);
}

// Sizes are rounded up before matching: 33 by 10 becomes 64 by 32, and a request for 40 by 1 falls
// into that same size.
TEST(FramebufferChangePool, FreeChangesAreReusedByKindAndRoundedSize) {
    FramebufferChangePool pool;
    FramebufferChange& first = pool.insertNew(false, 33, 10);
    EXPECT_EQ(first.width, 64u);
    EXPECT_EQ(first.height, 32u);
    EXPECT_EQ(first.id, 1u);
    EXPECT_EQ(pool.takeFree(false, 40, 1), nullptr) << "the only change of that size is in use";
    EXPECT_EQ(pool.insertNew(false, 64, 32).id, 2u);
    // No change has the id 77, so this release must do nothing.
    pool.release(77);
    // The reset frees the changes without discarding them, which is why id 1 can be handed out
    // again below.
    pool.reset();
    EXPECT_EQ(pool.takeFree(true, 64, 32), nullptr) << "depth and colour changes are not interchangeable";
    EXPECT_EQ(pool.takeFree(false, 64, 32)->id, 1u);
    pool.release(1);
    EXPECT_FALSE(pool.find(1)->inUse);
}

}  // namespace
}  // namespace Lumo
