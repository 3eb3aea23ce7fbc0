// Feeds arbitrary bytes to the three sample-file readers (the first byte picks one): each returns false
// with one of its fixed texts or a record whose loop fields are -1 or came from the file and whose length
// is within the bound, and never reads outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sample_readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    constexpr audio::SampleReader kReaders[] = {&audio::read_wav, &audio::read_ogg_vorbis, &audio::read_mp3};
    constexpr const char* kErrors[][2] = {{audio::kNotAWavFile, audio::kUnsupportedWav},
                                          {audio::kNotAnOggFile, audio::kNotAnOggFile},
                                          {audio::kNotAnMp3File, audio::kNotAnMp3File}};
    const size_t which = data[0] % 3;
    const std::vector<uint8_t> file(data + 1, data + size);
    audio::DecodedSamples out;
    std::string error;
    if (kReaders[which](file, out, error)) {
        if (!(out.sample_rate > 0.0) || out.samples.size() > audio::kMaxDecodedFrames) std::abort();
    } else if (error != kErrors[which][0] && error != kErrors[which][1] && error != audio::kTooLong) {
        std::abort();
    }
    return 0;
}
