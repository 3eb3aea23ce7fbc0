// Records and globals of the game's synthesizer library as they lie in RDRAM: field offsets written
// once for every routine of the library. Layouts are the game's; nothing here owns memory.
#pragma once

#include <cstdint>

namespace game::synth {

// Globals: the globals record given at start-up and the synthesizer record every routine finds.
constexpr uint32_t kGlobalsPtr = 0x80126B30;
constexpr uint32_t kDriverPtr = 0x80126B34;

// SynthDriver.
namespace driver {
constexpr uint32_t kSize = 0x50;
constexpr uint32_t kHead = 0x00;
constexpr uint32_t kFreeList = 0x04;
constexpr uint32_t kAllocList = 0x0C;
constexpr uint32_t kLameList = 0x14;
constexpr uint32_t kParamSamples = 0x1C;
constexpr uint32_t kCurSamples = 0x20;
constexpr uint32_t kDmaNew = 0x24;
constexpr uint32_t kHeap = 0x28;
constexpr uint32_t kUpdateFree = 0x2C;
constexpr uint32_t kMainBus = 0x30;
constexpr uint32_t kAuxBus = 0x34;
constexpr uint32_t kNumPvoices = 0x38;
constexpr uint32_t kOutputRate = 0x40;
constexpr uint32_t kMaxOutSamples = 0x44;
constexpr uint32_t kOutBuffer = 0x48;
constexpr uint32_t kOutFirst = 0x4C;
}  // namespace driver

// SynthConfig.
namespace config {
constexpr uint32_t kMaxPvoices = 0x04;
constexpr uint32_t kMaxUpdates = 0x08;
constexpr uint32_t kDmaNew = 0x10;
constexpr uint32_t kHeap = 0x14;
constexpr uint32_t kOutputRate = 0x18;
constexpr uint32_t kFxType = 0x1C;  // u8
constexpr uint32_t kFxParams = 0x20;
}  // namespace config

// SynthPlayer.
namespace player {
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kHandler = 0x08;
constexpr uint32_t kSamplesLeft = 0x10;
}  // namespace player

// MainBus (20 bytes) and AuxBus (68 bytes).
namespace bus {
constexpr uint32_t kMainBusSize = 20;
constexpr uint32_t kMainHandler = 0x04;
constexpr uint32_t kAuxBusSize = 68;
constexpr uint32_t kSourceCount = 0x14;
constexpr uint32_t kMaxSources = 0x18;
constexpr uint32_t kSources = 0x1C;
constexpr uint32_t kFx = 0x20;
constexpr uint32_t kFxSlots = 0x24;  // 8 x u32, one unit per slot number
}  // namespace bus

// The equal-power gains by pan or effect amount 0-127, in the game's data.
constexpr uint32_t kEqPowerTable = 0x80126A20;

// FxUnit, FxSection, FxResampler and FxLowPass of the effect unit.
namespace fx_unit {
constexpr uint32_t kSize = 44;
constexpr uint32_t kBase = 0x14;
constexpr uint32_t kWritePos = 0x18;
constexpr uint32_t kLength = 0x1C;
constexpr uint32_t kSections = 0x20;
constexpr uint32_t kSectionCount = 0x24;  // u8
constexpr uint32_t kParamRoutine = 0x28;
}  // namespace fx_unit

namespace fx_section {
constexpr uint32_t kSize = 40;
constexpr uint32_t kInputTap = 0x00;
constexpr uint32_t kOutputTap = 0x04;
constexpr uint32_t kFfCoef = 0x08;
constexpr uint32_t kFbCoef = 0x0A;
constexpr uint32_t kGain = 0x0C;
constexpr uint32_t kChorusRate = 0x10;
constexpr uint32_t kChorusPhase = 0x14;
constexpr uint32_t kChorusDrift = 0x18;
constexpr uint32_t kChorusDepth = 0x1C;
constexpr uint32_t kLowpass = 0x20;
constexpr uint32_t kResampler = 0x24;
}  // namespace fx_section

namespace fx_resampler {
constexpr uint32_t kSize = 52;
constexpr uint32_t kState = 0x14;
constexpr uint32_t kCarry = 0x20;
constexpr uint32_t kFirst = 0x24;
}  // namespace fx_resampler

namespace fx_lowpass {
constexpr uint32_t kSize = 48;
constexpr uint32_t kCutoff = 0x00;
constexpr uint32_t kGain = 0x02;
constexpr uint32_t kCoefficients = 0x08;
constexpr uint32_t kState = 0x28;
constexpr uint32_t kFirst = 0x2C;
}  // namespace fx_lowpass

// Update records are 28 bytes.
constexpr uint32_t kUpdateSize = 28;
// Samples per block of the command list.
constexpr int32_t kBlockSamples = 184;

// SynthVoice (28 bytes, the sound driver's).
namespace voice {
constexpr uint32_t kPvoice = 0x08;
constexpr uint32_t kWave = 0x0C;
constexpr uint32_t kState = 0x14;
constexpr uint32_t kPriority = 0x16;
constexpr uint32_t kFxBus = 0x18;
constexpr uint32_t kUnityPitch = 0x1A;
}  // namespace voice

// VoiceConfig.
namespace voice_config {
constexpr uint32_t kPriority = 0x00;
constexpr uint32_t kFxBus = 0x02;
constexpr uint32_t kUnityPitch = 0x04;  // u8
}  // namespace voice_config

// PhysicalVoice (140 bytes).
namespace pvoice {
constexpr uint32_t kSize = 140;
constexpr uint32_t kNode = 0x00;
constexpr uint32_t kVoice = 0x08;
constexpr uint32_t kDecState = 0x0C;
constexpr uint32_t kLoopState = 0x10;
constexpr uint32_t kLoopStart = 0x14;
constexpr uint32_t kLoopEnd = 0x18;
constexpr uint32_t kLoopCount = 0x1C;
constexpr uint32_t kWave = 0x20;
constexpr uint32_t kBookSize = 0x24;
constexpr uint32_t kDma = 0x28;
constexpr uint32_t kDmaState = 0x2C;
constexpr uint32_t kSample = 0x30;
constexpr uint32_t kLastSam = 0x34;
constexpr uint32_t kDecFirst = 0x38;
constexpr uint32_t kMemIn = 0x3C;
constexpr uint32_t kRsState = 0x40;
constexpr uint32_t kPitchRatio = 0x44;
constexpr uint32_t kUnityFlag = 0x48;
constexpr uint32_t kRsDelta = 0x4C;
constexpr uint32_t kRsFirst = 0x50;
constexpr uint32_t kEmState = 0x54;
constexpr uint32_t kPan = 0x58;
constexpr uint32_t kVolume = 0x5A;
constexpr uint32_t kCurVolL = 0x5C;
constexpr uint32_t kCurVolR = 0x5E;
constexpr uint32_t kDryAmt = 0x60;
constexpr uint32_t kWetAmt = 0x62;
constexpr uint32_t kRateLFrac = 0x64;
constexpr uint32_t kRateL = 0x66;
constexpr uint32_t kTargetL = 0x68;
constexpr uint32_t kRateRFrac = 0x6A;
constexpr uint32_t kRateR = 0x6C;
constexpr uint32_t kTargetR = 0x6E;
constexpr uint32_t kEnvDelta = 0x70;
constexpr uint32_t kSegEnd = 0x74;
constexpr uint32_t kEnvFirst = 0x78;
constexpr uint32_t kCtrlList = 0x7C;
constexpr uint32_t kCtrlTail = 0x80;
constexpr uint32_t kMotion = 0x84;
constexpr uint32_t kOffset = 0x88;
}  // namespace pvoice

// WaveTable, AdpcmLoop and AdpcmBook as the voice chain reads them.
namespace wave {
constexpr uint32_t kBase = 0x00;
constexpr uint32_t kLen = 0x04;
constexpr uint32_t kType = 0x08;  // u8: 0 ADPCM, 1 raw 16-bit
constexpr uint32_t kLoop = 0x0C;
constexpr uint32_t kBook = 0x10;
}  // namespace wave
namespace adpcm_loop {
constexpr uint32_t kStart = 0x00;
constexpr uint32_t kEnd = 0x04;
constexpr uint32_t kCount = 0x08;
constexpr uint32_t kState = 0x0C;  // 32 bytes
}  // namespace adpcm_loop
namespace adpcm_book {
constexpr uint32_t kOrder = 0x00;
constexpr uint32_t kPredictors = 0x04;
}  // namespace adpcm_book

// ParamUpdate (28 bytes).
namespace update {
constexpr uint32_t kAttack = 0x14;
constexpr uint32_t kStartWave = 0x18;
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kTime = 0x04;
constexpr uint32_t kType = 0x08;
constexpr uint32_t kUnity = 0x0A;
constexpr uint32_t kValue = 0x0C;
constexpr uint32_t kValue2 = 0x10;
}  // namespace update

// Update types and parameter codes.
enum Param : int16_t {
    kParamFreeVoice = 0,
    kParamAddUpdate = 3,
    kParamReset = 4,
    kParamSetWavetable = 5,
    kParamSetPitch = 7,
    kParamSetUnityPitch = 8,
    kParamStart = 9,
    kParamSetVolume = 11,
    kParamSetPan = 12,
    kParamStartVoiceParams = 13,
    kParamStartVoice = 14,
    kParamStopVoice = 15,
    kParamSetFxAmount = 16,
};

// A stolen voice plays its old sound out for this many samples (three blocks) before the new owner's
// updates take effect; the fade-out takes the first two blocks.
constexpr int32_t kStealHandover = 552;
constexpr int32_t kStealFade = 368;

}  // namespace game::synth
