// A Controller Pak file may be cut short, padded, corrupted or replaced by anything. Whatever the file
// and its backup hold, loading gives an image whose inode table checks and whose files own their
// pages, the files are never written at load time, and the next save writes exactly the image.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "pak/pak_image.hpp"
#include "platform/log.hpp"
#include "platform/testing/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hmcf::pak;

const fs::path& folder() {
    if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
    static platform::testing::ScratchFolder scratch("hm_pak_image_fuzz");
    return scratch.path();
}

// Done on first use: the replay of saved inputs in normal builds calls no initialiser.
bool set_up() {
    platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
    pak_testing::set_save_file_path(folder() / "game.bin");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    FuzzedDataProvider input(data, size);
    // Files and backups start as a formatted pak of any length (whole ones most often, so the inode
    // checks are reached), then take any number of byte edits: every file can be made this way.
    const bool has_file = input.ConsumeBool();
    const bool has_backup = input.ConsumeBool();
    const size_t file_size = input.ConsumeBool() ? kImageSize : input.ConsumeIntegralInRange<size_t>(0, 0x8010);
    const size_t backup_size = input.ConsumeBool() ? kImageSize : input.ConsumeIntegralInRange<size_t>(0, 0x8010);
    Image formatted{};
    pak_format_image(formatted);
    const auto start_from = [&](size_t length) {
        std::vector<uint8_t> bytes(length, 0);
        std::copy_n(formatted.begin(), std::min(length, formatted.size()), bytes.begin());
        return bytes;
    };
    std::vector<uint8_t> file = start_from(file_size);
    std::vector<uint8_t> backup = start_from(backup_size);
    while (input.remaining_bytes() > 0) {
        std::vector<uint8_t>& target = input.ConsumeBool() ? backup : file;
        if (target.empty()) continue;
        target[input.ConsumeIntegralInRange<size_t>(0, target.size() - 1)] = input.ConsumeIntegral<uint8_t>();
    }

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(), ec)) fs::remove_all(entry.path(), ec);
    const fs::path path = pak_file_path(0);
    if (has_file) platform::testing::write_file(path, file);
    if (has_backup) platform::testing::write_file(fs::path(path.string() + ".bak"), backup);

    pak_testing::reset();
    std::lock_guard lock(pak_mutex());
    pak_load_image(0);
    const Image& image = pak_image(0);
    if (image[0x101] != inode_checksum(image, 0x100)) std::abort();
    if (!pak_files_own_their_pages(image)) std::abort();
    if (has_file != fs::exists(path)) std::abort();
    if (has_file && platform::testing::file_bytes(path) != file) std::abort();
    // A whole file whose inode table checks and whose files own their pages is used exactly as it
    // stands; one whose files do not is kept beside before the save.
    bool kept_beside = has_file && file.size() < kImageSize;
    if (has_file && file.size() >= kImageSize) {
        Image as_read{};
        std::copy_n(file.begin(), kImageSize, as_read.begin());
        if (as_read[0x101] == inode_checksum(as_read, 0x100)) {
            if (pak_files_own_their_pages(as_read)) {
                if (image != as_read) std::abort();
            } else {
                kept_beside = true;
            }
        }
    }

    pak_save_image(0);
    if (pak_testing::save_pending(0)) std::abort();
    const std::vector<uint8_t> saved = platform::testing::file_bytes(path);
    if (saved.size() != image.size() || !std::equal(saved.begin(), saved.end(), image.begin())) std::abort();
    // A file that was not used as it stood is kept beside.
    if (kept_beside && platform::testing::file_bytes(path.string() + ".damaged") != file) std::abort();
    return 0;
}
