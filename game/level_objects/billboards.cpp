/*
 * Spawns, ages and draws short-lived billboards, along with an emitter that keeps spawning them at
 * one spot. Both are pool records stamped against the frame counter, and their updates ask to be
 * freed by writing 1 to the result word. Each billboard gets four random offset pairs at birth.
 * Every frame it is drawn, those pairs are applied to a fresh copy of the shared model's display
 * list, which is then queued for each view that can see it, turned by that view's own heading.
 */
#include "level_objects/billboards.hpp"

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/matrix.hpp"

namespace game {

namespace {

using namespace billboard;

constexpr uint32_t kTankCamera = 0xA8;  // tank record: the camera's ground point
constexpr float kVisibleRadius = 30.0f;
constexpr uint32_t kGVtx = 0x01;
constexpr uint32_t kGEndDl = 0xDF000000;
constexpr uint32_t kSetPrimColor = 0xFA000000;
constexpr uint32_t kSetEnvColor = 0xFB000000;
constexpr uint32_t kVertexSize = 16;

// Moves the three coordinates as raw words, so their float bits arrive unchanged.
void copy_position(uint8_t* rdram, uint32_t record, uint32_t position) {
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, record + kX + 4 * i, kiln::read32(rdram, position + 4 * i));
}

// The shared model: two words behind the pointer at kModelPointer.
uint32_t shared_model(const uint8_t* rdram) {
    return kiln::read32(rdram, kiln::read32(rdram, kiln::read32(rdram, kModelPointer)));
}

}  // namespace

// Starts an emitter and its first billboard together, so one appears at once whatever the rate. If
// the pool has no record for the emitter, the billboard is not spawned either.
[[gnu::noinline, gnu::noipa]] void class47_spawn_group(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    const uint32_t rate = kiln::arg_u32(ctx, 2);
    const uint32_t duration = kiln::arg_u32(ctx, 3);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t emitter = call_at_u32(rdram, ctx, kObjpoolAlloc, {kEmitterClass, kEmitterSize});
    if (emitter == 0) return;
    copy_position(rdram, emitter, position);
    kiln::write8(rdram, emitter + kArea, static_cast<uint8_t>(area));
    kiln::write32(rdram, emitter + kRate, rate);
    // In an emitter the stamp is the last frame on which it emits; in a billboard the same field
    // holds the frame of its birth.
    kiln::write32(rdram, emitter + kStamp, kiln::read32(rdram, kFrameCounter) + duration);
    call_at(rdram, ctx, kClass47Spawn, {position, area});
}

[[gnu::noinline, gnu::noipa]] void class47_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t position = kiln::arg_u32(ctx, 0);
    const uint32_t area = kiln::arg_u32(ctx, 1) & 0xFF;
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t record = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    if (record == 0) return;
    copy_position(rdram, record, position);
    kiln::write8(rdram, record + kArea, static_cast<uint8_t>(area));
    kiln::write32(rdram, record + kStamp, kiln::read32(rdram, kFrameCounter));
    for (uint32_t p = 0; p < 4; ++p) {
        // The offsets run from -50 to 49 across and from -10 to 9 in height. Both ranges fit a
        // signed byte, which is how the drawing code reads them back: -50 is stored as 0xCE.
        const uint32_t dx = call_at_u32(rdram, ctx, kRandomU32) % 100;
        kiln::write8(rdram, record + kOffsets + 2 * p, static_cast<uint8_t>(static_cast<int32_t>(dx) - 50));
        const uint32_t dy = call_at_u32(rdram, ctx, kRandomU32) % 20;
        kiln::write8(rdram, record + kOffsets + 2 * p + 1, static_cast<uint8_t>(static_cast<int32_t>(dy) - 10));
    }
}

[[gnu::noinline, gnu::noipa]] void class61_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    // The comparison is strict, so the emitter still emits on the stamped frame and asks to be
    // freed on the next one, without emitting again.
    if (kiln::reads32(rdram, kFrameCounter) > kiln::reads32(rdram, record + kStamp)) {
        kiln::write32(rdram, result, 1);
        return;
    }
    const float rate = kiln::readf32(rdram, record + kRate);
    const float range = kiln::readf32(rdram, kRateScale);
    // A draw below the range always passes a rate at or above it: then the loop emits once per whole
    // range the rate holds, where it would otherwise never end.
    const bool bounded = rate >= range;
    // More emissions than the pool has records could never all exist.
    const int32_t most = bounded ? std::min(kiln::trunc_w(rate / range), static_cast<int32_t>(kObjRecords)) : 0;
    // Below the range, the first draw that reaches the rate ends this frame's emission, so the
    // count varies and may be 0. At or above it the count is capped: a rate of 250 with a range of
    // 100 emits 2.
    for (int32_t emitted = 0; !bounded || emitted < most; ++emitted) {
        // The argument is loaded again on each pass because the calls in the loop share this
        // register context and may change f12.
        ctx->f12.fl = range;
        call_at(rdram, ctx, kRandomFloat);
        // Negating the comparison makes a NaN rate or draw end the loop as well.
        if (!(rate > ctx->f0.fl)) break;
        call_at(rdram, ctx, kClass47Spawn, {record + kX, kiln::read8(rdram, record + kArea)});
    }
}

[[gnu::noinline, gnu::noipa]] void class47_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    // Unsigned subtraction keeps the age right when the frame counter wraps: counter 2 minus stamp
    // 0xFFFFFFFE is 4.
    const uint32_t age = kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kStamp);
    if (static_cast<int32_t>(age) >= kLifetime) kiln::write32(rdram, result, 1);
}

// Copies a display list together with its vertices into the vertex pool, shifts the marked
// vertices and returns the copy's address, or 0 when the pool is full. The source is only read, so
// billboards sharing the model can each have their own shape.
[[gnu::noinline, gnu::noipa]] void billboard_jitter_copy(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    const uint32_t pairs = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t size = call_at_u32(rdram, ctx, kDlMaxVertexExtent, {list});
    // The extent is in bytes and a display list command takes 8, so the pool is asked for whole
    // commands.
    const uint32_t entries = size / 8;
    const uint32_t copy = call_at_u32(rdram, ctx, kVtxpoolAlloc, {entries});
    if (copy == 0) return kiln::ret_u32(ctx, 0);
    // The copy holds `entries` commands; a list whose end lies past its vertices stops there.
    for (uint32_t at = 0; at < entries; ++at) {
        const uint32_t from = list + 8 * at;
        const uint32_t w0 = kiln::read32(rdram, from);
        uint32_t w1 = kiln::read32(rdram, from + 4);
        if ((w0 >> 24) == kGVtx) {
            const uint32_t old_vertices = w1;
            // Keeps the vertices at the same distance from the start of the list: data at list +
            // 0x100 moves to copy + 0x100. This relies on the vertices lying in the same block as
            // the commands.
            w1 = w1 - list + copy;
            // The vertex count sits in bits 12 to 19 of the command: 0x01004008 loads 4 vertices.
            const uint32_t count = (w0 >> 12) & 0xFF;
            for (uint32_t v = 0; v < count; ++v) {
                const uint32_t src = old_vertices + kVertexSize * v;
                const uint32_t dst = w1 + kVertexSize * v;
                for (uint32_t o = 0; o < kVertexSize; o += 4)
                    kiln::write32(rdram, dst + o, kiln::read32(rdram, src + o));
                // The vertex's y doubles as a marker: 1 to 4 times kMarkerStep selects pair 0 to
                // 3, and other values leave the vertex as copied. At three steps it is pair 2,
                // bytes 4 and 5. As y is read just after the copy from the source, a vertex loaded
                // by two commands is not shifted twice.
                const int16_t y = kiln::reads16(rdram, dst + 2);
                if (y <= 0 || y % kMarkerStep != 0 || y / kMarkerStep > 4) continue;
                const uint32_t pair = pairs + 2 * static_cast<uint32_t>(y / kMarkerStep - 1);
                const auto dx = static_cast<int8_t>(kiln::read8(rdram, pair));
                const auto dy = static_cast<int8_t>(kiln::read8(rdram, pair + 1));
                kiln::write16(rdram, dst, static_cast<uint16_t>(kiln::reads16(rdram, dst) + dx * kOffsetScale));
                kiln::write16(rdram, dst + 2, static_cast<uint16_t>(y + dy * kOffsetScale));
            }
        }
        kiln::write32(rdram, copy + 8 * at, w0);
        kiln::write32(rdram, copy + 8 * at + 4, w1);
        // Tested after the write, so the end command is in the copy too.
        if (w0 == kGEndDl) break;
    }
    kiln::ret_u32(ctx, copy);
}

// Draws the billboard in the views that see it. The colours and the jittered list are built once
// and shared between views; the matrix is rebuilt for each, as it depends on where that view's
// camera stands.
[[gnu::noinline, gnu::noipa]] void class47_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    // The frame's first 0x40 bytes are left for outgoing arguments. Above them come the two 8-byte
    // colour commands, then the matrix record.
    kiln::StackFrame frame(ctx, 0x40 + 16 + kMatrixRecordSize + 4);
    const uint32_t commands = frame.base() + 0x40;
    const uint32_t matrix = commands + 16;
    const uint32_t area = kiln::read8(rdram, record + kArea);
    // Floats in the first two arguments travel in f12 and f14, so their integer slots are passed
    // as 0. The radius is third and goes as raw bits.
    ctx->f12.fl = kiln::readf32(rdram, record + kX);
    ctx->f14.fl = kiln::readf32(rdram, record + kY);
    const uint32_t mask = call_at_u32(rdram, ctx, kViewsVisibleMask, {0, 0, kiln::f32_bits(kVisibleRadius), area});
    if (mask == 0) return;
    const uint32_t age = kiln::read32(rdram, kFrameCounter) - kiln::read32(rdram, record + kStamp);
    // Fades from 255 at age 0. The mask wraps instead of clamping, so kAlphaStep times the oldest
    // age drawn must stay within 255; past that the billboard would jump back to nearly opaque.
    // Change the step and kLifetime together.
    const uint32_t alpha = (255 - kAlphaStep * age) & 0xFF;
    kiln::write32(rdram, commands, kSetPrimColor);
    // The primitive colour stays blue while its alpha fades. The environment colour starts at
    // 0xFFFFFF00, white, and loses red and green as alpha falls, ending at blue.
    kiln::write32(rdram, commands + 4, 0x0000FF00 | alpha);
    kiln::write32(rdram, commands + 8, kSetEnvColor);
    kiln::write32(rdram, commands + 12, alpha << 24 | alpha << 16 | 0xFF00);
    const uint32_t model = shared_model(rdram);
    const uint32_t copy =
        call_at_u32(rdram, ctx, kBillboardJitterCopy, {kiln::read32(rdram, model + 8), record + kOffsets});
    // A full vertex pool leaves nothing to branch to: the billboard is not drawn this frame.
    if (copy == 0) return;
    // Puts the two colour commands in front of the jittered copy, so they take effect before its
    // vertices are drawn.
    const uint32_t list = call_at_u32(rdram, ctx, kVtxpoolAllocCopy, {commands, 2, copy});
    const uint32_t views = kiln::read8(rdram, game_sound::kViewCount);
    for (uint32_t i = 0; i < views; ++i) {
        // Bit i of the mask stands for view i, the same index that selects the tank record and is
        // passed to the draw queue.
        if ((mask & (1u << i)) == 0) continue;
        const uint32_t heading =
            call_at_u32(rdram, ctx, kPointHeading, {kTankTable + kTankSize * i + kTankCamera, record + kX}) & 0xFFFF;
        call_at(rdram, ctx, kMtx4Identity, {matrix});
        // The position is passed as x, z, y, so the record's third coordinate comes before its
        // second.
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {matrix, kiln::read32(rdram, record + kX), kiln::read32(rdram, record + kZ),
                 kiln::read32(rdram, record + kY), heading});
        // The draw queue converts the matrix only while the record's word after it is 0: what the
        // stack held there, or the last view's converted copy, would be drawn as this view's matrix.
        kiln::write32(rdram, matrix + 0x40, 0);
        call_at(rdram, ctx, kModelQueueAdd,
                {kiln::read32(rdram, model), list, kiln::read32(rdram, model + 4), 0, 0, matrix, 0, i, 1, 1});
    }
}

}  // namespace game
