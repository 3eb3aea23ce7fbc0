/*
 * Puts up the start screen: a title, a version line and a column of options for one game.
 * init_launcher_menu creates the context and the menu, and init_default fills the column for the
 * first registered game. Pressing the start option either asks for a ROM, opens the game mode menu
 * or starts the game, depending on whether a valid ROM is stored and how many modes are enabled.
 * Calls that leave the UI, such as checking ROMs, starting and quitting, go through a replaceable
 * table of functions kept with the context, menu pointer and mod game id in one shared state.
 */
#include "menus/launcher.hpp"

#include <mutex>
#include <thread>
#include <utility>

#include "config/config_registry.hpp"
#include "core/app_identity.hpp"
#include "core/document.hpp"
#include "core/ui_runtime.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/game_start.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/start.hpp"
#include "kiln/version.hpp"
#include "menus/game_mode_menu.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {

// The menu pointer does not own anything: the element belongs to its context's document, and its
// destructor clears the pointer.
struct LauncherState {
    ContextId context;
    LauncherMenu* menu = nullptr;
    std::string game_mod_id;
    LauncherServices services = default_launcher_services();
};

LauncherState& launcher_state() {
    // Built on first use, so other code may call in here without depending on the order in which
    // globals are initialised.
    static LauncherState state;
    return state;
}

constexpr uint32_t kOptionEvents = events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable);
constexpr const char* kRomDialogTitle = "Select the Game's ROM Image";

}  // namespace

// Each entry forwards to the engine. Tests and hosts can swap the whole table with
// set_launcher_services, and the menus never call these functions directly.
LauncherServices default_launcher_services() {
    LauncherServices services;
    services.is_rom_valid = [](const std::string& game_id) { return kiln::is_rom_valid(game_id); };
    services.select_rom = [](const std::filesystem::path& file, const std::string& game_id) {
        return kiln::select_rom(file, game_id);
    };
    services.enabled_game_mode_count = [](const std::string& mod_game_id) {
        return kiln::mods::get_custom_game_mode_count(mod_game_id, false);
    };
    services.start_game = [](const std::string& game_id, const std::string& mode) { kiln::start_game(game_id, mode); };
    services.quit = [] { kiln::quit(); };
    // The thread is detached, so the call returns at once and the UI keeps running. The work then
    // runs without any UI context open, which its callbacks have to allow for.
    services.run_dialog = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    return services;
}

// Replaces every entry at once. It has to happen before the options menu is created for
// is_rom_valid to count, as that is asked only in the constructor.
void set_launcher_services(LauncherServices services) { launcher_state().services = std::move(services); }

// Returns a reference into the shared state, so work that runs later should copy the function it
// needs instead of keeping the reference.
const LauncherServices& launcher_services() { return launcher_state().services; }

// ---- GameOption

GameOption::GameOption(ResourceId id, Element* parent, const std::string& text, std::function<void()> on_pressed,
                       MenuAlignment alignment)
    : Element(id, parent, kOptionEvents, "button"), text_(text), on_pressed_(std::move(on_pressed)) {
    set_opacity(1.0f);
    set_cursor(Cursor::Pointer);
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    switch (alignment) {
        case MenuAlignment::Left:
            set_justify_content(JustifyContent::FlexStart);
            break;
        case MenuAlignment::Center:
            set_justify_content(JustifyContent::Center);
            break;
        case MenuAlignment::Right:
            set_justify_content(JustifyContent::FlexEnd);
            break;
    }
    set_height_auto();
    disabled_style_.set_tab_index_none();
    disabled_style_.set_cursor(Cursor::None);
    label_ = get_current_context().create_element<Label>(this, text, Typography::Heading3);
    set_width(100.0f, Unit::Percent);
    set_padding(16.0f);
    set_border_radius(kSmallCornerRadius);
    set_background_color(ThemeColor::Transparent);
    set_color(ThemeColor::TextDim);
    hover_style_.set_background_color(ThemeColor::Elevated);
    hover_style_.set_color(ThemeColor::TextActive);
    focus_style_.set_background_color(ThemeColor::Elevated);
    focus_style_.set_color(ThemeColor::TextActive);
    disabled_style_.set_opacity(0.5f);
    disabled_style_.set_background_color(ThemeColor::Transparent);
    disabled_hover_style_.set_opacity(0.5f);
    disabled_hover_style_.set_background_color(ThemeColor::Transparent);
    // Later registrations win, so the disabled looks cover hover and focus.
    add_style(&hover_style_, "hover");
    add_style(&focus_style_, "focus");
    add_style(&disabled_style_, "disabled");
    // An option that is disabled while the pointer rests on it keeps its hover state, so both can
    // be on together. This look is registered last and covers that case.
    add_style(&disabled_hover_style_, {"disabled", "hover"});
}

void GameOption::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            // The callback may be empty: the start option is created without one and receives it a
            // moment later.
            if (is_enabled() && on_pressed_) on_pressed_();
            break;
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            set_style_enabled("focus", active);
            // Only gaining focus starts the pulse. Update then queues itself again until the focus
            // style is off.
            if (active) queue_update();
            break;
        }
        case EventType::Hover:
            // A disabled option never turns its hover look on, but the event that ends hovering
            // still turns it off.
            set_style_enabled("hover", std::get<EventHover>(event.variant).active && is_enabled());
            break;
        case EventType::Enable: {
            const bool enabled = std::get<EventEnable>(event.variant).active;
            set_style_enabled("disabled", !enabled);
            set_cursor(enabled ? Cursor::Pointer : Cursor::None);
            // Without this, navigation could still land on an option that ignores clicks.
            set_focusable(enabled);
            break;
        }
        case EventType::Update:
            if (!is_style_enabled("focus")) break;
            focus_style_.set_color(get_pulse_color(kPulsePeriodMs));
            apply_styles();
            queue_update();
            break;
        default:
            break;
    }
}

void GameOption::set_option_text(const std::string& text) {
    text_ = text;
    label_->set_text(text);
}

// ---- GameOptionsMenu

GameOptionsMenu::GameOptionsMenu(ResourceId id, Element* parent, std::string game_id, std::string mod_game_id,
                                 std::string display_name, std::span<const uint8_t> thumbnail, MenuAlignment alignment)
    : Element(id, parent, 0, "div"),
      game_id_(std::move(game_id)),
      mod_game_id_(std::move(mod_game_id)),
      display_name_(std::move(display_name)),
      thumbnail_(thumbnail),
      alignment_(alignment) {
    // Read once here and kept. Afterwards only a ROM accepted through the start option changes it,
    // from false to true.
    rom_valid_ = launcher_services().is_rom_valid(game_id_);
    set_position(Position::Absolute);
    set_display(Display::Flex);
    set_height_auto();
    set_width(50.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_gap(8.0f);
    set_align_items(AlignItems::Center);
    set_as_navigation_container(NavigationType::Vertical);
    set_nav_wrapping(true);
    switch (alignment_) {
        case MenuAlignment::Left:
            set_left(24.0f);
            set_bottom(24.0f);
            break;
        case MenuAlignment::Center:
            // The left edge starts at the middle and then moves back by half the menu's own width.
            // In a container 1000 wide the menu is 500 wide, starts at 500 and shifts by 250, so
            // it covers 250 to 750.
            set_left(50.0f, Unit::Percent);
            set_bottom(25.0f, Unit::Percent);
            set_translate_2D(-50.0f, 0.0f, Unit::Percent);
            break;
        case MenuAlignment::Right:
            set_right(24.0f);
            set_bottom(24.0f);
            break;
    }
}

// Options appear in the order they are added. The returned pointer refers to a child of this menu
// and is valid only as long as the menu is.
GameOption* GameOptionsMenu::add_option(const std::string& text, std::function<void()> on_pressed) {
    auto* option = get_current_context().create_element<GameOption>(this, text, std::move(on_pressed), alignment_);
    options_.push_back(option);
    return option;
}

GameOption* GameOptionsMenu::add_start_game_or_load_rom_option(const std::string& load_rom_text,
                                                               const std::string& start_game_text) {
    // The label is chosen once, from the ROM state at this moment; start_or_load changes it when a
    // ROM is accepted later.
    GameOption* option = add_option(rom_valid_ ? start_game_text : load_rom_text, {});
    option->set_as_primary_focus(true);
    get_current_context().set_autofocus_element(option);
    // The text is captured by value because it is needed again after a ROM has been chosen, long
    // after this call has returned.
    option->set_on_pressed([this, start_game_text] { start_or_load(start_game_text); });
    start_option_ = option;
    return option;
}

// With a valid ROM this starts the game, or opens the mode menu if any mode is enabled. Without
// one it only asks for the ROM: an accepted file turns the option into the start option, and the
// player presses it again to play.
void GameOptionsMenu::start_or_load(const std::string& start_game_text) {
    if (rom_valid_) {
        // Comes first because the game mode menu reads this shared id when it lists the mods.
        update_game_mod_id(mod_game_id_);
        if (launcher_services().enabled_game_mode_count(mod_game_id_) != 0) {
            if (LauncherMenu* launcher = get_launcher_menu())
                launcher->open_game_mode_menu(game_id_, display_name_, thumbnail_);
            return;
        }
        // The empty mode means the base game, the same value the game mode menu passes for its
        // first entry.
        launcher_services().start_game(game_id_, "");
        hide_all_contexts();
        return;
    }
    GameOption* option = start_option_;
    // The callback may run on the dialog's thread after this function has returned, so it captures
    // the option and the text by value.
    select_rom([this, option, start_game_text](bool accepted) {
        if (!accepted) return;
        const ContextId context = get_launcher_context();
        // The dialog's thread holds no context; the present thread, when the dialog ran there, holds this one.
        const bool opened = context != ContextId::null() && context.open_if_not_already();
        rom_valid_ = true;
        option->set_option_text(start_game_text);
        // Null when the column was built without a Change ROM option.
        if (change_rom_option_ != nullptr) change_rom_option_->unhide();
        // Closes the context only if it was opened here; otherwise whoever opened it still needs
        // it.
        if (opened) context.close();
    });
}

// Runs the file dialog and reports through done whether the chosen file was accepted. Cancelling
// counts as not accepted.
void GameOptionsMenu::select_rom(std::function<void(bool)> done) {
    // The exchange tests and sets the flag in one step, so two quick presses cannot open two
    // dialogs. The second press is dropped and its done is never called.
    if (dialog_open_.exchange(true)) return;
    const LauncherServices& services = launcher_services();
    // The select function is copied into the work, so replacing the services while the dialog is
    // open does not affect it.
    services.run_dialog([this, done = std::move(done), select = services.select_rom] {
        // This inner callback borrows done and select by reference, so it has to run before
        // open_file_dialog returns.
        open_file_dialog(kRomDialogTitle, [&](bool selected, const std::filesystem::path& path) {
            if (!selected) {
                done(false);
                return;
            }
            const kiln::RomCheck result = select(path, game_id_);
            // Results from 1 up to Incomplete have a text to show. A value outside that range
            // still counts as a failure, but without a message.
            const auto value = static_cast<uint32_t>(result);
            if (result == kiln::RomCheck::Ok) {
                done(true);
            } else if (value >= 1 && value <= static_cast<uint32_t>(kiln::RomCheck::Incomplete)) {
                // Named, so that a user who tried several files knows which one this was.
                const std::string text = path.filename().string() + ": " + std::string(kiln::rom_check_text(result));
                message_box(text.c_str());
                done(false);
            } else {
                done(false);
            }
        });
        // Cleared last, once the result has been handled and any message box has returned, so a
        // new dialog cannot overlap the old one.
        dialog_open_.store(false);
    });
}

GameOption* GameOptionsMenu::add_change_rom_option(const std::string& text) {
    // A failed choice keeps the stored ROM, so the option needs no answer of its own.
    change_rom_option_ = add_option(text, [this] { select_rom([](bool) {}); });
    // Without a stored ROM there is nothing to change, as the start option already offers to load
    // one. start_or_load shows this option once a ROM is accepted.
    if (!rom_valid_) change_rom_option_->hide();
    return change_rom_option_;
}

// tab_id is captured as a bare pointer, so it must outlive the option; the callers here pass
// string literals.
GameOption* GameOptionsMenu::add_config_tab_option(const std::string& text, const char* tab_id) {
    return add_option(text, [this, tab_id] {
        update_game_mod_id(mod_game_id_);
        config::open_tab(tab_id);
        // Hiding comes before opening the modal, as hide_all_contexts would otherwise hide the
        // modal as well.
        hide_all_contexts();
        config::open_modal();
    });
}

GameOption* GameOptionsMenu::add_setup_controls_option(const std::string& text) {
    return add_config_tab_option(text, "controls");
}

GameOption* GameOptionsMenu::add_settings_option(const std::string& text) {
    return add_config_tab_option(text, "general");
}

GameOption* GameOptionsMenu::add_mods_option(const std::string& text) { return add_config_tab_option(text, "mods"); }

GameOption* GameOptionsMenu::add_exit_option(const std::string& text) {
    // The service is looked up when the option is pressed, so a table replaced after the menu was
    // built is still used.
    return add_option(text, [] { launcher_services().quit(); });
}

// ---- LauncherMenu

LauncherMenu::LauncherMenu(ResourceId id, Element* parent, ContextId context)
    : Element(id, parent, 0, "div"), context_(context) {
    set_position(Position::Relative);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_background_color(ThemeColor::Background1);

    // The children are created through the context passed in, in this order: background, title,
    // option area and version.
    background_container_ = context.create_element<Element>(this);
    background_container_->set_position(Position::Absolute);
    background_container_->set_top(0.0f);
    background_container_->set_left(0.0f);
    background_container_->set_height(100.0f, Unit::Percent);
    background_container_->set_width(100.0f, Unit::Percent);

    title_container_ = context.create_element<Element>(this);
    title_container_->set_position(Position::Absolute);
    title_container_->set_top(25.0f, Unit::Percent);
    // Across the whole width, its lines centred: a box that starts at the middle may only take the
    // right half of the window, and the name broke in two there, left of centre and down onto the
    // first option. Now it wraps only in a window narrower than the name.
    title_container_->set_left(0.0f);
    title_container_->set_right(0.0f);
    // Moves the title up by half its own height, so its centre sits on the 25% line whatever its
    // height. In a window 1000 high a title of 80 covers 210 to 290.
    title_container_->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    title_container_->set_text_align(TextAlign::Center);
    title_container_->set_height_auto();
    title_label_ =
        context.create_element<Label>(title_container_, programconfig::get_program_name(), Typography::Display);
    title_label_->set_color(ThemeColor::Primary);

    menu_container_ = context.create_element<Element>(this);
    // Inset by 24 on all sides. The options menu is placed inside this box, so a left or right
    // aligned column, with 24 of its own, ends up 48 from the window's edge.
    menu_container_->set_position(Position::Absolute);
    menu_container_->set_top(24.0f);
    menu_container_->set_right(24.0f);
    menu_container_->set_bottom(24.0f);
    menu_container_->set_left(24.0f);

    // Appended rather than "v" + text: GCC 12's -O3 warns about the operator's copy (-Wrestrict).
    std::string version(1, 'v');
    version.append(kiln::get_project_version().to_string());
    version_label_ = context.create_element<Label>(this, version, LabelStyle::Normal);
    version_label_->set_position(Position::Absolute);
    version_label_->set_bottom(4.0f);
    version_label_->set_left(4.0f);
}

LauncherMenu::~LauncherMenu() {
    // The check keeps an older menu that is destroyed late from clearing the pointer to its
    // replacement.
    if (launcher_state().menu == this) launcher_state().menu = nullptr;
}

// Only the first registered game gets a column. With none registered the launcher shows just its
// title and version.
void LauncherMenu::init_default() {
    const std::vector<const kiln::GameEntry*> games = kiln::get_registered_games();
    if (games.empty()) return;
    const kiln::GameEntry& game = *games.front();
    GameOptionsMenu* menu = create_game_options_menu(game.game_id, game.mod_game_id, game.display_name, game.thumbnail,
                                                     MenuAlignment::Center);
    menu->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    menu->add_setup_controls_option("Controls");
    menu->add_settings_option("Settings");
    menu->add_mods_option("Mods");
    // Before Exit, so that the options the launcher has always had keep their places.
    menu->add_change_rom_option("Change ROM");
    menu->add_exit_option("Exit");
}

GameOptionsMenu* LauncherMenu::create_game_options_menu(std::string game_id, std::string mod_game_id,
                                                        std::string display_name, std::span<const uint8_t> thumbnail,
                                                        MenuAlignment alignment) {
    // A replaced menu goes from the document too, so the screen never shows two columns.
    if (game_options_menu_ != nullptr) menu_container_->remove_child(game_options_menu_->get_resource_id(), true);
    // Has to precede the creation below, which moves mod_game_id away and leaves nothing reliable
    // to read.
    update_game_mod_id(mod_game_id);
    game_options_menu_ = context_.create_element<GameOptionsMenu>(
        menu_container_, std::move(game_id), std::move(mod_game_id), std::move(display_name), thumbnail, alignment);
    return game_options_menu_;
}

// Swaps the option column for the mode menu. That menu is created on first use and then kept, and
// set_game makes it visible and refreshes its content each time.
void LauncherMenu::open_game_mode_menu(const std::string& game_id, const std::string& display_name,
                                       std::span<const uint8_t> thumbnail) {
    if (game_options_menu_ != nullptr) game_options_menu_->hide();
    if (game_mode_menu_ == nullptr) game_mode_menu_ = get_current_context().create_element<GameModeMenu>(this);
    game_mode_menu_->set_game(game_id, display_name, thumbnail);
}

// Hides the mode menu and lets its thumbnails go; the next opening queues them again. It may also
// be called when no mode menu was ever created, and then only shows the options and focuses the
// start option.
void LauncherMenu::close_game_mode_menu() {
    if (game_mode_menu_ != nullptr) {
        game_mode_menu_->hide();
        game_mode_menu_->release_images();
    }
    if (game_options_menu_ == nullptr) return;
    game_options_menu_->unhide();
    if (GameOption* start = game_options_menu_->get_start_option()) start->focus();
}

// ---- Launcher globals

void init_launcher_menu() {
    LauncherState& state = launcher_state();
    const ContextId context = create_context();
    // Declared before the new context is opened, so that a context already open on this thread is
    // set aside for the duration.
    ScopedContextSwitch switch_contexts;
    context.open();
    state.context = context;
    // The pointer is stored only after the constructor has finished, so get_launcher_menu gives
    // nothing useful while the menu is being built. init_default runs after that.
    state.menu = context.create_element<LauncherMenu>(context.get_root_element(), context);
    state.menu->init_default();
    context.close();
}

ContextId get_launcher_context() { return launcher_state().context; }

// Null after the menu has been destroyed or the state reset, so callers check it before use.
LauncherMenu* get_launcher_menu() { return launcher_state().menu; }

// One value for the whole UI. The launcher sets it when it creates an options menu, and again
// before it opens the mode menu or a config tab.
void update_game_mod_id(const std::string& mod_game_id) { launcher_state().game_mod_id = mod_game_id; }

const std::string& get_game_mod_id() { return launcher_state().game_mod_id; }

namespace launcher_testing {
// Forgets the context and menu without destroying either, and puts the default services back, so
// that nothing set by one test reaches the next.
void reset() {
    LauncherState& state = launcher_state();
    state.context = ContextId::null();
    state.menu = nullptr;
    state.game_mod_id.clear();
    state.services = default_launcher_services();
}
}  // namespace launcher_testing

}  // namespace kilnui
