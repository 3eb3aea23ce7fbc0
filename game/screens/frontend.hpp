// The front-end pages built on the screen system: the submodes' set-ups, the small handlers and
// script routines that the screen records name, option cycling and the sound screen, the control
// configuration pages and control maps, the tank-type records with the tank selection pages and
// colour codes, the level pages and the match settings, the side screen, and the password keypad
// with the password check and the custom tank codes. Every routine has the contract of translated
// code; most are reached only through addresses in the game's data. Main thread only.
//
// Guards the console did not have: searches of a page's list for a marked element stop at the list's
// end marker and then change nothing, and time texts are cut to the 9 characters that the result
// pages' 10-byte buffers hold.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "match/match_start.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace game {

namespace frontend {
constexpr uint32_t kSideScreen = 0x8011D9CC;
constexpr uint32_t kUnconfirmed = 0x8011DC80;  // u16
constexpr uint32_t kUnlock2 = 0x80125AB5;
constexpr uint32_t kUnlock3 = 0x80125AB6;
constexpr uint32_t kSoundScreen = 0x8011931C;
constexpr uint32_t kControlPages = 0x8011AB78;  // four pages 0x1C0 bytes apart
constexpr uint32_t kPresetOfPlayer = 0x80117F24;
constexpr uint32_t kTankTypeSize = 36;
constexpr uint32_t kCustomTypeCount = 0x80122380;  // byte
constexpr uint32_t kCustomTypeNext = 0x80122381;   // byte
constexpr uint32_t kEntryText = 0x80119C20;
constexpr uint32_t kEntryLength = 0x8011DC58;  // u16
constexpr uint32_t kCodeMode = 0x80121CC0;     // u16
constexpr uint32_t kOptionWords = 0x80117EF4;
}  // namespace frontend

// ---- Callbacks, option cycling, sound screen ----------------------------------------------------
void ui_step_rect_opaque(uint8_t* rdram, RegisterContext* ctx);
void ui_step_rect_clear(uint8_t* rdram, RegisterContext* ctx);
void ui_get_exit_code(uint8_t* rdram, RegisterContext* ctx);
void ui_get_exit_code_b(uint8_t* rdram, RegisterContext* ctx);
void ui_step_rect_fade(uint8_t* rdram, RegisterContext* ctx);
void ui_step_count(uint8_t* rdram, RegisterContext* ctx);
void ui_slider_place(uint8_t* rdram, RegisterContext* ctx);
void ui_open_screen_80118124(uint8_t* rdram, RegisterContext* ctx);
void ui_player_count_prev(uint8_t* rdram, RegisterContext* ctx);
void ui_player_count_next(uint8_t* rdram, RegisterContext* ctx);
void ui_mode_choice_prev(uint8_t* rdram, RegisterContext* ctx);
void ui_mode_choice_next(uint8_t* rdram, RegisterContext* ctx);
void ui_set_exit_1(uint8_t* rdram, RegisterContext* ctx);
void ui_set_exit_5(uint8_t* rdram, RegisterContext* ctx);
void ui_set_exit_2(uint8_t* rdram, RegisterContext* ctx);
void ui_set_exit_3(uint8_t* rdram, RegisterContext* ctx);
void ui_set_exit_4_sound(uint8_t* rdram, RegisterContext* ctx);
void ui_set_exit_4_sound_b(uint8_t* rdram, RegisterContext* ctx);
void func_800C08E0(uint8_t* rdram, RegisterContext* ctx);
void ui_return_done(uint8_t* rdram, RegisterContext* ctx);
void ui_choice3_text(uint8_t* rdram, RegisterContext* ctx);
void ui_choice3_prev(uint8_t* rdram, RegisterContext* ctx);
void ui_choice3_next(uint8_t* rdram, RegisterContext* ctx);
void ui_sound_screen_frame(uint8_t* rdram, RegisterContext* ctx);
void ui_toggle_80117EC0(uint8_t* rdram, RegisterContext* ctx);
void ui_toggle_80117EC8(uint8_t* rdram, RegisterContext* ctx);

// ---- Small actions ------------------------------------------------------------------------------
void ui_action_open_8AAC(uint8_t* rdram, RegisterContext* ctx);
void ui_action_open_A898(uint8_t* rdram, RegisterContext* ctx);
void ui_action_open_94BC(uint8_t* rdram, RegisterContext* ctx);
void ui_action_open_B3E0(uint8_t* rdram, RegisterContext* ctx);
void ui_action_exit_a(uint8_t* rdram, RegisterContext* ctx);
void ui_action_exit_b(uint8_t* rdram, RegisterContext* ctx);
void ui_action_exit_c(uint8_t* rdram, RegisterContext* ctx);
void ui_action_exit_d(uint8_t* rdram, RegisterContext* ctx);
void ui_action_exit2(uint8_t* rdram, RegisterContext* ctx);

// ---- Element routines ---------------------------------------------------------------------------
void ui_open_8011FE9C_locked(uint8_t* rdram, RegisterContext* ctx);
void ui_unlock_8011FE9C(uint8_t* rdram, RegisterContext* ctx);
void ui_leave_8011FE9C(uint8_t* rdram, RegisterContext* ctx);
void ui_set_exit_1_b(uint8_t* rdram, RegisterContext* ctx);
void ui_open_8011FFB4(uint8_t* rdram, RegisterContext* ctx);
void pak_request_ensure_file(uint8_t* rdram, RegisterContext* ctx);
void ui_play_sequence_first(uint8_t* rdram, RegisterContext* ctx);
void controllers_recheck(uint8_t* rdram, RegisterContext* ctx);
void result_sprites_forget(uint8_t* rdram, RegisterContext* ctx);
void ui_request_frontend_start(uint8_t* rdram, RegisterContext* ctx);
// a0 time in thirtieths of a second, a1 10-byte buffer.
void format_time_text(uint8_t* rdram, RegisterContext* ctx);

// ---- Set-ups ------------------------------------------------------------------------------------
void frontend_submode0_start(uint8_t* rdram, RegisterContext* ctx);
void frontend_pak_start(uint8_t* rdram, RegisterContext* ctx);
void frontend_submode8_start(uint8_t* rdram, RegisterContext* ctx);

// ---- Control configuration ----------------------------------------------------------------------
void control_config_init(uint8_t* rdram, RegisterContext* ctx);
void control_preset_apply(uint8_t* rdram, RegisterContext* ctx);
void control_preset_step_back(uint8_t* rdram, RegisterContext* ctx);
void control_preset_step_forward(uint8_t* rdram, RegisterContext* ctx);
void control_page_preset_input(uint8_t* rdram, RegisterContext* ctx);
void control_page_input(uint8_t* rdram, RegisterContext* ctx);
void control_button_assign(uint8_t* rdram, RegisterContext* ctx);
void control_pages_open(uint8_t* rdram, RegisterContext* ctx);
void control_pages_finish(uint8_t* rdram, RegisterContext* ctx);
void control_pages_resume(uint8_t* rdram, RegisterContext* ctx);
void button_label_mask(uint8_t* rdram, RegisterContext* ctx);
void control_map_build(uint8_t* rdram, RegisterContext* ctx);
void player_tank_link(uint8_t* rdram, RegisterContext* ctx);

// ---- Tank types and selection -------------------------------------------------------------------
void tank_type_record(uint8_t* rdram, RegisterContext* ctx);
void tank_select_open(uint8_t* rdram, RegisterContext* ctx);
void tank_select_show(uint8_t* rdram, RegisterContext* ctx);
void tank_select_next(uint8_t* rdram, RegisterContext* ctx);
void tank_select_prev(uint8_t* rdram, RegisterContext* ctx);
void tank_select_confirm(uint8_t* rdram, RegisterContext* ctx);
void tank_select_unready(uint8_t* rdram, RegisterContext* ctx);
void tank_select_finish_check(uint8_t* rdram, RegisterContext* ctx);
void tank_select_menu_open(uint8_t* rdram, RegisterContext* ctx);
void tank_select_menu_close(uint8_t* rdram, RegisterContext* ctx);
void tank_select_leave(uint8_t* rdram, RegisterContext* ctx);
void tank_select_colours(uint8_t* rdram, RegisterContext* ctx);
void tank_select_view_stats(uint8_t* rdram, RegisterContext* ctx);
void tank_select_view_picture(uint8_t* rdram, RegisterContext* ctx);
void tank_select_orbit(uint8_t* rdram, RegisterContext* ctx);
void tank_select_draw_portrait(uint8_t* rdram, RegisterContext* ctx);
// a0 code, a1-a3 addresses of the red, green and blue bytes.
void color_code_rgb(uint8_t* rdram, RegisterContext* ctx);
void color_code_of_flags(uint8_t* rdram, RegisterContext* ctx);

// ---- Level pages and match settings -------------------------------------------------------------
void level_entry_show(uint8_t* rdram, RegisterContext* ctx);
void level_page_enter(uint8_t* rdram, RegisterContext* ctx);
void level_entry_next(uint8_t* rdram, RegisterContext* ctx);
void level_entry_prev(uint8_t* rdram, RegisterContext* ctx);
void level_entry_confirm_check(uint8_t* rdram, RegisterContext* ctx);
void level_page_leave(uint8_t* rdram, RegisterContext* ctx);
void level_tables_select(uint8_t* rdram, RegisterContext* ctx);
void level_pages_return(uint8_t* rdram, RegisterContext* ctx);
void level_page_open(uint8_t* rdram, RegisterContext* ctx);
void match_settings_prepare(uint8_t* rdram, RegisterContext* ctx);

// ---- Side screen --------------------------------------------------------------------------------
void side_screen_setup(uint8_t* rdram, RegisterContext* ctx);
void side_panels_colour(uint8_t* rdram, RegisterContext* ctx);
void side_panel_next(uint8_t* rdram, RegisterContext* ctx);
void side_panel_prev(uint8_t* rdram, RegisterContext* ctx);
void side_panel_join(uint8_t* rdram, RegisterContext* ctx);
void side_panel_join_prev(uint8_t* rdram, RegisterContext* ctx);
void side_panel_unlock(uint8_t* rdram, RegisterContext* ctx);
void side_panel_confirm(uint8_t* rdram, RegisterContext* ctx);
void side_screen_frame(uint8_t* rdram, RegisterContext* ctx);
void side_screen_next_page(uint8_t* rdram, RegisterContext* ctx);
void side_screen_wait(uint8_t* rdram, RegisterContext* ctx);
void side_screen_resume(uint8_t* rdram, RegisterContext* ctx);
void ui_data_advance(uint8_t* rdram, RegisterContext* ctx);

// ---- Password keypad, password check, tank codes ------------------------------------------------
void keypad_down(uint8_t* rdram, RegisterContext* ctx);
void keypad_up(uint8_t* rdram, RegisterContext* ctx);
void keypad_left(uint8_t* rdram, RegisterContext* ctx);
void keypad_right(uint8_t* rdram, RegisterContext* ctx);
void keypad_type(uint8_t* rdram, RegisterContext* ctx);
void keypad_erase(uint8_t* rdram, RegisterContext* ctx);
void password_confirm(uint8_t* rdram, RegisterContext* ctx);
void password_message_clear(uint8_t* rdram, RegisterContext* ctx);
void tank_code_decode(uint8_t* rdram, RegisterContext* ctx);
// a0 text; v0 answer text or 0.
void password_check(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
