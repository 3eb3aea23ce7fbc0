#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>
#include <zip.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // for ZSTD_d_stableOutBuffer: decode straight into the caller's buffer
#include <zstd.h>

#include "Lumo/file_system.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"

namespace Lumo {
namespace {

using platform::log::Channel;

enum class FileSystemZipCompression : uint32_t { Stored = 0, Deflate = 1, Zstd = 2 };

struct FileSystemZipEntry {
    zip_uint64_t index = 0;  // in the archive's central directory
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    FileSystemZipCompression compression = FileSystemZipCompression::Stored;
};

using EntryMap = std::unordered_map<std::string, FileSystemZipEntry>;

class FileSystemZipIterator final : public FileSystemIteratorImplementation {
public:
    explicit FileSystemZipIterator(EntryMap::const_iterator position) : position_(position) {}
    const std::string& path() override { return position_->first; }
    void next() override { ++position_; }
    bool equals(const FileSystemIteratorImplementation& other) const override {
        const auto* that = dynamic_cast<const FileSystemZipIterator*>(&other);
        return that && position_ == that->position_;
    }

private:
    EntryMap::const_iterator position_;
};

zip_t* open_archive(const platform::MappedFile& file) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(file.data(), file.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (source && !archive) zip_source_free(source);
    zip_error_fini(&error);
    return archive;
}

// Reads exactly `size` bytes of an opened entry, then makes sure nothing follows: reaching the end is
// also what makes the archive compare the checksum of stored and deflated data.
bool read_exactly(zip_file_t* file, uint8_t* out, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        const zip_int64_t got = zip_fread(file, out + done, size - done);
        if (got <= 0) return false;
        done += static_cast<uint64_t>(got);
    }
    uint8_t extra = 0;
    return zip_fread(file, &extra, 1) == 0;
}

// Decoders and the compressed-bytes chunk, kept per thread: the stream workers load one image after
// another, and fresh ones per load would cost allocations and page faults every time.
struct Decoders {
    static constexpr size_t kChunkSize = 256u << 10;
    ZSTD_DCtx* zstd = nullptr;
    z_stream inflater{};
    bool inflaterReady = false;
    std::vector<uint8_t> chunk;

    Decoders() {
        zstd = ZSTD_createDCtx();
        inflaterReady = inflateInit2(&inflater, -MAX_WBITS) == Z_OK;
        chunk.resize(kChunkSize);
    }
    ~Decoders() {
        ZSTD_freeDCtx(zstd);
        if (inflaterReady) inflateEnd(&inflater);
    }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;
};

// Decodes an entry opened raw (compressed bytes) chunk by chunk straight into `out`, checking the CRC-32
// of each decoded piece while it is still in cache. True only for exactly `size` bytes, a finished
// stream with nothing after it, and a matching CRC.
bool decode_compressed(zip_file_t* file, FileSystemZipCompression compression, uint8_t* out, uint64_t size,
                       uint32_t expectedCrc) {
    thread_local Decoders decoders;
    const bool isZstd = compression == FileSystemZipCompression::Zstd;
    if (isZstd) {
        if (!decoders.zstd) return false;
        ZSTD_DCtx_reset(decoders.zstd, ZSTD_reset_session_and_parameters);
        ZSTD_DCtx_setParameter(decoders.zstd, ZSTD_d_stableOutBuffer, 1);
    } else {
        if (!decoders.inflaterReady || inflateReset(&decoders.inflater) != Z_OK) return false;
    }
    uLong crc = crc32_z(0, nullptr, 0);
    uint64_t produced = 0;
    bool finished = false;
    for (;;) {
        const zip_int64_t got = zip_fread(file, decoders.chunk.data(), decoders.chunk.size());
        if (got < 0) return false;
        if (got == 0) break;
        if (finished) return false;  // bytes after the end of the stream
        const auto available = static_cast<size_t>(got);
        if (isZstd) {
            ZSTD_inBuffer in{decoders.chunk.data(), available, 0};
            ZSTD_outBuffer output{out, static_cast<size_t>(size), static_cast<size_t>(produced)};
            while (in.pos < in.size) {
                const size_t before = output.pos;
                const size_t consumed = in.pos;
                const size_t result = ZSTD_decompressStream(decoders.zstd, &output, &in);
                if (ZSTD_isError(result)) return false;
                crc = crc32_z(crc, out + before, output.pos - before);
                // A finished frame may be followed by another one, as in any Zstandard stream.
                finished = result == 0;
                if (output.pos == before && in.pos == consumed) return false;  // output full, input left
            }
            produced = output.pos;
        } else {
            z_stream& stream = decoders.inflater;
            stream.next_in = decoders.chunk.data();
            stream.avail_in = static_cast<uInt>(available);
            while (stream.avail_in > 0 && !finished) {
                const uint64_t room = std::min<uint64_t>(size - produced, uInt(-1));
                stream.next_out = out + produced;
                stream.avail_out = static_cast<uInt>(room);
                const int status = inflate(&stream, Z_NO_FLUSH);
                const uint64_t written = room - stream.avail_out;
                crc = crc32_z(crc, out + produced, written);
                produced += written;
                if (status == Z_STREAM_END) {
                    finished = true;
                } else if (status != Z_OK || (written == 0 && room == 0)) {
                    return false;
                }
            }
            if (finished && stream.avail_in > 0) return false;
        }
    }
    return finished && produced == size && crc == expectedCrc;
}

}  // namespace

struct FileSystemZip::Implementation {
    EntryMap entries;
    std::shared_ptr<FileSystemZipIterator> endIterator;
    std::filesystem::path zipPath;
    platform::MappedFile mappedFile;
    std::string basePath;
    bool valid = false;
    // Readers of the mapping; a libzip archive serves one reader at a time, so concurrent loads each
    // take their own and give it back.
    std::mutex poolMutex;
    std::vector<zip_t*> idleArchives;

    ~Implementation() {
        for (zip_t* archive : idleArchives) zip_discard(archive);
    }

    zip_t* acquire() {
        {
            std::lock_guard lock(poolMutex);
            if (!idleArchives.empty()) {
                zip_t* archive = idleArchives.back();
                idleArchives.pop_back();
                return archive;
            }
        }
        return open_archive(mappedFile);
    }

    void release(zip_t* archive) {
        std::lock_guard lock(poolMutex);
        idleArchives.push_back(archive);
    }
};

std::unique_ptr<FileSystemZip> FileSystemZip::open(const std::filesystem::path& zipPath, const std::string& basePath) {
    auto impl = std::make_unique<Implementation>();
    impl->zipPath = zipPath;
    impl->basePath = basePath.empty() ? std::string() : basePath + "/";
    if (!impl->mappedFile.open(zipPath)) return nullptr;
    zip_t* archive = open_archive(impl->mappedFile);
    if (!archive) return nullptr;
    impl->valid = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 || !stat.name) {
            impl->valid = false;
            break;
        }
        std::string name = stat.name;
        if (!name.empty() && name.back() == '/') continue;  // a directory entry
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        if (!impl->basePath.empty()) {
            if (name.compare(0, impl->basePath.size(), impl->basePath) != 0) continue;
            name.erase(0, impl->basePath.size());
        }
        FileSystemZipEntry entry;
        switch (stat.comp_method) {
            case ZIP_CM_STORE:
                entry.compression = FileSystemZipCompression::Stored;
                break;
            case ZIP_CM_DEFLATE:
                entry.compression = FileSystemZipCompression::Deflate;
                break;
            case 93:  // Zstandard
                entry.compression = FileSystemZipCompression::Zstd;
                break;
            default:
                continue;
        }
        if (stat.size > kMaxPackEntrySize) {
            platform::log::warn(Channel::Render,
                                "Pack {} entry {} has {} bytes, more than a pack entry may have; it is left out",
                                zipPath.string(), name, stat.size);
            continue;
        }
        entry.index = static_cast<zip_uint64_t>(i);
        entry.compressedSize = stat.comp_size;
        entry.uncompressedSize = stat.size;
        entry.crc32 = stat.crc;
        impl->entries[name] = entry;
    }
    const bool valid = impl->valid;
    impl->idleArchives.push_back(archive);
    if (!valid) return nullptr;
    impl->endIterator = std::make_shared<FileSystemZipIterator>(impl->entries.cend());
    return std::unique_ptr<FileSystemZip>(new FileSystemZip(std::move(impl)));
}

FileSystemZip::FileSystemZip(std::unique_ptr<Implementation> implementation) : impl(std::move(implementation)) {}

FileSystemZip::~FileSystemZip() = default;

std::shared_ptr<FileSystemIteratorImplementation> FileSystemZip::begin() const {
    return std::make_shared<FileSystemZipIterator>(impl->entries.cbegin());
}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemZip::end() const { return impl->endIterator; }

bool FileSystemZip::load(const std::string& path, void* data, size_t size) const {
    const auto found = impl->entries.find(path);
    if (found == impl->entries.end()) return false;
    const FileSystemZipEntry& entry = found->second;
    if (size < entry.uncompressedSize) return false;
    // Compressed bytes are read from the file itself, so a central directory claiming more of them
    // than the file holds is lying, and nothing is sized from the claim.
    if (entry.compressedSize > impl->mappedFile.size()) return false;
    zip_t* archive = impl->acquire();
    if (!archive) return false;
    bool good = false;
    auto* out = static_cast<uint8_t*>(data);
    if (entry.compression == FileSystemZipCompression::Stored) {
        if (zip_file_t* file = zip_fopen_index(archive, entry.index, 0)) {
            good = read_exactly(file, out, entry.uncompressedSize);
            if (zip_fclose(file) != 0) good = false;
        }
    } else if (zip_file_t* file = zip_fopen_index(archive, entry.index, ZIP_FL_COMPRESSED)) {
        // Decoded here rather than by the archive, which cannot decode Zstandard and inflates deflate
        // through small buffers; both go straight into the caller's buffer.
        try {
            good = decode_compressed(file, entry.compression, out, entry.uncompressedSize, entry.crc32);
        } catch (const std::bad_alloc&) {
            platform::log::warn(Channel::Render, "No memory to read pack entry {}", path);
        }
        zip_fclose(file);
    }
    impl->release(archive);
    return good;
}

size_t FileSystemZip::getSize(const std::string& path) const {
    const auto found = impl->entries.find(path);
    return found == impl->entries.end() ? 0 : static_cast<size_t>(found->second.uncompressedSize);
}

bool FileSystemZip::exists(const std::string& path) const { return impl->entries.contains(path); }

std::string FileSystemZip::makeCanonical(const std::string& path) const { return path; }

}  // namespace Lumo
