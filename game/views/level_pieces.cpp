/*
 * Walks an area's pieces for each view in a fixed order. The first walk hands occluder rectangles
 * to the occlusion routines, the ids collected from them are drawn next, and the last walk asks
 * about the visibility of the pieces left to it, which needs that view's occluders in place.
 * Drawing a piece means fetching its lights, choosing a detail level and queueing the subparts.
 * The piece's mask byte ties this together: one bit per view from bit 4 up decides whether the
 * piece is considered, and the low four bits go along to the model queue.
 */
#include "views/level_pieces.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "views/lights.hpp"
#include "views/occlusion.hpp"
#include "views/views.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

// Constants of the image for the two passes: fixed-point divisor, 2-level threshold, 3-level near
// limit and threshold.
struct PassConstants {
    // Addresses of floats, loaded at each draw. kind2 and kind3 refer to models with two or three
    // detail levels, not to the piece's kind.
    uint32_t divisor, kind2, near, kind3;
};
constexpr PassConstants kOccluderPass{0x80072F64, 0x80072F68, 0x80072F6C, 0x80072F70};
constexpr PassConstants kPlainKind1{0x80072F74, 0x80072F84, 0x80072F88, 0x80072F8C};
constexpr PassConstants kPlainKind0{0x80072F74, 0x80072F78, 0x80072F7C, 0x80072F80};

constexpr uint8_t kOccluderClass = 0x80;
constexpr uint8_t kSeenKind = 2;  // never drawn here: its view bit records whether the view saw it
constexpr uint32_t kIdRoom = 300;

// A view onto a record in rdram, with no copy: each getter reads memory again, so a mask change is
// seen at once by every Piece on the same address.
struct Piece {
    uint8_t* rdram;
    uint32_t addr;
    uint8_t kind() const { return kiln::read8(rdram, addr + piece::kKind); }
    uint8_t mask() const { return kiln::read8(rdram, addr + piece::kViewMask); }
    void set_mask(uint8_t m) const { kiln::write8(rdram, addr + piece::kViewMask, m); }
    uint8_t size_class() const { return kiln::read8(rdram, addr + piece::kSizeClass); }
    int16_t rect(uint32_t k) const { return kiln::reads16(rdram, addr + piece::kRect + 2 * k); }
};

// Sign-extends the halfword to a full argument word, so -10 is passed as 0xFFFFFFF6 and not as
// 0xFFF6.
uint32_t rect_word(const Piece& p, uint32_t k) { return static_cast<uint32_t>(static_cast<int32_t>(p.rect(k))); }

void queue_part(uint8_t* rdram, RegisterContext* ctx, uint32_t part, uint32_t lights, const Piece& p, uint32_t view,
                uint32_t group) {
    // Ten arguments: four go in registers and six on the stack.
    call_at(rdram, ctx, kModelQueueAdd,
            {kiln::read32(rdram, part + model::kMaterial), kiln::read32(rdram, part + model::kGeometry),
             kiln::read32(rdram, part + model::kState), lights, p.mask() & 0xFu, 0, p.addr, view, group, 0});
}

// Writes three floats at scratch, 12 bytes in all, and passes their address to the light routine,
// whose result is the lights word for the queue.
uint32_t piece_lights(uint8_t* rdram, RegisterContext* ctx, uint32_t area, const Piece& p, uint32_t scratch) {
    kiln::writef32(rdram, scratch, static_cast<float>(kiln::reads16(rdram, p.addr + 0x18)));
    kiln::writef32(rdram, scratch + 4, static_cast<float>(kiln::reads16(rdram, p.addr + 0x1C)));
    kiln::writef32(rdram, scratch + 8, static_cast<float>(kiln::read16(rdram, p.addr + 0x1A)));
    return call_at_u32(rdram, ctx, kObjectLightDl, {area, scratch});
}

// One piece with the level of detail of its distance from the view's eye.
void draw_piece(uint8_t* rdram, RegisterContext* ctx, uint32_t area, uint32_t view, const Piece& p,
                const PassConstants& k, uint32_t group, uint32_t scratch) {
    // The lights are requested before the model is checked, so this call is made even for a piece
    // that has no model.
    const uint32_t lights = piece_lights(rdram, ctx, area, p, scratch);
    const uint32_t m = kiln::read32(rdram, p.addr + piece::kModel);
    if (m == 0) return;
    const float divisor = kiln::readf32(rdram, k.divisor);
    // The position is a fixed-point word; with a divisor of 65536, 0x00640000 becomes 100.0.
    const float px = static_cast<float>(kiln::reads32(rdram, p.addr + 0x18)) / divisor;
    const float py = static_cast<float>(kiln::reads32(rdram, p.addr + 0x1C)) / divisor;
    const uint32_t v = view_at(view);
    const float dx = kiln::readf32(rdram, v + view::kEyeX) - px, dy = kiln::readf32(rdram, v + view::kEyeY) - py;
    // Distances stay squared, so the thresholds must be squares too: a limit of 100 units is
    // stored as 10000.
    const float d = dx * dx + dy * dy;
    uint32_t level = 0;
    switch (kiln::read8(rdram, m + model::kPartCount)) {
        case 2:
            level = d > kiln::readf32(rdram, k.kind2) ? 1 : 0;
            break;
        case 3:
            // Both comparisons leave the limit itself on the nearer side. With near at 1000000 and
            // kind3 at 10000, a distance of 100 gives level 0, 101 gives 10201 and level 1, and
            // 1001 gives 1002001 and level 2.
            if (d <= kiln::readf32(rdram, k.near)) {
                level = d > kiln::readf32(rdram, k.kind3) ? 1 : 0;
            } else {
                level = 2;
            }
            break;
        // Any other part count uses the first part at every distance.
        default:
            break;
    }
    const uint32_t entry = kiln::read32(rdram, m + model::kFirstPart) + model::kPartSize * level;
    const uint32_t parts = kiln::read32(rdram, entry + model::kPartSubparts);
    const uint32_t count = kiln::read8(rdram, entry + model::kPartSubpartCount);
    for (uint32_t s = 0; s < count; ++s)
        queue_part(rdram, ctx, parts + model::kSubpartSize * s, lights, p, view, group);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void level_pieces_draw_view(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t area = kiln::arg_u32(ctx, 0) & 0xFF;
    const uint32_t view = kiln::arg_u32(ctx, 1);
    // The stack arguments of the widest call end at 0x10 + 6 * 4 = 0x28, where scratch begins. Its
    // third float lies at 0x30, the word of the first id, so an id has to be read before its piece
    // is lit.
    constexpr uint32_t kIds = 0x30, kScratch = 0x28;
    kiln::StackFrame frame(ctx, kIds + 4 * kIdRoom);
    const uint32_t ids = frame.base() + kIds;
    const uint32_t scratch = frame.base() + kScratch;
    const uint32_t block = kiln::read32(rdram, kNodeTable);
    if (block == 0 || area >= kMaxAreas) return;
    const uint32_t a = block + level_block::kAreas + level_block::kAreaSize * area;
    const uint32_t n = kiln::read32(rdram, a + area::kPieceCount);
    const uint32_t first = kiln::read32(rdram, a + area::kFirstPiece);
    // View 0 owns bit 0x10 and view 3 bit 0x80.
    const auto bit = static_cast<uint8_t>(1u << (view + 4));
    const bool high = kiln::read8(rdram, view_at(view) + view::kEyeHigh) != 0;
    const auto dd = static_cast<uint32_t>(kiln::reads32(rdram, kDrawDistance));
    auto piece_at = [&](uint32_t i) { return Piece{rdram, first + piece::kSize * i}; };

    for (uint32_t i = 0; i < n; ++i) {
        const Piece p = piece_at(i);
        const uint8_t c = p.size_class();
        if ((c & kOccluderClass) == 0) continue;
        // From a high eye, classes 0x80 and 0x81 do not occlude. The last walk picks up 0x81
        // again, while 0x80 is left out for this view.
        if (high && (c & 0x7F) < 2) continue;
        if ((p.mask() & bit) == 0) continue;
        // Cleared in advance and set again only if the piece's id is collected below, so a hidden
        // piece ends with the bit clear.
        if (p.kind() == kSeenKind) p.set_mask(static_cast<uint8_t>(p.mask() & ~bit));
        call_at(rdram, ctx, kOccluderRectInsert,
                {rect_word(p, 0), rect_word(p, 1), rect_word(p, 2), rect_word(p, 3), c & 0x7Fu, i, view, dd, dd * dd});
    }
    const uint32_t k = call_at_u32(rdram, ctx, kOcclusionCollectIds, {ids, view});
    // The result may exceed the room for ids, so reading stops at whichever comes first; an id
    // beyond the piece count is skipped.
    for (uint32_t j = 0; j < k && j < kIdRoom; ++j) {
        const uint32_t i = kiln::read32(rdram, ids + 4 * j);
        if (i >= n) continue;
        const Piece p = piece_at(i);
        if (p.kind() == kSeenKind) {
            p.set_mask(static_cast<uint8_t>(p.mask() | bit));
        } else {
            draw_piece(rdram, ctx, area, view, p, kOccluderPass, p.kind() == 1 ? 4 : 0, scratch);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const Piece p = piece_at(i);
        const uint8_t c = p.size_class();
        // Lets through the non-occluders and, from a high eye, class 0x81. The other occluders
        // were dealt with above and would otherwise be queued twice.
        if ((c & kOccluderClass) != 0 && !(high && (c & 0x7F) == 1)) continue;
        if ((p.mask() & bit) == 0) continue;
        if (p.kind() == kSeenKind) p.set_mask(static_cast<uint8_t>(p.mask() & ~bit));
        const uint32_t seen = call_at_u32(
            rdram, ctx, kOcclusionRectVisible,
            {rect_word(p, 0), rect_word(p, 1), rect_word(p, 2), rect_word(p, 3), c & 0x7Fu, view, dd, dd * dd});
        if (seen == 0) continue;
        switch (p.kind()) {
            case kSeenKind:
                p.set_mask(static_cast<uint8_t>(p.mask() | bit));
                break;
            case 0:
                draw_piece(rdram, ctx, area, view, p, kPlainKind0, 0, scratch);
                break;
            case 1:
                draw_piece(rdram, ctx, area, view, p, kPlainKind1, 4, scratch);
                break;
            case 3:
            case 4: {
                const uint32_t m = kiln::read32(rdram, p.addr + piece::kModel);
                // Here the model is checked before the lights are requested, unlike in draw_piece.
                if (m == 0) break;
                const uint32_t lights = piece_lights(rdram, ctx, area, p, scratch);
                const uint32_t parts =
                    kiln::read32(rdram, kiln::read32(rdram, m + model::kFirstPart) + model::kPartSubparts);
                // These kinds take the first part at any distance and queue two subparts without
                // reading the count, so their models must have two. Kind 3 uses groups 0 and 2,
                // kind 4 groups 4 and 5.
                const bool four = p.kind() == 4;
                queue_part(rdram, ctx, parts, lights, p, view, four ? 4 : 0);
                queue_part(rdram, ctx, parts + model::kSubpartSize, lights, p, view, four ? 5 : 2);
                break;
            }
            default:
                break;
        }
    }
}

[[gnu::noinline, gnu::noipa]] void level_draw_views(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x18);
    // Done once for all views, before the first of them inserts anything.
    call_at(rdram, ctx, kOcclusionColumnsClear);
    for (uint32_t v = 0; v < kiln::read8(rdram, game_sound::kViewCount); ++v)
        call_at(rdram, ctx, kLevelPiecesDrawView, {kiln::read8(rdram, view_at(v) + view::kArea), v});
}

}  // namespace game
