/*
 * Maps a whole file read-only and owns both the descriptor and the mapping until close or
 * destruction. Reopening drops the earlier file first, and a failed open leaves the object closed.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/log.hpp"
#include "platform/platform.hpp"

namespace platform {

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const std::filesystem::path& path) {
    close();
    file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file_ < 0) {
        log::error(log::Channel::Platform, "open for {} failed with error {}.", path.string(), errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file_, &info) != 0) {
        log::error(log::Channel::Platform, "fstat failed with error {}.", errno);
        close();
        return false;
    }
    size_ = static_cast<size_t>(info.st_size);
    void* view = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file_, 0);
    if (view == MAP_FAILED) {
        log::error(log::Channel::Platform, "mmap failed with error {}.", errno);
        close();
        return false;
    }
    // Set only once mmap has succeeded, so close never passes MAP_FAILED to munmap.
    view_ = view;
    return true;
}

void MappedFile::close() {
    // Needs the size_ of the mapping, so the fields are reset after both releases. That reset also
    // makes a second close harmless.
    if (view_) ::munmap(view_, size_);
    if (file_ >= 0) ::close(file_);
    view_ = nullptr;
    file_ = -1;
    size_ = 0;
}

}  // namespace platform
