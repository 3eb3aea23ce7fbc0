#include "frame_generation.hpp"

#include <cstdio>
#include <mutex>

#include "platform/platform.hpp"

namespace {

std::mutex settings_mutex;
hmcf::FrameGenerationSettings settings;
uint64_t settings_generation = 0;

frame_generation_testing::ShaderLoader shader_loader = nullptr;
std::function<void(kilnui::FileDialogCallback)> file_dialog;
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
void open_file_dialog(FileDialogCallback callback) {
    if (file_dialog) {
        file_dialog(std::move(callback));
        return;
    }
    // The system's single-file dialog; it blocks the calling thread as the UI's own dialog will.
    const std::vector<std::filesystem::path> chosen =
        platform::show_file_dialog({platform::FileDialogKind::open_file, "Open", {}});
    if (chosen.empty()) {
        callback(false, {});
    } else {
        callback(true, chosen.front());
    }
}
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                      std::function<void()>, int) {
    recorded_prompts.push_back({header, content, button_text});
    std::printf("%s: %s\n", header.c_str(), content.c_str());
}
}  // namespace kilnui

namespace frame_generation_testing {
void set_shader_loader(ShaderLoader loader) { shader_loader = loader; }
void set_file_dialog(std::function<void(kilnui::FileDialogCallback)> dialog) { file_dialog = std::move(dialog); }
std::vector<Prompt>& prompts() { return recorded_prompts; }
}  // namespace frame_generation_testing
