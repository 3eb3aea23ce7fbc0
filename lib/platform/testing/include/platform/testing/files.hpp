// Folders and files for tests that read and write real files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

// A new, empty folder below the system's temporary folder, removed with everything in it when the
// object goes away, also after a test took permissions away inside it.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "hm_test");  // throws when no folder can be made
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The whole file; empty when it cannot be opened.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path);
// The whole file; nothing when it cannot be opened.
std::optional<std::string> file_text(const std::filesystem::path& path);

// Replaces the file with these bytes, creating missing folders; throws when that fails.
void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace platform::testing
