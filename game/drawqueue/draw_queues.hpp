// Draw queues and the vertex pool. During a frame the object drawing code queues each model part
// into one of six queues, grouped by material and kept per view, and camera-facing sprites into a
// queue of their own; the frame renderer then flushes the queues into the main display list view by
// view, sharing material, texture and matrix changes. Vertices and list fragments made during the
// frame come from a pool of three banks used in turn. Everything lives in one fixed region that is
// reset every frame and lends itself as scratch while a level loads. Main thread only. Full tables
// are results: an enqueue returns -1 and changes nothing, a flush that meets a full main list or
// matrix buffer returns -1 and drops the rest of its queue, the pool returns 0 (or the continuation).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "video/video_state.hpp"
#include "world/world_records.hpp"

namespace game {

constexpr uint32_t kDrawEntriesUsed = kRdpOutputEnd;
constexpr uint32_t kDrawGroupsUsed = 0x80168084;
constexpr uint32_t kSpriteEntriesUsed = 0x80168088;
constexpr uint32_t kSpriteGroupsUsed = 0x8016808C;
constexpr uint32_t kDrawEntryTable = kLoadScratch;
constexpr uint32_t kDrawEntryCapacity = 2288;
constexpr uint32_t kDrawGroups = 0x80175710;
constexpr uint32_t kDrawGroupLimit = 300;
constexpr uint32_t kDrawBucketHeads = 0x801777E0;
constexpr uint32_t kSpriteEntries = 0x80177AE0;
constexpr uint32_t kSpriteEntryLimit = 512;
constexpr uint32_t kSpriteGroups = 0x8017CAE0;
constexpr uint32_t kSpriteGroupLimit = 32;
constexpr uint32_t kSpriteBucketHeads = 0x8017CE60;
constexpr uint32_t kVertexPool = 0x8017CEE0;
constexpr uint32_t kVertexPoolUnits = 8192;
constexpr uint32_t kVertexPoolUsed = 0x80114510;  // s16
constexpr uint32_t kVertexPoolBank = 0x80114512;  // byte
constexpr uint32_t kScratchRegionBytes = 0x44E50;
constexpr uint32_t kSpriteDepthMinimum = 0x80071080;  // double of the image

namespace group {
constexpr uint32_t kKey = 0x00;
constexpr uint32_t kHeads = 0x04;  // views 0-3, and a fifth that nothing flushes
constexpr uint32_t kNext = 0x18;
constexpr uint32_t kSize = 28;
}  // namespace group
namespace entry {
constexpr uint32_t kList = 0x00;
constexpr uint32_t kTexture = 0x04;
constexpr uint32_t kExtra = 0x08;
constexpr uint32_t kMatrix = 0x0C;
constexpr uint32_t kOrder = 0x10;    // byte
constexpr uint32_t kPalette = 0x12;  // u16
constexpr uint32_t kNext = 0x14;
constexpr uint32_t kSize = 24;
}  // namespace entry
namespace sprite {
constexpr uint32_t kList = 0x00;
constexpr uint32_t kTexture = 0x04;
constexpr uint32_t kByte = 0x08;
constexpr uint32_t kFlags = 0x09;
constexpr uint32_t kAngle = 0x0A;
constexpr uint32_t kPosition = 0x0C;
constexpr uint32_t kScaleX = 0x18;
constexpr uint32_t kScaleY = 0x1C;
constexpr uint32_t kDepth = 0x20;
constexpr uint32_t kNext = 0x24;
constexpr uint32_t kSize = 40;
}  // namespace sprite

void draw_queues_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 source, a1 count of 8-byte units, a2 continuation; v0 = the copy ending in a branch to a2, or a2.
void vtxpool_alloc_copy(uint8_t* rdram, RegisterContext* ctx);
// a0 count of 8-byte units; v0 = the room, or 0.
void vtxpool_alloc(uint8_t* rdram, RegisterContext* ctx);
// a0 key, a1 list, a2 texture, a3 extra; sp+0x10 palette, +0x14 float matrix record, +0x18 fixed
// matrix, +0x1C view 0-4, +0x20 queue 0-5, +0x24 order flag. v0 = 0 or -1.
void model_queue_add(uint8_t* rdram, RegisterContext* ctx);
// a0 key, a1 list, a2 texture, a3 byte; sp+0x10 position, +0x14 scale x, +0x18 scale y, +0x1C depth
// offset, +0x20 angle, +0x24 view, +0x28 queue (0), +0x2C flags. v0 = 0 or -1.
void sprite_queue_add(uint8_t* rdram, RegisterContext* ctx);
// a0 queue, a1 four projection records, a2 four view lists, a3 four perspective values; v0 = 0 or -1.
void draw_queue_flush(uint8_t* rdram, RegisterContext* ctx);
// The sprite queue: the same arguments; v0 = 0 or -1.
void model_queue_flush(uint8_t* rdram, RegisterContext* ctx);
void scratch_region_base(uint8_t* rdram, RegisterContext* ctx);
void scratch_region_size(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
