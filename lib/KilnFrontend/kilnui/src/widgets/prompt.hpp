// The one shared prompt: a dialog over a dimmed screen in a UI context of its own, shown as a choice (two
// buttons), an information (one button) or a notice (no button). Opening a prompt while one is shown
// replaces it in place and runs the replaced prompt's cancel action.
//
// Callers: the menus' start-up (init_prompts, once per UI start-up), the configuration modal, dropped
// files, the host's messages and the main thread's close request (the quit prompt).
// Threads: any. The UI mutex is taken before the prompt mutex and the prompt mutex before any context's
// (a press closes the prompt's context for its handler) on every path, and every action (a button's,
// a replaced prompt's cancel, close_prompt's) runs with the prompt mutex released, so an action may open
// another prompt. The caller's open context, if any, is closed for the call and reopened afterwards.
// Failures: none of their own; context errors end the program as everywhere in the UI. Before init_prompts
// the open calls show nothing and run no action.
#pragma once

#include <functional>
#include <string>

#include "core/ui_context.hpp"
#include "widgets/button.hpp"

namespace kilnui {

// Builds the prompt's context and elements, hidden and empty; a second call (a later UI start-up) builds
// them anew.
void init_prompts();
void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> on_confirm,
                        std::function<void()> on_cancel, ButtonStyle confirm_style = ButtonStyle::Success,
                        ButtonStyle cancel_style = ButtonStyle::Danger, bool focus_cancel = true);
void open_info_prompt(const std::string& header, const std::string& content, const std::string& ok_label,
                      std::function<void()> on_ok, ButtonStyle ok_style = ButtonStyle::Tertiary);
void open_notice_prompt(const std::string& header, const std::string& content);
// When a prompt is shown: runs its cancel action and hides it. Otherwise nothing.
void close_prompt();
// "Are you sure you want to quit?": Quit ends the program through kiln::quit, Cancel only closes.
void open_quit_game_prompt();

// For tests and screenshots: the prompt's context and its two buttons.
ContextId get_prompt_context();
Button* get_prompt_confirm_button();
Button* get_prompt_cancel_button();

}  // namespace kilnui
