// A synthetic audio world for tests of the audio microcode and of the game's audio library: a
// microcode data segment with invented constants (the game's own comes from the user's ROM), a task
// record, and command lists run through the runtime's task runner.
//
// The handler table follows the command set (opcodes 0, 7, 8 and 14 reach the no-operation entry);
// the constants follow the formulas the commands are built around, so that results can be worked
// out by hand: ADPCM masks 0xF000 >> 4n with multipliers 16^n, C30 = 2(k+1), C40 = 1,
// C50 = {0, 32, 2, 2048, 8, 0x7FFF, 0, 0}, one-hot C60-C90, CA0 = 0x2000k, and a 64-entry Q15
// Catmull-Rom filter table. Not thread-safe: one world per test.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kiln/testing/rdram.hpp"
#include "quasar/os_task.hpp"

namespace rsp::testing {

// Invented values of the microcode data that expectations refer to.
constexpr int16_t kAdpcmOutputScale = 32;       // K1: P x 32 >> 16 = P / 2048
constexpr int16_t kAdpcmResidualWeight = 2048;  // K3: the residual at weight 1.0 in the book's 11 bits
constexpr int16_t kMixScale = 0x7FFF;           // K5: what the mix and the envelope mixer scale the old sum by
constexpr uint32_t kNoOperationEntry = 0x17D4;

// N64 addresses of the world (physical addresses are their low 24 bits).
constexpr uint32_t kUcodeDataAddress = 0x80300000;
constexpr uint32_t kTaskAddress = 0x80301000;
constexpr uint32_t kCommandListAddress = 0x80310000;

// The 3968 bytes of the microcode data segment, in DMEM order (byte i is DMEM byte i).
std::vector<uint8_t> audio_ucode_data();
// The handler table's entry for an opcode 0-15.
uint32_t handler_entry(uint32_t opcode);
// Entry x of the filter table: four Q15 coefficients for the fractional position x / 64.
std::array<int16_t, 4> filter_entry(uint32_t x);

// DMEM as the microcode sees it (big-endian values at DMEM addresses).
uint16_t dmem16(uint32_t address);
void set_dmem16(uint32_t address, uint16_t value);
uint8_t dmem8(uint32_t address);

// Command words as the audio library writes them; `a` are DMEM buffer offsets from 0x4F0, `r` RDRAM
// addresses.
struct CommandList {
    std::vector<uint32_t> words;

    CommandList& raw(uint32_t w0, uint32_t w1) {
        words.push_back(w0);
        words.push_back(w1);
        return *this;
    }
    CommandList& adpcm(uint32_t state, uint32_t flags, uint32_t count, uint32_t in, uint32_t out) {
        return raw(0x01000000 | (state & 0xFFFFFF),
                   (flags << 28) | ((count & 0xFFF) << 16) | ((in & 0xF) << 12) | (out & 0xFFF));
    }
    CommandList& clear(uint32_t a, uint32_t count) { return raw(0x02000000 | (a & 0xFFFF), count & 0xFFFF); }
    CommandList& env_mixer(bool init, int16_t start_right, uint32_t state) {
        return raw(0x03000000 | (init ? 0x10000 : 0) | static_cast<uint16_t>(start_right), state & 0xFFFFFF);
    }
    CommandList& load(uint32_t a, uint32_t count, uint32_t r) {
        return raw(0x04000000 | ((count & 0xFFF) << 12) | (a & 0xFFF), r & 0xFFFFFF);
    }
    CommandList& resample(uint32_t state, bool init, uint32_t pitch, uint32_t in, uint32_t select) {
        return raw(0x05000000 | (state & 0xFFFFFF),
                   (init ? 0x40000000u : 0u) | ((pitch & 0xFFFF) << 14) | ((in & 0xFFF) << 2) | (select & 3));
    }
    CommandList& save(uint32_t a, uint32_t count, uint32_t r) {
        return raw(0x06000000 | ((count & 0xFFF) << 12) | (a & 0xFFF), r & 0xFFFFFF);
    }
    CommandList& set_volume(uint32_t flags, int16_t value, uint32_t w1) {
        return raw(0x09000000 | ((flags & 0xFF) << 16) | static_cast<uint16_t>(value), w1);
    }
    CommandList& move(uint32_t from, uint32_t to, uint32_t count) {
        return raw(0x0A000000 | (from & 0xFFFF), (to << 16) | (count & 0xFFFF));
    }
    CommandList& codebook(uint32_t count, uint32_t r) { return raw(0x0B000000 | (count & 0xFFFF), r & 0xFFFFFF); }
    CommandList& mix(int16_t gain, uint32_t in, uint32_t out) {
        return raw(0x0C000000 | static_cast<uint16_t>(gain), (in << 16) | (out & 0xFFFF));
    }
    CommandList& interleave() { return raw(0x0D000000, 0); }
    CommandList& set_loop(uint32_t r) { return raw(0x0F000000, r & 0xFFFFFF); }
};

struct AudioWorld {
    AudioWorld();  // plants the microcode data and installs the microcode for audio tasks
    ~AudioWorld();

    kiln::testing::TestRdram rdram;

    // Replaces the table entry of an opcode in the planted data (for tables that name odd entries).
    void set_handler(uint32_t opcode, uint16_t entry);

    // Writes the commands (two words each) at the list address and runs them as one audio task through
    // the runtime's task runner; true when the runner reports success.
    bool run(const std::vector<uint32_t>& words, uint32_t list_address = kCommandListAddress);
    bool run(const CommandList& list) { return run(list.words); }
    // The same with a data size that need not match the words written.
    bool run_sized(const std::vector<uint32_t>& words, uint32_t list_address, uint32_t data_size);
    // Writes the commands without running them, and runs a list already in RDRAM.
    void plant_list(const std::vector<uint32_t>& words, uint32_t list_address);
    bool run_planted(uint32_t list_address, uint32_t data_size);

    // Samples (big-endian s16) at an N64 or physical address.
    int16_t sample(uint32_t address) const;
    void set_sample(uint32_t address, int16_t value);
};

}  // namespace rsp::testing
