#include "lumo/inspector/inspector.hpp"

#include <cstdio>

// clang-format off
// volk first: it declares Vulkan's types without prototypes, which the back end's header then uses.
#include "tessera/vulkan/vulkan_backend.hpp"
#include <SDL2/SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_vulkan.h>
#include <imgui.h>
// clang-format on

namespace Lumo {

using namespace tessera;

std::string Inspector::iniPath;

namespace {

// Makes the inspector's context current for the scope and restores the previous one: several
// inspectors (and tests' own contexts) may exist, and ImGui's current context is process-wide.
class CurrentContext {
public:
    explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    ImGuiContext* previous_;
};

}  // namespace

void Inspector::checkVulkanResult(int32_t result) {
    if (result != 0) std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", uint32_t(result));
}

PFN_vkVoidFunction Inspector::loadVulkanFunction(const char* name, void* userData) {
    return vkGetInstanceProcAddr(static_cast<VkInstance>(userData), name);
}

Inspector::Inspector(RenderDevice* device_, RenderSwapChain* swapChain_, UserConfiguration::GraphicsAPI api,
                     SDL_Window* sdlWindow_)
    : device(device_), swapChain(swapChain_), graphicsAPI(api), sdlWindow(sdlWindow_) {
    // The result is only reported by ImGui itself.
    (void)IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    CurrentContext current(context_);
    ImGui::StyleColorsDark();
    try {
        if (sdlWindow != nullptr) platformBackend_ = ImGui_ImplSDL2_InitForVulkan(sdlWindow);
        if (graphicsAPI == UserConfiguration::GraphicsAPI::Vulkan && device != nullptr && swapChain != nullptr) {
            createVulkanBackend();
        }
        // Frames are built without a render back end too; they need the font's atlas all the same.
        if (!renderBackend_) {
            unsigned char* pixels = nullptr;
            int width = 0;
            int height = 0;
            ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        }
    } catch (...) {
        if (renderBackend_) ImGui_ImplVulkan_Shutdown();
        destroyVulkanResources();
        if (platformBackend_) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context_);
        throw;
    }
}

Inspector::~Inspector() {
    {
        CurrentContext current(context_);
        if (renderBackend_) {
            // The present thread waits for every frame it submits before it lets go of the inspector,
            // so nothing the back end made is still in use.
            ImGui_ImplVulkan_Shutdown();
        }
        destroyVulkanResources();
        if (platformBackend_) ImGui_ImplSDL2_Shutdown();
    }
    if (ImGui::GetCurrentContext() == context_) ImGui::SetCurrentContext(nullptr);
    ImGui::DestroyContext(context_);
}

void Inspector::createVulkanBackend() {
    auto* vulkanDevice = static_cast<VulkanDevice*>(device);
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain);
    VkInstance instance = vulkanDevice->renderInterface->instance;
    ImGui_ImplVulkan_LoadFunctions(&Inspector::loadVulkanFunction, instance);

    destroyVulkanResources();
    vulkanResources = std::make_unique<VulkanResources>();
    vulkanResources->device = vulkanDevice->vk;
    const VkFormat colorFormat = toVkFormat(vulkanSwapChain->format);
    // Null when it cannot be made; the back end then reports what fails through its callback.
    vulkanResources->renderPass =
        createRenderPass(vulkanDevice, &colorFormat, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
    // The font's set and one per texture preview, freed one by one.
    VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kDescriptorSets};
    VkDescriptorPoolCreateInfo poolInfo = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = kDescriptorSets;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(vulkanDevice->vk, &poolInfo, nullptr, &pool) != VK_SUCCESS) pool = VK_NULL_HANDLE;
    vulkanResources->descriptorPool = pool;

    VulkanCommandQueue* queue = vulkanSwapChain->commandQueue;
    ImGui_ImplVulkan_InitInfo info = {};
    info.Instance = instance;
    info.PhysicalDevice = vulkanDevice->physicalDevice;
    info.Device = vulkanDevice->vk;
    info.QueueFamily = queue->familyIndex;
    info.Queue = queue->queue->vk;
    info.DescriptorPool = vulkanResources->descriptorPool;
    info.Subpass = 0;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = [](VkResult result) { checkVulkanResult(int32_t(result)); };
    renderBackend_ = ImGui_ImplVulkan_Init(&info, vulkanResources->renderPass);
    if (renderBackend_) uploadFont();
}

void Inspector::uploadFont() {
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain);
    std::unique_ptr<RenderCommandList> list = vulkanSwapChain->commandQueue->createCommandList();
    std::unique_ptr<RenderCommandFence> fence = device->createCommandFence();
    list->begin();
    ImGui_ImplVulkan_CreateFontsTexture(static_cast<VulkanCommandList*>(list.get())->vk);
    list->end();
    const RenderCommandList* lists[] = {list.get()};
    vulkanSwapChain->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    vulkanSwapChain->commandQueue->waitForCommandFence(fence.get());
    ImGui_ImplVulkan_DestroyFontUploadObjects();
}

void Inspector::destroyVulkanResources() {
    if (vulkanResources == nullptr) return;
    if (vulkanResources->renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(vulkanResources->device, vulkanResources->renderPass, nullptr);
    }
    if (vulkanResources->descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(vulkanResources->device, vulkanResources->descriptorPool, nullptr);
    }
    vulkanResources.reset();
}

void Inspector::setIniPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    iniPath.assign(text.begin(), text.end());
    CurrentContext current(context_);
    ImGui::GetIO().IniFilename = iniPath.c_str();
}

void Inspector::newFrame() {
    mutex.lock();
    ImGui::SetCurrentContext(context_);
    if (platformBackend_) ImGui_ImplSDL2_NewFrame();
    if (renderBackend_) ImGui_ImplVulkan_NewFrame();
    ImGui::NewFrame();
}

void Inspector::endFrame() {
    ImGui::Render();
    mutex.unlock();
}

void Inspector::draw(RenderCommandList* commandList) {
    std::lock_guard lock(mutex);
    CurrentContext current(context_);
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData == nullptr || !renderBackend_ || commandList == nullptr) return;
    auto* list = static_cast<VulkanCommandList*>(commandList);
    // The back end records into the open pass; a list whose framebuffer is set but whose pass is not
    // open yet (nothing drawn since) gets it opened as the list itself would.
    if (list->activeRenderPass == VK_NULL_HANDLE) {
        const VulkanFramebuffer* framebuffer = list->targetFramebuffer;
        if (framebuffer == nullptr) return;
        VkRenderPassBeginInfo beginInfo = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        beginInfo.renderPass = framebuffer->renderPass;
        beginInfo.framebuffer = framebuffer->vk;
        beginInfo.renderArea = {{0, 0}, {framebuffer->width, framebuffer->height}};
        vkCmdBeginRenderPass(list->vk, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
        list->activeRenderPass = framebuffer->renderPass;
    }
    ImGui_ImplVulkan_RenderDrawData(drawData, list->vk);
    // The back end bound its own pipeline and sets: the list's record of what is bound is stale.
    list->activeGraphicsPipelineLayout = nullptr;
}

bool Inspector::handleEvent(const SDL_Event* event) {
    CurrentContext current(context_);
    if (!platformBackend_ || !ImGui_ImplSDL2_ProcessEvent(event)) return false;
    const ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

}  // namespace Lumo
