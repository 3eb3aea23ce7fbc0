// The present thread's GPU side over the renderer's objects: the swap chain with one framebuffer and
// one release semaphore per image, the output pass, and the UI's draw hook on top of every image.
// The source image is the render target of the framebuffer the VI shows, or a target filled from the
// request's RDRAM copy when no target holds it (or when RDRAM is forced).
//
// Present thread only, apart from construction and destruction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/presentation/present_resources.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/presentation/render_hooks.hpp"
#include "lumo/workload/framebuffer_change.hpp"

namespace Lumo {

class RenderTarget;
class RenderTargetManager;
class RenderWorker;
class ShaderLibrary;
struct SharedRenderState;

class PresentGPU : public PresentBackend {
public:
    struct Setup {
        tessera::RenderDevice* device = nullptr;
        tessera::RenderSwapChain* swapChain = nullptr;
        // The format the swap chain's images were made with.
        tessera::RenderFormat swapChainFormat = tessera::RenderFormat::B8G8R8A8_UNORM;
        RenderWorker* worker = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        SharedRenderState* shared = nullptr;
        // The State's framebuffer records (read with the work mutex held).
        FramebufferManager* framebufferManager = nullptr;
        RenderTargetManager* renderTargetManager = nullptr;
        RenderHooks hooks;
        // Drawn over the UI on every image, inside the swap-chain pass: the developer overlay.
        std::function<void(tessera::RenderCommandList*)> overlay;
    };

    explicit PresentGPU(const Setup& setup);
    ~PresentGPU() override;

    void begin() override;
    void end() override;
    bool needsResize() override;
    bool resize(uint32_t& width, uint32_t& height) override;
    bool isEmpty() override;
    bool displayTiming() override;
    uint32_t swapChainRefreshRate() override;
    bool presentWaitSupported() override;
    uint32_t sampleCount() override;
    void performOperations(PresentRequest& request, FramebufferChangePool& pool,
                           const PresentSettings& settings) override;
    Source chooseSource(const PresentRequest& request, bool forceRAM, const PresentSettings& settings) override;
    FrameGenerationOutput frameGenerationOutput() override;
    int32_t drawFrameGenerationInput(const PresentRequest& request, const PresentImage& image,
                                     const PresentSettings& settings, FrameGenerationState& generation) override;
    bool presentGeneratedFrame(FrameGenerationState& generation, uint32_t frame, uint32_t generated,
                               bool waitForPrevious) override;
    bool draw(const PresentRequest& request, const PresentImage& image, const PresentSettings& settings) override;
    void waitForPresent() override;
    bool present() override;

private:
    void ensureSemaphores();
    void ensureFramebuffers();
    RenderTarget* buildFromRAM(const PresentRequest& request);
    // Moves the `displayed` flag among the fully redrawn framebuffers (work and render-target mutexes
    // held); the framebuffer to show, which may be a newer one than `selected`.
    Framebuffer* markDisplayed(const PresentRequest& request, Framebuffer* selected, const PresentSettings& settings);
    // The VI of a new request, with the width of the framebuffer shown for it.
    void rememberVI(const PresentRequest& request, uint32_t width);
    // Resolves or downsamples the image's render target on the open command list, fills the output
    // pass's parameters and records its bloom passes; the pass's input, or null when there is none.
    tessera::RenderTexture* preparePassInput(const PresentRequest& request, const PresentImage& image,
                                             const PresentSettings& settings, PresentPassParams& params);
    // Records the picture into `target` through `framebuffer` on the open command list: the pass's input,
    // then the cleared target with the output pass over it.
    void recordPicture(tessera::RenderCommandList* list, tessera::RenderTexture* target,
                       tessera::RenderFramebuffer* framebuffer, const PresentRequest& request,
                       const PresentImage& image, const PresentSettings& settings);

    Setup setup_;
    std::unique_ptr<tessera::RenderCommandSemaphore> acquireSemaphore_;
    std::vector<std::unique_ptr<tessera::RenderCommandSemaphore>> releaseSemaphores_;
    std::vector<std::unique_ptr<tessera::RenderFramebuffer>> framebuffers_;
    PresentResources resources_;
    Framebuffer ramFramebuffer_;
    FramebufferChangePool ramChangePool_;
    RenderTarget* source_ = nullptr;
    uint32_t imageIndex_ = 0;
    // The VIs of the latest new requests.
    VIHistory viHistory_;
};

}  // namespace Lumo
