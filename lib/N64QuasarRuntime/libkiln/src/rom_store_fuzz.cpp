// ROM files are whatever the user picks: any bytes, in any of the three byte orders or none, of any
// length. Checking one must give a result and never a crash; only the game's own image may become the
// stored copy, and a stored copy that is not the game's image must never be accepted at start-up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/rom_store.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/rom_image.hpp"
#include "platform/log.hpp"

namespace {

namespace fs = std::filesystem;
using kiln::RomCheck;
using kiln::testing::RomImageBuilder;

const fs::path& folder() {
    // Every save is synced to disk; in memory a run takes microseconds instead of milliseconds.
    if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
    static kiln::testing::ScratchFolder scratch("kiln_rom_fuzz");
    return scratch.path();
}

// Small, so that mutations of the real image reach every branch of the check.
const RomImageBuilder& game_rom() {
    static const RomImageBuilder rom(0x100);
    return rom;
}

const kiln::GameEntry& game() {
    static const kiln::GameEntry* entry = [] {
        kiln::GameEntry e{};
        e.rom_hash = game_rom().digest();
        e.internal_name = "HarrowmarkCF";
        e.display_name = "Harrowmark: Cinder Front";
        e.game_id = "fuzzgame";
        kiln::register_game(e);
        return kiln::find_game_entry("fuzzgame");
    }();
    return *entry;
}

// Raw bytes, or the game's image in one of its byte orders with a few bytes changed, cut or extended.
std::vector<uint8_t> make_file(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return input.ConsumeRemainingBytes<uint8_t>();
    std::vector<uint8_t> image;
    switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0:
            image = game_rom().big_endian();
            break;
        case 1:
            image = game_rom().byte_swapped();
            break;
        default:
            image = game_rom().word_swapped();
            break;
    }
    image.resize(input.ConsumeIntegralInRange<size_t>(0, image.size() + 8), 0);
    while (input.remaining_bytes() >= 2 && !image.empty()) {
        const size_t at = input.ConsumeIntegralInRange<size_t>(0, image.size() - 1);
        image[at] = input.ConsumeIntegral<uint8_t>();
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
    kiln::set_app_folder(fs::path(folder()));
    game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool as_stored_copy = input.ConsumeBool();
    const std::vector<uint8_t> file = make_file(input);
    const fs::path stored = folder() / "fuzzgame.z64";
    std::error_code ec;
    fs::remove(stored, ec);

    if (as_stored_copy) {
        // A copy left in the application folder, as a start-up finds it.
        kiln::testing::write_file(stored, file);
        const bool valid = kiln::check_rom_hash(file, game().rom_hash);
        if (kiln::check_stored_rom(game()) != valid) std::abort();
        if (!valid && fs::exists(stored)) std::abort();  // a wrong copy is deleted
        return 0;
    }

    const fs::path chosen = folder() / "chosen.rom";
    kiln::testing::write_file(chosen, file);
    const RomCheck result = kiln::select_rom(chosen, game().game_id);
    // Only the game's own image is stored, and then as the big-endian copy.
    if ((result == RomCheck::Ok) != fs::exists(stored)) std::abort();
    if (result == RomCheck::Ok && kiln::testing::file_bytes(stored) != game_rom().big_endian()) std::abort();
    if (result == RomCheck::Ok && !kiln::load_stored_rom(game().game_id)) std::abort();
    return 0;
}
