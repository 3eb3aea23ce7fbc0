/*
 * Builds a breakable object from a placement, answers the events sent to it and takes it apart
 * again. The spawn routine ties a pool record to a model instance and a cell entity, and the later
 * routines work only from what that record stores. The event routine turns damage, broadcasts and
 * contacts into a loss of hit points, a plain answer or a destroy call. Destroy ends by returning
 * the record to the pool, so nothing may read the record afterwards. The draw routine touches only
 * the texture frame.
 */
#include "level_objects/class22.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"

namespace game {

namespace {

using namespace class22;

// Guest addresses of floats that are read on each break, not values. A blast gets a random height
// from the range at the first; a dust puff gets the second plus a random part of the third.
constexpr uint32_t kBlastHeight = 0x800764F0;
constexpr uint32_t kDustBase = 0x800764F4;
constexpr uint32_t kDustRise = 0x800764F8;

// Stride and capacity of the hit list that destroy keeps in its own stack frame: 32 entries of 36
// bytes, 1152 bytes in all. Only the first word of an entry, the record it refers to, is read.
constexpr uint32_t kHitEntrySize = 36;
constexpr uint32_t kHitRoom = 32;
constexpr uint32_t kChainMask = 0x8000;
constexpr uint32_t kChainQueryKind = 2;
constexpr uint32_t kSolidFlags = 2;
constexpr uint32_t kBreakableFlags = 0x8000;
constexpr uint32_t kAnswerSolid = 1;
constexpr uint32_t kAnswerBrokenByVehicle = 10;
constexpr uint32_t kEventContact = 0;
constexpr uint32_t kEventDamage = 3;
constexpr uint32_t kDustSounds[2] = {4, 40};  // even, odd draw

// The kind byte comes unchecked from the placement, so other values occur too. Kind 0, for
// example, matches none of these and behaves as a plain object that breaks at the first hit.
enum Kind : uint8_t {
    kSturdyA = 1,
    kSolidA = 2,
    kArmoured = 3,
    kAnimated = 4,
    kChain = 5,
    kSturdySolid = 6,
    kLeaves = 7
};

// Used twice, and both uses must agree: at spawn it picks the cell flags, and on contact with
// class 4 it decides whether the object stands firm.
bool solid_kind(uint8_t kind) { return kind == kSolidA || kind == kArmoured || kind == kSturdySolid; }

// 0 means no sound. A blast size above 3 still shows its effect but stays silent.
uint32_t blast_sound(uint8_t size) {
    switch (size) {
        case 1:
            return 8;
        case 2:
            return 10;
        case 3:
            return 9;
        default:
            return 0;
    }
}

// A random point of the instance's ground rectangle.
void rectangle_point(uint8_t* rdram, RegisterContext* ctx, uint32_t instance, uint32_t point) {
    // The corners are signed 16-bit values, but their difference is taken as int, so a wide
    // rectangle can't overflow. With x from 400 to 600 the draw has a range of 200 and is added to
    // 400. Only x and y are written; the caller fills in the height at point + 8.
    const int16_t x0 = kiln::reads16(rdram, instance + kInstanceMinX);
    const int16_t y0 = kiln::reads16(rdram, instance + kInstanceMinY);
    const int16_t x1 = kiln::reads16(rdram, instance + kInstanceMaxX);
    const int16_t y1 = kiln::reads16(rdram, instance + kInstanceMaxY);
    const float x = static_cast<float>(x0) + random_float(rdram, ctx, static_cast<float>(x1 - x0));
    kiln::writef32(rdram, point, x);
    const float y = static_cast<float>(y0) + random_float(rdram, ctx, static_cast<float>(y1 - y0));
    kiln::writef32(rdram, point + 4, y);
}

// The record is back in the pool when this returns, so callers leave it alone from then on.
void destroy(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t heading) {
    call_at(rdram, ctx, kClass22Destroy, {record, heading});
}

// A record without a damaged model keeps its present look.
void show_damage(uint8_t* rdram, uint32_t record) {
    const uint32_t damaged = kiln::read32(rdram, record + kDamaged);
    if (damaged != 0)
        kiln::write32(rdram, kiln::read32(rdram, record + kInstance) + level_object::kInstanceModel, damaged);
}

// Kind 3 loses hit points and breaks at 0; the others break at once unless sturdy.
void take_damage(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t amount, uint32_t heading) {
    // Starting from 150, a hit of 40 leaves 110 and changes nothing visible; a second leaves 70,
    // below 75, and swaps the model. The break returns at once, because show_damage would read a
    // freed record.
    if (kiln::read8(rdram, record + kKind) == kArmoured) {
        const int32_t left = kiln::reads32(rdram, record + kHitPoints) - static_cast<int32_t>(amount);
        kiln::write32(rdram, record + kHitPoints, static_cast<uint32_t>(left));
        if (left <= 0) return destroy(rdram, ctx, record, heading);
        if (left < kDamagedBelow) show_damage(rdram, record);
        return;
    }
    if (kiln::read8(rdram, record + kSturdy) == 0) destroy(rdram, ctx, record, heading);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class22_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    // Heading and area are cut to 16 and 8 bits, since the argument registers can carry more.
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x48);
    const uint8_t kind = kiln::read8(rdram, placement + kPlaceKind);
    const uint32_t record =
        call_at_u32(rdram, ctx, kObjpoolAlloc, {kind == kAnimated ? kAnimatedClass : kClass, kSpawnSize});
    // Checked before the model instance and cell entity are made, so a full pool leaves nothing to
    // undo.
    if (record == 0) return kiln::ret_u32(ctx, 0);
    // Turns a 16-bit model index of the placement into a model record of this level and area.
    auto entry = [&](uint32_t field) {
        return call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, kiln::read16(rdram, placement + field)});
    };
    const uint32_t main_model = entry(kPlaceMainModel);
    kiln::write32(rdram, record + kDebris, entry(kPlaceDebris));
    kiln::write32(rdram, record + kBroken, entry(kPlaceBroken));
    kiln::write32(rdram, record + kDamaged, entry(kPlaceDamaged));
    const uint32_t main_index = kiln::read16(rdram, placement + kPlaceMainModel);
    const uint32_t height_class = call_at_u32(
        rdram, ctx, kPieceSizeClass, {level, area_index, main_index, 0, kiln::read32(rdram, position + 8), area});
    kiln::write32(
        rdram, record + kInstance,
        call_at_u32(rdram, ctx, kLevelPieceAdd, {level, main_model, position, heading, area, 0, 0xF0, height_class}));
    // The flags go to the cell entity. The breakable value equals the mask of the chain query in
    // class22_destroy.
    const uint32_t flags = solid_kind(kind) ? kSolidFlags : kBreakableFlags;
    const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityPlaceModel,
                                        {level, position, heading, area, area_index, main_index, flags, record});
    // Stored as 16 bits, the width at which destroy compares it with kNoEntity.
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, record + kSturdy, kind == kSturdyA || kind == kSturdySolid ? 1 : 0);
    kiln::write8(rdram, record + kBlast, kiln::read8(rdram, placement + kPlaceBlast));
    kiln::write8(rdram, record + kKind, kind);
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write32(rdram, record + kHitPoints, static_cast<uint32_t>(kStartHitPoints));
    uint8_t frames = 1;
    if (kind == kAnimated) {
        // The texture list is three pointers deep from the main model. The count is cut to a byte
        // before the zero test, so 0x109 gives 9 while 0x100 gives 0 and is raised to 1.
        const uint32_t list = kiln::read32(rdram, kiln::read32(rdram, kiln::read32(rdram, main_model)));
        frames = static_cast<uint8_t>(call_at_u32(rdram, ctx, kMaterialTextureCount, {list}));
        if (frames == 0) frames = 1;
    }
    kiln::write8(rdram, record + kFrames, frames);
    kiln::ret_u32(ctx, record);
}

// The frame comes from a global counter, so objects with equal frame counts stay in step. It fills
// the low four bits of the views byte and the high four are kept: counter 47 with 6 frames gives
// 5, and 0x9A becomes 0x95.
[[gnu::noinline, gnu::noipa]] void class32_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    const uint8_t frames = kiln::read8(rdram, record + kFrames);
    // A frame count of 0 counts as 1: the counter modulo 0 has no result.
    const int32_t frame = kiln::reads32(rdram, kFrameCounter) % static_cast<int32_t>(frames == 0 ? 1 : frames);
    const uint8_t views = kiln::read8(rdram, instance + level_object::kInstanceViews);
    kiln::write8(rdram, instance + level_object::kInstanceViews,
                 static_cast<uint8_t>((views & 0xF0) | (static_cast<uint32_t>(frame) & 0x0F)));
}

[[gnu::noinline, gnu::noipa]] void class22_destroy(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t heading = kiln::arg_u32(ctx, 1) & 0xFFFF;
    kiln::StackFrame frame(ctx, 0x40 + kHitEntrySize * kHitRoom + 0x10);
    // The hit list starts above the first 0x40 bytes of the frame, and the effect point follows
    // it.
    const uint32_t hits = frame.base() + 0x40;
    const uint32_t point = hits + kHitEntrySize * kHitRoom;
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    const uint32_t broken = kiln::read32(rdram, record + kBroken);
    if (broken != 0) {
        kiln::write32(rdram, instance + level_object::kInstanceModel, broken);
    } else {
        kiln::write8(rdram, instance + level_object::kInstanceViews, 0);
    }
    const uint8_t kind = kiln::read8(rdram, record + kKind);
    const uint16_t entity = kiln::read16(rdram, record + kEntity);
    // An object without a cell entity has nothing to query or free.
    if (kind == kChain && entity != kNoEntity) {
        kiln::write16(rdram, kCellHeightTestFlag, 0);
        // The query needs this object's own entity, so it has to run before the entity is freed
        // below. The loop is also capped at the room in the buffer, whatever count comes back.
        const uint32_t count =
            call_at_u32(rdram, ctx, kCellCollideQuery, {entity, kChainMask, hits, kChainQueryKind}) & 0xFFFF;
        for (uint32_t h = 0; h < count && h < kHitRoom; ++h) {
            const uint32_t other = kiln::read32(rdram, hits + kHitEntrySize * h);
            if (other == 0 || kiln::read32(rdram, other + obj::kClass) != kClass) continue;
            // Without this test two touching chain objects would destroy each other endlessly, as
            // neither is freed until its own loop ends. It also limits the recursion to one level.
            if (kiln::read8(rdram, other + kKind) == kChain) continue;
            destroy(rdram, ctx, other, heading);
        }
    }
    if (kind == kLeaves) call_at(rdram, ctx, kClass0Spawn);
    if (entity != kNoEntity) call_at(rdram, ctx, kCellEntityFree, {entity});
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // The debris gets a pointer into the record for its position, plus two headings: the object's
    // own and that of the hit.
    call_at(
        rdram, ctx, kClass64SpawnRandom2,
        {kiln::read32(rdram, record + kDebris), record + kX, kiln::read16(rdram, record + kHeading), area, heading, 0});
    const uint32_t x_bits = kiln::read32(rdram, record + kX);
    const uint32_t y_bits = kiln::read32(rdram, record + kY);
    const uint8_t blast = kiln::read8(rdram, record + kBlast);
    if (blast != 0) {
        rectangle_point(rdram, ctx, instance, point);
        kiln::writef32(rdram, point + 8, random_float(rdram, ctx, kiln::readf32(rdram, kBlastHeight)));
        call_at(rdram, ctx, kEffectSpawnIndexed, {point, kiln::read16(rdram, record + kHeading), area, blast, 0});
        const uint32_t sound = blast_sound(blast);
        if (sound != 0) call_at(rdram, ctx, kSfxPlayAt, {sound, x_bits, y_bits, kiln::f32_bits(1.0f), area});
    } else {
        const uint32_t odd = call_at_u32(rdram, ctx, kRandomU32) & 1;
        call_at(rdram, ctx, kSfxPlayAt, {kDustSounds[odd], x_bits, y_bits, kiln::f32_bits(1.0f), area});
        for (int i = 0; i < 2; ++i) {
            rectangle_point(rdram, ctx, instance, point);
            const float base = kiln::readf32(rdram, kDustBase);
            kiln::writef32(rdram, point + 8, base + random_float(rdram, ctx, kiln::readf32(rdram, kDustRise)));
            call_at(rdram, ctx, kEffectSpawn, {point, 0, area, kiln::f32_bits(1.0f), class22::kDustEffect, 0});
        }
    }
    // Comes last because the steps above still read the record.
    call_at(rdram, ctx, kObjpoolFree, {record});
}

// The layout of data depends on the code: at 0xC a damage event holds the amount, while a contact
// holds a heading there and its amount at 0x10. The answer is written only for queries and
// contacts.
[[gnu::noinline, gnu::noipa]] void class22_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t other = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t data = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    const uint8_t kind = kiln::read8(rdram, record + kKind);
    switch (code) {
        case kEventDamage: {
            const uint32_t heading = call_at_u32(rdram, ctx, kPointHeading, {data, record + kX}) & 0xFFFF;
            take_damage(rdram, ctx, record, kiln::read32(rdram, data + 0xC), heading);
            break;
        }
        case radial::kEventQuery:
            // Only a query with a zero parameter and the object's own area is answered; otherwise
            // the answer stays untouched.
            if (kiln::read32(rdram, data + radial::kQueryParamC) != 0) break;
            if (kiln::read8(rdram, data + radial::kQueryArea) != kiln::read8(rdram, record + kArea)) break;
            kiln::write8(rdram, answer + radial::kAnswerFlag, radial::kAnswerNear);
            kiln::write32(rdram, answer + radial::kAnswerX, kiln::read32(rdram, record + kX));
            kiln::write32(rdram, answer + radial::kAnswerY, kiln::read32(rdram, record + kY));
            break;
        case radial::kEventHit:
            // Breaks sturdy and armoured kinds too, since neither the sturdy byte nor the hit
            // points are consulted.
            destroy(rdram, ctx, record, call_at_u32(rdram, ctx, kPointHeading, {data, record + kX}) & 0xFFFF);
            break;
        case kEventContact: {
            const uint32_t heading = kiln::read16(rdram, data + 0xC);
            switch (kiln::read32(rdram, other + obj::kClass)) {
                case 4:
                    if (solid_kind(kind)) {
                        answer_word(rdram, answer, kAnswerSolid);
                    } else {
                        // Kind 1 gives this answer as well but stays whole, because its sturdy
                        // byte is set.
                        answer_word(rdram, answer, kAnswerBrokenByVehicle);
                        if (kiln::read8(rdram, record + kSturdy) == 0) destroy(rdram, ctx, record, heading);
                    }
                    break;
                case 28:
                case 66:
                    answer_word(rdram, answer, kAnswerSolid);
                    break;
                case 11:
                case 35:
                case 37:
                case 38:
                case 50:
                    answer_word(rdram, answer, kAnswerSolid);
                    // The amount matters only to kind 3; other kinds break or hold regardless of
                    // it.
                    take_damage(rdram, ctx, record, kiln::read32(rdram, data + 0x10), heading);
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace game
