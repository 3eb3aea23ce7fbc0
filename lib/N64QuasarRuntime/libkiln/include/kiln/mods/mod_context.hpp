// The one registry of mods in the process: the content and container types that mod packages may
// carry, the games mods may target, the opened mods with their enabled sets and load order, and
// the mods loaded for a game start.
//
// Nothing outside the runtime calls a ModContext directly: every call goes through the functions of
// kiln/mod_services.hpp, which hold the runtime's mod-context mutex for the call. Operations that
// name an opened mod by id answer with an empty value for an unknown id; operations that name it by
// index require a valid index and throw std::out_of_range otherwise.
//
// This build opens single packages (open_mod, open_mod_from_memory) and keeps what they yield, but
// the folder scan does not use them yet: it finds nothing, so every mod query answers as for an
// unknown mod and loading succeeds with no mods. Type and game registration, the
// known-issue test and the latest game mode are complete. The operations are virtual so that tests
// can stand in for the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kiln/config.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/mods/mod_manifest.hpp"
#include "kiln/mods/mod_records.hpp"
#include "kiln/version.hpp"

namespace kiln::mods {

class ModContext;
class ModHandle;  // one opened mod

// Index of a registered content type; ids are never reused.
using ModContentTypeId = size_t;

// Files whose presence in a package gives the mod a capability (code, a ROM patch, a sound pack).
struct ModContentType {
    std::string content_filename;  // looked up in the package's root
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_disabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_reordered)(ModContext&) = nullptr;
};

// A package file extension the mods folder accepts.
struct ModContainerType {
    std::vector<ModContentTypeId> supported_content_types;  // empty: every registered content type
    bool requires_manifest = true;
};

// Everything opening a mod yields, handed over whole once the mod has passed every check.
struct OpenedModParts {
    ModManifest manifest;
    config::Config config;
    std::vector<size_t> game_indices;             // one per manifest game id, in manifest order
    std::vector<ModContentTypeId> content_types;  // detected in the container type's order
    std::vector<char> thumbnail;                  // "thumb.dds", else "thumb.png", undecoded; may be empty
};

struct ModKnownIssueEntry {
    ModKnownIssue reason = ModKnownIssueNone;
    Version max_version;  // -1.-1.-1 with an empty suffix covers every version
};

class ModContext {
public:
    // Registers the context's own content types "mod_syms.bin" (id 0) and "patch.bps" (id 1) and
    // the container type "kmd".
    ModContext();
    virtual ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // ---- Registration (start-up) ---------------------------------------------------------
    // The id is the number of content types registered before.
    virtual ModContentTypeId register_content_type(const ModContentType& type);
    // False (and nothing changes) for an unregistered content type id, an extension containing a
    // dot, or an extension already registered. The extension is given without its dot.
    virtual bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& supported,
                                         bool requires_manifest);
    // Games are numbered in registration order; a repeated id keeps its first number.
    virtual void register_mod_game(const std::string& mod_game_id);
    virtual void set_mods_json_path(const std::filesystem::path& path);
    virtual void set_mod_config_folder(const std::filesystem::path& path);

    // ---- Opened mods ---------------------------------------------------------------------
    // Forgets every opened mod and opens every package of the folder.
    virtual std::vector<ModOpenErrorDetails> open_mods_folder(const std::filesystem::path& folder);
    // Reads the mod list file and applies its enabled set and order. Takes its own lock; the
    // runtime calls it without the mod-context mutex.
    virtual void apply_saved_mod_list();
    // Also forgets the ids of the opened mods.
    virtual void clear_opened_mods();

    // Opens one package of the mods folder (a zip file or a folder) and hands its parts to
    // add_opened_mod. `error_param` is cleared first and receives the failure's detail (an id, a key,
    // a text). An empty `allowed_content_types` allows every registered content type. A mod whose id
    // is already open is refused; a mod that fails later than that check still holds its id until
    // the next clear_opened_mods. Called with the mod-context mutex held.
    ModOpenError open_mod(const std::filesystem::path& path, std::string& error_param,
                          const std::vector<ModContentTypeId>& allowed_content_types, bool requires_manifest);
    // The same for a zip archive in memory; the bytes must outlive the opened mod. `error_param` is
    // left as given unless a failure sets it.
    ModOpenError open_mod_from_memory(std::span<const char> data, std::string& error_param,
                                      const std::vector<ModContentTypeId>& allowed_content_types,
                                      bool requires_manifest);
    // The common second half: `manifest` arrives with its root path and file handle set.
    ModOpenError open_mod_contents(ModManifest& manifest, std::string& error_param,
                                   const std::vector<ModContentTypeId>& allowed_content_types, bool requires_manifest);

    virtual void enable_mod(const std::string& mod_id, bool enabled, bool post_save);
    virtual bool is_mod_enabled(const std::string& mod_id);
    virtual bool is_mod_auto_enabled(const std::string& mod_id);
    virtual void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index);
    virtual int64_t get_mod_order_index(const std::string& mod_id);

    virtual std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
    // Every opened mod for the game in load order; all mods when the id is empty.
    virtual std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id);
    virtual std::string get_mod_id_by_path(const std::filesystem::path& path);
    virtual std::filesystem::path get_mod_path(const std::string& mod_id);
    virtual config::Config* get_mod_config(const std::string& mod_id);
    virtual const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id);
    virtual const std::vector<char>& get_mod_thumbnail(const std::string& mod_id);
    // The empty value for an index past the opened mods.
    virtual config::OptionValue get_mod_config_value(size_t mod_index, const std::string& option_id);
    virtual size_t get_custom_gamemode_count(const std::string& mod_game_id, bool include_disabled);

    virtual std::string get_mod_id(size_t mod_index);
    virtual std::string get_mod_display_name(size_t mod_index);
    virtual Version get_mod_version(size_t mod_index);
    virtual std::filesystem::path get_mod_path_by_index(size_t mod_index);
    // {id of the mod the import refers to, imported function name}.
    virtual std::pair<std::string, std::string> get_mod_import_names(size_t mod_index, size_t import_index);
    // 0 met, 1 not declared by the mod, 2 that mod is not loaded, 3 the loaded version is older.
    virtual int get_dependency_status(size_t mod_index, const std::string& dependency_id);

    virtual bool is_mod_flagged(const std::string& mod_id, const Version& version);
    virtual ModKnownIssue get_mod_known_issue(const std::string& mod_id);

    virtual std::string get_latest_game_mode();
    virtual void set_latest_game_mode(const std::string& game_mode_id);

    // ---- Loading (game start) ------------------------------------------------------------
    // Loads the enabled mods of the game into RDRAM from `load_address`; `ram_used` receives the
    // bytes they take. An empty result means success.
    virtual std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game, const std::string& game_mode_id,
                                                       uint8_t* rdram, int32_t load_address, int32_t& ram_used);
    virtual void unload_mods();

protected:
    // Takes a mod that passed every check of opening. Keeps the parts; a fuller context registers them.
    virtual void add_opened_mod(OpenedModParts&& parts);

    std::unordered_set<std::string> opened_mod_ids;
    std::vector<OpenedModParts> opened_mods;
    std::vector<ModContentType> content_types;
    std::unordered_map<std::string, ModContainerType> container_types;  // key: "." + extension
    std::unordered_map<std::string, size_t> mod_game_indices;
    std::unordered_map<std::string, ModKnownIssueEntry> known_issues;
    std::filesystem::path mods_json_path;
    std::filesystem::path mod_config_folder;
    std::mutex state_mutex;
    std::string latest_game_mode;  // under state_mutex
    int64_t loaded_game_index = -1;
    ModContentTypeId code_content_type = 0;
    ModContentTypeId patch_content_type = 0;
    config::ConfigSchema empty_config_schema;
    std::vector<char> empty_thumbnail;
};

}  // namespace kiln::mods
