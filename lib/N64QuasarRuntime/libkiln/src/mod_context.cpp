#include "kiln/mods/mod_context.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace kiln::mods {
namespace {

// Versions order by major, minor, then patch; the suffix takes no part.
bool at_or_below(const Version& version, const Version& limit) {
    return std::tie(version.major, version.minor, version.patch) <= std::tie(limit.major, limit.minor, limit.patch);
}

bool is_every_version(const Version& version) {
    return version.major == -1 && version.minor == -1 && version.patch == -1 && version.suffix.empty();
}

[[noreturn]] void no_such_mod(size_t mod_index) {
    throw std::out_of_range("No opened mod has the index " + std::to_string(mod_index));
}

}  // namespace

ModContext::ModContext() {
    code_content_type = register_content_type(ModContentType{"mod_syms.bin", false, nullptr, nullptr, nullptr});
    patch_content_type = register_content_type(ModContentType{"patch.bps", false, nullptr, nullptr, nullptr});
    register_container_type("kmd", {}, true);
}

ModContext::~ModContext() = default;

ModContentTypeId ModContext::register_content_type(const ModContentType& type) {
    content_types.push_back(type);
    return content_types.size() - 1;
}

bool ModContext::register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& supported,
                                         bool requires_manifest) {
    const bool known_types =
        std::all_of(supported.begin(), supported.end(), [&](ModContentTypeId id) { return id < content_types.size(); });
    if (!known_types || extension.find('.') != std::string::npos) return false;
    return container_types.try_emplace("." + extension, ModContainerType{supported, requires_manifest}).second;
}

void ModContext::register_mod_game(const std::string& mod_game_id) {
    mod_game_indices.try_emplace(mod_game_id, mod_game_indices.size());
}

void ModContext::set_mods_json_path(const std::filesystem::path& path) { mods_json_path = path; }

void ModContext::set_mod_config_folder(const std::filesystem::path& path) { mod_config_folder = path; }

std::vector<ModOpenErrorDetails> ModContext::open_mods_folder(const std::filesystem::path&) {
    clear_opened_mods();
    return {};
}

void ModContext::apply_saved_mod_list() {}

void ModContext::clear_opened_mods() {
    opened_mod_ids.clear();
    opened_mods.clear();
}

void ModContext::enable_mod(const std::string&, bool, bool) {}

bool ModContext::is_mod_enabled(const std::string&) { return false; }

bool ModContext::is_mod_auto_enabled(const std::string&) { return false; }

void ModContext::set_mod_index(const std::string&, const std::string&, size_t) {}

int64_t ModContext::get_mod_order_index(const std::string&) { return -1; }

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string&) { return std::nullopt; }

std::vector<ModDetails> ModContext::get_all_mod_details(const std::string&) { return {}; }

std::string ModContext::get_mod_id_by_path(const std::filesystem::path&) { return {}; }

std::filesystem::path ModContext::get_mod_path(const std::string&) { return {}; }

config::Config* ModContext::get_mod_config(const std::string&) { return nullptr; }

const config::ConfigSchema& ModContext::get_mod_config_schema(const std::string&) { return empty_config_schema; }

const std::vector<char>& ModContext::get_mod_thumbnail(const std::string&) { return empty_thumbnail; }

config::OptionValue ModContext::get_mod_config_value(size_t, const std::string&) { return {}; }

size_t ModContext::get_custom_gamemode_count(const std::string&, bool) { return 0; }

std::string ModContext::get_mod_id(size_t mod_index) { no_such_mod(mod_index); }

std::string ModContext::get_mod_display_name(size_t mod_index) { no_such_mod(mod_index); }

Version ModContext::get_mod_version(size_t mod_index) { no_such_mod(mod_index); }

std::filesystem::path ModContext::get_mod_path_by_index(size_t mod_index) { no_such_mod(mod_index); }

std::pair<std::string, std::string> ModContext::get_mod_import_names(size_t mod_index, size_t) {
    no_such_mod(mod_index);
}

int ModContext::get_dependency_status(size_t mod_index, const std::string&) { no_such_mod(mod_index); }

bool ModContext::is_mod_flagged(const std::string& mod_id, const Version& version) {
    const auto it = known_issues.find(mod_id);
    if (it == known_issues.end() || it->second.reason == ModKnownIssueNone) return false;
    return is_every_version(it->second.max_version) || at_or_below(version, it->second.max_version);
}

ModKnownIssue ModContext::get_mod_known_issue(const std::string& mod_id) {
    const auto it = known_issues.find(mod_id);
    return it == known_issues.end() ? ModKnownIssueNone : it->second.reason;
}

std::string ModContext::get_latest_game_mode() {
    std::lock_guard lock(state_mutex);
    return latest_game_mode;
}

void ModContext::set_latest_game_mode(const std::string& game_mode_id) {
    std::lock_guard lock(state_mutex);
    latest_game_mode = game_mode_id;
}

std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& game, const std::string&, uint8_t*, int32_t,
                                                       int32_t& ram_used) {
    ram_used = 0;
    const auto game_index = mod_game_indices.find(game.mod_game_id);
    if (game_index == mod_game_indices.end()) return {{game.mod_game_id, ModLoadError::InvalidGame, ""}};
    // No mod is opened, so none is selected and nothing needs placing.
    loaded_game_index = static_cast<int64_t>(game_index->second);
    return {};
}

void ModContext::unload_mods() { loaded_game_index = -1; }

}  // namespace kiln::mods
