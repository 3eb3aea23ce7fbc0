// Feeds arbitrary bytes to the in-memory zip form of a mod: reads its usual files, then finds, reads
// and extracts every stored entry by its own raw name, which must always be found. The same bytes as
// a small package on disk, which is read whole and inflates its entries itself, must read alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "kiln/mods/mod_files.hpp"
#include "platform/log.hpp"

namespace {

// A package file of this process's own, gone when the process ends.
struct DiskCopy {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kiln_mod_files_fuzz_" + std::to_string(getpid()) + ".kmd");
    ~DiskCopy() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;
    kiln::mods::ModOpenError error = kiln::mods::ModOpenError::Good;
    kiln::mods::ZipModFileHandle handle(std::span<const char>(reinterpret_cast<const char*>(data), size), error);
    if (error != kiln::mods::ModOpenError::Good) return 0;
    static DiskCopy disk;
    std::unique_ptr<kiln::mods::ZipModFileHandle> on_disk;
    if (size <= (size_t{64} << 10)) {
        std::ofstream(disk.path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        kiln::mods::ModOpenError disk_error = kiln::mods::ModOpenError::Good;
        on_disk = std::make_unique<kiln::mods::ZipModFileHandle>(disk.path, disk_error);
        if (disk_error != kiln::mods::ModOpenError::Good) on_disk.reset();
    }
    const auto read_alike = [&](const std::string& name) {
        bool exists = false;
        const std::vector<char> bytes = handle.read_file(name, exists);
        if (!on_disk) return;
        bool exists_on_disk = !exists;
        if (on_disk->read_file(name, exists_on_disk) != bytes || exists_on_disk != exists) __builtin_trap();
    };
    for (const char* name : {"mod.json", "mod_syms.bin", "mod_binary.bin", "patch.bps", "thumb.png", "a", "a/"}) {
        read_alike(name);
        handle.file_exists(name);
    }
    // Enough entries to meet every odd name; an archive claims many more for nothing.
    const size_t count = std::min<size_t>(handle.entry_count(), 64);
    for (size_t index = 0; index < count; ++index) {
        std::string name;
        if (!handle.entry_name(index, name)) continue;
        if (!handle.file_exists(name)) __builtin_trap();
        const int64_t ignoring_case = handle.find_entry_ignoring_case(name);
        if (ignoring_case < 0 || static_cast<size_t>(ignoring_case) > index) __builtin_trap();
        read_alike(name);
        uint64_t expected_offset = 0;
        handle.extract_entry(index, [&](uint64_t offset, const void*, size_t chunk) {
            if (offset != expected_offset) __builtin_trap();
            expected_offset += chunk;
            return chunk;
        });
    }
    return 0;
}
