#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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
    : basePath(base),
      endIterator(std::make_shared<FileSystemDirectoryIterator>()),
      // A pack preloads thousands of small files: looking each up from the folder, not from the root,
      // and reading it straight into the caller's buffer keeps reading them close to what read(2)
      // alone costs. Without the folder every lookup fails, as it would by path.
      folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FileSystemDirectory::~FileSystemDirectory() {
    if (folder >= 0) ::close(folder);
}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemDirectory::begin() const {
    return std::make_shared<FileSystemDirectoryIterator>(basePath);
}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemDirectory::end() const { return endIterator; }

bool FileSystemDirectory::load(const std::string& path, void* data, size_t size) const {
    const int file = ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file, static_cast<char*>(data) + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(file);
    // A file shorter than asked would leave the caller decoding whatever the buffer held before.
    return done == size;
}

size_t FileSystemDirectory::getSize(const std::string& path) const {
    struct stat status {};
    if (::fstatat(folder, path.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<size_t>(status.st_size);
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
