/*
 * Runs a SPIR-V compute module on a Vulkan device and returns what its buffers and images hold
 * afterwards, with the validation messages raised on the way. One Context, created on first use,
 * supplies the device and queue; the other Vulkan objects belong to a single run. run_compute
 * reads the bindings out of the module itself and hands the caller's buffers and images to them in
 * the order of the Binding decorations. Data goes in through mapped memory and staging copies and
 * comes back the same way after the queue is idle. Runs must not overlap, because they share the
 * queue and the message list.
 */
#include "dxbc/testing/compute_runner.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include <vulkan/vulkan.h>

namespace dxbc_testing {

namespace {

// The exception text ends with the numeric VkResult, for example "vkCreateBuffer failed: -2".
void check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

// Guards messages, which the callback appends to from whichever thread made the Vulkan call.
std::mutex messages_mutex;
std::vector<std::string> messages;

VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    // The severity bits grow with importance, so this comparison keeps warnings and errors.
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        std::lock_guard lock(messages_mutex);
        messages.emplace_back(data->pMessage != nullptr ? data->pMessage : "");
    }
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}

// The shared Vulkan state. An empty unavailable means the constructor got as far as a device and
// queue; otherwise it holds the reason, and the handles not reached stay null.
struct Context {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t family = 0;
    // Used for the buffer and image allocations alike. The type looked for is host-visible and
    // coherent, so mapped writes and reads need no explicit flush or invalidate.
    uint32_t hostMemoryType = 0;
    std::string unavailable;

    Context() {
        uint32_t version = 0;
        // The loader is asked first, since an instance for 1.3 makes sense only if the loader
        // knows that version.
        if (vkEnumerateInstanceVersion(&version) != VK_SUCCESS || version < VK_API_VERSION_1_3) {
            unavailable = "the Vulkan loader offers no 1.3";
            return;
        }
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.apiVersion = VK_API_VERSION_1_3;
        const char* layer = "VK_LAYER_KHRONOS_validation";
        const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
        VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        info.pApplicationInfo = &app;
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = &layer;
        info.enabledExtensionCount = 1;
        info.ppEnabledExtensionNames = &extension;
        // A missing validation layer or debug extension makes this call fail as well, so it is
        // reported as a reason instead of thrown.
        if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
            unavailable = "no Vulkan instance with validation";
            return;
        }
        // An extension function has to be fetched through the instance. If it is not found, no
        // messenger is created and the message list stays empty.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        VkDebugUtilsMessengerCreateInfoEXT m{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        m.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        m.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        m.pfnUserCallback = on_message;
        if (create != nullptr) create(instance, &m, nullptr, &messenger);
        // The first call gets the count and the second fills the array. With no devices the loop
        // does nothing and physical stays null.
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        for (VkPhysicalDevice d : devices) {
            VkPhysicalDeviceProperties p;
            vkGetPhysicalDeviceProperties(d, &p);
            // Takes the first device that is new enough, in the order the driver lists them, with
            // no preference for a kind of GPU.
            if (p.apiVersion >= VK_API_VERSION_1_3) {
                physical = d;
                break;
            }
        }
        if (physical == VK_NULL_HANDLE) {
            unavailable = "no device offers Vulkan 1.3";
            return;
        }
        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, nullptr);
        std::vector<VkQueueFamilyProperties> props(families);
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, props.data());
        // The first family with compute wins. Its index is kept because the command pool must be
        // created for the same family as the queue.
        for (uint32_t i = 0; i < families; ++i)
            if (props[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
                family = i;
                break;
            }
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);
        // Both flags have to be present, hence the comparison with the full mask and not a test
        // for non-zero.
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
            if ((memory.memoryTypes[i].propertyFlags &
                 (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) ==
                (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) {
                hostMemoryType = i;
                break;
            }
        // The translator's modules use the Vulkan memory model and demote-to-helper.
        VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        v13.shaderDemoteToHelperInvocation = VK_TRUE;
        VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
        v12.vulkanMemoryModel = VK_TRUE;
        v12.vulkanMemoryModelDeviceScope = VK_TRUE;
        // The structures are linked as features, then v12, then v13. They are locals, so they must
        // stay in scope until vkCreateDevice has read them.
        v12.pNext = &v13;
        VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        features.pNext = &v12;
        // Lets a shader write to a storage image that it declares without a format.
        features.features.shaderStorageImageWriteWithoutFormat = VK_TRUE;
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo q{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        q.queueFamilyIndex = family;
        q.queueCount = 1;
        q.pQueuePriorities = &priority;
        VkDeviceCreateInfo d{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        // The core features travel in this chain, so pEnabledFeatures has to stay null.
        d.pNext = &features;
        d.queueCreateInfoCount = 1;
        d.pQueueCreateInfos = &q;
        // A failure here throws instead of filling unavailable. The static in context() then
        // counts as not initialised, and the next call runs the constructor again.
        check(vkCreateDevice(physical, &d, nullptr, &device), "vkCreateDevice");
        vkGetDeviceQueue(device, family, 0, &queue);
    }
};

Context& context() {
    static Context c;  // one device for the whole test program, never destroyed
    return c;
}

// The descriptor set number is not kept; run_compute places all bindings in set 0.
struct Binding {
    uint32_t number;
    VkDescriptorType type;
};

// Decides which bindings take an entry from the caller's buffers. The counting and the descriptor
// writes in run_compute both use it, so they agree.
bool is_buffer(VkDescriptorType type) {
    return type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER || type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

// The Binding decorations in module order, each with the descriptor type its variable asks for: Uniform a
// uniform buffer; an image type a sampled or storage image by its Sampled operand; a sampler type a sampler;
// anything else a storage buffer.
std::vector<Binding> module_bindings(const std::vector<uint32_t>& spirv) {
    std::vector<std::pair<uint32_t, uint32_t>> decorated;         // variable id, binding
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> variables;  // variable id: pointer type, storage class
    std::map<uint32_t, uint32_t> pointees;                        // pointer type: pointee
    std::map<uint32_t, VkDescriptorType> opaque;                  // image or sampler type: descriptor
    // Five header words come first. An instruction's first word has its length in the upper half
    // and its opcode in the lower: 0x00040047 is four words of opcode 71.
    for (size_t pos = 5; pos < spirv.size();) {
        const uint32_t count = spirv[pos] >> 16;
        const uint32_t op = spirv[pos] & 0xFFFF;
        // A length of zero would leave pos where it is and loop for ever.
        if (count == 0) break;
        // OpDecorate with the decoration Binding: the target id comes first and the binding number
        // last.
        if (op == 71 && count >= 4 && spirv[pos + 2] == 33) decorated.emplace_back(spirv[pos + 1], spirv[pos + 3]);
        // OpVariable names its pointer type before its own id, so the id is at word 2 and the
        // storage class at word 3.
        if (op == 59 && count >= 4) variables[spirv[pos + 2]] = {spirv[pos + 1], spirv[pos + 3]};
        // OpTypePointer: its own id, the storage class, then the type it points to.
        if (op == 32 && count >= 4) pointees[spirv[pos + 1]] = spirv[pos + 3];
        // Word 7 of OpTypeImage is the Sampled operand, where 2 means the image is used without a
        // sampler, as storage images are.
        if (op == 25 && count >= 9) {
            opaque[spirv[pos + 1]] =
                spirv[pos + 7] == 2 ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        }
        if (op == 26 && count >= 2) opaque[spirv[pos + 1]] = VK_DESCRIPTOR_TYPE_SAMPLER;
        pos += count;
    }
    std::vector<Binding> out;
    // Decorations precede types and variables in a module, so the types can be resolved only after
    // the whole pass. Variable, pointer type and pointee are followed in turn.
    for (const auto& [id, number] : decorated) {
        VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        const auto variable = variables.find(id);
        if (variable != variables.end()) {
            // Storage class 2 is Uniform. The lookup of image and sampler types comes after it and
            // has the last word.
            if (variable->second.second == 2) type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            const auto pointee = pointees.find(variable->second.first);
            if (pointee != pointees.end() && opaque.contains(pointee->second)) type = opaque[pointee->second];
        }
        out.push_back({number, type});
    }
    return out;
}

}  // namespace

// The first call sets up the device, so it can be slow, and it can throw if device creation itself
// fails.
std::optional<std::string> compute_unavailable() {
    const Context& c = context();
    if (!c.unavailable.empty()) return c.unavailable;
    return std::nullopt;
}

namespace {

// Plain handles without a destructor. Copies name the same Vulkan objects, so destroy must be
// called for just one of them.
struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

HostBuffer host_buffer(const Context& c, VkDeviceSize bytes, VkBufferUsageFlags usage) {
    HostBuffer out;
    VkBufferCreateInfo bi{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan does not allow a buffer of size zero, so empty input still gets four bytes.
    bi.size = std::max<VkDeviceSize>(bytes, 4);
    bi.usage = usage;
    check(vkCreateBuffer(c.device, &bi, nullptr, &out.buffer), "vkCreateBuffer");
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(c.device, out.buffer, &req);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The driver may ask for more than the buffer's size, for alignment, so its figure is the one
    // to allocate.
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = c.hostMemoryType;
    check(vkAllocateMemory(c.device, &ai, nullptr, &out.memory), "vkAllocateMemory");
    check(vkBindBufferMemory(c.device, out.buffer, out.memory, 0), "vkBindBufferMemory");
    return out;
}

// The buffer goes before the memory it is bound to. The handles are not reset, so b must not be
// used afterwards.
void destroy(const Context& c, HostBuffer& b) {
    vkDestroyBuffer(c.device, b.buffer, nullptr);
    vkFreeMemory(c.device, b.memory, nullptr);
}

// An image with its view and a staging buffer. The same copy regions serve the upload before the
// dispatch and the download after it.
struct DeviceImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    HostBuffer staging;  // every level, tightly packed
    std::vector<VkBufferImageCopy> copies;
};

// Covers the first levels mip levels of a single-layer colour image. Passing UNDEFINED as the old
// layout lets the driver discard the contents.
VkImageMemoryBarrier image_barrier(VkImage image, uint32_t levels, VkImageLayout from, VkImageLayout to,
                                   VkAccessFlags src, VkAccessFlags dst) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1};
    return b;
}

// Creates the image and fills its staging buffer but records no commands; run_compute does the
// copying and the layout changes.
DeviceImage device_image(const Context& c, const ComputeImage& source) {
    DeviceImage out;
    // An image given without level data still needs one mip level to exist.
    const uint32_t levels = static_cast<uint32_t>(std::max<size_t>(source.levels.size(), 1));
    VkImageCreateInfo ii{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ii.imageType = VK_IMAGE_TYPE_2D;
    // A storage image has one float per texel and a sampled one has four, so a 4x2 level holds 8
    // or 32 floats.
    ii.format = source.storage ? VK_FORMAT_R32_SFLOAT : VK_FORMAT_R32G32B32A32_SFLOAT;
    ii.extent = {source.width, source.height, 1};
    ii.mipLevels = levels;
    ii.arrayLayers = 1;
    // Vulkan's sample count flags equal the counts themselves (1, 2, 4 and so on), so the number
    // converts directly.
    ii.samples = static_cast<VkSampleCountFlagBits>(source.samples);
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
               (source.storage ? VK_IMAGE_USAGE_STORAGE_BIT : VK_IMAGE_USAGE_SAMPLED_BIT);
    ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check(vkCreateImage(c.device, &ii, nullptr, &out.image), "vkCreateImage");
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(c.device, out.image, &req);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = c.hostMemoryType;
    check(vkAllocateMemory(c.device, &ai, nullptr, &out.memory), "vkAllocateMemory");
    check(vkBindImageMemory(c.device, out.image, out.memory, 0), "vkBindImageMemory");
    VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vi.image = out.image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = ii.format;
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1};
    check(vkCreateImageView(c.device, &vi, nullptr, &out.view), "vkCreateImageView");

    size_t floats = 0;
    for (const auto& level : source.levels) floats += level.size();
    // The buffer is the source of the upload and later the target of the download, hence both
    // usages.
    out.staging = host_buffer(c, floats * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    void* p;
    check(vkMapMemory(c.device, out.staging.memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
    size_t offset = 0;
    for (uint32_t l = 0; l < source.levels.size(); ++l) {
        std::memcpy(static_cast<char*>(p) + offset, source.levels[l].data(), source.levels[l].size() * 4);
        // Row length and image height stay zero, which tells Vulkan that the rows are packed to
        // the extent below. A level must therefore hold exactly the texels of its own size.
        VkBufferImageCopy copy{};
        copy.bufferOffset = offset;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, l, 0, 1};
        // Sizes halve and round down but never fall below 1: a 5x3 image has a 2x1 level 1 and a
        // 1x1 level 2.
        copy.imageExtent = {std::max(source.width >> l, 1u), std::max(source.height >> l, 1u), 1};
        out.copies.push_back(copy);
        offset += source.levels[l].size() * 4;
    }
    vkUnmapMemory(c.device, out.staging.memory);
    return out;
}

}  // namespace

// Returns the contents of the buffers and images in the order they were passed. The buffers must
// match the module's buffer bindings in decoration order, which need not be the order of the
// binding numbers; images likewise. Samplers take no input.
ComputeRun run_compute(const std::vector<uint32_t>& spirv, const std::vector<std::vector<uint32_t>>& buffers,
                       uint32_t groups, const std::vector<ComputeImage>& images) {
    Context& c = context();
    if (!c.unavailable.empty()) throw std::runtime_error(c.unavailable);
    {
        std::lock_guard lock(messages_mutex);
        // Clearing here means the messages returned at the end belong to this run and not to
        // device creation or an earlier one.
        messages.clear();
    }
    VkDevice dev = c.device;
    const std::vector<Binding> bindings = module_bindings(spirv);
    size_t bufferBindings = 0;
    size_t imageBindings = 0;
    for (const Binding& b : bindings) {
        // The comparison yields a bool, which adds 0 or 1.
        bufferBindings += is_buffer(b.type);
        imageBindings += b.type == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE || b.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
    // The descriptor loop below takes buffers and images by running index without a bounds check,
    // so the counts have to match exactly.
    if (bufferBindings != buffers.size()) throw std::runtime_error("one buffer per buffer binding");
    if (imageBindings != images.size()) throw std::runtime_error("one image per image binding");

    std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
    for (const Binding& b : bindings)
        layoutBindings.push_back({b.number, b.type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
    VkDescriptorSetLayoutCreateInfo li{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    li.bindingCount = static_cast<uint32_t>(layoutBindings.size());
    li.pBindings = layoutBindings.data();
    VkDescriptorSetLayout setLayout;
    check(vkCreateDescriptorSetLayout(dev, &li, nullptr, &setLayout), "vkCreateDescriptorSetLayout");
    VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &setLayout;
    VkPipelineLayout pipelineLayout;
    check(vkCreatePipelineLayout(dev, &pli, nullptr, &pipelineLayout), "vkCreatePipelineLayout");
    VkShaderModuleCreateInfo si{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // The size is in bytes, while the vector counts words.
    si.codeSize = spirv.size() * 4;
    si.pCode = spirv.data();
    VkShaderModule module;
    check(vkCreateShaderModule(dev, &si, nullptr, &module), "vkCreateShaderModule");
    VkComputePipelineCreateInfo ci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    ci.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = module;
    // The module's entry point must have this name.
    ci.stage.pName = "main";
    ci.layout = pipelineLayout;
    VkPipeline pipeline;
    check(vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &ci, nullptr, &pipeline), "vkCreateComputePipelines");

    std::vector<HostBuffer> vkBuffers;
    // Each input gets its own buffer with both usages, because at this point it is not known
    // whether its binding is a uniform or a storage buffer.
    for (const std::vector<uint32_t>& words : buffers) {
        vkBuffers.push_back(
            host_buffer(c, words.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT));
        void* p;
        check(vkMapMemory(dev, vkBuffers.back().memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
        std::memcpy(p, words.data(), words.size() * 4);
        vkUnmapMemory(dev, vkBuffers.back().memory);
    }
    std::vector<DeviceImage> deviceImages;
    for (const ComputeImage& image : images) deviceImages.push_back(device_image(c, image));
    VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // Nearest filtering with clamped edges returns stored texels unblended, so results can be
    // compared exactly. maxLod of 16 leaves the lower mip levels reachable.
    sci.magFilter = sci.minFilter = VK_FILTER_NEAREST;
    sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sci.maxLod = 16.0f;
    VkSampler sampler;
    check(vkCreateSampler(dev, &sci, nullptr, &sampler), "vkCreateSampler");

    std::map<VkDescriptorType, uint32_t> typeCounts;
    // The pool must offer as many descriptors of each type as the one set uses, so bindings are
    // tallied by type.
    for (const Binding& b : bindings) ++typeCounts[b.type];
    std::vector<VkDescriptorPoolSize> poolSizes;
    for (const auto& [type, count] : typeCounts) poolSizes.push_back({type, count});
    if (poolSizes.empty()) poolSizes.push_back({VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1});
    VkDescriptorPoolCreateInfo pi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pi.maxSets = 1;
    pi.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    pi.pPoolSizes = poolSizes.data();
    VkDescriptorPool pool;
    check(vkCreateDescriptorPool(dev, &pi, nullptr, &pool), "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo dsi{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsi.descriptorPool = pool;
    dsi.descriptorSetCount = 1;
    dsi.pSetLayouts = &setLayout;
    VkDescriptorSet set;
    check(vkAllocateDescriptorSets(dev, &dsi, &set), "vkAllocateDescriptorSets");
    // Sized up front because the writes keep pointers to these elements until
    // vkUpdateDescriptorSets; growing the vectors would move them.
    std::vector<VkDescriptorBufferInfo> bufferInfos(bindings.size());
    std::vector<VkDescriptorImageInfo> imageInfos(bindings.size());
    std::vector<VkWriteDescriptorSet> writes(bindings.size());
    // Buffers and images are counted separately. Bindings of buffer, image, buffer take buffer 0,
    // image 0 and buffer 1.
    size_t nextBuffer = 0;
    size_t nextImage = 0;
    for (size_t i = 0; i < bindings.size(); ++i) {
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = set;
        writes[i].dstBinding = bindings[i].number;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = bindings[i].type;
        if (is_buffer(bindings[i].type)) {
            bufferInfos[i] = {vkBuffers[nextBuffer++].buffer, 0, VK_WHOLE_SIZE};
            writes[i].pBufferInfo = &bufferInfos[i];
        } else if (bindings[i].type == VK_DESCRIPTOR_TYPE_SAMPLER) {
            // One sampler serves all sampler bindings.
            imageInfos[i] = {sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            writes[i].pImageInfo = &imageInfos[i];
        } else {
            // The layout named here must be the one the images are in at the dispatch, so it has
            // to match the barriers below.
            imageInfos[i] = {VK_NULL_HANDLE, deviceImages[nextImage++].view, VK_IMAGE_LAYOUT_GENERAL};
            writes[i].pImageInfo = &imageInfos[i];
        }
    }
    vkUpdateDescriptorSets(dev, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);

    VkCommandPoolCreateInfo cpi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    cpi.queueFamilyIndex = c.family;
    VkCommandPool commandPool;
    check(vkCreateCommandPool(dev, &cpi, nullptr, &commandPool), "vkCreateCommandPool");
    VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    cai.commandPool = commandPool;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    VkCommandBuffer cmd;
    check(vkAllocateCommandBuffers(dev, &cai, &cmd), "vkAllocateCommandBuffers");
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(cmd, &begin);
    for (size_t i = 0; i < deviceImages.size(); ++i) {
        const DeviceImage& d = deviceImages[i];
        const auto levels = static_cast<uint32_t>(std::max<size_t>(images[i].levels.size(), 1));
        // A buffer cannot be copied into a multisampled image, so it just moves to the layout the
        // shader expects and its contents stay undefined.
        if (images[i].samples > 1) {
            VkImageMemoryBarrier toShader = image_barrier(d.image, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                                                          VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_SHADER_READ_BIT);
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &toShader);
            continue;
        }
        // The old contents may be discarded, since the upload follows. The barrier makes the copy
        // wait for the layout change.
        VkImageMemoryBarrier toCopy =
            image_barrier(d.image, levels, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                          VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &toCopy);
        vkCmdCopyBufferToImage(cmd, d.staging.buffer, d.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               static_cast<uint32_t>(d.copies.size()), d.copies.data());
        // GENERAL suits sampled and storage images alike, so both kinds share one path. The access
        // masks make the uploaded texels visible to the shader.
        VkImageMemoryBarrier toShader =
            image_barrier(d.image, levels, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
                          VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &toShader);
    }
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0, nullptr);
    // The groups extend along x only.
    vkCmdDispatch(cmd, groups, 1, 1);
    for (size_t i = 0; i < deviceImages.size(); ++i) {
        const DeviceImage& d = deviceImages[i];
        // Without level data there is no region to copy back, and the image's result stays an
        // empty list.
        if (d.copies.empty()) continue;
        const auto levels = static_cast<uint32_t>(std::max<size_t>(images[i].levels.size(), 1));
        // The layout stays the same; the barrier is there so that the copy sees what the shader
        // wrote.
        VkImageMemoryBarrier toRead = image_barrier(d.image, levels, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL,
                                                    VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &toRead);
        // Overwrites the uploaded data in the staging buffer with the result, at the same offsets.
        vkCmdCopyImageToBuffer(cmd, d.image, VK_IMAGE_LAYOUT_GENERAL, d.staging.buffer,
                               static_cast<uint32_t>(d.copies.size()), d.copies.data());
    }
    // Waiting for the queue does not by itself make device writes visible to the host. This
    // barrier covers the shader's buffer writes and the image copies above.
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    check(vkQueueSubmit(c.queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
    // Stands in for a fence. After it the GPU no longer uses this run's objects, so they can be
    // read and destroyed.
    check(vkQueueWaitIdle(c.queue), "vkQueueWaitIdle");

    ComputeRun run;
    for (size_t i = 0; i < buffers.size(); ++i) {
        void* p;
        check(vkMapMemory(dev, vkBuffers[i].memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
        // Sized from the input and not from the Vulkan buffer, so empty input gives an empty
        // result despite its four bytes.
        run.buffers.emplace_back(buffers[i].size());
        std::memcpy(run.buffers.back().data(), p, buffers[i].size() * 4);
        vkUnmapMemory(dev, vkBuffers[i].memory);
        destroy(c, vkBuffers[i]);
    }
    for (size_t i = 0; i < deviceImages.size(); ++i) {
        DeviceImage& d = deviceImages[i];
        void* p;
        check(vkMapMemory(dev, d.staging.memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
        // Sampled images are returned too, with the levels and sizes of the input.
        auto& levels = run.images.emplace_back();
        size_t offset = 0;
        for (const auto& level : images[i].levels) {
            levels.emplace_back(level.size());
            std::memcpy(levels.back().data(), static_cast<const char*>(p) + offset, level.size() * 4);
            // Must advance just as device_image did when it packed the levels, or later levels
            // would be read from the wrong place.
            offset += level.size() * 4;
        }
        vkUnmapMemory(dev, d.staging.memory);
        destroy(c, d.staging);
        vkDestroyImageView(dev, d.view, nullptr);
        vkDestroyImage(dev, d.image, nullptr);
        vkFreeMemory(dev, d.memory, nullptr);
    }
    vkDestroySampler(dev, sampler, nullptr);
    // Destroying the pools also frees the command buffer and the descriptor set taken from them.
    vkDestroyCommandPool(dev, commandPool, nullptr);
    vkDestroyDescriptorPool(dev, pool, nullptr);
    vkDestroyPipeline(dev, pipeline, nullptr);
    vkDestroyShaderModule(dev, module, nullptr);
    vkDestroyPipelineLayout(dev, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(dev, setLayout, nullptr);
    // Taken after the last Vulkan call, so messages raised by the cleanup are included. The
    // callback takes the same mutex, so holding it across a Vulkan call could deadlock.
    std::lock_guard lock(messages_mutex);
    run.validationMessages = messages;
    return run;
}

}  // namespace dxbc_testing
