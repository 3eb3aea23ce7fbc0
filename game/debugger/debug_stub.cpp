/*
 * A debugger stub that takes its orders through mailbox words on the cartridge bus. debug_monitor
 * polls for a command, shakes hands on it and carries it out; memory commands go to
 * debug_memory_transfer, which cuts the request along the memory map and gives the pieces to the
 * copy and fill routines. These reach the bus by whole words, after waiting for the PI to be idle.
 * debug_init prepares the vectors, mailbox, flags and map, so it belongs before the monitor. The
 * routines call one another by game address, and share the two flags and the delay counter in
 * RDRAM.
 */
#include "debugger/debug_stub.hpp"

#include <algorithm>
#include <array>

#include "debugger/debug_bus.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

constexpr uint32_t kPiStatus = 0xA4600010;
// The DMA busy and IO busy bits of the PI status register.
constexpr uint32_t kPiBusy = 0x3;
constexpr uint32_t kMemorySize = 0x80000318;
constexpr uint32_t kCartHeaderWord = 0xB0000010;
constexpr uint32_t kAcknowledged = 0x101;
constexpr uint32_t kBreakAddress = 0x800788A8;
// Enough for any map the image could hold; a map without a region for an address ends the transfer.
constexpr uint32_t kMaxMapEntries = 64;

// Vector stubs and the save areas of the words they displace.
constexpr uint32_t kGeneralVector = 0x80000180;
constexpr uint32_t kTlbVector = kiln::kKseg0Base;  // the TLB refill vector is kseg0's first word
// Both stubs are five words long and are followed directly by their save areas: 0x80078CE0 + 20 is
// 0x80078CF4.
constexpr uint32_t kGeneralStub = 0x80078CE0;
constexpr uint32_t kGeneralSave = 0x80078CF4;
constexpr uint32_t kTlbStub = 0x80078D18;
constexpr uint32_t kTlbSave = 0x80078D2C;
constexpr uint32_t kVectorWords = 5;
constexpr uint32_t kInterruptMask = 0xFFFFF7FE;

// Values of the mailbox's command word. kRelease and kCancel steer the handshake, while those from
// 17 up ask for work.
enum Command : uint32_t {
    kNone = 0,
    kRelease = 1,
    kCancel = 2,
    kLeave = 17,
    kStop = 18,
    kClearFlags = 19,
    kSetFlagA = 20,
    kClearFlagA = 21,
    kReportFlags = 22,
    kWriteMemory = 23,
    kReadMemory = 24,
    kBulkLoad = 25,
};
// The first two serve both as the transfer direction and as permission bits in a map entry's
// flags, so flags & direction tells whether the region allows it.
constexpr uint32_t kReadTarget = 1;
constexpr uint32_t kWriteTarget = 2;
constexpr uint32_t kFlagBus = 4;
constexpr uint32_t kFlagWholeWords = 8;

uint32_t io_read(uint8_t* rdram, RegisterContext* ctx, uint32_t address) {
    return call_at_u32(rdram, ctx, kDebugIoRead, {address});
}
void io_write(uint8_t* rdram, RegisterContext* ctx, uint32_t address, uint32_t value) {
    call_at(rdram, ctx, kDebugIoWrite, {address, value});
}
void delay(uint8_t* rdram, RegisterContext* ctx, uint32_t count) { call_at(rdram, ctx, kDebugDelay, {count}); }
// Bytes are numbered from the high end of a word: an address ending in 0 gives shift 24, one
// ending in 3 gives shift 0.
uint32_t byte_shift(uint32_t address) { return 24 - 8 * (address & 3); }

}  // namespace

// Takes the status word from r2 after the hook, passes it on with bit 0, the interrupt enable,
// cleared, and returns the old bit for debug_int_restore.
[[gnu::noinline, gnu::noipa]] void debug_int_disable(uint8_t* rdram, RegisterContext* ctx) {
    hook_zero_result(rdram, ctx);
    const uint32_t status = static_cast<uint32_t>(ctx->r2);
    call_at(rdram, ctx, kDebugStatusWrite, {status & ~1u});
    kiln::ret_u32(ctx, status & 1);
}

[[gnu::noinline, gnu::noipa]] void debug_int_restore(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t enable = kiln::arg_u32(ctx, 0);
    hook_zero_result(rdram, ctx);
    // The old bit is ORed in, so a saved 0 turns nothing on. Nested pairs thus leave the enabling
    // to the outermost one.
    call_at(rdram, ctx, kDebugStatusWrite, {static_cast<uint32_t>(ctx->r2) | enable});
}

[[gnu::noinline, gnu::noipa]] void debug_io_write(uint8_t* rdram, RegisterContext* ctx) {
    // The status register lies outside RDRAM and the cartridge domain, so on this bus it reads 0
    // and the wait ends at once.
    while ((debug_bus::read32(rdram, kPiStatus) & kPiBusy) != 0) {}
    debug_bus::write32(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
}

[[gnu::noinline, gnu::noipa]] void debug_io_read(uint8_t* rdram, RegisterContext* ctx) {
    while ((debug_bus::read32(rdram, kPiStatus) & kPiBusy) != 0) {}
    kiln::ret_u32(ctx, debug_bus::read32(rdram, kiln::arg_u32(ctx, 0)));
}

[[gnu::noinline, gnu::noipa]] void debug_delay(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t count = kiln::arg_u32(ctx, 0);
    // The counter lives in RDRAM and is shared, so a delay starts it afresh. A count of 0 returns
    // without a step.
    kiln::write32(rdram, kDebugDelayCounter, 0);
    while (kiln::read32(rdram, kDebugDelayCounter) < count) {
        kiln::write32(rdram, kDebugDelayCounter, kiln::read32(rdram, kDebugDelayCounter) + 1);
    }
}

[[gnu::noinline, gnu::noipa]] void debug_io_read_byte(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t address = kiln::arg_u32(ctx, 0);
    const uint32_t word = io_read(rdram, ctx, address & ~3u);
    // For word 0x11223344 an address ending in 1 gives shift 16 and the byte 0x22.
    kiln::ret_u32(ctx, (word >> byte_shift(address)) & 0xFF);
}

[[gnu::noinline, gnu::noipa]] void debug_copy_in_bytes(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t source = kiln::arg_u32(ctx, 0);
    uint32_t target = kiln::arg_u32(ctx, 1);
    uint32_t length = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    // Single bytes bring the source to a word boundary, since the bus is read by words; the target
    // is written by bytes and needs no alignment. With a source ending in 2 and length 9, this
    // takes 2 bytes, the next loop one word and the last loop 3 bytes.
    for (; length > 0 && (source & 3) != 0; --length) {
        debug_bus::write8(rdram, target++, static_cast<uint8_t>(call_at_u32(rdram, ctx, kDebugIoReadByte, {source++})));
    }
    for (; length >= 4; length -= 4, source += 4) {
        const uint32_t word = io_read(rdram, ctx, source);
        for (uint32_t i = 0; i < 4; ++i) debug_bus::write8(rdram, target++, static_cast<uint8_t>(word >> (24 - 8 * i)));
    }
    for (; length > 0; --length) {
        debug_bus::write8(rdram, target++, static_cast<uint8_t>(call_at_u32(rdram, ctx, kDebugIoReadByte, {source++})));
    }
}

[[gnu::noinline, gnu::noipa]] void debug_store_byte(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t address = kiln::arg_u32(ctx, 0);
    const uint32_t value = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t shift = byte_shift(address);
    const uint32_t word = debug_bus::read32(rdram, address & ~3u);
    // Replaces one byte through a full-word write. Storing 0xAB at an address ending in 2 turns
    // 0x11223344 into 0x1122AB44.
    debug_bus::write32(rdram, address & ~3u, (word & ~(0xFFu << shift)) | (value << shift));
}

[[gnu::noinline, gnu::noipa]] void debug_copy_in_words(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t source = kiln::arg_u32(ctx, 0);
    uint32_t target = kiln::arg_u32(ctx, 1);
    uint32_t length = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    // Advances the target as it stores. This is the one difference from debug_copy_in_bytes:
    // memory sees word writes, as regions flagged kFlagWholeWords ask for.
    auto store = [&](uint32_t byte) { call_at(rdram, ctx, kDebugStoreByte, {target++, byte}); };
    for (; length > 0 && (source & 3) != 0; --length) store(call_at_u32(rdram, ctx, kDebugIoReadByte, {source++}));
    for (; length >= 4; length -= 4, source += 4) {
        const uint32_t word = io_read(rdram, ctx, source);
        for (uint32_t i = 0; i < 4; ++i) store((word >> (24 - 8 * i)) & 0xFF);
    }
    for (; length > 0; --length) store(call_at_u32(rdram, ctx, kDebugIoReadByte, {source++}));
}

[[gnu::noinline, gnu::noipa]] void debug_io_write_byte(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t address = kiln::arg_u32(ctx, 0);
    const uint32_t value = kiln::arg_u32(ctx, 1) & 0xFF;
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t shift = byte_shift(address);
    // The word is read first so that its other three bytes survive the write. Unlike
    // debug_store_byte, both halves go through the waiting bus routines.
    const uint32_t word = io_read(rdram, ctx, address & ~3u);
    io_write(rdram, ctx, address & ~3u, (word & ~(0xFFu << shift)) | (value << shift));
}

[[gnu::noinline, gnu::noipa]] void debug_copy_out(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t target = kiln::arg_u32(ctx, 0);
    uint32_t source = kiln::arg_u32(ctx, 1);
    uint32_t length = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    auto byte_out = [&] { call_at(rdram, ctx, kDebugIoWriteByte, {target++, debug_bus::read8(rdram, source++)}); };
    // Here the target is the bus side, so its alignment decides how the copy is split; the source
    // is read bytewise and may start anywhere.
    for (; length > 0 && (target & 3) != 0; --length) byte_out();
    for (; length >= 4; length -= 4, target += 4) {
        uint32_t word = 0;
        for (uint32_t i = 0; i < 4; ++i) word = (word << 8) | debug_bus::read8(rdram, source++);
        io_write(rdram, ctx, target, word);
    }
    for (; length > 0; --length) byte_out();
}

[[gnu::noinline, gnu::noipa]] void debug_fill_out(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t target = kiln::arg_u32(ctx, 0);
    const uint32_t value = kiln::arg_u32(ctx, 1) & 0xFF;
    uint32_t length = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    for (; length > 0 && (target & 3) != 0; --length) call_at(rdram, ctx, kDebugIoWriteByte, {target++, value});
    // The multiplication repeats the byte four times, 0xAB giving 0xABABABAB. It needs the mask
    // above, as higher bits would spill into the neighbouring bytes.
    for (; length >= 4; length -= 4, target += 4) io_write(rdram, ctx, target, value * 0x01010101u);
    for (; length > 0; --length) call_at(rdram, ctx, kDebugIoWriteByte, {target++, value});
}

[[gnu::noinline, gnu::noipa]] void debug_copy_bus(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t target = kiln::arg_u32(ctx, 0);
    uint32_t source = kiln::arg_u32(ctx, 1);
    const uint32_t length = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    // Going byte by byte lets source and target have different alignments, at the price of three
    // bus accesses per byte.
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t byte = call_at_u32(rdram, ctx, kDebugIoReadByte, {source++});
        call_at(rdram, ctx, kDebugIoWriteByte, {target++, byte});
    }
}

[[gnu::noinline, gnu::noipa]] void debug_memory_transfer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t direction = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x30);
    uint32_t address = io_read(rdram, ctx, mailbox::kAddress);
    uint32_t length = io_read(rdram, ctx, mailbox::kLength);
    // Moves the addresses from 0xF0000000 up to a lower range before the map is searched:
    // 0xF0F00000 becomes 0x80027E40.
    if (address >= 0xF0000000) address -= 0x70ED81C0;
    uint32_t box = mailbox::kData;
    while (length != 0) {
        uint32_t entry = 0;
        // Takes the first entry whose highest address is not below the wanted one, so the map must
        // be sorted by ascending end addresses. An entry address of 0 means that none was found
        // yet.
        for (uint32_t i = 0; i < kMaxMapEntries && entry == 0; ++i) {
            const uint32_t e = kDebugMemoryMap + 8 * i;
            if (kiln::read32(rdram, e) >= address) entry = e;
        }
        if (entry == 0) break;
        const uint32_t highest = kiln::read32(rdram, entry);
        const uint32_t flags = kiln::read32(rdram, entry + 4);
        // A region reaching the top of the address space holds the whole rest, whose size would wrap.
        const uint32_t room = highest - address + 1;
        // A request may cross regions. With a region ending at 0x803FFFFF, 0x200 bytes from
        // 0x803FFF00 give a chunk of 0x100, and the next round looks up 0x80400000. The chunk is
        // at least 1, so the loop advances.
        const uint32_t chunk = room == 0 ? length : std::min(length, room);
        // A read that the region does not allow is answered with zeros, while such a write is
        // skipped. In both cases the mailbox position moves on, which keeps later chunks in their
        // places.
        if ((flags & direction) == 0) {
            if (direction == kReadTarget) call_at(rdram, ctx, kDebugFillOut, {box, 0, chunk});
        } else if ((flags & kFlagBus) != 0) {
            if (direction == kReadTarget) {
                call_at(rdram, ctx, kDebugCopyBus, {box, address, chunk});
            } else {
                call_at(rdram, ctx, kDebugCopyBus, {address, box, chunk});
            }
        } else if (direction == kReadTarget) {
            call_at(rdram, ctx, kDebugCopyOut, {box, address, chunk});
        } else if (direction == kWriteTarget) {
            call_at(rdram, ctx, (flags & kFlagWholeWords) != 0 ? kDebugCopyInWords : kDebugCopyInBytes,
                    {box, address, chunk});
        }
        address += chunk;
        box += chunk;
        length -= chunk;
    }
}

[[gnu::noinline, gnu::noipa]] void debug_bulk_load(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    // The masks clear the two low bits, so both the address and the length come in whole words.
    const uint32_t source = io_read(rdram, ctx, mailbox::kAddress) & 0xB1FFFFFC;
    const uint32_t length = io_read(rdram, ctx, mailbox::kLength) & 0x01FFFFFC;
    // Withdraws the acknowledgement before the wait below, which lasts until the cartridge's
    // header word is nonzero.
    io_write(rdram, ctx, mailbox::kAcknowledge, 0);
    while (io_read(rdram, ctx, kCartHeaderWord) == 0) delay(rdram, ctx, 500);
    // Clears bits 23 and 24 of the address, so a source at 0xB0800000 is copied to 0xB0000000.
    const uint32_t target = source & 0xB07FFFFF;
    for (uint32_t i = 0; i < length / 4; ++i) io_write(rdram, ctx, target + 4 * i, io_read(rdram, ctx, source + 4 * i));
    delay(rdram, ctx, 2000);
    // Cleared after the last word and a further delay, so the word still holds the address while
    // the copy runs.
    io_write(rdram, ctx, mailbox::kAddress, 0);
}

[[gnu::noinline, gnu::noipa]] void debug_init(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    // Interrupts go off before the vectors change, so none can enter a half-written one, and the
    // saved bit is restored as the last step.
    const uint32_t enabled = call_at_u32(rdram, ctx, kDebugIntDisable);
    call_at(rdram, ctx, kDebugInstallVectors);
    io_write(rdram, ctx, mailbox::kCommand, 0);
    io_write(rdram, ctx, mailbox::kAcknowledge, 0);
    kiln::write8(rdram, kDebugFlagB, 1);
    kiln::write8(rdram, kDebugFlagA, 255);
    const uint32_t memory = kiln::read32(rdram, kMemorySize);
    // Accepts sizes from 4 MB to 32 MB in steps of 128 KB. Other values leave the map's ends as
    // they were.
    if (memory > 0x3FFFFF && memory <= 0x2000000 && (memory & 0x1FFFF) == 0) {
        // Sets the last address of the cached and uncached regions: with 8 MB these become
        // 0x807FFFFF and 0xA07FFFFF. Entries are 8 bytes, end address first.
        kiln::write32(rdram, kDebugMemoryMap + 8 * 1, 0x80000000 + memory - 1);
        kiln::write32(rdram, kDebugMemoryMap + 8 * 3, 0xA0000000 + memory - 1);
    }
    call_at(rdram, ctx, kDebugIntRestore, {enabled});
}

[[gnu::noinline, gnu::noipa]] void debug_monitor(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    auto command_word = [&] { return io_read(rdram, ctx, mailbox::kCommand); };
    for (;;) {
        uint32_t command = command_word();
        while (command == kNone) {
            delay(rdram, ctx, 1000);
            command = command_word();
        }
        // A cancel found while idle just clears the acknowledgement; there is no command to drop.
        if (command == kCancel) {
            io_write(rdram, ctx, mailbox::kAcknowledge, 0);
            delay(rdram, ctx, 1000);
            continue;
        }
        io_write(rdram, ctx, mailbox::kAcknowledge, kAcknowledged);
        uint32_t now = command_word();
        // The sender must change the command word before the work begins, so a command left
        // standing is not carried out twice.
        while (now == command) {
            delay(rdram, ctx, 500);
            now = command_word();
        }
        // Withdrawing the command at this point drops it before it has had an effect.
        if (now == kCancel) {
            io_write(rdram, ctx, mailbox::kAcknowledge, 0);
            continue;
        }
        switch (command) {
            case kStop:
                kiln::write32(rdram, kDebugStateWord, kiln::read32(rdram, kDebugStateWord) & ~1u);
                kiln::write8(rdram, kDebugFlagA, 0);
                kiln::write8(rdram, kDebugFlagB, 0);
                // The returned enable bit is thrown away, so no restore follows from here.
                call_at(rdram, ctx, kDebugIntDisable);
                break;
            case kClearFlags:
                kiln::write8(rdram, kDebugFlagA, 0);
                kiln::write8(rdram, kDebugFlagB, 0);
                break;
            case kSetFlagA:
                kiln::write8(rdram, kDebugFlagA, 255);
                break;
            case kClearFlagA:
                kiln::write8(rdram, kDebugFlagA, 0);
                break;
            case kReportFlags:
                // Flag A goes in the top byte and flag B in the next: 255 and 1 give 0xFF010000.
                io_write(rdram, ctx, mailbox::kData,
                         (uint32_t{kiln::read8(rdram, kDebugFlagA)} << 24) |
                             (uint32_t{kiln::read8(rdram, kDebugFlagB)} << 16));
                break;
            case kWriteMemory:
                call_at(rdram, ctx, kDebugMemoryTransfer, {kWriteTarget});
                break;
            case kReadMemory:
                call_at(rdram, ctx, kDebugMemoryTransfer, {kReadTarget});
                break;
            case kBulkLoad:
                call_at(rdram, ctx, kDebugBulkLoad);
                break;
            // kLeave, kRelease and unknown values do no work here but still complete the
            // handshake.
            default:
                break;
        }
        // Cleared after the work, so data placed in the mailbox is there before the
        // acknowledgement goes away.
        io_write(rdram, ctx, mailbox::kAcknowledge, 0);
        while (command_word() == kRelease) delay(rdram, ctx, 500);
        // Leaving needs flag A to be nonzero. After kStop, kClearFlags or kClearFlagA the monitor
        // keeps running until kSetFlagA comes and kLeave is sent again.
        if (command == kLeave && kiln::read8(rdram, kDebugFlagA) != 0) return;
    }
}

[[gnu::noinline, gnu::noipa]] void debug_host_call(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t request = kiln::arg_u32(ctx, 0);
    const uint32_t arguments[3] = {kiln::arg_u32(ctx, 1), kiln::arg_u32(ctx, 2), kiln::arg_u32(ctx, 3)};
    kiln::StackFrame frame(ctx, 0x28);
    // The arguments go out before the request word, because a nonzero request is what the loop
    // below treats as pending.
    for (uint32_t i = 0; i < 3; ++i) io_write(rdram, ctx, mailbox::kArguments + 4 * i, arguments[i]);
    io_write(rdram, ctx, mailbox::kRequest, request);
    do {
        delay(rdram, ctx, 1000);
        // A command arriving during the wait leads to a break, as this loop does not serve
        // commands itself.
        if (io_read(rdram, ctx, mailbox::kCommand) != 0) do_break(kBreakAddress);
    } while (io_read(rdram, ctx, mailbox::kRequest) != 0);
    // Read after the request word has returned to 0, which marks the answer as ready.
    kiln::ret_u32(ctx, io_read(rdram, ctx, mailbox::kAnswer));
}

[[gnu::noinline, gnu::noipa]] void debug_string_size(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t text = kiln::arg_u32(ctx, 0);
    // Counts the closing NUL: an empty text has size 1 and "abc" has size 4.
    uint32_t size = 1;
    while (debug_bus::read8(rdram, text + size - 1) != 0) ++size;
    kiln::ret_u32(ctx, size);
}

[[gnu::noinline, gnu::noipa]] void debug_install_vectors(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    for (const auto& [vector, stub, save] :
         {std::array{kGeneralVector, kGeneralStub, kGeneralSave}, std::array{kTlbVector, kTlbStub, kTlbSave}}) {
        for (uint32_t i = 0; i < kVectorWords; ++i) {
            // The old word is saved before it is overwritten. Installing a second time would save
            // the stub's own words and lose the displaced ones.
            kiln::write32(rdram, save + 4 * i, kiln::read32(rdram, vector + 4 * i));
            kiln::write32(rdram, vector + 4 * i, kiln::read32(rdram, stub + 4 * i));
        }
    }
    // On the console the new code must leave the data cache before the instruction cache is
    // emptied, or old instructions could be fetched again.
    call_at(rdram, ctx, kDebugCacheWriteback);
    call_at(rdram, ctx, kDebugCacheInvalidate);
    kiln::write32(rdram, kDebugMaskWord, kInterruptMask);
}

// These bodies do nothing, but the vector and interrupt routines above still call the first three
// by address, in the order the console needs.
[[gnu::noinline, gnu::noipa]] void debug_cache_writeback(uint8_t*, RegisterContext*) {}
[[gnu::noinline, gnu::noipa]] void debug_cache_invalidate(uint8_t*, RegisterContext*) {}
[[gnu::noinline, gnu::noipa]] void debug_status_write(uint8_t*, RegisterContext*) {}
[[gnu::noinline, gnu::noipa]] void debug_empty_a(uint8_t*, RegisterContext*) {}
[[gnu::noinline, gnu::noipa]] void debug_empty_b(uint8_t*, RegisterContext*) {}

}  // namespace game
