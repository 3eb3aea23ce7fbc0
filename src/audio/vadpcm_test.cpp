#include "audio/vadpcm.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "audio/testing/sox.hpp"
#include "platform/testing/files.hpp"

namespace audio {
namespace {

using Book = std::array<int32_t, 64>;

// Predictor 3 adds the newer history sample and the residual just before each output at weight 1.0;
// predictors 0-2 predict nothing. A frame decoded with the wrong predictor shows at once.
Book echo_book() {
    Book b{};
    b[16 * 3 + 8] = 2048;
    return b;
}

std::array<int32_t, 16> decode(const Book& book, std::array<uint8_t, 9> frame, std::array<int32_t, 2> state) {
    std::array<int32_t, 16> out{};
    vadpcm_decode_frame(book.data(), frame.data(), state.data(), out.data());
    return out;
}

TEST(VadpcmDecode, FramesDecodeWithTheirPredictorAndScale) {
    struct Case {
        const char* name;
        std::array<uint8_t, 9> frame;
        std::array<int32_t, 2> state;
        int32_t out0, out1;
    };
    const Case cases[] = {
        // Residuals 1 and 2: 100 (newer) + 1, then 1 (the residual before) + 2.
        {"predictor 3", {0x03, 0x12}, {0, 100}, 101, 3},
        {"predictor nibble 5 acts as 3", {0x05, 0x12}, {0, 100}, 101, 3},
        {"predictor 0 predicts nothing here", {0x00, 0x12}, {0, 100}, 1, 2},
        // Scale 15: -8 << 15 = -262144 clamps to -32768 alone, but the next output adds the unclamped
        // residual: -262144 + (7 << 15) = -32768. Clamping residuals first would give 32767.
        {"scale 15 residuals are not clamped before prediction", {0xF3, 0x87}, {0, 0}, -32768, -32768},
        {"scale 0 sign-extends nibbles", {0x00, 0x8F}, {0, 0}, -8, -1},
    };
    for (const Case& c : cases) {
        const auto out = decode(echo_book(), c.frame, c.state);
        EXPECT_EQ(out[0], c.out0) << c.name;
        EXPECT_EQ(out[1], c.out1) << c.name;
    }
}

TEST(VadpcmDecode, SecondHalfStartsFromTheFirstHalfsLastTwoSamples) {
    // Residual 4 at sample 7 only: predictor 3 makes sample 7 = 4 and carries it as the newer history
    // into sample 8; sample 9 sees only residuals 8 and 9, both 0.
    const auto out = decode(echo_book(), {0x03, 0x00, 0x00, 0x00, 0x04}, {0, 0});
    EXPECT_EQ(out[7], 4);
    EXPECT_EQ(out[8], 4);
    EXPECT_EQ(out[9], 0);
}

TEST(VadpcmWhole, EncodesPartialLastFramesWithZerosAndDecodesOnlyWholeFrames) {
    Book book{};
    book[8] = 1800;
    std::vector<int16_t> samples(17);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(300 * i - 2000);
    const auto encoded = vadpcm_encode(book.data(), samples);
    ASSERT_EQ(encoded.size(), 18u);
    auto padded = samples;
    padded.resize(32, 0);
    EXPECT_EQ(vadpcm_encode(book.data(), padded), encoded);

    auto with_tail = encoded;
    with_tail.push_back(0x77);
    with_tail.push_back(0x12);
    EXPECT_EQ(vadpcm_decode(book.data(), with_tail).size(), 32u);
    EXPECT_EQ(vadpcm_decode(book.data(), with_tail), vadpcm_decode(book.data(), encoded));
    EXPECT_TRUE(vadpcm_encode(book.data(), {}).empty());
}

TEST(VadpcmEncode, FindsAnExactFrameWhenTheBookCanRepresentTheInput) {
    // Samples that are themselves the decoding of some frame can be encoded without error, so the
    // exhaustive search must find an error of 0 and reproduce them exactly, state included. Scales up
    // to 8 and histories within +-4000 keep every prediction inside 16 bits (about 24000 at most), where
    // the encoder's clamped prediction and the decoder's sum agree.
    Book book{};
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 16; ++i) book[16 * p + i] = (i < 8 ? -700 : 1500) + 211 * p - 37 * (i % 8);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> history(-4000, 4000);
    for (int n = 0; n < 300; ++n) {
        const std::array<int32_t, 2> start{history(rng), history(rng)};
        std::array<uint8_t, 9> frame{};
        frame[0] = static_cast<uint8_t>(((rng() % 9) << 4) | (rng() % 4));
        for (int m = 1; m < 9; ++m) frame[m] = static_cast<uint8_t>(rng());
        auto decode_state = start;
        std::array<int32_t, 16> samples{};
        vadpcm_decode_frame(book.data(), frame.data(), decode_state.data(), samples.data());

        auto encode_state = start;
        std::array<uint8_t, 9> encoded{};
        vadpcm_encode_frame(book.data(), samples.data(), encode_state.data(), encoded.data());
        auto again_state = start;
        std::array<int32_t, 16> again{};
        vadpcm_decode_frame(book.data(), encoded.data(), again_state.data(), again.data());
        ASSERT_EQ(again, samples) << "frame " << n;
        ASSERT_EQ(encode_state, decode_state) << "frame " << n;
    }
}

TEST(VadpcmEncode, TiesKeepPredictorZeroAndScaleZero) {
    // A book that predicts nothing makes every predictor alike, and silence fits every scale.
    const Book book{};
    std::array<int32_t, 16> silence{};
    std::array<int32_t, 2> state{0, 0};
    std::array<uint8_t, 9> out;
    out.fill(0xAA);
    vadpcm_encode_frame(book.data(), silence.data(), state.data(), out.data());
    EXPECT_EQ(out, (std::array<uint8_t, 9>{}));
}

TEST(VadpcmBook, ExpandsAndPacksBigEndianSignedCoefficients) {
    std::array<uint8_t, kAdpcmBookBytes> record{};
    record[8] = 0x80;  // entry 0: -32768
    record[9] = 0x00;
    record[10] = 0x08;  // entry 1: 2048
    record[11] = 0x00;
    record[8 + 126] = 0xFF;  // entry 63: -2
    record[8 + 127] = 0xFE;
    Book book{};
    vadpcm_expand_book(record.data(), book.data());
    EXPECT_EQ(book[0], -32768);
    EXPECT_EQ(book[1], 2048);
    EXPECT_EQ(book[63], -2);
    std::array<uint8_t, 128> packed{};
    vadpcm_pack_book(book.data(), packed.data());
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), record.begin() + 8));
}

// The designed pair of predictor p, read back from the book: row 0 starts with a2, row 1 with a1.
struct DesignedPair {
    double a1, a2;
};
DesignedPair designed_pair(const Book& book, int p) { return {book[16 * p + 8] / 2048.0, book[16 * p] / 2048.0}; }

std::vector<int16_t> ar2_process(double a1, double a2, size_t n) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<int16_t> out(n);
    double y1 = 0, y2 = 0;
    for (size_t t = 0; t < n; ++t) {
        const double y = a1 * y1 + a2 * y2 + noise(rng);
        out[t] = static_cast<int16_t>(std::clamp(y, -32768.0, 32767.0));
        y2 = y1;
        y1 = y;
    }
    return out;
}

TEST(VadpcmDesign, DesignedPredictorsAreStableForEveryKindOfInput) {
    std::vector<int16_t> nyquist(4000), dc(4000, 20000), noise(4000), square(4000);
    std::mt19937 rng(3);
    for (size_t i = 0; i < 4000; ++i) {
        nyquist[i] = static_cast<int16_t>(i % 2 ? -30000 : 30000);
        noise[i] = static_cast<int16_t>(static_cast<int32_t>(rng() % 65536) - 32768);
        square[i] = static_cast<int16_t>((i / 40) % 2 ? -12000 : 12000);
    }
    const struct {
        const char* name;
        std::vector<int16_t> samples;
    } cases[] = {
        {"highest frequency", nyquist},
        {"constant", dc},
        {"white noise", noise},
        {"square wave", square},
        {"silence", std::vector<int16_t>(500)},
        {"shorter than a frame", {5, -9, 300}},
        {"resonant", ar2_process(1.9, -0.97, 4000)},
    };
    for (const auto& c : cases) {
        Book book{};
        vadpcm_design_book(c.samples, book.data());
        for (int p = 0; p < 4; ++p) {
            const auto [a1, a2] = designed_pair(book, p);
            // One unit of rounding to 11 fraction bits on each side of the limits.
            EXPECT_LE(std::abs(a2), 0.98 + 1 / 2048.0) << c.name << " predictor " << p;
            EXPECT_LE(std::abs(a1), 1.0 - a2 - 0.02 + 2 / 2048.0) << c.name << " predictor " << p;
        }
    }
}

TEST(VadpcmDesign, SilenceStillYieldsACompleteBookAtTheStabilityLimits) {
    // A frame of sixteen 2s has an energy of exactly 64 and is not analysed, like no frame at all. The
    // zero predictor is split and every pass moves each unused predictor by (+0.1, -0.05) from the
    // worst one until the limits hold it: a2 = -0.98, a1 = 1 - a2 - 0.02 = 1.96. In 11 fraction bits:
    // -0.98 x 2048 = -2007.04 and 1.96 x 2048 = 4014.08.
    Book quiet{}, short_sample{}, empty{};
    vadpcm_design_book(std::vector<int16_t>(480, 2), quiet.data());
    vadpcm_design_book({}, empty.data());
    vadpcm_design_book({1000, -1000, 500}, short_sample.data());
    EXPECT_EQ(quiet, empty);
    EXPECT_EQ(short_sample, empty);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(empty[16 * p], -2007) << p;
        EXPECT_EQ(empty[16 * p + 8], 4014) << p;
    }
}

TEST(VadpcmDesign, PlacesAPredictorNearTheCoefficientsOfASecondOrderSource) {
    // Refinement shares the frames out among four predictors around the source's pair (about 0.11 away
    // at worst for this source); a sign or row mix-up lands more than 1 away.
    Book book{};
    vadpcm_design_book(ar2_process(1.6, -0.8, 32000), book.data());
    double best = 1e9;
    for (int p = 0; p < 4; ++p) {
        const auto [a1, a2] = designed_pair(book, p);
        best = std::min(best, std::abs(a1 - 1.6) + std::abs(a2 + 0.8));
    }
    EXPECT_LT(best, 0.2);
}

// Signal-to-noise ratio of a round trip through a designed book, measured by sox on WAV files.
double round_trip_snr_db(const platform::testing::ScratchFolder& folder, const std::vector<int16_t>& input) {
    Book book{};
    vadpcm_design_book(input, book.data());
    auto output = vadpcm_decode(book.data(), vadpcm_encode(book.data(), input));
    output.resize(input.size());
    testing::write_wav(folder / "in.wav", input, 32000, 1);
    testing::write_wav(folder / "out.wav", output, 32000, 1);
    const auto signal = testing::sox_report("'" + (folder / "in.wav").string() + "' -n stats");
    const auto difference = testing::difference_rms_db(folder / "in.wav", folder / "out.wav");
    if (!signal || !difference) return -1000;
    return *testing::report_value(*signal, "RMS lev dB") - *difference;
}

TEST(VadpcmRoundTrip, SoxSignalsSurviveEncodingWithADesignedBook) {
    platform::testing::ScratchFolder folder("hm_vadpcm");
    // Measured when written: sine 1 kHz 56.0 dB, swept sine 42.8 dB, white noise 22.1 dB. The limits
    // leave a few dB for harmless changes and fail on a broken predictor or quantiser.
    const struct {
        const char* name;
        const char* synth;
        double min_snr_db;
    } cases[] = {
        {"sine 1 kHz", "1 sine 1000 vol 0.5", 50.0},
        {"swept sine", "1 sine 100-8000 vol 0.5", 38.0},
        {"white noise", "1 whitenoise vol 0.5", 18.0},
    };
    for (const auto& c : cases) {
        const auto input = testing::sox_synth(folder, 32000, c.synth);
        ASSERT_EQ(input.size(), 32000u) << c.name;
        const double snr = round_trip_snr_db(folder, input);
        RecordProperty(std::string("snr_db_") + c.name, std::to_string(snr));
        EXPECT_GE(snr, c.min_snr_db) << c.name;
    }
}

}  // namespace
}  // namespace audio
