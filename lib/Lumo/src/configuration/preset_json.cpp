// lumo/presets.hpp: the JSON forms of the presets and of their records.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "lumo/configuration/presets.hpp"
#include "platform/log.hpp"

namespace Lumo {

using json = nlohmann::json;

namespace {

// Number members take any number or a boolean (1 or 0). Values outside a float's range become
// infinities and those outside a 32-bit field's range its limits, instead of converting out of range.
[[noreturn]] void throwNotNumber(const json& value) {
    // Uses the library's own exception type and its number for a wrong type, so the handlers for
    // `json::exception` further down treat it like an error raised by the library.
    throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
}

float toFloat(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
    // The unsigned test must come first, because `is_number_integer` is true for unsigned values
    // too: 18446744073709551615 would otherwise be read as the signed value -1.
    if (value.is_number_unsigned()) return static_cast<float>(value.get<uint64_t>());
    if (value.is_number_integer()) return static_cast<float>(value.get<int64_t>());
    if (!value.is_number()) throwNotNumber(value);
    const double d = value.get<double>();
    // Example: 1e39 is a valid double but exceeds the largest float, about 3.4e38, so it becomes
    // infinity. NaN fails both comparisons and reaches the cast, which keeps it NaN.
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

uint32_t toUint32(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // Integers keep their low 32 bits, as the library's own conversion does.
    if (value.is_number_unsigned()) return static_cast<uint32_t>(value.get<uint64_t>());
    // Integers wrap while fractional numbers saturate, so the spelling matters: 4294967296 gives 0
    // but 4294967296.0 gives 4294967295, and -1 gives 4294967295 but -1.0 gives 0.
    if (value.is_number_integer()) return static_cast<uint32_t>(value.get<int64_t>());
    if (!value.is_number()) throwNotNumber(value);
    const double d = std::trunc(value.get<double>());
    // Written as a negation so that NaN gives 0 as well. A value such as -0.5 was truncated to
    // negative zero, which passes the test and converts to 0.
    if (!(d >= 0.0)) return 0;
    if (d > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(d);
}

// The member `key` of `object`, or null; a document that is not an object fails as `value()` does.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        throw json::type_error::create(306, std::string("cannot use value() with ") + object.type_name(), &object);
    }
    const auto found = object.find(key);
    // The pointer refers into `object` and is valid only while that document lives unchanged. A
    // key that is present with a JSON null gives a pointer to that null value, not a null pointer.
    return found != object.end() ? &*found : nullptr;
}

// The fallback stands in for a missing key alone. A key holding null or a string still reaches
// `toFloat` and throws, which rejects the whole document.
float readFloat(const json& object, const char* key, float fallback) {
    const json* value = member(object, key);
    return value != nullptr ? toFloat(*value) : fallback;
}

uint32_t readUint32(const json& object, const char* key, uint32_t fallback) {
    const json* value = member(object, key);
    return value != nullptr ? toUint32(*value) : fallback;
}

// Vectors are arrays read by index, so a short array fails with the library's out-of-range text and
// extra elements are ignored.
void readFloats(const json& in, float* out, int count) {
    // `at` also throws when `in` is not an array. Elements before the failing one have already
    // been stored in `out`, so callers must not rely on its contents after an exception.
    for (int i = 0; i < count; i++) out[i] = toFloat(in.at(static_cast<size_t>(i)));
}

// Defaults apply to the vector as a whole: they fill `out` when the key is missing, but a
// two-element array for a count of 3 throws instead of being completed from them.
void readFloats(const json& object, const char* key, float* out, int count, const float* defaults) {
    const json* value = member(object, key);
    if (value == nullptr) {
        for (int i = 0; i < count; i++) out[i] = defaults[i];
        return;
    }
    readFloats(*value, out, count);
}

json floats(const float* values, int count) {
    json out = json::array();
    // Widening is exact, so 0.1f is written as 0.10000000149011612 and narrows back to the same
    // float.
    for (int i = 0; i < count; i++) out.push_back(static_cast<double>(values[i]));
    return out;
}

// Reads three components into a four-component value and leaves `out.w` as it was. Going through
// `values` means that nothing is assigned when an element fails to convert.
void readFloat3(const json& object, const char* key, float4& out, float x, float y, float z) {
    const float defaults[3] = {x, y, z};
    float values[3];
    readFloats(object, key, values, 3, defaults);
    out.x = values[0];
    out.y = values[1];
    out.z = values[2];
}

// Leaves out `w`, matching `readFloat3`, which does not set it.
json float3(const float4& value) {
    const float values[3] = {value.x, value.y, value.z};
    return floats(values, 3);
}

// Floats are written as the doubles holding their exact values.
double exact(float value) { return static_cast<double>(value); }

}  // namespace

// The shared frame around each preset type's `readFields`: it works on a copy of the current
// preset and moves that back once no exception was thrown. If one is, the preset stays as it was,
// a warning names the kind, and the result is false.
template <typename Preset>
bool readPresetCopy(Preset& preset, const json& in, const char* kind) {
    // A document that fails half-way must not leave a preset half read.
    Preset copy = preset;
    try {
        const bool read = copy.readFields(in);
        // The copy is taken over even when `readFields` returned false without throwing. A
        // material without a "description", for example, still gets its new `enabled` value, while
        // its other fields keep what they held.
        preset = std::move(copy);
        return read;
    } catch (const json::exception& error) {
        platform::log::warn(platform::log::Channel::Render, "presets: a {} preset was not read: {}", kind,
                            error.what());
        return false;
    }
}

void to_json(json& out, const float4& value) {
    const float values[4] = {value.x, value.y, value.z, value.w};
    out = floats(values, 4);
}

void from_json(const json& in, float4& value) {
    // Read into a local array first, so a short or wrongly typed array throws before `value` is
    // touched.
    float values[4];
    readFloats(in, values, 4);
    value = {values[0], values[1], values[2], values[3]};
}

// The keys must match those in `from_json` below: a name that differs is not reported when read
// back, and the field silently takes its fallback.
void to_json(json& out, const MaterialDescription& d) {
    out = json::object();
    out["rspLightDiffuseMix"] = exact(d.rspLightDiffuseMix);
    out["ignoreNormalFactor"] = exact(d.ignoreNormalFactor);
    out["uvDetailScale"] = exact(d.uvDetailScale);
    out["reflectionFactor"] = exact(d.reflectionFactor);
    out["reflectionFresnelFactor"] = exact(d.reflectionFresnelFactor);
    out["roughnessFactor"] = exact(d.roughnessFactor);
    out["refractionFactor"] = exact(d.refractionFactor);
    out["shadowCatcherFactor"] = exact(d.shadowCatcherFactor);
    out["specularColor"] = floats(d.specularColor, 3);
    out["specularExponent"] = exact(d.specularExponent);
    out["solidAlphaMultiplier"] = exact(d.solidAlphaMultiplier);
    out["shadowAlphaMultiplier"] = exact(d.shadowAlphaMultiplier);
    out["depthOrderBias"] = exact(d.depthOrderBias);
    out["depthDecalBias"] = exact(d.depthDecalBias);
    out["shadowRayBias"] = exact(d.shadowRayBias);
    out["selfLight"] = floats(d.selfLight, 3);
    out["lightGroupMaskBits"] = d.lightGroupMaskBits;
    out["diffuseColorMix"] = floats(d.diffuseColorMix, 4);
    out["enabledAttributes"] = d.enabledAttributes;
}

// Assigns every field it reads, so a missing key resets the field to its fallback instead of
// keeping the old value. An empty object gives a white specular colour, an exponent of 1, alpha
// multipliers of 1 and zero elsewhere. An exception half-way leaves `d` partly written, which is
// why `PresetMaterial::readFields` passes a local record.
void from_json(const json& in, MaterialDescription& d) {
    // Four elements because `diffuseColorMix` needs four; `selfLight` uses the first three.
    static constexpr float kZero[4] = {};
    static constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
    d.rspLightDiffuseMix = readFloat(in, "rspLightDiffuseMix", 0.0f);
    d.ignoreNormalFactor = readFloat(in, "ignoreNormalFactor", 0.0f);
    d.uvDetailScale = readFloat(in, "uvDetailScale", 0.0f);
    d.reflectionFactor = readFloat(in, "reflectionFactor", 0.0f);
    d.reflectionFresnelFactor = readFloat(in, "reflectionFresnelFactor", 0.0f);
    d.roughnessFactor = readFloat(in, "roughnessFactor", 0.0f);
    d.refractionFactor = readFloat(in, "refractionFactor", 0.0f);
    d.shadowCatcherFactor = readFloat(in, "shadowCatcherFactor", 0.0f);
    readFloats(in, "specularColor", d.specularColor, 3, kWhite);
    d.specularExponent = readFloat(in, "specularExponent", 1.0f);
    d.solidAlphaMultiplier = readFloat(in, "solidAlphaMultiplier", 1.0f);
    d.shadowAlphaMultiplier = readFloat(in, "shadowAlphaMultiplier", 1.0f);
    d.depthOrderBias = readFloat(in, "depthOrderBias", 0.0f);
    d.depthDecalBias = readFloat(in, "depthDecalBias", 0.0f);
    d.shadowRayBias = readFloat(in, "shadowRayBias", 0.0f);
    readFloats(in, "selfLight", d.selfLight, 3, kZero);
    d.lightGroupMaskBits = readUint32(in, "lightGroupMaskBits", 0u);
    readFloats(in, "diffuseColorMix", d.diffuseColorMix, 4, kZero);
    d.enabledAttributes = readUint32(in, "enabledAttributes", 0u);
}

void to_json(json& out, const LightDescription& d) {
    out = json::object();
    out["position"] = floats(d.position, 3);
    out["direction"] = floats(d.direction, 3);
    out["diffuseColor"] = floats(d.diffuseColor, 3);
    out["attenuationRadius"] = exact(d.attenuationRadius);
    out["pointRadius"] = exact(d.pointRadius);
    out["spotFalloffCosine"] = exact(d.spotFalloffCosine);
    out["spotMaxCosine"] = exact(d.spotMaxCosine);
    out["specularColor"] = floats(d.specularColor, 3);
    out["shadowOffset"] = exact(d.shadowOffset);
    out["attenuationExponent"] = exact(d.attenuationExponent);
    out["flickerIntensity"] = exact(d.flickerIntensity);
    out["groupBits"] = d.groupBits;
}

// These fallbacks also describe a light listed without a "description", since
// `PresetLights::readFields` then passes an empty object: white, at the origin, pointing along (0,
// -10, 0), with a radius of 500 and group bit 1.
void from_json(const json& in, LightDescription& d) {
    static constexpr float kZero[3] = {};
    static constexpr float kDown[3] = {0.0f, -10.0f, 0.0f};
    static constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
    static constexpr float kGrey[3] = {0.5f, 0.5f, 0.5f};
    readFloats(in, "position", d.position, 3, kZero);
    readFloats(in, "direction", d.direction, 3, kDown);
    readFloats(in, "diffuseColor", d.diffuseColor, 3, kWhite);
    d.attenuationRadius = readFloat(in, "attenuationRadius", 500.0f);
    d.pointRadius = readFloat(in, "pointRadius", 5.0f);
    d.spotFalloffCosine = readFloat(in, "spotFalloffCosine", 1.0f);
    d.spotMaxCosine = readFloat(in, "spotMaxCosine", 1.0f);
    readFloats(in, "specularColor", d.specularColor, 3, kGrey);
    d.shadowOffset = readFloat(in, "shadowOffset", 5.0f);
    d.attenuationExponent = readFloat(in, "attenuationExponent", 1.0f);
    d.flickerIntensity = readFloat(in, "flickerIntensity", 0.0f);
    d.groupBits = readUint32(in, "groupBits", 1u);
}

// Writes the current form: separate `combineL` and `combineH` and the "tmemHashes" array. The
// older "textureHashes" and "combine" keys are understood when reading but not written.
void to_json(json& out, const DrawCallKey& key) {
    out = json::object();
    out["tmemHashes"] = json::array();
    for (uint64_t hash : key.tmemHashes) out["tmemHashes"].push_back(hash);
    out["combineL"] = key.combineL;
    out["combineH"] = key.combineH;
    out["otherModeL"] = key.otherModeL;
    out["otherModeH"] = key.otherModeH;
    out["geometryMode"] = key.geometryMode;
}

namespace {

// 32-bit members take any number or a boolean; the 64-bit ones numbers only.
uint64_t readUint64(const json& value) {
    // A negative integer wraps to its two's complement, so -1 gives all ones. As in `toUint32`,
    // the unsigned test has to precede the integer test.
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) return static_cast<uint64_t>(value.get<int64_t>());
    if (!value.is_number()) throwNotNumber(value);
    const double d = std::trunc(value.get<double>());
    if (!(d >= 0.0)) return 0;
    // The limit is 2^64 with `>=`, because the largest uint64, 2^64 - 1, has no exact double.
    // `toUint32` can compare with `>` since 4294967295 is exact. An integer literal too large for
    // 64 bits arrives here as a double and ends at all ones.
    if (d >= 18446744073709551616.0) return ~0ull;
    return static_cast<uint64_t>(d);
}

}  // namespace

void from_json(const json& in, DrawCallKey& key) {
    // Clears the key first, so hash slots beyond the end of a short array hold their initial
    // values and not those of an earlier read.
    key = DrawCallKey{};
    // `contains` is false for anything that is not an object, so such a document goes on to
    // `value()`, which throws; the lookups after this block therefore see an object.
    if (in.contains("textureHashes")) {
        // The older form's hashes are not comparable with today's: no real draw matches all ones.
        for (uint64_t& hash : key.tmemHashes) hash = ~0ull;
    } else {
        const json hashes = in.value("tmemHashes", json::array());
        // Without this test a null, whose size is 0, would pass as an empty list.
        if (!hashes.is_array()) {
            throw json::type_error::create(302, std::string("type must be array, but is ") + hashes.type_name(),
                                           &hashes);
        }
        // Unlike the float vectors, this list may be short, and entries after the eighth are
        // ignored.
        for (size_t i = 0; i < 8 && i < hashes.size(); i++) key.tmemHashes[i] = readUint64(hashes[i]);
    }
    const auto combine = in.find("combine");
    if (combine != in.end()) {
        // The older form packs both halves into one number with `combineL` in the low 32 bits:
        // 8589934593, which is 0x200000001, gives `combineL` 1 and `combineH` 2. When "combine" is
        // present, the separate keys are not looked at.
        const uint64_t both = readUint64(*combine);
        key.combineL = static_cast<uint32_t>(both);
        key.combineH = static_cast<uint32_t>(both >> 32);
    } else {
        key.combineL = readUint32(in, "combineL", 0u);
        key.combineH = readUint32(in, "combineH", 0u);
    }
    key.otherModeL = readUint32(in, "otherModeL", 0u);
    key.otherModeH = readUint32(in, "otherModeH", 0u);
    key.geometryMode = readUint32(in, "geometryMode", 0u);
}

void to_json(json& out, const DrawCallMask& mask) {
    out = json::object();
    out["otherModeL"] = mask.otherModeL;
    out["otherModeH"] = mask.otherModeH;
    out["geometryMode"] = mask.geometryMode;
    out["attribute"] = mask.attribute;
}

void from_json(const json& in, DrawCallMask& mask) {
    // This first read throws if `in` is not an object, so the `find` below works on a real object.
    // Missing members become 0.
    mask.otherModeL = readUint32(in, "otherModeL", 0u);
    mask.otherModeH = readUint32(in, "otherModeH", 0u);
    mask.geometryMode = readUint32(in, "geometryMode", 0u);
    const auto attribute = in.find("attribute");
    // Read as 64 bits, unlike the other members; going through `readUint32` would lose the upper
    // half.
    mask.attribute = attribute != in.end() ? readUint64(*attribute) : 0;
}

// A preset without "enabled" is off. `value()` throws when `in` is not an object or the member is
// not a boolean, so calling this first lets the derived `readFields` use `find` on an object
// afterwards.
bool PresetBase::readBase(const json& in) {
    enabled = in.value("enabled", false);
    return true;
}

// Needs no copy as `readPresetCopy` makes: the single assignment happens after the value has been
// converted, so an exception leaves `enabled` unchanged.
bool PresetBase::readJson(const json& in) {
    try {
        return readBase(in);
    } catch (const json::exception& error) {
        platform::log::warn(platform::log::Channel::Render, "presets: a preset was not read: {}", error.what());
        return false;
    }
}

// Adds to `out` without clearing it, so the derived writers can put their members into the same
// object. `out` must be null, which becomes an object, or already an object.
bool PresetBase::writeJson(json& out) const {
    out["enabled"] = enabled;
    return true;
}

bool PresetMaterial::readJson(const json& in) { return readPresetCopy(*this, in, "material"); }

bool PresetMaterial::readFields(const json& in) {
    if (!readBase(in)) return false;
    const auto found = in.find("description");
    // A missing description is a quiet failure: false is returned without a warning, and the
    // fields below are not read.
    if (found == in.end()) return false;
    // The local record takes the conversion, so `description` is replaced as a whole once it has
    // succeeded.
    MaterialDescription read;
    from_json(*found, read);
    description = read;
    lightPresetName = in.value("lightPresetName", std::string());
    lightPrimColorTint = readFloat(in, "lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = readFloat(in, "lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = readFloat(in, "lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = readFloat(in, "lightEnvAlphaAttenuation", 0.0f);
    // Missing tints and attenuations become 0, but the scale becomes 1.
    lightScale = readFloat(in, "lightScale", 1.0f);
    interpolationEnabled = in.value("interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeJson(json& out) const {
    if (!PresetBase::writeJson(out)) return false;
    out["description"] = description;
    out["lightPresetName"] = lightPresetName;
    out["lightPrimColorTint"] = exact(lightPrimColorTint);
    out["lightPrimAlphaAttenuation"] = exact(lightPrimAlphaAttenuation);
    out["lightEnvColorTint"] = exact(lightEnvColorTint);
    out["lightEnvAlphaAttenuation"] = exact(lightEnvAlphaAttenuation);
    out["lightScale"] = exact(lightScale);
    out["interpolationEnabled"] = interpolationEnabled;
    return true;
}

bool PresetLights::readJson(const json& in) { return readPresetCopy(*this, in, "light"); }

// Entries are merged into `lights`: a name that is already there is replaced, and names the
// document does not mention stay. Within one document the last entry with a given name wins.
bool PresetLights::readFields(const json& in) {
    if (!readBase(in)) return false;
    const auto found = in.find("lights");
    if (found == in.end()) return false;
    const auto readEntry = [this](const json& element) {
        // One element of the wrong type throws and so rejects the whole preset, including the
        // lights read before it, because they went into the copy.
        if (!element.is_object()) {
            throw json::type_error::create(
                305, std::string("cannot use operator[] with a string argument with ") + element.type_name(), &element);
        }
        // An element without a name is skipped like one with an empty name; one without "enabled" is on.
        const std::string name = element.value("name", std::string());
        // Leaves just the lambda, so the elements that follow are still read.
        if (name.empty()) return;
        Entry entry;
        const auto description = element.find("description");
        from_json(description != element.end() ? *description : json::object(), entry.description);
        entry.enabled = element.value("enabled", true);
        lights[name] = entry;
    };
    const json& list = *found;
    // An object is walked by its values and its keys are ignored: `{"a": {"name": "b"}}` stores
    // the light as "b". A null list adds nothing and still counts as read.
    if (list.is_array() || list.is_object()) {
        for (const json& element : list) readEntry(element);
    } else if (!list.is_null()) {
        // What is left here is a single value such as a number or string, which `readEntry`
        // refuses by throwing, so the error is reported in the usual way.
        readEntry(list);
    }
    return true;
}

bool PresetLights::writeJson(json& out) const {
    if (!PresetBase::writeJson(out)) return false;
    for (const auto& [name, entry] : lights) {
        json element = json::object();
        element["name"] = name;
        element["description"] = entry.description;
        element["enabled"] = entry.enabled;
        // The first `push_back` turns the new null member into an array. The name is stored inside
        // the element because `readFields` takes it from there.
        out["lights"].push_back(std::move(element));
    }
    return true;
}

bool PresetScene::readJson(const json& in) { return readPresetCopy(*this, in, "scene"); }

// Most missing members become 0; the exceptions are `estimateAmbientLight`, which is on, and
// `ambientLightIntensity`, which is 0.03.
bool PresetScene::readFields(const json& in) {
    if (!readBase(in)) return false;
    estimateAmbientLight = in.value("estimateAmbientLight", true);
    ambientLightIntensity = readFloat(in, "ambientLightIntensity", 0.03f);
    // The `w` of each colour keeps the value the preset had before the read.
    readFloat3(in, "ambientBaseColor", ambientBaseColor, 0, 0, 0);
    readFloat3(in, "ambientNoGIColor", ambientNoGIColor, 0, 0, 0);
    readFloat3(in, "eyeLightDiffuseColor", eyeLightDiffuseColor, 0, 0, 0);
    readFloat3(in, "eyeLightSpecularColor", eyeLightSpecularColor, 0, 0, 0);
    giDiffuseStrength = readFloat(in, "giDiffuseStrength", 0.0f);
    giBackgroundStrength = readFloat(in, "giBackgroundStrength", 0.0f);
    tonemapExposure = readFloat(in, "tonemapExposure", 0.0f);
    tonemapWhite = readFloat(in, "tonemapWhite", 0.0f);
    tonemapBlack = readFloat(in, "tonemapBlack", 0.0f);
    minLuminance = readFloat(in, "minLuminance", 0.0f);
    luminanceRange = readFloat(in, "luminanceRange", 0.0f);
    lumaUpdateTime = readFloat(in, "lumaUpdateTime", 0.0f);
    return true;
}

bool PresetScene::writeJson(json& out) const {
    if (!PresetBase::writeJson(out)) return false;
    out["estimateAmbientLight"] = estimateAmbientLight;
    out["ambientLightIntensity"] = exact(ambientLightIntensity);
    out["ambientBaseColor"] = float3(ambientBaseColor);
    out["ambientNoGIColor"] = float3(ambientNoGIColor);
    out["eyeLightDiffuseColor"] = float3(eyeLightDiffuseColor);
    out["eyeLightSpecularColor"] = float3(eyeLightSpecularColor);
    out["giDiffuseStrength"] = exact(giDiffuseStrength);
    out["giBackgroundStrength"] = exact(giBackgroundStrength);
    out["tonemapExposure"] = exact(tonemapExposure);
    out["tonemapWhite"] = exact(tonemapWhite);
    out["tonemapBlack"] = exact(tonemapBlack);
    out["minLuminance"] = exact(minLuminance);
    out["luminanceRange"] = exact(luminanceRange);
    out["lumaUpdateTime"] = exact(lumaUpdateTime);
    return true;
}

bool PresetDrawCall::readJson(const json& in) { return readPresetCopy(*this, in, "draw-call"); }

// Accepts two forms. If "filter" is present it supplies both key and mask, and any "key" or "mask"
// beside it is ignored. `writeJson` produces the newer form, so an older preset changes form when
// saved again.
bool PresetDrawCall::readFields(const json& in) {
    if (!readBase(in)) return false;
    const auto filter = in.find("filter");
    if (filter != in.end()) {
        // The older form compared the other modes exactly and kept the tested attributes in the filter.
        from_json(*filter, key);
        mask.otherModeL = mask.otherModeH = mask.geometryMode = 0xFFFFFFFFu;
        // Goes through a signed type so that bit 31 fills the upper half of the 64-bit mask:
        // 0x80000000 becomes 0xFFFFFFFF80000000, while 1 stays 1. Converting straight from uint32
        // would leave the upper 32 bits clear.
        const auto attributes = static_cast<int32_t>(readUint32(*filter, "enabledAttributes", 0));
        mask.attribute = static_cast<uint64_t>(static_cast<int64_t>(attributes));
    } else {
        const auto k = in.find("key");
        // Key and mask are reset before the lookup, so a document lacking either gets the initial
        // values instead of those from an earlier read.
        key = DrawCallKey{};
        if (k != in.end()) from_json(*k, key);
        const auto m = in.find("mask");
        mask = DrawCallMask{};
        if (m != in.end()) from_json(*m, mask);
    }
    materialPresetName = in.value("materialPresetName", std::string());
    return true;
}

// `key` and `mask` are converted by their own `to_json` functions above, so their member names are
// decided there.
bool PresetDrawCall::writeJson(json& out) const {
    if (!PresetBase::writeJson(out)) return false;
    out["key"] = key;
    out["mask"] = mask;
    out["materialPresetName"] = materialPresetName;
    return true;
}

}  // namespace Lumo
