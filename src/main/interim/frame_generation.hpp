// Stand-ins until frame generation and the renderer arrive: the renderer's copy of the frame-generation
// settings and the reader of Lossless.dll's shaders (which cannot translate them yet and refuses every
// file). Tests replace the reader; the file dialog and the prompt are the UI framework's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hmcf {

struct FrameGenerationSettings {
    bool enabled = false;
    int32_t multiplier = 1;  // generated frames per game frame
    bool performanceMode = false;
    std::wstring dllPath;
    std::wstring shaderCachePath;
};

}  // namespace hmcf

namespace Lumo {
// Takes a copy under the renderer's lock and counts a new settings generation.
void setFrameGenerationSettings(const hmcf::FrameGenerationSettings& settings);
hmcf::FrameGenerationSettings getFrameGenerationSettings();
uint64_t frameGenerationSettingsGeneration();
}  // namespace Lumo

namespace lsfg {
using ShaderMap = std::map<uint32_t, std::vector<uint32_t>>;
}  // namespace lsfg

// Reads the DLL's frame-generation shaders through the cache; false with a user-facing text when the
// file cannot be used.
bool load_lossless_shaders(const std::filesystem::path& dll, const std::filesystem::path& cache, lsfg::ShaderMap& out,
                           std::string& error);

namespace frame_generation_testing {
using ShaderLoader = bool (*)(const std::filesystem::path& dll, const std::filesystem::path& cache,
                              lsfg::ShaderMap& out, std::string& error);
void set_shader_loader(ShaderLoader loader);  // null restores the stand-in
}  // namespace frame_generation_testing
