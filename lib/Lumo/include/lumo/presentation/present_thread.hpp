// The present thread, "Lumo Present": it takes the present requests that the State's screen updates
// push into the present ring and turns each into one or more presented images. A request overtaken by
// a newer one, or made while the window has no area, is skipped; otherwise it waits until the
// workload queue has processed the request's workload, chooses the image to show (the VI
// framebuffer's render target, or one built from the request's RDRAM copy), shows the workload
// thread's in-between frames one after another at the target rate, and releases the request's
// framebuffer changes and its slot.
//
// The GPU side (swap chain, output pass, the UI's draw hook) is behind `PresentBackend`, so the
// thread's order of waits, counters and releases can be driven with fakes; `PresentGPU` is the real
// one.
//
// Threads: the Gfx Thread pushes (through the ring) and waits on the published present id; the
// present thread consumes; the window thread flips `forceRAMPresent`. Lock order inside a request:
// the present mutex, then one of the config, operations, presentation or work mutexes.
// Stopping wakes every wait of the thread, including its waits for in-between frames and for the
// workload counter, and joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/common/vi.hpp"
#include "lumo/configuration/configuration.hpp"
#include "lumo/presentation/frame_generation.hpp"
#include "lumo/workload/present_queue.hpp"

namespace Lumo {

class Inspector;
struct SharedRenderState;
class WorkloadQueue;

// What one request is shown with, read under the shared config mutex.
struct PresentSettings {
    float resolutionScale[2] = {1.0f, 1.0f};
    PresentationMode presentationMode = PresentationMode::SkipBuffering;
    bool removeBlackBorders = true;
    uint32_t filtering = 2;
    uint32_t workloadRate = 0;
    uint32_t targetRate = 0;
    uint32_t sampleCount = 1;
};

// The image drawn into a swap-chain image: nothing (black), the request's source, or an
// interpolation target.
struct PresentImage {
    enum class Kind : uint32_t { None, Source, Interpolation };
    Kind kind = Kind::None;
    uint32_t index = 0;
};

class PresentBackend {
public:
    // What the source choice found.
    struct Source {
        bool hasImage = false;
        // The shown framebuffer is the one the workload thread drew in-between frames for.
        bool presented = false;
    };

    virtual ~PresentBackend() = default;

    // On the present thread, at its start and its end.
    virtual void begin() {}
    virtual void end() {}
    virtual bool needsResize() { return false; }
    // The swap chain is rebuilt after the GPU is idle; false when it is not usable.
    virtual bool resize(uint32_t& width, uint32_t& height) {
        (void)width;
        (void)height;
        return true;
    }
    virtual bool isEmpty() { return false; }
    virtual bool displayTiming() { return false; }
    virtual uint32_t swapChainRefreshRate() { return 0; }
    virtual bool presentWaitSupported() { return false; }
    virtual uint32_t sampleCount() { return 1; }
    // The request's framebuffer operations, performed under the operations mutex.
    virtual void performOperations(PresentRequest& request, FramebufferChangePool& pool,
                                   const PresentSettings& settings) {
        (void)request;
        (void)pool;
        (void)settings;
    }
    // Finds the image to show; `forceRAM` builds it from the request's RDRAM copy. Called with the
    // shared work mutex held.
    // What frame generation is prepared for; a side without a GPU has none.
    virtual FrameGenerationOutput frameGenerationOutput() { return {}; }
    // Whether the generator is ready for this present (the state's `prepare` for this side's output).
    virtual bool prepareFrameGeneration(FrameGenerationState& generation, bool graphicsAPIIsVulkan) {
        return generation.prepare(frameGenerationOutput(), graphicsAPIIsVulkan);
    }
    // Draws the image through the output pass into the generator's input image and records the
    // generator's passes, waiting for them: the number of generated frames, or -1 when nothing could be
    // drawn (the image is then presented as usual).
    virtual int32_t drawFrameGenerationInput(const PresentRequest& request, const PresentImage& image,
                                             const PresentSettings& settings, FrameGenerationState& generation) {
        (void)request;
        (void)image;
        (void)settings;
        (void)generation;
        return -1;
    }
    // Shows generated frame `frame` (the input image itself when `frame` equals `generated`) with the UI
    // over it and presents it, first waiting for the previous present when `waitForPrevious`; false
    // when the swap chain could not take it.
    virtual bool presentGeneratedFrame(FrameGenerationState& generation, uint32_t frame, uint32_t generated,
                                       bool waitForPrevious) {
        (void)generation;
        (void)frame;
        (void)generated;
        (void)waitForPrevious;
        return false;
    }
    virtual Source chooseSource(const PresentRequest& request, bool forceRAM, const PresentSettings& settings) {
        (void)request;
        (void)forceRAM;
        (void)settings;
        return {};
    }
    // Acquires a swap-chain image, draws `image` into it with the UI on top, submits and waits;
    // false when no image could be acquired.
    virtual bool draw(const PresentRequest& request, const PresentImage& image, const PresentSettings& settings) = 0;
    virtual void waitForPresent() {}
    // Presents the image drawn last; false when the swap chain must be rebuilt.
    virtual bool present() = 0;
};

class PresentQueue {
public:
    struct Setup {
        SharedRenderState* shared = nullptr;
        PresentBackend* backend = nullptr;
        // Null: requests do not wait for workloads.
        WorkloadQueue* workloadQueue = nullptr;
        // The window's rate, asked whenever the swap chain changes or the window moves.
        std::function<uint32_t()> detectRefreshRate;
        std::function<bool()> windowMoved;
        bool graphicsAPIIsVulkan = true;
    };

    PresentQueue();
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    // Starts the thread; called once.
    void setup(const Setup& setup);
    // Ends every wait of the thread and joins it; the destructor does it too.
    void stop();

    PresentRing& ring() { return ring_; }
    void waitForCounter(uint64_t target) { ring_.ring.waitForCounter(target); }
    void checkValid() { std::lock_guard lock(presentMutex_); }
    uint64_t presentedId() const { return ring_.ring.counter(); }
    const ProfilingTimer& presentTime() const { return presentTimer_; }
    // Guards `inspector`: held while it is made or destroyed, while the Gfx Thread builds its frame and
    // while the present thread draws and submits an image with it.
    std::recursive_mutex& inspectorMutex() { return inspectorMutex_; }
    // Records the inspector's last frame into the open swap-chain pass, when there is an inspector.
    void drawInspector(tessera::RenderCommandList* commandList);
    // The developer overlay while it is switched on; destroyed with the queue.
    std::unique_ptr<Inspector> inspector;
    // Presents that reached the swap chain (tests and benchmarks).
    uint64_t presents() const { return presents_.load(); }

private:
    void threadLoop();
    void handleRequest(int32_t slot, bool moreQueued);
    void presentRequest(PresentRequest& request);
    // The generated frames of a request after its real image; false when nothing was presented.
    bool presentWithFrameGeneration(const PresentRequest& request, const PresentImage& image,
                                    const PresentSettings& settings, std::unique_lock<std::mutex>& work);
    void skipRequest(const PresentRequest& request);
    void updateRefreshRate(uint32_t lastSwapChainRate);

    Setup setup_;
    PresentRing ring_;
    std::mutex presentMutex_;
    std::recursive_mutex inspectorMutex_;
    std::atomic<bool> running_{false};
    bool swapChainValid_ = false;
    uint32_t lastSwapChainRate_ = 0xFFFFFFFF;
    uint64_t lastPresentTime_ = 0;
    ProfilingTimer presentTimer_{120};
    FrameGenerationState frameGeneration_;
    std::atomic<uint64_t> presents_{0};
    // `presentId` of the last request shown with frame generation.
    uint64_t lastFrameGenerationId_ = 0;
    std::thread thread_;
};

}  // namespace Lumo
