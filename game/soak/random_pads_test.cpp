// The whole game on the synthetic cartridge, driven from power-on by four pads that press buttons at
// random: each seed is one run in a process of its own, and the same seed presses the same buttons
// on the same frames every time. The run goes wherever the presses take it (the title, the menu and
// its pages, the password page, the side screen and the vehicle choice, the modes' matches with one to
// four players, their pause and result pages, and back), with the soak's checks of the game's memory on
// every frame. The presses are weighted by where the game is (the front end's pages, play, the
// pause, the result pages) and by the seed's temper, so that a run leaves the title and reaches the
// pages and the matches a user reaches; each seed's row names what its run must reach, and together
// the rows name every page and every place of play the walks come to. The runs go at the program's
// pace: the frame clock advances a thirtieth of a second a frame, one game step per frame.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot.hpp"
#include "crash_handler.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "kiln/recomp.hpp"
#include "kiln/start.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/recording_renderer.hpp"
#include "match/match_start.hpp"
#include "platform/platform.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/files.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/os_task.hpp"
#include "quasar/threads.hpp"
#include "quasar/vi.hpp"
#include "rsp/n_aspMain.hpp"
#include "screens/frontend.hpp"
#include "screens/match_screens.hpp"
#include "screens/screen_test_world.hpp"
#include "screens/screens.hpp"
#include "soak/cartridge_game.hpp"
#include "soak/list_reads.hpp"
#include "soak/soak_checks.hpp"
#include "soak/testing/soak_world.hpp"
#include "state/match_state.hpp"
#include "system/host_hooks.hpp"
#include "system/random.hpp"
#include "testing/cartridge.hpp"
#include "testing/cartridge_match_world.hpp"
#include "timing/frame_timing.hpp"
#include "views/cameras.hpp"
#include "world/world_records.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;
using quasar::test::RecordingRenderer;

constexpr const char* kGameId = "random_pads.game";
constexpr const char* kModGameId = "random_pads";

constexpr uint16_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000, kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200,
                   kRight = 0x0100, kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kAllC = 0x000F;

// A seed's players' temper, as weights among the place's other choices: how often they press A on
// the front end's pages against the pad's directions (a hasty player starts the menu's mode at once, a
// curious one looks at the pages first), Start in a match (and so pause) against driving and firing (a
// patient player lets matches run to their end), and the four C buttons, which give a vehicle up (a
// careless player loses a side's vehicles sooner, and with them the match).
struct Temper {
    uint32_t a_on_pages;
    uint32_t start_in_play;
    uint32_t give_up = 1;
};
constexpr Temper kHasty{26, 2}, kCurious{10, 2}, kPatient{14, 0};

// One seed's run: its seed, the frames it runs, the players' temper, and what it must reach (the
// names of `Reached`).
struct Seed {
    uint32_t seed;     // the pads'
    uint32_t numbers;  // the seed of the game's own random numbers
    uint32_t frames;
    Temper temper;
    std::vector<std::string> reaches;
};
const Seed* seed_row = nullptr;
std::string seed_name(const Seed& s) { return "Seed" + std::to_string(s.seed); }
void PrintTo(const Seed& s, std::ostream* out) { *out << seed_name(s); }

// A small generator of our own: the same numbers for a seed on every platform and library.
class Draws {
public:
    explicit Draws(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 32);
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    uint32_t between(uint32_t from, uint32_t to) { return from + below(to - from + 1); }
    float unit() { return static_cast<float>(below(2001)) / 1000.0f - 1.0f; }

private:
    uint64_t state_;
};

// Where the game is, as the pads' weights tell it apart.
enum class Place { FrontEnd, Play, Pause, Results, Other };

// A press: buttons held for some frames with the stick at a place, then none for some frames.
struct Choice {
    uint32_t weight;
    uint16_t buttons;
    bool stick = false;  // the stick somewhere at random (ahead, in play)
    uint32_t least = 2, most = 5;
};
// In the front end: A and the pad's directions most, Start, B and the others now and then, and now
// and then nothing for a while so that the pages' own scripts and animations run.
const std::vector<Choice> kFrontEndChoices = {
    {26, kA}, {6, kStart}, {6, kB},   {12, kRight},           {9, kLeft}, {9, kUp}, {13, kDown}, {3, kZ}, {4, kL | kA},
    {1, kL},  {1, kR},     {1, kCUp}, {6, 0, false, 30, 120},
};
// In play: driving with the stick, firing, the weapons' and the cameras' buttons, A for the next
// vehicle's choice, the four C buttons that give the vehicle up; Start by the temper.
const std::vector<Choice> kPlayChoices = {
    {30, 0, true, 20, 120},
    {25, kZ | kB, false, 2, 4},
    {10, kA},
    {5, kLeft},
    {5, kRight, false, 2, 30},
    {2, kR},
    {2, kL},
    {2, kCUp},
    {1, kAllC, false, 30, 40},
};
const std::vector<Choice> kPauseChoices = {{30, kDown}, {15, kUp}, {30, kA}, {10, kStart}, {5, kB}};
const std::vector<Choice> kResultChoices = {{30, kA},    {5, kB},      {10, kStart},
                                            {10, kDown}, {10, kRight}, {10, 0, false, 30, 90}};
const std::vector<Choice> kOtherChoices = {{30, kA}, {5, kStart}, {20, 0, false, 20, 60}};

struct Pad {
    uint16_t buttons = 0;
    int8_t x = 0, y = 0;
    uint32_t held = 0, rest = 0;
};

class RandomPads {
public:
    explicit RandomPads(uint32_t seed, Temper temper) : draws_(seed), temper_(temper) {}

    // Once a frame on the main thread: each pad goes on with its press or its rest, or takes a new
    // press weighted by the place.
    void step(Place place) {
        for (uint32_t p = 0; p < pads_.size(); ++p) {
            Pad& pad = pads_[p];
            if (pad.held > 0) {
                if (--pad.held == 0) {
                    pad.buttons = 0;
                    pad.x = 0;
                    pad.y = 0;
                }
            } else if (pad.rest > 0) {
                --pad.rest;
            } else {
                take(pad, place);
            }
            word_[p] = uint32_t{pad.buttons} | uint32_t{static_cast<uint8_t>(pad.x)} << 16 |
                       uint32_t{static_cast<uint8_t>(pad.y)} << 24;
        }
    }
    // On the controller thread: the pad's state of the frame.
    void read(int port, uint16_t* buttons, float* x, float* y) const {
        const uint32_t w = word_[static_cast<size_t>(port) & 3].load();
        *buttons = static_cast<uint16_t>(w);
        *x = static_cast<float>(static_cast<int8_t>(w >> 16)) / 100.0f;
        *y = static_cast<float>(static_cast<int8_t>(w >> 24)) / 100.0f;
    }

private:
    void take(Pad& pad, Place place) {
        const std::vector<Choice>& choices = place == Place::FrontEnd  ? kFrontEndChoices
                                             : place == Place::Play    ? kPlayChoices
                                             : place == Place::Pause   ? kPauseChoices
                                             : place == Place::Results ? kResultChoices
                                                                       : kOtherChoices;
        // Start in play by the temper: a patient player never pauses.
        const uint32_t start_weight = place == Place::Play ? temper_.start_in_play : 0;
        auto weight = [&](const Choice& c) {
            if (place == Place::FrontEnd && c.buttons == kA) return temper_.a_on_pages;
            if (place == Place::Play && c.buttons == kAllC) return temper_.give_up;
            return c.weight;
        };
        uint32_t total = start_weight;
        for (const Choice& c : choices) total += weight(c);
        uint32_t pick = draws_.below(total);
        Choice chosen{0, kStart};
        for (const Choice& c : choices) {
            if (pick < weight(c)) {
                chosen = c;
                break;
            }
            pick -= weight(c);
        }
        pad.buttons = chosen.buttons;
        pad.x = 0;
        pad.y = 0;
        if (chosen.stick) {
            pad.x = static_cast<int8_t>(draws_.unit() * 100.0f);
            pad.y = static_cast<int8_t>(draws_.between(30, 100));
        }
        // A long hold now and then: a page that repeats a held button, a slider that moves.
        pad.held =
            draws_.below(8) == 0 && !chosen.stick ? draws_.between(10, 60) : draws_.between(chosen.least, chosen.most);
        pad.rest = draws_.between(2, 25);
        if (chosen.buttons == 0 && !chosen.stick) {
            pad.rest += pad.held;
            pad.held = 0;
        }
    }

    Draws draws_;
    Temper temper_;
    std::array<Pad, 4> pads_{};
    std::array<std::atomic<uint32_t>, 4> word_{};
};
RandomPads* pads = nullptr;

// The menu's modes by the game-mode setting they leave, as the match start reads it.
constexpr const char* kModeNames[] = {"none", "campaign", "battle", "bases", "hunt", "carry", "duel", "timed", "tag"};
std::string mode_name(uint32_t mode) {
    return mode < std::size(kModeNames) ? kModeNames[mode] : "mode" + std::to_string(mode);
}

constexpr uint32_t kPlaySubmode = 3, kPauseSubmode = 5, kResultsSubmode = 6;
constexpr uint32_t kSequenceMode = 10;
constexpr uint32_t kAboutPage = 0x8011FE9C;

// What a run reached, by name, with the frame it first did; printed as it happens, so that a run
// that ends in a crash still tells how far it came.
std::map<std::string, uint32_t> reached;
std::atomic<uint32_t> frames{0};
void reach(const std::string& what) {
    if (reached.emplace(what, frames.load()).second) {
        std::printf("reached %s at %u\n", what.c_str(), frames.load());
        std::fflush(stdout);
    }
}

// The calls that tell the pause's choices and the password page's codes apart, counted on their way
// in: a code confirmed with a text typed, and one the password check takes.
std::atomic<uint32_t> restarts{0}, quits{0}, resumes{0}, typed_codes{0}, accepted_codes{0};
void counted_pause_action_restart(uint8_t* rdram, RegisterContext* ctx) {
    ++restarts;
    pause_action_restart(rdram, ctx);
}
void counted_pause_action_to_front_end(uint8_t* rdram, RegisterContext* ctx) {
    ++quits;
    pause_action_to_front_end(rdram, ctx);
}
void counted_pause_action_resume(uint8_t* rdram, RegisterContext* ctx) {
    ++resumes;
    pause_action_resume(rdram, ctx);
}
void counted_password_confirm(uint8_t* rdram, RegisterContext* ctx) {
    if (kiln::read16(rdram, frontend::kEntryLength) != 0) ++typed_codes;
    password_confirm(rdram, ctx);
}
void counted_password_check(uint8_t* rdram, RegisterContext* ctx) {
    password_check(rdram, ctx);
    if (ctx->r2 != 0) ++accepted_codes;
}

using soak::frame_clock;
using soak::frame_timing_after_the_work;
using soak::screen_open;
uint32_t players_set(const uint8_t* rdram) {
    uint32_t n = 0;
    for (uint32_t p = 0; p < 4; ++p) n += kiln::read32(rdram, kSlotKindSetting + 4 * p) == 2 ? 1 : 0;
    return n;
}

struct RunState {
    uint32_t frame_limit = 0;
    std::string fault;
    bool ended = false;
    uint32_t checks = 0;
};
RunState run_state;
soak::list_reads::SlowRenderer list_reader;
std::atomic<uint32_t> main_waits{0};
uint32_t last_top_frames = ~0u;
soak::UnwrittenRanges unwritten;

// Where the game was when a check failed: its top mode and submode, the match's mode, and the
// screens open.
std::string where(const uint8_t* rdram) {
    std::string text = "(top mode " + std::to_string(kiln::read32(rdram, kTopModeState + mode::kCurrent)) +
                       ", submode " + std::to_string(kiln::read32(rdram, kSubModeState + mode::kCurrent)) + ", mode " +
                       std::to_string(kiln::read32(rdram, kGameModeSetting)) + ", screens";
    for (uint32_t n = 0; n < ui::kSlotCount; ++n) {
        const uint32_t slot = ui::kScreenTable + ui::kSlotSize * n;
        if (kiln::read16(rdram, slot) != 0) text += " " + soak::hex(kiln::read32(rdram, slot + 12));
    }
    return text + ")";
}
const uint8_t* rdram_base = nullptr;
void fail(uint32_t frame, const std::string& what) {
    if (run_state.fault.empty())
        run_state.fault = "frame " + std::to_string(frame) + ": " + what + " " + where(rdram_base);
}

Place place_of(const uint8_t* rdram) {
    const uint32_t top = kiln::read32(rdram, kTopModeState + mode::kCurrent);
    if (top == 0) return Place::FrontEnd;
    if (top != 1 || kiln::read32(rdram, kGameModeSetting) == kSequenceMode) return Place::Other;
    switch (kiln::read32(rdram, kSubModeState + mode::kCurrent)) {
        case kPlaySubmode:
            return Place::Play;
        case kPauseSubmode:
            return Place::Pause;
        case kResultsSubmode:
            return Place::Results;
        default:
            return Place::Other;
    }
}

// The frame steps play took, by value: at the program's pace one step a frame.
std::map<float, uint32_t> play_steps;
bool played = false, had_results = false;

// What the frame shows, by name.
void note_places(const uint8_t* rdram) {
    const uint32_t top = kiln::read32(rdram, kTopModeState + mode::kCurrent);
    if (top == 0) {
        if (played) reach("front_end_after_play");
        if (had_results) reach("front_end_after_results");
        const std::pair<uint32_t, const char*> pages[] = {
            {testing::cartridge::kTitleScreen, "title"},
            {testing::cartridge::kModeMenuScreen, "menu"},
            {frontend::kSoundScreen, "options"},
            {testing::cartridge::kControlPages, "controls"},
            {kAboutPage, "about"},
            {testing::cartridge::kPasswordPage, "password"},
            {frontend::kSideScreen, "sides"},
            {testing::cartridge::kLevelPageA, "level_page"},
            {match_ui::kPakListPage, "pak"},
            {match_ui::kPakMessagePage, "pak"},
        };
        for (auto [screen, name] : pages)
            if (screen_open(rdram, screen)) reach(name);
        if (screen_open(rdram, ui::kNextPage)) reach("vehicles_" + std::to_string(players_set(rdram)));
        if (typed_codes > 0) reach("typed_code");
        if (accepted_codes > 0) reach("accepted_code");
        return;
    }
    if (top != 1) return;
    const uint32_t mode = kiln::read32(rdram, kGameModeSetting);
    if (mode == kSequenceMode) return reach("sequence");
    const std::string players = std::to_string(kiln::read8(rdram, kPlayerCountSetting));
    switch (kiln::read32(rdram, kSubModeState + mode::kCurrent)) {
        case kPlaySubmode:
            reach("play_" + mode_name(mode));
            reach("play_players_" + players);
            played = true;
            ++play_steps[kiln::readf32(rdram, kFrameStep)];
            break;
        case kPauseSubmode:
            reach("pause_" + mode_name(mode));
            break;
        case kResultsSubmode:
            reach("results_" + mode_name(mode));
            had_results = true;
            break;
        default:
            break;
    }
    if (screen_open(rdram, testing::cartridge::kMissionChoicePage) ||
        screen_open(rdram, testing::cartridge::kMissionChoicePage2))
        reach("mission_pages");
    if (restarts > 0) reach("pause_restart");
    if (quits > 0) reach("pause_quit");
    if (resumes > 0) reach("pause_resume");
}

// Every pass of the main loop, before the frame's mode changes: the pads' presses of this frame and
// the checks of its memory.
void check_frame(uint8_t* rdram, uint32_t f) {
    rdram_base = rdram;
    if (list_reader.findings() != 0) fail(f, list_reader.first_finding());
    if (f == 1) {
        unwritten.take(rdram);
        // The game seeds its random numbers from the clock at start-up; the run's seed in its place.
        kiln::write32(rdram, kRandomSeed, seed_row->numbers);
        kiln::add_loaded_function(static_cast<int32_t>(kOsGetTime), frame_clock);
        kiln::add_loaded_function(static_cast<int32_t>(kFrameTiming), frame_timing_after_the_work);
        kiln::add_loaded_function(static_cast<int32_t>(kPauseActionRestart), counted_pause_action_restart);
        kiln::add_loaded_function(static_cast<int32_t>(kPauseActionToFrontEnd), counted_pause_action_to_front_end);
        kiln::add_loaded_function(static_cast<int32_t>(kPauseActionResume), counted_pause_action_resume);
        kiln::add_loaded_function(static_cast<int32_t>(kPasswordConfirm), counted_password_confirm);
        kiln::add_loaded_function(static_cast<int32_t>(kPasswordCheck), counted_password_check);
    }
    pads->step(place_of(rdram));
    // HM_RANDOM_PADS_TRACE=1 prints each change of the place and the players' settings, for a run to be
    // followed to where it failed.
    if (std::getenv("HM_RANDOM_PADS_TRACE") != nullptr) {
        static std::string last;
        std::string now =
            where(rdram) + " players " + std::to_string(kiln::read8(rdram, kPlayerCountSetting)) + " kinds";
        for (uint32_t p = 0; p < 4; ++p) now += " " + std::to_string(kiln::read32(rdram, kSlotKindSetting + 4 * p));
        if (now != last) std::printf("%u: %s\n", f, now.c_str());
        last = now;
    }
    note_places(rdram);
    if (std::string memory = soak::memory_finding(rdram, f, unwritten); !memory.empty()) fail(f, memory);
    // The pools exist once a match has set them up.
    if (kiln::read32(rdram, kTopModeState + mode::kCurrent) == 1 &&
        kiln::read32(rdram, kTopModeState + mode::kFrames) > 0) {
        ++run_state.checks;
        // A sequence's camera is its script's, not a tank's.
        const bool sequence = kiln::read32(rdram, kGameModeSetting) == kSequenceMode;
        if (std::string pool = soak::pool_finding(rdram); !pool.empty()) fail(f, pool);
        if (!sequence)
            if (std::string view = soak::unnumbered_view(rdram, kiln::read8(rdram, kPlayerCountSetting)); !view.empty())
                fail(f, view);
    }
    if (f >= run_state.frame_limit || !run_state.fault.empty()) {
        run_state.ended = true;
        kiln::quit();
    }
}

// The busy-wait yield of the game: the frame's presses and checks on the main thread's first pass
// of each main-loop iteration; every other pass of its waits steps the video interface by one
// retrace, so that a retrace comes as soon as the game is ready for it.
void pads_yield(uint8_t* rdram, RegisterContext*) {
    soak::yield_a_pass(rdram, last_top_frames, main_waits, [](uint8_t* r) {
        if (!run_state.ended) check_frame(r, ++frames);
    });
}

void run(const fs::path& app) {
    testing::register_cartridge_game(app, kGameId, kModGameId, "Random pads");
    set_host_hook(HostHook::YieldBusyLoop, pads_yield);
    soak::set_clock_pace({.frames = &frames, .steps = 1, .work_us = 25'000});
    quasar::vi_testing::set_pacing(quasar::vi_testing::ViPacing::Stepped);
    RecordingRenderer::reset();
    list_reader.set_wait([] { soak::list_reads::wait_for_the_next_frame(frames, main_waits); });
    RecordingRenderer::script().on_display_list = [](const OSTask& task) { list_reader.on_display_list(task); };

    testing::HeadlessStart start(kModGameId);
    kiln::StartConfiguration& config = start.config;
    config.rsp.get_rsp_microcode = soak::audio_microcode;
    config.renderer.create_render_context = [](uint8_t* rdram, kiln::WindowHandle window, bool developer) {
        list_reader.set_rdram(rdram);
        return RecordingRenderer::factory(rdram, window, developer);
    };
    config.input.get_input = [](int port, uint16_t* buttons, float* x, float* y) {
        pads->read(port, buttons, x, y);
        return true;
    };
    // Four pads, none with an accessory.
    config.input.get_connected_device_info = [](int) { return kiln::ConnectedDeviceInfo{1u, 0u}; };
    config.input.set_rumble = [](int, bool) {};
    kiln::start(config);
}

platform::testing::StartedChild pads_run(const fs::path& app) {
    return platform::testing::start_in_child([&] {
        alarm(170);
        run_state.frame_limit = seed_row->frames;
        static RandomPads the_pads(seed_row->seed, seed_row->temper);
        pads = &the_pads;
        const auto began = std::chrono::steady_clock::now();
        run(app);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("frames=%u\n", frames.load());
        std::printf("seconds=%.1f\n", seconds);
        std::printf("fault=%s\n", run_state.fault.c_str());
        std::printf("tasks_read=%u\n", list_reader.tasks());
        std::printf("checked=%u\n", run_state.checks);
        std::string all;
        for (const auto& [what, at] : reached) all += what + " ";
        std::printf("reached=%s\n", all.c_str());
        std::string steps;
        for (const auto& [step, n] : play_steps) {
            char text[32];
            std::snprintf(text, sizeof text, "%g:%u ", static_cast<double>(step), n);
            steps += text;
        }
        std::printf("play_steps=%s\n", steps.c_str());
    });
}

// The seeds, one ctest entry each, each run to a little past the last of its places, and what each
// one's run reaches (its first frame there in brackets).
const std::vector<Seed> kSeeds = {
    // The battle's pause [4375], the front end after play [8523], the side screen [8920], the vehicle
    // choice with three players [9555], the pause's quit [10869].
    {7919,
     7919,
     12000,
     kCurious,
     {"title", "menu", "sides", "vehicles_3", "level_page", "play_battle", "pause_battle", "pause_resume",
      "pause_quit"}},
    // The demonstration [887], then the vehicle choice with three players [2508] over the table its
    // level start left: the model word's crash.
    {110866, 110866, 12000, kPatient, {"sequence", "vehicles_3", "play_bases", "play_players_3"}},
    // The options page [133], the about page [213], the control pages [1938], a code typed on the
    // password page [4517], the pak's page [6330], the pause's restart [9499].
    {31676,
     31676,
     12000,
     kHasty,
     {"options", "controls", "about", "pak", "password", "typed_code", "sequence", "vehicles_1", "pause_restart"}},
    // The tag to its result pages [1182], a code typed [9148], the timed match to its result pages
    // [17890].
    {222, 7919, 18000, {14, 0, 2}, {"play_tag", "results_tag", "typed_code", "play_timed", "results_timed"}},
    // Four players' tag [6331] to its result pages [7348], the vehicle choice with four players [12429].
    {226, 7919, 12500, {14, 0, 2}, {"controls", "play_players_4", "results_tag", "vehicles_4"}},
    // The campaign to its mission pages [2318] and the front end after them, four players' battle
    // left from its pause [8380], the hunt and its pause [10573].
    {442,
     7919,
     10700,
     {2, 1, 6},
     {"play_campaign", "results_campaign", "mission_pages", "front_end_after_results", "front_end_after_play",
      "play_battle", "play_hunt", "pause_hunt", "pause_quit", "pause_restart"}},
    // The battle to its result pages [12086].
    {343, 7919, 12200, {10, 1, 8}, {"play_battle", "pause_battle", "results_battle"}},
    // The carry to its result pages [19144].
    {242, 7919, 19250, {4, 0, 8}, {"play_carry", "results_carry"}},
    // The carry's pause [7056].
    {435, 7919, 7200, {8, 1, 10}, {"play_carry", "pause_carry", "pause_resume"}},
    // The bases and their pause [6211].
    {412, 7919, 6300, {5, 1, 8}, {"play_bases", "pause_bases"}},
    // The vehicle choice with two players [13743].
    {341, 7919, 13800, {10, 1, 8}, {"vehicles_1", "vehicles_2"}},
};

// What the seeds must reach together: every page of the front end, the password page with a code
// typed, the vehicle choice with one to four players, each mode's play, the pause and its three
// choices, the result pages and the front end after them.
const std::vector<std::string> kSuiteReaches = {
    "title",
    "menu",
    "options",
    "controls",
    "about",
    "pak",
    "password",
    "typed_code",
    "sequence",
    "sides",
    "vehicles_1",
    "vehicles_2",
    "vehicles_3",
    "vehicles_4",
    "level_page",
    "play_campaign",
    "play_battle",
    "play_bases",
    "play_hunt",
    "play_carry",
    "play_timed",
    "play_tag",
    "pause_battle",
    "pause_bases",
    "pause_hunt",
    "pause_carry",
    "pause_resume",
    "pause_restart",
    "pause_quit",
    "results_campaign",
    "mission_pages",
    "results_battle",
    "results_carry",
    "results_timed",
    "results_tag",
    "front_end_after_play",
    "front_end_after_results",
};

TEST(RandomPadsSuite, TheSeedsTogetherReachEveryPageModePauseAndResultPage) {
    std::set<std::string> reached_by_rows;
    for (const Seed& row : kSeeds) reached_by_rows.insert(row.reaches.begin(), row.reaches.end());
    for (const std::string& what : kSuiteReaches) EXPECT_EQ(reached_by_rows.count(what), 1u) << what;
}

// The report's "step:frames" pairs.
std::map<double, uint32_t> play_step_counts(const std::string& text) {
    std::map<double, uint32_t> counts;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon != std::string::npos)
            counts[std::stod(word.substr(0, colon))] = static_cast<uint32_t>(std::stoul(word.substr(colon + 1)));
    }
    return counts;
}

class RandomPadsRun : public ::testing::TestWithParam<Seed> {};

TEST_P(RandomPadsRun, FromPowerOnThePadsRunCleanAndReachTheirPlaces) {
    seed_row = &GetParam();
    kiln::testing::ScratchFolder app("game_random_pads_" + seed_name(*seed_row));
    platform::testing::StartedChild child = pads_run(app.path());
    const platform::testing::ChildResult r = platform::testing::wait_for_child(child);
    std::printf("%s", r.out.c_str());
    ASSERT_TRUE(r.exited) << "seed " << seed_row->seed << ": signal " << r.signal << "\n" << r.err.substr(0, 8000);
    ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
    std::map<std::string, std::string> report = platform::testing::reported_values(r.out);
    EXPECT_EQ(report["fault"], "") << "seed " << seed_row->seed;
    EXPECT_EQ(report["frames"], std::to_string(seed_row->frames));
    EXPECT_NE(report["tasks_read"], "0");
    // At the program's pace every frame of play is one step of the game's, but the first of a match
    // that starts in the pass that plays it (a mission tried again), which the frame's work measures.
    for (const auto& [step, frames_of_it] : play_step_counts(report["play_steps"])) {
        const bool first_frames = std::abs(step - 0.75) < 1e-4 && frames_of_it <= 10;
        EXPECT_TRUE(step == 1.0 || first_frames) << report["play_steps"];
    }
    const std::string all = " " + report["reached"];
    for (const std::string& what : seed_row->reaches)
        EXPECT_NE(all.find(" " + what + " "), std::string::npos)
            << "seed " << seed_row->seed << " never reached " << what;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPadsRun, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<Seed>& row) { return seed_name(row.param); });

// The vehicle choice's pages show each type's ratings as models, drawn through the model table by the
// vehicle type's front-end model word. The cartridge's front end reaches the pages from the title
// without the set-up that empties the table and loads the pages' own models, so the table there still
// holds what the last level start (a match, a sequence) left: none of the models the pages name may
// then be one that start loaded, whose block the front end has since given to its display lists.
TEST(RandomPadsCartridge, TheVehicleChoicesModelsAreNoneALevelStartLeavesInTheTable) {
    testing::CartridgeMatchWorld world(testing::cartridge::kFirstMode);
    const uint8_t* rdram = world.w.rdram;
    constexpr uint32_t kFrontEndModelWord = 0x80122E94;  // u32 per 208-byte vehicle type record
    std::set<uint32_t> named;
    for (uint32_t entry = 0; entry < 16; ++entry) {
        const uint32_t type = kiln::read32(rdram, testing::cartridge::kVehicleEntries + 12 * entry);
        for (uint32_t rating = 0; rating < 5; ++rating)
            named.insert(
                kiln::read32(rdram, testing::cartridge::kTankTypes + frontend::kTankTypeSize * type + 4 * rating));
    }
    ASSERT_FALSE(named.empty());
    for (uint32_t vehicle_type : named) {
        const uint32_t m = kiln::read32(rdram, kFrontEndModelWord + 208 * vehicle_type);
        ASSERT_LT(m, kModelTableCount) << "vehicle type " << vehicle_type;
        const uint32_t entry = kiln::read32(rdram, kModelTable + 4 * m);
        EXPECT_TRUE(entry == 0 || entry == 0xFFFFFFFF) << "vehicle type " << vehicle_type << " shows model " << m
                                                       << ", which the level start put at " << soak::hex(entry);
    }
}

// What the console does with a model record whose first word is a display-list command: it follows the
// command's word as an address, 0xDE000000, and faults there. The program stops the same way, with the
// crash box and the log naming the routine and the address, not with a silent end.
TEST(RandomPadsCrash, AModelRecordOverTheFrontEndsListStopsTheGameWithTheCrashBoxAndTheLog) {
    platform::testing::ScratchFolder folder("game_random_pads_crash");
    constexpr const char* kBoxMark = "crash box: ";
    const platform::testing::ChildResult r = platform::testing::run_in_child([&] {
        if (chdir(folder.path().c_str()) != 0) std::_Exit(90);
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string& text) {
            std::fprintf(stderr, "%s%s\n", kBoxMark, text.c_str());
        });
        testing::ScreenWorld w;
        w.front_buffers();
        hmcf::build_crash_function_table(&code_section(), 1);
        hmcf::set_rdram_base(w.rdram);
        // Model 0 of vehicle type 0, whose table entry is the front end's display list: the level's
        // model block lay there before the front end took the memory back.
        const uint32_t model = w.words({0, 0, 0, 0});
        kiln::write32(w.rdram, kModelTable, kiln::read32(w.rdram, ui::kListBuffers));
        w.draw(w.screen(w.list({{21, 0, 0, 0, model}})));
        std::_Exit(0);
    });
    const std::string log = platform::testing::file_text(folder / "crash_log.txt").value_or("");
    EXPECT_FALSE(r.exited) << r.err;
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(log.rfind("Harrowmark: Cinder Front Unbound crashed.\nException: access violation", 0), 0u) << log;
    EXPECT_NE(log.find("In game function: func_800BC9F4 "), std::string::npos) << log;
    // The count byte of the word at 0xDE000004, named by its place in the host's layout of the word.
    EXPECT_NE(log.find("Reading N64 address 0xDE00000"), std::string::npos) << log;
    const std::string box = std::string(kBoxMark) + "The game crashed. Details were saved to " +
                            std::filesystem::canonical(folder.path()).string() +
                            "/crash_log.txt -- please include that file when reporting the problem.\n";
    EXPECT_NE(r.err.find(box), std::string::npos) << r.err;
}

}  // namespace
}  // namespace game
