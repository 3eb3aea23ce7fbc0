// Gyro motion processing of one controller: the gyroscope's resting offset is estimated whenever the
// controller lies still and subtracted, and an orientation and a gravity estimate are kept from the
// gyroscope, corrected by the accelerometer.
//
// Callers: the SDL event handler feeds every gyroscope reading of a controller with a gyroscope and an
// accelerometer, then reads the calibrated rate and the gravity estimate. One processor per controller,
// used only on the main thread; no locks, no allocation. Rates are in degrees per second, accelerations
// in standard gravities, times in seconds, vectors in SDL's sensor frame.
#pragma once

#include <cstdint>

namespace kilninput {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// (w, x, y, z), Hamilton product.
struct Quat {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Orientation {
    Quat q;
    Vec3 linear_acceleration;  // acceleration minus the gravity estimate
    Vec3 gravity;              // points opposite to the measured acceleration at rest
    Vec3 smoothed_acceleration;
    float shakiness = 0.0f;  // peak-hold measure of acceleration change
};

// Running offset estimate; the offset in use is the sums over the count.
struct CalibrationSums {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float accel_magnitude = 0.0f;
    int32_t count = 0;
};

// The stillness window and the adaptive thresholds that decide whether the controller lies still.
struct AutoCalibration {
    Vec3 gyro_min, gyro_max, gyro_mean;
    Vec3 accel_min, accel_max, accel_mean;
    Vec3 accel_first;
    int32_t count = 0;
    float duration = 0.0f;
    float confidence = 0.0f;
    Vec3 gyro_thresholds{1.0f, 1.0f, 1.0f};
    Vec3 accel_thresholds{0.25f, 0.25f, 0.25f};
    float error_threshold = 1.0f;
    float steady_time = 0.0f;
};

// Tuning of the stillness detection and the gravity correction; each processor keeps its own copy.
struct MotionTuning {
    int32_t min_still_samples = 10;
    float min_still_collection_time = 0.5f;
    float min_still_correction_time = 2.0f;
    float max_still_error = 2.0f;
    float still_threshold_deterioration_rate = 0.2f;
    float still_error_climb_rate = 0.1f;
    float still_error_drop_on_recalibrate = 0.1f;
    float still_calibration_ease_in_time = 3.0f;
    float still_calibration_half_time = 0.1f;
    float still_confidence_rate = 1.0f;
    float still_gyro_delta = -1.0f;  // negative: the thresholds adapt
    float still_accel_delta = -1.0f;
    float gravity_shakiness_max_threshold = 0.4f;
    float gravity_shakiness_min_threshold = 0.01f;
    float gravity_still_speed = 1.0f;
    float gravity_shaky_speed = 0.1f;
    float gravity_gyro_factor = 0.1f;
    float gravity_gyro_min_threshold = 0.05f;
    float gravity_gyro_max_threshold = 0.25f;
    float gravity_minimum_speed = 0.01f;
    float short_steadiness_half_time = 0.25f;
};

class MotionProcessor {
public:
    // One sample; a sample whose six values are all exactly 0 changes nothing.
    void process_motion(float gx, float gy, float gz, float ax, float ay, float az, float dt);

    // The calibrated angular velocity and the raw acceleration of the last sample.
    const Vec3& gyro() const { return gyro_; }
    const Vec3& accel() const { return accel_; }
    const Orientation& orientation() const { return orientation_; }
    const CalibrationSums& calibration() const { return calibration_; }
    const AutoCalibration& auto_calibration() const { return auto_calibration_; }

private:
    void add_window_sample(const Vec3& g, const Vec3& a, float dt);
    void add_stillness_sample(const Vec3& g, const Vec3& a, float dt);
    void update_orientation(const Vec3& g, const Vec3& a, float gravity_length, float dt);

    Vec3 gyro_;
    Vec3 accel_;
    Orientation orientation_;
    CalibrationSums calibration_;
    AutoCalibration auto_calibration_;
    MotionTuning tuning_;
};

}  // namespace kilninput
