/*
 * Parses sheet text into rules, matches their selectors against elements and finds the rules worth
 * testing for a tag. Parsing strips comments, cuts the text into blocks and stores one rule per
 * selector, numbered in the order added; that number later settles ties in the cascade. Selectors
 * are matched from the rightmost compound outwards through the ancestors. A tag index is built on
 * the first lookup after a change and holds pointers into the rule list, so adding a rule
 * invalidates it.
 */
#include "uiengine/style_sheet.h"

#include <algorithm>

#include "string_utils.h"
#include "uiengine/element.h"

namespace uiengine {

namespace {

// ASCII only: a non-ASCII byte ends the name.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Parses one compound selector starting at i; stops at a blank, a combinator, a comma or the end.
bool parse_compound(std::string_view s, size_t& i, CompoundSelector& out) {
    size_t start = i;
    auto read_name = [&]() {
        size_t b = i;
        while (i < s.size() && is_name_char(s[i])) ++i;
        return std::string(s.substr(b, i - b));
    };
    // The star leaves the tag empty, which matches any element and adds nothing to the
    // specificity.
    if (i < s.size() && s[i] == '*') {
        ++i;
    } else if (i < s.size() && is_name_char(s[i])) {
        // Tags are folded to lower case; classes and ids keep their case.
        out.tag = to_lower(read_name());
    }
    while (i < s.size()) {
        char c = s[i];
        if (c == '.') {
            ++i;
            std::string name = read_name();
            if (name.empty()) return false;
            out.classes.push_back(std::move(name));
        } else if (c == '#') {
            ++i;
            out.id = read_name();
            if (out.id.empty()) return false;
        } else if (c == '[') {
            size_t close = s.find(']', i);
            if (close == std::string_view::npos) return false;
            std::string_view inner = trim(s.substr(i + 1, close - i - 1));
            i = close + 1;
            CompoundSelector::Attribute attr;
            size_t eq = inner.find('=');
            // Without an equals sign the value stays unset, so [x] asks only that the attribute
            // exists, while [x=""] asks for an empty value.
            if (eq == std::string_view::npos) {
                attr.name = std::string(inner);
            } else {
                attr.name = std::string(trim(inner.substr(0, eq)));
                std::string_view v = trim(inner.substr(eq + 1));
                // The length test keeps a lone quote from counting as both the opening and the
                // closing one.
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                    v = v.substr(1, v.size() - 2);
                attr.value = std::string(v);
            }
            if (attr.name.empty()) return false;
            out.attributes.push_back(std::move(attr));
        } else if (c == ':') {
            ++i;
            // One and two colons are treated alike, so ":before" and "::before" give the same
            // result.
            if (i < s.size() && s[i] == ':') ++i;
            std::string name = to_lower(read_name());
            if (name.empty()) return false;
            if (name == "not") {
                if (i >= s.size() || s[i] != '(') return false;
                size_t close = s.find(')', i);
                if (close == std::string_view::npos) return false;
                std::string_view inner = trim(s.substr(i + 1, close - i - 1));
                i = close + 1;
                CompoundSelector negated;
                size_t j = 0;
                // The argument must be a single compound used up to its end: for ":not(.a .b)" j
                // stops at the blank and the selector is rejected.
                if (!parse_compound(inner, j, negated) || j != inner.size()) return false;
                out.negations.push_back(std::move(negated));
            } else if (name == "before" || name == "after") {
                // The selector parses, but the flag makes the compound match no element, so its
                // declarations don't land on the element itself.
                out.pseudo_element = true;
            } else {
                out.pseudo_classes.push_back(std::move(name));
            }
        } else {
            break;
        }
    }
    // Consuming nothing is a failure. This rejects a selector that starts with a combinator, and
    // it guarantees progress in the loop of parse_selector.
    return i > start;
}

bool parse_selector(std::string_view text, Selector& out) {
    text = trim(text);
    if (text.empty()) return false;
    size_t i = 0;
    Selector::Combinator pending = Selector::Combinator::Descendant;
    while (i < text.size()) {
        CompoundSelector compound;
        if (!parse_compound(text, i, compound)) return false;
        // Combinators are one fewer than compounds: combinators[k] joins compounds[k] to
        // compounds[k + 1].
        if (!out.compounds.empty()) out.combinators.push_back(pending);
        out.compounds.push_back(std::move(compound));
        bool saw_space = false;
        while (i < text.size() && is_space(text[i])) {
            ++i;
            saw_space = true;
        }
        if (i < text.size() && text[i] == '>') {
            ++i;
            while (i < text.size() && is_space(text[i])) ++i;
            pending = Selector::Combinator::Child;
        } else if (saw_space || i >= text.size()) {
            pending = Selector::Combinator::Descendant;
        } else {
            return false;
        }
    }
    int spec = 0;
    for (const CompoundSelector& c : out.compounds) spec += c.specificity();
    out.specificity = spec;
    return true;
}

}  // namespace

// An id weighs 10000, each class, pseudo-class or attribute 100, and a tag 1, so "div.menu:hover"
// comes to 201. A negation counts as much as its argument: ":not(.a)" adds 100.
int CompoundSelector::specificity() const {
    int s = 0;
    if (!id.empty()) s += 10000;
    s += 100 * static_cast<int>(classes.size() + pseudo_classes.size() + attributes.size());
    if (!tag.empty()) s += 1;
    for (const CompoundSelector& n : negations) s += n.specificity();
    return s;
}

// Every part present must hold and an absent part is no condition, so an empty compound matches
// any element.
bool CompoundSelector::matches(const Element& e) const {
    if (pseudo_element) return false;
    if (!tag.empty() && tag != e.tag_name()) return false;
    if (!id.empty() && id != e.id()) return false;
    for (const std::string& c : classes)
        if (!e.is_class_set(c)) return false;
    for (const Attribute& a : attributes) {
        const std::string* v = e.attribute(a.name);
        if (!v || (a.value && *v != *a.value)) return false;
    }
    for (const std::string& p : pseudo_classes)
        if (!e.is_pseudo_class_set(p)) return false;
    for (const CompoundSelector& n : negations)
        if (n.matches(e)) return false;
    return true;
}

bool Selector::matches(const Element& element) const {
    if (compounds.empty() || !compounds.back().matches(element)) return false;
    // Compounds joined by child combinators form rigid segments; segments are joined by descendant
    // combinators. Placing each segment, right to left, at the nearest ancestors where it fits leaves
    // the most room for the segments to its left, so no placement needs revisiting: the work stays
    // linear in the depth of the tree for any selector.
    size_t i = compounds.size() - 1;  // compounds[i] matched `at`
    const Element* at = &element;
    // Gives the index of the leftmost compound of the segment that ends at top. In "a b > c d" the
    // segments are "a", "b > c" and "d", so for c at index 2 it gives 1.
    auto segment_start = [&](size_t top) {
        size_t j = top;
        while (j > 0 && combinators[j - 1] == Combinator::Child) --j;
        return j;
    };
    // The rightmost segment is anchored at the element itself.
    for (size_t j = segment_start(i); i > j; --i) {
        at = at->parent_node();
        if (!at || !compounds[i - 1].matches(*at)) return false;
    }
    while (i > 0) {
        size_t top = i - 1, start = segment_start(top);
        const Element* placed = nullptr;
        // Tries each ancestor above the last placement as the bottom of the segment, nearest
        // first.
        for (const Element* a = at->parent_node(); a && !placed; a = a->parent_node()) {
            const Element* x = a;
            // The test is made before the decrement, so k runs from top down to start and the
            // unsigned index doesn't wrap round when start is 0.
            for (size_t k = top + 1; k-- > start;) {
                if (!x || !compounds[k].matches(*x)) break;
                // The segment is placed once its topmost compound fits. That element, not the
                // bottom one, is recorded, because the next segment must lie above it.
                if (k == start)
                    placed = x;
                else
                    x = x->parent_node();
            }
        }
        if (!placed) return false;
        at = placed;
        i = start;
    }
    return true;
}

// One bad or empty item rejects the whole list, as in "a, , b". Selectors parsed before it are
// left in out, so the caller must ignore out on failure.
bool parse_selector_list(std::string_view text, std::vector<Selector>& out) {
    for (std::string_view part : split(text, ',')) {
        Selector s;
        if (!parse_selector(part, s)) return false;
        out.push_back(std::move(s));
    }
    return !out.empty();
}

// Any order the rule brought along is replaced by its position here. The index must be dropped
// because growing the vector can move the rules its pointers lead to.
void StyleSheet::add_rule(StyleRule rule) {
    rule.order = rules_.size();
    has_important_ = has_important_ || !rule.important.empty();
    rules_.push_back(std::move(rule));
    index_valid_ = false;
}

// Broken parts are reported and skipped, so a sheet comes back whatever the text holds. The errors
// pointer may be null.
std::shared_ptr<StyleSheet> StyleSheet::parse(std::string_view text, std::string_view source,
                                              const StyleSpecification& spec, std::vector<std::string>* errors) {
    auto sheet = std::make_shared<StyleSheet>();
    // Strip comments first.
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            // An unclosed comment swallows the rest of the text.
            i = end == std::string_view::npos ? text.size() : end + 2;
            clean.push_back(' ');
        } else {
            clean.push_back(text[i++]);
        }
    }
    auto report = [&](const std::string& what) {
        if (errors) errors->push_back(std::string(source) + ": " + what);
    };
    std::string_view s = clean;
    size_t i = 0;
    while (i < s.size()) {
        size_t open = s.find('{', i);
        if (open == std::string_view::npos) {
            if (!trim(s.substr(i)).empty()) report("text after the last rule is ignored");
            break;
        }
        std::string_view prelude = trim(s.substr(i, open - i));
        // Find the matching close brace (at-rules may nest blocks).
        size_t depth = 1, j = open + 1;
        while (j < s.size() && depth > 0) {
            if (s[j] == '{') ++depth;
            if (s[j] == '}') --depth;
            ++j;
        }
        // After a closed block j stands just past the brace, which is left out. If the text ends
        // first, depth is still above 0 and the body runs to the end.
        std::string_view body = s.substr(open + 1, (depth == 0 ? j - 1 : j) - open - 1);
        i = j;
        if (!prelude.empty() && prelude.front() == '@') {
            report("at-rule '" + std::string(prelude) + "' is not supported");
            continue;
        }
        std::vector<Selector> selectors;
        if (!parse_selector_list(prelude, selectors)) {
            report("invalid selector '" + std::string(prelude) + "'");
            continue;
        }
        std::vector<std::pair<PropertyId, Property>> declarations, important;
        for (std::string_view decl : split(body, ';')) {
            // A trailing semicolon leaves an empty last item, which is no error.
            if (decl.empty()) continue;
            size_t colon = decl.find(':');
            if (colon == std::string_view::npos) {
                report("declaration without a colon: '" + std::string(decl) + "'");
                continue;
            }
            std::string_view value = trim(decl.substr(colon + 1));
            bool is_important = false;
            // Only the last exclamation mark is looked at, and it is cut off only before the word
            // "important": "red !important" leaves "red". Otherwise it stays part of the value.
            if (size_t bang = value.rfind('!'); bang != std::string_view::npos) {
                if (to_lower(trim(value.substr(bang + 1))) == "important") {
                    value = trim(value.substr(0, bang));
                    is_important = true;
                }
            }
            // The flag picks the list, so the cascade can apply important declarations in a pass
            // of their own. A rejected declaration is reported and the others of the block still
            // count.
            if (!spec.parse_declaration(decl.substr(0, colon), value, is_important ? important : declarations))
                report("invalid declaration '" + std::string(decl) + "'");
        }
        // Each selector of a list gets a rule with its own copy of the declarations, since "a, #b"
        // has a different specificity for each.
        for (Selector& sel : selectors) {
            StyleRule rule;
            rule.selector = std::move(sel);
            rule.declarations = declarations;
            rule.important = important;
            sheet->add_rule(std::move(rule));
        }
    }
    return sheet;
}

// The second sheet's rules get the higher order numbers, so they win ties of equal specificity. A
// null sheet is skipped.
std::shared_ptr<StyleSheet> StyleSheet::combine(const StyleSheet* first, const StyleSheet* second) {
    auto sheet = std::make_shared<StyleSheet>();
    if (first) sheet->merge(*first);
    if (second) sheet->merge(*second);
    return sheet;
}

void StyleSheet::merge(const StyleSheet& other) {
    // Copied first because add_rule grows rules_, which would disturb the iteration if a sheet
    // were merged into itself.
    std::vector<StyleRule> copy = other.rules_;
    for (StyleRule& r : copy) add_rule(std::move(r));
}

void StyleSheet::rebuild_index() const {
    by_tag_.clear();
    universal_.clear();
    for (const StyleRule& r : rules_) {
        // Only the last compound describes the element itself, so its tag decides the list: "ul
        // .item" counts as universal, ".menu li" goes under "li".
        const std::string& tag = r.selector.compounds.back().tag;
        if (tag.empty())
            universal_.push_back(&r);
        else
            by_tag_[tag].push_back(&r);
    }
    // Each tag's list also holds the universal rules, merged in sheet order.
    for (auto& [tag, list] : by_tag_) {
        std::vector<const StyleRule*> merged;
        merged.reserve(list.size() + universal_.size());
        // Both lists were filled in one walk over rules_ and are therefore sorted by order, as
        // std::merge requires.
        std::merge(list.begin(), list.end(), universal_.begin(), universal_.end(), std::back_inserter(merged),
                   [](const StyleRule* a, const StyleRule* b) { return a->order < b->order; });
        list = std::move(merged);
    }
    index_valid_ = true;
}

// A tag without a list of its own still gets the universal rules. The reference and the pointers
// in it hold until a rule is added or the index is rebuilt.
const std::vector<const StyleRule*>& StyleSheet::candidates(const std::string& tag) const {
    if (!index_valid_) rebuild_index();
    auto it = by_tag_.find(tag);
    return it == by_tag_.end() ? universal_ : it->second;
}

}  // namespace uiengine
