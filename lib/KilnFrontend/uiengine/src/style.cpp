// The cascade: matching rules, specificity, inheritance, inline properties and unit resolution.
#include "style.h"

#include <algorithm>

#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/font.h"

namespace uiengine {

namespace {

// A rule that matched the element, with the three keys that rank it. Origin is 0 for the engine's
// own sheet and 1 for the document's. The rule is borrowed from its sheet, which must not change
// while the match is in use.
struct Match {
    int origin;
    int specificity;
    size_t order;
    const StyleRule* rule;
};

// Copies the values a child takes from its parent before its own declarations are applied. The
// list must agree with the inherited flag of the property definitions: compute skips an undeclared
// inherited property, so one missing here would keep the default of ComputedValues instead of the
// parent's value.
void inherit(ComputedValues& cv, const ComputedValues& p) {
    cv.visibility = p.visibility;
    cv.colour = p.colour;
    cv.font_family = p.font_family;
    cv.font_style = p.font_style;
    cv.font_weight = p.font_weight;
    cv.font_size = p.font_size;
    cv.line_height = p.line_height;
    cv.line_height_factor = p.line_height_factor;
    cv.line_height_normal = p.line_height_normal;
    cv.letter_spacing = p.letter_spacing;
    cv.text_align = p.text_align;
    cv.white_space = p.white_space;
    cv.text_transform = p.text_transform;
    cv.cursor = p.cursor;
    cv.pointer_events = p.pointer_events;
}

}  // namespace

// Either sheet may be null. The pointers are kept as given, so core and sheets must outlive the
// computer. Whether there are important rules is read once, here; rules added to a sheet
// afterwards don't update it.
StyleComputer::StyleComputer(Core* core, const StyleSheet* ua, const StyleSheet* sheet, float dp_ratio)
    : core_(core),
      ua_(ua),
      sheet_(sheet),
      dp_(dp_ratio),
      any_important_((ua && ua->has_important()) || (sheet && sheet->has_important())) {}

Length StyleComputer::length(const Property& p, float font_size, bool keyword_is_none) const {
    switch (p.unit) {
        case Unit::Px:
        case Unit::Number:
            return {bounded(p.get_float()), Length::Type::Px};
        case Unit::Dp:
            return {bounded(p.get_float() * dp_), Length::Type::Px};
        case Unit::Em:
            return {bounded(p.get_float() * font_size), Length::Type::Px};
        case Unit::Percent:
            return {bounded(p.get_float()), Length::Type::Percent};
        // One keyword unit covers both "auto" and "none", so the caller says which of them a
        // keyword means for its property.
        case Unit::Keyword:
            return {0.0f, keyword_is_none ? Length::Type::None : Length::Type::Auto};
        default:
            return {};
    }
}

// For properties stored as a plain float: a percentage is resolved at once against the given base
// instead of being left for later.
float StyleComputer::pixels(const Property& p, float font_size, float percent_base) const {
    Length l = length(p, font_size, false);
    return l.resolve(percent_base);
}

// Brings the scroll bar children into line with the computed overflow. It reads computed_, so
// compute must store the new values first, and it may add or remove children, so it has to run
// before the loop over them.
void StyleComputer::ensure_scrollbars(Element* e) {
    // A scroll bar and its parts never scroll themselves, whatever a sheet says: each new bar would
    // otherwise get a bar of its own without end.
    if (e->unscrolled_ || (e->parent_node() && e->parent_node()->unscrolled_)) return;
    const ComputedValues& cv = e->computed_;
    auto wants = [](int overflow) { return overflow == kw::OverflowAuto || overflow == kw::OverflowScroll; };
    auto make = [&](const char* tag) {
        auto bar = std::make_unique<Element>(tag);
        // The four parts are not flagged themselves; the guard above recognises them by their
        // flagged parent.
        for (const char* part : {"slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"})
            bar->append_child(std::make_unique<Element>(part), false);
        bar->unscrolled_ = true;
        return e->append_child(std::move(bar), false);
    };
    if (wants(cv.overflow_y) && !e->scrollbar_vertical_) e->scrollbar_vertical_ = make("scrollbarvertical");
    if (!wants(cv.overflow_y) && e->scrollbar_vertical_) {
        Element* bar = e->scrollbar_vertical_;
        // The field is cleared before the removal so that it doesn't point at a bar that is
        // already on its way out.
        e->scrollbar_vertical_ = nullptr;
        e->remove_child(bar);
    }
    if (wants(cv.overflow_x) && !e->scrollbar_horizontal_) e->scrollbar_horizontal_ = make("scrollbarhorizontal");
    if (!wants(cv.overflow_x) && e->scrollbar_horizontal_) {
        Element* bar = e->scrollbar_horizontal_;
        e->scrollbar_horizontal_ = nullptr;
        e->remove_child(bar);
    }
}

// A null parent marks the root: nothing is inherited, and undeclared properties take their initial
// values.
bool StyleComputer::compute_tree(Element* root) { return compute(root, nullptr); }

bool StyleComputer::compute_dirty(Element* root) { return compute_dirty_below(root, nullptr); }

// Walks down through clean elements until it meets a dirty one, then hands that whole subtree to
// compute. The stored values of a clean element are still current, so they can serve as the parent
// values for its children.
bool StyleComputer::compute_dirty_below(Element* e, const ComputedValues* parent) {
    if (e->style_dirty_self_) return compute(e, parent);
    bool changed = false;
    // The |= operator evaluates the call even when changed is already true. A short-circuiting ||
    // would leave later siblings dirty.
    for (auto& c : e->children_) changed |= compute_dirty_below(c.get(), &e->computed_);
    return changed;
}

// Builds the new values in a local copy, compares them with the old ones, stores them and then
// goes down to the children, which inherit from the stored result. Descendants are recomputed
// whether or not they are marked dirty, since any inherited value may have changed.
bool StyleComputer::compute(Element* e, const ComputedValues* parent) {
    ComputedValues cv;
    if (parent) inherit(cv, *parent);
    // Text has no rules or local properties of its own here; it takes the inherited values and
    // flows inline.
    if (e->is_text_) {
        cv.display = kw::DisplayInline;
    } else {
        // Gather the declarations that apply, lowest priority first: origin, specificity, order.
        // The list is kept between elements and between restyles: a steady restyle allocates nothing.
        // It is done with before the children are computed.
        thread_local std::vector<Match> matches;
        // The recursive calls for the children clear and refill this same list, so nothing after
        // the cascade may still read it.
        matches.clear();
        const StyleSheet* sheets[2] = {ua_, sheet_};
        for (int origin = 0; origin < 2; ++origin) {
            if (!sheets[origin]) continue;
            // The index already narrows the rules by tag; the full selector still has to be tested
            // against classes, ancestors and the rest.
            for (const StyleRule* r : sheets[origin]->candidates(e->tag_))
                if (r->selector.matches(*e)) matches.push_back({origin, r->selector.specificity, r->order, r});
        }
        // A stable insertion sort: the lists are short, and std::stable_sort would take a buffer.
        const auto before = [](const Match& a, const Match& b) {
            // Origin outranks specificity: a plain tag rule of the document beats an id rule of
            // the engine's sheet. Order only settles ties within one sheet.
            if (a.origin != b.origin) return a.origin < b.origin;
            if (a.specificity != b.specificity) return a.specificity < b.specificity;
            return a.order < b.order;
        };
        for (size_t i = 1; i < matches.size(); ++i) {
            // Copied out because the shifting below overwrites its slot.
            const Match m = matches[i];
            size_t j = i;
            for (; j > 0 && before(m, matches[j - 1]); --j) matches[j] = matches[j - 1];
            matches[j] = m;
        }
        // One slot per property, where a later write replaces an earlier one, so walking the
        // matches from lowest to highest priority leaves the winner. The pointers lead into the
        // sheets and the element's local list, which must stay unchanged until the values are
        // applied. A null slot means nobody declared the property.
        std::array<const Property*, kNumProperties> cascaded{};
        for (const Match& m : matches)
            for (const auto& [id, p] : m.rule->declarations) cascaded[static_cast<size_t>(id)] = &p;
        // Local properties override normal declarations of both sheets, whatever their
        // specificity, but are themselves overridden by important ones below.
        for (const auto& [id, p] : e->local_) cascaded[static_cast<size_t>(id)] = &p;
        // Important declarations come last; between origins the order turns round, so an important
        // rule of the engine's own sheet still holds against an important rule of the document.
        if (any_important_) {
            // The list is sorted by origin, so the first match of origin 1 splits it into the two
            // sheets. If the document has no match this is the end, and its loop does nothing.
            auto document_rules =
                std::find_if(matches.begin(), matches.end(), [](const Match& m) { return m.origin == 1; });
            for (auto it = document_rules; it != matches.end(); ++it)
                for (const auto& [id, p] : it->rule->important) cascaded[static_cast<size_t>(id)] = &p;
            for (auto it = matches.begin(); it != document_rules; ++it)
                for (const auto& [id, p] : it->rule->important) cascaded[static_cast<size_t>(id)] = &p;
        }

        const StyleSpecification& spec = core_->style_specification();
        // The root has no parent font, so em and percent sizes on it refer to 12 pixels.
        float parent_font = parent ? parent->font_size : 12.0f;
        // Font size first: em lengths of the other properties refer to it.
        if (const Property* p = cascaded[static_cast<size_t>(PropertyId::FontSize)]) {
            // Both em and percent mean the parent's size here, not the element's own: with a
            // parent at 20px, 1.5em and 150% both give 30px.
            Length l = length(*p, parent_font, false);
            // A negative size means nothing; the largest one still fits a glyph on the screen.
            cv.font_size = std::clamp(l.type == Length::Type::Percent ? l.value * 0.01f * parent_font : l.value, 0.0f,
                                      kMaxFontSize);
        } else if (!parent) {
            // With a parent, inherit has already set the size, so only the root needs the initial
            // value.
            cv.font_size = spec.definition(PropertyId::FontSize).initial.get_float();
        }
        for (size_t i = 1; i < kNumProperties; ++i) {
            auto id = static_cast<PropertyId>(i);
            if (id == PropertyId::FontSize) continue;
            const PropertyDefinition& def = spec.definition(id);
            const Property* p = cascaded[i];
            if (!p) {
                // The value copied by inherit stands. A property that isn't inherited, or any on
                // the root, falls through to its initial value.
                if (def.inherited && parent) continue;
                p = &def.initial;
            }
            apply(cv, id, *p);
        }
    }
    // The factor is inherited rather than its product, so it is multiplied again with each
    // element's own size. A factor of 1.5 gives 30px at a 20px font and 15px in a child at 10px.
    if (cv.line_height_factor != 0.0f) cv.line_height = bounded(cv.line_height_factor * cv.font_size);

    // The comparison has to come before the move, which replaces the old values and empties cv.
    bool changed = !cv.same_layout(e->computed_);
    e->computed_ = std::move(cv);
    e->style_dirty_self_ = false;
    if (!e->is_text_) ensure_scrollbars(e);
    // Scroll bars created just above are among the children by now, so they get their style in
    // this same pass.
    for (auto& c : e->children_) changed |= compute(c.get(), &e->computed_);
    return changed;
}

// Stores one winning declaration in its field. The font size in cv must already be final, since em
// lengths are converted here.
void StyleComputer::apply(ComputedValues& cv, PropertyId id, const Property& p) {
    using P = PropertyId;
    float fs = cv.font_size;
    // A value that holds no colour gives a fully transparent one.
    auto colour = [&]() {
        const Colourb* c = std::get_if<Colourb>(&p.value);
        return c ? *c : Colourb{0, 0, 0, 0};
    };
    // Keywords are stored as integers; a value without one counts as 0.
    auto kw = [&]() { return p.get_int().value_or(0); };
    auto text = [&]() {
        const std::string* t = std::get_if<std::string>(&p.value);
        return t ? *t : std::string();
    };
    switch (id) {
        case P::MarginTop:
            cv.margin[EdgeTop] = length(p, fs, false);
            break;
        case P::MarginRight:
            cv.margin[EdgeRight] = length(p, fs, false);
            break;
        case P::MarginBottom:
            cv.margin[EdgeBottom] = length(p, fs, false);
            break;
        case P::MarginLeft:
            cv.margin[EdgeLeft] = length(p, fs, false);
            break;
        case P::PaddingTop:
            cv.padding[EdgeTop] = length(p, fs, false);
            break;
        case P::PaddingRight:
            cv.padding[EdgeRight] = length(p, fs, false);
            break;
        case P::PaddingBottom:
            cv.padding[EdgeBottom] = length(p, fs, false);
            break;
        case P::PaddingLeft:
            cv.padding[EdgeLeft] = length(p, fs, false);
            break;
        case P::BorderTopWidth:
            // Border widths are stored in plain pixels. The zero base means a percentage
            // contributes nothing.
            cv.border_width[EdgeTop] = pixels(p, fs, 0);
            break;
        case P::BorderRightWidth:
            cv.border_width[EdgeRight] = pixels(p, fs, 0);
            break;
        case P::BorderBottomWidth:
            cv.border_width[EdgeBottom] = pixels(p, fs, 0);
            break;
        case P::BorderLeftWidth:
            cv.border_width[EdgeLeft] = pixels(p, fs, 0);
            break;
        case P::BorderTopColor:
            cv.border_colour[EdgeTop] = colour();
            break;
        case P::BorderRightColor:
            cv.border_colour[EdgeRight] = colour();
            break;
        case P::BorderBottomColor:
            cv.border_colour[EdgeBottom] = colour();
            break;
        case P::BorderLeftColor:
            cv.border_colour[EdgeLeft] = colour();
            break;
        case P::BorderTopLeftRadius:
            // The corners are numbered clockwise from the top left.
            cv.border_radius[0] = length(p, fs, false);
            break;
        case P::BorderTopRightRadius:
            cv.border_radius[1] = length(p, fs, false);
            break;
        case P::BorderBottomRightRadius:
            cv.border_radius[2] = length(p, fs, false);
            break;
        case P::BorderBottomLeftRadius:
            cv.border_radius[3] = length(p, fs, false);
            break;
        case P::Display:
            cv.display = kw();
            break;
        case P::Position:
            cv.position = kw();
            break;
        case P::Top:
            cv.top = length(p, fs, false);
            break;
        case P::Right:
            cv.right = length(p, fs, false);
            break;
        case P::Bottom:
            cv.bottom = length(p, fs, false);
            break;
        case P::Left:
            cv.left = length(p, fs, false);
            break;
        case P::Width:
            cv.width = length(p, fs, false);
            break;
        case P::MinWidth:
            cv.min_width = length(p, fs, false);
            break;
        case P::MaxWidth:
            // A keyword on a maximum means there is no limit, hence None; the same keyword on a
            // width or a minimum gives Auto.
            cv.max_width = length(p, fs, true);
            break;
        case P::Height:
            cv.height = length(p, fs, false);
            break;
        case P::MinHeight:
            cv.min_height = length(p, fs, false);
            break;
        case P::MaxHeight:
            cv.max_height = length(p, fs, true);
            break;
        case P::BoxSizing:
            // The local lambda kw doesn't hide the namespace here, because a name in front of ::
            // is looked up among namespaces and types only.
            cv.border_box = kw() == kw::BoxSizingBorderBox;
            break;
        case P::ZIndex:
            // The flag keeps "auto" apart from an explicit 0, which would otherwise look the same
            // in z_index.
            cv.z_index_auto = p.unit == Unit::Keyword;
            cv.z_index = cv.z_index_auto ? 0 : saturate_int(p.get_float());
            break;
        case P::OverflowX:
            cv.overflow_x = kw();
            break;
        case P::OverflowY:
            cv.overflow_y = kw();
            break;
        case P::Visibility:
            cv.visibility = kw();
            break;
        case P::FlexDirection:
            cv.flex_direction = kw();
            break;
        case P::JustifyContent:
            cv.justify_content = kw();
            break;
        case P::AlignItems:
            cv.align_items = kw();
            break;
        case P::FlexGrow:
            // Negative flex factors are raised to 0; there is no upper limit here.
            cv.flex_grow = std::max(0.0f, p.get_float());
            break;
        case P::FlexShrink:
            cv.flex_shrink = std::max(0.0f, p.get_float());
            break;
        case P::FlexBasis:
            cv.flex_basis = length(p, fs, false);
            break;
        case P::RowGap:
            cv.row_gap = length(p, fs, false);
            break;
        case P::ColumnGap:
            cv.column_gap = length(p, fs, false);
            break;
        case P::BackgroundColor:
            cv.background_colour = colour();
            break;
        case P::Color:
            cv.colour = colour();
            break;
        case P::ImageColor:
            cv.image_colour = colour();
            break;
        case P::Opacity:
            cv.opacity = std::clamp(p.get_float(), 0.0f, 1.0f);
            break;
        case P::Transform: {
            const TransformPtr* t = std::get_if<TransformPtr>(&p.value);
            cv.transform = t ? *t : nullptr;
            break;
        }
        case P::TransformOriginX:
            cv.transform_origin_x = length(p, fs, false);
            break;
        case P::TransformOriginY:
            cv.transform_origin_y = length(p, fs, false);
            break;
        case P::FontFamily:
            cv.font_family = text();
            break;
        case P::FontStyle:
            cv.font_style = kw();
            break;
        case P::FontWeight:
            cv.font_weight = kw();
            break;
        // Already settled in compute, before the other properties.
        case P::FontSize:
            break;
        case P::LineHeight:
            // Both inherited modes are reset first, since just one of three may hold: normal, a
            // factor of the font size, or a fixed height.
            cv.line_height_normal = false;
            cv.line_height_factor = 0.0f;
            if (p.unit == Unit::Keyword) {
                cv.line_height_normal = true;
            } else if (p.unit == Unit::Number) {
                // compute turns the factor into pixels after all the properties are applied.
                cv.line_height_factor = p.get_float();
            } else {
                Length l = length(p, fs, false);
                // Unlike a factor, a percentage becomes fixed pixels here: 150% at a 20px font
                // gives 30px, and children inherit those 30px whatever their own font size.
                cv.line_height = l.type == Length::Type::Percent ? bounded(l.value * 0.01f * fs) : l.value;
            }
            break;
        case P::LetterSpacing:
            // A keyword means no extra spacing. A percentage refers to the element's own font
            // size.
            cv.letter_spacing = p.unit == Unit::Keyword ? 0.0f : pixels(p, fs, fs);
            break;
        case P::TextAlign:
            cv.text_align = kw();
            break;
        case P::WhiteSpace:
            cv.white_space = kw();
            break;
        case P::TextTransform:
            cv.text_transform = kw();
            break;
        case P::Cursor:
            cv.cursor = text();
            break;
        case P::Drag:
            cv.drag = kw();
            break;
        case P::TabIndex:
            cv.tab_index = kw();
            break;
        case P::Focus:
            cv.focus = kw();
            break;
        case P::PointerEvents:
            cv.pointer_events = kw();
            break;
        case P::NavUp:
            // The navigation targets keep the whole property, unit included, rather than a
            // converted value. The slots run up, right, down, left.
            cv.nav[0] = p;
            break;
        case P::NavRight:
            cv.nav[1] = p;
            break;
        case P::NavDown:
            cv.nav[2] = p;
            break;
        case P::NavLeft:
            cv.nav[3] = p;
            break;
        default:
            break;
    }
}

}  // namespace uiengine
