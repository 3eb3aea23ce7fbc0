/*
 * Runs one tank's vehicle menu from a pool record: spawn fills the record and stores its address
 * in the tank, update turns pad input into scrolling or a new vehicle, draw paints the ring and
 * event fills a matrix. Update and draw each build the list anew in their own stack frame, so the
 * index kept in the record has meaning only after reselect_if_needed has compared it with that
 * list. The scroll word decides what happens next: at 0 the pad is obeyed, at 1 or 2 the ring only
 * turns. The stamp word carries the waiting time for both timeouts.
 */
#include "match/vehicle_choice.hpp"

#include "game/routines.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"
#include "system/host_cheats.hpp"
#include "system/math_calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace choice;

// Byte offsets into the pad record whose address the input call returns. The stick is a signed
// byte at offset 0.
constexpr uint32_t kPadHeld = 0x04;
constexpr uint32_t kPadPressed = 0x08;

int32_t submode(const uint8_t* rdram) { return static_cast<int32_t>(kiln::read32(rdram, kCurrentSubmode)); }

uint32_t type_record(uint32_t type) { return kVehicleTypeTable + kTypeSize * type; }

// The list a routine builds in its own frame: the types, their availability and the counts.
struct List {
    // Both are rdram addresses inside the caller's stack frame, so a List must not be used after
    // that frame is closed.
    uint32_t types, open;
    uint32_t n, available;
    uint32_t type(const uint8_t* rdram, uint32_t i) const { return kiln::read32(rdram, types + 4 * i); }
    bool open_at(const uint8_t* rdram, uint32_t i) const { return kiln::read8(rdram, open + i) != 0; }
};

// The memory at base must hold 15 type words and then 15 flag bytes, 75 bytes in all. With base at
// frame + 0x20 the list ends at 0x6B, below the matrix that class6_draw keeps at 0x70.
List build_list(uint8_t* rdram, RegisterContext* ctx, uint32_t tank, uint32_t base) {
    List l{base, base + 4 * kMaxEntries, 0, 0};
    l.n = call_at_u32(rdram, ctx, kTankChoiceListBuild, {tank, l.types, l.open});
    for (uint32_t i = 0; i < l.n && i < kMaxEntries; ++i) l.available += l.open_at(rdram, i) ? 1 : 0;
    return l;
}

// The panel gets the first word of the type record. In the mission types the second call receives
// the addresses of the team's credits and of the price, not the amounts.
void show_entry(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& d, const List& l) {
    const uint32_t tank = d.u32(kTank);
    const uint32_t player = kiln::read8(rdram, tank + tank::kIndex);
    const uint32_t type = l.type(rdram, d.u32(kIndex));
    call_at(rdram, ctx, kPlayerPanelSetContent, {kiln::read32(rdram, type_record(type)), player});
    if (mission_type(rdram)) {
        call_at(rdram, ctx, kMenuPlayerEntry,
                {kiln::read32(rdram, tank + tank::kTeam) + kTeamCredits, type_record(type) + kTypePrice, player});
    }
}

// Puts the selection back on the first available entry when the list has changed size or the
// resting entry is no longer available. Both update and draw call it before they use the index,
// since either may be the first to see a new list.
void reselect_if_needed(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& d, const List& l) {
    const bool changed = static_cast<int32_t>(d.u32(kSeen)) != static_cast<int32_t>(l.n);
    // An unavailable entry is accepted while the ring turns, because scrolling passes over such
    // entries; only at rest does it force a new selection.
    if (!changed && !(d.u32(kScroll) == 0 && !l.open_at(rdram, d.u32(kIndex)))) return;
    d.set_u32(kSeen, l.n);
    d.set_u32(kIndex, 0);
    // The search loop has no bound of its own; a count above 0 guarantees that it meets an open
    // entry.
    if (l.available > 0) {
        while (!l.open_at(rdram, d.u32(kIndex))) d.set_u32(kIndex, d.u32(kIndex) + 1);
        // Restarts the automatic choice. With nothing available the old stamp stays, so that the
        // wait for an empty list in class6_update can run out.
        d.set_u32(kStamp, kiln::read32(rdram, kFrameCounter));
    }
    d.set_u32(kScroll, 0);
    d.set_f32(kProgress, 0.0f);
    show_entry(rdram, ctx, d, l);
}

// One scroll step: the progress grows; at its end the index moves and, on an unavailable entry, the
// scroll goes on in the same direction.
void scroll(uint8_t* rdram, RegisterContext* ctx, const kiln::RecordView& d, const List& l, uint32_t state) {
    // Each direction has its own record: the speed at this address and the end value 8 bytes on.
    const uint32_t speed = state == 1 ? kScrollBack : kScrollOn;
    d.set_f32(kProgress, d.f32(kProgress) + kiln::readf32(rdram, speed) * kiln::readf32(rdram, kFrameStep));
    // Reaching the end value exactly is not enough, the progress must pass it. With a speed of
    // 0.6, a frame step of 1 and an end of 1.0, the second step (1.2) finishes the move.
    if (!(static_cast<double>(d.f32(kProgress)) > kiln::readf64(rdram, speed + 8))) return;
    d.set_u32(kScroll, 0);
    d.set_f32(kProgress, 0.0f);
    const uint32_t i = d.u32(kIndex);
    // The index wraps at both ends: with four entries, going back from 0 gives 3 and going on from
    // 3 gives 0.
    const uint32_t next = state == 1 ? (i == 0 ? l.n - 1 : i - 1) : (i + 1 >= l.n ? 0 : i + 1);
    d.set_u32(kIndex, next);
    // Setting the scroll word again makes the next update start another full move from progress 0.
    // The panel is filled only once the ring rests on an available entry.
    if (!l.open_at(rdram, next)) d.set_u32(kScroll, state);
    if (d.u32(kScroll) == 0) show_entry(rdram, ctx, d, l);
}

// True while the tank follows this very record and its camera is active; update and draw do their
// work only then.
bool view_here(const uint8_t* rdram, uint32_t tank, uint32_t d) {
    return kiln::read32(rdram, tank + tank::kFollowed) == d && kiln::read8(rdram, tank + tank::kCameraActive) != 0;
}

}  // namespace

// Returns the new record's address. When the pool gives none it returns 0 before anything is
// written to the tank.
[[gnu::noinline, gnu::noipa]] void class6_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t tank = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t r = call_at_u32(rdram, ctx, kObjpoolAlloc, {kClass, kSize});
    if (r == 0) return kiln::ret_u32(ctx, 0);
    const kiln::RecordView d{rdram, r};
    d.set_u32(kTank, tank);
    kiln::write32(rdram, tank + tank::kChoiceObject, r);
    d.set_u8(kShown, 0);
    d.set_u32(kShownType, kScrolling);
    // No list has this count, so the first reselect_if_needed sees a change and sets up the index,
    // the progress and the panel.
    d.set_u32(kSeen, 0xFFFFFFFF);
    d.set_u32(kIndex, 0);
    const uint32_t now = kiln::read32(rdram, kFrameCounter);
    d.set_u32(kStamp, now);
    // The difference is taken unsigned and then read as signed, which also works for a stamp
    // before frame 0: at frame 100 a stamp of -1000 gives 1100, a stamp of 50 gives 50.
    const auto since = static_cast<int32_t>(now - kiln::read32(rdram, tank + tank::kChoiceStamp));
    // Kept until a vehicle is made, when class6_update hands it to the spawn call. It is 1 only
    // outside the mission types and under 120 frames.
    d.set_u32(kNoItems, !mission_type(rdram) && since < kFreshVehicle ? 1 : 0);
    kiln::ret_u32(ctx, r);
}

// Handles one frame of the menu. The word at the second argument is set to 1 only after a vehicle
// was made; on the other paths it is left as it was.
[[gnu::noinline, gnu::noipa]] void class6_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t result = kiln::arg_u32(ctx, 1);
    if (submode(rdram) == kSubmodePaused) return;
    const kiln::RecordView d{rdram, r};
    const uint32_t tank = d.u32(kTank);
    const uint32_t now = kiln::read32(rdram, kFrameCounter);
    // Moving the stamp along while the view is elsewhere keeps that time out of both timeouts.
    if (!view_here(rdram, tank, r)) return d.set_u32(kStamp, now);
    kiln::StackFrame frame(ctx, 0x78);
    const uint32_t player = kiln::read8(rdram, tank + tank::kIndex);
    const uint32_t pad = call_at_u32(rdram, ctx, kInputReadPlayerMerged, {player});
    const List l = build_list(rdram, ctx, tank, frame.base() + 0x20);
    // The panel is opened once, at the first update in the play submode. Before that the rest of
    // the routine already runs, so a choice can be made without it.
    if (submode(rdram) == kSubmodePlay && d.u8(kShown) == 0) {
        call_at(rdram, ctx, kPlayerPanelShow, {player});
        show_entry(rdram, ctx, d, l);
        d.set_u8(kShown, 1);
    }
    reselect_if_needed(rdram, ctx, d, l);
    // Read after reselect_if_needed, which may just have stopped a scroll.
    const uint32_t state = d.u32(kScroll);
    // A turning ring ignores the pad, so input counts again only from the update after it has come
    // to rest.
    if (state == 1 || state == 2) {
        scroll(rdram, ctx, d, l, state);
    } else if (state == 0 && l.available > 0) {
        const uint32_t index = d.u32(kIndex);
        const uint32_t type = l.type(rdram, index);
        // The pressed word is used here and the held word for scrolling. The wait must exceed 300
        // frames: with a stamp of 100 the choice falls at frame 401, not at 400.
        if ((kiln::read32(rdram, pad + kPadPressed) & kButtonA) != 0 ||
            static_cast<int32_t>(now - d.u32(kStamp)) > kAutoChoice) {
            const auto made =
                static_cast<int32_t>(call_at_u32(rdram, ctx, kTankSpawnVehicle, {tank, type, d.u32(kNoItems)}));
            // A negative result means that no vehicle was made. Menu, credits and stamp then stay
            // as they are, so an automatic choice that failed is tried again at the next update.
            if (made >= 0) {
                call_at(rdram, ctx, kPlayerMenuClose, {player});
                call_at(rdram, ctx, kTankChoiceClear, {tank, index});
                kiln::write32(rdram, result, 1);
                kiln::write32(rdram, tank + tank::kChoiceObject, 0);
                // The price is taken only after the vehicle exists, and from the same team word
                // that show_entry passes to the panel.
                if (mission_type(rdram) && get_cheat_value(kCheatCredits) == 0) {
                    const uint32_t credits = kiln::read32(rdram, tank + tank::kTeam) + kTeamCredits;
                    kiln::write32(rdram, credits,
                                  kiln::read32(rdram, credits) - kiln::read32(rdram, type_record(type) + kTypePrice));
                }
            }
        }
        const uint32_t held = kiln::read32(rdram, pad + kPadHeld);
        const int32_t stick = kiln::reads8(rdram, pad);
        // The stick must go beyond 30, so -30 does nothing and -31 scrolls. Left moves to the next
        // index and right to the previous one.
        if ((held & kButtonsLeft) != 0 || stick < -kStickDead) {
            d.set_u32(kScroll, 2);
            d.set_f32(kProgress, 0.0f);
            d.set_u32(kStamp, now);
            call_at(rdram, ctx, kPlayerPanelClear, {player});
        }
        // A second test and not an else: with both directions held this one runs last and the ring
        // goes back. The panel is then cleared twice.
        if ((held & kButtonsRight) != 0 || stick > kStickDead) {
            d.set_u32(kScroll, 1);
            d.set_f32(kProgress, 0.0f);
            d.set_u32(kStamp, now);
            call_at(rdram, ctx, kPlayerPanelClear, {player});
        }
    }
    // Worked out after all changes of this update, so it holds a real type only when the ring
    // rests.
    d.set_u32(kShownType, d.u32(kScroll) == 0 ? l.type(rdram, d.u32(kIndex)) : kScrolling);
    if (l.available == 0 && static_cast<int32_t>(now - d.u32(kStamp)) > kEmptyWait &&
        kiln::read32(rdram, tank + tank::kFollowed) == r && kiln::read32(rdram, tank + kTankSlot3Vehicle) != 0) {
        call_at(rdram, ctx, kTankToggleFollow, {tank});
    }
}

// Draws every entry on a tilted circle, with the selected one at angle 0 and the others following
// at equal steps.
[[gnu::noinline, gnu::noipa]] void class6_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const kiln::RecordView d{rdram, r};
    const uint32_t tank = d.u32(kTank);
    if (submode(rdram) == kSubmodePaused || !view_here(rdram, tank, r)) return;
    kiln::StackFrame frame(ctx, 0xD8);
    const List l = build_list(rdram, ctx, tank, frame.base() + 0x20);
    const uint32_t m = frame.base() + 0x70;
    const uint32_t point = frame.base() + 0xB0;
    reselect_if_needed(rdram, ctx, d, l);
    const uint32_t n = l.n;
    // The steps and remainders below divide by n.
    if (n == 0) return;
    const uint32_t state = d.u32(kScroll);
    const float progress = d.f32(kProgress);
    int32_t s = 0;
    // The part of one step that the ring has turned so far. Going back, it is positive and carries
    // the previous entry towards angle 0; going on, it is negated and does the same for the next
    // entry.
    if (state == 1) s = kiln::trunc_w(kiln::readf32(rdram, kRingTurn) / static_cast<float>(n) * progress);
    if (state == 2) s = kiln::trunc_w(-(kiln::readf32(rdram, kRingTurn + 4) / static_cast<float>(n) * progress));
    const uint32_t index = d.u32(kIndex);
    // Angles are 16 bits to a full turn, so 0x1000 tilts the circle by 22.5 degrees.
    const float tilt_sin = sin_of(rdram, ctx, 0x1000);
    const float tilt_cos = cos_of(rdram, ctx, 0x1000);
    const float radius = kiln::readf32(rdram, kRingRadius);
    const uint32_t player = kiln::read8(rdram, tank + tank::kIndex);
    const uint32_t now = kiln::read32(rdram, kFrameCounter);
    for (uint32_t j = 0; j < n; ++j) {
        // Adding n keeps the difference from going below zero: entry 0 with index 3 of 4 gives 1
        // step, 0x3FFF. The selected entry gets n steps, 0xFFFC for four entries, a hair short of
        // a full turn. The mask also brings a negative offset back into range.
        const uint32_t angle = ((j - index + n) * (0xFFFFu / n) + static_cast<uint32_t>(s)) & 0xFFFF;
        const float sa = sin_of(rdram, ctx, angle);
        const float ca = cos_of(rdram, ctx, angle);
        kiln::writef32(rdram, point, kiln::readf32(rdram, kRingCentre) + radius * sa);
        kiln::writef32(rdram, point + 4, kiln::readf32(rdram, kRingCentre + 4) + radius * (tilt_cos * ca));
        kiln::writef32(rdram, point + 8, kiln::readf32(rdram, kRingCentre + 8) + radius * (-tilt_sin * ca));
        float size = kiln::readf32(rdram, kSizes + 4);
        if (state == 0 && j == index) size = kiln::readf32(rdram, kSizes + 8);
        if (state == 1 || state == 2) {
            // The same entry that scroll will select, wrapped the same way. It grows with the
            // progress while the one being left shrinks.
            const uint32_t neighbour = state == 1 ? (index - 1 + n) % n : (index + 1) % n;
            if (j == index) {
                size = kiln::readf32(rdram, kSizes) - progress;
            } else if (j == neighbour) {
                size = kiln::readf32(rdram, kSizes + 4) + progress;
            }
        }
        const uint32_t scale = kiln::f32_bits(size * kiln::readf32(rdram, kSizes + 12));
        call_at(rdram, ctx, kMtx4Identity, {m});
        // The models spin by 200 units a frame, a full turn in about 328 frames.
        call_at(rdram, ctx, kMtx3FromAngles, {m, 0, (now * 200u) & 0xFFFF, 0});
        call_at(rdram, ctx, kMtx4SetTranslation, {m, point});
        call_at(rdram, ctx, kMtx4Scale, {m, scale, scale, scale});
        // The word after the matrix is where the draw queue finds a matrix it converted already; it
        // is the position's first coordinate here, which would be drawn as a matrix's address.
        kiln::write32(rdram, m + 0x40, 0);
        uint32_t colour[3];
        if (!l.open_at(rdram, j)) {
            for (uint32_t c = 0; c < 3; ++c) colour[c] = kiln::read8(rdram, kColourUnavailable + c);
        } else {
            // The colour runs from front to sides within one step of angle 0 and stays at sides
            // beyond it. With four entries, front 200 and sides 100, a distance of 0x2000 gives
            // (100 - 200) * 0x2000 / 0x4000 + 200 = 150. The arithmetic is signed because sides
            // may be darker than front.
            const auto diff = static_cast<int32_t>(call_at_u32(rdram, ctx, kAngleAbsDiff, {0, angle}));
            const auto q = static_cast<int32_t>(0x10000u / n);
            for (uint32_t c = 0; c < 3; ++c) {
                const int32_t sides = kiln::read8(rdram, kColourSides + c);
                const int32_t front = kiln::read8(rdram, kColourFront + c);
                colour[c] = static_cast<uint32_t>(diff < q ? (sides - front) * diff / q + front : sides);
            }
        }
        call_at(rdram, ctx, kClass4PrimColor, {l.type(rdram, j), m, colour[0], colour[1], colour[2], player});
    }
}

[[gnu::noinline, gnu::noipa]] void class6_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t code = kiln::arg_u32(ctx, 2);
    // The fifth argument lies on the caller's stack, so it is read before this routine opens a
    // frame of its own.
    const uint32_t m = kiln::stack_arg_u32(rdram, ctx, 4);
    if (code != 1) return;
    kiln::StackFrame frame(ctx, 0x20);
    // The start entry holds two coordinate words, a heading at +8 and a byte at +0xA. The
    // coordinates go on as raw words, with 0 between them for the height.
    const uint32_t entry = kiln::read32(rdram, kiln::read32(rdram, r + kTank) + tank::kStartRow);
    call_at(rdram, ctx, kMtx4Identity, {m});
    call_at(rdram, ctx, kMtx4RotationAxisB,
            {m, kiln::read32(rdram, entry), 0, kiln::read32(rdram, entry + 4), kiln::read16(rdram, entry + 8)});
    kiln::write8(rdram, m + 0x40, kiln::read8(rdram, entry + 0xA));
}

}  // namespace game
