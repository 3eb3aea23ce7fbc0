// Fixtures for the input library's tests: a UI that records what input hands it, SDL virtual game
// controllers that record rumble, a keyboard and mouse that tests press, and a test base that puts the
// library back to its start state around every test.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "kilninput/ui_services.hpp"

namespace kilninput::testing {

// Records every call; the general numbers and the answers are fields the test sets.
class RecordingUi : public UiServices {
public:
    std::atomic<bool> capturing{false};
    bool mouse_mode = false;
    bool has_rumble = true;
    double rumble_strength = 100.0;
    bool has_mouse = false;
    double mouse_sensitivity = 0.0;
    double deadzone = 0.0;

    std::vector<SDL_Event> events;
    std::list<std::filesystem::path> dropped;
    int mouse_switches = 0;
    int quit_prompts = 0;
    int fullscreen_toggles = 0;
    int modal_closes = 0;
    int rerenders = 0;
    int mod_menu_updates = 0;

    bool is_any_context_capturing_input() override { return capturing.load(); }
    bool is_mouse_mode() override { return mouse_mode; }
    void switch_to_mouse_input() override { ++mouse_switches; }
    void queue_event(const SDL_Event& event) override { events.push_back(event); }
    void drop_files(const std::list<std::filesystem::path>& files) override { dropped = files; }
    void open_quit_game_prompt() override { ++quit_prompts; }
    void toggle_fullscreen() override { ++fullscreen_toggles; }
    void close_assign_players_modal() override { ++modal_closes; }
    void request_controls_rerender() override { ++rerenders; }
    void queue_mod_menu_update() override { ++mod_menu_updates; }
    bool has_rumble_strength_option() override { return has_rumble; }
    double get_rumble_strength() override { return rumble_strength; }
    bool has_mouse_sensitivity_option() override { return has_mouse; }
    double get_mouse_sensitivity() override { return mouse_sensitivity; }
    double get_joystick_deadzone() override { return deadzone; }

    // Event types queued so far, in order.
    std::vector<uint32_t> event_types() const;
};

// Keys, modifiers and mouse buttons that poll_input reads instead of SDL's.
struct FakeDevices {
    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    uint16_t modifiers = 0;
    uint32_t mouse_buttons = 0;
};
// The one instance poll_input reads while a test's InputTest base is installed.
FakeDevices& fake_devices();

// Every call of the pad's Rumble callback, in order.
struct RumbleLog {
    std::mutex mutex;
    std::vector<uint16_t> high_frequency;
    int calls = 0;
    bool fail = false;  // answer -1, as a pad without a motor does
};

// An SDL virtual game controller, attached on construction and detached on destruction. SDL reports
// it through the usual device events at the next pump.
class VirtualPad {
public:
    struct Options {
        uint16_t vendor = 0x045E;
        uint16_t product = 0x02EA;
        const char* name = "Harrowmark test pad";
        bool rumble = true;
    };
    VirtualPad();
    explicit VirtualPad(const Options& options);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    int32_t instance_id() const { return instance_id_; }
    // Take effect at SDL's next joystick update (any pump).
    void set_button(SDL_GameControllerButton button, bool down);
    void set_axis(SDL_GameControllerAxis axis, int16_t value);
    // Applies set values now.
    static void update();
    // Unplugs the pad; SDL reports the removal at the next pump.
    void detach();
    RumbleLog& rumble() { return *rumble_; }

private:
    std::unique_ptr<RumbleLog> rumble_ = std::make_unique<RumbleLog>();
    SDL_Joystick* joystick_ = nullptr;
    int32_t instance_id_ = -1;
};

// SDL with the dummy video driver and the game-controller, sensor and event subsystems; once per process.
void init_sdl_for_input();

// Puts the input library back to its start state, installs a RecordingUi and the fake keyboard and mouse,
// and drains SDL's queue; undoes all of that afterwards.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Pumps SDL through the library's handler, with stdout kept out of the test's output.
    void pump();

    RecordingUi ui;
};

}  // namespace kilninput::testing
