// Game-facing entries that stand at the addresses of the game's N64 library routines for the
// cartridge: the ROM handle and the PI DMA calls, carried out at once by the cartridge DMA
// (kiln/cart_dma.hpp) on the calling game thread. Each takes the game's arguments from the register
// context (a0-a3, then the emulated stack from sp + 0x10) and puts its result where the game expects
// it; none calls back into translated code.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace kiln {

// N64 address of the cartridge ROM handle the runtime keeps above the game's 8 MB, clear of the 2 MB
// sound-driver heap the host may place at 0x80800000 for more sound channels.
constexpr uint32_t kCartRomHandle = 0x80A00000u;

}  // namespace kiln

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
