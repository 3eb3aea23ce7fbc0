// The renderer's settings. `EmulatorConfiguration` and `EnhancementConfiguration` are not saved: the
// render context fills them before set-up and the interpreter reads them on the Gfx Thread.
//
// `UserConfiguration` is the record the user keeps in "lumo.json" in the renderer's data folder. The
// renderer application opens the file and hands the stream to `load` and `save` on the thread that sets
// the renderer up; nothing here locks. `load` never throws for bad JSON: it prints "JSON parsing error:
// ..." on standard error and leaves the defaults. Values read are only brought into range by
// `validate`, which the caller runs after every read.
#pragma once

#include <cstdint>
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

namespace Lumo {

struct EmulatorConfiguration {
    bool postBlendNoise = true;
    bool postBlendNoiseNegative = false;
    bool renderToRAM = true;
    bool copyWithGPU = true;
};

struct UserConfiguration {
    // The file stores each enumeration by the name of its value, except `DisplayBuffering`, which is
    // stored as its number; the numbers are the positions in these lists.
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class DisplayBuffering : int32_t { Double = 0, Triple = 1 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    // `Double` gives the swap chain 2 images, `Triple` 3.
    DisplayBuffering displayBuffering = DisplayBuffering::Double;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    // 16:9 as the nearest float, widened, as the earlier single-precision setting held it.
    double aspectTarget = 1.7777777910232544;
    // The widescreen the game asks for through the extended display-list commands.
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = 1.7777777910232544;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    // Whether the renderer's idle-time work runs between frames.
    bool idleWorkActive = true;
    // The inspector opens, and sees window messages, only when this is set.
    bool developerMode = false;

    UserConfiguration() = default;

    // Reads "lumo.json" from an open stream. False after any JSON error (text that is not JSON, a root
    // or "configuration" that is not an object, a member of the wrong type), and then `config` holds
    // the defaults; unknown keys are ignored and missing ones keep their defaults.
    static bool load(UserConfiguration& config, std::istream& stream);
    // Writes the file (sorted keys, indented by 4, a final newline) and flushes; false when the stream
    // is bad afterwards.
    static bool save(const UserConfiguration& config, std::ostream& stream);
    // Clamps every enumeration and number into its range; Metal, which no build has, becomes Automatic.
    void validate();

    // 2, 4 or 8 samples for the MSAA settings; 1 for None and anything else.
    uint32_t msaaSampleCount() const { return antialiasingSampleCount(antialiasing); }
    static uint32_t antialiasingSampleCount(Antialiasing antialiasing);
    static bool isGraphicsAPISupported(GraphicsAPI api) { return api != GraphicsAPI::Metal; }
};

// Automatic becomes Vulkan under Wine (and on every system but Windows, which has only Vulkan) and
// D3D12 on Windows; other values are returned as they are.
UserConfiguration::GraphicsAPI resolveAutomaticForWine(UserConfiguration::GraphicsAPI api);

void to_json(nlohmann::json& out, const UserConfiguration& config);
void from_json(const nlohmann::json& in, UserConfiguration& config);
void to_json(nlohmann::json& out, UserConfiguration::GraphicsAPI value);
void from_json(const nlohmann::json& in, UserConfiguration::GraphicsAPI& value);
void to_json(nlohmann::json& out, UserConfiguration::Resolution value);
void from_json(const nlohmann::json& in, UserConfiguration::Resolution& value);
void to_json(nlohmann::json& out, UserConfiguration::Antialiasing value);
void from_json(const nlohmann::json& in, UserConfiguration::Antialiasing& value);
void to_json(nlohmann::json& out, UserConfiguration::Filtering value);
void from_json(const nlohmann::json& in, UserConfiguration::Filtering& value);
void to_json(nlohmann::json& out, UserConfiguration::AspectRatio value);
void from_json(const nlohmann::json& in, UserConfiguration::AspectRatio& value);
void to_json(nlohmann::json& out, UserConfiguration::Upscale2D value);
void from_json(const nlohmann::json& in, UserConfiguration::Upscale2D& value);
void to_json(nlohmann::json& out, UserConfiguration::RefreshRate value);
void from_json(const nlohmann::json& in, UserConfiguration::RefreshRate& value);
void to_json(nlohmann::json& out, UserConfiguration::InternalColorFormat value);
void from_json(const nlohmann::json& in, UserConfiguration::InternalColorFormat& value);
void to_json(nlohmann::json& out, UserConfiguration::HardwareResolve value);
void from_json(const nlohmann::json& in, UserConfiguration::HardwareResolve& value);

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
