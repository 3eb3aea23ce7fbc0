/*
 * Runs the scripts of overlays: turns decoded commands into changes of overlay records and moves
 * those records on with the frame time. script_run_overlay sends the type command to allocate,
 * which ties a free record to the script's slot, and later commands to apply; then it has the
 * record animated. The decoder leaves operands in fixed memory words, which hold just until the
 * next decode. Records are linked by index in order of rising priority; overlay_set_priority keeps
 * that order and overlay_draw_all follows it.
 */
#include "screens/overlays.hpp"

#include "game/routines.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "system/calls.hpp"
#include "timing/frame_timing.hpp"

namespace game {

namespace {

using namespace overlay;

// Index of a record from its address; the list links records by index.
uint8_t index_of(uint32_t record) { return static_cast<uint8_t>((record - kRecords) / kRecordSize); }

// Truncation toward zero, kept to 16 bits as the game stores it.
int32_t trunc16(float v) { return static_cast<int16_t>(kiln::trunc_w(v)); }

// Does nothing for a font that is already loaded, so scripts may name the same font repeatedly.
// The caller passes v below 4.
void preload_font(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    const uint32_t d = kFontDescriptors + kFontDescriptorSize * v;
    if (kiln::read32(rdram, d + kDescriptorLoaded) != 0) return;
    // Font 0 is loaded first, and its stream is run afterwards if the font is still not loaded.
    // The other fonts run a waiting stream before the load.
    if (v == 0) {
        call_at(rdram, ctx, kFontLoad, {kFontRom[0][0], kFontRom[0][1], d, 0});
        if (kiln::read32(rdram, d + kDescriptorLoaded) == 0 && kiln::read32(rdram, d + kDescriptorStream) != 0) {
            call_at(rdram, ctx, kAssetStreamLoad, {d, 1});
        }
        return;
    }
    if (kiln::read32(rdram, d + kDescriptorStream) != 0) call_at(rdram, ctx, kAssetStreamLoad, {d, 1});
    call_at(rdram, ctx, kFontLoad, {kFontRom[v][0], kFontRom[v][1], d, v});
}

// Loads the fonts and images that the rest of the script names, without moving the script's cursor.
void preload(uint8_t* rdram, RegisterContext* ctx, uint32_t from, uint16_t type) {
    // Replaces the opcode of the command being run with a value that neither branch below matches.
    kiln::write8(rdram, seq::kOpcode, 0xFF);
    for (uint32_t at = from;;) {
        // A length of zero ends the look-ahead. Each decode overwrites the shared operand words,
        // so the opcode and byte are read straight after it.
        const uint32_t length = call_at_u32(rdram, ctx, kScriptDecode, {at, type});
        if (length == 0) return;
        at += length;
        const uint8_t op = kiln::read8(rdram, seq::kOpcode);
        const uint8_t v = kiln::read8(rdram, seq::kByte);
        if (op == 28 && v < 4) {
            preload_font(rdram, ctx, v);
        } else if (op == 31) {
            const uint32_t p = kiln::read32(rdram, kImageDescriptors + 4u * v);
            // The range check reaches to the end of the stream word, so a bad table entry is
            // passed over before its fields are read.
            if (kiln::in_rdram(p, kDescriptorStream + 4) && kiln::read32(rdram, p + kDescriptorLoaded) == 0 &&
                kiln::read32(rdram, p + kDescriptorStream) != 0) {
                call_at(rdram, ctx, kAssetStreamLoad, {p, 1});
            }
        }
    }
}

// The type command: the first free record, reset and shown, owned by the slot.
void allocate(uint8_t* rdram, RegisterContext* ctx, const ScriptSlot& slot) {
    uint32_t k = 0;
    while (k < kRecordCount && (overlay_record(rdram, k).flags() & kInUse) != 0) ++k;
    // With every record taken the slot gets none, and while its thing is zero its later commands
    // are ignored.
    if (k == kRecordCount) return;
    const OverlayRecord r = overlay_record(rdram, k);
    r.set_flags(kInUse);
    r.set_font(1);
    // The first step of the frame timer wraps 0xFFFF to 0, so counting begins at frame 0.
    r.set_frame(0xFFFF);
    r.set_width(0);
    r.set_height(0);
    r.set_x(0);
    r.set_y(0);
    r.set_target_x(0);
    r.set_target_y(0);
    r.set_glide_time(0.0f);
    r.set_fade_time(0.0f);
    r.set_frame_timer(0.0f);
    for (uint32_t c = 0; c < 4; ++c) r.set_colour(c, 0xFF);
    r.set_source(0);
    const float scale = kiln::readf32(rdram, kInitialScale);
    r.set_scale_x(scale);
    r.set_scale_y(scale);
    r.set_flags(kInUse | kVisible);
    slot.set_thing(r.addr);
    // Turns the slot's address back into its index, through which overlay_draw_all finds the
    // script's type and whether it is still running.
    r.set_slot_index(static_cast<uint8_t>((slot.addr - sequence::kSlots) / sequence::kSlotSize));
    r.set_next(kEnd);
    // No priority is below 0, so the new record goes to the head of the list and is drawn before
    // the others until a priority command moves it.
    call_at(rdram, ctx, kOverlaySetPriority, {r.addr, 0});
    // Comes last because the look-ahead reuses the decode words: the type command's operands are
    // gone afterwards.
    preload(rdram, ctx, slot.cursor(), slot.type());
}

// Carries out one command on the slot's record, with operands from the decode words. Opcodes
// without a case change nothing.
void apply(uint8_t* rdram, RegisterContext* ctx, const OverlayRecord& r, uint8_t op) {
    using namespace seq;
    // The target is set in both cases. Setting the current colour too makes the change immediate
    // and keeps a running fade from pulling it back to an older target.
    const auto rgb = [&](bool current) {
        const uint8_t c[3] = {kiln::read8(rdram, kRed), kiln::read8(rdram, kGreen), kiln::read8(rdram, kBlue)};
        for (uint32_t i = 0; i < 3; ++i) {
            r.set_target_colour(i, c[i]);
            if (current) r.set_colour(i, c[i]);
        }
    };
    const uint8_t byte = kiln::read8(rdram, kByte);
    switch (op) {
        case 15:
            rgb(true);
            break;
        case 21:
            r.set_source(kiln::read32(rdram, kText));
            break;
        // A jump sets position and target alike, so a glide still running has no distance left to
        // cover.
        case 22:
            r.set_x(static_cast<int16_t>(kiln::read16(rdram, kU1)));
            r.set_y(static_cast<int16_t>(kiln::read16(rdram, kU2)));
            r.set_target_x(static_cast<int16_t>(kiln::read16(rdram, kU1)));
            r.set_target_y(static_cast<int16_t>(kiln::read16(rdram, kU2)));
            break;
        // Sets just the goal and the time; overlay_animate does the moving while the time is above
        // zero.
        case 23:
            r.set_target_x(static_cast<int16_t>(kiln::read16(rdram, kU1)));
            r.set_target_y(static_cast<int16_t>(kiln::read16(rdram, kU2)));
            r.set_glide_time(kiln::readf32(rdram, kDuration));
            break;
        case 24:
            rgb(false);
            r.set_target_colour(3, kiln::read8(rdram, kAlpha));
            r.set_fade_time(kiln::readf32(rdram, kDuration));
            break;
        case 25:
            rgb(true);
            r.set_colour(3, kiln::read8(rdram, kAlpha));
            r.set_target_colour(3, kiln::read8(rdram, kAlpha));
            break;
        case 26:
            r.set_colour(3, byte);
            r.set_target_colour(3, byte);
            break;
        // Fades the alpha alone. Red, green and blue keep their targets, and the shared fade time
        // drives them too.
        case 27:
            r.set_target_colour(3, kiln::read8(rdram, kAlpha));
            r.set_fade_time(kiln::readf32(rdram, kDuration));
            break;
        case 28:
            r.set_font(byte);
            break;
        case 29:
            r.set_flags(static_cast<uint16_t>(r.flags() | kVisible));
            break;
        case 30:
            r.set_flags(static_cast<uint16_t>(r.flags() & ~kVisible));
            break;
        case 31:
            r.set_source(kiln::read32(rdram, kImageDescriptors + 4u * byte));
            break;
        case 32:
            call_at(rdram, ctx, kOverlaySetPriority, {r.addr, byte});
            break;
        case 33:
            r.set_width(kiln::read16(rdram, kU1));
            r.set_height(kiln::read16(rdram, kU2));
            break;
        case 34:
            r.set_frame(kiln::read16(rdram, kW));
            break;
        // Starts the frame counter: the first step comes after the initial timer, later ones after
        // the period. Command 36 stops it by setting the timer to zero.
        case 35:
            r.set_period(kiln::readf32(rdram, kScalar));
            r.set_frame_timer(kiln::readf32(rdram, kInitialFrameTimer));
            break;
        case 36:
            r.set_frame_timer(0.0f);
            break;
        // Replaces the alignment bits and keeps the in-use and visible flags.
        case 37:
            r.set_flags(static_cast<uint16_t>((r.flags() & ~kAlignment) | (byte & kAlignment)));
            break;
        case 40:
            r.set_scale_x(kiln::readf32(rdram, kX));
            r.set_scale_y(kiln::readf32(rdram, kZ));
            break;
        default:
            break;
    }
}

}  // namespace

OverlayRecord overlay_record(uint8_t* rdram, uint32_t k) { return {{rdram, kRecords + kRecordSize * k}}; }

// Takes the record's address and its new priority, of which 8 bits count. The record is unlinked
// and inserted again, ahead of others with the same priority: D set to 3 in the list A1, B3, C3
// gives A, D, B, C.
[[gnu::noinline, gnu::noipa]] void overlay_set_priority(uint8_t* rdram, RegisterContext* ctx) {
    const OverlayRecord r{{rdram, kiln::arg_u32(ctx, 0)}};
    const auto q = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    const uint8_t k = index_of(r.addr);
    // Unlink; a record that is not in the list is left as it is.
    uint8_t prev = kEnd;
    for (uint8_t i = kiln::read8(rdram, kListHead); i != kEnd && i < kRecordCount;
         prev = i, i = overlay_record(rdram, i).next()) {
        if (i != k) continue;
        // No previous record means that the record was the head, so the head byte takes over its
        // link.
        if (prev == kEnd) {
            kiln::write8(rdram, kListHead, r.next());
        } else {
            overlay_record(rdram, prev).set_next(r.next());
        }
        break;
    }
    r.set_priority(q);
    // Insert in front of the first record of priority q or more.
    prev = kEnd;
    // The search relies on the record being out of the list; otherwise it could stop at the record
    // itself and link it to its own index.
    uint8_t at = kiln::read8(rdram, kListHead);
    while (at != kEnd && at < kRecordCount && overlay_record(rdram, at).priority() < q) {
        prev = at;
        at = overlay_record(rdram, at).next();
    }
    r.set_next(at < kRecordCount ? at : kEnd);
    if (prev == kEnd) {
        kiln::write8(rdram, kListHead, k);
    } else {
        overlay_record(rdram, prev).set_next(k);
    }
}

// Moves position, colour and frame number on by one frame step. The three timers are independent,
// and one at zero or below leaves its part alone.
[[gnu::noinline, gnu::noipa]] void overlay_animate(uint8_t* rdram, RegisterContext* ctx) {
    const OverlayRecord r{{rdram, kiln::arg_u32(ctx, 0)}};
    const float s = kiln::readf32(rdram, kFrameStep);
    float g = r.glide_time();
    if (g > 0.0f) {
        g -= s;
        // The last step copies the target, so rounding on the way cannot leave the overlay short
        // of it.
        if (g <= 0.0f) {
            r.set_x(r.target_x());
            r.set_y(r.target_y());
            r.set_glide_time(0.0f);
        } else {
            r.set_glide_time(g);
            // g is already reduced, so g + s is the time left before this step. With 10 pixels and
            // 4 units to go and a step of 1, f is 1/4 and ax 2.5: the overlay moves 2 pixels and
            // carries 0.5 into the next step.
            const float f = s / (g + s);
            const float ax = r.glide_fraction(0) + static_cast<float>(r.target_x() - r.x()) * f;
            const float ay = r.glide_fraction(1) + static_cast<float>(r.target_y() - r.y()) * f;
            r.set_x(static_cast<int16_t>(r.x() + trunc16(ax)));
            r.set_y(static_cast<int16_t>(r.y() + trunc16(ay)));
            r.set_glide_fraction(0, ax - static_cast<float>(trunc16(ax)));
            r.set_glide_fraction(1, ay - static_cast<float>(trunc16(ay)));
        }
    }
    float h = r.fade_time();
    if (h > 0.0f) {
        h -= s;
        if (h <= 0.0f) {
            for (uint32_t c = 0; c < 4; ++c) r.set_colour(c, r.target_colour(c));
            r.set_fade_time(0.0f);
        } else {
            r.set_fade_time(h);
            const float f = s / (h + s);
            for (uint32_t c = 0; c < 4; ++c) {
                // The difference may be negative: from 255 to 0 with half the time passing, a is
                // -127.5, the colour becomes 128 and -0.5 is carried on.
                const float a = r.fade_fraction(c) + static_cast<float>(r.target_colour(c) - r.colour(c)) * f;
                r.set_colour(c, static_cast<uint8_t>(r.colour(c) + trunc16(a)));
                r.set_fade_fraction(c, a - static_cast<float>(trunc16(a)));
            }
        }
    }
    float t = r.frame_timer();
    if (t > 0.0f) {
        // A long step can take the timer well below zero, and the loop then adds periods until it
        // is positive. A timer of 0.5, a step of 3 and a period of 1 go through -2.5, -1.5 and
        // -0.5 to 0.5, so the frame moves on by three.
        t -= s;
        const float period = r.period();
        uint16_t frame = r.frame();
        if (t <= 0.0f) {
            // Without a positive period the frame moves on once per call, never in an endless loop; so it
            // does with a period too small to move the timer on at all.
            do {
                const float next = t + period;
                ++frame;
                if (next == t) break;
                t = next;
            } while (t <= 0.0f && period > 0.0f);
        }
        r.set_frame_timer(t);
        r.set_frame(frame);
    }
}

[[gnu::noinline, gnu::noipa]] void script_run_overlay(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    const bool ended = run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            if (op == 8) {
                allocate(rdram, ctx, slot);
                return;
            }
            // The slot's thing is read again for each command because allocate may have set it
            // earlier in the same run. Commands ahead of the type command find zero and are
            // dropped.
            if (slot.thing() != 0) apply(rdram, ctx, OverlayRecord{{rdram, slot.thing()}}, op);
        },
        [] {});
    // Animation follows the commands, so a glide or fade started in this call takes its first step
    // at once.
    if (!ended && slot.thing() != 0) call_at(rdram, ctx, kOverlayAnimate, {slot.thing()});
}

}  // namespace game
