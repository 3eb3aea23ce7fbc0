// The registry of kiln/mods/mod_context.hpp: registration, the folder scan, the opened mods and their
// queries, known issues and the saver's view. Enabling and the load order are in mods/mod_order.cpp,
// opening one package in mods/open_mod.cpp.
#include "kiln/mods/mod_context.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "mods/path_text.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;

// True only for -1.-1.-1 without a suffix, which is_mod_flagged reads as "no upper limit". It
// needs a test of its own, because a version such as 99.0.0 compares above -1.-1.-1 and would
// otherwise count as past the limit.
bool is_every_version(const Version& version) {
    return version.major == -1 && version.minor == -1 && version.patch == -1 && version.suffix.empty();
}

// Shared failure path of the queries by index. It never returns, so require_mod can index straight
// after its check.
[[noreturn]] void no_such_mod(size_t mod_index) {
    throw std::out_of_range("No opened mod has the index " + std::to_string(mod_index));
}

}  // namespace

// Loading collects the mods that carry code as it activates them.
void ModContext::on_code_mod_enabled(ModContext& context, const ModHandle& mod) {
    // The index is taken from loaded_mod_indices, so a mod must be entered there before this
    // callback runs. A mod without an entry is passed over silently.
    const auto loaded = context.loaded_mod_indices.find(mod.manifest.mod_id);
    if (loaded != context.loaded_mod_indices.end()) context.code_mods.push_back(loaded->second);
}

// The order of the two registrations fixes the ids: code becomes 0, patches 1, and the first type
// a program adds gets 2. The kmd container is given an empty list, which stands for every content
// type. The saver receives a reference to this context, so it is created last, once the rest is
// set up.
ModContext::ModContext() {
    code_content_type =
        register_content_type(ModContentType{"mod_syms.bin", false, on_code_mod_enabled, nullptr, nullptr});
    patch_content_type = register_content_type(ModContentType{"patch.bps", false, nullptr, nullptr, nullptr});
    register_container_type("kmd", {}, true);
    config_saver = std::make_unique<ModConfigSaver>(*this);
}

// The saver works on this context by reference, so it must have finished before the members it
// reads are destroyed.
ModContext::~ModContext() { config_saver->join(); }

// An id is the position in content_types. Ids stay valid because entries are only appended here,
// and the bounds checks elsewhere compare an id with content_types.size().
ModContentTypeId ModContext::register_content_type(const ModContentType& type) {
    content_types.push_back(type);
    return content_types.size() - 1;
}

// Returns false and changes nothing if a content type is unknown, the extension contains a dot, or
// the extension is already taken; the first registration wins. Content types therefore have to be
// registered before the containers that name them.
bool ModContext::register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& supported,
                                         bool requires_manifest) {
    const bool known_types =
        std::all_of(supported.begin(), supported.end(), [&](ModContentTypeId id) { return id < content_types.size(); });
    // The dot is added below, and path.extension() yields just the last part of a name: for
    // a.tar.gz it is ".gz", so a key ".tar.gz" could never match. An empty extension is stored as
    // ".", which matches names that end in a dot.
    if (!known_types || extension.find('.') != std::string::npos) return false;
    return container_types.try_emplace("." + extension, ModContainerType{supported, requires_manifest}).second;
}

// Expects the extension with its leading dot, as path.extension() gives it: ".kmd" is found, "kmd"
// is not. An unknown extension gives nullopt.
std::optional<PackageRequirements> ModContext::get_package_requirements(const std::string& extension) {
    const auto found = container_types.find(extension);
    if (found == container_types.end()) return std::nullopt;
    PackageRequirements requirements;
    requirements.requires_manifest = found->second.requires_manifest;
    const std::vector<ModContentTypeId>& supported = found->second.supported_content_types;
    // Walking all ids rather than the supported list puts the file names in registration order. An
    // empty list accepts every id, including types registered after the container was.
    for (ModContentTypeId id = 0; id < content_types.size(); ++id) {
        if (supported.empty() || std::find(supported.begin(), supported.end(), id) != supported.end()) {
            requirements.content_files.push_back(content_types[id].content_filename);
        }
    }
    return requirements;
}

void ModContext::register_mod_game(const std::string& mod_game_id) {
    // The size is read before the insertion, so games are numbered 0, 1, 2 in order of
    // registration. Registering a game again keeps its first number, which matters because opened
    // mods store these numbers.
    mod_game_indices.try_emplace(mod_game_id, mod_game_indices.size());
}

void ModContext::set_mods_json_path(const std::filesystem::path& path) {
    // snapshot_mod_list copies this path under the same mutex.
    std::lock_guard lock(state_mutex);
    mods_json_path = path;
}

void ModContext::set_mod_config_folder(const std::filesystem::path& path) { mod_config_folder = path; }

// Replaces the opened mods with the contents of the folder and returns one entry per package that
// failed to open; entries that are no mods are skipped without an error. A folder that cannot be
// read gives an empty list and no errors, but the previous mods are closed all the same.
std::vector<ModOpenErrorDetails> ModContext::open_mods_folder(const std::filesystem::path& folder) {
    // Directory order differs between file systems; byte order of the names does not.
    struct Listed {
        std::u8string name;
        fs::path path;
        fs::file_type type;
    };
    std::vector<Listed> entries;
    std::error_code ec;
    // The error_code overloads keep file system errors from throwing. If a step fails, the loop
    // ends and the entries listed so far are still opened.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The listing knows the type of everything but a link, which costs a status query as before.
        std::error_code type_error;
        // Stays none for anything that is neither a regular file nor a directory, and also when
        // the query fails, as for a broken link. Such an entry is later skipped as a non-mod.
        fs::file_type type = fs::file_type::none;
        if (it->is_regular_file(type_error)) {
            type = fs::file_type::regular;
        } else if (it->is_directory(type_error)) {
            type = fs::file_type::directory;
        }
        entries.push_back({it->path().filename().u8string(), it->path(), type});
    }
    // The order is by bytes, so "B.kmd" comes before "a.kmd". Mods are opened in this order, and
    // add_opened_mod hands out indices and the initial load order as they arrive.
    std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    // Listed before the old mods go: the listing's buffer then comes from a heap not yet strewn with
    // their freed pieces, which malloc would first gather up.
    clear_opened_mods();

    {
        std::lock_guard lock(state_mutex);
        opened_mods.reserve(entries.size());  // handles are heavy to move
    }
    std::vector<ModOpenErrorDetails> errors;
    // A folder may hold any content type but must have a manifest, the same terms the constructor
    // gives kmd files.
    const ModContainerType folder_type{{}, true};
    for (const Listed& entry : entries) {
        const ModContainerType* type = nullptr;
        if (entry.type == fs::file_type::regular) {
            const auto found = container_types.find(utf8(entry.path.extension()));
            if (found != container_types.end()) type = &found->second;
        } else if (entry.type == fs::file_type::directory) {
            type = &folder_type;
        }
        // Reached by files with an unregistered extension as well as by entries of no usable type.
        if (type == nullptr) {
            std::printf("Skipping non-mod %s%s\n", utf8(entry.path.stem()).c_str(),
                        utf8(entry.path.extension()).c_str());
            continue;
        }
        std::printf("Opening mod %s\n", utf8(entry.path.stem()).c_str());
        std::string error_param;
        const ModOpenError error = open_listed_mod(entry.path, entry.type, error_param, type->supported_content_types,
                                                   type->requires_manifest);
        if (error != ModOpenError::Good) errors.push_back({entry.path, error, std::move(error_param)});
    }
    std::fflush(stdout);
    return errors;
}

// Takes over everything about a successfully opened mod and appends it to the registry. The index
// is the size before the insertion, and it stays the mod's identity in the maps and in mod_order
// until clear_opened_mods.
void ModContext::add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<size_t>&& game_indices,
                                std::vector<ModContentTypeId>&& detected, std::vector<char>&& thumbnail) {
    std::lock_guard lock(state_mutex);
    const size_t index = opened_mods.size();
    // Both maps copy their keys out of the manifest, so they have to be filled before it is moved
    // into the handle below. try_emplace leaves an existing entry in place.
    mod_id_to_index.try_emplace(manifest.mod_id, index);
    mod_path_to_index.try_emplace(manifest.mod_root_path, index);
    opened_mods.emplace_back(content_types, std::move(manifest), std::move(config), std::move(game_indices),
                             std::move(detected), std::move(thumbnail));
    // The options page writes on the present thread while game threads read through the config exports.
    opened_mods.back().config.value_mutex = &config_mutex;
    // A new mod goes to the end of the load order.
    mod_order.push_back(index);
}

// Empties the registry and everything that holds indices into it or ids of its mods. The
// containers are cleared under one lock, so that code taking state_mutex never sees an order that
// points at missing handles.
void ModContext::clear_opened_mods() {
    std::lock_guard lock(state_mutex);
    // The game runs the loaded mods' code through jumps, hook slots and listeners: it must outlive the
    // handles that are closed here (so that their files can be replaced).
    if (loaded_game_index != -1) {
        for (ModHandle& mod : opened_mods) {
            if (mod.code_handle) retired_code.push_back(std::move(mod.code_handle));
            for (auto& library : mod.native_library_handles) retired_libraries.push_back(std::move(library));
        }
    }
    mod_id_to_index.clear();
    mod_path_to_index.clear();
    opened_mods.clear();
    mod_order.clear();
    mod_order_positions.clear();
    opened_mod_ids.clear();
    enabled_mods.clear();
    auto_enabled_mods.clear();
}

// Bounds-checked access for the queries by index; throws std::out_of_range. The reference is good
// only until the registry is cleared.
ModHandle& ModContext::require_mod(size_t mod_index) {
    if (mod_index >= opened_mods.size()) no_such_mod(mod_index);
    return opened_mods[mod_index];
}

// The parameter is signed so that callers can pass -1 for an unknown game. Stored indices are
// never negative, so -1 matches no mod.
bool ModContext::mod_has_game(const ModHandle& mod, int64_t game_index) const {
    return std::any_of(mod.game_indices.begin(), mod.game_indices.end(),
                       [&](size_t index) { return static_cast<int64_t>(index) == game_index; });
}

ModDetails ModContext::details_of(const ModHandle& mod) const {
    const ModManifest& m = mod.manifest;
    // The values are matched to the fields of ModDetails by position, so a change to the order
    // there has to be repeated here.
    ModDetails details{m.mod_id,  m.display_name, m.description,          m.short_description,  m.version,
                       m.authors, m.dependencies, mod.runtime_toggleable, m.enabled_by_default, m.custom_gamemode};
    for (ModContentTypeId type : mod.content_types) {
        // Content types without a kind name add nothing to the kinds. The bounds check guards the
        // lookup against an id that is not registered.
        if (type < content_types.size() && !content_types[type].kind_name.empty()) {
            details.kinds.push_back(content_types[type].kind_name);
        }
    }
    details.named_by_file = m.named_by_file;
    return details;
}

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string& mod_id) {
    const auto found = mod_id_to_index.find(mod_id);
    if (found == mod_id_to_index.end()) return std::nullopt;
    return details_of(opened_mods[found->second]);
}

// Lists mods in load order, not in the order they were opened. An empty game id means all mods,
// while an unregistered one leaves game_index at -1 and gives an empty list.
std::vector<ModDetails> ModContext::get_all_mod_details(const std::string& mod_game_id) {
    int64_t game_index = -1;
    if (!mod_game_id.empty()) {
        const auto found = mod_game_indices.find(mod_game_id);
        if (found != mod_game_indices.end()) game_index = static_cast<int64_t>(found->second);
    }
    std::vector<ModDetails> details;
    for (size_t index : mod_order) {
        const ModHandle& mod = opened_mods[index];
        if (!mod_game_id.empty() && !mod_has_game(mod, game_index)) continue;
        details.push_back(details_of(mod));
    }
    return details;
}

std::string ModContext::get_mod_id_by_path(const std::filesystem::path& path) {
    const auto found = mod_path_to_index.find(path);
    return found == mod_path_to_index.end() ? std::string() : opened_mods[found->second].manifest.mod_id;
}

std::filesystem::path ModContext::get_mod_path(const std::string& mod_id) {
    const auto found = mod_id_to_index.find(mod_id);
    return found == mod_id_to_index.end() ? fs::path() : opened_mods[found->second].manifest.mod_root_path;
}

// Null for an unknown id. The pointer leads into opened_mods, so it must not be kept across a new
// folder scan.
config::Config* ModContext::get_mod_config(const std::string& mod_id) {
    const auto found = mod_id_to_index.find(mod_id);
    return found == mod_id_to_index.end() ? nullptr : &opened_mods[found->second].config;
}

// An unknown id gets a reference to a member of the context instead of a temporary, so the result
// can be bound without a null check. get_mod_thumbnail does the same.
const config::ConfigSchema& ModContext::get_mod_config_schema(const std::string& mod_id) {
    const auto found = mod_id_to_index.find(mod_id);
    return found == mod_id_to_index.end() ? empty_config_schema : opened_mods[found->second].config.schema;
}

const std::vector<char>& ModContext::get_mod_thumbnail(const std::string& mod_id) {
    const auto found = mod_id_to_index.find(mod_id);
    return found == mod_id_to_index.end() ? empty_thumbnail : opened_mods[found->second].thumbnail;
}

// Unlike the other queries by index, a bad index gives a default value here and not an exception.
// The lock keeps the read apart from a write to the options on another thread.
config::OptionValue ModContext::get_mod_config_value(size_t mod_index, const std::string& option_id) {
    if (mod_index >= opened_mods.size()) return {};
    std::lock_guard lock(config_mutex);
    return opened_mods[mod_index].config.get_option_value(option_id);
}

// Counts the opened mods that bring a gamemode, filtered by game as in get_all_mod_details.
// Without include_disabled a mod counts if it was enabled by the user or automatically, and once
// if it is in both sets.
size_t ModContext::get_custom_gamemode_count(const std::string& mod_game_id, bool include_disabled) {
    int64_t game_index = -1;
    if (!mod_game_id.empty()) {
        const auto found = mod_game_indices.find(mod_game_id);
        if (found != mod_game_indices.end()) game_index = static_cast<int64_t>(found->second);
    }
    size_t count = 0;
    for (const ModHandle& mod : opened_mods) {
        if (!mod_game_id.empty() && !mod_has_game(mod, game_index)) continue;
        if (!mod.manifest.custom_gamemode) continue;
        const std::string& id = mod.manifest.mod_id;
        if (include_disabled || enabled_mods.contains(id) || auto_enabled_mods.contains(id)) ++count;
    }
    return count;
}

std::string ModContext::get_mod_id(size_t mod_index) { return require_mod(mod_index).manifest.mod_id; }

std::string ModContext::get_mod_display_name(size_t mod_index) { return require_mod(mod_index).manifest.display_name; }

Version ModContext::get_mod_version(size_t mod_index) { return require_mod(mod_index).manifest.version; }

std::filesystem::path ModContext::get_mod_path_by_index(size_t mod_index) {
    return require_mod(mod_index).manifest.mod_root_path;
}

// Gives the dependency's id and the symbol's name. A mod without code, or an import index past the
// end, gives two empty strings; a bad mod index throws.
std::pair<std::string, std::string> ModContext::get_mod_import_names(size_t mod_index, size_t import_index) {
    const ModHandle& mod = require_mod(mod_index);
    if (!mod.code_context || import_index >= mod.code_context->imports.size()) return {};
    const N64Kiln::ImportSymbol& import = mod.code_context->imports[import_index];
    return {mod.code_context->dependencies[import.dependency_index], import.name};
}

// Results: 0 usable, 1 not declared in the manifest, 2 declared but not loaded, 3 loaded but too
// old. If the manifest asks for 1.2.0, a loaded 1.1.9 gives 3, and 1.2.0 or 1.3.0 gives 0.
int ModContext::get_dependency_status(size_t mod_index, const std::string& dependency_id) {
    const ModManifest& manifest = require_mod(mod_index).manifest;
    const auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) return 1;
    const auto loaded = loaded_mod_indices.find(dependency_id);
    if (loaded == loaded_mod_indices.end()) return 2;
    const Version& wanted = manifest.dependencies[declared->second].version;
    if (compare_versions(require_mod(loaded->second).manifest.version, wanted) < 0) return 3;
    return 0;
}

bool ModContext::is_mod_flagged(const std::string& mod_id, const Version& version) {
    const auto it = known_issues.find(mod_id);
    if (it == known_issues.end() || it->second.reason == ModKnownIssueNone) return false;
    return is_every_version(it->second.max_version) || compare_versions(version, it->second.max_version) <= 0;
}

// Gives the listed reason without regard to a version; is_mod_flagged is the one that compares
// versions.
ModKnownIssue ModContext::get_mod_known_issue(const std::string& mod_id) {
    const auto it = known_issues.find(mod_id);
    return it == known_issues.end() ? ModKnownIssueNone : it->second.reason;
}

std::string ModContext::get_latest_game_mode() {
    std::lock_guard lock(state_mutex);
    return latest_game_mode;
}

// The value is stored before the request is posted, so a save caused by it finds the new mode. The
// inner scope releases state_mutex first, so the saver's queue is not entered while it is held.
void ModContext::set_latest_game_mode(const std::string& game_mode_id) {
    {
        std::lock_guard lock(state_mutex);
        latest_game_mode = game_mode_id;
    }
    post_save_request(ModConfigSetLatestGamemode{});
}

void ModContext::join_config_saver() { config_saver->join(); }

void ModContext::post_save_request(ModConfigQueueEntry entry) { config_saver->post(std::move(entry)); }

// Copies what the mod list file needs under one lock, so the saver can work on a consistent state
// without holding it. The order is turned from indices into ids, because indices lose their
// meaning at the next folder scan.
ModContext::ModListSnapshot ModContext::snapshot_mod_list() {
    std::lock_guard lock(state_mutex);
    ModListSnapshot snapshot{mods_json_path, latest_game_mode, enabled_mods, {}};
    snapshot.mod_order.reserve(mod_order.size());
    for (size_t index : mod_order) snapshot.mod_order.push_back(opened_mods[index].manifest.mod_id);
    return snapshot;
}

// Ids that are no longer opened are skipped, since a rescan may have removed the mod after its
// save was requested. state_mutex is held throughout, so the handle behind the config reference
// cannot be cleared during the write.
void ModContext::save_mod_configs(const std::unordered_set<std::string>& mod_ids) {
    std::lock_guard lock(state_mutex);
    for (const std::string& id : mod_ids) {
        const auto found = mod_id_to_index.find(id);
        if (found == mod_id_to_index.end()) continue;
        config::Config& config = opened_mods[found->second].config;
        nlohmann::json document;
        {
            // Held just while the values are turned into JSON. The slower file write happens after
            // its release, so threads reading options do not wait for the disk. The order is
            // state_mutex, then config_mutex; taking them the other way round elsewhere could
            // deadlock.
            std::lock_guard config_lock(config_mutex);
            document = config.to_json();
        }
        config.write_json(document);
    }
}

struct ModContextTestAccess {
    // Assigns the entry, so a second call for the same mod replaces the first.
    static void set_known_issue(ModContext& context, const std::string& mod_id, ModKnownIssueEntry entry) {
        context.known_issues[mod_id] = entry;
    }
};

namespace mod_context_testing {

void set_known_issue(ModContext& context, const std::string& mod_id, ModKnownIssueEntry entry) {
    ModContextTestAccess::set_known_issue(context, mod_id, entry);
}

}  // namespace mod_context_testing

}  // namespace kiln::mods
