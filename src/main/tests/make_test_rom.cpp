// Writes the synthetic ROM images the program-level tests choose in the launcher: the console's header
// with the game's internal name, as "rom.z64" (big-endian, the order the program stores) and "rom.v64"
// (16-bit pairs swapped, an order the program must turn back); and "sound_rom.z64", big-endian with the
// game's sound bank, whose effects sound packs replace at a game start; and "cartridge.z64", the
// synthetic cartridge on which a test build runs the whole game (its layout: game/testing/cartridge.hpp).
// Each is as long as the cartridge: the program refuses an image too short to hold what the game reads.
// Usage: make_test_rom <folder>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "audio/testing/sound_roms.hpp"
#include "kiln/rom_store.hpp"
#include "kiln/testing/rom_image.hpp"
#include "testing/cartridge.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_rom <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    constexpr size_t kSize = game::testing::cartridge::kImageSize;
    const kiln::testing::RomImageBuilder rom(kSize);
    std::vector<uint8_t> sound_rom = audio::testing::make_game_sound_rom();
    sound_rom.resize(std::max(sound_rom.size(), kSize), 0);
    // A segment that outgrows its room or overwrites another's bytes is the writer's fault: told, and
    // nothing is written.
    std::vector<uint8_t> cartridge;
    try {
        cartridge = game::testing::make_cartridge();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_rom: the cartridge cannot be written:\n%s\n", e.what());
        return 1;
    }
    if (!kiln::write_file(folder / "rom.z64", rom.big_endian()) ||
        !kiln::write_file(folder / "rom.v64", rom.byte_swapped()) ||
        !kiln::write_file(folder / "sound_rom.z64", sound_rom) ||
        !kiln::write_file(folder / "cartridge.z64", cartridge)) {
        std::fprintf(stderr, "make_test_rom: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
