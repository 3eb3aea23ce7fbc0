// Arbitrary script blocks, as a damaged or modded cartridge may hold them, decoded command by command
// as the sequence loader skips over scripts: no block may crash the decoder, every length must stay
// within the command's bytes, and nothing outside the operand registers may change.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"
#include "screens/sequence_decode.hpp"

namespace {

using namespace game::seq;

constexpr uint32_t kBlock = 0x80400000;
constexpr uint32_t kMaxBlock = 4096;
// The stretch of RDRAM that holds every operand register, watched for stray writes.
constexpr uint32_t kWatchStart = 0x803A6600;
constexpr uint32_t kWatchEnd = 0x803A7100;
constexpr uint8_t kPattern = 0xA5;

struct Register {
    uint32_t addr;
    uint32_t width;
};
constexpr std::array<Register, 27> kRegisters = {{
    {kOpcode, 1},   {kWait, 2}, {kByte, 1},   {kAngle, 2}, {kAnglePresent, 1}, {kSecond, 2}, {kSecondPresent, 1},
    {kX, 4},        {kY, 4},    {kZ, 4},      {kP1, 1},    {kP2, 1},           {kP3, 1},     {kV1, 1},
    {kV2, 1},       {kV3, 1},   {kScalar, 4}, {kRed, 1},   {kGreen, 1},        {kBlue, 1},   {kAlpha, 1},
    {kDuration, 4}, {kU1, 2},   {kU2, 2},     {kT, 4},     {kText, 4},         {kW, 2},
}};

bool is_register_byte(uint32_t a) {
    return std::any_of(kRegisters.begin(), kRegisters.end(),
                       [a](const Register& r) { return a >= r.addr && a < r.addr + r.width; });
}

struct World {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    World() {
        for (uint32_t a = kWatchStart; a < kWatchEnd; ++a) kiln::write8(rdram, a, kPattern);
        // Divisors as the image may hold them, zero and negative ones included.
        const float divisors[] = {2.0f, -4.0f, 0.0f, 16.0f, 1e-30f, 64.0f, 10.0f, -0.0f, 256.0f, 1000.0f, 50.0f};
        for (uint32_t i = 0; i < 11; ++i) kiln::writef32(rdram, kScalePosX + 4 * i, divisors[i]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    uint8_t* rdram = world.rdram;
    if (size < 2) return 0;
    const auto type = static_cast<uint16_t>((data[0] << 8) | data[1]);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size - 2, kMaxBlock));
    // The block, then zeros: the first zero past it ends any text.
    for (uint32_t i = 0; i < n + 32; ++i) kiln::write8(rdram, kBlock + i, i < n ? data[2 + i] : 0);

    uint32_t p = kBlock;
    while (p < kBlock + n) {
        world.ctx.reset();
        const uint32_t length = kiln::call_u32(rdram, world.ctx, game::script_decode, {p, type});
        if (length > 0xFFFF) std::abort();
        if (kiln::read8(rdram, kOpcode) != kiln::read8(rdram, p)) std::abort();
        if (length == 0) break;
        // No command reaches more than its 15 bytes past the block's end, where a zero stops every text.
        if (p + length > kBlock + n + 15) std::abort();
        p += length;
    }
    for (uint32_t i = 0; i < n; ++i)
        if (kiln::read8(rdram, kBlock + i) != data[2 + i]) std::abort();
    for (uint32_t a = kWatchStart; a < kWatchEnd; ++a)
        if (!is_register_byte(a) && kiln::read8(rdram, a) != kPattern) std::abort();
    return 0;
}
