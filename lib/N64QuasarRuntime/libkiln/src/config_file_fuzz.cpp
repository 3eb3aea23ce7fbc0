// Configuration files are hand-edited and may be damaged: any bytes, in the file or in its backup, read
// as a program configuration or as a mod configuration, must load without a crash, and whatever such
// a load leaves must be written and read back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "kiln/app_folder.hpp"
#include "kiln/config.hpp"
#include "kiln/testing/config.hpp"
#include "kiln/testing/files.hpp"
#include "platform/log.hpp"

namespace {

namespace fs = std::filesystem;
using kiln::config::Config;
using nlohmann::json;

const fs::path& folder() {
    // Every save is synced to disk; in memory a run takes microseconds instead of milliseconds.
    if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
    static kiln::testing::ScratchFolder scratch("kiln_config_fuzz");
    return scratch.path();
}

void make_program_config(Config& config) {
    kiln::testing::add_every_kind(config);
    // A dependency, so loading also re-evaluates dependents.
    config.add_option_dependency("speed", "vsync", {false});
}

// The mod opener's check: the document names this mod and holds a storage object.
bool is_own_mod_document(const json& document) {
    if (!document.is_object()) return false;
    const auto mod_id = document.find("mod_id");
    const auto storage = document.find("storage");
    return mod_id != document.end() && mod_id->is_string() && mod_id->get<std::string>() == "fuzzcfg" &&
           storage != document.end() && storage->is_object();
}

// Loads, writes and loads again; the second load must see what the first one wrote.
void check_round_trip(Config& first, Config& second, const std::function<bool(const json&)>& validate) {
    if (!first.load_config(validate)) return;
    const json written = first.to_json();
    if (!first.write_json(written)) return;
    if (!second.load_config(validate) || second.to_json() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every damaged value is reported; thousands of runs a second would only fill the terminal.
    platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
    fs::create_directories(folder() / "mod_config");
    kiln::set_app_folder(fs::path(folder()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool as_mod = input.ConsumeBool();
    const bool with_backup = input.ConsumeBool();
    const std::string backup = with_backup ? input.ConsumeRandomLengthString() : std::string();
    const std::string file = input.ConsumeRemainingBytesAsString();

    const fs::path dir = as_mod ? folder() / "mod_config" : folder();
    const fs::path path = dir / "fuzzcfg.json";
    std::error_code ec;
    fs::remove(path.string() + ".bak", ec);
    if (with_backup) kiln::testing::write_file(path.string() + ".bak", backup);
    kiln::testing::write_file(path, file);

    if (as_mod) {
        Config first, second;
        for (Config* c : {&first, &second}) {
            c->set_id("fuzzcfg");
            c->set_mod_version("1.0.0");
            kiln::testing::add_every_kind(*c);
        }
        check_round_trip(first, second, is_own_mod_document);
    } else {
        Config first("Fuzz", "fuzzcfg", false), second("Fuzz", "fuzzcfg", true);
        make_program_config(first);
        make_program_config(second);
        check_round_trip(first, second, nullptr);
    }
    return 0;
}
