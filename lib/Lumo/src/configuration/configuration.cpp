/*
 * Reads, writes and bounds the user's settings as JSON. load parses the stream and passes the
 * "configuration" object to from_json, which converts it key by key; save takes the way back
 * through to_json. Loading checks types but not ranges, so validate has to run after it before the
 * numbers are relied on. Conversion errors travel as the library's exceptions up to load, which
 * turns them into default settings and a false result. resolveAutomaticForWine is a separate step
 * that makes the automatic API choice concrete.
 */
#include "lumo/configuration/configuration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace Lumo {
namespace {

using json = nlohmann::json;
using Config = UserConfiguration;

[[noreturn]] void throwTypeError(const char* wanted, const json& found) {
    // The library's own number and wording, so a wrong type reads alike whoever noticed it.
    throw json::type_error::create(302, std::string("type must be ") + wanted + ", but is " + found.type_name(),
                                   &found);
}

// Numbers far outside int32 (1e300, 2^63) would be undefined to convert; they are held at the int32
// limits so that `validate` brings them to the range's ends.
int32_t saturateToInt32(const json& value) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Unsigned has to be tested first: is_number_integer is true for it too, and 2^63 read as
    // int64 would turn negative and land on the wrong limit.
    if (value.is_number_unsigned()) return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), kMax));
    if (value.is_number_integer()) return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), kMin, kMax));
    const double d = std::trunc(value.get<double>());
    // Written as a negation so that a NaN, which fails every comparison, also ends here and never
    // reaches the cast.
    if (!(d >= kMin)) return kMin;
    if (d > kMax) return kMax;
    return static_cast<int32_t>(d);
}

// Integer keys take numbers (truncated) and booleans; `displayBuffering` takes numbers only.
enum class BooleanNumbers : uint8_t { Refused, Accepted };

int32_t readInteger(const json& value, BooleanNumbers booleans) {
    // With booleans accepted, true reads as 1 and false as 0; otherwise they fall through to the
    // type error.
    if (value.is_boolean() && booleans == BooleanNumbers::Accepted) return value.get<bool>() ? 1 : 0;
    if (!value.is_number()) throwTypeError("number", value);
    return saturateToInt32(value);
}

double readDouble(const json& value) {
    if (!value.is_number()) throwTypeError("number", value);
    return value.get<double>();
}

// A value outside the table is written as the first name, so the index never leaves the array.
template <typename Enum, size_t N>
void enumToJson(json& out, Enum value, const char* const (&names)[N]) {
    const auto index = static_cast<int32_t>(value);
    out = names[index >= 0 && static_cast<size_t>(index) < N ? index : 0];
}

// Comparing a JSON value of another type with a name is simply false. A number, a null or an
// unknown or differently cased name therefore selects the first enumerator without an error,
// unlike a wrong type for a numeric key.
template <typename Enum, size_t N>
void enumFromJson(const json& in, Enum& value, const char* const (&names)[N]) {
    for (size_t i = 0; i < N; i++) {
        if (in == names[i]) {
            value = static_cast<Enum>(i);
            return;
        }
    }
    value = static_cast<Enum>(0);
}

// In this table and those below, a name's position is its enumerator's value, so the order must
// follow the enum. The names are also what saved files contain: after a rename, an old file's
// entry falls back to the first one.
constexpr const char* kGraphicsAPINames[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
constexpr const char* kResolutionNames[] = {"Original", "WindowIntegerScale", "Manual"};
constexpr const char* kAntialiasingNames[] = {"None", "MSAA2X", "MSAA4X", "MSAA8X"};
constexpr const char* kFilteringNames[] = {"Nearest", "Linear", "AntiAliasedPixelScaling"};
constexpr const char* kAspectRatioNames[] = {"Original", "Expand", "Manual"};
constexpr const char* kUpscale2DNames[] = {"Original", "ScaledOnly", "All"};
constexpr const char* kRefreshRateNames[] = {"Original", "Display", "Manual"};
constexpr const char* kInternalColorFormatNames[] = {"Standard", "High", "Automatic"};
constexpr const char* kHardwareResolveNames[] = {"Disabled", "Enabled", "Automatic"};

// The caller passes the value of the last enumerator, which must grow along with the enum and its
// name table.
template <typename Enum>
void clampEnum(Enum& value, int32_t last) {
    value = static_cast<Enum>(std::clamp(static_cast<int32_t>(value), 0, last));
}

#if defined(_WIN32)
// Wine's ntdll exports this function and the one in Windows does not, so finding it is enough; it
// is never called.
bool runningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

}  // namespace

// These functions stand outside the unnamed namespace because the JSON library finds them by
// argument-dependent lookup in Lumo, the namespace around the enums.
#define LUMO_ENUM_JSON(Enum, names)                                                \
    void to_json(json& out, Config::Enum value) { enumToJson(out, value, names); } \
    void from_json(const json& in, Config::Enum& value) { enumFromJson(in, value, names); }

LUMO_ENUM_JSON(GraphicsAPI, kGraphicsAPINames)
LUMO_ENUM_JSON(Resolution, kResolutionNames)
LUMO_ENUM_JSON(Antialiasing, kAntialiasingNames)
LUMO_ENUM_JSON(Filtering, kFilteringNames)
LUMO_ENUM_JSON(AspectRatio, kAspectRatioNames)
LUMO_ENUM_JSON(Upscale2D, kUpscale2DNames)
LUMO_ENUM_JSON(RefreshRate, kRefreshRateNames)
LUMO_ENUM_JSON(InternalColorFormat, kInternalColorFormatNames)
LUMO_ENUM_JSON(HardwareResolve, kHardwareResolveNames)

#undef LUMO_ENUM_JSON

void to_json(json& out, const UserConfiguration& c) {
    out = json::object();
    out["graphicsAPI"] = c.graphicsAPI;
    out["resolution"] = c.resolution;
    // Stored as a number, since this enum has no name table; from_json reads it back as one.
    out["displayBuffering"] = static_cast<int32_t>(c.displayBuffering);
    out["antialiasing"] = c.antialiasing;
    out["resolutionMultiplier"] = c.resolutionMultiplier;
    out["downsampleMultiplier"] = c.downsampleMultiplier;
    out["filtering"] = c.filtering;
    out["aspectRatio"] = c.aspectRatio;
    out["aspectTarget"] = c.aspectTarget;
    out["extAspectRatio"] = c.extAspectRatio;
    out["extAspectTarget"] = c.extAspectTarget;
    out["upscale2D"] = c.upscale2D;
    out["threePointFiltering"] = c.threePointFiltering;
    out["refreshRate"] = c.refreshRate;
    out["refreshRateTarget"] = c.refreshRateTarget;
    out["internalColorFormat"] = c.internalColorFormat;
    out["hardwareResolve"] = c.hardwareResolve;
    out["idleWorkActive"] = c.idleWorkActive;
    out["developerMode"] = c.developerMode;
}

// A wrong type throws halfway through and leaves the keys before it already changed in `c`, so a
// caller that needs all or nothing should read into a temporary, as load does.
void from_json(const json& in, UserConfiguration& c) {
    if (!in.is_object()) throwTypeError("object", in);
    // Each present key is converted in turn; an absent one keeps what `c` holds.
    const auto with = [&in](const char* key, auto&& read) {
        const auto found = in.find(key);
        if (found != in.end()) read(*found);
    };
    with("graphicsAPI", [&](const json& v) { from_json(v, c.graphicsAPI); });
    with("resolution", [&](const json& v) { from_json(v, c.resolution); });
    with("displayBuffering", [&](const json& v) {
        // The raw number is kept for now, whatever it is; validate reduces it to Double or Triple.
        c.displayBuffering = static_cast<Config::DisplayBuffering>(readInteger(v, BooleanNumbers::Refused));
    });
    with("antialiasing", [&](const json& v) { from_json(v, c.antialiasing); });
    with("resolutionMultiplier", [&](const json& v) { c.resolutionMultiplier = readDouble(v); });
    with("downsampleMultiplier",
         [&](const json& v) { c.downsampleMultiplier = readInteger(v, BooleanNumbers::Accepted); });
    with("filtering", [&](const json& v) { from_json(v, c.filtering); });
    with("aspectRatio", [&](const json& v) { from_json(v, c.aspectRatio); });
    with("aspectTarget", [&](const json& v) { c.aspectTarget = readDouble(v); });
    with("extAspectRatio", [&](const json& v) { from_json(v, c.extAspectRatio); });
    with("extAspectTarget", [&](const json& v) { c.extAspectTarget = readDouble(v); });
    with("upscale2D", [&](const json& v) { from_json(v, c.upscale2D); });
    // Only a JSON boolean will do here; a 1 or 0 throws, though the integer keys accept booleans.
    with("threePointFiltering", [&](const json& v) { c.threePointFiltering = v.get<bool>(); });
    with("refreshRate", [&](const json& v) { from_json(v, c.refreshRate); });
    with("refreshRateTarget", [&](const json& v) { c.refreshRateTarget = readInteger(v, BooleanNumbers::Accepted); });
    with("internalColorFormat", [&](const json& v) { from_json(v, c.internalColorFormat); });
    with("hardwareResolve", [&](const json& v) { from_json(v, c.hardwareResolve); });
    with("idleWorkActive", [&](const json& v) { c.idleWorkActive = v.get<bool>(); });
    with("developerMode", [&](const json& v) { c.developerMode = v.get<bool>(); });
}

// Either way `config` is replaced as a whole: by the values read, with defaults for absent keys,
// or by plain defaults on failure. Its former values do not survive. Empty or malformed text fails
// in the parse, while an object without "configuration" counts as success and gives the defaults.
bool UserConfiguration::load(UserConfiguration& config, std::istream& stream) {
    try {
        json root;
        stream >> root;
        if (!root.is_object()) throwTypeError("object", root);
        UserConfiguration read;
        const auto found = root.find("configuration");
        if (found != root.end()) from_json(*found, read);
        config = read;
        return true;
    } catch (const json::exception& error) {
        std::fprintf(stderr, "JSON parsing error: %s\n", error.what());
        config = UserConfiguration{};
        return false;
    }
}

bool UserConfiguration::save(const UserConfiguration& config, std::ostream& stream) {
    json root;
    root["configuration"] = config;
    stream << root.dump(4) << '\n';
    // A failed write may surface only when the buffered text goes out, so the flush has to come
    // before the state is asked for.
    stream.flush();
    return !stream.bad();
}

// Brings each setting into its range in place. The enum bounds are the last indices of the name
// tables above, such as 3 for the four graphics APIs.
void UserConfiguration::validate() {
    clampEnum(graphicsAPI, 3);
    clampEnum(resolution, 2);
    // Any positive number means Triple, zero and below mean Double: a stored 7 becomes Triple, a
    // -1 Double.
    displayBuffering = static_cast<int32_t>(displayBuffering) > 0 ? DisplayBuffering::Triple : DisplayBuffering::Double;
    clampEnum(antialiasing, 3);
    resolutionMultiplier = std::clamp(resolutionMultiplier, 0.0, 32.0);
    downsampleMultiplier = std::clamp(downsampleMultiplier, 1, 32);
    clampEnum(filtering, 2);
    clampEnum(aspectRatio, 2);
    // The bound is the single-precision 0.1 widened, as the setting was once a float.
    constexpr double kMinAspect = static_cast<double>(0.1f);
    // The widened bound is about 0.1000000015, so a stored 0.1 lies just below it and is raised to
    // it.
    aspectTarget = std::clamp(aspectTarget, kMinAspect, 100.0);
    clampEnum(extAspectRatio, 2);
    extAspectTarget = std::clamp(extAspectTarget, kMinAspect, 100.0);
    clampEnum(upscale2D, 2);
    clampEnum(refreshRate, 2);
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
    clampEnum(internalColorFormat, 2);
    clampEnum(hardwareResolve, 2);
    // Metal is in the table and passes the clamp, so it needs its own step. As Automatic it is
    // later resolved to one of the other two APIs.
    if (graphicsAPI == GraphicsAPI::Metal) graphicsAPI = GraphicsAPI::Automatic;
}

// The default branch covers None and any value outside the enum, so the count is at least one
// sample.
uint32_t UserConfiguration::antialiasingSampleCount(Antialiasing antialiasing) {
    switch (antialiasing) {
        case Antialiasing::MSAA2X:
            return 2;
        case Antialiasing::MSAA4X:
            return 4;
        case Antialiasing::MSAA8X:
            return 8;
        default:
            return 1;
    }
}

// An explicit choice passes through unchanged; only Automatic is replaced, and the result is then
// never Automatic.
UserConfiguration::GraphicsAPI resolveAutomaticForWine(UserConfiguration::GraphicsAPI api) {
    if (api != UserConfiguration::GraphicsAPI::Automatic) return api;
#if defined(_WIN32)
    // Looked up on the first call and kept, as the answer cannot change while the process runs.
    static const bool underWine = runningUnderWine();
    return underWine ? UserConfiguration::GraphicsAPI::Vulkan : UserConfiguration::GraphicsAPI::D3D12;
#else
    // Vulkan is the only API a build for another system has.
    return UserConfiguration::GraphicsAPI::Vulkan;
#endif
}

}  // namespace Lumo
