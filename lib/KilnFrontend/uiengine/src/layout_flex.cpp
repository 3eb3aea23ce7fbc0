// The layout's single-line flexbox. The algorithm stays one function: its steps (the items and their base
// sizes, the flexible lengths, the cross sizes, baseline alignment, placement on the main axis) all work
// on the same list of items and the container's sizes, and read best in the order they run.
#include <algorithm>
#include <cmath>

#include "layout.h"
#include "layout_access.h"
#include "string_utils.h"

namespace uiengine {

// W and H are the content-box size of e, H being empty for an automatic height, and the return
// value is the content height used: the line's cross size for a row, the main size for a column.
// The border and padding in e's box must be resolved already. Item sizes are border-box sizes
// throughout, with margins added separately. Items may be measured or laid out several times on
// the way; what counts is the last layout, which comes before or during placement at the end.
float LayoutEngine::layout_flex(Element* e, float W, std::optional<float> H, std::vector<Pending>* abs_list) {
    const ComputedValues& ecv = e->computed_;
    LayoutBox& pb = e->box_;
    Vector2f origin{pb.border[EdgeLeft] + pb.padding[EdgeLeft], pb.border[EdgeTop] + pb.padding[EdgeTop]};
    bool row = ecv.flex_direction == kw::FlexRow || ecv.flex_direction == kw::FlexRowReverse;
    bool reverse = ecv.flex_direction == kw::FlexRowReverse || ecv.flex_direction == kw::FlexColumnReverse;
    // W is known in every case, so a row has a definite main size and a column a definite cross
    // size. The sizes that can be missing are a row's cross size and a column's main size, both
    // when H is empty.
    std::optional<float> main_def = row ? std::optional<float>(W) : H;
    std::optional<float> cross_def = row ? H : std::optional<float>(W);
    float gap = (row ? ecv.column_gap : ecv.row_gap).resolve(main_def.value_or(0));

    struct Item {
        Element* e;
        bool text = false;
        // An infinite max means no limit. For boxes, min is later raised to at least the item's
        // padding and border; for text it stays 0.
        float base = 0, hypo = 0, target = 0, min = 0, max = kInfinity;
        float inner_base = 0;          // the base size less padding and border: what shrinking is scaled by
        bool min_deferred = false;     // the automatic minimum is still to be measured
        float m_start = 0, m_end = 0;  // main-axis margins
        float c_start = 0, c_end = 0;  // cross-axis margins
        bool auto_m_start = false, auto_m_end = false, auto_c_start = false, auto_c_end = false;
        bool frozen = false;
        float cross = 0;
        bool stretched = false;
        float baseline = 0;  // from the top of the margin box, with baseline alignment
    };
    std::vector<Item> items;
    for (auto& cp : e->children_) {
        Element* c = cp.get();
        // The scroll bars sit among the children but are not flex items, so they must not take up
        // space or add a gap.
        if (c == e->scrollbar_vertical_ || c == e->scrollbar_horizontal_) continue;
        if (is_skipped(c)) {
            c->box_.hidden = true;
            continue;
        }
        if (c->is_text_node()) {
            // White space alone makes no item; otherwise it would add a gap and count in the space
            // shared out by justify-content. Clearing the lines drops what an earlier layout may
            // have left.
            if (trim(static_cast<ElementText*>(c)->text()).empty()) {
                c->box_.hidden = true;
                static_cast<ElementText*>(c)->lines_.clear();
                continue;
            }
            Item it;
            it.e = c;
            it.text = true;
            items.push_back(it);
            continue;
        }
        if (is_out_of_flow(c)) {
            resolve_edges(c, W);
            c->box_.hidden = false;
            // The content origin is just a starting point here; the in_flex flag marks the
            // position as one to finish once the child's own size is known.
            abs_list->push_back({c, origin, true});
            continue;
        }
        Item it;
        it.e = c;
        items.push_back(it);
    }

    // This lays the text out for real rather than just measuring it: each call replaces the text's
    // lines and position. The baseline step relies on the result of the cross-size call, and the
    // placement step makes the last one.
    auto text_item_size = [&](Item& it, float width, Vector2f at) {
        std::vector<Element*> run{it.e};
        return layout_inline_run(e, run, at, width, abs_list);
    };

    // An item does not shrink below its content (nor below its own size, if that is smaller). The
    // content is measured without the item's own size, which is only the upper bound.
    auto automatic_min = [&](const Item& it) {
        // For a row item with a 200px border-box width and 80px of minimum content the result is
        // 80; with a width of 50px it is 50. It reads it.max and the cross margins, so those have
        // to be set first.
        Element* c = it.e;
        const ComputedValues& cv = c->computed_;
        const Length& main_prop = row ? cv.width : cv.height;
        float content;
        if (row) {
            content = std::min(content_widths(c).min, it.max);
        } else {
            // A height depends on the width the content wraps in, so a column item needs a cross
            // width before it can be measured.
            float cross_w = !cv.width.is_auto() ? clamp_width(c, to_border_width(c, cv.width.resolve(W)), W)
                                                : clamp_width(c, W - it.c_start - it.c_end, W);
            content = measure_height(c, cross_w, {W, H}, abs_list);
        }
        if (!main_prop.is_auto() && main_prop.is_definite(main_def.has_value())) {
            float own = main_prop.resolve(main_def.value_or(0));
            content = std::min(content, row ? to_border_width(c, own) : to_border_height(c, own));
        }
        return content;
    };

    float sum_hypo = 0;
    for (Item& it : items) {
        Element* c = it.e;
        if (it.text) {
            // In a row, text starts from its unwrapped width and may shrink to 0, wrapping as it
            // does. In a column its base is the height of its lines at the full width W.
            Intrinsic in = inline_run_intrinsic({c});
            if (row) {
                it.base = in.max;
            } else {
                it.base = text_item_size(it, W, origin);
            }
            it.min = 0;
            it.hypo = it.base;
            it.inner_base = it.base;
            sum_hypo += it.hypo;
            continue;
        }
        // The margins read below, and the frame sizes used by the border-box conversions, come
        // from the edges resolved here against W.
        resolve_edges(c, W);
        const ComputedValues& cv = c->computed_;
        const LayoutBox& b = c->box_;
        // Start and end are physical sides, left and right or top and bottom, even in a reversed
        // container; the reversal is dealt with at placement.
        int ms = row ? EdgeLeft : EdgeTop, me = row ? EdgeRight : EdgeBottom;
        int cs = row ? EdgeTop : EdgeLeft, ce = row ? EdgeBottom : EdgeRight;
        it.m_start = b.margin[ms];
        it.m_end = b.margin[me];
        it.c_start = b.margin[cs];
        it.c_end = b.margin[ce];
        it.auto_m_start = cv.margin[ms].is_auto();
        it.auto_m_end = cv.margin[me].is_auto();
        it.auto_c_start = cv.margin[cs].is_auto();
        it.auto_c_end = cv.margin[ce].is_auto();
        const Length& main_prop = row ? cv.width : cv.height;
        auto to_border_main = [&](float v) { return row ? to_border_width(c, v) : to_border_height(c, v); };
        const Length& basis = cv.flex_basis;
        // The base size comes from flex-basis if that is usable, then from the item's own width or
        // height, then from its content. A length that depends on an unknown main size is passed
        // over, so the 0 fallback does not stand in for a real size.
        if (basis.is_definite(main_def.has_value())) {
            it.base = to_border_main(basis.resolve(main_def.value_or(0)));
        } else if (!main_prop.is_auto() && main_prop.is_definite(main_def.has_value())) {
            it.base = to_border_main(main_prop.resolve(main_def.value_or(0)));
        } else if (row) {
            it.base = intrinsic_widths(c).max;
        } else {
            // Content height at the item's cross size.
            float cross_w;
            // This choice of width has to match the one in the cross-size step below. If they
            // differed, the base height would belong to text wrapped at another width than the
            // final one.
            if (!cv.width.is_auto())
                cross_w = clamp_width(c, to_border_width(c, cv.width.resolve(W)), W);
            else if (ecv.align_items == kw::AlignStretch && !it.auto_c_start && !it.auto_c_end)
                cross_w = clamp_width(c, W - it.c_start - it.c_end, W);
            else
                cross_w = shrink_to_fit(c, W - it.c_start - it.c_end, W);
            it.base = measure_height(c, cross_w, {W, H}, abs_list);
        }
        const Length& min_l = row ? cv.min_width : cv.min_height;
        const Length& max_l = row ? cv.max_width : cv.max_height;
        // The max is set before the min because the automatic minimum of a row item is capped by
        // it.
        if (max_l.is_definite(main_def.has_value())) it.max = to_border_main(max_l.resolve(main_def.value_or(0)));
        if (min_l.is_definite(main_def.has_value())) {
            // An item that clips or scrolls its overflow gets no automatic minimum, so it can
            // shrink below its content, down to its padding and border.
            it.min = to_border_main(min_l.resolve(main_def.value_or(0)));
        } else if (min_l.is_auto() && (row ? cv.overflow_x : cv.overflow_y) == kw::OverflowVisible) {
            // A base size taken from the item's own size is at least the automatic minimum, which then
            // matters only if the line shrinks; measuring the content costs, so it waits until then.
            it.min_deferred = !basis.is_definite(main_def.has_value()) && !main_prop.is_auto() &&
                              main_prop.is_definite(main_def.has_value());
            if (!it.min_deferred) it.min = automatic_min(it);
        }
        it.min = std::max(it.min, row ? frame_x(c) : frame_y(c));
        // The min wins over the max: with min 120 and max 100 the size is 120. Raising the upper
        // bound also keeps std::clamp valid, as it requires the lower bound not to exceed the
        // upper.
        it.hypo = std::clamp(it.base, it.min, std::max(it.min, it.max));
        it.inner_base = std::max(0.0f, it.base - (row ? frame_x(c) : frame_y(c)));
        sum_hypo += it.hypo + it.m_start + it.m_end;
    }
    float gaps = items.size() > 1 ? gap * static_cast<float>(items.size() - 1) : 0.0f;

    // A column of automatic height is as tall as its items, within its own min and max heights; its
    // items flex within that height as they would within a fixed one.
    std::optional<float> flex_main = main_def;
    // Reached with no main size only by columns. With 300px of content, a border-box max-height of
    // 200px and a 20px frame, hi is 180, so the items shrink into 180px. If the content already
    // fits the limits, flex_main stays empty and nothing flexes.
    if (!flex_main) {
        float content = sum_hypo + gaps, lo = 0, hi = kInfinity;
        float frame = ecv.border_box ? frame_y(e) : 0.0f;
        if (ecv.max_height.type == Length::Type::Px) hi = ecv.max_height.value - frame;
        if (ecv.min_height.type == Length::Type::Px) lo = ecv.min_height.value - frame;
        float bounded_size = std::max(std::min(content, hi), lo);
        if (bounded_size != content) flex_main = std::max(0.0f, bounded_size);
    }
    float main_size;
    if (flex_main) {
        main_size = *flex_main;
        // Resolve the flexible lengths, freezing items that hit their min or max.
        bool grow = sum_hypo + gaps < main_size;
        // The deferred minimums are needed now that the items may shrink. The hypothetical sizes
        // stay as they are, since sum_hypo has already decided the direction.
        if (!grow)
            for (Item& it : items)
                if (it.min_deferred) it.min = std::max(automatic_min(it), row ? frame_x(it.e) : frame_y(it.e));
        // Text never grows and shrinks with factor 1. An item is frozen at its hypothetical size
        // from the start if its factor is 0, or if its limits already moved it against the
        // direction of flexing.
        for (Item& it : items) {
            float factor =
                it.text ? (grow ? 0.0f : 1.0f) : (grow ? it.e->computed_.flex_grow : it.e->computed_.flex_shrink);
            it.target = it.hypo;
            it.frozen = factor == 0.0f || (grow && it.base > it.hypo) || (!grow && it.base < it.hypo);
        }
        for (int guard = 0; guard < 64; ++guard) {
            float used = gaps, sum_factor = 0, sum_scaled = 0;
            bool any = false;
            for (Item& it : items) {
                // Unfrozen items count with their base size, not the last target, so every pass
                // shares the space out afresh among those still flexible.
                used += it.m_start + it.m_end + (it.frozen ? it.target : it.base);
                if (!it.frozen) {
                    any = true;
                    float f = it.text ? (grow ? 0.0f : 1.0f)
                                      : (grow ? it.e->computed_.flex_grow : it.e->computed_.flex_shrink);
                    sum_factor += f;
                    sum_scaled += f * it.inner_base;
                }
            }
            if (!any) break;
            float free = main_size - used;
            // Grow factors adding up to less than 1 take just that fraction of the initial free
            // space: with 200px free, a lone item with flex-grow 0.5 gets 100px.
            if (grow && sum_factor < 1.0f) free = std::min(free, (main_size - sum_hypo - gaps) * sum_factor);
            float total_violation = 0;
            for (Item& it : items) {
                if (it.frozen) continue;
                float f =
                    it.text ? (grow ? 0.0f : 1.0f) : (grow ? it.e->computed_.flex_grow : it.e->computed_.flex_shrink);
                float t = it.base;
                if (grow && sum_factor > 0) t += free * f / sum_factor;
                // Shrinking is weighted by the inner base size, so large items give up more. With
                // equal factors, inner bases of 300 and 100 and 100px too much, they lose 75 and
                // 25.
                if (!grow && sum_scaled > 0) t += free * (f * it.inner_base) / sum_scaled;
                float clamped = std::clamp(t, it.min, std::max(it.min, it.max));
                total_violation += clamped - t;
                it.target = clamped;
            }
            // A positive total means the minimums added more than the maximums cut, so the items
            // held up by their min freeze; a negative one freezes those held down by their max.
            // Two items of base 0 and grow 1 in 300px get 150 each; if one has max 100, the total
            // is -50, it freezes at 100, and the next pass gives the other 200.
            for (Item& it : items) {
                if (it.frozen) continue;
                float f =
                    it.text ? (grow ? 0.0f : 1.0f) : (grow ? it.e->computed_.flex_grow : it.e->computed_.flex_shrink);
                float unclamped = it.base;
                if (grow && sum_factor > 0) unclamped += free * f / sum_factor;
                if (!grow && sum_scaled > 0) unclamped += free * (f * it.inner_base) / sum_scaled;
                if (std::fabs(total_violation) < 1e-4f)
                    it.frozen = true;
                else if (total_violation > 0 && it.target > unclamped + 1e-4f)
                    it.frozen = true;
                else if (total_violation < 0 && it.target < unclamped - 1e-4f)
                    it.frozen = true;
            }
            if (std::fabs(total_violation) < 1e-4f) break;
        }
    } else {
        for (Item& it : items) it.target = it.hypo;
        main_size = 0;
        for (Item& it : items) main_size += it.target + it.m_start + it.m_end;
        main_size += gaps;
    }

    // Cross sizes.
    float line_cross = cross_def.value_or(0.0f);
    for (Item& it : items) {
        Element* c = it.e;
        if (it.text) {
            if (row) {
                // The text wraps at its flexed width, which gives its height. It is placed at the
                // content origin for now.
                it.cross = text_item_size(it, it.target, origin);
            } else {
                it.cross = std::min(inline_run_intrinsic({c}).max, W);
            }
            if (!cross_def) line_cross = std::max(line_cross, it.cross);
            continue;
        }
        const ComputedValues& cv = c->computed_;
        const Length& cross_prop = row ? cv.height : cv.width;
        bool stretch =
            ecv.align_items == kw::AlignStretch && cross_prop.is_auto() && !it.auto_c_start && !it.auto_c_end;
        it.stretched = stretch;
        if (row) {
            // A stretched item is laid out for good once the line's cross size is known.
            std::optional<float> bh = definite_height(c, H);
            // A stretched item is just measured here, as its final height depends on the tallest
            // item in the line. The others get their final layout now, and their height is read
            // back from the box.
            if (stretch && !bh) {
                it.cross = measure_height(c, it.target, {W, H}, abs_list);
            } else {
                layout_box(c, it.target, bh, {W, H}, abs_list);
                it.cross = c->box_.size.y;
            }
        } else {
            float cw;
            if (!cv.width.is_auto())
                cw = clamp_width(c, to_border_width(c, cv.width.resolve(W)), W);
            else if (stretch)
                cw = clamp_width(c, W - it.c_start - it.c_end, W);
            else
                cw = shrink_to_fit(c, W - it.c_start - it.c_end, W);
            it.cross = cw;
        }
        if (!cross_def || !row) line_cross = std::max(line_cross, it.cross + it.c_start + it.c_end);
    }
    // A definite cross size overrides what the items need, so larger items overflow. This holds
    // for every column, whose cross size is W.
    if (cross_def) line_cross = *cross_def;

    // Final sizes.
    for (Item& it : items) {
        if (it.text) continue;
        Element* c = it.e;
        if (row) {
            if (it.stretched) {
                // The item fills the line less its margins, within its own min and max heights: a
                // 100px line with 10px margins on both sides leaves 80. The placement below needs
                // the clamped height in it.cross.
                float h = clamp_height(c, line_cross - it.c_start - it.c_end, H);
                layout_box(c, it.target, h, {W, H}, abs_list);
                it.cross = h;
            }
        } else {
            layout_box(c, it.cross, it.target, {W, H}, abs_list);
        }
    }

    // Baseline alignment (rows only: a column's baselines run across its cross axis) puts every item's
    // first baseline as low as the lowest of them; an item without one uses its bottom margin edge.
    bool by_baseline = row && ecv.align_items == kw::AlignBaseline;
    float line_baseline = 0;
    if (by_baseline) {
        for (Item& it : items) {
            if (it.auto_c_start || it.auto_c_end) continue;
            std::optional<float> b;
            if (it.text) {
                // Text items were laid out at the content origin when their cross size was taken.
                const auto& lines = static_cast<ElementText*>(it.e)->lines_;
                if (!lines.empty()) b = it.e->box_.position.y + lines[0].position.y + lines[0].baseline - origin.y;
            } else {
                b = first_baseline(it.e);
            }
            it.baseline = it.c_start + b.value_or(it.cross + it.c_end);
            line_baseline = std::max(line_baseline, it.baseline);
        }
        // Lining up baselines can make the line taller than any item. With heights 40 and 50 and
        // baselines at 30 and 10, the second item moves down by 20 and ends at 70. No item is
        // stretched under baseline alignment, so none was sized to the earlier, smaller value.
        if (!cross_def)
            for (Item& it : items)
                if (!it.auto_c_start && !it.auto_c_end)
                    line_cross = std::max(line_cross, line_baseline - it.baseline + it.c_start + it.cross + it.c_end);
    }

    // Main-axis placement.
    float used = gaps;
    int auto_margins = 0;
    for (Item& it : items) {
        used += it.target + it.m_start + it.m_end;
        auto_margins += (it.auto_m_start ? 1 : 0) + (it.auto_m_end ? 1 : 0);
    }
    // The free space is negative when the items overflow because their minimums or zero shrink
    // factors stopped them from shrinking enough.
    float free = main_size - used;
    float lead = 0, between = 0;
    // Auto margins take positive free space before justify-content sees it: 90px over three auto
    // margins gives 30 each. Nothing is then left, so lead and between stay 0.
    if (free > 0 && auto_margins > 0) {
        float each = free / static_cast<float>(auto_margins);
        for (Item& it : items) {
            if (it.auto_m_start) it.m_start += each;
            if (it.auto_m_end) it.m_end += each;
        }
    } else {
        size_t n = items.size();
        // With negative free space, flex-end overflows at the start and center on both sides,
        // while the space-* values fall back to the start. For three items and 60px free,
        // space-between puts 30 between them, space-around 20 between and 10 at the ends, and
        // space-evenly 15 everywhere.
        switch (ecv.justify_content) {
            case kw::JustifyFlexEnd:
                lead = free;
                break;
            case kw::JustifyCenter:
                lead = free * 0.5f;
                break;
            case kw::JustifySpaceBetween:
                if (n > 1 && free > 0)
                    between = free / static_cast<float>(n - 1);
                else if (free < 0)
                    lead = 0;
                break;
            case kw::JustifySpaceAround:
                if (n > 0 && free > 0) {
                    between = free / static_cast<float>(n);
                    lead = between * 0.5f;
                }
                break;
            case kw::JustifySpaceEvenly:
                if (n > 0 && free > 0) {
                    between = free / static_cast<float>(n + 1);
                    lead = between;
                }
                break;
            default:
                break;
        }
    }
    float pos = lead;
    for (Item& it : items) {
        // Reversed, the items run from the main end, each still with its margins on its own sides.
        float start = pos + (reverse ? it.m_end : it.m_start);
        // In a 300px container, the first reversed item, 100px wide with a 10px end margin and no
        // lead, lands at 190, so its right edge is at 290 and the margin fits after it.
        float main_pos = reverse ? main_size - start - it.target : start;
        // Cross placement.
        float outer = it.cross + it.c_start + it.c_end;
        float cpos = it.c_start;
        // Auto cross margins take precedence over align-items. Two of them centre the item, but
        // never above or left of the line's start; a lone start margin pushes it to the end, and a
        // lone end margin leaves it at the start.
        if (it.auto_c_start && it.auto_c_end) {
            cpos = std::max(0.0f, (line_cross - it.cross) * 0.5f);
        } else if (it.auto_c_start) {
            cpos = line_cross - it.cross - it.c_end;
        } else if (!it.auto_c_end) {
            switch (ecv.align_items) {
                case kw::AlignFlexEnd:
                    cpos = line_cross - outer + it.c_start;
                    break;
                case kw::AlignCenter:
                    cpos = (line_cross - outer) * 0.5f + it.c_start;
                    break;
                case kw::AlignBaseline:
                    // In a column, baseline alignment leaves the item at its start margin.
                    if (by_baseline) cpos = line_baseline - it.baseline + it.c_start;
                    break;
                default:
                    break;
            }
        }
        Vector2f at =
            row ? Vector2f{origin.x + main_pos, origin.y + cpos} : Vector2f{origin.x + cpos, origin.y + main_pos};
        if (it.text) {
            // The text is laid out once more, at the width it was sized with, so that its lines
            // end up at the final position.
            text_item_size(it, row ? it.target : it.cross, at);
        } else {
            it.e->box_.position = at;
            apply_relative_offset(it.e, W, H);
        }
        // The margins include any share of free space added above, so the next item starts after
        // it.
        pos += it.m_start + it.target + it.m_end + gap + between;
    }
    return row ? line_cross : main_size;
}

}  // namespace uiengine
