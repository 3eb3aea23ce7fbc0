// Frame generation's Vulkan object layer: owning wrappers around the handles that the passes use, the
// recording helpers every pass shares, and the per-generator caches of shader modules, pipelines,
// constant buffers and samplers.
//
// Every handle sits in a shared, reference-counted owner whose deleter destroys it on the device it
// was made on; copies of a wrapper share the Vulkan objects, which die with the last copy. Constructors
// do all the work and throw `LSFG::vulkan_error` (or std::runtime_error for a missing shader); nothing
// here waits for the GPU or takes a lock. All calls go through volk's global function pointers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <volk.h>

namespace LSFG {

class vulkan_error : public std::runtime_error {
public:
    vulkan_error(VkResult result, const std::string& text);
    VkResult result() const { return result_; }

private:
    VkResult result_;
};

// The 48 bytes of every pass's constant buffer, as the shaders read them.
struct PassConstants {
    uint32_t zero[4] = {0, 0, 0, 0};
    uint32_t passFlagTwice = 0;  // 2 when the pass flag is set
    uint32_t passFlag = 0;       // 1 when the pass flag is set
    float flowScale = 1.0f;
    float time = 0.0f;
    float half = 0.5f;
    uint32_t tail[3] = {0, 0, 0};
};
static_assert(sizeof(PassConstants) == 48);

namespace Core {

// The renderer's device pair; owns nothing.
struct Device {
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
};

// Descriptor counts of the pool. The defaults are the least a pool gets; a chain that needs more asks
// for more.
struct DescriptorPoolSizes {
    uint32_t maxSets = 16384;
    uint32_t samplers = 4096;
    uint32_t sampledImages = 4096;
    uint32_t storageImages = 4096;
    uint32_t uniformBuffers = 4096;
};

class DescriptorPool {
public:
    DescriptorPool() = default;
    explicit DescriptorPool(const Device& device, const DescriptorPoolSizes& sizes = {});
    VkDescriptorPool handle() const { return pool_ ? *pool_ : VK_NULL_HANDLE; }

private:
    std::shared_ptr<VkDescriptorPool> pool_;
};

class Image {
public:
    Image() = default;
    Image(const Device& device, VkExtent2D extent, VkFormat format, uint32_t usage, uint32_t aspect);

    VkImage handle() const { return image_ ? *image_ : VK_NULL_HANDLE; }
    VkDeviceMemory memory() const { return memory_ ? *memory_ : VK_NULL_HANDLE; }
    VkImageView view() const { return view_ ? *view_ : VK_NULL_HANDLE; }
    VkExtent2D extent() const { return extent_; }
    VkFormat format() const { return format_; }
    VkImageAspectFlags aspect() const { return aspect_; }
    // The layout the image is in once the commands recorded so far have run; shared by every copy.
    VkImageLayout layout() const { return layout_ ? *layout_ : VK_IMAGE_LAYOUT_UNDEFINED; }
    void setLayout(VkImageLayout layout) const {
        if (layout_) *layout_ = layout;
    }

private:
    friend class ImageBarrierBatch;

    std::shared_ptr<VkImage> image_;
    std::shared_ptr<VkDeviceMemory> memory_;
    std::shared_ptr<VkImageView> view_;
    std::shared_ptr<VkImageLayout> layout_;
    VkExtent2D extent_ = {0, 0};
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    VkImageAspectFlags aspect_ = 0;
};

// A host-visible buffer filled once at creation from a record and never written again.
class Buffer {
public:
    Buffer() = default;
    template <typename T>
    Buffer(const Device& device, const T& data, uint32_t usage) : size_(sizeof(T)) {
        construct(device, &data, usage);
    }

    VkBuffer handle() const { return buffer_ ? *buffer_ : VK_NULL_HANDLE; }
    VkDeviceMemory memory() const { return memory_ ? *memory_ : VK_NULL_HANDLE; }
    uint64_t size() const { return size_; }

private:
    void construct(const Device& device, const void* data, uint32_t usage);

    std::shared_ptr<VkBuffer> buffer_;
    std::shared_ptr<VkDeviceMemory> memory_;
    uint64_t size_ = 0;
};

class Sampler {
public:
    Sampler() = default;
    Sampler(const Device& device, VkSamplerAddressMode mode, VkCompareOp compare, bool whiteBorder);
    VkSampler handle() const { return sampler_ ? *sampler_ : VK_NULL_HANDLE; }

private:
    std::shared_ptr<VkSampler> sampler_;
};

// A shader's interface: each pair stands for `count` consecutive bindings of one type, numbered from 0
// across the whole list.
using BindingList = std::vector<std::pair<uint64_t, VkDescriptorType>>;

class ShaderModule {
public:
    ShaderModule() = default;
    ShaderModule(const Device& device, const std::vector<uint8_t>& code, const BindingList& bindings);
    VkShaderModule handle() const { return module_ ? *module_ : VK_NULL_HANDLE; }
    VkDescriptorSetLayout layout() const { return layout_ ? *layout_ : VK_NULL_HANDLE; }

private:
    std::shared_ptr<VkShaderModule> module_;
    std::shared_ptr<VkDescriptorSetLayout> layout_;
};

class Pipeline {
public:
    Pipeline() = default;
    Pipeline(const Device& device, const ShaderModule& module);
    // The handles are kept beside their owners too: binding them every dispatch then reads no owner.
    VkPipeline handle() const { return pipeline_ ? pipelineHandle_ : VK_NULL_HANDLE; }
    VkPipelineLayout layout() const { return layout_ ? layoutHandle_ : VK_NULL_HANDLE; }
    void recordBind(VkCommandBuffer cmd) const;

private:
    std::shared_ptr<VkPipeline> pipeline_;
    std::shared_ptr<VkPipelineLayout> layout_;
    VkPipeline pipelineHandle_ = VK_NULL_HANDLE;
    VkPipelineLayout layoutHandle_ = VK_NULL_HANDLE;
};

class DescriptorWriter;

class DescriptorSet {
public:
    DescriptorSet() = default;
    DescriptorSet(const Device& device, const DescriptorPool& pool, const ShaderModule& module);
    // As with the pipeline, the handle is kept beside its owner for the per-dispatch bind.
    VkDescriptorSet handle() const { return set_ ? setHandle_ : VK_NULL_HANDLE; }
    DescriptorWriter write(const Device& device);
    void recordBind(VkCommandBuffer cmd, const Pipeline& pipeline) const;

private:
    std::shared_ptr<VkDescriptorSet> set_;
    VkDescriptorSet setHandle_ = VK_NULL_HANDLE;
};

// Writes to one set, binding 0, 1, 2 ... in the order they are added, performed in one call.
class DescriptorWriter {
public:
    DescriptorWriter(const DescriptorSet& set, const Device& device) : set_(set), device_(device) {}
    DescriptorWriter& add(VkDescriptorType type, const Image& image);
    DescriptorWriter& add(VkDescriptorType type, const Sampler& sampler);
    DescriptorWriter& add(VkDescriptorType type, const Buffer& buffer);
    void commit();

private:
    VkWriteDescriptorSet& next(VkDescriptorType type);

    const DescriptorSet& set_;
    const Device& device_;
    std::vector<VkWriteDescriptorSet> writes_;
    std::vector<std::unique_ptr<VkDescriptorImageInfo>> imageInfos_;
    std::vector<std::unique_ptr<VkDescriptorBufferInfo>> bufferInfos_;
};

// The image barriers before one dispatch, recorded as one pipeline barrier. A pass lays its lists out
// once when it is built; recording refreshes only each barrier's old layout from its image's tracked
// one (and moves that to GENERAL), so a frame neither allocates nor reads the images again.
class ImageBarrierBatch {
public:
    ImageBarrierBatch& toShaderRead(const Image& image);
    ImageBarrierBatch& toShaderWrite(const Image& image);
    void record(VkCommandBuffer cmd);

private:
    void append(const Image& image, VkAccessFlags from, VkAccessFlags to);

    std::vector<VkImageMemoryBarrier> barriers_;
    // Each barrier's layout cell, shared with every copy of its image; null for an empty image, which
    // tracks no layout.
    std::vector<VkImageLayout*> layouts_;
    // Keeps the cells alive for as long as the list, whatever becomes of the images.
    std::vector<std::shared_ptr<VkImageLayout>> cellOwners_;
};

void recordImageClear(VkCommandBuffer cmd, const Image& image);
void recordDispatch(VkCommandBuffer cmd, uint32_t x, uint32_t y, uint32_t z);

}  // namespace Core

// Modules and pipelines by shader name, built on first request from the loader's SPIR-V.
struct ShaderCache {
    // Returns no bytes for a name it does not know.
    std::function<std::vector<uint8_t>(const std::string&)> loader;
    std::unordered_map<std::string, Core::ShaderModule> modules;
    std::unordered_map<std::string, Core::Pipeline> pipelines;

    Core::ShaderModule findOrCreateModule(const Core::Device& device, const std::string& name,
                                          const Core::BindingList& bindings);
    Core::Pipeline findOrCreatePipeline(const Core::Device& device, const std::string& name);
};

// Constant buffers and samplers by their parameters; entries are never evicted.
struct ResourceCache {
    std::unordered_map<uint64_t, Core::Buffer> constantBuffers;
    std::unordered_map<uint64_t, Core::Sampler> samplers;
    bool passFlag = false;
    float flowScale = 1.0f;

    Core::Buffer findOrCreateConstantBuffer(const Core::Device& device, float time, bool flagA, bool flagB);
    Core::Sampler findOrCreateSampler(const Core::Device& device, VkSamplerAddressMode mode, VkCompareOp compare,
                                      bool whiteBorder);
};

// What every context and pass receives. The caches fill up while the passes are built, through the
// const reference the passes hold, hence mutable.
struct SharedCore {
    Core::Device device;
    Core::DescriptorPool descriptorPool;
    uint64_t generatedFrames = 1;
    float flowScale = 1.0f;
    bool passFlag = false;
    mutable ShaderCache shaderCache;
    mutable ResourceCache resourceCache;
};

}  // namespace LSFG
