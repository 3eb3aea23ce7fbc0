// The 2D overlays of scripted sequences (script types 50 to 53: a text line, a text that appears
// character by character, an image, a filled rectangle): their 16 records, the draw list sorted by
// priority, the overlay script interpreter with its font and image preload, and the per-frame glide,
// fade and frame stepping. Main thread only, inside the sequence frame.
//
// Guards the console did not have: a script whose type command finds all 16 records in use runs
// without one (the commands that need a record do nothing); a frame period of 0 or less advances the
// frame at most once per call instead of looping for ever; the drawer starts no overlay with less than
// a record's reserve of its 18400-byte list left, takes back one that ran past the list, and always
// leaves room for the end of the list; an image number past the game's table, whose descriptor
// address is not in RDRAM, loads nothing, and an overlay whose text or image is not in RDRAM is not
// drawn.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "kiln/recomp.hpp"

namespace game {

namespace overlay {
constexpr uint32_t kRecords = 0x803A6A08;
constexpr uint32_t kRecordCount = 16;
constexpr uint32_t kRecordSize = 88;
constexpr uint32_t kListHead = 0x80121CD0;  // byte, 0xFF empty
constexpr uint8_t kEnd = 0xFF;
constexpr uint32_t kListSelector = 0x80121CE6;  // u16: 0 the first list buffer, else the second
constexpr uint32_t kWritePointer = 0x803A69E4;
constexpr uint32_t kListBytes = 18400;
constexpr uint32_t kFontDescriptors = 0x80116860;  // 4 records of 28 bytes
constexpr uint32_t kFont2 = 0x80116898;
constexpr uint32_t kFont3 = 0x801168B4;
constexpr uint32_t kFontDescriptorSize = 28;
constexpr uint32_t kImageDescriptors = 0x80121CE8;  // words: address of image v's descriptor
constexpr uint32_t kDescriptorLoaded = 0xC;
constexpr uint32_t kDescriptorStream = 0x14;
constexpr uint32_t kInitialScale = 0x80074C00;       // f32 of the game image
constexpr uint32_t kInitialFrameTimer = 0x80074C04;  // f32 of the game image
constexpr uint16_t kInUse = 0x8000;
constexpr uint16_t kVisible = 0x4000;
constexpr uint16_t kAlignment = 0x0003;
// Cartridge ranges of the four fonts, end exclusive.
constexpr uint32_t kFontRom[4][2] = {
    {0xB04729C0, 0xB0472BAC}, {0xB0472BB0, 0xB0472D9C}, {0xB0472DA0, 0xB0472F8C}, {0xB0472F90, 0xB047317C}};
}  // namespace overlay

// An overlay record.
struct OverlayRecord : kiln::RecordView {
    uint32_t source() const { return u32(0x00); }
    int16_t x() const { return static_cast<int16_t>(u16(0x04)); }
    int16_t y() const { return static_cast<int16_t>(u16(0x06)); }
    uint16_t width() const { return u16(0x08); }
    uint16_t height() const { return u16(0x0A); }
    int16_t target_x() const { return static_cast<int16_t>(u16(0x0C)); }
    int16_t target_y() const { return static_cast<int16_t>(u16(0x0E)); }
    uint8_t colour(uint32_t c) const { return u8(0x10 + c); }
    uint8_t target_colour(uint32_t c) const { return u8(0x14 + c); }
    float glide_time() const { return f32(0x18); }
    float fade_time() const { return f32(0x1C); }
    float frame_timer() const { return f32(0x20); }
    float period() const { return f32(0x40); }
    float scale_x() const { return f32(0x44); }
    float scale_y() const { return f32(0x48); }
    uint16_t frame() const { return u16(0x4E); }
    uint16_t flags() const { return u16(0x50); }
    uint8_t font() const { return u8(0x52); }
    uint8_t slot_index() const { return u8(0x53); }
    uint8_t priority() const { return u8(0x54); }
    uint8_t next() const { return u8(0x55); }
    void set_source(uint32_t v) const { set_u32(0x00, v); }
    void set_x(int16_t v) const { set_u16(0x04, static_cast<uint16_t>(v)); }
    void set_y(int16_t v) const { set_u16(0x06, static_cast<uint16_t>(v)); }
    void set_width(uint16_t v) const { set_u16(0x08, v); }
    void set_height(uint16_t v) const { set_u16(0x0A, v); }
    void set_target_x(int16_t v) const { set_u16(0x0C, static_cast<uint16_t>(v)); }
    void set_target_y(int16_t v) const { set_u16(0x0E, static_cast<uint16_t>(v)); }
    void set_colour(uint32_t c, uint8_t v) const { set_u8(0x10 + c, v); }
    void set_target_colour(uint32_t c, uint8_t v) const { set_u8(0x14 + c, v); }
    void set_glide_time(float v) const { set_f32(0x18, v); }
    void set_fade_time(float v) const { set_f32(0x1C, v); }
    void set_frame_timer(float v) const { set_f32(0x20, v); }
    float glide_fraction(uint32_t axis) const { return f32(0x24 + 4 * axis); }
    void set_glide_fraction(uint32_t axis, float v) const { set_f32(0x24 + 4 * axis, v); }
    float fade_fraction(uint32_t c) const { return f32(0x2C + 4 * c); }
    void set_fade_fraction(uint32_t c, float v) const { set_f32(0x2C + 4 * c, v); }
    void set_period(float v) const { set_f32(0x40, v); }
    void set_scale_x(float v) const { set_f32(0x44, v); }
    void set_scale_y(float v) const { set_f32(0x48, v); }
    void set_frame(uint16_t v) const { set_u16(0x4E, v); }
    void set_flags(uint16_t v) const { set_u16(0x50, v); }
    void set_font(uint8_t v) const { set_u8(0x52, v); }
    void set_slot_index(uint8_t v) const { set_u8(0x53, v); }
    void set_priority(uint8_t v) const { set_u8(0x54, v); }
    void set_next(uint8_t v) const { set_u8(0x55, v); }
};
OverlayRecord overlay_record(uint8_t* rdram, uint32_t k);

// 0x800D05E0: a0 = overlay record, a1 = priority; moves the record to its place in the draw list, in
// front of the records of equal priority.
void overlay_set_priority(uint8_t* rdram, RegisterContext* ctx);
// 0x800D0A74: a0 = overlay record; one frame step of glide, fade and frame stepping.
void overlay_animate(uint8_t* rdram, RegisterContext* ctx);
// 0x800D56FC: draws the overlays in draw-list order into the current list buffer and appends a call
// of it to the frame's second display list.
void overlay_draw_all(uint8_t* rdram, RegisterContext* ctx);
// 0x800D441C: a0 = script slot of type 50 to 53.
void script_run_overlay(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
