// CPU writes into framebuffers the GPU drew, brought onto the GPU through the State: at a screen
// update of the shown image and at the start of a display list after a frame rendered to RAM.
#include "lumo/framebuffers/framebuffer_change_uploader.hpp"

#include <gtest/gtest.h>

#include "interpreter/display_list_fixture.hpp"
#include "lumo/interpreter/framebuffer_tracking.hpp"
#include "lumo/workload/present_queue.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using testing::InterpreterHarness;
using testing::KeepingSink;
using testing::ListWriter;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kImage = 0x80000;
constexpr uint32_t kList = 0x100;

// RGBA 5551 words and the RGBA8 texels a target holds for them (little-endian R, G, B, A).
constexpr uint16_t kRed = 0xF801, kGreen = 0x07C1, kBlue = 0x003F, kWhite = 0xFFFF, kBlack = 0x0001;
uint32_t texelOf(uint16_t word) {
    switch (word) {
        case kRed:
            return 0xFF0000FFu;
        case kGreen:
            return 0xFF00FF00u;
        case kBlue:
            return 0xFFFF0000u;
        case kWhite:
            return 0xFFFFFFFFu;
        default:
            return 0xFF000000u;
    }
}
// A diagonal pattern: rows or columns placed wrong, or bytes swapped, change it.
uint16_t patternAt(uint32_t x, uint32_t y) {
    constexpr uint16_t kColors[4] = {kRed, kGreen, kBlue, kWhite};
    return kColors[(x + y) % 4];
}

class FramebufferChangeUpload : public testing::LumoWorkerTest {
protected:
    InterpreterHarness h;
    RenderTargetManager targets;
    PresentRing present;
    std::unique_ptr<GPUFramebufferChangeUploader> uploader;

    void SetUp() override {
        LumoWorkerTest::SetUp();
        GPUFramebufferChangeUploader::Links links;
        links.manager = &h.state.framebufferManager();
        links.worker = worker.get();
        links.library = library.get();
        links.targets = &targets;
        links.presentPool = &present.changePool;
        links.rdram = h.ram.view();
        links.frame = &h.state.submissionFrame;
        uploader = std::make_unique<GPUFramebufferChangeUploader>(links);
        h.state.ownFramebufferTracker().setUploader(uploader.get());
        present.ring.start();
        h.state.setPresentRing(&present);
    }
    void TearDown() override {
        present.ring.stop();
        h.state.setPresentRing(nullptr);
        targets.destroyAll();
        present.changePool = FramebufferChangePool();
        h.state.framebufferManager().framebuffers.clear();
        uploader.reset();
        LumoWorkerTest::TearDown();
    }

    // A frame that draws the whole image; its execution (not run here) leaves the colour target
    // as the image's last writer, at the image's size.
    Framebuffer& drawImage(uint32_t address) {
        ListWriter(h.ram, kList)
            .colorImage(address, kWidth)
            .scissor(0, 0, kWidth * 4, kHeight * 4)
            .otherMode(0x300000, 0)
            .fillRect(0, 0, (kWidth - 1) * 4, (kHeight - 1) * 4)
            .fullSync()
            .end();
        h.run(kList);
        Framebuffer* fb = h.state.framebufferManager().find(address);
        EXPECT_NE(fb, nullptr);
        fb->lastWriteUsage = uint32_t(RenderTargetUsage::Color);
        target(address)->resize(worker.get(), kWidth, kHeight);
        {
            RenderWorkerExecution execution(worker.get());
            target(address)->clearColor(worker.get());
        }
        return *fb;
    }
    RenderTarget* target(uint32_t address) {
        return targets.get({address, kWidth, 2, uint32_t(RenderTargetUsage::Color)});
    }
    void writePixel(uint32_t address, uint32_t x, uint32_t y, uint16_t word) {
        if (address + 2 * (y * kWidth + x) + 2 <= h.ram.size()) h.ram.half(address + 2 * (y * kWidth + x), word);
    }
    // A VI tick that shows the 320 × 240 16-bit image at `address`; the present thread's part is
    // taken over here: a pushed request is taken and released at once.
    const PresentRequest* tick(uint32_t address) {
        VI vi;
        vi.status = 2;
        vi.origin = address + 2 * kWidth;
        vi.width = kWidth;
        vi.h_start = 0x006C02EC;
        vi.v_start = 0x002501FF;
        vi.x_scale = 0x200;
        vi.y_scale = 0x400;
        h.state.updateScreen(vi, false);
        if (!present.ring.pending()) return nullptr;
        const std::optional<int32_t> slot = present.ring.take();
        present.ring.release();
        return slot ? &present.requests[size_t(*slot)] : nullptr;
    }
    std::vector<uint32_t> targetTexels(uint32_t address) {
        return testing::asVector<uint32_t>(readBackBytes(target(address)->texture.get(), kWidth, kHeight, 4));
    }
    // Draws blue over the whole target, as the GPU would draw a frame RDRAM never sees.
    void paintTargetBlue(uint32_t address) {
        Framebuffer painter;
        painter.width = kWidth;
        painter.siz = 2;
        std::vector<uint8_t> words(size_t(kWidth) * kHeight * 2);
        for (size_t i = 0; i < words.size(); i += 2) {
            words[i] = uint8_t(kBlue >> 8);
            words[i + 1] = uint8_t(kBlue);
        }
        FramebufferChangePool pool;
        RenderWorkerExecution execution(worker.get());
        FramebufferChange* change =
            painter.copyRAMToChanges(worker.get(), pool, 1, 0, words.data(), kHeight, library.get());
        ASSERT_NE(change, nullptr);
        target(address)->copyFromChanges(worker.get(), change, kWidth, kHeight, 0, library.get());
    }
};

TEST_F(FramebufferChangeUpload, TheShownImageTakesWhatTheCPUWroteAndOnlyThat) {
    Framebuffer& fb = drawImage(kImage);
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) writePixel(kImage, x, y, patternAt(x, y));

    // First tick: the image was never uploaded, so all of it is.
    const PresentRequest* first = tick(kImage);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->fbOperations.size(), 1u);
    const FramebufferOperation& write = first->fbOperations[0];
    EXPECT_EQ(write.type, FramebufferOperationType::WriteChanges);
    EXPECT_EQ(write.writeChanges.address, kImage);
    FramebufferChange* change = present.changePool.find(write.writeChanges.changeId);
    ASSERT_NE(change, nullptr) << "the present thread finds the change in the queue's pool";
    EXPECT_TRUE(change->inUse);
    std::vector<uint32_t> texels = targetTexels(kImage);
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++)
            ASSERT_EQ(texels[y * kWidth + x], texelOf(patternAt(x, y))) << x << ", " << y;

    // The GPU draws on; the CPU then writes three pixels. Only those replace what the target holds.
    paintTargetBlue(kImage);
    const uint32_t written[3][2] = {{0, 0}, {5, 3}, {kWidth - 1, kHeight - 1}};
    for (const auto& p : written) writePixel(kImage, p[0], p[1], kBlack);
    const PresentRequest* second = tick(kImage);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->fbOperations.size(), 1u);
    texels = targetTexels(kImage);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            bool cpu = false;
            for (const auto& p : written) cpu = cpu || (p[0] == x && p[1] == y);
            ASSERT_EQ(texels[y * kWidth + x], cpu ? texelOf(kBlack) : texelOf(kBlue)) << x << ", " << y;
        }
    }

    // Nothing written since: nothing uploaded, nothing presented.
    EXPECT_EQ(tick(kImage), nullptr);
    // However often the CPU rewrites it between frames, the image keeps two upload buffers.
    for (uint16_t i = 0; i < 6; i++) {
        writePixel(kImage, i, 7, i % 2 == 0 ? kRed : kGreen);
        const PresentRequest* request = tick(kImage);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->fbOperations.size(), 1u);
    }
    EXPECT_LE(fb.ramSync.bufferSets.size(), 2u);
}

TEST_F(FramebufferChangeUpload, AnImageReachingPastRDRAMIsUploadedAsFarAsRDRAMHoldsIt) {
    // 1 MB of RDRAM holds 102 whole rows of an image at 0xF0000.
    constexpr uint32_t kNearEnd = 0xF0000;
    constexpr uint32_t kRowsInside = (0x100000 - kNearEnd) / (kWidth * 2);
    drawImage(kNearEnd);
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) writePixel(kNearEnd, x, y, kWhite);
    const PresentRequest* request = tick(kNearEnd);
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->fbOperations.size(), 1u);
    const std::vector<uint32_t> texels = targetTexels(kNearEnd);
    EXPECT_EQ(texels[(kRowsInside - 1) * kWidth + kWidth - 1], texelOf(kWhite));
    EXPECT_EQ(texels[kRowsInside * kWidth], texelOf(kBlack)) << "rows RDRAM does not hold stay as the GPU drew them";
}

TEST_F(FramebufferChangeUpload, AfterARenderToRAMTheNextListUploadsWhatTheCPUChanged) {
    struct Case {
        const char* name;
        uint32_t rowsRewritten;  // whole rows, beside three single pixels
        bool kept;
    };
    const Case cases[] = {
        {"three pixels", 0, true},
        {"a quarter of the image rewritten: dropped", kHeight / 4, false},
    };
    for (const Case& c : cases) {
        // Each case starts with no image known.
        h.state.framebufferManager().framebuffers.clear();
        KeepingSink sink;
        h.state.setFrameSink(&sink);
        Framebuffer& fb = drawImage(kImage);
        // The frame was rendered to RAM: black written back, without dither.
        fb.ditherCounts[3] = 1;
        {
            RenderWorkerExecution execution(worker.get());
            fb.copyTargetToReadback(worker.get(), target(kImage), kWidth, 0, kHeight, 0, 1, library.get());
        }
        fb.copyReadbackToRAM(h.ram.view().base(), kWidth, 0, kHeight);
        fb.ramHash = h.state.framebufferManager().hashOf(fb, h.ram.view().base(), h.ram.size());
        h.state.checkFramebufferRAM = true;

        const uint32_t written[3][2] = {{1, 1}, {100, 50}, {kWidth - 1, kHeight - 1}};
        for (const auto& p : written) writePixel(kImage, p[0], p[1], kRed);
        for (uint32_t y = 0; y < c.rowsRewritten; y++)
            for (uint32_t x = 0; x < kWidth; x++) writePixel(kImage, x, 120 + y, kGreen);
        ListWriter(h.ram, 0x400).colorImage(0xC0000, 32).fillRect(0, 0, 40, 40).fullSync().end();
        h.run(0x400);

        ASSERT_NE(sink.last, nullptr) << c.name;
        FramebufferPair& pair = sink.last->fbPairs[0];
        EXPECT_EQ(h.state.framebufferManager().find(kImage) != nullptr, c.kept) << c.name;
        if (!c.kept) {
            EXPECT_TRUE(pair.startOperations.empty()) << c.name;
            EXPECT_EQ(pair.discardedFramebuffers, std::vector<uint32_t>{kImage}) << c.name;
            h.state.setFrameSink(&h.sink);
            continue;
        }
        ASSERT_EQ(pair.startOperations.size(), 1u) << c.name;
        EXPECT_EQ(pair.startOperations[0].type, FramebufferOperationType::WriteChanges) << c.name;
        // The frame's execution performs the pair's start operations with the workload's changes.
        std::unordered_set<RenderTarget*> resized;
        const float scale[2] = {1.0f, 1.0f};
        {
            RenderWorkerExecution execution(worker.get());
            h.state.framebufferManager().setupAndPerformOperations(worker.get(), sink.last->fbChangePool, nullptr,
                                                                   library.get(), nullptr, pair.startOperations,
                                                                   targets, scale, 0, 0, resized);
        }
        const std::vector<uint32_t> texels = targetTexels(kImage);
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) {
                bool cpu = false;
                for (const auto& p : written) cpu = cpu || (p[0] == x && p[1] == y);
                ASSERT_EQ(texels[y * kWidth + x], cpu ? texelOf(kRed) : texelOf(kBlack))
                    << c.name << ": " << x << ", " << y;
            }
        }
        h.state.setFrameSink(&h.sink);
    }
}

}  // namespace
}  // namespace Lumo
