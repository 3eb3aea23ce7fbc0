// Class 35, the flame stream: one object per firing that owns a chain of short-lived puffs from a
// shared pool of 200 nodes. While the weapon is held the vehicle feeds it each frame and it emits one
// puff per feed; each puff lives 26 updates, follows the aim for five, then spreads, grows, slows,
// sinks and drifts with the vehicle. Every eighth puff checks the stretch to the nozzle against the
// cells: what it touches takes a hit of 4, walls stop the older puffs and now and then get a burn
// mark. The puffs are drawn as camera-facing quads coloured by age. The stream ends when its last puff
// dies. Main thread only; a pool without a free node emits nothing.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace flame {
constexpr uint32_t kClass = 35;
constexpr uint32_t kSpawnSize = 64;
// Stream record.
constexpr uint32_t kOwner = 0x0C;  // the firing object's pool record
constexpr uint32_t kOwnerSerial = 0x10;
constexpr uint32_t kNewest = 0x14;
constexpr uint32_t kDirection = 0x18;  // 2 floats
constexpr uint32_t kSpeed = 0x20;
constexpr uint32_t kNozzle = 0x24;  // 3 floats
constexpr uint32_t kEmit = 0x30;    // u16
constexpr uint32_t kAimHeading = 0x32;
constexpr uint32_t kAimPitch = 0x34;
constexpr uint32_t kOwnerFlag = 0x36;  // u16
constexpr uint32_t kTank = 0x38;       // byte, 127 = none
constexpr uint32_t kBlockingLife = 0x39;
constexpr uint32_t kArea = 0x3A;
constexpr uint32_t kCount = 0x3B;
constexpr uint32_t kLifetime = 0x3C;
// Puff node.
constexpr uint32_t kNext = 0x00;  // towards older puffs; the free list's link
constexpr uint32_t kPrev = 0x04;  // towards newer puffs
constexpr uint32_t kStream = 0x08;
constexpr uint32_t kPosition = 0x0C;  // 3 floats
constexpr uint32_t kHeading = 0x18;   // u16
constexpr uint32_t kPitch = 0x1A;     // u16
constexpr uint32_t kCleared = 0x1C;
constexpr uint32_t kClearedByte = 0x20;
constexpr uint32_t kLife = 0x21;    // byte
constexpr uint32_t kSize = 0x24;    // f32
constexpr uint32_t kSerial = 0x28;  // u16
constexpr uint32_t kNodeSize = 44;
constexpr uint32_t kNodes = 200;
constexpr uint8_t kPuffLife = 26;
// The node pool and the puffs' globals in the game image's data.
constexpr uint32_t kPool = 0x801255E4;  // +0 free head, +4 built flag
constexpr uint32_t kNodeArea = 0x803AB550;
constexpr uint32_t kPuffSerial = 0x801255EC;  // u16
constexpr uint32_t kStartSize = 0x801255F0;   // f32
constexpr uint32_t kDrawCounter = 0x80125630;
constexpr uint32_t kNoTank = 127;
}  // namespace flame

// a0 nozzle, a1 area byte, a3 first heading; sp+0x10 direction (2 floats), sp+0x14 speed (float bits),
// sp+0x18 the owner's data record, sp+0x1C owner flag, sp+0x20 tank index; v0 the stream or 0.
void class35_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 stream, a1 nozzle, a2 heading, a3 pitch; sp+0x10 direction, sp+0x14 speed: the next puff.
void record_init_from(uint8_t* rdram, RegisterContext* ctx);
void class35_update(uint8_t* rdram, RegisterContext* ctx);
void class35_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 stream; v0 0 once the last puff has died.
void class35_step(uint8_t* rdram, RegisterContext* ctx);
// a0 stream, a1 creation block.
void class35_first_puff(uint8_t* rdram, RegisterContext* ctx);
// a0 stream, a1 puff; v0 1 when the puff died.
void class35_node_update(uint8_t* rdram, RegisterContext* ctx);
void class35_node_collide(uint8_t* rdram, RegisterContext* ctx);
void class35_draw_puffs(uint8_t* rdram, RegisterContext* ctx);
// a0 the pool descriptor: links the 200 nodes once per run.
void class35_pool_init(uint8_t* rdram, RegisterContext* ctx);
// a0 list head: v0 its first node, unlinked, or 0.
void puff_pool_take(uint8_t* rdram, RegisterContext* ctx);
// a0 list head, a1 node: the node becomes the head.
void puff_list_push(uint8_t* rdram, RegisterContext* ctx);
// a0 list head, a1 node, a2 the node to go before, or 0 for a list of this node alone.
void puff_list_insert(uint8_t* rdram, RegisterContext* ctx);
// a0 list head, a1 node.
void puff_list_remove(uint8_t* rdram, RegisterContext* ctx);
// Reads the stream's three blocks of ROM data.
void class35_load_data(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
