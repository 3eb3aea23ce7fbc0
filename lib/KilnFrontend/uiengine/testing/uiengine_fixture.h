// A ready core, context and document for tests: recording render interface, stepping clock, the
// packaged DejaVu faces, a 800x600 surface at a dp ratio of 1.
#pragma once

#include <memory>
#include <string>

#include "uiengine/context.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine_testing.h"

namespace uiengine::testing {

struct Fixture {
    RecordingRenderInterface render;
    TestSystemInterface system;
    std::unique_ptr<Core> core;
    Context* context = nullptr;
    ElementDocument* doc = nullptr;

    explicit Fixture(const std::string& sheet = "", Vector2i size = {800, 600}) {
        core = std::make_unique<Core>(&render, &system);
        core->fonts().load_face(test_font_path("DejaVuSans.ttf"));
        core->fonts().load_face(test_font_path("DejaVuSans-Bold.ttf"));
        context = core->create_context("main", size);
        doc = context->create_document();
        set_sheet(sheet);
        doc->show();
    }
    void set_sheet(const std::string& text) {
        std::vector<std::string> errors;
        doc->set_style_sheet(StyleSheet::parse(text, "test", core->style_specification(), &errors));
    }
    // Creates an element with an id (and inner markup) under a parent (the document by default).
    Element* add(const std::string& tag, const std::string& id = "", Element* parent = nullptr,
                 const std::string& rml = "") {
        Element* e = (parent ? parent : doc)->append_child(doc->create_element(tag));
        if (!id.empty()) e->set_id(id);
        if (!rml.empty()) e->set_inner_rml(rml);
        return e;
    }
    Element* byid(const std::string& id) { return doc->get_element_by_id(id); }
    void update() { context->update(); }
    void move(float x, float y) { context->process_mouse_move(static_cast<int>(x), static_cast<int>(y), 0); }
    void press(int button = 0) { context->process_mouse_button_down(button, 0); }
    void release(int button = 0) { context->process_mouse_button_up(button, 0); }
    void click_at(float x, float y) {
        move(x, y);
        press();
        release();
    }
    Rectf rect(Element* e) {
        Vector2f o = e->absolute_offset(BoxArea::Border);
        Vector2f s = e->box_size(BoxArea::Border);
        return {o.x, o.y, s.x, s.y};
    }
};

// Records the events an element sees, as "type:phase:element id" strings.
struct EventLog : EventListener {
    std::vector<std::string>* out;
    std::string stop_at;  // "type:phase:id" at which the listener stops propagation
    explicit EventLog(std::vector<std::string>* o) : out(o) {}
    void process_event(Event& e) override {
        const char* phase = e.phase() == EventPhase::Capture  ? "capture"
                            : e.phase() == EventPhase::Target ? "target"
                                                              : "bubble";
        std::string entry = e.type() + ":" + phase + ":" + e.current_element()->id();
        out->push_back(entry);
        if (entry == stop_at) e.stop_propagation();
    }
};

}  // namespace uiengine::testing
