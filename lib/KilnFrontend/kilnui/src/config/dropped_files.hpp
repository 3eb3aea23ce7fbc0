// Files dropped on the program window, and packages chosen in the mod menu's install dialog, installed as
// mods: the mods tab of the settings modal opens, the installer stages the files under a "Please Wait"
// notice, any problem it finds is shown and discards the whole batch, files that would replace installed
// ones are named in an "Overwrite Mods?" question, and the batch is then finished (the mod list refreshed)
// or discarded. Problems met while finishing are shown after the refresh, so a batch that was only partly
// installed never reads as a success; cancelling stays silent.
//
// Callers: the main thread's event pump (a drop), the mod menu's install flow. Nothing happens while a
// game runs: mods are installed from the launcher only.
// Threads: opening the tab and the modal takes the UI mutex; staging runs without it, so frames (and the
// notice) go on meanwhile. The question's answers run on the present thread.
// Failures: every installer problem becomes a line of the "Error Installing Mods" prompt; nothing throws.
#pragma once

#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "kiln/mods/mod_installer.hpp"
#include "kiln/mods/mod_records.hpp"
#include "kiln/version.hpp"

namespace kilnui {

struct OverwriteEntry {
    std::string old_display_name;
    std::string new_display_name;
    std::string old_mod_id;
    std::string new_mod_id;
    kiln::Version old_version;
    kiln::Version new_version;
};

// What the flow asks of the mod installer and the opened mods; the real one is the runtime's.
class ModInstallService {
public:
    virtual ~ModInstallService() = default;
    virtual void begin_mod_installation(const std::list<std::filesystem::path>& files,
                                        kiln::mods::ModInstallationBatch& batch);
    virtual void finish_installation(const kiln::mods::ModInstallationBatch& batch, std::vector<std::string>& errors);
    virtual void cancel_installation(const kiln::mods::ModInstallationBatch& batch, std::vector<std::string>& errors);
    virtual std::string get_mod_id_from_path(const std::filesystem::path& package);
    virtual std::optional<kiln::mods::ModDetails> get_details_for_mod(const std::string& mod_id);
    virtual void close_all_mods();
    // Rebuilds the mod list with a rescan of the mods folder.
    virtual void refresh_mod_list();
};

void drop_files(const std::list<std::filesystem::path>& files);
// The same flow over another service, which must outlive the question's answers.
void drop_files(const std::list<std::filesystem::path>& files, ModInstallService& service);

// One line per entry, joined with "\n": "Alpha (1.0.0 -> 1.1.0)" when the name stays, "Alpha (1.0.0) ->
// Beta (1.1.0)" when it changes.
std::string overwrite_question(const std::vector<OverwriteEntry>& entries);

}  // namespace kilnui
