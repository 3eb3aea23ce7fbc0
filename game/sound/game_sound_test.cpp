/*
 * Runs the game's sound routines and its music player on simulated memory, with the cartridge
 * transfer faked. GameSoundWorld plants a small effects bank and an effect set, so that starts
 * reach the driver's channels; the tests then read the channel records, the pending list and the
 * handles a vehicle keeps. The first three tests check positional volumes, the pending list and
 * the vehicle sounds. The music test is one long sequence in which each stage starts from the
 * state the last one left, so its calls cannot be reordered.
 */
#include "sound/game_sound.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "sound/api.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_world.hpp"

namespace {

using namespace game::sound;
using namespace game::game_sound;
using game::testing::SoundWorld;

// Invented image constants: K = S = 1, threshold 0.5, volume scale 100.
struct GameSoundWorld : SoundWorld {
    // The two recorded stack arguments are the destination and the size of a transfer; the music
    // test reads the destination back.
    kiln::testing::FakeFunction& dma = fake(0x8010CE60, "osPiStartDma").records_stack_args(2);

    // The tests below expect the first effect on channel 4 and the music on channel 0.
    GameSoundWorld() : SoundWorld(4) {
        fake(0x8010D880, "osRecvMesg");
        fake(0x80105DF0, "invalidate_dcache");
        kiln::writef64(rdram, kFalloff, 1.0);
        kiln::writef64(rdram, kDistanceFactor, 1.0);
        kiln::writef64(rdram, kAudible, 0.5);
        kiln::writef32(rdram, kVolumeScale, 100.0f);
        // The effects bank, prepared; the game's effect set of 72 sounds, all playing one short note.
        kiln::write32(rdram, kSfxBank + bank::kFlags, 0x80000000);
        // The bank has one wave, with its pointer at +0x48. The table fields hold full addresses,
        // whereas the effect set below holds distances from its own start.
        kiln::write32(rdram, kSfxBank + bank::kCount, 1);
        kiln::write32(rdram, kSfxBank + bank::kTunings, kSfxBank + 0x40);
        kiln::write32(rdram, kSfxBank + bank::kWaves, kSfxBank + 0x48);
        kiln::write32(rdram, kSfxBank + 0x48, kSfxBank + 0x60);
        kiln::write32(rdram, kDefaultBank, kSfxBank);
        const uint32_t stream = plant({0x3C, 1, game::testing::kEnd});
        // Ids 0 to 71 exist, which just covers the event sound, 71, the highest id that a vehicle
        // uses.
        kiln::write32(rdram, kEffectSet + fxset::kCount, 72);
        kiln::write32(rdram, kEffectSet + fxset::kInstruments, 0xB00);
        for (uint32_t i = 0; i < 72; ++i) {
            // The stream's place is stored relative to the set, and the table must be complete
            // before the install call below.
            kiln::write32(rdram, kEffectSet + fxset::kSounds + 8 * i, stream - kEffectSet);
            kiln::write32(rdram, kEffectSet + fxset::kSounds + 8 * i + 4, 5);
        }
        call(game::snd_effect_set_install, {kEffectSet});
        // audio_init is not run here, so the list has to be emptied by hand.
        kiln::write32(rdram, kPending, 0);
    }
    // Also sets the number of views to i + 1, so views have to be added in rising order.
    void set_view(uint32_t i, float x, float y, uint8_t group) {
        kiln::writef32(rdram, kViews + kViewSize * i, x);
        kiln::writef32(rdram, kViews + kViewSize * i + 4, y);
        kiln::write8(rdram, kViews + kViewSize * i + 0x25, group);
        kiln::write8(rdram, kViewCount, static_cast<uint8_t>(i + 1));
    }
    // Starts sound 1. The group is the fifth argument and needs the frame; the signed result makes
    // -1 readable.
    int32_t play_at(float x, float y, float factor, uint8_t group) {
        kiln::StackFrame frame(ctx, 0x18);
        return static_cast<int32_t>(call(game::sfx_play_at, {1, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y),
                                                             std::bit_cast<uint32_t>(factor), group}));
    }
};

// With the planted constants a view at (0.5, 0.5) gives 1 / 1.5 = 0.667, and 66 after truncation.
// It ends the search, although the second view, right at the object, would give 100. A view at
// distance 2 gives 0.2, below the threshold of 0.5. At the object a factor of 0.5 gives 100 x 1 x
// 0.5 = 50.
TEST(GameSound, PositionalStartsTakeTheirVolumeFromTheFirstViewsUpToOneAboveTheThreshold) {
    struct View {
        float x, y;
        uint8_t group;
    };
    struct Case {
        const char* name;
        std::vector<View> views;
        float factor;
        int32_t result;  // -1 nothing started, else the volume scale of the sound
    };
    // An object at the origin; a view at distance d gives 1 / (d^2 + 1).
    const Case cases[] = {
        {"no view", {}, 1.0f, -1},
        {"a view at the object", {{0, 0, 2}}, 0.5f, 50},
        {"only views of another group", {{0, 0, 1}}, 1.0f, -1},
        {"too far to hear", {{2, 0, 2}}, 1.0f, -1},
        {"the first loud enough view ends the search", {{0.5f, 0.5f, 2}, {0, 0, 2}}, 1.0f, 66},
        {"a view of another group is skipped", {{0, 0, 1}, {0.5f, 0.5f, 2}}, 1.0f, 66},
    };
    for (const Case& c : cases) {
        GameSoundWorld w;
        // set_view is not called in the case without views, so the count needs a value of its own.
        kiln::write8(w.rdram, kViewCount, 0);
        for (size_t i = 0; i < c.views.size(); ++i)
            w.set_view(static_cast<uint32_t>(i), c.views[i].x, c.views[i].y, c.views[i].group);
        const int32_t result = w.play_at(0, 0, c.factor, 2);
        if (c.result < 0) {
            EXPECT_EQ(result, -1) << c.name;
            // An unheard sound must leave the channel free as well as return -1.
            EXPECT_EQ(w.view(4).u32(ch::kStream), 0u) << c.name;
        } else {
            // A new world hands out 1 as its first handle.
            EXPECT_EQ(result, 1) << c.name;
            EXPECT_EQ(w.view(4).u16(ch::kVolumeScale), static_cast<uint32_t>(c.result)) << c.name;
            EXPECT_EQ(w.view(4).u32(ch::kBank), kSfxBank) << c.name << ": the effects bank";
            EXPECT_EQ(w.u32(kPending), 1u) << c.name;
        }
    }
}

TEST(GameSound, HandlesStartedThisFrameCountAsPlayingUntilTheListIsFull) {
    GameSoundWorld w;
    EXPECT_EQ(w.call(game::sfx_play, {2}), 1u);
    // Not on a channel any more, but started this audio frame.
    w.view(4).set_u32(ch::kHandle, 0);
    // The channel no longer carries the handle, so this answer can only come from the pending
    // list.
    EXPECT_EQ(w.call(game::snd_count_playing, {1}), 1u);
    // Handle 0 counts nothing, even though the channel's handle field has just been set to 0.
    EXPECT_EQ(w.call(game::snd_count_playing, {0}), 0u);
    // Handle 1 already took a slot when it was started, so 41 more fill the list to 42.
    for (uint32_t h = 2; h <= 42; ++h) EXPECT_EQ(w.call(game::snd_pending_add, {h}), 1u) << h;
    EXPECT_EQ(w.call(game::snd_pending_add, {43}), 0u) << "the 43rd is not listed";
    EXPECT_EQ(w.u32(kPending), 42u);
    EXPECT_EQ(w.call(game::snd_count_playing, {43}), 0u);
    w.call(game::snd_pending_clear);
    // With the list empty the question goes to the driver, which no longer finds handle 1 either.
    EXPECT_EQ(w.call(game::snd_count_playing, {1}), 0u);
}

TEST(GameSound, AVehicleEventSoundRisesOverThreeFramesAndStopsAtTheEighth) {
    struct Case {
        const char* name;
        int32_t age;
        uint32_t type;
        int32_t event_volume;  // -1: the event sound has been stopped
        uint32_t engine_sound;
        bool high_speed;
    };
    // The volumes follow (age - 4) x 255 / 4 in whole numbers: 63, 127 and 191. At age 4 none is
    // set yet and the sound still has 128 from its start. Type 4 takes another engine sound and
    // gets no high-speed sound at the same speed.
    const Case cases[] = {
        {"age 4", 4, 1, 128, 36, true}, {"age 5", 5, 1, 63, 36, true}, {"age 6", 6, 1, 127, 36, true},
        {"age 7", 7, 1, 191, 36, true}, {"age 8", 8, 1, -1, 36, true}, {"type 4", 5, 4, 63, 49, false},
    };
    for (const Case& c : cases) {
        GameSoundWorld w;
        const uint32_t v = 0x80470000;
        // Without this bit looping_sfx_update returns before doing anything.
        kiln::write32(w.rdram, v + 0x1E0, 2);
        kiln::writef32(w.rdram, v + 0x30, 3.0f);  // r = 1.5, above the high-speed threshold 1.0
        kiln::writef32(w.rdram, v + 0x34, 2.0f);
        kiln::write32(w.rdram, v + 0x98, c.type);
        kiln::write32(w.rdram, game::kFrameCounter, 100);
        // The counter stands at 100, so the stamp lies the wanted age before it.
        kiln::write32(w.rdram, v + 0x28C, static_cast<uint32_t>(100 - c.age));
        kiln::writef64(w.rdram, kHighSpeedThreshold, 1.0);
        // The update divides by this value, so it has to be planted; the pitch itself is not
        // checked.
        kiln::writef32(w.rdram, kEnginePitchDivisor, 1.0f);
        if (c.age >= 8) {
            // The event sound of an earlier frame still plays on channel 7.
            kiln::write32(w.rdram, v + 0x288, 99);
            // The channel needs both a stream and the handle 99, so that the stop call finds a
            // sound in use there.
            w.view(7).set_u32(ch::kStream, 0x80470100);
            w.view(7).set_u32(ch::kHandle, 99);
        }
        w.call(game::looping_sfx_update, {v});
        // The channel that plays a sound of the effect set, by its index; -1 when none.
        auto channel_of = [&](uint32_t id) {
            for (int32_t i = 4; i < 7; ++i)
                if (w.view(i).u32(ch::kStream) != 0 && w.view(i).u16(ch::kSoundIndex) == id) return i;
            return -1;
        };
        if (c.event_volume < 0) {
            EXPECT_EQ(kiln::read32(w.rdram, v + 0x288), 0u) << c.name;
            // The stop asks for a fade of 0 ticks, which shows as a lifetime of 0.
            EXPECT_EQ(w.view(7).u32(ch::kLifetime), 0u) << c.name << ": stopped at once";
        } else {
            const int32_t event = channel_of(71);
            ASSERT_GE(event, 0) << c.name;
            // The vehicle must keep the handle of the channel that really plays the sound, or
            // later volume and stop calls would miss it.
            EXPECT_EQ(kiln::read32(w.rdram, v + 0x288), w.view(event).u32(ch::kHandle)) << c.name;
            EXPECT_EQ(w.view(event).u16(ch::kVolumeScale), static_cast<uint32_t>(c.event_volume)) << c.name;
        }
        const int32_t engine = channel_of(c.engine_sound);
        ASSERT_GE(engine, 0) << c.name;
        EXPECT_EQ(kiln::read32(w.rdram, v + 0x280), w.view(engine).u32(ch::kHandle)) << c.name;
        EXPECT_EQ(w.view(engine).u16(ch::kVolumeScale), 127u) << c.name;
        EXPECT_EQ(channel_of(38) >= 0, c.high_speed) << c.name;
        // The field stays 0 for type 4, as the update returns before it reaches it.
        EXPECT_EQ(kiln::read32(w.rdram, v + 0x284) != 0, c.high_speed) << c.name;
    }
}

TEST(Music, PiecesLoadIntoTheSpareBufferAndStartAtTheNextAudioFrame) {
    GameSoundWorld w;
    // Two pieces in the table; the buffers already hold playable headers (the DMA is a fake).
    kiln::testing::plant_words(w.rdram, game::music::kRomTable + 8 * 5,
                               {0xB0005000, 0x100, 0xB0006000, 0x100, 0xB0007000, 0x200});
    // The header's words at +0x20 and +0x24 hold 0x50 and 0x40, where the data below is written.
    // The faked transfer brings nothing, so a buffer is planted again before a later piece starts
    // from it.
    auto plant_piece = [&](uint32_t buffer) {
        kiln::testing::plant_words(w.rdram, buffer, {0, 0, 0, 0, 0, 0, 0, 0, 0x50, 0x40, 0});
        kiln::write16(w.rdram, buffer + 0x50, 0);
        kiln::write8(w.rdram, buffer + 0x40, 0x3C);  // a note, so the master track keeps its channel
        kiln::write8(w.rdram, buffer + 0x41, 0x7F);
        kiln::write8(w.rdram, buffer + 0x42, 0x7F);
    };
    plant_piece(game::music::kBuffer0);
    plant_piece(game::music::kBuffer1);
    kiln::write32(w.rdram, game::music::kState + 0x20, 0);
    w.call(game::music_state_init, {game::music::kState});
    // These read the music record anew on each call: the state at +0, the index of the buffer in
    // use at +2 and the handle of the piece at +4.
    auto state = [&] { return kiln::read16(w.rdram, game::music::kState); };
    auto index = [&] { return kiln::read16(w.rdram, game::music::kState + 2); };
    auto handle = [&] { return w.u32(game::music::kState + 4); };
    // The cartridge address and the destination of the latest transfer tell which piece went into
    // which buffer.
    auto loaded = [&] {
        const auto call = w.dma.calls().back();
        return std::pair{call.args[3], call.stack_args[0]};
    };

    // Entries 5, 6 and 7 were planted in a row, so piece 6 comes from 0xB0006000. The request only
    // loads it; the update below starts it.
    EXPECT_EQ(w.call(game::music_play, {6, 0}), 2u);
    EXPECT_EQ(loaded(), (std::pair{0xB0006000u, game::music::kBuffer0})) << "the first piece goes to buffer 0";
    w.call(game::music_update);
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(index(), 0u);
    const uint32_t first = handle();
    ASSERT_NE(first, 0u);

    // The next piece loads into buffer 1 and cuts the playing one; it starts once that has ended.
    w.call(game::music_play, {7, 0});
    EXPECT_EQ(loaded(), (std::pair{0xB0007000u, game::music::kBuffer1}));
    // The playing piece is cut without a fade, yet it holds its channel until the next tick.
    EXPECT_EQ(w.view(0).u32(ch::kLifetime), 0u);
    w.call(game::music_play, {5, 0});
    EXPECT_EQ(w.dma.call_count(), 2u) << "a second request before the next frame is dropped";
    w.call(game::music_update);
    EXPECT_EQ(handle(), first) << "the old piece still has its channel";
    w.tick();  // its fade ends it
    plant_piece(game::music::kBuffer1);
    // Only now, with the old piece gone, does the update change to buffer 1 and store a new
    // handle.
    w.call(game::music_update);
    EXPECT_EQ(index(), 1u);
    EXPECT_NE(handle(), first);
    w.tick();  // the release message lets its channels run

    // Silenced: it fades over 5 ticks, then the silence piece waits in the spare buffer until the
    // volume comes back.
    w.call(game::music_set_volume, {0});
    EXPECT_EQ(state(), 2u);
    EXPECT_EQ(w.view(0).u32(ch::kLifetime), 5u);
    // The channel's own volume scale is unchanged, so the silencing shows only in the lifetime of
    // 5 ticks.
    EXPECT_EQ(w.view(0).u16(ch::kVolumeScale), 128u);
    EXPECT_EQ(kiln::read16(w.rdram, kMusicVolume), 0u);
    // Seven ticks cover the five of the fade with two to spare.
    for (int t = 0; t < 7; ++t) w.tick();
    w.call(game::music_update);
    EXPECT_EQ(loaded(), (std::pair{0xB0005000u, game::music::kBuffer0})) << "entry 5 into the spare buffer";
    // No piece has a handle and the state stays 2, so the update loaded the silence piece without
    // starting it.
    EXPECT_EQ(handle(), 0u);
    EXPECT_EQ(state(), 2u);
    w.call(game::music_set_volume, {12603});
    plant_piece(game::music::kBuffer0);
    w.call(game::music_update);
    // With a volume other than 0 the waiting piece starts, and buffer 0 is in use again.
    EXPECT_EQ(state(), 1u);
    EXPECT_EQ(index(), 0u);
}

}  // namespace
