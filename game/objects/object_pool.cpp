/*
 * Keeps game objects in a fixed pool of records and runs them through a table of class routines.
 * Records are chained by 16-bit indexes through one shared link field, so a record can be on the
 * free list, the new-record list or one class list, but not on two at once. objclass_register_all
 * has to run first, because it builds both the table and the free list. Allocation puts a record
 * on the new-record list, a merge around each update pass and before each draw pass moves it to
 * its class list, and freeing returns it to the free list. The contact functions query the cells
 * instead and send events to the objects found.
 */
#include "objects/object_pool.hpp"

#include <array>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// Ends a list. It can't be 0, because index 0 is the pool's first record.
constexpr int16_t kNone = -1;
// Serials count up from here, well clear of 0, which marks a free record.
constexpr uint32_t kFirstSerial = 1000;
constexpr uint32_t kRecyclableClasses = 8;  // classes below may recycle a record of a class 45-64
constexpr uint32_t kRecycleLowest = 45;
constexpr uint32_t kCollideMask = 0x401100;
constexpr uint32_t kHitSize = 36;
constexpr uint32_t kHitRoom = 32;
constexpr uint32_t kEventTouched = 2;
constexpr uint32_t kEventInArea = 3;
constexpr std::array<uint32_t, 5> kClassResets = {kClearBlock801AD128, kClass8WeightTotalInit, kClass28Init,
                                                  kClearWord80125AC0, kRadialEventReset};

// Objects of a class with 0 for update or draw stay listed but are passed over in that pass; with
// 0 for event, object_send_event returns false.
struct ClassRoutines {
    uint32_t update, event, draw;
};
// Class 0-64: update, event, draw (0 for none).
constexpr std::array<ClassRoutines, kObjClasses> kClassRoutines = {{
    {kClass0Update, 0, 0},
    {kClass1Update, kClass1Event, kClass1Draw},
    {0, kClass2Event, 0},
    {kClass3Update, kClass3Event, 0},
    {kClass4Update, kClass4Event, kClass4Draw},
    {kAiControllerUpdate, 0, 0},
    {kClass6Update, kClass6Event, kClass6Draw},
    {kClass7Update, kClass7Event, kClass7Draw},
    {kClass8Update, kClass8Event, kClass8Draw},
    {kClass9Update, 0, 0},
    {0, kFunc800D8758, kClass10Draw},
    {kClass11Update, kClass11Event, kClass11Draw},
    {kClass12Update, kClass12Event, kClass12Draw},
    {kClass13Update, 0, kClass13Draw},
    {0, kClass14Event, 0},
    {kClass15Update, kClass15Event, kClass15Draw},
    {kClass16Update, kClass16Event, kClass16Draw},
    {0, kClass17Event, 0},
    {kClass18Update, 0, kClass18Draw},
    {0, kClass19Event, 0},
    {0, 0, 0},
    {kClass21Update, kClass21Event, kClass21Draw},
    {0, kClass22Event, 0},
    {kClass23Update, 0, kClass23Draw},
    {0, kClass24Event, 0},
    {0, kClass24Event, kClass25Draw},
    {kClass26Update, kClass26Event, kClass26Draw},
    {kClass27Update, kClass27Event, kClass27Draw},
    {kClass28Update, kClass28Event, kClass28Draw},
    {kClass29Update, 0, 0},
    {0, kClass30Event, kClass30Draw},
    {kClass31Update, 0, kClass31Draw},
    {0, kClass22Event, kClass32Draw},
    {kClass33Update, kClass33Event, 0},
    {kClass34Update, kClass34Event, kClass34Draw},
    {kClass35Update, 0, kClass35Draw},
    {kClass36Update, 0, kClass36Draw},
    {kClass37Update, 0, kClass37Draw},
    {kClass38Update, 0, kClass38Draw},
    {kClass39Update, 0, 0},
    {kClass40Update, 0, 0},
    {kClass41Update, 0, kClass41Draw},
    {kClass42Update, 0, kClass42Draw},
    {kClass43Update, 0, kClass43Draw},
    {kClass44Update, 0, kClass44Draw},
    {kClass45Update, 0, 0},
    {kClass46Update, 0, 0},
    {kClass47Update, 0, kClass47Draw},
    {kClass48Update, kClass48Event, kClass48Draw},
    {kClass49Update, 0, kClass49Draw},
    {kClass50Update, 0, kClass50Draw},
    {kClass51Update, 0, kClass51Draw},
    {kClass52Update, 0, 0},
    {kClass53Update, 0, kClass53Draw},
    {kClass54Update, 0, 0},
    {kClass55Update, 0, kClass55Draw},
    {kClass56Update, 0, 0},
    {kClass57Update, 0, kClass57Draw},
    {kClass58Update, 0, kClass58Draw},
    {kClass59Update, 0, 0},
    {kClass60Update, 0, kClass60Draw},
    {kClass61Update, 0, 0},
    {kClass62Update, 0, 0},
    {kClass63Update, 0, kClass63Draw},
    {kClass64Update, 0, kClass64Draw},
}};

// The index must be checked against kNone first: -1 would give an address 68 bytes before the
// pool.
uint32_t record_at(int16_t index) { return kObjPool + kObjRecordSize * static_cast<uint32_t>(index); }
int16_t index_of(uint32_t record) { return static_cast<int16_t>((record - kObjPool) / kObjRecordSize); }
int16_t s16_at(const uint8_t* rdram, uint32_t address) { return kiln::reads16(rdram, address); }
void set_s16(uint8_t* rdram, uint32_t address, int16_t v) { kiln::write16(rdram, address, static_cast<uint16_t>(v)); }
uint32_t class_head(uint32_t c) { return kObjClassListHeads + 2 * c; }
// `which` is the byte offset of the routine within a 12-byte entry, so the draw routine of class
// 12 is at 12 * 12 + 8 = 152 from the table's start.
uint32_t routine(const uint8_t* rdram, uint32_t c, uint32_t which) {
    return kiln::read32(rdram, camera::kObjClassTable + 12 * c + which);
}

// The record goes to the front, so the last one freed is the next one handed out. Its old link is
// overwritten, so it must be off every other list by now.
void push_free(uint8_t* rdram, uint32_t record) {
    set_s16(rdram, record + obj::kNext, s16_at(rdram, kObjPoolFreeHead));
    set_s16(rdram, kObjPoolFreeHead, index_of(record));
}

// Unlinks the record from the list whose head is at `head`; false when it is not there.
bool unlink_from(uint8_t* rdram, uint32_t head, uint32_t record) {
    const int16_t target = index_of(record);
    // `link` is the address of the index that leads to the current record, first the list head and
    // then a record's kNext. Removing the first record and removing a later one are therefore the
    // same write.
    uint32_t link = head;
    // The longest possible list takes 1024 steps plus one to read its end mark, so this bound cuts
    // off nothing valid and still stops on a list that loops.
    for (uint32_t steps = 0; steps <= kObjRecords; ++steps) {
        const int16_t at = s16_at(rdram, link);
        if (at == kNone) return false;
        if (at == target) {
            set_s16(rdram, link, s16_at(rdram, record + obj::kNext));
            return true;
        }
        link = record_at(at) + obj::kNext;
    }
    return false;
}

// Records created since the last merge join the front of their class lists.
void merge(uint8_t* rdram) {
    // Each pass takes the front record off the new list and puts it at the front of its class
    // list, which reverses the order twice. Records A, B, C created in that order stand as C, B, A
    // on the new list and end as A, B, C ahead of the older ones.
    for (int16_t at = s16_at(rdram, kObjRunHead); at != kNone; at = s16_at(rdram, kObjRunHead)) {
        const uint32_t record = record_at(at);
        set_s16(rdram, kObjRunHead, s16_at(rdram, record + obj::kNext));
        const uint32_t head = class_head(kiln::read32(rdram, record + obj::kClass));
        set_s16(rdram, record + obj::kNext, s16_at(rdram, head));
        set_s16(rdram, head, at);
    }
}

// Event `code` to every object of the hit buffer whose class takes events.
void notify_hits(uint8_t* rdram, RegisterContext* ctx, uint32_t hits, uint32_t count, uint32_t code, uint32_t data) {
    // The count comes from the query, so it is also held to the 32 entries the caller's buffer has
    // room for. An object listed in two entries gets the event twice.
    for (uint32_t h = 0; h < count && h < kHitRoom; ++h) {
        // The first word of a hit entry is the object's record; 0 means the hit has no object to
        // tell.
        const uint32_t record = kiln::read32(rdram, hits + kHitSize * h);
        if (record == 0) continue;
        object_send_event(rdram, ctx, record, 0, code, data, 0);
    }
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void objpool_alloc(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20);
    // A class outside the table would be merged into a list head that does not exist.
    if (c >= kObjClasses) return kiln::ret_u32(ctx, 0);
    if (s16_at(rdram, kObjPoolFreeHead) == kNone) {
        // With the pool exhausted, classes 8 and up simply fail, while classes 0-7 may take the
        // place of an existing object.
        if (c >= kRecyclableClasses) return kiln::ret_u32(ctx, 0);
        // Searches from class 64 down to 45 and gives up one record, the first of the first list
        // that isn't empty. Records still waiting on the new list are not considered.
        for (uint32_t k = kObjClasses - 1; k >= kRecycleLowest; --k) {
            const int16_t first = s16_at(rdram, class_head(k));
            if (first == kNone) continue;
            call_at(rdram, ctx, kObjpoolFree, {record_at(first)});
            break;
        }
        // Still empty when classes 45-64 had no merged record to give up.
        if (s16_at(rdram, kObjPoolFreeHead) == kNone) return kiln::ret_u32(ctx, 0);
    }
    const int16_t i = s16_at(rdram, kObjPoolFreeHead);
    const uint32_t record = record_at(i);
    set_s16(rdram, kObjPoolFreeHead, s16_at(rdram, record + obj::kNext));
    const uint32_t serial = kiln::read32(rdram, kObjSerialCounter);
    kiln::write32(rdram, record + obj::kSerial, serial);
    kiln::write32(rdram, kObjSerialCounter, serial + 1);
    // The class must be set before the next merge, which uses it to choose the list. Class data is
    // not cleared here, so a reused record still holds its last owner's bytes and the caller has
    // to initialise what it needs.
    kiln::write32(rdram, record + obj::kClass, c);
    // Joining the new list rather than the class list keeps an update pass from running objects
    // created during that same pass.
    set_s16(rdram, record + obj::kNext, s16_at(rdram, kObjRunHead));
    set_s16(rdram, kObjRunHead, i);
    kiln::ret_u32(ctx, record);
}

[[gnu::noinline, gnu::noipa]] void objpool_free(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t c = kiln::read32(rdram, record + obj::kClass);
    // Looks in the class list first, then among the records not merged yet. A record found in
    // neither, such as one already freed, is left alone, so a second free can't put it on the free
    // list twice.
    const bool unlinked =
        (c < kObjClasses && unlink_from(rdram, class_head(c), record)) || unlink_from(rdram, kObjRunHead, record);
    if (!unlinked) return;
    kiln::write32(rdram, record + obj::kSerial, 0);
    push_free(rdram, record);
}

[[gnu::noinline, gnu::noipa]] void objpool_take_free(uint8_t* rdram, RegisterContext* ctx) {
    // The serial stays 0 and the class is not set, and objpool_free would not find this record on
    // any list it searches. It has to go back through objpool_release.
    const int16_t first = s16_at(rdram, kObjPoolFreeHead);
    if (first == kNone) return kiln::ret_u32(ctx, 0);
    set_s16(rdram, kObjPoolFreeHead, s16_at(rdram, record_at(first) + obj::kNext));
    kiln::ret_u32(ctx, record_at(first));
}

[[gnu::noinline, gnu::noipa]] void objpool_release(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    kiln::write32(rdram, record + obj::kSerial, 0);
    // Nothing is unlinked or checked here. Releasing a record that is already first on the free
    // list would link it to itself.
    push_free(rdram, record);
}

[[gnu::noinline, gnu::noipa]] void objpool_list_first(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t c = kiln::arg_u32(ctx, 1);
    int16_t next = kNone;
    // A record given here decides the result alone and the class is ignored. Read the next record
    // before freeing the current one, since freeing reuses the link.
    if (record != 0) {
        next = s16_at(rdram, record + obj::kNext);
    } else if (c < kObjClasses) {
        next = s16_at(rdram, class_head(c));
    }
    kiln::ret_u32(ctx, next == kNone ? 0 : record_at(next));
}

[[gnu::noinline, gnu::noipa]] void objpool_find_new_of_class(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t c = kiln::arg_u32(ctx, 1);
    // The search starts after the given record, so passing back each result walks through all
    // matches. It has to be done before a merge, after which the record's link leads along its
    // class list.
    int16_t at = record == 0 ? s16_at(rdram, kObjRunHead) : s16_at(rdram, record + obj::kNext);
    for (; at != kNone; at = s16_at(rdram, record_at(at) + obj::kNext)) {
        if (kiln::read32(rdram, record_at(at) + obj::kClass) == c) return kiln::ret_u32(ctx, record_at(at));
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void objpool_run_all(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t phase = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x30);
    // The word in this frame where an update routine leaves its outcome.
    const uint32_t result = frame.base() + 0x24;
    merge(rdram);
    for (uint32_t c = 0; c < kObjClasses; ++c) {
        if (routine(rdram, c, obj::kUpdate) == 0 ||
            kiln::read8(rdram, kObjPhaseEnable + phase * kObjClasses + c) == 0) {
            continue;
        }
        uint32_t link = class_head(c);
        for (int16_t at = s16_at(rdram, link); at != kNone; at = s16_at(rdram, link)) {
            const uint32_t record = record_at(at);
            // Cleared before each call, so a routine that writes no outcome keeps its object.
            kiln::write32(rdram, result, 0);
            call_at(rdram, ctx, routine(rdram, kiln::read32(rdram, record + obj::kClass), obj::kUpdate),
                    {record, result});
            const uint32_t outcome = kiln::read32(rdram, result);
            if (outcome == 0) {
                // The link is read after the routine has run, so a routine that leaves 0 must
                // leave its own record on the list.
                link = record + obj::kNext;
            } else if (outcome == 1) {
                // Outcome 1 removes the object. `link` stays where it is and now leads to the
                // following record. Any other non-zero outcome changes nothing here and reads the
                // same link again, which moves on only if the routine took the record off the list
                // itself.
                kiln::write32(rdram, record + obj::kSerial, 0);
                set_s16(rdram, link, s16_at(rdram, record + obj::kNext));
                push_free(rdram, record);
            }
        }
    }
    // Lets objects created by the updates be drawn in the draw pass that follows.
    merge(rdram);
}

[[gnu::noinline, gnu::noipa]] void objpool_draw_all(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    merge(rdram);
    for (uint32_t c = 0; c < kObjClasses; ++c) {
        if (routine(rdram, c, obj::kDraw) == 0) continue;
        // The next index is read after the draw routine returns, so drawing must not free or
        // relink the object.
        for (int16_t at = s16_at(rdram, class_head(c)); at != kNone; at = s16_at(rdram, record_at(at) + obj::kNext)) {
            const uint32_t record = record_at(at);
            // The hook gets nothing but the context, so the record is handed over in the first
            // argument register.
            ctx->r4 = kiln::sext32(record);
            hook_begin_object_id_scope(rdram, ctx);
            call_at(rdram, ctx, routine(rdram, kiln::read32(rdram, record + obj::kClass), obj::kDraw), {record});
            hook_end_object_id_scope(rdram, ctx);
        }
    }
}

[[gnu::noinline, gnu::noipa]] void objclass_register_all(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x20);
    call_at(rdram, ctx, kLibBlockClear, {camera::kObjClassTable, 12 * kObjClasses});
    // Clearing leaves every link at 0, which would mean record 0, so the links and heads are all
    // written below.
    call_at(rdram, ctx, kLibBlockClear, {kObjPool, kObjRecordSize * kObjRecords});
    for (uint32_t c = 0; c < kObjClasses; ++c) {
        kiln::write32(rdram, camera::kObjClassTable + 12 * c + obj::kUpdate, kClassRoutines[c].update);
        kiln::write32(rdram, camera::kObjClassTable + 12 * c + obj::kEvent, kClassRoutines[c].event);
        kiln::write32(rdram, camera::kObjClassTable + 12 * c + obj::kDraw, kClassRoutines[c].draw);
    }
    for (uint32_t i = 0; i < kObjRecords; ++i) {
        const uint32_t record = record_at(static_cast<int16_t>(i));
        kiln::write32(rdram, record + obj::kSerial, 0);
        // Chains the records in order, 0 to 1 and so on up to 1023, which gets the end mark.
        set_s16(rdram, record + obj::kNext, i + 1 < kObjRecords ? static_cast<int16_t>(i + 1) : kNone);
    }
    set_s16(rdram, kObjPoolFreeHead, 0);
    set_s16(rdram, kObjRunHead, kNone);
    for (uint32_t c = 0; c < kObjClasses; ++c) set_s16(rdram, class_head(c), kNone);
    kiln::write32(rdram, kObjSerialCounter, kFirstSerial);
    // Called last, when the table, pool and lists are ready for use.
    for (uint32_t reset : kClassResets) call_at(rdram, ctx, reset);
}

[[gnu::noinline, gnu::noipa]] void objpool_contains(uint8_t*, RegisterContext* ctx) {
    const uint32_t address = kiln::arg_u32(ctx, 0);
    // The end is exclusive, and an address in the middle of a record counts as inside too.
    kiln::ret_u32(ctx, address >= kObjPool && address < kObjPoolEnd ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void object_collide_notify(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t entity = kiln::arg_u32(ctx, 0) & 0xFFFF;
    kiln::StackFrame frame(ctx, 0x18 + kHitSize * kHitRoom + 8);
    const uint32_t hits = frame.base() + 0x18;
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t count = call_at_u32(rdram, ctx, kCellCollideQuery, {entity, kCollideMask, hits, 0, 0}) & 0xFFFF;
    notify_hits(rdram, ctx, hits, count, kEventTouched, 0);
}

[[gnu::noinline, gnu::noipa]] void object_collide_notify_2(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t kind = kiln::arg_u32(ctx, 0) & 0xFF;
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const auto half = static_cast<int16_t>(kiln::arg_u32(ctx, 2));
    const uint32_t passed_a = kiln::arg_u32(ctx, 3);
    // The stack arguments are read before the frame below is opened, because that moves the stack
    // pointer they are found from.
    const uint32_t passed_b = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t mask = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, 0x40 + kHitSize * kHitRoom + 0x18);
    const uint32_t hits = frame.base() + 0x40;
    // The event data follows the hit buffer: five words, within the 0x18 bytes reserved after it.
    const uint32_t event = hits + kHitSize * kHitRoom;
    auto coordinate = [&](uint32_t i) {
        const int32_t whole = kiln::trunc_w(kiln::readf32(rdram, position + 4 * i));
        // Drops the fraction, then keeps the low 16 bits with their sign: -1500.7 becomes -1500,
        // while 40000 would wrap to -25536.
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(whole)));
    };
    const auto r = static_cast<uint32_t>(static_cast<int32_t>(half));
    // With a half size of 400, each of the three axes runs from -400 to 400 around the position.
    const auto minus_r = static_cast<uint32_t>(-static_cast<int32_t>(half));
    const uint32_t created =
        call_at_u32(rdram, ctx, kCellEntityProbe,
                    {0, coordinate(0), coordinate(1), coordinate(2), minus_r, r, minus_r, r, minus_r, r, 0, 0, kind});
    // 0xFFFF means no entity was created, so there is nothing to query with and no event is sent.
    if ((created & 0xFFFF) == 0xFFFF) return;
    kiln::write16(rdram, kCellHeightTestFlag, 0);
    const uint32_t count = call_at_u32(rdram, ctx, kCellCollideQuery, {created & 0xFFFF, mask, hits, 0, 0}) & 0xFFFF;
    // The position is copied as raw words, so receivers get the exact floats and not the whole
    // numbers used for the query. The two passed values follow at +12 and +16.
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, event + 4 * i, kiln::read32(rdram, position + 4 * i));
    kiln::write32(rdram, event + 12, passed_a);
    kiln::write32(rdram, event + 16, passed_b);
    notify_hits(rdram, ctx, hits, count, kEventInArea, event);
}

[[gnu::noinline, gnu::noipa]] void object_pair_notify(uint8_t* rdram, RegisterContext* ctx) {
    // The first routine may change the argument registers, so they are kept for the second, which
    // runs only if the first answered 0.
    const gpr a[4] = {ctx->r4, ctx->r5, ctx->r6, ctx->r7};
    function_at(kClass34ReclaimCell)(rdram, ctx);
    if (static_cast<uint32_t>(ctx->r2) != 0) return kiln::ret_u32(ctx, 1);
    ctx->r4 = a[0];
    ctx->r5 = a[1];
    ctx->r6 = a[2];
    ctx->r7 = a[3];
    function_at(kTurretCellRelease)(rdram, ctx);
    kiln::ret_u32(ctx, static_cast<uint32_t>(ctx->r2) != 0 ? 1 : 0);
}

[[gnu::noinline, gnu::noipa]] void obj_sign_toggle(uint8_t* rdram, RegisterContext* ctx) {
    // A stored 1 becomes -1 and is returned as 255, and the next call gives 1 again. A stored 0
    // stays 0.
    const auto value = static_cast<uint8_t>(-kiln::reads8(rdram, kObjSignToggleByte));
    kiln::write8(rdram, kObjSignToggleByte, value);
    kiln::ret_u32(ctx, value);
}

}  // namespace game
