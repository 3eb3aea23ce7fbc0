#include "lumo/interpreter/tmem_loads.hpp"

#include <bit>
#include <cstring>
#include <emmintrin.h>
#include <utility>

namespace Lumo {
namespace {

// Eight console bytes of RDRAM from `address`, through a direct pointer when the whole word pair is
// inside (the common case) and byte by byte at the edge.
void readConsoleBytes(const RDRAMView& rdram, uint32_t address, uint8_t (&out)[8]) {
    const uint32_t aligned = address & ~3u;
    const uint8_t* p = rdram.bytes(aligned, 12);
    if (p != nullptr && address <= 0xFFFFFFF0u) {
        const uint32_t offset = address - aligned;
        for (uint32_t i = 0; i < 8; i++) out[i] = p[(offset + i) ^ 3u];
        return;
    }
    for (uint32_t i = 0; i < 8; i++) out[i] = rdram.consoleByte(address + i);
}

// The common case of a whole 64-bit word, 4-byte aligned in RDRAM, into the full TMEM: two native
// words byte-swapped into the console's order, their halves exchanged on odd rows (swap 4).
// Both swaps at once: reversing all eight bytes swaps each word and exchanges the two, so the halves
// are rotated back unless the row exchanges them; a rotation rather than a choice, as rows alternate
// every few words.
void writeAlignedWord(TMEMBytes& tmem, uint32_t b, uint32_t swap, const uint8_t* source) {
    uint64_t word;
    std::memcpy(&word, source, 8);
    word = std::rotr(__builtin_bswap64(word), static_cast<int>(8 * (4 - swap)));
    std::memcpy(&tmem[b & 0xFF8], &word, 8);
}

// Two whole words of one row at once (their TMEM bytes consecutive, byte address `b` below 4088): the
// same bytes as writeAlignedWord gives each, by reversing the bytes of every 32-bit lane and, on odd
// rows, exchanging the lanes of each word.
void writeAlignedPair(TMEMBytes& tmem, uint32_t b, uint32_t swap, const uint8_t* source) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    __m128i reversed = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
    reversed = _mm_shufflehi_epi16(_mm_shufflelo_epi16(reversed, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    if (swap != 0) reversed = _mm_shuffle_epi32(reversed, _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tmem.data() + b), reversed);
}

// Source of a run of `words` whole words at `address` that the fast path may read directly.
const uint8_t* directSource(const RDRAMView& rdram, uint32_t address, uint32_t words, bool split) {
    if (split || (address & 3) != 0) return nullptr;
    return rdram.bytes(address, words * 8);
}

bool isSplit(const LoadTile& tile) { return tile.fmt == 0 && tile.siz == 3; }

// One 64-bit RDRAM word into TMEM at byte address b (already masked), with the row's swap.
void writeWord(TMEMBytes& tmem, uint32_t b, uint32_t swap, const uint8_t (&w)[8], bool split) {
    if (!split) {
        for (uint32_t i = 0; i < 8; i++) tmem[((b + i) ^ swap) & 0xFFF] = w[i];
        return;
    }
    const uint8_t low[4] = {w[0], w[1], w[4], w[5]};
    const uint8_t high[4] = {w[2], w[3], w[6], w[7]};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t at = ((b + i) ^ swap) & 0x7FF;
        tmem[at] = low[i];
        tmem[at | 0x800] = high[i];
    }
}

// Rows that later rows of the same load overwrite are not written. A load taller than TMEM (half)
// whose rows fit their line keeps its last `fit` rows. Rows wider than their line overlap the next,
// so the last rows that together wrap all of TMEM hide every earlier one; with a line of 0 that is
// the last row alone. The last two rules only save work: what TMEM ends up holding is unchanged.
struct RowStart {
    uint32_t a;
    uint32_t src;
    uint32_t swap;
    int32_t rows;
};

RowStart skipHiddenRows(uint32_t a, uint32_t src, int32_t rows, uint32_t stride, uint32_t rowSpan, uint32_t rowBytes,
                        bool split) {
    const uint32_t addressMask = split ? 0x7F8u : 0xFF8u;
    const uint32_t size = split ? 2048u : 4096u;
    int64_t keep = rows;
    if (stride != 0 && rowSpan <= stride)
        keep = (stride + size - 1) / stride;
    else if (stride == 0 || rowSpan >= size)
        keep = 1;
    else
        keep = (size - rowSpan + stride - 1) / stride + 1;
    if (rows <= keep) return {a, src, 0, rows};
    const auto skipped = static_cast<uint32_t>(rows - keep);
    return {(a + skipped * stride) & addressMask, src + skipped * rowBytes, (skipped & 1u) * 4u,
            static_cast<int32_t>(keep)};
}

// A row longer than TMEM (half) writes over its own start: only its last `size / step` words count.
// (512 words of 4 bytes fill a half as 512 of 8 fill the whole.)
uint32_t hiddenWords(uint32_t words) { return words > 512 ? words - 512 : 0; }

}  // namespace

uint32_t loadRowBytes(const TextureImage& texture) {
    return (static_cast<uint32_t>(texture.width) << texture.siz) >> 1;
}

LoadSpan tileLoadSpan(const LoadTile& tile, const TextureImage& texture, uint16_t uls, uint16_t ult, uint16_t lrs,
                      uint16_t lrt) {
    LoadSpan span;
    const uint32_t rowBytes = loadRowBytes(texture);
    span.split = isSplit(tile);
    span.start = texture.address + ((static_cast<uint32_t>(uls >> 2) << texture.siz) >> 1) + rowBytes * (ult >> 2);
    span.rows = static_cast<int32_t>(lrt >> 2) - static_cast<int32_t>(ult >> 2) + 1;
    if (lrs >= uls) span.words = ((static_cast<uint32_t>(lrs >> 2) - (uls >> 2)) >> (4 - (tile.siz & 3))) + 1;
    const uint32_t rows = span.rows > 0 ? static_cast<uint32_t>(span.rows) : 1;
    span.end = span.start + rowBytes * (rows - 1) + span.words * 8;
    return span;
}

LoadSpan tlutLoadSpan(const LoadTile& tile, const TextureImage& texture, uint16_t uls, uint16_t ult, uint16_t lrs,
                      uint16_t lrt) {
    LoadSpan span;
    const uint32_t rowBytes = loadRowBytes(texture);
    span.split = isSplit(tile);
    span.start = texture.address + ((static_cast<uint32_t>(uls >> 2) << texture.siz) >> 1) + rowBytes * (ult >> 2);
    span.rows = static_cast<int32_t>(lrt >> 2) - static_cast<int32_t>(ult >> 2) + 1;
    span.entries = static_cast<int32_t>(lrs >> 2) - static_cast<int32_t>(uls >> 2) + 1;
    const uint32_t rows = span.rows > 0 ? static_cast<uint32_t>(span.rows) : 1;
    const uint32_t entries = span.entries > 0 ? static_cast<uint32_t>(span.entries) : 0;
    // The console reads 8 bytes per palette entry here, though each entry is 2.
    span.end = span.start + rowBytes * (rows - 1) + entries * 8;
    return span;
}

LoadSpan blockLoadSpan(const LoadTile& tile, const TextureImage& texture, uint16_t uls, uint16_t ult, uint16_t lrs) {
    LoadSpan span;
    span.split = isSplit(tile);
    span.start = texture.address + ((static_cast<uint32_t>(uls) << texture.siz) >> 1) + loadRowBytes(texture) * ult;
    span.rows = 1;
    if (lrs >= uls) span.words = ((static_cast<uint32_t>(lrs) - uls) >> (4 - (tile.siz & 3))) + 1;
    span.end = span.start + span.words * 8;
    return span;
}

void writeTileLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadTile& tile, const TextureImage& texture) {
    const LoadSpan span = tileLoadSpan(tile, texture, tile.uls, tile.ult, tile.lrs, tile.lrt);
    if (span.rows < 1 || span.words == 0) return;
    const bool split = span.split;
    const uint32_t rowBytes = loadRowBytes(texture);
    const uint32_t stride = static_cast<uint32_t>(tile.line) * 8;
    const uint32_t a0 = (static_cast<uint32_t>(tile.tmem) * 8) & (split ? 0x7F8u : 0xFF8u);
    RowStart r = skipHiddenRows(a0, span.start, span.rows, stride, span.words * (split ? 4 : 8), rowBytes, split);
    const uint32_t rowMask = split ? 0x7FFu : 0xFFFu;
    const uint32_t step = split ? 4u : 8u;
    const uint32_t hidden = hiddenWords(span.words);
    for (int32_t row = 0; row < r.rows; row++) {
        uint32_t b = (r.a + hidden * step) & rowMask;
        uint32_t s = r.src + hidden * 8;
        if (const uint8_t* direct = directSource(rdram, s, span.words - hidden, split)) {
            uint32_t w = hidden;
            for (; w + 1 < span.words && b < 0xFF8; w += 2, direct += 16) {
                writeAlignedPair(tmem, b, r.swap, direct);
                b = (b + 16) & 0xFFF;
            }
            for (; w < span.words; w++, direct += 8) {
                writeAlignedWord(tmem, b, r.swap, direct);
                b = (b + 8) & 0xFFF;
            }
            r.src += rowBytes;
            r.a = (r.a + stride) & rowMask;
            r.swap ^= 4;
            continue;
        }
        for (uint32_t w = hidden; w < span.words; w++) {
            uint8_t bytes[8];
            readConsoleBytes(rdram, s, bytes);
            writeWord(tmem, b, r.swap, bytes, split);
            b = (b + step) & rowMask;
            s += 8;
        }
        r.src += rowBytes;
        r.a = (r.a + stride) & rowMask;
        r.swap ^= 4;
    }
}

void writeBlockLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadTile& tile, const TextureImage& texture) {
    if (tile.lrs < tile.uls || tile.lrs >= 2048) return;
    const LoadSpan span = blockLoadSpan(tile, texture, tile.uls, tile.ult, tile.lrs);
    const bool split = span.split;
    const uint32_t stride = static_cast<uint32_t>(tile.line) * 8;
    const uint32_t dxt = tile.lrt;
    const uint32_t mask = split ? 0x7FFu : 0xFFFu;
    uint32_t a = (static_cast<uint32_t>(tile.tmem) * 8) & (split ? 0x7F8u : 0xFF8u);
    uint32_t acc = 0;
    uint32_t swap = 0;
    uint32_t s = span.start;
    if (const uint8_t* direct = directSource(rdram, s, span.words, split)) {
        // Whole words straight from RDRAM into the full TMEM: the common case, kept tight. Word w
        // comes after floor(w × dxt / 2048) row changes, each a stride further on and with the other
        // swap, so every word's place follows from w alone and no count is carried from word to word.
        // (The sums wrap in 32 bits, which keeps them right modulo TMEM's size.)
        // Pairs of words in one row that do not wrap past TMEM's end go together.
        uint32_t w = 0;
        for (; w + 1 < span.words; w += 2) {
            const uint32_t rows = (w * dxt) >> 11;
            const uint32_t b = (a + 8 * w + rows * stride) & 0xFF8;
            if (((w + 1) * dxt) >> 11 == rows && b < 0xFF8) {
                writeAlignedPair(tmem, b, (rows & 1) * 4, direct + 8 * w);
                continue;
            }
            writeAlignedWord(tmem, b, (rows & 1) * 4, direct + 8 * w);
            const uint32_t nextRows = ((w + 1) * dxt) >> 11;
            writeAlignedWord(tmem, a + 8 * (w + 1) + nextRows * stride, (nextRows & 1) * 4, direct + 8 * (w + 1));
        }
        if (w < span.words) {
            const uint32_t rows = (w * dxt) >> 11;
            writeAlignedWord(tmem, a + 8 * w + rows * stride, (rows & 1) * 4, direct + 8 * w);
        }
        return;
    }
    for (uint32_t w = 0; w < span.words; w++) {
        uint8_t bytes[8];
        readConsoleBytes(rdram, s, bytes);
        writeWord(tmem, a, swap, bytes, split);
        s += 8;
        acc += dxt;
        while (acc >= 2048) {
            acc -= 2048;
            swap ^= 4;
            a += stride;
        }
        a = (a + (split ? 4 : 8)) & mask;
    }
}

void writeTLUTLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadTile& tile, const TextureImage& texture) {
    const LoadSpan span = tlutLoadSpan(tile, texture, tile.uls, tile.ult, tile.lrs, tile.lrt);
    if (span.rows < 1 || span.entries < 1) return;
    const bool split = span.split;
    const uint32_t rowBytes = loadRowBytes(texture);
    const uint32_t stride = static_cast<uint32_t>(tile.line) * 32;
    const uint32_t entries = static_cast<uint32_t>(span.entries);
    const uint32_t a0 = (static_cast<uint32_t>(tile.tmem) * 8) & (split ? 0x7F8u : 0xFF8u);
    RowStart r = skipHiddenRows(a0, span.start, span.rows, stride, entries * (split ? 4 : 8), rowBytes, split);
    const uint32_t rowMask = split ? 0x7FFu : 0xFFFu;
    const uint32_t hidden = hiddenWords(entries);
    for (int32_t row = 0; row < r.rows; row++) {
        uint32_t b = (r.a + hidden * (split ? 4 : 8)) & rowMask;
        uint32_t s = r.src + hidden * 2;
        for (uint32_t e = hidden; e < entries; e++) {
            const uint8_t p = rdram.consoleByte(s);
            const uint8_t q = rdram.consoleByte(s + 1);
            if (!split) {
                for (uint32_t i = 0; i < 8; i++) tmem[((b + i) ^ r.swap) & 0xFFF] = (i & 1) == 0 ? p : q;
                b = (b + 8) & 0xFFF;
            } else {
                for (uint32_t i = 0; i < 4; i++) {
                    const uint32_t at = ((b + i) ^ r.swap) & 0x7FF;
                    tmem[at] = tmem[at | 0x800] = (i & 1) == 0 ? p : q;
                }
                b = (b + 4) & 0x7FF;
            }
            s += 2;
        }
        r.src += rowBytes;
        r.a = (r.a + stride) & rowMask;
        r.swap ^= 4;
    }
}

void replayLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadOperation& load) {
    switch (load.type) {
        case LoadOperationType::Tile:
            writeTileLoadToTMEM(tmem, rdram, load.tile, load.texture);
            break;
        case LoadOperationType::Block:
            writeBlockLoadToTMEM(tmem, rdram, load.tile, load.texture);
            break;
        case LoadOperationType::TLUT:
            writeTLUTLoadToTMEM(tmem, rdram, load.tile, load.texture);
            break;
    }
}

}  // namespace Lumo
