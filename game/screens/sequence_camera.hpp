// The camera and light scripts of scripted sequences: script type 0 flies the sequence camera (eye,
// target and up vector, field of view, draw distance, the level's colour triples) and rebuilds its
// look-at and perspective matrices; types 1 and 2 set the level's two lights. Main thread only, from
// the script start and the sequence frame.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "timing/frame_timing.hpp"
#include "world/world_records.hpp"

namespace game {

namespace camera_script {
constexpr uint32_t kTarget = 0x24;  // 3 f32 in the camera record: x, y, z
constexpr uint32_t kEye = 0x30;
constexpr uint32_t kUp = 0x3C;
constexpr uint32_t kLookAt = 0x48;  // 16 f32
// Constants of the game image.
constexpr uint32_t kFactorPerFov = 0x8007456C;      // f32
constexpr uint32_t kFactorBase = 0x80074570;        // f32
constexpr uint32_t kFactorCorrection = 0x80074578;  // f64
constexpr uint32_t kNear = 0x80074580;              // f32
constexpr uint32_t kScale = 0x80074584;             // f32
constexpr int32_t kDefaultDrawDistance = 5000;
// Level record triples.
constexpr uint32_t kEntryColour = 0x1C;
constexpr uint32_t kCurrentColour = 0x278;
constexpr uint32_t kClass29Second = 0x27B;
constexpr uint32_t kClass29First = 0x27E;
constexpr uint32_t kLight1Colour = 0x26C;
constexpr uint32_t kLight1Second = 0x26F;
constexpr uint32_t kLight2Colour = 0x272;
constexpr uint32_t kLight2Second = 0x275;
}  // namespace camera_script

// 0x800D25E0: a0 = the script slot of type 0.
void script_run_camera(uint8_t* rdram, RegisterContext* ctx);
// 0x800D37D0: a0 = the script slot of type 1 or 2.
void script_run_level_lights(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
