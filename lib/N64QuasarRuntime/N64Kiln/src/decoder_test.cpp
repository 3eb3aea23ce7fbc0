// The decoder against GNU objdump (mips:4300, no aliases) on every encoding class and on a million
// random words, and its write flags against a hand table.
#include "N64Kiln/decoder.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace N64Kiln {
namespace {

// Has to equal the --adjust-vma value in the objdump command, because an address in its output is
// turned back into a word index by subtracting this base.
constexpr uint32_t kBase = 0x80000000;

// Matches objdump's no-aliases mode, in which the base encodings are printed.
DecoderOptions no_pseudo_forms() {
    DecoderOptions o;
    o.pseudo_nop = o.pseudo_b = o.pseudo_negu = o.pseudo_beqz = o.pseudo_bnez = false;
    o.pseudo_move = o.pseudo_not = o.pseudo_bal = false;
    return o;
}

// objdump's text for one word, brought to the decoder's conventions: "" for no instruction.
std::string normalise(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    // Text without a tab, such as sync, is a mnemonic with no operands: find returns npos and
    // substr then takes the whole string.
    const std::string mnemonic = text.substr(0, text.find('\t'));
    const std::string operands = text.find('\t') == std::string::npos ? "" : text.substr(text.find('\t') + 1);
    // objdump's catch-alls for words it has no name for, and instructions of other MIPS cores that it
    // accepts on every ISA: the MIPS16 mode switch, the VR4100's wait, and cop0 control moves, which
    // the VR4300's coprocessor 0 does not have.
    if (mnemonic == ".word" || mnemonic == "c0" || mnemonic == "c1" || mnemonic == "c2" || mnemonic == "c3" ||
        mnemonic == "jalx" || mnemonic == "wait" || mnemonic == "cfc0" || mnemonic == "ctc0") {
        // The same empty string that compare_with_objdump uses for a word the decoder rejects, so
        // the two count as equal.
        return "";
    }
    // objdump names an ori from zero "dli" even without aliases.
    if (mnemonic == "dli") {
        // Puts the hidden source register back after the first operand: "dli a0,0x5" becomes "ori
        // a0,zero,0x5".
        const size_t comma = operands.find(',');
        return "ori\t" + operands.substr(0, comma) + ",zero" + operands.substr(comma);
    }
    // Four aliases objdump prints even without aliases: the negations are subtractions from zero.
    static const std::pair<const char*, const char*> kForcedAliases[] = {
        {"neg", "sub"}, {"negu", "subu"}, {"dneg", "dsub"}, {"dnegu", "dsubu"}};
    for (const auto& [alias, base] : kForcedAliases) {
        if (mnemonic == alias) {
            // Turns "negu v1,v0" into "subu v1,zero,v0", with zero as the first source.
            const size_t comma = operands.find(',');
            return std::string(base) + "\t" + operands.substr(0, comma) + ",zero" + operands.substr(comma);
        }
    }
    return text;
}

// Writes the words to a temporary file, disassembles it in one run and returns one text per word
// at the same index. A word for which no line was parsed keeps an empty text. If the pipe cannot
// be opened the result is empty, which the size check in compare_with_objdump reports.
std::vector<std::string> objdump(const std::vector<uint32_t>& words) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("n64kiln_decoder_" + std::to_string(getpid()) + ".bin");
    {
        // The enclosing block ends the stream's life, so the data is flushed and the file closed
        // before objdump opens it.
        std::ofstream out(path, std::ios::binary);
        for (uint32_t w : words) {
            // Writes the high byte first whatever the host's byte order, in agreement with -EB
            // below: 0x24A60010 becomes 24 A6 00 10.
            const char bytes[4] = {static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8),
                                   static_cast<char>(w)};
            out.write(bytes, 4);
        }
    }
    // A raw binary carries no architecture, byte order or load address, so the options have to
    // supply them.
    const std::string command =
        "mips-linux-gnu-objdump -D -b binary -m mips:4300 -EB -M no-aliases "
        "--adjust-vma=0x80000000 '" +
        path.string() + "'";
    std::vector<std::string> texts(words.size());
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[512];
    while (fgets(line, sizeof(line), pipe)) {
        // "80000004:\t3c01ffff \tlui\tat,0xffff"
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        const size_t colon = s.find(":\t");
        // Skips headers and blank lines. A colon, a tab, eight hex digits, a space and a tab make
        // up 12 characters, so a shorter line cannot hold an instruction text.
        if (colon == std::string::npos || s.size() < colon + 12) continue;
        const uint32_t address = static_cast<uint32_t>(std::stoul(s.substr(0, colon), nullptr, 16));
        // 0x80000004 gives index 1. An address below the base wraps to a large unsigned value,
        // which the range check below drops.
        const size_t index = (address - kBase) / 4;
        // The search starts behind the tab that follows the colon, so it finds the one after the
        // hex digits. What follows is mnemonic, tab and operands.
        const size_t text_at = s.find('\t', colon + 2);
        if (index >= texts.size() || text_at == std::string::npos) continue;
        texts[index] = s.substr(text_at + 1);
    }
    // Waits for objdump to end, so the input file is not removed while it is still being read.
    pclose(pipe);
    std::filesystem::remove(path);
    return texts;
}

// Decodes each word at the address objdump saw and compares the two texts. Words that objdump
// cannot name must be rejected by the decoder as well, so reserved bits are tested along with the
// printing.
void compare_with_objdump(const std::vector<uint32_t>& words) {
    const std::vector<std::string> reference = objdump(words);
    // A fatal check, since the loop below indexes reference by the positions in words.
    ASSERT_EQ(reference.size(), words.size());
    const DecoderOptions options = no_pseudo_forms();
    int failures = 0;
    // The limit of 200 keeps the output readable when one wrong table entry affects many words.
    for (size_t i = 0; i < words.size() && failures < 200; ++i) {
        // Branch and jump texts contain absolute targets, so they agree only if both sides use the
        // same address.
        const uint32_t vram = kBase + static_cast<uint32_t>(4 * i);
        const Instruction instr = decode(words[i], vram, options);
        const std::string expected = normalise(reference[i]);
        const std::string actual = instr.is_valid() ? instr.disassemble() : "";
        if (expected != actual) {
            ++failures;
            ADD_FAILURE() << fmt::format("word 0x{:08X}: objdump \"{}\", decoder \"{}\"", words[i], reference[i],
                                         actual);
        }
    }
}

TEST(Decoder, AgreesWithObjdumpOnEveryEncodingClass) {
    // Each primary opcode, SPECIAL function, REGIMM rt, coprocessor rs, FPU format function and cop0
    // function, with all-zero, all-one and mixed fields around it, so that reserved-field checks show.
    std::mt19937 random(7);
    // After zero, all ones and a mix with rs = 5, rt = 6, rd = 7 and sa = 9, the fillers set rd to
    // 1 and then fill sa, rt and rs one at a time. Thus a missing check on a single field is not
    // hidden by another field that is also set.
    const uint32_t fillers[] = {0x00000000, 0x03FFFFFF, 0x00A63A40, 0x00000800, 0x000007C0, 0x001F0000, 0x03E00000};
    std::vector<uint32_t> words;
    // Adds 15 words, seven from the fillers and eight random. The mask keeps the variable bits
    // away from the fixed ones, so the encoding under test stays the same.
    auto add = [&](uint32_t fixed, uint32_t free_mask) {
        for (uint32_t f : fillers) words.push_back(fixed | (f & free_mask));
        for (int k = 0; k < 8; ++k) words.push_back(fixed | (random() & free_mask));
    };
    for (uint32_t op = 0; op < 64; ++op) add(op << 26, 0x03FFFFFF);
    for (uint32_t f = 0; f < 64; ++f) add(f, 0x03FFFFC0);
    for (uint32_t rt = 0; rt < 32; ++rt) add((1u << 26) | (rt << 16), 0x03E0FFFF);
    // Includes opcode 19, for which the decoder has no instructions, so these words must be
    // rejected.
    for (uint32_t cop = 16; cop <= 19; ++cop) {
        for (uint32_t rs = 0; rs < 32; ++rs) add((cop << 26) | (rs << 21), 0x001FFFFF);
        // rs = 8 selects the coprocessor branches. Running through all 32 rt values also covers 4
        // and up, which base_id rejects.
        for (uint32_t rt = 0; rt < 32; ++rt) add((cop << 26) | (8u << 21) | (rt << 16), 0xFFFF);
    }
    for (uint32_t fmt : {16u, 17u, 20u, 21u}) {
        for (uint32_t f = 0; f < 64; ++f) add((17u << 26) | (fmt << 21) | f, 0x001FFFC0);
    }
    // The mask leaves bits 20..6 free although they must be zero for these instructions, so the
    // check inside base_id is exercised.
    for (uint32_t f = 0; f < 64; ++f) add((16u << 26) | (16u << 21) | f, 0x001FFFC0);
    compare_with_objdump(words);
}

TEST(Decoder, AgreesWithObjdumpOnRandomWords) {
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 random(20261218);
    std::vector<uint32_t> words(1u << 20);
    for (uint32_t& w : words) w = random();
    compare_with_objdump(words);
}

// The table lists the expected flags by hand and includes instructions that write elsewhere: to an
// FPR, to hi and lo, or to ra without a field for it. The flags describe a field as a destination,
// so addu reports rd and not rt although both fields hold registers.
TEST(Decoder, WriteFlagsFollowTheRegisterEachInstructionWrites) {
    struct Row {
        const char* name;
        uint32_t word;
        InstrId id;
        bool writes_rd;
        bool writes_rt;
    };
    const Row rows[] = {
        {"addu writes rd", 0x00A63821, InstrId::addu, true, false},
        {"sll writes rd", 0x00063A40, InstrId::sll, true, false},
        {"srav writes rd", 0x00A63807, InstrId::srav, true, false},
        {"mflo writes rd", 0x00003812, InstrId::mflo, true, false},
        {"jalr writes its link register rd", 0x00A0F809, InstrId::jalr, true, false},
        {"addiu writes rt", 0x24A60010, InstrId::addiu, false, true},
        {"lui writes rt", 0x3C061234, InstrId::lui, false, true},
        {"lw writes rt", 0x8CA60004, InstrId::lw, false, true},
        {"sc writes its success flag to rt", 0xE0A60000, InstrId::sc, false, true},
        {"mfc0 writes rt", 0x40066000, InstrId::mfc0, false, true},
        {"mfc1 writes rt", 0x44063000, InstrId::mfc1, false, true},
        {"cfc1 writes rt", 0x4446F800, InstrId::cfc1, false, true},
        {"sw writes nothing", 0xACA60004, InstrId::sw, false, false},
        {"lwc1 writes an FPR, not rt", 0xC4A60004, InstrId::lwc1, false, false},
        {"mtc1 writes an FPR, not rt", 0x44863000, InstrId::mtc1, false, false},
        {"mthi writes hi", 0x00A00011, InstrId::mthi, false, false},
        {"mult writes hi and lo", 0x00A60018, InstrId::mult, false, false},
        {"jr writes nothing", 0x03E00008, InstrId::jr, false, false},
        {"jal writes ra, not a field", 0x0C000010, InstrId::jal, false, false},
        {"bgezal writes ra, not a field", 0x04B10002, InstrId::bgezal, false, false},
        {"beq writes nothing", 0x10A60002, InstrId::beq, false, false},
        {"add.s writes an FPR", 0x46062100, InstrId::add_s, false, false},
    };
    for (const Row& row : rows) {
        // Pseudo forms are off so that the id compared is that of the base encoding.
        const Instruction instr = decode(row.word, kBase, no_pseudo_forms());
        EXPECT_EQ(instr.id, row.id) << row.name;
        EXPECT_EQ(instr.writes_rd(), row.writes_rd) << row.name;
        EXPECT_EQ(instr.writes_rt(), row.writes_rt) << row.name;
    }
}

// Decodes each word twice, once with fresh default options and once through the two-argument
// decode, which is expected to follow the live options. The branch rows have offset 3, so their
// target is 0x80000000 + 4 + 3*4 = 0x80000010.
TEST(Decoder, PseudoFormsFollowTheOptions) {
    struct Row {
        const char* name;
        uint32_t word;
        InstrId with_defaults;  // every pseudo form on
        InstrId live;           // after init_live_decoder_options
        const char* live_text;
    };
    const Row rows[] = {
        {"nop", 0x00000000, InstrId::nop, InstrId::nop, "nop"},
        {"b", 0x10000003, InstrId::b, InstrId::b, "b\t0x80000010"},
        {"negu", 0x00021823, InstrId::negu, InstrId::negu, "negu\tv1,v0"},
        {"beqz", 0x10200003, InstrId::beqz, InstrId::beq, "beq\tat,zero,0x80000010"},
        {"bnez", 0x14200003, InstrId::bnez, InstrId::bne, "bne\tat,zero,0x80000010"},
        {"move from or", 0x00201025, InstrId::move, InstrId::or_, "or\tv0,at,zero"},
        {"move from addu", 0x00201021, InstrId::move, InstrId::addu, "addu\tv0,at,zero"},
        {"not", 0x00201027, InstrId::not_, InstrId::nor, "nor\tv0,at,zero"},
        {"bal", 0x04110003, InstrId::bal, InstrId::bgezal, "bgezal\tzero,0x80000010"},
        {"sll with a shift is no nop", 0x00000040, InstrId::sll, InstrId::sll, "sll\tzero,zero,0x1"},
    };
    DecoderOptions live = DecoderOptions{};
    live.pseudo_beqz = live.pseudo_bnez = live.pseudo_move = live.pseudo_not = live.pseudo_bal = false;
    // Has to run before the loop, whose two-argument calls depend on it. The change lasts for
    // later tests in the same process; the words used in the two tests below give the same results
    // either way.
    init_live_decoder_options();
    for (const Row& row : rows) {
        EXPECT_EQ(decode(row.word, kBase, DecoderOptions{}).id, row.with_defaults) << row.name;
        const Instruction instr = decode(row.word, kBase);
        EXPECT_EQ(instr.id, row.live) << row.name;
        EXPECT_EQ(instr.disassemble(), row.live_text) << row.name;
    }
}

TEST(Decoder, ImmediateTextReplacesTheTargetOrImmediate) {
    EXPECT_EQ(decode(0x10A60003, kBase).disassemble("L_80000010"), "beq\ta1,a2,L_80000010");
    EXPECT_EQ(decode(0x0C000010, kBase).disassemble("0x80000040"), "jal\t0x80000040");
    // The word encodes the offset -4, which gives way to the caller's text while the base register
    // a1 stays.
    EXPECT_EQ(decode(0x8CA6FFFC, kBase).disassemble("%lo(x)"), "lw\ta2,%lo(x)(a1)");
    EXPECT_EQ(decode(0x8CA6FFFC, kBase).disassemble(), "lw\ta2,-4(a1)");
}

TEST(Decoder, BranchTargetsCountFromTheDelaySlot) {
    struct Row {
        const char* name;
        uint32_t word;
        uint32_t vram;
        uint32_t target;
    };
    // The j row sits at the last word of a 256 MB region, so its delay slot at 0x90000000 is
    // already in the next one. Taking the top bits from vram itself would give 0x80000010 and fail
    // there.
    const Row rows[] = {
        {"forward: 0x80001000 + 4 + 3*4", 0x10A60003, 0x80001000, 0x80001010},
        {"backward: 0x80001000 + 4 - 4", 0x1000FFFF, 0x80001000, 0x80001000},
        {"j keeps the delay slot's region", 0x08000004, 0x8FFFFFFC, 0x90000010},
        {"jal index 0x40 in KSEG0", 0x0C000040, 0x80001000, 0x80000100},
        {"bc1t", 0x45010002, 0x80000000, 0x8000000C},
    };
    for (const Row& row : rows) EXPECT_EQ(decode(row.word, row.vram).branch_target(), row.target) << row.name;
}

}  // namespace
}  // namespace N64Kiln
