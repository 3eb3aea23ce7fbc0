#include "dxbc_testing/compute_runner.hpp"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include <vulkan/vulkan.h>

namespace dxbc_testing {

namespace {

void check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

std::mutex messages_mutex;
std::vector<std::string> messages;

VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        std::lock_guard lock(messages_mutex);
        messages.emplace_back(data->pMessage != nullptr ? data->pMessage : "");
    }
    return VK_FALSE;
}

struct Context {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t family = 0;
    uint32_t hostMemoryType = 0;
    std::string unavailable;

    Context() {
        uint32_t version = 0;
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
        if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
            unavailable = "no Vulkan instance with validation";
            return;
        }
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        VkDebugUtilsMessengerCreateInfoEXT m{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        m.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        m.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        m.pfnUserCallback = on_message;
        if (create != nullptr) create(instance, &m, nullptr, &messenger);
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        for (VkPhysicalDevice d : devices) {
            VkPhysicalDeviceProperties p;
            vkGetPhysicalDeviceProperties(d, &p);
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
        for (uint32_t i = 0; i < families; ++i)
            if (props[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
                family = i;
                break;
            }
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);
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
        v12.pNext = &v13;
        VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        features.pNext = &v12;
        features.features.shaderStorageImageWriteWithoutFormat = VK_TRUE;
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo q{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        q.queueFamilyIndex = family;
        q.queueCount = 1;
        q.pQueuePriorities = &priority;
        VkDeviceCreateInfo d{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        d.pNext = &features;
        d.queueCreateInfoCount = 1;
        d.pQueueCreateInfos = &q;
        check(vkCreateDevice(physical, &d, nullptr, &device), "vkCreateDevice");
        vkGetDeviceQueue(device, family, 0, &queue);
    }
};

Context& context() {
    static Context c;  // one device for the whole test program, never destroyed
    return c;
}

struct Binding {
    uint32_t number;
    VkDescriptorType type;
};

// The Binding decorations in module order, each with the descriptor type its variable's storage class
// asks for: Uniform a uniform buffer, anything else a storage buffer.
std::vector<Binding> module_bindings(const std::vector<uint32_t>& spirv) {
    std::vector<std::pair<uint32_t, uint32_t>> decorated;  // variable id, binding
    std::vector<std::pair<uint32_t, uint32_t>> variables;  // variable id, storage class
    for (size_t pos = 5; pos < spirv.size();) {
        const uint32_t count = spirv[pos] >> 16;
        const uint32_t op = spirv[pos] & 0xFFFF;
        if (count == 0) break;
        if (op == 71 && count >= 4 && spirv[pos + 2] == 33) decorated.emplace_back(spirv[pos + 1], spirv[pos + 3]);
        if (op == 59 && count >= 4) variables.emplace_back(spirv[pos + 2], spirv[pos + 3]);
        pos += count;
    }
    std::vector<Binding> out;
    for (const auto& [id, number] : decorated) {
        VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        for (const auto& [var, storage] : variables)
            if (var == id && storage == 2) type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        out.push_back({number, type});
    }
    return out;
}

}  // namespace

std::optional<std::string> compute_unavailable() {
    const Context& c = context();
    if (!c.unavailable.empty()) return c.unavailable;
    return std::nullopt;
}

ComputeRun run_compute(const std::vector<uint32_t>& spirv, const std::vector<std::vector<uint32_t>>& buffers,
                       uint32_t groups) {
    Context& c = context();
    if (!c.unavailable.empty()) throw std::runtime_error(c.unavailable);
    {
        std::lock_guard lock(messages_mutex);
        messages.clear();
    }
    VkDevice dev = c.device;
    const std::vector<Binding> bindings = module_bindings(spirv);
    if (bindings.size() != buffers.size()) throw std::runtime_error("one buffer per binding");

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
    si.codeSize = spirv.size() * 4;
    si.pCode = spirv.data();
    VkShaderModule module;
    check(vkCreateShaderModule(dev, &si, nullptr, &module), "vkCreateShaderModule");
    VkComputePipelineCreateInfo ci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    ci.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = module;
    ci.stage.pName = "main";
    ci.layout = pipelineLayout;
    VkPipeline pipeline;
    check(vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &ci, nullptr, &pipeline), "vkCreateComputePipelines");

    std::vector<VkBuffer> vkBuffers(buffers.size());
    std::vector<VkDeviceMemory> memories(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
        VkBufferCreateInfo bi{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bi.size = std::max<size_t>(buffers[i].size() * 4, 4);
        bi.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        check(vkCreateBuffer(dev, &bi, nullptr, &vkBuffers[i]), "vkCreateBuffer");
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(dev, vkBuffers[i], &req);
        VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        ai.allocationSize = req.size;
        ai.memoryTypeIndex = c.hostMemoryType;
        check(vkAllocateMemory(dev, &ai, nullptr, &memories[i]), "vkAllocateMemory");
        check(vkBindBufferMemory(dev, vkBuffers[i], memories[i], 0), "vkBindBufferMemory");
        void* p;
        check(vkMapMemory(dev, memories[i], 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
        std::memcpy(p, buffers[i].data(), buffers[i].size() * 4);
        vkUnmapMemory(dev, memories[i]);
    }
    VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                  static_cast<uint32_t>(std::max<size_t>(buffers.size(), 1))};
    VkDescriptorPoolCreateInfo pi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pi.maxSets = 1;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &poolSize;
    VkDescriptorPool pool;
    check(vkCreateDescriptorPool(dev, &pi, nullptr, &pool), "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo dsi{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsi.descriptorPool = pool;
    dsi.descriptorSetCount = 1;
    dsi.pSetLayouts = &setLayout;
    VkDescriptorSet set;
    check(vkAllocateDescriptorSets(dev, &dsi, &set), "vkAllocateDescriptorSets");
    std::vector<VkDescriptorBufferInfo> infos(buffers.size());
    std::vector<VkWriteDescriptorSet> writes(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
        infos[i] = {vkBuffers[i], 0, VK_WHOLE_SIZE};
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = set;
        writes[i].dstBinding = bindings[i].number;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = bindings[i].type;
        writes[i].pBufferInfo = &infos[i];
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
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0, nullptr);
    vkCmdDispatch(cmd, groups, 1, 1);
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    check(vkQueueSubmit(c.queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
    check(vkQueueWaitIdle(c.queue), "vkQueueWaitIdle");

    ComputeRun run;
    for (size_t i = 0; i < buffers.size(); ++i) {
        void* p;
        check(vkMapMemory(dev, memories[i], 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory");
        run.buffers.emplace_back(buffers[i].size());
        std::memcpy(run.buffers.back().data(), p, buffers[i].size() * 4);
        vkUnmapMemory(dev, memories[i]);
        vkDestroyBuffer(dev, vkBuffers[i], nullptr);
        vkFreeMemory(dev, memories[i], nullptr);
    }
    vkDestroyCommandPool(dev, commandPool, nullptr);
    vkDestroyDescriptorPool(dev, pool, nullptr);
    vkDestroyPipeline(dev, pipeline, nullptr);
    vkDestroyShaderModule(dev, module, nullptr);
    vkDestroyPipelineLayout(dev, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(dev, setLayout, nullptr);
    std::lock_guard lock(messages_mutex);
    run.validationMessages = messages;
    return run;
}

}  // namespace dxbc_testing
