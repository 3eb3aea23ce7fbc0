// Feeds arbitrary bytes to the mod list reader; what it reads must survive a write and a second read
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "kiln/mods/mod_config_saver.hpp"
#include "platform/testing/files.hpp"

namespace {

namespace fs = std::filesystem;

// One folder for the run, removed when the run ends.
const fs::path& scratch() {
    static const platform::testing::ScratchFolder folder("hm_mods_json_fuzz");
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path input = scratch() / "mods.json";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string game_mode = "before";
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    if (!kiln::mods::read_mods_json(input, game_mode, enabled, order)) return 0;

    const fs::path again = scratch() / "again.json";
    fs::remove(again);
    if (!kiln::mods::write_mods_json(again, game_mode, enabled, order)) std::abort();
    std::string game_mode_2 = "other";
    std::unordered_set<std::string> enabled_2;
    std::vector<std::string> order_2;
    if (!kiln::mods::read_mods_json(again, game_mode_2, enabled_2, order_2)) std::abort();
    if (game_mode_2 != game_mode || enabled_2 != enabled || order_2 != order) std::abort();
    return 0;
}
