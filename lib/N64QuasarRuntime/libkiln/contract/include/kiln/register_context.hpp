// The register context and the function type of translated code: the part of the translated-code
// contract that needs nothing but these definitions. The OS emulation, which sits below the runtime
// core, builds its game-facing entries on it; the function table and its lookup are in kiln/recomp.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

using gpr = uint64_t;

// Layout is a memory interface with generated code and separately compiled mod libraries: 544 bytes.
// A single-precision value in an even register uses the low 4 bytes of its slot.
union fpr {
    double d;
    float fl;
    uint32_t u32l;
    uint64_t u64;
};

struct RegisterContext {
    gpr r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15;
    gpr r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, r30, r31;
    fpr f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15;
    fpr f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31;
    uint64_t hi, lo;
    uint32_t* f_odd;
    uint32_t status_reg;
    uint8_t mips3_float_mode;
    uint8_t padding_[3];

    gpr* gprs() { return &r0; }
    fpr* fprs() { return &f0; }
};

static_assert(sizeof(RegisterContext) == 544);
static_assert(offsetof(RegisterContext, f0) == 256);
static_assert(offsetof(RegisterContext, hi) == 512);
static_assert(offsetof(RegisterContext, f_odd) == 528);
static_assert(offsetof(RegisterContext, status_reg) == 536);
static_assert(offsetof(RegisterContext, mips3_float_mode) == 540);

using TranslatedFunction = void(uint8_t* rdram, RegisterContext* ctx);
