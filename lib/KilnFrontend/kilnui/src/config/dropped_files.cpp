/*
 * Installs files dropped onto the game as mods. A drop brings up the mods tab, stages the files
 * into a batch behind a notice, and then ends the batch in one of two ways: finished, or
 * cancelled. Errors while staging cancel it, a batch that replaces nothing is finished at once,
 * and one that replaces installed mods waits for the user's answer. The mod library is reached
 * through the service object handed to drop_files, which the prompt's callbacks go on using after
 * drop_files has returned.
 */
#include "config/dropped_files.hpp"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "config/config_registry.hpp"
#include "core/ui_runtime.hpp"
#include "kiln/game_start.hpp"
#include "kiln/mod_services.hpp"
#include "menus/mod_menu.hpp"
#include "widgets/prompt.hpp"

namespace kilnui {

namespace {

using kiln::mods::ModInstallationBatch;

// Puts line breaks between entries only: "a" and "b" give "a\nb", and an empty list gives an empty
// string.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i > 0) text += "\n";
        text += lines[i];
    }
    return text;
}

void show_errors(const std::vector<std::string>& errors) {
    open_info_prompt("Error Installing Mods", join_lines(errors), "OK", {}, ButtonStyle::Tertiary);
}

// Finishes the batch and refreshes the mod list; what failed on the way is shown afterwards.
void finish(ModInstallService& service, const ModInstallationBatch& batch) {
    std::vector<std::string> errors;
    service.finish_installation(batch, errors);
    {
        // The inner braces end the context switch before show_errors opens its prompt.
        ScopedContextSwitch switch_contexts;
        service.refresh_mod_list();
    }
    if (!errors.empty()) show_errors(errors);
}

// Lists only the staged mods that need confirmation. An empty result tells drop_files to install
// without asking.
std::vector<OverwriteEntry> overwrite_entries(ModInstallService& service, const ModInstallationBatch& batch) {
    std::vector<OverwriteEntry> entries;
    for (const kiln::mods::ModInstallation& staged : batch.installations) {
        if (!staged.needs_overwrite_confirmation) continue;
        const std::string old_id = service.get_mod_id_from_path(staged.mod_path);
        std::optional<kiln::mods::ModDetails> details;
        // An empty id means no mod was recognised at that path, so the lookup is skipped. That
        // case and an id without details both end in the "?" entry below.
        if (!old_id.empty()) details = service.get_details_for_mod(old_id);
        if (details.has_value()) {
            entries.push_back(
                {details->display_name, staged.display_name, old_id, staged.mod_id, details->version, staged.version});
        } else {
            entries.push_back(
                {"?", staged.display_name, std::string(), staged.mod_id, kiln::Version{0, 0, 0, ""}, staged.version});
        }
    }
    return entries;
}

}  // namespace

void ModInstallService::begin_mod_installation(const std::list<std::filesystem::path>& files,
                                               ModInstallationBatch& batch) {
    kiln::mods::begin_mod_installation(files, batch);
}

void ModInstallService::finish_installation(const ModInstallationBatch& batch, std::vector<std::string>& errors) {
    batch.finish_installation(errors);
}

void ModInstallService::cancel_installation(const ModInstallationBatch& batch, std::vector<std::string>& errors) {
    batch.cancel_installation(errors);
}

std::string ModInstallService::get_mod_id_from_path(const std::filesystem::path& package) {
    return kiln::mods::get_mod_id_from_path(package);
}

std::optional<kiln::mods::ModDetails> ModInstallService::get_details_for_mod(const std::string& mod_id) {
    return kiln::mods::get_details_for_mod(mod_id);
}

void ModInstallService::close_all_mods() { kiln::mods::close_all_mods(); }

void ModInstallService::refresh_mod_list() { update_mod_list(true); }

// Builds one line per entry. A mod that keeps its name reads like "Foo (1.0.0 -> 1.1.0)"; one
// whose name changes reads like "Foo (1.0.0) -> Bar (1.1.0)". An entry with "?" as its old name
// normally takes the second form.
std::string overwrite_question(const std::vector<OverwriteEntry>& entries) {
    std::vector<std::string> lines;
    for (const OverwriteEntry& entry : entries) {
        if (entry.old_display_name != entry.new_display_name) {
            lines.push_back(entry.old_display_name + " (" + entry.old_version.to_string() + ") -> " +
                            entry.new_display_name + " (" + entry.new_version.to_string() + ")");
        } else {
            lines.push_back(entry.new_display_name + " (" + entry.old_version.to_string() + " -> " +
                            entry.new_version.to_string() + ")");
        }
    }
    return join_lines(lines);
}

void drop_files(const std::list<std::filesystem::path>& files) {
    // Static because the overwrite prompt's callbacks hold a reference to the service and can run
    // long after this call returns. A service passed to the other overload must outlive them too.
    static ModInstallService service;
    drop_files(files, service);
}

void drop_files(const std::list<std::filesystem::path>& files, ModInstallService& service) {
    if (kiln::is_game_started()) return;
    {
        // The UI mutex is held only while the tab and modal are opened. It is released before
        // staging and before any prompt.
        std::lock_guard lock(ui_mutex());
        try {
            config::open_tab("mods");
            hide_all_contexts();
            config::open_modal();
        } catch (const std::runtime_error&) {
            // A drop before the UI has built its modal: the prompts below still tell the user what happened.
        }
    }
    // Staging runs inside this call, so the notice stays up until it returns. It is closed before
    // an error or question prompt opens.
    open_notice_prompt("Installing Mods", "Please Wait");
    // Shared because both callbacks of the overwrite prompt need the batch after this function has
    // returned.
    auto batch = std::make_shared<ModInstallationBatch>();
    service.begin_mod_installation(files, *batch);
    close_prompt();

    // One error rejects the whole drop: if two of three files stage well, those two are cancelled
    // as well. Errors from the cancelling itself are not shown.
    if (!batch->errors.empty()) {
        show_errors(batch->errors);
        std::vector<std::string> ignored;
        service.cancel_installation(*batch, ignored);
        return;
    }
    const std::vector<OverwriteEntry> entries = overwrite_entries(service, *batch);
    if (entries.empty()) {
        finish(service, *batch);
        return;
    }
    open_choice_prompt(
        "Overwrite Mods?", overwrite_question(entries), "Overwrite", "Cancel",
        [&service, batch] {
            // Mods are closed before finish puts new packages over installed ones. The path
            // without overwrites skips this step.
            service.close_all_mods();
            finish(service, *batch);
        },
        [&service, batch] {
            std::vector<std::string> ignored;
            service.cancel_installation(*batch, ignored);
        },
        ButtonStyle::Success, ButtonStyle::Danger, true);
}

}  // namespace kilnui
