// Which registers of each kind a program declares, as the compiler's analysis finds them: constant
// buffers and samplers 16 each, UAVs 64, shader resources 128. The compiler fills it and the module keeps
// the last compile's for its caller (the shader import binds what a shader declares).
#pragma once

#include <bitset>

struct DxbcDeclaredRegisters {
    std::bitset<16> constantBuffers;
    std::bitset<16> samplers;
    std::bitset<64> uavs;
    std::bitset<128> resources;
};
