// Loads arbitrary bytes as controls.json: whatever the file holds, loading ends with a result and the
// program goes on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "kilninput/controls_file.hpp"
#include "kilninput/input_testing.hpp"
#include "platform/log.hpp"
#include "platform/testing/files.hpp"

namespace {

// One folder for the run, removed when the run ends.
std::filesystem::path controls_path() {
    static const platform::testing::ScratchFolder folder("hm_controls_fuzz");
    return folder / "controls.json";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Skipped elements are reported one line each; a fuzzing run would print millions.
    platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kilninput::input_testing::reset_all();
    const std::filesystem::path path = controls_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kilninput::load_controls(path);
    return 0;
}
