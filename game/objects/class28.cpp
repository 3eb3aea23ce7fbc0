/*
 * Runs the vehicles of object class 28, which drive straight along their heading, stop for
 * obstacles and can be shot. The update looks for deadly contacts, destroys a vehicle without hit
 * points and otherwise drives it, probing ahead before it moves. Events come in separately: shots,
 * blasts and plain damage end in class28_damage, which takes off points and spawns the debris but
 * leaves record and box for the next update to remove. Per-owner counts link the parts:
 * class28_init clears them, spawning raises them, and destruction lowers them to find out when a
 * team has lost.
 */
#include "objects/class28.hpp"

#include <bit>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace class28;

// Bytes per hit and the number of hits the frames reserve: 32 * 36 = 1152 bytes. The loops over
// hits stop at 32 even if a query returns a higher count.
constexpr uint32_t kHitSize = 36;
constexpr uint32_t kHitRoom = 32;
constexpr uint32_t kDeadlyKind = 0x200000;
constexpr uint32_t kProbeMask = 0xF4D50F;
constexpr uint32_t kContactMask = 0x10000;
constexpr uint32_t kBoxKind = 0x40000;
constexpr uint32_t kSequenceMode = 10;
constexpr uint32_t kShotOwnSide = 7;
constexpr uint32_t kShotWarning = 10;
constexpr uint32_t kTileSize = 0xF2000000;
constexpr uint32_t kTileSizeLow = 0x0007C0FC;
constexpr uint32_t kEnvColor = 0xFB000000;

uint16_t entity_of(const uint8_t* rdram, uint32_t r) { return kiln::read16(rdram, r + kEntity); }
// Signed, because a hit can take more points than are left: 0 and negative values both count as
// destroyed.
int16_t hp(const uint8_t* rdram, uint32_t r) { return kiln::reads16(rdram, r + kHitPoints); }
bool is_sequence(const uint8_t* rdram) { return kiln::read32(rdram, kGameModeSetting) == kSequenceMode; }

// The owner's tank record, 0 for an owner that names no tank.
uint32_t owner_tank(const uint8_t* rdram, uint32_t r) {
    // Callers test the result against 0 before they use it, except destroy, which has checked the
    // owner itself.
    const uint8_t owner = kiln::read8(rdram, r + kOwner);
    return owner < kOwners ? kTankTable + kTankSize * owner : 0;
}
// The tank record of a tank index carried by an event, 0 for 127 or any index past the tanks.
uint32_t tank_of_index(uint32_t index) { return index < kTankRecords ? kTankTable + kTankSize * index : 0; }

void warn_owner(uint8_t* rdram, RegisterContext* ctx, uint32_t r) {
    const uint32_t tank = owner_tank(rdram, r);
    if (tank != 0) call_at(rdram, ctx, kPostMessageWithSfx, {tank, kShotWarning});
}

void damage(uint8_t* rdram, RegisterContext* ctx, uint32_t r, uint32_t amount, uint32_t attacker) {
    call_at(rdram, ctx, kClass28Damage, {r, amount, attacker});
}

// The distance travels as raw float bits in an integer argument, and class28_probe turns them
// back. True means the way is free.
bool probe(uint8_t* rdram, RegisterContext* ctx, uint32_t r, float distance) {
    return call_at_u32(rdram, ctx, kClass28Probe, {r, kiln::f32_bits(distance)}) != 0;
}

// Both fields go together: speed 0 sends drive to its waiting branch, which counts frames from
// kStopped.
void stop(uint8_t* rdram, uint32_t r) {
    kiln::writef32(rdram, r + kSpeed, 0.0f);
    kiln::write32(rdram, r + kStopped, kiln::read32(rdram, kFrameCounter));
}

void move_box(uint8_t* rdram, RegisterContext* ctx, uint32_t r) {
    const uint16_t e = entity_of(rdram, r);
    call_at(rdram, ctx, kCellEntityMoveTo,
            {e, static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, r + kX))),
             static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, r + kY)))});
}

// Frees a destroyed vehicle's box, takes it off its owner's count and marks the owner's team when that
// was its last one.
void destroy(uint8_t* rdram, RegisterContext* ctx, uint32_t r, uint32_t result) {
    call_at(rdram, ctx, kCellEntityFree, {entity_of(rdram, r)});
    kiln::write32(rdram, result, 1);
    const uint8_t owner = kiln::read8(rdram, r + kOwner);
    if (owner >= kOwners) return;
    // Takes back the one added by class28_spawn. The count is per owner, so the team is marked
    // when one owner runs out, even if a team mate still has vehicles: 2 becomes 1 and nothing
    // follows, 1 becomes 0 and the marking starts.
    const auto left = static_cast<uint8_t>(kiln::read8(rdram, kOwnerCounts + owner) - 1);
    kiln::write8(rdram, kOwnerCounts + owner, left);
    const uint8_t tanks = kiln::read8(rdram, kTankCount);
    if (left != 0 || tanks == 0) return;
    const uint32_t team = kiln::read32(rdram, owner_tank(rdram, r) + tank::kTeam);
    // Bounded by the table's size too, so a large tank count cannot write past the last record.
    for (uint32_t i = 0; i < tanks && i < kTankRecords; ++i) {
        const uint32_t t = kTankTable + kTankSize * i;
        if (kiln::read32(rdram, t + tank::kTeam) == team) kiln::write32(rdram, t + tank::kOutcome, kTeamLost);
    }
}

void drive(uint8_t* rdram, RegisterContext* ctx, uint32_t r) {
    const float s = kiln::readf32(rdram, kFrameStep);
    float speed = kiln::readf32(rdram, r + kSpeed);
    if (speed != 0.0f) {
        speed += kiln::readf32(rdram, kAcceleration);
        const float top = kiln::readf32(rdram, r + kTopSpeed);
        if (speed > top) speed = top;
        kiln::writef32(rdram, r + kSpeed, speed);
        // Asks first for this step plus a look-ahead. If that is blocked, the vehicle brakes and
        // asks for the bare step. With, say, speed 10, s = 1, look-ahead 40 and brake 3 that is 50
        // units, then 7: it creeps up to an obstacle and stops once even the short step is
        // blocked.
        if (!probe(rdram, ctx, r, speed * s + kiln::readf32(rdram, kLookAhead))) {
            speed -= kiln::readf32(rdram, kBrake);
            kiln::writef32(rdram, r + kSpeed, speed);
            if (speed <= 0.0f || !probe(rdram, ctx, r, speed * s)) {
                stop(rdram, r);
                speed = 0.0f;
            }
        }
        if (speed > 0.0f) {
            const uint32_t heading = kiln::read16(rdram, r + kHeading);
            const float sine = sin_of(rdram, ctx, heading);
            const float cosine = cos_of(rdram, ctx, heading);
            // Sine goes to x and cosine to y, so heading 0 drives along +y.
            kiln::writef32(rdram, r + kX, kiln::readf32(rdram, r + kX) + sine * speed * s);
            kiln::writef32(rdram, r + kY, kiln::readf32(rdram, r + kY) + cosine * speed * s);
            // Queries work on the box, not on the record's position, so it must follow at once;
            // the contact check below then uses the new place.
            move_box(rdram, ctx, r);
        }
    } else if (static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, r + kStopped)) >=
               kRetryFrames) {
        // The wait is an unsigned difference read as signed, which stays right when the frame
        // counter wraps. A free way of 50 units just sets the start speed; movement begins with
        // the next update, after another probe. A blocked one restarts the wait.
        if (probe(rdram, ctx, r, 50.0f)) {
            kiln::writef32(rdram, r + kSpeed, kiln::readf32(rdram, kStartSpeed));
        } else {
            kiln::write32(rdram, r + kStopped, kiln::read32(rdram, kFrameCounter));
        }
    }
    call_at(rdram, ctx, kClass28Contacts, {r});
    kiln::StackFrame frame(ctx, 0x18);
    call_at(rdram, ctx, kRadarAddBlip,
            {static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, r + kX))),
             static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, r + kY))), kiln::read16(rdram, r + kHeading),
             kiln::read8(rdram, r + kArea), kiln::read8(rdram, r + kOwner), 0});
}

}  // namespace

// Has to run before a level's vehicles are spawned, for spawning adds to these counts without
// setting them.
[[gnu::noinline, gnu::noipa]] void class28_init(uint8_t* rdram, RegisterContext*) {
    for (uint32_t i = 0; i < kOwners; ++i) kiln::write8(rdram, kOwnerCounts + i, 0);
}

[[gnu::noinline, gnu::noipa]] void class28_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t position = kiln::arg_u32(ctx, 2);
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    const int32_t type = kiln::reads32(rdram, kGameType);
    if (!is_sequence(rdram) && type != 4 && type != 10) return;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, 68});
    // A full pool ends here, before the owner's count is raised; a count without a vehicle could
    // not fall back to 0.
    if (r == 0) return;
    // Pairs of a model index's offset in the placement and the record field for that model. The
    // index at 0x2 also shapes the box placed below.
    constexpr uint32_t kModels[][2] = {{0x2, kBody}, {0x4, kDebris},      {0x8, kBodyDamaged},
                                       {0xA, kPart}, {0xC, kPartDamaged}, {0xE, kUnlit}};
    for (const auto& m : kModels) {
        kiln::write32(
            rdram, r + m[1],
            call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, kiln::read16(rdram, placement + m[0])}));
    }
    copy_words(rdram, position, r + kX, 12);
    kiln::write16(rdram, r + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, r + kArea, static_cast<uint8_t>(area));
    const uint8_t owner = kiln::read8(rdram, kSlotTable + kiln::read8(rdram, placement + 1));
    kiln::write8(rdram, r + kOwner, owner);
    // The record is handed over with the box, so a query that hits the box can name this object;
    // the probe relies on that to recognise itself.
    const uint32_t box =
        call_at_u32(rdram, ctx, kCellEntityPlaceModel,
                    {level, position, heading, area, area_index, kiln::read16(rdram, placement + 2), kBoxKind, r});
    kiln::write16(rdram, r + kEntity, static_cast<uint16_t>(box));
    kiln::writef32(rdram, r + kSpeed, 0.0f);
    kiln::write32(rdram, r + kStopped, 0);
    kiln::writef32(rdram, r + kTopSpeed, static_cast<float>(kiln::read8(rdram, placement + 6)));
    const uint16_t points = call_at_u32(rdram, ctx, kGameTypeIn714) != 0 ? 50 : 250;
    kiln::write16(rdram, r + kHitPoints, points);
    kiln::write16(rdram, r + kStartHitPoints, points);
    // An owner without a tank is not counted, and destroy skips it by the same test, so the counts
    // stay balanced.
    if (owner < kOwners) kiln::write8(rdram, kOwnerCounts + owner, kiln::read8(rdram, kOwnerCounts + owner) + 1);
}

[[gnu::noinline, gnu::noipa]] void class28_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20 + kHitSize * kHitRoom);
    const uint32_t hits = frame.base() + 0x20;
    const uint16_t e = entity_of(rdram, r);
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    // 10000 exceeds the 50 or 250 points of a fresh vehicle, so such a contact destroys it
    // outright; the 0 names no tank, so nobody scores. The count is enough, the hits are not read.
    if ((call_at_u32(rdram, ctx, kCellCollideQuery, {e, kDeadlyKind, hits, 0, 1}) & 0xFFFF) != 0)
        damage(rdram, ctx, r, 10000, 0);
    // Also catches points lost to events since the last update.
    if (hp(rdram, r) <= 0) return destroy(rdram, ctx, r, result);
    // In this mode nothing here drives the vehicle: the box follows whatever heading and position
    // the record holds. Driving keeps the heading, so the normal path does not copy it.
    if (is_sequence(rdram)) {
        if (e != kNoEntity) kiln::write16(rdram, entity_at(e) + 0x24, kiln::read16(rdram, r + kHeading));
        return move_box(rdram, ctx, r);
    }
    drive(rdram, ctx, r);
}

// Returns 1 for a free way and 0 for a blocked one. It lays a box as wide and high as the vehicle
// in front of it, as long as the distance, and asks the objects found there whether they block.
[[gnu::noinline, gnu::noipa]] void class28_probe(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const float distance = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    // From the bottom up: outgoing arguments, where thirteen words need 52 of the 64 bytes, then
    // the hits, the 36-byte query and the 28-byte answer.
    kiln::StackFrame frame(ctx, 0x40 + kHitSize * kHitRoom + 36 + 28);
    const uint32_t hits = frame.base() + 0x40;
    const uint32_t query = hits + kHitSize * kHitRoom;
    const uint32_t answer = query + 36;
    const uint16_t e = entity_of(rdram, r);
    int32_t extent[5] = {0, 0, 0, 0, 0};  // across low and high, along, floor, top
    if (e != kNoEntity) {
        const uint32_t box = entity_at(e);
        extent[0] = kiln::reads16(rdram, box + 0x16);
        extent[1] = kiln::reads16(rdram, box + 0x18);
        extent[2] = kiln::reads16(rdram, box + 0x1C);
        extent[3] = kiln::reads16(rdram, box + 0x1E);
        extent[4] = kiln::reads16(rdram, box + 0x20);
    }
    // Along the heading the box runs from the vehicle's front to the front plus the distance: a
    // front at 40 and a distance of 50 cover 40 to 90. Without an own box the extents are 0 and it
    // starts at the vehicle's position.
    const uint32_t probe_box =
        call_at_u32(rdram, ctx, kCellEntityProbe,
                    {0, s16_word(kiln::trunc_w(kiln::readf32(rdram, r + kX))),
                     s16_word(kiln::trunc_w(kiln::readf32(rdram, r + kY))),
                     s16_word(kiln::trunc_w(kiln::readf32(rdram, r + kZ))), s16_word(extent[0]), s16_word(extent[1]),
                     s16_word(extent[2]), s16_word(extent[2] + kiln::trunc_w(distance)), s16_word(extent[3]),
                     s16_word(extent[4]), kiln::read16(rdram, r + kHeading), 0, kiln::read8(rdram, r + kArea)}) &
        0xFFFF;
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t n = call_at_u32(rdram, ctx, kCellCollideQuery, {probe_box, kProbeMask, hits, 0, 0}) & 0xFFFF;
    if (n == 0) return kiln::ret_u32(ctx, 1);
    for (uint32_t o = 0; o < 36; o += 4) kiln::write32(rdram, query + o, 0);
    kiln::write16(rdram, query + 0xC, kiln::read16(rdram, r + kHeading));
    for (uint32_t h = 0; h < n && h < kHitRoom; ++h) {
        const uint32_t other = kiln::read32(rdram, hits + kHitSize * h);
        // The probe box begins at the vehicle's own edge and may touch it, so its own record is
        // skipped. A hit without a record has nobody to ask and counts as blocked.
        if (other == r) continue;
        if (other == 0) return kiln::ret_u32(ctx, 0);
        copy_words(rdram, kAnswerTemplate, answer, 28);
        // A reply of 1 blocks. This class gives it from class28_shot_hit, so two such vehicles
        // stop for each other. The answer is reset before each question, so an old reply is not
        // read again.
        if (object_send_event(rdram, ctx, other, r, 0, query, answer) && kiln::read32(rdram, answer) == 1)
            return kiln::ret_u32(ctx, 0);
    }
    kiln::ret_u32(ctx, 1);
}

// Tells the objects touching the box that this vehicle is there, with event code 0. Data and
// answer address are both 0, so a receiver must cope with that; unlike the probe, no reply affects
// the driving.
[[gnu::noinline, gnu::noipa]] void class28_contacts(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20 + kHitSize * kHitRoom);
    const uint32_t hits = frame.base() + 0x20;
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t n =
        call_at_u32(rdram, ctx, kCellCollideQuery, {entity_of(rdram, r), kContactMask, hits, 0, 0}) & 0xFFFF;
    for (uint32_t h = 0; h < n && h < kHitRoom; ++h) {
        const uint32_t other = kiln::read32(rdram, hits + kHitSize * h);
        if (other != 0) object_send_event(rdram, ctx, other, r, 0, 0, 0);
    }
}

[[gnu::noinline, gnu::noipa]] void class28_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint16_t e = entity_of(rdram, r);
    if (e == kNoEntity) return;
    const uint32_t area = kiln::read8(rdram, r + kArea);
    const uint32_t views = call_at_u32(rdram, ctx, kViewsVisibleMaskShape, {e, area});
    if (views == 0) return;
    kiln::StackFrame frame(ctx, 0x30 + kMatrixRecordSize + 4 + 16 + 8);
    const uint32_t matrix = frame.base() + 0x30;
    const uint32_t tile = matrix + kMatrixRecordSize + 4;
    const uint32_t env = tile + 8;
    const uint32_t rgb = env + 8;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, r + kX});
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    const uint32_t heading = kiln::read16(rdram, r + kHeading);
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, r + kX), kiln::read32(rdram, r + kZ), kiln::read32(rdram, r + kY), heading});
    // The position projected on the heading, so the texture moves with the distance driven and
    // rests when the vehicle stands. At heading 0 this is simply y.
    const float along = sin_of(rdram, ctx, heading) * kiln::readf32(rdram, r + kX) +
                        cos_of(rdram, ctx, heading) * kiln::readf32(rdram, r + kY);
    const int32_t scroll = kiln::trunc_w(kiln::readf32(rdram, kScroll) * along);
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    if (is_sequence(rdram)) {
        call_at(rdram, ctx, kColorCodeRgb, {kiln::read16(rdram, r + kColourCode), rgb, rgb + 1, rgb + 2});
        red = kiln::read8(rdram, rgb);
        green = kiln::read8(rdram, rgb + 1);
        blue = kiln::read8(rdram, rgb + 2);
    } else if (const uint32_t tank = owner_tank(rdram, r); tank != 0) {
        red = kiln::read8(rdram, tank + tank::kColour);
        green = kiln::read8(rdram, tank + tank::kColour + 1);
        blue = kiln::read8(rdram, tank + tank::kColour + 2);
    }
    // The remainder keeps the scroll within a period of 64 and carries its sign; the mask folds it
    // into twelve bits: -70 % 64 = -6 becomes 0xFFA.
    kiln::write32(rdram, tile, kTileSize | (static_cast<uint32_t>(scroll % 64) & 0xFFF));
    kiln::write32(rdram, tile + 4, kTileSizeLow);
    kiln::write32(rdram, env, kEnvColor);
    kiln::write32(rdram, env + 4, red << 24 | green << 16 | blue << 8 | 0xFF);
    call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, r + kUnlit), 0, matrix, 0, 5, 0, views});
    // Integer half: out of 250 points, 126 still shows the intact models and 125 the damaged ones.
    // Body and part change together.
    const bool healthy = kiln::reads16(rdram, r + kStartHitPoints) / 2 < hp(rdram, r);
    call_at(rdram, ctx, kModelBuildViewLists,
            {kiln::read32(rdram, r + (healthy ? kBody : kBodyDamaged)), lights, matrix, 0, 0, views, env, 1});
    call_at(rdram, ctx, kModelBuildViewLists,
            {kiln::read32(rdram, r + (healthy ? kPart : kPartDamaged)), lights, matrix, 0, 0, views, tile, 1});
}

[[gnu::noinline, gnu::noipa]] void class28_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t data = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    switch (code) {
        case 0:
            call_at(rdram, ctx, kClass28ShotHit, {r, sender, data, answer});
            break;
        case 3:
            call_at(rdram, ctx, kClass28DamageEvent, {r, sender, data});
            break;
        case 4:
            // A question, not a hit: with a matching area the vehicle replies 2 and its position.
            // When a condition fails, the answer is left untouched.
            if (kiln::reads32(rdram, data + 4) == 0 && hp(rdram, r) != 0 &&
                kiln::read8(rdram, data) == kiln::read8(rdram, r + kArea) && answer != 0) {
                kiln::write8(rdram, answer, 2);
                kiln::write32(rdram, answer + 4, kiln::read32(rdram, r + kX));
                kiln::write32(rdram, answer + 8, kiln::read32(rdram, r + kY));
            }
            break;
        case 5:
            call_at(rdram, ctx, kClass28BlastHit, {r, sender, data, answer});
            break;
        default:
            break;
    }
}

[[gnu::noinline, gnu::noipa]] void class28_damage(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t amount = kiln::arg_u32(ctx, 1);
    const uint32_t attacker = kiln::arg_u32(ctx, 2);
    const int16_t before = hp(rdram, r);
    // Keeps debris, blast and points to a single time, since more events can arrive before the
    // next update removes the record.
    if (before <= 0) return;
    // Worked out in 16 bits: 250 - 10000 = -9750 stays negative. Just the low half of the amount
    // counts.
    const auto after = static_cast<int16_t>(static_cast<uint16_t>(before) - static_cast<uint16_t>(amount));
    kiln::write16(rdram, r + kHitPoints, static_cast<uint16_t>(after));
    if (after > 0) return;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t tank = owner_tank(rdram, r);
    uint32_t colour[3] = {0, 0, 0};
    if (tank != 0) {
        for (uint32_t i = 0; i < 3; ++i) colour[i] = kiln::read8(rdram, tank + tank::kColour + i);
    }
    const uint32_t heading = kiln::read16(rdram, r + kHeading);
    const uint32_t area = kiln::read8(rdram, r + kArea);
    call_at(rdram, ctx, kClass64SpawnRandom,
            {kiln::read32(rdram, r + kDebris), r + kX, heading, area, 0, 0, colour[0], colour[1], colour[2]});
    call_at(rdram, ctx, kEffectSpawn, {r + kX, heading, area, kiln::f32_bits(1.0f), kBlastEffect, 0});
    if (attacker != 0) call_at(rdram, ctx, kTankScoreAdd, {attacker, kDestroyPoints});
}

[[gnu::noinline, gnu::noipa]] void class28_shot_hit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t shot = kiln::arg_u32(ctx, 2);
    const uint32_t answer = kiln::arg_u32(ctx, 3);
    const uint32_t sender_class = kiln::read32(rdram, sender + obj::kClass);
    // These four sender classes do damage. For others, such as a probing vehicle of this class,
    // the data is not a shot and stays unread; they get the answer alone.
    if (sender_class == 11 || sender_class == 37 || sender_class == 38 || sender_class == 50) {
        const uint32_t shooter = kiln::read32(rdram, shot + 0x14);
        const uint32_t tank = owner_tank(rdram, r);
        // The message differs, the damage does not: a shot from the own side is reported to the
        // shooter instead of the owner, then costs points like one from another team.
        if (shooter != 0 && tank != 0 &&
            kiln::read32(rdram, shooter + tank::kTeam) == kiln::read32(rdram, tank + tank::kTeam)) {
            call_at(rdram, ctx, kPostMessageWithSfx, {shooter, kShotOwnSide});
        } else {
            warn_owner(rdram, ctx, r);
        }
        damage(rdram, ctx, r, kiln::read16(rdram, shot + 0x12), shooter);
    }
    answer_word(rdram, answer, 1);
}

[[gnu::noinline, gnu::noipa]] void class28_blast_hit(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t hit = kiln::arg_u32(ctx, 2);
    const uint32_t answer = kiln::arg_u32(ctx, 3);
    const auto dx = static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, r + kX) - kiln::readf32(rdram, hit)));
    const auto dy = static_cast<uint32_t>(kiln::trunc_w(kiln::readf32(rdram, r + kY) - kiln::readf32(rdram, hit + 4)));
    // Squares are compared, so no root is needed: dx 30 and dy 40 give 2500, and a squared radius
    // of 2400 plus 100 from the box just reaches. Unsigned products avoid undefined signed
    // overflow.
    const auto d2 = static_cast<int32_t>(dx * dx + dy * dy);
    const uint32_t radius2 = kiln::read32(rdram, hit + 8);
    const uint16_t e = entity_of(rdram, r);
    const int32_t reach = e != kNoEntity ? kiln::reads16(rdram, entity_at(e) + 0x22) : 0;
    if (d2 > static_cast<int32_t>(static_cast<uint32_t>(reach) + radius2)) return;
    const uint32_t amount = call_at_u32(rdram, ctx, kRampValue, {kiln::read32(rdram, hit + 0x14), radius2});
    damage(rdram, ctx, r, amount, tank_of_index(kiln::read32(rdram, hit + 0xC)));
    warn_owner(rdram, ctx, r);
    // Written for a blast that reached; one too far away leaves the answer as it was.
    if (answer != 0) kiln::write8(rdram, answer, 1);
}

[[gnu::noinline, gnu::noipa]] void class28_damage_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t data = kiln::arg_u32(ctx, 2);
    // The tank comes as an index here, where a shot carries the record's address, hence the
    // conversion.
    damage(rdram, ctx, r, kiln::read32(rdram, data + 0xC), tank_of_index(kiln::read32(rdram, data + 0x10)));
    warn_owner(rdram, ctx, r);
}

[[gnu::noinline, gnu::noipa]] void class28_match_bonus(uint8_t* rdram, RegisterContext* ctx) {
    int16_t at = kiln::reads16(rdram, kObjClassListHeads + 2 * kClass);
    // Links are 16-bit pool indices, ended by a negative one. The step count ends the walk should
    // the links form a loop.
    for (uint32_t n = 0; at >= 0 && static_cast<uint32_t>(at) < kObjRecords && n < kObjRecords; ++n) {
        const uint32_t r = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
        const uint32_t tank = owner_tank(rdram, r);
        // Paid per vehicle, so an owner with three left gets the points three times; a tank marked
        // as lost gets none.
        if (tank != 0 && kiln::read32(rdram, tank + tank::kOutcome) != kTeamLost)
            call_at(rdram, ctx, kTankScoreAdd, {tank, kSurvivorPoints});
        at = kiln::reads16(rdram, r + obj::kNext);
    }
}

}  // namespace game
