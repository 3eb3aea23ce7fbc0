// The enabled sets and the load order of kiln/mods/mod_context.hpp: applying the saved mod list,
// enabling with dependencies, moving a mod, and loading's per-mod activation.
#include <algorithm>
#include <limits>

#include "kiln/mods/mod_context.hpp"

namespace kiln::mods {

void ModContext::rebuild_mod_order_positions() {
    mod_order_positions.assign(opened_mods.size(), std::numeric_limits<size_t>::max());
    for (size_t position = 0; position < mod_order.size(); ++position)
        mod_order_positions[mod_order[position]] = position;
}

bool ModContext::apply_saved_mod_list() {
    std::unordered_set<std::string> saved_enabled;
    std::vector<size_t> listed;  // per mod index: 0 unlisted, else 1
    {
        std::lock_guard lock(state_mutex);
        std::vector<std::string> saved_order;
        // An empty path would name files in the working folder.
        if (!mods_json_path.empty()) read_mods_json(mods_json_path, latest_game_mode, saved_enabled, saved_order);
        const size_t count = opened_mods.size();
        // Unlisted mods keep their opening position as key and so come first; listed ones follow in
        // the file's order, an id listed twice at its last place.
        std::vector<size_t> keys(count);
        listed.assign(count, 0);
        for (size_t index = 0; index < count; ++index) keys[index] = index;
        for (size_t position = 0; position < saved_order.size(); ++position) {
            const auto found = mod_id_to_index.find(saved_order[position]);
            if (found == mod_id_to_index.end()) continue;
            keys[found->second] = count + position;
            listed[found->second] = 1;
        }
        mod_order.resize(count);
        for (size_t index = 0; index < count; ++index) mod_order[index] = index;
        std::sort(mod_order.begin(), mod_order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        rebuild_mod_order_positions();
    }
    // enable_mod takes the state lock itself; the opened mods do not change meanwhile, because the
    // runtime opens the folder and applies the list on one thread.
    for (size_t index = 0; index < listed.size(); ++index) {
        std::string id;
        bool enable = false;
        {
            std::lock_guard lock(state_mutex);
            const ModManifest& manifest = opened_mods[index].manifest;
            id = manifest.mod_id;
            enable = saved_enabled.contains(id) || (!listed[index] && manifest.enabled_by_default);
        }
        if (enable) enable_mod(id, true, false);
    }
    return std::find(listed.begin(), listed.end(), 0) != listed.end();
}

void ModContext::request_mod_list_save() { post_save_request(ModConfigQueueSave{}); }

void ModContext::run_on_enabled(const ModHandle& mod) {
    for (ModContentTypeId id : mod.content_types) {
        if (content_types[id].on_enabled) content_types[id].on_enabled(*this, mod);
    }
}

void ModContext::run_on_disabled(const ModHandle& mod) {
    for (ModContentTypeId id : mod.content_types) {
        if (content_types[id].on_disabled) content_types[id].on_disabled(*this, mod);
    }
}

void ModContext::add_required_dependencies(const std::string& mod_id, std::unordered_set<std::string>& into,
                                           bool run_callbacks) {
    std::vector<std::string> stack{mod_id};
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        const auto found = mod_id_to_index.find(id);
        if (found == mod_id_to_index.end()) continue;
        // Copied: the callbacks below may not change the mod, but the walk must not hold a reference
        // into a vector it does not own across them.
        const std::vector<Dependency> dependencies = opened_mods[found->second].manifest.dependencies;
        for (const Dependency& dependency : dependencies) {
            if (dependency.optional || into.contains(dependency.mod_id)) continue;
            if (is_mod_flagged(dependency.mod_id, dependency.version)) continue;
            into.insert(dependency.mod_id);
            stack.push_back(dependency.mod_id);
            if (run_callbacks && loaded_game_index != -1) {
                const auto opened = mod_id_to_index.find(dependency.mod_id);
                if (opened != mod_id_to_index.end()) run_on_enabled(opened_mods[opened->second]);
            }
        }
    }
}

void ModContext::enable_mod(const std::string& mod_id, bool enabled, bool post_save) {
    {
        std::lock_guard lock(state_mutex);
        const auto found = mod_id_to_index.find(mod_id);
        if (found == mod_id_to_index.end()) return;
        const ModHandle& mod = opened_mods[found->second];
        const bool loaded = loaded_game_index != -1;
        if (loaded && !mod.runtime_toggleable) return;
        if (loaded && !mod_has_game(mod, loaded_game_index)) return;
        if (is_mod_flagged(mod_id, mod.manifest.version)) return;

        if (enabled) {
            if (enabled_mods.insert(mod_id).second) {
                if (loaded) run_on_enabled(mod);
                add_required_dependencies(mod_id, auto_enabled_mods, true);
            }
        } else if (enabled_mods.erase(mod_id) != 0) {
            if (loaded) run_on_disabled(mod);
            std::unordered_set<std::string> still_required;
            for (const std::string& id : enabled_mods) add_required_dependencies(id, still_required, false);
            if (loaded) {
                for (const std::string& id : auto_enabled_mods) {
                    if (still_required.contains(id)) continue;
                    const auto opened = mod_id_to_index.find(id);
                    if (opened != mod_id_to_index.end()) run_on_disabled(opened_mods[opened->second]);
                }
            }
            auto_enabled_mods = std::move(still_required);
        }
    }
    if (post_save) post_save_request(ModConfigQueueSave{});
}

bool ModContext::is_mod_enabled(const std::string& mod_id) { return enabled_mods.contains(mod_id); }

bool ModContext::is_mod_auto_enabled(const std::string& mod_id) { return auto_enabled_mods.contains(mod_id); }

void ModContext::set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index) {
    {
        std::lock_guard lock(state_mutex);
        int64_t game_index = -1;
        if (const auto game = mod_game_indices.find(mod_game_id); game != mod_game_indices.end()) {
            game_index = static_cast<int64_t>(game->second);
        }
        const auto found = mod_id_to_index.find(mod_id);
        if (found == mod_id_to_index.end()) return;
        const size_t moved = found->second;

        // One pass that counts only the game's mods: the mod goes in where the count reaches the index
        // and comes out where it was. After an erase the entry that slid into place is not looked at,
        // so a mod of another game right behind the old place ends up before the moved mod's new one.
        bool inserted = false;
        bool removed = false;
        size_t counted = 0;
        for (size_t j = 0; j < mod_order.size() && !(inserted && removed); ++j) {
            const size_t here = mod_order[j];
            if (!mod_game_id.empty() && !mod_has_game(opened_mods[here], game_index)) continue;
            if (counted == index) {
                mod_order.insert(mod_order.begin() + static_cast<std::ptrdiff_t>(j), moved);
                inserted = true;
            } else if (here == moved) {
                mod_order.erase(mod_order.begin() + static_cast<std::ptrdiff_t>(j));
                removed = true;
            }
            ++counted;
        }
        if (!inserted) mod_order.push_back(moved);
        rebuild_mod_order_positions();
        for (ModContentTypeId id : opened_mods[moved].content_types) {
            if (content_types[id].on_reordered) content_types[id].on_reordered(*this);
        }
    }
    post_save_request(ModConfigQueueSave{});
}

int64_t ModContext::get_mod_order_index(const std::string& mod_id) {
    const auto found = mod_id_to_index.find(mod_id);
    if (found == mod_id_to_index.end() || found->second >= mod_order_positions.size()) return -1;
    return static_cast<int64_t>(mod_order_positions[found->second]);
}

size_t ModContext::get_load_order(size_t mod_index) { return mod_order_positions[mod_index]; }

ModLoadError ModContext::activate_mod(ModHandle& mod, std::string& error_param) {
    // Each load enters the mod's exports, events and native functions afresh: what an earlier try
    // entered would otherwise read as duplicates. A game still running an earlier load's libraries
    // keeps them alive.
    if (loaded_game_index != -1) {
        for (auto& library : mod.native_library_handles) retired_libraries.push_back(std::move(library));
    }
    mod.release_load_state();
    if (compare_versions(get_project_version(), mod.manifest.minimum_kiln_version) < 0) {
        error_param = mod.manifest.minimum_kiln_version.to_string();
        return ModLoadError::NeedsNewerProject;
    }
    run_on_enabled(mod);
    return ModLoadError::Good;
}

}  // namespace kiln::mods
