// The scripted level objects: trains moved along their tracks, class-28 and class-31 objects borrowed
// and put back, the marker points and the smoke sources.
#include "screens/scripted_things.hpp"
// Its part of that header: script_run_train, script_run_class28, script_run_class31 and 2 more.

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace scripted;

// As used below, a marker has three position floats at its start, an angle halfword at 0xC and a
// state halfword at 0xE whose top bit means in use.
constexpr uint32_t kMarkers = 0x803A6FD8;
constexpr uint32_t kTrainPosition = 0x2C;  // f32 along the track

// What the shared code must know about a class: which objects to search, and where in the record
// their fields lie. The search limit is the address of a float in game memory, not the float.
struct Borrowed {
    uint32_t object_class;
    uint32_t position;  // the first of its three position floats
    uint32_t heading;   // u16
    uint32_t best;      // the search's starting best distance
};
// The heading offset is a filler: trains go through nearest() alone, which does not read it.
constexpr Borrowed kTrainKind{1, 0x0C, 0, kTrainSearchBest};
constexpr Borrowed kClass28Kind{28, 0x0C, 0x18, kClass28SearchBest};
constexpr Borrowed kClass31Kind{31, 0x10, 0x1C, kClass31SearchBest};
constexpr uint32_t kClass28ColourWord = 0x40;
constexpr uint32_t kClass31Second = 0x1E;

// Moves the three floats by the command's operands. An axis the command leaves out must stand at 0
// in its register, or the object would drift along it.
void add_operands(uint8_t* rdram, uint32_t at) {
    const uint32_t from[3] = {seq::kX, seq::kY, seq::kZ};
    for (uint32_t i = 0; i < 3; ++i)
        kiln::writef32(rdram, at + 4 * i, kiln::readf32(rdram, at + 4 * i) + kiln::readf32(rdram, from[i]));
}
// Copies the raw words, so the floats arrive bit for bit.
void set_operands(uint8_t* rdram, uint32_t at) {
    const uint32_t from[3] = {seq::kX, seq::kY, seq::kZ};
    for (uint32_t i = 0; i < 3; ++i) kiln::write32(rdram, at + 4 * i, kiln::read32(rdram, from[i]));
}

// The object of the kind's class nearest to (x, y) on the ground, over the class's list and then the
// records created since the last merge; 0 when there is none. Ties keep the earlier object.
uint32_t nearest(uint8_t* rdram, RegisterContext* ctx, const Borrowed& kind, float x, float y) {
    // Compared with squared distances, so it is a squared radius: 1.0e9 reaches about 31,600
    // units. An object at or beyond it is not found, even if it is the only one.
    float best = kiln::readf32(rdram, kind.best);
    uint32_t found = 0;
    // Both routines are walked alike: given the previous object and the class they return the next
    // one, and 0 starts a walk.
    for (uint32_t walk : {kObjpoolListFirst, kObjpoolFindNewOfClass}) {
        uint32_t at = 0;
        // A list holding every record needs one call per record and one more that returns 0. The
        // bound also ends the walk if a list should loop back on itself.
        for (uint32_t n = 0; n <= kObjRecords; ++n) {
            at = call_at_u32(rdram, ctx, walk, {at, kind.object_class});
            if (at == 0) break;
            const float dx = kiln::readf32(rdram, at + kind.position) - x;
            const float dy = kiln::readf32(rdram, at + kind.position + 4) - y;
            const float d = dx * dx + dy * dy;
            // Strictly less is what keeps the earlier object on a tie. Seen from (90, 95), an
            // object at (100, 100) scores 100 + 25 = 125 and one at the origin 17125.
            if (d < best) {
                best = d;
                found = at;
            }
        }
    }
    return found;
}

// Puts back the two ground coordinates only; height and angles stay as the script left them. It
// reads the object from the slot, so it must run before the slot's thing is cleared.
void restore(uint8_t* rdram, const ScriptSlot& slot, const Borrowed& kind) {
    const uint32_t object = slot.thing();
    const uint32_t n = slot.index();
    if (object == 0 || n >= sequence::kSavedPositionEntries) return;
    const uint32_t saved = sequence::kSavedPositions + 4 * n;
    kiln::writef32(rdram, object + kind.position, static_cast<float>(kiln::reads16(rdram, saved)));
    kiln::writef32(rdram, object + kind.position + 4, static_cast<float>(kiln::reads16(rdram, saved + 2)));
}

// Drops the fraction towards zero, so 100.7 is kept as 100 and -30.5 as -30. The saved table holds
// signed 16-bit words, which limits coordinates to -32768..32767.
int16_t ground_word(float v) { return static_cast<int16_t>(kiln::trunc_w(v)); }

// Works in two phases. In the call that holds opcode 8 there is no object yet, so the commands
// fill local values; after the command loop the nearest object is looked up and given those
// values. In later calls the slot has its object and the commands change it directly.
void run_borrowed(uint8_t* rdram, RegisterContext* ctx, const Borrowed& kind) {
    // Read before anything is called, because later calls put their own arguments in the same
    // register.
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    const bool is28 = kind.object_class == 28;
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t target = frame.base() + 0x20;
    // A script that waits without having given a position thus searches around the origin and
    // places its object there.
    for (uint32_t o = 0; o < 12; o += 4) kiln::write32(rdram, target + o, 0);
    bool pending = false;
    uint16_t heading = 0;
    uint16_t second = 0;
    uint32_t colour = 0;
    // The first function receives each opcode after its operands have been put in the seq
    // registers; the second runs when the script ends or is released.
    const bool ended = run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            const uint32_t object = slot.thing();
            switch (op) {
                case 3:
                    if (object != 0) {
                        // On a held object the operands are a movement, while in the pending
                        // branch they are the position itself: 90 at the start and a later 10 lead
                        // to 100.
                        add_operands(rdram, object + kind.position);
                        if (kiln::read8(rdram, seq::kAnglePresent) != 0)
                            kiln::write16(rdram, object + kind.heading, kiln::read16(rdram, seq::kAngle));
                        // Class 28 has no second angle here. For class 31 the present flag keeps
                        // the old angle when the command brings none.
                        if (!is28 && kiln::read8(rdram, seq::kSecondPresent) != 0)
                            kiln::write16(rdram, object + kClass31Second, kiln::read16(rdram, seq::kSecond));
                    } else if (pending) {
                        set_operands(rdram, target);
                        heading = kiln::read16(rdram, seq::kAngle);
                        // Taken without asking the present flag, so a second angle the command
                        // left out comes out as whatever the register still holds.
                        second = kiln::read16(rdram, seq::kSecond);
                    }
                    break;
                case 8:
                    pending = true;
                    break;
                case 12:
                    if (!is28) break;
                    if (object != 0) {
                        // Replaces the low six bits and keeps the others: 0x12345680 with 0x3F
                        // becomes 0x123456BF. The byte has to be 0x3F or less to stay within them.
                        kiln::write32(rdram, object + kClass28ColourWord,
                                      (kiln::read32(rdram, object + kClass28ColourWord) & ~0x3Fu) |
                                          kiln::read8(rdram, seq::kByte));
                    } else if (pending) {
                        colour = kiln::read8(rdram, seq::kByte);
                    }
                    break;
                default:
                    break;
            }
        },
        [&] {
            restore(rdram, slot, kind);
            slot.set_thing(0);
        });
    // A script that ended within its first call takes no object, since its end has already run and
    // nothing would put the object back.
    if (ended || !pending) return;
    const uint32_t object = nearest(rdram, ctx, kind, kiln::readf32(rdram, target), kiln::readf32(rdram, target + 4));
    if (object == 0) return;
    const uint8_t n = kiln::read8(rdram, sequence::kSavedPositionCount);
    // Past the table a borrowing keeps no saved position; its index stays past the table too, so its
    // restore does nothing.
    if (n < sequence::kSavedPositionEntries) {
        // Each entry is two signed halfwords, x then y. They must be saved before the target is
        // copied over the object's position below.
        const uint32_t saved = sequence::kSavedPositions + 4 * n;
        kiln::write16(rdram, saved, static_cast<uint16_t>(ground_word(kiln::readf32(rdram, object + kind.position))));
        kiln::write16(rdram, saved + 2,
                      static_cast<uint16_t>(ground_word(kiln::readf32(rdram, object + kind.position + 4))));
        // The count goes up with each saved borrowing and is not lowered when one is put back, so
        // entries are not reused here.
        kiln::write8(rdram, sequence::kSavedPositionCount, static_cast<uint8_t>(n + 1));
    }
    // The low byte of the flags holds the entry index that restore() will use; the high byte is
    // kept.
    slot.set_flags(static_cast<uint16_t>((slot.flags() & 0xFF00) | n));
    for (uint32_t o = 0; o < 12; o += 4)
        kiln::write32(rdram, object + kind.position + o, kiln::read32(rdram, target + o));
    kiln::write16(rdram, object + kind.heading, heading);
    if (is28) {
        // The whole word is replaced here, unlike the six bits a later opcode 12 changes.
        kiln::write32(rdram, object + kClass28ColourWord, colour);
    } else {
        kiln::write16(rdram, object + kClass31Second, second);
    }
    slot.set_thing(object);
}

}  // namespace

// Needs no pending phase, because opcode 20 searches at once and a following opcode 19 can use the
// train in the same call. At the end the train is let go where it stands.
[[gnu::noinline, gnu::noipa]] void script_run_train(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            if (op == 19) {
                const uint32_t t = slot.thing();
                if (t == 0) return;
                const float to = kiln::readf32(rdram, t + kTrainPosition) + kiln::readf32(rdram, seq::kT);
                // The target is absolute: the current distance plus the operand. It travels as the
                // float's bits in an integer argument.
                call_at(rdram, ctx, kClass1MoveCars, {t, kiln::f32_bits(to)});
            } else if (op == 20) {
                const uint32_t t =
                    nearest(rdram, ctx, kTrainKind, kiln::readf32(rdram, seq::kX), kiln::readf32(rdram, seq::kY));
                // A search without a result leaves the slot's thing as it was.
                if (t == 0) return;
                kiln::writef32(rdram, t + kTrainPosition, 0.0f);
                slot.set_thing(t);
            }
        },
        [&] { slot.set_thing(0); });
}

[[gnu::noinline, gnu::noipa]] void script_run_class28(uint8_t* rdram, RegisterContext* ctx) {
    run_borrowed(rdram, ctx, kClass28Kind);
}

[[gnu::noinline, gnu::noipa]] void script_run_class31(uint8_t* rdram, RegisterContext* ctx) {
    run_borrowed(rdram, ctx, kClass31Kind);
}

[[gnu::noinline, gnu::noipa]] void script_run_marker(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            const uint32_t marker = slot.thing();
            switch (op) {
                case 3:
                    if (marker == 0) break;
                    add_operands(rdram, marker);
                    if (kiln::read8(rdram, seq::kAnglePresent) != 0)
                        kiln::write16(rdram, marker + 0xC, kiln::read16(rdram, seq::kAngle));
                    break;
                case 8:
                    // Takes the first free marker, and does so at once, so an opcode 3 later in
                    // the same call already moves it from the origin. With all of them in use the
                    // slot gets nothing.
                    for (uint32_t k = 0; k < sequence::kMarkerCount; ++k) {
                        const uint32_t m = kMarkers + sequence::kMarkerSize * k;
                        if ((kiln::read16(rdram, m + 0xE) & 0x8000) != 0) continue;
                        kiln::write16(rdram, m + 0xE, 0x8000);
                        for (uint32_t o = 0; o < 12; o += 4) kiln::writef32(rdram, m + o, 0.0f);
                        slot.set_thing(m);
                        break;
                    }
                    break;
                case 16:
                    // The marker's address serves as the position, because its floats come first
                    // in the record.
                    if (marker != 0) script_effect(rdram, ctx, marker, kiln::read8(rdram, seq::kByte));
                    break;
                default:
                    break;
            }
        },
        [&] {
            if (const uint32_t marker = slot.thing(); marker != 0)
                kiln::write16(rdram, marker + 0xE, static_cast<uint16_t>(kiln::read16(rdram, marker + 0xE) & 0x7FFF));
            slot.set_thing(0);
        });
}

// Same two phases as run_borrowed(), except that the object is created rather than found, so there
// is nothing to save or restore.
[[gnu::noinline, gnu::noipa]] void script_run_class59(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x30);
    const uint32_t spawn = frame.base() + 0x20;
    for (uint32_t o = 0; o < 12; o += 4) kiln::write32(rdram, spawn + o, 0);
    bool pending = false;
    uint8_t off = 0;
    uint32_t parameter = kiln::read32(rdram, kSmokeDefault);
    const bool ended = run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            const uint32_t object = slot.thing();
            switch (op) {
                case 3:
                    if (object != 0) {
                        add_operands(rdram, object + 0xC);
                    } else if (pending) {
                        set_operands(rdram, spawn);
                    }
                    break;
                case 8:
                    pending = true;
                    break;
                case 29:
                case 30:
                    if (object != 0) {
                        // Opcode 30 stores 1 and opcode 29 stores 0.
                        kiln::write8(rdram, object + 0x20, op == 30 ? 1 : 0);
                    } else if (pending) {
                        off = op == 30 ? 1 : 0;
                    }
                    break;
                case 42:
                    if (object != 0) {
                        kiln::write32(rdram, object + 0x1C, kiln::read32(rdram, seq::kScalar));
                    } else if (pending) {
                        parameter = kiln::read32(rdram, seq::kScalar);
                    }
                    break;
                default:
                    break;
            }
        },
        [&] {
            // The end only sets this byte on the object and then forgets it; the object is not
            // removed here.
            if (const uint32_t object = slot.thing(); object != 0) kiln::write8(rdram, object + 0x21, 1);
            slot.set_thing(0);
        });
    if (ended || !pending) return;
    const uint32_t object = call_at_u32(rdram, ctx, kClass59Spawn, {spawn, 0, parameter});
    if (object == 0) return;
    // The switch is not among the creator's arguments, so it can be written only once the object
    // exists.
    kiln::write8(rdram, object + 0x20, off);
    slot.set_thing(object);
}

}  // namespace game
