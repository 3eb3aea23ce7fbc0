// Offscreen work on the device with validation and synchronisation checks on: uploads, a textured
// triangle, clears, a compute dispatch and timestamps, each read back and compared pixel by pixel.
#include <cstring>

#include <gtest/gtest.h>

#include "test_fill_comp.h"
#include "test_triangle_frag.h"
#include "test_triangle_vert.h"
#include "vulkan_test_env.hpp"

using namespace tessera;
using namespace tessera::testing;

namespace {

// Runs small GPU jobs whose results can be worked out by hand and compares them on the host. A job
// makes its resources with the fixture's helpers, records barriers and commands after
// commandList->begin, hands them over with submitAndWait, and only then maps a readback buffer or
// calls readBack; the first test leaves all recording to those helpers. Barriers matter as much as
// commands, since a texture has to be in the layout that the next command or descriptor names. The
// structs handed to shaders or to the vertex input must keep the byte layout declared for them.
class VulkanRenderTest : public VulkanTest {};

// Side of the triangle test's square target. Clip space from -1 to 1 maps to 0 to 64, so the
// middle falls between pixels 31 and 32 and no pixel centre sits on it.
constexpr uint32_t Size = 64;

// Width and height differ, so that a mix-up of the two on either way would put texels in the wrong
// place.
TEST_F(VulkanRenderTest, UploadedTextureReadsBackUnchanged) {
    std::vector<uint32_t> texels(16 * 8);
    for (uint32_t i = 0; i < texels.size(); i++) {
        // The casts wrap: i = 100 gives red 300 - 256 = 44 and blue 700 - 512 = 188. Alpha is i
        // itself, from 0 to 127, so no two texels are alike and a misplaced one shows.
        texels[i] = rgba(uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i));
    }
    auto texture = makeTexture2D(16, 8, RenderFormat::R8G8B8A8_UNORM, 0);
    upload(texture.get(), 16, 8, texels);
    EXPECT_EQ(readBack(texture.get(), 16, 8, RenderFormat::R8G8B8A8_UNORM), texels);
}

TEST_F(VulkanRenderTest, WholeTextureCopyAndRegionCopy) {
    std::vector<uint32_t> texels(8 * 8);
    for (uint32_t i = 0; i < texels.size(); i++) {
        // With i at most 63 nothing wraps (63 * 4 = 252), and red alone tells the texels apart.
        texels[i] = rgba(uint8_t(i), uint8_t(i * 2), uint8_t(i * 4), 255);
    }
    auto source = makeTexture2D(8, 8, RenderFormat::R8G8B8A8_UNORM, 0);
    auto whole = makeTexture2D(8, 8, RenderFormat::R8G8B8A8_UNORM, 0);
    auto part = makeTexture2D(8, 8, RenderFormat::R8G8B8A8_UNORM, 0);
    upload(source.get(), 8, 8, texels);
    // The filler's alpha of 4 occurs nowhere in the source, whose alpha is 255, so copied and
    // untouched texels cannot be confused.
    upload(part.get(), 8, 8, std::vector<uint32_t>(64, rgba(1, 2, 3, 4)));

    commandList->begin();
    // One source feeds both copies, so a single barrier call before them is enough: the source
    // stays in COPY_SOURCE throughout.
    const RenderTextureBarrier barriers[] = {
        {source.get(), RenderTextureLayout::COPY_SOURCE},
        {whole.get(), RenderTextureLayout::COPY_DEST},
        {part.get(), RenderTextureLayout::COPY_DEST},
    };
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 3);
    commandList->copyTexture(whole.get(), source.get());
    // Left, top, front, then right, bottom, back, the last three exclusive: 4 by 2 by 1 texels
    // starting at (2, 3). They land at (1, 1) in the destination and so cover x 1 to 4 and y 1 to
    // 2.
    const RenderBox box = {2, 3, 0, 6, 5, 1};
    commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(part.get()),
                                   RenderTextureCopyLocation::Subresource(source.get()), 1, 1, 0, &box);
    submitAndWait();

    EXPECT_EQ(readBack(whole.get(), 8, 8, RenderFormat::R8G8B8A8_UNORM), texels);
    const std::vector<uint32_t> partTexels = readBack(part.get(), 8, 8, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            const bool copied = x >= 1 && x < 5 && y >= 1 && y < 3;
            // Undoes the shift between box and destination: (1, 1) came from source (2, 3), which
            // is texel 3 * 8 + 2 = 26.
            const uint32_t expected = copied ? texels[(y + 2) * 8 + (x + 1)] : rgba(1, 2, 3, 4);
            EXPECT_EQ(partTexels[y * 8 + x], expected) << x << "," << y;
        }
    }
}

TEST_F(VulkanRenderTest, BufferCopiesAndNestedMaps) {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = uint8_t(i);
    }
    auto upload = makeBuffer(bytes.size(), RenderHeapType::UPLOAD, 0, bytes.data());
    // The flags need not mention copying: VulkanBuffer derives that from the heap type. DEFAULT
    // may be both source and destination, UPLOAD only source and READBACK only destination.
    auto gpu = makeBuffer(bytes.size(), RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = makeBuffer(128, RenderHeapType::READBACK, 0);

    commandList->begin();
    // Every use of a resource is preceded by a barrier that names the stages of that use.
    const RenderBufferBarrier toCopy[] = {{gpu.get(), RenderBufferAccessBit::WRITE},
                                          {readback.get(), RenderBufferAccessBit::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    commandList->copyBuffer(gpu.get(), upload.get());
    // The buffer just written becomes the source of the next copies. Without this barrier they
    // could run before the first copy's writes are visible.
    const RenderBufferBarrier toSource = {gpu.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toSource, 1, nullptr, 0);
    // The halves are swapped on the way: readback bytes 0 to 63 take source bytes 64 to 127, and
    // readback bytes 64 to 127 take source bytes 0 to 63. A copy that ignored either offset would
    // fail the comparison.
    commandList->copyBufferRegion({readback.get(), 0}, {gpu.get(), 64}, 64);
    commandList->copyBufferRegion({readback.get(), 64}, {gpu.get(), 0}, 64);
    // Follows the last writes to the readback buffer, before the host reads it.
    const RenderBufferBarrier toHost = {readback.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    submitAndWait();

    auto* outer = static_cast<uint8_t*>(readback->map());
    // A second map of a mapped buffer has to give the same pointer. Each successful map needs an
    // unmap of its own, hence the two below.
    auto* inner = static_cast<uint8_t*>(readback->map());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer, inner);
    readback->unmap();
    // Still mapped: the outer map is open.
    EXPECT_EQ(memcmp(outer, bytes.data() + 64, 64), 0);
    EXPECT_EQ(memcmp(outer + 64, bytes.data(), 64), 0);
    readback->unmap();
}

// Vertex layout for the triangle: 20 bytes, with the position at offset 0 and the colour at offset
// 8. The input slot and elements in the test repeat these numbers, so a change here has to be made
// there too.
struct Vertex {
    float x, y;
    float r, g, b;
};

// Takes a draw through the whole chain: descriptors, pipeline layout, shaders, vertex input,
// pipeline, framebuffer and push constants. The expected colours depend on the texture and the
// tint, so a descriptor bound to the wrong index shows up as a wrong colour.
TEST_F(VulkanRenderTest, TexturedTriangleWithPipelineAndDescriptorSet) {
    auto target = makeTexture2D(Size, Size, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = makeFramebuffer(target.get());
    EXPECT_EQ(framebuffer->getWidth(), Size);
    EXPECT_EQ(framebuffer->getHeight(), Size);

    // A 2x2 texture: one colour per quadrant of the triangle's uv square.
    const uint32_t quadrants[4] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255)};
    // No flags are needed for sampling: VulkanTexture gives every image it creates the sampled and
    // transfer usages.
    auto image = makeTexture2D(2, 2, RenderFormat::R8G8B8A8_UNORM, 0);
    upload(image.get(), 2, 2, std::vector<uint32_t>(quadrants, quadrants + 4));

    RenderSamplerDesc samplerDesc;
    // Nearest filtering makes a pixel take exactly one of the four texels. Linear filtering would
    // blend them and leave no flat areas to compare with.
    samplerDesc.minFilter = RenderFilter::NEAREST;
    samplerDesc.magFilter = RenderFilter::NEAREST;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
    samplerDesc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    auto sampler = device->createSampler(samplerDesc);

    // Only green is scaled: 255 * 0.5 = 127.5, which may round either way, and so the checks on
    // single pixels use nearColor.
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    auto tintBuffer = makeBuffer(sizeof(tint), RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT, tint);
    // White corners leave the colour to texture and tint. The triangle covers half of the target,
    // with its right angle where the checks expect pixel (0, 0).
    const Vertex vertices[3] = {{-1, -1, 1, 1, 1}, {1, -1, 1, 1, 1}, {-1, 1, 1, 1, 1}};
    auto vertexBuffer = makeBuffer(sizeof(vertices), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, vertices);

    // The builder wants its calls in this order: bindings are added between begin and end, and the
    // set exists only after create. The indices returned by the add calls are what the set calls
    // take.
    DescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t tintIndex = setBuilder.addConstantBuffer(0);
    const uint32_t imageIndex = setBuilder.addTexture(1);
    const uint32_t samplerIndex = setBuilder.addSampler(2);
    setBuilder.end();
    setBuilder.create(device.get());
    setBuilder.get()->setBuffer(tintIndex, tintBuffer.get());
    // The layout named here is a promise about the draw: the barrier recorded below has to bring
    // the image into SHADER_READ before it is sampled.
    setBuilder.get()->setTexture(imageIndex, image.get(), RenderTextureLayout::SHADER_READ);
    setBuilder.get()->setSampler(samplerIndex, sampler.get());
    // A null resource leaves the descriptor as it was.
    setBuilder.get()->setTexture(imageIndex, nullptr, RenderTextureLayout::SHADER_READ);

    PipelineLayoutAssembler assembler;
    assembler.begin(false, true);
    // The 16 bytes are the four floats of scale, pushed below and visible to the pixel shader
    // only.
    assembler.addPushConstant(0, 0, 0, 16, RenderShaderStageFlag::PIXEL);
    assembler.add_descriptor_set(setBuilder);
    auto layout = assembler.create(device.get());

    auto vertexShader =
        device->createShader(test_triangle_vert, sizeof(test_triangle_vert), "main", RenderShaderFormat::SPIRV);
    auto pixelShader =
        device->createShader(test_triangle_frag, sizeof(test_triangle_frag), "main", RenderShaderFormat::SPIRV);
    const RenderInputSlot slot = {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
    // The last number of an element is its byte offset in Vertex: 8 for the colour, after two
    // floats of 4 bytes each.
    const RenderInputElement elements[2] = {
        {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, 1, RenderFormat::R32G32B32_FLOAT, 0, 8},
    };
    RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.vertexShader = vertexShader.get();
    pipelineDesc.pixelShader = pixelShader.get();
    pipelineDesc.depthFunction = RenderComparisonFunction::ALWAYS;
    pipelineDesc.depthClipEnabled = true;
    pipelineDesc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    pipelineDesc.cullMode = RenderCullMode::NONE;
    // Has to be the format of target: Vulkan lets a pipeline draw only in a render pass compatible
    // with its own, and attachment formats are part of that.
    pipelineDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    pipelineDesc.renderTargetBlend[0] = RenderBlendDesc::Copy();
    pipelineDesc.renderTargetCount = 1;
    pipelineDesc.inputSlots = &slot;
    pipelineDesc.inputSlotsCount = 1;
    pipelineDesc.inputElements = elements;
    pipelineDesc.inputElementsCount = 2;
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    // Checks the Vulkan handle itself and stops the test here, so that a failed creation is not
    // met later as a bad draw.
    ASSERT_NE(static_cast<VulkanGraphicsPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    commandList->begin();
    const RenderTextureBarrier barriers[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                             {image.get(), RenderTextureLayout::SHADER_READ}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
    commandList->setPipeline(pipeline.get());
    // The layout comes before the push constants and the descriptor set, as the Vulkan commands
    // for both take a pipeline layout.
    commandList->setGraphicsPipelineLayout(layout.get());
    const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    commandList->setGraphicsPushConstants(0, scale);
    commandList->setGraphicsDescriptorSet(setBuilder.get(), 0);
    const RenderVertexBufferView view = {{vertexBuffer.get(), 0}, sizeof(vertices)};
    commandList->setVertexBuffers(0, &view, 1, &slot);
    // Viewport and scissor both cover the whole target, so the triangle's own edge is the only one
    // in the picture.
    const RenderViewport viewport = {0, 0, float(Size), float(Size), 0, 1};
    const RenderRect scissor = {0, 0, int32_t(Size), int32_t(Size)};
    commandList->setViewports(&viewport, 1);
    commandList->setScissors(&scissor, 1);
    commandList->drawInstanced(3, 1, 0, 0);
    submitAndWait();

    const std::vector<uint32_t> pixels = readBack(target.get(), Size, Size, RenderFormat::R8G8B8A8_UNORM);
    auto at = [&](uint32_t x, uint32_t y) { return pixels[y * Size + x]; };
    // Green is halved by the tint.
    EXPECT_TRUE(nearColor(at(5, 5), rgba(255, 0, 0))) << describeColor(at(5, 5));
    // x = 40 lies past the middle at 32, in the second texel, which is green; (5, 40) below is
    // past it in y and gets the third, blue.
    EXPECT_TRUE(nearColor(at(40, 5), rgba(0, 128, 0))) << describeColor(at(40, 5));
    EXPECT_TRUE(nearColor(at(5, 40), rgba(0, 0, 255))) << describeColor(at(5, 40));
    // 58 + 58 is well beyond the diagonal, so the clear colour remains. The white fourth texel
    // belongs to x and y both from 32 up, where x + y is at least 64, and thus never shows.
    EXPECT_TRUE(nearColor(at(58, 58), rgba(0, 0, 0))) << describeColor(at(58, 58));
    // Every pixel is either inside the triangle (x + y below the diagonal) or the clear colour.
    for (uint32_t y = 0; y < Size; y++) {
        for (uint32_t x = 0; x < Size; x++) {
            // A pixel with x + y = 63 has its centre at (x + 0.5) + (y + 0.5) = 64, exactly on the
            // edge, where the rasteriser's tie rule decides. The next diagonal is skipped as well.
            if (x + y >= Size - 1 && x + y <= Size) {
                continue;  // the diagonal edge itself
            }
            const bool inside = x + y < Size - 1;
            if (!inside) {
                ASSERT_EQ(at(x, y), rgba(0, 0, 0)) << x << "," << y;
            } else {
                ASSERT_NE(at(x, y), rgba(0, 0, 0)) << x << "," << y;
            }
        }
    }
}

TEST_F(VulkanRenderTest, RectangleClearsAreCutToTheFramebuffer) {
    auto target = makeTexture2D(32, 32, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = makeFramebuffer(target.get());

    commandList->begin();
    const RenderTextureBarrier barrier = {target.get(), RenderTextureLayout::COLOR_WRITE};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
    // Four cases, as left, top, right, bottom: one wholly inside, one cut to 0..4 in both
    // directions, one wholly outside, and one whose left edge (20) is right of its right edge (10)
    // and which therefore counts as empty.
    const RenderRect rects[] = {{8, 8, 24, 24}, {-10, -10, 4, 4}, {100, 100, 120, 120}, {20, 2, 10, 6}};
    commandList->clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f}, rects, 4);
    // Wholly outside: nothing is cleared, and nothing goes wrong.
    const RenderRect outside = {40, 40, 50, 50};
    commandList->clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, &outside, 1);
    submitAndWait();

    const std::vector<uint32_t> pixels = readBack(target.get(), 32, 32, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < 32; y++) {
        for (uint32_t x = 0; x < 32; x++) {
            // Just the first two rectangles leave red. Any green from the last clear would fail in
            // either branch.
            const bool red = (x >= 8 && x < 24 && y >= 8 && y < 24) || (x < 4 && y < 4);
            ASSERT_EQ(pixels[y * 32 + x], red ? rgba(255, 0, 0) : rgba(0, 0, 255)) << x << "," << y;
        }
    }
}

TEST_F(VulkanRenderTest, DepthClearsThroughAFramebufferWithDepthAndStencil) {
    auto color = makeTexture2D(16, 16, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    // The texture's own view shows the depth aspect alone, whereas the attachment has to cover
    // stencil too; that is why the framebuffer is expected to hold a separate view.
    auto depth = makeTexture2D(16, 16, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET);
    auto framebuffer = makeFramebuffer(color.get(), depth.get());
    auto* vulkanFramebuffer = static_cast<VulkanFramebuffer*>(framebuffer.get());
    ASSERT_NE(vulkanFramebuffer->depthAttachmentView, nullptr)
        << "a depth-stencil texture is attached through a view of its own";
    EXPECT_EQ(vulkanFramebuffer->depthAttachmentView->subresourceRange.aspectMask,
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));

    commandList->begin();
    const RenderTextureBarrier barriers[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                             {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f});
    // First both aspects are cleared, then stencil alone while depth is left out, so the two flags
    // are exercised apart from each other.
    commandList->clearDepth(true, true, 1.0f, 0);
    commandList->clearDepth(false, true, 0.0f, 7);
    submitAndWait();
    // Depth and stencil values are not compared; the readback shows that the colour clear survived
    // the depth clears that followed it.
    const std::vector<uint32_t> pixels = readBack(color.get(), 16, 16, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(pixels[0], rgba(0, 255, 0));
}

// Push constants of the compute shader: 40 bytes, with the colours at offsets 0 and 16 and the
// size at 32. That is within the 128 bytes that every Vulkan device offers.
struct FillConstants {
    float colorA[4];
    float colorB[4];
    uint32_t size[2];
};

TEST_F(VulkanRenderTest, ComputeDispatchWithTimestamps) {
    constexpr uint32_t Width = 20;
    constexpr uint32_t Height = 12;
    auto target = makeTexture2D(Width, Height, RenderFormat::R8G8B8A8_UNORM,
                                RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
    // A new DEFAULT buffer has undefined contents and the host cannot write to it here, so the
    // counter's starting zero is copied in from an upload buffer.
    const uint32_t zero = 0;
    auto counter =
        makeBuffer(4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    auto counterUpload = makeBuffer(4, RenderHeapType::UPLOAD, 0, &zero);
    auto counterReadback = makeBuffer(4, RenderHeapType::READBACK, 0);

    DescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t imageIndex = setBuilder.addReadWriteTexture(0);
    const uint32_t counterIndex = setBuilder.addReadWriteStructuredBuffer(1);
    setBuilder.end();
    setBuilder.create(device.get());
    // Storage images are accessed in GENERAL, and the barrier before the dispatch has to move the
    // target there.
    setBuilder.get()->setTexture(imageIndex, target.get(), RenderTextureLayout::GENERAL);
    setBuilder.get()->setBuffer(counterIndex, counter.get());

    PipelineLayoutAssembler assembler;
    assembler.begin();
    assembler.addPushConstant(0, 0, 0, sizeof(FillConstants), RenderShaderStageFlag::COMPUTE);
    assembler.add_descriptor_set(setBuilder);
    auto layout = assembler.create(device.get());
    auto shader = device->createShader(test_fill_comp, sizeof(test_fill_comp), "main", RenderShaderFormat::SPIRV);
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    auto pipeline = device->createComputePipeline(pipelineDesc);
    // No program of that name was declared; index 0 is expected all the same.
    EXPECT_EQ(pipeline->getProgram("anything").programIndex, 0u);

    auto queries = device->createQueryPool(2);
    ASSERT_EQ(queries->getCount(), 2u);

    commandList->begin();
    // Vulkan requires a query to be reset before it is written, so this precedes both timestamps.
    commandList->resetQueryPool(queries.get(), 0, 2);
    commandList->writeTimestamp(queries.get(), 0);
    const RenderBufferBarrier toClear[] = {{counter.get(), RenderBufferAccessBit::WRITE},
                                           {counterReadback.get(), RenderBufferAccessBit::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toClear, 2, nullptr, 0);
    commandList->copyBuffer(counter.get(), counterUpload.get());
    // Both accesses are named because the counter is counted up from the value that the copy has
    // just put there.
    const RenderBufferBarrier toCompute = {counter.get(), RenderBufferAccessBit::READ | RenderBufferAccessBit::WRITE};
    const RenderTextureBarrier toGeneral = {target.get(), RenderTextureLayout::GENERAL};
    commandList->barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, &toGeneral, 1);
    commandList->setPipeline(pipeline.get());
    commandList->setComputePipelineLayout(layout.get());
    const FillConstants constants = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {Width, Height}};
    commandList->setComputePushConstants(0, &constants);
    commandList->setComputeDescriptorSet(setBuilder.get(), 0);
    // Rounds up to whole groups of 8 by 8: (20 + 7) / 8 = 3 and (12 + 7) / 8 = 2. They span 24 by
    // 16 pixels, more than the image has, yet the count expected below is 20 * 12 = 240, so
    // invocations outside the image must not be counted.
    commandList->dispatch((Width + 7) / 8, (Height + 7) / 8, 1);
    commandList->writeTimestamp(queries.get(), 1);
    const RenderBufferBarrier toCopy = {counter.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
    commandList->copyBuffer(counterReadback.get(), counter.get());
    const RenderBufferBarrier toHost = {counterReadback.get(), RenderBufferAccessBit::READ};
    commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    submitAndWait();

    // Fetches the values for getResults to hand out, which makes sense only after the wait, when
    // both timestamps have been written.
    queries->queryResults();
    const uint64_t* results = queries->getResults();
    EXPECT_GT(results[0], 0u);
    // Equal values are allowed: a short dispatch may end within the same tick of the device's
    // clock.
    EXPECT_GE(results[1], results[0]);

    const void* mapped = counterReadback->map();
    ASSERT_NE(mapped, nullptr);
    uint32_t invocations = 0;
    memcpy(&invocations, mapped, 4);
    counterReadback->unmap();
    EXPECT_EQ(invocations, Width * Height);

    const std::vector<uint32_t> pixels = readBack(target.get(), Width, Height, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            // Squares of 4 by 4 pixels: (0, 0) gives 0 + 0, red; (4, 0) gives 1, blue; (4, 4)
            // gives 2, red again.
            const uint32_t expected = ((x / 4 + y / 4) % 2 == 0) ? rgba(255, 0, 0) : rgba(0, 0, 255);
            ASSERT_EQ(pixels[y * Width + x], expected) << x << "," << y;
        }
    }
}

}  // namespace
