// The scene-wide lighting and tone-mapping values of a frame. Every frame starts from these values:
// the workload thread's match set takes a fresh one at each build and the render-to-RAM pass draws
// with one. Plain value type; colours use the first three lanes of their vectors.
#pragma once

#include "lumo/float4.hpp"

namespace Lumo {

struct PresetScene {
    bool enabled = true;
    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    float4 ambientBaseColor = {0.03f, 0.03f, 0.03f, 0.0f};
    float4 ambientNoGIColor = {0.03f, 0.03f, 0.03f, 0.0f};
    float4 eyeLightDiffuseColor = {0.008f, 0.008f, 0.008f, 0.0f};
    float4 eyeLightSpecularColor = {0.004f, 0.004f, 0.004f, 0.0f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;

    bool operator==(const PresetScene&) const = default;
};

}  // namespace Lumo
