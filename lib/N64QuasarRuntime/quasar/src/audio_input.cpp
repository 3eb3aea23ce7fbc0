/*
 * Connects the game's audio, controller and rumble routines to the callbacks the host registers,
 * which are held in one atomic pointer apiece and may be null. Audio passes straight from RDRAM to
 * the host, while the last rate set is remembered to work out how much queued audio to report.
 * Controller calls work in two steps: a start call posts the SI message, and a later get call asks
 * the host for the data. osContInit must come first, since the port count is 0 until then and the
 * get calls handle no port. Rumble keeps its state in the game's own pak record.
 */
#include "quasar/audio_input.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio_input_internal.hpp"
#include "kiln/rdram.hpp"
#include "quasar/events.hpp"

namespace quasar {
namespace {

// Registered once before a game starts and only read afterwards; atomics keep a late registration
// (tests, a host that registers twice) well defined.
std::atomic<decltype(AudioCallbacks::queue_samples)> g_queue_samples{nullptr};
std::atomic<decltype(AudioCallbacks::get_frames_remaining)> g_get_frames_remaining{nullptr};
std::atomic<decltype(AudioCallbacks::set_frequency)> g_set_frequency{nullptr};
std::atomic<decltype(InputCallbacks::poll_input)> g_poll_input{nullptr};
std::atomic<decltype(InputCallbacks::get_input)> g_get_input{nullptr};
std::atomic<decltype(InputCallbacks::set_rumble)> g_set_rumble{nullptr};
std::atomic<decltype(InputCallbacks::get_connected_device_info)> g_get_device_info{nullptr};

// Kept here because the host is told the rate but never asked for it; get_remaining_audio_bytes
// sizes its reserve from it.
std::atomic<uint32_t> g_output_rate{kDefaultAudioRate};
// Ports the controller routines handle; osContInit makes it 4. Game threads only.
std::atomic<int32_t> g_port_count{0};

// The acquire load pairs with the release stores of the setters. Callers keep the result in a
// local, so the null check and the call use the same pointer even if a registration comes in
// between.
template <class T>
T loaded(const std::atomic<T>& callback) {
    return callback.load(std::memory_order_acquire);
}

// The status pass over ports 0 to count - 1; bit i of `bit_pattern` (when given) is set for every
// port with a device.
void status_pass(uint8_t* rdram, int32_t status_array, int32_t count, uint8_t* bit_pattern) {
    if (bit_pattern) *bit_pattern = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t record = static_cast<uint32_t>(status_array) + kContStatusSize * static_cast<uint32_t>(i);
        const auto info_of = loaded(g_get_device_info);
        if (!info_of) {
            // Only the error byte is written for an absent port; the type and status bytes keep
            // what the game had there.
            kiln::write8(rdram, record + 3, kContNoResponse);
            continue;
        }
        const kiln::ConnectedDeviceInfo info = info_of(i);
        if (info.connected_device == 0) {
            kiln::write8(rdram, record + 3, kContNoResponse);
            continue;
        }
        // Device kind 1 is reported as type 5 and any other kind as type 0, yet both count as
        // present: kinds 1, 1, 0 and 3 on the four ports give the bit pattern 0b1011.
        kiln::write16(rdram, record + 0, info.connected_device == 1 ? 5 : 0);
        kiln::write8(rdram, record + 2, info.connected_pak != 0 ? 1 : 0);
        kiln::write8(rdram, record + 3, 0);
        if (bit_pattern) *bit_pattern |= static_cast<uint8_t>(1u << i);
    }
}

int8_t stick_byte(float v) {
    // |v| stays below 83 for every finite input, so the truncation always fits.
    return static_cast<int8_t>(static_cast<int32_t>(v));
}

}  // namespace

void set_audio_callbacks(const AudioCallbacks& callbacks) {
    // The pointers are stored one by one, so a reader on another thread can meet a mix of old and
    // new ones. Storing null unregisters a callback.
    g_queue_samples.store(callbacks.queue_samples, std::memory_order_release);
    g_get_frames_remaining.store(callbacks.get_frames_remaining, std::memory_order_release);
    g_set_frequency.store(callbacks.set_frequency, std::memory_order_release);
}

void set_input_callbacks(const InputCallbacks& callbacks) {
    g_poll_input.store(callbacks.poll_input, std::memory_order_release);
    g_get_input.store(callbacks.get_input, std::memory_order_release);
    g_set_rumble.store(callbacks.set_rumble, std::memory_order_release);
    g_get_device_info.store(callbacks.get_connected_device_info, std::memory_order_release);
}

// ---- Audio ---------------------------------------------------------------------------------------------

void init_audio() { set_audio_frequency(kDefaultAudioRate); }

void set_audio_frequency(uint32_t rate) {
    if (const auto set = loaded(g_set_frequency)) set(rate);
    // Stored even when the host has no frequency callback, so the reported length still follows
    // the game's rate.
    g_output_rate.store(rate, std::memory_order_relaxed);
}

void queue_audio_buffer(uint8_t* rdram, int32_t buffer, uint32_t length) {
    // Fewer than two bytes hold no whole sample.
    if (length < 2) return;
    const auto queue = loaded(g_queue_samples);
    if (!queue) return;
    const uint64_t offset = kiln::rdram_offset(static_cast<uint32_t>(buffer));
    // A buffer that does not lie in RDRAM would make the host read foreign memory.
    if (offset + length > kiln::kRdramCommittedSize) return;
    // The host gets a pointer into RDRAM, not a copy, and a count of 16-bit samples over both
    // channels. An odd last byte is dropped: 7 bytes give 3 samples.
    queue(reinterpret_cast<const int16_t*>(rdram + offset), length / 2);
}

uint32_t get_remaining_audio_bytes() {
    const auto frames = loaded(g_get_frames_remaining);
    // A queued frame is 4 bytes, two 16-bit samples. A host that cannot tell counts as having 100
    // bytes queued.
    const uint32_t queued = frames ? static_cast<uint32_t>(frames() * 4) : 100;
    // One video frame of stereo 16-bit samples, halved: rate / 60 bytes.
    const auto frame = static_cast<float>(g_output_rate.load(std::memory_order_relaxed) / 60);
    // At 48000 Hz the reserve is 800 bytes, so 300 queued frames, 1200 bytes, are reported as 400.
    const auto reserve = static_cast<uint32_t>(frame * 2.0f * 0.5f);
    // The values are unsigned, so a queue shorter than the reserve must yield 0 here instead of
    // wrapping to a huge length.
    return queued >= reserve ? queued - reserve : 0;
}

// ---- Controllers -----------------------------------------------------------------------------------------

void init_controllers(uint8_t* rdram, uint8_t* bit_pattern, int32_t status_array) {
    g_port_count.store(kMaxPorts, std::memory_order_relaxed);
    status_pass(rdram, status_array, kMaxPorts, bit_pattern);
}

void get_controller_status(uint8_t* rdram, int32_t status_array) {
    // Asks the host again on each call, so a device plugged in after init shows up. Before init
    // the count is 0 and nothing is written.
    status_pass(rdram, status_array, g_port_count.load(std::memory_order_relaxed), nullptr);
}

int32_t start_controller_query() {
    send_si_message();
    return 0;
}

int32_t start_controller_read() {
    // The host is polled before the message goes out, so a thread woken by the message reads input
    // at least as new as this poll.
    if (const auto poll = loaded(g_poll_input)) poll();
    send_si_message();
    return 0;
}

void get_controller_read_data(PadRecord (&pads)[kMaxPorts]) {
    const int32_t count = std::min<int32_t>(g_port_count.load(std::memory_order_relaxed), kMaxPorts);
    for (int32_t i = 0; i < count; ++i) {
        PadRecord& pad = pads[i];
        // Set first and cleared only once input has arrived; for a port without input the buttons
        // and stick stay as the caller passed them in.
        pad.error = kContNoResponse;
        const auto input = loaded(g_get_input);
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        if (!input || !input(i, &buttons, &x, &y)) continue;
        pad.buttons = buttons;
        shape_stick(x, y, pad.stick_x, pad.stick_y);
        pad.error = 0;
    }
}

// Maps a stick position in the unit circle onto the console's octagonal gate by scaling it with
// the distance from the centre to the gate's edge in that direction. For (1, 1) the length is cut
// to 1 and the edge lies 98.4 away at 45 degrees, so both axes come out as 69.
void shape_stick(float x, float y, int8_t& out_x, int8_t& out_y) {
    // Each axis is checked alone, so a NaN on one still lets the other through.
    if (!std::isfinite(x)) x = 0.0f;
    if (!std::isfinite(y)) y = 0.0f;
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kQuarterPi = 0.7853982f;
    // The gate's edge: 80.7239 / sin(pi - 1.3941457) = 82 along an axis.
    constexpr float kGateAngle = 1.3941457f;
    constexpr float kGateScale = 80.7239f;

    const float r = std::min(1.0f, std::sqrt(x * x + y * y));
    const float theta = std::atan2(y, x);
    // fmod keeps the sign of its first argument; adding a full turn makes the angle from atan2
    // positive before it is reduced to one quadrant.
    const float b = std::fmod(theta + kTwoPi, kHalfPi);
    // Mirrors the quadrant at its diagonal, so one edge formula serves all eight sides: 60 degrees
    // becomes 30.
    const float t = b > kQuarterPi ? kHalfPi - b : b;
    const float s = std::sin(kPi - t - kGateAngle);
    const float m = kGateScale / s * r;
    out_x = stick_byte(std::cos(theta) * m);
    out_y = stick_byte(std::sin(theta) * m);
}

// ---- Rumble --------------------------------------------------------------------------------------------

int32_t init_rumble(uint8_t* rdram, int32_t queue, int32_t pak, int32_t channel) {
    const auto record = static_cast<uint32_t>(pak);
    // The record is filled in before the device is looked at, so a failed init leaves the ready
    // bit clear and later motor calls answer 5.
    kiln::write32(rdram, record + kPakStatus, 0);
    kiln::write32(rdram, record + kPakQueue, static_cast<uint32_t>(queue));
    kiln::write32(rdram, record + kPakChannel, static_cast<uint32_t>(channel));
    kiln::write8(rdram, record + kPakBank, 0xFF);
    const auto info_of = loaded(g_get_device_info);
    if (!info_of) return 4;
    const kiln::ConnectedDeviceInfo info = info_of(channel);
    // The device kind is tested before the pak: anything but a kind 1 device gives 4 whatever pak
    // it reports, then no pak gives 1 and a pak of another kind 11.
    if (info.connected_device != 1) return 4;
    if (info.connected_pak == 0) return 1;
    if (info.connected_pak != 1) return 11;
    kiln::write32(rdram, record + kPakStatus, kPakRumbleReady);
    return 0;
}

namespace {

// Takes the port from the channel that init_rumble stored in the record. Once the pak is ready the
// call succeeds even without a rumble callback.
int32_t set_motor(uint8_t* rdram, int32_t pak, bool on) {
    const auto record = static_cast<uint32_t>(pak);
    if ((kiln::read32(rdram, record + kPakStatus) & kPakRumbleReady) == 0) return 5;
    if (const auto rumble = loaded(g_set_rumble)) rumble(kiln::reads32(rdram, record + kPakChannel), on);
    return 0;
}

}  // namespace

int32_t start_rumble(uint8_t* rdram, int32_t pak) { return set_motor(rdram, pak, true); }
int32_t stop_rumble(uint8_t* rdram, int32_t pak) { return set_motor(rdram, pak, false); }

namespace glue_detail {

void reset_glue_state() {
    g_port_count.store(0, std::memory_order_relaxed);
    g_output_rate.store(kDefaultAudioRate, std::memory_order_relaxed);
}

}  // namespace glue_detail

}  // namespace quasar
