// The Windows unwind tables, read back with a decoder of the unwind format written here from its
// documentation: hand-assembled prologs against tables of expected codes, the refusals, the function
// table's layout, and the generator's own frame under the Win64 convention, emitted by asmjit, run, and
// unwound from inside by an unwinder of the documented rules.
#include "live_unwind_win64.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <asmjit/x86.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "live_registers.hpp"

namespace N64Kiln::win64_unwind {
namespace {

const char* const kGprNames[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                   "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};

// One unwind code as the documentation defines it: an operation, its info nibble and, for the
// operations with operand slots, the byte amount they stand for.
struct DecodedCode {
    uint8_t offset = 0;
    uint8_t op = 0;
    uint8_t info = 0;
    uint32_t amount = 0;  // allocation size, or save offset from the frame base

    // The form and its meaning, e.g. "@7 alloc_small 40".
    std::string text() const {
        switch (op) {
            case 0:
                return fmt::format("@{} push {}", offset, kGprNames[info]);
            case 1:
                return fmt::format("@{} alloc_large{} {}", offset, info ? "_unscaled" : "", amount);
            case 2:
                return fmt::format("@{} alloc_small {}", offset, amount);
            case 3:
                return fmt::format("@{} set_fpreg", offset);
            case 8:
                return fmt::format("@{} save_xmm128 xmm{} +{}", offset, info, amount);
            case 9:
                return fmt::format("@{} save_xmm128_far xmm{} +{}", offset, info, amount);
            default:
                return fmt::format("@{} op{}", offset, op);
        }
    }
    // The meaning alone, without the offset and the form: "alloc 40".
    std::string meaning() const {
        switch (op) {
            case 0:
                return fmt::format("push {}", kGprNames[info]);
            case 1:
            case 2:
                return fmt::format("alloc {}", amount);
            case 3:
                return "set_fpreg";
            case 8:
            case 9:
                return fmt::format("save xmm{} +{}", info, amount);
            default:
                return fmt::format("op{}", op);
        }
    }
};

struct DecodedInfo {
    std::string error;  // empty when the bytes follow the format
    uint8_t prolog_size = 0;
    uint8_t frame_register = 0;
    uint32_t frame_offset = 0;  // in bytes
    std::vector<DecodedCode> codes;

    std::string header() const {
        if (frame_register == 0) return fmt::format("prolog {}", prolog_size);
        return fmt::format("prolog {}, frame {} +{}", prolog_size, kGprNames[frame_register], frame_offset);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const DecodedCode& code : codes) out.push_back(code.text());
        return out;
    }
};

DecodedInfo decode(const uint8_t* bytes, size_t size) {
    DecodedInfo info;
    if (size < 4) return {"shorter than its header"};
    if ((bytes[0] & 7) != 1 || (bytes[0] >> 3) != 0) return {fmt::format("version/flags byte {:#x}", bytes[0])};
    info.prolog_size = bytes[1];
    const size_t count = bytes[2];
    info.frame_register = bytes[3] & 15;
    info.frame_offset = (bytes[3] >> 4) * 16u;
    const size_t expected_size = 4 + 2 * (count + count % 2);
    if (size != expected_size) return {fmt::format("{} bytes for {} slots", size, count)};
    auto slot = [&](size_t i) { return static_cast<uint32_t>(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8); };
    for (size_t i = 0; i < count;) {
        DecodedCode code{bytes[4 + 2 * i], static_cast<uint8_t>(bytes[5 + 2 * i] & 15),
                         static_cast<uint8_t>(bytes[5 + 2 * i] >> 4)};
        size_t slots = 1;
        switch (code.op) {
            case 0:
            case 3:
                break;
            case 1:
                slots = code.info ? 3 : 2;
                code.amount = code.info ? (slot(i + 1) | slot(i + 2) << 16) : slot(i + 1) * 8;
                break;
            case 2:
                code.amount = code.info * 8u + 8;
                break;
            case 8:
                slots = 2;
                code.amount = slot(i + 1) * 16;
                break;
            case 9:
                slots = 3;
                code.amount = slot(i + 1) | slot(i + 2) << 16;
                break;
            default:
                return {fmt::format("unexpected operation {}", code.op)};
        }
        if (i + slots > count) return {"a code's operand runs past the count"};
        if (!info.codes.empty() && code.offset > info.codes.back().offset) return {"codes not in reverse order"};
        if (code.offset > info.prolog_size) return {"a code past the prolog"};
        info.codes.push_back(code);
        i += slots;
    }
    return info;
}

DecodedInfo encode_and_decode(const std::vector<uint8_t>& prolog, UnwindProblem& problem) {
    std::vector<uint8_t> bytes;
    problem = encode_unwind_info(read_prolog(prolog.data(), prolog.size()), bytes);
    if (problem != UnwindProblem::None) return {};
    return decode(bytes.data(), bytes.size());
}

TEST(Win64Unwind, PrologsBecomeTheirCodesInReverseOrder) {
    struct Row {
        const char* name;
        std::vector<uint8_t> prolog;
        const char* header;
        std::vector<std::string> codes;
    };
    const Row rows[] = {
        {"pushes, a small allocation, and the body's first instruction left alone",
         {0x53, 0x41, 0x54, 0x48, 0x83, 0xEC, 0x28, /* mov rbx, rdi */ 0x48, 0x89, 0xFB},
         "prolog 7",
         {"@7 alloc_small 40", "@3 push r12", "@1 push rbx"}},
        {"128 bytes are the last small allocation",
         {0x48, 0x81, 0xEC, 0x80, 0x00, 0x00, 0x00},
         "prolog 7",
         {"@7 alloc_small 128"}},
        {"136 bytes take the scaled large form (slot 136 / 8 = 17)",
         {0x48, 0x81, 0xEC, 0x88, 0x00, 0x00, 0x00},
         "prolog 7",
         {"@7 alloc_large 136"}},
        {"a page after a push",
         {0x55, 0x48, 0x81, 0xEC, 0x00, 0x10, 0x00, 0x00},
         "prolog 8",
         {"@8 alloc_large 4096", "@1 push rbp"}},
        {"0x7FFF8 bytes are the largest scaled allocation (slot 0xFFFF)",
         {0x48, 0x81, 0xEC, 0xF8, 0xFF, 0x07, 0x00},
         "prolog 7",
         {"@7 alloc_large 524280"}},
        {"0x80000 bytes need the unscaled form",
         {0x48, 0x81, 0xEC, 0x00, 0x00, 0x08, 0x00},
         "prolog 7",
         {"@7 alloc_large_unscaled 524288"}},
        {"xmm saves after the allocation, a high register by its REX prefix",
         {0x56, 0x48, 0x83, 0xEC, 0x48, /* movaps [rsp+0x20], xmm6 */ 0x0F, 0x29, 0x74, 0x24, 0x20,
          /* movaps [rsp+0x30], xmm15 */ 0x44, 0x0F, 0x29, 0x7C, 0x24, 0x30},
         "prolog 16",
         {"@16 save_xmm128 xmm15 +48", "@10 save_xmm128 xmm6 +32", "@5 alloc_small 72", "@1 push rsi"}},
        {"a save at [rsp] with no displacement, and one by movups",
         {0x48, 0x83, 0xEC, 0x38, /* movaps [rsp], xmm6 */ 0x0F, 0x29, 0x34, 0x24,
          /* movups [rsp+0x10], xmm7 */ 0x0F, 0x11, 0x7C, 0x24, 0x10},
         "prolog 13",
         {"@13 save_xmm128 xmm7 +16", "@8 save_xmm128 xmm6 +0", "@4 alloc_small 56"}},
        {"a save 0x100000 bytes up is past the scaled slot (0x10000 > 0xFFFF)",
         {0x48, 0x81, 0xEC, 0x10, 0x00, 0x10, 0x00, /* movaps [rsp+0x100000], xmm7 */ 0x0F, 0x29, 0xBC, 0x24, 0x00,
          0x00, 0x10, 0x00},
         "prolog 15",
         {"@15 save_xmm128_far xmm7 +1048576", "@7 alloc_large_unscaled 1048592"}},
        {"a save at an offset that is not a multiple of 16 can only be written unscaled",
         {0x48, 0x83, 0xEC, 0x28, /* movups [rsp+8], xmm6 */ 0x0F, 0x11, 0x74, 0x24, 0x08},
         "prolog 9",
         {"@9 save_xmm128_far xmm6 +8", "@4 alloc_small 40"}},
        {"a frame pointer set before the other pushes",
         {0x55, /* mov rbp, rsp */ 0x48, 0x89, 0xE5, 0x53, 0x48, 0x83, 0xEC, 0x20},
         "prolog 9, frame rbp +0",
         {"@9 alloc_small 32", "@5 push rbx", "@4 set_fpreg", "@1 push rbp"}},
        {"a frame pointer inside the allocation; saves count from its base",
         {0x55, 0x48, 0x83, 0xEC, 0x40, /* lea rbp, [rsp+0x20] */ 0x48, 0x8D, 0x6C, 0x24, 0x20,
          /* movaps [rsp+0x10], xmm6 */ 0x0F, 0x29, 0x74, 0x24, 0x10},
         "prolog 15, frame rbp +32",
         {"@15 save_xmm128 xmm6 +16", "@10 set_fpreg", "@5 alloc_small 64", "@1 push rbp"}},
        {"r13 as the frame register, by the other encoding of mov",
         {0x41, 0x55, /* mov r13, rsp */ 0x4C, 0x8B, 0xEC},
         "prolog 5, frame r13 +0",
         {"@5 set_fpreg", "@2 push r13"}},
        {"sub rsp of a negative amount is no allocation and ends the prolog",
         {0x53, 0x48, 0x83, 0xEC, 0xF8},
         "prolog 1",
         {"@1 push rbx"}},
        {"no prolog at all", {0xC3}, "prolog 0", {}},
    };
    for (const Row& row : rows) {
        UnwindProblem problem = UnwindProblem::None;
        const DecodedInfo info = encode_and_decode(row.prolog, problem);
        ASSERT_EQ(problem, UnwindProblem::None) << row.name;
        ASSERT_EQ(info.error, "") << row.name;
        EXPECT_EQ(info.header(), row.header) << row.name;
        EXPECT_EQ(info.texts(), row.codes) << row.name;
    }
}

TEST(Win64Unwind, PrologsTheUnwinderWouldMisreadAreRefused) {
    struct Row {
        const char* name;
        std::vector<uint8_t> prolog;
        UnwindProblem problem;
    };
    std::vector<uint8_t> long_prolog;
    for (int i = 0; i < 64; ++i) long_prolog.insert(long_prolog.end(), {0x48, 0x83, 0xEC, 0x08});  // 256 bytes
    const Row rows[] = {
        {"a save below the frame register's base (frame set before the allocation)",
         {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x20, /* movaps [rsp], xmm6 */ 0x0F, 0x29, 0x34, 0x24},
         UnwindProblem::SaveOutOfPlace},
        {"a push after a save", {0x48, 0x83, 0xEC, 0x20, 0x0F, 0x29, 0x34, 0x24, 0x53}, UnwindProblem::SaveOutOfPlace},
        {"an allocation after a save",
         {0x48, 0x83, 0xEC, 0x20, 0x0F, 0x29, 0x34, 0x24, 0x48, 0x83, 0xEC, 0x10},
         UnwindProblem::SaveOutOfPlace},
        {"a frame register offset that is not a multiple of 16",
         {0x48, 0x83, 0xEC, 0x20, /* lea rbp, [rsp+8] */ 0x48, 0x8D, 0x6C, 0x24, 0x08},
         UnwindProblem::FrameRegister},
        {"a frame register offset past 240",
         {0x48, 0x81, 0xEC, 0x00, 0x02, 0x00, 0x00, /* lea rbp, [rsp+0x100] */ 0x48, 0x8D, 0xAC, 0x24, 0x00, 0x01, 0x00,
          0x00},
         UnwindProblem::FrameRegister},
        {"a second frame register",
         {0x48, 0x89, 0xE5, /* mov rbx, rsp */ 0x48, 0x89, 0xE3},
         UnwindProblem::FrameRegister},
        {"a frame register set after a save",
         {0x48, 0x83, 0xEC, 0x20, 0x0F, 0x29, 0x34, 0x24, 0x48, 0x89, 0xE5},
         UnwindProblem::FrameRegister},
        {"an allocation of 20 bytes", {0x48, 0x83, 0xEC, 0x14}, UnwindProblem::UnalignedAllocation},
        {"a prolog of 256 bytes", long_prolog, UnwindProblem::PrologTooLong},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> bytes{0xAA};
        EXPECT_EQ(encode_unwind_info(read_prolog(row.prolog.data(), row.prolog.size()), bytes), row.problem)
            << row.name;
        EXPECT_TRUE(bytes.empty()) << row.name;
    }
    // One byte shorter, the same prolog is described (63 allocations of 8 in 252 bytes).
    std::vector<uint8_t> bytes;
    ASSERT_EQ(encode_unwind_info(read_prolog(long_prolog.data(), 252), bytes), UnwindProblem::None);
    EXPECT_EQ(decode(bytes.data(), bytes.size()).codes.size(), 63u);
}

TEST(Win64Unwind, TheTableHasOneEntryPerFunctionAndOneInfoPerDistinctProlog) {
    // Three functions, the second with another prolog, 0x53 bytes of code: the unwind data starts at the
    // next multiple of 4, 0x54.
    std::vector<uint8_t> code(0x53, 0xCC);
    const std::vector<uint8_t> shared = {0x53, 0x48, 0x83, 0xEC, 0x20};  // push rbx; sub rsp, 0x20
    const std::vector<uint8_t> other = {0x55, 0x56};                     // push rbp; push rsi
    std::copy(shared.begin(), shared.end(), code.begin());
    std::copy(other.begin(), other.end(), code.begin() + 0x20);
    std::copy(shared.begin(), shared.end(), code.begin() + 0x40);
    const std::optional<FunctionTable> table = build_function_table(code.data(), code.size(), {0x40, 0, 0x20});
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->unwind_info_offset, 0x54u);
    ASSERT_EQ(table->functions.size(), 3u);
    // The first UNWIND_INFO (two codes: 4 + 2 * 2 = 8 bytes) serves the first and last function; the
    // second follows it.
    const uint32_t expected[3][3] = {{0, 0x20, 0x54}, {0x20, 0x40, 0x5C}, {0x40, 0x53, 0x54}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table->functions[i].begin, expected[i][0]) << i;
        EXPECT_EQ(table->functions[i].end, expected[i][1]) << i;
        EXPECT_EQ(table->functions[i].unwind_info, expected[i][2]) << i;
    }
    ASSERT_EQ(table->unwind_info.size(), 16u);
    const DecodedInfo first = decode(table->unwind_info.data(), 8);
    const DecodedInfo second = decode(table->unwind_info.data() + 8, 8);
    EXPECT_EQ(first.texts(), (std::vector<std::string>{"@5 alloc_small 32", "@1 push rbx"}));
    EXPECT_EQ(second.texts(), (std::vector<std::string>{"@2 push rsi", "@1 push rbp"}));

    EXPECT_FALSE(build_function_table(code.data(), code.size(), {0, 0x53}).has_value()) << "a start at the end";
    code[0x20] = 0x48, code[0x21] = 0x83, code[0x22] = 0xEC, code[0x23] = 0x14;  // sub rsp, 20
    EXPECT_FALSE(build_function_table(code.data(), code.size(), {0, 0x20}).has_value()) << "a refused prolog";
    EXPECT_TRUE(build_function_table(code.data(), code.size(), {}).has_value()) << "no functions";
}

// ---- The generator's frame under the Win64 convention, emitted by asmjit.

namespace x86 = asmjit::x86;

// The codes asmjit's own numbers for a frame call for, in prolog order: the frame pointer first when
// it is kept, the other general registers pushed in ascending order, the adjustment, then the xmm
// registers from the extra save area upwards, 16 bytes each.
std::vector<std::string> expected_meanings(const asmjit::FuncFrame& frame) {
    std::vector<std::string> out;
    const uint32_t gprs = frame.savedRegs(asmjit::RegGroup::kGp);
    if (frame.hasPreservedFP()) out.insert(out.end(), {"push rbp", "set_fpreg"});
    for (uint32_t id = 0; id < 16; ++id) {
        if ((gprs >> id & 1) && !(frame.hasPreservedFP() && id == 5))
            out.push_back(fmt::format("push {}", kGprNames[id]));
    }
    if (frame.stackAdjustment()) out.push_back(fmt::format("alloc {}", frame.stackAdjustment()));
    uint32_t slot = frame.extraRegSaveOffset();
    for (uint32_t id = 0; id < 16; ++id) {
        if (frame.savedRegs(asmjit::RegGroup::kVec) >> id & 1) {
            out.push_back(fmt::format("save xmm{} +{}", id, slot));
            slot += 16;
        }
    }
    return {out.rbegin(), out.rend()};
}

std::vector<uint8_t> emitted_prolog(const asmjit::FuncFrame& frame) {
    asmjit::CodeHolder code;
    code.init(asmjit::Environment::host());
    x86::Assembler a(&code);
    a.emitProlog(frame);
    const asmjit::Section* text = code.textSection();
    return {text->data(), text->data() + text->bufferSize()};
}

void start_win64_frame(asmjit::FuncDetail& func, asmjit::FuncFrame& frame) {
    func.init(asmjit::FuncSignatureT<void, void*>(asmjit::CallConvId::kX64Windows), asmjit::Environment::host());
    frame.init(func);
}

TEST(Win64Unwind, AsmjitWin64FramesBecomeTheCodesTheirNumbersCallFor) {
    using asmjit::CallConvId;
    struct Row {
        const char* name;
        void (*configure)(asmjit::FuncDetail&, asmjit::FuncFrame&);
        UnwindProblem problem;
    };
    const Row rows[] = {
        {"the generator's own frame",
         [](asmjit::FuncDetail& func, asmjit::FuncFrame& frame) {
             init_function_frame(func, frame, CallConvId::kX64Windows, asmjit::Environment::host());
         },
         UnwindProblem::None},
        {"high xmm registers and locals past the scaled allocation",
         [](asmjit::FuncDetail& func, asmjit::FuncFrame& frame) {
             start_win64_frame(func, frame);
             frame.addDirtyRegs(x86::rbx, x86::rdi, x86::r15, x86::xmm8, x86::xmm15, x86::xmm6);
             frame.setLocalStackSize(0x90000);
             frame.finalize();
         },
         UnwindProblem::None},
        {"a kept frame pointer without xmm saves",
         [](asmjit::FuncDetail& func, asmjit::FuncFrame& frame) {
             start_win64_frame(func, frame);
             frame.addDirtyRegs(x86::rbx, x86::r12);
             frame.setPreservedFP();
             frame.setLocalStackSize(64);
             frame.finalize();
         },
         UnwindProblem::None},
        {"a kept frame pointer with xmm saves below its base",
         [](asmjit::FuncDetail& func, asmjit::FuncFrame& frame) {
             start_win64_frame(func, frame);
             frame.addDirtyRegs(x86::rbx, x86::xmm6);
             frame.setPreservedFP();
             frame.finalize();
         },
         UnwindProblem::SaveOutOfPlace},
    };
    for (const Row& row : rows) {
        asmjit::FuncDetail func;
        asmjit::FuncFrame frame;
        row.configure(func, frame);
        const std::vector<uint8_t> prolog = emitted_prolog(frame);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(encode_unwind_info(read_prolog(prolog.data(), prolog.size()), bytes), row.problem) << row.name;
        if (row.problem != UnwindProblem::None) continue;
        const DecodedInfo info = decode(bytes.data(), bytes.size());
        ASSERT_EQ(info.error, "") << row.name;
        // The whole prolog is described, and nothing past it.
        EXPECT_EQ(info.prolog_size, prolog.size()) << row.name;
        EXPECT_EQ(info.frame_register, frame.hasPreservedFP() ? 5 : 0) << row.name;
        std::vector<std::string> meanings;
        for (const DecodedCode& code : info.codes) meanings.push_back(code.meaning());
        EXPECT_EQ(meanings, expected_meanings(frame)) << row.name;
    }
}

// ---- Running the generator's Win64 frame and unwinding it from inside.

struct Snapshot {
    uint64_t rsp = 0;  // the body's rsp at a call
    uint64_t pc = 0;   // that call's return address
    std::array<uint8_t, 512> stack{};
};
Snapshot g_snapshot;
uint64_t g_rsp_before_call = 0;

// The frame lies in generated code's stack, never instrumented, so the copy is not either.
__attribute__((no_sanitize("address"))) void copy_stack(uint8_t* out, const uint8_t* from, size_t size) {
    for (size_t i = 0; i < size; ++i) out[i] = from[i];
}

__attribute__((ms_abi)) void capture_frame(uint64_t rsp, uint64_t pc) {
    g_snapshot.rsp = rsp;
    g_snapshot.pc = pc;
    copy_stack(g_snapshot.stack.data(), reinterpret_cast<const uint8_t*>(rsp), g_snapshot.stack.size());
}

struct Context {
    uint64_t rsp = 0;
    uint64_t rip = 0;
    std::array<uint64_t, 16> gpr{};
    std::array<std::array<uint64_t, 2>, 16> xmm{};
};

// The unwinder's rules for a pc past the prolog: every code applies, in order; saves are read from the
// frame base (the frame register less its offset, or rsp); the return address is then at rsp.
Context virtual_unwind(const DecodedInfo& info, Context c) {
    auto read = [](uint64_t address) {
        EXPECT_GE(address, g_snapshot.rsp);
        EXPECT_LE(address + 8, g_snapshot.rsp + g_snapshot.stack.size());
        uint64_t value = 0;
        std::memcpy(&value, g_snapshot.stack.data() + (address - g_snapshot.rsp), 8);
        return value;
    };
    const uint64_t base = info.frame_register ? c.gpr[info.frame_register] - info.frame_offset : c.rsp;
    for (const DecodedCode& code : info.codes) {
        switch (code.op) {
            case 0:
                c.gpr[code.info] = read(c.rsp);
                c.rsp += 8;
                break;
            case 1:
            case 2:
                c.rsp += code.amount;
                break;
            case 3:
                c.rsp = c.gpr[info.frame_register] - info.frame_offset;
                break;
            case 8:
            case 9:
                c.xmm[code.info] = {read(base + code.amount), read(base + code.amount + 8)};
                break;
            default:
                ADD_FAILURE() << code.text();
        }
    }
    c.rip = read(c.rsp);
    c.rsp += 8;
    return c;
}

constexpr uint64_t sentinel(uint32_t id) { return 0x5E47100000000000ull | uint64_t{id} << 8 | id; }

TEST(Win64Unwind, TheGeneratorsWin64FrameUnwindsToItsCallerFromInsideTheBody) {
    // A caller sets every register the generator's Win64 frame saves to a known value and calls a
    // function with that frame. Its body overwrites them all, fills the 32-byte home area as any callee
    // may, and calls out; the table built from its bytes must unwind that point back to the caller:
    // return address, rsp and every saved register.
    asmjit::FuncDetail func;
    asmjit::FuncFrame frame;
    init_function_frame(func, frame, asmjit::CallConvId::kX64Windows, asmjit::Environment::host());
    std::vector<uint32_t> gprs, xmms;
    for (uint32_t id = 0; id < 16; ++id) {
        if (frame.savedRegs(asmjit::RegGroup::kGp) >> id & 1) gprs.push_back(id);
        if (frame.savedRegs(asmjit::RegGroup::kVec) >> id & 1) xmms.push_back(id);
    }
    // Whatever the generated code keeps in a register Win64 callees must preserve is among them: rbx,
    // rbp, rsi, rdi, r12 to r15, xmm6 to xmm15.
    constexpr uint32_t kPreservedGprs = 0xF0E8, kPreservedXmms = 0xFFC0;
    std::vector<x86::Gp> kept_gprs = {kBase, kContext};
    kept_gprs.insert(kept_gprs.end(), std::begin(kCacheRegs), std::end(kCacheRegs));
    for (const x86::Gp& reg : kept_gprs) {
        if (kPreservedGprs >> reg.id() & 1) {
            EXPECT_TRUE(frame.savedRegs(asmjit::RegGroup::kGp) >> reg.id() & 1) << kGprNames[reg.id()];
        }
    }
    for (const x86::Xmm& reg : kFprCacheRegs) {
        if (kPreservedXmms >> reg.id() & 1) {
            EXPECT_TRUE(frame.savedRegs(asmjit::RegGroup::kVec) >> reg.id() & 1) << "xmm" << reg.id();
        }
    }
    static std::array<std::array<uint64_t, 2>, 16> xmm_sentinels;
    for (uint32_t id = 0; id < 16; ++id) xmm_sentinels[id] = {sentinel(id + 16), ~sentinel(id + 16)};

    asmjit::JitRuntime runtime;
    asmjit::CodeHolder code;
    code.init(runtime.environment());
    x86::Assembler a(&code);
    const asmjit::Label framed = a.newLabel(), after_call = a.newLabel(), after_capture = a.newLabel();

    asmjit::FuncDetail caller_func;
    caller_func.init(asmjit::FuncSignatureT<void>(asmjit::CallConvId::kHost), runtime.environment());
    asmjit::FuncFrame caller_frame;
    caller_frame.init(caller_func);
    for (uint32_t id : gprs) caller_frame.addDirtyRegs(x86::gpq(id));
    for (uint32_t id : xmms) caller_frame.addDirtyRegs(x86::xmm(id));
    caller_frame.addDirtyRegs(x86::rax);
    caller_frame.setFuncCalls();
    caller_frame.setLocalStackSize(g_snapshot.stack.size());  // the snapshot reads generated frames only
    caller_frame.finalize();
    a.emitProlog(caller_frame);
    for (uint32_t id : gprs) a.mov(x86::gpq(id), sentinel(id));
    for (uint32_t id : xmms) {
        a.mov(x86::rax, reinterpret_cast<uint64_t>(&xmm_sentinels[id]));
        a.movups(x86::xmm(id), x86::ptr(x86::rax));
    }
    a.mov(x86::rax, reinterpret_cast<uint64_t>(&g_rsp_before_call));
    a.mov(x86::ptr(x86::rax), x86::rsp);
    a.call(framed);
    a.bind(after_call);
    a.emitEpilog(caller_frame);

    a.align(asmjit::AlignMode::kCode, 16);
    a.bind(framed);
    a.emitProlog(frame);
    for (uint32_t id : gprs) a.mov(x86::gpq(id), 0xBAD0 + id);
    for (uint32_t id : xmms) a.xorps(x86::xmm(id), x86::xmm(id));
    for (int32_t home = 0; home < 32; home += 8) a.mov(x86::qword_ptr(x86::rsp, home), -1);
    a.mov(x86::rcx, x86::rsp);
    a.lea(x86::rdx, x86::ptr(after_capture));
    a.mov(x86::rax, reinterpret_cast<uint64_t>(&capture_frame));
    a.call(x86::rax);
    a.bind(after_capture);
    a.emitEpilog(frame);

    void (*run)() = nullptr;
    ASSERT_EQ(runtime.add(&run, &code), asmjit::kErrorOk);
    run();
    const auto* base = reinterpret_cast<const uint8_t*>(run);
    const size_t framed_offset = code.labelOffsetFromBase(framed);

    // Found the way the system finds it: the entry whose range holds the pc, its UNWIND_INFO by offset.
    const std::optional<FunctionTable> table = build_function_table(base, code.codeSize(), {framed_offset});
    ASSERT_TRUE(table.has_value());
    const uint64_t pc = g_snapshot.pc - reinterpret_cast<uint64_t>(base);
    ASSERT_EQ(table->functions.size(), 1u);
    const RuntimeFunction& entry = table->functions[0];
    ASSERT_TRUE(pc >= entry.begin && pc < entry.end);
    const DecodedInfo info =
        decode(table->unwind_info.data() + (entry.unwind_info - table->unwind_info_offset), table->unwind_info.size());
    ASSERT_EQ(info.error, "");
    ASSERT_GE(pc - entry.begin, info.prolog_size);

    Context inside;
    inside.rsp = g_snapshot.rsp;
    inside.rip = g_snapshot.pc;
    for (uint32_t id = 0; id < 16; ++id) inside.gpr[id] = 0xBAD0 + id;
    const Context caller = virtual_unwind(info, inside);
    EXPECT_EQ(caller.rip, reinterpret_cast<uint64_t>(base) + code.labelOffsetFromBase(after_call));
    EXPECT_EQ(caller.rsp, g_rsp_before_call);
    for (uint32_t id : gprs) EXPECT_EQ(caller.gpr[id], sentinel(id)) << kGprNames[id];
    for (uint32_t id : xmms) EXPECT_EQ(caller.xmm[id], xmm_sentinels[id]) << "xmm" << id;
    runtime.release(run);
}

}  // namespace
}  // namespace N64Kiln::win64_unwind
