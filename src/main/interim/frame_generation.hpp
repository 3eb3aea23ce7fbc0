// Stand-in until frame generation arrives: the reader of Lossless.dll's shaders (which cannot translate them yet and refuses every
// file). Tests replace the reader; the file dialog and the prompt are the UI framework's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lumo/frame_generation.hpp"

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
