// The synthetic cartridge's records that the menu's modes read, as the game's own routines take them
// in: the random fractions every computer driver draws.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "system/math_test_world.hpp"
#include "system/random.hpp"
#include "testing/cartridge.hpp"

namespace game {
namespace {

// The code section's data as the runtime's section load leaves it in RDRAM.
void load_code_data(uint8_t* rdram, const std::vector<uint8_t>& image) {
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4) {
        const uint32_t rom = kCodeRom + (at - kGameEntry);
        kiln::write32(rdram, at,
                      static_cast<uint32_t>(image[rom]) << 24 | static_cast<uint32_t>(image[rom + 1]) << 16 |
                          static_cast<uint32_t>(image[rom + 2]) << 8 | image[rom + 3]);
    }
}

// A fraction of the whole range times the scale, as the host computes it: the generator's next state
// taken as unsigned, over 2^32. States at and past 2^31 are the ones the image's correction lifts.
TEST(CartridgeModes, TheRandomFractionsLieInTheUnitIntervalTimesTheScale) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::MathWorld w;
    load_code_data(w.rdram, image);
    struct Case {
        const char* name;
        uint32_t seed;
    };
    constexpr Case kCases[] = {
        {"zero state", 0},
        {"a small state", 1},
        {"the top of the signed range", 0x7FFFFFFF},
        {"a state negative as signed", 0x9E3779B9},
        {"the top of the range", 0xFFFFFFFF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        kiln::write32(w.rdram, kRandomSeed, c.seed);
        const float got = w.call_f12(random_float, 1000.0f);
        const uint32_t state = c.seed * 69069u + 1u;
        const float expected = static_cast<float>(static_cast<double>(state)) / 4294967296.0f * 1000.0f;
        EXPECT_EQ(got, expected);
        EXPECT_GE(got, 0.0f);
        EXPECT_LE(got, 1000.0f);
    }
}

}  // namespace
}  // namespace game
