// The layout's inline formatting: a run of text, inline elements and inline blocks cut into pieces, the
// pieces set into line boxes, the run's intrinsic widths, and the first baseline of a box.
#include <algorithm>
#include <cmath>

#include "layout.h"
#include "layout_access.h"
#include "string_utils.h"
#include "uiengine/core.h"
#include "uiengine/font.h"

namespace uiengine {

namespace {

// Turns a run into boxes in passes that share a flat list of pieces. Measuring and layout use the
// same collector, so both see the same words, blanks, breaks and atoms; measuring only adds up
// widths. Layout sizes the atoms, fills the lines, stacks them, places the pieces and then derives
// the boxes of inline elements and text nodes from the pieces they cover. Each pass reads what the
// one before stored in the pieces (width, then line and x), so their order is fixed. The baseline
// lookup reads the line positions that layout leaves in the text nodes.
struct Piece {
    enum Kind { Word, Space, Break, Atom } kind = Word;
    Element* node = nullptr;  // the text node, the atom, or the br
    std::string text;
    // For an atom this stays 0 until layout stores its margin-box width here.
    float width = 0.0f;
    bool collapsible = false;
    bool can_wrap = true;
    FontInstance* font = nullptr;
    // Index into the line list, or -1 for a blank dropped at the start of a line; later passes
    // skip negative values.
    int line = 0;
    // Distance from the start of the line, before text alignment and the run's origin are added.
    float x = 0.0f;
};

char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // The Latin-1 letters U+00E0 to U+00FE lie 32 above their capitals, except U+00F7, the
    // division sign. Characters outside these two ranges come back unchanged.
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
    // Carried across nodes, so a collapsible blank that ends one text node swallows one that
    // starts the next. It starts true, which drops collapsible blanks at the head of the run.
    bool last_space = true;

    void text(ElementText* t) {
        const ComputedValues& cv = t->computed_;
        FontInstance* font = LayoutEngine::font_for(core, cv);
        int ws = cv.white_space;
        // Pre-line is the mixed case: its blanks collapse, but its newlines still break the line.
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
            // Set after the switch, so each character is judged by the one before it: "ab cd"
            // capitalizes to "Ab Cd".
            word_start = is_sp;
        }
        std::string word;
        float ls = cv.letter_spacing;
        // Closes the word gathered so far. The width must be measured before the text is moved
        // into the piece, and the clear() gives the moved-from string a known empty state for the
        // next word.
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
            // Dropping the carriage return makes a CR LF pair count as one newline.
            if (c == '\r') continue;
            if (c == '\n' && !collapse_newlines) {
                flush_word();
                Piece p;
                p.kind = Piece::Break;
                p.node = t;
                pieces.push_back(p);
                // Collapsible blanks after a forced break are dropped, such as the indentation of
                // the next pre-line line.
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
                // A newline that gets here is a collapsing one, so it becomes an ordinary space.
                p.text.assign(1, ' ');
                // A preserved tab is as wide as four spaces; a collapsing one counts as a single
                // space.
                p.width = space_w * (c == '\t' && !collapse_spaces ? 4.0f : 1.0f);
                p.collapsible = collapse_spaces;
                p.can_wrap = wrap;
                pieces.push_back(std::move(p));
                // A preserved space leaves this false, so it doesn't swallow a collapsible blank
                // after it.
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

// Walks the tree depth first and sorts each element into one outcome: hidden, out of flow, text,
// break, inline element or atom. The tests run in that order, and only an inline element's
// children are visited; an atom's content is left to its own layout.
void PieceCollector::element(Element* e, LayoutEngine& engine, bool (*skipped)(const Element*),
                             bool (*out_of_flow)(const Element*)) {
    if (skipped(e)) {
        e->box_.hidden = true;
        return;
    }
    if (out_of_flow(e)) {
        // Adds no piece and leaves last_space alone, so blanks on both sides of an out-of-flow
        // element still collapse together.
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
        // A br isn't put in inline_nodes, so the final box pass never reaches it and its box is
        // reset here.
        e->box_.hidden = false;
        e->box_.size = {0, 0};
        return;
    }
    Vector2f dummy;
    // Only the yes or no answer matters here; the size written to dummy is ignored.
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

// The maximum is the widest line when only forced breaks end lines; the minimum is the widest
// stretch that can't be broken. Words of 20 and 30 with a space of 5 give max 55 and min 30, or
// min 55 when wrapping is off, because the unbroken stretch then runs on through the space.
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
                // The container's width isn't known yet, so percentages resolve against 0. This
                // must come before the margins are read below; layout resolves them again with the
                // real width.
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

// Returns the height of the stacked lines, 0 for a run of collapsed blanks only. `origin` is the
// run's top left in e's border box. `abs_list` must not be null if the run holds an out-of-flow
// element.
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
        // The room to shrink into excludes the margins, while percentages still use the full
        // width: in 400 px with a 100 px margin, a max-width of 50% is 200, not 150.
        float bw = cv.width.is_auto() ? shrink_to_fit(a, width - margins, width)
                                      : clamp_width(a, to_border_width(a, cv.width.resolve(width)), width);
        layout_box(a, bw, definite_height(a, std::nullopt), {width, std::nullopt}, abs_list);
        p.width = a->box_.size.x + margins;
    }

    // `above` and `below` are distances from the baseline, so pieces of different sizes share one
    // baseline and the line's height is their sum.
    struct LineInfo {
        float width = 0.0f;
        float above = 0.0f;
        float below = 0.0f;
        float top = 0.0f;
    };
    std::vector<LineInfo> lines(1);
    FontInstance* strut_font = font_for(core_, e->computed_);
    float strut_lh = line_height_of(e->computed_, strut_font);
    // Splits the leading evenly around the glyphs. Ascent 16, descent 4 and line height 30 leave
    // 10 of leading: above is 16 + 5 = 21, below is 30 - 21 = 9. A line height smaller than the
    // glyphs makes the leading negative and pulls the lines closer.
    auto text_metrics = [&](const ComputedValues& cv, FontInstance* font, float& above, float& below) {
        float asc = font ? font->metrics().ascent : cv.font_size * 0.8f;
        float desc = font ? font->metrics().descent : cv.font_size * 0.2f;
        float lh = line_height_of(cv, font);
        above = asc + (lh - (asc + desc)) * 0.5f;
        below = lh - above;
    };
    // Each line starts with the extent of e's own font and line height, so a line of smaller text,
    // or an empty one after a break, is no shorter than that.
    auto start_line = [&](LineInfo& l) {
        text_metrics(e->computed_, strut_font, l.above, l.below);
        (void)strut_lh;
    };
    start_line(lines.back());
    // `trailing` is the part of x taken by collapsible blanks since the last content; it is left
    // out of the line's final width, so it doesn't shift aligned text.
    float x = 0.0f, trailing = 0.0f;
    bool has_content = false;
    auto new_line = [&]() {
        lines.back().width = x - trailing;
        lines.emplace_back();
        start_line(lines.back());
        x = trailing = 0.0f;
        has_content = false;
    };
    // In this switch `continue` means the piece is finished, while `break` goes on to the
    // placement code below it.
    for (Piece& p : pieces) {
        switch (p.kind) {
            case Piece::Break:
                // A break belongs to the line it ends, so its place is recorded before new_line()
                // runs.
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
                // Only a line that already has content is ended here, so a piece wider than the
                // whole run gets a line to itself instead of leaving empty lines before it. The
                // 0.01 absorbs float rounding.
                if (has_content && p.can_wrap && x - trailing + p.width > width + 0.01f) new_line();
                break;
        }
        p.line = static_cast<int>(lines.size()) - 1;
        p.x = x;
        x += p.width;
        if (p.kind == Piece::Space && p.collapsible) {
            trailing += p.width;
        } else {
            // Preserved spaces come here too: they count as content and as part of the line's
            // width.
            trailing = 0.0f;
            has_content = true;
        }
        LineInfo& l = lines.back();
        if (p.kind == Piece::Atom) {
            float h = p.node->box_.size.y + p.node->box_.margin[EdgeTop] + p.node->box_.margin[EdgeBottom];
            // An atom stands with its bottom margin edge on the baseline, so it only raises
            // `above`; the room below still comes from e's font and the text on the line.
            l.above = std::max(l.above, h);
        } else {
            float above, below;
            // Uses the style of the text node itself, so a larger font or line height in a nested
            // element makes the whole line taller.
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
        // Breaks count as something, so such a run has a single line. Clearing its extents makes
        // the returned height 0, and the blanks between two blocks push nothing down.
        lines.resize(1);
        lines[0] = LineInfo{};
    }
    // A run that ends with a break has an empty last line that shows nothing; drop it unless it is
    // the only line.
    if (lines.size() > 1 && !pieces.empty() && pieces.back().kind == Piece::Break &&
        pieces.back().node->tag_name() != "br")
        lines.pop_back();

    float top = 0.0f;
    // Afterwards `top` is the height of the whole run, used below for out-of-flow elements and as
    // the result.
    for (LineInfo& l : lines) {
        l.top = top;
        top += l.above + l.below;
    }
    int align = e->computed_.text_align;
    // A 100 px line in 300 px moves by 200 when right-aligned and by 100 when centred. The clamp
    // at 0 lets a line wider than the run overflow to the right instead of starting left of the
    // origin.
    auto line_offset = [&](const LineInfo& l) {
        if (align == kw::TextAlignRight) return std::max(0.0f, width - l.width);
        if (align == kw::TextAlignCenter) return std::max(0.0f, (width - l.width) * 0.5f);
        return 0.0f;
    };

    // Boxes in e's border-box coordinates, then relative to each node's parent.
    struct Bounds {
        // Starts inside out, so the first add() sets all four sides and valid() stays false until
        // then. A zero-width rectangle still counts as valid.
        float l = kInfinity, t = kInfinity, r = -kInfinity, b = -kInfinity;
        void add(float x0, float y0, float x1, float y1) {
            l = std::min(l, x0);
            t = std::min(t, y0);
            r = std::max(r, x1);
            b = std::max(b, y1);
        }
        bool valid() const { return l <= r; }
    };
    // One rectangle per element across all its lines, so an inline element that wraps gets a
    // single box around every line it touches.
    std::unordered_map<Element*, Bounds> bounds;
    // Lines are appended below, and the same text may be laid out more than once, so those of an
    // earlier pass must go first.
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
            // With the baseline at 50, a height of 20 and margins of 5 above and below, h is 30
            // and y is 50 - 30 + 5 = 25; the bottom margin edge lands on 50.
            a->box_.position = {px + a->box_.margin[EdgeLeft], baseline - h + a->box_.margin[EdgeTop]};
            for (Element* anc = a->parent_node(); anc && anc != e; anc = anc->parent_node())
                bounds[anc].add(a->box_.position.x, a->box_.position.y, a->box_.position.x + a->box_.size.x,
                                a->box_.position.y + a->box_.size.y);
            continue;
        }
        if (p.kind == Piece::Break) {
            // A newline's piece points at its text node, whose box comes from the bounds, so only
            // a br is placed here.
            if (p.node->tag_name() == "br") p.node->box_.position = {px, baseline};
            continue;
        }
        auto* t = static_cast<ElementText*>(p.node);
        // Skip spaces that end a line.
        if (p.kind == Piece::Space && p.collapsible) {
            // Looks past further spaces on the same line: a collapsible one is kept only if some
            // other kind of piece follows it there.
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
        // Joins a piece to the previous one if both come from the same text node, share a line and
        // touch, so "hello world" on one line is stored as one entry instead of three.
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
        // Starts at the text node itself, so it gets bounds along with its inline ancestors. They
        // cover ascent to descent, not the line height.
        for (Element* anc = t; anc && anc != e; anc = anc->parent_node())
            bounds[anc].add(px, baseline - asc, px + p.width, baseline + desc);
    }
    // Inline elements and text nodes that produced nothing sit at the origin of the run.
    for (Element* n : nodes) {
        // The lookup inserts an empty entry for a node without pieces, and the zero-size rectangle
        // keeps infinities out of its box. This loop must finish before the next one reads these
        // bounds.
        Bounds& bd = bounds[n];
        if (!bd.valid()) bd.add(origin.x, origin.y, origin.x, origin.y);
    }
    for (Element* n : nodes) {
        const Bounds& bd = bounds[n];
        n->box_.hidden = false;
        n->box_.size = {bd.r - bd.l, bd.b - bd.t};
        n->box_.margin = n->box_.border = n->box_.padding = {0, 0, 0, 0};
        Vector2f parent_origin;
        // A direct child of e keeps e's coordinates; a deeper node subtracts its parent's corner,
        // so 120 inside a parent at 100 becomes 20.
        if (n->parent_node() != e) {
            auto it = bounds.find(n->parent_node());
            if (it != bounds.end()) parent_origin = {it->second.l, it->second.t};
        }
        n->box_.position = {bd.l - parent_origin.x, bd.t - parent_origin.y};
        // Moves the lines from e's coordinates into the text node's own box; first_baseline()
        // relies on this when it adds the two positions.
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
        // Applied last, so a relative offset moves the atom without stretching the boxes of the
        // inline elements around it.
        if (p.kind == Piece::Atom) apply_relative_offset(p.node, width, std::nullopt);
    }
    // The static position is the start of the run just below its last line. For a nested element
    // it is converted to the parent's coordinates, which needs the inline boxes placed above.
    for (Element* a : absolutes) {
        resolve_edges(a, width);
        Vector2f stat = origin + Vector2f{0, top};
        if (a->parent_node() != e) stat = stat - offset_within(a->parent_node(), e);
        abs_list->push_back({a, stat});
    }
    return top;
}

// Searches depth first in tree order and measures from the top of e's box: a text node at 10 with
// its first line at 4 and a baseline of 16 gives 30, and each level of nesting adds its own
// offset. Returns nothing if no text line is found, which leaves the fallback to the caller.
std::optional<float> LayoutEngine::first_baseline(const Element* e) const {
    for (const auto& cp : e->children_) {
        const Element* c = cp.get();
        // Scrollbars are children in the tree but not content, so text inside them must not set
        // the baseline.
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

}  // namespace uiengine
