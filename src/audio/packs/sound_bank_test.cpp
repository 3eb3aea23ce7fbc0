/*
 * Checks bank detection and slot lookup on a synthetic ROM. The tests start from an intact image
 * and spoil one thing per case, so a rejection points to a single check.
 */
#include "audio/sound_bank.hpp"

#include <gtest/gtest.h>

#include "audio/testing/sound_roms.hpp"

namespace audio {
namespace {

constexpr size_t kBank = kSoundBankRomOffset;

TEST(SoundBank, TheBankTestNeedsTheSizeTheMagicAndSeventySixSlots) {
    const std::vector<uint8_t> good = testing::make_game_sound_rom();
    // One byte short still holds the magic and slot count, so only the size test can refuse it;
    // the next image shows that the limit itself is accepted.
    std::vector<uint8_t> short_image(good.begin(), good.begin() + 0x593A27);
    std::vector<uint8_t> exact(good.begin(), good.begin() + 0x593A28);
    std::vector<uint8_t> magic = good;
    // Index 14 is the magic's last character, so a comparison that stopped early would miss this
    // change.
    magic[kBank + 14] = '3';
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        bool bank;
    } rows[] = {
        {"the synthetic image", good, true},     {"0x593A27 bytes, magic in place", short_image, false},
        {"exactly 0x593A28 bytes", exact, true}, {"75 slots", testing::make_game_sound_rom({.slot_count = 75}), false},
        {"another magic", magic, false},         {"empty", {}, false},
    };
    for (const auto& row : rows) EXPECT_EQ(has_sound_bank(row.image), row.bank) << row.name;
}

TEST(SoundBank, SlotsLeadToTheirRecords) {
    const std::vector<uint8_t> rom = testing::make_game_sound_rom();
    // The first and last slots plus two between. For slot 40 the wave table is expected at 0x360 +
    // 800 = 0x680 from the bank's start.
    for (uint32_t slot : {0u, 1u, 40u, 75u}) {
        const std::optional<BankSlot> found = locate_bank_slot(rom, slot);
        // Must be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(found) << slot;
        EXPECT_EQ(found->wave_table, kBank + 0x360 + 20 * slot);
        EXPECT_EQ(found->book, kBank + 0x950 + 136 * slot);
        EXPECT_EQ(found->key_byte, kBank + testing::kGameKeyBytes + slot);
        EXPECT_EQ(found->loop.has_value(), testing::game_slot_loops(slot)) << slot;
        EXPECT_TRUE(is_replaceable_book(rom, found->book));
        EXPECT_EQ(read_be32(rom, found->wave_table + kWaveLengthField), 576u) << "64 frames of 9 bytes";
    }
    // 76 is the first number past the last slot, 75.
    EXPECT_FALSE(locate_bank_slot(rom, 76));
    // A codebook of the wrong shape doesn't stop the slot from being found; only
    // is_replaceable_book turns it down.
    const std::vector<uint8_t> odd_book = testing::make_game_sound_rom({.bad_book_slot = 7});
    EXPECT_FALSE(is_replaceable_book(odd_book, locate_bank_slot(odd_book, 7)->book));
}

// A patch may have moved any offset: a record that would leave the image is no slot at all.
TEST(SoundBank, OffsetsLeadingOutOfTheImageFindNoSlot) {
    const std::vector<uint8_t> good = testing::make_game_sound_rom();
    const size_t table = kBank + 0x360 + 20 * 5;
    // A value of `good.size() - kBank - n` starts a record n bytes before the image's end, too few
    // for its size. In the last row the key bytes start 5 before the end, so slot 5's byte is the
    // first one outside.
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } rows[] = {
        {"wave list past the end", kBank + kBankWaveListField, 0xFFFFFF00u},
        {"wave table past the end", kBank + testing::kGameWaveList + 4 * 5, 0xFFFFFFF0u},
        {"wave table straddling the end", kBank + testing::kGameWaveList + 4 * 5,
         static_cast<uint32_t>(good.size() - kBank - 10)},
        {"codebook past the end", table + kWaveBookField, static_cast<uint32_t>(good.size() - kBank - 100)},
        {"loop record past the end", table + kWaveLoopField, static_cast<uint32_t>(good.size() - kBank - 40)},
        {"key bytes past the end", kBank + kBankKeyBytesField, static_cast<uint32_t>(good.size() - kBank - 5)},
    };
    for (const auto& row : rows) {
        // A fresh copy per row keeps an earlier row's bad offset from causing this row's
        // rejection.
        std::vector<uint8_t> rom = good;
        write_be32(rom, row.at, row.value);
        EXPECT_FALSE(locate_bank_slot(rom, 5)) << row.name;
    }
}

}  // namespace
}  // namespace audio
