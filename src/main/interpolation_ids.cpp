/*
 * Gives matrices and models ids that stay the same from frame to frame and writes them into the
 * game's display list as matrix groups. The sprite tag hook files an id under a matrix key; the
 * draw hook looks it up later and opens or relabels a group, which the pop hook closes. Models
 * have no key and are matched to the last frame's by row, size and position. The hooks share the
 * one object behind state(), which has no lock, and rotate_interpolation_id_maps has to run
 * between frames to turn the current tables into the previous ones.
 */
#include "interpolation_ids.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiln/rdram.hpp"

namespace hmcf::interpolation {

namespace {

constexpr uint32_t kEnableW0 = 0xE04C4D64;
constexpr uint32_t kEnableW1 = 0x10000064;
constexpr uint32_t kMatrixGroup = 0x6400000C;
constexpr uint32_t kPopMatrixGroup = 0x6400000D;
constexpr uint32_t kDisplayListRecordPointer = 0x80114500;
constexpr uint32_t kDisplayListPointerOffset = 0xC8;
// In bytes: room for 128 commands of 8 bytes has to be free before a hook opens a group.
constexpr uint32_t kRoomNeeded = 1024;
// Only positions 0 to 15 become ids, so base + 8 * n stays within base + 120 and 2 * n fits the
// five low bits of an object id.
constexpr uint32_t kMaxSourcePosition = 16;

// What one frame learned. id_use_counts holds the number of keys that share each id in key_ids, so
// the two maps have to change together.
struct IdFrame {
    std::unordered_map<uint32_t, uint32_t> key_ids;
    std::unordered_map<uint32_t, uint32_t> id_use_counts;
    std::unordered_map<uint32_t, std::vector<uint32_t>> source_keys;
    std::unordered_map<uint32_t, std::array<float, 9>> id_rotations;
    std::unordered_set<uint32_t> rotation_jumps;

    void clear() {
        key_ids.clear();
        id_use_counts.clear();
        // The lists keep their storage for the next frame's keys of the same source.
        for (auto& [base, keys] : source_keys) keys.clear();
        id_rotations.clear();
        rotation_jumps.clear();
    }
};

struct InterpolationState {
    std::array<IdFrame, 2> frames;
    int id_frame_index = 0;
    // Number of stack matrices each object drew, for the current frame and the two before it;
    // object_frame is the current slot.
    std::array<std::unordered_map<uint32_t, uint32_t>, 3> object_counts;
    int object_frame = 0;
    uint32_t object_key = 0;
    uint32_t object_source = 0;
    std::vector<uint32_t> object_keys;
    bool sprite_group_open = false;
    bool model_group_open = false;
    std::array<std::vector<ModelMatch>, 4> previous_models;
    std::array<std::vector<ModelMatch>, 4> current_models;
    uint32_t model_id_counter = 0;

    IdFrame& current() { return frames[static_cast<size_t>(id_frame_index)]; }
    IdFrame& previous() { return frames[static_cast<size_t>(1 - id_frame_index)]; }
};

InterpolationState& state() {
    static InterpolationState s;
    return s;
}

// The position of the key in the list, appended when absent.
uint32_t position_in(std::vector<uint32_t>& keys, uint32_t key) {
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it != keys.end()) return static_cast<uint32_t>(it - keys.begin());
    keys.push_back(key);
    return static_cast<uint32_t>(keys.size() - 1);
}

// Reads the upper 3x3 part of a matrix with rows 0x10 bytes apart and scales each row to length 1,
// so that comparing two results measures rotation and not size.
std::array<float, 9> normalised_rows(const uint8_t* rdram, uint32_t matrix) {
    std::array<float, 9> rows{};
    for (uint32_t r = 0; r < 3; r++) {
        float v[3];
        for (uint32_t c = 0; c < 3; c++) v[c] = kiln::readf32(rdram, matrix + 0x10 * r + 4 * c);
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Written as a negation so that a NaN length is skipped too; such a row stays zero.
        if (!(length > 1e-6f)) continue;
        for (uint32_t c = 0; c < 3; c++) rows[3 * r + c] = v[c] / length;
    }
    return rows;
}

// The owner of a shared matrix, found in the calling routines' stack frames, or 0.
uint32_t shared_matrix_owner(const uint8_t* rdram, uint32_t sp, uint32_t src, bool set_b) {
    uint32_t owner = 0;
    if (kiln::read32(rdram, sp + 0x8C) == src) {
        owner = kiln::read32(rdram, sp + 0xC4);
    } else if (set_b && kiln::read32(rdram, sp + 0x98) == src && kiln::read32(rdram, sp + 0xE0) == sp + 0x2B0 &&
               kiln::read32(rdram, sp + 0xE4) == 1) {
        owner = kiln::read32(rdram, sp + 0xA4);
    } else {
        return 0;
    }
    // Alignment to 4 leaves the two low bits clear, which is what lets the caller make odd ids by
    // adding to the owner.
    if (owner % 4 != 0 || owner < 0x80000000u || owner > 0x807FFFFFu) return 0;
    return owner;
}

bool has_room(const uint8_t* rdram, uint32_t limit) { return limit >= display_list_pointer(rdram) + kRoomNeeded; }

}  // namespace

uint32_t display_list_pointer(const uint8_t* rdram) {
    return kiln::read32(rdram, kiln::read32(rdram, kDisplayListRecordPointer) + kDisplayListPointerOffset);
}

// Writes one 8-byte command at the pointer and moves the pointer past it. It checks no limit
// itself; the hooks call has_room before they open a group.
void append_display_list(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    const uint32_t record = kiln::read32(rdram, kDisplayListRecordPointer);
    const uint32_t pointer = kiln::read32(rdram, record + kDisplayListPointerOffset);
    kiln::write32(rdram, pointer, w0);
    kiln::write32(rdram, pointer + 4, w1);
    kiln::write32(rdram, record + kDisplayListPointerOffset, pointer + 8);
}

// Writes two commands, the id and then its parameters; push is 1 to open a new group and 0 to
// relabel the open one. For an odd id that jumped, the parameters lack 0x20, the same bit the
// model hook leaves out when turn_ok is false. Both frames' jumps are searched because the draw
// hook may take an id from either.
void emit_matrix_group(uint8_t* rdram, uint32_t id, uint32_t push) {
    append_display_list(rdram, kMatrixGroup, id);
    uint32_t parameters = 0;
    if (id == kNoId) {
        parameters = 0x02031554;
    } else if ((id & 1) != 0 &&
               (state().frames[0].rotation_jumps.contains(id) || state().frames[1].rotation_jumps.contains(id))) {
        parameters = 0x02008A8C;
    } else {
        parameters = 0x02008AAC;
    }
    append_display_list(rdram, parameters + push, 0);
}

// Row must be below 4, as it indexes the tables unchecked. Each earlier model is moved on by its
// last step and the nearest one in range passes on its id: one at x = 100 with dx = 10 is expected
// at 110, so a model at 115 is 5 away. Angles wrap at 16 bits, so a turn from 0xFFF0 to 0x0010
// counts as 0x20 and not as nearly a full circle.
ModelMatch compute_model_interpolation_id(uint32_t row, float x, float y, float z, float size_a, float size_b,
                                          uint16_t angle) {
    InterpolationState& s = state();
    std::vector<ModelMatch>& previous = s.previous_models[row];
    // Sizes 10 and 20 pass, 10 and 21 do not; two zeros pass as well.
    const auto within_twice = [](float a, float b) {
        return std::fabs(a) <= 2 * std::fabs(b) && std::fabs(b) <= 2 * std::fabs(a);
    };
    auto best = previous.end();
    float best_d2 = 0;
    for (auto p = previous.begin(); p != previous.end(); ++p) {
        if (!within_twice(size_a, p->size_a) || !within_twice(size_b, p->size_b)) continue;
        const float ex = x - (p->x + p->dx);
        const float ey = y - (p->y + p->dy);
        const float ez = z - (p->z + p->dz);
        const float d2 = ex * ex + ey * ey + ez * ez;
        // Squared distances: 64 units for a model whose step was measured by an earlier match, 128
        // for one seen only once.
        const float limit = p->matched ? 4096.0f : 16384.0f;
        if (!(d2 <= limit)) continue;
        if (best == previous.end() || d2 < best_d2) {
            best = p;
            best_d2 = d2;
        }
    }
    ModelMatch m;
    m.x = x;
    m.y = y;
    m.z = z;
    m.size_a = size_a;
    m.size_b = size_b;
    m.angle = angle;
    if (best != previous.end()) {
        m.id = best->id;
        m.dx = x - best->x;
        m.dy = y - best->y;
        m.dz = z - best->z;
        m.matched = true;
        // A turn of up to an eighth of a circle either way still interpolates.
        m.turn_ok = static_cast<uint16_t>(angle - best->angle + 0x1FFF) < 0x3FFF;
        // Taking the match out keeps two models of one frame from getting the same id. It comes
        // after the copies above because erase invalidates best.
        previous.erase(best);
    } else {
        // New ids start at 0x5F000001, and the mask keeps the counter out of the top byte.
        s.model_id_counter = (s.model_id_counter + 1) & 0xFFFFFF;
        m.id = 0x5F000000 | s.model_id_counter;
    }
    s.current_models[row].push_back(m);
    return m;
}

// Models that found no successor are dropped here, since the old previous list is the one cleared
// after the swap. The object counts move through three slots, so the slot cleared is the oldest.
void rotate_interpolation_id_maps() {
    InterpolationState& s = state();
    for (size_t row = 0; row < 4; row++) {
        std::swap(s.previous_models[row], s.current_models[row]);
        s.current_models[row].clear();
    }
    s.object_frame = (s.object_frame + 1) % 3;
    s.object_counts[static_cast<size_t>(s.object_frame)].clear();
    s.id_frame_index = 1 - s.id_frame_index;
    s.current().clear();
}

namespace interpolation_testing {
void reset() { state() = InterpolationState{}; }
// Looks at the current frame only, while the draw hook also falls back to the previous one.
bool current_id(uint32_t key, uint32_t& id) {
    const auto& ids = state().current().key_ids;
    const auto it = ids.find(key);
    if (it == ids.end()) return false;
    id = it->second;
    return true;
}
}  // namespace interpolation_testing

}  // namespace hmcf::interpolation

using namespace hmcf::interpolation;

// A key of 0 means that no object is open. Clearing object_keys restarts the positions at 0 for
// each object.
void hook_begin_object_id_scope(uint8_t*, RegisterContext* ctx) {
    InterpolationState& s = state();
    s.object_key = static_cast<uint32_t>(ctx->r4);
    s.object_source = 0;
    s.object_keys.clear();
}

void hook_end_object_id_scope(uint8_t*, RegisterContext*) {
    state().object_key = 0;
    state().object_source = 0;
}

// Picks an id c for the matrix key in r21: first the source address or the key itself, then a name
// built from the owner for shared matrices, then one built from the current object for matrices on
// the stack. Owner names are odd and object names are even, and the code at the end relies on that
// to decide which may replace which.
void hook_tag_sprite_interpolation_id(uint8_t* rdram, RegisterContext* ctx) {
    InterpolationState& s = state();
    IdFrame& frame = s.current();
    const uint32_t key = static_cast<uint32_t>(ctx->r21);
    const uint32_t src = static_cast<uint32_t>(ctx->r17);
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);

    uint32_t c = 0;
    if (src != 0) {
        c = src;
    } else if (key < 0x801298C0u || key > 0x801418BFu) {
        c = key;
    }

    // Matrices the game shares between objects: named by their owner.
    const bool set_a = src == 0x8021B2A0 || src == 0x8021B2E8;
    uint32_t code = 0;
    if (src == 0x8021B500) code = 5;
    if (src == 0x8021B548) code = 7;
    if (src == 0x8021B478) code = 11;
    if (set_a || code != 0) {
        const uint32_t owner = shared_matrix_owner(rdram, sp, src, code != 0);
        if (owner != 0) {
            // Remembered for the rest of the object's scope, so that its stack matrices drawn
            // later are named after the same owner.
            if (s.object_key != 0) s.object_source = owner;
            if (set_a) {
                c = owner | 1 | (src == 0x8021B2E8 ? 2 : 0);
            } else {
                const uint32_t base = owner + code;
                const uint32_t n = position_in(frame.source_keys[base], key);
                // Steps of 8 keep the id odd: with owner 0x80200000 and code 5, the first key gets
                // 0x80200005 and the second 0x8020000D.
                if (n < kMaxSourcePosition) c = base + 8 * n;
            }
        }
    }

    // Matrices on the game's stack, drawn for the current object.
    if (s.object_key != 0 && c == src && src > sp && src < sp + 0x1000) {
        if (s.object_source != 0) {
            // A key that already has an id this frame keeps it and takes up no new position.
            if (frame.key_ids.contains(key)) return;
            const uint32_t base = s.object_source + 9;
            const uint32_t n = position_in(frame.source_keys[base], key);
            if (n < kMaxSourcePosition) c = base + 8 * n;
        } else {
            const uint32_t n = position_in(s.object_keys, key);
            auto& counts = s.object_counts;
            const size_t now = static_cast<size_t>(s.object_frame);
            uint32_t& entry = counts[now][s.object_key];
            // The count is the highest position seen plus one, so drawing a matrix again does not
            // raise it.
            entry = std::max(entry, n + 1);
            // Rotation moves forward by one, so slot now + 2 is the last frame and now + 1 the one
            // before it: with now = 0 these are slots 2 and 1.
            const auto& before1 = counts[(now + 2) % 3];
            const auto& before2 = counts[(now + 1) % 3];
            const auto p1 = before1.find(s.object_key);
            const auto p2 = before2.find(s.object_key);
            // Positions name the matrices only while the object draws the same number of them.
            if (p1 != before1.end() && p2 != before2.end() && p1->second == p2->second && n < kMaxSourcePosition &&
                n < p1->second) {
                // Object key 0x80123456 at position 3 gives 0x12468AC6: the shift and mask keep
                // the key's low 23 bits, and the position adds 6.
                c = 0x10000000u + ((s.object_key << 5) & 0x0FFFFFE0u) + 2 * n;
            }
        }
    }

    if (const auto existing = frame.key_ids.find(key); existing != frame.key_ids.end()) {
        const uint32_t e = existing->second;
        // An odd id (from a known owner) replaces an even one; nothing replaces an odd id.
        if ((c & 1) == 0 || e == c || (e & 1) != 0) return;
        // The old id loses this key before the new one gains it; a stale count would make the draw
        // hook treat the old id as shared.
        if (--frame.id_use_counts[e] == 0) frame.id_use_counts.erase(e);
        frame.key_ids.erase(existing);
    }
    // Left at 0 when there is no source and the key lies in 0x801298C0 to 0x801418BF; such a key
    // is not recorded.
    if (c == 0) return;
    frame.key_ids[key] = c;
    frame.id_use_counts[c]++;
    // Rotation is kept for odd ids only, once per id and frame; without a source there is no
    // matrix to read.
    if ((c & 1) == 0 || src == 0 || frame.id_rotations.contains(c)) return;
    const std::array<float, 9> rows = normalised_rows(rdram, src);
    frame.id_rotations[c] = rows;
    const auto before = s.previous().id_rotations.find(c);
    if (before != s.previous().id_rotations.end()) {
        // A turn of 60 degrees gives d = 2 and a cosine of 0.5, a jump; 30 degrees gives about
        // 2.73 and 0.87, which is none.
        float d = 0;
        for (size_t i = 0; i < 9; i++) d += rows[i] * before->second[i];
        // (trace - 1) / 2 is the cosine of the turn: more than about 45 degrees is a jump.
        if ((d - 1.0f) * 0.5f < 0.7071f) frame.rotation_jumps.insert(c);
    }
}

void hook_clear_stack_slot(uint8_t* rdram, RegisterContext* ctx) {
    kiln::write32(rdram, static_cast<uint32_t>(ctx->r29) + 0x3C, 0);
}

void hook_tag_draw_interpolation_id(uint8_t* rdram, RegisterContext* ctx) {
    InterpolationState& s = state();
    const uint32_t key = static_cast<uint32_t>(ctx->r2);
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    // Without room no group is opened and the flag stays false, so the pop hook writes nothing
    // either.
    if (!s.sprite_group_open && !has_room(rdram, kiln::read32(rdram, sp + 0x5C))) return;
    uint32_t id = kNoId;
    // Returns whether the frame knows the key, not whether the id is usable: an id held by several
    // keys leaves out at kNoId yet still returns true, which stops the search in the previous
    // frame.
    const auto unique_id = [&](IdFrame& frame, uint32_t& out) {
        const auto it = frame.key_ids.find(key);
        if (it == frame.key_ids.end()) return false;
        const auto count = frame.id_use_counts.find(it->second);
        if (count != frame.id_use_counts.end() && count->second == 1) out = it->second;
        return true;
    };
    if (!unique_id(s.current(), id)) unique_id(s.previous(), id);
    if (s.sprite_group_open) {
        emit_matrix_group(rdram, id, 0);
    } else {
        append_display_list(rdram, 0xE04C4D64, 0x10000064);
        emit_matrix_group(rdram, id, 1);
        s.sprite_group_open = true;
    }
}

void hook_pop_matrix_group(uint8_t* rdram, RegisterContext*) {
    if (!state().sprite_group_open) return;
    append_display_list(rdram, 0x6400000D, 1);
    state().sprite_group_open = false;
}

void hook_tag_model_interpolation_id(uint8_t* rdram, RegisterContext* ctx) {
    InterpolationState& s = state();
    const uint32_t row = static_cast<uint32_t>(ctx->r17);
    const uint32_t record = static_cast<uint32_t>(ctx->r16);
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    if (row > 3) return;
    if (!s.model_group_open && !has_room(rdram, kiln::read32(rdram, sp + 0xEC))) return;
    const float x = kiln::readf32(rdram, record + 0xC);
    const float y = kiln::readf32(rdram, record + 0x10);
    const float z = kiln::readf32(rdram, record + 0x14);
    const float size_a = kiln::readf32(rdram, record + 0x18);
    const float size_b = kiln::readf32(rdram, record + 0x1C);
    // A stored NaN would make every later distance test against that model fail, so such a record
    // is left out of the matching.
    for (float v : {x, y, z, size_a, size_b}) {
        if (!std::isfinite(v)) return;
    }
    const uint16_t angle = kiln::read16(rdram, record + 0xA);
    const ModelMatch m = compute_model_interpolation_id(row, x, y, z, size_a, size_b, angle);
    const uint32_t turn = m.turn_ok ? 0x20 : 0;
    // An open group is relabelled in place; the first model of a run also sends the enabling
    // command and uses 0x8D for 0x8C, the push bit.
    if (s.model_group_open) {
        append_display_list(rdram, 0x6400000C, m.id);
        append_display_list(rdram, 0x0200008C + turn, 0);
    } else {
        append_display_list(rdram, 0xE04C4D64, 0x10000064);
        append_display_list(rdram, 0x6400000C, m.id);
        append_display_list(rdram, 0x0200008D + turn, 0);
        s.model_group_open = true;
    }
}

// Takes the model's id off what is drawn next but leaves the group open, so hook_pop_model_group
// is still needed to close it.
void hook_clear_model_group_id(uint8_t* rdram, RegisterContext*) {
    if (!state().model_group_open) return;
    append_display_list(rdram, 0x6400000C, kNoId);
    append_display_list(rdram, 0x02031554, 0);
}

void hook_pop_model_group(uint8_t* rdram, RegisterContext*) {
    if (!state().model_group_open) return;
    append_display_list(rdram, 0x6400000D, 1);
    state().model_group_open = false;
}
