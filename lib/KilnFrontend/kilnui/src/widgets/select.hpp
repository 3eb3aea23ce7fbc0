// The drop-down list: a framed field showing the chosen option's text with a caret at its right end,
// over the engine's select control whose "selectvalue", "selectbox" and "selectarrow" parts it styles.
// Owners learn of a change through callbacks that get the chosen record and its index; the caret turns
// one UI update after the list opens or closes, as the field polls the control's open state.
//
// The class is SelectField because the framework's own select element (the part lookup it stands on)
// already holds the name Select.
//
// Callers: enumeration option rows and player cards, with their UI context open. Threads: as any element.
// Failures: a missing part of the control throws std::runtime_error "Select element has no child with
// the specified tag name"; a change callback without a target throws std::bad_function_call; event
// payloads of the wrong kind throw std::bad_variant_access. A value matching no option selects nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/element.hpp"

namespace kilnui {

class Svg;

struct SelectOption {
    std::string text;
    std::string value;
    int extra = 2;
};

class Option : public Element {
public:
    Option(ResourceId id, Element* parent, const SelectOption& option);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Option"; }
    bool is_selected() const { return selected_; }
    void set_selected(bool selected);
    const SelectOption& get_option() const { return option_; }

private:
    SelectOption option_;
    Style hover_style_, focus_style_, disabled_style_, active_style_;
    bool selected_ = false;
};

class SelectField : public Select {
public:
    SelectField(ResourceId id, Element* parent, std::vector<SelectOption> options, std::string selected_value);
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Select"; }
    void add_change_callback(std::function<void(SelectOption&, int)> callback) {
        change_callbacks_.push_back(std::move(callback));
    }
    // Run with true or false when the field gains or loses focus; owners assign it directly.
    std::function<void(bool)> focus_callback;

    int get_selected_index() const { return selected_index_; }
    Element* get_wrapper() const { return wrapper_; }
    Svg* get_caret() const { return caret_; }
    const std::vector<Option*>& get_option_elements() const { return option_elements_; }
    bool is_open() const { return open_; }

private:
    void create_option_elements();

    int selected_index_ = -1;
    std::string selected_value_;
    Element* wrapper_ = nullptr;
    Svg* caret_ = nullptr;
    std::vector<SelectOption> options_;
    std::vector<Option*> option_elements_;
    bool open_ = false;
    Style hover_style_, focus_style_, disabled_style_, hover_disabled_style_;
    std::vector<std::function<void(SelectOption&, int)>> change_callbacks_;
};

}  // namespace kilnui
