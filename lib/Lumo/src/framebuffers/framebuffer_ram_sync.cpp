// RDRAM synchronisation: RDRAM rows into change images (with or without comparing against the
// previous upload), target rows back into N64 pixels and RDRAM, the change pool and snapshots.
#include <algorithm>
#include <cstring>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/shaders/descriptor_sets.hpp"
#include "platform/log.hpp"

namespace Lumo {

using namespace tessera;

namespace {
using platform::log::Channel;

// Size code n stands for 4 << n bits per pixel. No buffer format has 4-bit elements, so code 0 is
// viewed as bytes that hold two pixels each.
RenderFormat viewFormat(uint8_t siz) {
    return siz <= 1 ? RenderFormat::R8_UINT : (siz == 2 ? RenderFormat::R16_UINT : RenderFormat::R32_UINT);
}

// Push constants shared by the upload and the write-back passes. The order of the fields is the
// layout the shaders read, and both users fill it by position, so a field may not be moved or
// inserted here alone. Nine 32-bit values leave no padding, which is also why usesHDR is not a
// bool.
struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t usesHDR;
};

std::unique_ptr<RenderBuffer> makeBuffer(RenderDevice* device, uint64_t size, RenderHeapType heap,
                                         RenderBufferFlags flags) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heap;
    desc.flags = flags;
    return device->createBuffer(desc);
}
}  // namespace

// RDRAM is kept as little-endian 32-bit words, so the byte at N64 address a lies at a ^ 3. For
// address 0x1001 and size 8 the first loop reads 0x1002, 0x1001 and 0x1000, the second takes the
// word at 0x1004, and the last reads 0x100B. The buffer must therefore hold the whole words around
// the range, not just the range.
void rdramToN64(const uint8_t* rdram, uint32_t address, uint32_t size, uint8_t* out) {
    uint32_t i = 0;
    // Bytes before the first whole word, then whole words swapped, then the bytes after them.
    for (; i < size && ((address + i) & 3) != 0; i++) out[i] = rdram[(address + i) ^ 3];
    for (; i + 4 <= size; i += 4) {
        const uint8_t* word = rdram + address + i;
        out[i] = word[3];
        out[i + 1] = word[2];
        out[i + 2] = word[1];
        out[i + 3] = word[0];
    }
    for (; i < size; i++) out[i] = rdram[(address + i) ^ 3];
}

// The inverse of rdramToN64(). It goes byte by byte, so the range may start and end inside a word,
// and the other bytes of those words keep their values.
void n64ToRDRAM(const uint8_t* bytes, uint32_t size, uint8_t* rdram, uint32_t address) {
    for (uint32_t i = 0; i < size; i++) rdram[(address + i) ^ 3] = bytes[i];
}

// Hands out a free change of the wanted kind and size with its textures and descriptor sets
// intact, and builds them only for a new entry. The result may be null, or an entry without
// textures when a dimension is 0.
FramebufferChange* FramebufferChangePool::use(RenderDevice* device, bool isDepth, uint32_t width, uint32_t height,
                                              bool usesHDR) {
    if (FramebufferChange* free = takeFree(isDepth, width, height)) return free;
    FramebufferChange& change = insertNew(isDepth, width, height);
    // A texture cannot have a zero dimension. The entry goes out without a computeSet, and
    // uploadRAM() takes that as nothing to do.
    if (change.width == 0 || change.height == 0) return &change;
    const RenderTextureFlags flags = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
    const RenderFormat pixelFormat = isDepth ? RenderFormat::R32_FLOAT : colorBufferFormat(usesHDR);
    change.pixelTexture =
        device->createTexture(RenderTextureDesc::Texture2D(change.width, change.height, pixelFormat, flags));
    change.booleanTexture =
        device->createTexture(RenderTextureDesc::Texture2D(change.width, change.height, RenderFormat::R8_UINT, flags));
    // Null is an expected answer for the callers: uploadRAM() returns 0 for it, copyRAMToChanges()
    // passes it on and uploadRAMChanges() queues no operation.
    if (change.pixelTexture == nullptr || change.booleanTexture == nullptr) {
        platform::log::error(Channel::Render, "change pool: no textures of {} x {}", change.width, change.height);
        change.inUse = false;
        return nullptr;
    }
    auto draw = std::make_unique<FbChangesDrawDescriptorSet>(device);
    // A change holds either colour or depth, yet both slots are bound to the one pixel texture, so
    // that the set is complete for both kinds.
    draw->get()->setTexture(draw->gColor, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
    draw->get()->setTexture(draw->gDepth, change.pixelTexture.get(), RenderTextureLayout::SHADER_READ);
    draw->get()->setTexture(draw->gBoolean, change.booleanTexture.get(), RenderTextureLayout::SHADER_READ);
    auto compute = std::make_unique<FbChangesOutputDescriptorSet>(device);
    // The compute side names GENERAL and the draw side SHADER_READ. uploadRAM() moves the textures
    // into the first layout before its dispatch and into the second after it.
    compute->get()->setTexture(compute->gOutputChangeColor, change.pixelTexture.get(), RenderTextureLayout::GENERAL);
    compute->get()->setTexture(compute->gOutputChangeDepth, change.pixelTexture.get(), RenderTextureLayout::GENERAL);
    compute->get()->setTexture(compute->gOutputChangeBoolean, change.booleanTexture.get(),
                               RenderTextureLayout::GENERAL);
    change.drawSet = std::move(draw);
    change.computeSet = std::move(compute);
    return &change;
}

// Converts `words`, in N64 byte order, into the change's pixel and boolean textures and returns
// how many pixels count as changed. Each upload takes the next buffer set, and the set before it
// serves as the old contents to compare with. A full upload only records commands and returns
// width * rowCount, while a comparing one submits the list and waits for the GPU's count.
uint32_t FramebufferRAMSync::uploadRAM(RenderWorker* worker, FramebufferChange* change, uint32_t width,
                                       uint32_t rowCount, uint8_t siz, uint8_t fmt, const uint8_t* words,
                                       bool fullUpload, const ShaderLibrary* library) {
    // Leaving before usedSets changes keeps the newest uploaded contents in place as the base of
    // the next comparison.
    if (change == nullptr || change->computeSet == nullptr || width == 0 || rowCount == 0) return 0;
    RenderDevice* device = worker->device;
    RenderCommandList* list = worker->commandList.get();
    const LibraryPipeline& reset = library->fbChangesCounterReset;
    // The counter objects are made once and then serve all later uploads of this object.
    if (counterBuffer == nullptr) {
        counterBuffer = makeBuffer(device, 4, RenderHeapType::DEFAULT,
                                   RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
        counterReadback = makeBuffer(device, 4, RenderHeapType::READBACK, 0);
        auto set = std::make_unique<FbChangesCounterDescriptorSet>(device);
        const RenderBufferStructuredView words32 = {4, 0};
        set->get()->setBuffer(set->gOutputCount, counterBuffer.get(), 4, &words32);
        counterSet = std::move(set);
    }
    // Without an earlier set there is nothing to compare with, so the first upload is a full one
    // whatever the caller asked. This must be evaluated before usedSets is raised.
    const bool compare = !fullUpload && usedSets > 0;
    // Growing the vector can move its elements, so references and pointers into it are taken only
    // afterwards.
    if (usedSets >= bufferSets.size()) bufferSets.resize(usedSets + 1);
    BufferSet& set = bufferSets[usedSets];
    usedSets++;
    // A row takes (width << siz) / 2 bytes: 320 pixels of size 2 give 1280 / 2 = 640, and 240 such
    // rows give 153600.
    const uint32_t byteLength = rowCount * ((width << siz) / 2);
    // Sets only grow. A smaller image reuses the larger buffer and touches just its first
    // byteLength bytes.
    if (set.byteSize < byteLength || set.buffer == nullptr) {
        // The views and the descriptor set name the buffer being replaced: they go first.
        set.inputSet.reset();
        for (auto& view : set.views) view.reset();
        for (uint8_t& s : set.viewSiz) s = 0xFF;
        set.uploadBuffer.reset();
        set.buffer = makeBuffer(device, byteLength, RenderHeapType::DEFAULT,
                                RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE);
        set.byteSize = byteLength;
    }
    // The buffer may exist without its upload partner, because readbackTarget() creates sets that
    // are written by the GPU alone. It is sized by the set and not by this upload, so that later,
    // larger uploads into the same set still fit.
    if (set.uploadBuffer == nullptr) set.uploadBuffer = makeBuffer(device, set.byteSize, RenderHeapType::UPLOAD, 0);
    // Each set keeps three views of its buffer with the pixel size they were made for: 0 for its
    // own upload, 1 for being read as the previous contents at another size, 2 for write-back
    // output. A view is rebuilt only when its size differs.
    if (set.views[0] == nullptr || set.viewSiz[0] != siz) {
        set.views[0] = set.buffer->createBufferFormattedView(viewFormat(siz));
        set.viewSiz[0] = siz;
    }
    if (set.inputSet == nullptr) set.inputSet = std::make_unique<FbChangesInputDescriptorSet>(device);
    FbChangesInputDescriptorSet* input = set.inputSet.get();
    const RenderBufferStructuredView words32 = {4, 0};
    input->get()->setBuffer(input->gNewInput, set.buffer.get(), 0, nullptr, set.views[0].get());
    input->get()->setBuffer(input->gOutputCount, counterBuffer.get(), 4, &words32);
    // usedSets already counts the current set, so the one before it is at usedSets - 2: with
    // usedSets at 3, this upload is in set 2 and compares with set 1. readbackTarget() writes its
    // rows into the newest set, so rows the GPU itself wrote back are part of the old contents
    // here.
    BufferSet* previous = compare ? &bufferSets[usedSets - 2] : nullptr;
    if (previous != nullptr) {
        RenderBufferFormattedView* view = nullptr;
        if (previous->viewSiz[0] == siz && previous->views[0] != nullptr) {
            view = previous->views[0].get();
        } else {
            if (previous->views[1] == nullptr || previous->viewSiz[1] != siz) {
                // The old contents have to be read with the pixel size of the new upload, or the
                // two inputs would not line up element by element.
                previous->views[1] = previous->buffer->createBufferFormattedView(viewFormat(siz));
                previous->viewSiz[1] = siz;
            }
            view = previous->views[1].get();
        }
        input->get()->setBuffer(input->gCurInput, previous->buffer.get(), 0, nullptr, view);
    } else {
        // The full conversion reads no current input; the binding still needs a valid buffer.
        input->get()->setBuffer(input->gCurInput, set.buffer.get(), 0, nullptr, set.views[0].get());
    }

    void* mapped = set.uploadBuffer->map();
    if (mapped == nullptr) {
        // Without the bytes the conversion would draw stale or undefined pixels: nothing is uploaded.
        platform::log::error(Channel::Render, "RDRAM upload: a {}-byte upload buffer did not map; skipped", byteLength);
        // Gives the set back, so that the next comparison does not start from a buffer that was
        // never filled.
        usedSets--;
        return 0;
    }
    std::memcpy(mapped, words, byteLength);
    const RenderRange written = {0, byteLength};
    set.uploadBuffer->unmap(0, &written);

    // The counter must be zero before the comparing pass adds to it. The barrier after the
    // dispatch makes that pass wait for the reset; a full conversion does not use the count and
    // skips all this.
    if (compare) {
        const RenderBufferBarrier toWrite = {counterBuffer.get(), RenderBufferAccessBit::WRITE};
        list->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
        list->setPipeline(reset.pipeline.get());
        list->setComputePipelineLayout(reset.pipelineLayout.get());
        list->setComputeDescriptorSet(counterSet->get(), 0);
        list->dispatch(1, 1, 1);
        list->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
    }
    const RenderBufferBarrier toCopy = {set.buffer.get(), RenderBufferAccessBit::WRITE};
    // The contents go through the upload buffer into a DEFAULT heap buffer, which the compute pass
    // reads and which stays behind as the old contents for the next upload.
    list->barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
    list->copyBufferRegion({set.buffer.get(), 0}, {set.uploadBuffer.get(), 0}, byteLength);
    RenderBufferBarrier toRead[2] = {{set.buffer.get(), RenderBufferAccessBit::READ}};
    uint32_t readCount = 1;
    // The previous buffer may last have been written by a copy or by a write-back pass, so it
    // needs its own transition before it is read.
    if (previous != nullptr) toRead[readCount++] = {previous->buffer.get(), RenderBufferAccessBit::READ};
    const RenderTextureBarrier toGeneral[] = {{change->pixelTexture.get(), RenderTextureLayout::GENERAL},
                                              {change->booleanTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(RenderBarrierStage::COMPUTE, toRead, readCount, toGeneral, 2);

    // The offset is 0 because an upload always starts at row 0 of the change, wherever the rows
    // belong in the image. loadRows() passes the real first row separately when it copies the
    // change into a target.
    const FbCommonCB constants = {{0, 0}, {width, rowCount}, fmt, siz, 0, 0, library->usesHDR ? 1u : 0u};
    const LibraryPipeline& pass = compare ? library->fbChangesDiff : library->fbChangesFull;
    list->setPipeline(pass.pipeline.get());
    list->setComputePipelineLayout(pass.pipelineLayout.get());
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(set.inputSet->get(), 0);
    list->setComputeDescriptorSet(change->computeSet->get(), 1);
    // One group covers 8 x 8 pixels and the counts are rounded up: 320 x 240 takes 40 x 30 groups,
    // and a width of 10 takes 2.
    list->dispatch((width + 7) / 8, (rowCount + 7) / 8, 1);
    const RenderTextureBarrier toShaderRead[] = {{change->pixelTexture.get(), RenderTextureLayout::SHADER_READ},
                                                 {change->booleanTexture.get(), RenderTextureLayout::SHADER_READ}};
    // Leaves both textures in the layout that the change's drawSet was written for, readable by
    // graphics and compute passes.
    list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, toShaderRead, 2);

    // A full conversion needs no answer from the GPU, so it ends here with its commands recorded
    // but not yet submitted.
    if (!compare) return rowCount * width;
    const RenderBufferBarrier counterBarriers[] = {{counterBuffer.get(), RenderBufferAccessBit::READ},
                                                   {counterReadback.get(), RenderBufferAccessBit::WRITE}};
    list->barriers(RenderBarrierStage::COPY, counterBarriers, 2, nullptr, 0);
    list->copyBufferRegion({counterReadback.get(), 0}, {counterBuffer.get(), 0}, 4);
    const RenderBufferBarrier toHost = {counterReadback.get(), RenderBufferAccessBit::READ};
    list->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    // The count decides what the CPU does next, so everything recorded so far is submitted and
    // waited for. The list is opened again for the caller, who must bind pipelines and descriptor
    // sets anew after this.
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    // The count stays 0 if the read-back buffer cannot be mapped, which callers see as no changed
    // pixels.
    uint32_t count = 0;
    if (const void* counter = counterReadback->map()) {
        std::memcpy(&count, counter, 4);
        counterReadback->unmap();
    }
    return count;
}

// Records the conversion of target rows into N64 pixels and their copy into a host-readable
// buffer. Nothing is submitted here: the commands must have finished on the GPU before
// copyReadback() fetches the rows. The pixels are also written into the newest buffer set, which
// keeps later comparing uploads in step with what goes to RDRAM.
void FramebufferRAMSync::readbackTarget(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                                        uint32_t rowEnd, uint8_t siz, uint8_t fmt, uint32_t ditherPattern,
                                        uint32_t ditherSeed, const ShaderLibrary* library) {
    if (target == nullptr || target->isEmpty() || rowEnd <= rowStart || width == 0) return;
    RenderDevice* device = worker->device;
    RenderCommandList* list = worker->commandList.get();
    // Must come first, since the set below and the barrier both name the resolved texture.
    target->resolveTarget(worker, library);
    // Kept with the target, so that repeated write-backs of it share one descriptor set.
    if (target->readbackSourceSet == nullptr) {
        target->readbackSourceSet = std::make_unique<FbWriteInputDescriptorSet>(device);
        target->readbackSourceSet->get()->setTexture(target->readbackSourceSet->gInput, target->getResolvedTexture(),
                                                     RenderTextureLayout::SHADER_READ);
    }
    const uint32_t rowBytes = (width << siz) / 2;
    // The buffer covers the image from row 0, not just the requested rows, so that offsets equal
    // those of the image. At 640 bytes a row, rows 10 to 20 need 12800 bytes, of which the last
    // 6400 are written.
    const uint32_t byteLength = rowEnd * rowBytes;
    // A write-back may come before the first upload. The set made here counts as used, so the next
    // upload can compare with it.
    if (bufferSets.empty()) {
        bufferSets.resize(1);
        usedSets = 1;
    }
    if (usedSets == 0) usedSets = 1;
    uint32_t index = usedSets - 1;
    if (bufferSets[index].byteSize < byteLength || bufferSets[index].buffer == nullptr) {
        BufferSet* old = nullptr;
        // Only an existing buffer has contents worth keeping. If there is none, the set is filled
        // in place and no new index is taken.
        if (bufferSets[index].buffer != nullptr) {
            // The newest contents move into a larger set, so later comparisons start from them.
            index = usedSets;
            if (bufferSets.size() <= index) bufferSets.resize(index + 1);
            usedSets++;
            // Taken by index after the resize, because resizing can move the elements. The old set
            // stays in the vector, so its buffer is still alive when the recorded copy runs.
            old = &bufferSets[index - 1];
        }
        BufferSet& grown = bufferSets[index];
        // The views and the descriptor set name the buffer being replaced: they go first.
        grown.inputSet.reset();
        for (auto& view : grown.views) view.reset();
        for (uint8_t& s : grown.viewSiz) s = 0xFF;
        grown.uploadBuffer.reset();
        grown.buffer = makeBuffer(device, byteLength, RenderHeapType::DEFAULT,
                                  RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE);
        grown.byteSize = byteLength;
        if (old != nullptr && old->byteSize > 0) {
            const RenderBufferBarrier copyBarriers[] = {{old->buffer.get(), RenderBufferAccessBit::READ},
                                                        {grown.buffer.get(), RenderBufferAccessBit::WRITE}};
            list->barriers(RenderBarrierStage::COPY, copyBarriers, 2, nullptr, 0);
            // Fits because this branch is entered only when the old size is below byteLength. The
            // copy comes before the dispatch, which then overwrites the requested rows.
            list->copyBufferRegion({grown.buffer.get(), 0}, {old->buffer.get(), 0}, old->byteSize);
        }
    }
    BufferSet& set = bufferSets[index];
    if (set.views[2] == nullptr || set.viewSiz[2] != siz) {
        set.views[2] = set.buffer->createBufferFormattedView(viewFormat(siz));
        set.viewSiz[2] = siz;
    }
    // Every write-back takes the next slot, and copyReadback() consumes the slots in the same
    // order. Rows must therefore be fetched in the order in which they were recorded.
    if (readbackCount >= readbackSets.size()) readbackSets.resize(readbackCount + 1);
    ReadbackSet& readback = readbackSets[readbackCount];
    readbackCount++;
    if (readback.byteSize < byteLength || readback.readbackBuffer == nullptr) {
        readback.readbackBuffer = makeBuffer(device, byteLength, RenderHeapType::READBACK, 0);
        readback.byteSize = byteLength;
    }
    if (readback.outputSet == nullptr) readback.outputSet = std::make_unique<FbWriteOutputDescriptorSet>(device);
    FbWriteOutputDescriptorSet* output = readback.outputSet.get();
    output->get()->setBuffer(output->gOutput, set.buffer.get(), 0, nullptr, set.views[2].get());

    // Unlike an upload, this pass starts at rowStart, so the pixels land at their place in the
    // image-sized buffer.
    const FbCommonCB constants = {{0, rowStart}, {width, rowEnd - rowStart}, fmt, siz, ditherPattern,
                                  ditherSeed,    library->usesHDR ? 1u : 0u};
    // Format 5 is depth, as in uploadRAMChanges(). A multisampled depth target without a resolved
    // texture needs the pass that reads the samples itself; colour has a single pass.
    const LibraryPipeline& pass =
        fmt == 5
            ? (target->multisampling.sampleCount > 1 && target->resolvedTexture == nullptr ? library->fbWriteDepthMS
                                                                                           : library->fbWriteDepth)
            : library->fbWriteColor;
    const RenderBufferBarrier toWrite = {set.buffer.get(), RenderBufferAccessBit::WRITE};
    const RenderTextureBarrier toRead = {target->getResolvedTexture(), RenderTextureLayout::SHADER_READ};
    list->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, &toRead, 1);
    list->setPipeline(pass.pipeline.get());
    list->setComputePipelineLayout(pass.pipelineLayout.get());
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(output->get(), 0);
    list->setComputeDescriptorSet(target->readbackSourceSet->get(), 1);
    list->dispatch((width + 7) / 8, (rowEnd - rowStart + 7) / 8, 1);

    const RenderBufferBarrier toCopy[] = {{set.buffer.get(), RenderBufferAccessBit::READ},
                                          {readback.readbackBuffer.get(), RenderBufferAccessBit::WRITE}};
    list->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    const uint64_t first = uint64_t(rowStart) * rowBytes;
    // Copies only the requested rows, at the same offset on both sides, so copyReadback() can find
    // them by row number.
    list->copyBufferRegion({readback.readbackBuffer.get(), first}, {set.buffer.get(), first}, byteLength - first);
    const RenderBufferBarrier toHost = {readback.readbackBuffer.get(), RenderBufferAccessBit::READ};
    list->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
}

// Fetches the rows of the oldest write-back not yet consumed. `destination` stands for row 0 of
// the image, so it must reach up to rowEnd although only the rows from rowStart on are written. On
// false nothing has been written to it.
bool FramebufferRAMSync::copyReadback(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz,
                                      uint8_t* destination) {
    if (readbackReadIndex >= readbackCount) return false;
    // The index advances even if the checks below fail, which keeps the following calls paired
    // with their own write-backs.
    ReadbackSet& readback = readbackSets[readbackReadIndex++];
    const uint32_t rowBytes = (width << siz) / 2;
    const uint64_t first = uint64_t(rowStart) * rowBytes, last = uint64_t(rowEnd) * rowBytes;
    if (readback.readbackBuffer == nullptr || last > readback.byteSize) return false;
    const uint8_t* mapped = static_cast<const uint8_t*>(readback.readbackBuffer->map());
    if (mapped == nullptr) {
        platform::log::error(Channel::Render, "RDRAM read-back: a buffer did not map; the rows stay as they were");
        return false;
    }
    std::memcpy(destination + first, mapped + first, size_t(last - first));
    readback.readbackBuffer->unmap();
    return true;
}

// Takes the rows straight from RDRAM, puts them into N64 byte order and returns the count of
// changed pixels from uploadRAM(). It does not check the end of RDRAM: the caller has to limit
// rowCount, as uploadRAMChanges() does.
uint32_t Framebuffer::uploadChanges(RenderWorker* worker, FramebufferChange* change, const uint8_t* rdram,
                                    uint32_t rowCount, uint8_t fmt_, bool fullUpload, const ShaderLibrary* library) {
    const uint32_t bytes = rowCount * widthToBytes(width);
    ramWords.resize(bytes);
    rdramToN64(rdram, addressStart, bytes, ramWords.data());
    return ramSync.uploadRAM(worker, change, width, rowCount, siz, fmt_, ramWords.data(), fullUpload, library);
}

// Converts rows that are already in N64 byte order into a change from the pool, always in full and
// without comparing. The upload still occupies a buffer set, so the next comparing one starts from
// these rows. Null means that no pixel was converted.
FramebufferChange* Framebuffer::copyRAMToChanges(RenderWorker* worker, FramebufferChangePool& pool, uint32_t usage,
                                                 uint8_t fmt_, const uint8_t* words, uint32_t rowCount,
                                                 const ShaderLibrary* library) {
    FramebufferChange* change =
        pool.use(worker->device, usage == uint32_t(RenderTargetUsage::Depth), width, rowCount, library->usesHDR);
    if (change == nullptr) return nullptr;
    const uint32_t bytes = rowCount * widthToBytes(width);
    // Reads rowCount whole rows, so `words` must hold at least that many bytes.
    ramWords.assign(words, words + bytes);
    const uint32_t converted =
        ramSync.uploadRAM(worker, change, width, rowCount, siz, fmt_, ramWords.data(), true, library);
    return converted > 0 ? change : nullptr;
}

FramebufferChange* Framebuffer::copyRAMSnapshotToChanges(RenderWorker* worker, const RDRAMSnapshotStore& store,
                                                         FramebufferChangePool& pool, uint32_t usage, uint8_t fmt_,
                                                         uint32_t position, uint32_t rowStart, uint32_t rowCount,
                                                         const ShaderLibrary* library) {
    const uint32_t rowBytes = widthToBytes(width);
    const RDRAMSnapshotStore::Entry* entry = store.findLatest(position, addressStart + rowStart * rowBytes);
    // A zero row size has to be caught before the division below.
    if (entry == nullptr || rowBytes == 0) return nullptr;
    // Cuts the request to the whole rows that the snapshot holds: 1000 bytes at 640 a row give one
    // row. With none left the upload converts nothing and the result is null.
    rowCount = std::min(rowCount, entry->size / rowBytes);
    // Snapshots are raw RDRAM from the entry's address on; the upload wants N64 byte order. A byte
    // whose word begins before the snapshot was not copied and reads as 0.
    std::vector<uint8_t> words(size_t(rowCount) * rowBytes);
    const uint8_t* data = store.getData(*entry);
    const uint32_t r = entry->address & 3;
    for (uint32_t i = 0; i < words.size(); i++) {
        // Does the ^ 3 swap relative to the word in which the snapshot begins. For an address
        // ending in 2, r is 2: bytes 0 and 1 give -1 and -2, before the snapshot, and byte 2 gives
        // 7 - 2 = 5. The signed type is what lets the test below see the negative cases.
        const int64_t index = int64_t((r + i) ^ 3u) - int64_t(r);
        words[i] = index >= 0 && index < int64_t(entry->size) ? data[index] : 0;
    }
    return copyRAMToChanges(worker, pool, usage, fmt_, words.data(), rowCount, library);
}

// Brings the pixels of the last write, made through a target of another usage, into the target
// about to be used. Returns true only if a copy was recorded.
bool Framebuffer::copyLastWrite(RenderWorker* worker, RenderTargetManager& targets, uint32_t usage, RenderTarget* into,
                                const ShaderLibrary* library) {
    if (!lastWriteDiffers(usage)) return false;
    bool copied = false;
    // Both usages share address, width and pixel size, so only the usage in the key selects the
    // other target.
    RenderTarget* source = targets.get({addressStart, width, siz, lastWriteUsage});
    if (source != nullptr && !source->isEmpty() && into != nullptr) {
        // The rectangle may start left of or above the image. The extents are measured from the
        // clamped corner: left -4 and right 20 give x = 0 and width 20, and an empty rectangle
        // gives 0.
        const int32_t x = std::max(modifiedRect.left(false), 0);
        const int32_t y = std::max(modifiedRect.top(false), 0);
        into->copyFromTarget(worker, source, uint32_t(x), uint32_t(y),
                             uint32_t(std::max(modifiedRect.right(true) - x, 0)),
                             uint32_t(std::max(modifiedRect.bottom(true) - y, 0)), library);
        copied = true;
    }
    // Runs whether or not a source was found, so the pending write does not outlive this call.
    clearLastWrite();
    return copied;
}

// Loads the rows that the image gained since the last load from an RDRAM snapshot. With 200 rows
// loaded and a height of 240 it asks for 40 rows from row 200 on, and leaves the earlier rows of
// the target alone.
bool Framebuffer::loadRows(RenderWorker* worker, const RDRAMSnapshotStore& store, FramebufferChangePool& pool,
                           uint32_t usage, uint8_t fmt_, uint32_t position, RenderTarget* into,
                           const ShaderLibrary* library) {
    if (loadedRows >= height) return false;
    const uint32_t rows = height - loadedRows;
    FramebufferChange* change =
        copyRAMSnapshotToChanges(worker, store, pool, usage, fmt_, position, loadedRows, rows, library);
    const bool loaded = change != nullptr && into != nullptr;
    if (loaded) into->copyFromChanges(worker, change, width, rows, loadedRows, library);
    // Advanced even if no snapshot was found, so the same rows are not looked up again until the
    // height grows.
    loadedRows = height;
    return loaded;
}

// First half of a write-back; copyReadbackToRAM() is the second, once the GPU has finished. Both
// need the same width and rows, since the byte offsets are computed from them again.
void Framebuffer::copyTargetToReadback(RenderWorker* worker, RenderTarget* target, uint32_t width_, uint32_t rowStart,
                                       uint32_t rowEnd, uint8_t fmt_, uint32_t ditherSeed,
                                       const ShaderLibrary* library) {
    ramSync.readbackTarget(worker, target, width_, rowStart, rowEnd, siz, fmt_, mostUsedDitherIndex(), ditherSeed,
                           library);
}

void Framebuffer::copyReadbackToRAM(uint8_t* rdram, uint32_t width_, uint32_t rowStart, uint32_t rowEnd) {
    const uint32_t rowBytes = widthToBytes(width_);
    // Sized from row 0 because copyReadback() places rows at their offset in the image. The part
    // before rowStart is never passed on to RDRAM.
    std::vector<uint8_t> bytes(size_t(rowEnd) * rowBytes);
    // When no rows could be fetched, RDRAM keeps its contents.
    if (!ramSync.copyReadback(rowStart, rowEnd, width_, siz, bytes.data())) return;
    const uint32_t first = rowStart * rowBytes;
    n64ToRDRAM(bytes.data() + first, (rowEnd - rowStart) * rowBytes, rdram, addressStart + first);
}

// Saves the raw RDRAM bytes of every tracked image under `position`, from which
// copyRAMSnapshotToChanges() later looks them up.
void FramebufferManager::storeRAMSnapshots(RDRAMSnapshotStore& store, const uint8_t* rdram, uint64_t rdramSize,
                                           uint32_t position) {
    for (auto& [address, fb] : framebuffers) {
        // The sum is made in 64 bits so that it cannot wrap, and is then cut at the end of RDRAM.
        // An image that starts at or beyond that end leaves nothing to store.
        const uint64_t end = std::min<uint64_t>(uint64_t(fb.addressStart) + fb.ramBytes, rdramSize);
        if (end <= fb.addressStart) continue;
        store.store(position, fb.addressStart, rdram + fb.addressStart, uint32_t(end - fb.addressStart));
    }
}

// Uploads the listed images, comparing them with their previous contents, and queues a write
// operation for each one that yields a change. With `limit` set, images that the CPU has rewritten
// too much are reported in `discarded` instead. `operations` is emptied first, while `discarded`
// is only appended to.
void FramebufferManager::uploadRAMChanges(RenderWorker* worker, const std::vector<Framebuffer*>& changed,
                                          FramebufferChangePool& pool, const uint8_t* rdram, uint64_t rdramSize,
                                          bool limit, std::vector<FramebufferOperation>& operations,
                                          std::vector<uint32_t>& discarded, const ShaderLibrary* library) {
    operations.clear();
    for (Framebuffer* fb : changed) {
        // An image that reaches past the end of RDRAM is uploaded as far as RDRAM holds whole rows of it.
        const uint64_t rowBytes = fb->widthToBytes(fb->width);
        // The start is tested before the subtraction, which would otherwise wrap to a huge
        // unsigned number.
        const uint64_t inside = fb->addressStart < rdramSize ? rdramSize - fb->addressStart : 0;
        const auto rows = uint32_t(std::min<uint64_t>(fb->height, rowBytes != 0 ? inside / rowBytes : 0));
        if (rows == 0) continue;
        // The change is sized for the full image even when fewer rows are uploaded.
        FramebufferChange* change = pool.use(worker->device, fb->fmt == 5, fb->width, fb->height, library->usesHDR);
        const uint32_t n = fb->uploadChanges(worker, change, rdram, rows, fb->fmt, false, library);
        // Turns pixels into bytes and adds them to a total that lasts beyond this call, so many
        // small changes can reach the limit as well as one large one.
        fb->uploadedBytes += int32_t((uint64_t(n) << fb->siz) / 2);
        // The limit is a quarter of the image. With ramBytes at 153600 that is 38400 bytes, or
        // 19200 changed pixels of 16 bits. The total is signed and is raised to 0 first, because a
        // negative value would turn into a huge unsigned one and pass the test.
        if (limit && uint32_t(std::max(fb->uploadedBytes, 0)) >= fb->ramBytes / 4) {
            discarded.push_back(fb->addressStart);
            continue;
        }
        if (change != nullptr)
            operations.push_back(FramebufferOperation::makeWriteChanges(fb->addressStart, change->id));
    }
}

}  // namespace Lumo
