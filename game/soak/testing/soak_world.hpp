// The soak's world: the whole game on the synthetic cartridge, one scenario (a match, who plays it
// and what the pads press) run in a process of its own, its findings reported back to the test. The
// soak's suites (soak/soak_*_test.cpp) share it: the scenario's row, the pads' scripts, and the run.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "function_table.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/rdram.hpp"
#include "kiln/recomp.hpp"
#include "kiln/safe_file.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/recording_renderer.hpp"
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "controller/controller.hpp"
#include "controller/pak_saves.hpp"
#include "drawqueue/draw_queues.hpp"
#include "effects/bullet.hpp"
#include "effects/effect_spawn.hpp"
#include "effects/laser.hpp"
#include "effects/shots.hpp"
#include "game/routines.hpp"
#include "level_objects/near_views.hpp"
#include "mainloop/main_loop.hpp"
#include "match/level_tables.hpp"
#include "match/match_start.hpp"
#include "match/progress_code.hpp"
#include "match/tank_views.hpp"
#include "motion/motion.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/carried.hpp"
#include "objects/fallers.hpp"
#include "objects/object_pool.hpp"
#include "objects/pickups.hpp"
#include "objects/structure.hpp"
#include "objects/trains.hpp"
#include "objects/turret.hpp"
#include "pak/pak_file_system.hpp"
#include "pak/pak_image.hpp"
#include "pak/pak_replacements.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/log_capture.hpp"
#include "quasar/event_entries.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_task.hpp"
#include "quasar/threads.hpp"
#include "quasar/vi.hpp"
#include "rsp/n_aspMain.hpp"
#include "screens/calls.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/result_stats.hpp"
#include "screens/screens.hpp"
#include "screens/sequences.hpp"
#include "soak/cartridge_game.hpp"
#include "soak/list_reads.hpp"
#include "soak/soak_checks.hpp"
#include "sound/driver_access.hpp"
#include "sound/game_sound.hpp"
#include "sound/music.hpp"
#include "sound/sound_records.hpp"
#include "state/match_state.hpp"
#include "system/host_hooks.hpp"
#include "system/random.hpp"
#include "testing/cartridge.hpp"
#include "testing/interpreted_frame.hpp"
#include "testing/progress_code_fixture.hpp"
#include "testing/world_builders.hpp"
#include "timing/frame_timing.hpp"
#include "vehicles/vehicle_records.hpp"
#include "vehicles/vehicles.hpp"
#include "views/cameras.hpp"
#include "views/drawing.hpp"
#include "views/occlusion.hpp"
#include "world/world_records.hpp"

namespace game::soak {

namespace fs = std::filesystem;

// The harness that every whole-game run of the soak's shares, the scripted scenarios' and the random
// pads' alike.
//
// The soak's clock in place of the OS clock read from the first frame on: each pass of the main loop
// lasts `steps` thirtieths of a second of the game's clock, so that two runs take the same frame steps;
// the frame's timing reads it `work_us` later, after the frame's work. Set before the run starts.
struct ClockPace {
    const std::atomic<uint32_t>* frames = nullptr;
    uint32_t steps = 1;
    uint32_t work_us = 25'000;
};
void set_clock_pace(const ClockPace& pace);
// The OS clock read and the frame's timing as the soak's clock gives them, for the game's function table.
void frame_clock(uint8_t* rdram, RegisterContext* ctx);
void frame_timing_after_the_work(uint8_t* rdram, RegisterContext* ctx);
// The busy-wait yield's work for a run: `new_frame` on the main thread's first pass of each main-loop
// iteration, and on every other pass of its waits one retrace of the video interface, fired before the
// yield takes the messages in, so that a retrace comes as soon as the game is ready for it.
void yield_a_pass(uint8_t* rdram, uint32_t& last_top_frames, std::atomic<uint32_t>& main_waits,
                  void (*new_frame)(uint8_t* rdram));
// The audio microcode for the audio tasks; the graphics tasks go to the recording renderer.
kiln::RspUcodeFunction* audio_microcode(const OSTask& task);
// Whether a slot of the screen table holds the screen.
bool screen_open(const uint8_t* rdram, uint32_t screen);
// The first of the first `views` views whose camera's viewing matrix is no number, as a finding, or ""
// (such a view draws nothing of the world but its 2-D parts).
std::string unnumbered_view(const uint8_t* rdram, uint32_t views);

// The memory checks of every frame: the ranges no routine writes (every hundredth frame) and the
// bump heap; the first finding, or "".
std::string memory_finding(const uint8_t* rdram, uint32_t frame, const UnwrittenRanges& unwritten);
// The checks of a match's pools, once a match has set them up: the object pool, the cells' entities
// and the path nodes; the first finding, or "".
std::string pool_finding(const uint8_t* rdram);

constexpr const char* kGameId = "soak.game";
constexpr const char* kModGameId = "soak";

// Which frames a press counts: the run's, those of play (the match running), those of play but held
// only while the match runs (so that a press that opened the pause does not act on it), those of play
// but held only while the first player is not choosing its next vehicle (whose page the pad's left
// and right and the stick scroll, so that a choice never comes), those of the match out of play
// before its end, those of the pause now open, those of the front end once play began, or those of
// the result pages.
enum class Count {
    RunFrames,
    PlayFrames,
    OnlyInPlay,
    WhileDriving,
    PausedFrames,
    PauseMenuFrames,
    FrontEndFrames,
    ResultFrames
};
// A press held on one pad from one frame to another, with the stick's place (-1 to 1 each way).
struct Press {
    int port;
    uint32_t from, to;
    uint16_t buttons;
    float x = 0, y = 0;
    Count count = Count::RunFrames;
};
constexpr uint16_t kStart = 0x1000, kRight = 0x0100, kLeft = 0x0200, kA = 0x8000;
// The presses that lead from the title to the timed match, on the first pad: Start on the title,
// right six times and left once on the game-mode menu (to the timed match), A to start the match
// there. The match's opening pages end by themselves when their time is up.
const std::vector<Press> kToTheTimedMatch = {
    {0, 90, 94, kStart},   {0, 200, 204, kRight}, {0, 230, 234, kRight}, {0, 260, 264, kRight}, {0, 290, 294, kRight},
    {0, 320, 324, kRight}, {0, 350, 354, kRight}, {0, 380, 384, kLeft},  {0, 420, 424, kA},
};
// The same with A on the game-mode menu at frame `at`: the match starts that much later, with the
// random numbers the menu's frames leave.
inline std::vector<Press> to_the_timed_match_at(uint32_t at) {
    std::vector<Press> presses = kToTheTimedMatch;
    presses.back().from = at;
    presses.back().to = at + 4;
    return presses;
}

// The game-mode menu's settings, in the order its left and right step through them (the campaign is
// offered with fewer than three players): the rule set each starts is the match start's.
enum class MenuMode : uint32_t { Campaign = 1, Battle, Bases, Hunt, Carry, Duel, Timed, Tag };
// The presses that lead from the title to a mode's match on the first pad: Start on the title, right
// or left on the game-mode menu from the mode it opens on to `to`, A to start there. Until the front
// end's own pages choose the mode, the player count and the vehicles, this is the one path a
// scenario takes to its mode.
inline std::vector<Press> through_mode_menu(MenuMode to) {
    std::vector<Press> presses = {{0, 90, 94, kStart}};
    const auto steps = static_cast<int32_t>(to) - static_cast<int32_t>(testing::cartridge::kFirstMode);
    uint32_t at = 200;
    for (int32_t k = 0; k < std::abs(steps); ++k, at += 30)
        presses.push_back({0, at, at + 4, steps > 0 ? kRight : kLeft});
    presses.push_back({0, at + 10, at + 14, kA});
    return presses;
}

constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kL = 0x0020, kB = 0x4000;
// The presses that lead from the title to the timed match through the front end's pages, on the
// first pad: Start on the title; on the menu the timed match on the mode line as above, then down to
// the demo line and A to the demonstration sequence, after which Start on the title again. Up to the
// options line and A to the options page: right held raises the effects' volume, the music's goes
// up and back down, right and left step the three-way choice (the computers' help), A twice flips
// each switch (the pickups, the free ammunition) off and on again; down past SAVE to CONTROLS and A to
// the player's control page, where A and B on the first action press buttons to assign (the
// cartridge's one button, A, stays where it was), down to the preset's name, right, left, A and left
// step through the presets and back to the first, Z holds the page under a note that B takes away,
// and Start ends the page and the controls; down to ABOUT and A to the about page, A on its MORE line
// to the second page six times, leaving it by each of its five lines in turn (down to the next each
// time) and by B; down to CREDITS and THANKS, A and B on each; B back from the about page and B back
// to the menu. Down to the
// password line and A to the keypad: K and D typed and ENTER show the wrong code's message, Z erases
// them both, KD00 turns the keypad to custom vehicle codes and BRK makes one, and the page closes by
// itself; A there again and KD27 unlocks the fourth vehicle type; A there again, and the keypad types
// the cartridge's progress code, which takes the campaign to its position. Up to the player line, left
// and right (a second player only with a second pad) and A to the side screen. There the player's
// panel steps its option (right, left, right) and its side twice (down, right, right, left, right:
// from the third side to the first), and L
// with A passes the pad to the computers' panels in turn: the second port's stays the last opponent
// (right changes nothing), the third and the fourth join on the player's side and step to sides of
// their own; back on the player's panel A confirms. On the vehicle choice L with A passes the pad
// from page to page, where right and left step through the types (past the two locked ones, the
// unlocked one and round the end) and come back to the first, and back on the player's page A opens
// the level page, where right twice and left once move the cursor over the mode's levels and A
// starts the match.
inline std::vector<Press> join(std::vector<Press> first, const std::vector<Press>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A script of presses on a pad (the first unless given), one every 30 frames from frame 200 on: R, L,
// U, D for the pad's right, left, up and down, A, B and Z, S for Start, LA for L with A, - for none; a
// number after a press holds it that many frames (4 when none is given).
inline std::vector<Press> pad_script(std::string_view script, int port = 0) {
    std::vector<Press> presses;
    uint32_t f = 200;
    std::istringstream words{std::string(script)};
    for (std::string word; words >> word; f += 30) {
        const size_t digits = word.find_first_of("0123456789");
        const std::string name = word.substr(0, digits);
        const uint32_t held = digits == std::string::npos ? 4 : static_cast<uint32_t>(std::stoul(word.substr(digits)));
        const std::map<std::string, uint16_t> buttons = {{"R", kRight}, {"L", kLeft}, {"U", kUp},      {"D", kDown},
                                                         {"A", kA},     {"B", kB},    {"LA", kL | kA}, {"S", kStart},
                                                         {"Z", 0x2000}, {"-", 0}};
        const uint16_t b = buttons.at(name);
        if (b != 0) presses.push_back({port, f, f + held, b});
    }
    return presses;
}
// The keypad's moves (R, L, U, D) that take the focus from key `from` to the key of `c` (ENTER for
// '\n'), then A: a search over the keypad's own steps between its keys, the list's elements 3 to 36
// (three rows of 11, 10 and 11 keys, then ERASE and ENTER).
inline std::string keypad_moves(uint32_t& from, char c) {
    constexpr uint32_t kFirstKey = 3, kErase = 35, kEnter = 36;
    const std::string_view keys = testing::cartridge::kKeypadCharacters;
    auto label = [&](uint32_t k) {
        return k == kErase ? "ER" : k == kEnter ? "EN" : std::string(1, keys[k - kFirstKey]);
    };
    auto step = [&](uint32_t k, char move) -> uint32_t {
        const std::string l = label(k);
        const auto in = [&](std::string_view set) { return set.find(l[0]) != std::string_view::npos; };
        switch (move) {
            case 'D':
                return in("BCDFGHJKLM") ? k + 11 : in("NPQRSTVWXYZ") ? k + 10 : in(".0123456789") ? kEnter : k;
            case 'U':
                return in(".0123456789") ? k - 10 : l[0] == 'E' ? k - 8 : in("PQRSTVWXYZ") ? k - 11 : k;
            case 'L':
                return in("B0") ? k + 10 : l[0] == 'P' ? k + 9 : l == "ER" ? k + 1 : k - 1;
            default:
                return in("N+") ? k - 10 : l[0] == 'Z' ? k - 9 : l == "EN" ? k - 1 : k + 1;
        }
    };
    const uint32_t to = c == '\n' ? kEnter : kFirstKey + static_cast<uint32_t>(keys.find(c));
    std::map<uint32_t, std::string> way = {{from, ""}};
    std::vector<uint32_t> queue = {from};
    for (size_t i = 0; i < queue.size() && way.count(to) == 0; ++i)
        for (char move : std::string_view("RLUD")) {
            const uint32_t next = step(queue[i], move);
            if (way.count(next) != 0) continue;
            way[next] = way[queue[i]] + move + ' ';
            queue.push_back(next);
        }
    from = to;
    return way.at(to) + "A ";
}
// The keypad's moves that type the texts, each confirmed with ENTER, from key `at` on; Z (erase) where
// a text has a '-'.
inline std::string typed(uint32_t& at, std::initializer_list<std::string_view> texts) {
    std::string moves;
    for (std::string_view text : texts) {
        for (char c : text) moves += c == '-' ? std::string("Z ") : keypad_moves(at, c);
        moves += keypad_moves(at, '\n');
    }
    return moves;
}
// The menu and the demonstration; the title and the menu again, the options (the volumes, the
// switches, the choice); the password page (a wrong code, then the one that unlocks the fourth
// vehicle type; then the progress code) and the menu again; the panels (the player's,
// the second port's, the third's, the fourth's, the player's again); the vehicles (the player's page,
// past the unlocked type, the second's, the third's, the fourth's, the player's again); the level.
inline std::vector<Press> through_the_front_end() {
    // The keypad opens on its first key and then keeps the focus where it was left, on ENTER.
    uint32_t key = 3;
    const std::string first = typed(key, {"KD", "--KD00", "BRK"});
    const std::string second = typed(key, {"KD27"});
    const std::string third = typed(key, {testing::cartridge::kCodeOfTheStep});
    const std::string script =
        "R R R R R R L D D D A  - - - - - - - - - - - - S - - - U U A  R20 D R20 L8 D R L R D A A D A A  "
        "D D A  A B D D D D D D D D D R L A L Z B S -  D A  A A  A D A  A D A  A D A  A D A  A B  "
        "D A B D A B  B  B  "
        "D A " +
        first + " - - A " + second + " - - A " + third +
        " - -  U U U L R A  "
        "- R L R D R R L R LA  R LA  R D R R LA  R D R R R LA  A  "
        "- R R LA  R L LA  L R LA  LA  L L A  - R R L A";
    return join({{0, 90, 94, kStart}}, pad_script(script));
}
// Two players through the front end's pages, each at a pad of their own: Start on the title; the
// timed match on the menu's mode line, up to the player line and A to the side screen. There the
// first player holds the side screen under its note with Z while no panel is confirmed and B takes it
// away, A confirms the panel, B takes it back and A confirms it again; then the second player confirms
// theirs. On the vehicle choice the same, but on the pages' note A opens its notice and B leaves it
// before B takes the note away; then the second player chooses, and A on the level page starts the
// match.
inline std::vector<Press> two_through_the_front_end() {
    const std::string first = "R R R R R R L U A  - Z B A B A  - - -  Z A B B A B A  - - - A";
    const std::string second = "- - - - - - - - -  - - - - - -  A - -  - - - - - - -  A - - -";
    return join({{0, 90, 94, kStart}}, join(pad_script(first), pad_script(second, 1)));
}
// The frame after the last of the presses, from which the opening pages' banner is pressed on.
inline uint32_t after(const std::vector<Press>& presses) {
    uint32_t last = 0;
    for (const Press& p : presses) last = std::max(last, p.to);
    return last + 36;
}

constexpr uint16_t kZ = 0x2000, kCUp = 0x0008, kAllC = 0x000F, kR = 0x0010;
// A player's match at pad `port`: A now and then on the opening pages, whose banner waits for a press;
// then, counted in frames of play, full throttle ahead, a turn each way, the gun fired every few
// frames, C-up pressed twice, a pause opened and, two seconds into it, closed with Start, and the four
// C buttons held until the vehicle is lost, after which A chooses the next one. With `cameras` the
// camera's mount is toggled there and back with R and the view switched with L.
inline std::vector<Press> player_match(int port, uint32_t banner_from = 500, bool cameras = false) {
    constexpr Count kPlay = Count::PlayFrames;
    std::vector<Press> presses = {
        {port, 0, 1700, 0, 0, 1, kPlay},
        {port, 100, 160, 0, 1, 1, kPlay},
        {port, 300, 360, 0, -1, 1, kPlay},
        {port, 500, 504, kCUp, 0, 0, kPlay},
        {port, 520, 524, kCUp, 0, 0, kPlay},
        {port, 600, 600, kStart, 0, 0, kPlay},
        {port, 60, 61, kStart, 0, 0, Count::PausedFrames},
        {port, 800, 830, kAllC, 0, 0, kPlay},
        {port, 900, 903, kA, 0, 0, kPlay},
        {port, 960, 963, kA, 0, 0, kPlay},
    };
    if (cameras) {
        for (uint32_t f : {510u, 530u}) presses.push_back({port, f, f + 4, kR, 0, 0, kPlay});
        presses.push_back({port, 550, 554, kL, 0, 0, kPlay});
    }
    for (uint32_t f = banner_from; f < banner_from + 400; f += 40) presses.push_back({port, f, f + 3, kA});
    for (uint32_t f = 0; f < 1700; f += 25) presses.push_back({port, f, f + 2, kZ | kB, 0, 0, kPlay});
    return presses;
}

// The first pad on the pause menu, counted from its opening: down `downs` times from the resume item,
// then A on the way out it has come to.
inline std::vector<Press> pause_menu_choice(uint32_t downs) {
    std::vector<Press> presses;
    uint32_t f = 20;
    for (uint32_t k = 0; k < downs; ++k, f += 10) presses.push_back({0, f, f + 2, kDown, 0, 0, Count::PauseMenuFrames});
    presses.push_back({0, f + 10, f + 13, kA, 0, 0, Count::PauseMenuFrames});
    return presses;
}
// The first player's match that is left through its pause and played once more: A on the first
// opening pages, then full throttle and the gun fired every few frames from play's start on, Start at
// `pause_at` frames of play, A on the opening pages of the match that follows, and in that match the
// four C buttons held until the vehicle is lost, after which A chooses the next one.
inline std::vector<Press> match_left_from_its_pause(uint32_t pause_at) {
    constexpr Count kPlay = Count::OnlyInPlay;
    std::vector<Press> presses = {{0, 0, 4000, 0, 0, 1, kPlay},
                                  {0, pause_at, pause_at, kStart, 0, 0, kPlay},
                                  {0, 800, 830, kAllC, 0, 0, kPlay},
                                  {0, 900, 903, kA, 0, 0, kPlay},
                                  {0, 960, 963, kA, 0, 0, kPlay}};
    for (uint32_t f = 500; f < 900; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = 100; f < 1000; f += 40) presses.push_back({0, f, f + 3, kA, 0, 0, Count::PausedFrames});
    for (uint32_t f = 0; f < 4000; f += 25) presses.push_back({0, f, f + 2, kZ | kB, 0, 0, kPlay});
    return presses;
}
// A player who drives at full throttle, presses A every two seconds of play, and loses its vehicle
// to the four C buttons every 400 frames of play; on each choice of the next vehicle that follows it
// steps the ring twice, right or left by turns, as a user looking through the choice would, and the
// next A takes the type the ring has come to.
inline std::vector<Press> player_choosing_after_losses() {
    constexpr Count kPlay = Count::PlayFrames;
    std::vector<Press> presses = {{0, 0, 2400, 0, 0, 1, kPlay}};
    for (uint32_t f = 500; f < 900; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = 0; f < 2400; f += 60) presses.push_back({0, f, f + 3, kA, 0, 0, kPlay});
    for (uint32_t f = 200; f < 2400; f += 400) {
        presses.push_back({0, f, f + 30, kAllC, 0, 0, kPlay});
        const bool right = (f / 400) % 2 == 0;
        presses.push_back({0, f + 70, f + 74, right ? kRight : kLeft, 0, 0, kPlay});
        presses.push_back({0, f + 110, f + 114, right ? kRight : kLeft, 0, 0, kPlay});
    }
    return presses;
}
// The player of a match with its cameras (player_match) who holds the stick right through the first
// 240 frames of play instead of steering right from the 100th to the 160th: while it is held the
// vehicle choice that opens play keeps stepping its ring, so the player's view stays on the choice
// page, over the level, until the stick is let go.
inline std::vector<Press> player_looking_through_the_choice() {
    std::vector<Press> presses = player_match(0, 500, true);
    std::erase_if(presses, [](const Press& p) { return p.from == 100 && p.count == Count::PlayFrames; });
    presses.push_back({0, 0, 240, 0, 1, 1, Count::PlayFrames});
    return presses;
}
// The one player of level 4's match presses on the opening pages; in play it turns left on the spot
// for the first 20 frames, fires the gun once as it starts to, and stands there.
inline std::vector<Press> player_turning_once() {
    constexpr Count kPlay = Count::PlayFrames;
    std::vector<Press> presses = {{0, 0, 20, 0, -1, 0, kPlay}, {0, 0, 2, kZ | kB, 0, 0, kPlay}};
    for (uint32_t f = 500; f < 900; f += 40) presses.push_back({0, f, f + 3, kA});
    return presses;
}
// A on the result pages' heading once their counters have counted, which takes the match to the title.
const std::vector<Press> kLeaveTheResults = {{0, 100, 103, kA, 0, 0, Count::ResultFrames}};
// The password page's code that gives every vehicle all weapons, the players' the radar, typed from
// the menu's mode line after `to_mode` (the timed match's by default), which the match then starts
// from.
inline std::vector<Press> with_all_weapons(const std::string& to_mode = "R R R R R R L ") {
    uint32_t key = 3;
    const std::string script = to_mode + "D D A " + typed(key, {"KD03"}) + " - - U U A";
    return join({{0, 90, 94, kStart}}, pad_script(script));
}

// A player who fires the secondary weapons its charge button steps to: A on the opening pages from
// `banner_from` on, then, in play, full throttle with a turn each way now and then, the gun fired
// every few frames, and every 36 frames the charge's button (the pad's right) pressed alone, which
// steps to the next secondary weapon, held while the secondary weapon's (the pad's left) fires that
// one charged where it has the ammunition for it, and the secondary weapon's pressed again alone to
// fire it plain. The step comes before the charged shot: a charge that spends the last of a weapon's
// ammunition chooses the next weapon itself, which a step in the same frame would pass over unfired.
// The steps come closer than the 120 frame counts (40 frames of play) after which a step moves the
// tank's order list along, so that the cycle keeps the order it starts with. The presses that the
// vehicle choice would take for its scrolling hold off while the player chooses its next vehicle.
// The weapon the vehicle starts with is first fired plain, then charged as the charge's press steps
// on in the same frame.
inline std::vector<Press> player_firing_every_weapon(uint32_t banner_from) {
    constexpr Count kPlay = Count::PlayFrames;
    constexpr uint32_t kLength = 6000;
    constexpr Count kDriving = Count::WhileDriving;
    std::vector<Press> presses = {{0, 0, kLength, 0, 0, 1, kPlay}};
    for (uint32_t f = 150; f < kLength; f += 300) {
        presses.push_back({0, f, f + 50, 0, 1, 1, kDriving});
        presses.push_back({0, f + 150, f + 200, 0, -1, 1, kDriving});
    }
    for (uint32_t f = banner_from; f < banner_from + 400; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = 0; f < kLength; f += 25) presses.push_back({0, f, f + 2, kA, 0, 0, kPlay});
    presses.push_back({0, 6, 10, kLeft, 0, 0, kDriving});
    presses.push_back({0, 16, 20, kLeft | kRight, 0, 0, kDriving});
    for (uint32_t f = 30; f < kLength; f += 36) {
        presses.push_back({0, f, f + 2, kRight, 0, 0, kDriving});
        presses.push_back({0, f + 2, f + 6, kLeft | kRight, 0, 0, kDriving});
        presses.push_back({0, f + 18, f + 22, kLeft, 0, 0, kDriving});
    }
    return presses;
}

// A player who steps through every secondary weapon it holds and fires each one charged twice:
// every 30 frames the charge's button (the pad's right) pressed, which steps to the next weapon, and
// held while the secondary weapon's (the pad's left) is pressed twice, each a charged shot where the
// weapon has the ammunition for one (a plain one where it has not). A charge that spends the last of
// a weapon's ammunition makes the game choose the next weapon itself; the second press fires that one
// charged, where a plain press would spend the charge it needs. The steps come closer than the 40
// frames of play after which a step moves the tank's order list along, and soon enough that the cycle
// comes round to the weapons at its end before the player's vehicle is destroyed. Driving and the gun
// as `player_firing_every_weapon`.
inline std::vector<Press> player_charging_every_weapon(uint32_t banner_from) {
    constexpr Count kPlay = Count::PlayFrames;
    constexpr uint32_t kLength = 6000;
    constexpr Count kDriving = Count::WhileDriving;
    std::vector<Press> presses = {{0, 0, kLength, 0, 0, 1, kPlay}};
    for (uint32_t f = 150; f < kLength; f += 300) {
        presses.push_back({0, f, f + 50, 0, 1, 1, kDriving});
        presses.push_back({0, f + 150, f + 200, 0, -1, 1, kDriving});
    }
    for (uint32_t f = banner_from; f < banner_from + 400; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = 0; f < kLength; f += 25) presses.push_back({0, f, f + 2, kA, 0, 0, kPlay});
    for (uint32_t f = 30; f < kLength; f += 30) {
        presses.push_back({0, f, f + 26, kRight, 0, 0, kDriving});
        presses.push_back({0, f + 2, f + 4, kLeft, 0, 0, kDriving});
        presses.push_back({0, f + 16, f + 18, kLeft, 0, 0, kDriving});
    }
    return presses;
}

// A player who drives at full throttle ahead from the first frame of play, and once its vehicle has
// come to what stands ahead of it holds the secondary weapon's button (the pad's left) for 30 frames
// of every 40, a pause long enough that each hold starts a new burst. A press's stick is the pad's
// while it is held, so the holds keep the throttle on too; no A chooses a next vehicle.
inline std::vector<Press> player_holding_the_secondary(uint32_t banner_from) {
    constexpr Count kPlay = Count::PlayFrames;
    constexpr uint32_t kLength = 1700, kReach = 360;
    std::vector<Press> presses = {{0, 0, kLength, 0, 0, 1, kPlay}};
    for (uint32_t f = banner_from; f < banner_from + 400; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = kReach; f < kLength; f += 40) presses.push_back({0, f, f + 30, kLeft, 0, 1, Count::WhileDriving});
    return presses;
}

// Level 4's players at one step a frame, who drive to what their rows break instead of waiting for
// the fights to come to it.
//
// The presses counted in frames of play moved `frames` later, the others where they are: a script
// that starts once an opening one has played.
inline std::vector<Press> later_in_play(std::vector<Press> presses, uint32_t frames) {
    for (Press& p : presses)
        if (p.count != Count::RunFrames) {
            p.from += frames;
            p.to += frames;
        }
    return presses;
}
// The one player of level 4 from its start place in the north-east corner (row 3, column 0): A on
// the opening pages from frame 500 on; in play, full throttle with the stick turned left for the
// first 24 frames, which points its vehicle at the ring blast's northern drum (0, 900), then straight
// on to it with the gun fired every 10 frames; the drum blows up some 280 frames into play, and its
// ring takes the vehicle with it. The script's presses end with frame `kToTheDrum` of play. A press's
// stick is the pad's while it is held, and the banner's A comes on in the first frames of play: a
// script joined after this one would take the stick from it there.
constexpr uint32_t kToTheDrum = 300;
inline std::vector<Press> player_to_the_drum() {
    constexpr Count kPlay = Count::PlayFrames;
    std::vector<Press> presses;
    for (uint32_t f = 500; f < 900; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = 0; f < kToTheDrum; f += 10) presses.push_back({0, f, f + 2, kA | kZ, 0, 0, kPlay});
    presses.push_back({0, 0, 24, 0, -1, -1, kPlay});
    presses.push_back({0, 25, kToTheDrum, 0, 0, -1, kPlay});
    return presses;
}

// Level 6's one-step carry rows: the presses of through_mode_menu with A on the game-mode menu
// `later` frames later, so that the match starts with the random numbers those frames leave.
inline std::vector<Press> through_mode_menu_later(MenuMode to, uint32_t later) {
    std::vector<Press> presses = through_mode_menu(to);
    presses.back().from += later;
    presses.back().to += later;
    return presses;
}

// Level 5's press helpers for its matches at one step a frame, where a vehicle at full throttle
// crawls a third as far in the game's time as at three steps.
//
// The flame's player of `player_holding_the_secondary` at that pace: A only twice on the opening
// pages, whose banner the second press passes, since the main gun's shots that later presses would
// fire kick the crawling vehicle back further than it drives between them; the holds start once the
// vehicle has come to the wall, `reach` frames of play on, and go on until `length`.
inline std::vector<Press> player_holding_the_secondary_at_the_wall(uint32_t banner_from, uint32_t reach,
                                                                   uint32_t length) {
    std::vector<Press> presses = {{0, 0, length, 0, 0, 1, Count::PlayFrames}};
    for (uint32_t f = banner_from; f < banner_from + 80; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = reach; f < length; f += 40) presses.push_back({0, f, f + 30, kLeft, 0, 1, Count::WhileDriving});
    return presses;
}

// A player's presses in play made at three steps a frame, played at one: each press of play comes
// `factor` times as many frames of play on and lasts `factor` times as long (three times puts it at
// the game's time it had at three steps); the other presses stay as they are.
inline std::vector<Press> slowed(std::vector<Press> presses, uint32_t factor) {
    for (Press& p : presses)
        if (p.count == Count::PlayFrames || p.count == Count::OnlyInPlay || p.count == Count::WhileDriving) {
            p.from *= factor;
            p.to = p.to * factor + factor - 1;
        }
    return presses;
}

// Level 4's base modes at one step a frame. Its two bases belong to the start table's first two
// slots, whose sides are tanks 1 and 2: the one player's side (tank 0) owns none and has no home to
// take an object to, so these matches field a second player (tank 1), whose side owns the western
// base (-800, 3300). The game makes no object of some placement kinds in a match of two players or
// more (the classes 15, 24, 25 and 32 of level 4).
//
// A on the opening pages from frame 500 on, on both pads; port 0's vehicle then stands. The second
// player from its start place in the south-west corner (-2500, -2500), counted in frames of play:
// full throttle throughout, the stick left for the first 76 frames, which turns its vehicle about to
// the north; up the western way, over the two ramps, to y 2,500; left for 38 frames, to the east,
// along y 2,700 to 2,600, south of the tank on its rail at y 2,830; right for 38 frames at x -950,
// to the north at x -770, over the carry's free object at (-800, 2800) and into its base's southern
// side some 1,050 frames into play, where the object comes home. Its stick is let go with frame
// 1,400 of play.
inline std::vector<Press> second_player_carrying_home() {
    constexpr Count kPlay = Count::PlayFrames;
    std::vector<Press> presses;
    for (int port = 0; port < 2; ++port)
        for (uint32_t f = 500; f < 900; f += 40) presses.push_back({port, f, f + 3, kA});
    presses.push_back({1, 0, 76, 0, -1, -1, kPlay});
    presses.push_back({1, 77, 616, 0, 0, -1, kPlay});
    presses.push_back({1, 617, 654, 0, -1, -1, kPlay});
    presses.push_back({1, 655, 917, 0, 0, -1, kPlay});
    presses.push_back({1, 918, 955, 0, 1, -1, kPlay});
    presses.push_back({1, 956, 1400, 0, 0, -1, kPlay});
    return presses;
}

// The bases on level 4 at one step a frame, where no computer side brings the match to its end: the
// side that holds both objects at its bases wins, and an object on an intact base is out of reach,
// since the base's sides stop a vehicle; once shot down to its kept wreck the base is a surface that
// a vehicle drives onto, and over the object. A player at the third pad takes the place of the other
// base's side (tank 2): with a computer side there the second player's base is wrecked some 300
// frames into play, and tank 3's vehicles shoot the second player's at the other base.
//
// The presses of a pad, each held from its first frame of play to the next: the stick's place and
// the gun (A) fired every `fire` frames while it lasts (0: never). A vehicle at full throttle back
// (the stick pulled, y -1) keeps the speed the gun's kicks give it, which push it back; ahead it
// crawls.
struct Leg {
    uint32_t frames;
    float x, y;
    uint32_t fire = 0;
};
inline std::vector<Press> legs(int port, uint32_t from, std::initializer_list<Leg> list) {
    std::vector<Press> presses;
    for (const Leg& l : list) {
        presses.push_back({port, from, from + l.frames - 1, 0, l.x, l.y, Count::PlayFrames});
        for (uint32_t f = from; l.fire != 0 && f < from + l.frames; f += l.fire)
            presses.push_back({port, f, f + 2, kA, l.x, l.y, Count::PlayFrames});
        from += l.frames;
    }
    return presses;
}
// A on the opening pages from frame 500 on, on the first three pads, whose shots kick the second
// player's vehicle back into its speed. That vehicle from its start place in the south-west corner
// (-2500, -2500), counted in frames of play from frame 60: turned about and back up the western
// edge at x -2,950 to y 3,450; turned and back to the east along y 3,700, north of both bases, to
// x 800; there it stops, turns its gun to the south and shoots the other base (800, 3300) down to
// its wreck in some 70 frames; turned about, four shots kick it back to the south over the wreck
// and its object (some 1,830 frames into play); turned to the west with the object, along y 3,200
// into the eastern side of its own base (-800, 3300), where the object comes home some 2,110 frames
// into play and the side holds both. Its stick is let go with frame 2,164 of play.
inline std::vector<Press> second_player_taking_the_other_base() {
    std::vector<Press> presses;
    for (int port = 0; port < 3; ++port)
        for (uint32_t f = 500; f < 900; f += 40) presses.push_back({port, f, f + 3, kA});
    return join(presses, legs(1, 60,
                              {{74, -1, -1},
                               {683, 0, -1},
                               {37, -1, -1},
                               {700, 0, -1},
                               {15, 0, 0},
                               {35, 1, 1},
                               {100, 0, 1, 12},
                               {76, 1, 1},
                               {46, 0, -1, 15},
                               {39, -1, -1},
                               {300, 0, -1}}));
}

constexpr float kGroundTop = 10.0f;  // level 3's flat ground
constexpr float kRailHeight = 0.0f;  // every vehicle's when it is made

constexpr uint32_t kNoStep = ~0u;
// The calls of the routines that tell a scenario's camera toggles, its ways out of the pause and its
// takings back on the front end's pages: the camera's mount toggled, the view switched between a
// player's vehicles, the match restarted, the match left for the front end, a confirmed side panel
// and a chosen vehicle taken back; and of the view switches, those to the tank's rail-bound vehicle
// and those back to its first (a switch or the loss of the rail-bound vehicle); and the views'
// draws of a struck structure's flash.
constexpr const char* kCountedRoutines[] = {
    "camera_toggles",    "view_switches",    "restarts",         "quits", "panel_unlocks", "vehicle_unreadies",
    "to_second_vehicle", "to_first_vehicle", "structure_flashes"};

// One match the soak plays, in a process of its own: who sits at the pads, what they press, and what
// the match must show.
struct Scenario {
    std::string name;
    uint8_t players;  // sides at pads 1 to `players`, written over the cartridge's match settings;
                      // the other places hold computer sides
    uint32_t runs;    // side by side, each in a process; two must agree on every digest
    std::vector<Press> presses;
    uint32_t vehicles;  // the most in play at once, all of them on the ground
    uint32_t pickups;   // the most on the level at once
    double driven;      // the least distance they drive, all together
    // What the result pages show of the match's end: each tank's outcome and each team's scores
    // (`outcome` below); empty where a row leaves it unchecked.
    std::string outcome = {};
    // The sides of the match as the front end's pages leave them, when the scenario goes through
    // them: each port's kind, side and vehicle type (settings_text).
    std::string settings = {};
    uint32_t level = testing::cartridge::kLevel;  // written over the match settings' level
    float ground_top = kGroundTop;                // the height of its flat ground
    uint32_t mines = 7;                           // the mines it lays
    // On level 4, the object classes in play from the match's start: empty for those a timed match
    // keeps (kLevelObjectClasses).
    std::vector<uint32_t> level_classes = {};
    // The vehicle type (the tank type of the front end's choice) of each port's side, written over
    // the match settings' where it is not 0.
    std::array<uint32_t, 4> types = {};
    // A campaign's run ends in the play of this step of the campaign, not on the result pages.
    uint32_t end_step = kNoStep;
    // The players' vehicles carry the radar, with which their views mark the vehicles hit lately.
    bool radar = false;
    // A press on the result pages takes the match back to the title.
    bool leaves_results = false;
    // Two players go through the front end's pages, holding and taking back its choices.
    bool two_at_the_pages = false;
    // The secondary weapons the first player fires, plain and charged, and the classes of what they
    // make, which reach their pools and end.
    struct Arms {
        std::vector<uint32_t> weapons, charged, classes;
    };
    Arms player_arms = {};
    // The level objects' rarer routines (kObjectEventRoutines) the match reaches.
    std::vector<std::string> reached = {};
    // The most turrets in play at once, where the match puts turrets down: 0 leaves it unchecked.
    uint32_t most_turrets = 0;
    // The calls of the counted routines (kCountedRoutines) the presses lead to, in their order.
    std::array<uint32_t, std::size(kCountedRoutines)> routines = {};
    // Or, once it has been on the result pages or has played a sequence, back on the title.
    bool end_on_title = false;
    // The first player's choices of its next vehicle in play that end with a vehicle: 0 leaves it
    // unchecked.
    uint32_t choices = 0;
    // The first pad holds a Rumble Pak.
    bool rumble_pak = false;
    // The game's steps of a thirtieth of a second in each frame of the run (the soak's clock).
    uint32_t steps = 1;
    // The match's limit (the kills or the objects held that end it, the thirtieths of a second of the
    // timed match, or those a carried object is kept home for), written over the one the match's start
    // set: at one step a frame each thirtieth is a frame the soak runs, so a row that needs less of the
    // game than the mode's whole plays less of it. -1 keeps the game's.
    int32_t limit = -1;
    // The microseconds of the host's work in each pass of the main loop before the frame's timing reads
    // the clock: a console frame's fortieth of a second, or the little a PC's host takes.
    uint32_t work_us = 25'000;
    // The turrets and the vehicles about them keep a shot (kShotClass) in flight from the first fight to
    // the match's end, so its pool need not empty.
    bool shots_to_the_end = false;
    // The special weapons the computer sides fire besides the main gun, the laser and the ricochet
    // bullets, and the classes of what they make, which reach their pools and end.
    Arms computer_arms = {};
    // Other counts of the run that the match comes to (not 0).
    std::vector<std::string> come_to = {};
};
extern const Scenario* scenario;
// gtest names a failing scenario by this.
inline void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

constexpr uint32_t kResultFrames = 150;
constexpr uint32_t kTitleFramesAfterResults = 30;
constexpr uint32_t kHudViews = 4;
constexpr uint32_t kAiStates = 31;
constexpr const char* kOcclusionRoutines[] = {"occluders_inserted", "spans_projected", "spans_inserted",
                                              "spans_tested"};
// Those every fight of the cartridge's match starts: the shot, the impact's sequence, sparks and
// light, a destruction's fire, smoke, sparks' emitter, flash, ring and the views' tint, and the pieces
// a destroyed vehicle's model flies apart into.
constexpr uint32_t kFightClasses[] = {37, 52, 43, 54, 53, 55, 56, 51, 23, 46, 64};
constexpr uint32_t kShotClass = 37;

// Fewer frames than this end the run before its match has been played.
constexpr uint32_t kLeastFrames = 1000;

// The cap of each run's frames (HM_SOAK_FRAMES, else 30,000); the match's end and its result pages
// come well before it.
uint32_t soak_frames();
// One run of `scenario` in a process of its own, its report on the child's output.
platform::testing::StartedChild soak_run(const fs::path& app, uint32_t frame_limit);
// One run of a scenario with the whole check of its process's end, its report.
std::map<std::string, std::string> campaign_run(const Scenario& s);
using platform::testing::reported_values;

// The save file whose first Controller Pak image (<name>_pak1.mpk beside it) is in the first pad;
// empty: no pad holds a pak.
extern fs::path pak_save_file;
extern bool pak_in_pad;  // false: the first pad holds no accessory at all

}  // namespace game::soak
