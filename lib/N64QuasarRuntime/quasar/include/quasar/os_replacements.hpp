// Game-facing entries that stand at the addresses of the game's N64 library routines for the
// cartridge, the 64-bit arithmetic helpers and the routines that have nothing left to do on a host.
// Each takes the game's arguments from the register context (a0-a3, then the emulated stack from
// sp + 0x10) and puts its result where the game expects it; none calls back into translated code.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace quasar {

// N64 address of the cartridge ROM handle the runtime keeps just above the game's 8 MB.
constexpr uint32_t kCartRomHandle = 0x80800000u;

}  // namespace quasar

// ---- Cartridge ---------------------------------------------------------------------------------------
// Fills the cartridge ROM handle (device type and domain 0, base 0xB0000000); v0 = its address.
void cart_rom_handle_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 I/O message (unused), a1 priority (unused), a2 direction, a3 cartridge address (always the ROM),
// sp+0x10 RDRAM address, sp+0x14 size, sp+0x18 queue; v0 = 0 after the transfer.
void osPiStartDma_kiln(uint8_t* rdram, RegisterContext* ctx);
// a0 PI handle (base at +0x0C), a1 I/O message (queue +0x04, RDRAM address +0x08, device address +0x0C,
// size +0x10), a2 direction; v0 = 0 after the transfer.
void osEPiStartDma_kiln(uint8_t* rdram, RegisterContext* ctx);
// Reaching it means a library routine was not identified when the game was translated: reports that
// and stops the program.
[[noreturn]] void osEPiRawStartDma_kiln(uint8_t* rdram, RegisterContext* ctx);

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
