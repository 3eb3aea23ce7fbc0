/*
 * Runs the pak routines in an emulated game world, first with the host's failing stub and then
 * against a simulated pak of two banks. HardwareWorld points tl_pak at its own pak and hooks
 * serve_transfer into the stub, so block transfers read or change the pak's bytes and are logged.
 * A test plants tables or identity blocks in those bytes or in emulated memory, calls a routine,
 * and compares its result, the memory, the pak's bytes or the order of transfers. LibraryWorld
 * alone leaves the stub unhooked.
 */
#include "controller/pak_library.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "controller/pak_saves.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::ScopedHostHook;

constexpr uint32_t kPak = kPortPfs + kPortPfsSize * 1;
constexpr uint32_t kChannel = 1;
constexpr uint32_t kBuffer = 0x80300000;
constexpr uint32_t kTable = 0x80300400;
constexpr uint32_t kWord = 0x80300800;

// The bank is the one active when the transfer arrived, so a bank switch is logged under the bank
// being left.
struct Transfer {
    uint32_t bank;
    uint32_t block;
    bool write;
    bool operator==(const Transfer&) const = default;
};

// A Controller Pak of two banks behind the raw transfers, for the paths the host never takes: a
// transfer reads or writes 32 bytes of the active bank, a write to the bank-select block switches
// banks, and a command buffer handed over whole (a0 an address) is kept.
struct PakHardware {
    // Each bank is 0x8000 bytes, blocks 0 to 0x3FF, so the bank-select block 0x400 is the first
    // number past the data and cannot clash with a stored block.
    std::array<uint8_t, 2 * 0x8000> bytes{};
    uint32_t bank = 0;
    std::vector<Transfer> log;
    std::vector<uint8_t> command;
    int32_t answer = 0;

    // Byte 3 of block 2 in bank 1 is at 0x8000 + 64 + 3 = 0x8043. An index past 31 runs on into
    // the following block.
    uint8_t& at(uint32_t bank_of, uint32_t block, uint32_t i) { return bytes[bank_of * 0x8000 + block * 32 + i]; }
};
// The hook is a plain function that gets no world, so it finds its pak here. Each HardwareWorld
// repoints it, so only one can be in use at a time.
PakHardware* tl_pak = nullptr;

void serve_transfer(uint8_t* rdram, RegisterContext* ctx) {
    PakHardware& pak = *tl_pak;
    const uint32_t a0 = kiln::arg_u32(ctx, 0);
    if (a0 >= 0x80000000) {
        pak.command.clear();
        for (uint32_t i = 0; i < 64; ++i) pak.command.push_back(kiln::read8(rdram, a0 + i));
        // The reply of a read lands after its five command bytes.
        if (kiln::read8(rdram, a0 + kChannel + 2) == 2) {
            for (uint32_t i = 0; i < 32; ++i)
                kiln::write8(rdram, a0 + kChannel + 5 + i, static_cast<uint8_t>(0xA0 + i));
        }
        return kiln::ret_s32(ctx, pak.answer);
    }
    EXPECT_EQ(a0, kChannel);
    const uint32_t block = kiln::arg_u32(ctx, 1);
    const uint32_t buffer = kiln::arg_u32(ctx, 2);
    const bool write = kiln::arg_u32(ctx, 3) != 0;
    pak.log.push_back({pak.bank, block, write});
    if (block == kPakBankSelectBlock) {
        EXPECT_TRUE(write);
        pak.bank = kiln::read8(rdram, buffer);
    } else {
        for (uint32_t i = 0; i < 32; ++i) {
            if (write) {
                pak.at(pak.bank, block, i) = kiln::read8(rdram, buffer + i);
            } else {
                kiln::write8(rdram, buffer + i, pak.at(pak.bank, block, i));
            }
        }
    }
    kiln::ret_s32(ctx, pak.answer);
}

// A fixed code that fits in 5 bits, so the builder's mask leaves it whole and the expected address
// bytes can be worked out by hand.
void answer_crc(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 0x15); }

// A world whose pak record is on channel 1, with tables laid out as for one bank, and (on request) the
// pak above answering its transfers.
struct LibraryWorld : GameWorld {
    // One bank puts the inode table in page 1 and its mirror in page 2. Data begins at page 5, so
    // entries 0 to 4 stay outside the byte sum.
    LibraryWorld() {
        kiln::write32(rdram, kPak + pfs::kChannel, kChannel);
        kiln::write32(rdram, kPak + pfs::kInodeTable, 8);
        kiln::write32(rdram, kPak + pfs::kMinodeTable, 16);
        kiln::write32(rdram, kPak + pfs::kInodeStartPage, 5);
        kiln::write8(rdram, kPak + pfs::kBanks, 1);
    }
    // An inode table of bank 0 with pages 5-127 free but for a chain 5 → 6 → end, its sum right.
    void plant_table(uint32_t table) {
        for (uint32_t p = 0; p < 128; ++p) kiln::write16(rdram, table + 2 * p, p < 5 ? 0 : kPakInodeFree);
        kiln::write16(rdram, table + 10, 6);
        kiln::write16(rdram, table + 12, kPakInodeLast);
        // The entries from 5 on add up to 6 + 1 + 121 x 3 = 370, so the byte stored is 370 - 256 =
        // 114, or 0x72.
        kiln::write8(rdram, table + 1, sum_of(table));
    }
    uint8_t sum_of(uint32_t table) {
        uint32_t sum = 0;
        for (uint32_t i = 10; i < 256; ++i) sum += kiln::read8(rdram, table + i);
        return static_cast<uint8_t>(sum);
    }
    // Goes straight into the pak's bytes, so the log holds only the transfers made by the routine
    // under test.
    void table_to_pak(uint32_t table, uint32_t first_block) {
        for (uint32_t i = 0; i < 256; ++i) pak.at(0, first_block + i / 32, i % 32) = kiln::read8(rdram, table + i);
    }
    // An identity block of `banks` banks whose sums are right; the device bit as given.
    void plant_id(uint32_t block, uint8_t banks, bool device = true) {
        std::array<uint8_t, 32> id{};
        for (uint32_t i = 0; i < 0x19; ++i) id[i] = static_cast<uint8_t>(i * 7 + 1);
        id[pak_id::kDevice] = device ? 1 : 0;
        id[pak_id::kBanks] = banks;
        id[pak_id::kVersion] = 3;
        uint32_t sum = 0, complement = 0;
        for (uint32_t i = 0; i < 28; i += 2) {
            const uint16_t h = static_cast<uint16_t>(id[i] << 8 | id[i + 1]);
            sum += h;
            complement += static_cast<uint16_t>(~h);
        }
        id[0x1C] = static_cast<uint8_t>(sum >> 8), id[0x1D] = static_cast<uint8_t>(sum);
        id[0x1E] = static_cast<uint8_t>(complement >> 8), id[0x1F] = static_cast<uint8_t>(complement);
        for (uint32_t i = 0; i < 32; ++i) pak.at(0, block, i) = id[i];
    }
    int32_t s32(TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        return static_cast<int32_t>(call(fn, args));
    }

    PakHardware pak;
};

// The same world with the pak answering its transfers.
struct HardwareWorld : LibraryWorld {
    // The hook member is in place before this body runs, but nothing transfers in between, so the
    // pointer is set in time.
    HardwareWorld() { tl_pak = &pak; }
    ScopedHostHook served{HostHook::PakIoFail, serve_transfer};
};

// On the host every raw transfer fails: each routine that reaches the pak gives the failure back at
// its first transfer and leaves what it was handed as it was.
TEST(PakLibrary, EachRoutineStopsAtItsFirstFailedTransfer) {
    struct Row {
        const char* name;
        TranslatedFunction* fn;
        std::vector<uint32_t> args;
    };
    // The bank-switch row asks for bank 1 because bank 0 is already active, and asking for that
    // would not reach the pak.
    const Row rows[] = {
        {"RAM write in a caller's buffer", lib_pak_ram_write_in, {kBuffer, kChannel, 3, kTable}},
        {"RAM write", lib_pak_ram_write, {kChannel, 3, kTable}},
        {"RAM read", lib_pak_ram_read, {kChannel, 3, kTable}},
        {"taking free pages", lib_pak_pages_take, {kPak, kTable, 2, kWord}},
        {"clearing a page", lib_pak_page_clear, {kPak, 7}},
        {"inode check and repair", lib_pak_inodes_repair, {kPak}},
        {"inode table read", lib_pak_inodes_read, {kPak, 0, kTable, 0}},
        {"bank switch", lib_pak_inode_entry, {kPak, 1, kTable, 6}},
        {"identity check", lib_pak_identity_check, {kPak}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No hook is set here, so the stub gives its host answer of -1. A fresh world for each row
        // keeps one routine's changes away from the next.
        LibraryWorld w;
        w.plant_table(kTable);
        kiln::write16(w.rdram, kWord, 0x7777);
        kiln::write32(w.rdram, w.ctx->r29 + 0x10, kWord);
        std::vector<uint32_t> before;
        for (uint32_t i = 0; i < 256; i += 4) before.push_back(w.u32(kTable + i));
        kiln::write32(w.rdram, kPak + pfs::kVersion, 0x5555);
        // Registers are set by hand because the s32 helper takes an initializer list, which a
        // row's vector cannot be turned into.
        gpr* registers[] = {&w.ctx->r4, &w.ctx->r5, &w.ctx->r6, &w.ctx->r7};
        for (size_t i = 0; i < row.args.size(); ++i) *registers[i] = kiln::sext32(row.args[i]);
        ++w.calls_made;
        row.fn(w.rdram, w.ctx);
        EXPECT_EQ(static_cast<int32_t>(w.ctx->r2), -1);
        std::vector<uint32_t> after;
        for (uint32_t i = 0; i < 256; i += 4) after.push_back(w.u32(kTable + i));
        EXPECT_EQ(after, before);
        EXPECT_EQ(kiln::read16(w.rdram, kWord), 0x7777u);
        EXPECT_EQ(w.u32(kPak + pfs::kVersion), 0x5555u);
        // Holds for the bank-switch row too, because select_bank records a bank only after its
        // write succeeds.
        EXPECT_EQ(kiln::read8(w.rdram, kPak + pfs::kActiveBank), 0u);
    }
}

TEST(PakLibrary, CommandBuffersHoldTheSerialCommandAfterAnEmptyByteForEachEarlierChannel) {
    HardwareWorld w;
    ScopedHostHook crc(HostHook::PakAddressCrc, answer_crc);
    for (uint32_t i = 0; i < 32; ++i) kiln::write8(w.rdram, kTable + i, static_cast<uint8_t>(i));
    // Block 0x123 with check code 0x15: (0x123 << 5) | 0x15 = 0x2475.
    std::vector<uint8_t> write = {0, 0x23, 0x01, 0x03, 0x24, 0x75};
    for (uint8_t i = 0; i < 32; ++i) write.push_back(i);
    write.push_back(0xFF);
    write.push_back(0xFE);
    // Six leading bytes, 32 of data, one reply byte and the end mark make 40; zeros then run up to
    // the status word at offset 60.
    write.resize(60, 0);
    for (uint8_t b : {0, 0, 0, 1}) write.push_back(b);
    EXPECT_EQ(w.s32(lib_pak_ram_write_in, {kBuffer, kChannel, 0x123, kTable}), 0);
    EXPECT_EQ(w.pak.command, write);
    EXPECT_EQ(w.s32(lib_pak_ram_write, {kChannel, 0x123, kTable}), 0);
    EXPECT_EQ(w.pak.command, write) << "the library's own buffer";
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(kiln::read8(w.rdram, kPakCommandBuffer + i), write[i]) << i;

    std::vector<uint8_t> read = {0, 0x03, 0x21, 0x02, 0x24, 0x75};
    // All 33 reply bytes are still filler, because the pak keeps its copy of the command before it
    // writes the answer into the buffer.
    read.resize(read.size() + 33, 0xFF);
    read.push_back(0xFE);
    read.resize(60, 0);
    for (uint8_t b : {0, 0, 0, 1}) read.push_back(b);
    EXPECT_EQ(w.s32(lib_pak_ram_read, {kChannel, 0x123, kWord}), 0);
    EXPECT_EQ(w.pak.command, read);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(kiln::read8(w.rdram, kWord + i), 0xA0 + i) << "the reply's data";
}

TEST(PakLibrary, SumsOfBlocksAndOfTheIdentity) {
    LibraryWorld w;
    for (uint32_t i = 0; i < 32; ++i) kiln::write8(w.rdram, kBuffer + i, 0xFF);
    EXPECT_EQ(w.call(lib_pak_byte_sum, {kBuffer, 32}), 32u * 255u);
    for (uint32_t i = 0; i < 300; ++i) kiln::write8(w.rdram, kTable + i, 0xFF);
    EXPECT_EQ(w.call(lib_pak_byte_sum, {kTable, 300}), (300u * 255u) & 0xFFFF) << "kept to 16 bits";
    // Halfwords 1 to 14 and a last pair that does not count: sum 105, complements 14 x 0xFFFF - 105.
    for (uint32_t i = 0; i < 16; ++i) kiln::write16(w.rdram, kBuffer + 2 * i, static_cast<uint16_t>(i + 1));
    w.call(lib_pak_id_sums, {kBuffer, kWord, kWord + 2});
    EXPECT_EQ(kiln::read16(w.rdram, kWord), 105u);
    // The complements add up to 917385, which leaves 0xFF89 in 16 bits.
    EXPECT_EQ(kiln::read16(w.rdram, kWord + 2), (14u * 0xFFFF - 105u) & 0xFFFF);
}

TEST(PakLibrary, AGoodIdentityFillsTheRecordAndTheLabelIsRead) {
    HardwareWorld w;
    w.plant_id(1, 2);
    for (uint32_t i = 0; i < 32; ++i) w.pak.at(0, 0, i) = static_cast<uint8_t>('A' + i % 26);
    // The record and the pak must both start on bank 1. With the record on 0 the switch would be
    // skipped, and with the pak on 0 it would be logged under the wrong bank.
    kiln::write8(w.rdram, kPak + pfs::kActiveBank, 1);
    w.pak.bank = 1;
    EXPECT_EQ(w.s32(lib_pak_identity_check, {kPak}), 0);
    EXPECT_EQ(w.pak.log, (std::vector<Transfer>{{1, kPakBankSelectBlock, true}, {0, 1, false}, {0, 0, false}}));
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(kiln::read8(w.rdram, kPak + pfs::kId + i), w.pak.at(0, 1, i)) << i;
        EXPECT_EQ(kiln::read8(w.rdram, kPak + pfs::kLabel + i), 'A' + i % 26) << i;
    }
    EXPECT_EQ(w.u32(kPak + pfs::kVersion), 3u);
    EXPECT_EQ(kiln::read8(w.rdram, kPak + pfs::kBanks), 2u);
    EXPECT_EQ(kiln::read8(w.rdram, kPak + pfs::kActiveBank), 0u);
    // Two banks: inode pages 1-2, their mirrors 3-4, the directory at page 5; 8 blocks a page.
    EXPECT_EQ(w.u32(kPak + pfs::kInodeTable), 8u);
    EXPECT_EQ(w.u32(kPak + pfs::kMinodeTable), 24u);
    EXPECT_EQ(w.u32(kPak + pfs::kDirTable), 40u);
}

TEST(PakLibrary, ABadIdentityIsRepairedFromTheFirstGoodCopyOrRefused) {
    struct Row {
        const char* name;
        std::vector<uint32_t> good_blocks;
        bool device;
        int32_t result;
        std::vector<Transfer> transfers;
    };
    // In the first row the search stops at block 4, so block 6 is not read but is still rewritten
    // with the others. In the last row the sums are good and only the device bit is clear, so no
    // copy is tried.
    const Row rows[] = {
        {"the copy at block 4 is good",
         {4},
         true,
         0,
         {{0, 1, false},
          {0, 3, false},
          {0, 4, false},
          {0, 1, true},
          {0, 3, true},
          {0, 4, true},
          {0, 6, true},
          {0, 0, false}}},
        {"no copy is good", {}, true, kPakIdFatal, {{0, 1, false}, {0, 3, false}, {0, 4, false}, {0, 6, false}}},
        {"not a Controller Pak", {1}, false, kPakDevice, {{0, 1, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HardwareWorld w;
        for (uint32_t block : {1u, 3u, 4u, 6u}) w.pak.at(0, block, 5) = 0x99;  // the sums no longer match
        // A block left unplanted holds zeros and the 0x99, so its computed sum is 0x99 against a
        // stored 0. Planting replaces all 32 bytes, the 0x99 included.
        for (uint32_t block : row.good_blocks) w.plant_id(block, 1, row.device);
        kiln::write32(w.rdram, kPak + pfs::kVersion, 0x5555);
        EXPECT_EQ(w.s32(lib_pak_identity_check, {kPak}), row.result);
        EXPECT_EQ(w.pak.log, row.transfers);
        if (row.result != 0) {
            EXPECT_EQ(w.u32(kPak + pfs::kVersion), 0x5555u) << "the record is left";
        } else {
            for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(w.pak.at(0, 1, i), w.pak.at(0, 4, i)) << i;
        }
    }
}

TEST(PakLibrary, AnInodeTableReadsWithItsByteSumChecked) {
    HardwareWorld w;
    w.plant_table(kBuffer);
    w.table_to_pak(kBuffer, 16);  // the mirror of bank 0
    EXPECT_EQ(w.s32(lib_pak_inodes_read, {kPak, 0, kTable, 1}), 0);
    EXPECT_EQ(w.u32(kTable + 8), w.u32(kBuffer + 8));
    EXPECT_EQ(w.pak.log.front(), (Transfer{0, 16, false}));
    EXPECT_EQ(w.pak.log.size(), 8u);
    // Byte 31 of block 23 is the last of the table, the low half of entry 127. It goes from 3 to
    // 2, so the computed sum is one less than the stored byte.
    w.pak.at(0, 16 + 7, 31) ^= 1;  // entry 127 damaged
    EXPECT_EQ(w.s32(lib_pak_inodes_read, {kPak, 0, kTable, 1}), kPakInconsistent);
}

TEST(PakLibrary, TheInodeRepairTakesTheGoodMirrorOrFreesWhatLinksNowhere) {
    HardwareWorld w;
    w.plant_table(kBuffer);
    w.table_to_pak(kBuffer, 16);
    // Index 0x20 runs on into block 9, which is byte 32 of the table, the high half of entry 16.
    w.pak.at(0, 8, 0x20) = 0x42;  // the table's entry 16 damaged, its mirror good
    EXPECT_EQ(w.s32(lib_pak_inodes_repair, {kPak}), 0);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(w.pak.at(0, 8 + i / 32, i % 32), w.pak.at(0, 16 + i / 32, i % 32)) << i;

    // Both copies bad: entry 7 links to page 200 (nowhere) and entry 8 to bank 1; both are freed, the
    // chain 5 → 6 stays, and the new sum covers entries 5-127.
    kiln::write16(w.rdram, kBuffer + 14, 200);
    kiln::write16(w.rdram, kBuffer + 16, 0x0109);
    // The sum byte is still 0x72 while the entries now add up to 574, which keeps 0x3E, so both
    // copies fail the check.
    w.table_to_pak(kBuffer, 8);
    w.table_to_pak(kBuffer, 16);
    EXPECT_EQ(w.s32(lib_pak_inodes_read, {kPak, 0, kTable, 0}), kPakInconsistent);
    EXPECT_EQ(w.s32(lib_pak_inodes_repair, {kPak}), 0);
    // Freeing entries 7 and 8 gives back the table as first planted, sum byte included, so a newly
    // planted one serves as the expected result. The read above had overwritten kTable.
    w.plant_table(kTable);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(w.pak.at(0, 8 + i / 32, i % 32), kiln::read8(w.rdram, kTable + i)) << i;
        ASSERT_EQ(w.pak.at(0, 16 + i / 32, i % 32), kiln::read8(w.rdram, kTable + i)) << i;
    }
}

TEST(PakLibrary, FreePagesAreClearedOnThePakAndChained) {
    HardwareWorld w;
    w.plant_table(kTable);
    // Marks one byte in each block of pages 7 and 8, blocks 56 to 71, to show that all 16 are
    // cleared.
    for (uint32_t b = 7 * 8; b < 9 * 8; ++b) w.pak.at(0, b, 3) = 0x5A;
    EXPECT_EQ(w.s32(lib_pak_pages_take, {kPak, kTable, 2, kWord}), 0);
    EXPECT_EQ(kiln::read16(w.rdram, kWord), 7u) << "5 and 6 are a file's";
    EXPECT_EQ(kiln::read16(w.rdram, kTable + 14), 8u);
    EXPECT_EQ(kiln::read16(w.rdram, kTable + 16), kPakInodeLast);
    EXPECT_EQ(kiln::read16(w.rdram, kTable + 18), kPakInodeFree);
    for (uint32_t b = 7 * 8; b < 9 * 8; ++b) EXPECT_EQ(w.pak.at(0, b, 3), 0u) << b;
    EXPECT_EQ(w.pak.log.front(), (Transfer{0, kPakBankSelectBlock, true}));

    // Entries 8 and 9 as one word. Only pages 9 to 127 are free by now, 119 of them, so a request
    // for 200 is refused before anything is written.
    const uint32_t before = w.u32(kTable + 16);
    EXPECT_EQ(w.s32(lib_pak_pages_take, {kPak, kTable, 200, kWord}), kPakDataFull);
    EXPECT_EQ(w.u32(kTable + 16), before);
}

TEST(PakLibrary, AnInodeEntryIsLookedUpAfterSwitchingToItsBank) {
    HardwareWorld w;
    w.plant_table(kTable);
    kiln::write32(w.rdram, w.ctx->r29 + 0x10, kWord);
    EXPECT_EQ(w.s32(lib_pak_inode_entry, {kPak, 0, kTable, 5}), 0);
    EXPECT_EQ(kiln::read16(w.rdram, kWord), 6u);
    EXPECT_TRUE(w.pak.log.empty()) << "bank 0 was already active";
    // The same table is handed over for bank 1 and its entry 6 comes back: the bank decides what
    // is selected on the pak, not which table is read.
    EXPECT_EQ(w.s32(lib_pak_inode_entry, {kPak, 1, kTable, 6}), 0);
    EXPECT_EQ(kiln::read16(w.rdram, kWord), kPakInodeLast);
    EXPECT_EQ(w.pak.bank, 1u);
    EXPECT_EQ(kiln::read8(w.rdram, kPak + pfs::kActiveBank), 1u);
}

}  // namespace
}  // namespace game
