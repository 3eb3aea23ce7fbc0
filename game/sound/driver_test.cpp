/*
 * Runs the sound driver's routines on a small simulated memory and checks the channel fields and
 * voice updates they leave behind. A test plants a command stream, points a channel at it with
 * play, then advances the whole driver with tick, one track with step, or a single routine with
 * call. Channel 4 is paired with voice 0, channel 5 with voice 1 and so on, and channel 0 gets a
 * negative voice number. Reading updates also empties a voice's list, so a test often reads it
 * once and drops the result before the part it checks.
 */
#include "sound/driver.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "sound/output.hpp"
#include "sound/sound_records.hpp"
#include "sound/testing/sound_world.hpp"
#include "synth/synth_records.hpp"

namespace {

using namespace game::sound;
using namespace game::testing;

// A sound world whose default bank has one sample (tuning 0) and whose effect set maps instrument 0 to it.
struct Player : SoundWorld {
    // The three areas are 0x1000 bytes apart, and what is planted in the first two stays well
    // below that. Nothing is planted at kWave, which serves as an address alone.
    static constexpr uint32_t kBank = 0x80440000;
    static constexpr uint32_t kSet = 0x80441000;
    static constexpr uint32_t kWave = 0x80442000;

    Player() : SoundWorld(4) {
        // The header's twelve words end at 0x30. Its last three words point just past it, to three
        // arrays of one entry at 0x40, 0x48 and 0x50, which the next writes fill in.
        kiln::testing::plant_words(rdram, kBank,
                                   {0, 0, 0, 0, 0x80000000, 0, 0, 0, 1, kBank + 0x40, kBank + 0x48, kBank + 0x50});
        kiln::write8(rdram, kBank + 0x40, 48);
        kiln::writef32(rdram, kBank + 0x48, 0.0f);
        kiln::write32(rdram, kBank + 0x50, kWave);
        kiln::write32(rdram, kDefaultBank, kBank);
        // The instrument table holds 16-bit entries. Its entry 0 is 0, so instrument 0 leads to
        // the bank's single sample.
        kiln::write32(rdram, kSet + fxset::kInstruments, kSet + 0x100);
        kiln::write16(rdram, kSet + 0x100, 0);
    }
    // Channel i plays the stream as a sound effect with handle 7.
    kiln::RecordView play(int32_t i, uint32_t stream) {
        const kiln::RecordView c = view(i);
        // The reset comes first, because the fields set below must outlive it.
        call(game::snd_channel_reset, {c.addr});
        c.set_u32(ch::kStream, stream);
        c.set_u32(ch::kStreamStart, stream);
        c.set_u32(ch::kEffectSet, kSet);
        c.set_u32(ch::kHandle, 7);
        return c;
    }
    void step(const kiln::RecordView& c, int32_t i) {
        // The second argument is the voice: channel 4 passes 0, while channel 0 passes -4 as a
        // wrapped unsigned value, meaning no voice.
        call(game::snd_track_step, {c.addr, static_cast<uint32_t>(i - 4)});
    }
    uint32_t post(uint8_t kind, uint32_t argument) {
        // Clearing the first word leaves the three bytes after the kind at zero. The argument goes
        // into the second word.
        kiln::write32(rdram, kData + 0xF000, 0);
        kiln::write8(rdram, kData + 0xF000, kind);
        kiln::write32(rdram, kData + 0xF004, argument);
        return call(game::snd_post_message, {kData + 0xF000});
    }
};

// Keeps the update types in the order sent and drops their values, for tests where just the
// sequence matters.
std::vector<int16_t> types(const std::vector<std::pair<int16_t, uint32_t>>& updates) {
    std::vector<int16_t> out;
    for (const auto& u : updates) out.push_back(u.first);
    return out;
}

// One slot of the queue stays free, so a capacity of 64 takes 63 messages and the 64th post
// returns 0. A request of 10 is raised to 64 and one of 5000 is cut to 1024.
TEST(SndQueue, CapacityIsClampedAndAFullQueueDropsTheMessage) {
    struct Case {
        const char* name;
        int32_t requested;
        uint32_t capacity;
    };
    for (const Case& c : {Case{"too small", 10, 64}, Case{"too large", 5000, 1024}, Case{"in range", 100, 100}}) {
        Player w;
        w.call(game::snd_queue_init, {static_cast<uint32_t>(c.requested)});
        EXPECT_EQ(kiln::read32(w.rdram, kQueueCapacity), c.capacity) << c.name;
        // ASSERT stops at the first refused message, so a wrong capacity does not produce hundreds
        // of follow-up failures.
        for (uint32_t i = 0; i + 1 < c.capacity; ++i) ASSERT_EQ(w.post(0, i), 1u) << c.name << " message " << i;
        EXPECT_EQ(w.post(0, 99), 0u) << c.name << ": capacity - 1 messages fit";
        w.tick();
        EXPECT_EQ(w.post(0, 99), 1u) << c.name << ": the tick drained it";
    }
}

TEST(SndTick, HoldAndReleaseMessagesActBetweenTicksAndAHeldChannelKeepsItsClock) {
    Player w;
    const uint32_t stream = w.plant({0x3C, 0xFF, 0xFF});  // one note held for ever
    const kiln::RecordView c = w.play(4, stream);
    w.tick();
    EXPECT_EQ(c.u32(ch::kClock), 409u);
    ASSERT_EQ(w.post(0, 7), 1u);
    EXPECT_EQ(c.u32(ch::kFlags), 0u) << "nothing until the tick drains the queue";
    w.tick();
    // Neither of these two ticks may move the clock. The first one drains the hold message, so the
    // queue has to be emptied before the channels advance.
    w.tick();
    EXPECT_EQ(c.u32(ch::kFlags), 1u);
    EXPECT_EQ(c.u32(ch::kClock), 409u);
    w.post(1, 7);
    // One tick both releases the channel and advances it: 409 + 409 = 818. The two held ticks are
    // not made up for.
    w.tick();
    EXPECT_EQ(c.u32(ch::kFlags), 0u);
    EXPECT_EQ(c.u32(ch::kClock), 818u) << "continues where it stopped";
}

TEST(SndCommands, TempoOfOneTrackSetsEveryChannelOfItsSequenceOnly) {
    Player w;
    // bpm 240 at 60 ticks: 49152 / 5 / 60 = 819 units per tick; 120 bpm gives the reset tempo 409.
    const uint32_t stream = w.plant({kTempo, 240, 0x3C, 0xFF, 0xFF});
    const uint32_t music = 0x80450000;
    const uint32_t other = 0x80460000;
    // Both headers get their own instrument table, with entry 0 set to 0, so the notes can be
    // played without an effect set.
    for (uint32_t h : {music, other}) {
        kiln::write32(w.rdram, h + seq::kInstruments, h + 0x100);
        kiln::write16(w.rdram, h + 0x100, 0);
    }
    for (int32_t i : {0, 4, 5, 6, 7}) {
        // play makes the channel a sound effect. Clearing the effect set and giving it a sequence
        // header turns it into a music track.
        w.play(i, stream).set_u32(ch::kEffectSet, 0);
        w.view(i).set_u32(ch::kSequence, i == 6 ? other : music);
    }
    // Half the normal scale. If channel 5's own scale were applied, its tempo would come out near
    // 409 and not 819, so the check below tells the two scales apart.
    w.view(5).set_u16(ch::kTempoScale, 64);
    w.step(w.view(4), 4);
    EXPECT_EQ(w.view(0).u16(ch::kTempo), 819u) << "master track";
    EXPECT_EQ(w.view(4).u16(ch::kTempo), 819u);
    EXPECT_EQ(w.view(5).u16(ch::kBaseTempo), 819u);
    EXPECT_EQ(w.view(5).u16(ch::kTempo), 819u) << "scaled by the commanding channel's scale, 128";
    EXPECT_EQ(w.view(6).u16(ch::kTempo), 409u) << "another sequence";
    // A sound effect sets only its own tempo.
    const uint32_t sfx = w.plant({kTempo, 120, 0x3C, 0xFF, 0xFF});
    const kiln::RecordView c = w.play(7, sfx);
    // The reset tempo is already 409, the value expected from 120 bpm. Starting from 1 shows that
    // the command wrote it.
    c.set_u16(ch::kTempo, 1);
    w.step(c, 7);
    EXPECT_EQ(c.u16(ch::kTempo), 409u);
    EXPECT_EQ(w.view(4).u16(ch::kTempo), 819u);
}

// A step runs commands up to the next note. With a count of 2, the first step plays the note, the
// second jumps back and plays it again, and the third passes the loop's end, reaches kEnd and
// clears the stream, which gives two notes. Counts 0 and 255 both repeat without end.
TEST(SndCommands, LoopCountsPlayTheBodyThatOftenOrForEver) {
    struct Case {
        const char* name;
        uint8_t count;
        int notes;  // 20: never ends
    };
    for (const Case& c : {Case{"0", 0, 20}, Case{"1", 1, 1}, Case{"2", 2, 2}, Case{"255", 255, 20}}) {
        Player w;
        const kiln::RecordView ch4 = w.play(4, w.plant({kLoopStart, c.count, 0x3C, 1, kLoopEnd, kEnd}));
        int notes = 0;
        // The bound of 20 keeps the endless cases from hanging the test, and 20 is then also their
        // expected result.
        while (notes < 20) {
            w.step(ch4, 4);
            if (ch4.u32(ch::kStream) == 0) break;
            ++notes;
        }
        EXPECT_EQ(notes, c.notes) << c.name;
    }
}

TEST(SndCommands, LoopsRestoreTheirVolumeAndAFifthNestedLoopIsIgnored) {
    Player w;
    // Outer loop twice around an inner loop that lowers the volume; the outer repeat restores it.
    const kiln::RecordView c = w.play(
        4, w.plant({kVolumeCmd, 100, kLoopStart, 2, kLoopStart, 1, kVolumeCmd, 20, 0x3C, 1, kLoopEnd, kLoopEnd, kEnd}));
    w.step(c, 4);
    EXPECT_EQ(c.u8(ch::kVolume), 20u);
    w.step(c, 4);  // the outer loop's end jumps back: volume 100 again, then the inner body lowers it
    // The inner body has already set the volume back to 20, so the restored value can't be seen in
    // kVolume. The outer loop's saved volume and the depth of 2 show that the second pass went
    // through both loop starts.
    EXPECT_EQ(c.u8(ch::kLoopVolume + 0), 100u);
    EXPECT_EQ(c.u8(ch::kLoopDepth), 2u);

    // Five loop starts in a row: the fifth changes nothing, not even the next channel.
    const kiln::RecordView n =
        w.play(5, w.plant({kLoopStart, 3, kLoopStart, 3, kLoopStart, 3, kLoopStart, 3, kLoopStart, 9, 0x3C, 1}));
    // A fifth entry in the per-loop arrays would lie past their four slots. The first 16 bytes of
    // the following channel are compared as well, to catch a write that runs that far.
    const kiln::RecordView next = w.view(6);
    std::vector<uint32_t> before;
    for (uint32_t off = 0; off < 16; off += 4) before.push_back(next.u32(off));
    w.step(n, 5);
    EXPECT_EQ(n.u8(ch::kLoopDepth), 4u);
    EXPECT_EQ(n.u8(ch::kLoopCount + 3), 3u);
    for (uint32_t off = 0; off < 16; off += 4) EXPECT_EQ(next.u32(off), before[off / 4]) << off;
}

// A second detune takes the first one back before it is applied: 0.25 + 10 - 10 - 10 = -9.75, with
// 0xF6 read as the signed byte -10. Whatever else was in the field, here 0.25, stays.
TEST(SndCommands, DetuneReplacesTheLastDetuneAndMarkersOnlySkipUnlessAnUnheldMasterHasACallback) {
    Player w;
    const kiln::RecordView c = w.play(4, w.plant({kDetuneCmd, 10, kDetuneCmd, 0xF6, 0x3C, 1}));
    c.set_f32(ch::kDetune, 0.25f);
    w.step(c, 4);
    EXPECT_FLOAT_EQ(c.f32(ch::kDetune), 0.25f - 10.0f);

    auto& callback = w.fake(0x80490000, "marker_callback");
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t installed;
        std::initializer_list<uint8_t> value;
        size_t calls;
    };
    // Flag 1 is held and flag 2 is master, so 3 is a held master. The marker's value takes one
    // byte, or two when the first has its top bit set, as in 0x81, 5.
    const Case cases[] = {
        {"ordinary track", 0, 0x80490000, {5}, 0},
        {"held master", 3, 0x80490000, {0x81, 5}, 0},
        {"no callback", 2, 0, {5}, 0},
        {"master with callback", 2, 0x80490000, {0x81, 5}, 1},
    };
    for (const Case& m : cases) {
        callback.returns(0);
        // The fake callback serves the whole table and its count keeps growing, so a case compares
        // the count before and after.
        const size_t before = callback.call_count();
        std::vector<uint8_t> bytes = {kMarker, 9};
        bytes.insert(bytes.end(), m.value.begin(), m.value.end());
        const uint32_t at = w.plant({});
        kiln::testing::plant_bytes(w.rdram, at, bytes);
        kiln::write32(w.rdram, kMarkerCallback, m.installed);
        const kiln::RecordView k = w.play(5, at);
        k.set_u32(ch::kFlags, m.flags);
        // The routine gets the address just past the command byte and returns that of the next
        // command. It must skip the id and the whole value even when no callback runs, or the
        // track would read the value as commands.
        const uint32_t next = w.call(game::seqcmd_marker, {k.addr, at + 1});
        EXPECT_EQ(next, at + static_cast<uint32_t>(bytes.size())) << m.name;
        ASSERT_EQ(callback.call_count() - before, m.calls) << m.name;
        if (m.calls != 0) {
            EXPECT_EQ(callback.calls().back().args[0], 7u) << m.name << ": the handle";
            EXPECT_EQ(callback.calls().back().args[1], 9u) << m.name << ": the id";
        }
    }
}

TEST(SndCommands, AKeyMapOnASoundEffectAndANoteOnAChannelWithoutVoiceTouchNothingElse) {
    Player w;
    // The key map command still has its operand skipped, so the 0x3C after it is read as a note
    // and the pitch becomes 60.
    const kiln::RecordView c = w.play(4, w.plant({kKeyMapCmd, 3, 0x3C, 1}));
    w.step(c, 4);
    EXPECT_EQ(c.u32(ch::kKeyMap), 0u) << "no sequence header: no key map";
    EXPECT_FLOAT_EQ(c.f32(ch::kNotePitch), 60.0f);

    // Channel 0 owns no voice: its note updates the channel only.
    for (int32_t j = 0; j < 4; ++j) w.updates(j);
    // With i = 0, step passes voice -4. The note 0x40 sets the pitch to 64, but no wave may be
    // left pending and no voice may receive an update.
    const kiln::RecordView master = w.play(0, w.plant({0x40, 1, kEnd}));
    w.step(master, 0);
    EXPECT_FLOAT_EQ(master.f32(ch::kNotePitch), 64.0f);
    EXPECT_EQ(master.u32(ch::kPendingWave), 0u);
    for (int32_t j = 0; j < 4; ++j) EXPECT_TRUE(w.updates(j).empty()) << "voice " << j;
}

TEST(SndCommands, AJumpWithZeroOffsetsRestartsTheTrackAndBothLanes) {
    Player w;
    const uint32_t lanes = w.plant({0x10, 0x20, 0x30});
    const uint32_t stream = w.plant({0x3C, 1, kJump, 0, 0, 0, 0, 0, 0});
    // The bend lane starts one byte after the volume lane, so a mix-up of the two start addresses
    // would show. Both lanes begin at their third byte, away from either start.
    const kiln::RecordView c = w.play(4, stream);
    c.set_u32(ch::kVolumeLaneStart, lanes);
    c.set_u32(ch::kVolumeLane, lanes + 2);
    c.set_u32(ch::kBendLaneStart, lanes + 1);
    c.set_u32(ch::kBendLane, lanes + 2);
    c.set_u16(ch::kVolumeLaneWait, 9);
    w.step(c, 4);
    w.step(c, 4);
    // The first step also ends at stream + 2. Being there again after the second step shows that
    // the jump was taken and the first note replayed.
    EXPECT_EQ(c.u32(ch::kStream), stream + 2) << "past the first note again";
    EXPECT_EQ(c.u32(ch::kVolumeLane), lanes);
    EXPECT_EQ(c.u32(ch::kBendLane), lanes + 1);
    EXPECT_EQ(c.u16(ch::kVolumeLaneWait), 1u);
}

// The level moves by the distance over the step count: from 0 to 100 in 10 steps is 10 a step. A
// release at 30 with 5 steps falls by 30 / 5 = 6, giving 24, 18 and 12, so it starts from the
// level reached and not from the planned 100.
TEST(SndOutput, EnvelopeStepsEveryIntervalAndAnEarlyReleaseFallsFromTheLevelReached) {
    struct Case {
        const char* name;
        uint8_t interval;
        uint32_t release_units;  // after the note start
        std::vector<uint32_t> levels;
        uint8_t phase;
    };
    const Case cases[] = {
        {"interval 2", 2, 1000, {0, 10, 10, 20, 20, 30}, 1},
        {"interval 0 reads as 1", 0, 1000, {10, 20, 30, 40, 50, 60}, 1},
        {"released in phase 1", 1, 3, {10, 20, 30, 24, 18, 12}, 4},
    };
    for (const Case& c : cases) {
        Player w;
        const kiln::RecordView k = w.play(4, w.plant({}));
        // Start 0, 10 steps up to 100, 10 steps down to 50, release in 5 steps.
        const uint32_t envelope = w.plant({c.interval, 0, 10, 100, 10, 50, 5});
        w.call(game::seqcmd_envelope, {k.addr, envelope});
        // Clock values have 8 fractional bits, so 3 units are 768. The loop below adds 256, one
        // unit, for each step.
        k.set_u32(ch::kNextEvent, c.release_units << 8);
        w.call(game::snd_note_envelope_start, {k.addr});
        std::vector<uint32_t> levels;
        for (size_t t = 0; t < c.levels.size(); ++t) {
            k.set_u32(ch::kClock, k.u32(ch::kClock) + 256);
            w.call(game::snd_envelope_step, {k.addr});
            levels.push_back(k.u8(ch::kEnvLevel));
        }
        EXPECT_EQ(levels, c.levels) << c.name;
        EXPECT_EQ(k.u8(ch::kEnvPhase), c.phase) << c.name;
    }
}

TEST(SndOutput, LanesHoldEachValueForItsTicksAndPanSweepsBounceAtTheEdges) {
    struct LaneCase {
        const char* name;
        std::initializer_list<uint8_t> bytes;
        std::vector<uint32_t> volumes;
    };
    // A byte with its top bit set carries a length in the next byte: 0x90, 0x03 is the value 0x10
    // held for 3 + 2 = 5 ticks. A plain byte lasts one tick.
    const LaneCase lanes[] = {
        {"one tick each", {0x10, 0x20, 0x30}, {0x10, 0x20, 0x30}},
        {"held for length + 2", {0x90, 0x03, 0x20}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x20}},
    };
    for (const LaneCase& l : lanes) {
        Player w;
        const kiln::RecordView k = w.play(4, w.plant({}));
        k.set_u32(ch::kVolumeLane, w.plant(l.bytes));
        std::vector<uint32_t> volumes;
        for (size_t t = 0; t < l.volumes.size(); ++t) {
            k.set_u32(ch::kClock, k.u32(ch::kClock) + 256);
            w.call(game::snd_lane_volume_step, {k.addr});
            volumes.push_back(k.u8(ch::kVolume));
        }
        EXPECT_EQ(volumes, l.volumes) << l.name;
    }

    struct SweepCase {
        const char* name;
        uint8_t pan;
        bool restart;  // a note's restart: down from 64 up
        uint8_t down;
        std::vector<uint32_t> pans;
    };
    // The edges differ: 127 is held for two ticks before the pan turns, while 0 is held for one.
    // The two restart cases begin with the opposite direction, so the restart has to overwrite it.
    const SweepCase sweeps[] = {
        {"up to 127 and back", 125, false, 0, {126, 127, 127, 126, 125}},
        {"down to 0 and back", 2, false, 1, {1, 0, 1, 2}},
        {"a note at 64 or more starts down", 100, true, 0, {99, 98}},
        {"a note below 64 starts up", 63, true, 1, {64, 65}},
    };
    for (const SweepCase& s : sweeps) {
        Player w;
        const kiln::RecordView k = w.play(4, w.plant({}));
        // At this rate, one unit of the clock moves the pan by one.
        k.set_u8(ch::kPanSweepRate, 64);
        k.set_u8(ch::kPan, s.pan);
        k.set_u8(ch::kPanSweepDown, s.down);
        if (s.restart) w.call(game::snd_pan_sweep_restart, {k.addr});
        std::vector<uint32_t> pans;
        for (size_t t = 0; t < s.pans.size(); ++t) {
            k.set_u32(ch::kClock, k.u32(ch::kClock) + 256);
            w.call(game::snd_pan_sweep_step, {k.addr});
            pans.push_back(k.u8(ch::kPan));
        }
        EXPECT_EQ(pans, s.pans) << s.name;
    }
}

TEST(SndOutput, TrillAlternatesItsTicksStartingOnTheBasePitch) {
    Player w;
    const kiln::RecordView k = w.play(4, w.plant({kTrill, 2, 2, 3, 0x3C, 1}));
    w.step(k, 4);
    std::vector<float> offsets;
    // A call returns the offset and also moves the trill on, so eight calls stand for eight ticks.
    // The first stretch on the base pitch lasts two ticks and the next one three, with two ticks
    // at +2 between them.
    for (int t = 0; t < 8; ++t) offsets.push_back(kiln::call_f32(w.rdram, w.ctx, game::snd_trill_value, {k.addr}));
    EXPECT_EQ(offsets, (std::vector<float>{0, 0, 2, 2, 0, 0, 0, 2}));
}

TEST(SndOutput, VolumeIsTheProductOfItsFactorsScaledByMasterAndFade) {
    struct Case {
        const char* name;
        uint16_t scale;
        int32_t lifetime;
        uint32_t fade;
        uint32_t volume;
    };
    // 127^3 x 128 >> 13 = 0x7D05; the master 0x7FFF takes it to 0x7D04.
    const Case cases[] = {
        {"full", 128, -1, 0, 0x7D04},
        {"saturated", 255, -1, 0, 0x7FFE},
        {"fading 9 of 10", 128, 9, 10, 0x7D04 * 9 / 10},
        {"faded out", 128, 0, 10, 0},
    };
    // A scale of 255 would give 63761, which is capped at 0x7FFF, and the master then takes it to
    // 0x7FFE. A lifetime of -1 means no fade is running. With 9 of 10 ticks left, 32004 x 9 / 10
    // gives 28803.
    for (const Case& c : cases) {
        Player w;
        const kiln::RecordView k = w.play(4, w.plant({}));
        k.set_u8(ch::kVolume, 127);
        k.set_u8(ch::kEnvLevel, 127);
        k.set_u8(ch::kVelocity, 127);
        k.set_u16(ch::kVolumeScale, c.scale);
        k.set_u32(ch::kLifetime, static_cast<uint32_t>(c.lifetime));
        k.set_u32(ch::kFadeLength, c.fade);
        w.updates(0);
        w.call(game::snd_update_volume, {k.addr, 0});
        EXPECT_EQ(k.u16(ch::kLastVolume), c.volume) << c.name;
        // Sent once, with the pan; the same values again send nothing.
        EXPECT_EQ(types(w.updates(0)), (std::vector<int16_t>{11, 12})) << c.name;
        w.call(game::snd_update_volume, {k.addr, 0});
        EXPECT_TRUE(w.updates(0).empty()) << c.name;
    }
}

TEST(SndOutput, AFadeOfTenTicksEndsTheChannelAtTheEleventh) {
    Player w;
    // The envelope stays at 127 throughout, so the fade alone changes the volume.
    const kiln::RecordView k = w.play(4, w.plant({kEnvelopeCmd, 1, 127, 1, 127, 1, 127, 1, 0x3C, 0xFF, 0xFF}));
    w.tick();
    ASSERT_EQ(k.u8(ch::kPlaying), 1u);
    k.set_u32(ch::kLifetime, 10);
    k.set_u32(ch::kFadeLength, 10);
    const uint32_t full = k.u16(ch::kLastVolume);
    w.tick();
    EXPECT_EQ(k.u16(ch::kLastVolume), full * 9 / 10);
    // The lifetime drops before the volume is worked out: the first fade tick gives 9/10 and the
    // tenth gives 0. The channel is still alive then, and the next tick ends it.
    for (int t = 2; t <= 10; ++t) w.tick();
    EXPECT_EQ(k.u16(ch::kLastVolume), 0u);
    EXPECT_NE(k.u32(ch::kStream), 0u);
    w.updates(0);
    w.tick();
    EXPECT_EQ(k.u32(ch::kStream), 0u);
    EXPECT_EQ(k.u32(ch::kHandle), 0u);
    EXPECT_EQ(k.u8(ch::kPlaying), 0u);
    EXPECT_EQ(types(w.updates(0)), (std::vector<int16_t>{15})) << "the voice is stopped";
}

TEST(SndOutput, ASteadyPitchIsSentOnceAndAPitchBeyondTheLimitSilencesTheNote) {
    Player w;
    const kiln::RecordView k = w.play(4, w.plant({}));
    k.set_f32(ch::kNotePitch, 11.0f);
    k.set_u8(ch::kVelocity, 100);
    w.updates(0);
    // The pitch offset travels as raw float bits in an integer argument. Three equal calls may
    // send one update in total.
    for (int t = 0; t < 3; ++t) w.call(game::snd_update_pitch, {k.addr, 0, std::bit_cast<uint32_t>(0.0f)});
    const auto sent = w.updates(0);
    ASSERT_EQ(types(sent), (std::vector<int16_t>{7}));
    EXPECT_NEAR(std::bit_cast<float>(sent[0].second), 1.887749f, 1e-5) << "eleven semitones up";
    EXPECT_EQ(k.u8(ch::kVelocity), 100u);
    // A semitone more makes the octave, just above the resampler's limit.
    w.call(game::snd_update_pitch, {k.addr, 0, std::bit_cast<uint32_t>(1.0f)});
    // Note 11 plus an offset of 1 is 12 semitones, a ratio of exactly 2. The pitch is still sent,
    // and the note is silenced through its velocity.
    EXPECT_EQ(std::bit_cast<float>(w.updates(0)[0].second), 2.0f);
    EXPECT_EQ(k.u8(ch::kVelocity), 0u);
}

}  // namespace
