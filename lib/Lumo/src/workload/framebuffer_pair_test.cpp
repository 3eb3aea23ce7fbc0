/*
 * Checks the bookkeeping of FramebufferPair, the light estimator and the flush reason texts. Pairs
 * are cleared before use and then fed draws built from raw mode words, and the tests read the
 * public counts and flags directly. Lights are built as raw bytes in the layout the estimator
 * decodes.
 */
#include "lumo/workload/framebuffer_pair.hpp"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

// The cycle type sits in bits 20-21 of the high mode word: 3 is fill and 1 is two-cycle.
constexpr uint32_t kFillCycle = 3u << 20;
constexpr uint32_t kTwoCycle = 1u << 20;
constexpr uint32_t kForceBlend = 0x4000;

// Everything but the mode words keeps its default, including a null scissor.
DrawCall drawWithModes(uint32_t otherModeL, uint32_t otherModeH) {
    DrawCall draw;
    draw.otherModeL = otherModeL;
    draw.otherModeH = otherModeH;
    return draw;
}

TEST(FramebufferPair, LastProjectionIsMatchesOnlyTheLastIndexAndType) {
    FramebufferPair pair;
    pair.clear();
    // With no projection recorded there is no last one to compare, so even index 0 must not match.
    EXPECT_FALSE(pair.lastProjectionIs(0, ProjectionType::Perspective));
    EXPECT_EQ(pair.addProjection(3, ProjectionType::Perspective), 0u);
    EXPECT_TRUE(pair.lastProjectionIs(3, ProjectionType::Perspective));
    EXPECT_FALSE(pair.lastProjectionIs(3, ProjectionType::Orthographic));
    EXPECT_EQ(pair.addProjection(0, ProjectionType::Rectangle), 1u);
    // The perspective projection still exists at index 0, but it is no longer the last one.
    EXPECT_FALSE(pair.lastProjectionIs(3, ProjectionType::Perspective));
}

TEST(FramebufferPair, NullScissorLeavesTheProjectionAreaAndTheFirstRealOneBecomesIt) {
    FramebufferPair pair;
    pair.clear();
    pair.addProjection(0, ProjectionType::Rectangle);
    // A default draw has a null scissor, so the area must stay null and not turn into an empty
    // rectangle at the origin.
    pair.addDrawCall(DrawCall{});
    EXPECT_TRUE(pair.projections[0].scissorArea.isNull());
    DrawCall scissored;
    scissored.scissor = {0, 0, 1280, 960};
    pair.addDrawCall(scissored);
    EXPECT_EQ(pair.projections[0].scissorArea, FixedPointRect(0, 0, 1280, 960));
}

TEST(FramebufferPair, DrawsUpdateDepthFlagsFillStateAndDitherCounts) {
    FramebufferPair pair;
    pair.clear();
    pair.addProjection(0, ProjectionType::Rectangle);
    // Depth bit 0x10 sets only depthRead, and dither mode 2 in bits 6-7 lands in counter 2.
    pair.addDrawCall(drawWithModes(0x10, kFillCycle | (2u << 6)));
    EXPECT_EQ(pair.depthRead, 1);
    EXPECT_EQ(pair.depthWrite, 0);
    EXPECT_EQ(pair.onlyFillRects, 1);
    EXPECT_EQ(pair.ditherModeDrawCounts[2], 1);

    pair.addProjection(1, ProjectionType::Perspective);
    // This draw is in fill mode as well, so only the projection type can turn onlyFillRects off.
    pair.addDrawCall(drawWithModes(0x20, kFillCycle));
    EXPECT_EQ(pair.depthWrite, 1);
    EXPECT_EQ(pair.onlyFillRects, 0) << "a fill draw outside a rectangle projection is not a fill rectangle";
    EXPECT_EQ(pair.drawCount, 2);
}

TEST(FramebufferPair, DrawWithoutAProjectionStillLandsInOne) {
    FramebufferPair pair;
    pair.clear();
    // No addProjection call comes first, so the pair has to create a projection by itself.
    pair.addDrawCall(DrawCall{});
    EXPECT_EQ(pair.projectionCount, 1u);
    EXPECT_EQ(pair.projections[0].drawCallCount, 1u);
}

TEST(FramebufferPair, EmptinessCountsDrawsAndBothOperationLists) {
    FramebufferPair pair;
    pair.clear();
    EXPECT_TRUE(pair.isEmpty());
    pair.endOperations.push_back(FramebufferOperation::makeWriteChanges(0x100, 1));
    EXPECT_FALSE(pair.isEmpty());
    // Empties the end list, so the next check depends on the start list alone.
    pair.clear();
    pair.startOperations.push_back(FramebufferOperation::makeWriteChanges(0x100, 1));
    EXPECT_FALSE(pair.isEmpty());
}

TEST(FramebufferPair, RectsIgnoreMemoryUnlessALoneRectangleBlendsByMemoryAlpha) {
    // Cycle 1 selectors A = 3 (zero) at bits 26-27, M = 2 (blend colour) at 22-23, B = 1 (memory alpha) at 18-19.
    const uint32_t firstCycle = (3u << 26) | (2u << 22) | (1u << 18);
    // The same three selector values for the second cycle, two bits lower each: 24-25, 20-21 and
    // 16-17.
    const uint32_t secondCycle = (3u << 24) | (2u << 20) | (1u << 16);
    struct Case {
        const char* name;
        ProjectionType type;
        uint32_t otherModeL;
        uint32_t otherModeH;
        int draws;
        bool expected;
    };
    // Each row that expects true differs from a blending case in one condition, so a failure
    // points at the condition that broke.
    const Case cases[] = {
        {"one-cycle force-blend rectangle", ProjectionType::Rectangle, firstCycle | kForceBlend, 0, 1, false},
        {"without force-blend no cycle blends", ProjectionType::Rectangle, firstCycle, 0, 1, true},
        {"two draws, whatever their blender", ProjectionType::Rectangle, firstCycle | kForceBlend, 0, 2, true},
        {"not a rectangle", ProjectionType::Perspective, firstCycle | kForceBlend, 0, 1, true},
        {"second cycle counts in two-cycle mode", ProjectionType::Rectangle, secondCycle | kForceBlend, kTwoCycle, 1,
         false},
        {"second cycle ignored in one-cycle mode", ProjectionType::Rectangle, secondCycle | kForceBlend, 0, 1, true},
        {"fill mode blends nothing", ProjectionType::Rectangle, firstCycle | kForceBlend, kFillCycle, 1, true},
    };
    for (const Case& c : cases) {
        FramebufferPair pair;
        pair.clear();
        pair.addProjection(0, c.type);
        // All draws of a case go into the one projection, so two draws make drawCount 2 and end
        // the check early.
        for (int i = 0; i < c.draws; i++) pair.addDrawCall(drawWithModes(c.otherModeL, c.otherModeH));
        EXPECT_EQ(pair.rectsIgnoreMemory(), c.expected) << c.name;
    }
}

TEST(FramebufferPair, ClearKeepsProjectionAndOperationStorage) {
    FramebufferPair pair;
    pair.clear();
    // Five projections make the vector grow from 2 slots to 6, so unused slots exist before the
    // clear.
    for (uint32_t i = 0; i < 5; i++) {
        pair.addProjection(i, ProjectionType::Perspective);
        pair.addDrawCall(DrawCall{});
    }
    pair.startOperations.resize(8);
    const size_t projectionSlots = pair.projections.size();
    // The first projection's draw buffer is remembered by address, which shows later whether it
    // was freed or moved.
    const DrawCall* drawStorage = pair.projections[0].drawCalls.data();
    pair.clear();
    EXPECT_EQ(pair.projectionCount, 0u);
    EXPECT_TRUE(pair.startOperations.empty());
    EXPECT_GE(pair.startOperations.capacity(), 8u);
    // The slot count survives although projectionCount is back to 0.
    EXPECT_EQ(pair.projections.size(), projectionSlots);
    pair.addProjection(0, ProjectionType::Perspective);
    pair.addDrawCall(DrawCall{});
    // The same address proves that neither the projection nor its draw vector was rebuilt.
    EXPECT_EQ(pair.projections[0].drawCalls.data(), drawStorage);
}

// Byte 0 is the point light marker, bytes 1-3 the colour and bytes 9-11 the signed direction; the
// rest stay zero.
RSPLightBytes light(uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z, bool point = false) {
    RSPLightBytes bytes{};
    bytes[0] = point ? 1 : 0;
    bytes[1] = r;
    bytes[2] = g;
    bytes[3] = b;
    bytes[9] = static_cast<uint8_t>(x);
    bytes[10] = static_cast<uint8_t>(y);
    bytes[11] = static_cast<uint8_t>(z);
    return bytes;
}

TEST(LightEstimator, LightsOfOneDirectionMergeWithTheirWeights) {
    // Pure red and pure green each weigh 1, and both point along +Y.
    const RSPLightBytes lights[] = {light(255, 0, 0, 0, 127, 0), light(0, 255, 0, 0, 127, 0)};
    LightEstimator estimator;
    estimator.addDirectionalLight(lights, 0, false);
    estimator.addDirectionalLight(lights, 1, false);
    ASSERT_EQ(estimator.entries.size(), 1u);
    EXPECT_FLOAT_EQ(estimator.entries[0].weight, 2.0f);
    const EstimatedLight estimate = estimator.estimate(2.0f, 100.0f);
    // Weighted colour (1, 1, 0) / weight 2, times intensity 2.
    EXPECT_FLOAT_EQ(estimate.diffuseColor[0], 1.0f);
    EXPECT_FLOAT_EQ(estimate.diffuseColor[1], 1.0f);
    // The direction (0, 1, 0) already has length 1, so the position is the distance along Y.
    EXPECT_FLOAT_EQ(estimate.position[1], 100.0f);
    EXPECT_FLOAT_EQ(estimate.specularColor[0], 0.5f);
}

TEST(LightEstimator, WithoutAUsableLightTheDefaultLightIsEstimated) {
    // By index: 0 is black and so has no weight, 1 has no direction, and 2 is a point light.
    const RSPLightBytes lights[] = {light(0, 0, 0, 0, 127, 0), light(255, 255, 255, 0, 0, 0),
                                    light(255, 255, 255, 127, 0, 0, true)};
    struct Case {
        const char* name;
        std::vector<uint8_t> added;
        bool pointLighting;
    };
    const Case cases[] = {
        {"no entries", {}, false},
        {"only a black light", {0}, false},
        {"a light without direction", {1}, false},
        {"a point light while point lighting", {2}, true},
        {"an index past the lights", {7}, false},
    };
    for (const Case& c : cases) {
        LightEstimator estimator;
        // An empty list adds nothing, and index 7 lies past the three lights and must be ignored.
        for (uint8_t index : c.added) estimator.addDirectionalLight(lights, index, c.pointLighting);
        const EstimatedLight estimate = estimator.estimate(1.0f, 10.0f);
        EXPECT_FLOAT_EQ(estimate.diffuseColor[0], 0.8f) << c.name;
        EXPECT_FLOAT_EQ(estimate.diffuseColor[2], 0.6f) << c.name;
        EXPECT_FLOAT_EQ(estimate.direction[0], 0.5f) << c.name;
        EXPECT_FALSE(std::isnan(estimate.position[0])) << c.name;
        // The default direction (0.5, 1, 0) has length sqrt(0.25 + 1), which puts Y at about 8.94.
        EXPECT_NEAR(estimate.position[1], 10.0f / std::sqrt(1.25f), 1e-5f) << c.name;
    }
}

TEST(LightEstimator, AmbientLightsSumTheirColours) {
    const RSPLightBytes lights[] = {light(51, 102, 0, 0, 0, 0)};
    LightEstimator estimator;
    // The return value is the red channel: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(estimator.addAmbientLight(lights, 0), 0.2f);
    estimator.addAmbientLight(lights, 0);
    // Green is 102 / 255 = 0.4, added twice.
    EXPECT_FLOAT_EQ(estimator.ambientSum[1], 0.8f);
    EXPECT_EQ(estimator.ambientCount, 2u);
}

TEST(FlushReason, UnknownReasonsHaveTheirOwnText) {
    // Reason 5 is the end of the frame; 0 and 9 match no case and reach the default text.
    EXPECT_STREQ(flushReasonText(5), "All display lists were processed.");
    EXPECT_STREQ(flushReasonText(0), "No valid reason provided.");
    EXPECT_STREQ(flushReasonText(9), "No valid reason provided.");
}

}  // namespace
}  // namespace Lumo
