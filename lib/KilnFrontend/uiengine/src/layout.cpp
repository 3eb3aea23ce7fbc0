#include "layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "string_utils.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/font.h"

namespace uiengine {

namespace {
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}  // namespace

// Access to the protected hooks of elements from the layout.
struct LayoutAccess {
    static bool intrinsic(Element* e, Vector2f& size, float available) { return e->intrinsic_size(size, available); }
    static bool hidden(const Element* e) { return e->layout_hidden(); }
    static void laid_out(Element* e) { e->on_layout(); }
};

LayoutEngine::LayoutEngine(Core* core, Vector2f viewport) : core_(core), viewport_(viewport) {
    static uint32_t counter = 0;
    generation_ = ++counter;
}

FontInstance* LayoutEngine::font_for(Core* core, const ComputedValues& cv) {
    if (!core) return nullptr;
    return core->fonts().get_instance(cv.font_family, cv.font_style, cv.font_weight, cv.font_size);
}

float LayoutEngine::line_height_of(const ComputedValues& cv, FontInstance* font) {
    if (cv.line_height_normal) return font ? font->metrics().line_spacing : cv.font_size * 1.2f;
    return cv.line_height;
}

// ---------------------------------------------------------------------------------------------
// Box helpers

void LayoutEngine::resolve_edges(Element* e, float cb_width) {
    const ComputedValues& cv = e->computed_;
    LayoutBox& b = e->box_;
    for (int i = 0; i < 4; ++i) {
        b.padding[i] = std::max(0.0f, cv.padding[i].resolve(cb_width));
        b.border[i] = std::max(0.0f, cv.border_width[i]);
        b.margin[i] = cv.margin[i].is_auto() ? 0.0f : cv.margin[i].resolve(cb_width);
    }
}

float LayoutEngine::frame_x(const Element* e) const {
    const LayoutBox& b = e->box_;
    return b.padding[EdgeLeft] + b.padding[EdgeRight] + b.border[EdgeLeft] + b.border[EdgeRight];
}

float LayoutEngine::frame_y(const Element* e) const {
    const LayoutBox& b = e->box_;
    return b.padding[EdgeTop] + b.padding[EdgeBottom] + b.border[EdgeTop] + b.border[EdgeBottom];
}

float LayoutEngine::to_border_width(const Element* e, float v) const {
    return e->computed_.border_box ? std::max(v, frame_x(e)) : v + frame_x(e);
}

float LayoutEngine::to_border_height(const Element* e, float v) const {
    return e->computed_.border_box ? std::max(v, frame_y(e)) : v + frame_y(e);
}

float LayoutEngine::clamp_width(const Element* e, float bw, float cb_width) const {
    const ComputedValues& cv = e->computed_;
    if (cv.max_width.type == Length::Type::Px || cv.max_width.type == Length::Type::Percent)
        bw = std::min(bw, to_border_width(e, cv.max_width.resolve(cb_width)));
    if (cv.min_width.type == Length::Type::Px || cv.min_width.type == Length::Type::Percent)
        bw = std::max(bw, to_border_width(e, cv.min_width.resolve(cb_width)));
    return std::max(bw, frame_x(e));
}

float LayoutEngine::clamp_height(const Element* e, float bh, std::optional<float> cb_height) const {
    const ComputedValues& cv = e->computed_;
    if (cv.max_height.is_definite(cb_height.has_value()))
        bh = std::min(bh, to_border_height(e, cv.max_height.resolve(cb_height.value_or(0))));
    if (cv.min_height.is_definite(cb_height.has_value()))
        bh = std::max(bh, to_border_height(e, cv.min_height.resolve(cb_height.value_or(0))));
    return std::max(bh, frame_y(e));
}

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
    for (const Element* p = e; p && p != ancestor; p = p->parent_node()) off = off + p->box_.position;
    return off;
}

// ---------------------------------------------------------------------------------------------
// Document

void LayoutEngine::layout_document(ElementDocument* doc) {
    Element* root = doc;
    resolve_edges(root, viewport_.x);
    const ComputedValues& cv = root->computed_;
    float bw = cv.width.is_auto() ? viewport_.x - root->box_.margin[EdgeLeft] - root->box_.margin[EdgeRight]
                                  : to_border_width(root, cv.width.resolve(viewport_.x));
    bw = clamp_width(root, bw, viewport_.x);
    std::optional<float> bh = definite_height(root, viewport_.y);
    root->box_.position = {root->box_.margin[EdgeLeft], root->box_.margin[EdgeTop]};
    std::vector<Pending> abs;
    layout_box(root, bw, bh, {viewport_.x, viewport_.y}, &abs);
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
    if (bh) content_h = std::max(0.0f, *bh - frame_y(e));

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
    e->scrollbar_width_ = guess_w;
    e->scrollbar_height_ = guess_h;
    e->scrollbar_x_ = e->scrollbar_y_ = false;
    auto inner_height = [&](float bar) {
        return content_h ? std::optional<float>(std::max(0.0f, *content_h - bar)) : std::nullopt;
    };
    float used_h = replaced ? (intrinsic.x > 0.0f ? content_w * intrinsic.y / intrinsic.x : intrinsic.y)
                            : layout_children(e, std::max(0.0f, content_w - guess_w), inner_height(guess_h), abs_list);
    b.size.y = bh ? *bh : clamp_height(e, used_h + frame_y(e) + guess_h, cb.height);

    // Scroll bars take room from the content; lay the children out again when that room changes.
    if (scrolls) {
        finish_overflow(e);
        float padding_h = b.size.y - b.border[EdgeTop] - b.border[EdgeBottom];
        float padding_w = b.size.x - b.border[EdgeLeft] - b.border[EdgeRight];
        bool need_y = cv.overflow_y == kw::OverflowScroll ||
                      (cv.overflow_y == kw::OverflowAuto && e->scroll_extent_.y > padding_h + 0.5f);
        bool need_x = cv.overflow_x == kw::OverflowScroll ||
                      (cv.overflow_x == kw::OverflowAuto && e->scroll_extent_.x > padding_w + 0.5f);
        float sw = need_y ? scrollbar_thickness(e->scrollbar_vertical_, true) : 0.0f;
        float sh = need_x ? scrollbar_thickness(e->scrollbar_horizontal_, false) : 0.0f;
        if (sw != guess_w || sh != guess_h) {
            if (abs_list == &own_abs) own_abs.clear();
            float h2 = layout_children(e, std::max(0.0f, content_w - sw), inner_height(sh), abs_list);
            if (!bh) b.size.y = clamp_height(e, h2 + frame_y(e) + sh, cb.height);
        }
        e->scrollbar_y_ = need_y;
        e->scrollbar_x_ = need_x;
        e->scrollbar_width_ = sw;
        e->scrollbar_height_ = sh;
    }

    if (positioned) layout_absolutes(e, own_abs);
    finish_overflow(e);
    layout_scrollbars(e);
    LayoutAccess::laid_out(e);
}

float LayoutEngine::measure_height(Element* e, float bw, const Containing& cb, std::vector<Pending>* abs_out) {
    // With an automatic height, the containing block's height matters only to e's own percentage
    // bounds. Measuring without it and bounding afterwards lets one measuring serve the item's flex
    // container both while it is measured and when it is laid out for good with a definite height;
    // keyed on that height, nested containers with percentage bounds measured each level twice over.
    Element::MeasuredHeight& m = e->measured_height_;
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
    for (int i = 0; i < e->num_dom_children_; ++i) {
        Element* c = e->children_[static_cast<size_t>(i)].get();
        if (c->box_.hidden) continue;
        float right = c->box_.position.x + c->box_.size.x + c->box_.margin[EdgeRight] - b.border[EdgeLeft];
        float bottom = c->box_.position.y + c->box_.size.y + c->box_.margin[EdgeBottom] - b.border[EdgeTop];
        extent.x = std::max(extent.x, right + b.padding[EdgeRight]);
        extent.y = std::max(extent.y, bottom + b.padding[EdgeBottom]);
    }
    e->scroll_extent_ = {std::max(extent.x, padding_size.x - e->scrollbar_width_),
                         std::max(extent.y, padding_size.y - e->scrollbar_height_)};
    Vector2f max = e->max_scroll();
    e->scroll_.x = std::clamp(e->scroll_.x, 0.0f, max.x);
    e->scroll_.y = std::clamp(e->scroll_.y, 0.0f, max.y);
    e->scroll_target_.x = std::clamp(e->scroll_target_.x, 0.0f, max.x);
    e->scroll_target_.y = std::clamp(e->scroll_target_.y, 0.0f, max.y);
}

void LayoutEngine::layout_scrollbars(Element* e) {
    LayoutBox& b = e->box_;
    auto place = [&](Element* bar, bool vertical, bool shown) {
        if (!bar) return;
        if (!shown || is_skipped(bar)) {
            bar->box_.hidden = true;
            for (auto& part : bar->children_) part->box_.hidden = true;
            return;
        }
        resolve_edges(bar, 0.0f);
        bar->box_.hidden = false;
        if (vertical) {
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
    place(e->scrollbar_vertical_, true, e->scrollbar_y_ && e->scrollbar_width_ > 0.0f);
    place(e->scrollbar_horizontal_, false, e->scrollbar_x_ && e->scrollbar_height_ > 0.0f);
    update_scrollbar_positions(e);
}

void update_scrollbar_positions(Element* e) {
    auto update = [&](Element* bar, bool vertical) {
        if (!bar || bar->box_.hidden) return;
        float track_len = vertical ? bar->box_.size.y : bar->box_.size.x;
        float thickness = vertical ? bar->box_.size.x : bar->box_.size.y;
        float view = vertical ? e->client_height() : e->client_width();
        float total = vertical ? e->scroll_height() : e->scroll_width();
        float max = vertical ? e->max_scroll().y : e->max_scroll().x;
        float pos = vertical ? e->scroll_.y : e->scroll_.x;
        float bar_len = total > 0.0f ? std::max(thickness, track_len * view / total) : track_len;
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
    if (!cv.left.is_auto())
        dx = cv.left.resolve(cb_width);
    else if (!cv.right.is_auto())
        dx = -cv.right.resolve(cb_width);
    if (cv.top.is_definite(cb_height.has_value()))
        dy = cv.top.resolve(cb_height.value_or(0));
    else if (cv.bottom.is_definite(cb_height.has_value()))
        dy = -cv.bottom.resolve(cb_height.value_or(0));
    e->box_.position = e->box_.position + Vector2f{dx, dy};
}

// ---------------------------------------------------------------------------------------------
// Children

float LayoutEngine::layout_children(Element* e, float content_width, std::optional<float> content_height,
                                    std::vector<Pending>* abs_list) {
    int d = e->computed_.display;
    if (d == kw::DisplayFlex || d == kw::DisplayInlineFlex)
        return layout_flex(e, content_width, content_height, abs_list);
    return layout_block_flow(e, content_width, content_height, abs_list);
}

float LayoutEngine::layout_block_flow(Element* e, float W, std::optional<float> H, std::vector<Pending>* abs_list) {
    LayoutBox& pb = e->box_;
    Vector2f origin{pb.border[EdgeLeft] + pb.padding[EdgeLeft], pb.border[EdgeTop] + pb.padding[EdgeTop]};
    float y = 0.0f;
    std::vector<Element*> run;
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
            resolve_edges(c, W);
            abs_list->push_back({c, {origin.x, origin.y + y}});
            c->box_.hidden = false;
            continue;
        }
        if (!is_block_level(c)) {
            run.push_back(c);
            continue;
        }
        flush_run();
        resolve_edges(c, W);
        LayoutBox& cb = c->box_;
        const ComputedValues& cv = c->computed_;
        float bw;
        float ml = cb.margin[EdgeLeft], mr = cb.margin[EdgeRight];
        if (!cv.width.is_auto()) {
            bw = clamp_width(c, to_border_width(c, cv.width.resolve(W)), W);
            float free = W - bw - ml - mr;
            bool auto_l = cv.margin[EdgeLeft].is_auto(), auto_r = cv.margin[EdgeRight].is_auto();
            if (auto_l && auto_r)
                ml = mr = std::max(0.0f, (W - bw) * 0.5f);
            else if (auto_l)
                ml = std::max(0.0f, ml + free);
            else if (auto_r)
                mr = std::max(0.0f, mr + free);
        } else if (float natural = replaced_width(c, H); natural > 0.0f) {
            bw = clamp_width(c, natural + frame_x(c), W);
        } else {
            bw = clamp_width(c, W - ml - mr, W);
        }
        cb.margin[EdgeLeft] = ml;
        cb.margin[EdgeRight] = mr;
        std::optional<float> bh = definite_height(c, H);
        layout_box(c, bw, bh, {W, H}, abs_list);
        cb.position = {origin.x + ml, origin.y + y + cb.margin[EdgeTop]};
        apply_relative_offset(c, W, H);
        y += cb.margin[EdgeTop] + cb.size.y + cb.margin[EdgeBottom];
    }
    flush_run();
    return y;
}

// ---------------------------------------------------------------------------------------------
// Inline formatting

namespace {

struct Piece {
    enum Kind { Word, Space, Break, Atom } kind = Word;
    Element* node = nullptr;  // the text node, the atom, or the br
    std::string text;
    float width = 0.0f;
    bool collapsible = false;
    bool can_wrap = true;
    FontInstance* font = nullptr;
    int line = 0;
    float x = 0.0f;
};

char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}
char32_t lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

}  // namespace

// Collects the pieces of a run. `atoms` receives inline blocks and replaced elements, `inline_nodes`
// the inline elements and text nodes in tree order, `absolutes` out-of-flow elements found inside.
struct PieceCollector {
    Core* core;
    std::vector<Piece>& pieces;
    std::vector<Element*>& inline_nodes;
    std::vector<Element*>& absolutes;
    bool last_space = true;

    void text(ElementText* t) {
        const ComputedValues& cv = t->computed_;
        FontInstance* font = LayoutEngine::font_for(core, cv);
        int ws = cv.white_space;
        bool collapse_spaces = ws == kw::WhiteSpaceNormal || ws == kw::WhiteSpaceNowrap || ws == kw::WhiteSpacePreLine;
        bool collapse_newlines = ws == kw::WhiteSpaceNormal || ws == kw::WhiteSpaceNowrap;
        bool wrap = ws == kw::WhiteSpaceNormal || ws == kw::WhiteSpacePreWrap || ws == kw::WhiteSpacePreLine;
        std::u32string s = utf8_to_utf32(t->text());
        bool word_start = true;
        for (char32_t& c : s) {
            bool is_sp = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            switch (cv.text_transform) {
                case kw::TextTransformUppercase:
                    c = upper(c);
                    break;
                case kw::TextTransformLowercase:
                    c = lower(c);
                    break;
                case kw::TextTransformCapitalize:
                    if (word_start) c = upper(c);
                    break;
                default:
                    break;
            }
            word_start = is_sp;
        }
        std::string word;
        float ls = cv.letter_spacing;
        auto flush_word = [&]() {
            if (word.empty()) return;
            Piece p;
            p.kind = Piece::Word;
            p.node = t;
            p.font = font;
            p.width = font ? font->string_width(word, ls) : 0.0f;
            p.text = std::move(word);
            p.can_wrap = wrap;
            pieces.push_back(std::move(p));
            word.clear();
            last_space = false;
        };
        float space_w = font ? font->glyph(' ').advance + ls : 0.0f;
        for (char32_t c : s) {
            if (c == '\r') continue;
            if (c == '\n' && !collapse_newlines) {
                flush_word();
                Piece p;
                p.kind = Piece::Break;
                p.node = t;
                pieces.push_back(p);
                last_space = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n') {
                flush_word();
                if (collapse_spaces && last_space) continue;
                Piece p;
                p.kind = Piece::Space;
                p.node = t;
                p.font = font;
                p.text.assign(1, ' ');
                p.width = space_w * (c == '\t' && !collapse_spaces ? 4.0f : 1.0f);
                p.collapsible = collapse_spaces;
                p.can_wrap = wrap;
                pieces.push_back(std::move(p));
                last_space = collapse_spaces;
                continue;
            }
            append_utf8(word, c);
        }
        flush_word();
    }

    void element(Element* e, LayoutEngine& engine, bool (*skipped)(const Element*),
                 bool (*out_of_flow)(const Element*));
};

namespace {
bool skipped_fn(const Element* e) { return e->computed().display == kw::DisplayNone || LayoutAccess::hidden(e); }
bool out_of_flow_fn(const Element* e) {
    int p = e->computed().position;
    return !e->is_text_node() && (p == kw::PositionAbsolute || p == kw::PositionFixed);
}
}  // namespace

void PieceCollector::element(Element* e, LayoutEngine& engine, bool (*skipped)(const Element*),
                             bool (*out_of_flow)(const Element*)) {
    if (skipped(e)) {
        e->box_.hidden = true;
        return;
    }
    if (out_of_flow(e)) {
        absolutes.push_back(e);
        return;
    }
    if (e->is_text_node()) {
        inline_nodes.push_back(e);
        text(static_cast<ElementText*>(e));
        return;
    }
    if (e->tag_name() == "br") {
        Piece p;
        p.kind = Piece::Break;
        p.node = e;
        pieces.push_back(p);
        last_space = true;
        e->box_.hidden = false;
        e->box_.size = {0, 0};
        return;
    }
    Vector2f dummy;
    bool replaced = LayoutAccess::intrinsic(e, dummy, 0.0f);
    if (e->computed_.display == kw::DisplayInline && !replaced) {
        inline_nodes.push_back(e);
        for (auto& c : e->children_) element(c.get(), engine, skipped, out_of_flow);
        return;
    }
    Piece p;
    p.kind = Piece::Atom;
    p.node = e;
    pieces.push_back(p);
    last_space = false;
}

LayoutEngine::Intrinsic LayoutEngine::inline_run_intrinsic(const std::vector<Element*>& run) {
    std::vector<Piece> pieces;
    std::vector<Element*> nodes, absolutes;
    PieceCollector collector{core_, pieces, nodes, absolutes};
    for (Element* c : run) collector.element(c, *this, skipped_fn, out_of_flow_fn);
    Intrinsic r;
    float line = 0.0f, word = 0.0f;
    for (Piece& p : pieces) {
        switch (p.kind) {
            case Piece::Word:
                line += p.width;
                word += p.width;
                r.min = std::max(r.min, p.can_wrap ? p.width : word);
                break;
            case Piece::Space:
                line += p.width;
                if (p.can_wrap)
                    word = 0.0f;
                else
                    word += p.width;
                break;
            case Piece::Break:
                r.max = std::max(r.max, line);
                line = word = 0.0f;
                break;
            case Piece::Atom: {
                resolve_edges(p.node, 0.0f);
                Intrinsic a = intrinsic_widths(p.node);
                float m = p.node->box_.margin[EdgeLeft] + p.node->box_.margin[EdgeRight];
                line += a.max + m;
                r.min = std::max(r.min, a.min + m);
                word = 0.0f;
                break;
            }
        }
    }
    r.max = std::max(r.max, line);
    return r;
}

float LayoutEngine::layout_inline_run(Element* e, const std::vector<Element*>& run, Vector2f origin, float width,
                                      std::vector<Pending>* abs_list) {
    std::vector<Piece> pieces;
    std::vector<Element*> nodes, absolutes;
    PieceCollector collector{core_, pieces, nodes, absolutes};
    for (Element* c : run) collector.element(c, *this, skipped_fn, out_of_flow_fn);

    // Lay out the atoms first: their sizes take part in the line filling.
    for (Piece& p : pieces) {
        if (p.kind != Piece::Atom) continue;
        Element* a = p.node;
        resolve_edges(a, width);
        const ComputedValues& cv = a->computed_;
        float margins = a->box_.margin[EdgeLeft] + a->box_.margin[EdgeRight];
        float bw = cv.width.is_auto() ? shrink_to_fit(a, width - margins, width)
                                      : clamp_width(a, to_border_width(a, cv.width.resolve(width)), width);
        layout_box(a, bw, definite_height(a, std::nullopt), {width, std::nullopt}, abs_list);
        p.width = a->box_.size.x + margins;
    }

    struct LineInfo {
        float width = 0.0f;
        float above = 0.0f;
        float below = 0.0f;
        float top = 0.0f;
    };
    std::vector<LineInfo> lines(1);
    FontInstance* strut_font = font_for(core_, e->computed_);
    float strut_lh = line_height_of(e->computed_, strut_font);
    auto text_metrics = [&](const ComputedValues& cv, FontInstance* font, float& above, float& below) {
        float asc = font ? font->metrics().ascent : cv.font_size * 0.8f;
        float desc = font ? font->metrics().descent : cv.font_size * 0.2f;
        float lh = line_height_of(cv, font);
        above = asc + (lh - (asc + desc)) * 0.5f;
        below = lh - above;
    };
    auto start_line = [&](LineInfo& l) {
        text_metrics(e->computed_, strut_font, l.above, l.below);
        (void)strut_lh;
    };
    start_line(lines.back());
    float x = 0.0f, trailing = 0.0f;
    bool has_content = false;
    auto new_line = [&]() {
        lines.back().width = x - trailing;
        lines.emplace_back();
        start_line(lines.back());
        x = trailing = 0.0f;
        has_content = false;
    };
    for (Piece& p : pieces) {
        switch (p.kind) {
            case Piece::Break:
                p.line = static_cast<int>(lines.size()) - 1;
                p.x = x;
                new_line();
                continue;
            case Piece::Space:
                if (p.collapsible && !has_content) {
                    p.line = -1;  // dropped at the start of a line
                    continue;
                }
                break;
            case Piece::Word:
            case Piece::Atom:
                if (has_content && p.can_wrap && x - trailing + p.width > width + 0.01f) new_line();
                break;
        }
        p.line = static_cast<int>(lines.size()) - 1;
        p.x = x;
        x += p.width;
        if (p.kind == Piece::Space && p.collapsible) {
            trailing += p.width;
        } else {
            trailing = 0.0f;
            has_content = true;
        }
        LineInfo& l = lines.back();
        if (p.kind == Piece::Atom) {
            float h = p.node->box_.size.y + p.node->box_.margin[EdgeTop] + p.node->box_.margin[EdgeBottom];
            l.above = std::max(l.above, h);
        } else {
            float above, below;
            text_metrics(p.node->computed_, p.font, above, below);
            l.above = std::max(l.above, above);
            l.below = std::max(l.below, below);
        }
    }
    lines.back().width = x - trailing;
    // Lines with nothing on them but collapsed blanks (such as the indentation between blocks in
    // markup) have no height; an inline element with a frame of its own is something.
    bool has_anything = false;
    for (const Piece& p : pieces)
        if (p.line >= 0 && !(p.kind == Piece::Space && p.collapsible)) has_anything = true;
    for (const Element* n : nodes) {
        if (has_anything || n->is_text_node()) continue;
        const ComputedValues& ncv = n->computed_;
        for (int i = 0; i < 4; ++i)
            if (ncv.padding[i].value != 0.0f || ncv.border_width[i] != 0.0f ||
                (!ncv.margin[i].is_auto() && ncv.margin[i].value != 0.0f))
                has_anything = true;
    }
    if (!has_anything) {
        lines.resize(1);
        lines[0] = LineInfo{};
    }
    // A run that ends with a break has an empty last line that shows nothing; drop it unless it is
    // the only line.
    if (lines.size() > 1 && !pieces.empty() && pieces.back().kind == Piece::Break &&
        pieces.back().node->tag_name() != "br")
        lines.pop_back();

    float top = 0.0f;
    for (LineInfo& l : lines) {
        l.top = top;
        top += l.above + l.below;
    }
    int align = e->computed_.text_align;
    auto line_offset = [&](const LineInfo& l) {
        if (align == kw::TextAlignRight) return std::max(0.0f, width - l.width);
        if (align == kw::TextAlignCenter) return std::max(0.0f, (width - l.width) * 0.5f);
        return 0.0f;
    };

    // Boxes in e's border-box coordinates, then relative to each node's parent.
    struct Bounds {
        float l = kInfinity, t = kInfinity, r = -kInfinity, b = -kInfinity;
        void add(float x0, float y0, float x1, float y1) {
            l = std::min(l, x0);
            t = std::min(t, y0);
            r = std::max(r, x1);
            b = std::max(b, y1);
        }
        bool valid() const { return l <= r; }
    };
    std::unordered_map<Element*, Bounds> bounds;
    for (Element* n : nodes)
        if (n->is_text_node()) static_cast<ElementText*>(n)->lines_.clear();

    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (p.line < 0 || p.line >= static_cast<int>(lines.size())) continue;
        const LineInfo& l = lines[static_cast<size_t>(p.line)];
        float px = origin.x + line_offset(l) + p.x;
        float baseline = origin.y + l.top + l.above;
        if (p.kind == Piece::Atom) {
            Element* a = p.node;
            float h = a->box_.size.y + a->box_.margin[EdgeTop] + a->box_.margin[EdgeBottom];
            a->box_.position = {px + a->box_.margin[EdgeLeft], baseline - h + a->box_.margin[EdgeTop]};
            for (Element* anc = a->parent_node(); anc && anc != e; anc = anc->parent_node())
                bounds[anc].add(a->box_.position.x, a->box_.position.y, a->box_.position.x + a->box_.size.x,
                                a->box_.position.y + a->box_.size.y);
            continue;
        }
        if (p.kind == Piece::Break) {
            if (p.node->tag_name() == "br") p.node->box_.position = {px, baseline};
            continue;
        }
        auto* t = static_cast<ElementText*>(p.node);
        // Skip spaces that end a line.
        if (p.kind == Piece::Space && p.collapsible) {
            bool last_on_line = true;
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                if (pieces[j].line != p.line) break;
                if (pieces[j].kind != Piece::Space) {
                    last_on_line = false;
                    break;
                }
            }
            if (last_on_line) continue;
        }
        float asc = p.font ? p.font->metrics().ascent : 0.0f;
        float desc = p.font ? p.font->metrics().descent : 0.0f;
        auto& tl = t->lines_;
        if (!tl.empty() && pieces[i - 1].node == t && pieces[i - 1].line == p.line && i > 0 &&
            std::fabs(tl.back().position.x + tl.back().width - px) < 0.01f) {
            tl.back().text += p.text;
            tl.back().width += p.width;
        } else {
            ElementText::Line line;
            line.text = p.text;
            line.position = {px, baseline - asc};
            line.width = p.width;
            line.baseline = asc;
            tl.push_back(std::move(line));
        }
        for (Element* anc = t; anc && anc != e; anc = anc->parent_node())
            bounds[anc].add(px, baseline - asc, px + p.width, baseline + desc);
    }
    // Inline elements and text nodes that produced nothing sit at the origin of the run.
    for (Element* n : nodes) {
        Bounds& bd = bounds[n];
        if (!bd.valid()) bd.add(origin.x, origin.y, origin.x, origin.y);
    }
    for (Element* n : nodes) {
        const Bounds& bd = bounds[n];
        n->box_.hidden = false;
        n->box_.size = {bd.r - bd.l, bd.b - bd.t};
        n->box_.margin = n->box_.border = n->box_.padding = {0, 0, 0, 0};
        Vector2f parent_origin;
        if (n->parent_node() != e) {
            auto it = bounds.find(n->parent_node());
            if (it != bounds.end()) parent_origin = {it->second.l, it->second.t};
        }
        n->box_.position = {bd.l - parent_origin.x, bd.t - parent_origin.y};
        if (n->is_text_node())
            for (auto& line : static_cast<ElementText*>(n)->lines_)
                line.position = line.position - Vector2f{bd.l, bd.t};
    }
    // Atoms and breaks inside inline elements are positioned relative to that element.
    for (Piece& p : pieces) {
        if ((p.kind == Piece::Atom || (p.kind == Piece::Break && p.node->tag_name() == "br")) &&
            p.node->parent_node() != e) {
            auto it = bounds.find(p.node->parent_node());
            if (it != bounds.end())
                p.node->box_.position = p.node->box_.position - Vector2f{it->second.l, it->second.t};
        }
        if (p.kind == Piece::Atom) apply_relative_offset(p.node, width, std::nullopt);
    }
    for (Element* a : absolutes) {
        resolve_edges(a, width);
        Vector2f stat = origin + Vector2f{0, top};
        if (a->parent_node() != e) stat = stat - offset_within(a->parent_node(), e);
        abs_list->push_back({a, stat});
    }
    return top;
}

std::optional<float> LayoutEngine::first_baseline(const Element* e) const {
    for (const auto& cp : e->children_) {
        const Element* c = cp.get();
        if (c == e->scrollbar_vertical_ || c == e->scrollbar_horizontal_ || c->box_.hidden) continue;
        if (c->is_text_node()) {
            const auto& lines = static_cast<const ElementText*>(c)->lines_;
            if (!lines.empty()) return c->box_.position.y + lines[0].position.y + lines[0].baseline;
            continue;
        }
        if (is_out_of_flow(c)) continue;
        if (std::optional<float> b = first_baseline(c)) return c->box_.position.y + *b;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Intrinsic sizes

LayoutEngine::Intrinsic LayoutEngine::intrinsic_widths(Element* e) {
    if (e->layout_generation_ == generation_) return {e->cached_min_content_, e->cached_max_content_};
    Intrinsic r;
    resolve_edges(e, 0.0f);
    const ComputedValues& cv = e->computed_;
    if (cv.width.type == Length::Type::Px)
        r.min = r.max = to_border_width(e, cv.width.value);
    else
        r = content_widths(e);
    if (cv.max_width.type == Length::Type::Px) {
        r.max = std::min(r.max, to_border_width(e, cv.max_width.value));
        r.min = std::min(r.min, r.max);
    }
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
                if (flex) flush();
                continue;
            }
            flush();
            Intrinsic ci = intrinsic_widths(c);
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
    if (!LayoutAccess::intrinsic(e, natural, kInfinity) || natural.x <= 0.0f) return 0.0f;
    // A replaced element with only a height keeps its proportions.
    std::optional<float> bh = definite_height(e, cb_height);
    if (bh && natural.y > 0.0f) return std::max(0.0f, *bh - frame_y(e)) * natural.x / natural.y;
    return natural.x;
}

float LayoutEngine::shrink_to_fit(Element* e, float available, float cb_width) {
    Intrinsic i = intrinsic_widths(e);
    return clamp_width(e, std::min(std::max(i.min, available), i.max), cb_width);
}

// ---------------------------------------------------------------------------------------------
// Absolute positioning

void LayoutEngine::layout_absolutes(Element* cb_el, std::vector<Pending>& pending) {
    const LayoutBox& cbb = cb_el->box_;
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
        std::vector<Pending> nested;
        layout_box(a, bw, bh, {cw, ch}, &nested);
        Vector2f parent_off = a->parent_node() == cb_el ? Vector2f{} : offset_within(a->parent_node(), cb_el);
        Vector2f stat = pd.static_position + parent_off - Vector2f{cbb.border[EdgeLeft], cbb.border[EdgeTop]};
        if (pd.in_flex) stat = stat + flex_static_offset(a->parent_node(), a);
        float x, y;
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
        b.position = Vector2f{x + cbb.border[EdgeLeft], y + cbb.border[EdgeTop]} - parent_off;
    }
}

Vector2f LayoutEngine::flex_static_offset(const Element* container, const Element* child) const {
    const ComputedValues& ecv = container->computed_;
    const LayoutBox& pb = container->box_;
    const LayoutBox& b = child->box_;
    bool row = ecv.flex_direction == kw::FlexRow || ecv.flex_direction == kw::FlexRowReverse;
    bool reverse = ecv.flex_direction == kw::FlexRowReverse || ecv.flex_direction == kw::FlexColumnReverse;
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
    if (reverse) main = main_free - main;
    if (ecv.align_items == kw::AlignFlexEnd)
        cross = cross_free;
    else if (ecv.align_items == kw::AlignCenter)
        cross = cross_free * 0.5f;
    return row ? Vector2f{main, cross} : Vector2f{cross, main};
}

// ---------------------------------------------------------------------------------------------
// Flexbox (one line)

float LayoutEngine::layout_flex(Element* e, float W, std::optional<float> H, std::vector<Pending>* abs_list) {
    const ComputedValues& ecv = e->computed_;
    LayoutBox& pb = e->box_;
    Vector2f origin{pb.border[EdgeLeft] + pb.padding[EdgeLeft], pb.border[EdgeTop] + pb.padding[EdgeTop]};
    bool row = ecv.flex_direction == kw::FlexRow || ecv.flex_direction == kw::FlexRowReverse;
    bool reverse = ecv.flex_direction == kw::FlexRowReverse || ecv.flex_direction == kw::FlexColumnReverse;
    std::optional<float> main_def = row ? std::optional<float>(W) : H;
    std::optional<float> cross_def = row ? H : std::optional<float>(W);
    float gap = (row ? ecv.column_gap : ecv.row_gap).resolve(main_def.value_or(0));

    struct Item {
        Element* e;
        bool text = false;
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
        if (c == e->scrollbar_vertical_ || c == e->scrollbar_horizontal_) continue;
        if (is_skipped(c)) {
            c->box_.hidden = true;
            continue;
        }
        if (c->is_text_node()) {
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
            abs_list->push_back({c, origin, true});
            continue;
        }
        Item it;
        it.e = c;
        items.push_back(it);
    }

    auto text_item_size = [&](Item& it, float width, Vector2f at) {
        std::vector<Element*> run{it.e};
        return layout_inline_run(e, run, at, width, abs_list);
    };

    // An item does not shrink below its content (nor below its own size, if that is smaller). The
    // content is measured without the item's own size, which is only the upper bound.
    auto automatic_min = [&](const Item& it) {
        Element* c = it.e;
        const ComputedValues& cv = c->computed_;
        const Length& main_prop = row ? cv.width : cv.height;
        float content;
        if (row) {
            content = std::min(content_widths(c).min, it.max);
        } else {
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
        resolve_edges(c, W);
        const ComputedValues& cv = c->computed_;
        const LayoutBox& b = c->box_;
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
        if (basis.is_definite(main_def.has_value())) {
            it.base = to_border_main(basis.resolve(main_def.value_or(0)));
        } else if (!main_prop.is_auto() && main_prop.is_definite(main_def.has_value())) {
            it.base = to_border_main(main_prop.resolve(main_def.value_or(0)));
        } else if (row) {
            it.base = intrinsic_widths(c).max;
        } else {
            // Content height at the item's cross size.
            float cross_w;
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
        if (max_l.is_definite(main_def.has_value())) it.max = to_border_main(max_l.resolve(main_def.value_or(0)));
        if (min_l.is_definite(main_def.has_value())) {
            it.min = to_border_main(min_l.resolve(main_def.value_or(0)));
        } else if (min_l.is_auto() && (row ? cv.overflow_x : cv.overflow_y) == kw::OverflowVisible) {
            // A base size taken from the item's own size is at least the automatic minimum, which then
            // matters only if the line shrinks; measuring the content costs, so it waits until then.
            it.min_deferred = !basis.is_definite(main_def.has_value()) && !main_prop.is_auto() &&
                              main_prop.is_definite(main_def.has_value());
            if (!it.min_deferred) it.min = automatic_min(it);
        }
        it.min = std::max(it.min, row ? frame_x(c) : frame_y(c));
        it.hypo = std::clamp(it.base, it.min, std::max(it.min, it.max));
        it.inner_base = std::max(0.0f, it.base - (row ? frame_x(c) : frame_y(c)));
        sum_hypo += it.hypo + it.m_start + it.m_end;
    }
    float gaps = items.size() > 1 ? gap * static_cast<float>(items.size() - 1) : 0.0f;

    // A column of automatic height is as tall as its items, within its own min and max heights; its
    // items flex within that height as they would within a fixed one.
    std::optional<float> flex_main = main_def;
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
        if (!grow)
            for (Item& it : items)
                if (it.min_deferred) it.min = std::max(automatic_min(it), row ? frame_x(it.e) : frame_y(it.e));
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
            if (grow && sum_factor < 1.0f) free = std::min(free, (main_size - sum_hypo - gaps) * sum_factor);
            float total_violation = 0;
            for (Item& it : items) {
                if (it.frozen) continue;
                float f =
                    it.text ? (grow ? 0.0f : 1.0f) : (grow ? it.e->computed_.flex_grow : it.e->computed_.flex_shrink);
                float t = it.base;
                if (grow && sum_factor > 0) t += free * f / sum_factor;
                if (!grow && sum_scaled > 0) t += free * (f * it.inner_base) / sum_scaled;
                float clamped = std::clamp(t, it.min, std::max(it.min, it.max));
                total_violation += clamped - t;
                it.target = clamped;
            }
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
    if (cross_def) line_cross = *cross_def;

    // Final sizes.
    for (Item& it : items) {
        if (it.text) continue;
        Element* c = it.e;
        if (row) {
            if (it.stretched) {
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
    float free = main_size - used;
    float lead = 0, between = 0;
    if (free > 0 && auto_margins > 0) {
        float each = free / static_cast<float>(auto_margins);
        for (Item& it : items) {
            if (it.auto_m_start) it.m_start += each;
            if (it.auto_m_end) it.m_end += each;
        }
    } else {
        size_t n = items.size();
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
        float main_pos = reverse ? main_size - start - it.target : start;
        // Cross placement.
        float outer = it.cross + it.c_start + it.c_end;
        float cpos = it.c_start;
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
                    if (by_baseline) cpos = line_baseline - it.baseline + it.c_start;
                    break;
                default:
                    break;
            }
        }
        Vector2f at =
            row ? Vector2f{origin.x + main_pos, origin.y + cpos} : Vector2f{origin.x + cpos, origin.y + main_pos};
        if (it.text) {
            text_item_size(it, row ? it.target : it.cross, at);
        } else {
            it.e->box_.position = at;
            apply_relative_offset(it.e, W, H);
        }
        pos += it.m_start + it.target + it.m_end + gap + between;
    }
    return row ? line_cross : main_size;
}

}  // namespace uiengine
