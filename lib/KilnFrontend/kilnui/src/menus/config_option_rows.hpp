// The rows of an options page: one per option of a kiln::config::Config, its name above the control of
// the option's type (a radio row or a drop-down list for an enumeration, a slider for a number, a text
// field for a string, an on/off switch for a bool). A row never writes the configuration: it hands the
// user's change to its creator's callback, which sets the value, holds it pending or ignores it. Every
// update re-reads the configuration; a row keeps no copy of the value.
//
// Callers: options pages, with their UI context open; after creating a row they call update_disabled and
// update_hidden, and they forward the configuration's option_updates to the update operations.
// Threads: the UI's, under its context like every element. The configuration outlives its rows.
// Failures: an option index the configuration does not know throws std::out_of_range while the row is
// built; an option whose data or value is not of the row's type throws std::bad_variant_access; an empty
// callback throws std::bad_function_call when the user acts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/element.hpp"
#include "kiln/config.hpp"

namespace kilnui {

class Label;
class Radio;
class SelectField;
class Slider;
class TextInput;
class Toggle;

using OptionValueCallback = std::function<void(const std::string& option_id, kiln::config::OptionValue value)>;
using OptionFocusCallback = std::function<void(const std::string& option_id)>;

// One option's row. Reports the user's change, and the focus or the pointer arriving on it, to its creator.
class ConfigOptionElement : public Element {
public:
    ConfigOptionElement(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                        const kiln::config::Config* config, OptionValueCallback on_value_change,
                        OptionFocusCallback on_focus);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "ConfigOptionElement"; }
    // Shows the value the page edits: the pending one when the configuration asks for confirmation.
    virtual void update_value() = 0;
    virtual void update_disabled() = 0;
    // A hidden row takes no space and no focus.
    void update_hidden();

    const std::string option_id;
    const size_t option_index;
    const kiln::config::Config* const config;
    Label* name_label = nullptr;

protected:
    kiln::config::OptionValue current_value() const;

    OptionValueCallback on_value_change_;
    OptionFocusCallback on_focus_;
};

// Up to eight values show as a row of radio options, more as a drop-down list whose choice values are the
// positions "0", "1", ... Beside the control stands the option's note, a short text the configuration may
// change at any time.
class ConfigOptionEnum : public ConfigOptionElement {
public:
    ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                     const kiln::config::Config* config, OptionValueCallback on_value_change,
                     OptionFocusCallback on_focus);
    std::string_view get_type_name() override { return "ConfigOptionEnum"; }
    void update_value() override;
    // A disabled option disables every radio option; an enabled one disables exactly the values the
    // configuration marks unavailable. A drop-down list is enabled or disabled as a whole.
    void update_disabled() override;
    void update_note();

    Radio* radio = nullptr;         // null when a drop-down list is used
    SelectField* select = nullptr;  // null when a radio row is used
    Label* note_label = nullptr;

private:
    const std::vector<kiln::config::EnumOption>& values() const;
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
    ConfigOptionNumber(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                       const kiln::config::Config* config, OptionValueCallback on_value_change,
                       OptionFocusCallback on_focus);
    std::string_view get_type_name() override { return "ConfigOptionNumber"; }
    void update_value() override;
    // Greys out the whole row, name and slider together, and keeps them so while the row is shown again.
    void update_disabled() override;

    Slider* slider = nullptr;
};

class ConfigOptionString : public ConfigOptionElement {
public:
    ConfigOptionString(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                       const kiln::config::Config* config, OptionValueCallback on_value_change,
                       OptionFocusCallback on_focus);
    std::string_view get_type_name() override { return "ConfigOptionString"; }
    void update_value() override;
    void update_disabled() override;

    TextInput* text_input = nullptr;
};

class ConfigOptionBool : public ConfigOptionElement {
public:
    ConfigOptionBool(ResourceId id, Element* parent, std::string option_id, size_t option_index,
                     const kiln::config::Config* config, OptionValueCallback on_value_change,
                     OptionFocusCallback on_focus);
    std::string_view get_type_name() override { return "ConfigOptionBool"; }
    void update_value() override;
    void update_disabled() override;

    Toggle* toggle = nullptr;
};

}  // namespace kilnui
