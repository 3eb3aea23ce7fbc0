// Invented image constants of the sound driver for tests and benchmarks: the stream command table (byte
// 0x80 + i selects handler i of the list below) and the doubles the driver reads.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "sound/commands.hpp"
#include "sound/sound_records.hpp"
#include "synth/synth_records.hpp"

namespace game::testing {

// The invented command table: byte 0x80 + i selects handler i of this list.
inline constexpr uint32_t kCommandHandlers[] = {
    kSeqcmdEnd,        kSeqcmdJump,     kSeqcmdLoopStart, kSeqcmdLoopEnd,    kSeqcmdTempo,
    kSeqcmdNoteLength, kSeqcmdVolume,   kSeqcmdPan,       kSeqcmdEnvelope,   kSeqcmdTrill,
    kSeqcmdVibrato,    kSeqcmdDetune,   kSeqcmdKeyMap,    kSeqcmdMarker,     kSeqcmdSubSound,
    kSeqcmdInstrument, kSeqcmdPanSweep, kSeqcmdVelocity,  kSeqcmdNextLength, kSeqcmdNoteLengthOff,
    kSeqcmdFxSend,     kSeqcmdGlide,    kSeqcmdBendRange, kSeqcmdTranspose,  kSeqcmdEnvelopeSelect,
};
enum Cmd : uint8_t {
    kEnd = 0x80,
    kJump,
    kLoopStart,
    kLoopEnd,
    kTempo,
    kNoteLength,
    kVolumeCmd,
    kPanCmd,
    kEnvelopeCmd,
    kTrill,
    kVibrato,
    kDetuneCmd,
    kKeyMapCmd,
    kMarker,
    kSubSound,
    kInstrumentCmd,
    kPanSweep,
    kVelocityCmd,
    kNextLength,
    kNoteLengthOff,
    kFxSendCmd,
    kGlide,
    kBendRangeCmd,
    kTransposeCmd,
    kEnvelopeSelect,
};

// Invented image constants of the driver: e^a series for the pitch ratio (so the ratio of x is e^x and
// Kp = ln 2 / 12 turns semitones into equal temperament), bend centre 64, tuning in hundredths, and unit
// scales for envelopes, vibrato, detune and bend range.
inline void plant_sound_constants(uint8_t* rdram) {
    using namespace sound;
    const double factorial[] = {1, 1, 2, 6, 24, 120, 720};
    kiln::writef64(rdram, kRatioUpC0, 1.0);
    kiln::writef64(rdram, kRatioDownD0, 1.0);
    for (int k = 1; k <= 4; ++k) {
        kiln::writef64(rdram, kRatioUp + 8 * (k - 1), 1.0 / factorial[k]);
        kiln::writef64(rdram, kRatioDown + 8 * (k - 1), 1.0 / factorial[k]);
    }
    kiln::writef64(rdram, kRatioUpC5, 1.0 / factorial[5]);
    kiln::writef64(rdram, kRatioUpC6, 1.0 / factorial[6]);
    kiln::writef64(rdram, kRatioDownD5, 1.0 / factorial[5]);
    kiln::writef64(rdram, kRatioDownD6, 1.0 / factorial[6]);
    kiln::writef64(rdram, kPitchScale, std::numbers::ln2 / 12.0);
    kiln::writef64(rdram, kPitchRatioLimit, 1.99996);
    kiln::writef64(rdram, kBendCentre, 64.0);
    kiln::writef64(rdram, kTuningScale, 100.0);
    for (uint32_t k : {kEnvelopeRateScale, kInlineEnvelopeScale, 0x80077600u, kVibratoDepthScale, kVibratoStepScale,
                       kInvertedStepScale, kInvertedDepthScale, kDetuneScale, kBendRangeScale})
        kiln::writef64(rdram, k, 1.0);
    for (uint32_t i = 0; i < std::size(kCommandHandlers); ++i)
        kiln::write32(rdram, kCommandTable + 4 * i, kCommandHandlers[i]);
    // The synthesizer's equal-power table and time conversion.
    for (int i = 0; i < 128; ++i)
        kiln::write16(rdram, synth::kEqPowerTable + 2 * i,
                      static_cast<uint16_t>(std::lround(32767 * std::cos(i / 127.0 * std::numbers::pi / 2))));
}

}  // namespace game::testing
