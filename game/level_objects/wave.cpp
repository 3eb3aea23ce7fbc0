/*
 * Bends model vertices into a travelling sine wave described by a record of direction, phase,
 * wavelength and amplitude. One helper displaces a single vertex; it is run either over a plain
 * array or over the vertex loads found while copying a display list. Each of the two paths reads
 * its own scale constant. A last routine starts a class 29 object from a model word, apart from
 * the wave.
 */
#include "level_objects/wave.hpp"

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/conversions.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace wave;

constexpr uint32_t kVertexSize = 16;
constexpr uint32_t kGVtx = 0x01;
constexpr uint32_t kGEndDl = 0xDF000000;

// Copies one vertex whole, then lifts or lowers its second coordinate by the wave at its place.
void displace(uint8_t* rdram, RegisterContext* ctx, uint32_t from, uint32_t to, uint32_t record, float scale) {
    copy_words(rdram, from, to, kVertexSize);
    const uint32_t direction = kiln::read16(rdram, record + kDirection);
    const float x = static_cast<float>(kiln::reads16(rdram, from + 0));
    const float z = static_cast<float>(kiln::reads16(rdram, from + 4));
    const float s = sin_of(rdram, ctx, direction);
    const float c = cos_of(rdram, ctx, direction);
    // Projects the place on the wave's direction, so points on a line across it get the same lift.
    // With direction 0 the sine is 0 and the cosine 1, and only the third coordinate counts. One
    // wavelength of distance advances the angle by scale.
    const float p =
        (kiln::readf32(rdram, record + kPhase) + x * s + z * c) / kiln::readf32(rdram, record + kWavelength) * scale;
    const float lift = kiln::readf32(rdram, record + kAmplitude) * sin_of(rdram, ctx, float_to_unsigned(p) & 0xFFFF);
    // The sum wraps as the console's add does: a lift beyond the integers (a wave record's amplitude
    // of NaN or past 2^31) converts to 0x7FFFFFFF, and only the low half is stored.
    const uint32_t y =
        static_cast<uint32_t>(kiln::reads16(rdram, from + 2)) + static_cast<uint32_t>(kiln::trunc_w(lift));
    kiln::write16(rdram, to + 2, static_cast<uint16_t>(y));
}

}  // namespace

// A count of zero or less does nothing.
[[gnu::noinline, gnu::noipa]] void wave_displace_vertices(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t from = kiln::arg_u32(ctx, 0);
    const uint32_t to = kiln::arg_u32(ctx, 1);
    const int32_t count = kiln::arg_s32(ctx, 2);
    const uint32_t record = kiln::arg_u32(ctx, 3);
    const float scale = kiln::readf32(rdram, kVerticesScale);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t o = kVertexSize * static_cast<uint32_t>(i);
        displace(rdram, ctx, from + o, to + o, record, scale);
    }
}

[[gnu::noinline, gnu::noipa]] void wave_copy_display_list(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    const uint32_t record = kiln::arg_u32(ctx, 1);
    const uint32_t bytes = call_at_u32(rdram, ctx, kDlMaxVertexExtent, {list});
    // The pool is asked in units of 8 bytes. The extent has to cover the vertices as well as the
    // commands, since both keep their offsets in the copy.
    const uint32_t copy = call_at_u32(rdram, ctx, kVtxpoolAlloc, {bytes / 8});
    if (copy == 0) return kiln::ret_u32(ctx, 0);
    const float scale = kiln::readf32(rdram, kListScale);
    for (uint32_t o = 0;; o += 8) {
        const uint32_t w0 = kiln::read32(rdram, list + o);
        uint32_t w1 = kiln::read32(rdram, list + o + 4);
        if (w0 >> 24 == kGVtx) {
            const uint32_t source = w1;
            // Keeps the offset from the list's start: list 0x1000, vertices 0x1100 and copy 0x5000
            // give 0x5100. Displacing from the source means that vertices loaded twice are not
            // lifted twice.
            w1 = source - list + copy;
            // Bits 12 to 19 hold the count: 0x01004008 loads 4 vertices.
            const uint32_t count = (w0 >> 12) & 0xFF;
            for (uint32_t v = 0; v < count; ++v)
                displace(rdram, ctx, source + kVertexSize * v, w1 + kVertexSize * v, record, scale);
        }
        kiln::write32(rdram, copy + o, w0);
        kiln::write32(rdram, copy + o + 4, w1);
        // Tested after the write, so the copy gets its own end command. This is the only way out
        // of the loop, and the list must contain it.
        if (w0 == kGEndDl) break;
    }
    kiln::ret_u32(ctx, copy);
}

[[gnu::noinline, gnu::noipa]] void class29_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::read32(rdram, hit_mark::kModelWord);
    if (model == 0) return;
    // Passes the word found two reads beyond the model pointer.
    call_at(rdram, ctx, kClass29Spawn, {kiln::read32(rdram, kiln::read32(rdram, model))});
}

}  // namespace game
