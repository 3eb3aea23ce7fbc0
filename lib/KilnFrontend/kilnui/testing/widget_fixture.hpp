// Test fixture for widgets: a shown context opened on the test's thread, a stepped UI clock in
// milliseconds, the pending Updates run on demand, and readers of what a widget set on its elements.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/theme.hpp"
#include "kilnui_fixture.hpp"

namespace kilnui::testing {

class WidgetTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context_ = make_shown_context();
        context_.open();
        root_ = context_.get_root_element();
    }
    void TearDown() override {
        try_close_current_context();
        UiTest::TearDown();
    }
    template <typename T, typename... Args>
    T* make(Args&&... args) {
        return context_.create_element<T>(root_, std::forward<Args>(args)...);
    }
    void set_clock_ms(double ms) { clock_ = ms / 1000.0; }
    // Runs the Updates queued so far (each element queues its next one itself).
    void update() { context_.process_updates(); }
    // Lays the document out so that geometry reads are real (a frame needs every context closed).
    void layout() {
        context_.close();
        frame(1280, 720);
        context_.open();
    }
    static float length(Element* e, uiengine::PropertyId id) {
        auto it = e->properties().find(id);
        if (it == e->properties().end()) return -1.0f;
        return std::get<float>(it->second.value);
    }
    static uiengine::Colourb colourb(const Color& c) { return {c.r, c.g, c.b, c.a}; }
    static uiengine::Colourb theme(ThemeColor c, int alpha = -1) { return colourb(theme_color_with_alpha(c, alpha)); }
    static uiengine::Colourb background(Element* e) { return e->get_base()->computed().background_colour; }
    static uiengine::Colourb border(Element* e) { return e->get_base()->computed().border_colour[0]; }
    static uiengine::Colourb text_colour(Element* e) { return e->get_base()->computed().colour; }
    // The text an element shows once the queued texts are applied.
    std::string text_of(Element* e) {
        update();
        return e->get_base()->inner_text();
    }

    ContextId context_;
    Element* root_ = nullptr;
};

}  // namespace kilnui::testing
