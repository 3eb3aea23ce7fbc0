// Layout: block and inline flow, single-line flexbox, positioning and overflow.
#pragma once

#include <optional>
#include <vector>

#include "uiengine/element.h"

namespace uiengine {

class Core;
class FontInstance;
class ElementDocument;

class LayoutEngine {
public:
    // Lengths arrive in pixels from the style, dp already applied, so only the surface size matters here.
    LayoutEngine(Core* core, Vector2f viewport);
    void layout_document(ElementDocument* document);

    // The font of a text node or element, from its computed values.
    static FontInstance* font_for(Core* core, const ComputedValues& cv);
    static float line_height_of(const ComputedValues& cv, FontInstance* font);

private:
    struct Pending {
        Element* element;
        Vector2f static_position;  // relative to the parent's border box
        // The static position of a flex container's child depends on the child's own size and on the
        // container's alignment, so it is finished only when the child is laid out.
        bool in_flex = false;
    };
    struct Containing {
        float width = 0.0f;
        std::optional<float> height;
    };
    struct Intrinsic {
        float min = 0.0f;  // border-box widths
        float max = 0.0f;
    };

    void resolve_edges(Element* e, float cb_width);
    float frame_x(const Element* e) const;
    float frame_y(const Element* e) const;
    float to_border_width(const Element* e, float content_or_border) const;
    float to_border_height(const Element* e, float content_or_border) const;
    float clamp_width(const Element* e, float border_width, float cb_width) const;
    float clamp_height(const Element* e, float border_height, std::optional<float> cb_height) const;
    std::optional<float> definite_height(const Element* e, std::optional<float> cb_height) const;
    bool is_block_level(const Element* e) const;
    bool is_skipped(const Element* e) const;
    bool is_out_of_flow(const Element* e) const;

    void layout_box(Element* e, float border_width, std::optional<float> border_height, const Containing& cb,
                    std::vector<Pending>* abs_out);
    // The border-box height of e laid out at a width with an automatic height. Flex containers ask
    // this of their items before laying them out for good; the answer is kept for the rest of the
    // pass, because otherwise every level of nested flex containers would double the work below it.
    // What the measuring leaves in e's subtree is overwritten by the final layout.
    float measure_height(Element* e, float border_width, const Containing& cb, std::vector<Pending>* abs_out);
    // Lays out the children of e inside its content box; returns the content height they need.
    float layout_children(Element* e, float content_width, std::optional<float> content_height,
                          std::vector<Pending>* abs_list);
    float layout_block_flow(Element* e, float content_width, std::optional<float> content_height,
                            std::vector<Pending>* abs_list);
    float layout_flex(Element* e, float content_width, std::optional<float> content_height,
                      std::vector<Pending>* abs_list);
    // Lays out a run of inline-level children (text, inline elements, inline blocks) starting at
    // `origin` (relative to e's border box) within `width`; returns the height of the lines.
    float layout_inline_run(Element* e, const std::vector<Element*>& run, Vector2f origin, float width,
                            std::vector<Pending>* abs_list);
    Intrinsic inline_run_intrinsic(const std::vector<Element*>& run);
    Intrinsic intrinsic_widths(Element* e);
    // The widths of e's content plus its frame, ignoring its own width, min-width and max-width.
    Intrinsic content_widths(Element* e);
    // Percentages of e's min and max widths resolve against cb_width, not against what is available.
    float shrink_to_fit(Element* e, float available, float cb_width);
    // The distance from the top of e's border box to its first baseline, if any line box inside has one.
    std::optional<float> first_baseline(const Element* e) const;
    // Moves a flex container's absolute child from the container's content origin to where it would
    // sit as the container's only item.
    Vector2f flex_static_offset(const Element* container, const Element* child) const;
    // The content width of a replaced element whose width is auto (0 when it has none of its own).
    float replaced_width(Element* e, std::optional<float> cb_height);
    void layout_absolutes(Element* cb_element, std::vector<Pending>& pending);
    void apply_relative_offset(Element* e, float cb_width, std::optional<float> cb_height);
    void finish_overflow(Element* e);
    void clamp_scroll_offsets();
    void layout_scrollbars(Element* e);
    Vector2f offset_within(const Element* e, const Element* ancestor) const;

    Core* core_;
    Vector2f viewport_;
    uint32_t generation_;
    std::vector<Element*> scrolled_;  // boxes with an offset laid out in this pass, clamped at its end
};

// Places the slider bar of a scroll bar for the element's current scroll position.
void update_scrollbar_positions(Element* e);

}  // namespace uiengine
