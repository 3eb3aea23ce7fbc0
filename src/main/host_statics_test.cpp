#include "host_statics.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/rom_store.hpp"
#include "kiln/testing/files.hpp"
#include "sound/game_sound.hpp"
#include "sound/music.hpp"
#include "testing/cartridge.hpp"

namespace fs = std::filesystem;
using kiln::RomCheck;

namespace {

// The cartridge's music waves run past the start the game knows by address; where they end only the
// music bank in the image tells. A cut inside them (a download stopped a few KB early) keeps every
// table and still stops the game at its first music.
TEST(GameDataEnd, ACutInsideTheMusicWavesIsIncompleteAndTheWholeDataIsTheGame) {
    const std::vector<uint8_t> cartridge = game::testing::make_cartridge();
    const size_t end = hmcf::game_data_end(cartridge);
    const size_t waves = game::game_sound::kMusicSampleBase - 0xB0000000u;
    EXPECT_GT(end, waves + 1000) << "the music's waves are counted";
    EXPECT_LE(end, cartridge.size());
    EXPECT_GT(end, 6'450'000u) << "the cut the user met ends inside them";

    kiln::testing::ScratchFolder dir{"host_statics"};
    fs::create_directories(dir / "app");
    kiln::set_app_folder(dir / "app");
    kiln::GameEntry entry = hmcf::game_entries().front();
    entry.rom_hash = 0;  // the cartridge is not the game's release: recognised by its header name
    entry.game_id += ".host_statics_test";
    ASSERT_TRUE(kiln::register_game(entry));
    const struct {
        const char* name;
        size_t size;
        RomCheck result;
    } rows[] = {
        {"the start of the music's waves", waves, RomCheck::Incomplete},
        {"cut at 6,450,000 bytes", 6'450'000, RomCheck::Incomplete},
        {"one word short of the data", end - 4, RomCheck::Incomplete},
        {"the data and no padding", end, RomCheck::Ok},
        {"the whole cartridge", cartridge.size(), RomCheck::Ok},
    };
    for (const auto& row : rows) {
        const fs::path file = dir / "cut.z64";
        kiln::testing::write_file(file, std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + row.size));
        EXPECT_EQ(kiln::select_rom(file, entry.game_id), row.result) << row.name;
    }
}

// The tables are outside input too: offsets and counts that lead anywhere give an answer, never a
// read outside the image.
TEST(GameDataEnd, TablesLeadingOutOfTheImageAskForNoMoreThanTheyHold) {
    std::vector<uint8_t> image(0x700000, 0);
    const size_t table = game::kCodeRom + (game::music::kRomTable - game::kGameEntry);
    const auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    const size_t min = hmcf::game_entries().front().min_rom_size;
    EXPECT_EQ(hmcf::game_data_end(image), min) << "an empty table asks for the fixed places only";
    // The music bank at the image's last word, with a huge count and its wave list far outside.
    put(table + 3 * 8, 0xB0000000u + static_cast<uint32_t>(image.size() - 4));
    put(image.size() - 4, 0xFFFFFFFFu);
    EXPECT_GE(hmcf::game_data_end(image), min);
    // A bank whose one wave claims 4 GB.
    put(table + 3 * 8, 0xB0600000u);
    put(0x600000 + 0x20, 1);
    put(0x600000 + 0x2C, 0x100);
    put(0x600100, 0x200);
    put(0x600200 + 4, 0xFFFFFFFFu);
    EXPECT_GT(hmcf::game_data_end(image), image.size()) << "a wave past the image's end makes it incomplete";
    EXPECT_EQ(hmcf::game_data_end(std::vector<uint8_t>(16, 0xFF)), min) << "an image shorter than the table";
}

}  // namespace
