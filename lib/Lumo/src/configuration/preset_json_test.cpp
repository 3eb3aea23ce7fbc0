/*
 * Checks how draw-call keys and the draw-call, material, light and scene presets are read from
 * JSON and written back. Round-trip tests fill a preset with values unlike the defaults, write it,
 * read the result into a fresh preset and compare the two written documents. The other tests parse
 * literal documents and check single fields: older forms, absent keys, failed reads. Tests share
 * no state with each other; only the failed-read test keeps static presets, which its cases use in
 * turn. Reads and writes go through the PresetBase interface, while keys, float4 and material
 * masks are also exercised directly.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lumo/configuration/presets.hpp"
#include "platform/testing/log_capture.hpp"

namespace Lumo {
namespace {

using json = nlohmann::json;

// The expectation is not fatal, so a failed write is reported and whatever was filled in is still
// returned for comparison.
json written(const PresetBase& preset) {
    json out;
    EXPECT_TRUE(preset.writeJson(out));
    return out;
}

// nlohmann::json keeps object members sorted by key, so the result is in alphabetical order and
// not in the order of writing.
std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Each document goes straight to from_json, without a preset around it, so a wrong value points at
// the key's reader. The combine row works out as 12884901889 = 3 * 2^32 + 1, which gives combineL
// 1 and combineH 3.
TEST(DrawCallKeyJson, ReadsTheHashListToEightSlotsAndTheOlderForms) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<uint64_t> hashes;
        uint32_t combineL, combineH;
    };
    const uint64_t ones = ~0ull;
    const Case cases[] = {
        {"nothing", "{}", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {"ten hashes keep the first eight",
         R"({"tmemHashes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})",
         {1, 2, 3, 4, 5, 6, 7, 8},
         0,
         0},
        {"three hashes, the rest zero", R"({"tmemHashes": [1, 2, 3]})", {1, 2, 3, 0, 0, 0, 0, 0}, 0, 0},
        {"full 64-bit hashes", R"({"tmemHashes": [18446744073709551615]})", {ones, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {"textureHashes sets every bit and hides tmemHashes",
         R"({"textureHashes": [5], "tmemHashes": [1]})",
         {ones, ones, ones, ones, ones, ones, ones, ones},
         0,
         0},
        {"combine splits into its words and hides combineL",
         R"({"combine": 12884901889, "combineL": 7})",
         {0, 0, 0, 0, 0, 0, 0, 0},
         1,
         3},
        {"the 32-bit words take booleans", R"({"combineL": true, "combineH": 2.0})", {0, 0, 0, 0, 0, 0, 0, 0}, 1, 2},
    };
    for (const Case& c : cases) {
        // A new key for each case, so that slots a short list does not fill cannot hold hashes of
        // the case before.
        DrawCallKey key;
        from_json(json::parse(c.text), key);
        EXPECT_EQ(std::vector<uint64_t>(key.tmemHashes, key.tmemHashes + 8), c.hashes) << c.name;
        EXPECT_EQ(key.combineL, c.combineL) << c.name;
        EXPECT_EQ(key.combineH, c.combineH) << c.name;
    }
}

TEST(PresetDrawCallJson, ARoundTripKeepsEveryFieldInTheNewerForm) {
    PresetDrawCall preset;
    preset.enabled = false;
    // The last slot becomes 0x8000000000000001. Its top bit would suffer from a signed conversion
    // and its lowest bit from a detour through double, so both would show. No slot is zero, since
    // a zero slot ends the list when keys are matched.
    for (int i = 0; i < 8; i++) preset.key.tmemHashes[i] = 0x1000000000000000ull * static_cast<uint64_t>(i + 1) + 1;
    preset.key.combineL = 0xFCFFFFFF;
    preset.key.combineH = 0xFFFE793C;
    preset.key.otherModeL = 0x00552048;
    preset.key.otherModeH = 0xEF000CF0;
    preset.key.geometryMode = 0x00220405;
    preset.mask = {0xFFFF0000, 0x0000FFFF, 0x00000400, 0xFFFFFFFFFFFFFFFFull};
    preset.materialPresetName = "shiny";
    const json out = written(preset);
    // The expected names are in sorted order because keysOf yields them so. The exact list also
    // proves that no member of the older form is written.
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{"enabled", "key", "mask", "materialPresetName"}));
    EXPECT_EQ(out["key"]["tmemHashes"].size(), 8u);
    PresetDrawCall read;
    ASSERT_TRUE(read.readJson(out));
    // Comparing the documents covers what is written, but a field that the writer leaves out would
    // be missing from both sides. The direct checks below guard against that for a few fields.
    EXPECT_EQ(written(read), out);
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.mask.attribute, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(read.key.tmemHashes[7], preset.key.tmemHashes[7]);
}

// When a filter is present, the key and mask beside it are ignored: combineL 99 and attribute 1 do
// not come through.
TEST(PresetDrawCallJson, TheOlderFilterFormComparesOtherModesExactly) {
    PresetDrawCall preset;
    ASSERT_TRUE(preset.readJson(json::parse(R"({
        "enabled": true, "materialPresetName": "old",
        "key": {"combineL": 99}, "mask": {"attribute": 1},
        "filter": {"textureHashes": [], "combine": 4294967298, "otherModeL": 3, "enabledAttributes": -1}
    })")));
    EXPECT_TRUE(preset.enabled);
    EXPECT_EQ(preset.materialPresetName, "old");
    // The presence of textureHashes is enough to set the slots to all ones; here the list is
    // empty.
    EXPECT_EQ(preset.key.tmemHashes[3], ~0ull);
    // 4294967298 is 2^32 + 2, so the low word is 2 and the high word 1.
    EXPECT_EQ(preset.key.combineL, 2u);
    EXPECT_EQ(preset.key.combineH, 1u);
    EXPECT_EQ(preset.key.otherModeL, 3u);
    // The filter has no masks of its own, so they are read as all ones, and matches() then
    // compares each bit of these words when the attribute is tested.
    EXPECT_EQ(preset.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(preset.mask.otherModeH, 0xFFFFFFFFu);
    EXPECT_EQ(preset.mask.geometryMode, 0xFFFFFFFFu);
    // A 32-bit attribute word, sign-extended.
    EXPECT_EQ(preset.mask.attribute, ~0ull);
    // Writing converts to the key and mask form, so an old document does not keep its shape after
    // being read and saved.
    const json out = written(preset);
    EXPECT_FALSE(out.contains("filter"));
    EXPECT_TRUE(out.contains("key"));
}

// The fields are set first to show that a read replaces them and does not merge. A zero attribute
// mask makes matches() test nothing and accept any key, but enabled also reads as false, and
// matchDrawCall passes over such a preset.
TEST(PresetDrawCallJson, MissingMembersGiveAZeroKeyAndMask) {
    PresetDrawCall preset;
    preset.key.combineL = 5;
    preset.mask.attribute = 5;
    preset.materialPresetName = "x";
    ASSERT_TRUE(preset.readJson(json::object()));
    EXPECT_FALSE(preset.enabled);
    EXPECT_EQ(preset.key.combineL, 0u);
    EXPECT_EQ(preset.mask.attribute, 0u);
    EXPECT_EQ(preset.materialPresetName, "");
}

// A false result does not always mean an untouched preset. Here enabled has already changed when
// the missing description ends the read, whereas a read that fails on a malformed value restores
// everything.
TEST(PresetMaterialJson, WithoutADescriptionOnlyEnabledIsRead) {
    PresetMaterial preset;
    preset.enabled = false;
    preset.lightPresetName = "kept";
    preset.description.roughnessFactor = 0.5f;
    EXPECT_FALSE(preset.readJson(json::parse(R"({"enabled": true, "lightPresetName": "ignored"})")));
    EXPECT_TRUE(preset.enabled);
    EXPECT_EQ(preset.lightPresetName, "kept");
    EXPECT_EQ(preset.description.roughnessFactor, 0.5f);
}

TEST(PresetMaterialJson, AbsentKeysTakeTheReadingDefaults) {
    PresetMaterial preset;
    // Both values differ from the reading defaults, so the checks at the end fail if an absent key
    // merely leaves the field alone.
    preset.lightScale = 4.0f;
    preset.interpolationEnabled = false;
    ASSERT_TRUE(preset.readJson(json::parse(R"({"description": {"roughnessFactor": true}})")));
    const MaterialDescription& d = preset.description;
    // The document gives true, which the JSON library converts to 1 for a float.
    EXPECT_EQ(d.roughnessFactor, 1.0f);
    // Not a draw's defaults (5, 0.5 grey, all light groups), but the file's.
    EXPECT_EQ(d.uvDetailScale, 0.0f);
    EXPECT_EQ(d.reflectionFresnelFactor, 0.0f);
    EXPECT_EQ(d.shadowRayBias, 0.0f);
    EXPECT_EQ(d.specularExponent, 1.0f);
    EXPECT_EQ(d.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(d.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(d.specularColor[0], 1.0f);
    EXPECT_EQ(d.specularColor[2], 1.0f);
    EXPECT_EQ(d.lightGroupMaskBits, 0u);
    EXPECT_EQ(d.enabledAttributes, 0u);
    EXPECT_EQ(preset.lightScale, 1.0f);
    EXPECT_TRUE(preset.interpolationEnabled);
}

TEST(PresetMaterialJson, ARoundTripKeepsEveryFieldAndWritesFloatsExactly) {
    PresetMaterial preset;
    MaterialDescription& d = preset.description;
    // The pointers below receive 0.03, 0.28, 0.53 and so on. As the values differ, a reader that
    // mixed up two fields would change the second document.
    float value = 0.03f;
    for (float* f : {&d.rspLightDiffuseMix,
                     &d.ignoreNormalFactor,
                     &d.uvDetailScale,
                     &d.reflectionFactor,
                     &d.reflectionFresnelFactor,
                     &d.roughnessFactor,
                     &d.refractionFactor,
                     &d.shadowCatcherFactor,
                     &d.specularExponent,
                     &d.solidAlphaMultiplier,
                     &d.shadowAlphaMultiplier,
                     &d.depthOrderBias,
                     &d.depthDecalBias,
                     &d.shadowRayBias,
                     &d.specularColor[1],
                     &d.selfLight[2],
                     &d.diffuseColorMix[3],
                     &preset.lightPrimColorTint,
                     &preset.lightPrimAlphaAttenuation,
                     &preset.lightEnvColorTint,
                     &preset.lightEnvAlphaAttenuation,
                     &preset.lightScale}) {
        *f = value;
        value += 0.25f;
    }
    d.lightGroupMaskBits = 0xF0F0F0F0;
    d.enabledAttributes = 0x7FFFF;
    preset.lightPresetName = "torches";
    preset.interpolationEnabled = false;
    const json out = written(preset);
    // Seventeen of the fields set in the loop belong to the description; the two bit words below
    // it make nineteen. A new description field has to be added to the loop and to this count.
    EXPECT_EQ(out["description"].size(), 19u);
    // 0.03f widened to double is 0.029999999329447746. Writing that value, not a rounded 0.03,
    // lets the reader get back the identical float.
    EXPECT_NE(out.dump().find("\"rspLightDiffuseMix\":0.029999999329447746"), std::string::npos) << out.dump();
    PresetMaterial read;
    ASSERT_TRUE(read.readJson(out));
    EXPECT_EQ(written(read), out);
    EXPECT_EQ(read.description.diffuseColorMix[3], d.diffuseColorMix[3]);
}

// The mask in the document decides which fields reach the draw, even though the document holds a
// value for each of them. For example, 0x40001 has bits 0 and 18 set, so ignoreNormalFactor and
// depthDecalBias become 7 and the other two stay 0.
TEST(PresetMaterialJson, TheAttributeMaskChoosesTheFieldsApplied) {
    struct Case {
        const char* name;
        uint32_t mask;
        float ignoreNormal, decalBias, orderBias, rspMix;
    };
    const Case cases[] = {
        {"bits 0 and 18", 0x40001, 7, 7, 0, 0},
        {"bit 12 is nothing, not the decal bias", 1u << 12, 0, 0, 0, 0},
        {"bit 11 is the order bias", 1u << 11, 0, 0, 7, 0},
        {"bit 17 is the RSP light mix", 1u << 17, 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        PresetMaterial preset;
        json description = {{"ignoreNormalFactor", 7}, {"depthDecalBias", 7},  {"depthOrderBias", 7},
                            {"rspLightDiffuseMix", 7}, {"roughnessFactor", 7}, {"enabledAttributes", c.mask}};
        ASSERT_TRUE(preset.readJson({{"description", description}})) << c.name;
        DrawMaterial draw;
        // Zeroed so that a field which applyMaterial skips can be told from one it set to 7.
        draw.ignoreNormalFactor = draw.depthDecalBias = draw.depthOrderBias = draw.rspLightDiffuseMix = 0.0f;
        applyMaterial(draw, preset.description);
        EXPECT_EQ(draw.ignoreNormalFactor, c.ignoreNormal) << c.name;
        EXPECT_EQ(draw.depthDecalBias, c.decalBias) << c.name;
        EXPECT_EQ(draw.depthOrderBias, c.orderBias) << c.name;
        EXPECT_EQ(draw.rspLightDiffuseMix, c.rspMix) << c.name;
        // The description carries a roughness of 7, but none of the masks selects it, so it must
        // not arrive.
        EXPECT_EQ(draw.roughnessFactor, 0.0f) << c.name;
    }
}

// A surplus fourth element is ignored. Too few elements fail the read, as the short vector in the
// next test shows.
TEST(PresetMaterialJson, VectorsAreReadByIndex) {
    PresetMaterial preset;
    ASSERT_TRUE(preset.readJson(json::parse(R"({"description": {"specularColor": [1, 2, 3, 4]}})")));
    EXPECT_EQ(preset.description.specularColor[0], 1.0f);
    EXPECT_EQ(preset.description.specularColor[2], 3.0f);
}

// A malformed document leaves the preset exactly as it was and says why in the developer log, instead of
// throwing with half the fields read.
TEST(PresetJson, AFailedReadKeepsThePresetAndReportsTheLibrarysText) {
    struct Case {
        const char* name;
        // Returns a pointer to one of the static presets below; nothing is created and the caller
        // owns nothing.
        std::function<PresetBase*()> make;
        const char* text;
        const char* message;
    };
    // Static storage lets the lambdas name these without capturing them. Cases of one type use the
    // same object in turn, so a change left by one would carry over into the next.
    static PresetMaterial material;
    static PresetLights lights;
    static PresetScene scene;
    static PresetDrawCall drawCall;
    const Case cases[] = {
        {"a short vector", [] { return &material; }, R"({"enabled": false, "description": {"specularColor": [1, 2]}})",
         "array index 2 is out of range"},
        {"a vector that is no array", [] { return &material; }, R"({"description": {"selfLight": 1}})",
         "cannot use at() with number"},
        {"a string for a float after the description", [] { return &material; },
         R"({"description": {"roughnessFactor": 0.9}, "lightScale": "big"})", "type must be number, but is string"},
        {"a number for the light preset's name", [] { return &material; },
         R"({"description": {}, "lightPresetName": 3})", "type must be string, but is number"},
        {"a description that is no object", [] { return &material; }, R"({"description": [1]})",
         "cannot use value() with array"},
        {"a preset that is no object", [] { return &scene; }, R"([1, 2])", "cannot use value() with array"},
        {"a number for a boolean", [] { return &scene; }, R"({"enabled": false, "estimateAmbientLight": 1})",
         "type must be boolean, but is number"},
        {"a light list that is a string", [] { return &lights; }, R"({"lights": "lamp"})",
         "cannot use operator[] with a string argument with string"},
        {"a light whose enabled is no boolean", [] { return &lights; },
         R"({"lights": [{"name": "new", "description": {}, "enabled": true}, {"name": "x", "enabled": 0}]})",
         "type must be boolean, but is number"},
        {"a hash list that is no array", [] { return &drawCall; }, R"({"key": {"tmemHashes": 5}})",
         "type must be array, but is number"},
        {"a 64-bit member given as a boolean", [] { return &drawCall; }, R"({"mask": {"attribute": true}})",
         "type must be number, but is boolean"},
    };
    // Values unlike the defaults, so that a reader which resets the preset on failure is caught as
    // well as one which stops halfway. In the first case, enabled false and two usable lanes come
    // with the missing third, yet enabled must stay true and the first lane 0.125.
    material.enabled = true;
    material.description.roughnessFactor = 0.25f;
    material.description.specularColor[0] = 0.125f;
    material.lightScale = 3.0f;
    // In the light case a valid entry named "new" precedes the bad one. It must not remain in the
    // map, and "old" must survive.
    lights.lights["old"].description.pointRadius = 9.0f;
    scene.tonemapWhite = 2.0f;
    drawCall.key.combineL = 77;
    for (const Case& c : cases) {
        PresetBase* preset = c.make();
        const json before = written(*preset);
        // Opened anew for each case, after the first write, so that the message is looked for in
        // what this read logs.
        platform::testing::LogCapture log;
        EXPECT_FALSE(preset->readJson(json::parse(c.text))) << c.name;
        EXPECT_EQ(written(*preset), before) << c.name;
        // The expected fragments are the JSON library's own exception wording, so a library
        // upgrade that rephrases them needs this table adjusted.
        EXPECT_TRUE(log.contains(c.message)) << c.name;
    }
}

// Reading merges into the existing map: "kept" is not in the document and stays, while the second
// "lamp" replaces the first entirely, giving radius 3 and disabled.
TEST(PresetLightsJson, EntriesAreReplacedByNameAndEmptyNamesSkipped) {
    PresetLights preset;
    preset.lights["kept"].description.pointRadius = 9.0f;
    ASSERT_TRUE(preset.readJson(json::parse(R"({"enabled": true, "lights": [
        {"name": "lamp", "description": {"pointRadius": 1}, "enabled": true},
        {"name": "", "description": {"pointRadius": 2}, "enabled": true},
        {"name": "lamp", "description": {"pointRadius": 3}, "enabled": false}
    ]})")));
    // Must come before the lookups and be fatal, because operator[] on the map would add a missing
    // light and hide its absence.
    ASSERT_EQ(preset.lights.size(), 2u);
    EXPECT_EQ(preset.lights["lamp"].description.pointRadius, 3.0f);
    EXPECT_FALSE(preset.lights["lamp"].enabled);
    // Absent keys of a description take the light defaults.
    EXPECT_EQ(preset.lights["lamp"].description.direction[1], -10.0f);
    EXPECT_EQ(preset.lights["lamp"].description.attenuationRadius, 500.0f);
    EXPECT_EQ(preset.lights["lamp"].description.specularColor[0], 0.5f);
    EXPECT_EQ(preset.lights["lamp"].description.groupBits, 1u);
    EXPECT_EQ(preset.lights["kept"].description.pointRadius, 9.0f);
}

// "a" is visited before "z" although it stands later in the text, so the entry under "z" is
// applied last and its radius of 1 wins.
TEST(PresetLightsJson, AnObjectListIsReadInKeyOrderAndNullHasNoElements) {
    PresetLights preset;
    ASSERT_TRUE(preset.readJson(json::parse(R"({"lights": {
        "z": {"name": "lamp", "description": {"pointRadius": 1}, "enabled": true},
        "a": {"name": "lamp", "description": {"pointRadius": 2}, "enabled": true}
    }})")));
    EXPECT_EQ(preset.lights["lamp"].description.pointRadius, 1.0f);
    PresetLights none;
    // A null list counts as present but empty and the read succeeds, unlike a missing list, which
    // makes readJson return false.
    EXPECT_TRUE(none.readJson(json::parse(R"({"lights": null})")));
    EXPECT_TRUE(none.lights.empty());
}

TEST(PresetLightsJson, AnEmptyPresetWritesNoListAndSoDoesNotReadBack) {
    PresetLights empty;
    const json out = written(empty);
    EXPECT_FALSE(out.contains("lights"));
    PresetLights read;
    // Code that saves an empty light preset has to expect this false when loading it again.
    EXPECT_FALSE(read.readJson(out));

    PresetLights two;
    two.lights["b"].description.flickerIntensity = 0.5f;
    two.lights["a"].enabled = false;
    const json list = written(two);
    ASSERT_EQ(list["lights"].size(), 2u);
    // "b" was inserted first, but lights are written in name order, so the output does not depend
    // on the order of insertion.
    EXPECT_EQ(list["lights"][0]["name"], "a");
    ASSERT_TRUE(read.readJson(list));
    EXPECT_EQ(written(read), list);
}

TEST(PresetSceneJson, AbsentKeysAreZeroNotTheConstructorsValues) {
    PresetScene read;
    ASSERT_TRUE(read.readJson(json::object()));
    EXPECT_FALSE(read.enabled);
    // This flag and the ambient intensity are the exceptions here: they have non-zero reading
    // defaults.
    EXPECT_TRUE(read.estimateAmbientLight);
    EXPECT_EQ(read.ambientLightIntensity, 0.03f);
    EXPECT_EQ(read.ambientBaseColor, (float4{0, 0, 0, 0}));
    EXPECT_EQ(read.eyeLightSpecularColor, (float4{0, 0, 0, 0}));
    EXPECT_EQ(read.giDiffuseStrength, 0.0f);
    EXPECT_EQ(read.tonemapWhite, 0.0f);
    EXPECT_EQ(read.lumaUpdateTime, 0.0f);

    // A constructed preset has different values from one read out of an empty object, so leaving a
    // key out of a file is not the same as keeping the constructor's value.
    const PresetScene made;
    EXPECT_TRUE(made.enabled);
    EXPECT_EQ(made.ambientBaseColor, (float4{0.03f, 0.03f, 0.03f, 0}));
    EXPECT_EQ(made.eyeLightDiffuseColor, (float4{0.008f, 0.008f, 0.008f, 0}));
    EXPECT_EQ(made.giDiffuseStrength, 1.5f);
    EXPECT_EQ(made.tonemapExposure, 0.35f);
    EXPECT_EQ(made.lumaUpdateTime, 1.1f);
}

TEST(PresetSceneJson, ARoundTripWritesThreeLanesOfEachColour) {
    PresetScene scene;
    // The fourth lane, 0.9, is not written. The test therefore compares documents and a single
    // lane, since comparing the whole float4 would expect a value that was lost.
    scene.ambientNoGIColor = {0.1f, 0.2f, 0.3f, 0.9f};
    scene.estimateAmbientLight = false;
    const json out = written(scene);
    EXPECT_EQ(out.size(), 15u);
    EXPECT_EQ(out["ambientNoGIColor"].size(), 3u);
    PresetScene read;
    ASSERT_TRUE(read.readJson(out));
    EXPECT_EQ(written(read), out);
    EXPECT_EQ(read.ambientNoGIColor.y, 0.2f);
    EXPECT_FALSE(read.estimateAmbientLight);
}

// The type's own conversion handles four lanes, so the three-element colours of a scene come from
// the scene's writer and not from here.
TEST(PresetJson, Float4IsAnArrayOfFour) {
    const json out = float4{1.0f, 2.0f, 3.0f, 0.5f};
    EXPECT_EQ(out, json::parse("[1.0, 2.0, 3.0, 0.5]"));
    float4 read;
    // The fifth element is ignored, in the same way as surplus vector elements in a material.
    from_json(json::parse("[4, 5, 6, 7, 8]"), read);
    EXPECT_EQ(read, (float4{4, 5, 6, 7}));
}

}  // namespace
}  // namespace Lumo
