/*
 * Builds the details side of the mod menu and turns a mod record into the strings it shows. The
 * constructor creates the child elements once, as a header, a scrolling body and a footer;
 * set_mod_details then only rewrites their text, image and state when another mod is selected.
 * User input travels the other way, from the toggle and the button through lambdas to whichever
 * callbacks are installed at that moment. The text helpers keep no state and can be called without
 * a panel.
 */
#include "menus/mod_details_panel.hpp"

#include "core/ui_context.hpp"
#include "kiln/mod_services.hpp"
#include "menus/mod_entries.hpp"
#include "widgets/button.hpp"
#include "widgets/containers.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {

// For {"Ann", "Bo"} this gives "Authors: Ann, Bo"; an empty list leaves just "Authors:".
std::string author_line(const std::vector<std::string>& authors) {
    std::string line = "Authors:";
    for (size_t i = 0; i < authors.size(); ++i) line += (i == 0 ? " " : ", ") + authors[i];
    return line;
}

namespace {
// Joins the kinds with ", ". No kinds gives an empty string, which both callers test to tell
// whether the mod has a kind.
std::string kinds_text(const std::vector<std::string>& kinds) {
    std::string text;
    for (const std::string& kind : kinds) text += (text.empty() ? "" : ", ") + kind;
    return text;
}
}  // namespace

std::string version_line(const kiln::mods::ModDetails& details) {
    const std::string kinds = kinds_text(details.kinds);
    if (kinds.empty()) return details.version.to_string();
    // This is reached only when there is a kind to show instead, so a mod named by its file but
    // without a kind still shows its version. With kind "Sound Pack" and version 1.2.0 the line is
    // "Sound Pack" if named by file, otherwise "Sound Pack, 1.2.0".
    if (details.named_by_file) return kinds;
    return kinds + ", " + details.version.to_string();
}

// The result is empty when the mod has neither a short description nor a kind.
std::string entry_description(const kiln::mods::ModDetails& details) {
    if (!details.short_description.empty()) return details.short_description;
    return kinds_text(details.kinds);
}

ModDetailsPanel::ModDetailsPanel(ResourceId id, Element* parent) : Element(id, parent, 0, "div") {
    // A basis of 200% asks for twice the parent's width and relies on shrinking, which gives the
    // panel a larger share than a shrinking sibling with a smaller basis.
    set_flex(1.0f, 1.0f, 200.0f, Unit::Percent);
    // A mod's long word (its name, its description) is clipped, never widening the panel off the tab.
    set_min_width(0.0f);
    set_overflow_x(Overflow::Hidden);
    set_height(100.0f, Unit::Percent);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(ThemeColor::BGOverlay);

    // The children are created in whichever context is open now, so the panel has to be
    // constructed with its own context open. Creation order within a parent is also the display
    // order.
    const ContextId context = get_current_context();
    header_ = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    // With neither growth nor shrinking, the header keeps the height of its contents however long
    // the body gets; the footer is set up the same way.
    header_->set_flex_grow(0.0f);
    header_->set_flex_shrink(0.0f);
    header_->set_padding(16.0f);
    header_->set_gap(16.0f);
    header_->set_background_color(ThemeColor::BGShadow);
    header_->set_border_bottom_width(kBorderWidth);
    header_->set_border_bottom_color(ThemeColor::BorderSoft);

    thumbnail_column_ =
        context.create_element<Container>(header_, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    thumbnail_column_->set_flex_grow(0.0f);
    thumbnail_column_->set_flex_shrink(0.0f);
    thumbnail_image_ = context.create_element<Image>(thumbnail_column_, "");
    // The fixed size keeps the header's layout independent of the picture's own dimensions.
    thumbnail_image_->set_width(100.0f);
    thumbnail_image_->set_height(100.0f);
    thumbnail_image_->set_background_color(ThemeColor::BGOverlay);

    info_column_ = context.create_element<Container>(header_, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    // This column takes the width left beside the thumbnail: its full-width basis shrinks, while
    // the thumbnail column does not.
    info_column_->set_flex_grow(1.0f);
    info_column_->set_flex_shrink(1.0f);
    info_column_->set_flex_basis(100.0f, Unit::Percent);
    info_column_->set_text_align(TextAlign::Left);
    title_label_ = context.create_element<ModNameLabel>(info_column_, LabelStyle::Huge);
    version_label_ = context.create_element<Label>(info_column_, LabelStyle::Large);

    // Authors and description scroll here, apart from the footer, so a long description does not
    // push the toggle and "Configure" out of view.
    body_ = context.create_element<ScrollContainer>(this, ScrollDirection::Vertical);
    body_->set_text_align(TextAlign::Left);
    body_->set_padding(16.0f);
    authors_label_ = context.create_element<Label>(body_, LabelStyle::Large);
    authors_label_->set_margin_bottom(16.0f);
    description_label_ = context.create_element<Label>(body_, LabelStyle::Large);

    footer_ = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::SpaceBetween, 0u);
    footer_->set_as_navigation_container(NavigationType::Horizontal);
    footer_->set_flex_grow(0.0f);
    footer_->set_flex_shrink(0.0f);
    footer_->set_padding(16.0f);
    footer_->set_justify_content(JustifyContent::SpaceBetween);
    footer_->set_border_top_width(kBorderWidth);
    footer_->set_border_top_color(ThemeColor::BorderSoft);
    footer_->set_background_color(ThemeColor::BGShadow);

    toggle_group_ = context.create_element<Container>(footer_, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    toggle_group_->set_align_items(AlignItems::Center);
    toggle_group_->set_gap(16.0f);
    enable_toggle_ = context.create_element<Toggle>(toggle_group_, true);
    // The member is read when the toggle flips, not when the lambda is made, so a callback
    // installed or replaced after construction is the one that runs.
    enable_toggle_->add_checked_callback([this](bool checked) {
        if (on_mod_toggled_) on_mod_toggled_(checked);
    });
    status_label_ = context.create_element<Label>(toggle_group_, "", LabelStyle::Small);
    status_label_->set_color(ThemeColor::Primary);

    configure_button_ = context.create_element<Button>(footer_, std::string("Configure"), ButtonStyle::Secondary, 72);
    configure_button_->add_pressed_callback([this] {
        if (on_configure_pressed_) on_configure_pressed_();
    });
}

void ModDetailsPanel::set_mod_details(const kiln::mods::ModDetails& details, const std::string& thumbnail_src,
                                      bool enabled, bool toggle_enabled, bool status_shown, bool configure_enabled,
                                      kiln::mods::ModKnownIssue issue) {
    // The panel keeps its own copy, so get_details does not depend on the caller's record staying
    // alive.
    details_ = details;
    thumbnail_image_->set_src(thumbnail_src);
    title_label_->set_text(details.display_name);
    version_label_->set_text(version_line(details));
    authors_label_->set_text(author_line(details.authors));
    description_label_->set_text(details.description);
    enable_toggle_->set_checked(enabled);
    // Checked and enabled are separate: a mod that another one requires can be shown as on while
    // its toggle is locked.
    enable_toggle_->set_enabled(toggle_enabled);
    configure_button_->set_enabled(configure_enabled);
    // A known issue takes precedence over the dependency message, and `issue` has no effect while
    // the status is hidden. Hiding leaves the old text in the label, which is harmless because
    // showing it again sets the text anew.
    if (status_shown) {
        status_label_->set_display(Display::Block);
        status_label_->set_text(issue != kiln::mods::ModKnownIssueNone ? kiln::mods::get_mod_known_issue_text(issue)
                                                                       : "A currently enabled mod requires this mod");
    } else {
        status_label_->set_display(Display::None);
    }
}

// The lock lasts until the next set_mod_details, which sets the toggle from its own toggle_enabled
// argument.
void ModDetailsPanel::disable_mod_toggle() { enable_toggle_->set_enabled(false); }

}  // namespace kilnui
