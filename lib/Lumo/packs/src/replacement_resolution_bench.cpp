// Resolving 20k entries that find their images by the naming convention, against the bare walk of
// the pack's listing that resolution cannot avoid; resolve should stay within 1.5x of resolve_baseline.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "Lumo/replacement_database.hpp"

namespace {

constexpr size_t kEntries = 20000;

// A pack listing held in memory, so the figures are the resolution's own and not the disk's.
class ListedPack final : public Lumo::FileSystem {
    // Holds a bare pointer into the pack's list, so the pack must outlive its iterators.
    class Iterator final : public Lumo::FileSystemIteratorImplementation {
    public:
        Iterator(const std::vector<std::string>* files, size_t position) : files_(files), position_(position) {}
        const std::string& path() override { return (*files_)[position_]; }
        void next() override { ++position_; }
        bool equals(const FileSystemIteratorImplementation& other) const override {
            // The cast is unchecked: both iterators must come from a ListedPack. Two at the same
            // position count as equal whatever list they walk.
            return position_ == static_cast<const Iterator&>(other).position_;
        }

    private:
        const std::vector<std::string>* files_;
        size_t position_;
    };

public:
    explicit ListedPack(std::vector<std::string> files)
        : files_(std::move(files)), end_(std::make_shared<Iterator>(&files_, files_.size())) {}
    std::shared_ptr<Lumo::FileSystemIteratorImplementation> begin() const override {
        return std::make_shared<Iterator>(&files_, 0);
    }
    std::shared_ptr<Lumo::FileSystemIteratorImplementation> end() const override { return end_; }
    bool load(const std::string&, void*, size_t) const override { return false; }
    size_t getSize(const std::string&) const override { return 0; }
    // Asked only for entries with a database path, and the fixture's entries have none.
    bool exists(const std::string&) const override { return true; }
    std::string makeCanonical(const std::string& path) const override { return path; }

private:
    // files_ must stay declared before end_, whose initialiser reads files_.size(). The iterators
    // also point at this member, so the pack has to keep its address.
    std::vector<std::string> files_;
    std::shared_ptr<Iterator> end_;
};

struct Fixture {
    Lumo::ReplacementDatabase database;
    std::unique_ptr<ListedPack> pack;
    Fixture() {
        std::vector<std::string> files;
        for (size_t i = 0; i < kEntries; ++i) {
            // The multiplier is odd, so the products stay distinct modulo 2^64 and all 20000
            // entries get a hash of their own.
            const std::string hash = Lumo::hashToString(0x9E3779B97F4A7C15ull * (i + 1));
            files.push_back("textures/group" + std::to_string(i % 50) + "/" + hash + ".dds");
            database.textures.push_back(
                {"", {hash, ""}, Lumo::ReplacementOperation::Auto, Lumo::ReplacementShift::Auto});
        }
        // Matches group1 and group10 to group19: 11 of the 50 groups with 400 files each, so 4400
        // entries become Preload and fill the streamed set.
        database.operationFilters = {{"textures/group1*", Lumo::ReplacementOperation::Preload}};
        // No listed file ends in ".png", so this filter is tested for each entry and never
        // matches.
        database.shiftFilters = {{"*.png", Lumo::ReplacementShift::None}};
        pack = std::make_unique<ListedPack>(std::move(files));
    }
};

Fixture& fixture() {
    // Built on first use, ahead of the timed loop, and shared by both benchmarks.
    static Fixture instance;
    return instance;
}

void resolve(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // The table starts empty in each pass, because resolvePaths leaves hashes that are already
        // there alone and would then do less work.
        std::unordered_map<uint64_t, Lumo::ReplacementResolvedPath> table;
        std::unordered_set<std::string> streamed;
        f.database.resolvePaths(f.pack.get(), 0, table, &streamed);
        if (table.size() != kEntries) state.SkipWithError("not every entry resolved");
        benchmark::DoNotOptimize(table);
    }
}

// Walking the listing and keeping every path by its key, the least any resolution must do.
void resolve_baseline(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> byKey;
        auto end = f.pack->end();
        for (auto it = f.pack->begin(); !it->equals(*end); it->next()) {
            const std::string& path = it->path();
            // The 16 characters after the last slash are the hash text; at() below throws if they
            // differ from the entry's own.
            byKey.emplace(path.substr(path.rfind('/') + 1, 16), path);
        }
        std::unordered_map<uint64_t, std::string> table;
        for (const auto& texture : f.database.textures) {
            table.emplace(texture.hashes.lumoHash(), byKey.at(texture.hashes.lumo));
        }
        benchmark::DoNotOptimize(table);
    }
}

BENCHMARK(resolve)->Unit(benchmark::kMillisecond);
BENCHMARK(resolve_baseline)->Unit(benchmark::kMillisecond);

}  // namespace
