// One recorded draw: the copy of the RDP and RSP state a batch of triangles, a rectangle or a batch
// of RDP triangles needs, with the colour registers the shaders read, the draw's material for the
// presets, the mask of what changed since the previous draw, and the warnings the interpreter
// raises. Plain records: written by the display-list interpreter on the Gfx Thread, read by the
// workload thread and the inspector after the workload has been handed over.
#pragma once

#include <cstdint>
#include <string>

#include "lumo/common/fixed_point_rect.hpp"
#include "lumo/shaders/shader_description.hpp"

namespace Lumo {

// The colour registers of a draw, in the layout the shaders declare.
struct RDPParams {
    float primColor[4] = {};
    float primLOD[2] = {};    // fraction, minimum
    float primDepth[2] = {};  // z, dz
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    int32_t convertK[6] = {};
};

static_assert(sizeof(RDPParams) == 128, "the shaders read this record with a stride of 128 bytes");

// Attribute bits of a draw; the interpreter's pending mask starts with bits 0-27 set so that its
// first draw counts everything as changed.
enum class DrawAttribute : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ExtendedRSP = 25,
    Extended = 26,
    ExtendedRDP = 27,
};

// The inspector's name of a bit; bits without a name, 22-25 and 27 among them, are "Unknown".
const char* drawAttributeName(uint32_t bit);

class DrawAttributes {
public:
    static constexpr uint32_t kAllChanged = 0x0FFFFFFFu;

    DrawAttributes() = default;
    static DrawAttributes fromMask(uint32_t mask) {
        DrawAttributes attributes;
        attributes.mask_ = mask;
        return attributes;
    }

    void reset() { mask_ = 0; }
    void clear() { mask_ = 0; }
    void set(DrawAttribute attribute) { mask_ |= 1u << static_cast<uint32_t>(attribute); }
    bool isSet(uint32_t bit) const { return bit < 32 && ((mask_ >> bit) & 1u) != 0; }
    bool isSet(DrawAttribute attribute) const { return isSet(static_cast<uint32_t>(attribute)); }
    bool any() const { return mask_ != 0; }
    uint32_t mask() const { return mask_; }

private:
    uint32_t mask_ = 0;
};

static_assert(sizeof(DrawAttributes) == 4);

// The material block of a draw and of a material preset, field for field. Each field but the last
// has a bit in `enabledAttributes` through which a preset sets it.
struct DrawMaterial {
    float rspLightDiffuseMix = 0.0f;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 1.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 1.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float specularColor[3] = {0.5f, 0.5f, 0.5f};
    float specularExponent = 5.0f;
    float solidAlphaMultiplier = 1.0f;
    float shadowAlphaMultiplier = 1.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 1.0f;
    float selfLight[3] = {0.0f, 0.0f, 0.0f};
    uint32_t lightGroupMaskBits = 0xFFFFFFFFu;
    float diffuseColorMix[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t enabledAttributes = 0;
};

static_assert(sizeof(DrawMaterial) == 104, "presets carry the same block");

struct DrawCall {
    uint32_t callIndex = 0;
    uint16_t minWorldMatrix = 0xFFFF;
    uint16_t maxWorldMatrix = 0;
    uint32_t triangleCount = 0;
    FixedPointRect rect;
    int16_t rectDsdx = 0;  // s5.10
    int16_t rectDtdy = 0;  // s5.10
    uint16_t rectLeftOrigin = 0;
    uint16_t rectRightOrigin = 0;
    FixedPointRect scissor;
    uint16_t scissorLeftOrigin = 0;
    uint16_t scissorRightOrigin = 0;
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    RDPParams rdpParams;
    uint32_t fillColor = 0;
    uint32_t tileIndex = 0;
    uint32_t tileCount = 0;
    uint32_t loadIndex = 0;
    uint32_t loadCount = 0;
    uint8_t rectAspectMode = 0;
    uint8_t scissorMode = 0;
    uint8_t tileCoordsValid = 0;
    uint8_t firstTileDescriptor = 0;
    uint8_t tileDescriptorCount = 0;
    uint8_t microcodeByte = 0;
    uint32_t geometryMode = 0;
    uint32_t rspWord = 0;
    uint32_t cullMask = 0;
    uint32_t shadeSmoothMask = 0;
    uint8_t testZMode = 0;
    uint32_t testZParam = 0;
    uint32_t rdpWord = 0;
    DrawMaterial material;
    DrawAttributes drawAttributes;
    ShaderDescription shaderDescription;
    uint32_t triangleIndexStart = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t highlightColor = 0;
    uint8_t interpolationEnabled = 0;
    // Recorded by the interpreter: the RSP texture command's switch, the microcode's lack of
    // near-plane clipping and the S2D object render mode in force for the draw.
    uint8_t textureOn = 0;
    uint8_t noN = 0;
    uint32_t objRenderMode = 0;

    // A rectangle drawn at one texel per pixel, forwards or mirrored.
    bool isRectUnscaled() const;
};

// A message raised while interpreting, with the indices that locate its cause: the load operation
// (type 0), the texture tile (type 1), or the pair, projection and draw (type 2).
struct Warning {
    uint32_t type = 0;
    std::string message;
    uint32_t indices[3] = {0, 0, 0};

    Warning() = default;
    // printf-style; a format that fails leaves the message empty.
    explicit Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

}  // namespace Lumo
