// The small markup of element texts: nested tags with attributes, self-closing tags, <br/> and the
// entities &lt; &gt; &amp; &quot;.
#include <vector>

#include "string_utils.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/element.h"
#include "uiengine/system_interface.h"

namespace uiengine {

namespace {

// Decodes in one pass from left to right and never looks at its own output again, so "&amp;lt;"
// becomes the text "&lt;" and not "<". An unknown entity or a lone '&' is kept as it stands.
std::string decode_entities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '&') {
            struct Entity {
                std::string_view name;
                char c;
            };
            static constexpr Entity kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
            bool matched = false;
            for (const Entity& e : kEntities) {
                // compare() shortens the range at the end of s, so a cut-off "&l" is simply
                // unequal and nothing is read past the end.
                if (s.compare(i, e.name.size(), e.name) == 0) {
                    out.push_back(e.c);
                    i += e.name.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out.push_back(s[i++]);
    }
    return out;
}

bool is_tag_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
}

// Elements of these tags never go on the open stack, so what follows a <br> becomes its sibling.
// The name must already be in lower case.
bool is_void_tag(std::string_view tag) { return tag == "br" || tag == "img" || tag == "input"; }

ElementPtr make_element(ElementDocument* doc, const std::string& tag) {
    if (doc) return doc->create_element(tag);
    return std::make_unique<Element>(tag);
}

// Style, layout and painting walk the tree recursively, so markup may not nest without end.
constexpr int kMaxTreeDepth = 256;

// Counts e itself and all its ancestors, including those above the element whose markup is being
// set. A root gives 1, null gives 0.
int depth_of(const Element* e) {
    int depth = 0;
    for (; e; e = e->parent_node()) ++depth;
    return depth;
}

ElementPtr make_text(ElementDocument* doc, const std::string& text) {
    if (doc) return doc->create_text_node(text);
    return std::make_unique<ElementText>(text);
}

}  // namespace

// Parses in one forward pass and appends each element as soon as its tag is complete. The stack
// holds the open elements, with this element at the bottom. A '<' that does not start a
// well-formed tag is kept as text, so no input is rejected.
void Element::set_inner_rml(std::string_view rml) {
    // Remove the DOM children; non-DOM parts (scroll bars, control parts) stay.
    while (num_dom_children_ > 0) remove_child(children_.front().get());
    ElementDocument* doc = owner_document_;
    std::vector<Element*> stack{this};
    int dropped_open = 0;  // tags left out below the depth limit that are still open
    bool cut = false;
    std::string text;
    // Must run before the stack or the tree changes, so that the text lands in the element that
    // was open when it was read. Entities are decoded only here, after tags were recognised:
    // "&lt;b&gt;" shows as text and opens nothing.
    auto flush_text = [&]() {
        if (text.empty()) return;
        stack.back()->append_child(make_text(doc, decode_entities(text)));
        text.clear();
    };
    size_t i = 0;
    while (i < rml.size()) {
        char c = rml[i];
        if (c != '<') {
            text.push_back(c);
            ++i;
            continue;
        }
        // Closing tag.
        if (i + 1 < rml.size() && rml[i + 1] == '/') {
            size_t j = i + 2;
            while (j < rml.size() && is_tag_name_char(rml[j])) ++j;
            std::string name = to_lower(rml.substr(i + 2, j - i - 2));
            while (j < rml.size() && is_space(rml[j])) ++j;
            if (name.empty() || j >= rml.size() || rml[j] != '>') {
                text.push_back(c);
                ++i;
                continue;
            }
            flush_text();
            // Closing tags are counted against the left-out ones whatever their names, or they
            // would close elements above the limit. At the limit "<a><b></b></a>" takes the count
            // to 2 and back to 0, and the stack is untouched.
            if (dropped_open > 0) {
                --dropped_open;
                i = j + 1;
                continue;
            }
            // Close up to the matching open tag; a stray closing tag is dropped.
            for (size_t k = stack.size(); k-- > 1;) {
                if (stack[k]->tag_name() == name) {
                    stack.resize(k);
                    break;
                }
            }
            i = j + 1;
            continue;
        }
        size_t j = i + 1;
        while (j < rml.size() && is_tag_name_char(rml[j])) ++j;
        std::string name = to_lower(rml.substr(i + 1, j - i - 1));
        if (name.empty()) {
            text.push_back(c);
            ++i;
            continue;
        }
        // Attributes: name, name=value, name="value", name='value'.
        std::vector<std::pair<std::string, std::string>> attrs;
        bool self_closing = false, ok = false;
        while (j < rml.size()) {
            while (j < rml.size() && is_space(rml[j])) ++j;
            if (j >= rml.size()) break;
            if (rml[j] == '>') {
                ok = true;
                ++j;
                break;
            }
            if (rml[j] == '/' && j + 1 < rml.size() && rml[j + 1] == '>') {
                ok = self_closing = true;
                j += 2;
                break;
            }
            size_t a = j;
            while (j < rml.size() && is_tag_name_char(rml[j])) ++j;
            // No name character was consumed, so going on would loop for ever. Leaving with ok
            // still false turns the tag into text.
            if (j == a) break;
            std::string attr_name = std::string(rml.substr(a, j - a));
            std::string value;
            while (j < rml.size() && is_space(rml[j])) ++j;
            if (j < rml.size() && rml[j] == '=') {
                ++j;
                while (j < rml.size() && is_space(rml[j])) ++j;
                if (j < rml.size() && (rml[j] == '"' || rml[j] == '\'')) {
                    char q = rml[j++];
                    // Inside quotes '>' and the other quote character are plain content. Without
                    // an end quote the tag counts as unfinished.
                    size_t end = rml.find(q, j);
                    if (end == std::string_view::npos) break;
                    value = decode_entities(rml.substr(j, end - j));
                    j = end + 1;
                } else {
                    // An unquoted value may contain a slash, just not the one of a closing "/>":
                    // src=a/b/> gives "a/b".
                    size_t v = j;
                    while (j < rml.size() && !is_space(rml[j]) && rml[j] != '>' &&
                           !(rml[j] == '/' && j + 1 < rml.size() && rml[j + 1] == '>'))
                        ++j;
                    value = decode_entities(rml.substr(v, j - v));
                }
            }
            attrs.emplace_back(std::move(attr_name), std::move(value));
        }
        if (!ok) {
            text.push_back(c);
            ++i;
            continue;
        }
        flush_text();
        bool opens = !self_closing && !is_void_tag(name);
        // Elements are created down to depth 256. Text is not checked, so a text node can sit one
        // level deeper.
        if (depth_of(stack.back()) >= kMaxTreeDepth) {
            // Too deep: the tag is left out and its content joins the deepest element.
            cut = true;
            if (opens) ++dropped_open;
            i = j;
            continue;
        }
        ElementPtr e = make_element(doc, name);
        // The parent owns the element from here on; raw stays usable for the attributes and the
        // stack.
        Element* raw = stack.back()->append_child(std::move(e));
        for (auto& [an, av] : attrs) raw->set_attribute(an, av);
        if (opens) stack.push_back(raw);
        i = j;
    }
    // Elements still open at the end need no closing step, as they are already in the tree; only
    // the last text is missing.
    flush_text();
    if (cut && core())
        core()->log(
            static_cast<int>(SystemInterface::LogType::Warning),
            "markup nested deeper than " + std::to_string(kMaxTreeDepth) + " elements; the deeper tags were left out");
    mark_layout_dirty();
}

}  // namespace uiengine
