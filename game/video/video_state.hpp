// The game's video memory and its VideoState record: three framebuffers, the two graphics task
// records and buffer sets that alternate between frames, and the four framebuffer slots through which
// a frame passes from drawing to shown. The main thread builds frames and the scheduler thread starts
// and shows them; emulated threads run one at a time, so the record needs no lock, and every wait
// here polls a word and yields between polls.
#pragma once

#include <cstdint>

#include "boot/boot.hpp"
#include "kiln/recomp.hpp"
#include "world/world_records.hpp"

namespace game {

// Memory map.
constexpr uint32_t kFramebufferBase = 0x80000400;
constexpr uint32_t kFramebufferPixels = 76800;  // 320 x 240
constexpr uint32_t kFramebufferBytes = 2 * kFramebufferPixels;
constexpr uint32_t kYieldBuffer = 0x801287E0;
constexpr uint32_t kVideoState = 0x801293E0;
constexpr uint32_t kClearDepthFlag = 0x801294B8;  // byte
constexpr uint32_t kRspDramStack = 0x801294C0;
constexpr uint32_t kMatrixBuffers = 0x801298C0;    // 2 x 49152
constexpr uint32_t kSecondLists = 0x801418C0;      // 2 x 1024
constexpr uint32_t kMainListBuffers = 0x801420C0;  // 2 x 44768, as the image placed them
constexpr uint32_t kMainListSpacing = 44768;
constexpr uint32_t kTopLevelLists = 0x80157E80;  // 2 x 256
constexpr uint32_t kRdpOutput = 0x80158080;
constexpr uint32_t kRdpOutputEnd = 0x80168080;
constexpr uint32_t kStaticGfxBlock = kBssEnd;  // 1024 bytes from the cartridge, segment 1
constexpr uint32_t kStaticGfxBlockRom = 0xB00B7E30;
constexpr uint32_t kStaticGfxBlockSize = 1024;
constexpr uint32_t kDepthBuffer = kDecodeBuffer;

// Pointers in the game's data.
constexpr uint32_t kVideoStatePtr = 0x80114500;
constexpr uint32_t kFrameVideoStatePtr = 0x801144F8;
constexpr uint32_t kStaticGfxBlockPtr = 0x801146F0;
constexpr uint32_t kBootCode = 0x800F8DB0;

// VideoState fields.
namespace vs {
constexpr uint32_t kTaskRecords = 0x00;  // two GfxTaskRecords of 72 bytes
constexpr uint32_t kTaskRecordSize = 0x48;
constexpr uint32_t kBufferSets = 0x90;  // two GfxBufferSets of 16 bytes
constexpr uint32_t kBufferSetSize = 0x10;
constexpr uint32_t kSlot0 = 0xB6;  // slot n at kSlot0 - 2n: 0 shown, 1 to show, 2 rendering, 3 drawing
constexpr uint32_t kFramebufferSize = 0xB8;
constexpr uint32_t kFramebufferBaseField = 0xBC;
constexpr uint32_t kCurrentHalf = 0xC0;  // u16
constexpr uint32_t kPreparedTask = 0xC4;
constexpr uint32_t kMainPointer = 0xC8;
constexpr uint32_t kSecondPointer = 0xCC;
constexpr uint32_t kMatrixPointer = 0xD0;
}  // namespace vs

// GfxBufferSet fields.
namespace bufset {
constexpr uint32_t kTopLevel = 0x0;
constexpr uint32_t kMainList = 0x4;
constexpr uint32_t kSecondList = 0x8;
constexpr uint32_t kMatrices = 0xC;
}  // namespace bufset

// The framebuffer a graphics task draws into, after its 64-byte OSTask.
constexpr uint32_t kTaskFramebuffer = 0x40;

enum FramebufferSlot : uint32_t { kSlotShown = 0, kSlotToShow = 1, kSlotRendering = 2, kSlotDrawing = 3 };

// Clears the framebuffers, fills both task records and buffer sets and loads the static block.
void video_init(uint8_t* rdram, RegisterContext* ctx);
// a0 record address becomes VideoStatePtr.
void video_state_bind(uint8_t* rdram, RegisterContext* ctx);
// a0 index (s16); v0 = its framebuffer's address, 0 for -1.
void fb_index_address(uint8_t* rdram, RegisterContext* ctx);
// Waits until the drawing slot is free and a framebuffer is unused, then claims it for drawing.
void fb_claim_free(uint8_t* rdram, RegisterContext* ctx);
// v0 = the prepared task record (0 when none); clears it and flips the half.
void gfx_take_prepared_task(uint8_t* rdram, RegisterContext* ctx);
// a0 slot 0-3, a1 framebuffer address or 0.
void fb_slot_set(uint8_t* rdram, RegisterContext* ctx);
// a0 slot; v0 = its framebuffer address, 0 when empty or not a slot.
void fb_slot_get(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
