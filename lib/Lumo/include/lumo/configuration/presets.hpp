// Presets: the renderer's named sets of material properties, lights and scene values, and the draw-call
// presets that pick draws of the game by what they draw and name the material to apply to them.
//
// The State applies them when a frame is submitted: every draw gets its default material (decals and
// draws without depth get their own), then the enabled fields of each material that the preset library
// matches to the draw's key, and the lights of the matched materials' light presets placed at the draw;
// the always-on lights of enabled light presets join the frame's point lights.
//
// Everything here runs on the Gfx Thread (the thread that interprets display lists): the preset editors
// edit the maps there, and the library's match cache is not locked. Reading a preset from JSON never
// throws: on a malformed document `readJson` keeps the preset as it was, writes the JSON library's text
// to the developer log and returns false.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumo/common/float4.hpp"
#include "lumo/workload/draw_call.hpp"
#include "lumo/workload/framebuffer_pair.hpp"

namespace Lumo {

class Workload;
struct DrawData;

// A material preset carries the block a draw call holds; `enabledAttributes` says which fields apply.
using MaterialDescription = DrawMaterial;
// A light of a light preset is the record of the lights the renderer estimates from the RSP's.
using LightDescription = EstimatedLight;

struct PresetBase {
    bool enabled = true;

    PresetBase() = default;
    PresetBase(const PresetBase&) = default;
    PresetBase& operator=(const PresetBase&) = default;
    virtual ~PresetBase() = default;
    // "enabled", false when missing.
    virtual bool readJson(const nlohmann::json& in);
    // Sets "enabled" in `out`; a null document becomes an object.
    virtual bool writeJson(nlohmann::json& out) const;

protected:
    // The readers proper, which let the JSON library's exceptions out; `readJson` runs them on a copy.
    bool readBase(const nlohmann::json& in);
};

struct PresetMaterial : PresetBase {
    MaterialDescription description;
    // The light preset whose lights the material places at the draws it matches; empty for none.
    std::string lightPresetName;
    // How strongly the draw's primitive and environment colours tint the lights and their alphas
    // shorten them.
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;

    // False, with only "enabled" read, when there is no "description".
    bool readJson(const nlohmann::json& in) override;
    bool writeJson(nlohmann::json& out) const override;

private:
    bool readFields(const nlohmann::json& in);
    template <typename Preset>
    friend bool readPresetCopy(Preset& preset, const nlohmann::json& in, const char* kind);
};

struct PresetLights : PresetBase {
    struct Entry {
        LightDescription description;
        bool enabled = true;
    };
    std::map<std::string, Entry> lights;

    // False when there is no "lights"; entries not named in the document stay.
    bool readJson(const nlohmann::json& in) override;
    // An empty preset gets no "lights" member.
    bool writeJson(nlohmann::json& out) const override;

private:
    bool readFields(const nlohmann::json& in);
    template <typename Preset>
    friend bool readPresetCopy(Preset& preset, const nlohmann::json& in, const char* kind);
};

// Scene-wide lighting and tone mapping. The colours use three lanes of each vector. A document that
// lacks a key gives 0 (or the colour black) for it, not the constructor's value.
struct PresetScene : PresetBase {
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

    bool readJson(const nlohmann::json& in) override;
    bool writeJson(nlohmann::json& out) const override;

private:
    bool readFields(const nlohmann::json& in);
    template <typename Preset>
    friend bool readPresetCopy(Preset& preset, const nlohmann::json& in, const char* kind);
};

// What a draw call draws, hashed as its raw bytes: the texture hashes of its tiles (0 where a tile has
// none or samples a framebuffer tile copy), its combiner, other modes and geometry mode.
struct DrawCallKey {
    uint64_t tmemHashes[8] = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    // Hashed with the rest, so it is named to keep it zero.
    uint32_t padding = 0;

    DrawCallKey() = default;
    // `data` holds the draw's tile records.
    DrawCallKey(const DrawCall& draw, const DrawData& data);
    // Every non-zero hash of this key is among `other`'s hashes before its first zero slot.
    bool hashesIncludedIn(const DrawCallKey& other) const;
};

static_assert(sizeof(DrawCallKey) == 88, "the key is hashed as 88 bytes");

struct DrawCallMask {
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    // Bits numbered by `DrawAttribute`: Texture, Combine, OtherMode and GeometryMode choose the tests.
    uint64_t attribute = 0;
};

struct PresetDrawCall : PresetBase {
    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;

    // Also reads the older form, whose "filter" holds the key and the tested attributes.
    bool readJson(const nlohmann::json& in) override;
    // Always the newer form: "enabled", "key", "mask", "materialPresetName".
    bool writeJson(nlohmann::json& out) const override;
    bool matches(const DrawCallKey& key) const;

private:
    bool readFields(const nlohmann::json& in);
    template <typename Preset>
    friend bool readPresetCopy(Preset& preset, const nlohmann::json& in, const char* kind);
};

// The draw-call presets and the cache of their matches by key hash. The caches only grow: a material
// preset is copied at its first match, so later edits of the material presets do not reach a key
// already matched.
struct PresetLibrary {
    using MatchIndices = std::unordered_multimap<uint64_t, uint32_t>;
    using MatchRange = std::pair<MatchIndices::const_iterator, MatchIndices::const_iterator>;

    std::map<std::string, PresetDrawCall> presets;
    std::vector<PresetMaterial> materials;
    std::unordered_map<std::string, uint32_t> materialIndices;
    MatchIndices matchIndices;
    std::unordered_map<uint64_t, bool> matchedKeys;

    // The indices into `materials` of the materials that the enabled presets matching the key name, in
    // the presets' name order (later ones override earlier ones). Presets naming a missing material add
    // nothing. The range stays valid until the library is next changed.
    MatchRange matchDrawCall(const DrawCallKey& key, const std::map<std::string, PresetMaterial>& materialPresets);

private:
    // The ranges of recent hashes, by their low bits: a draw's lookup is then one compare after the hash,
    // where the tables' prime-modulo lookups cost several times the hash. Any insertion into
    // `matchIndices` forgets them all, as it may move the nodes between a range's ends.
    struct RecentMatch {
        // The hash plus one; 0 is an empty way (so a key hashing to all ones is never kept here).
        uint64_t tag = 0;
        MatchRange range;
    };
    static constexpr uint32_t kRecentMatches = 1024;
    std::vector<RecentMatch> recentMatches_ = std::vector<RecentMatch>(kRecentMatches);
};

// The draw-call library window's state in the inspector. The game editor calls `inspect` when the
// debugger hands over a draw call, which makes the scratch preset one that matches only that draw.
struct DrawCallPresetInspector {
    char newPresetLabel[32] = "New preset name";
    char deletePresetLabel[32] = "Delete preset";
    char nameBuffer[257] = {};
    char windowName[32] = "Draw call library";
    PresetDrawCall scratchPreset;
    bool drawCallPicked = false;

    void inspect(const DrawCallKey& key);
};

// The material and light presets the State applies, by name.
struct PresetMaps {
    std::map<std::string, PresetLights> lights;
    std::map<std::string, PresetMaterial> materials;
};

// Material bits of `DrawMaterial::enabledAttributes`; bit 12 and bits 19 to 31 enable nothing.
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
// Either pointer may be null: then no preset applies.
void applyPresets(Workload& workload, const PresetMaps* presets, PresetLibrary* library);

void to_json(nlohmann::json& out, const float4& value);
void from_json(const nlohmann::json& in, float4& value);
void to_json(nlohmann::json& out, const MaterialDescription& description);
// Keys that are absent take the reading defaults (zero, but white specular colour and unit exponent
// and alpha multipliers), not the defaults of a draw.
void from_json(const nlohmann::json& in, MaterialDescription& description);
void to_json(nlohmann::json& out, const LightDescription& description);
void from_json(const nlohmann::json& in, LightDescription& description);
void to_json(nlohmann::json& out, const DrawCallKey& key);
void from_json(const nlohmann::json& in, DrawCallKey& key);
void to_json(nlohmann::json& out, const DrawCallMask& mask);
void from_json(const nlohmann::json& in, DrawCallMask& mask);

}  // namespace Lumo
