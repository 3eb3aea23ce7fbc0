/*
 * Turns gyro and accelerometer readings into a drift-corrected turn rate, a gravity vector and an
 * orientation. process_motion first feeds each reading to a stillness detector, which collects a
 * window of samples and, once the pad has been still long enough, averages the gyro into an
 * offset. That offset is subtracted before update_orientation turns the pose by the gyro and pulls
 * gravity towards what the accelerometer shows. Turn rates are in degrees per second,
 * accelerations in g and dt in seconds; angles become radians for the trigonometry.
 */
#include "kilninput/motion.hpp"

#include <algorithm>
#include <cmath>

namespace kilninput {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kRadiansPerDegree = kPi / 180.0f;

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vec3 operator/(const Vec3& v, float s) { return {v.x / s, v.y / s, v.z / s}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
// A zero vector has no direction and stays as it is.
Vec3 normalized(const Vec3& v) {
    const float l = length(v);
    return l > 0.0f ? v / l : v;
}
Vec3 min(const Vec3& a, const Vec3& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 max(const Vec3& a, const Vec3& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
// One axis over its limit is enough.
bool any_above(const Vec3& v, const Vec3& limit) { return v.x > limit.x || v.y > limit.y || v.z > limit.z; }

Quat operator*(const Quat& a, const Quat& b) {
    return {
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
    };
}
// Equals the inverse only for unit quaternions, which is why the orientation is normalized after
// each update.
Quat conj(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }
Quat normalized(const Quat& q) {
    const float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return l > 0.0f ? Quat{q.w / l, q.x / l, q.y / l, q.z / l} : q;
}
// conj(q) * v * q: a vector fixed in the world seen from the rotated frame.
Vec3 rotate_inverse(const Quat& q, const Vec3& v) {
    const Quat r = conj(q) * Quat{0.0f, v.x, v.y, v.z} * q;
    return {r.x, r.y, r.z};
}
// A quaternion holds half the angle: 90 degrees about x gives (0.707, 0.707, 0, 0). A zero axis
// with angle 0 gives the identity, which covers a pad that is not turning.
Quat axis_angle(const Vec3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s};
}

float climb(float value, float rate, float dt, float limit) { return std::min(value + rate * dt, limit); }

}  // namespace

void MotionProcessor::process_motion(float gx, float gy, float gz, float ax, float ay, float az, float dt) {
    // A pad that has not sent a reading yet reports zeros; they would pull the calibration to rest.
    if (gx == 0.0f && gy == 0.0f && gz == 0.0f && ax == 0.0f && ay == 0.0f && az == 0.0f) return;
    const Vec3 g{gx, gy, gz};
    const Vec3 a{ax, ay, az};
    // Runs before the offset is read, so a calibration made by this reading already applies to it.
    add_stillness_sample(g, a, dt);
    Vec3 offset;
    float gravity_length = 1.0f;
    if (calibration_.count >= 1) {
        const auto n = static_cast<float>(calibration_.count);
        offset = Vec3{calibration_.x, calibration_.y, calibration_.z} / n;
        gravity_length = calibration_.accel_magnitude / n;
    }
    update_orientation(g - offset, a, gravity_length, dt);
    gyro_ = g - offset;
    accel_ = a;
}

void MotionProcessor::add_window_sample(const Vec3& g, const Vec3& a, float dt) {
    AutoCalibration& w = auto_calibration_;
    if (w.count == 0) {
        // The first sample seeds every extreme and mean, so nothing from the previous window leaks
        // in. accel_first is kept to measure later how far the pad tilted during the window.
        w.gyro_min = w.gyro_max = w.gyro_mean = g;
        w.accel_min = w.accel_max = w.accel_mean = w.accel_first = a;
        w.count = 1;
        w.duration += dt;
        return;
    }
    w.gyro_min = min(w.gyro_min, g);
    w.gyro_max = max(w.gyro_max, g);
    w.accel_min = min(w.accel_min, a);
    w.accel_max = max(w.accel_max, a);
    w.count += 1;
    w.duration += dt;
    const auto n = static_cast<float>(w.count);
    // Running mean, with the new sample already counted: a mean of 2 after one sample and a new
    // value of 4 give 2 + (4 - 2) / 2 = 3.
    w.gyro_mean = w.gyro_mean + (g - w.gyro_mean) / n;
    w.accel_mean = w.accel_mean + (a - w.accel_mean) / n;
}

void MotionProcessor::add_stillness_sample(const Vec3& g, const Vec3& a, float dt) {
    const MotionTuning& t = tuning_;
    AutoCalibration& w = auto_calibration_;
    add_window_sample(g, a, dt);

    // Negative deltas select thresholds that loosen until the pad is trusted, then follow the noise.
    if (w.confidence < 1.0f && t.still_gyro_delta < 0.0f) {
        const float grow = t.still_threshold_deterioration_rate * dt;
        w.gyro_thresholds = w.gyro_thresholds + Vec3{grow, grow, grow};
    }
    if (w.confidence < 1.0f && t.still_accel_delta < 0.0f) {
        const float grow = t.still_threshold_deterioration_rate * dt;
        w.accel_thresholds = w.accel_thresholds + Vec3{grow, grow, grow};
    }

    // A short window shows too small a range; judging it now would pull the thresholds below what
    // the sensor's noise allows.
    if (w.count < t.min_still_samples || w.duration < t.min_still_collection_time) {
        w.error_threshold = climb(w.error_threshold, t.still_error_climb_rate, dt, t.max_still_error);
        return;
    }

    const Vec3 gyro_range = w.gyro_max - w.gyro_min;
    const Vec3 accel_range = w.accel_max - w.accel_min;
    // The thresholds shrink to the quietest range seen. With threshold 1.0 and range 1.2, an error
    // factor of 1.5 still counts as still, while 1.1 counts as movement.
    w.gyro_thresholds = min(w.gyro_thresholds, gyro_range);
    w.accel_thresholds = min(w.accel_thresholds, accel_range);

    if (any_above(gyro_range, w.gyro_thresholds * w.error_threshold) ||
        any_above(accel_range, w.accel_thresholds * w.error_threshold)) {
        // Movement after a steady spell makes the test stricter, though the factor never drops
        // below 1. Without a steady spell the factor climbs instead, so a noisy pad can eventually
        // pass.
        if (w.steady_time > 0.0f) {
            w.error_threshold = std::max(1.0f, w.error_threshold - t.still_error_drop_on_recalibrate);
            w.steady_time = 0.0f;
        } else {
            w.error_threshold = climb(w.error_threshold, t.still_error_climb_rate, dt, t.max_still_error);
        }
        // A count of zero makes the next sample start a new window.
        w.count = 0;
        w.duration = 0.0f;
        return;
    }

    if (w.duration < t.min_still_correction_time) {
        w.error_threshold = climb(w.error_threshold, t.still_error_climb_rate, dt, t.max_still_error);
        return;
    }

    w.steady_time = std::min(w.steady_time + dt, t.still_calibration_ease_in_time);
    // Before the first calibration the count may be zero, and max avoids dividing by it.
    const auto n = static_cast<float>(std::max(1, calibration_.count));
    const Vec3 old_offset = Vec3{calibration_.x, calibration_.y, calibration_.z} / n;
    float k = 0.0f;  // the first calibration takes the window's mean outright
    if (t.still_calibration_half_time * w.confidence > 0.0f) {
        const float e = -w.steady_time / t.still_calibration_ease_in_time;
        // k is the share of the old offset that is kept. At full steadiness and confidence 1, a dt
        // of one half time gives 2^-1 = 0.5, closing half the gap.
        k = std::exp2(e * dt / (t.still_calibration_half_time * w.confidence));
    }
    // A pad turned slowly within the thresholds still rotated: take that rate out of the mean, except
    // about the axis gravity lies along, which the accelerometer cannot see.
    const Vec3 s = normalized(w.accel_first);
    const Vec3 c = normalized(a);
    Vec3 r = cross(c, s);
    // Parallel directions give a zero cross product: the pad did not tilt, and there is no axis to
    // divide by.
    if (const float rl = length(r); rl > 0.0f) {
        const float angle = std::acos(std::clamp(dot(s, c), -1.0f, 1.0f)) * 180.0f / kPi;
        // Tilt over time gives a rate: 1 degree in a window of 2 seconds is 0.5 degrees per
        // second.
        r = r * (angle / w.duration / rl);
    }
    const auto target = [&](float mean, float c_i, float r_i) { return std::fabs(c_i) > 0.7f ? mean : mean - r_i; };
    const Vec3 goal{target(w.gyro_mean.x, c.x, r.x), target(w.gyro_mean.y, c.y, r.y), target(w.gyro_mean.z, c.z, r.z)};
    const Vec3 offset = (old_offset - goal) * k + goal;
    w.confidence = std::min(1.0f, w.confidence + t.still_confidence_rate * dt);
    // Stored with count 1, so dividing by the count elsewhere returns these values unchanged.
    calibration_ = {offset.x, offset.y, offset.z, length(w.accel_mean), 1};
}

void MotionProcessor::update_orientation(const Vec3& g, const Vec3& a, float gravity_length, float dt) {
    const MotionTuning& t = tuning_;
    Orientation& o = orientation_;
    const float speed_deg = length(g);
    const Vec3 axis = speed_deg > 0.0f ? g / speed_deg : g;
    const Quat r = axis_angle(axis, speed_deg * kRadiansPerDegree * dt);
    // Multiplying on the right applies the turn about the pad's own axes, which is how the gyro
    // measures it.
    const Quat turned = o.q * r;

    const float a_length = length(a);
    // Without an accelerometer direction only the gyro moves the pose; the division by a_length
    // below would also fail.
    if (a_length <= 0.0f) {
        o.gravity = rotate_inverse(r, o.gravity);
        o.linear_acceleration = o.gravity;
        o.q = normalized(turned);
        return;
    }

    // The smoothed value is carried into the turned frame first, so that turning alone does not
    // look like shaking.
    const Vec3 smoothed = rotate_inverse(r, o.smoothed_acceleration);
    const float m = std::exp2(-dt / t.short_steadiness_half_time);
    // Shakiness jumps up at once but fades by half every half time.
    o.shakiness = std::max(length(a - smoothed), o.shakiness * m);
    o.smoothed_acceleration = a + (smoothed - a) * m;

    const Vec3 carried = rotate_inverse(r, o.gravity);
    // At rest the accelerometer reads opposite to gravity, hence the minus sign: (0, 1, 0) with
    // length 1 gives (0, -1, 0).
    const Vec3 target = a * (-gravity_length / a_length);
    const Vec3 d = target - carried;
    const float error = length(d);
    const Vec3 direction = error > 0.0f ? d / error : d;

    const float shaky = std::clamp((o.shakiness - t.gravity_shakiness_min_threshold) /
                                       (t.gravity_shakiness_max_threshold - t.gravity_shakiness_min_threshold),
                                   0.0f, 1.0f);
    float speed = t.gravity_still_speed + shaky * (t.gravity_shaky_speed - t.gravity_still_speed);
    // While the pad turns, the gyro may be trusted less than the accelerometer's direction.
    const float floor = std::max(t.gravity_minimum_speed, speed_deg * kRadiansPerDegree * t.gravity_gyro_factor);
    // A small error is corrected only at the floor speed and a large one at full speed, with a
    // linear blend between the two thresholds.
    if (floor < speed) {
        const float far = std::clamp(
            (error - t.gravity_gyro_min_threshold) / (t.gravity_gyro_max_threshold - t.gravity_gyro_min_threshold),
            0.0f, 1.0f);
        speed = floor + (speed - floor) * far;
    }
    const Vec3 step = direction * (speed * dt);
    // A step that would reach or pass the target lands on it instead, so gravity cannot overshoot
    // and oscillate.
    o.gravity = dot(step, step) < error * error ? carried + step : target;

    const Vec3 n = normalized(o.gravity);
    const Vec3 u = rotate_inverse(turned, n);
    // Rounding can push the value slightly outside -1 to 1, where acos returns NaN.
    const float theta = std::acos(std::clamp(-u.y, -1.0f, 1.0f));
    const Vec3 tilt_axis = normalized(Vec3{-u.z, 0.0f, u.x});
    const Quat corrected = turned * axis_angle(tilt_axis, theta);

    // At rest the two cancel, (0, 1, 0) + (0, -1, 0), leaving only acceleration from movement.
    o.linear_acceleration = a + o.gravity;
    o.q = normalized(corrected);
}

}  // namespace kilninput
