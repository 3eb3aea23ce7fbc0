/*
 * Runs trains as records in game memory: one train record heads a linked chain of car records, and
 * both come from the object pool. Creation lays the track between two points and appends the cars;
 * the update pass then spreads fire, resolves cars whose hit points have run out, and only after
 * that moves the train and adjusts its engine sound. Hits merely lower a car's hit points, so
 * their consequences wait for the next update. Motion flows from drive through the speed step to
 * the car mover, which rewrites each car's place on the track and keeps the cell entities of
 * standing cars in step.
 */
#include "objects/trains.hpp"

#include <bit>
#include <cmath>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

using namespace train;

// While the game mode setting holds this value, class1_update still spreads fire and resolves
// destroyed cars, but it skips drive and engine_sound.
constexpr uint32_t kSequenceMode = 10;
constexpr uint32_t kAreaEntrySize = 56;
constexpr uint32_t kLevelAreas = 0x04;
constexpr uint32_t kBoundsSize = 16;

// The value doubles as the car's state: above 0 the car stands, exactly 0 means its end still has
// to be handled by class1_update, and the negative values kDestroyed and kBurning are markers
// rather than amounts.
int32_t hp(const uint8_t* rdram, uint32_t car) { return kiln::reads32(rdram, car + kHitPoints); }
void set_hp(uint8_t* rdram, uint32_t car, int32_t v) {
    kiln::write32(rdram, car + kHitPoints, static_cast<uint32_t>(v));
}
uint32_t next_car(const uint8_t* rdram, uint32_t car) { return kiln::read32(rdram, car + kNextCar); }
// Integer division drops the half unit, so a length of 75 gives 37. The drawn centre and the
// collision box both use this value and therefore agree.
int16_t half_length(const uint8_t* rdram, uint32_t car) {
    return static_cast<int16_t>(kiln::reads16(rdram, car + kLength) / 2);
}
int16_t entity_of(const uint8_t* rdram, uint32_t car) { return kiln::reads16(rdram, car + kEntity); }
uint32_t cell_entity_top(uint16_t e) { return entity_at(e) + 0x20u; }

struct Point {
    float x, y;
};

// The ground point at distance d along the train's track.
Point along(uint8_t* rdram, RegisterContext* ctx, uint32_t t, float d) {
    const uint32_t heading = kiln::read16(rdram, t + kHeading);
    const float s = sin_of(rdram, ctx, heading);
    const float c = cos_of(rdram, ctx, heading);
    return {kiln::readf32(rdram, t + kStartX) + d * s, kiln::readf32(rdram, t + kStartY) + d * c};
}

// kRear is measured from the track start, so half a length more reaches the middle: rear 300 and
// length 75 give distance 337.
Point car_centre(uint8_t* rdram, RegisterContext* ctx, uint32_t car) {
    const uint32_t t = kiln::read32(rdram, car + kTrain);
    return along(rdram, ctx, t, kiln::readf32(rdram, car + kRear) + static_cast<float>(half_length(rdram, car)));
}

// The centre as the three floats the effect routines read (x, y, height) at `at`.
void write_centre(uint8_t* rdram, RegisterContext* ctx, uint32_t car, uint32_t at) {
    const Point p = car_centre(rdram, ctx, car);
    kiln::writef32(rdram, at, p.x);
    kiln::writef32(rdram, at + 4, p.y);
    kiln::writef32(rdram, at + 8, kiln::readf32(rdram, kiln::read32(rdram, car + kTrain) + kHeight));
}

// Storing -1 afterwards makes a second call harmless, and it is also how move_cars and the draw
// pass recognise a car without a cell entity.
void free_entity(uint8_t* rdram, RegisterContext* ctx, uint32_t car) {
    const int16_t e = entity_of(rdram, car);
    if (e == -1) return;
    call_at(rdram, ctx, kCellEntityFree, {static_cast<uint16_t>(e)});
    kiln::write16(rdram, car + kEntity, 0xFFFF);
}

// Debris from `model` (when the car has one) and the fire effect at the car's centre.
void debris_and_fire(uint8_t* rdram, RegisterContext* ctx, uint32_t car, uint32_t model) {
    const uint32_t t = kiln::read32(rdram, car + kTrain);
    kiln::StackFrame frame(ctx, 0x40);
    // The nine arguments of the debris call reach up to 0x24 in the frame, so the centre at 0x30
    // is not overwritten by them.
    const uint32_t centre = frame.base() + 0x30;
    write_centre(rdram, ctx, car, centre);
    const uint32_t heading = kiln::read16(rdram, t + kHeading);
    const uint32_t area = kiln::read8(rdram, t + kArea);
    if (model != 0) call_at(rdram, ctx, kClass64SpawnRandom, {model, centre, heading, area, 0, 0, 0, 0, 0});
    call_at(rdram, ctx, kEffectSpawn, {centre, heading, area, kiln::f32_bits(1.0f), kBlastEffect, 0});
}

// Clearing the handle keeps the next call from stopping the same sound again, and tells
// engine_sound to start a new one.
void stop_sound(uint8_t* rdram, RegisterContext* ctx, uint32_t t) {
    const uint32_t handle = kiln::read32(rdram, t + kSound);
    if (handle == 0) return;
    call_at(rdram, ctx, kSndStopHandle, {handle, 0});
    kiln::write32(rdram, t + kSound, 0);
}

void free_car(uint8_t* rdram, RegisterContext* ctx, uint32_t car) {
    // The entity goes first because its number is stored in the car record that the next call
    // gives back.
    free_entity(rdram, ctx, car);
    call_at(rdram, ctx, kObjpoolFree, {car});
}

// Frees every car of the chain with its cell entity (a destroyed car of a sturdy kind keeps one that
// nothing moves any more); the first-car word is cleared, so nothing walks them again.
void free_all_cars(uint8_t* rdram, RegisterContext* ctx, uint32_t t) {
    uint32_t car = kiln::read32(rdram, t + kFirstCar);
    // The count bounds the walk by the size of the pool, so even a chain that loops back on itself
    // ends.
    for (uint32_t n = 0; car != 0 && n < kObjRecords; ++n) {
        // The link is read before the car is freed, since the record belongs to the pool
        // afterwards.
        const uint32_t next = next_car(rdram, car);
        free_car(rdram, ctx, car);
        car = next;
    }
    kiln::write32(rdram, t + kFirstCar, 0);
}

float speed_step(uint8_t* rdram, RegisterContext* ctx, float max, float position, float speed, uint32_t constant,
                 uint32_t direction) {
    // The two floats travel in f12 and f14 and use up the first two argument slots, hence the two
    // zeros in the list below. Speed then lands in the third slot as raw bits, and direction, the
    // fifth argument, needs the stack frame.
    kiln::StackFrame frame(ctx, 0x18);
    ctx->f12.fl = max;
    ctx->f14.fl = position;
    call_at(rdram, ctx, kClass1SpeedStep, {0, 0, kiln::f32_bits(speed), constant, direction});
    return ctx->f0.fl;
}

void move_cars(uint8_t* rdram, RegisterContext* ctx, uint32_t t, float p) {
    call_at(rdram, ctx, kClass1MoveCars, {t, kiln::f32_bits(p)});
}

// Subtracting unsigned first keeps the result right when the counter wraps: stamp 0xFFFFFFF0 and
// counter 0x10 give 32. The comparison is strict, so with stamp 1000 and wait 60 the train still
// waits at 1060 and leaves at 1061.
bool waited(const uint8_t* rdram, uint32_t t) {
    const auto elapsed = static_cast<int32_t>(kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, t + kStamp));
    return elapsed > static_cast<int32_t>(kiln::read16(rdram, t + kWait));
}

// Snaps the train exactly onto the end point instead of leaving it wherever the last step fell,
// and stamps the frame from which waited counts.
void arrive(uint8_t* rdram, RegisterContext* ctx, uint32_t t, State state, float at) {
    kiln::write8(rdram, t + kState, state);
    kiln::write32(rdram, t + kStamp, kiln::read32(rdram, kFrameCounter));
    move_cars(rdram, ctx, t, at);
}

// Moves the train one frame by its mode and state; the step taken (0 when it waits or changes state).
float drive(uint8_t* rdram, RegisterContext* ctx, uint32_t t) {
    const float position = kiln::readf32(rdram, t + kPosition);
    // Position is that of the rearmost point, so the run ends one train length short of the track:
    // track 5000 and train 1200 give 3800.
    const float max = kiln::readf32(rdram, t + kTrackLength) - kiln::readf32(rdram, t + kTrainLength);
    const auto speed = static_cast<float>(kiln::read16(rdram, t + kSpeed));
    const uint8_t mode = kiln::read8(rdram, t + kMode);
    const uint8_t state = kiln::read8(rdram, t + kState);
    float step = 0.0f;
    // A one-way train runs at constant speed and, at the far end, jumps straight back to position
    // 0 to wait there for its next run.
    if (mode == kOneWay) {
        if (state == kTowardB) {
            step = speed_step(rdram, ctx, max, position, speed, 1, 0);
            if (position + step > max - kiln::readf32(rdram, kOneWayMargin)) {
                arrive(rdram, ctx, t, kWaitingAtA, 0.0f);
            } else {
                move_cars(rdram, ctx, t, position + step);
            }
        } else if (state == kWaitingAtA && waited(rdram, t)) {
            // Only the state changes here; the first step is taken on the next update, so the
            // sound stays off for this frame.
            kiln::write8(rdram, t + kState, kTowardB);
        }
    } else if (mode == kShuttle) {
        switch (state) {
            case kTowardB:
                step = speed_step(rdram, ctx, max, position, speed, 0, 0);
                // The test looks at where the step would lead, so a train that would pass the
                // limit is placed at max and not beyond it.
                if (position + step > max - kiln::readf32(rdram, kShuttleMarginB)) {
                    arrive(rdram, ctx, t, kWaitingAtB, max);
                } else {
                    move_cars(rdram, ctx, t, position + step);
                }
                break;
            case kTowardA:
                step = speed_step(rdram, ctx, max, position, speed, 0, 1);
                if (position + step < kiln::readf32(rdram, kShuttleMarginA)) {
                    arrive(rdram, ctx, t, kWaitingAtA, 0.0f);
                } else {
                    move_cars(rdram, ctx, t, position + step);
                }
                break;
            case kWaitingAtA:
                // Each wait leads to the opposite direction: from A the train heads for B, and
                // from B for A.
                if (waited(rdram, t)) kiln::write8(rdram, t + kState, kTowardB);
                break;
            case kWaitingAtB:
                if (waited(rdram, t)) kiln::write8(rdram, t + kState, kTowardA);
                break;
            default:
                break;
        }
    }
    // On an arrival this is still the step that was computed, so engine_sound treats that frame as
    // motion. It stays 0 while waiting, on the frame a wait ends, and for a mode or state not
    // handled above.
    return step;
}

// Drops the fraction toward zero and keeps the low 16 bits.
int16_t level_word(float v) { return static_cast<int16_t>(kiln::trunc_w(v)); }

// Loudness is the distance volume at a point along the train multiplied by the size of the step,
// so a train slowing on its ramp also grows quieter. Below the threshold the sound is stopped
// rather than played at a very low level.
void engine_sound(uint8_t* rdram, RegisterContext* ctx, uint32_t t, float step) {
    if (step == 0.0f) return stop_sound(rdram, ctx, t);
    const Point p = along(rdram, ctx, t,
                          kiln::readf32(rdram, t + kPosition) +
                              kiln::readf32(rdram, t + kTrainLength) / kiln::readf32(rdram, kSoundPointDivisor));
    // The callee takes x and y in the float registers and leaves its result in f0, which has to be
    // read before another call can replace it.
    ctx->f12.fl = p.x;
    ctx->f14.fl = p.y;
    call_at(rdram, ctx, kSfxVolumeByDistance, {0, 0, kiln::read8(rdram, t + kArea)});
    const float level = std::fabs(step) * ctx->f0.fl;
    // Written as a negated "greater than", so a level that is not a number stops the sound as
    // well.
    if (!(static_cast<double>(level) > kiln::readf64(rdram, kSoundThreshold))) return stop_sound(rdram, ctx, t);
    const uint32_t handle = kiln::read32(rdram, t + kSound);
    // A stored handle may belong to a sound that has already ended. Only one still playing gets a
    // new volume; otherwise control falls through and a new sound replaces the handle.
    if (handle != 0 && call_at_u32(rdram, ctx, kSndCountPlaying, {handle}) != 0) {
        call_at(rdram, ctx, kSndSetVolumeByHandle,
                {handle, s16_word(level_word(level * kiln::readf32(rdram, kSoundLevel)))});
        return;
    }
    kiln::StackFrame frame(ctx, 0x18);
    kiln::write32(rdram, t + kSound,
                  call_at_u32(rdram, ctx, kSfxPlayBank,
                              {kEngineSound, s16_word(level_word(level * kiln::readf32(rdram, kSoundStartLevel))), 128,
                               0, 0xFFFFFFFFu}));
}

}  // namespace

// Builds a train from its placement: finds both track points, derives heading and length from
// them, then adds one car per used slot. Without a free pool record nothing is created. The train
// starts waiting at A.
[[gnu::noinline, gnu::noipa]] void func_800EF770(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t placement = kiln::arg_u32(ctx, 0);
    const uint32_t level = kiln::arg_u32(ctx, 1);
    const uint32_t area_index = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t a = frame.base() + 0x20;
    const uint32_t b = frame.base() + 0x30;
    const uint32_t t = call_at_u32(rdram, ctx, kObjpoolAlloc, {kTrainClass, 68});
    if (t == 0) return;
    kiln::write32(rdram, t + kSound, 0);
    // Both points start as zeros, so a lookup that writes nothing leaves the origin instead of old
    // stack contents. The 12 bytes include the area byte at 0xA read further down.
    for (uint32_t o = 0; o < 12; o += 4) {
        kiln::write32(rdram, a + o, 0);
        kiln::write32(rdram, b + o, 0);
    }
    call_at(rdram, ctx, kPlacementInstancesFind,
            {level, area_index, kiln::read32(rdram, placement + kPlaceStart), a, 1});
    call_at(rdram, ctx, kPlacementInstancesFind, {level, area_index, kiln::read32(rdram, placement + kPlaceEnd), b, 1});
    kiln::write16(rdram, t + kHeading, static_cast<uint16_t>(call_at_u32(rdram, ctx, kPointHeading, {a, b})));
    const float dx = kiln::readf32(rdram, b) - kiln::readf32(rdram, a);
    const float dy = kiln::readf32(rdram, b + 4) - kiln::readf32(rdram, a + 4);
    // Only x and y count; a height difference between the two points does not lengthen the track.
    const float length = std::sqrt(dx * dx + dy * dy);
    kiln::writef32(rdram, t + kTrackLength, length);
    kiln::writef32(rdram, t + kHeight, 0.0f);
    kiln::write8(rdram, t + kArea, kiln::read8(rdram, a + 0xA));
    kiln::write32(rdram, t + kStartX, kiln::read32(rdram, a));
    kiln::write32(rdram, t + kStartY, kiln::read32(rdram, a + 4));
    // These two distances bound the stretch on which class1_move_cars lets a car hold a cell
    // entity.
    kiln::writef32(rdram, t + kSolidFrom, kiln::readf32(rdram, kSolidFromValue));
    kiln::writef32(rdram, t + kSolidTo, length + kiln::readf32(rdram, kSolidToMargin));
    kiln::writef32(rdram, t + kTrainLength, 0.0f);
    kiln::writef32(rdram, t + kPosition, 0.0f);
    kiln::write32(rdram, t + kFirstCar, 0);
    // With a stamp of 0 the first wait is measured from frame counter 0, so a train created after
    // the counter has passed its wait leaves on its first driven update.
    kiln::write32(rdram, t + kStamp, 0);
    kiln::write8(rdram, t + kMode, kiln::read8(rdram, placement + kPlaceMode));
    kiln::write8(rdram, t + kState, kWaitingAtA);
    kiln::write16(rdram, t + kLastStep, 0);
    kiln::write16(rdram, t + kSpeed, kiln::read16(rdram, placement + kPlaceSpeed));
    kiln::write16(rdram, t + kWait, kiln::read16(rdram, placement + kPlaceWait));

    const uint32_t area_entry = kiln::read32(rdram, level + kLevelAreas) + kAreaEntrySize * area_index;
    const uint32_t descriptors = kiln::read32(rdram, area_entry + kAreaCarDescriptors);
    const uint32_t bounds = kiln::read32(rdram, area_entry + kAreaBounds);
    uint32_t last = 0;
    // An empty slot leaves no gap, because each rear comes from the length added so far: lengths
    // 200 and 150 with an empty slot between them give rears 0 and 200 and a train length of 350.
    for (uint32_t slot = 0; slot < kCars; ++slot) {
        const int32_t offset = kiln::reads32(rdram, placement + kPlaceCars + 4 * slot);
        if (offset == -1) continue;
        const uint32_t d = descriptors + static_cast<uint32_t>(offset);
        uint16_t k[4];
        for (uint32_t i = 0; i < 4; ++i) k[i] = kiln::read16(rdram, d + kDescModels + 2 * i);
        // A bounds record holds 16-bit minima and maxima. Offsets 4 and 10 give the width below,
        // offsets 6 and 12 the height.
        const uint32_t intact = bounds + kBoundsSize * k[0];
        int16_t wreck_height = 0;
        // The missing-model marker must be caught before it is used as an index into the bounds;
        // such a car keeps a wreck height of 0.
        if (k[3] != kNoModel) {
            const uint32_t w = bounds + kBoundsSize * k[3];
            wreck_height = static_cast<int16_t>(kiln::reads16(rdram, w + 12) - kiln::reads16(rdram, w + 6));
        }
        uint32_t models[4];
        for (uint32_t i = 0; i < 4; ++i)
            models[i] = call_at_u32(rdram, ctx, kBankModelRecord, {level, area_index, k[i]});
        const uint32_t car = call_at_u32(rdram, ctx, kObjpoolAlloc, {kCarClass, 64});
        // The skip comes before the train length grows, so a car that found no record leaves no
        // hole and the later ones close up.
        if (car == 0) continue;
        // The car starts without a cell entity and gets one in class1_move_cars, which drive does
        // not call while the train waits.
        kiln::write16(rdram, car + kEntity, 0xFFFF);
        kiln::writef32(rdram, car + kRear,
                       kiln::readf32(rdram, t + kTrainLength) + kiln::readf32(rdram, t + kPosition));
        const int16_t car_length = kiln::reads16(rdram, d + kDescLength);
        kiln::writef32(rdram, t + kTrainLength,
                       kiln::readf32(rdram, t + kTrainLength) + static_cast<float>(car_length));
        const uint8_t kind = kiln::read8(rdram, d + kDescKind);
        kiln::write32(rdram, car + kKind, kind);
        kiln::write16(rdram, car + kWidth,
                      static_cast<uint16_t>(kiln::reads16(rdram, intact + 10) - kiln::reads16(rdram, intact + 4)));
        kiln::write16(rdram, car + kLength, static_cast<uint16_t>(car_length));
        kiln::write16(rdram, car + kCarHeight,
                      static_cast<uint16_t>(kiln::reads16(rdram, intact + 12) - kiln::reads16(rdram, intact + 6)));
        kiln::write32(rdram, car + kDrawn, models[0]);
        kiln::write32(rdram, car + kModel2, models[1]);
        kiln::write32(rdram, car + kModel3, models[2]);
        kiln::write32(rdram, car + kModelWreck, models[3]);
        kiln::write32(rdram, car + kTrain, t);
        kiln::write32(rdram, car + kNextCar, 0);
        kiln::write16(rdram, car + kWreckHeight, static_cast<uint16_t>(wreck_height));
        int32_t points = 0;  // kinds 5 and 7 or more: no hit points of their own
        // A car given 0 points here meets the "just ended" test in class1_update at once: it
        // becomes kDestroyed on the first update, is no longer drawn and does not count as
        // standing.
        switch (kind) {
            case 0:
            case 2:
            case 6:
                points = kSturdy;
                break;
            case 1:
            case 4:
                points = 20;
                break;
            case 3:
                points = 100;
                break;
            default:
                break;
        }
        set_hp(rdram, car, points);
        kiln::write32(rdram, car + kStartHitPoints, static_cast<uint32_t>(points));
        // Cars are appended at the tail, so the chain runs from the rearmost car at the track
        // start toward B. class1_leading_car and the offsets in class1_move_cars depend on this
        // order.
        if (last == 0) {
            kiln::write32(rdram, t + kFirstCar, car);
        } else {
            kiln::write32(rdram, last + kNextCar, car);
        }
        last = car;
    }
}

// Handles fire, then ended cars, then motion. When the train is finished it frees the cars, sets
// the result word and returns at once; the train record itself is left to the caller.
[[gnu::noinline, gnu::noipa]] void class1_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x40);
    const uint32_t centre = frame.base() + 0x20;
    const uint32_t first = kiln::read32(rdram, t + kFirstCar);

    // Looks at each neighbouring pair once, with a one in six chance when exactly one of the two
    // burns. A car lit from behind is already burning when the walk reaches it, so fire can run
    // several cars forward in one update, but it moves only one car backward.
    for (uint32_t car = first, n = 0; car != 0 && n < kObjRecords; car = next_car(rdram, car), ++n) {
        const uint32_t next = next_car(rdram, car);
        if (hp(rdram, car) == kBurning) {
            if (next != 0 && hp(rdram, next) != kBurning && random_word(rdram, ctx) % 6 == 0)
                call_at(rdram, ctx, kClass2Burn, {next, 1});
        } else if (next != 0 && hp(rdram, next) == kBurning && random_word(rdram, ctx) % 6 == 0) {
            call_at(rdram, ctx, kClass2Burn, {car, 1});
        }
    }

    uint32_t standing = 0;
    for (uint32_t car = first, n = 0; car != 0 && n < kObjRecords; ++n) {
        const uint32_t next = next_car(rdram, car);
        const int32_t points = hp(rdram, car);
        if (points > 0) ++standing;
        if (points == 0) {
            // Marking the car first means its end is handled once. The burn and wreck calls below
            // then overwrite the mark with kBurning or kSturdy.
            set_hp(rdram, car, kDestroyed);
            switch (kiln::reads32(rdram, car + kKind)) {
                case 3: {
                    // Everything the spawn needs is read from the car and train here, before
                    // free_all_cars gives the car records back.
                    write_centre(rdram, ctx, car, centre);
                    call_at(rdram, ctx, kClass49Spawn,
                            {centre, kiln::read16(rdram, t + kHeading), kiln::read8(rdram, t + kArea),
                             kiln::read32(rdram, car + kModelWreck), kiln::read32(rdram, car + kModel2),
                             s16_word(half_length(rdram, car))});
                    // The whole train goes with this car: every car is freed with its cell entity, so
                    // none stays solid or keeps the address of the freed train.
                    free_all_cars(rdram, ctx, t);
                    // The walk must stop here, since `next` now names a freed car.
                    kiln::write32(rdram, result, 1);
                    return;
                }
                case 4:
                    call_at(rdram, ctx, kClass2Wreck, {car});
                    break;
                case 1:
                    call_at(rdram, ctx, kClass2Burn, {car, 1});
                    break;
                // Other kinds just stay kDestroyed: they are not drawn, and class1_move_cars
                // neither moves nor frees their entity.
                default:
                    break;
            }
        }
        car = next;
    }
    // Also ends a train that never received a car, since its empty chain counts nothing as
    // standing.
    if (standing == 0) {
        free_all_cars(rdram, ctx, t);
        kiln::write32(rdram, result, 1);
        return;
    }
    if (kiln::read32(rdram, kGameModeSetting) == kSequenceMode) return;
    // The drive call runs first as an argument, so engine_sound already sees the new position.
    engine_sound(rdram, ctx, t, drive(rdram, ctx, t));
}

// Gives a signed step: positive toward B, negative toward A, and 0 for flag values not handled
// here. Within the ramp at either end the speed follows the square root of the distance to that
// end, the curve of steady acceleration: 400 units away gives a factor of 20, which is then
// divided by kRampDivisor.
[[gnu::noinline, gnu::noipa]] void class1_speed_step(uint8_t* rdram, RegisterContext* ctx) {
    const float max = ctx->f12.fl;
    const float position = ctx->f14.fl;
    const float speed = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const uint32_t constant = kiln::arg_u32(ctx, 3) & 0xFF;
    const uint32_t direction = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const float s = kiln::readf32(rdram, kFrameStep);
    float step = 0.0f;
    if (constant == 1) {
        step = speed * s;
    } else if (constant == 0 && direction == 0) {
        const float ramp = kiln::readf32(rdram, kRampB);
        float r = 0.0f;
        bool ramped = true;
        if (position < ramp) {
            // At position 0 the root would be 0 and the train could never leave, so a minimum
            // replaces it. It is the position itself that is compared with the minimum, not its
            // root.
            r = position < kiln::readf32(rdram, kRampMinStart) ? kiln::readf32(rdram, kRampMinStart)
                                                               : std::sqrt(position);
        } else if (position > max - ramp) {
            r = std::sqrt(max - position);
            // Without this floor the step would shrink toward nothing near max, and the arrival
            // test in drive might not be reached.
            if (r < kiln::readf32(rdram, kRampMinEnd)) r = kiln::readf32(rdram, kRampMinEnd);
        } else {
            ramped = false;
            step = speed * s;
        }
        if (ramped) step = speed * s * r / kiln::readf32(rdram, kRampDivisor);
    } else if (constant == 0 && direction == 1) {
        const float ramp = kiln::readf32(rdram, kRampA);
        float r = 0.0f;
        bool ramped = true;
        if (position < ramp) {
            r = std::sqrt(position);
        } else if (position > max - ramp) {
            r = std::sqrt(max - position);
        } else {
            ramped = false;
            step = -speed * s;
        }
        if (ramped) {
            // One floor serves both ends in this direction. Leaving B needs it, since arrive puts
            // the train exactly at max, where the root is 0.
            if (r < kiln::readf32(rdram, kRampMinA)) r = kiln::readf32(rdram, kRampMinA);
            step = -speed * s * r / kiln::readf32(rdram, kRampDivisor);
        }
    }
    ctx->f0.fl = step;
}

// Takes an absolute position, not a step. Cars are placed anew from it, and each standing car then
// gains, moves or loses its cell entity.
[[gnu::noinline, gnu::noipa]] void class1_move_cars(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    const float p = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    kiln::StackFrame frame(ctx, 0x20);
    const int32_t speed = kiln::read16(rdram, t + kSpeed);
    // Must be worked out before kPosition is overwritten. The clamp keeps a jump from looking like
    // real motion: a one-way train going from 3790 back to 0 at speed 40 records -40, not -3790.
    // Movement of less than one unit truncates to 0.
    int32_t step = kiln::trunc_w(p - kiln::readf32(rdram, t + kPosition));
    if (step > speed) step = speed;
    if (step < -speed) step = -speed;
    kiln::write16(rdram, t + kLastStep, static_cast<uint16_t>(step));
    kiln::writef32(rdram, t + kPosition, p);
    float o = 0.0f;
    for (uint32_t car = kiln::read32(rdram, t + kFirstCar), n = 0; car != 0 && n < kObjRecords;
         car = next_car(rdram, car), ++n) {
        // Summing lengths from p each time keeps the spacing exact, with no error building up over
        // frames.
        const float rear = p + o;
        kiln::writef32(rdram, car + kRear, rear);
        const auto length = static_cast<float>(kiln::reads16(rdram, car + kLength));
        if (hp(rdram, car) > 0) {
            // Any overlap counts. With a stretch from 100 to 2000, a car of length 75 is on it at
            // rear 50, since its front is at 125, but no longer at rear 2000.
            const bool on_stretch =
                rear + length > kiln::readf32(rdram, t + kSolidFrom) && rear < kiln::readf32(rdram, t + kSolidTo);
            const int16_t e = entity_of(rdram, car);
            if (!on_stretch) {
                free_entity(rdram, ctx, car);
            } else if (e == -1) {
                call_at(rdram, ctx, kClass2CellEnter, {car});
            } else {
                // Uses the kRear written just above, so the entity moves to this frame's place
                // before collisions are reported. A newly entered car is reported inside
                // class2_cell_enter instead.
                const Point c = car_centre(rdram, ctx, car);
                call_at(rdram, ctx, kCellEntityMoveClamped,
                        {static_cast<uint16_t>(e), s16_word(kiln::trunc_w(c.x)), s16_word(kiln::trunc_w(c.y))});
                call_at(rdram, ctx, kObjectCollideNotify, {static_cast<uint16_t>(e)});
            }
        }
        // Ended cars count too, so the cars ahead of a destroyed one keep their places and a gap
        // stays where it was.
        o += length;
    }
}

// Places a box around the car's centre, half the width and half the length to each side, from 0 up
// to the car height. On a failed placement kEntity holds -1, and the next class1_move_cars tries
// again while the car is on the solid stretch.
[[gnu::noinline, gnu::noipa]] void class2_cell_enter(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t car = kiln::arg_u32(ctx, 0);
    const uint32_t t = kiln::read32(rdram, car + kTrain);
    kiln::StackFrame frame(ctx, 0x40);
    const Point c = car_centre(rdram, ctx, car);
    const int32_t half_width = kiln::reads16(rdram, car + kWidth) / 2;
    const int32_t half = half_length(rdram, car);
    const uint32_t e = call_at_u32(rdram, ctx, kCellEntityPlace,
                                   {car, s16_word(kiln::trunc_w(c.x)), s16_word(kiln::trunc_w(c.y)),
                                    s16_word(kiln::trunc_w(kiln::readf32(rdram, t + kHeight))), s16_word(-half_width),
                                    s16_word(half_width), s16_word(-half), s16_word(half), 0,
                                    s16_word(kiln::reads16(rdram, car + kCarHeight)), kiln::read16(rdram, t + kHeading),
                                    kCarEntityKind, kiln::read8(rdram, t + kArea)}) &
                       0xFFFF;
    // Stored before the notification, so the car already names its entity while collisions are
    // handled.
    kiln::write16(rdram, car + kEntity, static_cast<uint16_t>(e));
    if (e != 0xFFFF) call_at(rdram, ctx, kObjectCollideNotify, {e});
}

// The car stops being solid at once. With a non-zero flag it ends as kBurning and can light its
// neighbours in class1_update; with 0 it ends as kDestroyed and cannot.
[[gnu::noinline, gnu::noipa]] void class2_burn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t car = kiln::arg_u32(ctx, 0);
    const uint32_t flag = kiln::arg_u32(ctx, 1);
    free_entity(rdram, ctx, car);
    debris_and_fire(rdram, ctx, car, kiln::read32(rdram, car + kModel3));
    set_hp(rdram, car, flag != 0 ? kBurning : kDestroyed);
}

[[gnu::noinline, gnu::noipa]] void class2_wreck(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t car = kiln::arg_u32(ctx, 0);
    const uint16_t wreck_height = kiln::read16(rdram, car + kWreckHeight);
    const int16_t e = entity_of(rdram, car);
    // An existing entity is lowered or raised in place. A car outside the solid stretch has none,
    // and picks up the new height from kCarHeight when it next enters.
    if (e != -1) kiln::write16(rdram, cell_entity_top(static_cast<uint16_t>(e)), wreck_height);
    kiln::write16(rdram, car + kCarHeight, wreck_height);
    debris_and_fire(rdram, ctx, car, kiln::read32(rdram, car + kModel2));
    // Kind 5 has no case of its own in class1_update, so a wreck brought to 0 points again is
    // simply destroyed instead of being wrecked twice.
    kiln::write32(rdram, car + kKind, 5);
    set_hp(rdram, car, kSturdy);
    kiln::write32(rdram, car + kDrawn, kiln::read32(rdram, car + kModelWreck));
}

[[gnu::noinline, gnu::noipa]] void class1_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x80);
    const uint32_t matrix = frame.base() + 0x20;
    const uint32_t centre = frame.base() + 0x68;
    copy_words(rdram, kMatrixTemplate, matrix, kMatrixRecordSize);
    const uint32_t area = kiln::read8(rdram, t + kArea);
    for (uint32_t car = kiln::read32(rdram, t + kFirstCar), n = 0; car != 0 && n < kObjRecords;
         car = next_car(rdram, car), ++n) {
        // Burning and destroyed cars are both negative and vanish. A car at exactly 0 is still
        // drawn until the next update resolves it.
        if (hp(rdram, car) < 0) continue;
        write_centre(rdram, ctx, car, centre);
        const float x = kiln::readf32(rdram, centre);
        const float y = kiln::readf32(rdram, centre + 4);
        const int16_t e = entity_of(rdram, car);
        // A car with a cell entity is tested by that entity's shape; one without is tested by its
        // centre and half its length.
        const uint32_t views = e != -1
                                   ? call_at_u32(rdram, ctx, kViewsVisibleMaskShape, {static_cast<uint16_t>(e), area})
                                   : visible_mask(rdram, ctx, x, y, static_cast<float>(half_length(rdram, car)), area);
        if (views == 0) continue;
        const uint32_t lights = call_at_u32(rdram, ctx, kObjectLightDl, {area, centre});
        // Height goes between x and y here, unlike in the centre, where it comes last. The single
        // matrix is rewritten for each car.
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {matrix, kiln::f32_bits(x), kiln::read32(rdram, t + kHeight), kiln::f32_bits(y),
                 kiln::read16(rdram, t + kHeading)});
        call_at(rdram, ctx, kObjectDrawInViews, {kiln::read32(rdram, car + kDrawn), lights, matrix, 0, 0, 0, views});
    }
}

// Only takes damage and answers the sender; burning, wrecking and freeing are left to
// class1_update. Other event codes, and sender classes not listed, return without touching the
// answer word.
[[gnu::noinline, gnu::noipa]] void class2_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t car = kiln::arg_u32(ctx, 0);
    const uint32_t sender = kiln::arg_u32(ctx, 1);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    const uint32_t hit = kiln::arg_u32(ctx, 3);
    const uint32_t answer = kiln::stack_arg_u32(rdram, ctx, 4);
    if (code != 0) return;
    uint32_t reply = 0;
    switch (kiln::read32(rdram, sender + obj::kClass)) {
        case 4:
            reply = 9;
            break;
        case 11:
        case 37:
        case 38:
        case 50: {
            const int32_t points = hp(rdram, car);
            // Markers such as kBurning must not be changed by further hits, though the sender
            // still gets its answer.
            if (points > 0) {
                const int32_t left = points - kiln::reads32(rdram, hit + 0x10);
                // Stopping at 0 matters because negative values are states: 20 points minus 21
                // would give -1, which is kDestroyed, and class1_update would never handle the
                // car's end.
                set_hp(rdram, car, left < 0 ? 0 : left);
            }
            reply = 1;
            break;
        }
        case 28:
        case 66:
            reply = 1;
            break;
        default:
            return;
    }
    if (answer != 0) kiln::write32(rdram, answer, reply);
}

[[gnu::noinline, gnu::noipa]] void class1_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    const uint32_t handle = kiln::read32(rdram, t + kSound);
    if (handle != 0) call_at(rdram, ctx, kSndStopHandle, {handle, 0});
}

// Finds the car at the front of the motion. The address range is checked before the record is
// read, so a value outside the pool is rejected without being followed.
[[gnu::noinline, gnu::noipa]] void class1_leading_car(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    // A car's train address outlives the train when the level data is odd; a freed or reused record
    // leads nothing.
    if (t < kObjPool || t >= kObjPoolEnd || kiln::read32(rdram, t + obj::kSerial) == 0 ||
        kiln::read32(rdram, t + obj::kClass) != kTrainClass) {
        return kiln::ret_u32(ctx, 0);
    }
    uint32_t car = kiln::read32(rdram, t + kFirstCar);
    // Moving toward B, the last car in the chain leads. Moving toward A, or with a recorded step
    // of 0, it is the first. A train without cars gives 0.
    if (kiln::reads16(rdram, t + kLastStep) > 0) {
        for (uint32_t n = 0; car != 0 && next_car(rdram, car) != 0 && n < kObjRecords; ++n) car = next_car(rdram, car);
    }
    kiln::ret_u32(ctx, car);
}

}  // namespace game
