// Recompiled C kernels against the same machine code run under qemu: equal results and equal memory,
// for 32-bit (o32) and 64-bit (n32) code at -O0, -O1 and -O2. The kernels are laid out as one
// relocatable section whose address the generated code reads at run time, so every relocated lui and
// low-half operand goes through the section table.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "N64Kiln/live_generator.hpp"
#include "kernel_module.hpp"
#include "live_module.hpp"

namespace N64Kiln {
namespace {

using testing::Expected;
using testing::kBuffer;
using testing::load_kernels;
using testing::read_reference;

void check_suite(const std::string& suite, const std::string& opt) {
    const std::string stem = std::string(DIFFERENTIAL_DIR) + "/" + suite + "_" + opt;
    SCOPED_TRACE(suite + " -" + opt);
    auto kernels = load_kernels(stem);
    ASSERT_TRUE(kernels->error.empty()) << kernels->error;
    const std::vector<Expected> reference = read_reference(stem + ".ref");
    ASSERT_FALSE(reference.empty()) << "no reference output in " << stem << ".ref";

    testing::LiveWorld w;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool front_end_ok = false;
    testing::compile_module(w, kernels->module, testing::recording_config(), &front_end_ok);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(front_end_ok) << err;
    ASSERT_TRUE(w.code.good);

    const bool n32 = suite == "n32";
    for (const Expected& e : reference) {
        const size_t index = kernels->module.index(e.kernel);
        w.ctx = RegisterContext{};
        // n32 code runs with 32 independent 64-bit FPRs; o32 with even/odd pairs.
        w.ctx.f_odd = n32 ? &w.ctx.f1.u32l : reinterpret_cast<uint32_t*>(&w.ctx.f0) + 1;
        w.ctx.r29 = 0xFFFFFFFF80700000ull;
        w.ctx.r4 = e.a;
        w.ctx.r5 = e.b;
        w.ctx.r6 = 0xFFFFFFFF00000000ull | kBuffer;
        // The registers a callee keeps for its caller (o32 code keeps their sign-extended low words):
        // whatever the code kept where, the context must hold them as they were when it returns.
        const int kept[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30};
        for (int n : kept) {
            if (n != 29) w.ctx.gprs()[n] = static_cast<uint64_t>(int64_t{static_cast<int32_t>(0x9E3779B9u * n)});
        }
        for (uint32_t i = 0; i < 256; ++i) w.rdram()[(kBuffer - 0x80000000u + i) ^ 3] = static_cast<uint8_t>(i * 7 + 3);
        const RegisterContext before = w.ctx;
        w.call(index);
        for (int n : kept) {
            EXPECT_EQ(w.ctx.gprs()[n], const_cast<RegisterContext&>(before).gprs()[n])
                << e.kernel << fmt::format("(0x{:X}, 0x{:X}): GPR {}", e.a, e.b, n);
        }
        std::vector<uint8_t> memory(256);
        for (uint32_t i = 0; i < 256; ++i) memory[i] = w.rdram()[(kBuffer - 0x80000000u + i) ^ 3];
        EXPECT_EQ(w.ctx.r2, e.result) << e.kernel << fmt::format("(0x{:X}, 0x{:X})", e.a, e.b);
        EXPECT_EQ(memory, e.memory) << e.kernel << fmt::format("(0x{:X}, 0x{:X})", e.a, e.b);
    }
}

TEST(Differential, RecompiledKernelsMatchQemu) {
    for (const char* suite : {"o32", "n32"}) {
        for (const char* opt : {"O0", "O1", "O2"}) check_suite(suite, opt);
    }
}

TEST(Differential, RecompiledKernelsMatchQemuWithSse2Only) {
    live_testing::set_sse41_allowed(false);
    for (const char* suite : {"o32", "n32"}) {
        for (const char* opt : {"O0", "O1", "O2"}) check_suite(suite, opt);
    }
    live_testing::set_sse41_allowed(true);
}

}  // namespace
}  // namespace N64Kiln
