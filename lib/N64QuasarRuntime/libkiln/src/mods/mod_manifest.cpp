/*
 * Turns the bytes of a mod's manifest into a ModManifest and, when the caller passes one, a Config
 * holding the mod's options. Small readers look up one key of a JSON object and answer with a
 * Field; the manifest_ functions turn that answer into a ModOpenError and name the culprit in
 * error_param. parse_mod_manifest calls them in a fixed order and returns at the first failure, so
 * that order decides which error is reported, and a refused manifest may leave its outputs partly
 * filled. The option schema takes two passes: parse_config_option adds each option to a Config,
 * then parse_option_dependencies looks up rule targets in that same Config.
 */
#include "kiln/mods/mod_manifest.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace kiln::mods {

using nlohmann::json;

// Names are matched with exact case, so "Bool" is known and "bool" is not. ConfigOptionType::None
// has no entry, so a manifest cannot ask for it.
const std::unordered_map<std::string, config::ConfigOptionType> config_option_type_by_name = {
    {"Enum", config::ConfigOptionType::Enum},
    {"Number", config::ConfigOptionType::Number},
    {"String", config::ConfigOptionType::String},
    {"Bool", config::ConfigOptionType::Bool},
};

namespace {

// Outcome of reading one key of an object.
enum class Field { Absent, Present, WrongType };

// Writes `out` only when it returns Present, so a caller can put a default there beforehand. If
// `object` is not a JSON object, find gives end() and the answer is Absent.
Field read_string(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    if (!it->is_string()) return Field::WrongType;
    // get_ref throws when the value holds another type, so the is_string check has to come first.
    out = it->get_ref<const std::string&>();
    return Field::Present;
}

Field read_bool(const json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    if (!it->is_boolean()) return Field::WrongType;
    out = it->get<bool>();
    return Field::Present;
}

// An array with any element that is not a string is of the wrong type and leaves `out` empty.
Field read_string_array(const json& object, const char* key, std::vector<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    if (!it->is_array()) return Field::WrongType;
    // Values gather in a local and reach `out` only once each element has passed, so a failure
    // halfway leaves no partial list behind.
    std::vector<std::string> values;
    values.reserve(it->size());
    for (const json& element : *it) {
        if (!element.is_string()) return Field::WrongType;
        values.push_back(element.get_ref<const std::string&>());
    }
    out = std::move(values);
    return Field::Present;
}

// As read_string and read_string_array, for keys read once: the strings move out of the document
// instead of being copied.
Field take_string(json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    if (!it->is_string()) return Field::WrongType;
    // The key stays in the document as a string with unspecified content. A second read would
    // still report Present but with the wrong text, so a key taken here must not be read again.
    out = std::move(it->get_ref<std::string&>());
    return Field::Present;
}

Field take_string_array(json& object, const char* key, std::vector<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    if (!it->is_array()) return Field::WrongType;
    // The types are checked in a loop of their own before anything moves. With a single loop, a
    // number after two strings would fail only after those two had been emptied out of the
    // document.
    for (const json& element : *it) {
        if (!element.is_string()) return Field::WrongType;
    }
    std::vector<std::string> values;
    values.reserve(it->size());
    for (json& element : *it) values.push_back(std::move(element.get_ref<std::string&>()));
    out = std::move(values);
    return Field::Present;
}

// is_number accepts integers as well as fractions, so 5 arrives as 5.0. An absent key leaves the
// default that `out` already holds.
Field read_number(const json& object, const char* key, double& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    if (!it->is_number()) return Field::WrongType;
    out = it->get<double>();
    return Field::Present;
}

// A fraction is cut toward zero; values beyond the integer's range stop at its ends.
int32_t saturating_int(double value) {
    // The range is tested before the cast because converting a double outside int32_t's range is
    // undefined behaviour. So 1e300 gives the largest int32_t, and 2.9 passes both tests and
    // becomes 2.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(value));
}

// Folds only the letters A to Z, independent of locale; other bytes, such as those of UTF-8
// letters, must match exactly.
bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Returns the first match, or null if there is none. The pointer refers into `values` and dangles
// once that vector grows or goes away.
const config::EnumOption* find_enum_value(const std::vector<config::EnumOption>& values, const std::string& key) {
    for (const auto& value : values) {
        if (equal_ignoring_ascii_case(value.key, key)) return &value;
    }
    return nullptr;
}

bool is_valid_mod_id(const std::string& id) {
    // These two are accepted only as the whole id; inside a longer id, as in "a.b", the characters
    // are refused.
    if (id == "*" || id == ".") return true;
    if (id.empty()) return false;
    // Apart from those, an id has the shape of a C identifier: "_dep1" passes, while "1dep" fails
    // on its first character and "de-p" on its hyphen.
    auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!(id[0] == '_' || is_letter(id[0]))) return false;
    for (char c : id) {
        if (!(c == '_' || is_letter(c) || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Reads one string key of the manifest; `required` turns absence into FieldMissing.
ModOpenError manifest_string(json& document, const char* key, bool required, std::string& out,
                             std::string& error_param) {
    switch (take_string(document, key, out)) {
        case Field::Present:
            return ModOpenError::Good;
        case Field::Absent:
            // An optional key that is absent counts as success and leaves `out` as it was.
            if (!required) return ModOpenError::Good;
            error_param = key;
            return ModOpenError::FieldMissing;
        case Field::WrongType:
            break;
    }
    error_param = key;
    return ModOpenError::FieldWrongType;
}

// `invalid` lets each caller tell its own malformed version apart from others. A missing or
// non-string key is reported by manifest_string with the key's name.
ModOpenError manifest_version(json& document, const char* key, ModOpenError invalid, Version& out,
                              std::string& error_param) {
    std::string text;
    if (const auto error = manifest_string(document, key, true, text, error_param); error != ModOpenError::Good) {
        return error;
    }
    if (!Version::from_string(text, out)) {
        // Reports the offending text instead of the key: a version of "1.2" gives `invalid` with
        // "1.2" in error_param.
        error_param = text;
        return invalid;
    }
    return ModOpenError::Good;
}

// An absent key is no error and leaves `out` alone, so the caller must set the default before
// calling.
ModOpenError manifest_bool(const json& document, const char* key, bool& out, std::string& error_param) {
    if (read_bool(document, key, out) == Field::WrongType) {
        error_param = key;
        return ModOpenError::FieldWrongType;
    }
    return ModOpenError::Good;
}

// Appends to the manifest's one dependency list, which the required and the optional key share, so
// it can be called once for each. An absent key adds nothing.
ModOpenError manifest_dependencies(json& document, const char* key, bool optional, ModManifest& manifest,
                                   std::string& error_param) {
    std::vector<std::string> texts;
    if (take_string_array(document, key, texts) == Field::WrongType) {
        error_param = key;
        return ModOpenError::FieldWrongType;
    }
    for (const std::string& text : texts) {
        Dependency dependency;
        if (!parse_dependency(text, dependency)) {
            error_param = text;
            return ModOpenError::DependencyInvalid;
        }
        // parse_dependency sets only the id and the version; whether the dependency is optional
        // depends on the key it was listed under.
        dependency.optional = optional;
        // The current size is the index the entry is about to get, so this must run before the
        // push_back, and before the move empties mod_id. try_emplace keeps an existing entry: for
        // "base", "*", "base:2.0.1-rc" the id "base" stays at 0, though the third entry is still
        // in the list.
        manifest.dependencies_by_id.try_emplace(dependency.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(dependency));
    }
    return ModOpenError::Good;
}

ModOpenError schema_wrong_type(const char* key, std::string& error_param) {
    error_param = key;
    return ModOpenError::SchemaFieldWrongType;
}

// One rule of an option: the values of another option for which it applies.
bool collect_rule_values(const json& rule, const config::Config& config, std::string& dependency_id,
                         std::vector<config::OptionValue>& values) {
    if (!rule.is_object()) return false;
    const auto id = rule.find("id");
    if (id == rule.end() || !id->is_string()) return false;
    dependency_id = id->get_ref<const std::string&>();
    // The target option must already be in the config, which is why rules are read only after the
    // options have been added.
    const auto index = config.schema.option_indices.find(dependency_id);
    if (index == config.schema.option_indices.end()) return false;
    const auto matches = rule.find("matches");
    if (matches == rule.end()) return false;
    const config::ConfigOption& target = config.schema.options[index->second];
    // A Bool target takes a single boolean, an Enum target an array of strings. Any other pairing,
    // such as a rule on a Number, collects nothing and so fails at the end.
    if (target.type == config::ConfigOptionType::Bool && matches->is_boolean()) {
        values.emplace_back(matches->get<bool>());
    } else if (target.type == config::ConfigOptionType::Enum && matches->is_array()) {
        const auto& enum_values = std::get<config::ConfigOptionEnum>(target.variant).options;
        for (const json& match : *matches) {
            // Collection ends at the first element that is not a string or names no value, keeping
            // what came before. With A as 0 and B as 1, ["A", "nothing", "B"] yields only 0, and
            // ["C", "A"] yields nothing.
            if (!match.is_string()) break;
            const config::EnumOption* found = find_enum_value(enum_values, match.get_ref<const std::string&>());
            if (!found) break;
            // Stores the number of the enum value, not its text, so a rule written as "a" and one
            // written as "A" record the same thing.
            values.emplace_back(found->value);
        }
    }
    // A rule without any usable value is invalid; an empty `matches` array ends here too.
    return !values.empty();
}

}  // namespace

// Accepts "id" or "id:version". `out` is written only after both parts have passed, so a failure
// leaves it untouched, and its `optional` flag is never changed here.
bool parse_dependency(const std::string& text, Dependency& out) {
    const size_t colon = text.find(':');
    Dependency parsed;
    // Without a colon, find returns npos and substr takes the whole text, leaving the version at
    // its default. Only the first colon splits: "a:b:c" hands "b:c" to the version parser.
    parsed.mod_id = text.substr(0, colon);
    if (colon != std::string::npos && !Version::from_string(text.substr(colon + 1), parsed.version)) return false;
    if (!is_valid_mod_id(parsed.mod_id)) return false;
    out.mod_id = std::move(parsed.mod_id);
    out.version = std::move(parsed.version);
    return true;
}

// Checks one schema entry and adds the finished option to `config`, or only checks it when
// `config` is null. Option strings are copied, not taken, because parse_option_dependencies reads
// "id" from the same JSON again.
ModOpenError parse_config_option(const json& option, config::Config* config, std::string& error_param) {
    config::ConfigOption result;
    std::string type_name;
    // The order here decides the report: an option lacking both keys is refused for "id".
    const std::pair<const char*, std::string*> required[] = {{"id", &result.id}, {"name", &result.name}};
    for (const auto& [key, out] : required) {
        // An entry that is not an object, such as a bare 5, is reported as missing its "id".
        const Field field = option.is_object() ? read_string(option, key, *out) : Field::Absent;
        if (field == Field::Absent) {
            error_param = key;
            return ModOpenError::SchemaFieldMissing;
        }
        if (field == Field::WrongType) return schema_wrong_type(key, error_param);
    }
    if (read_string(option, "description", result.description) == Field::WrongType) {
        return schema_wrong_type("description", error_param);
    }
    switch (read_string(option, "type", type_name)) {
        case Field::Absent:
            error_param = "type";
            return ModOpenError::SchemaFieldMissing;
        case Field::WrongType:
            return schema_wrong_type("type", error_param);
        case Field::Present:
            break;
    }
    const auto type = config_option_type_by_name.find(type_name);
    // An unknown type name gets the same error as a "type" that is not a string.
    if (type == config_option_type_by_name.end()) return schema_wrong_type("type", error_param);
    result.type = type->second;

    switch (result.type) {
        case config::ConfigOptionType::Enum: {
            config::ConfigOptionEnum data;
            std::vector<std::string> keys;
            // An absent "options" is accepted and gives an enum without values, for which any
            // default is then refused.
            if (read_string_array(option, "options", keys) == Field::WrongType) {
                return schema_wrong_type("options", error_param);
            }
            for (const std::string& key : keys) {
                // Lookups ignore case, so "Low" and "LOW" in one enum could not be told apart; the
                // second is refused.
                if (find_enum_value(data.options, key)) {
                    error_param = "options";
                    return ModOpenError::DuplicateEnumStrings;
                }
                // A value's number is its position in the list: for ["A", "B"], A is 0 and B is 1.
                // Reordering the strings in a manifest therefore changes what the numbers mean.
                // Key and displayed name are the same text.
                data.options.push_back({static_cast<uint32_t>(data.options.size()), key, key});
            }
            std::string default_key;
            switch (read_string(option, "default", default_key)) {
                case Field::WrongType:
                    return schema_wrong_type("default", error_param);
                case Field::Present:
                    // The default is written as text but stored as its number; "a" finds "A" and
                    // stores 0.
                    if (const config::EnumOption* found = find_enum_value(data.options, default_key)) {
                        data.default_value = found->value;
                    } else {
                        error_param = "default";
                        return ModOpenError::SchemaDefaultInvalid;
                    }
                    break;
                case Field::Absent:
                    break;
            }
            result.variant = std::move(data);
            break;
        }
        case config::ConfigOptionType::Number: {
            config::ConfigOptionNumber data;
            // Read as a double, like the other numbers, then cut to an integer, so a fractional or
            // huge precision is adjusted instead of refused.
            double precision = 0.0;
            const std::pair<const char*, double*> numbers[] = {
                {"min", &data.min}, {"max", &data.max}, {"step", &data.step}, {"precision", &precision}};
            for (const auto& [key, out] : numbers) {
                if (read_number(option, key, *out) == Field::WrongType) return schema_wrong_type(key, error_param);
            }
            data.precision = saturating_int(precision);
            if (read_bool(option, "percent", data.percent) == Field::WrongType) {
                return schema_wrong_type("percent", error_param);
            }
            if (read_number(option, "default", data.default_value) == Field::WrongType) {
                return schema_wrong_type("default", error_param);
            }
            result.variant = data;
            break;
        }
        case config::ConfigOptionType::String: {
            config::ConfigOptionString data;
            if (read_string(option, "default", data.default_value) == Field::WrongType) {
                return schema_wrong_type("default", error_param);
            }
            result.variant = std::move(data);
            break;
        }
        case config::ConfigOptionType::Bool: {
            config::ConfigOptionBool data;
            if (read_bool(option, "default", data.default_value) == Field::WrongType) {
                return schema_wrong_type("default", error_param);
            }
            result.variant = data;
            break;
        }
        // Not reached from a manifest, as no type name maps to None; the case completes the
        // switch.
        case config::ConfigOptionType::None:
            break;
    }
    // Adding comes last, so a refused option never enters the config, though options accepted
    // before it stay there.
    if (config) config->add_option(std::move(result));
    return ModOpenError::Good;
}

// Records the rules of one option in `config`. The option must have passed parse_config_option
// first, because `at` and get_ref throw if "id" is missing or not a string.
ModOpenError parse_option_dependencies(const json& option, config::Config& config) {
    const std::string& option_id = option.at("id").get_ref<const std::string&>();
    struct Rule {
        const char* key;
        ModOpenError invalid;
        bool hidden;
    };
    // An option may carry both rules. They are tried in this order, so if both are invalid the
    // disabling one is reported.
    const Rule rules[] = {{"disabled_from", ModOpenError::DisableDependencyInvalid, false},
                          {"hidden_from", ModOpenError::HiddenDependencyInvalid, true}};
    for (const Rule& rule : rules) {
        const auto it = option.find(rule.key);
        if (it == option.end()) continue;
        std::string dependency_id;
        std::vector<config::OptionValue> values;
        if (!collect_rule_values(*it, config, dependency_id, values)) return rule.invalid;
        if (rule.hidden) {
            config.add_option_hidden_dependency(option_id, dependency_id, std::move(values));
        } else {
            config.add_option_dependency(option_id, dependency_id, std::move(values));
        }
    }
    return ModOpenError::Good;
}

// Lists in `manifest` are appended to, not cleared, so callers should pass a fresh one. `config`
// may be null; the schema is checked just the same. error_param is set on each failure except the
// two about the document as a whole, where no single key is to blame.
ModOpenError parse_mod_manifest(ModManifest& manifest, const std::vector<char>& bytes, std::string& error_param,
                                config::Config* config) {
    // The last two arguments turn off exceptions and comment support. Malformed text, a comment or
    // text after the object gives a discarded value, which the next line tests.
    json document = json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
    if (document.is_discarded()) return ModOpenError::ManifestParseFailed;
    if (!document.is_object()) return ModOpenError::ManifestNotObject;

    std::string game_id;
    if (auto e = manifest_string(document, "game_id", true, game_id, error_param); e != ModOpenError::Good) return e;
    manifest.mod_game_ids.push_back(std::move(game_id));
    if (auto e = manifest_string(document, "id", true, manifest.mod_id, error_param); e != ModOpenError::Good) return e;
    if (auto e = manifest_string(document, "display_name", true, manifest.display_name, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    if (auto e = manifest_string(document, "description", false, manifest.description, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    if (auto e = manifest_string(document, "short_description", false, manifest.short_description, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    if (auto e = manifest_version(document, "version", ModOpenError::VersionInvalid, manifest.version, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    // "authors" must be present, but an empty array is enough.
    switch (take_string_array(document, "authors", manifest.authors)) {
        case Field::Absent:
            error_param = "authors";
            return ModOpenError::FieldMissing;
        case Field::WrongType:
            error_param = "authors";
            return ModOpenError::FieldWrongType;
        case Field::Present:
            break;
    }
    if (auto e = manifest_version(document, "minimum_kiln_version", ModOpenError::MinimumVersionInvalid,
                                  manifest.minimum_kiln_version, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    // Must precede the read, since an absent key leaves the value alone: a mod that says nothing
    // is enabled.
    manifest.enabled_by_default = true;
    if (auto e = manifest_bool(document, "enabled_by_default", manifest.enabled_by_default, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    if (auto e = manifest_bool(document, "custom_gamemode", manifest.custom_gamemode, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    // Required dependencies come first, so they take the lower indices, and an id listed under
    // both keys resolves to its required entry.
    if (auto e = manifest_dependencies(document, "dependencies", false, manifest, error_param);
        e != ModOpenError::Good) {
        return e;
    }
    if (auto e = manifest_dependencies(document, "optional_dependencies", true, manifest, error_param);
        e != ModOpenError::Good) {
        return e;
    }

    if (const auto libraries = document.find("native_libraries"); libraries != document.end()) {
        if (!libraries->is_object()) {
            error_param = "native_libraries";
            return ModOpenError::FieldWrongType;
        }
        // nlohmann::json keeps object keys sorted, so libraries are stored by name and not in the
        // order written: "b" before "a" in the text becomes "a", "b".
        for (const auto& [name, exports] : libraries->items()) {
            NativeLibraryDeclaration declaration{name, {}};
            if (!exports.is_array()) {
                error_param = "native_libraries";
                return ModOpenError::FieldWrongType;
            }
            for (const json& export_name : exports) {
                if (!export_name.is_string()) {
                    error_param = "native_libraries";
                    return ModOpenError::FieldWrongType;
                }
                declaration.export_names.push_back(export_name.get_ref<const std::string&>());
            }
            manifest.native_libraries.push_back(std::move(declaration));
        }
    }

    if (const auto schema = document.find("config_schema"); schema != document.end()) {
        if (!schema->is_object()) {
            error_param = "config_schema";
            return ModOpenError::FieldWrongType;
        }
        const auto options = schema->find("options");
        if (options == schema->end()) {
            error_param = "options";
            return ModOpenError::SchemaFieldMissing;
        }
        if (!options->is_array()) {
            error_param = "options";
            return ModOpenError::FieldWrongType;
        }
        // Without the caller's config the options go into one of our own, so that the rules are
        // checked against the same options a mod's opening will see.
        config::Config checked_only;
        // Declared outside the loops because both passes must use the same config: the second
        // looks up what the first added. When it is the caller's, a failure leaves the options
        // added so far in it.
        config::Config& target = config ? *config : checked_only;
        for (const json& option : *options) {
            if (auto e = parse_config_option(option, &target, error_param); e != ModOpenError::Good) return e;
        }
        // Rules may name options that stand later in the list, so they are read once all exist.
        for (const json& option : *options) {
            if (auto e = parse_option_dependencies(option, target); e != ModOpenError::Good) {
                // parse_option_dependencies does not report a key, but it has only two errors, one
                // for each rule, so the code alone tells which key was at fault.
                error_param = e == ModOpenError::DisableDependencyInvalid ? "disabled_from" : "hidden_from";
                return e;
            }
        }
    }
    return ModOpenError::Good;
}

}  // namespace kiln::mods
