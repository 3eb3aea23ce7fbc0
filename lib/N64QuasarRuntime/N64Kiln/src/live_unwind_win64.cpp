// Reading prologs, encoding their unwind codes and laying out the function table; the registration
// with the system is in windows/function_table.cpp.
#include "live_unwind_win64.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace N64Kiln::win64_unwind {
namespace {

constexpr uint8_t kRsp = 4;

// Operations of the unwind codes, as the system numbers them.
enum : uint8_t {
    kPushNonvolatile = 0,
    kAllocLarge = 1,
    kAllocSmall = 2,
    kSetFramePointer = 3,
    kSaveXmm128 = 8,
    kSaveXmm128Far = 9,
};

// The displacement of a [rsp + disp] operand whose ModRM byte is at `at` (its SIB byte must be 0x24,
// rsp with no index); 0 bytes when the operand is anything else or runs past `size`.
struct RspOperand {
    size_t length = 0;  // ModRM, SIB and displacement
    int64_t displacement = 0;
};

RspOperand rsp_operand(const uint8_t* code, size_t size, size_t at) {
    if (at + 2 > size) return {};
    const uint8_t mod = code[at] >> 6;
    if ((code[at] & 7) != kRsp || mod == 3 || code[at + 1] != 0x24) return {};
    if (mod == 0) return {2, 0};
    if (mod == 1) {
        if (at + 3 > size) return {};
        return {3, static_cast<int8_t>(code[at + 2])};
    }
    if (at + 6 > size) return {};
    int32_t displacement = 0;
    std::memcpy(&displacement, code + at + 2, 4);
    return {6, displacement};
}

// One instruction of the prolog at `at`; nullopt for anything else, which is where the body starts.
std::optional<PrologStep> read_step(const uint8_t* code, size_t size, size_t at) {
    size_t i = at;
    uint8_t rex = 0;
    if (i < size && (code[i] & 0xF0) == 0x40) rex = code[i++];
    if (i >= size) return std::nullopt;
    const bool rex_w = rex & 8, rex_r = rex & 4, rex_x = rex & 2, rex_b = rex & 1;
    const uint8_t op = code[i++];
    auto step = [&](PrologStepKind kind, size_t length, uint8_t reg, int64_t value) -> std::optional<PrologStep> {
        // A negative or huge amount is no allocation, frame or save the unwinder could undo.
        if (value < 0 || value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        return PrologStep{kind, static_cast<uint32_t>(i + length), reg, static_cast<uint32_t>(value)};
    };
    if (op >= 0x50 && op <= 0x57 && !rex_w && !rex_r && !rex_x) {
        const uint8_t reg = static_cast<uint8_t>((op - 0x50) | (rex_b ? 8 : 0));
        if (reg == kRsp) return std::nullopt;
        return step(PrologStepKind::Push, 0, reg, 0);
    }
    if (rex == 0x48 && (op == 0x83 || op == 0x81) && i < size && code[i] == 0xEC) {  // sub rsp, imm
        const size_t length = op == 0x83 ? 2 : 5;
        if (i + length > size) return std::nullopt;
        int32_t amount = static_cast<int8_t>(code[i + 1]);
        if (op == 0x81) std::memcpy(&amount, code + i + 1, 4);
        return step(PrologStepKind::Allocate, length, 0, amount);
    }
    if (rex_w && !rex_x && i < size && code[i] >> 6 == 3) {
        const uint8_t modrm = code[i];
        // mov reg, rsp in either direction of the encoding.
        if (op == 0x89 && !rex_r && (modrm >> 3 & 7) == kRsp) {
            const uint8_t reg = static_cast<uint8_t>((modrm & 7) | (rex_b ? 8 : 0));
            return step(PrologStepKind::SetFrameRegister, 1, reg, 0);
        }
        if (op == 0x8B && !rex_b && (modrm & 7) == kRsp) {
            const uint8_t reg = static_cast<uint8_t>((modrm >> 3 & 7) | (rex_r ? 8 : 0));
            return step(PrologStepKind::SetFrameRegister, 1, reg, 0);
        }
    }
    if (rex_w && !rex_x && !rex_b && op == 0x8D) {  // lea reg, [rsp + disp]
        const RspOperand operand = rsp_operand(code, size, i);
        if (operand.length == 0) return std::nullopt;
        const uint8_t reg = static_cast<uint8_t>((code[i] >> 3 & 7) | (rex_r ? 8 : 0));
        return step(PrologStepKind::SetFrameRegister, operand.length, reg, operand.displacement);
    }
    if (!rex_w && !rex_x && !rex_b && op == 0x0F && i < size && (code[i] == 0x29 || code[i] == 0x11)) {
        // movaps or movups [rsp + disp], xmm
        const RspOperand operand = rsp_operand(code, size, i + 1);
        if (operand.length == 0) return std::nullopt;
        const uint8_t reg = static_cast<uint8_t>((code[i + 1] >> 3 & 7) | (rex_r ? 8 : 0));
        return step(PrologStepKind::SaveXmm128, 1 + operand.length, reg, operand.displacement);
    }
    return std::nullopt;
}

// One unwind code with its operand slots, in prolog order until encode_unwind_info reverses them.
struct Code {
    uint8_t offset;
    uint8_t op;
    uint8_t info;
    std::vector<uint16_t> slots;
};

// The operand of an allocation or a save: scaled in one slot where it fits, else unscaled in two, low
// half first (the "large" and "far" forms).
std::vector<uint16_t> operand_slots(uint32_t value, uint32_t scale) {
    if (value % scale == 0 && value / scale <= 0xFFFF) return {static_cast<uint16_t>(value / scale)};
    return {static_cast<uint16_t>(value & 0xFFFF), static_cast<uint16_t>(value >> 16)};
}

}  // namespace

std::vector<PrologStep> read_prolog(const uint8_t* code, size_t size) {
    std::vector<PrologStep> steps;
    size_t at = 0;
    while (const std::optional<PrologStep> step = read_step(code, size, at)) {
        steps.push_back(*step);
        at = step->end;
    }
    return steps;
}

UnwindProblem encode_unwind_info(const std::vector<PrologStep>& prolog, std::vector<uint8_t>& out) {
    out.clear();
    std::vector<Code> codes;
    bool saved = false;
    bool framed = false;
    uint8_t frame_register = 0;
    uint8_t frame_offset = 0;
    // Bytes rsp moved down since the frame register was set: the unwinder reads saves relative to the
    // frame register's base (rsp when it was set) once there is one, and relative to rsp otherwise.
    uint64_t below_frame_base = 0;
    uint32_t prolog_size = 0;
    for (const PrologStep& step : prolog) {
        if (step.end > 0xFF) return UnwindProblem::PrologTooLong;
        prolog_size = std::max(prolog_size, step.end);
        const auto offset = static_cast<uint8_t>(step.end);
        switch (step.kind) {
            case PrologStepKind::Push:
                if (saved) return UnwindProblem::SaveOutOfPlace;
                codes.push_back({offset, kPushNonvolatile, static_cast<uint8_t>(step.reg & 15), {}});
                below_frame_base += 8;
                break;
            case PrologStepKind::Allocate: {
                if (saved) return UnwindProblem::SaveOutOfPlace;
                if (step.value % 8 != 0) return UnwindProblem::UnalignedAllocation;
                if (step.value == 0) break;
                below_frame_base += step.value;
                if (step.value <= 128) {
                    codes.push_back({offset, kAllocSmall, static_cast<uint8_t>(step.value / 8 - 1), {}});
                    break;
                }
                std::vector<uint16_t> slots = operand_slots(step.value, 8);
                const auto info = static_cast<uint8_t>(slots.size() - 1);
                codes.push_back({offset, kAllocLarge, info, std::move(slots)});
                break;
            }
            case PrologStepKind::SetFrameRegister:
                if (framed || saved || step.reg == kRsp || step.reg > 15 || step.value % 16 != 0 || step.value > 240) {
                    return UnwindProblem::FrameRegister;
                }
                framed = true;
                frame_register = step.reg;
                frame_offset = static_cast<uint8_t>(step.value / 16);
                below_frame_base = 0;
                codes.push_back({offset, kSetFramePointer, 0, {}});
                break;
            case PrologStepKind::SaveXmm128: {
                saved = true;
                uint32_t from_base = step.value;
                if (framed) {
                    if (step.value < below_frame_base) return UnwindProblem::SaveOutOfPlace;
                    from_base = static_cast<uint32_t>(step.value - below_frame_base);
                }
                std::vector<uint16_t> slots = operand_slots(from_base, 16);
                const uint8_t op = slots.size() == 1 ? kSaveXmm128 : kSaveXmm128Far;
                codes.push_back({offset, op, static_cast<uint8_t>(step.reg & 15), std::move(slots)});
                break;
            }
        }
    }
    size_t slot_count = 0;
    for (const Code& code : codes) slot_count += 1 + code.slots.size();
    if (slot_count > 0xFF) return UnwindProblem::PrologTooLong;

    out.push_back(1);  // version 1, no flags
    out.push_back(static_cast<uint8_t>(prolog_size));
    out.push_back(static_cast<uint8_t>(slot_count));
    out.push_back(static_cast<uint8_t>(frame_register | frame_offset << 4));
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        out.push_back(code->offset);
        out.push_back(static_cast<uint8_t>(code->op | code->info << 4));
        for (uint16_t slot : code->slots) {
            out.push_back(static_cast<uint8_t>(slot & 0xFF));
            out.push_back(static_cast<uint8_t>(slot >> 8));
        }
    }
    // The array of codes always has an even number of slots.
    if (slot_count % 2) out.insert(out.end(), {0, 0});
    return UnwindProblem::None;
}

std::optional<FunctionTable> build_function_table(const uint8_t* code, size_t code_size, std::vector<size_t> starts) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    if (!starts.empty() && starts.back() >= code_size) return std::nullopt;
    if (code_size > std::numeric_limits<uint32_t>::max() - 3) return std::nullopt;
    FunctionTable table;
    table.unwind_info_offset = static_cast<uint32_t>((code_size + 3) & ~size_t{3});
    std::vector<uint32_t> placed;  // offsets of the distinct UNWIND_INFOs in `unwind_info` (in practice one)
    std::vector<uint8_t> info;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : code_size;
        if (encode_unwind_info(read_prolog(code + begin, end - begin), info) != UnwindProblem::None) {
            return std::nullopt;
        }
        const auto same = [&](uint32_t at) {
            return table.unwind_info.size() - at >= info.size() &&
                   std::equal(info.begin(), info.end(), table.unwind_info.begin() + at);
        };
        auto found = std::find_if(placed.begin(), placed.end(), same);
        if (found == placed.end()) {
            // Every UNWIND_INFO is a multiple of 4 bytes long, so each one stays aligned as it must be.
            found = placed.insert(placed.end(), static_cast<uint32_t>(table.unwind_info.size()));
            table.unwind_info.insert(table.unwind_info.end(), info.begin(), info.end());
        }
        table.functions.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end), *found});
    }
    if (uint64_t{table.unwind_info_offset} + table.unwind_info.size() > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    for (RuntimeFunction& function : table.functions) function.unwind_info += table.unwind_info_offset;
    return table;
}

}  // namespace N64Kiln::win64_unwind
