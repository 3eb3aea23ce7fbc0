// The audio output against SDL's own queue: the dummy driver paused (nothing drains) for the caps and
// the reserve, the disk driver for what actually reaches the device, measured by sox.
#include "audio_output.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "config/general_tabs.hpp"
#include "platform/testing/files.hpp"

namespace {

using namespace hmcf;

class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override {
        kilnui::config::registry_testing::reset();
        kilnui::config::create_sound_tab("Sound");
        audio_testing::reset();
        unsetenv("HMCF_NO_AUDIO_CAP");
    }
    void TearDown() override {
        audio_testing::reset();
        // Every init counts; the next test chooses its driver afresh.
        while (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        unsetenv("HMCF_NO_AUDIO_CAP");
    }
    // An open device that plays nothing, so the queue holds exactly what was put in.
    void open_paused(uint32_t rate = 44100) {
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        }
        ASSERT_TRUE(open_audio_device(rate));
        SDL_PauseAudioDevice(audio_testing::device(), 1);
    }
    void prefill(uint32_t bytes) {
        std::vector<uint8_t> zeros(bytes);
        ASSERT_EQ(SDL_QueueAudio(audio_testing::device(), zeros.data(), bytes), 0);
        ASSERT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), bytes);
    }
};

// A batch of 100 frames: 800 bytes once converted.
const std::vector<int16_t> kBatch(200, 1000);
constexpr uint32_t kBatchBytes = 800;

TEST_F(AudioOutput, QueueCapsAt500And200Milliseconds) {
    // At 44100 Hz a millisecond is (2 * 44100) / 250 = 352 bytes: 500 ms = 176,000, 200 ms = 70,400.
    struct Case {
        const char* name;
        uint32_t queued;
        uint32_t after;
        bool resync_line;
    };
    const Case cases[] = {
        {"just over 500 ms clears and queues the batch alone", 176001, kBatchBytes, true},
        {"just over 200 ms drops the batch", 70401, 70401, false},
        {"exactly 200 ms accepts the batch", 70400, 70400 + kBatchBytes, false},
    };
    open_paused();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_ClearQueuedAudio(audio_testing::device());
        prefill(c.queued);
        ::testing::internal::CaptureStdout();
        queue_samples(kBatch.data(), kBatch.size());
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), c.after);
        EXPECT_EQ(out, c.resync_line ? "[HMCF AUDIO] 500 ms queued, resyncing\n" : "");
    }
}

TEST_F(AudioOutput, RatesBelow125HertzAreMeasuredAtOneBytePerMillisecond) {
    // (2 x rate) / 250 whole bytes are 0 below 125 Hz, which the caps would divide by.
    const struct {
        uint32_t rate;
        uint32_t bytes;
    } cases[] = {{0, 1}, {124, 1}, {125, 1}, {249, 1}, {250, 2}, {44100, 352}};
    for (const auto& c : cases) EXPECT_EQ(audio_testing::bytes_per_ms(c.rate), c.bytes) << c.rate << " Hz";
}

TEST_F(AudioOutput, ADeviceOpenedAtRateZeroTakesASecondBatch) {
    // SDL opens a device asked for 0 Hz at a rate of its own; the caps still see 0 Hz, one byte per
    // millisecond: the second batch finds the first's 800 bytes, over 500 ms, and starts afresh.
    open_paused(0);
    queue_samples(kBatch.data(), kBatch.size());
    ASSERT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), kBatchBytes);
    ::testing::internal::CaptureStdout();
    queue_samples(kBatch.data(), kBatch.size());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[HMCF AUDIO] 800 ms queued, resyncing\n");
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), kBatchBytes);
}

TEST_F(AudioOutput, TheCapSwitchIsOnForAnyValueButZeroOrEmpty) {
    struct Case {
        const char* name;
        const char* value;
        bool capped;
    };
    const Case cases[] = {
        {"unset", nullptr, true}, {"zero", "0", true},   {"empty", "", true},
        {"one", "1", false},      {"yes", "yes", false}, {"zero first then more", "01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_testing::reset();
        if (c.value != nullptr) {
            setenv("HMCF_NO_AUDIO_CAP", c.value, 1);
        } else {
            unsetenv("HMCF_NO_AUDIO_CAP");
        }
        open_paused();
        prefill(176001);
        ::testing::internal::CaptureStdout();
        queue_samples(kBatch.data(), kBatch.size());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), c.capped ? kBatchBytes : 176001 + kBatchBytes);
    }
}

TEST_F(AudioOutput, FramesRemainingKeepTwoVideoFramesInReserve) {
    open_paused();
    // 2 * (44100 / 60) = 1470 frames stay in reserve.
    prefill(16000);  // 2000 frames
    EXPECT_EQ(get_frames_remaining(), 530u);
    SDL_ClearQueuedAudio(audio_testing::device());
    prefill(11760);  // exactly 1470 frames
    EXPECT_EQ(get_frames_remaining(), 0u);
}

TEST_F(AudioOutput, ARateChangeReopensTheDeviceAndDropsTheQueue) {
    open_paused();
    prefill(8000);
    const uint32_t device = audio_testing::device();
    set_frequency(44100);
    EXPECT_EQ(audio_testing::device(), device);
    EXPECT_EQ(SDL_GetQueuedAudioSize(device), 8000u);

    set_frequency(32000);
    EXPECT_NE(audio_testing::device(), 0u);
    EXPECT_EQ(audio_sample_rate(), 32000u);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), 0u);
    // At 32000 Hz the reserve is 2 * (32000 / 60) = 1066 frames.
    SDL_PauseAudioDevice(audio_testing::device(), 1);
    prefill(8 * 1100);
    EXPECT_EQ(get_frames_remaining(), 34u);
}

TEST_F(AudioOutput, AFailedOpenIsNotRetriedAtTheSameRate) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(open_audio_device(44100));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Failed to open audio device: ", 0), 0u) << err;
    EXPECT_NE(err.find("(continuing without sound)\n"), std::string::npos);
    EXPECT_EQ(get_frames_remaining(), 0u);
    queue_samples(kBatch.data(), kBatch.size());  // nothing to queue on, and no crash

    ::testing::internal::CaptureStderr();
    set_frequency(44100);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the same rate must not reopen";
}

TEST_F(AudioOutput, SamplesAreSwappedPerWordAndScaled) {
    // RDRAM order: each pair holds right then left in host order.
    const int16_t samples[] = {-32768, 32767, 0, -16384, 5};
    float out[5] = {9, 9, 9, 9, 9};
    const float gain = 1.0f / 32768.0f;
    EXPECT_EQ(audio_testing::convert(samples, 5, gain, out), 4u) << "the half frame at the end is left out";
    EXPECT_EQ(out[0], 0.999969482421875f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], -0.5f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 9.0f);
}

TEST_F(AudioOutput, AnOddCountQueuesWholeFramesOnly) {
    open_paused();
    const int16_t samples[] = {1, 2, 3};
    queue_samples(samples, 3);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), 8u);
    queue_samples(samples, 1);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), 8u);
}

TEST_F(AudioOutput, VolumeZeroQueuesSilenceOfTheSameLength) {
    open_paused();
    kilnui::config::get_config("sound").set_option_value("main_volume", 0.0);
    EXPECT_EQ(kilnui::config::get_main_volume(), 0.0);
    queue_samples(kBatch.data(), kBatch.size());
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio_testing::device()), kBatchBytes);
}

// sox's peak amplitude of one channel of a raw 32-bit float stereo file.
double peak(const std::filesystem::path& file, int channel) {
    const std::string command =
        "sox -t f32 -r 44100 -c 2 '" + file.string() + "' -n remix " + std::to_string(channel) + " stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[256];
    double value = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (std::sscanf(line, "Maximum amplitude: %lf", &value) == 1) break;
    }
    pclose(pipe);
    return value;
}

TEST_F(AudioOutput, AFullScaleToneReachesTheDeviceLeftOnly) {
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    platform::testing::ScratchFolder folder("hm_audio");
    const std::filesystem::path file = folder / "tone.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    // The whole tone goes in at once; the caps would drop most of it.
    setenv("HMCF_NO_AUDIO_CAP", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_TRUE(open_audio_device(44100));

    // 1 kHz at full scale on the left, silence on the right, in RDRAM order (right, left per word).
    std::vector<int16_t> batch(2 * 1470);
    for (int second_part = 0; second_part < 30; second_part++) {
        for (size_t f = 0; f < 1470; f++) {
            const double t = static_cast<double>(second_part * 1470 + f) / 44100.0;
            const double s = std::sin(2 * M_PI * 1000 * t);
            batch[2 * f] = 0;
            batch[2 * f + 1] = static_cast<int16_t>(std::lround(s >= 0 ? s * 32767 : s * 32768));
        }
        queue_samples(batch.data(), batch.size());
    }
    while (SDL_GetQueuedAudioSize(audio_testing::device()) > 0) SDL_Delay(5);
    SDL_Delay(50);
    audio_testing::reset();  // closes the file
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");

    EXPECT_NEAR(peak(file, 1), 0.99997, 0.00001);
    EXPECT_EQ(peak(file, 2), 0.0);
}

}  // namespace
