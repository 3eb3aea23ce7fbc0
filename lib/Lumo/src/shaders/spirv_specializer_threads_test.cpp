/*
 * Checks that one parsed module can be specialised by several threads at once. The main thread
 * first produces a reference output for each of four constant values; the workers then repeat
 * those calls on the shared object and compare bytes. The module has to be parsed before the
 * threads start, and from then on they only call `specialize` on it.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>

#include "lumo/shaders/spirv_specializer.hpp"

namespace Lumo {
namespace {

// Four blocks chosen by two bits of SpecId 0, so each value gives a different module.
const char* const kModule = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
OpDecorate %out Location 0
OpDecorate %mode SpecId 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%uint = OpTypeInt 32 0
%float = OpTypeFloat 32
%ptr_out = OpTypePointer Output %float
%out = OpVariable %ptr_out Output
%mode = OpSpecConstant %uint 0
%uint_1 = OpConstant %uint 1
%uint_2 = OpConstant %uint 2
%f1 = OpConstant %float 1
%f2 = OpConstant %float 2
%main = OpFunction %void None %fn
%entry = OpLabel
%low = OpBitwiseAnd %uint %mode %uint_1
%c1 = OpIEqual %bool %low %uint_1
OpSelectionMerge %m1 None
OpBranchConditional %c1 %a %b
%a = OpLabel
OpStore %out %f1
OpBranch %m1
%b = OpLabel
OpBranch %m1
%m1 = OpLabel
%high = OpBitwiseAnd %uint %mode %uint_2
%c2 = OpINotEqual %bool %high %uint_1
OpSelectionMerge %m2 None
OpBranchConditional %c2 %c %d
%c = OpLabel
OpStore %out %f2
OpBranch %m2
%d = OpLabel
OpBranch %m2
%m2 = OpLabel
OpReturn
OpFunctionEnd
)";

TEST(SpirvSpecializerThreads, ThreadsSpecialiseOneParsedModuleAtOnce) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_2);
    std::vector<uint32_t> words;
    ASSERT_TRUE(tools.Assemble(kModule, &words));
    SpirvSpecializer module;
    ASSERT_TRUE(module.parse(words.data(), words.size() * 4));

    // Each value's module from this thread is the reference for the others.
    std::vector<std::vector<uint8_t>> expected(4);
    for (uint32_t v = 0; v < 4; ++v) {
        const SpecConstant constant{0, {v}};
        ASSERT_TRUE(module.specialize(&constant, 1, expected[v], true));
    }
    // If the constant had no effect on the output, the comparison in the threads would prove
    // nothing.
    ASSERT_NE(expected[0], expected[1]);

    constexpr int kThreads = 4;
    // Each thread writes only its own element, so the counters need no lock, and they are read
    // after the joins.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it.
        threads.emplace_back([&, t] {
            std::vector<uint8_t> out;
            for (int round = 0; round < 50; ++round) {
                // The offset by `t` makes threads work on different values: in round 0 they use 0,
                // 1, 2 and 3.
                const uint32_t v = static_cast<uint32_t>(t + round) % 4;
                const SpecConstant constant{0, {v}};
                if (!module.specialize(&constant, 1, out, true) || out != expected[v]) ++mismatches[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace Lumo
