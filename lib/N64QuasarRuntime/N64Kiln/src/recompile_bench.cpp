// The recompiled differential kernels against the same C compiled for the host (gcc -O2 without
// vectorisation, as the VR4300 is scalar: the `_baseline` rows), and the recompiler's own speed from
// decoding to finish, beside the decoder alone, in MIPS instructions per second.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "N64Kiln/live_generator.hpp"
#include "N64Kiln/recompiler.hpp"
#include "kernel_module.hpp"
#include "live_module.hpp"

extern "C" {
int k_int(int, int, unsigned char*);
int k_float(int, int, unsigned char*);
int k_double(int, int, unsigned char*);
int k_memory(int, int, unsigned char*);
int k_switch(int, int, unsigned char*);
int k_calls(int, int, unsigned char*);
int k_loops(int, int, unsigned char*);
long long k_int64(long long, long long, unsigned char*);
long long k_memory64(long long, long long, unsigned char*);
long long k_double64(long long, long long, unsigned char*);
}

namespace N64Kiln {
namespace {

struct Suite {
    std::unique_ptr<testing::Kernels> kernels;
    std::vector<testing::Expected> reference;
    testing::LiveWorld world;
    bool n32 = false;
};

struct Input {
    uint64_t a, b;
};

Suite& suite(const std::string& name);

// The reference inputs of one kernel, picked before timing starts.
std::vector<Input> inputs_of(const std::string& suite_name, const std::string& kernel) {
    std::vector<Input> out;
    for (const testing::Expected& e : suite(suite_name).reference) {
        if (e.kernel == kernel) out.push_back({e.a, e.b});
    }
    return out;
}

Suite& suite(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Suite>> suites;
    auto& s = suites[name];
    if (!s) {
        s = std::make_unique<Suite>();
        const std::string stem = std::string(DIFFERENTIAL_DIR) + "/" + name;
        s->kernels = testing::load_kernels(stem);
        s->reference = testing::read_reference(stem + ".ref");
        s->n32 = name.starts_with("n32");
        recompiler_testing::set_messages_silenced(true);
        testing::compile_module(s->world, s->kernels->module, testing::recording_config());
    }
    return *s;
}

std::vector<uint8_t> pattern() {
    std::vector<uint8_t> p(256);
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
}

void recompiled(benchmark::State& state, const char* suite_name, const char* kernel) {
    Suite& s = suite(suite_name);
    if (!s.world.code.good) {
        state.SkipWithError("the kernels did not compile");
        return;
    }
    const size_t index = s.kernels->module.index(kernel);
    std::vector<uint8_t> swizzled(256);
    const std::vector<uint8_t> plain = pattern();
    for (size_t i = 0; i < 256; ++i) swizzled[i ^ 3] = plain[i];
    uint8_t* buffer = s.world.rdram() + (testing::kBuffer - 0x80000000u);
    RegisterContext& ctx = s.world.ctx;
    const std::vector<Input> inputs = inputs_of(suite_name, kernel);
    for (auto _ : state) {
        for (const Input& e : inputs) {
            std::memcpy(buffer, swizzled.data(), 256);
            ctx.f_odd = s.n32 ? &ctx.f1.u32l : reinterpret_cast<uint32_t*>(&ctx.f0) + 1;
            ctx.r29 = 0xFFFFFFFF80700000ull;
            ctx.r4 = e.a;
            ctx.r5 = e.b;
            ctx.r6 = 0xFFFFFFFF00000000ull | testing::kBuffer;
            s.world.call(index);
            benchmark::DoNotOptimize(ctx.r2);
        }
    }
}

template <typename Value>
void baseline(benchmark::State& state, const char* suite_name, const char* kernel,
              Value (*function)(Value, Value, unsigned char*)) {
    Value (*volatile call)(Value, Value, unsigned char*) = function;
    const std::vector<uint8_t> plain = pattern();
    alignas(8) unsigned char buffer[256];
    const std::vector<Input> inputs = inputs_of(suite_name, kernel);
    for (auto _ : state) {
        for (const Input& e : inputs) {
            std::memcpy(buffer, plain.data(), 256);
            benchmark::DoNotOptimize(call(static_cast<Value>(e.a), static_cast<Value>(e.b), buffer));
        }
    }
}

void baseline32(benchmark::State& state, const char* suite_name, const char* kernel,
                int (*function)(int, int, unsigned char*)) {
    baseline<int>(state, suite_name, kernel, function);
}
void baseline64(benchmark::State& state, const char* suite_name, const char* kernel,
                long long (*function)(long long, long long, unsigned char*)) {
    baseline<long long>(state, suite_name, kernel, function);
}

#define KERNEL_PAIR(suite_name, name, width)                \
    BENCHMARK_CAPTURE(recompiled, name, suite_name, #name); \
    BENCHMARK_CAPTURE(baseline##width, name##_baseline, suite_name, #name, &name);

KERNEL_PAIR("o32_O2", k_int, 32)
KERNEL_PAIR("o32_O2", k_float, 32)
KERNEL_PAIR("o32_O2", k_double, 32)
KERNEL_PAIR("o32_O2", k_memory, 32)
KERNEL_PAIR("o32_O2", k_switch, 32)
KERNEL_PAIR("o32_O2", k_calls, 32)
KERNEL_PAIR("o32_O2", k_loops, 32)
KERNEL_PAIR("n32_O2", k_int64, 64)
KERNEL_PAIR("n32_O2", k_memory64, 64)
KERNEL_PAIR("n32_O2", k_double64, 64)

size_t instruction_count(const SymbolContext& context) {
    size_t n = 0;
    for (const Function& f : context.functions) n += f.words.size();
    return n;
}

void BM_RecompileDecodeToFinish(benchmark::State& state) {
    Suite& s = suite("o32_O0");
    const SymbolContext& context = s.kernels->module.context;
    const LiveGeneratorConfig config = [&] {
        LiveGeneratorConfig c = testing::recording_config();
        c.section_addresses = s.world.section_addresses.data();
        c.reference_section_addresses = s.world.reference_section_addresses.data();
        return c;
    }();
    for (auto _ : state) {
        LiveGenerator generator(context.functions.size(), config);
        for (size_t i = 0; i < context.functions.size(); ++i) generator.compile_function(context, i);
        LiveCompiledCode code = generator.finish();
        benchmark::DoNotOptimize(code.code);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * instruction_count(context)));
}
BENCHMARK(BM_RecompileDecodeToFinish);

void BM_DecodeOnly(benchmark::State& state) {
    Suite& s = suite("o32_O0");
    const SymbolContext& context = s.kernels->module.context;
    for (auto _ : state) {
        for (const Function& f : context.functions) {
            for (size_t i = 0; i < f.words.size(); ++i) {
                benchmark::DoNotOptimize(decode(__builtin_bswap32(f.words[i]), f.vram + static_cast<uint32_t>(4 * i)));
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * instruction_count(context)));
}
BENCHMARK(BM_DecodeOnly);

}  // namespace
}  // namespace N64Kiln
