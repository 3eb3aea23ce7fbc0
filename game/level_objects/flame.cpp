/*
 * Runs a flame as a stream object that owns a list of short-lived puffs, newest first, taken from
 * a node pool that all streams share. The spawn prepares the pool and makes the first puff; after
 * that record_init_from asks for one more puff at a time, and the update's step moves the puffs,
 * retires an expired one and then emits the requested one. Moving a puff can also test for
 * collisions, whose outcome is kept in the stream and holds back the puffs beyond the obstacle.
 * When the last puff is gone the update reports the stream as finished. The draw stretches a quad
 * between each two neighbouring puffs.
 */
#include "level_objects/flame.hpp"

#include "game/routines.hpp"
#include "level_objects/burn_mark.hpp"
#include "level_objects/class21.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "system/shared_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace flame;

constexpr uint32_t kRomBlocks[3] = {0xB0102068, 0xB0102468, 0xB0102868};
constexpr uint32_t kRomTargets[3] = {0x803AA750, 0x803AAB50, 0x803AAF50};
constexpr uint32_t kRomBlockSize = 1024;
constexpr uint32_t kGroundEffect = 0x80116484;
constexpr uint32_t kAnswerTemplate = 0x80076E4C;
constexpr uint32_t kAnswerSize = 28;
constexpr uint32_t kWallMask = 0x64940B;
constexpr uint32_t kSecondMask = 0x800;
constexpr uint32_t kSecondGrowth = 50;
constexpr int32_t kDamage = 4;
// The two answers a struck object can give in the first word of the answer block that matter here:
// both hold the puffs back, and kAnswerWall can also leave a burn mark.
constexpr uint32_t kAnswerBlocked = 1;
constexpr uint32_t kAnswerWall = 4;
// Image constants of the puffs' motion: the speed base, the size base, the speed offset, the step
// scale and the sink per update.
constexpr uint32_t kSpeedBase = 0x80076E28;
constexpr uint32_t kSizeBase = 0x80076E2C;
constexpr uint32_t kSpeedOffset = 0x80076E30;
constexpr uint32_t kFlameStepScale = 0x80076E34;
constexpr uint32_t kSink = 0x80076E38;
// And of their drawing: the view radius scale, the roll's random range, offset and scale (double),
// the quads' unit.
constexpr uint32_t kViewRadius = 0x80076DA0;
constexpr uint32_t kRollRange = 0x80076DA4;
constexpr uint32_t kRollOffset = 0x80076DA8;
constexpr uint32_t kRollScale = 0x80076DB0;
constexpr uint32_t kQuadUnit = 0x80076DB8;
constexpr uint32_t kPuffLists = 0x80125968;  // 3 words
constexpr uint32_t kStateEnds = 0x801257D8;  // 2 words, 8 bytes apart
constexpr uint32_t kSetupList = 0x80125978;
constexpr uint32_t kTankEye = 0xA8;
// The creation block that the spawn builds for the first puff.
constexpr uint32_t kBlockOwner = 0x00;
constexpr uint32_t kBlockNozzle = 0x04;
constexpr uint32_t kBlockHeading = 0x10;
constexpr uint32_t kBlockArea = 0x14;
// Written as a 16-bit value but read as the single byte at + 1, which is its low byte in
// big-endian memory.
constexpr uint32_t kBlockLifetime = 0x16;
// Two words are stored here, yet class35_first_puff copies three, so the speed comes along as the
// third. kBlockSpeed has to stay directly behind the direction.
constexpr uint32_t kBlockDirection = 0x18;
constexpr uint32_t kBlockSpeed = 0x20;
constexpr uint32_t kBlockFlag = 0x24;
constexpr uint32_t kBlockTank = 0x28;

uint32_t node_at(uint32_t i) { return kNodeArea + kNodeSize * i; }
uint32_t stream_of(const uint8_t* rdram, uint32_t node) { return kiln::read32(rdram, node + kStream); }

// The counter is shared by all streams and wraps from 65535 to 0. class35_node_update looks at the
// low three bits, and 65536 is a multiple of 8, so the pattern of one in eight runs on across the
// wrap.
void next_serial(uint8_t* rdram, uint32_t node) {
    const uint16_t serial = kiln::read16(rdram, kPuffSerial);
    kiln::write16(rdram, node + kSerial, serial);
    kiln::write16(rdram, kPuffSerial, static_cast<uint16_t>(serial + 1));
}

// Sets what both kinds of new puff have in common. Heading, size and list links are left to the
// caller. The first puff gets no pitch at creation; its first update copies one from the stream's
// aim.
void fresh_puff(uint8_t* rdram, uint32_t node, uint32_t stream, uint32_t nozzle, uint8_t life) {
    copy_words(rdram, nozzle, node + kPosition, 12);
    kiln::write32(rdram, node + kCleared, 0);
    kiln::write8(rdram, node + kClearedByte, 0);
    kiln::write8(rdram, node + kLife, life);
    next_serial(rdram, node);
    kiln::write32(rdram, node + kStream, stream);
}

uint32_t tank_record(const uint8_t* rdram, uint32_t stream) {
    const uint32_t tank = kiln::read8(rdram, stream + kTank);
    return tank == flame::kNoTank ? 0 : tank_at(tank);
}

// The hit record of a contact and a fresh copy of the answer template, both on the caller's stack.
void build_hit(uint8_t* rdram, uint32_t stream, uint32_t node, uint32_t contact, uint32_t hit, uint32_t answer) {
    copy_words(rdram, contact + 8, hit, 12);
    kiln::write16(rdram, hit + 0x0C, kiln::read16(rdram, node + kHeading));
    kiln::write32(rdram, hit + 0x10, static_cast<uint32_t>(kDamage));
    kiln::write32(rdram, hit + 0x14, tank_record(rdram, stream));
    // Sign-extended from the 16 bits the stream keeps, so a flag of -1 given to the spawn reaches
    // the struck object as -1 again.
    kiln::write32(rdram, hit + 0x18, static_cast<uint32_t>(kiln::reads16(rdram, stream + kOwnerFlag)));
    kiln::write32(rdram, hit + 0x20, 0);
    // The receiver writes its reply over this block, so each hit needs a fresh copy;
    // class35_node_collide reads the first word back.
    copy_words(rdram, kAnswerTemplate, answer, kAnswerSize);
}

// Returns nonzero on a contact. The first word of the contact block is then the object struck, or
// 0 when it was no object, which the caller takes for a wall.
uint32_t segment_query(uint8_t* rdram, RegisterContext* ctx, uint32_t stream, uint32_t from, uint32_t to, uint32_t mask,
                       uint32_t growth, uint32_t contact) {
    kiln::write16(rdram, kCellHeightTestFlag, 1);
    return call_at_u32(
        rdram, ctx, kCellSegmentQuery,
        {from, to, mask, kiln::read8(rdram, stream + kArea), growth, kiln::read32(rdram, stream + kOwner), contact});
}

// The colours and shape of a puff's quad. The list field is the address of a word that holds the
// display list, not the list itself, and times is how often the same quad is queued.
struct PuffLook {
    uint32_t primitive, environment, list;
    uint32_t times;
};

// Chooses by remaining life, which counts down, so a puff passes through the looks from top to
// bottom. Lives 26 and 24 are matched exactly; 25 falls through to the third look. The lower
// bounds must stay in descending order. Lives 5 to 7 are queued twice, 1 to 4 once.
PuffLook look_of(uint32_t life) {
    if (life == 26) return {0x0666FF01, 0xC5DEFF04, kPuffLists, 1};
    if (life == 24) return {0x8F428F01, 0xE1D48004, kPuffLists, 1};
    if (life >= 12) return {0xE11E1E01, 0xFACA0003, kPuffLists + 4, 1};
    if (life >= 8) return {0x2D001E01, 0x5A1A1A03, kPuffLists + 4, 1};
    return {0x0C000001, 0x12081C01, kPuffLists + 8, life >= 5 ? 2u : 1u};
}

}  // namespace

// Pops the head of a free list and returns it with both links cleared, or returns 0 when the list
// is empty. The new head's back link is not touched, because free nodes are chained through kNext
// alone.
[[gnu::noinline, gnu::noipa]] void puff_pool_take(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t head = kiln::arg_u32(ctx, 0);
    const uint32_t node = kiln::read32(rdram, head);
    if (node != 0) {
        kiln::write32(rdram, head, kiln::read32(rdram, node + kNext));
        kiln::write32(rdram, node + kNext, 0);
        kiln::write32(rdram, node + kPrev, 0);
    }
    kiln::ret_u32(ctx, node);
}

// Puts a node at the front without setting the old head's back link. That is enough for the pool,
// but not for a stream's list, where puff_list_remove relies on kPrev; puffs enter that list
// through puff_list_insert.
[[gnu::noinline, gnu::noipa]] void puff_list_push(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t head = kiln::arg_u32(ctx, 0);
    const uint32_t node = kiln::arg_u32(ctx, 1);
    kiln::write32(rdram, node + kNext, kiln::read32(rdram, head));
    kiln::write32(rdram, node + kPrev, 0);
    kiln::write32(rdram, head, node);
}

// Inserts a node in front of another one. Passing 0 for that one makes the node the whole list and
// overwrites the head, so it is meant for an empty list. Both callers keep to this: the first puff
// enters an empty list, and the step passes the current newest, which is 0 exactly when there is
// none.
[[gnu::noinline, gnu::noipa]] void puff_list_insert(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t head = kiln::arg_u32(ctx, 0);
    const uint32_t node = kiln::arg_u32(ctx, 1);
    const uint32_t before = kiln::arg_u32(ctx, 2);
    if (before == 0) {
        kiln::write32(rdram, node + kNext, 0);
        kiln::write32(rdram, node + kPrev, 0);
        kiln::write32(rdram, head, node);
        return;
    }
    const uint32_t prev = kiln::read32(rdram, before + kPrev);
    kiln::write32(rdram, node + kNext, before);
    kiln::write32(rdram, node + kPrev, prev);
    if (prev != 0) kiln::write32(rdram, prev + kNext, node);
    kiln::write32(rdram, before + kPrev, node);
    // The head moves only when the node went in front of the first one.
    if (kiln::read32(rdram, head) == before) kiln::write32(rdram, head, node);
}

// Unlinks a node by joining its neighbours, or by moving the head when it has no predecessor. The
// node's own links stay as they were until the push into the pool rewrites them.
[[gnu::noinline, gnu::noipa]] void puff_list_remove(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t head = kiln::arg_u32(ctx, 0);
    const uint32_t node = kiln::arg_u32(ctx, 1);
    const uint32_t next = kiln::read32(rdram, node + kNext);
    const uint32_t prev = kiln::read32(rdram, node + kPrev);
    if (prev != 0) {
        kiln::write32(rdram, prev + kNext, next);
    } else {
        kiln::write32(rdram, head, next);
    }
    if (next != 0) kiln::write32(rdram, next + kPrev, prev);
}

[[gnu::noinline, gnu::noipa]] void class35_pool_init(uint8_t* rdram, RegisterContext* ctx) {
    (void)ctx;
    const uint32_t pool = kiln::arg_u32(ctx, 0);
    // The second word of the pool marks it as threaded. This runs at every spawn, and threading
    // again would hand out nodes that live streams still hold.
    if (kiln::read32(rdram, pool + 4) != 0) return;
    for (uint32_t i = 0; i < kNodes; ++i) kiln::write32(rdram, node_at(i) + kNext, i + 1 < kNodes ? node_at(i + 1) : 0);
    kiln::write32(rdram, pool, kNodeArea);
    kiln::write32(rdram, pool + 4, 1);
}

[[gnu::noinline, gnu::noipa]] void class35_load_data(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i = 0; i < 3; ++i) call_at(rdram, ctx, kRomDmaRead, {kRomBlocks[i], kRomTargets[i], kRomBlockSize});
}

[[gnu::noinline, gnu::noipa]] void class35_first_puff(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stream = kiln::arg_u32(ctx, 0);
    const uint32_t block = kiln::arg_u32(ctx, 1);
    // The owner data's first word points to the owner's record, whose own first word is its
    // serial. The serial is kept so that the step can tell later whether the record still belongs
    // to the same owner.
    const uint32_t owner = kiln::read32(rdram, kiln::read32(rdram, block + kBlockOwner));
    kiln::write32(rdram, stream + kOwner, owner);
    kiln::write32(rdram, stream + kOwnerSerial, kiln::read32(rdram, owner));
    kiln::write8(rdram, stream + kCount, 0);
    kiln::write16(rdram, stream + kEmit, 0);
    kiln::write32(rdram, stream + kNewest, 0);
    kiln::write8(rdram, stream + kLifetime, kiln::read8(rdram, block + kBlockLifetime + 1));
    copy_words(rdram, block + kBlockDirection, stream + kDirection, 12);
    kiln::write8(rdram, stream + kArea, kiln::read8(rdram, block + kBlockArea));
    kiln::write16(rdram, stream + kOwnerFlag, static_cast<uint16_t>(kiln::read32(rdram, block + kBlockFlag)));
    kiln::write8(rdram, stream + kTank, kiln::read8(rdram, block + kBlockTank));
    kiln::write8(rdram, stream + kBlockingLife, 0);
    const uint32_t node = call_at_u32(rdram, ctx, kPuffPoolTake, {kPool});
    // With the pool empty the stream still stands, with count and list head already 0, and a later
    // step can emit into it.
    if (node == 0) return;
    fresh_puff(rdram, node, stream, block + kBlockNozzle, kPuffLife);
    kiln::write16(rdram, node + kHeading, kiln::read16(rdram, block + kBlockHeading));
    // The start size goes through a whole-number conversion kept to its low byte.
    kiln::writef32(rdram, node + kSize, static_cast<float>(float_to_unsigned(kiln::readf32(rdram, kStartSize)) & 0xFF));
    kiln::write8(rdram, stream + kCount, 1);
    call_at(rdram, ctx, kPuffListInsert, {stream + kNewest, node, 0});
}

[[gnu::noinline, gnu::noipa]] void class35_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t nozzle = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t heading = kiln::arg_u32(ctx, 3) & 0xFFFF;
    const uint32_t direction = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t speed = kiln::stack_arg_u32(rdram, ctx, 5);
    const uint32_t owner_data = kiln::stack_arg_u32(rdram, ctx, 6);
    const uint32_t flag = kiln::stack_arg_u32(rdram, ctx, 7);
    const uint32_t tank = kiln::stack_arg_u32(rdram, ctx, 8) & 0xFF;
    // The stack arguments have been read by now, because they are found from the stack pointer,
    // which the frame moves.
    kiln::StackFrame frame(ctx, 0x60);
    const uint32_t block = frame.base() + 0x20;
    const uint32_t stream = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSpawnSize});
    if (stream == 0) return kiln::ret_u32(ctx, 0);
    call_at(rdram, ctx, kClass35LoadData);
    kiln::write32(rdram, block + kBlockOwner, owner_data);
    copy_words(rdram, nozzle, block + kBlockNozzle, 12);
    kiln::write16(rdram, block + kBlockHeading, static_cast<uint16_t>(heading));
    kiln::write8(rdram, block + kBlockArea, static_cast<uint8_t>(area));
    kiln::write16(rdram, block + kBlockLifetime, kPuffLife);
    copy_words(rdram, direction, block + kBlockDirection, 8);
    kiln::write32(rdram, block + kBlockSpeed, speed);
    kiln::write32(rdram, block + kBlockFlag, flag);
    kiln::write8(rdram, block + kBlockTank, static_cast<uint8_t>(tank));
    // The pool has to be threaded before class35_first_puff, which takes its node from it.
    call_at(rdram, ctx, kClass35PoolInit, {kPool});
    call_at(rdram, ctx, kClass35FirstPuff, {stream, block});
    // The young puffs' aim starts at the first puff's heading, level, not at a reused record's words.
    kiln::write16(rdram, stream + kAimHeading, static_cast<uint16_t>(heading));
    kiln::write16(rdram, stream + kAimPitch, 0);
    kiln::ret_u32(ctx, stream);
}

// Requests one puff and gives the stream its current nozzle, aim, direction and speed. The step
// clears the request, so a steady flame needs this call before each update. Puffs younger than 6
// updates follow the new aim too.
[[gnu::noinline, gnu::noipa]] void record_init_from(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stream = kiln::arg_u32(ctx, 0);
    kiln::write16(rdram, stream + kEmit, 1);
    copy_words(rdram, kiln::arg_u32(ctx, 1), stream + kNozzle, 12);
    kiln::write16(rdram, stream + kAimHeading, static_cast<uint16_t>(kiln::arg_u32(ctx, 2)));
    kiln::write16(rdram, stream + kAimPitch, static_cast<uint16_t>(kiln::arg_u32(ctx, 3)));
    copy_words(rdram, kiln::stack_arg_u32(rdram, ctx, 4), stream + kDirection, 8);
    kiln::write32(rdram, stream + kSpeed, kiln::stack_arg_u32(rdram, ctx, 5));
}

// Ages and moves one puff. Returns 1 when its life has run out, and the step then unlinks it, or 0
// while it lives.
[[gnu::noinline, gnu::noipa]] void class35_node_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stream = kiln::arg_u32(ctx, 0);
    const uint32_t node = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x38);
    // A listed puff has at least 1 life left here; a 0 would wrap to 255.
    const uint8_t life = static_cast<uint8_t>(kiln::read8(rdram, node + kLife) - 1);
    kiln::write8(rdram, node + kLife, life);
    if (life == 0) {
        // Five times out of six an expired puff leaves an effect straight below it, at height 0.
        if (random_word(rdram, ctx) % 6 != 0) {
            const uint32_t ground = frame.base() + 0x20;
            kiln::write32(rdram, ground, kiln::read32(rdram, node + kPosition));
            kiln::write32(rdram, ground + 4, kiln::read32(rdram, node + kPosition + 4));
            kiln::writef32(rdram, ground + 8, 0.0f);
            call_at(rdram, ctx, kEffectSpawn,
                    {ground, 0, kiln::read8(rdram, stream + kArea), kiln::f32_bits(1.0f), kGroundEffect, 0});
        }
        return kiln::ret_u32(ctx, 1);
    }
    const uint32_t age = kPuffLife - life;
    // The age is mapped onto a quarter turn of 16384, so w rises from near 0 toward 1: half the
    // life gives 8192, whose sine is 0.707. The size grows by w while the speed falls by the same
    // w.
    const float w = sin_of(rdram, ctx, age * 16384 / kPuffLife);
    kiln::writef32(rdram, node + kSize, kiln::readf32(rdram, kSizeBase) + w);
    const float v = kiln::readf32(rdram, kSpeedBase) - w + kiln::readf32(rdram, kSpeedOffset);
    // For its first five updates a puff is steered by the stream's aim, so the near part of the
    // flame turns with the nozzle. At age 6 it is scattered once, and from then on it keeps its
    // heading and pitch.
    if (age < 6) {
        kiln::write16(rdram, node + kHeading, kiln::read16(rdram, stream + kAimHeading));
        kiln::write16(rdram, node + kPitch, kiln::read16(rdram, stream + kAimPitch));
    } else if (age == 6) {
        const uint32_t r1 = random_word(rdram, ctx);
        const uint32_t r2 = random_word(rdram, ctx);
        // 0xF555 is -2731 in 16 bits and the masked word adds 0 to 5462, so the heading shifts by
        // at most 2731 either way, about 15 degrees.
        kiln::write16(rdram, node + kHeading,
                      static_cast<uint16_t>(kiln::read16(rdram, node + kHeading) + 0xF555 + (r1 & 0x1556)));
        // 0xF800 is -2048 and the mask leaves a single bit, so the pitch shifts by exactly -2048
        // or +2048, about 11 degrees, with nothing between.
        kiln::write16(rdram, node + kPitch,
                      static_cast<uint16_t>(kiln::read16(rdram, node + kPitch) + 0xF800 + (r2 & 0x1000)));
    }
    auto at = [&](uint32_t o) { return kiln::readf32(rdram, node + kPosition + o); };
    auto set = [&](uint32_t o, float value) { kiln::writef32(rdram, node + kPosition + o, value); };
    // Puffs with more life than the blocking mark are still short of the obstacle and move on; the
    // others stay in place and just sink. A mark of 0 blocks nothing, since a living puff has at
    // least 1.
    if (kiln::read8(rdram, stream + kBlockingLife) < life) {
        const uint32_t heading = kiln::read16(rdram, node + kHeading);
        const uint32_t pitch = kiln::read16(rdram, node + kPitch);
        const float d = v * kiln::readf32(rdram, kFlameStepScale);
        // Heading 0 points along the second axis and the pitch lifts the third: with both at 0, sh
        // and sp are 0 and the puff advances by d along the second axis alone.
        const float sh = sin_of(rdram, ctx, heading);
        const float cp = cos_of(rdram, ctx, pitch);
        const float sp = sin_of(rdram, ctx, pitch);
        const float ch = cos_of(rdram, ctx, heading);
        set(0, at(0) + d * sh * cp);
        set(8, at(8) + d * sp);
        set(4, at(4) + d * ch * cp);
        // On top of its own flight the puff drifts with the direction and speed last given to the
        // stream, scaled by the frame step.
        const float s = kiln::readf32(rdram, kFrameStep);
        const float speed = kiln::readf32(rdram, stream + kSpeed);
        set(0, at(0) + s * speed * kiln::readf32(rdram, stream + kDirection));
        set(4, at(4) + s * speed * kiln::readf32(rdram, stream + kDirection + 4));
    }
    set(8, at(8) - kiln::readf32(rdram, kSink));
    // One serial in eight, such as 4, 12 or 20, does the collision test, and it does so at each
    // update. The mark is cleared first, so it lasts only if the obstacle is found again.
    if ((kiln::read16(rdram, node + kSerial) & 7) == 4) {
        kiln::write8(rdram, stream + kBlockingLife, 0);
        call_at(rdram, ctx, kClass35NodeCollide, {node});
    }
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void class35_node_collide(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = kiln::arg_u32(ctx, 0);
    const uint32_t stream = stream_of(rdram, node);
    const uint32_t newest = kiln::read32(rdram, stream + kNewest);
    uint32_t start = stream + kNozzle;
    // While a puff is requested the segment runs from the nozzle to this puff. Otherwise it starts
    // at the newest puff, and if that is this one there is no segment to test. The newest cannot
    // be 0, as this puff is itself in the list.
    if (kiln::read16(rdram, stream + kEmit) == 0) {
        if (node == newest) return;
        start = newest + kPosition;
    }
    kiln::StackFrame frame(ctx, 0xA0);
    const uint32_t contact = frame.base() + 0x20;  // 0x20 bytes
    const uint32_t hit = frame.base() + 0x40;      // 0x24 bytes
    const uint32_t answer = frame.base() + 0x68;   // 28 bytes
    const uint32_t end = node + kPosition;
    const uint8_t life = kiln::read8(rdram, node + kLife);
    const uint32_t area = kiln::read8(rdram, stream + kArea);
    for (uint32_t o = 0; o < 0x20; o += 4) kiln::write32(rdram, contact + o, 0);
    if (segment_query(rdram, ctx, stream, start, end, kWallMask, 0, contact) != 0) {
        const uint32_t object = kiln::read32(rdram, contact);
        bool wall = object == 0;
        if (!wall) {
            build_hit(rdram, stream, node, contact, hit, answer);
            object_send_event(rdram, ctx, object, stream, 0, hit, answer);
            const uint32_t answered = kiln::read32(rdram, answer);
            if (answered == kAnswerBlocked) kiln::write8(rdram, stream + kBlockingLife, life);
            wall = answered == kAnswerWall;
        }
        if (wall) {
            // A wall, or an object that answers like one, holds back the puffs at or below this
            // life, and one time in five it also gets a burn mark.
            kiln::write8(rdram, stream + kBlockingLife, life);
            if (random_word(rdram, ctx) % 5 == 0) {
                ctx->f12.fl = kiln::readf32(rdram, contact + 0x18);
                uint32_t h = call_at_u32(rdram, ctx, kAcosAngle) & 0xFFFF;
                // The arc cosine covers half a turn; the sign of the other component picks the
                // side. A negative one turns 0x4000 into 0xC000.
                if (kiln::readf32(rdram, contact + 0x14) < 0.0f) h = (0u - h) & 0xFFFF;
                call_at(rdram, ctx, kClass63Spawn, {0, contact + 8, area, h});
            }
        }
    }
    // The block still holds the first query's contact and is cleared so that nothing of it is
    // taken for the second one's. This query uses another mask and a growth of 50. Its hits are
    // sent out too, but the answer is not looked at, so they neither block the flame nor leave a
    // mark.
    for (uint32_t o = 0; o < 0x20; o += 4) kiln::write32(rdram, contact + o, 0);
    if (segment_query(rdram, ctx, stream, start, end, kSecondMask, kSecondGrowth, contact) != 0) {
        const uint32_t object = kiln::read32(rdram, contact);
        if (object != 0) {
            build_hit(rdram, stream, node, contact, hit, answer);
            object_send_event(rdram, ctx, object, stream, 0, hit, answer);
        }
    }
}

// Returns 0 when the last puff has expired and the stream is finished, otherwise 1.
[[gnu::noinline, gnu::noipa]] void class35_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stream = kiln::arg_u32(ctx, 0);
    for (uint32_t node = kiln::read32(rdram, stream + kNewest); node != 0; node = kiln::read32(rdram, node + kNext)) {
        if (call_at_u32(rdram, ctx, kClass35NodeUpdate, {stream, node}) == 0) continue;
        call_at(rdram, ctx, kPuffListRemove, {stream + kNewest, node});
        call_at(rdram, ctx, kPuffListPush, {kPool, node});
        const uint8_t left = static_cast<uint8_t>(kiln::read8(rdram, stream + kCount) - 1);
        kiln::write8(rdram, stream + kCount, left);
        if (left == 0) {
            const uint32_t owner = kiln::read32(rdram, stream + kOwner);
            // The owner's velocity is cleared only if its record still carries the remembered
            // serial; a reused record belongs to something else.
            if (kiln::read32(rdram, owner) == kiln::read32(rdram, stream + kOwnerSerial))
                call_at(rdram, ctx, kObjectClearVelocity, {owner});
            return kiln::ret_u32(ctx, 0);
        }
        // The removed node's kNext now leads into the pool, so the walk must stop here. It skips
        // no other expired puff: all start with the same life and at most one is added per step,
        // so the one that runs out is the oldest, at the end of the list.
        break;
    }
    if (kiln::read16(rdram, stream + kEmit) != 0) {
        // Cleared only after the walk, because class35_node_collide reads the request to choose
        // where its segment starts. It is cleared even if the pool is empty, and that puff is then
        // simply left out.
        kiln::write16(rdram, stream + kEmit, 0);
        const uint32_t node = call_at_u32(rdram, ctx, kPuffPoolTake, {kPool});
        if (node != 0) {
            fresh_puff(rdram, node, stream, stream + kNozzle, kiln::read8(rdram, stream + kLifetime));
            kiln::write16(rdram, node + kHeading, kiln::read16(rdram, stream + kAimHeading));
            kiln::write16(rdram, node + kPitch, kiln::read16(rdram, stream + kAimPitch));
            kiln::write32(rdram, node + kSize, kiln::read32(rdram, kStartSize));
            call_at(rdram, ctx, kPuffListInsert, {stream + kNewest, node, kiln::read32(rdram, stream + kNewest)});
            kiln::write8(rdram, stream + kCount, static_cast<uint8_t>(kiln::read8(rdram, stream + kCount) + 1));
        }
    }
    kiln::ret_u32(ctx, 1);
}

// Writes 1 to the result when the stream is finished and otherwise leaves the word alone, so the
// caller has to provide its starting value.
[[gnu::noinline, gnu::noipa]] void class35_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stream = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    if (call_at_u32(rdram, ctx, kClass35Step, {stream}) == 0) kiln::write32(rdram, result, 1);
}

[[gnu::noinline, gnu::noipa]] void class35_draw(uint8_t* rdram, RegisterContext* ctx) {
    call_at(rdram, ctx, kClass35DrawPuffs, {kiln::arg_u32(ctx, 0)});
}

[[gnu::noinline, gnu::noipa]] void class35_draw_puffs(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t stream = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x98);
    const uint32_t matrix = frame.base() + 0x28;   // 68 bytes
    const uint32_t colours = frame.base() + 0x70;  // 2 commands
    const uint32_t area = kiln::read8(rdram, stream + kArea);
    const uint32_t counter = kiln::read32(rdram, kDrawCounter);
    // The counter goes up once per call, so successive calls alternate between the two words.
    const uint32_t state_end = kiln::read32(rdram, kStateEnds + 8 * (counter & 1));
    for (uint32_t puff = kiln::read32(rdram, stream + kNewest); puff != 0; puff = kiln::read32(rdram, puff + kNext)) {
        const float size = kiln::readf32(rdram, puff + kSize);
        const uint32_t views =
            visible_mask(rdram, ctx, kiln::readf32(rdram, puff + kPosition), kiln::readf32(rdram, puff + kPosition + 4),
                         size * kiln::readf32(rdram, kViewRadius), area);
        const uint32_t older = kiln::read32(rdram, puff + kNext);
        const uint32_t view_count = kiln::read8(rdram, game_sound::kViewCount);
        for (uint32_t v = 0; v < view_count; ++v) {
            // The oldest puff has no neighbour behind it and serves only as the far end of the
            // quad before it: four puffs give three quads, and a single puff draws nothing. The
            // size test is written so that a value that is not a number is rejected too.
            if ((views & (1u << v)) == 0 || older == 0 || !(size > 0.0f)) continue;
            // The roll is drawn anew for each quad, view and call, so the flame's pieces keep
            // changing their angle.
            const double roll = static_cast<double>(random_float(rdram, ctx, kiln::readf32(rdram, kRollRange)) -
                                                    kiln::readf32(rdram, kRollOffset)) *
                                kiln::readf64(rdram, kRollScale);
            // The word behind the 64 bytes of the matrix, which is why the buffer has 68, is
            // cleared before each build.
            kiln::write32(rdram, matrix + 0x40, 0);
            const uint32_t built = call_at_u32(rdram, ctx, kMtx4SegmentStrip,
                                               {tank_at(v) + kTankEye, puff + kPosition, older + kPosition,
                                                static_cast<uint32_t>(kiln::trunc_w(roll)) & 0xFFFF,
                                                kiln::f32_bits(size), kiln::read32(rdram, kQuadUnit), matrix});
            if (built == 0) continue;
            const PuffLook look = look_of(kiln::read8(rdram, puff + kLife));
            for (uint32_t n = 0; n < look.times; ++n) {
                // 0xFA sets the primitive colour and 0xFB the environment colour for the RDP. The
                // pair is copied into pool memory before queueing, because this stack buffer is
                // overwritten for the next quad.
                kiln::write32(rdram, colours, 0xFA000000);
                kiln::write32(rdram, colours + 4, look.primitive);
                kiln::write32(rdram, colours + 8, 0xFB000000);
                kiln::write32(rdram, colours + 12, look.environment);
                const uint32_t state = call_at_u32(rdram, ctx, kVtxpoolAllocCopy, {colours, 2, state_end});
                call_at(rdram, ctx, kModelQueueAdd,
                        {kiln::read32(rdram, look.list), state, kSetupList, 0, 0, matrix, 0, v, 1, 1});
            }
        }
    }
    kiln::write32(rdram, kDrawCounter, counter + 1);
}

}  // namespace game
