/*
 * Runs objects that stand until something knocks them over, then fall a little further with each
 * update and leave a fallen model behind in the level. The spawn fills the record, adds the level
 * piece and places the collision entity. An event starts the fall through class15_topple, which
 * frees the entity and switches the record to kFalling. From then on the update raises the tilt
 * and steers around obstacles, while the draw shows the moving model from the same tilt and
 * direction. Once the tilt is past kFlat, the update hands the final model and matrix to the piece
 * and reports 1.
 */
#include "objects/fallers.hpp"
// Its part of that header: class15_spawn, class15_topple, class15_update and 2 more.

#include "game/routines.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"
#include "views/views.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace topple;

constexpr uint32_t kObstacleKinds = 0x403;
// The game data's weights of the leaning distance.
constexpr uint32_t kLeanXAbove = 0x80075C40;
constexpr uint32_t kLeanXBelow = 0x80075C44;
constexpr uint32_t kLeanYAbove = 0x80075C48;
// Divides the weighted distance on both axes when the smaller offset is positive;
// kLeanBelowDivisor does so when it is zero or negative.
constexpr uint32_t kLeanAboveDivisor = 0x80075C4C;
constexpr uint32_t kLeanYBelow = 0x80075C50;
constexpr uint32_t kLeanBelowDivisor = 0x80075C54;

uint8_t state_of(const uint8_t* rdram, uint32_t record) { return kiln::read8(rdram, record + kState); }
uint32_t area_of(const uint8_t* rdram, uint32_t record) { return kiln::read8(rdram, record + kArea); }

// Sets the four view bits and leaves the low four alone, which hold the texture frame while the
// object stands. Piece 0 means there is none.
void mark_views(uint8_t* rdram, uint32_t piece) {
    if (piece != 0) kiln::write8(rdram, piece + piece::kViewMask, kiln::read8(rdram, piece + piece::kViewMask) | 0xF0);
}

// Where the top of the object is over the ground at the record's tilt and direction.
void top_point(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t out) {
    // The horizontal reach of the top: close to 0 when upright, the full height when the sine
    // reaches 1.
    const float r = kiln::readf32(rdram, record + kHeight) * sin_of(rdram, ctx, kiln::read16(rdram, record + kTilt));
    const uint32_t direction = kiln::read16(rdram, record + kDirection);
    // Direction 0 points along +y, since x takes the sine and y the cosine. The height is copied
    // from the base, so the point lies level with the foot.
    kiln::writef32(rdram, out, kiln::readf32(rdram, record + kX) + r * sin_of(rdram, ctx, direction));
    kiln::writef32(rdram, out + 4, kiln::readf32(rdram, record + kX + 4) + r * cos_of(rdram, ctx, direction));
    kiln::write32(rdram, out + 8, kiln::read32(rdram, record + kX + 8));
}

// Tests the line from the foot to the top point. A hit also leaves its position and direction in
// contact, which the caller reads afterwards. The flag is cleared before each query.
bool blocked(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t top, uint32_t contact) {
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    return (call_at_u32(rdram, ctx, kCellSegmentQuery,
                        {record + kX, top, kObstacleKinds, area_of(rdram, record), 0, 0, contact}) &
            0xFF) != 0;
}

// The tilt at which the object leans on what it hit.
uint32_t lean_tilt(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t contact) {
    const float dx = kiln::readf32(rdram, contact + contact::kX) - kiln::readf32(rdram, record + kX);
    const float dy = kiln::readf32(rdram, contact + contact::kX + 4) - kiln::readf32(rdram, record + kX + 4);
    // Equal offsets count as x-major, so the larger one, or x on a tie, is taken in full and the
    // other is weighted.
    const bool x_major = !(__builtin_fabsf(dy) > __builtin_fabsf(dx));
    const float major = x_major ? dx : dy;
    float extra = 0.0f;
    if (x_major) {
        extra = dy > 0.0f ? dy * kiln::readf32(rdram, kLeanYAbove) / kiln::readf32(rdram, kLeanAboveDivisor)
                          : kiln::readf32(rdram, kLeanYBelow) * -dy / kiln::readf32(rdram, kLeanBelowDivisor);
    } else {
        extra = dx > 0.0f ? dx * kiln::readf32(rdram, kLeanXAbove) / kiln::readf32(rdram, kLeanAboveDivisor)
                          : kiln::readf32(rdram, kLeanXBelow) * -dx / kiln::readf32(rdram, kLeanBelowDivisor);
    }
    // Estimates the distance to the contact without a square root: the larger offset plus a
    // weighted part of the smaller. For dx = 30 and dy = -40 that is 40 plus the weighted 30. The
    // negated factors above keep the added part from changing sign with the offset.
    const float d = __builtin_fabsf(major) + extra;
    // The inverse of top_point: there the reach is height x sin(tilt), so here the tilt is the
    // arcsine of distance / height. The argument goes in f12.
    ctx->f12.fl = d / kiln::readf32(rdram, record + kHeight);
    return call_at_u32(rdram, ctx, kAsinAngle) & 0xFFFF;
}

// Goes through the routine's address with a full argument list, since class15_topple takes its
// inputs from the context. With debris 0 the object falls without throwing any.
void topple_call(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t direction, uint32_t debris) {
    call_at(rdram, ctx, kClass15Topple, {record, direction & 0xFFFF, debris});
}

}  // namespace

// Takes five models from the placement: standing at +2, falling at +4, fallen at +6, debris at +8
// and the overlay at +0xA. Without a free record it returns before anything is added to the level.
[[gnu::noinline, gnu::noipa]] void class15_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t scratch = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t bank = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kRecordSize});
    if (record == 0) return;
    auto model = [&](uint32_t off) {
        return call_at_u32(rdram, ctx, kBankModelRecord, {scratch, bank, kiln::read16(rdram, p + off)});
    };
    const uint32_t standing = model(2);
    kiln::write32(rdram, record + kFallenModel, model(6));
    kiln::write32(rdram, record + kFallingModel, model(4));
    kiln::write32(rdram, record + kDebris, model(8));
    kiln::write32(rdram, record + kOverlay, model(0xA));
    const uint32_t descriptor = LoadScratchView{{rdram, scratch}}.bank(bank);
    const uint32_t index = kiln::read16(rdram, p + 2);
    // The box top of the standing model becomes both the entity's height and kHeight, the length
    // used for the fall. An index past the bank's count gives 0 instead of a read beyond the
    // table.
    const int32_t top = index < kiln::read32(rdram, descriptor + bank::kModelCount)
                            ? kiln::reads16(rdram, BankView{{rdram, descriptor}}.source_model(index) + 0xC)
                            : 0;
    kiln::write32(rdram, record + kPiece,
                  call_at_u32(rdram, ctx, kLevelPieceAdd, {scratch, standing, position, heading, area, 0, 0xF0, 2}));
    // The entity stands at the position cut to whole units, with a box from -10 to 10 on both
    // ground axes and from 0 to top in height.
    const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityPlace,
                                        {record, s16_word(kiln::trunc_w(kiln::readf32(rdram, position))),
                                         s16_word(kiln::trunc_w(kiln::readf32(rdram, position + 4))), 0, s16_word(-10),
                                         10, s16_word(-10), 10, 0, s16_word(top), heading, 0x800, area});
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, record + kState, kStanding);
    kiln::write16(rdram, record + kTilt, 0);
    kiln::writef32(rdram, record + kHeight, static_cast<float>(top));
    copy_words(rdram, position, record + kX, 12);
    kiln::write8(rdram, record + kSide, 0);
    // Number of textures to cycle through while standing, taken from the first subpart of the
    // first part. It stays 0, meaning no animation, if the placement does not ask for it or a link
    // on the way is null.
    uint32_t animation = 0;
    if (kiln::read8(rdram, p + 0xC) != 0 && standing != 0) {
        const uint32_t part = kiln::read32(rdram, standing + model::kFirstPart);
        const uint32_t subpart = part == 0 ? 0 : kiln::read32(rdram, part + model::kPartSubparts);
        if (subpart != 0)
            animation =
                call_at_u32(rdram, ctx, kMaterialTextureCount, {kiln::read32(rdram, subpart + model::kMaterial)});
    }
    kiln::write8(rdram, record + kAnimation, static_cast<uint8_t>(animation));
}

// Starts the fall once. An object already falling returns at once, so a second hit neither changes
// its direction nor frees the entity again.
[[gnu::noinline, gnu::noipa]] void class15_topple(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t direction = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t flag = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint8_t state = state_of(rdram, record);
    if (state == kFalling) return;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t debris = kiln::read32(rdram, record + kDebris);
    const uint32_t heading = kiln::read16(rdram, record + kHeading);
    const uint32_t area = area_of(rdram, record);
    if (flag != 0 && debris != 0) {
        if (state == kStanding) {
            // A standing object throws debris twice, the second time turned by 0x2000, an eighth
            // of the 16-bit circle. A changed one throws it once, with 0x40 in place of 8.
            call_at(rdram, ctx, kClass64SpawnRandom, {debris, record + kX, heading, area, 0, 8, 0, 0, 0});
            call_at(rdram, ctx, kClass64SpawnRandom,
                    {debris, record + kX, (heading + 0x2000) & 0xFFFF, area, 0, 8, 0, 0, 0});
        } else if (state == kChanged) {
            call_at(rdram, ctx, kClass64SpawnRandom, {debris, record + kX, heading, area, 0, 0x40, 0, 0, 0});
        }
    }
    sfx_at(rdram, ctx, 39, record + kX, area);
    kiln::write8(rdram, record + kState, kFalling);
    kiln::write16(rdram, record + kDirection, static_cast<uint16_t>(direction));
    // The fall starts from a tilt of 1, and class15_update adds kTiltStep to it from then on.
    kiln::write16(rdram, record + kTilt, 1);
    const uint32_t piece = kiln::read32(rdram, record + kPiece);
    if (piece != 0) kiln::write8(rdram, piece + piece::kKind, 2);
    mark_views(rdram, piece);
    // The index stays in the record; nothing reads it once the object falls.
    const uint16_t entity = kiln::read16(rdram, record + kEntity);
    if (entity != kNoEntity) call_at(rdram, ctx, kCellEntityFree, {entity});
}

[[gnu::noinline, gnu::noipa]] void class15_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const uint32_t piece = kiln::read32(rdram, record + kPiece);
    const uint8_t state = state_of(rdram, record);
    const uint32_t animation = kiln::read8(rdram, record + kAnimation);
    // The count is the divisor below, so 0 has to be ruled out first.
    if (state == kStanding && animation != 0 && piece != 0) {
        // With 4 textures, frame 103 gives 103 % 4 = 3. That goes into the low four bits of the
        // view mask, and the view bits above are kept.
        const uint32_t frame_number = kiln::read32(rdram, kFrameCounter) % animation;
        kiln::write8(rdram, piece + piece::kViewMask,
                     static_cast<uint8_t>((kiln::read8(rdram, piece + piece::kViewMask) & 0xF0) | frame_number));
    }
    if (state != kFalling) return;
    kiln::StackFrame frame(ctx, 0x38 + 0x60 + kContactSize);
    // The frame holds three things above the call area: the top point in 0x10 bytes, a matrix in
    // 0x48 and the contact record.
    const uint32_t top = frame.base() + 0x38;
    const uint32_t matrix = top + 0x10;
    const uint32_t contact = matrix + 0x48;
    kiln::write16(rdram, record + kTilt, static_cast<uint16_t>(kiln::read16(rdram, record + kTilt) + kTiltStep));
    top_point(rdram, ctx, record, top);
    if (blocked(rdram, ctx, record, top, contact)) {
        // The side is picked at the first contact and kept in the record, so later updates go on
        // turning the same way instead of swinging back and forth.
        if (kiln::read8(rdram, record + kSide) == 0) {
            // The arccosine of the y part covers half a circle; negating it for a negative x part
            // gives the full angle, in the same sense as kDirection.
            ctx->f12.fl = kiln::readf32(rdram, contact + contact::kDirection + 4);
            uint32_t a = call_at_u32(rdram, ctx, kAcosAngle);
            if (kiln::readf32(rdram, contact + contact::kDirection) < 0.0f) a = 0u - a;
            // Picks the shorter way round to the contact's direction. With kDirection 0x1000 and a
            // = 0x3000 the difference wraps to 0xE000, above 0x8000, so side 1 is taken and the
            // direction grows towards a.
            const uint32_t away = (kiln::read16(rdram, record + kDirection) - a) & 0xFFFF;
            kiln::write8(rdram, record + kSide, away > 0x8000 ? 1 : 2);
        }
        const uint32_t turn = kiln::read8(rdram, record + kSide) == 1 ? kTurnAside : 0u - kTurnAside;
        kiln::write16(rdram, record + kDirection,
                      static_cast<uint16_t>(kiln::read16(rdram, record + kDirection) + turn));
        // The direction has changed, so the top has to be worked out again before the second test.
        // If the line is still blocked, the tilt is set to the angle at which the object rests on
        // the obstacle, and the next update tries again from there.
        top_point(rdram, ctx, record, top);
        if (blocked(rdram, ctx, record, top, contact))
            kiln::write16(rdram, record + kTilt, static_cast<uint16_t>(lean_tilt(rdram, ctx, record, contact)));
    }
    // The fall is over. The piece takes the fallen model and a fixed-point matrix at the final
    // direction, so the level can show it without this record, and result 1 reports the end to the
    // caller.
    if (kiln::read16(rdram, record + kTilt) > kFlat) {
        kiln::write32(rdram, result, 1);
        if (piece != 0) {
            kiln::write8(rdram, piece + piece::kKind, 0);
            kiln::write32(rdram, piece + piece::kModel, kiln::read32(rdram, record + kFallenModel));
            call_at(rdram, ctx, kMtx4Identity, {matrix});
            call_at(rdram, ctx, kMtx4RotationAxisA,
                    {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kX + 4),
                     kiln::read16(rdram, record + kDirection)});
            call_at(rdram, ctx, kLibMtxFloatToFixed, {matrix, piece + piece::kMatrix});
        }
        kiln::write32(rdram, top + 8, kiln::read32(rdram, record + kX + 8));
        // The notice is given the last computed top point, where the object's end came down, not
        // its foot.
        call_at(rdram, ctx, kObjectCollideNotify2, {area_of(rdram, record), top, 100, 1, 127, 0x100});
    }
    mark_views(rdram, piece);
}

[[gnu::noinline, gnu::noipa]] void class15_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint8_t state = state_of(rdram, record);
    const uint32_t piece = kiln::read32(rdram, record + kPiece);
    // A standing object is shown by its level piece, so nothing is drawn here.
    if (state == kStanding || piece == 0) return;
    const uint32_t area = area_of(rdram, record);
    // Views wanted by the piece and open for the area: a piece mask of 0xF0 gives 0xF, and an area
    // mask of 0x3 leaves views 0 and 1.
    const uint32_t mask =
        (kiln::read8(rdram, piece + piece::kViewMask) >> 4) & kiln::read8(rdram, kAreaViewMasks + area);
    if (mask == 0) return;
    kiln::StackFrame frame(ctx, 0x20 + 3 * 0x48);
    const uint32_t m = frame.base() + 0x20;
    const uint32_t m2 = m + 0x48;
    const uint32_t m3 = m2 + 0x48;
    const uint32_t overlay = kiln::read32(rdram, record + kOverlay);
    const uint32_t heading = kiln::read16(rdram, record + kHeading);
    call_at(rdram, ctx, kMtx4Identity, {m});
    kiln::write32(rdram, m + 0x40, 0);
    // A changed object still stands, so its overlay is drawn upright at the original heading and
    // the tilting below is skipped.
    if (state == kChanged && overlay != 0) {
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {m, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kX + 8),
                 kiln::read32(rdram, record + kX + 4), heading});
        call_at(rdram, ctx, kObjectDrawInViews, {overlay, 0, m, 0, 1, 0, mask});
        return;
    }
    const uint32_t direction = kiln::read16(rdram, record + kDirection);
    const int32_t apart = static_cast<int32_t>(heading) - static_cast<int32_t>(direction);
    const auto turned = static_cast<uint32_t>(apart < 0 ? -apart : apart) & 0xFFFF;
    // Three turns in order: by the angle between heading and direction, then by the tilt, then by
    // the direction. The tilt has to come before the last turn, which swings the fall round to the
    // direction.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {m, kiln::read32(rdram, record + kX), kiln::f32_bits(0.0f), kiln::read32(rdram, record + kX + 4), turned});
    call_at(rdram, ctx, kMtx4RotateYz, {m, m2, kiln::read16(rdram, record + kTilt)});
    call_at(rdram, ctx, kMtx4RotateXz, {m2, m3, direction});
    // The height went into the first matrix as 0.0, so it is written into the finished one after
    // the rotations.
    kiln::write32(rdram, m3 + 0x34, kiln::read32(rdram, record + kX + 8));
    kiln::write32(rdram, m3 + 0x40, 0);
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, record + kFallingModel), lights, m3, 0, 0, 0, mask});
}

// Turns events into a fall, a change of state or an answer. The falling state is read once up
// front, so a fallen object neither starts again nor answers.
[[gnu::noinline, gnu::noipa]] void class15_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t block = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    const bool falling = state_of(rdram, record) == kFalling;
    switch (code) {
        case 3:
        case 5:
            if (!falling)
                topple_call(rdram, ctx, record, call_at_u32(rdram, ctx, kPointHeading, {block, record + kX}), 0);
            break;
        case 4:
            // A query: an object that isn't falling and lies in the area named by the block's
            // first byte answers with a 1 and its x and y.
            if (kiln::read32(rdram, block + 4) == 0 && !falling &&
                kiln::read8(rdram, block) == area_of(rdram, record)) {
                kiln::write8(rdram, answer, 1);
                kiln::write32(rdram, answer + 4, kiln::read32(rdram, record + kX));
                kiln::write32(rdram, answer + 8, kiln::read32(rdram, record + kX + 4));
            }
            break;
        case 0:
            switch (kiln::read32(rdram, sender + obj::kClass)) {
                case 28:
                    if (!falling) topple_call(rdram, ctx, record, kiln::read16(rdram, block + 0xC), 1);
                    break;
                case 35:
                    // Works on a standing object alone. The piece switches to the falling model at
                    // once, and a later fall then throws the debris of the changed state.
                    if (state_of(rdram, record) == kStanding) {
                        kiln::write8(rdram, record + kState, kChanged);
                        const uint32_t piece = kiln::read32(rdram, record + kPiece);
                        if (piece != 0)
                            kiln::write32(rdram, piece + piece::kModel, kiln::read32(rdram, record + kFallingModel));
                    }
                    break;
                case 4:
                    if (!falling) {
                        // Apart from this answer of 11, sender class 4 has the same effect as
                        // class 28: a fall in the block's direction, with debris.
                        kiln::write32(rdram, answer, 11);
                        topple_call(rdram, ctx, record, kiln::read16(rdram, block + 0xC), 1);
                    }
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

}  // namespace game
