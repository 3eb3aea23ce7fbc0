// Stages arbitrary bytes as a dropped archive into a scratch mods folder: nothing may be written
// outside that folder, and cancelling must leave the folder as empty as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiln/app_folder.hpp"
#include "kiln/mods/mod_installer.hpp"
#include "platform/log.hpp"
#include "platform/testing/files.hpp"

namespace {

namespace fs = std::filesystem;

// Three folders deep, so that a name climbing out of the mods folder lands inside the scratch tree.
struct Layout {
    fs::path root;
    fs::path app;
    fs::path mods;
    fs::path input;
};

const Layout& layout() {
    static const Layout l = [] {
        // Removed, with all the run put in it, when the run ends.
        static const platform::testing::ScratchFolder scratch("hm_installer_fuzz");
        Layout made;
        made.root = scratch.path();
        made.app = made.root / "a/b/c/app";
        made.mods = made.app / "mods";
        made.input = made.root / "a/b/c/in/dropped.zip";
        fs::create_directories(made.mods);
        fs::create_directories(made.input.parent_path());
        kiln::set_app_folder(fs::path(made.app));
        platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
        return made;
    }();
    return l;
}

bool inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Only the folders of the layout, the input and the mods folder's contents may exist.
void check_tree(const Layout& l) {
    const fs::path allowed_folders[] = {l.root / "a", l.root / "a/b", l.root / "a/b/c",
                                        l.app,        l.mods,         l.input.parent_path()};
    for (const auto& entry : fs::recursive_directory_iterator(l.root)) {
        const fs::path& path = entry.path();
        if (path == l.input || inside(path, l.mods)) continue;
        bool known = false;
        for (const fs::path& folder : allowed_folders) known = known || path == folder;
        if (!known) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Layout& l = layout();
    fs::remove_all(l.mods);
    fs::create_directories(l.mods);
    {
        std::ofstream out(l.input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kiln::mods::ModInstallationBatch batch;
    kiln::mods::begin_mod_installation({l.input}, batch);
    check_tree(l);
    std::vector<std::string> errors;
    batch.cancel_installation(errors);
    if (!errors.empty() || !fs::is_empty(l.mods)) std::abort();
    return 0;
}
