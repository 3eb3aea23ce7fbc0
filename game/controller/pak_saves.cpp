/*
 * Most routines here turn a port number plus one into the address of that port's file system
 * record, take the controller token, call a file system routine by address, give the token back
 * and return its result. Reading and writing a save share one whole-file transfer and use the
 * checksum to judge what came back; that arithmetic runs outside the token because it touches no
 * pak. Finding the first pak and turning a name into text work on game memory alone.
 */
#include "controller/pak_saves.hpp"

#include "controller/controller.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "system/os_calls.hpp"

namespace game {

namespace {

// The two ranges are inclusive and meet between 65 and 66, so a code falls in one of them or in
// neither.
constexpr uint8_t kFirstTextCode = 16;
constexpr uint8_t kLastTextCode = 65;
constexpr uint8_t kFirstSymbolCode = 66;
constexpr uint8_t kLastSymbolCode = 149;

// An argument of 1 gives kPortPfs itself and 3 gives kPortPfs + 2 * kPortPfsSize. The argument
// must be at least 1, as 0 would point one record before the first.
uint32_t pak_of_port_plus_one(uint32_t port_plus_one) { return kPortPfs + kPortPfsSize * (port_plus_one - 1); }

// Waits until the queue holds a message and stores it in kTokenSlot, where give_token finds it
// again. Callers pair one take with one give.
void take_token(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsRecvMesg, {kControllerToken, kTokenSlot, os::kBlock});
}
// Sends back the message that the take left in kTokenSlot. The take freed a place in the queue, so
// the send has no need to wait.
void give_token(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kOsSendMesg, {kControllerToken, kiln::read32(rdram, kTokenSlot), os::kNoBlock});
}

uint32_t checksum(uint8_t* rdram, RegisterContext* ctx, uint32_t buffer) {
    return call_at_u32(rdram, ctx, kPakSaveChecksum, {buffer});
}

// Reads or writes the whole file at offset 0 through the host's file routine.
int32_t transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t pak, uint32_t file, uint32_t write, uint32_t buffer) {
    return call_at_s32(rdram, ctx, kPakReadWriteFileAt, {pak, file, write, 0, kPakFileSize, buffer});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void pak_read_file_states(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = pak_of_port_plus_one(kiln::arg_u32(ctx, 0));
    const uint32_t states = kiln::arg_u32(ctx, 1);
    const uint32_t count = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x30);
    // The loop counts up in game memory, so the word must start at 0. After an error it holds the
    // number of files found before it.
    kiln::write32(rdram, count, 0);
    take_token(rdram, ctx);
    int32_t result = 0;
    for (uint32_t j = 0; j < kPakDirectoryEntries; ++j) {
        // Record j belongs to directory entry j, so a file number indexes the list: file 3 has its
        // record at states + 96.
        const uint32_t state = states + kPakFileStateSize * j;
        result = call_at_s32(rdram, ctx, kPakFileStateAt, {pak, j, state});
        if (result == 0) {
            kiln::write32(rdram, count, kiln::read32(rdram, count) + 1);
        } else if (result == kPakNoSuchFile) {
            // An unused entry keeps its place in the list as a record with size 0, no codes and an
            // empty name. The extension and the later name bytes are not cleared here.
            kiln::write32(rdram, state + pak_state::kSize, 0);
            kiln::write32(rdram, state + pak_state::kGameCode, 0);
            kiln::write16(rdram, state + pak_state::kCompanyCode, 0);
            kiln::write8(rdram, state + pak_state::kGameName, 0);
            // Without this, a pak whose last entry is unused would report kPakNoSuchFile for a
            // good listing.
            result = 0;
        } else {
            // Leaves the loop instead of returning, so that the token is still given back. Later
            // records stay as they were.
            break;
        }
    }
    give_token(rdram, ctx);
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void pak_create_save_file(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = pak_of_port_plus_one(kiln::arg_u32(ctx, 0));
    const uint32_t file_number = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x30);
    take_token(rdram, ctx);
    // The codes are passed by value, the name and extension by address. file_number is the address
    // of the word that receives the new file's number.
    const int32_t result = call_at_s32(rdram, ctx, kPakAllocateFileAt,
                                       {pak, kiln::read16(rdram, kPakCompanyCode), kiln::read32(rdram, kPakGameCode),
                                        kPakGameName, kPakExtension, kPakFileSize, file_number});
    give_token(rdram, ctx);
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void pak_delete_save_file(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = pak_of_port_plus_one(kiln::arg_u32(ctx, 0));
    const uint32_t state = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    take_token(rdram, ctx);
    // The identity comes from the record and not from the game's own data, so a listed file of
    // another game can be deleted too.
    const int32_t result = call_at_s32(
        rdram, ctx, kPakDeleteFileAt,
        {pak, kiln::read16(rdram, state + pak_state::kCompanyCode), kiln::read32(rdram, state + pak_state::kGameCode),
         state + pak_state::kGameName, state + pak_state::kExtension});
    give_token(rdram, ctx);
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void pak_read_save(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = pak_of_port_plus_one(kiln::arg_u32(ctx, 0));
    const uint32_t file = kiln::arg_u32(ctx, 1);
    const uint32_t buffer = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    take_token(rdram, ctx);
    int32_t result = transfer(rdram, ctx, pak, file, 0, buffer);
    give_token(rdram, ctx);
    // The sum is checked only after a good transfer; otherwise kPakChecksumBad could hide the file
    // system's own error.
    if (result == 0 && kiln::read32(rdram, buffer) != checksum(rdram, ctx, buffer)) result = kPakChecksumBad;
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void pak_write_save(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = pak_of_port_plus_one(kiln::arg_u32(ctx, 0));
    const uint32_t file = kiln::arg_u32(ctx, 1);
    const uint32_t buffer = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x28);
    // Kept in a local because the read-back below overwrites the buffer, first word included.
    const uint32_t written_sum = checksum(rdram, ctx, buffer);
    kiln::write32(rdram, buffer, written_sum);
    take_token(rdram, ctx);
    int32_t result = transfer(rdram, ctx, pak, file, 1, buffer);
    give_token(rdram, ctx);
    if (result == 0) {
        // The token is given up between writing and reading back, which lets a waiting controller
        // read run in between.
        take_token(rdram, ctx);
        result = transfer(rdram, ctx, pak, file, 0, buffer);
        give_token(rdram, ctx);
    }
    if (result == 0) {
        const uint32_t read_sum = checksum(rdram, ctx, buffer);
        // First the file must agree with its own sum, then that sum must be the one just written.
        // An older intact save passes the first test and is caught by the second.
        if (kiln::read32(rdram, buffer) != read_sum) {
            result = kPakChecksumBad;
        } else if (read_sum != written_sum) {
            result = kPakVerifyFailed;
        }
    }
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void pak_save_checksum(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t buffer = kiln::arg_u32(ctx, 0);
    uint32_t sum = 0;
    // Starts past the stored sum, so storing it does not change the result. The largest sum is 252
    // * 255 = 64260, far from overflow.
    for (uint32_t i = 4; i < kPakFileSize; ++i) sum += kiln::read8(rdram, buffer + i);
    kiln::ret_u32(ctx, sum);
}

[[gnu::noinline, gnu::noipa]] void pak_free_space(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = pak_of_port_plus_one(kiln::arg_u32(ctx, 0));
    const uint32_t free_bytes = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    take_token(rdram, ctx);
    const int32_t result = call_at_s32(rdram, ctx, kPakFreeBlocksAt, {pak, free_bytes});
    give_token(rdram, ctx);
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void pak_recheck_id(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pak = pak_of_port_plus_one(kiln::arg_u32(ctx, 0));
    kiln::StackFrame frame(ctx, 0x28);
    take_token(rdram, ctx);
    const int32_t result = call_at_s32(rdram, ctx, kLibPakIdentityCheck, {pak});
    give_token(rdram, ctx);
    kiln::ret_s32(ctx, result);
}

[[gnu::noinline, gnu::noipa]] void pak_first_present(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t players = kiln::reads32(rdram, kControllerCount);
    for (int32_t p = 0; p < players; ++p) {
        const int32_t port = kiln::reads32(rdram, kPakPortOfPlayer + 4 * static_cast<uint32_t>(p));
        if (port != -1) {
            // Port 0 is a real port, so the result is shifted by one to leave 0 for none. It can
            // be passed on as the port argument of the other routines.
            kiln::ret_s32(ctx, port + 1);
            return;
        }
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void pak_name_to_text(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t text = kiln::arg_u32(ctx, 0);
    const uint32_t name = kiln::arg_u32(ctx, 1);
    const int32_t most = kiln::arg_s32(ctx, 2);
    int32_t i = 0;
    // A limit of 0 or less skips the loop and writes just the NUL, so text needs room for most + 1
    // bytes.
    for (; i < most; ++i) {
        const uint8_t code = kiln::read8(rdram, name + static_cast<uint32_t>(i));
        if (code == 0) break;
        uint8_t c = ' ';
        if (code >= kFirstSymbolCode && code <= kLastSymbolCode) {
            c = '*';
        } else if (code >= kFirstTextCode && code <= kLastTextCode) {
            // The table address is biased by 16: code 16 reads 0x80114824, just past the game code
            // word. Lower codes would read the file identity, hence the range test.
            c = kiln::read8(rdram, kPakTextTable + code);
        }
        kiln::write8(rdram, text + static_cast<uint32_t>(i), c);
    }
    kiln::write8(rdram, text + static_cast<uint32_t>(i), 0);
}

}  // namespace game
