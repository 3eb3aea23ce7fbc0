// Feeds arbitrary bytes to DxbcModule as a DXBC container and compiles it, with translation options
// taken from the first bytes so that every option's path is reached. Every module the translator gives
// out must pass spirv-tools' validation for Vulkan 1.3: the shader import hands its modules to the driver
// as they are, so an invalid one is as much a fault as a crash. Modules nested deeper than any real
// shader are translated but not validated: the validator alone would spend a minute on one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <spirv-tools/libspirv.hpp>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"
#include "dxbc/testing/spirv_tools.hpp"

namespace {

// "" for a module spirv-tools accepts for Vulkan 1.3, else its messages.
std::string validation_messages(const std::vector<uint32_t>& words) {
    std::string messages;
    spvtools::SpirvTools checker(SPV_ENV_VULKAN_1_3);
    checker.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t& position, const char* text) {
        messages += "word " + std::to_string(position.index) + ": " + text + "\n";
    });
    if (checker.Validate(words)) return "";
    return messages.empty() ? "invalid module\n" : messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    DxbcCompileInput input;
    const uint16_t bits = static_cast<uint16_t>(data[0] | data[1] << 8);
    bool* flags[] = {&input.options.rawAccessChains,          &input.options.zeroSharedMemory,
                     &input.options.volatileSharedMemory,     &input.options.automaticUavBarriers,
                     &input.options.readStorageWithoutFormat, &input.options.polynomialSineCosine,
                     &input.options.keepImmediateComponents,  &input.options.singleSampledMultisample};
    for (size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i) *flags[i] = (bits >> i) & 1;
    input.options.floatControls = (bits >> 8) & 0xF;
    input.options.minStorageBufferAlignment = (bits >> 12) & 1 ? 16 : 0;
    // The graphics stages' inputs: a stream-output layout over common semantics, a tessellation limit,
    // and the point-size and depth-clamp options.
    static const DxbcStreamOutputLayout layout = [] {
        DxbcStreamOutputLayout l;
        l.entries = {{0, "SV_Position", 0, 0, 4, 0, 0}, {0, "MISSING", 0, 0, 2, 0, 16}, {1, "TEXCOORD", 0, 1, 1, 1, 0}};
        l.strides[0] = 16;
        l.strides[1] = 4;
        l.rasterizedStream = 0;
        return l;
    }();
    static const DxbcTessellationLimits limits{16.0f};
    if ((bits >> 13) & 1) input.streamOutput = &layout;
    if ((bits >> 14) & 1) input.tessellationLimits = &limits;
    input.options.exportPointSize = !((bits >> 15) & 1);
    input.options.clampDepthOutput = (bits >> 15) & 1;
    try {
        DxbcReader reader(data + 2, size - 2);
        DxbcModule module(reader);
        const std::vector<uint32_t> words = module.compile(input, "CS").words();
        // Debian's spirv-tools predates SPV_NV_raw_access_chains and rejects its capability, so modules
        // that use it are translated but not validated.
        const bool validated = !input.options.rawAccessChains &&
                               dxbc_testing::spirv_nesting_depth(words) <= dxbc_testing::kQuickValidationNesting;
        const std::string messages = validated ? validation_messages(words) : "";
        if (!messages.empty()) {
            // The module beside the crash input, for spirv-dis.
            if (FILE* out = std::fopen("invalid-module.spv", "wb")) {
                std::fwrite(words.data(), 4, words.size(), out);
                std::fclose(out);
            }
            std::fprintf(stderr, "invalid module (written to invalid-module.spv):\n%s", messages.c_str());
            std::abort();
        }
    } catch (const dxtr::DxtrError&) {
    } catch (const std::out_of_range&) {}
    return 0;
}
