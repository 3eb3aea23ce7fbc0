// Material and light presets as the State applies them when a frame is submitted: every draw gets
// its default material (decals and draws without depth get their own), then the fields of each
// material preset that matches it, and lights of the matched materials' light presets placed at
// the draw; the always-on lights of enabled light presets join the frame's point lights.
//
// The preset maps are edited on the Gfx Thread by the preset editors and only read here; matching a
// draw to material presets belongs to the preset library, reached through `PresetMatcher`. Nothing
// fails: a light preset name that names nothing adds no lights.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumo/draw_call.hpp"
#include "lumo/framebuffer_pair.hpp"

namespace Lumo {

class Workload;

struct PresetLight {
    bool enabled = true;
    EstimatedLight light;
};

struct PresetLights {
    bool enabled = true;
    std::map<std::string, PresetLight> lights;
};

struct PresetMaterial {
    // The fields whose bit is set in `material.enabledAttributes` replace the draw's.
    DrawMaterial material;
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;
};

struct PresetMaps {
    std::map<std::string, PresetLights> lights;
    std::map<std::string, PresetMaterial> materials;
};

// The preset library's matching: the names of the material presets that apply to a draw, in order.
class PresetMatcher {
public:
    virtual ~PresetMatcher() = default;
    virtual std::vector<std::string> matchDrawCall(const DrawCall& draw, const Workload& workload) = 0;
};

// Material bits of `DrawMaterial::enabledAttributes`.
namespace MaterialBit {
enum : uint32_t {
    IgnoreNormalFactor = 0,
    UVDetailScale = 1,
    ReflectionFactor = 2,
    ReflectionFresnelFactor = 3,
    RoughnessFactor = 4,
    RefractionFactor = 5,
    ShadowCatcherFactor = 6,
    SpecularColor = 7,
    SpecularExponent = 8,
    SolidAlphaMultiplier = 9,
    ShadowAlphaMultiplier = 10,
    DepthOrderBias = 11,
    ShadowRayBias = 13,
    SelfLight = 14,
    LightGroupMaskBits = 15,
    DiffuseColorMix = 16,
    RSPLightDiffuseMix = 17,
    DepthDecalBias = 18,
};
}

// The defaults of a draw with these other-mode low bits; `enabledAttributes` is left as it was.
void setDefaultMaterial(DrawMaterial& material, uint32_t otherModeL);
void applyMaterial(DrawMaterial& material, const DrawMaterial& preset);
void applyPresets(Workload& workload, const PresetMaps* presets, PresetMatcher* matcher);

}  // namespace Lumo
