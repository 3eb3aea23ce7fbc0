// A context: a set of documents on one surface, with its input state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "uiengine/document.h"
#include "uiengine/input.h"
#include "uiengine/types.h"

namespace uiengine {

class Core;
class Debugger;
class RenderInterface;
struct PaintList;

class Context {
public:
    Context(Core* core, std::string name, Vector2i dimensions);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Core* core() const { return core_; }
    const std::string& name() const { return name_; }

    // ---- Documents, bottom to top in the order they are drawn
    ElementDocument* create_document(const std::string& tag = "body");
    void unload_document(ElementDocument* document);
    int num_documents() const { return static_cast<int>(documents_.size()); }
    ElementDocument* document(int index) const { return documents_[static_cast<size_t>(index)].get(); }
    void pull_to_front(ElementDocument* document);
    void push_to_back(ElementDocument* document);

    // ---- Surface
    void set_dimensions(Vector2i dimensions);
    Vector2i dimensions() const { return dimensions_; }
    // Pixels per dp; the UI is laid out in dp for a 1080-pixel-high surface (height / 1080).
    void set_density_independent_pixel_ratio(float ratio);
    float density_independent_pixel_ratio() const { return dp_ratio_; }

    // ---- Frame
    // Brings style and layout up to date and advances smooth scrolling.
    void update();
    // Draws every shown document (update first), then the debug overlay when it is shown.
    void render();

    // ---- Input. Each returns true when the event was not consumed by the UI: for keys and text,
    // when no element stopped the event; for the mouse, when the pointer is over no element but a
    // document's body.
    bool process_mouse_move(int x, int y, int modifiers);
    bool process_mouse_button_down(int button_index, int modifiers);
    bool process_mouse_button_up(int button_index, int modifiers);
    // Positive y scrolls down (content moves up).
    bool process_mouse_wheel(Vector2f delta, int modifiers);
    void process_mouse_leave();
    bool process_key_down(KeyIdentifier key, int modifiers);
    bool process_key_up(KeyIdentifier key, int modifiers);
    bool process_text_input(const std::string& utf8);

    // ---- State
    Element* focus_element() const { return focus_; }
    Element* hover_element() const { return hover_; }
    Vector2f mouse_position() const { return mouse_; }
    // The topmost element under a point, skipping elements with pointer-events none; null when no
    // shown document covers it.
    Element* element_at_point(Vector2f point) const;
    Debugger& debugger() { return *debugger_; }

    // Pixels per wheel step (before the dp ratio).
    static constexpr float kWheelScrollStep = 60.0f;

private:
    friend class Element;
    friend class ElementDocument;
    friend class ElementSelect;
    friend class Debugger;
    friend void paint_context(Context* context, RenderInterface* render);

    bool set_focus(Element* element);
    void update_hover(Element* new_hover, int modifiers);
    void element_removed(Element* element);
    void document_hidden(ElementDocument* document);
    void update_cursor();
    Dictionary mouse_parameters(int button, int modifiers) const;
    bool scroll_by_wheel(Element* start, Vector2f delta);
    void close_open_selects(Element* except);

    Core* core_;
    std::string name_;
    Vector2i dimensions_;
    float dp_ratio_ = 1.0f;
    std::vector<std::unique_ptr<ElementDocument>> documents_;

    Vector2f mouse_;
    bool mouse_inside_ = false;
    Element* focus_ = nullptr;
    Element* hover_ = nullptr;
    std::vector<Element*> hover_chain_;
    std::vector<Element*> active_chain_;
    Element* press_target_ = nullptr;
    Element* drag_candidate_ = nullptr;
    Element* drag_ = nullptr;
    bool drag_started_ = false;
    Element* open_select_ = nullptr;     // a select whose list of options is open
    Element* scrollbar_drag_ = nullptr;  // the slider bar being dragged
    float scrollbar_drag_offset_ = 0.0f;
    std::string cursor_;
    double last_update_time_ = -1.0;
    std::unique_ptr<Debugger> debugger_;
    // The paint lists of the last frame and the last hit test, kept for their storage.
    std::unique_ptr<PaintList> paint_list_;
    mutable std::unique_ptr<PaintList> hit_test_list_;
};

}  // namespace uiengine
