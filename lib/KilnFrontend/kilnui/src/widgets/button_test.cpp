/*
 * Tests the sizes, colours and event handling of the buttons and the label. Each test builds a
 * widget through the fixture, sends it events directly and reads back the resulting properties and
 * colours. Expected colours are given as a theme colour with an alpha, so the numbers here mirror
 * the alpha tables of the button code and change with them.
 */
#include "widgets/button.hpp"

#include <gtest/gtest.h>

#include "widget_fixture.hpp"
#include "widgets/containers.hpp"

namespace kilnui {
namespace {

using P = uiengine::PropertyId;
using testing::WidgetTest;

class ButtonTest : public WidgetTest {
protected:
    // The payload has to match the type, since the widgets read it with std::get, which throws on
    // any other alternative. For a click the active flag has no meaning.
    static void send(Element* e, EventType type, bool active) {
        Event event{type, std::monostate{}};
        if (type == EventType::Focus) event.variant = EventFocus{active};
        if (type == EventType::Hover) event.variant = EventHover{active};
        if (type == EventType::Enable) event.variant = EventEnable{active};
        if (type == EventType::Click) event.variant = EventClick{0, 0};
        e->process_event(event);
    }
};

struct SizeCase {
    const char* name;
    int size;
    float side_padding;
    Typography label_preset;
};
// With a border width of 1.1 the paddings are 12 - 2.2 and 24 - 2.2. Sizes 48 and 32 share theirs
// and differ in the label preset.
const SizeCase kSizeCases[] = {
    {"Size48", 48, 9.8f, Typography::Body},
    {"Size32", 32, 9.8f, Typography::LabelSmall},
    {"Size72", 72, 21.8f, Typography::Heading4},
};

TEST_F(ButtonTest, PaddingAndLabelFollowTheSize) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.name);
        auto* b = make<Button>("OK", ButtonStyle::Primary, c.size);
        EXPECT_NEAR(length(b, P::PaddingLeft), c.side_padding, 1e-4);
        EXPECT_NEAR(length(b, P::PaddingRight), c.side_padding, 1e-4);
        EXPECT_NEAR(length(b, P::Height), c.size - 2.2f, 1e-4);
        // Taken from the typography table, so that a change of the preset's font size does not
        // break this test.
        const float expected_font = get_typography_style(c.label_preset).font_size;
        EXPECT_FLOAT_EQ(length(b->get_label(), P::FontSize), expected_font);
        EXPECT_EQ(text_of(b->get_label()), "OK");
    }
}

TEST_F(ButtonTest, TextGoesToTheLabelNotTheButton) {
    auto* b = make<Button>("Old", ButtonStyle::Primary);
    b->set_text("New");
    EXPECT_EQ(text_of(b->get_label()), "New");
    // Text set on the button itself would show up here as a third child.
    ASSERT_EQ(b->get_base()->num_children(), 2) << "the focus ring and the label, no text node";
}

TEST_F(ButtonTest, IconSizesByButtonSize) {
    auto* icon48 = make<IconButton>("icons/X.svg", ButtonStyle::Primary, 48);
    // Icon buttons fix the icon's width and pills its height, hence the different properties read
    // in this test.
    EXPECT_FLOAT_EQ(length(icon48->get_icon(), P::Width), 32.0f) << "48 has no entry of its own";
    auto* icon32 = make<IconButton>("icons/X.svg", ButtonStyle::Primary, 32);
    EXPECT_FLOAT_EQ(length(icon32->get_icon(), P::Width), 24.0f);
    auto* pill32 = make<PillButton>("Go", "icons/X.svg", ButtonStyle::Primary, 32);
    EXPECT_FLOAT_EQ(length(pill32->get_icon(), P::Height), 12.0f);
    EXPECT_FLOAT_EQ(length(pill32->get_label(), P::MarginLeft), 8.0f);
    auto* icon_only = make<PillButton>("", "icons/X.svg", ButtonStyle::Primary, 48);
    EXPECT_EQ(icon_only->get_label(), nullptr);
}

TEST_F(ButtonTest, BasicIsTransparentUntilHoveredOrFocused) {
    auto* b = make<Button>("Basic", ButtonStyle::Basic, 48);
    EXPECT_EQ(background(b).alpha, 0);
    EXPECT_EQ(border(b).alpha, 0);
    send(b, EventType::Hover, true);
    // The hovered Basic look uses the theme's own alpha, so it is read from the theme and not
    // written as a number.
    const int elevated = get_theme_color(ThemeColor::Elevated).a;
    EXPECT_EQ(background(b), theme(ThemeColor::Elevated, elevated));
    EXPECT_EQ(border(b), theme(ThemeColor::Elevated, elevated));
    send(b, EventType::Hover, false);
    EXPECT_EQ(background(b).alpha, 0);
    send(b, EventType::Focus, true);
    // Focus gives the same look as hover, here with hover already ended.
    EXPECT_EQ(background(b).alpha, elevated);

    auto* pill = make<PillButton>("P", "", ButtonStyle::Basic, 48);
    EXPECT_EQ(background(pill).alpha, 0);
    send(pill, EventType::Hover, true);
    // A Basic pill differs from a Basic button: text colour at a fixed 77 in place of Elevated at
    // its own alpha.
    EXPECT_EQ(background(pill), theme(ThemeColor::Text, 77));
}

TEST_F(ButtonTest, DisabledButtonIgnoresClicksAndKeepsItsHoverLook) {
    auto* b = make<Button>("Go", ButtonStyle::Primary, 48);
    int pressed = 0;
    b->add_pressed_callback([&] { ++pressed; });
    send(b, EventType::Click, true);
    EXPECT_EQ(pressed, 1);
    send(b, EventType::Hover, true);
    // Disabled while hovered, on purpose: in the other order the hover would be refused and the
    // combined look below could not occur.
    b->set_enabled(false);
    send(b, EventType::Click, true);
    EXPECT_EQ(pressed, 1);
    // A quarter of the hover alphas, rounded down: 77 gives 19 and 255 gives 63.
    EXPECT_EQ(background(b), theme(ThemeColor::Primary, 19)) << "hover while disabled";
    EXPECT_EQ(border(b), theme(ThemeColor::Primary, 63));
    send(b, EventType::Hover, false);
    // With the hover gone the plain disabled look remains, 13 shifted down to 3.
    EXPECT_EQ(background(b), theme(ThemeColor::Primary, 3));
    send(b, EventType::Hover, true);
    EXPECT_EQ(background(b), theme(ThemeColor::Primary, 3)) << "a disabled button gains no hover";
}

TEST_F(ButtonTest, RestylingAReusedButtonShowsTheNewColours) {
    auto* b = make<Button>("Go", ButtonStyle::Primary, 48);
    b->set_style(ButtonStyle::Danger);
    // Repeating the style passes through registration again, which must leave the state styles
    // working as before.
    b->set_style(ButtonStyle::Danger);
    EXPECT_EQ(background(b), theme(ThemeColor::Danger, 13));
    send(b, EventType::Hover, true);
    EXPECT_EQ(background(b), theme(ThemeColor::Danger, 77));
    // Returning to 13 shows that the normal look was repainted too, and not just the hover style.
    send(b, EventType::Hover, false);
    EXPECT_EQ(background(b), theme(ThemeColor::Danger, 13));
}

TEST_F(ButtonTest, IconFollowsTheLatestFocusOrHover) {
    auto* b = make<IconButton>("icons/X.svg", ButtonStyle::Primary, 48);
    send(b, EventType::Focus, true);
    EXPECT_EQ(text_colour(b->get_icon()), theme(ThemeColor::Text));
    // Focus is still held here. The icon goes dim all the same, because it follows the last event
    // and not the combined state.
    send(b, EventType::Hover, false);
    EXPECT_EQ(text_colour(b->get_icon()), theme(ThemeColor::TextDim));
}

TEST_F(ButtonTest, LabelStyleOutsideTheTableSetsNoPreset) {
    // One past Huge, the last style, so label_typography has no preset for it and the constructor
    // must cope with that.
    auto* l = make<Label>("x", static_cast<LabelStyle>(4));
    EXPECT_EQ(length(l, P::FontSize), -1.0f);
}

}  // namespace
}  // namespace kilnui
