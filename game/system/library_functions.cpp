// Entries of the game's function table for the library routines written here: LZARI decoding,
// block copy and clear, code and password mixing, formatted printing. ROM sizes run from each
// routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: system_library_functions.

#include <array>

#include "system/codes.hpp"
#include "system/lists.hpp"
#include "system/lzari.hpp"
#include "system/memory.hpp"
#include "system/printf.hpp"

namespace game {

namespace {

constexpr std::array kLibraryFunctions = {
    // Code and password mixing
    FunctionListEntry{0x8009E250, bits_mix64, 0x418},
    FunctionListEntry{0x8009E668, password_mix50, 0x188},
    FunctionListEntry{0x8009E7F0, password_unmix50, 0x158},
    // LZARI decoding
    FunctionListEntry{0x800A0750, lzari_decode, 0x1C8},
    FunctionListEntry{0x800A0918, lzari_start_decode, 0x50},
    FunctionListEntry{0x800A0968, lzari_start_model, 0xEC},
    FunctionListEntry{0x800A0A54, lzari_update_model, 0x154},
    FunctionListEntry{0x800A0BA8, lzari_decode_char, 0x258},
    FunctionListEntry{0x800A0E00, lzari_decode_position, 0x240},
    FunctionListEntry{0x800A1040, lzari_search_sym, 0x50},
    FunctionListEntry{0x800A1090, lzari_search_pos, 0x50},
    FunctionListEntry{0x800A10E0, lzari_get_bit, 0x70},
    // Block copy and clear
    FunctionListEntry{0x80102C00, lib_block_copy, 0x310},
    FunctionListEntry{0x80102F10, lib_block_clear, 0xA0},
    // List primitives
    FunctionListEntry{0x8010FF60, lib_list_unlink, 0x30},
    FunctionListEntry{0x8010FF90, lib_list_insert_after, 0x24},
    // Formatted printing
    FunctionListEntry{0x80110020, lib_sprintf_append, 0x24},
    FunctionListEntry{0x80110044, lib_sprintf, 0x5C},
    FunctionListEntry{0x801106B0, lib_memcpy, 0x2C},
    FunctionListEntry{0x801106DC, lib_strlen, 0x28},
    FunctionListEntry{0x80110704, lib_strchr, 0x4C},
    FunctionListEntry{0x80112110, lib_fmt_field, 0x670},
    FunctionListEntry{0x80112780, lib_fmt_engine, 0x650},
    FunctionListEntry{0x80112DD0, lib_fmt_float_layout, 0x570},
    FunctionListEntry{0x80113340, lib_fmt_float, 0x550},
    FunctionListEntry{0x80113890, lib_lldiv, 0x100},
    FunctionListEntry{0x80113990, lib_ldiv, 0x90},
    FunctionListEntry{0x80113A20, lib_fmt_integer, 0x2F0},
};

}  // namespace

std::span<const FunctionListEntry> system_library_functions() { return kLibraryFunctions; }

}  // namespace game
