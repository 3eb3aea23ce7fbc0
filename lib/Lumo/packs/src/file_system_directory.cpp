#include <fstream>
#include <system_error>

#include "Lumo/file_system.hpp"

namespace Lumo {
namespace {

namespace fs = std::filesystem;

std::string to_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

class FileSystemDirectoryIterator final : public FileSystemIteratorImplementation {
public:
    FileSystemDirectoryIterator() = default;
    explicit FileSystemDirectoryIterator(const fs::path& base) : iterator(base), basePath(base) { skip_to_file(); }

    const std::string& path() override {
        if (!cachedPathValid) {
            cachedPath = to_utf8(fs::relative(iterator->path(), basePath));
            cachedPathValid = true;
        }
        return cachedPath;
    }

    void next() override {
        cachedPathValid = false;
        ++iterator;
        skip_to_file();
    }

    bool equals(const FileSystemIteratorImplementation& other) const override {
        const auto* that = dynamic_cast<const FileSystemDirectoryIterator*>(&other);
        return that && iterator == that->iterator;
    }

private:
    // Only regular files are listed (links followed); directories and anything else are walked past.
    void skip_to_file() {
        while (iterator != fs::recursive_directory_iterator() && !fs::is_regular_file(iterator->status())) ++iterator;
    }

    fs::recursive_directory_iterator iterator;
    fs::path basePath;
    std::string cachedPath;
    bool cachedPathValid = false;
};

}  // namespace

FileSystemDirectory::FileSystemDirectory(const fs::path& base)
    : basePath(base), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemDirectory::begin() const {
    return std::make_shared<FileSystemDirectoryIterator>(basePath);
}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemDirectory::end() const { return endIterator; }

bool FileSystemDirectory::load(const std::string& path, void* data, size_t size) const {
    std::ifstream in(basePath / from_utf8(path), std::ios::binary);
    if (!in) return false;
    in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    // A file shorter than asked would leave the caller decoding whatever the buffer held before.
    return static_cast<size_t>(in.gcount()) == size;
}

size_t FileSystemDirectory::getSize(const std::string& path) const {
    std::error_code ec;
    const auto size = fs::file_size(basePath / from_utf8(path), ec);
    return ec ? 0 : static_cast<size_t>(size);
}

bool FileSystemDirectory::exists(const std::string& path) const {
    if (path.empty()) return false;
    return fs::exists(basePath / from_utf8(path));
}

std::string FileSystemDirectory::makeCanonical(const std::string& path) const {
    std::error_code ec;
    const fs::path canonical = fs::canonical(basePath / from_utf8(path), ec);
    if (ec) return {};
    const fs::path relative = fs::relative(canonical, basePath, ec);
    if (ec) return {};
    return to_utf8(relative);
}

}  // namespace Lumo
