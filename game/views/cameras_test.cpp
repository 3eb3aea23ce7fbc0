/*
 * Checks the camera routines against a small memory image in which the tuning constants, the
 * followed object and the mounts have known values. CameraWorld plants that image and replaces the
 * object's event routine, the look-at, the collision query and the random source with fakes, so a
 * test can read both the camera's fields and the calls it made. All tests but the shake-at-a-point
 * one call init(), and several then run updates one at a time, because the glide counter, the
 * distance factor and the shake amplitude carry over from one update to the next.
 */
#include "views/cameras.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "views/views.hpp"
#include "views/views_test_world.hpp"
#include "world/collision.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

constexpr uint32_t kObject = 0x80370000;  // the followed object's pool record
constexpr uint32_t kBlocker = 0x80370100;
constexpr uint32_t kEvent = 0x80400000;
constexpr uint32_t kMountA = 0x80371000;
constexpr uint32_t kMountB = 0x80371100;
constexpr uint32_t kObjectClass = 4;
constexpr uint8_t kObjectArea = 3;
constexpr float kObjX = 100.0f, kObjY = 200.0f, kObjH = 10.0f;

// One view whose camera follows kObject. Growth and pull are planted as neutral and the random
// fake returns zero, so after init() the eye and the target are plain sums of the object's
// position and the mount's offsets.
struct CameraWorld : testing::ViewWorld {
    CameraWorld() {
        views(1);
        kiln::writef32(rdram, 0x80072640, 1.0f);
        kiln::writef32(rdram, 0x8007264C, 1.0f);
        kiln::writef32(rdram, 0x80072B30, 1.0f);   // initial factor, up height
        kiln::writef32(rdram, 0x80072B50, 30.0f);  // query height
        kiln::writef32(rdram, 0x80072B54, 0.0f);   // hit pivot
        kiln::writef32(rdram, 0x80072B58, 0.75f);  // fraction when clear
        kiln::testing::plant_floats(rdram, 0x80072B5C, {0.0f, 1.0f, 0.0f});
        kiln::writef32(rdram, 0x80072B68, 0.0f);  // no growth
        kiln::writef32(rdram, 0x80072B6C, 2.0f);
        kiln::writef32(rdram, 0x80072B70, 0.0f);
        kiln::writef32(rdram, 0x80072B74, 64.0f);
        kiln::writef32(rdram, 0x80072B78, 1.0f);
        kiln::writef32(rdram, 0x80072B7C, 1.0f);  // no pull
        kiln::writef32(rdram, 0x80072B80, 2.0f);
        kiln::writef32(rdram, 0x80072B84, 0.25f);
        kiln::writef32(rdram, 0x80072B90, 1.0f);
        kiln::writef32(rdram, 0x80072B94, 2.0f);
        // A mount holds an eye offset and then a target offset, both as x, y, height. Mount A puts
        // the eye at y 200 - 50 = 150 and height 10 + 20 = 30. Each offset that differs in mount B
        // differs by 64, so one unit of the 64-step glide moves it by exactly one.
        kiln::testing::plant_floats(rdram, kMountA, {0.0f, -50.0f, 20.0f, 0.0f, 10.0f, 0.0f});
        kiln::testing::plant_floats(rdram, kMountB, {0.0f, -114.0f, 84.0f, 0.0f, 74.0f, 64.0f});
        // The word at +4 of an object record is its class, which indexes a table of 12-byte
        // entries whose word at +4 is the event routine. For class 4 that slot lies 12 * 4 + 4 =
        // 52 bytes into the table.
        kiln::write32(rdram, kObject + 4, kObjectClass);
        kiln::write32(rdram, 0x80224B58 + 12 * kObjectClass + 4, kEvent);
        // Answers only request 1, by filling the matrix record whose address is the first stack
        // argument. The position is stored as x, height, y, hence kObjH before kObjY. The rotation
        // rows are left as the camera routine set them up, so the plain sums rely on those rows
        // being an identity.
        event = &fake(kEvent, "class4_event").records_stack_args(1).does([](uint8_t* r, RegisterContext* ctx) {
            if (kiln::arg_u32(ctx, 2) != 1) return;
            const uint32_t m = kiln::read32(r, ctx->r29 + 0x10);
            kiln::testing::plant_floats(r, m + 0x30, {kObjX, kObjH, kObjY});
            kiln::write8(r, m + 0x40, kObjectArea);
        });
        look = &fake(0x80107A30, "lib_mtx_look_at_f").records_stack_args(6);
        // Zero means that nothing was hit. The obstacle test changes the result to 1 and then has
        // to fill in the contact record as well.
        segment = &fake(kCellSegmentQuery, "cell_segment_query").records_stack_args(3).returns(0);
        random = &fake(0x8009D8A0, "random_float").returns_f32(0.0f);
    }
    uint32_t cam() { return tank_at(0) + kCameraInTank; }
    float eye(uint32_t i) { return f(cam() + camera::kEye + 4 * i); }
    float target(uint32_t i) { return f(cam() + camera::kTarget + 4 * i); }
    uint8_t glide() { return kiln::read8(rdram, cam() + camera::kGlide); }
    void init(uint32_t mount = kMountA) { call(camera_init_view, {cam(), mount, kObject, 2}); }
    kiln::testing::FakeFunction *event, *look, *segment, *random;
};

TEST(Cameras, ANewCameraLooksFromItsMountAtTheFollowedObject) {
    CameraWorld w;
    w.init();
    const uint32_t c = w.cam();
    EXPECT_EQ(w.u32(c + camera::kClassWord), 66u);
    EXPECT_EQ(w.u32(c + camera::kMount), kMountA);
    EXPECT_EQ(w.u32(c + camera::kPreviousMount), kMountA);
    EXPECT_EQ(w.glide(), 64u);
    EXPECT_EQ(kiln::read8(w.rdram, c + camera::kArea), kObjectArea);
    EXPECT_EQ((std::vector<float>{w.eye(0), w.eye(1), w.eye(2)}), (std::vector<float>{100.0f, 150.0f, 30.0f}));
    EXPECT_EQ((std::vector<float>{w.target(0), w.target(1), w.target(2)}), (std::vector<float>{100.0f, 210.0f, 10.0f}));
    // The request: attachment word 2 in the block, the camera as the sender.
    const auto req = w.event->calls()[0];
    EXPECT_EQ(req.args[0], kObject);
    EXPECT_EQ(req.args[1], c);
    EXPECT_EQ(req.args[2], 1u);
    EXPECT_EQ(req.stack_args[0], req.args[3] + 8);
    // The look-at takes each point as x, height, y.
    const auto l = w.look->calls()[0];
    EXPECT_EQ(l.args[0], c + camera::kMatrix);
    EXPECT_EQ(std::bit_cast<float>(l.args[2]), 30.0f);
    EXPECT_EQ(std::bit_cast<float>(l.args[3]), 150.0f);
    EXPECT_EQ(std::bit_cast<float>(l.stack_args[1]), 10.0f);
    EXPECT_EQ(std::bit_cast<float>(l.stack_args[5]), 0.0f);
    EXPECT_EQ(std::bit_cast<float>(l.stack_args[4]), 1.0f) << "up is the initial height";
}

TEST(Cameras, InModeTenTheCameraStoresItsSettingsButComputesNothing) {
    CameraWorld w;
    kiln::write32(w.rdram, 0x80117EB4, 10);
    // The planted area proves that init clears the field even in this mode, and the planted eye
    // proves that neither init nor the update writes a new position.
    kiln::write8(w.rdram, w.cam() + camera::kArea, 9);
    kiln::writef32(w.rdram, w.cam() + camera::kEye, 123.0f);
    w.init();
    EXPECT_EQ(w.u32(w.cam() + camera::kMount), kMountA);
    EXPECT_EQ(kiln::read8(w.rdram, w.cam() + camera::kArea), 0u);
    EXPECT_FLOAT_EQ(w.eye(0), 123.0f);
    w.call(camera_update, {w.cam()});
    EXPECT_EQ(w.event->call_count(), 0u);
    EXPECT_EQ(w.look->call_count(), 0u);
    EXPECT_FLOAT_EQ(w.eye(0), 123.0f);
}

TEST(Cameras, AGlideSettlesAfterExactly16Updates) {
    CameraWorld w;
    w.init();
    w.call(camera_mount_glide, {w.cam(), kMountB});
    EXPECT_EQ(w.u32(w.cam() + camera::kPreviousMount), kMountA);
    EXPECT_EQ(w.glide(), 4u) << "the setter's own update is the first";
    // The clear fraction shortens the distance factor each time; keep it at 1 for this test.
    kiln::writef32(w.rdram, 0x80072B58, 1.0f);
    for (int n = 2; n <= 16; ++n) {
        w.call(camera_update, {w.cam()});
        // The counter gains 4 per update and stops at 64: the setter's own update and the 15 in
        // this loop make 16 * 4 = 64.
        EXPECT_EQ(w.glide(), std::min(4 * n, 64)) << n;
    }
    // Step 15 (k = 60) was 60/64 of the way; the 17th update takes the settled path onto mount B.
    w.call(camera_update, {w.cam()});
    // The 0.75 comes from the setter's own update, which ran before the clear fraction was raised
    // to 1. It scales the eye offset only: 200 - 114 * 0.75 = 114.5, while the target keeps its
    // whole offset, 200 + 74 = 274.
    EXPECT_FLOAT_EQ(w.eye(1), 200.0f - 114.0f * 0.75f);
    EXPECT_FLOAT_EQ(w.target(1), 274.0f);
    EXPECT_FLOAT_EQ(w.target(2), 74.0f);
}

TEST(Cameras, MountNowSwitchesAtOnceAndKeepsThePreviousMount) {
    CameraWorld w;
    w.init();
    w.call(camera_mount_now, {w.cam(), kMountB});
    EXPECT_EQ(w.glide(), 64u);
    EXPECT_EQ(w.u32(w.cam() + camera::kPreviousMount), kMountA);
    EXPECT_FLOAT_EQ(w.target(1), 274.0f);
    // The argument is the mount the glide starts from, so the current mount stays B.
    // camera_mount_glide takes the destination instead. The counter at 4 shows that this setter
    // also makes the first step itself.
    w.call(camera_glide_from, {w.cam(), kMountA});
    EXPECT_EQ(w.glide(), 4u);
    EXPECT_EQ(w.u32(w.cam() + camera::kMount), kMountB);
}

TEST(Cameras, AnObstacleMovesTheEyeOnlyWhenItsOwnerSaysSo) {
    struct Case {
        const char* name;
        uint32_t owner;
        uint32_t answer;  // what the owner writes into the answer record
        bool moved;
    };
    const Case cases[] = {
        {"a wall without an owner", 0, 0, true},
        {"an owner that blocks", kBlocker, 1, true},
        {"an owner that lets the view pass", kBlocker, 0, false},
    };
    for (const Case& c : cases) {
        CameraWorld w;
        w.init();
        // The obstacle's owner is asked through the event slot of its own class, so it gets a
        // class different from the followed object's.
        kiln::write32(w.rdram, kBlocker + 4, 9);
        kiln::write32(w.rdram, 0x80224B58 + 12 * 9 + 4, 0x80400100);
        w.fake(0x80400100, "class9_event").records_stack_args(1).does([&](uint8_t* r, RegisterContext* ctx) {
            kiln::write32(r, kiln::read32(r, ctx->r29 + 0x10), c.answer);
        });
        // Set up after init(), so only the update below meets the obstacle. The third stack
        // argument is the contact record, which receives the owner and the hit point.
        w.segment->returns(1).does([&](uint8_t* r, RegisterContext* ctx) {
            EXPECT_FLOAT_EQ(kiln::readf32(r, kiln::arg_u32(ctx, 0) + 8), 30.0f) << "level at the query height";
            const uint32_t rec = kiln::read32(r, ctx->r29 + 0x18);
            kiln::write32(r, rec + contact::kOwner, c.owner);
            kiln::testing::plant_floats(r, rec + contact::kX, {100.0f, 180.0f, 0.0f});
        });
        w.call(camera_update, {w.cam()});
        EXPECT_EQ(w.segment->calls()[0].args[2], 0x00A00403u);
        EXPECT_EQ(w.segment->calls()[0].args[3], kObjectArea);
        if (c.moved) {
            // From the object (y 200) towards the eye (y 150): hit at 180, t = 0.4.
            EXPECT_FLOAT_EQ(w.eye(1), 180.0f) << c.name;
            // The height is scaled from zero and not from the object's height: 0.4 * 30 = 12,
            // where scaling from height 10 would give 10 + 0.4 * 20 = 18.
            EXPECT_FLOAT_EQ(w.eye(2), 0.4f * 30.0f) << c.name;
            EXPECT_FLOAT_EQ(w.f(w.cam() + camera::kFactor), 0.4f) << c.name;
        } else {
            // A passed obstacle counts as a clear view. The eye is still at the full distance, 200
            // - 50 = 150, although the stored factor is already 0.75, because a clear result
            // affects the eye only from the following update.
            EXPECT_FLOAT_EQ(w.eye(1), 150.0f) << c.name;
            EXPECT_FLOAT_EQ(w.f(w.cam() + camera::kFactor), 0.75f) << c.name;
        }
    }
}

TEST(Cameras, TheShakeDecaysToExactlyZero) {
    CameraWorld w;
    w.init();
    kiln::writef32(w.rdram, 0x80072B58, 1.0f);
    kiln::writef32(w.rdram, w.cam() + camera::kShake, 0.6f);
    std::vector<float> seen;
    for (int n = 0; n < 4; ++n) {
        w.call(camera_update, {w.cam()});
        seen.push_back(w.f(w.cam() + camera::kShake));
    }
    // Each update takes off 0.25: 0.6, 0.35, 0.1, and then zero, as 0.1 - 0.25 would be negative.
    // The expected values are written as repeated subtractions so that they round like the stored
    // floats in this exact comparison.
    EXPECT_EQ(seen, (std::vector<float>{0.6f - 0.25f, 0.6f - 0.25f - 0.25f, 0.0f, 0.0f}));
    // The fourth update begins with amplitude zero and draws nothing. The first draw receives 0.6,
    // the amplitude before that update's decay.
    EXPECT_EQ(w.random->call_count(), 9u) << "three draws in each of the three shaking updates";
    EXPECT_FLOAT_EQ(w.random->calls()[0].f12, 0.6f);
}

TEST(Cameras, ShakesNearAPointRaiseButNeverLowerTheAmplitude) {
    CameraWorld w;
    w.views(3);
    constexpr uint32_t kPoint = 0x80372000;
    kiln::testing::plant_floats(w.rdram, kPoint, {0.0f, 0.0f});
    const float eyes[3] = {50.0f, 150.0f, 400.0f};  // inside, between, beyond (inner 100, outer 300)
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t c = tank_at(i) + kCameraInTank;
        kiln::testing::plant_floats(w.rdram, c + camera::kEye, {eyes[i], 0.0f, 0.0f});
        // The far camera starts at 0.5 so that being left alone can be told from being set to
        // zero.
        kiln::writef32(w.rdram, c + camera::kShake, i == 2 ? 0.5f : 0.0f);
    }
    w.call(camera_shake_at, {kPoint, 0, kiln::f32_bits(2.0f), kiln::f32_bits(100.0f), kiln::f32_bits(300.0f)});
    EXPECT_FLOAT_EQ(w.f(tank_at(0) + kCameraInTank + camera::kShake), 2.0f);
    // This matches a linear fall-off between the two distances: 2 * (300 - 150) / (300 - 100) =
    // 1.5.
    EXPECT_FLOAT_EQ(w.f(tank_at(1) + kCameraInTank + camera::kShake), 1.5f);
    EXPECT_FLOAT_EQ(w.f(tank_at(2) + kCameraInTank + camera::kShake), 0.5f) << "beyond the outer distance";
    w.call(camera_shake_at, {kPoint, 0, kiln::f32_bits(1.0f), kiln::f32_bits(100.0f), kiln::f32_bits(300.0f)});
    EXPECT_FLOAT_EQ(w.f(tank_at(0) + kCameraInTank + camera::kShake), 2.0f) << "never lowered";
}

TEST(Cameras, AnObjectWithoutAnEventRoutineLeavesAreaZero) {
    CameraWorld w;
    kiln::write32(w.rdram, 0x80224B58 + 12 * kObjectClass + 4, 0);
    kiln::write8(w.rdram, w.cam() + camera::kArea, 5);
    w.init();
    // With no routine to answer, nothing supplies an area or a position. The planted 5 must
    // therefore be cleared by the camera code, and the eye's y is the bare mount offset, 0 - 50.
    EXPECT_EQ(kiln::read8(w.rdram, w.cam() + camera::kArea), 0u);
    EXPECT_FLOAT_EQ(w.eye(1), -50.0f) << "the identity frame";
}

}  // namespace
}  // namespace game
