// The frame-generation options of the Graphics tab (Lumo's interpolation or Lossless Scaling's LSFG),
// the button that loads and checks the user's Lossless.dll into the application folder, and the
// settings record handed to the renderer whenever an option changes or a DLL is loaded.
// Threads: change callbacks on the thread that changes the configuration; the dialog's callback on the
// thread that delivers the dialog's result.
#pragma once

#include <filesystem>

#include "kiln/config.hpp"
#include "lumo/presentation/frame_generation.hpp"

namespace hmcf {

std::filesystem::path lossless_dll_path();
std::filesystem::path lossless_shader_cache_path();
// The record for the current options and what is on disk.
FrameGenerationSettings frame_generation_settings();
void apply_frame_generation_settings();
void load_dll();
void on_lossless_dll_chosen(bool ok, const std::filesystem::path& chosen);

namespace frame_generation_testing {
void reset();
}  // namespace frame_generation_testing

}  // namespace hmcf

namespace hmcf::config {
void add_frame_generation_options(kiln::config::Config& graphics);
}  // namespace hmcf::config
