/*
 * Passes a request for the DLL's shaders to the installed loader, or refuses it with an error text
 * when none is set.
 */
#include "frame_generation.hpp"

namespace {

frame_generation_testing::ShaderLoader shader_loader = nullptr;

}  // namespace

bool load_lossless_shaders(const std::filesystem::path& dll, const std::filesystem::path& cache, lsfg::ShaderMap& out,
                           std::string& error) {
    if (shader_loader != nullptr) return shader_loader(dll, cache, out, error);
    // A refusal leaves the shader map untouched.
    error = "frame generation is not part of this version yet.";
    return false;
}

namespace frame_generation_testing {
void set_shader_loader(ShaderLoader loader) { shader_loader = loader; }
}  // namespace frame_generation_testing
