// The target side of the development cartridge's remote debugger that the game image carries: a
// monitor taking commands from a host computer through a mailbox at the top of cartridge domain 1,
// memory reads and writes region by region, copies within the cartridge domain, and a routine that
// posts a request to the host and waits for its answer. Nothing in the game calls it; it stays in
// the function table so a lookup by address finds it. Every access outside RDRAM goes through the
// debugger bus (debug_bus.hpp), so the mailbox reads as the ROM's bytes and writes there are lost:
// the monitor would wait for ever for a command, and a host call returns at once with 0.
#pragma once

#include <cstdint>

#include "boot/boot.hpp"
#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kDebugMemoryMap = 0x801144A0;  // {highest address, flags} entries, ascending
constexpr uint32_t kDebugFlagA = 0x80128162;      // byte
constexpr uint32_t kDebugFlagB = 0x80128160;      // byte
constexpr uint32_t kDebugMaskWord = 0x80128178;
constexpr uint32_t kDebugDelayCounter = kBssClearStart;
constexpr uint32_t kDebugStateWord = 0x80127FB8;

// Mailbox in cartridge domain 1.
namespace mailbox {
constexpr uint32_t kData = 0xB1FE0000;
constexpr uint32_t kAnswer = 0xB1FFFFDC;
constexpr uint32_t kRequest = 0xB1FFFFE0;
constexpr uint32_t kArguments = 0xB1FFFFE4;
constexpr uint32_t kCommand = 0xB1FFFFF0;
constexpr uint32_t kAddress = 0xB1FFFFF4;
constexpr uint32_t kLength = 0xB1FFFFF8;
constexpr uint32_t kAcknowledge = 0xB1FFFFFC;
}  // namespace mailbox

void debug_int_disable(uint8_t* rdram, RegisterContext* ctx);      // v0 = previous enable bit (0 here)
void debug_int_restore(uint8_t* rdram, RegisterContext* ctx);      // a0 enable bit
void debug_io_write(uint8_t* rdram, RegisterContext* ctx);         // a0 bus address, a1 word
void debug_io_read(uint8_t* rdram, RegisterContext* ctx);          // a0 bus address; v0 word
void debug_delay(uint8_t* rdram, RegisterContext* ctx);            // a0 count
void debug_io_read_byte(uint8_t* rdram, RegisterContext* ctx);     // a0 bus address; v0 byte
void debug_copy_in_bytes(uint8_t* rdram, RegisterContext* ctx);    // a0 bus source, a1 memory, a2 length
void debug_store_byte(uint8_t* rdram, RegisterContext* ctx);       // a0 memory address, a1 byte
void debug_copy_in_words(uint8_t* rdram, RegisterContext* ctx);    // a0 bus source, a1 memory, a2 length
void debug_io_write_byte(uint8_t* rdram, RegisterContext* ctx);    // a0 bus address, a1 byte
void debug_copy_out(uint8_t* rdram, RegisterContext* ctx);         // a0 bus destination, a1 memory, a2 length
void debug_fill_out(uint8_t* rdram, RegisterContext* ctx);         // a0 bus destination, a1 byte, a2 length
void debug_copy_bus(uint8_t* rdram, RegisterContext* ctx);         // a0 bus destination, a1 bus source, a2 length
void debug_memory_transfer(uint8_t* rdram, RegisterContext* ctx);  // a0 1 read memory, 2 write memory
void debug_bulk_load(uint8_t* rdram, RegisterContext* ctx);
void debug_init(uint8_t* rdram, RegisterContext* ctx);
void debug_monitor(uint8_t* rdram, RegisterContext* ctx);
void debug_host_call(uint8_t* rdram, RegisterContext* ctx);    // a0 request, a1-a3 arguments; v0 answer
void debug_string_size(uint8_t* rdram, RegisterContext* ctx);  // a0 string; v0 length + 1
void debug_install_vectors(uint8_t* rdram, RegisterContext* ctx);
// Routines with nothing to do on a host: cache maintenance, the status write and two empty ones.
void debug_cache_writeback(uint8_t* rdram, RegisterContext* ctx);
void debug_cache_invalidate(uint8_t* rdram, RegisterContext* ctx);
void debug_status_write(uint8_t* rdram, RegisterContext* ctx);
void debug_empty_a(uint8_t* rdram, RegisterContext* ctx);
void debug_empty_b(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
