// The live generator's plan of a function's register cache, made before its code is emitted: which
// GPRs and FPRs get host registers, whether r13 to r15 are free of hi, lo and the condition flag, and
// which cached values each instruction's code wants in registers (for the states of labels).
//
// Everything here only steers speed: the generator tracks where each value is as it emits, so a plan
// that misjudges an instruction costs loads and stores, never a wrong result. The one exception is
// hi, lo and the condition flag, whose registers may cache GPRs only when no operation names them;
// that is read from the same operation tables the front end uses, and an operation that names one
// anyway fails the compilation instead of clobbering a cached value.
#include "live_cache.hpp"

#include <algorithm>
#include <cstdlib>

#include "N64Kiln/recompiler.hpp"

namespace N64Kiln {

int entry_of(OperandKind k, const Instruction& in) {
    switch (k) {
        case OperandKind::Rd:
            return in.rd() == 0 ? -1 : in.rd();
        case OperandKind::Rs:
            return in.rs() == 0 ? -1 : in.rs();
        case OperandKind::Rt:
            return in.rt() == 0 ? -1 : in.rt();
        case OperandKind::FloatFd:
        case OperandKind::DoubleFd:
        case OperandKind::WordFd:
        case OperandKind::DwordFd:
            return kFprEntry + in.fd();
        case OperandKind::FloatFs:
        case OperandKind::DoubleFs:
        case OperandKind::WordFs:
        case OperandKind::DwordFs:
            return kFprEntry + in.fs();
        case OperandKind::FloatFt:
        case OperandKind::DoubleFt:
        case OperandKind::WordFt:
        case OperandKind::DwordFt:
            return kFprEntry + in.ft();
        default:
            return -1;
    }
}

bool is_transfer(const Instruction& in) {
    return in.is_branch() || in.id == InstrId::j || in.id == InstrId::jal || in.id == InstrId::jr ||
           in.id == InstrId::jalr;
}

const Reloc* reloc_at(const SymbolContext& context, const Function& function, uint32_t vram, bool sorted) {
    if (function.section_index >= context.sections.size()) return nullptr;
    const std::vector<Reloc>& relocs = context.sections[function.section_index].relocs;
    if (relocs.empty()) return nullptr;
    size_t cursor = 0;
    if (sorted) {
        cursor = std::lower_bound(relocs.begin(), relocs.end(), vram,
                                  [](const Reloc& r, uint32_t v) { return r.vram < v; }) -
                 relocs.begin();
        cursor = std::min(cursor, relocs.size() - 1);
    } else {
        for (uint32_t k = 0; k <= (vram - function.vram) / 4; ++k) {
            while (cursor + 1 < relocs.size() && relocs[cursor].vram < function.vram + 4 * k) ++cursor;
        }
    }
    return relocs[cursor].vram == vram ? &relocs[cursor] : nullptr;
}

namespace {

bool is_word_operand(OperandKind k) {
    return k == OperandKind::WordFd || k == OperandKind::WordFs || k == OperandKind::WordFt;
}
// Writes of a single or a word go into the low half of an FPR's slot and keep the rest: they read it.
bool merges_into_fpr(OperandKind k) {
    return is_word_operand(k) || k == OperandKind::FloatFd || k == OperandKind::FloatFs || k == OperandKind::FloatFt;
}
bool calls_routine(UnaryOpKind k) {
    switch (k) {
        case UnaryOpKind::WordFromFloat:
        case UnaryOpKind::WordFromDouble:
        case UnaryOpKind::DwordFromFloat:
        case UnaryOpKind::DwordFromDouble:
        case UnaryOpKind::RoundWordFromFloat:
        case UnaryOpKind::RoundWordFromDouble:
        case UnaryOpKind::RoundDwordFromFloat:
        case UnaryOpKind::RoundDwordFromDouble:
        case UnaryOpKind::CeilWordFromFloat:
        case UnaryOpKind::CeilWordFromDouble:
        case UnaryOpKind::CeilDwordFromFloat:
        case UnaryOpKind::CeilDwordFromDouble:
        case UnaryOpKind::FloorWordFromFloat:
        case UnaryOpKind::FloorWordFromDouble:
        case UnaryOpKind::FloorDwordFromFloat:
        case UnaryOpKind::FloorDwordFromDouble:
            return true;
        default:
            return false;
    }
}

using Effect = LiveGenerator::State::Effect;

Effect effect_of(const Instruction& in) {
    Effect e;
    auto wide = [](OperandKind k) {
        return k == OperandKind::DoubleFd || k == OperandKind::DoubleFs || k == OperandKind::DoubleFt ||
               k == OperandKind::DwordFd || k == OperandKind::DwordFs || k == OperandKind::DwordFt;
    };
    auto read = [&](OperandKind k) {
        if (const int entry = entry_of(k, in); entry >= 0) e.reads |= entry_bit(entry);
        if (wide(k)) e.wide |= entry_bit(entry_of(k, in));
        e.hilo |= k == OperandKind::Hi || k == OperandKind::Lo;
        e.condition |= k == OperandKind::FpCondition;
        e.odd_word |= is_word_operand(k) && (entry_of(k, in) & 1);
    };
    auto write = [&](OperandKind k, bool merge) {
        if (wide(k)) e.wide |= entry_bit(entry_of(k, in));
        if (const int entry = entry_of(k, in); entry >= 0) {
            if (merge || merges_into_fpr(k)) e.reads |= entry_bit(entry);
            e.writes |= entry_bit(entry);
        }
        e.hilo |= k == OperandKind::Hi || k == OperandKind::Lo;
        e.condition |= k == OperandKind::FpCondition;
        e.odd_word |= is_word_operand(k) && (entry_of(k, in) & 1);
    };
    switch (in.id) {
        case InstrId::mult:
        case InstrId::multu:
        case InstrId::dmult:
        case InstrId::dmultu:
        case InstrId::div:
        case InstrId::divu:
        case InstrId::ddiv:
        case InstrId::ddivu:
            read(OperandKind::Rs);
            read(OperandKind::Rt);
            e.hilo = true;
            break;
        case InstrId::jr:
            if (in.rs() != 31) read(OperandKind::Rs);
            break;
        case InstrId::mfc0:
        case InstrId::cfc1:
            write(OperandKind::Rt, false);
            e.call = true;
            break;
        case InstrId::jalr:
        case InstrId::jal:
        case InstrId::syscall:
        case InstrId::break_:
        case InstrId::mtc0:
        case InstrId::ctc1:
            e.call = true;
            break;
        default:
            if (const auto found = binary_op_table.find(in.id); found != binary_op_table.end()) {
                const BinaryOpDesc& op = found->second;
                read(op.operands[0]);
                read(op.operands[1]);
                const bool merge = op.kind >= BinaryOpKind::LoadDwordLeft && op.kind <= BinaryOpKind::LoadWordRight;
                write(op.output, merge);
                e.scratch |= merge;
            }
            if (const auto found = unary_op_table.find(in.id); found != unary_op_table.end()) {
                const UnaryOpDesc& op = found->second;
                read(op.input);
                write(op.output, false);
                e.call |= calls_routine(op.kind);
            }
            if (const auto found = branch_op_table.find(in.id); found != branch_op_table.end()) {
                read(found->second.operands[0]);
                read(found->second.operands[1]);
            }
            if (const auto found = store_op_table.find(in.id); found != store_op_table.end()) {
                read(OperandKind::Rs);
                read(found->second.value);
                const StoreOpKind k = found->second.kind;
                e.scratch |= k == StoreOpKind::StoreWordLeft || k == StoreOpKind::StoreWordRight ||
                             k == StoreOpKind::StoreDwordLeft || k == StoreOpKind::StoreDwordRight;
            }
            break;
    }
    // The writes of a routine's result come after the call, so they are the only thing it leaves.
    if (e.call) e.reads &= ~e.writes;
    e.scratch |= e.odd_word;
    e.named = e.reads | e.writes;
    return e;
}

// Successors in the graphs below: none, a way out of the function or a call that the plan cannot
// follow (where every value is looked at), and the function's return.
constexpr int kOut = -2;
constexpr int kReturn = -3;

// A function's instructions as a graph for the liveness: each instruction's successors, and after
// the instructions one node per call of a body of the module, between the call's delay slot and the
// instruction it returns to (or the return, for a tail call).
struct FunctionGraph {
    int n = 0;
    std::vector<Instruction> code;
    std::vector<Effect> effects;
    std::vector<std::array<int, 2>> next;
    struct Call {
        int key;  // the instruction the front end is translating when it emits the call: the delay slot
        size_t callee;
    };
    std::vector<Call> calls;  // node n + k
    bool tangled = false;     // calls a body where the plan cannot place a node: it sees nothing then
    bool may_call = false;    // has a jal, a linking branch or a jump out of the function
    // The nodes in the order of the code, each call node right after its delay slot; and whether any
    // way leads back against that order (then one pass over it does not settle a flow).
    std::vector<int> order;
    bool loops = false;
};

// The function of the module that the front end calls directly for a jal, a linking branch or a tail
// call at `in`, or -1 (an event, a reference or import, a lookup).
long local_callee(const SymbolContext& context, const Function& function, const Instruction& in, bool sorted) {
    // Section numbers from here on name the loader's special targets, not sections.
    constexpr uint16_t kFirstSpecialSection = 0xFFDC;
    const Reloc* reloc = reloc_at(context, function, in.vram, sorted);
    if (reloc && reloc->target_section == event_section_index) return -1;
    if (reloc && reloc->is_reference &&
        (reloc->type == RelocType::R_MIPS_26 || reloc->type == RelocType::R_MIPS_HI16 ||
         reloc->type == RelocType::R_MIPS_LO16)) {
        return -1;
    }
    const uint16_t section =
        reloc && reloc->target_section < kFirstSpecialSection ? reloc->target_section : function.section_index;
    size_t callee = 0;
    if (resolve_call_target(context, section, in.branch_target(), callee) != CallTargetResult::Found) return -1;
    return static_cast<long>(callee);
}

void build_graph(const LiveGenerator::State& s, const SymbolContext& context, const Function& function,
                 bool sorted_relocs, FunctionGraph& g) {
    const int n = static_cast<int>(function.words.size());
    g.n = n;
    g.code.resize(n);
    g.effects.assign(n, Effect{});
    g.next.assign(n, {-1, -1});
    g.calls.clear();
    auto inside = [&](uint32_t target) -> int {
        const uint32_t offset = target - function.vram;
        return offset % 4 == 0 && offset / 4 < static_cast<uint32_t>(n) ? static_cast<int>(offset / 4) : -1;
    };
    auto at = [&](int i) { return i < n ? i : kOut; };
    for (int i = 0; i < n; ++i) {
        g.code[i] = decode(__builtin_bswap32(function.words[i]), function.vram + static_cast<uint32_t>(4 * i));
        if (g.code[i].is_valid()) g.effects[i] = effect_of(g.code[i]);
        g.next[i][0] = at(i + 1);
    }
    // Control transfers: the delay slot runs on the way to the target, or to the call or the way out.
    // A jump through a table goes where the plan does not follow.
    for (int i = 0; i + 1 < n; ++i) {
        const Instruction& in = g.code[i];
        const bool branch = in.is_branch();
        if (!branch && in.id != InstrId::j && in.id != InstrId::jal && in.id != InstrId::jr && in.id != InstrId::jalr) {
            continue;
        }
        const int slot = i + 1;
        const int past = at(i + 2);
        if ((in.id == InstrId::b || in.id == InstrId::j) && in.branch_target() == in.vram) {
            g.effects[i].call = true;  // pauses the thread and goes on with the next instruction
            continue;
        }
        bool link = in.id == InstrId::jal || in.id == InstrId::jalr;
        bool likely = false;
        bool conditional = branch && in.id != InstrId::b;
        if (const auto found = branch_op_table.find(in.id); found != branch_op_table.end()) {
            link = found->second.link;
            likely = found->second.likely;
        }
        const int target = (branch || in.id == InstrId::j) && !link ? inside(in.branch_target()) : -1;
        const int fall = conditional && !likely ? past : -1;
        g.next[i] = {slot, likely ? past : -1};
        if (!link && target >= 0) {
            g.next[slot] = {target, fall};
            continue;
        }
        // A direct call of a body of the module, not tangled with another transfer's delay slot.
        const long callee =
            in.id != InstrId::jr && in.id != InstrId::jalr ? local_callee(context, function, in, sorted_relocs) : -1;
        const bool body = callee >= 0 && s.has_body(static_cast<size_t>(callee));
        const bool placed = body && static_cast<size_t>(callee) < s.called_in_module.size() &&
                            s.called_in_module[callee] && !is_transfer(g.code[slot]) &&
                            !(i > 0 && is_transfer(g.code[i - 1]));
        g.may_call |= in.id != InstrId::jr && in.id != InstrId::jalr;
        g.tangled |= body && !placed;
        if (placed) {
            const int node = n + static_cast<int>(g.calls.size());
            g.calls.push_back({slot, static_cast<size_t>(callee)});
            Effect call;
            call.reads = kPassedInMask;
            call.call = true;
            g.effects.push_back(call);
            g.next.push_back({link ? past : kReturn, -1});
            g.next[slot] = {node, fall};
            // The call happens after the delay slot, at the node.
            g.effects[i].call = false;
        } else {
            g.next[slot] = {in.id == InstrId::jr && in.rs() == 31 ? kReturn : kOut, fall};
        }
    }
    std::vector<int> node_after(n, -1);
    for (size_t k = 0; k < g.calls.size(); ++k) {
        if (g.calls[k].key < n) node_after[g.calls[k].key] = n + static_cast<int>(k);
    }
    g.order.clear();
    std::vector<int> position(g.next.size(), 0);
    for (int i = 0; i < n; ++i) {
        position[i] = static_cast<int>(g.order.size());
        g.order.push_back(i);
        if (node_after[i] >= 0) {
            position[node_after[i]] = static_cast<int>(g.order.size());
            g.order.push_back(node_after[i]);
        }
    }
    g.loops = false;
    for (int i = 0; i < static_cast<int>(g.next.size()); ++i) {
        for (int t : g.next[i]) g.loops |= t >= 0 && position[t] <= position[i];
    }
}

}  // namespace

struct LiveGenerator::State::GraphStore {
    std::vector<FunctionGraph> graphs;
};

void LiveGenerator::State::summarize_module(const SymbolContext& context) {
    const size_t count = context.functions.size();
    summaries.assign(count, CallSummary{});
    sorted_relocs.assign(context.sections.size(), false);
    for (size_t k = 0; k < context.sections.size(); ++k) {
        const std::vector<Reloc>& relocs = context.sections[k].relocs;
        sorted_relocs[k] = std::is_sorted(relocs.begin(), relocs.end(),
                                          [](const Reloc& x, const Reloc& y) { return x.vram < y.vram; });
    }
    graph_store.reset(new GraphStore{std::vector<FunctionGraph>(count)});
    graph_store.get_deleter() = [](GraphStore* store) { delete store; };
    std::vector<FunctionGraph>& graphs = graph_store->graphs;
    std::vector<std::vector<size_t>> callers(count);
    // What r13 to r15 hold must survive a call of a body where its caller keeps hi, lo or the
    // condition there.
    preserved.clear();
    bool keeps_hilo = false, keeps_condition = false;
    std::vector<size_t> work;
    for (size_t f = 0; f < count; ++f) {
        const Function& function = context.functions[f];
        CallSummary& summary = summaries[f];
        FunctionGraph& g = graphs[f];
        build_graph(*this, context, function,
                    function.section_index < sorted_relocs.size() && sorted_relocs[function.section_index], g);
        summary.observes = function.words.empty() || g.tangled || config.entry_hook_slots.contains(f) ||
                           config.return_hook_slots.contains(f);
        for (int i = 0; i < static_cast<int>(g.next.size()); ++i) {
            const bool node = i >= g.n;
            summary.observes |= !node && (g.effects[i].call || !g.code[i].is_valid());
            summary.observes |= g.next[i][0] == kOut || g.next[i][1] == kOut;
            if (g.may_call && !node) {
                keeps_hilo |= g.effects[i].hilo;
                keeps_condition |= g.effects[i].condition;
            }
        }
        for (const FunctionGraph::Call& call : g.calls) callers[call.callee].push_back(f);
        if (summary.observes) work.push_back(f);
    }
    if (keeps_condition) preserved.push_back(kCondition);
    if (keeps_hilo) preserved.insert(preserved.end(), {kHi, kLo});
    // Whatever calls a function that lets anything else look at the context does so too.
    while (!work.empty()) {
        const size_t f = work.back();
        work.pop_back();
        for (size_t caller : callers[f]) {
            if (summaries[caller].observes) continue;
            summaries[caller].observes = true;
            work.push_back(caller);
        }
    }
    // Reads grow and writes shrink from their start until nothing changes, recursion included; a
    // function is looked at again only when a function it calls changed. Only summaries of bodies the
    // module calls are ever used.
    std::vector<bool> queued(count, false);
    for (size_t f = count; f-- > 0;) {
        if (summaries[f].observes || f >= called_in_module.size() || !called_in_module[f]) continue;
        work.push_back(f);
        queued[f] = true;
    }
    std::vector<uint64_t> in, written;
    while (!work.empty()) {
        const size_t f = work.back();
        work.pop_back();
        queued[f] = false;
        CallSummary& summary = summaries[f];
        const FunctionGraph& g = graphs[f];
        const int nodes = static_cast<int>(g.next.size());
        auto reads = [&](int i) {
            const Effect& e = g.effects[i];
            // An odd FPR's word lies in another slot, depending on the FR mode.
            return e.reads | (e.odd_word ? kFprEntries : 0);
        };
        auto writes = [&](int i) {
            const Effect& e = g.effects[i];
            return e.odd_word ? e.writes & ~kFprEntries : e.writes;
        };
        // What it may read before writing: liveness back from the return, where nothing is read.
        in.assign(nodes, 0);
        for (bool again = true; again;) {
            again = false;
            for (auto i = g.order.rbegin(); i != g.order.rend(); ++i) {
                uint64_t out = 0;
                for (int t : g.next[*i]) {
                    if (t >= 0) out |= in[t];
                }
                uint64_t value;
                if (*i >= g.n) {
                    const CallSummary& callee = summaries[g.calls[*i - g.n].callee];
                    value = callee.reads | (out & ~callee.writes);
                } else {
                    value = reads(*i) | (out & ~writes(*i));
                }
                if (value != in[*i]) {
                    in[*i] = value;
                    again = g.loops;
                }
            }
        }
        // What it writes on every way to the return: from nothing at the entry, the meet over joins.
        written.assign(nodes, ~uint64_t{0});
        if (g.n > 0) written[0] = 0;
        uint64_t at_return = ~uint64_t{0};
        for (bool again = true; again;) {
            again = false;
            at_return = ~uint64_t{0};
            for (int i : g.order) {
                const uint64_t out = written[i] | (i >= g.n ? summaries[g.calls[i - g.n].callee].writes : writes(i));
                for (int t : g.next[i]) {
                    if (t == kReturn) {
                        at_return &= out;
                    } else if (t >= 0 && (written[t] & out) != written[t]) {
                        written[t] &= out;
                        again = g.loops;
                    }
                }
            }
        }
        const uint64_t reads_now = g.n > 0 ? in[0] : 0;
        if (reads_now == summary.reads && at_return == summary.writes) continue;
        summary.reads = reads_now;
        summary.writes = at_return;
        for (size_t caller : callers[f]) {
            if (queued[caller] || summaries[caller].observes) continue;
            queued[caller] = true;
            work.push_back(caller);
        }
    }
    for (CallSummary& summary : summaries) {
        if (!summary.observes) continue;
        summary.reads = ~uint64_t{0};
        summary.writes = 0;
    }
}

void LiveGenerator::State::choose_cache(const SymbolContext& context, size_t function_index) {
    clear_cache();
    const Function& function = context.functions[function_index];
    function_vram = function.vram;
    FunctionGraph graph;
    if (graph_store && function_index < graph_store->graphs.size() &&
        graph_store->graphs[function_index].n == static_cast<int>(function.words.size())) {
        graph = std::move(graph_store->graphs[function_index]);
        graph_store->graphs[function_index] = FunctionGraph{};
    } else {
        build_graph(*this, context, function,
                    function.section_index < sorted_relocs.size() && sorted_relocs[function.section_index], graph);
    }
    // The plan looks at the return as at any other way out.
    for (std::array<int, 2>& successors : graph.next) {
        for (int& t : successors) {
            if (t == kReturn) t = kOut;
        }
    }
    const int n = graph.n;
    const int nodes = static_cast<int>(graph.next.size());
    const std::vector<Instruction>& code = graph.code;
    std::vector<Effect>& effects = graph.effects;
    const std::vector<std::array<int, 2>>& next = graph.next;
    auto inside = [&](uint32_t target) -> int {
        const uint32_t offset = target - function.vram;
        return offset % 4 == 0 && offset / 4 < static_cast<uint32_t>(n) ? static_cast<int>(offset / 4) : -1;
    };
    // A call of a body looks at what the callee may read and, of what is looked at after it, at what
    // the callee may leave alone.
    for (size_t k = 0; k < graph.calls.size(); ++k) {
        Effect& call = effects[n + k];
        const size_t callee = graph.calls[k].callee;
        call.reads = takes(callee);
        if (callee >= summaries.size() || summaries[callee].observes) continue;
        call.observes = summaries[callee].reads;
        call.kills = summaries[callee].writes;
    }
    std::array<int, 32> uses{};
    constexpr int kNearRead = 12;
    std::array<int, 32> last_write;
    last_write.fill(-1000);
    std::array<int, 32> fpr_uses{};
    bool odd_word = false;
    uses_hilo = false;
    uses_condition = false;
    bool needs_scratch = false;
    find_unaligned_pairs(context, function, code, effects);
    find_selects(context, function, code, effects);
    for (int i = 0; i < n; ++i) {
        const Effect& e = effects[i];
        uses_hilo |= e.hilo;
        uses_condition |= e.condition;
        odd_word |= e.odd_word;
        needs_scratch |= e.scratch;
        // A value read soon after it was written gains most from a register: through the context it
        // would wait for its own store on the way back.
        for (uint32_t bits = static_cast<uint32_t>(e.reads) & ~1u; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            uses[r] += i - last_write[r] <= kNearRead ? 4 : 1;
        }
        for (uint32_t bits = static_cast<uint32_t>(e.writes) & ~1u; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            uses[r] += 1;
            last_write[r] = i;
        }
        for (uint32_t bits = static_cast<uint32_t>(e.named >> kFprEntry); bits; bits &= bits - 1)
            ++fpr_uses[__builtin_ctz(bits)];
        written_mask |= e.writes;
    }
    // A body holds what it was passed, and a caller what comes back, only in registers at first.
    if (has_body(function_index)) written_mask |= takes(function_index);
    if (!graph.calls.empty()) written_mask |= kPassedOutMask;
    // Whether the body calls anything: calls, runtime routines, jumps through registers or tables (whose
    // error stub calls), tail calls out of the function.
    body_calls = false;
    for (int i = 0; i < n; ++i) {
        const Instruction& in = code[i];
        body_calls |= effects[i].call || !in.is_valid() || in.id == InstrId::jal || in.id == InstrId::jalr ||
                      (in.id == InstrId::jr && in.rs() != 31) ||
                      ((in.is_branch() || in.id == InstrId::j) && inside(in.branch_target()) < 0);
    }
    // Two liveness sets: what the code reads in registers (a call ends that: everything comes from the
    // context after it), and what anything reads at all, calls and the way out included. The second must
    // never miss a read, since a value nothing reads may be dropped; it errs only towards more.
    // A call of a body in the module sees only what its callee may read, and lets through what the
    // callee may leave alone.
    auto compute_liveness = [&] {
        live_in.assign(nodes, 0);
        observed_in.assign(nodes, 0);
        for (bool changed = true; changed;) {
            changed = false;
            for (int i = nodes - 1; i >= 0; --i) {
                uint64_t out = 0, observed_out = 0;
                for (int s : next[i]) {
                    if (s >= 0) {
                        out |= live_in[s];
                        observed_out |= observed_in[s];
                    } else if (s == kOut) {
                        observed_out = ~uint64_t{0};
                    }
                }
                const Effect& e = effects[i];
                const uint64_t in = e.call ? e.reads : e.reads | (out & ~e.writes);
                const uint64_t observed =
                    e.call ? e.observes | (observed_out & ~e.kills) : e.reads | (observed_out & ~e.writes);
                if (in != live_in[i] || observed != observed_in[i]) {
                    live_in[i] = in;
                    observed_in[i] = observed;
                    changed = true;
                }
            }
        }
    };
    compute_liveness();

    find_relocated_pairs(context, function, code, effects);
    // Copies the pairs' left-out lui no longer cut short change what the FPRs hold where.
    if (find_unwritten_copies(function, code, effects)) compute_liveness();
    for (size_t k = 0; k < graph.calls.size(); ++k) {
        const Effect& call = effects[n + k];
        const int back = next[n + k][0];
        const uint64_t after = back >= 0 ? observed_in[back] : ~uint64_t{0};
        const size_t callee = graph.calls[k].callee;
        call_sites.push_back(
            {graph.calls[k].key, callee, (call.observes | (after & ~call.kills)) & ~takes(callee), call.kills});
    }

    // A comparison that a branch on its output right after tests (no other way into the branch, the
    // comparison not itself in a delay slot) leaves its result in the flags alone when nothing reads it
    // after the branch, and writes it only on the way past the branch when the way to the target does
    // not read it (a loop's condition that only its exit reads).
    branch_compares.assign(n, 0);
    std::vector<bool> target(n, false);
    bool targets_known = true;
    for (const Instruction& in : code) {
        targets_known &= !(in.id == InstrId::jr && in.rs() != 31);
        if (in.is_branch() || in.id == InstrId::j) {
            if (const int t = inside(in.branch_target()); t >= 0) target[t] = true;
        }
    }
    for (int i = 0; targets_known && i + 1 < n; ++i) {
        const auto compare = binary_op_table.find(code[i].id);
        const auto branch = branch_op_table.find(code[i + 1].id);
        if (compare == binary_op_table.end() || branch == branch_op_table.end() || target[i + 1] ||
            (i > 0 && is_transfer(code[i - 1]))) {
            continue;
        }
        const BinaryOpKind k = compare->second.kind;
        const BranchOpDesc& b = branch->second;
        const int out = entry_of(compare->second.output, code[i]);
        const bool against_zero = b.operands[1] == OperandKind::Zero ||
                                  (is_gpr_kind(b.operands[1]) && entry_of(b.operands[1], code[i + 1]) < 0);
        if (k < BinaryOpKind::Equal || k > BinaryOpKind::GreaterEqual || out <= 0 || out >= kFprEntry || b.link ||
            (b.comparison != BinaryOpKind::Equal && b.comparison != BinaryOpKind::NotEqual) || !against_zero ||
            !is_gpr_kind(b.operands[0]) || entry_of(b.operands[0], code[i + 1]) != out) {
            continue;
        }
        bool unread = true;
        for (int s : next[i + 1]) {
            if (s == kOut || (s >= 0 && (observed_in[s] >> out & 1))) unread = false;
        }
        // The way to the target: the delay slot, then the target (a likely branch's slot leads only
        // there).
        const int slot = i + 2;
        bool read_when_taken = true;
        if (slot < n && b.likely) {
            read_when_taken = observed_in[slot] >> out & 1;
        } else if (slot < n && !effects[slot].call) {
            const int to = next[slot][0];
            read_when_taken =
                (effects[slot].reads >> out & 1) ||
                (!(effects[slot].writes >> out & 1) && (to == kOut || (to >= 0 && (observed_in[to] >> out & 1))));
        }
        branch_compares[i] = unread ? kCompareUnread : !read_when_taken ? kCompareWrittenPast : 0;
    }

    // The return points of calls are entered unseen there, as after any call.
    std::vector<std::array<int, 2>> instruction_next(next.begin(), next.begin() + n);
    for (std::array<int, 2>& successors : instruction_next) {
        for (int& t : successors) {
            if (t >= n) t = kOut;
        }
    }
    find_sign_extended(code, effects, instruction_next, targets_known);
    // Where a sign-extended word's next reader takes only its low word (word arithmetic, comparisons
    // of words, narrow stores, 32-bit multiplies and divides), a label lets it arrive lazy; where the
    // next reader wants it whole, the jump there extends it, as the reader would.
    auto word_reads = [&](int i) -> uint32_t {
        const Instruction& in = code[i];
        auto bit = [&](OperandKind k) { return entry_of(k, in) > 0 ? 1u << entry_of(k, in) : 0u; };
        switch (in.id) {
            case InstrId::mult:
            case InstrId::multu:
            case InstrId::div:
            case InstrId::divu:
                return bit(OperandKind::Rs) | bit(OperandKind::Rt);
            default:
                break;
        }
        if (const auto found = binary_op_table.find(in.id); found != binary_op_table.end()) {
            const BinaryOpDesc& op = found->second;
            using K = BinaryOpKind;
            const bool word_shift = op.kind == K::ShiftLeft32 || op.kind == K::ShiftRightLogical32;
            const bool shift = op.kind >= K::ShiftLeft32 && op.kind <= K::ShiftRightArith64;
            if (op.kind == K::Add32 || op.kind == K::Sub32) return bit(op.operands[0]) | bit(op.operands[1]);
            // A shift takes only the low bits of its amount.
            if (shift) return (word_shift ? bit(op.operands[0]) : 0) | bit(op.operands[1]);
            if (op.kind >= K::Equal && op.kind <= K::GreaterEqual) {
                const uint32_t both = bit(op.operands[0]) | bit(op.operands[1]);
                return (both & ~sext_in[i]) == 0 ? both : 0;
            }
        }
        if (const auto found = store_op_table.find(in.id); found != store_op_table.end()) {
            const StoreOpKind k = found->second.kind;
            if (k == StoreOpKind::StoreWord || k == StoreOpKind::StoreHalf || k == StoreOpKind::StoreByte)
                return bit(found->second.value) & ~bit(OperandKind::Rs);
        }
        if (const auto found = branch_op_table.find(in.id); found != branch_op_table.end()) {
            const uint32_t both = bit(found->second.operands[0]) | bit(found->second.operands[1]);
            return (both & ~sext_in[i]) == 0 ? both : 0;
        }
        return 0;
    };
    std::vector<uint32_t> whole_first(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = n - 1; i >= 0; --i) {
            const Effect& e = effects[i];
            const uint32_t reads = static_cast<uint32_t>(e.reads) & ~1u;
            const uint32_t words = word_reads(i) & reads;
            uint32_t later = 0;
            for (int s : instruction_next[i]) {
                if (s == kOut) later = ~0u;
                if (s >= 0) later |= whole_first[s];
            }
            if (e.call) later = ~0u;
            const uint32_t value = (reads & ~words) | (later & ~reads & ~static_cast<uint32_t>(e.writes));
            if (value != whole_first[i]) {
                whole_first[i] = value;
                changed = true;
            }
        }
    }
    for (int i = 0; i < n; ++i) lazy_in_label.push_back(sext_in[i] & ~whole_first[i] & ~1u);

    std::vector<x86::Gp> pool(std::begin(kCacheRegs), std::end(kCacheRegs));
    spare_scratch = needs_scratch;
    if (!spare_scratch) {
        pool.push_back(x86::r10);
        pool.push_back(x86::r11);
    }
    if (!uses_condition) pool.push_back(kCondition);
    if (!uses_hilo) {
        pool.push_back(kHi);
        pool.push_back(kLo);
    }
    // Where each GPR is wanted in a register: from a write or a read up to a read that follows within
    // kNear instructions along the code. Further apart, the value may wait in the context: a plain
    // load brings it back, long after its store. GPRs never wanted at the same point may share one
    // host register, which then goes to whichever needs it (the other's value saved to the context).
    // near[i]: the GPRs that the code from instruction i on reads within kNear instructions (before a
    // write or a call); level d of the sets depends only on level d - 1, so kNear passes build them.
    constexpr int kNear = 8;
    std::vector<uint32_t> near(nodes), nearer(nodes), ahead(nodes);
    auto reads_of = [&](int i) { return static_cast<uint32_t>(effects[i].reads) & ~1u; };
    auto after = [&](const std::vector<uint32_t>& level, int i) {
        uint32_t out = 0;
        for (int s : next[i]) {
            if (s >= 0) out |= level[s];
        }
        return out;
    };
    for (int i = 0; i < nodes; ++i) near[i] = reads_of(i);
    for (int d = 1; d <= kNear; ++d) {
        std::swap(near, nearer);
        for (int i = 0; i < nodes; ++i) {
            const Effect& e = effects[i];
            near[i] = reads_of(i) | (e.call ? 0 : after(nearer, i) & ~static_cast<uint32_t>(e.writes));
        }
        // What is read within kNear - 1 instructions of a successor is read within kNear after i.
        if (d == kNear) {
            for (int i = 0; i < nodes; ++i) ahead[i] = effects[i].call ? 0 : after(nearer, i);
        }
    }
    // Only in straight code: at a label and throughout a loop every value read later in a register is
    // wanted there, so that no label and no pass round a loop has to bring back a value that another
    // one pushed out.
    // (The way through a call node is straight code.)
    std::vector<bool> whole(nodes, false);
    for (int i = 0; i < n; ++i) {
        for (int t : next[i]) {
            if (t < 0 || t == i + 1 || t >= n) continue;
            whole[t] = true;
            if (t <= i) std::fill(whole.begin() + t, whole.begin() + i + 1, true);
        }
    }
    std::array<uint32_t, 32> conflicts{};
    for (int i = 0; i < nodes; ++i) {
        uint32_t wanted = near[i], wanted_after = ahead[i];
        if (whole[i]) wanted |= static_cast<uint32_t>(live_in[i]) & ~1u;
        if (i + 1 < n && whole[i + 1]) wanted_after |= static_cast<uint32_t>(live_in[i + 1]) & ~1u;
        // A write lands in the register even when the value is read only much later: it takes the
        // register from whatever is wanted across it.
        const uint32_t written = static_cast<uint32_t>(effects[i].writes) & ~1u;
        for (uint32_t bits = wanted; bits; bits &= bits - 1) conflicts[__builtin_ctz(bits)] |= wanted;
        for (uint32_t bits = written; bits; bits &= bits - 1) conflicts[__builtin_ctz(bits)] |= wanted_after;
        if (written) {
            for (uint32_t bits = wanted_after; bits; bits &= bits - 1) conflicts[__builtin_ctz(bits)] |= written;
        }
        // Labels hold in registers what is wanted there.
        live_in[i] = (live_in[i] & kFprEntries) | wanted;
    }
    live_in.resize(n);
    observed_in.resize(n);

    std::vector<int> order;
    for (int r = 1; r < 32; ++r) {
        // A register named once gains nothing over using its context slot in place.
        if (uses[r] >= 2) order.push_back(r);
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return uses[x] > uses[y]; });
    std::vector<uint32_t> members(pool.size(), 0);
    auto assign = [&](int r, size_t k) {
        gpr_host[r] = pool[k];
        cached_mask |= entry_bit(r);
        members[k] |= 1u << r;
    };
    // The registers that bodies pass to each other live, when cached, in the host registers they travel
    // in (v0's only where r10 is in the pool).
    for (const PassedRegister& p : kPassedIn) {
        const auto k = std::find(pool.begin(), pool.end(), p.host) - pool.begin();
        if (uses[p.gpr] >= 2 && k < static_cast<long>(pool.size())) assign(p.gpr, k);
    }
    for (const PassedRegister& p : kPassedOut) {
        const auto k = std::find(pool.begin(), pool.end(), p.host) - pool.begin();
        if (uses[p.gpr] >= 2 && !is_cached(p.gpr) && k < static_cast<long>(pool.size()) &&
            !(members[k] & conflicts[p.gpr])) {
            assign(p.gpr, k);
        }
    }
    for (int r : order) {
        if (is_cached(r)) continue;
        for (size_t k = 0; k < pool.size(); ++k) {
            // v0 never goes to sp's register: both come back from calls.
            if (r == 2 && pool[k] == x86::rbp) continue;
            if (!(members[k] & conflicts[r])) {
                assign(r, k);
                break;
            }
        }
    }
    // A body keeps for its caller only what some caller in the module keeps there across calls; the
    // outer entries save all three for the host. A function the host calls directly saves what it or
    // the bodies it calls may change.
    const bool body = has_body(function_index);
    std::vector<x86::Gp> saves;
    for (const x86::Gp& reg : {kCondition, kHi, kLo}) {
        bool used = (reg == kCondition && uses_condition) || (reg != kCondition && uses_hilo);
        for (int r = 1; r < 32; ++r) used |= is_cached(r) && gpr_host[r] == reg;
        if (body) used &= std::find(preserved.begin(), preserved.end(), reg) != preserved.end();
        if (used || (!body && graph.may_call)) saves.push_back(reg);
    }
    set_body_saves(std::move(saves));
    // Only a function that may reach the host, itself or through the bodies it calls, aligns the stack.
    observes = function_index >= summaries.size() || summaries[function_index].observes;
    host_calls = body_calls && observes;
    for (int slot = 0; slot < kFprCacheRegCount && !odd_word; ++slot) {
        int best = -1;
        for (int r = 0; r < 32; ++r) {
            if (!is_cached(kFprEntry + r) && (best < 0 || fpr_uses[r] > fpr_uses[best])) best = r;
        }
        if (fpr_uses[best] < 2) break;
        fpr_host[best] = kFprCacheRegs[slot];
        cached_mask |= entry_bit(kFprEntry + best);
        any_fpr_cached = true;
    }
    // FPRs the function reaches only as singles and words keep just their low word in the register;
    // the slot's other half (an odd partner's word) never leaves the context.
    uint64_t wide_mask = 0;
    for (const Effect& e : effects) wide_mask |= e.wide;
    single_only = cached_mask & kFprEntries & ~wide_mask;
}

bool LiveGenerator::State::passed_label(const std::string& name) const {
    if (name.size() != 10 || !name.starts_with("L_")) return false;
    char* end = nullptr;
    const uint32_t offset = static_cast<uint32_t>(std::strtoul(name.c_str() + 2, &end, 16)) - function_vram;
    return end == name.c_str() + name.size() && offset % 4 == 0 && offset / 4 < passed_labels.size() &&
           passed_labels[offset / 4];
}

int LiveGenerator::State::label_instruction(const std::string& name) const {
    if (name.size() != 10 || !name.starts_with("L_")) return -1;
    char* end = nullptr;
    const uint32_t vram = static_cast<uint32_t>(std::strtoul(name.c_str() + 2, &end, 16));
    const uint32_t offset = vram - function_vram;
    if (end != name.c_str() + name.size() || offset % 4 != 0 || offset / 4 >= live_in.size()) return -1;
    return static_cast<int>(offset / 4);
}

CacheState LiveGenerator::State::choose_label_state(const std::string& name, const CacheState& from,
                                                    bool from_reachable) const {
    // A label at an instruction holds in registers what the code from there reads in registers; what
    // the function writes stays only there until something needs the context.
    if (const int i = label_instruction(name); i >= 0) {
        // A value nothing looks at before it is replaced is held nowhere.
        const uint64_t live = live_in[i] & cached_mask;
        const uint64_t observed = observed_in[i] & cached_mask;
        // Sign-extended words may come with only their low words right: the code there extends them
        // where it reads them whole.
        const uint64_t lazy = static_cast<size_t>(i) < lazy_in_label.size() ? lazy_in_label[i] : 0;
        return normalized(CacheState{live, (observed & ~live) | (live & ~written_mask), lazy});
    }
    // Any other label (past a likely branch's delay slot, back from a call) takes the lazy words of
    // the way that fixes it; every other way must bring them lazy too.
    if (!from_reachable) return CacheState{};
    CacheState state = from;
    state.lazy = lazy & sign_extended_mask();
    return normalized(state);
}

}  // namespace N64Kiln
