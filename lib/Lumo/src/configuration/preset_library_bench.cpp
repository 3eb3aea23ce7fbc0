// A draw's material lookup once its key has been matched, beside XXH3 of the key's 88 bytes alone (the
// floor: the lookup is that hash plus two table lookups). The library holds 64 presets, four of which
// match each of 256 keys already matched, so the walk over the presets is not in the loop.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <xxhash.h>

#include <benchmark/benchmark.h>

#include "lumo/configuration/presets.hpp"

namespace Lumo {
namespace {

constexpr uint32_t kKeys = 256;

std::vector<DrawCallKey> makeKeys() {
    std::vector<DrawCallKey> keys(kKeys);
    for (uint32_t i = 0; i < kKeys; i++) {
        keys[i].tmemHashes[0] = 0x9E3779B97F4A7C15ull * (i + 1);
        keys[i].combineL = i % 16;
        keys[i].otherModeL = i % 4;
    }
    return keys;
}

void BM_XXH3OfTheKey(benchmark::State& state) {
    const std::vector<DrawCallKey> keys = makeKeys();
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits(&keys[i], sizeof(DrawCallKey)));
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(BM_XXH3OfTheKey);

void BM_CachedMatchDrawCall(benchmark::State& state) {
    const std::vector<DrawCallKey> keys = makeKeys();
    std::map<std::string, PresetMaterial> materials;
    PresetLibrary library;
    for (uint32_t p = 0; p < 64; p++) {
        const std::string material = "material " + std::to_string(p % 8);
        materials[material];
        PresetDrawCall& preset = library.presets["preset " + std::to_string(p)];
        // The high word matches no key, so each key matches the four presets of its low word.
        preset.key.combineL = p % 16;
        preset.key.combineH = 0xFFFFFFFFu;
        preset.mask.attribute = 1ull << static_cast<uint32_t>(DrawAttribute::Combine);
        preset.materialPresetName = material;
    }
    for (const DrawCallKey& key : keys) library.matchDrawCall(key, materials);
    uint32_t i = 0;
    for (auto _ : state) {
        const auto range = library.matchDrawCall(keys[i], materials);
        benchmark::DoNotOptimize(range);
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(BM_CachedMatchDrawCall);

}  // namespace
}  // namespace Lumo
