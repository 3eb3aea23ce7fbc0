/*
 * Runs the turret objects, whose state lives in pool records in the emulated memory. class16_spawn
 * checks the spot, allocates a record and fills it; class16_update then finds the world pose,
 * handles destruction, picks or drops a target, turns, raises or lowers the turret and fires, in
 * that order, since each step uses what the one before it left. A turret may stand alone or ride
 * on a parent, in which case its position and heading are relative and class16_world_pose asks the
 * parent for its matrix. class16_draw and class16_event work on the same record, and
 * vehicle_nearest_target offers the vehicle search to other callers.
 */
#include "objects/turret.hpp"

#include "game/routines.hpp"
#include "objects/object_pool.hpp"
#include "sound/helpers.hpp"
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

using namespace turret;

constexpr uint32_t kTurnBound = 0x80075C88;  // f32 2^31 of the image
// The heads are 16-bit record indexes, so 2 * 4 selects the list of class 4; -1 ends a list.
constexpr uint32_t kVehicleListHead = kObjClassListHeads + 2 * 4;
// While the game mode setting has this value, class16_update still removes destroyed turrets but
// does not aim, move or fire.
constexpr uint32_t kStopsTurrets = 10;
constexpr uint32_t kSpotKinds = 0xE4550F;
// Game image data.
constexpr uint32_t kNearestStart = 0x80075C60;
constexpr uint32_t kSpawnBottom = 0x80075C64;
constexpr uint32_t kSpawnLeastTop = 0x80075C68;
constexpr uint32_t kIdleRange = 0x80075C78;
constexpr uint32_t kIdleStart = 0x80075C7C;
constexpr uint32_t kTrackRange = 0x80075C80;
constexpr uint32_t kTrackStart = 0x80075C84;
constexpr uint32_t kRiseBottom = 0x80075C8C;
constexpr uint32_t kRiseLeastTop = 0x80075C90;
constexpr uint32_t kRaiseDivisor = 0x80075CD8;
// Vehicle record fields.
constexpr uint32_t kVehArea = 0x94;
constexpr uint32_t kVehSlot = 0x98;
constexpr uint32_t kVehTargetX = 0x150;
constexpr uint32_t kVehTargetY = 0x154;
constexpr uint32_t kVehTank = 0x1D0;
constexpr uint32_t kVehFlags = 0x1E0;
// Headings are 16 bits with 65536 to the full turn, so this is about 30 degrees.
constexpr uint32_t kSpinStep = 0x1556;

uint32_t type_of(const uint8_t* rdram, uint32_t record) { return type_at(kiln::read8(rdram, record + kType)); }
uint32_t owner_of(const uint8_t* rdram, uint32_t record) { return tank_record(kiln::read8(rdram, record + kOwner)); }
uint16_t entity_of(const uint8_t* rdram, uint32_t record) { return kiln::read16(rdram, record + kEntity); }
uint32_t frame_now(const uint8_t* rdram) { return kiln::read32(rdram, kFrameCounter); }
int32_t since(const uint8_t* rdram, uint32_t record, uint32_t field) {
    // The difference is taken unsigned and then read as signed, so stamps before frame 0 work: at
    // frame 5 a stamp of -1000 gives 1005.
    return static_cast<int32_t>(frame_now(rdram) - kiln::read32(rdram, record + field));
}
// The type holds an index, not an address; the table behind it has one 4-byte model pointer per
// index.
uint32_t model_of(const uint8_t* rdram, uint32_t type, uint32_t field) {
    return kiln::read32(rdram, kModelTable + 4 * kiln::read32(rdram, type + field));
}

bool parent_gone(const uint8_t* rdram, uint32_t record) {
    const uint32_t parent = kiln::read32(rdram, record + kParent);
    // A serial of 0 marks a freed record, so a turret whose parent has gone must not send it
    // events any more.
    return parent != 0 && kiln::read32(rdram, parent + obj::kSerial) == 0;
}

// The team record of a vehicle's tank; vehicles without a tank record share the team 0.
uint32_t vehicle_team(const uint8_t* rdram, uint32_t vehicle) {
    const uint32_t tank = kiln::read32(rdram, vehicle + kVehTank);
    return tank == 0 ? 0 : kiln::read32(rdram, tank + tank::kTeam);
}

// Distances are squared throughout, so `start` is a squared limit as well: a vehicle at or beyond
// it is not found, however large the range the caller tests afterwards.
struct Search {
    uint32_t point;  // x, y
    uint32_t area;
    uint32_t skip_team;
    float start;
    uint32_t slot_mask;  // vehicles whose slot bit is set are skipped
};

// The nearest vehicle of the area in play and not of the skipped team; `best` holds its squared
// distance (the start distance when none is nearer). Ties keep the vehicle met first.
uint32_t nearest_vehicle(uint8_t* rdram, RegisterContext* ctx, const Search& s, float& best) {
    best = s.start;
    uint32_t kept = 0;
    const float x = kiln::readf32(rdram, s.point), y = kiln::readf32(rdram, s.point + 4);
    for (int16_t at = kiln::reads16(rdram, kVehicleListHead); at != -1;) {
        const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
        // The link is read before the filters, so each `continue` below already stands on the next
        // record.
        at = kiln::reads16(rdram, record + obj::kNext);
        const uint32_t v = kiln::read32(rdram, record + 0xC);
        if (v == 0 || kiln::read8(rdram, v + kVehArea) != s.area) continue;
        if (vehicle_team(rdram, v) == s.skip_team) continue;
        // A mask of 0b101 skips slots 0 and 2, and 0 skips none. The slot is cut to 5 bits to keep
        // the shift within 32.
        if (s.slot_mask != 0 && ((s.slot_mask >> (kiln::read32(rdram, v + kVehSlot) & 31)) & 1) != 0) continue;
        // An answer of 0 passes the vehicle over. The call comes after the plain field checks, so
        // it is made just for vehicles that are still candidates.
        if (call_at_u32(rdram, ctx, kObjectRecentlyHit, {v}) == 0) continue;
        const float dx = kiln::readf32(rdram, v + kVehTargetX) - x;
        const float dy = kiln::readf32(rdram, v + kVehTargetY) - y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            kept = v;
        }
    }
    return kept;
}

// Finds the nearest vehicle first and tests the range last, which is enough: if the nearest is out
// of range, so are the others. Returns 0 when there is none, and a vehicle exactly at the range
// does not count.
uint32_t turret_search(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t pos, uint32_t area,
                       uint32_t range_at, uint32_t start_at) {
    const auto dd = static_cast<int32_t>(kiln::read32(rdram, kDrawDistance));
    // Multiplied as unsigned because a signed product would overflow from 46341 up, which C++
    // leaves undefined; the wrapped bits are then read as signed.
    const float square =
        static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(dd) * static_cast<uint32_t>(dd)));
    int32_t range = kiln::trunc_w(kiln::readf32(rdram, range_at) * square);
    // The range is squared, so a third of it shortens the reach by the square root of 3. With a
    // draw distance of 1000 and a factor of 0.5 the range is 500000, a reach of 707; type 1 gets
    // 166666, a reach of 408.
    if (kiln::read8(rdram, record + kType) == 1) range /= 3;
    float best = 0.0f;
    const Search s{pos, area, team_of(rdram, owner_of(rdram, record)), kiln::readf32(rdram, start_at), 0};
    const uint32_t kept = nearest_vehicle(rdram, ctx, s, best);
    return kept != 0 && static_cast<float>(range) > best ? kept : 0;
}

// The first word of a vehicle leads to its pool record, and the serial found there is kept with
// the target. class16_update compares it later, so a vehicle that was freed or replaced in the
// same memory is not followed.
void take_target(uint8_t* rdram, uint32_t record, uint32_t vehicle) {
    kiln::write32(rdram, record + kTarget, vehicle);
    kiln::write32(rdram, record + kTargetSerial, kiln::read32(rdram, kiln::read32(rdram, vehicle) + obj::kSerial));
}

uint16_t heading_to(uint8_t* rdram, RegisterContext* ctx, uint32_t pos, uint32_t vehicle) {
    return static_cast<uint16_t>(call_at_u32(rdram, ctx, kPointHeading, {pos, vehicle + kVehTargetX}));
}

// Turns by at most one step towards `aim` and then back inside the traverse. `heading_at` is the
// caller's world heading and is changed along with the record's own, so the firing check later in
// the same update sees the turned barrel.
void turn(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t heading_at, uint16_t aim, uint32_t scratch) {
    const uint32_t type = type_of(rdram, record);
    const float factor = strength(rdram, owner_of(rdram, record));
    uint32_t step = float_to_unsigned_at(
        rdram, static_cast<float>(kiln::read16(rdram, type + kTurnRate)) * kiln::readf32(rdram, kFrameStep) * factor,
        kTurnBound);
    if (kiln::read8(rdram, record + kAim) == kConfused) step *= 3;
    step &= 0xFFFF;
    const uint16_t h = kiln::read16(rdram, heading_at);
    // Both ways round are measured modulo 65536 and the shorter one is taken. From 0xFF00 to
    // 0x0100 ahead is 0x200 and back is 0xFE00, so the turret crosses 0 instead of going all the
    // way round. Equal ways go back.
    const uint32_t ahead = static_cast<uint16_t>(aim - h);
    const uint32_t back = static_cast<uint16_t>(h - aim);
    int32_t move = ahead < back ? static_cast<int32_t>(ahead < step ? ahead : step)
                                : -static_cast<int32_t>(back < step ? back : step);
    // The two headings differ by the parent's heading, so they are moved by the same amount
    // instead of one being copied to the other.
    auto shift = [&](int32_t by) {
        kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(kiln::read16(rdram, record + kHeading) + by));
        kiln::write16(rdram, heading_at, static_cast<uint16_t>(kiln::read16(rdram, heading_at) + by));
    };
    shift(move);
    const uint32_t limit = kiln::read16(rdram, type + kTraverse);
    // A traverse of 0 means no limit.
    if (limit == 0) return;
    // The call returns the side and leaves the size of the difference in `scratch`. The limit is
    // measured from the base heading: at a limit of 0x2000 and a difference of 0x2300, the turret
    // is pushed back by 0x300.
    const auto dir = static_cast<int32_t>(
        call_at_u32(rdram, ctx, kAngleDiffDir,
                    {kiln::read16(rdram, record + kBaseHeading), kiln::read16(rdram, record + kHeading), scratch}));
    const uint32_t diff = kiln::read16(rdram, scratch);
    if (diff <= limit) return;
    const auto over = static_cast<int32_t>(diff - limit);
    shift(dir == 1 ? -over : over);
}

}  // namespace

namespace turret {

uint32_t tank_record(uint32_t index) { return index < kTankRecords ? kTankTable + kTankSize * index : 0; }
float strength(const uint8_t* rdram, uint32_t tank) {
    return tank == 0 ? 1.0f : kiln::readf32(rdram, tank + tank::kStrengthFactor);
}

// Places a square footprint around the position and returns its entity index from the low 16 bits
// of the answer. The entity reaches from `bottom` below the position to the type's height above
// it, but a top that is not above `least` is replaced by 70.
uint32_t place_footprint(uint8_t* rdram, RegisterContext* ctx, uint32_t owner, uint32_t type, uint32_t position,
                         uint32_t heading, uint32_t area, float bottom, float least, uint32_t kind) {
    const auto h = static_cast<int16_t>(kiln::read32(rdram, type + kFootprint));
    const float z = kiln::readf32(rdram, position + 8);
    const float top = z + kiln::readf32(rdram, type + kHeight);
    const uint32_t top_word = top > least ? s16_word(kiln::trunc_w(top)) : 70;
    // The half size is widened with its sign before it is passed, so the negative corner arrives
    // as a proper 32-bit word.
    const auto r = static_cast<uint32_t>(static_cast<int32_t>(h));
    const auto minus_r = static_cast<uint32_t>(-static_cast<int32_t>(h));
    return call_at_u32(rdram, ctx, kCellEntityPlace,
                       {owner, s16_word(kiln::trunc_w(kiln::readf32(rdram, position))),
                        s16_word(kiln::trunc_w(kiln::readf32(rdram, position + 4))), 0, minus_r, r, minus_r, r,
                        s16_word(kiln::trunc_w(z - bottom)), top_word, heading & 0xFFFF, kind, area & 0xFF}) &
           0xFFFF;
}

}  // namespace turret

// Answers 1 when a turret of this type could stand at the point: the point must lie in the area,
// and a probe of the footprint must meet nothing of the listed kinds. The area is asked first, so
// no probe is made outside it.
[[gnu::noinline, gnu::noipa]] void class16_spot_free(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t type = type_at(kiln::arg_u32(ctx, 0) & 0xFF);
    const uint32_t point = kiln::arg_u32(ctx, 1);
    const uint32_t heading = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t area = kiln::arg_u32(ctx, 3) & 0xFF;
    // The first 0x38 bytes are for outgoing arguments, of which the probe call needs 13 words or
    // 0x34 bytes; the contact buffer lies above them and is not overwritten.
    kiln::StackFrame frame(ctx, 0x38 + kContactSize * kContactRoom);
    const uint32_t contacts = frame.base() + 0x38;
    // The two floats also use up the first two integer slots by the calling convention, so the
    // area goes in the third, behind two zeros.
    ctx->f12.fl = kiln::readf32(rdram, point);
    ctx->f14.fl = kiln::readf32(rdram, point + 4);
    if (call_at_u32(rdram, ctx, kAreaContainsPoint, {0, 0, area}) == 0) return kiln::ret_u32(ctx, 0);
    const auto h = static_cast<int16_t>(kiln::read32(rdram, type + kFootprint));
    const auto r = static_cast<uint32_t>(static_cast<int32_t>(h));
    const auto minus_r = static_cast<uint32_t>(-static_cast<int32_t>(h));
    const uint32_t probe = call_at_u32(rdram, ctx, kCellEntityProbe,
                                       {0, s16_word(kiln::trunc_w(kiln::readf32(rdram, point))),
                                        s16_word(kiln::trunc_w(kiln::readf32(rdram, point + 4))), 0, minus_r, r,
                                        minus_r, r, 0, 0, heading, 0, area}) &
                           0xFFFF;
    // The probe carries 0 as both bottom and top, so the height test flag is cleared before the
    // query runs.
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t found = call_at_u32(rdram, ctx, kCellCollideQuery, {probe, kSpotKinds, contacts, 0, 1}) & 0xFFFF;
    kiln::ret_u32(ctx, found == 0 ? 1 : 0);
}

// Returns the new record, or 0 when the spot is taken or the pool has no room; both are decided
// before anything is placed, so there is nothing to undo.
[[gnu::noinline, gnu::noipa]] void class16_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t type_index = kiln::arg_u32(ctx, 0) & 0xFF;
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const uint32_t base = kiln::arg_u32(ctx, 2) & 0xFFFF;
    const uint32_t offset = kiln::arg_u32(ctx, 3) & 0xFFFF;
    // Stack arguments are read here, before the frame below moves the stack pointer they are found
    // through.
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t owner = kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t parent = kiln::stack_arg_u32(rdram, ctx, 6);
    kiln::StackFrame frame(ctx, 0x40);
    // The sum wraps like any heading: base 0xF000 and offset 0x2000 give 0x1000. The base is
    // stored separately, as the traverse and the lowered pose refer to it.
    const uint32_t heading = (base + offset) & 0xFFFF;
    // A turret with a parent skips the test, because its position is relative to the parent and
    // not a place in the area.
    if (parent == 0 && call_at_u32(rdram, ctx, kClass16SpotFree, {type_index, position, heading, area}) == 0)
        return kiln::ret_u32(ctx, 0);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kRecordSize});
    if (record == 0) return kiln::ret_u32(ctx, 0);
    const uint32_t type = type_at(type_index);
    kiln::write16(rdram, record + kHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, record + kType, static_cast<uint8_t>(type_index));
    // A type with a number of shots per deployment hides between bursts, so it starts lowered and
    // without an entity. The others are up from the start, are solid at once and stay in kFixed.
    if (kiln::read32(rdram, type + kShotsPerDeploy) != 0) {
        kiln::write8(rdram, record + kDeploy, kRetracted);
        kiln::write16(rdram, record + kEntity, kNoEntityIndex);
        kiln::write8(rdram, record + kRaise, 0);
    } else {
        kiln::write8(rdram, record + kDeploy, kFixed);
        kiln::write8(rdram, record + kRaise, 255);
        const uint32_t kind = type_index == 3 ? 0x400000 : 0x1000;
        const uint32_t entity =
            place_footprint(rdram, ctx, record, type, position, heading, area, kiln::readf32(rdram, kSpawnBottom),
                            kiln::readf32(rdram, kSpawnLeastTop), kind);
        kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
    }
    kiln::write8(rdram, record + kAim, kIdle);
    // With stamps at -1000, waits shorter than 1000 frames count as over even at frame 0, so a new
    // turret need not sit out a fire interval or a retract wait.
    const auto long_ago = static_cast<uint32_t>(-1000);
    kiln::write32(rdram, record + kLastShot, long_ago);
    kiln::write32(rdram, record + kConfusedUntil, long_ago);
    kiln::write32(rdram, record + kLoweredAt, long_ago);
    kiln::write16(rdram, record + kBaseHeading, static_cast<uint16_t>(base));
    kiln::write32(rdram, record + kTarget, 0);
    copy_words(rdram, position, record + kX, 12);
    kiln::write8(rdram, record + kOwner, static_cast<uint8_t>(owner));
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write8(rdram, record + kLineClear, 0);
    kiln::write8(rdram, record + kFlags, 0);
    kiln::write32(rdram, record + kParent, parent);
    kiln::write32(rdram, record + kHitPoints, kiln::read32(rdram, type + kStartHitPoints));
    kiln::ret_u32(ctx, record);
}

// Writes the turret's world position, heading and area. With a parent this is more than a read: it
// also updates the record's area and carries the entity along, and class16_draw triggers that just
// as class16_update does.
[[gnu::noinline, gnu::noipa]] void class16_world_pose(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    const uint32_t out_heading = kiln::arg_u32(ctx, 2);
    const uint32_t out_area = kiln::arg_u32(ctx, 3);
    const uint32_t parent = kiln::read32(rdram, record + kParent);
    if (parent == 0) {
        copy_words(rdram, record + kX, out, 12);
        kiln::write16(rdram, out_heading, kiln::read16(rdram, record + kHeading));
        kiln::write8(rdram, out_area, kiln::read8(rdram, record + kArea));
        return;
    }
    kiln::StackFrame frame(ctx, 0x20 + 0x50);
    const uint32_t block = frame.base() + 0x20;
    const uint32_t matrix = block + 0x08;
    // The identity matrix and the zeros are what remains if the parent does not fill in the block;
    // the turret's own position would then pass through unchanged. The area byte lies right after
    // the 0x40 byte matrix.
    kiln::write32(rdram, block, 0);
    kiln::write32(rdram, block + 4, 0);
    call_at(rdram, ctx, kMtx4Identity, {matrix});
    kiln::write8(rdram, block + 0x48, 0);
    object_send_event(rdram, ctx, parent, record, 1, block, matrix);
    const uint8_t area = kiln::read8(rdram, block + 0x48);
    const uint16_t entity = entity_of(rdram, record);
    // The cell is changed before the entity is moved, so the new position is applied in the new
    // area. Without an entity just the record is updated.
    if (area != kiln::read8(rdram, record + kArea)) {
        kiln::write8(rdram, record + kArea, area);
        if (entity != kNoEntityIndex) call_at(rdram, ctx, kCellEntitySetCell, {entity, area});
    }
    call_at(rdram, ctx, kMtx4TransformPoint, {matrix, record + kX, out});
    if (entity != kNoEntityIndex)
        call_at(rdram, ctx, kCellEntityMoveTo,
                {entity, s16_word(kiln::trunc_w(kiln::readf32(rdram, out))),
                 s16_word(kiln::trunc_w(kiln::readf32(rdram, out + 4)))});
    // The arc cosine covers half a turn, and the sign of the other matrix element picks the half:
    // a cosine of 0 gives 0x4000, or 0xC000 when that element is negative. The turret's own
    // heading is added on top, modulo 65536.
    ctx->f12.fl = kiln::readf32(rdram, matrix + 0x28);
    uint32_t heading = call_at_u32(rdram, ctx, kAcosAngle);
    if (kiln::readf32(rdram, matrix + 0x20) < 0.0f) heading = 0u - heading;
    kiln::write16(rdram, out_heading, static_cast<uint16_t>(heading + kiln::read16(rdram, record + kHeading)));
    kiln::write8(rdram, out_area, area);
}

// Sets the result word to 1 when the turret is to go and leaves it alone otherwise; the pool
// record itself is not freed here.
[[gnu::noinline, gnu::noipa]] void class16_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x58);
    // The locals start at 0x38 because place_footprint makes its call from this frame, and its 13
    // arguments take 0x34 bytes.
    const uint32_t pos = frame.base() + 0x38;
    const uint32_t heading_at = frame.base() + 0x44;
    const uint32_t area_at = frame.base() + 0x48;
    const uint32_t scratch = frame.base() + 0x4C;
    const uint32_t type = type_of(rdram, record);
    auto remove = [&] {
        const uint16_t entity = entity_of(rdram, record);
        if (entity != kNoEntityIndex) call_at(rdram, ctx, kCellEntityFree, {entity});
        kiln::write32(rdram, result, 1);
    };
    // Tested before the pose is asked for, since that sends an event to the parent, which must
    // still exist.
    if (kiln::read8(rdram, record + kAim) == kRemove || parent_gone(rdram, record)) return remove();
    call_at(rdram, ctx, kClass16WorldPose, {record, pos, heading_at, area_at});
    const uint32_t area = kiln::read8(rdram, area_at);
    if (kiln::reads32(rdram, record + kHitPoints) <= 0) {
        // Sound and debris belong to the first destruction; a turret already flagged as wrecked
        // goes without them.
        if ((kiln::read8(rdram, record + kFlags) & kFlagWrecked) == 0) {
            call_at(rdram, ctx, kSfxPlayAt,
                    {8, kiln::read32(rdram, pos), kiln::read32(rdram, pos + 4), kiln::f32_bits(1.0f), area});
            const uint32_t owner = owner_of(rdram, record);
            const uint32_t colour = owner == 0 ? 0 : owner + tank::kColour;
            // Without an owner the debris gets colour 0, as there is no tank record to read the
            // bytes from.
            auto byte = [&](uint32_t i) { return colour == 0 ? 0u : kiln::read8(rdram, colour + i); };
            call_at(rdram, ctx, kClass64SpawnRandom,
                    {model_of(rdram, type, kBodyModel), pos, kiln::read16(rdram, heading_at), area, 0, 0, byte(0),
                     byte(1), byte(2)});
        }
        return remove();
    }
    if (kiln::read32(rdram, kGameModeSetting) == kStopsTurrets) return;
    const uint8_t countdown = kiln::read8(rdram, record + kLineCountdown);
    if (countdown != 0) kiln::write8(rdram, record + kLineCountdown, static_cast<uint8_t>(countdown - 1));

    bool aiming = false;
    uint16_t aim = 0;
    switch (kiln::read8(rdram, record + kAim)) {
        case kTracking: {
            // On average one update in 16 searches again, and the others just check the target
            // held. The draw is made on each update in this state, so it also advances the shared
            // generator.
            if ((random_word(rdram, ctx) & 0xF) == 0) {
                const uint32_t found = turret_search(rdram, ctx, record, pos, area, kTrackRange, kTrackStart);
                if (found == 0) {
                    kiln::write8(rdram, record + kAim, kIdle);
                    kiln::write32(rdram, record + kTarget, 0);
                    break;
                }
                // A countdown begun for the old target must not carry over to the new one.
                if (found != kiln::read32(rdram, record + kTarget)) kiln::write8(rdram, record + kLineCountdown, 0);
                take_target(rdram, record, found);
            } else {
                const uint32_t target = kiln::read32(rdram, record + kTarget);
                // The vehicle must still have its flag bit 0 set and the serial noted by
                // take_target. Otherwise the turret goes idle and `aiming` stays false, so it
                // neither turns nor fires in this update.
                const bool valid = target != 0 && (kiln::read32(rdram, target + kVehFlags) & 1) != 0 &&
                                   kiln::read32(rdram, kiln::read32(rdram, target) + obj::kSerial) ==
                                       kiln::read32(rdram, record + kTargetSerial);
                if (!valid) {
                    kiln::write8(rdram, record + kAim, kIdle);
                    break;
                }
            }
            aiming = true;
            aim = heading_to(rdram, ctx, pos, kiln::read32(rdram, record + kTarget));
            break;
        }
        case kIdle: {
            if ((random_word(rdram, ctx) & 0xF) != 0) break;
            const uint32_t found = turret_search(rdram, ctx, record, pos, area, kIdleRange, kIdleStart);
            if (found == 0) {
                kiln::write32(rdram, record + kTarget, 0);
                break;
            }
            take_target(rdram, record, found);
            // `aiming` stays false here, so turning towards the new target begins with the next
            // update.
            kiln::write8(rdram, record + kAim, kTracking);
            kiln::write8(rdram, record + kLineCountdown, 0);
            break;
        }
        case kConfused:
            aiming = true;
            // The aim is set anew from the current heading each time, so it keeps running ahead
            // and the turret spins. When the time is up the state becomes idle before turn() reads
            // it, so this last step is no longer tripled.
            aim = static_cast<uint16_t>(kiln::read16(rdram, heading_at) + kSpinStep);
            if (kiln::reads32(rdram, record + kConfusedUntil) < static_cast<int32_t>(frame_now(rdram)))
                kiln::write8(rdram, record + kAim, kIdle);
            break;
        default:
            break;
    }
    if (aiming) turn(rdram, ctx, record, heading_at, aim, scratch);

    const float raise_step =
        kiln::readf32(rdram, kFrameStep) * static_cast<float>(kiln::reads32(rdram, type + kRaiseSpeed));
    // Read after the switch above, so a target won or lost in this update already decides whether
    // the turret goes up or down.
    const uint8_t aim_state = kiln::read8(rdram, record + kAim);
    switch (kiln::read8(rdram, record + kDeploy)) {
        case kRaised:
            if (kiln::read8(rdram, record + kShotsLeft) == 0 || aim_state == kIdle || aim_state == kConfused) {
                kiln::write8(rdram, record + kDeploy, kLowering);
                // The retract wait is measured from the start of the lowering, so the time spent
                // going down counts towards it.
                kiln::write32(rdram, record + kLoweredAt, frame_now(rdram));
            }
            break;
        case kLowering: {
            const int32_t v = kiln::trunc_w(static_cast<float>(kiln::read8(rdram, record + kRaise)) - raise_step);
            if (v < 1) {
                kiln::write8(rdram, record + kRaise, 0);
                kiln::write8(rdram, record + kDeploy, kRetracted);
                // The entity is kept until the turret is fully down, so it stays solid while it
                // sinks.
                call_at(rdram, ctx, kCellEntityFree, {entity_of(rdram, record)});
                kiln::write16(rdram, record + kEntity, kNoEntityIndex);
            } else {
                kiln::write8(rdram, record + kRaise, static_cast<uint8_t>(v));
            }
            break;
        }
        case kRising: {
            const int32_t v = kiln::trunc_w(static_cast<float>(kiln::read8(rdram, record + kRaise)) + raise_step);
            if (v < 255) {
                kiln::write8(rdram, record + kRaise, static_cast<uint8_t>(v));
            } else {
                kiln::write8(rdram, record + kRaise, 255);
                kiln::write8(rdram, record + kDeploy, kRaised);
                const uint32_t extra = random_word(rdram, ctx) & 3;
                // The draw adds 0 to 3 and one is taken off, so a type with 4 shots per deployment
                // gets 3 to 6.
                kiln::write8(rdram, record + kShotsLeft,
                             static_cast<uint8_t>(kiln::read32(rdram, type + kShotsPerDeploy) + extra - 1));
            }
            break;
        }
        case kRetracted: {
            if (aim_state == kIdle) break;
            // The wait holds back a tracking turret but not a confused one, and an idle one has
            // already left above.
            if (aim_state == kTracking && since(rdram, record, kLoweredAt) <= kiln::reads32(rdram, type + kRetractWait))
                break;
            // One chance in 8 on each update, which spreads the moments at which waiting turrets
            // come up.
            if ((random_word(rdram, ctx) & 7) != 0) break;
            const uint32_t base = kiln::read16(rdram, record + kBaseHeading);
            // Something may have moved onto the spot while no entity held it, so it is probed
            // again. If it is taken, the turret stays down and tries again in a later update.
            if (call_at_u32(rdram, ctx, kClass16SpotFree,
                            {kiln::read8(rdram, record + kType), record + kX, base, area}) == 0)
                break;
            call_at(rdram, ctx, kSfxPlayAt,
                    {23, kiln::read32(rdram, pos), kiln::read32(rdram, pos + 4), kiln::f32_bits(1.0f), area});
            kiln::write8(rdram, record + kDeploy, kRising);
            // The footprint is made at the start of the rise, so nothing can settle there while
            // the turret comes up.
            const uint32_t entity =
                place_footprint(rdram, ctx, record, type, record + kX, base, area, kiln::readf32(rdram, kRiseBottom),
                                kiln::readf32(rdram, kRiseLeastTop), 0x1000);
            kiln::write16(rdram, record + kEntity, static_cast<uint16_t>(entity));
            break;
        }
        default:
            break;
    }

    const uint8_t deploy = kiln::read8(rdram, record + kDeploy);
    if ((deploy != kFixed && deploy != kRaised) || !aiming) return;
    const uint16_t h = kiln::read16(rdram, heading_at);
    // The upper bits are clear for a difference of up to 0x1FF, so the barrel must be within 512
    // of 65536, about 2.8 degrees, of the aim.
    if ((call_at_u32(rdram, ctx, kAngleAbsDiff, {aim, h}) & 0xFE00) != 0) return;
    if (kiln::read32(rdram, record + kTarget) == 0) return;
    const float factor = strength(rdram, owner_of(rdram, record));
    // Strength shortens the pause: an interval of 30 at a factor of 1.5 becomes 20. The comparison
    // below is strict, so the shot comes at 21 frames or later.
    const int32_t interval = kiln::trunc_w(static_cast<float>(kiln::reads32(rdram, type + kFireInterval)) / factor);
    if (since(rdram, record, kLastShot) > interval) call_at(rdram, ctx, kClass16Fire, {record, pos, h, area});
}

[[gnu::noinline, gnu::noipa]] void class16_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t parent = kiln::read32(rdram, record + kParent);
    // A turret whose parent is freed has no pose to ask for, and one mounted on a class 4 object
    // is not drawn here.
    if (parent != 0 &&
        (kiln::read32(rdram, parent + obj::kSerial) == 0 || kiln::read32(rdram, parent + obj::kClass) == 4))
        return;
    kiln::StackFrame frame(ctx, 0x30 + 0x60);
    const uint32_t pos = frame.base() + 0x20;
    const uint32_t heading_at = pos + 0xC;
    const uint32_t area_at = pos + 0x10;
    const uint32_t colour = pos + 0x18;
    const uint32_t matrix = frame.base() + 0x48;
    call_at(rdram, ctx, kClass16WorldPose, {record, pos, heading_at, area_at});
    const uint32_t area = kiln::read8(rdram, area_at);
    const uint32_t type = type_of(rdram, record);
    const auto footprint = static_cast<float>(kiln::reads32(rdram, type + kFootprint));
    const uint32_t mask =
        visible_mask(rdram, ctx, kiln::readf32(rdram, pos), kiln::readf32(rdram, pos + 4), footprint, area);
    // Returns before any lists are built when no view sees a sphere of the footprint's size around
    // the turret.
    if (mask == 0) return;
    const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, pos});
    const uint32_t owner = owner_of(rdram, record);
    uint32_t rgb = 0;
    if (owner != 0) {
        rgb = kiln::read8(rdram, owner + tank::kColour) << 24 | kiln::read8(rdram, owner + tank::kColour + 1) << 16 |
              kiln::read8(rdram, owner + tank::kColour + 2) << 8;
    }
    kiln::write32(rdram, colour, 0xFB000000);
    // Red, green and blue go from the top byte down with 255 in the lowest: 0x10, 0x20, 0x30
    // become 0x102030FF. Without an owner the word is 0xFF.
    kiln::write32(rdram, colour + 4, rgb | 0xFF);
    copy_words(rdram, turret::kTurretMatrixTemplate, matrix, kMatrixRecordSize);
    const uint32_t raise = kiln::read8(rdram, record + kRaise);
    const float z = kiln::readf32(rdram, pos + 8);
    const float height = kiln::readf32(rdram, type + kHeight);
    const uint32_t base = kiln::read16(rdram, record + kBaseHeading);
    float drawn_z = z;
    uint32_t heading = kiln::read16(rdram, heading_at);
    // Fully lowered, the model sits its own height below the position and faces the base heading;
    // fully raised, it keeps the world pose.
    if (raise == 0) {
        drawn_z = z - height;
        heading = base;
    } else if (raise < 255) {
        // Height and heading are blended by the same raise value, so the turret unwinds from its
        // base heading as it comes up. With base 0x1000, heading 0x3000 and raise 51, the turn is
        // 8192 * 51 / 255 = 1638, taken the shorter way round through the signed 16 bits.
        drawn_z = z + static_cast<float>(raise) / kiln::readf32(rdram, kRaiseDivisor) * height - height;
        const auto way = static_cast<int16_t>(kiln::read16(rdram, record + kHeading) - base);
        heading =
            (base + static_cast<uint32_t>(static_cast<int32_t>(way) * static_cast<int32_t>(raise) / 255)) & 0xFFFF;
    }
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {matrix, kiln::read32(rdram, pos), kiln::f32_bits(drawn_z), kiln::read32(rdram, pos + 4), heading});
    auto draw = [&](uint32_t model) {
        call_at(rdram, ctx, kModelBuildViewLists, {model, lights, matrix, 0, 0, mask & 0xFF, colour, 1});
    };
    draw(model_of(rdram, type, kBodyModel));
    // The top part is left out while the turret is down.
    if (raise == 0) return;
    // This value in the type's top field is a marker and not a model index: the two real indexes
    // are then read from their own fields.
    if (kiln::read32(rdram, type + kTopModel) == kTwoTops) {
        draw(model_of(rdram, type, kTopModelA));
        draw(model_of(rdram, type, kTopModelB));
    } else {
        draw(model_of(rdram, type, kTopModel));
    }
}

// Answers hits, blasts and position queries from other objects. A wrecked turret ignores them all
// and leaves the answer word as it was.
[[gnu::noinline, gnu::noipa]] void class16_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t block = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    if ((kiln::read8(rdram, record + kFlags) & kFlagWrecked) != 0) return;
    kiln::StackFrame frame(ctx, 0x20);
    switch (code) {
        case 0: {
            // A sender that wants no answer passes 0 for its word, as the other classes allow.
            const uint32_t sender_class = kiln::read32(rdram, sender + obj::kClass);
            // Both groups are answered with 1, but these two classes do no damage. A sender of
            // another class gets no answer.
            if (sender_class == 4 || sender_class == 28) {
                if (answer != 0) kiln::write32(rdram, answer, 1);
            } else if (sender_class == 11 || sender_class == 35 || sender_class == 37 || sender_class == 38 ||
                       sender_class == 50) {
                if (answer != 0) kiln::write32(rdram, answer, 1);
                call_at(rdram, ctx, kClass16HitDamage,
                        {record, kiln::read32(rdram, block + 0x10), kiln::read32(rdram, block + 0x14)});
            }
            break;
        }
        case 3:
            call_at(rdram, ctx, kClass16BlastDamage, {record, sender, block});
            break;
        case 4:
            // Reports the position to a sender in the same area. A mounted turret stays out, since
            // its stored x and y are relative to the parent and would be wrong as world
            // coordinates.
            if (answer != 0 && kiln::read8(rdram, block) == kiln::read8(rdram, record + kArea) &&
                kiln::read32(rdram, record + kParent) == 0) {
                kiln::write8(rdram, answer, 1);
                kiln::write32(rdram, answer + 4, kiln::read32(rdram, record + kX));
                kiln::write32(rdram, answer + 8, kiln::read32(rdram, record + kX + 4));
            }
            break;
        case 5:
            call_at(rdram, ctx, kClass16AreaEvent, {record, sender, block});
            break;
        default:
            break;
    }
}

// Tells whether a kept pointer still means this parent's turret. The record may have been freed,
// reused by another class or given to another parent, so all of these are checked; the test for 0
// comes first because the others read through the pointer.
[[gnu::noinline, gnu::noipa]] void record_is_class16_child(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t parent = kiln::arg_u32(ctx, 1);
    // A vehicle whose turret could not be made holds 0 in its slot.
    const bool child = record != 0 && kiln::read32(rdram, record + obj::kSerial) != 0 &&
                       kiln::read32(rdram, record + obj::kClass) == kClass &&
                       kiln::read32(rdram, record + kParent) == parent;
    kiln::ret_u32(ctx, child ? 1 : 0);
}

// The range is compared with a squared distance, so the caller passes it squared: 1000000 for a
// reach of 1000. It returns 0 when the nearest vehicle is at the range or beyond it.
[[gnu::noinline, gnu::noipa]] void vehicle_nearest_target(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t point = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t team = kiln::arg_u32(ctx, 2);
    const auto range = static_cast<int32_t>(kiln::arg_u32(ctx, 3));
    const uint32_t slots = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x30);
    float best = 0.0f;
    const uint32_t kept =
        nearest_vehicle(rdram, ctx, {point, area, team, kiln::readf32(rdram, kNearestStart), slots}, best);
    kiln::ret_u32(ctx, kept != 0 && static_cast<float>(range) > best ? kept : 0);
}

}  // namespace game
