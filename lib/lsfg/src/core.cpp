/*
 * Wraps the Vulkan objects of a compute workload in shared owners and records the commands that
 * use them. Creation runs from a shader module with its binding layout, to a pipeline, to a
 * descriptor set taken from a pool, which a writer then fills with images, samplers and buffers.
 * Recording relies on a layout cell shared by an image and the barrier batches that name it, so
 * barriers, clears and dispatches must be recorded in the order they will execute. The caches at
 * the end build shaders, pipelines, constant buffers and samplers on first request and return
 * copies of the stored wrappers afterwards. Failed creation calls surface as exceptions carrying
 * the Vulkan result.
 */
#include "lsfg/core.hpp"

#include <bit>
#include <cstring>

namespace LSFG {

// The numeric result goes into the message and is also kept in result_. For example, "Unable to
// create sampler" with VK_ERROR_OUT_OF_HOST_MEMORY reads "Unable to create sampler (error -1)".
vulkan_error::vulkan_error(VkResult result, const std::string& text)
    : std::runtime_error(text + " (error " + std::to_string(static_cast<int32_t>(result)) + ")"), result_(result) {}

namespace Core {

namespace {

// A created handle that is still null counts as a failure with result 0. The handle is taken by
// reference, so it is read after the call that fills it.
template <typename H>
void check(VkResult result, const H& handle, const char* text) {
    if (result != VK_SUCCESS) throw vulkan_error(result, text);
    if (handle == VK_NULL_HANDLE) throw vulkan_error(VK_SUCCESS, text);
}

// The deleters call the global pointers at destruction, so they destroy with whatever the loader set.
std::shared_ptr<VkImage> own(VkDevice device, VkImage h) {
    // The deleter copies the VkDevice handle but does not keep the device alive, so the device
    // must outlive the last owner. These overloads are told apart by handle type alone, which
    // needs Vulkan's non-dispatchable handles to be distinct types, as they are on 64-bit targets.
    return {new VkImage(h), [device](VkImage* p) {
                vkDestroyImage(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkDeviceMemory> own(VkDevice device, VkDeviceMemory h) {
    return {new VkDeviceMemory(h), [device](VkDeviceMemory* p) {
                vkFreeMemory(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkImageView> own(VkDevice device, VkImageView h) {
    return {new VkImageView(h), [device](VkImageView* p) {
                vkDestroyImageView(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkBuffer> own(VkDevice device, VkBuffer h) {
    return {new VkBuffer(h), [device](VkBuffer* p) {
                vkDestroyBuffer(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkSampler> own(VkDevice device, VkSampler h) {
    return {new VkSampler(h), [device](VkSampler* p) {
                vkDestroySampler(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkDescriptorPool> own(VkDevice device, VkDescriptorPool h) {
    // Destroying a pool also frees the sets allocated from it, which is why a descriptor set holds
    // its own reference to the pool.
    return {new VkDescriptorPool(h), [device](VkDescriptorPool* p) {
                vkDestroyDescriptorPool(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkShaderModule> own(VkDevice device, VkShaderModule h) {
    return {new VkShaderModule(h), [device](VkShaderModule* p) {
                vkDestroyShaderModule(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkDescriptorSetLayout> own(VkDevice device, VkDescriptorSetLayout h) {
    return {new VkDescriptorSetLayout(h), [device](VkDescriptorSetLayout* p) {
                vkDestroyDescriptorSetLayout(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkPipelineLayout> own(VkDevice device, VkPipelineLayout h) {
    return {new VkPipelineLayout(h), [device](VkPipelineLayout* p) {
                vkDestroyPipelineLayout(device, *p, nullptr);
                delete p;
            }};
}
std::shared_ptr<VkPipeline> own(VkDevice device, VkPipeline h) {
    return {new VkPipeline(h), [device](VkPipeline* p) {
                vkDestroyPipeline(device, *p, nullptr);
                delete p;
            }};
}

// The lowest allowed memory type that has every one of `flags`, or -1.
int32_t find_memory_type(VkPhysicalDevice physicalDevice, uint32_t allowed, VkMemoryPropertyFlags flags) {
    VkPhysicalDeviceMemoryProperties properties = {};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    // Bit i of `allowed` stands for memory type i. With allowed = 0b1010, types 0 and 2 are
    // skipped; if type 1 lacks a wanted flag and type 3 has them, the result is 3. The
    // VK_MAX_MEMORY_TYPES bound keeps both the array index and the 32-bit shift in range.
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i)
        if ((allowed & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & flags) == flags)
            return static_cast<int32_t>(i);
    // Callers must test for a negative value before casting to the unsigned index that the
    // allocation takes.
    return -1;
}

// One mip level and one array layer, matching how Image creates its images; an image with more of
// either would be only partly covered by barriers and clears.
VkImageSubresourceRange whole(const Image& image) { return {image.aspect(), 0, 1, 0, 1}; }

}  // namespace

// The sizes are totals shared by the sets taken from this pool, not amounts per set. Once they or
// maxSets run out, a later allocation can fail and the DescriptorSet constructor throws.
DescriptorPool::DescriptorPool(const Device& device, const DescriptorPoolSizes& sizes) {
    const VkDescriptorPoolSize poolSizes[] = {
        {VK_DESCRIPTOR_TYPE_SAMPLER, sizes.samplers},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, sizes.sampledImages},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, sizes.storageImages},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, sizes.uniformBuffers},
    };
    VkDescriptorPoolCreateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Sets are freed one by one when their last owner goes.
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = sizes.maxSets;
    // Must equal the number of entries in poolSizes.
    info.poolSizeCount = 4;
    info.pPoolSizes = poolSizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    check(vkCreateDescriptorPool(device.device, &info, nullptr, &pool), pool, "Unable to create descriptor pool");
    pool_ = own(device.device, pool);
}

// Builds the image, its memory and its view in that order, holding each in a local owner. The
// members are assigned only once the last Vulkan call has succeeded, so a throw leaves nothing
// behind.
Image::Image(const Device& device, VkExtent2D extent, VkFormat format, uint32_t usage, uint32_t aspect) {
    const VkDevice dev = device.device;
    VkImageCreateInfo info = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    check(vkCreateImage(dev, &info, nullptr, &image), image, "Failed to create Vulkan image");
    // Owned at once, so a later failure destroys what was made before it.
    std::shared_ptr<VkImage> imageOwner = own(dev, image);

    VkMemoryRequirements requirements = {};
    // The memory types an image accepts are known only after it has been created, so the
    // allocation cannot come first.
    vkGetImageMemoryRequirements(dev, image, &requirements);
    const int32_t type =
        find_memory_type(device.physicalDevice, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0) throw vulkan_error(VK_ERROR_UNKNOWN, "Unable to find memory type for image");

    VkMemoryAllocateInfo allocation = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = static_cast<uint32_t>(type);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    check(vkAllocateMemory(dev, &allocation, nullptr, &memory), memory, "Failed to allocate memory for Vulkan image");
    std::shared_ptr<VkDeviceMemory> memoryOwner = own(dev, memory);
    // Vulkan requires memory to be bound before a view of the image is created.
    const VkResult bound = vkBindImageMemory(dev, image, memory, 0);
    if (bound != VK_SUCCESS) throw vulkan_error(bound, "Failed to bind memory to Vulkan image");

    VkImageViewCreateInfo viewInfo = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY};
    // The same aspect is stored in aspect_ below, so later barriers address the part of the image
    // that the view shows.
    viewInfo.subresourceRange = {aspect, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    check(vkCreateImageView(dev, &viewInfo, nullptr, &view), view, "Failed to create image view");

    // Starts equal to initialLayout above. The value sits in a shared cell so that a barrier batch
    // can update it through a const Image and keep it alive until recording.
    layout_ = std::make_shared<VkImageLayout>(VK_IMAGE_LAYOUT_UNDEFINED);
    view_ = own(dev, view);
    memory_ = std::move(memoryOwner);
    image_ = std::move(imageOwner);
    extent_ = extent;
    format_ = format;
    aspect_ = aspect;
}

// size_ must be set before this call, and data must point to at least that many readable bytes.
// The contents are copied during the call, so the caller may release data afterwards.
void Buffer::construct(const Device& device, const void* data, uint32_t usage) {
    const VkDevice dev = device.device;
    VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size_;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    check(vkCreateBuffer(dev, &info, nullptr, &buffer), buffer, "Failed to create Vulkan buffer");
    std::shared_ptr<VkBuffer> bufferOwner = own(dev, buffer);

    VkMemoryRequirements requirements = {};
    vkGetBufferMemoryRequirements(dev, buffer, &requirements);
    // The copy below is never flushed, so the memory must be coherent.
    const int32_t type = find_memory_type(device.physicalDevice, requirements.memoryTypeBits,
                                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (type < 0) throw vulkan_error(VK_ERROR_UNKNOWN, "Unable to find memory type for buffer");

    VkMemoryAllocateInfo allocation = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The required size can exceed size_ because of alignment, so the allocation uses the driver's
    // figure while mapping and copying use size_.
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = static_cast<uint32_t>(type);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    check(vkAllocateMemory(dev, &allocation, nullptr, &memory), memory, "Failed to allocate memory for Vulkan buffer");
    std::shared_ptr<VkDeviceMemory> memoryOwner = own(dev, memory);
    const VkResult bound = vkBindBufferMemory(dev, buffer, memory, 0);
    if (bound != VK_SUCCESS) throw vulkan_error(bound, "Failed to bind memory to Vulkan buffer");

    void* mapped = nullptr;
    const VkResult mappedResult = vkMapMemory(dev, memory, 0, size_, 0, &mapped);
    if (mappedResult != VK_SUCCESS) throw vulkan_error(mappedResult, "Failed to map memory for Vulkan buffer");
    if (mapped == nullptr) throw vulkan_error(VK_SUCCESS, "Failed to map memory for Vulkan buffer");
    if (size_ != 0) std::memcpy(mapped, data, size_);
    // Coherent host writes become visible to the device with the next queue submission, so
    // unmapping here loses nothing.
    vkUnmapMemory(dev, memory);

    buffer_ = std::move(bufferOwner);
    memory_ = std::move(memoryOwner);
}

Sampler::Sampler(const Device& device, VkSamplerAddressMode mode, VkCompareOp compare, bool whiteBorder) {
    VkSamplerCreateInfo info = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = mode;
    info.addressModeV = mode;
    info.addressModeW = mode;
    info.compareEnable = VK_FALSE;
    info.compareOp = compare;
    info.minLod = 0.0f;
    info.maxLod = 1000.0f;
    // The border colour matters only when the address mode clamps to the border; other modes never
    // sample it.
    info.borderColor = whiteBorder ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    VkSampler sampler = VK_NULL_HANDLE;
    check(vkCreateSampler(device.device, &info, nullptr, &sampler), sampler, "Unable to create sampler");
    sampler_ = own(device.device, sampler);
}

// The code must be SPIR-V whose byte count is a multiple of four, because Vulkan reads it as
// 32-bit words. The vector is needed only during the call.
ShaderModule::ShaderModule(const Device& device, const std::vector<uint8_t>& code, const BindingList& bindings) {
    const VkDevice dev = device.device;
    VkShaderModuleCreateInfo info = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = code.size();
    info.pCode = reinterpret_cast<const uint32_t*>(code.data());
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(dev, &info, nullptr, &module), module, "Failed to create shader module");
    std::shared_ptr<VkShaderModule> moduleOwner = own(dev, module);

    // Each (count, type) pair expands into that many consecutive bindings of one descriptor each.
    // The list {1, sampler}, {2, sampled image} gives binding 0 as the sampler and bindings 1 and
    // 2 as the images. DescriptorWriter numbers its writes the same way, so descriptors must be
    // added in this order.
    std::vector<VkDescriptorSetLayoutBinding> records;
    for (const auto& [count, type] : bindings)
        for (uint64_t i = 0; i < count; ++i)
            records.push_back({static_cast<uint32_t>(records.size()), type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
    VkDescriptorSetLayoutCreateInfo layoutInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    layoutInfo.bindingCount = static_cast<uint32_t>(records.size());
    layoutInfo.pBindings = records.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    check(vkCreateDescriptorSetLayout(dev, &layoutInfo, nullptr, &layout), layout,
          "Failed to create descriptor set layout");
    module_ = std::move(moduleOwner);
    layout_ = own(dev, layout);
}

// The module and its set layout are only read while the pipeline is built, so the pipeline keeps
// no reference to them.
Pipeline::Pipeline(const Device& device, const ShaderModule& module) {
    const VkDevice dev = device.device;
    const VkDescriptorSetLayout setLayout = module.layout();
    VkPipelineLayoutCreateInfo layoutInfo = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    check(vkCreatePipelineLayout(dev, &layoutInfo, nullptr, &layout), layout, "Failed to create pipeline layout");
    std::shared_ptr<VkPipelineLayout> layoutOwner = own(dev, layout);

    VkComputePipelineCreateInfo info = {VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module.handle();
    // The entry point of the shader must have exactly this name, or pipeline creation is invalid.
    info.stage.pName = "main";
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    check(vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), pipeline,
          "Failed to create compute pipeline");
    pipeline_ = own(dev, pipeline);
    layout_ = std::move(layoutOwner);
    // Plain copies of the handles owned above; they stay valid only as long as those owners do.
    pipelineHandle_ = pipeline;
    layoutHandle_ = layout;
}

void Pipeline::recordBind(VkCommandBuffer cmd) const {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, handle());
}

// The set does not keep the module alive. Vulkan needs the set layout to exist whenever the set is
// updated, so a copy of the module must be held until the writer has committed.
DescriptorSet::DescriptorSet(const Device& device, const DescriptorPool& pool, const ShaderModule& module) {
    const VkDescriptorSetLayout layout = module.layout();
    VkDescriptorSetAllocateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorPool = pool.handle();
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    check(vkAllocateDescriptorSets(device.device, &info, &set), set, "Unable to allocate descriptor set");
    // The deleter's copy of the pool keeps the pool alive while any set from it exists.
    set_ = std::shared_ptr<VkDescriptorSet>(new VkDescriptorSet(set), [dev = device.device, pool](VkDescriptorSet* p) {
        // Freeing requires that no pending command buffer still uses the set, so the last owner
        // must not be dropped before the GPU has finished with it.
        vkFreeDescriptorSets(dev, pool.handle(), 1, p);
        delete p;
    });
    setHandle_ = set;
}

// Each call starts a new writer whose first descriptor goes to binding 0. The set itself is
// unchanged until commit.
DescriptorWriter DescriptorSet::write(const Device& device) { return DescriptorWriter(*this, device); }

void DescriptorSet::recordBind(VkCommandBuffer cmd, const Pipeline& pipeline) const {
    const VkDescriptorSet set = handle();
    // The set goes to index 0, the only one a Pipeline layout declares. The pipeline must come
    // from a module with the same bindings as the set's, since Vulkan requires compatible layouts.
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.layout(), 0, 1, &set, 0, nullptr);
}

// The binding number is the count of writes already queued, so the first add targets binding 0 and
// the third binding 2. The returned reference points into writes_ and is invalidated when the
// vector grows, so callers fill in their info pointer at once.
VkWriteDescriptorSet& DescriptorWriter::next(VkDescriptorType type) {
    VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set_.handle();
    write.dstBinding = static_cast<uint32_t>(writes_.size());
    write.descriptorCount = 1;
    write.descriptorType = type;
    return writes_.emplace_back(write);
}

DescriptorWriter& DescriptorWriter::add(VkDescriptorType type, const Image& image) {
    // The queued write keeps a raw pointer to this record. Allocating each record separately keeps
    // its address fixed when the vector grows. The descriptor promises the GENERAL layout, so a
    // barrier or clear must have moved the image there before the shader runs.
    auto& info = imageInfos_.emplace_back(std::make_unique<VkDescriptorImageInfo>(
        VkDescriptorImageInfo{VK_NULL_HANDLE, image.view(), VK_IMAGE_LAYOUT_GENERAL}));
    next(type).pImageInfo = info.get();
    return *this;
}

DescriptorWriter& DescriptorWriter::add(VkDescriptorType type, const Sampler& sampler) {
    // For a pure sampler descriptor Vulkan reads only the sampler field, so the null view and
    // undefined layout are ignored.
    auto& info = imageInfos_.emplace_back(std::make_unique<VkDescriptorImageInfo>(
        VkDescriptorImageInfo{sampler.handle(), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED}));
    next(type).pImageInfo = info.get();
    return *this;
}

DescriptorWriter& DescriptorWriter::add(VkDescriptorType type, const Buffer& buffer) {
    auto& info = bufferInfos_.emplace_back(
        std::make_unique<VkDescriptorBufferInfo>(VkDescriptorBufferInfo{buffer.handle(), 0, buffer.size()}));
    next(type).pBufferInfo = info.get();
    return *this;
}

// Vulkan reads the info records during the update, so they are released only after it. Commit
// before binding the set: updating a set already bound in a command buffer normally invalidates
// that buffer. Clearing the writes also restarts numbering at binding 0.
void DescriptorWriter::commit() {
    vkUpdateDescriptorSets(device_.device, static_cast<uint32_t>(writes_.size()), writes_.data(), 0, nullptr);
    writes_.clear();
    imageInfos_.clear();
    bufferInfos_.clear();
}

void ImageBarrierBatch::append(const Image& image, VkAccessFlags from, VkAccessFlags to) {
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = from;
    barrier.dstAccessMask = to;
    // A starting value that record replaces with the tracked layout. It stays for an image without
    // a layout cell, and then the old contents may be discarded.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.handle();
    barrier.subresourceRange = whole(image);
    barriers_.push_back(barrier);
    // Pushed even when null, so that entry i of layouts_ always belongs to barrier i; record walks
    // the two side by side.
    layouts_.push_back(image.layout_.get());
    // Keeps the cell alive if the image goes away before the batch is recorded. The VkImage handle
    // in the barrier gets no such protection, so the image itself must still outlive the GPU work.
    if (image.layout_) cellOwners_.push_back(image.layout_);
}

ImageBarrierBatch& ImageBarrierBatch::toShaderRead(const Image& image) {
    // Makes the results of earlier compute writes visible to the compute reads that follow.
    append(image, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    return *this;
}

ImageBarrierBatch& ImageBarrierBatch::toShaderWrite(const Image& image) {
    // Holds back new writes until earlier compute reads are done, so a shader cannot overwrite
    // pixels still being read.
    append(image, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_SHADER_WRITE_BIT);
    return *this;
}

// Fills in the old layouts only now, so clears or other batches recorded since the append are
// taken into account. For an image used twice, the first barrier goes from UNDEFINED to GENERAL
// and the second from GENERAL to GENERAL, which preserves the pixels. The cells follow recording
// order, so command buffers must execute in the order they were recorded. The barriers stay in the
// batch afterwards.
void ImageBarrierBatch::record(VkCommandBuffer cmd) {
    // In order, so a second barrier of the same image starts where the first left it.
    VkImageMemoryBarrier* barrier = barriers_.data();
    for (VkImageLayout* const cell : layouts_) {
        if (cell != nullptr) {
            barrier->oldLayout = *cell;
            *cell = VK_IMAGE_LAYOUT_GENERAL;
        }
        ++barrier;
    }
    // Both stages are compute, so this does not order transfer or graphics work against the
    // dispatches.
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr,
                         0, nullptr, static_cast<uint32_t>(barriers_.size()), barriers_.data());
}

// Sets the image to zero and leaves it ready for compute shader reads. The image needs
// transfer-destination usage and a colour aspect, as Vulkan demands for this clear.
void recordImageClear(VkCommandBuffer cmd, const Image& image) {
    const VkImageSubresourceRange range = whole(image);
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = 0;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // The contents are discarded, whatever the tracked layout says.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.handle();
    barrier.subresourceRange = range;
    // Top-of-pipe with no source access waits for nothing, so earlier work that touches the image
    // must already be synchronised by other means.
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    const VkClearColorValue zero = {};
    vkCmdClearColorImage(cmd, image.handle(), VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
    // The second barrier reuses the struct: newLayout is still GENERAL, so there is no layout
    // change, only a wait that makes the zeros visible to compute reads.
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    // Without this the cell could still say UNDEFINED, and the next batch would be free to discard
    // the cleared pixels.
    image.setLayout(VK_IMAGE_LAYOUT_GENERAL);
}

// The arguments count workgroups, not pixels. The pipeline and descriptor set most recently bound
// to cmd are used, so both recordBind calls must come first.
void recordDispatch(VkCommandBuffer cmd, uint32_t x, uint32_t y, uint32_t z) { vkCmdDispatch(cmd, x, y, z); }

}  // namespace Core

// The name alone is the key, so bindings matter only on the first request for it; later calls get
// the stored module whatever they pass.
Core::ShaderModule ShaderCache::findOrCreateModule(const Core::Device& device, const std::string& name,
                                                   const Core::BindingList& bindings) {
    if (const auto found = modules.find(name); found != modules.end()) return found->second;
    const std::vector<uint8_t> code = loader(name);
    // Thrown before anything is stored, so a later call with the same name asks the loader again.
    if (code.empty()) throw std::runtime_error("Shader code is empty: " + name);
    return modules.emplace(name, Core::ShaderModule(device, code, bindings)).first->second;
}

// On a module miss this builds and stores a module with no bindings under that name. A shader that
// uses descriptors must therefore go through findOrCreateModule with its real bindings first.
Core::Pipeline ShaderCache::findOrCreatePipeline(const Core::Device& device, const std::string& name) {
    if (const auto found = pipelines.find(name); found != pipelines.end()) return found->second;
    const Core::ShaderModule module = findOrCreateModule(device, name, {});
    return pipelines.emplace(name, Core::Pipeline(device, module)).first->second;
}

Core::Buffer ResourceCache::findOrCreateConstantBuffer(const Core::Device& device, float time, bool flagA, bool flagB) {
    // The bits of time fill the low 32 bits, flagA is bit 32 and flagB bit 33. A time of 0.5 is
    // 0x3F000000, so with flagA alone the key is 0x13F000000. Comparing bits means 0.0 and -0.0
    // get separate entries.
    const uint64_t key = uint64_t{std::bit_cast<uint32_t>(time)} | (uint64_t{flagA} << 32) | (uint64_t{flagB} << 33);
    if (const auto found = constantBuffers.find(key); found != constantBuffers.end()) return found->second;
    // passFlag and flowScale are read when the buffer is built and are not part of the key, so an
    // entry keeps the values they had on its first request.
    PassConstants constants;
    constants.passFlagTwice = passFlag ? 2 : 0;
    constants.passFlag = passFlag ? 1 : 0;
    constants.flowScale = flowScale;
    constants.time = time;
    return constantBuffers.emplace(key, Core::Buffer(device, constants, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT))
        .first->second;
}

Core::Sampler ResourceCache::findOrCreateSampler(const Core::Device& device, VkSamplerAddressMode mode,
                                                 VkCompareOp compare, bool whiteBorder) {
    // The mode takes the low 8 bits, the compare operation the next 8, and the border flag bit 16.
    // Clamp-to-edge (2) with compare always (7) and a white border gives 0x10702. The core Vulkan
    // values of both enums fit in their 8 bits, so the fields do not overlap.
    const uint64_t key = uint64_t{static_cast<uint32_t>(mode)} | (uint64_t{static_cast<uint32_t>(compare)} << 8) |
                         (uint64_t{whiteBorder} << 16);
    if (const auto found = samplers.find(key); found != samplers.end()) return found->second;
    return samplers.emplace(key, Core::Sampler(device, mode, compare, whiteBorder)).first->second;
}

}  // namespace LSFG
