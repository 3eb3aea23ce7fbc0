/*
 * Converts the replacement database to and from JSON and keeps its index from texture hash to
 * position in the texture list. Reading goes through small helpers that give a missing key its
 * fallback, turn an unknown enum spelling into the first enumerator and let the JSON library raise
 * its own error for most other wrong types. The index is rebuilt once the textures are read;
 * addReplacement then keeps it in step, while code that edits the list directly has to call
 * buildHashMap. Writing always produces the version 3 layout, with defaults spelled out, so old
 * packs keep their meaning after a save.
 */
#include "Lumo/replacement_database.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Lumo {

using nlohmann::json;

namespace {

// The library's own type errors are the failures callers see, so a value of the wrong type is handed
// to the library call that raises exactly that error.
void require_object(const json& holder, const char* key) {
    if (!holder.is_object()) (void)holder.value(key, 0);
}

void require_array(const json& value) {
    if (!value.is_array()) (void)value.get<std::vector<int>>();
}

// Any number or boolean into 32 bits: integers keep their low bits, fractions are cut toward zero
// and saturate at the ends of the range.
uint32_t read_u32(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // Has to come before the signed test, because is_number_integer is also true for unsigned
    // values. 4294967302 is 2^32 + 6 and yields 6.
    if (value.is_number_unsigned()) return static_cast<uint32_t>(value.get<uint64_t>());
    // Going through uint64_t keeps the low 32 bits of a negative number: -1 becomes 0xFFFFFFFF.
    if (value.is_number_integer()) return static_cast<uint32_t>(static_cast<uint64_t>(value.get<int64_t>()));
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // Negative fractions pass through int32_t: -1.5 is cut to -1 and gives 0xFFFFFFFF, while
        // -3e9 stops at 0x80000000. The limits are tested before the casts because converting an
        // out-of-range double to an integer is undefined.
        if (!(number > 0))
            return number <= -2147483648.0 ? 0x80000000u : static_cast<uint32_t>(static_cast<int32_t>(number));
        return number >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(number);
    }
    return value.get<uint32_t>();  // raises "type must be number"
}

// The fallback applies only when the key is absent. A key that is present, even with null, goes to
// the conversion, which may throw or, for enums, pick the first enumerator.
template <typename T>
void read_key(const json& holder, const char* key, T& out, T fallback) {
    // Needed before find, which simply reports "not found" on a non-object and would turn a
    // malformed document into silent defaults.
    require_object(holder, key);
    const auto it = holder.find(key);
    if (it == holder.end()) {
        out = fallback;
        return;
    }
    if constexpr (std::is_same_v<T, uint32_t>) {
        out = read_u32(*it);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = it->template get<std::string>();
    } else {
        from_json(*it, out);
    }
}

template <typename T>
void read_list(const json& holder, const char* key, std::vector<T>& out) {
    require_object(holder, key);
    // Cleared before the lookup, so a missing key means an empty list and not the previous
    // contents.
    out.clear();
    const auto it = holder.find(key);
    if (it == holder.end()) return;
    require_array(*it);
    out.reserve(it->size());
    for (const json& element : *it) {
        T item{};
        if constexpr (std::is_same_v<T, std::string>) {
            item = element.get<std::string>();
        } else {
            from_json(element, item);
        }
        out.push_back(std::move(item));
    }
}

// The position of a spelling is the enumerator's value. Matching is exact: "Stream" with a
// capital, a misspelt word or a number all leave the value at 0, not at the fallback given to
// read_key.
template <typename Enum, size_t N>
void read_enum(const json& j, Enum& value, const char* const (&spellings)[N]) {
    value = static_cast<Enum>(0);
    if (!j.is_string()) return;
    const std::string& text = j.get_ref<const std::string&>();
    for (size_t i = 0; i < N; ++i) {
        if (text == spellings[i]) {
            value = static_cast<Enum>(i);
            return;
        }
    }
}

// The order of these tables must follow the enumerators, since both reading and writing use the
// position as the value.
constexpr const char* kOperationSpellings[] = {"preload", "stream", "stall", "auto"};
constexpr const char* kShiftSpellings[] = {"none", "half", "auto"};
constexpr const char* kAutoPathSpellings[] = {"lumo", "rice"};

std::string with_forward_slashes(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

}  // namespace

// strtoull sets the rules here: digits in either case, an optional 0x, parsing up to the first
// non-hex character. "12zz" gives 0x12, an empty text gives 0 and too many digits give the largest
// value.
uint64_t ReplacementHashes::lumoHash() const { return std::strtoull(lumo.c_str(), nullptr, 16); }

std::string hashToString(uint64_t hash) {
    // Sixteen digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

// Entries are matched by the parsed hash, not its text, so "aa" and "00000000000000AA" are the
// same entry. A match is overwritten in place and keeps its index; otherwise the new entry goes to
// the end.
uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    const uint64_t key = texture.hashes.lumoHash();
    if (const auto found = hashToIndex.find(key); found != hashToIndex.end()) {
        textures[found->second] = texture;
        return found->second;
    }
    const auto index = static_cast<uint32_t>(textures.size());
    hashToIndex.emplace(key, index);
    textures.push_back(texture);
    return index;
}

// Returns a copy, so changing it does not touch the database. An unknown hash yields a
// default-constructed texture, not an error.
ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto found = hashToIndex.find(hash);
    return found == hashToIndex.end() ? ReplacementTexture{} : textures[found->second];
}

void ReplacementDatabase::buildHashMap() {
    hashToIndex.clear();
    for (uint32_t i = 0; i < textures.size(); ++i) {
        // Entries without a lumo text are left out, since they would all parse to key 0. When
        // several share a hash, assignment makes the last one win.
        if (!textures[i].hashes.lumo.empty()) hashToIndex[textures[i].hashes.lumoHash()] = i;
    }
}

void to_json(json& j, const ReplacementOperation& value) {
    const auto index = static_cast<size_t>(value);
    // A value outside the table is written as the first spelling instead of reading past the
    // array.
    j = index < std::size(kOperationSpellings) ? kOperationSpellings[index] : kOperationSpellings[0];
}
void from_json(const json& j, ReplacementOperation& value) { read_enum(j, value, kOperationSpellings); }
void to_json(json& j, const ReplacementShift& value) {
    const auto index = static_cast<size_t>(value);
    j = index < std::size(kShiftSpellings) ? kShiftSpellings[index] : kShiftSpellings[0];
}
void from_json(const json& j, ReplacementShift& value) { read_enum(j, value, kShiftSpellings); }
void to_json(json& j, const ReplacementAutoPath& value) {
    const auto index = static_cast<size_t>(value);
    j = index < std::size(kAutoPathSpellings) ? kAutoPathSpellings[index] : kAutoPathSpellings[0];
}
void from_json(const json& j, ReplacementAutoPath& value) { read_enum(j, value, kAutoPathSpellings); }

void to_json(json& j, const ReplacementConfiguration& value) {
    j = json::object();
    // Written as a constant, whatever the structure holds, because the keys below spell out each
    // default that older versions implied.
    j["configurationVersion"] = 3u;
    j["autoPath"] = value.autoPath;
    j["defaultOperation"] = value.defaultOperation;
    j["defaultShift"] = value.defaultShift;
    j["hashVersion"] = value.hashVersion;
}

void to_json(json& j, const ReplacementHashes& value) { j = json{{"lumo", value.lumo}, {"rice", value.rice}}; }

void from_json(const json& j, ReplacementHashes& value) {
    // "lumov1" is the older name of the same hash; "lumo" wins when both are present.
    read_key(j, "lumov1", value.lumo, std::string());
    // What "lumov1" gave is passed as the fallback, so it survives when "lumo" is absent.
    read_key(j, "lumo", value.lumo, std::string(value.lumo));
    read_key(j, "rice", value.rice, std::string());
}

void to_json(json& j, const ReplacementTexture& value) {
    j = json::object();
    j["path"] = value.path;
    j["hashes"] = value.hashes;
    // Auto is left out because a missing key reads back as Auto.
    if (value.operation != ReplacementOperation::Auto) j["operation"] = value.operation;
    if (value.shift != ReplacementShift::Auto) j["shift"] = value.shift;
}

void from_json(const json& j, ReplacementTexture& value) {
    read_key(j, "path", value.path, std::string());
    read_key(j, "hashes", value.hashes, ReplacementHashes{});
    read_key(j, "operation", value.operation, ReplacementOperation::Auto);
    read_key(j, "shift", value.shift, ReplacementShift::Auto);
}

void to_json(json& j, const ReplacementOperationFilter& value) {
    j = json{{"wildcard", value.wildcard}, {"operation", value.operation}};
}

void from_json(const json& j, ReplacementOperationFilter& value) {
    read_key(j, "wildcard", value.wildcard, std::string());
    value.wildcard = with_forward_slashes(std::move(value.wildcard));
    read_key(j, "operation", value.operation, ReplacementOperation::Stream);
}

void to_json(json& j, const ReplacementShiftFilter& value) {
    j = json{{"wildcard", value.wildcard}, {"shift", value.shift}};
}

void from_json(const json& j, ReplacementShiftFilter& value) {
    read_key(j, "wildcard", value.wildcard, std::string());
    value.wildcard = with_forward_slashes(std::move(value.wildcard));
    read_key(j, "shift", value.shift, ReplacementShift::Half);
}

void to_json(json& j, const ReplacementDatabase& value) {
    j = json::object();
    j["configuration"] = value.config;
    j["textures"] = json::array();
    for (const auto& texture : value.textures) j["textures"].push_back(texture);
    j["operationFilters"] = json::array();
    for (const auto& filter : value.operationFilters) j["operationFilters"].push_back(filter);
    j["shiftFilters"] = json::array();
    for (const auto& filter : value.shiftFilters) j["shiftFilters"].push_back(filter);
    j["extraFiles"] = value.extraFiles;
}

// Throws the library's exceptions on wrong types. By then value may be partly overwritten and
// hashToIndex not yet rebuilt, so a caller that catches one should discard the database.
void from_json(const json& j, ReplacementDatabase& value) {
    require_object(j, "configuration");
    if (const auto configuration = j.find("configuration"); configuration == j.end()) {
        // No configuration at all means the structure's own current defaults, whereas an empty
        // configuration object is read as version 1 with version 1 defaults.
        value.config = ReplacementConfiguration{};
    } else {
        ReplacementConfiguration& c = value.config;
        // Packs written before a key existed keep the meaning they had then.
        read_key(*configuration, "configurationVersion", c.configurationVersion, 1u);
        read_key(*configuration, "autoPath", c.autoPath, ReplacementAutoPath::Lumo);
        read_key(*configuration, "defaultOperation", c.defaultOperation, ReplacementOperation::Stream);
        // Depends on configurationVersion having been read already: version 2 without this key
        // gives None, version 3 gives Half.
        read_key(*configuration, "defaultShift", c.defaultShift,
                 c.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None);
        read_key(*configuration, "hashVersion", c.hashVersion, 1u);
    }
    read_list(j, "textures", value.textures);
    read_list(j, "operationFilters", value.operationFilters);
    read_list(j, "shiftFilters", value.shiftFilters);
    read_list(j, "extraFiles", value.extraFiles);
    value.buildHashMap();
    // Set last, once the old version has decided the default shift; from here on the values are
    // explicit and mean the same under version 3.
    value.config.configurationVersion = 3;
}

}  // namespace Lumo
