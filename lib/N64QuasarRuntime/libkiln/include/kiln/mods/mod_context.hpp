// The one registry of mods in the process: the content and container types that mod packages may
// carry, the games mods may target, the mods opened from the mods folder with their enabled sets and
// load order, the thread that saves the mod list, and the mods loaded for a game start.
//
// Nothing outside the runtime calls a ModContext directly: every call goes through the functions of
// kiln/mod_services.hpp, which hold the runtime's mod-context mutex for the call. Operations that
// name an opened mod by id answer with an empty value for an unknown id; operations that name it by
// index require a valid index and throw std::out_of_range otherwise.
//
// Locks: the runtime's mod-context mutex, then state_mutex, then config_mutex. The operations that
// change the opened mods, the enabled sets or the order (add_opened_mod, clear_opened_mods,
// enable_mod, set_mod_index, apply_saved_mod_list) and the game-mode pair take state_mutex
// themselves, because the saver thread reads them under it alone; the other queries rely on the
// mod-context mutex. apply_saved_mod_list runs at start-up outside that mutex, before anything else
// asks. Content-type callbacks run with state_mutex held and must not call back into the context.
//
// The known-issue table has no source in this program and stays empty (tests fill it through
// mod_context_testing). Loading selects the mods, applies a ROM patch, checks dependencies, places mod
// code, makes its host code and binds it (see load_mods).
// The operations are virtual so that tests can stand in for the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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
#include "kiln/mods/mod_config_saver.hpp"
#include "kiln/mods/mod_handle.hpp"
#include "kiln/mods/mod_manifest.hpp"
#include "kiln/mods/mod_records.hpp"
#include "kiln/recomp.hpp"
#include "kiln/version.hpp"

namespace kiln::mods {

// A package file extension the mods folder accepts.
struct ModContainerType {
    std::vector<ModContentTypeId> supported_content_types;  // empty: every registered content type
    bool requires_manifest = true;
};

// What a package file needs for the folder scan to open it as a mod of its container type.
struct PackageRequirements {
    std::vector<std::string> content_files;  // the files of the type's content types, looked up in the root
    bool requires_manifest = true;
};

// A hooked base function and whether the hook runs at its return.
struct HookPoint {
    uint32_t section_rom = 0;
    uint32_t function_vram = 0;
    bool at_return = false;
    bool operator==(const HookPoint&) const = default;
};

struct HookPointHash {
    // Function addresses are multiples of 4, so bit 0 is free for the flag.
    size_t operator()(const HookPoint& point) const {
        return (static_cast<size_t>(point.section_rom) << 32) | point.function_vram | (point.at_return ? 1 : 0);
    }
};

// A base host function a mod's replacement overwrote, with what stood there before.
struct PatchedFunction {
    uint8_t saved_code[16] = {};
    std::string mod_id;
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
    // For a file with this extension (with its dot, matched with its case, as the folder scan does);
    // nothing for an extension no container type has.
    virtual std::optional<PackageRequirements> get_package_requirements(const std::string& extension);
    // Games are numbered in registration order; a repeated id keeps its first number.
    virtual void register_mod_game(const std::string& mod_game_id);
    virtual void set_mods_json_path(const std::filesystem::path& path);
    virtual void set_mod_config_folder(const std::filesystem::path& path);

    // ---- Opened mods ---------------------------------------------------------------------
    // Forgets every opened mod and opens every package of the folder, visiting entries in byte
    // order of their names so that of two packages with one id the same one wins everywhere. Prints
    // "Skipping non-mod <stem><extension>" for an entry that is neither a folder nor a file with a
    // registered extension (matched with its case), and "Opening mod <stem>" before each opening.
    // Returns the packages that could not be opened; a folder that cannot be read yields nothing.
    virtual std::vector<ModOpenErrorDetails> open_mods_folder(const std::filesystem::path& folder);
    // Reads the mod list file and applies its order and enabled sets: mods the file does not list
    // come first in opening order, then the listed ones in its order; a mod is enabled when the file
    // enables it, or when the file does not list it and its manifest enables it by default. Posts
    // nothing; true when the file leaves out an opened mod (one new to the folder), so that the file no
    // longer describes the list. Takes its own lock; the runtime calls it without the mod-context mutex.
    virtual bool apply_saved_mod_list();
    // Posts a save of the mod list as it stands.
    virtual void request_mod_list_save();
    // Forgets every opened mod (closing its package), the ids, the order and the enabled sets. The code
    // of mods loaded for the running game stays alive with the context.
    virtual void clear_opened_mods();
    // Takes a mod that passed every check of opening: it gets the next mod index and goes to the
    // end of the load order. An id or path already known keeps its first index.
    void add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<size_t>&& game_indices,
                        std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail);

    // Opens one package of the mods folder (a zip file or a folder) and hands its parts to
    // add_opened_mod. `error_param` is cleared first and receives the failure's detail (an id, a key,
    // a text). An empty `allowed_content_types` allows every registered content type. A mod whose id
    // is already open is refused; a mod that fails later than that check still holds its id until
    // the next clear_opened_mods. Called with the mod-context mutex held.
    ModOpenError open_mod(const std::filesystem::path& path, std::string& error_param,
                          const std::vector<ModContentTypeId>& allowed_content_types, bool requires_manifest);
    // The same for a zip archive in memory, for tests and tools (the folder scan never opens one);
    // the bytes must outlive the opened mod. `error_param` is left as given unless a failure sets it.
    ModOpenError open_mod_from_memory(std::span<const char> data, std::string& error_param,
                                      const std::vector<ModContentTypeId>& allowed_content_types,
                                      bool requires_manifest);
    // The common second half: `manifest` arrives with its root path and file handle set.
    ModOpenError open_mod_contents(ModManifest& manifest, std::string& error_param,
                                   const std::vector<ModContentTypeId>& allowed_content_types, bool requires_manifest);

    // ---- Enabled mods and load order -----------------------------------------------------
    // Enabling also enables, as auto-enabled, every mod the mod requires, transitively (optional
    // dependencies and flagged ones are not followed); disabling rebuilds the auto-enabled set from
    // the mods still enabled. Ignored for an unknown id, a flagged mod, and, while mods are loaded,
    // a mod that cannot be toggled then or is not for the loaded game. With `post_save` a save of
    // the mod list is posted (also when nothing changed, but not when the call was ignored).
    virtual void enable_mod(const std::string& mod_id, bool enabled, bool post_save);
    virtual bool is_mod_enabled(const std::string& mod_id);
    virtual bool is_mod_auto_enabled(const std::string& mod_id);
    // Moves the mod to `index` among the mods of the game (all mods for an empty game id); an index
    // past the last moves it to the end. Posts a save of the mod list.
    virtual void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index);
    // The mod's load-order position, -1 for an unknown id.
    virtual int64_t get_mod_order_index(const std::string& mod_id);
    // The load-order position of the mod at `mod_index` (callbacks run in this order); no checks.
    size_t get_load_order(size_t mod_index);
    // Loading's step for each mod it selects: ModLoadError::NeedsNewerProject with the mod's minimum
    // version as `error_param` when the program is older, else runs the mod's content types'
    // on_enabled callbacks in order.
    ModLoadError activate_mod(ModHandle& mod, std::string& error_param);

    virtual std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
    // Every opened mod for the game in load order; all mods when the id is empty, none for an
    // unregistered id.
    virtual std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id);
    // By the package's full path as the folder scan saw it.
    virtual std::string get_mod_id_by_path(const std::filesystem::path& path);
    virtual std::filesystem::path get_mod_path(const std::string& mod_id);
    virtual config::Config* get_mod_config(const std::string& mod_id);
    virtual const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id);
    virtual const std::vector<char>& get_mod_thumbnail(const std::string& mod_id);
    // Under config_mutex; the empty value for an index past the opened mods.
    virtual config::OptionValue get_mod_config_value(size_t mod_index, const std::string& option_id);
    // Opened mods for the game with a game mode of their own; unless `include_disabled`, only those
    // enabled or auto-enabled.
    virtual size_t get_custom_gamemode_count(const std::string& mod_game_id, bool include_disabled);

    virtual std::string get_mod_id(size_t mod_index);
    virtual std::string get_mod_display_name(size_t mod_index);
    virtual Version get_mod_version(size_t mod_index);
    virtual std::filesystem::path get_mod_path_by_index(size_t mod_index);
    // {id of the mod the import refers to, imported function name}; both empty until loading has
    // read the mod's symbols.
    virtual std::pair<std::string, std::string> get_mod_import_names(size_t mod_index, size_t import_index);
    // 0 met, 1 not declared by the mod, 2 that mod is not loaded, 3 the loaded version is older.
    virtual int get_dependency_status(size_t mod_index, const std::string& dependency_id);

    virtual bool is_mod_flagged(const std::string& mod_id, const Version& version);
    virtual ModKnownIssue get_mod_known_issue(const std::string& mod_id);

    virtual std::string get_latest_game_mode();
    // Also posts a save of the mod list.
    virtual void set_latest_game_mode(const std::string& game_mode_id);

    // The quit path: the saver writes what is pending and ends. Later changes are not saved.
    void join_config_saver();

    // ---- Loading (game start) ------------------------------------------------------------
    // Loads the enabled mods of the game into RDRAM from `load_address`; `ram_used` receives the
    // bytes they take. An empty result means success. Selects the game's enabled and auto-enabled
    // mods in mod-index order (a custom game mode mod only for its own game mode), printing "Loading
    // mod <id>" for each, edits the ROM image (the one BPS patch, then the game's own edits), checks
    // every required dependency, places each code mod in RDRAM, makes its host code (a native library
    // for a package named "<name>.offline.kmd", else the live recompiler), binds imports, event
    // listeners, hooks and replacements, compiles again the base functions that mods hook, and orders
    // hooks and listeners by load order. Each step collects the errors of all mods, and a step with
    // errors unloads and returns them. Nothing happens (and "Mods already loaded!" is printed) while a
    // replacement of an earlier load is in force.
    virtual std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game, const std::string& game_mode_id,
                                                       uint8_t* rdram, int32_t load_address, int32_t& ram_used);
    // Puts back the 16 bytes of every replaced base function and empties the loading tables. The
    // code handles and the regenerated base functions stay: the jumps into the latter are permanent.
    virtual void unload_mods();
    // Every required dependency of `mod` against the mods selected for this load: a missing one gives
    // {MissingDependency, its id}, an older one {WrongDependencyVersion, "requires mod \"x\" 2.0.0, got
    // 1.9.9"}; version suffixes do not count. A mod with any dependency, and each required dependency
    // that is present, can no longer be toggled while mods are loaded. `errors` is cleared first.
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    // Reads the mod's "mod_syms.bin" and "mod_binary.bin", copies its sections into RDRAM from
    // `load_address` (each 16-byte aligned and followed by 1024 free bytes; a fixed-address section
    // stays where it is), adds the placed addresses into its 32-bit address words, and records its
    // exports, events and hook points. `bytes_used` receives the RAM the mod took. A 32-bit word
    // outside its section, or a section that would pass the end of the 512 MB window, fails the mod
    // (the detail names the section); nothing is written outside the window.
    CodeModLoadError place_mod_code(uint8_t* rdram, const SectionRomMap& section_rom_map, ModHandle& mod,
                                    uint32_t load_address, bool rom_present, uint32_t& bytes_used, std::string& detail);

    // The mod's host code (after place_mod_code): a native library or the live recompiler's output,
    // its native libraries, and every function registered at its placed address.
    CodeModLoadError create_mod_code_handle(ModHandle& mod, uint32_t base_event_index, std::string& detail);
    // Connects the mod's imports, event listeners, hooks, section addresses and replacements.
    CodeModLoadError bind_mod_code(ModHandle& mod, size_t mod_index, std::string& detail);
    // Compiles the hooked base functions again with their hook slots and points each one's host
    // function at its new version. `hooks` is sorted by section ROM address, then function address.
    std::vector<ModLoadErrorDetails> regenerate_hooked_functions(const std::vector<std::pair<HookPoint, size_t>>& hooks,
                                                                 const SectionRomMap& section_rom_map,
                                                                 std::span<const uint8_t> rom);
    bool has_patched_functions() const { return !patched_functions.empty(); }

protected:
    // What the saver writes to mods.json, copied under state_mutex.
    struct ModListSnapshot {
        std::filesystem::path mods_json_path;
        std::string latest_game_mode;
        std::unordered_set<std::string> enabled_mods;
        std::vector<std::string> mod_order;  // ids in load order
    };
    friend class ModConfigSaver;
    friend struct ModContextTestAccess;
    ModListSnapshot snapshot_mod_list();
    static void on_code_mod_enabled(ModContext& context, const ModHandle& mod);
    // Writes the configuration file of each id that names an opened mod.
    void save_mod_configs(const std::unordered_set<std::string>& mod_ids);
    // Virtual so that tests can see what is posted.
    virtual void post_save_request(ModConfigQueueEntry entry);
    void rebuild_mod_order_positions();
    // The depth-first walk over required dependencies from `mod_id`, adding to `into`; calls the
    // dependencies' on_enabled when `run_callbacks` and mods are loaded.
    void add_required_dependencies(const std::string& mod_id, std::unordered_set<std::string>& into,
                                   bool run_callbacks);
    // open_mod for a package whose file type the folder listing already gave, sparing a status query.
    ModOpenError open_listed_mod(const std::filesystem::path& path, std::filesystem::file_type type,
                                 std::string& error_param, const std::vector<ModContentTypeId>& allowed_content_types,
                                 bool requires_manifest);
    // Makes the file handle of a zip package (`regular`) or a mod folder (`directory`); for a file that
    // is not a readable zip, `error_param` receives libzip's reason.
    static ModOpenError open_mod_files(ModManifest& manifest, std::filesystem::file_type type,
                                       std::string& error_param);
    void run_on_enabled(const ModHandle& mod);
    void run_on_disabled(const ModHandle& mod);
    bool mod_has_game(const ModHandle& mod, int64_t game_index) const;
    ModDetails details_of(const ModHandle& mod) const;
    ModHandle& require_mod(size_t mod_index);

    std::vector<ModContentType> content_types;
    std::unordered_map<std::string, ModContainerType> container_types;  // key: "." + extension
    std::unordered_map<std::string, size_t> mod_game_indices;
    std::vector<ModHandle> opened_mods;  // index = mod index
    std::unordered_map<std::string, size_t> mod_id_to_index;
    std::unordered_map<std::filesystem::path, size_t> mod_path_to_index;
    std::vector<size_t> mod_order;            // load-order position to mod index
    std::vector<size_t> mod_order_positions;  // mod index to load-order position; all bits set for none
    std::mutex state_mutex;
    std::unordered_set<std::string> opened_mod_ids;  // the opener refuses a second package with one of these
    std::unordered_set<std::string> enabled_mods;
    std::unordered_set<std::string> auto_enabled_mods;  // may name mods that are not opened
    std::unordered_map<std::string, ModKnownIssueEntry> known_issues;
    std::unordered_map<std::string, size_t> loaded_mod_indices;  // mods accepted for loading
    std::filesystem::path mods_json_path;
    std::filesystem::path mod_config_folder;
    std::mutex config_mutex;        // every mod's config against the exports and the saver
    std::vector<size_t> code_mods;  // mods being loaded that carry code, in selection order
    std::unordered_map<HookPoint, size_t, HookPointHash> hook_slots;  // hook point to hook-slot number
    size_t next_event_index = 0;                                      // the next mod event's global index
    std::vector<uint32_t> base_event_indices;                         // by mod index, for this load
    std::vector<bool> replacement_hook_slots;  // by slot: its hook is compiled into a mod's replacement
    std::unordered_map<TranslatedFunction*, PatchedFunction> patched_functions;
    std::vector<N64Kiln::BoundCallThunk> call_thunks;      // freed by unload_mods
    std::unique_ptr<ModCodeHandle> regenerated_base_code;  // lives as long as the jumps into it
    // The code of loaded mods whose handles were closed while the game runs it.
    std::vector<std::unique_ptr<ModCodeHandle>> retired_code;
    std::vector<std::unique_ptr<NativeLibrary>> retired_libraries;
    config::ConfigSchema empty_config_schema;
    std::vector<char> empty_thumbnail;
    ModContentTypeId code_content_type = 0;
    ModContentTypeId patch_content_type = 0;
    int64_t loaded_game_index = -1;
    std::string latest_game_mode;  // under state_mutex
    // Last, so that it is made after everything it reads and is joined before any of it goes.
    std::unique_ptr<ModConfigSaver> config_saver;
};

namespace mod_context_testing {
// Fills the known-issue table, which the program leaves empty.
void set_known_issue(ModContext& context, const std::string& mod_id, ModKnownIssueEntry entry);
}  // namespace mod_context_testing

}  // namespace kiln::mods
