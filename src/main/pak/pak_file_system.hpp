// The game's Controller Pak file-system calls, answered from the pak images (pak_image.hpp): host
// replacements that sit in the game's function table in place of the N64 library's routines, so the
// game calls them as it called the library. They take the library's arguments from a0-a3 and the
// emulated stack and return the library's error codes in v0.
//
// Threads: the game's threads; each call holds the pak mutex while it touches an image.
// Failure: every failure is an error code and leaves the image as it was. Addresses the game passes
// (the file-system record, names, results, data buffers, stack arguments) must lie inside RDRAM, or
// the call fails as an invalid argument instead of touching host memory.
// Guarantee: an allocation, deletion or write has reached the disk when the call returns, unless the
// save failed (then the image keeps the change and a later save writes it, see pak_image.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kiln/recomp.hpp"
#include "pak/pak_image.hpp"

namespace hmcf::pak {

// The library's error codes.
enum PakError : uint32_t {
    kPakOk = 0,
    kPakNoPak = 1,
    kPakInconsistent = 3,
    kPakControllerFailure = 4,
    kPakInvalid = 5,
    kPakDataFull = 7,
    kPakDirFull = 8,
    kPakExists = 9,
    kPakWrongAccessory = 10,
};

// Where the game's file-system record (OSPfs) keeps its fields.
struct PfsField {
    static constexpr uint32_t kStatus = 0x00;
    static constexpr uint32_t kQueue = 0x04;
    static constexpr uint32_t kChannel = 0x08;
    static constexpr uint32_t kId = 0x0C;
    static constexpr uint32_t kLabel = 0x2C;
    static constexpr uint32_t kVersion = 0x4C;
    static constexpr uint32_t kDirSize = 0x50;
    static constexpr uint32_t kInodeTable = 0x54;
    static constexpr uint32_t kMinodeTable = 0x58;
    static constexpr uint32_t kDirTable = 0x5C;
    static constexpr uint32_t kInodeStartPage = 0x60;
    static constexpr uint32_t kBanks = 0x64;
    static constexpr uint32_t kActiveBank = 0x65;
    static constexpr uint32_t kSize = 0x68;
};

// The file-state record (OSPfsState).
struct PfsStateField {
    static constexpr uint32_t kFileSize = 0x00;
    static constexpr uint32_t kGameCode = 0x04;
    static constexpr uint32_t kCompanyCode = 0x08;
    static constexpr uint32_t kExtName = 0x0A;
    static constexpr uint32_t kGameName = 0x0E;
    static constexpr uint32_t kSize = 0x20;
};

// The accessory each port holds (0 Controller Pak, 1 Rumble Pak, 2 None), as the settings say; the
// host installs its getter at start-up. Until then every port holds none.
using AccessoryQuery = uint32_t (*)(int port);
void set_accessory_query(AccessoryQuery query);

// The first directory entry of the file with these codes, name and extension, or -1.
int pak_find_dir_entry(const Image& image, uint16_t company, uint32_t game_code, std::span<const uint8_t, 16> name,
                       std::span<const uint8_t, 4> ext);
// The pages of the file whose chain starts at `start`; empty for a broken chain (a link to a system
// page, past the last page or to another bank, or longer than the pak).
std::vector<uint32_t> pak_follow_inode_chain(const Image& image, uint16_t start);
// The address check code of a block address (CRC-5, generator 0x15).
uint8_t pak_crc5(uint16_t address);

}  // namespace hmcf::pak

// The replacements (the contract of translated code).
void pak_init(uint8_t* rdram, RegisterContext* ctx);
void pak_free_blocks(uint8_t* rdram, RegisterContext* ctx);
void pak_allocate_file(uint8_t* rdram, RegisterContext* ctx);
void pak_delete_file(uint8_t* rdram, RegisterContext* ctx);
void pak_file_state(uint8_t* rdram, RegisterContext* ctx);
void pak_find_file(uint8_t* rdram, RegisterContext* ctx);
void pak_read_write_file(uint8_t* rdram, RegisterContext* ctx);
// What the library's remaining routines get where they would move data to or from the pak itself:
// every such transfer fails.
void pak_io_fail_stub(uint8_t* rdram, RegisterContext* ctx);
void pak_address_crc(uint8_t* rdram, RegisterContext* ctx);
