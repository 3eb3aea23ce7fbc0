/*
 * Runs the shared prompt from a single PromptState whose elements are built once and refilled for
 * each question. The three public open calls differ only in the PromptFill they hand to
 * open_prompt(), which stores the actions, sets up the buttons and shows the context. A press goes
 * through on_button() and an outside close through close_prompt(). Both take the action and the
 * generation under the locks, run the action unlocked, and then let hide_unless_reopened() decide
 * whether the prompt goes away.
 */
#include "widgets/prompt.hpp"

#include <cstdint>
#include <mutex>
#include <utility>

#include <kiln/start.hpp>

#include "core/document.hpp"
#include "core/ui_runtime.hpp"

namespace kilnui {

namespace {

// The element pointers are null until init_prompts() fills them. The actions and the generation
// are read and written under the mutex.
struct PromptState {
    ContextId context;
    Label* header = nullptr;
    Label* content = nullptr;
    Element* button_row = nullptr;
    Button* confirm = nullptr;
    Button* cancel = nullptr;
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    // Counts open calls, so that an action which opens a prompt does not see it hidden straight after.
    uint64_t generation = 0;
    std::mutex mutex;
};

// Created on first use and kept until the program ends, so the button handlers need no captures to
// reach it.
PromptState& state() {
    static PromptState s;
    return s;
}

enum class Which { Confirm, Cancel };

// Hides the prompt only if no open call came in since the given generation was read. If a press
// read 5 and its action opened another prompt, the count is now 6 and the new prompt stays.
void hide_unless_reopened(uint64_t generation) {
    PromptState& s = state();
    // Held across both the check and the hiding. open_prompt() needs the same mutex, so no other
    // thread can open a prompt between the two.
    std::lock_guard ui_lock(ui_mutex());
    {
        std::lock_guard lock(s.mutex);
        if (s.generation != generation) return;
    }
    // The prompt may already be hidden, for instance after a second press, and then there is
    // nothing left to do.
    if (is_context_shown(s.context)) hide_context(s.context);
}

void on_button(Which which) {
    PromptState& s = state();
    // The press arrives with the prompt's context open; the prompt mutex comes before any context's mutex,
    // so the context is closed for the handler and opened again when it ends.
    ScopedContextSwitch switch_contexts;
    std::function<void()> action;
    uint64_t generation = 0;
    {
        std::lock_guard ui_lock(ui_mutex());
        std::lock_guard lock(s.mutex);
        // Read under the same lock as the action, so the number belongs to the prompt whose button
        // was pressed.
        generation = s.generation;
        // Moved out, so a second press before the prompt disappears runs nothing.
        action = std::move(which == Which::Confirm ? s.confirm_action : s.cancel_action);
        (which == Which::Confirm ? s.confirm_action : s.cancel_action) = nullptr;
    }
    // Empty when an earlier press already took the action, or when the caller passed none; the
    // prompt is hidden all the same.
    if (action) action();
    hide_unless_reopened(generation);
}

enum class Kind { Choice, Info, Notice };

// The strings are references, so a fill is good only during the open call that builds it and must
// not be stored. The callers fill it by position, so a change in the order of fields has to be
// made in their lists as well.
struct PromptFill {
    Kind kind;
    const std::string& header;
    const std::string& content;
    const std::string& confirm_label;
    const std::string& cancel_label;
    std::function<void()> on_confirm;
    std::function<void()> on_cancel;
    ButtonStyle confirm_style;
    ButtonStyle cancel_style;
    bool focus_cancel;
};

void open_prompt(PromptFill fill) {
    PromptState& s = state();
    std::function<void()> replaced_cancel;
    {
        // Declared before the locks, so it ends after them: the caller's context is reopened once
        // both mutexes are free. It also ends before the replaced cancel action runs, which
        // therefore sees the caller's context as it was.
        ScopedContextSwitch switch_contexts;
        std::lock_guard ui_lock(ui_mutex());
        std::lock_guard lock(s.mutex);
        // The window's close request may come before the UI has started: there is no prompt to show yet.
        if (s.context == ContextId::null()) return;
        ++s.generation;
        replaced_cancel = std::move(s.cancel_action);
        s.cancel_action = nullptr;

        s.context.open();
        s.header->set_text(fill.header);
        s.content->set_text(fill.content);
        // Choice shows the row with both buttons, Info the row with only the cancel button, and
        // Notice no row at all.
        const bool row = fill.kind != Kind::Notice;
        s.button_row->set_display(row ? Display::Flex : Display::None);
        s.confirm->set_display(fill.kind == Kind::Choice ? Display::Flex : Display::None);
        s.cancel->set_display(row ? Display::Flex : Display::None);
        s.confirm->set_text(fill.confirm_label);
        s.cancel->set_text(fill.cancel_label);
        s.confirm_action = fill.kind == Kind::Choice ? std::move(fill.on_confirm) : nullptr;
        // An info prompt keeps its OK action here, so replacing or closing that prompt runs it
        // just as a press does. A notice stores nothing, so nothing runs when it is replaced.
        s.cancel_action = fill.kind == Kind::Notice ? nullptr : std::move(fill.on_cancel);
        s.confirm->set_style(fill.confirm_style);
        s.cancel->set_style(fill.cancel_style);
        s.context.close();

        s.context.set_autofocus_element(fill.focus_cancel ? static_cast<Element*>(s.cancel) : s.confirm);
        if (!is_context_shown(s.context)) {
            // A prompt that is no longer shown can have left its cancel action behind, for example
            // when Confirm closed it. Nothing is being replaced in that case, so the action is
            // dropped without running.
            replaced_cancel = nullptr;
            show_context(s.context, ShowFocus::Always);
        } else if (Element* autofocus = s.context.get_autofocus_element()) {
            // The prompt's new question takes the next key, whichever button the replaced one had focused.
            autofocus->focus();
        }
    }
    // After both mutexes are released, so the replaced prompt's action may itself open a prompt.
    if (replaced_cancel) replaced_cancel();
}

}  // namespace

void init_prompts() {
    PromptState& s = state();
    ScopedContextSwitch switch_contexts;
    std::lock_guard ui_lock(ui_mutex());
    std::lock_guard lock(s.mutex);
    // Actions left from an earlier start-up are dropped, so they cannot run from the new elements.
    s.confirm_action = nullptr;
    s.cancel_action = nullptr;
    s.context = create_context();
    s.context.open();
    Element* root = s.context.get_root_element();

    auto* overlay = s.context.create_element<Element>(root, 0u, std::string("div"));
    overlay->set_display(Display::Flex);
    overlay->set_flex_direction(FlexDirection::Column);
    overlay->set_background_color(ThemeColor::Transparent);

    // The backdrop and the centring layer are siblings that both fill the overlay, so the dimming
    // covers the whole area whatever size the box takes.
    auto* backdrop = s.context.create_element<Element>(overlay, 0u, std::string("div"));
    backdrop->set_background_color(ThemeColor::BGOverlay);
    backdrop->set_position(Position::Absolute);
    backdrop->set_inset(0.0f);

    auto* centering = s.context.create_element<Element>(overlay, 0u, std::string("div"));
    centering->set_display(Display::Flex);
    centering->set_position(Position::Absolute);
    centering->set_inset(0.0f);
    centering->set_align_items(AlignItems::Center);
    centering->set_justify_content(JustifyContent::Center);

    auto* box = s.context.create_element<Element>(centering, 0u, std::string("div"));
    box->set_display(Display::Flex);
    box->set_position(Position::Relative);
    box->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    box->set_flex_direction(FlexDirection::Column);
    box->set_width(100.0f, Unit::Percent);
    box->set_max_width(700.0f);
    box->set_height_auto();
    box->set_margin_auto();
    box->set_border_width(border_width);
    box->set_border_radius(border_radius_large);
    box->set_border_color(ThemeColor::WhiteA20);
    box->set_background_color(ThemeColor::ModalOverlay);

    s.header = s.context.create_element<Label>(box, LabelStyle::Huge);
    s.header->set_margin(24.0f);
    s.content = s.context.create_element<Label>(box, LabelStyle::Normal);
    s.content->set_margin(24.0f);
    s.content->set_margin_top(0.0f);

    s.button_row = s.context.create_element<Element>(box, 0u, std::string("div"));
    s.button_row->set_display(Display::Flex);
    s.button_row->set_flex_direction(FlexDirection::Row);
    s.button_row->set_as_navigation_container(NavigationType::Horizontal);
    s.button_row->set_justify_content(JustifyContent::SpaceBetween);
    s.button_row->set_align_items(AlignItems::Center);
    s.button_row->set_padding(24.0f);
    s.button_row->set_border_top_width(border_width);
    s.button_row->set_border_top_color(ThemeColor::BorderSoft);

    // The empty text and the style are only starting values; open_prompt() sets both for every
    // prompt.
    s.confirm = s.context.create_element<Button>(s.button_row, std::string(), ButtonStyle::Success, 72);
    s.confirm->set_min_width(185.0f);
    // The handler passes only which button was pressed, and on_button() looks up the action stored
    // at that time. Replacing a prompt therefore never has to register handlers again.
    s.confirm->add_pressed_callback([] { on_button(Which::Confirm); });
    s.cancel = s.context.create_element<Button>(s.button_row, std::string(), ButtonStyle::Danger, 72);
    s.cancel->set_min_width(185.0f);
    s.cancel->add_pressed_callback([] { on_button(Which::Cancel); });
    s.context.close();
}

void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> on_confirm,
                        std::function<void()> on_cancel, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        bool focus_cancel) {
    open_prompt({Kind::Choice, header, content, confirm_label, cancel_label, std::move(on_confirm),
                 std::move(on_cancel), confirm_style, cancel_style, focus_cancel});
}

// The single button is the cancel button, so the OK label, style and action travel in the cancel
// fields, and focus_cancel is true to put the focus on it.
void open_info_prompt(const std::string& header, const std::string& content, const std::string& ok_label,
                      std::function<void()> on_ok, ButtonStyle ok_style) {
    static const std::string kEmpty;
    open_prompt({Kind::Info, header, content, kEmpty, ok_label, nullptr, std::move(on_ok), ButtonStyle::Success,
                 ok_style, true});
}

// With no button to press, a notice stays until close_prompt() hides it or another prompt replaces
// it.
void open_notice_prompt(const std::string& header, const std::string& content) {
    static const std::string kEmpty;
    open_prompt({Kind::Notice, header, content, kEmpty, kEmpty, nullptr, nullptr, ButtonStyle::Success,
                 ButtonStyle::Danger, false});
}

void close_prompt() {
    PromptState& s = state();
    ScopedContextSwitch switch_contexts;
    std::function<void()> action;
    uint64_t generation = 0;
    {
        std::lock_guard ui_lock(ui_mutex());
        std::lock_guard lock(s.mutex);
        // The null test comes first, so before init_prompts() the call returns without asking
        // about a context that has not been created.
        if (s.context == ContextId::null() || !is_context_shown(s.context)) return;
        generation = s.generation;
        // A copy: the action stays stored until an open call replaces it.
        action = s.cancel_action;
    }
    if (action) action();
    hide_unless_reopened(generation);
}

// Focus starts on Cancel, so accepting at once by key or pad keeps the game running.
void open_quit_game_prompt() {
    open_choice_prompt(
        "Are you sure you want to quit?", "Any progress since your last save will be lost.", "Quit", "Cancel",
        [] { kiln::quit(); }, [] {}, ButtonStyle::Danger, ButtonStyle::Tertiary, true);
}

ContextId get_prompt_context() { return state().context; }
Button* get_prompt_confirm_button() { return state().confirm; }
Button* get_prompt_cancel_button() { return state().cancel; }

}  // namespace kilnui
