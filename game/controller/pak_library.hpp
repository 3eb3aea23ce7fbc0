// The N64 library's own Controller Pak code that stays in the game beside the host's pak file system:
// the identity check that `pak_recheck_id` runs, the raw command builders, the inode-table checks
// and the page clearing. No game code but the identity check reaches them in this system. Called on
// the game thread that holds the controller token.
//
// Every raw transfer of 32 bytes goes through `pak_io_fail_stub` with a0 = the pak's channel, a1 =
// the block address (the pak address / 32), a2 = the 32-byte buffer and a3 = 0 to read, 1 to write;
// a command builder hands over its whole command buffer in a0 instead. On a host the stub answers -1
// (there is no pak hardware), so each routine returns -1 at its first transfer and changes nothing
// after it. Results are the pak library's codes: 0, kPakInconsistent, kPakDataFull, kPakIdFatal,
// kPakDevice, or the failed transfer's value.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr int32_t kPakInconsistent = 3;  // an inode table whose byte sum does not match
constexpr int32_t kPakDataFull = 7;      // fewer free pages than a file needs
constexpr int32_t kPakIdFatal = 10;      // no copy of the identity block has good checksums
constexpr int32_t kPakDevice = 11;       // the identity says the device is not a Controller Pak

constexpr uint32_t kPakCommandBuffer = 0x803AF230;  // the library's own 64-byte command buffer
constexpr uint32_t kPakBlockSize = 32;
constexpr uint32_t kPakInodeEntries = 128;
constexpr uint32_t kPakBankSelectBlock = 0x8000 / kPakBlockSize;
constexpr uint16_t kPakInodeFree = 3;
constexpr uint16_t kPakInodeLast = 1;

// Pak record (the library's 104-byte OSPfs) fields.
namespace pfs {
constexpr uint32_t kChannel = 0x08;
constexpr uint32_t kId = 0x0C;  // 32-byte identity block
constexpr uint32_t kLabel = 0x2C;
constexpr uint32_t kVersion = 0x4C;
constexpr uint32_t kInodeTable = 0x54;  // in blocks
constexpr uint32_t kMinodeTable = 0x58;
constexpr uint32_t kDirTable = 0x5C;
constexpr uint32_t kInodeStartPage = 0x60;
constexpr uint32_t kBanks = 0x64;       // u8
constexpr uint32_t kActiveBank = 0x65;  // u8
}  // namespace pfs

// Identity block fields.
namespace pak_id {
constexpr uint32_t kDevice = 0x19;  // bit 0 set on a Controller Pak
constexpr uint32_t kBanks = 0x1A;
constexpr uint32_t kVersion = 0x1B;
constexpr uint32_t kSum = 0x1C;         // u16, the sum of halfwords 0-13
constexpr uint32_t kComplement = 0x1E;  // u16, the sum of their complements
}  // namespace pak_id
// Where the identity block and its three copies lie.
constexpr uint32_t kPakIdBlocks[] = {1, 3, 4, 6};
constexpr uint32_t kPakLabelBlock = 0;

// 0x801081E4: a0 command buffer (64 bytes), a1 channel, a2 block address, a3 32 bytes to write.
// Builds the write command (3: 35 bytes out, 1 in) and sends the buffer; v0 = the send's result.
void lib_pak_ram_write_in(uint8_t* rdram, RegisterContext* ctx);
// 0x80108734: a0 channel, a1 block address, a2 32 bytes; the same write in kPakCommandBuffer.
void lib_pak_ram_write(uint8_t* rdram, RegisterContext* ctx);
// 0x80108ACC: a0 channel, a1 block address, a2 32-byte destination. The read command (2: 3 bytes
// out, 33 in) in kPakCommandBuffer; the destination receives the block only when the send succeeds.
void lib_pak_ram_read(uint8_t* rdram, RegisterContext* ctx);
// 0x80109914: a0 pak record, a1 one bank's 256-byte inode table, a2 pages wanted, a3 u16 word for
// the first page. Chains the first free pages in the table, clearing each on the pak; v0 = 0,
// kPakDataFull (nothing changed) or the clearing's error.
void lib_pak_pages_take(uint8_t* rdram, RegisterContext* ctx);
// 0x80109B78: a0 pak record, a1 page (bank in the high byte). Selects its bank, writes zeros over its
// 8 blocks; v0 = 0 or the first failed transfer's value.
void lib_pak_page_clear(uint8_t* rdram, RegisterContext* ctx);
// 0x80109C40: a0 bytes, a1 count; v0 = their unsigned sum, 16 bits.
void lib_pak_byte_sum(uint8_t* rdram, RegisterContext* ctx);
// 0x80109C9C: a0 identity block, a1 u16 word for the sum of its halfwords 0-13, a2 u16 word for the
// sum of their complements.
void lib_pak_id_sums(uint8_t* rdram, RegisterContext* ctx);
// 0x8010AC80: a0 pak record. Checks each bank's inode table (its mirror where it is bad) and marks
// the entries that link nowhere valid free, writing the table back; v0 = 0 or an error.
void lib_pak_inodes_repair(uint8_t* rdram, RegisterContext* ctx);
// 0x8010AEB8: a0 pak record, a1 bank, a2 256-byte destination, a3 0 the inode table, 1 its mirror;
// v0 = 0, kPakInconsistent when its byte sum differs, or the failed read's value.
void lib_pak_inodes_read(uint8_t* rdram, RegisterContext* ctx);
// 0x8010C540: a0 pak record, a1 bank, a2 that bank's inode table, a3 page, stack +0x10 u16 word for
// its entry. Selects the bank when another is active; v0 = 0 or the failed selection's value.
void lib_pak_inode_entry(uint8_t* rdram, RegisterContext* ctx);
// 0x8010CA40: a0 pak record. Reads and checks the identity (repairing it from a good copy), fills the
// record from it and reads the label; v0 = 0 or an error.
void lib_pak_identity_check(uint8_t* rdram, RegisterContext* ctx);
// 0x8010CF88: v0 = the pak library's word at 0x80126E78.
void lib_pak_word(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
