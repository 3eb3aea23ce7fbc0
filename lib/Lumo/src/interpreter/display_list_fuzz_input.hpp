// One fuzz input for the display-list interpreter: the first byte picks how the rest runs (a list in
// one of the ten dialects, or a raw RDP stream) and, in its top bits, developer mode and the
// background fast path; the rest is RDRAM from address 0 with the list at 0. Shared by the libFuzzer
// harness and the test that replays its seeds.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "display_list_fixture.hpp"

namespace Lumo::testing {

// `prepare` and `finish`, when given, see the harness before and after the input runs (a test links
// its own frame sink and looks at the frame left unsubmitted).
inline void runFuzzInput(const uint8_t* data, size_t size,
                         const std::function<void(InterpreterHarness&)>& prepare = nullptr,
                         const std::function<void(InterpreterHarness&)>& finish = nullptr) {
    if (size == 0) return;
    // The first three keep the meaning older seeds were made with.
    static constexpr GBIType kDialects[] = {GBIType::F3DEX2,   GBIType::F3DZEX2, GBIType::RDP,         GBIType::F3D,
                                            GBIType::F3DGE007, GBIType::F3DPD,   GBIType::F3DWaveRace, GBIType::F3DEX,
                                            GBIType::S2DEX,    GBIType::S2DEX2,  GBIType::L3DEX2};
    const GBIType dialect = kDialects[(data[0] & 0x3F) % std::size(kDialects)];
    // A small RDRAM keeps every address the input makes up near its end.
    InterpreterHarness h(1u << 16, dialect == GBIType::RDP ? GBIType::F3DEX2 : dialect);
    // A list that loops records for as long as the task may run; a shorter task keeps every array
    // of such a frame inside the fuzzer's allocation limit while still reaching the limit itself.
    h.interpreter.commandLimit = 1u << 14;
    h.state.userConfig.developerMode = (data[0] & 0x80) != 0;
    h.state.enhancementConfig.framebufferFastPath = (data[0] & 0x40) != 0;
    const size_t length = std::min<size_t>(size - 1, h.ram.size());
    for (size_t i = 0; i + 4 <= length; i += 4) {
        uint32_t word;
        std::memcpy(&word, data + 1 + i, 4);
        h.ram.word(static_cast<uint32_t>(i), word);
    }
    if (prepare) prepare(h);
    if (dialect == GBIType::RDP)
        h.interpreter.processRDPLists(0, static_cast<uint32_t>(length & ~size_t{7}));
    else
        h.run(0);
    if (finish) finish(h);
}

}  // namespace Lumo::testing
