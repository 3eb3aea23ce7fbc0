// What a translation is given besides the shader: the option record, and the tessellation limits and
// stream-output layout of the stages that use them.
//
// The frame-generation import passes default options and neither pointer. The record's layout is fixed
// (32 bytes, one option per byte, then two words) because callers build it field by field from the same
// description everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DxbcTranslateOptions {
    bool clampDepthOutput = false;          // pixel shaders clamp the written depth to 0..1
    bool readStorageWithoutFormat = false;  // typed UAVs may be read without a declared format
    bool rawAccessChains = false;           // raw and structured buffers use SPV_NV_raw_access_chains
    bool zeroSharedMemory = false;          // compute shaders zero their shared memory at entry
    bool invariantPosition = false;         // position outputs are decorated Invariant
    bool volatileSharedMemory = false;      // shared-memory accesses are volatile and workgroup-coherent
    bool automaticUavBarriers = false;      // compute shaders get UAV barriers between hazards
    bool singleSampledMultisample = false;  // multisampled textures are declared single-sampled
    bool forceSampleRateShading = false;    // linear pixel inputs are interpolated per sample
    bool preferSampleInterlock = false;     // rasterizer-ordered UAVs use sample interlock
    bool keepImmediateComponents = false;   // a buffer-backed immediate constant buffer keeps 1 or 2 components
    bool exportPointSize = true;            // vertex shaders write a point size of 1.0
    bool polynomialSineCosine = false;      // sine and cosine by polynomial rather than built-ins
    uint8_t reserved[3] = {};
    uint32_t floatControls =
        0;  // bit 0 FTZ f32, bit 1 denorm-preserve f64, bit 2 / bit 3 signed-zero-inf-nan f32 / f64
    uint32_t reserved2 = 0;
    uint64_t minStorageBufferAlignment = 0;  // bytes; 0 means none
};
static_assert(sizeof(DxbcTranslateOptions) == 32);

struct DxbcTessellationLimits {
    float maxTessFactor = 64.0f;
};

struct DxbcStreamOutputEntry {
    uint32_t stream = 0;
    std::string semanticName;
    uint32_t semanticIndex = 0;
    uint32_t startComponent = 0;
    uint32_t componentCount = 0;
    uint32_t buffer = 0;
    uint32_t offset = 0;
};

struct DxbcStreamOutputLayout {
    std::vector<DxbcStreamOutputEntry> entries;
    uint32_t strides[4] = {};
    int32_t rasterizedStream = 0;
};

struct DxbcCompileInput {
    DxbcTranslateOptions options;
    const DxbcTessellationLimits* tessellationLimits = nullptr;
    const DxbcStreamOutputLayout* streamOutput = nullptr;
};
