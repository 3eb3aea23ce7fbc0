// Records and bindings the raster programs share with the CPU side (framebuffer renderer, draw
// records). Layouts are scalar so the arrays match the packed C++ structs byte for byte.

struct RasterRDPParams {
    vec4 primColor;
    vec2 primLOD;
    vec2 primDepth;
    vec4 envColor;
    vec4 fogColor;
    vec4 blendColor;
    vec3 keyCenter;
    vec3 keyScale;
    int convertK[6];
};

struct RasterRDPTile {
    uint fmt;
    uint siz;
    uint stride;
    uint address;
    uint palette;
    uint masks;
    uint maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    uint cms;
    uint cmt;
    uint nativeSampler;
};

struct RasterGPUTile {
    vec2 ulScale;
    vec2 tcScale;
    uvec2 texelShift;
    uvec2 texelMask;
    uint textureIndex;
    vec3 textureDimensions;
    uint flags;
};

struct RasterRenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

struct RasterRenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

layout(push_constant, scalar) uniform RasterParams {
    uint renderIndex;
    uvec3 padding;
    vec2 screenScale;
    vec2 screenOffset;
} raster;

layout(set = 0, binding = 1, scalar) uniform FrParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} frameParams;

layout(set = 0, binding = 2, scalar) readonly buffer InstanceRDPParams { RasterRDPParams instanceRDPParams[]; };
layout(set = 0, binding = 3, scalar) readonly buffer RDPTiles { RasterRDPTile rdpTiles[]; };
layout(set = 0, binding = 4, scalar) readonly buffer GPUTiles { RasterGPUTile gpuTiles[]; };
layout(set = 0, binding = 5, scalar) readonly buffer InstanceRenderIndices { RasterRenderIndices instanceRenderIndices[]; };
layout(set = 0, binding = 6, scalar) readonly buffer DynamicRenderParams { RasterRenderParams dynamicRenderParams[]; };

layout(set = 3, binding = 0, scalar) uniform FbParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
} fbParams;

#ifdef SPECIALIZED
// The specialised programs carry the description as constants the driver folds away.
layout(constant_id = 0) const uint kCcL = 0u;
layout(constant_id = 1) const uint kCcH = 0u;
layout(constant_id = 2) const uint kOmL = 0u;
layout(constant_id = 3) const uint kOmH = 0u;
layout(constant_id = 4) const uint kFlags = 0u;
RasterRenderParams drawRenderParams(uint instanceIndex) { return RasterRenderParams(kCcL, kCcH, kOmL, kOmH, kFlags); }
#else
RasterRenderParams drawRenderParams(uint instanceIndex) { return dynamicRenderParams[instanceIndex]; }
#endif
