/*
 * Runs applyPresets on small workloads and checks the materials and lights that come out. OneDraw
 * builds a workload with a single draw, and libraryNaming builds a library whose presets match any
 * draw, so most tests vary only the materials and lights in a PresetMaps. The last test instead
 * gives two draws different textures and a preset that looks at them. Results are read back from
 * the draws stored in the workload, from drawMaterials and from presetLights.
 */
#include "lumo/configuration/presets.hpp"

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// A workload with one draw of the given low other-mode word at world transform 1 (placed at 10, 20, 30).
struct OneDraw {
    Workload workload;
    explicit OneDraw(uint32_t otherModeL) {
        workload.begin(0);
        // The pair has to exist before the projection, and the projection before the draw that
        // goes into it.
        workload.addFramebufferPair(0x80000, 0, 2, 320, 0);
        FramebufferPair& pair = workload.fbPairs[0];
        pair.addProjection(0, ProjectionType::Perspective);
        float4x4 world = float4x4::identity();
        world.m[3][0] = 10;
        world.m[3][1] = 20;
        world.m[3][2] = 30;
        workload.drawData.worldTransforms.push_back(world);
        DrawCall draw;
        draw.triangleCount = 1;
        draw.otherModeL = otherModeL;
        // Taken from the size after the push, so it names the matrix just added whatever was there
        // before.
        draw.maxWorldMatrix = static_cast<uint16_t>(workload.drawData.worldTransforms.size() - 1);
        // Red and alpha are both 0.5, so a tint by the prim colour or by its alpha would show as a
        // halving.
        draw.rdpParams.primColor[0] = 0.5f;
        draw.rdpParams.primColor[3] = 0.5f;
        pair.addDrawCall(draw);
    }
    // Refers to the draw inside the workload, the one applyPresets changes.
    const DrawCall& draw() const { return workload.fbPairs[0].projections[0].drawCalls[0]; }
};

// A library whose draw-call presets test nothing, so they match every draw, and name these materials in
// this order.
PresetLibrary libraryNaming(std::initializer_list<const char*> names) {
    PresetLibrary library;
    char order = 'a';
    // The names run "a", "b", "c" and the library matches in name order, so the list's order
    // becomes the match order.
    for (const char* name : names) library.presets[std::string(1, order++)].materialPresetName = name;
    return library;
}

constexpr uint32_t kDepthCompareAndUpdate = 0x30;
// Works out as 0xC30: both decal bits together with both depth bits.
constexpr uint32_t kDecal = 3u << 10 | kDepthCompareAndUpdate;

TEST(Presets, DefaultsFollowTheDepthMode) {
    struct Case {
        const char* name;
        uint32_t otherModeL;
        float selfLight;
        uint32_t groups;
        float bias;
    };
    const Case cases[] = {
        {"3D draw", kDepthCompareAndUpdate, 0.0f, 0xFFFFFFFFu, 0.0f},
        {"2D draw: no depth compare or update", 0, 1.0f, 0, 0.0f},
        {"decal", kDecal, 0.0f, 0xFFFFFFFFu, 0.02f},
        {"decal without depth is still a decal", 3u << 10, 0.0f, 0xFFFFFFFFu, 0.02f},
    };
    for (const Case& c : cases) {
        OneDraw one(c.otherModeL);
        // With neither presets nor a library, the defaults are all that is applied.
        applyPresets(one.workload, nullptr, nullptr);
        const DrawMaterial& m = one.draw().material;
        // One component stands for all three, which the defaults set alike.
        EXPECT_EQ(m.selfLight[1], c.selfLight) << c.name;
        EXPECT_EQ(m.lightGroupMaskBits, c.groups) << c.name;
        EXPECT_FLOAT_EQ(m.depthOrderBias, c.bias) << c.name;
        EXPECT_FLOAT_EQ(m.depthDecalBias, c.bias) << c.name;
        EXPECT_EQ(one.workload.drawData.drawMaterials.size(), 1u) << c.name;
    }
}

TEST(Presets, MatchedMaterialsOverrideTheirEnabledFieldsInOrder) {
    PresetMaps maps;
    PresetMaterial shiny;
    shiny.description.roughnessFactor = 0.25f;
    shiny.description.specularExponent = 40.0f;
    shiny.description.enabledAttributes = 1u << MaterialBit::RoughnessFactor | 1u << MaterialBit::SpecularExponent;
    PresetMaterial rough;
    rough.description.roughnessFactor = 0.75f;
    rough.description.specularExponent = 2.0f;  // not enabled: ignored
    rough.description.enabledAttributes = 1u << MaterialBit::RoughnessFactor;
    // Comes with the last match, so it must win over shiny, which leaves the flag at its default.
    rough.interpolationEnabled = false;
    maps.materials["shiny"] = shiny;
    maps.materials["rough"] = rough;
    // The name in the middle has no material; it must be passed over without stopping "rough" from
    // being applied.
    PresetLibrary library = libraryNaming({"shiny", "missing", "rough"});
    OneDraw one(kDepthCompareAndUpdate);
    applyPresets(one.workload, &maps, &library);
    const DrawMaterial& m = one.draw().material;
    // Roughness goes from 0.25 to 0.75 as both materials enable it. The exponent stays 40, because
    // rough holds a 2 but leaves its bit clear.
    EXPECT_FLOAT_EQ(m.roughnessFactor, 0.75f);
    EXPECT_FLOAT_EQ(m.specularExponent, 40.0f);
    EXPECT_EQ(one.draw().interpolationEnabled, 0);
    // The workload's list must hold the material as it was after all matches, not the defaults.
    EXPECT_FLOAT_EQ(one.workload.drawData.drawMaterials[0].roughnessFactor, 0.75f);
}

TEST(Presets, LightsOfPresetsAndOfMatchedMaterials) {
    EstimatedLight lamp;
    lamp.position[0] = 1;
    lamp.position[1] = 2;
    lamp.position[2] = 3;
    lamp.attenuationRadius = 50;
    lamp.diffuseColor[0] = 1;
    lamp.specularColor[0] = 1;
    PresetMaps maps;
    maps.lights["always"].lights["a"] = {lamp, true};
    // The second value is the light's own enabled flag: its preset is on, but this light must not
    // appear.
    maps.lights["always"].lights["b"] = {lamp, false};
    maps.lights["off"].enabled = false;
    maps.lights["off"].lights["c"] = {lamp, true};
    maps.lights["torch"].enabled = false;  // a material may still use it
    maps.lights["torch"].lights["flame"] = {lamp, true};
    PresetMaterial torch;
    torch.lightPresetName = "torch";
    torch.lightScale = 2;
    // At an amount of 1 the colour is multiplied by the prim component itself.
    torch.lightPrimColorTint = 1;
    maps.materials["torch"] = torch;
    PresetMaterial nowhere;
    // A light name that is not found adds no light and is no error.
    nowhere.lightPresetName = "nothing by this name";
    maps.materials["nowhere"] = nowhere;
    PresetLibrary library = libraryNaming({"torch", "nowhere"});
    OneDraw one(kDepthCompareAndUpdate);
    applyPresets(one.workload, &maps, &library);
    const std::vector<EstimatedLight>& lights = one.workload.presetLights;
    ASSERT_EQ(lights.size(), 2u);  // the always-on light, then the torch's flame
    // A light from an enabled preset keeps its own position and is not moved to any draw.
    EXPECT_EQ(lights[0].position[0], 1.0f);
    const EstimatedLight& flame = lights[1];
    // The draw's translation plus twice the offset: 10 + 2 × 1, 20 + 2 × 2 and 30 + 2 × 3.
    EXPECT_FLOAT_EQ(flame.position[0], 12.0f);
    EXPECT_FLOAT_EQ(flame.position[1], 24.0f);
    EXPECT_FLOAT_EQ(flame.position[2], 36.0f);
    // Scaled from 50 by lightScale only; the prim alpha of 0.5 plays no part, since the torch sets
    // no alpha attenuation.
    EXPECT_FLOAT_EQ(flame.attenuationRadius, 100.0f);
    // Tinted fully by the prim colour's red of 0.5.
    EXPECT_FLOAT_EQ(flame.diffuseColor[0], 0.5f);
    EXPECT_FLOAT_EQ(flame.specularColor[0], 0.5f);
}

// The State's draws are matched by the keys of their own tiles: a preset for one texture reaches only
// the draw that samples it.
TEST(Presets, DrawsAreMatchedByTheTexturesOfTheirOwnTiles) {
    OneDraw two(kDepthCompareAndUpdate);
    DrawData& data = two.workload.drawData;
    for (uint64_t hash : {0xAAAAull, 0xBBBBull}) {
        DrawCallTile tile;
        tile.textureHash = hash;
        data.callTiles.push_back(tile);
    }
    FramebufferPair& pair = two.workload.fbPairs[0];
    // A copy of the first draw, so the two differ only in the tile each one samples.
    DrawCall second = pair.projections[0].drawCalls[0];
    pair.projections[0].drawCalls[0].tileIndex = 0;
    pair.projections[0].drawCalls[0].tileCount = 1;
    second.tileIndex = 1;
    second.tileCount = 1;
    pair.addDrawCall(second);
    PresetMaps maps;
    maps.materials["rough"].description.roughnessFactor = 0.75f;
    maps.materials["rough"].description.enabledAttributes = 1u << MaterialBit::RoughnessFactor;
    PresetLibrary library;
    PresetDrawCall& preset = library.presets["wall texture"];
    // The hash of the second tile; only the texture test is switched on, so the mode words, equal
    // in both draws, play no part.
    preset.key.tmemHashes[0] = 0xBBBB;
    preset.mask.attribute = 1ull << static_cast<uint32_t>(DrawAttribute::Texture);
    preset.materialPresetName = "rough";
    applyPresets(two.workload, &maps, &library);
    const Projection& projection = two.workload.fbPairs[0].projections[0];
    ASSERT_EQ(projection.drawCallCount, 2u);
    // The first draw samples 0xAAAA and keeps the default roughness.
    EXPECT_EQ(projection.drawCalls[0].material.roughnessFactor, 0.0f);
    EXPECT_EQ(projection.drawCalls[1].material.roughnessFactor, 0.75f);
    // Different tile hashes make different keys, and the key that matched no preset is remembered
    // as well.
    EXPECT_EQ(library.matchedKeys.size(), 2u);
}

}  // namespace
}  // namespace Lumo
