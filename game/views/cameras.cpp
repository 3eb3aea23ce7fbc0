/*
 * Places each camera's eye, target and up vector from the object it follows and builds the viewing
 * matrix from them. camera_init_view has to fill a camera before anything else uses it.
 * camera_update then does the recurring work: it scales the mount's offsets, carries them into the
 * world, blends two mounts during a glide, clips and pulls in the eye, and adds shake. The small
 * setters change a field or two and run that update at once, so each of them also advances the
 * distance factor, glide and shake by one step. camera_shake_at only raises the shake that later
 * updates apply and wear down.
 */
#include "views/cameras.hpp"

#include <bit>
#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "timing/frame_timing.hpp"
#include "views/views.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// Constants of the game image.
constexpr uint32_t kInitialFactor = 0x80072B30;
constexpr uint32_t kAnswerTemplate = 0x80072B34;  // seven words
constexpr uint32_t kQueryHeight = 0x80072B50;
constexpr uint32_t kHitPivot = 0x80072B54;
constexpr uint32_t kClearFraction = 0x80072B58;
constexpr uint32_t kUpVector = 0x80072B5C;
constexpr uint32_t kFactorGrowth = 0x80072B68;
constexpr uint32_t kFactorMost = 0x80072B6C;
constexpr uint32_t kEyePivot = 0x80072B70;
constexpr uint32_t kGlideFull = 0x80072B74;
constexpr uint32_t kClass11Fraction = 0x80072B78;
constexpr uint32_t kPull = 0x80072B7C;
constexpr uint32_t kShakeDivisor = 0x80072B80;
constexpr uint32_t kShakeDecay = 0x80072B84;
constexpr uint32_t kShakeMinor = 0x80072B90;
constexpr uint32_t kShakeMinorDivisor = 0x80072B94;
constexpr int32_t kCamerasOff = 10;

constexpr uint32_t kCameraClassWord = 66;
constexpr uint32_t kGuidedClass = 11;
constexpr uint32_t kClipKinds = 0x00A00403;
constexpr uint8_t kSettled = 64;
// From 0 to 64 takes sixteen steps. The blend uses the value before each step, so its weights run
// 0, 4, ... 60, and the update after that takes the settled path.
constexpr uint8_t kGlideStep = 4;

float rf(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }
void wf(uint8_t* rdram, uint32_t a, float v) { kiln::writef32(rdram, a, v); }

bool cameras_off(const uint8_t* rdram) { return kiln::reads32(rdram, kGameModeSetting) == kCamerasOff; }

// The table has 12-byte entries indexed by the class number at object + 4, with the routine's
// address in the second word. The result is 0 for no object or a class without a routine, and
// callers must test for it before calling.
uint32_t event_routine(const uint8_t* rdram, uint32_t object) {
    if (object == 0) return 0;
    return kiln::read32(rdram, camera::kObjClassTable + 12 * kiln::read32(rdram, object + 4) + 4);
}

// Asks the followed object for its world matrix (left at `block` + 8) and stores its area byte. An
// object whose class cannot answer leaves the identity and area 0.
void matrix_request(uint8_t* rdram, RegisterContext* ctx, uint32_t c, uint32_t block) {
    const uint32_t object = kiln::read32(rdram, c + camera::kFollowed);
    kiln::write32(rdram, block, kiln::read32(rdram, c + camera::kAttachment));
    kiln::write32(rdram, block + 4, 0);
    // The identity is written before the object is asked, so the matrix is usable even when nobody
    // answers.
    call_at(rdram, ctx, kMtx4Identity, {block + 8});
    const uint32_t routine = event_routine(rdram, object);
    if (routine == 0) {
        kiln::write8(rdram, c + camera::kArea, 0);
        return;
    }
    // The same class routine serves two questions: 1 as the third argument asks for the matrix,
    // while camera_clip_eye passes 0.
    kiln::call(rdram, ctx, function_at(routine), {object, c, 1, block, block + 8});
    // The area byte follows directly after the 64-byte matrix, at block + 0x48.
    kiln::write8(rdram, c + camera::kArea, kiln::read8(rdram, block + 8 + 0x40));
}

// Camera points are stored as x, y, height, but the library call gets the height in the middle, so
// a point (1, 2, 3) is passed as 1, 3, 2. The same swap applies to eye, target and up.
void look_at(uint8_t* rdram, RegisterContext* ctx, uint32_t c) {
    auto w = [&](uint32_t off) { return kiln::read32(rdram, c + off); };
    call_at(rdram, ctx, kLibMtxLookAtF,
            {c + camera::kMatrix, w(camera::kEye), w(camera::kEye + 8), w(camera::kEye + 4), w(camera::kTarget),
             w(camera::kTarget + 8), w(camera::kTarget + 4), w(camera::kUp), w(camera::kUp + 8), w(camera::kUp + 4)});
}

void write3(uint8_t* rdram, uint32_t a, float x, float y, float z) {
    wf(rdram, a, x);
    wf(rdram, a + 4, y);
    wf(rdram, a + 8, z);
}

// Frame of camera_update: outgoing words, the request block (with its matrix at +8), offsets and points.
namespace frame {
// The space below the block holds outgoing argument words; the longest call, in look_at, has ten
// of them, 0x28 bytes.
constexpr uint32_t kBlock = 0x30;
constexpr uint32_t kMatrix = kBlock + 8;
constexpr uint32_t kP = kBlock + 0x50;
constexpr uint32_t kQ = kP + 12;
constexpr uint32_t kP2 = kQ + 12;
constexpr uint32_t kQ2 = kP2 + 12;
// The four transformed points must keep the order of the four offsets above, because camera_update
// finds each one at a fixed distance of 48 bytes from its source.
constexpr uint32_t kTp = kQ2 + 12;
constexpr uint32_t kTq = kTp + 12;
constexpr uint32_t kTp2 = kTq + 12;
constexpr uint32_t kTq2 = kTp2 + 12;
constexpr uint32_t kEye = kTq2 + 12;
constexpr uint32_t kStart = kEye + 12;
constexpr uint32_t kFraction = kStart + 12;
constexpr uint32_t kSize = kFraction + 8;
}  // namespace frame

// The eye offset of a mount scaled by the distance factor about the pivot height, and its target offset.
void mount_offsets(uint8_t* rdram, uint32_t mount, float f, uint32_t p, uint32_t q) {
    const float h = rf(rdram, kEyePivot);
    // Height is scaled about the pivot and not about zero: with a pivot of 2, a mount height of 6
    // and a factor of 0.5, the result is 2 + 0.5 * 4 = 4. As the factor shrinks, the eye thus
    // closes in on the point at pivot height above the object's origin.
    write3(rdram, p, f * rf(rdram, mount), f * rf(rdram, mount + 4), h + f * (rf(rdram, mount + 8) - h));
    // The target offset is copied unscaled, so the point looked at stays put while the eye moves
    // closer.
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, q + 4 * i, kiln::read32(rdram, mount + 12 + 4 * i));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void camera_init_view(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    const uint32_t mount = kiln::arg_u32(ctx, 1);
    const uint32_t object = kiln::arg_u32(ctx, 2);
    const uint32_t attachment = kiln::arg_u32(ctx, 3);
    kiln::write32(rdram, c + camera::kClassWord, kCameraClassWord);
    kiln::write32(rdram, c + camera::kMount, mount);
    // Equal mounts and a settled glide keep the first update from blending with a stale mount.
    kiln::write32(rdram, c + camera::kPreviousMount, mount);
    kiln::write8(rdram, c + camera::kGlide, kSettled);
    kiln::write32(rdram, c + camera::kFollowed, object);
    kiln::write32(rdram, c + camera::kAttachment, attachment);
    wf(rdram, c + camera::kFactor, rf(rdram, kInitialFactor));
    // With cameras off the fields above are still set, but eye, target, up, shake and matrix are
    // left as they were.
    if (cameras_off(rdram)) {
        kiln::write8(rdram, c + camera::kArea, 0);
        return;
    }
    kiln::StackFrame fr(ctx, frame::kSize);
    const uint32_t base = fr.base();
    matrix_request(rdram, ctx, c, base + frame::kBlock);
    // The mount's offsets are used here without factor, clipping or pull, so the first
    // camera_update may move the eye closer.
    call_at(rdram, ctx, kMtx4TransformPoint, {base + frame::kMatrix, mount, c + camera::kEye});
    call_at(rdram, ctx, kMtx4TransformPoint, {base + frame::kMatrix, mount + 12, c + camera::kTarget});
    write3(rdram, c + camera::kUp, 0.0f, 0.0f, rf(rdram, kInitialFactor));
    wf(rdram, c + camera::kShake, 0.0f);
    look_at(rdram, ctx, c);
}

// Looks for an obstacle on the way from the start point to the desired eye. The output is either
// the desired eye unchanged or the contact point, together with the fraction of the way that is
// open.
[[gnu::noinline, gnu::noipa]] void camera_clip_eye(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    const uint32_t e = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    const uint32_t s = kiln::arg_u32(ctx, 3);
    const uint32_t tp = kiln::stack_arg_u32(rdram, ctx, 4);
    constexpr uint32_t kContact = 0x20, kAnswer = kContact + 40, kParams = kAnswer + 32;
    kiln::StackFrame fr(ctx, kParams + 0x28);
    const uint32_t contact = fr.base() + kContact, answer = fr.base() + kAnswer, params = fr.base() + kParams;
    // Both heights are overwritten in the caller's points so that the query runs level, and are
    // put back right after it. They are kept as raw words, which restores them bit for bit;
    // nothing may read either point's height in between.
    const uint32_t ez = kiln::read32(rdram, e + 8), sz = kiln::read32(rdram, s + 8);
    kiln::write32(rdram, e + 8, kiln::read32(rdram, kQueryHeight));
    kiln::write32(rdram, s + 8, kiln::read32(rdram, kQueryHeight));
    kiln::write16(rdram, kCellHeightTestFlag, 1);
    const uint32_t hit = call_at_u32(rdram, ctx, kCellSegmentQuery,
                                     {s, e, kClipKinds, kiln::read8(rdram, c + camera::kArea), 0, 0, contact});
    kiln::write32(rdram, e + 8, ez);
    kiln::write32(rdram, s + 8, sz);
    // The result when nothing blocks: the desired eye is copied, and the fraction comes from the
    // game image.
    auto clear_view = [&] {
        for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, out + 4 * i, kiln::read32(rdram, e + 4 * i));
        kiln::write32(rdram, tp, kiln::read32(rdram, kClearFraction));
    };
    if (hit == 0) return clear_view();
    // A contact without an owner blocks the view unasked.
    const uint32_t x = kiln::read32(rdram, contact + contact::kOwner);
    if (x != 0) {
        // An object decides whether it blocks the view: its answer must say 1.
        for (uint32_t i = 0; i < 7; ++i)
            kiln::write32(rdram, answer + 4 * i, kiln::read32(rdram, kAnswerTemplate + 4 * i));
        kiln::write32(rdram, params + 0x20, 0);
        const uint32_t routine = event_routine(rdram, x);
        // If the class has no routine, the first word of the copied template stands as the answer,
        // so the template decides such cases.
        if (routine != 0) kiln::call(rdram, ctx, function_at(routine), {x, c, 0, params, answer});
        if (kiln::read32(rdram, answer) != 1) return clear_view();
    }
    const float ox = rf(rdram, contact + contact::kX), oy = rf(rdram, contact + contact::kX + 4);
    const float ex = rf(rdram, e), ey = rf(rdram, e + 4), sx = rf(rdram, s), sy = rf(rdram, s + 4);
    // The fraction is measured along the axis with the larger difference, which avoids dividing by
    // a tiny or zero one. From (0, 0) to (10, 2) with contact at (5, 1), x is used and gives 5 /
    // 10 = 0.5.
    const float t = std::fabs(ex - sx) <= std::fabs(ey - sy) ? (oy - sy) / (ey - sy) : (ox - sx) / (ex - sx);
    const float h = rf(rdram, kHitPivot);
    // The query ran level, so the contact has no useful height; it is interpolated from the pivot
    // to the eye's real height. With a pivot of 2, an eye height of 6 and t 0.5 it becomes 4, in
    // line with the scaling in mount_offsets.
    write3(rdram, out, ox, oy, h + t * (std::bit_cast<float>(ez) - h));
    wf(rdram, tp, t);
}

// Recomputes the whole view from the mount and the object's current matrix; only the factor, glide
// and shake carry over from the previous update. The order matters, since each stage reads what
// the one before it left in the frame or the camera.
[[gnu::noinline, gnu::noipa]] void camera_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    if (cameras_off(rdram)) return;
    kiln::StackFrame fr(ctx, frame::kSize);
    const uint32_t base = fr.base();
    auto at = [&](uint32_t off) { return base + off; };
    // The factor recovers by one step per update up to its limit. As clipping below multiplies it
    // down at once, the eye jumps in at an obstacle and eases out again afterwards.
    float f = rf(rdram, c + camera::kFactor) + rf(rdram, kFactorGrowth);
    if (f > rf(rdram, kFactorMost)) f = rf(rdram, kFactorMost);
    wf(rdram, c + camera::kFactor, f);
    mount_offsets(rdram, kiln::read32(rdram, c + camera::kMount), f, at(frame::kP), at(frame::kQ));
    matrix_request(rdram, ctx, c, at(frame::kBlock));
    const uint32_t m = at(frame::kMatrix);
    const uint8_t k = kiln::read8(rdram, c + camera::kGlide);
    if (k == kSettled) {
        // The eye goes to the frame because it still has to be clipped, while the target is final
        // and goes straight into the camera.
        call_at(rdram, ctx, kMtx4TransformPoint, {m, at(frame::kP), at(frame::kEye)});
        call_at(rdram, ctx, kMtx4TransformPoint, {m, at(frame::kQ), c + camera::kTarget});
    } else {
        mount_offsets(rdram, kiln::read32(rdram, c + camera::kPreviousMount), f, at(frame::kP2), at(frame::kQ2));
        for (uint32_t from : {frame::kP, frame::kQ, frame::kP2, frame::kQ2})
            call_at(rdram, ctx, kMtx4TransformPoint, {m, at(from), at(from + (frame::kTp - frame::kP))});
        const float full = rf(rdram, kGlideFull);
        const auto kf = static_cast<float>(k);
        for (uint32_t i = 0; i < 3; ++i) {
            const float tp = rf(rdram, at(frame::kTp) + 4 * i), tp2 = rf(rdram, at(frame::kTp2) + 4 * i);
            const float tq = rf(rdram, at(frame::kTq) + 4 * i), tq2 = rf(rdram, at(frame::kTq2) + 4 * i);
            // A weight of 0 gives the previous mount's point. Going from 10 to 18 with a quarter
            // of the glide done gives 8 / 4 + 10 = 12.
            wf(rdram, at(frame::kEye) + 4 * i, (tp - tp2) * kf / full + tp2);
            wf(rdram, c + camera::kTarget + 4 * i, (tq - tq2) * kf / full + tq2);
        }
        // The step follows the blend, so the first update of a glide still shows the old mount.
        // The sum is formed as an int and capped before it is narrowed, so it cannot wrap.
        kiln::write8(rdram, c + camera::kGlide,
                     static_cast<uint8_t>(k + kGlideStep > kSettled ? kSettled : k + kGlideStep));
    }
    const uint32_t eye = at(frame::kEye), start = at(frame::kStart);
    // The start point is the object's position at the eye's height. The matrix holds the height in
    // the middle of its last row, so y comes from 0x38 and 0x34 is passed over.
    write3(rdram, start, rf(rdram, m + 0x30), rf(rdram, m + 0x38), rf(rdram, eye + 8));
    const uint32_t object = kiln::read32(rdram, c + camera::kFollowed);
    // An object of this class is followed without clipping: the eye is taken as computed, and a
    // fraction of its own from the image scales the factor. The null test must precede the read of
    // the class.
    if (object != 0 && kiln::read32(rdram, object + 4) == kGuidedClass) {
        for (uint32_t i = 0; i < 3; ++i)
            kiln::write32(rdram, c + camera::kEye + 4 * i, kiln::read32(rdram, eye + 4 * i));
        kiln::write32(rdram, at(frame::kFraction), kiln::read32(rdram, kClass11Fraction));
    } else {
        call_at(rdram, ctx, kCameraClipEye, {c, eye, c + camera::kEye, start, at(frame::kFraction)});
    }
    // Keeps the clipped distance for the next update: a factor of 1 with a view blocked halfway
    // becomes 0.5, and the next update grows from there.
    wf(rdram, c + camera::kFactor, rf(rdram, c + camera::kFactor) * rf(rdram, at(frame::kFraction)));
    const float pull = rf(rdram, kPull);
    const float sx = rf(rdram, start), sy = rf(rdram, start + 4);
    // Moves the eye horizontally toward the start point and leaves its height alone. A pull of 0.9
    // with start x 10 and eye x 20 would give 19.
    wf(rdram, c + camera::kEye, sx + pull * (rf(rdram, c + camera::kEye) - sx));
    wf(rdram, c + camera::kEye + 4, sy + pull * (rf(rdram, c + camera::kEye + 4) - sy));
    // Up is a direction, so it is only rotated; translating it by the object's position would
    // spoil it.
    call_at(rdram, ctx, kMtx4RotateVec3, {m, kUpVector, c + camera::kUp});
    if (rf(rdram, c + camera::kShake) != 0.0f) {
        const float divisor = rf(rdram, kShakeDivisor);
        // Each axis draws its own random number, in the order x, height, y; another order would
        // hand the same draws to different axes.
        for (uint32_t off : {0u, 8u, 4u}) {
            const float a = rf(rdram, c + camera::kShake);
            ctx->f12.fl = a;
            const float r = kiln::call_f32(rdram, ctx, function_at(kRandomFloat));
            wf(rdram, c + camera::kEye + off, rf(rdram, c + camera::kEye + off) + (r - a / divisor));
        }
        float a = rf(rdram, c + camera::kShake) - rf(rdram, kShakeDecay);
        // The clamp makes the shake end at exactly 0. A negative rest would pass the test for
        // nonzero above and keep the eye shaking.
        if (a < 0.0f) a = 0.0f;
        wf(rdram, c + camera::kShake, a);
    }
    // Comes last because it reads the final eye, target and up.
    look_at(rdram, ctx, c);
}

// The distance factor and any glide in progress carry over to the new object.
[[gnu::noinline, gnu::noipa]] void camera_set_followed(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    kiln::write32(rdram, c + camera::kFollowed, kiln::arg_u32(ctx, 1));
    call_at(rdram, ctx, kCameraUpdate, {c});
}

[[gnu::noinline, gnu::noipa]] void camera_mount_glide(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    // The current mount must be saved before it is replaced. A call in the middle of a glide
    // starts from the mount being approached, not from the blended point.
    kiln::write32(rdram, c + camera::kPreviousMount, kiln::read32(rdram, c + camera::kMount));
    kiln::write32(rdram, c + camera::kMount, kiln::arg_u32(ctx, 1));
    kiln::write8(rdram, c + camera::kGlide, 0);
    call_at(rdram, ctx, kCameraUpdate, {c});
}

[[gnu::noinline, gnu::noipa]] void camera_mount_now(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    kiln::write32(rdram, c + camera::kPreviousMount, kiln::read32(rdram, c + camera::kMount));
    kiln::write32(rdram, c + camera::kMount, kiln::arg_u32(ctx, 1));
    // A settled glide makes the update skip the blend, so the view jumps to the new mount at once.
    kiln::write8(rdram, c + camera::kGlide, kSettled);
    call_at(rdram, ctx, kCameraUpdate, {c});
}

[[gnu::noinline, gnu::noipa]] void camera_glide_from(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    // Only the starting mount is replaced: the camera jumps to the given mount and glides back to
    // its current one.
    kiln::write32(rdram, c + camera::kPreviousMount, kiln::arg_u32(ctx, 1));
    kiln::write8(rdram, c + camera::kGlide, 0);
    call_at(rdram, ctx, kCameraUpdate, {c});
}

[[gnu::noinline, gnu::noipa]] void camera_set_attachment(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    // The word is handed to the followed object's routine as the first word of the next matrix
    // request.
    kiln::write32(rdram, c + camera::kAttachment, kiln::arg_u32(ctx, 1));
    call_at(rdram, ctx, kCameraUpdate, {c});
}

[[gnu::noinline, gnu::noipa]] void camera_shake_at(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = kiln::arg_u32(ctx, 0);
    // The floats arrive as raw bits in integer registers and on the stack, so they are
    // reinterpreted, not converted.
    const float amplitude = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const float inner = std::bit_cast<float>(kiln::arg_u32(ctx, 3));
    const float outer = std::bit_cast<float>(kiln::stack_arg_u32(rdram, ctx, 4));
    for (uint32_t i = 0; i < kiln::read8(rdram, game_sound::kViewCount); ++i) {
        const uint32_t c = tank_at(i) + kCameraInTank;
        const float dx = std::fabs(rf(rdram, c + camera::kEye) - rf(rdram, q));
        const float dy = std::fabs(rf(rdram, c + camera::kEye + 4) - rf(rdram, q + 4));
        const float hi = dx > dy ? dx : dy, lo = dx > dy ? dy : dx;
        // Estimates the horizontal distance without a square root: the larger difference plus a
        // share of the smaller. With a share of one half, differences of 4 and 3 would give 5.5
        // where the true distance is 5. Height plays no part.
        const float d = hi + lo * rf(rdram, kShakeMinor) / rf(rdram, kShakeMinorDivisor);
        if (d > outer) continue;
        // Full strength inside the inner distance, then a straight fall to 0 at the outer one:
        // amplitude 8, inner 10, outer 30 and distance 20 give 8 - 0.5 * 8 = 4.
        const float a = d < inner ? amplitude : amplitude - ((d - inner) / (outer - inner)) * amplitude;
        // Shakes do not add up: the stronger one stands, so a distant blast cannot weaken one
        // already felt.
        if (rf(rdram, c + camera::kShake) < a) wf(rdram, c + camera::kShake, a);
    }
}

}  // namespace game
