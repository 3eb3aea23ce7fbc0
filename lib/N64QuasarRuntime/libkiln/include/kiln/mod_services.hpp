// The runtime's side of mods: the mod folders, opening every mod package at start, the registries of
// functions the runtime exports to mod code, and the one way the rest of the program reaches the
// mod context.
//
// Every function that reaches the mod context holds the mod-context mutex for exactly one call and
// releases it when the call returns or throws. The mutex is not recursive. Lock order: the
// current-game mutex before the mod-context mutex, and that one before the context's own locks.
// Results are copies, except the schema, configuration and thumbnail, which stay valid while the
// mod stays opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kiln/config.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/mods/mod_records.hpp"
#include "kiln/recomp.hpp"
#include "kiln/version.hpp"

namespace kiln {

// The application folder joined with "mods".
std::filesystem::path get_mods_folder();

}  // namespace kiln

namespace kiln::mods {

// ---- Start-up and folders ----------------------------------------------------------------
// Creates "mods" and "mod_config" in the application folder, with parents (the file system's
// error of creating them propagates), and tells the mod context where "mods.json" and "mod_config"
// are.
void init_mods();
// Opens every package of the mods folder, prints "Error opening mod <path>: <text> (<detail>)" on
// stdout for each one that fails, then applies the saved mod list, and queues a save of it when a
// mod the file does not list was opened.
void scan_mods();
// Closes and forgets every opened mod, so that their files can be replaced.
void close_all_mods();
// The quit path: the mod-list saver writes what is pending and ends, so a change made just before
// quitting reaches the disk. Later changes are not saved. Waits without the mod-context mutex.
void join_mod_config_saver();
// Called by register_game for a game that takes mods.
void register_mod_game(const std::string& mod_game_id);

// ---- Forwarders --------------------------------------------------------------------------
ModContentTypeId register_mod_content_type(const ModContentType& type);
bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest);
// What the folder scan asks of a package file with this extension (with its dot); nothing for an
// extension it skips.
std::optional<PackageRequirements> get_package_requirements(const std::string& extension);
// Also switches the mod's dependencies and queues a save of the mod list.
void enable_mod(const std::string& mod_id, bool enabled);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
bool is_mod_flagged(const std::string& mod_id, const Version& version);
ModKnownIssue get_mod_known_issue(const std::string& mod_id);
// Needs no lock: chosen by the reason alone.
std::string get_mod_known_issue_text(int reason);
const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id);
config::Config* get_mod_config(const std::string& mod_id);
const std::vector<char>& get_mod_thumbnail(const std::string& mod_id);
config::OptionValue get_mod_config_value(size_t mod_index, const std::string& option_id);
std::string get_latest_game_mode();
// Records the game mode a start uses and queues a save of the mod list.
void set_latest_game_mode(const std::string& game_mode_id);
std::string get_mod_id_from_path(const std::filesystem::path& package);
std::filesystem::path get_mod_path(const std::string& mod_id);
int64_t get_mod_order_index(const std::string& mod_id);
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id);
size_t get_custom_game_mode_count(const std::string& mod_game_id, bool include_disabled);
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index);
std::string get_mod_id(size_t mod_index);
std::string get_mod_display_name(size_t mod_index);
std::filesystem::path get_mod_path_by_index(size_t mod_index);
Version get_mod_version(size_t mod_index);
// {dependency mod id, function name} of one of the mod's imports.
std::pair<std::string, std::string> get_mod_import_info(size_t mod_index, size_t import_index);
int get_dependency_status(size_t mod_index, const std::string& dependency_mod_id);
// Game start: loads the game's enabled mods into RDRAM from `load_address`.
std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game, const std::string& game_mode_id, uint8_t* rdram,
                                           int32_t load_address, int32_t& ram_used);

// ---- Export and event registries ---------------------------------------------------------
// Filled on the main thread before the Game Start Thread exists and only read afterwards, so they
// take no lock. The first registration of a name wins.
using ModAwareFunction = void(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);

void register_base_export(const std::string& name, TranslatedFunction* function);
void register_ext_export(const std::string& name, ModAwareFunction* function);
TranslatedFunction* get_base_export(const std::string& name);
ModAwareFunction* get_ext_export(const std::string& name);
// The program declares no base events: every name answers -1 and the count is 0, so mod events
// are numbered from 0.
int64_t get_base_event_index(const std::string& name);
size_t get_base_event_count();

namespace mod_services_testing {
// Makes the functions above forward to `context` (null: back to the process's own context).
// Returns the context used before.
ModContext* set_mod_context(ModContext* context);
std::mutex& mod_context_mutex();
}  // namespace mod_services_testing

}  // namespace kiln::mods
