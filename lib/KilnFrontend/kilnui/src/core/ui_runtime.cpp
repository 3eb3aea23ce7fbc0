/*
 * Holds the one UI engine state and runs frames on it. init_ui_engine builds the state and
 * publishes it under the UI mutex, show_context and hide_context edit the list of shown contexts,
 * and run_ui_frame updates those contexts before the engine lays out and draws. shutdown_ui
 * destroys the contexts first and the state after them. The public functions that work on the
 * shown list take the UI mutex and do nothing, or answer false, while no state exists.
 */
#include "core/ui_runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <SDL2/SDL_hints.h>
#include <platform/log.hpp>
#include <platform/platform.hpp>
#include <quasar/timers.hpp>
#include <uiengine/debugger.h>

#include "core/app_identity.hpp"
#include "core/document.hpp"
#include "core/element.hpp"
#include "core/input.hpp"
#include "core/theme.hpp"
#include "renderer/color_parser.hpp"

namespace kilnui {
namespace {

// Owned through this raw pointer; replaced by init_ui_engine and cleared by shutdown_ui, both
// under ui_mutex.
UIState* g_state = nullptr;
MenuHooks g_hooks;
std::function<double()> g_test_clock;
int32_t g_last_width = 0;
int32_t g_last_height = 0;
// False until the first frame has set the hint, so that frame sets it even when the mode equals
// the initial g_hint_value.
bool g_hint_set = false;
bool g_hint_value = false;

// A hook that was not set counts as false.
bool call(const std::function<bool()>& f) { return f && f(); }

// A font that fails to load is only logged, so the UI still starts without it.
void load_font(uiengine::FontDatabase& fonts, const char* name, bool fallback, const std::string& family) {
    const std::filesystem::path path = get_asset_path(name);
    std::string error;
    if (!fonts.load_face(path.string(), fallback, family, 0, -1, &error))
        platform::log::warn(platform::log::Channel::Ui, "The font {} could not be loaded: {}", path.string(), error);
}

// The list is ordered from bottom to top, so the search runs backwards. Contexts that do not take
// focus are passed over; null means that none does. The caller holds the UI mutex.
ContextId topmost_focus_context(UIState& state) {
    for (auto it = state.shown.rbegin(); it != state.shown.rend(); ++it)
        if (it->context.takes_focus()) return it->context;
    return ContextId::null();
}

}  // namespace

// Splits the attribute value at its first colon and keeps one listener per full value. "show:menu"
// gives the name "show" and the argument ":menu", colon included; without a colon the argument is
// empty. The cache owns the listeners, so the returned pointer is borrowed. An unknown name
// returns null and is not cached, so it is looked up again next time.
UiEventListener* UiEventListenerInstancer::instance(const std::string& value) {
    if (auto it = cache_.find(value); it != cache_.end()) return it->second.get();
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : value.substr(colon);
    auto callback = callbacks_.find(name);
    if (callback == callbacks_.end()) return nullptr;
    auto listener = std::make_unique<UiEventListener>(callback->second, argument);
    UiEventListener* raw = listener.get();
    cache_[value] = std::move(listener);
    return raw;
}

void set_menu_hooks(MenuHooks hooks) { g_hooks = std::move(hooks); }
const MenuHooks& menu_hooks() { return g_hooks; }

// Recursive because calls nest: run_ui_frame holds it while is_context_shown and ContextId::open
// take it again. The local static is built on first use, whatever the order of static
// initialization.
std::recursive_mutex& ui_mutex() {
    static std::recursive_mutex m;
    return m;
}

// Null before init_ui_engine and after shutdown_ui; a second init replaces the object, so the
// pointer should not be kept across one.
UIState* ui_state() { return g_state; }

double ui_time_seconds() {
    if (g_test_clock) return g_test_clock();
    return std::chrono::duration<double>(quasar::time_since_start()).count();
}

// An empty function brings the real clock back.
void set_ui_clock_for_testing(std::function<double()> clock) { g_test_clock = std::move(clock); }

namespace {

std::string box_title() {
    try {
        return programconfig::get_program_name();
    } catch (const std::runtime_error&) {
        // An error before the host named the program still reaches the user, in an untitled box.
        return {};
    }
}

}  // namespace

void message_box(const char* text) {
    platform::show_message_box(platform::MessageBoxKind::error, box_title(), text);
    std::printf("[ERROR] %s\n", text);
    // Flushed at once so that the line is not lost if the process ends right after the box.
    std::fflush(stdout);
}

void show_error_message(const char* text) {
    (void)platform::try_show_message_box(platform::MessageBoxKind::error, box_title(), text);
}

// The state takes ownership of the system interface but only borrows render, which must live until
// shutdown_ui or the next init. A primary font must be registered beforehand.
void init_ui_engine(uiengine::RenderInterface* render, std::unique_ptr<uiengine::SystemInterface> system,
                    uiengine::Vector2i size) {
    auto state = std::make_unique<UIState>();
    state->system_interface = std::move(system);
    state->render_interface = render;
    state->core = std::make_unique<uiengine::Core>(render, state->system_interface.get());
    register_color_element(*state->core);
    install_color_parser_hack(*state->core);
    state->rml_context = state->core->create_context("main", size);
    state->rml_context->debugger().set_visible(false);
    // Thrown before g_state is touched, so a failed init leaves an earlier state in place and
    // frees the new one.
    if (get_primary_font_file().empty())
        throw std::runtime_error("No primary font was registered with kilnui::register_primary_font");
    uiengine::FontDatabase& fonts = state->core->fonts();
    load_font(fonts, "NotoEmoji-Regular.ttf", true, {});
    load_font(fonts, "promptfont/promptfont.ttf", false, {});
    load_font(fonts, get_primary_font_file().c_str(), false, get_primary_font_family());

    std::unique_ptr<UIState> previous;
    {
        std::lock_guard lock(ui_mutex());
        previous.reset(g_state);
        g_state = state.release();
        // No frame has this size, so the next frame passes its dimensions to the new engine
        // context.
        g_last_width = g_last_height = 0;
    }
    // The old engine is torn down only after the lock is released, when g_state already names the
    // new one.
    previous.reset();

    // Comes before init_menus because only documents created after this call are combined with the
    // base sheet.
    load_base_styles(get_asset_path("kiln.rcss"));
    if (g_hooks.init_menus) g_hooks.init_menus();
}

// The first part makes sure something is shown; the second holds the UI mutex from input to
// drawing. A frame that returns early, with no state or nothing shown, calls neither start nor
// end.
void run_ui_frame(int w, int h, const std::function<void()>& start, const std::function<void()>& end) {
    const bool background = call(g_hooks.background_input_mode);
    if (!g_hint_set || background != g_hint_value) {
        if (g_hooks.set_hint)
            g_hooks.set_hint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, background ? "1" : "0");
        else
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, background ? "1" : "0");
        g_hint_set = true;
        g_hint_value = background;
    }
    bool empty = false;
    {
        std::lock_guard lock(ui_mutex());
        if (!g_state) return;
        empty = g_state->shown.empty();
    }
    // With nothing shown and no game running the launcher comes up by itself. This happens outside
    // the lock, as the hooks and show_context do their own locking.
    if (empty && !call(g_hooks.is_game_started) && g_hooks.launcher_context) {
        const ContextId launcher = g_hooks.launcher_context();
        if (launcher != ContextId::null()) show_context(launcher);
    }

    std::lock_guard lock(ui_mutex());
    UIState* state = g_state;
    // Read again because the mutex was free in between and another thread may have shut the UI
    // down.
    if (!state) return;
    // Comes before the check for an empty list, so input does not pile up while nothing is shown.
    drain_ui_input();
    if (state->shown.empty()) return;
    if (g_hooks.launcher_update && g_hooks.launcher_context && is_context_shown(g_hooks.launcher_context()))
        g_hooks.launcher_update();
    // A copy, as updates may show and hide contexts; its storage is kept for the next frame.
    std::vector<ShownContext> shown = std::move(state->shown_scratch);
    // A context that an update shows is not in this copy, so its own updates start with the next
    // frame.
    shown.assign(state->shown.begin(), state->shown.end());
    for (const ShownContext& entry : shown) {
        entry.context.open();
        entry.context.process_updates();
        entry.context.close();
    }
    shown.clear();
    state->shown_scratch = std::move(shown);
    // The UI is laid out for a 1080-pixel-high screen and scales with the window's height.
    state->rml_context->set_density_independent_pixel_ratio(static_cast<float>(h) / 1080.0f);
    if (start) start();
    // Dimensions are passed on only when they change. The pixel ratio above depends on the height
    // alone: 2160 gives 2.0, 540 gives 0.5.
    if (w != g_last_width || h != g_last_height) {
        state->rml_context->set_dimensions({w, h});
        g_last_width = w;
        g_last_height = h;
    }
    state->rml_context->update();
    state->rml_context->render();
    if (end) end();
}

void shutdown_ui() {
    // Needs the engine alive, since the contexts hold documents that belong to it.
    destroy_all_contexts();
    std::unique_ptr<UIState> doomed;
    {
        std::lock_guard lock(ui_mutex());
        doomed.reset(g_state);
        g_state = nullptr;
        if (doomed) {
            // The engine context belongs to the core, so the pointer is dropped before the core
            // goes. The core in turn uses the system interface, which is freed with the rest of
            // the state after the lock ends.
            doomed->rml_context = nullptr;
            doomed->core.reset();
        }
    }
}

void show_context(ContextId context, ShowFocus focus) {
    // Declared before the lock so that it is destroyed after it: the caller's context is opened
    // again once this function has released the mutex.
    ScopedContextSwitch away;
    std::lock_guard lock(ui_mutex());
    UIState* state = g_state;
    if (!state) return;
    if (std::any_of(state->shown.begin(), state->shown.end(),
                    [&](const ShownContext& s) { return s.context == context; }))
        message_box("Attemped to show the same context twice");
    uiengine::ElementDocument* document = context.get_document();
    // The end of the list is the top, matching pull_to_front below. The document is stored too, so
    // hide_all_contexts needs no context lookup.
    state->shown.push_back({context, document});
    document->pull_to_front();
    document->show();
    // While the mouse is in use the autofocus element is left alone, unless the caller asks for
    // focus with ShowFocus::Always.
    if (!state->mouse_active || focus == ShowFocus::Always) {
        if (Element* autofocus = context.get_autofocus_element()) autofocus->focus();
    }
}

void hide_context(ContextId context) {
    ScopedContextSwitch away;
    std::lock_guard lock(ui_mutex());
    UIState* state = g_state;
    if (!state) return;
    // Taken before the entry is removed, as it decides whether focus has to move. With a launcher
    // below a prompt, both taking focus, hiding the prompt passes focus to the launcher; hiding
    // the launcher leaves focus in the prompt.
    const ContextId top_focus = topmost_focus_context(*state);
    const auto removed = std::erase_if(state->shown, [&](const ShownContext& s) { return s.context == context; });
    if (removed == 0) message_box("Attemped to hide a context that isn't shown");
    context.get_document()->hide();
    // Focus moves while the UI mutex is still held, so no frame lays out the documents meanwhile.
    if (context != top_focus) return;
    const ContextId next = topmost_focus_context(*state);
    if (next == ContextId::null()) return;
    Element* last = next.get_last_focused_element();
    // Returns to where the user was in that context if the element still qualifies as a navigation
    // target, otherwise to the autofocus element. With neither, focus stays as it is.
    if (last && last->get_nav_target_state() == 1)
        last->focus();
    else if (Element* autofocus = next.get_autofocus_element())
        autofocus->focus();
}

// Moves no focus, as no shown context is left to receive it.
void hide_all_contexts() {
    std::lock_guard lock(ui_mutex());
    if (!g_state) return;
    for (const ShownContext& s : g_state->shown) s.document->hide();
    g_state->shown.clear();
}

bool is_context_shown(ContextId context) {
    std::lock_guard lock(ui_mutex());
    if (!g_state) return false;
    return std::any_of(g_state->shown.begin(), g_state->shown.end(),
                       [&](const ShownContext& s) { return s.context == context; });
}

// captures_input is false for an id whose context is gone, so such an entry does not count.
bool is_any_context_capturing_input() {
    std::lock_guard lock(ui_mutex());
    if (!g_state) return false;
    return std::any_of(g_state->shown.begin(), g_state->shown.end(),
                       [](const ShownContext& s) { return s.context.captures_input(); });
}

bool is_any_context_taking_focus() {
    std::lock_guard lock(ui_mutex());
    if (!g_state) return false;
    return std::any_of(g_state->shown.begin(), g_state->shown.end(),
                       [](const ShownContext& s) { return s.context.takes_focus(); });
}

// Null while no engine state exists, so callers have to check the result.
uiengine::ElementDocument* create_rml_document() {
    std::lock_guard lock(ui_mutex());
    if (!g_state) return nullptr;
    return g_state->rml_context->create_document("body");
}

}  // namespace kilnui
