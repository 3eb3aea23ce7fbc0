// Jump-table detection and the stack checks of the function analysis, on assembled functions.
#include "N64Kiln/analysis.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mips_module.hpp"

namespace N64Kiln {
namespace {

using testing::assemble_module;

// What one scan returned and printed. The streams are kept apart because stack errors go to stderr
// and jump-table findings to stdout, and the tests check which one was used.
struct Scan {
    bool ok = false;
    AnalysisResult result;
    std::string out;
    std::string err;
};

// Decodes the function's words as they stand now, so a test that cuts data off the end of the
// function must do so before calling this.
Scan scan(testing::MipsModule& m, const std::string& function) {
    const Function& f = m.function(function);
    std::vector<Instruction> instructions;
    for (size_t i = 0; i < f.words.size(); ++i) {
        // The words hold big-endian bytes read as host integers: jr $ra is stored as 03 E0 00 08,
        // reads as 0x0800E003 on a little-endian host and swaps back to 0x03E00008.
        instructions.push_back(decode(__builtin_bswap32(f.words[i]), f.vram + static_cast<uint32_t>(4 * i)));
    }
    Scan s;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both captures are process-wide and stay active until they are read back, so nothing may
    // return between starting them and the two reads below.
    s.ok = scan_function(m.context, f, instructions, s.result);
    s.err = ::testing::internal::GetCapturedStderr();
    s.out = ::testing::internal::GetCapturedStdout();
    return s;
}

// A switch over three cases in the shape the MIPS compiler emits, with the table placed after the
// function's code at `table`, its entries the case labels. The dispatch sequence is `dispatch`.
std::string switch_function(const std::string& dispatch) {
    // The dispatch must end with its jr, since the nop added here fills the delay slot. The zero
    // word after the table lies below the function's start, so it ends the table at three entries.
    return "f:\n" + dispatch +
           "  nop\n"
           "case0: jr $ra\n  nop\n"
           "case1: jr $ra\n  nop\n"
           "case2: jr $ra\n  nop\n"
           "end:\n"
           "table: .word case0, case1, case2\n"
           "after: .word 0\n";
}

// Rows that are not detected must still scan successfully: a jr whose source is unknown leaves the
// table list empty and is no failure.
TEST(FunctionAnalysis, FindsTheTableOfACompiledSwitch) {
    struct Row {
        const char* name;
        std::string dispatch;
        bool detected;
    };
    // Each undetected row breaks one link of the chain. The second row puts the index first in the
    // addu, to cover the base as either operand. In the spill row $t0 is overwritten after the sw,
    // so only the stack slot can supply the address.
    const Row rows[] = {
        {"lui, addiu, addu, lw 0",
         "  lui $t0, %hi(table)\n  addiu $t0, $t0, %lo(table)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n"
         "  lw $t3, 0($t2)\n  jr $t3\n",
         true},
        {"lui, addu, lw lo",
         "  lui $t0, %hi(table)\n  sll $t1, $a0, 2\n  addu $t2, $t1, $t0\n  lw $t3, %lo(table)($t2)\n  jr $t3\n", true},
        {"addiu and a nonzero lw offset is not followed",
         "  lui $t0, %hi(table)\n  addiu $t0, $t0, %lo(table)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n"
         "  lw $t3, 4($t2)\n  jr $t3\n",
         false},
        {"a second addiu clears the value",
         "  lui $t0, %hi(table)\n  addiu $t0, $t0, 8\n  addiu $t0, $t0, %lo(table) - 8\n  sll $t1, $a0, 2\n"
         "  addu $t2, $t0, $t1\n  lw $t3, 0($t2)\n  jr $t3\n",
         false},
        {"addu of two lui values clears the sum",
         "  lui $t0, %hi(table)\n  lui $t1, 0\n  addu $t2, $t0, $t1\n  lw $t3, %lo(table)($t2)\n  jr $t3\n", false},
        {"addu of two unknown values clears the sum",
         "  sll $t1, $a0, 2\n  addu $t2, $a1, $t1\n  lw $t3, 0($t2)\n  jr $t3\n", false},
        {"the table address survives a spill to the stack",
         "  lui $t0, %hi(table)\n  addiu $t0, $t0, %lo(table)\n  sw $t0, 16($sp)\n  lui $t0, 0\n  lw $t4, 16($sp)\n"
         "  sll $t1, $a0, 2\n  addu $t2, $t4, $t1\n  lw $t3, 0($t2)\n  jr $t3\n",
         true},
        {"a move keeps the state",
         "  lui $t0, %hi(table)\n  addiu $t0, $t0, %lo(table)\n  or $t5, $zero, $t0\n  sll $t1, $a0, 2\n"
         "  addu $t2, $t5, $t1\n  lw $t3, 0($t2)\n  jr $t3\n",
         true},
        {"a load over the register forgets it",
         "  lui $t0, %hi(table)\n  addiu $t0, $t0, %lo(table)\n  lw $t0, 0($a1)\n  sll $t1, $a0, 2\n"
         "  addu $t2, $t0, $t1\n  lw $t3, 0($t2)\n  jr $t3\n",
         false},
    };
    for (const Row& row : rows) {
        auto m = assemble_module(switch_function(row.dispatch), {"f"});
        ASSERT_TRUE(m->error.empty()) << row.name << m->error;
        // The table words are data after the code; the function ends where they start.
        Function& f = m->function("f");
        // Without the cut the table words would be decoded as instructions and would count as part
        // of the function. In the first row 13 words remain: six of dispatch, its nop and three
        // cases of two words.
        f.words.resize((m->address("table") - f.vram) / 4);
        const Scan s = scan(*m, "f");
        ASSERT_TRUE(s.ok) << row.name << s.out << s.err;
        if (!row.detected) {
            EXPECT_TRUE(s.result.jump_tables.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(s.result.jump_tables.size(), 1u) << row.name;
        const JumpTableInfo& t = s.result.jump_tables[0];
        EXPECT_EQ(t.vram, m->address("table")) << row.name;
        // The image starts at 0x80001000, so a file offset is the address minus that base.
        EXPECT_EQ(t.file_offset, m->address("table") - 0x80001000u) << row.name;
        // The index is the addu operand that did not come from a lui, whichever side it is on.
        EXPECT_EQ(t.addend_reg, 9u) << row.name;  // t1
        EXPECT_EQ(t.entries, (std::vector<uint32_t>{m->address("case0"), m->address("case1"), m->address("case2")}))
            << row.name;
        // The lw, the addu and the jr of the dispatch, by their place before the jr's delay slot.
        const uint32_t jr = m->address("case0") - 8;
        EXPECT_EQ(t.jr_vram, jr) << row.name;
        EXPECT_EQ(t.load_vram, jr - 4) << row.name;
        EXPECT_EQ(t.addu_vram, jr - 8) << row.name;
    }
}

// The words of t2 are valid targets too, so only the start of t2 ends t1; without that limit t1
// would take in a, b, b, a, a.
TEST(FunctionAnalysis, TablesStopAtTheNextTableAndAtTheFunctionEnd) {
    // Two dispatches; the first table is followed directly by the second, whose last entry is followed
    // by a word equal to the function's end address (not inside it).
    auto m = assemble_module(
        "f:\n"
        "  lui $t0, %hi(t1)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n  lw $t3, %lo(t1)($t2)\n  jr $t3\n  nop\n"
        "a: lui $t0, %hi(t2)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n  lw $t3, %lo(t2)($t2)\n  jr $t3\n  nop\n"
        "b: jr $ra\n  nop\n"
        "end:\n"
        "t1: .word a, b\n"
        "t2: .word b, a, a\n"
        "  .word end\n",
        {"f"});
    ASSERT_TRUE(m->error.empty()) << m->error;
    Function& f = m->function("f");
    // Leaves 14 instructions, so the function ends at 0x80001038, which is also the value of the
    // word after t2. It is rejected only because the end address is exclusive.
    f.words.resize((m->address("end") - f.vram) / 4);
    const Scan s = scan(*m, "f");
    ASSERT_TRUE(s.ok) << s.out << s.err;
    ASSERT_EQ(s.result.jump_tables.size(), 2u);
    EXPECT_EQ(s.result.jump_tables[0].vram, m->address("t1"));
    EXPECT_EQ(s.result.jump_tables[0].entries, (std::vector<uint32_t>{m->address("a"), m->address("b")}));
    EXPECT_EQ(s.result.jump_tables[1].entries,
              (std::vector<uint32_t>{m->address("b"), m->address("a"), m->address("a")}));
}

// Each row must fail with exactly one line on the expected stream and nothing on the other.
TEST(FunctionAnalysis, RejectsTablesAndStackAccessesItCannotFollow) {
    struct Row {
        const char* name;
        std::string body;
        std::string err;
        std::string out;
    };
    // The last row's message holds placeholders because its addresses are known only after
    // assembly.
    const Row rows[] = {
        {"sw to sp+2", "  sw $a0, 2($sp)\n", "Invalid alignment on offset for sw to stack: 2\n", ""},
        {"sw to sp-4", "  sw $a0, -4($sp)\n", "Negative offset for sw to stack: -4\n", ""},
        {"sw to sp-2 reports the alignment first", "  sw $a0, -2($sp)\n",
         "Invalid alignment on offset for sw to stack: -2\n", ""},
        {"lw from sp+6", "  lw $a0, 6($sp)\n", "Invalid alignment on offset for lw from stack: 6\n", ""},
        {"lw from sp-8", "  lw $a0, -8($sp)\n", "Negative offset for lw from stack: -8\n", ""},
        {"a table whose first word is outside the function",
         "  lui $t0, %hi(table)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n  lw $t3, %lo(table)($t2)\n  jr $t3\n", "",
         "Failed to determine size of jump table at 0x{table} for instruction at 0x{jr}\n"},
    };
    for (const Row& row : rows) {
        // The table's only word, 0x80000000, is below the function's start, so the last row finds
        // a table with no entries. The other rows fail at their stack access and never reach it.
        auto m = assemble_module("f:\n" + row.body + "  nop\n  jr $ra\n  nop\nend:\ntable: .word 0x80000000\n", {"f"});
        ASSERT_TRUE(m->error.empty()) << row.name << m->error;
        Function& f = m->function("f");
        f.words.resize((m->address("end") - f.vram) / 4);
        const Scan s = scan(*m, "f");
        EXPECT_FALSE(s.ok) << row.name;
        std::string out = row.out;
        // Only the jump-table row has placeholders. The position of {jr} is searched for after the
        // first replacement, because eight digits in place of the seven characters of {table}
        // shift the rest of the text.
        if (const size_t at = out.find("{table}"); at != std::string::npos) {
            out.replace(at, 7, fmt::format("{:08X}", m->address("table")));
            // The jr is the fifth instruction of that row, 16 bytes into the function.
            out.replace(out.find("{jr}"), 4, fmt::format("{:08X}", f.vram + 16));
        }
        EXPECT_EQ(s.err, row.err) << row.name;
        EXPECT_EQ(s.out, out) << row.name;
    }
}

// $a0 has no tracked value, so the load through it yields no table address, while jr $ra is
// excluded by its register. Neither may make the scan fail.
TEST(FunctionAnalysis, ReturnsAndPlainIndirectJumpsMakeNoTable) {
    auto m = assemble_module("f:\n  lw $t3, 0($a0)\n  jr $t3\n  nop\n  jr $ra\n  nop\n", {"f"});
    ASSERT_TRUE(m->error.empty()) << m->error;
    const Scan s = scan(*m, "f");
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.result.jump_tables.empty());
}

// The dispatch itself is well formed, so the table is recorded and the failure comes from reading
// its entries, not from tracking registers.
TEST(FunctionAnalysis, TableWordsAreReadOnlyInsideTheImage) {
    // The table lies at the last two bytes of the image and beyond: no word of it can be read, so
    // it has no entries and the scan fails instead of reading past the image.
    auto m = assemble_module(
        "f:\n  lui $t0, %hi(f + 30)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n  lw $t3, %lo(f + 30)($t2)\n"
        "  jr $t3\n  nop\n",
        {"f"});
    ASSERT_TRUE(m->error.empty()) << m->error;
    // The case depends on this size: six instructions take 24 bytes and are padded to 32, so a
    // word at offset 30 would end at 34, past the image. With a larger image that word could be
    // read and the test would check something else.
    ASSERT_EQ(m->image.size(), 32u);  // the assembler pads .text to 16 bytes
    const Scan s = scan(*m, "f");
    EXPECT_FALSE(s.ok);
    // The address is 0x80001000 + 30, built from lui 0x8000 and the load offset 0x101E; the jr is
    // the fifth instruction, at offset 16.
    EXPECT_EQ(s.out, "Failed to determine size of jump table at 0x8000101E for instruction at 0x80001010\n");
}

}  // namespace
}  // namespace N64Kiln
