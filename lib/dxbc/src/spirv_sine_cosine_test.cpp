// Both forms of sineCosine: they validate, the polynomial keeps NoContraction on exactly its accumulating
// steps, and the polynomial's values, run by a small interpreter of the instructions it writes, match the
// host's sine and cosine.
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <spirv/unified1/GLSL.std.450.h>

#include "dxbc/spirv_builder.hpp"
#include "dxbc/testing/spirv_tools.hpp"

namespace {

using dxbc_testing::SpirvInstruction;

// The assembled module together with the id under which an interpreter run can look up the
// computed vector.
struct SineCosineModule {
    SpirvWordBuffer words;
    uint32_t result = 0;  // the (sin, cos) vector
};

// A compute entry point that stores sineCosine(x) into a private variable; x is a constant patched to
// the value under test.
SineCosineModule build(float x, bool builtIn) {
    SpirvBuilder b(0x00010600);
    b.requireCapability(spv::CapabilityShader);
    b.declareMemoryModel(spv::AddressingModelLogical, spv::MemoryModelGLSL450);
    const uint32_t voidType = b.voidTypeId();
    const uint32_t f32 = b.floatTypeId(32);
    const uint32_t vec2 = b.vectorTypeId(f32, 2);
    const uint32_t out = b.declareVariable(b.pointerTypeId(vec2, spv::StorageClassPrivate), spv::StorageClassPrivate);
    // The constant is created without its value, so the function code is written the same way for
    // any x.
    const uint32_t xConst = b.patchableConst(f32);
    const uint32_t main = b.takeId();
    b.writeFunctionStart(voidType, main, b.functionTypeId(voidType, {}), spv::FunctionControlMaskNone);
    b.opLabel(b.takeId());
    SineCosineModule m;
    m.result = b.sineCosine(xConst, builtIn);
    b.opStore(out, m.result);
    b.opReturn();
    b.writeFunctionEnd();
    b.declareEntryPoint(main, spv::ExecutionModelGLCompute, "main");
    b.declareExecutionModeLocalSize(main, 1, 1, 1);
    // The value goes in as raw bits, which keeps the sign of -0.0. It has to be patched before
    // assemble so that the finished words contain it.
    const uint32_t bits[] = {std::bit_cast<uint32_t>(x)};
    b.patchConstant(xConst, bits);
    m.words = b.assemble();
    return m;
}

// Runs the straight-line code of the module's function for the instructions sineCosine writes.
class Interpreter {
public:
    // One pass in module order is enough, because SPIR-V places constants ahead of functions and
    // the code has no branches. Everything before the first label that is not a constant, such as
    // types and decorations, is skipped.
    explicit Interpreter(const std::vector<uint32_t>& words) {
        for (const SpirvInstruction& i : dxbc_testing::split_spirv(words)) {
            if (i.op == spv::OpConstant) {
                values_[i.operands[1]] = {i.operands[2]};
            } else if (i.op == spv::OpConstantComposite) {
                std::vector<uint32_t> v;
                // Takes the first word of each constituent, so a composite must be built from
                // 32-bit scalars that were recorded earlier; at throws for an unknown id.
                for (size_t k = 2; k < i.operands.size(); ++k) v.push_back(values_.at(i.operands[k])[0]);
                values_[i.operands[1]] = v;
            } else if (i.op == spv::OpLabel) {
                running_ = true;
            } else if (running_) {
                step(i);
            }
        }
    }

    std::vector<uint32_t> value(uint32_t id) const { return values_.at(id); }

private:
    static float f(uint32_t bits) { return std::bit_cast<float>(bits); }
    static uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }
    // Reads the first word behind operand k, so instructions are evaluated as scalars.
    uint32_t in(const SpirvInstruction& i, size_t k) const { return values_.at(i.operands[k])[0]; }

    // Evaluates one instruction and stores its result as raw 32-bit words under its id. Booleans
    // are stored as 0 or 1, which lets the logical comparison and the select work on plain words.
    void step(const SpirvInstruction& i) {
        // These have no result id, so they must leave before operands[1] is read.
        if (i.op == spv::OpStore || i.op == spv::OpReturn || i.op == spv::OpFunctionEnd) return;
        const uint32_t id = i.operands[1];
        uint32_t r = 0;
        switch (i.op) {
            case spv::OpFMul:
                r = bits(f(in(i, 2)) * f(in(i, 3)));
                break;
            case spv::OpFAdd:
                r = bits(f(in(i, 2)) + f(in(i, 3)));
                break;
            case spv::OpFSub:
                r = bits(f(in(i, 2)) - f(in(i, 3)));
                break;
            case spv::OpFNegate:
                // Flips only the sign bit, so 0.0 becomes -0.0, as a float negation should.
                r = in(i, 2) ^ 0x80000000u;
                break;
            case spv::OpConvertFToU:
                // The cast drops the fraction, 2.7 becoming 2. It is defined only for values that
                // fit once truncated, so a negative input of -1 or below must not get here.
                r = static_cast<uint32_t>(f(in(i, 2)));
                break;
            case spv::OpBitcast:
                r = in(i, 2);
                break;
            case spv::OpBitwiseAnd:
                r = in(i, 2) & in(i, 3);
                break;
            case spv::OpIAdd:
                r = in(i, 2) + in(i, 3);
                break;
            case spv::OpIEqual:
                r = in(i, 2) == in(i, 3);
                break;
            case spv::OpINotEqual:
                r = in(i, 2) != in(i, 3);
                break;
            case spv::OpSLessThan:
                // The signed view makes any word with its top bit set less than zero, including
                // 0x80000000, the bits of -0.0.
                r = static_cast<int32_t>(in(i, 2)) < static_cast<int32_t>(in(i, 3));
                break;
            case spv::OpLogicalNotEqual:
                r = in(i, 2) != in(i, 3);
                break;
            case spv::OpSelect:
                r = in(i, 2) ? in(i, 3) : in(i, 4);
                break;
            case spv::OpCompositeConstruct:
                // The one two-word result; it returns early because the store after the switch
                // would cut it down to a single word.
                values_[id] = {in(i, 2), in(i, 3)};
                return;
            case spv::OpExtInst:
                r = ext(i);
                break;
            default:
                // An instruction the interpreter does not know stops the test instead of yielding
                // a wrong value, so a new opcode in sineCosine needs a case here.
                throw std::runtime_error("interpreter: unexpected opcode " + std::to_string(i.op));
        }
        values_[id] = {r};
    }

    // Operand 3 is the GLSL.std.450 instruction number and the arguments start at operand 4. Fma
    // rounds once, as std::fma does, so it is not the same as a multiply followed by an add.
    uint32_t ext(const SpirvInstruction& i) const {
        switch (i.operands[3]) {
            case GLSLstd450FAbs:
                return in(i, 4) & 0x7FFFFFFFu;
            case GLSLstd450Trunc:
                return bits(std::trunc(f(in(i, 4))));
            case GLSLstd450Sqrt:
                return bits(std::sqrt(f(in(i, 4))));
            case GLSLstd450Fma:
                return bits(std::fma(f(in(i, 4)), f(in(i, 5)), f(in(i, 6))));
            default:
                throw std::runtime_error("interpreter: unexpected GLSL.std.450 instruction");
        }
    }

    // Result id to raw words: one for a scalar, one per component for a vector.
    std::map<uint32_t, std::vector<uint32_t>> values_;
    bool running_ = false;
};

// Builds and interprets a new module for each x and returns sine first, then cosine.
std::pair<float, float> evaluate(float x) {
    const SineCosineModule m = build(x, false);
    const std::vector<uint32_t> v = Interpreter(m.words.words()).value(m.result);
    return {std::bit_cast<float>(v.at(0)), std::bit_cast<float>(v.at(1))};
}

TEST(SpirvSineCosine, BothFormsValidate) {
    EXPECT_EQ(dxbc_testing::validate_spirv(build(1.0f, true).words.words()), "");
    EXPECT_EQ(dxbc_testing::validate_spirv(build(1.0f, false).words.words()), "");
}

TEST(SpirvSineCosine, TheBuiltInFormIsSinAndCos) {
    const auto ins = dxbc_testing::split_spirv(build(1.0f, true).words.words());
    std::vector<uint32_t> extended;
    for (const auto& i : ins) {
        if (i.op == spv::OpExtInst) extended.push_back(i.operands[3]);
        // Other instructions contribute 0, which is not the number of NoContraction, so only
        // decorations can fail here.
        EXPECT_NE(i.op == spv::OpDecorate ? i.operands[1] : 0u, static_cast<uint32_t>(spv::DecorationNoContraction));
    }
    EXPECT_EQ(extended, (std::vector<uint32_t>{GLSLstd450Sin, GLSLstd450Cos}));
}

TEST(SpirvSineCosine, NoContractionSitsOnThePolynomialsAccumulatingSteps) {
    const auto ins = dxbc_testing::split_spirv(build(1.0f, false).words.words());
    std::map<uint32_t, uint32_t> constantBits;
    std::set<uint32_t> decorated;
    for (const auto& i : ins) {
        if (i.op == spv::OpConstant) constantBits[i.operands[1]] = i.operands[2];
        if (i.op == spv::OpDecorate && i.operands[1] == spv::DecorationNoContraction) {
            // The insert fails on a repeated id, so decorating the same result twice is caught as
            // well.
            EXPECT_TRUE(decorated.insert(i.operands[0]).second);
        }
    }
    // Returns the result id of the first match, or 0, which SPIR-V never uses as an id. Matchers
    // test the opcode first, since other instructions may have too few operands to index.
    auto find = [&](auto&& match) -> uint32_t {
        for (const auto& i : ins) {
            if (match(i)) return i.operands[1];
        }
        return 0;
    };
    auto isConst = [&](uint32_t id, uint32_t bits) { return constantBits.contains(id) && constantBits[id] == bits; };
    // e = p6 * c7, g = Fma(p4, c5, e), h = Fma(p2, c3, g), i = c1 + h, s = i * y
    const uint32_t e = find([&](const auto& i) { return i.op == spv::OpFMul && isConst(i.operands[3], 0xB8196966); });
    // Each step is found through its constant and the id of the step before. If one is missing,
    // its 0 matches no later operand and the rest of the chain comes out as 0 too.
    const uint32_t g = find([&](const auto& i) {
        return i.op == spv::OpExtInst && i.operands[3] == GLSLstd450Fma && isConst(i.operands[5], 0x3B2335E3) &&
               i.operands[6] == e;
    });
    const uint32_t h = find([&](const auto& i) {
        return i.op == spv::OpExtInst && i.operands[3] == GLSLstd450Fma && isConst(i.operands[5], 0xBDA55DE7) &&
               i.operands[6] == g;
    });
    const uint32_t sum = find(
        [&](const auto& i) { return i.op == spv::OpFAdd && isConst(i.operands[2], 0x3F490FDB) && i.operands[3] == h; });
    const uint32_t s = find([&](const auto& i) { return i.op == spv::OpFMul && i.operands[2] == sum; });
    for (uint32_t id : {e, g, h, sum, s}) EXPECT_NE(id, 0u);
    // Comparing whole sets fails both on a missing decoration and on one placed elsewhere.
    EXPECT_EQ(decorated, (std::set<uint32_t>{e, g, h, sum, s}));
}

TEST(SpirvSineCosine, ThePolynomialFormMatchesTheHost) {
    const float pi = 3.14159265f;
    struct Case {
        float x;
        float sine;
        float cosine;
    };
    // Zero must come out exact, with no tolerance. Since 0.0 equals -0.0 in this comparison, the
    // sign of zero has its own checks further down.
    const Case exact[] = {{0.0f, 0.0f, 1.0f}};
    for (const Case& c : exact) {
        const auto [sine, cosine] = evaluate(c.x);
        EXPECT_EQ(sine, c.sine);
        EXPECT_EQ(cosine, c.cosine);
    }
    const auto [s90, c90] = evaluate(pi / 2);
    EXPECT_NEAR(s90, 1.0f, 1e-6f);
    EXPECT_NEAR(c90, 0.0f, 1e-6f);

    // -0.0 counts as negative through its sign bit.
    EXPECT_TRUE(std::signbit(evaluate(-0.0f).first));
    EXPECT_FALSE(std::signbit(evaluate(0.0f).first));

    double worst = 0;
    // Samples run from -8.00 in steps of 0.07 up to 7.96. They pass from -0.02 to 0.05 and never
    // hit zero.
    for (int step = -800; step <= 800; step += 7) {
        const float x = static_cast<float>(step) / 100.0f;
        const auto [sine, cosine] = evaluate(x);
        // The reference is computed in double from the same float x, so the difference is the
        // error of the float result and not of the host's rounding.
        worst = std::max({worst, std::abs(sine - std::sin(static_cast<double>(x))),
                          std::abs(cosine - std::cos(static_cast<double>(x)))});
        const auto [negSine, negCosine] = evaluate(-x);
        // Compared exactly: negating x may flip the sign of the sine but must not change any other
        // bit of either result.
        EXPECT_EQ(negSine, -sine) << x;
        EXPECT_EQ(negCosine, cosine) << x;
    }
    EXPECT_LT(worst, 2e-6) << "largest error over [-8, 8]";
}

}  // namespace
