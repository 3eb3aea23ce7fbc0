/*
 * Keeps the chosen frame-generation mode, multiplier and quality in three atomics and turns them
 * into the record given to Lumo. Each option callback stores its new value first and then calls
 * apply_frame_generation_settings, which builds the whole record afresh from the atomics and from
 * whether Lossless.dll is in the app folder. The load button opens a dialog whose result goes to
 * on_lossless_dll_chosen; that checks the file, has the shader cache filled, copies the DLL and
 * hands the record over again.
 */
#include "frame_generation.hpp"

#include <atomic>
#include <system_error>

#include "config/config_registry.hpp"
#include "config/graphics_tab.hpp"
#include "core/app_identity.hpp"
#include "lsfg/shader_import.hpp"
#include "widgets/prompt.hpp"

namespace hmcf {

namespace {

namespace fs = std::filesystem;
using kiln::config::OptionChangeContext;
using kiln::config::OptionValue;

// The starting values 0, 2 and 0 equal the defaults of the three options registered below and the
// values in reset(), so a record built before a callback has run agrees with the menu. Change all
// three places together. They are atomic because the dialog's callback may read them on another
// thread than the one that changes the options.
std::atomic<uint32_t> current_frame_generation{0};
std::atomic<uint32_t> current_lsfg_multiplier{2};
std::atomic<uint32_t> current_lsfg_quality{0};

void show_lossless_prompt(const std::string& header, const std::string& content) {
    kilnui::open_info_prompt(header, content, "OK", {});
}

fs::path lossless_folder() { return kilnui::get_app_folder_path() / "lossless_scaling"; }

}  // namespace

fs::path lossless_dll_path() { return lossless_folder() / "Lossless.dll"; }
fs::path lossless_shader_cache_path() { return lossless_folder() / "shaders.bin"; }

FrameGenerationSettings frame_generation_settings() {
    FrameGenerationSettings settings;
    settings.enabled = current_frame_generation.load() == 1;
    // The record holds one less than the option's value: 2x gives 1, 3x gives 2 and 4x gives 3.
    settings.multiplier = static_cast<int32_t>(current_lsfg_multiplier.load()) - 1;
    settings.performanceMode = current_lsfg_quality.load() == 1;
    std::error_code ec;
    const fs::path dll = lossless_dll_path();
    // A missing file or a failed query leaves both paths at their defaults, without an exception.
    // The enabled flag does not depend on this test, so a record can be enabled and still carry no
    // DLL path.
    if (fs::is_regular_file(dll, ec) && !ec) {
        settings.dllPath = dll.wstring();
        settings.shaderCachePath = lossless_shader_cache_path().wstring();
    }
    return settings;
}

void apply_frame_generation_settings() { Lumo::setFrameGenerationSettings(frame_generation_settings()); }

void load_dll() { kilnui::open_file_dialog("Select Lossless Scaling's Lossless.dll", &on_lossless_dll_chosen); }

// A false ok returns before anything on disk has changed. After that the order matters: folder,
// old cache, check, copy, then the settings.
void on_lossless_dll_chosen(bool ok, const fs::path& chosen) {
    if (!ok) return;
    std::error_code ec;
    // The folder must exist before the cache and the copy can be written into it. An existing
    // folder is no error here, nor is a missing cache in the removal below.
    fs::create_directories(lossless_folder(), ec);
    // The cache is always rebuilt from the chosen file.
    fs::remove(lossless_shader_cache_path(), ec);
    lsfg::ShaderMap shaders;
    std::string error;
    // The check comes before the copy, so a file that is refused never replaces a DLL already in
    // the app folder. The shader map is local and is dropped on return; what outlasts this call is
    // on disk.
    if (!load_lossless_shaders(chosen, lossless_shader_cache_path(), shaders, error)) {
        show_lossless_prompt("Lossless.dll", "This file can't be used: " + error);
        return;
    }
    const fs::path copy = lossless_dll_path();
    std::error_code same_ec;
    // The user may pick the app folder's own copy, and copy_file reports an error when source and
    // target are the same file. On a first load the target does not exist yet, which counts as
    // different.
    const bool same = fs::equivalent(chosen, copy, same_ec) && !same_ec;
    if (!same) {
        std::error_code copy_ec;
        fs::copy_file(chosen, copy, fs::copy_options::overwrite_existing, copy_ec);
        if (copy_ec) {
            show_lossless_prompt("Lossless.dll", "Failed to copy Lossless.dll into the app folder.");
            return;
        }
    }
    // No option changes here, so no change callback would run; without this call the renderer
    // would not be told of the new DLL path.
    apply_frame_generation_settings();
    show_lossless_prompt("Lossless.dll", "Lossless.dll is ready. Set Frame Generation to Lossless Scaling to use it.");
}

namespace frame_generation_testing {
// Puts back the atomics only; the record last given to Lumo stays as it was.
void reset() {
    current_frame_generation.store(0);
    current_lsfg_multiplier.store(2);
    current_lsfg_quality.store(0);
}
}  // namespace frame_generation_testing

}  // namespace hmcf

namespace hmcf::config {

void add_frame_generation_options(kiln::config::Config& graphics) {
    graphics.add_enum_option(
        "frame_generation", "Frame Generation",
        "How frames are added above the game's own frame rate. <b>Lumo</b> interpolates the game's 3D scenes, at "
        "the Framerate set above. <b>Lossless Scaling</b> uses Lossless Scaling's frame generation (LSFG 3.1): it "
        "needs your own copy of Lossless Scaling's Lossless.dll (press Load Lossless.dll), and the Vulkan graphics "
        "API.<br/><br/>Choosing Lossless Scaling sets the Graphics API to Vulkan (from the next start) and the "
        "Framerate to Original. It adds about one game frame of input delay.",
        {{0, "Lumo", "Lumo"}, {1, "LosslessScaling", "Lossless Scaling"}}, 0, false);
    // The option's values are the multipliers themselves, so the callback can store them
    // unchanged.
    graphics.add_enum_option("lsfg_multiplier", "Lossless Scaling Multiplier",
                             "How many times the game's frame rate Lossless Scaling shows: at 30 fps, <b>2x</b> is 60, "
                             "<b>3x</b> 90 and <b>4x</b> 120.",
                             {{2, "2x", "2x"}, {3, "3x", "3x"}, {4, "4x", "4x"}}, 2, false);
    graphics.add_enum_option("lsfg_quality", "Lossless Scaling Mode",
                             "<b>Performance</b> is lighter on the GPU and less accurate with fast motion.",
                             {{0, "Quality", "Quality"}, {1, "Performance", "Performance"}}, 0, false);
    graphics.add_option_dependency("lsfg_multiplier", "frame_generation", {uint32_t{0}});
    graphics.add_option_dependency("lsfg_quality", "frame_generation", {uint32_t{0}});
    graphics.add_option_dependency("rr_option", "frame_generation", {uint32_t{1}});
    kilnui::config::set_option_button("frame_generation", "Load Lossless.dll", &load_dll);
    graphics.add_option_change_callback("frame_generation",
                                        [](OptionValue value, OptionValue, OptionChangeContext context) {
                                            const uint32_t mode = std::get<uint32_t>(value);
                                            current_frame_generation.store(mode);
                                            // Loading the stored file never forces the API or the frame rate; a choice in the menu does.
                                            if (mode == 1 && context != OptionChangeContext::Load) {
                                                // Only a choice of mode 1 gets here. Going back to
                                                // Lumo leaves the API and the frame rate as this
                                                // branch set them.
                                                kiln::config::Config& config = kilnui::config::get_graphics_config();
                                                config.update_option_value("api_option", uint32_t{2});
                                                config.update_option_value("rr_option", uint32_t{0});
                                            }
                                            // This also runs when the stored configuration is
                                            // loaded, which is how a saved mode reaches the
                                            // renderer at start-up.
                                            apply_frame_generation_settings();
                                        });
    graphics.add_option_change_callback("lsfg_multiplier", [](OptionValue value, OptionValue, OptionChangeContext) {
        current_lsfg_multiplier.store(std::get<uint32_t>(value));
        apply_frame_generation_settings();
    });
    graphics.add_option_change_callback("lsfg_quality", [](OptionValue value, OptionValue, OptionChangeContext) {
        current_lsfg_quality.store(std::get<uint32_t>(value));
        apply_frame_generation_settings();
    });
}

}  // namespace hmcf::config
