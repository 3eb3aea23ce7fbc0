/*
 * Turns a list of framebuffer operations into GPU commands: CPU changes go into render targets,
 * rectangles of colour targets go into tile copies, and tile copies are converted to other pixel
 * formats. The list is walked twice. The setup walk sizes targets and makes textures; the second
 * walk records uploads at once but only collects copies and conversions, which are recorded after
 * it, all copies before all conversions. The entries in tileCopies carry sizes, offsets and the
 * created, resized and invalid flags from the first walk to the second, so setup must have run on
 * the same list. Commands go to the worker's command list.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "platform/log.hpp"

namespace Lumo {

using namespace tessera;

namespace {

// Pushed as raw bytes to the fbReinterpret pipeline, so the order and size of the fields must
// match what its shader reads. Thirteen four-byte fields make the 52 bytes asserted below. A
// tlutFormat of 0 stands for no palette; otherwise it is the palette type plus one.
struct FbReinterpretCB {
    uint32_t resolution[2];
    float sampleScale;
    uint32_t srcSiz;
    uint32_t srcFmt;
    uint32_t dstSiz;
    uint32_t dstFmt;
    uint32_t tlutFormat;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t ditherOffset[2];
    uint32_t usesHDR;
};
static_assert(sizeof(FbReinterpretCB) == 52);

// The lower bound is 1 because a texture cannot have an extent of zero: a one-pixel tile at scale
// 0.25 rounds to 0 and becomes 1. Positions, in the next function, may be 0.
uint32_t clampSize(long v) { return uint32_t(std::clamp<long>(v, 1, 16384)); }
uint32_t clampPosition(long v) { return uint32_t(std::clamp<long>(v, 0, 16384)); }
// Rounds up to a multiple of 32: 32 stays 32 and 33 becomes 64.
uint32_t roundUp32(uint32_t v) { return (v + 31u) & ~31u; }

}  // namespace

// Copies and conversions are collected while the list is walked and recorded together afterwards,
// so their barriers come in one call each. One per thread: the two managers may run lists at once.
struct FramebufferManager::OperationScratch {
    // One rectangle to draw from a target into a tile copy. The width and height are already
    // clipped to the source and may be zero or negative, which the recording loop has to skip. The
    // destination points into tileCopies; the second walk only looks entries up there and never
    // adds or erases one, so the pointer holds until the draw is recorded.
    struct CopyDraw {
        RenderTarget* source;
        TileCopy* destination;
        float width;
        float height;
    };
    // One conversion to run. The constants are stored by value because they are pushed only after
    // the walk, when the operation's local copy is gone. Each conversion has its own descriptor
    // set, since the sets filled during the walk must all still hold their textures when the
    // dispatches are recorded.
    struct Dispatch {
        TileCopy* destination;
        FbReinterpretCB constants;
        FbReinterpretDescriptorSet* set;
    };
    std::vector<CopyDraw> copies;
    // A set, so a target that feeds several copies gets one barrier and not one per copy.
    std::set<RenderTarget*> sources;
    std::vector<Dispatch> dispatches;
    std::vector<RenderTexture*> newTextures;
    std::vector<RenderTextureBarrier> before;
    std::vector<RenderTextureBarrier> after;
    std::vector<RenderTextureBarrier> created;

    // Must run before each list, or the previous list's copies and their stale pointers would be
    // recorded again. The vectors keep their capacity, which spares later lists most allocations.
    void clear() {
        copies.clear();
        sources.clear();
        dispatches.clear();
        newTextures.clear();
        before.clear();
        after.clear();
        created.clear();
    }
};

// Gives the entry a texture of at least its width and height, keeping the present one if it is
// large enough. Sizes are rounded up to 32 so that small changes do not reallocate: 100 × 30 gets
// 128 × 32, a later 120 × 32 still fits, and 130 × 32 makes a new one of 160 × 32. Readers must
// therefore use width and height for the valid area, not the texture's size.
void FramebufferManager::makeTileCopyTexture(RenderWorker* worker, TileCopy& entry, bool usesHDR) {
    if (entry.texture != nullptr && (entry.textureWidth < entry.width || entry.textureHeight < entry.height)) {
        // The framebuffer refers to the texture, so it is released first; being null, it is also
        // rebuilt below for the new texture.
        entry.framebuffer.reset();
        entry.texture.reset();
    }
    if (entry.texture == nullptr) {
        entry.textureWidth = roundUp32(entry.width);
        entry.textureHeight = roundUp32(entry.height);
        // The texture is a render target for the copy draw and allows unordered access for the
        // conversion's compute shader, because one entry may serve as either kind of destination.
        entry.texture = worker->device->createTexture(RenderTextureDesc::Texture2D(
            entry.textureWidth, entry.textureHeight, colorBufferFormat(usesHDR),
            RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
        // On failure the texture stays null, which the second walk checks before it uses the
        // entry.
        if (entry.texture == nullptr) return;
        entry.texture->setName("Tile Copy #" + std::to_string(entry.id));
        // Tells the second walk to give the texture its first barrier and discard; it clears the
        // flag when it has queued them.
        entry.textureCreated = true;
    }
    if (entry.framebuffer == nullptr) {
        const RenderTexture* colors[1] = {entry.texture.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        entry.framebuffer = worker->device->createFramebuffer(desc);
    }
}

// Prepares the entry for a copy of one rectangle of a framebuffer and makes sure the targets it
// reads are large enough. The entry may be left over from an earlier use of the same id, so each
// field the copy depends on is written again.
void FramebufferManager::setupCreateTileCopy(RenderWorker* worker, const FramebufferOperation::CreateTileCopy& op,
                                             const float scale[2], RenderTargetManager& targets,
                                             std::unordered_set<RenderTarget*>& resizedTargets) {
    TileCopy& entry = tileCopies[op.tileId];
    Framebuffer* framebuffer = find(op.address);
    if (framebuffer == nullptr) {
        // The framebuffer may have been destroyed since the operation was queued. The flag makes
        // the second walk skip this copy.
        entry.invalid = true;
        return;
    }
    const FramebufferTile& tile = op.tile;
    entry.id = op.tileId;
    entry.address = op.address;
    // Tiles are in framebuffer pixels and the copy is in scaled ones: at scale 2 a tile from 10 to
    // 42 gives a width of 64 and a left edge of 20.
    entry.width = clampSize(std::lroundf(float(tile.right - tile.left) * scale[0]));
    entry.height = clampSize(std::lroundf(float(tile.bottom - tile.top) * scale[1]));
    entry.left = clampPosition(std::lroundf(float(tile.left) * scale[0]));
    entry.top = clampPosition(std::lroundf(float(tile.top) * scale[1]));
    // Draws that sample the copy scale both upper-left coordinates alike.
    entry.ulScaleS = 1;
    entry.ulScaleT = 1;
    // A shift of 0 and a mask of all ones change nothing, and they replace whatever a conversion
    // may have left under this id.
    entry.texelShift[0] = entry.texelShift[1] = 0;
    entry.texelMask[0] = entry.texelMask[1] = 0xFFFFFFFFu;
    // The dither offset is the copy's position in the scaled image. Conversions made from the copy
    // inherit it, so their dither pattern can line up with the image and not with the tile's
    // corner.
    entry.ditherOffset[0] = entry.left;
    entry.ditherOffset[1] = entry.top;
    entry.ditherIndex = tile.ditherIndex;
    entry.colorResized = entry.depthResized = false;
    entry.invalid = false;
    makeTileCopyTexture(worker, entry, targets.usesHDR);

    const ScaledSize size = RenderTarget::computeScaledSize(framebuffer->width, framebuffer->height, scale);
    // Grows one target to the framebuffer's scaled size. The flag is set only for the operation
    // whose resize reported a change, so a target shared by several copies is cleared and refilled
    // by that one. The caller gets the target in resizedTargets because anything it built on the
    // old texture has to be dropped.
    auto grow = [&](uint32_t usage, bool& resized) {
        RenderTarget* target = targets.get({op.address, framebuffer->width, framebuffer->siz, usage});
        if (target->resize(worker, size.width, size.height)) {
            target->resolutionScale[0] = scale[0];
            target->resolutionScale[1] = scale[1];
            resizedTargets.insert(target);
            resized = true;
        }
    };
    grow(uint32_t(RenderTargetUsage::Color), entry.colorResized);
    if (framebuffer->usedAsDepth) grow(uint32_t(RenderTargetUsage::Depth), entry.depthResized);
}

// Prepares the destination of a format conversion from the size of its source. The source must
// have been set up already, earlier in this list or by a previous one; with no texture there, the
// source is marked invalid and the second walk skips the conversion.
void FramebufferManager::setupReinterpretTile(RenderWorker* worker, const FramebufferOperation::ReinterpretTile& op,
                                              bool usesHDR) {
    TileCopy& src = tileCopies[op.srcTileId];
    if (src.texture == nullptr) {
        src.invalid = true;
        return;
    }
    uint32_t width = src.width;
    float sampleScale = 1.0f;
    // The row keeps its byte length while the pixel size changes, so the width moves the other
    // way. From 16 to 32 bits a width of 64 becomes 32 with a sample scale of 2; from 16 to 8 bits
    // it becomes 128 with a scale of 0.5.
    if (op.dstSiz > op.srcSiz) {
        const uint32_t shift = op.dstSiz - op.srcSiz;
        width >>= shift;
        sampleScale = float(1u << shift);
    } else if (op.dstSiz < op.srcSiz) {
        const uint32_t shift = op.srcSiz - op.dstSiz;
        width <<= shift;
        sampleScale = 1.0f / float(1u << shift);
    }
    // The source entry is read after the destination is made: a new map node never moves the others.
    TileCopy& dst = tileCopies[op.dstTileId];
    dst.id = op.dstTileId;
    dst.ulScaleS = op.ulScaleS;
    // The sampling draw scales T by the same rule as S; a copy that kept the old T flag would place
    // its rows by another scale than its columns.
    dst.ulScaleT = op.ulScaleT;
    dst.texelShift[0] = op.texelShift[0];
    dst.texelShift[1] = op.texelShift[1];
    dst.texelMask[0] = op.texelMask[0];
    dst.texelMask[1] = op.texelMask[1];
    // The clamp matters for narrow sources: a width of 1 shifted right by one is 0.
    dst.width = clampSize(long(width));
    dst.height = clampSize(long(src.height));
    dst.sampleScale = sampleScale;
    dst.ditherOffset[0] = src.ditherOffset[0];
    dst.ditherOffset[1] = src.ditherOffset[1];
    dst.ditherIndex = src.ditherIndex;
    dst.invalid = false;
    src.invalid = false;
    makeTileCopyTexture(worker, dst, usesHDR);
}

// Runs in list order because a conversion takes its size from its source, which an earlier
// operation of the same list may have just set. WriteChanges needs no preparation and is passed
// over.
void FramebufferManager::setupOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                                         const float resolutionScale[2], RenderTargetManager& targets,
                                         std::unordered_set<RenderTarget*>& resizedTargets) {
    for (const FramebufferOperation& op : operations) {
        if (op.type == FramebufferOperationType::ReinterpretTile) {
            setupReinterpretTile(worker, op.reinterpretTile, targets.usesHDR);
        } else if (op.type == FramebufferOperationType::CreateTileCopy) {
            setupCreateTileCopy(worker, op.createTileCopy, resolutionScale, targets, resizedTargets);
        }
    }
}

// Brings the colour target up to date and queues the draw that copies the rectangle out of it. The
// order is fixed: refill a grown target, bring in depth if that was written last, then resolve, so
// that the copy reads the finished image.
void FramebufferManager::performCreateTileCopy(RenderWorker* worker, OperationScratch& scratch,
                                               const FramebufferOperation::CreateTileCopy& op,
                                               FramebufferChangePool& pool, const RDRAMSnapshotStore* snapshots,
                                               RenderTargetManager& targets, uint32_t position,
                                               const ShaderLibrary* library) {
    auto found = tileCopies.find(op.tileId);
    if (found == tileCopies.end() || found->second.invalid || found->second.texture == nullptr) return;
    TileCopy& entry = found->second;
    Framebuffer* framebuffer = find(op.address);
    if (framebuffer == nullptr) return;
    RenderTarget* color =
        targets.get({op.address, framebuffer->width, framebuffer->siz, uint32_t(RenderTargetUsage::Color)});
    // A target without a texture has nothing to copy from, so the tile copy keeps what it had.
    if (color->isEmpty()) return;
    // A target grown for this copy holds nothing yet: it takes the image as RDRAM had it then.
    auto loadSnapshot = [&](RenderTarget* target, uint32_t usage) {
        // Without snapshots a grown target simply stays cleared.
        if (snapshots == nullptr) return;
        FramebufferChange* change = framebuffer->copyRAMSnapshotToChanges(
            worker, *snapshots, pool, usage, framebuffer->fmt, position, 0, framebuffer->height, library);
        if (change != nullptr) {
            target->copyFromChanges(worker, change, framebuffer->width, framebuffer->height, 0, library);
        }
    };
    if (entry.colorResized) {
        // The clear comes first because the snapshot may yield no change at all, and the new
        // texture's contents would then be undefined.
        color->clearColor(worker);
        loadSnapshot(color, uint32_t(RenderTargetUsage::Color));
    }
    // The newest pixels of this image are in the depth target while tile copies read only the
    // colour target, so the drawn rectangle is first carried over from depth to colour.
    if (framebuffer->lastWriteUsage == uint32_t(RenderTargetUsage::Depth)) {
        RenderTarget* depth =
            targets.get({op.address, framebuffer->width, framebuffer->siz, uint32_t(RenderTargetUsage::Depth)});
        if (!depth->isEmpty()) {
            if (entry.depthResized) {
                depth->clearDepth(worker);
                loadSnapshot(depth, uint32_t(RenderTargetUsage::Depth));
            }
            // The drawn rectangle is in N64 pixels; the targets are at their own scale.
            const FixedPointRect& rect = framebuffer->modifiedRect;
            if (!rect.isNull()) {
                const float sx = color->resolutionScale[0];
                const float sy = color->resolutionScale[1];
                // Edges are rounded outwards so that partly covered pixels are included: at scale
                // 1.5 a left edge of 3 becomes 4 and a right edge of 3 becomes 5. The clamps keep
                // the rectangle inside the colour texture.
                const int32_t x0 = std::max(0, int32_t(std::floor(float(rect.left(false)) * sx)));
                const int32_t y0 = std::max(0, int32_t(std::floor(float(rect.top(false)) * sy)));
                const int32_t x1 =
                    std::min(int32_t(color->textureWidth), int32_t(std::ceil(float(rect.right(true)) * sx)));
                const int32_t y1 =
                    std::min(int32_t(color->textureHeight), int32_t(std::ceil(float(rect.bottom(true)) * sy)));
                if (x1 > x0 && y1 > y0) {
                    color->copyFromTarget(worker, depth, uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0),
                                          uint32_t(y1 - y0), library);
                }
            }
            // The colour target now holds the depth contents, so the next copy of this image does
            // not repeat the transfer.
            framebuffer->clearLastWrite();
        }
    }
    // Must follow the writes above, because the copy draw samples the resolved texture and would
    // otherwise miss them.
    color->resolveTarget(worker, library);
    scratch.sources.insert(color);
    if (entry.textureCreated) {
        scratch.newTextures.push_back(entry.texture.get());
        // Cleared once queued, so a later operation on the same entry does not discard the texture
        // after it has been filled.
        entry.textureCreated = false;
    }
    // The set is kept on the target and shared by its later copies. It names the resolved texture
    // where the target has one and the target's own texture otherwise, with the view chosen to
    // match.
    if (color->tileCopySourceSet == nullptr) {
        color->tileCopySourceSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
        RenderTextureView* view =
            color->resolvedTexture != nullptr ? color->resolvedTextureView.get() : color->textureView.get();
        color->tileCopySourceSet->get()->setTexture(color->tileCopySourceSet->gInput, color->getResolvedTexture(),
                                                    RenderTextureLayout::SHADER_READ, view);
    }
    // The rectangle is cut at the target's edge: left 600 and width 64 in a target 640 wide leave
    // 40. The subtraction is done in floats so that a left edge beyond the target gives a negative
    // width instead of a huge unsigned one.
    const float width = float(std::min(entry.left + entry.width, color->textureWidth)) - float(entry.left);
    const float height = float(std::min(entry.top + entry.height, color->textureHeight)) - float(entry.top);
    scratch.copies.push_back({color, &entry, width, height});
}

// Fills the constants and a descriptor set for one conversion and queues it; the dispatch itself
// is recorded after the walk. Source and destination must both have been given textures by the
// setup walk.
void FramebufferManager::performReinterpretTile(RenderWorker* worker, OperationScratch& scratch,
                                                const FramebufferOperation::ReinterpretTile& op,
                                                TextureCache* textureCache, uint64_t frame, bool usesHDR) {
    auto srcFound = tileCopies.find(op.srcTileId);
    auto dstFound = tileCopies.find(op.dstTileId);
    if (srcFound == tileCopies.end() || srcFound->second.invalid || srcFound->second.texture == nullptr) return;
    if (dstFound == tileCopies.end() || dstFound->second.texture == nullptr) return;
    TileCopy& src = srcFound->second;
    TileCopy& dst = dstFound->second;

    FbReinterpretCB constants = {};
    constants.resolution[0] = dst.width;
    constants.resolution[1] = dst.height;
    constants.sampleScale = dst.sampleScale;
    constants.srcSiz = op.srcSiz;
    constants.srcFmt = op.srcFmt;
    constants.dstSiz = op.dstSiz;
    constants.dstFmt = op.dstFmt;
    constants.ditherPattern = dst.ditherIndex;
    // The write counter varies the seed, so the same tile id does not repeat its random dither
    // once the counter has moved. Only the low 32 bits are kept.
    constants.ditherRandomSeed = uint32_t(op.dstTileId + writeCounter);
    constants.ditherOffset[0] = dst.ditherOffset[0];
    constants.ditherOffset[1] = dst.ditherOffset[1];
    constants.usesHDR = usesHDR ? 1 : 0;
    if (dst.textureCreated) {
        scratch.newTextures.push_back(dst.texture.get());
        dst.textureCreated = false;
    }

    // Sets are handed out in order and kept for later lists, so one is created only when a list
    // holds more conversions than any before it. They are held by pointer, which keeps the
    // addresses already queued valid when the vector grows.
    if (reinterpretSets.size() <= reinterpretSetsUsed) reinterpretSets.resize(reinterpretSetsUsed + 1);
    std::unique_ptr<FbReinterpretDescriptorSet>& set = reinterpretSets[reinterpretSetsUsed];
    if (set == nullptr) set = std::make_unique<FbReinterpretDescriptorSet>(worker->device);
    reinterpretSetsUsed += 1;
    // The layouts named here are the ones the barriers put the textures into just before the
    // dispatches; the two places have to agree.
    set->get()->setTexture(set->gInputColor, src.texture.get(), RenderTextureLayout::SHADER_READ);
    set->get()->setTexture(set->gOutput, dst.texture.get(), RenderTextureLayout::GENERAL);

    // A palette the cache lacks gets the dummy too: the set may still name a texture freed since.
    RenderTexture* palette = nullptr;
    // A hash of 0 means that the conversion uses no palette. A palette that is wanted but absent
    // is logged, and the conversion still runs with tlutFormat left at 0.
    if (op.tlutHash != 0 && textureCache != nullptr) {
        TextureCache::Use use;
        if (textureCache->useTexture(op.tlutHash, frame, use)) palette = textureCache->getTexture(use.index);
        if (palette == nullptr) {
            platform::log::warn(platform::log::Channel::Render,
                                "framebuffer operations: palette {:016x} is not in the texture cache", op.tlutHash);
        }
    }
    if (palette != nullptr) {
        constants.tlutFormat = uint32_t(op.tlutType) + 1;
    } else {
        // Made once and then kept by the manager, to fill the palette slot when there is nothing
        // real to bind. The description starts as a 4 × 1 2D texture and is switched to 1D. Its
        // first barrier is recorded right here, ahead of the ones collected for the dispatches.
        if (dummyPaletteTexture == nullptr) {
            RenderTextureDesc desc = RenderTextureDesc::Texture2D(4, 1, RenderFormat::R8_UINT);
            desc.dimension = RenderTextureDimension::TEXTURE_1D;
            dummyPaletteTexture = worker->device->createTexture(desc);
            if (dummyPaletteTexture != nullptr) {
                dummyPaletteTexture->setName("Framebuffer Manager Dummy Palette");
                const RenderTextureBarrier barrier = {dummyPaletteTexture.get(), RenderTextureLayout::SHADER_READ};
                worker->commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
            }
        }
        palette = dummyPaletteTexture.get();
    }
    if (palette != nullptr) set->get()->setTexture(set->gInputTLUT, palette, RenderTextureLayout::SHADER_READ);
    scratch.before.push_back({src.texture.get(), RenderTextureLayout::SHADER_READ});
    if (palette != nullptr) scratch.before.push_back({palette, RenderTextureLayout::SHADER_READ});
    // The constants are copied at this point, so each field, tlutFormat included, has to be set
    // before this line.
    scratch.dispatches.push_back({&dst, constants, set.get()});
}

// Walks the prepared list and then records the collected work in three steps: new textures, copy
// draws, conversions. Operations whose framebuffer, change or texture is gone are skipped one by
// one, and the rest of the list still runs.
void FramebufferManager::performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                           const RDRAMSnapshotStore* snapshots, const ShaderLibrary* library,
                                           TextureCache* textureCache,
                                           const std::vector<FramebufferOperation>& operations,
                                           RenderTargetManager& targets, const float resolutionScale[2],
                                           uint32_t position, uint64_t frame) {
    (void)resolutionScale;
    thread_local OperationScratch scratch;
    scratch.clear();
    for (const FramebufferOperation& op : operations) {
        switch (op.type) {
            case FramebufferOperationType::WriteChanges: {
                Framebuffer* framebuffer = find(op.writeChanges.address);
                // With a last usage of 0 no target is known as the current holder of the image, so
                // there is none to write the change into.
                if (framebuffer == nullptr || framebuffer->lastWriteUsage == 0) break;
                FramebufferChange* change = pool.find(op.writeChanges.changeId);
                if (change == nullptr) break;
                RenderTarget* target = targets.get(
                    {op.writeChanges.address, framebuffer->width, framebuffer->siz, framebuffer->lastWriteUsage});
                if (!target->isEmpty()) {
                    // Recorded during the walk, so uploads come before all copy draws of the same
                    // list, and a tile copy sees the pixels the CPU wrote.
                    target->copyFromChanges(worker, change, framebuffer->width, framebuffer->height, 0, library);
                }
                break;
            }
            case FramebufferOperationType::CreateTileCopy:
                performCreateTileCopy(worker, scratch, op.createTileCopy, pool, snapshots, targets, position, library);
                break;
            case FramebufferOperationType::ReinterpretTile:
                performReinterpretTile(worker, scratch, op.reinterpretTile, textureCache, frame, targets.usesHDR);
                break;
            default:
                break;
        }
    }

    RenderCommandList* list = worker->commandList.get();
    if (!scratch.newTextures.empty()) {
        // A new texture has undefined contents, so it is moved to a writable layout and discarded
        // before anything draws or dispatches into it.
        for (RenderTexture* texture : scratch.newTextures) {
            scratch.created.push_back({texture, RenderTextureLayout::COLOR_WRITE});
        }
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, scratch.created.data(),
                       uint32_t(scratch.created.size()));
        for (RenderTexture* texture : scratch.newTextures) list->discardTexture(texture);
    }

    if (!scratch.copies.empty() && library->textureCopy.valid()) {
        std::vector<RenderTextureBarrier> barriers;
        // All destinations and sources change layout in one barrier call before the first draw, so
        // the loop below needs none between its draws.
        for (const OperationScratch::CopyDraw& copy : scratch.copies) {
            barriers.push_back({copy.destination->texture.get(), RenderTextureLayout::COLOR_WRITE});
        }
        for (RenderTarget* source : scratch.sources) {
            barriers.push_back({source->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
        }
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        list->setPipeline(library->textureCopy.pipeline.get());
        list->setGraphicsPipelineLayout(library->textureCopy.pipelineLayout.get());
        // Copies from the same target in a row share its descriptor set, and remembering the last
        // one avoids binding it again.
        const RenderDescriptorSet* bound = nullptr;
        barriers.clear();
        for (const OperationScratch::CopyDraw& copy : scratch.copies) {
            // Queued before the size check: the destination of a skipped copy was also moved to
            // the writable layout above and has to return to the readable one.
            barriers.push_back({copy.destination->texture.get(), RenderTextureLayout::SHADER_READ});
            // A rectangle wholly outside its source has nothing to copy; a viewport of no area is invalid.
            if (!(copy.width > 0.0f && copy.height > 0.0f)) continue;
            list->setFramebuffer(copy.destination->framebuffer.get());
            const RenderViewport viewport = {0.0f, 0.0f, copy.width, copy.height, 0.0f, 1.0f};
            const RenderRect scissor = {0, 0, int32_t(std::lroundf(copy.width)), int32_t(std::lroundf(copy.height))};
            list->setViewports(&viewport, 1);
            list->setScissors(&scissor, 1);
            RenderDescriptorSet* set = copy.source->tileCopySourceSet->get();
            if (set != bound) {
                list->setGraphicsDescriptorSet(set, 0);
                bound = set;
            }
            // The left and top edges are the rectangle's place in the source; the viewport places
            // it at the destination's origin.
            const float constants[4] = {float(copy.destination->left), float(copy.destination->top), copy.width,
                                        copy.height};
            list->setGraphicsPushConstants(0, constants);
            list->drawInstanced(3, 1, 0, 0);
        }
        // The compute stage is included because the conversions recorded next may read these
        // copies.
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(),
                       uint32_t(barriers.size()));
    } else if (!scratch.copies.empty()) {
        // Without the pipeline the draws are dropped, but conversions below are still recorded.
        platform::log::warn(platform::log::Channel::Render, "framebuffer operations: textureCopy is not built");
    }

    if (!scratch.dispatches.empty() && library->fbReinterpret.valid()) {
        // The barriers for sources and palettes were gathered during the walk; the destinations
        // are added here, so one call covers all conversions.
        std::vector<RenderTextureBarrier> barriers = scratch.before;
        for (const OperationScratch::Dispatch& dispatch : scratch.dispatches) {
            barriers.push_back({dispatch.destination->texture.get(), RenderTextureLayout::GENERAL});
        }
        list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        list->setPipeline(library->fbReinterpret.pipeline.get());
        list->setComputePipelineLayout(library->fbReinterpret.pipelineLayout.get());
        barriers.clear();
        for (const OperationScratch::Dispatch& dispatch : scratch.dispatches) {
            list->setComputeDescriptorSet(dispatch.set->get(), 0);
            list->setComputePushConstants(0, &dispatch.constants);
            // The counts are for groups of 8 × 8 pixels, rounded up so that the edges are covered:
            // 100 × 30 takes 13 × 4 groups.
            list->dispatch((dispatch.constants.resolution[0] + 7) / 8, (dispatch.constants.resolution[1] + 7) / 8, 1);
            barriers.push_back({dispatch.destination->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        // Leaves the results readable by draws and by later conversions alike.
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(),
                       uint32_t(barriers.size()));
    } else if (!scratch.dispatches.empty()) {
        platform::log::warn(platform::log::Channel::Render, "framebuffer operations: fbReinterpret is not built");
    }
}

// The entry point that keeps the two walks together on one list. Setup covers the whole list
// before anything is recorded, so all sizes and textures are settled by the time the second walk
// takes pointers to them. Resized targets are added to resizedTargets, which is not cleared here.
void FramebufferManager::setupAndPerformOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                                   const RDRAMSnapshotStore* snapshots, const ShaderLibrary* library,
                                                   TextureCache* textureCache,
                                                   const std::vector<FramebufferOperation>& operations,
                                                   RenderTargetManager& targets, const float resolutionScale[2],
                                                   uint32_t position, uint64_t frame,
                                                   std::unordered_set<RenderTarget*>& resizedTargets) {
    // Starts handing out the conversion descriptor sets from the first again; without it the pool
    // would grow with every list.
    reinterpretSetsUsed = 0;
    setupOperations(worker, operations, resolutionScale, targets, resizedTargets);
    performOperations(worker, pool, snapshots, library, textureCache, operations, targets, resolutionScale, position,
                      frame);
}

}  // namespace Lumo
