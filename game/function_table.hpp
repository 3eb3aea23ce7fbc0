// The game's code section: one table of host functions by N64 address, assembled from the lists
// that each module of game code exports, so a function is registered exactly once.
#pragma once

#include <span>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kCodeRom = 0x1000;
constexpr uint32_t kCodeVram = 0x80071000;
constexpr uint32_t kCodeSize = 0x100000;

// An entry of a module's list: N64 address, host function, ROM size of the function's code.
struct FunctionListEntry {
    uint32_t vram;
    TranslatedFunction* func;
    uint32_t rom_size;
};

// Every module's list. Each list lives beside its module's code.
std::span<const FunctionListEntry> system_math_functions();      // game/system: math, vectors, matrices
std::span<const FunctionListEntry> system_runtime_functions();   // game/system: compiler run-time routines
std::span<const FunctionListEntry> system_library_functions();   // game/system: copy, clear, printing, LZARI, codes

// The assembled section table of the game (1 section), built on first use.
CodeSectionEntry& code_section();

}  // namespace game
