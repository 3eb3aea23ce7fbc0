// Accessors for emulated N64 memory. RDRAM keeps each aligned 32-bit word in host order, so a byte
// lives at offset XOR 3 and a halfword at offset XOR 2; a 64-bit value is two words, high word first.
// Every component that touches RDRAM goes through these so the rule is written once.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kiln {

constexpr uint32_t kKseg0Base = 0x80000000u;
constexpr uint32_t kRdramCommittedSize = 0x20000000u;    // 512 MB readable and writable
constexpr uint64_t kRdramReservedSize = 0x100000000ull;  // 4 GB reserved

// Whether `bytes` bytes from the KSEG0 address `addr` lie below `end` (by default, the end of the
// program's RDRAM window): a damaged record may point anywhere. An address below KSEG0 wraps round and
// lies outside.
constexpr bool in_rdram(uint32_t addr, uint32_t bytes, uint32_t end = kKseg0Base + kRdramCommittedSize) {
    return addr - kKseg0Base <= end - kKseg0Base - bytes;
}

// Host byte offset of an N64 address (KSEG0 or a sign-extended register value).
constexpr uint32_t rdram_offset(uint64_t vaddr) { return static_cast<uint32_t>(vaddr) - kKseg0Base; }

inline uint8_t* word_ptr(uint8_t* rdram, uint64_t vaddr) { return rdram + rdram_offset(vaddr); }

inline uint32_t read32(const uint8_t* rdram, uint64_t vaddr) {
    uint32_t v;
    std::memcpy(&v, rdram + rdram_offset(vaddr), 4);
    return v;
}
inline void write32(uint8_t* rdram, uint64_t vaddr, uint32_t v) { std::memcpy(rdram + rdram_offset(vaddr), &v, 4); }

inline uint16_t read16(const uint8_t* rdram, uint64_t vaddr) {
    uint16_t v;
    std::memcpy(&v, rdram + (rdram_offset(vaddr) ^ 2u), 2);
    return v;
}
inline void write16(uint8_t* rdram, uint64_t vaddr, uint16_t v) {
    std::memcpy(rdram + (rdram_offset(vaddr) ^ 2u), &v, 2);
}

inline uint8_t read8(const uint8_t* rdram, uint64_t vaddr) { return rdram[rdram_offset(vaddr) ^ 3u]; }
inline void write8(uint8_t* rdram, uint64_t vaddr, uint8_t v) { rdram[rdram_offset(vaddr) ^ 3u] = v; }

inline int32_t reads32(const uint8_t* rdram, uint64_t vaddr) { return static_cast<int32_t>(read32(rdram, vaddr)); }
inline int16_t reads16(const uint8_t* rdram, uint64_t vaddr) { return static_cast<int16_t>(read16(rdram, vaddr)); }
inline int8_t reads8(const uint8_t* rdram, uint64_t vaddr) { return static_cast<int8_t>(read8(rdram, vaddr)); }

inline uint64_t read64(const uint8_t* rdram, uint64_t vaddr) {
    return (static_cast<uint64_t>(read32(rdram, vaddr)) << 32) | read32(rdram, vaddr + 4);
}
inline void write64(uint8_t* rdram, uint64_t vaddr, uint64_t v) {
    write32(rdram, vaddr, static_cast<uint32_t>(v >> 32));
    write32(rdram, vaddr + 4, static_cast<uint32_t>(v));
}

inline float readf32(const uint8_t* rdram, uint64_t vaddr) { return std::bit_cast<float>(read32(rdram, vaddr)); }
inline void writef32(uint8_t* rdram, uint64_t vaddr, float v) { write32(rdram, vaddr, std::bit_cast<uint32_t>(v)); }
inline double readf64(const uint8_t* rdram, uint64_t vaddr) { return std::bit_cast<double>(read64(rdram, vaddr)); }
inline void writef64(uint8_t* rdram, uint64_t vaddr, double v) { write64(rdram, vaddr, std::bit_cast<uint64_t>(v)); }

// Big-endian byte blobs in and out of RDRAM (ROM images, file contents, strings).
inline void copy_to_rdram(uint8_t* rdram, uint64_t vaddr, const void* src, size_t size) {
    const auto* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < size; ++i) write8(rdram, vaddr + i, s[i]);
}
inline void copy_from_rdram(const uint8_t* rdram, uint64_t vaddr, void* dst, size_t size) {
    auto* d = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < size; ++i) d[i] = read8(rdram, vaddr + i);
}

}  // namespace kiln
