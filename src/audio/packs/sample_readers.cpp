/*
 * Three readers turn a sample file held in memory into mono float frames, a sample rate and
 * optional loop points, or return false with a fixed error text. The WAV reader walks the RIFF
 * chunks itself, the Ogg reader gives libvorbisfile callbacks over the bytes, and the MP3 reader
 * feeds the whole file to mpg123. All three average the channels of a frame and refuse to store
 * more than kMaxDecodedFrames frames. Loop points come from a WAV smpl chunk or from Vorbis
 * comments, whose numbers go through parse_comment_integer; the MP3 reader sets none.
 */
#include "audio/sample_readers.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mpg123.h>

#include <vorbis/vorbisfile.h>

namespace audio {

namespace {

// Built byte by byte, so p needs no alignment and the result does not depend on the host's byte
// order.
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32_at(const uint8_t* p) {
    // Each byte is widened before its shift: a plain byte promotes to int, where 0x80 << 24 would
    // not fit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint16_t kWavPcm = 1;
constexpr uint16_t kWavFloat = 3;
constexpr uint16_t kWavExtensible = 0xFFFE;

// One channel's value of a frame, from its little-endian bytes.
float wav_channel_value(const uint8_t* p, uint16_t format, uint32_t bytes) {
    if (format == kWavFloat) {
        // Copied rather than cast because p may be unaligned. Float samples are not clamped, so
        // 1.5 stays 1.5.
        float value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    // 8-bit WAV samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 127/128.
    if (bytes == 1) return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    // Left-justified into 32 bits, so every width shares one scale.
    uint32_t word = 0;
    // For 16 bits the shifts are 16 and 24, so the bytes 00 40 become 0x40000000, which is 0.5
    // after the division. The sample's sign bit always lands in bit 31, so no width needs its own
    // sign extension.
    for (uint32_t b = 0; b < bytes; ++b) word |= static_cast<uint32_t>(p[b]) << (8 * (4 - bytes + b));
    return static_cast<float>(static_cast<double>(static_cast<int32_t>(word)) / 2147483648.0);
}

}  // namespace

// The loop fields are written only when a smpl chunk has a loop; otherwise they keep what the
// caller passed in. Chunks may come in any order, because the format is judged and the samples are
// converted only after the walk.
bool read_wav(std::span<const uint8_t> file, DecodedSamples& out, std::string& error) {
    const uint8_t* bytes = file.data();
    const uint64_t size = file.size();
    // The length test must come first: the two comparisons read up to byte 12.
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = kNotAWavFile;
        return false;
    }
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    const uint8_t* data = nullptr;
    uint64_t data_length = 0;
    // 64-bit offsets: a declared size near 2^32 must end the walk, not wrap it back to the start.
    for (uint64_t at = 12; at + 8 <= size;) {
        const uint8_t* header = bytes + at;
        const uint64_t declared = u32_at(header + 4);
        const uint8_t* body = header + 8;
        // The part of the chunk that is really in the file. The loop condition guarantees at + 8
        // <= size, so the subtraction cannot wrap, and every read of a body below is checked
        // against this value.
        const uint64_t usable = std::min(declared, size - at - 8);
        if (std::memcmp(header, "fmt ", 4) == 0 && usable >= 16) {
            format = u16_at(body);
            channels = u16_at(body + 2);
            rate = u32_at(body + 4);
            bits = u16_at(body + 14);
            // The extensible tag only says that the real one is in the sub-format field, whose
            // first two bytes, at offset 24, hold the PCM or float tag.
            if (format == kWavExtensible && usable >= 26) format = u16_at(body + 24);
        } else if (std::memcmp(header, "data", 4) == 0) {
            data = body;
            data_length = usable;
        } else if (std::memcmp(header, "smpl", 4) == 0 && usable >= 60 && u32_at(body + 28) != 0) {
            out.loop_start = u32_at(body + 44);
            // The stored end is the last frame played, while loop_end is one past it: 199 becomes
            // 200. Widened first so that 0xFFFFFFFF + 1 does not wrap to 0.
            out.loop_end = static_cast<int64_t>(u32_at(body + 48)) + 1;
        }
        // Steps by the declared size, not the usable one, so a chunk running past the file ends
        // the walk. Odd-sized chunks are followed by a pad byte: 3 declared bytes advance by 12.
        at += 8 + declared + (declared & 1);
    }
    const bool pcm = format == kWavPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == kWavFloat && bits == 32;
    if (data == nullptr || channels == 0 || rate == 0 || !(pcm || floats)) {
        error = kUnsupportedWav;
        return false;
    }
    out.sample_rate = rate;
    const uint32_t sample_bytes = bits / 8u;
    const uint64_t frame_bytes = static_cast<uint64_t>(channels) * sample_bytes;
    // The checks above leave at least one channel and 8 bits, so the divisor is not zero. An
    // incomplete last frame is dropped: 5 bytes of 16-bit stereo make one frame.
    const uint64_t frames = data_length / frame_bytes;
    // Tested before the resize, so an overlong file costs no allocation.
    if (frames > kMaxDecodedFrames) {
        error = kTooLong;
        return false;
    }
    out.samples.resize(frames);
    for (uint64_t f = 0; f < frames; ++f) {
        const uint8_t* frame = data + f * frame_bytes;
        double sum = 0.0;
        for (uint32_t c = 0; c < channels; ++c)
            sum += wav_channel_value(frame + c * sample_bytes, format, sample_bytes);
        out.samples[f] = static_cast<float>(sum / channels);
    }
    return true;
}

// Reads optional white space, a sign and decimal digits, and stops at the first other character.
// Text without digits gives 0.
int64_t parse_comment_integer(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Accumulated as a negative number so that the most negative value fits, then saturated.
    constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // True when value * 10 - digit would fall below kLowest; the division truncates toward
        // zero, which makes the test exact. With value at -922337203685477580, a digit of 8 still
        // fits and gives kLowest, while 9 saturates.
        if (value < (kLowest + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kLowest : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    // kLowest has no positive counterpart, so 9223372036854775808 without a minus becomes the
    // maximum instead of overflowing on negation.
    return value == kLowest ? std::numeric_limits<int64_t>::max() : -value;
}

namespace {

// The file in memory as libvorbisfile reads it.
struct MemoryStream {
    std::span<const uint8_t> file;
    // Never exceeds file.size(): reads stop at the end and seeks outside the file are refused.
    size_t position = 0;
};

// Follows fread: copies whole items only and returns their number, with 0 at the end of the file.
size_t read_memory(void* out, size_t size, size_t count, void* source) {
    auto* stream = static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    const size_t left = stream->file.size() - stream->position;
    const size_t items = std::min(count, left / size);
    if (items == 0) return 0;
    std::memcpy(out, stream->file.data() + stream->position, items * size);
    stream->position += items * size;
    return items;
}

int seek_memory(void* source, ogg_int64_t offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(source);
    const auto size = static_cast<ogg_int64_t>(stream->file.size());
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(stream->position)
                                                  : size;
    // Checked without first adding base and offset, so a huge offset cannot overflow. In a
    // 100-byte file at position 40, offsets from -40 to 60 pass; a refused seek leaves the
    // position alone.
    if (offset < -base || offset > size - base) return -1;
    stream->position = static_cast<size_t>(base + offset);
    return 0;
}

long tell_memory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->position); }

}  // namespace

bool read_ogg_vorbis(std::span<const uint8_t> file, DecodedSamples& out, std::string& error) {
    MemoryStream stream{file};
    // The null entry is the close callback: the bytes belong to the caller, so there is nothing to
    // close.
    const ov_callbacks callbacks{&read_memory, &seek_memory, nullptr, &tell_memory};
    OggVorbis_File vorbis;
    if (ov_open_callbacks(&stream, &vorbis, nullptr, 0, callbacks) != 0) {
        error = kNotAnOggFile;
        return false;
    }
    // Made only once opening has succeeded, and declared after stream and vorbis so that ov_clear
    // runs while both still exist.
    const std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> closer(&vorbis, &ov_clear);
    const vorbis_info* info = ov_info(&vorbis, -1);
    if (info == nullptr || info->rate <= 0) {
        error = kNotAnOggFile;
        return false;
    }
    out.sample_rate = static_cast<double>(info->rate);

    int64_t loop_length = -1;
    if (const vorbis_comment* comments = ov_comment(&vorbis, -1)) {
        for (int i = 0; i < comments->comments; ++i) {
            // A comment is counted bytes, not a C string: a NUL inside it ends nothing.
            const std::string comment(comments->user_comments[i], static_cast<size_t>(comments->comment_lengths[i]));
            const size_t equals = comment.find('=');
            if (equals == std::string::npos) continue;
            std::string key = comment.substr(0, equals);
            // Vorbis comment names are case-insensitive, so loopstart and LoopLength match too. If
            // a name is repeated, the last one wins.
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const int64_t value = parse_comment_integer(comment.substr(equals + 1));
            if (key == "LOOPSTART") {
                out.loop_start = value;
            } else if (key == "LOOPEND") {
                out.loop_end = value;
            } else if (key == "LOOPLENGTH") {
                loop_length = value;
            }
        }
    }
    // A length counts only if no end was given, whatever order the comments came in. Start 44100
    // with length 22050 ends at 66150; a sum past the int64_t range is held at the maximum.
    if (out.loop_start >= 0 && out.loop_end < 0 && loop_length > 0) {
        out.loop_end = out.loop_start > std::numeric_limits<int64_t>::max() - loop_length
                           ? std::numeric_limits<int64_t>::max()
                           : out.loop_start + loop_length;
    }

    constexpr int kBlockFrames = 4096;
    for (;;) {
        float** channels = nullptr;
        int section = 0;
        const long frames = ov_read_float(&vorbis, &channels, kBlockFrames, &section);
        if (frames == OV_HOLE) continue;  // a gap in the stream: decoding goes on after it
        if (frames <= 0) break;
        if (out.samples.size() + static_cast<uint64_t>(frames) > kMaxDecodedFrames) {
            out.samples.clear();
            error = kTooLong;
            return false;
        }
        // Chained streams may change their channel count from one link to the next, so it is
        // looked up for the section this block came from.
        const vorbis_info* link = ov_info(&vorbis, section);
        const int count = std::max(link != nullptr ? link->channels : 1, 1);
        for (long f = 0; f < frames; ++f) {
            double sum = 0.0;
            for (int c = 0; c < count; ++c) sum += channels[c][f];
            out.samples.push_back(static_cast<float>(sum / count));
        }
    }
    return true;
}

bool read_mp3(std::span<const uint8_t> file, DecodedSamples& out, std::string& error) {
    // Set up front so that every early return carries it; the success path clears it at the end.
    error = kNotAnMp3File;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> decoder(mpg123_new(nullptr, nullptr), &mpg123_delete);
    if (!decoder) return false;
    mpg123_handle* mh = decoder.get();
    // Every frame as decoded, as floats: the gapless trim would drop the encoder's padding frames, which
    // the loops of a pack's samples are measured with.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    if (mpg123_open_feed(mh) != MPG123_OK) return false;
    if (mpg123_feed(mh, file.data(), file.size()) != MPG123_OK) return false;

    long rate = 0;
    int channels = 0;
    std::vector<unsigned char> buffer(1 << 16);
    bool decoded_any = false;
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        if (result == MPG123_NEW_FORMAT) {
            int encoding = 0;
            // Frames are taken apart as 32-bit floats below, so any other encoding is given up.
            // Zeroing channels makes the final check fail the whole file, even if earlier frames
            // were decoded.
            if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32) {
                channels = 0;
                break;
            }
        }
        // Handled before the result is examined, so samples delivered together with the last
        // status are kept.
        if (channels > 0 && done > 0) {
            decoded_any = true;
            const size_t frame_bytes = sizeof(float) * static_cast<size_t>(channels);
            if (out.samples.size() + done / frame_bytes > kMaxDecodedFrames) {
                out.samples.clear();
                error = kTooLong;
                return false;
            }
            for (size_t at = 0; at + frame_bytes <= done; at += frame_bytes) {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c) {
                    float value;
                    std::memcpy(&value, buffer.data() + at + c * sizeof(float), sizeof value);
                    sum += value;
                }
                out.samples.push_back(static_cast<float>(sum / channels));
            }
        }
        // The whole file was fed at once, so a request for more input means the end, just like a
        // done or error status.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    if (!decoded_any || channels == 0 || rate <= 0) {
        out.samples.clear();
        return false;
    }
    out.sample_rate = static_cast<double>(rate);
    error.clear();
    return true;
}

}  // namespace audio
