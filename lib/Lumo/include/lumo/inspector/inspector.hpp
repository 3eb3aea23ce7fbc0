// The renderer's developer overlay host: a Dear ImGui context bound to the renderer's SDL window and
// swap chain. The game editor and the debugger build their widgets between `newFrame` and `endFrame`;
// the present thread then records the finished frame into the swap-chain pass with `draw`. Window
// events reach ImGui through `handleEvent`, which tells whether ImGui took them.
//
// This build has the SDL2 platform back end and the Vulkan render back end only: a graphics API
// other than Vulkan still gives a working ImGui frame, but `draw` records nothing.
//
// Threads: `mutex` is held from `newFrame` to `endFrame` and during `draw`; the caller holds the
// present queue's inspector mutex around all of them and around construction and destruction, so
// that one inspector's context is current on one thread at a time. Lock order: the present queue's
// inspector mutex, then `mutex`, then the renderer's shared-state mutex.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "lumo/configuration/configuration.hpp"
#include "tessera/render_interface.hpp"

struct ImGuiContext;
struct SDL_Window;
typedef union SDL_Event SDL_Event;
typedef struct VkDevice_T* VkDevice;
typedef struct VkRenderPass_T* VkRenderPass;
typedef struct VkDescriptorPool_T* VkDescriptorPool;
typedef void (*PFN_vkVoidFunction)(void);

namespace Lumo {

class Inspector {
public:
    struct VulkanResources {
        VkDevice device = nullptr;
        VkRenderPass renderPass = nullptr;
        VkDescriptorPool descriptorPool = nullptr;
    };

    // Sets of the descriptor pool: the font and the texture previews the debugger shows.
    static constexpr uint32_t kDescriptorSets = 64;

    // A null SDL window gives no platform back end (this build has no other); `api` Vulkan gives the
    // Vulkan render back end on the device and the swap chain's queue, with the font uploaded.
    Inspector(tessera::RenderDevice* device, tessera::RenderSwapChain* swapChain, UserConfiguration::GraphicsAPI api,
              SDL_Window* sdlWindow);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // ImGui keeps its window layout in this file; the path outlives every context.
    void setIniPath(const std::filesystem::path& path);
    // Locks `mutex` and starts a frame; `endFrame` on the same thread builds the draw data and unlocks.
    void newFrame();
    void endFrame();
    // Records the last finished frame into the list, inside the swap-chain pass (opened here when the
    // list has none open); nothing before the first `endFrame` or without a render back end.
    void draw(tessera::RenderCommandList* commandList);
    // True when ImGui consumed the event: mouse events while it wants the mouse, key events while it
    // wants the keyboard; never text input.
    bool handleEvent(const SDL_Event* event);
    // Whether `draw` records anything at all.
    bool hasRenderBackend() const { return renderBackend_; }
    ImGuiContext* context() const { return context_; }

    // Prints "ImGui Vulkan Backend failed with error code 0x%X.\n" for a non-zero result.
    static void checkVulkanResult(int32_t result);
    // Resolves a Vulkan entry point on the instance passed as user data.
    static PFN_vkVoidFunction loadVulkanFunction(const char* name, void* userData);

    tessera::RenderDevice* device = nullptr;
    tessera::RenderSwapChain* swapChain = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    SDL_Window* sdlWindow = nullptr;
    std::unique_ptr<VulkanResources> vulkanResources;
    std::mutex mutex;

    // Shared by all inspectors: ImGui's ini file name points into it.
    static std::string iniPath;

private:
    void createVulkanBackend();
    void uploadFont();
    void destroyVulkanResources();

    ImGuiContext* context_ = nullptr;
    bool platformBackend_ = false;
    bool renderBackend_ = false;
};

}  // namespace Lumo
