// Stand-in compute shaders shaped like a pass's shader: the resources of a binding list, declared in
// list order (constant buffers, samplers, textures, storage images), so that a pipeline made with the
// pass's layout matches them. Each one writes id / 1000 into every storage image it declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lsfg/shader_import.hpp"

namespace lsfg_testing {

struct ShaderInterface {
    uint32_t buffers = 0;
    uint32_t samplers = 0;
    uint32_t textures = 0;
    uint32_t storageImages = 0;
};

// The DXBC container.
std::vector<uint8_t> interface_shader(const ShaderInterface& shape, uint32_t id);

// The same shader translated by the import, as it would appear in a shader map.
std::vector<uint8_t> interface_module(const ShaderInterface& shape, uint32_t id);

// The generate stand-in: mix(previous, current, t) per pixel, the frames read with Ld from bindings 3
// and 4 and t from constant byte 28; 16 x 16 threads.
std::vector<uint8_t> generate_shader();

// The interface each of the 52 shader names has in its pass (by the pass's binding list).
ShaderInterface pass_interface(const std::string& name);

// A DLL whose resources hold, for every shader name, a stand-in with that name's interface (the generate
// stand-in for "generate"); names that share a resource share an interface.
std::vector<uint8_t> pass_stand_in_dll();

// That DLL's shaders as the import gives them (translated once per process).
const lsfg::ShaderMap& pass_stand_in_map();

}  // namespace lsfg_testing
