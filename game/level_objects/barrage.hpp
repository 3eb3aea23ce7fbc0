// Class 40, the barrage: an invisible object that walks a grid of 9 rows by 5 columns in front of the
// vehicle that fired it, one grid point per frame, and drops an impact at each point with a random
// spread: a field of mines (one in sixteen jumping) in mode 0, a class-41 impact at every third point
// otherwise. It frees itself on its 45th update. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace barrage {
constexpr uint32_t kClass = 40;
constexpr uint32_t kSpawnSize = 56;
constexpr uint32_t kColumn = 0x0C;
constexpr uint32_t kRow = 0x10;
constexpr uint32_t kBase = 0x14;        // 3 floats
constexpr uint32_t kRowStep = 0x20;     // 2 floats
constexpr uint32_t kColumnStep = 0x28;  // 2 floats
constexpr uint32_t kOwner = 0x30;
constexpr uint32_t kHeading = 0x34;  // u16
constexpr uint32_t kMode = 0x36;     // byte
constexpr uint32_t kArea = 0x37;     // byte
constexpr uint32_t kColumns = 5;
constexpr uint32_t kRows = 9;
// Spread constants of the game image: K0 the spread's range, K1 the column centre, K2 the spread's offset.
constexpr uint32_t kSpread = 0x80077040;
constexpr uint32_t kColumnCentre = 0x80077044;
constexpr uint32_t kSpreadOffset = 0x80077048;
}  // namespace barrage

// a0 base point, a1 row step, a2 column step, a3 owner word; sp+0x10 heading, sp+0x14 area byte,
// sp+0x18 mode.
void class40_spawn(uint8_t* rdram, RegisterContext* ctx);
void class40_update(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
