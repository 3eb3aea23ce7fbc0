// Models of the level's data handed to the draw lists of the split-screen views that are near enough,
// and the material keys under which the draw lists sort and group them. The player vehicles' draw
// and the level loading call these. Main thread only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "sound/game_sound.hpp"

namespace game {

namespace near_views {
constexpr uint32_t kSetupWords = 0x80125EA0;  // 4 words of the game image
constexpr uint32_t kBankWords = 0x80125EB0;   // 3 words, filled per level
constexpr uint32_t kLevelPointers = 0x803A578C;
constexpr uint32_t kMaterials = 12;
constexpr uint32_t kViewRecordSize = 40;
constexpr uint32_t kTestRadius = 0x80077450;    // f32 of the game image, squared
constexpr uint32_t kSubmitRadius = 0x80077488;  // f32 of the game image, squared
constexpr uint32_t kLayer = 2;
}  // namespace near_views

// a0 model handle, a1 matrix record, a2 material index, a3 view mask.
void model_submit_near_views(uint8_t* rdram, RegisterContext* ctx);
// a0 material index, a1 set-up key out, a2 sort key out; v0 the set-up key (0 for an unknown index).
void table12_lookup(uint8_t* rdram, RegisterContext* ctx);
// Fills the three bank words from the level's three pointers.
void list_follow_803A578C(uint8_t* rdram, RegisterContext* ctx);
// a0, a1 two ground points; v0 1 when their squared distance is within the test radius.
void point_in_view_radius(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
