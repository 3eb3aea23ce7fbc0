/*
 * Runs the driver's API routines against a simulated memory and checks the channel records and
 * driver globals they leave behind. A new SoundWorld per test or case makes handles count from 1
 * and leaves the voice channels, which begin at index 4, free. Some tests plant channel fields by
 * hand to reach a state such as held or fading; the start test goes through an installed effect
 * set instead.
 */
#include "sound/api.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "sound/sound_records.hpp"
#include "sound/testing/sound_world.hpp"

namespace {

using namespace game::sound;
using game::testing::SoundWorld;

// Also serves as a plain non-zero effect-set mark on a channel in the fade test, where no set is
// planted.
constexpr uint32_t kSet = 0x80480000;

// An effect set of two sounds (priorities 3 and 4) as the cartridge holds it: offsets from the set.
void plant_set(SoundWorld& w) {
    // The last four words are two pairs of stream offset and priority: sound 0 at 0x200 with 3,
    // sound 1 at 0x210 with 4.
    kiln::testing::plant_words(w.rdram, kSet, {2, 0, 0, 0, 0x9999, 0x100, 0x200, 3, 0x210, 4});
    kiln::testing::plant_bytes(w.rdram, kSet + 0x200, {0x3C, 1, 0x80});
    kiln::testing::plant_bytes(w.rdram, kSet + 0x210, {0x3E, 1, 0x80});
}

TEST(SndApi, AnEffectSetIsInstalledOnceAndMadeTheDefault) {
    SoundWorld w;
    plant_set(w);
    // The second pass must change nothing: adding the set's address again would spoil the pointers
    // made from offsets in the first.
    for (int pass = 0; pass < 2; ++pass) w.call(game::snd_effect_set_install, {kSet});
    EXPECT_EQ(w.u32(kDefaultEffectSet), kSet);
    EXPECT_EQ(w.u32(kSet + fxset::kPrepared), 1u);
    EXPECT_EQ(w.u32(kSet + fxset::kBank), 0u) << "its sounds take the bank of each start";
    EXPECT_EQ(w.u32(kSet + fxset::kInstruments), kSet + 0x100);
    EXPECT_EQ(w.u32(kSet + fxset::kSounds), kSet + 0x200);
    EXPECT_EQ(w.u32(kSet + fxset::kSounds + 8), kSet + 0x210);
}

TEST(SndApi, StopsFadeRunningChannelsEndHeldOnesAndKeepAFadeAlreadyStarted) {
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t lifetime;
        uint32_t fade;
        uint32_t counted;
        int32_t lifetime_after;
        uint32_t fade_after;
        uint32_t flags_after;
    };
    // Lifetime -1 means no fade is running. A fade of 0 is stored with length 1, and a held
    // channel ends at once whatever fade is asked for. A fade under way keeps its 12 remaining
    // ticks and is not counted.
    const Case cases[] = {
        {"running, no fade", 0, -1, 0, 1, 0, 1, 0},
        {"running, 30 ticks", 0, -1, 30, 1, 30, 30, 0},
        {"held", 1, -1, 30, 1, 0, 1, 0},
        {"already fading", 0, 12, 30, 0, 12, 20, 0},
    };
    for (const Case& c : cases) {
        SoundWorld w;
        const kiln::RecordView k = w.view(5);
        k.set_u32(ch::kStream, 0x80470000);
        k.set_u32(ch::kHandle, 9);
        k.set_u32(ch::kFlags, c.flags);
        k.set_u32(ch::kLifetime, static_cast<uint32_t>(c.lifetime));
        // 20 differs from both 1 and 30, so an untouched length can be told from a written one.
        k.set_u32(ch::kFadeLength, 20);
        EXPECT_EQ(w.call(game::snd_stop_sound, {9, c.fade}), c.counted) << c.name;
        EXPECT_EQ(static_cast<int32_t>(k.u32(ch::kLifetime)), c.lifetime_after) << c.name;
        EXPECT_EQ(k.u32(ch::kFadeLength), c.fade_after) << c.name;
        EXPECT_EQ(k.u32(ch::kFlags), c.flags_after) << c.name;
        EXPECT_EQ(w.call(game::snd_stop_sound, {0, c.fade}), 0u) << c.name << ": handle 0 selects nothing";
    }
}

TEST(SndApi, FadesByKindSelectOnlyRunningChannelsOfTheKinds) {
    SoundWorld w;
    const kiln::RecordView music = w.view(4);
    const kiln::RecordView effect = w.view(5);
    const kiln::RecordView held = w.view(6);
    for (const kiln::RecordView& k : {music, effect, held}) k.set_u32(ch::kStream, 0x80470000);
    effect.set_u32(ch::kEffectSet, kSet);
    // It has no effect set, so it counts as music and is selected by kind bit 1 together with
    // channel 4.
    held.set_u32(ch::kFlags, 1);
    // Fade -1 starts no fade on a running channel (its lifetime stays -1) but ends a held one.
    w.call(game::snd_voices_by_flags, {2, 0xFFFFFFFF});
    EXPECT_EQ(static_cast<int32_t>(music.u32(ch::kLifetime)), -1);
    EXPECT_EQ(static_cast<int32_t>(music.u32(ch::kFadeLength)), -1);
    EXPECT_EQ(held.u32(ch::kLifetime), 0u);
    EXPECT_EQ(static_cast<int32_t>(effect.u32(ch::kLifetime)), -1) << "not selected";
    w.call(game::snd_voices_by_flags, {1, 8});
    EXPECT_EQ(effect.u32(ch::kLifetime), 8u);
}

TEST(SndApi, HandleOperationsCountAndChangeEveryChannelOfTheSound) {
    SoundWorld w;
    for (int32_t i : {4, 6}) {
        w.view(i).set_u32(ch::kHandle, 3);
        // The part of the detune that the sound's own stream has set; the game's offset is added
        // to it, so -2.0 + 0.5 gives -1.5 below.
        w.view(i).set_f32(ch::kLastDetune, 0.5f);
    }
    w.view(5).set_u32(ch::kHandle, 4);
    EXPECT_EQ(w.call(game::snd_sound_count, {3}), 2u);
    EXPECT_EQ(w.call(game::snd_sound_count, {0}), 0u);
    EXPECT_EQ(w.call(game::snd_set_volume_by_handle, {3, 64}), 2u);
    EXPECT_EQ(w.view(6).u16(ch::kVolumeScale), 64u);
    EXPECT_EQ(w.view(5).u16(ch::kVolumeScale), 128u);
    EXPECT_EQ(w.call(game::snd_set_detune_by_handle, {3, std::bit_cast<uint32_t>(-2.0f)}), 2u);
    EXPECT_FLOAT_EQ(w.view(4).f32(ch::kDetune), -1.5f);
}

TEST(SndApi, ARestartingStartReusesTheChannelOfTheSameSoundOrStartsANewOne) {
    SoundWorld w;
    plant_set(w);
    w.call(game::snd_effect_set_install, {kSet});
    auto play = [&](uint32_t id, uint32_t restart) {
        // The fifth argument, the priority, goes on the stack at +0x10, so room is made before the
        // call. Its value -1 asks for the sound's default, 4 for sound 1.
        kiln::StackFrame frame(w.ctx, 0x18);
        return w.call(game::snd_sound_play_ex, {id, 100, 90, restart, 0xFFFFFFFF});
    };
    EXPECT_EQ(play(1, 1), 1u) << "no channel has it yet";
    EXPECT_EQ(w.view(4).u32(ch::kHandle), 1u);
    EXPECT_EQ(w.view(4).u32(ch::kPriority), 4u);
    EXPECT_EQ(play(1, 1), 2u);
    EXPECT_EQ(w.view(4).u32(ch::kHandle), 2u) << "the same channel again";
    EXPECT_EQ(w.view(5).u32(ch::kStream), 0u);
    EXPECT_EQ(play(1, 0), 3u);
    EXPECT_EQ(w.view(5).u32(ch::kHandle), 3u);
    EXPECT_EQ(w.view(5).u16(ch::kVolumeScale), 100u);
    EXPECT_EQ(w.view(5).u16(ch::kPanScale), 90u);
    EXPECT_EQ(w.u32(kCurrentBank), 0u);
    // Without an effect set nothing starts.
    kiln::write32(w.rdram, kDefaultEffectSet, 0);
    EXPECT_EQ(w.call(game::snd_sound_play, {0}), 0u);
}

}  // namespace
