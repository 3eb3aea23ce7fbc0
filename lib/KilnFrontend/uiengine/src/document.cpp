/*
 * The root of an element tree, which keeps the style and layout dirty flags for all elements in
 * it. Elements raise the flags when they change, and their getters call update_style or
 * update_layout, so many changes cost one pass. Layout depends on styles, so update_layout runs
 * the style pass first, and that pass may itself raise the layout flag.
 */
#include "uiengine/document.h"

#include "layout.h"
#include "style.h"
#include "uiengine/context.h"
#include "uiengine/core.h"

namespace uiengine {

ElementDocument::ElementDocument(Context* context, std::string tag) : Element(std::move(tag)), context_(context) {
    owner_document_ = this;
}

ElementDocument::~ElementDocument() {
    // Destroy the tree while the document is still whole: children report their removal to the context.
    while (!children_.empty()) {
        ElementPtr c = std::move(children_.back());
        children_.pop_back();
        c.reset();
    }
    // The Element destructor runs next and asks for the context through this pointer. Null stops
    // it from reading context_, which is already destroyed by then.
    owner_document_ = nullptr;
}

ElementPtr ElementDocument::create_element(const std::string& tag) {
    ElementPtr e = context_ ? context_->core()->instance_element(tag) : std::make_unique<Element>(tag);
    // Set before the element is attached, so that a style attribute given to a detached element
    // can already reach the core's specification.
    e->set_owner_document_recursive(this);
    return e;
}

ElementPtr ElementDocument::create_text_node(const std::string& text) {
    ElementPtr e = std::make_unique<ElementText>(text);
    e->set_owner_document_recursive(this);
    return e;
}

void ElementDocument::set_style_sheet(std::shared_ptr<const StyleSheet> sheet) {
    sheet_ = std::move(sheet);
    mark_style_dirty();
}

void ElementDocument::show() {
    if (shown_) return;
    // Raised before the event, so a listener that calls show() again returns at once.
    shown_ = true;
    layout_dirty_ = true;
    dispatch_event("show", {}, false, false);
}

void ElementDocument::hide() {
    if (!shown_) return;
    shown_ = false;
    if (context_) context_->document_hidden(this);
    dispatch_event("hide", {}, false, false);
}

void ElementDocument::pull_to_front() {
    if (context_) context_->pull_to_front(this);
}

void ElementDocument::push_to_back() {
    if (context_) context_->push_to_back(this);
}

namespace {
Element* find_id(Element* e, const std::string& id) {
    // Depth first, parents before children, engine-made children included; the first match wins.
    if (e->id() == id) return e;
    for (int i = 0; i < e->num_children(true); ++i)
        if (Element* r = find_id(e->child(i), id)) return r;
    return nullptr;
}
}  // namespace

Element* ElementDocument::get_element_by_id(const std::string& id) { return find_id(this, id); }

void ElementDocument::update_style() {
    if (!style_dirty_) return;
    // Lowered before the pass, so that computed() called during it returns the present values
    // instead of starting another pass.
    style_dirty_ = false;
    Core* c = context_ ? context_->core() : nullptr;
    if (!c) return;
    StyleComputer computer(c, &c->user_agent_sheet(), sheet_.get(), context_->density_independent_pixel_ratio());
    if (computer.compute_dirty(this)) layout_dirty_ = true;
    style_dirty_ = false;
}

void ElementDocument::update_layout() {
    update_style();
    if (!layout_dirty_ || !context_) return;
    // Lowered first for the same reason: layout_box() called during layout must not start a nested
    // one.
    layout_dirty_ = false;
    Vector2i dims = context_->dimensions();
    LayoutEngine engine(context_->core(), {static_cast<float>(dims.x), static_cast<float>(dims.y)});
    engine.layout_document(this);
}

}  // namespace uiengine
