// The one way the display-list interpreter reaches the emulated RDRAM: a base pointer and the size
// of the committed memory. Every read, write and command pointer goes through it, so an address the
// game (or a stray extended command) makes up can never reach past the committed memory: reads
// outside give nothing, writes outside are dropped, and a command cursor outside ends its list.
//
// RDRAM holds native 32-bit words: console byte k of a record lies at k XOR 3 and console halfword k
// at (2k) XOR 2. Gfx Thread only, like the rest of the interpreter.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "lumo/common/gbi_command.hpp"

namespace Lumo {

class RDRAMView {
public:
    RDRAMView() = default;
    RDRAMView(uint8_t* base, uint32_t size) : base_(base), size_(size & ~7u) {}

    uint8_t* base() const { return base_; }
    uint32_t size() const { return size_; }

    // True when [address, address + length) lies inside the committed memory.
    bool contains(uint32_t address, uint32_t length) const {
        return base_ != nullptr && address <= size_ && length <= size_ - address;
    }
    // The bytes at address, or null when the range is not inside.
    const uint8_t* bytes(uint32_t address, uint32_t length) const {
        return contains(address, length) ? base_ + address : nullptr;
    }
    uint8_t* mutableBytes(uint32_t address, uint32_t length) const {
        return contains(address, length) ? base_ + address : nullptr;
    }

    std::optional<uint32_t> word(uint32_t address) const {
        const uint8_t* p = bytes(address & ~3u, 4);
        if (p == nullptr) return std::nullopt;
        uint32_t value;
        std::memcpy(&value, p, 4);
        return value;
    }
    // Dropped when outside.
    bool setWord(uint32_t address, uint32_t value) const {
        uint8_t* p = mutableBytes(address & ~3u, 4);
        if (p == nullptr) return false;
        std::memcpy(p, &value, 4);
        return true;
    }
    // Console byte and halfword at a console address.
    uint8_t consoleByte(uint32_t address) const {
        const uint8_t* p = bytes(address ^ 3u, 1);
        return p == nullptr ? 0 : *p;
    }
    uint16_t consoleHalf(uint32_t address) const {
        const uint8_t* p = bytes((address & ~1u) ^ 2u, 2);
        if (p == nullptr) return 0;
        uint16_t value;
        std::memcpy(&value, p, 2);
        return value;
    }

    // The command at an 8-byte aligned address, or null when it is not inside.
    const GBICommand* command(uint32_t address) const {
        if ((address & 7u) != 0 || !contains(address, 8)) return nullptr;
        return reinterpret_cast<const GBICommand*>(base_ + address);
    }

private:
    uint8_t* base_ = nullptr;
    uint32_t size_ = 0;
};

}  // namespace Lumo
