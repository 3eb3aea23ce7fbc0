// The saver thread on the real clock: one write a quiet second after a burst, what ending writes,
// and the menu's thread changing the list while the saver writes it.
#include "kiln/mods/mod_config_saver.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/testing/files.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class ModConfigSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_app_folder = get_app_folder();
        set_app_folder(fs::path(folder / "app"));
        for (const char* id : {"a", "b", "c", "d", "e"}) {
            kiln::testing::write_file(folder / "app/mods" / id / "mod.json",
                                      std::string(R"({"game_id":"hm","id":")") + id +
                                          R"(","display_name":"M","version":"1.0.0","authors":["a"],)"
                                          R"("minimum_kiln_version":"0.0.0","enabled_by_default":false})");
        }
        fs::create_directories(folder / "app/mod_config");
        context.register_mod_game("hm");
        context.set_mods_json_path(mods_json);
        context.open_mods_folder(folder / "app/mods");
        context.apply_saved_mod_list();
    }
    void TearDown() override { set_app_folder(std::move(previous_app_folder)); }

    struct Saved {
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        std::string game_mode;
    };
    Saved saved() const {
        Saved s;
        read_mods_json(mods_json, s.game_mode, s.enabled, s.order);
        return s;
    }

    kiln::testing::ScratchFolder folder{"mod_saver"};
    fs::path mods_json = folder / "app/mods.json";
    fs::path backup = folder / "app/mods.json.bak";
    fs::path previous_app_folder;
    ModContext context;
};

// Every write after the first moves the previous file to ".bak", so no backup means one write.
TEST_F(ModConfigSaverTest, ABurstOfTogglesIsWrittenOnceASecondAfterTheLast) {
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        context.enable_mod(id, true, true);
        std::this_thread::sleep_for(100ms);
    }
    const Clock::time_point last = Clock::now();
    context.enable_mod("c", false, true);

    std::this_thread::sleep_for(800ms);
    EXPECT_FALSE(fs::exists(mods_json)) << "written before the quiet second had passed";
    while (!fs::exists(mods_json) && Clock::now() - last < 5s) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(mods_json));
    EXPECT_GE(Clock::now() - last, 1s);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(fs::exists(backup)) << "written more than once";
    const Saved s = saved();
    EXPECT_EQ(s.enabled, (std::unordered_set<std::string>{"a", "b", "d", "e"}));
    EXPECT_EQ(s.order, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(ModConfigSaverTest, EndingWritesWhatIsPending) {
    context.set_latest_game_mode("duel");
    context.set_mod_index("", "e", 0);
    context.join_config_saver();
    ASSERT_TRUE(fs::exists(mods_json));
    const Saved s = saved();
    EXPECT_EQ(s.game_mode, "duel");
    EXPECT_EQ(s.order, (std::vector<std::string>{"e", "a", "b", "c", "d"}));
    // After the end, changes stay in memory only.
    context.enable_mod("a", true, true);
    context.join_config_saver();
    EXPECT_TRUE(saved().enabled.empty());
}

TEST_F(ModConfigSaverTest, EndingWithNothingPostedWritesNothing) {
    context.join_config_saver();
    EXPECT_FALSE(fs::exists(mods_json));
}

// A context whose mod list has no file writes none, not one named after the working folder.
TEST(ModConfigSaverWithoutPath, WritesNothing) {
    kiln::testing::ScratchFolder working{"mod_saver_cwd"};
    const fs::path previous = fs::current_path();
    fs::current_path(working);
    {
        ModContext context;
        context.set_latest_game_mode("arena");
        context.join_config_saver();
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(working.path()));
}

TEST_F(ModConfigSaverTest, AModsConfigurationIsSavedOnRequest) {
    context.get_mod_config("b")->set_mod_version("1.0.0");
    ModConfigSaver saver(context);
    saver.post(ModConfigQueueSaveMod{"b"});
    saver.post(ModConfigQueueSaveMod{"not opened"});
    saver.join();
    EXPECT_TRUE(fs::exists(folder / "app/mod_config/b.json"));
    EXPECT_FALSE(fs::exists(folder / "app/mod_config/not opened.json"));
    EXPECT_FALSE(fs::exists(mods_json)) << "a configuration save is not a mod-list save";
}

// The menu's thread toggles and drags while the saver copies the list and writes it: once after a
// quiet second, the menu going on right as the write starts, and once when the saver is ended in the
// middle of a burst.
TEST_F(ModConfigSaverTest, TogglingAndReorderingWhileTheSaverWrites) {
    std::atomic<bool> burst_done{false};
    const auto burst = [&](int rounds) {
        const char* ids[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < rounds; ++i) {
            context.enable_mod(ids[i % 5], i % 3 != 0, true);
            context.set_mod_index("hm", ids[(i * 7) % 5], static_cast<size_t>(i % 6));
            if (i % 50 == 0) context.set_latest_game_mode("mode" + std::to_string(i));
        }
    };
    std::thread ui([&] {
        burst(100);
        std::this_thread::sleep_for(1000ms);
        burst(2000);
        burst_done = true;
    });
    const Clock::time_point start = Clock::now();
    while (!fs::exists(mods_json) && Clock::now() - start < 10s) std::this_thread::sleep_for(1ms);
    context.join_config_saver();
    ui.join();
    ASSERT_TRUE(burst_done);
    const Saved s = saved();
    std::vector<std::string> sorted = s.order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "a whole snapshot";
    EXPECT_EQ(s.game_mode.rfind("mode", 0), 0u);
}

}  // namespace
}  // namespace kiln::mods
