// The OS library routines that lie among the audio library in the game image: the exception entry and
// handler, thread destruction, the status-register read and the disk drive's interrupt path. Nothing in
// the game calls them (the OS emulation takes the place of exceptions, interrupts and the scheduler);
// they are table entries so that a call by address behaves as the library's code did. Game threads only.
//
// The thread routines move threads through the host's thread-list hooks. The disk interrupt has no drive
// behind it: it leaves out the drive's and the PI's registers, and only posts the PI event and updates
// the interrupt mask. Records are trusted, except that the routines never follow a null thread or list
// and never post into a queue without capacity.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace os_globals {
constexpr uint32_t kRunQueue = 0x80126EE8;       // the library's list of ready threads (the OS emulation keeps its own)
constexpr uint32_t kActiveThreads = 0x80126EEC;  // every live thread, linked through +0x0C
constexpr uint32_t kRunningThread = 0x80126EF0;
constexpr uint32_t kInterruptMask = 0x80126E60;
constexpr uint32_t kPiEvent = 0x803B04B0;  // event table entry 8: {queue, message}
// Interrupt-mask bits that the disk interrupt turns back on once the PI event is posted.
constexpr uint32_t kDiskInterruptMaskBits = 0x100401;
}  // namespace os_globals

namespace os_thread {
constexpr uint32_t kQueue = 0x08;       // u32: the list the thread waits in
constexpr uint32_t kActiveNext = 0x0C;  // u32: next live thread
constexpr uint32_t kState = 0x10;       // u16
constexpr uint16_t kStateStopped = 1;   // waits in no list
}  // namespace os_thread

namespace os_queue {
constexpr uint32_t kReceivers = 0x00;  // u32: list of threads waiting to receive
constexpr uint32_t kValid = 0x08;      // s32: messages held
constexpr uint32_t kFirst = 0x0C;      // s32: index of the oldest message
constexpr uint32_t kCapacity = 0x10;   // s32
constexpr uint32_t kMessages = 0x14;   // u32: array of capacity words
}  // namespace os_queue

// k0 = the handler's address, then the handler.
void lib_os_exception_entry(uint8_t* rdram, RegisterContext* ctx);
// Does nothing: the OS emulation handles what the console's exceptions did.
void lib_os_exception_handler(uint8_t* rdram, RegisterContext* ctx);
// Destroys the calling thread.
void lib_os_thread_exit(uint8_t* rdram, RegisterContext* ctx);
// a0 = thread, 0 = the running thread: out of its wait list and the live list; the CPU passes on when it
// was the running one.
void lib_os_destroy_thread(uint8_t* rdram, RegisterContext* ctx);
// v0 = the status register, sign-extended.
void lib_os_get_status(uint8_t* rdram, RegisterContext* ctx);
void lib_os_disk_interrupt(uint8_t* rdram, RegisterContext* ctx);
// Adds the PI event's message to its queue unless the queue is unset or full, and readies the first
// thread waiting to receive on the emulated OS's run queue; that thread runs at once when it outranks
// the caller.
void lib_os_post_pi_event(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
