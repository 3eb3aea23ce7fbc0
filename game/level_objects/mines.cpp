/*
 * Runs class 34 mines as a state machine in each pool record: spawning sets the first state,
 * events and touches move an armed mine on, and the update carries out timers, flight and shots. A
 * plain mine goes from laid to armed to triggered and ends in a blast; a jumping one rises and
 * then sprays shots. State, time stamp and cell entity are shared by all these routines, so
 * whoever frees the entity must also mark it as gone. An ending mine reports 1 through the
 * update's result word.
 */
#include "level_objects/mines.hpp"

#include "game/routines.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace mine;

// List heads are halfwords, one per class, hence the factor 2.
constexpr uint32_t kClass34ListHead = kObjClassListHeads + 2 * kClass;
constexpr uint32_t kVehicleData = 0x0C;
constexpr uint32_t kVehicleType = 0x98;
constexpr uint32_t kUntouchableType = 4;
constexpr uint32_t kLaunchSound = 52;
constexpr uint32_t kBlastHalf = 108;
constexpr uint32_t kBlastDamage = 20;
constexpr uint32_t kShotSpeed = 15;
constexpr uint32_t kShotKind = 7;
// A random word modulo this range plus the low bound gives 1820 to 12287, about 10 to 67 degrees
// with 65536 units to a full turn.
constexpr uint32_t kElevationRange = 10468;
constexpr uint32_t kElevationLow = 1820;
constexpr uint32_t kEventTouch = 0;
constexpr uint32_t kEventBlast = 3;
constexpr uint32_t kVehicleClass = 4;
constexpr uint32_t kTeamVehicleClass = 28;

uint32_t state(const uint8_t* rdram, uint32_t record) { return kiln::read32(rdram, record + kState); }
bool armed(const uint8_t* rdram, uint32_t record) { return state(rdram, record) == kArmed; }
bool jumping(const uint8_t* rdram, uint32_t record) { return kiln::read32(rdram, record + kMode) != kPlain; }
// The subtraction is unsigned and then read as signed, so an age stays right when the frame
// counter wraps: stamp 0xFFFFFFFE and counter 3 give 5.
int32_t age(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kStamp));
}
uint32_t area_of(const uint8_t* rdram, uint32_t record) { return kiln::read8(rdram, record + kArea); }

void effect(uint8_t* rdram, RegisterContext* ctx, uint32_t position, uint32_t area_byte, uint32_t descriptor) {
    call_at(rdram, ctx, kEffectSpawn, {position, 0, area_byte, kiln::f32_bits(1.0f), descriptor, 0});
}

// Writing kNoEntity after the free makes a second call harmless and keeps class34_reclaim_cell
// from picking this mine.
void free_entity(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    const uint16_t entity = kiln::read16(rdram, record + kEntity);
    if (entity == kNoEntity) return;
    call_at(rdram, ctx, kCellEntityFree, {entity});
    kiln::write16(rdram, record + kEntity, kNoEntity);
}

// Callers check for an armed mine first. The stamp restarts here because the blast delay is
// counted from the trigger and not from the laying; triggering twice would put the blast off.
void trigger(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    free_entity(rdram, ctx, record);
    kiln::write32(rdram, record + kState, kTriggered);
    kiln::write32(rdram, record + kStamp, kiln::read32(rdram, kFrameCounter));
    effect(rdram, ctx, record + kX, area_of(rdram, record), kTriggerEffect);
}

// `set` holds K1, K2, K3 of the cause: speed = K3 x (K2 + random in [0, K1)).
void launch(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t set) {
    free_entity(rdram, ctx, record);
    kiln::write32(rdram, record + kState, kRising);
    const float r = random_float(rdram, ctx, kiln::readf32(rdram, set));
    kiln::writef32(rdram, record + kSpeed, kiln::readf32(rdram, set + 8) * (kiln::readf32(rdram, set + 4) + r));
    sfx_at(rdram, ctx, kLaunchSound, record + kX, area_of(rdram, record));
}

void set_position(uint8_t* rdram, uint32_t record, uint32_t position) { copy_words(rdram, position, record + kX, 12); }

}  // namespace

// Lays a mine that has to arm itself first. Nothing is created, and nothing reported, when the
// position lies outside the given area or the pool has no free record.
[[gnu::noinline, gnu::noipa]] void class34_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area_byte = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t mode = kiln::arg_u32(ctx, 2);
    const uint32_t owner = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x48);
    ctx->f12.fl = kiln::readf32(rdram, position);
    ctx->f14.fl = kiln::readf32(rdram, position + 4);
    // The coordinates travel in f12 and f14, so the first two integer slots are placeholders and
    // the area comes third.
    if (call_at_u32(rdram, ctx, kAreaContainsPoint, {0, 0, area_byte}) == 0) return;
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return;
    kiln::write32(rdram, record + kState, kLaid);
    kiln::write32(rdram, record + kMode, mode);
    set_position(rdram, record, position);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area_byte));
    kiln::write32(rdram, record + kStamp, kiln::read32(rdram, kFrameCounter));
    kiln::write32(rdram, record + kOwner, owner);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(random_word(rdram, ctx) % 0xFFFF));
    const int32_t half = kiln::reads16(rdram, kHalfSizes + 2 * (mode & 1));
    // Cell coordinates are whole 16-bit numbers: the fraction is cut toward zero, so 12.9 becomes
    // 12 and -12.9 becomes -12.
    auto coord = [&](uint32_t o) { return s16_word(kiln::trunc_w(kiln::readf32(rdram, record + o))); };
    const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityPlace,
                                        {record, coord(kX), coord(kY), coord(kZ), s16_word(-half), s16_word(half),
                                         s16_word(-half), s16_word(half), 0, 10, 0, 0x100, area_byte});
    // The low half alone is kept, and a value of 0xFFFF there counts as having no entity.
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    // A random phase for the blinking in class34_draw, so that mines laid in the same frame do not
    // flash together.
    kiln::write32(rdram, record + kBlink, random_word(rdram, ctx));
}

// Starts in the last stage of a jumping mine, with no area check, no arming and no cell entity.
// The blink phase and speed stay unset because a spraying mine reads neither.
[[gnu::noinline, gnu::noipa]] void class34_spawn_burst(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area_byte = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t owner = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return;
    kiln::write32(rdram, record + kState, kSpraying);
    kiln::write32(rdram, record + kMode, kJumping);
    set_position(rdram, record, position);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area_byte));
    kiln::write32(rdram, record + kOwner, owner);
    kiln::write32(rdram, record + kStamp, kiln::read32(rdram, kFrameCounter));
    // Pool memory is not assumed to be clear: without this mark, class34_reclaim_cell could free
    // an entity that this mine does not hold.
    kiln::write16(rdram, record + kEntity, kNoEntity);
    // The spray counts down from this value, so it must be set before the state is first updated.
    kiln::write8(rdram, record + kShots, kShotCount);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(random_word(rdram, ctx) % 0xFFFF));
}

// Does one frame's work for the current state. The result word is written just when the mine ends,
// and an armed mine falls through to the default because it waits for an event.
[[gnu::noinline, gnu::noipa]] void class34_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x58);
    const uint32_t point = frame.base() + 0x30;
    const uint32_t area_byte = area_of(rdram, record);
    switch (state(rdram, record)) {
        case kLaid:
            // The comparison is strict: a mine laid at frame 100 is still unarmed at 145 and arms
            // at 146.
            if (age(rdram, record) > kArmingFrames) kiln::write32(rdram, record + kState, kArmed);
            break;
        case kTriggered:
            // Triggered at frame 100, the mine blasts in the update of frame 109.
            if (age(rdram, record) < kBlastDelay) break;
            kiln::write32(rdram, result, 1);
            call_at(
                rdram, ctx, kObjectCollideNotify2,
                {area_byte, record + kX, kBlastHalf, kBlastDamage, kiln::read32(rdram, record + kOwner), kBlastMask});
            break;
        case kRising: {
            kiln::writef32(rdram, point, kiln::readf32(rdram, record + kX));
            kiln::writef32(rdram, point + 4, kiln::readf32(rdram, record + kY));
            kiln::writef32(rdram, point + 8, kiln::readf32(rdram, record + kZ) - kiln::readf32(rdram, kTrailDrop));
            effect(rdram, ctx, point, area_byte, kTrailEffect);
            // The acceleration is added once per update, but the climb below is multiplied by the
            // frame step. The mine turns to spraying when the speed first drops below zero; at
            // exactly zero it still counts as rising, and in the turning frame its height stays
            // put.
            const float speed = kiln::readf32(rdram, record + kSpeed) + kiln::readf32(rdram, kRiseAccel);
            kiln::writef32(rdram, record + kSpeed, speed);
            if (speed < 0.0f) {
                kiln::write32(rdram, record + kState, kSpraying);
                kiln::write8(rdram, record + kShots, kShotCount);
            } else {
                kiln::writef32(rdram, record + kZ,
                               kiln::readf32(rdram, record + kZ) + speed * kiln::readf32(rdram, kFrameStep));
            }
            break;
        }
        case kSpraying: {
            const uint32_t elevation = random_word(rdram, ctx) % kElevationRange + kElevationLow;
            const uint32_t heading = kiln::read16(rdram, record + kHeading);
            const float ce = cos_of(rdram, ctx, elevation);
            const float sh = sin_of(rdram, ctx, heading);
            const float ch = cos_of(rdram, ctx, heading);
            const float se = sin_of(rdram, ctx, elevation);
            // A direction of length 1: the cosine of the elevation is split over the two
            // horizontal axes and its sine points down, since the elevation stays below a quarter
            // turn.
            kiln::writef32(rdram, point, ce * sh);
            kiln::writef32(rdram, point + 4, ce * ch);
            kiln::writef32(rdram, point + 8, -se);
            call_at(rdram, ctx, kWeaponFire,
                    {record + kX, area_byte, point, heading, kiln::read32(rdram, record + kOwner) & 0xFF,
                     hidden_gun::kShot, kShotSpeed, 0, 0, kShotKind});
            // One shot per update, so 17 updates empty the mine. A count of 0 on entry would wrap
            // to 255.
            const uint8_t left = static_cast<uint8_t>(kiln::read8(rdram, record + kShots) - 1);
            kiln::write8(rdram, record + kShots, left);
            // Cutting to 16 bits wraps the heading at a full turn. 17 x 11565 = 196605 is just 3
            // units short of three turns, so the 17 shots end up spread almost evenly around the
            // circle, each about 63.5 degrees from the one before.
            kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading + kShotTurn));
            if (left == 0) {
                kiln::write32(rdram, result, 1);
                effect(rdram, ctx, record + kX, area_byte, kBurstEffect);
            }
            break;
        }
        case kRemoved:
            // A mine removed by a radial hit still holds its entity and gives it up here; one
            // taken by class34_reclaim_cell has already lost it and must not free it again.
            if (kiln::read16(rdram, record + kEntity) != kNoEntity)
                call_at(rdram, ctx, kCellEntityFree, {kiln::read16(rdram, record + kEntity)});
            kiln::write32(rdram, result, 1);
            break;
        default:
            break;
    }
}

// Handles contact according to the sender's class and the mine's mode. A team vehicle can set the
// mine off but gets no answer; senders of other classes than the two vehicle ones are ignored.
[[gnu::noinline, gnu::noipa]] void class34_touch(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t answer = kiln::arg_u32(ctx, 3);
    const uint32_t sender_class = kiln::read32(rdram, sender + obj::kClass);
    if (sender_class == kTeamVehicleClass) {
        if (!armed(rdram, record)) return;
        if (jumping(rdram, record)) return launch(rdram, ctx, record, kTouchTeamVehicle);
        return trigger(rdram, ctx, record);
    }
    // A laid mine ignores vehicles until it has armed, so one can be dropped without going off
    // under its own vehicle.
    if (sender_class != kVehicleClass || state(rdram, record) == kLaid) return;
    // A jumping mine does no damage by contact, so the answer record stays untouched.
    if (jumping(rdram, record)) {
        if (armed(rdram, record)) launch(rdram, ctx, record, kTouchVehicle);
        return;
    }
    const uint32_t data = kiln::read32(rdram, sender + kVehicleData);
    if (kiln::read32(rdram, data + kVehicleType) == kUntouchableType) return;
    // The answer below is written even if the mine was triggered earlier, so another vehicle that
    // touches it during the blast delay is still told of the damage; the delay itself is not
    // restarted.
    if (armed(rdram, record)) trigger(rdram, ctx, record);
    kiln::write32(rdram, answer + 0x00, kAnswerCode);
    kiln::write32(rdram, answer + 0x08, kAnswerDamage);
    kiln::write32(rdram, answer + 0x0C, kiln::read32(rdram, record + kOwner));
    copy_words(rdram, record + kX, answer + 0x10, 12);
}

[[gnu::noinline, gnu::noipa]] void class34_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t data = kiln::arg_u32(ctx, 3);
    // The fifth argument is on the caller's stack and is read before this routine opens its own
    // frame.
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    switch (code) {
        case kEventTouch:
            // The touch routine takes no event code, so the data and answer records move up one
            // place in the argument list.
            call_at(rdram, ctx, kClass34Touch, {record, sender, data, answer});
            break;
        case kEventBlast:
            // Once triggered, rising or spraying, a mine no longer reacts to blasts, so a second
            // one cannot restart its delay or launch it again.
            if (!armed(rdram, record)) break;
            if (jumping(rdram, record)) {
                launch(rdram, ctx, record, kTouchBlast);
            } else {
                trigger(rdram, ctx, record);
            }
            break;
        case radial::kEventQuery:
            // Only an armed mine in the queried area answers, and only when the third query
            // parameter is zero. The coordinates are copied as raw words, which keeps the float
            // bits as they are.
            if (kiln::read32(rdram, data + radial::kQueryParamC) != 0 || !armed(rdram, record)) break;
            if (kiln::read8(rdram, data + radial::kQueryArea) != area_of(rdram, record)) break;
            kiln::write8(rdram, answer + radial::kAnswerFlag, radial::kAnswerNear);
            kiln::write32(rdram, answer + radial::kAnswerX, kiln::read32(rdram, record + kX));
            kiln::write32(rdram, answer + radial::kAnswerY, kiln::read32(rdram, record + kY));
            break;
        case radial::kEventHit:
            // Marks the mine instead of freeing it on the spot; the next update releases the
            // entity and ends it without a blast. Mines in other states ignore the hit.
            if (armed(rdram, record)) kiln::write32(rdram, record + kState, kRemoved);
            break;
        default:
            break;
    }
}

[[gnu::noinline, gnu::noipa]] void class34_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t matrix = frame.base() + 0x28;
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    const uint32_t area_byte = area_of(rdram, record);
    const uint32_t views = visible_mask(rdram, ctx, kiln::readf32(rdram, record + kX),
                                        kiln::readf32(rdram, record + kY), 10.0f, area_byte);
    // Seen from no view, the mine skips the light, matrix and model work.
    if (views == 0) return;
    uint32_t blink = 0;
    // Plain mines alone blink, changing every 8 frames: with phase 5, frame 10 gives 15 >> 3 = 1,
    // which is on, and frame 11 gives 16 >> 3 = 2, which is off.
    if (!jumping(rdram, record))
        blink = ((kiln::read32(rdram, kFrameCounter) + kiln::read32(rdram, record + kBlink)) >> 3) & 1;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area_byte, record + kX});
    // The matrix call takes the height between the two horizontal coordinates, so the order is x,
    // z, y.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kZ),
             kiln::read32(rdram, record + kY), kiln::read16(rdram, record + kHeading)});
    const uint32_t mode = kiln::read32(rdram, record + kMode);
    // The mode selects an index and the index selects the model; the mask keeps the lookup inside
    // the two entries.
    const uint32_t model = kiln::read32(rdram, kModelTable + 4 * kiln::read32(rdram, kModelIndex + 4 * (mode & 1)));
    call_at(rdram, ctx, kObjectDrawInViews, {model, lights, matrix, 0, 0, blink, views});
}

// Walks the class list by 16-bit pool indices until -1 and takes the first mine that holds an
// entity, armed or not. That mine is lost: its next update ends it without a blast. Triggered,
// rising and spraying mines are passed over, because they hold none. Returns 0 if no entity was
// found.
[[gnu::noinline, gnu::noipa]] void class34_reclaim_cell(uint8_t* rdram, RegisterContext* ctx) {
    for (int16_t at = kiln::reads16(rdram, kClass34ListHead); at != -1;) {
        const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint16_t>(at);
        const uint16_t entity = kiln::read16(rdram, record + kEntity);
        if (entity != kNoEntity) {
            call_at(rdram, ctx, kCellEntityFree, {entity});
            kiln::write16(rdram, record + kEntity, kNoEntity);
            kiln::write32(rdram, record + kState, kRemoved);
            return kiln::ret_u32(ctx, 1);
        }
        at = kiln::reads16(rdram, record + obj::kNext);
    }
    kiln::ret_u32(ctx, 0);
}

}  // namespace game
