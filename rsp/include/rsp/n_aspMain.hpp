// The audio microcode: executes one audio task (RSP task type 2) as the console's signal processor
// did. The game's audio library writes a list of 64-bit commands; this routine fetches it in chunks
// into DMEM, dispatches every command through the handler table of the task's microcode data and
// leaves interleaved 16-bit stereo samples in RDRAM where the list's save command says.
//
// Called only by the runtime's task runner on the SP Task Thread, after it has copied the task record
// and the microcode data into `kiln::dmem()`; DMEM is the only shared state and has that one user.
// Bit-exact with the console for every command; commands are not checked, every DMEM access wraps to
// 12 bits and RDRAM addresses keep their low 24 bits, so no input reaches memory outside DMEM and the
// first 16 MB of RDRAM (plus at most one DMEM length past it).
//
// Returns 1 when the list has been run to its end. A jump through the handler table (or through a
// continuation address) to an address that is no entry of the microcode prints the jump target and a
// register dump on stderr and returns 3, which the task runner reports as a failed task. A list whose
// handler table sends it back to the start of the command buffer again and again without using up a
// command, which the console would run for ever, also returns 3, with an error on the developer log.
#pragma once

#include <array>
#include <cstdint>

namespace rsp {

int n_aspMain(uint8_t* rdram, uint32_t ucode_address);

}  // namespace rsp

namespace rsp::aspmain_testing {

// The 32 scalar registers as the last call left them (r0 always 0), for tests of the frame.
const std::array<uint32_t, 32>& last_registers();
// The resampler computes outputs directly when the microcode data has the console's constants; tests
// turn that off to compare it with the general form. On by default.
void set_direct_resampler(bool enabled);

}  // namespace rsp::aspmain_testing
