// Three pieces of the OS library that the image carries but nothing in this program reaches, since the
// runtime replaces their callers: the VI manager thread's body, a lock built on a one-message queue,
// and the conversion of a task to physical addresses. They stay callable by address and behave as the
// library did when reached that way (by a mod, say), on whichever game thread calls them.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kAccessLockEnabled = 0x80126EC0;
constexpr uint32_t kTaskCopy = 0x803B0510;  // 64 bytes
constexpr uint32_t kViCurrentContext = 0x80126F70;
constexpr uint32_t kViRetraceCountdown = 0x803B17A2;  // u16
constexpr uint32_t kViRetraceCount = 0x803B057C;
constexpr uint32_t kViRunningTime = 0x803B0570;  // u64
constexpr uint32_t kViPreviousCount = 0x803B0578;

// Takes the lock, creating its queue and token first while the enabled word is 0.
void lib_access_acquire(uint8_t* rdram, RegisterContext* ctx);
// Gives the token back without blocking.
void lib_access_release(uint8_t* rdram, RegisterContext* ctx);
// a0 OSTask; v0 = a static copy whose non-zero pointers (all but the boot microcode's) are physical.
void lib_task_to_physical(uint8_t* rdram, RegisterContext* ctx);
// a0 VI manager record; never returns.
void lib_vi_manager_thread(uint8_t* rdram, RegisterContext* ctx);
// v0 = the current VI context record.
void lib_vi_current_context(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
