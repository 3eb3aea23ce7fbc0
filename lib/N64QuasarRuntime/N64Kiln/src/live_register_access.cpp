// The part of the live generator's state (live_state.hpp) that reads and writes MIPS registers
// through the register cache: a GPR or an FPR as an operand, into and out of host registers, and the
// words of FPR slots, each kept where the cache says its value is.
#include "N64Kiln/live_generator.hpp"
#include "live_state.hpp"

namespace N64Kiln {

asmjit::Operand LiveGenerator::State::gpr_operand(int n) {
    if (const x86::Gp* host = read_gpr(n)) return *host;
    return gpr(n);
}

asmjit::Operand LiveGenerator::State::gpr_operand32(int n) {
    if (const x86::Gp* host = read_gpr32(n)) return host->r32();
    return x86::dword_ptr(kContext, 8 * n);
}

const x86::Gp* LiveGenerator::State::read_gpr(int n) {
    const x86::Gp* host = read_gpr32(n);
    if (host) materialize(entry_bit(n));
    return host;
}

const x86::Gp* LiveGenerator::State::read_gpr32(int n) {
    const x86::Gp* host = cached(n);
    if (host)
        ensure_host(n);
    else
        read_this_instruction |= entry_bit(n);
    return host;
}

void LiveGenerator::State::load_gpr(const x86::Gp& dst, int n) {
    if (n == 0) {
        a.xor_(dst.r32(), dst.r32());
    } else if (const x86::Gp* host = read_gpr(n)) {
        if (host->id() != dst.id()) a.mov(dst, *host);
    } else {
        a.mov(dst, gpr(n));
    }
}

void LiveGenerator::State::store_gpr(int n, const x86::Gp& src) {
    if (n == 0) return;
    const x86::Gp* host = cached(n);
    if (!host) {
        changed(n);
        return static_cast<void>(a.mov(gpr(n), src));
    }
    if (host->id() != src.id()) {
        claim(n);
        a.mov(*host, src);
    }
    wrote(n);
}

void LiveGenerator::State::emit_to_gpr(int n, asmjit::InstId inst, const asmjit::Operand& source) {
    if (const x86::Gp* host = cached(n)) {
        claim(n);
        a.emit(inst, *host, source);
        wrote(n);
    } else {
        a.emit(inst, x86::rax, source);
        store_gpr(n, x86::rax);
    }
}

void LiveGenerator::State::store_gpr_sext32(int n, const x86::Gp& src) {
    if (n == 0) return;
    if (const x86::Gp* host = cached(n)) {
        if (host->id() != src.id()) claim(n);
        a.movsxd(*host, src.r32());
        wrote(n);
    } else {
        a.movsxd(src.r64(), src.r32());
        a.mov(gpr(n), src.r64());
        changed(n);
    }
}

void LiveGenerator::State::store_gpr_imm(int n, int64_t value) {
    if (n == 0) return;
    if (const x86::Gp* host = cached(n)) {
        claim(n);
        a.mov(*host, value);
        wrote(n);
    } else if (value == static_cast<int32_t>(value)) {
        a.mov(gpr(n), value);
        changed(n);
    } else {
        a.mov(x86::rax, value);
        a.mov(gpr(n), x86::rax);
        changed(n);
    }
}

asmjit::Operand LiveGenerator::State::fpr_operand(int n, bool single) {
    check_whole(n, single);
    if (const x86::Xmm* host = read_fpr(n)) return *host;
    return single ? fpr32(n) : fpr64(n);
}

const x86::Xmm* LiveGenerator::State::read_fpr(int n) {
    if (stale_fprs >> n & 1) fail();
    const x86::Xmm* host = cached_fpr(n);
    if (host) ensure_host(kFprEntry + n);
    return host;
}

void LiveGenerator::State::fpr_to_xmm(const x86::Xmm& dst, int n, bool single) {
    check_whole(n, single);
    if (const x86::Xmm* host = read_fpr(n)) {
        if (host->id() != dst.id()) a.movaps(dst, *host);
    } else if (single) {
        a.movss(dst, fpr32(n));
    } else {
        a.movsd(dst, fpr64(n));
    }
}

void LiveGenerator::State::xmm_to_fpr(int n, const x86::Xmm& src, bool single) {
    check_whole(n, single);
    if (const x86::Xmm* host = cached_fpr(n)) {
        // A single merges into the slot's low word; a double replaces the whole slot and nothing
        // reads above it, so a full copy serves without waiting on the register's old value. So
        // does a single where the register holds only the low word.
        if (single && is_single_only(n)) {
            if (host->id() != src.id()) a.movaps(*host, src);
        } else if (single && !(cur.host >> (kFprEntry + n) & 1)) {
            // Not in the register: the word goes to the context rather than loading the slot to
            // merge into.
            check_held(entry_bit(kFprEntry + n));
            a.movss(fpr32(n), src);
            changed(kFprEntry + n);
            return;
        } else if (single) {
            a.movss(*host, src);
        } else if (host->id() != src.id()) {
            a.movaps(*host, src);
        }
        wrote(kFprEntry + n);
    } else if (single) {
        a.movss(fpr32(n), src);
        changed(kFprEntry + n);
    } else {
        a.movsd(fpr64(n), src);
        changed(kFprEntry + n);
    }
}

void LiveGenerator::State::fpr_to_gp(const x86::Gp& dst, int n, bool single) {
    check_whole(n, single);
    if (const x86::Xmm* host = read_fpr(n)) {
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

void LiveGenerator::State::gp_to_fpr(int n, const x86::Gp& src, bool single) {
    check_whole(n, single);
    if (const x86::Xmm* host = cached_fpr(n)) {
        if (single) {
            if (!set_word(n, src.r32())) return;
        } else {
            a.movq(*host, src.r64());
        }
        wrote(kFprEntry + n);
    } else if (single) {
        a.mov(fpr32(n), src.r32());
        changed(kFprEntry + n);
    } else {
        a.mov(fpr64(n), src.r64());
        changed(kFprEntry + n);
    }
}

void LiveGenerator::State::fpr_word_to_gp(const x86::Gp& dst, int n, const x86::Gp& scratch) {
    if ((n & 1) == 0) return fpr_to_gp(dst, n, true);
    if (!spare_scratch) return fail();
    sync_context(kFprEntries);
    a.mov(dst.r32(), fpr_word(n, scratch));
}

void LiveGenerator::State::gp_to_fpr_word(int n, const x86::Gp& src, const x86::Gp& scratch) {
    if ((n & 1) == 0) return gp_to_fpr(n, src, true);
    if (!spare_scratch) return fail();
    sync_context(kFprEntries);
    a.mov(fpr_word(n, scratch), src.r32());
    forget_host(kFprEntries);
    forget_copies();
}

}  // namespace N64Kiln
