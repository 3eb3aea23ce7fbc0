// The boot module's entries of the game's function table: cartridge reads and the library's pad
// request builder. ROM sizes run from each routine's address to the next known function of the image.
#include <array>

#include "boot/cartridge.hpp"
#include "function_table.hpp"

namespace game {

namespace {

constexpr std::array kBootFunctions = {
    FunctionListEntry{0x8009ED00, rom_dma_read, 0x9C},
    FunctionListEntry{0x801032FC, lib_pack_pad_read_request, 0xF4},
};

}  // namespace

std::span<const FunctionListEntry> boot_functions() { return kBootFunctions; }

}  // namespace game
