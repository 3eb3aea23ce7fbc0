/*
 * Gives tests a scratch folder that cleans up after itself, and helpers that read and write whole
 * files. Reading reports a file that cannot be opened through the return value, while writing
 * throws, so a test cannot go on with a file that was not written.
 */
#include "platform/testing/files.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>

namespace platform::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, which then
    // holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Failed to make a folder like " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // Tests take write and search permissions away to make writes fail; give them back so that
    // everything can go.
    std::error_code ec;
    // The calls here take an error_code because a destructor must not throw; when one fails,
    // something may stay on disk.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Each folder is opened up when it is reached, before the walk goes into it.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Kept apart from ec, which ends the loop: one entry that cannot be changed must not stop
        // the walk.
        std::error_code entry_ec;
        // is_directory follows links, so without the second test a link could change the
        // permissions of a folder outside this one.
        if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entry_ec);
        }
    }
    fs::remove_all(path_, ec);
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view text) {
    // A bare file name has an empty parent path, and there is nothing to create for it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered bytes may reach the disk only on close, so the check for failure has to come after
    // it.
    out.close();
    if (!out) throw std::runtime_error("Failed to write " + path.string());
}

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace platform::testing
