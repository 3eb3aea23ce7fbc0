// Specialising the stored raster pixel module, against copying its bytes: on Vulkan this replaces
// compiling a shader, so it must stay within a small multiple of a copy, and a compile thread must
// allocate nothing once its buffers have grown.
#include "lumo/shaders/spirv_specializer.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "shaders/lumo_raster_specialized_ps_flat.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions, every form but the aligned ones (which
// stay the runtime's, new and delete alike); the compiler cannot see that they pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
void* countedAllocation(size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* throwingAllocation(size_t size) {
    if (void* p = countedAllocation(size)) return p;
    throw std::bad_alloc();
}
}  // namespace
void* operator new(size_t size) { return throwingAllocation(size); }
void* operator new[](size_t size) { return throwingAllocation(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Lumo::SpecConstant;
using Lumo::SpirvSpecializer;

constexpr size_t kModuleBytes = sizeof(lumo_raster_specialized_ps_flat);

// The words of a one-cycle textured draw.
const SpecConstant kConstants[5] = {
    {0, {0x00552078u}}, {1, {0x00102C00u}}, {2, {0xFC127E24u}}, {3, {0xFFFFF3F9u}}, {4, {(1u << 3) | (1u << 17)}}};

void BM_SpecializePixelModule(benchmark::State& state) {
    static SpirvSpecializer module;
    static const bool parsed = module.parse(lumo_raster_specialized_ps_flat, kModuleBytes);
    if (!parsed) {
        state.SkipWithError("the stored module was not accepted");
        return;
    }
    std::vector<uint8_t> output;
    // The first call grows the thread's buffers; the measured ones must not allocate.
    module.specialize(kConstants, 5, output, true);
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(module.specialize(kConstants, 5, output, true));
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["allocs"] = double(g_allocations.load() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kModuleBytes));
}
BENCHMARK(BM_SpecializePixelModule)->Unit(benchmark::kMicrosecond);

// The baseline: the module's bytes copied once.
void BM_CopyPixelModule(benchmark::State& state) {
    std::vector<uint8_t> output(kModuleBytes);
    for (auto _ : state) {
        std::memcpy(output.data(), lumo_raster_specialized_ps_flat, kModuleBytes);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kModuleBytes));
}
BENCHMARK(BM_CopyPixelModule)->Unit(benchmark::kMicrosecond);

}  // namespace
