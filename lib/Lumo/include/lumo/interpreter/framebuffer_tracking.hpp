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

#include "lumo/common/rdram_view.hpp"
#include "lumo/configuration/configuration.hpp"
#include "lumo/framebuffers/framebuffer_change_uploader.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {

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
