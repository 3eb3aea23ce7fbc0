// Windows x64 unwind tables for the live generator's code: reads the prolog each generated function
// starts with, describes it as the system unwinder's codes (UNWIND_INFO) and lays out one function
// entry (RUNTIME_FUNCTION) per function, so that an exception thrown below generated code (an
// emulated thread being ended) unwinds through it on Windows as the registered DWARF tables let it
// on Linux.
//
// The reading and encoding are plain byte work, built and tested on every platform; only handing a
// table to the system (register_function_table) exists on Windows. Called by LiveGenerator::finish on
// the thread that loads mods; no state is kept between calls. A prolog the codes cannot describe
// (longer than 255 bytes, a save the unwinder would read from the wrong place, a frame register offset
// out of range) is refused with its cause, never described approximately: code the unwinder
// misreads would end the program when the exception comes, far from its cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace N64Kiln::win64_unwind {

// One instruction of a prolog as the unwinder must undo it. Registers are numbered as in the x86
// encoding (rax 0, rcx 1, ... r15 15; xmm0 to xmm15).
enum class PrologStepKind : uint8_t {
    Push,              // push of a general register
    Allocate,          // sub rsp, value
    SetFrameRegister,  // reg = rsp + value
    SaveXmm128,        // the whole xmm register stored at [rsp + value]
};

struct PrologStep {
    PrologStepKind kind = PrologStepKind::Push;
    uint32_t end = 0;  // offset just past the instruction, from the function's first byte
    uint8_t reg = 0;
    uint32_t value = 0;
};

// The prolog at the start of a function: pushes, rsp subtractions, mov or lea of a frame register
// from rsp, and movaps or movups of xmm registers to [rsp + displacement], in order, up to the first
// other instruction (the body) or the end of `size`.
std::vector<PrologStep> read_prolog(const uint8_t* code, size_t size);

enum class UnwindProblem : uint8_t {
    None,
    PrologTooLong,        // past 255 bytes, or more than 255 code slots
    UnalignedAllocation,  // not a multiple of 8
    FrameRegister,        // rsp itself, a second one, an offset that is not 0 to 240 in steps of 16,
                          // or one set after a register save
    SaveOutOfPlace,       // a save followed by a push or an allocation, or below the frame register's base
};

// UNWIND_INFO (version 1, no handler) for a prolog in instruction order: header, the codes in
// reverse order padded to an even count. `out` is left empty unless the result is None.
UnwindProblem encode_unwind_info(const std::vector<PrologStep>& prolog, std::vector<uint8_t>& out);

// The layout of the system's RUNTIME_FUNCTION: offsets from the code's first byte.
struct RuntimeFunction {
    uint32_t begin = 0;
    uint32_t end = 0;  // exclusive
    uint32_t unwind_info = 0;
};

// Everything the system unwinder needs for one block of code. The unwinder finds UNWIND_INFO by
// offset from the same base as the code, at most 4 GB away, so it goes into the code's own block:
// `unwind_info` belongs at `unwind_info_offset` from the code's first byte (the code's size rounded up
// to 4), and the block must be that much longer.
struct FunctionTable {
    std::vector<RuntimeFunction> functions;  // sorted by begin
    uint32_t unwind_info_offset = 0;
    std::vector<uint8_t> unwind_info;  // one UNWIND_INFO per distinct prolog
};

// One entry per function start, each reaching to the next start and the last to the end of the code
// (so it also covers code placed after the functions that runs in a function's frame). Empty when a
// start lies outside the code, a function's prolog is refused, or the block would pass 4 GB.
std::optional<FunctionTable> build_function_table(const uint8_t* code, size_t code_size, std::vector<size_t> starts);

#if defined(_WIN32)
// Hands `count` entries at `functions`, offsets from `base`, to the system unwinder; the entries and
// the UNWIND_INFO they name must stay until deregister_function_table. False when the system refuses.
bool register_function_table(RuntimeFunction* functions, uint32_t count, const void* base);
void deregister_function_table(RuntimeFunction* functions);
#endif

}  // namespace N64Kiln::win64_unwind
