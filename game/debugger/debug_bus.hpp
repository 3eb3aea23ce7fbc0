// The buses that the development cartridge's debugger stub reaches outside plain RDRAM: cached and
// uncached RDRAM, the cartridge domain and the PI registers. On a host only RDRAM is real: the
// cartridge domain reads the loaded ROM (zeros past its end), everything else reads 0, and writes
// outside RDRAM are dropped. No access ever reaches host memory outside the RDRAM window. Game threads.
#pragma once

#include <cstdint>

namespace game::debug_bus {

// Console RDRAM that the stub's memory map can name: 8 MB, cached or uncached.
constexpr uint32_t kRdramBytes = 0x00800000;

uint32_t read32(const uint8_t* rdram, uint32_t address);
void write32(uint8_t* rdram, uint32_t address, uint32_t value);
uint8_t read8(const uint8_t* rdram, uint32_t address);
void write8(uint8_t* rdram, uint32_t address, uint8_t value);

}  // namespace game::debug_bus
