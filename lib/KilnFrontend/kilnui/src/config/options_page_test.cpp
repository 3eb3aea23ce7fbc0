// The options page: a row per option kind, headings and option buttons, the Apply footer of a
// configuration that requires confirmation, the description panel, and updates the configuration
// queues for its rows.
#include "config/options_page.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "config/config_registry.hpp"
#include "core/input.hpp"
#include "kiln/app_folder.hpp"
#include "platform/testing/files.hpp"
#include "widget_fixture.hpp"
#include "widgets/button.hpp"
#include "widgets/radio.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

namespace fs = std::filesystem;
using kiln::config::Config;

// The registry and the app folder are state shared by the whole process, so both are set anew for
// each test: a tab or option button left by one test would otherwise show up in the next one's
// page.
class OptionsPage : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        config::registry_testing::reset();
        // The folder has to be set before a test applies anything, because "confirmed.json" is
        // later looked for in this scratch folder.
        kiln::set_app_folder(fs::path(folder_.path()));
    }
    void TearDown() override {
        config::registry_testing::reset();
        WidgetTest::TearDown();
    }
    // One option of each kind, and one of no kind.
    static void add_options(Config& config) {
        // The order matters to the tests, which address rows by number. In the configuration
        // "mode" is 0, "level" 1, "nothing" 2, "switch" 3 and "name" 4; as "nothing" gets no row,
        // the rows are "mode" 0, "level" 1, "switch" 2 and "name" 3.
        config.add_enum_option("mode", "Mode", "Chooses the <b>mode</b>.", {{0, "A", "A"}, {1, "B", "B"}}, 0, false);
        config.add_number_option("level", "Level", "How much.", 0, 10, 1, 0, false, 5, false);
        config.add_option({"nothing", "Nothing", "", false, kiln::config::ConfigOptionType::None, {}});
        config.add_bool_option("switch", "Switch", "On or off.", false, false);
        config.add_option({"name", "Name", "A text.", false, kiln::config::ConfigOptionType::String,
                           kiln::config::ConfigOptionString{"x"}});
    }
    ConfigPageOptionsMenu* page(Config& config) {
        // The update after the construction handles what building the page has queued, so the
        // tests start from a settled page.
        auto* p = make<ConfigPageOptionsMenu>(&config, true);
        update();
        return p;
    }
    // Hands the click straight to the element, without hit testing, so no layout is needed and the
    // position 0, 0 means nothing. The last test takes the route through real mouse events
    // instead.
    static void click(Element* e) { e->process_event({EventType::Click, EventClick{0, 0}}); }

    platform::testing::ScratchFolder folder_{"kilnui_options_page"};
};

TEST_F(OptionsPage, EachKindHasItsRowAndAnOptionOfNoKindHasNone) {
    Config& config = config::create_config_tab("Plain", "plain", false);
    add_options(config);
    ConfigPageOptionsMenu* p = page(config);
    // Five options were added and four rows are expected; this must hold before the rows are
    // indexed below.
    ASSERT_EQ(p->rows.size(), 4u);
    EXPECT_NE(dynamic_cast<ConfigOptionEnum*>(p->rows[0]), nullptr);
    EXPECT_NE(dynamic_cast<ConfigOptionNumber*>(p->rows[1]), nullptr);
    EXPECT_NE(dynamic_cast<ConfigOptionBool*>(p->rows[2]), nullptr);
    EXPECT_NE(dynamic_cast<ConfigOptionString*>(p->rows[3]), nullptr);
    EXPECT_EQ(p->apply_button, nullptr) << "no confirmation, no footer";
    EXPECT_EQ(p->footer->get_display(), Display::None);

    // A value changes at once; an update for the option without a row is dropped with a line.
    click(dynamic_cast<ConfigOptionBool*>(p->rows[2])->toggle);
    EXPECT_EQ(std::get<bool>(config.get_option_value("switch")), true);
    // The 2 counts options of the configuration, not rows: it names "nothing", while the row with
    // the number 2 is the switch.
    config.option_updates.push_back({2, {kiln::config::ConfigOptionUpdateType::Value}});
    ::testing::internal::CaptureStdout();
    // The capture starts right before this update, so the comparison sees the output of this one
    // pass and nothing printed while the page was built.
    update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to update conf option: 'nothing'\n");
    // The entry leaves the queue even though it could not be delivered; otherwise the line would
    // be printed again at each update.
    EXPECT_TRUE(config.option_updates.empty());
}

TEST_F(OptionsPage, TheApplyButtonFollowsPendingChanges) {
    Config& config = config::create_config_tab("Confirmed", "confirmed", true);
    add_options(config);
    ConfigPageOptionsMenu* p = page(config);
    ASSERT_NE(p->apply_button, nullptr);
    EXPECT_NE(p->footer->get_display(), Display::None);
    EXPECT_FALSE(p->apply_button->is_enabled()) << "nothing to apply on a fresh page";
    // Entry 1 of the radio is "B" with the value 1; the default is 0, so the choice differs from
    // the stored value and there is something to apply.
    click(dynamic_cast<ConfigOptionEnum*>(p->rows[0])->radio->get_options()[1]);
    EXPECT_TRUE(p->apply_button->is_enabled());
    EXPECT_EQ(std::get<uint32_t>(config.get_option_value("mode")), 0u) << "pending until applied";
    click(p->apply_button);
    EXPECT_FALSE(p->apply_button->is_enabled());
    EXPECT_EQ(std::get<uint32_t>(config.get_option_value("mode")), 1u);
    // Applying also writes the configuration to disk, under the id given to create_config_tab and
    // in the folder that SetUp chose.
    EXPECT_TRUE(fs::exists(folder_ / "confirmed.json"));

    // The Apply menu action applies too; the button follows at the next update.
    click(dynamic_cast<ConfigOptionEnum*>(p->rows[0])->radio->get_options()[0]);
    EXPECT_TRUE(p->apply_button->is_enabled());
    p->process_event({EventType::MenuAction, EventMenuAction{MenuAction::Apply}});
    EXPECT_EQ(std::get<uint32_t>(config.get_option_value("mode")), 0u);
    // The value is already checked before this update; the button's state is read after it, since
    // the menu action does not promise to change the button at once.
    update();
    EXPECT_FALSE(p->apply_button->is_enabled());
}

TEST_F(OptionsPage, HeadingsStandAboveTheirOptionsAndButtonsBelow) {
    Config& config = config::create_config_tab("Plain", "plain", false);
    add_options(config);
    // Headings and buttons are registered before the page is made, because the list is put
    // together when the page is built. A heading is found by configuration id and option id, a
    // button by the option id alone.
    config::set_option_header("plain", "mode", "First", "");
    // This heading has a text and so takes two places in the list, while the empty text of the
    // first one adds no element.
    config::set_option_header("plain", "switch", "Later", "With a text");
    int pressed = 0;
    config::set_option_button("level", "Do it", [&] { ++pressed; });
    ConfigPageOptionsMenu* p = page(config);
    // The expected size is four rows, one button, two headings and one heading text, which makes
    // 8. The reference stays bound to the live children of the page's list.
    const std::vector<Element*>& list = p->list->get_children();
    // First heading, mode, level, its button, later heading and its text, switch, name.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(text_of(list[0]), "First");
    // The top margin separates a heading from the options before it, so the first heading has none
    // and the later one has 24.
    EXPECT_EQ(length(list[0], uiengine::PropertyId::MarginTop), 0.0f) << "above the first option";
    EXPECT_EQ(list[1], p->rows[0]);
    EXPECT_EQ(list[2], p->rows[1]);
    auto* button = dynamic_cast<Button*>(list[3]);
    // A failed cast has to end the test here, before the null pointer is clicked.
    ASSERT_NE(button, nullptr);
    click(button);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(text_of(list[4]), "Later");
    EXPECT_EQ(length(list[4], uiengine::PropertyId::MarginTop), 24.0f);
    EXPECT_EQ(text_of(list[5]), "With a text");
    EXPECT_EQ(list[6], p->rows[2]);

    config::set_option_button("switch", "Too late", [] {});
    EXPECT_EQ(p->list->get_children().size(), 8u) << "a button registered later waits for a new page";
}

TEST_F(OptionsPage, TheDescriptionPanelFollowsTheFocusedOption) {
    Config& config = config::create_config_tab("Plain", "plain", false);
    add_options(config);
    ConfigPageOptionsMenu* p = page(config);
    // Hovering the row makes its option the focused one and puts the description into the panel.
    p->rows[0]->process_event({EventType::Hover, EventHover{true}});
    EXPECT_EQ(p->description_text, "Chooses the <b>mode</b>.");
    // The stored description keeps its tags, while the element's text comes out without them, so
    // the tags were read as markup and not shown as letters.
    EXPECT_EQ(text_of(p->description_element), "Chooses the mode.") << "markup";
    // The end of the hover goes to the page, not to a row: it empties the panel's text but leaves
    // focused_option alone.
    p->process_event({EventType::Hover, EventHover{false}});
    EXPECT_EQ(p->description_text, "");
    EXPECT_EQ(p->focused_option, "mode") << "the focus stays";
    // Focus moves the panel just as hovering does, so a user without a mouse sees the descriptions
    // too.
    p->rows[1]->process_event({EventType::Focus, EventFocus{true}});
    EXPECT_EQ(p->description_text, "How much.");

    // A new description reaches the panel only for the focused option.
    config.replace_option_description("mode", "Other mode text");
    update();
    EXPECT_EQ(p->description_text, "How much.");
    config.replace_option_description("level", "New level text");
    update();
    EXPECT_EQ(p->description_text, "New level text");
}

TEST_F(OptionsPage, AMouseClickOnAChoiceChangesTheValue) {
    Config& config = config::create_config_tab("Plain", "plain", false);
    add_options(config);
    ConfigPageOptionsMenu* p = page(config);
    RadioOption* b = dynamic_cast<ConfigOptionEnum*>(p->rows[0])->radio->get_options()[1];
    // The offset read next is a result of the layout, so the layout has to run first.
    layout();
    const uiengine::Vector2f at = b->get_base()->absolute_offset(uiengine::BoxArea::Border);
    // The frames below run with the fixture's context closed; it is opened again before the value
    // is checked.
    context_.close();
    // As the event pump hands them over; the press and the release arrive in frames of their own.
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // Four pixels in from the corner puts the pointer inside the option rather than on its edge:
    // an offset of 100.7 is cut to 100 and gives 104.
    event.motion.x = static_cast<int>(at.x) + 4;
    event.motion.y = static_cast<int>(at.y) + 4;
    queue_event(event);
    frame(1280, 720);
    // SDL_Event is a union, so it is cleared before reuse; the motion's data would otherwise shine
    // through in the fields of the button event.
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = static_cast<int>(at.x) + 4;
    event.button.y = static_cast<int>(at.y) + 4;
    queue_event(event);
    frame(1280, 720);
    frame(1280, 720);
    // Just the type changes: the button and the position are kept from the press, so the release
    // lands on the same option and the two make a click.
    event.type = SDL_MOUSEBUTTONUP;
    queue_event(event);
    frame(1280, 720);
    context_.open();
    EXPECT_EQ(std::get<uint32_t>(config.get_option_value("mode")), 1u);
}

}  // namespace
}  // namespace kilnui
