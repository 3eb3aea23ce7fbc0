// The live recompiler's front end: translate_function decodes one MIPS function of a symbol context,
// analyses it, places its labels and hands each instruction to translate_instruction, which turns it
// into Generator operations through the four operation tables keyed by instruction id. Control
// transfers (delay slots, branch-likely, calls, returns, jump tables, tail calls) are resolved here.
//
// Called by the live generator's compile_function on the thread that loads mods, once per function
// in index order. Each failure prints one line (stderr; findings on stdout) and makes the function,
// and so its whole module, fail; after a failure emit_function_end is not called. The operation
// tables are built before main and only read afterwards, so translations may run on several threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "N64Kiln/analysis.hpp"
#include "N64Kiln/decoder.hpp"
#include "N64Kiln/generator.hpp"
#include "N64Kiln/symbol_context.hpp"

namespace N64Kiln {

enum class CallTargetResult { NotFound, Found, MakeStatic, Ambiguous };

// True when every instruction was translated and emit_function_end was emitted.
bool translate_function(Generator& generator, const SymbolContext& context, size_t function_index);

// Which function a call from section `section_index` to `target` reaches; `function_index` is set for Found.
CallTargetResult resolve_call_target(const SymbolContext& context, uint16_t section_index, uint32_t target,
                                     size_t& function_index);

// One instruction of a function being translated. `reloc_cursor` indexes the relocations of the
// function's section (ignored when it has none). Clears both out flags first; false after a message.
bool translate_instruction(Generator& generator, const SymbolContext& context, const Function& function,
                           size_t function_index, const AnalysisResult& analysis,
                           const std::unordered_set<uint32_t>& jump_table_loads, size_t instr_index,
                           const std::vector<Instruction>& instructions, bool emit_link_label, uint64_t link_counter,
                           size_t reloc_cursor, bool& needs_link_return, bool& is_likely_branch);

// An operation table keyed by instruction id. Ids are dense, so a row is found by indexing rather than
// hashing: the tables are read several times for every instruction compiled.
template <typename Desc>
class OpTable {
public:
    using Row = std::pair<const InstrId, Desc>;

    // The row of `id`, or end().
    const Row* find(InstrId id) const {
        const size_t i = static_cast<size_t>(id);
        return i < kIds && rows_[i] ? &*rows_[i] : nullptr;
    }
    const Row* end() const { return nullptr; }
    bool contains(InstrId id) const { return find(id) != nullptr; }
    bool empty() const { return count_ == 0; }

    // A second row for an id already present is ignored, as a map would.
    void insert(const std::pair<InstrId, Desc>& row) {
        const size_t i = static_cast<size_t>(row.first);
        if (i >= kIds || rows_[i]) return;
        rows_[i].emplace(row.first, row.second);
        ++count_;
    }
    template <typename It>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }

private:
    static constexpr size_t kIds = static_cast<size_t>(InstrId::count);
    std::array<std::optional<Row>, kIds> rows_{};
    size_t count_ = 0;
};

extern OpTable<UnaryOpDesc> unary_op_table;
extern OpTable<BinaryOpDesc> binary_op_table;
extern OpTable<BranchOpDesc> branch_op_table;
extern OpTable<StoreOpDesc> store_op_table;
// Fills the four tables; runs before main.
void init_op_tables();

namespace recompiler_testing {
// Drops the front end's lines; for the fuzzer, where they would only slow the search.
void set_messages_silenced(bool silenced);
}  // namespace recompiler_testing

}  // namespace N64Kiln
