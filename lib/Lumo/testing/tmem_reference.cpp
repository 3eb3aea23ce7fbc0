/*
 * Replays one load from RDRAM into a 4096-byte TMEM array. The tile gives the TMEM base, row
 * stride and texel range, the image gives the RDRAM start and row length, and the load type
 * chooses how rows and words are walked. Each case gathers eight bytes at a time and hands them to
 * one writer, which deals with wrapping, the swap on odd rows and the splitting of 32-bit texels.
 */
#include "tmem_reference.hpp"

namespace Lumo::testing {
namespace {

// Bytes of `texels` texels of the image's size.
uint32_t texelBytes(uint32_t texels, uint8_t siz) { return texels * (4u << siz) / 8u; }

}  // namespace

void referenceLoad(ReferenceTMEM& tmem, const RDRAMView& rdram, const LoadOperation& load) {
    const LoadTile& tile = load.tile;
    const TextureImage& image = load.texture;
    const bool split = tile.fmt == 0 && tile.siz == 3;
    const uint32_t half = split ? 0x800 : 0x1000;
    // A split tile wraps within 2 KB because each half of TMEM takes its own part of a texel: tmem
    // 300 is byte 2400, which becomes 352.
    const uint32_t base = (tile.tmem * 8u) % half & ~7u;
    const uint32_t imageRow = texelBytes(image.width, image.siz);
    // Writes console bytes src[0..7] of one 64-bit word to TMEM word address `at` (byte, aligned).
    const auto put = [&](uint32_t at, bool swapped, const uint8_t(&src)[8]) {
        // Flipping address bit 2 exchanges the two 32-bit halves of a word: byte 1 lands at 5 and
        // byte 6 at 2.
        const uint32_t swap = swapped ? 4 : 0;
        if (!split) {
            for (uint32_t i = 0; i < 8; i++) tmem[((at % 0x1000) + i) ^ swap] = src[i];
            return;
        }
        // Texel halves: red/green to the low half, blue/alpha to the high half.
        const uint32_t low = at % 0x800;
        const uint8_t lo[4] = {src[0], src[1], src[4], src[5]};
        const uint8_t hi[4] = {src[2], src[3], src[6], src[7]};
        for (uint32_t i = 0; i < 4; i++) {
            tmem[(low + i) ^ swap] = lo[i];
            tmem[0x800 + ((low + i) ^ swap)] = hi[i];
        }
    };
    // A split word puts four bytes in each half, so the next word starts 4 further on instead of
    // 8.
    const uint32_t wordBytes = split ? 4 : 8;
    switch (load.type) {
        case LoadOperationType::Tile: {
            const int32_t s0 = tile.uls / 4, t0 = tile.ult / 4, s1 = tile.lrs / 4, t1 = tile.lrt / 4;
            if (s1 < s0 || t1 < t0) return;
            const uint32_t texelsPerWord = 64u / (4u << tile.siz);
            // Both ends are included: 16-bit texels 0 to 4 give 4 / 4 + 1 = 2 words, the second
            // written whole.
            const uint32_t words = static_cast<uint32_t>(s1 - s0) / texelsPerWord + 1;
            const uint32_t first =
                image.address + texelBytes(static_cast<uint32_t>(s0), image.siz) + imageRow * static_cast<uint32_t>(t0);
            for (int32_t r = 0; r <= t1 - t0; r++) {
                for (uint32_t w = 0; w < words; w++) {
                    uint8_t src[8];
                    for (uint32_t i = 0; i < 8; i++)
                        src[i] = rdram.consoleByte(first + imageRow * static_cast<uint32_t>(r) + 8 * w + i);
                    put(base + static_cast<uint32_t>(r) * tile.line * 8u + w * wordBytes, (r & 1) != 0, src);
                }
            }
            return;
        }
        case LoadOperationType::Block: {
            // Block coordinates are whole texels, not quarters, and lrt holds the dxt step instead
            // of a row.
            if (tile.lrs < tile.uls || tile.lrs >= 2048) return;
            const uint32_t texelsPerWord = 64u / (4u << tile.siz);
            const uint32_t words = (tile.lrs - tile.uls) / texelsPerWord + 1;
            const uint32_t first = image.address + texelBytes(tile.uls, image.siz) + imageRow * tile.ult;
            for (uint32_t k = 0; k < words; k++) {
                // Rows passed before word k: the dxt step has crossed 2048 this many times.
                const uint32_t rows = static_cast<uint32_t>((static_cast<uint64_t>(k) * tile.lrt) / 2048);
                uint8_t src[8];
                for (uint32_t i = 0; i < 8; i++) src[i] = rdram.consoleByte(first + 8 * k + i);
                // With an lrt of 512, words 0 to 3 stay in row 0; word 4 reaches 2048, so it moves
                // on by one line and is swapped.
                put(base + rows * tile.line * 8u + k * wordBytes, (rows & 1) != 0, src);
            }
            return;
        }
        case LoadOperationType::TLUT: {
            const int32_t s0 = tile.uls / 4, t0 = tile.ult / 4, s1 = tile.lrs / 4, t1 = tile.lrt / 4;
            if (s1 < s0 || t1 < t0) return;
            const uint32_t first =
                image.address + texelBytes(static_cast<uint32_t>(s0), image.siz) + imageRow * static_cast<uint32_t>(t0);
            for (int32_t r = 0; r <= t1 - t0; r++) {
                for (int32_t e = 0; e <= s1 - s0; e++) {
                    const uint32_t from = first + imageRow * static_cast<uint32_t>(r) + 2u * static_cast<uint32_t>(e);
                    const uint8_t p = rdram.consoleByte(from), q = rdram.consoleByte(from + 1);
                    const uint8_t src[8] = {p, q, p, q, p, q, p, q};
                    put(base + static_cast<uint32_t>(r) * tile.line * 32u + static_cast<uint32_t>(e) * wordBytes,
                        (r & 1) != 0, src);
                }
            }
            return;
        }
    }
}

}  // namespace Lumo::testing
