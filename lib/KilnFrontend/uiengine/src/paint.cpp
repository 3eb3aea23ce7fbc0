/*
 * Turns the laid-out documents of a context into render calls. The element trees are first
 * flattened into a list in paint order, where each entry carries the opacity, clip and transform
 * gathered from its ancestors; the list is then drawn from front to back of the vector, so later
 * entries cover earlier ones. Each element keeps its vertices in a PaintCache, which is rebuilt
 * only when a value it was made from differs. Scissor and transform changes go through
 * apply_state, which compares them with one shared record and skips repeated calls. That record
 * has to be reset whenever the renderer's real state may differ from it, which is why
 * paint_context does so at both ends.
 */
#include "paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "layout.h"
#include "string_utils.h"
#include "uiengine/context.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/font.h"
#include "uiengine/render_interface.h"

namespace uiengine {

struct PaintAccess {
    static void paint(Element* e, PaintContext& pc) { e->paint_content(pc); }
    static bool hidden(const Element* e) { return e->layout_hidden(); }
    static const std::vector<ElementPtr>& children(const Element* e) { return e->children_; }
    // Scroll bars are stored among the ordinary children and told apart by address, so every walk
    // over the children has to ask here to treat them differently.
    static bool is_scrollbar(const Element* parent, const Element* c) {
        return c == parent->scrollbar_vertical_ || c == parent->scrollbar_horizontal_;
    }
    static const ComputedValues& cv(const Element* e) { return e->computed_; }
    static const LayoutBox& box(const Element* e) { return e->box_; }
    // Returns a reference to the element's own pointer, so that paint_context can create the cache
    // in place on the first paint.
    static std::shared_ptr<PaintCache>& cache(Element* e) { return e->paint_cache_; }
};

// What an element drew last time and what it depended on. Geometry is kept relative to the element's
// origin, so moving (scrolling, layout shifts) reuses it; anything else it was made from differs, and it
// is made again.
struct PaintCache {
    // Box: background and borders.
    bool box_valid = false;
    Vector2f size;
    std::array<float, 4> border{};
    std::array<Colourb, 4> border_colour{};
    std::array<Length, 4> border_radius{};
    Colourb background;
    // Part of the key because opacity is multiplied into the vertex colours: an element that fades
    // gets new vertices at each step.
    float opacity = -1.0f;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    // Text: per line, one batch per atlas page.
    struct Batch {
        // The texture is not stored with the batch; it is looked up from the page number at every
        // draw.
        int page;
        std::vector<Vertex> vertices;
        std::vector<int> indices;
    };
    struct Line {
        std::string text;
        std::vector<Batch> batches;
    };
    bool text_valid = false;
    // Used only for comparing addresses; the cache never reads through it.
    const FontInstance* font = nullptr;
    Colourb colour;
    float letter_spacing = 0.0f;
    std::vector<Line> lines;
};

namespace {

// The render state last set, so that each draw only changes what differs.
struct RenderState {
    // While a "known" flag is false, the next apply_state sends its call whatever the other fields
    // say.
    bool scissor_known = false;
    bool scissor_enabled = false;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    bool transform_known = false;
    bool has_transform = false;
    Matrix4f transform;
};
// A plain global without a lock, shared by all contexts, so painting must not run on two threads
// at once.
RenderState g_state;

// Brings the renderer to the entry's clip and transform before a draw. A clip_override replaces
// the entry's clip and turns clipping on even for an unclipped entry; the transform is taken from
// the entry in both cases.
void apply_state(RenderInterface* render, const PaintEntry& entry, const Rectf* clip_override = nullptr) {
    bool clipped = clip_override ? true : entry.clipped;
    Rectf clip = clip_override ? *clip_override : entry.clip;
    if (!clipped) {
        if (!g_state.scissor_known || g_state.scissor_enabled) {
            render->enable_scissor_region(false);
            g_state.scissor_enabled = false;
            g_state.scissor_known = true;
        }
    } else {
        // Rounds outwards, so that pixels covered only in part are kept: a clip from 10.4 to 20.2
        // gives x = 10 and w = 21 - 10 = 11. The size is measured from the rounded x, in double,
        // and an inverted clip ends as 0.
        int x = saturate_int(std::floor(clip.x)), y = saturate_int(std::floor(clip.y));
        int w = saturate_int(std::max(0.0, std::ceil(static_cast<double>(clip.right())) - x));
        int h = saturate_int(std::max(0.0, std::ceil(static_cast<double>(clip.bottom())) - y));
        if (!g_state.scissor_known || !g_state.scissor_enabled) {
            render->enable_scissor_region(true);
            g_state.scissor_enabled = true;
            g_state.scissor_known = true;
            // No real width is negative, so this forces the region to be sent again after the
            // scissor was switched on.
            g_state.sw = -1;
        }
        if (x != g_state.sx || y != g_state.sy || w != g_state.sw || h != g_state.sh) {
            render->set_scissor_region(x, y, w, h);
            g_state.sx = x;
            g_state.sy = y;
            g_state.sw = w;
            g_state.sh = h;
        }
    }
    if (!g_state.transform_known || g_state.has_transform != entry.has_transform ||
        (entry.has_transform && g_state.transform.m != entry.transform.m)) {
        render->set_transform(entry.has_transform ? &entry.transform : nullptr);
        g_state.transform_known = true;
        g_state.has_transform = entry.has_transform;
        g_state.transform = entry.transform;
    }
}

// Gives the upright rectangle around the four transformed corners, since a scissor region cannot
// be turned. A 10 by 10 square rotated by 45 degrees yields bounds about 14.1 wide.
Rectf transformed_bounds(const Matrix4f& m, Rectf r) {
    Vector2f pts[4] = {m.transform_point({r.x, r.y}), m.transform_point({r.right(), r.y}),
                       m.transform_point({r.x, r.bottom()}), m.transform_point({r.right(), r.bottom()})};
    float l = pts[0].x, t = pts[0].y, rr = pts[0].x, b = pts[0].y;
    for (const Vector2f& p : pts) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        rr = std::max(rr, p.x);
        b = std::max(b, p.y);
    }
    return {l, t, rr - l, b - t};
}

struct ListBuilder {
    PaintList& list;

    // Lists e and its subtree in paint order, starting from the parent's state. layer_root says
    // that e is to be listed now although it has a z-index; without it a deferred element would
    // defer itself again without end.
    void visit(Element* e, const PaintEntry& parent, bool layer_root) {
        const LayoutBox& box = PaintAccess::box(e);
        const ComputedValues& cv = PaintAccess::cv(e);
        if (box.hidden || cv.display == kw::DisplayNone || PaintAccess::hidden(e)) return;
        if (!e->is_text_node() && !cv.z_index_auto && e->parent_node() && !layer_root) {
            // The parent's state is copied along, so an element painted later still gets the clip,
            // opacity and transform of its place in the tree.
            list.deferred.push_back({e, parent, cv.z_index, list.deferred.size()});
            return;
        }
        PaintEntry entry = parent;
        entry.element = e;
        // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25. Each element is blended
        // by itself, not its subtree as one picture.
        entry.opacity = parent.opacity * (e->is_text_node() ? 1.0f : cv.opacity);
        if (!e->is_text_node() && cv.transform && !cv.transform->primitives.empty()) {
            // The element's own transform acts on a point first, then the parent's. Should the two
            // cancel out, the flag is cleared and the entry draws without a transform.
            entry.transform = parent.transform * own_transform(e, cv, box.size);
            entry.has_transform = !entry.transform.is_identity();
        }
        // Invisible elements are only left out of the list; their children are still visited and
        // may be visible. The hidden and display tests above drop the whole subtree instead.
        if (cv.visibility == kw::VisibilityVisible) list.entries.push_back(entry);

        // Children: clipped to the padding box when the element hides or scrolls its overflow.
        PaintEntry child_state = entry;
        // One axis that is not visible is enough to clip both. The new clip is cut with the
        // inherited one, so a nested clip can only get smaller.
        if (cv.overflow_x != kw::OverflowVisible || cv.overflow_y != kw::OverflowVisible) {
            Vector2f pad = e->absolute_offset(BoxArea::Padding);
            Rectf r{pad.x, pad.y, e->client_width(), e->client_height()};
            Rectf screen = entry.has_transform ? transformed_bounds(entry.transform, r) : r;
            child_state.clip = entry.clipped ? entry.clip.intersect(screen) : screen;
            child_state.clipped = true;
        }
        // In-flow children first, then positioned ones, then the scroll bars (unclipped), each in
        // document order. Three passes over the children instead of sorting them into lists.
        const auto& children = PaintAccess::children(e);
        const auto positioned = [](const Element* c) {
            return !c->is_text_node() && PaintAccess::cv(c).position != kw::PositionStatic;
        };
        for (const ElementPtr& c : children)
            if (!PaintAccess::is_scrollbar(e, c.get()) && !positioned(c.get())) visit(c.get(), child_state, false);
        for (const ElementPtr& c : children)
            if (!PaintAccess::is_scrollbar(e, c.get()) && positioned(c.get())) visit(c.get(), child_state, false);
        // Scroll bars get entry and not child_state: this element's own clip does not cut them,
        // while the clips of its ancestors still do.
        for (const ElementPtr& c : children)
            if (PaintAccess::is_scrollbar(e, c.get())) visit(c.get(), entry, false);
    }

    void run(ElementDocument* doc) {
        PaintEntry root;
        list.deferred.clear();
        visit(doc, root, true);
        // Elements with a z-index paint above the document's other content, lowest index first.
        size_t done = 0;
        // Elements deferred while a batch is visited form the next batch, after the whole current
        // one. With A (z 1) and C (z 2) in the first batch and B (z -5) inside A, the order is A,
        // C, B.
        while (done < list.deferred.size()) {
            list.batch.assign(list.deferred.begin() + static_cast<long>(done), list.deferred.end());
            done = list.deferred.size();
            // Stable by z: an insertion sort, which needs no buffer (std::stable_sort takes one).
            for (size_t i = 1; i < list.batch.size(); ++i) {
                PaintList::Deferred d = list.batch[i];
                size_t j = i;
                // The strict comparison leaves equal indices in document order; with <= they would
                // swap.
                for (; j > 0 && d.z < list.batch[j - 1].z; --j) list.batch[j] = list.batch[j - 1];
                list.batch[j] = d;
            }
            // Visiting may defer more elements, which reallocates `deferred` but not `batch`.
            for (size_t i = 0; i < list.batch.size(); ++i) {
                const PaintList::Deferred d = list.batch[i];
                visit(d.element, d.state, true);
            }
        }
        list.deferred.clear();
    }
};

// Segments of a corner arc: about one per two pixels of radius, an even count from 2 to 16.
int arc_segments(float rx, float ry) {
    // A radius of 5 gives ceil(2.5) = 3 and so 6 segments; 0 still gives 2, so that each corner
    // has a middle point where one side's colour ends and the next begins. The upper limit must
    // match the 17 points per corner reserved in generate_box_geometry.
    float half = std::ceil(std::max(rx, ry) / 2.0f);
    if (!(half > 1.0f)) return 2;  // also for not-a-number
    return half >= 8.0f ? 16 : static_cast<int>(half) * 2;
}

// Expects the corners in order around the quad, as it is split along a-c. The indices start at the
// current vertex count, so quads can be appended to a filled buffer.
void add_quad(std::vector<Vertex>& v, std::vector<int>& idx, Vector2f a, Vector2f b, Vector2f c, Vector2f d,
              Colourb col) {
    int base = static_cast<int>(v.size());
    v.push_back({a, col, {0, 0}});
    v.push_back({b, col, {0, 0}});
    v.push_back({c, col, {0, 0}});
    v.push_back({d, col, {0, 0}});
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

// Layout is updated before the walk because clips and transforms are computed from absolute
// offsets. Documents follow each other in index order, and since each is run to its end, a z-index
// never lifts an element above a later document. Entries hold plain element pointers, so the list
// must not outlive a change to the tree.
void build_paint_list(Context* context, PaintList& list) {
    list.entries.clear();
    ListBuilder builder{list};
    for (int i = 0; i < context->num_documents(); ++i) {
        ElementDocument* doc = context->document(i);
        if (!doc->is_shown()) continue;
        doc->update_layout();
        builder.run(doc);
    }
}

std::vector<PaintEntry> build_paint_list(Context* context) {
    PaintList list;
    build_paint_list(context, list);
    return std::move(list.entries);
}

// Gives the matrix that turns, scales or moves an element about its transform origin, in the same
// absolute coordinates as layout. For a 100 by 40 box at (10, 20) with an origin of 50% 50% the
// fixed point is (60, 40). An element without primitives gets the identity.
Matrix4f own_transform(const Element* e, const ComputedValues& cv, Vector2f border_size) {
    if (!cv.transform || cv.transform->primitives.empty()) return {};
    Vector2f origin = e->absolute_offset(BoxArea::Border);
    float ox = origin.x + cv.transform_origin_x.resolve(border_size.x);
    float oy = origin.y + cv.transform_origin_y.resolve(border_size.y);
    Matrix4f local;
    float dp = e->context() ? e->context()->density_independent_pixel_ratio() : 1.0f;
    for (const TransformPrimitive& p : cv.transform->primitives) {
        // Resolves a translation value to pixels: -50% of a 200 wide box is -50 * 0.01 * 200 =
        // -100. Units not listed are taken as pixels already.
        auto len = [&](int i, float base) {
            switch (p.units[i]) {
                case Unit::Percent:
                    return p.values[i] * 0.01f * base;
                case Unit::Dp:
                    return p.values[i] * dp;
                case Unit::Em:
                    return p.values[i] * cv.font_size;
                default:
                    return p.values[i];
            }
        };
        using K = TransformPrimitive::Kind;
        switch (p.kind) {
            // Every step is multiplied on the right, so the last primitive acts on a point first:
            // "translate rotate" turns the box in place and then moves it.
            case K::Translate2D:
                local = local * Matrix4f::translate(len(0, border_size.x), len(1, border_size.y));
                break;
            case K::TranslateX:
                local = local * Matrix4f::translate(len(0, border_size.x), 0);
                break;
            case K::TranslateY:
                local = local * Matrix4f::translate(0, len(0, border_size.y));
                break;
            case K::Scale2D:
                local = local * Matrix4f::scale(p.values[0], p.values[1]);
                break;
            case K::ScaleX:
                local = local * Matrix4f::scale(p.values[0], 1);
                break;
            case K::ScaleY:
                local = local * Matrix4f::scale(1, p.values[0]);
                break;
            case K::Rotate2D:
                local = local * Matrix4f::rotate(p.values[0]);
                break;
        }
    }
    // Read from the right: move the origin to zero, apply the primitives, move it back.
    return Matrix4f::translate(ox, oy) * local * Matrix4f::translate(-ox, -oy);
}

// ---------------------------------------------------------------------------------------------
// Box geometry

void generate_box_geometry(const LayoutBox& box, const ComputedValues& cv, Vector2f origin, float opacity,
                           std::vector<Vertex>& vertices, std::vector<int>& indices) {
    // Appends to both vectors and clears neither, so the caller has to empty them for a rebuild. A
    // box without area adds nothing.
    float w = box.size.x, h = box.size.y;
    if (w <= 0 || h <= 0) return;
    // Outer radii, scaled down together when adjacent ones would overlap.
    float r[4];
    // Percentages refer to the shorter side, which makes corners round and not elliptical. Indices
    // run clockwise from the top left.
    for (int i = 0; i < 4; ++i) r[i] = std::max(0.0f, cv.border_radius[static_cast<size_t>(i)].resolve(std::min(w, h)));
    // One factor for all four keeps their proportions. On a box 100 wide, top radii of 80 and 40
    // give f = 100 / 120, so they become about 66.7 and 33.3.
    float f = 1.0f;
    if (r[0] + r[1] > w) f = std::min(f, w / (r[0] + r[1]));
    if (r[3] + r[2] > w) f = std::min(f, w / (r[3] + r[2]));
    if (r[0] + r[3] > h) f = std::min(f, h / (r[0] + r[3]));
    if (r[1] + r[2] > h) f = std::min(f, h / (r[1] + r[2]));
    for (float& x : r) x *= f;
    // A border thinner than a pixel (a thin line at a small window's dp ratio) is drawn one pixel wide, or
    // it would cover no pixel's sampling point in some rows and vanish there. Layout keeps the true width,
    // so the rows do not move.
    std::array<float, 4> bw = box.border;
    for (float& width : bw)
        if (width > 0.0f && width < 1.0f) width = 1.0f;
    // A box too small for the widened borders keeps its own, so that they never cross.
    if (bw[EdgeTop] + bw[EdgeBottom] > h) {
        // With a height of 1.5 and two borders of 0.6, the widened sum of 2 does not fit, so both
        // go back to 0.6.
        bw[EdgeTop] = box.border[EdgeTop];
        bw[EdgeBottom] = box.border[EdgeBottom];
    }
    if (bw[EdgeLeft] + bw[EdgeRight] > w) {
        bw[EdgeLeft] = box.border[EdgeLeft];
        bw[EdgeRight] = box.border[EdgeRight];
    }
    // Corners clockwise from the top left: centre of the outer arc, outer radii, inner radii, angles.
    struct Corner {
        // a0 is the angle at which the corner's arc begins. As y grows downwards, rising angles
        // run clockwise on the screen: the top left corner goes from 180 (left) to 270 (top).
        float cx, cy, orx, ory, irx, iry, a0;
    };
    // The inner radius is what the border leaves of the outer one, and at least 0: a radius of 4
    // under a border of 6 has a sharp inner corner.
    Corner corners[4] = {
        {r[0], r[0], r[0], r[0], std::max(0.0f, r[0] - bw[EdgeLeft]), std::max(0.0f, r[0] - bw[EdgeTop]), 180.0f},
        {w - r[1], r[1], r[1], r[1], std::max(0.0f, r[1] - bw[EdgeRight]), std::max(0.0f, r[1] - bw[EdgeTop]), 270.0f},
        {w - r[2], h - r[2], r[2], r[2], std::max(0.0f, r[2] - bw[EdgeRight]), std::max(0.0f, r[2] - bw[EdgeBottom]),
         0.0f},
        {r[3], h - r[3], r[3], r[3], std::max(0.0f, r[3] - bw[EdgeLeft]), std::max(0.0f, r[3] - bw[EdgeBottom]), 90.0f},
    };
    // Inner arc centres are offset by the borders so that the inner contour bounds the padding box.
    float inner_cx[4] = {bw[EdgeLeft] + corners[0].irx, w - bw[EdgeRight] - corners[1].irx,
                         w - bw[EdgeRight] - corners[2].irx, bw[EdgeLeft] + corners[3].irx};
    float inner_cy[4] = {bw[EdgeTop] + corners[0].iry, bw[EdgeTop] + corners[1].iry,
                         h - bw[EdgeBottom] - corners[2].iry, h - bw[EdgeBottom] - corners[3].iry};
    // At most 17 points per corner (16 segments).
    std::array<Vector2f, 4 * 17> outer, inner;
    // outer[i] and inner[i] are made at the same angle, so equal indices face each other across
    // the border. The quads below depend on that pairing.
    size_t points = 0;
    // Sides: 0 top, 1 right, 2 bottom, 3 left. Corner k joins side (k+3)%4 and side k.
    for (int k = 0; k < 4; ++k) {
        const Corner& c = corners[k];
        int n = arc_segments(c.orx, c.ory);
        for (int j = 0; j <= n; ++j) {
            float a = (c.a0 + 90.0f * static_cast<float>(j) / static_cast<float>(n)) * 3.14159265f / 180.0f;
            outer[points] = {origin.x + c.cx + c.orx * std::cos(a), origin.y + c.cy + c.ory * std::sin(a)};
            inner[points] = {origin.x + inner_cx[k] + c.irx * std::cos(a),
                             origin.y + inner_cy[k] + c.iry * std::sin(a)};
            ++points;
        }
    }
    // Background over the padding box.
    Colourb bg = cv.background_colour.with_opacity(opacity);
    if (bg.alpha > 0) {
        // A fan of triangles around the centre, which works because the rounded contour is convex.
        // The modulo joins the last point to the first; a box with square corners has 12 points
        // and so 12 triangles.
        int base = static_cast<int>(vertices.size());
        Vector2f centre{origin.x + w * 0.5f, origin.y + h * 0.5f};
        vertices.push_back({centre, bg, {0, 0}});
        for (size_t i = 0; i < points; ++i) vertices.push_back({inner[i], bg, {0, 0}});
        int n = static_cast<int>(points);
        for (int i = 0; i < n; ++i) indices.insert(indices.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
    }
    bool any_border = false;
    for (int i = 0; i < 4; ++i)
        if (bw[static_cast<size_t>(i)] > 0 && cv.border_colour[static_cast<size_t>(i)].alpha > 0) any_border = true;
    if (!any_border) return;
    size_t n = points;
    // Recompute sides by walking the contour: corner points carry their halves; joins between
    // corners belong to the side between them.
    size_t idx = 0;
    for (int k = 0; k < 4; ++k) {
        const Corner& c = corners[k];
        int segs = arc_segments(c.orx, c.ory);
        for (int j = 0; j < segs; ++j) {
            size_t a = idx + static_cast<size_t>(j), b = a + 1;
            // The first half of a corner belongs to the side before it, the second half to the
            // side after. For the top left corner with 6 segments, 0 to 2 are left and 3 to 5 are
            // top.
            int side = j < segs / 2 ? (k + 3) % 4 : k;
            if (bw[static_cast<size_t>(side)] > 0) {
                Colourb col = cv.border_colour[static_cast<size_t>(side)].with_opacity(opacity);
                if (col.alpha > 0) add_quad(vertices, indices, outer[a], outer[b], inner[b], inner[a], col);
            }
        }
        size_t last = idx + static_cast<size_t>(segs);
        // The straight part of side k runs from the last point of corner k to the first of the
        // next corner. After corner 3 it wraps to point 0, which closes the left side.
        size_t next = (last + 1) % n;
        if (bw[static_cast<size_t>(k)] > 0) {
            Colourb col = cv.border_colour[static_cast<size_t>(k)].with_opacity(opacity);
            if (col.alpha > 0) add_quad(vertices, indices, outer[last], outer[next], inner[next], inner[last], col);
        }
        // A corner has one point more than segments. The segment count must come out as it did
        // when the points were made, or idx would drift off the corners.
        idx = last + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// PaintContext

PaintContext::PaintContext(Core* core, RenderInterface* render, const PaintEntry& entry)
    : core_(core), render_(render), entry_(entry) {}

// Sets no state of its own: the clip and transform last applied are in force, so drawing belongs
// between apply_state for this entry and the next.
void PaintContext::draw(std::span<const Vertex> vertices, std::span<const int> indices, TextureHandle texture,
                        Vector2f translation) {
    if (vertices.empty() || indices.empty() || !render_) return;
    render_->render_geometry(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                             static_cast<int>(indices.size()), texture, translation);
}

// The vertices are relative to the corner of the rectangle, whose position goes in as the
// translation. The colour is used as given; the entry's opacity is not multiplied in.
void PaintContext::draw_quad(Rectf rect, Colourb colour, TextureHandle texture, Rectf uv) {
    Vector2f o{rect.x, rect.y};
    const std::array<Vertex, 4> v = {{{{0, 0}, colour, {uv.x, uv.y}},
                                      {{rect.width, 0}, colour, {uv.right(), uv.y}},
                                      {{rect.width, rect.height}, colour, {uv.right(), uv.bottom()}},
                                      {{0, rect.height}, colour, {uv.x, uv.bottom()}}}};
    static constexpr std::array<int, 6> i = {0, 1, 2, 0, 2, 3};
    draw(v, i, texture, o);
}

namespace {
// The glyph quads of a text, relative to its pen start on the baseline, grouped by atlas page.
void build_text_batches(FontInstance* font, std::string_view utf8, Colourb colour, float letter_spacing,
                        std::vector<PaintCache::Batch>& out) {
    // The batches of the last build keep their storage: a text redrawn in another colour (a pulse)
    // allocates nothing.
    for (PaintCache::Batch& b : out) {
        b.vertices.clear();
        b.indices.clear();
    }
    float pen = 0.0f;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = utf8_next(utf8, i);
        const GlyphInfo& g = font->glyph(c);
        // A glyph without a page has nothing to draw and only moves the pen.
        if (g.page >= 0) {
            auto batch =
                std::find_if(out.begin(), out.end(), [&](const PaintCache::Batch& b) { return b.page == g.page; });
            if (batch == out.end()) {
                out.push_back({g.page, {}, {}});
                batch = out.end() - 1;
            }
            // Only the quad is rounded, while pen keeps its fraction, so errors do not add up: an
            // advance of 7.4 puts glyphs at 0, 7, 15 and 22.
            float x0 = std::round(pen) + static_cast<float>(g.bitmap_left);
            // y grows downwards from the baseline at 0, so a bitmap that rises 9 above it starts
            // at -9.
            float y0 = -static_cast<float>(g.bitmap_top);
            float x1 = x0 + static_cast<float>(g.width), y1 = y0 + static_cast<float>(g.height);
            int base = static_cast<int>(batch->vertices.size());
            batch->vertices.push_back({{x0, y0}, colour, {g.u0, g.v0}});
            batch->vertices.push_back({{x1, y0}, colour, {g.u1, g.v0}});
            batch->vertices.push_back({{x1, y1}, colour, {g.u1, g.v1}});
            batch->vertices.push_back({{x0, y1}, colour, {g.u0, g.v1}});
            batch->indices.insert(batch->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        pen += g.advance + letter_spacing;
    }
    // Batches left over for pages this text does not use are removed, so the renderer is not given
    // empty ones.
    std::erase_if(out, [](const PaintCache::Batch& b) { return b.vertices.empty(); });
    std::sort(out.begin(), out.end(),
              [](const PaintCache::Batch& a, const PaintCache::Batch& b) { return a.page < b.page; });
}
}  // namespace

void PaintContext::draw_text(FontInstance* font, std::string_view utf8, Vector2f baseline_left, Colourb colour,
                             float letter_spacing) {
    if (!font || colour.alpha == 0) return;
    GlyphAtlas& atlas = core_->fonts().atlas();
    // One batch per atlas page, in page order. The batches are kept between calls, so that a text
    // field drawn in every frame allocates nothing.
    thread_local std::vector<PaintCache::Batch> batches;
    build_text_batches(font, utf8, colour, letter_spacing, batches);
    // Starting on a whole pixel, together with the rounded quads, keeps glyph bitmaps aligned to
    // the pixel grid when no transform applies.
    const Vector2f pen{std::round(baseline_left.x), std::round(baseline_left.y)};
    for (const PaintCache::Batch& b : batches) draw(b.vertices, b.indices, atlas.texture(b.page, render_), pen);
}

// Narrows the entry's own clip by rect, given in untransformed coordinates. Calls do not nest: a
// second push starts again from the entry's clip and replaces the first, and one restore_clip
// returns to the entry's state.
void PaintContext::push_clip(Rectf rect) {
    Rectf screen = entry_.has_transform ? transformed_bounds(entry_.transform, rect) : rect;
    Rectf clip = entry_.clipped ? entry_.clip.intersect(screen) : screen;
    if (render_) apply_state(render_, entry_, &clip);
}

void PaintContext::restore_clip() {
    if (render_) apply_state(render_, entry_);
}

void reset_render_state() { g_state = RenderState{}; }

// ---------------------------------------------------------------------------------------------
// Painting

void paint_context(Context* context, RenderInterface* render) {
    if (!render) return;
    reset_render_state();
    context->core()->fonts().atlas().release_retired(render);
    // The list stays with the context, so its vectors keep their storage from frame to frame.
    if (!context->paint_list_) context->paint_list_ = std::make_unique<PaintList>();
    PaintList& list = *context->paint_list_;
    build_paint_list(context, list);
    Core* core = context->core();
    for (const PaintEntry& entry : list.entries) {
        Element* e = entry.element;
        // Children of a fully transparent element carry the product 0 as well, so they are skipped
        // here one by one.
        if (entry.opacity <= 0.0f) continue;
        const ComputedValues& cv = PaintAccess::cv(e);
        apply_state(render, entry);
        PaintContext pc(core, render, entry);
        std::shared_ptr<PaintCache>& cache = PaintAccess::cache(e);
        if (!cache) cache = std::make_shared<PaintCache>();
        if (e->is_text_node()) {
            auto* t = static_cast<ElementText*>(e);
            FontInstance* font = LayoutEngine::font_for(core, cv);
            Vector2f origin = e->absolute_offset(BoxArea::Border);
            Colourb colour = cv.colour.with_opacity(entry.opacity);
            if (!font || colour.alpha == 0) continue;
            const auto& lines = t->lines();
            // Everything baked into the glyph quads has to be compared here. Line positions are
            // left out on purpose, since they are only added at the draw; one changed line
            // rebuilds them all.
            bool valid = cache->text_valid && cache->font == font && cache->colour == colour &&
                         cache->letter_spacing == cv.letter_spacing && cache->lines.size() == lines.size();
            for (size_t k = 0; valid && k < lines.size(); ++k) valid = cache->lines[k].text == lines[k].text;
            if (!valid) {
                cache->lines.resize(lines.size());
                for (size_t k = 0; k < lines.size(); ++k) {
                    cache->lines[k].text = lines[k].text;
                    build_text_batches(font, lines[k].text, colour, cv.letter_spacing, cache->lines[k].batches);
                }
                cache->font = font;
                cache->colour = colour;
                cache->letter_spacing = cv.letter_spacing;
                cache->text_valid = true;
            }
            GlyphAtlas& atlas = core->fonts().atlas();
            for (size_t k = 0; k < lines.size(); ++k) {
                // Rounded after all offsets are summed, so text that scrolls by fractions moves in
                // whole pixels.
                const Vector2f at = origin + lines[k].position + Vector2f{0, lines[k].baseline};
                const Vector2f pen{std::round(at.x), std::round(at.y)};
                for (const PaintCache::Batch& b : cache->lines[k].batches)
                    pc.draw(b.vertices, b.indices, atlas.texture(b.page, render), pen);
            }
            continue;
        }
        const LayoutBox& box = PaintAccess::box(e);
        // The key for the box geometry. A further value read by generate_box_geometry has to be
        // compared here and stored below, or changes to it would not show. The widened borders
        // need no entry, as they follow from border and size.
        if (!cache->box_valid || cache->size != box.size || cache->border != box.border ||
            cache->border_colour != cv.border_colour || cache->border_radius != cv.border_radius ||
            cache->background != cv.background_colour || cache->opacity != entry.opacity) {
            cache->vertices.clear();
            cache->indices.clear();
            // Built at the origin (0, 0) and moved by the translation of the draw, which is what
            // lets a scrolled element reuse its vertices.
            generate_box_geometry(box, cv, {0, 0}, entry.opacity, cache->vertices, cache->indices);
            cache->size = box.size;
            cache->border = box.border;
            cache->border_colour = cv.border_colour;
            cache->border_radius = cv.border_radius;
            cache->background = cv.background_colour;
            cache->opacity = entry.opacity;
            cache->box_valid = true;
        }
        Vector2f origin = e->absolute_offset(BoxArea::Border);
        pc.draw(cache->vertices, cache->indices, 0, origin);
        // The element's own content comes after its box and so covers the background and borders.
        PaintAccess::paint(e, pc);
    }
    // These calls go past apply_state, so the record no longer matches the renderer and is reset
    // after them. Whoever draws next finds neither scissor nor transform set.
    render->enable_scissor_region(false);
    render->set_transform(nullptr);
    reset_render_state();
}

}  // namespace uiengine
