// What hits a turret from outside: shots, blasts and the scripted area effects that damage it or try
// to take it over for another tank.
#include "objects/turret.hpp"
// Its part of that header: apply_damage, wreck, class16_hit_damage and 3 more.

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "timing/frame_timing.hpp"
#include "world/shared_effects.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace turret;

constexpr uint32_t kNoDamageCheat = 20;
constexpr uint32_t kTakeOver = 1;
// Game image data.
constexpr uint32_t kCaptureVolume = 0x80075D9C;
constexpr uint32_t kSmokeHeightDivisor = 0x80075DA0;
constexpr uint32_t kSmokeSize = 0x80075DA4;
constexpr uint32_t kConfusionHeight = 0x80075DA8;
// The mission step's capture bytes.
constexpr uint32_t kStepResistance = 0x62;
constexpr uint32_t kStepConfusion = 0x63;

// Signed on purpose: a hit stores whatever the subtraction left, which can be below zero, so the
// callers compare with <= 0 and not with == 0.
int32_t hit_points(const uint8_t* rdram, uint32_t record) { return kiln::reads32(rdram, record + kHitPoints); }
void set_hit_points(uint8_t* rdram, uint32_t record, int32_t v) {
    kiln::write32(rdram, record + kHitPoints, static_cast<uint32_t>(v));
}
// The result is 0 for a turret without an owner; wreck and class16_capture test for that before
// they use it.
uint32_t owner_of(const uint8_t* rdram, uint32_t record) { return tank_record(kiln::read8(rdram, record + kOwner)); }

}  // namespace

namespace turret {

// Works out the hit points that would be left and credits a kill, but stores nothing: the caller
// decides whether to write the result back. The damage is divided by the owner's strength and the
// fraction dropped, so 25 points against a strength of 2 cost 12, and 30 hit points become 18.
int32_t apply_damage(uint8_t* rdram, RegisterContext* ctx, uint32_t record, int32_t damage, uint32_t attacker) {
    const uint32_t owner = owner_of(rdram, record);
    const int32_t left = hit_points(rdram, record) - kiln::trunc_w(static_cast<float>(damage) / strength(rdram, owner));
    // Credit needs an attacker, a result below 1 and two different teams. Nothing here checks that
    // the turret was still standing, so the callers test for hit points above 0 first; otherwise a
    // dead turret would score again.
    if (attacker != 0 && left < 1 && team_of(rdram, attacker) != team_of(rdram, owner)) {
        const uint32_t type = type_at(kiln::read8(rdram, record + kType));
        call_at(rdram, ctx, kTankScoreAdd, {attacker, kiln::read32(rdram, type + kKillMessage)});
    }
    return left;
}

// Spawns the body model as a loose object, with a heading taken from the centre of the blast and
// the turret's place, then marks the record. The record itself stays in the pool.
void wreck(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t centre) {
    const uint32_t type = type_at(kiln::read8(rdram, record + kType));
    const uint32_t h = call_at_u32(rdram, ctx, kPointHeading, {centre, record + kX}) & 0xFFFF;
    const uint32_t owner = owner_of(rdram, record);
    // The three colour bytes lie side by side in the owner's record. Without an owner they are 0,
    // since reading at an offset from record 0 would fetch unrelated memory.
    auto byte = [&](uint32_t i) { return owner == 0 ? 0u : kiln::read8(rdram, owner + tank::kColour + i); };
    call_at(
        rdram, ctx, kClass64SpawnRandom3,
        {kiln::read32(rdram, kModelTable + 4 * kiln::read32(rdram, type + kBodyModel)), record + kX,
         kiln::read16(rdram, record + kHeading), kiln::read8(rdram, record + kArea), h, 0, byte(0), byte(1), byte(2)});
    // The flag is ORed in because the same byte also holds other bits, such as the muzzle side
    // that class16_fire flips.
    kiln::write8(rdram, record + kFlags, kiln::read8(rdram, record + kFlags) | kFlagWrecked);
}

}  // namespace turret

// A direct hit only lowers the hit points; unlike the blast and the area event it does not call
// wreck. An attacker of 0 means that nobody gets credit.
[[gnu::noinline, gnu::noipa]] void class16_hit_damage(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const auto damage = static_cast<int32_t>(kiln::arg_u32(ctx, 1));
    const uint32_t attacker = kiln::arg_u32(ctx, 2);
    if (hit_points(rdram, record) <= 0) return;
    kiln::StackFrame frame(ctx, 0x20);
    const int32_t left = apply_damage(rdram, ctx, record, damage, attacker);
    // The invulnerable-turrets cheat keeps the hit points; the attacker still hears of the kill.
    if (get_cheat_value(kNoDamageCheat) == 0) set_hit_points(rdram, record, left);
}

// The block starts with the centre point, which wreck uses for the heading; the damage is at 0x0C
// and the attacker's tank index at 0x10. A turret whose raise byte is 0 ignores the blast.
[[gnu::noinline, gnu::noipa]] void class16_blast_damage(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t block = kiln::arg_u32(ctx, 2);
    if (kiln::read8(rdram, record + kRaise) == 0) return;
    kiln::StackFrame frame(ctx, 0x30);
    // A turret that still has hit points takes the damage and survives if any are left: 10 less 9
    // returns, 10 less 10 goes on to wreck. One already at 0 skips the damage, so no second kill
    // is credited, and is wrecked straight away.
    if (hit_points(rdram, record) > 0) {
        const int32_t left = apply_damage(rdram, ctx, record, kiln::reads32(rdram, block + 0x0C),
                                          tank_record(kiln::read32(rdram, block + 0x10)));
        set_hit_points(rdram, record, left);
        if (left > 0) return;
    }
    wreck(rdram, ctx, record, block);
}

// The word at 0x10 decides how the rest of the block is read. For a takeover 0x0C names the taker;
// otherwise it names the attacker, and the damage comes from a ramp over the words at 0x14 and
// 0x08.
[[gnu::noinline, gnu::noipa]] void class16_area_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t block = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x40);
    if (kiln::read32(rdram, block + 0x10) == kTakeOver) {
        // The position takes 12 bytes, then come the heading and the area, all above the first
        // 0x20 bytes of the frame.
        const uint32_t pos = frame.base() + 0x20;
        const uint32_t heading_at = pos + 0xC;
        const uint32_t area_at = pos + 0x10;
        call_at(rdram, ctx, kClass16WorldPose, {record, pos, heading_at, area_at});
        const float dx = kiln::readf32(rdram, block) - kiln::readf32(rdram, pos);
        const float dy = kiln::readf32(rdram, block + 4) - kiln::readf32(rdram, pos + 4);
        // Squared horizontal distance, with no root taken and the height left out: 3 and 4 units
        // apart give 25.
        const auto d = static_cast<uint32_t>(kiln::trunc_w(dx * dx + dy * dy));
        // The argument order must match class16_capture, which takes the taker, the distance and
        // the radius from the stack as arguments 4 to 6 and does not read argument 3.
        call_at(rdram, ctx, kClass16Capture,
                {record, pos, kiln::read8(rdram, area_at), 0, kiln::read32(rdram, block + 0x0C), d,
                 kiln::read32(rdram, block + 0x08)});
        return;
    }
    if (kiln::read8(rdram, record + kRaise) == 0) return;
    const auto damage = static_cast<int32_t>(
        call_at_u32(rdram, ctx, kRampValue, {kiln::read32(rdram, block + 0x14), kiln::read32(rdram, block + 0x08)}));
    if (hit_points(rdram, record) > 0)
        set_hit_points(rdram, record,
                       apply_damage(rdram, ctx, record, damage, tank_record(kiln::read32(rdram, block + 0x0C))));
    // Read again after the store, so a turret that just lost its last point and one that had none
    // before are both wrecked.
    if (hit_points(rdram, record) <= 0) wreck(rdram, ctx, record, block);
}

// One random roll decides between two outcomes: the turret changes owner, or it stays with its
// owner and is confused for a time that the roll supplies.
[[gnu::noinline, gnu::noipa]] void class16_capture(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t p = kiln::arg_u32(ctx, 1);
    const uint32_t area = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t taker = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t distance = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t radius = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t owner = owner_of(rdram, record);
    const uint32_t new_owner = tank_record(taker);
    // A turret of the taker's own team is left alone before any effect or sound starts. One
    // without an owner can be taken by anyone.
    if (owner != 0 && team_of(rdram, owner) == team_of(rdram, new_owner)) return;
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t length = frame.base() + 0x20;
    const uint32_t point = frame.base() + 0x28;
    call_at(rdram, ctx, kClass47SpawnGroup, {p, area, kiln::f32_bits(0.4f), 12});
    call_at(rdram, ctx, kSfxPlayAt,
            {18, kiln::read32(rdram, p), kiln::read32(rdram, p + 4), kiln::read32(rdram, kCaptureVolume), area});
    kiln::write32(rdram, length, 0);
    const uint32_t step = kiln::read32(rdram, kCurrentStepRecord);
    const uint32_t resistance = step == 0 ? 0 : kiln::read8(rdram, step + kStepResistance);
    const uint32_t confusion = step == 0 ? 0 : kiln::read8(rdram, step + kStepConfusion);
    const uint32_t gives_in =
        call_at_u32(rdram, ctx, kRandomScatter, {resistance, confusion, distance, radius, length});
    kiln::write32(rdram, point, kiln::read32(rdram, p));
    kiln::write32(rdram, point + 4, kiln::read32(rdram, p + 4));
    const uint32_t type = type_at(kiln::read8(rdram, record + kType));
    if (gives_in == 0) {
        kiln::writef32(rdram, point + 8, kiln::readf32(rdram, p + 8) + kiln::readf32(rdram, kConfusionHeight));
        call_at(rdram, ctx, kEffectSpawn, {point, 0, area, kiln::read32(rdram, kCaptureVolume), hidden_gun::kShot, 0});
        kiln::write8(rdram, record + kAim, kConfused);
        kiln::write32(rdram, record + kTarget, 0);
        // Stored as an end time, not a duration: frame 1000 with a length of 90 gives 1090.
        kiln::write32(rdram, record + kConfusedUntil, kiln::read32(rdram, kFrameCounter) + kiln::read32(rdram, length));
        return;
    }
    kiln::writef32(
        rdram, point + 8,
        kiln::readf32(rdram, p + 8) + kiln::readf32(rdram, type + kHeight) / kiln::readf32(rdram, kSmokeHeightDivisor));
    const auto size = static_cast<uint32_t>(
        kiln::trunc_w(kiln::readf32(rdram, kSmokeSize) * static_cast<float>(kiln::reads32(rdram, type + kFootprint))));
    for (int i = 0; i < 3; ++i) call_at(rdram, ctx, kClass60Spawn, {0, size, point, area});
    kiln::write8(rdram, record + kOwner, static_cast<uint8_t>(taker));
    // The target was picked for the previous owner and may now be on the turret's own side, so it
    // is dropped together with the aim state.
    kiln::write32(rdram, record + kTarget, 0);
    kiln::write8(rdram, record + kAim, kIdle);
    call_at(rdram, ctx, kPostMessageWithSfx, {new_owner, 1});
}

}  // namespace game
