/*
 * Checks the sample loader by running it on small waves planted in test memory and comparing the
 * commands it emits. LoaderWorld builds the heap, loader, wave, loop and book and sets the wave
 * with code 5, so a test only has to pull and look at command words and record fields. The DMA
 * routine is a fake that returns the address it was given, so alignment depends on the test's own
 * addresses.
 */
#include "synth/stage_loader.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "synth/heap.hpp"
#include "synth/synth_records.hpp"
#include "system/table_test_world.hpp"

namespace {

// Called for its effect before main; the value itself is not read.
[[maybe_unused]] const bool kWholeTable = game::testing::load_table_before_each_test();

using namespace game::synth;

constexpr uint32_t kLoader = 0x80400000;
constexpr uint32_t kHeap = 0x80400100;
constexpr uint32_t kRegion = 0x80410000;
constexpr uint32_t kWave = 0x80420000;
constexpr uint32_t kLoop = 0x80420040;
constexpr uint32_t kBook = 0x80420100;
constexpr uint32_t kData = 0x80430000;  // 8-aligned
constexpr uint32_t kCursor = 0x80400200;
constexpr uint32_t kCommands = 0x80440000;
constexpr uint32_t kDmaNew = 0x80450000;
constexpr uint32_t kDmaRoutine = 0x80450100;

// A loader on a wave of `len` bytes (type 0 VADPCM with a book of order 2 and 4 predictors, or type 1
// raw), optionally looped; the DMA routine finds the bytes where they are.
struct LoaderWorld {
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;

    LoaderWorld(uint8_t type, uint32_t len, bool loop, uint32_t start = 0, uint32_t end = 0, int32_t count = 0) {
        fakes.add(kDmaNew, "dma_new").returns(kDmaRoutine);
        // Copies argument a0 to result v0, so a first load from kData has no lead bytes to skip.
        fakes.add(kDmaRoutine, "dma").does([](uint8_t*, RegisterContext* c) { c->r2 = c->r4; });
        // The heap has to exist first, as lib_audio_stage_new_d takes two 32-byte blocks from it.
        kiln::call(rdram, ctx, game::lib_audio_heap_init, {kHeap, kRegion, 0x1000});
        kiln::call(rdram, ctx, game::lib_audio_stage_new_d, {kLoader, kDmaNew, kHeap});
        kiln::testing::plant_words(rdram, kBook, {2, 4});
        kiln::testing::plant_words(rdram, kLoop, {start, end, static_cast<uint32_t>(count)});
        kiln::write32(rdram, kWave + wave::kBase, kData);
        kiln::write32(rdram, kWave + wave::kLen, len);
        kiln::write8(rdram, kWave + wave::kType, type);
        kiln::write32(rdram, kWave + wave::kLoop, loop ? kLoop : 0);
        kiln::write32(rdram, kWave + wave::kBook, kBook);
        // Comes last because it reads the wave, loop and book words written above.
        kiln::call(rdram, ctx, game::lib_audio_load_param, {kLoader, 5, kWave});
    }
    std::vector<uint32_t> pull(int32_t n, int16_t cursor = 0x140) {
        kiln::write16(rdram, kCursor, static_cast<uint16_t>(cursor));
        kiln::StackFrame frame(ctx, 0x18);
        // The handler installed at +4 decides which pull runs, so a wrong one shows up as wrong
        // commands. Any value but the compressed handler's runs the raw one.
        const uint32_t handler = kiln::read32(rdram, kLoader + 4);
        const uint32_t end = kiln::call_u32(
            rdram, ctx, handler == game::kLibAudioAdpcmPull ? game::lib_audio_adpcm_pull : game::lib_audio_raw16_pull,
            {kLoader, kCursor, static_cast<uint32_t>(n), 0, kCommands});
        // The returned pointer ends the list, so words left by an earlier pull are not read.
        return kiln::testing::read_words(rdram, kCommands, (end - kCommands) / 4);
    }
    uint32_t field(uint32_t off) const { return kiln::read32(rdram, kLoader + off); }
};

// A command is two words with its code in the top byte of the first, hence the step of 2.
std::vector<uint32_t> opcodes(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < words.size(); i += 2) out.push_back(words[i] >> 24);
    return out;
}

TEST(StageLoader, SettingAWaveInstallsItsPullHandlerAndCutsADpcmLengthsToWholeFrames) {
    LoaderWorld adpcm(0, 100, true, 16, 80, 3);
    EXPECT_EQ(adpcm.field(4), game::kLibAudioAdpcmPull);
    // 100 / 9 gives 11 whole frames, 99 bytes.
    EXPECT_EQ(kiln::read32(adpcm.rdram, kWave + wave::kLen), 99u);
    EXPECT_EQ(adpcm.field(0x2C), 128u) << "16 x order 2 x 4 predictors";
    EXPECT_EQ(adpcm.field(0x20), 80u);
    EXPECT_EQ(adpcm.field(0x24), 3u);
    LoaderWorld raw(1, 100, false);
    EXPECT_EQ(raw.field(4), game::kLibAudioRaw16Pull);
    EXPECT_EQ(kiln::read32(raw.rdram, kWave + wave::kLen), 100u);
    EXPECT_EQ(raw.field(0x24), 0u);
    EXPECT_TRUE(raw.pull(0).empty()) << "nothing for no samples";
}

TEST(StageLoader, AdpcmPullsDecodeWholeFramesAndWrapOnlyPastTheLoopEnd) {
    struct Case {
        const char* name;
        bool loop;
        int32_t count;
        uint32_t len;
        int32_t n;
        std::vector<uint32_t> ops;
        int32_t count_after;
    };
    // Loop 0-160 over 200 frames of data.
    const Case cases[] = {
        {"ending at the loop end", true, 1, 1800, 160, {0x0B, 0x08, 0x04, 0x08, 0x01}, 1},
        {"one past the loop end, once", true, 1, 1800, 161, {0x0B, 0x08, 0x04, 0x08, 0x01, 0x0F, 0x08, 0x01, 0x0A}, 0},
        {"for ever", true, -1, 1800, 161, {0x0B, 0x08, 0x04, 0x08, 0x01, 0x0F, 0x08, 0x01, 0x0A}, -1},
        {"count used up plays on", true, 0, 1800, 161, {0x0B, 0x08, 0x04, 0x08, 0x01}, 0},
        {"past the end of the data", false, 0, 0, 32, {0x0B, 0x02}, 0},
    };
    // For 161 samples, the first 160 take 10 frames, 90 bytes, up to the loop end. The one left
    // comes from the loop state, so the second pass has no load pair, just 0x0F, buffers, decode
    // and move. With the count at 0 the same request is a single run of 11 frames.
    for (const Case& c : cases) {
        LoaderWorld w(0, c.len, c.loop, 0, 160, c.count);
        const auto words = w.pull(c.n);
        EXPECT_EQ(opcodes(words), c.ops) << c.name;
        EXPECT_EQ(words[0], 0x0B000000u | 128) << c.name;
        EXPECT_EQ(words[1], (kBook + 8) & 0x1FFFFFFF) << c.name;
        EXPECT_EQ(static_cast<int32_t>(w.field(0x24)), c.count_after) << c.name;
        // With a length of 0, all 18 bytes of the 2 frames lie past the end, so there is no decode
        // command to check.
        if (c.ops.size() == 2) {
            EXPECT_EQ(words[2], 0x02000140u) << c.name << ": silence at the cursor";
            EXPECT_EQ(words[3], 64u) << c.name << ": 2 frames of 16 samples";
        } else {
            EXPECT_EQ(words[9], w.field(0x14) & 0x1FFFFFFF) << c.name << ": the decoder state";
            EXPECT_EQ(words[8] >> 16, 0x0101u) << c.name << ": a first decode";
        }
    }
}

TEST(StageLoader, RawLoopPassesNeedNoMoveWhenEverythingIsAligned) {
    struct Case {
        const char* name;
        int16_t cursor;
        std::vector<uint32_t> ops;
    };
    // Loop 0-8 (16 bytes); 12 samples: 8 to the loop end, then 4 from its start.
    const Case cases[] = {
        {"aligned", 0x140, {0x08, 0x04, 0x08, 0x04}},
        {"output off by two bytes", 0x142, {0x08, 0x04, 0x08, 0x04, 0x0A}},
    };
    // The first 8 samples take 16 bytes, so the second pass belongs at 0x150 or 0x152. 0x150 is a
    // multiple of 8 and can be loaded directly; for 0x152 the load goes to 0x158 and needs the
    // move.
    for (const Case& c : cases) {
        LoaderWorld w(1, 400, true, 0, 8, -1);
        EXPECT_EQ(opcodes(w.pull(12, c.cursor)), c.ops) << c.name;
        // 4 samples past a loop start of 0, hence a read address 8 bytes into the data.
        EXPECT_EQ(w.field(0x38), 4u) << c.name << ": position";
        EXPECT_EQ(w.field(0x44), kData + 8) << c.name << ": read address";
    }
}

}  // namespace
