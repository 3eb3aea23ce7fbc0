// The debugger stub's entries of the game's function table. ROM sizes run from each routine's
// address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: debugger_functions.

#include <array>

#include "debugger/debug_stub.hpp"

namespace game {

namespace {

// Addresses ascend, and where neighbours touch, address plus size gives the next entry: 0x80077C40
// + 0x38 = 0x80077C78. After debug_string_size the sum is 0x80078908 while the next entry starts
// at 0x80078D50, so the list has gaps and a size can't be derived from the following entry alone.
// The array's length is deduced from the list, so adding an entry needs no count changed.
constexpr std::array kDebuggerFunctions = {
    FunctionListEntry{0x80077C40, debug_int_disable, 0x38},
    FunctionListEntry{0x80077C78, debug_int_restore, 0x30},
    FunctionListEntry{0x80077CA8, debug_io_write, 0x38},
    FunctionListEntry{0x80077CE0, debug_io_read, 0x3C},
    FunctionListEntry{0x80077D1C, debug_delay, 0x48},
    FunctionListEntry{0x80077D64, debug_io_read_byte, 0x40},
    FunctionListEntry{0x80077DA4, debug_copy_in_bytes, 0xDC},
    FunctionListEntry{0x80077E80, debug_store_byte, 0x3C},
    FunctionListEntry{0x80077EBC, debug_copy_in_words, 0x114},
    FunctionListEntry{0x80077FD0, debug_io_write_byte, 0x78},
    FunctionListEntry{0x80078048, debug_copy_out, 0xEC},
    FunctionListEntry{0x80078134, debug_fill_out, 0xCC},
    FunctionListEntry{0x80078200, debug_copy_bus, 0x74},
    FunctionListEntry{0x80078274, debug_memory_transfer, 0x1B0},
    FunctionListEntry{0x80078424, debug_bulk_load, 0x100},
    FunctionListEntry{0x80078524, debug_init, 0xCC},
    FunctionListEntry{0x800785F0, debug_monitor, 0x240},
    FunctionListEntry{0x80078830, debug_host_call, 0xB8},
    FunctionListEntry{0x800788E8, debug_string_size, 0x20},
    FunctionListEntry{0x80078D50, debug_install_vectors, 0xAC},
    FunctionListEntry{0x80078DFC, debug_cache_writeback, 0x1C},
    FunctionListEntry{0x80078E18, debug_cache_invalidate, 0x28},
    FunctionListEntry{0x80078E40, debug_status_write, 0x10},
    FunctionListEntry{0x8007919C, debug_empty_a, 0x8},
    FunctionListEntry{0x80079260, debug_empty_b, 0x8},
};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run and
// callers need not copy the entries.
std::span<const FunctionListEntry> debugger_functions() { return kDebuggerFunctions; }

}  // namespace game
