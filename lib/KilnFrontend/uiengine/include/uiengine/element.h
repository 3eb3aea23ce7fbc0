// Elements: the nodes of a document, with attributes, local properties, computed style, layout
// boxes and event listeners.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "uiengine/event.h"
#include "uiengine/property.h"
#include "uiengine/types.h"

namespace uiengine {

struct PaintCache;
class Context;
class Core;
class Element;
class ElementDocument;
class PaintContext;
class FontInstance;
void update_scrollbar_positions(Element* e);

using ElementPtr = std::unique_ptr<Element>;

enum class BoxArea { Margin, Border, Padding, Content };
enum Edge { EdgeTop = 0, EdgeRight = 1, EdgeBottom = 2, EdgeLeft = 3 };

// A length after unit resolution: pixels, a percentage still to resolve against a base, auto or
// none (for max-width and max-height).
struct Length {
    enum class Type : uint8_t { Px, Percent, Auto, None };
    float value = 0.0f;
    Type type = Type::Px;
    bool is_auto() const { return type == Type::Auto; }
    bool is_definite(bool base_known) const { return type == Type::Px || (type == Type::Percent && base_known); }
    float resolve(float base, float fallback = 0.0f) const {
        switch (type) {
            case Type::Px:
                return value;
            case Type::Percent:
                return bounded(value * 0.01f * base);
            default:
                return fallback;
        }
    }
    bool operator==(const Length&) const = default;
};

// The style of an element after the cascade, with lengths resolved to pixels where they can be
// (dp through the context's density-independent pixel ratio, em through the font size).
struct ComputedValues {
    std::array<Length, 4> margin{};
    std::array<Length, 4> padding{};
    std::array<float, 4> border_width{};
    std::array<Colourb, 4> border_colour{};
    std::array<Length, 4> border_radius{};  // top-left, top-right, bottom-right, bottom-left
    int display = kw::DisplayInline;
    int position = kw::PositionStatic;
    Length top{0, Length::Type::Auto}, right{0, Length::Type::Auto}, bottom{0, Length::Type::Auto},
        left{0, Length::Type::Auto};
    Length width{0, Length::Type::Auto}, height{0, Length::Type::Auto};
    Length min_width{0, Length::Type::Auto}, min_height{0, Length::Type::Auto};
    Length max_width{0, Length::Type::None}, max_height{0, Length::Type::None};
    bool border_box = false;
    bool z_index_auto = true;
    int z_index = 0;
    int overflow_x = kw::OverflowVisible;
    int overflow_y = kw::OverflowVisible;
    int visibility = kw::VisibilityVisible;
    int flex_direction = kw::FlexRow;
    int justify_content = kw::JustifyFlexStart;
    int align_items = kw::AlignStretch;
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Length flex_basis{0, Length::Type::Auto};
    Length row_gap{}, column_gap{};
    Colourb background_colour{0, 0, 0, 0};
    Colourb colour{255, 255, 255, 255};
    Colourb image_colour{255, 255, 255, 255};
    float opacity = 1.0f;
    TransformPtr transform;
    Length transform_origin_x{50, Length::Type::Percent}, transform_origin_y{50, Length::Type::Percent};
    std::string font_family;
    int font_style = kw::FontStyleNormal;
    int font_weight = 400;
    float font_size = 12.0f;
    float line_height = 0.0f;         // pixels
    float line_height_factor = 0.0f;  // non-zero when given as a multiple of the font size (inherited as such)
    bool line_height_normal = false;
    float letter_spacing = 0.0f;
    int text_align = kw::TextAlignLeft;
    int white_space = kw::WhiteSpaceNormal;
    int text_transform = kw::TextTransformNone;
    std::string cursor;
    int drag = kw::DragNone;
    int tab_index = kw::TabIndexNone;
    int focus = kw::FocusNone;
    int pointer_events = kw::PointerEventsAuto;
    std::array<Property, 4> nav{};  // up, right, down, left: keyword none/auto or a "#id" string

    bool operator==(const ComputedValues& o) const;
    // Equal in everything layout reads (colours, opacity, transforms, cursors and the interaction
    // properties only change what is painted or how input is taken).
    bool same_layout(const ComputedValues& o) const;
};

// The result of layout for one element. Positions are of the border box, relative to the parent's
// border box before the parent's scrolling; edges are top, right, bottom, left.
struct LayoutBox {
    Vector2f position;
    Vector2f size;  // border box
    std::array<float, 4> margin{};
    std::array<float, 4> border{};
    std::array<float, 4> padding{};
    bool hidden = true;  // not laid out (display none, or outside the tree)
};

struct ScrollIntoViewOptions {
    enum class Align { Start, Center, End, Nearest };
    Align vertical = Align::Nearest;
    Align horizontal = Align::Nearest;
    bool smooth = false;
};

class Element {
public:
    explicit Element(std::string tag);
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element();

    // ---- Tree
    const std::string& tag_name() const { return tag_; }
    Element* parent_node() const { return parent_; }
    ElementDocument* owner_document() const { return owner_document_; }
    Context* context() const;
    Core* core() const;
    // Appends a child. Non-DOM children (the parts of controls, scroll bars) come after the DOM
    // children and are skipped by the DOM counts.
    virtual Element* append_child(ElementPtr child, bool dom_element = true);
    Element* insert_before(ElementPtr child, Element* adjacent);
    // Detaches a child and hands it back; null when it is not a child of this element.
    ElementPtr remove_child(Element* child);
    int num_children(bool include_non_dom = false) const;
    Element* child(int index) const;
    bool is_dom_child(const Element* child) const;
    bool is_ancestor_of(const Element* other) const;

    // ---- Attributes, id and classes
    void set_attribute(const std::string& name, const std::string& value);
    void remove_attribute(const std::string& name);
    bool has_attribute(std::string_view name) const { return attribute(name) != nullptr; }
    const std::string* attribute(std::string_view name) const;
    std::string get_attribute(std::string_view name, const std::string& fallback = {}) const;
    // Name and value of each attribute, in the order first set.
    const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }
    // The "id" attribute; empty when there is none.
    const std::string& id() const;
    void set_id(const std::string& id) { set_attribute("id", id); }
    bool is_class_set(std::string_view name) const;
    void set_class(const std::string& name, bool set);

    // ---- Style
    // Sets a local (inline) property. Values of a unit the property does not accept are refused.
    bool set_property(PropertyId id, const Property& value);
    bool set_property(std::string_view name, std::string_view value);
    void remove_property(PropertyId id);
    const Property* local_property(PropertyId id) const;
    // The local properties in the order first set.
    const std::vector<std::pair<PropertyId, Property>>& local_properties() const { return local_; }
    // The computed style; brings the document's style up to date first.
    const ComputedValues& computed() const;

    void set_pseudo_class(std::string_view name, bool set);
    // Also true for "disabled" while the element has the attribute "disabled", and for "checked"
    // while it has the attribute "checked".
    bool is_pseudo_class_set(std::string_view name) const;

    // ---- Content
    // Replaces the children with the elements and texts of a small markup: tags with or without
    // attribute values, self-closing tags, <br/>, and the entities &lt; &gt; &amp; &quot;.
    void set_inner_rml(std::string_view rml);
    // The concatenated text of the text nodes below this element.
    std::string inner_text() const;

    // ---- Events
    void add_event_listener(std::string_view type, EventListener* listener, bool in_capture_phase = false);
    void remove_event_listener(std::string_view type, EventListener* listener, bool in_capture_phase = false);
    // Dispatches an event through the capture, target and bubble phases; true when nothing stopped it.
    bool dispatch_event(const std::string& type, Dictionary parameters, bool interruptible = true, bool bubbles = true);

    // ---- Focus, visibility, interaction
    // Gives the element the keyboard focus of its context; false when it cannot take focus (its
    // focus property is none, it is hidden, it is a disabled control, or it is outside a context).
    bool focus();
    void blur();
    void click();
    bool is_visible(bool include_ancestors = false) const;

    // ---- Geometry (brings the layout up to date first)
    const LayoutBox& layout_box() const;
    Vector2f absolute_offset(BoxArea area = BoxArea::Border) const;
    Vector2f box_size(BoxArea area = BoxArea::Border) const;
    float client_width() const;  // padding box less the scroll bar
    float client_height() const;
    float offset_left() const;  // border box relative to the offset parent's padding box
    float offset_top() const;
    Element* offset_parent() const;
    float scroll_left() const { return scroll_.x; }
    float scroll_top() const { return scroll_.y; }
    float scroll_width() const;
    float scroll_height() const;
    void set_scroll_left(float value);
    void set_scroll_top(float value);
    // Scrolls every scrolling ancestor so that this element shows.
    void scroll_into_view(const ScrollIntoViewOptions& options = {});
    // The transform from this element's untransformed absolute coordinates to the screen.
    Matrix4f accumulated_transform() const;

    // A handle that reads null once the element is destroyed; for owners outside the engine that may
    // outlive an element whose ancestor took it down.
    std::weak_ptr<Element* const> lifetime() const { return self_; }

    // ---- Used by the engine
    bool is_text_node() const { return is_text_; }
    // Marks this element's subtree for restyling at the next style update.
    void mark_style_dirty();
    void mark_layout_dirty();

protected:
    // Called after an attribute changed (set or removed).
    virtual void on_attribute_change(const std::string& name);
    // The element's own behaviour when it is the target of an event, before its listeners run.
    virtual void on_default_action(Event& /*event*/) {}
    // The content size of replaced elements (images, inputs); false for ordinary elements.
    virtual bool intrinsic_size(Vector2f& /*size*/, float /*available_width*/) { return false; }
    // Draws what the element shows besides background, border and children.
    virtual void paint_content(PaintContext& /*paint*/) {}
    // Called once per context update before layout.
    virtual void on_update() {}
    // Called after layout has placed the element.
    virtual void on_layout() {}
    // True when the layout should skip this element (and its subtree) as if it had display none.
    virtual bool layout_hidden() const { return false; }
    // False while the element refuses the focus whatever its focus property says (a disabled control).
    virtual bool accepts_focus() const { return true; }
    // True when Return or keypad Enter on the focused element presses it like a click; false for
    // controls that read the key themselves (text fields).
    virtual bool presses_on_enter() const { return true; }

    void set_text_node(bool text) { is_text_ = text; }

private:
    friend class Context;
    friend class ElementDocument;
    friend class LayoutEngine;
    friend class Painter;
    friend class StyleComputer;
    friend class Core;
    friend class Debugger;
    friend class ElementSelect;
    friend class ElementInput;
    friend class ElementImage;
    friend class ElementSvg;
    friend class ElementScrollbar;
    friend class ElementText;
    friend struct PieceCollector;
    friend struct LayoutAccess;
    friend struct PaintAccess;
    friend class EventListener;
    friend void update_scrollbar_positions(Element* e);

    struct ListenerEntry {
        std::string type;
        EventListener* listener;
        bool capture;
    };

    void set_owner_document_recursive(ElementDocument* document);
    void detach_listener(EventListener* listener);
    void call_listeners(Event& event, bool capture_phase, bool target_phase);
    Vector2f max_scroll() const;
    Vector2f offset_position() const;

    std::string tag_;
    std::vector<std::string> classes_;
    // An element has a few attributes: a flat list, searched in turn, costs less than a hash table.
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<std::pair<PropertyId, Property>> local_;  // in the order first set
    // Per property id, its place in local_ + 1 (0 when unset): setting a value moves nothing.
    std::array<uint8_t, kNumProperties> local_slots_{};
    static_assert(kNumProperties < 256, "the slots hold places in one byte");
    std::unordered_set<std::string> pseudo_classes_;

    Element* parent_ = nullptr;
    ElementDocument* owner_document_ = nullptr;
    std::vector<ElementPtr> children_;
    int num_dom_children_ = 0;
    bool is_text_ = false;
    std::shared_ptr<struct PaintCache> paint_cache_;  // geometry of the last paint, reused while it holds
    bool style_dirty_self_ = true;                    // its subtree's computed values are out of date
    bool unscrolled_ = false;  // parts (scroll bars) that do not move with the parent's scrolling

    std::vector<ListenerEntry> listeners_;
    std::shared_ptr<Element*> self_;  // observed by event dispatch, cleared when destroyed

    ComputedValues computed_;
    LayoutBox box_;
    Vector2f scroll_;
    Vector2f scroll_target_;
    bool smooth_scrolling_ = false;
    Vector2f scroll_extent_;  // size of the scrollable overflow, from the padding box's top left
    bool scrollbar_x_ = false, scrollbar_y_ = false;
    float scrollbar_width_ = 0.0f, scrollbar_height_ = 0.0f;
    uint32_t scrollbar_generation_ = 0;  // the layout pass that last decided the scroll bars
    Element* scrollbar_vertical_ = nullptr;
    Element* scrollbar_horizontal_ = nullptr;
    struct MeasuredHeight {  // the last height measured by a layout pass, with what it was measured for
        uint32_t generation = 0;
        float border_width = 0.0f;
        float height = 0.0f;  // before the element's percentage min and max heights
    };
    MeasuredHeight measured_height_;
    uint32_t layout_generation_ = 0;  // for memoised intrinsic sizes
    float cached_max_content_ = 0.0f;
    float cached_min_content_ = 0.0f;
    uint32_t content_generation_ = 0;  // the same for the content alone, without the element's own widths
    float cached_content_max_ = 0.0f;
    float cached_content_min_ = 0.0f;
};

// A text node ("#text").
class ElementText : public Element {
public:
    explicit ElementText(std::string text);
    const std::string& text() const { return text_; }
    void set_text(std::string text);

    // Lines that layout made of this text, in the text node's own coordinates (top left of each line
    // box fragment) with the text after whitespace handling and text-transform.
    struct Line {
        std::string text;
        Vector2f position;  // top left of the fragment
        float width = 0.0f;
        float baseline = 0.0f;  // from the fragment's top
    };
    const std::vector<Line>& lines() const { return lines_; }

private:
    friend class LayoutEngine;
    friend class Painter;
    std::string text_;
    std::vector<Line> lines_;
};

}  // namespace uiengine
