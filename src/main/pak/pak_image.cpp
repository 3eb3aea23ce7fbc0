#include "pak/pak_image.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kiln/safe_file.hpp"
#include "kiln/save.hpp"
#include "platform/log.hpp"
#include "quasar/services.hpp"

namespace hmcf::pak {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSaveFailedText =
    "Failed to write the Controller Pak save file. Check your file permissions and whether the save folder has "
    "been moved to Dropbox or similar, as this can cause issues.";

struct PortState {
    Image image{};
    // The last save of this image failed (or has not happened since a failed one).
    bool save_pending = false;
    // Files read at load time but not used as they stood; each is copied beside itself before the
    // first save, because that save and the next replace the file and its backup.
    std::vector<fs::path> keep_before_save;
    // A file of keep_before_save could not be copied since the load, and the user was told which.
    bool keep_failure_reported = false;
    // What the failing save reports instead of the general text, when it has more to say.
    std::string save_failure_text;
};

// All pak state, guarded by `mutex`.
struct PakState {
    std::mutex mutex;
    std::array<PortState, kPortCount> ports;
    fs::path save_file_override;
};

PakState& state() {
    static PakState s;
    return s;
}

enum class ReadResult { Missing, Unreadable, Short, Full };

// A name that exists but cannot be looked at (a loop of links, a folder it may not enter) is there
// and unreadable, not missing: it may hold the user's saves.
bool is_there(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return (ec && ec != std::errc::no_such_file_or_directory) || fs::exists(status);
}

ReadResult read_image_file(const fs::path& path, Image& out) {
    if (!is_there(path)) return ReadResult::Missing;
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) return ReadResult::Unreadable;
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (in.gcount() != static_cast<std::streamsize>(out.size())) return ReadResult::Short;
    return ReadResult::Full;
}

using platform::log::Channel;

// A name beside `path` that no file has yet: "<name>.damaged", then "<name>.damaged2" and on.
fs::path free_damaged_name(const fs::path& path) {
    std::error_code ec;
    fs::path candidate = path;
    candidate += ".damaged";
    for (int n = 2; fs::exists(candidate, ec) && n < 1000; n++) {
        candidate = path;
        candidate += ".damaged" + std::to_string(n);
    }
    return candidate;
}

// Copies each file still to be kept beside itself; false when one of them could not be kept, so that
// nothing may be written over it. The user reads which file that is once per load, in place of the
// save failure's general text.
bool keep_damaged_files(PortState& port) {
    while (!port.keep_before_save.empty()) {
        const fs::path& file = port.keep_before_save.back();
        std::error_code ec;
        if (fs::exists(fs::symlink_status(file, ec))) {
            const fs::path kept = free_damaged_name(file);
            if (!fs::copy_file(file, kept, fs::copy_options::none, ec) || ec) {
                platform::log::error(Channel::Runtime, "Controller Pak: could not keep {} as {}: {}", file.string(),
                                     kept.string(), ec.message());
                if (!port.keep_failure_reported) {
                    port.keep_failure_reported = true;
                    port.save_failure_text = "Controller Pak file " + file.string() +
                                             " could not be used as it was, and a copy of it could not be kept as " +
                                             kept.string() +
                                             ", so it is not written over: the pak's changes stay unsaved.";
                }
                return false;
            }
            platform::log::warn(Channel::Runtime,
                                "Controller Pak file {} could not be used as it was; it is kept as {}.", file.string(),
                                kept.string());
        }
        port.keep_before_save.pop_back();
    }
    return true;
}

bool write_image(int port_index) {
    PortState& port = state().ports[static_cast<size_t>(port_index)];
    const fs::path path = pak_file_path(port_index);
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return false;
    if (!keep_damaged_files(port)) return false;
    std::ofstream out;
    kiln::open_temp_output_file(out, path, std::ios::out | std::ios::binary);
    if (!out.good()) return false;
    out.write(reinterpret_cast<const char*>(port.image.data()), static_cast<std::streamsize>(port.image.size()));
    out.close();
    if (!out.good()) return false;
    return kiln::commit_temp_output_file(path);
}

void save_port(int port_index) {
    PortState& port = state().ports[static_cast<size_t>(port_index)];
    port.save_pending = true;
    port.save_failure_text.clear();
    if (write_image(port_index)) {
        port.save_pending = false;
    } else {
        quasar::report_error(port.save_failure_text.empty() ? kSaveFailedText : port.save_failure_text.c_str());
    }
}

}  // namespace

std::mutex& pak_mutex() { return state().mutex; }

Image& pak_image(int port) { return state().ports[static_cast<size_t>(port)].image; }

uint16_t image_u16(const Image& image, size_t offset) {
    return static_cast<uint16_t>((image[offset] << 8) | image[offset + 1]);
}
void set_image_u16(Image& image, size_t offset, uint16_t value) {
    image[offset] = static_cast<uint8_t>(value >> 8);
    image[offset + 1] = static_cast<uint8_t>(value);
}
uint32_t image_u32(const Image& image, size_t offset) {
    return (static_cast<uint32_t>(image_u16(image, offset)) << 16) | image_u16(image, offset + 2);
}
void set_image_u32(Image& image, size_t offset, uint32_t value) {
    set_image_u16(image, offset, static_cast<uint16_t>(value >> 16));
    set_image_u16(image, offset + 2, static_cast<uint16_t>(value));
}

uint8_t inode_checksum(const Image& image, uint32_t page_offset) {
    uint32_t sum = 0;
    for (uint32_t i = page_offset + 2 * kFirstDataPage; i < page_offset + kPageSize; i++) sum += image[i];
    return static_cast<uint8_t>(sum);
}

void pak_update_inode_table(Image& image) {
    image[kInodePage] = 0;
    image[kInodePage + 1] = inode_checksum(image, kInodePage);
    std::copy_n(image.begin() + kInodePage, kPageSize, image.begin() + kInodeBackupPage);
}

namespace {

// The pages a file's chain reaches from `start`, up to where it ends or breaks (a link out of the data
// pages or to another bank, or back into itself). A broken chain still holds the pages it reached.
std::vector<uint32_t> pages_reached(const Image& image, uint16_t start) {
    std::vector<uint32_t> pages;
    std::array<bool, kPageCount> seen{};
    for (uint16_t value = start; value != kInodeLast;) {
        const uint32_t page = value & 0xFFu;
        if ((value >> 8) != 0 || page < kFirstDataPage || page >= kPageCount || seen[page]) break;
        seen[page] = true;
        pages.push_back(page);
        value = image_u16(image, kInodePage + 2 * page);
    }
    return pages;
}

bool entry_in_use(const Image& image, uint32_t entry) {
    const uint32_t at = kDirOffset + kDirEntrySize * entry;
    return image_u32(image, at) != 0 && image_u16(image, at + 4) != 0;
}

}  // namespace

bool pak_files_own_their_pages(const Image& image) {
    std::array<int, kPageCount> owner;
    owner.fill(-1);
    for (uint32_t entry = 0; entry < kDirEntryCount; entry++) {
        if (!entry_in_use(image, entry)) continue;
        for (uint32_t page : pages_reached(image, image_u16(image, kDirOffset + kDirEntrySize * entry + 6))) {
            if (image_u16(image, kInodePage + 2 * page) == kInodeFree || owner[page] >= 0) return false;
            owner[page] = static_cast<int>(entry);
        }
    }
    return true;
}

uint32_t pak_drop_unowned_files(Image& image) {
    // A file is kept only when every page its chain reaches is in use and reached by no other file:
    // otherwise a later allocation or deletion through one owner changes the other's data.
    std::array<std::vector<uint32_t>, kDirEntryCount> reached;
    std::array<uint32_t, kPageCount> owners{};
    for (uint32_t entry = 0; entry < kDirEntryCount; entry++) {
        if (!entry_in_use(image, entry)) continue;
        reached[entry] = pages_reached(image, image_u16(image, kDirOffset + kDirEntrySize * entry + 6));
        for (uint32_t page : reached[entry]) owners[page]++;
    }
    uint32_t dropped = 0;
    bool inodes_changed = false;
    for (uint32_t entry = 0; entry < kDirEntryCount; entry++) {
        const bool owns_its_pages = std::all_of(reached[entry].begin(), reached[entry].end(), [&](uint32_t page) {
            return owners[page] == 1 && image_u16(image, kInodePage + 2 * page) != kInodeFree;
        });
        if (owns_its_pages) continue;
        // The pages it reached belong to no file that stays (any other file reaching one is dropped
        // too), so they are free again; the file itself survives in the kept copy of the pak.
        for (uint32_t page : reached[entry]) {
            if (image_u16(image, kInodePage + 2 * page) == kInodeFree) continue;
            set_image_u16(image, kInodePage + 2 * page, kInodeFree);
            inodes_changed = true;
        }
        std::fill_n(image.begin() + kDirOffset + kDirEntrySize * entry, kDirEntrySize, uint8_t{0});
        dropped++;
    }
    if (inodes_changed) pak_update_inode_table(image);
    return dropped;
}

void pak_format_image(Image& image) {
    std::fill(image.begin() + 0x40, image.end(), uint8_t{0});
    image[0] = 0x81;
    for (uint8_t i = 1; i < 0x20; i++) image[i] = i;

    std::array<uint8_t, 32> id{};
    std::fill_n(id.begin(), 4, uint8_t{0xFF});
    id[4] = 'H';
    id[5] = 'M';
    id[6] = 'C';
    id[7] = 'F';
    id[24] = 0x00;
    id[25] = 0x01;
    id[26] = 1;  // banks
    id[27] = 0;  // version
    uint32_t sum = 0;
    for (size_t i = 0; i < 28; i += 2) sum += static_cast<uint32_t>((id[i] << 8) | id[i + 1]);
    const uint16_t checksum_a = static_cast<uint16_t>(sum);
    const uint16_t checksum_b = static_cast<uint16_t>(0xFFF2 - checksum_a);
    id[28] = static_cast<uint8_t>(checksum_a >> 8);
    id[29] = static_cast<uint8_t>(checksum_a);
    id[30] = static_cast<uint8_t>(checksum_b >> 8);
    id[31] = static_cast<uint8_t>(checksum_b);
    for (size_t at : {0x20, 0x60, 0x80, 0xC0}) std::copy(id.begin(), id.end(), image.begin() + at);

    for (uint32_t page = kFirstDataPage; page < kPageCount; page++)
        set_image_u16(image, kInodePage + 2 * page, kInodeFree);
    pak_update_inode_table(image);
}

fs::path pak_file_path(int port) {
    const fs::path save = state().save_file_override.empty() ? kiln::get_save_file_path() : state().save_file_override;
    if (save.empty()) return {};
    return save.parent_path() / (save.stem().string() + "_pak" + std::to_string(port + 1) + ".mpk");
}

void pak_load_image(int port_index) {
    PortState& port = state().ports[static_cast<size_t>(port_index)];
    if (port.save_pending) {
        // The image holds changes its file lacks: it is newer than anything on disk.
        save_port(port_index);
        if (port.save_pending) return;
    }
    port.keep_before_save.clear();
    port.keep_failure_reported = false;
    const fs::path path = pak_file_path(port_index);
    if (path.empty()) {
        pak_format_image(port.image);
        return;
    }
    const fs::path backup = kiln::backup_file_path(path);

    // The file, and its backup when the file cannot be read or is cut short; the first one that
    // holds a whole image is used. Each file that is not used is named once, with what is used instead.
    const fs::path* source = nullptr;
    for (const fs::path* candidate : {&path, &backup}) {
        const ReadResult result = read_image_file(*candidate, port.image);
        if (result == ReadResult::Full) {
            source = candidate;
            break;
        }
        if (result == ReadResult::Missing) continue;
        port.keep_before_save.push_back(*candidate);
        const bool backup_follows = candidate == &path && is_there(backup);
        const char* problem = result == ReadResult::Short ? "is shorter than 32 KB" : "could not be read";
        if (backup_follows) {
            platform::log::warn(Channel::Runtime, "Controller Pak file {} {}; trying its backup {}.",
                                candidate->string(), problem, backup.string());
        } else {
            platform::log::warn(Channel::Runtime, "Controller Pak file {} {}; using a freshly formatted pak instead.",
                                candidate->string(), problem);
        }
    }
    if (source == nullptr) {
        pak_format_image(port.image);
        return;
    }

    Image& image = port.image;
    if (image[kInodePage + 1] != inode_checksum(image, kInodePage)) {
        if (image[kInodeBackupPage + 1] == inode_checksum(image, kInodeBackupPage)) {
            std::copy_n(image.begin() + kInodeBackupPage, kPageSize, image.begin() + kInodePage);
        } else {
            platform::log::warn(Channel::Runtime, "Controller Pak file {} has a bad inode checksum; repairing it.",
                                source->string());
            port.keep_before_save.push_back(*source);
            pak_update_inode_table(image);
        }
    }
    if (const uint32_t dropped = pak_drop_unowned_files(image); dropped > 0) {
        platform::log::warn(Channel::Runtime,
                            "Controller Pak file {} lists {} file(s) on pages that are free or belong to another "
                            "file; they are left out.",
                            source->string(), dropped);
        if (port.keep_before_save.empty() || port.keep_before_save.back() != *source)
            port.keep_before_save.push_back(*source);
    }
}

void pak_save_image(int port) {
    save_port(port);
    // A passing failure of another port's earlier save is made good now.
    for (int other = 0; other < kPortCount; other++) {
        if (other != port && state().ports[static_cast<size_t>(other)].save_pending) save_port(other);
    }
}

void pak_save_pending_images() {
    // Polled rather than a timed lock, which the thread checker cannot follow.
    std::unique_lock lock(pak_mutex(), std::defer_lock);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!lock.try_lock() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!lock.owns_lock()) {
        platform::log::error(platform::log::Channel::Runtime,
                             "Controller Pak: still in use at the end; unsaved changes stay unsaved");
        return;
    }
    for (int port = 0; port < kPortCount; port++) {
        if (state().ports[static_cast<size_t>(port)].save_pending) save_port(port);
    }
}

namespace pak_testing {
void set_save_file_path(const fs::path& path) { state().save_file_override = path; }
void reset() {
    std::lock_guard lock(pak_mutex());
    for (PortState& port : state().ports) port = PortState{};
}
bool save_pending(int port) { return state().ports[static_cast<size_t>(port)].save_pending; }
}  // namespace pak_testing

}  // namespace hmcf::pak
