// The video module's entries of the game's function table: video state and framebuffer slots, frame
// display lists. ROM sizes run from each routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: video_functions.

#include <array>

#include "video/frame_lists.hpp"
#include "video/video_state.hpp"

namespace game {

namespace {

constexpr std::array kVideoFunctions = {
    FunctionListEntry{0x80079C00, gfx_set_color_bytes, 0xB8},
    FunctionListEntry{0x80079CB8, video_init, 0x338},
    FunctionListEntry{0x80079FF0, gfx_frame_begin, 0xB0},
    FunctionListEntry{0x8007A0A0, gfx_frame_end, 0x1B0},
    FunctionListEntry{0x8007A250, gfx_write_frame_setup, 0x4C0},
    FunctionListEntry{0x8007A710, video_state_bind, 0x10},
    FunctionListEntry{0x8007A720, fb_index_address, 0xF8},
    FunctionListEntry{0x8007A818, fb_claim_free, 0xD8},
    FunctionListEntry{0x8007A8F0, gfx_submit_frame_task, 0x274},
    FunctionListEntry{0x8007AB64, dl_append_projection, 0xD0},
    FunctionListEntry{0x8007AC34, dl_append_matrix, 0xC4},
    FunctionListEntry{0x8007ACF8, dl_append_call_main, 0x24},
    FunctionListEntry{0x8007AD1C, dl_append_call_second, 0x24},
    FunctionListEntry{0x8007AD40, dl_append_commands, 0x54},
    FunctionListEntry{0x8007AD94, gfx_current_buffer_set, 0x1C},
    FunctionListEntry{0x8007ADB0, gfx_display_list_pointers, 0x10},
    FunctionListEntry{0x8007ADC0, gfx_take_prepared_task, 0x30},
    FunctionListEntry{0x8007ADF0, fb_slot_set, 0x194},
    FunctionListEntry{0x8007AF84, fb_slot_get, 0x9C},
    FunctionListEntry{0x8007BDFC, dl_append_mode_setup, 0xF4},
};

}  // namespace

std::span<const FunctionListEntry> video_functions() { return kVideoFunctions; }

}  // namespace game
