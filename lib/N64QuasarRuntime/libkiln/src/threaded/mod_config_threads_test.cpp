// A mod's options page changes a string option on the present thread while the game's threads read it
// through the config exports: every value read is one that was written whole. Run under ThreadSanitizer.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/testing/files.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;

TEST(ModConfigThreads, AStringOptionChangedMidGameIsReadWhole) {
    kiln::testing::ScratchFolder folder{"mod_config_threads"};
    const fs::path previous_app_folder = get_app_folder();
    set_app_folder(fs::path(folder / "app"));
    kiln::testing::write_file(folder / "app/mods/m/mod.json",
                              R"({"game_id":"hm","id":"m","display_name":"M","version":"1.0.0","authors":["a"],)"
                              R"("minimum_kiln_version":"0.0.0","config_schema":{"options":[)"
                              R"({"id":"name","name":"Name","type":"String","default":"short"}]}})");
    fs::create_directories(folder / "app/mod_config");
    {
        ModContext context;
        context.register_mod_game("hm");
        context.set_mod_config_folder(folder / "app/mod_config");
        ASSERT_TRUE(context.open_mods_folder(folder / "app/mods").empty());
        config::Config* config = context.get_mod_config("m");
        ASSERT_NE(config, nullptr);
        // Long enough to live on the heap, so that a torn copy reads freed or half-written bytes.
        const std::string values[] = {"short", std::string(300, 'x'), std::string(90, 'y')};

        std::atomic<bool> done{false};
        std::atomic<int> odd_values{0};
        std::thread game([&] {
            while (!done.load()) {
                const config::OptionValue value = context.get_mod_config_value(0, "name");
                const std::string* text = std::get_if<std::string>(&value);
                if (text == nullptr || (*text != values[0] && *text != values[1] && *text != values[2])) ++odd_values;
            }
        });
        for (int i = 0; i < 20000; i++) config->set_option_value("name", values[i % 3]);
        done.store(true);
        game.join();
        EXPECT_EQ(odd_values.load(), 0);
        EXPECT_EQ(std::get<std::string>(context.get_mod_config_value(0, "name")), values[19999 % 3]);
    }
    set_app_folder(fs::path(previous_app_folder));
}

}  // namespace
}  // namespace kiln::mods
