// The live generator's compilation state and the small emission helpers that its data operations and
// its control-flow operations share. Private to the generator's source files.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <asmjit/x86.h>

#include "N64Kiln/live_generator.hpp"

namespace N64Kiln {

namespace x86 = asmjit::x86;

// Host registers of the register model. The five values that live for a whole call sit in
// callee-saved registers; everything else passes through caller-saved scratch registers.
inline const x86::Gp kBase = x86::rbx;       // rdram + 0x80000000
inline const x86::Gp kContext = x86::r12;    // RegisterContext*
inline const x86::Gp kCondition = x86::r13;  // FPU condition flag
inline const x86::Gp kHi = x86::r14;
inline const x86::Gp kLo = x86::r15;
// Hosts of the most-used MIPS GPRs of the function being compiled. Any host call may clobber them
// (or set up its arguments in them), so every call writes them back to the context first and loads
// them again after it; r10 and r11 stay free as scratch.
inline const x86::Gp kCacheRegs[] = {x86::rbp, x86::rsi, x86::rdi, x86::r8, x86::r9};
constexpr int kCacheRegCount = 5;
// The same for FPR slots, in xmm registers; xmm0 and xmm1 stay scratch.
inline const x86::Xmm kFprCacheRegs[] = {x86::xmm2, x86::xmm3, x86::xmm4, x86::xmm5, x86::xmm6, x86::xmm7};
constexpr int kFprCacheRegCount = 6;
#if defined(_WIN32)
inline const x86::Gp kArgs[4] = {x86::rcx, x86::rdx, x86::r8, x86::r9};
#else
inline const x86::Gp kArgs[4] = {x86::rdi, x86::rsi, x86::rdx, x86::rcx};
#endif
constexpr int32_t kRdramBias = std::numeric_limits<int32_t>::min();  // base + this = rdram
constexpr int32_t kFprOffset = 256;
constexpr int32_t kOddFprPointerOffset = 528;

// The one frame every generated function has, for the host calling convention or, in tests, another
// one: callee-saved registers of the model saved, room for host calls (Win64's home area included).
void init_function_frame(asmjit::FuncDetail& func, asmjit::FuncFrame& frame, asmjit::CallConvId convention,
                         const asmjit::Environment& environment);

// Records every assembler error as a failure of the compilation instead of throwing or aborting.
class FailureFlagHandler : public asmjit::ErrorHandler {
public:
    explicit FailureFlagHandler(bool& failed) : failed_(failed) {}
    void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed_ = true; }

private:
    bool& failed_;
};

struct LiveGenerator::State {
    explicit State(size_t function_count, const LiveGeneratorConfig& configuration);

    LiveGeneratorConfig config;
    bool failed = false;
    FailureFlagHandler error_handler{failed};
    asmjit::CodeHolder code;
    x86::Assembler a;
    asmjit::FuncDetail func;
    asmjit::FuncFrame frame;

    std::vector<asmjit::Label> function_labels;
    std::vector<bool> function_started;
    std::vector<uint64_t> local_call_targets;
    struct PatchSite {
        uint16_t section_index;
        uint32_t target_offset;
        size_t immediate_offset;  // of the 64-bit target in the code
    };
    std::vector<PatchSite> reference_sites;
    std::multimap<uint64_t, size_t> import_sites;  // import index -> offset of the target in the code
    struct SwitchErrorSite {
        uint32_t jr_vram;
        uint32_t table_vram;
        std::string function_name;
        asmjit::Label stub;
    };
    std::vector<SwitchErrorSite> switch_errors;
    struct HostTable {
        std::vector<std::string> names;
        std::vector<asmjit::Label> labels;
        std::unique_ptr<uint64_t[]> block;
    };
    std::vector<HostTable> resolved_tables;

    // The function being compiled.
    std::string function_name;
    std::unordered_map<std::string, asmjit::Label> labels;
    std::unordered_map<std::string, asmjit::Label> pending_gotos;
    std::vector<HostTable> function_tables;
    std::optional<asmjit::Label> open_block;

    // The register cache of the function being compiled: which MIPS GPRs live in a host register
    // for the whole function (one mapping, so every label and branch agrees on it), and which of
    // those the function may write and so must go back to the context before anything reads it there.
    // A cached FPR's xmm register holds its whole 64-bit slot; single writes merge into the low word
    // as they would in memory. Functions that reach an odd FPR's word (whose place follows the FR
    // mode) cache no FPRs.
    std::array<int8_t, 32> cache_slot;
    uint32_t writeback_mask = 0;
    std::array<int8_t, 32> fpr_cache_slot;
    bool any_fpr_cached = false;
    void clear_cache() {
        cache_slot.fill(-1);
        writeback_mask = 0;
        fpr_cache_slot.fill(-1);
        any_fpr_cached = false;
    }
    void choose_cache(const Function& function);
    const x86::Gp* cached(int n) const { return cache_slot[n] < 0 ? nullptr : &kCacheRegs[cache_slot[n]]; }
    const x86::Xmm* cached_fpr(int n) const {
        return fpr_cache_slot[n] < 0 ? nullptr : &kFprCacheRegs[fpr_cache_slot[n]];
    }
    void flush_fprs() {
        for (int n = 0; n < 32; ++n) {
            if (const x86::Xmm* host = cached_fpr(n)) a.movsd(fpr64(n), *host);
        }
    }
    void reload_fprs() {
        for (int n = 0; n < 32; ++n) {
            if (const x86::Xmm* host = cached_fpr(n)) a.movsd(*host, fpr64(n));
        }
    }
    // The context becomes current for every cached register (before a call, hook, event or exit).
    void flush_cache() {
        for (int n = 1; n < 32; ++n) {
            if (const x86::Gp* host = cached(n); host && (writeback_mask >> n & 1)) a.mov(gpr(n), *host);
        }
        flush_fprs();
    }
    // After a call the context is the truth: the callee may have changed it and clobbered the hosts.
    void reload_cache() {
        for (int n = 1; n < 32; ++n) {
            if (const x86::Gp* host = cached(n)) a.mov(*host, gpr(n));
        }
        reload_fprs();
    }
    // FPR n as an xmm operand of an SSE instruction: its cache register or its context slot.
    asmjit::Operand fpr_operand(int n, bool single) const {
        if (const x86::Xmm* host = cached_fpr(n)) return *host;
        return single ? fpr32(n) : fpr64(n);
    }
    void fpr_to_xmm(const x86::Xmm& dst, int n, bool single) {
        if (const x86::Xmm* host = cached_fpr(n)) {
            if (host->id() != dst.id()) a.movaps(dst, *host);
        } else if (single) {
            a.movss(dst, fpr32(n));
        } else {
            a.movsd(dst, fpr64(n));
        }
    }
    void xmm_to_fpr(int n, const x86::Xmm& src, bool single) {
        if (const x86::Xmm* host = cached_fpr(n)) {
            // A double replaces the whole slot and nothing reads above it, so a full copy serves
            // without waiting on the register's old value.
            if (single)
                a.movss(*host, src);
            else if (host->id() != src.id())
                a.movaps(*host, src);
        } else if (single) {
            a.movss(fpr32(n), src);
        } else {
            a.movsd(fpr64(n), src);
        }
    }
    // The low word (single) or the whole slot of FPR n into or out of a general register. xmm1 may
    // be used on the way in.
    void fpr_to_gp(const x86::Gp& dst, int n, bool single) {
        if (const x86::Xmm* host = cached_fpr(n)) {
            if (single)
                a.movd(dst.r32(), *host);
            else
                a.movq(dst.r64(), *host);
        } else if (single) {
            a.mov(dst.r32(), fpr32(n));
        } else {
            a.mov(dst.r64(), fpr64(n));
        }
    }
    void gp_to_fpr(int n, const x86::Gp& src, bool single) {
        if (const x86::Xmm* host = cached_fpr(n)) {
            if (single) {
                a.movd(x86::xmm1, src.r32());
                a.movss(*host, x86::xmm1);
            } else {
                a.movq(*host, src.r64());
            }
        } else if (single) {
            a.mov(fpr32(n), src.r32());
        } else {
            a.mov(fpr64(n), src.r64());
        }
    }
    // The word of FPR n: an even register's is its slot's low word; an odd register's is reached
    // through the odd-single view, which may alias a cached slot, so the cache is made current
    // around it. May use `scratch`.
    void fpr_word_to_gp(const x86::Gp& dst, int n, const x86::Gp& scratch) {
        if ((n & 1) == 0) return fpr_to_gp(dst, n, true);
        if (any_fpr_cached) flush_fprs();
        a.mov(dst.r32(), fpr_word(n, scratch));
    }
    void gp_to_fpr_word(int n, const x86::Gp& src, const x86::Gp& scratch) {
        if ((n & 1) == 0) return gp_to_fpr(n, src, true);
        if (any_fpr_cached) flush_fprs();
        a.mov(fpr_word(n, scratch), src.r32());
        if (any_fpr_cached) reload_fprs();
    }

    // Emission helpers.
    static x86::Mem gpr(int n) { return x86::qword_ptr(kContext, 8 * n); }
    // GPR n (not 0) where it lives now: its host register or its context slot.
    asmjit::Operand gpr_operand(int n) const {
        if (const x86::Gp* host = cached(n)) return *host;
        return gpr(n);
    }
    asmjit::Operand gpr_operand32(int n) const {
        if (const x86::Gp* host = cached(n)) return host->r32();
        return x86::dword_ptr(kContext, 8 * n);
    }
    static x86::Mem fpr64(int n) { return x86::qword_ptr(kContext, kFprOffset + 8 * n); }
    static x86::Mem fpr32(int n) { return x86::dword_ptr(kContext, kFprOffset + 8 * n); }
    // The raw word of FPR n: an odd register's word is where the odd-single view points, so it
    // follows the current FR mode. May load the view pointer into `scratch`.
    x86::Mem fpr_word(int n, const x86::Gp& scratch) {
        if ((n & 1) == 0) return fpr32(n);
        a.mov(scratch, x86::qword_ptr(kContext, kOddFprPointerOffset));
        return x86::dword_ptr(scratch, 8 * (n - 1));
    }
    void load_gpr(const x86::Gp& dst, int n) {
        if (n == 0) {
            a.xor_(dst.r32(), dst.r32());
        } else if (const x86::Gp* host = cached(n)) {
            if (host->id() != dst.id()) a.mov(dst, *host);
        } else {
            a.mov(dst, gpr(n));
        }
    }
    void store_gpr(int n, const x86::Gp& src) {
        if (n == 0) return;
        const x86::Gp* host = cached(n);
        if (!host) return static_cast<void>(a.mov(gpr(n), src));
        if (host->id() != src.id()) a.mov(*host, src);
        // A write the scan did not foresee: written through, so the context never misses it.
        if (!(writeback_mask >> n & 1)) a.mov(gpr(n), src);
    }
    void rdram_to(const x86::Gp& dst) { a.lea(dst, x86::ptr(kBase, kRdramBias)); }
    void call_host(const void* routine) {
        a.mov(x86::rax, reinterpret_cast<uint64_t>(routine));
        a.call(x86::rax);
    }
    // The run-time value of a section's load address plus an offset, low 16 bits sign-extended, for
    // LO16 relocations: into `dst`.
    void relocated_low16(const x86::Gp& dst, const InstrFields& f);
    void relocated_upper(const x86::Gp& dst, const InstrFields& f);
    void section_entry32(const x86::Gp& dst, const InstrFields& f);

    // Operand values in registers; false for a kind the generator does not implement.
    bool load_operand(const x86::Gp& dst, OperandKind kind, const InstrFields& f);
    bool store_operand(OperandKind kind, const InstrFields& f, const x86::Gp& src);
    void fail() { failed = true; }
};

bool is_gpr_kind(OperandKind k);
bool is_word_kind(OperandKind k);
bool is_high_word_kind(OperandKind k);
bool is_immediate_kind(OperandKind k);

}  // namespace N64Kiln
