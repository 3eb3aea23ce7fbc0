// The in-match screens and what follows a match: the player panels and message lines of each
// split-screen region, the HUD screens with their value records and bars, the radar with its blip
// queue, the markers drawn over objects in each view, the player status panel, the pause menu with the
// match's notice screens, the reset of all of it at match start, the result pages with their counters
// and bar, and the Controller Pak flow with the save record it reads and writes. Every routine has the
// contract of translated code; gameplay and the main loop reach them by address, the screen records'
// data reaches the handlers, steps and draw routines. Main thread only; all state is in RDRAM. Pak
// failures are result codes shown on the pak screen's pages.
//
// Guards the console did not have: the radar keeps at most 32 blips a frame (its queue ends where the
// pak message begins) and a view at most 32 markers (the lists are 256 bytes apart); the pause menu's
// search for its resume item gives up after one cycle of focus moves; the status panel's numbers are
// cut to the 9 characters that its 10-byte buffers hold; a bar whose maximum is 0 is empty; screen,
// behaviour and panel records that are not set are not written through; a Z on the pak result page
// whose identity check cannot reach the pak keeps the page's code; and a save record read from a pak
// loads with every value in the range the game's own records hold.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "vehicles/vehicle_records.hpp"

namespace game {

namespace match_ui {
constexpr uint32_t kFirstSideIcon = 0x80117724;
constexpr uint32_t kCountIcon = 0x801177B0;
constexpr uint32_t kLabelB = 0x80116EB8;
constexpr uint32_t kLabelZ = 0x80116E80;
constexpr uint32_t kPanelEntries = 0x8011EC04;   // 16 bytes per player: +0 word A, +8 word B
constexpr uint32_t kCloseRequests = 0x8011F20A;  // four bytes, one per screen region
constexpr uint32_t kGates = 0x8011F1F8;          // nine halfwords: four HUD screens, five match screens
constexpr uint32_t kGateCount = 9;
constexpr uint32_t kMessages = 0x803A5D90;  // 152 bytes per player
constexpr uint32_t kMessageSize = 152;
constexpr uint32_t kMessageText = 0x14;
constexpr uint32_t kMessageLines = 4;
constexpr uint32_t kMessageChars = 128;
constexpr uint32_t kSlotA = 0x8011DDF8;      // 8 bytes per player
constexpr uint32_t kSlotB = 0x8011DE18;      // 8 bytes per player
constexpr uint32_t kSlotC = 0x8011DE38;      // 8 bytes per player
constexpr uint32_t kSlotAIcon = 0x8011DE58;  // word per player
constexpr uint32_t kSlotBIcon = 0x8011DE68;
constexpr uint32_t kModeValue = 0x8011DE78;
constexpr uint32_t kModeIcon = 0x8011DE88;
constexpr uint32_t kSharedNumber = 0x8011DE98;
constexpr uint32_t kBars = 0x8011DEAC;        // 12 bytes per player
constexpr uint32_t kBarSources = 0x803A5FF0;  // 16 bytes per player
constexpr uint32_t kHudLatch = 0x803A6030;    // u16
constexpr uint32_t kRadarScreen = 0x8011DDAC;
constexpr uint32_t kBlipCount = 0x8011F1F4;  // u16
constexpr uint32_t kBlips = 0x803A6060;      // 8 bytes per blip
constexpr uint32_t kBlipCapacity = 32;
constexpr uint32_t kColourTable = 0x8011F21C;  // 16 x rgb
constexpr uint32_t kBlinkTimer = 0x8011F214;   // f32
constexpr uint32_t kMarkerLists = 0x803A5990;  // 256 bytes per view
constexpr uint32_t kMarkerListBytes = 256;
constexpr uint32_t kMarkerCapacity = 32;
constexpr uint32_t kMarkerCounts = 0x8011F210;  // byte per view
constexpr uint32_t kPauseScreen = 0x8011E634;
constexpr uint32_t kResumeItem = 0x8011E578;
constexpr uint32_t kStatusTexts = 0x803A6038;  // 10 bytes per view
constexpr uint32_t kStatusTextBytes = 10;
constexpr uint32_t kSaveBuffer = 0x803A61A0;  // 256 bytes
constexpr uint32_t kPakDepth = 0x8011F230;    // s16, negative: the flow is over
constexpr uint32_t kPakResult = 0x8011F232;   // s16
constexpr uint32_t kPakPort = 0x8011F234;     // u16, port + 1
constexpr uint32_t kPakTableValid = 0x8011F236;
constexpr uint32_t kPakSelected = 0x8011F238;
constexpr uint32_t kPakProbe = 0x8011F23A;      // byte
constexpr uint32_t kPakAlternate = 0x8011F23B;  // byte
constexpr uint32_t kPakStack = 0x803A62A8;      // 11 words
constexpr uint32_t kPakStackDepthMax = 10;
constexpr uint32_t kPakEndSubmode = 0x803A62A0;
constexpr uint32_t kPakEndTopMode = 0x803A6354;
constexpr uint32_t kPakShownState = 0x803A6358;
constexpr uint32_t kPakShownResult = 0x803A6350;  // u16
constexpr uint32_t kPakConsent = 0x803A6560;      // u16
constexpr uint32_t kPakTable = 0x803A6360;        // 16 file states of 32 bytes
constexpr uint32_t kPakUsed = 0x803A6564;
constexpr uint32_t kPakScreen = 0x8011F804;
constexpr uint32_t kPakListPage = 0x8011FA40;
constexpr uint32_t kPakMessagePage = 0x8011F900;
// What a record read from a pak may hold; outside these its values load as the game's defaults.
constexpr uint32_t kLastStep = 33;      // the step table has 34 entries
constexpr uint32_t kTotalCap = 819100;  // the password's caps
constexpr uint32_t kCarriedCap = 1275;
constexpr uint32_t kVolumeMax = 91;
constexpr uint32_t kDefaultPreset = 2;
}  // namespace match_ui

// ---- Player panels ------------------------------------------------------------------------------
// a0 player, a1 word that receives the region's close-request byte; v0 = the panel screen or 0.
void player_panel_screen(uint8_t* rdram, RegisterContext* ctx);
void player_panel_set_content(uint8_t* rdram, RegisterContext* ctx);
void menu_player_entry(uint8_t* rdram, RegisterContext* ctx);
void player_panel_clear(uint8_t* rdram, RegisterContext* ctx);
void player_panel_show(uint8_t* rdram, RegisterContext* ctx);
void player_menu_close(uint8_t* rdram, RegisterContext* ctx);
void player_panel_frame_0(uint8_t* rdram, RegisterContext* ctx);
void player_panel_frame_1(uint8_t* rdram, RegisterContext* ctx);
void player_panel_frame_2(uint8_t* rdram, RegisterContext* ctx);
void player_panel_frame_3(uint8_t* rdram, RegisterContext* ctx);
void ui_result_close_tree(uint8_t* rdram, RegisterContext* ctx);
void ui_result_close_tree_2(uint8_t* rdram, RegisterContext* ctx);

// ---- Player messages ----------------------------------------------------------------------------
// a0 player, a1 text, a2 lifetime in frames.
void player_message_post(uint8_t* rdram, RegisterContext* ctx);
// a0 message record; v0 = 1 when it holds no line.
void player_messages_age(uint8_t* rdram, RegisterContext* ctx);
void player_messages_frame_0(uint8_t* rdram, RegisterContext* ctx);
void player_messages_frame_1(uint8_t* rdram, RegisterContext* ctx);
void player_messages_frame_2(uint8_t* rdram, RegisterContext* ctx);
void player_messages_frame_3(uint8_t* rdram, RegisterContext* ctx);

// ---- HUD screens and values ---------------------------------------------------------------------
void hud_screens_open(uint8_t* rdram, RegisterContext* ctx);
void radar_screen_open(uint8_t* rdram, RegisterContext* ctx);
// a0 address of a u16, a1 player, a2 kind.
void func_800C8F00(uint8_t* rdram, RegisterContext* ctx);
void func_800C924C(uint8_t* rdram, RegisterContext* ctx);
void menu_player_table_c(uint8_t* rdram, RegisterContext* ctx);
void menu_set_player_value(uint8_t* rdram, RegisterContext* ctx);
void hud_set_mode_value(uint8_t* rdram, RegisterContext* ctx);
void hud_set_shared_value(uint8_t* rdram, RegisterContext* ctx);
void hud_player_values_clear(uint8_t* rdram, RegisterContext* ctx);
// a1 the bar element.
void hud_bar_update(uint8_t* rdram, RegisterContext* ctx);

// ---- Radar --------------------------------------------------------------------------------------
// a0 x, a1 z, a2 heading, a3 hidden, sp+0x10 player, sp+0x14 style.
void radar_add_blip(uint8_t* rdram, RegisterContext* ctx);
// a0 player; v0 colour index 0-5.
void player_colour_index(uint8_t* rdram, RegisterContext* ctx);
// a0 cursor word, a1 screen, a2 element.
void radar_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 cursor word, a1 x, a2 y, a3 width, sp+0x10 height.
void ui_draw_sprite_frame(uint8_t* rdram, RegisterContext* ctx);

// ---- View markers -------------------------------------------------------------------------------
void hud_markers_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 own vehicle record, a1 view, a2 area byte.
void hud_markers_collect(uint8_t* rdram, RegisterContext* ctx);
// a0 position, a1 area, a2 view, a3 colour source, sp+0x10 entry, sp+0x14 flags; v0 = 1 when written.
void hud_marker_add(uint8_t* rdram, RegisterContext* ctx);
// a0 cursor word, a1 screen, a2 element.
void hud_markers_draw(uint8_t* rdram, RegisterContext* ctx);

// ---- Pause menu and match notices ---------------------------------------------------------------
void pause_menu_open(uint8_t* rdram, RegisterContext* ctx);
void pause_action_resume(uint8_t* rdram, RegisterContext* ctx);
void pause_action_restart(uint8_t* rdram, RegisterContext* ctx);
void pause_action_to_front_end(uint8_t* rdram, RegisterContext* ctx);
// a0 first text, a1 second text, a2 time (f32 bits), a3 static flag.
void match_info_open(uint8_t* rdram, RegisterContext* ctx);
// a0 text, a1 time (f32 bits).
void match_notice_open(uint8_t* rdram, RegisterContext* ctx);
void match_banner_open(uint8_t* rdram, RegisterContext* ctx);

// ---- Player status panel and match start --------------------------------------------------------
// a0 cursor word, a1 screen, a2 element.
void hud_status_draw(uint8_t* rdram, RegisterContext* ctx);
void match_ui_reset(uint8_t* rdram, RegisterContext* ctx);

// ---- Controller Pak flow ------------------------------------------------------------------------
// a0 request (1 ensure file, 2 write, 3 file manager, 5 load), a1 top mode and a2 submode at the end.
void pak_request(uint8_t* rdram, RegisterContext* ctx);
// a0 the screen pages open under (0 in the probe); v0 = 1 when the probe hands over to the screens.
void pak_flow_step(uint8_t* rdram, RegisterContext* ctx);
// v0 = 0 or the failing result.
void pak_refresh_table(uint8_t* rdram, RegisterContext* ctx);
// a0 index of the first line's file; v0 = 0 or the failing result.
void pak_list_fill(uint8_t* rdram, RegisterContext* ctx);
// a0 state, a1 result code, a2 parent screen; shows the state's page.
void func_800CC574(uint8_t* rdram, RegisterContext* ctx);
// a0 the page's screen; v0 = 1 when it acted.
void pak_page_input(uint8_t* rdram, RegisterContext* ctx);
void pak_list_up(uint8_t* rdram, RegisterContext* ctx);
void pak_list_down(uint8_t* rdram, RegisterContext* ctx);
void pak_flow_exit(uint8_t* rdram, RegisterContext* ctx);

// ---- Result pages -------------------------------------------------------------------------------
// a0-a3 counter A start and target, counter B and C targets; sp+0x10 first time, sp+0x14 time target,
// low halves of sp+0x18, sp+0x1C, sp+0x20 bar reference, span and top.
void result_page_setup_1p(uint8_t* rdram, RegisterContext* ctx);
// a0-a3 counter A start and target of players 0 and 1; sp+0x10, sp+0x14 counter B targets; sp+0x18,
// sp+0x1C counter C targets; sp+0x20 first time; sp+0x24 time target; sp+0x28-0x30 the bar's halves.
void result_page_setup_2p(uint8_t* rdram, RegisterContext* ctx);
void result_mission_won_1p(uint8_t* rdram, RegisterContext* ctx);
void result_mission_lost_1p(uint8_t* rdram, RegisterContext* ctx);
void result_mission_won_2p(uint8_t* rdram, RegisterContext* ctx);
void result_mission_lost_2p(uint8_t* rdram, RegisterContext* ctx);
// a0 player, a1 counter A start, a2 its target, a3 counter B target, sp+0x12 counter C target,
// sp+0x14 first time, sp+0x18 time target.
void result_page_setup_versus(uint8_t* rdram, RegisterContext* ctx);
void mission_save_prompt(uint8_t* rdram, RegisterContext* ctx);
void mission_result_leave(uint8_t* rdram, RegisterContext* ctx);
// a0 the larger bar value; v0 the vertical step.
void result_bar_steps(uint8_t* rdram, RegisterContext* ctx);

// ---- Result counters and bar (script steps: a0 screen, a1 element) ------------------------------
void result_count_a(uint8_t* rdram, RegisterContext* ctx);
void result_count_a_p1(uint8_t* rdram, RegisterContext* ctx);
void result_count_a_done(uint8_t* rdram, RegisterContext* ctx);
void result_count_a_both_done(uint8_t* rdram, RegisterContext* ctx);
void result_count_b(uint8_t* rdram, RegisterContext* ctx);
void result_count_b_p1(uint8_t* rdram, RegisterContext* ctx);
void result_count_b_done(uint8_t* rdram, RegisterContext* ctx);
void result_count_b_both_done(uint8_t* rdram, RegisterContext* ctx);
void result_count_c(uint8_t* rdram, RegisterContext* ctx);
void result_count_c_p1(uint8_t* rdram, RegisterContext* ctx);
void result_count_c_done(uint8_t* rdram, RegisterContext* ctx);
void result_count_c_both_done(uint8_t* rdram, RegisterContext* ctx);
void result_count_c_done_2(uint8_t* rdram, RegisterContext* ctx);
void result_count_time(uint8_t* rdram, RegisterContext* ctx);
void result_bar_may_start(uint8_t* rdram, RegisterContext* ctx);
void result_bar_set_finished(uint8_t* rdram, RegisterContext* ctx);
void result_bar_finished(uint8_t* rdram, RegisterContext* ctx);
void result_bar_drop(uint8_t* rdram, RegisterContext* ctx);
void result_bar_grow(uint8_t* rdram, RegisterContext* ctx);
// a0 cursor word, a1 screen, a2 element.
void result_bar_draw(uint8_t* rdram, RegisterContext* ctx);
void ui_step_set_kind_4(uint8_t* rdram, RegisterContext* ctx);
void ui_step_set_kind_8(uint8_t* rdram, RegisterContext* ctx);
void ui_step_set_kind_5(uint8_t* rdram, RegisterContext* ctx);
void ui_step_set_kind_1(uint8_t* rdram, RegisterContext* ctx);

// ---- Save record --------------------------------------------------------------------------------
// a0 mission step, a1 first total, a2 second total, a3 carried value.
void save_pack(uint8_t* rdram, RegisterContext* ctx);
// a0 the record's controller blocks (+20); v0 = the address after them.
void save_pack_buttons(uint8_t* rdram, RegisterContext* ctx);
void save_unpack_buttons(uint8_t* rdram, RegisterContext* ctx);
// Applies the save buffer's record to the globals, the control pages and the sound screen.
void save_apply(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
