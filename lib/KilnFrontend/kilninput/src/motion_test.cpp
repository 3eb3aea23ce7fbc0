#include "kilninput/motion.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace kilninput {
namespace {

constexpr float kDt = 0.25f;

// conj(q) * v * q with its own arithmetic, to check where the orientation maps a vector.
Vec3 into_world(const Quat& q, const Vec3& v) {
    // Rotation matrix of conj(q), applied to v.
    const float w = q.w, x = -q.x, y = -q.y, z = -q.z;
    return {
        (1 - 2 * (y * y + z * z)) * v.x + 2 * (x * y - w * z) * v.y + 2 * (x * z + w * y) * v.z,
        2 * (x * y + w * z) * v.x + (1 - 2 * (x * x + z * z)) * v.y + 2 * (y * z - w * x) * v.z,
        2 * (x * z - w * y) * v.x + 2 * (y * z + w * x) * v.y + (1 - 2 * (x * x + y * y)) * v.z,
    };
}

TEST(MotionProcessing, ARestingPadIsCalibratedToItsBiasOnceTheWindowIsLongAndFullEnough) {
    MotionProcessor motion;
    const Vec3 bias{1.5f, -0.75f, 3.0f};
    // Ten samples are needed; at a quarter second each the two seconds are reached by the eighth.
    for (int i = 1; i <= 9; ++i) motion.process_motion(bias.x, bias.y, bias.z, 0.0f, 1.0f, 0.0f, kDt);
    EXPECT_EQ(motion.calibration().count, 0);
    EXPECT_EQ(motion.gyro().x, bias.x);

    motion.process_motion(bias.x, bias.y, bias.z, 0.0f, 1.0f, 0.0f, kDt);
    ASSERT_EQ(motion.calibration().count, 1);
    EXPECT_EQ(motion.calibration().x, bias.x);
    EXPECT_EQ(motion.calibration().y, bias.y);
    EXPECT_EQ(motion.calibration().z, bias.z);
    EXPECT_EQ(motion.calibration().accel_magnitude, 1.0f);
    EXPECT_EQ(motion.gyro().x, 0.0f);
    EXPECT_EQ(motion.gyro().y, 0.0f);
    EXPECT_EQ(motion.gyro().z, 0.0f);
}

TEST(MotionProcessing, AllZeroSamplesChangeNothing) {
    MotionProcessor motion;
    motion.process_motion(2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, kDt);
    const Quat q = motion.orientation().q;
    const Vec3 gravity = motion.orientation().gravity;
    const int32_t window = motion.auto_calibration().count;
    motion.process_motion(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, kDt);
    EXPECT_EQ(motion.orientation().q.w, q.w);
    EXPECT_EQ(motion.orientation().q.z, q.z);
    EXPECT_EQ(motion.orientation().gravity.y, gravity.y);
    EXPECT_EQ(motion.auto_calibration().count, window);
    EXPECT_EQ(motion.gyro().x, 2.0f);
}

TEST(MotionProcessing, ShakingAfterACalibrationRestartsTheWindowAndTightensTheErrorThreshold) {
    MotionProcessor motion;
    for (int i = 0; i < 10; ++i) motion.process_motion(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, kDt);
    ASSERT_EQ(motion.calibration().count, 1);
    const float before = motion.auto_calibration().error_threshold;
    EXPECT_FLOAT_EQ(before, 1.0f + 0.1f * kDt * 9);  // it climbed while the window filled
    motion.process_motion(1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, kDt);
    EXPECT_EQ(motion.auto_calibration().count, 0);
    EXPECT_FLOAT_EQ(motion.auto_calibration().error_threshold, before - 0.1f);
    EXPECT_EQ(motion.auto_calibration().steady_time, 0.0f);
}

TEST(MotionProcessing, GravityStepsTowardTheAccelerometerAndEndsExactlyOnIt) {
    MotionProcessor motion;
    // The first sample is all change, so the correction runs at the shaky speed: 0.1 per second.
    motion.process_motion(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, kDt);
    EXPECT_FLOAT_EQ(motion.orientation().gravity.y, -0.1f * kDt);
    EXPECT_EQ(motion.orientation().gravity.x, 0.0f);
    for (int i = 0; i < 400; ++i) motion.process_motion(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, kDt);
    EXPECT_EQ(motion.orientation().gravity.y, -1.0f);
    EXPECT_EQ(motion.orientation().gravity.x, 0.0f);
    EXPECT_EQ(motion.orientation().gravity.z, 0.0f);
}

TEST(MotionProcessing, HeldStillTheOrientationMapsGravityOntoWorldDown) {
    MotionProcessor motion;
    // Lying on its side: the accelerometer feels gravity along x.
    const Vec3 a{0.6f, 0.0f, 0.8f};
    for (int i = 0; i < 400; ++i) motion.process_motion(0.0f, 0.0f, 0.0f, a.x, a.y, a.z, kDt);
    const Vec3 gravity = motion.orientation().gravity;
    EXPECT_NEAR(gravity.x, -0.6f, 1e-6);
    EXPECT_NEAR(gravity.z, -0.8f, 1e-6);
    const Vec3 down = into_world(motion.orientation().q, gravity);
    // Single-precision acos near 1 resolves angles only to about sqrt(2 * 2^-24), some 3.5e-4.
    EXPECT_NEAR(down.x, 0.0f, 1e-3);
    EXPECT_NEAR(down.y, -1.0f, 1e-6);
    EXPECT_NEAR(down.z, 0.0f, 1e-3);
}

TEST(MotionProcessing, WithoutAccelerometerTheGyroAloneTurnsTheGravityEstimate) {
    MotionProcessor motion;
    for (int i = 0; i < 400; ++i) motion.process_motion(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, kDt);
    // A quarter turn about z in one second: the world's down is seen rotated the other way.
    motion.process_motion(0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    const Vec3 gravity = motion.orientation().gravity;
    EXPECT_NEAR(gravity.x, -1.0f, 1e-6);
    EXPECT_NEAR(gravity.y, 0.0f, 1e-6);
    EXPECT_EQ(motion.orientation().linear_acceleration.x, gravity.x);
}

}  // namespace
}  // namespace kilninput
