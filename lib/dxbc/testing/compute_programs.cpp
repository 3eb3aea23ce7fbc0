// Synthetic compute programs shaped like the frame-generation shaders: a block of declarations, then image
// loads and samples, arithmetic on temporaries and constant-buffer values, structured control flow,
// relative indexing and typed UAV stores.
#include <bit>

#include "dxbc/testing/assembler.hpp"

namespace dxbc_testing {

namespace {

using T = DxbcOperandType;
using O = DxbcOpcode;

// Both the declared number of temporaries and the bound for the random register picks, so the two
// cannot drift apart.
constexpr uint32_t kTemps = 8;

// xorshift32: a fixed sequence per seed, independent of the standard library.
struct Random {
    // Must not be zero, since the shifts and xors would then give zero for ever.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1, and n must not be zero. Each call advances the shared state, so adding or
    // removing a draw changes the rest of the program for a given seed.
    uint32_t below(uint32_t n) { return next() % n; }
};

Operand temp(uint32_t index) { return reg(T::Temp, {imm_index(index)}); }

// These declarations set the limits that the generators below rely on: four constant-buffer
// entries, three textures, one sampler, one UAV and kTemps temporaries. Widening a random range
// there needs the matching declaration widened here.
void declarations(Program& p) {
    p.add(op(O::DclGlobalFlags, {}));
    p.add(op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(4)}).swizzle(0, 1, 2, 3)}));
    p.add(op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}));
    for (uint32_t t = 0; t < 3; ++t) {
        Instruction dcl = op(O::DclResource, {reg(T::Resource, {imm_index(t)})}, {0x5555});
        // The dimension goes into the opcode token's control bits, which start at bit 11, while
        // 0x5555 follows as a word of its own.
        dcl.controls = static_cast<uint32_t>(DxbcResourceDim::Texture2D) << 11;
        p.add(dcl);
    }
    Instruction uav = op(O::DclUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)})}, {0x5555});
    uav.controls = static_cast<uint32_t>(DxbcResourceDim::Texture2D) << 11;
    p.add(uav);
    p.add(op(O::DclInput, {reg(T::InputThreadId).mask(0x3)}));
    p.add(op(O::DclTemps, {}, {kTemps}));
    p.add(op(O::DclIndexableTemp, {}, {0, 4, 4}));
    p.add(op(O::DclThreadGroup, {}, {8, 8, 1}));
    std::vector<uint32_t> icb;
    // Sixteen rows of four floats, 0, 1/64 and so on up to 63/64. These are exact in a float, and
    // the bit cast keeps their pattern instead of converting them to integers.
    for (uint32_t i = 0; i < 16 * 4; ++i) icb.push_back(std::bit_cast<uint32_t>(static_cast<float>(i) / 64.0f));
    p.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, icb));
}

// Draws 3, 4 and 5 share the default case, so about half of the sources are plain swizzled
// temporaries.
Operand source(Random& r) {
    switch (r.below(6)) {
        case 0:
            return reg(T::ConstantBuffer, {imm_index(0), imm_index(r.below(4))}).swizzle(0, 1, 2, 3);
        case 1:
            return imm32x4(0x3F800000, 0x3F000000, 0x3E800000, 0);
        case 2:
            return temp(r.below(kTemps)).select(r.below(4)).modifier(r.below(4));
        default:
            return temp(r.below(kTemps)).swizzle(r.below(4), r.below(4), r.below(4), r.below(4));
    }
}

void arithmetic(Program& p, Random& r) {
    // The mask runs from 1 to 15, so the instruction writes at least one component.
    const Operand dst = temp(r.below(kTemps)).mask(1 + r.below(15));
    switch (r.below(8)) {
        case 0:
            p.add(op(O::Mov, {dst, source(r)}));
            break;
        case 1:
            // Elements of a braced list are evaluated left to right, so the first source takes its
            // draws before the second.
            p.add(op(O::Add, {dst, source(r), source(r)}));
            break;
        case 2:
            p.add(op(O::Mul, {dst, source(r), source(r)}));
            break;
        case 3:
            p.add(op(O::Mad, {dst, source(r), source(r), source(r)}));
            break;
        case 4:
            p.add(op(O::Max, {dst, source(r), source(r)}));
            break;
        case 5:
            // A dot product yields one value, so it goes to x of a register drawn for this case
            // instead of dst.
            p.add(op(O::Dp3, {temp(r.below(kTemps)).mask(0x1), source(r), source(r)}));
            break;
        case 6: {
            // A lookup in the immediate constant buffer through a register.
            const Operand icb = reg(T::ImmediateConstantBuffer, {imm_rel_index(1, temp(0).select(0))});
            // swizzle changes its object, so a copy of the const operand is taken first.
            p.add(op(O::IAdd, {dst, Operand(icb).swizzle(0, 1, 2, 3), imm32(1)}));
            break;
        }
        default: {
            // The first index names the indexable array as an immediate; the second is purely
            // relative and takes the element from a component of r1.
            const Operand x = reg(T::IndexableTemp, {imm_index(0), rel_index(temp(1).select(r.below(4)))});
            p.add(op(O::Mov, {dst, Operand(x).swizzle(0, 1, 2, 3)}));
            break;
        }
    }
}

void texture(Program& p, Random& r) {
    const Operand dst = temp(r.below(kTemps)).mask(0xF);
    const Operand resource = reg(T::Resource, {imm_index(r.below(3))}).swizzle(0, 1, 2, 3);
    if (r.below(2) == 0) {
        p.add(op(O::Ld, {dst, temp(r.below(kTemps)).swizzle(0, 1, 2, 2), resource}));
    } else {
        Instruction sample = op(O::SampleL, {dst, temp(r.below(kTemps)).swizzle(0, 1, 0, 0), resource,
                                             reg(T::Sampler, {imm_index(0)}), imm32(0)});
        // About a third of the samples carry an extended opcode token, which encode() places
        // between the opcode token and the operands.
        if (r.below(3) == 0) sample.extendedOpcodes = {sample_controls(-1, 1, 0)};
        p.add(sample);
    }
}

}  // namespace

// Emits the declarations, then random instructions with properly nested control flow until the
// target is nearly reached, then the missing ends and a return. The target is approximate, and one
// of 16 or less leaves the body empty.
std::vector<uint32_t> compute_program(uint32_t seed, uint32_t instructions, SharedMemory shared) {
    // Multiplying by a large odd number spreads neighbouring seeds apart; seed 0 starts at state
    // 1.
    Random r{seed * 2654435761u + 1};
    Program p;
    declarations(p);
    const Operand g0 = reg(T::ThreadGroupSharedMemory, {imm_index(0)});
    if (shared == SharedMemory::Used) p.add(op(O::DclThreadGroupSharedMemoryRaw, {g0}, {1024}));
    // Declarations count towards the instructions, as they do in a real shader.
    uint32_t count = 14;
    // An Else replaces its If on this stack. That rules out a second Else for the same construct,
    // while both still close with EndIf.
    std::vector<O> open;  // the control-flow constructs open at this point, innermost last
    // Each open construct still needs an end instruction, so its place is reserved here. With a
    // target of 20 and nothing open, the body grows while count is below 18.
    while (count + open.size() + 2 < instructions) {
        // Of twenty equal picks, ten are arithmetic, four are texture reads, five have a case of
        // their own and 19 is a UAV store. A pick whose condition fails also ends in the store,
        // for example 16 with nothing open.
        const uint32_t pick = r.below(20);
        if (pick < 10) {
            arithmetic(p, r);
        } else if (pick < 14) {
            texture(p, r);
        } else if (pick == 14 && open.size() < 4) {
            Instruction branch = op(O::If, {temp(r.below(kTemps)).select(r.below(4))});
            branch.controls = r.below(2) << 18;  // test for non-zero or zero
            p.add(branch);
            open.push_back(O::If);
        } else if (pick == 15 && open.size() < 4) {
            p.add(op(O::Loop, {}));
            // Placing the conditional break first gives the loop an exit whatever the random body
            // holds.
            p.add(op(O::Breakc, {temp(r.below(kTemps)).select(0)}));
            // Two instructions were added; the shared increment below counts the other one.
            ++count;
            open.push_back(O::Loop);
        } else if (pick == 16 && !open.empty()) {
            p.add(op(open.back() == O::Loop ? O::EndLoop : O::EndIf, {}));
            open.pop_back();
        } else if (pick == 17 && !open.empty() && open.back() == O::If) {
            p.add(op(O::Else, {}));
            open.back() = O::Else;
        } else if (pick == 18 && shared == SharedMemory::Used) {
            // A row of the group's tile written, the group synchronised, a neighbour's word read.
            const uint32_t offset = 16 * r.below(60);
            // The offset is at most 16 * 59 = 944, so the read one row further starts at 960 and
            // stays inside the 1024 bytes declared.
            p.add(op(O::StoreRaw, {Operand(g0).mask(0xF), imm32(offset), temp(r.below(kTemps)).swizzle(0, 1, 2, 3)}));
            p.add(op(O::Sync, {}, {}, 0x800 | 0x1000));
            p.add(op(O::LdRaw, {temp(r.below(kTemps)).mask(0x3), imm32(offset + 16), Operand(g0).swizzle(0, 1, 2, 3)}));
            count += 2;
        } else {
            p.add(op(O::StoreUavTyped,
                     {reg(T::UnorderedAccessView, {imm_index(0)}).mask(0xF), reg(T::InputThreadId).swizzle(0, 1, 1, 1),
                      temp(r.below(kTemps)).swizzle(0, 1, 2, 3)}));
        }
        ++count;
    }
    // Closes the innermost construct first, which keeps the nesting valid.
    while (!open.empty()) {
        p.add(op(open.back() == O::Loop ? O::EndLoop : O::EndIf, {}));
        open.pop_back();
        ++count;
    }
    p.add(op(O::Ret, {}));
    return p.tokens();
}

// The signatures have no elements, but signature_chunk still writes their 8-byte header: a count
// of 0 and the offset 8.
std::vector<uint8_t> compute_container(uint32_t seed, uint32_t instructions, SharedMemory shared) {
    return Container()
        .chunk("ISGN", signature_chunk("ISGN", {}))
        .chunk("OSGN", signature_chunk("OSGN", {}))
        .chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, compute_program(seed, instructions, shared)))
        .build();
}

}  // namespace dxbc_testing
