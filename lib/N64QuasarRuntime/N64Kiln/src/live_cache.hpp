// What the files of the live generator's register-cache plan share: what one instruction does to the
// cache, and the facts of instructions and relocations that both the plan's graph and its passes over a
// function read. Private to the generator's source files.
#pragma once

#include <cstdint>

#include "N64Kiln/decoder.hpp"
#include "live_state.hpp"

namespace N64Kiln {

// What one instruction does to the cache, as far as the plan cares.
struct LiveGenerator::State::Effect {
    uint64_t reads = 0;   // entries its code reads (before writing them)
    uint64_t writes = 0;  // entries it replaces whole
    uint64_t named = 0;   // every entry it names, for the choice of what to cache
    bool call = false;    // its code calls out: nothing it had in registers counts afterwards
    bool hilo = false;
    bool condition = false;
    bool odd_word = false;  // reaches an odd FPR's word, whose place follows the FR mode
    bool scratch = false;   // needs r10 and r11 as scratch
    uint64_t wide = 0;      // FPRs it reaches as doubles or doublewords (all of the slot)
    // For a call: the entries the context must hold for the callee, and those the callee replaces
    // on every way back (a body of the module; anything else may look at and change everything).
    uint64_t observes = ~uint64_t{0};
    uint64_t kills = 0;
};

// The cache entry an operand names in an instruction, or -1 (register 0, constants, hi, lo, flags).
int entry_of(OperandKind k, const Instruction& in);

// A branch or a jump (the instruction with a delay slot).
bool is_transfer(const Instruction& in);

// Sections in which a relocation can be looked up by address (the front end walks them in order, so
// a section out of order is walked the same way here).
const Reloc* reloc_at(const SymbolContext& context, const Function& function, uint32_t vram, bool sorted);

}  // namespace N64Kiln
