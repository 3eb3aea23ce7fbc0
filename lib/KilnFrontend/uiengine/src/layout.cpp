// The layout engine's entry and its block formatting: the document, one box with its overflow and scroll
// bars, block flow, intrinsic widths and absolute positioning. Inline formatting and the flexbox have files
// of their own.
#include "layout.h"

#include <algorithm>
#include <cmath>

#include "layout_access.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/font.h"

namespace uiengine {

// Sizes and places a document's boxes: widths are handed down the tree, heights come back up, and
// each position is relative to the parent's border box. layout_document starts at the root;
// layout_box sends the children to flex or block flow, and block flow calls layout_box again for
// its children. Out-of-flow children wait in Pending lists until the nearest positioned ancestor
// has its size. The new generation number taken here marks the widths, heights and scroll bar
// sizes cached on elements, so values left by an earlier engine are not reused. A box's edges must
// be resolved before its width or height is worked out.
LayoutEngine::LayoutEngine(Core* core, Vector2f viewport) : core_(core), viewport_(viewport) {
    static uint32_t counter = 0;
    generation_ = ++counter;
}

// Gives null without a core, which line_height_of accepts as its font argument.
FontInstance* LayoutEngine::font_for(Core* core, const ComputedValues& cv) {
    if (!core) return nullptr;
    return core->fonts().get_instance(cv.font_family, cv.font_style, cv.font_weight, cv.font_size);
}

float LayoutEngine::line_height_of(const ComputedValues& cv, FontInstance* font) {
    // Without a font the normal line height falls back to a multiple of the font size, so size 10
    // gives 12.
    if (cv.line_height_normal) return font ? font->metrics().line_spacing : cv.font_size * 1.2f;
    return cv.line_height;
}

// ---------------------------------------------------------------------------------------------
// Box helpers

void LayoutEngine::resolve_edges(Element* e, float cb_width) {
    const ComputedValues& cv = e->computed_;
    LayoutBox& b = e->box_;
    for (int i = 0; i < 4; ++i) {
        // Percentages on all four sides, top and bottom included, are taken from the containing
        // block's width. Padding and border are held at zero or above, while margins may stay
        // negative.
        b.padding[i] = std::max(0.0f, cv.padding[i].resolve(cb_width));
        b.border[i] = std::max(0.0f, cv.border_width[i]);
        // An auto margin is stored as zero here. layout_block_flow and layout_absolutes look at
        // the computed style again to tell auto from a real zero when they share out free space.
        b.margin[i] = cv.margin[i].is_auto() ? 0.0f : cv.margin[i].resolve(cb_width);
    }
}

// Reads the resolved edges in the box, not the style, so resolve_edges must have run for this
// element first.
float LayoutEngine::frame_x(const Element* e) const {
    const LayoutBox& b = e->box_;
    return b.padding[EdgeLeft] + b.padding[EdgeRight] + b.border[EdgeLeft] + b.border[EdgeRight];
}

float LayoutEngine::frame_y(const Element* e) const {
    const LayoutBox& b = e->box_;
    return b.padding[EdgeTop] + b.padding[EdgeBottom] + b.border[EdgeTop] + b.border[EdgeBottom];
}

// Turns a styled width into a border-box width. With 10 of padding and 1 of border on each side
// the frame is 22: a content-box width of 100 becomes 122, a border-box width of 100 stays 100,
// and a border-box width of 15 grows to 22 because the frame cannot shrink.
float LayoutEngine::to_border_width(const Element* e, float v) const {
    return e->computed_.border_box ? std::max(v, frame_x(e)) : v + frame_x(e);
}

float LayoutEngine::to_border_height(const Element* e, float v) const {
    return e->computed_.border_box ? std::max(v, frame_y(e)) : v + frame_y(e);
}

// The maximum is applied before the minimum, so the minimum wins when they conflict: a maximum of
// 50 and a minimum of 80 give 80. The result is never narrower than padding and border.
float LayoutEngine::clamp_width(const Element* e, float bw, float cb_width) const {
    const ComputedValues& cv = e->computed_;
    if (cv.max_width.type == Length::Type::Px || cv.max_width.type == Length::Type::Percent)
        bw = std::min(bw, to_border_width(e, cv.max_width.resolve(cb_width)));
    if (cv.min_width.type == Length::Type::Px || cv.min_width.type == Length::Type::Percent)
        bw = std::max(bw, to_border_width(e, cv.min_width.resolve(cb_width)));
    return std::max(bw, frame_x(e));
}

// Same order as clamp_width, but a bound is skipped when it is not definite, as with a percentage
// of an unknown containing height.
float LayoutEngine::clamp_height(const Element* e, float bh, std::optional<float> cb_height) const {
    const ComputedValues& cv = e->computed_;
    if (cv.max_height.is_definite(cb_height.has_value()))
        bh = std::min(bh, to_border_height(e, cv.max_height.resolve(cb_height.value_or(0))));
    if (cv.min_height.is_definite(cb_height.has_value()))
        bh = std::max(bh, to_border_height(e, cv.min_height.resolve(cb_height.value_or(0))));
    return std::max(bh, frame_y(e));
}

// An empty result means the height has to come from the content; layout_box takes it in that sense
// through its bh argument.
std::optional<float> LayoutEngine::definite_height(const Element* e, std::optional<float> cb_height) const {
    const Length& h = e->computed_.height;
    if (!h.is_definite(cb_height.has_value())) return std::nullopt;
    return clamp_height(e, to_border_height(e, h.resolve(cb_height.value_or(0))), cb_height);
}

bool LayoutEngine::is_skipped(const Element* e) const {
    return e->computed_.display == kw::DisplayNone || LayoutAccess::hidden(e);
}

bool LayoutEngine::is_out_of_flow(const Element* e) const {
    int p = e->computed_.position;
    return p == kw::PositionAbsolute || p == kw::PositionFixed;
}

bool LayoutEngine::is_block_level(const Element* e) const {
    // Text nodes are inline whatever their display value says. Displays not listed below, flex
    // among them, count as block level.
    if (e->is_text_node()) return false;
    switch (e->computed_.display) {
        case kw::DisplayInline:
        case kw::DisplayInlineBlock:
        case kw::DisplayInlineFlex:
        case kw::DisplayInlineTable:
            return false;
        default:
            return true;
    }
}

Vector2f LayoutEngine::offset_within(const Element* e, const Element* ancestor) const {
    Vector2f off;
    // Each position is relative to the parent, so their sum converts a point in e to ancestor's
    // coordinates. The ancestor's own position is left out; if it is not on the parent chain, the
    // sum runs to the top of the tree.
    for (const Element* p = e; p && p != ancestor; p = p->parent_node()) off = off + p->box_.position;
    return off;
}

// ---------------------------------------------------------------------------------------------
// Document

void LayoutEngine::layout_document(ElementDocument* doc) {
    Element* root = doc;
    resolve_edges(root, viewport_.x);
    const ComputedValues& cv = root->computed_;
    // An automatic width fills the viewport less the margins: 800 with margins of 10 on both sides
    // gives 780.
    float bw = cv.width.is_auto() ? viewport_.x - root->box_.margin[EdgeLeft] - root->box_.margin[EdgeRight]
                                  : to_border_width(root, cv.width.resolve(viewport_.x));
    bw = clamp_width(root, bw, viewport_.x);
    // The viewport height is known, so a percentage height on the document can be resolved, unlike
    // one inside a parent of automatic height.
    std::optional<float> bh = definite_height(root, viewport_.y);
    root->box_.position = {root->box_.margin[EdgeLeft], root->box_.margin[EdgeTop]};
    // A root with no parent counts as positioned in layout_box and gathers its out-of-flow
    // descendants in its own list, so this one stays empty.
    std::vector<Pending> abs;
    layout_box(root, bw, bh, {viewport_.x, viewport_.y}, &abs);
    // Must come after the whole tree is laid out, since finish_overflow keeps adding to the list
    // of scrolled boxes and extents may still change until then.
    clamp_scroll_offsets();
}

// ---------------------------------------------------------------------------------------------
// One box

void LayoutEngine::layout_box(Element* e, float bw, std::optional<float> bh, const Containing& cb,
                              std::vector<Pending>* abs_out) {
    LayoutBox& b = e->box_;
    b.hidden = false;
    b.size.x = std::max(bw, frame_x(e));
    float content_w = std::max(0.0f, b.size.x - frame_x(e));
    std::optional<float> content_h;
    // Left empty for an automatic height, which tells the children that their percentage heights
    // have nothing to resolve against.
    if (bh) content_h = std::max(0.0f, *bh - frame_y(e));

    // A positioned box, or one without a parent, is the containing block for absolute descendants
    // and keeps their list. Other boxes pass the caller's list on, so entries rise to the nearest
    // positioned ancestor.
    bool positioned = e->computed_.position != kw::PositionStatic || !e->parent_node();
    std::vector<Pending> own_abs;
    std::vector<Pending>* abs_list = positioned ? &own_abs : abs_out;

    auto scrollbar_thickness = [&](Element* bar, bool vertical) {
        if (!bar || bar->computed_.display == kw::DisplayNone) return 0.0f;
        const Length& l = vertical ? bar->computed_.width : bar->computed_.height;
        return l.type == Length::Type::Px ? l.value : 0.0f;
    };

    const ComputedValues& cv = e->computed_;
    Vector2f intrinsic;
    bool replaced = LayoutAccess::intrinsic(e, intrinsic, content_w);
    bool scrolls = !replaced && (cv.overflow_y == kw::OverflowAuto || cv.overflow_y == kw::OverflowScroll ||
                                 cv.overflow_x == kw::OverflowAuto || cv.overflow_x == kw::OverflowScroll);
    // A box laid out before in this pass starts from the scroll bars it needed then. Starting from
    // none each time, every level of nested scroll containers would lay its content out twice.
    bool again = scrolls && e->scrollbar_generation_ == generation_;
    float guess_w = again ? e->scrollbar_width_ : 0.0f, guess_h = again ? e->scrollbar_height_ : 0.0f;
    e->scrollbar_generation_ = generation_;
    // The guess has to be stored before the children are laid out, because finish_overflow
    // subtracts these sizes from the visible area. If they held anything else, the extent would
    // not match the room the children were given.
    e->scrollbar_width_ = guess_w;
    e->scrollbar_height_ = guess_h;
    e->scrollbar_x_ = e->scrollbar_y_ = false;
    auto inner_height = [&](float bar) {
        return content_h ? std::optional<float>(std::max(0.0f, *content_h - bar)) : std::nullopt;
    };
    // A replaced box has no flow to lay out; its height follows its width in proportion. An
    // intrinsic size of 400 by 100 in a content width of 200 gives 50. With no intrinsic width the
    // intrinsic height is used as it is, which also avoids dividing by zero.
    float used_h = replaced ? (intrinsic.x > 0.0f ? content_w * intrinsic.y / intrinsic.x : intrinsic.y)
                            : layout_children(e, std::max(0.0f, content_w - guess_w), inner_height(guess_h), abs_list);
    // With an automatic height the horizontal bar is added to the content instead of covering it:
    // content of 100 and a bar of 12 make 112 plus the frame, before clamping.
    b.size.y = bh ? *bh : clamp_height(e, used_h + frame_y(e) + guess_h, cb.height);

    // Scroll bars take room from the content; lay the children out again when that room changes.
    if (scrolls) {
        // Run early here because the tests below need scroll_extent_ for the children as just laid
        // out.
        finish_overflow(e);
        float padding_h = b.size.y - b.border[EdgeTop] - b.border[EdgeBottom];
        float padding_w = b.size.x - b.border[EdgeLeft] - b.border[EdgeRight];
        // The half unit of slack keeps rounding from bringing up a bar: content of 100.3 in a view
        // of 100 gets none, content of 101 does. Overflow set to scroll asks for the bar whatever
        // the extent.
        bool need_y = cv.overflow_y == kw::OverflowScroll ||
                      (cv.overflow_y == kw::OverflowAuto && e->scroll_extent_.y > padding_h + 0.5f);
        bool need_x = cv.overflow_x == kw::OverflowScroll ||
                      (cv.overflow_x == kw::OverflowAuto && e->scroll_extent_.x > padding_w + 0.5f);
        float sw = need_y ? scrollbar_thickness(e->scrollbar_vertical_, true) : 0.0f;
        float sh = need_x ? scrollbar_thickness(e->scrollbar_horizontal_, false) : 0.0f;
        // When the guess was right the first layout stands. Otherwise the children are laid out
        // once more, and the need for bars is not tested again, so the two bars cannot keep
        // switching each other on and off.
        if (sw != guess_w || sh != guess_h) {
            // The second pass records the same out-of-flow children again, so the box's own list
            // starts afresh. A list handed in by the caller may already hold entries from other
            // boxes and is not cleared.
            if (abs_list == &own_abs) own_abs.clear();
            float h2 = layout_children(e, std::max(0.0f, content_w - sw), inner_height(sh), abs_list);
            if (!bh) b.size.y = clamp_height(e, h2 + frame_y(e) + sh, cb.height);
        }
        e->scrollbar_y_ = need_y;
        e->scrollbar_x_ = need_x;
        e->scrollbar_width_ = sw;
        e->scrollbar_height_ = sh;
    }

    // Waits for the final size, since right and bottom offsets and percentages depend on it, and
    // comes before finish_overflow so that absolute children count towards the scrollable extent.
    if (positioned) layout_absolutes(e, own_abs);
    finish_overflow(e);
    // Needs the final box size, bar sizes and extent, so it follows finish_overflow.
    layout_scrollbars(e);
    LayoutAccess::laid_out(e);
}

float LayoutEngine::measure_height(Element* e, float bw, const Containing& cb, std::vector<Pending>* abs_out) {
    // With an automatic height, the containing block's height matters only to e's own percentage
    // bounds. Measuring without it and bounding afterwards lets one measuring serve the item's flex
    // container both while it is measured and when it is laid out for good with a definite height;
    // keyed on that height, nested containers with percentage bounds measured each level twice over.
    Element::MeasuredHeight& m = e->measured_height_;
    // The height is reused for the same pass and the same border width. Another width may wrap the
    // content differently, so it forces a new layout and replaces the stored entry.
    if (m.generation != generation_ || m.border_width != bw) {
        layout_box(e, bw, std::nullopt, {cb.width, std::nullopt}, abs_out);
        m = {generation_, bw, e->box_.size.y};
    }
    return clamp_height(e, m.height, cb.height);
}

void LayoutEngine::finish_overflow(Element* e) {
    LayoutBox& b = e->box_;
    Vector2f padding_size{b.size.x - b.border[EdgeLeft] - b.border[EdgeRight],
                          b.size.y - b.border[EdgeTop] - b.border[EdgeBottom]};
    Vector2f extent;
    // Counts DOM children only. The scroll bars are not among them and must not add to the extent
    // they are there to scroll.
    for (int i = 0; i < e->num_dom_children_; ++i) {
        Element* c = e->children_[static_cast<size_t>(i)].get();
        if (c->box_.hidden) continue;
        // Subtracting the border moves the edge from border-box to padding-box coordinates, and
        // the end padding is added after it. With a border of 2 and padding of 10, a child at 12
        // that is 100 wide ends at 110, for an extent of 120.
        float right = c->box_.position.x + c->box_.size.x + c->box_.margin[EdgeRight] - b.border[EdgeLeft];
        float bottom = c->box_.position.y + c->box_.size.y + c->box_.margin[EdgeBottom] - b.border[EdgeTop];
        extent.x = std::max(extent.x, right + b.padding[EdgeRight]);
        extent.y = std::max(extent.y, bottom + b.padding[EdgeBottom]);
    }
    // The extent is at least the visible area: a padding box of 200 with a bar of 12 and content
    // reaching 150 gives 188.
    e->scroll_extent_ = {std::max(extent.x, padding_size.x - e->scrollbar_width_),
                         std::max(extent.y, padding_size.y - e->scrollbar_height_)};
    // A box may be laid out several times in one pass, first measured at its content height where it
    // has nothing to scroll; its offset is held to the extent it ends the pass with.
    if (e->scroll_ != Vector2f{} || e->scroll_target_ != Vector2f{}) scrolled_.push_back(e);
}

void LayoutEngine::clamp_scroll_offsets() {
    for (Element* e : scrolled_) {
        Vector2f max = e->max_scroll();
        // std::clamp requires the upper bound not to be below the lower one, so this relies on
        // max_scroll never being negative.
        e->scroll_.x = std::clamp(e->scroll_.x, 0.0f, max.x);
        e->scroll_.y = std::clamp(e->scroll_.y, 0.0f, max.y);
        e->scroll_target_.x = std::clamp(e->scroll_target_.x, 0.0f, max.x);
        e->scroll_target_.y = std::clamp(e->scroll_target_.y, 0.0f, max.y);
        // layout_scrollbars placed the sliders from the offset as it was before clamping, so they
        // are placed again.
        update_scrollbar_positions(e);
    }
    scrolled_.clear();
}

void LayoutEngine::layout_scrollbars(Element* e) {
    LayoutBox& b = e->box_;
    auto place = [&](Element* bar, bool vertical, bool shown) {
        if (!bar) return;
        if (!shown || is_skipped(bar)) {
            bar->box_.hidden = true;
            // The parts are hidden along with the bar because update_scrollbar_positions, which
            // would show them, returns early for a hidden bar.
            for (auto& part : bar->children_) part->box_.hidden = true;
            return;
        }
        // A containing width of zero makes percentage padding and margins on a bar come to
        // nothing; the same goes for its parts below.
        resolve_edges(bar, 0.0f);
        bar->box_.hidden = false;
        if (vertical) {
            // The bar sits inside the border at the right edge and stops above the horizontal bar,
            // leaving the corner free. A box 300 high with borders of 1 and a horizontal bar of 12
            // gets a vertical bar of 286.
            bar->box_.position = {b.size.x - b.border[EdgeRight] - e->scrollbar_width_, b.border[EdgeTop]};
            bar->box_.size = {e->scrollbar_width_,
                              b.size.y - b.border[EdgeTop] - b.border[EdgeBottom] - e->scrollbar_height_};
        } else {
            bar->box_.position = {b.border[EdgeLeft], b.size.y - b.border[EdgeBottom] - e->scrollbar_height_};
            bar->box_.size = {b.size.x - b.border[EdgeLeft] - b.border[EdgeRight] - e->scrollbar_width_,
                              e->scrollbar_height_};
        }
        for (auto& part : bar->children_) resolve_edges(part.get(), 0.0f);
    };
    // A bar that is needed but has no thickness is hidden too; the box still counts as scrolling
    // through scrollbar_y_.
    place(e->scrollbar_vertical_, true, e->scrollbar_y_ && e->scrollbar_width_ > 0.0f);
    place(e->scrollbar_horizontal_, false, e->scrollbar_x_ && e->scrollbar_height_ > 0.0f);
    update_scrollbar_positions(e);
}

// Works from sizes already in the boxes and lays nothing out, so it can be run again when just the
// offset has changed, as clamp_scroll_offsets does.
void update_scrollbar_positions(Element* e) {
    auto update = [&](Element* bar, bool vertical) {
        if (!bar || bar->box_.hidden) return;
        float track_len = vertical ? bar->box_.size.y : bar->box_.size.x;
        float thickness = vertical ? bar->box_.size.x : bar->box_.size.y;
        float view = vertical ? e->client_height() : e->client_width();
        float total = vertical ? e->scroll_height() : e->scroll_width();
        float max = vertical ? e->max_scroll().y : e->max_scroll().x;
        float pos = vertical ? e->scroll_.y : e->scroll_.x;
        // The slider's share of the track is the visible share of the content, but not shorter
        // than the bar is thick. A track and view of 200 over content of 800 give 50; at offset
        // 300 of a maximum 600 the slider then starts at 75, half of the remaining 150.
        float bar_len = total > 0.0f ? std::max(thickness, track_len * view / total) : track_len;
        // Needed when the track is shorter than the bar is thick; otherwise the slider would stick
        // out and the remaining track would be negative.
        bar_len = std::min(bar_len, track_len);
        float bar_pos = max > 0.0f ? (track_len - bar_len) * pos / max : 0.0f;
        for (auto& part : bar->children_) {
            Element* p = part.get();
            p->box_.hidden = false;
            if (p->tag_name() == "slidertrack") {
                p->box_.position = {0, 0};
                p->box_.size = bar->box_.size;
            } else if (p->tag_name() == "sliderbar") {
                p->box_.position = vertical ? Vector2f{0, bar_pos} : Vector2f{bar_pos, 0};
                p->box_.size = vertical ? Vector2f{thickness, bar_len} : Vector2f{bar_len, thickness};
            } else {
                // Parts other than the track and the slider get no size and so take no room on the
                // bar.
                p->box_.position = {0, 0};
                p->box_.size = {0, 0};
            }
        }
    };
    update(e->scrollbar_vertical_, true);
    update(e->scrollbar_horizontal_, false);
}

void LayoutEngine::apply_relative_offset(Element* e, float cb_width, std::optional<float> cb_height) {
    const ComputedValues& cv = e->computed_;
    if (cv.position != kw::PositionRelative) return;
    float dx = 0, dy = 0;
    // Left wins over right, and top over bottom, when both are set. A right or bottom offset moves
    // the box the opposite way, hence the minus sign.
    if (!cv.left.is_auto())
        dx = cv.left.resolve(cb_width);
    else if (!cv.right.is_auto())
        dx = -cv.right.resolve(cb_width);
    if (cv.top.is_definite(cb_height.has_value()))
        dy = cv.top.resolve(cb_height.value_or(0));
    else if (cv.bottom.is_definite(cb_height.has_value()))
        dy = -cv.bottom.resolve(cb_height.value_or(0));
    // Moves just the finished box. Block flow advances by size and margins, not by this position,
    // so the siblings stay where they were.
    e->box_.position = e->box_.position + Vector2f{dx, dy};
}

// ---------------------------------------------------------------------------------------------
// Children

float LayoutEngine::layout_children(Element* e, float content_width, std::optional<float> content_height,
                                    std::vector<Pending>* abs_list) {
    int d = e->computed_.display;
    // Both branches return the height of the content without padding or border; layout_box adds
    // the frame.
    if (d == kw::DisplayFlex || d == kw::DisplayInlineFlex)
        return layout_flex(e, content_width, content_height, abs_list);
    return layout_block_flow(e, content_width, content_height, abs_list);
}

// W and H are the content size of e, with H empty when the height is automatic. y runs down from
// the top of the content area, and its final value is the height returned.
float LayoutEngine::layout_block_flow(Element* e, float W, std::optional<float> H, std::vector<Pending>* abs_list) {
    LayoutBox& pb = e->box_;
    Vector2f origin{pb.border[EdgeLeft] + pb.padding[EdgeLeft], pb.border[EdgeTop] + pb.padding[EdgeTop]};
    float y = 0.0f;
    std::vector<Element*> run;
    // Neighbouring inline children are gathered so that they can share lines. The run is laid out
    // when a block interrupts it or the children end.
    auto flush_run = [&]() {
        if (run.empty()) return;
        y += layout_inline_run(e, run, {origin.x, origin.y + y}, W, abs_list);
        run.clear();
    };
    // Non-DOM parts other than scroll bars (the inner parts of controls) take part in the flow too.
    for (auto& child_ptr : e->children_) {
        Element* c = child_ptr.get();
        if (c == e->scrollbar_vertical_ || c == e->scrollbar_horizontal_) continue;
        if (is_skipped(c)) {
            c->box_.hidden = true;
            continue;
        }
        if (!c->is_text_node() && is_out_of_flow(c)) {
            // Takes no room and does not break the inline run around it. The recorded point is
            // where it would stand in the flow, in this box's coordinates; layout_absolutes falls
            // back to it on an axis where both offsets are auto.
            resolve_edges(c, W);
            abs_list->push_back({c, {origin.x, origin.y + y}});
            c->box_.hidden = false;
            continue;
        }
        if (!is_block_level(c)) {
            run.push_back(c);
            continue;
        }
        // Inline content before the block must be laid out first, because its height moves y down
        // to where the block starts.
        flush_run();
        resolve_edges(c, W);
        LayoutBox& cb = c->box_;
        const ComputedValues& cv = c->computed_;
        float bw;
        float ml = cb.margin[EdgeLeft], mr = cb.margin[EdgeRight];
        if (!cv.width.is_auto()) {
            bw = clamp_width(c, to_border_width(c, cv.width.resolve(W)), W);
            // Auto margins share the room left over and are not allowed below zero. With W 500 and
            // a box of 300, two auto margins get 100 each; a single auto left margin beside a
            // right margin of 20 gets 180.
            float free = W - bw - ml - mr;
            bool auto_l = cv.margin[EdgeLeft].is_auto(), auto_r = cv.margin[EdgeRight].is_auto();
            if (auto_l && auto_r)
                ml = mr = std::max(0.0f, (W - bw) * 0.5f);
            else if (auto_l)
                ml = std::max(0.0f, ml + free);
            else if (auto_r)
                mr = std::max(0.0f, mr + free);
        } else if (float natural = replaced_width(c, H); natural > 0.0f) {
            // A replaced element keeps its natural width instead of filling the line. That width
            // is for the content alone, so the frame is added before clamping.
            bw = clamp_width(c, natural + frame_x(c), W);
        } else {
            bw = clamp_width(c, W - ml - mr, W);
        }
        // Written back because finish_overflow reads the margins from the box when it works out
        // how far the content reaches.
        cb.margin[EdgeLeft] = ml;
        cb.margin[EdgeRight] = mr;
        std::optional<float> bh = definite_height(c, H);
        layout_box(c, bw, bh, {W, H}, abs_list);
        // Can be set after the child is laid out, since everything inside the child is placed
        // relative to the child itself.
        cb.position = {origin.x + ml, origin.y + y + cb.margin[EdgeTop]};
        apply_relative_offset(c, W, H);
        // Margins of neighbouring blocks add up and do not collapse: 10 below one and 20 above the
        // next leave 30 between them.
        y += cb.margin[EdgeTop] + cb.size.y + cb.margin[EdgeBottom];
    }
    flush_run();
    return y;
}

// ---------------------------------------------------------------------------------------------
// Intrinsic sizes

LayoutEngine::Intrinsic LayoutEngine::intrinsic_widths(Element* e) {
    // This cache includes the element's own width and bounds, while content_widths keeps a
    // separate one without them, so the two can differ in the same pass.
    if (e->layout_generation_ == generation_) return {e->cached_min_content_, e->cached_max_content_};
    Intrinsic r;
    resolve_edges(e, 0.0f);
    const ComputedValues& cv = e->computed_;
    // A pixel width pins both values. No containing width is known here, so a percentage width is
    // treated like auto and the content decides.
    if (cv.width.type == Length::Type::Px)
        r.min = r.max = to_border_width(e, cv.width.value);
    else
        r = content_widths(e);
    if (cv.max_width.type == Length::Type::Px) {
        r.max = std::min(r.max, to_border_width(e, cv.max_width.value));
        // Keeps the minimum from exceeding the maximum once max-width has lowered it.
        r.min = std::min(r.min, r.max);
    }
    // Applied last, so a minimum width wins over a smaller maximum here as it does in clamp_width.
    if (cv.min_width.type == Length::Type::Px) {
        float mn = to_border_width(e, cv.min_width.value);
        r.min = std::max(r.min, mn);
        r.max = std::max(r.max, mn);
    }
    e->layout_generation_ = generation_;
    e->cached_min_content_ = r.min;
    e->cached_max_content_ = r.max;
    return r;
}

LayoutEngine::Intrinsic LayoutEngine::content_widths(Element* e) {
    if (e->content_generation_ == generation_) return {e->cached_content_min_, e->cached_content_max_};
    Intrinsic r;
    resolve_edges(e, 0.0f);
    const ComputedValues& cv = e->computed_;
    Vector2f isize;
    // The infinite width asks for the natural size with no limit from a container.
    if (LayoutAccess::intrinsic(e, isize, kInfinity)) {
        r.min = r.max = replaced_width(e, std::nullopt) + frame_x(e);
    } else {
        bool flex = cv.display == kw::DisplayFlex || cv.display == kw::DisplayInlineFlex;
        bool row = cv.flex_direction == kw::FlexRow || cv.flex_direction == kw::FlexRowReverse;
        std::vector<Element*> run;
        float sum_min = 0, sum_max = 0;
        int items = 0;
        auto flush = [&]() {
            if (run.empty()) return;
            Intrinsic i = inline_run_intrinsic(run);
            // Items in a flex row stand side by side, so their widths add up; anything else stacks
            // and the widest counts. Widths of 50 and 70 with a gap of 10 make 130 in a row but 70
            // in a block.
            if (flex && row) {
                sum_min += i.min;
                sum_max += i.max;
                ++items;
            } else {
                r.min = std::max(r.min, i.min);
                r.max = std::max(r.max, i.max);
            }
            run.clear();
        };
        for (auto& cp : e->children_) {
            Element* c = cp.get();
            if (c == e->scrollbar_vertical_ || c == e->scrollbar_horizontal_) continue;
            if (skipped_fn(c) || out_of_flow_fn(c)) continue;
            if (flex ? c->is_text_node() : !is_block_level(c)) {
                run.push_back(c);
                // In a flex container each text node is an item of its own, so it is flushed at
                // once instead of joining a run with its neighbours.
                if (flex) flush();
                continue;
            }
            flush();
            Intrinsic ci = intrinsic_widths(c);
            // Only pixel margins count. Auto and percentage margins depend on a container width
            // that is not known yet.
            float m =
                (c->computed_.margin[EdgeLeft].type == Length::Type::Px ? c->computed_.margin[EdgeLeft].value : 0) +
                (c->computed_.margin[EdgeRight].type == Length::Type::Px ? c->computed_.margin[EdgeRight].value : 0);
            if (flex && row) {
                sum_min += ci.min + m;
                sum_max += ci.max + m;
                ++items;
            } else {
                r.min = std::max(r.min, ci.min + m);
                r.max = std::max(r.max, ci.max + m);
            }
        }
        flush();
        if (flex && row) {
            float gap = cv.column_gap.type == Length::Type::Px ? cv.column_gap.value : 0.0f;
            // Gaps fall between items, so three items with a gap of 10 add 20 and a single item
            // adds nothing.
            float gaps = items > 1 ? gap * static_cast<float>(items - 1) : 0.0f;
            r.min = std::max(r.min, sum_min + gaps);
            r.max = std::max(r.max, sum_max + gaps);
        }
        r.min += frame_x(e);
        r.max += frame_x(e);
    }
    e->content_generation_ = generation_;
    e->cached_content_min_ = r.min;
    e->cached_content_max_ = r.max;
    return r;
}

float LayoutEngine::replaced_width(Element* e, std::optional<float> cb_height) {
    Vector2f natural;
    // Zero means there is no natural width to use; block flow then lets the element fill the line.
    if (!LayoutAccess::intrinsic(e, natural, kInfinity) || natural.x <= 0.0f) return 0.0f;
    // A replaced element with only a height keeps its proportions.
    std::optional<float> bh = definite_height(e, cb_height);
    // The width follows the content height, so the frame is taken off first: a natural size of 400
    // by 200 with a content height of 50 gives 100.
    if (bh && natural.y > 0.0f) return std::max(0.0f, *bh - frame_y(e)) * natural.x / natural.y;
    return natural.x;
}

float LayoutEngine::shrink_to_fit(Element* e, float available, float cb_width) {
    Intrinsic i = intrinsic_widths(e);
    // Takes the available width but stays between the two content widths. With a minimum of 80 and
    // a maximum of 300, 200 available gives 200, 40 gives 80 and 500 gives 300.
    return clamp_width(e, std::min(std::max(i.min, available), i.max), cb_width);
}

// ---------------------------------------------------------------------------------------------
// Absolute positioning

void LayoutEngine::layout_absolutes(Element* cb_el, std::vector<Pending>& pending) {
    const LayoutBox& cbb = cb_el->box_;
    // Absolute children are placed against the padding box, so only the borders come off the size.
    float cw = cbb.size.x - cbb.border[EdgeLeft] - cbb.border[EdgeRight];
    float ch = cbb.size.y - cbb.border[EdgeTop] - cbb.border[EdgeBottom];
    for (size_t idx = 0; idx < pending.size(); ++idx) {
        Pending pd = pending[idx];
        Element* a = pd.element;
        resolve_edges(a, cw);
        const ComputedValues& cv = a->computed_;
        LayoutBox& b = a->box_;
        float ml = b.margin[EdgeLeft], mr = b.margin[EdgeRight], mt = b.margin[EdgeTop], mb = b.margin[EdgeBottom];
        bool has_l = !cv.left.is_auto(), has_r = !cv.right.is_auto(), has_t = !cv.top.is_auto(),
             has_b = !cv.bottom.is_auto();
        // The values of auto offsets mean nothing here; each use below is guarded by its has_
        // flag.
        float l = cv.left.resolve(cw), r = cv.right.resolve(cw), t = cv.top.resolve(ch), bo = cv.bottom.resolve(ch);
        float bw;
        if (!cv.width.is_auto())
            bw = clamp_width(a, to_border_width(a, cv.width.resolve(cw)), cw);
        else if (has_l && has_r)
            bw = clamp_width(a, cw - l - r - ml - mr, cw);
        else
            bw = shrink_to_fit(a, cw - (has_l ? l : 0) - (has_r ? r : 0) - ml - mr, cw);
        std::optional<float> bh;
        if (!cv.height.is_auto())
            bh = clamp_height(a, to_border_height(a, cv.height.resolve(ch)), ch);
        else if (has_t && has_b)
            bh = clamp_height(a, ch - t - bo - mt - mb, ch);
        // Stays empty: an absolute or fixed box is itself positioned, so layout_box collects its
        // descendants in its own list.
        std::vector<Pending> nested;
        layout_box(a, bw, bh, {cw, ch}, &nested);
        // The element may be several levels below the containing block, having been passed up
        // through unpositioned parents. Their positions are already set by now, so the sum is
        // valid.
        Vector2f parent_off = a->parent_node() == cb_el ? Vector2f{} : offset_within(a->parent_node(), cb_el);
        // Converts the static point from the parent's coordinates to the containing block's
        // padding box. A point at 15 in a parent offset by 20, with a border of 2, becomes 33.
        Vector2f stat = pd.static_position + parent_off - Vector2f{cbb.border[EdgeLeft], cbb.border[EdgeTop]};
        // Depends on the child's final size, so it has to follow layout_box.
        if (pd.in_flex) stat = stat + flex_static_offset(a->parent_node(), a);
        float x, y;
        // With both offsets and a width given, two auto margins centre the box in what is left.
        // Otherwise left wins over right, and the static position is used when neither is set.
        if (has_l && has_r && !cv.width.is_auto() && cv.margin[EdgeLeft].is_auto() && cv.margin[EdgeRight].is_auto()) {
            float m = std::max(0.0f, (cw - l - r - b.size.x) * 0.5f);
            x = l + m;
        } else if (has_l) {
            x = l + ml;
        } else if (has_r) {
            x = cw - r - mr - b.size.x;
        } else {
            x = stat.x + ml;
        }
        if (has_t && has_b && !cv.height.is_auto() && cv.margin[EdgeTop].is_auto() && cv.margin[EdgeBottom].is_auto()) {
            float m = std::max(0.0f, (ch - t - bo - b.size.y) * 0.5f);
            y = t + m;
        } else if (has_t) {
            y = t + mt;
        } else if (has_b) {
            y = ch - bo - mb - b.size.y;
        } else {
            y = stat.y + mt;
        }
        // Goes back from the padding box to the direct parent's coordinates, since positions are
        // stored relative to the parent. An x of 50 with a border of 2 and a parent offset of 20
        // is stored as 32.
        b.position = Vector2f{x + cbb.border[EdgeLeft], y + cbb.border[EdgeTop]} - parent_off;
    }
}

Vector2f LayoutEngine::flex_static_offset(const Element* container, const Element* child) const {
    const ComputedValues& ecv = container->computed_;
    const LayoutBox& pb = container->box_;
    const LayoutBox& b = child->box_;
    bool row = ecv.flex_direction == kw::FlexRow || ecv.flex_direction == kw::FlexRowReverse;
    bool reverse = ecv.flex_direction == kw::FlexRowReverse || ecv.flex_direction == kw::FlexColumnReverse;
    // The room left if the child were the container's only item; it turns negative when the child
    // is larger. A content width of 300 and a child of 100 leave 200, so centring moves it by 100
    // and flex-end by 200.
    Vector2f free{pb.size.x - frame_x(container) - container->scrollbar_width_ -
                      (b.size.x + b.margin[EdgeLeft] + b.margin[EdgeRight]),
                  pb.size.y - frame_y(container) - container->scrollbar_height_ -
                      (b.size.y + b.margin[EdgeTop] + b.margin[EdgeBottom])};
    float main_free = row ? free.x : free.y, cross_free = row ? free.y : free.x;
    float main = 0, cross = 0;
    switch (ecv.justify_content) {
        case kw::JustifyFlexEnd:
            main = main_free;
            break;
        // Alone, an item spaced around or evenly is centred; spaced between, it starts the line.
        case kw::JustifyCenter:
        case kw::JustifySpaceAround:
        case kw::JustifySpaceEvenly:
            main = main_free * 0.5f;
            break;
        default:
            break;
    }
    // A reversed direction measures from the far end, so the default start becomes the full free
    // space while a centred item stays put.
    if (reverse) main = main_free - main;
    if (ecv.align_items == kw::AlignFlexEnd)
        cross = cross_free;
    else if (ecv.align_items == kw::AlignCenter)
        cross = cross_free * 0.5f;
    // Main and cross are turned back into x and y, the main axis being x only for rows.
    return row ? Vector2f{main, cross} : Vector2f{cross, main};
}

}  // namespace uiengine
