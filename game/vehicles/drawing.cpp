// Drawing of vehicles: class4_draw and the model builder vehicle_build_dl (hull and turret matrices,
// spawn deformation, cloak, player colour, parts by kind, shadow, glow, trail, attachments), the glow
// overlays of the step sequences, the squash-and-stretch rule and the flat-coloured model of class 6.
// The per-view routines copy the short RDP command lists built here into the frame's display lists.
#include "vehicles/vehicles.hpp"
// Its part of that header: vehicle_squash_matrix, vehicle_glow_draw, vehicle_build_dl and 2 more.

#include <bit>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "system/memory.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace {

using kiln::read32;
using kiln::readf32;
using kiln::write32;
using kiln::writef32;

constexpr uint32_t kAttachmentModels = 0x80123BC8;  // 96-byte records by attachment kind
// 64 bytes of matrix followed by the word at +0x40 that the draw queue looks at.
constexpr uint32_t kHullTemplate = 0x80071FDC;      // 68 bytes
constexpr uint32_t kSquashBlock = 0x80071F90;       // constants of vehicle_squash_matrix
constexpr uint32_t kSpawnSquashBlock = 0x80072074;  // the same roles for the spawn deformation

// Upper words of two-word display list commands. The tile size word carries the tile's S offset in
// bits 12 to 23 and its T offset in bits 0 to 11; the two colour commands take red, green, blue
// and alpha in their second word.
constexpr uint32_t kSetOtherModeL = 0xE200001C;
constexpr uint32_t kTranslucentMode = 0xC8104A50;
constexpr uint32_t kSetTileSize = 0xF2000000;
constexpr uint32_t kSetPrimColor = 0xFA000000;
constexpr uint32_t kSetEnvColor = 0xFB000000;

// Stack layout of vehicle_build_dl.
constexpr uint32_t kHullAt = kOutgoingArgs;        // 68-byte hull record
// A 68-byte record gets 0x48 bytes, which keeps the records at multiples of 8 from one another.
constexpr uint32_t kTurretAt = kHullAt + 0x48;     // 68-byte turret record
constexpr uint32_t kPartAt = kTurretAt + 0x48;     // matrix of one part
constexpr uint32_t kTempAt = kPartAt + 0x48;       // products before they are copied
constexpr uint32_t kCommandsAt = kTempAt + 0x48;   // up to 3 commands plus one of a part
// Also borrowed as a vector while the hull of type 3 is built, before a part needs its list.
constexpr uint32_t kOwnListAt = kCommandsAt + 32;  // a part's own list of 2 commands
constexpr uint32_t kDistortionAt = kOwnListAt + 16;
// The position as x, y, height; matrices want x, height, y, which is why many calls below swap the
// last two.
constexpr uint32_t kPointAt = kDistortionAt + 16;
constexpr uint32_t kColourAt = kPointAt + 16;  // r, g, b bytes, then the trail's two colours
constexpr uint32_t kBuildFrame = kColourAt + 16;

uint32_t model_record(uint8_t* rdram, uint32_t index) { return read32(rdram, kModelTable + 4 * index); }

// The view bit of a player; a tank index past the views (0x7F: none) has none.
uint32_t view_bit(uint32_t player) { return player < 32 ? 1u << player : 0; }

// A command is 8 bytes, so entry n of a list starts at 8 * n.
void put_command(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1) {
    write32(rdram, at, w0);
    write32(rdram, at + 4, w1);
}

// m = rotation(angle) applied to m, through the scratch matrix.
void rotate(uint8_t* rdram, RegisterContext* ctx, uint32_t fn, uint32_t m, uint32_t scratch, uint32_t angle) {
    // The angle is a 16-bit fraction of a full turn, so negative values wrap correctly: -100
    // becomes 65436. Just 64 bytes are copied back, which leaves the word at +0x40 of a record
    // alone.
    call_at(rdram, ctx, fn, {m, scratch, angle & 0xFFFF});
    copy_words(rdram, scratch, m, 64);
}

// out = left x right, through the scratch matrix (out may be either operand).
void multiply(uint8_t* rdram, RegisterContext* ctx, uint32_t left, uint32_t right, uint32_t out, uint32_t scratch) {
    // Translation lies in the fourth row, so the left matrix acts first: a part's offset goes left
    // and is read in the axes of the hull or turret on the right.
    call_at(rdram, ctx, kMtx4Multiply, {left, right, scratch});
    copy_words(rdram, scratch, out, 64);
}

// The squash-and-stretch rule with the constant block at `c` (the roles of 0x80071F90..0x80071FD4).
void squash(uint8_t* rdram, RegisterContext* ctx, uint32_t m, float w, float h, float s, uint32_t c, uint32_t t,
            uint32_t r) {
    // Turns the address of a constant in the first block into the same place of the block at c.
    // With the spawn block, role 0x80071F94 reads 0x80072078. Both blocks must therefore keep the
    // same layout.
    auto k = [rdram, c](uint32_t role) { return readf32(rdram, c + (role - kSquashBlock)); };
    copy_words(rdram, kVehicleMatrixTemplate, t, 64);
    float sx;
    float sy;
    float sz;
    // Each range of s varies the scale of one axis and holds the other two: z above the upper
    // threshold, x between the thresholds, y below the lower one.
    if (s > k(0x80071F90)) {
        const float u = (s - k(0x80071F94)) / k(0x80071F98);
        sz = k(0x80071FA0) * (k(0x80071F9C) - u) + k(0x80071FA4);
        sx = sy = k(0x80071FA4);
    } else if (s > k(0x80071FA8)) {
        const float u = (s - k(0x80071FAC)) / k(0x80071FB0);
        sx = k(0x80071FB8) * (k(0x80071FB4) - u) + k(0x80071FBC);
        sy = k(0x80071FBC);
        sz = k(0x80071FB4);
    } else {
        const float u = s / k(0x80071FC0);
        sy = k(0x80071FC8) * (k(0x80071FC4) - u) + k(0x80071FCC);
        sx = sz = k(0x80071FC4);
    }
    const float one = k(0x80071FD0);
    writef32(rdram, t + 0x00, sx);
    writef32(rdram, t + 0x14, sy);
    writef32(rdram, t + 0x28, sz);
    // A shear that adds height along x as the model flattens; it vanishes when sy equals one. If
    // that constant is 1, then sy = 0.5, w = 200, h = 100 and sx = 1 give 0.25. The width is a
    // divisor and must not be 0.
    writef32(rdram, t + 0x04, (one - sy) * (h / w) * sx);
    call_at(rdram, ctx, kMtx3Multiply, {t, m, r});
    // The 3x3 product does not supply the translation, so it is carried over from m by hand, with
    // the height shifted in proportion to the lost y scale. The last column is then reset to that
    // of a plain transform.
    writef32(rdram, r + 0x30, readf32(rdram, m + 0x30));
    writef32(rdram, r + 0x34, readf32(rdram, m + 0x34) + h * (one - sy) / k(0x80071FD4));
    writef32(rdram, r + 0x38, readf32(rdram, m + 0x38));
    for (uint32_t off : {0x0Cu, 0x1Cu, 0x2Cu}) writef32(rdram, r + off, 0.0f);
    writef32(rdram, r + 0x3C, one);
    copy_words(rdram, r, m, 64);
}

// m = the rotation of angles (a, b, 0) at the point (px, pz, py) of the matrix axes.
void angles_at(uint8_t* rdram, RegisterContext* ctx, uint32_t m, uint32_t a, uint32_t b, float px, float pz, float py) {
    // The identity has to come first, since it would wipe the translation written after it.
    call_at(rdram, ctx, kMtx4Identity, {m});
    writef32(rdram, m + 0x30, px);
    writef32(rdram, m + 0x34, pz);
    writef32(rdram, m + 0x38, py);
    call_at(rdram, ctx, kMtx3FromAngles, {m, a & 0xFFFF, b & 0xFFFF, 0});
}

// What the parts of one vehicle share during a single vehicle_build_dl call. The addresses point
// into that call's stack frame and mean nothing once it returns.
struct Build {
    uint8_t* rdram;
    RegisterContext* ctx;
    Vehicle v;
    kiln::RecordView type;
    uint32_t base;
    // One bit per view that is to show the vehicle; the cloak may narrow it before the parts are
    // drawn.
    uint32_t mask;
    uint32_t lights;
    uint32_t translucent;
    uint32_t commands;  // count of the common list
    // Address of the distortion record in the frame, or 0 while the cloak is not being put on.
    uint32_t distortion;
    bool turret;
    uint32_t at(uint32_t off) const { return base + off; }
    // Falls back to the hull for types without a turret, so the part kinds that sit on the turret
    // need no case of their own.
    uint32_t turret_matrix() const { return at(turret ? kTurretAt : kHullAt); }
};

void draw_views_b(const Build& b, uint32_t model, uint32_t lights, uint32_t matrix, uint32_t translucent,
                  uint32_t variant, uint32_t list, uint32_t count) {
    call_at(b.rdram, b.ctx, kObjectDrawViewsB,
            {model, lights, matrix, translucent, variant, b.mask, list, count, 0, b.distortion});
}

// A part with the common list and one command of its own.
void draw_with_tile(const Build& b, uint32_t model, uint32_t matrix, uint32_t w0, uint32_t w1) {
    // The extra command goes into the slot behind the common ones without raising the count, so
    // the next part overwrites it. With 2 common commands it lands at +16 and the list is 3 long.
    put_command(b.rdram, b.at(kCommandsAt) + 8 * b.commands, w0, w1);
    draw_views_b(b, model, b.lights, matrix, b.translucent, 0, b.at(kCommandsAt), b.commands + 1);
}

// Every matrix built here in the part record (the stack's kPartAt) has its +0x40 cleared before it is
// drawn: the draw queue converts a record's matrix only when that word is 0 and otherwise draws the
// matrix it names. Left as it was, the word names the matrix of an earlier part, or of the last
// frame's draw in the other frame's buffer, which the next frame writes while the renderer may still
// be reading this one.
void draw_part(Build& b, int32_t kind, uint32_t model, int32_t now, bool& glow_done) {
    uint8_t* rdram = b.rdram;
    const Vehicle& v = b.v;
    const uint32_t hull = b.at(kHullAt);
    const uint32_t part = b.at(kPartAt);
    const int32_t elapsed = frames_since(now, v.s32(veh::kLastUse));
    const int32_t duration = static_cast<int32_t>(b.type.u32(vtype::kRefire));
    const bool firing = elapsed < duration;
    // Runs from 0 towards 1 while firing: 5 frames into a duration of 20 give 0.25. It is read
    // only under firing, so the quotient for a duration of 0 stays unused as long as elapsed is
    // not negative.
    const float progress = static_cast<float>(elapsed) / static_cast<float>(duration);
    const uint32_t list = b.at(kCommandsAt);
    switch (kind) {
        case 1:
            draw_views_b(b, model, b.lights, b.turret_matrix(), b.translucent, 0, list, b.commands);
            return;
        case 2:
        case 3: {
            // The scroll becomes the T offset of the tile. The mask keeps 12 bits, so a negative
            // scroll wraps: -1 turns into 0xFFF instead of spilling into the command byte.
            const float scroll = v.f32(kind == 2 ? veh::kScrollLeft : veh::kScrollRight);
            draw_with_tile(b, model, hull, kSetTileSize | (static_cast<uint32_t>(kiln::trunc_w(scroll)) & 0xFFF),
                           0x0007C0FC);
            return;
        }
        case 4:
        case 5:
        case 6: {
            const bool twin = v.has(vflag::kTwinToggle);
            // Kinds 4 and 5 take turns: 4 recoils while the toggle is set, 5 while it is clear.
            // Kind 6 recoils at every shot.
            const bool recoils = kind == 6 || (kind == 4 ? twin : !twin);
            uint32_t matrix = b.turret_matrix();
            if (recoils && firing) {
                call_at(rdram, b.ctx, kMtx4Identity, {part});
                // The shift along z is largest at the moment of the shot and shrinks linearly with
                // progress.
                writef32(rdram, part + 0x38, b.type.f32(0xA8) * (readf32(rdram, 0x80072150) - progress));
                multiply(rdram, b.ctx, part, matrix, part, b.at(kTempAt));
                write32(rdram, part + 0x40, 0);
                // The glow must follow the recoiling barrel, so it is drawn here with the shifted
                // matrix; the flag keeps vehicle_build_dl from drawing it again at rest.
                glow_done = true;
                call_at(rdram, b.ctx, kVehicleGlowDraw, {v.addr, part, b.mask});
                matrix = part;
            }
            draw_views_b(b, model, b.lights, matrix, b.translucent, 0, list, b.commands);
            return;
        }
        case 7:
            angles_at(rdram, b.ctx, part, v.u16(veh::kRotorAngle), 0, b.type.f32(0xA4), b.type.f32(0xAC),
                      b.type.f32(0xA8));
            multiply(rdram, b.ctx, part, hull, part, b.at(kTempAt));
            write32(rdram, part + 0x40, 0);
            draw_views_b(b, model, b.lights, part, b.translucent, 0, list, b.commands);
            return;
        case 8:
        case 9: {
            const float x = b.type.f32(0xA4);
            // The two kinds are mirror images: same height, depth and lean, with x negated for
            // kind 8.
            angles_at(rdram, b.ctx, part, 0, v.u16(veh::kLean), kind == 8 ? -x : x, b.type.f32(0xAC), b.type.f32(0xA8));
            multiply(rdram, b.ctx, part, hull, part, b.at(kTempAt));
            write32(rdram, part + 0x40, 0);
            draw_views_b(b, model, b.lights, part, b.translucent, 0, list, b.commands);
            return;
        }
        case 10:
            if (firing) {
                int32_t k = kiln::trunc_w(readf32(rdram, 0x80072144) * (readf32(rdram, 0x80072140) - progress)) - 0x20;
                // Clamped before the value is masked: -5 would otherwise become the offset 0xFFB.
                if (k < 0) k = 0;
                draw_with_tile(b, model, hull, kSetTileSize | ((static_cast<uint32_t>(k) & 0xFFF) << 12), 0x001FC07C);
            } else {
                draw_views_b(b, model, b.lights, hull, b.translucent, 0, list, b.commands);
            }
            return;
        case 11: {
            // At rest the offset is 0, but the part still sends its tile command, so it does not
            // depend on what was set before.
            const float value = firing ? readf32(rdram, 0x80072148) - progress : 0.0f;
            draw_with_tile(
                b, model, b.turret_matrix(),
                kSetTileSize | (static_cast<uint32_t>(kiln::trunc_w(readf32(rdram, 0x8007214C) * value)) & 0xFFF),
                0x0007C0FC);
            return;
        }
        case 12: {
            uint32_t variant = 0;
            // Two frames per variant, up and down again: frames 0 and 1 give 1, frames 6 and 7
            // give 4, frames 8 and 9 give 3, frames 12 and 13 give 1. From frame 14 on it is
            // variant 0.
            if (elapsed < 14) variant = static_cast<uint32_t>(elapsed / 2 < 4 ? 1 + elapsed / 2 : 7 - elapsed / 2);
            draw_views_b(b, model, b.lights, b.turret_matrix(), b.translucent, variant, list, b.commands);
            return;
        }
        case 13:
        case 14: {
            const int32_t state = v.s32(veh::kTiltState);
            const uint16_t tilt = v.u16(veh::kTilt);
            // The two lamps react to opposite halves of the tilt range. A tilt of 0x5000 lights
            // kind 13 in state 1 but not kind 14 in state 2; exactly 0x4000 lights neither.
            const bool lit = kind == 13 ? state == 1 && (tilt & 0x7FFF) > 0x4000 : state == 2 && (tilt & 0x4000) == 0;
            if (!lit) return;
            put_command(rdram, b.at(kOwnListAt), kSetPrimColor, 0xF00000FF);
            put_command(rdram, b.at(kOwnListAt) + 8, kSetEnvColor, 0xF0F00000);
            // The lamp's own list replaces the common one, so neither the player's colour nor the
            // cloak's alpha reaches it, and it is drawn without lights.
            draw_views_b(b, model, 0, hull, 1, 0, b.at(kOwnListAt), 2);
            return;
        }
        case 15: {
            if (v.u32(veh::kBoostEnd) == 0) return;
            // Six random bits are XORed into the alpha byte, which then varies between 0xC0 and
            // 0xFF while the colour stays the same.
            const uint32_t flicker = call_at_u32(rdram, b.ctx, kRandomU32) & 0x3F;
            put_command(rdram, b.at(kOwnListAt), kSetPrimColor, 0x4DA5FFFF ^ flicker);
            put_command(rdram, b.at(kOwnListAt) + 8, kSetEnvColor, 0xFFFFFF00);
            draw_views_b(b, model, b.lights, hull, 1, 0, b.at(kOwnListAt), 2);
            return;
        }
        case 16: {
            // The height follows the share of top speed, which is a divisor here. The position's
            // own height is not used.
            const float height = readf32(rdram, 0x80072154) * v.f32(veh::kSpeed) / v.f32(veh::kTopSpeed);
            const uint32_t point = b.at(kPointAt);
            call_at(rdram, b.ctx, kMtx4RotationAxisB,
                    {part, read32(rdram, point), kiln::f32_bits(height), read32(rdram, point + 4), v.heading()});
            write32(rdram, part + 0x40, 0);
            call_at(rdram, b.ctx, kObjectDrawInViews, {model, 0, part, 0, b.translucent, 0, b.mask});
            return;
        }
        case 17:
        case 18: {
            // The number normally comes from the tank; in touch-only mode it is derived from the
            // vehicle's mode code instead.
            uint32_t variant = read32(rdram, v.tank() + vtank::kVariant);
            if (kiln::reads32(rdram, kGameModeSetting) == kTouchOnlyMode) {
                variant = call_at_u32(rdram, b.ctx, kColorCodeOfFlags, {v.u16(veh::kModeCode)});
            }
            call_at(rdram, b.ctx, kModelSubmitNearViews,
                    {model, kind == 17 ? hull : b.turret_matrix(), variant, b.mask});
            return;
        }
        // Any kind not listed above is a plain part fixed to the hull.
        default:
            draw_views_b(b, model, b.lights, hull, b.translucent, 0, list, b.commands);
            return;
    }
}

}  // namespace

void vehicle_squash_matrix(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = kiln::arg_u32(ctx, 0);
    // The floats arrive as raw bits in integer argument words, hence the bit casts.
    const float w = std::bit_cast<float>(kiln::arg_u32(ctx, 1));
    const float h = std::bit_cast<float>(kiln::arg_u32(ctx, 2));
    const float s = std::bit_cast<float>(kiln::arg_u32(ctx, 3));
    // Room for the two 64-byte scratch matrices that squash needs, one for the scales and one for
    // the product.
    kiln::StackFrame frame(ctx, kOutgoingArgs + 0x80);
    squash(rdram, ctx, m, w, h, s, kSquashBlock, frame.base() + kOutgoingArgs, frame.base() + kOutgoingArgs + 0x40);
}

void vehicle_glow_draw(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t matrix = kiln::arg_u32(ctx, 1);
    const uint32_t mask = kiln::arg_u32(ctx, 2) & 0xFF;
    const int32_t now = kiln::reads32(rdram, kFrameCounter);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    const uint32_t list = frame.base() + kOutgoingArgs;
    for (uint32_t k = 0; k < 2; ++k) {
        const int32_t start = v.s32(veh::kSeqStart + 4 * k);
        // A negative start marks a sequence that is not running.
        if (start < 0) continue;
        const uint32_t step = v.u32(veh::kSeqStep + 4 * k);
        // A step holds 8 start bytes, its duration at +8 and 8 end bytes at +12. Halfway through,
        // a byte going from 0 to 200 yields 100. The fraction is not clamped, so the duration must
        // be non-zero, and a value past 255 wraps in the mask below.
        const float f =
            static_cast<float>(frames_since(now, start)) / static_cast<float>(kiln::reads32(rdram, step + 8));
        uint32_t colours[2] = {0, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            const float from = kiln::read8(rdram, step + i);
            const float to = kiln::read8(rdram, step + 12 + i);
            const uint32_t value = static_cast<uint32_t>(kiln::trunc_w(from + (to - from) * f)) & 0xFF;
            // The first four bytes form the primitive colour and the last four the environment
            // colour, first byte on top.
            colours[i / 4] |= value << (24 - 8 * (i % 4));
        }
        put_command(rdram, list, kSetPrimColor, colours[0]);
        put_command(rdram, list + 8, kSetEnvColor, colours[1]);
        const uint32_t model = read32(rdram, v.type_record() + (k == 0 ? vtype::kGlowA : vtype::kGlowB));
        call_at(rdram, ctx, kModelBuildViewLists, {model_record(rdram, model), 0, matrix, 1, 0, mask, list, 2});
    }
}

// The third argument marks the second image, which is drawn at another position: it skips the
// trail and the cloak and finds its views from a point and radius. The order is binding: the
// turret, trail and parts build on the finished hull, and the cloak must settle alpha and mask
// before the colour command and the parts use them.
void vehicle_build_dl(uint8_t* rdram, RegisterContext* ctx) {
    const Vehicle v{{rdram, kiln::arg_u32(ctx, 0)}};
    const uint32_t position = kiln::arg_u32(ctx, 1);
    const bool image = kiln::arg_u32(ctx, 2) != 0;
    const int32_t now = kiln::reads32(rdram, kFrameCounter);
    kiln::StackFrame frame(ctx, kBuildFrame);
    Build b{rdram, ctx, v, {rdram, v.type_record()}, frame.base(), 0, 0, 0, 0, 0, false};
    const uint32_t hull = b.at(kHullAt);
    const uint32_t temp = b.at(kTempAt);
    const uint32_t point = b.at(kPointAt);
    copy_words(rdram, kHullTemplate, hull, 68);
    uint32_t alpha = 0xFF;
    bool glow_done = false;
    const float px = readf32(rdram, position);
    const float py = readf32(rdram, position + 4);
    const float pz = readf32(rdram, position + 8);
    writef32(rdram, point, px);
    writef32(rdram, point + 4, py);
    writef32(rdram, point + 8, pz);

    if (v.u32(veh::kCarried) != 0) {
        // The carried object sits at a height of its own. The shared point is changed for this one
        // call and restored after it, because the hull is placed from the same point.
        writef32(rdram, point + 8,
                 readf32(rdram, 0x80072034) + static_cast<float>(static_cast<int16_t>(b.type.u16(vtype::kGunHeight))));
        uint32_t carried_mask = 0xF;
        // A player does not see what he carries in his own view: tank index 2 leaves 0xF without
        // bit 2, which is 0xB.
        if (v.has(vflag::kPad)) carried_mask &= ~view_bit(v.u8(veh::kTankIndex));
        call_at(rdram, ctx, kClass7DrawCarried,
                {v.u32(veh::kCarried), point, v.area(), (static_cast<uint32_t>(now) << 9) & 0xFFFF, carried_mask});
        writef32(rdram, point + 8, pz);
    }
    const uint16_t entity = v.u16(veh::kEntity);
    // The footprint shape describes the vehicle's real place, so it cannot stand for the second
    // image, nor for a vehicle without an entity.
    if (!image && entity != 0xFFFF) {
        b.mask = call_at_u32(rdram, ctx, kViewsVisibleMaskShape, {entity, v.area()});
    } else {
        // The first two floats go in f12 and f14; the two zeros in the argument list merely hold
        // their places.
        ctx->f12.fl = px;
        ctx->f14.fl = py;
        b.mask = call_at_u32(rdram, ctx, kViewsVisibleMask,
                             {0, 0, kiln::f32_bits(static_cast<float>(b.type.u16(0xB8))), v.area()});
    }
    const int32_t since_spawn = frames_since(now, v.s32(veh::kTeleportStart));
    const int32_t hidden_end = v.s32(veh::kHiddenLength) + 80;
    // With a hidden length of 100, frames 21 to 179 after the start draw no hull, while 20 and 180
    // do. A carried object has been submitted already by this time.
    if (v.has(vflag::kSequence) && since_spawn > 20 && since_spawn < hidden_end) return;
    // Runs before the mask test, so the call is made even when no view shows the vehicle. The fade
    // stays at 0xFF until the count falls below the limit, then goes down with it.
    if (v.has(vflag::kWaiting | vflag::kReentered)) {
        uint32_t fade = 0xFF;
        const float left = v.f32(veh::kReentryCount);
        if (static_cast<double>(left) < kiln::readf64(rdram, 0x80072038)) {
            fade = static_cast<uint32_t>(kiln::trunc_w(left * readf32(rdram, 0x80072040)));
        }
        call_at(rdram, ctx, kFunc800998A8, {v.u8(veh::kTankIndex), 0, 0, 0, fade & 0xFF});
    }
    // The trail slots, the end of the cloak and the shadow flag further down change only in a draw
    // that gets past this test.
    if (b.mask == 0) return;

    // Hull matrix: position, body tilts, springs, heading, size.
    call_at(rdram, ctx, kMtx4Identity, {hull});
    call_at(rdram, ctx, kMtx4SetTranslation, {hull, point});
    if (v.u32(veh::kMover + 0x3C) != 0) {
        rotate(rdram, ctx, kMtx4RotateXy, hull, temp, v.u16(0x64));
        rotate(rdram, ctx, kMtx4RotateYz, hull, temp, v.u16(0x66));
    }
    if (v.u32(veh::kMover + 0x40) != 0) {
        rotate(rdram, ctx, kMtx4RotateXy, hull, temp, v.u16(0x68));
        rotate(rdram, ctx, kMtx4RotateYz, hull, temp, v.u16(0x6A));
    }
    // The springs give signed angles; rotate() reduces them to 16 bits, so a swing to either side
    // works. Rotations do not commute, so the sequence of tilts, springs and heading must be kept.
    rotate(rdram, ctx, kMtx4RotateXy, hull, temp,
           static_cast<uint32_t>(kiln::trunc_w(kiln::readf64(rdram, 0x80072048) * v.f32(veh::kSpring1))));
    rotate(rdram, ctx, kMtx4RotateYz, hull, temp,
           static_cast<uint32_t>(kiln::trunc_w(kiln::readf64(rdram, 0x80072058) * v.f32(veh::kSpring2))));
    rotate(rdram, ctx, kMtx4RotateXz, hull, temp, v.heading());
    const float size = v.f32(veh::kSize);
    if (size != readf32(rdram, 0x80072068)) {
        call_at(rdram, ctx, kMtx4Scale, {hull, kiln::f32_bits(size), kiln::f32_bits(size), kiln::f32_bits(size)});
    }
    if (v.has(vflag::kSequence)) {
        const float d = static_cast<float>(since_spawn);
        // Because of the early return, the age here is at most 20 or at least hidden_end. The
        // first stretch raises s from 0, the second lowers it again from its start value, so the
        // vehicle reappears by the reverse of the way it went.
        const float s = since_spawn <= 20 ? d / readf32(rdram, 0x8007206C)
                                          : readf32(rdram, 0x80072068) - static_cast<float>(since_spawn - hidden_end) /
                                                                             readf32(rdram, 0x80072070);
        const float width = 2.0f * static_cast<float>(static_cast<int16_t>(b.type.u16(vtype::kHalfWidth))) * size;
        const float height = static_cast<float>(static_cast<int16_t>(b.type.u16(vtype::kGunHeight))) * size;
        // The part matrix serves as scratch, since no part has been built yet. Half width and size
        // must not be 0, as squash divides by the width.
        squash(rdram, ctx, hull, width, height, s, kSpawnSquashBlock, temp, b.at(kPartAt));
    }
    if (v.type() == 3 && v.u16(veh::kTilt) != 0) {
        const uint32_t offset = b.at(kDistortionAt);
        const uint32_t scales = b.at(kOwnListAt);
        // Both vectors share their first two words and differ in the third. They borrow the slots
        // of the distortion record and of the own list, which are filled anew after this call has
        // used them.
        for (uint32_t at : {offset, scales}) {
            write32(rdram, at, read32(rdram, 0x80072020));
            write32(rdram, at + 4, read32(rdram, 0x80072024));
        }
        writef32(rdram, offset + 8, readf32(rdram, 0x800720BC));
        writef32(rdram, scales + 8, v.f32(veh::kProfileW));
        call_at(rdram, ctx, kMtx4FromObject, {b.at(kPartAt), offset, scales, v.u16(veh::kTilt), 0, 0});
        multiply(rdram, ctx, b.at(kPartAt), hull, hull, temp);
    }
    b.turret = (b.type.u32(vtype::kFlags) & vtype::kFlagTurret) != 0;
    // The turret is built after the last change to the hull, so it inherits the tilt, size and
    // spawn deformation.
    if (b.turret) {
        const uint32_t turret = b.at(kTurretAt);
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {turret, b.type.u32(vtype::kPivot), b.type.u32(vtype::kPivot + 8), b.type.u32(vtype::kPivot + 4),
                 v.u16(veh::kTurret)});
        multiply(rdram, ctx, turret, hull, turret, temp);
        write32(rdram, turret + 0x40, 0);
    }
    b.lights = call_at_u32(rdram, ctx, kObjectLightDl, {v.area(), position});

    const uint32_t trail_model = b.type.u32(0xBC);
    if (!image && v.u32(veh::kBoostEnd) != 0 && trail_model != 0) {
        // Drawing twice in the same frame must not store the hull twice, so the stamp lets one
        // entry per frame into the ring.
        if (v.s32(veh::kTrailStamp) != now) {
            const uint32_t slot = v.u8(veh::kTrailIndex) & 7;
            copy_words(rdram, hull, v.addr + veh::kTrail + 64 * slot, 64);
            v.set_u8(veh::kTrailIndex, static_cast<uint8_t>((slot + 1) % 8));
            if (v.u8(veh::kTrailCount) < 8)
                v.set_u8(veh::kTrailCount, static_cast<uint8_t>(v.u8(veh::kTrailCount) + 1));
            v.set_s32(veh::kTrailStamp, now);
        }
        const uint32_t count = v.u8(veh::kTrailCount);
        if (count >= 2) {
            const uint32_t colours = b.at(kColourAt);
            write32(rdram, colours + 4, read32(rdram, 0x8007202C));
            write32(rdram, colours + 8, read32(rdram, 0x80072030));
            // The index names the slot to be written next. With index 3 and count 5 the oldest is
            // (3 + 8 - 5) % 8 = 6, and the ribbon runs through 6, 7, 0, 1, 2.
            const uint32_t oldest = (v.u8(veh::kTrailIndex) + 8 - count) % 8;
            call_at(rdram, ctx, kRibbonDlBuild,
                    {trail_model, count, v.addr + veh::kTrail, colours + 4, colours + 8, oldest, 8, v.area()});
        }
    }

    const uint32_t commands = b.at(kCommandsAt);
    // A stamp of -1 means that no cloak is in play.
    if (!image && v.s32(veh::kReveal) != -1) {
        const float d = static_cast<float>(frames_since(now, v.s32(veh::kReveal)));
        bool translucent = false;
        // The cloak is already on. A hit renews the stamp, which makes the vehicle visible again;
        // alpha then falls with time until it is back at 0.
        if (v.s32(veh::kCloakRunning) == 0) {
            const float t = d / readf32(rdram, 0x800720E8);
            translucent = true;
            const float full = readf32(rdram, 0x800720EC);
            alpha =
                t <= full ? static_cast<uint32_t>(kiln::trunc_w((full - t) * readf32(rdram, 0x800720F0))) & 0xFF : 0;
        } else if (frames_since(now, v.s32(veh::kReveal)) < 40) {
            const float t = d / readf32(rdram, 0x800720C0);
            // The strength of the distortion climbs up to the threshold and declines after it.
            const float f = t < readf32(rdram, 0x800720C4)
                                ? readf32(rdram, 0x800720C8) * t
                                : (readf32(rdram, 0x800720CC) - t) * readf32(rdram, 0x800720D0);
            const uint32_t distortion = b.at(kDistortionAt);
            kiln::write16(rdram, distortion, 0x1556);
            writef32(rdram, distortion + 4, readf32(rdram, 0x800720DC));
            writef32(rdram, distortion + 8, readf32(rdram, 0x800720D8) * static_cast<float>(now));
            writef32(rdram, distortion + 12, f);
            b.distortion = distortion;
            const float middle = readf32(rdram, 0x800720D4);
            const float g = 2.0f * (t - middle) + middle;
            // g is 2t - middle, so the vehicle stays opaque for the first stretch and fades from t
            // = middle / 2 on. The complement turns growth into fading: 0 gives alpha 255, 100
            // gives 155.
            if (g >= 0.0f) {
                translucent = true;
                alpha = g < readf32(rdram, 0x800720E0)
                            ? ~static_cast<uint32_t>(kiln::trunc_w(g * readf32(rdram, 0x800720E4))) & 0xFF
                            : 0;
            }
        } else {
            // Once 40 frames have passed, the cloak is complete. Clearing the running mark sends
            // later draws into the first branch; a vehicle with a second image does not get the
            // cloaked flag.
            translucent = true;
            alpha = 0;
            v.set_s32(veh::kCloakRunning, 0);
            if (!v.has(vflag::kSecondImage)) v.set_flags(v.flags() | vflag::kCloaked);
        }
        if (translucent) {
            // The render mode becomes the first common command, so the parts drawn with the common
            // list turn translucent with the vehicle.
            put_command(rdram, commands + 8 * b.commands, kSetOtherModeL, kTranslucentMode);
            ++b.commands;
            b.translucent = 1;
        }
        if (alpha == 0) {
            // Cloaked: the computer's vehicles vanish, a player still sees his own faintly.
            if (!v.has(vflag::kPad)) return;
            // Leaves just the player's own view: index 1 reduces 0xF to 2. If that view does not
            // show the vehicle, nothing more is drawn.
            b.mask &= view_bit(v.u8(veh::kTankIndex));
            if (b.mask == 0) return;
            alpha = 0x20;
        }
    }
    const uint32_t colour = b.at(kColourAt);
    if (kiln::reads32(rdram, kGameModeSetting) == kTouchOnlyMode) {
        call_at(rdram, ctx, kColorCodeRgb, {v.u16(veh::kModeCode), colour, colour + 1, colour + 2});
    } else {
        for (uint32_t i = 0; i < 3; ++i)
            kiln::write8(rdram, colour + i, kiln::read8(rdram, v.tank() + vtank::kColour + i));
    }
    // Colour bytes 10, 11, 12 with full alpha give 0x0A0B0CFF. The common list now has one or two
    // commands, which leaves room for the extra one of draw_with_tile.
    put_command(rdram, commands + 8 * b.commands, kSetEnvColor,
                (static_cast<uint32_t>(kiln::read8(rdram, colour)) << 24) |
                    (static_cast<uint32_t>(kiln::read8(rdram, colour + 1)) << 16) |
                    (static_cast<uint32_t>(kiln::read8(rdram, colour + 2)) << 8) | alpha);
    ++b.commands;

    // Half or less counts as damaged, with the half rounded down: for a maximum of 101 the change
    // comes at 50. The type record holds a count and a list for each of the two states.
    const bool damaged = v.s32(veh::kHp) <= v.s32(veh::kMaxHp) / 2;
    const int32_t parts = kiln::reads32(rdram, v.type_record() + (damaged ? 0x08 : 0x00));
    const uint32_t list = read32(rdram, v.type_record() + (damaged ? 0x0C : 0x04));
    // An entry is 8 bytes, the part kind and then the model number; a count of 0 draws no parts.
    for (int32_t i = 0; i < parts; ++i) {
        const int32_t kind = kiln::reads32(rdram, list + 8 * static_cast<uint32_t>(i));
        const uint32_t model = model_record(rdram, read32(rdram, list + 8 * static_cast<uint32_t>(i) + 4));
        draw_part(b, kind, model, now, glow_done);
    }

    // Shadow: flat while not all corners touch the ground, switched at most every 13 frames.
    if (frames_since(now, v.s32(veh::kShadowStamp)) >= 13) {
        const bool grounded = (v.u16(veh::kContactBits) & 0xF) == 0xF;
        // Equality means the flag is out of date: flat although grounded, or not flat although a
        // corner is in the air. Stamping the change keeps the shadow from flickering on rough
        // ground.
        if (v.has(vflag::kFlatShadow) == grounded) {
            v.set_flags(v.flags() ^ vflag::kFlatShadow);
            v.set_s32(veh::kShadowStamp, now);
        }
    }
    uint32_t shadow_matrix = hull;
    if (v.has(vflag::kFlatShadow) || v.type() == 3) {
        // The part matrix is free again once the parts are drawn. The flat shadow keeps position
        // and heading but none of the body's tilts, and its x scale follows kProfileH.
        shadow_matrix = b.at(kPartAt);
        call_at(rdram, ctx, kMtx4RotationAxisA, {shadow_matrix, kiln::f32_bits(px), kiln::f32_bits(py), v.heading()});
        call_at(
            rdram, ctx, kMtx4Scale,
            {shadow_matrix, kiln::f32_bits(size * v.f32(veh::kProfileH)), kiln::f32_bits(size), kiln::f32_bits(size)});
        write32(rdram, shadow_matrix + 0x40, 0);
    }
    // Black, with 160/256 of the vehicle's alpha: 255 gives 159 and the faint 0x20 gives 20, so
    // the shadow fades along with the cloak.
    put_command(rdram, b.at(kOwnListAt), kSetPrimColor, (alpha * 160) >> 8);
    call_at(rdram, ctx, kModelBuildViewLists,
            {model_record(rdram, b.type.u32(vtype::kShadow)), 0, shadow_matrix, 5, 0, b.mask, b.at(kOwnListAt), 1});

    // Reached without the flag when no recoiling part has drawn the glow on its own matrix.
    if (!glow_done) call_at(rdram, ctx, kVehicleGlowDraw, {v.addr, b.turret_matrix(), b.mask});
    for (uint32_t k = 0; k < v.u8(veh::kAttachCount) && k < 2; ++k) {
        const uint32_t attachment = v.u32(veh::kAttach + 4 * k);
        // A slot whose record does not answer as a child of this object is passed over, and the
        // loop goes on to the other slot.
        if (call_at_u32(rdram, ctx, kRecordIsClass16Child, {attachment, v.object()}) == 0) continue;
        const uint32_t part = b.at(kPartAt);
        // Offset and angle come from the attachment record, with height and depth swapped into
        // matrix order; the product with the hull makes the attachment follow its tilt and size.
        call_at(rdram, ctx, kMtx4RotationAxisB,
                {part, read32(rdram, attachment + 0xC), read32(rdram, attachment + 0x14),
                 read32(rdram, attachment + 0x10), kiln::read16(rdram, attachment + 0x18)});
        multiply(rdram, ctx, part, hull, part, temp);
        write32(rdram, part + 0x40, 0);
        const uint32_t model_index = read32(rdram, kAttachmentModels + 96 * kiln::read8(rdram, attachment + 0x20));
        call_at(rdram, ctx, kObjectDrawInViews, {model_record(rdram, model_index), b.lights, part, 0, 0, 0, b.mask});
    }
}

void class4_draw(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t vehicle = read32(rdram, kiln::arg_u32(ctx, 0) + 0xC);
    // An object may exist without a vehicle, as after a destruction; there is nothing to draw
    // then.
    if (vehicle == 0) return;
    call_at(rdram, ctx, kVehicleBuildDl, {vehicle, vehicle + veh::kX, 0});
    if ((read32(rdram, vehicle + veh::kFlags) & vflag::kSecondImage) == 0) return;
    kiln::StackFrame frame(ctx, kOutgoingArgs + 16);
    const uint32_t image = frame.base() + kOutgoingArgs;
    // The second image takes x and y from the look position but shares the vehicle's height. It is
    // drawn after the vehicle itself, with the image flag set.
    write32(rdram, image, read32(rdram, vehicle + veh::kLookX));
    write32(rdram, image + 4, read32(rdram, vehicle + veh::kLookY));
    write32(rdram, image + 8, read32(rdram, vehicle + veh::kZ));
    call_at(rdram, ctx, kVehicleBuildDl, {vehicle, image, 1});
}

void class4_prim_color(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t type = kiln::arg_u32(ctx, 0);
    const uint32_t matrix = kiln::arg_u32(ctx, 1);
    const uint32_t red = kiln::arg_u32(ctx, 2) & 0xFF;
    const uint32_t green = kiln::arg_u32(ctx, 3) & 0xFF;
    // The fifth and sixth arguments come from the caller's stack and are fetched before this
    // routine sets up its own frame.
    const uint32_t blue = kiln::stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const uint32_t view = kiln::stack_arg_u32(rdram, ctx, 5);
    kiln::StackFrame frame(ctx, kOutgoingArgs + 8);
    const uint32_t list = frame.base() + kOutgoingArgs;
    // Red, green and blue come from the caller; alpha is fixed at 0x80.
    put_command(rdram, list, kSetPrimColor, (red << 24) | (green << 16) | (blue << 8) | 0x80);
    const uint32_t model = model_record(rdram, read32(rdram, vehicle_type_at(type) + 0x6C));
    // The view number becomes a mask with one bit: view 3 gives 8. Numbers from 8 to 31 lose their
    // bit in the 8-bit mask and leave it 0.
    call_at(rdram, ctx, kObjectDrawViewsB,
            {model, 0, matrix, 3, 0, (1u << (view & 31)) & 0xFF, list, 1, 0x01000348, 0});
}

}  // namespace game
