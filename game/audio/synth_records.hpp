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
constexpr uint32_t kHead = 0x00;
constexpr uint32_t kFreeList = 0x04;
constexpr uint32_t kAllocList = 0x0C;
constexpr uint32_t kLameList = 0x14;
constexpr uint32_t kParamSamples = 0x1C;
constexpr uint32_t kCurSamples = 0x20;
constexpr uint32_t kUpdateFree = 0x2C;
constexpr uint32_t kOutputRate = 0x40;
}  // namespace driver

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
constexpr uint32_t kNode = 0x00;
constexpr uint32_t kVoice = 0x08;
constexpr uint32_t kUnityFlag = 0x48;
constexpr uint32_t kRsDelta = 0x4C;
constexpr uint32_t kRsFirst = 0x50;
constexpr uint32_t kVolume = 0x5A;
constexpr uint32_t kSegEnd = 0x74;
constexpr uint32_t kEnvFirst = 0x78;
constexpr uint32_t kCtrlList = 0x7C;
constexpr uint32_t kCtrlTail = 0x80;
constexpr uint32_t kMotion = 0x84;
constexpr uint32_t kOffset = 0x88;
}  // namespace pvoice

// ParamUpdate (28 bytes).
namespace update {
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
