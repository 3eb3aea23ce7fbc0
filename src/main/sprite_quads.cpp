/*
 * Projects captured markers a second time and replaces texture rectangles in the game's display
 * list with calls to small quad display lists. The capture hooks store a projection's inputs;
 * rerun_position_routine uses them up, notes where the list stands and arms one conversion. While
 * that is armed, record_sprite_rect remembers the unclipped rectangles, and build_sprite_quads
 * then scans the list from the noted start and pairs its commands with them.
 * swap_sprite_match_lists has to run between frames, because ids are carried over by comparing a
 * frame's sprites with those of the frame before. Everything shared lives in the single
 * SpriteState.
 */
#include "sprite_quads.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"

namespace hmcf::sprites {

namespace {

// Inputs of one projection call, plus the marker coordinates found in the table right after it.
// Those coordinates show later whether the game has changed the marker in the meantime.
struct MarkerCapture {
    std::array<uint32_t, 3> position{};
    uint32_t arg_a2 = 0;
    uint32_t arg_a3 = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

// Corners are in quarter pixels, ordered so that x0 <= x1 and y0 <= y1, and may be negative.
// dl_pos is where the list pointer stood when the sprite was recorded, so it lies at or before the
// sprite's own commands.
struct SpriteRect {
    uint32_t dl_pos = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Position and last movement are in whole pixels; x + dx is where the sprite is expected in the
// next frame.
struct SpriteMatch {
    int32_t x = 0, y = 0, dx = 0, dy = 0;
    uint32_t colour_key = 0;
    uint32_t id = 0;
};

struct SpriteState {
    std::unordered_map<uint32_t, MarkerCapture> captures;
    MarkerCapture staged;
    bool capture_armed = false;
    std::vector<SpriteRect> rects;
    bool conversion_armed = false;
    uint32_t conversion_start = 0;
    // Advanced before use, so the first conversion after a reset writes to slot 1 and slot 0 comes
    // eighth.
    uint32_t conversion_slot = 0;
    uint32_t conversion_batch = 0;
    uint16_t sprite_id_counter = 0;
    // Indexed by the conversion's number within the frame, so sprites are compared only with those
    // of the same conversion one frame earlier.
    std::array<std::vector<SpriteMatch>, 8> previous;
    std::array<std::vector<SpriteMatch>, 8> current;
};

SpriteState& state() {
    static SpriteState s;
    return s;
}

// Writes that check they stay inside the quad slot.
struct SlotWriter {
    uint8_t* rdram;
    uint32_t begin;
    uint32_t end;
    void word(uint32_t at, uint32_t value) const {
        // A write that doesn't fit entirely inside the slot is dropped silently, which keeps
        // neighbouring slots intact.
        if (at >= begin && at + 4 <= end) kiln::write32(rdram, at, value);
    }
    void half(uint32_t at, uint16_t value) const {
        if (at >= begin && at + 2 <= end) kiln::write16(rdram, at, value);
    }
};

// Stores 16.16 fixed point split in two: sixteen integer halves in the first 32 bytes, then
// sixteen fraction halves. For example 1.5 becomes 0x00018000, written as 0x0001 and, 32 bytes
// further on, 0x8000.
void write_n64_matrix(const SlotWriter& out, uint32_t at, const float (&m)[16]) {
    for (int i = 0; i < 16; i++) {
        const int32_t v = static_cast<int32_t>(std::lroundf(m[i] * 65536.0f));
        out.half(at + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
        out.half(at + 32 + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(v & 0xFFFF));
    }
}

// Fills one 16-byte vertex: position with z = 0, a zero half, texture coordinates, and all four
// colour bytes at 255.
void write_vertex(const SlotWriter& out, uint32_t at, int16_t x, int16_t y, int16_t s, int16_t t) {
    out.half(at, static_cast<uint16_t>(x));
    out.half(at + 2, static_cast<uint16_t>(y));
    out.half(at + 4, 0);
    out.half(at + 6, 0);
    out.half(at + 8, static_cast<uint16_t>(s));
    out.half(at + 10, static_cast<uint16_t>(t));
    out.word(at + 12, 0xFFFFFFFF);
}

// Finds the sprite of the previous frame whose predicted position is nearest and takes over its
// id. A sprite last seen at x = 10 that moved 20 pixels is expected at 30. Without a match, or
// from the ninth conversion of a frame on, the sprite gets a fresh id.
uint32_t sprite_id(SpriteState& s, uint32_t batch, int32_t gx, int32_t gy, uint32_t key) {
    int32_t vx = 0;
    int32_t vy = 0;
    uint32_t id = 0;
    bool found = false;
    if (batch <= 7) {
        auto& previous = s.previous[batch];
        auto best = previous.end();
        // Squared distance with a strict comparison, so a match may be at most 32 pixels off (32 x
        // 32 = 1024). On a tie the earlier entry wins.
        int64_t best_d2 = 1025;
        for (auto e = previous.begin(); e != previous.end(); ++e) {
            if (e->colour_key != key) continue;
            const int64_t ex = int64_t{e->x} + e->dx - gx;
            const int64_t ey = int64_t{e->y} + e->dy - gy;
            const int64_t d2 = ex * ex + ey * ey;
            if (d2 < best_d2) {
                best = e;
                best_d2 = d2;
            }
        }
        if (best != previous.end()) {
            id = best->id;
            vx = gx - best->x;
            vy = gy - best->y;
            // Removing the entry stops a second sprite in this frame from taking the same id. The
            // id and movement are read first because erasing invalidates the iterator.
            previous.erase(best);
            found = true;
        }
    }
    if (!found) {
        s.sprite_id_counter++;
        // The counter has 16 bits, so the low half wraps after 65535 and the upper half stays
        // fixed.
        id = 0x4D4B0000u | s.sprite_id_counter;
    }
    if (batch <= 7) s.current[batch].push_back({gx, gy, vx, vy, key, id});
    return id;
}

}  // namespace

void rerun_position_routine(uint8_t* rdram, RegisterContext* ctx) {
    SpriteState& s = state();
    TranslatedFunction* transform = nullptr;
    for (const auto& [k, c] : s.captures) {
        // If the table no longer holds the captured coordinates, the game has written the marker
        // since, and its newer values win.
        if (kiln::read16(rdram, kMarkerTable + k) != c.x || kiln::read16(rdram, kMarkerTable + k + 2) != c.y) continue;
        RegisterContext copy = *ctx;
        // The copy's odd float registers must be its own.
        const auto* own_floats = reinterpret_cast<uint32_t*>(&ctx->f0);
        // f_odd points into the register block itself. A plain copy would still point into the
        // caller's registers, and the routine's odd float writes would land there; the same offset
        // is applied to the copy instead.
        if (ctx->f_odd >= own_floats && ctx->f_odd < own_floats + 64)
            copy.f_odd = reinterpret_cast<uint32_t*>(&copy.f0) + (ctx->f_odd - own_floats);
        // The scratch data sits below the game's stack pointer, aligned to 8 bytes: input at
        // -0x300, output at -0x2E0. The routine's stack starts at -0x400, so its frames grow away
        // from both.
        const uint32_t base = static_cast<uint32_t>(ctx->r29) & ~7u;
        for (uint32_t i = 0; i < 3; i++) kiln::write32(rdram, base - 0x300 + 4 * i, c.position[i]);
        copy.r29 = kiln::sext32(base - 0x400);
        copy.r4 = kiln::sext32(base - 0x300);
        copy.r5 = kiln::sext32(base - 0x2E0);
        copy.r6 = kiln::sext32(c.arg_a2);
        copy.r7 = kiln::sext32(c.arg_a3);
        if (transform == nullptr) transform = get_function(static_cast<int32_t>(kViewProjectPoint));
        transform(rdram, &copy);
        if (static_cast<uint32_t>(copy.r2) == 0) continue;
        const float x = kiln::readf32(rdram, base - 0x2E0);
        const float y = kiln::readf32(rdram, base - 0x2D8);
        // The bound keeps the coordinates within a signed 16-bit value even after 4 or 7 is
        // subtracted below; a non-finite value could not be converted to an integer at all.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 30000.0f || std::fabs(y) > 30000.0f) continue;
        kiln::write16(rdram, kMarkerTable + k, static_cast<uint16_t>(static_cast<int32_t>(x) - 4));
        kiln::write16(rdram, kMarkerTable + k + 2, static_cast<uint16_t>(static_cast<int32_t>(y) - 7));
    }
    // Each capture is used once. The conversion then starts at the current end of the list, so
    // commands already in it are never scanned.
    s.captures.clear();
    s.conversion_armed = true;
    s.conversion_start = kiln::read32(rdram, kHudListPointer);
    s.rects.clear();
}

void record_sprite_rect(uint8_t* rdram, RegisterContext* ctx) {
    SpriteState& s = state();
    // At the limit further sprites go unrecorded, and the conversion then compares their
    // rectangles with the last one that was recorded.
    if (!s.conversion_armed || s.rects.size() >= kMaxRects) return;
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    const float sx = kiln::readf32(rdram, sp + 0x20);
    const float sy = kiln::readf32(rdram, sp + 0x24);
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    const int32_t w = kiln::read16(rdram, sp + 0x1A) - kiln::read16(rdram, sp + 0x12);
    const int32_t h = kiln::read16(rdram, sp + 0x1E) - kiln::read16(rdram, sp + 0x16);
    const int32_t x = static_cast<int32_t>(ctx->r6);
    const int32_t y = static_cast<int32_t>(ctx->r7);
    const int32_t xe = x + kiln::trunc_w(static_cast<double>(sx * static_cast<float>(w)));
    const int32_t ye = y + kiln::trunc_w(static_cast<double>(sy * static_cast<float>(h)));
    const uint32_t dl_pos = kiln::read32(rdram, static_cast<uint32_t>(ctx->r4));
    // A negative scale puts the far edge before the near one, hence min and max. With x = 10,
    // width 16 and scale -1 the far edge is -6, which gives -24 to 40 in quarter pixels.
    s.rects.push_back({dl_pos, 4 * std::min(x, xe), 4 * std::min(y, ye), 4 * std::max(x, xe), 4 * std::max(y, ye)});
}

void build_sprite_quads(uint8_t* rdram) {
    SpriteState& s = state();
    if (!s.conversion_armed) return;
    s.conversion_armed = false;
    const uint32_t end = kiln::read32(rdram, kHudListPointer);
    // Counted before the range check, so a rejected list still uses up its number and later
    // conversions in the frame keep theirs.
    const uint32_t batch = s.conversion_batch++;
    uint32_t i = s.conversion_start;
    // Accepts only a forward range of whole 8-byte commands, at least one rectangle long and no
    // larger than a slot.
    if (!(end > i) || end - i > kQuadSlotSize || (end - i) % 8 != 0 || i + 24 > end) return;
    s.conversion_slot = (s.conversion_slot + 1) & 7;
    const uint32_t slot = kQuadRing + s.conversion_slot * kQuadSlotSize;
    const SlotWriter out{rdram, slot, slot + kQuadSlotSize};
    uint32_t pos = slot;
    uint32_t last_colour = 0;

    // A rectangle takes 24 bytes, but 32 are required, so one that ends exactly at the end of the
    // list stays as it is.
    while (i + 32 <= end) {
        const uint32_t w0 = kiln::read32(rdram, i);
        const uint32_t top = w0 >> 24;
        if (top == 0xFA) last_colour = kiln::read32(rdram, i + 4);
        const bool candidate =
            top == 0xE4 && (kiln::read32(rdram, i + 8) >> 24) == 0xE1 && (kiln::read32(rdram, i + 16) >> 24) == 0xF1;
        if (!candidate) {
            i += 8;
            continue;
        }
        // Records are in list order, so the last one at or before this command belongs to the
        // sprite being drawn.
        size_t j = 0;
        while (j < s.rects.size() && s.rects[j].dl_pos <= i) j++;
        if (j == 0) {
            i += 8;
            continue;
        }
        const SpriteRect r = s.rects[j - 1];
        const uint32_t rect_w1 = kiln::read32(rdram, i + 4);
        const int32_t ulx = static_cast<int32_t>((rect_w1 >> 12) & 0xFFF);
        const int32_t uly = static_cast<int32_t>(rect_w1 & 0xFFF);
        const int32_t w = r.x1 - r.x0;
        const int32_t h = r.y1 - r.y0;
        const uint32_t at = i;
        i += 24;
        // Texture rectangles can't hold negative corners, so a recorded x0 of -24 has to appear as
        // 0 here. The size limit of 256 quarter pixels is 64 pixels. Since i has already moved on,
        // a rejected rectangle is skipped whole.
        if (w < 1 || w > 256 || h < 1 || h > 256 || ulx != std::max(r.x0, 0) || uly != std::max(r.y0, 0)) continue;
        // A slot holds 39 blocks of 416 bytes. Returning here leaves the remaining rectangles
        // untouched.
        if (pos + kQuadBlockSize > slot + kQuadSlotSize) return;

        const uint32_t st = kiln::read32(rdram, at + 12);
        const uint32_t deltas = kiln::read32(rdram, at + 20);
        const int32_t s_ = static_cast<int16_t>(st >> 16);
        const int32_t t_ = static_cast<int16_t>(st & 0xFFFF);
        const int32_t dsdx = static_cast<int16_t>(deltas >> 16);
        const int32_t dtdy = static_cast<int16_t>(deltas & 0xFFFF);
        // Steps are 5.10 per pixel and coordinates 10.5, so a quarter pixel adds step / 128. This
        // goes back to the unclipped corner and then half a pixel further. With x0 = -24, ulx = 0,
        // a coordinate of 192 and a step of 1024: 192 - 192 - 16 = -16.
        const int16_t s0 = static_cast<int16_t>(s_ - ((ulx - r.x0) * dsdx) / 128 - dsdx / 64);
        const int16_t t0 = static_cast<int16_t>(t_ - ((uly - r.y0) * dtdy) / 128 - dtdy / 64);
        const int16_t s1 = static_cast<int16_t>(s0 + (dsdx * w) / 128);
        const int16_t t1 = static_cast<int16_t>(t0 + (dtdy * h) / 128);
        const uint32_t id = sprite_id(s, batch, r.x0 / 4, r.y0 / 4, last_colour >> 8);

        const uint32_t d = pos;
        // Addresses inside the table point into the same block: viewport at 208, projection at
        // 224, model at 288, vertices at 352. The rectangle's tile number moves from bits 24-26 to
        // bits 8-10.
        const uint32_t commands[24][2] = {
            {0xE04C4D64, 0x10000064}, {0x64000015, 0},
            {0xDC080008, d + 208},    {0x6400001D, 0},
            {0xDA380007, d + 224},    {0x64000029, 0},
            {0xD9D0F9FA, 0},          {0xD7000002 | ((rect_w1 >> 16) & 0x700), 0xFFFFFFFF},
            {0x64000019, 0},          {0xE3000C00, 0x00080000},
            {0xE3001201, 0},          {0x6400000C, id},
            {0x00000009, 0},          {0xDA380002, d + 288},
            {0x01004008, d + 352},    {0x06000204, 0x00000406},
            {0xD8380002, 0x00000040}, {0x6400000D, 0x00000001},
            {0x6400001A, 0},          {0xD7000000, 0},
            {0x6400002A, 0},          {0x6400001E, 0},
            {0x64000016, 0},          {0xDF000000, 0},
        };
        for (uint32_t c = 0; c < 24; c++) {
            out.word(d + 8 * c, commands[c][0]);
            out.word(d + 8 * c + 4, commands[c][1]);
        }
        // Fills bytes 192 to 207, so that the data begins at 208.
        for (uint32_t c = 0; c < 2; c++) {
            out.word(d + 192 + 8 * c, 0xDF000000);
            out.word(d + 196 + 8 * c, 0);
        }
        const uint16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t v = 0; v < 8; v++) out.half(d + 208 + 2 * v, viewport[v]);
        // With the model matrix this maps 1280 by 960 quarter pixels onto the full screen. For x0
        // = 40: 40 x 0.2 = 8, 8 / 128 - 1 = -0.9375, and 160 - 0.9375 x 160 = pixel 10.
        const float projection[16] = {1.0f / 128, 0, 0, 0, 0, -1.0f / 128, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
        write_n64_matrix(out, d + 224, projection);
        const float model[16] = {0.2f,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0.26666668f,
                                 0,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0,
                                 0.2f * static_cast<float>(r.x0),
                                 0.26666668f * static_cast<float>(r.y0),
                                 0,
                                 1};
        write_n64_matrix(out, d + 288, model);
        const int16_t qw = static_cast<int16_t>(w);
        const int16_t qh = static_cast<int16_t>(h);
        // Corners are relative to the sprite's own origin; its screen position is only in the
        // model matrix, so movement between frames shows up there.
        write_vertex(out, d + 352, 0, 0, s0, t0);
        write_vertex(out, d + 368, qw, 0, s1, t0);
        write_vertex(out, d + 384, qw, qh, s1, t1);
        write_vertex(out, d + 400, 0, qh, s0, t1);

        // The first command becomes a call to the block, by physical address, and the other two
        // become no-ops because their texture arguments no longer have a rectangle to serve.
        kiln::write32(rdram, at, 0xDE000000);
        kiln::write32(rdram, at + 4, d & 0x1FFFFFFF);
        for (uint32_t c = 1; c < 3; c++) {
            kiln::write32(rdram, at + 8 * c, 0xE0000000);
            kiln::write32(rdram, at + 8 * c + 4, 0);
        }
        pos = d + kQuadBlockSize;
    }
}

// A list that gets no sprites this frame leaves an empty previous list, so a sprite that is absent
// for one frame comes back with a new id.
void swap_sprite_match_lists() {
    SpriteState& s = state();
    for (size_t b = 0; b < 8; b++) {
        std::swap(s.previous[b], s.current[b]);
        s.current[b].clear();
    }
    s.conversion_batch = 0;
}

namespace sprite_quads_testing {
void reset() { state() = SpriteState{}; }
uint32_t recorded_rects() { return static_cast<uint32_t>(state().rects.size()); }
}  // namespace sprite_quads_testing

}  // namespace hmcf::sprites

using namespace hmcf::sprites;

// Copies the three position words as raw bits, because the memory they come from may change before
// the projection is repeated. r16 is kept as the fourth argument and is also the table offset that
// the record hook uses.
void hook_capture_begin(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    const uint32_t position = static_cast<uint32_t>(ctx->r4);
    for (uint32_t i = 0; i < 3; i++) s.staged.position[i] = kiln::read32(rdram, position + 4 * i);
    s.staged.arg_a2 = static_cast<uint32_t>(ctx->r6);
    s.staged.arg_a3 = static_cast<uint32_t>(ctx->r16);
    s.capture_armed = true;
}

void hook_capture_record(uint8_t* rdram, RegisterContext* ctx) {
    auto& s = state();
    const uint32_t k = static_cast<uint32_t>(ctx->r16);
    // k is a byte offset into the marker table. Without a preceding begin there are no staged
    // inputs to store, so the call is ignored.
    if (!s.capture_armed || k >= 1024) return;
    MarkerCapture capture = s.staged;
    capture.x = kiln::read16(rdram, kMarkerTable + k);
    capture.y = kiln::read16(rdram, kMarkerTable + k + 2);
    // A second capture for the same offset replaces the first, so the latest projection counts.
    s.captures[k] = capture;
    s.capture_armed = false;
}
