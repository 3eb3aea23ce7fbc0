// The synthetic cartridge's records as the game's own routines take them in.
#include "testing/cartridge.hpp"

#include <gtest/gtest.h>

#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"
#include "sound/api.hpp"
#include "sound/music.hpp"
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

TEST(Cartridge, ThePieceTheFrontEndPlaysHasNotesInEveryTrack) {
    using namespace testing::cartridge;
    const std::vector<uint8_t> image = testing::make_cartridge();
    // The title and the menus play piece 5; its AudioRomTable entry lies in the code section's data.
    const uint32_t entry = kCodeRom + (music::kRomTable + 8 * music::kSilencePiece - kCodeVram);
    const uint32_t piece = rom_u32(image, entry) - 0xB0000000u;
    ASSERT_LT(piece, image.size());
    const uint32_t tracks = rom_u32(image, piece + 0x04);
    ASSERT_GT(tracks, 0u);
    for (uint32_t t = 0; t < tracks; ++t) {
        // Each track opens with its 8-byte envelope; a note follows, not the end.
        const uint32_t track = piece + rom_u32(image, piece + 0x40 + 4 * t);
        EXPECT_EQ(image[track], testing::kEnvelopeCmd) << "track " << t;
        EXPECT_LT(image[track + 8], testing::kEnd) << "track " << t;
    }
}

}  // namespace
}  // namespace game
