/*
 * Runs the lobbed projectile's launch, update and draw routines, and those of its delayed blast,
 * against simulated memory, with the game routines they call replaced by fakes. LobbedWorld fills
 * that memory with the per-kind tables, float constants and owner data the routines read, and its
 * helpers launch an object, step it once and read its fields back. The tests then compare record
 * fields, the update's result word and the log of fake calls, where order counts. A typical test
 * launches, clears the log, sets a field or the frame counter, and updates.
 */
#include "level_objects/lobbed.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_objects/broadcast.hpp"
#include "level_objects/broadcast_test_world.hpp"
#include "state/match_state.hpp"

namespace game {
namespace {

using namespace lobbed;
using Names = std::vector<std::string>;

constexpr uint32_t kPosition = 0x80405000;
constexpr uint32_t kRecord = kObjPool + kObjRecordSize * 6;
constexpr uint32_t kOwnerRecord = 0x80406000;
constexpr uint32_t kResult = 0x80410000;
constexpr uint32_t kAreas = 0x80407000;
constexpr float kGravityValue = 1.0f;
constexpr float kGroundValue = 10.0f;

// The case loops build a new world on every pass, so no record field, table entry or logged call
// carries over from one case to the next.
struct LobbedWorld : testing::BroadcastWorld {
    LobbedWorld() {
        // The three kinds get the same speed, lift, ground height and lifetime, so a difference
        // between kinds in a test comes from the routines and not from this data. The effect table
        // is left to the tests that need it.
        for (uint32_t k = 0; k < 3; ++k) {
            kiln::write32(rdram, kKindModel + 4 * k, k);
            kiln::writef32(rdram, kKindSpeed + 4 * k, 10.0f);
            kiln::writef32(rdram, kKindLift + 4 * k, 6.0f);
            kiln::write16(rdram, kKindCollide + 2 * k, 25);
            kiln::writef32(rdram, kKindGround + 4 * k, kGroundValue);
            kiln::write32(rdram, kKindLifetime + 4 * k, 90);
        }
        // The routines load their float constants from these addresses. The expected numbers in
        // the tests are worked from these values, so a change here shifts them.
        const std::array<std::pair<uint32_t, float>, 20> constants = {
            {{0x80076720, 900.0f}, {0x80076724, 100.0f}, {0x80076728, kGravityValue}, {0x8007672C, -0.5f},
             {0x80076730, 0.25f},  {0x80076734, 0.5f},   {0x80076738, 2.0f},          {0x8007673C, 1.0f},
             {0x80076740, 0.5f},   {0x80076744, 5.0f},   {0x80076748, -1.0f},         {0x8007674C, 4.0f},
             {0x80076750, 0.5f},   {0x80076754, 3.0f},   {0x8007679C, 1.0f},          {0x800767A0, 100.0f},
             {0x800767A4, 10.0f},  {0x800767A8, 5.0f},   {0x800767AC, 2.0f},          {0x800767B0, 0.5f}}};
        for (const auto& [a, v] : constants) kiln::writef32(rdram, a, v);
        kiln::writef32(rdram, 0x800767B4, 0.5f);
        kiln::writef32(rdram, 0x800767B8, 1.0f);
        kiln::writef32(rdram, 0x800767BC, 40.0f);
        kiln::write32(rdram, 0x80219498, kAreas);
        // Gives area 1 a ceiling of 200. Area entries are 32 bytes apart, and a test that flies in
        // another area has to write that area's ceiling itself if it needs one.
        kiln::write32(rdram, kAreas + 32 * 1 + 0x20, 200);
        // The owner's number. Blasts and mines are expected to carry this 3, while the record of
        // the projectile keeps the owner's address.
        kiln::write8(rdram, kOwnerRecord + 11, 3);
        kiln::write32(rdram, kFrameCounter, 100);
        kiln::writef32(rdram, kPosition, 100.0f);
        kiln::writef32(rdram, kPosition + 4, 200.0f);
        kiln::writef32(rdram, kPosition + 8, 50.0f);
        // Every allocation returns the same record. When a flight ends in a delayed blast, the new
        // object therefore overwrites the projectile, and the test reads the blast's fields at
        // kRecord.
        alloc = &fake(0x800A18D0, "objpool_alloc").does([](uint8_t* r, RegisterContext* c) {
            kiln::write32(r, kRecord + obj::kSerial, 1006);
            kiln::write32(r, kRecord + obj::kClass, kiln::arg_u32(c, 0));
            kiln::ret_u32(c, kRecord);
        });
        // Fixed results make the launch direction independent of the heading: with speed 10 the
        // horizontal parts are 10 x 0.6 = 6 and 10 x 0.8 = 8.
        fake(0x8009D4B0, "sin_lookup").returns_f32(0.6f);
        fake(0x8009D510, "cos_lookup").returns_f32(0.8f);
        fake(0x800979F4, "sfx_play");
        fake(0x80097FB4, "sfx_play_at").records_stack_args(1);
        // Returns the range it was asked for, so each random draw sits at its upper end and the
        // results can be calculated exactly.
        fake(0x8009D8A0, "random_float").does([](uint8_t*, RegisterContext* c) { kiln::ret_f32(c, c->f12.fl); });
        // Zero means that the flight path met nothing; the reflection test replaces this answer
        // with a hit.
        segment = &fake(0x800B49E0, "cell_segment_query").records_stack_args(3).returns(0);
        fake(0x800A5BD8, "effect_spawn").records_stack_args(2);
        fake(0x800F1CC8, "class34_spawn_burst");
        fake(0x800A7090, "views_raise_near_point").records_stack_args(1);
        fake(0x800A2C6C, "object_collide_notify_2").records_stack_args(2);
        mask = &fake(0x800AD14C, "views_visible_mask").returns(3);
        fake(0x800AA058, "object_light_dl").returns(0x80480000);
        fake(0x8009EFD4, "mtx4_rotation_axis_b").records_stack_args(1);
        fake(0x8009F824, "mtx4_scale");
        fake(0x800AE4D0, "object_draw_in_views").records_stack_args(3);
    }

    // The area, heading and two byte arguments carry extra high bits on purpose, so a test can see
    // that just the low part is stored: 0x14000 becomes heading 0x4000, 0x1FF becomes 0xFF. The
    // last two arguments are floats passed as raw bits.
    void launch(uint32_t kind, uint8_t area = 1, float delayed = 0.0f, float scale = 1.0f) {
        call(launch_with_sound, {kPosition, 0x100u | area, 0x14000, 0x1FF, kind, 0x80409000, 0x1AB, kOwnerRecord,
                                 kiln::f32_bits(delayed), kiln::f32_bits(scale)});
    }
    // Clears the result word first, so a returned 1 must have been written by this very call. It
    // means that the object is finished; 0 means that it lives on.
    uint32_t update(TranslatedFunction* fn = class36_update) {
        kiln::write32(rdram, kResult, 0);
        call(fn, {kRecord, kResult});
        return u32(kResult);
    }
    float f(uint32_t off) const { return kiln::readf32(rdram, kRecord + off); }
    void set(uint32_t off, float v) { kiln::writef32(rdram, kRecord + off, v); }
    // Leaves out the entries named "answerer", so that the expected lists hold just the calls that
    // matter to the lobbed objects.
    Names calls() const {
        Names out;
        for (const auto& c : fakes.calls()) {
            if (c.name != "answerer") out.push_back(c.name);
        }
        return out;
    }
    kiln::testing::FakeFunction* alloc;
    kiln::testing::FakeFunction* segment;
    kiln::testing::FakeFunction* mask;
};

TEST(Lobbed, LaunchSetsTheFlight) {
    for (uint32_t kind : {0u, 1u}) {
        LobbedWorld w;
        w.launch(kind, 1, 2.0f, 1.5f);
        EXPECT_EQ(w.alloc->calls()[0].args[0], kClass);
        EXPECT_EQ(w.alloc->calls()[0].args[1], kSize);
        EXPECT_EQ(w.f(kY), 200.0f);
        EXPECT_EQ(w.f(kVx), 6.0f);
        EXPECT_EQ(w.f(kVy), 8.0f);
        EXPECT_EQ(w.f(kVz), 6.0f);
        EXPECT_EQ(w.u32(kRecord + kKind), kind);
        EXPECT_EQ(w.u32(kRecord + kLaunched), 100u);
        EXPECT_EQ(kiln::read16(w.rdram, kRecord + kHeading), 0x4000);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kBlastByte), 0xFF);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kCreatorByte), 0xAB);
        EXPECT_EQ(kiln::read8(w.rdram, kRecord + kArea), 1);
        EXPECT_EQ(w.u32(kRecord + kIgnore), 0x80409000u);
        EXPECT_EQ(w.u32(kRecord + kOwner), kOwnerRecord);
        EXPECT_EQ(w.f(kDelayed), 2.0f);
        EXPECT_EQ(w.f(kScale), 1.5f);
        // The whole list is compared, so an extra call fails the test too. Kind 1 alone adds a
        // launch sound.
        Names expected = {"objpool_alloc", "sin_lookup", "cos_lookup"};
        if (kind == 1) expected.push_back("sfx_play");
        EXPECT_EQ(w.calls(), expected);
    }
}

TEST(Lobbed, FlightFallsSpinsAndFollowsTheSegmentQuery) {
    LobbedWorld w;
    w.launch(0, 0, 0.0f, 2.0f);
    // Drops the calls made by the launch; without this the exact comparison at the end would see
    // them as well.
    w.fakes.clear_log();
    EXPECT_EQ(w.update(), 0u);
    EXPECT_EQ(w.f(kVz), 5.0f);
    // The scale of 2 doubles the movement but not gravity: the vertical speed goes from 6 to 5,
    // then x = 100 + 6 x 2, y = 200 + 8 x 2 and z = 50 + 5 x 2.
    EXPECT_EQ(w.f(kX), 112.0f);
    EXPECT_EQ(w.f(kY), 216.0f);
    EXPECT_EQ(w.f(kZ), 60.0f);
    EXPECT_EQ(kiln::read16(w.rdram, kRecord + kHeading), 0x4200);
    EXPECT_EQ(kiln::read16(w.rdram, 0x80397650), 1);
    const auto q = w.segment->calls()[0];
    EXPECT_EQ(q.args[0], kRecord + kX);
    EXPECT_EQ(q.args[2], 0x6494EBu);
    EXPECT_EQ(q.args[3], 0u);
    // The query gets the kind's collision value and the object to ignore, here the one named at
    // launch, so a projectile does not hit it on the way out.
    EXPECT_EQ(q.stack_args[0], 25u);
    EXPECT_EQ(q.stack_args[1], 0x80409000u);
    EXPECT_EQ(w.calls(), Names{"cell_segment_query"});
}

TEST(Lobbed, BouncesOffTheGround) {
    struct Case {
        uint32_t kind;
        float vz;
        bool sound, cut;
    };
    // vz after gravity, then damped by -0.5: -7 gives 3.5 (loud), -2 gives 1 (quiet but not weak), -0.5 gives
    // 0.25 (weak: cut short unless kind 1).
    for (const Case& c : {Case{0, -6.0f, true, false}, Case{0, -1.0f, false, false}, Case{0, 0.5f, false, true},
                          Case{1, 0.5f, false, false}}) {
        LobbedWorld w;
        w.launch(c.kind, 0);
        // Close enough to the ground at 10 that even the slowest case crosses it in one step: 0.5
        // - 1 = -0.5 takes 10.2 to 9.7.
        w.set(kZ, 10.2f);
        w.set(kVz, c.vz);
        w.fakes.clear_log();
        w.update();
        EXPECT_EQ(w.f(kZ), kGroundValue);
        EXPECT_EQ(w.f(kVz), (c.vz - kGravityValue) * -0.5f);
        // Each horizontal speed: times 2 x (0.5 + the draw, here its whole range 0.25).
        EXPECT_EQ(w.f(kVx), 6.0f * 1.5f);
        EXPECT_EQ(w.f(kVy), 8.0f * 1.5f);
        Names expected = {"random_float", "random_float"};
        if (c.sound) expected.push_back("sfx_play_at");
        expected.push_back("cell_segment_query");
        EXPECT_EQ(w.calls(), expected) << c.vz;
        // A weak bounce moves the launch stamp back to -1000. At frame 100 the age is then 1100,
        // far beyond the lifetime of 90, so the flight ends without waiting for its full time.
        EXPECT_EQ(w.u32(kRecord + kLaunched), c.cut ? static_cast<uint32_t>(-1000) : 100u) << c.vz;
    }
}

TEST(Lobbed, HeldUnderTheAreaCeiling) {
    for (uint8_t area : {0, 1}) {
        LobbedWorld w;
        w.launch(0, area);
        w.set(kZ, 195.0f);
        w.update();
        // One step takes z from 195 to 200. In area 1 that is too close to the ceiling, so z is
        // put at 200 - 10 - 5 = 185 and the vertical speed turns from 5 to -5; in area 0 it passes
        // freely.
        EXPECT_EQ(w.f(kZ), area == 1 ? 200.0f - kGroundValue - 5.0f : 200.0f);
        EXPECT_EQ(w.f(kVz), area == 1 ? -5.0f : 5.0f);
    }
}

TEST(Lobbed, ReflectsOffWhatItHits) {
    for (uint32_t kind : {0u, 1u}) {
        LobbedWorld w;
        w.launch(kind, 0);
        w.set(kVx, 1.0f);
        w.set(kVy, 0.0f);
        w.set(kVz, -1.0f);  // -2 after gravity
        // The fake reports a hit by returning nonzero and filling the buffer passed as the seventh
        // argument: the hit point (10, 20, 30) from offset 8, followed by the surface normal (0,
        // 0, 1).
        w.segment->returns(0x10001).does([](uint8_t* r, RegisterContext* c) {
            const uint32_t out = kiln::stack_arg_u32(r, c, 6);
            const float v[6] = {10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 1.0f};
            for (uint32_t i = 0; i < 6; ++i) kiln::writef32(r, out + 8 + 4 * i, v[i]);
        });
        w.update();
        // The speed (1, 0, -2) mirrors on the normal to (1, 0, 2) and is halved to (0.5, 0, 1).
        // The object is then placed half that speed away from the hit point, at (10.25, 20, 30.5),
        // so it does not start the next step on the surface.
        EXPECT_EQ(w.f(kX), 10.25f);
        EXPECT_EQ(w.f(kY), 20.0f);
        EXPECT_EQ(w.f(kZ), 30.5f);
        EXPECT_EQ(w.f(kVx), 0.5f);
        EXPECT_EQ(w.f(kVz), 1.0f);
        // After the first hit nothing is ignored any more, so the object passed at launch can be
        // hit from here on.
        EXPECT_EQ(w.u32(kRecord + kIgnore), 0u);
        EXPECT_EQ(w.u32(kRecord + kLaunched), kind == 1 ? 100u : static_cast<uint32_t>(-1000));
    }
}

TEST(Lobbed, SprayKindLeavesATrailAndTurnsIntoAMine) {
    LobbedWorld w;
    // A ceiling far above the flight, so that gravity alone turns this object around.
    kiln::write32(w.rdram, kAreas + 32 * 4 + 0x20, 1000);
    w.launch(2, 4);
    w.set(kVz, 2.0f);
    w.fakes.clear_log();
    EXPECT_EQ(w.update(), 0u);
    EXPECT_EQ(w.calls(), (Names{"cell_segment_query", "effect_spawn"}));
    EXPECT_EQ(w.fakes.calls()[1].stack_args, (std::vector<uint32_t>{0x80115CD4, 0}));
    w.fakes.clear_log();
    EXPECT_EQ(w.update(), 0u);  // 1 - 1 = 0: at the top, not falling yet
    w.fakes.clear_log();
    // Gravity makes this -0.5, the first falling speed, which ends the flight and spawns the burst
    // in its place. The trail effect still comes first in that update.
    w.set(kVz, 0.5f);
    EXPECT_EQ(w.update(), 1u);
    EXPECT_EQ(w.calls(), (Names{"cell_segment_query", "effect_spawn", "class34_spawn_burst"}));
    const auto burst = w.fakes.calls()[2].args;
    EXPECT_EQ(burst[0], kRecord + kX);
    EXPECT_EQ(burst[1], 4u);
    EXPECT_EQ(burst[2], 3u);  // the owner's number
}

TEST(Lobbed, EndOfFlightByDescriptorAndKind) {
    struct Case {
        uint32_t kind, effect;
        float delayed;
        Names calls;
    };
    const Names big = {"sfx_play", "effect_spawn"};
    const Names small = {"sfx_play_at", "views_raise_near_point", "effect_spawn"};
    // Kind 0 is expected to send a hit notification after its effect; kind 1 sends none. A zero
    // effect entry drops the sounds and the effect but leaves the notification of kind 0 in place.
    auto plus_hit = [](Names n) {
        n.push_back("object_collide_notify_2");
        return n;
    };
    for (const Case& c :
         {Case{1, level_object::kBigBlast, 0.0f, big}, Case{1, 0x80115000, 0.0f, small}, Case{1, 0, 0.0f, {}},
          Case{0, 0, 0.0f, {"object_collide_notify_2"}}, Case{0, level_object::kBigBlast, 0.0f, plus_hit(big)},
          Case{0, level_object::kBigBlast, -1.0f, {"objpool_alloc"}}}) {
        LobbedWorld w;
        kiln::write32(w.rdram, kKindEffect + 4 * c.kind, c.effect);
        w.launch(c.kind, 5, c.delayed, 2.0f);
        w.fakes.clear_log();
        // Launched at frame 100, so the age is 91, the first one past the lifetime of 90.
        kiln::write32(w.rdram, kFrameCounter, 191);
        EXPECT_EQ(w.update(), 1u);
        EXPECT_EQ(w.calls(), c.calls) << c.kind << " " << c.effect;
        const auto calls = w.fakes.calls();
        // Any nonzero delay, even a negative one, replaces the immediate blast with a delayed one
        // that takes over the owner and heading and counts its age from this frame.
        if (c.delayed != 0.0f) {
            EXPECT_EQ(calls[0].args[0], kBlastClass);
            EXPECT_EQ(w.u32(kRecord + kBlastOwner), kOwnerRecord);
            EXPECT_EQ(kiln::read16(w.rdram, kRecord + kBlastHeading), 0x4000);
            EXPECT_EQ(w.u32(kRecord + kBlastBorn), 191u);
            EXPECT_EQ(kiln::readf32(w.rdram, kRecord + kBlastTrigger), 100.0f);
            continue;
        }
        // The blast sits lower than the flight by the kind's ground height, 50 - 10 = 40, and the
        // object does not move in its last update.
        EXPECT_EQ(w.f(kZ), 50.0f - kGroundValue);
        for (const auto& call : calls) {
            if (call.name == "effect_spawn") {
                EXPECT_EQ(call.args[3], kiln::f32_bits(2.0f));
                EXPECT_EQ(call.stack_args,
                          (std::vector<uint32_t>{c.effect, c.effect == level_object::kBigBlast ? 1u : 0u}));
            }
            if (call.name == "object_collide_notify_2") {
                EXPECT_EQ(call.args, (std::array<uint32_t, 4>{5, kRecord + kX, 200, 0xFF}));
                EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{3, 0xE49D0A}));
            }
            if (call.name == "views_raise_near_point") {
                EXPECT_EQ(call.args[2], kiln::f32_bits(20.0f));
                EXPECT_EQ(call.args[3], kiln::f32_bits(300.0f));
                EXPECT_EQ(call.stack_args[0], kiln::f32_bits(900.0f));
            }
        }
        // The big blast also starts a radial broadcast, which is why its effect was spawned with a
        // 1 as the last argument. The broadcast carries the owner's number and the blast byte.
        if (c.effect == level_object::kBigBlast) {
            EXPECT_EQ(kiln::read8(w.rdram, radial::kPriority), 2);
            EXPECT_EQ(w.u32(radial::kParamA), 3u);
            EXPECT_EQ(w.u32(radial::kParamB), 0xFFu);
        }
    }
}

TEST(Lobbed, SecondBigBlastDoesNotDriveTheRunningBroadcast) {
    LobbedWorld w;
    kiln::write32(w.rdram, kKindEffect + 4, level_object::kBigBlast);
    kiln::writef32(w.rdram, 0x80610000, 0.0f);
    // A broadcast is already running before the projectile ends, so the new blast must not claim
    // it: its effect is spawned with a final 0 instead of 1.
    ASSERT_EQ(w.start(0.0f, 0.0f, 2), 1u);
    w.launch(1, 5);
    w.fakes.clear_log();
    kiln::write32(w.rdram, kFrameCounter, 191);
    w.update();
    EXPECT_EQ(w.fakes.calls().back().stack_args, (std::vector<uint32_t>{level_object::kBigBlast, 0}));
}

TEST(Lobbed, DelayedBlastGrowsThenExplodes) {
    LobbedWorld w;
    kiln::write32(w.rdram, kFrameCounter, 50);
    w.call(class42_spawn, {kPosition, 0x207, 0x1234, 0, kOwnerRecord});
    // Only the low byte of 0x207 is kept as the area.
    EXPECT_EQ(kiln::read8(w.rdram, kRecord + kBlastAreaByte), 7);
    // r = 10 x age + 5 passes 100 at age 10.
    for (uint32_t age = 0; age <= 9; ++age) {
        kiln::write32(w.rdram, kFrameCounter, 50 + age);
        EXPECT_EQ(w.update(class42_update), 0u) << age;
    }
    w.fakes.clear_log();
    kiln::write32(w.rdram, kFrameCounter, 60);
    EXPECT_EQ(w.update(class42_update), 1u);
    EXPECT_EQ(w.calls(), (Names{"effect_spawn", "object_collide_notify_2"}));
    const auto calls = w.fakes.calls();
    EXPECT_EQ(calls[0].args[3], kiln::f32_bits(105.0f));
    EXPECT_EQ(calls[0].stack_args, (std::vector<uint32_t>{0x801150A4, 0}));
    // The effect is spawned at the radius reached, 105, and the notification reaches twice as far,
    // 210.
    EXPECT_EQ(calls[1].args, (std::array<uint32_t, 4>{7, kRecord + kX, 210, 52}));
    EXPECT_EQ(calls[1].stack_args, (std::vector<uint32_t>{3, 0xE49D0A}));
}

TEST(Lobbed, DrawsScaledModels) {
    for (float scale : {1.0f, 2.0f}) {
        LobbedWorld w;
        // Kind 1 has model number 1, so its model is the second word of the table.
        kiln::write32(w.rdram, 0x803A53A0 + 4, 0x80490000);
        w.launch(1, 2, 0.0f, scale);
        w.fakes.clear_log();
        w.call(class36_draw, {kRecord});
        Names expected = {"views_visible_mask", "object_light_dl", "mtx4_rotation_axis_b"};
        if (scale != 1.0f) expected.push_back("mtx4_scale");
        expected.push_back("object_draw_in_views");
        EXPECT_EQ(w.calls(), expected);
        const auto calls = w.fakes.calls();
        EXPECT_EQ(calls[0].args[2], kiln::f32_bits(25.0f));
        EXPECT_EQ(calls[0].f12, 100.0f);
        EXPECT_EQ(calls.back().args[0], 0x80490000u);
        EXPECT_EQ(calls.back().stack_args, (std::vector<uint32_t>{0, 0, 3}));
    }
    LobbedWorld unseen;
    // With no view seeing the object, the draw must stop right after the visibility check.
    unseen.mask->returns(0);
    unseen.launch(0);
    unseen.fakes.clear_log();
    unseen.call(class36_draw, {kRecord});
    EXPECT_EQ(unseen.calls(), Names{"views_visible_mask"});
    // The delayed blast rises and grows with its age: h = 1 + 0.5 x 4 = 3.
    LobbedWorld blast;
    kiln::write32(blast.rdram, 0x803A5620, 0x804A0000);
    blast.call(class42_spawn, {kPosition, 2, 0x1234, 0, kOwnerRecord});
    kiln::write32(blast.rdram, kFrameCounter, 104);
    blast.fakes.clear_log();
    blast.call(class42_draw, {kRecord});
    const auto calls = blast.fakes.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].args[2], kiln::f32_bits(120.0f));
    // The height passed is the spawn height plus (h - 1) x 40, so 50 + 2 x 40 = 130, while the
    // model is scaled by h itself.
    EXPECT_EQ(calls[2].args[2], kiln::f32_bits(50.0f + 2.0f * 40.0f));
    EXPECT_EQ(calls[2].stack_args[0], 0x1234u);
    EXPECT_EQ(calls[3].args[1], kiln::f32_bits(3.0f));
    EXPECT_EQ(calls[4].args[0], 0x804A0000u);
}

}  // namespace
}  // namespace game
