/*
 * Checks which channels sounds and sequences get, how a channel is reset, and how headers and
 * banks are relocated. The tests plant records in a simulated memory, call the routines as the
 * game would, and read the channels back. SoundWorld's first argument is the number of voice
 * channels, which follow the first four. The two allocation rules are tested apart: an effect
 * needs a strictly higher priority than the one it replaces, while music works down a fixed list
 * of choices.
 */
#include "sound/channels.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "sound/api.hpp"
#include "sound/driver.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_world.hpp"

namespace {

using namespace game::sound;
using game::testing::SoundWorld;

// An installed effect set whose sound i plays `streams[i]` with priority `priorities[i]`, instrument 0 =
// sample 0.
uint32_t effect_set(SoundWorld& w, const std::vector<uint32_t>& streams, const std::vector<int32_t>& priorities) {
    const uint32_t set = 0x80480000;
    kiln::write32(w.rdram, set + fxset::kCount, static_cast<uint32_t>(streams.size()));
    // Marks the set as not yet prepared, so the install below turns the offsets into addresses.
    kiln::write32(w.rdram, set + fxset::kPrepared, 0);
    kiln::write32(w.rdram, set + fxset::kInstruments, 0x800);
    kiln::write16(w.rdram, set + 0x800, 0);
    for (size_t i = 0; i < streams.size(); ++i) {
        // Stored as an offset that the install adds back to the set's address; unsigned
        // wrap-around makes this work for a stream below the set too.
        kiln::write32(w.rdram, set + fxset::kSounds + 8 * static_cast<uint32_t>(i), streams[i] - set);
        kiln::write32(w.rdram, set + fxset::kSounds + 8 * static_cast<uint32_t>(i) + 4,
                      static_cast<uint32_t>(priorities[i]));
    }
    w.call(game::snd_effect_set_install, {set});
    return set;
}

uint32_t start(SoundWorld& w, uint32_t set, uint32_t n, int32_t priority) {
    // Room for the fifth argument, the priority, at +0x10 of the stack.
    kiln::StackFrame frame(w.ctx, 0x18);
    return w.call(game::snd_sound_start, {set, n, 128, 128, static_cast<uint32_t>(priority)});
}

TEST(SndChannels, ASoundTakesOnlyAnEffectOfStrictlyLowerPriorityTheFirstAmongEquals) {
    // Voice channels 4, 5 and 6 only, so three starts fill them.
    SoundWorld w(3);
    const uint32_t stream = w.plant({0x3C, 0x10, 0x80});
    const uint32_t set = effect_set(w, {stream}, {5});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(start(w, set, 0, -1), static_cast<uint32_t>(1 + i)) << "the default 5";
    // Channel 5 becomes more important, so channels 4 and 6 remain the lowest.
    kiln::write32(w.rdram, w.channel(5) + ch::kPriority, 7);
    struct Case {
        const char* name;
        int32_t priority;
        uint32_t handle;  // 0: nothing started
        int32_t channel;  // that now carries the handle
    };
    // Both cases run in the same world. Handle 4 in the second shows that the refused start before
    // it used up no handle.
    const Case cases[] = {{"equal priority", 5, 0, -1}, {"one above", 6, 4, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(start(w, set, 0, c.priority), c.handle) << c.name;
        if (c.channel >= 0) {
            EXPECT_EQ(w.view(c.channel).u32(ch::kHandle), c.handle) << c.name;
            EXPECT_EQ(w.view(c.channel).u32(ch::kPriority), static_cast<uint32_t>(c.priority)) << c.name;
        }
    }
    EXPECT_EQ(w.view(6).u32(ch::kHandle), 3u) << "the later equal channel keeps its sound";
}

TEST(SndChannels, AThreeTrackSequenceTakesChannelZeroAndTheFirstVoiceChannelsHeldUnderOneHandle) {
    SoundWorld w(4);
    // Header with offsets from its start: 3 tracks, track table at 0x40, lanes at 0x50 and 0x60, master
    // at 0x70; streams at 0x80.
    const uint32_t h = 0x80450000;
    kiln::testing::plant_words(w.rdram, h, {0, 3, 0, 0x40, 0x50, 0x60, 0, 0, 0, 0x70, 0});
    kiln::testing::plant_words(w.rdram, h + 0x40, {0x80, 0x84, 0x88});
    // Track 1 has no volume lane; its zero must survive relocation and reach channel 5 as a null
    // pointer.
    kiln::testing::plant_words(w.rdram, h + 0x50, {0x90, 0, 0x94});
    kiln::testing::plant_words(w.rdram, h + 0x60, {0, 0, 0});
    const uint32_t handle = w.call(game::snd_sequence_start, {h});
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(kiln::read32(w.rdram, h + seq::kRelocated), 1u);
    EXPECT_EQ(kiln::read32(w.rdram, h + seq::kTracks), h + 0x40);
    EXPECT_EQ(kiln::read32(w.rdram, h + seq::kEnvelopes), 0u) << "zero words stay zero";
    EXPECT_EQ(kiln::read32(w.rdram, h + 0x44), h + 0x84);
    EXPECT_EQ(kiln::read32(w.rdram, h + 0x54), 0u);
    struct Expect {
        int32_t channel;
        uint32_t flags, stream, volume_lane;
    };
    // Flags 3 are held plus master, 1 is held alone. The master track has no volume lane.
    for (const Expect& e : {Expect{0, 3, h + 0x70, 0}, Expect{4, 1, h + 0x80, h + 0x90}, Expect{5, 1, h + 0x84, 0},
                            Expect{6, 1, h + 0x88, h + 0x94}}) {
        const kiln::RecordView c = w.view(e.channel);
        EXPECT_EQ(c.u32(ch::kFlags), e.flags) << e.channel;
        EXPECT_EQ(c.u32(ch::kHandle), handle) << e.channel;
        EXPECT_EQ(c.u32(ch::kStream), e.stream) << e.channel;
        EXPECT_EQ(c.u32(ch::kStreamStart), e.stream) << e.channel;
        EXPECT_EQ(c.u32(ch::kVolumeLane), e.volume_lane) << e.channel;
        EXPECT_EQ(c.u32(ch::kSequence), h) << e.channel;
        EXPECT_EQ(c.u8(ch::kVelocityBytes), 1u) << e.channel;
    }
    // The three tracks fit in channels 4 to 6, which leaves 7 free for the second start.
    EXPECT_EQ(w.view(7).u32(ch::kStream), 0u);

    // Started again with every channel taken by it: the same tracks come back (and the header is not
    // relocated twice); the master track, with channels 0-3 partly free, takes channel 1.
    EXPECT_EQ(w.call(game::snd_sequence_start, {h}), 2u);
    EXPECT_EQ(kiln::read32(w.rdram, h + seq::kTracks), h + 0x40);
    EXPECT_EQ(w.view(1).u32(ch::kHandle), 2u);
    EXPECT_EQ(w.view(7).u32(ch::kHandle), 2u) << "a free channel comes first";
    EXPECT_EQ(w.view(5).u32(ch::kHandle), 2u) << "then the channel of the same track";
    // Track 0 went to the free channel 7, so its old channel was not replaced and keeps the first
    // handle. Track 1, with nothing free and no effect or other music to displace, found channel 5
    // by its stream start.
    EXPECT_EQ(w.view(4).u32(ch::kHandle), 1u);
}

TEST(SndChannels, MusicChannelChoiceFollowsItsRulesInOrder) {
    struct Case {
        const char* name;
        std::vector<int> busy;      // channels 4-7: 0 free, 1 effect, 2 this sequence's track 1, 3 other music
        std::vector<int> priority;  // of effect channels
        int32_t track;
        int32_t expected;
    };
    // Each row leaves only its own rule and the later ones applicable. In the second, channels 5
    // and 6 tie at priority 2 and the higher index wins. In the last, no channel plays track 2, so
    // the answer is 4 + 2 % 4 = 6.
    const Case cases[] = {
        {"free first", {1, 0, 1, 1}, {1, 0, 1, 1}, 0, 5},
        {"lowest effect, highest index among equals", {1, 1, 1, 3}, {3, 2, 2, 0}, 0, 6},
        {"other music before own track", {3, 2, 2, 2}, {0, 0, 0, 0}, 1, 4},
        {"own track", {2, 2, 2, 2}, {0, 0, 0, 0}, 1, 4},
        {"last resort by track number", {2, 2, 2, 2}, {0, 0, 0, 0}, 2, 6},
    };
    for (const Case& c : cases) {
        SoundWorld w(4);
        const uint32_t h = 0x80450000;
        const uint32_t other = 0x80460000;
        // Planted with addresses instead of offsets, because the allocator is called directly and
        // relocates nothing.
        kiln::testing::plant_words(w.rdram, h, {0, 3, 0, h + 0x40, 0, 0, 0, 0, 0, h + 0x70, 1});
        kiln::testing::plant_words(w.rdram, h + 0x40, {h + 0x80, h + 0x84, h + 0x88});
        for (int i = 0; i < 4; ++i) {
            const kiln::RecordView ch_view = w.view(4 + i);
            const int kind = c.busy[static_cast<size_t>(i)];
            if (kind == 0) continue;
            // A non-zero stream is what makes a channel busy; its address is not followed here.
            ch_view.set_u32(ch::kStream, 0x80470000);
            if (kind == 1) {
                ch_view.set_u32(ch::kEffectSet, 0x80480000);
                ch_view.set_u32(ch::kPriority, static_cast<uint32_t>(c.priority[static_cast<size_t>(i)]));
            }
            if (kind == 2) {
                ch_view.set_u32(ch::kSequence, h);
                // Only channel 4 carries track 1's stream start. The others get an address that is
                // in no table entry, so they belong to the sequence without matching any of its
                // tracks.
                ch_view.set_u32(ch::kStreamStart, i == 0 ? h + 0x84 : h + 0x88 + 0x100);
            }
            // No effect set and a different header: music of another sequence.
            if (kind == 3) ch_view.set_u32(ch::kSequence, other);
        }
        EXPECT_EQ(static_cast<int32_t>(w.call(game::snd_channel_alloc_music, {h, static_cast<uint32_t>(c.track)})),
                  c.expected)
            << c.name;
    }
}

TEST(SndChannels, ABankIsPreparedOnceWithTuningsInSemitonesAndTaggedAddressesKept) {
    SoundWorld w;
    const uint32_t b = 0x80440000;
    // Two samples: keys 60 and 48, fine tunings 0 and -50 hundredths; the second's data is tagged 0xFF.
    kiln::testing::plant_words(w.rdram, b, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0x40, 0x48, 0x50});
    kiln::testing::plant_bytes(w.rdram, b + 0x40, {60, 48});
    // The tuning sits in the top byte: 0xCE is -50 as a signed byte. The two results are 60 - 48 +
    // 0 = 12.0 and 48 - 48 - 0.5 = -0.5.
    kiln::testing::plant_words(w.rdram, b + 0x48, {0x00000000, 0xCE000000});
    kiln::testing::plant_words(w.rdram, b + 0x50, {0x60, 0x80});
    // In both waves the first word is the data address, the fourth the loop and the fifth the
    // codebook.
    kiln::testing::plant_words(w.rdram, b + 0x60, {0x1000, 900, 0, 0x30, 0x20});
    kiln::testing::plant_words(w.rdram, b + 0x80, {0xFF001000, 900, 0, 0, 0x20});
    // A second pass without the prepared mark would add the bases again and read the finished f32
    // tunings as raw bytes.
    for (int pass = 0; pass < 2; ++pass) w.call(game::snd_sample_bank_relocate, {b, 0xB0100000});
    EXPECT_LT(static_cast<int32_t>(kiln::read32(w.rdram, b + bank::kFlags)), 0);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, b + 0x48), 12.0f);
    EXPECT_FLOAT_EQ(kiln::readf32(w.rdram, b + 0x4C), -0.5f);
    EXPECT_EQ(kiln::read32(w.rdram, b + 0x50), b + 0x60);
    EXPECT_EQ(kiln::read32(w.rdram, b + 0x60), 0xB0101000u) << "data moved by the sample base once";
    EXPECT_EQ(kiln::read32(w.rdram, b + 0x60 + 0x0C), b + 0x30) << "loop";
    EXPECT_EQ(kiln::read32(w.rdram, b + 0x60 + 0x10), b + 0x20) << "codebook of an ADPCM wave";
    EXPECT_EQ(kiln::read32(w.rdram, b + 0x80), 0xFF001000u) << "tagged data is mapped by the DMA cache";
    EXPECT_EQ(kiln::read32(w.rdram, b + 0x80 + 0x0C), 0u) << "no loop stays 0";
}

TEST(SndChannels, AResetChannelHasTheDefaultsAndKeepsKnowingItsVoicePlays) {
    struct Case {
        const char* name;
        uint32_t tv_type;
        uint16_t tempo;
    };
    // The default is 0x6000 = 24576 divided by the tick rate and cut to an integer: 409.6 becomes
    // 409 and 491.52 becomes 491.
    for (const Case& c : {Case{"60 ticks", 1, 409}, Case{"50 ticks", 0, 491}}) {
        SoundWorld w(1, c.tv_type);
        const kiln::RecordView ch4 = w.view(4);
        // Fills the whole record with a pattern, so a field the reset forgets would show it
        // instead of an accidental zero.
        for (uint32_t off = 0; off < ch::kSize; off += 4) ch4.set_u32(off, 0x5A5A5A5A);
        // Set after the fill, which would otherwise overwrite it.
        ch4.set_u8(ch::kPlaying, 1);
        w.call(game::snd_channel_reset, {ch4.addr});
        EXPECT_EQ(ch4.u16(ch::kTempo), c.tempo) << c.name;
        EXPECT_EQ(ch4.u16(ch::kBaseTempo), c.tempo) << c.name;
        EXPECT_EQ(ch4.u8(ch::kPlaying), 1u) << c.name;
        EXPECT_EQ(ch4.u32(ch::kStream), 0u) << c.name;
        EXPECT_EQ(static_cast<int32_t>(ch4.u32(ch::kLifetime)), -1) << c.name;
        EXPECT_EQ(ch4.u32(ch::kLastPitch), 0x42C7CCCDu) << c.name;
        EXPECT_EQ(ch4.u8(ch::kPan), 64u) << c.name;
        EXPECT_EQ(ch4.u8(ch::kLastPan), 0xFFu) << c.name;
        EXPECT_EQ(ch4.u16(ch::kLastVolume), 0xFFFFu) << c.name;
    }
}

}  // namespace
