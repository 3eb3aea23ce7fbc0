#include "kiln/mods/mod_config_saver.hpp"

#include <chrono>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "kiln/mods/mod_context.hpp"
#include "kiln/safe_file.hpp"
#include "platform/platform.hpp"

namespace kiln::mods {
namespace {

using nlohmann::json;

// The whole document, or a discarded value when the file cannot be opened or does not parse.
json parse_file(std::ifstream& in) {
    if (!in.good()) return json(json::value_t::discarded);
    return json::parse(in, nullptr, false);
}

bool is_array_of_strings(const json& value) {
    if (!value.is_array()) return false;
    for (const json& element : value) {
        if (!element.is_string()) return false;
    }
    return true;
}

}  // namespace

bool read_mods_json(const std::filesystem::path& path, std::string& latest_game_mode,
                    std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order) {
    json document;
    {
        std::ifstream in(path, std::ios::binary);
        document = parse_file(in);
    }
    if (document.is_discarded()) {
        std::ifstream backup;
        open_backup_input_file(backup, path, std::ios::binary);
        document = parse_file(backup);
        if (document.is_discarded()) return false;
    }
    if (!document.is_object()) return true;

    if (const auto enabled = document.find("enabled_mods");
        enabled != document.end() && is_array_of_strings(*enabled)) {
        for (const json& id : *enabled) enabled_mods.insert(id.get<std::string>());
    }
    if (const auto order = document.find("mod_order"); order != document.end()) {
        mod_order.clear();
        if (is_array_of_strings(*order)) {
            for (const json& id : *order) mod_order.push_back(id.get<std::string>());
        }
    }
    if (const auto game_mode = document.find("latest_game_mode"); game_mode != document.end()) {
        latest_game_mode = game_mode->is_string() ? game_mode->get<std::string>() : std::string();
    }
    return true;
}

bool write_mods_json(const std::filesystem::path& path, const std::string& latest_game_mode,
                     const std::unordered_set<std::string>& enabled_mods, const std::vector<std::string>& mod_order) {
    json document = json::object();
    document["enabled_mods"] = json::array();
    for (const std::string& id : enabled_mods) document["enabled_mods"].push_back(id);
    document["latest_game_mode"] = latest_game_mode;
    document["mod_order"] = mod_order;
    // A package opened without a manifest takes its id from its file name, which need not be UTF-8.
    const std::string text = document.dump(4, ' ', false, json::error_handler_t::replace);
    return write_file_safely(path, text);
}

ModConfigSaver::ModConfigSaver(ModContext& context) : context_(context) {}

ModConfigSaver::~ModConfigSaver() { join(); }

void ModConfigSaver::post(ModConfigQueueEntry entry) {
    {
        std::lock_guard lock(thread_mutex_);
        if (!joined_ && !thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    requests_.enqueue(std::move(entry));
}

void ModConfigSaver::join() {
    std::lock_guard lock(thread_mutex_);
    if (joined_) return;
    joined_ = true;
    // Without a thread nothing was ever posted, so nothing is pending.
    if (!thread_.joinable()) return;
    requests_.enqueue(ModConfigQueueEnd{});
    thread_.join();
}

void ModConfigSaver::run() {
    platform::set_current_thread_name("Mod Saver");
    std::unordered_set<std::string> pending_config_saves;
    bool save_mod_list = false;
    bool running = true;
    const auto apply = [&](ModConfigQueueEntry& entry) {
        if (auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&entry)) {
            pending_config_saves.insert(std::move(save_mod->mod_id));
        } else if (std::holds_alternative<ModConfigQueueEnd>(entry)) {
            running = false;
        } else {
            save_mod_list = true;
        }
    };
    const auto write_pending = [&] {
        if (!pending_config_saves.empty()) {
            context_.save_mod_configs(pending_config_saves);
            pending_config_saves.clear();
        }
        if (save_mod_list) {
            save_mod_list = false;
            const ModContext::ModListSnapshot list = context_.snapshot_mod_list();
            // A failed write is tried again only with the next request. Without a path (a context the
            // runtime never set up) there is no file to write.
            if (!list.mods_json_path.empty()) {
                write_mods_json(list.mods_json_path, list.latest_game_mode, list.enabled_mods, list.mod_order);
            }
        }
    };
    ModConfigQueueEntry entry;
    while (running) {
        requests_.wait_dequeue(entry);
        apply(entry);
        // Each further request restarts the quiet second; the quit path ends the wait at once.
        while (running && requests_.wait_dequeue_timed(entry, std::chrono::seconds(1))) apply(entry);
        write_pending();
    }
}

}  // namespace kiln::mods
