/*
 * Runs a breakable object that turns into a wreck in two stages. A contact or damage event throws
 * debris, plays a sound and sets the broken byte; the next update sees that byte, swaps in the
 * wreck model and changes the cell entity to match. Until then the instance and entity keep their
 * intact settings. The object has no hit points, so a single event that counts is enough, and no
 * routine here frees the record.
 */
#include "level_objects/class26.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "level_objects/broadcast.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/matrix.hpp"

namespace game {

namespace {

using namespace class26;

constexpr uint32_t kMatrixTemplate = 0x800769C0;

constexpr uint32_t kEntityFlags = 0x8000;
// Added to the entity's height at spawn; the wreck's height later replaces the whole sum.
constexpr int16_t kRaise = 20;
constexpr uint32_t kWreckSet = 0x40;
constexpr uint32_t kWreckClear = 0x8000;
constexpr uint32_t kEventContact = 0;
constexpr uint32_t kEventDamage = 3;
constexpr uint32_t kAnswerSolid = 1;
constexpr uint32_t kAnswerCrushed = 10;
constexpr uint32_t kSounds[2] = {4, 40};  // even, odd draw

// The frame the debris takes: 0 lets an animated object's pieces pick theirs.
uint32_t debris_frame(const uint8_t* rdram, uint32_t record) {
    // The stored byte is either a fixed frame or the animated mark, and the mark must not be
    // passed on as a frame number.
    const uint8_t frame = kiln::read8(rdram, record + kFrame);
    return frame == kAnimatedFrame ? 0 : frame;
}

// Also marks the object broken, which is what class26_update waits for. Both break paths end here,
// after their debris call, and must have tested the broken byte themselves.
void crumble_sound(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    // The lowest random bit picks the sound: a draw of 7 is odd and gives 40, a draw of 8 gives 4.
    const uint32_t odd = call_at_u32(rdram, ctx, kRandomU32) & 1;
    call_at(rdram, ctx, kSfxPlayAt,
            {kSounds[odd], kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kY), kiln::f32_bits(1.0f),
             kiln::read8(rdram, record + kArea)});
    kiln::write8(rdram, record + kBroken, 1);
}

// Does not test whether the object is already broken, so callers do; a second call would throw
// debris and play the sound again. The frame goes fifth here but sixth in the routine that takes a
// heading.
void break_without_heading(uint8_t* rdram, RegisterContext* ctx, uint32_t record) {
    call_at(rdram, ctx, kClass64SpawnRandom,
            {kiln::read32(rdram, record + kDebris), record + kX, kiln::read16(rdram, record + kHeading),
             kiln::read8(rdram, record + kArea), debris_frame(rdram, record), 0, 0, 0, 0});
    crumble_sound(rdram, ctx, record);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class26_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    // Nothing has been placed yet, so a failed allocation needs no undoing.
    if (record == 0) return kiln::ret_u32(ctx, 0);
    auto entry = [&](uint32_t field) {
        return call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, kiln::read16(rdram, placement + field)});
    };
    const uint32_t main_model = entry(kPlaceMainModel);
    kiln::write32(rdram, record + kMain, main_model);
    kiln::write32(rdram, record + kWreck, entry(kPlaceWreck));
    kiln::write32(rdram, record + kDebris, entry(kPlaceDebris));
    const uint32_t instance =
        call_at_u32(rdram, ctx, kLevelPieceAdd, {level, main_model, position, heading, area, 2, 0xF0, 1});
    kiln::write32(rdram, record + kInstance, instance);
    // Masked to 16 bits so that the comparison with kNoEntity below works on the same value the
    // record stores.
    const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityPlaceModel,
                                        {level, position, heading, area, area_index,
                                         kiln::read16(rdram, placement + kPlaceMainModel), kEntityFlags, record}) &
                            0xFFFF;
    kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    if (entity != kNoEntity) {
        const uint32_t e = entity_at(entity);
        // The new height is base plus height plus 20, cut to 16 bits: base 100 and height 30 give
        // 150.
        kiln::write16(rdram, e + level_object::kEntityHeight,
                      static_cast<uint16_t>(kiln::read16(rdram, e + level_object::kEntityBase) +
                                            kiln::read16(rdram, e + level_object::kEntityHeight) + kRaise));
    }
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    // Three pointers lead from the main model to the list whose textures are counted.
    const uint32_t list = kiln::read32(rdram, kiln::read32(rdram, kiln::read32(rdram, main_model)));
    auto frames = static_cast<uint8_t>(call_at_u32(rdram, ctx, kMaterialTextureCount, {list}));
    // Keeps the remainder below defined. A count of 256 would also end up here, since the cast
    // cuts it to 0.
    if (frames == 0) frames = 1;
    kiln::write8(rdram, record + kFrames, frames);
    uint8_t choice = kiln::read8(rdram, placement + kPlaceFrame);
    // The animated mark is kept as it is. A request for a random frame, or one past the end, is
    // replaced by a draw: with 4 frames, choice 6 and a random value of 10 give frame 2.
    if (choice != kAnimatedFrame && (choice == kRandomFrame || choice >= frames)) {
        choice = static_cast<uint8_t>(call_at_u32(rdram, ctx, kRandomU32) % frames);
    }
    kiln::write8(rdram, record + kFrame, choice);
    if (choice != kAnimatedFrame) {
        // A fixed frame is merged into the views byte once. An animated object leaves the byte
        // alone, and class26_draw works out its frame on each call.
        kiln::write8(rdram, instance + level_object::kInstanceViews,
                     kiln::read8(rdram, instance + level_object::kInstanceViews) | choice);
    }
    kiln::write8(rdram, record + kBroken, 0);
    const uint32_t area_entry =
        kiln::read32(rdram, level + level_object::kLevelAreas) + level_object::kAreaEntrySize * area_index;
    // Follows level, area entry and bounds table to the entry of the wreck model, using the
    // placement's wreck index.
    const uint32_t bounds = kiln::read32(rdram, area_entry + level_object::kAreaBounds) +
                            level_object::kBoundsSize * kiln::read16(rdram, placement + kPlaceWreck);
    // Looked up now because the update has neither level nor placement. Just the low byte of the
    // top is kept, so the value is at most 255.
    kiln::write32(rdram, record + kWreckHeight, kiln::read16(rdram, bounds + level_object::kBoundsTop) & 0xFF);
    kiln::ret_u32(ctx, record);
}

// While the object is intact this sets the four high view bits and leaves the result word
// untouched. Once it is broken, the wreck is put in place and 1 is written to the result. Running
// that part again writes the same values, so it does no harm.
[[gnu::noinline, gnu::noipa]] void class26_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    if (kiln::read8(rdram, record + kBroken) == 0) {
        kiln::write8(rdram, instance + level_object::kInstanceViews,
                     kiln::read8(rdram, instance + level_object::kInstanceViews) | 0xF0);
        return;
    }
    kiln::write8(rdram, instance + level_object::kInstanceSunk, 0);
    kiln::write32(rdram, instance + level_object::kInstanceModel, kiln::read32(rdram, record + kWreck));
    const uint16_t index = kiln::read16(rdram, record + kEntity);
    if (index != kNoEntity) {
        const uint32_t e = entity_at(index);
        // The height is stored as a 32-bit word with its high half first, so its low 16 bits lie 2
        // bytes in.
        kiln::write16(rdram, e + level_object::kEntityHeight, kiln::read16(rdram, record + kWreckHeight + 2));
        kiln::write32(rdram, e + level_object::kEntityWord4, 0);
        // An entity still holding the spawn flags 0x8000 ends up with 0x40; other bits are kept.
        kiln::write32(rdram, e + level_object::kEntityFlags,
                      (kiln::read32(rdram, e + level_object::kEntityFlags) | kWreckSet) & ~kWreckClear);
    }
    // Overwrites rather than merges, so all four view bits are set and the old frame number is
    // gone from the low bits.
    kiln::write8(rdram, instance + level_object::kInstanceViews, 0xF0);
    kiln::write32(rdram, result, 1);
    (void)ctx;
}

[[gnu::noinline, gnu::noipa]] void class26_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t instance = kiln::read32(rdram, record + kInstance);
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // The high four bits of the views byte, limited to the views that show this area: 0xF3 with a
    // mask of 5 gives 5. With none left, nothing is drawn.
    const uint32_t views =
        (kiln::read8(rdram, instance + level_object::kInstanceViews) >> 4) & kiln::read8(rdram, kAreaViewMasks + area);
    if (views == 0) return;
    kiln::StackFrame frame(ctx, 0x40 + kMatrixRecordSize + 4);
    // The matrix lies above the first 0x40 bytes of the frame, clear of the stack arguments of the
    // calls below.
    const uint32_t matrix = frame.base() + 0x40;
    uint32_t shown = kiln::read8(rdram, record + kFrame);
    if (shown == kAnimatedFrame) {
        const uint8_t frames = kiln::read8(rdram, record + kFrames);
        // The frame follows the shared counter, so animated objects with equal counts show the
        // same frame. A count of 0 is taken as 1 to keep the remainder defined.
        shown =
            static_cast<uint32_t>(kiln::reads32(rdram, kFrameCounter) % static_cast<int32_t>(frames == 0 ? 1 : frames));
    }
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, record + kX});
    // Works on a stack copy, so the template is the same for the next object drawn.
    for (uint32_t o = 0; o < kMatrixRecordSize; o += 4)
        kiln::write32(rdram, matrix + o, kiln::read32(rdram, kMatrixTemplate + o));
    // The position goes in as X, Z, Y, not in the order the record holds it.
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kZ),
             kiln::read32(rdram, record + kY), kiln::read16(rdram, record + kHeading)});
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, record + kMain), lights, matrix, 0, 0, shown, views});
}

// Here the answer pointer is the fourth register argument, not a stack one as in class26_event.
// The third argument, data, is not read, so the amount of damage has no effect.
[[gnu::noinline, gnu::noipa]] void class26_contact(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t other = kiln::arg_u32(ctx, 1);
    const uint32_t answer = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x30);
    const bool intact = kiln::read8(rdram, record + kBroken) == 0;
    switch (kiln::read32(rdram, other + obj::kClass)) {
        case 4:
            // Class 4 gets 10 whether the object still stands or is a wreck already.
            answer_word(rdram, answer, kAnswerCrushed);
            if (intact) break_without_heading(rdram, ctx, record);
            break;
        case 11:
        case 35:
        case 37:
        case 38:
        case 50:
            // One touch breaks it, and the answer is 1 even for a wreck.
            if (intact) break_without_heading(rdram, ctx, record);
            answer_word(rdram, answer, kAnswerSolid);
            break;
        case 28:
            // Blocked without breaking anything.
            answer_word(rdram, answer, kAnswerSolid);
            break;
        default:
            break;
    }
}

[[gnu::noinline, gnu::noipa]] void class26_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t other = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t data = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x30);
    switch (code) {
        case kEventDamage:
        case radial::kEventHit: {
            // Worked out before the broken test, so the heading call is made for a wreck too.
            const uint32_t heading = call_at_u32(rdram, ctx, kPointHeading, {data, record + kX}) & 0xFFFF;
            if (kiln::read8(rdram, record + kBroken) != 0) break;
            call_at(rdram, ctx, kClass64SpawnRandom2,
                    {kiln::read32(rdram, record + kDebris), record + kX, kiln::read16(rdram, record + kHeading),
                     kiln::read8(rdram, record + kArea), heading, debris_frame(rdram, record)});
            crumble_sound(rdram, ctx, record);
            break;
        }
        case radial::kEventQuery:
            // Unlike class24_event, this does not look at the broken byte: a wreck in the same
            // area still answers with its position.
            if (kiln::read32(rdram, data + radial::kQueryParamC) != 0) break;
            if (kiln::read8(rdram, data + radial::kQueryArea) != kiln::read8(rdram, record + kArea)) break;
            kiln::write8(rdram, answer + radial::kAnswerFlag, radial::kAnswerNear);
            kiln::write32(rdram, answer + radial::kAnswerX, kiln::read32(rdram, record + kX));
            kiln::write32(rdram, answer + radial::kAnswerY, kiln::read32(rdram, record + kY));
            break;
        case kEventContact:
            // The answer pointer moves from the stack to the fourth register, where
            // class26_contact expects it.
            call_at(rdram, ctx, kClass26Contact, {record, other, data, answer});
            break;
        default:
            break;
    }
}

}  // namespace game
