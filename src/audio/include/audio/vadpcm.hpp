// The console's VADPCM sample format in both directions: 16 samples per 9-byte frame, each half-frame
// predicted from the two samples before it by one of four order-2 predictors of a per-sample codebook.
//
// Sample import and the sound packs encode PCM with a codebook designed for each sample; the import of
// older sound effects decodes, fades and re-encodes stored frames. The audio microcode decodes the same
// frames at run time and must agree with `vadpcm_decode` bit for bit for scales 0-12.
//
// Free functions callable from any thread; no state is shared between threads (the encoder keeps, per
// thread, only the last frame's choice, which orders its search and never changes the frame it picks). They never fail: every byte pattern
// decodes (predictor nibbles above 3 act as 3), and the encoder always picks some frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

constexpr size_t kVadpcmFrameBytes = 9;
constexpr size_t kVadpcmFrameSamples = 16;
constexpr size_t kVadpcmBookEntries = 64;    // 4 predictors x 2 rows x 8
constexpr size_t kAdpcmBookBytes = 8 + 128;  // order, predictor count, 64 big-endian s16
constexpr size_t kAdpcmLoopBytes = 44;       // start, end, count, 16 s16 of loop state

// Reads the 64 big-endian coefficients that begin at byte 8 of a codebook record, sign-extended. The
// order and predictor count words are not read: the caller checks them.
void vadpcm_expand_book(const uint8_t* book_record, int32_t out[64]);
// Writes the low 16 bits of each entry big-endian at `coefficients` (byte 8 of a codebook record).
void vadpcm_pack_book(const int32_t book[64], uint8_t* coefficients);

// One half-frame: eight outputs from predictor `predictor`'s two rows, the two history samples and the
// scaled residuals.
void vadpcm_decode_half(const int32_t book[64], int predictor, const int32_t residual[8], int32_t older, int32_t newer,
                        int32_t out[8]);
// One frame; `state` is {second-to-last, last} decoded sample and advances.
void vadpcm_decode_frame(const int32_t book[64], const uint8_t frame[9], int32_t state[2], int32_t out[16]);
// Closed-loop search over the four predictors and scales 0-12; advances `state` exactly as decoding the
// written frame does.
void vadpcm_encode_frame(const int32_t book[64], const int32_t samples[16], int32_t state[2], uint8_t out[9]);

// A four-predictor codebook for a sample. Always complete, even for silence or fewer than 16 samples.
void vadpcm_design_book(const std::vector<int16_t>& samples, int32_t out[64]);

// Whole samples: ceil(n / 16) frames, the last padded with zeros; decoding ignores a trailing partial
// frame. Both start from a silent history.
std::vector<uint8_t> vadpcm_encode(const int32_t book[64], const std::vector<int16_t>& samples);
std::vector<int16_t> vadpcm_decode(const int32_t book[64], const std::vector<uint8_t>& data);

}  // namespace audio
