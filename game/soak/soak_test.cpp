// The whole game on the synthetic cartridge, one scenario (a match, who plays it and what the pads
// press) per test and each run in a process of its own: the runtime's game start loads the
// cartridge's code section and calls the entry; every routine of the game runs as written on the
// emulated OS. Stand-ins only where no part of the game exists: the renderer (a recording render
// context that reports every graphics task done), the controllers (the scenario's pad script), the
// audio output (samples are dropped), and from the first frame on the OS clock read (the soak's frame
// clock, so that two runs take the same steps). The runs are unpaced: the main thread's waits step
// the video interface, so a run takes the time its frames cost.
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

namespace game {
namespace {

namespace fs = std::filesystem;
using quasar::test::RecordingRenderer;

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
std::vector<Press> to_the_timed_match_at(uint32_t at) {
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
std::vector<Press> through_mode_menu(MenuMode to) {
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
std::vector<Press> join(std::vector<Press> first, const std::vector<Press>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A script of presses on a pad (the first unless given), one every 30 frames from frame 200 on: R, L,
// U, D for the pad's right, left, up and down, A, B and Z, S for Start, LA for L with A, - for none; a
// number after a press holds it that many frames (4 when none is given).
std::vector<Press> pad_script(std::string_view script, int port = 0) {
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
std::string keypad_moves(uint32_t& from, char c) {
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
std::string typed(uint32_t& at, std::initializer_list<std::string_view> texts) {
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
std::vector<Press> through_the_front_end() {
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
std::vector<Press> two_through_the_front_end() {
    const std::string first = "R R R R R R L U A  - Z B A B A  - - -  Z A B B A B A  - - - A";
    const std::string second = "- - - - - - - - -  - - - - - -  A - -  - - - - - - -  A - - -";
    return join({{0, 90, 94, kStart}}, join(pad_script(first), pad_script(second, 1)));
}
// The frame after the last of the presses, from which the opening pages' banner is pressed on.
uint32_t after(const std::vector<Press>& presses) {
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
std::vector<Press> player_match(int port, uint32_t banner_from = 500, bool cameras = false) {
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
std::vector<Press> pause_menu_choice(uint32_t downs) {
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
std::vector<Press> match_left_from_its_pause(uint32_t pause_at) {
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
std::vector<Press> player_choosing_after_losses() {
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
std::vector<Press> player_looking_through_the_choice() {
    std::vector<Press> presses = player_match(0, 500, true);
    std::erase_if(presses, [](const Press& p) { return p.from == 100 && p.count == Count::PlayFrames; });
    presses.push_back({0, 0, 240, 0, 1, 1, Count::PlayFrames});
    return presses;
}
// The one player of level 4's match presses on the opening pages; in play it turns left on the spot
// for the first 20 frames, fires the gun once as it starts to, and stands there.
std::vector<Press> player_turning_once() {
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
std::vector<Press> with_all_weapons(const std::string& to_mode = "R R R R R R L ") {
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
std::vector<Press> player_firing_every_weapon(uint32_t banner_from) {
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
std::vector<Press> player_charging_every_weapon(uint32_t banner_from) {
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
std::vector<Press> player_holding_the_secondary(uint32_t banner_from) {
    constexpr Count kPlay = Count::PlayFrames;
    constexpr uint32_t kLength = 1700, kReach = 360;
    std::vector<Press> presses = {{0, 0, kLength, 0, 0, 1, kPlay}};
    for (uint32_t f = banner_from; f < banner_from + 400; f += 40) presses.push_back({0, f, f + 3, kA});
    for (uint32_t f = kReach; f < kLength; f += 40) presses.push_back({0, f, f + 30, kLeft, 0, 1, Count::WhileDriving});
    return presses;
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
};
const Scenario* scenario = nullptr;
// gtest names a failing scenario by this.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// One run's settings and findings; written on the main thread, read after the run.
struct Run {
    uint32_t frame_limit = 0;
    std::vector<uint32_t> digest_frames;
    std::vector<std::pair<uint32_t, uint64_t>> digests;  // frame, XXH3 of the 8 MB of RDRAM
    std::string fault;                                   // the first check that failed, with its frame
    uint32_t checks = 0;                                 // frames whose pools were checked
    uint32_t playing = 0;                                // frames in play, the match running
    uint32_t first_play = 0;                             // the frame play began
    uint32_t paused = 0;                                 // frames of the match out of play before its end
    uint32_t pause_menu = 0;                             // frames of the pause now open
    uint32_t front_end = 0;                              // frames of the front end once play began
    uint32_t title_after_results = 0;                    // frames of the front end once the results showed
    uint32_t counted = 0;                      // bit p: player p's page counted its counters A, B and C to their values
    uint32_t results = 0;                      // frames on the result pages
    uint32_t first_results = 0;                // the frame they opened
    uint32_t vehicles = 0;                     // the most vehicles in play at once
    double driven = 0;                         // the distance they drove, all together
    double rail_driven = 0;                    // of which the vehicles bound to a rail
    uint32_t pickups = 0;                      // the most pickups on the level at once
    uint32_t mines = 0;                        // the most mines laid at once
    uint32_t block_waypoints = 0;              // the most path waypoints along the level's blocks
    uint32_t grounded = 0;                     // the most vehicles at once resting on the ground
    float highest = -1e9f, lowest = 1e9f;      // the most a vehicle off a rail stood above and below its ground
    uint32_t sloped = 0;                       // the most vehicles at once tilted by the ground
    uint32_t throttle_without_ground = 0;      // the switch that lets vehicles drive in the air
    uint32_t result_pages = 0;                 // bit p: player p's result page was shown
    std::string outcome;                       // the match's end, as the result pages open
    std::vector<double> driven_by_thousand;    // the distance driven in each thousand frames of play
    uint32_t hp_falls = 0;                     // a vehicle's hit points fell, frame by frame
    uint32_t side_changes = 0;                 // a vehicle went over to another team, keeping its object
    uint32_t turrets_taken = 0;                // the most turrets at once owned by another tank than at first
    uint32_t wrecks = 0;                       // the most wrecks at once
    std::map<uint32_t, uint32_t> effect_most;  // by class: the most objects at once in play
    std::map<uint32_t, bool> effect_emptied;   //   whether its objects, once there, all ended
    std::string kills;                         // each tank's kill count on the result pages, "tank:kills " by tank
    std::string kills_counted;                 // the same from the destructions counted
    std::string title_frame, menu_frame;
    testing::InterpretedFrame play_frame;             // a frame well into play, the views and the HUD drawn
    std::string blocks;                               // the interpreter's account of two frames
    uint32_t music_tempo = 0;                         // the most beats a minute a piece of music set
    std::array<uint32_t, kObjClasses> class_most{};   // the most objects of each class at once in play
    std::array<uint32_t, kObjClasses> class_least{};  // and the fewest, from play's first frame on
    float train_least = 1e9f, train_most = -1e9f;     // where the first train stood on its rail
    uint32_t broken = 0;                              // the most breakable objects broken at once
    uint32_t toppled = 0;                             // the most toppling objects tilted or gone at once
    uint32_t struck = 0;                              // the most structures struck down or gone at once
    uint32_t structure_state = 0;                     // the furthest a structure's collapse went
    bool ended = false;                               // the run's last frame was checked and the quit asked for
    std::string settings;                             // at the first frame of play
    uint32_t kinds = 0;                               // bit k: an element of kind k was on a drawn screen
    uint32_t sequence = 0;                            // frames of a scripted sequence
    uint64_t script_types = 0;                        // bit t: a script of type t ran in it
    uint64_t script_things = 0;                       // bit t: a script of type t held its thing
    std::set<uint32_t> sequence_blocks;               // the ROM starts of the sequences played
    uint32_t title_after_sequence = 0;                // the frame the title opened after a sequence
    uint32_t choice = 0;                              // frames with the vehicle choice open
    std::string choice_frame;                         // its frame once its pages have shown both their views
    std::string progress_code;                        // the code the result pages showed as they opened
    uint32_t first_step = kNoStep;                    // the campaign's step at the first frame of play
    uint32_t step_play = 0;                           // frames of play in the campaign's step of now
    uint32_t step = kNoStep;                          //   which that is
    bool step_record_current = false;                 //   and whether its record is the match's
    std::string menu_settings, last_settings;         // on the menu before any page, and at the run's end
    std::string pak_messages;                         // each Controller Pak page's message as it opened, " | " apart
    bool pak_page_open = false;
    uint32_t control_page = 0;         // frames with the first port's control page open
    uint32_t held_note = 0;            // frames with the control pages held under their note
    uint32_t about = 0, more = 0;      // frames with the about page and its second page open
    uint32_t more_opened = 0;          // times the second page opened
    uint32_t credits = 0, thanks = 0;  // frames with the about page's two notes open
    uint32_t notice = 0;               // frames with the notice over the vehicles' note open
    uint32_t sides_held = 0;           // frames with the side screen held under its note
    uint32_t vehicles_held = 0;        // frames with the vehicle choice held under its note
    uint32_t choices = 0;              // the first player's vehicle choices in play that ended
    bool more_open = false;
    std::string ends;           // each end's outcome, as its result pages open
    uint32_t most_retries = 0;  // the most retries of a mission counted in play
    float player_factor = 0;    // the largest first vehicle factor of the first player
    uint32_t title_again = 0;   // the frame the title opened after result pages
    bool on_results = false;
    uint32_t mission_pages = 0;  // bit 0: the one player's mission pages opened, bit 1: the two players'
    int32_t rumble_port = -1;    // the first player's port with a rumble motor, as start-up found it
    // On the mission figures' pages: bits 0-5 the counters A, B and C of the first two players
    // arrived, 6 the bar may start, 7 it finished, 8 the bonus line hid; and the most bar icons drawn.
    uint32_t figures = 0;
    uint32_t bar_icons = 0;
};
Run run_state;
std::atomic<uint32_t> frames{0};
// The main thread's turns in the game's busy waits, and the renderer's stand-in that reads each task.
std::atomic<uint32_t> main_waits{0};
soak::list_reads::SlowRenderer list_reader;
uint32_t last_top_frames = ~0u;
soak::UnwrittenRanges unwritten;
constexpr uint32_t kTitleFrame = 60, kMenuFrame = 180;
constexpr uint32_t kChoiceFrame = 200;
constexpr uint32_t kPlaySubmode = 3, kPauseSubmode = 5, kResultsSubmode = 6, kOpeningSubmode = 7;
// A scripted sequence plays in the match mode of its own, its scripts in a table of slots (a cursor,
// the thing, the timer, the u16 type at +0xC).
constexpr uint32_t kSequenceMode = 10;
constexpr uint32_t kLevelEntryIndex = 0x8011DC54;   // u16, the level page's
constexpr uint32_t kPakMessageField = 0x8011F834;   // the pak pages' message text
constexpr uint32_t kControlPagesHeld = 0x8011A5C8;  // the note the control pages are held under
constexpr uint32_t kAboutPage = 0x8011FE9C, kAboutMorePage = 0x8011FFB4;
constexpr uint32_t kAboutCredits = 0x801194BC, kAboutThanks = 0x80118AAC, kNotice = 0x8011A898;
constexpr uint32_t kSidesHeld = 0x8011D3EC, kVehiclesHeld = 0x8011C33C;  // the notes the two pages are held under
constexpr uint32_t kScriptSlotTable = 0x803A66C0, kScriptSlots = 50;
constexpr uint32_t kRdramBytes = 8u << 20;
constexpr uint32_t kResultFrames = 150;
constexpr uint32_t kTitleFramesAfterResults = 30;
constexpr uint32_t kPlayFrameRead = 40;  // early in play, the players near their start places

uint8_t* rdram_base = nullptr;
std::string interpret(uint32_t list) { return game::testing::interpret_frame_list(rdram_base, list); }
uint32_t last_task_list() {
    const auto lists = RecordingRenderer::calls_of(quasar::test::RendererCall::Kind::display_list);
    return lists.empty() ? 0 : lists.back().task.words[OSTask::kDataPtr / 4];
}
// The frames the last graphics task drew, read through the interpreter; the game is at the top of
// its main loop, so that task's lists are complete and not yet reused.
std::string last_frame() {
    const auto lists = RecordingRenderer::calls_of(quasar::test::RendererCall::Kind::display_list);
    return lists.empty() ? "no task" : interpret(lists.back().task.words[OSTask::kDataPtr / 4]);
}

// What follows the host's clock rather than the game's frames: the audio thread's records and the
// driver memory it works in (it runs at the audio interface's pace), the audio task's time stamps,
// the game scheduler's counts of retraces and tasks and its stack, the framebuffer each frame drew
// into (the one the retraces had freed), the queues of the clock's ticks, the main thread's stack
// (whose dead slots keep the messages it last waited for, in the order the clock delivered them), and
// the UI's clock. The digest leaves them out.
constexpr soak::Range kClockDriven[] = {
    {0x80126870, 0x80126874, "the audio output pending"},
    {0x801293E0, 0x801294B4, "the video state, whose slots and tasks name the framebuffers the retraces freed"},
    {0x80157E80, 0x80158080, "the top-level display lists, which name those framebuffers"},
    {0x801B4540, 0x801F3198, "the music state, the audio heaps and the sound driver's memory"},
    {0x80216D98, 0x80216DB0, "the music frame queue"},
    {0x80219250, 0x80219258, "the match's play time, taken from the OS clock"},
    {0x8021945C, 0x80219460, "the match clock in thirtieths of a second of the OS clock"},
    {0x80219478, 0x80219488, "the previous frame's time and the play time's base"},
    {0x8021948C, 0x80219490, "the frames counted in the last second of the clock"},
    {0x80114868, 0x8011486C, "the frames counted in this second of the clock"},
    {0x80217030, 0x80217050, "the controller thread's tick queue"},
    {0x8021B5E0, 0x8021B9E0, "the main thread's stack"},
    {0x80222930, 0x80224B40, "the game scheduler and its stack"},
    {0x803A5938, 0x803A5940, "the UI clock"},
    {0x803AD960, 0x803ADCA0, "the sound driver's and the audio manager's records"},
};
constexpr uint32_t kFixedSeed = 0x13579BDF;

// What the game's own routines did, counted on their way in: the draws each view queued (the fifth
// head takes what no view draws) and the positional sounds that played. Game threads run one at a
// time, the main thread reads the counts after the run.
constexpr uint32_t kViewHeads = 5;
std::array<std::atomic<uint32_t>, kViewHeads> view_draws{};
std::atomic<uint32_t> positional_sounds{0};
std::atomic<uint32_t> music_pieces{0};  // bit n: the game asked for piece n (below 32)
// And of them the draws of the vehicle parts drawn near the views, known by their set-up lists.
std::atomic<uint32_t> near_part_draws{0};
bool near_part_setup(const uint8_t* rdram, uint32_t setup) {
    if (setup == 0) return false;
    for (uint32_t k = 0; k < 4; ++k)
        if (setup == kiln::read32(rdram, game::near_views::kSetupWords + 4 * k)) return true;
    return false;
}
void counted_model_queue_add(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t view = kiln::stack_arg_u32(rdram, ctx, 7);
    const bool near_part = near_part_setup(rdram, kiln::arg_u32(ctx, 2));
    model_queue_add(rdram, ctx);
    if (static_cast<int32_t>(ctx->r2) >= 0 && view < kViewHeads) {
        ++view_draws[view];
        if (near_part) ++near_part_draws;
    }
}
// The fight, counted the same way: the shots fired, the shots' hits on vehicles, the vehicles
// destroyed (those still in play when their destruction begins), and of them those an enemy
// destroyed, by destroyer; the vehicles the sides made in play; the effects started and the rumbles
// asked for.
std::atomic<uint32_t> shots_fired{0}, vehicle_hits{0}, destroyed{0}, vehicles_made{0}, effects_started{0}, rumbles{0};
std::array<std::atomic<uint32_t>, 16> kills_by_tank{};
std::atomic<bool> in_play{false};
std::atomic<bool> first_choosing{false};  // the first player's tank has its vehicle choice open
void counted_class37_spawn(uint8_t* rdram, RegisterContext* ctx) {
    ++shots_fired;
    class37_spawn(rdram, ctx);
}
// The weapons the vehicles fire, by weapon number (the main gun is 1), those the players' vehicles
// fire and those they fire charged (the mode of a charge held with the secondary weapon's button),
// and the laser beams traced and the ricochet bullets thrown, as their routines are entered.
constexpr uint32_t kWeapons = 18;
constexpr uint32_t kChargedMode = 3;
std::array<std::atomic<uint32_t>, kWeapons> weapon_fires{}, player_fires{}, charged_fires{};
std::atomic<uint32_t> beams_traced{0}, bullets_thrown{0};
void counted_weapon_dispatch(uint8_t* rdram, RegisterContext* ctx) {
    if (const uint32_t w = kiln::arg_u32(ctx, 1); w < kWeapons) {
        ++weapon_fires[w];
        if ((kiln::read32(rdram, kiln::arg_u32(ctx, 0) + veh::kFlags) & vflag::kPad) != 0) {
            ++player_fires[w];
            if ((kiln::arg_u32(ctx, 2) & 0xFF) == kChargedMode) ++charged_fires[w];
        }
    }
    func_8008C5D8(rdram, ctx);
}
void counted_weapon_fire(uint8_t* rdram, RegisterContext* ctx) {
    ++beams_traced;
    weapon_fire(rdram, ctx);
}
void counted_class38_spawn(uint8_t* rdram, RegisterContext* ctx) {
    ++bullets_thrown;
    class38_spawn(rdram, ctx);
}
void counted_vehicle_hit_response(uint8_t* rdram, RegisterContext* ctx) {
    ++vehicle_hits;
    vehicle_hit_response(rdram, ctx);
}
void counted_object_destroy_effects(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t destroyer = kiln::arg_u32(ctx, 1);
    // The match's destructions: a scripted sequence's (the menu's demonstration plays one before the
    // match) are none of the match's, whose setup starts each tank's kills from 0.
    if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) != 0 &&
        kiln::read32(rdram, kGameModeSetting) != kSequenceMode) {
        ++destroyed;
        // The kill the game counts: a destroyer of another team.
        const uint32_t team = kiln::read32(rdram, kiln::read32(rdram, v + veh::kTank) + tank::kTeam);
        if (destroyer < kills_by_tank.size() && kiln::read32(rdram, tank_at(destroyer) + tank::kTeam) != team)
            ++kills_by_tank[destroyer];
    }
    object_destroy_effects(rdram, ctx);
}
// The blasts that reached a vehicle, by what they did to its motion: those that changed its speed,
// heading or spin (a push), and those that lifted or dropped a corner (a tilt).
std::atomic<uint32_t> blasts_pushed{0}, blasts_tilted{0};
void counted_vehicle_blast_event(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    auto words = [&](uint32_t from, uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; v != 0 && i < n; ++i) w.push_back(kiln::read32(rdram, from + 4 * i));
        return w;
    };
    const std::vector<uint32_t> motion = words(v + veh::kMover + motion::kDirX, 3);
    const std::vector<uint32_t> spin = words(v + veh::kMover + motion::kSpin, 1);
    const std::vector<uint32_t> lift = words(v + veh::kCornerLift, 4);
    vehicle_blast_event(rdram, ctx);
    if (motion != words(v + veh::kMover + motion::kDirX, 3) || spin != words(v + veh::kMover + motion::kSpin, 1))
        ++blasts_pushed;
    if (lift != words(v + veh::kCornerLift, 4)) ++blasts_tilted;
}
// The items vehicles collected from pickups (a vehicle's first items come without an announcement),
// by item, and how many of them the players' vehicles collected.
constexpr uint32_t kItems = 20;
std::array<std::atomic<uint32_t>, kItems> items_collected{};
std::atomic<uint32_t> player_items{0};
void counted_item_give(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t item = kiln::arg_u32(ctx, 1);
    if (item < kItems && (kiln::arg_u32(ctx, 2) & 0xFFFF) != 0) {
        ++items_collected[item];
        if ((kiln::read32(rdram, kiln::arg_u32(ctx, 0) + veh::kFlags) & vflag::kPad) != 0) ++player_items;
    }
    func_8008ECB4(rdram, ctx);
}
// The objects that vehicles took up, and those that came home to a base (delivered, or sent back
// after lying on the ground).
std::atomic<uint32_t> objects_taken{0}, objects_home{0};
void counted_class7_pickup(uint8_t* rdram, RegisterContext* ctx) {
    ++objects_taken;
    class7_pickup(rdram, ctx);
}
void counted_class7_return_home(uint8_t* rdram, RegisterContext* ctx) {
    ++objects_home;
    class7_return_home(rdram, ctx);
}
void counted_class4_spawn(uint8_t* rdram, RegisterContext* ctx) {
    if (in_play) ++vehicles_made;
    class4_spawn(rdram, ctx);
}
void counted_effect_spawn(uint8_t* rdram, RegisterContext* ctx) {
    ++effects_started;
    effect_spawn(rdram, ctx);
}
// The frames vehicles waited out of play on their way through a destination box, and the times one
// came back into play at the box's destination.
std::atomic<uint32_t> passage_steps{0}, passages{0};
void counted_vehicle_reentry_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    ++passage_steps;
    vehicle_reentry_step(rdram, ctx);
    if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kReentered) != 0) ++passages;
}
// The Rumble Pak a scenario puts in the first pad: the host's pak answers the game's pak
// initialisation for it as the console's answers for a Rumble Pak, and the OS's motor routines pass
// the motor's starts and stops on to the host's input device (the program rumbles the pad's device
// there), for which the soak's recorder below stands in. Recorded: the motor's later initialisations
// (the first comes at start-up, before the soak's counters are in place), its starts and stops, the
// starts with no rumble left to run, the requests that found the motor idle, and whether it is on.
std::atomic<uint32_t> motor_inits{0}, motor_starts{0}, motor_stops{0}, unasked_starts{0}, idle_requests{0};
std::atomic<uint32_t> first_request{0}, first_start{0}, motor_other_ports{0};
std::atomic<bool> motor_on{false};
void counted_rumble_request(uint8_t* rdram, RegisterContext* ctx) {
    ++rumbles;
    const int32_t port = kiln::reads32(rdram, kRumblePortOfPlayer + 4 * kiln::arg_u32(ctx, 0));
    if (port >= 0 && port < 4) {
        if (first_request == 0) first_request = frames.load();
        if (kiln::reads32(rdram, kRumbleRemaining + 4 * static_cast<uint32_t>(port)) == 0 && kiln::arg_s32(ctx, 1) > 1)
            ++idle_requests;
    }
    rumble_request(rdram, ctx);
}
void counted_motor_init(uint8_t* rdram, RegisterContext* ctx) {
    ++motor_inits;
    osMotorInit_kiln(rdram, ctx);
}
void recorded_motor(int port, bool on) {
    if (port != 0) ++motor_other_ports;
    if (on) {
        ++motor_starts;
        if (first_start == 0) first_start = frames.load();
        if (rdram_base != nullptr && kiln::reads32(rdram_base, kRumbleRemaining + 4 * static_cast<uint32_t>(port)) <= 0)
            ++unasked_starts;
    } else {
        ++motor_stops;
    }
    motor_on = on;
}
void counted_music_play(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t piece = kiln::arg_u32(ctx, 0);
    if (piece < 32) music_pieces |= 1u << piece;
    music_play(rdram, ctx);
}
// Each view's HUD as its elements' routines draw it: the markers drawn over its picture, the
// status panel drawn and the bar updated, by the view the screen stands for.
constexpr uint32_t kHudViews = 4;
std::array<std::atomic<uint32_t>, kHudViews> markers_drawn{}, status_draws{}, bar_updates{};
void counted_hud_markers_draw(uint8_t* rdram, RegisterContext* ctx) {
    if (const uint32_t v = screens::view_of_screen(rdram, kiln::arg_u32(ctx, 1)); v < kHudViews)
        markers_drawn[v] += kiln::read8(rdram, match_ui::kMarkerCounts + v);
    hud_markers_draw(rdram, ctx);
}
void counted_hud_status_draw(uint8_t* rdram, RegisterContext* ctx) {
    if (const uint32_t v = screens::view_of_screen(rdram, kiln::arg_u32(ctx, 1)); v < kHudViews) ++status_draws[v];
    hud_status_draw(rdram, ctx);
}
void counted_hud_bar_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bar = kiln::read32(rdram, kiln::arg_u32(ctx, 1) + 8);
    if (const uint32_t p = (bar - match_ui::kBars) / 12; p < kHudViews) ++bar_updates[p];
    hud_bar_update(rdram, ctx);
}
// The computer drivers' states: how often each was entered and left, whichever way the game changes
// it (a state's own set-up, a detour's start, a drive-out, the release of the vehicle).
constexpr uint32_t kAiStates = 31;
std::array<std::atomic<uint32_t>, kAiStates> states_entered{}, states_left{};
void count_state_change(uint32_t from, uint32_t to) {
    if (from == to) return;
    if (from < kAiStates) ++states_left[from];
    if (to < kAiStates) ++states_entered[to];
}
uint32_t ai_state_of(const uint8_t* rdram, uint32_t v) { return kiln::read32(rdram, v + veh::kAiState); }
void counted_state_enter(uint8_t* rdram, RegisterContext* ctx) {
    count_state_change(ai_state_of(rdram, kiln::arg_u32(ctx, 0)), kiln::arg_u32(ctx, 1));
    ai::func_80086208(rdram, ctx);
}
void counted_detour_start(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kDetour = 24;
    const uint32_t v = kiln::arg_u32(ctx, 0);
    const uint32_t before = ai_state_of(rdram, v);
    ai::detour_start(rdram, ctx);
    // Leaving a detour goes through the state set-up, counted there.
    if (ai_state_of(rdram, v) == kDetour) count_state_change(before, kDetour);
}
void counted_exit_enter(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kDriveOut = 25;
    count_state_change(ai_state_of(rdram, kiln::arg_u32(ctx, 0)), kDriveOut);
    ai::ai_enter_exit(rdram, ctx);
}
void counted_vehicle_release(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = kiln::arg_u32(ctx, 0);
    if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) != 0 && ai_state_of(rdram, v) < kAiStates)
        ++states_left[ai_state_of(rdram, v)];
    vehicle_release(rdram, ctx);
}
void counted_sfx_play_at(uint8_t* rdram, RegisterContext* ctx) {
    sfx_play_at(rdram, ctx);
    const auto handle = static_cast<int32_t>(ctx->r2);
    if (handle != -1 && handle != 0) ++positional_sounds;
}

// The calls of those routines, counted on their way in.
std::array<std::atomic<uint32_t>, std::size(kCountedRoutines)> routine_calls{};
template <size_t N, void (*Routine)(uint8_t*, RegisterContext*)>
void counted(uint8_t* rdram, RegisterContext* ctx) {
    ++routine_calls[N];
    Routine(rdram, ctx);
}

// The views' routines that run only where a level's pieces hide others: the occluders' rectangles
// written into the views' columns, their edges projected and written, and the other pieces' edges
// tested against them.
constexpr const char* kOcclusionRoutines[] = {"occluders_inserted", "spans_projected", "spans_inserted",
                                              "spans_tested"};
std::array<std::atomic<uint32_t>, std::size(kOcclusionRoutines)> occlusion_calls{};
template <size_t N, void (*Routine)(uint8_t*, RegisterContext*)>
void counted_occlusion(uint8_t* rdram, RegisterContext* ctx) {
    ++occlusion_calls[N];
    Routine(rdram, ctx);
}

// The level objects' routines that only their events and rarer spawns reach, counted on their way
// in: the game reaches them through its function table (an object class's event slot, a radial
// event's deliveries, a weapon's spawn), so the count wraps whatever routine the table held.
constexpr std::pair<uint32_t, const char*> kObjectEventRoutines[] = {
    {kClass1Event, "class1_event"},
    {kClass12AreaEvent, "class12_area_event"},
    {kClass16BlastDamage, "class16_blast_damage"},
    {kClass16AreaEvent, "class16_area_event"},
    {kClass16Capture, "class16_capture"},
    {kClass17Event, "class17_event"},
    {kClass28DamageEvent, "class28_damage_event"},
    {kClass28BlastHit, "class28_blast_hit"},
    {kClass30Event, "class30_event"},
    {kClass33Event, "class33_event"},
    {kClass41Spawn, "class41_spawn"},
    {kClass41Update, "class41_update"},
    {kClass41Draw, "class41_draw"},
    {kClass48Event, "class48_event"},
    {kFunc800E9990, "box_zone_spawn"},
    {kRampValue, "ramp_value"},
    {kClass45Update, "class45_update"},
    {kEnvRecordApply, "env_record_apply"},
    {kVehicleBlastConvert, "vehicle_blast_convert"},
    {kVehicleChangeSide, "vehicle_change_side"},
    {kRandomScatter, "random_scatter"},
    {kClass47SpawnGroup, "class47_spawn_group"},
    {kClass47Spawn, "class47_spawn"},
    {kClass61Update, "class61_update"},
    {kClass47Update, "class47_update"},
    {kBillboardJitterCopy, "billboard_jitter_copy"},
    {kClass47Draw, "class47_draw"},
    {kClass60Spawn, "class60_spawn"},
    {kClass60Update, "class60_update"},
    {kClass60Draw, "class60_draw"},
    {kClass44Spawn, "class44_spawn"},
    {kClass44Update, "class44_update"},
    {kClass44Draw, "class44_draw"},
    {kVehicleNearestTarget, "vehicle_nearest_target"},
    {kClass42Spawn, "class42_spawn"},
    {kClass42Update, "class42_update"},
    {kClass42Draw, "class42_draw"},
    {kLevelPageEnter, "level_page_enter"},
    {kHudSetSharedValue, "hud_set_shared_value"},
    {kFrontendSubmode8Start, "frontend_submode8_start"},
    {kPlayerSideLose, "player_side_lose"},
    {kNopCallback, "nop_callback"},
    {kClass58Update, "class58_update"},
    {kClass58Draw, "class58_draw"},
    {kRecordIsClass16Child, "record_is_class16_child"},
    {kClass16KillMounted, "class16_kill_mounted"},
    {kClass13RingRemove, "class13_ring_remove"},
    {kClass21NotifyContacts, "class21_notify_contacts"},
    {kObjectPairNotify, "object_pair_notify"},
    {kClass34ReclaimCell, "class34_reclaim_cell"},
    {kTurretCellRelease, "turret_cell_release"},
    {kModelSubmitNearViews, "model_submit_near_views"},
    {kColorCodeOfFlags, "color_code_of_flags"},
    {kClass24Break, "class24_break"},
    {kClass63Spawn, "class63_spawn"},
    {kClass63Update, "class63_update"},
    {kClass63Draw, "class63_draw"},
    {kClass49Spawn, "class49_spawn"},
    {kClass49Update, "class49_update"},
    {kClass49Draw, "class49_draw"},
};
std::array<std::atomic<uint32_t>, std::size(kObjectEventRoutines)> object_event_calls{};
std::array<TranslatedFunction*, std::size(kObjectEventRoutines)> object_event_routines{};
template <size_t N>
void counted_object_event(uint8_t* rdram, RegisterContext* ctx) {
    ++object_event_calls[N];
    object_event_routines[N](rdram, ctx);
}
template <size_t... N>
void count_object_events(std::index_sequence<N...>) {
    ((object_event_routines[N] = get_function(static_cast<int32_t>(kObjectEventRoutines[N].first)),
      kiln::add_loaded_function(static_cast<int32_t>(kObjectEventRoutines[N].first), counted_object_event<N>)),
     ...);
}

// The soak's clock, which stands in for the OS clock read (0x801059D0) from the first frame on: every
// pass of the main loop lasts the scenario's steps of a thirtieth of a second of the game's clock, so
// two runs take the same frame steps and match times. One step a pass is the pace the program gives
// the game on a machine that keeps up with the console's frames; three is that of a machine that
// takes a tenth of a second a frame. It starts an hour in, past any time the OS clock gave during
// boot, so no routine sees time run back.
// The frame's timing, which measures the frame's step, reads it after the frame's work, which takes
// a fortieth of a second as a console frame's would, or the row's host work time: a match that starts
// in the pass that plays its first frame (a mission tried again goes straight to play) is measured a
// step as long as that work, and the landing of a vehicle's corners divides by it. Less than a
// thirtieth, it counts no frame of match time; and as every frame's timing reads the clock as late
// in its pass, the frames that follow are measured the pass's step.
constexpr uint64_t kClockStartSeconds = 3600;
constexpr uint64_t kStepsPerClockSecond = 30;
bool timing_the_frame = false;
void frame_clock(uint8_t* rdram, RegisterContext* ctx) {
    const uint64_t rate = kiln::read64(rdram, kClockRate);
    const uint64_t work = timing_the_frame ? rate * scenario->work_us / 1'000'000 : 0;
    kiln::ret_u64(ctx,
                  rate * kClockStartSeconds + rate / kStepsPerClockSecond * scenario->steps * frames.load() + work);
}
void frame_timing_after_the_work(uint8_t* rdram, RegisterContext* ctx) {
    timing_the_frame = true;
    frame_timing(rdram, ctx);
    timing_the_frame = false;
}

uint64_t digest(const uint8_t* rdram) {
    std::vector<uint8_t> copy(rdram, rdram + kRdramBytes);
    for (const soak::Range& r : kClockDriven)
        std::fill(copy.begin() + kiln::rdram_offset(r.from), copy.begin() + kiln::rdram_offset(r.to), 0);
    // Two runs that disagree tell nothing of where: HM_SOAK_DUMP=<prefix> writes what was digested
    // to <prefix><pid>, one file per run, to be compared.
    if (const char* dump = std::getenv("HM_SOAK_DUMP")) {
        std::FILE* file = std::fopen((std::string(dump) + std::to_string(getpid())).c_str(), "wb");
        std::fwrite(copy.data(), 1, copy.size(), file);
        std::fclose(file);
    }
    return XXH3_64bits(copy.data(), copy.size());
}

// The objects of a class in play (on its class's list).
uint32_t class_count(const uint8_t* rdram, uint32_t c) {
    uint32_t n = 0;
    for (int16_t x = kiln::reads16(rdram, kObjClassListHeads + 2 * c); x >= 0 && n < kObjRecords;
         x = kiln::reads16(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(x) + obj::kNext))
        ++n;
    return n;
}
constexpr uint32_t kMineClass = 34;
constexpr uint32_t kWreckClass = 10;
// The classes of the shot and of the effects the impacts and the destructions start: the particles,
// the sequences, the sprite stages, the rising sprites, the keyed flashes, the lights, the emitters,
// the model stages, the level's light flashes, the tints, the debris and the flying model pieces.
constexpr uint32_t kEffectClasses[] = {37, 43, 52, 53, 55, 51, 54, 56, 23, 45, 46, 62, 64};
// The classes the other weapons make, and what their shots, hits and blasts make: the guided
// missile, the flame stream, the lobbed projectile and its delayed blast, the laser's split shots,
// the barrage, the turret put down, the seeker, the billboards and their emitter, the hit marks,
// the spinning flash and the burn mark.
constexpr uint32_t kWeaponClasses[] = {11, 35, 36, 42, 39, 40, 41, 44, 47, 61, 57, 60, 63};
std::array<int32_t, kVehicleRecords> last_hp{};
// Each vehicle record's pool object and team, the frame before; each turret's first owner.
std::array<std::pair<uint32_t, uint32_t>, kVehicleRecords> last_side{};
std::map<uint32_t, uint8_t> first_owner;
// Those every fight of the cartridge's match starts: the shot, the impact's sequence, sparks and
// light, a destruction's fire, smoke, sparks' emitter, flash, ring and the views' tint, and the pieces
// a destroyed vehicle's model flies apart into.
constexpr uint32_t kFightClasses[] = {37, 52, 43, 54, 53, 55, 56, 51, 23, 46, 64};
constexpr uint32_t kShotClass = 37;
constexpr uint32_t kThrottleWithoutGround = 0x80116704;  // u16

// The waypoints of the drivers' paths that follow a side of a box of the level's own (a cell entity
// that no object owns), all paths together.
uint32_t block_waypoints(const uint8_t* rdram) {
    const uint32_t block = kiln::read32(rdram, kSceneWord);
    if (block == 0) return 0;
    uint32_t n = 0;
    for (uint32_t i = 1; i < ai::kPoolNodes; ++i) {
        const uint32_t at = block + ai::kNodeSize * i;
        if (kiln::read8(rdram, at + ai::node::kKind) != ai::node::kWaypoint) continue;
        const uint16_t e = kiln::read16(rdram, at + ai::node::kSideRef + ai::side::kEntity);
        if (kiln::read8(rdram, at + ai::node::kSideRef + ai::side::kSide) == 0 || e >= kCellEntityCount) continue;
        if (kiln::read32(rdram, entity_at(e) + entity::kOwner) == 0) ++n;
    }
    return n;
}

// The match's end as the result pages read it: the outcome of each tank (1 won, 2 lost), then each
// team's three scores (kills, objects held, the carried score), the teams the tanks are on.
std::string outcome(const uint8_t* rdram) {
    std::ostringstream out;
    out << "tanks";
    const uint32_t tanks = std::min<uint32_t>(kiln::read8(rdram, kTankCount), kTankRecords);
    for (uint32_t t = 0; t < tanks; ++t) out << ' ' << kiln::reads32(rdram, tank_at(t) + tank::kOutcome);
    out << ", teams";
    for (uint32_t t = 0; t < kiln::read8(rdram, kTeamCount) && t < kTeamRecords; ++t)
        out << ' ' << kiln::read16(rdram, team_at(t) + team::kScoreA) << '/'
            << kiln::read16(rdram, team_at(t) + team::kScoreB) << '/'
            << kiln::readf32(rdram, team_at(t) + team::kScoreC);
    return out.str();
}

// The frame of play read back, and with HM_SOAK_PLAY_DUMP=<prefix> written to <prefix><pid>.rdram as a
// big-endian image of RDRAM, its list's address in <prefix><pid>.txt, for the renderer's dlrun tool to
// draw (dlrun --rdram FILE --dl ADDR --gbi f3dex2 --gpu --png PICTURE).
void play_frame_read(uint8_t* rdram) {
    run_state.play_frame = testing::interpret_frame(rdram, last_task_list());
    const char* dump = std::getenv("HM_SOAK_PLAY_DUMP");
    if (dump == nullptr) return;
    const std::string prefix = std::string(dump) + std::to_string(getpid());
    std::vector<uint8_t> image(kRdramBytes);
    for (uint32_t at = 0; at < kRdramBytes; at += 4) {
        const uint32_t word = kiln::read32(rdram, kiln::kKseg0Base + at);
        for (uint32_t b = 0; b < 4; ++b) image[at + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
    }
    if (std::FILE* file = std::fopen((prefix + ".rdram").c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    if (std::FILE* file = std::fopen((prefix + ".txt").c_str(), "w")) {
        std::fprintf(file, "0x%08X\n", last_task_list() & 0x1FFFFFFFu);
        std::fclose(file);
    }
}

// The beats a minute that the tempo of a channel playing music stands for (its base tempo, in time
// units a tick, back through the tempo command's arithmetic), the fastest of them. The audio thread
// changes them; a channel read half-way through a tick tells one tempo or the other.
uint32_t music_tempo(const uint8_t* rdram) {
    if (kiln::read32(rdram, sound::kChannels) == 0) return 0;
    const uint32_t ticks = kiln::read32(rdram, sound::kTicksPerSecond);
    uint32_t most = 0;
    for (int32_t i = 0; i < sound::channel_count(rdram); ++i) {
        const uint32_t c = sound::channel_at(rdram, i);
        if (kiln::read32(rdram, c + sound::ch::kStream) == 0 || kiln::read32(rdram, c + sound::ch::kSequence) == 0)
            continue;
        most = std::max(most, (kiln::read16(rdram, c + sound::ch::kBaseTempo) * ticks * 5 + 1023) / 1024);
    }
    return most;
}

// The objects of a class in play for which `hit` holds.
template <typename Hit>
uint32_t class_count_if(const uint8_t* rdram, uint32_t c, Hit hit) {
    uint32_t n = 0, seen = 0;
    for (int16_t x = kiln::reads16(rdram, kObjClassListHeads + 2 * c); x >= 0 && seen < kObjRecords; ++seen) {
        const uint32_t at = kObjPool + kObjRecordSize * static_cast<uint32_t>(x);
        n += hit(at) ? 1 : 0;
        x = kiln::reads16(rdram, at + obj::kNext);
    }
    return n;
}

// Each port's kind (0 none, 1 computer, 2 player), side and vehicle type, as "kind/side/type" with a
// space between ports; then the two vehicle types that passwords unlock, the custom types made, the
// level page's entry, the campaign position a progress code left pending (step, counter, the two
// scores), and the options: the music's and the effects' volumes, the pickups and the free
// ammunition switches and the computers' help, as "music/effects pickups/ammunition/help".
std::string settings_text(const uint8_t* rdram) {
    std::string text;
    for (uint32_t p = 0; p < 4; ++p) {
        if (p != 0) text += ' ';
        for (uint32_t at : {kSlotKindSetting, kSlotTeamSetting, kSlotValueSetting}) {
            if (at != kSlotKindSetting) text += '/';
            text += std::to_string(kiln::read32(rdram, at + 4 * p));
        }
    }
    text += " unlocked " + std::to_string(kiln::read8(rdram, frontend::kUnlock2)) + '/' +
            std::to_string(kiln::read8(rdram, frontend::kUnlock3));
    text += " custom " + std::to_string(kiln::read8(rdram, frontend::kCustomTypeCount));
    text += " level entry " + std::to_string(kiln::read16(rdram, kLevelEntryIndex));
    text += " pending";
    for (uint32_t i = 0; i < 4; ++i)
        text += (i == 0 ? " " : "/") + std::to_string(kiln::read32(rdram, kPendingMissionState + 4 * i));
    text += " options " + std::to_string(kiln::read8(rdram, ui::kMusicVolume)) + '/' +
            std::to_string(kiln::read8(rdram, ui::kEffectsVolume)) + ' ' +
            std::to_string(kiln::read32(rdram, pickup::kItemsSetting)) + '/' +
            std::to_string(kiln::read32(rdram, kInfiniteAmmoSetting)) + '/' +
            std::to_string(kiln::read32(rdram, kAssistOption));
    return text;
}

// Whether a slot of the screen table holds the screen.
bool screen_open(const uint8_t* rdram, uint32_t screen) {
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const uint32_t slot = ui::kScreenTable + ui::kSlotSize * n;
        if (kiln::read16(rdram, slot) != 0 && kiln::read32(rdram, slot + 12) == screen) return true;
    }
    return false;
}

// The element kinds (1 to 23, a bit each) on the screens that are drawn.
uint32_t drawn_kinds(const uint8_t* rdram) {
    uint32_t kinds = 0;
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const uint32_t slot = ui::kScreenTable + ui::kSlotSize * n;
        if ((kiln::read16(rdram, slot) & ui::kDrawn) == 0) continue;
        uint32_t e = kiln::read32(rdram, kiln::read32(rdram, slot + 12) + 4);
        for (uint32_t i = 0; i < 64 && kiln::in_rdram(e, 16) && kiln::read8(rdram, e) != 0; ++i, e += 16)
            if (kiln::read8(rdram, e) <= 23) kinds |= 1u << kiln::read8(rdram, e);
    }
    return kinds;
}

void fail(uint32_t frame, const std::string& what) {
    if (run_state.fault.empty()) run_state.fault = "frame " + std::to_string(frame) + ": " + what;
}

// Every pass of the main loop, before the frame's mode changes: the checks of this frame.
void check_frame(uint8_t* rdram, uint32_t f) {
    if (list_reader.findings() != 0) fail(f, list_reader.first_finding());
    if (f == 1) {
        // The players at pads, where the front end's page would leave their count; the game sets up
        // the first sides of the match settings for them and the others for the computer.
        kiln::write8(rdram, kPlayerCountSetting, scenario->players);
        kiln::write32(rdram, kLevelSetting, scenario->level);
        for (uint32_t p = 0; p < 4; ++p)
            if (scenario->types[p] != 0) kiln::write32(rdram, kSlotValueSetting + 4 * p, scenario->types[p]);
        unwritten.take(rdram);
        // The game seeds its random numbers from the clock at start-up; one fixed seed lets two runs
        // draw the same numbers.
        kiln::write32(rdram, kRandomSeed, kFixedSeed);
        kiln::add_loaded_function(static_cast<int32_t>(kOsGetTime), frame_clock);
        kiln::add_loaded_function(static_cast<int32_t>(kFrameTiming), frame_timing_after_the_work);
        kiln::add_loaded_function(static_cast<int32_t>(kModelQueueAdd), counted_model_queue_add);
        kiln::add_loaded_function(static_cast<int32_t>(kSfxPlayAt), counted_sfx_play_at);
        kiln::add_loaded_function(static_cast<int32_t>(kClass37Spawn), counted_class37_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kFunc8008C5D8), counted_weapon_dispatch);
        kiln::add_loaded_function(static_cast<int32_t>(kWeaponFire), counted_weapon_fire);
        kiln::add_loaded_function(static_cast<int32_t>(kClass38Spawn), counted_class38_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleHitResponse), counted_vehicle_hit_response);
        kiln::add_loaded_function(static_cast<int32_t>(kObjectDestroyEffects), counted_object_destroy_effects);
        kiln::add_loaded_function(static_cast<int32_t>(kClass4Spawn), counted_class4_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleBlastEvent), counted_vehicle_blast_event);
        kiln::add_loaded_function(static_cast<int32_t>(kFunc8008ECB4), counted_item_give);
        kiln::add_loaded_function(static_cast<int32_t>(kClass7Pickup), counted_class7_pickup);
        kiln::add_loaded_function(static_cast<int32_t>(kClass7ReturnHome), counted_class7_return_home);
        kiln::add_loaded_function(static_cast<int32_t>(kEffectSpawn), counted_effect_spawn);
        kiln::add_loaded_function(static_cast<int32_t>(kRumbleRequest), counted_rumble_request);
        kiln::add_loaded_function(static_cast<int32_t>(kOsMotorInit), counted_motor_init);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleReentryStep), counted_vehicle_reentry_step);
        run_state.rumble_port = kiln::reads32(rdram, kRumblePortOfPlayer);
        kiln::add_loaded_function(static_cast<int32_t>(kMusicPlay), counted_music_play);
        kiln::add_loaded_function(static_cast<int32_t>(kTankCameraToggle), counted<0, tank_camera_toggle>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankToggleFollow), counted<1, tank_toggle_follow>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankFollowSecond), counted<6, tank_follow_second>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankFollowVehicle), counted<7, tank_follow_vehicle>);
        kiln::add_loaded_function(static_cast<int32_t>(kModelDrawViewsPrefixFirst),
                                  counted<8, model_draw_views_prefix_first>);
        kiln::add_loaded_function(static_cast<int32_t>(kPauseActionRestart), counted<2, pause_action_restart>);
        kiln::add_loaded_function(static_cast<int32_t>(kPauseActionToFrontEnd), counted<3, pause_action_to_front_end>);
        count_object_events(std::make_index_sequence<std::size(kObjectEventRoutines)>{});
        kiln::add_loaded_function(static_cast<int32_t>(kOccluderRectInsert),
                                  counted_occlusion<0, occluder_rect_insert>);
        kiln::add_loaded_function(static_cast<int32_t>(kOcclusionSegmentProject),
                                  counted_occlusion<1, occlusion_segment_project>);
        kiln::add_loaded_function(static_cast<int32_t>(kOcclusionSpanInsert),
                                  counted_occlusion<2, occlusion_span_insert>);
        kiln::add_loaded_function(static_cast<int32_t>(kOcclusionSpanVisible),
                                  counted_occlusion<3, occlusion_span_visible>);
        kiln::add_loaded_function(static_cast<int32_t>(kSidePanelUnlock), counted<4, side_panel_unlock>);
        kiln::add_loaded_function(static_cast<int32_t>(kTankSelectUnready), counted<5, tank_select_unready>);
        kiln::add_loaded_function(static_cast<int32_t>(kHudMarkersDraw), counted_hud_markers_draw);
        kiln::add_loaded_function(static_cast<int32_t>(kHudStatusDraw), counted_hud_status_draw);
        kiln::add_loaded_function(static_cast<int32_t>(kHudBarUpdate), counted_hud_bar_update);
        kiln::add_loaded_function(static_cast<int32_t>(kFunc80086208), counted_state_enter);
        kiln::add_loaded_function(static_cast<int32_t>(kDetourStart), counted_detour_start);
        kiln::add_loaded_function(static_cast<int32_t>(kAiEnterExit), counted_exit_enter);
        kiln::add_loaded_function(static_cast<int32_t>(kVehicleRelease), counted_vehicle_release);
    }
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 0 && run_state.playing > 0) ++run_state.front_end;
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 0 && run_state.results > 0)
        ++run_state.title_after_results;
    if (f % 100 == 0) {
        const std::string changed = unwritten.compare(rdram);
        if (!changed.empty()) fail(f, changed);
    }
    if (std::string heap = soak::check_bump_heap(rdram); !heap.empty()) fail(f, heap);
    // The pools exist once a match has set them up.
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 1 &&
        kiln::read32(rdram, kTopModeState + mode::kFrames) > 0) {
        ++run_state.checks;
        const bool sequence = kiln::read32(rdram, kGameModeSetting) == kSequenceMode;
        in_play = !sequence && kiln::read32(rdram, kSubModeState + mode::kCurrent) == kPlaySubmode;
        const bool was_choosing = first_choosing;
        first_choosing = kiln::read32(rdram, tank_at(0) + tank::kChoiceObject) != 0;
        if (was_choosing && !first_choosing) ++run_state.choices;
        const uint32_t submode = kiln::read32(rdram, kSubModeState + mode::kCurrent);
        run_state.pause_menu = submode == kPauseSubmode ? run_state.pause_menu + 1 : 0;
        // A match started again (from its pause, or from the front end after one was left) counts its
        // own fight: the sides' first vehicles, the destructions and the kills of that match.
        if (submode == kOpeningSubmode) {
            if (scenario->limit >= 0) kiln::write32(rdram, kMatchLimit, static_cast<uint32_t>(scenario->limit));
            vehicles_made = 0;
            destroyed = 0;
            for (auto& kills : kills_by_tank) kills = 0;
        }
        if (sequence) {
            ++run_state.sequence;
            run_state.sequence_blocks.insert(kiln::read32(rdram, sequence::kBlockRomStart));
            for (uint32_t n = 0; n < kScriptSlots; ++n) {
                const uint32_t slot = kScriptSlotTable + 16 * n;
                const uint16_t type = kiln::read16(rdram, slot + 0xC);
                if (kiln::read32(rdram, slot) == 0 || type >= 64) continue;
                run_state.script_types |= uint64_t{1} << type;
                if (kiln::read32(rdram, slot + 4) != 0) run_state.script_things |= uint64_t{1} << type;
            }
        } else if (in_play) {
            if (run_state.playing++ == 0) run_state.first_play = f;
            // The campaign's step, and how long it has been played.
            if (kiln::read32(rdram, kGameModeSetting) == static_cast<uint32_t>(MenuMode::Campaign)) {
                const uint32_t step = kiln::read32(rdram, kMissionStepState);
                if (run_state.first_step == kNoStep) run_state.first_step = step;
                run_state.step_play = step == run_state.step ? run_state.step_play + 1 : 1;
                run_state.step = step;
                run_state.step_record_current =
                    kiln::read32(rdram, kCurrentStepRecord) == kiln::read32(rdram, kMissionStepTable + 4 * step);
                run_state.most_retries = std::max<uint32_t>(run_state.most_retries, kiln::read8(rdram, kRetryCount));
                run_state.player_factor =
                    std::max(run_state.player_factor, kiln::readf32(rdram, tank_at(0) + tank::kVehicleParams));
            }
        } else if (run_state.playing > 0 && run_state.results == 0) {
            ++run_state.paused;
        }
        const bool on_results = kiln::read32(rdram, kSubModeState + mode::kCurrent) == kResultsSubmode;
        if (on_results && !run_state.on_results)
            run_state.ends += (run_state.ends.empty() ? "" : "; ") + outcome(rdram);
        run_state.on_results = on_results;
        if (on_results) {
            if (run_state.results++ == 0) {
                run_state.first_results = f;
                run_state.outcome = outcome(rdram);
                // Each tank's kills, as the game counted them for its pages and as the destructions were.
                for (uint32_t t = 0; t < kiln::read8(rdram, kTankCount) && t < kills_by_tank.size(); ++t) {
                    const std::string tank = std::to_string(t) + ":";
                    run_state.kills += tank + std::to_string(kiln::reads16(rdram, tank_at(t) + tank::kKills)) + " ";
                    run_state.kills_counted += tank + std::to_string(kills_by_tank[t].load()) + " ";
                }
            }
            // The players whose pages are open.
            for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
                const UiScreenSlot slot = ui_slot(rdram, n);
                const uint32_t screen = slot.screen();
                if (slot.flags() != 0 &&
                    std::find(std::begin(testing::cartridge::kResultPages), std::end(testing::cartridge::kResultPages),
                              screen) != std::end(testing::cartridge::kResultPages))
                    run_state.result_pages |= 1u << kiln::read16(rdram, screen + 0x14);
            }
        }
        if (std::string pool = soak::check_object_pool(rdram); !pool.empty()) fail(f, pool);
        if (std::string cells = soak::check_cell_entities(rdram); !cells.empty()) fail(f, cells);
        if (std::string nodes = soak::check_path_nodes(rdram); !nodes.empty()) fail(f, nodes);
    }
    // The match's own figures; a sequence's scripted vehicles are not the match's.
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 1 &&
        kiln::read32(rdram, kTopModeState + mode::kFrames) > 0 &&
        kiln::read32(rdram, kGameModeSetting) != kSequenceMode) {
        run_state.vehicles = std::max<uint32_t>(run_state.vehicles, kiln::read16(rdram, kVehicleInUse));
        run_state.pickups = std::max(run_state.pickups, class_count(rdram, pickup::kClass));
        run_state.mines = std::max(run_state.mines, class_count(rdram, kMineClass));
        run_state.block_waypoints = std::max(run_state.block_waypoints, block_waypoints(rdram));
        run_state.throttle_without_ground |= kiln::read16(rdram, kThrottleWithoutGround);
        // A view whose camera's viewing matrix is no number draws nothing of the world but its 2-D parts.
        for (uint32_t v = 0; v < std::min<uint32_t>(kiln::read8(rdram, game_sound::kViewCount), 4); ++v)
            for (uint32_t k = 0; k < 16; ++k)
                if (!std::isfinite(kiln::readf32(rdram, tank_at(v) + tank::kCamera + camera::kMatrix + 4 * k))) {
                    fail(f, "view " + std::to_string(v) + " has a viewing matrix that is no number");
                    break;
                }
        uint32_t grounded = 0, sloped = 0;
        const soak::LevelExtent level = soak::level_extent(rdram);
        for (uint32_t i = 0; i < kVehicleRecords; ++i) {
            const uint32_t v = vehicle_at(i);
            if ((kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) == 0) continue;
            // A height that is not a number or infinite flies the vehicle off the level for good.
            if (!std::isfinite(kiln::readf32(rdram, v + veh::kZ)))
                fail(f, "vehicle " + std::to_string(i) + " has no finite height");
            // On the ground: a corner touches it, and the vehicle stands on the surface's top.
            // A vehicle's box in the cells is its type's, scaled by its size: an empty one has no
            // corners to stand on the ground with and touches nothing.
            const uint16_t box = kiln::read16(rdram, v + veh::kEntity);
            if (box < kCellEntityCount && kiln::reads16(rdram, entity_at(box) + entity::kXMax) <=
                                              kiln::reads16(rdram, entity_at(box) + entity::kXMin))
                fail(f, "vehicle " + std::to_string(i) + " has an empty box in the cells");
            // A place that is not a number or infinite would take the vehicle off the level for good.
            if (!std::isfinite(kiln::readf32(rdram, v + veh::kX)) ||
                !std::isfinite(kiln::readf32(rdram, v + veh::kY)) || !std::isfinite(kiln::readf32(rdram, v + veh::kZ)))
                fail(f, "vehicle " + std::to_string(i) + " stands at a place that is no number");
            // Inside the level and near its ground, this frame.
            const float ground = kiln::readf32(rdram, v + veh::kMover + motion::kGroundLevel);
            const soak::VehiclePlace place{kiln::readf32(rdram, v + veh::kX), kiln::readf32(rdram, v + veh::kY),
                                           kiln::readf32(rdram, v + veh::kZ), ground,
                                           kiln::read32(rdram, v + veh::kRail) != 0};
            if (std::string found = soak::check_vehicle_place(i, place, level); !found.empty()) fail(f, found);
            if (!place.on_rail) {
                run_state.highest = std::max(run_state.highest, place.z - ground);
                run_state.lowest = std::min(run_state.lowest, place.z - ground);
            }
            // A vehicle on a rail keeps the height it was made at, which the rail holds.
            const float top = kiln::read32(rdram, v + veh::kRail) != 0 ? kRailHeight : scenario->ground_top;
            if ((kiln::read16(rdram, v + veh::kMover + motion::kGroundBits) & 0xF) != 0 &&
                kiln::readf32(rdram, v + veh::kZ) == top)
                ++grounded;
            if (kiln::read16(rdram, v + veh::kMover + motion::kGroundPitch) != 0 ||
                kiln::read16(rdram, v + veh::kMover + motion::kGroundRoll) != 0)
                ++sloped;
            const double step = std::hypot(kiln::readf32(rdram, v + veh::kX) - kiln::readf32(rdram, v + veh::kPrevX),
                                           kiln::readf32(rdram, v + veh::kY) - kiln::readf32(rdram, v + veh::kPrevY));
            run_state.driven += step;
            if (kiln::read32(rdram, v + veh::kRail) != 0) run_state.rail_driven += step;
            if (run_state.playing > 0) {
                const uint32_t thousand = (run_state.playing - 1) / 1000;
                if (run_state.driven_by_thousand.size() <= thousand) run_state.driven_by_thousand.resize(thousand + 1);
                run_state.driven_by_thousand[thousand] += step;
            }
        }
        run_state.grounded = std::max(run_state.grounded, grounded);
        run_state.wrecks = std::max(run_state.wrecks, class_count(rdram, kWreckClass));
        if (in_play) {
            for (const auto& classes :
                 {std::span<const uint32_t>(kEffectClasses), std::span<const uint32_t>(kWeaponClasses)})
                for (uint32_t c : classes) {
                    const uint32_t n = class_count(rdram, c);
                    if (n == 0 && run_state.effect_most[c] > 0) run_state.effect_emptied[c] = true;
                    run_state.effect_most[c] = std::max(run_state.effect_most[c], n);
                }
        }
        for (uint32_t i = 0; i < kVehicleRecords; ++i) {
            const uint32_t v = vehicle_at(i);
            const bool used = (kiln::read32(rdram, v + veh::kFlags) & vflag::kInUse) != 0;
            const int32_t hp = used ? kiln::reads32(rdram, v + veh::kHp) : 0;
            if (used && hp < last_hp[i]) ++run_state.hp_falls;
            last_hp[i] = hp;
            const uint32_t object = used ? kiln::read32(rdram, v + veh::kObject) : 0;
            const uint32_t team = used ? kiln::read32(rdram, kiln::read32(rdram, v + veh::kTank) + vtank::kTeam) : 0;
            if (used && last_side[i].first == object && last_side[i].second != team) ++run_state.side_changes;
            last_side[i] = {object, team};
        }
        run_state.turrets_taken =
            std::max(run_state.turrets_taken, class_count_if(rdram, turret::kClass, [&](uint32_t r) {
                         const uint8_t owner = kiln::read8(rdram, r + turret::kOwner);
                         return first_owner.emplace(r, owner).first->second != owner;
                     }));
        run_state.sloped = std::max(run_state.sloped, sloped);
        run_state.music_tempo = std::max(run_state.music_tempo, music_tempo(rdram));
        if (run_state.playing > 0 && run_state.results == 0) {
            for (uint32_t c = 0; c < kObjClasses; ++c) {
                const uint32_t n = class_count(rdram, c);
                run_state.class_most[c] = std::max(run_state.class_most[c], n);
                run_state.class_least[c] = run_state.playing == 1 ? n : std::min(run_state.class_least[c], n);
            }
            // What the match did to the level's objects: each class's records that changed, and
            // those that went (a toppled object that lay flat, a structure without a base that fell).
            const auto gone = [&](uint32_t c) { return run_state.class_most[c] - class_count(rdram, c); };
            run_state.broken = std::max(run_state.broken, class_count_if(rdram, breakable::kClass, [&](uint32_t r) {
                                            return kiln::read8(rdram, r + breakable::kBroken) != 0;
                                        }));
            run_state.toppled = std::max(run_state.toppled,
                                         gone(topple::kClass) + class_count_if(rdram, topple::kClass, [&](uint32_t r) {
                                             return kiln::read16(rdram, r + topple::kTilt) != 0;
                                         }));
            run_state.struck = std::max(
                run_state.struck, gone(structure::kClass) + class_count_if(rdram, structure::kClass, [&](uint32_t r) {
                                      return kiln::read8(rdram, r + structure::kState) != structure::kIntact;
                                  }));
            for (int16_t x = kiln::reads16(rdram, kObjClassListHeads + 2 * structure::kClass); x >= 0;
                 x = kiln::reads16(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(x) + obj::kNext))
                run_state.structure_state = std::max<uint32_t>(
                    run_state.structure_state,
                    kiln::read8(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(x) + structure::kState));
            const int16_t train = kiln::reads16(rdram, kObjClassListHeads + 2 * train::kTrainClass);
            if (train >= 0) {
                const float at =
                    kiln::readf32(rdram, kObjPool + kObjRecordSize * static_cast<uint32_t>(train) + train::kPosition);
                run_state.train_least = std::min(run_state.train_least, at);
                run_state.train_most = std::max(run_state.train_most, at);
            }
        }
    }
    if (run_state.playing == kPlayFrameRead && run_state.play_frame.frames == 0 &&
        kiln::read32(rdram, kSubModeState + mode::kCurrent) == kPlaySubmode && last_task_list() != 0)
        play_frame_read(rdram);
    if (run_state.playing == 1 && run_state.settings.empty()) run_state.settings = settings_text(rdram);
    run_state.kinds |= drawn_kinds(rdram);
    if (screen_open(rdram, ui::kNextPage) && ++run_state.choice == kChoiceFrame) run_state.choice_frame = last_frame();
    // The progress code a won mission's pages show, once they are open.
    if (screen_open(rdram, testing::cartridge::kMissionChoicePage)) run_state.mission_pages |= 1;
    if (screen_open(rdram, testing::cartridge::kMissionChoicePage2)) run_state.mission_pages |= 2;
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t page =
            k == 0 ? testing::cartridge::kMissionFiguresPage : testing::cartridge::kMissionFiguresPage2;
        if (!screen_open(rdram, page)) continue;
        const uint32_t done[] = {results::kDoneA, results::kDoneB, results::kDoneC};
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t e = 0; e < 2; ++e)
                if (kiln::read8(rdram, done[c] + e) != 0) run_state.figures |= 1u << (2 * c + e);
        if (kiln::read8(rdram, results::kBarMayStart) != 0) run_state.figures |= 1u << 6;
        if (kiln::read8(rdram, results::kBarFinished) != 0) run_state.figures |= 1u << 7;
        // The bonus line is the page's element 7 with one player, 10 with two.
        const uint32_t bonus = kiln::read32(rdram, page + 4) + 16 * (k == 0 ? 7 : 10);
        if (kiln::read8(rdram, results::kBarFinished) != 0 && kiln::read8(rdram, bonus) == 1)
            run_state.figures |= 1u << 8;
        run_state.bar_icons = std::max<uint32_t>(run_state.bar_icons, kiln::read16(rdram, results::kBarIcons));
    }
    if (run_state.progress_code.empty() && (screen_open(rdram, testing::cartridge::kMissionChoicePage) ||
                                            screen_open(rdram, testing::cartridge::kMissionChoicePage2))) {
        for (uint32_t k = 0; k < 10 && kiln::read8(rdram, testing::cartridge::kProgressCodeText + k) != 0; ++k)
            run_state.progress_code += static_cast<char>(kiln::read8(rdram, testing::cartridge::kProgressCodeText + k));
    }
    if (run_state.sequence > 0 && run_state.title_after_sequence == 0 &&
        screen_open(rdram, testing::cartridge::kTitleScreen))
        run_state.title_after_sequence = f;
    // Play gives up to the front end's root, the title's page again.
    if (run_state.results > 0 && run_state.title_again == 0 &&
        (screen_open(rdram, testing::cartridge::kTitleScreen) || screen_open(rdram, testing::cartridge::kFrontEndRoot)))
        run_state.title_again = f;
    if (f == kTitleFrame) run_state.title_frame = last_frame();
    if (f == kMenuFrame) {
        run_state.menu_frame = last_frame();
        run_state.menu_settings = settings_text(rdram);
    }
    // The Controller Pak's pages: the message each showed as it opened.
    const bool pak_page = screen_open(rdram, match_ui::kPakListPage) || screen_open(rdram, match_ui::kPakMessagePage);
    if (pak_page && !run_state.pak_page_open) {
        const uint32_t message = kiln::read32(rdram, kPakMessageField);
        if (!run_state.pak_messages.empty()) run_state.pak_messages += " | ";
        run_state.pak_messages += kiln::in_rdram(message, 1) ? testing::read_text(rdram, message) : "?";
    }
    run_state.pak_page_open = pak_page;
    run_state.control_page += screen_open(rdram, testing::cartridge::kControlPages) ? 1 : 0;
    run_state.held_note += screen_open(rdram, kControlPagesHeld) ? 1 : 0;
    run_state.about += screen_open(rdram, kAboutPage) ? 1 : 0;
    const bool more = screen_open(rdram, kAboutMorePage);
    run_state.more_opened += more && !run_state.more_open ? 1 : 0;
    run_state.more_open = more;
    run_state.more += more ? 1 : 0;
    run_state.credits += screen_open(rdram, kAboutCredits) ? 1 : 0;
    run_state.thanks += screen_open(rdram, kAboutThanks) ? 1 : 0;
    run_state.notice += screen_open(rdram, kNotice) ? 1 : 0;
    run_state.sides_held += screen_open(rdram, kSidesHeld) ? 1 : 0;
    run_state.vehicles_held += screen_open(rdram, kVehiclesHeld) ? 1 : 0;
    if (run_state.results > 0 && run_state.title_after_results == 0) {
        run_state.counted = 0;
        for (uint32_t p = 0; p < 4; ++p)
            if (kiln::read8(rdram, results::kDoneA + p) != 0 && kiln::read8(rdram, results::kDoneB + p) != 0 &&
                kiln::read8(rdram, results::kDoneC + p) != 0)
                run_state.counted |= 1u << p;
    }
    // The run ends a little way into the result pages, a little way into the front end they were
    // left for, a little way into a campaign's step, on the title again, or at the cap.
    const bool last =
        f >= run_state.frame_limit ||
        (scenario->end_on_title
             ? (run_state.title_again != 0 && f >= run_state.title_again + kTitleFrame) ||
                   (run_state.title_after_sequence != 0 && f >= run_state.title_after_sequence + kTitleFrame)
         : scenario->end_step == kNoStep
             ? run_state.results >= kResultFrames || run_state.title_after_results >= kTitleFramesAfterResults
             : run_state.step == scenario->end_step && run_state.step_play >= kPlayFrameRead);
    if (last) run_state.last_settings = settings_text(rdram);
    if (last && run_state.outcome.empty()) run_state.outcome = "unended: " + outcome(rdram);
    if (last ||
        std::find(run_state.digest_frames.begin(), run_state.digest_frames.end(), f) != run_state.digest_frames.end())
        run_state.digests.emplace_back(f, digest(rdram));
    if (last || !run_state.fault.empty()) {
        run_state.ended = true;
        kiln::quit();
    }
}

// The busy-wait yield of the game (the host's slot, which the soak fills): the frame checks on the
// main thread's first pass of each main-loop iteration, then the yield every filling must do. Every
// other pass of the main thread's waits steps the video interface by one retrace, fired before the
// yield takes the messages in: the main thread waits for a retrace among other things, so it comes
// as soon as the game is ready for it and at the same point of the game's work in every run, and a
// run takes the time its frames cost.
void soak_yield(uint8_t* rdram, RegisterContext*) {
    if (quasar::get_current_thread() == kMainThreadRecord) {
        const uint32_t top_frames = kiln::read32(rdram, kTopModeState + mode::kFrames);
        if (top_frames != last_top_frames) {
            last_top_frames = top_frames;
            // The quit takes effect when the runtime next looks for it: the frames the game still
            // runs until then are not the run's, or two runs would end a frame apart.
            if (!run_state.ended) check_frame(rdram, ++frames);
        } else {
            ++main_waits;
            quasar::vi_testing::step(1);
        }
    }
    quasar::dequeue_external_messages(rdram);
    const int32_t priority = quasar::get_thread_priority(rdram, 0);
    quasar::set_thread_priority(rdram, 0, 0);
    quasar::set_thread_priority(rdram, 0, priority);
}

kiln::RspUcodeFunction* microcode(const OSTask& task) {
    return task.type() == OSTask::kTypeAudio ? &rsp::n_aspMain : nullptr;
}

bool scripted_input(int port, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    const uint32_t f = frames.load();
    *x = 0;
    *y = 0;
    const uint32_t play = run_state.playing;
    for (const Press& p : scenario->presses) {
        if (p.count == Count::OnlyInPlay && !in_play) continue;
        if (p.count == Count::WhileDriving && first_choosing) continue;
        const uint32_t at =
            p.count == Count::PlayFrames || p.count == Count::OnlyInPlay || p.count == Count::WhileDriving ? play
            : p.count == Count::PausedFrames    ? run_state.paused
            : p.count == Count::PauseMenuFrames ? run_state.pause_menu
            : p.count == Count::FrontEndFrames  ? run_state.front_end
            : p.count == Count::ResultFrames    ? run_state.results
                                                : f;
        if (port != p.port || at < p.from || at > p.to || (p.count != Count::RunFrames && play == 0)) continue;
        *buttons |= p.buttons;
        *x = p.x;
        *y = p.y;
    }
    return true;
}
// The save file whose first Controller Pak image (<name>_pak1.mpk beside it) is in the first pad;
// empty: no pad holds a pak.
fs::path pak_save_file;
bool pak_in_pad = true;  // false: the first pad holds no accessory at all
// A pad at the first port, for the front end, and at every port a player sits at; the first holds the
// pak, if there is one.
kiln::ConnectedDeviceInfo controllers(int port) {
    return {port == 0 || port < scenario->players ? 1u : 0u,
            port == 0 && ((!pak_save_file.empty() && pak_in_pad) || scenario->rumble_pak) ? 1u : 0u};
}
// The accessory the host's pak gives each port: a Controller Pak or a Rumble Pak in the first, none
// in the others.
uint32_t pak_accessory(int port) {
    if (port != 0) return 2;
    return scenario->rumble_pak ? 1 : pak_in_pad ? 0 : 2;
}

void run(const fs::path& app) {
    if (scenario->rumble_pak) {
        set_host_replacement_functions(hmcf::pak_replacements());
        hmcf::pak::set_accessory_query(pak_accessory);
    } else if (!pak_save_file.empty()) {
        // The host's pak in place of the library's file system, as the program puts it: before the
        // game's function table is built.
        set_host_replacement_functions(hmcf::pak_replacements());
        hmcf::pak::set_accessory_query(pak_accessory);
        hmcf::pak::pak_testing::set_save_file_path(pak_save_file);
        set_host_hook(HostHook::PakIoFail, &::pak_io_fail_stub);
        set_host_hook(HostHook::PakAddressCrc, &::pak_address_crc);
    }
    testing::register_cartridge_game(app, kGameId, kModGameId, "Soak");
    set_host_hook(HostHook::YieldBusyLoop, soak_yield);
    quasar::vi_testing::set_pacing(quasar::vi_testing::ViPacing::Stepped);
    RecordingRenderer::reset();
    list_reader.set_wait([] { soak::list_reads::wait_for_the_next_frame(frames, main_waits); });
    RecordingRenderer::script().on_display_list = [](const OSTask& task) { list_reader.on_display_list(task); };

    testing::HeadlessStart start(kModGameId);
    kiln::StartConfiguration& config = start.config;
    config.rsp.get_rsp_microcode = microcode;
    config.renderer.create_render_context = [](uint8_t* rdram, kiln::WindowHandle window, bool developer) {
        rdram_base = rdram;
        list_reader.set_rdram(rdram);
        return RecordingRenderer::factory(rdram, window, developer);
    };
    config.input.get_input = scripted_input;
    config.input.get_connected_device_info = controllers;
    config.input.set_rumble = recorded_motor;
    kiln::start(config);
}

using platform::testing::reported_values;

platform::testing::StartedChild soak_run(const fs::path& app, uint32_t frame_limit) {
    return platform::testing::start_in_child([&] {
        alarm(170);
        run_state.frame_limit = frame_limit;
        run_state.digest_frames = {1000, 10000};
        const auto began = std::chrono::steady_clock::now();
        run(app);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("frames=%u\n", frames.load());
        std::printf("seconds=%.1f\n", seconds);
        // The run is unpaced; the processor time it took, all threads together, tells what its frames
        // cost.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        std::printf("frames_per_second=%.1f\n", frames.load() / seconds);
        std::printf("cpu_seconds=%.1f\n", cpu);
        std::printf("fault=%s\n", run_state.fault.c_str());
        std::printf("tasks_read=%u\n", list_reader.tasks());
        std::printf("checked=%u\n", run_state.checks);
        std::printf("playing=%u\n", run_state.playing);
        std::printf("first_play=%u\n", run_state.first_play);
        std::printf("paused=%u\n", run_state.paused);
        std::printf("results=%u\n", run_state.results);
        std::printf("first_results=%u\n", run_state.first_results);
        std::printf("vehicles=%u\n", run_state.vehicles);
        std::printf("driven=%.0f\n", run_state.driven);
        std::printf("pickups=%u\n", run_state.pickups);
        std::printf("mines=%u\n", run_state.mines);
        std::printf("block_waypoints=%u\n", run_state.block_waypoints);
        std::printf("grounded=%u\n", run_state.grounded);
        std::printf("highest=%.1f\n", static_cast<double>(run_state.highest));
        std::printf("lowest=%.1f\n", static_cast<double>(run_state.lowest));
        std::printf("throttle_without_ground=%u\n", run_state.throttle_without_ground);
        std::printf("sloped=%u\n", run_state.sloped);
        std::printf("result_pages=%u\n", run_state.result_pages);
        std::printf("counted=%u\n", run_state.counted);
        std::printf("title_after_results=%u\n", run_state.title_after_results);
        std::printf("outcome=%s\n", run_state.outcome.c_str());
        std::printf("driven_by_thousand=");
        for (double d : run_state.driven_by_thousand) std::printf("%.0f ", d);
        std::printf("\n");
        for (uint32_t v = 0; v < kViewHeads; ++v) std::printf("view_draws_%u=%u\n", v, view_draws[v].load());
        std::printf("positional_sounds=%u\n", positional_sounds.load());
        std::printf("near_part_draws=%u\n", near_part_draws.load());
        for (size_t k = 0; k < std::size(kCountedRoutines); ++k)
            std::printf("%s=%u\n", kCountedRoutines[k], routine_calls[k].load());
        for (size_t k = 0; k < std::size(kOcclusionRoutines); ++k)
            std::printf("%s=%u\n", kOcclusionRoutines[k], occlusion_calls[k].load());
        for (size_t k = 0; k < std::size(kObjectEventRoutines); ++k)
            std::printf("%s=%u\n", kObjectEventRoutines[k].second, object_event_calls[k].load());
        for (uint32_t v = 0; v < kHudViews; ++v) {
            std::printf("markers_drawn_%u=%u\n", v, markers_drawn[v].load());
            std::printf("status_draws_%u=%u\n", v, status_draws[v].load());
            std::printf("bar_updates_%u=%u\n", v, bar_updates[v].load());
        }
        const testing::InterpretedFrame& play = run_state.play_frame;
        std::printf("play_frame=frames %u, draws %u, warnings %u%s%s\n", play.frames, play.draws, play.warnings,
                    play.warnings != 0 ? ": " : "", play.first_warning.c_str());
        std::printf("play_triangles=%u\n", play.triangles);
        std::printf("play_textured_triangles=%u\n", play.textured_triangles);
        std::printf("play_textured_projections=%u\n", play.textured_projections);
        std::printf("play_textured_parts=");
        for (const auto& [part, triangles] : play.textured_parts)
            std::printf("%d,%d,%d,%d:%u ", part[0], part[1], part[2], part[3], triangles);
        std::printf("\n");
        std::printf("shots=%u\n", shots_fired.load());
        for (uint32_t w = 1; w < kWeapons; ++w)
            if (weapon_fires[w] != 0) std::printf("weapon_%u=%u\n", w, weapon_fires[w].load());
        for (uint32_t w = 1; w < kWeapons; ++w)
            if (player_fires[w] != 0) std::printf("player_weapon_%u=%u\n", w, player_fires[w].load());
        for (uint32_t w = 1; w < kWeapons; ++w)
            if (charged_fires[w] != 0) std::printf("charged_%u=%u\n", w, charged_fires[w].load());
        std::printf("beams=%u\n", beams_traced.load());
        std::printf("bullets=%u\n", bullets_thrown.load());
        std::printf("vehicle_hits=%u\n", vehicle_hits.load());
        std::printf("hp_falls=%u\n", run_state.hp_falls);
        std::printf("side_changes=%u\n", run_state.side_changes);
        std::printf("turrets_taken=%u\n", run_state.turrets_taken);
        std::printf("destroyed=%u\n", destroyed.load());
        std::printf("vehicles_made=%u\n", vehicles_made.load());
        std::printf("objects_taken=%u\n", objects_taken.load());
        std::printf("objects_home=%u\n", objects_home.load());
        std::printf("wrecks=%u\n", run_state.wrecks);
        std::printf("effects_started=%u\n", effects_started.load());
        std::printf("rumbles=%u\n", rumbles.load());
        std::printf("rumble_port=%d\n", run_state.rumble_port);
        std::printf("passage_steps=%u\n", passage_steps.load());
        std::printf("passages=%u\n", passages.load());
        std::printf("motor=%u inits, %u starts, %u stops, %u unasked, %u other ports, %s\n", motor_inits.load(),
                    motor_starts.load(), motor_stops.load(), unasked_starts.load(), motor_other_ports.load(),
                    motor_on ? "on" : "off");
        std::printf("motor_inits=%u\n", motor_inits.load());
        std::printf("motor_starts=%u\n", motor_starts.load());
        std::printf("motor_stops=%u\n", motor_stops.load());
        std::printf("idle_requests=%u\n", idle_requests.load());
        std::printf("first_request=%u\n", first_request.load());
        std::printf("first_start=%u\n", first_start.load());
        for (uint32_t i = 0; i < kItems; ++i)
            if (items_collected[i] != 0) std::printf("item_%u=%u\n", i, items_collected[i].load());
        std::printf("player_items=%u\n", player_items.load());
        std::printf("blasts_pushed=%u\n", blasts_pushed.load());
        std::printf("blasts_tilted=%u\n", blasts_tilted.load());
        for (auto [c, n] : run_state.effect_most) std::printf("effect_most_%u=%u\n", c, n);
        for (auto [c, most] : run_state.effect_most)
            std::printf("effect_emptied_%u=%d\n", c, run_state.effect_emptied[c] ? 1 : 0);
        std::printf("kills_on_results=%s\n", run_state.kills.c_str());
        std::printf("kills_counted=%s\n", run_state.kills_counted.c_str());
        std::printf("music_pieces=%u\n", music_pieces.load());
        std::printf("music_tempo=%u\n", run_state.music_tempo);
        std::printf("rail_driven=%.0f\n", run_state.rail_driven);
        for (uint32_t a = 0; a < kAiStates; ++a) {
            if (states_entered[a] != 0 || states_left[a] != 0)
                std::printf("state_%u=%u/%u\n", a, states_entered[a].load(), states_left[a].load());
        }
        for (uint32_t c = 0; c < kObjClasses; ++c) {
            if (run_state.class_most[c] != 0)
                std::printf("class_%u=%u..%u\n", c, run_state.class_least[c], run_state.class_most[c]);
        }
        std::printf("broken=%u\n", run_state.broken);
        std::printf("toppled=%u\n", run_state.toppled);
        std::printf("struck=%u\n", run_state.struck);
        std::printf("structure_state=%u\n", run_state.structure_state);
        std::printf("train_moved=%.0f\n", std::max(0.0f, run_state.train_most - run_state.train_least));
        std::printf("settings=%s\n", run_state.settings.c_str());
        std::printf("choice=%s\n", run_state.choice_frame.c_str());
        std::printf("kinds=%06x\n", run_state.kinds);
        std::printf("progress_code=%s\n", run_state.progress_code.c_str());
        std::printf("first_step=%d\n", static_cast<int32_t>(run_state.first_step));
        std::printf("step=%d\n", static_cast<int32_t>(run_state.step));
        std::printf("step_play=%u\n", run_state.step_play);
        std::printf("step_record_current=%d\n", run_state.step_record_current ? 1 : 0);
        std::printf("ends=%s\n", run_state.ends.c_str());
        std::printf("most_retries=%u\n", run_state.most_retries);
        std::printf("player_factor=%g\n", static_cast<double>(run_state.player_factor));
        std::printf("mission_pages=%u\n", run_state.mission_pages);
        std::printf("figures=%03x icons %u\n", run_state.figures, run_state.bar_icons);
        std::printf("title_again=%u\n", run_state.title_again);
        std::printf("sequence=%u\n", run_state.sequence);
        std::printf("script_types=%016llx\n", static_cast<unsigned long long>(run_state.script_types));
        std::printf("script_things=%016llx\n", static_cast<unsigned long long>(run_state.script_things));
        std::printf("sequence_blocks=");
        for (uint32_t start : run_state.sequence_blocks) std::printf("%08x ", start);
        std::printf("\n");
        std::printf("title_after_sequence=%u\n", run_state.title_after_sequence);
        std::printf("title=%s\n", run_state.title_frame.c_str());
        std::printf("menu=%s\n", run_state.menu_frame.c_str());
        std::printf("menu_settings=%s\n", run_state.menu_settings.c_str());
        std::printf("last_settings=%s\n", run_state.last_settings.c_str());
        std::printf("pak_messages=%s\n", run_state.pak_messages.c_str());
        std::printf("control_page=%u\n", run_state.control_page);
        std::printf("held_note=%u\n", run_state.held_note);
        std::printf("about=%u/%u\n", run_state.about, run_state.more);
        std::printf("more_opened=%u\n", run_state.more_opened);
        std::printf("credits=%u\n", run_state.credits);
        std::printf("thanks=%u\n", run_state.thanks);
        std::printf("notice=%u\n", run_state.notice);
        std::printf("sides_held=%u\n", run_state.sides_held);
        std::printf("vehicles_held=%u\n", run_state.vehicles_held);
        std::printf("choices=%u\n", run_state.choices);
        for (auto [f, digest] : run_state.digests)
            std::printf("digest_%u=%016llx\n", f, static_cast<unsigned long long>(digest));
    });
}

// The cap of each run's frames; the match's end and its result pages come well before it.
uint32_t soak_frames() {
    const char* text = std::getenv("HM_SOAK_FRAMES");
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 30000;
}
// Fewer frames than this end the run before its match has been played.
constexpr uint32_t kLeastFrames = 1000;

// Level 5's sides: the first port's of the type every match reads without a choice, the others' of
// the types that fire the other weapons.
constexpr std::array<uint32_t, 4> kWeaponsTypes = {0, testing::cartridge::kWeaponsVehicleTypes[0],
                                                   testing::cartridge::kWeaponsVehicleTypes[1],
                                                   testing::cartridge::kWeaponsVehicleTypes[2]};

// Level 4's classes in play from the match's start in the base modes: those a timed match keeps
// (kLevelObjectClasses) but the goal zone, and the objects and the team bases.
const std::vector<uint32_t> kBaseLevelObjectClasses = {1,  2,  7,  8,  10, 12, 13, 14, 15, 16, 17, 20,
                                                       21, 22, 24, 25, 27, 30, 31, 32, 33, 34, 48};

// And in the tag: those a timed match keeps, and the team vehicle.
const std::vector<uint32_t> kTagLevelObjectClasses = {1,  2,  8,  10, 12, 13, 14, 15, 16, 17, 19, 21,
                                                      22, 24, 25, 27, 28, 30, 31, 32, 33, 34, 48};

// The scenarios, one ctest entry each. Each plays at one step a frame, the pace the program gives the
// game on a machine that keeps up, but for those named AtThreeStepsAFrame, which play as a machine
// that takes a tenth of a second a frame: the timed match once more (the slow machine's fights, whose
// checks the same match at one step a frame holds too), and the rows whose pads and expected outcomes
// were made at that pace and are yet to be made again at one step (the hunt, whose sides at one step
// a frame hold no more than three objects in 28,000 frames; the levels 4 to 9, whose rarer routines a
// shot or a blast at one point of the match reaches). The campaign's scenarios are yet to be so too
// (kCampaignSteps).
// The timed matches at one step a frame play one minute of the game's (1,800 frames, as the three
// minutes at three steps did), two with the ricochet bullets' computer side among their fights, and
// the battles, the duel and the carry a third of their mode's end; at that pace the computer sides
// fight less in a minute than at three steps a frame, and their vehicles drive a third as far.
// The least distance driven is each run's own figure less a tenth: that still passes vehicles that
// drive at their cruising speed, and fails ones that stall or stop. At one step a frame: 10,085 with
// no player, 18,693 to 13,095 with one to four players in one to three minutes, the tag 2,084 to
// 2,199, the battle 18,652, the carry 552,303, the duel 10,090. At three steps a frame: 98,355 with no
// player, whose twelve computer vehicles drive it; the hunt 223,375; on level 4,
// 96,345 with no player, 91,897 with one and 103,252 with the turret kit's player; the bases
// 270,581 and the carry 327,055; on level 5 76,588, 90,781, with the player's own
// weapons 120,171, with the player who charges each weapon 108,389 and with all weapons 113,235;
// on level 6 79,374 and 94,200; the carry on level 6 229,518 and with a player 454,899; the timed match
// of level 8 with the mounted turrets' player 98,269; on level 9 90,605; level 5's player who takes
// its flame to the wall 101,194; on level 4 the player whose match destroys the train's engine 94,297.
// A hit pushes a vehicle back at no more than its own speed, so these are the distances of vehicles
// that stay on the level.
const Scenario kScenarios[] = {
    {.name = "TimedNoPlayer",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 6,
     .driven = 9'000,
     .outcome = "tanks 1 1 1 1, teams 3/0/0 0/0/0 0/0/0 1/0/0",
     .limit = 1800},
    // The same match as a machine that takes a tenth of a second a frame plays it.
    {.name = "TimedNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 10,
     .driven = 88'500,
     .outcome = "tanks 1 1 1 1, teams 16/0/0 5/0/0 10/0/0 3/0/0",
     .steps = 3},
    // Each player loses a vehicle once: the most vehicles at once grow by two with each. The most
    // pickups grow with what the destroyed vehicles drop, as these runs show.
    {.name = "TimedOnePlayer",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 7,
     .driven = 24'900},
    {.name = "TimedTwoPlayers",
     .players = 2,
     .runs = 1,
     .presses = join(kToTheTimedMatch, join(player_match(0), player_match(1))),
     .vehicles = 16,
     .pickups = 10,
     .driven = 11'900,
     .limit = 1800},
    {.name = "TimedThreePlayers",
     .players = 3,
     .runs = 1,
     .presses = join(kToTheTimedMatch, join(player_match(0), join(player_match(1), player_match(2)))),
     .vehicles = 18,
     .pickups = 11,
     .driven = 8'900,
     .limit = 1800},
    {.name = "TimedFourPlayers",
     .players = 4,
     .runs = 1,
     .presses =
         join(kToTheTimedMatch, join(player_match(0), join(player_match(1), join(player_match(2), player_match(3))))),
     .vehicles = 20,
     .pickups = 10,
     .driven = 11'700,
     .limit = 1800},
    // The modes of the menu with no player at a pad, each played to its own end. The hunt ends when a
    // side holds ten of the objects the match scatters: side 2 gathers them first. The tag ends when a
    // side's team vehicle reaches the zone: side 0's drives there from its corner.
    {.name = "HuntAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Hunt),
     .vehicles = 4,
     .pickups = 6,
     .driven = 201'000,
     .outcome = "tanks 2 2 1 2, teams 8/5/0 3/6/0 8/10/0 10/5/0",
     .steps = 3},
    {.name = "Tag",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Tag),
     .vehicles = 4,
     .pickups = 4,
     .driven = 1'800,
     .outcome = "tanks 1 2 2 2, teams 0/0/0 0/0/0 0/0/0 0/0/0"},
    // The battle ends when a side's kills reach the limit (the game's ten, five here); the duel too,
    // between the player's tank and the one computer side it fields against it, whose vehicle destroys
    // the player's again and again.
    {.name = "Battle",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Battle),
     .vehicles = 4,
     .pickups = 7,
     .driven = 16'700,
     .outcome = "tanks 2 2 1 2, teams 2/0/0 2/0/0 5/0/0 0/0/0",
     .limit = 5},
    // The carry ends when a side has kept objects at its base for the limit's frames (the game's 1200,
    // 400 here): side 1 takes one of the four home first and keeps it there. Each side fields a tank on
    // its rail beside its first vehicle.
    {.name = "Carry",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Carry),
     .vehicles = 8,
     .pickups = 4,
     .driven = 497'000,
     .outcome = "tanks 2 1 2 2, teams 0/0/0 0/1/400 0/0/0 0/0/0",
     .limit = 400},
    // The base modes on level 4, whose two bases and objects the base classes make. In the bases
    // side 2 holds both objects at the end; in the carry side 1 takes one of the two free objects
    // home and keeps it there.
    {.name = "BasesObjectsLevelAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Bases),
     .vehicles = 8,
     .pickups = 8,
     .driven = 243'500,
     .outcome = "tanks 2 2 1 2, teams 1/0/0 6/0/0 3/2/0 62/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kBaseLevelObjectClasses,
     .steps = 3},
    {.name = "CarryObjectsLevelAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Carry),
     .vehicles = 8,
     .pickups = 9,
     .driven = 294'300,
     .outcome = "tanks 2 1 2 2, teams 15/0/0 9/1/1200.01 17/0/0 1/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kBaseLevelObjectClasses,
     .steps = 3},
    // The tag on level 4: side 0's team vehicle drives from the south-west corner to its zone.
    {.name = "TagObjectsLevel",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Tag),
     .vehicles = 4,
     .pickups = 6,
     .driven = 1'900,
     .outcome = "tanks 1 2 2 2, teams 2/0/0 0/0/0 0/0/0 0/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .level_classes = kTagLevelObjectClasses},
    // Each time the player's vehicle is destroyed its view switches to the other vehicle.
    {.name = "Duel",
     .players = 1,
     .runs = 1,
     .presses = join(through_mode_menu(MenuMode::Duel), player_match(0)),
     .vehicles = 2,
     .pickups = 5,
     .driven = 9'000,
     .outcome = "tanks 2 1, teams 0/0/0 5/0/0 0/0/0 0/0/0",
     .routines = {0, 3, 0, 0},
     .limit = 5},
    // With no player the drum's ring blast comes while the train still runs: its query reaches the
    // train too.
    {.name = "ObjectsLevelNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 10,
     .driven = 86'700,
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .reached = {"class1_event"},
     .steps = 3},
    // One more shot of the player's, fired as its vehicle turns out of the north-east corner, gives
    // a match in which a shot (class 37) breaks the small breakable object on the player's way at
    // play frame 1164; the player's own shots along that way pass 72 beside it. The run is the same
    // each time, but another match on level 4 may not break it: the check says so at once. The fights
    // change: more vehicles are destroyed, and the pickups they drop lie about at once.
    {.name = "ObjectsLevelOnePlayerAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, join(player_match(0), {{0, 365, 367, kA, 0, 0, Count::PlayFrames}})),
     .vehicles = 14,
     .pickups = 11,
     .driven = 82'700,
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .reached = {"class24_break"},
     .steps = 3},
    // The player of level 4 fields the type whose vehicles start with the turret kit, and puts turrets
    // down with the secondary weapon's button: each grows out of the ground and becomes a turret.
    {.name = "ObjectsLevelTurretKitAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_firing_every_weapon(after(kToTheTimedMatch))),
     .vehicles = 14,
     .pickups = 11,
     .driven = 92'900,
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .types = {testing::cartridge::kLevelObjectsTurretLayerType, 0, 0, 0},
     .reached = {"class41_spawn", "class41_update", "class41_draw"},
     .most_turrets = 3,
     .steps = 3},
    // On level 5 the sides of ports 1 to 3 field the vehicle types whose computers fire the other
    // weapons, and every pickup lies on the level.
    {.name = "WeaponsLevelNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 69,
     .driven = 68'900,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 2,
     .types = kWeaponsTypes,
     .steps = 3},
    {.name = "WeaponsLevelOnePlayerAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 69,
     .driven = 81'700,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 2,
     .types = kWeaponsTypes,
     .steps = 3},
    // A timed match on level 5 whose player holds all weapons and the radar, collects the pickups
    // about its start (those of the lobbed projectile, the seeker and the boost among them) and fires
    // its secondary weapons plain and charged as its charge's button steps through them: the laser
    // it starts with, the missile, the mines and their barrage, the ricochet bullets, the repair, the
    // flame, the cloak and its second image, the lobbed projectile and the mines' spray.
    {.name = "WeaponsLevelPlayerArmsAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(with_all_weapons(), player_firing_every_weapon(after(with_all_weapons()))),
     .vehicles = 14,
     .pickups = 71,
     .driven = 108'100,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 48,
     .types = kWeaponsTypes,
     .radar = true,
     .player_arms = {{3, 4, 6, 8, 9, 11, 12, 13, 14, 15}, {3, 4, 6, 9, 12, 13, 15}, {39, 40}},
     .steps = 3},
    // Level 6: each side's vehicle makers send its vehicles out in the driving states besides hunting,
    // with no player and with one, whose vehicle the computer drivers meet on their ways.
    {.name = "DriversLevelNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 11,
     .driven = 71'400,
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .steps = 3},
    // The player starts the match from the menu a little later and turns right for a moment once it
    // has its next vehicle: the match then goes so that every driving state handed out is left too.
    {.name = "DriversLevelOnePlayerAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(to_the_timed_match_at(579),
                     join(player_match(0), std::vector<Press>{{0, 930, 950, 0, 1, 1, Count::PlayFrames}})),
     .vehicles = 14,
     .pickups = 11,
     .driven = 84'700,
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .steps = 3},
    // The carry on level 6: each side's tank rides its rail from its corner toward the middle while
    // its vehicles carry the middle's object home; side 2 keeps it at its base for 1200 frames.
    // And with a player, whose view switches to its tank's rail-bound vehicle; that vehicle is
    // destroyed while the player drives it, and the view goes back to the tank's first vehicle. The
    // player's view, held on the choice page, sees the middle's structure struck, flashing.
    {.name = "DriversLevelCarryOnePlayerAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(through_mode_menu(MenuMode::Carry), player_looking_through_the_choice()),
     .vehicles = 8,
     .pickups = 6,
     .driven = 409'400,
     .outcome = "tanks 2 2 1 2, teams 3/0/0 0/0/0 0/1/1200.01 2/0/0",
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .routines = {2, 1, 0, 0, 0, 0, 1, 1, 2},
     .steps = 3},
    {.name = "DriversLevelCarryAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Carry),
     .vehicles = 8,
     .pickups = 5,
     .driven = 206'500,
     .outcome = "tanks 2 2 1 2, teams 0/0/0 1/0/0 0/1/1200.01 1/0/0",
     .level = testing::cartridge::kDrivers,
     .mines = 0,
     .steps = 3},
    // The battle with a player who loses its vehicle again and again, to its C buttons and to the
    // computers' fire, and steps through the vehicle choice before taking the next one: each of the
    // eight choices ends with a vehicle.
    {.name = "BattleOnePlayerChoosing",
     .players = 1,
     .runs = 1,
     .presses = join(through_mode_menu(MenuMode::Battle), player_choosing_after_losses()),
     .vehicles = 4,
     .pickups = 5,
     .driven = 18'700,
     .outcome = "tanks 2 2 1 2, teams 0/0/0 0/0/0 5/0/0 3/0/0",
     .choices = 12,
     .limit = 5},
    // The one-player match with a Rumble Pak in the player's pad: the motor runs while the hits on the
    // player's vehicle ask it to, and stops. The pak in the pad starts play 40 frames sooner, so the
    // match goes its own way.
    {.name = "TimedOnePlayerRumble",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 6,
     .driven = 10'500,
     .rumble_pak = true,
     .limit = 1800},
    // The one-player match set up on the front end's pages: the same four sides, the player's losing
    // a vehicle once.
    // The pause's other ways out: the match restarted from it, played to its end and its result pages
    // left for the title; the match left for the front end, whose menu starts it once more. (A on
    // the result pages of the match started again from the menu does not leave them: not yet
    // understood.)
    {.name = "PauseRestart",
     .players = 1,
     .runs = 1,
     .presses =
         join(kToTheTimedMatch, join(match_left_from_its_pause(163), join(pause_menu_choice(1), kLeaveTheResults))),
     .vehicles = 14,
     .pickups = 6,
     .driven = 10'100,
     .leaves_results = true,
     .routines = {0, 0, 1, 0},
     .limit = 1800},
    {.name = "PauseQuitAndPlayAgain",
     .players = 1,
     .runs = 1,
     .presses =
         join(kToTheTimedMatch, join(match_left_from_its_pause(163),
                                     join(pause_menu_choice(2), {{0, 60, 64, kA, 0, 0, Count::FrontEndFrames}}))),
     .vehicles = 14,
     .pickups = 5,
     .driven = 21'800,
     .routines = {0, 0, 0, 1},
     .limit = 3600},
    // Two players whose vehicles carry all weapons and the radar (a password's), their views marking
    // the vehicles hit; each toggles the camera's mount there and back and switches its view.
    {.name = "TimedTwoPlayersAllWeapons",
     .players = 2,
     .runs = 1,
     .presses =
         join(with_all_weapons(), join(player_match(0, after(with_all_weapons()), true),
                                       join(player_match(1, after(with_all_weapons()), true), kLeaveTheResults))),
     .vehicles = 16,
     .pickups = 10,
     .driven = 11'700,
     .radar = true,
     .leaves_results = true,
     .routines = {4, 2, 0, 0},
     .limit = 1800},
    // The demonstration's smoke source gives off its puffs, which drift, fade and are drawn.
    {.name = "TimedThroughTheFrontEnd",
     .players = 1,
     .runs = 1,
     .presses = join(through_the_front_end(), player_match(0, after(through_the_front_end()))),
     .vehicles = 14,
     .pickups = 8,
     .driven = 20'700,
     .settings =
         "2/1/0 1/2/0 1/3/0 1/4/0 unlocked 0/1 custom 1 level entry 1 pending 3/15/12300/4500 options 24/42 1/0/1",
     .reached = {"class58_update", "class58_draw"},
     .limit = 3600},
    // Two players set the match up on the front end's pages, each taking back a confirmed side panel
    // and a chosen vehicle once; no computer side joins, so the match is the two players' vehicles.
    {.name = "TwoPlayersThroughTheFrontEnd",
     .players = 2,
     .runs = 1,
     .presses = join(two_through_the_front_end(), join(player_match(0, after(two_through_the_front_end())),
                                                       player_match(1, after(two_through_the_front_end())))),
     .vehicles = 10,
     .pickups = 6,
     .driven = 5'500,
     .outcome = "tanks 1 1, teams 0/0/0 0/0/0 0/0/0 0/0/0",
     .settings =
         "2/3/0 2/2/0 0/0/0 0/0/0 unlocked 0/0 custom 0 level entry 0 pending 0/4294967295/0/0 options 0/0 1/0/2",
     .two_at_the_pages = true,
     .routines = {0, 0, 0, 0, 1, 1},
     .limit = 1800},
    // Level 5's player of the seeker's type, which starts with the seeker's ammunition and the
    // ricochet bullets', takes the seeker's and the others' pickups down its column and charges each
    // weapon its charge's button steps to: the seeker charged finds its target; the lobbed shells, the
    // steady lobbed projectile, the boost and the turret put down fire plain.
    {.name = "WeaponsLevelPlayerChargesAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_charging_every_weapon(after(kToTheTimedMatch))),
     .vehicles = 14,
     .pickups = 70,
     .driven = 97'500,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 5,
     .types = {testing::cartridge::kWeaponsSeekerType, kWeaponsTypes[1], kWeaponsTypes[2], kWeaponsTypes[3]},
     .radar = true,
     .player_arms = {{2, 7, 8, 10, 16}, {8}, {41, 44}},
     .reached = {"class44_spawn", "class44_update", "class44_draw", "vehicle_nearest_target"},
     .steps = 3},
    // And the player of all weapons who charges each: the cloak's charge spends its ammunition, the
    // game chooses the lobbed projectile, and the second charged press throws it with its delayed
    // blast, which grows where it lands.
    {.name = "WeaponsLevelAllWeaponsChargedAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(with_all_weapons(), player_charging_every_weapon(after(with_all_weapons()))),
     .vehicles = 14,
     .pickups = 72,
     .driven = 101'900,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 61,
     .types = kWeaponsTypes,
     .radar = true,
     .player_arms = {{13, 14}, {13, 14}, {42}},
     .reached = {"class42_spawn", "class42_update", "class42_draw"},
     .steps = 3},
    // The tag on level 8: side 0's team vehicle sets off the first mine of the chain on its way, whose
    // blasts strike it, the turret beside the way and the drum, which blows up in a ring blast that
    // reaches the team vehicle and brings down the tower that carries a vehicle maker, taking the maker
    // out of its group; a mine before them brings down a tower beside the way, which collapses onto
    // what stands about it; the team vehicle drives on to its zone.
    {.name = "TagBlastYard",
     .players = 0,
     .runs = 2,
     .presses = through_mode_menu(MenuMode::Tag),
     .vehicles = 4,
     .pickups = 4,
     .driven = 1'800,
     .outcome = "tanks 1 2 2 2, teams 0/0/0 0/0/0 0/0/0 0/0/0",
     .level = testing::cartridge::kBlastYard,
     .mines = testing::cartridge::kBlastYardMines,
     .reached = {"class16_blast_damage", "class28_damage_event", "class28_blast_hit", "class13_ring_remove",
                 "class21_notify_contacts"}},
    // The timed match on level 8 with a player whose tank type fields vehicles that carry a turret on
    // each side: its view draws them with the turrets, which go with the vehicle it loses.
    {.name = "BlastYardMountedTurretsAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 12,
     .driven = 88'400,
     .level = testing::cartridge::kBlastYard,
     .mines = testing::cartridge::kBlastYardMines,
     .types = {testing::cartridge::kMountedTurretsTankType, 0, 0, 0},
     .reached = {"record_is_class16_child", "class16_kill_mounted"},
     .steps = 3},
    // The timed match on level 9, whose boxes leave the cell entities' table so few free entries that
    // at the height of the fights it runs out: each time, with no mine to give one up, a turret gives
    // up its entry and goes.
    {.name = "FullYardNoPlayerAtThreeStepsAFrame",
     .players = 0,
     .runs = 2,
     .presses = kToTheTimedMatch,
     .vehicles = 12,
     .pickups = 11,
     .driven = 81'500,
     .level = testing::cartridge::kFullYard,
     .mines = 0,
     .reached = {"object_pair_notify", "class34_reclaim_cell", "turret_cell_release"},
     .steps = 3},
    // The one player's vehicle is of the type with the parts drawn near the views.
    {.name = "NearPartsOnePlayer",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_match(0)),
     .vehicles = 14,
     .pickups = 6,
     .driven = 9'400,
     .types = {testing::cartridge::kPartsTankType, 0, 0, 0},
     .reached = {"model_submit_near_views"},
     .limit = 1800},
    // Level 5's player of the flame's type drives straight ahead from its start, out of the level, to
    // the wall about it and there holds the flame on and off: the puffs meet the wall and leave burn
    // marks on it now and then, which fade and go. (A computer side of the first port's usual type
    // fires the ricochet bullets in its place.)
    {.name = "WeaponsLevelFlameOnTheWallAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_holding_the_secondary(after(kToTheTimedMatch))),
     .vehicles = 14,
     .pickups = 68,
     .driven = 91'000,
     .level = testing::cartridge::kWeaponsLevel,
     .mines = 2,
     .types = {kWeaponsTypes[2], kWeaponsTypes[1], kWeaponsTypes[0], kWeaponsTypes[3]},
     .player_arms = {{12}, {}, {63}},
     .reached = {"class63_spawn", "class63_update", "class63_draw"},
     .steps = 3},
    // The player of level 4 who turns once and stands: the fights go otherwise, and two ricochet
    // bullets (class 38) of a computer side take the 100 hit points of the train's engine (its car of
    // kind 3). The engine leaves a wreck on the rail, and the whole train goes with it. The run is the
    // same each time, but another match on level 4 may not destroy the engine: the check says so at
    // once.
    {.name = "ObjectsLevelTrainWreckAtThreeStepsAFrame",
     .players = 1,
     .runs = 1,
     .presses = join(kToTheTimedMatch, player_turning_once()),
     .vehicles = 14,
     .pickups = 8,
     .driven = 84'800,
     .outcome = "tanks 2 1 2 2, teams 13/0/0 1/0/0 14/0/0 5/0/0",
     .level = testing::cartridge::kLevelObjects,
     .ground_top = testing::cartridge::kLevelObjectsGroundTop,
     .mines = 9,
     .reached = {"class49_spawn", "class49_update", "class49_draw"},
     .steps = 3},
};

// The classes of the objects level 4 places, all of which a timed match keeps: trains and their cars,
// pickups, wrecks, structures, the vehicle makers, breakable and toppling objects, turrets, a
// destination box, a goal zone, the collapsing tower, the other breakable and crushable kinds, the
// pop-up target, the two model-drawing objects, the hidden gun, mines and the drop.
constexpr uint32_t kLevelObjectClasses[] = {1,  2,  8,  10, 12, 13, 14, 15, 16, 17, 19,
                                            21, 22, 24, 25, 27, 30, 31, 32, 33, 34, 48};

// The level objects' routines a ring blast on level 4 reaches, and those of a flash of its light
// (kObjectEventRoutines).
constexpr const char* kBlastReachedRoutines[] = {"class12_area_event", "class16_area_event", "class17_event",
                                                 "class30_event",      "class33_event",      "class48_event",
                                                 "ramp_value",         "class45_update",     "env_record_apply"};

// The parts of the screen the layouts of one to four views cut their views to (left, top, right,
// bottom in pixels), as the views' set-up lists of the cartridge set them: three views share the
// screen as a half above two quarters.
const std::vector<std::string> kViewParts[4] = {
    {"0,0,320,240"},
    {"0,0,320,120", "0,120,320,240"},
    {"0,0,320,120", "0,120,160,240", "160,120,320,240"},
    {"0,0,160,120", "160,0,320,120", "0,120,160,240", "160,120,320,240"},
};
// The parts of a read-back frame's "part:triangles" list, those that hold triangles.
std::vector<std::string> textured_parts(const std::string& list) {
    std::vector<std::string> parts;
    std::istringstream words{list};
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon != std::string::npos && std::stoul(word.substr(colon + 1)) > 0)
            parts.push_back(word.substr(0, colon));
    }
    return parts;
}
// The weapons level 5's computer sides fire besides the main gun, the laser and the ricochet
// bullets, and the classes of what those make.
constexpr uint32_t kWeaponsLevelWeapons[] = {2, 4, 12, 14};
constexpr uint32_t kWeaponsLevelClasses[] = {11, 35, 36, 62, 57};

class Soak : public ::testing::TestWithParam<Scenario> {};

TEST_P(Soak, TheMatchRunsToItsResultPagesAndRunsAgree) {
    scenario = &GetParam();
    const uint32_t limit = soak_frames();
    ASSERT_GE(limit, kLeastFrames) << "HM_SOAK_FRAMES=" << limit << " ends the run before its match is played";
    std::vector<std::unique_ptr<kiln::testing::ScratchFolder>> apps;
    std::vector<platform::testing::StartedChild> children;
    // The runs side by side, each in a process of its own, started from this one thread.
    for (uint32_t r = 0; r < scenario->runs; ++r) {
        apps.push_back(
            std::make_unique<kiln::testing::ScratchFolder>("game_soak_" + scenario->name + std::to_string(r)));
        children.push_back(soak_run(apps.back()->path(), limit));
    }
    std::vector<std::map<std::string, std::string>> reports;
    for (platform::testing::StartedChild& child : children) {
        const kiln::testing::ChildResult r = platform::testing::wait_for_child(child);
        ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err.substr(0, 8000);
        ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
        if (reports.empty()) std::printf("%s", r.out.c_str());
        reports.push_back(reported_values(r.out));
    }
    std::map<std::string, std::string>& ra = reports.front();
    for (auto& report : reports) EXPECT_EQ(report["fault"], "");
    // The renderer's stand-in read every graphics task the runs handed over (the faults above name what it found).
    for (auto& report : reports) EXPECT_NE(report["tasks_read"], "0");
    // The title: the two clears, the backdrop and the texts' glyphs (its screen's call sets the whole
    // screen's scissor and viewport, as the one view's does); the menu adds its band and line.
    EXPECT_EQ(ra["title"], "frames 1, draws 41, commands 360, warnings 0");
    EXPECT_NE(ra["menu"].find("warnings 0"), std::string::npos) << ra["menu"];
    // The menu's A starts the timed match; after its opening pages it runs in play until its time is
    // up, and the run ends a little way into its result pages.
    const uint32_t ran = static_cast<uint32_t>(std::stoul(ra["frames"]));
    EXPECT_NE(ra["playing"], "0");
    // Each of the four sides fields its three vehicles, and they drive: at their cruising speed a
    // vehicle covers some 1.5 a frame.
    EXPECT_EQ(ra["vehicles"], std::to_string(scenario->vehicles));
    if (scenario->choices != 0) {
        EXPECT_EQ(ra["choices"], std::to_string(scenario->choices));
    }
    EXPECT_GT(std::stod(ra["driven"]), scenario->driven);
    // The level's four pickups lie about its middle, its mines across it (and on level 4's rail).
    EXPECT_EQ(ra["pickups"], std::to_string(scenario->pickups));
    EXPECT_EQ(ra["mines"], std::to_string(scenario->mines));
    // The drivers' paths go round the level's four blocks: their waypoints follow the blocks' sides.
    // A duel's one computer vehicle fights the player's where they meet, and need not go round them.
    if (scenario->vehicles > 2) {
        EXPECT_GT(std::stoul(ra["block_waypoints"]), 0u);
    }
    // They drive on the level's ground, resting on its top, with no switch to drive in the air.
    EXPECT_EQ(ra["grounded"], ra["vehicles"]);
    EXPECT_EQ(ra["throttle_without_ground"], "0");
    // The result pages show until the run ends, or until a press on them takes the match back to the
    // title, which the run then shows a while.
    if (scenario->leaves_results) {
        EXPECT_LT(std::stoul(ra["results"]), kResultFrames);
        EXPECT_EQ(ra["title_after_results"], std::to_string(kTitleFramesAfterResults));
    } else {
        EXPECT_EQ(ra["results"], std::to_string(kResultFrames));
    }
    // Every player's view drew the level's models through the draw queues, and no view more than the
    // players have; the positional sounds played where a view heard them; the result pages showed
    // each player's page.
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(ra["view_draws_" + std::to_string(v)] != "0", v < scenario->players) << "view " << v;
    EXPECT_EQ(ra["positional_sounds"] != "0", scenario->players > 0);
    // Level 3's blocks are occluders: the players' views write them into their columns and test the
    // level's other pieces against them. (The one-player matches' player starts at a corner looking
    // out of the level, and the blocks stay past the draw distance or out of its view: only two
    // players or more are held to it.)
    if (scenario->level == testing::cartridge::kLevel && scenario->players > 1) {
        for (const char* routine : kOcclusionRoutines) EXPECT_NE(ra[routine], "0") << routine;
    }
    // Every player's HUD drew its status and kept its bar (with no player the game shows the one
    // view's HUD all the same); the views of vehicles with the radar marked the vehicles hit.
    uint32_t markers = 0;
    for (uint32_t v = 0; v < kHudViews; ++v) {
        const bool shown = v < std::max<uint32_t>(scenario->players, 1);
        EXPECT_EQ(ra["status_draws_" + std::to_string(v)] != "0", shown) << "view " << v;
        EXPECT_EQ(ra["bar_updates_" + std::to_string(v)] != "0", shown) << "view " << v;
        markers += static_cast<uint32_t>(std::stoul(ra["markers_drawn_" + std::to_string(v)]));
    }
    EXPECT_EQ(markers != 0, scenario->radar);
    // The cameras toggled and the ways out of the pause taken as the presses meant.
    for (size_t k = 0; k < std::size(kCountedRoutines); ++k)
        EXPECT_EQ(ra[kCountedRoutines[k]], std::to_string(scenario->routines[k])) << kCountedRoutines[k];
    // A frame of play is one the renderer draws whole, and each player's view in it draws textured
    // triangles: the level's ground, blocks and vehicles.
    EXPECT_EQ(ra["play_frame"].substr(0, 9), "frames 1,") << ra["play_frame"];
    EXPECT_NE(ra["play_frame"].find("warnings 0"), std::string::npos) << ra["play_frame"];
    EXPECT_GE(std::stoul(ra["play_textured_projections"]), scenario->players);
    EXPECT_EQ(ra["play_textured_projections"] == "0", scenario->players == 0);
    EXPECT_EQ(ra["play_textured_triangles"] != "0", scenario->players > 0);
    // Each view's textured draws are cut to its own part of the screen: the whole of it for one view,
    // a half for each of two, a half and two quarters for three, a quarter for each of four.
    if (scenario->players > 0) {
        const std::vector<std::string> parts = textured_parts(ra["play_textured_parts"]);
        EXPECT_EQ(parts.size(), scenario->players) << ra["play_textured_parts"];
        const std::vector<std::string>& layout = kViewParts[scenario->players - 1];
        for (const std::string& part : parts)
            EXPECT_NE(std::find(layout.begin(), layout.end(), part), layout.end())
                << part << " is no part of the layout of " << int{scenario->players} << " views";
    }
    EXPECT_EQ(ra["result_pages"], std::to_string((1u << scenario->players) - 1));
    // Each player's page counted its counters up to the player's values, one after another.
    EXPECT_EQ(ra["counted"], std::to_string((1u << scenario->players) - 1));
    // Who won and what each side scored, as the result pages open.
    if (!scenario->outcome.empty()) {
        EXPECT_EQ(ra["outcome"], scenario->outcome);
    }
    // The sides fight: their shots hit vehicles, whose hit points fall until some are destroyed;
    // destroyed vehicles leave wrecks and their sides' makers replace them, so the vehicles made in
    // play are the sides' first ones (three for each computer side, one for each player) and one
    // for each destroyed, but for those destroyed too late in the match to come back before its end. The impacts and the destructions start effects, whose objects reach their
    // pools and all end again; the kills each tank's result page counts are the destructions of an
    // enemy it made. With a player at a pad, rumble answers the hits on the player's vehicle.
    // The modes whose sides field one vehicle each (the hunt, the tag) need not come to a fight.
    const bool fights = scenario->vehicles >= 12;
    if (fights) {
        EXPECT_NE(ra["shots"], "0");
        // Besides the main gun the computer sides fire their tanks' special weapons: the laser's
        // beams and the ricochet bullets, three a shot.
        EXPECT_NE(ra["weapon_1"], "");
        for (uint32_t w : {testing::cartridge::kLaserWeapon, testing::cartridge::kBulletWeapon})
            EXPECT_NE(ra["weapon_" + std::to_string(w)], "") << "weapon " << w << " never fired";
        EXPECT_NE(ra["beams"], "0");
        EXPECT_NE(ra["bullets"], "0");
        EXPECT_NE(ra["vehicle_hits"], "0");
        EXPECT_NE(ra["hp_falls"], "0");
        EXPECT_NE(ra["destroyed"], "0");
        EXPECT_NE(ra["wrecks"], "0");
        const uint32_t first = 12u + scenario->players;
        EXPECT_GT(std::stoul(ra["vehicles_made"]), first);
        EXPECT_LE(std::stoul(ra["vehicles_made"]), first + std::stoul(ra["destroyed"]));
        for (uint32_t c : kFightClasses) {
            EXPECT_NE(ra["effect_most_" + std::to_string(c)], "0") << "class " << c;
            // The turrets of levels 4, 6 and 9 and the vehicles about them keep a shot in flight from
            // the first fight to the match's end.
            if (c == kShotClass &&
                (scenario->level == testing::cartridge::kLevelObjects ||
                 scenario->level == testing::cartridge::kDrivers || scenario->level == testing::cartridge::kFullYard))
                continue;
            EXPECT_EQ(ra["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
        }
        EXPECT_FALSE(ra["kills_on_results"].empty());
        EXPECT_EQ(ra["kills_on_results"], ra["kills_counted"]);
    }
    EXPECT_EQ(ra["rumbles"] != "0", scenario->players > 0);
    // With a Rumble Pak in the pad, start-up gives the first player its motor, and the pages' checks
    // for a lost pak and the match's stops initialise it again; each rumble asked for
    // while the motor is idle starts it on the next controller step, it is started only while a
    // rumble runs, and stopped again, on the pad's own port alone. With none, the motor never runs.
    if (scenario->rumble_pak) {
        EXPECT_EQ(ra["rumble_port"], "0");
        EXPECT_NE(ra["idle_requests"], "0");
        EXPECT_GE(std::stoul(ra["motor_starts"]), std::stoul(ra["idle_requests"])) << ra["motor"];
        EXPECT_GE(std::stoul(ra["motor_stops"]), std::stoul(ra["motor_starts"])) << ra["motor"];
        EXPECT_GE(std::stoul(ra["first_start"]), std::stoul(ra["first_request"]));
        EXPECT_NE(ra["motor"].find(" 0 unasked, 0 other ports, off"), std::string::npos) << ra["motor"];
        EXPECT_NE(ra["motor_inits"], "0");
    } else {
        EXPECT_EQ(ra["rumble_port"], "-1");
        EXPECT_EQ(ra["motor_starts"], "0");
    }
    // The front end plays its piece and the match the command piece, whose first section doubles the
    // tempo of 120 beats a minute.
    EXPECT_EQ(ra["music_pieces"],
              std::to_string(1u << testing::cartridge::kTitleMusic | 1u << testing::cartridge::kCommandMusic));
    EXPECT_EQ(ra["music_tempo"], "240");
    // A match that reaches the near views' draw of a vehicle's parts hands them to a view's list.
    if (std::ranges::find(scenario->reached, "model_submit_near_views") != scenario->reached.end()) {
        EXPECT_NE(ra["near_part_draws"], "0");
    }
    if (scenario->level == testing::cartridge::kLevelObjects) {
        // Every class level 4 places is in play from its start, the vehicles climb its ramps, its
        // train runs along its rail, and a match of twelve vehicles breaks, topples and strikes down
        // its objects (one structure starts damaged: another one is struck).
        const std::vector<uint32_t> classes =
            scenario->level_classes.empty()
                ? std::vector<uint32_t>(std::begin(kLevelObjectClasses), std::end(kLevelObjectClasses))
                : scenario->level_classes;
        for (uint32_t c : classes) EXPECT_NE(ra["class_" + std::to_string(c)], "") << "class " << c << " never in play";
        // The box-shaped goal zone's record reaches its spawn at every level load, whatever the mode.
        EXPECT_EQ(ra["box_zone_spawn"], "1");
        if (scenario->most_turrets != 0) {
            const std::string turrets = ra["class_16"];
            EXPECT_EQ(turrets.substr(turrets.rfind('.') + 1), std::to_string(scenario->most_turrets)) << turrets;
        }
        EXPECT_NE(ra["sloped"], "0");
        EXPECT_GT(std::stod(ra["train_moved"]), 1000.0);
        if (fights) {
            EXPECT_NE(ra["broken"], "0");
            EXPECT_NE(ra["toppled"], "0");
            EXPECT_GE(std::stoul(ra["struck"]), 2u);
            // A drum the fights break blows up in a ring blast: its query reaches the destination box,
            // the drawn model, the hidden gun and the drop, and its reach strikes the structure and
            // the turret beside it, whose hits fall off with the distance. Another blows up in a
            // flash that draws the level's light and colours away and back.
            for (const char* routine : kBlastReachedRoutines) EXPECT_NE(ra[routine], "0") << routine;
        }
    }
    if (scenario->level == testing::cartridge::kWeaponsLevel) {
        // The computer sides of level 5's types fire their special weapons too: the lobbed shells,
        // the guided missile, the flame and the lobbed projectile; the missiles, the flame streams,
        // the projectiles, the sparks their blasts throw and the marks of the hits on the shields
        // of the flame's vehicles reach their pools and all end again. The breakable objects the shots
        // break blow up, and their blasts push and tilt the vehicles about them.
        for (uint32_t w : kWeaponsLevelWeapons)
            EXPECT_NE(ra["weapon_" + std::to_string(w)], "") << "weapon " << w << " never fired";
        for (uint32_t c : kWeaponsLevelClasses) {
            EXPECT_NE(ra["effect_most_" + std::to_string(c)], "0") << "class " << c;
            EXPECT_EQ(ra["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
        }
        EXPECT_NE(ra["blasts_pushed"], "0");
        EXPECT_NE(ra["blasts_tilted"], "0");
    }
    // The level objects' rarer routines the scenario's match reaches, on whichever level.
    // A name the run does not count would read as "" and pass: it fails, as a routine never entered.
    for (const std::string& routine : scenario->reached) {
        EXPECT_NE(ra[routine], "") << routine << " is not counted";
        EXPECT_NE(ra[routine], "0") << routine;
    }
    {
        for (uint32_t w : scenario->player_arms.weapons)
            EXPECT_NE(ra["player_weapon_" + std::to_string(w)], "") << "weapon " << w << " never fired by the player";
        for (uint32_t w : scenario->player_arms.charged)
            EXPECT_NE(ra["charged_" + std::to_string(w)], "") << "weapon " << w << " never fired charged";
        for (uint32_t c : scenario->player_arms.classes) {
            EXPECT_NE(ra["effect_most_" + std::to_string(c)], "0") << "class " << c;
            EXPECT_EQ(ra["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
        }
    }
    if (scenario->level == testing::cartridge::kDrivers) {
        // Every driving state the makers hand out, or that one of them hands over to, is entered
        // and left again: by its own rules, or, for those the game leaves only at the vehicle's
        // destruction (the hold, the patrols, the search, the follow, the acts, the ways to a
        // command's points), where the sides' fights destroy their vehicles. State 20 has neither a
        // set-up nor an update; the detour (24), which starts where a driver's way is blocked, starts
        // in the match with a player. (The carry fields no maker's vehicles.)
        for (uint32_t state = 1; fights && state < kAiStates; ++state) {
            if (state == 20 || (state == 24 && scenario->players == 0)) continue;
            SCOPED_TRACE(state);
            const std::string counts = ra["state_" + std::to_string(state)];
            const size_t slash = counts.find('/');
            ASSERT_NE(slash, std::string::npos) << "never entered";
            EXPECT_NE(counts.substr(0, slash), "0") << "never entered";
            EXPECT_NE(counts.substr(slash + 1), "0") << "never left";
        }
        // The sides' turrets are their enemies' goals, and in the timed match with no player some are
        // struck down (with a player's vehicle among them the fights go elsewhere); the structure,
        // the breakable objects and the posts on the ways are struck, broken and toppled (in the match
        // with a player the posts stand to its end).
        const std::string turrets = ra["class_16"];
        if (fights && scenario->players == 0) {
            EXPECT_NE(turrets.substr(0, turrets.find('.')), turrets.substr(turrets.rfind('.') + 1)) << turrets;
        }
        for (const char* key : {"broken", "struck"}) EXPECT_NE(ra[key], "0") << key;
        if (scenario->players == 0) {
            EXPECT_NE(ra["toppled"], "0");
        }
        // The player's vehicle, which starts facing out of the level, drives into the destination box
        // ahead of it, waits out of play a while and comes back at the box's destination.
        EXPECT_EQ(ra["passage_steps"] != "0", scenario->players > 0);
        EXPECT_EQ(ra["passages"] != "0", scenario->players > 0);
        // In the carry the sides' tanks ride their rails, and the objects are taken and carried home.
        if (!fights) {
            EXPECT_GT(std::stod(ra["rail_driven"]), 100'000.0);
            EXPECT_NE(ra["objects_home"], "0");
        }
    }
    EXPECT_LT(ran, limit);
    // Through the front end's pages: the match has the sides and vehicles they chose, and the pages,
    // the match's and the vehicle choice's among them, drew every element kind, the choice's frame
    // read back without a warning.
    if (scenario->two_at_the_pages) {
        EXPECT_EQ(ra["settings"], scenario->settings);
        EXPECT_NE(ra["notice"], "0");
        EXPECT_NE(ra["sides_held"], "0");
        EXPECT_NE(ra["vehicles_held"], "0");
    } else if (!scenario->settings.empty()) {
        EXPECT_EQ(ra["settings"], scenario->settings);
        EXPECT_EQ(ra["kinds"], "fffffe");
        EXPECT_NE(ra["choice"].find("warnings 0"), std::string::npos) << ra["choice"];
        // The menu's demonstration played its sequence to the camera script's end, with the scripts of
        // the camera (type 0), the two lights (1, 2), a vehicle (10), a pop-up gun (30), a train (32),
        // a team vehicle (33), a class-31 object (34), a marker (40), a smoke source (41) and the four
        // overlays (50 to 53). The camera, the vehicle, the gun, the marker, the smoke source and the
        // overlays held their things; level 3 lends the sequence no train, team vehicle or class-31
        // object, so those scripts search the object pool and run on without one.
        EXPECT_NE(ra["sequence"], "0");
        EXPECT_EQ(ra["script_types"], "003c030740000407");
        EXPECT_EQ(ra["script_things"], "003c030040000401");
        // The options page's CONTROLS line opened the player's control page, and Z held it a while.
        EXPECT_NE(ra["control_page"], "0");
        EXPECT_NE(ra["held_note"], "0");
        // The about page stayed until it was unlocked and B left it, after its second page.
        EXPECT_GT(std::stoul(ra["about"].substr(0, ra["about"].find('/'))), 60u) << ra["about"];
        EXPECT_NE(ra["about"].substr(ra["about"].find('/')), "/0") << ra["about"];
        EXPECT_EQ(ra["more_opened"], "6") << "each way out of the second page closed it";
        EXPECT_NE(ra["credits"], "0");
        EXPECT_NE(ra["thanks"], "0");
    }
    for (size_t r = 1; r < reports.size(); ++r) {
        std::map<std::string, std::string>& rb = reports[r];
        EXPECT_EQ(ra["frames"], rb["frames"]);
        EXPECT_EQ(ra["first_results"], rb["first_results"]);
        std::vector<std::string> keys{"digest_" + std::to_string(ran)};
        for (uint32_t f : {1000u, 10000u})
            if (f < ran) keys.push_back("digest_" + std::to_string(f));
        for (const std::string& key : keys) {
            EXPECT_FALSE(ra[key].empty()) << key;
            EXPECT_EQ(ra[key], rb[key]) << key;
        }
    }
}

// The campaign through the front end's campaign line, one player at the first pad: the opening
// pages' banner pressed on, then full throttle ahead from play's first frame (543) to the mission's
// goal zone, released before the result pages open (815), whose lines the stick would step through. On
// the result pages the choice goes past the save (down to the second line, A), and the
// second mission's opening pages are pressed on in turn.
std::vector<Press> campaign_first_mission() {
    std::vector<Press> presses = through_mode_menu(MenuMode::Campaign);
    presses.push_back({0, 540, 790, 0, 0, 1});
    for (uint32_t f = 500; f < 600; f += 40) presses.push_back({0, f, f + 3, kA});
    presses.push_back({0, 820, 823, kDown});
    presses.push_back({0, 860, 863, kA});
    for (uint32_t f = 940; f < 1300; f += 40) presses.push_back({0, f, f + 3, kA});
    return presses;
}
// The same from the title with a progress code: down to the password line, A, the code typed on the
// keypad and ENTER; once the page has closed by itself, up to the mode line, left to the campaign
// and A, and the opening pages' banner pressed on.
std::vector<Press> campaign_from_code(std::string_view code) {
    uint32_t key = 3;
    std::vector<Press> presses =
        join({{0, 90, 94, kStart}}, pad_script("D D A " + typed(key, {code}) + " - - U U L A"));
    const uint32_t from = after(presses);
    for (uint32_t f = from + 60; f < from + 460; f += 40) presses.push_back({0, f, f + 3, kA});
    return presses;
}

// The campaign's scenarios press their pads at frames of the run and of play measured at three steps
// a frame, as a machine that takes a tenth of a second a frame plays: at one step a frame their
// presses come at other points of the game, and they are yet to be made again at that pace.
constexpr uint32_t kCampaignSteps = 3;

// One run of a campaign scenario, its report.
std::map<std::string, std::string> campaign_run(const Scenario& s) {
    scenario = &s;
    kiln::testing::ScratchFolder app("game_soak_" + s.name);
    platform::testing::StartedChild child = soak_run(app.path(), soak_frames());
    const kiln::testing::ChildResult r = platform::testing::wait_for_child(child);
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err.substr(0, 8000);
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
    std::printf("%s", r.out.c_str());
    return reported_values(r.out);
}

// The first mission is won at its goal zone: the player's tank wins, the computers' lose (they field
// no vehicle in it), on the way the player breaks the object that starts the missions' timed
// messages, and the result pages show the progress code of the next mission; past
// the save the campaign goes on to the second mission, whose step record is the match's. A second
// run that types that code on the password page starts the campaign at the second mission.
TEST(SoakCampaign, AMissionWonLeavesTheCodeOfTheNextOneWhichThePasswordPageStartsAt) {
    const Scenario first{.name = "CampaignFirstMission",
                         .players = 1,
                         .runs = 1,
                         .presses = campaign_first_mission(),
                         .vehicles = 1,
                         .pickups = 5,
                         .driven = 0,
                         .steps = kCampaignSteps};
    Scenario won = first;
    won.end_step = 1;
    std::map<std::string, std::string> a = campaign_run(won);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], "0");
    EXPECT_EQ(a["outcome"], "tanks 1 2 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0");
    EXPECT_NE(a["results"], "0");
    EXPECT_EQ(a["mission_pages"], "1");
    // The figures' page counted the player's counters and the time, then its bar dropped to the
    // total before the mission and grew to the one after, drawing its icon, and the bonus line went.
    EXPECT_EQ(a["figures"], "1d5 icons 1");
    // On the way the player breaks the object that starts the missions' timed messages.
    EXPECT_EQ(a["class_0"], "0..1");
    ASSERT_EQ(a["progress_code"].size(), 10u) << a["progress_code"];
    EXPECT_EQ(a["step"], "1");
    EXPECT_EQ(a["step_record_current"], "1");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());

    Scenario from_code{.name = "CampaignFromCode",
                       .players = 1,
                       .runs = 1,
                       .presses = campaign_from_code(a["progress_code"]),
                       .vehicles = 1,
                       .pickups = 5,
                       .driven = 0,
                       .steps = kCampaignSteps};
    from_code.end_step = 1;
    std::map<std::string, std::string> b = campaign_run(from_code);
    EXPECT_EQ(b["fault"], "");
    EXPECT_EQ(b["first_step"], "1");
    EXPECT_EQ(b["step_record_current"], "1");
    EXPECT_LT(std::stoul(b["frames"]), soak_frames());
}

// The first mission is lost with the computers' help on: its one vehicle, which takes all the credits
// the campaign starts with, is given up with the four C buttons (play from 893), and with no credits
// for another the player's side is out. On the pages (1033) A takes the focused TRY AGAIN, which
// starts the mission once more, counted as a retry; there A chooses the vehicle and the C buttons give
// it up again. The third try, eased by the help, gives the player's side a quarter more; lost once
// more, down and A take QUIT, which gives up to the title's page (1743).
TEST(SoakCampaign, AMissionLostIsTriedAgainAndQuitToTheTitle) {
    // Down to the options line and A; down to the three-way choice, left to the computers' help, B
    // back; up to the mode line, left to the campaign and A.
    std::vector<Press> presses = join({{0, 90, 94, kStart}}, pad_script("D A - D D L B - U L A"));
    const uint32_t at = after(presses) - 36 - 4;  // the campaign's A
    for (uint32_t f = 290; f < 390; f += 40) presses.push_back({0, at + f, at + f + 3, kA});
    presses.push_back({0, at + 410, at + 440, kAllC});
    // Each try again: A on TRY AGAIN, A for the vehicle, the C buttons.
    for (uint32_t again : {580u, 870u}) {
        presses.push_back({0, at + again, at + again + 3, kA});
        presses.push_back({0, at + again + 80, at + again + 83, kA});
        presses.push_back({0, at + again + 120, at + again + 150, kAllC});
    }
    presses.push_back({0, at + 1140, at + 1143, kDown});
    presses.push_back({0, at + 1180, at + 1183, kA});
    Scenario lost{.name = "CampaignLost",
                  .players = 1,
                  .runs = 1,
                  .presses = presses,
                  .vehicles = 1,
                  .pickups = 5,
                  .driven = 0,
                  .steps = kCampaignSteps};
    lost.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(lost);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], "0");
    // Both times the player's tank is out and the computers' sides win; tank 3, on the player's
    // team, loses with it.
    const std::string out = "tanks 2 1 1 2, teams 0/0/0 0/0/0 0/0/0 0/0/0";
    EXPECT_EQ(a["ends"], out + "; " + out + "; " + out);
    EXPECT_EQ(a["step"], "0");
    EXPECT_EQ(a["most_retries"], "2");
    // The lost pages count the counters and the time, and have no bar to start.
    EXPECT_EQ(a["figures"], "015 icons 0");
    // With the computers' help the third try makes the player's side stronger.
    EXPECT_EQ(a["player_factor"], "1.25");
    EXPECT_NE(a["title_again"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// Two players at the first two pads play the campaign on one side: the first drives to the first
// mission's goal as alone, and the side wins it; the two players' pages show the code of the next
// mission, and past the save the campaign goes on to it.
TEST(SoakCampaign, TwoPlayersWinAMissionOnOneSide) {
    Scenario two{.name = "CampaignTwoPlayers",
                 .players = 2,
                 .runs = 1,
                 .presses = campaign_first_mission(),
                 .vehicles = 1,
                 .pickups = 5,
                 .driven = 0,
                 .steps = kCampaignSteps};
    two.end_step = 1;
    std::map<std::string, std::string> a = campaign_run(two);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], "0");
    EXPECT_EQ(a["ends"], "tanks 1 1 2 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0");
    EXPECT_EQ(a["mission_pages"], "2");
    // Both players' counters arrived, each waiting for both of the counters before it, and the bar
    // counted to its end.
    EXPECT_EQ(a["figures"], "1ff icons 1");
    EXPECT_EQ(a["progress_code"].size(), 10u) << a["progress_code"];
    EXPECT_EQ(a["step"], "1");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// The progress code of a step of the cartridge's campaign, as a won mission's pages would show it, with
// no scores and the counter (the credits the mission starts with) at `credits`.
std::string campaign_code(uint32_t step, uint32_t credits) {
    testing::WorldBase w;
    testing::load_code_data(w.rdram, testing::make_cartridge());
    constexpr uint32_t kCode = 0x80300000;
    w.call(progress_code_encode, {step, 0, 0, credits, kCode});
    return testing::read_text(w.rdram, kCode, kProgressCodeLength);
}

// The third mission, started from its code: the player's tank holds the take-over blast. Full
// throttle from play's first frame toward the middle, past the computer sides' turrets on its way,
// among the other sides' vehicles; the blast fired with the secondary weapon's button once the
// computer sides have fielded their vehicles, and the vehicle given up with the four C buttons once
// the blast has done its work; the code's credits buy that one vehicle, and with none for another the
// player's side is out and the mission's pages open.
TEST(SoakCampaign, TheTakeOverBlastTurnsTheOtherSidesVehiclesAndTurretsItReaches) {
    constexpr Count kPlay = Count::PlayFrames;
    const std::vector<Press> presses =
        join(campaign_from_code(campaign_code(testing::cartridge::kTakeOverMission, 30)),
             {{0, 0, 700, 0, 0, 1, kPlay}, {0, 300, 304, kLeft, 0, 0, kPlay}, {0, 700, 730, kAllC, 0, 0, kPlay}});
    Scenario take{.name = "CampaignTakeOver",
                  .players = 1,
                  .runs = 1,
                  .presses = presses,
                  .vehicles = 16,
                  .pickups = 8,
                  .driven = 0,
                  .steps = kCampaignSteps};
    take.level = testing::cartridge::kDrivers;
    std::map<std::string, std::string> a = campaign_run(take);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], std::to_string(testing::cartridge::kTakeOverMission));
    EXPECT_EQ(a["step_record_current"], "1");
    for (const char* routine :
         {"vehicle_blast_convert", "vehicle_change_side", "random_scatter", "class16_area_event", "class16_capture",
          "class47_spawn_group", "class47_spawn", "class61_update", "class47_update", "billboard_jitter_copy",
          "class47_draw", "class60_spawn", "class60_update", "class60_draw"})
        EXPECT_NE(a[routine], "0") << routine;
    EXPECT_NE(a["side_changes"], "0");
    EXPECT_NE(a["turrets_taken"], "0");
    // Some of the vehicles' rolls resist, which only stuns them until a later step of the ring.
    EXPECT_GT(std::stoul(a["random_scatter"]), std::stoul(a["side_changes"]) + std::stoul(a["turrets_taken"]));
    // The billboards, their emitters and the flashes reach their pools and all end.
    for (uint32_t c : {47u, 60u, 61u}) {
        EXPECT_NE(a["effect_most_" + std::to_string(c)], "0") << "class " << c;
        EXPECT_EQ(a["effect_emptied_" + std::to_string(c)], "1") << "class " << c;
    }
    // The player's side, out of vehicles, loses the mission.
    EXPECT_EQ(a["ends"].substr(0, 8), "tanks 2 ") << a["ends"];
    EXPECT_NE(a["results"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// From the title to the step search's level page: the password page's code that turns the search on,
// then the mode line, the campaign and its player line, and then `on_the_page`'s presses there.
std::vector<Press> to_the_step_searchs_level_page(const std::string& on_the_page) {
    uint32_t key = 3;
    return join({{0, 90, 94, kStart}}, pad_script("D D A " + typed(key, {"KD01"}) + " - - U U L U A" + on_the_page));
}

// The password page's code that turns the campaign's step search on, typed from the title as a
// progress code is; once the page has closed by itself, up to the mode line, left to the campaign,
// up to the player line and A: with the search on, the campaign's way out of the menu opens the level
// page, whose first entry, the delivery level, the first A there takes. The campaign starts at the
// delivery mission, which it otherwise skips, and that mission's zone of the humans gives the HUD its
// shared number. Full throttle ahead from play's first frame (1253) reaches the zone, which wins the
// mission; on its pages down and A go on, and as the mission was the campaign's last step, the
// campaign ends on its closing page, whose A (1700) takes it back to the title.
TEST(SoakCampaign, TheStepSearchsLevelPageStartsTheDeliveryMissionWhoseWinEndsTheCampaign) {
    using testing::cartridge::kDeliveryStep;
    std::vector<Press> presses = to_the_step_searchs_level_page("");
    const uint32_t from = after(presses);
    for (uint32_t f = from + 60; f < from + 460; f += 40) presses.push_back({0, f, f + 3, kA});
    presses.push_back({0, 1250, 1500, 0, 0, 1});
    presses.push_back({0, 1530, 1533, kDown});
    presses.push_back({0, 1570, 1573, kA});
    for (uint32_t f = 1700; f < 2500; f += 60) presses.push_back({0, f, f + 3, kA});
    Scenario search{.name = "CampaignStepSearch",
                    .players = 1,
                    .runs = 1,
                    .presses = presses,
                    .vehicles = 1,
                    .pickups = 5,
                    .driven = 0,
                    .steps = kCampaignSteps};
    search.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(search);
    EXPECT_EQ(a["fault"], "");
    EXPECT_EQ(a["first_step"], std::to_string(kDeliveryStep));
    EXPECT_NE(a["level_page_enter"], "0");
    EXPECT_NE(a["hud_set_shared_value"], "0");
    EXPECT_NE(a["nop_callback"], "0");
    EXPECT_EQ(a["ends"], "tanks 1, teams 0/0/0 0/0/0 0/0/0 0/0/0");
    EXPECT_EQ(a["mission_pages"], "1");
    EXPECT_EQ(a["frontend_submode8_start"], "1");
    EXPECT_NE(a["title_again"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// The step search's level page as above, right to its second entry, the race, and A, and the opening
// pages pressed on before play (1344): the computers' side makes its vehicle behind its own zone, and
// its first yards into the zone lose the mission for the player, whose tank loses and the computers'
// wins. On the lost mission's pages (1352), once they have counted, down and A take QUIT, which gives
// up to the title. Or A takes TRY AGAIN (1600), which starts the race over at once without its opening
// pages: the computers' side makes its vehicle behind its zone again, which drives through the zone
// and loses the mission once more; on those pages down and A take QUIT.
TEST(SoakCampaign, TheStepSearchsRaceIsLostWhenTheComputersVehicleReachesItsZoneEachTimeItIsTried) {
    using testing::cartridge::kRaceStep;
    struct Tries {
        const char* name;
        uint32_t quit;  // the frame of down on the last lost pages; A follows 40 frames later
        bool again;     // A on TRY AGAIN at 1600 first
    };
    for (const Tries& t : {Tries{"CampaignRace", 1600, false}, Tries{"CampaignRaceAgain", 1900, true}}) {
        SCOPED_TRACE(t.name);
        std::vector<Press> presses = to_the_step_searchs_level_page(" - R");
        const uint32_t from = after(presses);
        for (uint32_t f = from + 30; f < 1270; f += 40) presses.push_back({0, f, f + 3, kA});
        if (t.again) presses.push_back({0, 1600, 1603, kA});
        presses.push_back({0, t.quit, t.quit + 3, kDown});
        presses.push_back({0, t.quit + 40, t.quit + 43, kA});
        Scenario race{.name = t.name,
                      .players = 1,
                      .runs = 1,
                      .presses = presses,
                      .vehicles = 2,
                      .pickups = 5,
                      .driven = 0,
                      .steps = kCampaignSteps};
        race.end_on_title = true;
        std::map<std::string, std::string> a = campaign_run(race);
        EXPECT_EQ(a["fault"], "");
        EXPECT_EQ(a["first_step"], std::to_string(kRaceStep));
        EXPECT_NE(a["player_side_lose"], "0");
        const std::string lost = "tanks 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0";
        EXPECT_EQ(a["ends"], t.again ? lost + "; " + lost : lost);
        EXPECT_EQ(a["mission_pages"], "1");
        EXPECT_EQ(a["most_retries"], t.again ? "1" : "0");
        EXPECT_NE(a["title_again"], "0");
        EXPECT_LT(std::stoul(a["frames"]), soak_frames());
    }
}

// The race tried again, as above, with the clock a PC's host gives: TRY AGAIN starts the race in the
// pass that measures its first frame, so the match start's reset of the frame clock and the frame's
// timing are apart only by the host's work in that pass (a few hundred microseconds, or none on a
// coarse clock), and the next pass's landing of each vehicle's corners divides by that step. The
// vehicles stay on the ground, and the race is lost again as it was. Without a floor under the
// host's frame step the first vehicle is thrown hundreds of units up the frame after the retry (at no
// work at all, to a height that is no number): off until the host's step floor is installed here as
// the program installs it.
TEST(SoakCampaign, DISABLED_TheRaceTriedAgainAtAHostsWorkTimeKeepsItsVehiclesOnTheGround) {
    for (uint32_t work_us : {100u, 500u, 0u}) {
        SCOPED_TRACE(work_us);
        std::vector<Press> presses = to_the_step_searchs_level_page(" - R");
        const uint32_t from = after(presses);
        for (uint32_t f = from + 30; f < 1270; f += 40) presses.push_back({0, f, f + 3, kA});
        presses.push_back({0, 1600, 1603, kA});
        presses.push_back({0, 1900, 1903, kDown});
        presses.push_back({0, 1940, 1943, kA});
        Scenario race{.name = "CampaignRaceAgainAtHostWork" + std::to_string(work_us),
                      .players = 1,
                      .runs = 1,
                      .presses = presses,
                      .vehicles = 2,
                      .pickups = 5,
                      .driven = 0,
                      .end_on_title = true,
                      .steps = kCampaignSteps,
                      .work_us = work_us};
        std::map<std::string, std::string> a = campaign_run(race);
        EXPECT_EQ(a["fault"], "");
        const std::string lost = "tanks 2 1, teams 0/0/0 0/0/0 0/0/0 0/0/0";
        EXPECT_EQ(a["ends"], lost + "; " + lost);
        EXPECT_EQ(a["most_retries"], "1");
        EXPECT_LT(std::stof(a["highest"]), soak::kHighestAboveGround);
    }
}

// The menu's intro line: down from the mode line past the options, password, demo and pak lines to
// it, A. The game plays its first sequence, the intro's block, and goes back to the title.
TEST(SoakFrontEnd, TheMenusIntroLinePlaysTheFirstSequenceAndGoesBackToTheTitle) {
    Scenario intro{.name = "IntroLine",
                   .players = 1,
                   .runs = 1,
                   .presses = join({{0, 90, 94, kStart}}, pad_script("D D D D D A")),
                   .vehicles = 0,
                   .pickups = 0,
                   .driven = 0};
    intro.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(intro);
    EXPECT_EQ(a["fault"], "");
    EXPECT_NE(a["sequence"], "0");
    EXPECT_EQ(a["sequence_blocks"], "b0514720 ");
    EXPECT_NE(a["title_after_sequence"], "0");
    EXPECT_EQ(a["playing"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

// The password page's code KD07, typed from the title as the step search's code is, plays its
// sequence: the vehicle of the type with the parts drawn near the views takes their look from the
// colour code its script gives it, and the game goes back to the title.
TEST(SoakFrontEnd, APasswordsSequenceDrawsItsVehiclesPartsByTheirColourCode) {
    uint32_t key = 3;
    Scenario parts{.name = "PartsSequence",
                   .players = 1,
                   .runs = 1,
                   .presses = join({{0, 90, 94, kStart}}, pad_script("D D A " + typed(key, {"KD07"}))),
                   .vehicles = 0,
                   .pickups = 0,
                   .driven = 0};
    parts.end_on_title = true;
    std::map<std::string, std::string> a = campaign_run(parts);
    EXPECT_EQ(a["fault"], "");
    EXPECT_NE(a["sequence"], "0");
    EXPECT_EQ(a["sequence_blocks"], "b0529428 ");
    EXPECT_NE(a["color_code_of_flags"], "0");
    EXPECT_NE(a["model_submit_near_views"], "0");
    EXPECT_NE(a["near_part_draws"], "0");
    EXPECT_NE(a["title_after_sequence"], "0");
    EXPECT_EQ(a["playing"], "0");
    EXPECT_LT(std::stoul(a["frames"]), soak_frames());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Soak, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& row) { return row.param.name; });

// The Controller Pak in the first pad, the host's own image of it on disk, through the game's pages:
// the options page's SAVE line and the menu's PAK line, each run a process of its own over the image
// the one before left.
namespace hp = hmcf::pak;
constexpr uint16_t kPakCompany = 0x3459;  // the cartridge's company and game codes
constexpr uint32_t kPakGame = 0x4E484D45;
constexpr uint32_t kPakRunFrames = 1200;

// From the title to the options page (D A on the menu), the effects' volume raised, down past the
// music, the choice and the two switches to SAVE, A; 60 frames later A on the pak's page.
constexpr std::string_view kSaveScript = "D A  R20 D D D D D A  - - A  - - - -";
// From the title down the menu to its PAK line, A; 60 frames later A on the pak's page.
constexpr std::string_view kLoadScript = "D D D D A  - - A  - - - -";

Scenario pak_scenario(const char* name, std::string_view script) {
    return {name, 1, 1, join({{0, 90, 94, kStart}}, pad_script(script)), 0, 0, 0};
}

std::map<std::string, std::string> pak_run(const Scenario& row, const fs::path& save_file) {
    scenario = &row;
    pak_save_file = save_file;
    kiln::testing::ScratchFolder app("game_soak_" + row.name);
    platform::testing::StartedChild child = soak_run(app.path(), kPakRunFrames);
    const kiln::testing::ChildResult r = platform::testing::wait_for_child(child);
    pak_save_file.clear();
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err.substr(0, 8000);
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
    std::printf("%s:\n%s", row.name.c_str(), r.out.c_str());
    std::map<std::string, std::string> report = reported_values(r.out);
    EXPECT_EQ(report["fault"], "") << row.name;
    return report;
}

hp::Image image_of(const std::vector<uint8_t>& bytes) {
    hp::Image image{};
    EXPECT_EQ(bytes.size(), image.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return image;
}
uint32_t dir_entry(uint32_t e) { return hp::kDirOffset + hp::kDirEntrySize * e; }
// The directory entry of the file with these codes, -1 when there is none.
int find_entry(const hp::Image& image, uint16_t company, uint32_t game) {
    for (uint32_t e = 0; e < hp::kDirEntryCount; ++e)
        if (hp::image_u32(image, dir_entry(e)) == game && hp::image_u16(image, dir_entry(e) + 4) == company)
            return static_cast<int>(e);
    return -1;
}
// The bytes of a file's pages.
std::vector<uint8_t> file_data(const hp::Image& image, int entry) {
    std::vector<uint8_t> data;
    for (uint32_t page : hp::pak_follow_inode_chain(image, hp::image_u16(image, dir_entry(entry) + 6)))
        data.insert(data.end(), image.begin() + page * hp::kPageSize, image.begin() + (page + 1) * hp::kPageSize);
    return data;
}
// What is wrong with an image's file system, empty when nothing: both inode tables carry their
// checksums and agree, and every file's pages are its own.
std::string file_system_faults(const hp::Image& image) {
    std::string faults;
    if (image[hp::kInodePage + 1] != hp::inode_checksum(image, hp::kInodePage)) faults += "inode checksum; ";
    if (!std::equal(image.begin() + hp::kInodePage, image.begin() + hp::kInodePage + hp::kPageSize,
                    image.begin() + hp::kInodeBackupPage))
        faults += "backup inode table differs; ";
    if (!hp::pak_files_own_their_pages(image)) faults += "a file on pages not its own; ";
    return faults;
}
// A formatted image with one file of `pages` pages of another game.
hp::Image image_with_other_file(uint32_t pages) {
    hp::Image image{};
    hp::pak_format_image(image);
    for (uint32_t p = 0; p < pages; ++p)
        hp::set_image_u16(image, hp::kInodePage + 2 * (hp::kFirstDataPage + p),
                          p + 1 == pages ? hp::kInodeLast : static_cast<uint16_t>(hp::kFirstDataPage + p + 1));
    hp::pak_update_inode_table(image);
    const uint32_t at = dir_entry(0);
    hp::set_image_u32(image, at, 0x4E4F5445);
    hp::set_image_u16(image, at + 4, 0x3131);
    image[at + 7] = hp::kFirstDataPage;
    image[at + 8] = 2;
    const uint8_t name[] = {0x28, 0x2D, 0x21, 0x1E, 0x2B};  // OTHER
    std::copy(std::begin(name), std::end(name), image.begin() + at + 16);
    return image;
}

// The options page's SAVE line creates the game's file on an empty pak and writes the options into
// it; a second run loads it on the menu's PAK line and has the options of the first.
TEST(SoakPak, TheOptionsPageSavesTheNoteAndASecondRunLoadsIt) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    const fs::path save_file = saves.path() / "soak.bin", mpk = saves.path() / "soak_pak1.mpk";
    const Scenario save = pak_scenario("PakSave", kSaveScript);
    std::map<std::string, std::string> first = pak_run(save, save_file);
    EXPECT_EQ(first["pak_messages"], "CREATE A SAVE FILE ON THE PAK?");
    EXPECT_NE(first["last_settings"], first["menu_settings"]) << "the effects' volume was raised";
    ASSERT_TRUE(fs::exists(mpk));
    const hp::Image saved = image_of(platform::testing::file_bytes(mpk));
    EXPECT_EQ(file_system_faults(saved), "");
    const int entry = find_entry(saved, kPakCompany, kPakGame);
    ASSERT_GE(entry, 0) << "the game's note is on the pak";
    const std::vector<uint8_t> note = file_data(saved, entry);
    ASSERT_EQ(note.size(), kPakFileSize);
    // The name HARROWMARK.A, and the options as the run left them: effects then music volume.
    const std::vector<uint8_t> name(saved.begin() + dir_entry(entry) + 16, saved.begin() + dir_entry(entry) + 26);
    EXPECT_EQ(name, (std::vector<uint8_t>{0x21, 0x1A, 0x2B, 0x2B, 0x28, 0x30, 0x26, 0x1A, 0x2B, 0x24}));
    EXPECT_EQ(saved[dir_entry(entry) + 12], 0x1A);
    const std::string options = first["last_settings"].substr(first["last_settings"].find("options"));
    EXPECT_EQ(options.substr(8, options.find(' ', 8) - 8), std::to_string(note[63]) + "/" + std::to_string(note[62]));

    const Scenario load = pak_scenario("PakLoad", kLoadScript);
    std::map<std::string, std::string> second = pak_run(load, save_file);
    EXPECT_EQ(second["pak_messages"], "SAVE FILE LOADED.");
    EXPECT_EQ(second["menu_settings"], first["menu_settings"]);
    EXPECT_EQ(second["last_settings"].substr(second["last_settings"].find("options")), options);
    EXPECT_EQ(platform::testing::file_bytes(mpk), std::vector<uint8_t>(saved.begin(), saved.end()))
        << "loading writes nothing";
}

// With no pak in the pad the SAVE line's page asks for one, and asks again when A finds none; B gives
// up, and no image file is written.
TEST(SoakPak, WithoutAPakTheSaveLineAsksForOneTwice) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    pak_in_pad = false;
    const Scenario missing = pak_scenario(
        "PakMissing", std::string(kSaveScript.substr(0, kSaveScript.find("  - -"))) + "  - - A  - - B  - -");
    std::map<std::string, std::string> r = pak_run(missing, saves.path() / "soak.bin");
    pak_in_pad = true;
    EXPECT_EQ(r["pak_messages"], "NO CONTROLLER PAK. INSERT ONE. | STILL NO CONTROLLER PAK.");
    EXPECT_FALSE(fs::exists(saves.path() / "soak_pak1.mpk"));
}

// START held at power-on opens the file manager: down and up move over the pak's notes, A on the
// game's own asks whether to delete it, B twice turns back, and the notes stay.
TEST(SoakPak, TheFileManagerAtPowerOnListsTheNotesAndKeepsThemWhenTheUserTurnsBack) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    const fs::path save_file = saves.path() / "soak.bin", mpk = saves.path() / "soak_pak1.mpk";
    platform::testing::write_file(mpk, std::span<const uint8_t>(image_with_other_file(1)));
    pak_run(pak_scenario("PakManagerSave", kSaveScript), save_file);
    const std::vector<uint8_t> before = platform::testing::file_bytes(mpk);
    Scenario manager = pak_scenario("PakManager", "D U D A  - - B  - - B  - -");
    manager.presses.front() = {0, 0, 40, kStart};
    std::map<std::string, std::string> r = pak_run(manager, save_file);
    EXPECT_EQ(r["pak_messages"], "A: DELETE THE CHOSEN FILE | DELETE HARROWMARK.A? | A: DELETE THE CHOSEN FILE");
    EXPECT_EQ(platform::testing::file_bytes(mpk), before);
}

// A pak without room shows its full message; the user deletes the other game's file there. A note
// whose sum is broken shows the read failure twice (A tries again) and stays as it was, as does one
// whose chain is broken; a cut short image is kept beside itself before the save writes a fresh one.
TEST(SoakPak, AFullPakADamagedNoteAndACutShortImageShowTheGamesMessagesAndKeepTheUsersData) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    const fs::path save_file = saves.path() / "soak.bin", mpk = saves.path() / "soak_pak1.mpk";

    const hp::Image full = image_with_other_file(hp::kDataPageCount);
    platform::testing::write_file(mpk, std::span<const uint8_t>(full));
    const Scenario full_run = pak_scenario("PakFull", std::string(kSaveScript.substr(0, kSaveScript.find("  - -"))) +
                                                          "  - - A  - - D U A  - - A  - - B  - - A  - -");
    std::map<std::string, std::string> r = pak_run(full_run, save_file);
    // Back on the file list with room made, B asks again to create the file, which A does.
    EXPECT_EQ(r["pak_messages"],
              "CREATE A SAVE FILE ON THE PAK? | THE PAK IS FULL. DELETE A FILE TO MAKE ROOM FOR THE SAVE FILE. | "
              "DELETE OTHER? | A: DELETE THE CHOSEN FILE | CREATE A SAVE FILE ON THE PAK?");
    hp::Image after = image_of(platform::testing::file_bytes(mpk));
    EXPECT_EQ(file_system_faults(after), "");
    EXPECT_EQ(find_entry(after, 0x3131, 0x4E4F5445), -1) << "the user deleted it";
    EXPECT_GE(find_entry(after, kPakCompany, kPakGame), 0);

    // The first run's note with a byte of its record changed.
    hp::Image damaged = image_with_other_file(1);
    const Scenario save = pak_scenario("PakSaveBeside", kSaveScript);
    platform::testing::write_file(mpk, std::span<const uint8_t>(damaged));
    pak_run(save, save_file);
    damaged = image_of(platform::testing::file_bytes(mpk));
    const int entry = find_entry(damaged, kPakCompany, kPakGame);
    ASSERT_GE(entry, 0);
    ASSERT_EQ(find_entry(damaged, 0x3131, 0x4E4F5445), 0) << "the other file stays";
    const std::vector<uint32_t> pages =
        hp::pak_follow_inode_chain(damaged, hp::image_u16(damaged, dir_entry(entry) + 6));
    ASSERT_EQ(pages.size(), 1u);
    damaged[pages[0] * hp::kPageSize + 62] ^= 0x55;
    platform::testing::write_file(mpk, std::span<const uint8_t>(damaged));
    const Scenario load = pak_scenario(
        "PakDamaged", std::string(kLoadScript.substr(0, kLoadScript.find("  - -"))) + "  - - A  - - B  - -");
    r = pak_run(load, save_file);
    EXPECT_EQ(r["pak_messages"], "THE PAK COULD NOT BE READ. | THE PAK COULD NOT BE READ.");
    EXPECT_EQ(platform::testing::file_bytes(mpk), std::vector<uint8_t>(damaged.begin(), damaged.end()));

    // The note's chain starting on a page of the pak's own tables: the host leaves such a note out, so
    // the game finds none, and the file stays as it is until a save keeps it beside the new one.
    hp::Image broken = damaged;
    broken[dir_entry(static_cast<uint32_t>(entry)) + 7] = 2;
    platform::testing::write_file(mpk, std::span<const uint8_t>(broken));
    const Scenario broken_run =
        pak_scenario("PakBrokenChain", std::string(kLoadScript.substr(0, kLoadScript.find("  - -"))) + "  - - B  - -");
    r = pak_run(broken_run, save_file);
    EXPECT_EQ(r["pak_messages"], "THERE IS NO SAVE FILE ON THE PAK.");
    EXPECT_EQ(platform::testing::file_bytes(mpk), std::vector<uint8_t>(broken.begin(), broken.end()));

    // Cut short with no backup beside it, which the host would use instead.
    const std::vector<uint8_t> cut(damaged.begin(), damaged.begin() + 1000);
    platform::testing::write_file(mpk, std::span<const uint8_t>(cut));
    fs::remove(kiln::backup_file_path(mpk));
    const Scenario cut_run = pak_scenario("PakCutShort", kSaveScript);
    r = pak_run(cut_run, save_file);
    EXPECT_EQ(r["pak_messages"], "CREATE A SAVE FILE ON THE PAK?");
    EXPECT_EQ(platform::testing::file_bytes(fs::path(mpk).concat(".damaged")), cut);
    after = image_of(platform::testing::file_bytes(mpk));
    EXPECT_EQ(file_system_faults(after), "");
    EXPECT_GE(find_entry(after, kPakCompany, kPakGame), 0);
}

}  // namespace
}  // namespace game
