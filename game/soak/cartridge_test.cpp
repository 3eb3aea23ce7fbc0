// The synthetic cartridge's records as the game's own routines take them in.
#include "testing/cartridge.hpp"

#include <gtest/gtest.h>

#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "sound/api.hpp"
#include "sound/sound_records.hpp"

namespace game {
namespace {

uint32_t rom_u32(const std::vector<uint8_t>& image, uint32_t at) {
    return static_cast<uint32_t>(image[at]) << 24 | static_cast<uint32_t>(image[at + 1]) << 16 |
           static_cast<uint32_t>(image[at + 2]) << 8 | image[at + 3];
}

TEST(Cartridge, EverySoundOfTheInstalledEffectSetPlaysASampleOfTheEffectsBank) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // The set as the game loads it, then installed by the game's routine, which turns its offsets into
    // addresses in place.
    for (uint32_t at = 0; at < 0x1000; at += 4)
        kiln::write32(rdram, game_sound::kEffectSet + at, rom_u32(image, kEffectSetRom + at));
    kiln::call(rdram, ctx, snd_effect_set_install, {game_sound::kEffectSet});
    const uint32_t waves = rom_u32(image, kSfxBankRom + sound::bank::kCount);
    const uint32_t instruments = kiln::read32(rdram, game_sound::kEffectSet + sound::fxset::kInstruments);
    const uint32_t sounds = kiln::read32(rdram, game_sound::kEffectSet + sound::fxset::kCount);
    ASSERT_EQ(sounds, kEffectSounds);
    // The cartridge's sounds all play instrument 0.
    EXPECT_LT(kiln::read16(rdram, instruments), waves);
}

}  // namespace
}  // namespace game
