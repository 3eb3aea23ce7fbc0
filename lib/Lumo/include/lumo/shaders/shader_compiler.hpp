// The run-time shader compiler of the Direct3D 12 raster shaders: the arguments each compilation is
// given, and the libraries it needs. The compiler itself (the DirectX Shader Compiler's COM
// interfaces) exists on Windows only; this build has no DXIL producer, so a compiler made here
// compiles nothing and every DXIL raster description stays on the ubershader. Plain functions, usable
// on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessera/render_interface.hpp"

namespace Lumo {

// Loads the shader compiler's libraries from the program's own folder before any device exists. Only
// Direct3D 12 needs them, so elsewhere there is nothing to load and it succeeds.
bool loadDynamicLibraries();

class ShaderCompiler {
public:
    // The arguments of one compilation of `profile` (such as "vs_6_3" or "lib_6_3") to `format`:
    // debug data always stripped; DXIL also strips reflection; SPIR-V keeps Direct3D's buffer
    // layout, flips y in vertex profiles and targets the ray-tracing environment for libraries. Any
    // other format compiles nothing: the list is empty.
    static std::vector<std::wstring> compileArguments(std::wstring_view profile, tessera::RenderShaderFormat format);
};

}  // namespace Lumo
