/*
 * Builds a microcode data image from scratch and runs audio command lists against it through the
 * kiln RSP task interface. Constructing an AudioWorld plants the image in its RDRAM and registers
 * the microcode callback. Each run then writes the list and a fresh task header to RDRAM and
 * starts the task. RDRAM contents stay between runs, so state blocks saved by one task feed the
 * next, while DMEM and the callbacks are shared outside any world.
 */
#include "rsp/testing/audio_world.hpp"

#include <algorithm>
#include <cmath>

#include "kiln/rdram.hpp"
#include "kiln/rsp.hpp"
#include "quasar/callbacks.hpp"
#include "rsp/n_aspMain.hpp"

namespace rsp::testing {

namespace {

// Indexed by opcode and stored as big-endian halfwords at the start of the image, so entries 7 and
// 8 occupy bytes 0x0E-0x11.
constexpr uint32_t kEntries[16] = {
    kNoOperationEntry,  // 0
    0x139C,             // ADPCM decode
    0x119C,             // clear buffer
    0x1A64,             // envelope mixer
    0x11C8,             // load buffer
    0x17EC,             // resample
    0x1208,             // save buffer
    kNoOperationEntry,  // 7: overlaid by the loop address
    kNoOperationEntry,  // 8: overlaid by the loop address
    0x127C,             // set volume
    0x1348,             // move
    0x1248,             // load codebook
    0x1C84,             // mix
    0x12D4,             // interleave
    kNoOperationEntry,  // 14: the effect low-pass has no handler
    0x1384,             // set loop
};

// Stores the low 16 bits big-endian, so -5 becomes 0xFF, 0xFB. There is no bounds check: d must
// already reach at + 2.
void put16(std::vector<uint8_t>& d, uint32_t at, int32_t v) {
    d[at] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
    d[at + 1] = static_cast<uint8_t>(v);
}

void put_vector(std::vector<uint8_t>& d, uint32_t at, const std::array<int32_t, 8>& v) {
    for (uint32_t k = 0; k < 8; ++k) put16(d, at + 2 * k, v[k]);
}

kiln::RspUcodeFunction* audio_microcode(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? n_aspMain : nullptr;
}

// Drops the segment bits and rebases to 0x80000000, so 0x00340000 and 0xA0340000 both become
// 0x80340000.
uint32_t n64(uint32_t address) { return 0x80000000u | (address & 0x1FFFFFFFu); }

}  // namespace

uint32_t handler_entry(uint32_t opcode) { return kEntries[opcode & 15]; }

// Cubic interpolation weights for fraction x / 64 in Q15. At x = 32 they are -2048, 18432, 18432,
// -2048.
std::array<int16_t, 4> filter_entry(uint32_t x) {
    const double t = x / 64.0;
    const double c[4] = {
        (-t * t * t + 2 * t * t - t) / 2,
        (3 * t * t * t - 5 * t * t + 2) / 2,
        (-3 * t * t * t + 4 * t * t + t) / 2,
        (t * t * t - t * t) / 2,
    };
    std::array<int16_t, 4> q{};
    // The clamp matters at x = 0, where the second weight is exactly 1.0: 32768 would wrap to
    // -32768 in int16_t, so it becomes 32767.
    for (int n = 0; n < 4; ++n)
        q[n] = static_cast<int16_t>(std::clamp<long>(std::lround(c[n] * 32768.0), -32768L, 32767L));
    return q;
}

std::vector<uint8_t> audio_ucode_data() {
    std::vector<uint8_t> d(kiln::kDmemUcodeDataSize, 0);
    for (uint32_t op = 0; op < 16; ++op) put16(d, 2 * op, static_cast<int32_t>(kEntries[op]));
    for (uint32_t n = 0; n < 4; ++n) {
        // Masks 0xF000, 0x0F00, 0x00F0, 0x000F pair with multipliers 1, 16, 256, 4096, which bring
        // each masked nibble to the top four bits.
        put16(d, 0x20 + 2 * n, 0xF000 >> (4 * n));
        put16(d, 0x28 + 2 * n, 1 << (4 * n));
    }
    put_vector(d, 0x30, {2, 4, 6, 8, 10, 12, 14, 16});
    put_vector(d, 0x40, {1, 1, 1, 1, 1, 1, 1, 1});
    put_vector(d, 0x50, {0, kAdpcmOutputScale, 2, kAdpcmResidualWeight, 8, kMixScale, 0, 0});
    put_vector(d, 0x60, {1, 0, 0, 0, 1, 0, 0, 0});
    put_vector(d, 0x70, {0, 1, 0, 0, 0, 1, 0, 0});
    put_vector(d, 0x80, {0, 0, 1, 0, 0, 0, 1, 0});
    put_vector(d, 0x90, {0, 0, 0, 1, 0, 0, 0, 1});
    // Eighths of 0x10000: element 3 is 0x6000, or 3/8.
    put_vector(d, 0xA0, {0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000});
    for (uint32_t x = 0; x < 64; ++x) {
        const auto e = filter_entry(x);
        for (uint32_t n = 0; n < 4; ++n) put16(d, 0xB0 + 8 * x + 2 * n, e[n]);
    }
    return d;
}

uint16_t dmem16(uint32_t address) { return static_cast<uint16_t>((dmem8(address) << 8) | dmem8(address + 1)); }
void set_dmem16(uint32_t address, uint16_t value) {
    kiln::dmem()[(address & 0xFFF) ^ 3] = static_cast<uint8_t>(value >> 8);
    kiln::dmem()[((address + 1) & 0xFFF) ^ 3] = static_cast<uint8_t>(value);
}
// DMEM bytes are reversed within each 32-bit word, hence the XOR with 3: address 0 is host byte 3.
// Addresses wrap at 0x1000.
uint8_t dmem8(uint32_t address) { return kiln::dmem()[(address & 0xFFF) ^ 3]; }

AudioWorld::AudioWorld() {
    const auto data = audio_ucode_data();
    kiln::copy_to_rdram(rdram, kUcodeDataAddress, data.data(), data.size());
    kiln::set_rsp_callbacks({.get_rsp_microcode = audio_microcode});
}

// Clears the registration for the whole process, so worlds must not overlap in lifetime.
AudioWorld::~AudioWorld() { kiln::set_rsp_callbacks({}); }

// Patches only this world's RDRAM image; handler_entry still reports the default. Keep opcode
// below 16, since the masks start at 0x20.
void AudioWorld::set_handler(uint32_t opcode, uint16_t entry) {
    kiln::write8(rdram, kUcodeDataAddress + 2 * opcode, static_cast<uint8_t>(entry >> 8));
    kiln::write8(rdram, kUcodeDataAddress + 2 * opcode + 1, static_cast<uint8_t>(entry));
}

bool AudioWorld::run(const std::vector<uint32_t>& words, uint32_t list_address) {
    return run_sized(words, list_address, static_cast<uint32_t>(words.size() * 4));
}

// data_size goes into the header as given and may differ from the length of words.
bool AudioWorld::run_sized(const std::vector<uint32_t>& words, uint32_t list_address, uint32_t data_size) {
    plant_list(words, list_address);
    return run_planted(list_address, data_size);
}

void AudioWorld::plant_list(const std::vector<uint32_t>& words, uint32_t list_address) {
    for (size_t i = 0; i < words.size(); ++i)
        kiln::write32(rdram, n64(list_address) + 4 * static_cast<uint32_t>(i), words[i]);
}

bool AudioWorld::run_planted(uint32_t list_address, uint32_t data_size) {
    // Zeroing first keeps fields not set below from carrying over values.
    for (uint32_t off = 0; off < OSTask::kSize; off += 4) kiln::write32(rdram, kTaskAddress + off, 0);
    kiln::write32(rdram, kTaskAddress + OSTask::kType, OSTask::kTypeAudio);
    kiln::write32(rdram, kTaskAddress + OSTask::kUcodeData, kUcodeDataAddress);
    kiln::write32(rdram, kTaskAddress + OSTask::kUcodeDataSize, kiln::kDmemUcodeDataSize);
    kiln::write32(rdram, kTaskAddress + OSTask::kDataPtr, list_address);
    kiln::write32(rdram, kTaskAddress + OSTask::kDataSize, data_size);
    return kiln::run_rsp_task(rdram, OSTask::load(rdram, kTaskAddress));
}

int16_t AudioWorld::sample(uint32_t address) const { return kiln::reads16(rdram, n64(address)); }
void AudioWorld::set_sample(uint32_t address, int16_t value) {
    kiln::write16(rdram, n64(address), static_cast<uint16_t>(value));
}

}  // namespace rsp::testing
