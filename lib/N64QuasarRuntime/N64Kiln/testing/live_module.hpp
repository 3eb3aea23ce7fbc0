// Test fixture: runs modules compiled by the live generator on a test RDRAM and register context, with
// recording stand-ins for every runtime routine the generated code calls.
#pragma once

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "N64Kiln/live_generator.hpp"
#include "mips_module.hpp"

namespace N64Kiln::testing {

constexpr size_t kTestRdramSize = 8 << 20;

// What the stand-ins saw, in order; one world per test at a time.
inline std::vector<std::string>& runtime_calls() {
    static std::vector<std::string> calls;
    return calls;
}

struct LiveWorld {
    std::vector<uint8_t> rdram_storage = std::vector<uint8_t>(kTestRdramSize);
    RegisterContext ctx{};
    LiveCompiledCode code;
    std::vector<int32_t> section_addresses;
    std::vector<int32_t> reference_section_addresses = std::vector<int32_t>(8, 0);

    uint8_t* rdram() { return rdram_storage.data(); }
    // RDRAM holds each 32-bit word in host order.
    void write32(uint32_t address, uint32_t value) { std::memcpy(rdram() + (address - 0x80000000u), &value, 4); }
    uint32_t read32(uint32_t address) {
        uint32_t value = 0;
        std::memcpy(&value, rdram() + (address - 0x80000000u), 4);
        return value;
    }
    void call(size_t function_index) { code.function_entries.at(function_index)(rdram(), &ctx); }

    LiveWorld() {
        ctx.r29 = 0xFFFFFFFF80700000ull;  // sp in a free region
        // FR = 0: an odd register's word is the upper half of the even register's slot.
        ctx.f_odd = reinterpret_cast<uint32_t*>(&ctx.f0) + 1;
        runtime_calls().clear();
    }
};

inline LiveGeneratorConfig recording_config() {
    LiveGeneratorConfig c;
    c.cop0_status_write = [](RegisterContext* ctx, uint32_t value) { ctx->status_reg = value; };
    c.cop0_status_read = [](RegisterContext* ctx) -> int64_t { return static_cast<int32_t>(ctx->status_reg); };
    c.switch_error = [](const char* name, uint32_t vram, uint32_t table) {
        fmt::print(stderr, "switch_error {} 0x{:08X} 0x{:08X}\n", name, vram, table);
        std::fflush(stderr);
        std::_Exit(7);
    };
    c.do_break = [](uint32_t vram) { runtime_calls().push_back(fmt::format("do_break 0x{:08X}", vram)); };
    c.get_function = [](int32_t vram) -> TranslatedFunction* {
        runtime_calls().push_back(fmt::format("get_function 0x{:08X}", static_cast<uint32_t>(vram)));
        return
            [](uint8_t*, RegisterContext* ctx) { runtime_calls().push_back(fmt::format("looked-up a0={}", ctx->r4)); };
    };
    c.syscall_handler = [](uint8_t*, RegisterContext*, uint32_t vram) {
        runtime_calls().push_back(fmt::format("syscall 0x{:08X}", vram));
    };
    c.pause_self = [](uint8_t*) { runtime_calls().push_back("pause_self"); };
    c.trigger_event = [](uint8_t*, RegisterContext*, uint32_t index) {
        runtime_calls().push_back(fmt::format("trigger_event {}", index));
    };
    c.run_hook = [](uint8_t*, RegisterContext* ctx, uint64_t slot) {
        runtime_calls().push_back(fmt::format("run_hook {} v0={}", slot, ctx->r2));
    };
    return c;
}

// Compiles every function of the module; `good` in the world's code tells whether it worked.
inline void compile_module(LiveWorld& world, MipsModule& module, LiveGeneratorConfig config,
                           bool* front_end_ok = nullptr) {
    init_live_decoder_options();
    world.section_addresses.assign(module.context.sections.size(), 0);
    for (size_t i = 0; i < module.context.sections.size(); ++i) {
        world.section_addresses[i] = static_cast<int32_t>(module.context.sections[i].vram);
    }
    config.section_addresses = world.section_addresses.data();
    config.reference_section_addresses = world.reference_section_addresses.data();
    LiveGenerator generator(module.context.functions.size(), config);
    bool ok = true;
    for (size_t i = 0; i < module.context.functions.size() && ok; ++i)
        ok = generator.compile_function(module.context, i);
    if (front_end_ok) *front_end_ok = ok;
    world.code = generator.finish();
    // The module's bytes (code and data) are where the program expects them.
    for (size_t i = 0; i + 4 <= module.image.size(); i += 4) {
        const uint8_t* p = module.image.data() + i;
        world.write32(module.context.sections[0].vram + static_cast<uint32_t>(i),
                      (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
    }
}

}  // namespace N64Kiln::testing
