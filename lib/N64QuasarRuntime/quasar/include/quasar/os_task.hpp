// The N64 OS task record (OSTask): 64 bytes that the game fills in RDRAM and hands to the RSP.
//
// OSTask here is a host copy of those 64 bytes kept word for word as they lie in RDRAM (each 32-bit
// word in host order), never a struct laid over RDRAM. Every field the runtime reads is a whole
// word, so a field reads the same from the copy as from RDRAM. Graphics tasks are copied when they
// are submitted; other tasks are copied when they run.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "kiln/rdram.hpp"

struct OSTask {
    static constexpr uint32_t kSize = 64;
    static constexpr uint32_t kWords = kSize / 4;

    // Field offsets in the console's layout.
    static constexpr uint32_t kType = 0x00;
    static constexpr uint32_t kFlags = 0x04;
    static constexpr uint32_t kUcodeBoot = 0x08;
    static constexpr uint32_t kUcodeBootSize = 0x0C;
    static constexpr uint32_t kUcode = 0x10;
    static constexpr uint32_t kUcodeSize = 0x14;
    static constexpr uint32_t kUcodeData = 0x18;
    static constexpr uint32_t kUcodeDataSize = 0x1C;
    static constexpr uint32_t kDramStack = 0x20;
    static constexpr uint32_t kDramStackSize = 0x24;
    static constexpr uint32_t kOutputBuff = 0x28;
    static constexpr uint32_t kOutputBuffSize = 0x2C;
    static constexpr uint32_t kDataPtr = 0x30;
    static constexpr uint32_t kDataSize = 0x34;
    static constexpr uint32_t kYieldDataPtr = 0x38;
    static constexpr uint32_t kYieldDataSize = 0x3C;

    // Task types the runtime tells apart.
    static constexpr uint32_t kTypeGraphics = 1;
    static constexpr uint32_t kTypeAudio = 2;

    std::array<uint32_t, kWords> words{};

    // Copies the record at N64 address `vaddr` out of RDRAM.
    static OSTask load(const uint8_t* rdram, uint32_t vaddr) {
        OSTask task;
        for (uint32_t i = 0; i < kWords; ++i) task.words[i] = kiln::read32(rdram, vaddr + 4 * i);
        return task;
    }

    // The word at a field offset (a multiple of 4 below 64).
    uint32_t field(uint32_t offset) const { return words[offset / 4]; }
    void set_field(uint32_t offset, uint32_t value) { words[offset / 4] = value; }

    uint32_t type() const { return field(kType); }
    uint32_t ucode() const { return field(kUcode); }
    uint32_t ucode_data() const { return field(kUcodeData); }
    uint32_t data_ptr() const { return field(kDataPtr); }
    uint32_t data_size() const { return field(kDataSize); }

    // The 64 bytes in RDRAM order, for copying into memories that keep RDRAM's word order.
    void store_bytes(uint8_t* out) const { std::memcpy(out, words.data(), kSize); }
};
