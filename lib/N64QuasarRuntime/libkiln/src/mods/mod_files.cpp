#include "kiln/mods/mod_files.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>
#include <zip.h>

#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace kiln::mods {
namespace {

using platform::log::Channel;

// Memory for one file, or nothing (said in the log) when it is too large or cannot be had.
bool make_buffer(std::vector<char>& buffer, uint64_t size, const std::string& path) {
    if (size > kMaxModFileSize) {
        platform::log::warn(Channel::Mods,
                            "Mod file {} has {} bytes, more than the {} a mod file may have; reading it as missing",
                            path, size, kMaxModFileSize);
        return false;
    }
    try {
        buffer.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        platform::log::warn(Channel::Mods, "No memory for the {} bytes of mod file {}; reading it as missing", size,
                            path);
        return false;
    }
    return true;
}

}  // namespace

// ---- Zip --------------------------------------------------------------------------------------

ZipModFileHandle::ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error) {
    file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = ModOpenError::ReadError;
        return;
    }
    zip_error_t zip_error;
    zip_error_init(&zip_error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &zip_error);
    zip_error_fini(&zip_error);
    if (!source) {
        error = ModOpenError::InvalidZip;
        return;
    }
    file = nullptr;  // the source closes it
    open_source(source, error);
}

ZipModFileHandle::ZipModFileHandle(std::span<const char> data, ModOpenError& error) {
    zip_error_t zip_error;
    zip_error_init(&zip_error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &zip_error);
    zip_error_fini(&zip_error);
    if (!source) {
        error = ModOpenError::InvalidZip;
        return;
    }
    open_source(source, error);
}

void ZipModFileHandle::open_source(zip_source_t* source, ModOpenError& error) {
    zip_error_t zip_error;
    zip_error_init(&zip_error);
    archive = zip_open_from_source(source, ZIP_RDONLY, &zip_error);
    zip_error_fini(&zip_error);
    if (!archive) {
        zip_source_free(source);
        error = ModOpenError::InvalidZip;
        return;
    }
    error = ModOpenError::Good;
}

ZipModFileHandle::~ZipModFileHandle() {
    if (archive) zip_discard(archive);
    if (file) std::fclose(file);
}

bool ZipModFileHandle::file_exists(const std::string& path) {
    // A name with a NUL in it would be cut short and could find another entry.
    if (!archive || path.find('\0') != std::string::npos) return false;
    return zip_name_locate(archive, path.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::vector<char> ZipModFileHandle::read_file(const std::string& path, bool& exists) {
    exists = false;
    if (!file_exists(path)) return {};
    const zip_int64_t index = zip_name_locate(archive, path.c_str(), ZIP_FL_ENC_RAW);
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return {};
    }
    if (stat.size > kMaxModFileSize) {
        platform::log::warn(Channel::Mods,
                            "Mod file {} has {} bytes, more than the {} a mod file may have; reading it as missing",
                            path, stat.size, kMaxModFileSize);
        return {};
    }
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!entry) return {};
    // The recorded size is the archive's claim, not a fact: memory grows with the bytes that
    // actually come out, so a few bytes claiming a huge entry cost nothing.
    std::vector<char> bytes;
    const size_t size = static_cast<size_t>(stat.size);
    size_t done = 0;
    bool good = true;
    while (done < size) {
        if (done == bytes.size()) {
            const size_t grown = std::min(size, std::max(done * 2, size_t{1} << 20));
            if (!make_buffer(bytes, grown, path)) {
                good = false;
                break;
            }
        }
        const zip_int64_t got = zip_fread(entry, bytes.data() + done, bytes.size() - done);
        if (got <= 0) {
            good = false;
            break;
        }
        done += static_cast<size_t>(got);
    }
    // Reading on to the end makes the archive compare the entry's checksum; a longer entry than
    // recorded is as broken as a shorter one.
    char extra = 0;
    if (good && zip_fread(entry, &extra, 1) != 0) good = false;
    if (zip_fclose(entry) != 0) good = false;
    if (!good) return {};
    exists = true;
    return bytes;
}

// ---- Folder -----------------------------------------------------------------------------------

LooseModFileHandle::LooseModFileHandle(const std::filesystem::path& root_path, ModOpenError& error) : root(root_path) {
    std::error_code ec;
    const auto status = std::filesystem::status(root, ec);
    if (ec) {
        error = ModOpenError::ReadError;
    } else if (!std::filesystem::is_directory(status)) {
        error = ModOpenError::NotFileOrFolder;
    } else {
        error = ModOpenError::Good;
    }
}

bool LooseModFileHandle::file_exists(const std::string& path) {
    if (!platform::is_contained_relative_path(path)) return false;
    std::error_code ec;
    const auto status = std::filesystem::status(root / path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::vector<char> LooseModFileHandle::read_file(const std::string& path, bool& exists) {
    exists = false;
    if (!file_exists(path)) return {};
    std::ifstream in(root / path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) return {};
    std::vector<char> bytes;
    if (!make_buffer(bytes, static_cast<uint64_t>(size), path)) return {};
    // A file that shrank while being read keeps zeros in its tail.
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    exists = true;
    return bytes;
}

// ---- Native library ---------------------------------------------------------------------------

NativeLibrary::NativeLibrary(const std::filesystem::path& path) : handle(std::filesystem::absolute(path)) {
    if (!handle.is_open()) return;
    const void* version = handle.symbol("kiln_api_version");
    if (!version) return;
    uint32_t value = 0;
    std::memcpy(&value, version, sizeof(value));
    api_version = static_cast<int32_t>(value);
}

}  // namespace kiln::mods
