// The vertex-processing passes on the GPU against the CPU reference: positions within 1e-5
// (relative), colours within 1/1024, over random vertices that hit every branch.
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo_gpu_test.hpp"
#include "vertex_reference.hpp"

namespace Lumo {
namespace {

using namespace tessera;
namespace ref = reference;

// Enough for eight groups of 64 in the dispatches below.
constexpr uint32_t kVertices = 512;

bool near(float actual, float expected, float relative) {
    return std::fabs(actual - expected) <= relative * std::max(1.0f, std::fabs(expected));
}

float4x4 randomMatrix(std::mt19937& random, bool perspective) {
    std::uniform_real_distribution<float> entry(-0.5f, 0.5f);
    float4x4 m;
    // All 16 entries are drawn before some are overwritten, so both kinds of matrix use up the
    // same number of draws.
    for (auto& row : m.m) {
        for (float& value : row) value = entry(random);
    }
    m.m[0][3] = m.m[1][3] = 0.0f;
    // A perspective transform keeps every vertex of the scene well in front of the camera (w from
    // about 20 to 180), as a game's camera does; near w = 0 any float arithmetic loses its digits.
    m.m[2][3] = perspective ? 1.0f : 0.0f;
    // World entries stay within 0.5 and coordinates within 50, plus 2 for the velocity, so world z
    // stays within 0.5 * 156 + 0.5 = 78.5. The view-projection then gives w = z + 100, which
    // cannot reach 0.
    m.m[3][3] = perspective ? 100.0f : 1.0f;
    return m;
}

// Builds the same scene for the same generator state. The values depend on the order of the draws,
// so a new draw in the middle changes what follows it. Per vertex there are three floats of
// position and velocity, two of texture coordinate and its velocity, and four colour bytes.
ref::VertexInputs randomScene(std::mt19937& random) {
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> small(-2.0f, 2.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ref::VertexInputs in;
    // Matrices 0 and 1 are perspective ones and 2 is affine, so the vertices meet both kinds.
    for (int i = 0; i < 3; i++) in.viewProj.push_back(randomMatrix(random, i != 2));
    in.viewProj.push_back(randomMatrix(random, true));
    in.viewProj[3].m[3][3] = 0.0f;  // clip w = z: zero for a vertex at z 0
    // As many viewports as view-projection matrices; they must exist before the loop below assigns
    // to them.
    in.viewports.resize(4);
    for (int i = 0; i < 4; i++) in.world.push_back(randomMatrix(random, false));
    for (int i = 0; i < 4; i++) in.viewports[i] = {{160.0f * (i + 1), 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}};
    // Fog indices count from 1, with 0 for no fog: index 1 means the first entry here and index 2
    // the second.
    in.fogs = {{400.0f, -100.0f}, {-250.0f, 300.0f}};
    // Lights: directional, point, a zero direction, point, then ambient ones.
    const auto light = [&](float x, float y, float z, uint32_t kc, uint32_t kl, uint32_t kq) {
        RSPLight l;
        l.posDir[0] = x;
        l.posDir[1] = y;
        l.posDir[2] = z;
        // The colours are the only random part of a light. The braced list below is evaluated from
        // left to right, so the lights take their draws in a fixed order.
        for (float& c : l.col) c = unit(random);
        l.kc = kc;
        l.kl = kl;
        l.kq = kq;
        return l;
    };
    in.lights = {light(0.3f, 0.8f, -0.5f, 0, 0, 0), light(10.0f, -5.0f, 20.0f, 8, 3, 1),
                 light(0.0f, 0.0f, 0.0f, 0, 0, 0),  light(-30.0f, 2.0f, 4.0f, 1, 0, 0),
                 light(0, 0, 0, 0, 0, 0),           light(0, 0, 0, 0, 0, 0)};
    in.lights[4].col[0] = 1.5f;  // a bright ambient light clamps at 1
    // The second entry has a zero vector, which gives the look-at code a direction without length.
    in.lookAts = {{{1, 0, 0}, {0, 1, 0}}, {{0.2f, 0.9f, 0.1f}, {0, 0, 0}}};

    for (uint32_t v = 0; v < kVertices; v++) {
        for (int k = 0; k < 3; k++) {
            in.pos.push_back(coordinate(random));
            in.vel.push_back(small(random));
        }
        for (int k = 0; k < 2; k++) {
            // Texture coordinates reach 2000 either way, far more than positions, which is why
            // their comparison below also has a relative tolerance.
            in.tc.push_back(coordinate(random) * 40.0f);
            in.tcVel.push_back(small(random));
        }
        // The cast keeps the low byte. The process pass reads these bytes both as colours and as
        // signed normals.
        for (int k = 0; k < 4; k++) in.col.push_back(static_cast<uint8_t>(random()));
        // Only matrices 0 to 2 are handed out at random; number 3, with its clip w of z, is kept
        // for vertex 0.
        in.viewProjIndices.push_back(static_cast<uint16_t>(random() % 3));
        in.worldIndices.push_back(static_cast<uint16_t>(random() % 4));
        in.fogIndices.push_back(static_cast<uint16_t>(random() % 3));
        // The 0 is listed twice, so about a third of the vertices get it.
        static const uint16_t lookAts[] = {0, 0, 1, 3, 5, 7};
        in.lookAtIndices.push_back(lookAts[random() % 6]);
        // Lights 0-3 end in an ambient light at 4 (count 5) or 5 (count 2, from light 4).
        switch (random() % 4) {
            // A count of 0 is the case of a vertex without lights.
            case 0:
                in.lightIndices.push_back(0);
                in.lightCounts.push_back(0);
                break;
            case 1:
                in.lightIndices.push_back(0);
                in.lightCounts.push_back(5);
                break;
            // A run of one light is the ambient one alone.
            case 2:
                in.lightIndices.push_back(4);
                in.lightCounts.push_back(1);
                break;
            // Start 3 and count 3 cover lights 3, 4 and 5: the run ends in light 5, and light 4
            // with its zero direction comes before it.
            default:
                in.lightIndices.push_back(3);
                in.lightCounts.push_back(3);
                break;
        }
    }
    // Vertex 0 sits at z 0 under a perspective transform with no motion: its clip w is 0.
    in.viewProjIndices[0] = 3;
    // The identity keeps z at 0 on the way to the view-projection. World matrix 0 is shared, so
    // other vertices that drew index 0 get the identity too.
    in.worldIndices[0] = 0;
    in.world[0] = float4x4::identity();
    in.pos[2] = 0.0f;
    // Without motion in z the position is at z 0 for any weight, so the zero w is met in each
    // round of the process test.
    in.vel[2] = 0.0f;
    in.fogIndices[0] = 1;
    return in;
}

// Holds the buffers and views that the tests bind, and has short helpers that create one and bind
// it in a single call. The helpers return plain pointers that stay good until TearDown.
class VertexProcessing : public testing::LumoGpuTest {
protected:
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    std::vector<std::unique_ptr<RenderBufferFormattedView>> views;

    void TearDown() override {
        // Views go before the buffers they were made from, and both before the base class ends the
        // fixture.
        views.clear();
        buffers.clear();
        LumoGpuTest::TearDown();
    }

    template <typename T>
    RenderBuffer* upload(const std::vector<T>& values, RenderBufferFlags flags) {
        // The vector may move its unique pointers as it grows, but not the buffers themselves, so
        // pointers returned earlier remain usable.
        buffers.push_back(makeDeviceBuffer(values.data(), values.size() * sizeof(T), flags));
        return buffers.back().get();
    }
    RenderBufferFormattedView* view(RenderBuffer* buffer, RenderFormat format) {
        views.push_back(buffer->createBufferFormattedView(format));
        return views.back().get();
    }
    template <typename T>
    void formatted(RenderDescriptorSet* set, uint32_t index, const std::vector<T>& values, RenderFormat format) {
        RenderBuffer* buffer = upload(values, RenderBufferFlag::FORMATTED);
        // A formatted binding needs the view as well as the buffer, since the view holds the
        // element format.
        set->setBuffer(index, buffer, 0, nullptr, view(buffer, format));
    }
    template <typename T>
    void structured(RenderDescriptorSet* set, uint32_t index, const std::vector<T>& values) {
        RenderBuffer* buffer = upload(values, RenderBufferFlag::STORAGE);
        // The stride is the size of the C++ type, so T must have the same layout as the structure
        // in the shader.
        const RenderBufferStructuredView layout = {uint32_t(sizeof(T)), 0};
        set->setBuffer(index, buffer, 0, &layout);
    }
    // Nothing is uploaded here: the buffer gets its contents from the shader. The stride is passed
    // in because there is no C++ element type to take it from.
    RenderBuffer* output(RenderDescriptorSet* set, uint32_t index, uint64_t size, uint32_t stride) {
        buffers.push_back(
            makeBuffer(size, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        const RenderBufferStructuredView layout = {stride, 0};
        set->setBuffer(index, buffers.back().get(), 0, &layout);
        return buffers.back().get();
    }
    // The count is in floats, not in vertices: four per vertex for a position.
    std::vector<float> readFloats(RenderBuffer* buffer, uint64_t count) {
        return testing::asVector<float>(readDeviceBuffer(buffer, count * 4));
    }
};

TEST_F(VertexProcessing, ProcessPassMatchesTheReferenceAtBothEndsOfAFrame) {
    std::mt19937 random(2024);
    const ref::VertexInputs in = randomScene(random);
    // 1 and 0 are the two ends of the frame, and 0.37 lies off the middle, so that exchanged
    // weights would show.
    for (float weight : {1.0f, 0.0f, 0.37f}) {
        // Each weight gets its own descriptor set and fresh buffers, so no result of an earlier
        // round can be read by mistake.
        RSPProcessDescriptorSet set(device.get());
        RenderDescriptorSet* s = set.get();
        formatted(s, set.srcPos, in.pos, RenderFormat::R32_FLOAT);
        formatted(s, set.srcVel, in.vel, RenderFormat::R32_FLOAT);
        formatted(s, set.srcTc, in.tc, RenderFormat::R32_FLOAT);
        formatted(s, set.srcTcVel, in.tcVel, RenderFormat::R32_FLOAT);
        // One buffer under two views: the byte 200 reads as 200 for the colour and as -56 for the
        // normal.
        RenderBuffer* colors = upload(in.col, RenderBufferFlag::FORMATTED);
        s->setBuffer(set.srcCol, colors, 0, nullptr, view(colors, RenderFormat::R8_UINT));
        s->setBuffer(set.srcNorm, colors, 0, nullptr, view(colors, RenderFormat::R8_SINT));
        formatted(s, set.srcViewProjIndices, in.viewProjIndices, RenderFormat::R16_UINT);
        formatted(s, set.srcWorldIndices, in.worldIndices, RenderFormat::R16_UINT);
        formatted(s, set.srcFogIndices, in.fogIndices, RenderFormat::R16_UINT);
        formatted(s, set.srcLightIndices, in.lightIndices, RenderFormat::R16_UINT);
        formatted(s, set.srcLightCounts, in.lightCounts, RenderFormat::R8_UINT);
        formatted(s, set.srcLookAtIndices, in.lookAtIndices, RenderFormat::R16_UINT);
        structured(s, set.rspViewportVector, in.viewports);
        structured(s, set.rspFogVector, in.fogs);
        structured(s, set.rspLightVector, in.lights);
        structured(s, set.rspLookAtVector, in.lookAts);
        structured(s, set.viewProjTransforms, in.viewProj);
        structured(s, set.worldTransforms, in.world);
        // Four floats per vertex for position and colour, two for the texture coordinates.
        RenderBuffer* pos = output(s, set.dstPos, kVertices * 16, 16);
        RenderBuffer* tc = output(s, set.dstTc, kVertices * 8, 8);
        RenderBuffer* col = output(s, set.dstCol, kVertices * 16, 16);

        commandList->begin();
        const RenderBufferBarrier toWrite[] = {{pos, RenderBufferAccessBit::WRITE},
                                               {tc, RenderBufferAccessBit::WRITE},
                                               {col, RenderBufferAccessBit::WRITE}};
        commandList->barriers(RenderBarrierStage::COMPUTE, toWrite, 3, nullptr, 0);
        // The order and size of the members form the layout of the push constants and must match
        // the shader's.
        const struct {
            uint32_t vertexStart, vertexCount;
            float prevFrameWeight, curFrameWeight;
        } constants = {0, kVertices, 0.0f, weight};
        commandList->setPipeline(library->rspProcess.pipeline.get());
        commandList->setComputePipelineLayout(library->rspProcess.pipelineLayout.get());
        commandList->setComputePushConstants(0, &constants);
        commandList->setComputeDescriptorSet(s, 0);
        // Rounds up to whole groups: (512 + 63) / 64 = 8, and 513 vertices would give 9.
        commandList->dispatch((kVertices + 63) / 64, 1, 1);
        // The results can be read back only after the GPU has finished, and the local descriptor
        // set must live until then.
        submitAndWait();

        const std::vector<float> gotPos = readFloats(pos, kVertices * 4);
        const std::vector<float> gotTc = readFloats(tc, kVertices * 2);
        const std::vector<float> gotCol = readFloats(col, kVertices * 4);
        int failures = 0;
        // The limit keeps a broken shader from flooding the log. It is tested once per vertex, so
        // the last vertex can carry the count past 8.
        for (uint32_t v = 0; v < kVertices && failures < 8; v++) {
            const ref::ProcessedVertex expected = ref::processVertex(in, v, weight);
            for (int k = 0; k < 4; k++) {
                if (!near(gotPos[v * 4 + k], expected.pos[k], 1e-5f)) {
                    ADD_FAILURE() << "weight " << weight << " vertex " << v << " position " << k << ": "
                                  << gotPos[v * 4 + k] << " != " << expected.pos[k];
                    failures++;
                }
                // An absolute tolerance, as opposed to the one for positions.
                if (std::fabs(gotCol[v * 4 + k] - expected.col[k]) > 1.0f / 1024.0f) {
                    ADD_FAILURE() << "weight " << weight << " vertex " << v << " colour " << k << ": "
                                  << gotCol[v * 4 + k] << " != " << expected.col[k];
                    failures++;
                }
            }
            // Generated coordinates go through the GPU's arc-cosine, whose precision Vulkan leaves to the
            // implementation: a 256th of a texel is below anything sampling can show.
            for (int k = 0; k < 2; k++) {
                // Either tolerance is enough. 1 / 256 is the wider one up to a value of about 391,
                // where 1e-5 of the value becomes larger.
                if (std::fabs(gotTc[v * 2 + k] - expected.tc[k]) > 1.0f / 256.0f &&
                    !near(gotTc[v * 2 + k], expected.tc[k], 1e-5f)) {
                    ADD_FAILURE() << "weight " << weight << " vertex " << v << " texcoord " << k << ": "
                                  << gotTc[v * 2 + k] << " != " << expected.tc[k];
                    failures++;
                }
            }
        }
        EXPECT_FALSE(std::isnan(gotPos[0]) || std::isinf(gotPos[0])) << "a clip w of 0 divides by 0.000001";
        // Vertex 0 has a clip w of 0, and the substitute value must come out in the fourth
        // component exactly.
        EXPECT_EQ(gotPos[3], 0.000001f);
    }
}

TEST_F(VertexProcessing, WorldPassMatchesTheReference) {
    std::mt19937 random(99);
    ref::VertexInputs in = randomScene(random);
    std::vector<float4x4> invT, prev;
    for (size_t i = 0; i < in.world.size(); i++) {
        // These are unrelated random matrices, not real inverse transposes of the world matrices.
        // That does not matter here, because the pass and the reference get the same ones.
        invT.push_back(randomMatrix(random, false));
        prev.push_back(randomMatrix(random, false));
    }
    // Bytes 4 to 6 are the first three of vertex 1, which this pass reads as its normal.
    in.col[4] = in.col[5] = in.col[6] = 0;  // vertex 1 has no normal
    RSPWorldDescriptorSet set(device.get());
    RenderDescriptorSet* s = set.get();
    formatted(s, set.srcPos, in.pos, RenderFormat::R32_FLOAT);
    formatted(s, set.srcVel, in.vel, RenderFormat::R32_FLOAT);
    formatted(s, set.srcNorm, in.col, RenderFormat::R8_SINT);
    formatted(s, set.srcIndices, in.worldIndices, RenderFormat::R16_UINT);
    structured(s, set.worldMats, in.world);
    structured(s, set.invTWorldMats, invT);
    structured(s, set.prevWorldMats, prev);
    RenderBuffer* pos = output(s, set.dstPos, kVertices * 16, 16);
    RenderBuffer* norm = output(s, set.dstNorm, kVertices * 16, 16);
    RenderBuffer* vel = output(s, set.dstVel, kVertices * 16, 16);
    commandList->begin();
    const RenderBufferBarrier toWrite[] = {
        {pos, RenderBufferAccessBit::WRITE}, {norm, RenderBufferAccessBit::WRITE}, {vel, RenderBufferAccessBit::WRITE}};
    commandList->barriers(RenderBarrierStage::COMPUTE, toWrite, 3, nullptr, 0);
    // Two different weights, neither of them 0, so that mixing up the previous and the current
    // frame changes the result.
    const struct {
        uint32_t vertexStart, vertexCount;
        float prevFrameWeight, curFrameWeight;
    } constants = {0, kVertices, 0.25f, 0.75f};
    commandList->setPipeline(library->rspWorld.pipeline.get());
    commandList->setComputePipelineLayout(library->rspWorld.pipelineLayout.get());
    commandList->setComputePushConstants(0, &constants);
    commandList->setComputeDescriptorSet(s, 0);
    commandList->dispatch((kVertices + 63) / 64, 1, 1);
    submitAndWait();
    // The order position, normal, velocity must agree with the pointers in values below; the
    // output number in a failure message is the index into both.
    const std::vector<float> got[3] = {readFloats(pos, kVertices * 4), readFloats(norm, kVertices * 4),
                                       readFloats(vel, kVertices * 4)};
    int failures = 0;
    for (uint32_t v = 0; v < kVertices && failures < 8; v++) {
        const ref::WorldVertex expected = ref::worldVertex(in, invT, prev, v, 0.25f, 0.75f);
        const std::array<float, 4>* values[3] = {&expected.pos, &expected.norm, &expected.vel};
        for (int o = 0; o < 3; o++) {
            for (int k = 0; k < 4; k++) {
                if (!near(got[o][v * 4 + k], (*values[o])[k], 1e-5f)) {
                    ADD_FAILURE() << "output " << o << " vertex " << v << " component " << k << ": "
                                  << got[o][v * 4 + k] << " != " << (*values[o])[k];
                    failures++;
                }
            }
        }
    }
    // Offset 4 is the start of vertex 1, the one whose normal was cleared above.
    EXPECT_EQ(got[1][4 + 3], 1.0f);
    EXPECT_EQ(got[1][4 + 0], 0.0f) << "a vertex without a normal gets (0, 0, 0, 1)";
}

TEST_F(VertexProcessing, ModifyEditsScreenPositionsAndDepthTestCollapsesHiddenRuns) {
    // Three vertices of x, y, depth and w.
    std::vector<float> screen = {10, 20, 0.5f, 1, 30, 40, 0.25f, 1, 50, 60, 0.75f, 1};
    // Edits are pairs of words, a target and a value. The target is twice the vertex index, plus 1
    // for a depth edit. An x/y value holds x in the upper and y in the lower 16 bits, in quarters:
    // -6 / 4 = -1.5 and 9 / 4 = 2.25.
    const std::vector<uint32_t> edits = {
        1u * 2, (uint32_t(uint16_t(-6)) << 16) | 9u,  // vertex 1: x = -1.5, y = 2.25
        2u * 2 + 1, 0x8000u,                          // vertex 2: depth 0.5
    };
    RSPModifyDescriptorSet modifySet(device.get());
    formatted(modifySet.get(), modifySet.srcModifyPos, edits, RenderFormat::R32_UINT);
    // One buffer serves both passes: the edit writes it and the depth test reads it.
    RenderBuffer* positions = upload(screen, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    const RenderBufferStructuredView float4s = {16, 0};
    modifySet.get()->setBuffer(modifySet.screenPos, positions, 0, &float4s);

    // Background depth 0.5 everywhere: vertex 2 (depth 0.5 after the edit) is hidden, vertex 0 too.
    std::vector<float> background(16 * 16, 0.5f);
    auto depth = makeTexture2D(16, 16, RenderFormat::R32_FLOAT, 0);
    uploadBytes(depth.get(), RenderFormat::R32_FLOAT, 16, 16, background.data());
    // None of these values is 2, so a 2 in the output cannot come from copying.
    const std::vector<uint32_t> sourceIndices = {7, 8, 9, 10, 11, 12};
    RSPVertexTestZDescriptorSet testSet(device.get());
    testSet.get()->setBuffer(testSet.screenPos, positions, 0, &float4s);
    structured(testSet.get(), testSet.srcFaceIndices, sourceIndices);
    // Room for 12 indices, of which the two runs below fill the first 6.
    RenderBuffer* destination = output(testSet.get(), testSet.dstFaceIndices, 12 * 4, 4);
    FramebufferPairDescriptorSet pairSet(device.get());
    pairSet.get()->setTexture(pairSet.depthTexture, depth.get(), RenderTextureLayout::SHADER_READ);

    commandList->begin();
    const RenderBufferBarrier toWrite[] = {{positions, RenderBufferAccessBit::WRITE},
                                           {destination, RenderBufferAccessBit::WRITE}};
    commandList->barriers(RenderBarrierStage::COMPUTE, toWrite, 2, nullptr, 0);
    // Counts edits, not words: the four words above make two edits.
    const uint32_t modifyCount = 2;
    commandList->setPipeline(library->rspModify.pipeline.get());
    commandList->setComputePipelineLayout(library->rspModify.pipelineLayout.get());
    commandList->setComputePushConstants(0, &modifyCount);
    commandList->setComputeDescriptorSet(modifySet.get(), 0);
    commandList->dispatch(1, 1, 1);
    // The depth test must see the edited depths, so the writes of the first dispatch have to be
    // finished before the second reads.
    const RenderBufferBarrier toRead = {positions, RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COMPUTE, &toRead, 1, nullptr, 0);
    // The first run belongs to vertex 2: three indices, read from 0 and written from 0.
    struct {
        float resolutionScale[2];
        uint32_t vertexIndex, srcIndexStart, dstIndexStart, indexCount;
    } test = {{0.25f, 0.25f}, 2, 0, 0, 3};
    commandList->setPipeline(library->rspVertexTestZ.pipeline.get());
    commandList->setComputePipelineLayout(library->rspVertexTestZ.pipelineLayout.get());
    commandList->setComputeDescriptorSet(testSet.get(), 0);
    commandList->setComputeDescriptorSet(pairSet.get(), 1);
    commandList->setComputePushConstants(0, &test);
    commandList->dispatch(1, 1, 1);
    test.vertexIndex = 1;  // depth 0.25 lies in front of 0.5: its run is copied
    test.srcIndexStart = 3;
    test.dstIndexStart = 3;
    // The changed values must be pushed again to reach the second dispatch; pipeline and
    // descriptor sets stay bound. The two runs write separate ranges, 0 to 2 and 3 to 5, and so
    // need no barrier between them.
    commandList->setComputePushConstants(0, &test);
    commandList->dispatch(1, 1, 1);
    submitAndWait();

    // Twelve floats are the three vertices: index 4 is x of vertex 1, and index 10 the depth of
    // vertex 2.
    const std::vector<float> edited = readFloats(positions, 12);
    EXPECT_EQ(edited[4], -1.5f);
    EXPECT_EQ(edited[5], 2.25f);
    EXPECT_EQ(edited[6], 0.25f) << "an x/y edit keeps the depth";
    EXPECT_EQ(edited[10], 0.5f);
    EXPECT_EQ(edited[8], 50.0f) << "a depth edit keeps x";
    const std::vector<float> raw = readFloats(destination, 6);
    std::vector<uint32_t> indices(6);
    // The buffer holds integers that were read as floats. Copying the 24 bytes gets their bits
    // back, where a conversion of the values would not.
    std::memcpy(indices.data(), raw.data(), 24);
    // The hidden run repeats its vertex index three times, which leaves a triangle without area;
    // the visible run is copied as it was.
    EXPECT_EQ(indices, (std::vector<uint32_t>{2, 2, 2, 10, 11, 12}));
}

TEST_F(VertexProcessing, SmoothNormalsSumTheFacesThatTouchAVertexOfTheSameColour) {
    // A square of two triangles facing +z, a triangle facing +x sharing vertex 0's position, and the
    // same triangle again with another colour at vertex 0's corner.
    const std::vector<std::array<float, 4>> positions = {
        {0, 0, 0, 1}, {10, 0, 0, 1}, {10, 10, 0, 1}, {0, 10, 0, 1},  // square
        {0, 0, 0, 1}, {0, 10, 0, 1}, {0, 0, 10, 1},                  // wall through vertex 0 and 3
        {0, 0, 0, 1},                                                // vertex 0's place, other colour
    };
    // All corners start white, so position alone decides which of them match until vertex 7 gets
    // its own colour.
    std::vector<std::array<float, 4>> colors(positions.size(), {1, 1, 1, 1});
    colors[7] = {1, 0, 0, 1};
    // Four triangles: two for the square, 4 5 6 for the wall and 7 1 2 for the red one, which lies
    // on the first half of the square.
    const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 1, 2};
    RSPSmoothNormalDescriptorSet set(device.get());
    structured(set.get(), set.srcWorldPos, positions);
    structured(set.get(), set.srcCol, colors);
    structured(set.get(), set.srcFaceIndices, indices);
    RenderBuffer* normals = output(set.get(), set.dstWorldNorm, positions.size() * 16, 16);
    commandList->begin();
    const RenderBufferBarrier toWrite = {normals, RenderBufferAccessBit::WRITE};
    commandList->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
    // The second constant is the number of indices, 12, and not the number of triangles.
    const uint32_t constants[2] = {0, uint32_t(indices.size())};
    commandList->setPipeline(library->rspSmoothNormal.pipeline.get());
    commandList->setComputePipelineLayout(library->rspSmoothNormal.pipelineLayout.get());
    commandList->setComputePushConstants(0, constants);
    commandList->setComputeDescriptorSet(set.get(), 0);
    commandList->dispatch(1, 1, 1);
    submitAndWait();
    const std::vector<float> got = readFloats(normals, positions.size() * 4);
    // Vertex 1 touches only the two square triangles (+z) and the red one: (0, 0, 1) twice plus the
    // red triangle's own +z normal, still +z.
    EXPECT_NEAR(got[1 * 4 + 2], 1.0f, 1e-6f);
    // Vertex 2 lies on the square only: +z.
    EXPECT_NEAR(got[2 * 4 + 2], 1.0f, 1e-6f);
    // Vertex 6 lies on the wall only; the wall (0,0,0)-(0,10,0)-(0,0,10) faces +x.
    EXPECT_NEAR(got[6 * 4 + 0], 1.0f, 1e-6f);
    // Vertex 0 is white: the two square faces and the wall count, the red triangle does not.
    // Per matching vertex: square faces count 1 each, the wall 1 (vertex 4): (1, 0, 2) normalised.
    EXPECT_NEAR(got[0 * 4 + 0], 1.0f / std::sqrt(5.0f), 1e-5f);
    // About 0.894. If the red triangle counted as well, the sum would be (1, 0, 3) and z about
    // 0.949, far outside the tolerance.
    EXPECT_NEAR(got[0 * 4 + 2], 2.0f / std::sqrt(5.0f), 1e-5f);
    EXPECT_EQ(got[0 * 4 + 3], 1.0f);
}

// Checks the CPU reference itself against values worked out by hand, without a GPU, since the
// tests above are only as good as that reference.
TEST(VertexReference, WorkedExamplesHold) {
    std::mt19937 random(7);
    ref::VertexInputs in = randomScene(random);
    // A vertex at weight 1 sits at its position; at weight 0 at position minus velocity.
    in.viewProj[1] = float4x4::identity();
    // With identity matrices and a default viewport the position comes through unchanged, which
    // the comparisons below count on.
    in.world[1] = float4x4::identity();
    in.viewports[1] = RSPViewport{};
    in.viewProjIndices[5] = 1;
    in.worldIndices[5] = 1;
    // Vertex 5 has its x at 5 * 3 = 15 in the position and velocity arrays.
    EXPECT_FLOAT_EQ(ref::processVertex(in, 5, 1.0f).pos[0], in.pos[15]);
    EXPECT_FLOAT_EQ(ref::processVertex(in, 5, 0.0f).pos[0], in.pos[15] - in.vel[15]);
    // Without fog the vertex alpha stays; fogged behind the camera, alpha is offset / 255.
    in.fogIndices[5] = 0;
    // The alpha byte of vertex 5 is at 5 * 4 + 3 = 23.
    EXPECT_FLOAT_EQ(ref::processVertex(in, 5, 1.0f).col[3], in.col[23] / 255.0f);
    in.fogIndices[5] = 2;
    // Index 17 is z of vertex 5, and -10 puts it behind the camera. Fog index 2 selects the second
    // fog entry, with the offset 300.
    in.pos[17] = -10.0f;
    in.vel[17] = 0.0f;
    EXPECT_FLOAT_EQ(ref::processVertex(in, 5, 1.0f).col[3], 1.0f) << "offset 300 / 255 clamps to 1";
    // Only the ambient light: its colour, clamped to 1.
    in.lightIndices[5] = 4;
    in.lightCounts[5] = 1;
    // The red of light 4 was set to 1.5, so this shows the clamp. The green below was drawn
    // between 0 and 1 and must pass unchanged.
    EXPECT_FLOAT_EQ(ref::processVertex(in, 5, 1.0f).col[0], 1.0f);
    EXPECT_FLOAT_EQ(ref::processVertex(in, 5, 1.0f).col[1], in.lights[4].col[1]);
}

}  // namespace
}  // namespace Lumo
