// The Vulkan back end. The classes are public so that callers that know they run on Vulkan (the
// inspector, frame generation, tests) can read the native handles; the objects of the back end read
// each other's fields directly.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <volk.h>

#include "tessera/render_interface.hpp"
#include "tessera/vulkan/vulkan_memory.hpp"

namespace tessera {

// The classes implement the rendering interface on Vulkan, mostly as an owner for each native
// handle plus the state that later calls need. The interface makes a device, the device makes
// resources, pipelines and command queues, and a queue makes command lists and swap chains.
// Control runs through the command lists: they record work, track the bound layouts and the open
// render pass, and are then submitted by the queue. Several command queues can share one native
// queue and its mutex. Links back to parents are raw pointers, so children have to be destroyed
// before the objects they came from.
class VulkanInterface;
class VulkanDevice;
class VulkanCommandQueue;
class VulkanPool;
class VulkanSwapChain;

VkFormat toVkFormat(RenderFormat format);

// Validation for development and tests: set before an interface is made, it enables the Khronos
// validation layer (with synchronisation validation when asked) and routes every message of the
// layer to the callback.
struct VulkanDebugSettings {
    bool validation = false;
    bool synchronizationValidation = false;
    // The layer calls this during Vulkan calls, on whichever thread makes them, so it has to cope
    // with several threads. Returning VK_FALSE lets the reported call go on.
    PFN_vkDebugUtilsMessengerCallbackEXT callback = nullptr;
    // Handed back to the callback as it is, so it has to stay valid for as long as an interface
    // made with it exists.
    void* userData = nullptr;
};
// Takes effect for interfaces made afterwards, because validation layers are chosen when the
// Vulkan instance is created.
void setVulkanDebugSettings(const VulkanDebugSettings& settings);

// Owns the Vulkan instance, the root of everything else here. Devices keep a raw pointer to it, so
// it has to outlive them.
class VulkanInterface : public RenderInterface {
public:
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo = {};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;

    VulkanInterface();
    ~VulkanInterface() override;
    // The name states a preference among the names of getDeviceNames().
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

// A native queue together with the command queues that use it. Vulkan wants access to a VkQueue
// serialised by the caller, so these users have to take the same lock.
class VulkanQueue {
public:
    VkQueue vk = VK_NULL_HANDLE;
    // Held through a pointer because a mutex cannot be moved, while the vector in
    // VulkanQueueFamily needs elements that can.
    std::unique_ptr<std::mutex> mutex;
    // The users now attached, not owned. The size of this set is the load that add() compares:
    // with 2, 1 and 1 users, the second queue gets the next one.
    std::unordered_set<VulkanCommandQueue*> virtualQueues;
};

class VulkanQueueFamily {
public:
    // Command queues hold raw pointers to elements of this kind, so the vector must not grow or
    // shrink once they are attached.
    std::vector<VulkanQueue> queues;

    // Attaches the command queue to the native queue with the fewest users (the first on a tie)
    // and returns its index.
    uint32_t add(VulkanCommandQueue* virtualQueue);
    // Has to run before the command queue is gone; otherwise its entry would dangle and the native
    // queue would go on looking busier than it is.
    void remove(VulkanCommandQueue* virtualQueue);
};

// Choice of the queue family for each list type, by the smallest set of capabilities that
// serves it; exposed for tests.
void chooseVulkanQueueFamilies(const std::vector<VkQueueFamilyProperties>& families, uint32_t familyIndices[3]);

// Owns the logical device and what is shared across it: queues, memory allocator and feature
// flags. The create methods hand ownership to the caller, whose objects have to be destroyed
// before this one.
class VulkanDevice : public RenderDevice {
public:
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice vk = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties = {};
    // Holds the handle size and alignments of shader groups, which determine the strides and
    // offsets in a shader binding table.
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties = {};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties = {};
    // Indexed by list type: DIRECT, COMPUTE, COPY.
    uint32_t queueFamilyIndices[3] = {};
    std::vector<VulkanQueueFamily> queueFamilies;  // indexed by family index
    // Members are destroyed only after the destructor's body has run, so the body has to release
    // this and nullBuffer itself before it destroys the device they depend on.
    std::unique_ptr<VulkanMemoryAllocator> allocator;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // This and the flags below concern Vulkan alone, which is why they are not in
    // RenderDeviceCapabilities, the part that callers of the common interface see.
    bool loadStoreOpNoneSupported = false;
    // VK_ATTACHMENT_STORE_OP_NONE: with the load/store-none extension or with dynamic rendering's.
    bool storeOpNoneSupported = false;
    // Without this feature Vulkan does not accept null handles in buffer or image descriptor
    // writes, so an empty slot needs a real resource or has to stay unwritten.
    bool nullDescriptorSupported = false;
    bool vulkanMemoryModelSupported = false;
    // Eight-bit indices are optional in Vulkan, so an R8_UINT index buffer can be bound only where
    // this is set.
    bool indexTypeUint8Supported = false;
    std::unique_ptr<RenderBuffer> nullBuffer;

    VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName);
    ~VulkanDevice() override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    // Computes sizes and prepares geometry without recording a build, so the caller can allocate
    // before it opens a command list.
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;

    // A pool sized for exactly one set with the given counts per descriptor type; null on failure.
    VkDescriptorPool createDescriptorPool(const std::unordered_map<VkDescriptorType, uint32_t>& typeCounts,
                                          bool updateAfterBind);
    // Use this instead of indexing queueFamilyIndices with the type: the types run from 1 to 3 and
    // the array from 0 to 2.
    uint32_t queueFamilyIndexFor(RenderCommandListType type) const;
};

// A buffer with its memory. It records the device, pool and allocation it came from, because
// releasing it needs them; the pool therefore has to outlive the buffer.
class VulkanBuffer : public RenderBuffer {
public:
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    VulkanMemoryAllocation* allocation = nullptr;
    VulkanAllocationInfo allocationInfo;
    RenderBufferDesc desc;
    // Barriers name only the new stages, so the stages to wait for have to be remembered between
    // them.
    RenderBarrierStages barrierStages = 0;
    // The usage the buffer was made with; kept for inspection.
    VkBufferUsageFlags usageFlags = 0;

    VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    // Pair each call with unmap(), and use it on buffers whose heap the processor can reach;
    // device-local memory in general cannot be mapped.
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    // Vulkan gives an address only for buffers made with the device-address usage, on a device
    // with that feature enabled.
    uint64_t getDeviceAddress() const override;
};

// Gives the bytes of a buffer a texel format, so that shaders can read them as typed elements. The
// native view refers to the buffer and becomes unusable once that is destroyed.
class VulkanBufferFormattedView : public RenderBufferFormattedView {
public:
    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer* buffer = nullptr;
    // Its own, so that a view its owner frees after the buffer still reaches the device it was made on.
    VulkanDevice* device = nullptr;

    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
};

// An image with a view of its own and the state that barriers need. It either has its own memory
// or wraps an image that belongs to a swap chain.
class VulkanTexture : public RenderTexture {
public:
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange = {};
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    VulkanMemoryAllocation* allocation = nullptr;
    VulkanAllocationInfo allocationInfo;
    // Barriers give only the new layout, so the old one is taken from here. It follows the order
    // of recording, not of execution: lists that touch the same texture have to be submitted in
    // the order they were recorded.
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    RenderBarrierStages barrierStages = 0;
    // False for the images of a swap chain, which Vulkan destroys with the swap chain; destroying
    // them here as well would be an error.
    bool ownsImage = false;
    RenderTextureDesc desc;
    // Kept for inspection: the native create info of the image and of its own view.
    VkImageCreateInfo imageCreateInfo = {};
    VkImageViewType imageViewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM;

    // A texture without an image; a swap chain fills it with one of its images.
    VulkanTexture() = default;
    VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc);
    ~VulkanTexture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    // Separate from the destructor because a swap chain has to drop the views of its images when
    // it is recreated, while the image handle itself is not this object's to destroy.
    void releaseImageView();
};

// A further view of a texture, with its own format, levels and layers. It keeps a raw pointer, so
// the texture has to outlive it.
class VulkanTextureView : public RenderTextureView {
public:
    VkImageView vk = VK_NULL_HANDLE;
    VulkanTexture* texture = nullptr;
    RenderTextureViewDesc desc;
    // Kept for inspection.
    VkImageViewType viewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    VkImageSubresourceRange subresourceRange = {};

    // aspectMask 0 takes the texture's aspect: depth for depth targets, colour otherwise.
    VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc, VkImageAspectFlags aspectMask = 0);
    ~VulkanTextureView() override;
};

// The native handle of a structure whose bytes lie in the caller's buffer. Nothing here holds on
// to that buffer, so the caller has to keep it alive for as long as the structure is used.
class VulkanAccelerationStructure : public RenderAccelerationStructure {
public:
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;
};

// Describes the bindings of one set. Both pipeline layouts and descriptor sets own such objects,
// each building its own from the same kind of record.
class VulkanDescriptorSetLayout {
public:
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    // With descriptorBindingIndices, this turns the flat index that the setters of a descriptor
    // set take into the binding and array element that a Vulkan write needs. With ranges of 2 and
    // 3 descriptors, flat index 3 is element 1 of the second range.
    std::vector<uint32_t> descriptorIndexBases;
    std::vector<uint32_t> descriptorBindingIndices;
    VulkanDevice* device = nullptr;
    // Kept for inspection: the flags of the layout and of each binding.
    VkDescriptorSetLayoutCreateFlags createFlags = 0;
    // Vulkan takes these as an array parallel to the bindings, so there has to be one entry per
    // binding even where no flag applies.
    std::vector<VkDescriptorBindingFlags> bindingFlags;

    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
    // Copying is forbidden because the destructor destroys the handle, and a copy would destroy it
    // a second time.
    VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout&) = delete;
    VulkanDescriptorSetLayout& operator=(const VulkanDescriptorSetLayout&) = delete;
};

class VulkanPipelineLayout : public RenderPipelineLayout {
public:
    VkPipelineLayout vk = VK_NULL_HANDLE;
    // Kept after creation because the push-constant calls name a range by its index, and Vulkan
    // wants the stages and offset of that range again when recording.
    std::vector<VkPushConstantRange> pushConstantRanges;
    // The position in this list is the set number. Pointers are needed because the layouts can be
    // neither copied nor moved.
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;
    VulkanDevice* device = nullptr;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
};

class VulkanShader : public RenderShader {
public:
    VkShaderModule vk = VK_NULL_HANDLE;
    // A copy of the name, so that pipelines can be made after the caller's string is gone.
    std::string entryPointName;
    VulkanDevice* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
};

class VulkanSampler : public RenderSampler {
public:
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
};

// Common base of the three kinds of pipeline. It has no native handle, as each derived class
// declares its own, so code that holds a base pointer has to look at type before it casts down to
// reach one.
class VulkanPipeline : public RenderPipeline {
public:
    VulkanDevice* device = nullptr;
    RenderPipelineType type = RenderPipelineType::UNKNOWN;

    VulkanPipeline(VulkanDevice* device, RenderPipelineType type);
    void setName(const std::string& name) const override;
    // Programs exist only in ray-tracing pipelines, which override this with a lookup by name.
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

class VulkanComputePipeline : public VulkanPipeline {
public:
    VkPipeline vk = VK_NULL_HANDLE;

    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
    ~VulkanComputePipeline() override;
};

// What a graphics pipeline was built with, kept for inspection.
struct VulkanGraphicsPipelineState {
    uint32_t viewportCount = 0;
    uint32_t scissorCount = 0;
    bool primitiveRestart = false;
    VkFrontFace frontFace = VK_FRONT_FACE_CLOCKWISE;
    bool depthBiasEnabled = false;
    // State listed here is not fixed in the pipeline. Vulkan requires the command list to have set
    // it before a draw that uses the pipeline.
    std::vector<VkDynamicState> dynamicStates;
    std::vector<VkSampleLocationEXT> sampleLocations;
};

class VulkanGraphicsPipeline : public VulkanPipeline {
public:
    VkPipeline vk = VK_NULL_HANDLE;
    // The pass the pipeline was built against, not the one it is drawn in. Vulkan requires the two
    // to be compatible: attachment formats and sample counts have to agree, while load and store
    // operations and layouts may differ.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VulkanGraphicsPipelineState state;

    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;
};

class VulkanRaytracingPipeline : public VulkanPipeline {
public:
    VkPipeline vk = VK_NULL_HANDLE;
    // Maps the names of shaders and hit groups to their group numbers, which select the handles
    // copied into a shader binding table.
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    uint32_t groupCount = 0;

    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc);
    ~VulkanRaytracingPipeline() override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

// A one-subpass render pass over the given color formats and an optional depth format; null after
// a failure. The caller destroys it.
VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatsCount,
                              VkFormat depthFormat, VkSampleCountFlagBits sampleCount);

// A descriptor set that brings its own pool and layout, so that it can be made and destroyed
// independently of other sets.
class VulkanDescriptorSet : public RenderDescriptorSet {
public:
    VkDescriptorSet vk = VK_NULL_HANDLE;
    // A layout separate from the one in the pipeline layout. Vulkan accepts the set with that
    // pipeline because layouts defined identically are compatible; if the two records differ,
    // binding is invalid.
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    // Holds just this set, so destroying the pool frees the set as well.
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // Kept for inspection: the pool sizes the set was made with.
    std::unordered_map<VkDescriptorType, uint32_t> poolCounts;
    // The length given to a boundless last range when the set was allocated; writes to that range
    // have to stay below it.
    uint32_t variableDescriptorCount = 0;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    // The kind of descriptor at the index decides which view matters: a structured view gives
    // stride and first element, while a formatted view supplies the native texel view. A pointer
    // that does not apply can be null.
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

private:
    // Common end of the setters, which differ in what they describe. Buffers, images and texel
    // views each have their own pointer; an acceleration structure has no such field in Vulkan and
    // goes through next, the extension chain of the write.
    void write(uint32_t descriptorIndex, const VkDescriptorBufferInfo* bufferInfo,
               const VkDescriptorImageInfo* imageInfo, const VkBufferView* texelBufferView, const void* next);
};

// The images shown in a window, and the means to take one, draw to it and present it. The native
// object fixes size and present mode at creation, so a change of either needs a new one, made in
// resize().
class VulkanSwapChain : public RenderSwapChain {
public:
    RenderWindow window = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    bool presentWaitEnabled = false;
    uint32_t maxFrameLatency = 0;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    VkSwapchainCreateInfoKHR createInfo = {};
    VkSurfaceFormatKHR pickedSurfaceFormat = {};
    VkPresentModeKHR createdPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    // The mode now wanted, next to the mode the native swap chain has. They can differ after
    // setVsyncEnabled(), since a present mode takes effect only when the swap chain is created
    // again.
    VkPresentModeKHR requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // One texture per image; none owns its image. Held through pointers so that the textures
    // handed out stay where they are while the list grows.
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    // Vulkan wants the identifiers given to presents of one swap chain to increase, and treats 0
    // as no identifier, so counting has to start above it.
    uint64_t currentPresentId = 0;
    bool immediatePresentModeSupported = false;

    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    // The semaphores make presentation wait for the rendering of that image; the work that signals
    // them has to be submitted first.
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void waitForPresent() override;
    // Replaces the images, so framebuffers and views built on the old ones have to be made again.
    // Work that still uses the old images has to finish first.
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    // The index is the one to pass to getTexture() and present(). Images need not come in rising
    // order, and the image may still be in use until the semaphore signals, so the work that draws
    // to it has to wait on that.
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

    // The window's drawable size in pixels.
    void getWindowSize(uint32_t& windowWidth, uint32_t& windowHeight) const;
    // Vulkan reports a maximum of 0 when a surface has no upper limit, so 0 must not be taken as a
    // bound. With a minimum of 2 and a maximum of 3, a request for 5 has to become 3.
    static uint32_t clampTextureCount(uint32_t requested, const VkSurfaceCapabilitiesKHR& surfaceCapabilities);
    static bool pickSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& surfaceFormats, VkFormat wanted,
                                  VkSurfaceFormatKHR& picked);

private:
    void releaseImageViews();
};

// Joins attachments with the render pass made for them. The textures are raw pointers and have to
// outlive it, whereas the depth view kept here is its own.
class VulkanFramebuffer : public RenderFramebuffer {
public:
    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<const VulkanTexture*> colorAttachments;
    const VulkanTexture* depthAttachment = nullptr;
    std::unique_ptr<VulkanTextureView> depthAttachmentView;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // Kept for inspection: the attachment descriptions of the render pass.
    std::vector<VkAttachmentDescription> attachmentDescriptions;
    // Vulkan matches these to the attachment descriptions by position, so the two lists have to
    // keep the same order.
    std::vector<VkImageView> attachmentViews;

    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
};

// Timestamps written by command lists, with a copy of them on the processor's side.
class VulkanQueryPool : public RenderQueryPool {
public:
    VulkanDevice* device = nullptr;
    std::vector<uint64_t> results;
    VkQueryPool vk = VK_NULL_HANDLE;

    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    // Fetches the values into results, which getResults() then exposes. Call it once the lists
    // that wrote the timestamps have finished; until then getResults() has nothing new to show.
    void queryResults() override;
    const uint64_t* getResults() const override;
    uint32_t getCount() const override;

    // Ticks to nanoseconds with the period in 16.16 fixed point, the product taken at 128 bits.
    static void convertTicks(uint64_t* values, size_t count, double timestampPeriod);
};

// Clear rectangles cut to a framebuffer of the given size; empty ones are dropped.
void clipClearRects(const RenderRect* clearRects, uint32_t clearRectsCount, uint32_t width, uint32_t height,
                    std::vector<VkClearRect>& out);
// Turns edges into an offset and an extent: left 10, top 20, right 110 and bottom 70 become offset
// (10, 20) and extent 100 by 50. Vulkan does not accept negative offsets.
VkRect2D toVkScissor(const RenderRect& rect);

// Records commands between begin() and end() and remembers what later calls rely on. The render
// pass is opened when drawing or clearing needs it, not when the framebuffer is set.
class VulkanCommandList : public RenderCommandList {
public:
    VkCommandBuffer vk = VK_NULL_HANDLE;
    // One pool per list. Vulkan does not allow two threads to use a pool at once, even through
    // different command buffers, so separate pools let lists be recorded in parallel.
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    // Kept apart from the graphics and ray-tracing layouts because Vulkan binds descriptor sets
    // separately for each kind of pipeline. Set the layout before the push constants and sets that
    // go with it.
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* activeRaytracingPipelineLayout = nullptr;
    // The render pass now open, or null outside one. Vulkan forbids copies, dispatches and
    // acceleration structure builds inside a render pass, so it has to be closed before those are
    // recorded.
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;
    // The format of the last index buffer refused since begin, until one is bound: indexed draws are
    // refused meanwhile, as they would read the buffer bound before it, or none.
    std::optional<RenderFormat> refusedIndexFormat;

    explicit VulkanCommandList(VulkanCommandQueue* commandQueue);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    // The table reference gives the base and the group records give offsets from it, so both have
    // to come from the same table.
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    // Matters for pipelines built with dynamicDepthBiasEnabled; the others carry their bias with
    // them.
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    // The instances buffer has to hold the bytes of instancesBufferData from the build info before
    // the build runs, and the structures those instances refer to have to be built by then.
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const RenderTexture* texture) override;
    // Vulkan requires a query to be reset before it is written again, and the reset to be recorded
    // outside a render pass.
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t firstQuery, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;

    // The list stores no device of its own and reaches it through its command queue.
    VulkanDevice* getDevice() const;
    // The source stages a barrier on the texture waits for.
    static VkPipelineStageFlags textureSourceStages(const VulkanTexture* texture, bool geometryShader, bool raytracing);

private:
    // False, with the message naming the reason, when the device cannot read indices of this format.
    bool indexFormatUsable(RenderFormat format) const;
    void checkActiveRenderPass();
    void endActiveRenderPass();
    // Opens the render pass and clears the attachment in the rectangles cut to the framebuffer.
    void clearAttachment(const VkClearAttachment& attachment, const RenderRect* clearRects, uint32_t clearRectsCount);
    // Shared by the three public push-constant calls, which pass their own layout and the stages
    // of their kind of pipeline. Vulkan wants the stages to match those declared for the bytes
    // being written.
    void setPushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags stageMask, uint32_t rangeIndex,
                          const void* data, uint32_t offset, uint32_t size);
    // Shared likewise by the three descriptor set calls; the bind point keeps a set bound for
    // compute from disturbing those bound for graphics.
    void setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                          RenderDescriptorSet* descriptorSet, uint32_t setIndex);
};

// Lets the processor wait for submitted work, in contrast to a semaphore, which orders work
// between queues and presentation.
class VulkanCommandFence : public RenderCommandFence {
public:
    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;
};

class VulkanCommandSemaphore : public RenderCommandSemaphore {
public:
    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;
};

// A queue as the caller sees it, backed by a native queue that others may share. It attaches
// itself to one in the family for its list type and has to detach again when it is destroyed.
class VulkanCommandQueue : public RenderCommandQueue {
public:
    VulkanQueue* queue = nullptr;
    VulkanDevice* device = nullptr;
    // A command pool belongs to one family, and its command buffers can be submitted only to
    // queues of that family, so lists made here have to run on queues of the same family.
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    // Not owned: the caller holds the swap chains, which in turn point back here, so they have to
    // go before the queue does.
    std::unordered_set<VulkanSwapChain*> swapChains;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // The work starts after the wait semaphores signal; when it ends, the signal semaphores and
    // the fence are signalled. Other command queues may submit to the same native queue, so the
    // submission has to hold its mutex.
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
    // A wait with a limit, in nanoseconds; the result lets the caller tell a signalled fence from
    // one that is still pending.
    bool waitForCommandFenceFor(RenderCommandFence* fence, uint64_t timeoutNanoseconds) override;
};

// A block of memory from which buffers and textures are cut. What it creates has to be destroyed
// before the pool is.
class VulkanPool : public RenderPool {
public:
    VulkanMemoryPool* vk = nullptr;
    VulkanDevice* device = nullptr;
    // Kept for inspection: the memory type and algorithm the pool was made with.
    uint32_t memoryTypeIndex = UINT32_MAX;
    bool linear = false;

    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
};

// Translations shared by several objects of the back end.
VkImageLayout toVkImageLayout(RenderTextureLayout layout);
// Not one to one: structured and byte-address buffers, read-only or writable, are all storage
// buffers to Vulkan.
VkDescriptorType toVkDescriptorType(RenderDescriptorRangeType type);
VkShaderStageFlags toVkShaderStageFlags(RenderShaderStageFlags flags);
// The two flags are needed because Vulkan does not allow a barrier to name geometry or ray-tracing
// stages on a device where those features are not enabled.
VkPipelineStageFlags toVkPipelineStages(RenderBarrierStages stages, bool geometryShader, bool raytracing);
VkIndexType toVkIndexType(RenderFormat format);
VkCompareOp toVkCompareOp(RenderComparisonFunction function);

}  // namespace tessera
