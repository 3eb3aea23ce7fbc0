// The table of 20 screen slots: opening screens into trees, closing them, and the per-frame update
// and draw passes.
#include "screens/screens.hpp"
// Its part of that header: ui_screen_open, ui_slot_free_tree, ui_slot_close and 6 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/calls.hpp"
#include "system/calls.hpp"

namespace game {

using namespace screens;

namespace {

// Marks an unused child link or a missing parent. Both are signed bytes, so any negative parent
// means a root.
constexpr int8_t kNone = -1;
constexpr uint32_t kChildLinks = 4;

// First slot in use whose screen word is `screen`, or -1.
int32_t open_slot_of(uint8_t* rdram, uint32_t screen) {
    // Zero flags are what makes a slot free. Its other fields keep their old values until the slot
    // is opened again.
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const UiScreenSlot s = ui_slot(rdram, n);
        if (s.flags() != 0 && s.screen() == screen) return static_cast<int32_t>(n);
    }
    return -1;
}

// First slot whose screen word is `screen`, whatever its flags, or -1.
int32_t any_slot_of(uint8_t* rdram, uint32_t screen) {
    // Closing a slot clears its flags but not its screen word, so this search also matches slots
    // that are closed.
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        if (ui_slot(rdram, n).screen() == screen) return static_cast<int32_t>(n);
    }
    return -1;
}

void free_tree(uint8_t* rdram, RegisterContext* ctx, uint32_t n) { call_at(rdram, ctx, kUiSlotFreeTree, {n}); }

// Frees the linked children of slot n and, since a parent with four children links no more, the open
// slots that name n as their parent without a link.
void free_children(uint8_t* rdram, RegisterContext* ctx, uint32_t n) {
    const UiScreenSlot s = ui_slot(rdram, n);
    for (uint32_t k = 0; k < kChildLinks; ++k) {
        const int8_t c = s.child(k);
        // A child in slot 0 has the link value 0 and is passed over here; the scan by parent below
        // finds it.
        if (c > 0) {
            free_tree(rdram, ctx, static_cast<uint32_t>(c));
            s.set_child(k, kNone);
        }
    }
    for (uint32_t m = 0; m < ui::kSlotCount; ++m) {
        const UiScreenSlot o = ui_slot(rdram, m);
        if (m != n && o.flags() != 0 && o.parent() == static_cast<int8_t>(n)) free_tree(rdram, ctx, m);
    }
}

void restart_scripts(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    call_at(rdram, ctx, kUiScreenRestartScripts, {screen});
}

}  // namespace

// Mode 2 puts the screen into the slot of the open screen `parent`. Other modes take the lowest
// free slot and, if `parent` is open, attach to it and take its input away; mode 1 also stops it
// being drawn.
[[gnu::noinline, gnu::noipa]] void ui_screen_open(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t screen = a(ctx, 0);
    const uint32_t parent = a(ctx, 1);
    const uint32_t mode = a(ctx, 2);
    // Handlers that open a screen pass this on as their result: never 1 or 3, which close screens.
    ret(ctx, 0);
    if (mode == 2) {
        if (parent == 0) return;
        const int32_t n = open_slot_of(rdram, parent);
        if (n < 0) return;
        const UiScreenSlot s = ui_slot(rdram, static_cast<uint32_t>(n));
        // Only the flags and the screen change. The slot keeps its own parent and child links, so
        // the new screen takes the old one's place in the tree.
        s.set_flags(0xC1);
        s.set_screen(screen);
        restart_scripts(rdram, ctx, screen);
        // Set again because the scripts started above run through ui_step_run, which writes its
        // own result.
        return ret(ctx, 0);
    }
    int32_t free_n = -1;
    for (uint32_t n = 0; n < ui::kSlotCount && free_n < 0; ++n) {
        if (ui_slot(rdram, n).flags() == 0) free_n = static_cast<int32_t>(n);
    }
    // Every slot taken: the screen does not open (the console wrote past the table).
    if (free_n < 0) return;
    const UiScreenSlot s = ui_slot(rdram, static_cast<uint32_t>(free_n));
    s.set_flags(mode == 3 ? 0x81 : 0xC1);
    // The slot may still hold the links of its last screen, so they are reset before any script of
    // the new one runs.
    s.set_parent(kNone);
    for (uint32_t k = 0; k < kChildLinks; ++k) s.set_child(k, kNone);
    s.set_screen(screen);
    restart_scripts(rdram, ctx, screen);
    if (parent != 0) {
        // The new slot already holds its screen: a parent naming that screen must not find the slot itself,
        // or it would be its own parent and child and closing or drawing it would never end.
        int32_t p = -1;
        for (uint32_t n = 0; n < ui::kSlotCount && p < 0; ++n) {
            const UiScreenSlot o = ui_slot(rdram, n);
            if (static_cast<int32_t>(n) != free_n && o.flags() != 0 && o.screen() == parent)
                p = static_cast<int32_t>(n);
        }
        if (p >= 0) {
            const UiScreenSlot ps = ui_slot(rdram, static_cast<uint32_t>(p));
            s.set_parent(static_cast<int8_t>(p));
            // A fifth child finds no free link. It is then tied to the parent only by its own
            // parent field, which is why free_children also scans all slots.
            for (uint32_t k = 0; k < kChildLinks; ++k) {
                if (ps.child(k) == kNone) {
                    ps.set_child(k, static_cast<int8_t>(free_n));
                    break;
                }
            }
            uint16_t flags = ps.flags() & ~ui::kInput;
            if (mode == 1) flags &= ~ui::kDrawn;
            ps.set_flags(flags);
        }
    }
    // Gives ui_screen_resume flags to restore even when ui_screen_suspend was not called first.
    s.set_saved(s.flags());
    ret(ctx, 0);
}

// Used for slots below one that is being closed. Unlike ui_slot_close, it leaves the parent's
// links and flags alone.
[[gnu::noinline, gnu::noipa]] void ui_slot_free_tree(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = a(ctx, 0);
    // Freed before its children, so that slots naming each other as parents cannot recurse for ever.
    ui_slot(rdram, n).set_flags(0);
    free_children(rdram, ctx, n);
}

// Closes a slot with everything below it, unlinks it from its parent and hands the input back to
// that parent. A root has nobody to hand it to and is done once its children are freed.
[[gnu::noinline, gnu::noipa]] void ui_slot_close(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = a(ctx, 0);
    const UiScreenSlot s = ui_slot(rdram, n);
    s.set_flags(0);
    free_children(rdram, ctx, n);
    const int8_t p = s.parent();
    if (p < 0) return;
    const UiScreenSlot ps = ui_slot(rdram, static_cast<uint32_t>(p));
    if (ps.flags() == 0) return;
    bool sibling_before = false;
    for (uint32_t k = 0; k < kChildLinks; ++k) {
        const int8_t c = ps.child(k);
        if (c == static_cast<int8_t>(n)) {
            ps.set_child(k, kNone);
            break;
        }
        // A child in an earlier link keeps the parent waiting: with children in links 0 and 1,
        // closing the second doesn't give the parent its input back.
        if (c > 0) sibling_before = true;
    }
    if (sibling_before) return;
    const uint16_t flags = ps.flags();
    // A parent hidden by mode 1 comes back with its scripts started from the first step. One that
    // stayed visible carries on with its scripts and only regains input.
    if ((flags & ui::kDrawn) == 0) {
        ps.set_flags(flags | 0x41);
        restart_scripts(rdram, ctx, ps.screen());
    } else {
        // Input is promised for the next frame, not given now. Otherwise a parent in a higher slot
        // would be reached later in the same update and could act on the press that closed its
        // child.
        ps.set_flags(flags | ui::kInputNext);
    }
}

// Closes the linked children with their trees but, unlike ui_slot_close, doesn't give the screen
// its input back.
[[gnu::noinline, gnu::noipa]] void ui_screen_close_children(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t n = any_slot_of(rdram, a(ctx, 0));
    if (n < 0) return;
    const UiScreenSlot s = ui_slot(rdram, static_cast<uint32_t>(n));
    for (uint32_t k = 0; k < kChildLinks; ++k) {
        const int8_t c = s.child(k);
        if (c <= 0) continue;
        ui_slot(rdram, static_cast<uint32_t>(c)).set_flags(0);
        free_children(rdram, ctx, static_cast<uint32_t>(c));
        s.set_child(k, kNone);
    }
}

[[gnu::noinline, gnu::noipa]] void ui_screen_suspend(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t n = any_slot_of(rdram, a(ctx, 0));
    if (n < 0) return;
    const UiScreenSlot s = ui_slot(rdram, static_cast<uint32_t>(n));
    // Saved before the input bit is cleared, so the copy holds the flags as they were.
    s.set_saved(s.flags());
    s.set_flags(s.flags() & ~ui::kInput);
    ret(ctx, s.flags());
}

[[gnu::noinline, gnu::noipa]] void ui_screen_resume(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t n = any_slot_of(rdram, a(ctx, 0));
    if (n < 0) return;
    const UiScreenSlot s = ui_slot(rdram, static_cast<uint32_t>(n));
    // Bits 0x42 are dropped from the saved flags, so 0x83 becomes 0x81, and the input returns by
    // way of kInputNext at the end of an update.
    s.set_flags(static_cast<uint16_t>((s.saved() & ~0x42) | ui::kInputNext));
    ret(ctx, s.flags());
}

[[gnu::noinline, gnu::noipa]] void ui_screens_update(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const UiScreenSlot s = ui_slot(rdram, n);
        const uint16_t flags = s.flags();
        const uint32_t screen = s.screen();
        // ui_screen_input runs the element scripts itself, so the branch below steps them only for
        // drawn screens without input. A screen's scripts are thus not stepped by both.
        if ((flags & ui::kInput) != 0) {
            const uint32_t r = call_at_u32(rdram, ctx, kUiScreenInput, {screen}) & 0xFFFF;
            if (r == 1) {
                if (s.parent() >= 0) call_at(rdram, ctx, kUiSlotClose, {n});
            } else if (r == 3) {
                uint32_t root = n;
                // Climbs to the root of the tree. The guard ends the climb after as many steps as
                // there are slots, should the parent fields form a loop.
                for (uint32_t guard = 0; ui_slot(rdram, root).parent() >= 0 && guard < ui::kSlotCount; ++guard) {
                    root = static_cast<uint32_t>(ui_slot(rdram, root).parent());
                }
                call_at(rdram, ctx, kUiSlotClose, {root});
            }
        } else if ((flags & ui::kDrawn) != 0) {
            for (UiElement e{{rdram, screen_at(rdram, screen).elements()}}; e.listed(); e = e.at(1)) {
                if (e.behaviour() == 0 || UiBehaviour{{rdram, e.behaviour()}}.current() == 0) continue;
                const uint32_t r = call_at_u32(rdram, ctx, kUiStepRun, {screen, e.addr}) & 0xFFFF;
                // Without input a script can't close its screen: 1 or 3 only ends this frame's
                // pass over the remaining elements.
                if (r == 1 || r == 3) break;
            }
        }
    }
    // A separate pass after all input is handled, so a screen opened this frame first gets input
    // in the next one. Flags of 0xC1 become 0x81 plus the input bit.
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const UiScreenSlot s = ui_slot(rdram, n);
        if ((s.flags() & ui::kInputNext) != 0) s.set_flags(static_cast<uint16_t>((s.flags() & 0xFFBD) | ui::kInput));
    }
}

// Draws a screen before its children, so their commands come later in the list. Children are
// visited even when the screen itself is not drawn.
[[gnu::noinline, gnu::noipa]] void ui_slot_draw_tree(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = a(ctx, 0);
    const UiScreenSlot s = ui_slot(rdram, n);
    if ((s.flags() & ui::kDrawn) != 0) call_at(rdram, ctx, kFunc800BC9F4, {s.screen()});
    for (uint32_t k = 0; k < kChildLinks; ++k) {
        const int8_t c = s.child(k);
        if (c > 0) call_at(rdram, ctx, kUiSlotDrawTree, {static_cast<uint32_t>(c)});
    }
}

[[gnu::noinline, gnu::noipa]] void ui_screens_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::read16(rdram, ui::kParity) != 0 ? 1 : 0;
    // Two sets of buffers take turns by parity. The start is kept here because the cursor moves on
    // as the trees are drawn.
    const uint32_t buffer = kiln::read32(rdram, ui::kListBuffers + 4 * p);
    kiln::write32(rdram, ui::kListCursor, buffer);
    kiln::write32(rdram, ui::kMatrixCursor, kiln::read32(rdram, ui::kMatrixBuffers + 4 * p));
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const UiScreenSlot s = ui_slot(rdram, n);
        // Only roots start a tree; the children are reached through links and would otherwise be
        // drawn twice.
        if (s.flags() != 0 && s.parent() < 0) call_at(rdram, ctx, kUiSlotDrawTree, {n});
    }
    const uint32_t cursor = kiln::read32(rdram, ui::kListCursor);
    // Written where the drawing left the cursor, so it has to follow the last tree and come before
    // the buffer is handed on.
    kiln::write32(rdram, cursor, 0xDF000000);
    kiln::write32(rdram, cursor + 4, 0);
    call_at(rdram, ctx, kDlAppendCallSecond, {buffer});
    // Switched last, so the next frame builds its list in the other buffer and leaves this one
    // untouched.
    kiln::write16(rdram, ui::kParity, static_cast<uint16_t>(1 - p));
}

}  // namespace game
