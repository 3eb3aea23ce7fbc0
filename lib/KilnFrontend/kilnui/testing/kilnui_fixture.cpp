/*
 * Starts the UI engine before each test and stops it afterwards, with message boxes and the clock
 * redirected to the fixture. Both handlers capture the fixture, so they are cleared, but only once
 * the UI has stopped.
 */
#include "kilnui_fixture.hpp"

#include <platform/platform.hpp>

#include "core/input.hpp"
#include "core/theme.hpp"

namespace kilnui::testing {

void UiTest::SetUp() {
    platform::set_message_box_handler(
        [this](platform::MessageBoxKind, const std::string&, const std::string& text) { boxes_.push_back(text); });
    set_ui_clock_for_testing([this] { return clock_; });
    set_menu_hooks({});
    reset_input_for_testing();
    register_primary_font("Exo2.ttf", "Exo 2");
    start_ui();
}

void UiTest::TearDown() {
    stop_ui();
    set_menu_hooks({});
    set_ui_clock_for_testing({});
    platform::set_message_box_handler({});
}

void UiTest::start_ui() {
    auto system = std::make_unique<uiengine::testing::TestSystemInterface>();
    // Taken before the move, which leaves system null; tests reach the interface through this
    // pointer while the engine holds it.
    system_ = system.get();
    init_ui_engine(&render_, std::move(system), {1920, 1080});
}

void UiTest::stop_ui() { shutdown_ui(); }

void UiTest::frame(int width, int height) { run_ui_frame(width, height, {}, {}); }

ContextId UiTest::make_shown_context() {
    ContextId id = create_context();
    show_context(id);
    return id;
}

}  // namespace kilnui::testing
