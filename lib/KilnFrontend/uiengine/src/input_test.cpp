#include "uiengine/input.h"

#include <gtest/gtest.h>

#include "uiengine/font.h"
#include "uiengine_fixture.h"

namespace uiengine {
namespace {

using testing::EventLog;
using testing::Fixture;

constexpr const char* kBoxes = R"(
  #outer { position: absolute; left: 0; top: 0; width: 300px; height: 300px; }
  #mid { width: 200px; height: 200px; }
  #inner { width: 100px; height: 100px; }
  #a { position: absolute; left: 400px; top: 0; width: 50px; height: 50px; }
  #b { position: absolute; left: 500px; top: 0; width: 50px; height: 50px; }
)";

TEST(Events, CaptureTargetBubbleOrderAndStop) {
    Fixture f(kBoxes);
    Element* outer = f.add("div", "outer");
    Element* mid = f.add("div", "mid", outer);
    Element* inner = f.add("div", "inner", mid);
    std::vector<std::string> log;
    EventLog listener(&log);
    for (Element* e : {outer, mid, inner}) {
        e->add_event_listener("click", &listener, true);
        e->add_event_listener("click", &listener, false);
    }
    f.update();
    f.click_at(50, 50);
    std::vector<std::string> expected = {"click:capture:outer", "click:capture:mid", "click:target:inner",
                                         "click:target:inner",  "click:bubble:mid",  "click:bubble:outer"};
    EXPECT_EQ(log, expected);
    log.clear();
    listener.stop_at = "click:capture:mid";
    f.click_at(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"click:capture:outer", "click:capture:mid"}));
    log.clear();
    listener.stop_at = "click:bubble:mid";
    EXPECT_FALSE(inner->dispatch_event("click", {}));
    EXPECT_EQ(log.back(), "click:bubble:mid");
    // A listener that goes away stops receiving.
    {
        EventLog temporary(&log);
        inner->add_event_listener("mousedown", &temporary);
    }
    f.press();
    f.release();
}

TEST(Events, ClickNeedsPressAndReleaseOnTheSameElement) {
    Fixture f(kBoxes);
    Element* a = f.add("div", "a");
    Element* b = f.add("div", "b");
    std::vector<std::string> log;
    EventLog listener(&log);
    a->add_event_listener("click", &listener);
    b->add_event_listener("click", &listener);
    struct Pos : EventListener {
        float x = -1, y = -1;
        int button = -1;
        void process_event(Event& e) override {
            x = e.get_parameter<float>("mouse_x", -1);
            y = e.get_parameter<float>("mouse_y", -1);
            button = e.get_parameter<int>("button", -1);
        }
    } pos;
    b->add_event_listener("mousedown", &pos);
    f.update();
    f.move(410, 10);
    f.press();
    f.move(510, 10);
    f.release();
    EXPECT_TRUE(log.empty());
    f.press(1);
    EXPECT_EQ(pos.button, 1);
    EXPECT_FLOAT_EQ(pos.x, 510.0f);
    f.release(1);
    EXPECT_TRUE(log.empty());  // only the primary button clicks
    f.click_at(520, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"click:target:b"}));
}

TEST(Events, HoverEntersAndLeavesEachElementOfTheChain) {
    Fixture f(kBoxes);
    Element* outer = f.add("div", "outer");
    Element* mid = f.add("div", "mid", outer);
    std::vector<std::string> log;
    EventLog listener(&log);
    for (Element* e : {outer, mid}) {
        e->add_event_listener("mouseover", &listener);
        e->add_event_listener("mouseout", &listener);
    }
    f.update();
    f.move(250, 250);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseover:target:outer"}));
    log.clear();
    f.move(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseover:target:mid", "mouseover:bubble:outer"}));
    EXPECT_TRUE(outer->is_pseudo_class_set("hover"));
    log.clear();
    f.move(700, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseout:target:mid", "mouseout:bubble:outer", "mouseout:target:outer"}));
    EXPECT_FALSE(mid->is_pseudo_class_set("hover"));
}

TEST(Events, DragSequenceOnADraggableElement) {
    Fixture f(std::string(kBoxes) + "#a { drag: drag; }");
    Element* a = f.add("div", "a");
    Element* knob = f.add("div", "", a);
    knob->set_property("height", "10px");
    struct Drag : EventListener {
        std::vector<std::string> log;
        void process_event(Event& e) override {
            log.push_back(e.type() + "@" + std::to_string(static_cast<int>(e.get_parameter<float>("mouse_x", -1))));
        }
    } drag;
    for (const char* t : {"dragstart", "drag", "dragend", "click"}) a->add_event_listener(t, &drag);
    f.update();
    f.move(405, 5);  // on the child: the draggable ancestor drags
    f.press();
    f.move(420, 5);
    f.move(600, 5);
    f.release();
    EXPECT_EQ(drag.log, (std::vector<std::string>{"dragstart@420", "drag@420", "drag@600", "dragend@600"}));
}

TEST(Events, WheelScrollsTheNearestContainerThatCanScroll) {
    Fixture f(R"(
    #outer { height: 200px; overflow-y: auto; }
    #inner { height: 100px; overflow-y: scroll; }
    .tall { height: 300px; }
  )");
    Element* outer = f.add("div", "outer");
    Element* inner = f.add("div", "inner", outer);
    f.add("div", "", inner)->set_attribute("class", "tall");
    f.add("div", "", outer)->set_attribute("class", "tall");
    f.context->set_density_independent_pixel_ratio(0.5f);
    f.update();
    f.move(20, 20);
    f.context->process_mouse_wheel({0, 1}, 0);
    EXPECT_FLOAT_EQ(inner->scroll_top(), Context::kWheelScrollStep * 0.5f);
    EXPECT_FLOAT_EQ(outer->scroll_top(), 0.0f);
    for (int i = 0; i < 10; ++i) f.context->process_mouse_wheel({0, 1}, 0);
    EXPECT_FLOAT_EQ(inner->scroll_top(), 200.0f);  // at its end ...
    EXPECT_GT(outer->scroll_top(), 0.0f);          // ... so the outer one took the rest
    // A listener that stops the wheel event keeps everything in place.
    struct Stop : EventListener {
        void process_event(Event& e) override { e.stop_propagation(); }
    } stop;
    outer->add_event_listener("mousescroll", &stop);
    float before = outer->scroll_top();
    f.context->process_mouse_wheel({0, -1}, 0);
    EXPECT_FLOAT_EQ(outer->scroll_top(), before);
}

TEST(Events, HitTestingSkipsPointerEventsNoneAndFollowsTransforms) {
    Fixture f(std::string(kBoxes) + R"(
    #cover { position: absolute; left: 0; top: 0; width: 300px; height: 300px; pointer-events: none; }
    #big { position: absolute; left: 600px; top: 100px; width: 20px; height: 20px; transform: scale(4); }
  )");
    Element* outer = f.add("div", "outer");
    f.add("div", "cover");
    Element* big = f.add("div", "big");
    f.update();
    EXPECT_EQ(f.context->element_at_point({10, 10}), outer);
    EXPECT_EQ(f.context->element_at_point({575, 80}), big);  // inside the scaled box only
    EXPECT_EQ(f.context->element_at_point({700, 500}), f.doc);
    f.doc->hide();
    EXPECT_EQ(f.context->element_at_point({10, 10}), nullptr);
}

// A document hidden under the pointer (a page that a modal opened by a click replaces) tells its hovered
// and focused elements that they are no longer: shown again later, it has no stale hover or focus. A
// document hidden while another holds the hover and the focus leaves them be.
TEST(Events, HidingADocumentEndsTheHoverAndTheFocusOfItsElements) {
    Fixture f(std::string(kBoxes) + "#a, #b { focus: auto; }");
    Element* outer = f.add("div", "outer");
    Element* mid = f.add("div", "mid", outer);
    Element* a = f.add("div", "a");
    ElementDocument* other = f.context->create_document();
    other->set_style_sheet(f.doc->style_sheet());
    Element* b = other->append_child(other->create_element("div"));
    b->set_id("b");
    f.update();
    std::vector<std::string> log;
    EventLog listener(&log);
    for (Element* e : {outer, mid, a, b}) {
        e->add_event_listener("mouseout", &listener);
        e->add_event_listener("blur", &listener);
    }
    f.move(50, 50);
    ASSERT_TRUE(mid->is_pseudo_class_set("hover"));
    ASSERT_TRUE(a->focus());

    f.doc->hide();
    EXPECT_EQ(log, (std::vector<std::string>{"mouseout:target:mid", "mouseout:bubble:outer", "mouseout:target:outer",
                                             "blur:target:a"}));
    EXPECT_FALSE(mid->is_pseudo_class_set("hover"));
    EXPECT_FALSE(outer->is_pseudo_class_set("hover"));
    EXPECT_FALSE(a->is_pseudo_class_set("focus"));
    EXPECT_EQ(f.context->hover_element(), nullptr);
    EXPECT_EQ(f.context->focus_element(), nullptr);

    f.doc->show();
    f.update();
    f.move(410, 10);
    EXPECT_TRUE(a->is_pseudo_class_set("hover"));
    EXPECT_FALSE(mid->is_pseudo_class_set("hover")) << "only what the pointer is over now";

    other->show();
    f.update();
    f.move(510, 10);
    ASSERT_TRUE(b->is_pseudo_class_set("hover"));
    ASSERT_TRUE(b->focus());
    log.clear();
    f.doc->hide();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(b->is_pseudo_class_set("hover"));
    EXPECT_EQ(f.context->focus_element(), b);
}

// The engine going while the pointer is over its last document: each document is forgotten before it is
// destroyed, so the removal of the next one's elements reads nothing freed (AddressSanitizer sees it).
TEST(Events, TheContextGoesWithThePointerOverItsLastDocument) {
    auto f = std::make_unique<Fixture>(kBoxes);
    f->add("div", "outer");
    ElementDocument* other = f->context->create_document();
    other->set_style_sheet(f->doc->style_sheet());
    other->append_child(other->create_element("div"))->set_id("a");
    other->show();
    f->update();
    f->move(410, 10);
    ASSERT_EQ(f->context->hover_element(), other->get_element_by_id("a"));
    f.reset();
}

TEST(Events, KeysGoToTheFocusedElementAndFollowNavIds) {
    Fixture f(R"(
    button { display: block; height: 20px; focus: auto; }
    #one { nav-down: "#two"; }
  )");
    Element* one = f.add("button", "one");
    Element* two = f.add("button", "two");
    std::vector<std::string> log;
    EventLog listener(&log);
    one->add_event_listener("keydown", &listener);
    two->add_event_listener("focus", &listener);
    one->add_event_listener("blur", &listener);
    f.update();
    ASSERT_TRUE(one->focus());
    EXPECT_TRUE(f.context->process_key_down(KI_DOWN, 0) == false);
    EXPECT_EQ(f.context->focus_element(), two);
    EXPECT_EQ(log, (std::vector<std::string>{"keydown:target:one", "blur:target:one", "focus:target:two"}));
    // A click on an element that takes no focus moves it to the document.
    f.click_at(700, 500);
    EXPECT_EQ(f.context->focus_element(), f.doc);
}

TEST(Events, ReturnAndKeypadEnterPressTheFocusedElement) {
    Fixture f("button, input { display: block; width: 100px; height: 20px; focus: auto; }");
    Element* box = f.add("div", "box");
    Element* button = f.add("button", "press", box);
    Element* field = f.add("input", "field");
    std::vector<std::string> log;
    EventLog listener(&log);
    box->add_event_listener("keydown", &listener);
    f.doc->add_event_listener("click", &listener);  // every click in the document bubbles or lands here
    f.update();
    ASSERT_TRUE(button->focus());
    for (KeyIdentifier key : {KI_RETURN, KI_NUMPADENTER}) {
        log.clear();
        EXPECT_TRUE(f.context->process_key_down(key, 0)) << "no handler stopped the key itself";
        EXPECT_EQ(log, (std::vector<std::string>{"keydown:bubble:box", "click:bubble:"})) << key;
    }
    // Other keys press nothing, and a handler that stops the key keeps the element from being pressed.
    log.clear();
    f.context->process_key_down(KI_SPACE, 0);
    listener.stop_at = "keydown:bubble:box";
    EXPECT_FALSE(f.context->process_key_down(KI_RETURN, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"keydown:bubble:box", "keydown:bubble:box"}));
    // Neither the document nor a text field is pressed by the key.
    log.clear();
    button->blur();
    ASSERT_EQ(f.context->focus_element(), f.doc);
    EXPECT_TRUE(f.context->process_key_down(KI_RETURN, 0));
    ASSERT_TRUE(field->focus());
    f.context->process_key_down(KI_RETURN, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(f.context->focus_element(), field);
}

TEST(Controls, SelectOpensAndReportsTheChosenValue) {
    Fixture f(R"(
    select { display: block; width: 200px; height: 30px; position: relative; }
    option { height: 20px; }
  )");
    Element* sel = f.add("select", "s");
    for (auto [value, text] : {std::pair{"0", "Low"}, {"1", "High"}}) {
        Element* o = sel->append_child(f.doc->create_element("option"));
        o->set_attribute("value", value);
        o->set_inner_rml(text);
    }
    sel->set_attribute("value", "1");
    Element* value_part = nullptr;
    for (int i = 0; i < sel->num_children(true); ++i)
        if (sel->child(i)->tag_name() == "selectvalue") value_part = sel->child(i);
    ASSERT_NE(value_part, nullptr);
    EXPECT_EQ(value_part->inner_text(), "High");
    struct Change : EventListener {
        std::vector<std::string> values;
        void process_event(Event& e) override { values.push_back(e.get_parameter<std::string>("value", "?")); }
    } change;
    sel->add_event_listener("change", &change);
    f.update();
    f.click_at(100, 15);
    EXPECT_TRUE(value_part->is_pseudo_class_set("checked"));
    EXPECT_EQ(f.context->focus_element(), sel);
    // The list opens below the select: Low at 30..50, High at 50..70.
    f.click_at(100, 40);
    EXPECT_EQ(change.values, (std::vector<std::string>{"0"}));
    EXPECT_EQ(sel->get_attribute("value"), "0");
    EXPECT_EQ(value_part->inner_text(), "Low");
    EXPECT_FALSE(value_part->is_pseudo_class_set("checked"));
    // Keyboard: open, move down, choose.
    f.context->process_key_down(KI_RETURN, 0);
    f.context->process_key_down(KI_DOWN, 0);
    f.context->process_key_down(KI_RETURN, 0);
    EXPECT_EQ(change.values, (std::vector<std::string>{"0", "1"}));
    // Choosing the value it already has sends nothing; a click outside closes the list.
    f.click_at(100, 15);
    f.click_at(700, 500);
    EXPECT_FALSE(value_part->is_pseudo_class_set("checked"));
    EXPECT_EQ(change.values.size(), 2u);
}

TEST(Controls, PasswordInputSendsChangesAndDrawsMasked) {
    Fixture f("input { display: block; width: 200px; font-size: 20px; color: white; }");
    Element* in = f.add("input", "pw");
    in->set_attribute("type", "password");
    struct Change : EventListener {
        std::vector<std::string> values;
        void process_event(Event& e) override { values.push_back(e.get_parameter<std::string>("value", "?")); }
    } change;
    in->add_event_listener("change", &change);
    f.update();
    f.click_at(10, 5);
    ASSERT_EQ(f.context->focus_element(), in);
    f.context->process_text_input("ab");
    f.context->process_text_input("c");
    f.context->process_key_down(KI_LEFT, 0);
    f.context->process_key_down(KI_BACK, 0);
    f.context->process_key_down(KI_END, 0);
    f.context->process_key_down(KI_A, KM_CTRL);
    f.context->process_key_down(KI_C, KM_CTRL);  // a password is never copied
    EXPECT_EQ(change.values, (std::vector<std::string>{"ab", "abc", "ac"}));
    EXPECT_EQ(in->get_attribute("value"), "ac");
    EXPECT_TRUE(f.system.clipboard.empty());
    // Drawn as two asterisks.
    f.render.calls.clear();
    f.context->render();
    FontInstance* font = f.core->fonts().get_instance("", 0, 400, 20.0f);
    const GlyphInfo& star = font->glyph('*');
    int star_quads = 0, other_quads = 0;
    for (const auto& call : f.render.calls) {
        if (call.texture == 0) continue;
        for (size_t q = 0; q + 3 < call.vertices.size(); q += 4) {
            if (call.vertices[q].tex_coord.x == star.u0 && call.vertices[q].tex_coord.y == star.v0)
                ++star_quads;
            else
                ++other_quads;
        }
    }
    EXPECT_EQ(star_quads, 2);
    EXPECT_EQ(other_quads, 0);
    // Setting the value from outside replaces the text without a change event.
    in->set_attribute("value", "xyz");
    EXPECT_EQ(change.values.size(), 3u);
}

TEST(Controls, TextInputEditsWithCaretAndClipboard) {
    Fixture f("input { display: block; width: 200px; font-size: 20px; }");
    Element* in = f.add("input", "t");
    f.update();
    ASSERT_TRUE(in->focus());
    f.context->process_text_input("hello");
    f.context->process_key_down(KI_HOME, 0);
    f.context->process_key_down(KI_RIGHT, KM_SHIFT);
    f.context->process_key_down(KI_RIGHT, KM_SHIFT);
    f.context->process_key_down(KI_X, KM_CTRL);
    EXPECT_EQ(f.system.clipboard, "he");
    EXPECT_EQ(in->get_attribute("value"), "llo");
    f.context->process_key_down(KI_END, 0);
    f.context->process_key_down(KI_V, KM_CTRL);
    EXPECT_EQ(in->get_attribute("value"), "llohe");
    f.context->process_key_down(KI_DELETE, 0);  // nothing after the caret
    EXPECT_EQ(in->get_attribute("value"), "llohe");
    // Keys the input does not use keep travelling.
    EXPECT_TRUE(f.context->process_key_down(KI_DOWN, 0));
    EXPECT_FALSE(f.context->process_key_down(KI_LEFT, 0));
}

TEST(Controls, DisabledInputTakesNoFocusTextOrEvents) {
    // Two inputs stacked 30 px apart; #on points its down navigation at #off.
    struct Case {
        const char* name;
        void (*reach)(Fixture& f);  // tries to put the keyboard into #off
    };
    const Case cases[] = {
        {"clicked", [](Fixture& f) { f.click_at(10, 45); }},
        {"focused from code", [](Fixture& f) { EXPECT_FALSE(f.byid("off")->focus()); }},
        {"navigated to",
         [](Fixture& f) {
             ASSERT_TRUE(f.byid("on")->focus());
             f.context->process_key_down(KI_DOWN, 0);
         }},
        {"disabled while focused",
         [](Fixture& f) {
             f.byid("off")->remove_attribute("disabled");
             ASSERT_TRUE(f.byid("off")->focus());
             f.byid("off")->set_attribute("disabled", "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(R"(
        input { display: block; width: 200px; height: 30px; font-size: 20px; }
        #on { nav-down: #off; }
      )");
        f.add("input", "on");
        Element* off = f.add("input", "off");
        off->set_attribute("value", "keep");
        off->set_attribute("disabled", "");
        std::vector<std::string> seen;
        EventLog log(&seen);
        for (const char* type : {"focus", "change"}) off->add_event_listener(type, &log);
        f.update();
        c.reach(f);
        EXPECT_NE(f.context->focus_element(), off);
        EXPECT_FALSE(off->is_pseudo_class_set("focus"));
        f.context->process_text_input("ab");
        f.context->process_key_down(KI_BACK, 0);
        // Sent to it directly, text and keys still change nothing.
        Dictionary text;
        text["text"] = std::string("zz");
        off->dispatch_event("textinput", text);
        Dictionary back;
        back["key_identifier"] = static_cast<int>(KI_BACK);
        off->dispatch_event("keydown", back);
        EXPECT_EQ(off->get_attribute("value"), "keep");
        std::vector<std::string> expected;
        if (std::string(c.name) == "disabled while focused") expected = {"focus:target:off"};  // before disabling
        EXPECT_EQ(seen, expected);
        for (const char* type : {"focus", "change"}) off->remove_event_listener(type, &log);
    }
}

TEST(Paint, OverflowContainerSetsAScissorAroundItsChildren) {
    Fixture f(R"(
    #clip { position: absolute; left: 10px; top: 20px; width: 100px; height: 50px; overflow: hidden; border-width: 3px; }
    #child { width: 300px; height: 300px; background-color: red; }
    #free { position: absolute; left: 300px; top: 300px; width: 10px; height: 10px; background-color: blue; }
  )");
    Element* clip = f.add("div", "clip");
    f.add("div", "child", clip);
    f.add("div", "free");
    f.context->render();
    int clipped = 0, unclipped = 0;
    for (const auto& call : f.render.calls) {
        if (call.vertices.empty()) continue;
        Colourb c = call.vertices[0].colour;
        if (c == Colourb{255, 0, 0, 255}) {
            ++clipped;
            EXPECT_TRUE(call.scissor_enabled);
            EXPECT_EQ(std::vector<int>(call.scissor, call.scissor + 4), (std::vector<int>{13, 23, 100, 50}));
        }
        if (c == Colourb{0, 0, 255, 255}) {
            ++unclipped;
            EXPECT_FALSE(call.scissor_enabled);
        }
    }
    EXPECT_EQ(clipped, 1);
    EXPECT_EQ(unclipped, 1);
}

TEST(Paint, OpacityRoundedBordersAndImages) {
    Fixture f(R"(
    #box { position: absolute; left: 0; top: 0; width: 100px; height: 40px; border-radius: 10px;
           border-width: 2px; border-color: #ffffff; background-color: #102030; opacity: 0.5; }
    #img { position: absolute; left: 200px; top: 0; image-color: #ff0000; }
  )");
    f.add("div", "box");
    f.render.add_image("pic.png", {16, 8}, {255, 255, 255, 255});
    Element* img = f.add("img", "img");
    img->set_attribute("src", "pic.png");
    f.context->set_density_independent_pixel_ratio(2.0f);
    f.context->render();
    EXPECT_NEAR(f.rect(img).width, 32.0f, 0.01f);
    EXPECT_NEAR(f.rect(img).height, 16.0f, 0.01f);
    bool saw_bg = false, saw_border = false, saw_img = false;
    for (const auto& call : f.render.calls)
        for (const Vertex& v : call.vertices) {
            if (v.colour == Colourb{0x10, 0x20, 0x30, 128}) saw_bg = true;
            if (v.colour == Colourb{255, 255, 255, 128}) saw_border = true;
            if (v.colour == Colourb{255, 0, 0, 255} && call.texture != 0) saw_img = true;
        }
    EXPECT_TRUE(saw_bg);
    EXPECT_TRUE(saw_border);
    EXPECT_TRUE(saw_img);
}

// An underline of 1.1 dp is 0.73 pixels in a 720-pixel window (a ratio of 2/3): wherever a row places
// it, it covers a pixel's sampling point. A border of no width stays undrawn, a wider one keeps its width.
TEST(Paint, ABorderThinnerThanAPixelCoversOneRowWhereverItFalls) {
    struct Case {
        const char* top;
        const char* width;
        int rows;
    };
    const Case cases[] = {{"0.6px", "1.1dp", 1}, {"0.7px", "1.1dp", 1}, {"0.3px", "1.1dp", 1},
                          {"0.6px", "0.2px", 1}, {"0.6px", "0px", 0},   {"0.6px", "2px", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " " + c.width);
        Fixture f(std::string("#row { position: absolute; left: 0; top: ") + c.top +
                  "; width: 40px; height: 10px; border-color: #ffffff; border-bottom-width: " + c.width + "; }");
        f.context->set_density_independent_pixel_ratio(2.0f / 3.0f);
        f.add("div", "row");
        f.context->render();
        const std::vector<uint8_t> picture = testing::rasterise(f.render, 64, 32, {0, 0, 0, 255});
        int rows = 0;
        for (int y = 0; y < 32; ++y)
            if (picture[static_cast<size_t>((y * 64 + 20) * 4)] != 0) ++rows;
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace
}  // namespace uiengine

namespace uiengine {
namespace {

TEST(Events, HandlersMayDestroyTheElementsTheyReceiveEventsOn) {
    testing::Fixture f(kBoxes);
    Element* a = f.add("div", "a");
    f.add("div", "", a)->set_property("height", "10px");
    struct Destroyer : EventListener {
        testing::Fixture* fixture;
        std::string type;
        void process_event(Event& e) override {
            if (e.type() != type) return;
            Element* target = e.current_element();
            if (target->parent_node()) target->parent_node()->remove_child(target);
        }
    };
    for (const char* type : {"mouseover", "mousedown", "click"}) {
        Element* victim = f.add("div", "a");
        Destroyer d;
        d.fixture = &f;
        d.type = type;
        victim->add_event_listener(type, &d);
        f.update();
        f.move(700, 500);
        f.click_at(410, 10);
        EXPECT_EQ(f.doc->get_element_by_id("a") != victim, true) << type;
        f.update();
    }
    // An element removed while it had the focus leaves the context without one.
    Element* focusable = f.add("div", "b");
    focusable->set_property("focus", "auto");
    f.update();
    ASSERT_TRUE(focusable->focus());
    f.doc->remove_child(focusable);
    EXPECT_EQ(f.context->focus_element(), nullptr);
    EXPECT_TRUE(f.context->process_key_down(KI_A, 0));
}

TEST(Images, MissingVectorImageTakesNoRoomAndDrawsNothing) {
    testing::Fixture f("svg { display: block; }");
    Element* svg = f.add("svg", "s");
    svg->set_attribute("src", "/nonexistent/icon.svg");
    f.context->render();
    EXPECT_FLOAT_EQ(f.rect(svg).height, 0.0f);
    for (const auto& call : f.render.calls) EXPECT_EQ(call.texture == 0 || f.render.textures.count(call.texture), true);
}

}  // namespace
}  // namespace uiengine
