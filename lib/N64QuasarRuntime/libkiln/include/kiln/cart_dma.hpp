// The cartridge as the parallel interface (PI) reaches it: the ROM image kept in host memory and
// the DMA between physical cartridge addresses and RDRAM.
//
// Every transfer happens at once on the calling game thread. Copies go byte by byte through RDRAM's
// XOR-3 byte rule on the RDRAM side; the ROM image and the save buffer are plain byte arrays in the
// console's order. No transfer ever reaches outside its buffers: the RDRAM side is cut at the end of
// the 512 MB window, and cartridge bytes past the end of the ROM image (or the save memory) read as
// zeros, or are dropped when written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kiln {

// Physical cartridge address map.
constexpr uint32_t kPiSaveMemoryBase = 0x08000000u;  // below: unmapped
constexpr uint32_t kPiRomBase = 0x10000000u;

// Replaces the ROM image (big-endian, the console's order). Moving the image into itself does
// nothing. Set before the game starts; transfers read it without a lock.
void set_rom_contents(std::vector<uint8_t>&& rom);
// Read-only view of the ROM image; valid until the next set_rom_contents.
std::span<const uint8_t> get_rom();
// The ROM image itself, which stays alive for the holder after a set_rom_contents.
std::shared_ptr<const std::vector<uint8_t>> share_rom();

// Copies `size` ROM bytes at the physical address into RDRAM at the sign-extended N64 address,
// without a completion message (the game start places the code section with it).
void do_rom_read(uint8_t* rdram, int64_t dram_address, uint32_t physical_address, size_t size);

// One PI DMA. `mq` is the N64 address of the queue that gets the completion message (value 0, kind
// PI); `direction` 0 reads the cartridge into RDRAM, anything else writes RDRAM to the cartridge.
// Unmapped addresses warn and move nothing, without a message; a ROM write throws
// std::runtime_error; save memory with a save type that has no SRAM stops the program.
void do_dma(uint8_t* rdram, int32_t mq, int64_t dram_address, uint32_t physical_address, uint32_t size,
            uint32_t direction);

// Bytes from the N64 address to the end of the RDRAM window, 0 when the address lies outside it.
// Transfers use at most this many bytes on the RDRAM side.
size_t rdram_room(int64_t dram_address);

}  // namespace kiln
