/*
 * Checks each kind of options row against a real configuration, in both directions. The fixture
 * builds rows the way an options page does, with callbacks that record every change and focus
 * report and write changes back. Tests then either act on a control and look at the records and
 * the configuration, or change the configuration, call the matching update and look at the
 * control. The update call is part of the path: a row shows nothing new until it is told to read
 * again.
 */
#include "menus/config_option_rows.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"
#include "widgets/button.hpp"
#include "widgets/radio.hpp"
#include "widgets/select.hpp"
#include "widgets/slider.hpp"
#include "widgets/text_input.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

using kiln::config::OptionValue;
using testing::WidgetTest;

// Values 10, 20, 30, ... so that a value never equals its position.
std::vector<kiln::config::EnumOption> tens(size_t count) {
    // For a count of 3 this gives the values 10, 20, 30 with the names "Value 0" to "Value 2". A
    // row that mixed up value and position would therefore fail at once.
    std::vector<kiln::config::EnumOption> out;
    for (size_t i = 0; i < count; i++) {
        out.push_back({static_cast<uint32_t>(10 * (i + 1)), "k" + std::to_string(i), "Value " + std::to_string(i)});
    }
    return out;
}

// Declares config_ and the two records as members, because the rows keep the configuration's
// address and their callbacks write into all three.
class ConfigOptionRowsTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Both enumerations start at 30, which is position 2. They differ only in length, eight
        // against nine, to fall on either side of the limit for radio options.
        config_.add_enum_option("eight", "Eight", "", tens(8), 30, false);
        config_.add_enum_option("nine", "Nine", "", tens(9), 30, false);
        config_.add_number_option("volume", "Volume", "", 0, 100, 5, 0, true, 40, false);
        config_.add_option({"label", "Label", "", false, kiln::config::ConfigOptionType::String,
                            kiln::config::ConfigOptionString{"abc"}});
        // The empty name is deliberate for these checks: this is the row whose top padding and
        // empty label are examined.
        config_.add_bool_option("vsync", "", "", true, false);
    }
    // A row as an options page makes it: created, then its disabled and hidden states applied. The
    // change callback writes the configuration, as the page does.
    template <typename Row>
    Row* row(const std::string& option_id) {
        // Looks the index up by id, so tests do not depend on the order in which options were
        // added. An id that was never added throws here.
        const size_t index = config_.schema.option_indices.at(option_id);
        auto* r = make<Row>(
            option_id, index, &config_,
            [this](const std::string& id, OptionValue value) {
                // The record takes a copy before the value is moved into the configuration; the
                // other way round it would store a moved-from value.
                changes_.emplace_back(id, value);
                config_.set_option_value(id, std::move(value));
            },
            [this](const std::string& id) { focus_.push_back(id); });
        // update_hidden runs last and enables a visible row again, so any disabled state that must
        // survive has to sit on the controls.
        r->update_disabled();
        r->update_hidden();
        return r;
    }
    // Gives one flag per radio option in display order, so a test sees a second or missing choice
    // as well as the expected one.
    static std::vector<bool> chosen(Radio* radio) {
        std::vector<bool> out;
        for (RadioOption* o : radio->get_options()) out.push_back(o->is_style_enabled("checked"));
        return out;
    }
    static std::vector<bool> enabled(Radio* radio) {
        std::vector<bool> out;
        for (RadioOption* o : radio->get_options()) out.push_back(o->is_enabled());
        return out;
    }
    // The value is the position as text, the form the row gives its list entries, not the
    // configuration's number.
    static void choose(SelectField* s, const std::string& value) {
        s->process_event({EventType::Text, EventText{value}});
    }
    // A real pointer click at the middle of an element, after a layout.
    void click_at(Element* e) {
        auto& engine = *ui_state()->rml_context;
        const int x = static_cast<int>(e->get_absolute_left() + e->get_client_width() / 2);
        const int y = static_cast<int>(e->get_absolute_top() + e->get_client_height() / 2);
        // The pointer moves before the button goes down, so the engine knows which element is
        // under it. The move also makes the row report a hover, which the test of the bool row
        // counts on.
        engine.process_mouse_move(x, y, 0);
        engine.process_mouse_button_down(0, 0);
        engine.process_mouse_button_up(0, 0);
    }
    // The text the drop-down's field shows.
    std::string shown_choice(SelectField* s) {
        // The update comes first so that the engine's element already carries a choice set just
        // before.
        update();
        return s->get_child_by_tag("selectvalue").get_base()->inner_text();
    }
    OptionValue value(const std::string& id) const { return config_.get_option_value(id); }

    kiln::config::Config config_{"Test", "test", false};
    std::vector<std::pair<std::string, OptionValue>> changes_;
    std::vector<std::string> focus_;
};

TEST_F(ConfigOptionRowsTest, EightValuesShowARadioAndNineADropDownOfPositions) {
    auto* eight = row<ConfigOptionEnum>("eight");
    ASSERT_NE(eight->radio, nullptr);
    EXPECT_EQ(eight->select, nullptr);
    ASSERT_EQ(eight->radio->get_options().size(), 8u);
    // The last option's text shows that all eight names arrived in order.
    EXPECT_EQ(text_of(eight->radio->get_options()[7]), "Value 7");
    EXPECT_EQ(chosen(eight->radio), (std::vector<bool>{false, false, true, false, false, false, false, false}))
        << "30 is the value at position 2";

    auto* nine = row<ConfigOptionEnum>("nine");
    EXPECT_EQ(nine->radio, nullptr);
    ASSERT_NE(nine->select, nullptr);
    const std::vector<Option*>& options = nine->select->get_option_elements();
    ASSERT_EQ(options.size(), 9u);
    // Checks that each entry carries its position and not its value: the third must read "2"
    // although it stands for 30.
    for (size_t i = 0; i < options.size(); i++) {
        EXPECT_EQ(options[i]->get_option().value, std::to_string(i));
        EXPECT_EQ(options[i]->get_option().text, "Value " + std::to_string(i));
        EXPECT_EQ(options[i]->get_option().extra, 2);
    }
    EXPECT_EQ(shown_choice(nine->select), "Value 2");
    EXPECT_EQ(text_of(nine->name_label), "Nine");
    // Building both rows already called update_value, so this shows that displaying the initial
    // value does not come back as a user's change.
    EXPECT_TRUE(changes_.empty()) << "showing the value is not a change";
}

TEST_F(ConfigOptionRowsTest, RadioReportsTheChosenValueNotItsPosition) {
    auto* r = row<ConfigOptionEnum>("eight");
    update();
    // click_at computes its point from the laid-out position and size, so update and layout must
    // come first.
    layout();
    click_at(r->radio->get_options()[5]);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0].first, "eight");
    // Position 5 holds 10 * 6 = 60. The u suffix matters: the variant must hold an unsigned number
    // to compare equal.
    EXPECT_EQ(changes_[0].second, OptionValue{60u});
    EXPECT_EQ(value("eight"), OptionValue{60u}) << "the callback's write reached the configuration";
    EXPECT_EQ(chosen(r->radio)[5], true);
}

TEST_F(ConfigOptionRowsTest, DropDownReportsOnlyADifferentChoice) {
    auto* r = row<ConfigOptionEnum>("nine");
    choose(r->select, "2");
    EXPECT_TRUE(changes_.empty()) << "position 2 holds the current value 30";
    // The first choice of position 8 changes 30 to 90, and the callback writes it. The second
    // finds 90 already stored, so only one change is recorded.
    choose(r->select, "8");
    choose(r->select, "8");
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0].second, OptionValue{90u});
    EXPECT_EQ(value("nine"), OptionValue{90u});
}

TEST_F(ConfigOptionRowsTest, EnumControlsGainingFocusReportTheirRow) {
    auto* radio_row = row<ConfigOptionEnum>("eight");
    auto* select_row = row<ConfigOptionEnum>("nine");
    // The events go to the inner controls, not to the rows, because those are what the focus lands
    // on. Each is sent once gained and once lost to show that only the gain counts.
    radio_row->radio->get_options()[4]->process_event({EventType::Focus, EventFocus{true}});
    radio_row->radio->get_options()[4]->process_event({EventType::Focus, EventFocus{false}});
    select_row->select->process_event({EventType::Focus, EventFocus{true}});
    select_row->select->process_event({EventType::Focus, EventFocus{false}});
    EXPECT_EQ(focus_, (std::vector<std::string>{"eight", "nine"})) << "losing focus reports nothing";
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ConfigOptionRowsTest, ValueSetFromOutsideShowsAndAnUnknownOneShowsNoRadioChoice) {
    auto* radio_row = row<ConfigOptionEnum>("eight");
    auto* select_row = row<ConfigOptionEnum>("nine");
    // Changes the configuration behind the rows' backs. The value 80 is position 7 and 70 is
    // position 6, which the controls show only after update_value.
    config_.update_option_value("eight", 80u);
    config_.update_option_value("nine", 70u);
    radio_row->update_value();
    select_row->update_value();
    EXPECT_EQ(radio_row->radio->get_index(), 7u);
    EXPECT_EQ(shown_choice(select_row->select), "Value 6");

    // Written directly into the stored values, because 5 belongs to none of the choices.
    config_.values["eight"] = 5u;
    config_.values["nine"] = 5u;
    radio_row->update_value();
    select_row->update_value();
    // The index 8 is one past the last of the eight options, which leaves every one of them
    // unchosen.
    EXPECT_EQ(radio_row->radio->get_index(), 8u);
    EXPECT_EQ(chosen(radio_row->radio), std::vector<bool>(8, false));
    EXPECT_EQ(shown_choice(select_row->select), "Value 6") << "the list keeps its choice";
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ConfigOptionRowsTest, NoteFollowsTheConfigurationsDescriptionUpdates) {
    // Set before the row exists, so the constructor itself has to fetch the note.
    config_.set_option_description("eight", "Takes effect after a restart");
    auto* r = row<ConfigOptionEnum>("eight");
    EXPECT_EQ(text_of(r->note_label), "Takes effect after a restart");
    EXPECT_EQ(text_colour(r->note_label), theme(ThemeColor::Primary));

    // Earlier updates are cleared so that the single entry expected below can only come from the
    // next description change.
    config_.option_updates.clear();
    config_.set_option_description("eight", "");
    ASSERT_EQ(config_.option_updates.size(), 1u);
    EXPECT_EQ(config_.option_updates[0].updates,
              std::vector<kiln::config::ConfigOptionUpdateType>{kiln::config::ConfigOptionUpdateType::Description});
    EXPECT_EQ(static_cast<uint32_t>(config_.option_updates[0].updates[0]), 2u);
    r->update_note();
    EXPECT_EQ(text_of(r->note_label), "");
}

TEST_F(ConfigOptionRowsTest, DisabledEnumRulesForRadioAndDropDown) {
    auto* radio_row = row<ConfigOptionEnum>("eight");
    auto* select_row = row<ConfigOptionEnum>("nine");
    // Availability is asked by position.
    config_.set_enum_option_value_disabled("eight", 1, true);
    config_.set_enum_option_value_disabled("eight", 6, true);
    radio_row->update_disabled();
    EXPECT_EQ(enabled(radio_row->radio), (std::vector<bool>{true, false, true, true, true, true, false, true}));

    // Disabling the option as a whole outranks the marks on single choices, and it is the only
    // kind of disabling the list knows.
    config_.set_option_disabled("eight", true);
    config_.set_option_disabled("nine", true);
    radio_row->update_disabled();
    select_row->update_disabled();
    EXPECT_EQ(enabled(radio_row->radio), std::vector<bool>(8, false));
    EXPECT_FALSE(select_row->select->is_enabled());

    config_.set_option_disabled("eight", false);
    config_.set_option_disabled("nine", false);
    // Frees position 6 while position 1 stays marked. The result shows that single marks outlive
    // the option being disabled and enabled again.
    config_.set_enum_option_value_disabled("eight", 6, false);
    radio_row->update_disabled();
    select_row->update_disabled();
    EXPECT_EQ(enabled(radio_row->radio), (std::vector<bool>{true, false, true, true, true, true, true, true}));
    EXPECT_TRUE(select_row->select->is_enabled());
}

TEST_F(ConfigOptionRowsTest, DisabledNumberGreysItsRowOtherRowsOnlyTheirControl) {
    // Disabled before the rows are built, so the state must come from the updates the row helper
    // calls, in the page's order.
    for (const char* id : {"volume", "label", "vsync"}) config_.set_option_disabled(id, true);
    auto* number = row<ConfigOptionNumber>("volume");
    auto* text = row<ConfigOptionString>("label");
    auto* toggle = row<ConfigOptionBool>("vsync");
    EXPECT_FALSE(number->slider->is_enabled());
    EXPECT_FALSE(number->name_label->is_enabled()) << "disabled even though the page showed the row afterwards";
    // The row element stays enabled and only its control is off. For the number row the name is
    // off too, as checked above.
    EXPECT_TRUE(text->is_enabled());
    EXPECT_FALSE(text->text_input->is_enabled());
    EXPECT_TRUE(toggle->is_enabled());
    EXPECT_FALSE(toggle->toggle->is_enabled());
    // Repeats the call that enables the row element. If the disabled state were stored there, this
    // line would wake the slider.
    number->update_hidden();
    EXPECT_FALSE(number->slider->is_enabled()) << "showing the row again keeps it disabled";

    for (const char* id : {"volume", "label", "vsync"}) config_.set_option_disabled(id, false);
    number->update_disabled();
    text->update_disabled();
    toggle->update_disabled();
    EXPECT_TRUE(number->slider->is_enabled());
    EXPECT_TRUE(text->text_input->is_enabled());
    EXPECT_TRUE(toggle->toggle->is_enabled());
}

TEST_F(ConfigOptionRowsTest, HiddenRowTakesNoSpaceAndNoInput) {
    config_.add_bool_option("trigger", "Trigger", "", false, false);
    // The enumeration is hidden while the trigger is true. The trigger starts false, so the row is
    // built visible.
    config_.add_option_hidden_dependency("eight", "trigger", {OptionValue{true}});
    auto* r = row<ConfigOptionEnum>("eight");
    EXPECT_EQ(r->get_display(), Display::Flex);
    config_.set_option_value("trigger", true);
    // Changing the trigger alone does not touch the row; update_hidden has to ask the
    // configuration again, in both directions.
    r->update_hidden();
    EXPECT_EQ(r->get_display(), Display::None);
    EXPECT_FALSE(r->is_enabled());
    config_.set_option_value("trigger", false);
    r->update_hidden();
    EXPECT_EQ(r->get_display(), Display::Flex);
    EXPECT_TRUE(r->is_enabled());
}

TEST_F(ConfigOptionRowsTest, NamelessRowDropsOnlyItsTopPadding) {
    auto* nameless = row<ConfigOptionBool>("vsync");
    auto* named = row<ConfigOptionEnum>("eight");
    EXPECT_EQ(text_of(nameless->name_label), "");
    // Only the top side loses its 12, as the other three sides below confirm.
    EXPECT_EQ(length(nameless, uiengine::PropertyId::PaddingTop), 0.0f);
    for (auto side :
         {uiengine::PropertyId::PaddingRight, uiengine::PropertyId::PaddingBottom, uiengine::PropertyId::PaddingLeft}) {
        EXPECT_EQ(length(nameless, side), 12.0f);
    }
    EXPECT_EQ(length(named, uiengine::PropertyId::PaddingTop), 12.0f);
    // The base class sets 8 for a named row, so 4 shows that the derived constructor's margin has
    // replaced it.
    EXPECT_EQ(length(named->name_label, uiengine::PropertyId::MarginBottom), 4.0f);
    EXPECT_EQ(length(nameless->name_label, uiengine::PropertyId::MarginBottom), 4.0f)
        << "the bool row sets its label's margin whatever the name";
}

TEST_F(ConfigOptionRowsTest, NumberStringAndBoolReportTheirControlsValues) {
    auto* number = row<ConfigOptionNumber>("volume");
    auto* text = row<ConfigOptionString>("label");
    auto* toggle = row<ConfigOptionBool>("vsync");
    EXPECT_EQ(number->slider->get_value(), 40.0);
    EXPECT_EQ(text->text_input->get_text(), "abc");
    EXPECT_TRUE(toggle->toggle->is_checked());
    EXPECT_EQ(length(number->slider, uiengine::PropertyId::MaxWidth), 512.0f);

    EXPECT_EQ(text_of(number->slider->get_value_label()), "40%") << "a percent option shows a percentage";

    // One step to the right takes the slider from 40 to 45. It needs no layout, unlike the click
    // on the toggle further down.
    number->slider->process_event({EventType::Navigate, EventNavigate{NavDirection::Right}});
    number->slider->process_event({EventType::Focus, EventFocus{true}});
    text->text_input->process_event({EventType::Text, EventText{"xyz"}});
    text->text_input->process_event({EventType::Focus, EventFocus{true}});
    update();
    layout();
    // One click gives two reports: the pointer entering the row adds "vsync" to the focus record,
    // and the press switches the value from true to false.
    click_at(toggle->toggle);
    EXPECT_EQ(value("volume"), OptionValue{45.0}) << "one step of 5";
    EXPECT_EQ(value("label"), OptionValue{std::string("xyz")});
    EXPECT_EQ(value("vsync"), OptionValue{false});
    // One change for each control: the focus events sent in between must not add any.
    EXPECT_EQ(changes_.size(), 3u);
    EXPECT_EQ(focus_, (std::vector<std::string>{"volume", "label", "vsync"}))
        << "the controls' focus, then the pointer entering the bool row";
}

TEST_F(ConfigOptionRowsTest, FocusScrollsTheRowIntoViewAndHoverDoesNot) {
    auto* list = make<Element>(0u, std::string("div"));
    list->set_display(Display::Block);
    // Five rows do not fit into a height of 200, so the last one starts out of sight and has to be
    // scrolled to.
    list->set_height(200.0f);
    list->set_overflow_y(Overflow::Auto);
    std::vector<ConfigOptionElement*> rows;
    ContextId context = context_;
    // The bool row is created last and so becomes rows[4], the lowest in the list. These rows are
    // built directly in the list because the row helper does not take a parent.
    for (const char* id : {"eight", "nine", "volume", "label", "vsync"}) {
        const size_t index = config_.schema.option_indices.at(id);
        const auto on_change = [](const std::string&, OptionValue) {};
        const auto on_focus = [this](const std::string& option_id) { focus_.push_back(option_id); };
        if (std::string(id) == "eight" || std::string(id) == "nine") {
            rows.push_back(context.create_element<ConfigOptionEnum>(list, id, index, &config_, on_change, on_focus));
        } else if (std::string(id) == "volume") {
            rows.push_back(context.create_element<ConfigOptionNumber>(list, id, index, &config_, on_change, on_focus));
        } else if (std::string(id) == "label") {
            rows.push_back(context.create_element<ConfigOptionString>(list, id, index, &config_, on_change, on_focus));
        } else {
            rows.push_back(context.create_element<ConfigOptionBool>(list, id, index, &config_, on_change, on_focus));
        }
    }
    update();
    layout();
    ASSERT_EQ(list->get_base()->scroll_top(), 0.0f);
    // Hovering is sent first, while the list still stands at the top; after the focus scroll its
    // lack of effect could no longer be seen.
    rows[4]->process_event({EventType::Hover, EventHover{true}});
    rows[4]->process_event({EventType::Hover, EventHover{false}});
    EXPECT_EQ(list->get_base()->scroll_top(), 0.0f);
    rows[4]->process_event({EventType::Focus, EventFocus{true}});
    rows[4]->process_event({EventType::Focus, EventFocus{false}});
    EXPECT_GT(list->get_base()->scroll_top(), 0.0f) << "at once, without a smooth scroll";
    // One report comes from the hover and one from the focus. The two events for leaving add
    // nothing.
    EXPECT_EQ(focus_, (std::vector<std::string>{"vsync", "vsync"}));
}

TEST_F(ConfigOptionRowsTest, ConfirmedConfigurationShowsThePendingValue) {
    // The last argument asks for confirmation, so a change set through the callback stays pending
    // and the applied value remains 10.
    kiln::config::Config confirmed{"Confirmed", "confirmed", true};
    confirmed.add_enum_option("eight", "Eight", "", tens(8), 10, false);
    auto* r = make<ConfigOptionEnum>(
        "eight", size_t{0}, &confirmed,
        [&](const std::string& id, OptionValue v) { confirmed.set_option_value(id, v); }, [](const std::string&) {});
    // Position 3 holds 40. The callback passes it to set_option_value, which keeps it apart from
    // the applied value.
    r->radio->get_options()[3]->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(confirmed.get_option_value("eight"), OptionValue{10u}) << "not applied yet";
    r->update_value();
    EXPECT_EQ(r->radio->get_index(), 3u) << "the pending 40 stays visible";
    // Dropping the pending values makes the row fall back to the applied 10, which is position 0.
    confirmed.revert_temp_config();
    r->update_value();
    EXPECT_EQ(r->radio->get_index(), 0u);
}

TEST_F(ConfigOptionRowsTest, UnknownOptionIndexFailsWhileBuildingAndLeavesTheParentWhole) {
    auto* list = make<Element>(0u, std::string("div"));
    EXPECT_THROW(
        context_.create_element<ConfigOptionBool>(
            list, "ghost", size_t{99}, &config_, [](const std::string&, OptionValue) {}, [](const std::string&) {}),
        std::out_of_range);
    EXPECT_TRUE(list->get_children().empty());
    context_.destroy_resource(list);
}

}  // namespace
}  // namespace kilnui
