/*
 * Turns queued SDL events into engine input and decides whether the user is on the mouse or on
 * keyboard and controller. queue_event only stores events; drain_ui_input empties the queue,
 * presses keys for controller buttons and the left stick, repeats a held key, and then calls
 * update_input_mode before update_input_focus, which reads the mode_changed flag the first one
 * sets. The mode lives in UIState and is copied to an atomic, so is_mouse_mode needs no lock. Keys
 * and focus work on the topmost shown context that takes focus.
 */
#include "core/input.hpp"

#include <array>
#include <atomic>
#include <cmath>

#include <concurrentqueue/concurrentqueue.h>
#include <kilninput/devices.hpp>
#include <kilninput/players.hpp>
#include <kilninput/profiles.hpp>
#include <uiengine/debugger.h>

#include "core/document.hpp"
#include "core/ui_runtime.hpp"
#include "renderer/sdl_system_interface.hpp"

namespace kilnui {
namespace {

// Elements per block of the queue; the library requires a power of two.
struct QueueTraits : moodycamel::ConcurrentQueueDefaultTraits {
    static const size_t BLOCK_SIZE = 32;
};

// The queue is built on first use, so an event can be queued before this file's other statics
// matter. 1024 is the starting capacity and not a limit, as enqueue allocates more when it runs
// out.
moodycamel::ConcurrentQueue<SDL_Event, QueueTraits>& event_queue() {
    static moodycamel::ConcurrentQueue<SDL_Event, QueueTraits> queue(1024);
    return queue;
}

// Row order is a priority: key_for_button returns the first row whose game input holds the button,
// so a button bound to both Accept and Back presses Return. The keycode column must stay something
// press_key can translate.
constexpr std::array<MenuActionMapping, 6> kMenuActions = {{
    {72, MenuAction::Accept, MenuGameInput::Accept, SDLK_RETURN, 72},
    {17, MenuAction::Apply, MenuGameInput::Apply, SDLK_f, 17},
    {121, MenuAction::Back, MenuGameInput::Back, SDLK_F15, 121},
    {81, MenuAction::Toggle, MenuGameInput::Toggle, SDLK_ESCAPE, 81},
    {122, MenuAction::TabLeft, MenuGameInput::TabLeft, SDLK_F16, 122},
    {123, MenuAction::TabRight, MenuGameInput::TabRight, SDLK_F17, 123},
}};

// Times are counted in ticks of 100 ns. A held key first repeats after 5,000,000 ticks (half a
// second) and then every 500,000 (50 ms).
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kFirstRepeat = kTicksPerSecond / 2;
constexpr int64_t kNextRepeat = kTicksPerSecond / 20;
// Two thresholds keep a stick that trembles around one value from pressing again and again. A
// deflection of 0.6 presses, falling to 0.3 changes nothing, and only below 0.15 is the stick
// ready to press anew.
constexpr float kStickTrigger = 0.5f;
constexpr float kStickRelease = 0.15f;
// Distance in window coordinates the pointer must cover before motion counts as a switch to the
// mouse; a move of (60, 80) is exactly 100 and counts.
constexpr float kMouseJitter = 100.0f;

std::atomic<bool> g_mouse_mode{true};
// SDL keycode of the one key being repeated, 0 for none. A newer press replaces it, so two held
// directions don't both repeat.
int32_t g_held_key = 0;
int64_t g_next_repeat = 0;

void press_key(UIState& state, int32_t keycode) {
    // The engine's own translation wins where there is one. Otherwise the offset from F15 is kept:
    // SDLK_F16 becomes KI_F15 + 1, and the range ends at F24.
    int key = convert_sdl_key(keycode);
    // F15 and up stand for menu inputs that no keyboard has; they travel through the engine as keys.
    if (key == uiengine::KI_UNKNOWN && keycode >= SDLK_F15 && keycode <= SDLK_F15 + 9)
        key = uiengine::KI_F15 + (keycode - SDLK_F15);
    state.rml_context->process_key_down(static_cast<uiengine::KeyIdentifier>(key), 0);
}

// Whether slot 0 or 1 of a game input holds this controller button, in player 0's controller profile or
// (player0 false) in the profile that controller plays with.
bool button_bound_in_profiles(int game_input, int button, int32_t instance, bool player0) {
    int profile = -1;
    if (player0) {
        profile = kilninput::get_player_profile_index(0, kilninput::InputDevice::Controller);
    } else if (kilninput::is_single_player_mode()) {
        profile = kilninput::get_sp_controller_profile_index();
    } else if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(instance)) {
        profile = kilninput::get_controller_profile_index(controller);
    }
    // The profile is still -1 when the instance id belongs to no open controller, and that counts
    // as not bound.
    if (profile < 0 || profile >= kilninput::get_profile_count()) return false;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const kilninput::InputField& field =
            kilninput::get_input_binding(profile, static_cast<kilninput::GameInput>(game_input), slot);
        // The type is tested as well as the id because 0 is a real button (A); an empty slot
        // holding 0 would otherwise match it.
        if (field.input_type != static_cast<uint32_t>(kilninput::InputType::None) && field.input_id == button)
            return true;
    }
    return false;
}

bool is_button_bound(int game_input, int button, int32_t instance, bool player0) {
    const MenuHooks& hooks = menu_hooks();
    // An installed hook replaces the profile lookup entirely; the profiles aren't consulted when
    // it says no.
    if (hooks.is_button_bound) return hooks.is_button_bound(game_input, button, instance, player0);
    return button_bound_in_profiles(game_input, button, instance, player0);
}

// Menu bindings come before the fixed D-pad directions, so a D-pad button bound to a menu action
// no longer navigates. The answer 0 means the button presses no key. Instance 0 is a filler: with
// player0 true the profile lookup doesn't use it.
int32_t key_for_button(int button) {
    for (const MenuActionMapping& row : kMenuActions)
        if (is_button_bound(static_cast<int>(row.game_input), button, 0, true)) return row.sdl_keycode;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return SDLK_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return SDLK_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return SDLK_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return SDLK_RIGHT;
        default:
            return 0;
    }
}

// Starts the repeat clock; the caller has already sent the first press.
void hold_key(int32_t key) {
    g_held_key = key;
    g_next_repeat = ui_ticks() + kFirstRepeat;
}

// The topmost shown context that takes focus; null id when none.
ContextId topmost_focus_context(UIState& state) {
    // The list runs from bottom to top, so the search goes backwards.
    for (auto it = state.shown.rbegin(); it != state.shown.rend(); ++it)
        if (it->context.takes_focus()) return it->context;
    return ContextId::null();
}

// A hook that isn't set counts as the answer false.
bool call(const std::function<bool()>& f) { return f && f(); }

// A key or button goes to the topmost context that takes the focus. A prompt opened by a click may find
// the focus left (or put back by the click's own handling) on the page behind it, whose element would
// otherwise take the key: the prompt's autofocus element takes the focus first. Nothing focused at all
// stays so, and the first key only focuses, as everywhere.
void keep_focus_in_topmost_context(UIState& state) {
    const ContextId top = topmost_focus_context(state);
    if (top == ContextId::null()) return;
    const uiengine::Element* focus = state.rml_context->focus_element();
    if (focus == nullptr || focus->owner_document() == top.get_document()) return;
    // Without an autofocus element the focus stays on the page behind, and the key goes there.
    if (Element* autofocus = top.get_autofocus_element()) autofocus->focus();
}

// The mouse's user sees no focus: turning to the mouse hides the focus on the topmost context's page.
void forget_hover(UIState& state) {
    const ContextId top = topmost_focus_context(state);
    if (top != ContextId::null()) top.get_root_element()->forget_hover();
}

// Blurs only an element inside the topmost context's document. The document itself having the
// focus counts as nothing to hide, and a focus held by another document is left alone.
void hide_focus_for_mouse(UIState& state) {
    const ContextId top = topmost_focus_context(state);
    if (top == ContextId::null()) return;
    uiengine::ElementDocument* document = top.get_document();
    if (!document) return;
    uiengine::Element* focus = state.rml_context->focus_element();
    if (focus && focus != document && focus->owner_document() == document) focus->blur();
}

}  // namespace

// Takes no UI lock and may be called from several threads. The queue keeps the order of events
// from one thread but promises none between threads.
void queue_event(const SDL_Event& event) { event_queue().enqueue(event); }

MenuAction menu_action_from_key(int key_identifier) {
    for (const MenuActionMapping& row : kMenuActions)
        if (row.key_identifier == key_identifier) return row.action;
    return MenuAction::None;
}

MenuGameInput game_input_from_menu_action(MenuAction action) {
    for (const MenuActionMapping& row : kMenuActions)
        if (row.action == action) return row.game_input;
    return MenuGameInput::None;
}

// These are the keys that Back, TabLeft and TabRight travel as in kMenuActions; the other actions
// use keys found on an ordinary keyboard.
bool is_reserved_menu_key(int sdl_scancode) {
    return sdl_scancode == SDL_SCANCODE_F15 || sdl_scancode == SDL_SCANCODE_F16 || sdl_scancode == SDL_SCANCODE_F17;
}

bool is_controller_input_active() {
    std::lock_guard lock(ui_mutex());
    UIState* state = ui_state();
    return state && state->controller_active;
}

bool is_mouse_mode() { return g_mouse_mode.load(); }

int64_t ui_ticks() { return static_cast<int64_t>(ui_time_seconds() * static_cast<double>(kTicksPerSecond)); }

void switch_to_mouse_input() {
    std::lock_guard lock(ui_mutex());
    if (!ui_state()) return;
    // The mode comes first: update_input_focus hides the focus only if this call recorded a change
    // to the mouse.
    update_input_mode(true, false);
    update_input_focus(false);
}

// Needs an existing UI state, which it dereferences unchecked, and takes no lock itself.
void drain_ui_input() {
    UIState& state = *ui_state();
    const MenuHooks& hooks = menu_hooks();
    // Read once, before any event acts. An Escape that closes the config modal during this drain
    // still finds true here, so the check at the end of the loop doesn't open it again.
    const bool config_shown = call(hooks.is_config_modal_shown);
    const bool blocked =
        hooks.is_ui_input_blocked ? hooks.is_ui_input_blocked() : kilninput::is_assignment_blocking_input();
    bool keyboard = false, controller = false, mouse = false, non_mouse = false;
    // A keyboard user's first mouse event hides the focus before it acts, not once the frame's events are
    // done: a prompt that the same click opens (a slow frame gathers the motion and the click) keeps the
    // focus it took, and the next Return answers it.
    bool focus_hidden = false;
    auto turn_to_mouse = [&] {
        // Does nothing if the mouse was already in use, if a key or controller event came earlier
        // in this drain, or if the focus has been hidden once already.
        if (state.mouse_active || non_mouse || focus_hidden) return;
        hide_focus_for_mouse(state);
        focus_hidden = true;
    };

    SDL_Event event;
    while (event_queue().try_dequeue(event)) {
        // Asked again for each event, since the one before may have opened or closed a context.
        const bool captures = is_any_context_capturing_input();
        const bool focus = is_any_context_taking_focus();
        auto feed = [&] { process_sdl_input_event(state.rml_context, event); };

        // Handled outside the blocked test, so a button released while input is blocked still
        // stops its repeat. Releasing a different button leaves the repeat running.
        if (event.type == SDL_CONTROLLERBUTTONUP) {
            const int32_t key = key_for_button(event.cbutton.button);
            if (key != 0 && key == g_held_key) g_held_key = 0;
        }
        if (!blocked) {
            switch (event.type) {
                case SDL_KEYDOWN:
                    if (event.key.keysym.sym == SDLK_F8) {
                        keyboard = non_mouse = true;
                        if (call(hooks.debug_mode)) {
                            uiengine::Debugger& debugger = state.rml_context->debugger();
                            debugger.set_visible(!debugger.is_visible());
                        }
                    } else if (event.key.keysym.sym != SDLK_ESCAPE) {
                        // Escape is fed to the engine like other keys but doesn't count as
                        // keyboard use, so it leaves the input mode as it was.
                        keyboard = non_mouse = true;
                    }
                    if (captures) {
                        keep_focus_in_topmost_context(state);
                        feed();
                    }
                    break;
                case SDL_MOUSEMOTION: {
                    bool stored = true;
                    if (state.window_moved_under_pointer) {
                        // After a resize the pointer's coordinates can jump without the hand
                        // moving. The first motion only records the new position, so the jump
                        // isn't taken for a switch to the mouse.
                        state.window_moved_under_pointer = false;
                        state.last_mouse_x = event.motion.x;
                        state.last_mouse_y = event.motion.y;
                        stored = false;
                    } else if (!state.mouse_active) {
                        // Measured from the last stored position, which small moves don't update,
                        // so slow motion adds up: 60 to the right is ignored, and another 60 makes
                        // 120 and counts.
                        const float dx = static_cast<float>(event.motion.x - state.last_mouse_x);
                        const float dy = static_cast<float>(event.motion.y - state.last_mouse_y);
                        stored = std::sqrt(dx * dx + dy * dy) >= kMouseJitter;
                    }
                    bool counts = false;
                    if (stored) {
                        state.last_mouse_x = event.motion.x;
                        state.last_mouse_y = event.motion.y;
                        // While the controller is in use, motion updates the position but never
                        // switches the mode; a button press does that.
                        counts = !state.controller_active;
                        if (counts) mouse = true;
                    }
                    if (counts) turn_to_mouse();
                    if (counts ? focus : captures) feed();
                    break;
                }
                case SDL_MOUSEBUTTONDOWN:
                    // A press counts at once, with no distance to cover. Releases and the wheel
                    // below are passed on without changing the mode.
                    mouse = true;
                    turn_to_mouse();
                    if (focus) feed();
                    break;
                case SDL_MOUSEBUTTONUP:
                case SDL_MOUSEWHEEL:
                    if (focus) feed();
                    break;
                case SDL_CONTROLLERAXISMOTION: {
                    if (captures) feed();
                    const int axis = event.caxis.axis;
                    if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) break;
                    // SDL gives -32768 to 32767, so this runs from -1 to just under 1, with up and
                    // left negative.
                    const float v = static_cast<float>(event.caxis.value) / 32768.0f;
                    const bool is_y = axis == SDL_CONTROLLER_AXIS_LEFTY;
                    const int32_t negative = is_y ? SDLK_UP : SDLK_LEFT;
                    const int32_t positive = is_y ? SDLK_DOWN : SDLK_RIGHT;
                    if (std::fabs(v) > kStickTrigger) {
                        if (!state.axis_held[axis]) {
                            // Set even when no context captures input: a stick already held over
                            // when a menu opens doesn't navigate until it has been let go.
                            state.axis_held[axis] = true;
                            if (captures) {
                                const int32_t key = v < 0 ? negative : positive;
                                press_key(state, key);
                                hold_key(key);
                            }
                        }
                        controller = non_mouse = true;
                    } else if (std::fabs(v) < kStickRelease && state.axis_held[axis]) {
                        state.axis_held[axis] = false;
                        // Stops the repeat only if the held key belongs to this axis, so centring
                        // the vertical axis doesn't end a repeat to the right.
                        if (g_held_key == negative || g_held_key == positive) g_held_key = 0;
                    }
                    break;
                }
                case SDL_CONTROLLERBUTTONDOWN: {
                    const int32_t key = key_for_button(event.cbutton.button);
                    if (key != 0 && captures) {
                        press_key(state, key);
                        hold_key(key);
                    }
                    // Every button counts as controller use, including one that presses no key.
                    controller = non_mouse = true;
                    if (captures) feed();
                    break;
                }
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) state.window_moved_under_pointer = true;
                    if (event.window.event == SDL_WINDOWEVENT_LEAVE) forget_hover(state);
                    if (captures) feed();
                    break;
                case SDL_USEREVENT:
                    // A binding scan recorded a stick deflection; it must not also navigate the menu.
                    if (event.user.code == 0 || event.user.code == 1) state.axis_held[event.user.code] = true;
                    if (captures) feed();
                    break;
                default:
                    if (captures) feed();
                    break;
            }
        }
        if (!config_shown && call(hooks.is_game_started) && hooks.open_config_modal) {
            // Passes player0 as false with the event's own controller, so outside single player
            // the profile lookup uses that controller's bindings, whereas key_for_button goes by
            // player 0's.
            const bool toggle_button = event.type == SDL_CONTROLLERBUTTONDOWN &&
                                       is_button_bound(static_cast<int>(MenuGameInput::Toggle), event.cbutton.button,
                                                       event.cbutton.which, false);
            const bool escape = event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
            if (toggle_button || escape) hooks.open_config_modal();
        }
    }

    // Runs without any new event and sends at most one repeat per drain. The next time is counted
    // from when this one was due, not from now: due at 5,000,000 and reached at 5,300,000, the
    // next is still 5,500,000, so frame times don't slow the rate.
    if (g_held_key != 0 && ui_ticks() >= g_next_repeat) {
        press_key(state, g_held_key);
        g_next_repeat += kNextRepeat;
    }
    // A drain without input keeps the previous device. If controller and mouse both acted, the
    // controller wins.
    if (keyboard || controller || mouse) state.controller_active = controller;
    update_input_mode(mouse, non_mouse);
    // Skipped when the focus was hidden during the loop and no key followed; a second hiding would
    // blur the prompt that took the focus in between.
    if (non_mouse || !focus_hidden) update_input_focus(non_mouse);
}

void update_input_mode(bool mouse_input, bool non_mouse_input) {
    UIState& state = *ui_state();
    // True only for the call that switches the mode, so each call starts it afresh.
    state.mode_changed = false;
    // Tested first, so a drain with both kinds of input ends in keyboard and controller mode.
    if (non_mouse_input) {
        if (state.mouse_active) state.mode_changed = true;
        state.mouse_active = false;
        state.initialized = true;
        g_mouse_mode.store(false);
    } else if (mouse_input) {
        if (!state.mouse_active) state.mode_changed = true;
        state.mouse_active = true;
        state.initialized = true;
        g_mouse_mode.store(true);
    } else if (state.initialized) {
        g_mouse_mode.store(state.mouse_active);
    }
    const ContextId top = topmost_focus_context(state);
    if (top == ContextId::null()) return;
    uiengine::ElementDocument* document = top.get_document();
    if (!document) return;
    // Mirrors the mode onto the topmost document and writes only on a difference. It runs without
    // a mode change too, so a document that has just come to the top is brought into line.
    if (uiengine::Element* window = document->get_element_by_id("window")) {
        const bool has = window->has_attribute("mouse-active");
        if (state.mouse_active && !has)
            window->set_attribute("mouse-active", "");
        else if (!state.mouse_active && has)
            window->remove_attribute("mouse-active");
    }
}

void update_input_focus(bool non_mouse_input) {
    UIState& state = *ui_state();
    const ContextId top = topmost_focus_context(state);
    if (top == ContextId::null()) return;
    uiengine::ElementDocument* document = top.get_document();
    if (!document) return;
    if (non_mouse_input) {
        // Declared before top is opened, so its destructor runs after top.close() below.
        ScopedContextSwitch away;
        top.open();
        Element* focused = top.get_focused_element();
        // A focused element that is no longer a usable target, such as a hidden or disabled one,
        // is replaced as if nothing had the focus.
        if (!focused || focused->get_nav_target_state() != 1) {
            Element* hovered = top.get_root_element()->get_last_hovered();
            // The element the context names for the focus comes before the tab-order search: without it
            // a prompt whose first button is Quit would put a returning keyboard user's Return on Quit.
            Element* preferred = top.get_autofocus_element();
            // With nothing hovered, the key goes back to the focus the user saw before the mouse hid it.
            Element* last = top.get_root_element()->get_last_focused();
            // The first candidate in state 1 wins: hovered, then the context's autofocus element,
            // then the last focused. The tab-order search is reached only when all three are
            // absent or unusable.
            if (hovered && hovered->get_nav_target_state() == 1)
                hovered->focus();
            else if (preferred && preferred->get_nav_target_state() == 1)
                preferred->focus();
            else if (last && last->get_nav_target_state() == 1)
                last->focus();
            else if (uiengine::Element* autofocus = find_autofocus_element(document))
                autofocus->focus();
        }
        top.close();
    } else if (!state.controller_active && state.mouse_active && state.mode_changed) {
        // Limited to the call that switched the mode, so a focus set later while the mouse is in
        // use isn't taken away.
        hide_focus_for_mouse(state);
    }
}

// Walks the tab order from start until it meets the autofocus attribute. If a full round finds
// none, the first focusable element is the answer: with A and B the walk goes A, B, A and returns
// A. Null means nothing can be focused. The loop ends because the search wraps round to its first
// hit.
uiengine::Element* find_autofocus_element(uiengine::Element* start) {
    if (start->has_attribute("autofocus")) return start;
    uiengine::Element* first = nullptr;
    uiengine::Element* e = start;
    for (;;) {
        e = find_next_focusable(e, true);
        if (!e) return nullptr;
        if (!first)
            first = e;
        else if (e == first)
            return e;
        if (e->has_attribute("autofocus")) return e;
    }
}

// Resets only this file's own state; the mode, axis and pointer fields in UIState keep their
// values.
void reset_input_for_testing() {
    SDL_Event event;
    while (event_queue().try_dequeue(event)) {}
    g_held_key = 0;
    g_next_repeat = 0;
    g_mouse_mode.store(true);
}

}  // namespace kilnui
