/*
 * Checks the radio group on three options, A, B and C, rebuilt for each test by SetUp. Clicks and
 * focus changes are handed straight to an option's process_event, so the tests cover the path from
 * option to Radio without a pointer or layout. The listener added in SetUp records reported
 * indices in calls_, which lets a test tell a silent selection from a reported one. Pulse colours
 * are checked by setting the clock and then running an update.
 */
#include "widgets/radio.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "widget_fixture.hpp"

namespace kilnui {
namespace {

using testing::WidgetTest;

class RadioTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        radio_ = make<Radio>();
        for (const char* label : {"A", "B", "C"}) radio_->add_option(label);
        radio_->add_index_changed_callback([this](uint32_t i) { calls_.push_back(i); });
    }
    RadioOption* option(size_t i) { return radio_->get_options()[i]; }
    // Which options are marked chosen (a focused option draws its focus colour over the underline).
    std::vector<bool> underlined() {
        std::vector<bool> out;
        for (RadioOption* o : radio_->get_options()) out.push_back(o->is_style_enabled("checked"));
        return out;
    }
    // A link to an element is stored as a string such as "#below"; a link stored in any other unit
    // comes back as "keyword".
    static std::string nav(Element* e, NavDirection dir) {
        const auto& p = e->properties().at(nav_property(dir));
        return p.unit == uiengine::Unit::String ? std::get<std::string>(p.value) : "keyword";
    }

    Radio* radio_ = nullptr;
    std::vector<uint32_t> calls_;
};

TEST_F(RadioTest, FirstOptionStartsSelected) {
    EXPECT_EQ(underlined(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(border(option(0)), theme(ThemeColor::Text));
    EXPECT_EQ(border(option(1)), theme(ThemeColor::Text, 0));
    EXPECT_EQ(std::get<uint32_t>(radio_->get_input_value()), 0u);
    EXPECT_TRUE(option(0)->is_primary_focus());
}

TEST_F(RadioTest, SetIndexSelectsSilentlyAndMayPointPastTheOptions) {
    radio_->set_index(2);
    EXPECT_EQ(underlined(), (std::vector<bool>{false, false, true}));
    // 5 is past the last index, 2, so the old mark goes, no new one appears, and the number itself
    // is kept.
    radio_->set_index(5);
    EXPECT_EQ(underlined(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(std::get<uint32_t>(radio_->get_input_value()), 5u);
    // The fraction is dropped rather than rounded, giving 1 and not 2.
    radio_->set_input_value(1.9f);
    EXPECT_EQ(radio_->get_index(), 1u);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(RadioTest, ClickSelectsOnceAndAgainDoesNothing) {
    option(1)->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(calls_, std::vector<uint32_t>{1});
    EXPECT_EQ(underlined(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(option(1)->is_primary_focus());
    EXPECT_FALSE(option(0)->is_primary_focus());
    // The index already is 1, so set_index_internal returns before the callbacks and calls_ keeps
    // its single entry.
    option(1)->process_event({EventType::Click, EventClick{0, 0}});
    EXPECT_EQ(calls_, std::vector<uint32_t>{1});
}

TEST_F(RadioTest, NavLinksReachTheOptionsNavigationVisits) {
    auto* below = make<Element>(0u, std::string("div"));
    below->set_id("below");
    auto* right = make<Element>(0u, std::string("div"));
    right->set_id("right");
    radio_->set_nav(NavDirection::Down, below);
    radio_->set_nav(NavDirection::Right, right);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(nav(option(i), NavDirection::Down), "#below") << i;
    // Only the last option takes the Right link; on option 0 it would cut the way to option 1.
    EXPECT_EQ(nav(option(2), NavDirection::Right), "#right");
    EXPECT_EQ(nav(option(0), NavDirection::Right), "#" + option(1)->get_id()) << "links between options stay";
    EXPECT_EQ(nav(option(2), NavDirection::Left), "#" + option(1)->get_id());
}

TEST_F(RadioTest, FocusedOptionPulsesUntilFocusLeaves) {
    set_theme_color(ThemeColor::Secondary, Color{10, 20, 30, 255});
    set_theme_color(ThemeColor::SecondaryL, Color{200, 210, 220, 255});
    std::vector<bool> focus;
    radio_->set_focus_callback([&](bool on) { focus.push_back(on); });
    option(1)->process_event({EventType::Focus, EventFocus{true}});
    set_clock_ms(375);
    // This update runs because gaining focus queued it; the one after the next clock change runs
    // because this one queued a successor.
    update();
    EXPECT_EQ(text_colour(option(1)), (uiengine::Colourb{10, 20, 30, 255}));
    set_clock_ms(0);
    update();
    EXPECT_EQ(text_colour(option(1)), (uiengine::Colourb{200, 210, 220, 255}));
    option(1)->process_event({EventType::Focus, EventFocus{false}});
    // Focus alone does not select, so option 1 falls back to the inactive colour and not to the
    // checked one.
    EXPECT_EQ(text_colour(option(1)), theme(ThemeColor::TextInactive));
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

TEST_F(RadioTest, DisablingTheRadioDisablesEveryOption) {
    radio_->set_enabled(false);
    for (RadioOption* o : radio_->get_options()) EXPECT_FALSE(o->is_enabled());
    radio_->set_enabled(true);
    for (RadioOption* o : radio_->get_options()) EXPECT_TRUE(o->is_enabled());
}

}  // namespace
}  // namespace kilnui
