/*
 * Runs the processors on small hand-built frames and compares the blended arrays and the queued
 * uploads with values worked out by hand. Most cases fill a Processed, call params() to build and
 * match its two sets, sometimes overwrite a match entry, and then run process() and upload(). The
 * processors are used without setup(), so nothing is sent to a device and the uploads list can be
 * inspected afterwards. The last tests go through three frames to tell camera cuts from fast
 * movement and check the camera blend by itself.
 */
#include "lumo/workload_thread/workload_processors.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/common/transform_math.hpp"
#include "match_frames.hpp"

namespace Lumo {
namespace {

using testing::MatchFrames;
using testing::translation;

// Compares element by element without stopping at the first difference, so a failure shows the
// whole pattern. A tolerance of 0 asks for equal values.
void expectNear(const float4x4& a, const float4x4& b, float tolerance, const char* name) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << name << " [" << i << "][" << j << "]";
}

// Slot 0 the previous frame, slot 1 the current one; `matched` pairs them.
struct Processed {
    // The params handed out point into these members, so the Processed must outlive them.
    MatchFrames frames;
    MatchSet previous;
    MatchSet current;

    // Call this after the frames are filled: the sets are built from what the slots hold at that
    // moment, and the match entries that tests overwrite exist only afterwards.
    WorkloadProcessorParams params(float weight, bool interpolate) {
        const uint32_t p = 0, c = 1;
        previous.build(frames.slots, &p, 1);
        current.build(frames.slots, &c, 1);
        // Done on the previous frame before matching, which looks up that frame's transforms.
        MatchSet::indexWorldTransformIds(frames[0]);
        if (interpolate) current.matchWith(nullptr, frames.slots, previous, nullptr);
        WorkloadProcessorParams out;
        out.slots = &frames.slots;
        out.currentSet = &current;
        // A null previous set is what makes interpolated() false for every workload.
        out.previousSet = interpolate ? &previous : nullptr;
        out.curFrameWeight = weight;
        // Half a game frame behind the current weight. It goes negative for weights under 0.5,
        // which the tile and look-at processors do not notice, as they read only the current
        // weight.
        out.prevFrameWeight = weight - 0.5f;
        return out;
    }
};

TEST(TileProcessor, MatchedTilesRunFromTheirStartToTheirCurrentCoordinates) {
    // The left edge runs from 10 to 20, so the three weights cover the start, the middle at 15 and
    // the end.
    for (const auto& [weight, expected] : {std::pair{0.0f, 10.0f}, std::pair{0.5f, 15.0f}, std::pair{1.0f, 20.0f}}) {
        Processed f;
        DrawData& data = f.frames[1].drawData;
        RDPTile tile;
        tile.uls = 20.0f;
        tile.lrt = 7.0f;
        MatchFrames::rdpTile(data, tile);
        // A second, equal tile stays unmatched, so the two results differ only through the match.
        MatchFrames::rdpTile(data, tile);
        WorkloadProcessorParams params = f.params(weight, true);
        // Edited after params(), which would otherwise overwrite the entry. The order of start is
        // uls, ult, lrs, lrt, so index 3 belongs to lrt, whose start equals its current 7 and
        // which must therefore stay put at each weight.
        TileMatch& m = f.current.workloadMatches[1].tileMatches[0];
        m.matched = true;
        m.start[0] = 10.0f;
        m.start[3] = 7.0f;
        TileProcessor processor;
        processor.process(params);
        processor.upload(params);
        ASSERT_EQ(data.interpRdpTiles.size(), 2u);
        EXPECT_FLOAT_EQ(data.interpRdpTiles[0].uls, expected) << weight;
        EXPECT_FLOAT_EQ(data.interpRdpTiles[0].lrt, 7.0f);
        EXPECT_FLOAT_EQ(data.interpRdpTiles[1].uls, 20.0f) << "unmatched tiles keep their coordinates";
        ASSERT_EQ(processor.uploads.size(), 1u);
        EXPECT_EQ(processor.uploads[0].target, &data.bufferPairs[DrawBufferPair::RdpTiles]);
        // The end of the range counts tiles, not bytes: both tiles go up, the unmatched one too.
        EXPECT_EQ(processor.uploads[0].end, 2u);
        EXPECT_EQ(processor.uploads[0].stride, 64u);
        EXPECT_EQ(processor.uploads[0].bufferFlags, tessera::RenderBufferFlag::STORAGE);
    }
}

TEST(LookAtProcessor, MatchedVectorsBlendFromCurrentMinusDeltaToCurrent) {
    // At weight 1 nothing is taken off; at weight 0 the whole delta is, which leaves 1 - 0.25 =
    // 0.75 for x and 2 - 1 = 1 for y.
    for (const auto& [weight, expected] : {std::pair{1.0f, 1.0f}, std::pair{0.0f, 0.75f}}) {
        Processed f;
        DrawData& data = f.frames[1].drawData;
        RSPLookAt lookAt;
        lookAt.x[0] = 1.0f;
        lookAt.y[2] = 2.0f;
        data.rspLookAts.push_back(lookAt);
        WorkloadProcessorParams params = f.params(weight, true);
        LookAtMatch& m = f.current.workloadMatches[1].lookAtMatches[0];
        m.matched = true;
        // The deltas have four components, but only the first three are applied.
        m.deltaX = {0.25f, 0, 0, 0};
        m.deltaY = {0, 0, 1.0f, 0};
        LookAtProcessor processor;
        processor.process(params);
        processor.upload(params);
        EXPECT_FLOAT_EQ(data.interpRspLookAts[0].x[0], expected);
        EXPECT_FLOAT_EQ(data.interpRspLookAts[0].y[2], 2.0f - (1.0f - weight));
        ASSERT_EQ(processor.uploads.size(), 1u);
        // Two vectors of three floats: 6 * 4 = 24 bytes.
        EXPECT_EQ(processor.uploads[0].stride, 24u);
    }
}

TEST(WorkloadProcessors, WithoutAPreviousSetTilesAndLookAtsStayAndWorldTransformsGoUpUnblended) {
    Processed f;
    DrawData& data = f.frames[1].drawData;
    MatchFrames::rdpTile(data, RDPTile{});
    data.rspLookAts.push_back(RSPLookAt{});
    MatchFrames::world(data, translation(1, 2, 3), 0);
    WorkloadProcessorParams params = f.params(0.5f, false);
    TileProcessor tiles;
    LookAtProcessor lookAts;
    WorldTransformProcessor worlds;
    // Leftover entries from an imagined earlier frame. upload() has to clear them even when it has
    // nothing new to queue, or stale pointers would stay in the list.
    for (WorkloadProcessor* p : {static_cast<WorkloadProcessor*>(&tiles), static_cast<WorkloadProcessor*>(&lookAts)})
        p->uploads.resize(3);
    tiles.process(params);
    tiles.upload(params);
    lookAts.process(params);
    lookAts.upload(params);
    worlds.process(params);
    worlds.upload(params);
    EXPECT_TRUE(data.interpRdpTiles.empty());
    EXPECT_TRUE(data.interpRspLookAts.empty());
    EXPECT_TRUE(tiles.uploads.empty());
    EXPECT_TRUE(lookAts.uploads.empty());
    EXPECT_TRUE(data.interpWorldTransforms.empty());
    // Two entries although one transform was added: the frame already holds one at index 0, and
    // the added one is at index 1.
    ASSERT_EQ(data.invTWorldTransforms.size(), 2u);
    ASSERT_EQ(worlds.uploads.size(), 3u);
    const BufferPair* targets[] = {&data.bufferPairs[DrawBufferPair::WorldTransforms],
                                   &data.bufferPairs[DrawBufferPair::PrevWorldTransforms],
                                   &data.bufferPairs[DrawBufferPair::InvTWorldTransforms]};
    // The frame's own world transforms are the source for current and previous alike; only the
    // inverse-transposes come from a computed list.
    const void* sources[] = {data.worldTransforms.data(), data.worldTransforms.data(), data.invTWorldTransforms.data()};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(worlds.uploads[size_t(i)].target, targets[i]);
        EXPECT_EQ(worlds.uploads[size_t(i)].data, sources[i]);
        EXPECT_EQ(worlds.uploads[size_t(i)].end, 2u);
    }
    // Inverse-transpose of a translation: the negated translation in the last column.
    EXPECT_FLOAT_EQ(data.invTWorldTransforms[1].m[0][3], -1.0f);
    EXPECT_FLOAT_EQ(data.invTWorldTransforms[1].m[2][3], -3.0f);
}

TEST(WorldTransformProcessor, MatchedTransformsBlendAndUnmatchedOnesStay) {
    Processed f;
    MatrixGroup g;
    g.id = 5;
    g.order = 0;
    g.position = kInterpolateOn;
    // Both frames put their transform in the same group, which lets the matcher pair them. The
    // transform at index 0 has no such group and stays unmatched.
    MatchFrames::world(f.frames[0].drawData, translation(0, 0, 0), MatchFrames::group(f.frames[0].drawData, g));
    DrawData& data = f.frames[1].drawData;
    MatchFrames::world(data, translation(8, 0, 0), MatchFrames::group(data, g));
    WorkloadProcessorParams params = f.params(0.75f, true);
    // Checked first, because without a match the processor copies the current transform and the
    // blend checks below would fail for a reason that has nothing to do with blending.
    ASSERT_TRUE(f.current.workloadMatches[1].worldMatches[1].matched);
    WorldTransformProcessor processor;
    processor.process(params);
    processor.upload(params);
    ASSERT_EQ(data.interpWorldTransforms.size(), 2u);
    expectNear(data.interpWorldTransforms[0], float4x4::identity(), 0, "unmatched current");
    expectNear(data.prevWorldTransforms[0], float4x4::identity(), 0, "unmatched previous");
    // x goes from 0 to 8, so 0.75 gives 6; the previous weight is 0.75 - 0.5 = 0.25 and gives 2.
    expectNear(data.interpWorldTransforms[1], translation(6, 0, 0), 1e-5f, "at 0.75");
    expectNear(data.prevWorldTransforms[1], translation(2, 0, 0), 1e-5f, "at 0.25");
    // The inverse-transpose has to belong to the blended matrix, not to the current frame's, or
    // normals would not fit the drawn pose.
    expectNear(data.invTWorldTransforms[1], inverseTranspose(translation(6, 0, 0)), 1e-5f, "inverse-transpose");
    // Equal pointers show that the upload refers to the blended array itself, which must stay in
    // place until it is sent.
    EXPECT_EQ(processor.uploads[0].data, reinterpret_cast<const uint8_t*>(data.interpWorldTransforms.data()));
    EXPECT_EQ(processor.uploads[1].data, reinterpret_cast<const uint8_t*>(data.prevWorldTransforms.data()));
}

TEST(WorldTransformProcessor, ASingularWorldMatrixUploadsAZeroInverseTranspose) {
    float4x4 flat = float4x4::identity();
    flat.m[1][1] = 0.0f;  // flattened onto the ground: no inverse
    // The determinant is 0 here, and the result must be plain zeros without infinities or NaN.
    const float4x4 out = inverseTranspose(flat);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(out.m[i][j], 0.0f) << i << "," << j;
}

TEST(GPUProcessingPass, PrepareTakesTheVerticesSinceTheLastDispatch) {
    MatchFrames frames;
    DrawData& data = frames[0].drawData;
    // Nine floats are three vertices of x, y and z. The null device below limits prepare() to its
    // counters.
    MatchFrames::world(data, float4x4::identity(), 0, {0, 0, 0, 1, 1, 1, 2, 2, 2});
    GPUProcessingPass pass(nullptr);
    pass.prepare(data, 0.5f, 0.25f);
    EXPECT_EQ(pass.vertexStart, 0u);
    EXPECT_EQ(pass.vertexCount, 3u);
    EXPECT_EQ(pass.curFrameWeight, 0.5f);
    EXPECT_EQ(pass.prevFrameWeight, 0.25f);
    // Three vertices at 16 bytes each are 48 bytes in each of the three outputs.
    for (uint32_t o : {OutputBufferIndex::WorldPos, OutputBufferIndex::WorldNorm, OutputBufferIndex::WorldVel})
        EXPECT_EQ(data.outputBuffers[o].used, 48u);
    // The second call starts at 48 / 16 = 3, where the first one ended, finds no further vertices
    // and so claims no more space.
    pass.prepare(data, 1.0f, 0.5f);
    EXPECT_EQ(pass.vertexStart, 3u);
    EXPECT_EQ(pass.vertexCount, 0u) << "no new vertices";
    EXPECT_EQ(data.outputBuffers[OutputBufferIndex::WorldPos].used, 48u);
    static_assert(offsetof(GPUProcessingPass, curFrameWeight) == 12, "the push constants are the first 16 bytes");
}

// A camera drawn by one projection into the workload's pair, with what the aspect test reads.
struct AspectCase {
    const char* name;
    // Goes into the matrix group's aspect field; 0 is the automatic choice, where the viewport and
    // the drawn area decide.
    uint8_t mode;
    float aspectScale;
    FixedPointRect drawn;
    int16_t origin;
    // Factor expected on column 0 of the projection: 1 leaves it alone, and 0.75 is 1 / (4/3).
    float expected;
};

TEST(ViewTransformProcessor, TheAspectCorrectionNarrowsOnlyWhatItShould) {
    // The rectangle counts quarter pixels, so 1280 x 960 is the whole 320 x 240 image.
    const FixedPointRect full(0, 0, 1280, 960);
    // Each automatic case that keeps its projection changes one input of the full-screen case,
    // either the origin or the drawn rectangle, so each condition is tested alone.
    const AspectCase cases[] = {
        {"aspect scale 1 changes nothing", 2, 1.0f, full, 0x800, 1.0f},
        {"mode 2 at 4/3 narrows by 0.75", 2, 4.0f / 3.0f, full, 0x800, 0.75f},
        {"mode 1 keeps", 1, 4.0f / 3.0f, full, 0x800, 1.0f},
        {"automatic: a full-screen 3D viewport", 0, 4.0f / 3.0f, full, 0x800, 0.75f},
        {"automatic: a viewport at another origin", 0, 4.0f / 3.0f, full, 0x400, 1.0f},
        {"automatic: a split-screen half", 0, 4.0f / 3.0f, FixedPointRect(0, 0, 640, 480), 0x800, 1.0f},
        {"automatic: taller than wide", 0, 4.0f / 3.0f, FixedPointRect(0, 0, 400, 960), 0x800, 1.0f},
    };
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Processed f;
        Workload& w = f.frames[1];
        DrawData& data = w.drawData;
        MatrixGroup g;
        g.aspect = c.mode;
        float4x4 projection = float4x4::identity();
        // An entry off the diagonal in column 0 shows that the whole column is scaled and not just
        // m[0][0].
        projection.m[1][0] = 2.0f;
        const uint32_t t = MatchFrames::camera(data, translation(0, 0, -5), projection, MatchFrames::group(data, g));
        data.viewportOrigins[t] = c.origin;
        // A viewport over the whole 320 x 240 image.
        data.rspViewports[t] = RSPViewport{{160, -120, 1}, {160, 120, 0}};
        MatchFrames::projection(w, ProjectionType::Perspective, t, c.drawn);
        // The split-screen pair's scissor also covers the other half.
        w.fbPairs[0].scissorArea.merge(full);
        WorkloadProcessorParams params = f.params(1.0f, false);
        // Set after params(), which returns a fresh structure.
        params.aspectScale = c.aspectScale;
        ViewTransformProcessor processor;
        processor.process(params);
        for (int r = 0; r < 4; r++) {
            EXPECT_FLOAT_EQ(data.displayProjTransforms[t].m[r][0], projection.m[r][0] * c.expected) << r;
            EXPECT_FLOAT_EQ(data.displayViewProjTransforms[t].m[r][0], data.viewProjTransforms[t].m[r][0] * c.expected)
                << r;
            // Column 1 must come through unchanged, since the correction is horizontal only.
            EXPECT_FLOAT_EQ(data.displayViewProjTransforms[t].m[r][1], data.viewProjTransforms[t].m[r][1]) << r;
        }
        // With no previous set there is nothing to blend from, so the previous view-projection
        // equals the displayed one, correction included.
        expectNear(data.prevViewProjTransforms[t], data.displayViewProjTransforms[t], 0, "no previous set");
    }
}

TEST(ViewTransformProcessor, TheFreeCameraReplacesItsGroupsCameraAndDrawsWithTheProduct) {
    Processed f;
    Workload& w = f.frames[1];
    DrawData& data = w.drawData;
    const uint32_t t0 = MatchFrames::camera(data, float4x4::identity(), float4x4::identity());
    MatchFrames::projection(w, ProjectionType::Perspective, t0);
    MatchFrames::draw(w, DrawCall{});
    // A second framebuffer pair with its own projection, which gives the set a second perspective
    // group for the free camera to pick.
    w.addFramebufferPair(0x400000, 0, 2, 320, 0);
    const uint32_t t1 = MatchFrames::camera(data, translation(0, 0, 9), float4x4::identity());
    MatchFrames::projection(w, ProjectionType::Perspective, t1);
    w.freeCameraEnabled = true;
    w.freeCameraGroup = 1;
    w.freeCameraView = translation(1, 2, 3);
    w.freeCameraProjection = float4x4::identity();
    // With this entry the product differs from the view alone and from the product in reverse
    // order, so the check below pins down both.
    w.freeCameraProjection.m[2][3] = 1.0f;
    WorkloadProcessorParams params = f.params(1.0f, false);
    // The free camera refers to group 1, so that group has to exist for the checks to mean
    // anything.
    ASSERT_EQ(f.current.perspectiveGroups.size(), 2u);
    ViewTransformProcessor processor;
    processor.process(params);
    processor.upload(params);
    expectNear(data.displayViewTransforms[t0], float4x4::identity(), 0, "group 0 keeps its camera");
    expectNear(data.displayViewTransforms[t1], w.freeCameraView, 0, "group 1 view");
    expectNear(data.displayViewProjTransforms[t1], multiply(w.freeCameraView, w.freeCameraProjection), 0,
               "group 1 view-projection");
    ASSERT_EQ(processor.uploads.size(), 1u);
    EXPECT_EQ(processor.uploads[0].target, &data.bufferPairs[DrawBufferPair::DisplayViewProjTransforms]);
    // The upload covers the whole array, not just the camera that was replaced.
    EXPECT_EQ(processor.uploads[0].end, data.viewProjTransforms.size());
}

TEST(ViewTransformProcessor, AMatchedCameraBlendsBetweenTheTwoFrames) {
    Processed f;
    for (uint32_t s = 0; s < 2; s++) {
        Workload& w = f.frames[s];
        const uint32_t t =
            MatchFrames::camera(w.drawData, translation(s == 0 ? 0.0f : 10.0f, 0, 0), float4x4::identity());
        MatchFrames::projection(w, ProjectionType::Perspective, t);
    }
    WorkloadProcessorParams params = f.params(0.75f, true);
    ASSERT_TRUE(f.current.workloadMatches[1].viewMatches[1].matched);
    ViewTransformProcessor processor;
    processor.process(params);
    const DrawData& data = f.frames[1].drawData;
    // Between 0 and 10 the weights 0.75 and 0.25 give 7.5 and 2.5. The projection is the identity,
    // so the view-projection has the same numbers as the view.
    expectNear(data.displayViewTransforms[1], translation(7.5f, 0, 0), 1e-4f, "view at 0.75");
    expectNear(data.prevViewTransforms[1], translation(2.5f, 0, 0), 1e-4f, "view at 0.25");
    expectNear(data.displayViewProjTransforms[1], translation(7.5f, 0, 0), 1e-4f, "view-projection at 0.75");
}

// Three game frames of one camera (slots 0 to 2); the frames drawn between the last two either blend
// the two cameras or, across a cut to another shot, show the newest camera alone.
TEST(ViewTransformProcessor, ACameraCutIsShownAsTheNewCameraNeverABlend) {
    struct Case {
        const char* name;
        float4x4 views[3];
        bool cut;
    };
    const float4x4 turned = rotationMatrixY(1.5707964f);
    // A step is judged against the one before it: 300 after 300 is steady movement, 300 after 5 is
    // a cut. From standing, a step of 15 is still a glide while one of about 220 is a cut, and a
    // quarter turn is a cut even though the camera moves just 1 further.
    const Case cases[] = {
        {"a camera keeping its pace", {translation(0, 0, 0), translation(10, 0, 0), translation(20, 0, 0)}, false},
        {"a fast camera keeping its pace",
         {translation(0, 0, 0), translation(300, 0, 0), translation(600, 0, 0)},
         false},
        {"a camera that starts gliding", {translation(0, 0, 0), translation(0, 0, 0), translation(0, 0, 15)}, false},
        {"a jump far beyond its last step", {translation(0, 0, 0), translation(5, 0, 0), translation(5, 0, 300)}, true},
        {"a jump from standing", {translation(0, 0, 0), translation(0, 0, 0), translation(-200, 10, 90)}, true},
        {"a quarter turn in one frame",
         {translation(0, 0, 0), translation(1, 0, 0), multiply(translation(2, 0, 0), turned)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchFrames frames;
        for (uint32_t s = 0; s < 3; s++)
            MatchFrames::projection(frames[s], ProjectionType::Perspective,
                                    MatchFrames::camera(frames[s].drawData, c.views[s], float4x4::identity()));
        MatchSet sets[3];
        for (uint32_t s = 0; s < 3; s++) sets[s].build(frames.slots, &s, 1);
        // The first two frames are matched before the last two, so that the earlier step is known
        // when the newest one is judged.
        sets[1].matchWith(nullptr, frames.slots, sets[0], nullptr);
        const MatchOutcome outcome = sets[2].matchWith(nullptr, frames.slots, sets[1], nullptr);
        EXPECT_EQ(outcome.cameraCut, c.cut);
        WorkloadProcessorParams params;
        params.slots = &frames.slots;
        params.currentSet = &sets[2];
        params.previousSet = &sets[1];
        // Halfway between the last two frames, with the previous weight exactly on the older of
        // them.
        params.curFrameWeight = 0.5f;
        params.prevFrameWeight = 0.0f;
        ViewTransformProcessor processor;
        processor.process(params);
        const DrawData& data = frames[2].drawData;
        if (c.cut) {
            // Across a cut both views are the newest camera, so neither the picture nor the motion
            // derived from it mixes the two shots.
            expectNear(data.displayViewTransforms[1], c.views[2], 1e-4f, "view between the frames");
            expectNear(data.prevViewTransforms[1], c.views[2], 1e-4f, "view at the previous frame's moment");
        } else {
            // A halfway view that equalled the newest camera would mean that no blending took
            // place.
            EXPECT_GT(matrixDifference(data.displayViewTransforms[1], c.views[2]), 1e-3f) << "not blended";
            expectNear(data.prevViewTransforms[1], c.views[1], 1e-3f, "view at the previous frame's moment");
        }
    }
}

TEST(InterpolateCamera, ATranslatedCameraMovesLinearlyAndKeepsItsEnds) {
    // Both ends share one rotation, so only the position changes: at 0.25 x is -1 + 0.25 * (-4) =
    // -2 and y is 0.25 * 2 = 0.5.
    const float4x4 rotation = rotationMatrixY(0.5f);
    const float4x4 A = multiply(translation(-1, 0, 0), rotation);
    const float4x4 B = multiply(translation(-5, 2, 0), rotation);
    float4x4 out;
    interpolateCamera(out, A, B, 0.0f);
    expectNear(out, A, 1e-5f, "t = 0");
    interpolateCamera(out, A, B, 1.0f);
    expectNear(out, B, 1e-5f, "t = 1");
    interpolateCamera(out, A, B, 0.25f);
    expectNear(out, multiply(translation(-2, 0.5f, 0), rotation), 1e-5f, "t = 0.25");
}

}  // namespace
}  // namespace Lumo
