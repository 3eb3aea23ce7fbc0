/*
 * Checks contexts from outside, through ContextId and the free functions around it: id values,
 * opening and closing, queued work, focus lookup and teardown. A typical test creates a context,
 * opens it, makes elements, calls process_updates by hand where a frame would, and closes the
 * context again. Small element classes queue work from inside their own Update handlers to pin
 * down what still runs in the same pass and what waits. The later part runs one case per error
 * code in a child process, because context_error ends the process, and compares exit status and
 * message box text.
 */
#include "core/ui_context.hpp"

#include <cstdio>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/platform.hpp>

#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

using testing::RecordingElement;
using testing::TextElement;

// The exact ids asserted below hold only when a test starts with empty context tables, so tests
// that count slots depend on what UiTest resets between them.
class UiContextTest : public testing::UiTest {};

// Context ids and element ids are counted separately. The first context is 1048576, which is 1 <<
// 20: slot 0, generation 1. The root wrapper takes slot 0 of the context's own table, so the first
// element gets slot 1, and 1074790401 is (1 << 30) + (1 << 20) + 1. The second context yields the
// same element id again, so a resource id says nothing about which context it belongs to.
TEST_F(UiContextTest, FirstContextAndFirstElementIds) {
    ContextId c = create_context();
    EXPECT_EQ(c.slot_id, 1048576u);
    c.open();
    auto* label = c.create_element<TextElement>(nullptr);
    EXPECT_EQ(label->get_resource_id().value, 1074790401u);
    EXPECT_EQ(label->get_id(), "Label-1074790401");
    EXPECT_EQ(label->get_base()->get_attribute("id"), "Label-1074790401");
    EXPECT_EQ(c.get_root_element()->get_resource_id().value, 1048576u) << "the root resource";
    EXPECT_EQ(c.get_root_element()->get_id(), "") << "the root wrapper has no id";
    c.close();
    ContextId fresh = create_context();
    fresh.open();
    EXPECT_EQ(fresh.create_element<Element>(nullptr)->get_id(), "Element-1074790401");
    fresh.close();
}

// try_close_current_context returns null here, which shows that create_context leaves nothing open
// on the thread. get_document is answered for a closed context too; it needs a live id, not an
// open one.
TEST_F(UiContextTest, NewContextIsClosedAndHidden) {
    ContextId c = create_context();
    EXPECT_EQ(try_close_current_context(), ContextId::null());
    EXPECT_FALSE(c.get_document()->is_shown());
    EXPECT_EQ(get_context_from_document(c.get_document()), c);
    EXPECT_EQ(get_context_from_document(nullptr), ContextId::null());
}

// The return value tells the caller whether it has to close: true means this call opened the
// context, false that it was open before. The single close at the end therefore matches the first
// call.
TEST_F(UiContextTest, OpenIfNotAlreadyLeavesAnOpenContextOpen) {
    ContextId c = create_context();
    EXPECT_TRUE(c.open_if_not_already());
    EXPECT_FALSE(c.open_if_not_already());
    EXPECT_EQ(get_current_context(), c);
    c.close();
}

// Freed slots wait in a queue before they are handed out again, which keeps stale ids from meeting
// a new element soon. The 66 elements take slots 1 to 66. After 64 are destroyed the next element
// still gets a new slot, 67; the 65th destruction lets the slot freed first, that of elements[0],
// come back with generation 2.
TEST_F(UiContextTest, ReuseAfter65DestroyedElements) {
    ContextId c = create_context();
    c.open();
    std::vector<RecordingElement*> elements;
    for (int i = 0; i < 66; ++i) elements.push_back(c.create_element<RecordingElement>(nullptr));
    const ResourceId first = elements[0]->get_resource_id();
    for (int i = 0; i < 64; ++i) c.destroy_resource(elements[static_cast<size_t>(i)]);
    auto* fresh = c.create_element<RecordingElement>(nullptr);
    EXPECT_EQ(id_bits::slot_of(fresh->get_resource_id().value), 67u) << "64 freed ids do not come back yet";
    c.destroy_resource(elements[64]);
    auto* reused = c.create_element<RecordingElement>(nullptr);
    EXPECT_EQ(id_bits::slot_of(reused->get_resource_id().value), id_bits::slot_of(first.value));
    EXPECT_EQ(id_bits::generation_of(reused->get_resource_id().value), 2u);
    EXPECT_TRUE(reused->get_resource_id().is_element());
    c.close();
}

// Creation already queues an update, and the two explicit calls add nothing to it: the first pass
// delivers one event. The second pass delivers none, so an element that wants more updates has to
// queue again.
TEST_F(UiContextTest, EveryElementGetsOneUpdateAtTheNextPass) {
    ContextId c = create_context();
    c.open();
    auto* e = c.create_element<RecordingElement>(nullptr);
    e->queue_update();
    e->queue_update();
    EXPECT_TRUE(e->events.empty());
    c.process_updates();
    ASSERT_EQ(e->events.size(), 1u);
    EXPECT_EQ(e->events[0].type, EventType::Update);
    c.process_updates();
    EXPECT_EQ(e->events.size(), 1u);
    c.close();
}

// Queues its next update from inside its Update handler, as a pulsing widget does.
class Pulser : public RecordingElement {
public:
    using RecordingElement::RecordingElement;
    // The base class records the event first, so the test can count passes. The two calls
    // afterwards check that duplicates also merge while a pass is running.
    void process_event(const Event& event) override {
        RecordingElement::process_event(event);
        queue_update();
        queue_update();
    }
};

// An update queued during a pass goes to the next one. If it ran in the same pass, process_updates
// would never return for such an element. The event count therefore equals the pass number: 1, 2,
// 3.
TEST_F(UiContextTest, AnElementQueuingItselfInItsUpdateRunsOncePerPass) {
    ContextId c = create_context();
    c.open();
    auto* e = c.create_element<Pulser>(nullptr);
    for (size_t pass = 1; pass <= 3; ++pass) {
        c.process_updates();
        EXPECT_EQ(e->events.size(), pass) << "pass " << pass;
    }
    c.close();
}

// Creates a child and queues a text from inside its Update handler.
class Spawner : public Element {
public:
    Spawner(ResourceId id, Element* parent, TextElement* label) : Element(id, parent), label_(label) {}
    // The check on child limits the spawning to the first Update. get_current_context is valid
    // here because process_updates runs with its context open.
    void process_event(const Event& event) override {
        if (event.type != EventType::Update || child) return;
        child = get_current_context().create_element<RecordingElement>(this);
        label_->set_text("from the handler");
    }
    RecordingElement* child = nullptr;

private:
    // Not owned: the context owns the label, and the test creates it before the spawner.
    TextElement* label_;
};

// Updates and texts follow different rules within a pass. The child's creation update waits for
// the second pass, while the text set by the same handler is already in the engine element when
// the first pass returns.
TEST_F(UiContextTest, WorkQueuedByUpdateHandlers) {
    ContextId c = create_context();
    c.open();
    auto* label = c.create_element<TextElement>(nullptr);
    auto* spawner = c.create_element<Spawner>(nullptr, label);
    c.process_updates();
    ASSERT_NE(spawner->child, nullptr);
    EXPECT_TRUE(spawner->child->events.empty()) << "an element made during the pass waits for the next";
    EXPECT_EQ(label->get_base()->inner_text(), "from the handler") << "a text queued during the pass applies in it";
    c.process_updates();
    EXPECT_EQ(spawner->child->events.size(), 1u);
    c.close();
}

// At the time of destruction the queues still hold the creation updates of both elements and the
// label's text, so the pass has to look ids up again rather than follow kept pointers.
TEST_F(UiContextTest, QueuedWorkOfDestroyedElementsIsSkipped) {
    ContextId c = create_context();
    c.open();
    auto* label = c.create_element<TextElement>(nullptr);
    auto* other = c.create_element<RecordingElement>(nullptr);
    label->set_text("never");
    c.destroy_resource(label);
    c.destroy_resource(other);
    c.process_updates();  // must not touch either
    c.close();
}

// set_text only queues, so the engine element stays empty until the pass. Both texts are then
// applied in order and the later one remains.
TEST_F(UiContextTest, TextsApplyInCallOrder) {
    ContextId c = create_context();
    c.open();
    auto* label = c.create_element<TextElement>(nullptr);
    label->set_text("first");
    label->set_text("second");
    EXPECT_EQ(label->get_base()->inner_text(), "");
    c.process_updates();
    EXPECT_EQ(label->get_base()->inner_text(), "second");
    c.close();
}

// The lookup goes from the engine's focused element to the wrapper with the same id string. The
// button is placed under the root of a shown context so that the engine can focus it, and before
// any focus the result is null.
TEST_F(UiContextTest, FocusedElementIsFoundByIdString) {
    ContextId c = make_shown_context();
    c.open();
    auto* button = c.create_element<RecordingElement>(c.get_root_element());
    button->enable_focus();
    EXPECT_EQ(c.get_focused_element(), nullptr);
    button->focus();
    EXPECT_EQ(c.get_focused_element(), button);
    // An element without an id (made from markup) matches the root wrapper, whose id is empty too.
    button->get_base()->set_inner_rml("<div id=\"\" style=\"focus: auto; tab-index: auto\">x</div>");
    uiengine::Element* plain = button->get_base()->child(0);
    plain->remove_attribute("id");
    ASSERT_TRUE(plain->focus());
    Element* found = c.get_focused_element();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get_resource_id().value, 1048576u);
    c.close();
}

// The flags may be asked of an id that names no live context and answer false, where get_document
// would end the program with code 17. The frame code relies on this when it scans the shown list.
TEST_F(UiContextTest, FlagsAreTrueForLiveContextsOnly) {
    ContextId c = create_context();
    EXPECT_TRUE(c.captures_input());
    EXPECT_TRUE(c.takes_focus());
    EXPECT_FALSE(ContextId{0x00300005}.captures_input());
    EXPECT_FALSE(ContextId{0x00300005}.takes_focus());
}

// Covers the three ways an element can hang in a context: without a parent, under such an orphan,
// and under the root. The context must be closed before the contexts are destroyed.
TEST_F(UiContextTest, DestroyingTheContextsDestroysElementsWithoutParents) {
    ContextId c = create_context();
    c.open();
    auto* orphan = c.create_element<RecordingElement>(nullptr);
    c.create_element<RecordingElement>(orphan);
    c.create_element<RecordingElement>(c.get_root_element());
    c.close();
    destroy_all_contexts();  // the sanitizer finds leaks and double frees
    EXPECT_EQ(get_context_from_document(nullptr), ContextId::null());
}

// The process may end (exit, an X error, a child of the process) while contexts still hold elements
// with children: their tables are torn down with no context open, which is nobody's error.
TEST_F(UiContextTest, TheProcessEndsQuietlyWhileContextsStillHoldElements) {
    // The threadsafe style starts the test binary anew for the child process instead of only
    // forking, so the child does not inherit locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::set_message_box_handler(
                [](platform::MessageBoxKind, const std::string&, const std::string& text) {
                    // Death tests match against stderr, so the handler turns a message box into
                    // text there. "exiting" proves that the child reached std::exit, and the
                    // absence of "box:" that teardown reported no context error.
                    std::fprintf(stderr, "box: %s\n", text.c_str());
                });
            ContextId c = create_context();
            c.open();
            auto* parent = c.create_element<RecordingElement>(c.get_root_element());
            c.create_element<TextElement>(c.create_element<RecordingElement>(parent));
            c.create_element<TextElement>(c.create_element<RecordingElement>(nullptr));
            c.close();
            std::fprintf(stderr, "exiting\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::HasSubstr("exiting"), ::testing::Not(::testing::HasSubstr("box:"))));
}

// ---- Misuse ends the program

struct ContextErrorCase {
    // Becomes part of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    uint32_t code;
    // Runs inside the child process only. Each case builds its own Scene there, so initializing
    // the table creates no context.
    std::function<void()> misuse;
};

// Combines the UI fixture with the parameter through WithParamInterface, as TestWithParam would
// bring in a second ::testing::Test base.
class ContextErrors : public testing::UiTest, public ::testing::WithParamInterface<ContextErrorCase> {};

// Two contexts; a stale element id of the first; the first open when `open_first`.
struct Scene {
    ContextId a = create_context();
    ContextId b = create_context();
    ResourceId stale;
    Element* live = nullptr;
    // Ends with no context open, so a case starts from "none open" and opens what it needs. The
    // live element is made after the stale one is destroyed and still gets a different id, since
    // freed slots do not return at once.
    Scene() {
        a.open();
        auto* gone = a.create_element<RecordingElement>(nullptr);
        stale = gone->get_resource_id();
        a.destroy_resource(gone);
        live = a.create_element<TextElement>(nullptr);
        a.close();
    }
};
// An id that no case creates, for calls that must reject an unknown context.
constexpr ContextId kBogus{0x00500007};

// One row per code, 0 to 20, in the order of ContextError. Codes 4, 12 and 13 are raised by
// calling context_error directly; the others come from a real misuse. A new code needs a row here.
const ContextErrorCase kContextErrors[] = {
    {"OpenTwice", 0,
     [] {
         Scene s;
         s.a.open();
         s.a.open();
     }},
    {"OpenInvalid", 1, [] { kBogus.open(); }},
    {"CloseNoneOpen", 2,
     [] {
         Scene s;
         s.a.close();
     }},
    {"CloseOther", 3,
     [] {
         Scene s;
         s.a.open();
         s.b.close();
     }},
    {"Code4", 4, [] { context_error(4u); }},
    {"CurrentNoneOpen", 5, [] { get_current_context(); }},
    {"CreateNoneOpen", 6,
     [] {
         Scene s;
         s.a.create_resource_id();
     }},
    {"CreateOther", 7,
     [] {
         Scene s;
         s.a.open();
         s.b.create_resource_id();
     }},
    {"UpdateNoneOpen", 8,
     [] {
         Scene s;
         s.a.queue_update(s.live->get_resource_id());
     }},
    {"UpdateStale", 9,
     [] {
         Scene s;
         s.a.open();
         // Context a is open, yet the stale id is reported as code 9, the wrong-context error.
         // Destroying a stale id has its own code, 16.
         s.a.queue_update(s.stale);
     }},
    {"TextNoneOpen", 10,
     [] {
         Scene s;
         s.a.queue_set_text(s.live, "x");
     }},
    {"TextOther", 11,
     [] {
         Scene s;
         s.a.open();
         s.b.queue_set_text(s.live, "x");
     }},
    {"Code12", 12, [] { context_error(12u); }},
    {"Code13", 13, [] { context_error(13u); }},
    {"DestroyNoneOpen", 14,
     [] {
         Scene s;
         s.a.destroy_resource(s.live->get_resource_id());
     }},
    {"DestroyOther", 15,
     [] {
         Scene s;
         s.a.open();
         s.b.destroy_resource(s.live->get_resource_id());
     }},
    {"DestroyStale", 16,
     [] {
         Scene s;
         s.a.open();
         s.a.destroy_resource(s.stale);
     }},
    {"DocumentInvalid", 17, [] { kBogus.get_document(); }},
    {"GetAutofocusInvalid", 18, [] { kBogus.get_autofocus_element(); }},
    {"SetAutofocusInvalid", 19, [] { kBogus.set_autofocus_element(nullptr); }},
    {"UpdatesNotOpen", 20,
     [] {
         Scene s;
         s.a.process_updates();
     }},
};

TEST_P(ContextErrors, EndTheProgramWithTheirMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ContextErrorCase& c = GetParam();
    // Built from the same function the program uses, so this checks that the right code is raised,
    // framed by prefix and full stop; the wording itself is pinned only in
    // AreFixedAndCodesAbove20AreUnknown.
    const std::string expected = std::string("Fatal error in mod - ") + context_error_message(c.code) + ".";
    EXPECT_EXIT(
        {
            platform::set_message_box_handler(
                [](platform::MessageBoxKind, const std::string&, const std::string& text) {
                    std::fprintf(stderr, "box: %s\n", text.c_str());
                });
            c.misuse();
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr("box: " + expected));
}

// The name function makes results readable, for example
// AllCodes/ContextErrors.EndTheProgramWithTheirMessage/OpenTwice instead of a row index.
INSTANTIATE_TEST_SUITE_P(AllCodes, ContextErrors, ::testing::ValuesIn(kContextErrors),
                         [](const ::testing::TestParamInfo<ContextErrorCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(ContextErrorMessages, AreFixedAndCodesAbove20AreUnknown) {
    EXPECT_STREQ(context_error_message(16),
                 "Attempted to destroy a UI resource that doesn't exist in the current context");
    // 21 is the first value past ContextError::Internal, so this guards the upper bound of the
    // message lookup.
    EXPECT_STREQ(context_error_message(21), "Unknown UI context error");
}

}  // namespace
}  // namespace kilnui
