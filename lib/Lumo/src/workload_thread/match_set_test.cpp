/*
 * Checks how a MatchSet groups one frame's projections and pairs its world transforms with those
 * of the frame before. The build tests fill ring slots by hand, call build and read the groups,
 * lights and scene it leaves. The matching tests run build on both frames, index the earlier
 * frame's transform ids, then call matchWith on the later set and read its match for that slot.
 * Index 0 of the world transforms is taken by a default one, so the first transform a test adds
 * has index 1.
 */
#include "lumo/workload_thread/match_set.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "match_frames.hpp"

namespace Lumo {
namespace {

using testing::MatchFrames;
using testing::translation;

MatrixGroup idGroup(uint32_t id) {
    MatrixGroup g;
    g.id = id;
    g.order = 0;
    return g;
}

// Slot 0 is the previous frame, slot 1 the current one. The previous frame's ids are indexed as its
// own matching would have left them.
struct TwoFrames {
    MatchFrames frames;
    MatchSet previous;
    MatchSet current;

    // Both sets are built before matching, since matchWith reads the previous set as well. The
    // previous frame has to be indexed by hand because it was never the current side of a match;
    // without that its ids pair with nothing. The current frame needs no such call, as matchWith
    // indexes it.
    MatchOutcome match() {
        const uint32_t p = 0, c = 1;
        previous.build(frames.slots, &p, 1);
        current.build(frames.slots, &c, 1);
        MatchSet::indexWorldTransformIds(frames[0]);
        return current.matchWith(nullptr, frames.slots, previous, nullptr);
    }
    // Matches are stored by workload slot and the current frame sits in slot 1. The reference is
    // good until the current set is built again.
    const WorkloadMatch& result() const { return current.workloadMatches[1]; }
};

TEST(MatchSetBuild, RectanglesFormNoGroupsAndEveryBuildLeavesFourFreshMatches) {
    TwoFrames f;
    MatchFrames::projection(f.frames[1], ProjectionType::Rectangle, 0);
    // Set beforehand so that the check for false below shows build resetting it, not just its
    // initial value.
    f.current.matched = true;
    const uint32_t c = 1;
    f.current.build(f.frames.slots, &c, 1);
    EXPECT_TRUE(f.current.perspectiveGroups.empty());
    EXPECT_TRUE(f.current.orthographicGroups.empty());
    ASSERT_EQ(f.current.workloadMatches.size(), 4u);
    for (const WorkloadMatch& m : f.current.workloadMatches) {
        EXPECT_FALSE(m.valid);
        EXPECT_TRUE(m.worldMatches.empty());
    }
    EXPECT_FALSE(f.current.matched);
    EXPECT_EQ(f.current.workloadIndices, std::vector<uint32_t>{1});
}

TEST(MatchSetBuild, EveryBuildStartsTheScenePresetOverFromItsDefaults) {
    TwoFrames f;
    // Each field changed here differs from its default, so a build that left the scene alone would
    // fail the checks below. The other fields checked pin the defaults themselves.
    f.current.scene.enabled = false;
    f.current.scene.estimateAmbientLight = false;
    f.current.scene.tonemapExposure = 2.0f;
    f.current.scene.ambientBaseColor = {1.0f, 1.0f, 1.0f, 0.0f};
    const uint32_t c = 1;
    f.current.build(f.frames.slots, &c, 1);
    const PresetScene& scene = f.current.scene;
    EXPECT_TRUE(scene.enabled);
    EXPECT_TRUE(scene.estimateAmbientLight);
    EXPECT_EQ(scene.ambientLightIntensity, 0.03f);
    EXPECT_EQ(scene.ambientBaseColor, (float4{0.03f, 0.03f, 0.03f, 0.0f}));
    EXPECT_EQ(scene.eyeLightDiffuseColor, (float4{0.008f, 0.008f, 0.008f, 0.0f}));
    EXPECT_EQ(scene.giDiffuseStrength, 1.5f);
    EXPECT_EQ(scene.tonemapExposure, 0.35f);
    EXPECT_EQ(scene.tonemapWhite, 1.05f);
    EXPECT_EQ(scene.minLuminance, 0.3f);
    EXPECT_EQ(scene.lumaUpdateTime, 1.1f);
}

// Two perspective projections in two framebuffer pairs of one workload, with one condition of
// canJoinGroup varied per case. The expected count is 1 when the second joins the first one's
// group and 2 when it opens its own.
TEST(MatchSetBuild, ProjectionsJoinAGroupOnlyWithTheSameCameraAndImage) {
    struct Case {
        const char* name;
        float viewDifference;
        uint16_t secondWidth;
        bool secondUsesDepth;
        size_t groups;
    };
    const Case cases[] = {
        {"equal cameras, one pair with depth and one without", 0.0f, 320, false, 1},
        {"a view 1e-6 apart still joins", 1e-6f, 320, true, 1},
        {"a view 2e-6 apart opens a new group", 2e-6f, 320, true, 2},
        {"a different colour width opens a new group", 0.0f, 640, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchFrames frames;
        Workload& w = frames[0];
        float4x4 shifted = float4x4::identity();
        // One element of the view matrix carries the whole difference, which puts the cases on
        // either side of the limit: 1e-6 joins and 2e-6 does not.
        shifted.m[3][0] = c.viewDifference;
        const uint32_t a = MatchFrames::camera(w.drawData, float4x4::identity(), float4x4::identity());
        const uint32_t b = MatchFrames::camera(w.drawData, shifted, float4x4::identity());
        MatchFrames::projection(w, ProjectionType::Perspective, a);
        MatchFrames::draw(w, DrawCall{});
        w.fbPairs[0].depthRead = 1;
        w.addFramebufferPair(testing::kMatchColorImage, 0, 2, c.secondWidth,
                             c.secondUsesDepth ? testing::kMatchDepthImage : 0x300000);
        MatchFrames::projection(w, ProjectionType::Perspective, b);
        // The first pair reads depth, so depth addresses are compared just in the cases where this
        // is 1. In the first case it is 0, and the second pair may join although it was given
        // another depth address.
        w.fbPairs[1].depthRead = c.secondUsesDepth ? 1 : 0;
        MatchSet set;
        const uint32_t slot = 0;
        set.build(frames.slots, &slot, 1);
        EXPECT_EQ(set.perspectiveGroups.size(), c.groups);
    }
}

TEST(MatchSetBuild, EveryPerspectiveProjectionGetsTheWorkloadsLightsAndOrthographicOnesNone) {
    MatchFrames frames;
    Workload& w = frames[0];
    w.presetLights.resize(3);
    // Marks the last of the three lights, so that finding the radius at index 2 of a projection
    // shows the lights were copied in order, not merely counted.
    w.presetLights[2].pointRadius = 5.0f;
    const uint32_t t = MatchFrames::camera(w.drawData, float4x4::identity(), float4x4::identity());
    MatchFrames::projection(w, ProjectionType::Perspective, t);
    MatchFrames::projection(w, ProjectionType::Perspective, t);
    MatchFrames::projection(w, ProjectionType::Orthographic, t);
    MatchSet set;
    const uint32_t slot = 0;
    set.build(frames.slots, &slot, 1);
    // The two perspective projections share one camera and so one group, yet both must get the
    // lights: they are handed out per ref, not per group. The orthographic one goes to the other
    // list, which the light step does not visit.
    EXPECT_EQ(set.perspectiveGroups.size(), 1u);
    EXPECT_EQ(w.fbPairs[0].projections[0].lightCount, 3u);
    EXPECT_EQ(w.fbPairs[0].projections[1].lightCount, 3u);
    EXPECT_EQ(w.fbPairs[0].projections[1].lights[2].pointRadius, 5.0f);
    EXPECT_EQ(w.fbPairs[0].projections[2].lightCount, 0u);
}

TEST(MatchSetBuild, ARebuildOfTheSameWorkloadKeepsOneCopyOfTheLibrarysLights) {
    // The debugger re-runs a paused workload: each run builds its match set again.
    MatchFrames frames;
    Workload& w = frames[0];
    w.presetLights.resize(2);
    w.presetLights[1].pointRadius = 7.0f;
    const uint32_t t = MatchFrames::camera(w.drawData, float4x4::identity(), float4x4::identity());
    MatchFrames::projection(w, ProjectionType::Perspective, t);
    // This reference stays good through the runs below because no projection is added to the pair
    // after it is taken.
    Projection& projection = w.fbPairs[0].projections[0];
    // One light the frame recorded itself, ahead of the library's.
    projection.addLight(EstimatedLight{});
    projection.lights[0].pointRadius = 3.0f;
    MatchSet set;
    const uint32_t slot = 0;
    // Each run must end at 3 lights. Run 1 adds two to the frame's own one; runs 2 and 3 first
    // take those two off again, 3 - 2 = 1, and then add two. Without that step the count would go
    // 3, 5, 7.
    for (int run = 1; run <= 3; run++) {
        set.build(frames.slots, &slot, 1);
        ASSERT_EQ(projection.lightCount, 3u) << "run " << run;
        EXPECT_EQ(projection.lights[0].pointRadius, 3.0f) << "run " << run << ": the frame's own light stays first";
        EXPECT_EQ(projection.lights[2].pointRadius, 7.0f) << "run " << run;
    }
}

TEST(MatchSetBuild, UsesFreeCameraWhenAnyListedWorkloadEnablesIt) {
    MatchFrames frames;
    MatchSet set;
    // A set that was never built lists no workloads and so answers false.
    EXPECT_FALSE(set.usesFreeCamera(frames.slots));
    const uint32_t slot = 2;
    set.build(frames.slots, &slot, 1);
    EXPECT_FALSE(set.usesFreeCamera(frames.slots));
    // The flag is read from the slot at each call, not stored by build, so the answer changes
    // without a rebuild.
    frames[2].freeCameraEnabled = true;
    EXPECT_TRUE(set.usesFreeCamera(frames.slots));
}

TEST(WorkloadMatching, RunsOfEqualIdsPairInOrderAndTheRestTakeTheLastPrevious) {
    struct Case {
        const char* name;
        std::vector<uint32_t> currentIds;
        std::vector<uint32_t> previousIds;
        // Per current transform (in id order), the previous transform it pairs with, or -1.
        std::vector<int> pairs;
        std::vector<bool> previousUsed;
    };
    // In the first case the third 7 finds no unused partner and takes the last previous one again,
    // so two current transforms share index 1. In the last case 3 and 8 have no counterpart: 3
    // stays unmatched, the previous 8 stays unused, and 7 and 9 pair with indices 0 and 2.
    const Case cases[] = {
        {"7,7,7 over 7,7", {7, 7, 7}, {7, 7}, {0, 1, 1}, {true, true}},
        {"7 over 7,7", {7}, {7, 7}, {0}, {true, false}},
        {"ids walk past each other", {3, 7, 9}, {7, 8, 9}, {-1, 0, 2}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoFrames f;
        DrawData& cur = f.frames[1].drawData;
        DrawData& prev = f.frames[0].drawData;
        // Index 0 is the default transform, automatic, which the id pairing passes over.
        for (uint32_t id : c.currentIds)
            MatchFrames::world(cur, float4x4::identity(), MatchFrames::group(cur, idGroup(id)));
        for (uint32_t id : c.previousIds)
            MatchFrames::world(prev, float4x4::identity(), MatchFrames::group(prev, idGroup(id)));
        f.match();
        const WorkloadMatch& m = f.result();
        ASSERT_TRUE(m.valid);
        EXPECT_EQ(m.previousWorkloadIndex, 0u);
        // The default transform has no id of its own to pair by, and with no draws in these frames
        // nothing else can pair it.
        EXPECT_FALSE(m.worldMatches[0].matched);
        for (size_t i = 0; i < c.pairs.size(); i++) {
            EXPECT_EQ(m.worldMatches[i + 1].matched, c.pairs[i] >= 0) << "transform " << i;
            if (c.pairs[i] >= 0) {
                // The table counts from the first added transform, while the match counts from the
                // default one. Hence the + 1 on both sides: the pair 9 over 9 in the last case is
                // current index 3 with previous index 3.
                EXPECT_EQ(m.worldMatches[i + 1].previousIndex, uint32_t(c.pairs[i] + 1));
            }
        }
        for (size_t i = 0; i < c.previousUsed.size(); i++)
            EXPECT_EQ(m.previousWorldUsed[i + 1], c.previousUsed[i]) << "previous " << i;
    }
}

TEST(WorkloadMatching, TranslationsUpTo256ApartMatch) {
    // The limit is inclusive: 256 still matches and 256.5 does not, although the ids are equal.
    // Both distances are exact as floats, so rounding does not blur the boundary.
    for (const auto& [distance, matched] : {std::pair{256.0f, true}, std::pair{256.5f, false}}) {
        TwoFrames f;
        DrawData& cur = f.frames[1].drawData;
        DrawData& prev = f.frames[0].drawData;
        MatchFrames::world(cur, translation(0, distance, 0), MatchFrames::group(cur, idGroup(5)));
        MatchFrames::world(prev, translation(0, 0, 0), MatchFrames::group(prev, idGroup(5)));
        f.match();
        EXPECT_EQ(f.result().worldMatches[1].matched, matched) << distance;
        // A pair refused for its distance must not mark the previous transform as used either.
        EXPECT_EQ(f.result().previousWorldUsed[1], matched) << distance;
    }
}

TEST(WorkloadMatching, IdZeroNeverInterpolatesAndAutomaticIdsAreLeftToTheDraws) {
    TwoFrames f;
    DrawData& cur = f.frames[1].drawData;
    DrawData& prev = f.frames[0].drawData;
    for (DrawData* data : {&cur, &prev}) {
        // Each frame gets id 0 at index 1 and the automatic id at index 2, in the same order, so
        // equal ids do face each other and it is their special values that keep them apart.
        MatchFrames::world(*data, float4x4::identity(), MatchFrames::group(*data, idGroup(0)));
        MatchFrames::world(*data, float4x4::identity(), MatchFrames::group(*data, idGroup(kAutomaticTransformId)));
    }
    f.match();
    // Index 1, the transform with id 0, is listed as unmatchable. The automatic one at index 2 is
    // not, since draws could still pair it; here there are none, so it stays unmatched as well.
    EXPECT_EQ(f.frames[1].unmatchableTransforms, std::vector<uint32_t>{1});
    EXPECT_FALSE(f.result().worldMatches[1].matched);
    EXPECT_FALSE(f.result().worldMatches[2].matched);
    // Neither special id enters the id index, so a later frame cannot pair with them by id.
    EXPECT_TRUE(f.frames[1].transformIds.empty());
}

TEST(WorkloadMatching, AWorkloadNeverIndexedPairsNothingById) {
    MatchFrames frames;
    for (uint32_t s = 0; s < 2; s++) {
        DrawData& data = frames[s].drawData;
        MatchFrames::world(data, float4x4::identity(), MatchFrames::group(data, idGroup(3)));
    }
    MatchSet previous, current;
    const uint32_t p = 0, c = 1;
    previous.build(frames.slots, &p, 1);
    current.build(frames.slots, &c, 1);
    // TwoFrames is not used here because its match would index slot 0. Left out, the previous
    // frame has no ids to offer, and the equal ids 3 stay unpaired although the matrices are
    // identical.
    current.matchWith(nullptr, frames.slots, previous, nullptr);
    EXPECT_FALSE(current.workloadMatches[1].worldMatches[1].matched);
    EXPECT_EQ(frames[1].transformIds.size(), 1u) << "indexed now, for the next frame";
}

// Each case gives one matched transform its own vertex and texcoord data in both frames, sets the
// two modes of its group, and compares the deltas written, the upload flag and the number of
// uploads.
TEST(WorkloadMatching, VertexAndTexcoordDeltasFollowTheGroupsModes) {
    struct Case {
        const char* name;
        uint8_t vertices;
        uint8_t texcoords;
        std::initializer_list<float> previousPositions;
        std::initializer_list<float> currentPositions;
        std::initializer_list<float> previousTexcoords;
        std::initializer_list<float> currentTexcoords;
        std::vector<float> positionDeltas;
        std::vector<float> texcoordDeltas;
        bool uploaded;
        size_t uploads;
    };
    // Texcoord deltas wrap with a period of 8092 once they pass half of it: 7000 becomes 7000 -
    // 8092 = -1092, while 4046 and -4046, exactly half, are kept. Upload and nonzero delta are
    // separate matters: with texcoord mode 2 the arrays stay zero, yet one upload is expected. In
    // the last case six position floats face three, so the zeros remain and nothing is uploaded.
    const Case cases[] = {
        {"identical positions write no delta", 1, 0, {1, 2, 3}, {1, 2, 3}, {0, 0}, {0, 0}, {0, 0, 0}, {0, 0}, false, 0},
        {"moved positions write current minus previous",
         1,
         0,
         {1, 2, 3},
         {2, 4, 7},
         {0, 0},
         {0, 0},
         {1, 2, 4},
         {0, 0},
         true,
         1},
        {"texcoord mode 2 over moved positions marks but writes nothing",
         0,
         2,
         {1, 2, 3},
         {2, 2, 3},
         {0, 0},
         {5, 5},
         {0, 0, 0},
         {0, 0},
         true,
         1},
        {"a delta of 7000 wraps to 7000 - 8092",
         0,
         1,
         {0, 0, 0},
         {0, 0, 0},
         {0, 0},
         {7000, 10},
         {0, 0, 0},
         {-1092, 10},
         true,
         1},
        {"half the period is left",
         0,
         1,
         {0, 0, 0},
         {0, 0, 0},
         {0, 0},
         {4046, -4046},
         {0, 0, 0},
         {4046, -4046},
         true,
         1},
        {"different vertex counts write nothing",
         1,
         1,
         {1, 2, 3, 4, 5, 6},
         {7, 8, 9},
         {0, 0, 0, 0},
         {1, 1},
         {0, 0, 0},
         {0, 0},
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoFrames f;
        DrawData& cur = f.frames[1].drawData;
        DrawData& prev = f.frames[0].drawData;
        MatrixGroup g = idGroup(9);
        g.vertices = c.vertices;
        g.texcoords = c.texcoords;
        MatchFrames::world(cur, float4x4::identity(), MatchFrames::group(cur, g), c.currentPositions,
                           c.currentTexcoords);
        MatchFrames::world(prev, float4x4::identity(), MatchFrames::group(prev, g), c.previousPositions,
                           c.previousTexcoords);
        const MatchOutcome out = f.match();
        // Holds in the last case too: differing vertex counts suppress the deltas, not the pairing
        // of the transforms.
        EXPECT_TRUE(f.result().worldMatches[1].matched);
        EXPECT_EQ(out.uploaded, c.uploaded);
        EXPECT_EQ(f.current.deltaUploads().size(), c.uploads);
        // The delta arrays have the length of the current frame's data, three position and two
        // texcoord floats, whatever the previous frame held.
        EXPECT_EQ(cur.velFloats, c.positionDeltas);
        EXPECT_EQ(cur.tcVelFloats, c.texcoordDeltas);
    }
}

TEST(WorkloadMatching, DeltaUploadsSendTheWholeArraysAsTypedFloats) {
    TwoFrames f;
    DrawData& cur = f.frames[1].drawData;
    DrawData& prev = f.frames[0].drawData;
    MatrixGroup g = idGroup(9);
    g.vertices = 1;
    g.texcoords = 1;
    MatchFrames::world(cur, float4x4::identity(), MatchFrames::group(cur, g), {1, 1, 1}, {1, 1});
    MatchFrames::world(prev, float4x4::identity(), MatchFrames::group(prev, g), {0, 0, 0}, {0, 0});
    // Both modes are on and both kinds of data moved, so there is one upload for each array.
    ASSERT_TRUE(f.match().uploaded);
    const auto& uploads = f.current.deltaUploads();
    ASSERT_EQ(uploads.size(), 2u);
    // Positions come before texcoords. The target is the buffer pair inside the current frame's
    // draw data, so it is compared by address.
    EXPECT_EQ(uploads[0].target, &cur.bufferPairs[uint32_t(CountedArray::VelFloats)]);
    EXPECT_EQ(uploads[0].end, 3u);
    EXPECT_EQ(uploads[1].target, &cur.bufferPairs[uint32_t(CountedArray::TcVelFloats)]);
    EXPECT_EQ(uploads[1].end, 2u);
    for (const auto& u : uploads) {
        EXPECT_EQ(u.begin, 0u);
        // The range counts floats and the stride is the four bytes of one, so 0 to 3 covers the
        // three position deltas.
        EXPECT_EQ(u.stride, 4u);
        EXPECT_EQ(u.bufferFlags, tessera::RenderBufferFlag::FORMATTED);
        EXPECT_EQ(u.formats, std::vector<tessera::RenderFormat>{tessera::RenderFormat::R32_FLOAT});
    }
}

TEST(WorkloadMatching, AMatchedPreviousSetHandsItsInterpolatorOn) {
    // Three frames in slots 0, 1, 2 of one object moving by 10 each frame: the third frame's
    // interpolator continues the second's, so it knows the last step.
    MatchFrames frames;
    for (uint32_t s = 0; s < 3; s++) {
        DrawData& data = frames[s].drawData;
        MatchFrames::world(data, translation(10.0f * float(s), 0, 0), MatchFrames::group(data, idGroup(4)));
    }
    MatchSet sets[3];
    for (uint32_t s = 0; s < 3; s++) sets[s].build(frames.slots, &s, 1);
    // Frame 0 alone needs this call. Matching set 1 indexes frame 1, which is what lets set 2 pair
    // with it by id afterwards, so the two matches have to run in this order.
    MatchSet::indexWorldTransformIds(frames[0]);
    sets[1].matchWith(nullptr, frames.slots, sets[0], nullptr);
    sets[2].matchWith(nullptr, frames.slots, sets[1], nullptr);
    const TransformInterpolator& second = sets[1].workloadMatches[1].worldMatches[1].interpolator;
    const TransformInterpolator& third = sets[2].workloadMatches[2].worldMatches[1].interpolator;
    EXPECT_FLOAT_EQ(second.lastTranslationDelta.x, 10.0f);
    EXPECT_FLOAT_EQ(third.lastTranslationDelta.x, 10.0f);
    // The deltas alone prove little: the second interpolator started from an unmatched set and
    // also shows 10. The differing slot is what tells a continued history from one begun anew.
    EXPECT_NE(third.currentSlot, second.currentSlot) << "the third push went into the copied history";
}

}  // namespace
}  // namespace Lumo
