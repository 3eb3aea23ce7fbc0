// Form controls (select, text and password inputs) and images (bitmaps and vector icons).
#include "controls.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "layout.h"
#include "paint.h"
#include "string_utils.h"
#include "svg.h"
#include "uiengine/context.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/font.h"
#include "uiengine/input.h"
#include "uiengine/render_interface.h"
#include "uiengine/system_interface.h"

namespace uiengine {

// ---------------------------------------------------------------------------------------------
// Select

namespace {

// The drop-down list. It hides itself from layout while closed, but its options stay in the tree,
// so they can be read and selected at any time. Whoever changes the flag must also mark the layout
// dirty, as open and close do.
class SelectBox : public Element {
public:
    SelectBox() : Element("selectbox") {}
    bool open = false;

protected:
    bool layout_hidden() const override { return !open; }
};

}  // namespace

// A drop-down made of three built-in children: the shown value, the arrow and the list box that
// holds the options. Clicks and keys arrive through the listener and end in choose, which commits
// an option, closes the list and reports the change. The context remembers which select is open,
// so that no two are open at once and a press elsewhere can close it.
class ElementSelect : public Element {
public:
    explicit ElementSelect(const std::string& tag) : Element(tag), listener_(this) {
        value_el_ = Element::append_child(std::make_unique<Element>("selectvalue"), false);
        arrow_el_ = Element::append_child(std::make_unique<Element>("selectarrow"), false);
        auto box = std::make_unique<SelectBox>();
        // The plain pointer is taken before ownership moves into the child list.
        box_el_ = box.get();
        Element::append_child(std::move(box), false);
        add_event_listener("click", &listener_);
        add_event_listener("keydown", &listener_);
    }
    ~ElementSelect() override {
        // The listener is a member and is destroyed before the Element base, so it has to be
        // unregistered here, while both still exist.
        remove_event_listener("click", &listener_);
        remove_event_listener("keydown", &listener_);
    }

    // Options go into the list box; anything else stays a child of the select.
    Element* append_child(ElementPtr child, bool dom_element) override {
        if (dom_element && child && child->tag_name() == "option") return box_el_->append_child(std::move(child), true);
        return Element::append_child(std::move(child), dom_element);
    }

    // Direct option children of the list box, in order. The vector is built anew on each call, so
    // its indices hold only until the options change.
    std::vector<Element*> options() const {
        std::vector<Element*> out;
        for (int i = 0; i < box_el_->num_children(); ++i)
            if (box_el_->child(i)->tag_name() == "option") out.push_back(box_el_->child(i));
        return out;
    }

    // Selects the option with this value and shows its text; false when no option has it.
    bool set_value(const std::string& value) {
        // With duplicate values the first option wins.
        for (Element* o : options()) {
            if (o->get_attribute("value") == value) {
                select_option(o);
                return true;
            }
        }
        return false;
    }

    // Commits an option and rewrites the shown text, without a change event; only choose, on the
    // user's behalf, sends one. Setting the value from code is therefore silent.
    void select_option(Element* option) {
        selected_ = option;
        value_ = option->get_attribute("value");
        value_el_->set_inner_rml("");
        ElementDocument* doc = owner_document();
        std::string full = option->inner_text();
        // Markup usually leaves line breaks and indentation around an option's text, which must
        // not show in the closed control.
        std::string text(trim(full));
        value_el_->append_child(doc ? doc->create_text_node(text) : std::make_unique<ElementText>(text));
        // Keeps on_attribute_change from taking this write for a value set from outside.
        internal_ = true;
        set_attribute("value", value_);
        internal_ = false;
    }

    bool is_open() const { return box_el_->open; }

    void open() {
        if (box_el_->open) return;
        if (Context* ctx = context()) {
            // Another select that is still open closes first, so the context has a single one to
            // track.
            if (ctx->open_select_ && ctx->open_select_ != this) ctx->close_open_selects(nullptr);
            ctx->open_select_ = this;
        }
        box_el_->open = true;
        // Arrow keys start from the current choice. The highlight is only a proposal and becomes
        // the selection when choose runs.
        highlight_ = selected_;
        value_el_->set_pseudo_class("checked", true);
        mark_layout_dirty();
    }

    // Does nothing when already closed, so the several paths that lead here need not check first.
    void close() {
        if (!box_el_->open) return;
        box_el_->open = false;
        if (Context* ctx = context())
            if (ctx->open_select_ == this) ctx->open_select_ = nullptr;
        // Takes off the hover look that the arrow keys put on the option, which would otherwise
        // still show at the next opening.
        if (highlight_) highlight_->set_pseudo_class("hover", false);
        highlight_ = nullptr;
        value_el_->set_pseudo_class("checked", false);
        mark_layout_dirty();
    }

    void choose(Element* option) {
        // A disabled option does nothing, and the list stays open.
        if (option->has_attribute("disabled")) return;
        // Compared before select_option overwrites selected_. Picking the current option again
        // closes the list without a change event.
        bool changed = option != selected_;
        select_option(option);
        // The list closes before the event goes out, so a handler finds the select in its final
        // state.
        close();
        if (changed) {
            Dictionary p;
            p["value"] = value_;
            dispatch_event("change", p, false, true);
        }
    }

protected:
    void on_attribute_change(const std::string& name) override {
        Element::on_attribute_change(name);
        if (name == "value" && !internal_) {
            const std::string* v = attribute("value");
            // An outside value that matches no option leaves the earlier selection and its text in
            // place.
            if (v && *v != value_) set_value(*v);
        }
        if (name == "disabled" && has_attribute("disabled")) {
            // on_key does not ask about disabled while the list is open, so both the list and the
            // focus have to go.
            close();
            blur();
        }
    }

    bool accepts_focus() const override { return !has_attribute("disabled"); }

private:
    // Takes clicks from any child, since the value, the arrow and the options are separate
    // elements, but keys only when the select itself is the target.
    struct Listener : EventListener {
        explicit Listener(ElementSelect* s) : select(s) {}
        ElementSelect* select;
        void process_event(Event& event) override {
            if (event.type() == "click")
                select->on_click(event);
            else if (event.type() == "keydown" && event.phase() == EventPhase::Target)
                select->on_key(event);
        }
    };

    void on_click(Event& event) {
        Element* t = event.target_element();
        // Climbs from the clicked element, so a click on something nested inside an option still
        // finds that option. A click in the list box beside the options does nothing, and one
        // anywhere else on the select toggles the list.
        for (Element* e = t; e && e != this; e = e->parent_node()) {
            if (e->tag_name() == "option" && box_el_->is_ancestor_of(e)) {
                choose(e);
                return;
            }
            if (e == box_el_) return;
        }
        if (has_attribute("disabled")) return;
        if (box_el_->open)
            close();
        else
            open();
    }

    void on_key(Event& event) {
        int key = event.get_parameter<int>("key_identifier", 0);
        std::vector<Element*> opts = options();
        if (box_el_->open) {
            auto it = std::find(opts.begin(), opts.end(), highlight_);
            // -1 means nothing is highlighted; the first arrow key, up or down, then lands on
            // option 0.
            int index = it == opts.end() ? -1 : static_cast<int>(it - opts.begin());
            if (key == KI_UP || key == KI_DOWN) {
                int n = static_cast<int>(opts.size());
                if (n > 0) {
                    // Stops at both ends without wrapping: with three options, Down at index 2
                    // gives min(2, 3), which is 2.
                    index = key == KI_UP ? std::max(0, index - 1) : std::min(n - 1, index + 1);
                    if (highlight_) highlight_->set_pseudo_class("hover", false);
                    highlight_ = opts[static_cast<size_t>(index)];
                    highlight_->set_pseudo_class("hover", true);
                }
                // Stopped even when the list is empty, so that an arrow key does not move the
                // focus away from an open list.
                event.stop_propagation();
            } else if (key == KI_RETURN || key == KI_NUMPADENTER || key == KI_SPACE) {
                if (highlight_)
                    choose(highlight_);
                else
                    close();
                // The context may turn an unstopped Return into a click, and that click would
                // toggle the list open again.
                event.stop_propagation();
            } else if (key == KI_ESCAPE) {
                close();
                event.stop_propagation();
            }
        } else if ((key == KI_RETURN || key == KI_NUMPADENTER || key == KI_SPACE) && !has_attribute("disabled")) {
            open();
            // Stopped for the same reason: a click following this Return would close the list at
            // once.
            event.stop_propagation();
        }
    }

    Listener listener_;
    // These pointers do not own anything; the child list does.
    Element* value_el_ = nullptr;
    Element* arrow_el_ = nullptr;
    SelectBox* box_el_ = nullptr;
    // The committed option, null until one has been selected.
    Element* selected_ = nullptr;
    Element* highlight_ = nullptr;
    std::string value_;
    bool internal_ = false;
};

ElementPtr make_select_element(const std::string& tag) { return std::make_unique<ElementSelect>(tag); }

// Lets the context close a select through a plain Element pointer, as the class is known only
// here. Any other element is ignored.
void close_select(Element* select) {
    if (auto* s = dynamic_cast<ElementSelect*>(select)) s->close();
}

// ---------------------------------------------------------------------------------------------
// Text and password inputs

class ElementInput : public Element {
public:
    explicit ElementInput(const std::string& tag) : Element(tag) {}

    bool is_password() const { return get_attribute("type") == "password"; }
    const std::u32string& value() const { return value_; }

protected:
    void on_attribute_change(const std::string& name) override {
        Element::on_attribute_change(name);
        if (name == "value" && !internal_) {
            // A value set from outside replaces the text, drops any selection and puts the caret
            // at the end, without a change event.
            value_ = utf8_to_utf32(get_attribute("value"));
            caret_ = anchor_ = value_.size();
        }
        // The framework disables an option while the user is in it; the keys must stop reaching it.
        if (name == "disabled" && has_attribute("disabled")) blur();
    }

    bool accepts_focus() const override { return !has_attribute("disabled"); }
    // Return in a text field must not turn into a click. The field does not stop the key either,
    // so it stays available to others.
    bool presses_on_enter() const override { return false; }

    bool intrinsic_size(Vector2f& size, float /*available_width*/) override {
        const ComputedValues& cv = computed_;
        FontInstance* font = LayoutEngine::font_for(core(), cv);
        // Asks for no width of its own, only the height of one line; the width has to come from
        // the style or the layout.
        size = {0.0f, LayoutEngine::line_height_of(cv, font)};
        return true;
    }

    // Editing happens as the default action of the events. Only button 0 places the caret.
    void on_default_action(Event& event) override {
        // Events can still be sent to it directly; a disabled input neither edits nor reports.
        if (has_attribute("disabled")) return;
        const std::string& type = event.type();
        if (type == "keydown")
            on_key(event);
        else if (type == "textinput")
            on_text(event);
        else if (type == "mousedown" && event.get_parameter<int>("button", 0) == 0)
            on_press(event);
    }

    void paint_content(PaintContext& pc) override {
        const ComputedValues& cv = computed_;
        FontInstance* font = LayoutEngine::font_for(pc.core(), cv);
        if (!font) return;
        Vector2f content = absolute_offset(BoxArea::Content);
        Vector2f size = box_size(BoxArea::Content);
        std::string shown = shown_text();
        float caret_x = font->string_width(shown_prefix(caret_), cv.letter_spacing);
        // Scrolls just far enough to keep the caret in view. In a field 100 wide, a caret at 130
        // gives a scroll of 30; moving it back to 20 then lowers the scroll to 20.
        if (caret_x - scroll_x_ > size.x) scroll_x_ = caret_x - size.x;
        if (caret_x < scroll_x_) scroll_x_ = caret_x;
        float lh = LayoutEngine::line_height_of(cv, font);
        const FontMetrics& m = font->metrics();
        // Centres the font's height in the line. With a line of 20, an ascent of 12 and a descent
        // of 4, the baseline lies (20 - 16) / 2 + 12 = 14 below the top.
        float baseline = content.y + (lh - (m.ascent + m.descent)) * 0.5f + m.ascent;
        // One pixel wider than the content, so that a caret standing at the far right edge is not
        // cut off.
        pc.push_clip({content.x, content.y, size.x + 1.0f, size.y});
        bool focused = context() && context()->focus_element() == this;
        if (focused && anchor_ != caret_) {
            size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
            float x0 = font->string_width(shown_prefix(a), cv.letter_spacing);
            float x1 = font->string_width(shown_prefix(b), cv.letter_spacing);
            Colourb sel = cv.colour;
            // The selection is a quad in the text colour at a third of its alpha, so 255 becomes
            // 85. It is drawn before the text and lies behind it.
            sel.alpha = static_cast<uint8_t>(sel.alpha / 3);
            pc.draw_quad({content.x + x0 - scroll_x_, content.y, x1 - x0, size.y}, sel.with_opacity(pc.opacity()));
        }
        pc.draw_text(font, shown, {content.x - scroll_x_, baseline}, cv.colour.with_opacity(pc.opacity()),
                     cv.letter_spacing);
        if (focused) {
            double t = core() ? core()->elapsed_time() : 0.0;
            // The caret shows during the first half of each second of the core's clock.
            if (std::fmod(t, 1.0) < 0.5) {
                float w = std::max(1.0f, std::round(context()->density_independent_pixel_ratio()));
                pc.draw_quad({std::round(content.x + caret_x - scroll_x_), content.y, w, size.y},
                             cv.colour.with_opacity(pc.opacity()));
            }
        }
        pc.restore_clip();
    }

private:
    std::string shown_text() const { return shown_prefix(value_.size()); }
    // Caret positions count code points, not bytes, and a password shows one star for each.
    // Measuring prefixes through here keeps caret, selection and drawn text in step for both kinds
    // of field.
    std::string shown_prefix(size_t n) const {
        n = std::min(n, value_.size());
        if (is_password()) return std::string(n, '*');
        return utf32_to_utf8(std::u32string_view(value_).substr(0, n));
    }

    void changed() {
        // Without the guard, on_attribute_change would decode the value again and throw the caret
        // to the end after each edit in the middle of the text.
        internal_ = true;
        set_attribute("value", utf32_to_utf8(value_));
        internal_ = false;
        Dictionary p;
        p["value"] = utf32_to_utf8(value_);
        dispatch_event("change", p, false, true);
    }

    // Also valid without a selection: both ends are then equal and nothing is erased. The caret is
    // left at the selection's start, where insert puts the new text.
    void erase_selection() {
        size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
        value_.erase(a, b - a);
        caret_ = anchor_ = a;
    }

    void insert(std::u32string_view text) {
        std::u32string clean;
        // Drops control characters, so a pasted "a", line break, "b" goes in as "ab" and the field
        // stays on one line.
        for (char32_t c : text)
            if (c >= 0x20 && c != 0x7F) clean.push_back(c);
        // Checked before the selection is erased: input with nothing printable in it must not
        // delete the selected text.
        if (clean.empty()) return;
        erase_selection();
        value_.insert(caret_, clean);
        caret_ = anchor_ = caret_ + clean.size();
        changed();
    }

    void on_text(Event& event) {
        std::string text = event.get_parameter<std::string>("text", "");
        insert(utf8_to_utf32(text));
        event.stop_propagation();
    }

    void on_key(Event& event) {
        int key = event.get_parameter<int>("key_identifier", 0);
        bool shift = event.get_parameter<int>("shift_key", 0) != 0;
        bool ctrl = event.get_parameter<int>("ctrl_key", 0) != 0;
        // With Shift the anchor stays behind and the selection grows or shrinks; without it the
        // anchor follows and no selection is left.
        auto move = [&](size_t to) {
            caret_ = to;
            if (!shift) anchor_ = caret_;
        };
        SystemInterface* sys = core() ? core()->system_interface() : nullptr;
        switch (key) {
            case KI_LEFT:
                // A plain arrow first collapses the selection to its edge instead of moving by
                // one: with anchor 2 and caret 5, Left goes to 2 and Right to 5.
                if (!shift && anchor_ != caret_)
                    caret_ = anchor_ = std::min(anchor_, caret_);
                else
                    move(caret_ > 0 ? caret_ - 1 : 0);
                break;
            case KI_RIGHT:
                if (!shift && anchor_ != caret_)
                    caret_ = anchor_ = std::max(anchor_, caret_);
                else
                    move(std::min(value_.size(), caret_ + 1));
                break;
            case KI_HOME:
                move(0);
                break;
            case KI_END:
                move(value_.size());
                break;
            case KI_BACK:
                // A selection is erased as a whole. At the very start of the text nothing changes,
                // so no change event is sent, but the key still counts as used.
                if (anchor_ != caret_)
                    erase_selection();
                else if (caret_ > 0) {
                    value_.erase(caret_ - 1, 1);
                    caret_ = anchor_ = caret_ - 1;
                } else
                    break;
                changed();
                break;
            case KI_DELETE:
                if (anchor_ != caret_)
                    erase_selection();
                else if (caret_ < value_.size())
                    value_.erase(caret_, 1);
                else
                    break;
                changed();
                break;
            case KI_A:
                // Without Ctrl this is ordinary typing: the key event is left alone, and the
                // character arrives separately as textinput.
                if (!ctrl) return;
                anchor_ = 0;
                caret_ = value_.size();
                break;
            case KI_C:
            case KI_X: {
                if (!ctrl) return;
                // A password never leaves the field.
                if (is_password() || anchor_ == caret_) break;
                size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
                if (sys) sys->set_clipboard_text(utf32_to_utf8(value_.substr(a, b - a)));
                if (key == KI_X) {
                    erase_selection();
                    changed();
                }
                break;
            }
            case KI_V: {
                if (!ctrl) return;
                std::string clip;
                if (sys) sys->get_clipboard_text(clip);
                // Goes through insert, so pasted text replaces the selection and is filtered just
                // like typed text. An empty clipboard changes nothing.
                insert(utf8_to_utf32(clip));
                break;
            }
            default:
                // Keys the field does not handle leave without being stopped, so they can still
                // serve elsewhere.
                return;
        }
        event.stop_propagation();
    }

    void on_press(Event& event) {
        float x = event.get_parameter<float>("mouse_x", 0.0f);
        FontInstance* font = LayoutEngine::font_for(core(), computed_);
        if (!font) return;
        // From context coordinates to a distance along the text, including the part scrolled out
        // on the left.
        float local = x - absolute_offset(BoxArea::Content).x + scroll_x_;
        // The caret goes to the character boundary nearest the pointer; the width of each prefix
        // grows by one character's advance and spacing at a time.
        size_t best = 0;
        // Starts with boundary 0, in front of the text. With advances of 10 and local at 26, the
        // boundaries 0, 10, 20, 30 lie 26, 16, 6 and 4 away, so the caret goes to 3. On a tie the
        // strict comparison keeps the left one.
        float best_d = std::fabs(local), prefix = 0.0f;
        bool masked = is_password();
        for (size_t i = 1; i <= value_.size(); ++i) {
            // A password is measured by its stars, the glyphs that are really on screen.
            prefix += font->glyph(masked ? U'*' : value_[i - 1]).advance + computed_.letter_spacing;
            float d = std::fabs(prefix - local);
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        caret_ = anchor_ = best;
    }

    std::u32string value_;
    // Caret and anchor are code point indices from 0 to the length of value_. They bound the
    // selection, in either order, and are equal when there is none.
    size_t caret_ = 0;
    size_t anchor_ = 0;
    // How much text is scrolled out on the left. Painting adjusts it, and a press reads it to find
    // the character under the pointer.
    float scroll_x_ = 0.0f;
    bool internal_ = false;
};

ElementPtr make_input_element(const std::string& tag) { return std::make_unique<ElementInput>(tag); }

// ---------------------------------------------------------------------------------------------
// Images

namespace {

// Relative sources are joined to the document's source_url, which serves as a directory: "ui/menu"
// and "icons/a.svg" give "ui/menu/icons/a.svg". Absolute paths, and elements without a document or
// source_url, keep the source as it is.
std::string resolve_path(const Element* e, const std::string& src) {
    std::filesystem::path p(src);
    if (p.is_absolute() || !e->owner_document() || e->owner_document()->source_url().empty()) return src;
    std::filesystem::path base(e->owner_document()->source_url());
    return (base / p).string();
}

}  // namespace

// What images and vector icons share: a texture made from the file that "src" names, let go when
// the source changes or the element goes.
class ElementSourceImage : public Element {
public:
    explicit ElementSourceImage(const std::string& tag) : Element(tag) {}
    ~ElementSourceImage() override { release_texture(); }

protected:
    void on_attribute_change(const std::string& name) override {
        Element::on_attribute_change(name);
        if (name == "src") {
            // Goes through the virtual function, so a derived class can also drop what it
            // remembers about the old source.
            forget_source();
            // The natural size comes from the file, so a new source can change the layout.
            mark_layout_dirty();
        }
    }
    // Drops what was made from the old source.
    virtual void forget_source() { release_texture(); }
    // May be called repeatedly: the fields are reset each time, and the handle goes back to the
    // render interface only once.
    void release_texture() {
        if (has_texture_ && texture_ != 0 && core() && core()->render_interface())
            core()->render_interface()->release_texture(texture_);
        has_texture_ = false;
        texture_ = 0;
    }
    // An element outside any context counts as unscaled.
    float dp_ratio() const { return context() ? context()->density_independent_pixel_ratio() : 1.0f; }

    TextureHandle texture_ = 0;
    bool has_texture_ = false;
};

class ElementImage : public ElementSourceImage {
public:
    explicit ElementImage(const std::string& tag) : ElementSourceImage(tag) {}

protected:
    void forget_source() override {
        release_texture();
        // Allows the new source its own load attempt, at the next layout or paint.
        tried_ = false;
        dims_ = {};
    }
    bool intrinsic_size(Vector2f& size, float) override {
        // The size is known only from the file, so layout may be the first to load it.
        load();
        float dp = dp_ratio();
        // File pixels are scaled by the ratio: a bitmap of 64 by 32 at 1.5 asks for 96 by 48. If
        // loading failed, both are 0.
        size = {static_cast<float>(dims_.x) * dp, static_cast<float>(dims_.y) * dp};
        return true;
    }
    void paint_content(PaintContext& pc) override {
        load();
        if (!has_texture_) return;
        Vector2f o = absolute_offset(BoxArea::Content);
        Vector2f s = box_size(BoxArea::Content);
        pc.draw_quad({o.x, o.y, s.x, s.y}, computed_.image_colour.with_opacity(pc.opacity()), texture_);
    }

private:
    void load() {
        if (tried_) return;
        // Set before the attempt, so a file that fails to load is not tried again on every layout
        // and frame.
        tried_ = true;
        RenderInterface* render = core() ? core()->render_interface() : nullptr;
        std::string src = get_attribute("src");
        if (!render || src.empty()) return;
        TextureHandle h = 0;
        Vector2i d;
        if (render->load_texture(h, d, src)) {
            texture_ = h;
            dims_ = d;
            has_texture_ = true;
        }
    }
    Vector2i dims_;
    bool tried_ = false;
};

ElementPtr make_image_element(const std::string& tag) { return std::make_unique<ElementImage>(tag); }

// Vector icons: rasterised at their laid-out size, `currentColor` from the colour property, tinted
// by image-color.
class ElementSvg : public ElementSourceImage {
public:
    explicit ElementSvg(const std::string& tag) : ElementSourceImage(tag) {}

protected:
    bool intrinsic_size(Vector2f& size, float) override {
        Vector2f natural;
        // Only the natural size is asked for here; the pixels are made in paint_content, once
        // layout has settled the final size.
        if (core() && core()->svg_cache().natural_size(path(), natural))
            size = natural * dp_ratio();
        else
            size = {0, 0};
        return true;
    }
    void paint_content(PaintContext& pc) override {
        Vector2f o = absolute_offset(BoxArea::Content);
        Vector2f s = box_size(BoxArea::Content);
        // The texture is made in whole pixels and drawn at exactly that size, so it is not
        // stretched and its edges stay sharp.
        int w = saturate_int(std::round(s.x)), h = saturate_int(std::round(s.y));
        RenderInterface* render = pc.render();
        if (w <= 0 || h <= 0 || !render) return;
        Colourb c = computed_.colour;
        // The texture is reused until its size or its red, green or blue changes. Alpha is left
        // out because the tint applies it when drawing, so fading an icon needs no new raster.
        if (!has_texture_ || w != raster_w_ || h != raster_h_ || c.red != colour_.red || c.green != colour_.green ||
            c.blue != colour_.blue) {
            release_texture();
            std::vector<uint8_t> rgba;
            // On failure the old texture is already gone and has_texture_ is false, so nothing is
            // drawn and the next paint tries again.
            if (!core()->svg_cache().rasterise(path(), w, h, c, rgba)) return;
            has_texture_ = render->generate_texture(texture_, rgba.data(), {w, h});
            raster_w_ = w;
            raster_h_ = h;
            colour_ = c;
            if (!has_texture_) return;
        }
        Colourb tint = computed_.image_colour;
        // Combines both alphas: 128 and 128 give 128 * 128 / 255, cut to 64.
        tint.alpha = static_cast<uint8_t>(tint.alpha * c.alpha / 255);
        pc.draw_quad({std::round(o.x), std::round(o.y), static_cast<float>(w), static_cast<float>(h)},
                     tint.with_opacity(pc.opacity()), texture_);
    }

private:
    std::string path() const { return resolve_path(this, get_attribute("src")); }
    // Size and colour for which the current texture was made; they mean something only while
    // has_texture_ is set.
    int raster_w_ = 0, raster_h_ = 0;
    Colourb colour_;
};

ElementPtr make_svg_element(const std::string& tag) { return std::make_unique<ElementSvg>(tag); }

}  // namespace uiengine
