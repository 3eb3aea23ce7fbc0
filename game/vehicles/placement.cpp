// Vehicle footprints on the level and three per-frame vehicle processes: the placement tests, the
// teleport sequence, the re-entry at a list of points and the scrolling of the track textures.
#include "vehicles/vehicles.hpp"
// Its part of that header: cell_spot_blocked, vehicle_spot_test, vehicle_teleport_step and 2 more.

#include <bit>

#include "game/routines.hpp"
#include "sound/game_sound.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::readf32;

constexpr uint32_t kPlaceMask = 0x0164510B;
constexpr uint32_t kNotifyMask = 0x00240008;
constexpr uint32_t kTeleportEffect = 0x80116030;
constexpr uint32_t kHitRoom = 32;
constexpr uint32_t kHitSize = 36;
constexpr uint32_t kHitsAt = kOutgoingArgs;
// The hit list lies above the outgoing arguments in the same frame: 32 entries of 36 bytes, 1152
// in all.
constexpr uint32_t kQueryFrame = kHitsAt + kHitRoom * kHitSize;

// Whether the query from `entity` hits anything but `ignore` (anything at all when ignore is 0).
bool hits_other(uint8_t* rdram, RegisterContext* ctx, uint32_t entity, uint32_t mask, uint32_t ignore) {
    kiln::StackFrame frame(ctx, kQueryFrame);
    const uint32_t hits = frame.base() + kHitsAt;
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    // The count is cut to 16 bits. With ignore 0 it decides alone, and the list is not read.
    uint32_t n = call_at_u32(rdram, ctx, kCellCollideQuery, {entity, mask, hits, 0, ignore == 0 ? 1u : 0u}) & 0xFFFF;
    if (ignore == 0) return n != 0;
    // A count of 40 is read as 32, the entries the frame has room for.
    if (n > kHitRoom) n = kHitRoom;
    for (uint32_t i = 0; i < n; ++i) {
        // An entry whose first word is 0 differs from ignore too and so counts as a hit.
        if (read32(rdram, hits + kHitSize * i) != ignore) return true;
    }
    return false;
}

void spawn_effect(uint8_t* rdram, RegisterContext* ctx, const Vehicle& v, float raise, uint32_t variant) {
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    const uint32_t point = frame.base() + kOutgoingArgs;
    kiln::writef32(rdram, point, v.f32(veh::kX));
    kiln::writef32(rdram, point + 4, v.f32(veh::kY));
    kiln::writef32(rdram, point + 8, v.f32(veh::kZ) + raise);
    call_at(rdram, ctx, kEffectSpawn,
            {point, 0, v.area(), kiln::f32_bits(v.f32(veh::kSize)), kTeleportEffect, variant});
}

int32_t random_offset(uint8_t* rdram, RegisterContext* ctx) {
    // The cast comes before the remainder, so a draw with its top bit set gives a negative result:
    // the range is -2999 to 2999, from which the callers subtract 1500.
    return static_cast<int32_t>(call_at_u32(rdram, ctx, kRandomU32)) % 3000;
}

}  // namespace

// Returns 1 for a blocked spot, the reverse of vehicle_spot_test, where 1 means free.
void cell_spot_blocked(uint8_t* rdram, RegisterContext* ctx) {
    kiln::ret_u32(ctx,
                  hits_other(rdram, ctx, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1), kiln::arg_u32(ctx, 2)) ? 1 : 0);
}

// Returns 1 when a vehicle of the type fits at x, y. The steps go from the area check to the probe
// to the query, and the first that fails answers 0.
void vehicle_spot_test(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t type = kiln::arg_u32(ctx, 0);
    const int32_t x = kiln::arg_s32(ctx, 1);
    const int32_t y = static_cast<int16_t>(kiln::arg_u32(ctx, 2));
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    // Arguments 4 to 7 are read before the frame opens, while the stack pointer is still the
    // caller's.
    const uint32_t node = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const bool notify = (kiln::stack_arg_u32(rdram, ctx, 5) & 0xFF) != 0;
    const bool check = (kiln::stack_arg_u32(rdram, ctx, 6) & 0xFF) != 0;
    const uint32_t ignore = kiln::stack_arg_u32(rdram, ctx, 7);
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    if (check) {
        // Both tests must accept the point. The coordinates go in f12 and f14, so the first two
        // integer slots are fillers, and they are loaded again for the second test because a call
        // may change these registers.
        for (uint32_t test : {kAreaInnerContainsPoint, kAreaContainsPoint}) {
            ctx->f12.fl = static_cast<float>(x);
            ctx->f14.fl = static_cast<float>(y);
            if (call_at_u32(rdram, ctx, test, {0, 0, node}) == 0) {
                kiln::ret_u32(ctx, 0);
                return;
            }
        }
    }
    const kiln::RecordView t{rdram, vehicle_type_at(type)};
    uint32_t extents[6];
    // The extents are used as the type stores them, without the size factor that the teleport
    // applies when it places the entity.
    for (uint32_t i = 0; i < 6; ++i) extents[i] = s16_word(static_cast<int16_t>(t.u16(vtype::kExtents + 2 * i)));
    // The probe fills the free list's head without taking it, so nothing is freed afterwards.
    const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityProbe,
                                        {0, static_cast<uint32_t>(x), s16_word(y), 0, extents[0], extents[1],
                                         extents[2], extents[3], extents[4], extents[5], heading, 8, node}) &
                            0xFFFF;
    // No entity to query with: the spot counts as taken.
    if (entity == 0xFFFF) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    // The quiet test queries with all of kPlaceMask, the notifying one below with just three of
    // its bits, and a spot refused there sends no notice.
    if (!notify) {
        kiln::ret_u32(ctx, hits_other(rdram, ctx, entity, kPlaceMask, ignore) ? 0 : 1);
        return;
    }
    if (hits_other(rdram, ctx, entity, kNotifyMask, ignore)) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    call_at(rdram, ctx, kObjectCollideNotify, {entity});
    kiln::ret_u32(ctx, 1);
}

// Advances the teleport by at most one state per call and returns 2 while it runs, 0 when it is
// done and -1 when no free spot was found. The states all measure from kTeleportStart, and the
// hidden length moves the last two limits: with 30, state 2 ends once more than 80 frames have
// passed and state 3 after more than 130.
void vehicle_teleport_step(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const int32_t now = kiln::reads32(rdram, kFrameCounter);
    const int32_t elapsed = frames_since(now, v.s32(veh::kTeleportStart));
    const kiln::RecordView type{rdram, v.type_record()};
    const float gun_raise = v.f32(veh::kSize) * static_cast<float>(static_cast<int16_t>(type.u16(vtype::kGunHeight))) /
                            readf32(rdram, 0x80071DAC);
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    const int32_t state = v.s32(veh::kTeleportState);
    const int32_t hidden = v.s32(veh::kHiddenLength);
    if (state == 0) {
        if (elapsed > 12) {
            v.set_s32(veh::kTeleportState, 1);
            spawn_effect(rdram, ctx, v, gun_raise, 0);
            call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x30});
        }
    } else if (state == 1) {
        if (elapsed < 51) {
            kiln::ret_u32(ctx, 2);
            return;
        }
        const uint32_t nodes = read32(rdram, kNodeTable);
        const float size = v.f32(veh::kSize);
        // All tries run within one call: 50 around the old position, scaled by the vehicle's size,
        // then 50 based on the first node record, without that scale.
        for (int attempt = 1; attempt <= 100; ++attempt) {
            int32_t x;
            int32_t y;
            if (attempt <= 50) {
                // With a size of 2 and a draw of 2000, x moves by 2 * 500 = 1000.
                x = kiln::trunc_w(v.f32(veh::kX) + size * static_cast<float>(random_offset(rdram, ctx) - 1500));
                y = kiln::trunc_w(v.f32(veh::kY) + size * static_cast<float>(random_offset(rdram, ctx) - 1500));
            } else {
                x = (kiln::reads16(rdram, nodes + 0x10) - kiln::reads16(rdram, nodes + 0x0C)) / 2 - 1500 +
                    random_offset(rdram, ctx);
                y = (kiln::reads16(rdram, nodes + 0x12) - kiln::reads16(rdram, nodes + 0x0E)) / 2 - 1500 +
                    random_offset(rdram, ctx);
            }
            const uint32_t heading = call_at_u32(rdram, ctx, kRandomU32) % 65535;
            // The last four arguments are node 0, no notice, the area check and nothing to ignore;
            // an answer other than 1 leads to the next try.
            if (call_at_u32(rdram, ctx, kVehicleSpotTest,
                            {static_cast<uint32_t>(v.type()), static_cast<uint32_t>(x), s16_word(y), heading, 0, 0, 1,
                             0}) != 1) {
                continue;
            }
            v.set_f32(veh::kX, static_cast<float>(x));
            v.set_f32(veh::kY, static_cast<float>(y));
            v.set_u16(veh::kHeading, static_cast<uint16_t>(heading));
            v.set_u8(veh::kArea, 0);
            uint32_t extents[6];
            for (uint32_t i = 0; i < 6; ++i) {
                extents[i] = s16_word(
                    kiln::trunc_w(static_cast<float>(static_cast<int16_t>(type.u16(vtype::kExtents + 2 * i))) * size));
            }
            const uint32_t entity = call_at_u32(rdram, ctx, kCellEntityPlace,
                                                {0, static_cast<uint32_t>(x), s16_word(y), 0, extents[0], extents[1],
                                                 extents[2], extents[3], extents[4], extents[5], heading, 8, 0}) &
                                    0xFFFF;
            // Stored even when it is 0xFFFF, the index for no entity, which is why the last state
            // tests it again before touching a record.
            v.set_u16(veh::kEntity, static_cast<uint16_t>(entity));
            if (entity != 0xFFFF) {
                const uint32_t record = entity_at(entity);
                // Bit 0x8 stays off and 0x4000 on until the last state, whose mask drops 0x4000
                // before 0x8 is set again.
                kiln::write32(rdram, record, (read32(rdram, record) & ~0x8u) | 0x4000);
            }
            v.set_s32(veh::kTeleportState, 2);
            kiln::ret_u32(ctx, 2);
            return;
        }
        // The state stays 1, so a later call starts another hundred tries.
        kiln::ret_s32(ctx, -1);
        return;
    } else if (state == 2) {
        if (elapsed > hidden + 50) {
            v.set_s32(veh::kTeleportState, 3);
            call_at(rdram, ctx, kSfxPlayAuto, {v.addr, 0x1D});
            spawn_effect(rdram, ctx, v, gun_raise / 2.0f, 1);
        }
    } else if (state == 3 && elapsed > hidden + 100) {
        const uint16_t entity = v.u16(veh::kEntity);
        if (entity != 0xFFFF) {
            const uint32_t record = entity_at(entity);
            kiln::write32(rdram, record + 4, v.object());
            kiln::write32(rdram, record, (read32(rdram, record) & 0x051A2280) | 0x8);
        }
        v.set_flags(v.flags() & ~vflag::kSequence);
        call_at(rdram, ctx, kGroundContactSnap, {v.addr + veh::kMover, entity});
        const kiln::RecordView tank{rdram, v.tank()};
        // The camera glides to its mount when the tank's view mode is 1 and it follows this very
        // vehicle; otherwise it is left alone.
        if ((tank.u8(vtank::kFlags) & vtank::kFlagCamera) != 0 && tank.u32(vtank::kViewMode) == 1 &&
            tank.u32(vtank::kFollowed) == v.object()) {
            const uint32_t presets = kiln::read8(rdram, game_sound::kViewCount) < 2 ? 0x80121DA8 : 0x80122078;
            call_at(rdram, ctx, kCameraMountGlide,
                    {v.tank() + vtank::kCamera, presets + 48 * static_cast<uint32_t>(v.type())});
        }
        kiln::ret_u32(ctx, 0);
        return;
    }
    kiln::ret_u32(ctx, 2);
}

void vehicle_reentry_step(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const float rate = readf32(rdram, v.u32(veh::kBoostEnd) != 0 ? 0x80071DB0 : 0x80071DB8);
    // Adds up frame time, not calls, so the wait does not depend on the frame rate.
    v.set_f32(veh::kReentryCount, v.f32(veh::kReentryCount) + readf32(rdram, kFrameStep) * rate);
    if (static_cast<double>(v.f32(veh::kReentryCount)) < kiln::readf64(rdram, 0x80071DC0)) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    const uint32_t points = v.u32(veh::kReentryList);
    // Tries four 12-byte points in order, each with x, y, heading and area. With all of them taken
    // the count stays past its limit, so the next call tries again at once.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t p = points + 12 * i;
        const float x = readf32(rdram, p);
        const float y = readf32(rdram, p + 4);
        const uint32_t heading = kiln::read16(rdram, p + 8);
        const uint32_t area = kiln::read8(rdram, p + 0xA);
        // Notice is on and the area check off, so the notify call for a free point is made before
        // the vehicle is moved there.
        if (call_at_u32(rdram, ctx, kVehicleSpotTest,
                        {static_cast<uint32_t>(v.type()), s16_word(kiln::trunc_w(x)), s16_word(kiln::trunc_w(y)),
                         heading, area, 1, 0, 0}) == 0) {
            continue;
        }
        v.set_f32(veh::kX, x);
        v.set_f32(veh::kY, y);
        v.set_u16(veh::kHeading, static_cast<uint16_t>(heading));
        v.set_u8(veh::kArea, static_cast<uint8_t>(area));
        const uint16_t entity = v.u16(veh::kEntity);
        call_at(rdram, ctx, kCellEntitySetPosCell,
                {entity, static_cast<uint32_t>(kiln::trunc_w(x)), static_cast<uint32_t>(kiln::trunc_w(y)), area});
        if (entity != 0xFFFF) kiln::write16(rdram, entity_at(entity) + 0x24, heading);
        call_at(rdram, ctx, kGroundContactSnap, {v.addr + veh::kMover, entity});
        v.set_flags((v.flags() & ~vflag::kWaiting) | vflag::kReentered);
        v.set_f32(veh::kReentryCount, readf32(rdram, 0x80071DB4));
        return;
    }
}

void tread_scroll_update(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    const uint32_t d = frame.base() + kOutgoingArgs;
    kiln::writef32(rdram, d, v.f32(veh::kX) - v.f32(veh::kPrevX));
    kiln::writef32(rdram, d + 4, v.f32(veh::kY) - v.f32(veh::kPrevY));
    // Flipping all bits of a 16-bit heading gives -heading - 1, so 0x2000 becomes 0xDFFF. This
    // turns the step back into the vehicle's own frame, where the second component is the way
    // forward.
    call_at(rdram, ctx, kVec2Rotate, {d, d + 8, v.heading() ^ 0xFFFFu});
    const float f = readf32(rdram, d + 12);
    // The mask keeps the difference right across the wrap: from 0xFFF0 to 0x0010 is 0x20.
    const uint32_t turn = (v.heading() - v.u16(veh::kPrevHeading)) & 0xFFFF;
    const float s = kiln::call_f32(rdram, ctx, function_at(kSinLookup), {turn});
    const kiln::RecordView type{rdram, v.type_record()};
    const float half = type.f32(vtype::kTrackHalf);
    // A turn adds to one track what it takes from the other: f = 10, s = 0.1 and half = 20 give 8
    // and 12.
    float left = f - s * half;
    float right = f + s * half;
    const uint16_t tilt = v.u16(veh::kTilt);
    // A tilt of 0 skips the call. Otherwise a result of 0 to 0x3FFF, with the top two bits clear,
    // reverses both tracks.
    if (tilt != 0 && (call_at_u32(rdram, ctx, kAngleSub, {tilt, 0x8000}) & 0xC000) == 0) {
        left = -left;
        right = -right;
    }
    const float factor = type.f32(vtype::kTrackFactor);
    const struct {
        uint32_t field;
        float amount;
        uint32_t bound;
    } tracks[] = {{veh::kScrollLeft, left, 0x80071DCC}, {veh::kScrollRight, right, 0x80071DD0}};
    for (const auto& t : tracks) {
        const float bound = readf32(rdram, t.bound);
        float value = v.f32(t.field) - t.amount * factor;
        // One correction is enough while a step stays below the bound: with a bound of 32, 2 - 5 =
        // -3 becomes 29.
        if (value < 0.0f) {
            value += bound;
        } else if (value >= bound) {
            value -= bound;
        }
        v.set_f32(t.field, value);
    }
}

}  // namespace game
