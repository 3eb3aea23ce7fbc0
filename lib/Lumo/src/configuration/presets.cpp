/*
 * Settles the material of each draw in a workload and collects the lights that presets add.
 * applyPresets first appends the lights of enabled light presets, then walks pairs, projections
 * and draws: setDefaultMaterial resets the draw's material, the library supplies the matches for
 * its key, applyMaterial lays each match over the result, and placeLight appends the lights that a
 * matched material names. Matches are applied in the library's order, so where two set the same
 * field the later one wins.
 */
#include "lumo/configuration/presets.hpp"

#include <algorithm>
#include <iterator>

#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// Multiplies by 1 + amount × (value − 1): an amount of 0 leaves the light as it is, 1 scales it by
// the value itself.
float tint(float amount, float value) { return 1.0f + amount * (value - 1.0f); }

// Treats the light's position as an offset from the draw's world translation: at (10, 20, 30), an
// offset of (1, 2, 3) with lightScale 2 gives (12, 24, 36). The matrix's rotation and scale do not
// affect the offset. The prim and env tints multiply, so with both on their effects compound.
void placeLight(const PresetMaterial& material, const EstimatedLight& source, const DrawCall& draw,
                const DrawData& data, std::vector<EstimatedLight>& out) {
    // Stays at the origin when the draw's matrix index is out of range, so the light is still
    // added.
    float base[3] = {};
    if (draw.maxWorldMatrix < data.worldTransforms.size()) {
        const float4x4& world = data.worldTransforms[draw.maxWorldMatrix];
        // Row 3 of the matrix holds the translation.
        std::copy(world.m[3], world.m[3] + 3, base);
    }
    EstimatedLight light = source;
    for (int c = 0; c < 3; c++) light.position[c] = base[c] + material.lightScale * source.position[c];
    light.attenuationRadius = source.attenuationRadius * material.lightScale;
    const float* prim = draw.rdpParams.primColor;
    const float* env = draw.rdpParams.envColor;
    // Amounts of zero or less leave the colours alone. An amount of 0.5 with a colour of 0.5 gives
    // 1 + 0.5 × (0.5 − 1) = 0.75.
    if (material.lightPrimColorTint > 0.0f) {
        for (int c = 0; c < 3; c++) {
            light.diffuseColor[c] *= tint(material.lightPrimColorTint, prim[c]);
            light.specularColor[c] *= tint(material.lightPrimColorTint, prim[c]);
        }
    }
    // Alpha changes the reach of the light, not its colour, and acts on the radius already scaled
    // by lightScale.
    if (material.lightPrimAlphaAttenuation > 0.0f)
        light.attenuationRadius *= tint(material.lightPrimAlphaAttenuation, prim[3]);
    if (material.lightEnvColorTint > 0.0f) {
        for (int c = 0; c < 3; c++) {
            light.diffuseColor[c] *= tint(material.lightEnvColorTint, env[c]);
            light.specularColor[c] *= tint(material.lightEnvColorTint, env[c]);
        }
    }
    if (material.lightEnvAlphaAttenuation > 0.0f)
        light.attenuationRadius *= tint(material.lightEnvAlphaAttenuation, env[3]);
    out.push_back(light);
}

}  // namespace

void setDefaultMaterial(DrawMaterial& material, uint32_t otherModeL) {
    // The attribute bits are the one part of the old material that survives the reset.
    const uint32_t enabled = material.enabledAttributes;
    material = DrawMaterial{};
    material.enabledAttributes = enabled;
    // Decals are tested before depth, so 0xC00, a decal with no depth bits, gets the biases and is
    // not taken for 2D.
    if (((otherModeL >> 10) & 3) == 3) {
        // Decals sit on the surface they decorate.
        material.depthOrderBias = 0.02f;
        material.depthDecalBias = 0.02f;
    } else if ((otherModeL & 0x30) == 0) {
        // Without depth the draw is 2D: lit by itself, in no light group.
        std::fill(std::begin(material.selfLight), std::end(material.selfLight), 1.0f);
        material.lightGroupMaskBits = 0;
    }
}

// Copies into m just the fields whose bits are set in p; the others keep what the defaults or an
// earlier match gave them. The attribute bits of m itself stay as they were.
void applyMaterial(DrawMaterial& m, const DrawMaterial& p) {
    const auto on = [&p](uint32_t bit) { return ((p.enabledAttributes >> bit) & 1) != 0; };
    using namespace MaterialBit;
    if (on(IgnoreNormalFactor)) m.ignoreNormalFactor = p.ignoreNormalFactor;
    if (on(UVDetailScale)) m.uvDetailScale = p.uvDetailScale;
    if (on(ReflectionFactor)) m.reflectionFactor = p.reflectionFactor;
    if (on(ReflectionFresnelFactor)) m.reflectionFresnelFactor = p.reflectionFresnelFactor;
    if (on(RoughnessFactor)) m.roughnessFactor = p.roughnessFactor;
    if (on(RefractionFactor)) m.refractionFactor = p.refractionFactor;
    if (on(ShadowCatcherFactor)) m.shadowCatcherFactor = p.shadowCatcherFactor;
    if (on(SpecularColor)) std::copy(p.specularColor, p.specularColor + 3, m.specularColor);
    if (on(SpecularExponent)) m.specularExponent = p.specularExponent;
    if (on(SolidAlphaMultiplier)) m.solidAlphaMultiplier = p.solidAlphaMultiplier;
    if (on(ShadowAlphaMultiplier)) m.shadowAlphaMultiplier = p.shadowAlphaMultiplier;
    if (on(DepthOrderBias)) m.depthOrderBias = p.depthOrderBias;
    if (on(ShadowRayBias)) m.shadowRayBias = p.shadowRayBias;
    if (on(SelfLight)) std::copy(p.selfLight, p.selfLight + 3, m.selfLight);
    if (on(LightGroupMaskBits)) m.lightGroupMaskBits = p.lightGroupMaskBits;
    if (on(DiffuseColorMix)) std::copy(p.diffuseColorMix, p.diffuseColorMix + 4, m.diffuseColorMix);
    if (on(RSPLightDiffuseMix)) m.rspLightDiffuseMix = p.rspLightDiffuseMix;
    if (on(DepthDecalBias)) m.depthDecalBias = p.depthDecalBias;
}

// Without presets or a library, draws still get their default materials. Lights and materials are
// appended, never cleared here, so a second run over the same workload would add them again.
void applyPresets(Workload& workload, const PresetMaps* presets, PresetLibrary* library) {
    if (presets != nullptr) {
        for (const auto& [name, preset] : presets->lights) {
            if (!preset.enabled) continue;
            for (const auto& [lightName, light] : preset.lights)
                if (light.enabled) workload.presetLights.push_back(light.description);
        }
    }
    DrawData& data = workload.drawData;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            for (uint32_t d = 0; d < projection.drawCallCount; d++) {
                DrawCall& draw = projection.drawCalls[d];
                // Must come before the matches, which overwrite only their enabled fields and
                // would let old values show through.
                setDefaultMaterial(draw.material, draw.otherModeL);
                if (presets != nullptr && library != nullptr) {
                    const auto [first, last] = library->matchDrawCall(DrawCallKey(draw, data), presets->materials);
                    for (auto match = first; match != last; ++match) {
                        // The index leads to the library's copy, made when the material was first
                        // matched. The light preset below is looked up by name in the caller's
                        // current maps instead, so edits to lights reach draws whose keys were
                        // already matched.
                        const PresetMaterial& material = library->materials[match->second];
                        applyMaterial(draw.material, material.description);
                        // No attribute bit guards this, so the last match decides; an unmatched
                        // draw keeps its value.
                        draw.interpolationEnabled = material.interpolationEnabled ? 1 : 0;
                        if (material.lightPresetName.empty()) continue;
                        const auto lights = presets->lights.find(material.lightPresetName);
                        if (lights == presets->lights.end()) continue;
                        // Only each light's own flag counts here, so a disabled light preset can
                        // still be used through a material.
                        for (const auto& [lightName, light] : lights->second.lights)
                            if (light.enabled)
                                placeLight(material, light.description, draw, data, workload.presetLights);
                    }
                }
                // Runs for matched and unmatched draws alike, giving one entry per draw in walk
                // order.
                data.drawMaterials.push_back(draw.material);
            }
        }
    }
}

}  // namespace Lumo
