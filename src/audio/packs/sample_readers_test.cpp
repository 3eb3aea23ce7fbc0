/*
 * Checks the readers in two ways: against WAV bytes assembled in memory by small chunk builders,
 * and against files made by sox, oggenc and lame whose reference decodes come from command-line
 * tools. The in-memory tests pin down exact samples, loop points and error texts, while the tool
 * tests compare lengths exactly and samples by their RMS difference. The tool tests run shell
 * commands, so they fail where those programs are not installed. Most tests are tables of named
 * rows, and the row's name is printed with a failure.
 */
#include "audio/sample_readers.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/files.hpp"

namespace audio {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low bytes of value, least significant first: 0x0102 in 2 bytes becomes 02 01. Higher
// bits are dropped silently.
void put_le(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Without a declared size the chunk is well formed: it carries the body's size, and an odd body
// gets a pad byte, so three body bytes make a 12-byte chunk. A given size is written as it stands
// and no padding is added, which lets a test build a chunk that lies about its length.
Bytes chunk(const char* id, const Bytes& body, uint64_t declared = std::numeric_limits<uint64_t>::max()) {
    Bytes out(id, id + 4);
    put_le(out, declared == std::numeric_limits<uint64_t>::max() ? body.size() : declared, 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 == 1 && declared == std::numeric_limits<uint64_t>::max()) out.push_back(0);
    return out;
}

// Builds the plain 16-byte body, or the 40-byte extensible one when sub_format is given. For
// 16-bit mono at 8000 Hz the derived fields are 16000 bytes a second and 2 bytes a frame; read_wav
// does not look at either.
Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int sub_format = -1) {
    Bytes body;
    put_le(body, tag, 2);
    put_le(body, channels, 2);
    put_le(body, rate, 4);
    put_le(body, static_cast<uint64_t>(rate) * channels * bits / 8, 4);
    put_le(body, channels * bits / 8, 2);
    put_le(body, bits, 2);
    if (sub_format >= 0) {
        // The extension: its size of 22, the valid bits, the channel mask and then the sub-format,
        // which therefore starts at offset 24, where the reader takes the tag from.
        put_le(body, 22, 2);
        put_le(body, bits, 2);
        put_le(body, 0, 4);
        put_le(body, static_cast<uint64_t>(sub_format), 2);
        // Fills up the 16-byte sub-format identifier. Zeros are enough because the reader compares
        // only its first two bytes.
        body.resize(body.size() + 14, 0);
    }
    return chunk("fmt ", body);
}

// The loop count lands at offset 28, the start at 44 and the end at 48, for 60 bytes in all, the
// least the reader accepts. The loop record is written even when loops is 0, so a test can show
// that the count decides and not the presence of a record.
Bytes smpl(uint32_t loops, uint32_t start, uint32_t end) {
    Bytes body(28, 0);
    put_le(body, loops, 4);
    put_le(body, 0, 4);
    put_le(body, 0, 4);  // cue id
    put_le(body, 0, 4);  // type
    put_le(body, start, 4);
    put_le(body, end, 4);
    put_le(body, 0, 4);
    put_le(body, 0, 4);
    return chunk("smpl", body);
}

// Joins the chunks in the given order. The size field covers the WAVE tag and the chunks but not
// the 8 bytes before them.
Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out = {'R', 'I', 'F', 'F'};
    put_le(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(ReadWav, FramesLoopsAndFormats) {
    // Little-endian 0x4000 and 0xC000 are 16384 and -16384, or 0.5 and -0.5, so their mean is 0.
    const Bytes pcm16_stereo = {0x00, 0x40, 0x00, 0xC0};
    // The expected samples are compared for equality, which works because each value is exactly
    // representable as a float. A loop value of -1 means that the file set none.
    const struct {
        const char* name;
        Bytes file;
        std::vector<float> samples;
        int64_t loop_start;
        int64_t loop_end;
    } rows[] = {
        {"smpl 100..199 ends after 199",
         riff({fmt(1, 1, 8000, 16), chunk("data", {0, 0}), smpl(1, 100, 199)}),
         {0.0f},
         100,
         200},
        {"no loops in smpl", riff({fmt(1, 1, 8000, 16), chunk("data", {0, 0}), smpl(0, 100, 199)}), {0.0f}, -1, -1},
        {"stereo 0x4000 and 0xC000 average to 0",
         riff({fmt(1, 2, 8000, 16), chunk("data", pcm16_stereo)}),
         {0.0f},
         -1,
         -1},
        {"8-bit unsigned",
         riff({fmt(1, 1, 8000, 8), chunk("data", {0, 255, 128})}),
         {-1.0f, 127.0f / 128, 0.0f},
         -1,
         -1},
        {"24-bit",
         riff({fmt(1, 1, 8000, 24), chunk("data", {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F})}),
         {-1.0f, static_cast<float>(0x7FFFFF00 / 2147483648.0)},
         -1,
         -1},
        {"32-bit", riff({fmt(1, 1, 8000, 32), chunk("data", {0, 0, 0, 0x40})}), {0.5f}, -1, -1},
        {"float", riff({fmt(3, 1, 8000, 32), chunk("data", {0, 0, 0xC0, 0x3F})}), {1.5f}, -1, -1},
        {"extensible PCM", riff({fmt(0xFFFE, 1, 8000, 16, 1), chunk("data", {0x00, 0x40})}), {0.5f}, -1, -1},
        {"extensible float", riff({fmt(0xFFFE, 1, 8000, 32, 3), chunk("data", {0, 0, 0x80, 0x3E})}), {0.25f}, -1, -1},
        {"trailing partial frame ignored",
         riff({fmt(1, 2, 8000, 16), chunk("data", {0, 0x40, 0, 0x40, 1})}),
         {0.5f},
         -1,
         -1},
        {"a later fmt replaces the first",
         riff({fmt(1, 2, 8000, 16), fmt(1, 1, 8000, 8), chunk("data", {0})}),
         {-1.0f},
         -1,
         -1},
        {"unknown chunks are skipped, odd sizes padded",
         riff({chunk("junk", {1, 2, 3}), fmt(1, 1, 8000, 8), chunk("data", {192})}),
         {0.5f},
         -1,
         -1},
        {"data running past the end is cut to the file",
         riff({fmt(1, 1, 8000, 8), chunk("data", {64, 192}, 1000)}),
         {-0.5f, 0.5f},
         -1,
         -1},
        {"no complete frame", riff({fmt(1, 1, 8000, 16), chunk("data", {1})}), {}, -1, -1},
    };
    for (const auto& row : rows) {
        // A fresh record for each row, since the reader leaves the loop fields alone when there is
        // no loop, and values from the row before would show through.
        DecodedSamples out;
        std::string error;
        ASSERT_TRUE(read_wav(row.file, out, error)) << row.name << ": " << error;
        EXPECT_EQ(out.samples, row.samples) << row.name;
        EXPECT_EQ(out.sample_rate, 8000.0) << row.name;
        EXPECT_EQ(out.loop_start, row.loop_start) << row.name;
        EXPECT_EQ(out.loop_end, row.loop_end) << row.name;
    }
}

TEST(ReadWav, FilesItCannotReadFailWithTheirText) {
    Bytes huge_chunk = riff({fmt(1, 1, 8000, 8), chunk("data", {1, 2})});
    // A chunk declaring 0xFFFFFFF8 bytes: with 32-bit offsets the next chunk would wrap back to the start.
    Bytes wrapping = riff({fmt(1, 1, 8000, 8)});
    const Bytes looping = chunk("junk", {}, 0xFFFFFFF8u);
    // Appended after riff has written its size field, which thus does not count this chunk. The
    // reader goes by the length of the buffer, so it still meets the chunk, steps past the end and
    // finds no data chunk.
    wrapping.insert(wrapping.end(), looping.begin(), looping.end());
    // The first two rows stop at the RIFF and WAVE tags. The others pass them and are refused only
    // after the chunk walk, for want of a data chunk or for a format, width, channel count or rate
    // that is not supported.
    const struct {
        const char* name;
        Bytes file;
        const char* error;
    } rows[] = {
        {"11 bytes", Bytes(11, 'R'), kNotAWavFile},
        {"RIFF without WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, kNotAWavFile},
        {"no data chunk", riff({fmt(1, 1, 8000, 16)}), kUnsupportedWav},
        {"12-bit PCM", riff({fmt(1, 1, 8000, 12), chunk("data", {0, 0})}), kUnsupportedWav},
        {"20-bit PCM", riff({fmt(1, 1, 8000, 20), chunk("data", {0, 0})}), kUnsupportedWav},
        {"64-bit float", riff({fmt(3, 1, 8000, 64), chunk("data", Bytes(8, 0))}), kUnsupportedWav},
        {"0 channels", riff({fmt(1, 0, 8000, 16), chunk("data", {0, 0})}), kUnsupportedWav},
        {"rate 0", riff({fmt(1, 1, 0, 16), chunk("data", {0, 0})}), kUnsupportedWav},
        {"extensible with another sub-format", riff({fmt(0xFFFE, 1, 8000, 16, 2), chunk("data", {0, 0})}),
         kUnsupportedWav},
        {"a chunk size near 2^32 ends the walk", wrapping, kUnsupportedWav},
    };
    for (const auto& row : rows) {
        DecodedSamples out;
        std::string error;
        EXPECT_FALSE(read_wav(row.file, out, error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
    }
}

// The bound is inclusive and counts frames, not bytes or single channel values: exactly
// kMaxDecodedFrames frames are read, and one more fails, be it one byte of 8-bit mono or four
// bytes of 16-bit stereo.
TEST(ReadWav, MoreFramesThanABoundedSampleFailAsTooLong) {
    const struct {
        const char* name;
        uint16_t channels;
        uint16_t bits;
        uint64_t frames;
        bool read;
    } rows[] = {
        {"the most frames", 1, 8, kMaxDecodedFrames, true},
        {"one frame more", 1, 8, kMaxDecodedFrames + 1, false},
        {"one stereo frame more", 2, 16, kMaxDecodedFrames + 1, false},
    };
    for (const auto& row : rows) {
        // The frame count is 64-bit, so the whole size product is computed in 64 bits. Bytes of
        // 128 are silence in the 8-bit row; the sample values are not checked.
        const Bytes file = riff(
            {fmt(1, row.channels, 7, row.bits), chunk("data", Bytes(row.frames * row.channels * row.bits / 8, 128))});
        DecodedSamples out;
        std::string error;
        EXPECT_EQ(read_wav(file, out, error), row.read) << row.name;
        if (row.read) {
            EXPECT_EQ(out.samples.size(), row.frames) << row.name;
        } else {
            EXPECT_EQ(error, kTooLong) << row.name;
        }
    }
}

// As with strtoll in base 10, leading white space and a sign are accepted, reading stops at the
// first other character, and no digits give 0. The last four rows cover both ends of the range:
// the extreme values themselves come through exactly, and longer numbers stop at them.
TEST(VorbisComments, IntegersReadLikeTheCLibraryButSaturate) {
    const struct {
        const char* text;
        int64_t value;
    } rows[] = {
        {"44100", 44100},
        {"  -12x", -12},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"99999999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"-99999999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& row : rows) EXPECT_EQ(parse_comment_integer(row.text), row.value) << row.text;
}

// Each reader gets no bytes at all, 4096 zeros and a valid WAV file. It must refuse each with its
// own error text, so the empty case also has to get through the library calls without a crash.
TEST(SampleReaders, BytesOfAnotherKindFailWithTheirText) {
    const Bytes wav = riff({fmt(1, 1, 8000, 16), chunk("data", {0, 0})});
    const struct {
        SampleReader read;
        const char* error;
    } readers[] = {{&read_ogg_vorbis, kNotAnOggFile}, {&read_mp3, kNotAnMp3File}};
    for (const auto& reader : readers) {
        for (const Bytes& file : {Bytes{}, Bytes(4096, 0), wav}) {
            DecodedSamples out;
            std::string error;
            EXPECT_FALSE(reader.read(file, out, error)) << reader.error;
            EXPECT_EQ(error, reader.error);
        }
    }
}

// Files made by the usual tools, against the tools' own decodes.
class ToolFiles : public ::testing::Test {
protected:
    // Googletest makes a new fixture object for each test, while the rows within one test share
    // this folder and overwrite each other's files.
    platform::testing::ScratchFolder folder{"hm_sample_readers"};

    // True only when the command exits with status 0. Its output is discarded, so a missing
    // program shows up just as a failed assertion.
    bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    // In single quotes for use in a shell command, so a path with spaces stays one argument. The
    // method below opens files by their bare name instead.
    std::string path(const char* name) { return "'" + (folder / name).string() + "'"; }
    // A file that cannot be opened gives an empty vector rather than an error.
    Bytes bytes(const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The reference decode: mono 32-bit float raw samples, channels averaged as sox does with "remix -".
    std::vector<float> reference(const char* raw) {
        const Bytes data = bytes(raw);
        std::vector<float> out(data.size() / 4);
        // The guard keeps memcpy from being called with the null pointer an empty vector may
        // return.
        if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * 4);
        return out;
    }
    // Both vectors must have the same length, since b is indexed by a's positions; the callers
    // assert that first. Two empty vectors give 0/0, a NaN, which also fails the callers'
    // less-than check.
    static double rms_difference(const std::vector<float>& a, const std::vector<float>& b) {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt(sum / static_cast<double>(a.size()));
    }
};

// The reference is decoded from the same tone.wav the reader gets, so the rounding to 8 or 16 bits
// is in both sides and the small tolerance holds for every width.
TEST_F(ToolFiles, SoxWavsMatchSoxsOwnDecode) {
    const struct {
        const char* name;
        const char* options;
        int channels;
    } rows[] = {
        {"8-bit", "-b 8 -e unsigned-integer", 1}, {"16-bit stereo", "-b 16 -e signed-integer", 2},
        {"24-bit", "-b 24 -e signed-integer", 1}, {"32-bit", "-b 32 -e signed-integer", 2},
        {"float", "-b 32 -e floating-point", 1},  {"extensible", "-b 24 -e signed-integer", 3},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(run("sox -n -r 32000 -c " + std::to_string(row.channels) + " " + row.options + " " +
                        path("tone.wav") + " synth 0.25 sine 440 sine 660 sine 880 vol 0.8"))
            << row.name;
        ASSERT_TRUE(
            run("sox " + path("tone.wav") + " -t raw -e floating-point -b 32 -c 1 " + path("ref.raw") + " remix -"))
            << row.name;
        const Bytes file = bytes("tone.wav");
        if (row.channels == 3) {
            // Guards the two indexed reads below, which would otherwise go past the end of a short
            // or missing file.
            ASSERT_GT(file.size(), 22u);
            // The format tag is at byte 20, after the 12-byte RIFF header and the 8-byte chunk
            // header. The check proves that this row really exercises the sub-format lookup.
            EXPECT_EQ(file[20] | file[21] << 8, 0xFFFE) << "sox writes more than two channels as EXTENSIBLE";
        }
        DecodedSamples out;
        std::string error;
        ASSERT_TRUE(read_wav(file, out, error)) << row.name << ": " << error;
        const std::vector<float> expected = reference("ref.raw");
        // An assertion rather than an expectation, because the RMS helper needs equal lengths.
        ASSERT_EQ(out.samples.size(), expected.size()) << row.name;
        EXPECT_EQ(out.sample_rate, 32000.0) << row.name;
        EXPECT_LT(rms_difference(out.samples, expected), 1e-3) << row.name;
    }
}

TEST_F(ToolFiles, SmplLoopWrittenBySox) {
    // sox keeps no loops, so the smpl chunk is appended to a sox file by hand.
    ASSERT_TRUE(run("sox -n -r 22050 -b 16 -c 1 " + path("tone.wav") + " synth 0.1 sine 440"));
    Bytes file = bytes("tone.wav");
    // The data chunk holds 2205 frames of 2 bytes, an even 4410, so the new chunk begins right
    // where the reader looks for the next one. The RIFF size is not updated, and the reader does
    // not use it.
    const Bytes loop = smpl(1, 300, 1999);
    file.insert(file.end(), loop.begin(), loop.end());
    DecodedSamples out;
    std::string error;
    ASSERT_TRUE(read_wav(file, out, error)) << error;
    // 0.1 s at 22050 Hz.
    EXPECT_EQ(out.samples.size(), 2205u);
    EXPECT_EQ(out.loop_start, 300);
    // The chunk names 1999 as the last frame of the loop, and the reader reports the frame after
    // it.
    EXPECT_EQ(out.loop_end, 2000);
}

TEST_F(ToolFiles, OggEncFilesMatchOggdecAndCarryTheirLoopComments) {
    ASSERT_TRUE(run("sox -n -r 44100 -b 16 -c 2 " + path("tone.wav") + " synth 1.6 sine 440 sine 550 vol 0.7"));
    // In the first row the end is 44100 + 22050 = 66150. In the second, abc reads as 0, which
    // counts as a given end. In the third, the length would have made 105, but the explicit end of
    // 20 stands.
    const struct {
        const char* name;
        const char* comments;
        int64_t loop_start;
        int64_t loop_end;
    } rows[] = {
        {"start and length in any case", "-t loopstart=44100 -t LoopLength=22050", 44100, 66150},
        {"an end that is no number reads as 0", "-t LOOPSTART=10 -t LOOPEND=abc", 10, 0},
        {"the end wins over the length", "-t LOOPSTART=5 -t LOOPEND=20 -t LOOPLENGTH=100", 5, 20},
        {"no loop", "-t TITLE=tone", -1, -1},
    };
    for (const auto& row : rows) {
        // Encoded again for each row, and the -w below replaces the comments instead of adding to
        // them, so a row sees only its own.
        ASSERT_TRUE(run("oggenc -Q -q 6 -o " + path("tone.ogg") + " " + path("tone.wav"))) << row.name;
        ASSERT_TRUE(run("vorbiscomment -w " + std::string(row.comments) + " " + path("tone.ogg"))) << row.name;
        // Raw output without a header, as signed 16-bit little-endian samples, which is the layout
        // taken apart below.
        ASSERT_TRUE(run("oggdec -Q -R -b 16 -e 0 -s 1 -o " + path("ref.raw") + " " + path("tone.ogg"))) << row.name;
        DecodedSamples out;
        std::string error;
        ASSERT_TRUE(read_ogg_vorbis(bytes("tone.ogg"), out, error)) << row.name << ": " << error;
        EXPECT_EQ(out.sample_rate, 44100.0);
        EXPECT_EQ(out.loop_start, row.loop_start) << row.name;
        EXPECT_EQ(out.loop_end, row.loop_end) << row.name;
        // oggdec writes interleaved 16-bit stereo: averaged here as the reader averages its floats.
        const Bytes raw = bytes("ref.raw");
        std::vector<float> expected(raw.size() / 4);
        for (size_t f = 0; f < expected.size(); ++f) {
            // The cast to int16_t restores the sign: the bytes 00 C0 form 49152 and become -16384.
            const auto left = static_cast<int16_t>(raw[4 * f] | raw[4 * f + 1] << 8);
            const auto right = static_cast<int16_t>(raw[4 * f + 2] | raw[4 * f + 3] << 8);
            // Dividing by 2.0 keeps the half step of an odd sum, which integer division would
            // lose.
            expected[f] = static_cast<float>((left + right) / 2.0 / 32768.0);
        }
        ASSERT_EQ(out.samples.size(), expected.size()) << row.name;
        // One 16-bit step is about 0.00003, so oggdec's rounding stays far below the tolerance.
        EXPECT_LT(rms_difference(out.samples, expected), 1e-3) << row.name;
    }
}

// A small compressed file can expand to a great many frames, so the limit has to be applied while
// decoding and cannot be judged from the file's size. Here 100 s make 4,410,000 frames.
TEST_F(ToolFiles, CompressedSilenceLongerThanABoundedSampleFailsAsTooLong) {
    // 100 s at 44.1 kHz, past the bound by a few seconds: the Ogg file is about 115 KB, 38 frames a byte.
    ASSERT_TRUE(run("sox -n -r 44100 -b 16 -c 1 " + path("silence.wav") + " trim 0 100"));
    ASSERT_TRUE(run("oggenc -Q -q -1 -o " + path("silence.ogg") + " " + path("silence.wav")));
    ASSERT_TRUE(run("lame --quiet -b 32 --resample 44.1 " + path("silence.wav") + " " + path("silence.mp3")));
    const struct {
        const char* name;
        SampleReader read;
    } rows[] = {{"silence.ogg", &read_ogg_vorbis}, {"silence.mp3", &read_mp3}};
    for (const auto& row : rows) {
        const Bytes file = bytes(row.name);
        // Makes sure that the input really is small. At 32 kbit/s the MP3 takes about 400,000
        // bytes for its 100 s.
        ASSERT_LT(file.size(), 500'000u) << row.name;
        DecodedSamples out;
        std::string error;
        EXPECT_FALSE(row.read(file, out, error)) << row.name;
        EXPECT_EQ(error, kTooLong) << row.name;
        // Frames decoded before the limit was reached must not be left behind for the caller.
        EXPECT_TRUE(out.samples.empty()) << row.name;
    }
}

// The reference comes from mpg123 as well, so this checks how the reader sets up the library,
// collects its output and mixes the channels, not the MP3 decoding itself. One and two channels
// are run because the mixing differs.
TEST_F(ToolFiles, LameMp3sMatchMpg123sDecodeOfEveryFrame) {
    for (const int channels : {1, 2}) {
        ASSERT_TRUE(run("sox -n -r 44100 -b 16 -c " + std::to_string(channels) + " " + path("tone.wav") +
                        " synth 0.8 sine 440 sine 660 vol 0.7"));
        ASSERT_TRUE(run("lame --quiet -b 192 " + path("tone.wav") + " " + path("tone.mp3")));
        // --no-gapless: the reader keeps the encoder's padding as well.
        ASSERT_TRUE(run("mpg123 -q --no-gapless -e f32 -m -O " + path("ref.raw") + " " + path("tone.mp3")));
        DecodedSamples out;
        std::string error;
        ASSERT_TRUE(read_mp3(bytes("tone.mp3"), out, error)) << error;
        EXPECT_EQ(out.sample_rate, 44100.0);
        // The MP3 reader never touches the loop fields, so the initial value remains.
        EXPECT_EQ(out.loop_start, -1);
        const std::vector<float> expected = reference("ref.raw");
        // The exact count is what shows that the padding frames are kept: with the gapless trim
        // on, the reader would return fewer frames than the reference.
        ASSERT_EQ(out.samples.size(), expected.size()) << channels;
        // mpg123's mono mix is the average of the channels, as the reader's.
        EXPECT_LT(rms_difference(out.samples, expected), 1e-3) << channels;
    }
}

}  // namespace
}  // namespace audio
