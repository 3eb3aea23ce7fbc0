// The box filter and the bloom passes on the GPU against a CPU reference.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"
#include "rgba_image.hpp"

namespace Lumo {
namespace {

using namespace tessera;

using Image = testing::RgbaImage;

// The engine comes in by reference and advances, so a test gets repeatable images only from a
// fixed seed and a fixed order of calls. Every texel takes four draws, whichever branch it takes.
// A vivid texel has red of at least 0.9 and green of at most 0.02, so its saturation is at least
// (0.9 - 0.02) / 0.9 = 0.978, above the 0.94 at which the extraction weight levels off.
Image randomImage(int width, int height, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Image image{width, height, std::vector<float>(size_t(width) * height * 4)};
    for (size_t i = 0; i < image.texels.size(); i += 4) {
        // Half the texels saturated and bright, so that extraction has something to keep.
        const bool vivid = (i / 4) % 2 == 0;
        image.texels[i] = vivid ? 0.9f + 0.1f * unit(random) : unit(random);
        image.texels[i + 1] = vivid ? 0.02f * unit(random) : unit(random);
        image.texels[i + 2] = unit(random);
        image.texels[i + 3] = unit(random);
    }
    return image;
}

// Needs e0 < e1, since equal edges would divide by zero. The clamp makes the result exactly 0
// below e0 and 1 above e1; halfway, as in smoothstep(0.2, 0.5, 0.35), t is 0.5 and so is the
// result.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Computes one output texel of the pass chosen by mode: 0 extracts, 1 halves, 2 blurs along x and
// anything else blurs along y. Alpha starts at 1 and no branch touches it, so the input's alpha
// never reaches the result. The blur asks for coordinates up to six texels outside the image, so
// it relies on in.at accepting them.
std::array<float, 4> bloomTexel(const Image& in, int outWidth, int outHeight, uint32_t mode, int px, int py) {
    std::array<float, 4> result = {0, 0, 0, 1};
    if (mode == 0) {
        const float scale[2] = {float(in.width) / float(outWidth), float(in.height) / float(outHeight)};
        // The number of samples per axis follows the shrink factor, rounded up and held between 1
        // and 6. From 40 to 13 columns the scale is 3.08, which gives 4 samples; at equal sizes it
        // is 1, which gives one.
        const int k[2] = {std::clamp(int(std::ceil(scale[0])), 1, 6), std::clamp(int(std::ceil(scale[1])), 1, 6)};
        for (int j = 0; j < k[1]; j++) {
            for (int i = 0; i < k[0]; i++) {
                // Samples sit at the centres of k equal parts of the output texel, then truncate
                // to an input texel. For px = 0 with scale 3.08 and k = 4 they land on columns 0,
                // 1, 1 and 2, so column 1 counts twice; the reference has to repeat this to agree
                // with the GPU.
                const int x = int((px + (i + 0.5f) / k[0]) * scale[0]);
                const int y = int((py + (j + 0.5f) / k[1]) * scale[1]);
                const float* c = in.at(x, y);
                const float maxc = std::max({c[0], c[1], c[2]});
                const float minc = std::min({c[0], c[1], c[2]});
                // Saturation and brightness both have to pass their ramps. Dividing by maxc scales
                // a fully kept colour until its brightest channel is 1: red 0.9 with weight 1 /
                // 0.9 becomes 1. The 0.001 floor keeps black texels from dividing by zero.
                const float weight = smoothstep(0.84f, 0.94f, (maxc - minc) / std::max(maxc, 0.001f)) *
                                     smoothstep(0.2f, 0.5f, maxc) / std::max(maxc, 0.001f);
                for (int ch = 0; ch < 3; ch++) result[ch] += c[ch] * weight;
            }
        }
        // Divides by the number of samples, not by the sum of weights, so rejected texels darken
        // the result.
        for (int ch = 0; ch < 3; ch++) result[ch] /= float(k[0] * k[1]);
    } else if (mode == 1) {
        for (int d = 0; d < 4; d++) {
            // The two bits of d pick the column and the row of a 2 by 2 block: d = 2 reads (0, 1),
            // d = 3 reads (1, 1).
            const float* c = in.at(2 * px + (d & 1), 2 * py + (d >> 1));
            for (int ch = 0; ch < 3; ch++) result[ch] += c[ch] * 0.25f;
        }
    } else {
        for (int i = -6; i <= 6; i++) {
            // A Gaussian with a standard deviation of 3 texels. The exponentials for -6 to 6 add
            // up to about 7.298 and the factor is the inverse of that, so the 13 weights sum to 1
            // and a flat area keeps its brightness.
            const float weight = std::exp(-float(i * i) / 18.0f) * 0.13702280819416046f;
            const float* c = mode == 2 ? in.at(px + i, py) : in.at(px, py + i);
            for (int ch = 0; ch < 3; ch++) result[ch] += c[ch] * weight;
        }
    }
    return result;
}

class Filters : public testing::LumoGpuTest {
protected:
    // Runs one compute pass over the input and returns the output as four floats per texel, row
    // after row. The constants arrive as an untyped pointer, so each caller must lay them out as
    // the pass's push constants expect. The dispatch counts are thread groups, not texels.
    std::vector<float> run(const LibraryPipeline& pass, const Image& input, int outWidth, int outHeight,
                           const void* constants, uint32_t dispatchX, uint32_t dispatchY) {
        auto source = makeTexture2D(input.width, input.height, RenderFormat::R32G32B32A32_FLOAT, 0);
        uploadBytes(source.get(), RenderFormat::R32G32B32A32_FLOAT, input.width, input.height, input.texels.data());
        auto output = makeTexture2D(outWidth, outHeight, RenderFormat::R32G32B32A32_FLOAT,
                                    RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        TextureReadWriteDescriptorSet set(device.get());
        set.get()->setTexture(set.textureIndex, source.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.readWriteTextureIndex, output.get(), RenderTextureLayout::GENERAL);
        commandList->begin();
        // The output has to be in the layout its descriptor names before the shader writes to it.
        const RenderTextureBarrier toGeneral = {output.get(), RenderTextureLayout::GENERAL};
        commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        commandList->setPipeline(pass.pipeline.get());
        commandList->setComputePipelineLayout(pass.pipelineLayout.get());
        commandList->setComputePushConstants(0, constants);
        commandList->setComputeDescriptorSet(set.get(), 0);
        commandList->dispatch(dispatchX, dispatchY, 1);
        // The wait also protects the locals: the textures and the descriptor set are destroyed on
        // return, when the GPU must be done with them.
        submitAndWait();
        return testing::asVector<float>(readBackBytes(output.get(), outWidth, outHeight, 16));
    }
};

TEST_F(Filters, BoxFilterAveragesClampedBlocks) {
    std::mt19937 random(3);
    const Image input = randomImage(37, 23, random);
    struct Case {
        const char* name;
        int scale[2];
        int misalignment[2];
    };
    const Case cases[] = {
        {"scale 1 copies", {1, 1}, {0, 0}},
        {"scale 2 by 3", {2, 3}, {0, 0}},
        {"misaligned blocks clamp at the edge", {4, 4}, {3, 1}},
    };
    for (const Case& c : cases) {
        // Rounds up so that a partial block at the edge still gets a texel: 37 columns at scale 2
        // give 19, and 23 rows at scale 3 give 8.
        const int outWidth = (input.width + c.scale[0] - 1) / c.scale[0];
        const int outHeight = (input.height + c.scale[1] - 1) / c.scale[1];
        const int32_t constants[6] = {input.width, input.height,      c.scale[0],
                                      c.scale[1],  c.misalignment[0], c.misalignment[1]};
        // One more group than needed on each axis: those threads must leave the output alone.
        const std::vector<float> got = run(library->boxFilter, input, outWidth, outHeight, constants,
                                           (outWidth + 7) / 8 + 1, (outHeight + 7) / 8 + 1);
        int failures = 0;
        // The limit is tested between texels, not between channels, so a texel that is wrong in
        // all four can take the count from 2 to 6.
        for (int y = 0; y < outHeight && failures < 3; y++) {
            for (int x = 0; x < outWidth && failures < 3; x++) {
                for (int ch = 0; ch < 4; ch++) {
                    float sum = 0.0f;
                    for (int j = 0; j < c.scale[1]; j++) {
                        for (int i = 0; i < c.scale[0]; i++) {
                            // The misalignment shifts each block. At scale 4 with offset 3 the
                            // last output column, x = 9, asks for input columns 39 to 42 although
                            // the last one is 36; those reads still count in full in the divisor
                            // below.
                            sum += input.at(x * c.scale[0] + i + c.misalignment[0],
                                            y * c.scale[1] + j + c.misalignment[1])[ch];
                        }
                    }
                    const float expected = sum / float(c.scale[0] * c.scale[1]);
                    if (std::fabs(got[(size_t(y) * outWidth + x) * 4 + ch] - expected) > 1e-6f) {
                        ADD_FAILURE() << c.name << " at " << x << ", " << y;
                        failures++;
                    }
                }
            }
        }
    }
}

TEST_F(Filters, BloomPassesMatchTheReference) {
    std::mt19937 random(4);
    const Image input = randomImage(40, 30, random);
    struct Case {
        const char* name;
        uint32_t mode;
        int outWidth;
        int outHeight;
    };
    const Case cases[] = {
        {"extraction at the same size", 0, 40, 30},
        {"extraction to a third", 0, 13, 9},
        {"halving", 1, 20, 15},
        {"horizontal blur", 2, 40, 30},
        {"vertical blur", 3, 40, 30},
    };
    for (const Case& c : cases) {
        // The order is input size, output size, mode, which differs from the box filter's
        // constants.
        const int32_t constants[5] = {input.width, input.height, c.outWidth, c.outHeight, int32_t(c.mode)};
        const std::vector<float> got =
            run(library->bloom, input, c.outWidth, c.outHeight, constants, (c.outWidth + 7) / 8, (c.outHeight + 7) / 8);
        int failures = 0;
        for (int y = 0; y < c.outHeight && failures < 3; y++) {
            for (int x = 0; x < c.outWidth && failures < 3; x++) {
                const std::array<float, 4> expected = bloomTexel(input, c.outWidth, c.outHeight, c.mode, x, y);
                for (int ch = 0; ch < 4; ch++) {
                    // Alpha is compared as well: the input's is random and the expected one is 1,
                    // so a pass that copied alpha through would fail here.
                    if (std::fabs(got[(size_t(y) * c.outWidth + x) * 4 + ch] - expected[ch]) > 1e-5f) {
                        ADD_FAILURE() << c.name << " at " << x << ", " << y << " channel " << ch << ": "
                                      << got[(size_t(y) * c.outWidth + x) * 4 + ch] << " != " << expected[ch];
                        failures++;
                    }
                }
            }
        }
    }
}

// Equal channels give a saturation of 0, below the ramp's start at 0.84, so the clamp makes the
// weight exactly 0. That is why the comparison can be exact. The input alpha of 0.8 must still
// come out as 1.
TEST_F(Filters, GreyNeverBlooms) {
    Image grey{8, 8, std::vector<float>(8 * 8 * 4, 0.8f)};
    const int32_t constants[5] = {8, 8, 8, 8, 0};
    const std::vector<float> got = run(library->bloom, grey, 8, 8, constants, 1, 1);
    for (size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i], 0.0f);
        ASSERT_EQ(got[i + 3], 1.0f);
    }
}

}  // namespace
}  // namespace Lumo
