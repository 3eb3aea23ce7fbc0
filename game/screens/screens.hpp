// The game's 2D screens: the front end's frame and the UI timing, screen records and their element
// lists drawn into the UI display list, the table of 20 screen slots with its trees of screens, menu
// input with button repeat and focus, and the element animation scripts. Main thread only. Records
// are read through thin views over RDRAM; routines of other modules are called by address, routines
// named by the game's data through the address map.
//
// Guards the console did not have: the UI list stops before the end of its buffer (room kept for its
// end command), 3D elements take at most the matrix buffer's 30 slots and none during play, a screen
// opened with every slot taken opens nothing, a screen beyond its parent's four child links closes
// with its parent, and a script whose steps finish at once runs at most one pass of its steps a frame.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "kiln/recomp.hpp"
#include "sound/fonts.hpp"
#include "world/world_records.hpp"

namespace game {

namespace ui {
// The UI state block.
constexpr uint32_t kParity = 0x80116840;  // u16
constexpr uint32_t kMatrixCursor = 0x803A5930;
constexpr uint32_t kClockHigh = 0x803A5938;
constexpr uint32_t kClockLow = 0x803A593C;
constexpr uint32_t kSetup = 0x803A5940;  // u16, 0xFFFF none
constexpr uint32_t kFont = 0x803A5942;   // u16
constexpr uint32_t kListCursor = 0x803A5944;
constexpr uint32_t kStep = 0x803A5948;  // f32
constexpr uint32_t kScaleX = 0x803A594C;
constexpr uint32_t kScaleY = 0x803A5950;
constexpr uint32_t kListBuffers = 0x803A5954;    // 2 words by parity
constexpr uint32_t kMatrixBuffers = 0x803A5960;  // 2 words by parity
constexpr uint32_t kExitCode = 0x803A5970;       // s16
constexpr uint32_t kExitCode2 = 0x803A5972;      // s16
constexpr uint32_t kScreenTable = 0x803A57F0;
constexpr uint32_t kSlotCount = 20;
constexpr uint32_t kSlotSize = 16;
constexpr uint32_t kFrontListBytes = 60000;
constexpr uint32_t kPlayListBytes = 24240;
constexpr uint32_t kMatrixBufferBytes = 1920;  // 30 fixed-point matrices
constexpr uint32_t kMenuRepeat = 0x80116E20;   // 8 bytes per player

// Slot flags.
constexpr uint16_t kDrawn = 0x01;
constexpr uint16_t kInput = 0x02;
constexpr uint16_t kInputNext = 0x40;
constexpr uint16_t kInUse = 0x80;

// Element flags.
constexpr uint8_t kFocus = 0x80;
constexpr uint8_t kSelectable = 0x10;

// Virtual stick bits of the menu input.
constexpr uint32_t kStickUp = 0x40000000;
constexpr uint32_t kStickDown = 0x10000000;
constexpr uint32_t kStickRight = 0x20000000;
constexpr uint32_t kStickLeft = 0x80000000;
constexpr uint32_t kFont1 = 0x8011687C;
constexpr uint32_t kSwatchMarker = 0x80117190;
constexpr uint32_t kToggleA = 0x80117EC0;
constexpr uint32_t kToggleB = 0x80117EC8;
constexpr uint32_t kEffectsVolume = 0x80117ED0;
constexpr uint32_t kMusicVolume = 0x80117ED1;  // byte
constexpr uint32_t kConfirmedMasks = 0x8011C3B8;
constexpr uint32_t kNextPage = 0x8011C9A4;
constexpr uint32_t kLevelPageOnShow = 0x8011DC50;
constexpr uint32_t kConfirmSoundFlag = 0x8011DC5A;
constexpr uint32_t kTextOn = 0x80118EDC;
constexpr uint32_t kTextOff = 0x80118EE0;

// Pad buttons.
constexpr uint32_t kButtonA = 0x8000;
constexpr uint32_t kButtonB = 0x4000;
constexpr uint32_t kButtonZ = 0x2000;
constexpr uint32_t kButtonStart = 0x1000;
constexpr uint32_t kButtonL = 0x0020;

constexpr uint32_t kMenuTick = 45;
}  // namespace ui

// Screen record in the game's data.
struct UiScreen : kiln::RecordView {
    uint32_t gate() const { return u32(0x00); }
    uint32_t elements() const { return u32(0x04); }
    uint32_t colours() const { return u32(0x08); }
    uint32_t masks() const { return u32(0x0C); }
    uint32_t handlers() const { return u32(0x10); }
    uint16_t player() const { return u16(0x14); }
    int16_t x() const { return static_cast<int16_t>(u16(0x16)); }
    int16_t y() const { return static_cast<int16_t>(u16(0x18)); }
    void set_masks(uint32_t v) const { set_u32(0x0C, v); }
    void set_handlers(uint32_t v) const { set_u32(0x10, v); }
    void set_player(uint16_t v) const { set_u16(0x14, v); }
    void set_x(int16_t v) const { set_u16(0x16, static_cast<uint16_t>(v)); }
};

// 16-byte element of a screen's list; kind 0 ends the list.
struct UiElement : kiln::RecordView {
    uint8_t kind() const { return u8(0); }
    uint8_t flags() const { return u8(1); }
    int16_t x() const { return static_cast<int16_t>(u16(2)); }
    int16_t y() const { return static_cast<int16_t>(u16(4)); }
    uint32_t data() const { return u32(8); }
    uint32_t behaviour() const { return u32(12); }
    void set_kind(uint8_t v) const { set_u8(0, v); }
    void set_flags(uint8_t v) const { set_u8(1, v); }
    void set_x(int16_t v) const { set_u16(2, static_cast<uint16_t>(v)); }
    void set_y(int16_t v) const { set_u16(4, static_cast<uint16_t>(v)); }
    void set_data(uint32_t v) const { set_u32(8, v); }
    UiElement at(int32_t n) const { return {{rdram, addr + 16u * static_cast<uint32_t>(n)}}; }
    // Whether this is an element of the list rather than its end; a list that is not in RDRAM (an
    // unfilled record's 0) ends at once.
    bool listed() const { return addr - 0x80000000u < 0x00800000u - 16 && kind() != 0; }
};

// Slot of the screen table.
struct UiScreenSlot : kiln::RecordView {
    uint16_t flags() const { return u16(0); }
    uint16_t saved() const { return u16(2); }
    int8_t parent() const { return static_cast<int8_t>(u8(4)); }
    int8_t child(uint32_t k) const { return static_cast<int8_t>(u8(5 + k)); }
    uint32_t screen() const { return u32(12); }
    void set_flags(uint16_t v) const { set_u16(0, v); }
    void set_saved(uint16_t v) const { set_u16(2, v); }
    void set_parent(int8_t v) const { set_u8(4, static_cast<uint8_t>(v)); }
    void set_child(uint32_t k, int8_t v) const { set_u8(5 + k, static_cast<uint8_t>(v)); }
    void set_screen(uint32_t v) const { set_u32(12, v); }
};

// Element script record and its steps.
struct UiBehaviour : kiln::RecordView {
    uint32_t first() const { return u32(0x00); }
    uint32_t current() const { return u32(0x04); }
    uint32_t handler(uint32_t k) const { return u32(0x08 + 4 * k); }
    void set_current(uint32_t v) const { set_u32(0x04, v); }
};
struct UiStep : kiln::RecordView {
    uint16_t kind() const { return u16(0x0); }
    float state() const { return f32(0x4); }
    uint32_t param() const { return u32(0x8); }
    uint32_t next() const { return u32(0xC); }
    void set_state(float v) const { set_f32(0x4, v); }
};

inline UiScreenSlot ui_slot(uint8_t* rdram, uint32_t n) { return {{rdram, ui::kScreenTable + ui::kSlotSize * n}}; }

// ---- Frame and timing ---------------------------------------------------------------------------
void frontend_frame(uint8_t* rdram, RegisterContext* ctx);
void ui_play_frame(uint8_t* rdram, RegisterContext* ctx);
void ui_clock_start(uint8_t* rdram, RegisterContext* ctx);
void ui_timer_init(uint8_t* rdram, RegisterContext* ctx);
void frontend_mode2_start(uint8_t* rdram, RegisterContext* ctx);

// ---- Drawing ------------------------------------------------------------------------------------
// a0 screen.
void func_800BC9F4(uint8_t* rdram, RegisterContext* ctx);
// a0 style record; v0 font slot.
void ui_set_text_style(uint8_t* rdram, RegisterContext* ctx);
// a0 number record, a1 x, a2 y.
void ui_draw_number(uint8_t* rdram, RegisterContext* ctx);
// a0 camera record.
void ui_set_view3d(uint8_t* rdram, RegisterContext* ctx);

// ---- Screen table -------------------------------------------------------------------------------
// a0 screen, a1 parent screen or 0, a2 mode.
void ui_screen_open(uint8_t* rdram, RegisterContext* ctx);
void ui_slot_free_tree(uint8_t* rdram, RegisterContext* ctx);
void ui_slot_close(uint8_t* rdram, RegisterContext* ctx);
void ui_screen_close_children(uint8_t* rdram, RegisterContext* ctx);
void ui_screen_suspend(uint8_t* rdram, RegisterContext* ctx);
void ui_screen_resume(uint8_t* rdram, RegisterContext* ctx);
void ui_screens_update(uint8_t* rdram, RegisterContext* ctx);
void ui_slot_draw_tree(uint8_t* rdram, RegisterContext* ctx);
void ui_screens_draw(uint8_t* rdram, RegisterContext* ctx);

// ---- Input and focus ----------------------------------------------------------------------------
void ui_screen_input(uint8_t* rdram, RegisterContext* ctx);
// a0 player, a1-a3 masks m1-m3, sp+0x10 m4; v0 presses.
void ui_read_menu_input(uint8_t* rdram, RegisterContext* ctx);
void ui_list_find_focus(uint8_t* rdram, RegisterContext* ctx);
void ui_focus_move(uint8_t* rdram, RegisterContext* ctx);
void ui_focus_prev(uint8_t* rdram, RegisterContext* ctx);
void ui_focus_next(uint8_t* rdram, RegisterContext* ctx);

// ---- Element scripts ----------------------------------------------------------------------------
// a0 screen, a1 element.
void ui_step_run(uint8_t* rdram, RegisterContext* ctx);
void ui_step_begin(uint8_t* rdram, RegisterContext* ctx);
// a0 element.
void ui_step_move(uint8_t* rdram, RegisterContext* ctx);
void ui_screen_restart_scripts(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
