/*
 * Runs the effect unit's constructor and its delay-line save on emulated RDRAM and checks the
 * records and command words they leave. FxWorld plants a parameter table and a config record, sets
 * up a heap and builds the unit, whose address the constructor leaves in kUnitWord. The first test
 * reads the unit's fields; the second saves near the end of the line and decodes the commands.
 */
#include "audio/effects.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "audio/heap.hpp"
#include "audio/synth_records.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace game::synth;

constexpr uint32_t kUnitWord = 0x80400000;
constexpr uint32_t kConfig = 0x80400100;
constexpr uint32_t kHeap = 0x80400200;
constexpr uint32_t kTable = 0x80400300;
constexpr uint32_t kCommands = 0x80400800;
constexpr uint32_t kRegion = 0x80500000;

struct FxWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    uint32_t unit = 0;

    // A custom table: one section (input tap 0, output tap 480, feedback 0x2000, no chorus, no filter).
    explicit FxWorld(uint32_t length) {
        // Section count and line length in samples come first, then eight words for the one
        // section: 2 + 8 = 10 words.
        const uint32_t words[] = {1, length, 0, 480, 0x2000, 0, 0x4000, 0, 0, 0};
        for (uint32_t i = 0; i < 10; ++i) kiln::write32(rdram, kTable + 4 * i, words[i]);
        kiln::write8(rdram, kConfig + config::kFxType, 6);
        kiln::write32(rdram, kConfig + config::kFxParams, kTable);
        kiln::write32(rdram, kConfig + config::kOutputRate, 22050);
        // The heap has to exist before the constructor is given it. The 0x40000 bytes dirtied next
        // cover the longest line used here, 70000 samples or 140000 bytes.
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x100000});
        // Dirty memory where the delay line will be, to see it cleared.
        for (uint32_t a = kRegion; a < kRegion + 0x40000; a += 4) kiln::write32(rdram, a, 0xEEEEEEEE);
        kiln::call(rdram, ctx, game::lib_synth_fx_new, {kUnitWord, kConfig, kHeap});
        unit = kiln::read32(rdram, kUnitWord);
    }
    uint32_t base() const { return kiln::read32(rdram, unit + 0x14); }
    std::vector<uint32_t> save_at(uint32_t q) {
        const uint32_t end = kiln::call_u32(rdram, ctx, game::lib_synth_delay_save, {unit, q, 0x170, kCommands});
        std::vector<uint32_t> w;
        for (uint32_t a = kCommands; a < end; a += 4) w.push_back(kiln::read32(rdram, a));
        return w;
    }
};

TEST(SynthEffect, ConstructorBuildsSectionsFromTheTableAndClearsTheWholeDelayLine) {
    // 70000 samples: more than a 16-bit counter can reach, so the end of the line must be cleared too.
    FxWorld w(70000);
    EXPECT_EQ(kiln::read8(w.rdram, w.unit + 0x24), 1u);
    EXPECT_EQ(kiln::read32(w.rdram, w.unit + 0x1C), 70000u);
    EXPECT_EQ(kiln::read32(w.rdram, w.unit + 0x18), w.base());
    // 65535 and 65536 lie on both sides of the 16-bit wrap and 69999 is the last sample; a count
    // cut to 16 bits would stop after 70000 - 65536 = 4464.
    for (uint32_t i : {0u, 65535u, 65536u, 69999u}) EXPECT_EQ(kiln::read16(w.rdram, w.base() + 2 * i), 0u) << i;
    const uint32_t section = kiln::read32(w.rdram, w.unit + 0x20);
    EXPECT_EQ(kiln::read32(w.rdram, section + 0x04), 480u);
    EXPECT_EQ(kiln::read16(w.rdram, section + 0x0A), 0x2000u) << "feedback";
    EXPECT_EQ(kiln::read16(w.rdram, section + 0x0C), 0x4000u) << "gain";
    EXPECT_EQ(kiln::read32(w.rdram, section + 0x24), 0u) << "no chorus";
    EXPECT_EQ(kiln::read32(w.rdram, section + 0x20), 0u) << "no filter";
}

TEST(SynthEffect, BlockSavesSplitOnlyWhenTheyPassTheEndOfTheLine) {
    constexpr uint32_t kLength = 1000;  // 2000 bytes
    struct Case {
        const char* name;
        int32_t from_end;               // bytes between the save position and the end of the line
        std::vector<uint32_t> counts;   // byte counts of the commands
        std::vector<uint32_t> offsets;  // from the base, of each command's RDRAM address
    };
    // A block is 368 bytes. With 100 left, the first command saves 100 at offset 1900 and the
    // second 268 at offset 0; with none left, a command of zero bytes still comes first.
    const Case cases[] = {
        {"reaching the end exactly", 368, {368}, {2000 - 368}},
        {"passing the end", 100, {100, 268}, {1900, 0}},
        {"starting at the end", 0, {0, 368}, {2000, 0}},
    };
    for (const Case& c : cases) {
        FxWorld w(kLength);
        const auto words = w.save_at(w.base() + 2000 - static_cast<uint32_t>(c.from_end));
        ASSERT_EQ(words.size(), 2 * c.counts.size()) << c.name;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(words[2 * i] >> 24, 0x06u) << c.name;
            // Bits 12 to 23 hold the byte count and the mask drops the lowest: 0x06170000 gives
            // 0x170, or 368.
            EXPECT_EQ((words[2 * i] >> 12) & 0xFFE, c.counts[i]) << c.name << " command " << i;
            // Commands carry physical addresses, so the segment bits are masked off the base.
            EXPECT_EQ(words[2 * i + 1], (w.base() & 0x1FFFFFFF) + c.offsets[i]) << c.name << " command " << i;
        }
    }
}

}  // namespace
