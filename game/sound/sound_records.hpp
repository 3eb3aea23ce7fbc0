// Records and globals of the game's sound driver as they lie in RDRAM: the driver's state block, its
// channels, and the sequence, effect-set and sample-bank records it reads. Offsets are written once here
// for every routine of the driver; nothing here owns memory. Byte and halfword fields are given at
// their N64 offsets; the RDRAM accessors apply the host's byte order.
#pragma once

#include <cstdint>

#include "boot/boot.hpp"

namespace game::sound {

// SndDriverState.
constexpr uint32_t kPlayer = 0x803AD960;  // SynthPlayer, 20 bytes
constexpr uint32_t kChannelCount = 0x803AD974;
constexpr uint32_t kVoices = 0x803AD978;
constexpr uint32_t kChannels = 0x803AD97C;
constexpr uint32_t kFirstVoiceChannel = 0x803AD980;
constexpr uint32_t kTicksPerSecond = 0x803AD984;
constexpr uint32_t kMicrosPerTick = 0x803AD988;
constexpr uint32_t kSfxVolume = 0x803AD98C;    // u16
constexpr uint32_t kMusicVolume = 0x803AD98E;  // u16
constexpr uint32_t kNextHandle = 0x803AD990;
constexpr uint32_t kRandomSeed = 0x803AD994;
constexpr uint32_t kCurrentBank = 0x803AD998;
constexpr uint32_t kDefaultBank = 0x803AD99C;
constexpr uint32_t kPresetSwitch = 0x803AD9A0;
constexpr uint32_t kRequestedPreset = 0x803AD9A4;
constexpr uint32_t kDefaultEffectSet = 0x803AD9A8;
constexpr uint32_t kOnceEffectSet = 0x803AD9AC;
constexpr uint32_t kMarkerCallback = 0x803AD9B0;
constexpr uint32_t kQueueRead = 0x803AD9B4;
constexpr uint32_t kQueueWrite = 0x803AD9B8;
constexpr uint32_t kQueueCapacity = 0x803AD9BC;
constexpr uint32_t kQueueBuffer = 0x803AD9C0;
constexpr uint32_t kConfigFlags = 0x803AD9D0;

// The console's TV type word: non-zero for 60 ticks a second.
// The stream command table of the game's data: 128 handler addresses.
constexpr uint32_t kCommandTable = 0x80126590;

constexpr uint32_t kVoiceSize = 28;
constexpr uint32_t kMessageSize = 8;
constexpr uint8_t kHoldKey = 96;  // a note of this key releases instead
constexpr uint16_t kHoldLength = 0x7FFF;

// SndChannel (316 bytes).
namespace ch {
constexpr uint32_t kSize = 316;
constexpr uint32_t kFlags = 0x00;  // bit 0 held, bit 1 master track
constexpr uint32_t kStream = 0x04;
constexpr uint32_t kPendingWave = 0x08;
constexpr uint32_t kClock = 0x0C;
constexpr uint32_t kLifetime = 0x10;
constexpr uint32_t kVolumeLaneClock = 0x14;
constexpr uint32_t kBendLaneClock = 0x18;
constexpr uint32_t kFadeLength = 0x1C;
constexpr uint32_t kVibratoDepth = 0x20;
constexpr uint32_t kBend = 0x24;
constexpr uint32_t kLastPitch = 0x28;
constexpr uint32_t kNotePitch = 0x2C;
constexpr uint32_t kDetune = 0x30;
constexpr uint32_t kBendLane = 0x34;
constexpr uint32_t kVolumeLane = 0x38;
constexpr uint32_t kNextEvent = 0x3C;
constexpr uint32_t kNoteStart = 0x40;
constexpr uint32_t kHandle = 0x44;
constexpr uint32_t kPriority = 0x48;
constexpr uint32_t kGlideStart = 0x4C;
constexpr uint32_t kGlidePitch = 0x50;
constexpr uint32_t kReleaseClock = 0x54;
constexpr uint32_t kRate1 = 0x58;
constexpr uint32_t kRate2 = 0x5C;
constexpr uint32_t kReleaseRate = 0x60;
constexpr uint32_t kStepFactor = 0x64;
constexpr uint32_t kLastVibrato = 0x68;
constexpr uint32_t kBendRange = 0x6C;
constexpr uint32_t kBendValue = 0x70;
constexpr uint32_t kSequence = 0x74;
constexpr uint32_t kEffectSet = 0x78;
constexpr uint32_t kBank = 0x7C;
constexpr uint32_t kStreamStart = 0x80;
constexpr uint32_t kKeyMap = 0x84;
constexpr uint32_t kBendLaneStart = 0x88;
constexpr uint32_t kVolumeLaneStart = 0x8C;
constexpr uint32_t kLastDetune = 0x90;
constexpr uint32_t kPanSweepClock = 0x94;
constexpr uint32_t kTempoScale = 0x98;      // s16
constexpr uint32_t kEventLength = 0x9A;     // u16
constexpr uint32_t kTempo = 0x9C;           // u16
constexpr uint32_t kVolumeScale = 0x9E;     // u16
constexpr uint32_t kLastVolume = 0xA0;      // s16
constexpr uint32_t kVolumeLaneWait = 0xA2;  // u16
constexpr uint32_t kBendLaneWait = 0xA4;    // u16
constexpr uint32_t kSoundIndex = 0xA6;      // u16
constexpr uint32_t kBaseTempo = 0xA8;       // u16
constexpr uint32_t kElapsed = 0xAA;         // u16
constexpr uint32_t kDefaultLength = 0xAC;   // u16
constexpr uint32_t kInstrument = 0xAE;      // u16
constexpr uint32_t kPanScale = 0xB0;        // u16
constexpr uint32_t kGate = 0xB2;            // u16
constexpr uint32_t kReleaseGap = 0xB4;      // u16
constexpr uint32_t kVibratoDelay = 0xB6;    // u8 from here
constexpr uint32_t kNextHasLength = 0xB7;
constexpr uint32_t kGlideTime = 0xB8;
constexpr uint32_t kTranspose = 0xB9;  // s8
constexpr uint32_t kTransposeOff = 0xBA;
constexpr uint32_t kVelocity = 0xBB;
constexpr uint32_t kVolume = 0xBC;
constexpr uint32_t kPan = 0xBD;
constexpr uint32_t kLastPan = 0xBE;
constexpr uint32_t kEnvInterval = 0xBF;
constexpr uint32_t kEnvStart = 0xC0;
constexpr uint32_t kEnvLevel1 = 0xC1;
constexpr uint32_t kEnvLevel2 = 0xC2;
constexpr uint32_t kEnvPhase = 0xC3;
constexpr uint32_t kEnvLevel = 0xC4;
constexpr uint32_t kEnvCountdown = 0xC5;
constexpr uint32_t kEnvTime1 = 0xC6;
constexpr uint32_t kEnvTime2 = 0xC7;
constexpr uint32_t kEnvReleaseTime = 0xC8;
constexpr uint32_t kPlaying = 0xC9;
constexpr uint32_t kFxSend = 0xCA;
constexpr uint32_t kFxBase = 0xCB;
constexpr uint32_t kLastFxSend = 0xCC;
constexpr uint32_t kReleaseLevel = 0xCD;
constexpr uint32_t kTrillUp = 0xCE;
constexpr uint32_t kTrillDown = 0xCF;
constexpr uint32_t kTrillCountdown = 0xD0;
constexpr uint32_t kTrillOffset = 0xD1;  // s8
constexpr uint32_t kVelocityBytes = 0xD2;
constexpr uint32_t kDefaultVelocity = 0xD3;
constexpr uint32_t kPanSweepRate = 0xD4;
constexpr uint32_t kVibratoRate = 0xD5;
constexpr uint32_t kLegato = 0xD6;
constexpr uint32_t kTie = 0xD7;
constexpr uint32_t kTrillInterval = 0xD8;  // s8
constexpr uint32_t kPanSweepFraction = 0xD9;
constexpr uint32_t kPanSweepDown = 0xDA;
constexpr uint32_t kLoopDepth = 0xDB;
constexpr uint32_t kVibratoStep = 0xDC;      // f32
constexpr uint32_t kLoopPosition = 0xE0;     // u32[4]
constexpr uint32_t kLoopVolumeLane = 0xF0;   // u32[4]
constexpr uint32_t kLoopBendLane = 0x100;    // u32[4]
constexpr uint32_t kLoopVolumeWait = 0x110;  // u16[4]
constexpr uint32_t kLoopBendWait = 0x118;    // u16[4]
constexpr uint32_t kLoopCount = 0x120;       // u8[4]
constexpr uint32_t kLoopVolume = 0x124;      // u8[4]
constexpr uint32_t kLoopBendValue = 0x128;   // f32[4]
constexpr uint32_t kLoopSlots = 4;

constexpr uint32_t kFlagHeld = 1;
constexpr uint32_t kFlagMaster = 2;
}  // namespace ch

// SndSequenceHeader.
namespace seq {
constexpr uint32_t kTrackCount = 0x04;
constexpr uint32_t kTracks = 0x0C;
constexpr uint32_t kVolumeLanes = 0x10;
constexpr uint32_t kBendLanes = 0x14;
constexpr uint32_t kEnvelopes = 0x18;
constexpr uint32_t kKeyMaps = 0x1C;
constexpr uint32_t kInstruments = 0x20;
constexpr uint32_t kMaster = 0x24;
constexpr uint32_t kRelocated = 0x28;
}  // namespace seq

// SndEffectSet.
namespace fxset {
constexpr uint32_t kCount = 0x00;
constexpr uint32_t kPrepared = 0x0C;
constexpr uint32_t kBank = 0x10;
constexpr uint32_t kInstruments = 0x14;
constexpr uint32_t kSounds = 0x18;  // 8 bytes each: stream, default priority
}  // namespace fxset

// SndSampleBank.
namespace bank {
constexpr uint32_t kFlags = 0x10;
constexpr uint32_t kCount = 0x20;
constexpr uint32_t kKeys = 0x24;
constexpr uint32_t kTunings = 0x28;
constexpr uint32_t kWaves = 0x2C;
}  // namespace bank

// WaveTable fields the driver prepares.
namespace wavetable {
constexpr uint32_t kBase = 0x00;
constexpr uint32_t kType = 0x08;       // u8
constexpr uint32_t kRelocated = 0x09;  // u8
constexpr uint32_t kLoop = 0x0C;
constexpr uint32_t kBook = 0x10;
}  // namespace wavetable

// SndKeyMapEntry (6 bytes) and SndEnvelope (7 bytes).
constexpr uint32_t kKeyMapEntrySize = 6;
constexpr uint32_t kEnvelopeSize = 7;

// Doubles of the game image the driver reads.
constexpr uint32_t kEnvelopeRateScale = 0x80077608;  // envelope records from the note path
constexpr uint32_t kPitchScale = 0x80077610;         // Kp
constexpr uint32_t kPitchRatioLimit = 0x80077618;    // Kmax
constexpr uint32_t kBendCentre = 0x80077620;         // Kb
constexpr uint32_t kRatioDown = 0x80077628;          // d1..d4, then d0, d5, d6
constexpr uint32_t kRatioDownD0 = 0x80077648;
constexpr uint32_t kRatioDownD5 = 0x80077650;
constexpr uint32_t kRatioDownD6 = 0x80077658;
constexpr uint32_t kRatioUp = 0x80077660;  // c1..c4
constexpr uint32_t kRatioUpC0 = 0x80077680;
constexpr uint32_t kRatioUpC5 = 0x80077688;
constexpr uint32_t kRatioUpC6 = 0x80077690;
constexpr uint32_t kTuningScale = 0x80077698;  // Kt
constexpr uint32_t kInlineEnvelopeScale = 0x800776A0;
constexpr uint32_t kVibratoDepthScale = 0x800776A8;   // K1
constexpr uint32_t kVibratoStepScale = 0x800776B0;    // K2
constexpr uint32_t kInvertedStepScale = 0x800776B8;   // K1'
constexpr uint32_t kInvertedDepthScale = 0x800776C0;  // K2'
constexpr uint32_t kDetuneScale = 0x800776C8;
constexpr uint32_t kBendRangeScale = 0x800776D0;

}  // namespace game::sound
