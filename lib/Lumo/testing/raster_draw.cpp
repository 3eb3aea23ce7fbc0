/*
 * Turns a small draw description into a complete GPU submission and returns the resulting pixels.
 * The fixture's set-up makes two one-value dummy textures, and the draw puts them in each
 * descriptor slot that its tiles leave empty. A draw first builds its buffers, background and
 * descriptor sets, then records clears, state and six vertices into the shared command list, and
 * finally waits and reads back. Everything but the dummies and a target passed in is local to one
 * call, so the GPU must have finished before the call returns.
 */
#include "raster_draw.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "lumo/framebuffers/framebuffer_renderer.hpp"
#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/workload/draw_finalization.hpp"

namespace Lumo::testing {

using namespace tessera;

void RasterDrawTest::SetUp() {
    LumoGpuTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so without this check
    // the textures below would be made on a fixture that failed to start.
    if (HasFatalFailure()) return;
    dummyImage_ = makeImage(1, 1, {0});
    const uint8_t zeros[4096] = {};
    dummyTMEM_ = makeTMEM(zeros);
}

// Members of a derived fixture otherwise live until its destructor, which runs after TearDown;
// resetting them here releases the textures before the base class tears down its part.
void RasterDrawTest::TearDown() {
    dummyImage_.reset();
    dummyTMEM_.reset();
    LumoGpuTest::TearDown();
}

// The texels are passed on as raw memory, so the vector must hold width × height entries in row
// order, with red in the low byte of each.
std::unique_ptr<RenderTexture> RasterDrawTest::makeImage(uint32_t width, uint32_t height,
                                                         const std::vector<uint32_t>& texels) {
    auto texture = makeTexture2D(width, height, RenderFormat::R8G8B8A8_UNORM, 0);
    uploadBytes(texture.get(), RenderFormat::R8G8B8A8_UNORM, width, height, texels.data());
    return texture;
}

// The integer format hands the shader each TMEM byte as 0-255 rather than as a normalised
// fraction.
std::unique_ptr<RenderTexture> RasterDrawTest::makeTMEM(const uint8_t (&bytes)[4096]) {
    auto texture = makeTexture(RenderTextureDimension::TEXTURE_1D, 4096, 1, RenderFormat::R8_UINT, 0);
    uploadBytes(texture.get(), RenderFormat::R8_UINT, 4096, 1, bytes);
    return texture;
}

std::vector<uint32_t> RasterDrawTest::drawRaster(const RasterShaderUber& uber, const RasterDraw& draw,
                                                 RenderTexture* into) {
    const uint32_t targetWidth = draw.width * draw.scale;
    const uint32_t targetHeight = draw.height * draw.scale;
    const uint32_t tileCount = uint32_t(draw.tiles.size());
    // With no tiles, one default record keeps both buffers from having size zero, while the
    // indices below still carry a tile count of 0.
    std::vector<RDPTile> tiles(std::max(tileCount, 1u));
    std::vector<GPUTile> gpuTiles(std::max(tileCount, 1u));
    for (uint32_t i = 0; i < tileCount; i++) {
        tiles[i] = draw.tiles[i].tile;
        gpuTiles[i] = draw.tiles[i].gpu;
    }
    const RenderIndices indices = {0, 0, 0, tileCount, 0};
    const FrameParams frame;
    FramebufferParams fb;
    // The resolution stays in console pixels and the scale travels separately: width 8 at scale 2
    // gives 8 and 2 here, but a target 16 pixels wide.
    fb.resolution[0] = float(draw.width);
    fb.resolution[1] = float(draw.height);
    fb.resolutionScale[0] = fb.resolutionScale[1] = float(draw.scale);

    const RenderBufferFlags storage = RenderBufferFlag::STORAGE;
    auto rdpBuffer = makeDeviceBuffer(&draw.rdp, sizeof(draw.rdp), storage);
    auto tileBuffer = makeDeviceBuffer(tiles.data(), tiles.size() * sizeof(RDPTile), storage);
    auto gpuTileBuffer = makeDeviceBuffer(gpuTiles.data(), gpuTiles.size() * sizeof(GPUTile), storage);
    auto indexBuffer = makeDeviceBuffer(&indices, sizeof(indices), storage);
    auto paramsBuffer = makeDeviceBuffer(&draw.description, sizeof(draw.description), storage);
    // Constant buffer views in Direct3D 12 come in multiples of 256 bytes, so the record sits at
    // the start of a zeroed block of that size. Both this record and the framebuffer one must fit
    // in it, or the copy overruns the array.
    std::array<uint8_t, 256> frameBytes{};
    std::memcpy(frameBytes.data(), &frame, sizeof(frame));
    auto frameBuffer = makeDeviceBuffer(frameBytes.data(), frameBytes.size(), RenderBufferFlag::CONSTANT);
    std::array<uint8_t, 256> fbBytes{};
    std::memcpy(fbBytes.data(), &fb, sizeof(fb));
    auto fbBuffer = makeDeviceBuffer(fbBytes.data(), fbBytes.size(), RenderBufferFlag::CONSTANT);

    // Two triangles over the rectangle, the texture coordinates following the corners, the shade
    // colour the same at every corner. A draw marked as a rectangle comes as the renderer draws one:
    // the corners of the template square, placed by the screen mapping, with its size in console
    // pixels; others have their corners in framebuffer pixels.
    const float x0 = draw.rect[0], y0 = draw.rect[1], x1 = draw.rect[2], y1 = draw.rect[3];
    const float s0 = draw.texcoords[0], t0 = draw.texcoords[1], s1 = draw.texcoords[2], t1 = draw.texcoords[3];
    const bool rectangle = (draw.description.flags & DrawFlag::Rectangle) != 0;
    const float left = rectangle ? -1.0f : x0, right = rectangle ? 1.0f : x1;
    const float top = rectangle ? 1.0f : y0, bottom = rectangle ? -1.0f : y1;
    // Corners are x, y, s, t. There is no index buffer, so the two corners on the shared diagonal
    // are written twice.
    const float corners[6][4] = {{left, top, s0, t0},  {right, top, s1, t0},    {left, bottom, s0, t1},
                                 {right, top, s1, t0}, {right, bottom, s1, t1}, {left, bottom, s0, t1}};
    std::vector<float> positions, texcoords, colors;
    for (const auto& c : corners) {
        positions.insert(positions.end(), {c[0], c[1], 0.0f, 1.0f});
        texcoords.insert(texcoords.end(), {c[2], c[3]});
        colors.insert(colors.end(), draw.shade, draw.shade + 4);
    }
    const RenderBufferFlags vertexFlags = RenderBufferFlag::VERTEX;
    auto positionBuffer = makeDeviceBuffer(positions.data(), positions.size() * 4, vertexFlags);
    auto texcoordBuffer = makeDeviceBuffer(texcoords.data(), texcoords.size() * 4, vertexFlags);
    auto colorBuffer = makeDeviceBuffer(colors.data(), colors.size() * 4, vertexFlags);

    // A sample count of 0 is treated as 1, and the depth buffer, background and own target all
    // take this value.
    const uint32_t samples = std::max(draw.sampleCount, 1u);
    std::unique_ptr<RenderTexture> background;
    if (samples == 1) {
        background = makeTexture2D(targetWidth, targetHeight, RenderFormat::R32_FLOAT, 0);
        std::vector<float> zeros(size_t(targetWidth) * targetHeight, 0.0f);
        uploadBytes(background.get(), RenderFormat::R32_FLOAT, targetWidth, targetHeight, zeros.data());
    } else {
        // A multisampled background depth can only be cleared, as a colour target, to zero.
        background = makeTexture(RenderTextureDimension::TEXTURE_2D, targetWidth, targetHeight, RenderFormat::R32_FLOAT,
                                 RenderTextureFlag::RENDER_TARGET, samples);
        auto clearing = makeFramebuffer(background.get());
        commandList->begin();
        const RenderTextureBarrier toTarget = {background.get(), RenderTextureLayout::COLOR_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commandList->setFramebuffer(clearing.get());
        commandList->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
        const RenderTextureBarrier toRead = {background.get(), RenderTextureLayout::SHADER_READ};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        // The clearing framebuffer is destroyed at the end of this block, so its commands have to
        // finish first. The background is left in the shader-read layout that its descriptors
        // name.
        submitAndWait();
    }

    RendererCommonDescriptorSet common(*library, device->getCapabilities().raytracing, device.get());
    common.get()->setBuffer(common.frameParams, frameBuffer.get(), sizeof(FrameParams));
    const RenderBuffer* structured[5] = {rdpBuffer.get(), tileBuffer.get(), gpuTileBuffer.get(), indexBuffer.get(),
                                         paramsBuffer.get()};
    // Bytes per record, in the order of the buffers above. The buffers are sized with sizeof but
    // these are literals, so a change to one of the structures has to be repeated here.
    const uint32_t strides[5] = {128, 64, 52, 20, 20};
    for (uint32_t i = 0; i < 5; i++) {
        const RenderBufferStructuredView view = {strides[i], 0};
        common.get()->setBuffer(common.firstStructuredBuffer + i, structured[i], 0, &view);
    }
    TextureArrayDescriptorSet textures(false, 0, device.get());
    TextureArrayDescriptorSet tmem(false, 0, device.get());
    // Every fixed slot gets a texture. With two tiles, slots 0 and 1 take theirs, or a dummy where
    // the pointer is null, and all later slots take dummies.
    for (uint32_t i = 0; i < TextureArrayDescriptorSet::kFixedTextureCount; i++) {
        const RasterDrawTile* tile = i < tileCount ? &draw.tiles[i] : nullptr;
        RenderTexture* image = tile != nullptr && tile->texture != nullptr ? tile->texture : dummyImage_.get();
        RenderTexture* tmemImage = tile != nullptr && tile->tmem != nullptr ? tile->tmem : dummyTMEM_.get();
        textures.get()->setTexture(textures.firstTexture + i, image, RenderTextureLayout::SHADER_READ);
        tmem.get()->setTexture(tmem.firstTexture + i, tmemImage, RenderTextureLayout::SHADER_READ);
    }
    FramebufferPairDescriptorSet pair(device.get());
    pair.get()->setBuffer(pair.constants, fbBuffer.get(), sizeof(FramebufferParams));
    // One zeroed image serves as both background colour and background depth, so a shader reading
    // either finds 0 in red, not the colour in draw.memory.
    pair.get()->setTexture(pair.colorTexture, background.get(), RenderTextureLayout::SHADER_READ);
    pair.get()->setTexture(pair.depthTexture, background.get(), RenderTextureLayout::SHADER_READ);

    std::unique_ptr<RenderTexture> ownTarget;
    RenderTexture* target = into;
    // A target passed in must have the same sample count as the depth buffer made below, since
    // both are attached to one framebuffer.
    if (target == nullptr) {
        ownTarget = makeTexture(RenderTextureDimension::TEXTURE_2D, targetWidth, targetHeight,
                                RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, samples);
        target = ownTarget.get();
    }
    auto depth = makeTexture(RenderTextureDimension::TEXTURE_2D, targetWidth, targetHeight, RenderFormat::D32_FLOAT,
                             RenderTextureFlag::DEPTH_TARGET, samples);
    auto framebuffer = makeFramebuffer(target, depth.get());

    const ShaderDescription& description = draw.description;
    // Depth test, depth write and coverage add follow from the other-mode words and select the
    // ubershader pipeline; they have no effect when the draw brings its own.
    const RasterShader::DepthAndCoverage state =
        RasterShader::depthAndCoverage(description.otherModeL, description.otherModeH);
    commandList->begin();
    const RenderTextureBarrier toTargets[] = {{target, RenderTextureLayout::COLOR_WRITE},
                                              {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTargets, 2);
    commandList->setFramebuffer(framebuffer.get());
    // Red is the lowest byte: memory 0x80FF0040 clears to red 64/255, green 0, blue 255/255 and
    // alpha 128/255, which the 8-bit target stores as the same bytes again.
    const auto channel = [&](int i) { return float((draw.memory >> (8 * i)) & 0xFFu) / 255.0f; };
    commandList->clearColor(0, RenderColor{channel(0), channel(1), channel(2), channel(3)});
    commandList->clearDepth(true, false, 1.0f, 0);
    commandList->setPipeline(draw.pipeline != nullptr
                                 ? draw.pipeline
                                 : uber.getPipeline(state.depthTest, state.depthWrite, state.coverageAdd));
    commandList->setGraphicsPipelineLayout(uber.pipelineLayout.get());
    // Clip space is 2 units wide, so 1/width is half a target pixel: 0.0625 at 16 pixels. The
    // vertical one is negative because clip space y points up.
    const float hx = 1.0f / float(targetWidth), hy = -1.0f / float(targetHeight);
    RasterParams push = {0, {0, 0}, 0, {1.0f, 1.0f}, {hx, hy}};
    // Maps the template square from -1 to 1 onto the rectangle. For x from 0 to 4 in a width of 8
    // at scale 2, the target is 16 wide, the scale is 8/16 = 0.5 and the offset (4 - 8)/8 = -0.5,
    // so the square covers -1 to 0, the left half, before the half pixel is added. The vertical
    // offset subtracts the other way round, as rows count downwards.
    if (rectangle) {
        const float w = float(targetWidth), h = float(targetHeight), k = float(draw.scale);
        // The conversion drops fractions, so a width of 3.5 becomes 3, and x1 must not be less
        // than x0 because a negative float has no defined unsigned value.
        push.rectPixels[0] = uint32_t(x1 - x0);
        push.rectPixels[1] = uint32_t(y1 - y0);
        push.screenScale[0] = (x1 - x0) * k / w;
        push.screenScale[1] = (y1 - y0) * k / h;
        push.screenOffset[0] = ((x0 + x1) * k / 2.0f - w / 2.0f) / (w / 2.0f) + hx;
        push.screenOffset[1] = (h / 2.0f - (y0 + y1) * k / 2.0f) / (h / 2.0f) + hy;
    }
    commandList->setGraphicsPushConstants(0, &push, 0, sizeof(push));
    commandList->setGraphicsDescriptorSet(common.get(), 0);
    // The texture and TMEM sets have the same type, so the compiler would not notice if sets 1 and
    // 2 were swapped.
    commandList->setGraphicsDescriptorSet(textures.get(), 1);
    commandList->setGraphicsDescriptorSet(tmem.get(), 2);
    commandList->setGraphicsDescriptorSet(pair.get(), 3);
    // The order is position, texture coordinates, colour, and has to agree with the input slots
    // passed along; the sizes are in bytes, four per float.
    const RenderVertexBufferView views[3] = {{{positionBuffer.get(), 0}, uint32_t(positions.size() * 4)},
                                             {{texcoordBuffer.get(), 0}, uint32_t(texcoords.size() * 4)},
                                             {{colorBuffer.get(), 0}, uint32_t(colors.size() * 4)}};
    commandList->setVertexBuffers(0, views, 3, RasterShader::kInputSlots);
    const RenderViewport viewport = {0, 0, float(targetWidth), float(targetHeight), 0, 1};
    const RenderRect scissor = {0, 0, int32_t(targetWidth), int32_t(targetHeight)};
    commandList->setViewports(&viewport, 1);
    commandList->setScissors(&scissor, 1);
    commandList->drawInstanced(6, 1, 0, 0);
    if (samples == 1) {
        submitAndWait();
        return readBack(target, targetWidth, targetHeight, RenderFormat::R8G8B8A8_UNORM);
    }
    // A multisampled image cannot be copied straight to a buffer, so its samples are first
    // resolved into a single-sampled texture of the same size and format, and that one is read.
    auto resolved = makeTexture2D(targetWidth, targetHeight, RenderFormat::R8G8B8A8_UNORM, 0);
    const RenderTextureBarrier toResolve[] = {{target, RenderTextureLayout::RESOLVE_SOURCE},
                                              {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, toResolve, 2);
    commandList->resolveTexture(resolved.get(), target);
    submitAndWait();
    return readBack(resolved.get(), targetWidth, targetHeight, RenderFormat::R8G8B8A8_UNORM);
}

}  // namespace Lumo::testing
