/*
 * Runs a breakable object whose state is a record in emulated memory, with arguments taken from
 * the register context. Spawning ties the record to a level instance and a cell entity; events
 * then answer contacts and queries, or send the record to the break routine. The broken byte is
 * the state they share: the break sets it once, and it stops later damage, queries and second
 * breaks. A break may hand the record back to the pool, so the event code touches no field after
 * one.
 */
#include "level_objects/class24.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace class24;

constexpr uint32_t kWreckFlags = 0x100002;
constexpr uint32_t kPlainFlags = 0x100000;
constexpr uint32_t kWreckSet = 0x200;
// Takes away both bits that an object of non-zero kind got at spawn.
constexpr uint32_t kWreckClear = 0x100002;
constexpr uint16_t kWreckHeight = 2;
constexpr uint32_t kEventContact = 0;
constexpr uint32_t kEventDamage = 3;
constexpr uint32_t kAnswerSolid = 1;
constexpr uint32_t kAnswerWreck = 9;

// The record may be gone when this returns, because the break frees a kind-0 object that has a
// cell entity. With given 0 the heading is ignored.
void breaks(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t heading, uint32_t given) {
    call_at(rdram, ctx, kClass24Break, {record, heading, given});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class24_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    // Cut to the widths the record stores: 16 bits for the heading, 8 for the area.
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x48);
    const bool animated = kiln::read8(rdram, placement + kPlaceAnimated) != 0;
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {animated ? kAnimatedClass : kClass, kSpawnSize});
    // Leaving here, before any instance or entity is made, means a full pool leaves nothing
    // behind.
    if (record == 0) return kiln::ret_u32(ctx, 0);
    auto entry = [&](uint32_t field) {
        return call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, kiln::read16(rdram, placement + field)});
    };
    const uint32_t main_model = entry(kPlaceMainModel);
    kiln::write32(rdram, record + kDebris, entry(kPlaceDebris));
    kiln::write32(rdram, record + kBrokenLook, entry(kPlaceBroken));
    const uint8_t kind = kiln::read8(rdram, placement + kPlaceKind);
    kiln::write8(rdram, record + kKind, kind);
    // The size and entity calls take the bare model index, while the instance call takes the
    // record address looked up from it.
    const uint32_t main_index = kiln::read16(rdram, placement + kPlaceMainModel);
    const uint32_t height_class = call_at_u32(
        rdram, ctx, kPieceSizeClass, {level, area_index, main_index, 0, kiln::read32(rdram, position + 8), area});
    kiln::write32(
        rdram, record + kInstance,
        call_at_u32(rdram, ctx, kLevelPieceAdd, {level, main_model, position, heading, area, 0, 0xF0, height_class}));
    // The record's address goes in last. Kind 0 is placed with 0x100000, other kinds with bit 0x2
    // as well.
    const uint32_t entity = call_at_u32(
        rdram, ctx, kCellEntityPlaceModel,
        {level, position, heading, area, area_index, main_index, kind != 0 ? kWreckFlags : kPlainFlags, record});
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    kiln::write32(rdram, record + kHitPoints, static_cast<uint32_t>(kStartHitPoints));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, record + kBroken, 0);
    // Copied as raw words, so the float bits of X, Y and Z arrive unchanged.
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    uint8_t frames = 0;
    if (animated) {
        // Three pointers lead from the model record to the list whose textures are counted.
        // Objects that are not animated skip this and keep a count of 0.
        const uint32_t list = kiln::read32(rdram, kiln::read32(rdram, kiln::read32(rdram, main_model)));
        frames = static_cast<uint8_t>(call_at_u32(rdram, ctx, kMaterialTextureCount, {list}));
    }
    kiln::write8(rdram, record + kFrames, frames);
    kiln::ret_u32(ctx, record);
}

// Sets the broken byte before calling out, so another break of the same record returns at the
// first test. Debris has to come before the free, because it is given the address of the position
// inside the record.
[[gnu::noinline, gnu::noipa]] void class24_break(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t heading = kiln::arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t given = kiln::arg_u32(ctx, 2);
    if (kiln::read8(rdram, record + kBroken) != 0) return;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    kiln::write8(rdram, record + kBroken, 1);
    kiln::write8(rdram, instance + level_object::kInstanceFlags, 1);
    const uint32_t look = kiln::read32(rdram, record + kBrokenLook);
    if (look != 0) {
        kiln::write32(rdram, instance + level_object::kInstanceModel, look);
    } else {
        // With no broken model the instance keeps its old one, but its views byte loses both the
        // high view bits and the low frame bits.
        kiln::write8(rdram, instance + level_object::kInstanceViews, 0);
    }
    const uint32_t debris = kiln::read32(rdram, record + kDebris);
    const uint32_t own_heading = kiln::read16(rdram, record + kHeading);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // The two debris routines differ in layout: this one takes the extra heading fifth, the other
    // has zeros from there on.
    if (given != 0) {
        call_at(rdram, ctx, kClass64SpawnRandom2, {debris, record + kX, own_heading, area, heading, 0});
    } else {
        call_at(rdram, ctx, kClass64SpawnRandom, {debris, record + kX, own_heading, area, 0, 0, 0, 0, 0});
    }
    const uint16_t index = kiln::read16(rdram, record + kEntity);
    // Without a cell entity the record is kept, even for kind 0.
    if (index == kNoEntity) return;
    if (kiln::read8(rdram, record + kKind) != 0) {
        const uint32_t entity = entity_at(index);
        // For example, flags 0x100003 become 0x201: 0x200 is added, 0x100002 is removed and bit 0
        // survives.
        kiln::write32(rdram, entity + level_object::kEntityFlags,
                      (kiln::read32(rdram, entity + level_object::kEntityFlags) | kWreckSet) & ~kWreckClear);
        kiln::write16(rdram, entity + level_object::kEntityHeight, kWreckHeight);
    } else {
        call_at(rdram, ctx, kCellEntityFree, {index});
        call_at(rdram, ctx, kObjpoolFree, {record});
    }
}

// Puts the frame in the low four bits of the views byte and keeps the high four. With 7 frames and
// the counter at 47 the frame is 5, so 0x6C becomes 0x65.
[[gnu::noinline, gnu::noipa]] void class25_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    const uint8_t frames = kiln::read8(rdram, record + kFrames);
    // A frame count of 0 counts as 1: the counter modulo 0 has no result.
    const int32_t frame = kiln::reads32(rdram, kFrameCounter) % static_cast<int32_t>(frames == 0 ? 1 : frames);
    const uint8_t views = kiln::read8(rdram, instance + level_object::kInstanceViews);
    kiln::write8(rdram, instance + level_object::kInstanceViews,
                 static_cast<uint8_t>((views & 0xF0) | (static_cast<uint32_t>(frame) & 0x0F)));
}

[[gnu::noinline, gnu::noipa]] void class24_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t other = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t data = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    // Read once up front, since the record may be freed further down.
    const bool broken = kiln::read8(rdram, record + kBroken) != 0;
    switch (code) {
        case kEventDamage:
        case radial::kEventHit:
            // These events ignore hit points: one is enough. The debris heading is worked out
            // between the point in data and the object's position.
            if (!broken) breaks(rdram, ctx, record, call_at_u32(rdram, ctx, kPointHeading, {data, record + kX}), 1);
            break;
        case radial::kEventQuery:
            // A wreck, another area or a non-zero parameter leaves the answer as the caller set
            // it.
            if (kiln::read32(rdram, data + radial::kQueryParamC) != 0 || broken) break;
            if (kiln::read8(rdram, data + radial::kQueryArea) != kiln::read8(rdram, record + kArea)) break;
            kiln::write8(rdram, answer + radial::kAnswerFlag, radial::kAnswerNear);
            kiln::write32(rdram, answer + radial::kAnswerX, kiln::read32(rdram, record + kX));
            kiln::write32(rdram, answer + radial::kAnswerY, kiln::read32(rdram, record + kY));
            break;
        case kEventContact:
            switch (kiln::read32(rdram, other + obj::kClass)) {
                case 4:
                    // Class 4 can tell a wreck (9) from a standing object (1); classes 28 and 66
                    // below get 1 in both states.
                    answer_word(rdram, answer, broken ? kAnswerWreck : kAnswerSolid);
                    break;
                case 28:
                case 66:
                    answer_word(rdram, answer, kAnswerSolid);
                    break;
                case 11:
                case 37:
                case 38:
                case 50: {
                    if (broken) break;
                    answer_word(rdram, answer, kAnswerSolid);
                    // The damage is a signed word at data + 0x10, and the object breaks below
                    // zero, not at it: 50 - 25 - 25 leaves 0 and it stands, one more point gives
                    // -1. The new total is stored first because the break may free the record.
                    const int32_t left = kiln::reads32(rdram, record + kHitPoints) - kiln::reads32(rdram, data + 0x10);
                    kiln::write32(rdram, record + kHitPoints, static_cast<uint32_t>(left));
                    if (left < 0) breaks(rdram, ctx, record, 0, 0);
                    break;
                }
                case 12:
                case 21:
                    // No broken test is needed here, as the break routine makes its own. No answer
                    // is written either.
                    breaks(rdram, ctx, record, 0, 0);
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
