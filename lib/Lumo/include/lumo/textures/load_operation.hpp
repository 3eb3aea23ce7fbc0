// The RDP's tile descriptor and texture-image registers as a texture load saw them, and the load
// record the interpreter keeps per load in the workload. Plain records; the interpreter fills them
// on the Gfx Thread and replays them into its TMEM emulation.
#pragma once

#include <cstdint>

namespace Lumo {

// One of the RDP's eight tile descriptors. `line` and `tmem` count 64-bit TMEM words; the four
// coordinates are 10.2 fixed point (after a block load: see the load code).
struct LoadTile {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;
    uint16_t tmem = 0;
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

struct TextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

enum class LoadOperationType : uint32_t { Tile = 0, Block = 1, TLUT = 2 };

struct LoadOperation {
    LoadOperationType type = LoadOperationType::Tile;
    LoadTile tile;
    TextureImage texture;
    uint8_t tileIndex = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    // The lower-right t of a tile or TLUT load; the dxt step of a block load.
    uint16_t lrt = 0;
};

static_assert(sizeof(LoadOperation) == 48);

}  // namespace Lumo
