// The framebuffer conversion passes on the GPU against the CPU reference, bit for bit, over every
// 16-bit word and every pixel size and format.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo_gpu_test.hpp"
#include "pixel_reference.hpp"

namespace Lumo {
namespace {

using namespace tessera;
namespace ref = reference;

constexpr uint32_t kSide = 256;  // 256 × 256 pixels: every 16-bit word once
constexpr uint32_t kPixels = kSide * kSide;

// Nine 4-byte words handed whole to the change and write passes as push constants. They are
// initialised by position in convert and write, so swapping two fields would compile and pass the
// size check yet feed the shaders wrong values.
struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t usesHDR;
};
static_assert(sizeof(FbCommonCB) == 36);

// Exposes the float's bit pattern, so comparisons tell 0.0 from -0.0 and can match equal NaNs,
// which == on floats would not.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Wraps each conversion pass in a helper that uploads the input, records and runs the pass, waits,
// and reads the result back. The tests then compare those plain vectors with the CPU reference.
// Each helper begins the shared command list itself, so none may be called while another recording
// is open.
class PixelConversions : public testing::LumoGpuTest {
protected:
    // Results cover the full kSide by kSide image, even when a smaller region was converted; count
    // is the value the GPU left in the counter buffer.
    struct Changes {
        std::vector<float> color;  // 4 per pixel
        std::vector<float> depth;
        std::vector<uint8_t> changed;
        uint32_t count = 0;
    };

    // Runs fbChangesFull, or fbChangesDiff against `current`, over elements as uploaded from RDRAM.
    Changes convert(const std::vector<uint32_t>& elements, const std::vector<uint32_t>* current, uint32_t siz,
                    uint32_t fmt, uint32_t offsetX = 0, uint32_t offsetY = 0, uint32_t width = kSide,
                    uint32_t height = kSide) {
        auto input = makeDeviceBuffer(elements.data(), elements.size() * 4, RenderBufferFlag::FORMATTED);
        auto inputView = input->createBufferFormattedView(RenderFormat::R32_UINT);
        // The input set has a binding for the previous contents in both modes, so the full
        // conversion gets a second copy of the new elements there.
        auto previous = makeDeviceBuffer(current != nullptr ? current->data() : elements.data(), elements.size() * 4,
                                         RenderBufferFlag::FORMATTED);
        auto previousView = previous->createBufferFormattedView(RenderFormat::R32_UINT);
        // The counter starts with a nonzero value, so a count can only come out right if the reset
        // pass has really run.
        const uint32_t garbage = 0xDEADBEEF;
        auto counter = makeDeviceBuffer(&garbage, 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
        const RenderTextureFlags storage = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
        auto color = makeTexture2D(kSide, kSide, RenderFormat::R32G32B32A32_FLOAT, storage);
        auto depth = makeTexture2D(kSide, kSide, RenderFormat::R32_FLOAT, storage);
        auto changed = makeTexture2D(kSide, kSide, RenderFormat::R8_UINT, storage);

        FbChangesCounterDescriptorSet counterSet(device.get());
        const RenderBufferStructuredView words = {4, 0};
        counterSet.get()->setBuffer(counterSet.gOutputCount, counter.get(), 4, &words);
        FbChangesInputDescriptorSet inputSet(device.get());
        inputSet.get()->setBuffer(inputSet.gNewInput, input.get(), 0, nullptr, inputView.get());
        inputSet.get()->setBuffer(inputSet.gCurInput, previous.get(), 0, nullptr, previousView.get());
        inputSet.get()->setBuffer(inputSet.gOutputCount, counter.get(), 4, &words);
        FbChangesOutputDescriptorSet outputSet(device.get());
        outputSet.get()->setTexture(outputSet.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
        outputSet.get()->setTexture(outputSet.gOutputChangeDepth, depth.get(), RenderTextureLayout::GENERAL);
        outputSet.get()->setTexture(outputSet.gOutputChangeBoolean, changed.get(), RenderTextureLayout::GENERAL);

        commandList->begin();
        // The three images must be in the GENERAL layout before the pass can write to them as
        // storage images.
        const RenderTextureBarrier toGeneral[] = {{color.get(), RenderTextureLayout::GENERAL},
                                                  {depth.get(), RenderTextureLayout::GENERAL},
                                                  {changed.get(), RenderTextureLayout::GENERAL}};
        const RenderBufferBarrier counterWrite = {counter.get(), RenderBufferAccessBit::WRITE};
        commandList->barriers(RenderBarrierStage::COMPUTE, &counterWrite, 1, toGeneral, 3);
        commandList->setPipeline(library->fbChangesCounterReset.pipeline.get());
        commandList->setComputePipelineLayout(library->fbChangesCounterReset.pipelineLayout.get());
        commandList->setComputeDescriptorSet(counterSet.get(), 0);
        commandList->dispatch(1, 1, 1);
        // Orders the reset before the conversion, which uses the same counter; without this
        // barrier the two dispatches could overlap and the count would be unreliable.
        commandList->barriers(RenderBarrierStage::COMPUTE, &counterWrite, 1, nullptr, 0);

        // The presence of previous contents alone selects the comparing pass; both passes share
        // the same constants and descriptor sets.
        const LibraryPipeline& pass = current != nullptr ? library->fbChangesDiff : library->fbChangesFull;
        const FbCommonCB constants = {{offsetX, offsetY}, {width, height}, fmt, siz, 0, 0, 0};
        commandList->setPipeline(pass.pipeline.get());
        commandList->setComputePipelineLayout(pass.pipelineLayout.get());
        commandList->setComputePushConstants(0, &constants);
        commandList->setComputeDescriptorSet(inputSet.get(), 0);
        commandList->setComputeDescriptorSet(outputSet.get(), 1);
        // Rounds up to whole groups of 8 by 8 pixels, so a partial group at the edge still runs:
        // 37 by 21 pixels need 5 by 3 groups.
        commandList->dispatch((width + 7) / 8, (height + 7) / 8, 1);
        // The wait has to come before the readbacks, and before the local buffers, textures and
        // descriptor sets are destroyed on return.
        submitAndWait();

        Changes result;
        result.color = testing::asVector<float>(readBackBytes(color.get(), kSide, kSide, 16));
        result.depth = testing::asVector<float>(readBackBytes(depth.get(), kSide, kSide, 4));
        result.changed = readBackBytes(changed.get(), kSide, kSide, 1);
        const auto count = testing::asVector<uint32_t>(readBufferCopy(counter.get(), 4));
        result.count = count[0];
        return result;
    }

    // Copies a GPU buffer into a readback buffer the CPU can read. It records and submits its own
    // commands, so the work that fills the source must already have been submitted.
    std::vector<uint8_t> readBufferCopy(RenderBuffer* source, uint64_t size) {
        auto readback = makeBuffer(size, RenderHeapType::READBACK, 0);
        commandList->begin();
        const RenderBufferBarrier toCopy[] = {{source, RenderBufferAccessBit::READ},
                                              {readback.get(), RenderBufferAccessBit::WRITE}};
        commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commandList->copyBufferRegion({readback.get(), 0}, {source, 0}, size);
        // Makes the copied bytes available for reading before the CPU looks at them.
        const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
        commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        submitAndWait();
        return readBuffer(readback.get(), size);
    }

    // Runs fbWriteColor (or the depth write) over a float image and returns the written elements.
    std::vector<uint32_t> write(const std::vector<float>& texels, RenderFormat format, const LibraryPipeline& pass,
                                uint32_t siz, uint32_t fmt, uint32_t ditherPattern, uint32_t seed, bool usesHDR) {
        // The texels must match the format: four floats per pixel for colour, one for depth. The
        // image is always kSide by kSide.
        auto input = makeTexture2D(kSide, kSide, format, 0);
        uploadBytes(input.get(), format, kSide, kSide, texels.data());
        // One 32-bit element per pixel, whatever the pixel size under test, so results can be
        // indexed by pixel number.
        auto output =
            makeBuffer(uint64_t(kPixels) * 4, RenderHeapType::DEFAULT,
                       RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
        auto outputView = output->createBufferFormattedView(RenderFormat::R32_UINT);
        FbWriteOutputDescriptorSet outputSet(device.get());
        outputSet.get()->setBuffer(outputSet.gOutput, output.get(), 0, nullptr, outputView.get());
        FbWriteInputDescriptorSet inputSet(device.get());
        inputSet.get()->setTexture(inputSet.gInput, input.get(), RenderTextureLayout::SHADER_READ);

        commandList->begin();
        const RenderBufferBarrier toWrite = {output.get(), RenderBufferAccessBit::WRITE};
        commandList->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
        const FbCommonCB constants = {{0, 0}, {kSide, kSide}, fmt, siz, ditherPattern, seed, usesHDR ? 1u : 0u};
        commandList->setPipeline(pass.pipeline.get());
        commandList->setComputePipelineLayout(pass.pipelineLayout.get());
        commandList->setComputePushConstants(0, &constants);
        commandList->setComputeDescriptorSet(outputSet.get(), 0);
        commandList->setComputeDescriptorSet(inputSet.get(), 1);
        // kSide is a multiple of 8, so 32 by 32 groups cover the image exactly and no rounding is
        // needed.
        commandList->dispatch(kSide / 8, kSide / 8, 1);
        submitAndWait();
        return testing::asVector<uint32_t>(readBufferCopy(output.get(), uint64_t(kPixels) * 4));
    }
};

TEST_F(PixelConversions, LibraryBuildsEverythingButTheMembersItReportsMissing) {
    EXPECT_EQ(commonReport.missing, std::vector<std::string>{});
    EXPECT_EQ(multisamplingReport.missing, std::vector<std::string>{});
    const SamplerSet* sets[] = {&library->linearSamplers, &library->nearestSamplers};
    // Checks all nine pairs of the three address modes, and the border sampler, which is a
    // separate member.
    for (const SamplerSet* set : sets) {
        for (uint32_t u = 0; u < 3; u++) {
            for (uint32_t v = 0; v < 3; v++) EXPECT_NE(set->byModes(u, v), nullptr);
        }
        EXPECT_NE(set->borderBorder, nullptr);
    }
    EXPECT_FALSE(library->textureResolve.valid()) << "one sample builds no multisampled variants";

    RenderMultisampling four;
    four.sampleCount = 4;
    // Adds the multisampled pipelines to the library the fixture already built; the check above
    // has to come first, as it expects them to be absent.
    const ShaderLibraryReport report = library->setupMultisamplingShaders(renderInterface.get(), device.get(), four);
    EXPECT_EQ(report.missing, std::vector<std::string>{});
    EXPECT_TRUE(library->textureResolve.valid());
    EXPECT_TRUE(library->colorFromDepthMS.valid());
    EXPECT_TRUE(library->rspVertexTestZMS.valid());
}

TEST_F(PixelConversions, EveryRDRAMWordDecodesAsTheReferenceDoes) {
    // The fixed seed makes the random words the same on each run, so a failure can be reproduced.
    std::mt19937 random(12);
    struct Case {
        const char* name;
        uint32_t siz;
        uint32_t fmt;
        // A plain function pointer, which the lambdas below can convert to because they capture
        // nothing.
        uint32_t (*word)(uint32_t index, std::mt19937& random);
    };
    // Using the pixel index as the word covers 0 to 65535 exactly once, since the image has 65536
    // pixels.
    const auto index16 = [](uint32_t i, std::mt19937&) { return i; };
    // Eight-bit cases repeat their values: i & 0xFF runs through all bytes along each row, while
    // (i >> 8) & 0xFF holds one byte for a whole row. The 32-bit case can only sample its range,
    // hence the random words.
    const Case cases[] = {
        {"RGBA16, every word", 2, 0, index16},
        {"depth, every word", 2, 5, index16},
        {"IA16 is not converted", 2, 3, index16},
        {"YUV is not converted", 2, 1, index16},
        {"CI8, every byte", 1, 2, [](uint32_t i, std::mt19937&) { return i & 0xFF; }},
        {"I8, every byte", 1, 4, [](uint32_t i, std::mt19937&) { return (i >> 8) & 0xFF; }},
        {"RGBA32, random words", 3, 0, [](uint32_t, std::mt19937& r) { return uint32_t(r()); }},
        {"4-bit is not converted", 0, 0, index16},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(kPixels);
        std::vector<uint32_t> elements(kPixels);
        for (uint32_t i = 0; i < kPixels; i++) {
            pixels[i] = c.word(i, random);
            elements[i] = ref::endianSwap(pixels[i], c.siz);  // RDRAM byte order in the low bytes
        }
        // With no previous contents the full pass runs, which must mark each pixel as changed,
        // even for formats whose colour is not converted.
        const Changes changes = convert(elements, nullptr, c.siz, c.fmt);
        uint32_t mismatches = 0;
        // Stops after five wrong pixels, so a broken format doesn't flood the log with 65536
        // failures.
        for (uint32_t i = 0; i < kPixels && mismatches < 5; i++) {
            EXPECT_EQ(changes.changed[i], 1) << c.name << " pixel " << i;
            // Format 5 is the depth case: its result is in the depth image, so the colour
            // comparison is skipped.
            if (c.fmt == 5) {
                const float expected = ref::depth16ToFloat(pixels[i]);
                if (bits(changes.depth[i]) != bits(expected)) {
                    ADD_FAILURE() << c.name << " word " << std::hex << pixels[i] << ": " << changes.depth[i]
                                  << " != " << expected;
                    mismatches++;
                }
                continue;
            }
            const ref::Float4 expected = ref::uintToFloat4(pixels[i], c.siz, c.fmt);
            for (int k = 0; k < 4; k++) {
                if (bits(changes.color[i * 4 + k]) != bits(expected[k])) {
                    ADD_FAILURE() << c.name << " word " << std::hex << pixels[i] << " channel " << k << ": "
                                  << changes.color[i * 4 + k] << " != " << expected[k];
                    mismatches++;
                    // Leaves the channel loop so that a wrong pixel is reported and counted once.
                    break;
                }
            }
        }
    }
}

TEST_F(PixelConversions, ComparingUploadMarksAndCountsOnlyChangedWordsOfItsRegion) {
    // Neither side is a multiple of 8 and the offset isn't zero, so partial groups and the shift
    // into the image are both exercised.
    const uint32_t width = 37, height = 21, offsetX = 5, offsetY = 3;  // a region inside the image
    std::vector<uint32_t> previous(width * height), next(width * height);
    uint32_t differing = 0;
    for (uint32_t i = 0; i < previous.size(); i++) {
        // The old words run from 0 to 776 * 7 = 5432 and can never equal 0xF801, so each fifth
        // word really differs: 156 of the 777.
        previous[i] = ref::endianSwap(i * 7u, 2);
        next[i] = i % 5 == 0 ? ref::endianSwap(0xF801, 2) : previous[i];
        differing += next[i] != previous[i] ? 1 : 0;
    }
    const Changes changes = convert(next, &previous, 2, 0, offsetX, offsetY, width, height);
    EXPECT_EQ(changes.count, differing);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t i = y * width + x;
            // The elements are packed by region width, the output by image width: element 0 lands
            // at pixel 3 * 256 + 5 = 773.
            const uint32_t pixel = (offsetY + y) * kSide + offsetX + x;
            // ASSERT ends the test at the first wrong mark, as one misplaced row would make most
            // later pixels fail too.
            ASSERT_EQ(changes.changed[pixel], next[i] != previous[i] ? 1 : 0) << x << ", " << y;
            if (next[i] != previous[i]) {
                // 0xF801: red 31, green 0, blue 0, alpha bit set.
                EXPECT_EQ(changes.color[pixel * 4 + 0], 1.0f);
                EXPECT_EQ(changes.color[pixel * 4 + 3], 1.0f);
            }
        }
    }

    const Changes same = convert(previous, &previous, 2, 0, offsetX, offsetY, width, height);
    EXPECT_EQ(same.count, 0u) << "identical buffers count nothing after a counter reset";
}

TEST_F(PixelConversions, ColourWritesMatchTheReferenceWithEveryDitherMode) {
    std::mt19937 random(34);
    // Reaches a little beyond 0 and 1 on both sides, so the clamp is tested at each end.
    std::uniform_real_distribution<float> wide(-0.1f, 1.1f);
    // Every 16-bit word's colour, then values off the 8-bit grid to exercise clamping and rounding.
    std::vector<float> texels(kPixels * 4);
    for (uint32_t i = 0; i < kPixels; i++) {
        const ref::Float4 decoded = ref::rgba16ToFloat4(i);
        // Pixels 0 to 32767 take the decoded colour of the word equal to their index; the other
        // half take random channels.
        for (int k = 0; k < 4; k++) texels[i * 4 + k] = i < kPixels / 2 ? decoded[k] : wide(random);
    }
    // Both ties go into red, of pixels 3 and 5, and must be set after the fill or it would
    // overwrite them.
    texels[4 * 3] = 0.5f / 255.0f;  // a tie that rounds to even (0), not up
    texels[4 * 5] = 1.5f / 255.0f;  // a tie that rounds to even (2)

    struct Case {
        const char* name;
        uint32_t siz;
        uint32_t fmt;
        uint32_t ditherPattern;
        uint32_t seed;
        bool usesHDR;
    };
    // The RGBA16 rows go through dither patterns 0 to 3 and then HDR. The noise row has a nonzero
    // seed, so a shader that ignored the seed would be caught.
    const Case cases[] = {
        {"RGBA16, magic square", 2, 0, 0, 0, false},
        {"RGBA16, Bayer", 2, 0, 1, 0, false},
        {"RGBA16, noise", 2, 0, 2, 77, false},
        {"RGBA16, no dither", 2, 0, 3, 0, false},
        {"RGBA16, HDR coverage", 2, 0, 3, 0, true},
        {"RGBA32", 3, 0, 0, 0, false},
        {"CI8 takes red or green by column", 1, 2, 0, 0, false},
        {"I8", 1, 4, 0, 0, false},
        {"IA8 is not written", 1, 3, 0, 0, false},
        {"IA16 is not written", 2, 3, 0, 0, false},
        {"4-bit is not written", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> written = write(texels, RenderFormat::R32G32B32A32_FLOAT, library->fbWriteColor,
                                                    c.siz, c.fmt, c.ditherPattern, c.seed, c.usesHDR);
        uint32_t mismatches = 0;
        for (uint32_t i = 0; i < kPixels && mismatches < 5; i++) {
            const uint32_t x = i % kSide, y = i / kSide;
            const ref::Float4 color = {texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2], texels[i * 4 + 3]};
            // The random value depends on the seed and the linear pixel index, so the CPU can work
            // out each pixel's noise by itself, in any order.
            const uint32_t dither = ref::ditherValue(c.ditherPattern, x, y, ref::initRand(c.seed, i, 16));
            // The reference packs the colour into a word, then swaps it into the byte order the
            // pass writes. The odd-column flag matters for CI8, where one byte per pixel has to
            // carry red or green in turn.
            const uint32_t expected =
                ref::endianSwap(ref::float4ToUint(color, c.siz, c.fmt, (x & 1) != 0, dither, c.usesHDR), c.siz);
            if (written[i] != expected) {
                ADD_FAILURE() << c.name << " pixel " << i << ": " << std::hex << written[i] << " != " << expected;
                mismatches++;
            }
        }
    }
}

TEST_F(PixelConversions, DepthWritesMatchTheReferenceAndEveryDepthWordSurvivesARoundTrip) {
    std::mt19937 random(56);
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    std::vector<float> depths(kPixels);
    // Even pixels hold the depth decoded from their own index, which the round trip below relies
    // on; odd ones hold random depths, some outside 0 to 1, to test clamping.
    for (uint32_t i = 0; i < kPixels; i++) depths[i] = i % 2 == 0 ? ref::depth16ToFloat(i) : wide(random);
    // Size 2 and format 5 select 16-bit depth; the pattern, seed and HDR arguments are zero.
    const std::vector<uint32_t> written =
        write(depths, RenderFormat::R32_FLOAT, library->fbWriteDepth, 2, 5, 0, 0, false);
    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < kPixels && mismatches < 5; i++) {
        const uint32_t expected = ref::endianSwap(ref::floatToDepth16(depths[i]), 2);
        if (written[i] != expected) {
            ADD_FAILURE() << "depth " << depths[i] << ": " << std::hex << written[i] << " != " << expected;
            mismatches++;
        }
        // Only even pixels began as a word, so only they have one to return to. The two lowest
        // bits are lost on the way: word 6 comes back as 4, and word 8 as 8.
        if (i % 2 == 0) {
            EXPECT_EQ(ref::endianSwap(written[i], 2), i & ~3u) << "a word keeps everything but its dz bits";
        }
    }
}

// Thirteen 4-byte words, filled by position in the test below, so the field order has to stay in
// step with that initialiser.
struct FbReinterpretCB {
    uint32_t resolution[2];
    float sampleScale;
    uint32_t srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat, ditherPattern, ditherRandomSeed;
    uint32_t ditherOffset[2];
    uint32_t usesHDR;
};
static_assert(sizeof(FbReinterpretCB) == 52);

TEST_F(PixelConversions, ReinterpretationsMatchTheReference) {
    // The input size is the same for all cases; the output width varies and the sample scale makes
    // up the difference.
    constexpr uint32_t kInputWidth = 64, kHeight = 16;
    std::mt19937 random(90);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<ref::Float4> input(kInputWidth * kHeight);
    for (uint32_t i = 0; i < input.size(); i++) {
        // Half the pixels lie exactly on the 16-bit colour grid and half lie off it, so both exact
        // decoding and rounding are covered. Braces evaluate their elements left to right, which
        // keeps the random sequence fixed.
        input[i] = i % 2 == 0 ? ref::rgba16ToFloat4(uint32_t(random()) & 0xFFFF)
                              : ref::Float4{unit(random), unit(random), unit(random), unit(random)};
    }
    // Random bytes serve as palette memory. The same array is uploaded as a 4096-texel 1D texture
    // and passed to the reference, so both sides look up identical entries.
    uint8_t tmem[4096];
    for (uint8_t& byte : tmem) byte = static_cast<uint8_t>(random());
    auto inputTexture = makeTexture2D(kInputWidth, kHeight, RenderFormat::R32G32B32A32_FLOAT, 0);
    uploadBytes(inputTexture.get(), RenderFormat::R32G32B32A32_FLOAT, kInputWidth, kHeight, input.data());
    auto tlutTexture = makeTexture(RenderTextureDimension::TEXTURE_1D, 4096, 1, RenderFormat::R8_UINT, 0);
    uploadBytes(tlutTexture.get(), RenderFormat::R8_UINT, 4096, 1, tmem);

    struct Case {
        const char* name;
        ref::ReinterpretParams params;
    };
    // Fills in what the cases share. The dither offset of 3, 1 is nonzero and differs by axis, so
    // leaving it out or swapping its parts can show up in dithered cases.
    const auto params = [](uint32_t width, float scale, uint32_t srcSiz, uint32_t srcFmt, uint32_t dstSiz,
                           uint32_t dstFmt, uint32_t tlutFormat, uint32_t dither) {
        ref::ReinterpretParams p;
        p.width = width;
        p.height = kHeight;
        p.sampleScale = scale;
        p.srcSiz = srcSiz;
        p.srcFmt = srcFmt;
        p.dstSiz = dstSiz;
        p.dstFmt = dstFmt;
        p.tlutFormat = tlutFormat;
        p.ditherPattern = dither;
        p.ditherRandomSeed = 5;
        p.ditherOffset[0] = 3;
        p.ditherOffset[1] = 1;
        return p;
    };
    // Scale is input width over output width: 64 / 128 = 0.5 when each 16-bit pixel is read as two
    // 8-bit ones, and 64 / 32 = 2 when two 8-bit pixels make one 16-bit one.
    const Case cases[] = {
        {"RGBA16 as CI8 with an RGBA16 palette", params(128, 0.5f, 2, 0, 1, 2, 0x8001, 0)},
        {"RGBA16 as CI8 with an IA16 palette, noise dither", params(128, 0.5f, 2, 0, 1, 2, 0xC001, 2)},
        {"RGBA16 as CI8 with an unknown palette", params(128, 0.5f, 2, 0, 1, 2, 0x4001, 3)},
        {"8-bit as I8", params(64, 1.0f, 1, 0, 1, 4, 0, 0)},
        {"8-bit as IA8", params(64, 1.0f, 1, 2, 1, 3, 0, 0)},
        {"RGBA16 as IA16", params(64, 1.0f, 2, 0, 2, 3, 0, 0)},
        {"RGBA16 as RGBA16 keeps the colour", params(64, 1.0f, 2, 0, 2, 0, 0, 0)},
        {"8-bit as RGBA16 at half width", params(32, 2.0f, 1, 0, 2, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        const ref::ReinterpretParams& p = c.params;
        // A new output is made for each case because the width changes; it and the descriptor set
        // must outlive submitAndWait.
        auto output = makeTexture2D(p.width, p.height, RenderFormat::R32G32B32A32_FLOAT,
                                    RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        FbReinterpretDescriptorSet set(device.get());
        set.get()->setTexture(set.gInputColor, inputTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gInputTLUT, tlutTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        commandList->begin();
        const RenderTextureBarrier toGeneral = {output.get(), RenderTextureLayout::GENERAL};
        commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        const FbReinterpretCB constants = {{p.width, p.height},
                                           p.sampleScale,
                                           p.srcSiz,
                                           p.srcFmt,
                                           p.dstSiz,
                                           p.dstFmt,
                                           p.tlutFormat,
                                           p.ditherPattern,
                                           p.ditherRandomSeed,
                                           {p.ditherOffset[0], p.ditherOffset[1]},
                                           0};
        commandList->setPipeline(library->fbReinterpret.pipeline.get());
        commandList->setComputePipelineLayout(library->fbReinterpret.pipelineLayout.get());
        commandList->setComputePushConstants(0, &constants);
        commandList->setComputeDescriptorSet(set.get(), 0);
        commandList->dispatch((p.width + 7) / 8, (p.height + 7) / 8, 1);
        submitAndWait();
        const std::vector<float> texels = testing::asVector<float>(readBackBytes(output.get(), p.width, p.height, 16));
        int mismatches = 0;
        // Both loops check the counter, so a case stops at its third wrong texel and the next case
        // still runs.
        for (uint32_t y = 0; y < p.height && mismatches < 3; y++) {
            for (uint32_t x = 0; x < p.width && mismatches < 3; x++) {
                const ref::Float4 expected = ref::reinterpretTexel(input.data(), kInputWidth, tmem, p, x, y);
                // Compares all 16 bytes of a texel, so even a difference in the last bit of one
                // channel fails.
                if (std::memcmp(&texels[(y * p.width + x) * 4], expected.data(), 16) != 0) {
                    ADD_FAILURE() << c.name << " texel " << x << ", " << y;
                    mismatches++;
                }
            }
        }
    }
}

// Checks the CPU reference itself against values worked out by hand, without a GPU. The tests
// above trust that reference, so an error there could otherwise make them demand the wrong result.
TEST(PixelReference, WorkedExamplesHold) {
    EXPECT_EQ(ref::endianSwap(0x01F8, 2), 0xF801u) << "bytes 0xF8, 0x01 as uploaded";
    // 0xF801 is 11111 00000 00000 1 in binary: full red, no green or blue, and the alpha bit set.
    EXPECT_EQ(ref::uintToFloat4(0xF801, 2, 0), (ref::Float4{1, 0, 0, 1}));
    EXPECT_EQ(ref::depth16ToFloat(0x0000), 0.0f);
    EXPECT_EQ(ref::depth16ToFloat(0xFFFF), 1.0f);
    // The largest depth encodes to 0xFFFC, not 0xFFFF, because the two lowest bits are left at
    // zero.
    EXPECT_EQ(ref::floatToDepth16(1.0f), 0xFFFCu);
    EXPECT_EQ(ref::floatToDepth16(0.0f), 0u);
    // White plus a dither of 7 would reach 262; if that wrapped to 6 instead of stopping at 255,
    // the five-bit channels would drop from 31 to 0.
    EXPECT_EQ(ref::float4ToRGBA16({1, 1, 1, 7.0f / 255.0f}, 7, false), 0xFFFFu) << "dither saturates at 255";
    // Red is 0.5 and green 1.0, so a result of 255 can only have come from green.
    EXPECT_EQ(ref::float4ToUint({0.5f, 1.0f, 0, 0}, 1, 2, true, 0, false), 255u) << "odd columns take green";
    EXPECT_EQ(ref::float4ToUint({1, 1, 1, 1}, 2, 1, false, 0, false), 0u) << "YUV encodes to 0";
    EXPECT_EQ(ref::ditherValue(3, 1, 1, 0xFFFF), 0u);
    // Compares the low three bits for two seeds at the same pixel, showing that the seed changes
    // them.
    EXPECT_NE(ref::initRand(1, 5, 16) & 7, ref::initRand(2, 5, 16) & 7);
}

}  // namespace
}  // namespace Lumo
