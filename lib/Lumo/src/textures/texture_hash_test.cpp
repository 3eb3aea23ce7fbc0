// The TMEM hash of every version against the bytes it must cover, laid out by hand and hashed in one
// piece: texel ranges, the odd-row word swap, wrapping, 32-bit halves and palettes.
#include "lumo/textures/texture_hash.hpp"

#include <array>
#include <numeric>
#include <vector>
#include <xxhash.h>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

struct Tmem {
    std::array<uint8_t, 4096> bytes;
    Tmem() {
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + (i >> 8) * 13 + 1);
    }
};

class Expected {
public:
    explicit Expected(const Tmem& tmem) : tmem_(tmem) {}
    Expected& at(uint32_t address, uint32_t length) {
        for (uint32_t i = 0; i < length; i++) bytes_.push_back(tmem_.bytes[address + i]);
        return *this;
    }
    Expected& parameters(uint16_t width, uint16_t height, uint32_t tlut, const LoadTile& tile) {
        const uint8_t p[12] = {uint8_t(width),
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
        bytes_.insert(bytes_.end(), p, p + 12);
        return *this;
    }
    uint64_t hash() const { return XXH3_64bits(bytes_.data(), bytes_.size()); }

private:
    const Tmem& tmem_;
    std::vector<uint8_t> bytes_;
};

LoadTile tile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWord, uint8_t palette = 0) {
    LoadTile t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemWord;
    t.palette = palette;
    return t;
}

TEST(HashTMEM, RowsFormOneRangeInOldVersionsOrWhenTheyTouch) {
    Tmem tmem;
    // 8-bit intensity, 8 × 2, rows of 8 bytes 8 bytes apart at word 4 (byte 32): one range of 16.
    const LoadTile t = tile(4, 1, 1, 4);
    for (uint32_t version = 0; version <= 5; version++) {
        SCOPED_TRACE(version);
        EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 8, 2, 0, version),
                  Expected(tmem).at(32, 16).parameters(8, 2, 0, t).hash());
    }
    // Rows 16 bytes apart: before version 2 the gap between them is hashed too.
    const LoadTile spaced = tile(4, 1, 2, 4);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), spaced, 8, 2, 0, 1),
              Expected(tmem).at(32, 24).parameters(8, 2, 0, spaced).hash());
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), spaced, 8, 2, 0, 2),
              Expected(tmem).at(32, 8).at(48, 8).parameters(8, 2, 0, spaced).hash());
}

TEST(HashTMEM, OddRowsFollowTheWordSwapFromVersion4) {
    Tmem tmem;
    // 16-bit, 3 texels a row (6 bytes), rows 8 bytes apart from byte 0.
    const LoadTile t = tile(0, 2, 1, 0);
    // Version 3: each row as it lies.
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 3, 2, 0, 3),
              Expected(tmem).at(0, 6).at(8, 6).parameters(3, 2, 0, t).hash());
    // Version 4: the odd row's 6 bytes are 2 at its start, then 4 at its start + 4.
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 3, 2, 0, 4),
              Expected(tmem).at(0, 6).at(8, 2).at(12, 4).parameters(3, 2, 0, t).hash());
    // 2 texels (4 bytes) in an odd row: all 4 come from row start + 4.
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 2, 2, 0, 5),
              Expected(tmem).at(0, 4).at(12, 4).parameters(2, 2, 0, t).hash());
    // 6 texels (12 bytes): 8 as they lie, then the remaining 4 from 4 further on.
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), tile(0, 2, 2, 0), 6, 2, 0, 5),
              Expected(tmem).at(0, 12).at(16, 8).at(28, 4).parameters(6, 2, 0, tile(0, 2, 2, 0)).hash());
}

TEST(HashTMEM, RangesWrapAtTheEndOfTMEMAndAreCappedAtTheirStart) {
    Tmem tmem;
    // 8-bit, 16 bytes from byte 4088: 8 to the end, then 8 from the start.
    const LoadTile t = tile(4, 1, 2, 511);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 16, 1, 0, 5),
              Expected(tmem).at(4088, 8).at(0, 8).parameters(16, 1, 0, t).hash());
    // 32-bit intensity of 2000 texels (8000 bytes) from byte 8: 4088 bytes, then only 8 more.
    const LoadTile wide = tile(4, 3, 0, 1);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), wide, 2000, 1, 0, 5),
              Expected(tmem).at(8, 4088).at(0, 8).parameters(2000, 1, 0, wide).hash());
}

TEST(HashTMEM, ThirtyTwoBitRGBAHashesBothHalves) {
    Tmem tmem;
    const LoadTile t = tile(0, 3, 1, 1);  // 2 texels: 4 bytes in each half, from byte 8
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 2, 1, 0, 5),
              Expected(tmem).at(8, 4).at(2048 + 8, 4).parameters(2, 1, 0, t).hash());
}

TEST(HashTMEM, PalettesAreHashedWholeBeforeVersion5AndByUsedEntriesFrom5) {
    Tmem tmem;
    // CI4, 4 texels using entries 1 and 5, palette 2 (bytes 2048 + 256).
    tmem.bytes[0] = 0x15;
    tmem.bytes[1] = 0x51;
    const LoadTile t = tile(2, 0, 1, 0, 2);
    const uint32_t base = 2048 + 256;
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 4, 1, 0x8000, 4),
              Expected(tmem).at(0, 2).at(base, 128).parameters(4, 1, 0x8000, t).hash());
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 4, 1, 0x8000, 5),
              Expected(tmem).at(0, 2).at(base + 8, 8).at(base + 40, 8).parameters(4, 1, 0x8000, t).hash());

    // All 16 entries used: version 5 hashes the same 128 bytes as version 4.
    for (uint32_t i = 0; i < 8; i++) tmem.bytes[i] = uint8_t((2 * i) << 4 | (2 * i + 1));
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 5), hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 4));

    // CI8 using entries 0 to 63 and 200: the first quarter whole, then one entry of the last.
    for (uint32_t i = 0; i < 64; i++) tmem.bytes[i] = uint8_t(i);
    tmem.bytes[64] = 200;
    const LoadTile ci8 = tile(2, 1, 9, 0);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), ci8, 65, 1, 0xC000, 5),
              Expected(tmem).at(0, 65).at(2048, 512).at(2048 + 1536 + 64, 8).parameters(65, 1, 0xC000, ci8).hash());
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), ci8, 65, 1, 0xC000, 3),
              Expected(tmem).at(0, 65).at(2048, 2048).parameters(65, 1, 0xC000, ci8).hash());
}

TEST(HashTMEM, PalettedTexturesWrapAtTheLowerHalfFromVersion3) {
    Tmem tmem;
    // CI8 from byte 2040, 16 bytes: version 2 reads on past 2048, version 3 wraps to 0.
    const LoadTile t = tile(2, 1, 2, 255);
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 2),
              Expected(tmem).at(2040, 16).at(2048, 2048).parameters(16, 1, 0x8000, t).hash());
    EXPECT_EQ(hashTMEM(tmem.bytes.data(), t, 16, 1, 0x8000, 3),
              Expected(tmem).at(2040, 8).at(0, 8).at(2048, 2048).parameters(16, 1, 0x8000, t).hash());
}

}  // namespace
}  // namespace Lumo
