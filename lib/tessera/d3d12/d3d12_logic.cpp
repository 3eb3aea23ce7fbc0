// The descriptor heaps, descriptor sets, samplers and shaders, adapters, memory pools and ray-tracing
// sizes of d3d12_logic.hpp; the root signatures and pipelines, and the formats, heaps and resources, have
// files of their own.
#include "tessera/d3d12/d3d12_logic.hpp"

#include <algorithm>
#include <bit>

namespace tessera {

// ---- Descriptor heaps ----------------------------------------------------------------------------

D3D12DescriptorFreeList::D3D12DescriptorFreeList(uint32_t capacity) : capacity_(capacity) {
    // With capacity 0 the arrays stay empty, because inserting a block of size 0 would index
    // element 0 of an empty array. Later calls still work, since allocate and free compare with
    // capacity_ before they index anything.
    if (capacity == 0) return;
    sizeAtStart_.assign(capacity, 0);
    startAtEnd_.assign(capacity, 0);
    next_.assign(capacity, kNone);
    prev_.assign(capacity, kNone);
    // These lists are indexed by the block size itself, from 0 to capacity inclusive, so they need
    // one element more than the per-slot arrays.
    head_.assign(size_t(capacity) + 1, kNone);
    tail_.assign(size_t(capacity) + 1, kNone);
    sizeBits_.assign((size_t(capacity) + 1 + 63) / 64, 0);
    summaryBits_.assign((sizeBits_.size() + 63) / 64, 0);
    insertBlock(0, capacity);
    freeCount_ = capacity;
}

// Appends a free block to the tail of the list for its exact size and tags both of its ends. The
// size must be at least 1, and callers remove free neighbours first, so that two free blocks never
// touch.
void D3D12DescriptorFreeList::insertBlock(uint32_t offset, uint32_t size) {
    // A block already starting here stays as it is.
    if (sizeAtStart_[offset] != 0) return;
    sizeAtStart_[offset] = size;
    // The start is stored plus one, so that 0 can mean that no free block ends here. A block of
    // size 4 at offset 0 stores 1 in element 3.
    startAtEnd_[offset + size - 1] = offset + 1;
    next_[offset] = kNone;
    prev_[offset] = tail_[size];
    if (tail_[size] != kNone) {
        next_[tail_[size]] = offset;
    } else {
        // The list was empty, so its size has to become visible to the search in both bitmap
        // levels. Size 200 sets bit 8 of sizeBits_ word 3 and bit 3 of summaryBits_ word 0.
        head_[size] = offset;
        sizeBits_[size / 64] |= 1ull << (size % 64);
        summaryBits_[size / 4096] |= 1ull << ((size / 64) % 64);
    }
    tail_[size] = offset;
}

// Unlinks a free block from anywhere in its size list in constant time. The offset must be the
// start of a free block, because the size and both links are read from there.
void D3D12DescriptorFreeList::removeBlock(uint32_t offset) {
    const uint32_t size = sizeAtStart_[offset];
    const uint32_t before = prev_[offset];
    const uint32_t after = next_[offset];
    if (before != kNone) {
        next_[before] = after;
    } else {
        head_[size] = after;
    }
    if (after != kNone) {
        prev_[after] = before;
    } else {
        tail_[size] = before;
    }
    // The last block of this size is gone, so its bit is cleared. The summary bit covers 64 sizes
    // and goes only when none of them has a block left.
    if (head_[size] == kNone) {
        uint64_t& word = sizeBits_[size / 64];
        word &= ~(1ull << (size % 64));
        if (word == 0) summaryBits_[size / 4096] &= ~(1ull << ((size / 64) % 64));
    }
    sizeAtStart_[offset] = 0;
    startAtEnd_[offset + size - 1] = 0;
}

// Finds the smallest size with a free block that holds count, without walking the sizes one by
// one. If only size 5000 is free and count is 3, word 0 has no bit, the summary leads to word 78,
// and bit 8 there gives 78 * 64 + 8 = 5000.
uint32_t D3D12DescriptorFreeList::smallestSizeAtLeast(uint32_t count) const {
    if (count > capacity_) return kNone;
    const uint32_t word = count / 64;
    // The mask drops sizes below count that share its word; for count 70 it clears the bits of
    // sizes 64 to 69.
    const uint64_t here = sizeBits_[word] & (~0ull << (count % 64));
    if (here != 0) return word * 64 + static_cast<uint32_t>(std::countr_zero(here));
    const uint32_t nextWord = word + 1;
    for (size_t s = nextWord / 64; s < summaryBits_.size(); s++) {
        uint64_t bits = summaryBits_[s];
        // Only the first summary word can hold bits for words before nextWord, so only that one is
        // masked.
        if (s == nextWord / 64) bits &= ~0ull << (nextWord % 64);
        if (bits == 0) continue;
        const size_t w = s * 64 + static_cast<size_t>(std::countr_zero(bits));
        return static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(sizeBits_[w])));
    }
    return kNone;
}

// Cuts the run from the front of the best-fitting block and returns its offset, or kD3D12NoSlot
// for a count of 0 or when no single block is large enough, even if the total would suffice.
uint32_t D3D12DescriptorFreeList::allocate(uint32_t count) {
    std::lock_guard lock(allocationMutex_);
    if (freeCount_ < count || count == 0) return kD3D12NoSlot;
    const uint32_t size = smallestSizeAtLeast(count);
    if (size == kNone) return kD3D12NoSlot;
    const uint32_t offset = head_[size];
    removeBlock(offset);
    // The rest goes back as a smaller block. It needs no merging: the cut run lies below it, and
    // whatever follows the old block is in use. Taking 4 from a fresh heap of 16 leaves a block of
    // 12 at offset 4.
    if (size > count) insertBlock(offset + count, size - count);
    freeCount_ -= count;
    return offset;
}

// Returns a run and joins it with the free blocks directly before and after it. The list keeps no
// record of runs in use, so the caller has to pass the same count it allocated.
void D3D12DescriptorFreeList::free(uint32_t offset, uint32_t count) {
    std::lock_guard lock(allocationMutex_);
    // Outside the heap there is nothing to give back to.
    if (count == 0 || offset >= capacity_ || count > capacity_ - offset) return;
    freeCount_ += count;
    uint32_t start = offset;
    uint32_t size = count;
    // Free blocks never touch each other, so one look on each side is enough. The end tag in the
    // slot below leads straight to the start of the block that ends there.
    if (offset > 0 && startAtEnd_[offset - 1] != 0) {
        const uint32_t below = startAtEnd_[offset - 1] - 1;
        // The size is read before removeBlock, which resets it to 0.
        size += sizeAtStart_[below];
        start = below;
        removeBlock(below);
    }
    // The end comes from the run as passed in, not from the start and size that the merge below
    // may have changed.
    const uint32_t end = offset + count;
    if (end < capacity_ && sizeAtStart_[end] != 0) {
        size += sizeAtStart_[end];
        removeBlock(end);
    }
    insertBlock(start, size);
}

uint32_t D3D12DescriptorFreeList::freeCount() const {
    std::lock_guard lock(allocationMutex_);
    return freeCount_;
}

// Lists the free blocks as (offset, size) in ascending offset order. It jumps over a free block in
// one step but passes slots in use one at a time, so its cost grows with the capacity.
std::vector<std::pair<uint32_t, uint32_t>> D3D12DescriptorFreeList::freeBlocks() const {
    std::lock_guard lock(allocationMutex_);
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (uint32_t offset = 0; offset < capacity_;) {
        const uint32_t size = sizeAtStart_[offset];
        if (size == 0) {
            offset++;
            continue;
        }
        blocks.emplace_back(offset, size);
        offset += size;
    }
    return blocks;
}

// ---- Descriptor sets ------------------------------------------------------------------------------

void D3D12DescriptorSetSlots::add(const D3D12DescriptorRun& entry) {
    // The first kInlineRuns runs live in the object itself and later ones in a vector, so small
    // sets need no heap allocation for them. run() applies the same split when reading.
    if (runCount_ < kInlineRuns) {
        inline_[runCount_] = entry;
    } else {
        more_.push_back(entry);
    }
    runCount_++;
}

const D3D12DescriptorRun& D3D12DescriptorSetSlots::run(uint32_t index) const {
    return index < kInlineRuns ? inline_[index] : more_[index - kInlineRuns];
}

// Finds the run that covers a descriptor index. Runs are in ascending order without gaps, so the
// first one that ends past the index is the match. An index past the end yields the last run,
// which lets a boundless range be addressed beyond its one descriptor slot.
const D3D12DescriptorRun* D3D12DescriptorSetSlots::runOf(uint32_t descriptorIndex) const {
    if (runCount_ == 0) return nullptr;
    for (uint32_t r = 0; r + 1 < runCount_; r++) {
        const D3D12DescriptorRun& candidate = run(r);
        if (descriptorIndex < candidate.firstIndex + candidate.count) return &candidate;
    }
    return &run(runCount_ - 1);
}

// Turns a descriptor index into a position within the set's run of one heap. The runCount bound
// rejects indices past the end, and also every index when the run is empty.
uint32_t D3D12DescriptorSetSlots::runPosition(uint32_t descriptorIndex, D3D12DescriptorHeapKind heap,
                                              uint32_t runCount) const {
    const D3D12DescriptorRun* entry = runOf(descriptorIndex);
    if (entry == nullptr || entry->heap != heap) return kD3D12NoSlot;
    // The sum is made in 64 bits so that a huge index cannot wrap around into the valid range.
    const uint64_t position = uint64_t(entry->heapIndex) + (descriptorIndex - entry->firstIndex);
    return position < runCount ? static_cast<uint32_t>(position) : kD3D12NoSlot;
}

// Lays the ranges out one after another, counting descriptor slots separately from view and
// sampler heap slots. Two textures, a sampler and a constant buffer put the buffer at descriptor 3
// but view position 2.
D3D12DescriptorSetSlots map_d3d12_descriptor_set(const RenderDescriptorSetDesc& desc) {
    D3D12DescriptorSetSlots out;
    uint32_t views = 0;
    uint32_t samplers = 0;
    uint32_t slots = 0;
    const uint32_t rangeCount = desc.descriptorRangesCount;
    for (uint32_t r = 0; r < rangeCount; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        const bool boundless = desc.lastRangeIsBoundless && r + 1 == rangeCount;
        // A boundless range is one descriptor slot that addresses boundlessRangeSize heap slots.
        const uint32_t slotCount = boundless ? 1 : range.count;
        if (slotCount == 0) continue;
        D3D12DescriptorRun entry{slots, slotCount, range.type, D3D12DescriptorHeapKind::NONE, 0};
        uint32_t* counter = nullptr;
        if (range.immutableSampler != nullptr) {
            // Static samplers of the root signature: no heap slot, never written.
            entry.heap = D3D12DescriptorHeapKind::NONE;
            entry.heapIndex = views;
        } else if (range.type == RenderDescriptorRangeType::SAMPLER) {
            entry.heap = D3D12DescriptorHeapKind::SAMPLER;
            entry.heapIndex = samplers;
            counter = &samplers;
        } else {
            entry.heap = D3D12DescriptorHeapKind::VIEW;
            entry.heapIndex = views;
            counter = &views;
        }
        if (counter != nullptr) *counter += boundless ? desc.boundlessRangeSize : range.count;
        out.add(entry);
        slots += slotCount;
    }
    out.viewCount = views;
    out.samplerCount = samplers;
    return out;
}

// ---- Samplers and shaders -------------------------------------------------------------------------

D3D12_SAMPLER_DESC to_d3d12_sampler_desc(const RenderSamplerDesc& desc) {
    D3D12_SAMPLER_DESC out = {};
    // Anisotropic filtering replaces the separate min, mag and mip choices, so those are read only
    // in the other branch.
    if (desc.anisotropyEnabled) {
        out.Filter = desc.comparisonEnabled ? D3D12_FILTER_COMPARISON_ANISOTROPIC : D3D12_FILTER_ANISOTROPIC;
    } else {
        uint32_t filter = 0;
        if (desc.minFilter == RenderFilter::LINEAR) filter |= 0x10;
        if (desc.magFilter == RenderFilter::LINEAR) filter |= 0x04;
        if (desc.mipmapMode == RenderMipmapMode::LINEAR) filter |= 0x01;
        if (desc.comparisonEnabled) filter |= 0x80;
        out.Filter = static_cast<D3D12_FILTER>(filter);
    }
    auto address = [](RenderTextureAddressMode mode) {
        const uint32_t value = static_cast<uint32_t>(mode);
        // Values 2 to 5 equal the Direct3D numbers and are cast; everything else becomes WRAP.
        return (value >= 2 && value <= 5) ? static_cast<D3D12_TEXTURE_ADDRESS_MODE>(value)
                                          : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    };
    out.AddressU = address(desc.addressU);
    out.AddressV = address(desc.addressV);
    out.AddressW = address(desc.addressW);
    out.MipLODBias = desc.mipLODBias;
    out.MaxAnisotropy = desc.anisotropyEnabled ? desc.maxAnisotropy : 1;
    const uint32_t comparison = static_cast<uint32_t>(desc.comparisonFunc);
    out.ComparisonFunc = (desc.comparisonEnabled && comparison >= 2 && comparison <= 8)
                             ? static_cast<D3D12_COMPARISON_FUNC>(comparison)
                             : D3D12_COMPARISON_FUNC_NEVER;
    const float white = desc.borderColor == RenderBorderColor::OPAQUE_WHITE ? 1.0f : 0.0f;
    const bool opaque =
        desc.borderColor == RenderBorderColor::OPAQUE_BLACK || desc.borderColor == RenderBorderColor::OPAQUE_WHITE;
    out.BorderColor[0] = out.BorderColor[1] = out.BorderColor[2] = white;
    out.BorderColor[3] = opaque ? 1.0f : 0.0f;
    out.MinLOD = desc.minLOD;
    out.MaxLOD = desc.maxLOD;
    return out;
}

// The border colour is kept as an enum beside the converted floats, because static samplers take
// an enumerated colour.
D3D12Sampler::D3D12Sampler(D3D12Device* owner, const RenderSamplerDesc& desc)
    : samplerDesc(to_d3d12_sampler_desc(desc)),
      device(owner),
      borderColor(desc.borderColor),
      shaderVisibility(desc.shaderVisibility) {}

D3D12Shader::D3D12Shader(D3D12Device* owner, const void* data, uint64_t size, const char* entryPoint,
                         RenderShaderFormat shaderFormat)
    : device(owner), format(shaderFormat) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytecode is copied, so the caller may release its buffer afterwards. Null data leaves
    // the code empty whatever the size says.
    if (bytes != nullptr) code.assign(bytes, bytes + size);
    if (entryPoint != nullptr) entryPointName = entryPoint;
}

// ---- Adapters and capabilities ----------------------------------------------------------------------

bool d3d12_adapter_usable(UINT dxgiAdapterFlags) {
    // DXGI_ADAPTER_FLAG_REMOTE | DXGI_ADAPTER_FLAG_SOFTWARE
    return (dxgiAdapterFlags & 0x3u) == 0;
}

D3D12AdapterChoice::D3D12AdapterChoice(std::string preferredName) : preferredName_(std::move(preferredName)) {}

// Returns true when the offered adapter becomes the current choice. The first one is taken
// whatever its memory, a tie keeps the earlier one, and a match with the preferred name wins and
// ends the selection.
bool D3D12AdapterChoice::offer(const std::string& name, uint64_t dedicatedVideoMemory) {
    if (finished_) return false;
    const bool preferred = !preferredName_.empty() && name == preferredName_;
    if (chosen_ && !preferred && dedicatedVideoMemory <= chosenMemory_) return false;
    chosen_ = true;
    chosenMemory_ = dedicatedVideoMemory;
    finished_ = preferred;
    return true;
}

RenderDeviceCapabilities d3d12_device_capabilities(const D3D12FeatureAnswers& answers) {
    RenderDeviceCapabilities caps;
    caps.geometryShader = true;
    // A tier counts only if the query that reports it succeeded.
    caps.raytracing = answers.options5 && answers.raytracingTier >= D3D12_RAYTRACING_TIER_1_0;
    caps.raytracingStateUpdate = answers.options5 && answers.raytracingTier >= D3D12_RAYTRACING_TIER_1_1;
    caps.sampleLocations = answers.options2 && answers.programmableSamplePositionsTier > 0;
    caps.resolve = answers.options2;
    caps.descriptorIndexing = true;
    caps.scalarBlockLayout = true;
    caps.bufferDeviceAddress = true;
    caps.samplerMirrorClampToEdge = true;
    caps.presentWait = true;
    caps.displayTiming = false;
    caps.preferHDR = answers.dedicatedVideoMemory > 0x20000000ull;
    return caps;
}

// ---- Memory pools ---------------------------------------------------------------------------------

D3D12PoolHeapChoice d3d12_pool_heap_choice(const RenderPoolDesc& desc, bool useCustomUploadHeap) {
    D3D12PoolHeapChoice choice;
    if (desc.heapType == RenderHeapType::GPU_UPLOAD && useCustomUploadHeap) {
        choice.customUploadProperties = true;
        choice.type = D3D12_HEAP_TYPE_UPLOAD;
    } else {
        choice.type = to_d3d12_heap_type(desc.heapType);
    }
    // Denying both kinds of texture leaves a heap that accepts buffers only.
    choice.flags = desc.allowOnlyBuffers ? static_cast<D3D12_HEAP_FLAGS>(D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES |
                                                                         D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES)
                                         : D3D12_HEAP_FLAG_NONE;
    return choice;
}

D3D12PoolPlacement::D3D12PoolPlacement(uint64_t blockSize, uint32_t minBlockCount, uint32_t maxBlockCount)
    : defaultBlockSize_(blockSize == 0 ? kDefaultBlockSize : blockSize),
      minBlockCount_(minBlockCount),
      maxBlockCount_(maxBlockCount) {}

uint32_t D3D12PoolPlacement::blockCount() const {
    return static_cast<uint32_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [](const Block& block) { return block.present; }));
}

// Places a resource behind the last one in the first block with room, and opens a new block if
// none has any. A maxBlockCount_ of 0 means no limit.
std::optional<D3D12PoolPlacement::Placement> D3D12PoolPlacement::place(uint64_t size, uint64_t alignment) {
    if (alignment == 0) alignment = 1;
    for (uint32_t i = 0; i < blocks_.size(); i++) {
        Block& block = blocks_[i];
        if (!block.present) continue;
        const uint64_t offset = d3d12_align_up(block.top, alignment);
        // The first comparison keeps the unsigned subtraction from wrapping when alignment pushes
        // the offset past the block.
        if (offset > block.size || block.size - offset < size) continue;
        block.top = offset + size;
        block.live++;
        return Placement{i, offset, false};
    }
    if (maxBlockCount_ != 0 && blockCount() >= maxBlockCount_) return std::nullopt;

    // A resource larger than the pool's blocks gets a block of its own size.
    Block fresh;
    fresh.size = std::max(defaultBlockSize_, d3d12_align_up(size, alignment));
    fresh.top = size;
    fresh.live = 1;
    fresh.present = true;
    // An emptied slot is reused before the list grows. Slots are never erased, so block indices
    // already handed out stay valid.
    for (uint32_t i = 0; i < blocks_.size(); i++) {
        if (!blocks_[i].present) {
            blocks_[i] = fresh;
            return Placement{i, 0, true};
        }
    }
    blocks_.push_back(fresh);
    return Placement{static_cast<uint32_t>(blocks_.size() - 1), 0, true};
}

// Returns true when the block was given up and its heap can be destroyed. The index must come from
// place.
bool D3D12PoolPlacement::release(uint32_t block) {
    Block& entry = blocks_[block];
    if (entry.live > 0) entry.live--;
    if (entry.live > 0) return false;
    // Linear placement reuses a block only once it is empty.
    entry.top = 0;
    // The count still includes this block, so the minimum number of blocks survives, empty and
    // ready for reuse.
    if (blockCount() <= minBlockCount_) return false;
    entry.present = false;
    return true;
}

// ---- Ray tracing tables and timestamps -------------------------------------------------------------

uint64_t d3d12_instance_data_size(uint32_t instanceCount) {
    return d3d12_align_up(uint64_t(instanceCount) * sizeof(D3D12_RAYTRACING_INSTANCE_DESC), 256);
}

// Rounds a 32-byte shader identifier plus 8 bytes per local parameter up to the 64-byte table
// alignment. Five parameters need 72 bytes and get 128.
uint32_t d3d12_binding_table_stride(uint32_t localRootParameterCount) {
    return static_cast<uint32_t>(d3d12_align_up(D3D12_SHADER_IDENTIFIER_SIZE_IN_BYTES + 8ull * localRootParameterCount,
                                                D3D12_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT));
}

// The division comes first and in floating point, so ticks * 1e9 cannot overflow 64 bits; the
// result is truncated.
uint64_t d3d12_ticks_to_nanoseconds(uint64_t ticks, uint64_t frequency) {
    return static_cast<uint64_t>(static_cast<double>(ticks) / static_cast<double>(frequency) * 1e9);
}

}  // namespace tessera
