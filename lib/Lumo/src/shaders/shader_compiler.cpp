/*
 * Chooses the shader compiler's command-line flags for a target profile and an output format.
 * Outside Windows it also supplies a library-loading step that does no work and reports success.
 */
#include "lumo/shaders/shader_compiler.hpp"

namespace Lumo {

#ifndef _WIN32
bool loadDynamicLibraries() { return true; }
#endif

std::vector<std::wstring> ShaderCompiler::compileArguments(std::wstring_view profile,
                                                           tessera::RenderShaderFormat format) {
    using tessera::RenderShaderFormat;
    if (format != RenderShaderFormat::DXIL && format != RenderShaderFormat::SPIRV) return {};
    std::vector<std::wstring> arguments = {L"-Qstrip_debug"};
    if (format == RenderShaderFormat::DXIL) {
        arguments.push_back(L"-Qstrip_reflect");
        return arguments;
    }
    arguments.push_back(L"-spirv");
    arguments.push_back(L"-fvk-use-dx-layout");
    // The text is matched anywhere in the profile, so vs_6_0 gets the Y flip, lib_6_3 the ray
    // tracing target, and ps_6_0 neither.
    if (profile.size() >= 2 && profile.find(L"vs") != std::wstring_view::npos) {
        arguments.push_back(L"-fvk-invert-y");
    } else if (profile.size() >= 3 && profile.find(L"lib") != std::wstring_view::npos) {
        arguments.push_back(L"-fspv-target-env=vulkan1.1spirv1.4");
        arguments.push_back(L"-fspv-extension=SPV_KHR_ray_tracing");
    }
    return arguments;
}

}  // namespace Lumo
