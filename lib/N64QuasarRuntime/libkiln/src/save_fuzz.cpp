// Save files may be cut, padded, replaced or missing, and mods name save files of their own. Any file
// must load into the save memory as its first bytes with zeros after them, and a save name that is
// accepted must name a file inside the saves folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/rdram.hpp"
#include "kiln/save.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/rdram.hpp"
#include "platform/log.hpp"

namespace {

namespace fs = std::filesystem;
using kiln::SaveType;

const fs::path& folder() {
    // Every save is synced to disk; in memory a run takes microseconds instead of milliseconds.
    if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
    static kiln::testing::ScratchFolder scratch("kiln_save_fuzz");
    return scratch.path();
}

uint8_t* rdram() {
    static kiln::testing::TestRdram memory;
    return memory;
}

constexpr SaveType kTypes[] = {SaveType::Eeprom4k, SaveType::Eeprom16k, SaveType::Sram, SaveType::Flashram};

std::string game_id(SaveType type) { return "fuzzsave" + std::to_string(static_cast<uint32_t>(type)); }

constexpr uint64_t kBufferVram = 0xFFFFFFFF80100000ull;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
    kiln::set_app_folder(fs::path(folder()));
    rdram();
    for (SaveType type : kTypes) {
        kiln::GameEntry e{};
        e.display_name = "Fuzz";
        e.game_id = game_id(type);
        e.save_type = static_cast<uint32_t>(type);
        kiln::register_game(e);
    }
    // The writer thread must be gone before the program's statics are.
    std::atexit(kiln::join_save_thread);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const SaveType type = input.PickValueInArray(kTypes);
    const bool present = input.ConsumeBool();
    const std::string subfolder = input.ConsumeRandomLengthString(16);
    const std::string name = input.ConsumeRandomLengthString(16);
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();

    const fs::path saves = folder() / "saves";
    const fs::path path = saves / (game_id(type) + ".bin");
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path.string() + ".bak", ec);
    if (present) kiln::testing::write_file(path, file);

    kiln::set_current_game_id(game_id(type));
    kiln::init_saves(rdram());
    const size_t buffer_size = kiln::save_type_size(static_cast<uint32_t>(type));
    kiln::save_read(rdram(), static_cast<int64_t>(kBufferVram), 0, buffer_size);
    for (size_t i = 0; i < buffer_size; ++i) {
        const uint8_t expected = present && i < file.size() ? file[i] : 0;
        if (kiln::read8(rdram(), kBufferVram + i) != expected) std::abort();
    }

    if (kiln::change_save_file(subfolder, name)) {
        const fs::path chosen = kiln::get_save_file_path();
        const fs::path expected_folder = subfolder.empty() ? saves : saves / subfolder;
        if (chosen.parent_path() != expected_folder || chosen.filename() != fs::path(name + ".bin")) std::abort();
        if (chosen.parent_path().lexically_normal() != expected_folder.lexically_normal()) std::abort();
    }
    return 0;
}
