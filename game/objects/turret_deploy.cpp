// Class 41, a turret being put down: it reserves the spot with a cell entity, grows out of the ground
// for 16 frames, fades in, and after 32 frames makes way for the class-16 turret. Beside it the two
// helpers that act on turrets from outside: the kill of a parent's turrets and the release of a cell
// entity when the table runs full.
#include "objects/turret.hpp"
// Its part of that header: class41_spawn, class41_update, class41_draw and 2 more.

#include "game/routines.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace turret;

// The list heads are 16-bit pool indices, hence two bytes per class.
constexpr uint32_t kTurretListHead = kObjClassListHeads + 2 * kClass;
constexpr int32_t kGrowFrames = 16;
constexpr int32_t kDeployFrames = 32;
// This type skips the deployment: class41_spawn puts the finished turret up at once.
constexpr uint32_t kInstantType = 1;
// Game image data.
constexpr uint32_t kReserveBottom = 0x80075E6C;
constexpr uint32_t kReserveLeastTop = 0x80075E70;
constexpr uint32_t kFadeDivisor = 0x80075E74;
constexpr uint32_t kFadeScale = 0x80075E78;
constexpr uint32_t kGrowDivisor = 0x80075E80;
constexpr uint32_t kGrowWidth = 0x80075E84;

// The subtraction is unsigned, so the age stays right when the counter wraps: born at 0xFFFFFFF0
// and read at 0x10 gives 32.
int32_t age(const uint8_t* rdram, uint32_t record) {
    return static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kDeployBorn));
}

}  // namespace

// Returns 0 when the spot is taken or the pool has no record. The spot is tested before anything
// is allocated, so a refusal leaves nothing to undo.
[[gnu::noinline, gnu::noipa]] void class41_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t type_index = kiln::arg_u32(ctx, 0) & 0xFF;
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t heading = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t owner = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    kiln::StackFrame frame(ctx, 0x40);
    if (call_at_u32(rdram, ctx, kClass16SpotFree, {type_index, position, heading, area}) == 0)
        return kiln::ret_u32(ctx, 0);
    // No class-41 record exists on this path; the caller gets the result of class16_spawn
    // directly.
    if (type_index == kInstantType)
        return kiln::ret_u32(ctx, call_at_u32(rdram, ctx, kClass16Spawn, {1, position, heading, 0, area, owner, 0}));
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kDeployClass, kDeployRecordSize});
    if (record == 0) return kiln::ret_u32(ctx, 0);
    // Keeps the spot occupied while the turret grows. The entity's index goes into the record
    // because class41_update has to free it.
    const uint32_t entity =
        place_footprint(rdram, ctx, record, type_at(type_index), position, heading, area,
                        kiln::readf32(rdram, kReserveBottom), kiln::readf32(rdram, kReserveLeastTop), 0x1000);
    kiln::write16(rdram, record + kDeployEntity, static_cast<uint16_t>(entity));
    // The three position words are copied, so the caller's point need not outlive this call.
    copy_words(rdram, position, record + kDeployX, 12);
    kiln::write8(rdram, record + kDeployType, static_cast<uint8_t>(type_index));
    kiln::write8(rdram, record + kDeployArea, static_cast<uint8_t>(area));
    // Growth, fade and the final handover are all measured from this frame, so no other progress
    // counter is kept.
    kiln::write32(rdram, record + kDeployBorn, kiln::read32(rdram, kFrameCounter));
    kiln::write16(rdram, record + kDeployHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kDeployOwner, static_cast<uint8_t>(owner));
    kiln::ret_u32(ctx, 1);
}

// Waits out the deployment, then swaps the record for a real turret built from the type, place,
// heading, area and owner saved at spawn. The word at result is written only in that last frame.
[[gnu::noinline, gnu::noipa]] void class41_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    // At an age of 32 it still waits; 33 is the first age that goes on.
    if (age(rdram, record) <= kDeployFrames) return;
    kiln::StackFrame frame(ctx, 0x28);
    // A deployment that found the cell table full reserved nothing.
    const uint16_t entity = kiln::read16(rdram, record + kDeployEntity);
    // The reservation goes before the spawn, so the deployment's own entity no longer stands on
    // the spot when the turret is put up.
    if (entity != kNoEntityIndex) call_at(rdram, ctx, kCellEntityFree, {entity});
    call_at(rdram, ctx, kClass16Spawn,
            {kiln::read8(rdram, record + kDeployType), record + kDeployX, kiln::read16(rdram, record + kDeployHeading),
             0, kiln::read8(rdram, record + kDeployArea), kiln::read8(rdram, record + kDeployOwner), 0});
    kiln::write32(rdram, result, 1);
}

// Draws nothing if no view sees the footprint. Up to an age of 16 the model is stretched upwards
// with alpha 0; from 17 on it has its full matrix and alpha follows the fade.
[[gnu::noinline, gnu::noipa]] void class41_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t type = type_at(kiln::read8(rdram, record + kDeployType));
    const uint32_t area = kiln::read8(rdram, record + kDeployArea);
    const uint32_t pos = record + kDeployX;
    const uint32_t mask = visible_mask(rdram, ctx, kiln::readf32(rdram, pos), kiln::readf32(rdram, pos + 4),
                                       static_cast<float>(kiln::reads32(rdram, type + kFootprint)), area);
    if (mask == 0) return;
    // The prefix takes the 16 bytes from 0x20 to 0x30, and the matrix has the 0x58 bytes after it.
    kiln::StackFrame frame(ctx, 0x30 + 0x58);
    const uint32_t prefix = frame.base() + 0x20;
    const uint32_t matrix = frame.base() + 0x30;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, pos});
    const int32_t grown = age(rdram, record);
    copy_words(rdram, turret::kTurretMatrixTemplate, matrix, kMatrixRecordSize);
    // Positions keep their height in the third word, but the matrix calls take it as the middle
    // coordinate, so the words at 8 and 4 change places.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, pos), kiln::read32(rdram, pos + 8), kiln::read32(rdram, pos + 4),
             kiln::read16(rdram, record + kDeployHeading)});
    uint32_t alpha = 0;
    if (grown <= kGrowFrames) {
        // Only the middle axis, the height, follows the age; both width factors stay the same. At
        // an age of 0 the model is flat.
        const float s = static_cast<float>(grown) / kiln::readf32(rdram, kGrowDivisor);
        call_at(rdram, ctx, kMtx4Scale,
                {matrix, kiln::read32(rdram, kGrowWidth), kiln::f32_bits(s), kiln::read32(rdram, kGrowWidth)});
    } else {
        const uint32_t born = kiln::read32(rdram, record + kDeployBorn);
        // Counted from the end of the growth: at an age of 17 the difference is 1, and it is then
        // divided by the fade divisor.
        const float t = (static_cast<float>(static_cast<int32_t>(kiln::read32(rdram, kFrameCounter))) -
                         static_cast<float>(static_cast<int32_t>(born + kGrowFrames))) /
                        kiln::readf32(rdram, kFadeDivisor);
        alpha = float_to_unsigned(kiln::readf32(rdram, kFadeScale) * t) & 0xFF;
    }
    kiln::write32(rdram, prefix, 0xFB000000);
    // Alpha fills the low byte below the fixed colour, so 0x80 gives 0x40404080. It was masked to
    // 8 bits above, as higher bits would change the colour.
    kiln::write32(rdram, prefix + 4, 0x40404000 | alpha);
    kiln::write32(rdram, prefix + 8, 0xFC167E04);
    kiln::write32(rdram, prefix + 12, 0x5FFEFDFE);
    auto draw = [&](uint32_t field) {
        call_at(rdram, ctx, kModelBuildViewLists,
                {kiln::read32(rdram, kModelTable + 4 * kiln::read32(rdram, type + field)), lights, matrix, 0, 0, mask,
                 prefix, 2});
    };
    draw(kBodyModel);
    // For such types kTopModel holds a marker and not a model index, so it must not reach the
    // model table; the two tops come from fields of their own.
    if (kiln::read32(rdram, type + kTopModel) == kTwoTops) {
        draw(kTopModelA);
        draw(kTopModelB);
    } else {
        draw(kTopModel);
    }
}

// The caller's record may be stale, so it counts only if it is live, of the turret class and
// mounted on this parent. The kill just sets the hit points to 0, with no score and no wreck here;
// the return value tells whether it matched.
[[gnu::noinline, gnu::noipa]] void class16_kill_mounted(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t parent = kiln::arg_u32(ctx, 1);
    const bool mounted = record != 0 && kiln::read32(rdram, record + obj::kSerial) != 0 &&
                         kiln::read32(rdram, record + obj::kClass) == kClass &&
                         kiln::read32(rdram, record + kParent) == parent;
    if (mounted) kiln::write32(rdram, record + kHitPoints, 0);
    kiln::ret_u32(ctx, mounted ? 1 : 0);
}

// Frees one cell entity per call, from the first turret in the list that holds one, and sends that
// turret to removal. Returns 0 if no turret had one to give.
[[gnu::noinline, gnu::noipa]] void turret_cell_release(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    for (int16_t at = kiln::reads16(rdram, kTurretListHead); at != -1;) {
        const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
        // Advanced before the entity test, so that the continue below moves on to the next turret
        // instead of looping on this one.
        at = kiln::reads16(rdram, record + obj::kNext);
        const uint16_t entity = kiln::read16(rdram, record + kEntity);
        if (entity == kNoEntityIndex) continue;
        call_at(rdram, ctx, kCellEntityFree, {entity});
        // The turret's removal frees what it still holds: it holds nothing now.
        kiln::write16(rdram, record + kEntity, kNoEntityIndex);
        kiln::write8(rdram, record + kAim, kRemove);
        return kiln::ret_u32(ctx, 1);
    }
    kiln::ret_u32(ctx, 0);
}

}  // namespace game
