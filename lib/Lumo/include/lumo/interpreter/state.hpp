// The hub of display-list interpretation: owns the RSP and RDP halves, the pending draw call with its
// change mask, the display-list return stack and the values the extended commands set for one frame,
// and records every frame into the workload that its frame sink hands it. At the RDP's full sync the
// frame is closed and handed to the sink, and the next workload is begun.
//
// Gfx Thread only, no locks. The State reaches RDRAM only through its bounded view. Two services of
// the GPU side are reached through small interfaces so the interpreter can be driven without a GPU:
// the frame sink (the workload ring and submission) and the framebuffer tracker (the framebuffer
// manager and TMEM tracking). Without a sink frames are dropped; the tracker is the State's own, over
// its own framebuffer manager, unless the owner links another, and it uploads CPU writes into
// framebuffers only once the owner gives it an uploader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/common/rdram_view.hpp"
#include "lumo/common/vi.hpp"
#include "lumo/configuration/configuration.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/interpreter/gbi.hpp"
#include "lumo/interpreter/rdp.hpp"
#include "lumo/interpreter/rsp.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/draw_call.hpp"
#include "lumo/workload/draw_finalization.hpp"
#include "lumo/workload/frame_sink.hpp"
#include "lumo/workload/framebuffer_pair.hpp"
#include "lumo/workload/submission_gpu.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {

class FramebufferManager;
class GameEditor;
class Interpreter;
class ManagedFramebufferTracker;
struct PresentRing;
class WorkloadQueue;

// What the State asks of the framebuffer side while recording.
class FramebufferTracker {
public:
    struct TileCopy {
        bool found = false;
        uint64_t id = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        bool reinterpret = false;
        uint8_t siz = 0;
        uint8_t fmt = 0;
        bool fromFramebuffer = false;
    };

    // One texture load's effect on the TMEM words it fills: the tracker forgets what those words
    // held and, for tile and block loads from a tracked framebuffer, records which framebuffer
    // pixels they now hold (TLUT loads never get a tile copy). `lineWidth` and `height` are 0 for
    // block loads.
    struct LoadTracking {
        LoadOperationType type = LoadOperationType::Tile;
        uint32_t tmemStart = 0;
        uint32_t tmemWords = 0;
        uint32_t mask = 511;
        uint32_t start = 0;  // RDRAM [start, end)
        uint32_t end = 0;
        uint32_t lineWidth = 0;
        uint32_t height = 0;
        bool split = false;
    };

    virtual ~FramebufferTracker() = default;
    virtual void trackLoad(const LoadTracking& load) { (void)load; }
    // The CPU wrote into the framebuffer at this address that the GPU drew (its RDRAM no longer hashes
    // as stored): the tracker appends the operations that bring the writes onto the GPU, performs
    // them, and tells whether they wrote changes.
    virtual bool uploadCPUChanges(uint32_t address, uint32_t width, uint8_t siz,
                                  std::vector<FramebufferOperation>& operations) {
        (void)address;
        (void)width;
        (void)siz;
        (void)operations;
        return false;
    }
    // Whether a tracked framebuffer holds the RDRAM of a tile load, as a framebuffer tile.
    virtual bool canLoadFromFramebuffer(uint32_t start, uint32_t end, uint32_t lineWidth, uint32_t height) {
        (void)start;
        (void)end;
        (void)lineWidth;
        (void)height;
        return false;
    }
    // RDRAM may have changed under the framebuffers since the GPU last wrote them: the tracker keeps
    // snapshots of their bytes in the workload (at pair index `pairIndex`) and queues the upload of
    // those the CPU changed for the next pair that closes.
    virtual void uploadChangedFramebuffers(Workload& workload, uint32_t pairIndex) {
        (void)workload;
        (void)pairIndex;
    }
    // A pair was closed: the tracker brings its framebuffers up to date and sets the pair's
    // colour-changed and depth-changed flags. `previous` is the pair closed before it in the same
    // frame, or null.
    virtual void pairClosed(FramebufferPair& pair, FramebufferPair* previous) {
        (void)pair;
        (void)previous;
    }
    // A tile copy that a draw reads in another pixel size or format than the copy's: how the draw
    // reads it, and the copy's size as the draw counts it.
    struct Reinterpretation {
        uint64_t sourceId = 0;
        uint8_t srcSiz = 0;
        uint8_t srcFmt = 0;
        uint8_t dstSiz = 0;
        uint8_t dstFmt = 0;
        uint8_t ulScaleS = 1;
        uint8_t ulScaleT = 1;
        int32_t texelShift[2] = {0, 0};
        uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        uint64_t tlutHash = 0;
        int32_t tlutType = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    // The tile copy that holds the converted copy: the one an equal request of this frame already
    // got, or a new one whose conversion is appended to `operations` (the start operations of the
    // pair that draws with it). 0 when nothing converts tile copies.
    virtual uint64_t reinterpretTileCopy(const Reinterpretation& request,
                                         std::vector<FramebufferOperation>& operations) {
        (void)request;
        (void)operations;
        return 0;
    }
    // Tile copies and uploads asked for since the last pair closed, and framebuffers to drop: they
    // wait for the next pair, or, at the end of a frame, go to its last pair.
    virtual bool hasPendingWork() const { return false; }
    virtual void takePendingWork(FramebufferPair& pair) { (void)pair; }
    // The frame was handed over: what was tracked per frame starts over.
    virtual void frameSubmitted() {}
    // The TMEM words a draw's tile reads and how it reads them.
    struct TileLookup {
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t lineWidth = 0;  // texels per TMEM line
        uint8_t siz = 0;
        uint8_t fmt = 0;
        bool checkUpperHalf = false;  // colour-indexed: the palette in the upper half counts too
        uint32_t palette = 0;
    };
    // What the tile's TMEM words hold: a tile copy, and whether they came from a framebuffer.
    virtual TileCopy findTileCopyInTMEM(const TileLookup& lookup) {
        (void)lookup;
        return {};
    }
};

// One flat record per sampled tile of a draw, beside the RDPTile the shaders read.
class State {
public:
    static constexpr uint32_t kReturnStackLimit = 4096;
    static constexpr uint64_t kCommandLimitPerTask = 4u << 20;

    State(RDRAMView rdram, uint32_t* miInterruptRegister, std::function<void()> checkInterrupts);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Links set once by the owner; the sink must outlive the State.
    void setFrameSink(FrameSink* sink);
    void setFramebufferTracker(FramebufferTracker* tracker) { framebufferTracker_ = tracker; }
    FramebufferTracker& framebufferTracker() { return *framebufferTracker_; }
    // The interpreter's framebuffer records and the tracker over them that the State uses unless
    // another is linked; the owner gives that tracker its GPU uploader.
    FramebufferManager& framebufferManager() { return *framebufferManager_; }
    ManagedFramebufferTracker& ownFramebufferTracker() { return *ownTracker_; }
    void setTextureReplacements(TextureReplacements* replacements) { textureReplacements_ = replacements; }
    void setRasterShaderSubmitter(RasterShaderSubmitter* shaders) { rasterShaders_ = shaders; }
    void setSubmissionGPU(SubmissionGPU* gpu) { submissionGPU_ = gpu; }
    // The preset maps (edited on this thread) and the draw-call preset library; either may be null.
    void setPresets(const PresetMaps* presets, PresetLibrary* library) {
        presets_ = presets;
        presetLibrary_ = library;
    }
    TextureReplacements* textureReplacements() const { return textureReplacements_; }
    void setInterpreter(Interpreter* interpreter) { interpreter_ = interpreter; }
    Interpreter* interpreter() const { return interpreter_; }

    void raiseDPInterrupt();
    void raiseSPInterrupt();
    // False when the stack is full: the caller ends the list rather than lose the way back.
    bool pushReturnAddress(uint32_t address);
    // The calling command's address, or nothing when the stack is empty.
    std::optional<uint32_t> popReturnAddress();

    void setRefreshRate(uint16_t rate) { refreshRate = rate; }
    void setRenderToRAM(int8_t value) { renderToRAM = value; }
    void setFramebufferFactor(float factor) { framebufferFactor = factor; }
    void setExtendedAddressing(bool value) { extendedAddressing = value; }
    void setTexcoordWrap(int32_t s, int32_t t);
    void enableExtendedGBI(uint8_t opcode);
    void disableExtendedGBI();

    // Draw-call recording.
    void markAttribute(DrawAttribute attribute) { drawAttributes.set(attribute); }
    bool flushDrawCallIfChanged() {
        if (!drawAttributes.any()) return false;
        flushDrawCall();
        return true;
    }
    void updateDrawCall();
    void flushDrawCall();
    void flushFramebufferPair(FlushReason reason);
    // At the start of each display list and RDP stream, while a render to RAM may have left framebuffers
    // that the CPU has since changed.
    void uploadChangedFramebuffers();
    // The draws of one 2D background command, kept under its key (the image's replacement hash) so
    // the editor can find them; a key of 0 opens nothing.
    void beginS2DCommand(uint64_t key);
    void endS2DCommand();

    // The full sync: closes the frame, hands it to the sink and begins the next one.
    void submitFrame();
    // The hash under which the texture cache knows the palette a colour-indexed tile of this pixel
    // size reads from TMEM: XXH3-64 of the palette's bytes, then their TMEM offset and length (two
    // bytes each, little-endian). A 4-bit tile's palette is its sixteen entries and the next
    // sixteen, an 8-bit tile's the whole upper half.
    static uint64_t paletteHash(const std::array<uint8_t, 4096>& tmem, uint8_t siz, uint8_t palette);
    // A VI tick (or, with earlyPresent, a frame that drew what the VI shows): keeps the VI history and
    // pushes a present request when something visible changed; re-presents the last frame while the
    // debugger is paused.
    void updateScreen(const VI& vi, bool earlyPresent);
    void setPresentRing(PresentRing* ring) { presentRing_ = ring; }
    void setWorkloadQueue(WorkloadQueue* queue) { workloadQueue_ = queue; }

    Workload& workload() { return *workload_; }
    FramebufferPair& currentPair() { return workload_->fbPairs[workload_->currentFramebufferPairIndex()]; }
    const GBI* currentGBI() const;

    RDRAMView rdram;
    uint32_t* miInterruptRegister;
    std::function<void()> checkInterrupts;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    UserConfiguration userConfig;
    // Of the render targets, read when draws are finalised.
    bool usesHDR = false;
    uint32_t msaaLog2 = 0;

    uint64_t submissionFrame = 0;
    DrawCall drawCall;
    DrawAttributes drawAttributes = DrawAttributes::fromMask(DrawAttributes::kAllChanged);
    std::vector<uint32_t> displayListStack;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    VI lastVI;
    VIHistory viHistory;
    ProfilingTimer displayListCPUTimer{120};
    ProfilingTimer screenUpdateCPUTimer{120};
    ProfilingTimer viChangeTimer{120};
    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;
    uint64_t lastFramebufferHash = 0;
    // Set after a frame rendered to RAM: the next list looks for framebuffers the CPU changed.
    bool checkFramebufferRAM = true;
    uint32_t unchangedVICount = 0;
    // The debugger's pause and view settings, selection and free camera. The view settings and the free
    // camera travel with every workload pushed or re-run, and the viewed pair's image with every
    // present request.
    Debugger debugger;
    // The ring index of the last workload submitted: the editors read that slot.
    uint32_t workloadIndex = 0;
    // The developer window, linked by the application in developer mode; drawn after each display
    // list and, while the debugger is paused, on each screen update the runtime asks for.
    GameEditor* gameEditor = nullptr;
    void drawGameEditor();

    float texcoordWrap[2] = {8092.0f, 8092.0f};
    uint16_t refreshRate = 0xFFFF;
    int8_t renderToRAM = -1;
    bool vertexTestActive = false;
    float framebufferFactor = 1.0f;
    bool extendedAddressing = false;

private:
    // The debugger's settings as a workload carries them.
    void copyDebuggerInto(Workload& w) const;
    void resetDrawCall();
    void resetFrameValues();
    void updateTiles();

    // The texture pass's part that needs no GPU: TMEM filled load by load in command order, and every
    // draw's read of a tile copy in another format queued as a conversion before its pair.
    void replayLoadsAndReinterpret(Workload& w);

    FrameSink* sink_ = nullptr;
    FramebufferTracker* framebufferTracker_ = nullptr;
    std::unique_ptr<FramebufferManager> framebufferManager_;
    std::unique_ptr<ManagedFramebufferTracker> ownTracker_;
    Interpreter* interpreter_ = nullptr;
    TextureReplacements* textureReplacements_ = nullptr;
    RasterShaderSubmitter* rasterShaders_ = nullptr;
    SubmissionGPU* submissionGPU_ = nullptr;
    PresentRing* presentRing_ = nullptr;
    WorkloadQueue* workloadQueue_ = nullptr;
    const PresetMaps* presets_ = nullptr;
    PresetLibrary* presetLibrary_ = nullptr;
    Workload* workload_ = nullptr;
    // Until a sink is set, frames are recorded into this one and dropped at the full sync.
    std::unique_ptr<Workload> ownWorkload_;
    uint64_t loadOperationsSeen_ = 0;
    S2DCommand s2dMarker_;
};

}  // namespace Lumo
