// Decoding a whole shader set: 48 synthetic compute shaders of 150 to 1,500 instructions, like the
// frame-generation set the translator reads, each decoded instruction by instruction as the analysis
// pass and the compiler do. Beside it, the floor: copying the same tokens with memcpy. Decoding must run
// at 20 M instructions per second or more and allocate nothing once its context exists. And the whole
// translation of the same set (module, analysis, compile), which must reach 1 M instructions per second.
#include "dxbc/decoder.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "dxbc/module.hpp"
#include "dxbc/testing/assembler.hpp"
#include "platform/testing/allocation_counter.hpp"

namespace {

constexpr uint32_t kShaders = 48;

struct ShaderSet {
    std::vector<std::vector<uint32_t>> programs;
    size_t tokens = 0;
    size_t instructions = 0;
};

const ShaderSet& shader_set() {
    static const ShaderSet set = [] {
        ShaderSet s;
        for (uint32_t i = 0; i < kShaders; ++i) {
            s.programs.push_back(dxbc_testing::compute_program(i, 150 + i * (1500 - 150) / (kShaders - 1)));
            s.tokens += s.programs.back().size();
        }
        DxbcDecodeContext context;
        for (const auto& program : s.programs) {
            DxbcCodeSlice slice(program);
            while (!slice.atEnd()) {
                context.readInstruction(slice);
                ++s.instructions;
            }
        }
        return s;
    }();
    return set;
}

// One pass over the set; returns something of every instruction so that nothing is optimised away.
uint64_t decode_set(const ShaderSet& set, DxbcDecodeContext& context) {
    uint64_t sum = 0;
    for (const auto& program : set.programs) {
        DxbcCodeSlice slice(program);
        while (!slice.atEnd()) {
            context.readInstruction(slice);
            const DxbcInstruction& ins = context.instruction();
            sum += static_cast<uint32_t>(ins.opClass) + ins.dstCount + ins.srcCount;
        }
    }
    return sum;
}

void BM_DecodeShaderSet(benchmark::State& state) {
    const ShaderSet& set = shader_set();
    DxbcDecodeContext context;
    benchmark::DoNotOptimize(decode_set(set, context));  // the first pass
    const uint64_t before = platform::testing::allocation_count.load();
    for (auto _ : state) benchmark::DoNotOptimize(decode_set(set, context));
    state.counters["allocs"] = static_cast<double>(platform::testing::allocation_count.load() - before);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.instructions));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.tokens * 4));
}
BENCHMARK(BM_DecodeShaderSet);

void BM_CopyTokens(benchmark::State& state) {
    const ShaderSet& set = shader_set();
    std::vector<uint32_t> destination(set.tokens);
    for (auto _ : state) {
        uint32_t* out = destination.data();
        for (const auto& program : set.programs) {
            std::memcpy(out, program.data(), program.size() * 4);
            out += program.size();
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.instructions));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.tokens * 4));
}
BENCHMARK(BM_CopyTokens);

// Every second shader shares memory within its group, as frame generation's passes do.
void BM_TranslateShaderSet(benchmark::State& state) {
    const ShaderSet& set = shader_set();
    std::vector<std::vector<uint8_t>> containers;
    for (uint32_t i = 0; i < kShaders; ++i)
        containers.push_back(dxbc_testing::compute_container(
            i, 150 + i * (1500 - 150) / (kShaders - 1),
            i % 2 ? dxbc_testing::SharedMemory::Used : dxbc_testing::SharedMemory::Unused));
    size_t words = 0;
    for (auto _ : state) {
        for (const auto& bytes : containers) {
            DxbcReader reader(bytes.data(), bytes.size());
            DxbcModule module(reader);
            words += module.compile({}, "CS").size();
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.instructions));
}
BENCHMARK(BM_TranslateShaderSet);

}  // namespace
