/*
 * Exercises elements through a real engine context: each test builds small blocks under the root
 * element, changes them or sends input, then compares the recorded events, the engine's computed
 * properties or the navigation lists. RecordingElement keeps the events it was given, so most
 * event checks compare whole lists of types. Tests that need positions or sizes call layout()
 * first, and pointer and key input goes straight into the engine context, past the SDL event
 * queue.
 */
#include "core/element.hpp"

#include <stdexcept>

#include <gtest/gtest.h>
#include <uiengine/input.h>

#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

using testing::RecordingElement;
using testing::TextElement;
using P = uiengine::PropertyId;

// Keeps one shown context open for the whole test, so elements can be created and changed at any
// point. layout() is the one helper that leaves it, and it opens it again before returning.
class ElementTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context_ = make_shown_context();
        context_.open();
        root_ = context_.get_root_element();
    }
    // The test body ends with the context still open, so it is closed before the base fixture
    // tears down what lies under it.
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
    }
    // A block of a fixed size in pixels under `parent`.
    RecordingElement* block(Element* parent, float w, float h, uint32_t events_enabled = 0) {
        auto* e = context_.create_element<RecordingElement>(parent, events_enabled);
        e->set_width(w, Unit::Px);
        e->set_height(h, Unit::Px);
        return e;
    }
    // Lays the documents out (a frame needs every context closed).
    void layout() {
        context_.close();
        frame();
        context_.open();
    }
    uiengine::Context& engine() { return *ui_state()->rml_context; }
    // Update events are filtered out, so a test can compare the exact list however many updates
    // its frames produced.
    static std::vector<EventType> types(const RecordingElement* e) {
        std::vector<EventType> out;
        for (const Event& ev : e->events)
            if (ev.type != EventType::Update) out.push_back(ev.type);
        return out;
    }

    ContextId context_;
    Element* root_ = nullptr;
};

// Reads the computed value, whatever its source. Tests that ask whether a style has been applied
// at all look at local_property instead, which is null while the element has no value of its own.
uiengine::Colourb background(Element* e) { return e->get_base()->computed().background_colour; }

// The state goes on before the style exists, so add_style finds it already on and still sets
// nothing. The colour arrives with apply_styles, which a caller must therefore run after a late
// registration.
TEST_F(ElementTest, StyleRegisteredWhileItsStateIsOnWaitsForReapplication) {
    auto* e = block(root_, 10, 10);
    Style hover;
    hover.set_background_color(Color{1, 2, 3, 255});
    e->set_style_enabled("hover", true);
    e->add_style(&hover, "hover");
    EXPECT_EQ(e->get_base()->local_property(P::BackgroundColor), nullptr);
    e->apply_styles();
    EXPECT_EQ(background(e), (uiengine::Colourb{1, 2, 3, 255}));
}

// With hover alone the style stays out; focus completes the pair and applies it. Turning hover off
// afterwards doesn't take the colour back, since disabling a state applies nothing in reverse.
TEST_F(ElementTest, StyleOfTwoStatesNeedsBothAndStaysAfterwards) {
    auto* e = block(root_, 10, 10);
    Style both;
    both.set_background_color(Color{9, 9, 9, 255});
    e->add_style(&both, {"hover", "focus"});
    e->set_style_enabled("hover", true);
    EXPECT_EQ(e->get_base()->local_property(P::BackgroundColor), nullptr);
    e->set_style_enabled("focus", true);
    EXPECT_EQ(background(e), (uiengine::Colourb{9, 9, 9, 255}));
    e->set_style_enabled("hover", false);
    EXPECT_EQ(background(e), (uiengine::Colourb{9, 9, 9, 255})) << "nothing removes a style's properties";
}

// All three colours compete for one property. With hover on, the element's own blue goes first,
// then red, then green, so green remains. States are a set and not a counter: after two enables
// and one disable hover is off, and reapplying leaves just the blue.
TEST_F(ElementTest, StatesCountOnceAndTheLaterStyleWins) {
    auto* e = block(root_, 10, 10);
    Style first, second;
    first.set_background_color(Color{1, 0, 0, 255});
    second.set_background_color(Color{0, 1, 0, 255});
    e->set_background_color(Color{0, 0, 1, 255});
    e->add_style(&first, "hover");
    e->add_style(&second, "hover");
    e->set_style_enabled("hover", true);
    e->set_style_enabled("hover", true);
    EXPECT_EQ(background(e), (uiengine::Colourb{0, 1, 0, 255}));
    e->set_style_enabled("hover", false);
    EXPECT_FALSE(e->is_style_enabled("hover")) << "one disable undoes two enables";
    e->apply_styles();
    EXPECT_EQ(background(e), (uiengine::Colourb{0, 0, 1, 255})) << "the own map applies first again";
}

// An element is disabled while its own flag or its parent's state says so, and the event is sent
// on a change of that combined state. The child goes off with the parent (one event), stays off
// when enabled by itself, then has its own flag cleared without a second event. That flag is why
// it stays disabled once the parent is back on.
TEST_F(ElementTest, DisablingRunsDownTheTree) {
    const uint32_t enable = events(EventType::Enable);
    auto* parent = block(root_, 10, 10, enable);
    auto* child = block(parent, 5, 5, enable);
    parent->set_enabled(false);
    EXPECT_TRUE(child->get_base()->has_attribute("disabled"));
    ASSERT_EQ(types(child), std::vector<EventType>{EventType::Enable});
    EXPECT_FALSE(std::get<EventEnable>(child->events.back().variant).active);
    child->set_enabled(true);
    EXPECT_FALSE(child->is_enabled()) << "still disabled through the parent";
    child->set_enabled(false);
    EXPECT_EQ(types(child).size(), 1u) << "already disabled: no second event";
    parent->set_enabled(true);
    EXPECT_TRUE(child->get_base()->has_attribute("disabled")) << "its own flag is off now";
    EXPECT_FALSE(parent->get_base()->has_attribute("disabled"));
}

// A newline becomes a break tag, while the apostrophe and the carriage return pass through
// unchanged. The same markup is then set both ways: escaped, it reads back as literal text;
// unescaped, it is parsed, leaving the text x inside a real b element.
TEST_F(ElementTest, TextIsEscapedUnlessAskedNotTo) {
    EXPECT_EQ(escape_text("a<b>\"c\"\n&'\r"), "a&lt;b&gt;&quot;c&quot;<br/>&amp;'\r");
    auto* label = context_.create_element<TextElement>(root_);
    label->set_text("<b>x</b>");
    context_.process_updates();
    EXPECT_EQ(label->get_base()->inner_text(), "<b>x</b>");
    label->set_text_unescaped("<b>x</b>");
    context_.process_updates();
    EXPECT_EQ(label->get_base()->inner_text(), "x");
    EXPECT_EQ(label->get_base()->child(0)->tag_name(), "b");
}

// Passing false drops the child from the parent's list but leaves its engine node attached. The
// lookup goes by that list, so a second removal with the same id returns false.
TEST_F(ElementTest, RemoveChildWithoutDestroyingKeepsItInTheTree) {
    auto* parent = block(root_, 10, 10);
    auto* child = block(parent, 5, 5);
    EXPECT_TRUE(parent->remove_child(child->get_resource_id(), false));
    EXPECT_EQ(child->get_base()->parent_node(), parent->get_base());
    EXPECT_FALSE(parent->remove_child(child->get_resource_id(), false)) << "no longer among the children";
    EXPECT_TRUE(parent->get_children().empty());
}

// Clearing a text element's children empties its list only; the engine node of the block inside
// stays where it was, unlike a child that is destroyed.
TEST_F(ElementTest, ChildrenOfATextElementAreNotItsToDestroy) {
    auto* label = context_.create_element<TextElement>(root_);
    auto* inside = block(label, 5, 5);
    label->clear_children();
    EXPECT_EQ(inside->get_base()->parent_node(), label->get_base());
    EXPECT_TRUE(label->get_children().empty());
}

// The engine's select brings its own selectvalue child, which no test code created. A tag that
// isn't found throws instead of returning null, so callers get a reference they needn't test.
TEST_F(ElementTest, SelectWithoutTheTagThrows) {
    auto* select = context_.create_element<Select>(root_, 0, "select");
    EXPECT_EQ(select->get_child_by_tag("selectvalue").get_base()->tag_name(), "selectvalue");
    EXPECT_THROW(select->get_child_by_tag("nothing"), std::runtime_error);
}

// ---- Events from the engine

TEST_F(ElementTest, ContainerHearsBubblingClicksButOnlyItsOwnHoverAndFocus) {
    auto* container = block(root_, 200, 200, events(EventType::Click, EventType::Hover, EventType::Focus));
    auto* inner = block(container, 50, 50);
    inner->enable_focus();
    layout();
    // The point (10, 10) lies in both the 200-pixel container and the 50-pixel inner block, so the
    // inner one is the click's target and the container hears it by bubbling. The move has to come
    // first, as the button calls carry no position.
    engine().process_mouse_move(10, 10, 0);
    engine().process_mouse_button_down(0, 0);
    engine().process_mouse_button_up(0, 0);
    inner->focus();
    EXPECT_EQ(types(container), (std::vector<EventType>{EventType::Hover, EventType::Click}))
        << "the hover is the container's own (the pointer entered it too); the focus is the inner element's";
}

TEST_F(ElementTest, MouseButtonsZeroToTwoOnly) {
    auto* e = block(root_, 100, 100, events(EventType::MouseButton));
    layout();
    engine().process_mouse_move(10, 10, 0);
    engine().process_mouse_button_down(1, 0);
    // Button 3 is outside the accepted range, so the list below still holds the one event from
    // button 1.
    engine().process_mouse_button_down(3, 0);
    ASSERT_EQ(types(e), std::vector<EventType>{EventType::MouseButton});
    const auto& press = std::get<EventMouseButton>(e->events.back().variant);
    EXPECT_EQ(press.button, 1u);
    EXPECT_TRUE(press.pressed);
    EXPECT_EQ(press.x, 10.0f);
}

// One row of the key table: mask is what the element listens for, intercept is the answer it gives
// when asked to intercept, and intercepts is how often it should have been asked.
struct KeyCase {
    const char* name;
    uint32_t mask;
    int key;
    bool intercept;
    std::vector<EventType> expected;
    int intercepts;
};

// The element is asked to intercept only in rows whose mask has Navigate, even for Return and
// Escape, which give no Navigate event. An arrow becomes Navigate alone though both types are
// wanted, and an intercepted arrow yields no event.
const KeyCase kKeyCases[] = {
    {"EnterWithNavigateOnly", events(EventType::Navigate), uiengine::KI_RETURN, false, {}, 1},
    {"EnterWithMenuAction", events(EventType::MenuAction), uiengine::KI_RETURN, false, {EventType::MenuAction}, 0},
    {"ArrowWithBoth",
     events(EventType::Navigate, EventType::MenuAction),
     uiengine::KI_UP,
     false,
     {EventType::Navigate},
     1},
    {"EscapeWithBoth",
     events(EventType::Navigate, EventType::MenuAction),
     uiengine::KI_ESCAPE,
     false,
     {EventType::MenuAction},
     1},
    {"InterceptedArrow", events(EventType::Navigate, EventType::MenuAction), uiengine::KI_UP, true, {}, 1},
};

class ElementKeys : public ElementTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ElementKeys, BecomeNavigateAndMenuActionEvents) {
    const KeyCase& c = GetParam();
    auto* e = block(root_, 50, 50, c.mask);
    e->enable_focus();
    e->intercept_result = c.intercept;
    layout();
    // Key input goes to the focused element, so the focus must be in place before the key is sent.
    e->focus();
    engine().process_key_down(static_cast<uiengine::KeyIdentifier>(c.key), 0);
    std::vector<EventType> got;
    for (EventType t : types(e))
        if (t == EventType::Navigate || t == EventType::MenuAction) got.push_back(t);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(e->intercepts, c.intercepts);
}

// Names each case after its row, so a failure reads as EscapeWithBoth and not as an index. Test
// names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Table, ElementKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

// What counts is that the attribute exists, not that it holds text: an empty value still gives a
// Text event with an empty string, while the element without the attribute gives none.
TEST_F(ElementTest, ChangeCarriesTheValueAttribute) {
    auto* e = block(root_, 50, 50, events(EventType::Text));
    e->set_value_attribute("");
    e->get_base()->dispatch_event("change", {}, false, true);
    auto* bare = block(root_, 50, 50, events(EventType::Text));
    bare->get_base()->dispatch_event("change", {}, false, true);
    ASSERT_EQ(types(e), std::vector<EventType>{EventType::Text});
    EXPECT_EQ(std::get<EventText>(e->events.back().variant).text, "");
    EXPECT_TRUE(types(bare).empty());
}

// The three answers are 1 for a usable target, 0 for an element outside keyboard navigation and 2
// for one that would be a target but is hidden or disabled at present. Being focusable isn't
// enough: without a tab index the answer is 0.
TEST_F(ElementTest, NavTargetStates) {
    auto* hidden = block(root_, 10, 10);
    hidden->enable_focus();
    hidden->hide();
    auto* pointer_only = block(root_, 10, 10);
    pointer_only->set_focusable(true);
    pointer_only->set_tab_index_none();
    auto* target = block(root_, 10, 10);
    target->enable_focus();
    auto* disabled = block(root_, 10, 10);
    disabled->enable_focus();
    disabled->set_enabled(false);
    layout();
    EXPECT_EQ(hidden->get_nav_target_state(), 2);
    EXPECT_EQ(pointer_only->get_nav_target_state(), 0);
    EXPECT_EQ(target->get_nav_target_state(), 1);
    EXPECT_EQ(disabled->get_nav_target_state(), 2);
}

TEST_F(ElementTest, CandidateCollection) {
    auto* outer = block(root_, 300, 300);
    outer->set_as_navigation_container(NavigationType::Vertical);
    auto* empty = block(outer, 10, 10);
    empty->set_as_navigation_container(NavigationType::Horizontal);
    block(empty, 5, 5);  // nothing focusable inside
    auto* holder = block(outer, 50, 50);
    holder->set_as_navigation_container(NavigationType::Horizontal);
    auto* plain = block(holder, 40, 40);  // a plain element between the container and its target
    auto* target = block(plain, 10, 10);
    target->enable_focus();
    // This block and the one named off are set up alike, both disabled. They differ only in that
    // this one is passed to collect_nav_candidates as the focused element, which is what keeps it
    // in the list.
    auto* focused = block(outer, 10, 10);
    focused->enable_focus();
    focused->set_enabled(false);
    auto* off = block(outer, 10, 10);
    off->enable_focus();
    off->set_enabled(false);
    layout();
    root_->nav_children().clear();
    root_->collect_nav_candidates(root_, focused);
    EXPECT_EQ(root_->nav_children(), std::vector<Element*>{outer});
    EXPECT_EQ(outer->nav_children(), (std::vector<Element*>{holder, focused}))
        << "no empty container, the focused element whatever its state, no disabled element";
    // The target is listed under its nearest navigation container, holder, although the plain
    // block is its direct parent.
    EXPECT_EQ(holder->nav_children(), std::vector<Element*>{target});
}

}  // namespace
}  // namespace kilnui
