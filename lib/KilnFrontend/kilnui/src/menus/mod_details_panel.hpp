// The right-hand side of the mod menu: the selected mod's thumbnail, name, version, authors and
// description, the toggle that enables it, a status line saying why the toggle is locked, and
// "Configure". It decides nothing: the mod menu fills it and reports the toggle and the button through
// the two callbacks it installs.
//
// Callers: the mod menu, with the settings modal's context open on the present thread under the UI mutex.
// Failures: none; a flip or a press before the callbacks are installed does nothing.
#pragma once

#include <functional>
#include <string>

#include "core/element.hpp"
#include "kiln/mods/mod_records.hpp"

namespace kilnui {

class Button;
class Container;
class Image;
class Label;
class ModNameLabel;
class ScrollContainer;
class Toggle;

// "Authors:" followed by the names, the first after a space and the others after ", ".
std::string author_line(const std::vector<std::string>& authors);
// The line under the name: the mod's version; a mod that is of a kind (a sound pack) says so first,
// and one that no manifest named (whose version is a placeholder) says only that.
std::string version_line(const kiln::mods::ModDetails& details);
// The list entry's second line: the short description, or the mod's kind when it has none.
std::string entry_description(const kiln::mods::ModDetails& details);

class ModDetailsPanel : public Element {
public:
    ModDetailsPanel(ResourceId id, Element* parent);
    std::string_view get_type_name() override { return "ModDetailsPanel"; }

    void set_mod_toggled_callback(std::function<void(bool)> callback) { on_mod_toggled_ = std::move(callback); }
    void set_mod_configure_pressed_callback(std::function<void()> callback) {
        on_configure_pressed_ = std::move(callback);
    }
    // `status_shown`: the toggle is locked for a reason the status line names; `issue` chooses the text.
    void set_mod_details(const kiln::mods::ModDetails& details, const std::string& thumbnail_src, bool enabled,
                         bool toggle_enabled, bool status_shown, bool configure_enabled,
                         kiln::mods::ModKnownIssue issue);
    void disable_mod_toggle();

    const kiln::mods::ModDetails& get_details() const { return details_; }
    Image* get_thumbnail_image() const { return thumbnail_image_; }
    ModNameLabel* get_title_label() const { return title_label_; }
    Label* get_version_label() const { return version_label_; }
    Label* get_authors_label() const { return authors_label_; }
    Label* get_description_label() const { return description_label_; }
    Label* get_status_label() const { return status_label_; }
    Toggle* get_enable_toggle() const { return enable_toggle_; }
    Button* get_configure_button() const { return configure_button_; }

private:
    kiln::mods::ModDetails details_;
    Container* thumbnail_column_ = nullptr;
    Image* thumbnail_image_ = nullptr;
    Container* header_ = nullptr;
    Container* info_column_ = nullptr;
    ModNameLabel* title_label_ = nullptr;
    Label* version_label_ = nullptr;
    ScrollContainer* body_ = nullptr;
    Label* description_label_ = nullptr;
    Label* authors_label_ = nullptr;
    Container* footer_ = nullptr;
    Container* toggle_group_ = nullptr;
    Toggle* enable_toggle_ = nullptr;
    Label* status_label_ = nullptr;
    Button* configure_button_ = nullptr;
    std::function<void(bool)> on_mod_toggled_;
    std::function<void()> on_configure_pressed_;
};

}  // namespace kilnui
