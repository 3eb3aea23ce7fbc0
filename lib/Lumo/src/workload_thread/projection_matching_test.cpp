/*
 * Checks how cameras, draws, world transforms, tiles and look-at records pair between two frames
 * built in memory. The matching tests fill a previous and a current workload in separate slots,
 * build a MatchSet over each, call matchWith on the current one and read the outcome from its
 * workloadMatches entry for that slot. Workloads must be complete before build is called. PairSet
 * and scoreTransformPair are also tested directly, and the scrolling test chains several frames so
 * that a match can inherit the one before it.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/common/transform_math.hpp"
#include "lumo/workload_thread/match_set.hpp"
#include "match_context.hpp"
#include "match_frames.hpp"

namespace Lumo {
namespace {

using testing::MatchFrames;
using testing::translation;

// Everything but the id keeps its default, so the id alone decides how the group matches.
MatrixGroup groupWithId(uint32_t id) {
    MatrixGroup g;
    g.id = id;
    return g;
}

// A draw of `triangles` triangles placed by world transform `world`.
DrawCall drawWith(uint32_t world, uint32_t triangles) {
    // The same index as minimum and maximum gives a range of one transform. The other key fields
    // stay at their defaults, so the draw key depends on the triangle count and the transform's id
    // alone.
    DrawCall call;
    call.minWorldMatrix = uint16_t(world);
    call.maxWorldMatrix = uint16_t(world);
    call.triangleCount = triangles;
    return call;
}

// Slot 0 the previous frame and slot 1 the current one, each begun with one perspective camera
// (transforms index 1, identity view and projection) drawn by one projection.
struct GroupFrames {
    MatchFrames frames;
    MatchSet previous;
    MatchSet current;
    // Transforms index of each slot's camera, as later lookups in viewMatches would need it.
    uint32_t camera[2] = {};

    // Leaves both frames with a camera and a projection but no draws; a test adds its draws to
    // cur() and prev() and then calls match().
    GroupFrames() {
        for (uint32_t s = 0; s < 2; s++) {
            camera[s] = MatchFrames::camera(frames[s].drawData, float4x4::identity(), float4x4::identity());
            MatchFrames::projection(frames[s], ProjectionType::Perspective, camera[s]);
        }
    }
    Workload& cur() { return frames[1]; }
    Workload& prev() { return frames[0]; }
    // Builds both sets and matches slot 1 against slot 0. Call it after the last draw has been
    // added. The previous set is built but not matched against anything itself.
    MatchOutcome match() {
        const uint32_t p = 0, c = 1;
        previous.build(frames.slots, &p, 1);
        current.build(frames.slots, &c, 1);
        return current.matchWith(nullptr, frames.slots, previous, nullptr);
    }
    const WorkloadMatch& result() const { return current.workloadMatches[1]; }
};

// The pairs must come out the same whichever way the set drops repeats, and a set must carry
// nothing over from one use to the next.
TEST(PairSet, GivesTheDistinctPairsInOrderWhateverItsRangeAndStartsEmptyAgain) {
    struct Case {
        const char* name;
        size_t rows, columns;
    };
    const Case cases[] = {
        {"pairs kept out by their bits", 8, 8},
        {"an unknown range sorts the repeats out", 0, 0},
        {"past the bits' limit", 2048, 1024},
        {"pairs outside the range given", 2, 2},
    };
    // Seven additions with four distinct pairs: (3, 1) comes three times and (0, 5) twice. All
    // four lie outside the 2 x 2 range of the last case and must still come through.
    const std::vector<IndexPair> added = {{3, 1}, {0, 5}, {3, 1}, {0, 5}, {2, 2}, {0, 4}, {3, 1}};
    const std::vector<IndexPair> expected = {{0, 4}, {0, 5}, {2, 2}, {3, 1}};
    // One set serves all cases, so what a case leaves behind would show up in the next one.
    PairSet set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: the bits the first use set must not hold back the same pairs the second time.
        for (int use = 0; use < 2; use++) {
            set.reset(c.rows, c.columns);
            for (const auto& [x, y] : added) set.add(x, y);
            set.finish();
            EXPECT_EQ(set.pairs, expected) << "use " << use;
        }
    }
}

// Two current cameras compete for a single previous one, so exactly one can pair and the other has
// to stay unmatched.
TEST(ProjectionMatching, TheClosestCameraGroupsPairFirstAndTiesGoToTheLowerIndices) {
    struct Case {
        const char* name;
        float currentX[2];
        float previousX;
        int pairedCurrent;
    };
    // Against a previous camera at 0, positions 40 and 1 make the second one win. Positions 1 and
    // -1 are equally far, so the order of the candidates has to settle it.
    const Case cases[] = {
        {"the closer camera pairs", {40.0f, 1.0f}, 0.0f, 1},
        {"equal scores: the smaller current index", {1.0f, -1.0f}, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchFrames frames;
        uint32_t cams[2];
        for (int i = 0; i < 2; i++) {
            cams[i] = MatchFrames::camera(frames[1].drawData, translation(c.currentX[i], 0, 0), float4x4::identity());
            MatchFrames::projection(frames[1], ProjectionType::Perspective, cams[i]);
        }
        const uint32_t pc =
            MatchFrames::camera(frames[0].drawData, translation(c.previousX, 0, 0), float4x4::identity());
        MatchFrames::projection(frames[0], ProjectionType::Perspective, pc);
        MatchSet previous, current;
        const uint32_t p = 0, s = 1;
        previous.build(frames.slots, &p, 1);
        current.build(frames.slots, &s, 1);
        // Checks the setup: if both cameras fell into one group, the competition between groups
        // would not be tested at all.
        ASSERT_EQ(current.perspectiveGroups.size(), 2u);
        current.matchWith(nullptr, frames.slots, previous, nullptr);
        const WorkloadMatch& m = current.workloadMatches[1];
        EXPECT_TRUE(m.viewMatches[cams[c.pairedCurrent]].matched);
        EXPECT_FALSE(m.viewMatches[cams[1 - c.pairedCurrent]].matched);
    }
}

// Both frames hold one group of five identical cameras. The first can't match, the second matches
// by position, and the other three should then receive a copy of the second's match instead of one
// of their own.
TEST(ProjectionMatching, TheFirstMatchedEntryOfAGroupGivesItsViewMatchToTheEntriesAfterIt) {
    MatchFrames frames;
    uint32_t cams[2][5];
    for (uint32_t s = 0; s < 2; s++) {
        DrawData& data = frames[s].drawData;
        const uint32_t never = MatchFrames::group(data, groupWithId(kNeverInterpolatedId));
        for (uint32_t k = 0; k < 5; k++) {
            // The last argument is a group index, not an id: the first camera gets the
            // never-interpolated group, the others the group at index 0.
            cams[s][k] = MatchFrames::camera(data, float4x4::identity(), float4x4::identity(), k == 0 ? never : 0);
            MatchFrames::projection(frames[s], ProjectionType::Perspective, cams[s][k]);
        }
    }
    MatchSet previous, current;
    const uint32_t p = 0, c = 1;
    previous.build(frames.slots, &p, 1);
    current.build(frames.slots, &c, 1);
    ASSERT_EQ(current.perspectiveGroups.size(), 1u);
    ASSERT_EQ(current.perspectiveGroups[0].size(), 5u);
    current.matchWith(nullptr, frames.slots, previous, nullptr);
    const WorkloadMatch& m = current.workloadMatches[1];
    EXPECT_FALSE(m.viewMatches[cams[1][0]].matched) << "id 0 never matches";
    ASSERT_TRUE(m.viewMatches[cams[1][1]].matched) << "the automatic id matches the entry at its position";
    EXPECT_EQ(m.viewMatches[cams[1][1]].previousIndex, cams[0][1]);
    // Matched by position, entry k would point to cams[0][k]. Pointing to cams[0][1] shows that
    // the match was copied.
    for (uint32_t k = 2; k < 5; k++) {
        EXPECT_TRUE(m.viewMatches[cams[1][k]].matched) << k;
        EXPECT_EQ(m.viewMatches[cams[1][k]].previousIndex, cams[0][1]) << "a copy of the second entry's, " << k;
    }
}

// Draw keys with the sizes given, in key order: current and previous draw counts per key. Each key's
// draws use their own automatic world transform; returns the current transform of each key.
std::vector<uint32_t> addKeys(GroupFrames& f, const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
    // Triangle counts sorted by the key they give, so that sizes[i] lands on the i-th key met.
    std::vector<uint32_t> triangles;
    // Counts 1 to n give each key its own triangle count, the one field in which the draws' keys
    // differ.
    for (uint32_t t = 1; t <= sizes.size(); t++) triangles.push_back(t);
    // For a draw with one transform the id hash starts at 0 and is xored with the id, so it equals
    // the id. That lets the key be computed here without building a frame.
    const auto key = [](uint32_t t) { return drawKeyHash(drawWith(0, t), kAutomaticTransformId); };
    // Matching walks the keys in ascending order and its running total depends on that order, so
    // the sizes must be handed out in the same order.
    std::sort(triangles.begin(), triangles.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    std::vector<uint32_t> currentTransforms;
    for (size_t i = 0; i < sizes.size(); i++) {
        // A separate transform pair per key makes its matched flag show whether that key's draws
        // were compared.
        const uint32_t x = MatchFrames::world(f.cur().drawData, float4x4::identity(), 0);
        const uint32_t y = MatchFrames::world(f.prev().drawData, float4x4::identity(), 0);
        for (uint32_t n = 0; n < sizes[i].first; n++) MatchFrames::draw(f.cur(), drawWith(x, triangles[i]));
        for (uint32_t n = 0; n < sizes[i].second; n++) MatchFrames::draw(f.prev(), drawWith(y, triangles[i]));
        currentTransforms.push_back(x);
    }
    return currentTransforms;
}

// In the third case four keys of 80 x 50 = 4000 pairs each stay under the limit per key and add up
// to 16000. The key of 400 would bring the total to 16400 and is skipped without being counted, so
// the last key's 384 end at 16384 and are accepted.
TEST(ProjectionMatching, DrawPairingIsCappedPerKeyAndPerGroupPair) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        std::vector<bool> processed;
    };
    const Case cases[] = {
        {"65 x 64 = 4160 tests is passed over", {{65, 64}}, {false}},
        {"64 x 64 = 4096 tests is processed", {{64, 64}}, {true}},
        {"after 16000 tests, 400 more are passed over and 384 still fit",
         {{80, 50}, {80, 50}, {80, 50}, {80, 50}, {20, 20}, {16, 24}},
         {true, true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFrames f;
        const std::vector<uint32_t> transforms = addKeys(f, c.sizes);
        f.match();
        for (size_t i = 0; i < transforms.size(); i++)
            EXPECT_EQ(f.result().worldMatches[transforms[i]].matched, c.processed[i]) << "key " << i;
    }
}

// The transforms are identical and automatic, so the triangle count in the draw key is all that
// keeps them apart.
TEST(ProjectionMatching, DrawsWithDifferentTriangleCountsNeverPair) {
    GroupFrames f;
    const uint32_t x = MatchFrames::world(f.cur().drawData, float4x4::identity(), 0);
    const uint32_t y = MatchFrames::world(f.prev().drawData, float4x4::identity(), 0);
    MatchFrames::draw(f.cur(), drawWith(x, 2));
    MatchFrames::draw(f.prev(), drawWith(y, 3));
    f.match();
    EXPECT_FALSE(f.result().worldMatches[x].matched);
}

TEST(ProjectionMatching, MirroredTransformsScoreInvalidAndNeverPairAutomatically) {
    float4x4 mirrored = translation(1, 0, 0);
    // Flipping one axis makes the determinant -1, while the transform it is compared with has 1.
    mirrored.m[0][0] = -1.0f;
    const float4x4 I = float4x4::identity();
    EXPECT_FALSE(scoreTransformPair(mirrored, I, translation(1, 0, 0), I, nullptr).valid);
    // An offset of (3, 4, 0) has length 5. With identity cameras w is 1, so the distance on screen
    // is 5 as well.
    const TransformPairScore same = scoreTransformPair(translation(3, 4, 0), I, translation(0, 0, 0), I, nullptr);
    EXPECT_TRUE(same.valid);
    EXPECT_FLOAT_EQ(same.distance, 5.0f);
    EXPECT_FLOAT_EQ(same.rotationDifference, 0.0f);
    EXPECT_FLOAT_EQ(same.screenDistance, 5.0f);

    // The same pair through a full match: both draws share one key and one position, so nothing
    // but the invalid score can stop the pairing.
    GroupFrames f;
    const uint32_t x = MatchFrames::world(f.cur().drawData, mirrored, 0);
    const uint32_t y = MatchFrames::world(f.prev().drawData, translation(1, 0, 0), 0);
    MatchFrames::draw(f.cur(), drawWith(x, 1));
    MatchFrames::draw(f.prev(), drawWith(y, 1));
    f.match();
    EXPECT_FALSE(f.result().worldMatches[x].matched);
}

// One tiled draw per frame over tile `tile`; `interpolateTiles` sets the transform's tile mode.
void addTiledDraw(Workload& w, const RDPTile& tile, uint8_t tileMode, uint64_t texture = 0) {
    // The tile mode belongs to the world transform's group, so each tiled draw gets a group of its
    // own.
    DrawData& data = w.drawData;
    MatrixGroup g;
    g.tile = tileMode;
    const uint32_t world = MatchFrames::world(data, float4x4::identity(), MatchFrames::group(data, g));
    DrawCall call = drawWith(world, 1);
    call.tileIndex = MatchFrames::rdpTile(data, tile, texture);
    call.tileCount = 1;
    MatchFrames::draw(w, call);
}

// The right edge moves along with the left, so both s coordinates see the same movement, while the
// t coordinates stay at their defaults and don't move.
RDPTile tileAt(float uls, uint32_t masks) {
    RDPTile t;
    t.uls = uls;
    t.lrs = uls + 60.0f;
    t.masks = masks;
    return t;
}

// A delta can only continue if the previous set was itself matched, hence a chain of frames here
// instead of a single pair.
TEST(ProjectionMatching, AMaskedTileKeepsADeltaThatContinuesItsScrolling) {
    // Three frames of a tile with masks 8 (a 32-unit period) whose uls grows by 4, then by 16.
    const float uls[] = {0.0f, 4.0f, 8.0f, 24.0f};
    MatchFrames frames;
    MatchSet sets[2];
    std::vector<float> deltas;
    std::vector<bool> tileDeltas;
    for (uint32_t frame = 0; frame < 4; frame++) {
        const uint32_t slot = frame % 4;
        Workload& w = frames.begin(slot);
        const uint32_t cam = MatchFrames::camera(w.drawData, float4x4::identity(), float4x4::identity());
        MatchFrames::projection(w, ProjectionType::Perspective, cam);
        addTiledDraw(w, tileAt(uls[frame], 8), 1);
        // The two sets take turns: this frame's set is rebuilt while the other still holds last
        // frame's matches, deltas included.
        MatchSet& current = sets[frame % 2];
        current.build(frames.slots, &slot, 1);
        // The first frame has nothing before it and is only built, to serve as the previous set of
        // the second.
        if (frame == 0) continue;
        const MatchOutcome out = current.matchWith(nullptr, frames.slots, sets[(frame + 1) % 2], nullptr);
        ASSERT_TRUE(current.workloadMatches[slot].tileMatches[0].matched);
        deltas.push_back(current.workloadMatches[slot].tileMatches[0].delta[0]);
        tileDeltas.push_back(out.tileDeltas);
    }
    // 4 < 2 x 8 becomes the delta; the next +4 continues it (8 and 4 + 4 agree modulo 32); +16 is
    // not below 16, so the delta stays.
    EXPECT_EQ(deltas, (std::vector<float>{4.0f, 4.0f, 4.0f}));
    // The flag follows the raw movement, so it is true in the last step too, although the jump of
    // 16 left the delta as it was.
    EXPECT_EQ(tileDeltas, (std::vector<bool>{true, true, true}));
}

// `start` is the current left edge minus the delta held before the update. There is no earlier
// match here, so that delta is 0 and a matched tile at 4 starts at 4, whether or not it then takes
// a new delta. Cases that don't pair expect an untouched, zeroed match.
TEST(ProjectionMatching, TilePairingRules) {
    struct Case {
        const char* name;
        RDPTile previous;
        RDPTile current;
        uint8_t tileMode;
        uint64_t previousTexture;
        uint64_t currentTexture;
        bool matched;
        float delta;
        float start;
    };
    const Case cases[] = {
        {"masks 0 never takes a delta", tileAt(0, 0), tileAt(4, 0), 1, 0, 0, true, 0.0f, 4.0f},
        {"a masked move takes it", tileAt(0, 8), tileAt(4, 8), 1, 0, 0, true, 4.0f, 4.0f},
        {"tile mode 0 does not pair", tileAt(0, 8), tileAt(4, 8), 0, 0, 0, false, 0.0f, 0.0f},
        {"mode 2 pairs equal textures", tileAt(0, 8), tileAt(4, 8), 2, 7, 7, true, 4.0f, 4.0f},
        {"mode 2 passes over different textures", tileAt(0, 8), tileAt(4, 8), 2, 7, 8, false, 0.0f, 0.0f},
        {"different clamp modes do not pair",
         [] {
             // Only the previous tile gets another cms value; one differing field is enough to
             // reject the pair.
             RDPTile t = tileAt(0, 8);
             t.cms = 2;
             return t;
         }(),
         tileAt(4, 8), 1, 0, 0, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFrames f;
        addTiledDraw(f.prev(), c.previous, c.tileMode, c.previousTexture);
        addTiledDraw(f.cur(), c.current, c.tileMode, c.currentTexture);
        f.match();
        const TileMatch& m = f.result().tileMatches[0];
        EXPECT_EQ(m.matched, c.matched);
        EXPECT_EQ(m.delta[0], c.delta);
        EXPECT_EQ(m.start[0], c.start);
    }
}

// With no movement the record must still be matched and the flag raised, since the flag reports
// that a pair was found. The step of 0.25 has an exact float value.
TEST(ProjectionMatching, LookAtPairsSetTheirDeltasAndTheFlagEvenWhenUnchanged) {
    for (const float moved : {0.0f, 0.25f}) {
        GroupFrames f;
        for (Workload* w : {&f.prev(), &f.cur()}) {
            DrawData& data = w->drawData;
            RSPLookAt lookAt;
            lookAt.x[0] = (w == &f.cur()) ? 1.0f + moved : 1.0f;
            lookAt.y[1] = 1.0f;
            // An unused record goes in first, so the one under test has index 1 and a wrong index
            // would show up in the checks.
            data.rspLookAts.push_back(RSPLookAt{});
            data.rspLookAts.push_back(lookAt);
            const uint32_t world = MatchFrames::world(data, float4x4::identity(), 0, {0, 0, 0});
            // 1 x 4 + 3 = 7: the low two bits are set on purpose, to show that they are dropped
            // and record 1 is still found.
            data.lookAtIndices.back() = uint16_t(1 * 4 + 3);
            // The face index names the last vertex, the one whose look-at index was just set,
            // because matching reads the record through the draw's first vertex.
            data.faceIndices.push_back(data.vertexCount() - 1);
            DrawCall call = drawWith(world, 1);
            call.geometryMode = 0x20000 | 0x40000;
            call.faceIndicesStart = uint32_t(data.faceIndices.size() - 1);
            MatchFrames::draw(*w, call);
        }
        const MatchOutcome out = f.match();
        EXPECT_TRUE(out.lookAtDeltas) << moved;
        const LookAtMatch& m = f.result().lookAtMatches[1];
        EXPECT_TRUE(m.matched);
        // No draw refers to record 0, so it has to stay unmatched.
        EXPECT_FALSE(f.result().lookAtMatches[0].matched);
        EXPECT_FLOAT_EQ(m.deltaX.x, moved);
        EXPECT_FLOAT_EQ(m.deltaY.y, 0.0f);
    }
}

}  // namespace
}  // namespace Lumo
