// Helpers that translated code calls: the status register, thread entry, and the fatal stops for
// things the game's code would not have survived on the console.
#include "kiln/recomp.hpp"

#include <cstdio>
#include <cstring>

#include "kiln/game_registry.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"

namespace {

constexpr uint32_t kStatusFr = 0x04000000u;

// Standard output is buffered and the process ends without flushing it, so flush first.
[[noreturn]] void stop_after_stdout() {
    std::fflush(stdout);
    platform::quick_exit_process(1);
}

}  // namespace

void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jtbl);
    stop_after_stdout();
}

void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    stop_after_stdout();
}

int64_t cop0_status_read(RegisterContext* ctx) { return static_cast<int32_t>(ctx->status_reg); }

void cop0_status_write(RegisterContext* ctx, uint32_t value) {
    uint32_t changed = value ^ ctx->status_reg;
    if (changed & kStatusFr) {
        const bool fr = (value & kStatusFr) != 0;
        ctx->f_odd = kiln::odd_float_base(ctx, fr);
        ctx->mips3_float_mode = fr ? 1 : 0;
        changed &= ~kStatusFr;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        stop_after_stdout();
    }
    ctx->status_reg = value;
}

namespace kiln {

void run_thread_function(uint8_t* rdram, int32_t entry, int64_t sp, int64_t arg) {
    const GameEntry& game = current_game_entry();
    RegisterContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.r29 = static_cast<gpr>(sp);
    ctx.r4 = static_cast<gpr>(arg);
    ctx.f_odd = odd_float_base(&ctx, false);
    if (game.thread_start_callback != nullptr) {
        game.thread_start_callback(rdram, &ctx);
    }
    get_function(entry)(rdram, &ctx);
}

void missing_function_called(uint32_t vram) {
    platform::log::error(platform::log::Channel::Runtime, "The game function at 0x{:08X} is not written yet", vram);
    platform::quick_exit_process(1);
}

}  // namespace kiln
