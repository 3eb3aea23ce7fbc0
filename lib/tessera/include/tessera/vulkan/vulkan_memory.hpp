// GPU memory of the Vulkan back end: memory-type choice from required and preferred properties,
// sub-allocation from large blocks, dedicated allocations, linear pools with block limits, and
// mapping that nests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <volk.h>

namespace tessera {

struct VulkanMemoryBlock;
class VulkanMemoryBlockList;

struct VulkanMemoryPool;

struct VulkanAllocationCreateInfo {
    VkMemoryPropertyFlags requiredFlags = 0;
    VkMemoryPropertyFlags preferredFlags = 0;
    // The CPU writes the memory front to back.
    bool hostAccessSequentialWrite = false;
    // The CPU reads the memory back in any order.
    bool hostAccessRandom = false;
    // The resource gets a memory object of its own.
    bool dedicated = false;
    VulkanMemoryPool* pool = nullptr;
};

struct VulkanAllocationInfo {
    uint32_t memoryType = UINT32_MAX;
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

struct VulkanMemoryAllocation {
    VulkanMemoryBlock* block = nullptr;  // null for a dedicated allocation
    VkDeviceMemory dedicatedMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    uint32_t memoryType = UINT32_MAX;
    uint32_t mapCount = 0;  // dedicated allocations only
    void* mapped = nullptr;
};

struct VulkanPoolCreateInfo {
    uint32_t memoryTypeIndex = 0;
    bool linearAlgorithm = false;
    VkDeviceSize blockSize = 0;  // 0: the allocator's default
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;  // 0: no limit
};

class VulkanMemoryAllocator {
public:
    static constexpr VkDeviceSize DefaultBlockSize = 64ull * 1024 * 1024;

    VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool bufferDeviceAddress);
    ~VulkanMemoryAllocator();
    VulkanMemoryAllocator(const VulkanMemoryAllocator&) = delete;
    VulkanMemoryAllocator& operator=(const VulkanMemoryAllocator&) = delete;

    // The memory type among memoryTypeBits that has every required property and the most preferred
    // ones; VK_ERROR_FEATURE_NOT_PRESENT when none qualifies.
    VkResult findMemoryTypeIndex(uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& createInfo,
                                 uint32_t* memoryTypeIndex) const;

    VkResult createBuffer(const VkBufferCreateInfo& bufferInfo, const VulkanAllocationCreateInfo& createInfo,
                          VkDeviceSize minAlignment, VkBuffer* buffer, VulkanMemoryAllocation** allocation,
                          VulkanAllocationInfo* allocationInfo);
    VkResult createImage(const VkImageCreateInfo& imageInfo, const VulkanAllocationCreateInfo& createInfo,
                         VkImage* image, VulkanMemoryAllocation** allocation, VulkanAllocationInfo* allocationInfo);
    void destroyBuffer(VkBuffer buffer, VulkanMemoryAllocation* allocation);
    void destroyImage(VkImage image, VulkanMemoryAllocation* allocation);

    // Maps the allocation's memory; maps nest, each map pairs with one unmap.
    VkResult mapMemory(VulkanMemoryAllocation* allocation, void** data);
    void unmapMemory(VulkanMemoryAllocation* allocation);

    VkResult createPool(const VulkanPoolCreateInfo& createInfo, VulkanMemoryPool** pool);
    void destroyPool(VulkanMemoryPool* pool);

    const VkPhysicalDeviceMemoryProperties& getMemoryProperties() const { return memoryProperties; }
    // Memory objects that exist now, blocks and dedicated allocations together.
    uint32_t getDeviceMemoryCount() const;

private:
    friend class VulkanMemoryBlockList;

    VkResult allocate(const VkMemoryRequirements& requirements, bool requiresDedicated,
                      const VulkanAllocationCreateInfo& createInfo, VkBuffer dedicatedBuffer, VkImage dedicatedImage,
                      VulkanMemoryAllocation** allocation);
    // Allocates memory for the buffer or the image (the other one is null) and binds it; on
    // failure nothing stays allocated.
    VkResult allocateAndBind(const VkMemoryRequirements& requirements, bool requiresDedicated,
                             const VulkanAllocationCreateInfo& createInfo, VkBuffer buffer, VkImage image,
                             VulkanMemoryAllocation** allocation, VulkanAllocationInfo* allocationInfo);
    void free(VulkanMemoryAllocation* allocation);
    VkResult allocateDeviceMemory(VkDeviceSize size, uint32_t memoryType, VkBuffer dedicatedBuffer,
                                  VkImage dedicatedImage, VkDeviceMemory* memory);
    void fillInfo(const VulkanMemoryAllocation* allocation, VulkanAllocationInfo* info) const;

    VkDevice device;
    bool bufferDeviceAddress;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    VkDeviceSize bufferImageGranularity = 1;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<VulkanMemoryBlockList>> defaultLists;  // one per memory type
    uint32_t deviceMemoryCount = 0;
};

}  // namespace tessera
