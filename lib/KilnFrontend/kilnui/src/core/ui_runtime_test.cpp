/*
 * Drives the UI runtime through its public calls and checks what comes out: pixel ratio, shown
 * contexts, focus, hints, error boxes and printed text. The cases on the UiTest fixture work on a
 * running UI and step it with frame(), because much of the behaviour only happens inside a frame.
 * The plain TEST cases do not use that fixture and work on process-wide state such as the
 * registered font, the program name, the message box handler and the working folder. The handler
 * and the folder are put back at the end of the tests that change them.
 */
#include "core/ui_runtime.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <uiengine_testing.h>

#include <gtest/gtest.h>
#include <platform/platform.hpp>

#include "core/app_identity.hpp"
#include "core/theme.hpp"
#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

using testing::RecordingElement;

class Runtime : public testing::UiTest {};

// One framebuffer size with the ratio it must produce; `name` becomes the last part of the test's
// name.
struct RatioCase {
    const char* name;
    int width, height;
    float ratio;
};
// The expected ratio is the height divided by 1080: 2160 gives 2.0 and 720 gives 0.6667. That last
// value is rounded, so the check allows a difference of 1e-4.
const RatioCase kRatios[] = {
    {"FullHd", 1920, 1080, 1.0f},
    {"Uhd", 3840, 2160, 2.0f},
    {"Hd", 1280, 720, 0.6667f},
};

class DpRatio : public testing::UiTest, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(DpRatio, FollowsTheFramebufferHeight) {
    make_shown_context();
    frame(GetParam().width, GetParam().height);
    EXPECT_NEAR(ui_state()->rml_context->density_independent_pixel_ratio(), GetParam().ratio, 1e-4);
    EXPECT_EQ(ui_state()->rml_context->dimensions(), (uiengine::Vector2i{GetParam().width, GetParam().height}));
}

// The lambda names each row after its `name`, which must therefore be unique and made of letters,
// digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Table, DpRatio, ::testing::ValuesIn(kRatios),
                         [](const ::testing::TestParamInfo<RatioCase>& row) { return std::string(row.param.name); });

TEST_F(Runtime, FirstFrameShowsTheLauncherUntilAGameStarts) {
    bool started = false;
    ContextId launcher = create_context();
    int updates = 0;
    MenuHooks hooks;
    // The hooks capture the locals by reference, so changing `started` later changes the runtime's
    // answer without setting the hooks again.
    hooks.is_game_started = [&] { return started; };
    hooks.launcher_context = [&] { return launcher; };
    hooks.launcher_update = [&] { ++updates; };
    set_menu_hooks(hooks);
    frame();
    EXPECT_TRUE(is_context_shown(launcher));
    EXPECT_EQ(updates, 1);
    // Hidden by hand before the game counts as started: the second frame would show the launcher
    // again only if it ignored is_game_started.
    hide_context(launcher);
    started = true;
    render_.calls.clear();
    int starts = 0;
    // Called directly instead of through frame() so that the start callback can be counted.
    run_ui_frame(1920, 1080, [&] { ++starts; }, {});
    EXPECT_FALSE(is_context_shown(launcher));
    EXPECT_EQ(starts, 0) << "nothing shown: nothing drawn";
    EXPECT_TRUE(render_.calls.empty());
}

TEST_F(Runtime, ShowingTwiceIsReportedAndOneHideRemovesBoth) {
    ContextId c = create_context();
    show_context(c);
    show_context(c);
    // The text is compared letter for letter, so its spelling must match the runtime's.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Attemped to show the same context twice"});
    // The second show is reported but still adds an entry; the single hide below must remove both
    // entries without another box.
    EXPECT_EQ(ui_state()->shown.size(), 2u);
    hide_context(c);
    EXPECT_TRUE(ui_state()->shown.empty());
    EXPECT_EQ(boxes_.size(), 1u);
    hide_context(c);
    EXPECT_EQ(boxes_.back(), "Attemped to hide a context that isn't shown");
    EXPECT_FALSE(c.get_document()->is_shown());
}

TEST_F(Runtime, ShowAndHideKeepTheCallersContextOpen) {
    ContextId mine = create_context();
    ContextId other = create_context();
    // `mine` is the open context throughout. Showing or hiding another one may switch contexts
    // internally but must leave `mine` current, or the caller's next element would land in the
    // wrong document.
    mine.open();
    show_context(other);
    EXPECT_EQ(get_current_context(), mine);
    hide_context(other);
    EXPECT_EQ(get_current_context(), mine);
    mine.close();
}

// `first` is the autofocus element and `second` is focused by hand, so getting `second` back
// proves that the focus was remembered and not merely reset to the autofocus element.
TEST_F(Runtime, HidingTheTopContextRefocusesTheOneBelow) {
    ContextId below = create_context();
    below.open();
    auto* first = below.create_element<RecordingElement>(below.get_root_element(), events(EventType::Focus));
    first->enable_focus();
    auto* second = below.create_element<RecordingElement>(below.get_root_element(), events(EventType::Focus));
    second->enable_focus();
    below.set_autofocus_element(first);
    below.close();
    // With the mouse active, the default ShowFocus would leave the autofocus element unfocused.
    ui_state()->mouse_active = false;
    show_context(below);
    frame();
    EXPECT_EQ(ui_state()->rml_context->focus_element(), first->get_base()) << "the autofocus element";
    second->focus();
    frame();  // the document notes the focus at its update
    ContextId top = make_shown_context();
    frame();
    hide_context(top);
    EXPECT_EQ(ui_state()->rml_context->focus_element(), second->get_base()) << "its last focused element";
}

TEST_F(Runtime, BackgroundInputHintIsSetOnceAndOnChange) {
    bool background = false;
    std::vector<std::string> hints;
    MenuHooks hooks;
    hooks.background_input_mode = [&] { return background; };
    hooks.set_hint = [&](const char* name, const char* value) { hints.push_back(std::string(name) + "=" + value); };
    set_menu_hooks(hooks);
    frame();
    frame();
    background = true;
    frame();
    // The hint's memory is the process's; this test only counts what it adds.
    ASSERT_GE(hints.size(), 1u);
    EXPECT_EQ(hints.back(), "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1");
    const size_t count = hints.size();
    // The option is unchanged since the previous frame, so this one must add no hint.
    frame();
    EXPECT_EQ(hints.size(), count);
}

TEST(RuntimeStartUp, NeedsAPrimaryFont) {
    // Empty names count as no registered font, whatever was registered earlier in the process.
    register_primary_font("", "");
    uiengine::testing::RecordingRenderInterface render;
    // Caught by hand because the message is checked as well as the type. The state record must
    // also stay null after the failed start-up.
    try {
        init_ui_engine(&render, std::make_unique<uiengine::testing::TestSystemInterface>(), {640, 480});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No primary font was registered with kilnui::register_primary_font");
    }
    EXPECT_EQ(ui_state(), nullptr);
}

TEST_F(Runtime, LoadsThePrimaryFaceUnderItsRegisteredFamily) {
    uiengine::FontInstance* font = ui_state()->core->fonts().get_instance("Exo 2", 0, 400, 20.0f);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->metrics().ascent, 0.0f);
}

// The value is split at its first colon: "open:settings" finds the callback "open" and passes
// ":settings", while plain "open" passes an empty argument. A failed lookup is not remembered, so
// the same value works once its callback is registered.
TEST(ListenerInstancer, NamesAreLookedUpBeforeTheColon) {
    UiEventListenerInstancer instancer;
    EXPECT_EQ(instancer.instance("open:settings"), nullptr) << "no callback of that name";
    std::string seen;
    instancer.register_callback("open", [&](const std::string& argument, uiengine::Event&) { seen = argument; });
    UiEventListener* listener = instancer.instance("open:settings");
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(instancer.instance("open:settings"), listener) << "cached by the whole value";
    uiengine::Event event("click", nullptr, {}, true);
    listener->process_event(event);
    EXPECT_EQ(seen, ":settings") << "the argument keeps its colon";
    UiEventListener* bare = instancer.instance("open");
    ASSERT_NE(bare, nullptr);
    bare->process_event(event);
    EXPECT_EQ(seen, "");
}

TEST(MessageBox, TitledWithTheProgramNameThenPrinted) {
    programconfig::set_program_name("Harrowmark: Cinder Front Unbound");
    std::string title, text;
    platform::set_message_box_handler([&](platform::MessageBoxKind kind, const std::string& t, const std::string& m) {
        EXPECT_EQ(kind, platform::MessageBoxKind::error);
        title = t;
        text = m;
    });
    ::testing::internal::CaptureStdout();
    message_box("Broken");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[ERROR] Broken\n");
    EXPECT_EQ(title, "Harrowmark: Cinder Front Unbound");
    EXPECT_EQ(text, "Broken");
    // The handler refers to this test's local strings, so it must be removed before they go out of
    // scope.
    platform::set_message_box_handler({});
}

TEST(MessageBox, TheRuntimesErrorCallbackShowsTheBoxAndPrintsNothing) {
    // The runtime's reporter has printed the text already; a second line would tell the user twice.
    programconfig::set_program_name("Harrowmark: Cinder Front Unbound");
    std::string title, text;
    platform::set_message_box_handler([&](platform::MessageBoxKind, const std::string& t, const std::string& m) {
        title = t;
        text = m;
    });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    show_error_message("Broken");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(title, "Harrowmark: Cinder Front Unbound");
    EXPECT_EQ(text, "Broken");
    platform::set_message_box_handler({});
}

TEST(AssetPath, FilesMissingFromTheWorkingFolderComeFromBesideTheExecutable) {
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path scratch = std::filesystem::path(::testing::TempDir()) / "kilnui_elsewhere";
    std::filesystem::create_directories(scratch / "assets");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // lookups.
    std::ofstream(scratch / "assets" / "kiln.rcss") << "body {}";
    std::filesystem::current_path(scratch);
    EXPECT_EQ(get_asset_path("kiln.rcss"), std::filesystem::path("assets") / "kiln.rcss") << "the working folder's own";
    // The scratch folder has no such font, so the lookup falls back to the executable's folder. A
    // file found in neither place yields the plain relative path, as the next check shows.
    EXPECT_EQ(get_asset_path("Exo2.ttf"), platform::program_folder() / "assets" / "Exo2.ttf");
    EXPECT_EQ(get_asset_path("nowhere.ttf"), std::filesystem::path("assets") / "nowhere.ttf");
    // The working folder belongs to the whole process, and later tests may use relative paths.
    std::filesystem::current_path(previous);
}

// Holds only while nothing in the same process has set the program ID before this test.
TEST(ProgramConfig, UnsetIdThrowsItsText) {
    try {
        programconfig::get_program_id();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program ID has not been set. Run kilnui::programconfig::set_program_id(...) first.");
    }
}

}  // namespace
}  // namespace kilnui
