// The cartridge's progress codes: the code that the soak's front-end scenario types on the password
// page is the one the game's encoder writes for its campaign position with the cartridge's alphabet
// and mixing, and the game's decoder takes it back to that position.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/progress_code.hpp"
#include "testing/cartridge.hpp"
#include "testing/game_world.hpp"
#include "testing/progress_code_fixture.hpp"

namespace game {
namespace {

using namespace testing::cartridge;

constexpr uint32_t kOut = 0x80300100;

uint32_t image_word(const std::vector<uint8_t>& image, uint32_t vram) {
    const uint32_t at = 0x1000 + (vram - kGameEntry);
    return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 | image[at + 3];
}

TEST(CartridgeCodes, TheScenariosCodeIsTheEncodersForItsPositionAndDecodesToIt) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::GameWorld w;
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4) kiln::write32(w.rdram, at, image_word(image, at));
    w.fake(kUiChoice3Text, "menu_difficulty_label_set");
    kiln::write32(w.rdram, kDifficultyWord, 1);
    w.call(progress_code_encode, {kCodeStep, static_cast<uint32_t>(kCodeScores[0]),
                                  static_cast<uint32_t>(kCodeScores[1]), kCodeCounter, kOut});
    const std::string code = testing::read_text(w.rdram, kOut);
    EXPECT_EQ(code, kCodeOfTheStep);
    for (char c : code) EXPECT_NE(kKeypadCharacters.find(c), std::string::npos) << c << " is on no key";
    testing::type_text(w.rdram, code);
    ASSERT_EQ(w.call(progress_code_decode, {testing::kTypedText}), 1u);
    EXPECT_EQ(w.u32(kPendingMissionState), kCodeStep);
    EXPECT_EQ(w.u32(kPendingMissionState + 4), kCodeCounter);
    EXPECT_EQ(w.u32(kPendingMissionState + 8), static_cast<uint32_t>(kCodeScores[0]));
    EXPECT_EQ(w.u32(kPendingMissionState + 12), static_cast<uint32_t>(kCodeScores[1]));
}

}  // namespace
}  // namespace game
