/*
 * Turns SDL events into UI events, game input and new bindings. handle_events drains SDL's queue,
 * gives each event to handle_sdl_event and then settles the mouse pointer; a quit outside a game
 * sets a flag that ends this pass and later ones. A running binding scan can consume an event
 * first, and most others reach the UI through queue_event_unless_blocked, which drops them while
 * players are being assigned or a scan has just finished. New controllers get a profile at once in
 * multiplayer, but in single player they wait until apply_pending_controller_profiles runs. The
 * quit flag, waiting pads, dropped files and pointer callback share one static object.
 */
#include "kilninput/events.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <list>
#include <unordered_map>

#include <SDL2/SDL.h>

#include "kiln/game_start.hpp"
#include "kiln/start.hpp"
#include "kilninput/controls_file.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/players.hpp"
#include "kilninput/ui_services.hpp"
#include "state.hpp"

namespace kilninput {
namespace {

// Compared with SDL scancodes, which name physical keys, so the keyboard layout does not matter.
constexpr uint32_t kEscape = 41;
constexpr uint32_t kReturn = 40;
constexpr uint32_t kF11 = 68;
constexpr uint16_t kAltModifiers = KMOD_LALT | KMOD_RALT;
// SDL reports acceleration in metres per second squared and turn rates in radians per second; the
// motion code takes g and degrees per second.
constexpr float kStandardGravity = 9.80665f;
constexpr float kDegreesPerRadian = 57.29578f;

struct Events {
    // Keyed by GUID hash, so a pad plugged in twice waits only once.
    std::unordered_map<uint64_t, ControllerGuid> pending_controllers;
    std::list<std::filesystem::path> dropped_files;
    int (*mouse_mode_callback)() = nullptr;
    // Once true it stays true until reset_events, and handle_events then polls nothing.
    bool quit = false;
    // Remembers that the mod menu update was already queued for a started game.
    bool game_started = false;
};

Events& events() {
    static Events instance;
    return instance;
}

void on_key_down(const SDL_KeyboardEvent& key, const SDL_Event& event) {
    const auto scancode = static_cast<uint32_t>(key.keysym.scancode);
    const uint16_t modifiers = key.keysym.mod;
    const bool capturing = ui_services().is_any_context_capturing_input();
    // Held-key repeats matter only to a UI that is taking input; dropping them here also keeps a
    // held F11 from toggling over and over.
    if (!capturing && key.repeat) return;
    if (scancode == kF11 || (scancode == kReturn && (modifiers & kAltModifiers))) ui_services().toggle_fullscreen();
    if (is_scanning_binding()) {
        if (scancode == kEscape) {
            stop_binding_scan();
        } else if (get_scan_device_kind() == InputDevice::Keyboard) {
            apply_scanned_binding({+InputType::Keyboard, static_cast<int32_t>(scancode)});
        }
        // A running scan swallows the key whatever its device kind, so a controller scan ignores
        // every key but Escape.
        return;
    }
    if (!is_alt_return(scancode, modifiers)) queue_event_unless_blocked(event);
}

// A click or wheel notch of a keyboard scan becomes its binding; true when it did.
bool scan_mouse(int32_t button) {
    if (!is_scanning_binding() || get_scan_device_kind() != InputDevice::Keyboard) return false;
    apply_scanned_binding({+InputType::Mouse, button});
    return true;
}

// For an added device the event carries a device index, valid for opening it; later events name
// the pad by instance ID, which is why that is what add_controller receives.
void on_controller_added(int32_t device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    std::printf("Controller added: %d\n", device_index);
    if (!controller) return;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    const int32_t instance_id = SDL_JoystickInstanceID(joystick);
    const char* path = SDL_JoystickPath(joystick);
    std::printf("  Instance ID: %d\n", instance_id);
    // Virtual and some platform pads have no path; print it empty rather than pass null to printf.
    std::printf("  Path: %s\n", path ? path : "");
    add_controller(instance_id, controller);
    // SDL sends no sensor events until they are enabled. Both sensors are required because the
    // motion filter combines them.
    if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
        SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL)) {
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
    }
    const ControllerGuid guid = get_controller_guid(controller);
    if (find_controller_entry(guid) >= 0) return;  // a known controller keeps its profile
    if (is_single_player_mode()) {
        events().pending_controllers[guid.hash] = guid;
    } else {
        set_controller_profile(guid, ensure_controller_profile(guid));
    }
}

void on_sensor(const SDL_ControllerSensorEvent& sensor) {
    // An accelerometer reading is only stored; the next gyro reading runs the filter with the
    // latest stored values.
    if (sensor.sensor == SDL_SENSOR_ACCEL) {
        ControllerState& state = get_controller_state(sensor.which);
        for (int i = 0; i < 3; ++i) state.accel[i] = sensor.data[i] / kStandardGravity;
    } else if (sensor.sensor == SDL_SENSOR_GYRO) {
        ControllerState& state = get_controller_state(sensor.which);
        const float gx = sensor.data[0] * kDegreesPerRadian;
        const float gy = sensor.data[1] * kDegreesPerRadian;
        const float gz = sensor.data[2] * kDegreesPerRadian;
        // Unsigned difference: SDL's millisecond clock wraps after 49 days.
        const float dt = static_cast<float>(static_cast<uint32_t>(sensor.timestamp - state.gyro_timestamp)) * 0.001f;
        state.motion.process_motion(gx, gy, gz, state.accel[0], state.accel[1], state.accel[2], dt);
        state.gyro_timestamp = sensor.timestamp;
        const Vec3& g = state.motion.gyro();
        const Vec3& gravity = state.motion.orientation().gravity;
        // Yaw about the world's up axis, so turning reads the same however the pad is tilted.
        const float world_yaw = gravity.y * g.y + gravity.z * g.z;
        // The factor 1.41 forgives tilt up to about 45 degrees. With gravity (0, -0.707, -0.707)
        // and g.y = 10, world_yaw is -7.07 and yaw becomes min(10, 9.97) = 9.97. A pure roll with
        // gravity along y gives world_yaw 0 and so no yaw.
        float yaw = std::min(std::sqrt(g.y * g.y + g.z * g.z), std::fabs(world_yaw) * 1.41f);
        if (world_yaw > 0.0f) yaw = -yaw;
        // These are rates in degrees per second, not multiplied by dt.
        add_gyro_delta(sensor.which, g.x, yaw);
    }
}

void update_pointer() {
    UiServices& ui = ui_services();
    const bool input_enabled = !is_game_input_disabled();
    const bool game_running = kiln::is_game_started();
    // Mouse aiming needs a nonzero sensitivity, a running game and input that is not disabled;
    // otherwise the mouse stays free for the menus.
    const bool aim =
        ui.has_mouse_sensitivity_option() && ui.get_mouse_sensitivity() != 0.0 && input_enabled && game_running;
    bool cursor = ui.is_mouse_mode();
    bool relative = aim;
    bool decided = false;
    if (events().mouse_mode_callback && input_enabled && game_running) {
        // The game's answer 1 forces relative mode, 2 hides the pointer but leaves relative mode
        // to aiming, and any other value leaves the choice to the UI. With answer 0, mouse mode on
        // and aiming active, the pointer is hidden and relative mode is on.
        const int wish = events().mouse_mode_callback();
        if (wish == 1) {
            relative = true;
            cursor = false;
            decided = true;
        } else if (wish == 2) {
            cursor = false;
            relative = aim;
            decided = true;
        }
    }
    if (!decided && aim) cursor = false;
    SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

}  // namespace

namespace detail {
// Assigning a fresh object also clears the quit flag and the callback, and keeps references to the
// static object valid.
void reset_events() { events() = Events{}; }
}  // namespace detail

// Returns 1 only for a quit with no game started, and 0 otherwise. Events consumed by a mouse
// scan, like that quit, return early and never reach handle_assign_players_event.
int handle_sdl_event(void* /*user_data*/, SDL_Event* event) {
    UiServices& ui = ui_services();
    switch (event->type) {
        case SDL_QUIT:
            if (!kiln::is_game_started()) {
                kiln::quit();
                return 1;
            }
            ui.open_quit_game_prompt();
            ui.switch_to_mouse_input();
            break;
        case SDL_KEYDOWN:
            on_key_down(event->key, *event);
            break;
        case SDL_MOUSEMOTION:
            if (!is_game_input_disabled()) {
                add_mouse_delta(static_cast<float>(event->motion.xrel), static_cast<float>(event->motion.yrel));
            }
            queue_event_unless_blocked(*event);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Returning before the latch keeps the click that became a binding from also counting
            // as a press in the game.
            if (scan_mouse(event->button.button)) return 0;
            if (!is_game_input_disabled()) latch_mouse_button(event->button.button);
            queue_event_unless_blocked(*event);
            break;
        case SDL_MOUSEWHEEL: {
            const int32_t y = event->wheel.y;
            // A flipped wheel reports the opposite sign: y = 2 with the flipped direction gives v
            // = -2, a notch down. One event counts as one notch however large y is.
            const int32_t v = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
            if (y != 0) {
                const int32_t button = v > 0 ? kMouseWheelUp : kMouseWheelDown;
                if (scan_mouse(button)) return 0;
                if (!is_game_input_disabled()) latch_mouse_button(button);
            }
            queue_event_unless_blocked(*event);
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (!should_scan_device(event->caxis.which)) {
                queue_event_unless_blocked(*event);
            } else {
                scan_controller_axis(event->caxis.axis, event->caxis.value);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (!is_scanning_binding() || !should_scan_device(event->cbutton.which)) {
                queue_event_unless_blocked(*event);
            } else {
                scan_controller_button(event->cbutton.which, event->cbutton.button);
            }
            break;
        case SDL_CONTROLLERBUTTONUP:
            // Releases skip the block, so a press the UI saw before blocking began still gets its
            // release.
            ui.queue_event(*event);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            on_controller_added(event->cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            std::printf("Controller removed: %d\n", event->cdevice.which);
            remove_controller(event->cdevice.which);
            break;
        case SDL_CONTROLLERSENSORUPDATE:
            on_sensor(event->csensor);
            break;
        case SDL_DROPBEGIN:
            events().dropped_files.clear();
            break;
        case SDL_DROPFILE:
            if (event->drop.file) {
                events().dropped_files.push_back(std::filesystem::u8path(event->drop.file));
                // SDL hands over ownership of the path string. It is cleared after freeing because
                // the event is still passed on below.
                SDL_free(event->drop.file);
                event->drop.file = nullptr;
            }
            break;
        case SDL_DROPCOMPLETE:
            // The list is kept after delivery; the next drop's begin event empties it.
            ui.drop_files(events().dropped_files);
            break;
        default:
            queue_event_unless_blocked(*event);
            break;
    }
    handle_assign_players_event(*event);
    return 0;
}

void handle_events() {
    Events& e = events();
    SDL_Event event;
    while (!e.quit && SDL_PollEvent(&event)) {
        e.quit = handle_sdl_event(nullptr, &event) != 0;
        update_pointer();
    }
    // Cleared only after the loop, so events left in the pass in which a scan ended are still kept
    // from the UI.
    clear_scan_finished();
    if (!e.game_started && kiln::is_game_started()) {
        e.game_started = true;
        ui_services().queue_mod_menu_update();
    }
}

void set_mouse_mode_callback(int (*callback)()) { events().mouse_mode_callback = callback; }

void queue_event_unless_blocked(const SDL_Event& event) {
    if (is_assignment_blocking_input() || is_scan_finished()) return;
    ui_services().queue_event(event);
}

void apply_pending_controller_profiles() {
    Events& e = events();
    for (const auto& [hash, guid] : e.pending_controllers)
        set_controller_profile(guid, ensure_controller_profile(guid));
    e.pending_controllers.clear();
}

// Defaults are written only when the profile is created; a known pad gets its existing index back
// with the user's changes intact.
int ensure_controller_profile(const ControllerGuid& guid) {
    const std::string key = make_device_key(guid);
    int index = find_input_profile(key);
    if (index < 0) {
        index = add_input_profile(key, "Controller", InputDevice::Controller, false);
        reset_profile_bindings(index, InputDevice::Controller);
    }
    return index;
}

}  // namespace kilninput
