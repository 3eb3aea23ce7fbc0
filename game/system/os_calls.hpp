// Addresses of the N64 OS routines that game code calls, where the runtime's replacements stand in
// the function table. Game code calls them by address (calls.hpp), so a test's recording fake or a
// mod's replacement answers exactly where the console's code jumped.
#pragma once

#include <cstdint>

namespace game::os {

constexpr uint32_t kCreateMesgQueue = 0x80103830;    // a0 queue, a1 message array, a2 count
constexpr uint32_t kCreateThread = 0x80103860;       // a0 record, a1 id, a2 entry, a3 arg, sp+0x10 stack, +0x14 pri
constexpr uint32_t kContStartQuery = 0x801030B0;     // a0 queue
constexpr uint32_t kContGetQuery = 0x80103134;       // a0 status array
constexpr uint32_t kContStartReadData = 0x80103190;  // a0 queue
constexpr uint32_t kContGetReadData = 0x80103254;    // a0 pad records
constexpr uint32_t kContInit = 0x801033F0;           // a0 queue, a1 bit-pattern byte, a2 status array
constexpr uint32_t kGetTime = 0x801059D0;            // v0:v1 = 64-bit count
constexpr uint32_t kGetCount = 0x80105A60;
constexpr uint32_t kInitialize = 0x80105B10;
constexpr uint32_t kMotorStop = 0x80107F10;   // a0 pak record
constexpr uint32_t kMotorStart = 0x80108078;  // a0 pak record
constexpr uint32_t kMotorInit = 0x80108360;   // a0 queue, a1 pak record, a2 channel
constexpr uint32_t kCreatePiManager = 0x8010CFA0;
constexpr uint32_t kRecvMesg = 0x8010D880;  // a0 queue, a1 slot or 0, a2 1 = block; v0 = -1 when empty
constexpr uint32_t kRdpSetNextBuffer = 0x8010F5F0;
constexpr uint32_t kSendMesg = 0x8010F6D0;      // a0 queue, a1 message, a2 1 = block
constexpr uint32_t kSetEventMesg = 0x8010F820;  // a0 event, a1 queue, a2 message
constexpr uint32_t kSetIntMask = 0x8010F8F0;
constexpr uint32_t kSetThreadPri = 0x8010F9A0;  // a0 record (0 = caller), a1 priority
constexpr uint32_t kSpTaskLoad = 0x801101FC;
constexpr uint32_t kSpTaskStartGo = 0x8011038C;
constexpr uint32_t kSpTaskYield = 0x801104A0;
constexpr uint32_t kSpTaskYielded = 0x801104C0;
constexpr uint32_t kStartThread = 0x80110560;
constexpr uint32_t kViBlack = 0x80111330;
constexpr uint32_t kViGetCurrentFramebuffer = 0x801114E0;
constexpr uint32_t kViGetNextFramebuffer = 0x80111520;
constexpr uint32_t kCreateViManager = 0x80111560;
constexpr uint32_t kViSetEvent = 0x80111A10;
constexpr uint32_t kViSetMode = 0x80111A80;
constexpr uint32_t kViSwapBuffer = 0x80111CB0;
constexpr uint32_t kWritebackDCacheAll = 0x801120E0;

constexpr uint32_t kNoBlock = 0;
constexpr uint32_t kBlock = 1;

// OS event numbers of osSetEventMesg.
constexpr uint32_t kEventSi = 5;

}  // namespace game::os
