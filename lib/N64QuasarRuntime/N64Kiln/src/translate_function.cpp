// translate_function, the per-function driver, and the resolution of call targets.
#include <atomic>

#include <fmt/format.h>

#include "N64Kiln/recompiler.hpp"
#include "label_text.hpp"
#include "messages.hpp"

namespace N64Kiln {

namespace {
std::atomic<bool> g_messages_silenced{false};
}  // namespace

bool messages_silenced() { return g_messages_silenced.load(std::memory_order_relaxed); }

void recompiler_testing::set_messages_silenced(bool silenced) { g_messages_silenced = silenced; }

CallTargetResult resolve_call_target(const SymbolContext& context, uint16_t section_index, uint32_t target,
                                     size_t& function_index) {
    if (context.all_calls_by_lookup) return CallTargetResult::Ambiguous;
    bool in_section = false;
    if (section_index < context.sections.size()) {
        const Section& section = context.sections[section_index];
        in_section = section.vram <= target && uint64_t{target} < uint64_t{section.vram} + section.size;
    }
    // Kept per thread so that translations on several threads never share it and no call allocates.
    thread_local std::vector<size_t> tl_matches;
    tl_matches.clear();
    if (const auto found = context.functions_by_vram.find(target); found != context.functions_by_vram.end()) {
        for (size_t index : found->second) {
            const Function& candidate = context.functions[index];
            // Functions without code are only stand-ins, except in the 0x8F000000 region where the
            // loader places functions whose code comes later.
            if (candidate.words.empty() && (candidate.vram < 0x8F000000u || candidate.vram > 0x8FFFFFFFu)) continue;
            if (candidate.section_index == section_index) {
                function_index = index;
                return CallTargetResult::Found;
            }
            if (candidate.section_index < context.sections.size() &&
                context.sections[candidate.section_index].relocatable) {
                continue;
            }
            tl_matches.push_back(index);
        }
    }
    if (in_section) return CallTargetResult::MakeStatic;
    if (tl_matches.empty()) return CallTargetResult::NotFound;
    if (tl_matches.size() == 1) {
        function_index = tl_matches.front();
        return CallTargetResult::Found;
    }
    return CallTargetResult::Ambiguous;
}

bool translate_function(Generator& generator, const SymbolContext& context, size_t function_index) {
    const Function& function = context.functions[function_index];
    generator.emit_function_start(function.name, function_index);

    std::vector<Instruction> instructions;
    instructions.reserve(function.words.size());
    std::set<uint32_t> labels;
    for (size_t i = 0; i < function.words.size(); ++i) {
        // The words are stored in file (big-endian) byte order.
        const uint32_t word = __builtin_bswap32(function.words[i]);
        const Instruction instr = decode(word, function.vram + static_cast<uint32_t>(4 * i));
        if (instr.is_branch() || instr.id == InstrId::j) labels.insert(instr.branch_target());
        instructions.push_back(instr);
    }

    AnalysisResult analysis;
    if (!scan_function(context, function, instructions, analysis)) {
        print_error("Failed to analyze {}\n", function.name);
        return false;
    }
    std::unordered_set<uint32_t> jump_table_loads;
    for (const JumpTableInfo& table : analysis.jump_tables) {
        jump_table_loads.insert(table.load_vram);
        labels.insert(table.entries.begin(), table.entries.end());
    }

    const std::vector<Reloc>& relocs = context.sections[function.section_index].relocs;
    size_t reloc_cursor = 0;
    auto label_cursor = labels.begin();
    uint64_t link_counter = 0, skip_counter = 0;
    bool carried_link = false, carried_likely = false;
    for (size_t i = 0; i < instructions.size(); ++i) {
        const uint32_t v = instructions[i].vram;
        const bool had_link = carried_link;
        if (carried_likely) generator.emit_goto("skip_" + std::to_string(skip_counter));
        if (label_cursor != labels.end() && *label_cursor <= v) {
            generator.emit_label(hex8_text("L_", *label_cursor));
            ++label_cursor;
        }
        // A section without relocations has no last relocation to stop at; the cursor then means nothing.
        while (!relocs.empty() && reloc_cursor + 1 < relocs.size() && relocs[reloc_cursor].vram < v) ++reloc_cursor;

        bool needs_link_return = false, is_likely_branch = false;
        if (!translate_instruction(generator, context, function, function_index, analysis, jump_table_loads, i,
                                   instructions, had_link, link_counter, reloc_cursor, needs_link_return,
                                   is_likely_branch)) {
            print_error("Error in recompiling {}, clearing output file\n", function.name);
            return false;
        }
        if (carried_likely) {
            generator.emit_label("skip_" + std::to_string(skip_counter));
            ++skip_counter;
        }
        if (had_link) ++link_counter;
        carried_link = needs_link_return;
        carried_likely = is_likely_branch;
    }
    generator.emit_function_end();
    return true;
}

}  // namespace N64Kiln
