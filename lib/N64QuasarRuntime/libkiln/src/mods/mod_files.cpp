#include "kiln/mods/mod_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace kiln::mods {
namespace {

using platform::log::Channel;

// Packages up to this size are read into memory whole when opened.
constexpr size_t kWholeReadLimit = size_t{64} << 10;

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

namespace {

// Entries up to this size, of a package held in memory, are inflated in one call.
constexpr uint64_t kOneCallInflateLimit = uint64_t{1} << 20;

// One inflate state per thread, reset for each entry: libzip makes a state (7 KB) and a window
// (32 KB) for every entry it opens, and a scan of a mods folder opens two per package. Inflating
// an entry whole in one call never needs the window.
class Inflater {
public:
    Inflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // True when `compressed` is exactly one raw deflate stream of exactly `out.size()` bytes.
    bool inflate_exactly(const std::vector<char>& compressed, std::vector<char>& out) {
        if (!ready_ || compressed.empty() || out.empty() || inflateReset(&stream_) != Z_OK) return false;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        stream_.avail_in = static_cast<uInt>(compressed.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        return inflate(&stream_, Z_FINISH) == Z_STREAM_END && stream_.avail_in == 0 && stream_.avail_out == 0;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// The entry's raw bytes, inflated here into `bytes` (already of the entry's size); false whenever
// this is not a plain deflated entry that comes out whole and matches its checksum, and the caller
// then reads it through libzip as ever, which tells what is wrong with it.
bool inflate_in_one_call(zip_t* archive, uint64_t index, const zip_stat_t& stat, std::vector<char>& bytes) {
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
    if ((stat.valid & needed) != needed || stat.comp_method != ZIP_CM_DEFLATE ||
        stat.encryption_method != ZIP_EM_NONE || stat.size == 0 || stat.size > kOneCallInflateLimit ||
        stat.comp_size == 0 || stat.comp_size > 2 * kOneCallInflateLimit) {
        return false;
    }
    thread_local std::vector<char> compressed;
    compressed.resize(static_cast<size_t>(stat.comp_size));
    zip_file_t* entry = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (!entry) return false;
    char extra = 0;
    bool good = zip_fread(entry, compressed.data(), compressed.size()) == static_cast<zip_int64_t>(compressed.size()) &&
                zip_fread(entry, &extra, 1) == 0;
    if (zip_fclose(entry) != 0) good = false;
    thread_local Inflater inflater;
    return good && inflater.inflate_exactly(compressed, bytes) &&
           crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())) == stat.crc;
}

// The whole of a package no larger than kWholeReadLimit, read with the fewest calls; false for a
// larger one or when reading fails, and the file path then reads it as before.
bool read_small_package(const std::filesystem::path& path, std::vector<char>& contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
                 static_cast<uint64_t>(info.st_size) <= kWholeReadLimit;
    if (whole) {
        contents.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < contents.size()) {
            const ssize_t got = ::read(fd, contents.data() + done, contents.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        whole = done == contents.size();
    }
    ::close(fd);
    if (!whole) contents = {};
    return whole;
}

}  // namespace

ZipModFileHandle::ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error) {
    // Reading a file entry by entry costs a seek per read; most packages are small enough to take
    // in one read and then hold no descriptor open.
    if (read_small_package(path, contents)) {
        zip_error_t zip_error;
        zip_error_init(&zip_error);
        zip_source_t* source = zip_source_buffer_create(contents.data(), contents.size(), 0, &zip_error);
        if (!source) open_error = zip_error_strerror(&zip_error);
        zip_error_fini(&zip_error);
        if (!source) {
            error = ModOpenError::InvalidZip;
            return;
        }
        open_source(source, error);
        return;
    }
    file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = ModOpenError::ReadError;
        return;
    }
    zip_error_t zip_error;
    zip_error_init(&zip_error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &zip_error);
    if (!source) open_error = zip_error_strerror(&zip_error);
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
    if (!source) open_error = zip_error_strerror(&zip_error);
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
    if (!archive) open_error = zip_error_strerror(&zip_error);
    zip_error_fini(&zip_error);
    if (!archive) {
        zip_source_free(source);
        error = ModOpenError::InvalidZip;
        return;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (name != nullptr) entries_by_name.try_emplace(name, static_cast<uint64_t>(index));
    }
    error = ModOpenError::Good;
}

int64_t ZipModFileHandle::find_entry(const std::string& path) const {
    // Stored names end at their first NUL, so a path holding one finds nothing.
    const auto found = entries_by_name.find(path);
    return found == entries_by_name.end() ? -1 : static_cast<int64_t>(found->second);
}

ZipModFileHandle::~ZipModFileHandle() {
    if (archive) zip_discard(archive);
    if (file) std::fclose(file);
}

bool ZipModFileHandle::file_exists(const std::string& path) { return find_entry(path) >= 0; }

std::vector<char> ZipModFileHandle::read_file(const std::string& path, bool& exists) {
    exists = false;
    const int64_t index = find_entry(path);
    if (index < 0) return {};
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
    if (!contents.empty() && stat.size > 0 && stat.size <= kOneCallInflateLimit) {
        std::vector<char> whole;
        try {
            whole.resize(static_cast<size_t>(stat.size));
        } catch (const std::bad_alloc&) {
            whole = {};
        }
        if (!whole.empty() && inflate_in_one_call(archive, static_cast<uint64_t>(index), stat, whole)) {
            exists = true;
            return whole;
        }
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

size_t ZipModFileHandle::entry_count() const {
    if (!archive) return 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    return count < 0 ? 0 : static_cast<size_t>(count);
}

bool ZipModFileHandle::entry_name(size_t index, std::string& name) const {
    if (index >= entry_count()) return false;
    const char* stored = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (stored == nullptr) return false;
    name = stored;
    return true;
}

int64_t ZipModFileHandle::find_entry_ignoring_case(const std::string& name) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto same = [&](const std::string& stored) {
        return stored.size() == name.size() && std::equal(stored.begin(), stored.end(), name.begin(),
                                                          [&](char a, char b) { return lower(a) == lower(b); });
    };
    // The map keeps one index per name; the lowest matching index is the first entry in the archive.
    int64_t first = -1;
    for (const auto& [stored, index] : entries_by_name) {
        if (same(stored) && (first < 0 || index < static_cast<uint64_t>(first))) first = static_cast<int64_t>(index);
    }
    return first;
}

bool ZipModFileHandle::extract_entry(size_t index, const ChunkWriter& write) {
    if (index >= entry_count()) return false;
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) return false;
    std::vector<char> chunk(size_t{64} << 10);
    uint64_t offset = 0;
    bool good = true;
    for (;;) {
        const zip_int64_t got = zip_fread(entry, chunk.data(), chunk.size());
        if (got == 0) break;
        if (got < 0 || offset + static_cast<uint64_t>(got) > kMaxModFileSize) {
            good = false;
            break;
        }
        const size_t size = static_cast<size_t>(got);
        if (write(offset, chunk.data(), size) != size) {
            good = false;
            break;
        }
        offset += size;
    }
    // Closing after the last byte is where the archive compares the entry's checksum.
    if (zip_fclose(entry) != 0) good = false;
    return good;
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
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank while being read would otherwise keep zeros in its tail and pass for whole.
    if (static_cast<size_t>(in.gcount()) != bytes.size()) {
        platform::log::warn(Channel::Mods, "Mod file {} gave fewer than its {} bytes; reading it as missing", path,
                            bytes.size());
        return {};
    }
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
