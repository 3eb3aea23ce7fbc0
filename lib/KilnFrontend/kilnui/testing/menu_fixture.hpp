// Test fixture for the menus: a started UI with the program's identity, one registered game, the
// settings modal with the launcher's tabs, the launcher shown as the program shows it, the launcher's
// runtime calls recorded (the ROM check scripted, the dialog run on the calling thread), the file
// dialogs answered from a script, and a fake mod context.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "core/app_identity.hpp"
#include "core/ui_runtime.hpp"
#include "fake_mods.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/version.hpp"
#include "kilnui_fixture.hpp"
#include "menus/launcher.hpp"
#include "menus/mod_menu.hpp"
#include "platform/platform.hpp"
#include "platform/testing/files.hpp"
#include "renderer/ui_hooks.hpp"
#include "widgets/prompt.hpp"

namespace kilnui::testing {

inline constexpr const char* kTestGameId = "menus.test.game";
inline constexpr const char* kTestModGameId = "menustest";

class MenuTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        programconfig::set_program_name("Harrowmark: Cinder Front Unbound");
        kiln::set_project_version({1, 4, 2, "-dev"});
        kiln::set_app_folder(std::filesystem::path(folder_.path()));
        register_test_game();
        launcher_testing::reset();
        mod_menu_testing::reset();
        config::registry_testing::reset();
        register_tabs();
        config::finalize();
        config::init_modal();
        init_prompts();
        platform::set_file_dialog_handler([this](const platform::FileDialogRequest& request) {
            ++dialogs;
            dialog_kinds.push_back(request.kind);
            dialog_titles.push_back(request.title);
            return dialog_answer;
        });
        ui_hooks_testing::set_image_observer(
            [this](const std::string& src, bool queued) { (queued ? queued_images : released_images).push_back(src); });
        LauncherServices services;
        services.is_rom_valid = [this](const std::string& game_id) {
            rom_queries.push_back(game_id);
            return rom_stored;
        };
        services.select_rom = [this](const std::filesystem::path& file, const std::string& game_id) {
            checked_roms.push_back(file.string() + " for " + game_id);
            return rom_result;
        };
        services.enabled_game_mode_count = [this](const std::string& mod_game_id) {
            return mods.get_custom_gamemode_count(mod_game_id, false);
        };
        services.start_game = [this](const std::string& game_id, const std::string& mode) {
            starts.push_back(game_id + "/" + mode);
            game_started = true;
        };
        services.quit = [this] { ++quits; };
        services.run_dialog = [](std::function<void()> work) { work(); };
        set_launcher_services(std::move(services));
        MenuHooks hooks;
        hooks.is_game_started = [this] { return game_started; };
        hooks.launcher_context = [] { return get_launcher_context(); };
        set_menu_hooks(hooks);
    }
    void TearDown() override {
        try_close_current_context();
        close_prompt();
        ui_hooks_testing::set_image_observer({});
        platform::set_file_dialog_handler({});
        UiTest::TearDown();
        launcher_testing::reset();
        mod_menu_testing::reset();
        config::registry_testing::reset();
    }
    // The settings modal's tabs the launcher opens; pages that only record that they were built.
    virtual void register_tabs() {
        for (const char* id : {"controls", "general", "mods"}) record_tab(id);
    }
    void record_tab(const char* id) {
        config::add_tab(id, id, [this, id](ContextId, Element*) { built_pages.push_back(id); }, {}, {});
    }
    static void register_test_game() {
        kiln::GameEntry entry{};
        entry.internal_name = "MenusTest";
        entry.display_name = "Menus Test";
        entry.game_id = kTestGameId;
        entry.mod_game_id = kTestModGameId;
        static const uint8_t thumbnail[] = {1, 2, 3};
        entry.thumbnail = thumbnail;
        entry.is_enabled = true;
        kiln::register_game(entry);
    }
    // Builds the launcher as the UI's start-up does and shows it with a frame.
    LauncherMenu* start_launcher() {
        init_launcher_menu();
        frame();
        return get_launcher_menu();
    }
    // Runs `step` with the launcher context open, as its own events do.
    template <typename Step>
    void in_launcher(Step step) {
        ScopedContextSwitch switch_contexts;
        get_launcher_context().open();
        step();
        get_launcher_context().close();
    }
    static void click(Element* e) { e->process_event({EventType::Click, EventClick{0, 0}}); }
    // The text an element of `context` shows once the queued texts are applied.
    static std::string text_in(ContextId context, Element* e) {
        ScopedContextSwitch switch_contexts;
        context.open();
        context.process_updates();
        std::string text = e->get_base()->inner_text();
        context.close();
        return text;
    }

    platform::testing::ScratchFolder folder_;
    FakeModContext mods;
    bool rom_stored = false;
    kiln::RomCheck rom_result = kiln::RomCheck::Ok;
    bool game_started = false;
    std::vector<std::filesystem::path> dialog_answer;
    int dialogs = 0;
    std::vector<platform::FileDialogKind> dialog_kinds;
    std::vector<std::string> dialog_titles;
    std::vector<std::string> rom_queries;
    std::vector<std::string> checked_roms;
    std::vector<std::string> starts;
    std::vector<std::string> built_pages;
    std::vector<std::string> queued_images;
    std::vector<std::string> released_images;
    int quits = 0;
};

}  // namespace kilnui::testing
