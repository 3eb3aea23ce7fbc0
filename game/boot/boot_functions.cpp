// The boot module's entries of the game's function table: the entry, boot, idle and main threads
// and the one-time initialisation, cartridge reads and the library's pad
// request builder. ROM sizes run from each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: boot_functions.

#include <array>

#include "boot/boot.hpp"
#include "boot/cartridge.hpp"

namespace game {

namespace {

constexpr std::array kBootFunctions = {
    FunctionListEntry{0x80071000, game_entry, 0x40},
    FunctionListEntry{0x8009D270, game_init, 0x134},
    FunctionListEntry{0x8009ED9C, game_boot, 0x6C},
    FunctionListEntry{0x8009EE08, idle_thread, 0x98},
    FunctionListEntry{0x8009EEA0, main_thread, 0x40},
    FunctionListEntry{0x8009ED00, rom_dma_read, 0x9C},
    FunctionListEntry{0x801032FC, lib_pack_pad_read_request, 0xF4},
};

}  // namespace

std::span<const FunctionListEntry> boot_functions() { return kBootFunctions; }

}  // namespace game
