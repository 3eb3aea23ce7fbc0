// The first picture: one frame of display lists the way a game writes them (a fill clear, a Gouraud
// triangle, a decal band on it, a two-cycle fogged quad, textured and edge-anchored rectangles and a
// translucent one), run through the interpreter and drawn by the framebuffer renderer with the
// raster ubershader, in the order the renderer core will drive it. Shared by the picture test and
// the window test. Test code only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumo/framebuffers/render_target.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/interpreter/gbi_manager.hpp"
#include "lumo/shaders/shader_description.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo::testing {

class FakeRDRAM;

// An opaque picture, rows of RGBA bytes, as PNG files hold it.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

bool writePicture(const std::string& path, const Picture& picture);
// False when the file is missing or not a PNG.
bool readPicture(const std::string& path, Picture& picture);
// Pixels whose colour differs at all, and the largest channel difference.
struct PictureDifference {
    uint32_t pixels = 0;
    uint32_t largest = 0;
};
PictureDifference comparePictures(const Picture& a, const Picture& b);

// The frame's scene in N64 pixels (320 × 240), for checks that look at parts of it.
namespace scene {
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
}  // namespace scene

// The frame as a game leaves it in RDRAM for the Gfx Thread: its data and F3DEX2 display list written
// into the first MiB of `rdram` (host-order words, at least 1 MiB long); returns the list's address.
// The frame draws into a 16-bit colour image of 320 pixels a row at `kFirstPictureColorImage`.
constexpr uint32_t kFirstPictureColorImage = 0x80000;
uint32_t writeFirstPictureFrame(uint8_t* rdram, uint32_t size);

// A made-up microcode that the interpreter identifies as F3DEX2: its text and data segments written at
// the two addresses of `rdram` (beyond the frame's first MiB is free), and the database whose digests
// name them. Real microcode is the game's own and never part of a test.
GBIDatabase writeTestMicrocode(uint8_t* rdram, uint32_t size, uint32_t textAddress, uint32_t dataAddress);
// The same frame written into a test RDRAM; returns the list's address.
uint32_t writeFirstPictureFrame(FakeRDRAM& ram);

struct FirstPictureRun {
    Picture picture;
    // What the renderer did: instructions recorded, texture sets written, and the decoded texture's uses.
    size_t instructions = 0;
    uint32_t textureSets = 0;
    uint32_t textureUses = 0;
    bool skippedDraws = false;
    // The distinct descriptions of the frame's draws (fill draws excluded), and how many of them had a
    // specialised pipeline to draw with.
    std::vector<ShaderDescription> descriptions;
    uint32_t specializedDescriptions = 0;
    // The frame's draw calls, fill draws included.
    uint32_t drawCalls = 0;
};

// Records the frame, renders it (submitting on `worker` and waiting) and keeps the picture's render
// target until destroyed. A multisampled picture is resolved.
class FirstPictureFrame {
public:
    FirstPictureFrame(tessera::RenderInterface* renderInterface, ShaderLibrary* library, RenderWorker* worker);
    ~FirstPictureFrame();
    FirstPictureFrame(const FirstPictureFrame&) = delete;
    FirstPictureFrame& operator=(const FirstPictureFrame&) = delete;

    struct Settings {
        // Target pixels per N64 pixel, and samples per pixel.
        float scale = 1.0f;
        uint32_t sampleCount = 1;
        // The extra passes over noise-dithered rectangles, and which.
        bool ditherPass = false;
        bool ditherPassVariant = false;
        // Writes a frame's data and display list into RDRAM and returns the list's address; the
        // first picture's frame when empty.
        std::function<uint32_t(FakeRDRAM&)> writeFrame;
        // Draws with the specialised shaders of the frame's descriptions, built before the frame is
        // drawn, instead of the ubershader.
        bool specialized = false;
        // Called once the frame is drawn, with a function that records and submits the same drawing
        // again and waits for it: what a benchmark of the drawing alone times.
        std::function<void(const std::function<void()>& drawAgain)> drawn;
    };
    // Failures are test failures of the caller.
    void render(const Settings& settings);
    void render(float scale, uint32_t sampleCount) {
        Settings settings;
        settings.scale = scale;
        settings.sampleCount = sampleCount;
        render(settings);
    }
    // The picture, in the shader-read layout, and its size in target pixels.
    tessera::RenderTexture* picture() const;
    uint32_t width = 0;
    uint32_t height = 0;
    FirstPictureRun run;

private:
    tessera::RenderInterface* renderInterface_;
    ShaderLibrary* library_;
    RenderWorker* worker_;
    std::unique_ptr<RenderTargetManager> targets_;
    std::unique_ptr<RenderFramebufferCache> framebuffers_;
    RenderTarget* color_ = nullptr;
};

class FirstPictureTest : public LumoWorkerTest {
protected:
    // Renders the frame and reads the picture back (its alpha, the coverage, made opaque).
    FirstPictureRun renderFrame(const FirstPictureFrame::Settings& settings);
    FirstPictureRun renderFirstPicture(float scale, uint32_t sampleCount) {
        FirstPictureFrame::Settings settings;
        settings.scale = scale;
        settings.sampleCount = sampleCount;
        return renderFrame(settings);
    }
};

}  // namespace Lumo::testing
