/*
 * Runs spawners, pool records that make vehicles for an owning tank until their count is used up.
 * Spawn stores a group value in the link word, class13_link_groups later replaces equal values by
 * a ring of record addresses, and from then on a vehicle made by one member with a limited count
 * also lowers the counts of the others. Update does the timing, the choice of type and the making,
 * and reports a record with count 0 as finished. The ring routines expect the link word to hold 0
 * or an address, so linking belongs before them.
 */
#include "match/vehicle_spawners.hpp"

#include "game/routines.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace spawner;

// Bits of the owning tank's flag byte. The first selects the word 2 instead of 1 in the block for
// the new vehicle, the second is what a mode 4 spawner demands of a tank.
constexpr uint8_t kSecondSlotFlag = 0x02;
constexpr uint8_t kModeFourFlag = 0x04;

// The owner byte is used as a table index without a check, so a caller that writes through the
// address must first compare the owner with kTankRecords.
uint32_t owner_tank(const uint8_t* rdram, uint32_t r) {
    return kTankTable + kTankSize * kiln::read8(rdram, r + kOwner);
}

// Every other member of the ring counts one down; a record alone (or linked to itself) has none.
// A group value that no match start linked is followed through whatever its words hold, as the
// console follows it; a member whose words lie outside RDRAM ends the walk, where the console faults.
void count_down_others(uint8_t* rdram, uint32_t r) {
    // The range test covers everything from the count to the end of the link word, so both
    // accesses to a member are checked before they are made.
    for (uint32_t m = kiln::read32(rdram, r + kLink);
         m != 0 && m != r && kiln::in_rdram(m + kCount, kLink + 4 - kCount); m = kiln::read32(rdram, m + kLink)) {
        kiln::write16(rdram, m + kCount, static_cast<uint16_t>(kiln::read16(rdram, m + kCount) - 1));
    }
}

// The member before `r` takes r's successor. A group that no match start linked never comes back to
// r: the walk ends where its words leave RDRAM, unlinking nothing, where the console faults.
void unlink(uint8_t* rdram, uint32_t r) {
    // A record with no link or linked to itself has no neighbours to join.
    const uint32_t next = kiln::read32(rdram, r + kLink);
    if (next == 0 || next == r) return;
    // Walks round from the successor until it finds the member that points to r. In a ring of two
    // that is the successor itself, which ends up linked to itself and so counts as alone. The
    // link word of r is not changed.
    uint32_t m = next;
    while (kiln::in_rdram(m + kLink, 4) && kiln::read32(rdram, m + kLink) != r) m = kiln::read32(rdram, m + kLink);
    if (!kiln::in_rdram(m + kLink, 4)) return;
    kiln::write32(rdram, m + kLink, next);
}

}  // namespace

// Four arguments come in registers and ten on the stack. Returns the record's address, or 0 when
// the pool gives none.
[[gnu::noinline, gnu::noipa]] void class13_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t point = kiln::arg_u32(ctx, 0);
    const uint32_t heading = kiln::arg_u32(ctx, 1);
    const uint32_t area = kiln::arg_u32(ctx, 2);
    const uint32_t owner = kiln::arg_u32(ctx, 3);
    // Stack arguments are counted from the caller's stack pointer, so all of them are read before
    // the frame below is opened.
    auto stack = [&](int n) { return kiln::stack_arg_u32(rdram, ctx, n); };
    const uint32_t count = stack(4), mask = stack(5) & 0xFFFF, interval = stack(6), mode = stack(7);
    const uint32_t value = stack(8), group = stack(9), marker = stack(10), node_value = stack(11);
    const uint32_t most = stack(12) & 0xFF, colour = stack(13);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    if (r == 0) return kiln::ret_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    copy_words(rdram, point, r + kX, 8);
    rec.set_u16(kHeading, static_cast<uint16_t>(heading));
    rec.set_u8(kArea, static_cast<uint8_t>(area));
    rec.set_u8(kOwner, static_cast<uint8_t>(owner));
    rec.set_u16(kCount, static_cast<uint16_t>(count));
    rec.set_u8(kColour, static_cast<uint8_t>(colour));
    // Draws random types until one is allowed by the mask, so the mask needs at least one bit
    // among the lowest kTypes. Update moves on before it makes anything, so the first vehicle
    // tried is the allowed type after this one.
    uint32_t t = 0;
    do {
        t = random_word(rdram, ctx) % kTypes;
        rec.set_u8(kLastType, static_cast<uint8_t>(t));
    } while ((mask >> t & 1) == 0);
    rec.set_u16(kTypeMask, static_cast<uint16_t>(mask));
    rec.set_u32(kInterval, interval);
    rec.set_u8(kMode, static_cast<uint8_t>(mode));
    rec.set_u8(kValue, static_cast<uint8_t>(value));
    // Still the group value here; class13_link_groups turns it into an address.
    rec.set_u32(kLink, group);
    rec.set_u32(kMarker, marker);
    rec.set_u32(kNodeValue, node_value);
    rec.set_u32(kLastMade, static_cast<uint32_t>(kNeverMade));
    // Update stops as soon as kMade reaches this number, so a stored 0 would block the spawner at
    // once. An argument of 0 becomes 255 instead.
    rec.set_u8(kMostAlive, static_cast<uint8_t>(most == 0 ? 255 : most));
    rec.set_u8(kMade, 0);
    kiln::ret_u32(ctx, r);
}

[[gnu::noinline, gnu::noipa]] void class13_group_count_down(uint8_t* rdram, RegisterContext* ctx) {
    count_down_others(rdram, kiln::arg_u32(ctx, 0));
}

// Takes the record out of its ring but leaves its count alone, unlike class13_ring_remove.
[[gnu::noinline, gnu::noipa]] void class13_group_unlink(uint8_t* rdram, RegisterContext* ctx) {
    unlink(rdram, kiln::arg_u32(ctx, 0));
}

// Returns 1 when the spawner has mode 4 and the given tank lacks the matching flag. Update applies
// the same rule to the owner.
[[gnu::noinline, gnu::noipa]] void class13_blocked_for_tank(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t t = kiln::arg_u32(ctx, 1);
    const bool blocked =
        kiln::read8(rdram, r + kMode) == 4 && (kiln::read8(rdram, t + tank::kFlags) & kModeFourFlag) == 0;
    kiln::ret_u32(ctx, blocked ? 1 : 0);
}

// Makes at most one vehicle. The tests run in a fixed order, and a failed one returns and leaves
// the attempt to a later update.
[[gnu::noinline, gnu::noipa]] void class13_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    const kiln::RecordView rec{rdram, r};
    const uint32_t t = owner_tank(rdram, r);
    // Stands before the other tests so that a spent record finishes even when spawning is switched
    // off. The count may also have been brought to 0 by another member of the ring.
    if (rec.u16(kCount) == 0) {
        kiln::write32(rdram, result, 1);
        // An owner past the five tank records (127 is "none") has no spawner byte: lowering one there
        // would change whatever lies beyond the table.
        if (kiln::read8(rdram, r + kOwner) < kTankRecords) {
            kiln::write8(rdram, t + kTankSpawnerCount,
                         static_cast<uint8_t>(kiln::read8(rdram, t + kTankSpawnerCount) - 1));
        }
        return;
    }
    if (kiln::read32(rdram, kGameModeSetting) == kOptionNoSpawns) return;
    if (rec.u8(kMade) >= rec.u8(kMostAlive)) return;
    kiln::StackFrame frame(ctx, 0x60);
    const uint32_t mode = rec.u8(kMode);
    // The random word is drawn before the mode is looked at, so modes 2 and 3 consume one too;
    // swapping the conditions would change the random sequence. The other modes pass one time in
    // 16 on average.
    if ((random_word(rdram, ctx) & 0xF) != 0 && mode != 2 && mode != 3) return;
    const auto now = static_cast<int32_t>(kiln::read32(rdram, kFrameCounter));
    // The interval has to be complete: after a vehicle at frame 100 with an interval of 50, frame
    // 150 is the first that passes.
    if (static_cast<int32_t>(rec.u32(kLastMade) + rec.u32(kInterval)) > now) return;
    if (call_at_u32(rdram, ctx, kTankCanAddUnit, {t}) == 0) return;
    const uint8_t flags = kiln::read8(rdram, t + tank::kFlags);
    if (mode == 4 && (flags & kModeFourFlag) == 0) return;
    uint32_t type = rec.u8(kLastType);
    const uint32_t mask = rec.u16(kTypeMask);
    // Steps at least once, so allowed types take turns. With a single bit in the mask the search
    // comes round to the same type.
    do {
        type = type + 1 >= kTypes ? 0 : type + 1;
    } while ((mask >> type & 1) == 0);
    // Stored before the place is tested, so when this type does not fit, the next attempt tries
    // the following one.
    rec.set_u8(kLastType, static_cast<uint8_t>(type));
    // Truncated towards zero to 16 bits and later widened with its sign, so -12.7 is passed as -12
    // and not as a large positive number.
    const auto x = static_cast<int16_t>(kiln::trunc_w(rec.f32(kX)));
    const auto y = static_cast<int16_t>(kiln::trunc_w(rec.f32(kY)));
    if (call_at_u32(rdram, ctx, kVehicleSpotTest,
                    {type, static_cast<uint32_t>(int32_t{x}), static_cast<uint32_t>(int32_t{y}), rec.u16(kHeading),
                     rec.u8(kArea), 1, 0, rec.u32(kNodeValue)}) == 0) {
        return;
    }
    // The block that describes the new vehicle, 0x2C bytes from 0x28 in a frame of 0x60. Its last
    // word is this spawner's own address.
    const uint32_t block = frame.base() + 0x28;
    kiln::writef32(rdram, block + 0x00, rec.f32(kX));
    kiln::writef32(rdram, block + 0x04, rec.f32(kY));
    kiln::writef32(rdram, block + 0x08, 0.0f);
    kiln::write16(rdram, block + 0x0C, rec.u16(kHeading));
    kiln::write8(rdram, block + 0x0E, rec.u8(kArea));
    kiln::write8(rdram, block + 0x0F, kiln::read8(rdram, t + tank::kIndex));
    kiln::write32(rdram, block + 0x10, type);
    kiln::write32(rdram, block + 0x14, (flags & kSecondSlotFlag) != 0 ? 2 : 1);
    kiln::write32(rdram, block + 0x18, rec.u8(kValue));
    kiln::write32(rdram, block + 0x1C, mode == 3 ? 64 : 0);
    kiln::write32(rdram, block + 0x20, kiln::read32(rdram, t + kTankVehicleWords));
    kiln::write32(rdram, block + 0x24, kiln::read32(rdram, t + kTankVehicleWords + 4));
    kiln::write32(rdram, block + 0x28, r);
    // Time, number made and count change only after success, so a failed spawn costs nothing and
    // need not wait for a new interval.
    if (call_at_u32(rdram, ctx, kClass4Spawn, {block}) == 0) return;
    rec.set_u32(kLastMade, static_cast<uint32_t>(now));
    rec.set_u8(kMade, static_cast<uint8_t>(rec.u8(kMade) + 1));
    // An unlimited spawner keeps its count and lowers no other member. Otherwise the ring uses its
    // counts up together: when two members stand at 5 and one makes a vehicle, both go to 4.
    if (rec.u16(kCount) != kUnlimited) {
        rec.set_u16(kCount, static_cast<uint16_t>(rec.u16(kCount) - 1));
        count_down_others(rdram, r);
    }
}

// Turns records that carry the same group value into a ring in list order: A, B and C become A to
// B, B to C and C to A.
[[gnu::noinline, gnu::noipa]] void class13_link_groups(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    // Gives the record after the passed one, or the first for 0. The list stores signed 16-bit
    // pool indices, and a negative one ends it.
    auto next_pending = [&](uint32_t record) {
        const int16_t at = kiln::reads16(rdram, record == 0 ? kObjRunHead : record + obj::kNext);
        return at < 0 ? 0u : kObjPool + kObjRecordSize * static_cast<uint32_t>(at);
    };
    // The pending list holds at most the pool's records: a longer walk would be a broken link.
    uint32_t steps = 0;
    for (uint32_t r = next_pending(0); r != 0 && steps < kObjRecords; r = next_pending(r), ++steps) {
        if (kiln::read32(rdram, r + obj::kClass) != kClass) continue;
        // Such a record takes no part in a group; a link of 0 is what the ring routines take as
        // being alone.
        if (kiln::read16(rdram, r + kCount) < 2) {
            kiln::write32(rdram, r + kLink, 0);
            continue;
        }
        const uint32_t group = kiln::read32(rdram, r + kLink);
        // A link that is already the address of a pool record was set for an earlier member's
        // ring, so it must not be read as a group value.
        if (group == 0 || call_at_u32(rdram, ctx, kObjpoolContains, {group}) != 0) continue;
        uint32_t last = r;
        uint32_t inner = 0;
        // Compares with the saved group value, since the first member's link word is overwritten
        // as soon as a second one is found.
        for (uint32_t m = next_pending(r); m != 0 && inner < kObjRecords; m = next_pending(m), ++inner) {
            if (kiln::read32(rdram, m + obj::kClass) != kClass || kiln::read32(rdram, m + kLink) != group) continue;
            kiln::write32(rdram, last + kLink, m);
            last = m;
        }
        // Closes the ring. If no other member was found, last is still r and the record is linked
        // to itself.
        kiln::write32(rdram, last + kLink, r);
    }
}

// Ignores a record with serial 0 or of another class. Setting the count to 0 makes the next update
// report the record as finished and lower the owner's spawner count.
[[gnu::noinline, gnu::noipa]] void class13_ring_remove(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    if (kiln::read32(rdram, r + obj::kSerial) == 0 || kiln::read32(rdram, r + obj::kClass) != kClass) return;
    unlink(rdram, r);
    kiln::write16(rdram, r + kCount, 0);
}

[[gnu::noinline, gnu::noipa]] void class13_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView rec{rdram, r};
    const uint32_t marker = rec.u32(kMarker);
    if (marker == 0) return;
    // The low eight bits of the result are handed to the model call below; with none of them set
    // nothing is drawn.
    const uint32_t mask = visible_mask(rdram, ctx, rec.f32(kX), rec.f32(kY), 200.0f, rec.u8(kArea)) & 0xFF;
    if (mask == 0) return;
    kiln::StackFrame frame(ctx, 0x90);
    const uint32_t m = frame.base() + 0x28;
    const uint32_t prefix = frame.base() + 0x70;
    // The template is copied into the frame because the next call writes the position and heading
    // into the matrix.
    copy_words(rdram, kMarkerTemplate, m, kMatrixRecordSize);
    call_at(rdram, ctx, kMtx4RotationAxisB, {m, rec.u32(kX), kiln::f32_bits(0.0f), rec.u32(kY), rec.u16(kHeading)});
    const bool first = rec.u8(kColour) == 0;
    // Six words form the three pairs whose number is the last argument of the model call. The
    // colour byte chooses between two sets of values, and the fifth word takes a value that climbs
    // from 0 to 124 in steps of 4 and starts again every 32 frames.
    const uint32_t words[6] = {0xFA000000,
                               first ? 0xF00000FFu : 0x00F000FFu,
                               0xFB000000,
                               first ? 0xF0F00000u : 0x00F0F000u,
                               0xF2000000u | (kiln::read32(rdram, kFrameCounter) % 32) * 4,
                               0x0007C07C};
    for (uint32_t i = 0; i < 6; ++i) kiln::write32(rdram, prefix + 4 * i, words[i]);
    call_at(rdram, ctx, kModelBuildViewLists, {marker, 0, m, 1, 0, mask, prefix, 3});
}

}  // namespace game
