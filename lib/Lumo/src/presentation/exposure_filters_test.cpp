// The resampling filters, the automatic-exposure passes and the lighting composition on the GPU
// against CPU references written from their definitions: bicubic and Gaussian resampling (every edge
// and corner case of the Gaussian's weights), the luminance histogram with its black bin, the exposure
// adaptation with its restart and floor, and the composition of lit and unlit texels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo_gpu_test.hpp"
#include "pixel_reference.hpp"
#include "rgba_image.hpp"

namespace Lumo {
namespace {

using namespace tessera;

using Image = testing::RgbaImage;

// Fills all four channels, alpha included, with values from 0 to 1. The caller's generator
// advances with each texel, so a fixed seed gives the same images only while the order of the
// calls stays the same.
Image randomImage(int width, int height, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Image image{width, height, std::vector<float>(size_t(width) * height * 4)};
    for (float& t : image.texels) t = unit(random);
    return image;
}

// A point-sampling clamp sampler at a normalised position.
const float* pointSample(const Image& image, float u, float v) {
    // Positions outside the image are passed on as they are, so the clamping rests on at(). Texel
    // 0 of bicubicTexel shows the case: with 20 output and 10 input columns, u is -0.1136 / 20 and
    // the column asked for is -1.
    return image.at(int(std::floor(u * float(image.width))), int(std::floor(v * float(image.height))));
}

// Mixes four point samples whose positions are given in output pixels and then normalised by the
// output size. For x = 3 with 20 output and 10 input columns, ax is 2.886 and reads input column
// 1, while bx is 4.25 and reads column 2.
std::array<float, 4> bicubicTexel(const Image& in, uint32_t outWidth, uint32_t outHeight, uint32_t x, uint32_t y) {
    const float ax = float(x) - 0.5f + 0.3863636553287506f, ay = float(y) - 0.5f + 0.3863636553287506f;
    const float bx = float(x) + 1.5f - 0.25f, by = float(y) + 1.5f - 0.25f;
    const auto s = [&](float px, float py) { return pointSample(in, px / float(outWidth), py / float(outHeight)); };
    // This is the share of the near sample on each axis. Applied twice, it gives the sample at
    // (ax, ay) about 0.840, the two mixed ones 0.076 each and the one at (bx, by) 0.007, which add
    // up to 1.
    const float w = 0.9166666865348816f;
    const auto mix = [](float a, float b, float t) { return a * (1.0f - t) + b * t; };
    std::array<float, 4> out{};
    for (int c = 0; c < 4; c++) {
        const float top = mix(s(bx, ay)[c], s(ax, ay)[c], w);
        const float bottom = mix(s(bx, by)[c], s(ax, by)[c], w);
        // The near row is the second argument of mix, as the near column is above, because w
        // weights that argument. Swapping top and bottom here would give the far row most of the
        // weight.
        out[c] = mix(bottom, top, w);
    }
    return out;
}

std::array<float, 4> gaussianWeights(int x, int y, int width, int height) {
    const bool left = x == 0, right = x == width - 1, top = y == 0, bottom = y == height - 1;
    // Corners have to be tested before edges, since a corner texel also satisfies the single-edge
    // conditions further down and would get the wrong set there.
    if (right && bottom) return {1.0f, 0.0f, 0.0f, 0.0f};
    if (right && top) return {0.6130173802375793f, 0.0f, 0.38698258996009827f, 0.0f};
    if (left && bottom) return {0.6130173802375793f, 0.38698258996009827f, 0.0f, 0.0f};
    if (left && top) return {0.37579038739204407f, 0.23722700774669647f, 0.23722700774669647f, 0.1497555822134018f};
    if (right) return {0.7209895849227905f, 0.0f, 0.2790104150772095f, 0.0f};
    if (bottom) return {0.7209895849227905f, 0.2790104150772095f, 0.0f, 0.0f};
    if (left) return {0.44197916984558105f, 0.2790104150772095f, 0.1710381954908371f, 0.10797221213579178f};
    if (top) return {0.44197916984558105f, 0.1710381954908371f, 0.2790104150772095f, 0.10797221213579178f};
    return {0.5198270082473755f, 0.20116400718688965f, 0.20116400718688965f, 0.07784699648618698f};
}

std::array<float, 4> gaussianTexel(const Image& in, int x, int y) {
    const float tx = 1.0f / float(in.width), ty = 1.0f / float(in.height);
    const float* taps[4] = {
        pointSample(in, (float(x) + 0.1130174994468689f) * tx, (float(y) + 0.1130174994468689f) * ty),
        pointSample(in, (float(x) + 1.5f) * tx, (float(y) + 0.11301723122596741f) * ty),
        pointSample(in, (float(x) + 0.11301723122596741f) * tx, (float(y) + 1.5f) * ty), in.at(x + 1, y + 1)};
    const std::array<float, 4> w = gaussianWeights(x, y, in.width, in.height);
    std::array<float, 4> out{};
    for (int c = 0; c < 4; c++) {
        for (int t = 0; t < 4; t++) out[c] += taps[t][c] * w[t];
    }
    return out;
}

// Fixture whose helpers each run one compute pass from start to end: they create the inputs, bind
// them, call dispatch and read the result back into a vector. Because dispatch ends with
// submitAndWait, the textures, buffers and descriptor sets can be locals of the helper.
class ExposureFilters : public testing::LumoGpuTest {
protected:
    // Full 32-bit floats carry the texels to the shader without quantisation, so that the
    // references can be compared with tolerances as tight as 1e-5.
    std::unique_ptr<RenderTexture> floatImage(const Image& image) {
        auto texture = makeTexture2D(image.width, image.height, RenderFormat::R32G32B32A32_FLOAT, 0);
        uploadBytes(texture.get(), RenderFormat::R32G32B32A32_FLOAT, image.width, image.height, image.texels.data());
        return texture;
    }
    std::unique_ptr<RenderTexture> storageImage(uint32_t width, uint32_t height, RenderFormat format) {
        return makeTexture2D(width, height, format, RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
    }
    std::unique_ptr<RenderBuffer> storageBuffer(const std::vector<uint32_t>& words) {
        // The size is in bytes, four for each word; a histogram of 64 bins therefore takes the 256
        // bytes that the callers bind and read back.
        return makeDeviceBuffer(words.data(), words.size() * 4,
                                RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    }
    // Records a single compute dispatch and waits for it. The images in `general` are those the
    // pass accesses as storage images, and they must be in the GENERAL layout that their
    // descriptors name before the dispatch runs.
    void dispatch(const LibraryPipeline& pass, RenderDescriptorSet* set, const void* constants, uint32_t x, uint32_t y,
                  std::initializer_list<RenderTexture*> general = {}) {
        // ASSERT_TRUE needs a function that returns void, and a failure leaves only this one. The
        // calling helper still goes on to its readback, so later mismatches in the same test can
        // follow from an invalid pipeline.
        ASSERT_TRUE(pass.valid());
        commandList->begin();
        for (RenderTexture* t : general) {
            const RenderTextureBarrier barrier = {t, RenderTextureLayout::GENERAL};
            commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
        }
        commandList->setPipeline(pass.pipeline.get());
        commandList->setComputePipelineLayout(pass.pipelineLayout.get());
        // Passes without push constants, such as the histogram clear, hand in null.
        if (constants != nullptr) commandList->setComputePushConstants(0, constants);
        commandList->setComputeDescriptorSet(set, 0);
        commandList->dispatch(x, y, 1);
        submitAndWait();
    }
    // A resampling pass (bicubic or Gaussian) from `input` into a float image of the output size.
    template <typename Set>
    std::vector<float> resample(const LibraryPipeline& pass, const Image& input, uint32_t width, uint32_t height,
                                const void* constants) {
        auto source = floatImage(input);
        auto output = storageImage(width, height, RenderFormat::R32G32B32A32_FLOAT);
        // The nearest sampler with clamping on both axes corresponds to pointSample in the
        // references; a linear one would blend neighbours and break the comparison.
        Set set(library->nearestSamplers.clampClamp.get(), device.get());
        set.get()->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        // Group counts are rounded up so that the rest at the right and lower border is covered
        // too: an output of 20 × 14 needs 3 × 2 groups, one of 5 × 4 a single group.
        dispatch(pass, set.get(), constants, (width + 7) / 8, (height + 7) / 8, {output.get()});
        return testing::asVector<float>(readBackBytes(output.get(), width, height, 16));
    }
    std::vector<uint32_t> histogram(const Image& input, float minLuminance, float oneOverRange) {
        auto source = floatImage(input);
        // The bins start at zero because the test compares them with exact counts, and anything
        // left in the buffer could end up in the result.
        auto bins = storageBuffer(std::vector<uint32_t>(64, 0));
        LuminanceHistogramDescriptorSet set(device.get());
        set.get()->setTexture(set.hdrTexture, source.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setBuffer(set.luminanceHistogram, bins.get(), 256);
        // The order and 4-byte size of these members form the push constant block, so they have to
        // follow the shader's declaration. Note that the last one is the reciprocal of the range,
        // unlike in average(), which passes the range itself.
        const struct {
            uint32_t width, height;
            float minLuminance, oneOverRange;
        } constants = {uint32_t(input.width), uint32_t(input.height), minLuminance, oneOverRange};
        dispatch(library->luminanceHistogram, set.get(), &constants, (input.width + 7) / 8, (input.height + 7) / 8);
        return testing::asVector<uint32_t>(readDeviceBuffer(bins.get(), 256));
    }
    // One exposure step from `previous` with the given histogram.
    float average(const std::vector<uint32_t>& bins, float previous, uint32_t pixelCount, float minLuminance,
                  float range, float timeDelta, float tau) {
        auto buffer = storageBuffer(bins);
        auto output = storageImage(1, 1, RenderFormat::R32_FLOAT);
        // The previous exposure is put into the same 1 × 1 image that receives the new one, as the
        // pass both reads and writes it. The upload therefore has to come before the dispatch.
        uploadBytes(output.get(), RenderFormat::R32_FLOAT, 1, 1, &previous);
        HistogramAverageDescriptorSet set(device.get());
        set.get()->setBuffer(set.luminanceHistogram, buffer.get(), 256);
        set.get()->setTexture(set.luminanceOutput, output.get(), RenderTextureLayout::GENERAL);
        const struct {
            uint32_t pixelCount;
            float minLuminance, range, timeDelta, tau;
        } constants = {pixelCount, minLuminance, range, timeDelta, tau};
        dispatch(library->histogramAverage, set.get(), &constants, 1, 1, {output.get()});
        return testing::asVector<float>(readBackBytes(output.get(), 1, 1, 4))[0];
    }
};

// Compares the pass with bicubicTexel for an enlargement and a reduction of the same image.
TEST_F(ExposureFilters, BicubicMixesFourPointSamplesWithTheFixedWeight) {
    std::mt19937 random(11);
    const Image input = randomImage(10, 7, random);
    // 20 × 14 doubles both sides exactly, while 5 × 4 halves the width but takes 7 rows to 4, so
    // that the two axes scale by different factors.
    for (const auto& size : {std::array<uint32_t, 2>{20, 14}, std::array<uint32_t, 2>{5, 4}}) {
        const uint32_t constants[4] = {uint32_t(input.width), uint32_t(input.height), size[0], size[1]};
        const std::vector<float> out =
            resample<BicubicDescriptorSet>(library->bicubic, input, size[0], size[1], constants);
        for (uint32_t y = 0; y < size[1]; y++) {
            for (uint32_t x = 0; x < size[0]; x++) {
                const std::array<float, 4> expected = bicubicTexel(input, size[0], size[1], x, y);
                for (int c = 0; c < 4; c++) {
                    EXPECT_NEAR(out[(size_t(y) * size[0] + x) * 4 + c], expected[c], 1e-5f)
                        << size[0] << "x" << size[1] << " at " << x << "," << y;
                }
            }
        }
    }
}

// Filters an image at its own size and compares each texel with gaussianTexel. Nine by six gives
// all nine cases of gaussianWeights, and unequal sides make a mix-up of the two axes visible.
TEST_F(ExposureFilters, GaussianWeightsFollowTheTexelsPlaceAndTheLastCornerIsCopied) {
    std::mt19937 random(12);
    const Image input = randomImage(9, 6, random);
    // Pixel size first, then the size of one texel in normalised coordinates; both must describe
    // the same image.
    const struct {
        uint32_t size[2];
        float texel[2];
    } constants = {{9, 6}, {1.0f / 9.0f, 1.0f / 6.0f}};
    const std::vector<float> out =
        resample<GaussianFilterDescriptorSet>(library->gaussianFilter, input, 9, 6, &constants);
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 9; x++) {
            const std::array<float, 4> expected = gaussianTexel(input, x, y);
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(out[(size_t(y) * 9 + x) * 4 + c], expected[c], 1e-5f) << x << "," << y;
        }
    }
    // The last corner has the weights 1, 0, 0, 0, so its value has to come through bit for bit and
    // no tolerance is allowed. It is the texel at column 8 of row 5, index 53.
    for (int c = 0; c < 4; c++) EXPECT_EQ(out[(5 * 9 + 8) * 4 + c], input.at(8, 5)[c]);
}

// Builds the image and the expected counts side by side, then demands equal histograms; the counts
// are integers, so no tolerance is needed.
TEST_F(ExposureFilters, HistogramCountsBlackInBinZeroAndClampsTheRange) {
    // Grey levels at bin centres, black, and levels below and above the range; 20 × 13 pixels, so that
    // several groups add partial counts.
    const float minLuminance = 0.25f, range = 2.0f;
    // Neither side is a multiple of 8. The dispatch runs 3 × 2 groups, which span 24 × 16
    // positions, while only the 260 pixels inside the image may be counted.
    const int width = 20, height = 13;
    Image input{width, height, std::vector<float>(size_t(width) * height * 4)};
    std::vector<uint32_t> expected(64, 0);
    for (int i = 0; i < width * height; i++) {
        float level;
        uint32_t bin;
        if (i % 7 == 0) {
            level = 0.0f;
            bin = 0;
        } else if (i % 7 == 1) {
            level = 0.1f;  // below the range: the first bin above black
            bin = 1;
        } else if (i % 7 == 2) {
            level = 5.0f;  // above it: the last
            bin = 63;
        } else {
            // The range is split into 62 steps, which fill bins 1 to 62. For i = 3, k is 3, the
            // level is 0.25 + 3.5 / 62 × 2 = 0.363 and the bin is 4. Taking the middle of a step
            // keeps the level away from the borders, where rounding could move it to a
            // neighbouring bin.
            const uint32_t k = uint32_t(i) % 62;
            level = minLuminance + (float(k) + 0.5f) / 62.0f * range;
            bin = 1 + k;
        }
        // With three equal channels the luminance is the level itself, provided the weights of the
        // channels add up to 1.
        for (int c = 0; c < 3; c++) input.texels[size_t(i) * 4 + c] = level;
        input.texels[size_t(i) * 4 + 3] = 1.0f;
        expected[bin]++;
    }
    EXPECT_EQ(histogram(input, minLuminance, 1.0f / range), expected);
}

// Recomputes one adaptation step on the CPU for each case and compares it with the pass. The cases
// vary one thing at a time: the histogram, the speed and a previous exposure that is not finite.
TEST_F(ExposureFilters, ExposureAdaptsTowardsTheMeanBinWithItsRestartAndFloor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 80 pixels in all, of which 40 are lit. Their bins add up to 30 × 10 + 10 × 40 = 700, so the
    // mean bin is 17.5.
    std::vector<uint32_t> spread(64, 0);
    spread[0] = 40;  // black pixels do not count towards the mean
    spread[10] = 30;
    spread[40] = 10;
    std::vector<uint32_t> black(64, 0);
    black[0] = 100;
    // The bins are held by pointer, so the vectors above must outlive the table. A previous value
    // of NaN with a tau of 0 isolates the restart: nothing is adapted, and the result is exactly
    // 1.
    struct Case {
        const char* name;
        const std::vector<uint32_t>* bins;
        uint32_t pixelCount;
        float previous, timeDelta, tau;
    };
    const Case cases[] = {
        {"spread", &spread, 80, 0.5f, 0.1f, 2.0f},
        {"every pixel black", &black, 100, 1.0f, 0.5f, 3.0f},
        {"black, fully adapted: floored", &black, 100, 1.0f, 10.0f, 100.0f},
        {"tau 0 keeps the previous exposure", &spread, 80, 0.75f, 0.1f, 0.0f},
        {"NaN restarts from 1", &spread, 80, nan, 0.1f, 0.0f},
        {"infinity restarts from 1", &spread, 80, inf, 0.1f, 2.0f},
    };
    const float minLuminance = 0.1f, range = 3.0f;
    for (const Case& c : cases) {
        const std::vector<uint32_t>& bins = *c.bins;
        uint64_t sum = 0;
        for (uint32_t n = 0; n < 64; n++) sum += uint64_t(bins[n]) * n;
        // Black pixels are taken out of the divisor; they add nothing to the sum either, since
        // their bin number is 0. The lower limit of 1 avoids a division by zero when the whole
        // image is black.
        const float meanBin = float(sum) / float(std::max(int(c.pixelCount) - int(bins[0]), 1));
        // Turns a bin back into a luminance, the reverse of the histogram's mapping: bin 1 stands
        // for minLuminance and bin 63 for minLuminance + range. A mean bin of 17.5 gives 16.5 / 62
        // × 3 + 0.1 = 0.898.
        const float target = (meanBin - 1.0f) / 62.0f * range + minLuminance;
        const float previous = std::isfinite(c.previous) ? c.previous : 1.0f;
        // The step closes part of the gap to the target, and the part grows with timeDelta × tau.
        // In the first case that product is 0.2, the part is 1 - exp(-0.2) = 0.181, and 0.5 moves
        // to 0.5 + 0.398 × 0.181 = 0.572. A tau of 0 makes the part 0 and keeps the previous
        // value.
        const float expected =
            std::max(previous + (target - previous) * (1.0f - std::exp(-c.timeDelta * c.tau)), 0.000001f);
        // The relative part of the tolerance follows the size of the exposure, and the small
        // absolute part keeps it above zero for tiny values.
        EXPECT_NEAR(average(bins, c.previous, c.pixelCount, minLuminance, range, c.timeDelta, c.tau), expected,
                    std::abs(expected) * 1e-5f + 1e-7f)
            << c.name;
    }
    // All black: the mean bin is 0, the target lies a bin below the range.
    const float allBlack = average(black, 1.0f, 100, minLuminance, range, 1.0f, 1e9f);
    // The huge tau makes the exponential vanish, so a single step lands on the target itself: 0.1
    // - 3 / 62 = 0.0516.
    EXPECT_NEAR(allBlack, minLuminance - range / 62.0f, 1e-5f);
}

TEST_F(ExposureFilters, ClearEmptiesTheHistogramAndSetForcesTheExposure) {
    // A non-zero pattern in each bin, so that a clear pass that skips some bins or writes nothing
    // is noticed.
    auto bins = storageBuffer(std::vector<uint32_t>(64, 0xDEADBEEFu));
    HistogramClearDescriptorSet clear(device.get());
    clear.get()->setBuffer(clear.luminanceHistogram, bins.get(), 256);
    dispatch(library->histogramClear, clear.get(), nullptr, 1, 1);
    EXPECT_EQ(testing::asVector<uint32_t>(readDeviceBuffer(bins.get(), 256)), std::vector<uint32_t>(64, 0));

    auto output = storageImage(1, 1, RenderFormat::R32_FLOAT);
    HistogramSetDescriptorSet set(device.get());
    set.get()->setTexture(set.luminanceOutput, output.get(), RenderTextureLayout::GENERAL);
    // The value travels as the only push constant and is stored in a 32-bit float texel, so it
    // must come back unchanged and is compared with EXPECT_EQ.
    const float value = 0.4375f;
    dispatch(library->histogramSet, set.get(), &value, 1, 1, {output.get()});
    EXPECT_EQ(testing::asVector<float>(readBackBytes(output.get(), 1, 1, 4))[0], value);
}

// Draws the composition into a float target and recomputes each pixel. images[0] is the diffuse
// image, 1 and 2 are direct and indirect light, and 3 to 5 are reflection, refraction and
// transparency, in the order of `slots`.
TEST_F(ExposureFilters, LightingComposeLightsByTheDiffuseAlphaAndAddsTheOtherImages) {
    constexpr int kSide = 8;
    std::mt19937 random(13);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Image images[6];
    for (Image& image : images) image = randomImage(kSide, kSide, random);
    // Every fourth diffuse texel is unlit (alpha 0), and one has an alpha just above the threshold.
    Image& diffuse = images[0];
    for (int i = 0; i < kSide * kSide; i++) {
        if (i % 4 == 0) diffuse.texels[size_t(i) * 4 + 3] = 0.0f;
    }
    // Index 1 is not a multiple of 4, so the loop above has left it alone. An alpha of 0.000002
    // passes the 0.000001 threshold: hardly any lighting is blended in, yet the three other images
    // must be added in full.
    diffuse.texels[size_t(1) * 4 + 3] = 0.000002f;
    std::vector<std::unique_ptr<RenderTexture>> textures;
    for (const Image& image : images) textures.push_back(floatImage(image));

    ASSERT_TRUE(library->lightingCompose.valid());
    // Linear filtering does not blur here, because images and target have the same size: each
    // pixel centre falls on a texel centre, where the neighbours weigh nothing.
    LightingComposeDescriptorSet set(library->linearSamplers.clampClamp.get(), device.get());
    const uint32_t slots[6] = {set.gDiffuse,    set.gDirectLight, set.gIndirectLight,
                               set.gReflection, set.gRefraction,  set.gTransparent};
    set.get()->setTexture(set.firstTexture, textures[0].get(), RenderTextureLayout::SHADER_READ);
    for (int i = 0; i < 6; i++) set.get()->setTexture(slots[i], textures[i].get(), RenderTextureLayout::SHADER_READ);
    // A float target keeps sums above 1, which the added images often produce; a UNORM format
    // would clip them before the comparison.
    auto target = makeTexture2D(kSide, kSide, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = makeFramebuffer(target.get());
    commandList->begin();
    const RenderTextureBarrier toTarget = {target.get(), RenderTextureLayout::COLOR_WRITE};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
    commandList->setPipeline(library->lightingCompose.pipeline.get());
    commandList->setGraphicsPipelineLayout(library->lightingCompose.pipelineLayout.get());
    commandList->setGraphicsDescriptorSet(set.get(), 0);
    const RenderViewport viewport = {0, 0, float(kSide), float(kSide), 0, 1};
    const RenderRect scissor = {0, 0, kSide, kSide};
    commandList->setViewports(&viewport, 1);
    commandList->setScissors(&scissor, 1);
    // No vertex buffer is bound. The three vertices come from the vertex shader and have to cover
    // the whole viewport, as all 64 pixels are checked.
    commandList->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    const std::vector<float> out = testing::asVector<float>(readBackBytes(target.get(), kSide, kSide, 16));

    const float gamma = 1.0f / 2.2f;
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            const float* d = diffuse.at(x, y);
            for (int c = 0; c < 3; c++) {
                const float plain = std::pow(d[c], gamma);
                float expected = plain;
                // Unlit texels keep their gamma-encoded diffuse colour and receive none of the
                // other images. For lit ones the encoding comes before the blend, and the other
                // images are added without it. With a diffuse of 0.5, an alpha of 0.5 and light
                // adding up to 0.5, plain is 0.730, lit is 0.533 and the blend is 0.631.
                if (d[3] > 0.000001f) {
                    const float lit = std::pow(d[c] * (images[1].at(x, y)[c] + images[2].at(x, y)[c]), gamma);
                    expected = plain * (1.0f - d[3]) + lit * d[3] + images[3].at(x, y)[c] + images[4].at(x, y)[c] +
                               images[5].at(x, y)[c];
                }
                // Wider than in the filter tests, because pow is less exact on a GPU than plain
                // sums and products.
                EXPECT_NEAR(out[(size_t(y) * kSide + x) * 4 + c], expected, 2e-4f) << x << "," << y << " " << c;
            }
            // Opaque over a cleared target: alpha 1.
            EXPECT_FLOAT_EQ(out[(size_t(y) * kSide + x) * 4 + 3], 1.0f);
        }
    }
}

// Bilinear filtering with the clamp sampler at a normalised position.
std::array<float, 4> bilinear(const Image& image, float u, float v) {
    // Texel centres lie at half positions, hence the 0.5. In an image 8 wide, u = 0.0625 gives x =
    // 0 and reads texel 0 alone, while u = 0 gives -0.5. Floor then yields -1 and a fraction of
    // 0.5, where a plain cast to int would yield 0 and a negative fraction.
    const float x = u * float(image.width) - 0.5f, y = v * float(image.height) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    std::array<float, 4> out{};
    for (int c = 0; c < 4; c++) {
        const float top = image.at(x0, y0)[c] * (1.0f - fx) + image.at(x0 + 1, y0)[c] * fx;
        const float bottom = image.at(x0, y0 + 1)[c] * (1.0f - fx) + image.at(x0 + 1, y0 + 1)[c] * fx;
        out[c] = top * (1.0f - fy) + bottom * fy;
    }
    return out;
}

// Runs the post-process for several blur settings over the same input and average luminance; flow,
// parameters and target are made anew for each. The first three cases each switch off the blur for
// a different reason and must give the plain image.
TEST_F(ExposureFilters, PostProcessBlursAlongTheFlowThenExposesAndMapsTones) {
    constexpr int kSide = 8;
    std::mt19937 random(14);
    Image input = randomImage(kSide, kSide, random);
    for (float& t : input.texels) t = t * 2.0f - 0.2f;  // HDR, with a few negatives clamped to 0
    const float luma = 0.5f;
    struct Case {
        const char* name;
        float flow[2];  // in pixels, the same everywhere
        float strength;
        uint32_t samples;
    };
    const Case cases[] = {
        {"no blur", {2.0f, 0.0f}, 0.0f, 4},
        {"blur without samples", {2.0f, 0.0f}, 1.0f, 0},
        {"no flow", {0.0f, 0.0f}, 1.0f, 4},
        {"horizontal blur of four samples", {2.0f, 0.0f}, 1.0f, 4},
        {"vertical blur of two samples, twice as strong", {0.0f, 1.0f}, 2.0f, 2},
    };
    auto inputTexture = floatImage(input);
    auto lumaTexture = makeTexture2D(1, 1, RenderFormat::R32_FLOAT, 0);
    uploadBytes(lumaTexture.get(), RenderFormat::R32_FLOAT, 1, 1, &luma);
    ASSERT_TRUE(library->postProcess.valid());
    for (const Case& c : cases) {
        // The flow takes the first two channels of a float image; the other two stay 0.
        Image flow{kSide, kSide, std::vector<float>(size_t(kSide) * kSide * 4)};
        for (size_t i = 0; i < flow.texels.size(); i += 4) {
            flow.texels[i] = c.flow[0];
            flow.texels[i + 1] = c.flow[1];
        }
        auto flowTexture = floatImage(flow);
        // RaytracingParams: resolution at 448, the blur at 556 and 596, the tone mapping at 560-568.
        std::array<uint8_t, 768> params{};
        // The number of bytes written follows the type of the argument, so the literals need their
        // f suffix: a double would take 8 bytes and spill into the next field. The rest of the
        // buffer stays zero.
        const auto put = [&](size_t offset, auto value) { std::memcpy(params.data() + offset, &value, sizeof(value)); };
        put(448, float(kSide));
        put(452, float(kSide));
        put(556, c.strength);
        put(560, 0.8f);  // exposure
        put(564, 1.5f);  // white
        put(568, 0.1f);  // black
        put(596, c.samples);
        auto paramsBuffer = makeDeviceBuffer(params.data(), params.size(), RenderBufferFlag::CONSTANT);
        PostProcessDescriptorSet set(library->linearSamplers.clampClamp.get(), device.get());
        set.get()->setBuffer(set.rtParams, paramsBuffer.get(), params.size());
        set.get()->setTexture(set.gInput, inputTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gFlow, flowTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gLumaAvg, lumaTexture.get(), RenderTextureLayout::SHADER_READ);
        auto target = makeTexture2D(kSide, kSide, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = makeFramebuffer(target.get());
        commandList->begin();
        const RenderTextureBarrier toTarget = {target.get(), RenderTextureLayout::COLOR_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
        commandList->setPipeline(library->postProcess.pipeline.get());
        commandList->setGraphicsPipelineLayout(library->postProcess.pipelineLayout.get());
        commandList->setGraphicsDescriptorSet(set.get(), 0);
        const RenderViewport viewport = {0, 0, float(kSide), float(kSide), 0, 1};
        const RenderRect scissor = {0, 0, kSide, kSide};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->drawInstanced(3, 1, 0, 0);
        submitAndWait();
        const std::vector<uint8_t> out = readBackBytes(target.get(), kSide, kSide, 4);
        for (int y = 0; y < kSide; y++) {
            for (int x = 0; x < kSide; x++) {
                const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
                std::array<float, 4> color = bilinear(input, u, v);
                // The flow is given in pixels and the sampling works in normalised coordinates; 2
                // pixels of 8 become 0.25. The length test below uses the normalised values.
                const float fu = c.flow[0] / kSide, fv = c.flow[1] / kSide;
                if (c.strength > 0.0f && c.samples > 0 && std::hypot(fu, fv) > 0.000001f) {
                    color = {};
                    for (uint32_t i = 0; i < c.samples; i++) {
                        // The samples start half the strength behind the pixel and stop one step
                        // short of half the strength ahead. Strength 1 with four samples gives
                        // -0.5, -0.25, 0 and 0.25, which at a flow of 2 pixels is -1, -0.5, 0 and
                        // 0.5 pixels. Strength 2 with two samples gives -1 and 0.
                        const float k = -0.5f * c.strength + float(i) * c.strength / float(c.samples);
                        const std::array<float, 4> s =
                            bilinear(input, std::clamp(u + fu * k, 0.0f, 1.0f), std::clamp(v + fv * k, 0.0f, 1.0f));
                        for (int ch = 0; ch < 4; ch++) color[ch] += s[ch] / float(c.samples);
                    }
                }
                for (int ch = 0; ch < 3; ch++) {
                    // Exposure over luminance scales the colour by 0.8 / 0.5 = 1.6, and then black
                    // 0.1 maps to 0 and white 1.5 to 1. A colour of 0.5 becomes 0.8, then 0.7 /
                    // 1.4 = 0.5, or 127.5 of 255. Below 0.0625 the result is 0, and above 0.9375
                    // it is 1.
                    const float exposed = std::max(color[ch], 0.0f) * 0.8f / luma;
                    const float expected = std::clamp((exposed - 0.1f) / (1.5f - 0.1f), 0.0f, 1.0f) * 255.0f;
                    // Storing in 8 bits can move the value by half a step; the remaining 0.1
                    // allows for arithmetic differences between GPU and CPU.
                    EXPECT_NEAR(float(out[(size_t(y) * kSide + x) * 4 + ch]), expected, 0.6f)
                        << c.name << " at " << x << "," << y << " " << ch;
                }
                EXPECT_EQ(out[(size_t(y) * kSide + x) * 4 + 3], 255) << c.name;
            }
        }
    }
}

// Uploads one image for each source, draws the visualization once per mode and compares each pixel
// with a colour computed from the same data. Modes without an entry in the switch are expected to
// give opaque mid-grey.
TEST_F(ExposureFilters, GBufferVisualizationShowsTheImageOfEveryMode) {
    constexpr int kSide = 64;
    std::mt19937 random(15);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Describes one bound image and keeps its data for the reference. The switch below addresses
    // sources by their position in the table, not by binding: the bindings have gaps, so position
    // 13 is binding 60 and position 14 is binding 65.
    struct Source {
        uint32_t binding;
        RenderFormat format;
        uint32_t channels;
        float low, high;
        std::vector<float> values;
    };
    // Bindings of RendererCommonDescriptorSet's read-write images, in the order of the modes' table.
    std::vector<Source> sources = {
        {46, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // position
        {47, RenderFormat::R32G32B32A32_FLOAT, 4, -1.0f, 1.0f, {}},  // normal
        {48, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // specular
        {49, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // diffuse
        {50, RenderFormat::R32_SINT, 1, 0.0f, 0.0f, {}},             // instance id
        {51, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // direct light
        {52, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // indirect light
        {53, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // reflection
        {54, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // refraction
        {55, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // transparent
        {56, RenderFormat::R32G32_FLOAT, 2, -20.0f, 20.0f, {}},      // flow
        {57, RenderFormat::R32_FLOAT, 1, 0.0f, 1.0f, {}},            // reactive mask
        {58, RenderFormat::R32_FLOAT, 1, 0.0f, 1.0f, {}},            // lock mask
        {60, RenderFormat::R32_FLOAT, 1, 0.0f, 1.0f, {}},            // depth
        {65, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // filtered direct light
        {66, RenderFormat::R32G32B32A32_FLOAT, 4, 0.0f, 1.0f, {}},   // filtered indirect light
    };
    std::vector<int32_t> ids(size_t(kSide) * kSide);
    // Ids run from -8 to 31, so that mode 5 meets both negative ids, which leave the target alone,
    // and ids that get a colour.
    for (int32_t& id : ids) id = int32_t(random() % 40) - 8;
    for (Source& source : sources) {
        source.values.resize(size_t(kSide) * kSide * source.channels);
        for (float& v : source.values) v = source.low + (source.high - source.low) * unit(random);
    }
    // The flow at the four cell centres: one arrow of each direction, and none.
    const float centreFlows[4][2] = {{10.0f, 5.0f}, {0.0f, 0.0f}, {-7.5f, 12.0f}, {3.0f, -20.0f}};
    for (int cell = 0; cell < 4; cell++) {
        // The centres are 16 and 48 on each axis. Cell 1 is column 48 of row 16 and cell 2 is
        // column 16 of row 48; the factor 2 stands for the two channels of the flow. This
        // overwrites random values, so it has to follow the fill above and precede the upload.
        const size_t at = (size_t(16 + 32 * (cell / 2)) * kSide + 16 + 32 * (cell % 2)) * 2;
        sources[10].values[at] = centreFlows[cell][0];
        sources[10].values[at + 1] = centreFlows[cell][1];
    }

    ASSERT_TRUE(library->gBufferVisualization.valid());
    RendererCommonDescriptorSet common(*library, device->getCapabilities().raytracing, device.get());
    std::vector<std::unique_ptr<RenderTexture>> images;
    for (const Source& source : sources) {
        auto image = storageImage(kSide, kSide, source.format);
        // The instance ids are integers and live in their own vector; the float values generated
        // for binding 50 are not used.
        uploadBytes(image.get(), source.format, kSide, kSide,
                    source.binding == 50 ? static_cast<const void*>(ids.data()) : source.values.data());
        // The descriptor index counts from binding 45, so binding 46 sits one after
        // firstReadWriteTexture and binding 66 sits 21 after it.
        common.get()->setTexture(common.firstReadWriteTexture + (source.binding - 45), image.get(),
                                 RenderTextureLayout::GENERAL);
        images.push_back(std::move(image));
    }
    TextureArrayDescriptorSet textures(false, 0, device.get());
    FramebufferPairDescriptorSet pair(device.get());
    const auto value = [&](size_t source, int x, int y, uint32_t channel) {
        return sources[source].values[(size_t(y) * kSide + x) * sources[source].channels + channel];
    };
    // The clear colour, which is also what must remain where the pass leaves a pixel alone. Its
    // colour channels differ from each other and from the default grey, so a kept pixel cannot be
    // mistaken for a drawn one.
    const float memory[4] = {0.2f, 0.4f, 0.6f, 1.0f};

    // 0, 17, 200 and -1 have no image of their own and exercise the default, on both sides of the
    // known modes.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 200, -1}) {
        std::array<uint8_t, 768> params{};
        const float resolution[2] = {float(kSide), float(kSide)};
        std::memcpy(params.data() + 448, resolution, sizeof(resolution));
        std::memcpy(params.data() + 608, &mode, sizeof(mode));
        auto paramsBuffer = makeDeviceBuffer(params.data(), params.size(), RenderBufferFlag::CONSTANT);
        // The buffer lives for one iteration only, so the descriptor is pointed at the new one
        // before each draw. Replacing it is possible because submitAndWait has finished the
        // previous draw.
        common.get()->setBuffer(common.secondConstantBuffer, paramsBuffer.get(), params.size());
        auto target = makeTexture2D(kSide, kSide, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = makeFramebuffer(target.get());
        commandList->begin();
        std::vector<RenderTextureBarrier> barriers = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
        // The fragment shader reads the sources as storage images, so they need the GENERAL layout
        // for the graphics stage as well as the target its own layout.
        for (auto& image : images) barriers.push_back({image.get(), RenderTextureLayout::GENERAL});
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, RenderColor{memory[0], memory[1], memory[2], memory[3]});
        commandList->setPipeline(library->gBufferVisualization.pipeline.get());
        commandList->setGraphicsPipelineLayout(library->gBufferVisualization.pipelineLayout.get());
        commandList->setGraphicsDescriptorSet(common.get(), 0);
        // The test writes no descriptors into sets 1 to 3; they are bound next to the common set,
        // which holds the images and the parameters.
        commandList->setGraphicsDescriptorSet(textures.get(), 1);
        commandList->setGraphicsDescriptorSet(textures.get(), 2);
        commandList->setGraphicsDescriptorSet(pair.get(), 3);
        const RenderViewport viewport = {0, 0, float(kSide), float(kSide), 0, 1};
        const RenderRect scissor = {0, 0, kSide, kSide};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->drawInstanced(3, 1, 0, 0);
        submitAndWait();
        const std::vector<uint8_t> out = readBackBytes(target.get(), kSide, kSide, 4);

        uint32_t drawnArrowPixels = 0;
        for (int y = 0; y < kSide; y++) {
            for (int x = 0; x < kSide; x++) {
                float expected[4] = {0.5f, 0.5f, 0.5f, 1.0f};
                bool keep = false;  // alpha 0: the target stays
                // Applies f to three channels of a source. It suits only sources with at least
                // three channels; those with a single one go through `grey`, which leaves alpha at
                // its initial 1.
                const auto rgb = [&](size_t source, auto f) {
                    for (uint32_t c = 0; c < 3; c++) expected[c] = f(value(source, x, y, c));
                    expected[3] = 1.0f;
                };
                const auto same = [](float v) { return v; };
                const auto encoded = [](float v) { return std::pow(v, 0.4545454680919647f); };
                const auto grey = [&](size_t source) {
                    const float v = value(source, x, y, 0);
                    expected[0] = expected[1] = expected[2] = v;
                };
                bool uncertain = false;
                switch (mode) {
                    case 1:
                        rgb(0, same);
                        break;
                    case 2:
                        // Normals run from -1 to 1 and are moved to the range from 0 to 1: -1
                        // becomes 0, and 0 becomes 0.5.
                        rgb(1, [](float v) { return (v + 1.0f) * 0.5f; });
                        break;
                    case 3:
                        rgb(2, same);
                        break;
                    case 4:
                        rgb(3, encoded);
                        break;
                    case 5: {
                        const int32_t id = ids[size_t(y) * kSide + x];
                        if (id < 0) {
                            keep = true;
                            break;
                        }
                        // The id seeds a generator that is stepped once per channel, so equal ids
                        // share a colour. The unsigned product wraps modulo 2^32 by design, and
                        // the low 24 bits divided by 2^24 give a value from 0 up to but not
                        // including 1.
                        uint32_t state = reference::initRand(uint32_t(id), 0, 16);
                        for (int c = 0; c < 3; c++) {
                            state = 1664525u * state + 1013904223u;
                            expected[c] = float(state & 0xFFFFFFu) / 16777216.0f;
                        }
                        break;
                    }
                    case 6:
                        rgb(5, encoded);
                        break;
                    case 7:
                        // The filtered images sit at the end of the table, so modes 7 and 9 jump
                        // to positions 14 and 15 while their unfiltered partners use 5 and 6.
                        rgb(14, encoded);
                        break;
                    case 8:
                        rgb(6, encoded);
                        break;
                    case 9:
                        rgb(15, encoded);
                        break;
                    case 10:
                        rgb(7, same);
                        break;
                    case 11:
                        rgb(8, same);
                        break;
                    case 12:
                        rgb(9, same);
                        break;
                    case 13: {
                        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                        // Each pixel looks up the centre of its own 32-pixel cell: column 40 has
                        // its centre at 40.5 and belongs to the cell around 48. An arrow is
                        // therefore cut at the cell border, as happens to the flow of (3, -20),
                        // which reaches up to row 28 while its cell starts at row 32.
                        const float cx = std::floor(px / 32.0f) * 32.0f + 16.0f;
                        const float cy = std::floor(py / 32.0f) * 32.0f + 16.0f;
                        const float fx = value(10, int(cx), int(cy), 0), fy = value(10, int(cx), int(cy), 1);
                        const float length2 = fx * fx + fy * fy;
                        // Finds the nearest point of the segment from the cell centre to centre
                        // plus flow. For pixel (20, 18) and the flow (10, 5), the offset is (4.5,
                        // 2.5), t is 57.5 / 125 = 0.46 and the distance is 0.22, so the pixel is
                        // drawn. A zero flow keeps t at 0, avoids the division and leaves a dot
                        // around the centre.
                        const float t =
                            length2 > 0.0f ? std::clamp(((px - cx) * fx + (py - cy) * fy) / length2, 0.0f, 1.0f) : 0.0f;
                        const float d = std::hypot(px - (cx + fx * t), py - (cy + fy * t));
                        // Right at the edge of the line, rounding decides whether the GPU draws
                        // the pixel, so those within 0.001 of the limit are left out of the
                        // comparison.
                        uncertain = std::abs(d - 1.0f) < 1e-3f;
                        keep = d >= 1.0f;
                        if (!keep) {
                            drawnArrowPixels++;
                            expected[0] = expected[1] = expected[2] = expected[3] = 1.0f;
                        }
                        break;
                    }
                    case 14:
                        grey(11);
                        break;
                    case 15:
                        grey(12);
                        break;
                    case 16:
                        grey(13);
                        break;
                    default:
                        break;
                }
                if (uncertain) continue;
                for (int c = 0; c < 4; c++) {
                    // Kept pixels are compared with the clear colour in all four channels, drawn
                    // ones with the computed colour. The clamp mirrors what a UNORM target does
                    // when it stores a value.
                    const float want = std::clamp(keep ? memory[c] : expected[c], 0.0f, 1.0f) * 255.0f;
                    EXPECT_NEAR(float(out[(size_t(y) * kSide + x) * 4 + c]), want, 0.6f)
                        << "mode " << mode << " at " << x << "," << y << " channel " << c;
                }
            }
        }
        // Three arrows and a dot where the flow is zero.
        if (mode == 13) {
            // The count comes from the reference, not from the readback. It guards against a
            // comparison that passes merely because no arrow was expected anywhere.
            EXPECT_GT(drawnArrowPixels, 40u);
        }
    }
}

}  // namespace
}  // namespace Lumo
