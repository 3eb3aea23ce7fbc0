/*
 * Runs a destructible level structure from placement to rubble. The spawn ties a pool record to a
 * level piece instance, a collision entity and perhaps an attached object; contacts and damage
 * lower its hit points, and the update then takes it through flashing, collapse and sinking. A
 * blast hit skips the collapse and goes straight to sinking. Collapse notifies touching objects,
 * adjusts the match limit or starts a broadcast, and because those calls can lead back to this
 * class's event routine, the new state is stored before they are made.
 */
#include "level_objects/class21.hpp"

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/mines.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/matrix.hpp"

namespace game {

namespace {

using namespace class21;
using namespace level_object;

// Constants and records of the game image.
constexpr uint32_t kDustSpread = 0x80076274;
// Multiplied by the height of the structure's top and handed to the random float routine as its
// argument.
constexpr uint32_t kDustRise = 0x80076278;
constexpr uint32_t kDustBase = 0x8007627C;
constexpr uint32_t kSinkRate = 0x80076280;
constexpr uint32_t kSinkScale = 0x80076284;
constexpr uint32_t kMatrixTemplate = 0x80076288;

constexpr uint32_t kHitEntrySize = 36;
// Entries the frame buffer of the contact query has room for, 36 * 32 = 1152 bytes in all.
constexpr uint32_t kHitRoom = 32;
constexpr uint32_t kContactMask = 0x100000;
constexpr uint32_t kContactQueryKind = 2;
constexpr uint32_t kSoundCrumbleOdd = 11;
constexpr uint32_t kSoundCrumbleEven = 9;
constexpr uint32_t kSoundKeyStructure = 21;
// When a broadcast of this priority ends, it lowers the match limit by one.
constexpr uint32_t kGoalPriority = 99;
constexpr uint32_t kBlastA = 127;
constexpr uint32_t kBlastB = 100;
constexpr uint32_t kClass33 = 33;
constexpr uint32_t kEventTouched = 2;
constexpr uint32_t kEventContact = 0;
constexpr uint32_t kEventDamage = 3;
// The high four bits of the instance's view byte are the views; the low four hold the texture
// frame of animated structures.
constexpr uint8_t kAllViews = 0xF0;
// Despite the name, this bit is cleared when the structure collapses, not set.
constexpr uint8_t kCollapsedBit = 0x80;
constexpr uint32_t kEntitySunkSet = 0x40;
constexpr uint32_t kEntitySunkClear = 0x2;
// The flash drawn over states 1 and 3: environment colour, combiner and render mode.
constexpr std::array<uint32_t, 6> kFlashCommands = {0xFB000000, 0xFAFA00FF, 0xFC147E04,
                                                    0x5FFEFDFE, 0xE200001C, 0xC8112078};

// Floats go to the called routines as their raw bits, so a plain word read replaces any
// conversion.
uint32_t f32_bits_at(const uint8_t* rdram, uint32_t address) { return kiln::read32(rdram, address); }

// Goes from the record's class to that class's 12-byte table entry. 0 means the class takes no
// events, so callers must test it before calling.
uint32_t event_routine_of(const uint8_t* rdram, uint32_t record) {
    return kiln::read32(rdram, camera::kObjClassTable + 12 * kiln::read32(rdram, record + obj::kClass) + obj::kEvent);
}

// The byte may pass below zero: 5 less 10 is stored as 0xFB, which the update reads as -5 and
// treats as used up.
void lose_hit_points(uint8_t* rdram, uint32_t record, uint32_t amount) {
    kiln::write8(rdram, record + kHitPoints, static_cast<uint8_t>(kiln::read8(rdram, record + kHitPoints) - amount));
}

// Reached from both the update and a blast hit. Clearing the field after the removal makes a
// second call do nothing, so the attached object is not removed twice.
void detach_attached(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    const uint32_t attached = kiln::read32(rdram, record + kAttached);
    if (attached == 0) return;
    call_at(rdram, ctx, kClass13RingRemove, {attached});
    kiln::write32(rdram, record + kAttached, 0);
}

// The class of the touching object picks the answer. For classes not listed, neither data nor
// answer is accessed, which matters because class21_notify_contacts sends zero for both.
void on_contact(uint8_t* rdram, uint32_t record, uint32_t other, uint32_t data, uint32_t answer) {
    switch (kiln::read32(rdram, other + obj::kClass)) {
        case 4:
        case 28:
        case 66:
            answer_word(rdram, answer, 1);
            break;
        case 11:
        case 35:
        case 37:
        case 50:
            // A contact carries its damage at 0x10 of the data, while the damage event carries it
            // at 0xC.
            lose_hit_points(rdram, record, kiln::read32(rdram, data + 0x10));
            answer_word(rdram, answer, 1);
            break;
        case 38:
            answer_word(rdram, answer, 5);
            break;
        default:
            break;
    }
}

// A refusal leaves the answer flag untouched. A structure that is still flashing can answer; one
// that is already sinking cannot, and a key structure never does.
void query(uint8_t* rdram, uint32_t record, uint32_t data, uint32_t answer) {
    if (kiln::read32(rdram, data + radial::kQueryParamC) != 0) return;
    if (kiln::read8(rdram, data + radial::kQueryArea) != kiln::read8(rdram, record + kArea)) return;
    if (kiln::read8(rdram, record + kKind) == kKeyStructure) return;
    if (kiln::read8(rdram, record + kState) >= kSinking) return;
    kiln::write8(rdram, answer + radial::kAnswerFlag, radial::kAnswerNear);
    kiln::write32(rdram, answer + radial::kAnswerX, f32_bits_at(rdram, record + kX));
    kiln::write32(rdram, answer + radial::kAnswerY, f32_bits_at(rdram, record + kY));
}

void blast_hit(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t data) {
    const uint32_t from_centre = call_at_u32(rdram, ctx, kPointHeading, {data, record + kX});
    // The structure may have begun to sink between the query and this hit; without the check it
    // would throw its debris twice.
    if (kiln::read8(rdram, record + kState) >= kSinking) return;
    detach_attached(rdram, ctx, record);
    call_at(rdram, ctx, kClass64SpawnRandom2,
            {kiln::read32(rdram, record + kDebris), record + kX, kiln::read16(rdram, record + kHeading),
             kiln::read8(rdram, record + kArea), from_centre, 0});
    kiln::write8(rdram, record + kState, kSinking);
    // This progress value marks a structure that was blown away: the draw leaves out the blend
    // from intact to collapsed model while it is set. Since collapse is bypassed, its crumble
    // sound, dust and contact notices do not occur either.
    kiln::write8(rdram, record + kProgress, kSkipCollapse);
}

// The caller must have checked that the record has an entity, because the index is turned into an
// address at once.
void collapse(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    const uint32_t entity = entity_at(kiln::read16(rdram, record + kEntity));
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const uint32_t sound = (call_at_u32(rdram, ctx, kRandomU32) & 1) != 0 ? kSoundCrumbleOdd : kSoundCrumbleEven;
    call_at(rdram, ctx, kSfxPlayAt,
            {sound, f32_bits_at(rdram, record + kX), f32_bits_at(rdram, record + kY), kiln::f32_bits(1.0f), area});
    kiln::write8(rdram, instance + kInstanceFlags,
                 static_cast<uint8_t>(kiln::read8(rdram, instance + kInstanceFlags) & ~kCollapsedBit));
    // Set before the debris, contact and broadcast calls below: a query or hit that comes back to
    // this record then finds it sinking and returns.
    kiln::write8(rdram, record + kState, kSinking);
    kiln::write8(rdram, record + kProgress, 0);
    // The entity shrinks to the rubble's height first, so the top computed below, used for the
    // debris and dust, is that of the rubble.
    kiln::write16(rdram, entity + kEntityHeight, kiln::read8(rdram, record + kHeightByte));

    // 0x40 bytes for outgoing arguments, 0x20 for four corners of two floats, and 0x10 for the
    // dust point.
    kiln::StackFrame frame(ctx, 0x40 + 0x20 + 0x10);
    const uint32_t corners = frame.base() + 0x40;
    const uint32_t point = corners + 0x20;
    call_at(rdram, ctx, kShapeCornersRotate, {entity, corners});
    // The sum is cut to 16 bits and read as signed, so a base of 0xFFF6 (-10) and a height of 30
    // give 20.
    const auto top =
        static_cast<int16_t>(kiln::read16(rdram, entity + kEntityBase) + kiln::read16(rdram, entity + kEntityHeight));
    const auto top_word = static_cast<uint32_t>(static_cast<int32_t>(top));
    // Queue, value and the three colour words are all zero: the debris keeps its models' own colours.
    call_at(rdram, ctx, kClass64SpawnRandom,
            {kiln::read32(rdram, record + kDebris), record + kX, top_word, area, 0, 0, 0, 0, 0});
    call_at(rdram, ctx, kClass21NotifyContacts, {record});

    const float x = kiln::readf32(rdram, record + kX);
    const float y = kiln::readf32(rdram, record + kY);
    const auto t = static_cast<float>(top);
    for (uint32_t c = 0; c < 4; ++c) {
        const float spread = kiln::readf32(rdram, kDustSpread);
        // Scales the corner's offset from the centre: a spread of 1 would put the dust on the
        // corner, 0.5 halfway in.
        kiln::writef32(rdram, point, x + (kiln::readf32(rdram, corners + 8 * c) - x) * spread);
        kiln::writef32(rdram, point + 4, y + (kiln::readf32(rdram, corners + 8 * c + 4) - y) * spread);
        const float base = t * kiln::readf32(rdram, kDustBase);
        // This routine takes its float argument in f12 and returns its result in f0, so both are
        // handled directly and f0 is read before the next call.
        ctx->f12.fl = t * kiln::readf32(rdram, kDustRise);
        call_at(rdram, ctx, kRandomFloat);
        kiln::writef32(rdram, point + 8, base + ctx->f0.fl);
        call_at(rdram, ctx, kEffectSpawn, {point, 0, area, kiln::f32_bits(1.0f), mine::kTriggerEffect, 0});
    }

    const uint8_t kind = kiln::read8(rdram, record + kKind);
    if (kind == kGoalStructure) {
        // Takes back the one this structure added in class21_spawn. A key structure added one too,
        // but leaves the decrement to the end of the broadcast it starts below.
        kiln::write32(rdram, kMatchLimit, kiln::read32(rdram, kMatchLimit) - 1);
    } else if (kind == kKeyStructure) {
        call_at(rdram, ctx, kSfxPlay, {kSoundKeyStructure});
        // 0 if a broadcast of the same or a higher priority is already running. The effect is
        // spawned either way and receives the outcome as its last argument.
        const uint32_t started =
            call_at_u32(rdram, ctx, kRadialEventStart, {record + kX, area, kBlastA, kBlastB, kGoalPriority, 0});
        call_at(rdram, ctx, kEffectSpawn,
                {record + kX, 0, area, kiln::f32_bits(1.0f), level_object::kBigBlast, started});
        // Only the first object in the class 33 list is told. A head of -1 means the list is
        // empty.
        const int16_t first = kiln::reads16(rdram, kObjClassListHeads + 2 * kClass33);
        const uint32_t event = kiln::read32(rdram, camera::kObjClassTable + 12 * kClass33 + obj::kEvent);
        if (first != -1 && event != 0) {
            // The index goes through uint16_t so that it is not sign-extended before being
            // multiplied by the record size.
            const uint32_t target = kObjPool + kObjRecordSize * static_cast<uint32_t>(static_cast<uint16_t>(first));
            call_at(rdram, ctx, event, {target, record, kEventTouched, 0, 0});
        }
    }
}

void sink(uint8_t* rdram, uint32_t record, uint32_t result) {
    const float step =
        kiln::readf32(rdram, kSinkRate) * kiln::readf32(rdram, kFrameStep) / kiln::readf32(rdram, kSinkScale);
    // The fraction is dropped on every frame because progress is kept in a byte: 10 plus a step of
    // 2.7 is stored as 12.
    const int32_t progress = kiln::trunc_w(static_cast<float>(kiln::read8(rdram, record + kProgress)) + step);
    if (progress < 256) {
        kiln::write8(rdram, record + kProgress, static_cast<uint8_t>(progress));
        return;
    }
    // Past 255 the sinking is over and the instance switches to the rubble model for good.
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    kiln::write8(rdram, instance + kInstanceSunk, 1);
    kiln::write8(rdram, instance + kInstanceFlags, 1);
    kiln::write32(rdram, instance + kInstanceModel, kiln::read32(rdram, record + kRubble));
    const uint16_t index = kiln::read16(rdram, record + kEntity);
    // Must come before entity_at, since kNoEntity is a marker and not an index.
    if (index == kNoEntity) return;
    const uint32_t entity = entity_at(index);
    kiln::write32(rdram, entity + kEntityWord4, 0);
    kiln::write32(rdram, entity + kEntityFlags,
                  (kiln::read32(rdram, entity + kEntityFlags) | kEntitySunkSet) & ~kEntitySunkClear);
    // A collapse has already set this height, but a structure destroyed by a blast hit never went
    // through collapse and gets it here.
    kiln::write16(rdram, entity + kEntityHeight, kiln::read8(rdram, record + kHeightByte));
    // Asks for the record's removal; the instance and the entity have been updated first because
    // this is the last work done on them here.
    kiln::write32(rdram, result, 1);
}

}  // namespace

// The record is allocated before anything else, so a full pool returns 0 with no instance, entity
// or match limit change to undo.
[[gnu::noinline, gnu::noipa]] void class21_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    // The fifth and sixth arguments lie on the caller's stack and must be read before the frame
    // below is opened.
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x60);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return kiln::ret_u32(ctx, 0);
    // A placement field holds a 16-bit model number, which the bank resolves for this level and
    // area.
    auto entry = [&](uint32_t field) {
        return call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, kiln::read16(rdram, placement + field)});
    };
    const uint32_t main_model = entry(kPlaceMainModel);
    kiln::write32(rdram, record + kIntact, entry(kPlaceIntact));
    kiln::write32(rdram, record + kCollapsed, entry(kPlaceCollapsed));
    kiln::write32(rdram, record + kRubble, entry(kPlaceRubble));
    kiln::write32(rdram, record + kDebris, entry(kPlaceDebris));
    kiln::write8(rdram, record + kState, kStanding);
    kiln::write8(rdram, record + kProgress, 0);
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    const uint8_t kind = kiln::read8(rdram, placement + kPlaceKind);
    kiln::write8(rdram, record + kKind, kind);
    kiln::write8(rdram, record + kFrames, 0);
    // Both kinds count toward the match limit from the moment they are placed; their collapse
    // leads to the matching decrement.
    if (kind == kKeyStructure || kind == kGoalStructure) {
        kiln::write32(rdram, kMatchLimit, kiln::read32(rdram, kMatchLimit) + 1);
    } else if (kind == kAnimated) {
        // Follows three pointers from the main model to its material list, whose texture count
        // becomes the length of the animation. Other kinds keep 0, which turns the animation off
        // in the update.
        const uint32_t list = kiln::read32(rdram, kiln::read32(rdram, kiln::read32(rdram, main_model)));
        kiln::write8(rdram, record + kFrames,
                     static_cast<uint8_t>(call_at_u32(rdram, ctx, kMaterialTextureCount, {list})));
    }
    kiln::write8(rdram, record + kHitPoints, kStartHitPoints);
    const uint32_t height_class =
        call_at_u32(rdram, ctx, kPieceSizeClass,
                    {level, area_index, kiln::read16(rdram, placement + kPlaceMainModel),
                     kiln::read8(rdram, placement + kPlaceHeightFlag), kiln::read32(rdram, position + 8), area});
    kiln::write32(rdram, record + kInstance,
                  call_at_u32(rdram, ctx, kLevelPieceAdd,
                              {level, main_model, position, heading, area, 2, kAllViews, height_class}));
    const uint32_t entity = call_at_u32(
        rdram, ctx, kCellEntityPlaceModel,
        {level, position, heading, area, area_index, kiln::read16(rdram, placement + kPlaceMainModel), 2, record});
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    const uint32_t area_entry = kiln::read32(rdram, level + kLevelAreas) + kAreaEntrySize * area_index;
    // The bounds are looked up with the rubble's model number, not the main one, because the
    // height byte is used only once the structure has fallen.
    const uint32_t bounds =
        kiln::read32(rdram, area_entry + kAreaBounds) + kBoundsSize * kiln::read16(rdram, placement + kPlaceRubble);
    kiln::write8(rdram, record + kHeightByte, static_cast<uint8_t>(kiln::read16(rdram, bounds + kBoundsTop)));

    const uint32_t offset = kiln::read32(rdram, placement + kPlaceAttached);
    uint32_t attached = 0;
    // All ones means nothing is attached. Any other value is a byte offset into the area's spawn
    // entries.
    if (offset != 0xFFFFFFFF) {
        const uint32_t spawn = kiln::read32(rdram, area_entry + kAreaSpawnEntries) + offset;
        const uint32_t model =
            call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, kiln::read16(rdram, spawn + 0xC)});
        // The slot byte of the spawn entry is translated through kSlotTable, while the other
        // fields are passed as they are.
        attached =
            call_at_u32(rdram, ctx, kClass13Spawn,
                        {position, heading, area, kiln::read8(rdram, kSlotTable + kiln::read8(rdram, spawn + 3)),
                         kiln::read16(rdram, spawn + 4), kiln::read16(rdram, spawn + 6), kiln::read32(rdram, spawn + 8),
                         kiln::read8(rdram, spawn + 1), kiln::read8(rdram, spawn + 2), spawn, model, record,
                         kiln::read8(rdram, spawn + 0xE), 1});
    }
    // Stored even when it is 0, so that detach_attached can rely on the field.
    kiln::write32(rdram, record + kAttached, attached);
    kiln::ret_u32(ctx, record);
}

// Tells the objects touching this structure's entity that it gave way, by sending a contact event
// in its name.
[[gnu::noinline, gnu::noipa]] void class21_notify_contacts(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18 + kHitEntrySize * kHitRoom + 8);
    const uint32_t hits = frame.base() + 0x18;
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    // Only the low 16 bits of the result are the count.
    const uint32_t count = call_at_u32(rdram, ctx, kCellCollideQuery,
                                       {kiln::read16(rdram, record + kEntity), kContactMask, hits, kContactQueryKind}) &
                           0xFFFF;
    // The second bound keeps the loop inside the buffer if the query reports more than 32 hits.
    for (uint32_t h = 0; h < count && h < kHitRoom; ++h) {
        const uint32_t other = kiln::read32(rdram, hits + kHitEntrySize * h);
        // A hit can come without an object record; its class must not be looked up through address
        // 0.
        if (other == 0) continue;
        const uint32_t event = event_routine_of(rdram, other);
        if (event != 0) call_at(rdram, ctx, event, {other, record, kEventContact, 0, 0});
    }
}

// Advances at most one state per call. Once the hit points are used up, the next three calls go
// through the second flash state, the collapsing state and then the collapse itself.
[[gnu::noinline, gnu::noipa]] void class21_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    switch (kiln::read8(rdram, record + kState)) {
        case kStanding: {
            const uint8_t frames = kiln::read8(rdram, record + kFrames);
            if (frames != 0) {
                // The shared frame counter drives the animation, so structures with equal frame
                // counts stay in step: counter 14 with 4 frames shows frame 2.
                const int32_t frame_no = kiln::reads32(rdram, kFrameCounter) % static_cast<int32_t>(frames);
                const uint8_t views = kiln::read8(rdram, instance + kInstanceViews);
                // Only the low four bits change, so the view bits survive.
                kiln::write8(rdram, instance + kInstanceViews,
                             static_cast<uint8_t>((views & 0xF0) | (static_cast<uint32_t>(frame_no) & 0x0F)));
            }
            // The signed reading matters: points that went below zero must count as used up, not
            // as a large positive number.
            if (static_cast<int8_t>(kiln::read8(rdram, record + kHitPoints)) > 0) break;
            kiln::write8(rdram, record + kState, kFlash1);
            detach_attached(rdram, ctx, record);
            break;
        }
        case kFlash1:
            kiln::write8(rdram, record + kState, kFlash2);
            break;
        case kFlash2:
            kiln::write8(rdram, record + kState, kCollapsing);
            break;
        case kCollapsing:
            if (kiln::read16(rdram, record + kEntity) != kNoEntity) collapse(rdram, ctx, record);
            break;
        case kSinking:
            sink(rdram, record, result);
            break;
        default:
            break;
    }
    // Runs after every state and turns all views back on, leaving the texture frame in the low
    // bits alone.
    kiln::write8(rdram, instance + kInstanceViews, kiln::read8(rdram, instance + kInstanceViews) | kAllViews);
}

[[gnu::noinline, gnu::noipa]] void class21_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // The instance's views are shifted down from the high four bits to line up with the area's
    // mask.
    const uint32_t views =
        (kiln::read8(rdram, instance + kInstanceViews) >> 4) & kiln::read8(rdram, kAreaViewMasks + area);
    if (views == 0) return;
    // Room for outgoing arguments, the matrix record, 4 bytes between, and the three two-word
    // flash commands.
    kiln::StackFrame frame(ctx, 0x40 + kMatrixRecordSize + 4 + 8 * 3);
    const uint32_t matrix = frame.base() + 0x40;
    const uint32_t flash = matrix + kMatrixRecordSize + 4;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    for (uint32_t o = 0; o < kMatrixRecordSize; o += 4)
        kiln::write32(rdram, matrix + o, kiln::read32(rdram, kMatrixTemplate + o));
    // The position is passed as x, z, y, unlike its order in the record.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, f32_bits_at(rdram, record + kX), f32_bits_at(rdram, record + kZ), f32_bits_at(rdram, record + kY),
             kiln::read16(rdram, record + kHeading)});
    const uint8_t state = kiln::read8(rdram, record + kState);
    // The second flash state is left out on purpose of the sequence: flash, plain, flash makes the
    // structure blink before it falls.
    if (state == kFlash1 || state == kCollapsing) {
        for (uint32_t i = 0; i < kFlashCommands.size(); ++i) kiln::write32(rdram, flash + 4 * i, kFlashCommands[i]);
        // The last argument counts commands of two words each, so the six flash words are passed
        // as 3.
        call_at(rdram, ctx, kModelBuildViewLists,
                {kiln::read32(rdram, instance + kInstanceModel), lights, matrix, 0, 0, views, flash, 3});
    } else if (state == kSinking) {
        const uint8_t progress = kiln::read8(rdram, record + kProgress);
        if (progress != kSkipCollapse) {
            // Progress blends from the intact to the collapsed model while the rubble below is
            // drawn in the same place.
            call_at(rdram, ctx, kModelBuildLists,
                    {kiln::read32(rdram, record + kIntact), kiln::read32(rdram, record + kCollapsed), progress, lights,
                     matrix, 0, 0, views, 0, 0});
        }
        call_at(rdram, ctx, kObjectDrawInViews,
                {kiln::read32(rdram, record + kRubble), lights, matrix, 0, 0, 0, views});
    } else {
        call_at(rdram, ctx, kObjectDrawInViews,
                {kiln::read32(rdram, instance + kInstanceModel), lights, matrix, 0, 0, 0, views});
    }
}

[[gnu::noinline, gnu::noipa]] void class21_contact(uint8_t* rdram, RegisterContext* ctx) {
    on_contact(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1), kiln::arg_u32(ctx, 2), kiln::arg_u32(ctx, 3));
}

// Takes the answer address in the fourth argument, unlike class21_event, where it is the fifth and
// comes from the stack.
[[gnu::noinline, gnu::noipa]] void class21_query(uint8_t* rdram, RegisterContext* ctx) {
    query(rdram, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 2), kiln::arg_u32(ctx, 3));
}

[[gnu::noinline, gnu::noipa]] void class21_blast_hit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t data = kiln::arg_u32(ctx, 2);
    // Needed here because blast_hit calls other routines but opens no frame of its own.
    kiln::StackFrame frame(ctx, 0x20);
    blast_hit(rdram, ctx, record, data);
}

[[gnu::noinline, gnu::noipa]] void class21_damage(uint8_t* rdram, RegisterContext* ctx) {
    lose_hit_points(rdram, kiln::arg_u32(ctx, 0), kiln::read32(rdram, kiln::arg_u32(ctx, 2) + 0xC));
}

// Entry point for events from other objects, sorted by code to the same helpers that the separate
// routines above use. Codes not listed, such as kEventTouched, are ignored and leave the answer
// untouched.
[[gnu::noinline, gnu::noipa]] void class21_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t other = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t data = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    switch (code) {
        case kEventContact:
            on_contact(rdram, record, other, data, answer);
            break;
        case kEventDamage:
            lose_hit_points(rdram, record, kiln::read32(rdram, data + 0xC));
            break;
        case radial::kEventQuery:
            query(rdram, record, data, answer);
            break;
        case radial::kEventHit:
            blast_hit(rdram, ctx, record, data);
            break;
        default:
            break;
    }
}

}  // namespace game
