// Test fixture: a UI started on a recording render interface and a test system interface, with the
// primary font from the test assets folder, a stepped UI clock and a recorder for message boxes.
#pragma once

#include <string>
#include <uiengine_testing.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/document.hpp"
#include "core/element.hpp"
#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"

namespace kilnui::testing {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts and stops the UI on the recording render interface; a fixture drawing through a real one
    // starts it there.
    virtual void start_ui();
    virtual void stop_ui();
    // One UI frame at this framebuffer size.
    virtual void frame(int width = 1920, int height = 1080);
    // A context opened on this thread, its document shown.
    ContextId make_shown_context();

    uiengine::testing::RecordingRenderInterface render_;
    uiengine::testing::TestSystemInterface* system_ = nullptr;
    std::vector<std::string> boxes_;
    double clock_ = 0.0;
};

// The label of the widget set in miniature: an element that takes text.
class TextElement : public Element {
public:
    TextElement(ResourceId id, Element* parent, uint32_t events_enabled = 0)
        : Element(id, parent, events_enabled, "div", true) {}
    std::string_view get_type_name() override { return "Label"; }
};

// An element that records the events it receives.
class RecordingElement : public Element {
public:
    RecordingElement(ResourceId id, Element* parent, uint32_t events_enabled = 0, std::string tag = "div")
        : Element(id, parent, events_enabled, std::move(tag)) {}
    void process_event(const Event& event) override { events.push_back(event); }
    bool intercept_event(uiengine::Event&) override {
        ++intercepts;
        return intercept_result;
    }
    std::vector<Event> events;
    int intercepts = 0;
    bool intercept_result = false;
};

}  // namespace kilnui::testing
