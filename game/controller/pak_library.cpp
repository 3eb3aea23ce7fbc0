/*
 * Checks and repairs a Controller Pak's identity block and inode tables, takes and clears free
 * pages, and builds raw serial commands for single blocks. Routines take arguments from the
 * emulated registers, keep scratch blocks in an emulated stack frame and call one another through
 * the kLibPak constants. Block access goes through transfer, while the command builders hand a
 * whole buffer to the same stub. The pak record is the shared state: its table positions, bank
 * count and active bank must match the pak for the inode routines to reach the right blocks.
 */
#include "controller/pak_library.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

constexpr uint32_t kLibPakWordValue = 0x80126E78;
constexpr uint32_t kInodeTableSize = 2 * kPakInodeEntries;
constexpr uint32_t kBlocksPerPage = 8;
constexpr uint32_t kCommandSize = 64;
constexpr uint32_t kPifStatusWord = 0x3C;
constexpr uint8_t kWriteCommand = 3;
constexpr uint8_t kReadCommand = 2;
constexpr uint8_t kCommandEnd = 0xFE;
constexpr uint8_t kReplySpace = 0xFF;

int32_t transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t pak, uint32_t block, uint32_t buffer, uint32_t write) {
    return static_cast<int32_t>(
        kiln::call_u32(rdram, ctx, pak_io_fail_stub, {kiln::read32(rdram, pak + pfs::kChannel), block, buffer, write}));
}

// Switches banks by writing a block filled with the bank number to the bank-select block. The 32
// bytes at scratch are overwritten, so a caller that needs other contents there must fill them
// afterwards.
int32_t select_bank(uint8_t* rdram, RegisterContext* ctx, uint32_t pak, uint8_t bank, uint32_t scratch) {
    for (uint32_t i = 0; i < kPakBlockSize; ++i) kiln::write8(rdram, scratch + i, bank);
    const int32_t result = transfer(rdram, ctx, pak, kPakBankSelectBlock, scratch, 1);
    // Recorded only after the write succeeds, so after a failed switch the record still names the
    // previous bank.
    if (result == 0) kiln::write8(rdram, pak + pfs::kActiveBank, bank);
    return result;
}

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) kiln::write8(rdram, to + i, kiln::read8(rdram, from + i));
}

// The command block the serial interface runs: one empty byte per channel before the pak's, the
// byte counts out and in, the command with its address (the block with its 5-bit check code), the
// data, room for the reply, the end mark, and the status word that starts the exchange.
uint32_t build_command(uint8_t* rdram, RegisterContext* ctx, uint32_t buffer, uint32_t channel, uint32_t block,
                       uint8_t command, uint32_t out_count, uint32_t in_count) {
    // Leaves a zero in front for each lower channel, and zeros between the end mark and the status
    // word, whatever an earlier command left there.
    for (uint32_t i = 0; i < kCommandSize; ++i) kiln::write8(rdram, buffer + i, 0);
    uint32_t at = buffer + channel;
    kiln::write8(rdram, at++, static_cast<uint8_t>(out_count));
    kiln::write8(rdram, at++, static_cast<uint8_t>(in_count));
    kiln::write8(rdram, at++, command);
    const uint32_t crc = kiln::call_u32(rdram, ctx, hook_pak_address_crc, {block}) & 0x1F;
    // The address is the block times 32, so its low 5 bits are free for the check code: block
    // 0x400 gives 0x8000 plus the code. Only two bytes are sent, so a block must stay below 0x800.
    const uint32_t address = (block << 5) | crc;
    kiln::write8(rdram, at++, static_cast<uint8_t>(address >> 8));
    kiln::write8(rdram, at++, static_cast<uint8_t>(address));
    const uint32_t data = at;
    // out_count includes the command and two address bytes already written, so 3 come off. On
    // channel 1 a write has 32 data bytes and 1 reply byte, a read 0 and 33; either way data
    // starts at offset 6 and the end mark lands at 39.
    const uint32_t after = at + (out_count - 3) + in_count;
    for (; at < after; ++at) kiln::write8(rdram, at, kReplySpace);
    kiln::write8(rdram, at, kCommandEnd);
    kiln::write32(rdram, buffer + kPifStatusWord, 1);
    return data;
}

// The command is built first, then the data goes over the first 32 of its 33 filler bytes, leaving
// one for the reply. The source must not overlap the buffer, which is cleared before the copy.
int32_t send_write(uint8_t* rdram, RegisterContext* ctx, uint32_t buffer, uint32_t channel, uint32_t block,
                   uint32_t source) {
    const uint32_t data = build_command(rdram, ctx, buffer, channel, block, kWriteCommand, 3 + kPakBlockSize, 1);
    copy_bytes(rdram, data, source, kPakBlockSize);
    return static_cast<int32_t>(kiln::call_u32(rdram, ctx, pak_io_fail_stub, {buffer}));
}

// A table fills one page, so each bank lies 8 blocks further on. With tables from block 8 and
// mirrors from block 24, bank 1 is at 16 and its mirror at 32.
uint32_t table_block(uint8_t* rdram, uint32_t pak, uint32_t bank, uint32_t mirror) {
    return kiln::read32(rdram, pak + (mirror != 0 ? pfs::kMinodeTable : pfs::kInodeTable)) + kBlocksPerPage * bank;
}

// Bank 0 holds the system pages, which have no entries of their own to check.
uint32_t first_data_page(uint8_t* rdram, uint32_t pak, uint32_t bank) {
    return bank == 0 ? kiln::read32(rdram, pak + pfs::kInodeStartPage) : 1;
}

// Sums the entries from the first data page on and keeps the low 8 bits. With data from page 5
// that is bytes 10 to 255. Byte 1, where the sum is stored, lies in the skipped part, so storing
// it does not change the sum.
uint8_t table_sum(uint8_t* rdram, RegisterContext* ctx, uint32_t pak, uint32_t bank, uint32_t table) {
    const uint32_t skip = 2 * first_data_page(rdram, pak, bank);
    return static_cast<uint8_t>(call_at_u32(rdram, ctx, kLibPakByteSum, {table + skip, kInodeTableSize - skip}));
}

int32_t write_table(uint8_t* rdram, RegisterContext* ctx, uint32_t pak, uint32_t bank, uint32_t mirror,
                    uint32_t table) {
    const uint32_t first = table_block(rdram, pak, bank, mirror);
    for (uint32_t i = 0; i < kBlocksPerPage; ++i) {
        const int32_t result = transfer(rdram, ctx, pak, first + i, table + kPakBlockSize * i, 1);
        if (result != 0) return result;
    }
    return 0;
}

bool id_sums_good(uint8_t* rdram, RegisterContext* ctx, uint32_t id, uint32_t sums) {
    call_at(rdram, ctx, kLibPakIdSums, {id, sums, sums + 2});
    return kiln::read16(rdram, sums) == kiln::read16(rdram, id + pak_id::kSum) &&
           kiln::read16(rdram, sums + 2) == kiln::read16(rdram, id + pak_id::kComplement);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_pak_ram_write_in(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t buffer = kiln::arg_u32(ctx, 0);
    const uint32_t channel = kiln::arg_u32(ctx, 1);
    const uint32_t block = kiln::arg_u32(ctx, 2);
    const uint32_t source = kiln::arg_u32(ctx, 3);
    kiln::ret_s32(ctx, send_write(rdram, ctx, buffer, channel, block, source));
}

[[gnu::noinline, gnu::noipa]] void lib_pak_ram_write(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t channel = kiln::arg_u32(ctx, 0);
    const uint32_t block = kiln::arg_u32(ctx, 1);
    const uint32_t source = kiln::arg_u32(ctx, 2);
    kiln::ret_s32(ctx, send_write(rdram, ctx, kPakCommandBuffer, channel, block, source));
}

[[gnu::noinline, gnu::noipa]] void lib_pak_ram_read(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t channel = kiln::arg_u32(ctx, 0);
    const uint32_t block = kiln::arg_u32(ctx, 1);
    const uint32_t destination = kiln::arg_u32(ctx, 2);
    const uint32_t data =
        build_command(rdram, ctx, kPakCommandBuffer, channel, block, kReadCommand, 3, 1 + kPakBlockSize);
    const int32_t result = static_cast<int32_t>(kiln::call_u32(rdram, ctx, pak_io_fail_stub, {kPakCommandBuffer}));
    // The reply arrives in the command buffer itself, over the filler. Its 33rd byte is not part
    // of the block and is not copied.
    if (result == 0) copy_bytes(rdram, destination, data, kPakBlockSize);
    kiln::ret_s32(ctx, result);
}

// Changes only the caller's table in memory: the sum byte is not brought up to date and the table
// is not written to the pak here.
[[gnu::noinline, gnu::noipa]] void lib_pak_pages_take(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = kiln::arg_u32(ctx, 0);
    const uint32_t table = kiln::arg_u32(ctx, 1);
    const uint32_t wanted = kiln::arg_u32(ctx, 2);
    const uint32_t first_out = kiln::arg_u32(ctx, 3);
    // Counted first, so that a pak without room keeps its table as it was.
    uint32_t free_pages = 0;
    for (uint32_t p = first_data_page(rdram, pak, 0); p < kPakInodeEntries; ++p) {
        free_pages += kiln::read16(rdram, table + 2 * p) == kPakInodeFree;
    }
    if (wanted == 0 || free_pages < wanted) return kiln::ret_s32(ctx, kPakDataFull);
    uint32_t previous = 0;
    uint32_t taken = 0;
    for (uint32_t p = first_data_page(rdram, pak, 0); p < kPakInodeEntries && taken < wanted; ++p) {
        if (kiln::read16(rdram, table + 2 * p) != kPakInodeFree) continue;
        // Cleared before its entry is touched, so a failure leaves this page free and the chain
        // built so far still has its end mark.
        const int32_t result = call_at_s32(rdram, ctx, kLibPakPageClear, {pak, p});
        if (result != 0) return kiln::ret_s32(ctx, result);
        if (taken == 0) {
            kiln::write16(rdram, first_out, static_cast<uint16_t>(p));
        } else {
            // Replaces the end mark the previous page was given. With pages 5 and 6 in use and 2
            // wanted, first_out gets 7, entry 7 becomes 8 and entry 8 keeps the end mark.
            kiln::write16(rdram, table + 2 * previous, static_cast<uint16_t>(p));
        }
        kiln::write16(rdram, table + 2 * p, kPakInodeLast);
        previous = p;
        ++taken;
    }
    kiln::ret_s32(ctx, 0);
}

// Page 0x0107 is page 7 of bank 1, blocks 56 to 63 there. The bank is selected even when it is
// already active, and stays selected afterwards.
[[gnu::noinline, gnu::noipa]] void lib_pak_page_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = kiln::arg_u32(ctx, 0);
    const uint32_t page = kiln::arg_u32(ctx, 1) & 0xFFFF;
    kiln::StackFrame frame(ctx, 0x20 + kPakBlockSize);
    const uint32_t zeros = frame.base() + 0x20;
    int32_t result = select_bank(rdram, ctx, pak, static_cast<uint8_t>(page >> 8), zeros);
    // select_bank has just filled this block with the bank number, so it is zeroed after the
    // switch; in the other order that number would be written over the page.
    for (uint32_t i = 0; i < kPakBlockSize; ++i) kiln::write8(rdram, zeros + i, 0);
    for (uint32_t i = 0; result == 0 && i < kBlocksPerPage; ++i) {
        result = transfer(rdram, ctx, pak, (page & 0xFF) * kBlocksPerPage + i, zeros, 1);
    }
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void lib_pak_byte_sum(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bytes = kiln::arg_u32(ctx, 0);
    const uint32_t count = kiln::arg_u32(ctx, 1);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += kiln::read8(rdram, bytes + i);
    kiln::ret_u32(ctx, sum & 0xFFFF);
}

[[gnu::noinline, gnu::noipa]] void lib_pak_id_sums(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = kiln::arg_u32(ctx, 0);
    const uint32_t sum_out = kiln::arg_u32(ctx, 1);
    const uint32_t complement_out = kiln::arg_u32(ctx, 2);
    uint32_t sum = 0;
    uint32_t complement = 0;
    // Fourteen halfwords are the 28 bytes before the stored sums at 0x1C, so those do not count in
    // themselves. The two results add up to 0xFFF2 in 16 bits for any block, so a block of zeros
    // fails the check: its complement sum is 0xFFF2, not 0.
    for (uint32_t i = 0; i < 14; ++i) {
        const uint16_t h = kiln::read16(rdram, id + 2 * i);
        sum += h;
        complement += static_cast<uint16_t>(~h);
    }
    kiln::write16(rdram, sum_out, static_cast<uint16_t>(sum));
    kiln::write16(rdram, complement_out, static_cast<uint16_t>(complement));
}

[[gnu::noinline, gnu::noipa]] void lib_pak_inodes_repair(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20 + 2 * kInodeTableSize);
    const uint32_t table = frame.base() + 0x20;
    const uint32_t mirror = table + kInodeTableSize;
    const uint32_t banks = kiln::read8(rdram, pak + pfs::kBanks);
    for (uint32_t bank = 0; bank < banks; ++bank) {
        int32_t result = call_at_s32(rdram, ctx, kLibPakInodesRead, {pak, bank, table, 0});
        if (result == 0) continue;
        // Only a sum mismatch is repaired. After a failed read the table in memory may be
        // incomplete, and writing it back could overwrite good blocks.
        if (result != kPakInconsistent) return kiln::ret_s32(ctx, result);
        result = call_at_s32(rdram, ctx, kLibPakInodesRead, {pak, bank, mirror, 1});
        if (result != 0 && result != kPakInconsistent) return kiln::ret_s32(ctx, result);
        if (result == 0) {
            copy_bytes(rdram, table, mirror, kInodeTableSize);
        } else {
            // Neither copy adds up: keep what still links to a data page of this bank or ends a
            // chain, and give every other page back.
            const uint32_t first = first_data_page(rdram, pak, bank);
            for (uint32_t p = first; p < kPakInodeEntries; ++p) {
                const uint16_t entry = kiln::read16(rdram, table + 2 * p);
                // Each entry is judged by its value alone, without following the chain. In bank 0
                // with data from page 5, 0x0006 is kept; 0x00C8 fails because 200 is past entry
                // 127, and 0x0109 because its high byte names bank 1.
                const bool link = (entry >> 8) == bank && (entry & 0xFF) >= first && (entry & 0xFF) < kPakInodeEntries;
                if (entry != kPakInodeLast && entry != kPakInodeFree && !link) {
                    kiln::write16(rdram, table + 2 * p, kPakInodeFree);
                }
            }
            // Entry 0 holds no link: its high byte is zeroed and its low byte takes the sum,
            // computed after the loop so that it counts the freed entries.
            kiln::write8(rdram, table, 0);
            kiln::write8(rdram, table + 1, table_sum(rdram, ctx, pak, bank, table));
        }
        // Both copies are rewritten even when the mirror was good, the main table first. A failure
        // between them leaves the mirror as it was.
        result = write_table(rdram, ctx, pak, bank, 0, table);
        if (result == 0) result = write_table(rdram, ctx, pak, bank, 1, table);
        if (result != 0) return kiln::ret_s32(ctx, result);
    }
    kiln::ret_s32(ctx, 0);
}

// A failed transfer leaves the table partly filled. On kPakInconsistent all 256 bytes have been
// read, and lib_pak_inodes_repair relies on that to salvage the entries.
[[gnu::noinline, gnu::noipa]] void lib_pak_inodes_read(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = kiln::arg_u32(ctx, 0);
    const uint32_t bank = kiln::arg_u32(ctx, 1);
    const uint32_t table = kiln::arg_u32(ctx, 2);
    const uint32_t mirror = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t first = table_block(rdram, pak, bank, mirror);
    for (uint32_t i = 0; i < kBlocksPerPage; ++i) {
        const int32_t result = transfer(rdram, ctx, pak, first + i, table + kPakBlockSize * i, 0);
        if (result != 0) return kiln::ret_s32(ctx, result);
    }
    const bool good = table_sum(rdram, ctx, pak, bank, table) == kiln::read8(rdram, table + 1);
    kiln::ret_s32(ctx, good ? 0 : kPakInconsistent);
}

// The entry comes from the caller's table in memory. The pak is reached only to switch banks, so
// after success the active bank is the one asked for.
[[gnu::noinline, gnu::noipa]] void lib_pak_inode_entry(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = kiln::arg_u32(ctx, 0);
    const uint32_t bank = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t table = kiln::arg_u32(ctx, 2);
    const uint32_t page = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t entry_out = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20 + kPakBlockSize);
    if (kiln::read8(rdram, pak + pfs::kActiveBank) != bank) {
        const int32_t result = select_bank(rdram, ctx, pak, static_cast<uint8_t>(bank), frame.base() + 0x20);
        if (result != 0) return kiln::ret_s32(ctx, result);
    }
    // Pages 128 to 255 leave the output word untouched and still return 0.
    if (page < kPakInodeEntries) kiln::write16(rdram, entry_out, kiln::read16(rdram, table + 2 * page));
    kiln::ret_s32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void lib_pak_identity_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20 + 2 * kPakBlockSize + 8);
    const uint32_t id = frame.base() + 0x20;
    const uint32_t copy = id + kPakBlockSize;
    const uint32_t sums = copy + kPakBlockSize;
    if (kiln::read8(rdram, pak + pfs::kActiveBank) != 0) {
        kiln::write8(rdram, pak + pfs::kActiveBank, 0);
        const int32_t result = select_bank(rdram, ctx, pak, 0, id);
        if (result != 0) return kiln::ret_s32(ctx, result);
    }
    int32_t result = transfer(rdram, ctx, pak, kPakIdBlocks[0], id, 0);
    if (result != 0) return kiln::ret_s32(ctx, result);
    if (!id_sums_good(rdram, ctx, id, sums)) {
        // The first copy that adds up replaces every copy; with none the pak cannot be trusted.
        bool found = false;
        for (size_t i = 1; i < std::size(kPakIdBlocks) && !found; ++i) {
            result = transfer(rdram, ctx, pak, kPakIdBlocks[i], copy, 0);
            if (result != 0) return kiln::ret_s32(ctx, result);
            found = id_sums_good(rdram, ctx, copy, sums);
        }
        if (!found) return kiln::ret_s32(ctx, kPakIdFatal);
        // From here id holds the good block, both for the writes below and for the record. The
        // copy it came from is rewritten too.
        copy_bytes(rdram, id, copy, kPakBlockSize);
        for (uint32_t block : kPakIdBlocks) {
            result = transfer(rdram, ctx, pak, block, id, 1);
            if (result != 0) return kiln::ret_s32(ctx, result);
        }
    }
    // Checked before the identity goes into the record, so a device refused here leaves the
    // earlier identity fields in place.
    if ((kiln::read8(rdram, id + pak_id::kDevice) & 1) == 0) return kiln::ret_s32(ctx, kPakDevice);
    copy_bytes(rdram, pak + pfs::kId, id, kPakBlockSize);
    const uint32_t banks = kiln::read8(rdram, id + pak_id::kBanks);
    kiln::write32(rdram, pak + pfs::kVersion, kiln::read8(rdram, id + pak_id::kVersion));
    kiln::write8(rdram, pak + pfs::kBanks, static_cast<uint8_t>(banks));
    // Page 0 is the label and identity; then one inode page per bank, their mirrors, the directory.
    kiln::write32(rdram, pak + pfs::kInodeTable, kBlocksPerPage);
    // With one bank the mirror starts at block 16 and the directory at block 24; with two, at 24
    // and 40.
    kiln::write32(rdram, pak + pfs::kMinodeTable, kBlocksPerPage * (1 + banks));
    kiln::write32(rdram, pak + pfs::kDirTable, kBlocksPerPage * (1 + 2 * banks));
    // Read last, so a failure here is returned with the record already filled from the identity.
    result = transfer(rdram, ctx, pak, kPakLabelBlock, pak + pfs::kLabel, 0);
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void lib_pak_word(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx, kiln::read32(rdram, kLibPakWordValue));
}

}  // namespace game
