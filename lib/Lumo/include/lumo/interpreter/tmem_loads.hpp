// The RDP's three texture loads as they fill TMEM: which RDRAM bytes a tile, block or palette (TLUT)
// load reads, and the byte-exact TMEM writes (the console's byte order, odd rows with their 32-bit
// halves swapped, 32-bit RGBA texels split between the two TMEM halves).
//
// Called by the RDP when it tracks a load at command time and when the State replays a frame's loads
// at submission, and by the test tool that paints from TMEM. Plain functions, no allocation, any
// thread. Whatever the recorded registers hold, a write stays inside its 4096 bytes and reads RDRAM
// only through the bounded view (bytes outside read as 0); a load whose rows or palette entries come
// out below one writes nothing.
#pragma once

#include <array>
#include <cstdint>

#include "lumo/common/rdram_view.hpp"
#include "lumo/textures/load_operation.hpp"

namespace Lumo {

using TMEMBytes = std::array<uint8_t, 4096>;

// The RDRAM bytes one load reads, [start, end), and its shape. Rows and entries are signed: a lower
// coordinate below the upper one gives a count below one, which loads nothing.
struct LoadSpan {
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t rows = 0;
    uint32_t words = 0;   // 64-bit RDRAM words per row (tile loads) or in all (block loads)
    int32_t entries = 0;  // palette entries per row (TLUT loads)
    bool split = false;   // a 32-bit RGBA tile: red and green low, blue and alpha high
};

// The bytes of one RDRAM image row.
uint32_t loadRowBytes(const TextureImage& texture);
// Coordinates in 10.2 fixed point; `words` is left 0 when lrs < uls.
LoadSpan tileLoadSpan(const LoadTile& tile, const TextureImage& texture, uint16_t uls, uint16_t ult, uint16_t lrs,
                      uint16_t lrt);
LoadSpan tlutLoadSpan(const LoadTile& tile, const TextureImage& texture, uint16_t uls, uint16_t ult, uint16_t lrs,
                      uint16_t lrt);
// Coordinates in whole texels; the caller has refused lrs < uls and lrs >= 2048.
LoadSpan blockLoadSpan(const LoadTile& tile, const TextureImage& texture, uint16_t uls, uint16_t ult, uint16_t lrs);

// The writes, from the tile as the load left it (its size holds the load's coordinates; a block
// load's lrt is its dxt).
void writeTileLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadTile& tile, const TextureImage& texture);
void writeBlockLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadTile& tile, const TextureImage& texture);
void writeTLUTLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadTile& tile, const TextureImage& texture);
void replayLoadToTMEM(TMEMBytes& tmem, const RDRAMView& rdram, const LoadOperation& load);

}  // namespace Lumo
