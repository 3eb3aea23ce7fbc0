// A mod's manifest "mod.json": the record it is read into and the reader that checks it field by
// field and turns its configuration schema into options of the mod's config.
//
// Callers: opening a mod (with the mod's config) and the installer (without one, only to check a
// package). Runs on the caller's thread and keeps no state. The file is outside input: the first
// problem found is returned as a ModOpenError with its detail (the offending key or text) and
// nothing throws. Deeply nested documents are only ever read through references, never copied, so
// they cannot exhaust the stack; numbers too large for their field saturate.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "kiln/config.hpp"
#include "kiln/mods/mod_files.hpp"
#include "kiln/mods/mod_records.hpp"
#include "kiln/version.hpp"

namespace kiln::mods {

// One member of "native_libraries": a library and the functions the mod takes from it.
struct NativeLibraryDeclaration {
    std::string name;
    std::vector<std::string> export_names;
};

struct ModManifest {
    std::filesystem::path mod_root_path;  // the package file or folder; empty for a mod opened from memory
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;                        // required ones, then optional ones, in file order
    std::unordered_map<std::string, size_t> dependencies_by_id;  // first position of each id
    Version minimum_kiln_version;
    Version version;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
    std::vector<NativeLibraryDeclaration> native_libraries;  // sorted by library name
    std::unique_ptr<ModFileHandle> file_handle;
    bool named_by_file = false;  // opened without a "mod.json": the fields above are placeholders
};

// Fills a freshly made manifest from the bytes of "mod.json". With a config, the schema's options
// are added to it and their disable and hide rules recorded; without one the options and their rules
// are only checked, as strictly as with one.
ModOpenError parse_mod_manifest(ModManifest& manifest, const std::vector<char>& bytes, std::string& error_param,
                                config::Config* config);

// "mod_id" or "mod_id:version". `out` is written only when the text is valid.
bool parse_dependency(const std::string& text, Dependency& out);

// One element of the schema's "options".
ModOpenError parse_config_option(const nlohmann::json& option, config::Config* config, std::string& error_param);

// The "disabled_from" and "hidden_from" rules of one option, whose id is in the config already.
ModOpenError parse_option_dependencies(const nlohmann::json& option, config::Config& config);

// Loads the mod's saved configuration when the file was written for this mod id and has a
// "storage" object; otherwise the config keeps the defaults the manifest gave its options.
void load_mod_config(const std::string& mod_id, config::Config& config);

// "Enum", "Number", "String", "Bool": exact case.
extern const std::unordered_map<std::string, config::ConfigOptionType> config_option_type_by_name;

}  // namespace kiln::mods
