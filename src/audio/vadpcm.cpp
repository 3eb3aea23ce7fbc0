// Frame decoding and the closed-loop frame encoder; the codebook designer is in vadpcm_design.cpp.
#include "audio/vadpcm.hpp"

#include <algorithm>
#include <limits>

namespace audio {

namespace {

constexpr int kScales = 13;  // 13-15 are never written: the microcode treats them as 12

int32_t clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// Sum of the prediction terms of output i: the history and the residuals already placed before it.
int64_t prediction_total(const int32_t* row0, const int32_t* row1, const int32_t residual[8], int32_t older,
                         int32_t newer, int i) {
    int64_t total = int64_t{row0[i]} * older + int64_t{row1[i]} * newer;
    for (int j = 0; j < i; ++j) total += int64_t{row1[i - 1 - j]} * residual[j];
    return total;
}

int32_t sign_extend4(uint32_t nibble) { return static_cast<int32_t>((nibble & 15u) ^ 8u) - 8; }

void unpack_residuals(const uint8_t* bytes, int scale, int32_t residual[8]) {
    for (int m = 0; m < 4; ++m) {
        residual[2 * m] = static_cast<int32_t>(static_cast<uint32_t>(sign_extend4(bytes[m] >> 4)) << scale);
        residual[2 * m + 1] = static_cast<int32_t>(static_cast<uint32_t>(sign_extend4(bytes[m])) << scale);
    }
}

struct Candidate {
    uint8_t frame[9] = {};
    int64_t error = 0;
};

// Quantises one half against the running prediction into its nibbles and decoded samples, and adds the
// squared error to `error`. The decoder's prediction of output k uses only the residuals before k, the ones
// already placed here, so each output is decoded as it is quantised. Stops (false) as soon as the error
// passes `limit`.
bool encode_half(const int32_t book[64], int predictor, int scale, const int32_t* x, int32_t older, int32_t newer,
                 int32_t nibbles[8], int32_t decoded[8], int64_t& error, int64_t limit) {
    const int32_t* row0 = book + 16 * predictor;
    const int32_t* row1 = row0 + 8;
    int32_t residual[8] = {};
    const int32_t half = scale == 0 ? 0 : 1 << (scale - 1);
    for (int k = 0; k < 8; ++k) {
        const int64_t total = prediction_total(row0, row1, residual, older, newer, k) >> 11;
        // The difference over 2^scale, rounded half away from zero: exact in integers.
        const int32_t difference = x[k] - clamp16(total);
        const int32_t magnitude = ((difference < 0 ? -difference : difference) + half) >> scale;
        const int32_t q = std::clamp(difference < 0 ? -magnitude : magnitude, -8, 7);
        nibbles[k] = q;
        residual[k] = static_cast<int32_t>(static_cast<uint32_t>(q) << scale);
        decoded[k] = clamp16(total + residual[k]);
        const int64_t d = int64_t{decoded[k]} - x[k];
        error += d * d;
        if (error > limit) return false;
    }
    return true;
}

// The whole frame of one candidate; false once its error passes `limit`.
bool encode_candidate(const int32_t book[64], int predictor, int scale, const int32_t samples[16],
                      const int32_t state[2], int32_t nibbles[16], int64_t& error, int64_t limit) {
    int32_t decoded[16];
    error = 0;
    return encode_half(book, predictor, scale, samples, state[0], state[1], nibbles, decoded, error, limit) &&
           encode_half(book, predictor, scale, samples + 8, decoded[6], decoded[7], nibbles + 8, decoded + 8, error,
                       limit);
}

// The candidate chosen last on this thread: tried first, it usually bounds the search tightly, so most
// candidates stop after a few samples. It only orders the search; the frame chosen does not depend on it.
thread_local int tl_last_candidate = 0;

}  // namespace

void vadpcm_expand_book(const uint8_t* book_record, int32_t out[64]) {
    for (size_t i = 0; i < kVadpcmBookEntries; ++i) {
        const uint8_t* p = book_record + 8 + 2 * i;
        out[i] = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
    }
}

void vadpcm_pack_book(const int32_t book[64], uint8_t* coefficients) {
    for (size_t i = 0; i < kVadpcmBookEntries; ++i) {
        const auto v = static_cast<uint16_t>(book[i]);
        coefficients[2 * i] = static_cast<uint8_t>(v >> 8);
        coefficients[2 * i + 1] = static_cast<uint8_t>(v);
    }
}

void vadpcm_decode_half(const int32_t book[64], int predictor, const int32_t residual[8], int32_t older, int32_t newer,
                        int32_t out[8]) {
    const int32_t* row0 = book + 16 * predictor;
    const int32_t* row1 = row0 + 8;
    for (int i = 0; i < 8; ++i)
        out[i] = clamp16((prediction_total(row0, row1, residual, older, newer, i) >> 11) + residual[i]);
}

void vadpcm_decode_frame(const int32_t book[64], const uint8_t frame[9], int32_t state[2], int32_t out[16]) {
    const int scale = frame[0] >> 4;
    const int predictor = std::min(frame[0] & 15, 3);
    int32_t residual[8];
    unpack_residuals(frame + 1, scale, residual);
    vadpcm_decode_half(book, predictor, residual, state[0], state[1], out);
    state[0] = out[6];
    state[1] = out[7];
    unpack_residuals(frame + 5, scale, residual);
    vadpcm_decode_half(book, predictor, residual, state[0], state[1], out + 8);
    state[0] = out[14];
    state[1] = out[15];
}

void vadpcm_encode_frame(const int32_t book[64], const int32_t samples[16], int32_t state[2], uint8_t out[9]) {
    Candidate best;
    best.error = std::numeric_limits<int64_t>::max();
    int best_index = kScales * 4;
    // The least error wins; of equal errors the first in predictor-then-scale order.
    const auto consider = [&](int index) {
        const int predictor = index / kScales;
        const int scale = index % kScales;
        const int64_t limit = index > best_index ? best.error - 1 : best.error;
        int32_t nibbles[16];
        int64_t error = 0;
        if (!encode_candidate(book, predictor, scale, samples, state, nibbles, error, limit)) return;
        if (error > best.error || (error == best.error && index > best_index)) return;
        best.error = error;
        best_index = index;
        best.frame[0] = static_cast<uint8_t>((scale << 4) + predictor);
        for (int m = 0; m < 8; ++m)
            best.frame[1 + m] = static_cast<uint8_t>(((nibbles[2 * m] & 15) << 4) | (nibbles[2 * m + 1] & 15));
    };
    consider(tl_last_candidate);
    for (int index = 0; index < kScales * 4; ++index) {
        if (index != tl_last_candidate) consider(index);
    }
    tl_last_candidate = best_index;
    std::copy(best.frame, best.frame + 9, out);
    int32_t decoded[16];
    vadpcm_decode_frame(book, out, state, decoded);
}

std::vector<uint8_t> vadpcm_encode(const int32_t book[64], const std::vector<int16_t>& samples) {
    std::vector<uint8_t> result;
    const size_t frames = (samples.size() + kVadpcmFrameSamples - 1) / kVadpcmFrameSamples;
    result.resize(frames * kVadpcmFrameBytes);
    int32_t state[2] = {0, 0};
    for (size_t f = 0; f < frames; ++f) {
        int32_t x[16] = {};
        for (size_t k = 0; k < kVadpcmFrameSamples; ++k) {
            const size_t i = f * kVadpcmFrameSamples + k;
            if (i < samples.size()) x[k] = samples[i];
        }
        vadpcm_encode_frame(book, x, state, result.data() + f * kVadpcmFrameBytes);
    }
    return result;
}

std::vector<int16_t> vadpcm_decode(const int32_t book[64], const std::vector<uint8_t>& data) {
    const size_t frames = data.size() / kVadpcmFrameBytes;
    std::vector<int16_t> result(frames * kVadpcmFrameSamples);
    int32_t state[2] = {0, 0};
    for (size_t f = 0; f < frames; ++f) {
        int32_t out[16];
        vadpcm_decode_frame(book, data.data() + f * kVadpcmFrameBytes, state, out);
        for (size_t k = 0; k < kVadpcmFrameSamples; ++k)
            result[f * kVadpcmFrameSamples + k] = static_cast<int16_t>(out[k]);
    }
    return result;
}

}  // namespace audio
