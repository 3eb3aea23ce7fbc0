// Making and destroying a descriptor set costs its slot layout and one run from each heap's free list;
// that should stay within a small multiple of one std::map insert and erase.
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessera/d3d12/d3d12_logic.hpp"

namespace tessera {
namespace {

// A view heap that has served many sets, half of them since destroyed, so the free lists hold many blocks.
void fragment(D3D12DescriptorFreeList& heap, uint32_t sets, uint32_t setSize) {
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < sets; i++) offsets.push_back(heap.allocate(setSize));
    for (uint32_t i = 0; i < sets; i += 2) heap.free(offsets[i], setSize);
}

void BM_DescriptorSetCreateDestroy(benchmark::State& state) {
    D3D12DescriptorFreeList views(65536);
    D3D12DescriptorFreeList samplers(1024);
    fragment(views, 512, 8);
    fragment(samplers, 128, 2);
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 2, 0},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 2},
                                            {RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 3}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 3;
    for (auto _ : state) {
        D3D12DescriptorSetSlots slots = map_d3d12_descriptor_set(desc);
        const uint32_t viewOffset = views.allocate(slots.viewCount);
        const uint32_t samplerOffset = samplers.allocate(slots.samplerCount);
        benchmark::DoNotOptimize(slots.runPosition(3, D3D12DescriptorHeapKind::VIEW, slots.viewCount));
        samplers.free(samplerOffset, slots.samplerCount);
        views.free(viewOffset, slots.viewCount);
    }
}
BENCHMARK(BM_DescriptorSetCreateDestroy);

void BM_StdMapInsertErase(benchmark::State& state) {
    std::map<uint32_t, uint32_t> map;
    for (uint32_t i = 0; i < 256; i++) map.emplace(i * 16, 8);
    for (auto _ : state) {
        auto inserted = map.emplace(100000, 4).first;
        benchmark::DoNotOptimize(inserted);
        map.erase(inserted);
    }
}
BENCHMARK(BM_StdMapInsertErase);

}  // namespace
}  // namespace tessera
