// The pole c / 16384 comes from half the cutoff value; the coefficient table holds its powers, which
// the microcode uses to run eight samples of the recursion at once.
#include "synth/lowpass.hpp"

#include "kiln/gamecode.hpp"

namespace game {

namespace {

constexpr uint32_t kCutoff = 0x00;
constexpr uint32_t kGain = 0x02;
constexpr uint32_t kCoefficients = 0x08;
constexpr uint32_t kFirstBlock = 0x2C;

}  // namespace

[[gnu::noinline, gnu::noipa]] void lib_audio_lowpass_init(uint8_t* rdram, RegisterContext* ctx) {
    const kiln::RecordView section{rdram, kiln::arg_u32(ctx, 0)};
    const auto cutoff = static_cast<int16_t>(section.u16(kCutoff));
    // (v x 16384) >> 15: v halved toward minus infinity.
    const auto c = static_cast<int16_t>((int32_t{cutoff} * 16384) >> 15);
    section.set_u16(kGain, static_cast<uint16_t>(0x4000 - c));
    section.set_u32(kFirstBlock, 1);
    for (uint32_t i = 0; i < 8; ++i) section.set_u16(kCoefficients + 2 * i, 0);
    section.set_u16(kCoefficients + 16, static_cast<uint16_t>(c));
    const double x = static_cast<double>(c) / 16384.0;
    double p = x;
    for (uint32_t i = 9; i < 16; ++i) {
        p = p * x;
        section.set_u16(kCoefficients + 2 * i, static_cast<uint16_t>(kiln::trunc_w(p * 16384.0)));
    }
}

}  // namespace game
