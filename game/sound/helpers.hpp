// Small game routines that lie among the sound API in the game image but serve level loading, vehicles
// and the game screens: the display-list patch pass over the level's models, the release of a level
// record's model slots, the recently-hit test, a linked record's velocity clear and two string edits.
// Translated-code routines on game threads; they trust their records (the patch scans at most 1000
// commands per list).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "video/video_state.hpp"
#include "world/world_records.hpp"

namespace game {

namespace level_models {
constexpr uint32_t kRecords = 0x80122E28;  // 15 ModelListRecords of 208 bytes
constexpr uint32_t kRecordSize = 208;
constexpr uint32_t kRecordCount = 15;
constexpr uint32_t kPattern = 0x801146E8;
constexpr uint32_t kReplacement = kStaticGfxBlockPtr;
constexpr uint32_t kSlotMarker = 0x803A57BC;
constexpr uint32_t kMountsOneView = 0x80121D90;
constexpr uint32_t kMountsSplit = 0x80122060;
}  // namespace level_models

void level_dl_patch(uint8_t* rdram, RegisterContext* ctx);
// a0 record number.
void object_slots_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record; v0 1 when hit within the last 45 frames (or always counted), 0 when destroyed.
void object_recently_hit(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle record, a1 value for its word +0x4C4: marks it destroyed, stops its sounds, frees its cell
// entity and, for the vehicle its player views, lets the player's camera glide to the type's preset.
void tank_cleanup(uint8_t* rdram, RegisterContext* ctx);
// a0 record; v0 its linked record, whose three velocity words are cleared.
void object_clear_velocity(uint8_t* rdram, RegisterContext* ctx);
// a0 string, a1 character.
void string_append_char(uint8_t* rdram, RegisterContext* ctx);
// a0 string: its last character removed.
void string_remove_last(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
