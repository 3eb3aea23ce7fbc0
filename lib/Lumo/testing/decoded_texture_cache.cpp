/*
 * Decodes TMEM images into float textures with a compute pass and hands them out by hash. add()
 * creates the texture pair and records its slot; useTexture() and uses() find it again by that
 * hash, while copyState() and getTexture() work by slot. A slot is the entry's position plus one,
 * which leaves 0 to mean no texture. One mutex guards the entries and the hash map, and each
 * public method here holds it throughout. The texture pointers given out are raw and stay owned by
 * the entries.
 */
#include "decoded_texture_cache.hpp"

#include <cstring>

#include "lumo/shaders/descriptor_sets.hpp"

namespace Lumo::testing {

using namespace tessera;

namespace {

// Push constants of the TMEM decoding pass.
struct TextureDecodeCB {
    // The constants are passed as a bare pointer, so the order and size of these fields, eight
    // 32-bit values, have to agree with the pipeline's layout.
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t address;
    uint32_t stride;
    uint32_t tlut;
    uint32_t palette;
};

// FNV-1a over the bytes: a test's textures only need distinct names.
uint64_t fnv(uint64_t h, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The running hash comes in as h, so one call can continue another as if their bytes were
    // joined. Overflow simply wraps at 64 bits.
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

}  // namespace

// Needs 4096 readable bytes at tmem. The lock is held through the GPU work too, so two threads
// adding the same texture can't both create it.
uint64_t DecodedTextureCache::add(const uint8_t* tmem, const LoadTile& tile, uint32_t width, uint32_t height,
                                  uint32_t tlut) {
    // Everything that shapes the decoded result goes into the key, so the same TMEM bytes read at
    // another size or format get their own entry.
    const uint32_t key[] = {tile.fmt, tile.siz, tile.line, tile.tmem, tile.palette, width, height, tlut};
    const uint64_t hash = fnv(fnv(0xCBF29CE484222325ull, key, sizeof(key)), tmem, 4096);
    std::lock_guard lock(mutex_);
    if (slots_.count(hash) != 0) return hash;

    RenderDevice* device = worker_->device;
    Entry entry;
    entry.hash = hash;
    entry.width = width;
    entry.height = height;
    // One texel per TMEM byte, unfiltered and unscaled, so the shader can address the memory by
    // byte.
    RenderTextureDesc tmemDesc = RenderTextureDesc::Texture2D(4096, 1, RenderFormat::R8_UINT);
    tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
    entry.tmem = device->createTexture(tmemDesc);
    entry.texture = device->createTexture(
        RenderTextureDesc::Texture2D(width, height, RenderFormat::R32G32B32A32_FLOAT,
                                     RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS));
    RenderBufferDesc stagingDesc;
    stagingDesc.size = 4096;
    stagingDesc.heapType = RenderHeapType::UPLOAD;
    std::unique_ptr<RenderBuffer> staging = device->createBuffer(stagingDesc);
    if (void* mapped = staging->map()) {
        std::memcpy(mapped, tmem, 4096);
        staging->unmap();
    }
    TextureDecodeDescriptorSet set(device);
    set.get()->setTexture(set.TMEM, entry.tmem.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.RGBA32, entry.texture.get(), RenderTextureLayout::GENERAL);
    {
        // The staging buffer and the descriptor set are declared outside this block, so both
        // outlive the execution that uses them.
        RenderWorkerExecution execution(worker_);
        RenderCommandList* list = worker_->commandList.get();
        RenderTextureBarrier toCopy = {entry.tmem.get(), RenderTextureLayout::COPY_DEST};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        list->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(entry.tmem.get()),
            RenderTextureCopyLocation::PlacedFootprint(staging.get(), RenderFormat::R8_UINT, 4096, 1, 1, 4096));
        const RenderTextureBarrier toDecode[] = {{entry.tmem.get(), RenderTextureLayout::SHADER_READ},
                                                 {entry.texture.get(), RenderTextureLayout::GENERAL}};
        list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, toDecode, 2);
        // The tile counts its address and line in 8-byte words and the pass takes bytes: a tmem of
        // 256 becomes address 2048.
        const TextureDecodeCB constants = {{width, height},          tile.fmt, tile.siz,    uint32_t(tile.tmem) * 8u,
                                           uint32_t(tile.line) * 8u, tlut,     tile.palette};
        list->setPipeline(library_->textureDecode.pipeline.get());
        list->setComputePipelineLayout(library_->textureDecode.pipelineLayout.get());
        list->setComputePushConstants(0, &constants);
        list->setComputeDescriptorSet(set.get(), 0);
        // Rounds up to whole groups of 8 by 8 texels, so a width of 33 takes 5 groups and the last
        // column isn't lost.
        list->dispatch((width + 7) / 8, (height + 7) / 8, 1);
        const RenderTextureBarrier toRead = {entry.texture.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    }
    entries_.push_back(std::move(entry));
    // Taken after the push, so the size is already the slot counted from one: the first texture
    // gets slot 1.
    slots_[hash] = uint32_t(entries_.size());
    return hash;
}

uint32_t DecodedTextureCache::uses(uint64_t hash) const {
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(hash);
    return found == slots_.end() ? 0 : entries_[found->second - 1].uses;
}

void DecodedTextureCache::copyState(State& state) {
    std::lock_guard lock(mutex_);
    // One more than the entries, for the empty slot 0: two textures give three slots, with null
    // pointers in the first.
    const size_t slots = entries_.size() + 1;
    state.textureIndices.assign(slots, 0);
    state.firstTextures.assign(slots, nullptr);
    state.secondTextures.assign(slots, nullptr);
    state.replacements.assign(slots, nullptr);
    state.freeSlots.clear();
    for (size_t s = 1; s < slots; s++) {
        state.textureIndices[s] = uint32_t(s);
        state.firstTextures[s] = entries_[s - 1].texture.get();
        state.secondTextures[s] = entries_[s - 1].tmem.get();
    }
    state.slotCount = uint32_t(slots);
    // Each texture added raises the generation by one, and a repeated add() leaves it as it was.
    state.generation = uint32_t(entries_.size());
    state.useReplacements = false;
}

bool DecodedTextureCache::useTexture(uint64_t hash, uint64_t, Use& use) {
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(hash);
    // An unknown hash leaves the caller's use untouched and counts nothing.
    if (found == slots_.end()) return false;
    Entry& entry = entries_[found->second - 1];
    entry.uses++;
    // Clears whatever the caller's object held before, so fields not set below have their
    // defaults.
    use = Use();
    use.slot = found->second;
    use.index = found->second;
    use.dimensions[0] = float(entry.width);
    use.dimensions[1] = float(entry.height);
    return true;
}

tessera::RenderTexture* DecodedTextureCache::getTexture(uint32_t index) {
    std::lock_guard lock(mutex_);
    // Index 0 must be caught before the subtraction, which would wrap around. An index equal to
    // the entry count is valid and names the last texture.
    if (index == 0 || index > entries_.size()) return nullptr;
    return entries_[index - 1].texture.get();
}

}  // namespace Lumo::testing
