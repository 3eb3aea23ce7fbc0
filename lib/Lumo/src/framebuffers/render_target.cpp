/*
 * Creates the textures behind one colour or depth image and records the GPU commands that clear
 * it, draw into it, convert it, resolve its samples and shrink it. resize() comes first, since the
 * other operations need a texture. Whatever draws or clears sets needsResolve, resolveTarget()
 * uses it up, and downsampleTarget() resolves before it filters. Framebuffers and descriptor sets
 * are built on first use and kept until the textures are replaced. Commands go into the worker's
 * command list, which must be open for recording, and each operation issues the layout barriers it
 * needs itself.
 */
#include "lumo/framebuffers/render_target.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.hpp"

namespace Lumo {

using namespace tessera;

namespace {
// Zero and negative values become 1 before the cast to unsigned, where -1 would otherwise turn
// into 4294967295. The upper bound is 16384.
uint32_t clampScaled(long v) { return v < 2 ? 1u : (v >= 16384 ? 16384u : uint32_t(v)); }

// Draws one triangle of three vertices with no vertex buffer bound here; the viewport places it
// and the scissor cuts it to the wanted rectangle. The caller must already have recorded the
// barriers for the attachments and for the textures in the set.
void bindFullScreen(RenderCommandList* list, const LibraryPipeline& pass, const RenderFramebuffer* framebuffer,
                    RenderDescriptorSet* set, const void* constants, uint32_t constantBytes,
                    const RenderViewport& viewport, const RenderRect& scissor) {
    list->setFramebuffer(framebuffer);
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
    list->setPipeline(pass.pipeline.get());
    // The layout goes in before the set and the push constants, because both are bound against it.
    list->setGraphicsPipelineLayout(pass.pipelineLayout.get());
    list->setGraphicsDescriptorSet(set, 0);
    if (constantBytes > 0) list->setGraphicsPushConstants(0, constants, 0, constantBytes);
    list->drawInstanced(3, 1, 0, 0);
}

std::unique_ptr<RenderTextureView> wholeView(RenderTexture* texture, RenderFormat format) {
    RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    return texture->createTextureView(desc);
}

// Callers ask this before they record anything for the pass, so a pipeline that was not built
// costs a warning and leaves the command list and needsResolve as they were.
bool usable(const LibraryPipeline& pass, const char* name) {
    if (pass.valid()) return true;
    platform::log::warn(platform::log::Channel::Render, "render target: {} is not built; the pass is skipped", name);
    return false;
}
}  // namespace

RenderTarget::RenderTarget(uint32_t address_, uint32_t usage_, const RenderMultisampling& multisampling_, bool usesHDR_)
    : multisampling(multisampling_), address(address_), usage(usage_), usesHDR(usesHDR_) {}

// Dependents go before what they refer to: sets and framebuffers, then views, then textures.
// Everything derived from a texture has to go with it, because the lazy builders test for null
// only and would keep using a set or framebuffer that points at a destroyed texture. textureWidth
// and textureHeight are left alone.
void RenderTarget::resetTextures() {
    copySourceSet.reset();
    tileCopySourceSet.reset();
    resolveSourceSet.reset();
    downsampleSet.reset();
    readbackSourceSet.reset();
    framebuffer.reset();
    resolvedFramebuffer.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    dummyTexture.reset();
}

// The size survives the release, so the next resize() rebuilds the textures at no less than their
// former width and height.
void RenderTarget::releaseTextures() { resetTextures(); }

// Textures grow but do not shrink, each side on its own: a 320 by 240 target asked for 200 by 300
// becomes 320 by 300. A return of true means the old textures were dropped together with their
// contents, so the caller has to fill the target again.
bool RenderTarget::resize(RenderWorker* worker, uint32_t width, uint32_t height) {
    if (texture != nullptr && textureWidth >= width && textureHeight >= height) return false;
    const uint32_t w = std::max(width, textureWidth);
    const uint32_t h = std::max(height, textureHeight);
    // The usage must equal Depth exactly to get a depth texture; any other value gets a colour
    // one.
    if (usage == uint32_t(RenderTargetUsage::Depth)) {
        setupDepth(worker, w, h);
    } else {
        setupColor(worker, w, h);
    }
    return true;
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t width, uint32_t height) {
    resetTextures();
    textureWidth = width;
    textureHeight = height;
    // downsampleTarget() uses a multiplier of at least 1, so 0 matches none and marks that no
    // downsampled texture exists.
    downsampledFor = 0;
    format = colorBufferFormat(usesHDR);
    RenderClearValue clear;
    clear.format = format;
    clear.color = {0.0f, 0.0f, 0.0f, 1.0f};
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(width, height, format, RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    // The descriptor points at a local, which is fine as both createTexture calls happen while it
    // lives. The value equals the colour clearColor() uses; a clear to another colour could lose
    // the fast path.
    desc.optimizedClearValue = &clear;
    texture = worker->device->createTexture(desc);
    if (texture == nullptr) return;
    textureView = wholeView(texture.get(), format);
    texture->setName("Render Target Color #" + std::to_string(address));
    // Counted up only once the new main texture exists, so a failed creation leaves the number
    // unchanged.
    generation++;
    // The same description is used again with one sample per pixel. Without multisampling, or if
    // this creation fails, resolvedTexture stays null and resolveTarget() does nothing.
    if (multisampling.sampleCount >= 2) {
        desc.multisampling = RenderMultisampling();
        resolvedTexture = worker->device->createTexture(desc);
        if (resolvedTexture != nullptr) {
            resolvedTextureView = wholeView(resolvedTexture.get(), format);
            resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(address));
        }
    }
}

// Unlike the colour setup this makes no resolved texture, even with multisampling, so
// resolveTarget() returns early for a depth target whatever needsResolve says.
void RenderTarget::setupDepth(RenderWorker* worker, uint32_t width, uint32_t height) {
    resetTextures();
    textureWidth = width;
    textureHeight = height;
    downsampledFor = 0;
    format = depthBufferFormat();
    RenderClearValue clear;
    clear.format = format;
    clear.depthStencil.depth = 1.0f;
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(width, height, format, RenderTextureFlag::DEPTH_TARGET);
    desc.multisampling = multisampling;
    desc.optimizedClearValue = &clear;
    texture = worker->device->createTexture(desc);
    if (texture == nullptr) return;
    textureView = wholeView(texture.get(), format);
    texture->setName("Render Target Depth #" + std::to_string(address));
    generation++;
}

// Gives a depth target the colour attachment its framebuffer is built with. It copies the size and
// sample count of the depth texture, since attachments of one framebuffer have to agree in them,
// and resetTextures() drops it so that it cannot outlive that size.
void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyTexture != nullptr) return;
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(textureWidth, textureHeight, colorBufferFormat(usesHDR),
                                                          RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    dummyTexture = worker->device->createTexture(desc);
    if (dummyTexture != nullptr) dummyTexture->setName("Render Target Dummy");
}

// Depth passes must call this before they list their barriers: it is what creates dummyTexture,
// and those barriers name it.
void RenderTarget::ensureFramebuffer(RenderWorker* worker) {
    if (framebuffer != nullptr) return;
    RenderFramebufferDesc desc;
    const RenderTexture* colors[1] = {nullptr};
    if (isDepth()) {
        setupDummy(worker);
        colors[0] = dummyTexture.get();
        desc.depthAttachment = texture.get();
    } else {
        colors[0] = texture.get();
    }
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    framebuffer = worker->device->createFramebuffer(desc);
}

void RenderTarget::clearColor(RenderWorker* worker) {
    if (isEmpty()) return;
    ensureFramebuffer(worker);
    RenderCommandList* list = worker->commandList.get();
    const RenderTextureBarrier barrier = {texture.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    // The samples are now newer than the resolved texture, so the next resolveTarget() has to run.
    needsResolve = true;
}

void RenderTarget::clearDepth(RenderWorker* worker) {
    if (isEmpty()) return;
    ensureFramebuffer(worker);
    RenderCommandList* list = worker->commandList.get();
    // The dummy is attached to the framebuffer as well, so it needs its own layout change although
    // only depth is cleared.
    const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::DEPTH_WRITE},
                                             {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    list->setFramebuffer(framebuffer.get());
    list->clearDepth(true, false, 1.0f, 0);
    needsResolve = true;
}

// Converts between the two kinds of target by drawing: depth into colour or colour into depth. Two
// targets of the same kind are left untouched, without a warning. The rectangle is in texels of
// this target, with no resolution scale applied.
void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t x, uint32_t y, uint32_t width,
                                  uint32_t height, const ShaderLibrary* library) {
    if (isEmpty() || source == nullptr || source->isEmpty()) return;
    const bool multisampledSource = source->multisampling.sampleCount > 1;
    const LibraryPipeline* pass = nullptr;
    if (!isDepth() && source->isDepth()) {
        // The source's sample count picks the variant, because a shader reads a multisampled
        // texture through a different type than a plain one.
        pass = multisampledSource ? &library->colorFromDepthMS : &library->colorFromDepth;
    } else if (isDepth() && !source->isDepth()) {
        pass = multisampledSource ? &library->depthFromColorMS : &library->depthFromColor;
    } else {
        return;
    }
    if (!usable(*pass, "a colour/depth copy")) return;
    ensureFramebuffer(worker);
    // The set describes the source's texture, so it is stored in the source. Copies into several
    // targets share it, and it disappears when the source's textures do.
    if (source->copySourceSet == nullptr) {
        source->copySourceSet = std::make_unique<RenderTargetCopyDescriptorSet>(worker->device);
        source->copySourceSet->get()->setTexture(source->copySourceSet->gInput, source->texture.get(),
                                                 RenderTextureLayout::SHADER_READ, source->textureView.get());
    }
    RenderCommandList* list = worker->commandList.get();
    // Three entries cover the larger case: source, depth texture and dummy. A colour target uses
    // two.
    RenderTextureBarrier barriers[3] = {{source->texture.get(), RenderTextureLayout::SHADER_READ}};
    uint32_t count = 1;
    if (isDepth()) {
        barriers[count++] = {texture.get(), RenderTextureLayout::DEPTH_WRITE};
        barriers[count++] = {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE};
    } else {
        barriers[count++] = {texture.get(), RenderTextureLayout::COLOR_WRITE};
    }
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
    const uint32_t hdr = usesHDR ? 1 : 0;
    const RenderViewport viewport = {float(x), float(y), float(width), float(height), 0.0f, 1.0f};
    const RenderRect scissor = {int32_t(x), int32_t(y), int32_t(x + width), int32_t(y + height)};
    bindFullScreen(list, *pass, framebuffer.get(), source->copySourceSet->get(), &hdr, 4, viewport, scissor);
    needsResolve = true;
}

// Draws an uploaded change over what the target already holds. Nothing is cleared first, so pixels
// the upload did not change can keep their content. Width, height and rowStart are in unscaled
// pixels, and the scale is applied through the viewport.
void RenderTarget::copyFromChanges(RenderWorker* worker, FramebufferChange* change, uint32_t width, uint32_t height,
                                   uint32_t rowStart, const ShaderLibrary* library) {
    if (isEmpty() || change == nullptr || change->drawSet == nullptr) return;
    const LibraryPipeline& pass = isDepth() ? library->fbChangesDrawDepth : library->fbChangesDrawColor;
    if (!usable(pass, "a change draw")) return;
    ensureFramebuffer(worker);
    RenderCommandList* list = worker->commandList.get();
    RenderTextureBarrier barriers[4] = {{change->pixelTexture.get(), RenderTextureLayout::SHADER_READ},
                                        {change->booleanTexture.get(), RenderTextureLayout::SHADER_READ}};
    uint32_t count = 2;
    if (isDepth()) {
        barriers[count++] = {texture.get(), RenderTextureLayout::DEPTH_WRITE};
        barriers[count++] = {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE};
    } else {
        barriers[count++] = {texture.get(), RenderTextureLayout::COLOR_WRITE};
    }
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);

    const float sx = resolutionScale[0], sy = resolutionScale[1];
    RenderViewport viewport;
    // The smaller of the two scales is used for both axes, so the image keeps its shape, and it is
    // centred along the other axis. With width 320 and scales 4 and 3, the image is 960 wide and
    // starts at 640 - 480 = 160, leaving 160 free on either side of 1280.
    if (sx > sy) {
        viewport = {0.5f * width * sx - 0.5f * width * sy, rowStart * sy, width * sy, height * sy, 0.0f, 1.0f};
    } else {
        // With scales 2 and 3, rowStart 4 and height 10, the rows 12 to 42 are available; y is 12
        // + 15 - 10 = 17 and the height 20, which leaves 5 rows above and below. Equal scales also
        // come here and give no offset.
        viewport = {0.0f, rowStart * sy + 0.5f * height * sy - 0.5f * height * sx, width * sx, height * sx, 0.0f, 1.0f};
    }
    // Rounding outwards keeps partly covered edge texels: a viewport from 10.5 to 20.25 gives a
    // scissor from 10 to 21.
    const RenderRect scissor = {int32_t(std::floor(viewport.x)), int32_t(std::floor(viewport.y)),
                                int32_t(std::ceil(viewport.x + viewport.width)),
                                int32_t(std::ceil(viewport.y + viewport.height))};
    const uint32_t resolution[2] = {width, height};
    bindFullScreen(list, pass, framebuffer.get(), change->drawSet->get(), resolution, 8, viewport, scissor);
    needsResolve = true;
}

// Serves both resolve paths. For resolveTarget() a resolved texture exists and is the destination.
// resolveFromTarget() accepts only a single-sampled destination, which has no resolved texture, so
// the draw goes to its main framebuffer. Both callers record the barriers beforehand.
void RenderTarget::drawResolve(RenderWorker* worker, TextureCopyDescriptorSet* set, uint32_t x, uint32_t y,
                               uint32_t width, uint32_t height, const ShaderLibrary* library) {
    const RenderFramebuffer* target = nullptr;
    if (resolvedTexture != nullptr) {
        if (resolvedFramebuffer == nullptr) {
            const RenderTexture* colors[1] = {resolvedTexture.get()};
            RenderFramebufferDesc desc;
            desc.colorAttachments = colors;
            desc.colorAttachmentsCount = 1;
            resolvedFramebuffer = worker->device->createFramebuffer(desc);
        }
        target = resolvedFramebuffer.get();
    } else {
        ensureFramebuffer(worker);
        target = framebuffer.get();
    }
    const float constants[4] = {float(x), float(y), float(width), float(height)};
    const RenderViewport viewport = {float(x), float(y), float(width), float(height), 0.0f, 1.0f};
    const RenderRect scissor = {int32_t(x), int32_t(y), int32_t(x + width), int32_t(y + height)};
    bindFullScreen(worker->commandList.get(), library->textureResolve, target, set->get(), constants, 16, viewport,
                   scissor);
}

// Does nothing if no draw or clear has happened since the last resolve, or if there is no resolved
// texture. The main texture is left in a read or resolve layout; the next clear or draw moves it
// back with its own barrier.
void RenderTarget::resolveTarget(RenderWorker* worker, const ShaderLibrary* library) {
    if (!needsResolve || resolvedTexture == nullptr) return;
    RenderCommandList* list = worker->commandList.get();
    if (library->usesHardwareResolve) {
        const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        list->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        // Returning here leaves needsResolve set, so a later call tries again.
        if (!usable(library->textureResolve, "textureResolve")) return;
        const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::SHADER_READ},
                                                 {resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE}};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        if (resolveSourceSet == nullptr) {
            resolveSourceSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            resolveSourceSet->get()->setTexture(resolveSourceSet->gInput, texture.get(),
                                                RenderTextureLayout::SHADER_READ, textureView.get());
        }
        drawResolve(worker, resolveSourceSet.get(), 0, 0, textureWidth, textureHeight, library);
    }
    needsResolve = false;
}

// Resolves another target's samples straight into this one's main texture, over the area both
// share, starting at the top left corner. The source's own resolved texture and its needsResolve
// flag are not touched.
void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* library) {
    if (isEmpty() || source == nullptr || source->isEmpty()) return;
    // A resolve reads samples and writes one per pixel; any other pairing has nothing valid to record.
    if (source->multisampling.sampleCount < 2 || multisampling.sampleCount > 1 || isDepth() || source->isDepth()) {
        platform::log::warn(platform::log::Channel::Render,
                            "render target: resolve from #{} ({} samples) into #{} ({} samples) is not a resolve",
                            source->address, source->multisampling.sampleCount, address, multisampling.sampleCount);
        return;
    }
    const uint32_t width = std::min(textureWidth, source->textureWidth);
    const uint32_t height = std::min(textureHeight, source->textureHeight);
    RenderCommandList* list = worker->commandList.get();
    // Resolving a region asks more of the device than the whole-texture resolve above, so the
    // capability is checked too; without it the shader path does the work.
    if (library->usesHardwareResolve && worker->device->getCapabilities().resolve) {
        const RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {texture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        const RenderRect region = {0, 0, int32_t(width), int32_t(height)};
        list->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &region, RenderResolveMode::AVERAGE);
    } else {
        if (!usable(library->textureResolve, "textureResolve")) return;
        const RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::SHADER_READ},
                                                 {texture.get(), RenderTextureLayout::COLOR_WRITE}};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        // This is the same cached set that the source's own resolveTarget() uses, so whichever
        // runs first builds it for both.
        if (source->resolveSourceSet == nullptr) {
            source->resolveSourceSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            source->resolveSourceSet->get()->setTexture(source->resolveSourceSet->gInput, source->texture.get(),
                                                        RenderTextureLayout::SHADER_READ, source->textureView.get());
        }
        drawResolve(worker, source->resolveSourceSet.get(), 0, 0, width, height, library);
    }
    // The copy now stands for the source's picture, so it is presented with the source's geometry.
    resolutionScale[0] = source->resolutionScale[0];
    resolutionScale[1] = source->resolutionScale[1];
    // If this changes the multiplier, downsampledFor no longer matches and the next
    // downsampleTarget() replaces its texture.
    downsampleMultiplier = source->downsampleMultiplier;
    misalignment = source->misalignment;
    downsampleMisalignment = source->downsampleMisalignment;
}

// Shrinks the image by a whole factor with a compute shader. The resolve has to come first because
// the filter reads getResolvedTexture(), which would otherwise lack the latest drawing.
void RenderTarget::downsampleTarget(RenderWorker* worker, const ShaderLibrary* library) {
    if (isEmpty() || !usable(library->boxFilter, "boxFilter")) return;
    resolveTarget(worker, library);
    // A multiplier of 0 would divide by zero below, so it counts as 1.
    const uint32_t m = std::max(downsampleMultiplier, 1u);
    if (downsampledFor != m) downsampledTexture.reset();
    // Division rounds down: 1283 columns at a multiplier of 4 give 320. A texture smaller than the
    // multiplier still gives one texel, as a size of 0 is not valid.
    const uint32_t outWidth = textureWidth < m ? 1 : textureWidth / m;
    const uint32_t outHeight = textureHeight < m ? 1 : textureHeight / m;
    if (downsampledTexture == nullptr) {
        downsampledTexture = worker->device->createTexture(
            RenderTextureDesc::Texture2D(outWidth, outHeight, colorBufferFormat(usesHDR),
                                         RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        if (downsampledTexture == nullptr) return;
        downsampledTexture->setName("Render Target Downsampled");
        downsampledFor = m;
        downsampleSet.reset();
    }
    if (downsampleSet == nullptr) downsampleSet = std::make_unique<TextureReadWriteDescriptorSet>(worker->device);
    downsampleSet->get()->setTexture(downsampleSet->textureIndex, getResolvedTexture(),
                                     RenderTextureLayout::SHADER_READ);
    downsampleSet->get()->setTexture(downsampleSet->readWriteTextureIndex, downsampledTexture.get(),
                                     RenderTextureLayout::GENERAL);
    RenderCommandList* list = worker->commandList.get();
    const RenderTextureBarrier barriers[] = {{getResolvedTexture(), RenderTextureLayout::SHADER_READ},
                                             {downsampledTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
    const int32_t constants[6] = {
        int32_t(textureWidth), int32_t(textureHeight), int32_t(m), int32_t(m), downsampleMisalignment, 0};
    list->setPipeline(library->boxFilter.pipeline.get());
    list->setComputePipelineLayout(library->boxFilter.pipelineLayout.get());
    list->setComputePushConstants(0, constants);
    list->setComputeDescriptorSet(downsampleSet->get(), 0);
    // One group per 8 output texels on each axis, rounded up so that a partial block is covered:
    // 320 by 240 takes 40 by 30 groups, and 321 columns would take 41.
    list->dispatch(textureWidth < m ? 1 : (outWidth + 7) / 8, textureHeight < m ? 1 : (outHeight + 7) / 8, 1);
}

// Besides the clamped size, this finds how far the side margin is from a multiple of the vertical
// scale. For 320 by 240 at scales 4 and 3 the size is 1280 by 720; the width at the vertical scale
// is 960, so the margin d is 160. With s = 3, 160 % 3 is 1 and the misalignment 2, as 162 is the
// next multiple of 3.
ScaledSize RenderTarget::computeScaledSize(uint32_t width, uint32_t height, const float scale[2]) {
    ScaledSize size;
    size.width = clampScaled(std::lroundf(float(width) * scale[0]));
    size.height = clampScaled(std::lroundf(float(height) * scale[1]));
    const uint32_t widthAtY = clampScaled(std::lroundf(float(width) * scale[1]));
    // The widths become signed before the subtraction, since an unsigned difference would wrap
    // when the horizontal scale is the smaller one.
    const int32_t d = std::abs(int32_t(size.width) - int32_t(widthAtY)) / 2;
    // A vertical scale below 0.5 rounds to 0, and the minimum of 1 keeps the modulo below valid.
    const int32_t s = std::max<int32_t>(std::lroundf(scale[1]), 1);
    // The outer modulo turns s into 0 when the margin is already a multiple; equal scales give a
    // margin of 0 and end up there too.
    size.misalignment = (s - d % s) % s;
    return size;
}

// Adjusts the horizontal scale so that the scaled width is an even whole number; the vertical
// scale passes through. Width 320 at 1.334 gives 426.88, rounded to 427 and raised to 428, so the
// result is 1.3375. The cap of 16384 is even, so the step up cannot exceed it. A width of 0
// returns the scale unchanged instead of dividing by zero.
void RenderTarget::alignResolutionScale(uint32_t width, const float scale[2], float out[2]) {
    long w = std::clamp<long>(std::lroundf(scale[0] * float(width)), 1, 16384);
    w += (w & 1);
    out[0] = width == 0 ? scale[0] : float(w) / float(width);
    out[1] = scale[1];
}

}  // namespace Lumo
