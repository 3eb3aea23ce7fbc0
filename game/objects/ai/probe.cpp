// The forward probe of a computer-driven vehicle: a cell entity in front of it, as long as its speed
// carries it, that other vehicles' queries meet; and the AI parameters and timed state that a change
// of control kind sets up.
#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "system/calls.hpp"

namespace game::ai {

namespace {

using kiln::read16;
using kiln::read32;
using kiln::read8;
using kiln::readf32;
using kiln::reads32;
using kiln::write16;
using kiln::write32;
using kiln::writef32;

constexpr uint32_t kProbeKinds = 0xF8000000;  // every team's bit
constexpr uint32_t kMoverDirection = 0x48;    // u16 of the vehicle record
// Tolerated turn to either side before the probe is reshaped early. A full turn is 0x10000, so
// this is about 2.8 degrees.
constexpr uint32_t kDirectionSlack = 0x200;
constexpr int32_t kRefreshFrames = 10;
constexpr EstimateSite kProbeDrift = {0x8007123C, 0x80071240, 0x80071244, 0x80071248,
                                      0x8007124C, 0x80071250, 0x8007124C, 0x80071250};

// The probe's length and direction from the vehicle's speed, with one site's words (numerator,
// divisor, base); the position is the vehicle's. Returns the speed.
float shape_probe(uint8_t* rdram, uint32_t v, uint32_t num, uint32_t div, uint32_t base) {
    const uint32_t p = v + probe::kRecord;
    const float speed = readf32(rdram, v + veh::kSpeed);
    // Standing and reversing both give zero length. The direction then comes from the heading, as
    // there is no forward motion to follow.
    if (speed <= 0.0f) {
        writef32(rdram, p + probe::kLength, 0.0f);
        write16(rdram, p + probe::kDirection, read16(rdram, v + veh::kHeading));
    } else {
        // Evaluated from left to right, speed times numerator and then the division; regrouping
        // the factors could change the last bit of the result.
        writef32(rdram, p + probe::kLength, readf32(rdram, base) + speed * readf32(rdram, num) / readf32(rdram, div));
        // The direction of motion, which may differ from the heading. probe_update compares this
        // same field with the stored value to notice a turn.
        write16(rdram, p + probe::kDirection, read16(rdram, v + kMoverDirection));
    }
    writef32(rdram, p + probe::kX, readf32(rdram, v + veh::kX));
    writef32(rdram, p + probe::kY, readf32(rdram, v + veh::kY));
    return speed;
}

// The halfword zero-extended, as the AI passes extents; the cell routines read only the low half of
// each word, so they see the same signed extent as from the sign-extended s16_word of other callers.
uint32_t low_half(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFFu; }

}  // namespace

// The record is reshaped even if an entity is already attached, but no second one is placed, since
// its number would overwrite the first and that entity could no longer be freed.
void probe_attach(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t p = v + probe::kRecord;
    shape_probe(rdram, v, 0x80071228, 0x8007122C, 0x80071230);
    if (read16(rdram, p + probe::kEntity) != kNoProbe) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    const int32_t reach = kiln::trunc_w(readf32(rdram, p + probe::kLength) + readf32(rdram, 0x80071234));
    // Before turning, the box spans -150 to 150 across and -100 to reach along the probe's
    // direction. Negative extents go through low_half, so -150 is passed as 0xFF6A.
    const uint32_t e = call_at_u32(
        rdram, ctx, kCellEntityPlace,
        {read32(rdram, v + veh::kObject), low_half(kiln::trunc_w(readf32(rdram, p + probe::kX))),
         low_half(kiln::trunc_w(readf32(rdram, p + probe::kY))), 0, low_half(-150), 150, low_half(-100),
         low_half(reach), 0, 0, read16(rdram, p + probe::kDirection), kProbeKinds, read8(rdram, v + veh::kArea)});
    write16(rdram, p + probe::kEntity, static_cast<uint16_t>(e));
}

// Runs on two conditions: the probe is reshaped when its refresh frame has come, or earlier if the
// vehicle has turned or moved too far from what the record describes. Otherwise the entity is left
// alone, which saves a cell update.
void probe_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t p = v + probe::kRecord;
    const int32_t now = reads32(rdram, kFrameCounter);
    kiln::StackFrame frame(ctx, kOutgoingArgs);
    if (now < reads32(rdram, p + probe::kRefresh)) {
        const uint16_t dir = read16(rdram, p + probe::kDirection);
        // The two calls differ in the last argument, which picks the side, and give the ends of an
        // arc around the stored direction. Near zero that arc spans the wrap of the 16-bit angle,
        // so a plain comparison of the ends would not do.
        const uint32_t start = call_at_u32(rdram, ctx, kAngleAddDir, {dir, kDirectionSlack, 1});
        const uint32_t end = call_at_u32(rdram, ctx, kAngleAddDir, {dir, kDirectionSlack, 0});
        const bool aligned =
            call_at_u32(rdram, ctx, kAngleInArc, {start, end, read16(rdram, v + kMoverDirection)}) != 0;
        // Drift is measured from the position stored at the last reshaping, and the limit grows
        // with the probe's length. A standing vehicle's probe has length 0 and so limit 0: once it
        // moves off, the probe is rebuilt without waiting.
        const bool near = estimate(rdram, kProbeDrift, v + veh::kX, p + probe::kX) <=
                          readf32(rdram, p + probe::kLength) / readf32(rdram, 0x80071238);
        if (aligned && near) return;
    }
    const float speed = shape_probe(rdram, v, 0x80071254, 0x80071258, 0x8007125C);
    // Without an entity the record and the refresh frame are still brought up to date.
    const uint16_t e = read16(rdram, p + probe::kEntity);
    if (e != kNoProbe) {
        // A standing vehicle's probe has no extent at all.
        const bool moving = speed > 0.0f;
        const int32_t reach = kiln::trunc_w(readf32(rdram, p + probe::kLength) + readf32(rdram, 0x80071260));
        call_at(rdram, ctx, kCellEntitySetShape,
                {e, low_half(kiln::trunc_w(readf32(rdram, p + probe::kX))),
                 low_half(kiln::trunc_w(readf32(rdram, p + probe::kY))), 0, moving ? low_half(-150) : 0,
                 moving ? 150u : 0, moving ? low_half(-100) : 0, moving ? low_half(reach) : 0, 0, 0,
                 read16(rdram, p + probe::kDirection), read8(rdram, v + veh::kArea)});
    }
    // Counted from this call, early or not. Reshaped at frame 100, the probe may be kept through
    // frame 109 and is rebuilt at 110 in any case.
    write32(rdram, p + probe::kRefresh, static_cast<uint32_t>(now + kRefreshFrames));
}

// Resetting the number makes a second call return early instead of freeing the entity twice, and
// lets probe_attach place a new one.
void probe_detach(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t p = v + probe::kRecord;
    const uint16_t e = read16(rdram, p + probe::kEntity);
    if (e == kNoProbe) return;
    call_at(rdram, ctx, kCellEntityFree, {e});
    write16(rdram, p + probe::kEntity, kNoProbe);
}

// Turns six consecutive floats at params into the vehicle's own limits, scaled by its tank and
// type records. The results are stored, so a later change of the sources has no effect until this
// runs again.
void ai_params_apply(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t params = kiln::arg_u32(ctx, 1);
    const uint32_t tank = read32(rdram, v + veh::kTank);
    const uint32_t type = vehicle_type_at(read32(rdram, v + veh::kType));
    auto param = [&](uint32_t k) { return readf32(rdram, params + 4 * k); };
    const auto reach_base = static_cast<float>(read16(rdram, type + kTypeReachBase));
    writef32(rdram, v + av::kRefireFactor, param(0) / readf32(rdram, tank + kTankRefireFactor));
    writef32(rdram, v + av::kReach, param(1) * reach_base);
    writef32(rdram, v + av::kFollowRadius, reach_base * param(2));
    writef32(rdram, v + av::kCruiseSpeed, param(3));
    // Type fraction times maximum hit points times parameter, cut toward zero: 0.25 * 150 * 1
    // gives 37.5 and is stored as the integer 37.
    const float retreat =
        readf32(rdram, type + kTypeRetreatFraction) * static_cast<float>(reads32(rdram, v + veh::kMaxHp)) * param(4);
    write32(rdram, v + av::kRetreatHp, static_cast<uint32_t>(kiln::trunc_w(retreat)));
    writef32(rdram, v + av::kSpecialChance, param(5));
}

// Takes the address of the timer record itself, unlike ai_timer_step, which takes the vehicle and
// adds the record's offsets.
void ai_timer_reset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    write32(rdram, r + 0, timer::kIdle);
    write32(rdram, r + 4, read32(rdram, kFrameCounter));
    write32(rdram, r + 8, 0);
    write16(rdram, r + 0xC, 0);
}

// Makes at most one transition per call. Waiting with deadline 200 becomes holding at frame 200
// and idle at 230; an idle timer stays idle whatever its deadline says.
void ai_timer_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t state = read32(rdram, v + timer::kState);
    const int32_t now = reads32(rdram, kFrameCounter);
    if (state == timer::kIdle || now < reads32(rdram, v + timer::kDeadline)) return;
    if (state == timer::kWaiting) {
        write32(rdram, v + timer::kState, timer::kHolding);
        // Counted from the current frame, not from the old deadline, so a late call still gives
        // the full 30 frames.
        write32(rdram, v + timer::kDeadline, static_cast<uint32_t>(now + 30));
    } else {
        write32(rdram, v + timer::kState, timer::kIdle);
    }
}

}  // namespace game::ai
