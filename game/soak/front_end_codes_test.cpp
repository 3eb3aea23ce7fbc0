// The cartridge's progress codes: the code that the soak's front-end scenario types on the password
// page is the one the game's encoder writes for its campaign position with the cartridge's alphabet
// and mixing, and the game's decoder takes it back to that position. And the options page as a loaded
// save finds it: the texts the load writes by their places in the page's list are the page's own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "match/progress_code.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/screens.hpp"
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

// A save record loaded over the options page: the computers' help, the pickups and the free
// ammunition show the record's values in the texts beside their lines, and nothing after the list
// changes.
TEST(CartridgeCodes, ALoadedSaveWritesTheOptionsPagesOwnTexts) {
    const std::vector<uint8_t> image = testing::make_cartridge();
    testing::GameWorld w;
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4) kiln::write32(w.rdram, at, image_word(image, at));
    w.fake(kSndSetVolumePair, "snd_set_volume_pair");
    w.fake(kMusicSetVolume, "music_set_volume");
    const uint32_t list = w.u32(frontend::kSoundScreen + 4);
    uint32_t end = list;
    while (kiln::read8(w.rdram, end) != 0) end += 16;
    std::vector<uint32_t> after;
    for (uint32_t at = end; at < end + 64; at += 4) after.push_back(w.u32(at));
    auto label_beside = [&](const char* line) {
        for (uint32_t e = list; e < end; e += 16)
            if (kiln::read8(w.rdram, e) == 4 && testing::read_text(w.rdram, w.u32(e + 8)) == line)
                return testing::read_text(w.rdram, w.u32(e + 16 + 8));
        return std::string("no line ") + line;
    };
    kiln::write8(w.rdram, match_ui::kSaveBuffer + 5, 2);   // hard
    kiln::write8(w.rdram, match_ui::kSaveBuffer + 60, 0);  // pickups off
    kiln::write8(w.rdram, match_ui::kSaveBuffer + 61, 1);  // free ammunition on
    w.call(save_apply);
    EXPECT_EQ(label_beside("HELP"), "HARD");
    EXPECT_EQ(label_beside("PICKUPS"), "OFF");
    EXPECT_EQ(label_beside("FREE AMMO"), "ON");
    std::vector<uint32_t> now;
    for (uint32_t at = end; at < end + 64; at += 4) now.push_back(w.u32(at));
    EXPECT_EQ(now, after) << "the load wrote past the page's list";
}

}  // namespace
}  // namespace game
