// Feeds arbitrary text to the configuration file's reader: it must never throw or crash, a failed read
// must leave the defaults, and after `validate` every value must be inside its range whatever was read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lumo/configuration/configuration.hpp"

namespace {

// The cast to a signed type keeps a negative enumerator visible, and `last` is inclusive: with
// `last` 3 the values 0 to 3 pass, while -1 and 4 fail.
template <typename Enum>
bool within(Enum value, int32_t last) {
    const auto v = static_cast<int32_t>(value);
    return v >= 0 && v <= last;
}

// Aborts because the fuzzing engine records that as a crash; an `assert` would vanish in a build
// with NDEBUG.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "out of range after validate: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Config = Lumo::UserConfiguration;
    // The explicit size keeps zero bytes that lie inside the input.
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    Config config;
    // Differs from the default, so a failed read that left the record as it was would show in the
    // comparison below.
    config.developerMode = true;
    if (!Config::load(config, stream)) {
        std::ostringstream a, b;
        Config::save(config, a);
        Config::save(Config{}, b);
        check(a.str() == b.str(), "defaults after a failed read");
    }
    config.validate();
    // Being in range is not enough here: `validate` must also have replaced Metal.
    check(within(config.graphicsAPI, 3) && config.graphicsAPI != Config::GraphicsAPI::Metal, "graphicsAPI");
    check(within(config.resolution, 2), "resolution");
    check(within(config.displayBuffering, 1), "displayBuffering");
    check(within(config.antialiasing, 3), "antialiasing");
    // NaN fails both comparisons, so it would be caught here as well.
    check(config.resolutionMultiplier >= 0.0 && config.resolutionMultiplier <= 32.0, "resolutionMultiplier");
    check(config.downsampleMultiplier >= 1 && config.downsampleMultiplier <= 32, "downsampleMultiplier");
    check(within(config.filtering, 2), "filtering");
    check(within(config.aspectRatio, 2) && within(config.extAspectRatio, 2), "aspectRatio");
    // The lower bound is the float 0.1, which lies slightly above the double 0.1, because
    // `validate` clamps to the float.
    check(config.aspectTarget >= 0.1f && config.aspectTarget <= 100.0, "aspectTarget");
    check(config.extAspectTarget >= 0.1f && config.extAspectTarget <= 100.0, "extAspectTarget");
    check(within(config.upscale2D, 2), "upscale2D");
    check(within(config.refreshRate, 2), "refreshRate");
    check(config.refreshRateTarget >= 10 && config.refreshRateTarget <= 1000, "refreshRateTarget");
    check(within(config.internalColorFormat, 2) && within(config.hardwareResolve, 2), "formats");
    // What was read and clamped must save and read back unchanged.
    std::stringstream file;
    Config::save(config, file);
    Config again;
    check(Config::load(again, file), "a saved file reads back");
    std::ostringstream a, b;
    Config::save(config, a);
    Config::save(again, b);
    check(a.str() == b.str(), "round trip");
    return 0;
}
