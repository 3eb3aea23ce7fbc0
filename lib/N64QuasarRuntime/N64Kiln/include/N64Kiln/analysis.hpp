// Function analysis: one linear pass over a MIPS function's decoded instructions, before it is
// translated, that finds its jump tables (lui/addiu of the table, addu of the scaled index, lw of the
// entry, jr) and sizes them from the code image, and that rejects stack accesses through sp which the
// tracking cannot follow (unaligned or negative offsets).
//
// Called by the function recompiler on the thread that loads mods; all state lives for one call.
// Failures print one line (stack errors on stderr, an empty jump table on stdout) and return false;
// the caller then reports the function. Table words are read only where they lie wholly inside the
// image, so a table that runs off the end of the image simply ends there.
#pragma once

#include <cstdint>
#include <vector>

#include "N64Kiln/decoder.hpp"
#include "N64Kiln/symbol_context.hpp"

namespace N64Kiln {

// What is known about the value of one register or stack slot; all clear means nothing.
struct RegTrack {
    uint32_t lui_value = 0;
    int32_t addiu_offset = 0;
    uint32_t addu_vram = 0;
    uint8_t addend_reg = 0;
    bool has_lui = false;
    bool has_addiu = false;
    bool has_addend = false;
    uint32_t load_vram = 0;
    uint32_t load_addu_vram = 0;
    uint32_t loaded_address = 0;
    uint8_t loaded_addend_reg = 0;
    bool has_table_load = false;
};

struct JumpTableInfo {
    uint32_t vram = 0;
    uint32_t addend_reg = 0;
    uint32_t file_offset = 0;  // in image_bytes; the table is taken to lie in the function's section
    uint32_t load_vram = 0;
    uint32_t addu_vram = 0;
    uint32_t jr_vram = 0;
    uint16_t section_index = 0;
    std::vector<uint32_t> entries;  // target addresses, in table order
};

struct AnalysisResult {
    std::vector<JumpTableInfo> jump_tables;  // sorted by vram; each has at least one entry
};

// The caller passes an empty result. True when the function may be translated.
bool scan_function(const SymbolContext& context, const Function& function, const std::vector<Instruction>& instructions,
                   AnalysisResult& result);

// Applies one instruction to the tracking state; false only for the four stack errors.
bool scan_instruction(const Instruction& instr, std::vector<JumpTableInfo>& tables, RegTrack (&registers)[32],
                      std::vector<RegTrack>& stack);

}  // namespace N64Kiln
