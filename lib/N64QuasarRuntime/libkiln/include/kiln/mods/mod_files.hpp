// Reading the files of one mod, whatever shape it came in: a zip package on disk, a zip archive in
// memory, or an unpacked folder; and loading a mod's native library.
//
// Callers: opening a mod, the installer and the mod loader. A handle takes no lock and its zip reader
// is not safe for concurrent use, so its owner uses it from one thread at a time; different handles
// are independent. Files are named by their path relative to the mod's root, "/" as separator.
//
// Packages are outside input. Nothing here throws for a missing or broken file: the constructors
// report a ModOpenError, read_file reports `exists` false and the handle stays usable. A file larger
// than kMaxModFileSize, one whose memory cannot be had, a zip entry whose data or checksum is bad, and
// a path that leaves the mod (absolute, with a drive or server, or climbing with "..", as
// platform::is_contained_relative_path has it) all read as missing; the first two say so in the
// developer log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiln/mods/mod_records.hpp"
#include "platform/platform.hpp"

struct zip;
struct zip_source;

namespace kiln::mods {

// No file a mod carries (code, patches, thumbnails, sounds) comes near this.
constexpr size_t kMaxModFileSize = size_t{256} << 20;

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file; `exists` false and an empty result when it is missing or cannot be read.
    virtual std::vector<char> read_file(const std::string& path, bool& exists) = 0;
    virtual bool file_exists(const std::string& path) = 0;
};

// Entry names are compared byte for byte as stored: same case, "/" only, directory entries included.
// The handle compares the stored raw names itself, so a name holding a control byte is found as well
// (libzip's own lookup misses such names); of two entries with one name the first counts.
class ZipModFileHandle final : public ModFileHandle {
public:
    // Opens the package file. A small one is read whole and closed at once; a larger one stays open
    // for the handle's life. `error` receives Good, ReadError (the file cannot be opened) or
    // InvalidZip (no readable central directory).
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    // Over bytes that belong to the caller and must outlive the handle; `error` is Good or InvalidZip.
    ZipModFileHandle(std::span<const char> data, ModOpenError& error);
    ~ZipModFileHandle() override;
    ZipModFileHandle(const ZipModFileHandle&) = delete;
    ZipModFileHandle& operator=(const ZipModFileHandle&) = delete;

    std::vector<char> read_file(const std::string& path, bool& exists) override;
    bool file_exists(const std::string& path) override;
    // libzip's reason for InvalidZip ("Not a zip archive", ...); empty otherwise.
    const std::string& open_error_reason() const { return open_error; }

    // ---- Entries by index (the installer) -------------------------------------------------
    // Zero when the archive did not open.
    size_t entry_count() const;
    // The entry's stored name, raw; false when the archive cannot give it.
    bool entry_name(size_t index, std::string& name) const;
    // The first entry whose whole name equals `name` with ASCII letters compared without regard to
    // case, or -1.
    int64_t find_entry_ignoring_case(const std::string& name) const;
    // Streams the entry's bytes to `write` in order, chunk by chunk, each with its offset from the
    // entry's start. `write` returns the bytes it took; fewer than given stops the extraction. False
    // when the entry cannot be read, its data or checksum is bad, it is larger than kMaxModFileSize,
    // or a write fell short; what was written by then stays with the caller.
    using ChunkWriter = std::function<size_t(uint64_t offset, const void* data, size_t size)>;
    bool extract_entry(size_t index, const ChunkWriter& write);

private:
    void open_source(::zip_source* source, ModOpenError& error);
    // The index of the entry named exactly `path`, or -1.
    int64_t find_entry(const std::string& path) const;

    FILE* file = nullptr;        // owned by the archive once it is open
    std::vector<char> contents;  // the whole of a small package; the archive reads from it
    ::zip* archive = nullptr;
    std::string open_error;
    std::unordered_map<std::string, uint64_t> entries_by_name;  // raw stored name to entry index
};

class LooseModFileHandle final : public ModFileHandle {
public:
    // `error` receives Good, ReadError (the status cannot be read) or NotFileOrFolder.
    LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error);

    std::vector<char> read_file(const std::string& path, bool& exists) override;
    bool file_exists(const std::string& path) override;

private:
    std::filesystem::path root;
};

// A mod's native library. Its own dependencies are found beside it through the RUNPATH $ORIGIN
// that mod libraries are linked with, never through the current directory.
class NativeLibrary {
public:
    // Throws std::filesystem::filesystem_error only when the path cannot be made absolute.
    explicit NativeLibrary(const std::filesystem::path& path);

    platform::DynamicLibrary handle;  // not open when loading failed
    // The library's data export "kiln_api_version", or -1 when it has none; meaningful only when
    // the library loaded.
    int32_t api_version = -1;
};

}  // namespace kiln::mods
