/*
 * Builds the overlay in which a player picks the base game or a mod's game mode, and starts the
 * game with that choice. The launcher calls set_game, which only stores its arguments, empties the
 * list and queues an update; the next Update event builds the entries, and later updates scroll
 * the chosen one into view. A click on an entry runs a callback shared by the whole list, which
 * closes the menu through the launcher before it starts the game. The set of image names records
 * what was handed to the renderer, so that closing, rebuilding or destroying the menu can release
 * it.
 */
#include "menus/game_mode_menu.hpp"

#include <utility>

#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"
#include "kiln/mod_services.hpp"
#include "menus/launcher.hpp"
#include "renderer/ui_hooks.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"

namespace kilnui {

namespace {

// Leaving goes through the launcher because it also brings back its own options and their focus.
// The launcher pointer is null once that menu has been destroyed, and then there is nothing to
// close.
void close_through_launcher() {
    if (LauncherMenu* launcher = get_launcher_menu()) launcher->close_game_mode_menu();
}

}  // namespace

// The id goes into the name unescaped: "menus.test.game" gives "?/game/menus.test.game/thumb".
// Queueing, showing and releasing an image must all use the same string.
std::string game_thumbnail_source(const std::string& game_id) { return "?/game/" + game_id + "/thumb"; }

std::string get_thumbnail_source(const std::string& mod_id) { return "?/mods/" + mod_id + "/thumb"; }

std::string game_mode_thumbnail_source(const std::string& mod_id) { return "?/game-modes/" + mod_id + "/thumb"; }

// ---- GameModeOption

GameModeOption::GameModeOption(ResourceId id, Element* parent, std::function<void(const std::string&)> on_select,
                               std::string mode_id, const std::string& name, const std::string& thumbnail_src)
    : Element(id, parent, events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Update), "div"),
      id_(std::move(mode_id)),
      on_select_(std::move(on_select)) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    // The 120 of the image plus 8 of padding above and below add up to this 136, so changing one
    // of the three means changing the others.
    set_height(136.0f);
    set_padding(8.0f);
    set_border_left_width(2.0f);
    set_border_color(ThemeColor::Transparent);
    set_background_color(ThemeColor::Transparent);
    set_cursor(Cursor::Pointer);
    set_color(ThemeColor::Text);
    set_focusable(true);
    set_tab_index_auto();
    hover_style_.set_background_color(ThemeColor::Elevated);
    focus_style_.set_color(ThemeColor::SecondaryA80);

    const ContextId context = get_current_context();
    image_ = context.create_element<Image>(this, thumbnail_src);
    image_->set_width(120.0f);
    image_->set_height(120.0f);
    // The minimum size keeps the flex row from squeezing the thumbnail when the name beside it is
    // long.
    image_->set_min_width(120.0f);
    image_->set_min_height(120.0f);

    text_column_ = context.create_element<Element>(this);
    text_column_->set_display(Display::Flex);
    text_column_->set_flex_direction(FlexDirection::Column);
    text_column_->set_justify_content(JustifyContent::Center);
    text_column_->set_align_items(AlignItems::FlexStart);
    text_column_->set_width_auto();
    text_column_->set_margin_left(16.0f);
    text_column_->set_padding_top(8.0f);
    text_column_->set_padding_bottom(8.0f);
    text_column_->set_height(120.0f);
    text_column_->set_max_height(120.0f);
    text_column_->set_overflow_y(Overflow::Hidden);
    label_ = context.create_element<Label>(text_column_, name, Typography::Heading1);

    // Styles are registered by address, which is why they are members: Update later changes
    // focus_style_ in place and apply_styles picks up the new colour.
    add_style(&hover_style_, "hover");
    add_style(&focus_style_, "focus");
}

void GameModeOption::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Click:
            // An empty id_ stands for the base game and is passed on like any other.
            on_select_(id_);
            break;
        case EventType::Focus:
            // Runs both when focus arrives and when it leaves. The instant flag counts for one
            // focus event only, so the entry focused while the list is built jumps into view and
            // later moves scroll smoothly.
            set_style_enabled("focus", std::get<EventFocus>(event.variant).active);
            scroll_into_view(!instant_scroll_);
            instant_scroll_ = false;
            queue_update();
            break;
        case EventType::Hover:
            set_style_enabled("hover", std::get<EventHover>(event.variant).active);
            break;
        case EventType::Update:
            // The pulse keeps itself going by queueing the next update. Once focus is gone, the
            // first update to arrive stops here and queues no more.
            if (!is_style_enabled("focus")) break;
            focus_style_.set_color(get_pulse_color(kPulsePeriodMs));
            apply_styles();
            queue_update();
            break;
        default:
            break;
    }
}

// ---- GameModeMenu

GameModeMenu::GameModeMenu(ResourceId id, Element* parent) : Element(id, parent, events(EventType::MenuAction), "div") {
    set_display(Display::Flex);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_position(Position::Absolute);
    set_left(0.0f);
    set_top(0.0f);
    set_height(100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_background_color(ThemeColor::ModalOverlay);

    const ContextId context = get_current_context();
    content_ = plain_div(this);
    content_->set_position(Position::Relative);
    content_->set_height_auto();
    content_->set_width(100.0f, Unit::Percent);
    content_->set_max_width(1376.0f);
    // Navigation containers are nested: vertical for the whole panel, vertical again for the
    // entries, and horizontal for the footer.
    content_->set_as_navigation_container(NavigationType::Vertical);

    Element* title_row = plain_div(content_);
    title_row->set_display(Display::Flex);
    title_row->set_align_items(AlignItems::Center);
    title_row->set_justify_content(JustifyContent::Center);
    title_row->set_height(112.0f);
    title_row->set_width(100.0f, Unit::Percent);
    title_row->set_gap(16.0f);
    context.create_element<Label>(title_row, "Select Game Mode", Typography::Heading2);

    Element* scroll = plain_div(content_);
    scroll->set_position(Position::Relative);
    scroll->set_height_auto();
    // Four and a half rows of 136 make 612, so a list of five entries (680) already scrolls.
    scroll->set_max_height(612.0f);
    scroll->set_width(100.0f, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);
    options_list_ = plain_div(scroll);
    options_list_->set_position(Position::Relative);
    options_list_->set_height_auto();
    options_list_->set_width(100.0f, Unit::Percent);
    options_list_->set_as_navigation_container(NavigationType::Vertical);

    Element* footer = plain_div(content_);
    footer->set_display(Display::Flex);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_align_items(AlignItems::Center);
    footer->set_height(112.0f);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    Element* group = plain_div(footer);
    group->set_flex_grow(1.0f);
    group->set_flex_shrink(1.0f);
    group->set_flex_basis_auto();
    group->set_display(Display::Flex);
    group->set_flex_direction(FlexDirection::Row);
    group->set_justify_content(JustifyContent::FlexStart);
    group->set_align_items(AlignItems::Center);
    auto* back = context.create_element<Button>(group, std::string("Go back"), ButtonStyle::Basic, 48);
    back->set_width_auto();
    back->set_white_space(WhiteSpace::Nowrap);
    back->add_pressed_callback(&close_through_launcher);
}

// Matters when the menu is destroyed while still open. After a normal close the set is already
// empty and this does nothing.
GameModeMenu::~GameModeMenu() { release_images(); }

// Only names whose bytes were queued are in the set, so an entry without a thumbnail is never
// released. Clearing the set makes a second call harmless.
void GameModeMenu::release_images() {
    for (const std::string& source : image_sources_) release_image(source);
    image_sources_.clear();
}

void GameModeMenu::set_game(const std::string& game_id, const std::string& display_name,
                            std::span<const uint8_t> thumbnail) {
    game_id_ = game_id;
    display_name_ = display_name;
    // Only the view is stored, so the bytes must stay alive until make_options copies them during
    // a later update.
    thumbnail_ = thumbnail;
    unhide();
    options_list_->clear_children();
    // options_ holds plain pointers to the children removed just above, so both must be emptied
    // together.
    options_.clear();
    needs_rebuild_ = true;
    queue_update();
}

// Runs from the Update event after set_game and expects an empty options_list_, as it only
// appends. Images of the previous list are released first, because the mods may have changed and
// some names may not come back.
void GameModeMenu::make_options() {
    release_images();
    const std::string latest = kiln::mods::get_latest_game_mode();
    // Each entry gets its own copy of this callback. It captures the menu, which as their ancestor
    // outlives the entries.
    auto on_select = [this](const std::string& mode_id) {
        selected_mode_id_ = mode_id;
        // Copies: closing may change the menu's fields, and the game id must outlive the start call.
        const std::string game_id = game_id_;
        const std::string mode = selected_mode_id_;
        // Closing first leaves the launcher on its own options, with the thumbnails released, for
        // when it is shown again.
        close_through_launcher();
        launcher_services().start_game(game_id, mode);
        hide_all_contexts();
    };
    // Empty means the base game, and stays so unless the mode started last is found below.
    selected_mode_id_.clear();
    const ContextId context = get_current_context();

    const std::string base_source = game_thumbnail_source(game_id_);
    if (!thumbnail_.empty()) {
        queue_image_from_bytes(base_source, std::vector<char>(thumbnail_.begin(), thumbnail_.end()));
        image_sources_.insert(base_source);
    }
    // The base game's entry carries an empty mode id, so choosing it calls start_game with the
    // game id and "".
    auto* base =
        context.create_element<GameModeOption>(options_list_, on_select, std::string(), display_name_, base_source);
    options_.push_back(base);

    bool found = false;
    // The launcher must have set the mod game id before opening this menu; start_or_load does so
    // just before it counts the modes.
    for (const kiln::mods::ModDetails& mod : kiln::mods::get_all_mod_details(get_game_mod_id())) {
        if (!mod.custom_gamemode) continue;
        // Either flag is enough: a mod that is switched off but auto-enabled still gets its entry.
        if (!kiln::mods::is_mod_enabled(mod.mod_id) && !kiln::mods::is_mod_auto_enabled(mod.mod_id)) continue;
        const std::string source = game_mode_thumbnail_source(mod.mod_id);
        const std::vector<char>& bytes = kiln::mods::get_mod_thumbnail(mod.mod_id);
        if (!bytes.empty()) {
            queue_image_from_bytes(source, bytes);
            image_sources_.insert(source);
        }
        auto* entry =
            context.create_element<GameModeOption>(options_list_, on_select, mod.mod_id, mod.display_name, source);
        options_.push_back(entry);
        if (mod.mod_id == latest) {
            // Set before focus(), since the focus event reads the flag and clears it.
            entry->set_instant_scroll(true);
            found = true;
            entry->focus();
        }
    }
    // If the last mode's mod was removed or disabled, found stays false, the base game takes the
    // focus and selected_mode_id_ stays empty, which matches the base entry's id.
    if (found && !latest.empty()) {
        selected_mode_id_ = latest;
    } else {
        base->set_instant_scroll(true);
        base->focus();
    }
}

void GameModeMenu::process_event(const Event& event) {
    switch (event.type) {
        case EventType::MenuAction: {
            const MenuAction action = std::get<EventMenuAction>(event.variant).action;
            if (action == MenuAction::Back || action == MenuAction::Toggle) close_through_launcher();
            break;
        }
        case EventType::Update:
            // The first update builds the list and sets the countdown to 2, the second lowers it
            // to 1, and the third lowers it to 0 and scrolls. Each step queues the next, and the
            // last queues nothing.
            if (needs_rebuild_) {
                make_options();
                needs_rebuild_ = false;
                scroll_countdown_ = 2;
                queue_update();
            } else if (scroll_countdown_ != 0) {
                const int32_t was = scroll_countdown_--;
                if (was == 1) {
                    for (GameModeOption* option : options_) {
                        // The selected id is either empty, which matches the base entry, or that
                        // of a listed mod, so one entry is found.
                        if (option->get_mode_id() != selected_mode_id_) continue;
                        option->scroll_into_view(false);
                        break;
                    }
                } else {
                    queue_update();
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace kilnui
