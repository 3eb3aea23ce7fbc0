// The world pass on the GPU against the arithmetic it stands for, done here on the CPU.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/common/transform_math.hpp"
#include "lumo/workload_thread/workload_processors.hpp"
#include "lumo_gpu_test.hpp"
#include "match_frames.hpp"

namespace Lumo {
namespace {

using testing::MatchFrames;

struct Vec4 {
    float v[4];
};

// Multiplies a row vector by the matrix, so row 3 holds the translation: x is p0*m00 + p1*m10 +
// p2*m20 + p3*m30. A fourth component of 1 applies the translation, and 0 leaves it out.
Vec4 times(const float p[4], const float4x4& m) {
    Vec4 out{};
    for (int c = 0; c < 4; c++) out.v[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + p[3] * m.m[3][c];
    return out;
}

// What the pass writes for vertex v: world position, normal, displacement since the previous moment.
struct WorldVertex {
    Vec4 position;
    // The fourth component is 1 for every vertex, with or without a normal.
    Vec4 normal;
    Vec4 displacement;
};

// Computes one vertex from the same arrays the pass reads. Each weight picks a moment along the
// velocity: 1 is the stored position and 0 is one full velocity earlier. With x velocity 0.25,
// weights 0.5 and 0 step x back by 0.125 and 0.25 before the current and previous matrices are
// applied.
WorldVertex reference(const DrawData& data, const std::vector<float4x4>& current, const std::vector<float4x4>& previous,
                      uint32_t v, float curWeight, float prevWeight) {
    const uint32_t m = data.worldIndices[v];
    float now[4], before[4];
    for (int c = 0; c < 3; c++) {
        const float p = data.posFloats[v * 3 + c], d = data.velFloats[v * 3 + c];
        now[c] = p - d * (1.0f - curWeight);
        before[c] = p - d * (1.0f - prevWeight);
    }
    now[3] = before[3] = 1.0f;
    WorldVertex out;
    out.position = times(now, current[m]);
    const Vec4 was = times(before, previous[m]);
    for (int c = 0; c < 4; c++) out.displacement.v[c] = out.position.v[c] - was.v[c];
    // The bytes are stored unsigned but hold signed components, so 224 has to be read as -32.
    const float n[4] = {float(int8_t(data.normColBytes[v * 4])), float(int8_t(data.normColBytes[v * 4 + 1])),
                        float(int8_t(data.normColBytes[v * 4 + 2])), 0.0f};
    out.normal = {{0, 0, 0, 1}};
    if (n[0] != 0 || n[1] != 0 || n[2] != 0) {
        const Vec4 t = times(n, inverseTranspose(current[m]));
        const float length = std::sqrt(t.v[0] * t.v[0] + t.v[1] * t.v[1] + t.v[2] * t.v[2]);
        // A singular matrix turns the normal into a zero vector, and the length check keeps that
        // at zero instead of dividing by zero and producing NaN.
        for (int c = 0; c < 3; c++) out.normal.v[c] = length > 0.0f ? t.v[c] / length : 0.0f;
    }
    return out;
}

class WorldPass : public testing::LumoWorkerTest {};

// Each case builds a workload, uploads it with its matrices, runs the pass once, reads three
// output buffers back and compares them with reference().
TEST_F(WorldPass, MatchesTheCPUArithmeticForEveryVertex) {
    struct Case {
        const char* name;
        uint32_t vertices;
        float curWeight;
        float prevWeight;
    };
    // With both weights at 1 the velocities drop out, so any displacement comes from the matrices
    // alone. The second case brings the velocities in and adds one vertex beyond a full group.
    const Case cases[] = {
        {"64 vertices, one group, both weights 1", 64, 1.0f, 1.0f},
        {"65 vertices, two groups, halfway", 65, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchFrames frames;
        DrawData& data = frames[0].drawData;
        float4x4 spin = multiply(rotationMatrixY(0.7f), testing::translation(1.5f, -2.0f, 0.25f));
        spin.m[0][0] *= 1.5f;  // a non-uniform scale, so the normals need the inverse-transpose
        // Zeroing the z scale makes the determinant zero, so this matrix has no inverse.
        float4x4 singular = float4x4::identity();
        singular.m[2][2] = 0.0f;
        const uint32_t a = MatchFrames::world(data, spin, 0);
        const uint32_t b = MatchFrames::world(data, singular, 0);
        for (uint32_t v = 0; v < c.vertices; v++) {
            const float f = float(v);
            MatchFrames::world(data, float4x4::identity(), 0, {std::sin(f), std::cos(f) * 2.0f, f * 0.05f});
            // Replaces the index the call above gave the new vertex: vertices 2, 5, 8 and so on
            // use the singular matrix, the others the spinning one.
            data.worldIndices.back() = uint16_t(v % 3 == 2 ? b : a);
            data.velFloats[v * 3] = 0.25f;
            data.velFloats[v * 3 + 2] = -0.125f * f / 64.0f;
            // Vertex 3 has no normal; the singular matrix's vertices get a zero inverse-transpose.
            const int8_t normal[3] = {int8_t(v == 3 ? 0 : 100), int8_t(v == 3 ? 0 : int(v) - 32),
                                      int8_t(v == 3 ? 0 : 7)};
            // Vertex 3 uses the invertible matrix, so its missing normal is tested apart from the
            // singular case. The y component runs from -32 at vertex 0 to 32 at vertex 64, which
            // covers both signs and stays within a signed byte.
            std::memcpy(&data.normColBytes[v * 4], normal, 3);
        }
        // Only the vertices added above: the two transforms came with none.
        ASSERT_EQ(data.vertexCount(), c.vertices);
        std::vector<float4x4> current = data.worldTransforms;
        std::vector<float4x4> previous = current;
        // Only the spinning matrix differs from its previous state, by 1 in y. In the first case
        // its vertices are therefore displaced by -1 in y, and those of the singular matrix not at
        // all.
        previous[a] = multiply(spin, testing::translation(0.0f, 1.0f, 0.0f));
        std::vector<float4x4> invT;
        for (const float4x4& m : current) invT.push_back(inverseTranspose(m));

        BufferUploader uploader(device.get());
        data.updateCounts();
        data.uploadBuffers(worker.get(), &uploader);
        data.updateOutputBuffers(device.get(), 0);
        BufferUploader worlds(device.get());
        std::vector<BufferUploader::Upload> uploads(3);
        const std::vector<float4x4>* sources[] = {&current, &previous, &invT};
        const uint32_t pairs[] = {DrawBufferPair::WorldTransforms, DrawBufferPair::PrevWorldTransforms,
                                  DrawBufferPair::InvTWorldTransforms};
        for (int i = 0; i < 3; i++) {
            // The uploads point into the three local vectors, which must stay unchanged until the
            // uploaders have been waited for.
            uploads[size_t(i)].data = reinterpret_cast<const uint8_t*>(sources[i]->data());
            uploads[size_t(i)].end = sources[i]->size();
            uploads[size_t(i)].stride = 64;
            uploads[size_t(i)].bufferFlags = tessera::RenderBufferFlag::STORAGE;
            uploads[size_t(i)].target = &data.bufferPairs[pairs[i]];
        }
        worlds.submit(worker.get(), uploads);

        GPUProcessingPass pass(device.get());
        frames[0].resetSecondPassOffsets();
        pass.prepare(data, c.curWeight, c.prevWeight);
        // Makes sure prepare took in the whole workload, since a shorter run would leave the later
        // vertices unwritten.
        ASSERT_EQ(pass.vertexCount, c.vertices);
        {
            tessera::RenderCommandList* list = worker->commandList.get();
            list->begin();
            // The barriers and copies of both uploaders are recorded ahead of the dispatch in the
            // same list, so the pass reads the finished copies.
            for (BufferUploader* u : {&uploader, &worlds}) u->commandListBeforeBarriers(worker.get());
            for (BufferUploader* u : {&uploader, &worlds}) u->commandListCopyResources(worker.get());
            for (BufferUploader* u : {&uploader, &worlds}) u->commandListAfterBarriers(worker.get());
            pass.dispatch(worker.get(), *library, data.outputBuffers);
            list->end();
            uploader.wait();
            worlds.wait();
            worker->execute();
            worker->wait();
        }
        // Each vertex takes four floats, 16 bytes, and one element beyond the last vertex is read
        // as well: 64 vertices give 1040 bytes. The comparison below stops at the last vertex.
        const uint64_t bytes = uint64_t(c.vertices + 1) * 16;
        std::vector<float> out[3];
        const uint32_t outputs[] = {OutputBufferIndex::WorldPos, OutputBufferIndex::WorldNorm,
                                    OutputBufferIndex::WorldVel};
        for (int i = 0; i < 3; i++) {
            // Checked before the read, so that it can't run past the end of the buffer.
            ASSERT_GE(data.outputBuffers[outputs[i]].capacity, bytes);
            const std::vector<uint8_t> raw = readDeviceBuffer(data.outputBuffers[outputs[i]].buffer.get(), bytes);
            out[i].resize(raw.size() / 4);
            std::memcpy(out[i].data(), raw.data(), raw.size());
        }
        for (uint32_t v = 0; v < c.vertices; v++) {
            const WorldVertex expected = reference(data, current, previous, v, c.curWeight, c.prevWeight);
            const Vec4* parts[] = {&expected.position, &expected.normal, &expected.displacement};
            const char* names[] = {"position", "normal", "displacement"};
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 4; k++)
                    ASSERT_NEAR(out[i][v * 4 + k], parts[i]->v[k], 1e-5f) << names[i] << " of vertex " << v;
        }
        // The loop above allows a small tolerance, whereas these values must be exact. Index 12 is
        // the x of vertex 3, and index 8 further down is the x of vertex 2, the first on the
        // singular matrix.
        EXPECT_EQ(out[1][3 * 4 + 0], 0.0f) << "no normal stays none";
        EXPECT_EQ(out[1][3 * 4 + 3], 1.0f);
        EXPECT_EQ(out[1][2 * 4 + 0], 0.0f) << "a singular world matrix gives no normal";
    }
    // Runs after the loop, so it covers the messages of both cases.
    expectNoValidationMessages();
}

}  // namespace
}  // namespace Lumo
