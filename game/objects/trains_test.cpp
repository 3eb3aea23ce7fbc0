/*
 * Tests the train and car classes by running the game's routines over a small emulated memory and
 * reading the records back. Each test builds its own TrainWorld, which writes the tables and
 * tuning constants the routines read and puts fakes in place of the routines they call.
 * create_train then lays out a placement and spawns the train, and update, move_to or an event
 * drives it. The fakes record their arguments, so the tests check both the fields left in the
 * records and the calls made. The constants are round, so the expected values can be worked out by
 * hand.
 */
#include "objects/trains.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "level_objects/objects_test_world.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace train;
using kiln::testing::FakeFunction;

// Addresses in the emulated memory, 0x1000 bytes apart, so that a table written at one does not
// run into the next: the 40 bounds records of 16 bytes, for example, fill 0x280 bytes.
constexpr uint32_t kLevel = 0x80400000;
constexpr uint32_t kAreas = 0x80401000;
constexpr uint32_t kAreaIndex = 1;
constexpr uint32_t kDescriptors = 0x80402000;
constexpr uint32_t kBounds = 0x80403000;
constexpr uint32_t kPlacement = 0x80404000;
constexpr uint32_t kResult = 0x80405000;
constexpr uint32_t kHit = 0x80406000;
constexpr uint32_t kAnswer = 0x80407000;
// Pool slot 40 keeps the sender clear of the train in slot 10 and of its cars, which take the
// slots from 11 up.
constexpr uint32_t kSender = kObjPool + kObjRecordSize * 40;
constexpr uint32_t kTrainRecord = kObjPool + kObjRecordSize * 10;
constexpr uint32_t kFirstEntity = 30;
// Differs from kAreaIndex and from the 9 that the track's end point carries, so a check against it
// proves that the byte came from the start point.
constexpr uint8_t kAreaByte = 2;
constexpr uint32_t kEngineHandle = 0x77;
// The track runs from (100, 200) to (100, 1200): heading 0, so a car's centre at distance d lies at
// (100, 200 + d).
constexpr float kAx = 100.0f;
constexpr float kAy = 200.0f;
constexpr float kTrack = 1000.0f;

uint32_t car_record(uint32_t i) { return kObjPool + kObjRecordSize * (11 + i); }
// Addresses are distinct by index, so a recorded argument such as 0x805000B0 can be traced back to
// model 11.
uint32_t model(uint32_t k) { return 0x80500000 + 16 * k; }

// What a test varies in a car's descriptor; create_train derives the four model indexes from the
// car's place in the list.
struct Car {
    uint8_t kind;
    int16_t length;
};

// The entity creation callback captures this and counts in next_entity, so a world has to stay
// where it was built: a copy would go on counting in the old object.
struct TrainWorld : testing::ObjectsWorld {
    TrainWorld() {
        kiln::write32(rdram, kLevel + 4, kAreas);
        // Area entries are 56 bytes, so the two pointers are planted in entry 1 and a routine that
        // dropped the index would not find them.
        kiln::write32(rdram, kAreas + 56 * kAreaIndex + kAreaCarDescriptors, kDescriptors);
        kiln::write32(rdram, kAreas + 56 * kAreaIndex + kAreaBounds, kBounds);
        // Bounds k: width 10 + k, height 4 + k.
        for (uint16_t k = 0; k < 40; ++k) {
            // With k = 31 the corners are (-5, 1) and (36, 36), which gives width 41 and height
            // 35.
            const uint32_t b = kBounds + 16 * k;
            kiln::write16(rdram, b + 4, static_cast<uint16_t>(-5));
            kiln::write16(rdram, b + 6, 1);
            kiln::write16(rdram, b + 10, static_cast<uint16_t>(5 + k));
            kiln::write16(rdram, b + 12, static_cast<uint16_t>(5 + k));
        }
        // On the 1000 long track the solid stretch becomes -40 to 1040, so cars are solid a little
        // before the start and past the end.
        set_f(kSolidFromValue, -40.0f);
        set_f(kSolidToMargin, 40.0f);
        // A margin of 1 lets a train arrive just short of its stop: with a 100 long car the stop
        // is at 900 and arrival counts from 899.
        set_f(kOneWayMargin, 1.0f);
        set_f(kShuttleMarginB, 1.0f);
        set_f(kShuttleMarginA, 1.0f);
        set_f(kSoundPointDivisor, 2.0f);
        kiln::writef64(rdram, kSoundThreshold, 0.5);
        set_f(kSoundStartLevel, 100.0f);
        set_f(kSoundLevel, 200.0f);
        // The least values 2, 3 and 4 differ, so the step found in SpeedProfile shows which ramp
        // was used. They bound the square root before it is divided by 10.
        set_f(kRampB, 100.0f);
        set_f(kRampMinStart, 2.0f);
        set_f(kRampMinEnd, 3.0f);
        set_f(kRampA, 64.0f);
        set_f(kRampMinA, 4.0f);
        set_f(kRampDivisor, 10.0f);
        // The entry id is the third argument: 7, which create_train writes as the start, gives
        // (100, 200), and any other id gives the far end (100, 1200).
        fake(0x800DF7A0, "record_entry56").does([](uint8_t* r, RegisterContext* c) {
            const uint32_t out = kiln::arg_u32(c, 3);
            const bool start = kiln::arg_u32(c, 2) == 7;
            kiln::writef32(r, out, kAx);
            kiln::writef32(r, out + 4, start ? kAy : kAy + kTrack);
            kiln::write8(r, out + 0xA, start ? kAreaByte : 9);
            kiln::ret_u32(c, 1);
        });
        // Turns the low 16 bits of the index into model(index), which makes the model pointers
        // stored in a car predictable.
        fake(0x800DF758, "record_entry8").does([](uint8_t*, RegisterContext* c) {
            kiln::ret_u32(c, model(kiln::arg_u32(c, 2) & 0xFFFF));
        });
        fake(0x8009E9C8, "point_heading").returns(0);
        free = &fake(0x800A1BE0, "objpool_free");
        // Entities are numbered 30, 31, 32 in the order of creation, so the index in a record
        // tells which car became solid first.
        create = &fake(0x800B1898, "cell_entity_create_oriented")
                      .records_stack_args(9)
                      .does([this](uint8_t*, RegisterContext* c) { kiln::ret_u32(c, next_entity++); });
        entity_free = &fake(0x800B22F8, "cell_entity_free");
        local_pos = &fake(0x800B14A8, "cell_entity_local_pos");
        notify = &fake(0x800A2B9C, "object_collide_notify");
        wreck = &fake(0x800F6650, "class49_spawn").records_stack_args(2);
        debris = &fake(0x800DA7D0, "class64_spawn_random").records_stack_args(5);
        volume = &fake(0x80097EE4, "sfx_volume_by_distance").returns_f32(0.5f);
        // Nothing counts as playing by default, so an engine handle already held is taken for a
        // finished sound until a test returns 1 here.
        playing = &fake(0x800981E0, "snd_count_playing").returns(0);
        set_volume = &fake(0x800FB8E0, "snd_set_handle_volume");
        play = &fake(0x80097A6C, "sfx_play_bank").records_stack_args(1).returns(kEngineHandle);
        stop = &fake(0x80097BA4, "snd_stop_handle");
        stand_in("effect_spawn").records_stack_args(2);
    }

    // A train of the given cars (slots past them -1, and one -1 between the first two when there is
    // room) from the placement; `records` are what the pool hands out, by default the train's and the
    // cars' records in order.
    void create_train(const std::vector<Car>& cars, uint8_t mode = kShuttle, uint16_t speed = 20, uint16_t wait = 0,
                      std::vector<uint32_t> records = {}) {
        kiln::write8(rdram, kPlacement + kPlaceMode, mode);
        kiln::write32(rdram, kPlacement + kPlaceStart, 7);
        kiln::write32(rdram, kPlacement + kPlaceEnd, 8);
        kiln::write16(rdram, kPlacement + kPlaceSpeed, speed);
        kiln::write16(rdram, kPlacement + kPlaceWait, wait);
        // Taken before the push below, which would make the vector non-empty and hide whether the
        // caller gave records.
        const bool given = !records.empty();
        if (!given) records.push_back(kTrainRecord);
        uint32_t slot = 0;
        // Empty slots hold -1 and not 0, since 0 is the descriptor offset of the first car.
        for (uint32_t i = 0; i < kCars; ++i) kiln::write32(rdram, kPlacement + kPlaceCars + 4 * i, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < cars.size(); ++i) {
            // The gap needs a spare slot: with as many cars as slots, the extra step would push
            // the last write past the list. Two cars land in slots 0 and 2.
            if (i == 1 && cars.size() < kCars) ++slot;  // a gap: the later slots are still read
            const uint32_t d = 0x20 * i;
            kiln::write32(rdram, kPlacement + kPlaceCars + 4 * slot++, d);
            kiln::write8(rdram, kDescriptors + d + kDescKind, cars[i].kind);
            kiln::write16(rdram, kDescriptors + d + kDescLength, static_cast<uint16_t>(cars[i].length));
            // The four ranges lie ten apart, so up to ten cars share no model, and the highest
            // index, 39, still has a bounds record.
            const uint16_t k[4] = {static_cast<uint16_t>(i), static_cast<uint16_t>(10 + i),
                                   static_cast<uint16_t>(20 + i), static_cast<uint16_t>(30 + i)};
            for (uint32_t m = 0; m < 4; ++m) kiln::write16(rdram, kDescriptors + d + kDescModels + 2 * m, k[m]);
            if (!given) records.push_back(car_record(i));
            kiln::write32(rdram, car_record(i) + kHitPoints, 0xDEAD);  // what a reused record held
        }
        // The pool answers in order, the train's record first and then one for each car; a 0 in
        // the sequence plays a failed allocation.
        FakeFunction& a = *alloc;
        std::vector<kiln::testing::FakeResult> results;
        for (uint32_t r : records) results.push_back({r, {}, {}, {}});
        a.returns_sequence(results);
        // Serial and class mark the record as a live train: class1_leading_car answers 0 when the
        // serial is 0 or the class is another one.
        kiln::write32(rdram, kTrainRecord + obj::kSerial, 1000);
        kiln::write32(rdram, kTrainRecord + obj::kClass, kTrainClass);
        call(func_800EF770, {kPlacement, kLevel, 0, 0, 0, kAreaIndex});
    }
    uint32_t update() {
        // Cleared first, because a 1 left by an earlier update would otherwise be read as this
        // one's result. A 1 means that the train is to be freed.
        kiln::write32(rdram, kResult, 0);
        call(class1_update, {kTrainRecord, kResult});
        return u32(kResult);
    }
    int32_t hp(uint32_t i) const { return static_cast<int32_t>(u32(car_record(i) + kHitPoints)); }
    void set_hp(uint32_t i, int32_t v) { kiln::write32(rdram, car_record(i) + kHitPoints, static_cast<uint32_t>(v)); }
    float position() const { return f(kTrainRecord + kPosition); }
    uint8_t state() const { return kiln::read8(rdram, kTrainRecord + kState); }
    // The position follows an integer argument, so by the calling convention it travels as raw
    // bits in an integer register and not in f12.
    void move_to(float p) { call(class1_move_cars, {kTrainRecord, kiln::f32_bits(p)}); }
    float step(float max, float position, float speed, uint32_t constant, uint32_t direction) {
        // The first two floats go in f12 and f14 but still use up two integer slots, hence the
        // zeros below. The speed goes as bits in the third, and the direction, as fifth argument,
        // lands on the stack, for which the frame makes room.
        ctx->f12.fl = max;
        ctx->f14.fl = position;
        kiln::StackFrame frame(ctx, 0x18);
        return kiln::call_f32(rdram, ctx, class1_speed_step, {0, 0, kiln::f32_bits(speed), constant, direction});
    }

    uint32_t next_entity = kFirstEntity;
    FakeFunction* free;
    FakeFunction* create;
    FakeFunction* entity_free;
    FakeFunction* local_pos;
    FakeFunction* notify;
    FakeFunction* wreck;
    FakeFunction* debris;
    FakeFunction* volume;
    FakeFunction* playing;
    FakeFunction* set_volume;
    FakeFunction* play;
    FakeFunction* stop;
};

TEST(Train, CreationLaysTheCarsEndToEndFromTheTrackStart) {
    TrainWorld w;
    w.create_train({{0, 40}, {1, 30}, {4, 25}});
    const uint32_t t = kTrainRecord;
    EXPECT_EQ(w.f(t + kStartX), kAx);
    EXPECT_EQ(w.f(t + kStartY), kAy);
    EXPECT_EQ(w.f(t + kTrackLength), kTrack);
    EXPECT_EQ(w.f(t + kSolidFrom), -40.0f);
    EXPECT_EQ(w.f(t + kSolidTo), kTrack + 40.0f);
    EXPECT_EQ(kiln::read8(w.rdram, t + kArea), kAreaByte);  // point A's
    EXPECT_EQ(w.f(t + kTrainLength), 95.0f);                // 40 + 30 + 25
    EXPECT_EQ(w.state(), kWaitingAtA);
    EXPECT_EQ(w.u32(t + kSound), 0u);
    EXPECT_EQ(w.u32(t + kFirstCar), car_record(0));
    // Each rear is the sum of the lengths earlier in the list: 0, then 40, then 40 + 30. The chain
    // therefore runs from point A towards B.
    const float rears[] = {0.0f, 40.0f, 70.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t c = car_record(i);
        EXPECT_EQ(w.f(c + kRear), rears[i]) << i;
        EXPECT_EQ(w.u32(c + kNextCar), i < 2 ? car_record(i + 1) : 0u) << i;
        EXPECT_EQ(w.u32(c + kTrain), t);
        EXPECT_EQ(w.s16(c + kEntity), -1);
        EXPECT_EQ(w.s16(c + kWidth), static_cast<int16_t>(10 + i));  // 5 + k - (-5)
        EXPECT_EQ(w.s16(c + kCarHeight), static_cast<int16_t>(4 + i));
        EXPECT_EQ(w.s16(c + kWreckHeight), static_cast<int16_t>(34 + i));  // wreck bounds 30 + i
        EXPECT_EQ(w.u32(c + kDrawn), model(i));
        EXPECT_EQ(w.u32(c + kModel2), model(10 + i));
        EXPECT_EQ(w.u32(c + kModel3), model(20 + i));
        EXPECT_EQ(w.u32(c + kModelWreck), model(30 + i));
    }
}

// Every row needs a new world, since create_train plants 0xDEAD as the old hit points and a check
// for 0 must see that value replaced. Kind 200 lies far past the last kind that has points.
TEST(Train, HitPointsByKind) {
    struct Row {
        uint8_t kind;
        int32_t points;
    };
    // Kinds 5 and 7+ have none of their own: they start at 0 instead of the reused record's value.
    for (const Row& r : {Row{0, 200000}, Row{1, 20}, Row{2, 200000}, Row{3, 100}, Row{4, 20}, Row{5, 0}, Row{6, 200000},
                         Row{7, 0}, Row{200, 0}}) {
        TrainWorld w;
        w.create_train({{r.kind, 10}});
        EXPECT_EQ(w.hp(0), r.points) << int(r.kind);
        EXPECT_EQ(static_cast<int32_t>(w.u32(car_record(0) + kStartHitPoints)), r.points) << int(r.kind);
    }
}

TEST(Train, PlacementWithoutCarsIsFreedByItsFirstUpdate) {
    TrainWorld w;
    w.create_train({});
    EXPECT_EQ(w.u32(kTrainRecord + kFirstCar), 0u);
    EXPECT_EQ(w.f(kTrainRecord + kTrainLength), 0.0f);
    // The update reports 1 but frees no record itself, so releasing the train's own record is left
    // to its caller.
    EXPECT_EQ(w.update(), 1u);
    EXPECT_EQ(w.free->call_count(), 0u);
}

TEST(Train, NoTrainWhenThePoolIsFullAndACarLeftOutWhenItsAllocationFails) {
    TrainWorld w;
    w.alloc->returns(0);
    // The pattern must survive: without a record from the pool, creation may not write to the
    // train.
    kiln::write32(w.rdram, kTrainRecord + kFirstCar, 0x12345678);
    w.call(func_800EF770, {kPlacement, kLevel, 0, 0, 0, kAreaIndex});
    EXPECT_EQ(w.u32(kTrainRecord + kFirstCar), 0x12345678u);

    TrainWorld v;
    // The first car's allocation fails, so its 40 counts neither for the train's length nor for
    // the offsets: the second car starts at 0 and the train is 30 long.
    v.create_train({{0, 40}, {0, 30}}, kShuttle, 20, 0, {kTrainRecord, 0, car_record(1)});
    EXPECT_EQ(v.u32(kTrainRecord + kFirstCar), car_record(1));
    EXPECT_EQ(v.f(car_record(1) + kRear), 0.0f);
    EXPECT_EQ(v.f(kTrainRecord + kTrainLength), 30.0f);
}

TEST(Train, SpeedProfile) {
    TrainWorld w;
    // Speed 5 times frame step 2 over divisor 10 is 1, so on a ramp the expected step is the
    // square root of the distance itself, or the least value. At 884 the distance to B is 16 and
    // the step is 4.
    w.set_f(testing::kFrameStepAt, 2.0f);
    struct Row {
        const char* name;
        float position;
        uint32_t constant, direction;
        float step;
    };
    // max 900, speed 5, frame step 2: cruise 10; ramps scale it by r / 10.
    for (const Row& r : {
             Row{"constant speed", 450.0f, 1, 0, 10.0f},
             Row{"constant speed either way", 450.0f, 1, 1, 10.0f},
             Row{"neither constant nor ramped", 450.0f, 2, 0, 0.0f},
             Row{"cruise toward B", 450.0f, 0, 0, 10.0f},
             Row{"leaving A: sqrt 25", 25.0f, 0, 0, 5.0f},
             Row{"leaving A below the least start: 2", 1.0f, 0, 0, 2.0f},
             Row{"nearing B: sqrt 16, at least 3", 884.0f, 0, 0, 4.0f},
             Row{"at B: the least end, 3", 900.0f, 0, 0, 3.0f},
             Row{"cruise toward A", 450.0f, 0, 1, -10.0f},
             Row{"nearing A: sqrt 36", 36.0f, 0, 1, -6.0f},
             Row{"at A: at least 4", 1.0f, 0, 1, -4.0f},
             Row{"leaving B: sqrt 49", 851.0f, 0, 1, -7.0f},
             Row{"no such direction", 450.0f, 0, 2, 0.0f},
         }) {
        EXPECT_FLOAT_EQ(w.step(900.0f, r.position, 5.0f, r.constant, r.direction), r.step) << r.name;
    }
}

// The stop at B is 900 because the train's own length of 100 is taken off the track. The position
// is set by hand near each end to reach the arrivals without driving the whole way.
TEST(Train, ShuttleWaitsMovesArrivesAndComesBack) {
    TrainWorld w;
    w.create_train({{0, 100}}, kShuttle, 5, 0);  // max 900
    w.set_frame(0);
    w.update();
    EXPECT_EQ(w.state(), kWaitingAtA);  // the frame counter has not passed the stamp 0 + wait 0
    // The comparison with stamp plus wait is strict, so a wait of 0 ends at frame 1, just as the
    // wait of 3 in the one-way test ends at frame 4.
    w.set_frame(1);
    w.update();
    EXPECT_EQ(w.state(), kTowardB);
    EXPECT_EQ(w.position(), 0.0f);  // the update that changes the state does not move
    w.update();
    EXPECT_FLOAT_EQ(w.position(), 1.0f);  // leaving A below the least start: 5 x 2 / 10
    EXPECT_EQ(w.s16(kTrainRecord + kLastStep), 1);
    w.set_f(kTrainRecord + kPosition, 898.5f);
    // Arrival stamps this frame and the wait runs from there, so the train still stands at frame
    // 40 and leaves at 41.
    w.set_frame(40);
    w.update();  // 898.5 + 3 x 5 / 10 passes 900 - 1
    EXPECT_EQ(w.state(), kWaitingAtB);
    EXPECT_EQ(w.position(), 900.0f);
    EXPECT_EQ(w.u32(kTrainRecord + kStamp), 40u);
    w.update();
    EXPECT_EQ(w.state(), kWaitingAtB);
    w.set_frame(41);
    w.update();
    EXPECT_EQ(w.state(), kTowardA);
    // The step gives -0.5, which is replaced by 0: a train at rest stands exactly on its stop,
    // whatever the last step overshot.
    w.set_f(kTrainRecord + kPosition, 1.5f);
    w.update();  // 1.5 - 4 x 5 / 10 is below 1
    EXPECT_EQ(w.state(), kWaitingAtA);
    EXPECT_EQ(w.position(), 0.0f);
}

// From the far end a one-way train goes straight back to waiting at A, skipping the wait at B and
// the drive back.
TEST(Train, OneWayTrainReappearsAtTheStart) {
    TrainWorld w;
    w.create_train({{0, 100}}, kOneWay, 5, 3);
    w.set_frame(4);
    w.update();
    EXPECT_EQ(w.state(), kTowardB);
    w.update();
    EXPECT_FLOAT_EQ(w.position(), 5.0f);  // constant speed
    w.set_f(kTrainRecord + kPosition, 895.0f);
    w.update();  // 900 passes 900 - 1
    EXPECT_EQ(w.state(), kWaitingAtA);
    EXPECT_EQ(w.position(), 0.0f);
    // The real difference is -900. The sign still matters, as class1_leading_car picks the first
    // car after a negative step.
    EXPECT_EQ(w.s16(kTrainRecord + kLastStep), -5);  // the jump back records -speed at most
}

TEST(Train, ModesPastOneAndTheSequencesNeverMove) {
    for (const bool sequence : {false, true}) {
        TrainWorld w;
        w.create_train({{0, 100}}, sequence ? kShuttle : 2, 5, 0);
        // Two ways to hold a train: a mode above 1, or game mode setting 10 with an ordinary
        // shuttle. With a wait of 0, either would otherwise leave at frame 1.
        if (sequence) kiln::write32(w.rdram, kGameModeSetting, 10);
        for (uint32_t frame = 1; frame < 6; ++frame) {
            w.set_frame(frame);
            w.update();
        }
        EXPECT_EQ(w.position(), 0.0f) << sequence;
        EXPECT_EQ(w.state(), kWaitingAtA) << sequence;
        // Not even the volume is asked for, so the sound work is skipped as a whole and not merely
        // silent.
        EXPECT_EQ(w.play->call_count() + w.stop->call_count() + w.volume->call_count(), 0u) << sequence;
    }
}

TEST(Train, EngineSoundFollowsTheStepAndStartsAgainWhenFinished) {
    TrainWorld w;
    w.create_train({{0, 100}}, kOneWay, 4, 0);
    w.set_frame(1);
    // The departing update does no sound work: the first volume query, checked below, already sees
    // position 4.
    w.update();  // departs
    w.volume->returns_f32(0.5f);
    w.update();  // step 4: level 4 x 0.5 = 2
    ASSERT_EQ(w.play->call_count(), 1u);
    const auto start = w.play->calls()[0];
    EXPECT_EQ(start.args[0], kEngineSound);
    EXPECT_EQ(start.args[1], 200u);  // 2 x 100
    EXPECT_EQ(start.args[2], 128u);
    EXPECT_EQ(start.args[3], 0u);
    EXPECT_EQ(start.stack_args[0], 0xFFFFFFFFu);
    EXPECT_EQ(w.u32(kTrainRecord + kSound), kEngineHandle);
    // The point heard is the train's middle: position 4 + length 100 / 2 along the track.
    EXPECT_FLOAT_EQ(w.volume->calls()[0].f12, kAx);
    EXPECT_FLOAT_EQ(w.volume->calls()[0].f14, kAy + 4.0f + 50.0f);
    EXPECT_EQ(w.volume->calls()[0].args[2], kAreaByte);

    // One sound under the handle means it is still alive, so its volume is changed in place. The
    // level is 2 again, now scaled by 200 instead of the 100 used at the start.
    w.playing->returns(1);
    w.update();
    ASSERT_EQ(w.set_volume->call_count(), 1u);
    EXPECT_EQ(w.set_volume->calls()[0].args[0], kEngineHandle);
    EXPECT_EQ(w.set_volume->calls()[0].args[1], 400u);  // 2 x 200
    EXPECT_EQ(w.play->call_count(), 1u);

    w.playing->returns(0);  // finished: started again
    w.update();
    EXPECT_EQ(w.play->call_count(), 2u);

    // A level that is not above the threshold stops the sound and clears the handle, unlike the
    // event in the next test, which keeps it.
    w.volume->returns_f32(0.1f);  // level 0.4 is not above 0.5
    w.update();
    ASSERT_EQ(w.stop->call_count(), 1u);
    EXPECT_EQ(w.stop->calls()[0].args[0], kEngineHandle);
    EXPECT_EQ(w.stop->calls()[0].args[1], 0u);
    EXPECT_EQ(w.u32(kTrainRecord + kSound), 0u);
}

TEST(Train, AnEventStopsTheEngineButKeepsItsHandle) {
    TrainWorld w;
    w.create_train({{0, 100}});
    // With no handle held there is nothing to stop, so snd_stop_handle must not be reached with 0.
    w.call(class1_event, {kTrainRecord, 0, 5, 0});
    EXPECT_EQ(w.stop->call_count(), 0u);
    kiln::write32(w.rdram, kTrainRecord + kSound, kEngineHandle);
    w.call(class1_event, {kTrainRecord, 0, 4, 0});
    ASSERT_EQ(w.stop->call_count(), 1u);
    EXPECT_EQ(w.stop->calls()[0].args[0], kEngineHandle);
    // Because the handle stays, a later update that finds nothing playing under it starts the
    // engine again, as the test above shows.
    EXPECT_EQ(w.u32(kTrainRecord + kSound), kEngineHandle);
}

TEST(Train, CarsAreSolidOnlyOnTheStretchAndMoveTheirEntities) {
    TrainWorld w;
    // The bounds index follows the car's number, so the second car is 11 wide and 5 high; half of
    // 11 is cut to 5 in the box below.
    w.create_train({{0, 100}, {0, 60}});
    // At -150 the first car (-150 .. -50) is off the stretch (from -40), the second (-50 .. 10) is on.
    w.move_to(-150.0f);
    EXPECT_EQ(w.s16(car_record(0) + kEntity), -1);
    ASSERT_EQ(w.create->call_count(), 1u);
    const auto made = w.create->calls()[0];
    EXPECT_EQ(made.args[0], car_record(1));
    EXPECT_EQ(made.args[1], 100u);  // centre (100, 200 - 50 + 30)
    EXPECT_EQ(made.args[2], 180u);
    EXPECT_EQ(made.args[3], 0u);
    const std::vector<uint32_t> box = {
        static_cast<uint32_t>(-5), 5, static_cast<uint32_t>(-30), 30, 0, 5, 0, kCarEntityKind, kAreaByte};
    EXPECT_EQ(made.stack_args, box);  // width 11, length 60, height 5
    EXPECT_EQ(w.s16(car_record(1) + kEntity), static_cast<int16_t>(kFirstEntity));
    ASSERT_EQ(w.notify->call_count(), 1u);
    EXPECT_EQ(w.notify->calls()[0].args[0], kFirstEntity);

    // The rear goes from -50 to -40, and the centre to 200 - 40 + 30 = 190. The entity is moved
    // and not made anew, so index 30 stays in the record.
    w.move_to(-140.0f);  // the second car's entity moves and touches again
    ASSERT_EQ(w.local_pos->call_count(), 1u);
    EXPECT_EQ(w.local_pos->calls()[0].args[0], kFirstEntity);
    EXPECT_EQ(w.local_pos->calls()[0].args[2], 190u);
    EXPECT_EQ(w.notify->call_count(), 2u);
    EXPECT_FLOAT_EQ(w.f(car_record(1) + kRear), -40.0f);

    // The cars now start at 1050 and 1150, past 1040. One free is expected, because the first car
    // had no entity to lose: at -140 its front only touched -40, which does not make it solid.
    w.move_to(kTrack + 50.0f);  // both past the end of the stretch: the entity is freed
    ASSERT_EQ(w.entity_free->call_count(), 1u);
    EXPECT_EQ(w.entity_free->calls()[0].args[0], kFirstEntity);
    EXPECT_EQ(w.s16(car_record(1) + kEntity), -1);
}

TEST(Train, LeadingCarFollowsTheDirectionOfTheLastStep) {
    TrainWorld w;
    w.create_train({{0, 10}, {0, 10}, {0, 10}});
    struct Row {
        int16_t last_step;
        uint32_t car;
    };
    // The chain runs from A towards B, so its last car leads on the way to B and its first car
    // otherwise; a step of 0 counts with the negative ones.
    for (const Row& r : {Row{0, car_record(0)}, Row{-3, car_record(0)}, Row{3, car_record(2)}}) {
        kiln::write16(w.rdram, kTrainRecord + kLastStep, static_cast<uint16_t>(r.last_step));
        EXPECT_EQ(w.call(class1_leading_car, {kTrainRecord}), r.car) << r.last_step;
    }
    kiln::write32(w.rdram, kTrainRecord + obj::kSerial, 0);  // freed
    EXPECT_EQ(w.call(class1_leading_car, {kTrainRecord}), 0u);
    // A live serial is not enough: a pointer kept while the record was reused must not be taken
    // for a train, so the class is compared too.
    kiln::write32(w.rdram, kTrainRecord + obj::kSerial, 1001);
    kiln::write32(w.rdram, kTrainRecord + obj::kClass, 49);  // reused by another class
    EXPECT_EQ(w.call(class1_leading_car, {kTrainRecord}), 0u);
}

TEST(Train, CarAnswersByTheSendersClass) {
    struct Row {
        const char* name;
        uint32_t sender_class, code;
        int32_t before;
        uint32_t damage;
        uint32_t answer;
        int32_t after;
    };
    // A pattern that is none of the answers, so a word left untouched can be told from a 1 or a 9.
    constexpr uint32_t kNone = 0xAAAA;
    // A shot of 25 at 20 points stops at 0, while a car at -1 keeps its value, so the clamp must
    // not lift it back to 0. Senders of class 28 and 66 are answered with 1 but do no damage.
    for (const Row& r : {
             Row{"vehicle, standing", 4, 0, 20, 0, 9, 20},
             Row{"vehicle, burning", 4, 0, kBurning, 0, 9, kBurning},
             Row{"shot over the hit points: clamped at 0", 37, 0, 20, 25, 1, 0},
             Row{"shot", 11, 0, 20, 5, 1, 15},
             Row{"shot at a destroyed car", 50, 0, -1, 5, 1, -1},
             Row{"class 28", 28, 0, 20, 5, 1, 20},
             Row{"class 66", 66, 0, 20, 5, 1, 20},
             Row{"other sender", 5, 0, 20, 5, kNone, 20},
             Row{"other code", 37, 2, 20, 5, kNone, 20},
         }) {
        TrainWorld w;
        w.create_train({{1, 10}});
        w.set_hp(0, r.before);
        kiln::write32(w.rdram, kSender + obj::kClass, r.sender_class);
        kiln::write32(w.rdram, kHit + 0x10, r.damage);
        kiln::write32(w.rdram, kAnswer, kNone);
        // Room for the fifth argument, the address of the answer word, which goes on the stack.
        kiln::StackFrame frame(w.ctx, 0x18);
        w.call(class2_event, {car_record(0), kSender, r.code, kHit, kAnswer});
        EXPECT_EQ(w.u32(kAnswer), r.answer) << r.name;
        EXPECT_EQ(w.hp(0), r.after) << r.name;
        w.call(class2_event, {car_record(0), kSender, r.code, kHit, 0});  // no answer word: none written
    }
}

TEST(Train, DestroyedCarsBurnOrTurnIntoWrecks) {
    TrainWorld w;
    // Kind 1 burns, kind 4 becomes a wreck, and the last car stays whole, so the two debris and
    // two effect calls counted below belong to the destroyed cars alone.
    w.create_train({{1, 40}, {4, 30}, {0, 20}});
    w.move_to(0.0f);  // every car gets an entity: 30, 31, 32
    w.set_hp(0, 0);
    w.set_hp(1, 0);
    w.update();
    // The burning car: entity freed, debris of its third model, the fire effect, -100.
    EXPECT_EQ(w.hp(0), kBurning);
    EXPECT_EQ(w.s16(car_record(0) + kEntity), -1);
    ASSERT_GE(w.entity_free->call_count(), 1u);
    EXPECT_EQ(w.entity_free->calls()[0].args[0], kFirstEntity);
    // The wrecked car: kind 5, sturdy, drawn as its wreck, its entity's top lowered, still solid.
    EXPECT_EQ(w.u32(car_record(1) + kKind), 5u);
    EXPECT_EQ(w.hp(1), kSturdy);
    EXPECT_EQ(w.u32(car_record(1) + kDrawn), model(31));
    // Wreck bounds 31 are 4 + 31 = 35 high. The car's record and its entity must take the same
    // value, or collisions would not match the wreck.
    EXPECT_EQ(w.s16(car_record(1) + kCarHeight), 35);
    EXPECT_EQ(w.s16(0x803978E0 + 40 * (kFirstEntity + 1) + 0x20), 35);
    EXPECT_EQ(w.s16(car_record(1) + kEntity), static_cast<int16_t>(kFirstEntity + 1));
    const auto debris = w.debris->calls();
    ASSERT_EQ(debris.size(), 2u);
    EXPECT_EQ(debris[0].args[0], model(20));  // the burning car's third model
    EXPECT_EQ(debris[1].args[0], model(11));  // the wreck's second model
    const auto effects = w.calls_of("effect_spawn");
    ASSERT_EQ(effects.size(), 2u);
    for (const auto& e : effects) {
        EXPECT_EQ(e.args[1], 0u);
        EXPECT_EQ(e.args[2], kAreaByte);
        EXPECT_EQ(e.args[3], kiln::f32_bits(1.0f));
        EXPECT_EQ(e.stack_args[0], kBlastEffect);
    }
}

TEST(Train, AnEndingCarFreesTheWholeTrainWithItsEntities) {
    TrainWorld w;
    w.create_train({{0, 40}, {3, 30}, {0, 20}});
    w.move_to(0.0f);
    // Kind 3 at 0 hit points ends the train, although the cars on both sides are whole.
    w.set_hp(1, 0);
    EXPECT_EQ(w.update(), 1u);
    ASSERT_EQ(w.wreck->call_count(), 1u);
    const auto wreck = w.wreck->calls()[0];
    EXPECT_EQ(wreck.args[1], 0u);  // heading
    EXPECT_EQ(wreck.args[2], kAreaByte);
    EXPECT_EQ(wreck.args[3], model(31));
    EXPECT_EQ(wreck.stack_args[0], model(11));
    EXPECT_EQ(wreck.stack_args[1], 15u);  // half the length
    // The train's own record must be missing from this list: the returned 1 leaves it to the
    // caller. The first-car field is cleared so that the train no longer points at freed cars.
    std::vector<uint32_t> freed;
    for (const auto& c : w.free->calls()) freed.push_back(c.args[0]);
    EXPECT_EQ(freed, (std::vector<uint32_t>{car_record(0), car_record(1), car_record(2)}));
    std::vector<uint32_t> entities;
    for (const auto& c : w.entity_free->calls()) entities.push_back(c.args[0]);
    EXPECT_EQ(entities, (std::vector<uint32_t>{kFirstEntity, kFirstEntity + 1, kFirstEntity + 2}));
    EXPECT_EQ(w.u32(kTrainRecord + kFirstCar), 0u);
}

TEST(Train, NoCarStandingFreesEveryCar) {
    TrainWorld w;
    w.create_train({{0, 40}, {1, 30}});
    // Neither value counts as standing, so there is no car left to keep the train for.
    w.set_hp(0, kDestroyed);
    w.set_hp(1, kBurning);
    EXPECT_EQ(w.update(), 1u);
    EXPECT_EQ(w.free->call_count(), 2u);
}

TEST(Train, FireSpreadsToANeighbourOnADrawDivisibleBySix) {
    struct Row {
        const char* name;
        int32_t hp[3];
        std::vector<uint32_t> draws;
        int32_t after[3];
    };
    // The cars are taken in list order in one pass. In the first row 12 lights car 1, which then
    // draws 7 for car 2 in the same update. In the third row car 1 catches from car 2, but car 0
    // has been passed and gets no draw.
    for (const Row& r : {
             Row{"forward: 12 ignites the next, 7 spares the one after",
                 {kBurning, 20, 20},
                 {12, 7},
                 {kBurning, kBurning, 20}},
             Row{"forward: 5 spares it", {kBurning, 20, 20}, {5}, {kBurning, 20, 20}},
             Row{"backward: a car catches from the burning car behind it",
                 {20, 20, kBurning},
                 {18},
                 {20, kBurning, kBurning}},
             Row{"a destroyed car catches too", {kDestroyed, kBurning, 20}, {6, 1}, {kBurning, kBurning, 20}},
             Row{"no fire, no draw", {20, 20, 20}, {}, {20, 20, 20}},
         }) {
        TrainWorld w;
        w.create_train({{0, 10}, {0, 10}, {0, 10}});
        for (uint32_t i = 0; i < 3; ++i) w.set_hp(i, r.hp[i]);
        FakeFunction& random = w.fake(0x8009D914, "random_u32");
        std::vector<kiln::testing::FakeResult> results;
        for (uint32_t d : r.draws) results.push_back({d, {}, {}, {}});
        if (!results.empty()) random.returns_sequence(results);
        // Setting 10 holds the train still, yet the fire goes on spreading.
        kiln::write32(w.rdram, kGameModeSetting, 10);
        w.update();
        // The number of draws matters as much as the result, since one draw too many would shift
        // the shared generator for whatever draws next.
        EXPECT_EQ(random.call_count(), r.draws.size()) << r.name;
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(w.hp(i), r.after[i]) << r.name << " car " << i;
    }
}

TEST(Train, FireSpreadWithTheSeededGenerator) {
    // A burning first car and five standing ones, 60 updates with the game's generator: every draw that
    // is divisible by 6 lights the next car, and a lit car draws for its own next one.
    TrainWorld w;
    w.create_train({{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}});
    w.set_hp(0, kBurning);
    kiln::write32(w.rdram, kGameModeSetting, 10);
    uint32_t predicted_seed = testing::kObjectSeed;
    std::vector<bool> lit = {true, false, false, false, false, false};
    for (int frame = 0; frame < 60; ++frame) {
        // Ascending order lets a car lit in this pass light its neighbour in the same frame. The
        // fire starts at the head, so the lit cars form a run from car 0 and the backward case
        // does not arise.
        for (uint32_t i = 0; i + 1 < lit.size(); ++i) {
            if (lit[i] && !lit[i + 1]) {
                // The generator keeps its seed in the emulated memory, so the prediction puts its
                // own seed in, draws, and restores the game's. Otherwise the update would draw
                // from a stream already advanced.
                const uint32_t now = w.u32(kRandomSeed);
                kiln::write32(w.rdram, kRandomSeed, predicted_seed);
                random_u32(w.rdram, w.ctx);
                const auto draw = static_cast<uint32_t>(w.ctx->r2);
                predicted_seed = w.u32(kRandomSeed);
                kiln::write32(w.rdram, kRandomSeed, now);
                if (draw % 6 == 0) lit[i + 1] = true;
            }
        }
        w.update();
        // Stops at the first difference, since every later frame builds on this one.
        for (uint32_t i = 0; i < lit.size(); ++i) ASSERT_EQ(w.hp(i) == kBurning, lit[i]) << frame << " " << i;
    }
    // Equal seeds show that the updates drew exactly as often as predicted.
    EXPECT_EQ(w.u32(kRandomSeed), predicted_seed);
}

TEST(Train, DrawSkipsBurningAndDestroyedCarsAndAsksTheViewsByEntityOrBySphere) {
    TrainWorld w;
    w.create_train({{0, 40}, {0, 30}, {0, 20}, {0, 10}});
    w.move_to(0.0f);
    w.set_hp(1, kBurning);
    w.set_hp(3, kDestroyed);
    // Taking the index away sends the third car down the sphere path, while the first keeps entity
    // 30. The masks 3 and 1 then show which query each drawn car went through.
    kiln::write16(w.rdram, car_record(2) + kEntity, 0xFFFF);
    FakeFunction& shape = w.stand_in("views_visible_mask_shape").returns(3);
    FakeFunction& sphere = w.stand_in("views_visible_mask").returns(1);
    w.stand_in("object_light_dl").returns(0x80480000);
    w.fake(0x8009EFD4, "mtx4_rotation_axis_b").records_stack_args(1);
    FakeFunction& draw = w.stand_in("object_draw_in_views").records_stack_args(3);
    w.call(class1_draw, {kTrainRecord});
    ASSERT_EQ(shape.call_count(), 1u);
    EXPECT_EQ(shape.calls()[0].args[0], kFirstEntity);
    EXPECT_EQ(shape.calls()[0].args[1], kAreaByte);
    ASSERT_EQ(sphere.call_count(), 1u);
    EXPECT_FLOAT_EQ(sphere.calls()[0].f12, kAx);
    EXPECT_FLOAT_EQ(sphere.calls()[0].f14, kAy + 70.0f + 10.0f);  // rear 70, half of 20
    EXPECT_EQ(sphere.calls()[0].args[2], kiln::f32_bits(10.0f));
    const auto drawn = draw.calls();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].args[0], model(0));
    EXPECT_EQ(drawn[0].args[1], 0x80480000u);
    EXPECT_EQ(drawn[0].stack_args, (std::vector<uint32_t>{0, 0, 3}));
    EXPECT_EQ(drawn[1].args[0], model(2));
    EXPECT_EQ(drawn[1].stack_args[2], 1u);
}

}  // namespace
}  // namespace game
