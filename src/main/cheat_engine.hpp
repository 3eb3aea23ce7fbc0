// The cheat engine: the value chosen for each cheat of the catalogue, and what makes it take effect in
// the running game. apply_cheats writes the password flags and the codes of the active code cheats into
// RDRAM once per pass of the game's controller thread, and puts back the bytes of cheats switched off;
// get_cheat_value and remap_pickup_type answer the game's code where a code would have patched an
// instruction.
// Threads: set_cheat_state on whichever thread changes the option; the rest on the game's threads, one
// at a time (apply_cheats on the controller thread only). Values are atomics; no lock is taken.
// Failure: none; out-of-range indices and slots are ignored or answered with 0, and code writes never
// leave the console's 8 MB of RDRAM.
// Cost: a pass with every cheat off and no value changed since the last pass reads one counter; an
// active code cheat allocates only when it first saves the byte at an address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiln/recomp.hpp"

namespace hmcf::cheats {

struct CheatCode {
    uint8_t opcode = 0;
    uint32_t address = 0;  // 0x80000000 plus 24 bits
    uint16_t value = 0;
};

void set_cheat_state(uint64_t index, uint32_t value);
uint32_t get_cheat_value(uint32_t slot);
uint32_t remap_pickup_type(uint32_t item_type);
void apply_cheats(uint8_t* rdram);

// The game hook that the controller thread's slot holds: apply_cheats with the game's RDRAM.
void apply_cheats_hook(uint8_t* rdram, RegisterContext* ctx);

namespace cheat_engine_testing {
// Every value off and every cheat's applied value and saved bytes forgotten (nothing is restored).
void reset();
// A code list as the engine reads it from address and value strings.
std::vector<CheatCode> parse_codes(const std::vector<std::string>& strings);
// One run of a code list, as for an active cheat without restore.
void run_codes(uint8_t* rdram, const std::vector<CheatCode>& codes);
}  // namespace cheat_engine_testing

}  // namespace hmcf::cheats
