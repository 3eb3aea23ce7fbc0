// Document: the root element of every UI context. It fills the screen, is the outermost navigation
// container and turns arrow keys into focus moves across the containers that widgets declare; it
// remembers the last focused element and the last focus target under the mouse.
//
// Callers: the UI context (creation, update pass, forgetting destroyed elements), the element event
// bridge (key presses, focus and hover notes), the UI runtime (focus after hide and mode changes).
// Threads: only the thread that has the document's context open. Failures: a move that cannot be made
// leaves the focus where it is; a broken candidate list is logged and the key passed on.
#pragma once

#include <uiengine/document.h>

#include "core/element.hpp"

namespace kilnui {

class Document : public Element {
public:
    Document(ResourceId id, uiengine::ElementDocument* document);

    bool intercept_event(uiengine::Event& event) override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Document"; }

    void request_focus_refresh();
    void note_hover(Element* element);
    // The pointer left the window: nothing it crossed is where the user looks.
    void forget_hover() { last_hovered_ = nullptr; }
    void forget_element(Element* element);
    Element* get_last_focused() const { return last_focused_; }
    Element* get_last_hovered() const { return last_hovered_; }

private:
    Element* last_focused_ = nullptr;
    Element* last_hovered_ = nullptr;
    bool focus_refresh_pending_ = false;
};

// Tab-order walks over engine elements: a focus stop is visible with focus and tab-index auto.
uiengine::Element* find_focusable_in_subtree(uiengine::Element* element, bool forward);
uiengine::Element* find_next_focusable(uiengine::Element* current, bool forward);

}  // namespace kilnui
