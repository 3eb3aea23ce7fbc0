// Sound and controllers between the game's OS routines and the host: samples the audio microcode
// wrote go to the host's audio queue, the game's questions about queued audio are answered from the
// host's queue length, controller status and pads come from the host's input callbacks with the
// analog stick shaped into the console's octagonal range, and rumble requests go back to the host.
// Every operation tolerates a missing callback. They run on game threads, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiln {

// What is plugged into one controller port; returned in one 64-bit value, connected_device in the
// low half.
struct ConnectedDeviceInfo {
    uint32_t connected_device = 0;  // 0 nothing, 1 a standard controller, other values another device
    uint32_t connected_pak = 0;     // 0 no pak, 1 a pak that takes rumble requests, other values another pak
};

}  // namespace kiln

namespace quasar {

struct AudioCallbacks {
    // `count` 16-bit values of stereo samples as they lie in RDRAM (each word's two samples in swapped
    // order); the host copies them before it returns.
    void (*queue_samples)(const int16_t* samples, size_t count) = nullptr;
    // Stereo frames still queued on the host.
    size_t (*get_frames_remaining)() = nullptr;
    void (*set_frequency)(uint32_t rate) = nullptr;
};

struct InputCallbacks {
    // Brings the host's input state up to date; once per controller read.
    void (*poll_input)() = nullptr;
    // The port's N64 buttons and stick (each axis -1 to 1); false when the port gives no input.
    bool (*get_input)(int port, uint16_t* buttons, float* x, float* y) = nullptr;
    void (*set_rumble)(int port, bool on) = nullptr;
    kiln::ConnectedDeviceInfo (*get_connected_device_info)(int port) = nullptr;
};

void set_audio_callbacks(const AudioCallbacks& callbacks);
void set_input_callbacks(const InputCallbacks& callbacks);

// ---- Audio -------------------------------------------------------------------------------------
constexpr uint32_t kDefaultAudioRate = 48000;

// At every game start: the output rate goes back to 48000 Hz.
void init_audio();
// Tells the host the new output rate and keeps it for get_remaining_audio_bytes.
void set_audio_frequency(uint32_t rate);
// Hands length / 2 sample values at the buffer's N64 address to the host (nothing below 2 bytes, and
// nothing for a buffer that does not lie inside RDRAM).
void queue_audio_buffer(uint8_t* rdram, int32_t buffer, uint32_t length);
// Bytes still to play beyond one video frame's worth at the output rate (0 when fewer are queued);
// 100 when the host cannot tell.
uint32_t get_remaining_audio_bytes();

// ---- Controllers -------------------------------------------------------------------------------
constexpr int kMaxPorts = 4;
// Controller error byte of an absent device.
constexpr uint8_t kContNoResponse = 8;

// One pad record as the pad pass fills it before it is copied to the game.
struct PadRecord {
    uint16_t buttons = 0;
    int8_t stick_x = 0;
    int8_t stick_y = 0;
    uint8_t error = kContNoResponse;
};

// Sizes of the game's per-port records.
constexpr uint32_t kContStatusSize = 4;  // +0 u16 type, +2 status, +3 error
constexpr uint32_t kContPadSize = 6;     // +0 u16 buttons, +2 s8 x, +3 s8 y, +4 error

// Ports 0 to 3 become usable; fills the four status records at `status_array` and sets bit i of
// `bit_pattern` for every port with a device.
void init_controllers(uint8_t* rdram, uint8_t* bit_pattern, int32_t status_array);
// Fills the status records of the usable ports (none before init_controllers).
void get_controller_status(uint8_t* rdram, int32_t status_array);
// Both post the SI message; a read first polls the host's input. Return 0.
int32_t start_controller_query();
int32_t start_controller_read();
// Fills the pad records of the usable ports; an absent port keeps error 8.
void get_controller_read_data(PadRecord (&pads)[kMaxPorts]);
// The stick position (each axis -1 to 1) in the console's octagonal range: 82 along an axis, 69 on
// each axis along a diagonal, straight edges between. A non-finite axis counts as centred.
void shape_stick(float x, float y, int8_t& out_x, int8_t& out_y);

// ---- Rumble ------------------------------------------------------------------------------------
// Fields of the pak record the rumble routines use.
constexpr uint32_t kPakStatus = 0x00;  // u32; bit 3 = initialised for rumble
constexpr uint32_t kPakQueue = 0x04;
constexpr uint32_t kPakChannel = 0x08;
constexpr uint32_t kPakBank = 0x65;  // u8
constexpr uint32_t kPakRumbleReady = 8;

// 0 when the port's pak takes rumble; 4 nothing usable on the port, 1 no pak, 11 another pak.
int32_t init_rumble(uint8_t* rdram, int32_t queue, int32_t pak, int32_t channel);
// 5 for a pak never initialised for rumble; otherwise tells the host and returns 0.
int32_t start_rumble(uint8_t* rdram, int32_t pak);
int32_t stop_rumble(uint8_t* rdram, int32_t pak);

}  // namespace quasar
