// The live generator's compilation state and the small emission helpers that its data operations and
// its control-flow operations share. Private to the generator's source files.
//
// The register cache. The most-used MIPS GPRs and FPRs of a function live in host registers, and the
// generator tracks, at every point of the code it emits, where each one's current value is: in its host
// register, in its context slot, or in both. A value is loaded from the context when the code first
// needs it in the register, and stored back only where something outside the function's own code may
// look at the context (a call, a hook, an event, a runtime routine, an exit), and only when the context
// does not hold it yet. After a call the context is the truth. Every label has one such state, fixed by
// the first jump to it or by its placement, and every other way into it converts to it; so the tracking
// is exact whatever the control flow, and the choice of the states is only a matter of speed.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <asmjit/x86.h>

#include "N64Kiln/live_generator.hpp"
#include "live_registers.hpp"

namespace N64Kiln {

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

    // Each function has an outer entry, the `TranslatedFunction` the world calls, which builds the host
    // frame and calls the function's body; calls inside the module go to the body directly, which shares
    // rdram, the context and the frame's saved registers with its caller.
    std::vector<asmjit::Label> function_labels;
    std::vector<asmjit::Label> body_labels;
    std::vector<bool> function_started;
    std::vector<uint64_t> local_call_targets;
    // What a call of each function's body may do to the context, the functions it calls in the module
    // included: the entries it may read before writing them, those it writes on every way back, and
    // whether anything else gets to look at the context meanwhile (then it may read everything).
    struct CallSummary {
        uint64_t reads = 0;
        uint64_t writes = ~uint64_t{0};
        bool observes = false;
    };
    std::vector<CallSummary> summaries;  // by function index; empty until the first function is compiled
    std::vector<bool> sorted_relocs;     // by section: whether its relocations are in address order
    // Those of r13 to r15 that a body must give back as it found them.
    std::vector<x86::Gp> preserved{kCondition, kHi, kLo};
    void summarize_module(const SymbolContext& context);
    // The graphs of the functions' code that the summary built, handed on to each function's plan.
    struct GraphStore;
    std::unique_ptr<GraphStore, void (*)(GraphStore*)> graph_store{nullptr, nullptr};
    // The registers a body takes in registers from its callers in the module: those it may read.
    uint64_t takes(size_t function) const {
        return function < summaries.size() ? summaries[function].reads & kPassedInMask : kPassedInMask;
    }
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
    std::vector<SwitchErrorSite> switch_errors;  // of the function being compiled
    std::vector<std::unique_ptr<char[]>> name_blocks;
    struct HostTable {
        std::vector<std::string> names;
        std::vector<asmjit::Label> direct;  // per entry: a converting stub to jump to instead, or empty
        std::vector<asmjit::Label> labels;
        std::unique_ptr<uint64_t[]> block;
    };
    std::vector<HostTable> resolved_tables;

    // The function being compiled.
    std::string function_name;
    std::unordered_map<std::string, asmjit::Label> labels;
    std::unordered_map<std::string, asmjit::Label> pending_gotos;
    std::unordered_map<std::string, CacheState> label_states;
    std::vector<HostTable> function_tables;
    std::optional<asmjit::Label> open_block;
    CacheState block_state;
    bool block_reachable = true;
    // Where the jump over the open block starts; for the block closed last, that jump while only it
    // reaches the close (else SIZE_MAX) and where the close is. Jumps to redirect at the end: the
    // start of each (a jcc with a 32-bit displacement) and its new target.
    size_t block_jump = SIZE_MAX;
    size_t close_jump = SIZE_MAX;
    size_t close_offset = SIZE_MAX;
    std::vector<std::pair<size_t, asmjit::Label>> threaded_jumps;
    void thread_jumps() {
        asmjit::Section* text = code.textSection();
        uint8_t* bytes = text->data();
        const size_t size = text->bufferSize();
        for (const auto& [at, target] : threaded_jumps) {
            if (at + 6 > size || bytes[at] != 0x0F || (bytes[at + 1] & 0xF0) != 0x80 || !code.isLabelBound(target))
                continue;
            const int64_t displacement = static_cast<int64_t>(code.labelOffset(target)) - static_cast<int64_t>(at + 6);
            const auto rel = static_cast<int32_t>(displacement);
            std::memcpy(bytes + at + 2, &rel, 4);
        }
        threaded_jumps.clear();
    }
    // A comparison output to write where the open block closes, from the flags (or -1).
    int block_compare = -1;
    x86::CondCode block_compare_cc = x86::CondCode::kE;
    // The last jump to a label not placed yet, while all that follows it is code no way reaches (the
    // delay slot translated again after a call, typically). If that label comes next, it takes the
    // jump's place: the jump and the dead code go. Only while the dead code left nothing that refers
    // to where it lies: no jumps to unplaced labels, no labels, no relocations, no recorded sites.
    struct DeadTail {
        std::string label;
        size_t start;
        size_t links, relocations, label_count, records;
        bool holds(const State& s) const {
            return links == s.code.unresolvedLinkCount() && relocations == s.code.relocEntries().size() &&
                   label_count == s.code.labelCount() && records == s.records();
        }
    };
    std::optional<DeadTail> dead_tail;
    size_t records() const {
        return reference_sites.size() + import_sites.size() + switch_errors.size() + function_tables.size() +
               pending_gotos.size() + local_call_targets.size();
    }

    // The register cache of the function being compiled: which entries have a host register (one
    // mapping for the whole function), which the function may write, and for each instruction the
    // entries whose value its code or the code after it reads in the register before writing it or
    // reaching a call (what a label there had best hold in registers).
    std::array<x86::Gp, 32> gpr_host;
    std::array<x86::Xmm, 32> fpr_host;
    uint64_t cached_mask = 0;
    uint64_t written_mask = 0;
    bool any_fpr_cached = false;
    bool uses_hilo = true;
    bool uses_condition = true;
    bool spare_scratch = true;  // r10 and r11 serve as scratch, not as hosts of cached GPRs
    uint32_t function_vram = 0;
    std::vector<uint64_t> live_in;
    std::vector<uint64_t> observed_in;
    // The calls of bodies in the function being compiled whose effects the plan knows, by the index of
    // the instruction being translated when the call is emitted (its delay slot's): what must be in the
    // context before the call, and what the callee leaves there whatever the way back.
    struct CallSite {
        int key;
        size_t callee;
        uint64_t stored;
        uint64_t kills;
    };
    std::vector<CallSite> call_sites;
    const CallSite* call_site(size_t callee) const {
        for (const CallSite& site : call_sites) {
            if (site.key == current_index && site.callee == callee) return &site;
        }
        return nullptr;
    }
    std::vector<x86::Gp> body_saves;
    int32_t body_adjust = 0;
    // Where the values are now; false after a jump, until a label is placed.
    CacheState cur;
    bool reachable = true;
    // The comparison that set the flags, while no code has been emitted since: a branch on its output
    // right after tests the flags instead. `flags_entry` is the output's GPR or kConditionFlags.
    static constexpr int kConditionFlags = 64;
    int flags_entry = -1;
    x86::CondCode flags_cc = x86::CondCode::kE;
    size_t flags_offset = 0;
    void note_flags(int entry, x86::CondCode cc) {
        flags_entry = entry;
        flags_cc = cc;
        flags_offset = a.offset();
    }
    bool flags_hold(int entry) const { return entry == flags_entry && a.offset() == flags_offset; }
    void drop_flags() {
        flags_entry = -1;
        eax_word_fpr = -1;
    }
    // The FPR whose word eax still holds, while no code has been emitted since (like the flags).
    int eax_word_fpr = -1;
    size_t eax_word_offset = 0;
    void note_word_in_eax(int n) {
        eax_word_fpr = n;
        eax_word_offset = a.offset();
    }
    bool word_in_eax(int n) const { return n == eax_word_fpr && a.offset() == eax_word_offset; }

    void clear_cache() {
        cached_mask = 0;
        written_mask = 0;
        any_fpr_cached = false;
        uses_hilo = true;
        uses_condition = true;
        spare_scratch = true;
        set_body_saves({kCondition, kHi, kLo});
        body_calls = true;
        host_calls = true;
        observes = true;
        forget_copies();
        lazy = 0;
        single_only = 0;
        live_in.clear();
        observed_in.clear();
        call_sites.clear();
        unaligned_pairs.clear();
        branch_compares.clear();
        sext_in.clear();
        lazy_in_label.clear();
        unwritten_compare = -1;
        deferred_compare = -1;
        reloc_roles.clear();
        selects.clear();
        passed_labels.clear();
        select_block = false;
        unwritten_copies.clear();
        stale_fprs = 0;
        pending_high = PendingHigh{};
        current_index = -1;
        cur = CacheState{};
        reachable = true;
    }
    void choose_cache(const SymbolContext& context, size_t function_index);
    // The halves of unaligned accesses that the first of them does whole (role 1) and the second
    // skips (role 2), by instruction index; and the instruction being translated.
    struct UnalignedPair {
        uint8_t role = 0;
        bool load = false;
        uint8_t unit = 0;
        int8_t rt = 0;
        int8_t base = 0;
        int32_t left_offset = 0;
    };
    std::vector<UnalignedPair> unaligned_pairs;
    int current_index = -1;
    // Comparisons that a branch on their output follows, by instruction index: when nothing else reads
    // the output they set the flags for the branch and write nothing (kCompareUnread); when only the
    // way past the branch reads it, the output is written there, from the flags the jump left
    // (kCompareWrittenPast). The output a comparison left unwritten, until its branch (and the
    // condition of its write on the way past, or -1).
    static constexpr uint8_t kCompareUnread = 1;
    static constexpr uint8_t kCompareWrittenPast = 2;
    std::vector<uint8_t> branch_compares;
    // GPRs that hold a sign-extended word whenever instruction i starts, on every way there (register
    // 0 always): 32-bit results, comparisons, narrow loads, and logic on such values. Their low words
    // tell all, so comparisons of them compare words and lazy sign extensions of them may wait.
    std::vector<uint32_t> sext_in;
    std::vector<uint32_t> lazy_in_label;  // the GPRs a label at each instruction lets arrive lazy
    uint64_t sign_extended_mask() const {
        return current_index >= 0 && static_cast<size_t>(current_index) < sext_in.size() ? sext_in[current_index] & ~1u
                                                                                         : 0;
    }
    bool sign_extended(int n) const {
        return n == 0 || (current_index >= 0 && static_cast<size_t>(current_index) < sext_in.size() &&
                          (sext_in[current_index] >> n & 1));
    }
    int unwritten_compare = -1;
    int deferred_compare = -1;
    x86::CondCode deferred_cc = x86::CondCode::kE;
    uint8_t branch_compare() const {
        return current_index >= 0 && static_cast<size_t>(current_index) < branch_compares.size()
                   ? branch_compares[current_index]
                   : 0;
    }
    struct Effect;
    void find_unaligned_pairs(const SymbolContext& context, const Function& function,
                              const std::vector<Instruction>& code, std::vector<Effect>& effects);
    void find_sign_extended(const std::vector<Instruction>& code, const std::vector<Effect>& effects,
                            const std::vector<std::array<int, 2>>& next, bool targets_known);
    const UnalignedPair* unaligned_pair() const {
        return current_index >= 0 && static_cast<size_t>(current_index) < unaligned_pairs.size() &&
                       unaligned_pairs[current_index].role != 0
                   ? &unaligned_pairs[current_index]
                   : nullptr;
    }
    // mtc1 and dmtc1 whose FPR nothing reads but conversions and moves that take the value from the
    // GPR instead, before the FPR is overwritten (by instruction index): only the copy is noted.
    std::vector<bool> unwritten_copies;
    bool find_unwritten_copies(const Function& function, const std::vector<Instruction>& code,
                               std::vector<Effect>& effects);
    bool copy_unwritten() const {
        return current_index >= 0 && static_cast<size_t>(current_index) < unwritten_copies.size() &&
               unwritten_copies[current_index];
    }
    // FPRs such a copy left behind: their slots do not hold their values until they are written.
    uint64_t stale_fprs = 0;
    // Selects (by instruction index): a bc1t or bc1f (kSelectBranch) whose target is right past one
    // instruction that sets a GPR to a constant (kSelectWrite) becomes a conditional move of the
    // constant. The branch's block, which nothing would then reach, is left out, so its delay slot
    // runs once, on the way through; the write takes effect where the branch would have fallen
    // through. When the delay slot sets the GPR to 1 and the constant is 0, the GPR is the condition
    // and the delay slot does nothing (kSelectSkip).
    enum SelectRole : uint8_t { kSelectNone, kSelectBranch, kSelectSkip, kSelectWrite };
    struct Select {
        uint8_t role = kSelectNone;
        bool when_set = false;        // the write happens when the condition is set (bc1f), else when clear
        bool from_condition = false;  // the GPR ends as the condition (or its negation), whatever it held
        int8_t reg = 0;
        int32_t value = 0;
    };
    std::vector<Select> selects;
    // Instructions whose label only selects' branches named: nothing jumps there any more, so the way
    // through keeps all it knows (what is where, copies, stack words, flags).
    std::vector<bool> passed_labels;
    bool passed_label(const std::string& name) const;
    bool select_block = false;  // in the block of a select's branch, which nothing reaches: emits nothing
    void find_selects(const SymbolContext& context, const Function& function, const std::vector<Instruction>& code,
                      std::vector<Effect>& effects);
    const Select* select_here() const {
        return current_index >= 0 && static_cast<size_t>(current_index) < selects.size() &&
                       selects[current_index].role != kSelectNone
                   ? &selects[current_index]
                   : nullptr;
    }
    void emit_select(const Select& select);
    // %hi/%lo pairs (by instruction index): a relocated lui whose register nothing but the %lo
    // accesses after it reads is not emitted (kHighUnused), one whose register is read elsewhere too
    // is (kHighKept); each of those accesses (kLowWhole) reads the section's address once and forms
    // the whole sum itself, without waiting for the lui.
    enum RelocRole : uint8_t { kRelocPlain, kHighUnused, kHighKept, kLowWhole };
    std::vector<uint8_t> reloc_roles;
    void find_relocated_pairs(const SymbolContext& context, const Function& function,
                              const std::vector<Instruction>& code, std::vector<Effect>& effects);
    uint8_t reloc_role() const {
        return current_index >= 0 && static_cast<size_t>(current_index) < reloc_roles.size()
                   ? reloc_roles[current_index]
                   : uint8_t{kRelocPlain};
    }
    // The lui of the pair being emitted, so that each %lo access checks it names the same place.
    struct PendingHigh {
        int rt = -1;
        bool reference = false;
        uint32_t section = 0;
        uint32_t offset = 0;
        bool operator==(const PendingHigh&) const = default;
    };
    PendingHigh pending_high;
    static PendingHigh high_of(int rt, const InstrFields& f) {
        return {rt, f.reloc_is_reference, f.reloc_section, f.reloc_section_offset};
    }
    // A %lo access of a pair: rax + the returned displacement = the relocated lui's value plus the
    // sign-extended low half, as the two instructions would have summed them at 64 bits.
    int32_t whole_relocated_address(const InstrFields& f);
    // The same sum at 32 bits (addiu), sign-extended, into eax.
    void whole_relocated_word(const InstrFields& f);
    void fused_unaligned_load(const UnalignedPair& pair);
    void fused_unaligned_store(const UnalignedPair& pair);
    bool is_cached(int entry) const { return cached_mask >> entry & 1; }
    const x86::Gp* cached(int n) const { return n != 0 && is_cached(n) ? &gpr_host[n] : nullptr; }
    const x86::Xmm* cached_fpr(int n) const { return is_cached(kFprEntry + n) ? &fpr_host[n] : nullptr; }

    // The state a label gets from the first way into it that fixes it.
    CacheState choose_label_state(const std::string& name, const CacheState& from, bool from_reachable) const;
    // The instruction a label named for one of the function's addresses stands at, or -1.
    int label_instruction(const std::string& name) const;
    CacheState normalized(CacheState s) const {
        s.host &= cached_mask;
        s.context |= ~cached_mask;
        s.lazy &= s.host & ~kFprEntries;
        return s;
    }
    // Whether a way into a label whose state is fixed already brings it lazy words it can take: those of
    // a label at an instruction hold sign-extended words on every way there; any other label's are
    // those of the way that fixed it, and each later way must bring them lazy as well.
    bool lazy_arrival(const std::string& name, const CacheState& state) const {
        return label_instruction(name) >= 0 || !(normalized(state).lazy & ~lazy);
    }
    // Enters a state: its lazy GPRs become the code's.
    void enter(const CacheState& state) {
        cur = state;
        cur.lazy = 0;
        lazy = state.lazy;
    }
    uint64_t lost(const CacheState& s) const { return cached_mask & ~s.host & ~s.context; }
    // A value read where the plan said nothing reads it: the compilation fails rather than run it.
    // (Code after a jump that no label reaches is emitted but never runs.)
    void check_held(uint64_t entries) {
        if (reachable && (entries & lost(cur))) fail();
    }

    void load_entry(int entry) {
        if (entry < kFprEntry)
            a.mov(gpr_host[entry], gpr(entry));
        else if (single_only >> entry & 1)
            a.movss(fpr_host[entry - kFprEntry], fpr32(entry - kFprEntry));
        else
            load_slot(entry - kFprEntry);
    }
    // A whole FPR slot into its register as two words: a word may just have been stored to it alone.
    void load_slot(int n) {
        x86::Mem high = fpr32(n);
        high.addOffset(4);
        a.movd(fpr_host[n], fpr32(n));
        insert_word(fpr_host[n], high, 1);
    }
    // Cached FPRs whose register holds only the low word (the function never reaches them whole).
    uint64_t single_only = 0;
    bool is_single_only(int n) const { return single_only >> (kFprEntry + n) & 1; }
    // A whole-slot access of such an FPR: the plan went wrong.
    void check_whole(int n, bool single) {
        if (!single && is_single_only(n)) fail();
    }
    // FPR n's word = a 32-bit value (register or memory), the rest of its slot kept.
    // The caller marks the write (wrote) unless this returns false: the word then went straight to the
    // context, the slot's register not holding it (merging would first have to load the slot).
    template <typename Source>
    bool set_word(int n, const Source& value) {
        const x86::Xmm& host = fpr_host[n];
        if (is_single_only(n)) {
            a.movd(host, value);
        } else if (cur.host >> (kFprEntry + n) & 1) {
            insert_word(host, value, 0);
        } else {
            check_held(entry_bit(kFprEntry + n));
            if constexpr (std::is_same_v<Source, x86::Mem>) {
                a.mov(x86::eax, value);
                a.mov(fpr32(n), x86::eax);
            } else {
                a.mov(fpr32(n), value);
            }
            changed(kFprEntry + n);
            return false;
        }
        return true;
    }
    void store_entry(int entry) {
        materialize(entry_bit(entry));
        if (entry < kFprEntry)
            a.mov(gpr(entry), gpr_host[entry]);
        else if (single_only >> entry & 1)
            a.movss(fpr32(entry - kFprEntry), fpr_host[entry - kFprEntry]);
        else
            a.movsd(fpr64(entry - kFprEntry), fpr_host[entry - kFprEntry]);
    }
    // GPRs whose values are never wanted in registers at the same time may share a host register; at
    // most one of them holds its value there at any point. The GPR that does, or -1.
    int owner(const x86::Gp& host) const {
        uint64_t held = cur.host & cached_mask & ~kFprEntries;
        while (held) {
            const int entry = __builtin_ctzll(held);
            held &= held - 1;
            if (gpr_host[entry].id() == host.id()) return entry;
        }
        return -1;
    }
    // GPR n's register is about to be written with n's value: whatever else it holds goes back to the
    // context first (unless it is there already). The register's contents stay as they are until then,
    // so an operand just read from it may still be used.
    void claim(int n) {
        const int other = owner(gpr_host[n]);
        if (other < 0 || other == n) return;
        if (!(cur.context >> other & 1)) {
            store_entry(other);
            cur.context |= entry_bit(other);
        }
        cur.host &= ~entry_bit(other);
        lazy &= ~entry_bit(other);
    }
    // The host register of a cached entry holds its value from here on.
    void ensure_host(int entry) {
        if (cur.host >> entry & 1) return;
        check_held(entry_bit(entry));
        if (entry < kFprEntry) {
            // Two operands of one instruction in the same register: the plan went wrong.
            if (const int other = owner(gpr_host[entry]); other >= 0 && (read_this_instruction >> other & 1)) fail();
            claim(entry);
        }
        load_entry(entry);
        cur.host |= entry_bit(entry);
        read_this_instruction |= entry_bit(entry);
    }
    // The code has just written the entry's host register (claimed before, for a GPR).
    void wrote(int entry) {
        if (entry < kFprEntry) {
            if (const int other = owner(gpr_host[entry]); other >= 0 && other != entry) fail();
        }
        cur.host |= entry_bit(entry);
        cur.context &= ~entry_bit(entry);
        lazy &= ~entry_bit(entry);
        changed(entry);
    }
    // FPRs that mtc1 or dmtc1 filled from a GPR still holding the same value, so that a conversion or
    // mfc1 of them reads the GPR instead of crossing back from an xmm register. Dropped when either
    // changes, at every label and every call.
    std::array<int8_t, 32> fpr_copy_of;
    std::array<bool, 32> fpr_copy_dword;
    void forget_copies() {
        fpr_copy_of.fill(-1);
        stack_words.clear();
        for (StackLoad& load : fpr_stack_loads) load.valid = false;
    }
    // Any write of a GPR or an FPR, wherever it is kept.
    void changed(int entry) {
        // Even with no stack word known, a doubleword load remembered from this entry's words is stale.
        forget_stack_source(entry);
        if (entry >= kFprEntry) {
            stale_fprs &= ~entry_bit(entry - kFprEntry);
            fpr_stack_loads[entry - kFprEntry].valid = false;
            fpr_copy_of[entry - kFprEntry] = -1;
            return;
        }
        for (int8_t& copy : fpr_copy_of) {
            if (copy == entry) copy = -1;
        }
    }
    // After mtc1 or dmtc1 (a copy from a GPR into an even FPR's word, or into a slot).
    void note_copy(const UnaryOpDesc& op, const InstrFields& f) {
        const bool word = op.output == OperandKind::WordFs;
        if ((!word && op.output != OperandKind::DwordFs) || op.input != OperandKind::Rt || f.rt == 0) return;
        if (word && (f.fs & 1)) return;
        fpr_copy_of[f.fs] = static_cast<int8_t>(f.rt);
        fpr_copy_dword[f.fs] = !word;
    }
    // The GPR that FPR n's word (or whole slot, for `dword`) is a copy of, or -1.
    int copy_of(int n, bool dword) const {
        return fpr_copy_of[n] >= 0 && (!dword || fpr_copy_dword[n]) ? fpr_copy_of[n] : -1;
    }
    // Words of the stack that straight code stored from a register whose value has not changed since:
    // the low word of a GPR, or word `lane` of an FPR's slot, by offset from sp. A load of one takes it
    // from the register instead of waiting for the store to reach it (the store still happens). Gone
    // with the copies (labels, branches, calls), with any store not addressed from sp (it may reach
    // the stack), when their register or sp changes, and when a store covers them.
    struct StackWord {
        int32_t offset;
        int8_t entry;
        int8_t lane;
    };
    std::vector<StackWord> stack_words;
    // The stack words each FPR last took whole by ldc1 from sp, while the FPR has not changed since:
    // while the stack still holds the same words, loading them again changes nothing.
    struct StackLoad {
        bool valid = false;
        int32_t offset = 0;
        StackWord high{}, low{};
    };
    std::array<StackLoad, 32> fpr_stack_loads{};
    void forget_stack_source(int entry) {
        for (StackLoad& load : fpr_stack_loads) {
            if (entry == kSp || load.high.entry == entry || load.low.entry == entry) load.valid = false;
        }
        if (stack_words.empty()) return;
        if (entry == kSp) return stack_words.clear();
        std::erase_if(stack_words, [entry](const StackWord& w) { return w.entry == entry; });
    }
    // Bytes [offset, offset + size) of the stack are written.
    void forget_stack_bytes(int32_t offset, int32_t size) {
        std::erase_if(stack_words,
                      [=](const StackWord& w) { return w.offset < offset + size && offset < w.offset + 4; });
    }
    void note_stack_word(int32_t offset, int entry, int lane) {
        forget_stack_bytes(offset, 4);
        if (stack_words.size() >= 16) stack_words.erase(stack_words.begin());
        stack_words.push_back({offset, static_cast<int8_t>(entry), static_cast<int8_t>(lane)});
    }
    const StackWord* stack_word(int32_t offset) const {
        for (const StackWord& w : stack_words) {
            if (w.offset == offset) return &w;
        }
        return nullptr;
    }
    // The value of a known stack word as a 32-bit operand: a GPR's low word where it is, an FPR's
    // word moved to `scratch` from its register or read from its slot.
    asmjit::Operand stack_word_operand(const StackWord& w, const x86::Gp& scratch) {
        if (w.entry < kFprEntry) return gpr_operand32(w.entry);
        const int n = w.entry - kFprEntry;
        if (!(w.lane == 1 && is_single_only(n))) {
            if (const x86::Xmm* host = read_fpr(n)) {
                if (w.lane == 0) {
                    a.movd(scratch.r32(), *host);
                } else if (has_sse41) {
                    a.pextrd(scratch.r32(), *host, 1);
                } else {
                    a.pshufd(x86::xmm1, *host, 0x55);
                    a.movd(scratch.r32(), x86::xmm1);
                }
                return scratch.r32();
            }
        }
        x86::Mem word = fpr32(n);
        word.addOffset(4 * w.lane);
        return word;
    }
    // GPRs read in a register by the instruction being translated (reset by emit_comment).
    uint64_t read_this_instruction = 0;
    // The context becomes current for the entries in `mask` (before a call, hook, event or exit).
    void sync_context(uint64_t mask = ~uint64_t{0}) {
        check_held(mask);
        uint64_t pending = cached_mask & mask & cur.host & ~cur.context;
        while (pending) {
            const int entry = __builtin_ctzll(pending);
            pending &= pending - 1;
            store_entry(entry);
        }
        cur.context |= cached_mask & mask & cur.host;
    }
    // After a call the context is the truth: the callee may have changed it and clobbered the hosts.
    void forget_host(uint64_t mask = ~uint64_t{0}) {
        cur.host &= ~mask;
        lazy &= ~mask;
    }
    // GPRs whose registers hold the right low word from a 32-bit operation, the sign extension of which
    // waits until something reads the whole register (or the value leaves it). Only ever in straight
    // code: everything that jumps, calls or joins makes them whole first.
    uint64_t lazy = 0;
    void materialize(uint64_t mask) {
        uint64_t pending = lazy & mask;
        while (pending) {
            const int entry = __builtin_ctzll(pending);
            pending &= pending - 1;
            a.movsxd(gpr_host[entry], gpr_host[entry].r32());
        }
        lazy &= ~mask;
    }
    // The code has just written the low word of GPR n's register (claimed before): the rest later.
    void wrote32(int n) {
        wrote(n);
        lazy |= entry_bit(n);
    }
    void call_boundary() {
        sync_context();
        forget_host();
        forget_copies();
    }
    // Between bodies of the module, sp and the argument registers the callee reads travel in host
    // registers on the way in, and sp and v0 on the way out, instead of through the context: the code
    // on either side of a call neither stores them nor waits for them to come back.
    void pass(const PassedRegister& p) {
        check_held(entry_bit(p.gpr));
        const x86::Gp* host = cached(p.gpr);
        if (host && host->id() == p.host.id()) {
            read_gpr(p.gpr);
        } else if (host && (cur.host >> p.gpr & 1)) {
            materialize(entry_bit(p.gpr));
            a.mov(p.host, *host);
        } else {
            a.mov(p.host, gpr(p.gpr));
        }
    }
    // A value that arrived in a register is the only copy: the context's slot is older.
    void receive(const PassedRegister& p) {
        const x86::Gp* host = cached(p.gpr);
        if (!host) return static_cast<void>(a.mov(gpr(p.gpr), p.host));
        claim(p.gpr);
        if (host->id() != p.host.id()) a.mov(*host, p.host);
        cur.host |= entry_bit(p.gpr);
        cur.context &= ~entry_bit(p.gpr);
        lazy &= ~entry_bit(p.gpr);
    }
    // Converts the current state into `to` on the way to a label that holds it.
    void transition(const CacheState& to) {
        const CacheState target = normalized(to);
        // Only what the label keeps in registers whole; what goes to the context is extended on the
        // way, and what it drops needs nothing.
        materialize(target.host & ~target.lazy);
        check_held(~lost(target));
        uint64_t stores = cached_mask & target.context & ~cur.context;
        while (stores) {
            const int entry = __builtin_ctzll(stores);
            stores &= stores - 1;
            store_entry(entry);
        }
        uint64_t loads = cached_mask & target.host & ~cur.host;
        while (loads) {
            const int entry = __builtin_ctzll(loads);
            loads &= loads - 1;
            load_entry(entry);
        }
        enter(target);
    }

    // GPR n (not 0) where the code may read it now: its host register or its context slot.
    asmjit::Operand gpr_operand(int n);
    asmjit::Operand gpr_operand32(int n);
    // The host register of GPR n with its value in it, or null when n is not cached.
    const x86::Gp* read_gpr(int n);
    // The same for a reader of the low word only: the register's upper half may be stale.
    const x86::Gp* read_gpr32(int n);
    void load_gpr(const x86::Gp& dst, int n);
    // GPR n = `src` (which, if it is n's own register, the caller claimed before writing).
    void store_gpr(int n, const x86::Gp& src);
    // GPR n = `inst` applied to `source`, written straight into n's register when it has one.
    void emit_to_gpr(int n, asmjit::InstId inst, const asmjit::Operand& source);
    // GPR n = the sign-extended low word of `src`.
    void store_gpr_sext32(int n, const x86::Gp& src);
    // GPR n = a constant.
    void store_gpr_imm(int n, int64_t value);

    // FPR n as an xmm operand of an SSE instruction: its cache register or its context slot.
    asmjit::Operand fpr_operand(int n, bool single);
    const x86::Xmm* read_fpr(int n);
    void fpr_to_xmm(const x86::Xmm& dst, int n, bool single);
    void xmm_to_fpr(int n, const x86::Xmm& src, bool single);
    // The low word (single) or the whole slot of FPR n into or out of a general register. xmm1 may
    // be used on the way in.
    void fpr_to_gp(const x86::Gp& dst, int n, bool single);
    void gp_to_fpr(int n, const x86::Gp& src, bool single);
    // The word of FPR n: an even register's is its slot's low word; an odd register's is reached
    // through the odd-single view, which may alias a cached slot, so the cache's FPRs are made current
    // around it. May use `scratch`.
    void fpr_word_to_gp(const x86::Gp& dst, int n, const x86::Gp& scratch);
    void gp_to_fpr_word(int n, const x86::Gp& src, const x86::Gp& scratch);

    // Emission helpers.
    static x86::Mem gpr(int n) { return x86::qword_ptr(kContext, 8 * n); }
    static x86::Mem fpr64(int n) { return x86::qword_ptr(kContext, kFprOffset + 8 * n); }
    static x86::Mem fpr32(int n) { return x86::dword_ptr(kContext, kFprOffset + 8 * n); }
    // The raw word of FPR n: an odd register's word is where the odd-single view points, so it
    // follows the current FR mode. May load the view pointer into `scratch`.
    x86::Mem fpr_word(int n, const x86::Gp& scratch) {
        if ((n & 1) == 0) return fpr32(n);
        a.mov(scratch, x86::qword_ptr(kContext, kOddFprPointerOffset));
        return x86::dword_ptr(scratch, 8 * (n - 1));
    }
    void rdram_to(const x86::Gp& dst) { a.lea(dst, x86::ptr(kBase, kRdramBias)); }
    void call_host(const void* routine) {
        calling_out();
        a.mov(x86::rax, reinterpret_cast<uint64_t>(routine));
        a.call(x86::rax);
    }
    // Whether the body calls anything, and whether anything it calls may reach code other than the
    // module's bodies (then its frame keeps the stack aligned for calls; the bodies do not need it).
    // A call the plan did not foresee fails the compilation.
    bool body_calls = true;
    bool host_calls = true;
    bool observes = true;  // the function's own summary: whether anything but bodies sees its context
    void calling() {
        if (!body_calls) fail();
    }
    void calling_out() {
        if (!body_calls || !host_calls) fail();
    }
    // The frame of a function's body: those of r13 to r15 that it uses and that some caller in the
    // module keeps hi, lo or the condition in across calls saved (the outer entries save all three for
    // the host), the stack aligned for calls that may reach the host.
    // A function that no other function of the module calls directly has no separate body: its one
    // frame also saves rbx, rbp and r12 and sets up rdram and the context (not on Windows, whose
    // outer frame saves more).
    bool single_entry = false;
    std::vector<bool> called_in_module;  // empty: every function has a body
    bool has_body(size_t function) const {
#if defined(_WIN32)
        static_cast<void>(function);
        return true;
#else
        return called_in_module.empty() || function >= called_in_module.size() || called_in_module[function];
#endif
    }
    std::vector<x86::Gp> frame_saves() const {
        std::vector<x86::Gp> saves;
        if (single_entry) saves = {kBase, x86::rbp, kContext};
        saves.insert(saves.end(), body_saves.begin(), body_saves.end());
        return saves;
    }
    void body_prolog() {
        const std::vector<x86::Gp> saves = frame_saves();
        // The stack is aligned for calls when the return address and the saves make a multiple of 16.
        body_adjust = host_calls ? static_cast<int32_t>(saves.size() % 2 == 0 ? 8 : 0) + kHomeArea : 0;
        for (const x86::Gp& reg : saves) a.push(reg);
        if (body_adjust) a.sub(x86::rsp, body_adjust);
        if (single_entry) {
            a.mov(kBase, kArgs[0]);
            a.mov(kContext, kArgs[1]);
            a.sub(kBase, kRdramBias);
        }
    }
    void body_epilog() {
        const std::vector<x86::Gp> saves = frame_saves();
        if (body_adjust) a.add(x86::rsp, body_adjust);
        for (auto reg = saves.rbegin(); reg != saves.rend(); ++reg) a.pop(*reg);
        a.ret();
    }
    // What a body returns in registers to a caller in the module (a single-entry function has none).
    void pass_results() {
        if (single_entry) return;
        read_this_instruction = 0;
        for (const PassedRegister& p : kPassedOut) pass(p);
    }
    void emit_switch_error_stubs();
    // Code of rare cases (division by zero or by -1), placed after the function so that the usual way
    // runs straight on; each ends with a jump back.
    std::vector<std::function<void()>> cold_paths;
    void emit_cold_paths() {
        for (const std::function<void()>& emit : cold_paths) emit();
        cold_paths.clear();
    }
    void start_body(uint64_t function_index);
    void set_body_saves(std::vector<x86::Gp> saves) { body_saves = std::move(saves); }
    // A 64-bit guest value at `m` (its two words exchanged) into `dst`, read as two words: the guest
    // often writes a doubleword as two words just before, and one wide load would then wait for both
    // stores to reach the cache instead of taking each from its store.
    void load_dword(const x86::Gp& dst, x86::Mem m, const x86::Gp& scratch);
    // A 64-bit value into guest memory at `m`, as two words (so that loads of either take it straight
    // from its store). Destroys `value`.
    void store_dword(x86::Mem m, const x86::Gp& value);
    // Word `lane` (0 or 1) of an xmm register = a 32-bit value, the rest kept. Uses xmm1 without SSE4.1.
    bool has_sse41 = false;
    bool has_avx = false;
    template <typename Source>
    void insert_word(const x86::Xmm& dst, const Source& value, int lane) {
        if (has_sse41) {
            a.pinsrd(dst, value, lane);
        } else if (lane == 0) {
            a.movd(x86::xmm1, value);
            a.movss(dst, x86::xmm1);
        } else {
            a.movd(x86::xmm1, value);
            a.punpckldq(dst, x86::xmm1);
        }
    }
    // The run-time value of a section's load address plus an offset, low 16 bits sign-extended, for
    // LO16 relocations: into `dst`.
    // Both use eax.
    void relocated_low16(const x86::Gp& dst, const InstrFields& f);
    void relocated_upper(const x86::Gp& dst, const InstrFields& f);
    // The section's run-time address (one load: the table is read by its absolute address) into eax.
    void section_address_to_eax(const InstrFields& f);

    // Operand values in registers; false for a kind the generator does not implement.
    bool load_operand(const x86::Gp& dst, OperandKind kind, const InstrFields& f);
    bool store_operand(OperandKind kind, const InstrFields& f, const x86::Gp& src);
    void fail() { failed = true; }
};

bool is_gpr_kind(OperandKind k);
bool is_word_kind(OperandKind k);
bool is_high_word_kind(OperandKind k);
bool is_immediate_kind(OperandKind k);
// The MIPS register number a register operand of `k` names in `f`.
int register_of(OperandKind k, const InstrFields& f);

}  // namespace N64Kiln
