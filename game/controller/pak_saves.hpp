// The game's save file on a Controller Pak: one 256-byte file per pak whose first word is the sum
// of its other 252 bytes. The menus' Controller Pak pages list, create, delete, read, write and
// verify it here. The pak file system itself belongs to the host: its routines stand at the
// library's addresses and are called through them. Every pak access holds the controller token, so
// it never meets a controller read. Ports are passed as port number + 1 (1-4). Failures are results:
// the file system's codes, kPakChecksumBad and kPakVerifyFailed; nothing here changes a file that
// failed its checksum.
#pragma once

#include <cstdint>

#include "controller/controller.hpp"
#include "kiln/recomp.hpp"

namespace game {

constexpr int32_t kPakChecksumBad = -69;   // a file read back whose first word is not its sum
constexpr int32_t kPakVerifyFailed = -99;  // a written file read back with other contents
constexpr int32_t kPakNoSuchFile = 5;
constexpr uint32_t kPakFileSize = 256;
constexpr uint32_t kPakFileStateSize = 32;
constexpr uint32_t kPakDirectoryEntries = 16;

// The game's file identity, from the game's data.
constexpr uint32_t kPakGameName = 0x80114808;  // 16 pak character codes
constexpr uint32_t kPakExtension = 0x80114818;
constexpr uint32_t kPakCompanyCode = 0x8011481C;  // u16
constexpr uint32_t kPakGameCode = 0x80114820;
constexpr uint32_t kPakTextTable = 0x80114814;  // character of pak code c at + c, for c 16-65

// The host's pak file system at the library's addresses.
constexpr uint32_t kPakFreeBlocksAt = 0x8010B2A0;
constexpr uint32_t kPakAllocateFileAt = 0x80109490;
constexpr uint32_t kPakDeleteFileAt = 0x8010A9A0;
constexpr uint32_t kPakFileStateAt = 0x8010AFB0;
constexpr uint32_t kPakReadWriteFileAt = 0x8010C63C;
constexpr uint32_t kPakFindFileAt = 0x8010CCA0;

// File state record fields.
namespace pak_state {
constexpr uint32_t kSize = 0;
constexpr uint32_t kGameCode = 4;
constexpr uint32_t kCompanyCode = 8;  // u16
constexpr uint32_t kExtension = 10;
constexpr uint32_t kGameName = 14;
}  // namespace pak_state

// a0 port + 1, a1 16 file state records, a2 word for the used count; v0 = 0 or the first error.
void pak_read_file_states(uint8_t* rdram, RegisterContext* ctx);
// a0 port + 1, a1 word for the file number; v0 = the file system's result.
void pak_create_save_file(uint8_t* rdram, RegisterContext* ctx);
// a0 port + 1, a1 file state record naming the file; v0 = the file system's result.
void pak_delete_save_file(uint8_t* rdram, RegisterContext* ctx);
// a0 port + 1, a1 file number, a2 256-byte buffer; v0 = 0, an error or kPakChecksumBad.
void pak_read_save(uint8_t* rdram, RegisterContext* ctx);
// a0 port + 1, a1 file number, a2 buffer (bytes 4-255 the save); on return it holds what was read back.
void pak_write_save(uint8_t* rdram, RegisterContext* ctx);
// a0 buffer; v0 = the sum of its bytes 4-255.
void pak_save_checksum(uint8_t* rdram, RegisterContext* ctx);
// a0 port + 1, a1 word for the free bytes.
void pak_free_space(uint8_t* rdram, RegisterContext* ctx);
// a0 port + 1; v0 = the identity check's result, -1 in this system.
void pak_recheck_id(uint8_t* rdram, RegisterContext* ctx);
// v0 = port + 1 of the first player with a Controller Pak, 0 for none. Takes no token.
void pak_first_present(uint8_t* rdram, RegisterContext* ctx);
// a0 text, a1 name in pak codes, a2 most characters; a NUL follows the text. Takes no token.
void pak_name_to_text(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
