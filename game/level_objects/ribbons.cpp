/*
 * Builds display lists for ribbons. The builder reserves one block for commands and vertices,
 * blends a colour for each ring and has the ring routine transform the cross-section with a matrix
 * from the ring buffer. Each vertex also widens a ground rectangle shared by all rings. The
 * commands are written only if the view test accepts that rectangle, so the vertices have to come
 * first; the list is then queued for each view that sees it. The offset ring routine and the
 * colour blend lie outside this path but use the same vertex and division helpers.
 */
#include "level_objects/ribbons.hpp"

#include <array>

#include "game/routines.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/matrix.hpp"
#include "system/memory.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace ribbon;

// Byte offsets in a ground rectangle of four signed 16-bit values, both minimums before both
// maximums.
constexpr uint32_t kRectMinX = 0;
constexpr uint32_t kRectMinZ = 2;
constexpr uint32_t kRectMaxX = 4;
constexpr uint32_t kRectMaxZ = 6;
constexpr uint32_t kColourOffset = 0x0C;
constexpr uint32_t kGVtx = 0x01000000;
constexpr uint32_t kGTri1 = 0x05000000;
constexpr uint32_t kGSetPrimColor = 0xFA000000;
constexpr uint32_t kGEndDl = 0xDF000000;

// MIPS signed division: a zero divisor leaves the quotient the hardware gives (-1 or 1), never a trap.
int32_t div_s32(int32_t n, int32_t d) {
    if (d == 0) return n >= 0 ? -1 : 1;
    // The quotient 2^31 does not fit in 32 bits and the division is undefined in C++, so the
    // wrapped result is returned.
    if (n == INT32_MIN && d == -1) return n;
    return n / d;
}
// The remainder takes the sign of n, and a zero divisor gives back n.
int32_t rem_s32(int32_t n, int32_t d) {
    if (d == 0) return n;
    if (n == INT32_MIN && d == -1) return 0;
    return n % d;
}

// Each bound is tested by itself, without else branches: in an empty rectangle the minimums lie
// above the maximums, so the first vertex has to set both. Vertex (7, 25) makes it 7, 25, 7, 25.
void widen(uint8_t* rdram, uint32_t rect, int16_t x, int16_t z) {
    auto s16 = [&](uint32_t o) { return static_cast<int16_t>(kiln::read16(rdram, rect + o)); };
    if (x > s16(kRectMaxX)) kiln::write16(rdram, rect + kRectMaxX, static_cast<uint16_t>(x));
    if (x < s16(kRectMinX)) kiln::write16(rdram, rect + kRectMinX, static_cast<uint16_t>(x));
    if (z > s16(kRectMaxZ)) kiln::write16(rdram, rect + kRectMaxZ, static_cast<uint16_t>(z));
    if (z < s16(kRectMinZ)) kiln::write16(rdram, rect + kRectMinZ, static_cast<uint16_t>(z));
}

// Coordinates keep their low 16 bits, and the rectangle is widened with the same shortened values,
// so it bounds the vertices as stored. Bytes 8 to 11 of the vertex are left as they were.
void put_vertex(uint8_t* rdram, uint32_t out, int32_t x, int32_t y, int32_t z, uint32_t colour, uint32_t rect) {
    kiln::write16(rdram, out + 0, static_cast<uint16_t>(x));
    kiln::write16(rdram, out + 2, static_cast<uint16_t>(y));
    kiln::write16(rdram, out + 4, static_cast<uint16_t>(z));
    kiln::write16(rdram, out + 6, 0);
    for (uint32_t c = 0; c < 4; ++c) kiln::write8(rdram, out + kColourOffset + c, kiln::read8(rdram, colour + c));
    widen(rdram, rect, static_cast<int16_t>(x), static_cast<int16_t>(z));
}

// The first word of a G_VTX loading P vertices into the slots of ring 0 (slots 0..P-1) or ring 1.
uint32_t vtx_word(uint32_t points, bool second_slots) {
    // The low byte is twice the number of the slot after the last one loaded. With P = 2, ring 0
    // ends before slot 2 and gives 4; ring 1 ends before slot 4 and gives 8.
    const uint32_t end = second_slots ? (points * 4) & 0xFF : (points & 0x7F) * 2;
    return kGVtx | (points & 0xFF) << 12 | end;
}

}  // namespace

// Transforms each point into a scratch point in the frame and stores it as a vertex. The
// transformed point holds x, ground, height, but a vertex holds x, height, ground, hence the swap.
// Fractions are cut towards zero. A count of zero or less writes nothing.
[[gnu::noinline, gnu::noipa]] void ribbon_ring_vertices(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t section = kiln::arg_u32(ctx, 0);
    const uint32_t matrix = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    const uint32_t colour = kiln::arg_u32(ctx, 3);
    const uint32_t rect = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t point = frame.base() + 0x20;
    const int32_t count = kiln::reads32(rdram, section + kPointCount);
    const uint32_t points = kiln::read32(rdram, section + kPoints);
    // Looked up once per ring: the points of one call all go through the same routine.
    TranslatedFunction* transform = function_at(kMtx4TransformPoint);
    for (int32_t i = 0; i < count; ++i) {
        kiln::call(rdram, ctx, transform, {matrix, points + 12 * static_cast<uint32_t>(i), point});
        const int32_t x = kiln::trunc_w(kiln::readf32(rdram, point));
        const int32_t ground = kiln::trunc_w(kiln::readf32(rdram, point + 4));
        const int32_t height = kiln::trunc_w(kiln::readf32(rdram, point + 8));
        put_vertex(rdram, out + kVertexSize * static_cast<uint32_t>(i), x, height, ground, colour, rect);
    }
}

// Makes a ring by moving finished vertices instead of transforming points. The offset is stored as
// x, ground, height, so the second coordinate takes the float at +8 and the third the one at +4:
// (-3, 4, 5) moved by (10.5, 20.5, 30.5) becomes (7, 34, 25).
[[gnu::noinline, gnu::noipa]] void ribbon_ring_vertices_offset(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    const uint32_t in = kiln::arg_u32(ctx, 2);
    const uint32_t offset = kiln::arg_u32(ctx, 3);
    const uint32_t colour = kiln::stack_arg_u32(rdram, ctx, 4);
    const uint32_t rect = kiln::stack_arg_u32(rdram, ctx, 5);
    const int32_t count = kiln::reads32(rdram, record);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = in + kVertexSize * static_cast<uint32_t>(i);
        auto coord = [&](uint32_t o) { return static_cast<float>(static_cast<int16_t>(kiln::read16(rdram, v + o))); };
        const int32_t x = kiln::trunc_w(coord(0) + kiln::readf32(rdram, offset));
        const int32_t y = kiln::trunc_w(coord(2) + kiln::readf32(rdram, offset + 8));
        const int32_t z = kiln::trunc_w(coord(4) + kiln::readf32(rdram, offset + 4));
        put_vertex(rdram, out + kVertexSize * static_cast<uint32_t>(i), x, y, z, colour, rect);
    }
}

// Moves each channel step / steps of the way between the colours. Each channel is read before it
// is written, so the output may be one of the inputs. The step is not limited to the step count; a
// result outside a byte keeps its low 8 bits.
[[gnu::noinline, gnu::noipa]] void color_lerp4(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t from = kiln::arg_u32(ctx, 0);
    const uint32_t to = kiln::arg_u32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    const int32_t step = kiln::arg_s32(ctx, 3);
    const int32_t steps = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    for (uint32_t c = 0; c < 4; ++c) {
        const int32_t a = kiln::read8(rdram, from + c);
        const int32_t b = kiln::read8(rdram, to + c);
        // Multiplied unsigned, so that a large step wraps instead of overflowing, which is
        // undefined for signed values.
        const uint32_t product = static_cast<uint32_t>(b - a) * static_cast<uint32_t>(step);
        kiln::write8(rdram, out + c, static_cast<uint8_t>(a + div_s32(static_cast<int32_t>(product), steps)));
    }
}

[[gnu::noinline, gnu::noipa]] void ribbon_dl_build(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t section = kiln::arg_u32(ctx, 0);
    const int32_t rings = kiln::arg_s32(ctx, 1);
    const uint32_t buffer = kiln::arg_u32(ctx, 2);
    const uint32_t start = kiln::arg_u32(ctx, 3);
    const uint32_t end = kiln::stack_arg_u32(rdram, ctx, 4);
    const int32_t first = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 5));
    const int32_t matrices = static_cast<int32_t>(kiln::stack_arg_u32(rdram, ctx, 6));
    const uint32_t area = kiln::stack_arg_u32(rdram, ctx, 7) & 0xFF;
    kiln::StackFrame frame(ctx, 0xA8);
    // The queue call below passes ten arguments, which take 10 x 4 = 0x28 bytes at the bottom of
    // the frame, so the scratch data starts right above them.
    const uint32_t matrix = frame.base() + 0x28;  // 68 bytes
    const uint32_t rect = frame.base() + 0x70;
    const uint32_t colour = frame.base() + 0x78;
    const uint32_t corners = frame.base() + 0x80;  // 4 x 2 floats
    copy_words(rdram, kSubmitMatrix, matrix, kMatrixRecordSize);
    copy_words(rdram, kEmptyRect, rect, 8);
    const uint32_t points = kiln::read32(rdram, section + kPointCount);
    const uint32_t edges = kiln::read32(rdram, section + kEdgeCount);
    // The ring table holds 16 addresses; a longer ribbon would write past it, so it draws nothing.
    if (rings < 2 || rings > static_cast<int32_t>(kMaxRings)) return;
    const uint32_t n = static_cast<uint32_t>(rings);
    // N vertex loads, N - 1 colours, 2E triangles for each of the N - 1 segments and one end
    // command. Eight rings with four edges make 9 x 7 + 8 + 1 = 72.
    const uint32_t commands = (2 * edges + 1) * (n - 1) + n + 1;
    // The pool counts in units of 8 bytes: a command takes one, a vertex two.
    const uint32_t list = call_at_u32(rdram, ctx, kVtxpoolAlloc, {commands + 2 * points * n});
    if (list == 0) return;
    const uint32_t vertices = list + 8 * commands;

    std::array<uint32_t, kMaxRings> ring_at{};
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t c = 0; c < 4; ++c) {
            const int32_t a = kiln::read8(rdram, start + c);
            const int32_t b = kiln::read8(rdram, end + c);
            // Ring 0 gets exactly the start colour and the last ring exactly the end colour. From
            // 0 to 255 over 8 rings, ring 3 gets 3 x 255 / 7 = 109.
            const int32_t step = div_s32(static_cast<int32_t>(k) * (b - a), rings - 1);
            kiln::write8(rdram, colour + c, static_cast<uint8_t>(a + step));
        }
        // Matrix numbers wrap at the end of the buffer: from 14 of 16 they run 14, 15, 0, 1. The
        // first index must not be negative, since the remainder would be negative too and point in
        // front of the buffer.
        const int32_t index = rem_s32(static_cast<int32_t>(k) + first, matrices);
        ring_at[k] = vertices + k * points * kVertexSize;
        call_at(rdram, ctx, kRibbonRingVertices,
                {section, buffer + kRingMatrixSize * static_cast<uint32_t>(index), ring_at[k], colour, rect});
    }

    auto rect_f = [&](uint32_t o) { return static_cast<float>(static_cast<int16_t>(kiln::read16(rdram, rect + o))); };
    const float corner[8] = {rect_f(kRectMinX), rect_f(kRectMinZ), rect_f(kRectMaxX), rect_f(kRectMinZ),
                             rect_f(kRectMaxX), rect_f(kRectMaxZ), rect_f(kRectMinX), rect_f(kRectMaxZ)};
    for (uint32_t i = 0; i < 8; ++i) kiln::writef32(rdram, corners + 4 * i, corner[i]);
    const uint32_t views = call_at_u32(rdram, ctx, kViewsVisibleMaskB, {corners, area});
    // Only the low byte counts as the view mask. A return here leaves the reserved block without
    // commands and queues nothing.
    if ((views & 0xFF) == 0) return;

    uint32_t at = list;
    auto put = [&](uint32_t w0, uint32_t w1) {
        kiln::write32(rdram, at, w0);
        kiln::write32(rdram, at + 4, w1);
        at += 8;
    };
    const uint32_t end_alpha = kiln::read8(rdram, end + 3);
    // The first segment is the k = 1 case of the opacity formula in the loop below. Eight rings
    // give q = 36, and an end opacity of 128 then gives 128 x 36 / 255 = 18.
    const uint32_t q = 255 / (n - 1);
    put(vtx_word(points, false), ring_at[0]);
    put(vtx_word(points, true), ring_at[1]);
    put(kGSetPrimColor, 0xFFFFFF00u | (end_alpha * q / 255));
    const uint32_t triangles = at;
    const uint32_t edge_list = kiln::read32(rdram, section + kEdges);
    for (uint32_t e = 0; e < edges; ++e) {
        // Each edge spans a four-sided face between the two loaded rings, split into two
        // triangles: edge (3, 0) with P = 4 gives (3, 0, 7) and (7, 4, 0). Slot numbers are stored
        // doubled.
        const uint32_t i = kiln::read8(rdram, edge_list + 2 * e);
        const uint32_t j = kiln::read8(rdram, edge_list + 2 * e + 1);
        put(kGTri1 | (i & 0x7F) << 17 | ((j << 9) & 0xFFFF) | (((i + points) * 2) & 0xFF), 0);
        put(kGTri1 | ((i + points) & 0x7F) << 17 | (((j + points) << 9) & 0xFFFF) | ((j * 2) & 0xFF), 0);
    }
    for (uint32_t k = 2; k < n; ++k) {
        // Ring k replaces ring k - 2 while ring k - 1 stays loaded, even rings in the first slots
        // and odd ones in the second. That is why the first segment's triangles can be copied
        // unchanged.
        put(vtx_word(points, (k & 1) != 0), ring_at[k]);
        // Dividing k * 255 last lets the final segment reach the full end opacity: 7 x 255 / 7 =
        // 255, where 7 x 36 would stop at 252.
        put(kGSetPrimColor, 0xFFFFFF00u | (end_alpha * (k * 255 / (n - 1)) / 255));
        call_at(rdram, ctx, kLibBlockCopy, {triangles, at, 16 * edges});
        at += 16 * edges;
    }
    put(kGEndDl, 0);

    const uint32_t view_count = kiln::read8(rdram, game_sound::kViewCount);
    for (uint32_t v = 0; v < view_count; ++v) {
        if ((views & (1u << v)) == 0) continue;
        call_at(rdram, ctx, kModelQueueAdd, {0, list, kSetupKey, 0, 0, matrix, 0, v, kLayer, 0});
    }
}

}  // namespace game
