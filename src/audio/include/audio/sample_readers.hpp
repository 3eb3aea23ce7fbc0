// Readers of the sample files a sound pack supplies (WAV, Ogg Vorbis, MP3): each turns a whole file in
// memory into one mono stream of floats with its rate and, where the file names them, loop points.
//
// Called by the sound-pack loader on the thread that loads mods; free functions without shared state,
// safe on any thread. They never resample. Every byte pattern is safe: a file that is not what the
// reader expects gives false and one of the fixed error texts below; the record is then not to be used.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace audio {

struct DecodedSamples {
    std::vector<float> samples;  // mono, channels averaged, full scale -1..1
    double sample_rate = 0.0;
    int64_t loop_start = -1;  // in the file's own sample frames, -1 when the file names none
    int64_t loop_end = -1;    // exclusive
};

inline constexpr const char* kNotAWavFile = "not a WAV file";
inline constexpr const char* kUnsupportedWav = "unsupported WAV format (use 8, 16, 24 or 32-bit PCM, or 32-bit float)";
inline constexpr const char* kNotAnOggFile = "not an Ogg Vorbis file";
inline constexpr const char* kNotAnMp3File = "not an MP3 file";
inline constexpr const char* kTooLong = "longer than a sample may be";

// The most sample frames a reader decodes: 2^22, about 95 s at 44.1 kHz. A few hundred bytes of a
// compressed format can stand for hours of silence, so a file that would decode to more fails with
// kTooLong once it passes this, before the rest is decoded.
inline constexpr uint64_t kMaxDecodedFrames = uint64_t{1} << 22;

using SampleReader = bool (*)(std::span<const uint8_t> file, DecodedSamples& out, std::string& error);

// RIFF/WAVE with 8-, 16-, 24- or 32-bit PCM or 32-bit float data (also in the EXTENSIBLE layout); the
// first loop of a "smpl" chunk.
bool read_wav(std::span<const uint8_t> file, DecodedSamples& out, std::string& error);
// Ogg Vorbis; loops from the LOOPSTART, LOOPEND and LOOPLENGTH comments.
bool read_ogg_vorbis(std::span<const uint8_t> file, DecodedSamples& out, std::string& error);
// MPEG audio; every frame is decoded (no gapless trimming), no loops.
bool read_mp3(std::span<const uint8_t> file, DecodedSamples& out, std::string& error);

// The leading signed decimal of a Vorbis comment value: white space and a sign may lead, reading stops
// at the first other character, no digits give 0; a run too long for 64 bits saturates.
int64_t parse_comment_integer(const std::string& text);

}  // namespace audio
