// Painting: the paint list of a context (also used for hit testing) and geometry generation.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "uiengine/element.h"
#include "uiengine/types.h"

namespace uiengine {

class Context;
class Core;
class FontInstance;
class RenderInterface;

// One element in paint order with the state it is painted in.
struct PaintEntry {
    Element* element = nullptr;
    Matrix4f transform;
    bool has_transform = false;
    Rectf clip;  // window pixels
    bool clipped = false;
    float opacity = 1.0f;
};

// The element's own transform about its transform origin, in untransformed absolute coordinates;
// identity when it has none.
Matrix4f own_transform(const Element* e, const ComputedValues& cv, Vector2f border_size);

// A paint list with the storage its building uses, kept by its owner from one build to the next so
// that a frame like the last one allocates nothing.
struct PaintList {
    struct Deferred {
        Element* element;
        PaintEntry state;
        int z;
        size_t order;
    };
    std::vector<PaintEntry> entries;
    std::vector<Deferred> deferred;  // z-indexed elements waiting for the document's other content
    std::vector<Deferred> batch;
};

// Builds the paint order of every shown document of a context, bottom to top, into `list.entries`.
void build_paint_list(Context* context, PaintList& list);
std::vector<PaintEntry> build_paint_list(Context* context);

// Helpers handed to elements that draw their own content.
class PaintContext {
public:
    PaintContext(Core* core, RenderInterface* render, const PaintEntry& entry);

    Element* element() const { return entry_.element; }
    float opacity() const { return entry_.opacity; }
    Core* core() const { return core_; }
    RenderInterface* render() const { return render_; }

    void draw(std::span<const Vertex> vertices, std::span<const int> indices, TextureHandle texture,
              Vector2f translation = {});
    // A quad in absolute coordinates with texture coordinates (0,0)-(1,1) unless given.
    void draw_quad(Rectf rect, Colourb colour, TextureHandle texture = 0, Rectf uv = {0, 0, 1, 1});
    // Text on a baseline, in absolute coordinates.
    void draw_text(FontInstance* font, std::string_view utf8, Vector2f baseline_left, Colourb colour,
                   float letter_spacing);
    // Makes the scissor the intersection of the entry's clip and a rectangle (absolute coordinates);
    // `restore_clip` puts the entry's clip back.
    void push_clip(Rectf rect);
    void restore_clip();

private:
    Core* core_;
    RenderInterface* render_;
    const PaintEntry& entry_;
};

// Geometry of a box with rounded corners: background and borders.
void generate_box_geometry(const LayoutBox& box, const ComputedValues& cv, Vector2f origin, float opacity,
                           std::vector<Vertex>& vertices, std::vector<int>& indices);

// Draws the whole paint list through the render interface.
void paint_context(Context* context, RenderInterface* render);

// Tracks the render interface's scissor and transform so that unchanged state is not set again.
void reset_render_state();

}  // namespace uiengine
