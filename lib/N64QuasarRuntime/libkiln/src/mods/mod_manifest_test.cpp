/*
 * Checks parse_mod_manifest from JSON text to the returned error, error parameter, manifest and
 * config. Most cases start from minimal(), which the parser accepts, and change it through with,
 * without and schema, so that the change under test explains the result. parse() runs the reader
 * and hands back everything it produced in one Parsed. One table covers refused manifests, read
 * both with and without a config; the other tests look at accepted content, rules between options
 * and extreme nesting.
 */
#include "kiln/mods/mod_manifest.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kiln::mods {
namespace {

using nlohmann::json;

// Copies just the characters of the text, with no terminating zero, as the parser would treat one
// as stray input after the object.
std::vector<char> bytes_of(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// A manifest with every required key; tests change or remove keys from it.
json minimal() {
    // nlohmann's brace lists become an object when each element is a pair starting with a string,
    // and an array otherwise. So the outer list is an object, while the list after "authors" is an
    // array of one name.
    return json{{"game_id", "hm"},    {"id", "mod_a"},    {"display_name", "Mod A"},
                {"version", "1.2.3"}, {"authors", {"x"}}, {"minimum_kiln_version", "0.1.0"}};
}

// Bundles the result with both outputs, so a test can look at any of them after a single call.
struct Parsed {
    ModOpenError error;
    std::string param;
    ModManifest manifest;
    config::Config config;
};

// Without a config the parser receives null and `config` in the result stays empty, so option
// checks need the default.
Parsed parse(const std::string& text, bool with_config = true) {
    Parsed p;
    // A marker that shows whether the parser wrote to the parameter: it must survive errors that
    // concern the whole document.
    p.param = "untouched";
    p.error = parse_mod_manifest(p.manifest, bytes_of(text), p.param, with_config ? &p.config : nullptr);
    return p;
}

// Takes the document by value and returns the changed copy, so calls can be nested and shared
// documents stay as they are. An existing key is replaced, a new one added.
json with(json document, const std::string& key, json value) {
    document[key] = std::move(value);
    return document;
}

// Erasing a key that is not there does nothing, so a misspelt key would leave the manifest valid.
json without(json document, const std::string& key) {
    document.erase(key);
    return document;
}

// Wraps whatever it is given without checking it, which lets a row pass an object or a list of
// numbers where a list of options belongs.
json schema(json options) { return json{{"options", std::move(options)}}; }

// Each row is one manifest that must be refused, with the exact error and parameter.
TEST(ModManifest, RejectedManifests) {
    // These two options are valid in themselves; they serve as targets for the rules in the last
    // rows.
    const json enum_ab = {{"id", "e"}, {"name", "E"}, {"type", "Enum"}, {"options", {"A", "B"}}};
    const json number = {{"id", "n"}, {"name", "N"}, {"type", "Number"}};
    struct Row {
        const char* name;
        std::string text;
        ModOpenError error;
        // The name of the key at fault, the offending text for versions and dependencies, or the
        // marker where the parser sets nothing.
        std::string param;
    };
    // Some rows fix the order of checks as well: with "game_id" missing and "id" a number, the
    // missing key wins because it is read first. The rule row with ["C", "A"] must fail although A
    // exists, since collecting stops at C with nothing gathered.
    const std::vector<Row> rows = {
        {"empty bytes", "", ModOpenError::ManifestParseFailed, "untouched"},
        {"comment", "// hi\n" + minimal().dump(), ModOpenError::ManifestParseFailed, "untouched"},
        {"text after the object", minimal().dump() + " x", ModOpenError::ManifestParseFailed, "untouched"},
        {"array", "[1]", ModOpenError::ManifestNotObject, "untouched"},
        {"no game_id before a bad id", with(without(minimal(), "game_id"), "id", 5).dump(), ModOpenError::FieldMissing,
         "game_id"},
        {"number as id", with(minimal(), "id", 5).dump(), ModOpenError::FieldWrongType, "id"},
        {"two-number version", with(minimal(), "version", "1.2").dump(), ModOpenError::VersionInvalid, "1.2"},
        {"letters in version", with(minimal(), "version", "1.x.3").dump(), ModOpenError::VersionInvalid, "1.x.3"},
        {"no minimum version", without(minimal(), "minimum_kiln_version").dump(), ModOpenError::FieldMissing,
         "minimum_kiln_version"},
        {"bad minimum version", with(minimal(), "minimum_kiln_version", "v1").dump(),
         ModOpenError::MinimumVersionInvalid, "v1"},
        {"number among authors", with(minimal(), "authors", json{"a", 1}).dump(), ModOpenError::FieldWrongType,
         "authors"},
        {"string as enabled flag", with(minimal(), "enabled_by_default", "yes").dump(), ModOpenError::FieldWrongType,
         "enabled_by_default"},
        {"colon and nothing", with(minimal(), "dependencies", {"dep:"}).dump(), ModOpenError::DependencyInvalid,
         "dep:"},
        {"id starting with a digit", with(minimal(), "dependencies", {"1dep"}).dump(), ModOpenError::DependencyInvalid,
         "1dep"},
        {"id with a hyphen", with(minimal(), "optional_dependencies", {"de-p"}).dump(), ModOpenError::DependencyInvalid,
         "de-p"},
        {"native libraries as array", with(minimal(), "native_libraries", json::array()).dump(),
         ModOpenError::FieldWrongType, "native_libraries"},
        {"native library exports not strings", with(minimal(), "native_libraries", {{"lib", {1}}}).dump(),
         ModOpenError::FieldWrongType, "native_libraries"},
        {"schema not an object", with(minimal(), "config_schema", 3).dump(), ModOpenError::FieldWrongType,
         "config_schema"},
        {"schema without options", with(minimal(), "config_schema", json::object()).dump(),
         ModOpenError::SchemaFieldMissing, "options"},
        {"options as object", with(minimal(), "config_schema", schema(json::object())).dump(),
         ModOpenError::FieldWrongType, "options"},
        {"option not an object", with(minimal(), "config_schema", schema({5})).dump(), ModOpenError::SchemaFieldMissing,
         "id"},
        {"option without name", with(minimal(), "config_schema", schema({{{"id", "a"}, {"type", "Bool"}}})).dump(),
         ModOpenError::SchemaFieldMissing, "name"},
        {"lower-case type",
         with(minimal(), "config_schema", schema({{{"id", "a"}, {"name", "A"}, {"type", "bool"}}})).dump(),
         ModOpenError::SchemaFieldWrongType, "type"},
        {"description not a string",
         with(minimal(), "config_schema", schema({{{"id", "a"}, {"name", "A"}, {"type", "Bool"}, {"description", 1}}}))
             .dump(),
         ModOpenError::SchemaFieldWrongType, "description"},
        {"enum strings equal ignoring case",
         with(minimal(), "config_schema",
              schema({{{"id", "a"}, {"name", "A"}, {"type", "Enum"}, {"options", {"Low", "LOW"}}}}))
             .dump(),
         ModOpenError::DuplicateEnumStrings, "options"},
        {"enum without values given a default",
         with(minimal(), "config_schema", schema({{{"id", "a"}, {"name", "A"}, {"type", "Enum"}, {"default", "x"}}}))
             .dump(),
         ModOpenError::SchemaDefaultInvalid, "default"},
        {"number step as text",
         with(minimal(), "config_schema", schema({{{"id", "a"}, {"name", "A"}, {"type", "Number"}, {"step", "1"}}}))
             .dump(),
         ModOpenError::SchemaFieldWrongType, "step"},
        {"bool default as number",
         with(minimal(), "config_schema", schema({{{"id", "a"}, {"name", "A"}, {"type", "Bool"}, {"default", 1}}}))
             .dump(),
         ModOpenError::SchemaFieldWrongType, "default"},
        {"disable rule whose first match names no value",
         with(minimal(), "config_schema",
              schema({enum_ab,
                      {{"id", "b"},
                       {"name", "B"},
                       {"type", "Bool"},
                       {"disabled_from", {{"id", "e"}, {"matches", {"C", "A"}}}}}}))
             .dump(),
         ModOpenError::DisableDependencyInvalid, "disabled_from"},
        {"hide rule on a number option",
         with(minimal(), "config_schema",
              schema(
                  {number,
                   {{"id", "b"}, {"name", "B"}, {"type", "Bool"}, {"hidden_from", {{"id", "n"}, {"matches", true}}}}}))
             .dump(),
         ModOpenError::HiddenDependencyInvalid, "hidden_from"},
        {"hide rule naming no option",
         with(minimal(), "config_schema",
              schema(
                  {{{"id", "b"}, {"name", "B"}, {"type", "Bool"}, {"hidden_from", {{"id", "zz"}, {"matches", true}}}}}))
             .dump(),
         ModOpenError::HiddenDependencyInvalid, "hidden_from"},
    };
    // The installer reads without a config and must refuse what opening the mod would refuse.
    for (const Row& row : rows) {
        // Both ways must agree in error and parameter. EXPECT is used instead of ASSERT so that
        // one bad row does not hide the rest, and the message tells which row and way failed.
        for (const bool with_config : {true, false}) {
            const Parsed p = parse(row.text, with_config);
            EXPECT_EQ(p.error, row.error) << row.name << (with_config ? "" : " (without a config)");
            EXPECT_EQ(p.param, row.param) << row.name << (with_config ? "" : " (without a config)");
        }
    }
}

TEST(ModManifest, FieldsDependenciesAndLibraries) {
    json document = minimal();
    document["description"] = "long";
    document["custom_gamemode"] = true;
    // "base" appears twice, the second time with a version, to show that both entries are kept
    // while the lookup by id stays with the first.
    document["dependencies"] = {"base", "*", "base:2.0.1-rc"};
    document["optional_dependencies"] = {"extra:1.0.0"};
    // Written in reverse order on purpose: the parser walks the keys sorted, so "a" is expected at
    // index 0 below.
    document["native_libraries"] = {{"b", {"f"}}, {"a", json::array()}};
    // Keys the parser does not look for must not cause an error.
    document["unknown_key"] = {{"ignored", true}};
    const Parsed p = parse(document.dump());
    // ASSERT ends the test here, because the later lines index into lists that a failed parse
    // would leave short.
    ASSERT_EQ(p.error, ModOpenError::Good) << p.param;
    const ModManifest& m = p.manifest;
    EXPECT_EQ(m.mod_game_ids, (std::vector<std::string>{"hm"}));
    EXPECT_EQ(m.mod_id, "mod_a");
    EXPECT_EQ(m.description, "long");
    EXPECT_EQ(m.short_description, "");
    EXPECT_EQ(m.version.to_string(), "1.2.3");
    EXPECT_EQ(m.minimum_kiln_version.to_string(), "0.1.0");
    EXPECT_TRUE(m.enabled_by_default) << "absent means enabled";
    EXPECT_TRUE(m.custom_gamemode);
    ASSERT_EQ(m.dependencies.size(), 4u);
    // A dependency written without a colon keeps the default version, which prints as 0.0.0.
    EXPECT_EQ(m.dependencies[0].version.to_string(), "0.0.0");
    EXPECT_EQ(m.dependencies[1].mod_id, "*");
    EXPECT_EQ(m.dependencies[2].version.to_string(), "2.0.1-rc");
    // The optional dependency lands at index 3, after the three required ones, since both keys
    // fill one list.
    EXPECT_TRUE(m.dependencies[3].optional);
    EXPECT_FALSE(m.dependencies[2].optional);
    EXPECT_EQ(m.dependencies_by_id.at("base"), 0u) << "a repeated id keeps its first position";
    EXPECT_EQ(m.dependencies_by_id.at("extra"), 3u);
    ASSERT_EQ(m.native_libraries.size(), 2u);
    EXPECT_EQ(m.native_libraries[0].name, "a");
    EXPECT_TRUE(m.native_libraries[0].export_names.empty());
    EXPECT_EQ(m.native_libraries[1].export_names, (std::vector<std::string>{"f"}));

    // "authors" has to be there but may list nobody.
    const Parsed empty_authors = parse(with(minimal(), "authors", json::array()).dump());
    EXPECT_EQ(empty_authors.error, ModOpenError::Good);
}

// Follows a schema of six options into the config: their values, the data specific to each type,
// and the recorded rules.
TEST(ModManifest, SchemaBecomesConfigOptions) {
    json document = minimal();
    document["config_schema"] = schema({
        // A rule on an option that stands later in the list.
        {{"id", "b"},
         {"name", "B"},
         {"type", "Bool"},
         {"disabled_from", {{"id", "e"}, {"matches", {"A", "nothing", "B"}}}}},
        {{"id", "e"}, {"name", "E"}, {"type", "Enum"}, {"options", {"A", "B"}}, {"default", "a"}},
        {{"id", "n"},
         {"name", "N"},
         {"type", "Number"},
         {"min", 5},
         {"max", 1},
         {"precision", 2.9},
         {"percent", true},
         {"default", 0.5}},
        {{"id", "big"}, {"name", "Big"}, {"type", "Number"}, {"precision", 1e300}},
        {{"id", "s"}, {"name", "S"}, {"type", "String"}, {"default", "text"}},
        {{"id", "h"}, {"name", "H"}, {"type", "Bool"}, {"hidden_from", {{"id", "b"}, {"matches", true}}}},
    });
    // Option "b" names "e", which comes after it, so this parse succeeds only if rules are read
    // once all options are in.
    const Parsed p = parse(document.dump());
    ASSERT_EQ(p.error, ModOpenError::Good) << p.param;
    const config::Config& c = p.config;
    ASSERT_EQ(c.schema.options.size(), 6u);
    EXPECT_EQ(c.get_option_value("b"), config::OptionValue(false)) << "a Bool without default starts false";
    EXPECT_EQ(c.get_option_value("e"), config::OptionValue(uint32_t{0})) << "default matched ignoring case";
    const auto& e = std::get<config::ConfigOptionEnum>(c.get_option("e").variant);
    ASSERT_EQ(e.options.size(), 2u);
    // The number of an enum value is its position, so "B", second in the list, is 1.
    EXPECT_EQ(e.options[1].value, 1u);
    EXPECT_EQ(e.options[1].key, "B");
    EXPECT_EQ(e.options[1].name, "B");
    const auto& n = std::get<config::ConfigOptionNumber>(c.get_option("n").variant);
    // The limits are kept as given, with no comparison between them: 5 as minimum and 1 as maximum
    // both come through.
    EXPECT_EQ(n.min, 5.0);
    EXPECT_EQ(n.max, 1.0);
    // 2.9 is cut to 2, not rounded to 3.
    EXPECT_EQ(n.precision, 2);
    EXPECT_TRUE(n.percent);
    EXPECT_EQ(n.default_value, 0.5);
    // 1e300 does not fit an int32_t and stops at its largest value.
    EXPECT_EQ(std::get<config::ConfigOptionNumber>(c.get_option("big").variant).precision, INT32_MAX);
    EXPECT_EQ(c.get_option_value("s"), config::OptionValue(std::string("text")));

    // Rules are stored by option index, not by id, so the ids are translated first.
    const size_t b = c.schema.option_indices.at("b");
    const size_t enum_index = c.schema.option_indices.at("e");
    // Collection stops at the first word that names no value: only A is recorded.
    EXPECT_EQ(c.schema.disable_dependencies.trigger_values.at(b),
              (std::vector<config::OptionValue>{config::OptionValue(uint32_t{0})}));
    // The two tables run in opposite directions: trigger_values is keyed by the option carrying
    // the rule, dependents by the option it watches. Here "b" carries the rule and "e" is watched.
    EXPECT_TRUE(c.schema.disable_dependencies.dependents.at(enum_index).contains(b));
    // Hiding rules have tables of their own. The rule on "h" watches the Bool "b", so its trigger
    // is a plain true and not an enum number.
    const size_t h = c.schema.option_indices.at("h");
    EXPECT_EQ(c.schema.hidden_dependencies.trigger_values.at(h),
              (std::vector<config::OptionValue>{config::OptionValue(true)}));
}

// The first schema is invalid because "h" sets its rule on a Number, a type for which no match can
// be collected. The test then repairs the same document and expects both ways to accept it.
TEST(ModManifest, RulesAreCheckedWithoutAConfigAndRecordedOnlyWithOne) {
    json document = minimal();
    document["config_schema"] = schema({
        {{"id", "n"}, {"name", "N"}, {"type", "Number"}},
        {{"id", "h"}, {"name", "H"}, {"type", "Bool"}, {"hidden_from", {{"id", "n"}, {"matches", true}}}},
    });
    // The installer's check refuses what opening the mod would refuse.
    EXPECT_EQ(parse(document.dump(), true).error, ModOpenError::HiddenDependencyInvalid);
    EXPECT_EQ(parse(document.dump(), false).error, ModOpenError::HiddenDependencyInvalid);
    // Index 1 is "h". Its rule now points at an id that is not in the list yet; the next line
    // appends that option, so the repaired schema also refers forward.
    document["config_schema"]["options"][1]["hidden_from"]["id"] = "h2";
    document["config_schema"]["options"].push_back({{"id", "h2"}, {"name", "H2"}, {"type", "Bool"}});
    const Parsed with_config = parse(document.dump(), true);
    EXPECT_EQ(with_config.error, ModOpenError::Good);
    // "n", "h" and the appended "h2" all reach the caller's config.
    EXPECT_EQ(with_config.config.schema.options.size(), 3u);
    EXPECT_EQ(parse(document.dump(), false).error, ModOpenError::Good);
}

// 100000 nested arrays would need as many stack frames if reading or destroying the document
// recursed once per level.
TEST(ModManifest, DeeplyNestedDocumentsDoNotExhaustTheStack) {
    const size_t depth = 100000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    // The brackets balance, so this is valid JSON with an array at the top. ManifestNotObject
    // instead of ManifestParseFailed shows that the parser got through the whole depth.
    EXPECT_EQ(parse(nested).error, ModOpenError::ManifestNotObject);
    json document = minimal();
    std::string text = document.dump();
    // Drops the closing brace, so the next line can append a further key and close the object
    // again. The nested value sits under an unknown key and is ignored.
    text.pop_back();
    text += ",\"extra\":" + nested + "}";
    EXPECT_EQ(parse(text).error, ModOpenError::Good);
    // Inserts a second "id" just before the closing brace. The parser keeps the last value of a
    // repeated key, so "id" is now the nested array and is refused as the wrong type.
    text.insert(text.size() - 1, ",\"id\":" + nested);
    EXPECT_EQ(parse(text).error, ModOpenError::FieldWrongType);
}

}  // namespace
}  // namespace kiln::mods
