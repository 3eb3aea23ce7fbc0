#include "audio_output.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <SDL2/SDL.h>

#include "config/general_tabs.hpp"

namespace hmcf {

namespace {

constexpr uint32_t kInitialRate = 44100;
constexpr uint16_t kDeviceFrames = 512;
constexpr uint32_t kDropAboveMs = 200;
constexpr uint32_t kResyncAboveMs = 500;
constexpr float kSampleScale = 1.0f / 32768.0f;

// Guards the device, the rate and every SDL audio call.
std::mutex audio_mutex;
// Atomic because the early checks of the callbacks read them without the mutex.
std::atomic<SDL_AudioDeviceID> audio_device{0};
std::atomic<uint32_t> audio_rate{kInitialRate};
// Read from the environment once, under the mutex, at the first batch.
bool cap_read = false;
bool audio_cap_disabled = false;
// Touched only by queue_samples, which the runtime never runs on two threads at once.
std::vector<float> conversion_buffer;

bool read_cap_disabled() {
    const char* value = std::getenv("HMCF_NO_AUDIO_CAP");
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

}  // namespace

bool open_audio_device(uint32_t rate) {
    std::lock_guard lock(audio_mutex);
    if (audio_device != 0) {
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
    }
    SDL_AudioSpec desired{};
    desired.freq = static_cast<int>(rate);
    desired.format = AUDIO_F32;
    desired.channels = 2;
    desired.samples = kDeviceFrames;
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &desired, nullptr, 0);
    audio_rate = rate;
    if (audio_device != 0) {
        SDL_PauseAudioDevice(audio_device, 0);
    } else {
        std::fprintf(stderr, "Failed to open audio device: %s (continuing without sound)\n", SDL_GetError());
    }
    return audio_device != 0;
}

// Below 125 Hz (0 included, which the game may ask for) the whole bytes would be 0, which no cap can
// divide by; such a device is measured at one byte per millisecond.
uint32_t audio_testing::bytes_per_ms(uint32_t rate) { return std::max<uint32_t>((2 * rate) / 250, 1); }

size_t audio_testing::convert(const int16_t* samples, size_t count, float gain, float* out) {
    const size_t whole = count & ~size_t{1};
    // RDRAM keeps the console's halfwords at offset XOR 2 inside native words: the left sample (the
    // lower N64 address) is the second value of each pair in host order.
    for (size_t i = 0; i < whole; i += 2) {
        out[i] = static_cast<float>(samples[i + 1]) * gain;
        out[i + 1] = static_cast<float>(samples[i]) * gain;
    }
    return whole;
}

void queue_samples(const int16_t* samples, size_t count) {
    if (audio_device == 0) return;
    // Half a frame would shift every later frame by one channel; only whole frames are queued.
    const size_t whole = count & ~size_t{1};
    if (whole == 0) return;
    conversion_buffer.resize(whole);
    const float gain = static_cast<float>(kilnui::config::get_main_volume() / 100.0) * kSampleScale;
    audio_testing::convert(samples, whole, gain, conversion_buffer.data());

    std::lock_guard lock(audio_mutex);
    if (!cap_read) {
        audio_cap_disabled = read_cap_disabled();
        cap_read = true;
    }
    if (!audio_cap_disabled) {
        const uint32_t per_ms = audio_testing::bytes_per_ms(audio_rate);
        const size_t queued = SDL_GetQueuedAudioSize(audio_device);
        if (queued > size_t{kResyncAboveMs} * per_ms) {
            std::printf("[HMCF AUDIO] %zu ms queued, resyncing\n", queued / per_ms);
            std::fflush(stdout);
            SDL_ClearQueuedAudio(audio_device);
        } else if (queued > size_t{kDropAboveMs} * per_ms) {
            return;
        }
    }
    SDL_QueueAudio(audio_device, conversion_buffer.data(), static_cast<uint32_t>(whole * sizeof(float)));
}

size_t get_frames_remaining() {
    if (audio_device == 0) return 0;
    size_t queued = 0;
    uint32_t rate = 0;
    {
        std::lock_guard lock(audio_mutex);
        queued = SDL_GetQueuedAudioSize(audio_device);
        rate = audio_rate;
    }
    const size_t frames = queued / 8;
    // Two video frames' worth stays in reserve so the device never runs dry while the game computes.
    const size_t reserve = 2 * (rate / 60);
    return frames > reserve ? frames - reserve : 0;
}

void set_frequency(uint32_t rate) {
    if (rate == audio_rate) return;
    open_audio_device(rate);
}

uint32_t audio_sample_rate() {
    std::lock_guard lock(audio_mutex);
    return audio_rate;
}

namespace audio_testing {
uint32_t device() { return audio_device; }
void reset() {
    std::lock_guard lock(audio_mutex);
    if (audio_device != 0) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    audio_rate = kInitialRate;
    cap_read = false;
    audio_cap_disabled = false;
}
}  // namespace audio_testing

}  // namespace hmcf
