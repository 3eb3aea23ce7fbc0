// One fuzz input for the display-list interpreter: the first byte picks how the rest runs (an F3DEX2
// list, an F3DZEX2 list, or a raw RDP stream), the rest is RDRAM from address 0 with the list at 0.
// Shared by the libFuzzer harness and the test that replays its seeds.
#pragma once

#include <algorithm>
#include <cstring>

#include "display_list_fixture.hpp"

namespace Lumo::testing {

inline void runFuzzInput(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t mode = data[0] % 3;
    // A small RDRAM keeps every address the input makes up near its end.
    InterpreterHarness h(1u << 16, mode == 1 ? GBIType::F3DZEX2 : GBIType::F3DEX2);
    const size_t length = std::min<size_t>(size - 1, h.ram.size());
    for (size_t i = 0; i + 4 <= length; i += 4) {
        uint32_t word;
        std::memcpy(&word, data + 1 + i, 4);
        h.ram.word(static_cast<uint32_t>(i), word);
    }
    if (mode == 2)
        h.interpreter.processRDPLists(0, static_cast<uint32_t>(length & ~size_t{7}));
    else
        h.run(0);
}

}  // namespace Lumo::testing
