/*
 * Two kinds of level object share the code that unpacks placement arguments and looks up models by
 * the indices in a placement. Their spawns copy all that the draws need into a pool record, so the
 * placement is not consulted again. Class 30 also owns a cell entity, which decides its visibility
 * and must be given back when the object goes; its event routine frees both on the spot. Class 31
 * has no entity, tests visibility from its position, and leaves through a flag that its update
 * reports to the caller.
 */
#include "level_objects/level_models.hpp"

#include "game/routines.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

constexpr uint32_t kPlaceModelA = 0x02;
constexpr uint32_t kPlaceModelB = 0x04;
constexpr uint32_t kPlainEntityFlags = 0x100000;
constexpr uint32_t kEventContact = 0;

struct Placement {
    uint32_t placement, level, position, heading, area, area_index;
};

// Must run before the caller opens its stack frame, since the last two values are read relative to
// the stack pointer on entry. Heading and area are cut to 16 and 8 bits here, so later code can
// use them as they are.
Placement placement_args(uint8_t* rdram, RegisterContext* ctx) {
    return {kiln::arg_u32(ctx, 0),
            kiln::arg_u32(ctx, 1),
            kiln::arg_u32(ctx, 2),
            kiln::arg_u32(ctx, 3) & 0xFFFF,
            kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF,
            kiln::stack_arg_u32(rdram, ctx, 5)};
}

// The field is a byte offset into the placement, where a 16-bit model index is stored; the lookup
// combines it with the level and the area entry.
uint32_t element(uint8_t* rdram, RegisterContext* ctx, const Placement& p, uint32_t field) {
    return call_at_u32(rdram, ctx, kBankModelRecord, {p.level, p.area_index, kiln::read16(rdram, p.placement + field)});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class30_spawn(uint8_t* rdram, RegisterContext* ctx) {
    using namespace class30;
    const Placement p = placement_args(rdram, ctx);
    kiln::StackFrame frame(ctx, 0x38);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    // Leaving here means that no cell entity has been placed yet, so a full pool leaves nothing to
    // undo.
    if (record == 0) return;
    kiln::write32(rdram, record + kModelA, element(rdram, ctx, p, kPlaceModelA));
    kiln::write32(rdram, record + kModelB, element(rdram, ctx, p, kPlaceModelB));
    // The entity is placed with model A's index and is given the record, so the record has to be
    // allocated first. Which model a later draw picks does not change the entity.
    const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityPlaceModel,
                                        {p.level, p.position, p.heading, p.area, p.area_index,
                                         kiln::read16(rdram, p.placement + kPlaceModelA), kPlainEntityFlags, record});
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(p.heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(p.area));
    copy_words(rdram, p.position, record + kX, 12);
}

[[gnu::noinline, gnu::noipa]] void class30_draw(uint8_t* rdram, RegisterContext* ctx) {
    using namespace class30;
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t matrix = frame.base() + 0x28;
    const uint32_t views = call_at_u32(rdram, ctx, kViewsVisibleMaskShape,
                                       {kiln::read16(rdram, record + kEntity), kiln::read8(rdram, record + kArea)});
    // Returning before the random draw below means an unseen object does not advance the shared
    // random sequence.
    if (views == 0) return;
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    // The coordinates go in the order x, z, y, not in the order they are stored. They are passed
    // as raw 32-bit words, which keeps the float bits intact.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kZ),
             kiln::read32(rdram, record + kY), kiln::read16(rdram, record + kHeading)});
    // The low bit is drawn afresh at each visible draw: odd shows model B, even model A.
    const uint32_t model = kiln::read32(rdram, record + ((random_word(rdram, ctx) & 1) != 0 ? kModelB : kModelA));
    call_at(rdram, ctx, kObjectDrawInViews, {model, 0, matrix, 0, 1, 0, views});
}

[[gnu::noinline, gnu::noipa]] void class30_event(uint8_t* rdram, RegisterContext* ctx) {
    using namespace class30;
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    // Other codes leave before the sender is read, so they need not come with a valid sender
    // address.
    if (code != kEventContact) return;
    const uint32_t sender_class = kiln::read32(rdram, sender + obj::kClass);
    if (sender_class != 21 && sender_class != 12) return;
    kiln::StackFrame frame(ctx, 0x20);
    // An object placed without a cell entity has none to give back to the free list.
    const uint16_t entity = kiln::read16(rdram, record + kEntity);
    if (entity != kNoEntity) call_at(rdram, ctx, kCellEntityFree, {entity});
    call_at(rdram, ctx, kObjpoolFree, {record});
}

[[gnu::noinline, gnu::noipa]] void class31_spawn(uint8_t* rdram, RegisterContext* ctx) {
    using namespace class31;
    const Placement p = placement_args(rdram, ctx);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (record == 0) return;
    kiln::write32(rdram, record + kModel, element(rdram, ctx, p, kPlaceModelA));
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(p.heading));
    // Nothing in the game writes the tilt; it starts level rather than with a reused record's value.
    kiln::write16(rdram, record + kTilt, 0);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(p.area));
    copy_words(rdram, p.position, record + kX, 12);
    // Cleared explicitly, because a nonzero byte left in the record would make the first update
    // ask for removal.
    kiln::write8(rdram, record + kRemove, 0);
}

[[gnu::noinline, gnu::noipa]] void class31_update(uint8_t* rdram, RegisterContext* ctx) {
    using namespace class31;
    const uint32_t record = kiln::arg_u32(ctx, 0);
    // The result word is written just when the flag is set; otherwise it keeps the value the
    // caller put there.
    if (kiln::read8(rdram, record + kRemove) != 0) kiln::write32(rdram, kiln::arg_u32(ctx, 1), 1);
}

[[gnu::noinline, gnu::noipa]] void class31_draw(uint8_t* rdram, RegisterContext* ctx) {
    using namespace class31;
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t model = kiln::read32(rdram, record + kModel);
    // A model lookup that gave 0 leaves an object that exists but draws nothing, and the
    // visibility test is skipped as well.
    if (model == 0) return;
    kiln::StackFrame frame(ctx, 0xC0);
    const uint32_t matrix = frame.base() + 0x28;
    const uint32_t turned = frame.base() + 0x70;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    const uint32_t views =
        visible_mask(rdram, ctx, kiln::readf32(rdram, record + kX), kiln::readf32(rdram, record + kY), 200.0f, area);
    if (views == 0) return;
    // Asked for after the visibility test, so objects out of view cost no lighting work. Class 30
    // passes 0 in this place of the draw call.
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    call_at(rdram, ctx, kMtx4SetTranslation, {matrix, record + kX});
    // Tilt goes from matrix into turned and heading from turned back into matrix. Both steps are
    // needed even at tilt 0, because the second reads what the first wrote and the draw call takes
    // matrix.
    call_at(rdram, ctx, kMtx4RotateYz, {matrix, turned, kiln::read16(rdram, record + kTilt)});
    call_at(rdram, ctx, kMtx4RotateXz, {turned, matrix, kiln::read16(rdram, record + kHeading)});
    call_at(rdram, ctx, kObjectDrawInViews, {model, lights, matrix, 0, 0, 0, views});
}

}  // namespace game
