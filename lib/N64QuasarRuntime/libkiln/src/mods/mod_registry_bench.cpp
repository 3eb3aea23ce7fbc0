// Opening a mods folder of 500 zipped mods through the registry against the least a reader of those
// zips does: opening each archive with libzip and reading its "mod.json". The registry also checks
// each manifest, looks for content files, reads the thumbnail and builds each handle; its budget is
// 2x OpenZipsWithLibzip_baseline.
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include <benchmark/benchmark.h>

#include "kiln/app_folder.hpp"
#include "kiln/mods/mod_context.hpp"
#include "platform/testing/files.hpp"
#include "zip_fixture.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kMods = 500;

// A thumbnail as packages carry one: PNG data, already deflated inside, so that the archive's deflate
// gains nothing on it (a run of one byte would instead make inflating it cost more than opening the
// whole package).
std::string thumbnail_png(int seed) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(seed);
    while (bytes.size() < 4096) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    return bytes;
}

struct Folder {
    platform::testing::ScratchFolder scratch{"mod_registry_bench"};
    fs::path mods = scratch / "app/mods";
    std::vector<fs::path> packages;

    Folder() {
        kiln::set_app_folder(scratch / "app");
        fs::create_directories(scratch / "app/mod_config");
        std::vector<kiln::mods::testing::ZipArchive> archives;
        for (int i = 0; i < kMods; ++i) {
            const std::string id = "mod_" + std::to_string(i);
            const std::string manifest =
                R"({"game_id":"hm","id":")" + id + R"(","display_name":"Mod )" + std::to_string(i) +
                R"(","version":"1.2.3","authors":["someone"],"minimum_kiln_version":"0.1.0",)"
                R"("description":"A mod of the benchmark with a description of ordinary length for a mod.",)"
                R"("dependencies":["mod_0:1.0.0"]})";
            packages.push_back(mods / (id + ".kmd"));
            archives.push_back({packages.back(),
                                {{"mod.json", manifest},
                                 {"mod_syms.bin", std::string(2048, 's')},
                                 {"mod_binary.bin", std::string(8192, 'b')},
                                 {"thumb.png", thumbnail_png(i)}}});
        }
        fs::create_directories(mods);
        kiln::mods::testing::write_zips(archives);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

// The registry prints a line per package; the benchmark's own report must stay readable.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void OpenModsFolder(benchmark::State& state) {
    Folder& f = folder();
    kiln::mods::ModContext context;
    context.register_mod_game("hm");
    QuietStdout quiet;
    for (auto _ : state) {
        const auto errors = context.open_mods_folder(f.mods);
        if (!errors.empty()) state.SkipWithError("a mod did not open");
        benchmark::DoNotOptimize(errors);
    }
    state.SetItemsProcessed(state.iterations() * kMods);
}
BENCHMARK(OpenModsFolder)->Unit(benchmark::kMillisecond);

void OpenZipsWithLibzip_baseline(benchmark::State& state) {
    Folder& f = folder();
    std::vector<char> manifest;
    for (auto _ : state) {
        for (const fs::path& package : f.packages) {
            zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, nullptr);
            zip_stat_t stat;
            if (archive == nullptr || zip_stat(archive, "mod.json", 0, &stat) != 0) {
                state.SkipWithError("a zip did not open");
                break;
            }
            manifest.resize(stat.size);
            zip_file_t* entry = zip_fopen_index(archive, stat.index, 0);
            zip_fread(entry, manifest.data(), manifest.size());
            zip_fclose(entry);
            zip_discard(archive);
            benchmark::DoNotOptimize(manifest.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMods);
}
BENCHMARK(OpenZipsWithLibzip_baseline)->Unit(benchmark::kMillisecond);

}  // namespace
