// A warm import: the cache matches the DLL, so load_lossless_shaders reads both files and digests the
// DLL. Beside it, the floor: reading both files and computing FNV-1a over the DLL by hand. The import
// must stay within 1.5 times the floor.
#include "lsfg/shader_import.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lsfg_testing/pe_writer.hpp"
#include "platform/testing/files.hpp"

namespace {

struct Files {
    platform::testing::ScratchFolder folder{"hm_lsfg_bench"};
    std::filesystem::path dll = folder / "Lossless.dll";
    std::filesystem::path cache = folder / "shaders.bin";

    Files() {
        // A DLL of realistic size: the stand-in shaders padded with a resource of 4 MiB.
        std::vector<lsfg_testing::PeResource> resources;
        for (const uint32_t id : lsfg_testing::shader_resource_ids())
            resources.push_back({id, {lsfg_testing::stand_in_shader(id)}});
        resources.push_back({1000, {std::vector<uint8_t>(4u << 20, 0x5A)}});
        const std::vector<uint8_t> bytes = lsfg_testing::write_dll(resources);
        platform::testing::write_file(dll, std::span<const uint8_t>(bytes));
        lsfg::ShaderMap shaders;
        std::string error;
        load_lossless_shaders(dll, cache, shaders, error);
    }
};

Files& files() {
    static Files f;
    return f;
}

std::vector<uint8_t> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_WarmLoadLosslessShaders(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        lsfg::ShaderMap shaders;
        std::string error;
        benchmark::DoNotOptimize(load_lossless_shaders(f.dll, f.cache, shaders, error));
        if (shaders.size() != 52) state.SkipWithError("the cache was not used");
    }
}
BENCHMARK(BM_WarmLoadLosslessShaders);

void BM_ReadBothFilesAndDigest(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        const std::vector<uint8_t> dll = read(f.dll);
        const std::vector<uint8_t> cache = read(f.cache);
        benchmark::DoNotOptimize(lsfg::fnv1a64(dll.data(), dll.size()) + cache.size());
    }
}
BENCHMARK(BM_ReadBothFilesAndDigest);

}  // namespace
