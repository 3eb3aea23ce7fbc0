// The mods' HD texture packs from the mods folder to the renderer's texture cache, over the real mod
// context, the real render context in a window on the virtual X screen and its real texture cache, with
// the program's own start-up step (install_texture_packs). The mod menu is not built here: its toggle
// and its pack option reach this code through kiln::mods::enable_mod and kilnui::enable_mod_texture_pack,
// which the menu's own tests show it calling.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "config/graphics_tab.hpp"
#include "core/ui_runtime.hpp"
#include "first_picture.hpp"
#include "gfx_callbacks.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/rdram.hpp"
#include "kiln/version.hpp"
#include "lumo/interpreter/interpreter.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "menus/texture_pack_option.hpp"
#include "platform/log.hpp"
#include "quasar/events.hpp"
#include "renderer/lumo_context.hpp"

namespace hmcf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kPackHash = 0xA1A1;
constexpr uint64_t kOptionModHash = 0xB2B2;

// Saving the mod list is the saver thread's business, not this test's.
class QuietModContext : public kiln::mods::ModContext {
protected:
    void post_save_request(kiln::mods::ModConfigQueueEntry) override {}
};

std::string database(uint64_t hash, const std::string& path) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return R"({"configuration":{"configurationVersion":3,"hashVersion":5},"textures":[{"path":")" + path +
           R"(","hashes":{"lumo":")" + text + R"("},"operation":"stall"}]})";
}

// Writes, with python3's zipfile and zlib, a 4 x 4 PNG named `image`.png beside `lumo_json` into the
// folder `root`, or into the zip `root` when `zipped`; the script goes two levels up, out of the mods folder.
void write_pack(const fs::path& root, const std::string& lumo_json, const std::string& image, bool zipped) {
    const std::string script = R"(
import sys, zlib, struct, zipfile, os
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
rows = b''.join(b'\x00' + b'\xff\x00\x00\xff' * 4 for _ in range(4))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 6, 0, 0, 0)) + \
      chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
root, database, image, zipped = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == '1'
if zipped:
    with zipfile.ZipFile(root, 'w') as z:
        z.writestr('lumo.json', database)
        z.writestr(image + '.png', png)
else:
    os.makedirs(root, exist_ok=True)
    open(os.path.join(root, 'lumo.json'), 'w').write(database)
    open(os.path.join(root, image + '.png'), 'wb').write(png)
)";
    const fs::path script_path = root.parent_path().parent_path() / "write_pack.py";
    std::ofstream(script_path) << script;
    const std::string command = "python3 '" + script_path.string() + "' '" + root.string() + "' '" + lumo_json + "' '" +
                                image + "' " + (zipped ? "1" : "0");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class TexturePackMods : public ::testing::Test {
protected:
    void SetUp() override {
        previous_context_ = kiln::mods::mod_services_testing::set_mod_context(&mods_);
        kiln::set_project_version(kiln::Version{0, 1, 0, ""});
        kiln::set_rom_contents(std::vector<uint8_t>(64, 0));
        mods_.register_mod_game("standin");
        install_texture_packs();

        folder_ = fs::path(::testing::TempDir()) / "texture_pack_mods";
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "mods");
        // A pack given as the installer accepts it: a ".lmz" with "lumo.json" and no manifest.
        write_pack(folder_ / "mods" / "pack.lmz", database(kPackHash, "a"), "a", true);
        // A mod of its own whose pack option starts switched off.
        write_pack(folder_ / "mods" / "hd", database(kOptionModHash, "b"), "b", false);
        std::ofstream(folder_ / "mods" / "hd" / "mod.json") << R"({"game_id": "standin", "id": "hd",
            "display_name": "HD", "version": "1.0.0", "authors": ["t"], "minimum_kiln_version": "0.1.0",
            "config_schema": {"options": [{"id": "_kiln_texture_pack_enabled", "name": "HD textures",
            "type": "Bool", "default": false}]}})";

        log_sink_ =
            platform::log::set_sink([this](platform::log::Channel, platform::log::Level, std::string_view text) {
                if (text.starts_with("texture packs")) logged_.emplace_back(text);
            });

        kilnui::register_primary_font("Exo2.ttf", "Exo 2");
        kilnui::config::create_graphics_tab("Graphics");
        create_gfx();
        window_ = create_window(nullptr);
        SDL_PumpEvents();
        rdram_ = static_cast<uint8_t*>(std::calloc(kiln::kRdramCommittedSize, 1));
        context_ = std::make_unique<kilnui::renderer::LumoContext>(rdram_, window_, 2, false);
        ASSERT_TRUE(context_->valid());
        pump_ = std::thread([this] {
            while (pumping_.load()) {
                SDL_PumpEvents();
                std::this_thread::sleep_for(2ms);
            }
        });
        Lumo::Application* app = context_->application();
        constexpr uint32_t kUcodeText = 0x1F0000;
        constexpr uint32_t kUcodeData = 0x1F8000;
        list_ = Lumo::testing::writeFirstPictureFrame(rdram_, kiln::kRdramCommittedSize);
        app->interpreter->gbiManager = Lumo::GBIManager(
            Lumo::testing::writeTestMicrocode(rdram_, kiln::kRdramCommittedSize, kUcodeText, kUcodeData));
        task_.set_field(OSTask::kType, OSTask::kTypeGraphics);
        task_.set_field(OSTask::kUcode, 0x80000000u | kUcodeText);
        task_.set_field(OSTask::kUcodeData, 0x80000000u | kUcodeData);
        task_.set_field(OSTask::kDataPtr, 0x80000000u | list_);
    }

    void TearDown() override {
        if (context_) {
            context_->shutdown();
            context_.reset();
        }
        pumping_.store(false);
        if (pump_.joinable()) pump_.join();
        std::free(rdram_);
        platform::log::set_sink(log_sink_);
        mods_.unload_mods();
        kiln::mods::mod_services_testing::set_mod_context(previous_context_);
        kilnui::set_texture_pack_handler({});
        kilnui::config::registry_testing::reset();
        fs::remove_all(folder_);
    }

    // The mods folder opened as at start-up; what the scan printed.
    std::string open_mods_folder() {
        ::testing::internal::CaptureStdout();
        mods_.open_mods_folder(folder_ / "mods");
        mods_.apply_saved_mod_list();
        return ::testing::internal::GetCapturedStdout();
    }
    // The game's start: the enabled mods are loaded.
    void start_game() {
        kiln::GameEntry game{};
        game.mod_game_id = "standin";
        int32_t ram = 0;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(mods_.load_mods(game, "", nullptr, 0x81000000, ram).empty());
        ::testing::internal::GetCapturedStdout();
    }
    // One game frame, at whose start the render context applies the switches.
    void frame() { context_->send_display_list(task_); }
    Lumo::GPUTextureCache& cache() { return *context_->application()->textureCache; }

    QuietModContext mods_;
    kiln::mods::ModContext* previous_context_ = nullptr;
    fs::path folder_;
    platform::log::Sink log_sink_;
    std::vector<std::string> logged_;
    kiln::WindowHandle window_{};
    uint8_t* rdram_ = nullptr;
    std::unique_ptr<kilnui::renderer::LumoContext> context_;
    std::atomic<bool> pumping_{true};
    std::thread pump_;
    uint32_t list_ = 0;
    OSTask task_;
};

TEST_F(TexturePackMods, AnEnabledPackModsReplacementsAreInTheCacheUntilItIsSwitchedOff) {
    const std::string scan = open_mods_folder();
    EXPECT_NE(scan.find("Opening mod pack\n"), std::string::npos) << scan;
    EXPECT_EQ(scan.find("Skipping non-mod"), std::string::npos) << scan;
    ASSERT_TRUE(kiln::mods::is_mod_enabled("pack")) << "a pack without a manifest is enabled by default";
    kiln::mods::enable_mod("hd", true);

    frame();
    EXPECT_FALSE(cache().hasReplacement(kPackHash)) << "before the game starts no mod is loaded";

    start_game();
    frame();
    EXPECT_TRUE(cache().hasReplacement(kPackHash));
    EXPECT_FALSE(cache().hasReplacement(kOptionModHash)) << "the mod's own option keeps its pack off";
    ASSERT_EQ(cache().replacementDirectories().size(), 1u);
    EXPECT_EQ(cache().replacementDirectories()[0].dirOrZipPath, folder_ / "mods" / "pack.lmz");

    // The mod menu's toggle while the game runs.
    kiln::mods::enable_mod("pack", false);
    frame();
    EXPECT_FALSE(cache().hasReplacement(kPackHash));

    // The mod menu's pack option, through the handler the program installs.
    kilnui::enable_mod_texture_pack("hd");
    frame();
    EXPECT_TRUE(cache().hasReplacement(kOptionModHash));
    kiln::mods::enable_mod("pack", true);
    frame();
    EXPECT_TRUE(cache().hasReplacement(kPackHash));
    EXPECT_TRUE(cache().hasReplacement(kOptionModHash));
    kilnui::disable_mod_texture_pack("hd");
    kiln::mods::enable_mod("pack", false);
    frame();
    EXPECT_FALSE(cache().hasReplacement(kPackHash));
    EXPECT_FALSE(cache().hasReplacement(kOptionModHash));
    EXPECT_TRUE(cache().replacementDirectories().empty());

    const fs::path pack = folder_ / "mods" / "pack.lmz";
    const fs::path hd = folder_ / "mods" / "hd";
    const std::vector<std::string> expected = {
        "texture packs in force: pack (" + pack.string() + ")",
        "texture packs: none in force",
        "texture packs in force: hd (" + hd.string() + ")",
        "texture packs in force: hd (" + hd.string() + "), pack (" + pack.string() + ")",
        "texture packs: none in force",
    };
    EXPECT_EQ(logged_, expected);
}

}  // namespace
}  // namespace hmcf
