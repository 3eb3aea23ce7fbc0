/*
 * Brings up Vulkan and hands out the objects built on it: an instance first, then a device with
 * its queues and allocator, then the resources, pipelines and sync objects made from that device.
 * Constructors cannot return an error, so they log and leave their handle null, and the two
 * creation functions for interface and device turn that into a null pointer. What the device
 * constructor learns about features and limits is stored in members that the later calls read,
 * above all for ray tracing. Lifetimes nest: device objects go before the device, and the device
 * before its interface.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "tessera/vulkan/vulkan_backend.hpp"
#include "vulkan_failure.hpp"

namespace tessera {

namespace {

// Each name here must be reported by the loader, or the interface constructor gives up before
// creating an instance.
const std::vector<const char*> RequiredInstanceExtensions = {
    VK_KHR_SURFACE_EXTENSION_NAME,
    "VK_KHR_xlib_surface",
};

// SDL may create the window's surface through XCB or Wayland instead of Xlib.
const std::vector<const char*> OptionalInstanceExtensions = {
    "VK_KHR_xcb_surface",
    "VK_KHR_wayland_surface",
};

// A device lacking any of these is refused after it has been picked; the constructor does not go
// back to try another GPU.
const std::vector<const char*> RequiredDeviceExtensions = {
    VK_KHR_SWAPCHAIN_EXTENSION_NAME,
};

// Names found on the device are enabled as they stand. An extension being present does not mean
// its features are, so the constructor also queries feature structures for those whose use depends
// on them.
const std::vector<const char*> OptionalDeviceExtensions = {
    VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME,
    VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME,
    VK_EXT_ROBUSTNESS_2_EXTENSION_NAME,
    VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME,
    VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME,
    VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME,
    VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
    VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
    VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME,
    VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME,
    VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME,
    // Only for the store op it brings, which read-only depth attachments use.
    VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME,
    VK_KHR_PRESENT_ID_EXTENSION_NAME,
    VK_KHR_PRESENT_WAIT_EXTENSION_NAME,
    VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME,
    "VK_KHR_portability_subset",
    // 8-bit index buffers need it; without it they are refused when bound.
    VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME,
};

// Guards debugSettings, which may be written by one thread while another builds an interface.
std::mutex debugSettingsMutex;
// Shared by the whole process and read once per interface, at construction.
VulkanDebugSettings debugSettings;

// Exact, case-sensitive match by linear scan; an empty list gives false.
bool hasExtension(const std::vector<VkExtensionProperties>& extensions, const char* name) {
    for (const VkExtensionProperties& extension : extensions) {
        if (strcmp(extension.extensionName, name) == 0) {
            return true;
        }
    }
    return false;
}

// Higher is better: discrete 4, integrated 3, virtual 2, CPU 1. Type OTHER falls to 0, which
// matters in the device constructor because a score must beat 0 to win without a name match.
uint32_t deviceTypeScore(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return 3;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return 4;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return 1;
        default:
            return 0;
    }
}

// Accepts the five device types this code can map. A driver reporting a newer enum value is left
// out of both the name list and device selection, so the later cast to RenderDeviceType does not
// meet a value from outside this set.
bool isKnownDeviceType(VkPhysicalDeviceType type) {
    return type == VK_PHYSICAL_DEVICE_TYPE_OTHER || type == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ||
           type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU || type == VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU ||
           type == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

// Rounds up to a multiple of 256: 0 stays 0, 1 becomes 256, 256 stays 256 and 257 becomes 512.
// Vulkan requires acceleration structures to start at multiples of 256 within their buffer, so
// sizes rounded this way can be laid end to end.
VkDeviceSize roundUp256(VkDeviceSize value) { return (value + 255) / 256 * 256; }

}  // namespace

// Affects only interfaces constructed afterwards, since each one takes its own copy. The callback
// and user data pointers are copied as pointers, so what they refer to has to outlive the
// interfaces that use them.
void setVulkanDebugSettings(const VulkanDebugSettings& settings) {
    std::lock_guard lock(debugSettingsMutex);
    debugSettings = settings;
}

// VulkanInterface

VulkanInterface::VulkanInterface() {
    // volk must find the Vulkan loader before any vk function pointer can be called. Each early
    // return below leaves the instance null, which is how createVulkanInterface notices the
    // failure.
    VkResult result = volkInitialize();
    if (result != VK_SUCCESS) {
        report_vk_failure("volkInitialize", result);
        return;
    }

    uint32_t extensionCount = 0;
    // Vulkan's usual two-step query: the first call yields the count, the second fills an array of
    // that size.
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> availableExtensions(extensionCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, availableExtensions.data());

    bool missing = false;
    std::vector<const char*> enabledExtensions;
    // The loop runs on after a miss so that the log names each absent extension, not just the
    // first. Pushing a missing name does no harm because the function returns before the list is
    // used.
    for (const char* name : RequiredInstanceExtensions) {
        if (!hasExtension(availableExtensions, name)) {
            platform::log::error(platform::log::Channel::Render, "Missing required extension: {}.", name);
            missing = true;
        }
        enabledExtensions.push_back(name);
    }
    if (missing) {
        platform::log::error(platform::log::Channel::Render,
                             "Unable to create instance. Required extensions are missing.");
        return;
    }
    for (const char* name : OptionalInstanceExtensions) {
        if (hasExtension(availableExtensions, name)) {
            enabledExtensions.push_back(name);
        }
    }

    // Copied under the lock so that the mutex is not held while the instance is created, and so
    // that one consistent set of settings is used to the end of the constructor.
    VulkanDebugSettings debug;
    {
        std::lock_guard lock(debugSettingsMutex);
        debug = debugSettings;
    }

    appInfo = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
    appInfo.pApplicationName = "tessera";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "tessera";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_3;

    VkInstanceCreateInfo createInfo = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    createInfo.pApplicationInfo = &appInfo;

    std::vector<const char*> enabledLayers;
    const char* validationLayer = "VK_LAYER_KHRONOS_validation";
    // These structures are declared outside the validation block because createInfo.pNext may
    // point at them, and through them at syncValidation, when vkCreateInstance runs after that
    // block has ended.
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = {VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    VkValidationFeaturesEXT validationFeatures = {VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    const VkValidationFeatureEnableEXT syncValidation = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    if (debug.validation) {
        uint32_t layerCount = 0;
        vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
        std::vector<VkLayerProperties> layers(layerCount);
        vkEnumerateInstanceLayerProperties(&layerCount, layers.data());
        const bool layerFound = std::any_of(layers.begin(), layers.end(), [&](const VkLayerProperties& layer) {
            return strcmp(layer.layerName, validationLayer) == 0;
        });
        // A missing layer is logged but not fatal: the instance is then created without
        // validation, and enabledLayers stays empty, which later also skips the messenger.
        if (!layerFound) {
            platform::log::error(platform::log::Channel::Render, "Validation layer {} is not available.",
                                 validationLayer);
        } else {
            enabledLayers.push_back(validationLayer);
            enabledExtensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            messengerInfo.messageSeverity =
                VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
            messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                        VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                        VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
            messengerInfo.pfnUserCallback = debug.callback;
            messengerInfo.pUserData = debug.userData;
            if (debug.synchronizationValidation) {
                enabledExtensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
                validationFeatures.enabledValidationFeatureCount = 1;
                validationFeatures.pEnabledValidationFeatures = &syncValidation;
                // Chaining the messenger description into instance creation lets the callback hear
                // messages from vkCreateInstance and vkDestroyInstance themselves, times when no
                // standalone messenger exists. With synchronization validation on, the chain is
                // createInfo, validationFeatures, messengerInfo; otherwise messengerInfo hangs
                // directly off createInfo.
                validationFeatures.pNext = debug.callback != nullptr ? &messengerInfo : nullptr;
                createInfo.pNext = &validationFeatures;
            } else if (debug.callback != nullptr) {
                createInfo.pNext = &messengerInfo;
            }
        }
    }

    createInfo.enabledLayerCount = static_cast<uint32_t>(enabledLayers.size());
    createInfo.ppEnabledLayerNames = enabledLayers.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabledExtensions.size());
    createInfo.ppEnabledExtensionNames = enabledExtensions.data();
    result = vkCreateInstance(&createInfo, nullptr, &instance);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateInstance", result);
        // Reset explicitly, as the null handle is what the destructor and createVulkanInterface
        // test.
        instance = VK_NULL_HANDLE;
        return;
    }

    // Device-level entry points are left to the loader's dispatch, so several devices (and
    // several interfaces) can live side by side.
    volkLoadInstance(instance);

    // The debug utils extension is enabled only together with the layer, so a non-empty layer list
    // also tells that the messenger functions may be called. Failing to create the messenger is
    // logged and the interface remains usable.
    if (!enabledLayers.empty() && debug.callback != nullptr) {
        messengerInfo.pNext = nullptr;
        VkResult messengerResult = vkCreateDebugUtilsMessengerEXT(instance, &messengerInfo, nullptr, &debugMessenger);
        if (messengerResult != VK_SUCCESS) {
            report_vk_failure("vkCreateDebugUtilsMessengerEXT", messengerResult);
            debugMessenger = VK_NULL_HANDLE;
        }
    }

    capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    for (VkPhysicalDevice physicalDevice : physicalDevices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        // Uses the same filter as device selection, so a name listed here can be passed back to
        // createDevice as the preferred one. Two identical GPUs appear as two equal names, and
        // choosing that name picks the first of them.
        if (isKnownDeviceType(properties.deviceType)) {
            deviceNames.emplace_back(properties.deviceName);
        }
    }
}

// The messenger is a child of the instance and has to be destroyed first. Both checks let this run
// after a constructor that stopped early.
VulkanInterface::~VulkanInterface() {
    if (debugMessenger != VK_NULL_HANDLE) {
        vkDestroyDebugUtilsMessengerEXT(instance, debugMessenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) {
        vkDestroyInstance(instance, nullptr);
    }
}

// An unknown or empty preferred name is not an error; the best-scoring device is used instead.
// Null is returned when no device qualifies or creation fails. The device keeps a raw pointer to
// this interface and lives on its Vulkan instance, so the interface must outlive it.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    if (device->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return device;
}

const std::vector<std::string>& VulkanInterface::getDeviceNames() const { return deviceNames; }

const RenderInterfaceCapabilities& VulkanInterface::getCapabilities() const { return capabilities; }

// Checks the handle because the constructor reports failure only through the log. On failure the
// half-built interface is destroyed here, and its destructor copes with null handles.
std::unique_ptr<RenderInterface> createVulkanInterface() {
    auto renderInterface = std::make_unique<VulkanInterface>();
    if (renderInterface->instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    return renderInterface;
}

// Queue families

void chooseVulkanQueueFamilies(const std::vector<VkQueueFamilyProperties>& families, uint32_t familyIndices[3]) {
    // Picks one family per role, in the order graphics, compute, copy. Among families offering the
    // needed flags, the one with the fewest flags wins, which favours dedicated hardware. Say
    // family 0 has graphics, compute, transfer and sparse, family 1 transfer and sparse, family 2
    // compute, transfer and sparse: graphics takes 0, compute takes 2 (three flags against four)
    // and copy takes 1 (two flags), giving {0, 2, 1}.
    const VkQueueFlags requiredFlags[3] = {
        VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_TRANSFER_BIT,
    };
    // Remembers families taken by earlier roles, so that a full tie goes to one not yet in use.
    std::vector<bool> used(families.size(), false);
    for (uint32_t type = 0; type < 3; type++) {
        int best = -1;
        for (uint32_t i = 0; i < families.size(); i++) {
            // All the required bits must be set; a family with only some of them does not qualify.
            if ((families[i].queueFlags & requiredFlags[type]) != requiredFlags[type]) {
                continue;
            }
            if (best < 0) {
                best = static_cast<int>(i);
                continue;
            }
            // Ties on flag count are settled first by the larger queueCount, then by preferring an
            // unused family. If that is equal too, the lower index stays.
            const int bits = std::popcount(families[i].queueFlags);
            const int bestBits = std::popcount(families[best].queueFlags);
            if (bits < bestBits) {
                best = static_cast<int>(i);
            } else if (bits == bestBits) {
                if (families[i].queueCount > families[best].queueCount) {
                    best = static_cast<int>(i);
                } else if (used[best] && !used[i]) {
                    best = static_cast<int>(i);
                }
            }
        }
        // Family 0 stands in when nothing matched, and roles may share a family. The bounds check
        // below keeps an empty family list from being indexed.
        familyIndices[type] = best < 0 ? 0 : static_cast<uint32_t>(best);
        if (familyIndices[type] < used.size()) {
            used[familyIndices[type]] = true;
        }
    }
}

// Assigns a virtual queue to the real queue that currently carries the fewest, and returns that
// queue's index. Loads of {2, 1, 1} give index 1, since only a strictly smaller load replaces the
// current choice. The family must have at least one queue, which holds for those chosen at device
// creation.
uint32_t VulkanQueueFamily::add(VulkanCommandQueue* virtualQueue) {
    uint32_t chosen = 0;
    for (uint32_t i = 1; i < queues.size(); i++) {
        if (queues[i].virtualQueues.size() < queues[chosen].virtualQueues.size()) {
            chosen = i;
        }
    }
    VulkanQueue& queue = queues[chosen];
    // The mutex is made when a queue first gets a user and stays in place after remove, so later
    // users of the same real queue share it.
    if (queue.mutex == nullptr) {
        queue.mutex = std::make_unique<std::mutex>();
    }
    queue.virtualQueues.insert(virtualQueue);
    return chosen;
}

// The caller does not say which real queue was assigned, so the erase is tried on each; it does
// nothing where the pointer is not held.
void VulkanQueueFamily::remove(VulkanCommandQueue* virtualQueue) {
    for (VulkanQueue& queue : queues) {
        queue.virtualQueues.erase(virtualQueue);
    }
}

// VulkanDevice

VulkanDevice::VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface) {
    // Works in stages: pick a GPU, check extensions, query features, create the device, then fill
    // in capabilities. A return before vkCreateDevice succeeds leaves vk null, and createDevice
    // answers with a null pointer.
    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(renderInterface->instance, &deviceCount, nullptr);
    if (deviceCount == 0) {
        platform::log::error(platform::log::Channel::Render, "Unable to find devices that support Vulkan.");
        return;
    }
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(renderInterface->instance, &deviceCount, physicalDevices.data());

    // The comparison is strict, so the first of several equal devices is kept, and a device of
    // type OTHER, scoring 0, can be taken only by name. With an integrated GPU listed before a
    // discrete one, the best score goes 0, 3, 4 and the discrete one wins. If the preferred name
    // is that of the integrated GPU, the loop stops there at once.
    uint32_t bestScore = 0;
    for (VkPhysicalDevice candidate : physicalDevices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(candidate, &properties);
        if (!isKnownDeviceType(properties.deviceType)) {
            continue;
        }
        const uint32_t score = deviceTypeScore(properties.deviceType);
        const bool nameMatches = preferredDeviceName == properties.deviceName;
        // A name match overrides the score, even when a better device was seen before it.
        if (nameMatches || score > bestScore) {
            physicalDevice = candidate;
            description.name = properties.deviceName;
            // The cast relies on RenderDeviceType using the same numbers as the Vulkan enum for
            // the four remaining types; OTHER is mapped by hand.
            description.type = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_OTHER
                                   ? RenderDeviceType::UNKNOWN
                                   : static_cast<RenderDeviceType>(properties.deviceType);
            description.vendor = properties.vendorID;
            description.driverVersion = properties.driverVersion;
            bestScore = score;
            if (nameMatches) {
                break;
            }
        }
    }
    if (physicalDevice == VK_NULL_HANDLE) {
        platform::log::error(platform::log::Channel::Render, "Unable to find a device with the required features.");
        return;
    }

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> availableExtensions(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, availableExtensions.data());

    bool missing = false;
    std::vector<const char*> enabledExtensions;
    // As with the instance, all absent names are logged before giving up.
    for (const char* name : RequiredDeviceExtensions) {
        if (!hasExtension(availableExtensions, name)) {
            platform::log::error(platform::log::Channel::Render, "Missing required extension: {}.", name);
            missing = true;
        }
        enabledExtensions.push_back(name);
    }
    if (missing) {
        platform::log::error(platform::log::Channel::Render,
                             "Unable to create device. Required extensions are missing.");
        return;
    }
    auto extensionPresent = [&](const char* name) { return hasExtension(availableExtensions, name); };
    for (const char* name : OptionalDeviceExtensions) {
        if (extensionPresent(name)) {
            enabledExtensions.push_back(name);
        }
    }

    vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);

    // Query what the device supports, each structure only when its extension is there.
    VkPhysicalDeviceFeatures2 features = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    // Each of these structures serves twice, first to receive what the driver reports and later to
    // tell vkCreateDevice what to enable. They start zeroed, so one that is not queried reads as
    // unsupported.
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES};
    VkPhysicalDeviceScalarBlockLayoutFeatures layoutFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES};
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR};
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR};
    VkPhysicalDeviceRobustness2FeaturesEXT robustnessFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    VkPhysicalDeviceVulkanMemoryModelFeatures memoryModelFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_MEMORY_MODEL_FEATURES};
    VkPhysicalDeviceBufferDeviceAddressFeatures addressFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES};
    VkPhysicalDevicePortabilitySubsetFeaturesKHR portabilityFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR};
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtPipelineFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR};
    VkPhysicalDeviceAccelerationStructureFeaturesKHR rtStructureFeatures = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
    VkPhysicalDeviceIndexTypeUint8FeaturesEXT indexUint8Features = {
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT};

    const bool indexingPresent = extensionPresent(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME);
    const bool layoutPresent = extensionPresent(VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME);
    // Waiting for a present refers to the ID given to it, so the two extensions are of use only
    // together.
    const bool presentWaitPresent =
        extensionPresent(VK_KHR_PRESENT_ID_EXTENSION_NAME) && extensionPresent(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
    const bool robustnessPresent = extensionPresent(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
    // The memory model became core in Vulkan 1.2, so the device's API version is tested instead of
    // an extension name.
    const bool memoryModelPresent = physicalDeviceProperties.apiVersion >= VK_API_VERSION_1_2;
    const bool addressPresent = extensionPresent(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
    const bool portabilityPresent = extensionPresent("VK_KHR_portability_subset");
    const bool rtPresent = extensionPresent(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME) &&
                           extensionPresent(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
    const bool indexUint8Present = extensionPresent(VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME);
    const bool sampleLocationsPresent = extensionPresent(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME);

    // Each structure is put at the head of the chain: adding indexing and then layout gives
    // layout, indexing, null. The chain stores addresses of locals, so they must stay in scope
    // until the query has run.
    void* queryChain = nullptr;
    auto chainQuery = [&](auto& structure) {
        structure.pNext = queryChain;
        queryChain = &structure;
    };
    if (indexingPresent) chainQuery(indexingFeatures);
    if (layoutPresent) chainQuery(layoutFeatures);
    if (presentWaitPresent) {
        chainQuery(presentIdFeatures);
        chainQuery(presentWaitFeatures);
    }
    if (robustnessPresent) chainQuery(robustnessFeatures);
    if (memoryModelPresent) chainQuery(memoryModelFeatures);
    if (addressPresent) chainQuery(addressFeatures);
    if (portabilityPresent) chainQuery(portabilityFeatures);
    if (rtPresent) {
        chainQuery(rtPipelineFeatures);
        chainQuery(rtStructureFeatures);
    }
    if (indexUint8Present) chainQuery(indexUint8Features);
    features.pNext = queryChain;
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features);

    VkPhysicalDeviceProperties2 properties2 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    void* propertiesChain = nullptr;
    // Both are members that later code reads. Resetting them first means that limits stay zero
    // when the extension is absent and the structure is not chained.
    rtPipelineProperties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR};
    sampleLocationProperties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT};
    if (rtPresent) {
        rtPipelineProperties.pNext = propertiesChain;
        propertiesChain = &rtPipelineProperties;
    }
    if (sampleLocationsPresent) {
        sampleLocationProperties.pNext = propertiesChain;
        propertiesChain = &sampleLocationProperties;
    }
    properties2.pNext = propertiesChain;
    vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
    // The results outlive this constructor, so the links that were only needed for the query are
    // removed.
    rtPipelineProperties.pNext = nullptr;
    sampleLocationProperties.pNext = nullptr;

    // Build the creation chain from what is supported; each structure enables all it reported.
    void* createChain = nullptr;
    // Overwrites the pNext left from the query, so a structure not added here drops out of the
    // chain even if it was queried.
    auto chainCreate = [&](auto& structure) {
        structure.pNext = createChain;
        createChain = &structure;
    };
    // Ray tracing counts as supported only if both the pipelines and the structures they trace
    // against can be enabled.
    const bool rtSupported =
        rtPresent && rtPipelineFeatures.rayTracingPipeline && rtStructureFeatures.accelerationStructure;
    if (rtSupported) {
        chainCreate(rtPipelineFeatures);
        chainCreate(rtStructureFeatures);
    }
    // All three bits are needed before descriptor indexing is offered; a device with only some of
    // them is treated as having none, and the structure is not chained.
    const bool indexingSupported = indexingPresent && indexingFeatures.descriptorBindingPartiallyBound &&
                                   indexingFeatures.descriptorBindingVariableDescriptorCount &&
                                   indexingFeatures.runtimeDescriptorArray;
    if (indexingSupported) chainCreate(indexingFeatures);
    const bool layoutSupported = layoutPresent && layoutFeatures.scalarBlockLayout;
    if (layoutSupported) chainCreate(layoutFeatures);
    const bool presentWaitSupported =
        presentWaitPresent && presentIdFeatures.presentId && presentWaitFeatures.presentWait;
    if (presentWaitSupported) {
        chainCreate(presentIdFeatures);
        chainCreate(presentWaitFeatures);
    }
    // When this is false, the end of the constructor creates nullBuffer.
    nullDescriptorSupported = robustnessPresent && robustnessFeatures.nullDescriptor;
    if (nullDescriptorSupported) chainCreate(robustnessFeatures);
    vulkanMemoryModelSupported = memoryModelPresent && memoryModelFeatures.vulkanMemoryModel;
    // The translated shaders synchronise at queue-family scope, never at device scope, so that
    // feature stays off. Shaders written by hand must do the same: an ordinary GLSL atomic is a
    // device-scope one and is invalid on this device.
    if (vulkanMemoryModelSupported) {
        memoryModelFeatures.vulkanMemoryModelDeviceScope = VK_FALSE;
        chainCreate(memoryModelFeatures);
    }
    const bool addressSupported = addressPresent && addressFeatures.bufferDeviceAddress;
    if (addressSupported) chainCreate(addressFeatures);
    // Chained on presence alone: such a device supports only part of Vulkan, and the structure
    // passes back the subset features it reported.
    if (portabilityPresent) chainCreate(portabilityFeatures);
    indexTypeUint8Supported = indexUint8Present && indexUint8Features.indexTypeUint8;
    if (indexTypeUint8Supported) chainCreate(indexUint8Features);
    // Replaces the query chain with the creation chain. The core features inside this structure
    // keep their queried values, so all core features the GPU has are switched on.
    features.pNext = createChain;

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> familyProperties(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, familyProperties.data());
    chooseVulkanQueueFamilies(familyProperties, queueFamilyIndices);

    // Sized to hold every family so it can be indexed by Vulkan's family number. Families that no
    // role uses keep an empty queue list.
    queueFamilies.resize(familyCount);
    std::vector<VkDeviceQueueCreateInfo> queueCreateInfos;
    // Four entries because at most four queues are requested from a family; raising that cap means
    // extending this array as well. It must stay valid until vkCreateDevice.
    static const float priorities[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Walking the families rather than the three roles gives one entry per family even when roles
    // share it. Vulkan does not accept the same family twice in the create list. Roles {0, 0, 1}
    // therefore yield two entries.
    for (uint32_t family = 0; family < familyCount; family++) {
        if (family != queueFamilyIndices[0] && family != queueFamilyIndices[1] && family != queueFamilyIndices[2]) {
            continue;
        }
        // A family with 16 queues gives 4, one with 2 gives 2.
        const uint32_t count = std::min(familyProperties[family].queueCount, 4u);
        VkDeviceQueueCreateInfo queueInfo = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = count;
        queueInfo.pQueuePriorities = priorities;
        queueCreateInfos.push_back(queueInfo);
        queueFamilies[family].queues.resize(count);
    }

    VkDeviceCreateInfo createInfo = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    // Core features travel in the chained VkPhysicalDeviceFeatures2, so pEnabledFeatures must stay
    // null, as Vulkan forbids using both.
    createInfo.pNext = &features;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueCreateInfos.size());
    createInfo.pQueueCreateInfos = queueCreateInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabledExtensions.size());
    createInfo.ppEnabledExtensionNames = enabledExtensions.data();
    VkResult result = vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateDevice", result);
        vk = VK_NULL_HANDLE;
        return;
    }

    // The handles exist only once the device does. Families without requested queues have an empty
    // list and are passed over, as asking for a queue that was not requested is invalid.
    for (uint32_t family = 0; family < familyCount; family++) {
        for (uint32_t i = 0; i < queueFamilies[family].queues.size(); i++) {
            vkGetDeviceQueue(vk, family, i, &queueFamilies[family].queues[i].vk);
        }
    }

    // Told whether buffer addresses were enabled, because memory behind such buffers needs a
    // special allocation flag in Vulkan.
    allocator = std::make_unique<VulkanMemoryAllocator>(physicalDevice, vk, addressSupported);

    capabilities.geometryShader = features.features.geometryShader;
    capabilities.raytracing = rtSupported;
    capabilities.raytracingStateUpdate = false;
    // Zero when the extension is missing, since the structure was reset and left out of the query.
    capabilities.sampleLocations = sampleLocationProperties.sampleLocationSampleCounts != 0;
    capabilities.resolve = true;
    capabilities.descriptorIndexing = indexingSupported;
    capabilities.scalarBlockLayout = layoutSupported;
    capabilities.bufferDeviceAddress = addressSupported;
    capabilities.samplerMirrorClampToEdge = extensionPresent(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME);
    capabilities.presentWait = presentWaitSupported;
    capabilities.displayTiming = extensionPresent(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME);

    const VkPhysicalDeviceMemoryProperties& memoryProperties = allocator->getMemoryProperties();
    // Takes the largest single device-local heap, not the sum: heaps of 8 GiB and 256 MiB give 8
    // GiB. With no such heap the result is 0.
    VkDeviceSize largestHeap = 0;
    for (uint32_t i = 0; i < memoryProperties.memoryHeapCount; i++) {
        if (memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            largestHeap = std::max(largestHeap, memoryProperties.memoryHeaps[i].size);
        }
    }
    // The limit is 512 MiB and the comparison is strict, so a heap of exactly that size gives
    // false.
    capabilities.preferHDR = largestHeap > 0x20000000ull;
    description.dedicatedVideoMemory = largestHeap;

    loadStoreOpNoneSupported = extensionPresent(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME);
    // Either extension brings the "none" store op, but only the first also brings the matching
    // load op, hence two separate flags.
    storeOpNoneSupported = loadStoreOpNoneSupported || extensionPresent(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
    // This comes last because createBuffer passes the partly built device to VulkanBuffer, so the
    // handle, allocator and capabilities have to be in place by then.
    if (!nullDescriptorSupported) {
        RenderBufferDesc nullDesc;
        nullDesc.size = 16;
        nullDesc.heapType = RenderHeapType::DEFAULT;
        nullDesc.flags = RenderBufferFlag::VERTEX;
        nullBuffer = createBuffer(nullDesc);
    }
}

// The order matters: the buffer is released while the allocator and device still exist, then the
// allocator, then the device itself. After a failed constructor the pointers are empty and vk is
// null, so nothing is destroyed. Objects handed out by the create functions must already be gone.
VulkanDevice::~VulkanDevice() {
    nullBuffer.reset();
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDevice(vk, nullptr);
    }
}

// The indices are in the order chooseVulkanQueueFamilies wrote them: graphics, compute, copy. A
// type other than COPY or COMPUTE is sent to the graphics family, which was chosen for supporting
// all three kinds of work.
uint32_t VulkanDevice::queueFamilyIndexFor(RenderCommandListType type) const {
    switch (type) {
        case RenderCommandListType::COPY:
            return queueFamilyIndices[2];
        case RenderCommandListType::COMPUTE:
            return queueFamilyIndices[1];
        default:
            return queueFamilyIndices[0];
    }
}

// This and the create functions below return an object even if its Vulkan handle could not be
// made, so a non-null result is no proof of success. The fence, semaphore and acceleration
// structure constructors, for example, log the error and leave vk null.
std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    return std::make_unique<VulkanShader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

// The second pipeline argument is ignored and a full pipeline is built each time, in line with
// raytracingStateUpdate being reported as false.
std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                       const RenderPipeline*) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<VulkanQueryPool>(this, queryCount);
}

const RenderDeviceCapabilities& VulkanDevice::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& VulkanDevice::getDescription() const { return description; }

// Vulkan keeps separate limits for depth and colour attachments. The three depth formats named
// here use the first; any other format is treated as colour. The answer is the device-wide limit,
// not a query for the exact format.
RenderSampleCounts VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    if (format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8_UINT ||
        format == RenderFormat::D16_UNORM) {
        return physicalDeviceProperties.limits.framebufferDepthSampleCounts;
    }
    return physicalDeviceProperties.limits.framebufferColorSampleCounts;
}

// Ray-tracing build information. Without ray tracing the device has none of these entry points,
// so the calls report that and leave the records untouched.

namespace {
// Returns true when ray tracing is missing, so callers leave on true. The failure is logged under
// the name of the Vulkan call that would have been made.
bool reportRaytracingMissing(const VulkanDevice* device, const char* call) {
    if (device->capabilities.raytracing) {
        return false;
    }
    report_vk_failure(call, VK_ERROR_FEATURE_NOT_PRESENT);
    return true;
}

// A null reference gives 0 and its offset is ignored. Otherwise the offset is added to the start
// of the buffer, so base 0x1000 with offset 0x40 gives 0x1040. The referenced buffer has to be a
// VulkanBuffer, as the cast is unchecked.
VkDeviceAddress bufferAddress(const RenderBufferReference& reference) {
    const VulkanBuffer* buffer = static_cast<const VulkanBuffer*>(reference.ref);
    return buffer == nullptr ? 0 : buffer->getDeviceAddress() + reference.offset;
}
}  // namespace

// Writes one Vulkan geometry record per mesh into buildData, then asks the driver how much memory
// the build needs. Without ray tracing the records, counts and preferences are still filled in,
// with addresses left at zero, and only the two sizes are not written.
void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                             const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                             bool preferFastBuild, bool preferFastTrace) {
    buildInfo.buildData.resize(sizeof(VkAccelerationStructureGeometryKHR) * meshCount);
    auto* geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    // Kept per thread so its memory is reused between calls without locking. It must be cleared,
    // because entry i has to belong to geometry i when the driver reads both arrays.
    thread_local std::vector<uint32_t> primitiveCounts;
    primitiveCounts.clear();
    uint32_t primitiveCount = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        VkAccelerationStructureGeometryKHR geometry = {VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        geometry.flags =
            VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR | (mesh.isOpaque ? VK_GEOMETRY_OPAQUE_BIT_KHR : 0);
        VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        triangles.vertexFormat = toVkFormat(mesh.vertexFormat);
        triangles.vertexStride = mesh.vertexStride;
        // Vulkan wants the highest vertex index, not the count: 24 vertices give 23. The test for
        // zero keeps the unsigned subtraction from wrapping to 4294967295.
        triangles.maxVertex = mesh.vertexCount == 0 ? 0 : mesh.vertexCount - 1;
        if (mesh.indexBuffer.ref != nullptr) {
            triangles.indexType = toVkIndexType(mesh.indexFormat);
        } else {
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
        }
        // Three indices make a triangle, or three vertices when there is no index buffer: 36
        // indices give 12. A remainder is dropped, so 8 vertices give 2.
        const uint32_t meshPrimitives = (mesh.indexBuffer.ref != nullptr ? mesh.indexCount : mesh.vertexCount) / 3;
        primitiveCounts.push_back(meshPrimitives);
        primitiveCount += meshPrimitives;
        if (capabilities.raytracing) {
            triangles.vertexData.deviceAddress = bufferAddress(mesh.vertexBuffer);
            if (mesh.indexBuffer.ref != nullptr) {
                triangles.indexData.deviceAddress = bufferAddress(mesh.indexBuffer);
            }
        }
        geometries[i] = geometry;
    }
    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    if (reportRaytracingMissing(this, "vkGetAccelerationStructureBuildSizesKHR")) {
        return;
    }

    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = (preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
                         (preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = meshCount;
    // Points into buildInfo.buildData, so that vector must not be resized before the size query
    // below.
    geometryInfo.pGeometries = geometries;
    VkAccelerationStructureBuildSizesInfoKHR sizes = {VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    // The driver reads one primitive count for each geometry, in the same order as the records.
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            primitiveCounts.data(), &sizes);
    // A scratch size of 1000 bytes is stored as 1024.
    buildInfo.scratchSize = roundUp256(sizes.buildScratchSize);
    buildInfo.accelerationStructureSize = roundUp256(sizes.accelerationStructureSize);
}

// Writes the instance records into instancesBufferData in the layout the GPU reads, for the caller
// to place in a buffer, then queries the build sizes. As with the bottom level, a device without
// ray tracing still gets the records and counts but no sizes.
void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                          const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                          bool preferFastBuild, bool preferFastTrace) {
    buildInfo.instancesBufferData.resize(sizeof(VkAccelerationStructureInstanceKHR) * instanceCount);
    auto* records = reinterpret_cast<VkAccelerationStructureInstanceKHR*>(buildInfo.instancesBufferData.data());
    for (uint32_t i = 0; i < instanceCount; i++) {
        const RenderTopLevelASInstance& instance = instances[i];
        VkAccelerationStructureInstanceKHR record = {};
        // Copies the 3x4 float matrix, 48 bytes, without transposing it, so the instance must
        // already hold it row by row as Vulkan does.
        memcpy(record.transform.matrix, instance.transform, sizeof(record.transform.matrix));
        // The record packs a 24-bit and an 8-bit field into each 32-bit word. The masks cut values
        // to fit, so an ID of 0x1000005 becomes 5.
        record.instanceCustomIndex = instance.instanceID & 0xFFFFFF;
        record.mask = instance.instanceMask & 0xFF;
        record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
        record.flags = instance.flags & 0xFF;
        record.accelerationStructureReference = capabilities.raytracing ? bufferAddress(instance.bottomLevelAS) : 0;
        records[i] = record;
    }
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    if (reportRaytracingMissing(this, "vkGetAccelerationStructureBuildSizesKHR")) {
        return;
    }

    // All instances form a single geometry, and their number is passed as its primitive count. No
    // instance buffer address is set, because the size query does not read the instance data.
    VkAccelerationStructureGeometryKHR geometry = {VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = (preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
                         (preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    VkAccelerationStructureBuildSizesInfoKHR sizes = {VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            &instanceCount, &sizes);
    buildInfo.scratchSize = roundUp256(sizes.buildScratchSize);
    buildInfo.accelerationStructureSize = roundUp256(sizes.accelerationStructureSize);
}

// Builds the bytes of the shader binding table and the offset, size and stride of its four groups.
// The caller's data is left as it was if ray tracing is missing or the handles cannot be fetched.
// The last two parameters are not used.
void VulkanDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                             const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                             RenderDescriptorSet**, uint32_t) {
    const auto* raytracingPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline);
    if (reportRaytracingMissing(this, "vkGetRayTracingShaderGroupHandlesKHR")) {
        return;
    }
    const uint32_t handleSize = rtPipelineProperties.shaderGroupHandleSize;
    thread_local std::vector<uint8_t> handles;
    // The driver writes the handles tightly packed, so group n starts at handleSize times n. In
    // the table they are spread out to the wider stride, which is why they are copied one by one
    // below.
    handles.resize(static_cast<size_t>(handleSize) * raytracingPipeline->groupCount);
    VkResult result = vkGetRayTracingShaderGroupHandlesKHR(
        vk, raytracingPipeline->vk, 0, raytracingPipeline->groupCount, handles.size(), handles.data());
    if (result != VK_SUCCESS) {
        report_vk_failure("vkGetRayTracingShaderGroupHandlesKHR", result);
        return;
    }

    // An alignment of 0 returns the value unchanged and avoids dividing by zero.
    auto alignTo = [](uint64_t value, uint64_t alignment) {
        return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
    };
    // Rounding to the base alignment last means that a group can start after any number of records
    // and still be aligned relative to the table's start. A 32-byte handle with handle alignment
    // 32 and base alignment 64 gives 32, then 64.
    const uint32_t stride =
        static_cast<uint32_t>(alignTo(alignTo(handleSize, rtPipelineProperties.shaderGroupHandleAlignment),
                                      rtPipelineProperties.shaderGroupBaseAlignment));
    // The two arrays run in parallel, and their order is the order of the groups in the table.
    const RenderShaderBindingGroup* sourceGroups[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup,
                                                       &groups.callable};
    RenderShaderBindingGroupInfo* targetGroups[4] = {&tableInfo.groups.rayGen, &tableInfo.groups.miss,
                                                     &tableInfo.groups.hitGroup, &tableInfo.groups.callable};
    uint64_t total = 0;
    for (uint32_t g = 0; g < 4; g++) {
        RenderShaderBindingGroupInfo& info = *targetGroups[g];
        // Clears values from an earlier use of the same tableInfo, so a group without programs
        // ends up with the default info.
        info = RenderShaderBindingGroupInfo();
        if (sourceGroups[g]->pipelineProgramsCount > 0) {
            // With stride 64 and 1, 2, 3 and 0 programs, ray generation starts at 0, miss at 64
            // and hit groups at 192. The total is 384, and the buffer is then rounded up to 512
            // bytes.
            info.offset = total;
            info.size = static_cast<uint64_t>(stride) * sourceGroups[g]->pipelineProgramsCount;
            info.stride = stride;
            total += info.size;
        }
    }
    // Filled with zeros, so the padding after each handle and any skipped record are defined.
    tableInfo.tableBufferData.assign(roundUp256(total), 0);
    for (uint32_t g = 0; g < 4; g++) {
        for (uint32_t i = 0; i < sourceGroups[g]->pipelineProgramsCount; i++) {
            const uint32_t program = sourceGroups[g]->pipelinePrograms[i].programIndex;
            // A program index beyond the pipeline's groups would read past the fetched handles, so
            // its record stays zero. In the example above, the third hit record is written at 192
            // + 2 * 64 = 320.
            if (program < raytracingPipeline->groupCount) {
                memcpy(tableInfo.tableBufferData.data() + targetGroups[g]->offset + static_cast<uint64_t>(stride) * i,
                       handles.data() + static_cast<size_t>(handleSize) * program, handleSize);
            }
        }
    }
}

// VulkanAccelerationStructure

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice* device,
                                                         const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {
    // Checked first because the creation function is not available without ray tracing; vk is then
    // never assigned here.
    if (reportRaytracingMissing(device, "vkCreateAccelerationStructureKHR")) {
        return;
    }
    VkAccelerationStructureCreateInfoKHR createInfo = {VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR};
    // The structure lives inside the caller's buffer, which this object does not own. The
    // reference must not be null, as it is dereferenced at once, and the buffer has to stay alive
    // while the structure is in use. Vulkan also requires the offset to be a multiple of 256.
    createInfo.buffer = static_cast<const VulkanBuffer*>(desc.buffer.ref)->vk;
    createInfo.offset = desc.buffer.offset;
    createInfo.size = desc.size;
    createInfo.type = desc.type == RenderAccelerationStructureType::TOP_LEVEL
                          ? VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR
                          : VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    VkResult result = vkCreateAccelerationStructureKHR(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateAccelerationStructureKHR", result);
        vk = VK_NULL_HANDLE;
    }
}

// The null check also covers a device without ray tracing, where the destroy function must not be
// called. The backing buffer is left to its owner.
VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
    }
}

// VulkanCommandFence and VulkanCommandSemaphore

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    // No flags are set, so the fence starts unsignalled and a wait on it before any submission
    // would not return by itself.
    VkFenceCreateInfo createInfo = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkResult result = vkCreateFence(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateFence", result);
        vk = VK_NULL_HANDLE;
    }
}

// Vulkan requires that no pending submission still uses the fence at this point; nothing here
// waits for that.
VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFence(device->vk, vk, nullptr);
    }
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    // Without a type structure in pNext, Vulkan creates a binary semaphore, so each signal is
    // consumed by one wait.
    VkSemaphoreCreateInfo createInfo = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkResult result = vkCreateSemaphore(device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateSemaphore", result);
        vk = VK_NULL_HANDLE;
    }
}

// As with the fence, work that signals or waits on the semaphore must have finished, and the
// device must still exist.
VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySemaphore(device->vk, vk, nullptr);
    }
}

}  // namespace tessera
