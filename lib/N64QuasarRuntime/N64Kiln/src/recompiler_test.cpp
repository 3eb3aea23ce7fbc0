// The front end's operation streams, on assembled functions, through a recording generator: control
// transfers, labels, call resolution, the instruction tables and every failure line.
#include "N64Kiln/recompiler.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mips_module.hpp"
#include "recording_generator.hpp"

namespace N64Kiln {
namespace {

using testing::assemble_module;
using testing::MipsModule;
using Ops = std::vector<std::string>;

struct Translation {
    bool ok = false;
    Ops ops;
    std::vector<std::string> comments;
    std::string out;
    std::string err;
};

Translation translate(MipsModule& m, const std::string& function) {
    init_live_decoder_options();
    testing::RecordingGenerator generator;
    Translation t;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    t.ok = translate_function(generator, m.context, m.index(function));
    t.err = ::testing::internal::GetCapturedStderr();
    t.out = ::testing::internal::GetCapturedStdout();
    t.ops = generator.ops;
    t.comments = generator.comments;
    return t;
}

std::unique_ptr<MipsModule> build(const std::string& source, const std::vector<std::string>& functions) {
    auto m = assemble_module(source, functions);
    EXPECT_TRUE(m->error.empty()) << m->error;
    return m;
}

const std::string kAddA0One = "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(1)";
const std::string kAddA0Two = "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(2)";

TEST(FunctionRecompiler, AFunctionWithoutWordsIsOnlyStartAndEnd) {
    auto m = build("f:\n  jr $ra\n  nop\n", {"f"});
    m->function("f").words.clear();
    const Translation t = translate(*m, "f");
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.ops, (Ops{"function_start f 0", "function_end"}));
}

TEST(FunctionRecompiler, CallsRunTheirDelaySlotOnceOnEachPath) {
    auto m = build(
        "f:\n  jal g\n  addiu $a0, $a0, 1\n  jal g\n  addiu $a0, $a0, 2\n  jr $ra\n  nop\n"
        "g:\n  jr $ra\n  nop\n",
        {"f", "g"});
    const Translation t = translate(*m, "f");
    EXPECT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops, (Ops{"function_start f 0", kAddA0One, "call_local_function 1", "goto after_0", kAddA0One,
                          "label after_0", kAddA0Two, "call_local_function 1", "goto after_1", kAddA0Two,
                          "label after_1", "return 0", "function_end"}));
    EXPECT_EQ(t.comments.front(), "0x80001000: jal\t0x80001018");
}

TEST(FunctionRecompiler, BranchesAndJumps) {
    struct Row {
        const char* name;
        std::string source;
        Ops ops;
        std::string out;
        std::string err;
    };
    const Row rows[] = {
        {"j to itself only pauses; its delay slot runs in sequence",
         "f:\n  j f\n  addiu $a0, $a0, 1\n  jr $ra\n  nop\n",
         {"function_start f 0", "label L_80001000", "pause_self", kAddA0One, "return 0", "function_end"}},
        {"beql brackets its sequential delay slot and places the slot's label after the skip",
         "f:\n  beql $a0, $a1, slot\n  addiu $a0, $a0, 1\n  jr $ra\n  nop\n"
         "slot = f + 4\n",
         {"function_start f 0", "branch_condition Equal Copy:Rs(4), Copy:Rt(5) likely", kAddA0One, "goto L_80001004",
          "branch_close", "goto skip_0", "label L_80001004", kAddA0One, "label skip_0", "return 0", "function_end"}},
        {"bgezal calls inside its block and links like jal",
         "f:\n  bgezal $a0, g\n  addiu $a0, $a0, 1\n  jr $ra\n  nop\ng:\n  jr $ra\n  nop\n",
         {"function_start f 0", "branch_condition GreaterEqual AsSigned64:Rs(4), Copy:Zero link", kAddA0One,
          "call_local_function 1", "goto after_0", "branch_close", kAddA0One, "label after_0", "return 0",
          "function_end"}},
        {"a branch out of the function to a known function is a tail call",
         "f:\n  bne $a0, $zero, g\n  addiu $a0, $a0, 1\n  jr $ra\n  nop\ng:\n  jr $ra\n  nop\n",
         {"function_start f 0", "branch_condition NotEqual Copy:Rs(4), Copy:Rt(0)", kAddA0One, "call_local_function 1",
          "return 0", "branch_close", kAddA0One, "return 0", "function_end"},
         "Tail call in f to 0x80001010\n"},
        {"a branch out of the function to no function warns and names a label never placed",
         "f:\n  beq $a0, $zero, f + 0x100\n  nop\n  jr $ra\n  nop\n",
         {"function_start f 0", "branch_condition Equal Copy:Rs(4), Copy:Rt(0)", "goto L_80001100", "branch_close",
          "return 0", "function_end"},
         "",
         "[Warn] Function f is branching outside of the function (to 0x80001100)\n"},
        {"j out of the function to a known function is a tail call",
         "f:\n  j g\n  addiu $a0, $a0, 1\ng:\n  jr $ra\n  nop\n",
         {"function_start f 0", kAddA0One, "call_local_function 1", "return 0", kAddA0One, "function_end"},
         "[Info] Tail call in f to 0x80001008\n"},
        {"jr through a plain register is an indirect tail call",
         "f:\n  jr $t9\n  addiu $a0, $a0, 1\n",
         {"function_start f 0", kAddA0One, "call_by_register 25", "return 0", kAddA0One, "function_end"},
         "[Info] Indirect tail call in f\n"},
        {"jalr links through the register",
         "f:\n  jalr $t9\n  addiu $a0, $a0, 1\n  jr $ra\n  nop\n",
         {"function_start f 0", kAddA0One, "call_by_register 25", "goto after_0", kAddA0One, "label after_0",
          "return 0", "function_end"}},
        {"syscall returns after the handler",
         "f:\n  syscall\n  jr $ra\n  nop\n",
         {"function_start f 0", "syscall 0x80001000", "return 0", "return 0", "function_end"}},
        {"labels: one per instruction, a label below the start goes to the first, one at the end never",
         "f:\n  beq $a0, $zero, f - 8\n  nop\n  beq $a0, $zero, f\n  nop\n  beq $a0, $zero, end\n  nop\n  nop\n  "
         "nop\nend:\n",
         {"function_start f 0", "label L_80000FF8", "branch_condition Equal Copy:Rs(4), Copy:Rt(0)", "goto L_80000FF8",
          "branch_close", "label L_80001000", "branch_condition Equal Copy:Rs(4), Copy:Rt(0)", "goto L_80001000",
          "branch_close", "branch_condition Equal Copy:Rs(4), Copy:Rt(0)", "goto L_80001020", "branch_close",
          "function_end"},
         "",
         "[Warn] Function f is branching outside of the function (to 0x80000FF8)\n"
         "[Warn] Function f is branching outside of the function (to 0x80001020)\n"},
    };
    for (const Row& row : rows) {
        auto m = build(row.source, row.source.find("\ng:") != std::string::npos ? std::vector<std::string>{"f", "g"}
                                                                                : std::vector<std::string>{"f"});
        const Translation t = translate(*m, "f");
        EXPECT_TRUE(t.ok) << row.name << "\n" << t.err;
        EXPECT_EQ(t.ops, row.ops) << row.name;
        EXPECT_EQ(t.out, row.out) << row.name;
        EXPECT_EQ(t.err, row.err) << row.name;
    }
}

TEST(FunctionRecompiler, JumpTablesDispatchThroughTheLoadedEntryAddress) {
    auto m = build(
        "f:\n  lui $t0, %hi(table)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n  lw $t3, %lo(table)($t2)\n"
        "  jr $t3\n  nop\n"
        "c0: jr $ra\n  nop\n"
        "c1: jr $ra\n  nop\n"
        "end:\ntable: .word c0, c1\n",
        {"f"});
    Function& f = m->function("f");
    f.words.resize((m->address("end") - f.vram) / 4);
    const uint32_t table = m->address("table");
    const int16_t lo = static_cast<int16_t>(table & 0xFFFF);
    const Translation t = translate(*m, "f");
    EXPECT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops,
              (Ops{"function_start f 0",
                   fmt::format("unary UpperImmediate Rt(8) = ImmUnsigned16(0x{:X})", (table + 0x8000) >> 16),
                   "binary ShiftLeft32 Rd(9) = Copy:Rt(4), Copy:ShiftAmount(2)",
                   fmt::format("jump_table_addend 0x{:08X} 9", table), "binary Add32 Rd(10) = Copy:Rs(8), Copy:Rt(9)",
                   fmt::format("binary Add32 Rt(11) = Copy:Rs(10), Copy:ImmSigned16({})", lo),
                   fmt::format("switch 0x{:08X} 11", table), "case 0 L_80001018", "case 1 L_80001020",
                   fmt::format("switch_error 0x80001010 0x{:08X}", table), "switch_close", "label L_80001018",
                   "return 0", "label L_80001020", "return 0", "function_end"}));
}

// Calls whose target is decided by the context: sections, relocations and the lookup flag.
struct CallCase {
    const char* name;
    std::function<void(MipsModule&)> setup;
    bool ok;
    std::string call;  // the call operation, or "" when the translation fails
    std::string err;
};

TEST(FunctionRecompiler, CallTargets) {
    const uint32_t kOther = 0x80200000;
    auto add_function = [](MipsModule& m, uint32_t vram, uint16_t section, bool with_words) {
        Function f;
        f.vram = vram;
        f.section_index = section;
        f.name = fmt::format("other_{}", m.context.functions.size());
        if (with_words) f.words = {0x0800E003, 0};  // jr ra; nop
        m.context.functions_by_vram[vram].push_back(m.context.functions.size());
        m.context.functions.push_back(f);
    };
    auto add_section = [](MipsModule& m, uint32_t vram, bool relocatable) {
        Section s;
        s.vram = vram;
        s.size = 0x1000;
        s.relocatable = relocatable;
        m.context.sections.push_back(s);
        return static_cast<uint16_t>(m.context.sections.size() - 1);
    };
    auto reloc = [](MipsModule& m, uint16_t section, RelocType type, bool reference, uint32_t symbol = 0,
                    uint32_t offset = 0) {
        m.context.sections[0].relocs.push_back({0x80001000, offset, symbol, section, type, reference});
    };
    const std::vector<CallCase> rows = {
        {"one function in another fixed section is found",
         [&](MipsModule& m) { add_function(m, kOther, add_section(m, kOther, false), true); }, true,
         "call_local_function 1", ""},
        {"two fixed sections are ambiguous and fall back to lookup",
         [&](MipsModule& m) {
             add_function(m, kOther, add_section(m, kOther, false), true);
             add_function(m, kOther, add_section(m, kOther, false), true);
         },
         true, "call_by_lookup 0x80200000",
         "[Info] Ambiguous jal target 0x80200000 in function f, falling back to function lookup\n"},
        {"a candidate in the caller's own section is found at once",
         [&](MipsModule& m) {
             add_function(m, kOther, add_section(m, kOther, false), true);
             add_function(m, kOther, 0, true);
         },
         true, "call_local_function 2", ""},
        {"functions in relocatable sections elsewhere are skipped",
         [&](MipsModule& m) { add_function(m, kOther, add_section(m, kOther, true), true); }, false, "",
         "No function found for jal target: 0x80200000\n"},
        {"a function without words is no target",
         [&](MipsModule& m) { add_function(m, kOther, add_section(m, kOther, false), false); }, false, "",
         "No function found for jal target: 0x80200000\n"},
        {"with all calls by lookup every call is a quiet lookup",
         [&](MipsModule& m) {
             add_function(m, kOther, add_section(m, kOther, false), true);
             m.context.all_calls_by_lookup = true;
         },
         true, "call_by_lookup 0x80200000", ""},
        {"an event relocation raises the event",
         [&](MipsModule& m) { reloc(m, event_section_index, RelocType::R_MIPS_26, true, 3); }, true, "trigger_event 3",
         ""},
        {"a reference relocation calls the symbol",
         [&](MipsModule& m) { reloc(m, 7, RelocType::R_MIPS_26, true, 0, 0x120); }, true,
         "call_reference_symbol section=7 symbol=0 offset=0x120", ""},
        {"an import relocation calls the import",
         [&](MipsModule& m) { reloc(m, import_section_index, RelocType::R_MIPS_26, true, 5); }, true,
         "call_reference_symbol section=65533 symbol=5 offset=0x0", ""},
        {"a reference that is not R_MIPS_26 fails", [&](MipsModule& m) { reloc(m, 7, RelocType::R_MIPS_HI16, true); },
         false, "", "Unsupported reloc type 5 on jal instruction in f\n"},
        {"a relocation to a section the mod lacks fails",
         [&](MipsModule& m) { reloc(m, 9, RelocType::R_MIPS_26, false); }, false, "",
         "Relocation at 0x80001000 in f targets section 9, which the mod does not have\n"},
    };
    for (const CallCase& row : rows) {
        auto m = build("f:\n  jal 0x80200000\n  nop\n  jr $ra\n  nop\n", {"f"});
        row.setup(*m);
        const Translation t = translate(*m, "f");
        EXPECT_EQ(t.ok, row.ok) << row.name;
        if (row.ok) {
            ASSERT_GE(t.ops.size(), 3u) << row.name;
            EXPECT_EQ(t.ops[1], row.call) << row.name;
            EXPECT_EQ(t.ops[2], "goto after_0") << row.name;
            EXPECT_EQ(t.err, row.err) << row.name;
        } else {
            EXPECT_EQ(t.err, row.err + "Error in recompiling f, clearing output file\n") << row.name;
            EXPECT_NE(t.ops.back(), "function_end") << row.name;
        }
    }
}

TEST(FunctionRecompiler, CallTargetsInTheHighRegionNeedNoWords) {
    auto m = build("f:\n  jal 0x8F000000\n  nop\n  jr $ra\n  nop\n", {"f"});
    Section s;
    s.vram = 0x8F000000;
    s.size = 0x100;
    m->context.sections.push_back(s);
    Function stand_in;
    stand_in.vram = 0x8F000000;
    stand_in.section_index = 1;
    m->context.functions_by_vram[stand_in.vram].push_back(1);
    m->context.functions.push_back(stand_in);
    const Translation t = translate(*m, "f");
    EXPECT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops[1], "call_local_function 1");
}

TEST(FunctionRecompiler, ACallIntoTheOwnSectionWhereNoFunctionStartsIsByName) {
    auto m = build("f:\n  jal inner\n  nop\ninner:\n  jr $ra\n  nop\n", {"f"});
    const Translation t = translate(*m, "f");
    EXPECT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.ops[1], "call_by_name static_0_80001008");
}

TEST(FunctionRecompiler, FailureLines) {
    struct Row {
        const char* name;
        std::string body;
        std::string err;
    };
    const Row rows[] = {
        {"j out of the function to nothing", "  j 0x80300000\n  nop\n",
         "Unhandled branch in f at 0x80001000 to 0x80300000\n"},
        {"jalr linking another register", "  jalr $t0, $t9\n  nop\n", "Invalid return address reg for jalr: f8\n"},
        {"mfc0 of another cop0 register", "  mfc0 $t0, $9\n", "Unhandled cop0 register in mfc0: 9\n"},
        {"mtc0 of another cop0 register", "  mtc0 $t0, $9\n", "Unhandled cop0 register in mtc0: 9\n"},
        {"cfc1 of another control register", "  cfc1 $t0, $0\n", "Invalid FP control register for cfc1: 0\n"},
        {"ctc1 of another control register", "  ctc1 $t0, $0\n", "Invalid FP control register for ctc1: 0\n"},
        {"an instruction no table has", "  sync\n", "Unhandled instruction: sync\n"},
        {"a delay slot that fails fails its jump", "  jr $ra\n  teq $a0, $a1\n", "Unhandled instruction: teq\ta0,a1\n"},
        {"an unaligned stack access", "  sw $a0, 2($sp)\n",
         "Invalid alignment on offset for sw to stack: 2\nFailed to analyze f\n"},
    };
    for (const Row& row : rows) {
        auto m = build("f:\n" + row.body + "  jr $ra\n  nop\n", {"f"});
        const Translation t = translate(*m, "f");
        EXPECT_FALSE(t.ok) << row.name;
        const bool analysis = row.err.find("Failed to analyze") != std::string::npos;
        EXPECT_EQ(t.err, analysis ? row.err : row.err + "Error in recompiling f, clearing output file\n") << row.name;
        EXPECT_NE(t.ops.back(), "function_end") << row.name;
    }
}

TEST(InstructionTranslation, Operations) {
    struct Row {
        const char* name;
        std::string instruction;
        Ops ops;
    };
    const Row rows[] = {
        {"negu subtracts from register 0", "negu $v1, $v0", {"binary Sub32 Rd(3) = Copy:Rs(0), Copy:Rt(2)"}},
        {"sltiu compares the sign-extended immediate unsigned",
         "sltiu $v0, $a0, -1",
         {"binary Less Rt(2) = AsUnsigned64:Rs(4), Copy:ImmSigned16(-1)"}},
        {"c.un.s is always false",
         "c.un.s $f2, $f4",
         {"check_float_mode 2", "check_float_mode 4",
          "binary AlwaysFalse FpCondition = Copy:FloatFs(2), Copy:FloatFt(4)"}},
        {"c.f.s is always false",
         "c.f.s $f2, $f4",
         {"check_float_mode 2", "check_float_mode 4",
          "binary AlwaysFalse FpCondition = Copy:FloatFs(2), Copy:FloatFt(4)"}},
        {"c.ueq.s compares like c.eq.s",
         "c.ueq.s $f2, $f4",
         {"check_float_mode 2", "check_float_mode 4",
          "binary FloatEqual FpCondition = Copy:FloatFs(2), Copy:FloatFt(4)"}},
        {"div.s checks the mode of fd, fs, ft, then NaN of fs and ft",
         "div.s $f0, $f2, $f4",
         {"check_float_mode 0", "check_float_mode 2", "check_float_mode 4", "check_nan 2 single", "check_nan 4 single",
          "binary FloatDiv FloatFd(0) = Copy:FloatFs(2), Copy:FloatFt(4)"}},
        {"sqrt.d checks its input as a double",
         "sqrt.d $f0, $f2",
         {"check_float_mode 0", "check_float_mode 2", "check_nan 2 double",
          "unary SquareRootDouble DoubleFd(0) = DoubleFs(2)"}},
        {"sdc1 checks the mode of ft",
         "sdc1 $f6, 8($sp)",
         {"check_float_mode 6", "store StoreFprDword DwordFt(6) at Rs(29)+8"}},
        {"swc1 checks nothing", "swc1 $f6, 8($sp)", {"store StoreFprWord WordFt(6) at Rs(29)+8"}},
        {"mfc0 of the status register", "mfc0 $t0, $12", {"cop0_status_read 8"}},
        {"mtc0 of the status register", "mtc0 $t0, $12", {"cop0_status_write 8"}},
        {"cfc1 of the control and status register", "cfc1 $t0, $31", {"fpu_control_read 8"}},
        {"ctc1 of the control and status register", "ctc1 $t0, $31", {"fpu_control_write 8"}},
        {"div goes to muldiv", "div $zero, $a0, $a1", {"muldiv div 4 5"}},
        {"break reports its address", "break", {"do_break 0x80001000"}},
        {"mfc1 sign-extends the word", "mfc1 $t0, $f3", {"unary SignExtendWord Rt(8) = WordFs(3)"}},
        {"lwl merges into rt", "lwl $t0, 1($a0)", {"binary LoadWordLeft Rt(8) = Copy:Rs(4), Copy:ImmSigned16(1)"}},
    };
    for (const Row& row : rows) {
        auto m = build("f:\n  " + row.instruction + "\n  jr $ra\n  nop\n", {"f"});
        const Translation t = translate(*m, "f");
        EXPECT_TRUE(t.ok) << row.name << "\n" << t.err;
        Ops expected{"function_start f 0"};
        expected.insert(expected.end(), row.ops.begin(), row.ops.end());
        expected.insert(expected.end(), {"return 0", "function_end"});
        EXPECT_EQ(t.ops, expected) << row.name;
    }
}

TEST(InstructionTranslation, RelocationFields) {
    struct Row {
        const char* name;
        Reloc reloc;
        bool relocatable_section;
        std::string op;
    };
    const Row rows[] = {
        {"a relocatable section of the mod keeps type and offset",
         {0x80001000, 0x40, 0, 0, RelocType::R_MIPS_LO16, false},
         true,
         "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(16) reloc=6:0+0x40"},
        {"a fixed section of the mod is no relocation",
         {0x80001000, 0x40, 0, 0, RelocType::R_MIPS_LO16, false},
         false,
         "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(16)"},
        {"an absolute target keeps only its section",
         {0x80001000, 0x40, 0, absolute_section_index, RelocType::R_MIPS_LO16, false},
         true,
         "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(16) reloc=0:65534+0x0"},
        {"a game reference of LO16 carries its symbol",
         {0x80001000, 0x40, 2, 3, RelocType::R_MIPS_LO16, true},
         true,
         "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(16) reloc=6:3+0x40 reference"},
        {"a game reference of R_MIPS_32 keeps its type but not its symbol",
         {0x80001000, 0x40, 2, 3, RelocType::R_MIPS_32, true},
         true,
         "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(16) reloc=2:3+0x40"},
        {"a relocation at another address leaves the fields clear",
         {0x80001004, 0x40, 2, 3, RelocType::R_MIPS_LO16, true},
         true,
         "binary Add32 Rt(4) = Copy:Rs(4), Copy:ImmSigned16(16)"},
    };
    for (const Row& row : rows) {
        auto m = build("f:\n  addiu $a0, $a0, 16\n  jr $ra\n  nop\n", {"f"});
        m->context.sections[0].relocatable = row.relocatable_section;
        m->context.sections[0].relocs = {row.reloc};
        const Translation t = translate(*m, "f");
        EXPECT_TRUE(t.ok) << row.name << t.err;
        ASSERT_GE(t.ops.size(), 2u);
        EXPECT_EQ(t.ops[1], row.op) << row.name;
    }
}

}  // namespace
}  // namespace N64Kiln
