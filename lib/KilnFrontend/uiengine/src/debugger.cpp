/*
 * Draws an overlay for one context: thin outlines around the elements of a freshly built paint
 * list, then tinted boxes and a name label for the hovered element. Positions and sizes come from
 * the elements' geometry getters, which bring a pending layout up to date first. Without a render
 * interface nothing is drawn, and without a hovered element only the outlines are.
 */
#include "uiengine/debugger.h"

#include "layout.h"
#include "paint.h"
#include "uiengine/context.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/font.h"
#include "uiengine/render_interface.h"

namespace uiengine {

std::string Debugger::describe(const Element* e) {
    if (!e) return {};
    std::string s = e->tag_name();
    if (!e->id().empty()) s += "#" + e->id();
    const std::string* cls = e->attribute("class");
    // The added leading space gives the first class its dot too: "btn big" is appended as
    // ".btn.big".
    if (cls)
        for (char c : " " + *cls) s += c == ' ' ? '.' : c;
    // An empty class attribute or a trailing space leaves a dot at the end, which is dropped.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

void Debugger::render() {
    RenderInterface* render = context_->core()->render_interface();
    if (!render) return;
    std::vector<PaintEntry> list = build_paint_list(context_);
    PaintEntry plain;
    reset_render_state();
    // With no scissor region and no transform, the quads land at plain context coordinates.
    render->enable_scissor_region(false);
    render->set_transform(nullptr);
    PaintContext pc(context_->core(), render, plain);
    // Four strips one pixel thick, kept inside the box: for a width of 100 the right strip starts
    // at o.x + 99.
    auto outline = [&](Vector2f o, Vector2f s, Colourb c) {
        pc.draw_quad({o.x, o.y, s.x, 1}, c);
        pc.draw_quad({o.x, o.y + s.y - 1, s.x, 1}, c);
        pc.draw_quad({o.x, o.y, 1, s.y}, c);
        pc.draw_quad({o.x + s.x - 1, o.y, 1, s.y}, c);
    };
    for (const PaintEntry& entry : list) {
        Element* e = entry.element;
        if (e->is_text_node()) continue;
        outline(e->absolute_offset(BoxArea::Border), e->box_size(BoxArea::Border), {0, 255, 255, 96});
    }
    Element* hover = context_->hover_element();
    if (!hover) return;
    // The hovered element: margin, padding and content boxes, and its name.
    Vector2f mo = hover->absolute_offset(BoxArea::Margin), ms = hover->box_size(BoxArea::Margin);
    Vector2f po = hover->absolute_offset(BoxArea::Padding), ps = hover->box_size(BoxArea::Padding);
    Vector2f co = hover->absolute_offset(BoxArea::Content), cs = hover->box_size(BoxArea::Content);
    pc.draw_quad({mo.x, mo.y, ms.x, ms.y}, {255, 160, 0, 48});
    pc.draw_quad({po.x, po.y, ps.x, ps.y}, {120, 255, 120, 48});
    pc.draw_quad({co.x, co.y, cs.x, cs.y}, {80, 160, 255, 64});
    outline(hover->absolute_offset(BoxArea::Border), hover->box_size(BoxArea::Border), {255, 0, 255, 255});
    ComputedValues label_style;
    label_style.font_size = 14.0f;
    FontInstance* font = LayoutEngine::font_for(context_->core(), label_style);
    std::string name = describe(hover);
    // Four pixels are left on both sides of the text, so a name 60 wide gets a plate 68 wide with
    // the text starting at x = 8.
    float w = font ? font->string_width(name, 0) + 8 : 0;
    Vector2f at{4, 4};
    pc.draw_quad({at.x, at.y, w, 20}, {0, 0, 0, 200});
    if (font) pc.draw_text(font, name, {at.x + 4, at.y + 4 + font->metrics().ascent}, {255, 255, 255, 255}, 0);
}

}  // namespace uiengine
