// Test world of the screens: recording fakes over the routines of other modules that the screens
// call (drawing routines append one marker command each, so a list reads as a sequence), a pad whose
// input record the test scripts, a fake OS clock, and builders of screens, elements and scripts in a
// free region of RDRAM.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "kiln/testing/plant.hpp"
#include "screens/screens.hpp"
#include "testing/game_world.hpp"

namespace game::testing {

constexpr uint32_t kInputRecord = 0x80216DB0;
constexpr uint32_t kCountRate = 0x80126E50;

// Marker commands of the fakes: the high byte names the routine, the low bits its main argument.
constexpr uint32_t kSetupMark = 0x0F000000;
constexpr uint32_t kTextMark = 0x0E000000;
constexpr uint32_t kImageMark = 0x0D000000;
constexpr uint32_t kNumberMark = 0x0C000000;
constexpr uint32_t kHexMark = 0x0B000000;

constexpr std::pair<uint32_t, const char*> kScreenNeighbours[] = {
    {kGfxWaitTasksIdle, "gfx_wait_tasks_idle"},
    {kControllerWaitRead, "controller_wait_read"},
    {kControllerRequestRead, "controller_request_read"},
    {kRumbleStopAll, "rumble_stop_all"},
    {kControllerRedetect, "pak_init_port"},
    {kSfxPlay, "sfx_play"},
    {kMusicPlay, "music_play"},
    {kMusicSetVolume, "music_set_volume"},
    {kSndSetVolumePair, "snd_set_volume_pair"},
    {kFontLoad, "font_load"},
    {kMatchUiReset, "match_ui_reset"},
    {kDlAppendCallSecond, "dl_append_call_second"},
    {kAnimTimerStep, "anim_timer_step"},
    {kRandomFloat, "random_float"},
    {kLibMtxPerspectiveF, "lib_mtx_perspective_f"},
    {kLibMtxLookAtF, "lib_mtx_look_at_f"},
    {kMtx4Multiply, "mtx4_multiply"},
    {kLibMtxFloatToFixed, "lib_mtx_float_to_fixed"},
    {kMtx4Identity, "mtx4_identity"},
    {kMtx4RotationAxisB, "mtx4_rotation_axis_b"},
    {kFontTextWidth, "text_width"},
    {kFontDrawTextBox, "text_draw_wrapped"},
    {kSpriteDrawPaletted2, "sprite_draw_paletted_2"},
    {kSpriteDrawComposite, "sprite_draw_composite"},
    {kAssetStreamLoad, "asset_stream_load"},
    {kSequenceRequest, "sequence_request"},
    {kPakRequest, "pak_request"},
};

struct ScreenWorld : GameWorld {
    struct El {
        uint8_t kind;
        uint8_t flags = 0;
        int16_t x = 0, y = 0;
        uint32_t data = 0;
        uint32_t behaviour = 0;
    };

    ScreenWorld() {
        for (auto [vram, name] : kScreenNeighbours) by_name[name] = &fake(vram, name);
        add_world_stand_ins(fakes, stand_ins);
        by_name["os_clock"] = &fake(kOsGetTime, "os_clock").does([this](uint8_t*, RegisterContext* c) {
            c->r2 = kiln::sext32(static_cast<uint32_t>(clock >> 32));
            c->r3 = kiln::sext32(static_cast<uint32_t>(clock));
        });
        by_name["input_read_player"] =
            &fake(kInputReadPlayer, "input_read_player").does([this](uint8_t* r, RegisterContext* c) {
                kiln::write8(r, kInputRecord, static_cast<uint8_t>(stick_x));
                kiln::write8(r, kInputRecord + 1, static_cast<uint8_t>(stick_y));
                kiln::write32(r, kInputRecord + 4, held);
                kiln::write32(r, kInputRecord + 8, pressed);
                c->r2 = kiln::sext32(kInputRecord);
            });
        marker(kDlAppendModeSetup, "dl_append_mode_setup", kSetupMark, 1);
        marker(kFontDrawString, "text_draw", kTextMark, 1);
        marker(kSpriteDrawPaletted, "sprite_draw_paletted", kImageMark, 1);
        marker(kFontDrawNumber, "number_draw_decimal", kNumberMark, 1);
        marker(kFontDrawHex, "number_draw_hex", kHexMark, 1);
        f("text_draw").records_stack_args(3);
        f("number_draw_decimal").records_stack_args(4);
        f("number_draw_hex").records_stack_args(4);
        f("sprite_draw_paletted").records_stack_args(2);
        f("random_float").returns_f32(0.0f);
        // The compiler run-time's constants of the image, which the 64-bit clock arithmetic reads.
        kiln::writef64(rdram, 0x800774E0, 4294967296.0);
        kiln::writef64(rdram, 0x800774E8, 65536.0);
        kiln::writef64(rdram, 0x800774F0, 4294967296.0);
        for (uint32_t v = 0; v < 256; ++v) kiln::write8(rdram, 0x80077500 + v, static_cast<uint8_t>(std::bit_width(v)));
        kiln::write32(rdram, kCountRate, 0);
        kiln::write32(rdram, kCountRate + 4, 1000000);
        kiln::writef32(rdram, ui::kStep, 1.0f);
        // The front end: top mode 0 in its second frame.
        kiln::write32(rdram, 0x802195DC, 0);
        kiln::write32(rdram, 0x802195D4, 1);
        kiln::write32(rdram, 0x802195C4, 1);
        bump_heap_init_stand_in(rdram, ctx);
        // The sound screen's list, whose sliders the front end's submode 2 places.
        const uint32_t part = alloc(16);
        kiln::write32(rdram, 0x8011931C + 4, list(std::vector<El>(0x200 / 16 + 4, El{1, 0, 0, 0, part})));
    }

    // A fake that appends one command (mark | its a-th argument's low 24 bits, 0) at the cursor a0 names.
    void marker(uint32_t vram, const char* name, uint32_t mark, int arg) {
        by_name[name] = &fake(vram, name).does([mark, arg](uint8_t* r, RegisterContext* c) {
            const uint32_t cell = kiln::arg_u32(c, 0);
            const uint32_t at = kiln::read32(r, cell);
            kiln::write32(r, at, mark | (kiln::arg_u32(c, arg) & 0xFFFFFF));
            kiln::write32(r, at + 4, 0);
            kiln::write32(r, cell, at + 8);
        });
    }

    kiln::testing::FakeFunction& f(const std::string& name) { return *by_name.at(name); }

    // ---- Builders -------------------------------------------------------------------------------
    uint32_t alloc(uint32_t bytes) {
        const uint32_t at = next;
        next += (bytes + 15) & ~15u;
        return at;
    }
    uint32_t list(const std::vector<El>& elements) {
        const uint32_t at = alloc(16 * static_cast<uint32_t>(elements.size() + 1));
        for (size_t i = 0; i < elements.size(); ++i) {
            const uint32_t e = at + 16 * static_cast<uint32_t>(i);
            kiln::write8(rdram, e, elements[i].kind);
            kiln::write8(rdram, e + 1, elements[i].flags);
            kiln::write16(rdram, e + 2, static_cast<uint16_t>(elements[i].x));
            kiln::write16(rdram, e + 4, static_cast<uint16_t>(elements[i].y));
            kiln::write32(rdram, e + 8, elements[i].data);
            kiln::write32(rdram, e + 12, elements[i].behaviour);
        }
        return at;
    }
    // A screen with colour table entries (r = 16 * (n + 1)), and optional masks and handlers.
    uint32_t screen(uint32_t elements, uint32_t masks = 0, uint32_t handlers = 0, int16_t x = 0, int16_t y = 0) {
        const uint32_t s = alloc(0x20);
        const uint32_t colours = alloc(24);
        for (uint32_t n = 0; n < 6; ++n) kiln::write32(rdram, colours + 4 * n, (16 * (n + 1)) << 24 | 0xFF);
        if (masks == 0) masks = words({0, 0, 0, 0, 0, 0, 0});
        if (handlers == 0) handlers = words({0, 0, 0, 0, 0});
        kiln::testing::plant_words(rdram, s, {0, elements, colours, masks, handlers});
        kiln::write16(rdram, s + 0x16, static_cast<uint16_t>(x));
        kiln::write16(rdram, s + 0x18, static_cast<uint16_t>(y));
        return s;
    }
    uint32_t words(std::initializer_list<uint32_t> w) {
        const uint32_t at = alloc(4 * static_cast<uint32_t>(w.size()));
        kiln::testing::plant_words(rdram, at, w);
        return at;
    }
    // A step: kind, parameter, next.
    uint32_t step(uint16_t kind, uint32_t param, uint32_t next_step = 0) {
        const uint32_t at = alloc(16);
        kiln::write16(rdram, at, kind);
        kiln::write32(rdram, at + 8, param);
        kiln::write32(rdram, at + 12, next_step);
        return at;
    }
    uint32_t behaviour(uint32_t first, uint32_t h8 = 0, uint32_t hC = 0, uint32_t h10 = 0) {
        return words({first, first, h8, hC, h10});
    }
    uint32_t floats(std::initializer_list<float> v) {
        const uint32_t at = alloc(4 * static_cast<uint32_t>(v.size()));
        kiln::testing::plant_floats(rdram, at, v);
        return at;
    }

    // The UI list buffers of a front-end frame, as its set-up allocates them.
    void front_buffers() {
        for (uint32_t i = 0; i < 2; ++i)
            kiln::write32(rdram, ui::kListBuffers + 4 * i, alloc(ui::kFrontListBytes + 16));
        for (uint32_t i = 0; i < 2; ++i) {
            kiln::write32(rdram, ui::kMatrixBuffers + 4 * i, alloc(ui::kMatrixBufferBytes + 16));
        }
    }
    // Draws one screen into a list at `at` and returns its commands.
    std::vector<uint32_t> draw(uint32_t screen_record) {
        const uint32_t at = kiln::read32(rdram, ui::kListBuffers);
        kiln::write32(rdram, ui::kListCursor, at);
        kiln::write32(rdram, ui::kMatrixCursor, kiln::read32(rdram, ui::kMatrixBuffers));
        call(func_800BC9F4, {screen_record});
        return kiln::testing::read_words(rdram, at, (u32(ui::kListCursor) - at) / 4);
    }

    uint16_t slot_flags(uint32_t n) const { return kiln::read16(rdram, ui::kScreenTable + 16 * n); }

    uint64_t clock = 0;
    int8_t stick_x = 0, stick_y = 0;
    uint32_t held = 0, pressed = 0;
    uint32_t next = 0x80600000;
    std::map<std::string, kiln::testing::FakeFunction*> by_name;
};

}  // namespace game::testing
