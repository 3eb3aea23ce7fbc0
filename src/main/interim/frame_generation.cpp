#include "frame_generation.hpp"

#include <mutex>

namespace {

std::mutex settings_mutex;
hmcf::FrameGenerationSettings settings;
uint64_t settings_generation = 0;

frame_generation_testing::ShaderLoader shader_loader = nullptr;

}  // namespace

namespace Lumo {
void setFrameGenerationSettings(const hmcf::FrameGenerationSettings& value) {
    std::lock_guard lock(settings_mutex);
    settings = value;
    settings_generation++;
}
hmcf::FrameGenerationSettings getFrameGenerationSettings() {
    std::lock_guard lock(settings_mutex);
    return settings;
}
uint64_t frameGenerationSettingsGeneration() {
    std::lock_guard lock(settings_mutex);
    return settings_generation;
}
}  // namespace Lumo

bool load_lossless_shaders(const std::filesystem::path& dll, const std::filesystem::path& cache, lsfg::ShaderMap& out,
                           std::string& error) {
    if (shader_loader != nullptr) return shader_loader(dll, cache, out, error);
    error = "frame generation is not part of this version yet.";
    return false;
}

namespace frame_generation_testing {
void set_shader_loader(ShaderLoader loader) { shader_loader = loader; }
}  // namespace frame_generation_testing
