/*
 * Recognises the instruction sequences that dispatch a switch through a jump table and reads the
 * tables' targets from the image. scan_function passes the instructions in listing order, without
 * following branches, to scan_instruction, which keeps for each register and stack word how its
 * value was built: lui, addiu, addu, then a load. A jr through such a load records a table. Only
 * after the whole function is scanned are the tables sorted and their entries read, because the
 * start of the next table is one of the limits on a table's length.
 */
#include "N64Kiln/analysis.hpp"

#include <algorithm>
#include <span>

#include "messages.hpp"

namespace N64Kiln {
namespace {

constexpr int kSp = 29;
constexpr int kRa = 31;

// Only offsets sp can be tracked at: word-aligned and not below the frame.
bool check_stack_offset(const Instruction& instr, bool is_store) {
    // The field is signed: 0xFFFC means -4. An offset that is both misaligned and negative, such
    // as -2, is reported as misaligned because that test comes first.
    const auto offset = static_cast<int16_t>(instr.imm16());
    if (offset & 3) {
        if (is_store)
            print_error("Invalid alignment on offset for sw to stack: {}\n", offset);
        else
            print_error("Invalid alignment on offset for lw from stack: {}\n", offset);
        return false;
    }
    if (offset < 0) {
        if (is_store)
            print_error("Negative offset for sw to stack: {}\n", offset);
        else
            print_error("Negative offset for lw from stack: {}\n", offset);
        return false;
    }
    return true;
}

// Needs an offset that check_stack_offset has accepted, which keeps the index at or below 32764 /
// 4 = 8191 and so bounds the growth. Offset 16 is slot 4. Slots are keyed by the offset as
// written, and a change of sp does not move them. The reference lasts only until the next resize,
// so callers use it at once.
RegTrack& stack_slot(std::vector<RegTrack>& stack, const Instruction& instr) {
    const size_t slot = instr.imm16() / 4;
    if (stack.size() < slot + 1) stack.resize(slot + 1);
    return stack[slot];
}

}  // namespace

bool scan_instruction(const Instruction& instr, std::vector<JumpTableInfo>& tables, RegTrack (&registers)[32],
                      std::vector<RegTrack>& stack) {
    const int rs = instr.rs(), rt = instr.rt(), rd = instr.rd();
    const uint16_t imm = instr.imm16();
    switch (instr.id) {
        case InstrId::lui:
            registers[rt] = RegTrack{};
            registers[rt].lui_value = static_cast<uint32_t>(imm) << 16;
            registers[rt].has_lui = true;
            return true;
        case InstrId::addiu: {
            const RegTrack source = registers[rs];
            registers[rt] = source;
            if (registers[rt].has_addiu) {
                // A second addiu is beyond what a table address is built with.
                registers[rt] = RegTrack{};
            } else {
                // The low half is sign-extended, which is why %hi is rounded up to match:
                // 0x80018000 is built as lui 0x8002 and addiu -0x8000.
                registers[rt].addiu_offset = static_cast<int16_t>(imm);
                registers[rt].has_addiu = true;
            }
            return true;
        }
        case InstrId::addu: {
            const bool rs_lui = registers[rs].has_lui, rt_lui = registers[rt].has_lui;
            // Exactly one operand must come from a lui: that one is the table base and the other
            // the scaled index, in either order. With two or none, base and index cannot be told
            // apart, so the sum is forgotten.
            if (rs_lui != rt_lui) {
                const int base = rs_lui ? rs : rt, addend = rs_lui ? rt : rs;
                const RegTrack source = registers[base];
                registers[rd] = source;
                registers[rd].addu_vram = instr.vram;
                registers[rd].addend_reg = static_cast<uint8_t>(addend);
                registers[rd].has_addend = true;
            } else {
                registers[rd] = RegTrack{};
            }
            return true;
        }
        case InstrId::or_:
        case InstrId::daddu:
            if (rs != 0 && rt != 0) {
                registers[rd] = RegTrack{};
            } else {
                // A register move keeps what is known.
                const RegTrack source = registers[rs == 0 ? rt : rs];
                registers[rd] = source;
            }
            return true;
        case InstrId::lw:
            if (rs == kSp) {
                if (!check_stack_offset(instr, false)) return false;
                const RegTrack source = stack_slot(stack, instr);
                registers[rt] = source;
                return true;
            }
            if (registers[rs].has_lui && registers[rs].has_addend) {
                // A copy, because the load may overwrite its own base register, as in lw $t2,
                // 0($t2), and the entry is cleared before these fields are read.
                const RegTrack base = registers[rs];
                int32_t offset = 0;
                // The low half of the address may sit in the addiu or in the load, but not in
                // both. A nonzero load offset on top of an addiu is not followed, and the loaded
                // value becomes unknown.
                if (imm == 0) {
                    offset = base.addiu_offset;
                } else if (!base.has_addiu) {
                    offset = static_cast<int16_t>(imm);
                } else {
                    registers[rt] = RegTrack{};
                    return true;
                }
                registers[rt] = RegTrack{};
                registers[rt].load_vram = instr.vram;
                registers[rt].load_addu_vram = base.addu_vram;
                // Unsigned addition wraps, so a negative low half works: 0x80020000 plus -0x8000
                // gives 0x80018000.
                registers[rt].loaded_address = base.lui_value + static_cast<uint32_t>(offset);
                registers[rt].loaded_addend_reg = base.addend_reg;
                registers[rt].has_table_load = true;
                return true;
            }
            registers[rt] = RegTrack{};
            return true;
        case InstrId::sw:
            if (rs == kSp) {
                if (!check_stack_offset(instr, true)) return false;
                // Copies the whole state, unknown included, so a spill over an older slot also
                // erases what was known there.
                stack_slot(stack, instr) = registers[rt];
            }
            return true;
        case InstrId::jr:
            // A jump through ra is a return. Any other register without a tracked load adds no
            // table and is not an error here.
            if (rs != kRa && registers[rs].has_table_load) {
                const RegTrack& source = registers[rs];
                JumpTableInfo table;
                table.vram = source.loaded_address;
                table.addend_reg = source.loaded_addend_reg;
                table.load_vram = source.load_vram;
                table.addu_vram = source.load_addu_vram;
                table.jr_vram = instr.vram;
                tables.push_back(std::move(table));
            }
            return true;
        default:
            // Whatever else writes a register makes its value unknown; otherwise a stale table
            // address could reach a later jr.
            if (instr.writes_rd()) registers[rd] = RegTrack{};
            if (instr.writes_rt()) registers[rt] = RegTrack{};
            return true;
    }
}

bool scan_function(const SymbolContext& context, const Function& function, const std::vector<Instruction>& instructions,
                   AnalysisResult& result) {
    RegTrack registers[32] = {};
    std::vector<RegTrack> stack;
    for (const Instruction& instr : instructions) {
        // The message has been printed by now. Tables found before the failure stay in the result
        // without entries.
        if (!scan_instruction(instr, result.jump_tables, registers, stack)) return false;
    }
    std::vector<JumpTableInfo>& tables = result.jump_tables;
    std::stable_sort(tables.begin(), tables.end(),
                     [](const JumpTableInfo& a, const JumpTableInfo& b) { return a.vram < b.vram; });

    // Kept in 64 bits so that a function reaching the top of the address space does not wrap its
    // end to a small number.
    const uint64_t function_end = uint64_t{function.vram} + 4 * uint64_t{function.words.size()};
    const std::span<const uint8_t> image = context.image_bytes;
    for (size_t t = 0; t < tables.size(); ++t) {
        JumpTableInfo& table = tables[t];
        // The last table has no successor, so only the image end or a word outside the function
        // stops it.
        const uint64_t end = t + 1 < tables.size() ? tables[t + 1].vram : 0xFFFFFFFFull;
        // Assumes code and table keep the same distance in the file as in memory: a table 0x34
        // bytes past the function's start lies 0x34 bytes past its file offset.
        table.file_offset = table.vram + function.file_offset - function.vram;
        table.section_index = function.section_index;
        for (uint64_t address = table.vram; address < end; address += 4) {
            const uint32_t offset = static_cast<uint32_t>(address) + function.file_offset - function.vram;
            // Both ends of the word inside the image: an offset that wrapped below the image start, or
            // a word that straddles its end, is no table entry.
            if (uint64_t{offset} + 4 > image.size()) break;
            // Built byte by byte because the image is big-endian: 80 00 10 1C gives 0x8000101C on
            // any host.
            const uint32_t word = (uint32_t{image[offset]} << 24) | (uint32_t{image[offset + 1]} << 16) |
                                  (uint32_t{image[offset + 2]} << 8) | uint32_t{image[offset + 3]};
            // Targets must lie inside the function, with its end address excluded. The first word
            // that does not is taken as the end of the table.
            if (word < function.vram || word >= function_end) break;
            table.entries.push_back(word);
        }
        // Without a single target the jr could not be translated as a switch, so the whole
        // function fails.
        if (table.entries.empty()) {
            print_info("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.vram,
                       table.jr_vram);
            return false;
        }
    }
    return true;
}

}  // namespace N64Kiln
