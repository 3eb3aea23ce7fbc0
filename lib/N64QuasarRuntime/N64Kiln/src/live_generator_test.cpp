// The live generator's code run on a test RDRAM: the console's arithmetic in its corner cases, the
// memory layout, control flow, calls, hooks, events, patching, thunks and every failure of a module.
#include "N64Kiln/live_generator.hpp"

#include <bit>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <asmjit/x86.h>
#include <gtest/gtest.h>

#include "N64Kiln/recompiler.hpp"
#include "live_module.hpp"

namespace N64Kiln {
namespace {

using testing::assemble_module;
using testing::LiveWorld;
using testing::recording_config;
using testing::runtime_calls;

// Holds the assembled module beside the world its code was compiled into, so a test can still ask
// for symbol addresses after compiling, and can change functions or relocations between assembling
// and compiling when it builds one by hand.
struct Compiled {
    std::unique_ptr<testing::MipsModule> module;
    LiveWorld world;
};

// Assembles MIPS source and compiles it into a fresh world. The order of `functions` gives the
// indices used later, so with {"f", "g"} call(0) enters f and entry 1 is g. The config is taken by
// value and defaults to the one that records runtime calls; tests that need hooks or another
// lookup pass their own.
std::unique_ptr<Compiled> compile(const std::string& source, const std::vector<std::string>& functions,
                                  LiveGeneratorConfig config = recording_config()) {
    auto run = std::make_unique<Compiled>();
    run->module = assemble_module(source, functions);
    // Checks here are EXPECT and not ASSERT because gtest's fatal form needs a function returning
    // void. A failure is recorded and the run still goes back to the caller, so a test that may
    // not go on with bad code has to check code.good itself.
    EXPECT_TRUE(run->module->error.empty()) << run->module->error;
    testing::compile_module(run->world, *run->module, config);
    EXPECT_TRUE(run->world.code.good);
    return run;
}

// Sign-extends a 32-bit word to the 64-bit form a console register holds: sx(0x80000000) is
// 0xFFFFFFFF80000000. Negative literals wrap on the way into the parameter, so sx(-5) passes
// 0xFFFFFFFB and gives 0xFFFFFFFFFFFFFFFB.
constexpr uint64_t sx(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// v0 = `value`, emitted straight through the generator (ori v0, zero, value).
void emit_set_v0(LiveGenerator& g, uint16_t value) {
    // rs is left at its default of 0, so the Or64 below reads register zero as its left operand
    // and the result is the immediate alone. The unsigned immediate kind keeps values from 0x8000
    // up free of sign bits.
    InstrFields f;
    f.rt = 2;
    f.imm16 = value;
    g.emit_binary_op({BinaryOpKind::Or64,
                      OperandKind::Rt,
                      {UnaryOpKind::Copy, UnaryOpKind::Copy},
                      {OperandKind::Rs, OperandKind::ImmUnsigned16}},
                     f);
}

// Runs one short instruction sequence per row as the body of f and compares the whole 64-bit v0,
// so a result that is right in its low word but wrongly extended fails as well.
TEST(LiveGenerator, IntegerArithmeticFollowsTheConsole) {
    struct Row {
        const char* name;
        std::string instruction;  // reads a0, a1; writes v0
        uint64_t a0, a1;
        uint64_t v0;
    };
    // Word results are the low 32 bits sign-extended, but sra shifts all 64 bits before it cuts:
    // 0x0000000180000000 >> 4 is 0x18000000, while the extended word 0xFFFFFFFF80000000 gives
    // 0xFFFFFFFFF8000000. In the rows whose extension waits, an addu feeds the next instruction
    // directly, so its sum 0x80000000 must act as 0xFFFFFFFF80000000 there: the nor row inverts
    // that to 0x7FFFFFFF, with a clear upper half.
    const Row rows[] = {
        {"addu of unextended values: low words 0x7FFFFFFF + 1, sign-extended", "addu $v0, $a0, $a1",
         0x000000017FFFFFFFull, 1, 0xFFFFFFFF80000000ull},
        {"subu wraps at 32 bits: 0 - 1", "subu $v0, $a0, $a1", 0, 1, ~0ull},
        {"daddu keeps 64 bits", "daddu $v0, $a0, $a1", 0x000000017FFFFFFFull, 1, 0x0000000180000000ull},
        {"sra shifts the whole register: 0x0000000180000000 >> 4", "sra $v0, $a0, 4", 0x0000000180000000ull, 0,
         0x0000000018000000ull},
        {"sra of a sign-extended word", "sra $v0, $a0, 4", 0xFFFFFFFF80000000ull, 0, 0xFFFFFFFFF8000000ull},
        {"sra of a word sum whose extension waits: (0x7FFFFFFF + 1) >> 4", "addu $v0, $a0, $a1\n  sra $v0, $v0, 4",
         0x7FFFFFFF, 1, 0xFFFFFFFFF8000000ull},
        {"nor of a word sum whose extension waits", "addu $v0, $a0, $a1\n  nor $v0, $v0, $zero", 0x7FFFFFFF, 1,
         0x7FFFFFFF},
        {"xor of two word sums whose extensions wait", "addu $v0, $a0, $a1\n  addu $v1, $a1, $a1\n  xor $v0, $v0, $v1",
         0x7FFFFFFF, 1, 0xFFFFFFFF80000002ull},
        {"srl takes the low word zero-extended: 0x80000000 >> 4", "srl $v0, $a0, 4", 0xFFFFFFFF80000000ull, 0,
         0x08000000},
        {"srl by 0 sign-extends the low word", "srl $v0, $a0, 0", 0x0000000180000000ull, 0, 0xFFFFFFFF80000000ull},
        {"sll by 0 sign-extends the low word, into another register and in place",
         "sll $v0, $a0, 0\n  sll $v0, $v0, 0\n  daddu $v0, $v0, $zero", 0x0000000180000000ull, 0,
         0xFFFFFFFF80000000ull},
        {"sllv masks its amount to 5 bits: 1 << (33 & 31)", "sllv $v0, $a0, $a1", 1, 33, 2},
        {"dsllv masks to 6 bits: 1 << (65 & 63)", "dsllv $v0, $a0, $a1", 1, 65, 2},
        {"dsra32 of the top bit", "dsra32 $v0, $a0, 4", 0x8000000000000000ull, 0, 0xFFFFFFFFF8000000ull},
        {"slt is signed", "slt $v0, $a0, $a1", ~0ull, 1, 1},
        {"sltu is unsigned", "sltu $v0, $a0, $a1", ~0ull, 1, 0},
        {"sltiu compares with the sign-extended immediate unsigned: 5 < 0xFFFF...FFFF", "sltiu $v0, $a0, -1", 5, 0, 1},
        {"nor", "nor $v0, $a0, $a1", 0xF0, 0x0F, ~0xFFull},
        {"lui sign-extends", "lui $v0, 0x8000", 0, 0, 0xFFFFFFFF80000000ull},
        {"ori zero-extends its immediate", "ori $v0, $a0, 0x8000", 0, 0, 0x8000},
    };
    for (const Row& row : rows) {
        // The operands go in through the context after compiling, so the generator cannot fold
        // them into constants and the emitted instructions have to do the arithmetic.
        auto run = compile("f:\n  " + row.instruction + "\n  jr $ra\n  nop\n", {"f"});
        run->world.ctx.r4 = row.a0;
        run->world.ctx.r5 = row.a1;
        run->world.call(0);
        EXPECT_EQ(run->world.ctx.r2, row.v0) << row.name;
    }
}

// Checks lo and hi together after a multiply or divide. Both are read back through mflo and mfhi
// into v0 and v1, so the moves out of lo and hi are tested along with the operation that set them.
TEST(LiveGenerator, MultiplyAndDivideGiveTheConsoleResults) {
    struct Row {
        const char* name;
        std::string instruction;
        uint64_t a0, a1;
        uint64_t lo, hi;
    };
    // An x86 divide faults on a zero divisor and on the most negative value divided by -1, where
    // the console gives results, so the generated code has to treat both apart. Division by zero
    // leaves the dividend in hi, and in lo -1 for 5 but 1 for -5. The rows that begin with an or
    // of a1 with zero write a1 back unchanged, which puts the divisor or factor in a host register
    // first.
    const Row rows[] = {
        {"div 5 by 0", "div $zero, $a0, $a1", 5, 0, ~0ull, 5},
        {"div -5 by 0", "div $zero, $a0, $a1", sx(-5), 0, 1, sx(-5)},
        {"divu by 0", "divu $zero, $a0, $a1", 5, 0, ~0ull, 5},
        {"div -7 by 2 truncates", "div $zero, $a0, $a1", sx(-7), 2, sx(-3), sx(-1)},
        {"div of the most negative word by -1 wraps", "div $zero, $a0, $a1", sx(0x80000000), sx(-1), sx(0x80000000), 0},
        {"div of 9 by -1 negates with no remainder", "div $zero, $a0, $a1", 9, sx(-1), sx(-9), 0},
        {"div of a word with an unextended upper half", "div $zero, $a0, $a1", 0x1234567800000064ull, 7, 14, 2},
        {"divu of 0xFFFFFFFF by 2", "divu $zero, $a0, $a1", sx(0xFFFFFFFF), 2, 0x7FFFFFFF, 1},
        {"ddiv of the most negative value by -1", "ddiv $zero, $a0, $a1", 0x8000000000000000ull, ~0ull,
         0x8000000000000000ull, 0},
        {"ddiv of 9 by -1 negates with no remainder", "ddiv $zero, $a0, $a1", 9, ~0ull, ~0ull - 8, 0},
        {"ddiv of -9 by 0", "ddiv $zero, $a0, $a1", ~0ull - 8, 0, 1, ~0ull - 8},
        {"div of -7 by 2 with an unextended upper half", "div $zero, $a0, $a1", 0x00000001FFFFFFF9ull, 2, sx(-3),
         sx(-1)},
        {"divu of a word with an unextended upper half", "divu $zero, $a0, $a1", 0xFFFFFFFF00000007ull, 2, 3, 1},
        {"ddivu by 0", "ddivu $zero, $a0, $a1", 9, 0, ~0ull, 9},
        {"div by a divisor kept in a register, -1", "or $a1, $a1, $zero\n  div $zero, $a0, $a1", sx(0x80000000), sx(-1),
         sx(0x80000000), 0},
        {"div by a divisor kept in a register, 0", "or $a1, $a1, $zero\n  div $zero, $a0, $a1", sx(-5), 0, 1, sx(-5)},
        {"ddivu by a divisor kept in a register", "or $a1, $a1, $zero\n  ddivu $zero, $a0, $a1", ~0ull, 16,
         0x0FFFFFFFFFFFFFFFull, 15},
        {"dmultu by a register kept in the host", "or $a1, $a1, $zero\n  dmultu $a0, $a1", ~0ull, 2, ~1ull, 1},
        {"mult by a register kept in the host", "or $a1, $a1, $zero\n  mult $a0, $a1", sx(-3), 5, sx(-15), sx(-1)},
        {"mult: 0x10000 * 0x10000 puts 1 in hi", "mult $a0, $a1", 0x10000, 0x10000, 0, 1},
        {"multu of 0xFFFFFFFF squared", "multu $a0, $a1", sx(0xFFFFFFFF), sx(0xFFFFFFFF), 1, sx(0xFFFFFFFE)},
        {"dmultu high half", "dmultu $a0, $a1", ~0ull, 2, ~1ull, 1},
    };
    for (const Row& row : rows) {
        // Quotient or low product goes to v0, remainder or high product to v1. For multu of
        // 0xFFFFFFFF squared the product is 0xFFFFFFFE00000001, so v0 is 1 and v1 is 0xFFFFFFFE
        // sign-extended.
        auto run = compile("f:\n  " + row.instruction + "\n  mflo $v0\n  mfhi $v1\n  jr $ra\n  nop\n", {"f"});
        run->world.ctx.r4 = row.a0;
        run->world.ctx.r5 = row.a1;
        run->world.call(0);
        EXPECT_EQ(run->world.ctx.r2, row.lo) << row.name;
        EXPECT_EQ(run->world.ctx.r3, row.hi) << row.name;
    }
}

// Loads and stores of each width against words placed with write32. Big-endian byte 0 is a word's
// top byte, while the word itself lies in host order, so narrow accesses have to turn the address
// round within the word and a doubleword has to be put together from two words.
TEST(LiveGenerator, MemoryHoldsBigEndianWordsInHostOrder) {
    auto run = compile(
        "f:\n  lb $v0, 0($a0)\n  lbu $v1, 1($a0)\n  lh $t0, 2($a0)\n  lwl $t1, 0($a0)\n  lwr $t2, 3($a0)\n"
        "  ld $t3, 0($a0)\n  sb $a1, 8($a0)\n  sh $a1, 10($a0)\n  sd $a2, 16($a0)\n  swl $a1, 25($a0)\n"
        "  swr $a1, 30($a0)\n  jr $ra\n  nop\n",
        {"f"});
    LiveWorld& w = run->world;
    // Bytes 0 to 3 are 80 81 F0 F1. Those read by lb and lh have their top bit set, so a load that
    // extends with zeros instead of the sign gives a different register.
    w.write32(0x80100000, 0x8081F0F1);
    w.write32(0x80100004, 0x01020304);
    w.ctx.r4 = sx(0x80100000);
    w.ctx.r5 = 0x11223344;
    w.ctx.r6 = 0x0102030405060708ull;
    w.ctx.r9 = 0x5555;  // lwl at offset 0 replaces it all
    w.call(0);
    EXPECT_EQ(w.ctx.r2, sx(0xFFFFFF80)) << "lb of byte 0";
    EXPECT_EQ(w.ctx.r3, 0x81u) << "lbu of byte 1";
    EXPECT_EQ(w.ctx.r8, sx(0xFFFFF0F1)) << "lh of bytes 2-3";
    EXPECT_EQ(w.ctx.r9, sx(0x8081F0F1)) << "lwl at offset 0 loads the whole word";
    EXPECT_EQ(w.ctx.r10, sx(0x8081F0F1)) << "lwr at offset 3 loads the whole word";
    EXPECT_EQ(w.ctx.r11, 0x8081F0F101020304ull) << "ld: high word first";
    // Byte 8 takes 0x44 and bytes 10 and 11 take 0x3344. Byte 9 stays 0, which shows that neither
    // store spills into its neighbour; this counts on the world's memory starting as zero there.
    EXPECT_EQ(w.read32(0x80100008), 0x44003344u) << "sb at byte 8 and sh at bytes 10-11";
    EXPECT_EQ(w.read32(0x80100010), 0x01020304u) << "sd: high word at the lower address";
    EXPECT_EQ(w.read32(0x80100014), 0x05060708u);
    // swl at byte 1 of the word at 24 stores the top three bytes of a1 into bytes 1-3.
    EXPECT_EQ(w.read32(0x80100018), 0x00112233u);
    // swr at byte 2 of the word at 28 stores the low three bytes of a1 into bytes 0-2.
    EXPECT_EQ(w.read32(0x8010001C), 0x22334400u);
}

// The halves of an unaligned load with a store between them: the second half reads what the store
// left, so the first may not load both halves' bytes at once.
TEST(LiveGenerator, UnalignedLoadHalvesReadWhatAStoreBetweenThemLeft) {
    struct Row {
        const char* name;
        const char* code;  // from a0 (and a2, which holds the same address), a1 the stored value, into v0
        uint64_t v0;
    };
    // In the lwl, sh, lwr row the lwl brings bytes 1 to 3, 81 F0 F1, into the top of v0; the sh
    // then makes byte 4 0x33, and the lwr puts that byte at the bottom: 0x81F0F133. Had both
    // halves been read at the lwl, the last byte would be the old 0x01. In the ldr, sd, ldl row
    // the ldr takes 05 06 from bytes 8 and 9, and the ldl adds the six bytes the sd left in 2 to
    // 7.
    const Row rows[] = {
        {"lwr, sb, lwl", "lwr $v0, 3($a0)\n  sb $a1, 0($a0)\n  lwl $v0, 0($a0)", sx(0x4481F0F1)},
        {"lwl, sh, lwr", "lwl $v0, 1($a0)\n  sh $a1, 4($a0)\n  lwr $v0, 4($a0)", sx(0x81F0F133)},
        {"through another base", "lwl $v0, 1($a0)\n  sb $a1, 4($a2)\n  lwr $v0, 4($a0)", sx(0x81F0F144)},
        {"ldl, sw, ldr", "ldl $v0, 2($a0)\n  sw $a1, 8($a0)\n  ldr $v0, 9($a0)", 0xF0F1010203041122ull},
        {"ldr, sd, ldl", "ldr $v0, 9($a0)\n  sd $a1, 0($a0)\n  ldl $v0, 2($a0)", 0x0000112233440506ull},
    };
    for (const Row& row : rows) {
        auto run = compile(std::string("f:\n  ") + row.code + "\n  jr $ra\n  nop\n", {"f"});
        LiveWorld& w = run->world;
        w.write32(0x80100000, 0x8081F0F1);
        w.write32(0x80100004, 0x01020304);
        // Four words in a row with different bytes: the ldr at offset 9 works in the doubleword at
        // 8, and a byte merged from the wrong place shows up by its value.
        w.write32(0x80100008, 0x05060708);
        w.write32(0x8010000C, 0x090A0B0C);
        w.ctx.r4 = sx(0x80100000);
        // a2 holds the same address as a0, so a store through a2 changes the bytes that the second
        // half reads through a0 although the base registers differ.
        w.ctx.r6 = sx(0x80100000);
        w.ctx.r5 = 0x11223344;
        w.call(0);
        EXPECT_EQ(w.ctx.r2, row.v0) << row.name;
    }
}

// A base just made by addu may still lack its sign extension, and a narrow load needs the extended
// address before it turns the byte position round. With a0 + a1 = 0x80100001, lbu must find byte
// 1, 0x81.
TEST(LiveGenerator, NarrowLoadsFromABaseJustAddedAsWordsUseItsExtension) {
    struct Row {
        const char* name;
        const char* load;  // from 0($t0), t0 = a0 + a1 as words, into v0
        uint64_t a1;
        uint64_t v0;
    };
    const Row rows[] = {
        {"lbu", "lbu $v0, 0($t0)", 1, 0x81},
        {"lb", "lb $v0, 0($t0)", 1, sx(0xFFFFFF81)},
        {"lhu", "lhu $v0, 0($t0)", 2, 0xF0F1},
        {"lh", "lh $v0, 0($t0)", 2, sx(0xFFFFF0F1)},
    };
    for (const Row& row : rows) {
        // The daddu after the load reads t0 whole. It must give the plain sum with its extension,
        // so whatever the load did to the address for its own use may not remain in t0.
        auto run = compile(
            std::string("f:\n  addu $t0, $a0, $a1\n  ") + row.load + "\n  daddu $v1, $t0, $zero\n  jr $ra\n  nop\n",
            {"f"});
        run->world.write32(0x80100000, 0x8081F0F1);
        run->world.ctx.r4 = sx(0x80100000);
        run->world.ctx.r5 = row.a1;
        run->world.call(0);
        EXPECT_EQ(run->world.ctx.r2, row.v0) << row.name;
        EXPECT_EQ(run->world.ctx.r3, sx(0x80100000) + row.a1) << row.name;
    }
}

// Odd single registers are the high words of the even slots here. A single write to f2 or f4 may
// touch only the low 32 bits, and moves to f5 and from f3 have to reach the high word of f4 and
// f2.
TEST(LiveGenerator, SingleWritesToAnEvenRegisterLeaveItsOddPartner) {
    auto run =
        compile("f:\n  lwc1 $f2, 0($a0)\n  mov.s $f4, $f6\n  mtc1 $a1, $f5\n  mfc1 $v0, $f3\n  jr $ra\n  nop\n", {"f"});
    LiveWorld& w = run->world;
    w.write32(0x80100000, 0x3F800000);
    w.ctx.r4 = sx(0x80100000);
    w.ctx.r5 = 0x40000000;
    // Each slot gets its own pattern in the high word, so a high word copied from the wrong slot
    // can be told from one that was kept; 0xCCCCCCCC from f6 must not come along with mov.s.
    w.ctx.f2.u64 = 0xAAAAAAAA00000000ull;
    w.ctx.f4.u64 = 0xBBBBBBBB00000000ull;
    w.ctx.f6.u64 = 0xCCCCCCCC3F000000ull;
    w.call(0);
    EXPECT_EQ(w.ctx.f2.u64, 0xAAAAAAAA3F800000ull);
    EXPECT_EQ(w.ctx.f4.u64, 0x400000003F000000ull) << "mov.s wrote the low word; mtc1 f5 the high word";
    EXPECT_EQ(w.ctx.r2, sx(0xAAAAAAAA)) << "mfc1 of f3 reads the high word of f2";
}

TEST(LiveGenerator, FprsKeptInTheHostMergeSingleWritesAndAreCurrentAcrossCalls) {
    // f2 and f4 are used often enough in f to live in xmm registers; g reaches f2's odd partner
    // through the view, so it keeps nothing cached. g must see f's latest f2 and the untouched
    // partner word, and f must see the f4 that g wrote.
    auto run = compile(
        "f:\n  add.s $f2, $f4, $f4\n  add.s $f2, $f2, $f4\n  jal g\n  nop\n  add.s $f2, $f2, $f4\n  jr $ra\n"
        "  nop\n"
        "g:\n  mfc1 $v0, $f2\n  mfc1 $v1, $f3\n  mtc1 $a0, $f4\n  jr $ra\n  nop\n",
        {"f", "g"});
    LiveWorld& w = run->world;
    // The high word holds a pattern unrelated to the sums, so it survives to the end only if f
    // writes f2's low word back by itself before the call and again at the return.
    w.ctx.f2.u64 = 0xDEADBEEF00000000ull;
    w.ctx.f4.u64 = 0x123456783F800000ull;  // 1.0f
    w.ctx.r4 = 0x40A00000;                 // 5.0f
    // f makes f2 = 1 + 1, then adds 1 for 3.0f, which is 0x40400000. g copies that to v0 and puts
    // 5.0f in f4, so f has to reload f4 after the call for its last addition to give 8.0f,
    // 0x41000000, and not 4.0f.
    w.call(0);
    EXPECT_EQ(w.ctx.r2, sx(0x40400000)) << "g read 1 + 1 + 1 in f2";
    EXPECT_EQ(w.ctx.r3, sx(0xDEADBEEF)) << "single writes to f2 kept the odd partner's word";
    EXPECT_EQ(w.ctx.f2.u64, 0xDEADBEEF41000000ull) << "3 + the 5 that g put in f4";
    EXPECT_EQ(w.ctx.f4.u64, 0x1234567840A00000ull);
}

// cvt.w.s rounds by the mode that ctc1 last set, while round.w.s goes to the nearest integer
// whatever the mode, with ties to the even one. One compiled body serves the four modes, so the
// mode has to be taken at run time.
TEST(LiveGenerator, RoundingFollowsTheFpuControlRegister) {
    const int saved = std::fegetround();
    auto run = compile(
        "f:\n  ctc1 $a0, $31\n  cvt.w.s $f0, $f12\n  round.w.s $f2, $f12\n  round.w.s $f4, $f14\n"
        "  round.w.s $f6, $f16\n  cfc1 $v0, $31\n  jr $ra\n  nop\n",
        {"f"});
    struct Row {
        const char* name;
        uint64_t mode;
        int32_t cvt_of_2_5;
    };
    // The modes are the low two bits of the control register. For 2.5 a tie to nearest goes to the
    // even 2, toward zero and downward also give 2, and upward gives 3.
    const Row rows[] = {{"to nearest", 0, 2}, {"toward zero", 1, 2}, {"upward", 2, 3}, {"downward", 3, 2}};
    for (const Row& row : rows) {
        LiveWorld& w = run->world;
        w.ctx.r4 = row.mode;
        w.ctx.f12.fl = 2.5f;
        w.ctx.f14.fl = 3.5f;
        w.ctx.f16.fl = -2.5f;
        w.call(0);
        // The call can leave the host's own rounding mode changed, so it is put back before the
        // checks and before the next row's setup; otherwise it would leak into host arithmetic in
        // this and later tests.
        std::fesetround(saved);
        EXPECT_EQ(static_cast<int32_t>(w.ctx.f0.u32l), row.cvt_of_2_5) << row.name;
        EXPECT_EQ(static_cast<int32_t>(w.ctx.f2.u32l), 2) << row.name << ": round.w.s of 2.5";
        EXPECT_EQ(static_cast<int32_t>(w.ctx.f4.u32l), 4) << row.name << ": round.w.s of 3.5";
        EXPECT_EQ(static_cast<int32_t>(w.ctx.f6.u32l), -2) << row.name << ": round.w.s of -2.5";
        EXPECT_EQ(w.ctx.r2, row.mode) << row.name;
    }
}

// A comparison followed by a branch on its output may be joined into one host compare and jump. t0
// must still hold 0 or 1 at whatever instruction reads it afterwards, whether in the delay slot,
// at the target or past the branch.
TEST(LiveGenerator, AComparisonOutputIsWrittenWhereverItIsReadAfterItsBranch) {
    struct Row {
        const char* name;
        std::string code;  // t0 = a0 < a1, a branch on it, v0 from either way; t0 = 7 at the end
        uint64_t v0_less, v0_not_less;
    };
    // In the delay-slot row with a0 < a1, t0 is 1, the slot makes v0 = 2, beq is not taken and 10
    // is added for 12; otherwise t0 is 0, v0 is 0 and the branch skips the addition. A likely
    // branch runs its slot only when taken: with bnel, v0 is 1 + 30 = 31 when less, and the 3
    // after the branch when not.
    const Row rows[] = {
        {"read nowhere after the branch",
         "  slt $t0, $a0, $a1\n  bne $t0, $zero, f_L\n  li $v0, 1\n  li $v0, 2\nf_L:\n", 1, 2},
        {"read in the delay slot",
         "  slt $t0, $a0, $a1\n  beq $t0, $zero, f_L\n  addu $v0, $t0, $t0\n  addiu $v0, $v0, 10\nf_L:\n", 12, 0},
        {"read at the target",
         "  slt $t0, $a0, $a1\n  bne $t0, $zero, f_L\n  nop\n  li $v0, 5\n  b f_M\n  nop\n"
         "f_L:\n  addiu $v0, $t0, 20\nf_M:\n",
         21, 5},
        {"read in a likely delay slot",
         "  sltu $t0, $a0, $a1\n  bnel $t0, $zero, f_L\n  addiu $v0, $t0, 30\n  li $v0, 3\nf_L:\n", 31, 3},
        {"read on the way past the branch",
         "  slt $t0, $a0, $a1\n  beq $t0, $zero, f_L\n  li $v0, 4\n  addiu $v0, $t0, 40\nf_L:\n", 41, 4},
        {"read on the way past a likely branch",
         "  slt $t0, $a0, $a1\n  beql $t0, $zero, f_L\n  li $v0, 6\n  addiu $v0, $t0, 50\nf_L:\n", 51, 6},
    };
    for (const Row& row : rows) {
        // The closing li gives t0 a new value on both paths, so the comparison's output is needed
        // only by the reads inside the row's code. r8 must come out as 7 either way.
        auto run = compile("f:\n" + row.code + "  li $t0, 7\n  jr $ra\n  nop\n", {"f"});
        for (const bool less : {true, false}) {
            run->world.ctx.r4 = less ? 1 : 2;
            run->world.ctx.r5 = less ? 2 : 1;
            run->world.call(0);
            EXPECT_EQ(run->world.ctx.r2, less ? row.v0_less : row.v0_not_less) << row.name << ", less " << less;
            EXPECT_EQ(run->world.ctx.r8, 7u) << row.name;
        }
    }
}

// Slt and branches may compare low words only while both operands are known to be sign-extended
// words. These rows bring in a doubleword by a join, a call, a loop's way back, lo or hi, and
// there the full 64 bits count.
TEST(LiveGenerator, ComparisonsOfWordsCompareWholeRegistersWhereAnyWayInBringsADoubleword) {
    struct Row {
        const char* name;
        std::string source;  // f: v0 from a comparison; a0 = 1, a1 = 0
        uint64_t v0;
    };
    // dsll32 of 1 by 0 makes 0x100000000, whose low word is 0. Compared whole, it is not below 5
    // and slti gives 0; a compare of low words would see 0 < 5 and give 1. In the loop row the
    // first pass compares 0 and leaves 1, and the second compares the doubleword and leaves 0,
    // which is the value that stays.
    const Row rows[] = {
        {"a join where one way brings a doubleword",
         "f:\n  addu $t0, $a0, $zero\n  bne $a1, $zero, f_L\n  nop\n  dsll32 $t0, $a0, 0\nf_L:\n"
         "  slti $v0, $t0, 5\n  jr $ra\n  nop\n",
         0},
        {"a call that leaves a doubleword where a branch also arrives",
         "f:\n  addiu $t0, $zero, 1\n  bne $a1, $zero, f_L\n  nop\n  jal g\n  nop\nf_L:\n  slti $v0, $t0, 5\n"
         "  jr $ra\n  nop\ng:\n  dsll32 $t0, $t0, 0\n  jr $ra\n  nop\n",
         0},
        {"a loop whose way back brings a doubleword",
         "f:\n  addiu $t0, $zero, 0\n  addiu $t1, $zero, 2\nf_L:\n  slti $v0, $t0, 5\n  dsll32 $t0, $a0, 0\n"
         "  addiu $t1, $t1, -1\n  bgtz $t1, f_L\n  nop\n  jr $ra\n  nop\n",
         0},
        {"sltu of words of either sign orders them as their extensions",
         "f:\n  addiu $t0, $zero, -1\n  addiu $t1, $a0, 0\n  sltu $v0, $t1, $t0\n  jr $ra\n  nop\n", 1},
        {"slt of words of either sign",
         "f:\n  addiu $t0, $zero, -1\n  addiu $t1, $a0, 0\n  slt $v0, $t0, $t1\n  jr $ra\n  nop\n", 1},
        {"lo of a doubleword multiply",
         "f:\n  mult $a0, $a0\n  dsll32 $t1, $a0, 0\n  dmultu $t1, $a0\n  mflo $t0\n  slti $v0, $t0, 5\n  jr $ra\n  "
         "nop\n",
         0},
        {"hi set from a doubleword",
         "f:\n  mult $a0, $a0\n  dsll32 $t1, $a0, 0\n  mthi $t1\n  mfhi $t0\n  slti $v0, $t0, 5\n  jr $ra\n  nop\n", 0},
        {"a branch on a doubleword whose low word is zero",
         "f:\n  dsll32 $t0, $a0, 0\n  bne $t0, $zero, f_L\n  li $v0, 1\n  li $v0, 2\nf_L:\n  jr $ra\n  nop\n", 1},
        {"a branch on two doublewords with equal low words",
         "f:\n  dsll32 $t0, $a0, 0\n  addiu $t1, $zero, 0\n  beq $t0, $t1, f_L\n  li $v0, 1\n  li $v0, 2\nf_L:\n"
         "  jr $ra\n  nop\n",
         2},
    };
    for (const Row& row : rows) {
        // Rows that define g need it in the function list, so that the jal finds a compiled
        // function; the others must not name a function their source lacks.
        const bool two = row.source.find("\ng:") != std::string::npos;
        auto run = compile(row.source, two ? std::vector<std::string>{"f", "g"} : std::vector<std::string>{"f"});
        run->world.ctx.r4 = 1;
        run->world.ctx.r5 = 0;
        run->world.call(0);
        EXPECT_EQ(run->world.ctx.r2, row.v0) << row.name;
    }
}

// A word result may stay unextended in its host register until something reads all 64 bits. That
// state has to mean the same on each way into a label, or the read after the label would take a
// register that one way extended and another did not.
TEST(LiveGenerator, WordsCarriedLazyPastBranchesAndLabelsAreExtendedWhereReadWhole) {
    struct Row {
        const char* name;
        std::string body;  // t0 = 0x7FFFFFFF + 1 as a word, on some way; a1 = 0; v0 = t0 read whole
    };
    // The loop row starts at 0x7FFFFFFE and adds 1 twice, so the sum crosses into the sign bit on
    // the second pass. The other rows reach 0x80000000 with one addition before the branch or in
    // its slot, and the value 5 lies on the way not run: seeing 5 would mean the wrong path.
    const Row rows[] = {
        {"round a loop",
         "  lui $t0, 0x7FFF\n  ori $t0, $t0, 0xFFFE\n  addiu $t1, $zero, 2\nf_L:\n  addiu $t0, $t0, 1\n"
         "  addiu $t1, $t1, -1\n  bne $t1, $zero, f_L\n  nop\n"},
        {"past a branch taken",
         "  lui $t0, 0x7FFF\n  ori $t0, $t0, 0xFFFF\n  addiu $t0, $t0, 1\n"
         "  beq $a1, $zero, f_L\n  nop\n  addiu $t0, $zero, 5\nf_L:\n"},
        {"past a likely branch not taken",
         "  lui $t0, 0x7FFF\n  ori $t0, $t0, 0xFFFF\n  addiu $t0, $t0, 1\n"
         "  bnel $a1, $zero, f_L\n  addiu $t0, $zero, 5\n  nop\nf_L:\n"},
        {"made in a delay slot",
         "  lui $t0, 0x7FFF\n  ori $t0, $t0, 0xFFFF\n  beq $a1, $zero, f_L\n"
         "  addiu $t0, $t0, 1\n  addiu $t0, $zero, 5\nf_L:\n"},
        {"read as a word past a label first",
         "  lui $t0, 0x7FFF\n  ori $t0, $t0, 0xFFFF\n  addiu $t0, $t0, 1\n"
         "  beq $a1, $zero, f_L\n  nop\n  addiu $t0, $zero, 5\nf_L:\n"
         "  addu $t2, $t0, $zero\n"},
    };
    for (const Row& row : rows) {
        auto run = compile("f:\n" + row.body + "  daddu $v0, $t0, $zero\n  jr $ra\n  nop\n", {"f"});
        run->world.ctx.r5 = 0;
        run->world.call(0);
        // v0 checks the extension at the reading instruction, while r8 checks that t0 itself is
        // extended when it goes back to the context at the return.
        EXPECT_EQ(run->world.ctx.r2, 0xFFFFFFFF80000000ull) << row.name;
        EXPECT_EQ(run->world.ctx.r8, 0xFFFFFFFF80000000ull) << row.name;
    }
}

// Writes to register zero are dropped and reads give 0. Were the addiu carried out, r0 would end
// as 7 + 5 = 12 and the addu would give 19 instead of 7.
TEST(LiveGenerator, RegisterZeroReadsZeroAndIgnoresWrites) {
    auto run =
        compile("f:\n  addiu $zero, $a0, 5\n  addu $v0, $zero, $a0\n  lw $zero, 0($a1)\n  jr $ra\n  nop\n", {"f"});
    run->world.ctx.r0 = 0;
    run->world.ctx.r4 = 7;
    run->world.ctx.r5 = 0;  // lw from address 0 would fault if it were emitted
    run->world.call(0);
    EXPECT_EQ(run->world.ctx.r0, 0u);
    EXPECT_EQ(run->world.ctx.r2, 7u);
}

// Follows the order of what f raises: its entry hook, a direct call, a looked-up call, an event,
// and its return hook. The runtime's recording functions log each one with a register value, so
// the log also shows that the context is current at that moment.
TEST(LiveGenerator, CallsHooksAndEvents) {
    LiveGeneratorConfig config = recording_config();
    // The pairs are function index and hook slot. Only function 0, f, is listed, so the call to g
    // adds no hook line to the log. Local event numbers are offset by the base index: event 2 is
    // raised as 10 + 2 = 12.
    config.entry_hook_slots = {{0, 21}};
    config.return_hook_slots = {{0, 22}};
    config.base_event_index = 10;
    auto module = assemble_module(
        "f:\n  addiu $v0, $zero, 1\n  jal g\n  nop\n  jal 0x80200000\n  addiu $a0, $zero, 9\n  jal ev\n  nop\n"
        "  beq $a0, $zero, out\n  nop\n  jr $ra\n  addiu $v0, $zero, 2\nout:\n  jr $ra\n  addiu $v0, $zero, 3\n"
        "g:\n  jr $ra\n  addiu $v0, $v0, 100\n"
        "ev:\n  jr $ra\n  nop\n",
        {"f", "g", "ev"});
    ASSERT_TRUE(module->error.empty()) << module->error;
    // The call to ev raises local event 2; the call to 0x80200000 is looked up (two fixed candidates).
    module->context.sections[0].relocs.push_back(
        {module->address("f") + 20, 0, 2, event_section_index, RelocType::R_MIPS_26, true});
    // Two sections share the address 0x80200000, each with its own function. With two candidates
    // for one address the jal cannot be bound to either while compiling and has to ask
    // get_function at run time.
    for (int k = 0; k < 2; ++k) {
        Section s;
        s.vram = 0x80200000;
        s.size = 8;
        module->context.sections.push_back(s);
        Function target;
        target.vram = 0x80200000;
        target.section_index = static_cast<uint16_t>(module->context.sections.size() - 1);
        target.words = {0x0800E003, 0};
        target.name = fmt::format("other{}", k);
        // The index is stored before the function is appended, when size() is still the place the
        // function is about to take; swapping the two lines would record an index one too high.
        module->context.functions_by_vram[target.vram].push_back(module->context.functions.size());
        module->context.functions.push_back(target);
    }
    LiveWorld w;
    ::testing::internal::CaptureStderr();
    // stderr is captured only around the compile, and what it prints is dropped so that it does
    // not clutter the test output.
    testing::compile_module(w, *module, config);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(w.code.good);
    w.call(0);
    // v0 is 0 at the entry hook and 2 at the return hook, so the return hook runs after the delay
    // slot of jr has set v0. Likewise the looked-up function sees a0 = 9, set in the delay slot of
    // its jal. As a0 is then not zero, the branch to out is not taken.
    EXPECT_EQ(runtime_calls(), (std::vector<std::string>{"run_hook 21 v0=0", "get_function 0x80200000",
                                                         "looked-up a0=9", "trigger_event 12", "run_hook 22 v0=2"}));
    EXPECT_EQ(w.ctx.r2, 2u) << "1 + 100 from g, then the return value of the fall-through path";
}

TEST(LiveGenerator, RegistersKeptInTheHostAreCurrentAtEveryCallAndReloadedAfterIt) {
    // s0, a0 and v0 are named often enough to live in host registers for the whole of f: g must see
    // their latest values in the context and f must see what g left there, and so must the runtime.
    LiveGeneratorConfig config = recording_config();
    config.return_hook_slots = {{0, 7}};
    auto run = compile(
        "f:\n  addiu $s0, $zero, 5\n  addu $s0, $s0, $s0\n  addu $a0, $s0, $zero\n  addu $a0, $a0, $a0\n"
        "  jal g\n  nop\n  addu $a0, $s0, $s0\n  ori $t9, $zero, 0x1234\n  jalr $t9\n  nop\n"
        "  addu $v0, $s0, $a0\n  addu $v0, $v0, $v0\n  jr $ra\n  nop\n"
        "g:\n  addu $s0, $s0, $a0\n  jr $ra\n  nop\n",
        {"f", "g"}, config);
    LiveWorld& w = run->world;
    w.call(0);
    // s0 goes 5, 10 and a0 goes 10, 20; g adds them to s0 = 30. Back in f, a0 = 30 + 30 = 60 is
    // what the looked-up function sees, and v0 = (30 + 60) * 2 = 180 is what the return hook sees.
    // Had f kept its old s0 of 10 after the call, a0 would be 20.
    EXPECT_EQ(runtime_calls(),
              (std::vector<std::string>{"get_function 0x00001234", "looked-up a0=60", "run_hook 7 v0=180"}));
    EXPECT_EQ(w.ctx.r16, 30u) << "g added the a0 that f had just computed to f's s0";
    EXPECT_EQ(w.ctx.r4, 60u);
    EXPECT_EQ(w.ctx.r2, 180u);
}

#if defined(__x86_64__) && !defined(_WIN32)
// Calls a generated entry as the host does, with the registers that the host's calling convention
// keeps across calls holding known values; returns those that came back changed (bit k for rbx, rbp,
// r12, r13, r14, r15 in that order).
using CheckedCall = uint32_t (*)(TranslatedFunction* entry, uint8_t* rdram, RegisterContext* ctx);
// Assembles a small host function that loads the kept registers with known values, calls the entry
// and reports which ones differ. It follows the System V convention, which is why it is built only
// for x86-64 outside Windows. The code belongs to `runtime`, so the returned pointer is valid only
// while that object lives.
CheckedCall callee_saved_checker(asmjit::JitRuntime& runtime) {
    asmjit::CodeHolder code;
    code.init(runtime.environment());
    asmjit::x86::Assembler a(&code);
    namespace x86 = asmjit::x86;
    const x86::Gp kept[] = {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15};
    for (const x86::Gp& reg : kept) a.push(reg);
    // On entry rsp is 8 off a 16-byte boundary because of the return address. Six pushes of 8
    // bytes leave it 8 off again, so 8 more bring it to the boundary the convention asks for at a
    // call.
    a.sub(x86::rsp, 8);
    // Moves the arguments down one place: the entry leaves rdi first, then rdram takes rdi and ctx
    // takes rsi. Another order would overwrite an argument before it is read.
    a.mov(x86::rax, x86::rdi);
    a.mov(x86::rdi, x86::rsi);
    a.mov(x86::rsi, x86::rdx);
    // Loaded after the arguments are in place and just before the call. The values differ by
    // register, so two registers exchanged by the callee are noticed as well as one overwritten.
    for (uint64_t k = 0; k < 6; ++k) a.mov(kept[k], 0x5AFE000000000000ull + k);
    a.call(x86::rax);
    // eax gathers the result from here on; whatever the entry left in rax is of no use, as a
    // TranslatedFunction returns nothing.
    a.xor_(x86::eax, x86::eax);
    for (uint32_t k = 0; k < 6; ++k) {
        // cmp takes no 64-bit immediate, so the expected value goes through rcx, which the
        // convention lets a function change. If only r12, k = 2, came back different, setne gives
        // 1, the shift makes it 4, and the function returns 4; 0 means that the six registers kept
        // their values.
        a.mov(x86::rcx, 0x5AFE000000000000ull + k);
        a.cmp(kept[k], x86::rcx);
        a.setne(x86::dl);
        a.movzx(x86::edx, x86::dl);
        a.shl(x86::edx, k);
        a.or_(x86::eax, x86::edx);
    }
    // Undoes the stack in the reverse order of its setup. The pops give the C++ caller its own
    // register values, so even a failing entry does not disturb the test that called it, as long
    // as the stack pointer came back right.
    a.add(x86::rsp, 8);
    for (int k = 5; k >= 0; --k) a.pop(kept[k]);
    a.ret();
    CheckedCall checked = nullptr;
    EXPECT_EQ(runtime.add(&checked, &code), asmjit::kErrorOk);
    return checked;
}

TEST(LiveGenerator, CallsOfBodiesKeepTheHostsRegistersAndTheCallersHiAndLo) {
    // g keeps more values than fit below r13, so r13 to r15 hold some. Bodies give back only what a
    // caller in the module keeps there across calls (f's lo); whatever the host calls gives it back
    // all of its registers, whether it calls g (f, h) or is g itself.
    auto run = compile(
        "f:\n  addiu $sp, $sp, -16\n  sw $ra, 12($sp)\n  mult $a0, $a1\n  jal g\n  nop\n  mflo $v1\n"
        "  addu $v0, $v0, $v1\n  lw $ra, 12($sp)\n  jr $ra\n  addiu $sp, $sp, 16\n"
        "g:\n  addiu $t0, $a0, 1\n  addiu $t1, $a0, 2\n  addiu $t2, $a0, 3\n  addiu $t3, $a0, 4\n"
        "  addiu $t4, $a0, 5\n  addiu $t5, $a0, 6\n  addiu $t6, $a0, 7\n  addiu $t7, $a0, 8\n"
        "  addiu $t8, $a0, 9\n  addiu $t9, $a0, 10\n  addu $v0, $t0, $t1\n  addu $v0, $v0, $t2\n"
        "  addu $v0, $v0, $t3\n  addu $v0, $v0, $t4\n  addu $v0, $v0, $t5\n  addu $v0, $v0, $t6\n"
        "  addu $v0, $v0, $t7\n  addu $v0, $v0, $t8\n  addu $v0, $v0, $t9\n  addu $v0, $v0, $t0\n"
        "  addu $v0, $v0, $t1\n  addu $v0, $v0, $t2\n  addu $v0, $v0, $t3\n  addu $v0, $v0, $t4\n"
        "  addu $v0, $v0, $t5\n  addu $v0, $v0, $t6\n  addu $v0, $v0, $t7\n  addu $v0, $v0, $t8\n"
        "  jr $ra\n  addu $v0, $v0, $t9\n"
        "h:\n  addiu $sp, $sp, -16\n  sw $ra, 12($sp)\n  jal g\n  nop\n  lw $ra, 12($sp)\n  jr $ra\n"
        "  addiu $sp, $sp, 16\n",
        {"f", "g", "h"});
    LiveWorld& w = run->world;
    // Lives to the end of the test because the checker's code is freed with it. It is separate
    // from whatever holds the generated module.
    asmjit::JitRuntime runtime;
    const CheckedCall checked = callee_saved_checker(runtime);
    ASSERT_NE(checked, nullptr);
    // g gives 20 a0 + 110; f adds the low word of a0 a1.
    const struct {
        const char* name;
        size_t function;
        uint64_t v0;
    } cases[] = {
        {"f, which keeps lo in r15 across g", 0, 20 * 3 + 110 + 3 * 5},
        {"g, entered from the host", 1, 20 * 3 + 110},
        {"h, which calls g and keeps nothing across it", 2, 20 * 3 + 110},
    };
    for (const auto& c : cases) {
        w.ctx.r4 = 3;
        w.ctx.r5 = 5;
        // f and h take 16 bytes from sp and give them back in the delay slot of jr, and g leaves
        // sp alone, so each case has to end with the value set here.
        w.ctx.r29 = 0xFFFFFFFF80700000ull;
        EXPECT_EQ(checked(w.code.function_entries.at(c.function), w.rdram(), &w.ctx), 0u) << c.name;
        EXPECT_EQ(w.ctx.r2, c.v0) << c.name;
        EXPECT_EQ(w.ctx.r29, 0xFFFFFFFF80700000ull) << c.name;
    }
}
#endif

// Calls whose targets become known only after compiling leave sites that are patched later.
// Reference sites are set one by one by index, while import sites are found by import number, so
// one call patches every place that calls that import.
TEST(LiveGenerator, ReferenceAndImportSitesArePatched) {
    auto module = assemble_module(
        "f:\n  jal 0x80000000\n  nop\n  jal 0x80000000\n  nop\n  jal 0x80000000\n  nop\n  jal 0x80000000\n  nop\n"
        "  jr $ra\n  nop\n",
        {"f"});
    ASSERT_TRUE(module->error.empty()) << module->error;
    const uint32_t f = module->address("f");
    auto& relocs = module->context.sections[0].relocs;
    // The first jal refers to offset 0x40 of section 3, which comes back as the site's key. The
    // other three, 8 bytes apart because each jal has its nop, are calls of import 5.
    relocs.push_back({f + 0, 0x40, 0, 3, RelocType::R_MIPS_26, true});
    for (uint32_t k = 1; k < 4; ++k)
        relocs.push_back({f + 8 * k, 0, 5, import_section_index, RelocType::R_MIPS_26, true});
    LiveWorld w;
    testing::compile_module(w, *module, recording_config());
    ASSERT_TRUE(w.code.good);
    ASSERT_EQ(w.code.reference_site_count(), 1u);
    EXPECT_EQ(w.code.reference_site_key(0), (std::pair<uint16_t, uint32_t>{3, 0x40}));
    EXPECT_EQ(w.code.import_sites.count(5), 3u);
    // Captureless lambdas convert to plain function pointers, which the generated calls need. The
    // amounts 1 and 10 keep the counts apart: v0 starts at 0, and one game call with three import
    // calls gives 31, while a site patched with the wrong target gives another sum.
    TranslatedFunction* game = [](uint8_t*, RegisterContext* ctx) { ctx->r2 += 1; };
    TranslatedFunction* imported = [](uint8_t*, RegisterContext* ctx) { ctx->r2 += 10; };
    w.code.set_reference_target(0, reinterpret_cast<const void*>(game));
    w.code.set_import_target(5, reinterpret_cast<const void*>(imported));
    w.code.set_import_target(6, reinterpret_cast<const void*>(game));  // no sites: nothing changes
    w.call(0);
    EXPECT_EQ(w.ctx.r2, 31u) << "the game function once and the import at all three sites";
}

// A jump through a table is turned into a dispatch over the entries found while compiling. An
// index inside the table reaches its case, and an address that matches no entry goes to
// switch_error with the function's name, the address of the jr and the table's address.
TEST(LiveGenerator, JumpTablesDispatchAndRejectEveryOtherValue) {
    const std::string source =
        "f:\n  lui $t0, %hi(table)\n  sll $t1, $a0, 2\n  addu $t1, $t1, $a1\n  addu $t2, $t0, $t1\n"
        "  lw $t3, %lo(table)($t2)\n  jr $t3\n  nop\n"
        "c0: jr $ra\n  addiu $v0, $zero, 10\n"
        "c1: jr $ra\n  addiu $v0, $zero, 11\n"
        "c2: jr $ra\n  addiu $v0, $zero, 12\n"
        "end:\ntable: .word c0, c1, c2\n";
    auto make = [&] {
        auto run = std::make_unique<Compiled>();
        run->module = assemble_module(source, {"f"});
        Function& fn = run->module->function("f");
        // The assembler puts the table right behind the code, so the function's words are cut at
        // `end`; otherwise the three table words would be taken for instructions of f.
        fn.words.resize((run->module->address("end") - fn.vram) / 4);
        ::testing::internal::CaptureStdout();
        testing::compile_module(run->world, *run->module, recording_config());
        ::testing::internal::GetCapturedStdout();
        return run;
    };
    // Shared by the in-range cases, with 0, 1 and 2 giving 10, 11 and 12, and used afterwards only
    // to look up addresses for the expected messages.
    auto run = make();
    ASSERT_TRUE(run->world.code.good);
    for (uint64_t index = 0; index < 3; ++index) {
        run->world.ctx.r4 = index;
        run->world.ctx.r5 = 0;
        run->world.call(0);
        EXPECT_EQ(run->world.ctx.r2, 10 + index);
    }
    const uint32_t table = run->module->address("table");
    struct Row {
        const char* name;
        uint64_t index;
        uint64_t misalign;
    };
    // a0 is scaled by 4 and a1 is added as bytes: index 3 reads at table + 12, just past the last
    // entry; -1 reads at table - 4; index 1 with a1 = 2 reads at table + 6, which lies in range
    // but on no entry.
    const Row rows[] = {{"one past the end", 3, 0}, {"below the table", sx(-1), 0}, {"between two entries", 1, 2}};
    for (const Row& row : rows) {
        // The statement runs in a child process because the failing dispatch ends the process,
        // here with exit code 7 and the message matched on stderr. The child builds its own module
        // from the same source, so its addresses equal those taken from `run`. The jr is the sixth
        // instruction, hence f + 20.
        EXPECT_EXIT(
            {
                auto child = make();
                child->world.ctx.r4 = row.index;
                child->world.ctx.r5 = row.misalign;
                child->world.call(0);
            },
            ::testing::ExitedWithCode(7),
            fmt::format("switch_error f 0x{:08X} 0x{:08X}", run->module->address("f") + 20, table))
            << row.name;
    }
}

TEST(LiveGenerator, JumpTableTargetsReachedBeforeTheJumpAgreeOnWhereValuesAre) {
    // c1 is a branch target before it is a table entry, so its label holds whatever the branch left
    // in registers; the jump through the table comes with other values in registers (t0 to t3, t4
    // changed) and must bring them to where c1 expects them.
    const std::string source =
        "f:\n  addiu $t4, $zero, 7\n  addu $t4, $t4, $t4\n  bltz $a0, c1\n  addu $t5, $t4, $t4\n"
        "  lui $t0, %hi(table)\n  sll $t1, $a0, 2\n  addu $t2, $t0, $t1\n  lw $t3, %lo(table)($t2)\n"
        "  addu $t4, $t4, $a1\n  jr $t3\n  addu $t5, $t5, $a1\n"
        "c0: jr $ra\n  addu $v0, $t4, $zero\n"
        "c1: addu $v0, $t4, $t5\n  jr $ra\n  addu $v0, $v0, $t4\n"
        "c2: jr $ra\n  subu $v0, $t5, $t4\n"
        "end:\ntable: .word c0, c1, c2\n";
    auto run = std::make_unique<Compiled>();
    run->module = assemble_module(source, {"f"});
    ASSERT_TRUE(run->module->error.empty()) << run->module->error;
    Function& fn = run->module->function("f");
    // Drops the table words from the function, so that the code ends before the data that follows
    // it.
    fn.words.resize((run->module->address("end") - fn.vram) / 4);
    ::testing::internal::CaptureStdout();
    testing::compile_module(run->world, *run->module, recording_config());
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run->world.code.good);
    struct Row {
        const char* name;
        uint64_t a0;
        uint64_t v0;
    };
    // t4 = 14 and t5 = 28 at the branch; through the table t4 = 14 + 100 and t5 = 28 + 100.
    const Row rows[] = {{"the branch to c1", sx(-1), 14 + 28 + 14},
                        {"the table to c0", 0, 114},
                        {"the table to c1", 1, 114 + 128 + 114},
                        {"the table to c2", 2, 128 - 114}};
    const uint32_t table = run->module->address("table");
    for (const Row& row : rows) {
        LiveWorld& w = run->world;
        w.ctx.r4 = row.a0;
        w.ctx.r5 = 100;
        // The runs share one context, so the two registers are cleared to keep values from the row
        // before from passing for ones this run wrote.
        w.ctx.r8 = w.ctx.r11 = 0;
        w.call(0);
        EXPECT_EQ(w.ctx.r2, row.v0) << row.name;
        // t4 has to be right in the context as well as in v0: 14 when the branch went straight to
        // c1, 114 after the table path added a1 = 100.
        EXPECT_EQ(w.ctx.r12, row.a0 == sx(-1) ? 14u : 114u) << row.name << ": t4 in the context";
        // The branch leaves before the lui and the lw, so on this path f does not write t0 or t3
        // and there is nothing to compare.
        if (row.a0 == sx(-1)) continue;
        EXPECT_EQ(w.ctx.r8, sx((table + 0x8000) & 0xFFFF0000u)) << row.name << ": t0 in the context";
        EXPECT_EQ(w.ctx.r11, sx(table + 4 * static_cast<uint32_t>(row.a0))) << row.name << ": t3 in the context";
    }
}

// Runs code with relocated address pairs in a section whose load address is set after compiling,
// and compares the two results, the register that held the high half, and the word in memory.
TEST(LiveGenerator, RelocatedHighLowPairsFollowTheSectionWhereverItIsLoaded) {
    // Every %hi and %lo line is relocated against section 0 at kOffset, and the section is loaded
    // elsewhere than where it was compiled: each sum comes from the run-time address, whether the %lo
    // half forms it alone, the lui stays because its register is read later, or the pair is split.
    constexpr uint32_t kOffset = 0x120;
    // The target is 0x8003F120. Its low half 0xF120 counts as negative, -0xEE0, so the high half
    // is 0x8004 and not 0x8003: 0x80040000 - 0xEE0 = 0x8003F120. A high half cut off without
    // rounding would be 0x10000 too low.
    constexpr uint32_t kLoaded = 0x8003F000;  // + kOffset has a low half above 0x7FFF: %hi rounds up
    struct Memory {
        uint32_t section;        // the run-time address
        uint32_t before, after;  // the word at the relocated place (when the section is in RDRAM)
    };
    struct Registers {
        uint64_t v0, v1, t0;
    };
    struct Row {
        const char* name;
        std::vector<std::string> code;
        Memory memory;
        Registers out;
    };
    // What t0 holds after the lui, in the rows where nothing overwrites it or where it is read
    // before that.
    const uint64_t high = sx(0x80040000);
    const Memory word = {kLoaded, 0x11223344, 0x11223344};
    // In the last row the place is 0x7FFF8010, so the high half rounds up to 0x80000000, a
    // negative word, and the low half is -0x7FF0. addiu keeps 32 bits and comes back to
    // 0x7FFF8010; daddiu subtracts from 0xFFFFFFFF80000000 and gives 0xFFFFFFFF7FFF8010. The ldc1
    // row doubles 2.0, high word 0x40000000, to 4.0, high word 0x40100000.
    const Row rows[] = {
        {"the register read by nothing else and written after",
         {"lui $t0, %hi(d)", "lw $v0, %lo(d)($t0)", "addiu $t0, $zero, 1", "jr $ra", "move $v1, $zero"},
         word,
         {0x11223344, 0, 1}},
        {"the register still looked at on the way out",
         {"lui $t0, %hi(d)", "lw $v0, %lo(d)($t0)", "jr $ra", "move $v1, $zero"},
         word,
         {0x11223344, 0, high}},
        {"the register read by an addition after the load",
         {"lui $t0, %hi(d)", "lw $v0, %lo(d)($t0)", "addu $v1, $t0, $zero", "jr $ra", "addiu $t0, $zero, 1"},
         word,
         {0x11223344, high, 1}},
        {"a branch target between the halves",
         {"lui $t0, %hi(d)", "beq $a0, $zero, next", "move $v1, $zero", "next: lw $v0, %lo(d)($t0)", "jr $ra",
          "addiu $t0, $zero, 1"},
         word,
         {0x11223344, 0, 1}},
        {"the load in a delay slot",
         {"lui $t0, %hi(d)", "bne $a0, $zero, next", "lw $v0, %lo(d)($t0)", "next: move $v1, $zero", "jr $ra",
          "addiu $t0, $zero, 1"},
         word,
         {0x11223344, 0, 1}},
        {"ldc1, sdc1 and lw of the stored word through one lui",
         {"lui $t0, %hi(d)", "ldc1 $f2, %lo(d)($t0)", "add.d $f2, $f2, $f2", "sdc1 $f2, %lo(d)($t0)",
          "lw $v0, %lo(d)($t0)", "move $v1, $zero", "jr $ra", "addiu $t0, $zero, 1"},
         {kLoaded, 0x40000000, 0x40100000},
         {0x40100000, 0, 1}},
        {"sb, lbu and lh through one lui",
         {"lui $t0, %hi(d)", "sb $a1, %lo(d)($t0)", "lbu $v0, %lo(d)($t0)", "lh $v1, %lo(d)($t0)", "jr $ra",
          "addiu $t0, $zero, 1"},
         {kLoaded, 0x11223344, 0xAB223344},
         {0xAB, sx(0xFFFFAB22), 1}},
        {"at the top of the positive words addiu wraps at 32 bits and daddiu does not",
         {"lui $t0, %hi(d)", "addiu $v0, $t0, %lo(d)", "daddiu $v1, $t0, %lo(d)", "jr $ra", "addiu $t0, $zero, 1"},
         {0x7FFF8010 - kOffset, 0, 0},
         {0x7FFF8010, 0xFFFFFFFF7FFF8010ull, 1}},
    };
    for (const Row& row : rows) {
        std::string source = "f:\n";
        for (const std::string& line : row.code) source += "  " + line + "\n";
        // Gives the assembler a symbol d to resolve; the address used at run time comes from the
        // relocations and the section's load address.
        source += "d:\n  .word 0, 0\n";
        auto run = std::make_unique<Compiled>();
        run->module = assemble_module(source, {"f"});
        ASSERT_TRUE(run->module->error.empty()) << row.name << ": " << run->module->error;
        Section& section = run->module->context.sections[0];
        section.relocatable = true;
        const uint32_t f = run->module->address("f");
        // A relocation's address is taken from the line's index, so each line of a row has to
        // assemble to exactly one instruction. A label before the instruction on the same line
        // does no harm, but a pseudo-instruction that expands to two would shift every relocation
        // after it.
        for (size_t k = 0; k < row.code.size(); ++k) {
            const std::string& line = row.code[k];
            const bool hi = line.find("%hi(") != std::string::npos, lo = line.find("%lo(") != std::string::npos;
            if (hi || lo) {
                section.relocs.push_back({f + 4 * static_cast<uint32_t>(k), kOffset, 0, 0,
                                          hi ? RelocType::R_MIPS_HI16 : RelocType::R_MIPS_LO16, false});
            }
        }
        LiveWorld& w = run->world;
        testing::compile_module(w, *run->module, recording_config());
        ASSERT_TRUE(w.code.good) << row.name;
        // Set after compiling, so generated code that had fixed the section's address at compile
        // time would miss the word. The address is stored as a signed 32-bit value.
        w.section_addresses[0] = static_cast<int32_t>(row.memory.section);
        // The row with the additions uses an address that is not in RDRAM. It forms addresses
        // without loading from them, so memory is neither prepared nor checked for it.
        const bool in_rdram = row.memory.section == kLoaded;
        if (in_rdram) {
            w.write32(kLoaded + kOffset, row.memory.before);
            // The ldc1 row reads a doubleword, so the word after the target is cleared to be the
            // low half of 2.0.
            w.write32(kLoaded + kOffset + 4, 0);
        }
        w.ctx.r4 = 0;
        w.ctx.r5 = 0xAB;
        w.call(0);
        EXPECT_EQ(w.ctx.r2, row.out.v0) << row.name;
        EXPECT_EQ(w.ctx.r3, row.out.v1) << row.name;
        EXPECT_EQ(w.ctx.r8, row.out.t0) << row.name;
        if (in_rdram) {
            EXPECT_EQ(w.read32(kLoaded + kOffset), row.memory.after) << row.name;
        }
    }
}

// Each row stores to the stack and loads back with something in between that could make a
// remembered register value stale, then checks v0 and f4 for what memory really held.
TEST(LiveGenerator, StackWordsLoadedBackAreTheLastOnesStored) {
    // Loads from sp of words just stored there may take them from the registers they came from: never
    // once memory or the register may have changed. a0 points at the stack, a3 masks off the sign.
    struct Row {
        const char* name;
        std::vector<std::string> code;
        uint64_t v0, f4;
    };
    const uint64_t f2 = 0xC000000080000001ull;
    // When sp moves down by 8 after the store, 0($sp) is another word, the prepared 0xDEAD0000,
    // not the stored 0x11111111. A store back of an unchanged register is needed too: once sb or
    // another base has altered the word, sw of t0 has to write 0xDEAD0002 again. Trailing moves
    // such as mov.d $f4, $f4 change no value; they name the register more often, which favours
    // keeping it in a host register.
    const Row rows[] = {
        {"a store through another register that points at the stack",
         {"sw $a1, 0($sp)", "sw $a2, 0($a0)", "lw $v0, 0($sp)", "addu $v1, $a1, $a2"},
         0x22,
         0},
        {"the stored register changed after the store",
         {"sw $a1, 0($sp)", "addiu $a1, $a1, 1", "lw $v0, 0($sp)", "addu $v1, $a1, $a1"},
         0x11111111,
         0},
        {"sp moved after the store",
         {"sw $a1, 0($sp)", "addiu $sp, $sp, -8", "lw $v0, 0($sp)", "addiu $sp, $sp, 8"},
         sx(0xDEAD0000),
         0},
        {"a byte stored into the word",
         {"sw $a1, 0($sp)", "sb $a2, 1($sp)", "lw $v0, 0($sp)", "addu $v1, $a1, $a1"},
         0x11221111,
         0},
        {"a half stored into a stored doubleword",
         {"sdc1 $f2, 0($sp)", "sh $a2, 6($sp)", "ldc1 $f4, 0($sp)", "mov.d $f4, $f4", "mov.d $f2, $f2"},
         0,
         0xC000000080000022ull},
        {"the sign cleared through the stack",
         {"sdc1 $f2, 0($sp)", "lw $t0, 0($sp)", "lw $t1, 4($sp)", "and $t2, $t0, $a3", "sw $t2, 0($sp)",
          "sw $t1, 4($sp)", "ldc1 $f4, 0($sp)", "mov.d $f4, $f4", "addu $v0, $t0, $zero"},
         sx(0xC0000000),
         0x4000000080000001ull},
        {"one word of a stored doubleword replaced",
         {"sdc1 $f2, 0($sp)", "sw $a1, 4($sp)", "ldc1 $f4, 0($sp)", "mov.d $f4, $f4", "mov.d $f2, $f2"},
         0,
         0xC000000011111111ull},
        {"a stored doubleword whose register changed after the store",
         {"sdc1 $f2, 0($sp)", "sub.d $f2, $f2, $f2", "ldc1 $f4, 0($sp)", "mov.d $f4, $f4", "mov.d $f2, $f2"},
         0,
         f2},
        {"a branch target between the store and the load",
         {"sw $a1, 0($sp)", "beq $zero, $zero, next", "sw $a2, 0($sp)", "sw $a3, 0($sp)", "next: lw $v0, 0($sp)",
          "addu $v1, $a1, $a2"},
         0x22,
         0},
        {"a doubleword loaded again after its FPR changed",
         {"sw $a1, 0($sp)", "sw $a1, 4($sp)", "ldc1 $f4, 0($sp)", "sub.d $f4, $f4, $f4", "ldc1 $f4, 0($sp)",
          "mov.d $f4, $f4"},
         0,
         0x1111111111111111ull},
        {"a doubleword loaded again after the register its words came from changed",
         {"sw $a1, 0($sp)", "sw $a1, 4($sp)", "ldc1 $f4, 0($sp)", "addiu $a1, $a1, 1", "sw $a1, 0($sp)",
          "sw $a1, 4($sp)", "ldc1 $f4, 0($sp)", "mov.d $f4, $f4"},
         0,
         0x1111111211111112ull},
        {"a doubleword loaded again after its FPR source changed, the stack stored through another register",
         {"sdc1 $f2, 0($sp)", "ldc1 $f4, 0($sp)", "sw $a2, 8($a0)", "sub.d $f2, $f2, $f2", "sdc1 $f2, 0($sp)",
          "ldc1 $f4, 0($sp)", "mov.d $f4, $f4", "mov.d $f2, $f2"},
         0,
         0},
        {"a doubleword loaded again after its GPR source changed, the stack stored through another register",
         {"sw $a1, 0($sp)", "sw $a1, 4($sp)", "ldc1 $f4, 0($sp)", "sw $a2, 8($a0)", "addiu $a1, $a1, 1",
          "sw $a1, 0($sp)", "sw $a1, 4($sp)", "ldc1 $f4, 0($sp)", "mov.d $f4, $f4"},
         0,
         0x1111111211111112ull},
        {"a word stored back over a byte stored since it was loaded",
         {"lw $t0, 0($sp)", "sb $a2, 1($sp)", "sw $t0, 0($sp)", "lw $v0, 0($a0)", "addu $v1, $t0, $t0"},
         sx(0xDEAD0002),
         0},
        {"a word stored back over a store through another register",
         {"lw $t0, 0($sp)", "sw $a2, 0($a0)", "sw $t0, 0($sp)", "lw $v0, 0($a0)", "addu $v1, $t0, $t0"},
         sx(0xDEAD0002),
         0},
        {"the word of a single",
         {"swc1 $f2, 0($sp)", "lw $v0, 0($sp)", "mov.s $f2, $f2", "mov.s $f2, $f2"},
         sx(0x80000001),
         0},
    };
    // Words move between general and xmm registers differently without SSE4.1.
    for (const bool sse41 : {true, false}) {
        // A setting that outlives the loop body and has to be made before the compile below, since
        // it decides which instructions are emitted. Rows run in full once with it and once
        // without.
        live_testing::set_sse41_allowed(sse41);
        for (const Row& row : rows) {
            std::string source = "f:\n";
            for (const std::string& line : row.code) source += "  " + line + "\n";
            source += "  jr $ra\n  nop\n";
            auto run = compile(source, {"f"});
            EXPECT_TRUE(run->world.code.good) << row.name;
            // Goes on with the next row instead of leaving the test, because leaving here would
            // skip the line at the end that switches SSE4.1 back on.
            if (!run->world.code.good) continue;
            LiveWorld& w = run->world;
            const uint32_t sp = static_cast<uint32_t>(w.ctx.r29);
            // Fills the six words from sp - 8 to sp + 12 with different values, 0xDEAD0002 lying
            // at sp itself, so a load from the wrong word can be recognised by its number.
            for (uint32_t k = 0; k < 6; ++k) w.write32(sp - 8 + 4 * k, 0xDEAD0000 + k);
            // a0 is made equal to sp, so stores through a0 hit the stack words although the
            // generated code sees another base register.
            w.ctx.r4 = w.ctx.r29;
            w.ctx.r5 = 0x11111111;
            w.ctx.r6 = 0x22;
            w.ctx.r7 = 0x7FFFFFFF;
            w.ctx.f2.u64 = f2;
            w.ctx.f4.u64 = 0;
            w.ctx.r2 = 0;
            w.call(0);
            EXPECT_EQ(w.ctx.r2, row.v0) << row.name << (sse41 ? "" : ", SSE2 only");
            EXPECT_EQ(w.ctx.f4.u64, row.f4) << row.name << (sse41 ? "" : ", SSE2 only");
        }
    }
    // Puts the setting back, so that tests run later in the same process compile with SSE4.1
    // allowed again.
    live_testing::set_sse41_allowed(true);
}

// Such a short forward branch can be turned into a choice between two values without a jump, so
// the rows check the value for both conditions and v1 for the delay slot's store, which has to
// happen either way.
TEST(LiveGenerator, FpuBranchesOverOneConstantWriteGiveTheBranchesResults) {
    // bc1t or bc1f whose target is right past a write of a constant: whichever way the condition goes,
    // the delay slot runs once and the constant lands only where the branch falls through.
    struct Row {
        const char* name;
        std::vector<std::string> code;  // between c.lt.s $f4, $f6 and the label past the write
        uint64_t v0_set, v0_clear;      // v0 with the condition set and clear
        uint64_t v1;                    // the delay slot's effect, either way
    };
    // In the last row the delay slot raises v0 from 5 to 6 first. With the condition set, bc1f
    // falls through and v0 becomes 0x8009, zero-extended by ori; with it clear, the branch skips
    // the ori and 6 stays. In the row with -9 the constant is sign-extended to 64 bits.
    const Row rows[] = {
        {"bc1t over li 1, move zero: the condition", {"bc1t next", "li $v0, 1", "move $v0, $zero"}, 1, 0, 0},
        {"bc1f over li 1, move zero: its negation", {"bc1f next", "li $v0, 1", "move $v0, $zero"}, 0, 1, 0},
        {"bc1t over li: the earlier value or the constant",
         {"bc1t next", "sw $a1, 0($sp)", "li $v0, -9"},
         5,
         sx(0xFFFFFFF7),
         0x1234},
        {"bc1f with a delay slot that changes the register",
         {"bc1f next", "addiu $v0, $v0, 1", "ori $v0, $zero, 0x8009"},
         0x8009,
         6,
         0},
    };
    for (const Row& row : rows) {
        // v0 starts as 5 so that a path which writes nothing is visible, and the word at sp is
        // cleared so that v1 is 0 unless the row's delay slot stores to it.
        std::string source = "f:\n  li $v0, 5\n  sw $zero, 0($sp)\n  c.lt.s $f4, $f6\n  nop\n";
        for (const std::string& line : row.code) source += "  " + line + "\n";
        source += "next:\n  lw $v1, 0($sp)\n  jr $ra\n  nop\n";
        auto run = compile(source, {"f"});
        ASSERT_TRUE(run->world.code.good) << row.name;
        LiveWorld& w = run->world;
        // Both conditions run through the same compiled code: 1.0 < 1.5 sets the condition and 2.0
        // < 1.5 leaves it clear.
        for (const bool set : {true, false}) {
            w.ctx.r5 = 0x1234;
            w.ctx.f4.u32l = std::bit_cast<uint32_t>(set ? 1.0f : 2.0f);
            w.ctx.f6.u32l = std::bit_cast<uint32_t>(1.5f);
            w.call(0);
            EXPECT_EQ(w.ctx.r2, set ? row.v0_set : row.v0_clear) << row.name << (set ? ", set" : ", clear");
            EXPECT_EQ(w.ctx.r3, row.v1) << row.name << (set ? ", set" : ", clear");
        }
    }
}

TEST(LiveGenerator, CopiesIntoFprsThatOnlyConversionsReadStillGiveEveryValue) {
    // mtc1 and dmtc1 need not write an FPR that only conversions and moves back read (from the GPR)
    // before it is written again: every other way to see the FPR must still find the copied value.
    // a0 = 7 (high word 1), a1 = 9; f4 = 2.5f, f6 = 0.5f.
    struct Row {
        const char* name;
        std::vector<std::string> code;
        uint64_t v0;
        uint64_t f0, f2;  // slots after the call
        uint32_t stack_high, stack_low;
    };
    // The high word is 1 so that a word copy and a doubleword copy differ: mtc1 followed by
    // cvt.s.w gives 7.0, while dmtc1 followed by cvt.d.l gives 4294967303.0.
    const uint64_t a0 = 0x0000000100000007ull;
    const uint64_t f4 = std::bit_cast<uint32_t>(2.5f), f6 = std::bit_cast<uint32_t>(0.5f);
    const uint64_t seven = std::bit_cast<uint32_t>(7.0f);
    // If a copy is put off, the GPR may change before the FPR is read: in the second row a0
    // becomes 8 after the mtc1, yet the conversion must still give 7.0. In the row with mov.s over
    // a dmtc1, the single replaces only the low word, so the copy's high word 1 has to be in the
    // slot first. Bits 9 read as a float are a tiny denormal, and its sum with itself must not be
    // flushed to zero.
    const Row rows[] = {
        {"converted, then overwritten",
         {"mtc1 $a0, $f0", "cvt.s.w $f2, $f0", "mov.s $f0, $f6", "mov.s $f2, $f2"},
         0,
         f6,
         seven,
         0,
         0},
        {"the GPR changed before the conversion",
         {"mtc1 $a0, $f0", "addiu $a0, $a0, 1", "cvt.s.w $f2, $f0", "mov.s $f0, $f6", "mov.s $f2, $f2"},
         0,
         f6,
         seven,
         0,
         0},
        {"moved back right after a truncation into the same FPR",
         {"trunc.w.s $f0, $f4", "mtc1 $a1, $f0", "mfc1 $v0, $f0", "mov.s $f0, $f6", "mov.s $f2, $f2"},
         9,
         f6,
         0,
         0,
         0},
        {"a single written over part of a doubleword copy",
         {"dmtc1 $a0, $f0", "cvt.d.l $f2, $f0", "mov.s $f0, $f6", "sdc1 $f0, 0($sp)", "mov.d $f2, $f2"},
         0,
         0x0000000100000000ull | f6,
         std::bit_cast<uint64_t>(double(a0)),
         1,
         static_cast<uint32_t>(f6)},
        {"read as a float before it is written again",
         {"mtc1 $a1, $f0", "add.s $f2, $f0, $f0", "mov.s $f0, $f6", "mov.s $f2, $f2"},
         0,
         f6,
         static_cast<uint64_t>(std::bit_cast<uint32_t>(std::bit_cast<float>(9u) * 2)),
         0,
         0},
        {"a doubleword copied from a GPR kept in a register, then stored",
         {"daddu $a0, $a0, $a0", "dmtc1 $a0, $f0", "sdc1 $f0, 0($sp)", "mov.d $f0, $f0"},
         0,
         2 * a0,
         0,
         2,
         14},
        {"still the FPR's value on the way out",
         {"mtc1 $a0, $f0", "cvt.s.w $f2, $f0", "mov.s $f2, $f2"},
         0,
         7,
         seven,
         0,
         0},
        // The copy replaces what the FPR took from the stack: the stack no longer matches the FPR.
        {"the same stack doubleword loaded before and after the copy",
         {"sw $a1, 0($sp)", "sw $a1, 4($sp)", "ldc1 $f0, 0($sp)", "dmtc1 $a0, $f0", "cvt.d.l $f2, $f0",
          "ldc1 $f0, 0($sp)", "mov.d $f0, $f0", "mov.d $f2, $f2"},
         0,
         0x0000000900000009ull,
         std::bit_cast<uint64_t>(double(a0)),
         9,
         9},
        {"a stack doubleword half stored over between loads around the copy",
         {"ldc1 $f0, 0($sp)", "dmtc1 $a0, $f0", "cvt.d.l $f2, $f0", "sw $a0, 0($sp)", "ldc1 $f0, 0($sp)",
          "mov.d $f0, $f0", "mov.d $f2, $f2"},
         0,
         0x0000000700000000ull,
         std::bit_cast<uint64_t>(double(a0)),
         7,
         0},
    };
    for (const Row& row : rows) {
        std::string source = "f:\n";
        for (const std::string& line : row.code) source += "  " + line + "\n";
        source += "  jr $ra\n  nop\n";
        auto run = compile(source, {"f"});
        ASSERT_TRUE(run->world.code.good) << row.name;
        LiveWorld& w = run->world;
        const uint32_t sp = static_cast<uint32_t>(w.ctx.r29);
        // The doubleword at sp is cleared because some rows load it before storing to it, and
        // because the stack is checked after every row, also where the expected words are 0.
        w.write32(sp, 0);
        w.write32(sp + 4, 0);
        w.ctx.r2 = 0;
        w.ctx.r4 = a0;
        w.ctx.r5 = 9;
        // f0 and f2 start as zero in full, so the expected slots of rows that write only singles
        // have a zero high word.
        w.ctx.f0.u64 = 0;
        w.ctx.f2.u64 = 0;
        w.ctx.f4.u64 = f4;
        w.ctx.f6.u64 = f6;
        w.call(0);
        EXPECT_EQ(w.ctx.r2, row.v0) << row.name;
        EXPECT_EQ(w.ctx.f0.u64, row.f0) << row.name;
        EXPECT_EQ(w.ctx.f2.u64, row.f2) << row.name;
        EXPECT_EQ(w.read32(sp), row.stack_high) << row.name;
        EXPECT_EQ(w.read32(sp + 4), row.stack_low) << row.name;
    }
}

TEST(LiveGenerator, SingleResultsReplaceOnlyTheLowWordOfTheirSlot) {
    // Results of single conversions and square roots land in f2's low word; the slot's high word stays,
    // whether f2's register holds all of the slot (f2 is also moved as a double) or only singles.
    // a0 = 3 (high word 1), f2 = 0x12345678 above 2.0f, f4 = 16.0f, f8 = 0.5.
    const uint32_t two = std::bit_cast<uint32_t>(2.0f), four = std::bit_cast<uint32_t>(4.0f);
    struct Row {
        const char* name;
        std::vector<std::string> code;
        uint64_t f2;
    };
    // Moves of f2 as a double before and after make its register hold the whole slot, so the
    // single result has to be merged below 0x12345678. The last row uses f2 only as singles. In
    // the cvt.s.l row a0 is 4294967299, which a float rounds to 4294967296; a conversion that took
    // just the low word would give 3.0.
    const Row rows[] = {
        {"sqrt.s from another FPR",
         {"mov.d $f2, $f2", "sqrt.s $f2, $f4", "mov.d $f2, $f2"},
         0x1234567800000000ull | four},
        {"cvt.s.w of a copied word",
         {"mov.d $f2, $f2", "mtc1 $a0, $f6", "cvt.s.w $f2, $f6", "mov.d $f2, $f2"},
         0x1234567800000000ull | std::bit_cast<uint32_t>(3.0f)},
        {"cvt.s.l of a copied doubleword",
         {"mov.d $f2, $f2", "dmtc1 $a0, $f6", "cvt.s.l $f2, $f6", "mov.d $f2, $f2"},
         0x1234567800000000ull | std::bit_cast<uint32_t>(4294967299.0f)},
        {"cvt.s.d of another FPR",
         {"mov.d $f2, $f2", "cvt.s.d $f2, $f8", "mov.d $f2, $f2"},
         0x1234567800000000ull | std::bit_cast<uint32_t>(0.5f)},
        {"sqrt.s of itself, singles only", {"sqrt.s $f2, $f2", "mov.s $f2, $f2"}, 0x1234567800000000ull | 0x3FB504F3},
    };
    for (const Row& row : rows) {
        std::string source = "f:\n";
        for (const std::string& line : row.code) source += "  " + line + "\n";
        source += "  jr $ra\n  nop\n";
        auto run = compile(source, {"f"});
        ASSERT_TRUE(run->world.code.good) << row.name;
        LiveWorld& w = run->world;
        w.ctx.r4 = 0x0000000100000003ull;
        w.ctx.f2.u64 = 0x1234567800000000ull | two;
        w.ctx.f4.u64 = std::bit_cast<uint32_t>(16.0f);
        w.ctx.f8.u64 = std::bit_cast<uint64_t>(0.5);
        w.call(0);
        EXPECT_EQ(w.ctx.f2.u64, row.f2) << row.name;
    }
}

TEST(LiveGenerator, WhatCodeBeforeASelectLeftHoldsAfterIt) {
    // Only a select's branch jumps to its label, so the code after it goes on with what the code
    // before left: a word result not yet sign-extended, an FPR that is a copy of a GPR, a stack word.
    // a1 = 0x40000000, so a1 + a1 is negative as a word.
    struct Row {
        const char* name;
        std::vector<std::string> after;  // after the select
        uint64_t v1;
        uint32_t stack;  // the word at sp after the call
    };
    // 0x40000000 is also the float 2.0. In the third row add.s makes f8 4.0, 0x40800000, so the
    // second mtc1 has to be carried out; were it dropped as a repeat of the first, the stack would
    // get 0x40800000. In the second row f8 still equals a1 and the repeat changes nothing.
    const Row rows[] = {
        {"a word sum read whole", {"daddu $v1, $a2, $zero"}, 0xFFFFFFFF80000000ull, 0},
        {"the copy moved again", {"mtc1 $a1, $f8", "swc1 $f8, 0($sp)", "move $v1, $zero"}, 0, 0x40000000},
        {"the copy moved again after the FPR changed",
         {"add.s $f8, $f8, $f8", "mtc1 $a1, $f8", "swc1 $f8, 0($sp)", "move $v1, $zero"},
         0,
         0x40000000},
        {"the stack word loaded back", {"lw $v1, 4($sp)"}, 0x40000000, 0},
    };
    for (const Row& row : rows) {
        // The part before the select leaves the three kinds of state at once: a2 = 0x80000000 as a
        // word, f8 copied from a1, and the word at sp + 4. The branch, li and move form the
        // select, with 1 when f4 < f6 and 0 otherwise.
        std::string source =
            "f:\n  addu $a2, $a1, $a1\n  mtc1 $a1, $f8\n  sw $a1, 4($sp)\n  c.lt.s $f4, $f6\n  nop\n"
            "  bc1t next\n  li $v0, 1\n  move $v0, $zero\nnext:\n";
        for (const std::string& line : row.after) source += "  " + line + "\n";
        source += "  jr $ra\n  nop\n";
        auto run = compile(source, {"f"});
        ASSERT_TRUE(run->world.code.good) << row.name;
        LiveWorld& w = run->world;
        for (const bool set : {true, false}) {
            const uint32_t sp = static_cast<uint32_t>(w.ctx.r29);
            // Cleared before each run because both conditions use the same stack. The word at sp +
            // 4 needs no clearing, as f stores it itself.
            w.write32(sp, 0);
            w.ctx.r5 = 0x40000000;
            w.ctx.f4.u32l = std::bit_cast<uint32_t>(set ? 1.0f : 2.0f);
            w.ctx.f6.u32l = std::bit_cast<uint32_t>(1.5f);
            w.call(0);
            EXPECT_EQ(w.ctx.r2, set ? 1u : 0u) << row.name;
            EXPECT_EQ(w.ctx.r3, row.v1) << row.name;
            // a2 also has to reach the context sign-extended when no instruction after the select
            // reads it.
            EXPECT_EQ(w.ctx.r6, 0xFFFFFFFF80000000ull) << row.name;
            EXPECT_EQ(w.read32(sp), row.stack) << row.name;
        }
    }
}

// An x86 scalar compare sets the zero flag for unordered operands as well as for equal ones, so
// the generated test has to look at the parity flag too. Comparing a register with itself is no
// shortcut to true, since it is false for a NaN.
TEST(LiveGenerator, EqualityComparisonsAreFalseForNans) {
    // c.eq is ordered: a NaN equals nothing, not even itself. f2 and f4 as singles or doubles.
    struct Row {
        const char* name;
        const char* compare;
        uint64_t f2, f4;
        uint64_t v0;
    };
    const uint64_t nan_s = 0x7FC00000, one_s = std::bit_cast<uint32_t>(1.5f);
    const uint64_t nan_d = 0x7FF8000000000000ull, one_d = std::bit_cast<uint64_t>(1.5);
    const Row rows[] = {
        {"a single with itself", "c.eq.s $f2, $f2", one_s, 0, 1},
        {"a NaN single with itself", "c.eq.s $f2, $f2", nan_s, 0, 0},
        {"a NaN double with itself", "c.eq.d $f2, $f2", nan_d, 0, 0},
        {"a double with itself", "c.eq.d $f2, $f2", one_d, 0, 1},
        {"two equal singles", "c.eq.s $f2, $f4", one_s, one_s, 1},
        {"two NaN singles", "c.eq.s $f2, $f4", nan_s, nan_s, 0},
    };
    for (const Row& row : rows) {
        // The compare is followed by a select that turns the condition into 1 or 0 in v0, so the
        // condition is tested in the way it is consumed by a branch.
        auto run = compile(fmt::format("f:\n  {}\n  nop\n  bc1t next\n  li $v0, 1\n  move $v0, $zero\nnext:\n  jr $ra\n"
                                       "  nop\n",
                                       row.compare),
                           {"f"});
        ASSERT_TRUE(run->world.code.good) << row.name;
        LiveWorld& w = run->world;
        w.ctx.f2.u64 = row.f2;
        w.ctx.f4.u64 = row.f4;
        w.call(0);
        EXPECT_EQ(w.ctx.r2, row.v0) << row.name;
    }
}

// Drives the generator directly, without MIPS source, because labels placed twice and names shared
// by two functions are easier to state as emitter calls.
TEST(LiveGenerator, LabelsBelongToTheirFunctionAndKeepTheirFirstPlace) {
    LiveGenerator g(2, recording_config());
    SymbolContext context;
    InstrFields f;  // rs = 0
    auto set_v0 = [&](uint16_t value) { emit_set_v0(g, value); };
    // Function 0: a goto before its label, then "x" placed twice; a later goto reaches the first "x".
    g.emit_function_start("a", 0);
    g.emit_goto("x");
    set_v0(99);
    g.emit_label("x");
    set_v0(1);
    g.emit_label("y");
    // Opens a block that runs when the condition holds; with rs = 0 it compares zero with zero, so
    // the return inside is skipped and control goes on after emit_branch_close, to the second "x".
    g.emit_branch_condition(
        {BinaryOpKind::NotEqual, {UnaryOpKind::Copy, UnaryOpKind::Copy}, {OperandKind::Rs, OperandKind::Zero}},
        f);  // rs = 0: never taken
    g.emit_return(context, 0);
    g.emit_branch_close();
    g.emit_label("x");
    set_v0(2);
    g.emit_return(context, 0);
    g.emit_function_end();
    // Function 1: its own "x".
    g.emit_function_start("b", 1);
    // If names were shared between functions, this would jump into function 0 and v0 would not be
    // 3; if the goto fell through, the 98 is overwritten by the label's code in any case.
    g.emit_goto("x");
    set_v0(98);
    g.emit_label("x");
    set_v0(3);
    g.emit_return(context, 1);
    g.emit_function_end();
    LiveCompiledCode code = g.finish();
    ASSERT_TRUE(code.good);
    LiveWorld w;
    // Sequence in function 0: the goto passes over 99, the first "x" sets 1, the block is not
    // entered, and the second "x" sets 2. The code object is held in the test itself and has to
    // outlive these calls.
    code.function_entries[0](w.rdram(), &w.ctx);
    EXPECT_EQ(w.ctx.r2, 2u) << "falls from the first x through to the second";
    code.function_entries[1](w.rdram(), &w.ctx);
    EXPECT_EQ(w.ctx.r2, 3u);
}

TEST(LiveGenerator, DeadCodeAfterAJumpGivesWayToTheLabelOnlyWhenNothingRefersToIt) {
    // Each function jumps over code no way reaches to the label right after it. In "a" the dead code
    // calls "b", whose body is placed later: that call must keep its bytes, or placing "b" would patch
    // its target into whatever code took its place.
    LiveGenerator g(2, recording_config());
    SymbolContext context;
    auto set_v0 = [&](uint16_t value) { emit_set_v0(g, value); };
    g.emit_function_start("a", 0);
    g.emit_goto("x");
    // Refers to function 1 before it has been started. The call cannot be reached, but its target
    // is still to be filled in when "b" is placed.
    g.emit_call_local_function(context, 1);
    g.emit_label("x");
    // Two writes, of which only the second shows in v0, put some code right where the dead call
    // would have been overwritten; a target patched into these bytes would spoil them.
    set_v0(0x1234);
    set_v0(0x4321);
    g.emit_return(context, 0);
    g.emit_function_end();
    g.emit_function_start("b", 1);
    g.emit_goto("x");
    // Dead code that nothing refers to, in contrast to the call in "a", so the label after it may
    // take its place.
    set_v0(98);
    g.emit_label("x");
    set_v0(7);
    g.emit_return(context, 1);
    g.emit_function_end();
    LiveCompiledCode code = g.finish();
    ASSERT_TRUE(code.good);
    LiveWorld w;
    code.function_entries[0](w.rdram(), &w.ctx);
    EXPECT_EQ(w.ctx.r2, 0x4321u);
    code.function_entries[1](w.rdram(), &w.ctx);
    EXPECT_EQ(w.ctx.r2, 7u);
}

// Each row makes one unsupported or inconsistent request. The emitters return normally and the
// failure shows in what finish gives: good is false, there is no code, and the entry list is
// empty.
TEST(LiveGenerator, FailuresYieldNoCode) {
    const InstrFields none;
    InstrFields to_v0;
    to_v0.rt = 2;
    InstrFields lo16;
    // Relocation types by their MIPS ELF numbers: 5 is HI16 and 6 is LO16. hi16 starts as a copy,
    // so both write to rt = 2.
    lo16.reloc_type = 6;
    lo16.rt = 2;
    InstrFields hi16 = lo16;
    hi16.reloc_type = 5;
    struct Row {
        const char* name;
        std::function<void(LiveGenerator&, const SymbolContext&)> body;
    };
    const Row rows[] = {
        {"a call by name", [](LiveGenerator& g, const SymbolContext&) { g.emit_call_by_name("static_0_80001000"); }},
        {"a goto whose label is never placed", [](LiveGenerator& g, const SymbolContext&) { g.emit_goto("L_1"); }},
        {"a call of a function never started",
         [](LiveGenerator& g, const SymbolContext& c) { g.emit_call_local_function(c, 1); }},
        {"a syscall without a handler", [](LiveGenerator& g, const SymbolContext&) { g.emit_syscall(0x80001000); }},
        {"AlwaysTrue",
         [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_binary_op({BinaryOpKind::AlwaysTrue, OperandKind::FpCondition}, none);
         }},
        {"a high-word operand",
         [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_unary_op({UnaryOpKind::Copy, OperandKind::Rt, OperandKind::HighWordFs}, lo16);
         }},
        {"two word operands",
         [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_unary_op({UnaryOpKind::Copy, OperandKind::WordFd, OperandKind::WordFs}, none);
         }},
        {"a HI16 relocation on an addition",
         [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_binary_op({BinaryOpKind::Add32, OperandKind::Rt, {}, {OperandKind::Rs, OperandKind::ImmSigned16}},
                              hi16);
         }},
        {"a LO16 relocation on lui",
         [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_unary_op({UnaryOpKind::UpperImmediate, OperandKind::Rt, OperandKind::ImmUnsigned16}, lo16);
         }},
        {"a block opened inside a block",
         [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_branch_condition({}, none);
             g.emit_branch_condition({}, none);
             g.emit_branch_close();
         }},
        {"a block closed that was never opened", [](LiveGenerator& g, const SymbolContext&) { g.emit_branch_close(); }},
        {"a transform that qualifies nothing",
         [&](LiveGenerator& g, const SymbolContext&) {
             g.emit_unary_op({UnaryOpKind::MaskShift5, OperandKind::Rt, OperandKind::Rs}, to_v0);
         }},
    };
    for (const Row& row : rows) {
        LiveGeneratorConfig config = recording_config();
        // Removed for every row, since one of them needs a syscall to have nowhere to go; the
        // other rows emit no syscall and do not depend on it.
        config.syscall_handler = nullptr;
        LiveGenerator g(2, config);
        SymbolContext context;
        // Start, return and end are the same around each body. The generator is made for two
        // functions, so in the row that calls function 1 the index is within range and what is
        // missing is the function itself.
        g.emit_function_start("f", 0);
        row.body(g, context);
        g.emit_return(context, 0);
        g.emit_function_end();
        const LiveCompiledCode code = g.finish();
        EXPECT_FALSE(code.good) << row.name;
        EXPECT_EQ(code.code, nullptr) << row.name;
        EXPECT_TRUE(code.function_entries.empty()) << row.name;
    }
}

// f calls g, and g's jalr asks get_function and gets a host function that throws. A C++ exception
// can pass a frame only if the unwinder has information about it, so both generated frames need
// theirs; without it the process would be terminated.
TEST(LiveGenerator, ExceptionsUnwindThroughGeneratedCode) {
    // The runtime ends an emulated thread by throwing from below its code; generated functions on the
    // way (here two, one calling the other, then a looked-up host function) must let it pass and leave
    // the host's registers as they were.
    LiveGeneratorConfig config = recording_config();
    // The address asked for is ignored, so t9 needs no value. The lookup itself returns normally,
    // and the throw happens in the function it hands back, below the generated frames.
    config.get_function = [](int32_t) -> TranslatedFunction* {
        return [](uint8_t*, RegisterContext*) { throw std::runtime_error("thread ended"); };
    };
    auto run =
        compile("f:\n  jal g\n  nop\n  jr $ra\n  nop\ng:\n  jalr $t9\n  nop\n  jr $ra\n  nop\n", {"f", "g"}, config);
    // volatile makes the check read the variable again after the catch instead of letting the
    // compiler assume its value.
    volatile uint64_t kept = 0x1234;
    // Repeats the call in the same world, so the code is also entered again after an exception has
    // cut through it.
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW(run->world.call(0), std::runtime_error);
        EXPECT_EQ(kept, 0x1234u);
    }
}

// A null code pointer alone does not mean failure: with no functions finish gives good as true and
// no code, so callers have to tell the two apart by good.
TEST(LiveGenerator, AModuleWithoutFunctionsIsGoodAndEmpty) {
    LiveGenerator g(0, recording_config());
    const LiveCompiledCode code = g.finish();
    EXPECT_TRUE(code.good);
    EXPECT_EQ(code.code, nullptr);
}

TEST(LiveGenerator, BoundCallThunkPassesItsValue) {
    // Static, so that the lambda can use it without a capture; with one it would no longer convert
    // to a function pointer.
    static uint64_t seen = 0;
    // The bound value is wider than 32 bits, so a thunk that carried only a word would lose the
    // top. With r4 = 1 the sum is 0x1234567891, and a null rdram would add 1000, which shows that
    // the two ordinary arguments arrive along with the bound one.
    BoundCallThunk thunk = make_bound_call_thunk(
        [](uint8_t* rdram, RegisterContext* ctx, uint64_t bound) { seen = bound + ctx->r4 + (rdram ? 0 : 1000); },
        0x1234567890ull);
    ASSERT_NE(thunk.entry, nullptr);
    LiveWorld w;
    w.ctx.r4 = 1;
    thunk.entry(w.rdram(), &w.ctx);
    EXPECT_EQ(seen, 0x1234567891ull);
    // Releases the thunk by hand and clears both pointers, so entry may not be called after this.
    thunk.free();
    EXPECT_EQ(thunk.code, nullptr);
    EXPECT_EQ(thunk.entry, nullptr);
}

}  // namespace
}  // namespace N64Kiln
