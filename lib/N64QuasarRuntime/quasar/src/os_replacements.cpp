/*
 * Supplies host versions of the game's 64-bit arithmetic helpers and of OS routines that need no
 * work here. The arithmetic entries join register pairs into 64-bit operands and return the result
 * as a pair, with zero divisors and signed overflow handled before the host divides, since C++
 * leaves those cases undefined.
 */
#include "quasar/os_replacements.hpp"

#include <cstdint>

#include "kiln/arguments.hpp"
#include "register_pairs.hpp"

void rem_u64_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    const uint64_t x = quasar::arg_a0_a1(ctx);
    const uint64_t y = quasar::arg_a2_a3(ctx);
    // A zero divisor leaves the dividend as remainder: 5 and 0 give 5.
    kiln::ret_u64(ctx, y == 0 ? x : x % y);
}

void div_u64_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    const uint64_t x = quasar::arg_a0_a1(ctx);
    const uint64_t y = quasar::arg_a2_a3(ctx);
    kiln::ret_u64(ctx, y == 0 ? UINT64_MAX : x / y);
}

void div_s64_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    const auto x = static_cast<int64_t>(quasar::arg_a0_a1(ctx));
    const auto y = static_cast<int64_t>(quasar::arg_a2_a3(ctx));
    int64_t q;
    if (y == 0) {
        // The sign of the dividend decides: -7 / 0 gives 1, while 5 / 0 and 0 / 0 give -1.
        q = x < 0 ? 1 : -1;
    } else if (x == INT64_MIN && y == -1) {
        q = INT64_MIN;  // the divider's wrapped result; the host would trap
    } else {
        // Truncates towards zero, so -7 / 2 is -3.
        q = x / y;
    }
    kiln::ret_u64(ctx, static_cast<uint64_t>(q));
}

void mul_64_kiln(uint8_t* /*rdram*/, RegisterContext* ctx) {
    // The low 64 bits of a product are the same for signed and unsigned operands, so one entry
    // serves both.
    kiln::ret_u64(ctx, quasar::arg_a0_a1(ctx) * quasar::arg_a2_a3(ctx));
}

// The empty entries do not even write r2, so it keeps its value from before the call.
void osInitialize_kiln(uint8_t*, RegisterContext*) {}
void interrupts_disable_kiln(uint8_t*, RegisterContext*) {}
void interrupts_restore_kiln(uint8_t*, RegisterContext*) {}
void invalidate_dcache_kiln(uint8_t*, RegisterContext*) {}
void osWritebackDCacheAll_kiln(uint8_t*, RegisterContext*) {}
void osSetIntMask_kiln(uint8_t*, RegisterContext*) {}
void create_pi_manager_kiln(uint8_t*, RegisterContext*) {}
void rdp_set_next_buffer_kiln(uint8_t*, RegisterContext*) {}
void pre_nmi_hook_kiln(uint8_t*, RegisterContext*) {}
void osSpTaskLoad_kiln(uint8_t*, RegisterContext*) {}
void osSpTaskYield_kiln(uint8_t*, RegisterContext*) {}
void osCreateViManager_kiln(uint8_t*, RegisterContext*) {}
void stub_80105EA0_kiln(uint8_t*, RegisterContext*) {}
void stub_80112060_kiln(uint8_t*, RegisterContext*) {}

void osAiGetStatus_kiln(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0); }
void osSpTaskYielded_kiln(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0); }
void stub_8010F890_kiln(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0); }
