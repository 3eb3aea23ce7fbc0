// The view cameras: every tank record carries a camera that follows an object through a mount (eye and
// target offsets in the object's frame), asks the object for its world matrix, glides between mounts
// over 16 updates, pulls the eye in front of obstacles, shakes near blasts and leaves a viewing matrix
// for the frame renderer. Game functions of the main thread. A followed object whose class cannot
// answer the matrix request leaves the identity and area 0.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kCameraInTank = 0x78;

namespace camera {
constexpr uint32_t kObjClassTable = 0x80224B58;
constexpr uint32_t kClassWord = 0x04;
constexpr uint32_t kMount = 0x0C;
constexpr uint32_t kPreviousMount = 0x10;
constexpr uint32_t kGlide = 0x14;  // u8, 64 settled
constexpr uint32_t kFollowed = 0x18;
constexpr uint32_t kAttachment = 0x1C;
constexpr uint32_t kFactor = 0x20;
constexpr uint32_t kTarget = 0x24;  // 3 x f32 (x, y, height)
constexpr uint32_t kEye = 0x30;
constexpr uint32_t kUp = 0x3C;
constexpr uint32_t kMatrix = 0x48;
constexpr uint32_t kArea = 0x8C;  // u8
constexpr uint32_t kShake = 0x90;
constexpr uint32_t kSize = 0x94;
}  // namespace camera

// a0 camera, a1 mount, a2 followed object, a3 attachment word.
void camera_init_view(uint8_t* rdram, RegisterContext* ctx);
// a0 camera, a1 desired eye, a2 eye out, a3 start point, sp+0x10 fraction out.
void camera_clip_eye(uint8_t* rdram, RegisterContext* ctx);
// a0 camera.
void camera_update(uint8_t* rdram, RegisterContext* ctx);
// a0 camera, a1 object / mount / word; each computes the camera afresh.
void camera_set_followed(uint8_t* rdram, RegisterContext* ctx);
void camera_mount_glide(uint8_t* rdram, RegisterContext* ctx);
void camera_mount_now(uint8_t* rdram, RegisterContext* ctx);
void camera_glide_from(uint8_t* rdram, RegisterContext* ctx);
void camera_set_attachment(uint8_t* rdram, RegisterContext* ctx);
// a0 point, a2 amplitude, a3 inner distance, sp+0x10 outer distance (f32 bits).
void camera_shake_at(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
