// Reading a 4 MiB pack entry through the zip file system against the bare work it cannot avoid:
// copying (stored), inflating (deflate) or decoding (Zstandard) the bytes and checking their CRC-32.
// The file-system cases should stay within 1.25x of their <case>_baseline.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>
#include <zstd.h>

#include <benchmark/benchmark.h>

#include "Lumo/file_system.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
// 4u << 20 is 4,194,304 bytes: the size of the source data, the uncompressed size in the zip
// headers and the length of the output buffers, so these must change together.
constexpr size_t kEntrySize = 4u << 20;

// Appends the low byte first whatever the host's byte order, as zip fields require: 0x1234 becomes
// 34 12.
void put16(Bytes& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

struct Fixture {
    Bytes data;
    Bytes deflated;
    Bytes zstd;
    std::filesystem::path path;
    std::unique_ptr<Lumo::FileSystemZip> fileSystem;

    // Builds the three payloads from the same bytes, wraps them by hand in a minimal zip, writes
    // that to the temporary folder and opens it. The baselines read the payload members directly,
    // so both sides of a comparison work on identical compressed bytes.
    Fixture() {
        // Texture-like bytes: runs and noise, so both compressors have work to do.
        std::mt19937 random(5);
        data.resize(kEntrySize);
        // Works in blocks of 64 bytes: 0-63 are random, 64-127 all hold 1, 128-191 all hold 2,
        // 192-255 are random again. The fixed seed gives the same bytes on each run, which keeps
        // results comparable.
        for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 64) % 3 == 0 ? uint8_t(random()) : uint8_t(i >> 6);
        // Room for the worst case lets a single deflate call with Z_FINISH consume the input; the
        // buffer is cut to the real length afterwards.
        deflated.resize(compressBound(kEntrySize) + 64);
        z_stream stream{};
        // The negative window size selects raw deflate with no zlib header or trailer, the form
        // zip method 8 stores. deflate_baseline has to pass the same -15 to read it.
        deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        stream.next_in = data.data();
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = deflated.data();
        stream.avail_out = static_cast<uInt>(deflated.size());
        // This is zlib's deflate; the benchmark function of that name is declared only further
        // down.
        deflate(&stream, Z_FINISH);
        deflated.resize(stream.total_out);
        deflateEnd(&stream);
        zstd.resize(ZSTD_compressBound(kEntrySize));
        zstd.resize(ZSTD_compress(zstd.data(), zstd.size(), data.data(), data.size(), 3));

        // Zip records the CRC of the uncompressed bytes, so one value serves all three entries.
        const uint32_t crc = static_cast<uint32_t>(crc32_z(0, data.data(), data.size()));
        struct Entry {
            const char* name;
            uint16_t method;
            const Bytes* stored;
        };
        // Methods 0, 8 and 93 are zip's numbers for stored, deflate and Zstandard.
        const Entry entries[] = {{"stored.dds", 0, &data}, {"deflate.dds", 8, &deflated}, {"zstd.dds", 93, &zstd}};
        Bytes zip;
        Bytes directory;
        for (const Entry& e : entries) {
            // Taken before the local header is appended, so the directory record points at that
            // header and not at the payload.
            const auto offset = static_cast<uint32_t>(zip.size());
            const auto name_size = static_cast<uint16_t>(std::strlen(e.name));
            // Local header and directory record share most fields in the same order, so one lambda
            // writes both. The local form is 30 bytes plus the name, the central form 46 plus the
            // name.
            auto header = [&](Bytes& out, bool central) {
                put32(out, central ? 0x02014B50 : 0x04034B50);
                if (central) put16(out, 63);
                put16(out, 63);
                put16(out, 0);
                put16(out, e.method);
                put32(out, 0);
                put32(out, crc);
                put32(out, static_cast<uint32_t>(e.stored->size()));
                put32(out, kEntrySize);
                put16(out, name_size);
                put16(out, 0);
                if (central) {
                    // Comment length, disk number and both attribute fields are zero; the last
                    // field is where the entry's local header begins.
                    put16(out, 0), put16(out, 0), put16(out, 0), put32(out, 0), put32(out, offset);
                }
                out.insert(out.end(), e.name, e.name + name_size);
            };
            header(zip, false);
            zip.insert(zip.end(), e.stored->begin(), e.stored->end());
            header(directory, true);
        }
        // Must be read before the directory is appended, because the end record needs the position
        // where the directory starts.
        const auto start = static_cast<uint32_t>(zip.size());
        zip.insert(zip.end(), directory.begin(), directory.end());
        put32(zip, 0x06054B50), put16(zip, 0), put16(zip, 0), put16(zip, 3), put16(zip, 3);
        put32(zip, static_cast<uint32_t>(directory.size())), put32(zip, start), put16(zip, 0);
        path = std::filesystem::temp_directory_path() / ("zip_bench_" + std::to_string(random()) + ".lmz");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened as a pack.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
        fileSystem = Lumo::FileSystemZip::open(path, "");
    }
    ~Fixture() {
        // The file system goes first so that a handle it may hold is closed; Windows, for one, can
        // refuse to delete an open file.
        fileSystem.reset();
        std::filesystem::remove(path);
    }
};

// Built on the first call and shared by all cases. Callers fetch it before their timing loop, so
// compressing and writing the pack is not measured.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void load(benchmark::State& state, const char* name) {
    Fixture& f = fixture();
    Bytes out(kEntrySize);
    for (auto _ : state) {
        if (!f.fileSystem->load(name, out.data(), out.size())) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts uncompressed bytes for every method, so the rates of stored, deflate and Zstandard
    // cases can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}

void stored(benchmark::State& state) { load(state, "stored.dds"); }
void deflate(benchmark::State& state) { load(state, "deflate.dds"); }
void zstd(benchmark::State& state) { load(state, "zstd.dds"); }

void stored_baseline(benchmark::State& state) {
    Fixture& f = fixture();
    Bytes out(kEntrySize);
    for (auto _ : state) {
        // Copies into a separate buffer and checksums the copy, so the bytes are both written and
        // read back.
        std::memcpy(out.data(), f.data.data(), kEntrySize);
        benchmark::DoNotOptimize(crc32_z(0, out.data(), out.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}

void deflate_baseline(benchmark::State& state) {
    Fixture& f = fixture();
    Bytes out(kEntrySize);
    for (auto _ : state) {
        // A fresh inflate state is set up and released in each pass, so its cost is part of the
        // baseline.
        z_stream stream{};
        inflateInit2(&stream, -15);
        stream.next_in = f.deflated.data();
        stream.avail_in = static_cast<uInt>(f.deflated.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        benchmark::DoNotOptimize(crc32_z(0, out.data(), out.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}

void zstd_baseline(benchmark::State& state) {
    Fixture& f = fixture();
    Bytes out(kEntrySize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZSTD_decompress(out.data(), out.size(), f.zstd.data(), f.zstd.size()));
        benchmark::DoNotOptimize(crc32_z(0, out.data(), out.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}

BENCHMARK(stored);
BENCHMARK(stored_baseline);
BENCHMARK(deflate);
BENCHMARK(deflate_baseline);
BENCHMARK(zstd);
BENCHMARK(zstd_baseline);

}  // namespace
