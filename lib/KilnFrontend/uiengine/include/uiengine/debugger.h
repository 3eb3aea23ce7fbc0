// A debug overlay that outlines every box of the shown documents and names the hovered element.
#pragma once

#include <string>

namespace uiengine {

class Context;
class Element;

class Debugger {
public:
    explicit Debugger(Context* context) : context_(context) {}
    void set_visible(bool visible) { visible_ = visible; }
    bool is_visible() const { return visible_; }
    void toggle() { visible_ = !visible_; }
    // Draws the overlay through the core's render interface (the context's render calls it).
    void render();
    // The name the overlay shows for an element: tag, #id and .classes.
    static std::string describe(const Element* element);

private:
    Context* context_;
    bool visible_ = false;
};

}  // namespace uiengine
