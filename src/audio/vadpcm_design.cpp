// Codebook design for a sample: least-squares order-2 predictors, split from one to two to four and
// refined by assigning frames to the predictor that serves them best. Works on six correlation sums
// per frame, so refinement costs little beside the encoder.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/vadpcm.hpp"

namespace audio {

namespace {

// Frames quieter than this carry no usable shape and would pull the predictors towards silence.
constexpr double kMinFrameEnergy = 64.0;
// Keeps every pole pair well inside the unit circle, so rounding to 11 fraction bits cannot make a
// predictor ring.
constexpr double kMaxA2 = 0.98;
constexpr double kStabilityMargin = 0.02;
constexpr int kRefinePasses = 20;

struct Stats {
    double r00 = 0, r01 = 0, r02 = 0, r11 = 0, r12 = 0, r22 = 0;

    Stats& operator+=(const Stats& o) {
        r00 += o.r00;
        r01 += o.r01;
        r02 += o.r02;
        r11 += o.r11;
        r12 += o.r12;
        r22 += o.r22;
        return *this;
    }
};

struct Pair {
    double a1 = 0, a2 = 0;
};

Pair stable(double a1, double a2) {
    a2 = std::clamp(a2, -kMaxA2, kMaxA2);
    const double b = 1.0 - a2 - kStabilityMargin;
    return {std::clamp(a1, -b, b), a2};
}

Pair solve(const Stats& r) {
    // A little ridge keeps near-singular sums (pure tones, silence) from giving huge coefficients.
    const double lambda = (r.r11 + r.r22) * 1e-6 + 0.001;
    const double det = (r.r11 + lambda) * (r.r22 + lambda) - r.r12 * r.r12;
    if (std::abs(det) < 1e-12) return {0, 0};
    const double a1 = ((r.r22 + lambda) * r.r01 - r.r12 * r.r02) / det;
    const double a2 = ((r.r11 + lambda) * r.r02 - r.r12 * r.r01) / det;
    return stable(a1, a2);
}

double prediction_error(const Pair& p, const Stats& r) {
    return r.r00 - 2 * (p.a1 * r.r01 + p.a2 * r.r02) + p.a1 * p.a1 * r.r11 + 2 * p.a1 * p.a2 * r.r12 +
           p.a2 * p.a2 * r.r22;
}

std::vector<Stats> frame_stats(const std::vector<int16_t>& samples) {
    std::vector<Stats> frames;
    const size_t count = samples.size() / kVadpcmFrameSamples;
    auto at = [&](size_t t, size_t back) { return t < back ? 0.0 : static_cast<double>(samples[t - back]); };
    for (size_t f = 0; f < count; ++f) {
        Stats s;
        for (size_t k = 0; k < kVadpcmFrameSamples; ++k) {
            const size_t t = f * kVadpcmFrameSamples + k;
            const double x0 = at(t, 0), x1 = at(t, 1), x2 = at(t, 2);
            s.r00 += x0 * x0;
            s.r01 += x0 * x1;
            s.r02 += x0 * x2;
            s.r11 += x1 * x1;
            s.r12 += x1 * x2;
            s.r22 += x2 * x2;
        }
        if (s.r00 > kMinFrameEnergy) frames.push_back(s);
    }
    return frames;
}

void refine(std::vector<Pair>& predictors, const std::vector<Stats>& frames) {
    const size_t n = predictors.size();
    std::vector<Stats> sums(n);
    std::vector<double> errors(n, 0.0);
    for (const Stats& frame : frames) {
        size_t best = 0;
        double best_error = prediction_error(predictors[0], frame);
        for (size_t k = 1; k < n; ++k) {
            const double e = prediction_error(predictors[k], frame);
            if (e < best_error) {
                best = k;
                best_error = e;
            }
        }
        sums[best] += frame;
        errors[best] += best_error;
    }
    for (size_t k = 0; k < n; ++k) {
        if (sums[k].r11 > 0) {
            predictors[k] = solve(sums[k]);
        } else {
            // An unused predictor is moved next to the one that does worst, to take some of its frames.
            const size_t worst = static_cast<size_t>(std::max_element(errors.begin(), errors.end()) - errors.begin());
            predictors[k] = stable(predictors[worst].a1 + 0.1, predictors[worst].a2 - 0.05);
        }
    }
}

int32_t to_fixed(double v) { return static_cast<int32_t>(std::clamp<long>(std::lround(v * 2048.0), -32768L, 32767L)); }

}  // namespace

void vadpcm_design_book(const std::vector<int16_t>& samples, int32_t out[64]) {
    const std::vector<Stats> frames = frame_stats(samples);
    Stats all;
    for (const Stats& f : frames) all += f;
    std::vector<Pair> predictors{solve(all)};
    while (predictors.size() <= 3) {
        const size_t n = predictors.size();
        for (size_t k = 0; k < n; ++k) {
            const Pair p = predictors[k];
            predictors[k] = stable(p.a1 + 0.05, p.a2 - 0.03);
            predictors.push_back(stable(p.a1 - 0.05, p.a2 + 0.03));
        }
        for (int pass = 0; pass < kRefinePasses; ++pass) refine(predictors, frames);
    }
    // Each row is the predictor's response to one history sample (row 0: the older, row 1: the newer
    // and the residuals), eight steps ahead.
    for (size_t p = 0; p < 4; ++p) {
        const auto [a1, a2] = predictors[p];
        std::array<double, 8> c2{}, c1{};
        c2[0] = a2;
        c2[1] = a1 * a2;
        c1[0] = a1;
        c1[1] = a1 * a1 + a2;
        for (size_t i = 2; i < 8; ++i) {
            c2[i] = a1 * c2[i - 1] + a2 * c2[i - 2];
            c1[i] = a1 * c1[i - 1] + a2 * c1[i - 2];
        }
        for (size_t i = 0; i < 8; ++i) {
            out[16 * p + i] = to_fixed(c2[i]);
            out[16 * p + 8 + i] = to_fixed(c1[i]);
        }
    }
}

}  // namespace audio
