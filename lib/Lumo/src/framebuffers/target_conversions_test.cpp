// The full-screen conversion passes at one and four samples: changes drawn into colour and depth
// targets, the colour view of depth and back, and the write of depth words, chained so that every
// N64 depth word must come back as itself (dz cleared).
#include <cstring>

#include <gtest/gtest.h>

#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo_gpu_test.hpp"
#include "pixel_reference.hpp"

namespace Lumo {
namespace {

using namespace tessera;
namespace ref = reference;

// 256 * 256 = 65536 texels, one for each 16-bit word. The index of a texel is the depth word it
// tests, so a mismatch names the failing word directly.
constexpr uint32_t kSide = 256;
constexpr uint32_t kPixels = kSide * kSide;

// Push constants of the depth write pass. The nine 32-bit values lie without padding in 36 bytes,
// and their order is what the shader reads, so fields can't be moved here alone.
struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt, siz, ditherPattern, ditherRandomSeed, usesHDR;
};

// The parameter is the sample count, which picks the pipelines and the sample count of the drawn
// textures.
class TargetConversions : public testing::LumoGpuTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    const RenderTextureFlags kStorage = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;

    // Records one pass over the whole image. The three vertices come without a vertex buffer and
    // form a single triangle that covers the viewport, so every pixel and each of its samples is
    // written. The caller has to record the barriers for the attachments and inputs beforehand, as
    // none are issued here.
    void fullScreen(const LibraryPipeline& pass, RenderFramebuffer* framebuffer, RenderDescriptorSet* set,
                    const void* constants, uint32_t constantBytes) {
        commandList->setFramebuffer(framebuffer);
        commandList->setPipeline(pass.pipeline.get());
        commandList->setGraphicsPipelineLayout(pass.pipelineLayout.get());
        // A pass without push constants can be drawn by giving a size of zero.
        if (constantBytes > 0) commandList->setGraphicsPushConstants(0, constants, 0, constantBytes);
        commandList->setGraphicsDescriptorSet(set, 0);
        const RenderViewport viewport = {0, 0, float(kSide), float(kSide), 0, 1};
        const RenderRect scissor = {0, 0, int32_t(kSide), int32_t(kSide)};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->drawInstanced(3, 1, 0, 0);
    }
};

// Sends all depth words through four passes: the change image into a depth target, that depth into
// a colour view, the view back into a second depth target, and that depth into a buffer of words.
// Each pass reads what the one before wrote, so a loss of precision in any of them shows up as a
// changed word at the end.
TEST_P(TargetConversions, EveryDepthWordSurvivesTheColourViewAndTheWriteBack) {
    const uint32_t samples = GetParam();
    RenderMultisampling multisampling;
    multisampling.sampleCount = samples;
    const ShaderLibraryReport report =
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    // Two pipelines this test doesn't use may be absent from the library. Any other missing name
    // is reported as a failure, although the test goes on.
    for (const std::string& name : report.missing) {
        if (name != "postProcess" && name != "gBufferVisualization") ADD_FAILURE() << name;
    }
    // A multisampled texture needs a different shader input type from a plain one, so the passes
    // that read a target come in two variants.
    const bool ms = samples > 1;
    const LibraryPipeline& colorFromDepth = ms ? library->colorFromDepthMS : library->colorFromDepth;
    const LibraryPipeline& depthFromColor = ms ? library->depthFromColorMS : library->depthFromColor;
    const LibraryPipeline& writeDepth = ms ? library->fbWriteDepthMS : library->fbWriteDepth;

    // A depth change image holding the depth of every word, and a change mask with every texel set.
    std::vector<float> depths(kPixels);
    // Texel w gets the depth of word w, laid out row by row: word 0x0102 sits at column 2 of row
    // 1.
    for (uint32_t w = 0; w < kPixels; w++) depths[w] = ref::depth16ToFloat(w);
    auto changeDepth = makeTexture2D(kSide, kSide, RenderFormat::R32_FLOAT, kStorage);
    uploadBytes(changeDepth.get(), RenderFormat::R32_FLOAT, kSide, kSide, depths.data());
    auto changeColor = makeTexture2D(kSide, kSide, library->colorFormat(), kStorage);
    // The mask lets the change pass write all texels. A texel left at zero would keep whatever the
    // target held before.
    std::vector<uint8_t> ones(kPixels, 1);
    auto changed = makeTexture2D(kSide, kSide, RenderFormat::R8_UINT, kStorage);
    uploadBytes(changed.get(), RenderFormat::R8_UINT, kSide, kSide, ones.data());
    // The change set has a colour input as well, so it gets a defined image of zeros even though
    // just the depth result is followed further.
    std::vector<uint32_t> colors(kPixels, 0);
    uploadBytes(changeColor.get(), library->colorFormat(), kSide, kSide, colors.data());

    auto colorTarget = makeTexture(RenderTextureDimension::TEXTURE_2D, kSide, kSide, library->colorFormat(),
                                   RenderTextureFlag::RENDER_TARGET, samples);
    auto depthTarget = makeTexture(RenderTextureDimension::TEXTURE_2D, kSide, kSide, RenderFormat::D32_FLOAT,
                                   RenderTextureFlag::DEPTH_TARGET, samples);
    auto viewTarget = makeTexture(RenderTextureDimension::TEXTURE_2D, kSide, kSide, library->colorFormat(),
                                  RenderTextureFlag::RENDER_TARGET, samples);
    auto depthAgain = makeTexture(RenderTextureDimension::TEXTURE_2D, kSide, kSide, RenderFormat::D32_FLOAT,
                                  RenderTextureFlag::DEPTH_TARGET, samples);
    // Gives the second depth pass a colour attachment to go with its depth. Nothing reads its
    // contents afterwards.
    auto scratchColor = makeTexture(RenderTextureDimension::TEXTURE_2D, kSide, kSide, library->colorFormat(),
                                    RenderTextureFlag::RENDER_TARGET, samples);
    auto drawDepthInto = makeFramebuffer(colorTarget.get(), depthTarget.get());
    auto drawViewInto = makeFramebuffer(viewTarget.get());
    auto drawDepthAgainInto = makeFramebuffer(scratchColor.get(), depthAgain.get());

    FbChangesDrawDescriptorSet changeSet(device.get());
    changeSet.get()->setTexture(changeSet.gColor, changeColor.get(), RenderTextureLayout::SHADER_READ);
    changeSet.get()->setTexture(changeSet.gDepth, changeDepth.get(), RenderTextureLayout::SHADER_READ);
    changeSet.get()->setTexture(changeSet.gBoolean, changed.get(), RenderTextureLayout::SHADER_READ);
    RenderTargetCopyDescriptorSet depthInput(device.get());
    depthInput.get()->setTexture(depthInput.gInput, depthTarget.get(), RenderTextureLayout::SHADER_READ);
    RenderTargetCopyDescriptorSet viewInput(device.get());
    viewInput.get()->setTexture(viewInput.gInput, viewTarget.get(), RenderTextureLayout::SHADER_READ);
    // One 32-bit element per pixel, written through a formatted view. The buffer lives in device
    // memory, which is why a separate readback buffer is needed later.
    auto words = makeBuffer(uint64_t(kPixels) * 4, RenderHeapType::DEFAULT,
                            RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE);
    auto wordsView = words->createBufferFormattedView(RenderFormat::R32_UINT);
    FbWriteOutputDescriptorSet writeOutput(device.get());
    writeOutput.get()->setBuffer(writeOutput.gOutput, words.get(), 0, nullptr, wordsView.get());
    FbWriteInputDescriptorSet writeInput(device.get());
    writeInput.get()->setTexture(writeInput.gInput, depthAgain.get(), RenderTextureLayout::SHADER_READ);

    commandList->begin();
    // The new textures have no usable layout yet and must be moved to their attachment layouts
    // before the first draw.
    const RenderTextureBarrier toTargets[] = {{colorTarget.get(), RenderTextureLayout::COLOR_WRITE},
                                              {depthTarget.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTargets, 2);
    const uint32_t resolution[2] = {kSide, kSide};
    // The 8 bytes are the two 32-bit values of resolution.
    fullScreen(library->fbChangesDrawDepth, drawDepthInto.get(), changeSet.get(), resolution, 8);

    // The depth just drawn turns into an input here. Without this barrier the next pass could
    // sample it before the writes are finished or in the wrong layout.
    const RenderTextureBarrier toView[] = {{depthTarget.get(), RenderTextureLayout::SHADER_READ},
                                           {viewTarget.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toView, 2);
    const uint32_t usesHDR = 0;
    fullScreen(colorFromDepth, drawViewInto.get(), depthInput.get(), &usesHDR, 4);

    // The view changes from output to input in the same way, and the second pair of attachments is
    // prepared. Using a fresh depth target ensures that the result can't be left over from the
    // first pass.
    const RenderTextureBarrier toDepthAgain[] = {{viewTarget.get(), RenderTextureLayout::SHADER_READ},
                                                 {scratchColor.get(), RenderTextureLayout::COLOR_WRITE},
                                                 {depthAgain.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDepthAgain, 3);
    fullScreen(depthFromColor, drawDepthAgainInto.get(), viewInput.get(), &usesHDR, 4);

    const RenderTextureBarrier toRead = {depthAgain.get(), RenderTextureLayout::SHADER_READ};
    const RenderBufferBarrier toWrite = {words.get(), RenderBufferAccessBit::WRITE};
    // The last pass is a compute shader, so the barrier names the compute stage for both the depth
    // it reads and the buffer it writes.
    commandList->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, &toRead, 1);
    // No offset, the full image, and fmt 5 with siz 2, the 16-bit depth format. Dithering and HDR
    // are zero, so nothing is added to the words.
    const FbCommonCB constants = {{0, 0}, {kSide, kSide}, 5, 2, 0, 0, 0};
    commandList->setPipeline(writeDepth.pipeline.get());
    commandList->setComputePipelineLayout(writeDepth.pipelineLayout.get());
    commandList->setComputePushConstants(0, &constants);
    commandList->setComputeDescriptorSet(writeOutput.get(), 0);
    commandList->setComputeDescriptorSet(writeInput.get(), 1);
    // 256 / 8 = 32 groups in each direction, which covers the image exactly with groups of 8 by 8
    // texels.
    commandList->dispatch(kSide / 8, kSide / 8, 1);
    // The wait matters because the same command list is begun again just below.
    submitAndWait();

    auto readback = makeBuffer(uint64_t(kPixels) * 4, RenderHeapType::READBACK, 0);
    commandList->begin();
    // The compute writes must be visible to the copy before it reads the words.
    const RenderBufferBarrier toCopy[] = {{words.get(), RenderBufferAccessBit::READ},
                                          {readback.get(), RenderBufferAccessBit::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    commandList->copyBufferRegion({readback.get(), 0}, {words.get(), 0}, uint64_t(kPixels) * 4);
    // The copied bytes are then made available for reading before the host maps them.
    const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    submitAndWait();
    const std::vector<uint32_t> written =
        testing::asVector<uint32_t>(readBuffer(readback.get(), uint64_t(kPixels) * 4));
    int mismatches = 0;
    // Stops after five mismatches, since one broken pass could otherwise report thousands of
    // words.
    for (uint32_t w = 0; w < kPixels && mismatches < 5; w++) {
        // The pass stores words in the N64's byte order, so they are swapped back first. The low
        // two bits are dz, which a depth value can't carry: word 0x1237 is expected back as
        // 0x1234.
        const uint32_t back = ref::endianSwap(written[w], 2);
        if (back != (w & ~3u)) {
            ADD_FAILURE() << samples << " samples: word " << std::hex << w << " came back as " << back;
            mismatches++;
        }
    }
}

// Names the two runs 1Samples and 4Samples in the test output.
INSTANTIATE_TEST_SUITE_P(Samples, TargetConversions, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                             return std::to_string(param.param) + "Samples";
                         });

}  // namespace
}  // namespace Lumo
