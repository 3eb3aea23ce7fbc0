#include "frame_generation.hpp"

#include <cstdio>
#include <mutex>

namespace {

std::mutex settings_mutex;
hmcf::FrameGenerationSettings settings;
uint64_t settings_generation = 0;

frame_generation_testing::ShaderLoader shader_loader = nullptr;
std::vector<frame_generation_testing::Prompt> recorded_prompts;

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

namespace kilnui {
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                      std::function<void()>, int) {
    recorded_prompts.push_back({header, content, button_text});
    std::printf("%s: %s\n", header.c_str(), content.c_str());
}
}  // namespace kilnui

namespace frame_generation_testing {
void set_shader_loader(ShaderLoader loader) { shader_loader = loader; }
std::vector<Prompt>& prompts() { return recorded_prompts; }
}  // namespace frame_generation_testing
