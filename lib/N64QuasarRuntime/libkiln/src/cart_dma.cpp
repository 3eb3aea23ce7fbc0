#include "kiln/cart_dma.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "kiln/rdram.hpp"
#include "kiln/save.hpp"
#include "platform/log.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/services.hpp"

namespace kiln {

namespace {

// Written before the game starts, only read while it runs. Shared, so that a view taken before a
// replacement keeps the bytes it was taken from.
std::shared_ptr<std::vector<uint8_t>> rom_holder = std::make_shared<std::vector<uint8_t>>();

// ROM bytes [offset, offset + size) into RDRAM; the part past the image's end reads as zeros.
void copy_rom(uint8_t* rdram, int64_t dram_address, size_t offset, size_t size) {
    const std::vector<uint8_t>& rom_image = *rom_holder;
    const size_t room = rdram_room(dram_address);
    if (size > room) {
        platform::log::warn(platform::log::Channel::Runtime,
                            "PI DMA of 0x{:X} bytes to 0x{:08X} reaches past the end of RDRAM; cut to 0x{:X}", size,
                            static_cast<uint32_t>(dram_address), room);
        size = room;
    }
    const size_t available = offset < rom_image.size() ? std::min(size, rom_image.size() - offset) : 0;
    if (available < size) {
        platform::log::warn(platform::log::Channel::Runtime,
                            "PI DMA of 0x{:X} bytes from ROM offset 0x{:X} reaches past the end of the ROM image "
                            "(0x{:X} bytes); the rest reads as zeros",
                            size, offset, rom_image.size());
    }
    const uint64_t dram = static_cast<uint64_t>(dram_address);
    for (size_t i = 0; i < available; ++i) write8(rdram, dram + i, rom_image[offset + i]);
    for (size_t i = available; i < size; ++i) write8(rdram, dram + i, 0);
}

[[noreturn]] void stop_for_save_type() {
    quasar::report_error("Attempted to use SRAM saving with other save type");
    quasar::quick_exit(__FILE__, __LINE__, "do_dma", 1);
}

}  // namespace

size_t rdram_room(int64_t dram_address) {
    const uint32_t offset = rdram_offset(static_cast<uint64_t>(dram_address));
    return offset < kRdramCommittedSize ? kRdramCommittedSize - offset : 0;
}

void set_rom_contents(std::vector<uint8_t>&& rom) {
    if (&rom == rom_holder.get()) return;
    rom_holder = std::make_shared<std::vector<uint8_t>>(std::move(rom));
}

std::span<const uint8_t> get_rom() { return *rom_holder; }

std::shared_ptr<const std::vector<uint8_t>> share_rom() { return rom_holder; }

void do_rom_read(uint8_t* rdram, int64_t dram_address, uint32_t physical_address, size_t size) {
    copy_rom(rdram, dram_address, physical_address - kPiRomBase, size);
}

void do_dma(uint8_t* rdram, int32_t mq, int64_t dram_address, uint32_t physical_address, uint32_t size,
            uint32_t direction) {
    if (direction != 0) {
        if (physical_address >= kPiRomBase) throw std::runtime_error("ROM DMA write unimplemented");
        if (physical_address < kPiSaveMemoryBase) {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", physical_address);
            return;
        }
        if (!sram_allowed()) stop_for_save_type();
        save_write(rdram, dram_address, physical_address - kPiSaveMemoryBase, size);
    } else {
        if (physical_address < kPiSaveMemoryBase) {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", physical_address);
            return;
        }
        if (physical_address < kPiRomBase) {
            if (!sram_allowed()) stop_for_save_type();
            save_read(rdram, dram_address, physical_address - kPiSaveMemoryBase, size);
        } else {
            copy_rom(rdram, dram_address, physical_address - kPiRomBase, size);
        }
    }
    // The transfer is complete before the replacement returns; the message still takes the host
    // path so it reaches the queue at the game's next queue operation, like every other event.
    quasar::enqueue_external_message(static_cast<uint32_t>(mq), 0, false, quasar::EventKind::pi);
}

}  // namespace kiln
