/*
 * Creates, damages, draws and removes class-10 vehicle wrecks, and separately totals a table of
 * item weights. Events enter through func_800D8758, which picks a reaction by code; contacts go on
 * to class10_contact, and most harm ends in class10_damage. When the hit points run out, `burst`
 * spawns the debris and frees both the cell entity and the object, so nothing may read the wreck's
 * record afterwards. The flat flag set at spawn steers the rest: a flat wreck gets no hit points,
 * shrugs off hits and blasts and is drawn with another model and no glow. Arguments arrive in
 * registers and on the emulated stack, and nested calls need a stack frame of their own.
 */
#include "objects/vehicle_wreck.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "objects/objective_calls.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using namespace objective;
using namespace vehicle_wreck;

constexpr uint32_t kFlatKeep = 0x051A2280;
constexpr uint32_t kFlatKind = 0x40;
constexpr int16_t kFlatTop = 10;
constexpr uint32_t kRamByUndriven = 30000;
constexpr uint32_t kDrivenBit = 0x02;
constexpr uint32_t kSoundA = 4;
constexpr uint32_t kSoundB = 40;
constexpr uint32_t kEntityKindMask = 8;

uint32_t type_record(const uint8_t* rdram, uint32_t wreck) {
    return kVehicleTypeTable + kTypeSize * kiln::read32(rdram, wreck + kType);
}
bool standing(const uint8_t* rdram, uint32_t wreck) { return kiln::read8(rdram, wreck + kFlat) == 0; }
// Guards blasts, area damage and area queries. A standing wreck can have 0 points too, if its type
// has fewer than 4 (3 >> 2 = 0); those events pass it by, while a direct hit still bursts it.
bool has_points(const uint8_t* rdram, uint32_t wreck) {
    return standing(rdram, wreck) && kiln::read32(rdram, wreck + kHitPoints) != 0;
}

struct Colour {
    uint32_t r, g, b;
};
// The owner's colour; a wreck without an owner, which the game would read at address 0, is black.
Colour owner_colour(const uint8_t* rdram, uint32_t wreck) {
    const uint32_t t = kiln::read32(rdram, wreck + kOwner);
    if (t == 0) return {0, 0, 0};
    return {kiln::read8(rdram, t + tank::kColour), kiln::read8(rdram, t + tank::kColour + 1),
            kiln::read8(rdram, t + tank::kColour + 2)};
}
// The colour routine writes three single bytes through pointers, so they need room in emulated
// memory. They sit at 0x18 in the frame, above the space set aside for outgoing arguments, and are
// read back before the frame is released.
Colour code_colour(uint8_t* rdram, RegisterContext* ctx, uint32_t wreck) {
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t out = frame.base() + 0x18;
    call_at(rdram, ctx, kColorCodeRgb, {kiln::read8(rdram, wreck + kColourCode), out, out + 1, out + 2});
    return {kiln::read8(rdram, out), kiln::read8(rdram, out + 1), kiln::read8(rdram, out + 2)};
}

// Ends the wreck's life, in a fixed order: the debris call is given a pointer to the wreck's
// position and the entity index is read from its record, so the object itself must be freed last.
// The colour comes by value because the caller works it out beforehand.
void burst(uint8_t* rdram, RegisterContext* ctx, uint32_t wreck, Colour c) {
    call_at(rdram, ctx, kClass64SpawnRandom,
            {model_entry(rdram, kiln::read32(rdram, type_record(rdram, wreck) + kTypeWreckModel)), wreck + kX,
             kiln::read16(rdram, wreck + kHeading), kiln::read8(rdram, wreck + kArea), 0, 0, c.r, c.g, c.b});
    free_entity(rdram, ctx, kiln::read16(rdram, wreck + kEntity));
    call_at(rdram, ctx, kObjpoolFree, {wreck});
}

// The answer word is optional: address 0 means that the sender wants no reply.
void reply(uint8_t* rdram, uint32_t answer, uint32_t code) {
    if (answer != 0) kiln::write32(rdram, answer, code);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void spawn_with_cell_entity(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t type = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    // Narrow arguments arrive in full words and only their low bits count; a heading of 0x12345
    // becomes 0x2345. The stack arguments are fetched before the frame below moves the stack
    // pointer they are counted from.
    const uint32_t area = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t owner = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t given = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFFFF;
    const uint32_t flat = kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF;
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t wreck = alloc(rdram, ctx, kClass, kSize);
    // Returning here leaves a cell entity passed in by the caller unchanged, still with its
    // previous owner.
    if (wreck == 0) return kiln::ret_u32(ctx, 0);
    const uint32_t tr = kVehicleTypeTable + kTypeSize * type;
    kiln::write32(rdram, wreck + kType, type);
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, wreck + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write8(rdram, wreck + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, wreck + kFlat, static_cast<uint8_t>(flat));
    kiln::write16(rdram, wreck + kHeading, static_cast<uint16_t>(heading));
    kiln::write32(rdram, wreck + kOwner, owner);
    const uint32_t now = frame_counter(rdram);
    // A wreck placed at level start shows no glow.
    kiln::write32(rdram, wreck + kBorn, now == 0 ? static_cast<uint32_t>(kBornAtStart) : now);
    // Three cases follow: kNoEntity places a new entity, a valid index takes over an existing one,
    // and any other out-of-range value is stored as it is without touching the entity table.
    uint32_t e = given;
    if (given == kNoEntity) {
        auto extent = [&](uint32_t i) { return static_cast<int32_t>(kiln::reads16(rdram, tr + kTypeBox + 2 * i)); };
        // Coordinates are cut toward zero, so 12.9 becomes 12 and -12.9 becomes -12. The six box
        // extents are signed, as a box can reach below or behind the position.
        e = place_entity(
            rdram, ctx, wreck,
            {kiln::trunc_w(kiln::readf32(rdram, position)), kiln::trunc_w(kiln::readf32(rdram, position + 4)),
             kiln::trunc_w(kiln::readf32(rdram, position + 8)), extent(0), extent(1), extent(2), extent(3), extent(4),
             extent(5), heading, kKind, area});
    } else if (given < kCellEntityCount) {
        const uint32_t entity = entity_at(given);
        // Taking over an entity makes this wreck its owner, so that contacts with it are sent here
        // and no longer to the previous object.
        kiln::write32(rdram, entity + entity::kOwner, wreck);
        kiln::write32(rdram, entity + entity::kKind,
                      (kiln::read32(rdram, entity + entity::kKind) & ~kEntityKindMask) | kKind);
    }
    kiln::write16(rdram, wreck + kEntity, static_cast<uint16_t>(e));
    if (flat != 0) {
        // Placing can fail and return an index beyond the table. The check stops the kind and
        // height writes from landing outside it; the wreck then exists without an entity.
        if (e < kCellEntityCount) {
            const uint32_t entity = entity_at(e);
            // Drops every kind bit outside kFlatKeep, including those set a few lines above, and
            // adds the flat kind. This must come after placing or taking over, which would
            // otherwise overwrite it.
            kiln::write32(rdram, entity + entity::kKind,
                          (kiln::read32(rdram, entity + entity::kKind) & kFlatKeep) | kFlatKind);
            kiln::write16(rdram, entity + entity::kZMax, static_cast<uint16_t>(kFlatTop));
        }
    } else {
        // A wreck stands up to a quarter of what the vehicle type has, rounded down: 400 gives 100
        // and 403 gives 100 as well.
        kiln::write32(rdram, wreck + kHitPoints, kiln::read16(rdram, tr + kTypeHitPoints) >> 2);
    }
    // Stores the two ground tilts through the pointers and returns the ground height in f0. That
    // register must be read before any other call can change it, and it replaces the height copied
    // from the given position.
    call_at(rdram, ctx, kGroundPoseAtEntity, {e, wreck + kTiltA, wreck + kTiltB});
    kiln::writef32(rdram, wreck + kZ, ctx->f0.fl);
    kiln::ret_u32(ctx, wreck);
}

[[gnu::noinline, gnu::noipa]] void class10_damage(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t wreck = kiln::arg_u32(ctx, 0);
    const auto damage = static_cast<int32_t>(kiln::arg_u32(ctx, 1));
    kiln::StackFrame frame(ctx, 0x30);
    Colour c{};
    // In this mode any damage at all bursts the wreck: its points are not looked at, and the
    // colour comes from its code instead of from an owner.
    if (kiln::read32(rdram, kGameModeSetting) == kTouchOnlyMode) {
        c = code_colour(rdram, ctx, wreck);
    } else {
        const auto points = static_cast<int32_t>(kiln::read32(rdram, wreck + kHitPoints));
        // Signed comparison, and equality is fatal: with 100 points, 99 damage leaves 1 and 100
        // bursts the wreck. A negative amount would pass as smaller and raise the points.
        if (damage < points) {
            kiln::write32(rdram, wreck + kHitPoints, static_cast<uint32_t>(points - damage));
            return;
        }
        c = owner_colour(rdram, wreck);
    }
    // The low bit of a random word picks one of two sounds. The sound must be played before the
    // burst, as it reads the position and area from the record that the burst frees.
    const uint32_t sound = (random_word(rdram, ctx) & 1) == 0 ? kSoundA : kSoundB;
    call_at(rdram, ctx, kSfxPlayAt,
            {sound, kiln::read32(rdram, wreck + kX), kiln::read32(rdram, wreck + kY), kiln::f32_bits(1.0f),
             kiln::read8(rdram, wreck + kArea)});
    burst(rdram, ctx, wreck, c);
}

[[gnu::noinline, gnu::noipa]] void class10_contact(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t wreck = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t impact = kiln::arg_u32(ctx, 2);
    const uint32_t answer = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x28);
    // A null sender gets a class number that no case uses, so it ends in the default reply without
    // its record being read.
    const uint32_t cls = sender == 0 ? 0xFFFFFFFFu : kiln::read32(rdram, sender + obj::kClass);
    switch (cls) {
        case 11:
        case 35:
        case 37:
        case 38:
        case 50:
            // These classes deal the damage stored as 16 bits at 0x12 of the impact block. A flat
            // wreck answers 2 and is unharmed, a standing one answers 1 even if the hit has just
            // destroyed it; the reply needs only the answer address, not the wreck.
            if (!standing(rdram, wreck)) return reply(rdram, answer, 2);
            call_at(rdram, ctx, kClass10Damage, {wreck, kiln::read16(rdram, impact + 0x12)});
            return reply(rdram, answer, 1);
        case 4: {
            if (!standing(rdram, wreck)) return reply(rdram, answer, 9);
            const uint32_t v = kiln::read32(rdram, sender + 0x0C);
            if ((kiln::read32(rdram, v + veh::kFlags) & kDrivenBit) == 0) {
                // 30000 is beyond any wreck's points, which start at 65535 >> 2 = 16383 at the
                // most, so a vehicle without the driven bit destroys the wreck at whatever speed
                // it arrives.
                call_at(rdram, ctx, kClass10Damage, {wreck, kRamByUndriven});
            } else {
                const float speed = static_cast<float>(kiln::read16(rdram, v + veh::kSpeedScale)) *
                                    kiln::readf32(rdram, v + veh::kSpeed);
                const float threshold = kiln::readf32(rdram, kRamThreshold);
                // Only the speed above the threshold hurts. With a threshold of 10, a factor of 5
                // and a speed of 14 the damage is (14 - 10) x 5 = 20; at exactly 10 there is none.
                // The result is cut to 16 bits, so 65540 would count as 4.
                if (speed > threshold) {
                    const uint32_t damage =
                        float_to_unsigned_at(rdram, (speed - threshold) * kiln::readf32(rdram, kRamFactor),
                                             kUnsignedBound) &
                        0xFFFF;
                    call_at(rdram, ctx, kClass10Damage, {wreck, damage});
                }
            }
            // A standing wreck gives this reply after a slow touch as well as after a ram that
            // burst it, so the answer does not tell the two apart.
            return reply(rdram, answer, 10);
        }
        default:
            return reply(rdram, answer, 1);
    }
}

[[gnu::noinline, gnu::noipa]] void func_800D8758(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t wreck = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t block = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x28);
    switch (code) {
        case 0:
            call_at(rdram, ctx, kClass10Contact, {wreck, sender, block, answer});
            return;
        // Removes the wreck outright, flat or standing, without looking at its points and without
        // the sound that ordinary destruction plays.
        case 2:
            burst(rdram, ctx, wreck, owner_colour(rdram, wreck));
            return;
        case 3:
            if (has_points(rdram, wreck))
                call_at(rdram, ctx, kClass10Damage, {wreck, kiln::read32(rdram, block + 0x0C)});
            return;
        case 4:
            // The answer is written only if all four conditions hold; otherwise it stays as the
            // caller left it, so the caller must clear the first byte beforehand to recognise a
            // miss.
            if (kiln::read32(rdram, block + 4) == 0 && has_points(rdram, wreck) &&
                kiln::read8(rdram, block) == kiln::read8(rdram, wreck + kArea) && answer != 0) {
                kiln::write8(rdram, answer, 1);
                kiln::write32(rdram, answer + 4, kiln::read32(rdram, wreck + kX));
                kiln::write32(rdram, answer + 8, kiln::read32(rdram, wreck + kY));
            }
            return;
        case 5:
            if (has_points(rdram, wreck)) {
                // The damage comes from a ramp over two words of the block, and the wreck's own
                // state is checked first so that the ramp is not worked out for nothing.
                const uint32_t damage = call_at_u32(
                    rdram, ctx, kRampValue, {kiln::read32(rdram, block + 0x14), kiln::read32(rdram, block + 0x08)});
                call_at(rdram, ctx, kClass10Damage, {wreck, damage});
            }
            return;
        default:
            return;  // 1: a wreck answers no matrix request
    }
}

[[gnu::noinline, gnu::noipa]] void class10_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t wreck = kiln::arg_u32(ctx, 0);
    // Room for outgoing arguments, two matrix records, a gap of 4 bytes and the prefix. The prefix
    // takes 0x18 bytes because it holds three commands of two words each.
    kiln::StackFrame frame(ctx, 0x28 + 2 * kMatrixRecordSize + 4 + 0x18);
    const uint32_t m = frame.base() + 0x28;
    const uint32_t n = m + kMatrixRecordSize;
    const uint32_t prefix = n + kMatrixRecordSize + 4;
    copy_words(rdram, kDrawTemplate, m, kMatrixRecordSize);
    const uint32_t area = kiln::read8(rdram, wreck + kArea);
    const uint32_t mask =
        visible_mask(rdram, ctx, kiln::readf32(rdram, wreck + kX), kiln::readf32(rdram, wreck + kY), 90.0f, area) &
        0xFF;
    if (mask == 0) return;
    // The rotations read one matrix and write the other, going from n to m, back to n and finally
    // to m. Skipping the two tilts on level ground still leaves the current matrix in n, so the
    // heading step works either way and the model is drawn with m.
    call_at(rdram, ctx, kMtx4Identity, {n});
    call_at(rdram, ctx, kMtx4SetTranslation, {n, wreck + kX});
    const uint32_t tilt_a = kiln::read16(rdram, wreck + kTiltA);
    const uint32_t tilt_b = kiln::read16(rdram, wreck + kTiltB);
    if (tilt_a != 0 || tilt_b != 0) {
        call_at(rdram, ctx, kMtx4RotateYz, {n, m, tilt_a});
        call_at(rdram, ctx, kMtx4RotateXy, {m, n, tilt_b});
    }
    call_at(rdram, ctx, kMtx4RotateXz, {n, m, kiln::read16(rdram, wreck + kHeading)});
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, wreck + kX});
    const Colour c = kiln::read32(rdram, kGameModeSetting) == kTouchOnlyMode ? code_colour(rdram, ctx, wreck)
                                                                             : owner_colour(rdram, wreck);
    kiln::write32(rdram, prefix, 0xFB000000u);
    // Packs the colour with full alpha: 0x10, 0x11 and 0x12 become 0x101112FF.
    kiln::write32(rdram, prefix + 4, (c.r << 24) | (c.g << 16) | (c.b << 8) | 0xFF);
    const uint32_t tr = type_record(rdram, wreck);
    const bool flat = !standing(rdram, wreck);
    call_at(rdram, ctx, kModelBuildViewLists,
            {model_entry(rdram, kiln::read32(rdram, tr + (flat ? kTypeFlatModel : kTypeWreckModel))), lights, m, 0, 0,
             mask, prefix, 1});
    if (flat) return;
    const auto age = static_cast<int32_t>(frame_counter(rdram) - kiln::read32(rdram, wreck + kBorn));
    if (age >= 256) return;
    // Full glow up to age 127, then a fade of 2 per frame: age 128 gives 255, age 200 gives 111
    // and age 255 gives 1. From 256 on the low byte would start again at 255, which is why the
    // draw returns before that.
    const uint32_t alpha = age <= 127 ? 255u : (~(2u * static_cast<uint32_t>(age))) & 0xFF;
    kiln::write32(rdram, prefix + 8, 0xFA000000u);
    kiln::write32(rdram, prefix + 12, 0xFF000000u | alpha);
    kiln::write32(rdram, prefix + 16, 0xFB000000u);
    kiln::write32(rdram, prefix + 20, 0xFFFF0000u);
    // The second pass uses the same matrix but starts 8 bytes into the prefix, past the owner
    // colour, and passes 2 commands instead of 1.
    call_at(rdram, ctx, kModelBuildViewLists,
            {model_entry(rdram, kiln::read32(rdram, tr + kTypeGlowModel)), 0, m, 1, 0, mask, prefix + 8, 2});
}

[[gnu::noinline, gnu::noipa]] void class8_weight_total_init(uint8_t* rdram, RegisterContext*) {
    // This weight is set before the sum so that the total includes it. Whoever changes a weight
    // later must update the total as well: weights 3, 1 and 6 give 10, and the stored total would
    // otherwise no longer match the table.
    kiln::write8(rdram, kWeights + kRationedType, 1);
    uint32_t total = 0;
    for (uint32_t t = 0; t < kItemTypes; ++t) total += kiln::read8(rdram, kWeights + t);
    kiln::write32(rdram, kWeightTotal, total);
}

}  // namespace game
