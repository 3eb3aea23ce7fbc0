// Bringing cartridge data into RDRAM, and the library's builder of the controller read request.
// rom_dma_read runs on any game thread (the main thread at start-up, the loaders later) and returns
// when the bytes are in place; the runtime's DMA completes before it posts its message, so the wait
// on the main queue ends at once and every caller receives the message its own request caused.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kMainQueue = 0x8021C0A0;           // the main thread's queue, also the DMA completion queue
constexpr uint32_t kMainQueueBuffer = 0x8021C080;     // its 8 messages
constexpr uint32_t kPadCommandBlock = 0x803ADD20;     // 15 words of commands, then the status word
constexpr uint32_t kPadControllerCount = 0x803ADD61;  // byte

// a0 cartridge address, a1 RDRAM destination, a2 byte count (0 reads nothing).
void rom_dma_read(uint8_t* rdram, RegisterContext* ctx);
// Fills the command block with one read request per controller and the end mark.
void lib_pack_pad_read_request(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
