/*
 * Runs the commands due for one script slot through run_script_commands, whose handler reads the
 * operands that the decoder left in the seq registers. Camera commands change the camera record
 * and the lens fields at once, and those that make a matrix stale set one of two flags. The
 * matrices are built after the command run, so several moves in one run cost one rebuild, and a
 * run that reaches the script's end skips that step. The light script writes bytes straight into
 * the level record and has nothing to build afterwards.
 */
#include "screens/sequence_camera.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "screens/sequence_decode.hpp"
#include "screens/sequences.hpp"
#include "system/calls.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

using namespace camera_script;

// Opcodes 3 and 4 move by an offset, not to a position. The decoder stores 0.0 for an axis the
// command omits, so adding all three leaves that axis where it was.
void add_vector(uint8_t* rdram, uint32_t at) {
    kiln::writef32(rdram, at, kiln::readf32(rdram, at) + kiln::readf32(rdram, seq::kX));
    kiln::writef32(rdram, at + 4, kiln::readf32(rdram, at + 4) + kiln::readf32(rdram, seq::kY));
    kiln::writef32(rdram, at + 8, kiln::readf32(rdram, at + 8) + kiln::readf32(rdram, seq::kZ));
}

void set_triple(uint8_t* rdram, uint32_t at) {
    kiln::write8(rdram, at, kiln::read8(rdram, seq::kRed));
    kiln::write8(rdram, at + 1, kiln::read8(rdram, seq::kGreen));
    kiln::write8(rdram, at + 2, kiln::read8(rdram, seq::kBlue));
}

// The hook takes the distance in r2 and leaves its result there, so the value travels through the
// register context and the old r2 is lost.
int32_t scaled_draw_distance(uint8_t* rdram, RegisterContext* ctx, int32_t distance) {
    ctx->r2 = kiln::sext32(static_cast<uint32_t>(distance));
    hook_scale_draw_distance(rdram, ctx);
    return static_cast<int32_t>(ctx->r2);
}

bool factor_corrected(uint32_t list) { return list == 0x01000150 || list == 0x01000168 || list == 0x010001E0; }

}  // namespace

[[gnu::noinline, gnu::noipa]] void script_run_camera(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t camera = sequence::kCameraRecord;
    bool moved = false;
    bool lens = false;
    // Read again at each use, because the level record is reached through a pointer in RDRAM and
    // not at a fixed address.
    const auto level = [&] { return kiln::read32(rdram, kNodeTable); };
    const bool ended = run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            switch (op) {
                case 3:
                    add_vector(rdram, camera + kEye);
                    moved = true;
                    break;
                case 4:
                    add_vector(rdram, camera + kTarget);
                    moved = true;
                    break;
                case 5: {
                    const uint32_t values[3] = {seq::kX, seq::kY, seq::kZ};
                    const uint32_t presence[3] = {seq::kP1, seq::kP2, seq::kP3};
                    // An absent component keeps its old value. Its operand register may still hold
                    // a number from an earlier command, so the presence byte has to be tested
                    // before the read. With no component present, this command asks for no
                    // look-at.
                    for (uint32_t i = 0; i < 3; ++i) {
                        if (kiln::read8(rdram, presence[i]) == 0) continue;
                        kiln::writef32(rdram, camera + kUp + 4 * i, kiln::readf32(rdram, values[i]));
                        moved = true;
                    }
                    break;
                }
                case 6:
                case 43: {
                    const float s = kiln::readf32(rdram, seq::kScalar);
                    kiln::writef32(rdram, sequence::kFieldOfView, s);
                    float factor = s * kiln::readf32(rdram, kFactorPerFov) + kiln::readf32(rdram, kFactorBase);
                    if (factor_corrected(kiln::read32(rdram, sequence::kViewList))) {
                        // The product is formed in double and rounded once to float; narrowing the
                        // constant first could change the last bit.
                        factor =
                            static_cast<float>(static_cast<double>(factor) * kiln::readf64(rdram, kFactorCorrection));
                    }
                    kiln::writef32(rdram, sequence::kViewFactor, factor);
                    lens = true;
                    break;
                }
                case 8:
                    kiln::write32(rdram, sequence::kCameraRecordAddress, camera);
                    kiln::write8(rdram, sequence::kMusicStarted, 0);
                    // Clears nine floats, 0x24 up to but not including 0x48: target, eye and up.
                    // Later additions therefore start from the origin. The moved flag stays unset,
                    // so a script that waits right after this command builds no look-at from an
                    // all-zero camera.
                    for (uint32_t off = kTarget; off < kLookAt; off += 4) kiln::writef32(rdram, camera + off, 0.0f);
                    slot.set_thing(camera);
                    break;
                case 13:
                    set_triple(rdram, level() + kEntryColour);
                    break;
                case 14:
                    set_triple(rdram, level() + kCurrentColour);
                    break;
                case 44:
                    // Storing the distance does not set the lens flag: the perspective takes it up
                    // in a run that also has opcode 6 or 43.
                    kiln::write32(
                        rdram, kDrawDistance,
                        static_cast<uint32_t>(scaled_draw_distance(rdram, ctx, kiln::read16(rdram, seq::kW))));
                    break;
                case 45:
                    kiln::write32(rdram, kDrawDistance,
                                  static_cast<uint32_t>(scaled_draw_distance(rdram, ctx, kDefaultDrawDistance)));
                    break;
                case 48:
                    set_triple(rdram, level() + kClass29First);
                    break;
                case 49:
                    set_triple(rdram, level() + kClass29Second);
                    break;
                default:
                    break;
            }
        },
        [] {});
    if (ended) return;
    const auto word = [&](uint32_t off) { return kiln::read32(rdram, camera + off); };
    if (moved) {
        // Each vector goes over as x, z, y: the height is the look-at's second coordinate.
        kiln::StackFrame frame(ctx, 0x30);
        // The components are passed as raw float bits. Four of the ten arguments go in registers
        // and six on the stack; with the 16 bytes the MIPS convention reserves for the register
        // arguments that makes 40, which fits the 0x30 frame.
        call_at(rdram, ctx, kLibMtxLookAtF,
                {camera + kLookAt, word(kEye), word(kEye + 8), word(kEye + 4), word(kTarget), word(kTarget + 8),
                 word(kTarget + 4), word(kUp), word(kUp + 8), word(kUp + 4)});
    }
    if (lens) {
        // The hook works on r3 in place. The clamped limit goes into the matrix, while
        // kDrawDistance keeps the stored value.
        ctx->r3 = kiln::sext32(kiln::read32(rdram, kDrawDistance));
        hook_clamp_small_limit(rdram, ctx);
        const auto far = static_cast<float>(static_cast<int32_t>(ctx->r3));
        kiln::StackFrame frame(ctx, 0x20);
        call_at(rdram, ctx, kLibMtxPerspectiveF,
                {sequence::kPerspective, sequence::kPerspectiveNorm, kiln::read32(rdram, sequence::kFieldOfView),
                 kiln::read32(rdram, sequence::kAspect), kiln::read32(rdram, kNear), kiln::f32_bits(far),
                 kiln::read32(rdram, kScale)});
    }
}

// Slot type 1 selects the first light's triples, any other type the second's. Opcode 15 replaces a
// whole triple, opcode 7 just the bytes whose presence is set.
[[gnu::noinline, gnu::noipa]] void script_run_level_lights(uint8_t* rdram, RegisterContext* ctx) {
    const ScriptSlot slot{rdram, kiln::arg_u32(ctx, 0)};
    run_script_commands(
        rdram, ctx, slot,
        [&](uint8_t op) {
            const uint32_t level = kiln::read32(rdram, kNodeTable);
            const bool first = slot.type() == 1;
            if (op == 15) {
                set_triple(rdram, level + (first ? kLight1Colour : kLight2Colour));
            } else if (op == 7) {
                // The byte of flag bit 0 goes to +0, that of bit 2 to +2 and that of bit 4 to +1.
                const uint32_t at = level + (first ? kLight1Second : kLight2Second);
                // The decoder stores 0 for an absent byte, so writing without this test would
                // clear a byte the command leaves alone.
                if (kiln::read8(rdram, seq::kP1) != 0) kiln::write8(rdram, at, kiln::read8(rdram, seq::kV1));
                if (kiln::read8(rdram, seq::kP2) != 0) kiln::write8(rdram, at + 2, kiln::read8(rdram, seq::kV2));
                if (kiln::read8(rdram, seq::kP3) != 0) kiln::write8(rdram, at + 1, kiln::read8(rdram, seq::kV3));
            }
        },
        [] {});
}

}  // namespace game
