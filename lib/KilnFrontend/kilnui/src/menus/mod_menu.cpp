/*
 * Builds the mod list page from engine elements and keeps it in step with the mod records that
 * kiln::mods holds. A refresh copies the records into mod_details_ and create_mod_list makes one
 * button per record, so the same index names a record, its button and the spacer above it. Focus
 * and drag events from the buttons come back as indices, and the selected one drives the details
 * panel and the configuration modal. The current menu, the configuration modal and the replaceable
 * services sit in one static state that outlives a menu. Calls from outside the page leave a
 * request that is carried out at the menu's next Update event.
 */
#include "menus/mod_menu.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include <platform/platform.hpp>

#include "config/config_registry.hpp"
#include "config/dropped_files.hpp"
#include "config/options_page.hpp"
#include "core/app_identity.hpp"
#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"
#include "kiln/game_start.hpp"
#include "kiln/mod_services.hpp"
#include "menus/game_mode_menu.hpp"
#include "menus/launcher.hpp"
#include "menus/mod_details_panel.hpp"
#include "menus/mod_entries.hpp"
#include "menus/texture_pack_option.hpp"
#include "renderer/ui_hooks.hpp"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/containers.hpp"
#include "widgets/modal.hpp"

namespace kilnui {

namespace {

constexpr const char* kInstallDialogTitle = "Choose Mods to Install";

// Shared by the menus built one after another. The menu's constructor and destructor keep instance
// up to date, while config_modal is made by the first menu and reused by later ones.
struct ModMenuState {
    ModMenu* instance = nullptr;
    Modal* config_modal = nullptr;
    ModMenuServices services = default_mod_menu_services();
};

// The state is a function-local static, so it is built at the first call, default services
// included, and does not depend on the order in which globals are initialised.
ModMenuState& menu_state() {
    static ModMenuState state;
    return state;
}

// Runs `step` with the settings modal's context open on this thread, opening it only when needed.
// Whichever context the caller had open (the settings modal's included) is open again afterwards.
template <typename Step>
void in_settings_context(Step step) {
    // The switch object is made before the open, so that whatever context the caller had is set
    // aside first and comes back when the function returns, after the close below.
    const ContextId context = config::get_modal_context();
    ScopedContextSwitch switch_contexts;
    context.open();
    step();
    context.close();
}

}  // namespace

ModMenuServices default_mod_menu_services() {
    ModMenuServices services;
    // The thread is detached and nobody joins it, so the work has to own everything it uses. That
    // is why open_install_dialog hands it a copy of the install function.
    services.run_dialog = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    services.install_files = [](const std::list<std::filesystem::path>& files) { drop_files(files); };
    return services;
}

// Replaces both services at once. An install dialog that is already running keeps the install
// function it copied when it started.
void set_mod_menu_services(ModMenuServices services) { menu_state().services = std::move(services); }

// Checked before the element exists: an element that throws from its constructor would stay in its
// parent's list of children.
static ResourceId checked_game_mod_id(ResourceId id) {
    if (get_game_mod_id().empty()) {
        throw std::runtime_error("ModMenu created before game mod ID was set. call update_game_mod_id() first.");
    }
    return id;
}

// The elements are created before the callbacks are wired, and refresh_mods comes last because it
// fills the list, the details panel and the empty state. The game mod id is copied here, so a menu
// keeps listing the game it was built for even if the global id changes later.
ModMenu::ModMenu(ResourceId id, Element* parent)
    : Element(checked_game_mod_id(id), parent, 0, "div"), game_mod_id_(get_game_mod_id()) {
    menu_state().instance = this;

    set_display(Display::Flex);
    // Makes the menu the box that the absolutely positioned drag view is placed in, which is why
    // mod_dragged subtracts the menu's top from screen positions.
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::FlexStart);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);

    const ContextId context = get_current_context();
    body_ = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    body_->set_as_navigation_container(NavigationType::Horizontal);
    body_->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    body_->set_width(100.0f, Unit::Percent);
    body_->set_height(100.0f, Unit::Percent);

    list_column_ = context.create_element<Container>(body_, FlexDirection::Column, JustifyContent::Center, 0u);
    list_column_->set_as_navigation_container(NavigationType::Vertical);
    list_column_->set_as_primary_focus(true);
    list_column_->set_display(Display::Block);
    list_column_->set_flex_basis(100.0f, Unit::Percent);
    // The list and the details panel share the tab whatever the entries hold.
    list_column_->set_min_width(0.0f);
    list_column_->set_align_items(AlignItems::Center);
    list_column_->set_height(100.0f, Unit::Percent);
    list_column_->set_background_color(ThemeColor::BGShadow);
    list_column_->set_border_bottom_left_radius(16.0f);
    list_ = context.create_element<ScrollContainer>(list_column_, ScrollDirection::Vertical);

    details_panel_ = context.create_element<ModDetailsPanel>(body_);

    // Starts hidden. create_mod_list shows either this or body_, depending on whether there are
    // any records.
    empty_state_ = context.create_element<Container>(this, FlexDirection::Column, JustifyContent::SpaceBetween, 0u);
    empty_state_->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    empty_state_->set_display(Display::None);
    // An empty element above and another below the label make SpaceBetween put the label in the
    // middle, as the second of three children.
    context.create_element<Element>(empty_state_);
    context.create_element<Label>(empty_state_, "You have no mods. Go get some!", LabelStyle::Huge);
    context.create_element<Element>(empty_state_);

    footer_ = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    footer_->set_as_navigation_container(NavigationType::Horizontal);
    footer_->set_width(100.0f, Unit::Percent);
    footer_->set_align_items(AlignItems::Center);
    footer_->set_background_color(ThemeColor::BGShadow);
    footer_->set_border_top_width(kBorderWidth);
    footer_->set_border_top_color(ThemeColor::BorderSoft);
    footer_->set_padding(20.0f);
    footer_->set_gap(20.0f);
    footer_->set_border_bottom_left_radius(16.0f);
    footer_->set_border_bottom_right_radius(16.0f);
    install_button_ = context.create_element<Button>(footer_, std::string("Install Mods"), ButtonStyle::Primary, 72);
    // Takes up the free width of the footer, so the install button stays on the left and the other
    // two buttons are pushed to the right.
    Element* gap = context.create_element<Element>(footer_);
    gap->set_flex_grow(1.0f);
    gap->set_flex_shrink(0.0f);
    refresh_button_ =
        context.create_element<IconButton>(footer_, std::string("icons/Reset.svg"), ButtonStyle::Secondary, 72);
    open_folder_button_ =
        context.create_element<Button>(footer_, std::string("Open Mods Folder"), ButtonStyle::Tertiary, 72);

    // A child of the menu and not of the list, so clear_children on the list leaves it alone and
    // it does not scroll with the entries. It stands in for the dragged entry, which is hidden
    // meanwhile.
    drag_view_ = context.create_element<ModEntryView>(this);
    drag_view_->set_display(Display::None);
    drag_view_->set_position(Position::Absolute);
    drag_view_->set_style_enabled("checked", true);

    details_panel_->set_mod_toggled_callback([this](bool enabled) { mod_toggled(enabled); });
    details_panel_->set_mod_configure_pressed_callback([this] { mod_configure_requested(); });
    install_button_->add_pressed_callback([this] { open_install_dialog(); });
    refresh_button_->add_pressed_callback([this] { refresh_mods(true); });
    open_folder_button_->add_pressed_callback(&show_mods_folder);

    // Made once and kept for later menus. The context switch gives the caller its own context back
    // after the modal's context has been opened and closed.
    if (menu_state().config_modal == nullptr) {
        ScopedContextSwitch switch_contexts;
        menu_state().config_modal = Modal::create(ModalType::Default);
        // It opens over the settings modal, whose tabs and mod list would show through its rows.
        menu_state().config_modal->get_context().open();
        menu_state().config_modal->make_panel_opaque();
        menu_state().config_modal->get_context().close();
    }
    // Fills the page from the mods already known, without scanning the folder. It must stay after
    // the wiring and creation above, since it ends by selecting the first mod and writing to the
    // details panel.
    refresh_mods(false);
}

ModMenu::~ModMenu() {
    // The renderer would otherwise keep every thumbnail of every menu built before.
    for (const std::string& source : loaded_thumbnails_) release_image(source);
    // A new menu may be built before the old one is destroyed. The instance then already points to
    // the new menu and must not be cleared by the old one.
    if (menu_state().instance == this) menu_state().instance = nullptr;
}

// A mod that was enabled automatically counts as enabled for display, even when it is not enabled
// in its own right.
bool ModMenu::is_shown_enabled(const std::string& mod_id) const {
    return kiln::mods::is_mod_enabled(mod_id) || kiln::mods::is_mod_auto_enabled(mod_id);
}

// Releases the old thumbnails, scans if asked, copies the records and rebuilds the list, in that
// order. The rebuild selects the first mod, so the earlier selection is not kept.
void ModMenu::refresh_mods(bool scan_mods) {
    // Each name is held once per queueing: one released here is not released again by the destructor.
    for (const std::string& source : loaded_thumbnails_) release_image(source);
    loaded_thumbnails_.clear();
    // Once a game has started the scan is skipped even when asked for, but the list is still
    // rebuilt from the current records.
    if (scan_mods && !kiln::is_game_started()) kiln::mods::scan_mods();
    mod_details_ = kiln::mods::get_all_mod_details(game_mod_id_);
    create_mod_list();
}

// Writes one record into the button at the same index. It serves both a newly built list and the
// refill after a drop, so the index must be valid in both vectors. Mods that are not enabled are
// drawn at half opacity.
void ModMenu::fill_entry(size_t index) {
    const kiln::mods::ModDetails& mod = mod_details_[index];
    ModEntryView* view = mod_entry_buttons_[index]->view;
    view->name_label->set_text(mod.display_name);
    view->description_label->set_text(entry_description(mod));
    view->thumbnail_image->set_src(get_thumbnail_source(mod.mod_id));
    view->set_opacity(is_shown_enabled(mod.mod_id) ? 1.0f : 0.5f);
}

// Lays out a spacer before each entry and two more at the end. Three mods give S0 E0 S1 E1 S2 E2
// S3 S4: spacer i is the gap above entry i, S3 is the gap after the last entry, and S4 is extra
// room at the end that is open only during a drag.
void ModMenu::create_mod_list() {
    list_->clear_children();
    // Both vectors hold plain pointers to children of the list, so they have to be emptied
    // together with it.
    mod_entry_buttons_.clear();
    mod_entry_spacers_.clear();
    const ContextId context = get_current_context();
    for (size_t i = 0; i < mod_details_.size(); ++i) {
        const std::string& mod_id = mod_details_[i].mod_id;
        const std::vector<char>& thumbnail = kiln::mods::get_mod_thumbnail(mod_id);
        const std::string source = get_thumbnail_source(mod_id);
        // The bytes are queued under the source name before fill_entry gives that name to the
        // image. A mod without thumbnail bytes queues nothing and is not recorded for release.
        if (!thumbnail.empty()) {
            queue_image_from_bytes(source, thumbnail);
            loaded_thumbnails_.insert(source);
        }
        mod_entry_spacers_.push_back(context.create_element<ModEntrySpacer>(list_));
        auto* button = context.create_element<ModEntryButton>(list_, static_cast<int32_t>(i));
        button->on_entry_focused = [this](uint32_t index) { mod_selected(static_cast<int32_t>(index)); };
        button->on_entry_dragged = [this](uint32_t index, EventDrag drag) { mod_dragged(index, drag); };
        // The button has to be in the vector before fill_entry runs, because fill_entry looks it
        // up by index.
        mod_entry_buttons_.push_back(button);
        fill_entry(i);
    }
    for (int extra = 0; extra < 2; ++extra) mod_entry_spacers_.push_back(context.create_element<ModEntrySpacer>(list_));
    // Keeps one slot per entry for mod_dragged. The values are measured anew at the start of each
    // drag, so old ones left here do no harm.
    entry_offsets_.resize(mod_entry_buttons_.size(), 0.0f);
    // With no records, selected_mod_ keeps its old number, but names_entry rejects any index while
    // mod_details_ is empty, so it counts as no selection.
    if (mod_details_.empty()) {
        body_->set_display(Display::None);
        empty_state_->set_display(Display::Flex);
    } else {
        body_->set_display(Display::Flex);
        empty_state_->set_display(Display::None);
        mod_selected(0);
    }
}

// Moves the "checked" look and the primary focus from the old entry to the new one and fills the
// details panel. The old index may date from a longer list, so it is checked against the records
// and the buttons before it is used.
void ModMenu::mod_selected(int32_t index) {
    if (names_entry(selected_mod_) && static_cast<size_t>(selected_mod_) < mod_entry_buttons_.size()) {
        ModEntryButton* previous = mod_entry_buttons_[static_cast<size_t>(selected_mod_)];
        previous->view->set_style_enabled("checked", false);
        previous->set_as_primary_focus(false);
    }
    // Stored before the range check, so an index that names no entry, such as -1, clears the
    // selection. The details panel then keeps what it last showed.
    selected_mod_ = index;
    if (!names_entry(index) || static_cast<size_t>(index) >= mod_entry_buttons_.size()) return;
    const kiln::mods::ModDetails& mod = mod_details_[static_cast<size_t>(index)];
    const bool auto_enabled = kiln::mods::is_mod_auto_enabled(mod.mod_id);
    const bool enabled = kiln::mods::is_mod_enabled(mod.mod_id) || auto_enabled;
    const kiln::mods::ModKnownIssue issue = kiln::mods::get_mod_known_issue(mod.mod_id);
    const bool flagged = kiln::mods::is_mod_flagged(mod.mod_id, mod.version);
    // Locked means the user may not change the state at all. An unlocked mod can still have an
    // unusable toggle: if it is not runtime toggleable, the toggle works before a game starts and
    // stops working afterwards.
    const bool locked = auto_enabled || flagged;
    const bool toggle_usable = !locked && (mod.runtime_toggleable || !kiln::is_game_started());
    const bool configurable = !kiln::mods::get_mod_config_schema(mod.mod_id).options.empty();
    details_panel_->set_mod_details(mod, get_thumbnail_source(mod.mod_id), enabled, toggle_usable, locked, configurable,
                                    issue);
    ModEntryButton* entry = mod_entry_buttons_[static_cast<size_t>(index)];
    entry->view->set_style_enabled("checked", true);
    entry->set_as_primary_focus(true);
}

// Called by the details panel and applies to the selected mod.
void ModMenu::mod_toggled(bool enabled) {
    if (!names_entry(selected_mod_)) return;
    kiln::mods::enable_mod(mod_details_[static_cast<size_t>(selected_mod_)].mod_id, enabled);
    // Goes over the whole list and not just the toggled mod, so that another entry whose automatic
    // enabling changed with it is also drawn correctly.
    for (size_t i = 0; i < mod_entry_buttons_.size(); ++i)
        mod_entry_buttons_[i]->view->set_opacity(is_shown_enabled(mod_details_[i].mod_id) ? 1.0f : 0.5f);
}

// A position is the index the mod will have after the drop. Below its old place the count shifts
// by one, because the hidden entry still has its button in the list. Dragging entry 1 of 4,
// positions 0, 1, 2 and 3 give spacers 0, 1, 3 and 4. Spacer 2 is skipped, since only the hidden
// entry lies between it and spacer 1.
ModEntrySpacer* ModMenu::spacer_for(uint32_t dragged, uint32_t position) const {
    const size_t spacer = dragged < position ? position + 1 : position;
    return spacer < mod_entry_spacers_.size() ? mod_entry_spacers_[spacer] : nullptr;
}

// Handles one drag in three phases. Start measures the list and swaps the entry for the drag view,
// Move shifts the view and picks the drop position, and End stores the new order. The measurements
// and drag_target_ carry over from one phase to the next.
void ModMenu::mod_dragged(uint32_t index, EventDrag drag) {
    if (index >= mod_entry_buttons_.size()) return;
    ModEntryButton* entry = mod_entry_buttons_[index];
    switch (drag.phase) {
        case DragPhase::Start: {
            // Everything is measured before the entry is hidden, because hiding it and opening the
            // spacers changes the layout. Move compares against these first offsets for the whole
            // drag, so the animated gaps cannot disturb the choice of position.
            const float menu_top = get_absolute_top();
            for (size_t i = 0; i < mod_entry_buttons_.size(); ++i)
                entry_offsets_[i] = mod_entry_buttons_[i]->get_offset_top();
            const float width = entry->get_client_width();
            const float height = entry->get_client_height();
            const float left = entry->get_absolute_left();
            const float top = entry->get_absolute_top();
            entry->set_display(Display::None);
            entry->view->set_style_enabled("focus", false);
            entry->view->queue_update();
            const kiln::mods::ModDetails& mod = mod_details_[index];
            drag_view_->set_display(Display::Flex);
            drag_view_->name_label->set_text(mod.display_name);
            drag_view_->description_label->set_text(entry_description(mod));
            drag_view_->thumbnail_image->set_src(get_thumbnail_source(mod.mod_id));
            drag_view_->set_opacity(is_shown_enabled(mod.mod_id) ? 1.0f : 0.5f);
            drag_view_->set_left(0.0f, Unit::Px);
            // Converts the screen position to one relative to the menu. An entry at 300 in a menu
            // that starts at 100 puts the view at 200, exactly over the entry it replaces.
            drag_view_->set_top(top - menu_top, Unit::Px);
            drag_view_->set_width(width, Unit::Px);
            drag_view_->set_height(height, Unit::Px);
            drag_start_x_ = drag.x;
            drag_start_y_ = drag.y;
            drag_entry_left_ = left;
            drag_entry_top_ = top;
            // The entry's own index is the first target, so a release without any movement puts
            // the mod back where it was.
            drag_target_ = index;
            // Opens at once instead of with the animation, so the gap takes the place of the entry
            // that was hidden in the same step.
            ModEntrySpacer* gap = mod_entry_spacers_[index];
            gap->jump_to(kDropGap);
            gap->set_highlighted(true);
            mod_entry_spacers_.back()->jump_to(kDropGap);
            break;
        }
        case DragPhase::Move: {
            const float menu_top = get_absolute_top();
            const float scroll_top = list_->get_scroll_top();
            const float dy = drag.y - drag_start_y_;
            drag_view_->set_left(0.0f, Unit::Px);
            drag_view_->set_top(drag_entry_top_ + dy - menu_top, Unit::Px);
            // The top of the dragged view within the scrolled content, to be compared with the
            // offsets from Start. With the list scrolled by 200, the entry starting at 300, the
            // menu at 100 and the pointer moved down by 50, it is 200 + 300 + 50 - 100 = 450.
            const float p = scroll_top + drag_entry_top_ + dy - menu_top;
            uint32_t k = 0;
            if (!entry_offsets_.empty()) {
                float best = std::fabs(p - entry_offsets_[0]);
                // False when the distance is NaN or infinite, which leaves the target at the first
                // position.
                if (best < std::numeric_limits<float>::max()) {
                    // Walks down while the next offset is nearer, which finds the nearest one
                    // because offsets grow down the list. With offsets 0, 100, 200 and 300, p =
                    // 130 gives distances 130, 30 and 70 and stops at entry 1. On a tie, such as p
                    // = 150, the upper entry is kept.
                    while (k + 1 < entry_offsets_.size()) {
                        const float next = std::fabs(p - entry_offsets_[k + 1]);
                        if (!(next < best)) break;
                        best = next;
                        ++k;
                    }
                }
            }
            // While the target stays the same, only the view moves and the spacers are left alone.
            if (k == drag_target_) break;
            // The old gap closes while the new one opens, both with the animation. It must be
            // looked up before drag_target_ changes.
            if (ModEntrySpacer* old_gap = spacer_for(index, drag_target_)) {
                old_gap->set_target_height(0.0f);
                old_gap->set_highlighted(false);
            }
            drag_target_ = k;
            if (ModEntrySpacer* gap = spacer_for(index, drag_target_)) {
                gap->set_target_height(kDropGap);
                gap->scroll_into_view(true);
                gap->set_highlighted(true);
            }
            break;
        }
        case DragPhase::End: {
            entry->set_display(Display::Block);
            // The buttons stay in place and get new contents, so the dragged button loses its
            // selected look here. mod_selected below gives it to the button at the drop position.
            entry->view->set_style_enabled("checked", false);
            entry->set_as_primary_focus(false);
            if (ModEntrySpacer* gap = spacer_for(index, drag_target_)) {
                gap->jump_to(0.0f);
                gap->set_highlighted(false);
            }
            drag_view_->set_display(Display::None);
            // The mod id has to be read from the old records, before the next line replaces them
            // with the new order.
            kiln::mods::set_mod_index(game_mod_id_, mod_details_[index].mod_id, drag_target_);
            mod_details_ = kiln::mods::get_all_mod_details(game_mod_id_);
            // Refilled in place: the entries keep their elements, so the focus and the pointer stay put.
            const size_t count = std::min(mod_details_.size(), mod_entry_buttons_.size());
            for (size_t i = 0; i < count; ++i) fill_entry(i);
            // The selection follows the moved mod to its new index, and the details panel is
            // filled from the new records.
            mod_selected(static_cast<int32_t>(drag_target_));
            // For a drop at the last position, the end spacer is scrolled to instead, while it is
            // still open. It is closed only after that.
            if (drag_target_ + 1 < mod_entry_buttons_.size())
                mod_entry_buttons_[drag_target_]->scroll_into_view(true);
            else
                mod_entry_spacers_.back()->scroll_into_view(true);
            mod_entry_spacers_.back()->jump_to(0.0f);
            break;
        }
    }
}

// The work copies the install function and does not capture the menu, so it does not depend on the
// menu still existing when files are chosen. A cancelled dialog installs nothing.
void ModMenu::open_install_dialog() {
    const ModMenuServices& services = menu_state().services;
    services.run_dialog([install = services.install_files] {
        open_multiple_files_dialog(kInstallDialogTitle, [&](bool chosen, std::list<std::filesystem::path>& files) {
            if (!chosen) return;
            ScopedContextSwitch switch_contexts;
            install(files);
        });
    });
}

// Refills the shared configuration modal for the selected mod and opens it. The work is done with
// the modal's own context open, and the caller's context is put back at the end.
void ModMenu::mod_configure_requested() {
    if (!names_entry(selected_mod_)) return;
    Modal* modal = menu_state().config_modal;
    if (modal == nullptr) return;
    const kiln::mods::ModDetails mod = mod_details_[static_cast<size_t>(selected_mod_)];
    ScopedContextSwitch switch_contexts;
    const ContextId context = modal->get_context();
    context.open();
    // Given again at each opening, because the modal outlives a menu and the handler holds a
    // pointer to the present one.
    modal->set_on_close([this] { on_config_modal_closed(); });
    Container* left = modal->header->left;
    left->set_padding(16.0f);
    left->set_padding_left(20.0f);
    left->set_gap(24.0f);
    left->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    // The header and the body still hold what the previous opening put there, so both are cleared
    // before they are filled.
    left->clear_children();
    auto* back = context.create_element<Button>(left, std::string("Back"), ButtonStyle::Secondary, 48);
    back->add_pressed_callback([modal] { modal->close(); });
    // The menu action takes two steps: with the focus elsewhere it first moves to the Back button,
    // and with the focus already there it closes the modal.
    modal->add_menu_action(
        MenuAction::Back,
        [modal, back, context] {
            if (context.get_focused_element() == back)
                modal->close();
            else
                back->focus();
        },
        "");
    context.create_element<Label>(left, shown_mod_name(mod.display_name), Typography::Heading2);
    modal->body->clear_children();
    // A mod without a configuration gets an empty body, and the modal opens all the same.
    if (kiln::config::Config* config = kiln::mods::get_mod_config(mod.mod_id))
        context.create_element<ConfigPageOptionsMenu>(modal->body, config, false);
    modal->open();
    back->focus();
    context.close();
}

// Saves the configuration, returns the focus to the configure button and then applies a texture
// pack choice. It finds the mod through selected_mod_, so it relies on the selection still being
// the mod that was configured.
void ModMenu::on_config_modal_closed() {
    if (!names_entry(selected_mod_)) return;
    const std::string mod_id = mod_details_[static_cast<size_t>(selected_mod_)].mod_id;
    kiln::config::Config* config = kiln::mods::get_mod_config(mod_id);
    if (config != nullptr) config->save_config();
    // The configure button belongs to the settings modal, so that context has to be open for the
    // focus call. This happens even when the mod has no configuration.
    in_settings_context([this] { details_panel_->get_configure_button()->focus(); });
    if (config == nullptr) return;
    for (const kiln::config::ConfigOption& option : config->get_config_schema().options) {
        // Stops at the first option recognised as the texture pack option, so later ones of that
        // kind have no effect.
        if (apply_texture_pack_option(option, config->get_option_value(option.id))) break;
    }
}

// The result tells whether the option is the texture pack option, not whether anything was
// switched. It is true even when there is no selection or the value has an unexpected type.
bool ModMenu::apply_texture_pack_option(const kiln::config::ConfigOption& option,
                                        const kiln::config::OptionValue& value) {
    if (!is_hd_texture_pack_option(option, true)) return false;
    if (!names_entry(selected_mod_)) return true;
    const std::string& mod_id = mod_details_[static_cast<size_t>(selected_mod_)].mod_id;
    // Stays empty when the stored value does not match the option's type, and the pack is then
    // left as it is. For options that are not Bool, 0 means off and any other number means on, so
    // 2 enables the pack.
    std::optional<bool> on;
    if (option.type == kiln::config::ConfigOptionType::Bool) {
        if (const bool* b = std::get_if<bool>(&value)) on = *b;
    } else if (const uint32_t* e = std::get_if<uint32_t>(&value)) {
        on = *e != 0;
    }
    if (on.has_value()) {
        if (*on)
            enable_mod_texture_pack(mod_id);
        else
            disable_mod_texture_pack(mod_id);
    }
    return true;
}

// Only records the request. The list is rebuilt in process_event at the next Update, so the caller
// does not replace the entries in the middle of its own work.
void ModMenu::request_rebuild(bool scan_mods) {
    rebuild_requested_ = true;
    rescan_requested_ = scan_mods;
    queue_update();
}

void ModMenu::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    // Comes first, so that the checks below see the new records and the new selection.
    if (rebuild_requested_) {
        refresh_mods(rescan_requested_);
        rebuild_requested_ = false;
    }
    const bool started = kiln::is_game_started();
    if (started) {
        install_button_->set_enabled(false);
        refresh_button_->set_enabled(false);
    }
    // Repeats the conditions under which mod_selected makes the toggle unusable. The panel was
    // filled when the mod was selected, and a game may have started since then, which locks mods
    // that are not runtime toggleable.
    if (names_entry(selected_mod_)) {
        const kiln::mods::ModDetails& mod = mod_details_[static_cast<size_t>(selected_mod_)];
        if (kiln::mods::is_mod_auto_enabled(mod.mod_id) || kiln::mods::is_mod_flagged(mod.mod_id, mod.version) ||
            (!mod.runtime_toggleable && started))
            details_panel_->disable_mod_toggle();
    }
}

ModMenu* get_mod_menu() { return menu_state().instance; }

Modal* get_mod_config_modal() { return menu_state().config_modal; }

void update_mod_list(bool scan_mods) {
    if (menu_state().instance == nullptr) {
        // No menu will rescan at its next update: the opened mods are brought up to date now, so that a
        // game started before the mods page is built loads them and the page lists them once built.
        if (scan_mods && !kiln::is_game_started()) kiln::mods::scan_mods();
        return;
    }
    // The instance is read again once the context is open, because the menu seen by the first test
    // may have gone by then.
    in_settings_context([scan_mods] {
        if (ModMenu* menu = menu_state().instance) menu->request_rebuild(scan_mods);
    });
}

// Queues an Update without asking for a rebuild, so the list and selection stay and only the
// buttons and the toggle are brought up to date.
void queue_mod_menu_update() {
    if (menu_state().instance == nullptr) return;
    in_settings_context([] {
        if (ModMenu* menu = menu_state().instance) menu->queue_update();
    });
}

void show_mods_folder() { platform::open_in_file_browser(kiln::get_mods_folder()); }

namespace mod_menu_testing {
// Drops the two pointers without destroying what they point to. Services set by a test stay in
// place.
void reset() {
    menu_state().instance = nullptr;
    menu_state().config_modal = nullptr;
}
}  // namespace mod_menu_testing

}  // namespace kilnui
