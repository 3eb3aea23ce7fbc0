// The game's sound on the host: one SDL audio device in queue mode, fed 32-bit float stereo converted
// from the 16-bit samples the game leaves in RDRAM, scaled by the main volume. The queue is kept near
// 200 ms: between 200 and 500 ms new batches are dropped, beyond 500 ms (after a stall) the queue is
// cleared and starts again with the new batch ("HMCF_NO_AUDIO_CAP" turns both off). The game asks how
// much is still queued and may change the sample rate, which reopens the device.
//
// Threads: the three callbacks run on the game's audio path, one call at a time; open_audio_device
// also from main. Every SDL audio call and every change of the device or rate happens under one mutex.
// Failure: a device that cannot be opened leaves the program silent ("Failed to open audio device:
// ..." on stderr); the callbacks then do nothing and report nothing queued.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hmcf {

bool open_audio_device(uint32_t rate);
// `count` 16-bit values as they lie in RDRAM: each 32-bit word holds one frame with its two samples
// swapped. An odd last value (half a frame) is not played.
void queue_samples(const int16_t* samples, size_t count);
// Stereo frames queued beyond two video frames' worth.
size_t get_frames_remaining();
void set_frequency(uint32_t rate);

uint32_t audio_sample_rate();

namespace audio_testing {
// The SDL device id, 0 while none is open.
uint32_t device();
// Closes the device and forgets the rate (back to 44100) and the environment reading.
void reset();
// Bytes per millisecond of 2-channel float audio at the rate, in whole bytes as the caps are measured:
// (2 x rate) / 250, at least 1.
uint32_t bytes_per_ms(uint32_t rate);
// Converts without the device: out receives count rounded down to whole frames, left then right.
size_t convert(const int16_t* samples, size_t count, float gain, float* out);
}  // namespace audio_testing

}  // namespace hmcf
