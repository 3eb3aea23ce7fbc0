// The renderer's settings that are not saved: the emulation switches and the enhancements. The
// render context fills them before set-up; the interpreter reads them on the Gfx Thread.
#pragma once

#include <cstdint>

namespace Lumo {

struct EmulatorConfiguration {
    bool postBlendNoise = true;
    bool postBlendNoiseNegative = false;
    bool renderToRAM = true;
    bool copyWithGPU = true;
};

// The user's own settings the interpreter reads.
enum class AspectRatioMode : uint32_t { Original = 0, Expand = 1, Manual = 2 };
enum class ResolutionMode : uint32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
enum class RefreshRateMode : uint32_t { Original = 0, Display = 1, Manual = 2 };

struct UserConfiguration {
    enum class GraphicsAPI : uint32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Antialiasing : uint32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class InternalColorFormat : uint32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : uint32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Antialiasing antialiasing = Antialiasing::None;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    // 1 asks for a third swap-chain image.
    uint32_t displayBuffering = 0;
    // The output pass's filter: 0 nearest, 1 linear, 2 anti-aliased pixel scaling.
    uint32_t filtering = 2;
    bool developerMode = false;
    bool threePointFiltering = true;
    // 0 none, 1 scaled rectangles only, 2 all (as `Upscale2D`).
    uint32_t upscale2D = 1;
    AspectRatioMode aspectRatio = AspectRatioMode::Original;
    // 16:9 as the nearest float, widened.
    double aspectTarget = 1.7777777910232544;
    // The widescreen the game asks for through the extended display-list commands.
    AspectRatioMode extAspectRatio = AspectRatioMode::Original;
    double extAspectTarget = 1.7777777910232544;
    ResolutionMode resolution = ResolutionMode::WindowIntegerScale;
    double resolutionMultiplier = 2.0;
    uint32_t downsampleMultiplier = 1;
    RefreshRateMode refreshRate = RefreshRateMode::Original;
    uint32_t refreshRateTarget = 60;
    bool idleWorkActive = true;

    // Samples per pixel of the antialiasing setting.
    uint32_t msaaSampleCount() const { return 1u << static_cast<uint32_t>(antialiasing); }
};

enum class PresentationMode : uint32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

struct EnhancementConfiguration {
    uint32_t reinterpretationFixULS = 1;
    PresentationMode presentationMode = PresentationMode::SkipBuffering;
    uint32_t removeBlackBorders = 1;
    bool fixLRWithScissor = true;
    bool forceBranch = false;
    bool fixBilerpMismatch = true;
    bool framebufferFastPath = true;
    uint32_t scaleLOD = 0;
};

}  // namespace Lumo
