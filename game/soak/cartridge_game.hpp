// The whole game on the synthetic cartridge, started by the runtime as the program starts it, for the
// test programs that run it in a child process (the soak, the audio stall test): the cartridge
// registered as a game in a scratch application folder, and a start configuration without a window
// (a handle of no window, no input, no microcode) that each program fills with its own stand-ins.
// Main thread of the child only; the game's registration and the runtime are process-wide.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "boot/boot.hpp"
#include "function_table.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/rdram.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/files.hpp"
#include "testing/cartridge.hpp"
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace game::testing {

// The cartridge's image written into `app` as the stored ROM of the game `game_id`, and that game
// registered with the cartridge's entry, so that `--game mod_game_id` starts it.
inline void register_cartridge_game(const std::filesystem::path& app, const char* game_id, const char* mod_game_id,
                                    const char* display_name) {
    const std::vector<uint8_t> image = make_cartridge();
    kiln::set_app_folder(std::filesystem::path(app));
    register_code_section();
    kiln::testing::write_file(app / (std::string(game_id) + ".z64"), image);
    kiln::GameEntry entry{};
    entry.rom_hash = XXH3_64bits(image.data(), image.size());
    entry.internal_name = "HarrowmarkCF";
    entry.display_name = display_name;
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = 1;
    entry.entry_address = kiln::sext32(kGameEntry);
    entry.entry_func = game_entry;
    kiln::register_game(entry);
}

// The command line that starts the game `mod_game_id`, kept alive for the start configuration's argv.
struct HeadlessStart {
    explicit HeadlessStart(const char* mod_game_id) : args{"harrowmark", "--game", mod_game_id} {
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        config.argc = static_cast<int>(args.size());
        config.argv = argv.data();
        config.project_version = kiln::Version{0, 1, 11, ""};
        static int gfx_data = 0;
        config.gfx = {[]() -> void* { return &gfx_data; },
                      [](void* data) {
                          return kiln::WindowHandle{data, 1};
                      },
                      [](void*) {}};
    }
    HeadlessStart(const HeadlessStart&) = delete;
    HeadlessStart& operator=(const HeadlessStart&) = delete;

    std::vector<std::string> args;
    std::vector<char*> argv;
    kiln::StartConfiguration config;
};

}  // namespace game::testing
