/*
 * Runs the class-7 objects that tanks collect, or carry, drop and bring to bases. An object is at
 * a base, on the ground, carried or collected, and team scores change as it moves between these
 * states. A single kNext link serves both the base's list and the vehicle's, so an object has to
 * leave one list before it joins another. Its footprint entity follows the state: present at a
 * base or on the ground, freed while carried or collected. Contacts start a pick-up, dropping or
 * delivering ends it, and the frame update sends an abandoned base object home.
 */
#include "objects/carried.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/bases.hpp"
#include "objects/object_pool.hpp"
#include "objects/objective_calls.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/shared_calls.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using namespace objective;
using namespace carried;

constexpr uint32_t kContactKind = 0x20000;
constexpr uint32_t kProbeMask = 0x104700F;
constexpr uint32_t kMessageBufferSize = 0x40;
constexpr uint32_t kMessageTime = 45;
constexpr uint32_t kVehicleClass = 4;
// This bit belongs to veh::kFlags and kHumanBit to tank::kFlags; they share the value 0x02 but are
// tested on different fields.
constexpr uint32_t kDrivenBit = 0x02;
constexpr uint8_t kHumanBit = 0x02;
constexpr uint8_t kCarrierBit = 0x04;
// No list can hold more objects than the pool has records, so a longer walk would be going round a
// loop and is stopped here.
constexpr uint32_t kListGuard = kObjRecords;

float rf(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }

// Gives the object a footprint at its current position and area: 30 units to each side, from 5
// below to 55 above, with coordinates cut to whole numbers (500.9 becomes 500). Position and kArea
// must be written first. The old kEntity is overwritten without being freed, so callers use this
// only for an object that has none.
uint16_t place_footprint(uint8_t* rdram, RegisterContext* ctx, uint32_t object) {
    const Box box{kiln::trunc_w(rf(rdram, object + kX)),
                  kiln::trunc_w(rf(rdram, object + kY)),
                  kiln::trunc_w(rf(rdram, object + kZ)),
                  -30,
                  30,
                  -30,
                  30,
                  -5,
                  55,
                  0,
                  kContactKind,
                  kiln::read8(rdram, object + kArea)};
    const uint16_t e = place_entity(rdram, ctx, object, box);
    kiln::write16(rdram, object + kEntity, e);
    return e;
}

// Every creator's common part; 0 when the pool is full.
struct Creation {
    uint32_t mode, state, model, home;
    float x, y, z;
    uint32_t area, owner;
};
// Leaves kDropFrame unset: class7_update reads it only for a kBaseObject on the ground, and
// class7_drop_all, which puts one there, stamps it.
uint32_t create(uint8_t* rdram, RegisterContext* ctx, const Creation& c) {
    const uint32_t object = alloc(rdram, ctx, kClass, kSize);
    if (object == 0) return 0;
    kiln::write32(rdram, object + kMode, c.mode);
    kiln::write32(rdram, object + kState, c.state);
    kiln::write32(rdram, object + kHome, c.home);
    kiln::write32(rdram, object + kHolder, c.home);
    kiln::write32(rdram, object + kNext, 0);
    kiln::writef32(rdram, object + kX, c.x);
    kiln::writef32(rdram, object + kY, c.y);
    kiln::writef32(rdram, object + kZ, c.z);
    kiln::write8(rdram, object + kArea, static_cast<uint8_t>(c.area));
    kiln::write8(rdram, object + kOwner, static_cast<uint8_t>(c.owner));
    kiln::write8(rdram, object + kFirstOwner, static_cast<uint8_t>(c.owner));
    place_footprint(rdram, ctx, object);
    uint32_t model = c.model;
    // A nonzero switch replaces the caller's model with one of two alternates; the random word is
    // drawn only in that case.
    if (kiln::read8(rdram, kAltModelSwitch) != 0) {
        model = model_entry(rdram, (random_word(rdram, ctx) & 1) != 0 ? kAltModelB : kAltModelA);
    }
    kiln::write32(rdram, object + kModel, model);
    return object;
}

void each_human_tank(uint8_t* rdram, RegisterContext* ctx, uint32_t message) {
    // Human tanks hold the lowest indices, 0 to kPlayerCount - 1; class7_touch relies on the same
    // layout.
    const uint32_t humans = kiln::read8(rdram, kPlayerCount);
    for (uint32_t i = 0; i < humans; ++i) post_message(rdram, ctx, tank_at(i), message);
}

// Marks who the computer drivers should chase: the first owner's tank, or every computer tank when the
// object had no owner.
void set_carrier_bits(uint8_t* rdram, uint32_t object) {
    // kFirstOwner is written at creation only. kOwner changes when the object is delivered to
    // another base, so using it here could mark a different tank.
    const uint8_t first = kiln::read8(rdram, object + kFirstOwner);
    if (first != kNoTank) {
        const uint32_t t = tank_at(first);
        kiln::write8(rdram, t + tank::kFlags, kiln::read8(rdram, t + tank::kFlags) | kCarrierBit);
        return;
    }
    const uint32_t tanks = kiln::read8(rdram, kTankCount);
    for (uint32_t i = 0; i < tanks; ++i) {
        const uint32_t t = tank_at(i);
        const uint8_t flags = kiln::read8(rdram, t + tank::kFlags);
        if ((flags & kHumanBit) == 0) kiln::write8(rdram, t + tank::kFlags, flags | kCarrierBit);
    }
}

uint32_t list_length(const uint8_t* rdram, uint32_t first) {
    uint32_t n = 0;
    for (uint32_t o = first; o != 0 && n < kListGuard; o = kiln::read32(rdram, o + kNext)) ++n;
    return n;
}

void draw_model_at(uint8_t* rdram, RegisterContext* ctx, uint32_t model, uint32_t point, float scale, uint32_t mask) {
    call_at(rdram, ctx, kObjectDrawTexturedViews,
            {model, point, kiln::f32_bits(scale), kiln::f32_bits(scale), 0, 0, 0, 0, mask & 0xFF, 0, 0, 0});
}

}  // namespace

// Creates an object from a level placement if the game type has one. Types 7 and 13 fall through
// to share type 14's model lookup but make a collectable; type 3 uses the default model instead of
// the placement's; any other type returns before the pool is touched.
[[gnu::noinline, gnu::noipa]] void class7_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t scratch = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t bank = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x30);
    uint32_t mode = kFreeObject;
    uint32_t model = 0;
    switch (game_type(rdram)) {
        case 7:
        case 13:
            mode = kCollectable;
            [[fallthrough]];
        case 14:
            model = call_at_u32(rdram, ctx, kBankModelRecord, {scratch, bank, kiln::read16(rdram, placement + 2)});
            break;
        case 3:
            model = model_entry(rdram, kDefaultModel);
            break;
        default:
            return;
    }
    create(rdram, ctx,
           {mode, kOnGround, model, 0, rf(rdram, position), rf(rdram, position + 4), rf(rdram, position + 8), area,
            kNoTank});
}

// Position, area and owner are copied from the base, so those fields must be filled in before the
// call. A full pool leaves the base's list as it was.
[[gnu::noinline, gnu::noipa]] void class7_spawn_at_base(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t home = kiln::arg_u32(ctx, 0);
    const uint32_t model = kiln::arg_u32(ctx, 1);
    const uint32_t mode = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t object = create(
        rdram, ctx,
        {mode, kAtBase, model, home, rf(rdram, home + base::kX), rf(rdram, home + base::kY), rf(rdram, home + base::kZ),
         kiln::read8(rdram, home + base::kArea), kiln::read8(rdram, home + base::kOwner)});
    // The head is overwritten, not pushed: a base gets one object at its creation.
    if (object != 0) kiln::write32(rdram, home + base::kList, object);
}

// Puts one collectable at a random free spot in the rectangle of the node table's block, and
// creates none when kRandomTries spots in a row are taken.
[[gnu::noinline, gnu::noipa]] void class7_spawn_random(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x40 + kContactRoom * kContactSize);
    const uint32_t hits = frame.base() + 0x40;
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    const int32_t x0 = kiln::reads16(rdram, block + 0x0C);
    const int32_t y0 = kiln::reads16(rdram, block + 0x0E);
    const auto width = static_cast<uint32_t>(kiln::reads16(rdram, block + 0x10) - x0);
    const auto depth = static_cast<uint32_t>(kiln::reads16(rdram, block + 0x12) - y0);
    // The game divides by both sides and stops at the division's break when one is 0.
    if (width == 0 || depth == 0) return;
    for (uint32_t tries = 0; tries < kRandomTries; ++tries) {
        // The sum is unsigned and the cast to 16 bits restores the sign: with x0 = -2000, x1 =
        // 3000 and a random word of 500, 500 % 5000 - 2000 gives -1500. The upper edge itself is
        // never drawn.
        const auto x = static_cast<int16_t>(random_word(rdram, ctx) % width + static_cast<uint32_t>(x0));
        const auto y = static_cast<int16_t>(random_word(rdram, ctx) % depth + static_cast<uint32_t>(y0));
        // The probe reaches 100 units to each side against the footprint's 30, which leaves room
        // around the new object. Any contact sends the loop to another spot.
        const uint16_t probe =
            place_box(rdram, ctx, kCellEntityProbe, 0, {x, y, 0, -100, 100, -100, 100, 0, 50, 0, 0, 0});
        kiln::write16(rdram, kCellHeightTestFlag, 0);
        const uint32_t n = call_at_u32(rdram, ctx, kCellCollideQuery, {probe, kProbeMask, hits, 0, 1}) & 0xFFFF;
        if (n != 0) continue;
        create(rdram, ctx,
               {kCollectable, kOnGround, model_entry(rdram, kDefaultModel), 0, static_cast<float>(x),
                static_cast<float>(y), 0.0f, 0, kNoTank});
        return;
    }
}

[[gnu::noinline, gnu::noipa]] void class7_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t state = kiln::read32(rdram, object + kState);
    if (state == kCollected) {
        kiln::write32(rdram, result, 1);
        return;
    }
    // Each object at a base adds the frame step to its owner's team, so two objects there run the
    // team's clock twice as fast.
    if (game_type(rdram) == 3 && state == kAtBase) {
        const uint32_t team = team_of(rdram, tank_of(kiln::read8(rdram, object + kOwner)));
        if (team != 0) {
            const float old = rf(rdram, team + team::kScoreC);
            const float now = old + rf(rdram, kFrameStep);
            kiln::writef32(rdram, team + team::kScoreC, now);
            const auto limit = static_cast<float>(static_cast<int32_t>(kiln::read32(rdram, kMatchLimit)));
            const float c1 = rf(rdram, kWarnMarginA);
            const float c2 = rf(rdram, kWarnMarginB);
            // A warning goes out on the one step that crosses its margin: with a limit of 300 and
            // a margin of 30, going from 269.5 to 270.5 changes the time left from 30.5 to 29.5.
            // Exactly 30 left is still outside. Margin A is tested first, so a step that crosses
            // both posts only message 3.
            if (limit - now < c1 && limit - old >= c1) {
                each_human_tank(rdram, ctx, 3);
            } else if (limit - now < c2 && limit - old >= c2) {
                each_human_tank(rdram, ctx, 2);
            }
        }
    }
    // The age is an unsigned difference read as signed, so it stays right when the frame counter
    // wraps: a drop at 0xFFFFFFFB seen at 5 is 10 frames old. Objects of the other modes stay
    // where they lie.
    if (kiln::read32(rdram, object + kMode) == kBaseObject && state == kOnGround &&
        static_cast<int32_t>(frame_counter(rdram) - kiln::read32(rdram, object + kDropFrame)) >
            static_cast<int32_t>(kReturnFrames)) {
        call_at(rdram, ctx, kClass7ReturnHome, {object, kiln::read32(rdram, object + kHome)});
    }
}

[[gnu::noinline, gnu::noipa]] void class7_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t value = kiln::arg_u32(ctx, 3);
    const uint32_t fifth = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x20);
    if (code == 0) call_at(rdram, ctx, kClass7Touch, {object, sender, value, fifth});
}

// Draws objects at a base or on the ground; class7_draw_carried handles a vehicle's load. The
// radar blip comes before the visibility test, so an object on the ground keeps its blip while no
// view shows it.
[[gnu::noinline, gnu::noipa]] void class7_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t point = frame.base() + 0x38;
    const uint32_t state = kiln::read32(rdram, object + kState);
    if (state == kCarried || state == kCollected) return;
    const float x = rf(rdram, object + kX);
    const float y = rf(rdram, object + kY);
    const uint32_t area = kiln::read8(rdram, object + kArea);
    if (state == kOnGround) {
        call_at(
            rdram, ctx, kRadarAddBlip,
            {s16_word(kiln::trunc_w(x)), s16_word(kiln::trunc_w(y)), 0, area, kiln::read8(rdram, object + kOwner), 0});
    }
    const uint32_t mask = visible_mask(rdram, ctx, x, y, 30.0f, area);
    if (mask == 0) return;
    kiln::writef32(rdram, point, x);
    kiln::writef32(rdram, point + 4, y);
    kiln::writef32(rdram, point + 8, rf(rdram, object + kZ) + rf(rdram, kDrawLift));
    draw_model_at(rdram, ctx, kiln::read32(rdram, object + kModel), point, rf(rdram, kDrawScale), mask);
}

// Settles a vehicle's contact. A collectable is scored on the spot and never carried; another
// object goes from its base or the ground onto the vehicle's list through class7_pickup.
[[gnu::noinline, gnu::noipa]] void class7_touch(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x30 + kMessageBufferSize);
    const uint32_t buffer = frame.base() + 0x30;
    if (sender == 0 || kiln::read32(rdram, sender + obj::kClass) != kVehicleClass) return;
    // Carried and collected objects have no footprint, so no vehicle meets them; a stray contact would
    // push a carried object onto its carrier's list a second time (a loop) or score a collected one again.
    const uint32_t state = kiln::read32(rdram, object + kState);
    if (state == kCarried || state == kCollected) return;
    const uint32_t v = kiln::read32(rdram, sender + 0x0C);
    const uint32_t t = kiln::read32(rdram, v + veh::kTank);
    const uint8_t index = kiln::read8(rdram, v + veh::kTankIndex);
    const int32_t type = game_type(rdram);
    if (kiln::read32(rdram, object + kMode) == kCollectable) {
        // Where game_type_in_7_14 answers 1, computer tanks leave collectables alone: with two
        // human players, index 2 and up return here with the object untouched.
        if (game_type_in_7_14(rdram, ctx) == 1 && index >= kiln::read8(rdram, kPlayerCount)) return;
        // Freeing the footprint and storing kNoEntity go together; a kept index could later name
        // another object's entity.
        free_entity(rdram, ctx, kiln::read16(rdram, object + kEntity));
        kiln::write16(rdram, object + kEntity, kNoEntity);
        const uint32_t team = team_of(rdram, tank_of(index));
        if (team != 0) add_s16(rdram, team + team::kScoreB, 1);
        kiln::write32(rdram, object + kState, kCollected);
        if (type == 13) post_message(rdram, ctx, t, 8);
        // The score was raised above, so the message counts this object too, and a count of 1 has
        // its own format. Type 2 then places a new collectable at once and leaves the carrier bits
        // alone.
        if (type == 2) {
            const int32_t count = team == 0 ? 0 : kiln::reads16(rdram, team + team::kScoreB);
            if (count == 1) {
                call_at(rdram, ctx, kLibSprintf, {buffer, kFormatOne});
            } else {
                call_at(rdram, ctx, kLibSprintf, {buffer, kFormatCount, static_cast<uint32_t>(count)});
            }
            call_at(rdram, ctx, kPlayerMessagePost, {index, buffer, kMessageTime});
            call_at(rdram, ctx, kClass7SpawnRandom);
            return;
        }
        set_carrier_bits(rdram, object);
        return;
    }
    if (type == 14 && (kiln::read32(rdram, v + veh::kFlags) & kDrivenBit) == 0) return;
    // An object at a base can be taken only by another team. It must be unlinked before
    // class7_pickup, which overwrites kNext and would cut the base's list short. The -1 takes back
    // the credit for an object at the base, the counterpart of the +1 in class7_return_home.
    if (state == kAtBase) {
        const uint32_t home = kiln::read32(rdram, object + kHome);
        const uint32_t their_team = team_of(rdram, tank_of(kiln::read8(rdram, home + base::kOwner)));
        if (their_team == team_of(rdram, t)) return;
        call_at(rdram, ctx, kBaseListUnlink, {home, object});
        if (their_team != 0) add_s16(rdram, their_team + team::kScoreB, -1);
    }
    free_entity(rdram, ctx, kiln::read16(rdram, object + kEntity));
    kiln::write16(rdram, object + kEntity, kNoEntity);
    call_at(rdram, ctx, kClass7Pickup, {v, object});
    if (type == 14 && t != 0) add_s16(rdram, t + tank::kCarried, 1);
    set_carrier_bits(rdram, object);
}

[[gnu::noinline, gnu::noipa]] void class7_pickup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t object = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t t = kiln::read32(rdram, v + veh::kTank);
    const int32_t type = game_type(rdram);
    if (type == 11) {
        post_message(rdram, ctx, t, 8);
    } else if (type >= 1 && type <= 3) {
        post_message(rdram, ctx, t, 5);
        const uint8_t owner = kiln::read8(rdram, object + kOwner);
        // An owned object alerts its owner's tank alone; an unowned one alerts each human whose
        // team differs from the carrier's.
        if (owner == kNoTank) {
            const uint32_t humans = kiln::read8(rdram, kPlayerCount);
            for (uint32_t i = 0; i < humans; ++i) {
                if (team_of(rdram, tank_at(i)) != team_of(rdram, t)) post_message(rdram, ctx, tank_at(i), 6);
            }
        } else {
            post_message(rdram, ctx, tank_at(owner), 6);
        }
    } else if (type == 14) {
        // Searches the class-7 list for another object still on the ground. The one being picked
        // up has not changed state yet, so it is skipped by address. Objects that others carry do
        // not count; if none lies on the ground, message 11 is posted.
        bool another_lies = false;
        uint32_t guard = 0;
        for (int16_t at = kiln::reads16(rdram, kObjClassListHeads + 2 * kClass); at != -1 && guard < kListGuard;
             at = kiln::reads16(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(at) + obj::kNext), ++guard) {
            const uint32_t other = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
            if (other != object && kiln::read32(rdram, other + kState) == kOnGround) {
                another_lies = true;
                break;
            }
        }
        if (another_lies) {
            post_message(rdram, ctx, t, kiln::read32(rdram, kLevelIndex) == 4 ? 0 : 8);
        } else {
            post_message(rdram, ctx, t, 11);
        }
    }
    // Pushed at the front: a vehicle that holds A and picks up B has the list B, A. kNext has to
    // take the old head before the head is replaced, or A would be lost.
    kiln::write32(rdram, object + kNext, kiln::read32(rdram, v + veh::kCarried));
    kiln::write32(rdram, v + veh::kCarried, object);
    kiln::write32(rdram, object + kState, kCarried);
    kiln::write32(rdram, object + kHolder, kiln::read32(rdram, v + veh::kObject));
}

// Puts the object on the list of home, which may differ from the base it started at; kHome, kOwner
// and the score follow the new base while kFirstOwner stays. The caller must have taken the object
// off any other list, since kNext is overwritten.
[[gnu::noinline, gnu::noipa]] void class7_return_home(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    const uint32_t home = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t before = kiln::read32(rdram, object + kState);
    // Writes the new spot straight into the object's position and area; with no slot free the
    // position stays as it is. The footprint code below reads those fields, so it has to come
    // after.
    call_at(rdram, ctx, kBaseFreeSlot, {home, object + kX, object + kArea});
    // A timed return still has its footprint from the drop, which is moved; a delivered object
    // lost its footprint at the pick-up and gets a new one.
    if (before == kOnGround) {
        const uint32_t e = kiln::read16(rdram, object + kEntity);
        call_at(rdram, ctx, kCellEntityMoveTo,
                {e, s16_word(kiln::trunc_w(rf(rdram, object + kX))), s16_word(kiln::trunc_w(rf(rdram, object + kY)))});
        call_at(rdram, ctx, kCellEntitySetCell, {e, kiln::read8(rdram, object + kArea)});
    } else {
        place_footprint(rdram, ctx, object);
    }
    const uint8_t owner = kiln::read8(rdram, home + base::kOwner);
    kiln::write32(rdram, object + kState, kAtBase);
    kiln::write32(rdram, object + kHolder, home);
    kiln::write32(rdram, object + kHome, home);
    kiln::write8(rdram, object + kOwner, owner);
    kiln::write32(rdram, object + kNext, kiln::read32(rdram, home + base::kList));
    kiln::write32(rdram, home + base::kList, object);
    const uint32_t t = tank_of(owner);
    const uint32_t team = team_of(rdram, t);
    if (team != 0) add_s16(rdram, team + team::kScoreB, 1);
    post_message(rdram, ctx, t, game_type_in_7_14(rdram, ctx) == 1 ? 12 : 4);
}

[[gnu::noinline, gnu::noipa]] void class7_deliver_all(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t home = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    uint32_t guard = 0;
    for (uint32_t object = kiln::read32(rdram, v + veh::kCarried); object != 0 && guard < kListGuard;
         object = kiln::read32(rdram, v + veh::kCarried), ++guard) {
        // The object is popped before class7_return_home points its kNext into the base's list;
        // following the link afterwards would walk that list instead. Popping and pushing at the
        // front reverses the order: B, A on the vehicle ends as A, B at an empty base.
        kiln::write32(rdram, v + veh::kCarried, kiln::read32(rdram, object + kNext));
        call_at(rdram, ctx, kClass7ReturnHome, {object, home});
    }
}

// Lays the whole load on the ground in a row along x, starting at the vehicle: were kDropSpacing
// 40, three objects from x = 1000 would lie at 1000, 1040 and 1080. kHome and kOwner stay, so
// class7_update can still send a base object home.
[[gnu::noinline, gnu::noipa]] void class7_drop_all(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x30);
    float x = rf(rdram, v + veh::kX);
    const float y = rf(rdram, v + veh::kY);
    const float z = rf(rdram, v + veh::kZ);
    uint32_t guard = 0;
    for (uint32_t object = kiln::read32(rdram, v + veh::kCarried); object != 0 && guard < kListGuard;
         object = kiln::read32(rdram, v + veh::kCarried), ++guard) {
        kiln::write32(rdram, v + veh::kCarried, kiln::read32(rdram, object + kNext));
        kiln::writef32(rdram, object + kX, x);
        kiln::writef32(rdram, object + kY, y);
        kiln::writef32(rdram, object + kZ, z);
        kiln::write8(rdram, object + kArea, kiln::read8(rdram, v + veh::kArea));
        place_footprint(rdram, ctx, object);
        kiln::write32(rdram, object + kState, kOnGround);
        kiln::write32(rdram, object + kHolder, 0);
        kiln::write32(rdram, object + kNext, 0);
        kiln::write32(rdram, object + kDropFrame, frame_counter(rdram));
        x += rf(rdram, kDropSpacing);
    }
    // In type 14 class7_touch adds one to the tank's count per pick-up; with the list emptied the
    // count returns to 0.
    const uint32_t t = kiln::read32(rdram, v + veh::kTank);
    if (game_type(rdram) == 14 && t != 0) kiln::write16(rdram, t + tank::kCarried, 0);
}

// Draws a vehicle's load: a single object right at position, several in a circle around it that
// turns with heading. The visibility radius grows from 30 to 90 for the circle, and view_mask
// limits drawing to the views the caller names.
[[gnu::noinline, gnu::noipa]] void class7_draw_carried(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t first = kiln::arg_u32(ctx, 0);
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t cell = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t view_mask = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t point = frame.base() + 0x38;
    const uint32_t n = list_length(rdram, first);
    if (n == 0) return;
    const float x = rf(rdram, position);
    const float y = rf(rdram, position + 4);
    if (n == 1) {
        const uint32_t mask = visible_mask(rdram, ctx, x, y, 30.0f, cell) & view_mask;
        if (mask != 0)
            draw_model_at(rdram, ctx, kiln::read32(rdram, first + kModel), position, rf(rdram, kCarriedScale), mask);
        return;
    }
    const uint32_t mask = visible_mask(rdram, ctx, x, y, 90.0f, cell) & view_mask;
    if (mask == 0) return;
    uint32_t k = 0;
    for (uint32_t object = first; object != 0 && k < n; object = kiln::read32(rdram, object + kNext), ++k) {
        // Splits the 16-bit circle evenly: for three objects 0xFFFF / 3 is 0x5555, so with heading
        // 0x1000 they stand at 0x1000, 0x6555 and 0xBAAA. The mask lets the sum wrap past a full
        // turn.
        const uint32_t a = ((0xFFFFu / n) * k + heading) & 0xFFFF;
        const float r = rf(rdram, kCircleRadius);
        const float px = x + sin_of(rdram, ctx, a) * r;
        const float py = y + cos_of(rdram, ctx, a) * r;
        kiln::writef32(rdram, point, px);
        kiln::writef32(rdram, point + 4, py);
        kiln::writef32(rdram, point + 8, rf(rdram, position + 8));
        draw_model_at(rdram, ctx, kiln::read32(rdram, object + kModel), point, rf(rdram, kCircleScale), mask);
    }
}

// Makes the same random choice as create, but without testing kAltModelSwitch, so the caller
// decides when it applies.
[[gnu::noinline, gnu::noipa]] void class7_pick_alt_model(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t pick = random_word(rdram, ctx) & 1;
    kiln::write32(rdram, object + kModel, model_entry(rdram, pick != 0 ? kAltModelB : kAltModelA));
}

}  // namespace game
