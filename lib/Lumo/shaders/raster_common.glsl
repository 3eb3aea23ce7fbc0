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
    // A rectangle's size in console pixels (0 for other draws): the grid its texels are sampled on.
    uvec2 rectPixels;
    uint padding;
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

// A vector's component by a number. Indexing a vector by a variable makes an instruction that the
// specialiser does not take, and once the specialised program is inlined the number is constant.
int componentOf(ivec4 v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : (c == 2 ? v.z : v.w)); }
int componentOf(ivec3 v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }

#ifdef SPECIALIZED
// Loops in the specialised programs are unrolled: the specialiser takes no loop-carried values.
#define RASTER_SITE_LOOP [[unroll]]
#else
// The ubershader keeps one copy of a long loop body: the device compiles every copy.
#define RASTER_SITE_LOOP [[dont_unroll]]
#endif

#ifdef SPECIALIZED
// The specialised programs carry the description as constants that the specialiser writes and
// folds. They are read through functions, so that no expression of them is a specialisation-constant
// expression (which the specialiser does not take); the vertex programs read only the other modes
// and the flags, so they declare only those.
layout(constant_id = 0) const uint kOmL = 0u;
layout(constant_id = 1) const uint kOmH = 0u;
layout(constant_id = 4) const uint kFlags = 0u;
uint specOtherModeL() { return kOmL; }
uint specOtherModeH() { return kOmH; }
uint specFlags() { return kFlags; }
#ifdef RASTER_VERTEX
uint specCombinerL() { return 0u; }
uint specCombinerH() { return 0u; }
#else
layout(constant_id = 2) const uint kCcL = 0u;
layout(constant_id = 3) const uint kCcH = 0u;
uint specCombinerL() { return kCcL; }
uint specCombinerH() { return kCcH; }
#endif
RasterRenderParams drawRenderParams(uint instanceIndex) {
    RasterRenderParams params;
    params.ccL = specCombinerL();
    params.ccH = specCombinerH();
    params.omL = specOtherModeL();
    params.omH = specOtherModeH();
    params.flags = specFlags();
    return params;
}
#else
RasterRenderParams drawRenderParams(uint instanceIndex) { return dynamicRenderParams[instanceIndex]; }
#endif
