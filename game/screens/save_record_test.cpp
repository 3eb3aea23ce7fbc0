// The save record: packing from the globals and control pages, applying a record back, and the
// record from outside whose values leave the game's ranges.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/testing/plant.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/match_test_world.hpp"

namespace game {
namespace {

using testing::MatchWorld;
using El = testing::ScreenWorld::El;

// Guest address of the record that save_pack fills and save_apply reads. The tests place the step
// at byte 4, the choice at 5, the capped words at 8, 12 and 16, ten bytes per player from 20, and
// the volumes at 62 and 63.
constexpr uint32_t kBuffer = 0x803A61A0;
// Indexed by the button code stored in the record. Code 0 stands for no button, and entries 1 to 9
// must stay in step with kMasks.
constexpr std::array<uint32_t, 10> kLabels = {0,          0x80116E9C, 0x80116EB8, 0x80116E80, 0x80116EF0,
                                              0x80116ED4, 0x80116F0C, 0x80116F28, 0x80116F60, 0x80116F44};
constexpr std::array<uint32_t, 10> kMasks = {0, 0x8000, 0x4000, 0x2000, 0x20, 0x10, 8, 4, 2, 1};

// Each test gets a newly built fixture, so packing in one test cannot leave bytes behind for
// another.
struct SaveRecord : ::testing::Test {
    SaveRecord() {
        // The password's own encoding is tested with the progress codes.
        w.stand_in("progress_code_encode");
        // The control pages' button table pairs each mask with its label, and one odd button.
        for (uint32_t c = 1; c < 10; ++c)
            kiln::testing::plant_words(w.rdram, 0x8011B0D4 + 8 * (c - 1), {kMasks[c], kLabels[c]});
        // The tenth pair's mask is absent from kMasks, so an assignment showing this label has no
        // code to pack.
        kiln::testing::plant_words(w.rdram, 0x8011B0D4 + 8 * 9, {0x0100, 0x80116F7C});
        for (uint32_t p = 0; p < 4; ++p) {
            std::vector<El> elements(26, El{1});
            // Elements 1 to 18 form nine pairs. The second of each pair, kind 10, holds the label
            // of the assigned button in its data word.
            for (uint32_t j = 0; j < 9; ++j) {
                elements[1 + 2 * j] = El{4};
                elements[2 + 2 * j] = El{10};
            }
            pages[p] = w.list(elements);
            kiln::write32(w.rdram, frontend::kControlPages + 0x1C0 * p + 4, pages[p]);
        }
        // A recognisable fill lets a test tell a byte that packing wrote from one it skipped.
        for (uint32_t i = 0; i < 256; i += 4) kiln::write32(w.rdram, kBuffer + i, 0xABABABAB);
        // The whole sound screen, through its option texts at +600 and +632.
        const uint32_t part = w.alloc(16);
        // 44 elements of 16 bytes span 704 bytes, so +632, the data word of element 39, lies
        // inside the list.
        kiln::write32(w.rdram, 0x80119320, w.list(std::vector<El>(44, El{1, 0, 0, 0, part})));
    }
    // Address of the data word of element 2 + 2j. For j = 1 the offset is 16 + 32 + 16 + 8 = 72,
    // which is element 4 at 64 plus 8.
    uint32_t assignment(uint32_t p, uint32_t j) const { return pages[p] + 16 + 32 * j + 16 + 8; }

    MatchWorld w;
    std::array<uint32_t, 4> pages{};
};

TEST_F(SaveRecord, AFreshRecordHoldsItsValuesAndLeavesTheUnwrittenBytes) {
    kiln::write32(w.rdram, 0x80117EB8, 0);
    w.call(save_pack, {0, 0, 0, 50});
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 4), 0);
    EXPECT_EQ(w.u32(kBuffer + 8), 0u);
    EXPECT_EQ(w.u32(kBuffer + 12), 0u);
    EXPECT_EQ(w.u32(kBuffer + 16), 50u);
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 5), 0xAB) << "a choice of 0 leaves its byte";
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 6), 0xAB);
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 7), 0xAB);
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 64), 0);
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 65), 0xAB);
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 255), 0xAB);
    // Read before the later packs, which would add calls and break the count of one.
    const auto encode = w.stand_in("progress_code_encode").calls();
    ASSERT_EQ(encode.size(), 1u);
    EXPECT_EQ(encode[0].args, (std::array<uint32_t, 4>{0, 0, 0, 50}));
    EXPECT_EQ(encode[0].stack_args[0], 0x803A6650u) << "the password text";
    kiln::write32(w.rdram, 0x80117EB8, 4);
    w.call(save_pack, {0, 0, 0, 50});
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 5), 0xAB) << "nor does a choice of 4";
    // Choices 1 to 3 are stored less one, so 3 becomes 2.
    kiln::write32(w.rdram, 0x80117EB8, 3);
    w.call(save_pack, {0, 0, 0, 50});
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 5), 2);
}

TEST_F(SaveRecord, PackingThenApplyingRestoresGlobalsControlsAndSound) {
    kiln::write32(w.rdram, 0x80117EB8, 2);
    kiln::write32(w.rdram, 0x80117EC0, 1);
    kiln::write32(w.rdram, 0x80117EC8, 0);
    kiln::write8(w.rdram, 0x80117ED0, 40);
    kiln::write8(w.rdram, 0x80117ED1, 91);
    for (uint32_t p = 0; p < 4; ++p) {
        kiln::write32(w.rdram, frontend::kPresetOfPlayer + 4 * p, 1 + p);
        // Shifting by player gives each page a different row. Player 3 wraps at j = 7 to code 0,
        // which covers an empty assignment as well.
        for (uint32_t j = 0; j < 9; ++j) kiln::write32(w.rdram, assignment(p, j), kLabels[(p + j) % 10]);
    }
    kiln::write32(w.rdram, assignment(2, 8), 0x80116F7C);
    w.call(save_pack, {33, 819100, 1234, 1275});
    // Nine button codes come first, then the player's preset in the tenth byte, here 1 for player
    // 0.
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, kBuffer + 20, 10),
              (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_EQ(kiln::read8(w.rdram, kBuffer + 20 + 28), 0) << "a button without a code";

    // These values are spoiled after packing, so the checks below pass only if applying writes
    // them back from the record.
    for (uint32_t g : {0x80117EB8u, 0x80117EC0u, 0x80117EC8u, 0x80125548u, 0x8012554Cu, 0x80125550u, 0x80125554u})
        kiln::write32(w.rdram, g, 0x77);
    kiln::write8(w.rdram, 0x80117ED0, 0);
    kiln::write8(w.rdram, 0x80117ED1, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t j = 0; j < 9; ++j) kiln::write32(w.rdram, assignment(p, j), 0x99);
    }
    w.call(save_apply);
    // 33 is the last index of the 34-entry table, so the highest valid step must survive.
    EXPECT_EQ(w.u32(0x80125548), 33u);
    EXPECT_EQ(w.u32(0x80125550), 819100u);
    EXPECT_EQ(w.u32(0x80125554), 1234u);
    EXPECT_EQ(w.u32(0x8012554C), 1275u);
    EXPECT_EQ(w.u32(0x80117EB8), 2u);
    EXPECT_EQ(w.u32(0x80117EC0), 1u);
    EXPECT_EQ(w.u32(0x80117EC8), 0u);
    EXPECT_EQ(kiln::read8(w.rdram, 0x80117ED0), 40);
    EXPECT_EQ(kiln::read8(w.rdram, 0x80117ED1), 91);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(w.u32(frontend::kPresetOfPlayer + 4 * p), 1 + p);
        for (uint32_t j = 0; j < 9; ++j) {
            // Player 2's last button was packed as code 0, so it comes back as no label.
            const uint32_t expected = p == 2 && j == 8 ? 0 : kLabels[(p + j) % 10];
            EXPECT_EQ(w.u32(assignment(p, j)), expected) << p << " " << j;
        }
    }
    const uint32_t list = w.u32(0x80119320);
    EXPECT_EQ(w.u32(list + 560 + 8), 0x80118ECCu) << "the choice's text";
    // The first toggle was packed as 1 and shows the on text. The second was 0 and shows the off
    // text.
    EXPECT_EQ(w.u32(list + 600), 0x80118EDCu);
    EXPECT_EQ(w.u32(list + 632), 0x80118EE0u);
    // Element 28 starts at 432 + 16, and its x is at +2. Volume 40 therefore puts the slider at
    // 68.
    EXPECT_EQ(w.s16(list + 432 + 16 + 2), 40 + 28) << "the effects slider";
    EXPECT_EQ(w.f("snd_set_volume_pair").calls().back().args[1], 40u * 360);
    EXPECT_EQ(w.f("music_set_volume").calls().back().args[0], 91u * 360);
}

TEST_F(SaveRecord, ARecordFromOutsideLoadsEveryValueInRange) {
    kiln::write8(w.rdram, kBuffer + 4, 200);
    kiln::write8(w.rdram, kBuffer + 5, 7);
    // Read as signed this would be -1 and slip under an upper limit, so the expected 819100 also
    // requires an unsigned comparison.
    kiln::write32(w.rdram, kBuffer + 8, 0xFFFFFFFF);
    kiln::write32(w.rdram, kBuffer + 12, 819101);
    kiln::write32(w.rdram, kBuffer + 16, 5000);
    for (uint32_t p = 0; p < 4; ++p) {
        // Codes 10 to 18 all lie past the last label, index 9.
        for (uint32_t j = 0; j < 9; ++j) kiln::write8(w.rdram, kBuffer + 20 + 10 * p + j, static_cast<uint8_t>(10 + j));
        // Presets below and above the range are both expected to load as 2.
        kiln::write8(w.rdram, kBuffer + 20 + 10 * p + 9, p == 0 ? 0 : 9);
    }
    kiln::write8(w.rdram, kBuffer + 62, 255);
    // One above the top volume of 91, while the byte before it tests the largest value a byte can
    // hold.
    kiln::write8(w.rdram, kBuffer + 63, 92);
    w.call(save_apply);
    EXPECT_EQ(w.u32(0x80125548), 0u) << "a step past the 34-entry table";
    // An invalid step or choice falls back to a default, whereas the capped words and volumes are
    // cut to their maximum.
    EXPECT_EQ(w.u32(0x80117EB8), 1u);
    EXPECT_EQ(w.u32(0x80125550), 819100u);
    EXPECT_EQ(w.u32(0x80125554), 819100u);
    EXPECT_EQ(w.u32(0x8012554C), 1275u);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(w.u32(frontend::kPresetOfPlayer + 4 * p), 2u);
        EXPECT_EQ(w.u32(assignment(p, 0)), 0u) << "a code above 9 is no button, player " << p;
    }
    EXPECT_EQ(kiln::read8(w.rdram, 0x80117ED0), 91);
    EXPECT_EQ(kiln::read8(w.rdram, 0x80117ED1), 91);
    EXPECT_EQ(w.f("snd_set_volume_pair").calls().back().args[1], 91u * 360);
}

}  // namespace
}  // namespace game
