/*
 * Owns the contexts and what they share: the default style sheet, the SVG cache, the fonts and the
 * table of element instancers. Documents come here for new elements, so this is where a tag is
 * turned into a class. The render and system interfaces are held as raw pointers and the
 * destructor still uses the renderer, so the renderer must outlive the core.
 */
#include "uiengine/core.h"

#include <algorithm>

#include "controls.h"
#include "svg.h"
#include "uiengine/context.h"
#include "uiengine/render_interface.h"
#include "uiengine/system_interface.h"

namespace uiengine {

namespace {

// Defaults that every document starts from; documents' own sheets come after them and win.
constexpr const char* kUserAgentSheet = R"(
body { display: block; focus: auto; width: 100%; height: 100%; }
div, p, h1, h2, h3, h4, form, option, selectvalue, selectbox,
scrollbarvertical, scrollbarhorizontal, slidertrack, sliderbar { display: block; }
b, strong { font-weight: bold; }
em, i { font-style: italic; }
img, svg, input, select { display: inline-block; }
input, select { focus: auto; tab-index: auto; }
input { cursor: text; white-space: pre; }
selectbox { position: absolute; left: 0; right: 0; top: 100%; z-index: 1000; }
sliderarrowdec, sliderarrowinc { display: none; }
)";

}  // namespace

Core::Core(RenderInterface* render, SystemInterface* system)
    : render_(render), system_(system), svg_(std::make_unique<SvgCache>()) {
    ua_sheet_ = StyleSheet::parse(kUserAgentSheet, "uiengine defaults", spec_);
}

Core::~Core() {
    // Contexts go first because elements call back into their context while they are destroyed.
    // The textures are handed back to the renderer only after that.
    contexts_.clear();
    if (svg_) svg_->release_all(render_);
    fonts_.atlas().release_textures(render_);
}

double Core::elapsed_time() const { return system_ ? system_->elapsed_time() : 0.0; }

void Core::log(int type, const std::string& message) const {
    if (system_) system_->log_message(static_cast<SystemInterface::LogType>(type), message);
}

void Core::register_element_instancer(const std::string& tag, ElementInstancer instancer) {
    instancers_[tag] = std::move(instancer);
}

ElementPtr Core::instance_element(const std::string& tag) {
    // A registered instancer overrides the built-in class of the same tag. An empty instancer, or
    // one that returns null, falls through to the built-in choice, and unknown tags become a plain
    // Element.
    auto it = instancers_.find(tag);
    if (it != instancers_.end() && it->second) {
        ElementPtr e = it->second(tag);
        if (e) return e;
    }
    if (tag == "select") return make_select_element(tag);
    if (tag == "input") return make_input_element(tag);
    if (tag == "img") return make_image_element(tag);
    if (tag == "svg") return make_svg_element(tag);
    return std::make_unique<Element>(tag);
}

Context* Core::create_context(const std::string& name, Vector2i dimensions) {
    contexts_.push_back(std::make_unique<Context>(this, name, dimensions));
    return contexts_.back().get();
}

Context* Core::get_context(const std::string& name) const {
    // Names are not checked for duplicates on creation, so the context created first wins.
    for (const auto& c : contexts_)
        if (c->name() == name) return c.get();
    return nullptr;
}

void Core::remove_context(Context* context) {
    // Erasing the owning pointer destroys the context, so the caller's pointer dangles afterwards.
    // A pointer that is not in the list removes nothing.
    contexts_.erase(std::remove_if(contexts_.begin(), contexts_.end(),
                                   [&](const std::unique_ptr<Context>& c) { return c.get() == context; }),
                    contexts_.end());
}

}  // namespace uiengine
