// The State's framebuffer side over a FramebufferManager: closed pairs register the images they drew
// (size, drawn bytes, write time), and texture loads record which TMEM words now hold pixels of
// which of those images, asking for a GPU tile copy of the rectangle a load reads so that draws can
// sample what the GPU drew instead of RDRAM that does not hold it yet. Draws that read such a copy
// in another pixel size or format get a converted copy, one per distinct request and frame.
//
// Gfx Thread only, like the State that calls it; the manager must outlive the tracker. Tile-copy
// requests wait in `pendingOperations` and are handed to the next pair that closes, whose start
// operations create them before its draws run. Nothing here fails: a load that maps onto no
// rectangle of a framebuffer only marks its TMEM words as loaded from one. Bytes the CPU wrote into a
// framebuffer the GPU drew are found by hashing and brought onto the GPU through the uploader; without
// one nothing is uploaded and the RDRAM bytes alone are shown.
#pragma once

#include <cstdint>
#include <vector>

#include "lumo/configuration.hpp"
#include "lumo/framebuffer_manager.hpp"
#include "lumo/rdram_view.hpp"
#include "lumo/state.hpp"
#include "lumo/workload.hpp"

namespace Lumo {

// The framebuffer worker's side of a CPU write (GPUFramebufferChangeUploader on the GPU; tests
// record the calls).
class FramebufferChangeUploader {
public:
    virtual ~FramebufferChangeUploader() = default;
    // The image the VI shows: converts its RDRAM into changes, appends the operations that write them
    // onto its targets, and performs them before returning.
    virtual void uploadAndPerform(Framebuffer& framebuffer, std::vector<FramebufferOperation>& operations) = 0;
    // Converts the RDRAM of framebuffers the CPU changed into changes of the workload being recorded and
    // appends the operations that write them; framebuffers rewritten too much to patch are listed in
    // `discarded` instead, to be dropped.
    virtual void uploadChanges(Workload& workload, const std::vector<Framebuffer*>& changed,
                               std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discarded) = 0;
};

class ManagedFramebufferTracker : public FramebufferTracker {
public:
    ManagedFramebufferTracker(FramebufferManager& manager, const EmulatorConfiguration& config, RDRAMView rdram,
                              FramebufferChangeUploader* uploader = nullptr)
        : manager_(manager), config_(config), rdram_(rdram), uploader_(uploader) {}

    void trackLoad(const LoadTracking& load) override;
    bool canLoadFromFramebuffer(uint32_t start, uint32_t end, uint32_t lineWidth, uint32_t height) override;
    void uploadChangedFramebuffers(Workload& workload, uint32_t pairIndex) override;
    void pairClosed(FramebufferPair& pair, FramebufferPair* previous) override;
    TileCopy findTileCopyInTMEM(const TileLookup& lookup) override;
    bool uploadCPUChanges(uint32_t address, uint32_t width, uint8_t siz,
                          std::vector<FramebufferOperation>& operations) override;
    uint64_t reinterpretTileCopy(const Reinterpretation& request,
                                 std::vector<FramebufferOperation>& operations) override;
    bool hasPendingWork() const override { return !pendingOperations.empty() || !discardedAddresses.empty(); }
    void takePendingWork(FramebufferPair& pair) override;
    void frameSubmitted() override;

    // Links the GPU side once it exists; null uploads nothing.
    void setUploader(FramebufferChangeUploader* uploader) { uploader_ = uploader; }

    std::vector<FramebufferOperation> pendingOperations;
    std::vector<uint32_t> discardedAddresses;

private:
    void trackTileCopy(const LoadTracking& load);

    FramebufferManager& manager_;
    const EmulatorConfiguration& config_;
    RDRAMView rdram_;
    FramebufferChangeUploader* uploader_;
    std::vector<TMEMRegion*> regions_;
    std::vector<Framebuffer*> changed_;
};

}  // namespace Lumo
