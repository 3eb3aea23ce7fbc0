/*
 * Hands out device memory for buffers and images, either as ranges cut from large shared blocks or
 * as a memory object of the resource's own. Creating a resource asks Vulkan for its requirements,
 * picks a memory type, places the resource through the block list of that type or pool, then binds
 * it; a failure at a later step undoes the earlier ones. An allocation with a null block has
 * memory of its own, and freeing, mapping and filling in the info all branch on that. The block
 * lists take no lock themselves: the allocator's mutex guards them, the map counts and the count
 * of memory objects.
 */
#include "tessera/vulkan/vulkan_memory.hpp"

#include <algorithm>
#include <bit>

namespace tessera {

namespace {
// Rounds up by division, so the alignment need not be a power of two: 5 with alignment 4 gives (5
// + 3) / 4 * 4 = 8. Alignments 0 and 1 return the value unchanged, which also keeps 0 out of the
// division.
VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
}  // namespace

struct VulkanMemoryBlock {
    // Leads from an allocation back to the list that placed it, so freeing needs no search through
    // the default lists and pools.
    VulkanMemoryBlockList* owner = nullptr;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    // Live sub-allocations as (offset, size): sorted by offset for the general algorithm, in
    // allocation order (which is offset order too) for the linear one.
    std::vector<std::pair<VkDeviceSize, VkDeviceSize>> used;
    // No free space lies before used[firstGap] (the general algorithm): the first-fit search starts
    // there, so that a block holding thousands of small resources is not walked from its start for
    // each new one.
    size_t firstGap = 0;
    // Sum of the maps that allocations in this block hold. The block is mapped once as a whole,
    // and mapped is non-null only while this is above zero.
    uint32_t mapCount = 0;
    void* mapped = nullptr;
};

// Blocks of one memory type and one size, shared by many allocations. Ranges are placed in the
// oldest block that has room, and a new block is added only when none has.
class VulkanMemoryBlockList {
public:
    VulkanMemoryBlockList(VulkanMemoryAllocator* allocator, uint32_t memoryType, VkDeviceSize blockSize, bool linear,
                          uint32_t minBlockCount, uint32_t maxBlockCount)
        : allocator(allocator),
          memoryType(memoryType),
          blockSize(blockSize),
          linear(linear),
          minBlockCount(minBlockCount),
          maxBlockCount(maxBlockCount) {}

    ~VulkanMemoryBlockList() {
        for (auto& block : blocks) {
            releaseBlock(*block);
        }
    }

    // Blocks made before a failure stay in the list; its destructor gives them back.
    VkResult createMinimumBlocks() {
        while (blocks.size() < minBlockCount) {
            VkResult result = addBlock();
            if (result != VK_SUCCESS) {
                return result;
            }
        }
        return VK_SUCCESS;
    }

    VkResult allocate(VkDeviceSize size, VkDeviceSize alignment, VulkanMemoryAllocation* allocation) {
        // Refused before any block is added: a new block would be just as small, so its memory
        // would be taken for nothing.
        if (size > blockSize) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        for (auto& block : blocks) {
            if (tryPlace(*block, size, alignment, allocation)) {
                return VK_SUCCESS;
            }
        }
        // A maximum of 0 means no limit.
        if (maxBlockCount != 0 && blocks.size() >= maxBlockCount) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        VkResult result = addBlock();
        if (result != VK_SUCCESS) {
            return result;
        }
        // A new block is empty, so the range goes to offset 0, which suits any alignment; the size
        // check at the top is what makes it fit.
        return tryPlace(*blocks.back(), size, alignment, allocation) ? VK_SUCCESS : VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }

    // Removes the range by its offset, then may release the whole block. The caller must have
    // taken this allocation's maps off the block's count first, since a block that is still mapped
    // is kept.
    void free(VulkanMemoryAllocation* allocation) {
        VulkanMemoryBlock* block = allocation->block;
        // Both algorithms keep the ranges in offset order.
        auto found = std::lower_bound(block->used.begin(), block->used.end(), allocation->offset,
                                      [](const auto& range, VkDeviceSize offset) { return range.first < offset; });
        if (found != block->used.end() && found->first == allocation->offset) {
            // The freed range may open a gap earlier than the known one. Lowering the index to its
            // position keeps the rule that nothing before firstGap is free.
            block->firstGap = std::min(block->firstGap, static_cast<size_t>(found - block->used.begin()));
            block->used.erase(found);
        }
        // Keep one empty block around for reuse; give the others back.
        if (block->used.empty() && block->mapCount == 0 && blocks.size() > std::max<size_t>(minBlockCount, 1)) {
            bool anotherEmpty = false;
            for (auto& other : blocks) {
                if (other.get() != block && other->used.empty()) {
                    anotherEmpty = true;
                }
            }
            if (anotherEmpty) {
                // The iterator is looked up by address, and the memory is released before the
                // erase, which destroys the block object.
                auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.get() == block; });
                releaseBlock(*block);
                blocks.erase(it);
            }
        }
    }

    uint32_t getMemoryType() const { return memoryType; }
    VkDeviceSize getBlockSize() const { return blockSize; }
    size_t getBlockCount() const { return blocks.size(); }

private:
    // Finds an offset in one block and fills in the allocation; on failure the allocation is left
    // untouched. The linear algorithm looks only behind the last live range, so a hole in the
    // middle stays unused until everything after it is freed. The general one takes the lowest gap
    // that fits.
    bool tryPlace(VulkanMemoryBlock& block, VkDeviceSize size, VkDeviceSize alignment,
                  VulkanMemoryAllocation* allocation) {
        VkDeviceSize offset = 0;
        bool placed = false;
        size_t insertAt = block.used.size();
        if (linear) {
            // A stack: new allocations go after the last live one; an emptied block starts over.
            offset = block.used.empty() ? 0 : alignUp(block.used.back().first + block.used.back().second, alignment);
            placed = offset + size <= block.size;
        } else {
            const size_t start = std::min(block.firstGap, block.used.size());
            // The cursor is the end of the range before the gap under test. Starting at firstGap
            // relies on everything before that index being packed.
            VkDeviceSize cursor = start == 0 ? 0 : block.used[start - 1].first + block.used[start - 1].second;
            // The list's size stands for "no space met yet".
            size_t firstSpace = block.used.size();
            // The loop runs one step past the last range, to test the space between it and the end
            // of the block.
            for (size_t i = start; i <= block.used.size(); i++) {
                const VkDeviceSize limit = (i < block.used.size()) ? block.used[i].first : block.size;
                if (limit > cursor && firstSpace == block.used.size()) {
                    firstSpace = i;
                }
                // The gap must hold the aligned start as well as the size: a gap from 100 to 300
                // with alignment 256 starts at 256 and leaves 44 bytes.
                const VkDeviceSize candidate = alignUp(cursor, alignment);
                if (candidate + size <= limit) {
                    offset = candidate;
                    insertAt = i;
                    placed = true;
                    break;
                }
                if (i < block.used.size()) {
                    cursor = block.used[i].first + block.used[i].second;
                }
            }
            // Ranges before the first space met are packed; an insertion there shifts nothing before it.
            block.firstGap = std::min(firstSpace, placed ? insertAt : block.used.size());
        }
        if (!placed) {
            return false;
        }
        // Inserting at the index of the gap keeps the ranges in offset order, which the binary
        // search in free depends on.
        block.used.insert(block.used.begin() + static_cast<std::ptrdiff_t>(insertAt), {offset, size});
        allocation->block = &block;
        allocation->offset = offset;
        allocation->size = size;
        allocation->memoryType = memoryType;
        return true;
    }

    // Appends a block only once its device memory exists, so the list never holds one without
    // memory.
    VkResult addBlock() {
        auto block = std::make_unique<VulkanMemoryBlock>();
        block->owner = this;
        block->size = blockSize;
        VkResult result =
            allocator->allocateDeviceMemory(blockSize, memoryType, VK_NULL_HANDLE, VK_NULL_HANDLE, &block->memory);
        if (result != VK_SUCCESS) {
            return result;
        }
        blocks.push_back(std::move(block));
        return VK_SUCCESS;
    }

    // Clearing the handle makes a second call do nothing, so the count of memory objects drops
    // once for each block.
    void releaseBlock(VulkanMemoryBlock& block) {
        if (block.memory != VK_NULL_HANDLE) {
            if (block.mapped != nullptr) {
                vkUnmapMemory(allocator->device, block.memory);
            }
            vkFreeMemory(allocator->device, block.memory, nullptr);
            allocator->deviceMemoryCount--;
            block.memory = VK_NULL_HANDLE;
        }
    }

    VulkanMemoryAllocator* allocator;
    uint32_t memoryType;
    VkDeviceSize blockSize;
    bool linear;
    uint32_t minBlockCount;
    uint32_t maxBlockCount;
    // Blocks are held by pointer because allocations keep raw pointers to them, which must survive
    // growth of this vector and erasure of other blocks.
    std::vector<std::unique_ptr<VulkanMemoryBlock>> blocks;
};

// Owns the block list of one pool; deleting it gives back all of the pool's blocks.
struct VulkanMemoryPool {
    std::unique_ptr<VulkanMemoryBlockList> blocks;
};

VulkanMemoryAllocator::VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool bufferDeviceAddress)
    : device(device), bufferDeviceAddress(bufferDeviceAddress) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // Raised to at least 1, since this value takes part in the alignment of every shared
    // placement.
    bufferImageGranularity = std::max<VkDeviceSize>(1, properties.limits.bufferImageGranularity);
    for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; i++) {
        const VkDeviceSize heapSize = memoryProperties.memoryHeaps[memoryProperties.memoryTypes[i].heapIndex].size;
        // Small heaps get smaller blocks so that one block never takes a large share of them.
        const VkDeviceSize blockSize = std::min(DefaultBlockSize, std::max<VkDeviceSize>(heapSize / 8, 1024 * 1024));
        // One list is pushed for each memory type, in order, because allocate uses the type's
        // index to pick from this vector. No device memory is taken until a list is first used.
        defaultLists.push_back(std::make_unique<VulkanMemoryBlockList>(this, i, blockSize, false, 0, 0));
    }
}

VulkanMemoryAllocator::~VulkanMemoryAllocator() {
    std::lock_guard lock(mutex);
    // Releasing a block reaches back into the allocator for the device and the count, so the lists
    // are emptied while those members still exist. The device must still be alive here.
    defaultLists.clear();
}

// Picks the allowed type that has all required flags and lacks the fewest preferred ones. The
// strict comparison lets the lowest index win a tie. When no type qualifies, the output is not
// written.
VkResult VulkanMemoryAllocator::findMemoryTypeIndex(uint32_t memoryTypeBits,
                                                    const VulkanAllocationCreateInfo& createInfo,
                                                    uint32_t* memoryTypeIndex) const {
    VkMemoryPropertyFlags required = createInfo.requiredFlags;
    VkMemoryPropertyFlags preferred = createInfo.preferredFlags;
    if (createInfo.hostAccessSequentialWrite || createInfo.hostAccessRandom) {
        required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    }
    if (createInfo.hostAccessRandom) {
        preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    }
    uint32_t bestCost = UINT32_MAX;
    for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; i++) {
        if ((memoryTypeBits & (1u << i)) == 0) {
            continue;
        }
        const VkMemoryPropertyFlags flags = memoryProperties.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) {
            continue;
        }
        // One point for each preferred flag the type lacks: if device-local and host-cached are
        // preferred, a type with only the first costs 1.
        uint32_t cost = static_cast<uint32_t>(std::popcount(preferred & ~flags));
        // Memory the CPU does not need should not use up host-visible types.
        if (!createInfo.hostAccessSequentialWrite && !createInfo.hostAccessRandom &&
            (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) && !(preferred & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) &&
            !(required & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) {
            cost += 1;
        }
        if (cost < bestCost) {
            bestCost = cost;
            *memoryTypeIndex = i;
        }
    }
    // A real cost is at most 32 + 1, so the starting value can only mean that no type qualified.
    return bestCost == UINT32_MAX ? VK_ERROR_FEATURE_NOT_PRESENT : VK_SUCCESS;
}

// The one place where device memory is allocated, for shared blocks and single resources alike, so
// that the count goes up here and nowhere else.
VkResult VulkanMemoryAllocator::allocateDeviceMemory(VkDeviceSize size, uint32_t memoryType, VkBuffer dedicatedBuffer,
                                                     VkImage dedicatedImage, VkDeviceMemory* memory) {
    VkMemoryAllocateInfo allocateInfo = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocateInfo.allocationSize = size;
    allocateInfo.memoryTypeIndex = memoryType;
    // Points at the link where the next structure goes, so either extension structure can be
    // present without the other.
    const void** next = &allocateInfo.pNext;
    VkMemoryAllocateFlagsInfo flagsInfo = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
    // A shared block is made with no image, so it gets the address flag too: Vulkan needs it on
    // memory that backs a buffer whose address is taken.
    if (bufferDeviceAddress && dedicatedImage == VK_NULL_HANDLE) {
        flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        *next = &flagsInfo;
        next = &flagsInfo.pNext;
    }
    VkMemoryDedicatedAllocateInfo dedicatedInfo = {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
    if (dedicatedBuffer != VK_NULL_HANDLE || dedicatedImage != VK_NULL_HANDLE) {
        dedicatedInfo.buffer = dedicatedBuffer;
        dedicatedInfo.image = dedicatedImage;
        *next = &dedicatedInfo;
    }
    VkResult result = vkAllocateMemory(device, &allocateInfo, nullptr, memory);
    if (result == VK_SUCCESS) {
        deviceMemoryCount++;
    }
    return result;
}

// Places a resource without binding it. The output is written only on success; until then the
// record is owned locally and vanishes on an early return.
VkResult VulkanMemoryAllocator::allocate(const VkMemoryRequirements& requirements, bool requiresDedicated,
                                         const VulkanAllocationCreateInfo& createInfo, VkBuffer dedicatedBuffer,
                                         VkImage dedicatedImage, VulkanMemoryAllocation** allocation) {
    std::lock_guard lock(mutex);
    uint32_t memoryType = 0;
    VulkanMemoryBlockList* list = nullptr;
    if (createInfo.pool != nullptr) {
        list = createInfo.pool->blocks.get();
        memoryType = list->getMemoryType();
        // A pool's type is fixed, so the resource must accept it: bits 0101 allow types 0 and 2,
        // and a pool of type 1 is refused.
        if ((requirements.memoryTypeBits & (1u << memoryType)) == 0) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
    } else {
        VkResult result = findMemoryTypeIndex(requirements.memoryTypeBits, createInfo, &memoryType);
        if (result != VK_SUCCESS) {
            return result;
        }
        list = defaultLists[memoryType].get();
    }

    auto result = std::make_unique<VulkanMemoryAllocation>();
    // Outside pools, what would take more than half a block gets memory of its own: the blocks of
    // small heaps are smaller than the default, and such a resource may not fit one at all.
    const bool dedicated = createInfo.dedicated || requiresDedicated ||
                           (createInfo.pool == nullptr && requirements.size > list->getBlockSize() / 2);
    if (dedicated) {
        VkResult allocated = allocateDeviceMemory(requirements.size, memoryType, dedicatedBuffer, dedicatedImage,
                                                  &result->dedicatedMemory);
        if (allocated != VK_SUCCESS) {
            return allocated;
        }
        result->size = requirements.size;
        result->memoryType = memoryType;
    } else {
        // Aligning every placement to the buffer-image granularity keeps linear and optimal
        // resources that share a block from ever sharing a granularity page.
        const VkDeviceSize alignment = std::max(requirements.alignment, bufferImageGranularity);
        // The size is rounded up as well, so the recorded size can exceed the request: 1500 bytes
        // at granularity 1024 are stored as 2048.
        VkResult placed = list->allocate(alignUp(requirements.size, bufferImageGranularity), alignment, result.get());
        if (placed != VK_SUCCESS) {
            return placed;
        }
    }
    *allocation = result.release();
    return VK_SUCCESS;
}

// Takes null. Maps still held are dropped first, then the memory is returned, and the record is
// deleted last because the block list reads its offset.
void VulkanMemoryAllocator::free(VulkanMemoryAllocation* allocation) {
    if (allocation == nullptr) {
        return;
    }
    std::lock_guard lock(mutex);
    if (allocation->block == nullptr) {
        if (allocation->dedicatedMemory != VK_NULL_HANDLE) {
            if (allocation->mapped != nullptr) {
                vkUnmapMemory(device, allocation->dedicatedMemory);
            }
            vkFreeMemory(device, allocation->dedicatedMemory, nullptr);
            deviceMemoryCount--;
        }
    } else {
        VulkanMemoryBlock* block = allocation->block;
        // If the block counts 3 maps and this allocation holds 2, one remains and the other
        // allocations keep their pointers.
        if (allocation->mapCount > 0 && block->mapCount >= allocation->mapCount) {
            block->mapCount -= allocation->mapCount;
            if (block->mapCount == 0 && block->mapped != nullptr) {
                vkUnmapMemory(device, block->memory);
                block->mapped = nullptr;
            }
        }
        // This call may destroy the block, so it must not be touched afterwards.
        block->owner->free(allocation);
    }
    delete allocation;
}

void VulkanMemoryAllocator::fillInfo(const VulkanMemoryAllocation* allocation, VulkanAllocationInfo* info) const {
    if (info == nullptr) {
        return;
    }
    info->memoryType = allocation->memoryType;
    info->deviceMemory = allocation->block != nullptr ? allocation->block->memory : allocation->dedicatedMemory;
    info->offset = allocation->offset;
    info->size = allocation->size;
}

// Exactly one of buffer and image is expected to be set; it decides which bind call is made. If
// binding fails, the memory is freed again and the output reset to null.
VkResult VulkanMemoryAllocator::allocateAndBind(const VkMemoryRequirements& requirements, bool requiresDedicated,
                                                const VulkanAllocationCreateInfo& createInfo, VkBuffer buffer,
                                                VkImage image, VulkanMemoryAllocation** allocation,
                                                VulkanAllocationInfo* allocationInfo) {
    VkResult result = allocate(requirements, requiresDedicated, createInfo, buffer, image, allocation);
    if (result != VK_SUCCESS) {
        return result;
    }
    VulkanAllocationInfo info;
    // The local copy supplies the memory and offset for binding; the caller's info may be null and
    // is filled only after success.
    fillInfo(*allocation, &info);
    {
        // The memory object may be mapped by another thread at this moment: every use of a shared
        // memory object goes through the allocator's lock.
        std::lock_guard lock(mutex);
        result = buffer != VK_NULL_HANDLE ? vkBindBufferMemory(device, buffer, info.deviceMemory, info.offset)
                                          : vkBindImageMemory(device, image, info.deviceMemory, info.offset);
    }
    if (result != VK_SUCCESS) {
        // The lock's scope has ended by now, because free takes the lock itself.
        free(*allocation);
        *allocation = nullptr;
        return result;
    }
    fillInfo(*allocation, allocationInfo);
    return VK_SUCCESS;
}

// On failure both outputs are null again and nothing is left behind.
VkResult VulkanMemoryAllocator::createBuffer(const VkBufferCreateInfo& bufferInfo,
                                             const VulkanAllocationCreateInfo& createInfo, VkDeviceSize minAlignment,
                                             VkBuffer* buffer, VulkanMemoryAllocation** allocation,
                                             VulkanAllocationInfo* allocationInfo) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult result = vkCreateBuffer(device, &bufferInfo, nullptr, buffer);
    if (result != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return result;
    }
    VkBufferMemoryRequirementsInfo2 requirementsInfo = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2};
    requirementsInfo.buffer = *buffer;
    VkMemoryDedicatedRequirements dedicatedRequirements = {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements = {VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2};
    requirements.pNext = &dedicatedRequirements;
    vkGetBufferMemoryRequirements2(device, &requirementsInfo, &requirements);
    // Taking the larger one satisfies both alignments when one divides the other, as powers of two
    // do: 64 and 256 give 256.
    requirements.memoryRequirements.alignment = std::max(requirements.memoryRequirements.alignment, minAlignment);
    result = allocateAndBind(requirements.memoryRequirements, dedicatedRequirements.requiresDedicatedAllocation,
                             createInfo, *buffer, VK_NULL_HANDLE, allocation, allocationInfo);
    if (result == VK_SUCCESS) {
        return VK_SUCCESS;
    }
    // The memory is already freed on this path; only the buffer remains.
    vkDestroyBuffer(device, *buffer, nullptr);
    *buffer = VK_NULL_HANDLE;
    return result;
}

VkResult VulkanMemoryAllocator::createImage(const VkImageCreateInfo& imageInfo,
                                            const VulkanAllocationCreateInfo& createInfo, VkImage* image,
                                            VulkanMemoryAllocation** allocation, VulkanAllocationInfo* allocationInfo) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult result = vkCreateImage(device, &imageInfo, nullptr, image);
    if (result != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return result;
    }
    VkImageMemoryRequirementsInfo2 requirementsInfo = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2};
    requirementsInfo.image = *image;
    VkMemoryDedicatedRequirements dedicatedRequirements = {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements = {VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2};
    requirements.pNext = &dedicatedRequirements;
    vkGetImageMemoryRequirements2(device, &requirementsInfo, &requirements);
    result = allocateAndBind(requirements.memoryRequirements, dedicatedRequirements.requiresDedicatedAllocation,
                             createInfo, VK_NULL_HANDLE, *image, allocation, allocationInfo);
    if (result == VK_SUCCESS) {
        return VK_SUCCESS;
    }
    vkDestroyImage(device, *image, nullptr);
    *image = VK_NULL_HANDLE;
    return result;
}

// The buffer goes before its memory, so that the range cannot pass to another resource while this
// one is still bound to it. Either argument may be null.
void VulkanMemoryAllocator::destroyBuffer(VkBuffer buffer, VulkanMemoryAllocation* allocation) {
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(device, buffer, nullptr);
    }
    free(allocation);
}

void VulkanMemoryAllocator::destroyImage(VkImage image, VulkanMemoryAllocation* allocation) {
    if (image != VK_NULL_HANDLE) {
        vkDestroyImage(device, image, nullptr);
    }
    free(allocation);
}

// Maps are counted, because Vulkan does not allow mapping a memory object that is already mapped.
// The counts go up only after success, so a failed call can be repeated.
VkResult VulkanMemoryAllocator::mapMemory(VulkanMemoryAllocation* allocation, void** data) {
    std::lock_guard lock(mutex);
    const VkMemoryPropertyFlags flags = memoryProperties.memoryTypes[allocation->memoryType].propertyFlags;
    if ((flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    if (allocation->block == nullptr) {
        if (allocation->mapCount == 0) {
            VkResult result =
                vkMapMemory(device, allocation->dedicatedMemory, 0, VK_WHOLE_SIZE, 0, &allocation->mapped);
            if (result != VK_SUCCESS) {
                return result;
            }
        }
        allocation->mapCount++;
        *data = allocation->mapped;
        return VK_SUCCESS;
    }
    VulkanMemoryBlock* block = allocation->block;
    if (block->mapCount == 0) {
        // The whole block is mapped, whichever allocation asks first; each one then gets the base
        // pointer plus its own offset.
        VkResult result = vkMapMemory(device, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
        if (result != VK_SUCCESS) {
            return result;
        }
    }
    block->mapCount++;
    allocation->mapCount++;
    *data = static_cast<uint8_t*>(block->mapped) + allocation->offset;
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::unmapMemory(VulkanMemoryAllocation* allocation) {
    std::lock_guard lock(mutex);
    // An unmatched unmap stops here and cannot take away a map that another allocation in the
    // block holds.
    if (allocation->mapCount == 0) {
        return;
    }
    allocation->mapCount--;
    if (allocation->block == nullptr) {
        if (allocation->mapCount == 0) {
            vkUnmapMemory(device, allocation->dedicatedMemory);
            allocation->mapped = nullptr;
        }
        return;
    }
    VulkanMemoryBlock* block = allocation->block;
    block->mapCount--;
    if (block->mapCount == 0) {
        vkUnmapMemory(device, block->memory);
        block->mapped = nullptr;
    }
}

// Checks the type index before any use as an array index. A block size of 0 selects the default.
VkResult VulkanMemoryAllocator::createPool(const VulkanPoolCreateInfo& createInfo, VulkanMemoryPool** pool) {
    *pool = nullptr;
    if (createInfo.memoryTypeIndex >= memoryProperties.memoryTypeCount) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    std::lock_guard lock(mutex);
    auto result = std::make_unique<VulkanMemoryPool>();
    const VkDeviceSize blockSize = createInfo.blockSize != 0 ? createInfo.blockSize : DefaultBlockSize;
    result->blocks =
        std::make_unique<VulkanMemoryBlockList>(this, createInfo.memoryTypeIndex, blockSize, createInfo.linearAlgorithm,
                                                createInfo.minBlockCount, createInfo.maxBlockCount);
    VkResult created = result->blocks->createMinimumBlocks();
    if (created != VK_SUCCESS) {
        // The half-built pool is destroyed on return, before the lock declared above it is
        // released, so its blocks are given back under the lock.
        return created;
    }
    *pool = result.release();
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::destroyPool(VulkanMemoryPool* pool) {
    // Releasing the pool's blocks changes the shared count of memory objects.
    std::lock_guard lock(mutex);
    delete pool;
}

// Counts Vulkan memory objects, meaning blocks plus resources with memory of their own, not
// allocations.
uint32_t VulkanMemoryAllocator::getDeviceMemoryCount() const {
    std::lock_guard lock(mutex);
    return deviceMemoryCount;
}

}  // namespace tessera
