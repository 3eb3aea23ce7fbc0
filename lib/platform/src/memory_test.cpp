/*
 * Exercises reserving, protecting and releasing memory with real accesses. The fixture reserves 4
 * GB and opens up the first 512 MB, leaving the rest inaccessible. Accesses that must fault run as
 * death tests, so the crash happens in a child process and the test goes on.
 */
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace {

constexpr size_t kReserved = size_t{1} << 32;  // 4 GB of address space
constexpr size_t kUsable = size_t{512} << 20;  // the first 512 MB are memory

// The volatile access keeps the compiler from dropping a write whose result is not used.
void poke(uint8_t* p, uint8_t value) { *static_cast<volatile uint8_t*>(p) = value; }
uint8_t peek(const uint8_t* p) { return *static_cast<const volatile uint8_t*>(p); }

class Reservation : public ::testing::Test {
protected:
    void SetUp() override {
        // This style runs the test again from its start in a fresh process, so SetUp makes a new
        // reservation there as well.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        base_ = static_cast<uint8_t*>(platform::reserve_memory(kReserved));
        ASSERT_NE(base_, nullptr);
        ASSERT_TRUE(platform::protect_memory(base_, kUsable, platform::Protection::read_write));
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, and base_ is null if the
        // reservation did.
        if (base_) {
            EXPECT_TRUE(platform::release_memory(base_, kReserved));
        }
    }
    uint8_t* base_ = nullptr;
};

TEST(PageSize, IsAPowerOfTwoOfAtLeast4K) {
    const size_t size = platform::page_size();
    EXPECT_GE(size, 4096u);
    // A power of two has a single bit set: 4096 & 4095 is 0, while 6144 & 6143 is 4096.
    EXPECT_EQ(size & (size - 1), 0u);
}

TEST_F(Reservation, BothEndsOfTheUsablePartHoldWhatIsWritten) {
    EXPECT_EQ(peek(base_), 0);  // fresh pages read as zero
    poke(base_, 0x5A);
    poke(base_ + kUsable - 1, 0xA5);
    EXPECT_EQ(peek(base_), 0x5A);
    EXPECT_EQ(peek(base_ + kUsable - 1), 0xA5);
}

TEST_F(Reservation, AccessBeyondTheUsablePartFaults) {
    EXPECT_DEATH(poke(base_ + kUsable, 1), "");
    EXPECT_DEATH((void)peek(base_ + kUsable), "");
    EXPECT_DEATH(poke(base_ + kReserved - 1, 1), "");
}

TEST_F(Reservation, ProtectionChangesTakeEffect) {
    const size_t page = platform::page_size();
    // A page well inside the usable part, so that both neighbours are writable and can be checked
    // at the end.
    uint8_t* p = base_ + 16 * page;
    poke(p, 7);

    ASSERT_TRUE(platform::protect_memory(p, page, platform::Protection::read));
    EXPECT_EQ(peek(p), 7);
    EXPECT_DEATH(poke(p, 8), "");

    ASSERT_TRUE(platform::protect_memory(p, page, platform::Protection::none));
    EXPECT_DEATH((void)peek(p), "");

    ASSERT_TRUE(platform::protect_memory(p, page, platform::Protection::read_write));
    EXPECT_EQ(peek(p), 7);  // content survives protection changes
    poke(p, 9);
    EXPECT_EQ(peek(p), 9);
    // Neighbouring pages were never affected.
    poke(p + page, 1);
    // The last byte of the page before p.
    poke(p - 1, 1);
}

TEST_F(Reservation, ExecutablePagesRunCode) {
    const size_t page = platform::page_size();
    uint8_t* code = base_ + 32 * page;
    // x86-64: mov eax, 42; ret
    const uint8_t body[] = {0xB8, 42, 0, 0, 0, 0xC3};
    // The code is copied in while the page is still writable, since read_execute takes write
    // access away.
    std::memcpy(code, body, sizeof body);
    ASSERT_TRUE(platform::protect_memory(code, page, platform::Protection::read_execute));
    int (*function)() = nullptr;
    std::memcpy(&function, &code, sizeof function);
    EXPECT_EQ(function(), 42);
}

TEST_F(Reservation, MisalignedProtectionFails) {
    // mprotect wants an address on a page boundary, and base_ + 1 is not one.
    EXPECT_FALSE(platform::protect_memory(base_ + 1, 16, platform::Protection::read));
}

TEST(ReserveMemory, ImpossibleSizeGivesNull) {
    // The value is 0xFFFFFFFFFFFF0000 with a 64-bit size_t. Being a multiple of 64 KB, it does not
    // wrap to zero when rounded up to whole pages, so the request fails for its size.
    EXPECT_EQ(platform::reserve_memory(~size_t{0} & ~size_t{0xFFFF}), nullptr);
}

}  // namespace
