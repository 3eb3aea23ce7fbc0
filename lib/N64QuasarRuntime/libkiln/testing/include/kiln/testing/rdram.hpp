// Emulated memory and register contexts for tests, set up as the program sets them up.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace kiln::testing {

// An N64 address as registers carry it, sign-extended to 64 bits: the form that transfers between
// RDRAM and the cartridge or save memory take.
constexpr int64_t n64(uint32_t address) { return static_cast<int32_t>(address); }

// Stack pointer of test contexts: near the top of the 512 MB window, far from the console's 8 MB,
// the expansion area and the mod area, with free room above it for stack arguments.
constexpr uint32_t kTestStackPointer = 0x9FF00000u;

// The program's RDRAM: 4 GB of address space reserved with no access, the first 512 MB readable
// and writable (and zero), released when the object goes away.
class TestRdram {
public:
    TestRdram();  // throws std::runtime_error when the reservation fails
    ~TestRdram();
    TestRdram(const TestRdram&) = delete;
    TestRdram& operator=(const TestRdram&) = delete;

    uint8_t* get() const { return base_; }
    operator uint8_t*() const { return base_; }

private:
    uint8_t* base_ = nullptr;
};

// A register context as a new emulated thread gets one: zero, sp set, FR clear (odd singles share
// the even registers' slots). Not copyable: the odd-register base points into the object itself.
class TestContext {
public:
    explicit TestContext(uint32_t sp = kTestStackPointer);
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    RegisterContext* get() { return &ctx_; }
    operator RegisterContext*() { return &ctx_; }
    RegisterContext* operator->() { return &ctx_; }

    // Back to the state right after construction.
    void reset(uint32_t sp = kTestStackPointer);

private:
    RegisterContext ctx_;
};

}  // namespace kiln::testing
