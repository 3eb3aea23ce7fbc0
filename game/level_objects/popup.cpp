/*
 * Runs an object that sinks out of sight, waits, rises and waits again until its hit points are
 * gone, then sinks as a wreck and is released. Spawn fills the record, and update steps the state
 * and moves a height offset that the cell entity follows. Events take hit points off but leave the
 * change of state to the next update. Draw adds a bob to the offset and stores the resulting
 * height in the record, where the placement event and the light call find it.
 */
#include "level_objects/popup.hpp"

#include "game/routines.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace popup;

constexpr uint32_t kInstanceViews = level_object::kInstanceViews;
// Frames to wait while up or hidden. As wait_from_now sets the timer 0 to 59 frames ahead, the
// real wait is 121 to 180 frames.
constexpr int32_t kWait = 121;
constexpr uint32_t kEventContact = 0;
constexpr uint32_t kEventPlacement = 1;
constexpr uint32_t kGunKind = 2;

uint32_t state(const uint8_t* rdram, uint32_t record) { return kiln::read32(rdram, record + kState); }
float offset(const uint8_t* rdram, uint32_t record) { return kiln::readf32(rdram, record + kOffset); }
float shape_height(const uint8_t* rdram, uint32_t record) {
    return static_cast<float>(kiln::reads16(rdram, record + kShapeHeight));
}
// The result has to be signed: right after wait_from_now the timer can lie up to 59 frames in the
// future, and an unsigned -59 would pass for a very long wait.
int32_t waited(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kTimer));
}

// Enters a waiting state. The random part keeps objects that change state on the same frame from
// moving in step afterwards.
void wait_from_now(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t next) {
    kiln::write32(rdram, record + kState, next);
    kiln::write32(rdram, record + kTimer, kiln::read32(rdram, kFrameCounter) + random_word(rdram, ctx) % 60);
}

// Moves the offset and takes the cell entity to the new height; an object without an entity has none
// to move.
void move_by(uint8_t* rdram, RegisterContext* ctx, uint32_t record, float delta) {
    // The offset keeps its fraction in the record while the entity gets whole units cut towards
    // zero: -10.5 puts the entity's base at -10. Slow speeds therefore still add up.
    const float moved = offset(rdram, record) + delta;
    kiln::writef32(rdram, record + kOffset, moved);
    const uint16_t entity = kiln::read16(rdram, record + kEntity);
    if (entity == kNoEntity) return;
    call_at(rdram, ctx, kCellEntityMoveTo,
            {entity, s16_word(kiln::trunc_w(kiln::readf32(rdram, record + kX))),
             s16_word(kiln::trunc_w(kiln::readf32(rdram, record + kY)))});
    kiln::write16(rdram, entity_at(entity) + level_object::kEntityBase, static_cast<uint16_t>(kiln::trunc_w(moved)));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class27_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    // With no record to be had the object is left out, before any model, entity or instance has
    // been made.
    if (record == 0) return;
    const uint32_t models[3] = {kModelA, kModelB, kWreck};
    for (uint32_t i = 0; i < 3; ++i) {
        // Three 16-bit model numbers follow the first halfword of the placement, at +2, +4 and +6.
        const uint32_t index = kiln::read16(rdram, placement + 2 + 2 * i);
        kiln::write32(rdram, record + models[i], call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, index}));
    }
    kiln::write32(rdram, record + kHitPoints, static_cast<uint32_t>(kStartHitPoints));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::writef32(rdram, record + kOffset, 0.0f);
    kiln::write32(rdram, record + kState, kUp);
    // The halfword at +4 serves twice: it is the number of the kModelB model and also the number
    // of the shape used for the cell entity and its height.
    const uint32_t shape = kiln::read16(rdram, placement + 4);
    const uint32_t entity =
        call_at_u32(rdram, ctx, kCellEntityPlaceModel, {level, position, heading, area, area_index, shape, 2, record});
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    kiln::write32(rdram, record + kInstance,
                  call_at_u32(rdram, ctx, kLevelPieceAdd,
                              {level, kiln::read32(rdram, record + kModelA), position, heading, area, 2, 0xF0, 1}));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    // A timer of -1000 makes the first wait count as over: even at frame 0, 1000 frames seem to
    // have passed. A new object is in kUp, so its first update sends it down.
    kiln::write32(rdram, record + kTimer, static_cast<uint32_t>(-1000));
    const uint32_t area_entry =
        kiln::read32(rdram, level + level_object::kLevelAreas) + level_object::kAreaEntrySize * area_index;
    const uint32_t shapes = kiln::read32(rdram, area_entry + level_object::kAreaBounds);
    // Shapes are 16 bytes each. The height at +0xC decides how far down the object must go before
    // it counts as hidden or sunk.
    kiln::write16(rdram, record + kShapeHeight, kiln::read16(rdram, shapes + 16 * shape + 0xC));
    copy_words(rdram, position, record + kX, 12);
    uint32_t carried = 0;
    // Only some game types give the object something to carry. Otherwise the field is 0, which the
    // update reads as nothing to kill.
    if (call_at_u32(rdram, ctx, kGameTypeIn714) != 0)
        carried = call_at_u32(rdram, ctx, kClass16Spawn, {kGunKind, kGunOffset, 0, 0, area, 2, record});
    kiln::write32(rdram, record + kCarried, carried);
}

[[gnu::noinline, gnu::noipa]] void class27_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    // The upper four bits are the view mask that class27_draw uses. They are set on every update,
    // so the 0 written for a sunk wreck has to come later in the same call.
    kiln::write8(rdram, instance + kInstanceViews, kiln::read8(rdram, instance + kInstanceViews) | 0xF0);
    // Overrides whatever state the object was in, and does so again on each update of the wreck.
    // Clearing kCarried makes the kill call go out once only.
    if (kiln::reads32(rdram, record + kHitPoints) <= 0) {
        kiln::write32(rdram, record + kState, kDestroyed);
        const uint32_t carried = kiln::read32(rdram, record + kCarried);
        if (carried != 0) {
            call_at(rdram, ctx, kClass16KillMounted, {carried, record});
            kiln::write32(rdram, record + kCarried, 0);
        }
    }
    switch (state(rdram, record)) {
        case kSinking:
            move_by(rdram, ctx, record, -kiln::readf32(rdram, kSinkSpeed));
            // Hidden means 50 units deeper than the shape is tall: with a height of 100 the offset
            // has to fall below -150.
            if (-50.0f - shape_height(rdram, record) > offset(rdram, record))
                wait_from_now(rdram, ctx, record, kHidden);
            break;
        case kHidden:
            if (waited(rdram, record) >= kWait) kiln::write32(rdram, record + kState, kRising);
            break;
        case kRising:
            move_by(rdram, ctx, record, kiln::readf32(rdram, kRiseSpeed));
            // The comparison is strict, so an offset of exactly 0 takes one more step before the
            // wait begins.
            if (offset(rdram, record) > 0.0f) wait_from_now(rdram, ctx, record, kUp);
            break;
        case kUp:
            // No new timer is set, since sinking and rising end by offset and not by time.
            if (waited(rdram, record) >= kWait) kiln::write32(rdram, record + kState, kSinking);
            break;
        case kDestroyed: {
            move_by(rdram, ctx, record, -kiln::readf32(rdram, kWreckSinkSpeed));
            // A wreck goes 100 units deeper than a hidden object: with a height of 100, below
            // -250. Until then the record stays in use and the wreck is still drawn.
            if (!(-150.0f - shape_height(rdram, record) > offset(rdram, record))) break;
            kiln::write8(rdram, instance + kInstanceViews, 0);
            // Tells the caller that the record is finished. The entity is freed after the last
            // move_by, which still needed it.
            kiln::write32(rdram, result, 1);
            const uint16_t entity = kiln::read16(rdram, record + kEntity);
            if (entity != kNoEntity) call_at(rdram, ctx, kCellEntityFree, {entity});
            break;
        }
        default:
            break;
    }
}

[[gnu::noinline, gnu::noipa]] void class27_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t hit = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x28);
    if (code == kEventPlacement) {
        // Answers with a matrix and, at +0x40, the area. The height used is kZ as class27_draw
        // last stored it, bob included, or the spawn position before the first draw.
        call_at(rdram, ctx, kMtx4Identity, {answer});
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {answer, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kZ),
                 kiln::read32(rdram, record + kY), kiln::read16(rdram, record + kHeading)});
        kiln::write8(rdram, answer + 0x40, kiln::read8(rdram, record + kArea));
        return;
    }
    if (code != kEventContact) return;
    const uint32_t sender_class = kiln::read32(rdram, sender + obj::kClass);
    // Contacts from other classes change neither the hit points nor the answer.
    if (sender_class != 11 && sender_class != 37 && sender_class != 38 && sender_class != 50) return;
    const int32_t points = kiln::reads32(rdram, record + kHitPoints);
    // Hits on an object that is already destroyed are still answered below but no longer counted,
    // so the score is given once. With 30 points left, a hit of 40 leaves -10 and credits the
    // player; the next hit finds -10 and credits nobody.
    if (points > 0) {
        const int32_t left = points - kiln::reads32(rdram, hit + 0x10);
        kiln::write32(rdram, record + kHitPoints, static_cast<uint32_t>(left));
        // A shot without a player's tank record has nobody to credit.
        const uint32_t player = kiln::read32(rdram, hit + 0x14);
        if (left <= 0 && player != 0) call_at(rdram, ctx, kTankScoreAdd, {player, kPoints});
    }
    kiln::write32(rdram, answer, 1);
}

[[gnu::noinline, gnu::noipa]] void class27_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // The instance's upper four bits are moved down and limited to the views that see the area:
    // 0xF0 becomes 0b1111, and an area mask of 0b0011 leaves views 0 and 1.
    const uint32_t views =
        (kiln::read8(rdram, instance + kInstanceViews) >> 4) & kiln::read8(rdram, kAreaViewMasks + area);
    if (views == 0) return;
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t matrix = frame.base() + 0x28;
    // The angle depends on the frame counter alone, so all objects of this class bob in step. The
    // unsigned product may wrap without harm.
    const float bob = sin_of(rdram, ctx, kiln::read32(rdram, kFrameCounter) * 1310u);
    const float height = kiln::readf32(rdram, kBobSize) * bob + offset(rdram, record);
    // Stored before the light call, which is given the address of the position. The offset itself
    // stays free of the bob, so the swing does not add up from frame to frame.
    kiln::writef32(rdram, record + kZ, height);
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), kiln::f32_bits(height), kiln::read32(rdram, record + kY),
             kiln::read16(rdram, record + kHeading)});
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    // Relies on the numbering of the states: those below kDestroyed draw the two whole models,
    // kDestroyed draws the wreck, and a higher number would draw nothing.
    if (state(rdram, record) == kDestroyed) {
        call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, record + kWreck), lights, matrix, 0, 0, 0, views});
    } else if (state(rdram, record) < kDestroyed) {
        for (uint32_t model : {kModelA, kModelB})
            call_at(rdram, ctx, kObjectDrawInViews,
                    {kiln::read32(rdram, record + model), lights, matrix, 0, 0, 0, views});
    }
}

}  // namespace game
