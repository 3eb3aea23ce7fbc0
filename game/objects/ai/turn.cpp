// The AI turn of a computer-driven vehicle and its per-frame driving: the aim at the goal, the firing
// bursts, the spin of states 26 and 27, and the look-ahead point that others aim at.
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::reads32;
using kiln::write16;
using kiln::write32;
using kiln::write8;
using kiln::writef32;

constexpr uint32_t kTurretStepLimit = 0x80071660;  // bit-31 limit of the step's conversion
constexpr uint32_t kLookaheadFactor = 0x80071664;
constexpr uint32_t kBurstBound = 0x800715E0;
constexpr uint32_t kBurstPauseFactor = 0x800715E4;
constexpr uint32_t kLookaheadKinds = 0x2C700F;
constexpr uint32_t kLookaheadClearance = 100;
constexpr uint32_t kAngleTurnToward = 0x8009D75C;
constexpr uint32_t kVec2FromAngle = 0x8009DAB0;
constexpr uint32_t kVec2Add = 0x8009E044;
constexpr uint32_t kTurretSlack = 0x400;
constexpr uint32_t kAimTolerance = 0x16D;  // about two degrees
constexpr int32_t kShortRefire = 10;

uint32_t float_to_unsigned(float f, float limit) {
    if (f < limit) return static_cast<uint32_t>(kiln::trunc_w(f));
    return static_cast<uint32_t>(kiln::trunc_w(f - limit)) | 0x80000000u;
}

int32_t refire_interval(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t w) {
    return static_cast<int32_t>(call_at_u32(rdram, ctx, vfn::kWeaponRefireInterval, {v, w}));
}

void fire(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t w, int32_t now) {
    write32(rdram, v + veh::kLastUse, static_cast<uint32_t>(now));
    call_at(rdram, ctx, vfn::kWeaponDispatch, {v, w, 0});
}

}  // namespace

// The controller's refresh ring calls this for every vehicle entry it passes; the game's routine
// does nothing.
void ai_turn_spare(uint8_t*, RegisterContext*) {}

void steer_goal_heading(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const auto h = static_cast<uint16_t>(call_at_u32(rdram, ctx, afn::kGoalHeading, {v, rec + steer::kHasGoal}));
    write16(rdram, rec + steer::kAimHeading, h);
    if (read32(rdram, rec + steer::kFaceGoal) != 0) write16(rdram, rec + steer::kHeading, h);
}

void aim_ready_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const uint16_t aim = read16(rdram, rec + steer::kAimHeading);
    const uint16_t heading = read16(rdram, v + veh::kHeading);
    uint32_t diff = 0;
    if ((read32(rdram, vehicle_type_at(read32(rdram, v + veh::kType)) + vtype::kFlags) & vtype::kFlagTurret) == 0) {
        diff = call_at_u32(rdram, ctx, acall::kAngleAbsDiff, {heading, aim});
    } else {
        const uint32_t rel = call_at_u32(rdram, ctx, vcall::kAngleSub, {aim, heading}) & 0xFFFFu;
        const uint32_t whole = float_to_unsigned(readf32(rdram, kVehicleFrameStep), readf32(rdram, kTurretStepLimit));
        // The host's frame-step hook replaces the whole-frame step in a2 by one scaled by the fraction.
        ctx->r6 = kiln::sext32(whole * 1024u);
        hook_scale_by_frame_step(rdram, ctx);
        const uint32_t step = static_cast<uint32_t>(ctx->r6) & 0xFFFFu;
        const uint32_t r = call_at_u32(rdram, ctx, kAngleTurnToward, {v + veh::kTurret, rel, step});
        diff = (r & 0xFFFFu) <= kTurretSlack ? 0 : r - kTurretSlack;
    }
    const bool ready = read32(rdram, rec + steer::kHasGoal) != 0 && (diff & 0xFFFFu) < kAimTolerance;
    kiln::ret_u32(ctx, ready ? 1 : 0);
}

void weapon_refire_short(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t interval = refire_interval(rdram, ctx, kiln::arg_u32(ctx, 0), kiln::arg_u32(ctx, 1));
    kiln::ret_u32(ctx, interval < kShortRefire ? 1 : 0);
}

void fire_control(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const int32_t now = reads32(rdram, kVehicleFrameCounter);
    if (now < reads32(rdram, v + goal::kBurstEnd)) {
        const uint32_t w = read8(rdram, v + goal::kLastWeapon);
        if (reads32(rdram, v + veh::kLastUse) + refire_interval(rdram, ctx, v, w) < now) fire(rdram, ctx, v, w, now);
        return;
    }
    if (now < reads32(rdram, v + goal::kNextBurst)) return;
    const uint32_t w = call_at_u32(rdram, ctx, afn::kWeaponChoose, {v});
    const float factor = readf32(rdram, v + av::kRefireFactor);
    if (call_at_u32(rdram, ctx, afn::kWeaponRefireShort, {v, w}) != 0) {
        ctx->f12.fl = readf32(rdram, kBurstBound);
        call_at(rdram, ctx, vcall::kRandomFloat);
        const int32_t i = kiln::trunc_w(ctx->f0.fl) + 75;
        const int32_t j = kiln::trunc_w(static_cast<float>(i) * factor * readf32(rdram, kBurstPauseFactor));
        write32(rdram, v + goal::kNextBurst, static_cast<uint32_t>(now + i));
        write32(rdram, v + goal::kBurstEnd, static_cast<uint32_t>(now + (i - j)));
    } else {
        const int32_t pause = kiln::trunc_w(static_cast<float>(refire_interval(rdram, ctx, v, w)) * factor);
        write32(rdram, v + goal::kNextBurst, static_cast<uint32_t>(now + pause));
        write32(rdram, v + goal::kBurstEnd, static_cast<uint32_t>(now));
    }
    if (w == 0) return;
    if (w == read8(rdram, v + goal::kLastWeapon)) {
        write8(rdram, v + goal::kShots, static_cast<uint8_t>(read8(rdram, v + goal::kShots) + 1));
    } else {
        write8(rdram, v + goal::kLastWeapon, static_cast<uint8_t>(w));
        write8(rdram, v + goal::kShots, 1);
    }
    fire(rdram, ctx, v, w, now);
}

void ai_spin_steer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t rec = kiln::arg_u32(ctx, 1);
    const uint16_t spin = read16(rdram, v + spin::kAmount);
    write32(rdram, rec + steer::kHasGoal, 0);
    write16(rdram, v + veh::kHeading, static_cast<uint16_t>(read16(rdram, v + veh::kHeading) - spin));
    // The turret turns twice as far the other way relative to the hull: the spin's amount in the world.
    if ((read32(rdram, vehicle_type_at(read32(rdram, v + veh::kType)) + vtype::kFlags) & vtype::kFlagTurret) != 0) {
        write16(rdram, v + veh::kTurret, static_cast<uint16_t>(read16(rdram, v + veh::kTurret) + 2 * spin));
    }
}

void vehicle_lookahead(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16 + kHitRecordSize);
    const uint32_t p = frame.base() + kOutgoingArgs;
    const uint32_t hit_record = p + 16;
    const float length = readf32(rdram, kLookaheadFactor) * readf32(rdram, v + veh::kSpeed);
    call_at(rdram, ctx, kVec2FromAngle, {p, kiln::f32_bits(length), read16(rdram, v + veh::kHeading)});
    call_at(rdram, ctx, kVec2Add, {p, v + veh::kX});
    write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t hit = call_at_u32(rdram, ctx, kCellSegmentQuery,
                                     {v + veh::kX, p, kLookaheadKinds, read8(rdram, v + veh::kArea),
                                      kLookaheadClearance, read32(rdram, v + veh::kObject), hit_record});
    const uint32_t from = hit != 0 ? hit_record + hit::kX : p;
    write32(rdram, v + veh::kLookX, read32(rdram, from));
    write32(rdram, v + veh::kLookY, read32(rdram, from + 4));
}

}  // namespace game::ai
