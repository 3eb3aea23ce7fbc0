// The live generator's register model: the host registers that hold rdram, the context, hi, lo, the
// FPU condition and the cached MIPS registers, the places in the register context that generated code
// reaches, how GPRs and FPRs are numbered as entries of the register cache, what travels in registers
// between the bodies of a module, and where the cached values are at one point of the code. Constants
// and plain values only, private to the generator's source files; the state that tracks them is
// LiveGenerator::State (live_state.hpp).
#pragma once

#include <cstdint>
#include <limits>

#include <asmjit/x86.h>

namespace N64Kiln {

namespace x86 = asmjit::x86;

// Host registers of the register model. rdram and the context live in callee-saved registers for the
// whole call; so do hi, lo and the FPU condition in the functions that use them.
inline const x86::Gp kBase = x86::rbx;       // rdram + 0x80000000
inline const x86::Gp kContext = x86::r12;    // RegisterContext*
inline const x86::Gp kCondition = x86::r13;  // FPU condition flag
inline const x86::Gp kHi = x86::r14;
inline const x86::Gp kLo = x86::r15;
// Hosts of cached MIPS GPRs; r13 to r15 join them in functions that have no use for what they hold
// otherwise, and so do r10 and r11 in functions without the few operations that need more scratch
// registers than rax, rcx and rdx (unaligned merges, ddiv, odd FPR words).
inline const x86::Gp kCacheRegs[] = {x86::rbp, x86::rsi, x86::rdi, x86::r8, x86::r9};
// The same for FPR slots, in xmm registers; xmm0 and xmm1 stay scratch.
inline const x86::Xmm kFprCacheRegs[] = {x86::xmm2, x86::xmm3, x86::xmm4, x86::xmm5, x86::xmm6, x86::xmm7};
// More xmm scratch, for integer work kept out of the general registers.
inline const x86::Xmm kXmmScratch[] = {x86::xmm8, x86::xmm9};
constexpr int kFprCacheRegCount = 6;
#if defined(_WIN32)
inline const x86::Gp kArgs[4] = {x86::rcx, x86::rdx, x86::r8, x86::r9};
constexpr int32_t kHomeArea = 32;  // the callee's spill area below the return address
#else
inline const x86::Gp kArgs[4] = {x86::rdi, x86::rsi, x86::rdx, x86::rcx};
constexpr int32_t kHomeArea = 0;
#endif
constexpr int32_t kRdramBias = std::numeric_limits<int32_t>::min();  // base + this = rdram
constexpr int32_t kFprOffset = 256;
constexpr int32_t kOddFprPointerOffset = 528;

// The one frame every generated function has, for the host calling convention or, in tests, another
// one: callee-saved registers of the model saved, room for host calls (Win64's home area included).
void init_function_frame(asmjit::FuncDetail& func, asmjit::FuncFrame& frame, asmjit::CallConvId convention,
                         const asmjit::Environment& environment);

// Cache entries: GPR n is entry n, FPR n is entry kFprEntry + n.
constexpr int kFprEntry = 32;
constexpr int kSp = 29;

struct PassedRegister {
    int gpr;
    x86::Gp host;
};
inline const PassedRegister kPassedIn[] = {{kSp, x86::rbp}, {4, x86::rsi}, {5, x86::rdi}, {6, x86::r8}, {7, x86::r9}};
// v0 may be cached elsewhere, but not in rbp (sp's way back).
inline const PassedRegister kPassedOut[] = {{2, x86::r10}, {kSp, x86::rbp}};
constexpr uint64_t entry_bit(int entry) { return uint64_t{1} << entry; }
// A body takes what arrives in registers as its own: the caller does not store it first, and the body
// stores it where something looks (unless it replaces it first). It hands v0 and sp back the same way;
// everything else is in the context when a body returns.
constexpr uint64_t kPassedInMask = entry_bit(kSp) | entry_bit(4) | entry_bit(5) | entry_bit(6) | entry_bit(7);
constexpr uint64_t kPassedOutMask = entry_bit(2) | entry_bit(kSp);
constexpr uint64_t kFprEntries = ~uint64_t{0} << kFprEntry;

// Where the cached values are at one point of the code: the entries whose host register holds the
// current value, and those whose context slot does. A cached entry in neither holds a value that
// nothing reads before it is written again. A label's state may also let GPRs that hold sign-extended
// words on every way there arrive with only their low words right (`lazy`); the state the code is in
// keeps those in State::lazy instead.
struct CacheState {
    uint64_t host = 0;
    uint64_t context = ~uint64_t{0};
    uint64_t lazy = 0;
    bool operator==(const CacheState&) const = default;
};

}  // namespace N64Kiln
