/*
 * Reduces the part of TMEM that a tile reads to one 64-bit XXH3 value, which depends on the hash
 * version asked for. hashTMEM works out the texel ranges, hashRange wraps and reorders them, and
 * TMEMHasher streams the bytes into a single state. Palette bytes follow the texels, and twelve
 * bytes of tile parameters come last. The texels must go first, because from version 5 on the
 * palette step relies on the indices noted while they were hashed. The order of the updates is
 * part of the result, so changing it changes the hashes.
 */
#include "lumo/textures/texture_hash.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace Lumo {

namespace {

constexpr uint32_t kTMEMSize = 4096;

// Streams pieces of TMEM into one hash and, when markPalette is set, notes which palette indices
// the texel bytes contain. It keeps a pointer to TMEM, not a copy.
class TMEMHasher {
public:
    TMEMHasher(const uint8_t* tmem, bool markPalette, bool fourBit)
        : tmem_(tmem), markPalette_(markPalette), fourBit_(fourBit) {
        XXH3_64bits_reset(&state_);
    }

    // Bytes [address, address + length) of one half (or all) of TMEM, where a byte at a lies at
    // offset | a.
    void bytes(uint32_t address, uint32_t length, uint32_t offset) {
        if (length == 0) return;
        const uint8_t* data;
        const uint32_t limit = offset == 0 ? kTMEMSize : kTMEMSize - offset;
        if (address + length <= limit) {
            data = tmem_ + (offset | address);
        } else {
            // Only short pieces near the end of a half get here; the rest reads wrapped.
            for (uint32_t i = 0; i < length; i++) gather_[i] = tmem_[(offset | (address + i)) & (kTMEMSize - 1)];
            data = gather_;
        }
        XXH3_64bits_update(&state_, data, length);
        if (!markPalette_) return;
        // A 4-bit byte holds two indices, so 0x15 sets bits 1 and 5 of word 0.
        if (fourBit_) {
            for (uint32_t i = 0; i < length; i++) usage_[0] |= (1ull << (data[i] & 15)) | (1ull << (data[i] >> 4));
        } else {
            // The top two bits pick the word and the low six the bit: index 200 is bit 8 of word
            // 3.
            for (uint32_t i = 0; i < length; i++) usage_[data[i] >> 6] |= 1ull << (data[i] & 63);
        }
    }

    void raw(const void* data, size_t length) { XXH3_64bits_update(&state_, data, length); }
    uint64_t usage(uint32_t word) const { return usage_[word]; }
    uint64_t digest() const { return XXH3_64bits_digest(&state_); }

private:
    const uint8_t* tmem_;
    bool markPalette_;
    bool fourBit_;
    XXH3_state_t state_;
    uint64_t usage_[4] = {};
    uint8_t gather_[kTMEMSize];
};

// One range of texel bytes: wrapped at the half size, with the odd-row word swap of newer versions.
void hashRange(TMEMHasher& hasher, uint32_t address, uint32_t length, uint32_t offset, bool odd, uint32_t version,
               uint32_t halfSize) {
    // The sum is 64-bit so that a very large length can't overflow past the test.
    if (address + uint64_t(length) > halfSize) {
        const uint32_t first = halfSize - address;
        hasher.bytes(address, first, offset);
        // The wrapped part stops where the range began, so no byte is hashed twice. From byte 8
        // with 8000 bytes and a size of 4096, 4088 are hashed first, then min(3912, 8) = 8.
        length = std::min(length - first, address);
        address = 0;
    }
    if (odd && version > 3) {
        // Whole 8-byte groups are hashed as they lie; the swap matters for the remainder, whose
        // texels start in the group's second half. A remainder of 6 is 2 bytes at the group's
        // start plus 4 at start + 4, and a remainder of 3 is read from start + 4.
        const uint32_t whole = length & ~7u;
        hasher.bytes(address, whole, offset);
        address += whole;
        const uint32_t rest = length - whole;
        if (rest > 4) {
            hasher.bytes(address, rest - 4, offset);
            hasher.bytes(address + 4, 4, offset);
        } else if (rest >= 1) {
            hasher.bytes(address + 4, rest, offset);
        }
        return;
    }
    hasher.bytes(address, length, offset);
}

}  // namespace

uint64_t hashTMEM(const uint8_t* tmem, const LoadTile& tile, uint16_t width, uint16_t height, uint32_t tlut,
                  uint32_t version) {
    const bool tlutFlag = tlut != 0;
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    // With 2048, texel addresses wrap within the lower half, as the upper half holds the palette
    // or the second half of 32-bit texels. Paletted tiles before version 3 still wrap at 4096.
    const uint32_t halfSize = ((tlutFlag && version >= 3) || rgba32) ? 2048 : 4096;
    const uint32_t mask = halfSize - 1;
    const uint32_t shift = rgba32 ? 2 : tile.siz;
    // A 32-bit RGBA texel has 2 bytes in each half, so 2 texels give (2 << 2) / 2 = 4. The minimum
    // of 1 covers a single 4-bit texel, which would round down to 0.
    const uint32_t rowBytes = std::max((uint32_t(width) << shift) / 2, 1u);
    const uint32_t stride = uint32_t(tile.line) * 8;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & mask;
    TMEMHasher hasher(tmem, version > 4 && tlutFlag, tile.siz == 0);

    const uint32_t halves = rgba32 ? 2 : 1;
    if (version < 2 || stride <= rowBytes) {
        // Unsigned arithmetic as the packs were hashed with; the wrap below bounds the range.
        const uint32_t length = rowBytes + stride * (uint32_t(height) - 1);
        for (uint32_t h = 0; h < halves; h++) hashRange(hasher, start, length, h * 2048, false, version, halfSize);
    } else {
        for (uint32_t h = 0; h < halves; h++) {
            for (uint32_t i = 0; i < height; i++)
                hashRange(hasher, (start + i * stride) & mask, rowBytes, h * 2048, (i & 1) != 0, version, halfSize);
        }
    }

    if (tlutFlag) {
        const bool fourBit = tile.siz == 0;
        // Palette entries are 8 bytes apart, so a 16-entry palette takes 128 bytes and palette 2
        // starts at 2304.
        const uint32_t base = fourBit ? 2048 + uint32_t(tile.palette & 15) * 128 : 2048;
        if (version < 5) {
            hasher.raw(tmem + base, fourBit ? 128 : 2048);
        } else if (fourBit && (hasher.usage(0) & 0xFFFF) == 0xFFFF) {
            hasher.raw(tmem + base, 128);
        } else {
            const uint32_t words = fourBit ? 1 : 4;
            for (uint32_t w = 0; w < words; w++) {
                uint64_t used = hasher.usage(w);
                if (used == ~0ull) {
                    hasher.raw(tmem + base + w * 512, 512);
                    continue;
                }
                // Takes the lowest set bit first, so entries are hashed in rising index order,
                // whatever order the texels used them in.
                while (used != 0) {
                    const uint32_t b = uint32_t(std::countr_zero(used));
                    used &= used - 1;
                    hasher.raw(tmem + base + w * 512 + b * 8, 8);
                }
            }
        }
    }

    // Written byte by byte, low byte first, so the hash doesn't depend on struct padding or the
    // host's byte order.
    const uint8_t parameters[12] = {uint8_t(width),
                                    uint8_t(width >> 8),
                                    uint8_t(height),
                                    uint8_t(height >> 8),
                                    uint8_t(tlut),
                                    uint8_t(tlut >> 8),
                                    uint8_t(tlut >> 16),
                                    uint8_t(tlut >> 24),
                                    uint8_t(tile.line),
                                    uint8_t(tile.line >> 8),
                                    tile.siz,
                                    tile.fmt};
    hasher.raw(parameters, sizeof(parameters));
    return hasher.digest();
}

}  // namespace Lumo
