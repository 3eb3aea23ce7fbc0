/*
 * Fills a tank record's view fields from a table and has a library routine build its projection
 * matrix. Set-up stores the screen word first, because perspective reads it back from the record
 * to choose the aspect. The per-frame function repeats just the projection step, with constants of
 * its own, for as many tanks as there are views. All state lives in rdram; nothing is kept here
 * between calls. record_fields_init stands apart and fills an unrelated small record.
 */
#include "views/layout.hpp"

#include "boot/boot.hpp"
#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "views/views.hpp"

namespace game {

namespace {

constexpr uint32_t kFlags = 0x0A;  // u8: bit 0x10 zooms
constexpr uint32_t kZoom = 0x10;
constexpr uint32_t kSlot = 0x0B;
constexpr uint32_t kMount = 0x114;
constexpr uint32_t kNormalisation = 0x120;

constexpr uint32_t kHalfScreenTop = 0x01000150;
constexpr uint32_t kHalfScreenBottom = 0x01000168;

// screen and viewport are stored in the tank as they stand, but scale is the address of a float
// that set-up loads.
struct Layout {
    uint32_t screen, viewport, scale;
};
// By view count (1 .. 4) and slot.
constexpr Layout kLayouts[4][4] = {
    {{0x01000138, kBssEnd, 0x80072C8C}},
    {{kHalfScreenTop, 0x803B17C0, 0x80072C90}, {kHalfScreenBottom, 0x803B17D0, 0x80072C94}},
    {{kHalfScreenTop, 0x803B17C0, 0x80072C98},
     {0x010001B0, 0x803B1800, 0x80072C9C},
     {0x010001C8, 0x803B1810, 0x80072C9C}},
    {{0x01000180, 0x803B17E0, 0x80072C9C},
     {0x01000198, 0x803B17F0, 0x80072CA0},
     {0x010001B0, 0x803B1800, 0x80072CA4},
     {0x010001C8, 0x803B1810, 0x80072CA8}},
};

// The projection constants of the set-up and of every frame.
struct Projection {
    // Addresses of floats in rdram, not values, so each call picks up what is stored there at that
    // moment.
    uint32_t half_aspect, aspect, fov, zoom_fov, near, scale;
};
constexpr Projection kSetUp{0x80072CAC, 0x80072CB0, 0x80072CB8, 0x80072CBC, 0x80072CC0, 0x80072CC4};
constexpr Projection kEveryFrame{0x80072CD0, 0x80072CD4, 0x80072CD8, 0x80072CDC, 0x80072CC8, 0x80072CCC};

void perspective(uint8_t* rdram, RegisterContext* ctx, uint32_t t, const Projection& p) {
    const uint32_t screen = kiln::read32(rdram, t + view_tank::kViewportKind);
    // A zero or stale screen word counts as not half, so a tank without a view still gets the
    // ordinary aspect.
    const bool half = screen == kHalfScreenTop || screen == kHalfScreenBottom;
    const bool zoom = (kiln::read8(rdram, t + kFlags) & kZoom) != 0;
    // The draw distance is stored as an integer and must become float bits; the other constants
    // are float words already and pass through unchanged.
    const auto far = static_cast<float>(kiln::reads32(rdram, kDrawDistance));
    call_at(rdram, ctx, kLibMtxPerspectiveF,
            {t + view_tank::kProjectionMatrix, t + kNormalisation, kiln::read32(rdram, zoom ? p.zoom_fov : p.fov),
             kiln::read32(rdram, half ? p.half_aspect : p.aspect), kiln::read32(rdram, p.near), kiln::f32_bits(far),
             kiln::read32(rdram, p.scale)});
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void view_layout_setup(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t views = kiln::read8(rdram, game_sound::kViewCount);
    const uint32_t slot = kiln::read8(rdram, t + kSlot);
    // Any other count leaves the three fields as they were, and the projection below then uses the
    // old screen word.
    if (views >= 1 && views <= 4) {
        if (slot < views) {
            const Layout& l = kLayouts[views - 1][slot];
            kiln::write32(rdram, t + view_tank::kViewportKind, l.screen);
            kiln::write32(rdram, t + view_tank::kViewport, l.viewport);
            kiln::write32(rdram, t + view_tank::kLateralScale, kiln::read32(rdram, l.scale));
        } else {
            // A slot past the count, such as slot 2 of two views, loses its screen and viewport
            // but keeps its lateral scale.
            kiln::write32(rdram, t + view_tank::kViewportKind, 0);
            kiln::write32(rdram, t + view_tank::kViewport, 0);
        }
    }
    perspective(rdram, ctx, t, kSetUp);
    kiln::write32(rdram, t + kMount, 0);
}

[[gnu::noinline, gnu::noipa]] void views_projection_update(uint8_t* rdram, RegisterContext* ctx) {
    kiln::StackFrame frame(ctx, 0x28);
    // The count is read again on each pass, and zero means no call at all.
    for (uint32_t i = 0; i < kiln::read8(rdram, game_sound::kViewCount); ++i)
        perspective(rdram, ctx, tank_at(i), kEveryFrame);
}

[[gnu::noinline, gnu::noipa]] void record_fields_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    for (uint32_t off : {0x0u, 0x2u, 0x4u}) kiln::write16(rdram, r + off, 0);
    kiln::write32(rdram, r + 0x8, 0);
    // Arguments are cut to their low byte, so 0x123 is stored as 0x23.
    kiln::write8(rdram, r + 0x18, static_cast<uint8_t>(kiln::arg_u32(ctx, 1)));
    kiln::write8(rdram, r + 0x19, static_cast<uint8_t>(kiln::arg_u32(ctx, 2)));
    kiln::write8(rdram, r + 0x1A, static_cast<uint8_t>(kiln::arg_u32(ctx, 3)));
    kiln::write8(rdram, r + 0x1B, static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 4)));
    kiln::write32(rdram, r + 0xC, kiln::stack_arg_u32(rdram, ctx, 5));
}

}  // namespace game
