// Game-facing entries that stand at the addresses of the game's N64 library routines for the 64-bit
// arithmetic helpers and the routines that have nothing left to do on a host. (The cartridge's
// entries are the runtime's, beside its cartridge DMA: kiln/cart_entries.hpp.)
// Each takes the game's arguments from the register context (a0-a3, then the emulated stack from
// sp + 0x10) and puts its result where the game expects it; none calls back into translated code.
#pragma once

#include <cstdint>

#include "kiln/register_context.hpp"

// ---- 64-bit arithmetic -------------------------------------------------------------------------------
// Operands a0:a1 and a2:a3, high word first; result in v0 (high word) and v1 (low word), each
// sign-extended. A zero divisor gives the console's divider results instead of a host trap: unsigned
// quotient all ones, remainder the dividend, signed quotient -1 for a dividend >= 0 and 1 for a
// negative one. INT64_MIN / -1 gives INT64_MIN.
void rem_u64_kiln(uint8_t* rdram, RegisterContext* ctx);
void div_u64_kiln(uint8_t* rdram, RegisterContext* ctx);
void div_s64_kiln(uint8_t* rdram, RegisterContext* ctx);
void mul_64_kiln(uint8_t* rdram, RegisterContext* ctx);

// ---- Nothing to do on a host (every register left as it was) -----------------------------------------
void osInitialize_kiln(uint8_t* rdram, RegisterContext* ctx);
void interrupts_disable_kiln(uint8_t* rdram, RegisterContext* ctx);
void interrupts_restore_kiln(uint8_t* rdram, RegisterContext* ctx);
void invalidate_dcache_kiln(uint8_t* rdram, RegisterContext* ctx);
void osWritebackDCacheAll_kiln(uint8_t* rdram, RegisterContext* ctx);
void osSetIntMask_kiln(uint8_t* rdram, RegisterContext* ctx);
// No PI manager thread exists: DMA completes at once.
void create_pi_manager_kiln(uint8_t* rdram, RegisterContext* ctx);
void rdp_set_next_buffer_kiln(uint8_t* rdram, RegisterContext* ctx);
void pre_nmi_hook_kiln(uint8_t* rdram, RegisterContext* ctx);
// osSpTaskStartGo_kiln does the work of loading a task.
void osSpTaskLoad_kiln(uint8_t* rdram, RegisterContext* ctx);
// Tasks never yield.
void osSpTaskYield_kiln(uint8_t* rdram, RegisterContext* ctx);
// The VI Thread exists already.
void osCreateViManager_kiln(uint8_t* rdram, RegisterContext* ctx);
void stub_80105EA0_kiln(uint8_t* rdram, RegisterContext* ctx);
void stub_80112060_kiln(uint8_t* rdram, RegisterContext* ctx);

// ---- Fixed answers ----------------------------------------------------------------------------------
// v0 = 0: the audio interface is never busy.
void osAiGetStatus_kiln(uint8_t* rdram, RegisterContext* ctx);
// v0 = 0: no task was ever yielded.
void osSpTaskYielded_kiln(uint8_t* rdram, RegisterContext* ctx);
// v0 = 0.
void stub_8010F890_kiln(uint8_t* rdram, RegisterContext* ctx);
