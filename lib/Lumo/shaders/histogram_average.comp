#version 450
// The exposure from a luminance histogram: the mean bin of the pixels that are not black, mapped back
// to luminance, approached from the previous exposure at the rate tau (one group of 64 threads).

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
};

layout(set = 0, binding = 1) readonly buffer LuminanceHistogram { uint bins[]; };
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;

shared uint weighted[64];

void main() {
    const uint n = gl_LocalInvocationIndex;
    weighted[n] = bins[n] * n;
    barrier();
    for (uint stride = 32u; stride > 0u; stride >>= 1u) {
        if (n < stride) weighted[n] += weighted[n + stride];
        barrier();
    }
    if (n != 0u) return;
    const float meanBin = float(weighted[0]) / float(max(int(pixelCount) - int(bins[0]), 1));
    const float target = (meanBin - 1.0) / 62.0 * luminanceRange + minLuminance;
    float previous = imageLoad(LuminanceOutput, ivec2(0)).r;
    // A broken value starts again from 1.
    if (isinf(previous) || isnan(previous)) previous = 1.0;
    const float adapted = previous + (target - previous) * (1.0 - exp(-timeDelta * tau));
    imageStore(LuminanceOutput, ivec2(0), vec4(max(adapted, 0.000001)));
}
