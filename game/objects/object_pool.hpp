// The game object framework: one pool of 1024 records of 68 bytes, a free list, the list of records
// created since the last merge and one list per class, and the class table of update, event and draw
// routines through which the framework runs every object once per frame (update pass) and once per
// view (draw pass). Class routines belong to other modules and are called by address. Main thread
// only. Failures are results: an allocation that finds no record (or a class outside 0-64) returns 0.
//
// Record: +0x00 serial (0 while free), +0x04 class, +0x08 s16 next index (-1 at a list's end), then
// 58 bytes of the class's own data, never cleared by the framework.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "kiln/recomp.hpp"
#include "system/calls.hpp"
#include "views/cameras.hpp"

namespace game {

constexpr uint32_t kObjPoolFreeHead = 0x80224B50;    // s16
constexpr uint32_t kObjClassListHeads = 0x80224E68;  // 65 x s16
constexpr uint32_t kObjPool = 0x80224EF0;
constexpr uint32_t kObjPoolEnd = 0x80235EF0;
constexpr uint32_t kObjRunHead = kObjPoolEnd;  // s16
constexpr uint32_t kObjSerialCounter = 0x80114CB0;
constexpr uint32_t kObjPhaseEnable = 0x80114CB4;  // 65 bytes per phase
constexpr uint32_t kObjSignToggleByte = 0x80114E30;
constexpr uint32_t kObjRecordSize = 68;
constexpr uint32_t kObjRecords = 1024;
constexpr uint32_t kObjClasses = 65;

namespace obj {
constexpr uint32_t kSerial = 0x00;
constexpr uint32_t kClass = 0x04;
constexpr uint32_t kNext = 0x08;  // s16
constexpr uint32_t kUpdate = 0;   // class table entry fields
constexpr uint32_t kEvent = 4;
constexpr uint32_t kDraw = 8;
}  // namespace obj

// Sends event `code` to a record through its class's event slot (a0 record, a1 sender, a2 code, a3
// data, sp+0x10 answer); a class without an event routine takes nothing. True when it was sent.
inline bool object_send_event(uint8_t* rdram, RegisterContext* ctx, uint32_t record, uint32_t sender, uint32_t code,
                              uint32_t data, uint32_t answer) {
    const uint32_t event =
        kiln::read32(rdram, camera::kObjClassTable + 12 * kiln::read32(rdram, record + obj::kClass) + obj::kEvent);
    if (event == 0) return false;
    call_at(rdram, ctx, event, {record, sender, code, data, answer});
    return true;
}
// An event routine's reply into the sender's answer word; an answer address of 0 means the sender
// expects none.
inline void answer_word(uint8_t* rdram, uint32_t answer, uint32_t value) {
    if (answer != 0) kiln::write32(rdram, answer, value);
}

// a0 class; v0 the new record, or 0.
void objpool_alloc(uint8_t* rdram, RegisterContext* ctx);
// a0 record: back to the free list when it is in its class list or the new-record list.
void objpool_free(uint8_t* rdram, RegisterContext* ctx);
// v0 = a free record taken off the free list and linked nowhere, or 0.
void objpool_take_free(uint8_t* rdram, RegisterContext* ctx);
// a0 a record taken with objpool_take_free: back to the free list.
void objpool_release(uint8_t* rdram, RegisterContext* ctx);
// a0 0 and a1 class: the class list's first record; a0 a record: the one after it. v0 0 at the end.
void objpool_list_first(uint8_t* rdram, RegisterContext* ctx);
// a0 0 (from the new-record list's head) or a record, a1 class: v0 the next record of that class, or 0.
void objpool_find_new_of_class(uint8_t* rdram, RegisterContext* ctx);
// a0 phase: the update pass.
void objpool_run_all(uint8_t* rdram, RegisterContext* ctx);
// The draw pass.
void objpool_draw_all(uint8_t* rdram, RegisterContext* ctx);
// Resets the framework and fills the class table.
void objclass_register_all(uint8_t* rdram, RegisterContext* ctx);
// a0 address; v0 = 1 inside the pool.
void objpool_contains(uint8_t* rdram, RegisterContext* ctx);
// a0 cell entity: event 2 to every object it touches.
void object_collide_notify(uint8_t* rdram, RegisterContext* ctx);
// a0 kind, a1 position, a2 half size, a3 and sp+0x10 values passed on, sp+0x14 query mask: event 3
// to every object in the cube.
void object_collide_notify_2(uint8_t* rdram, RegisterContext* ctx);
// Arguments passed to the two contact routines; v0 = 1 when either answered non-zero.
void object_pair_notify(uint8_t* rdram, RegisterContext* ctx);
// v0 = the negated toggle byte, unsigned.
void obj_sign_toggle(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
