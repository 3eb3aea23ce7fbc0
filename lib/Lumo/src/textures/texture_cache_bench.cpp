// Naming a texture from a tile against XXH3 of the same 4 KiB of TMEM, and the stream workers'
// reading of a 5,000-file preload pack against reading the same files with read(2). Baselines are
// in the same program so the ratios hold on any machine.
#include <array>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

#include <benchmark/benchmark.h>

#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/textures/texture_upload_tracker.hpp"

namespace Lumo {
namespace {

namespace fs = std::filesystem;

struct NoUploads : TextureUploadQueue {
    void queueGPUUploadTMEM(uint64_t, uint64_t, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t, const LoadTile&,
                            bool) override {}
};

std::array<uint8_t, 4096> tmemImage() {
    std::array<uint8_t, 4096> tmem;
    for (size_t i = 0; i < tmem.size(); i++) tmem[i] = uint8_t(i * 31 + 7);
    return tmem;
}

void BM_RequestFromTile(benchmark::State& state) {
    const std::array<uint8_t, 4096> tmem = tmemImage();
    TextureTrackerInput input;
    input.tmem = tmem.data();
    LoadTile tile;  // 8-bit, 64 × 64, rows of 64 bytes: all 4096 bytes in one range
    tile.fmt = 4;
    tile.siz = 1;
    tile.line = 8;
    TextureUploadTracker tracker;
    NoUploads queue;
    for (auto _ : state) benchmark::DoNotOptimize(tracker.requestFromTile(input, tile, queue, 1, 64, 64, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_RequestFromTile);

void BM_XXH3Of4KiB(benchmark::State& state) {
    const std::array<uint8_t, 4096> tmem = tmemImage();
    for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(tmem.data(), tmem.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_XXH3Of4KiB);

constexpr int kPackFiles = 5000;

// A folder of 5,000 small DDS files, all preloaded by the pack's database; made once.
const fs::path& preloadPack() {
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / ("lumo_preload_bench_" + std::to_string(getpid()));
        fs::create_directories(path);
        std::vector<uint8_t> dds(128 + 4 * 4 * 4, 0x33);
        const uint32_t header[] = {0x20534444, 124, 0, 4, 4, 0, 0, 1};
        std::memcpy(dds.data(), header, sizeof(header));
        std::fill(dds.begin() + 32, dds.begin() + 128, 0);
        const uint32_t pixelFormat[] = {32, 0x40, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        std::memcpy(dds.data() + 76, pixelFormat, sizeof(pixelFormat));
        std::string json = R"({"configuration":{"defaultOperation":"preload"},"textures":[)";
        for (int i = 0; i < kPackFiles; i++) {
            // Appended rather than `"t" + std::to_string(i)`, which GCC 12 at -O3 takes for an
            // overlapping copy (a false -Wrestrict).
            std::string name = "t";
            name += std::to_string(i);
            std::ofstream(path / (name + ".dds"), std::ios::binary)
                .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
            json += (i == 0 ? "" : ",") + std::string(R"({"path":")") + name + R"(","hashes":{"lumo":")" +
                    hashToString(uint64_t(i + 1)) + R"("}})";
        }
        json += "]}";
        std::ofstream(path / "lumo.json") << json;
        std::atexit(
            [] { fs::remove_all(fs::temp_directory_path() / ("lumo_preload_bench_" + std::to_string(getpid()))); });
        return path;
    }();
    return folder;
}

// Manual time: the stream workers' summed reading time (microseconds per file × files).
void BM_PreloadPackStreamLoad(benchmark::State& state) {
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createVulkanInterface();
    std::unique_ptr<tessera::RenderDevice> device = renderInterface ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const fs::path& pack = preloadPack();
    RenderWorker direct(device.get(), "Texture Direct", tessera::RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", tessera::RenderCommandListType::COPY);
    // No TMEM is decoded here, so no shader library is needed.
    GPUTextureCache cache(&direct, &copy, 1, nullptr);
    cache.setReplacementMemoryLimit(uint64_t{1} << 30);
    for (auto _ : state) {
        cache.loadReplacementDirectory({pack, ""});
        state.SetIterationTime(double(cache.getAverageStreamLoadTime()) * kPackFiles / 1e6);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackFiles);
}
BENCHMARK(BM_PreloadPackStreamLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadPackFiles(benchmark::State& state) {
    const fs::path& pack = preloadPack();
    std::vector<std::string> paths;
    for (int i = 0; i < kPackFiles; i++) {
        std::string name = "t";
        name += std::to_string(i);
        name += ".dds";
        paths.push_back((pack / name).string());
    }
    std::vector<uint8_t> buffer(4096);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const int file = open(path.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(read(file, buffer.data(), buffer.size()));
            close(file);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackFiles);
}
BENCHMARK(BM_ReadPackFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Lumo
