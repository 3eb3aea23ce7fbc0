/*
 * Keeps the table of which device plays in which slot, and runs the scan that binds the next
 * pressed button or moved axis to a game input. During assignment, presses fill a pending table;
 * finishing copies it over the current one and then gives the players their profiles, while
 * cancelling leaves the current one alone. A scan runs from start_binding_scan through the
 * controller handlers to apply_scanned_binding, and ends in stop_binding_scan either way. All of
 * this state sits in one shared object, where only the current table is guarded by the controller
 * lock.
 */
#include "kilninput/players.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilninput/profiles.hpp"
#include "kilninput/ui_services.hpp"
#include "quasar/timers.hpp"
#include "state.hpp"

namespace kilninput {
namespace {

constexpr int kMinPlayers = 1;
constexpr int kMaxPlayers = 4;
// These are SDL scancodes, compared with the keysym's scancode and not its keycode. The four
// arrows are consecutive, so two bounds cover them.
constexpr uint32_t kEscape = 41;
constexpr uint32_t kFirstArrow = 79;
constexpr uint32_t kLastArrow = 82;
// The range test in scan_controller_button relies on SDL numbering the four D-pad buttons
// consecutively, from up to right.
constexpr uint8_t kFirstDpadButton = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr uint8_t kLastDpadButton = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
// An axis binds from half its travel either way.
constexpr float kScanAxisThreshold = 0.5f;

// Slots fill from the front: those below count are assigned, the rest keep their default value.
struct PlayerTable {
    std::array<PlayerSlot, kMaxPlayerSlots> slots{};
    int count = 0;
};

struct Players {
    // The current table's devices are read by the controller thread and the VI Thread under the
    // controller lock; the main thread writes the table only under it. The count is atomic for readers
    // that take no lock.
    PlayerTable current;
    // Repeats current.count and is written in the same hold of the lock; a change to one must
    // change the other.
    std::atomic<int> current_count{0};
    PlayerTable pending;  // main thread only
    std::atomic<bool> single_player{false};
    bool assigning = false;
    // Set by finishing or cancelling, and used up by the next event that reaches
    // handle_assign_players_event.
    bool players_changed = false;

    bool scanning = false;
    // Stays true after a scan ends until clear_scan_finished or the next start, so the end can be
    // noticed later.
    bool scan_finished = false;
    int scan_player = -1;
    GameInput scan_input = GameInput::COUNT;
    int scan_slot = -1;
    InputDevice scan_device = InputDevice::None;
};

Players& players() {
    static Players instance;
    return instance;
}

// Stamps assigned_at and measures its age, so both are in the same unit.
uint64_t now() { return static_cast<uint64_t>(quasar::time_since_start().count()); }

const PlayerTable& table(const Players& p, bool pending) { return pending ? p.pending : p.current; }

// For the current table this reads the atomic count and so needs no lock. The check against
// kMaxPlayerSlots keeps the index inside the array whatever the count says.
bool in_table(const Players& p, int index, bool pending) {
    return index >= 0 && index < kMaxPlayerSlots && index < (pending ? p.pending.count : p.current_count.load());
}

void append_pending(Players& p, const PlayerSlot& slot) {
    // When the table is full the new slot is dropped without notice.
    if (p.pending.count < kMaxPlayerSlots) p.pending.slots[static_cast<size_t>(p.pending.count++)] = slot;
}

void on_controller_press(Players& p, int32_t instance_id) {
    SDL_GameController* controller = get_controller_by_instance(instance_id);
    // A keyboard slot has a null controller, so an unknown instance has to stop here: in the loop
    // below it would match that slot.
    if (!controller) return;
    for (PlayerSlot& slot : p.pending.slots) {
        if (slot.controller == controller) {
            // A pad that has already joined only renews its time, so pressing again never gives it
            // a second slot.
            slot.assigned_at = now();
            return;
        }
    }
    append_pending(p, {controller, false, now()});
}

void on_key_press(Players& p, uint32_t scancode) {
    // Arrow keys neither join the keyboard nor renew its time.
    if (scancode >= kFirstArrow && scancode <= kLastArrow) return;
    if (scancode == kEscape) {
        // Leaves without applying and without a refresh of the pages.
        p.assigning = false;
        return;
    }
    // The first key only joins the keyboard; later ones renew the time of the slot it has.
    if (!is_keyboard_assigned()) {
        assign_keyboard_player();
        return;
    }
    for (int i = 0; i < p.pending.count; ++i) {
        PlayerSlot& slot = p.pending.slots[static_cast<size_t>(i)];
        if (slot.keyboard && !slot.controller) slot.assigned_at = now();
    }
}

// The profile a controller uses while the scan runs: the built-in one in single-player mode.
int scanning_controller_profile(SDL_GameController* controller) {
    return is_single_player_mode() ? get_sp_controller_profile_index() : get_controller_profile_index(controller);
}

// For these inputs a scan takes neither D-pad buttons nor axes, and keeps waiting for another
// button.
bool is_menu_scan(GameInput input) {
    return input == GameInput::TOGGLE_MENU || input == GameInput::ACCEPT_MENU || input == GameInput::APPLY_MENU;
}

}  // namespace

namespace detail {
// The caller must hold controller_mutex, which is why the plain count can be used here. Null means
// either that no such player exists or that the player is on the keyboard.
SDL_GameController* current_player_controller_locked(int player) {
    const Players& p = players();
    if (player < 0 || player >= kMaxPlayerSlots || player >= p.current.count) return nullptr;
    return p.current.slots[static_cast<size_t>(player)].controller;
}

int current_player_count() { return players().current_count.load(); }

void reset_players() {
    Players& p = players();
    {
        // Held only for the table and its count, the part that other threads read under this lock.
        std::lock_guard lock(controller_mutex());
        p.current = {};
        p.current_count = 0;
    }
    p.pending = {};
    p.single_player = false;
    p.assigning = false;
    p.players_changed = false;
    p.scanning = false;
    p.scan_finished = false;
    p.scan_player = -1;
    p.scan_input = GameInput::COUNT;
    p.scan_slot = -1;
    p.scan_device = InputDevice::None;
}
}  // namespace detail

int get_player_count() { return players().current_count.load(); }

int get_max_players() { return is_single_player_mode() ? 1 : kMaxPlayers; }

bool is_single_player_mode() { return players().single_player.load(); }

void set_single_player_mode(bool on) {
    Players& p = players();
    // Acts only on the change from on to off, and before the flag is cleared, so the call still
    // runs in single-player mode.
    if (p.single_player.load() && !on) apply_pending_controller_profiles();
    p.single_player = on;
}

// Checks the index against the capacity and not the count, so an unassigned slot comes back with
// its default contents. The pointer leads straight into the shared table and no lock is taken
// here.
PlayerSlot* get_player_slot(int index, bool pending) {
    if (index < 0 || index >= kMaxPlayerSlots) return nullptr;
    Players& p = players();
    return &(pending ? p.pending : p.current).slots[static_cast<size_t>(index)];
}

bool is_player_assigned(int index, bool pending) { return in_table(players(), index, pending); }

InputDevice get_player_device_kind(int index, bool pending) {
    const Players& p = players();
    if (!in_table(p, index, pending)) return InputDevice::None;
    const PlayerSlot& slot = table(p, pending).slots[static_cast<size_t>(index)];
    // The controller wins if a slot has both devices.
    if (slot.controller) return InputDevice::Controller;
    if (slot.keyboard) return InputDevice::Keyboard;
    return InputDevice::None;
}

bool has_minimum_players() { return get_player_count() >= kMinPlayers; }
bool has_minimum_pending_players() { return players().pending.count >= kMinPlayers; }
bool is_assigning_players() { return players().assigning; }
bool needs_more_players() { return players().assigning && players().pending.count < kMinPlayers; }
// Slots fill in order, so the next free index equals the count: with two players pending, index 2
// is next.
bool is_next_player_to_assign(int index) { return players().assigning && index == players().pending.count; }

// Looks at the pending table only, so it is false again once a new assignment starts.
bool is_keyboard_assigned() {
    const auto& slots = players().pending.slots;
    return std::any_of(slots.begin(), slots.end(), [](const PlayerSlot& slot) { return slot.keyboard; });
}

uint64_t get_player_assign_age(int index) {
    const Players& p = players();
    // An index with no pending player gives 0, the same as one that joined this instant.
    if (index < 0 || index >= kMaxPlayerSlots || index >= p.pending.count) return 0;
    return now() - p.pending.slots[static_cast<size_t>(index)].assigned_at;
}

void start_player_assignment() {
    Players& p = players();
    p.assigning = true;
    // Only the pending table is emptied; the players in the current one keep their devices until
    // the assignment is finished.
    p.pending = {};
}

// Does not look for an earlier keyboard slot; on_key_press asks is_keyboard_assigned first.
void assign_keyboard_player() { append_pending(players(), {nullptr, true, now()}); }

void cancel_player_assignment() {
    Players& p = players();
    p.assigning = false;
    // The dialog is not closed here but on the next event, and the current table stays as it was.
    p.players_changed = true;
}

void finish_player_assignment() {
    Players& p = players();
    p.assigning = false;
    p.players_changed = true;
    {
        // Table and count change in one hold, so a reader under the lock never sees one without
        // the other. The lock is released before the profile calls below: pad reads take the
        // registry lock before this one, and the reverse order could deadlock.
        std::lock_guard lock(detail::controller_mutex());
        p.current = p.pending;
        p.current_count = p.pending.count;
    }
    for (int i = 0; i < p.current.count; ++i) {
        const PlayerSlot& slot = p.current.slots[static_cast<size_t>(i)];
        if (slot.controller) {
            const int profile = get_controller_profile_index(slot.controller);
            // A controller without a profile gives a negative index, and the player then keeps the
            // profile already set.
            if (profile >= 0) set_player_profile_index(i, profile, InputDevice::Controller);
        } else {
            // The keyboard profile goes by the player's position in the table, so a keyboard in
            // slot 1 uses the one for index 1.
            set_player_profile_index(i, get_keyboard_mp_profile(i), InputDevice::Keyboard);
        }
    }
}

void handle_assign_players_event(const SDL_Event& event) {
    Players& p = players();
    // Tested before the assigning flag, which finishing and cancelling have already cleared. The
    // event that arrives here only closes the dialog; its own press is not looked at.
    if (p.players_changed) {
        p.players_changed = false;
        ui_services().close_assign_players_modal();
        ui_services().request_controls_rerender();
        return;
    }
    if (!p.assigning) return;
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        on_controller_press(p, event.cbutton.which);
    } else if (event.type == SDL_KEYDOWN) {
        on_key_press(p, static_cast<uint32_t>(event.key.keysym.scancode));
    }
}

// Starting over during a scan simply replaces the target, and clears a finished mark that nobody
// has read yet.
void start_binding_scan(int player, GameInput input, int slot, InputDevice device) {
    Players& p = players();
    p.scanning = true;
    p.scan_finished = false;
    p.scan_player = player;
    p.scan_input = input;
    p.scan_slot = slot;
    p.scan_device = device;
}

// Also serves to give up a scan, so a finished scan does not mean that a binding was stored.
void stop_binding_scan() {
    Players& p = players();
    p.scan_player = -1;
    p.scan_input = GameInput::COUNT;
    p.scan_slot = -1;
    p.scan_device = InputDevice::None;
    p.scanning = false;
    p.scan_finished = true;
}

void apply_scanned_binding(InputField field) {
    const Players& p = players();
    // A player without a profile of this kind (-1) or an out-of-range input or slot stores nothing.
    const int profile = get_player_profile_index(p.scan_player, p.scan_device);
    // COUNT, the value while no scan runs, fails the first test. The second comes before the cast,
    // which would turn a slot of -1 into a huge unsigned number.
    if (+p.scan_input < kGameInputCount && p.scan_slot >= 0) {
        set_input_binding(profile, p.scan_input, static_cast<uint32_t>(p.scan_slot), field);
    }
    // Has to come last, because it clears the player, input, slot and device used above.
    stop_binding_scan();
}

bool is_scanning_binding() { return players().scanning; }
bool is_scan_finished() { return players().scan_finished; }
void clear_scan_finished() { players().scan_finished = false; }
InputDevice get_scan_device_kind() { return players().scan_device; }
GameInput get_scan_input() { return players().scan_input; }

bool should_scan_device(int32_t instance_id) {
    const Players& p = players();
    if (p.scan_device != InputDevice::Controller) return false;
    // In single-player mode any controller may supply the binding; otherwise only the scanning
    // player's own.
    if (is_single_player_mode()) return true;
    SDL_GameController* controller = nullptr;
    {
        std::lock_guard lock(detail::controller_mutex());
        controller = detail::current_player_controller_locked(p.scan_player);
    }
    // A player without a controller has a null pointer here, which must not count as equal to an
    // unknown instance's null.
    return controller && controller == get_controller_by_instance(instance_id);
}

void scan_controller_button(int32_t instance_id, uint8_t button) {
    const Players& p = players();
    const int profile = scanning_controller_profile(get_controller_by_instance(instance_id));
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // The button that opens the menu cancels the scan and stores nothing. A slot equal to
        // InputField{} is unbound and is skipped, so that its default id cannot match a real
        // button.
        const InputField& toggle = get_input_binding(profile, GameInput::TOGGLE_MENU, slot);
        if (toggle != InputField{} && toggle.input_id == button) {
            stop_binding_scan();
            return;
        }
    }
    // Returns without stopping, so the scan goes on waiting for a different button.
    if (is_menu_scan(p.scan_input) && button >= kFirstDpadButton && button <= kLastDpadButton) return;
    apply_scanned_binding({+InputType::ControllerDigital, button});
}

void scan_controller_axis(uint8_t axis, int16_t value) {
    if (is_menu_scan(players().scan_input)) return;
    // Dividing by 32768 maps the range to -1 up to just under 1. The comparisons are strict: a
    // value of 16384 gives exactly 0.5 and is ignored, while 16385 binds.
    const float reading = value / 32768.0f;
    int32_t id = 0;
    if (reading > kScanAxisThreshold) {
        id = axis + 1;
    } else if (reading < -kScanAxisThreshold) {
        // Ids count from one so that the sign can carry the direction: axis 0 pushed negative
        // gives -1, where a plain 0 would have no sign.
        id = -(axis + 1);
    } else {
        return;
    }
    // Tells the UI's stick navigation to ignore this axis until it returns to rest.
    SDL_Event consumed{};
    consumed.type = SDL_USEREVENT;
    consumed.user.code = axis;
    ui_services().queue_event(consumed);
    apply_scanned_binding({+InputType::ControllerAnalog, id});
}

}  // namespace kilninput
