// The live generator: the frame of each function, control flow and calls (its output, placed in
// executable memory, is in live_output.cpp).
//
// What makes the generated code fast, and what each part takes for granted. The straight translation
// (every GPR and FPR read from and written to the context, hi and lo in it too) would be correct on
// its own; everything below only lets the code skip work. Most of it is planned in live_cache.cpp
// from the function's words before any code is emitted, and checked as the code is emitted: where
// the plan turns out wrong in a way the generator can see (a value read that the plan called dead, a
// call it did not foresee, hi or lo named in a function whose registers went to the cache, a
// whole-slot access of an FPR kept as a single) the compilation fails rather than run. The
// assumptions that no check can see are those about what happens while the code runs; they are
// named in each part.
//
// - The register cache (live_state.hpp): GPRs and FPRs live in host registers, and the generator
//   follows exactly where each value is, so the choice of what to cache is a matter of speed only.
//   It takes for granted that nothing but the function's own code reads or writes the register
//   context between the points where the code makes it current (calls, hooks, events, runtime
//   routines, the way out): the context belongs to one emulated thread, and no other thread looks at
//   it during a call. Values nothing reads before they are replaced are held nowhere; that rests on
//   the plan seeing every read, which is why the plan decodes the same words through the same
//   operation tables as the front end and treats every way out of the function, a jump through a
//   register or a table included, as reading everything. The plan's analyses below (signs, pairs,
//   copies, selects, comparisons) do nothing in a function that jumps through a table, whose targets
//   it does not follow.
// - hi, lo and the FPU condition live in r13 to r15 for one call and never reach the context. That
//   takes for granted that no code hands a value to a caller or a callee through them: a callee's
//   hi, lo and condition are gone when it returns, and a callee starts with them undefined, as the
//   calling convention already has it.
// - Call summaries: for each function of the module that another calls directly, what its body may
//   read, what it writes on every way back, and whether anything outside the module's bodies (a
//   runtime routine, a hook, a lookup, a syscall, a jump out) may look at the context meanwhile. A
//   caller stores before the call only what the callee may read or what is looked at later, and
//   sp and a0 to a3 travel in host registers, v0 and sp back. That takes for granted that a body is
//   entered only from the calls the plan found, resolved through the same relocations as the front
//   end: everything else enters through the function's outer entry, which reads and writes the whole
//   context. A function whose summary it cannot trust (a call it cannot place, a hook) counts as
//   looking at everything, and so do its callers.
// - Sign-extension tracking: which GPRs hold sign-extended words where each instruction starts, on
//   every way there. Comparisons of such values compare words, and the sign extension of a 32-bit
//   result waits until something reads the whole register. It takes for granted only what 32-bit
//   operations give; nothing is assumed at the function's entry, where a call returns, or in a
//   function with a jump table, since 64-bit callers may pass anything there.
// - Stack-word tracking: words that straight code stored to the stack from a register that has not
//   changed since, or loaded from it. A later lw or ldc1 from sp takes the value from the register,
//   and a store of the word the stack is known to hold already is left out. That takes for granted
//   that only the function's own stores change its stack frame between the two: no other thread, no
//   DMA and no runtime routine writes there in straight code. Any store not addressed from sp may
//   reach the stack and forgets every word; labels, branches, calls and a change of sp forget them
//   too.
// - Copy tracking: an FPR that mtc1 or dmtc1 filled from a GPR still holding the same value is read
//   from the GPR by conversions and moves back, and an mtc1 whose FPR nothing else reads before it is
//   written again is not carried out at all. Only even FPRs take part, and not in functions that
//   reach odd FPRs' words, whose place in the slots depends on the FR mode at run time; it takes for
//   granted, like the cache, that nothing else reads the FPR in straight code.
// - Relocated pairs: the %lo accesses of a %hi/%lo pair each read the section's run-time address
//   and form the whole sum, and the lui is left out when nothing else reads its register. That takes
//   for granted that the relocations describe the code (the %lo instruction's base is the lui's
//   register and both name the same place) and that the section-address table holds the section's
//   address whenever the code runs.
// - Selects: bc1t or bc1f over one write of a constant becomes a conditional move. It takes for
//   granted only what the plan checks: the delay slot does not touch the condition and nothing else
//   jumps to the write or past it.
// - Comparisons feeding a branch: slt and its kin right before a beq or bne against zero set the
//   flags the branch tests, and write their output only where liveness says something reads it.
// - Unaligned pairs: lwl and lwr (ldl and ldr, and the stores) on the same register and base become
//   one access. It takes for granted that memory does not change between the two halves except
//   through the code between them, which the plan keeps free of stores, calls and jumps.
// - Layout: the jump over a conditional block goes straight to a goto right after it, and a jump
//   followed only by dead code gives way to its label; both only while nothing refers to the bytes
//   that move, which is counted, not assumed.
// The qemu comparison (differential_test.cpp), the random programs (live_cache_test.cpp) and the
// differential fuzz harness (live_differential_fuzz.cpp) hold the generated code to a plain reading
// of the same instructions.
#include "N64Kiln/live_generator.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "N64Kiln/decoder.hpp"
#include "N64Kiln/recompiler.hpp"
#include "live_state.hpp"

namespace N64Kiln {
namespace {

using asmjit::Label;
using x86::rax;
using x86::rcx;

std::atomic<bool> g_sse41_allowed{true};

int gpr_field(OperandKind kind, const InstrFields& f) {
    return kind == OperandKind::Rd ? f.rd : kind == OperandKind::Rs ? f.rs : f.rt;
}

// The bytes of "mov rax, imm64": the target stays a full 64-bit field at a known place, so a later
// patch can rewrite it whatever the address.
constexpr uint8_t kMovRaxImm64[2] = {0x48, 0xB8};

}  // namespace

void init_function_frame(asmjit::FuncDetail& func, asmjit::FuncFrame& frame, asmjit::CallConvId convention,
                         const asmjit::Environment& environment) {
    func.init(asmjit::FuncSignatureT<void, uint8_t*, RegisterContext*>(convention), environment);
    frame.init(func);
    // Every function's outer entry has this one frame: it saves what the bodies below it may change and
    // do not save themselves (they save r13 to r15 only where another body keeps hi, lo or the condition
    // there across calls).
    frame.addDirtyRegs(kBase, kContext, kCondition, kHi, kLo);
    for (const x86::Gp& host : kCacheRegs) frame.addDirtyRegs(host);
    for (const x86::Xmm& host : kFprCacheRegs) frame.addDirtyRegs(host);
    for (const x86::Xmm& scratch : kXmmScratch) frame.addDirtyRegs(scratch);
    frame.addDirtyRegs(x86::rax, x86::rcx, x86::rdx, x86::r8, x86::r9, x86::r10, x86::r11);
    frame.addDirtyRegs(kArgs[0], kArgs[1], kArgs[2], kArgs[3]);
    frame.addDirtyRegs(x86::xmm0, x86::xmm1);
    frame.setFuncCalls();
    // Win64 callees may use 32 bytes above the return address (their home area); asmjit leaves them
    // out of the frame unless asked, and the saved xmm registers would lie there. SysV has none.
    frame.updateCallStackSize(func.spillZoneSize());
    frame.finalize();
}

LiveGenerator::State::State(size_t function_count, const LiveGeneratorConfig& configuration) : config(configuration) {
    clear_cache();
    has_sse41 = g_sse41_allowed && asmjit::CpuInfo::host().features().x86().hasSSE4_1();
    has_avx = g_sse41_allowed && asmjit::CpuInfo::host().features().x86().hasAVX();
    code.init(asmjit::Environment::host());
    code.setErrorHandler(&error_handler);
    code.attach(&a);
    init_function_frame(func, frame, asmjit::CallConvId::kHost, code.environment());
    function_labels.reserve(function_count);
    body_labels.reserve(function_count);
    for (size_t i = 0; i < function_count; ++i) {
        function_labels.push_back(a.newLabel());
        body_labels.push_back(a.newLabel());
    }
    function_started.assign(function_count, false);
}

// The switch-error stubs of the function being compiled, inside its code and with its frame: each
// calls switch_error and returns, though switch_error does not come back in practice.
void LiveGenerator::State::emit_switch_error_stubs() {
    dead_tail.reset();
    for (const SwitchErrorSite& site : switch_errors) {
        auto name = std::make_unique<char[]>(site.function_name.size() + 1);
        std::memcpy(name.get(), site.function_name.c_str(), site.function_name.size() + 1);
        a.bind(site.stub);
        a.mov(kArgs[0], reinterpret_cast<uint64_t>(name.get()));
        a.mov(kArgs[1].r32(), site.jr_vram);
        a.mov(kArgs[2].r32(), site.table_vram);
        call_host(reinterpret_cast<const void*>(config.switch_error));
        if (!single_entry) {
            for (const PassedRegister& p : kPassedOut) a.mov(p.host, gpr(p.gpr));
        }
        body_epilog();
        name_blocks.push_back(std::move(name));
    }
    switch_errors.clear();
}

LiveGenerator::LiveGenerator(size_t function_count, const LiveGeneratorConfig& config)
    : state_(std::make_unique<State>(function_count, config)) {}

LiveGenerator::~LiveGenerator() = default;

bool LiveGenerator::compile_function(const SymbolContext& context, size_t function_index) {
    State& s = *state_;
    if (s.called_in_module.empty()) {
        // Which functions other functions of the module call or branch to directly: those get a body.
        s.called_in_module.assign(std::max(context.functions.size(), s.function_labels.size()), false);
        for (const Function& function : context.functions) {
            for (size_t i = 0; i < function.words.size(); ++i) {
                const Instruction in =
                    decode(__builtin_bswap32(function.words[i]), function.vram + static_cast<uint32_t>(4 * i));
                if (!in.is_branch() && in.id != InstrId::j && in.id != InstrId::jal) continue;
                const uint32_t target = in.branch_target();
                const bool inside = target >= function.vram && target < function.vram + 4 * function.words.size();
                if (inside && in.id != InstrId::jal) continue;
                if (const auto found = context.functions_by_vram.find(target);
                    found != context.functions_by_vram.end()) {
                    for (size_t index : found->second) {
                        if (index < s.called_in_module.size()) s.called_in_module[index] = true;
                    }
                }
            }
        }
        s.summarize_module(context);
    }
    if (function_index < context.functions.size()) state_->choose_cache(context, function_index);
    const bool ok = translate_function(*this, context, function_index);
    state_->clear_cache();
    return ok;
}

void LiveGenerator::emit_function_start(const std::string& name, uint64_t function_index) {
    State& s = *state_;
    s.dead_tail.reset();
    if (function_index >= s.function_labels.size() || s.function_started[function_index]) return s.fail();
    s.function_name = name;
    s.drop_flags();
    s.labels.clear();
    s.pending_gotos.clear();
    s.label_states.clear();
    s.function_tables.clear();
    s.open_block.reset();
    s.a.align(asmjit::AlignMode::kCode, 16);
    s.a.bind(s.function_labels[function_index]);
    s.function_started[function_index] = true;
    s.single_entry = !s.has_body(function_index);
    if (s.single_entry) {
        s.a.bind(s.body_labels[function_index]);
        s.start_body(function_index);
        return;
    }
    s.a.emitProlog(s.frame);
    s.a.mov(kBase, kArgs[0]);
    s.a.mov(kContext, kArgs[1]);
    s.a.sub(kBase, kRdramBias);
    // What the body takes in registers (and only that: the rest it reads from the context as usual),
    // and what it hands back in registers only.
    for (const PassedRegister& p : kPassedIn) {
        if (s.takes(function_index) & entry_bit(p.gpr)) s.a.mov(p.host, State::gpr(p.gpr));
    }
    s.a.call(s.body_labels[function_index]);
    for (const PassedRegister& p : kPassedOut) s.a.mov(State::gpr(p.gpr), p.host);
    s.a.emitEpilog(s.frame);
    s.a.align(asmjit::AlignMode::kCode, 16);
    s.a.bind(s.body_labels[function_index]);
    s.start_body(function_index);
}

void LiveGenerator::State::start_body(uint64_t function_index) {
    if (config.entry_hook_slots.contains(function_index) || config.return_hook_slots.contains(function_index)) {
        body_calls = true;
        host_calls = true;
    }
    body_prolog();
    // Nothing but what the caller passed in registers is there yet: each value is loaded where the code
    // first needs it.
    cur = CacheState{};
    lazy = 0;
    reachable = true;
    forget_copies();
    if (!single_entry) {
        for (const PassedRegister& p : kPassedIn) {
            if (takes(function_index) & entry_bit(p.gpr)) receive(p);
        }
    }
    if (const auto hook = config.entry_hook_slots.find(function_index); hook != config.entry_hook_slots.end()) {
        if (!config.run_hook) return fail();
        call_boundary();
        rdram_to(kArgs[0]);
        a.mov(kArgs[1], kContext);
        a.mov(kArgs[2], hook->second);
        call_host(reinterpret_cast<const void*>(config.run_hook));
    }
}

void LiveGenerator::emit_function_end() {
    State& s = *state_;
    s.dead_tail.reset();
    if (!s.pending_gotos.empty() || s.open_block) s.fail();
    for (State::HostTable& table : s.function_tables) {
        for (size_t j = 0; j < table.names.size(); ++j) {
            if (table.direct[j].isValid()) {
                table.labels.push_back(table.direct[j]);
                continue;
            }
            const auto found = s.labels.find(table.names[j]);
            if (found == s.labels.end()) {
                s.fail();
                table.labels.push_back(Label());
            } else {
                table.labels.push_back(found->second);
            }
        }
        s.resolved_tables.push_back(std::move(table));
    }
    s.function_tables.clear();
    s.labels.clear();
    s.pending_gotos.clear();
    s.label_states.clear();
    s.emit_cold_paths();
    s.emit_switch_error_stubs();
}

void LiveGenerator::emit_goto(const std::string& name) {
    State& s = *state_;
    // A select's block is never entered: its jump need not be there.
    if (s.select_block) return;
    const bool live = s.reachable;
    // A goto right where a conditional block closed, which only the jump over the block reaches and
    // which converts nothing: that jump goes straight to the goto's target instead.
    const size_t jump = std::exchange(s.close_jump, SIZE_MAX);
    bool threaded = false;
    if (s.reachable) {
        auto state = s.label_states.find(name);
        if (state == s.label_states.end())
            state = s.label_states.emplace(name, s.choose_label_state(name, s.cur, true)).first;
        else if (!s.lazy_arrival(name, state->second))
            return s.fail();
        const size_t before = s.a.offset();
        s.transition(state->second);
        threaded = jump != SIZE_MAX && before == s.close_offset && s.a.offset() == before;
    }
    s.reachable = false;
    s.dead_tail.reset();
    if (const auto placed = s.labels.find(name); placed != s.labels.end()) {
        if (threaded) s.threaded_jumps.push_back({jump, placed->second});
        s.a.jmp(placed->second);
        return;
    }
    auto [pending, added] = s.pending_gotos.try_emplace(name);
    if (added) pending->second = s.a.newLabel();
    if (threaded) s.threaded_jumps.push_back({jump, pending->second});
    const size_t start = s.a.offset();
    s.a.jmp(pending->second);
    if (live) {
        s.dead_tail = State::DeadTail{
            name, start, s.code.unresolvedLinkCount(), s.code.relocEntries().size(), s.code.labelCount(), s.records()};
    }
}

void LiveGenerator::emit_label(const std::string& name) {
    State& s = *state_;
    if (s.labels.contains(name)) {
        // A name placed twice keeps its first place: later gotos go there, and nothing jumps here.
        s.dead_tail.reset();
        s.a.bind(s.a.newLabel());
        return;
    }
    if (s.passed_label(name) && s.reachable && !s.pending_gotos.contains(name)) {
        const Label label = s.a.newLabel();
        s.a.bind(label);
        s.labels.emplace(name, label);
        return;
    }
    s.drop_flags();
    s.pending_high = State::PendingHigh{};
    s.forget_copies();
    // The jump here and the dead code after it give way to the label. The jump's own link to the label
    // is resolved into the bytes given up, which the code from here overwrites.
    if (s.dead_tail && s.dead_tail->label == name && !s.reachable && s.dead_tail->holds(s))
        s.a.setOffset(s.dead_tail->start);
    s.dead_tail.reset();
    auto state = s.label_states.find(name);
    if (state == s.label_states.end())
        state = s.label_states.emplace(name, s.choose_label_state(name, s.cur, s.reachable)).first;
    if (s.reachable && !s.lazy_arrival(name, state->second)) return s.fail();
    if (s.reachable) s.transition(state->second);
    s.enter(state->second);
    s.reachable = true;
    Label label;
    if (const auto pending = s.pending_gotos.find(name); pending != s.pending_gotos.end()) {
        label = pending->second;
        s.pending_gotos.erase(pending);
    } else {
        label = s.a.newLabel();
    }
    s.a.bind(label);
    s.labels.emplace(name, label);
}

// The constant write of a select, where the branch would have fallen through: a conditional move, or
// the condition itself when the delay slot set the GPR to 1 and the constant is 0.
void LiveGenerator::State::emit_select(const Select& select) {
    if (!uses_condition) return fail();
    const int n = select.reg;
    if (select.from_condition) {
        const x86::Gp* host = cached(n);
        if (host) claim(n);
        const x86::Gp dst = host ? *host : rax;
        a.mov(dst.r32(), kCondition.r32());
        if (select.when_set) a.xor_(dst.r32(), 1);
        if (host)
            wrote(n);
        else
            store_gpr(n, rax);
        return;
    }
    if (select.value == 0)
        a.xor_(x86::eax, x86::eax);
    else
        a.mov(rax, int64_t{select.value});
    a.test(kCondition, kCondition);
    const x86::Gp* host = read_gpr(n);
    const x86::Gp dst = host ? *host : rcx;
    if (!host) a.mov(rcx, gpr(n));
    if (select.when_set)
        a.cmovnz(dst, rax);
    else
        a.cmovz(dst, rax);
    if (host)
        wrote(n);
    else
        store_gpr(n, rcx);
}

void LiveGenerator::emit_branch_condition(const BranchOpDesc& op, const InstrFields& f) {
    State& s = *state_;
    s.dead_tail.reset();
    using K = BinaryOpKind;
    if (s.open_block) return s.fail();
    if (const State::Select* select = s.select_here(); select && select->role == State::kSelectBranch) {
        // The block is never entered, so nothing of it is emitted: the delay slot runs once on the way
        // through, and the write the branch would jump over becomes a conditional move. Everything
        // known about the code before holds after it.
        // (No integer comparison waits for this branch.)
        if (s.unwritten_compare >= 0 || s.deferred_compare >= 0) return s.fail();
        const Label skip = s.a.newLabel();
        s.open_block = skip;
        s.block_state = s.cur;
        s.block_reachable = s.reachable;
        s.block_compare = -1;
        s.block_jump = SIZE_MAX;
        s.reachable = false;
        s.select_block = true;
        return;
    }
    const bool comparison = op.comparison == K::Equal || op.comparison == K::NotEqual || op.comparison == K::Less ||
                            op.comparison == K::LessEqual || op.comparison == K::Greater ||
                            op.comparison == K::GreaterEqual;
    const UnaryOpKind t0 = op.operand_transforms[0];
    if (!comparison || (t0 != UnaryOpKind::Copy && t0 != UnaryOpKind::AsSigned64) ||
        op.operand_transforms[1] != UnaryOpKind::Copy || is_word_kind(op.operands[0]) || is_word_kind(op.operands[1]) ||
        f.reloc_type != 0) {
        return s.fail();
    }
    const Label skip = s.a.newLabel();
    const OperandKind second = op.operands[1];
    const bool against_zero = second == OperandKind::Zero || (is_gpr_kind(second) && gpr_field(second, f) == 0);
    const int first_entry = op.operands[0] == OperandKind::FpCondition ? State::kConditionFlags
                            : is_gpr_kind(op.operands[0])              ? gpr_field(op.operands[0], f)
                                                                       : -1;
    // Both ways on start with whole registers; the sign extensions leave the flags alone.
    const bool flags_held = first_entry > 0 && s.flags_hold(first_entry);
    // A comparison left its output unwritten for this branch alone: without its flags there is nothing
    // to test.
    if (s.unwritten_compare >= 0 && (!flags_held || first_entry != s.unwritten_compare)) return s.fail();
    s.unwritten_compare = -1;
    const int deferred = std::exchange(s.deferred_compare, -1);
    // Sign-extended words may stay lazy on both ways on: whatever the way to the target or past does to
    // them, the labels there extend what they do not know to be sign-extended. Not over a call in the
    // block, which leaves the context's values.
    s.materialize(op.link ? ~uint64_t{0} : ~s.sign_extended_mask());
    if (flags_held) s.note_flags(first_entry, s.flags_cc);
    if (against_zero && (op.comparison == K::Equal || op.comparison == K::NotEqual) && first_entry > 0 &&
        s.flags_hold(first_entry)) {
        // The comparison that set the register has just run: jump on its flags.
        s.block_jump = s.a.offset();
        s.a.j(op.comparison == K::Equal ? s.flags_cc : x86::negateCond(s.flags_cc), skip);
        s.open_block = skip;
        s.block_state = s.cur;
        s.block_state.lazy = s.lazy;
        s.block_reachable = s.reachable;
        s.block_compare = deferred;
        s.block_compare_cc = s.flags_cc;
        s.forget_copies();
        return;
    }
    if (deferred >= 0) return s.fail();
    // A first operand kept in a register is compared where it lives; sign-extended words as words.
    const bool words = is_gpr_kind(op.operands[0]) && s.sign_extended(gpr_field(op.operands[0], f)) &&
                       (against_zero || (is_gpr_kind(second) && s.sign_extended(gpr_field(second, f))));
    const x86::Gp* cached_first = !is_gpr_kind(op.operands[0]) ? nullptr
                                  : words                      ? s.read_gpr32(gpr_field(op.operands[0], f))
                                                               : s.read_gpr(gpr_field(op.operands[0], f));
    x86::Gp first = cached_first ? *cached_first : rax;
    if (op.operands[0] == OperandKind::FpCondition) {
        if (!s.uses_condition) return s.fail();
        first = kCondition;
    } else if (!cached_first && !s.load_operand(rax, op.operands[0], f)) {
        return s.fail();
    }
    // Against zero or a register, the second operand is used in place.
    if (against_zero && words) {
        s.a.test(first.r32(), first.r32());
    } else if (against_zero) {
        s.a.test(first, first);
    } else if (words) {
        s.a.emit(x86::Inst::kIdCmp, first.r32(), s.gpr_operand32(gpr_field(second, f)));
    } else if (is_gpr_kind(second)) {
        s.a.emit(x86::Inst::kIdCmp, first, s.gpr_operand(gpr_field(second, f)));
    } else {
        if (!s.load_operand(rcx, second, f)) return s.fail();
        s.a.cmp(first, rcx);
    }
    const bool is_signed = t0 == UnaryOpKind::AsSigned64;
    // Jump over the block when the comparison does not hold.
    s.block_jump = s.a.offset();
    switch (op.comparison) {
        case K::Equal:
            s.a.jne(skip);
            break;
        case K::NotEqual:
            s.a.je(skip);
            break;
        case K::Less:
            is_signed ? s.a.jge(skip) : s.a.jae(skip);
            break;
        case K::LessEqual:
            is_signed ? s.a.jg(skip) : s.a.ja(skip);
            break;
        case K::Greater:
            is_signed ? s.a.jle(skip) : s.a.jbe(skip);
            break;
        default:
            is_signed ? s.a.jl(skip) : s.a.jb(skip);
            break;
    }
    s.open_block = skip;
    s.block_state = s.cur;
    s.block_state.lazy = s.lazy;
    s.block_reachable = s.reachable;
    s.block_compare = -1;
    s.forget_copies();
}

void LiveGenerator::emit_branch_close() {
    State& s = *state_;
    if (!s.open_block) return s.fail();
    s.dead_tail.reset();
    if (s.select_block) {
        // Nothing was emitted since the condition.
        s.select_block = false;
        s.a.bind(*s.open_block);
        s.open_block.reset();
        s.reachable = s.block_reachable;
        return;
    }
    // The way over the block arrives with the state the condition left; a block that ends without a
    // jump comes to the same (with no lazy words: the block may have left any value in them).
    if (s.reachable && s.block_state.lazy) return s.fail();
    if (s.reachable) s.transition(s.block_state);
    s.drop_flags();
    s.forget_copies();
    s.a.bind(*s.open_block);
    s.open_block.reset();
    s.close_jump = !s.reachable && s.block_reachable ? s.block_jump : SIZE_MAX;
    s.close_offset = s.a.offset();
    s.enter(s.block_state);
    // The comparison's output, wanted only past the branch, from the flags the jump here kept (only
    // the jump arrives: the block ended with a jump of its own).
    if (const int out = std::exchange(s.block_compare, -1); out >= 0 && s.block_reachable) {
        if (s.reachable) return s.fail();
        s.a.set(s.block_compare_cc, x86::al);
        const x86::Gp* host = s.cached(out);
        if (host) s.claim(out);
        s.a.movzx(host ? host->r32() : x86::eax, x86::al);
        s.store_gpr(out, host ? *host : x86::rax);
    }
    s.reachable = s.reachable || s.block_reachable;
}

void LiveGenerator::emit_switch(const SymbolContext& context, const JumpTableInfo& table, int reg) {
    State& s = *state_;
    s.dead_tail.reset();
    x86::Assembler& a = s.a;
    if (table.entries.empty() || table.section_index >= context.sections.size() || !s.config.switch_error) {
        return s.fail();
    }
    State::HostTable host;
    for (uint32_t entry : table.entries) host.names.push_back(fmt::format("L_{:08X}", entry));
    host.direct.resize(table.entries.size());
    host.block = std::make_unique<uint64_t[]>(table.entries.size());
    const uint64_t* block = host.block.get();

    s.materialize(~uint64_t{0});
    const Section& section = context.sections[table.section_index];
    if (section.relocatable) {
        if (!s.config.section_addresses) return s.fail();
        uint64_t index = table.section_index;
        if (!s.config.game_section_indices.empty()) {
            if (index >= s.config.game_section_indices.size()) return s.fail();
            index = s.config.game_section_indices[index];
        }
        // The table's run-time address, sign-extended like the register the front end filled (read
        // into eax by its absolute address, before eax takes the register).
        a.mov(x86::eax, x86::ptr_abs(reinterpret_cast<uint64_t>(s.config.section_addresses + index), 4));
        if (table.vram != section.vram) a.add(x86::eax, static_cast<int32_t>(table.vram - section.vram));
        a.movsxd(rcx, x86::eax);
    } else {
        a.mov(rcx, int64_t{static_cast<int32_t>(table.vram)});
    }
    s.load_gpr(rax, reg);
    a.sub(rax, rcx);
    State::SwitchErrorSite site{table.jr_vram, table.vram, s.function_name, a.newLabel()};
    // Below the table, past its end, or between two entries: the switch error, never half an address.
    // The error leaves with the context current, as any other way out of the function does.
    // One comparison does both: rotated right by two, an offset between entries has bits at the top
    // and is past the end like one beyond the table.
    const Label error = a.newLabel();
    a.ror(rax, 2);
    a.cmp(rax, static_cast<int32_t>(table.entries.size()));
    a.jae(error);
    a.mov(rcx, reinterpret_cast<uint64_t>(block));
    a.jmp(x86::qword_ptr(rcx, rax, 3));
    const CacheState at_switch = s.cur;
    const bool was_reachable = s.reachable;
    a.bind(error);
    s.sync_context();
    a.jmp(site.stub);
    s.switch_errors.push_back(std::move(site));
    // Every entry arrives with the state of the jump. A target whose label holds another state already
    // is reached through a stub that converts to it.
    std::unordered_map<std::string, Label> stubs;
    for (size_t j = 0; j < host.names.size(); ++j) {
        const std::string& name = host.names[j];
        const auto state = s.label_states.find(name);
        if (state == s.label_states.end()) {
            s.label_states.emplace(name, s.normalized(at_switch));
            continue;
        }
        if (state->second == s.normalized(at_switch)) continue;
        auto [stub, added] = stubs.try_emplace(name);
        if (added) {
            stub->second = a.newLabel();
            a.bind(stub->second);
            s.cur = at_switch;
            s.reachable = was_reachable;
            emit_goto(name);
        }
        host.direct[j] = stub->second;
    }
    s.function_tables.push_back(std::move(host));
    s.reachable = false;
}

void LiveGenerator::emit_call_by_lookup(uint32_t vram) {
    State& s = *state_;
    if (!s.config.get_function) return s.fail();
    s.call_boundary();
    s.a.mov(kArgs[0].r32(), vram);
    s.call_host(reinterpret_cast<const void*>(s.config.get_function));
    s.rdram_to(kArgs[0]);
    s.a.mov(kArgs[1], kContext);
    s.calling_out();
    s.a.call(rax);
}

void LiveGenerator::emit_call_by_register(int reg) {
    State& s = *state_;
    if (!s.config.get_function) return s.fail();
    s.call_boundary();
    // From the context, current now: the register's host may be an argument register.
    if (reg == 0)
        s.a.xor_(kArgs[0].r32(), kArgs[0].r32());
    else
        s.a.mov(kArgs[0].r32(), x86::dword_ptr(kContext, 8 * reg));
    s.call_host(reinterpret_cast<const void*>(s.config.get_function));
    s.rdram_to(kArgs[0]);
    s.a.mov(kArgs[1], kContext);
    s.calling_out();
    s.a.call(rax);
}

void LiveGenerator::emit_call_reference_symbol(const SymbolContext&, uint16_t section_index, uint64_t symbol_index,
                                               uint32_t target_offset) {
    State& s = *state_;
    s.call_boundary();
    s.rdram_to(kArgs[0]);
    s.a.mov(kArgs[1], kContext);
    const bool import = section_index == import_section_index;
    // Invalid addresses until the loader patches the site: all ones for imports, -2 for the game.
    const uint64_t placeholder = import ? ~uint64_t{0} : ~uint64_t{1};
    const size_t at = s.a.offset() + sizeof(kMovRaxImm64);
    s.a.embed(kMovRaxImm64, sizeof(kMovRaxImm64));
    s.a.embed(&placeholder, sizeof(placeholder));
    s.calling_out();
    s.a.call(rax);
    if (import)
        s.import_sites.emplace(symbol_index, at);
    else
        s.reference_sites.push_back({section_index, target_offset, at});
}

void LiveGenerator::emit_call_local_function(const SymbolContext&, uint64_t function_index) {
    State& s = *state_;
    if (function_index >= s.function_labels.size()) return s.fail();
    if (!s.has_body(function_index)) {
        // A function without a body (the plan saw no call of it in the module) is called as from outside.
        s.call_boundary();
        s.rdram_to(kArgs[0]);
        s.a.mov(kArgs[1], kContext);
        s.calling_out();
        s.a.call(s.function_labels[function_index]);
        s.local_call_targets.push_back(function_index);
        return;
    }
    // Straight into the callee's body: rdram and the context are already where it keeps them. The
    // context gets what the callee may read and what is looked at later that the callee may not
    // replace; without a plan of the call, everything.
    const uint64_t takes = s.takes(function_index);
    const State::CallSite* site = s.call_site(function_index);
    // A call the plan did not see would make the function's own summary, which its callers trust,
    // wrong.
    if (!site && !s.observes) return s.fail();
    s.sync_context(site ? site->stored : ~takes);
    s.read_this_instruction = 0;
    for (const PassedRegister& p : kPassedIn) {
        if (takes & entry_bit(p.gpr)) s.pass(p);
    }
    s.calling();
    s.a.call(s.body_labels[function_index]);
    // Back, the context holds what the callee took and what it replaced; anything else not stored
    // before is gone, and nothing reads it.
    const uint64_t in_context = s.cur.context | takes | (site ? site->kills : 0);
    s.forget_host();
    s.forget_copies();
    s.cur.context = in_context;
    s.cur = s.normalized(s.cur);
    for (const PassedRegister& p : kPassedOut) s.receive(p);
    s.local_call_targets.push_back(function_index);
}

void LiveGenerator::emit_call_by_name(const std::string&) { state_->fail(); }

void LiveGenerator::emit_comment(const std::string& text) {
    // The front end opens each instruction's operations with "0x<vram>: <disassembly>".
    State& s = *state_;
    s.current_index = -1;
    s.read_this_instruction = 0;
    if (text.size() < 11 || text[0] != '0' || text[1] != 'x' || text[10] != ':') return;
    uint32_t vram = 0;
    for (size_t i = 2; i < 10; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return;
        vram = vram << 4 | static_cast<uint32_t>(digit);
    }
    const uint32_t offset = vram - s.function_vram;
    if (offset % 4 == 0 && offset / 4 < s.unaligned_pairs.size()) s.current_index = static_cast<int>(offset / 4);
}

void LiveGenerator::emit_return(const SymbolContext&, uint64_t function_index) {
    State& s = *state_;
    const auto hook = s.config.return_hook_slots.find(function_index);
    const bool hooked = hook != s.config.return_hook_slots.end();
    // A body hands v0 and sp back in registers; everything else goes back in the context.
    s.sync_context(hooked || s.single_entry ? ~uint64_t{0} : ~kPassedOutMask);
    if (hooked) {
        if (!s.config.run_hook) return s.fail();
        s.rdram_to(kArgs[0]);
        s.a.mov(kArgs[1], kContext);
        s.a.mov(kArgs[2], hook->second);
        s.call_host(reinterpret_cast<const void*>(s.config.run_hook));
        s.forget_host();
    }
    s.pass_results();
    s.body_epilog();
    s.reachable = false;
}

void LiveGenerator::emit_syscall(uint32_t vram) {
    State& s = *state_;
    // The loader gives no handler; calling through an empty one would crash the game later.
    if (!s.config.syscall_handler) return s.fail();
    s.call_boundary();
    s.rdram_to(kArgs[0]);
    s.a.mov(kArgs[1], kContext);
    s.a.mov(kArgs[2].r32(), vram);
    s.call_host(reinterpret_cast<const void*>(s.config.syscall_handler));
}

void LiveGenerator::emit_do_break(uint32_t vram) {
    State& s = *state_;
    if (!s.config.do_break) return s.fail();
    s.call_boundary();
    s.a.mov(kArgs[0].r32(), vram);
    s.call_host(reinterpret_cast<const void*>(s.config.do_break));
}

void LiveGenerator::emit_pause_self() {
    State& s = *state_;
    if (!s.config.pause_self) return s.fail();
    s.call_boundary();
    s.rdram_to(kArgs[0]);
    s.call_host(reinterpret_cast<const void*>(s.config.pause_self));
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) {
    State& s = *state_;
    if (!s.config.trigger_event) return s.fail();
    s.call_boundary();
    s.rdram_to(kArgs[0]);
    s.a.mov(kArgs[1], kContext);
    s.a.mov(kArgs[2].r32(), event_index + s.config.base_event_index);
    s.call_host(reinterpret_cast<const void*>(s.config.trigger_event));
}

void live_testing::set_sse41_allowed(bool allowed) { g_sse41_allowed = allowed; }

}  // namespace N64Kiln
