// Style sheets: selectors, rules, parsing, combining.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uiengine/property.h"

namespace uiengine {

class Element;

// One compound selector: an optional type, an id, classes, attribute tests, pseudo-classes and
// negations, all of which must hold for one element.
struct CompoundSelector {
    std::string tag;  // empty: any element
    std::string id;
    std::vector<std::string> classes;
    std::vector<std::string> pseudo_classes;  // hover, active, focus, disabled, checked, ...
    struct Attribute {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Attribute> attributes;
    std::vector<CompoundSelector> negations;  // :not(...)
    bool pseudo_element = false;              // :before, :after: never matches an element

    bool matches(const Element& element) const;
    int specificity() const;
};

// A complex selector: compounds joined by combinators, matched from the right.
struct Selector {
    enum class Combinator { Descendant, Child };
    std::vector<CompoundSelector> compounds;  // left to right
    std::vector<Combinator> combinators;      // combinators[i] joins compounds[i] and compounds[i + 1]
    int specificity = 0;

    bool matches(const Element& element) const;
};

struct StyleRule {
    Selector selector;
    std::vector<std::pair<PropertyId, Property>> declarations;
    // Declarations marked !important: they outrank every normal declaration and inline properties.
    std::vector<std::pair<PropertyId, Property>> important;
    size_t order = 0;  // position in the sheet, for equal specificities
};

class StyleSheet {
public:
    StyleSheet() = default;
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    // Parses a style sheet text. Unknown properties, invalid values and unsupported at-rules are
    // skipped; each such problem is described in `errors` (with the source name) when given.
    static std::shared_ptr<StyleSheet> parse(std::string_view text, std::string_view source,
                                             const StyleSpecification& spec,
                                             std::vector<std::string>* errors = nullptr);

    // A new sheet with the rules of `first` followed by those of `second`.
    static std::shared_ptr<StyleSheet> combine(const StyleSheet* first, const StyleSheet* second);
    // Appends the rules of `other` after this sheet's rules.
    void merge(const StyleSheet& other);

    const std::vector<StyleRule>& rules() const { return rules_; }
    // True when a rule has an !important declaration; without any, the cascade skips that step.
    bool has_important() const { return has_important_; }
    // Rules whose rightmost compound may match an element of this tag (the tag's rules and the
    // rules without a type), in sheet order.
    const std::vector<const StyleRule*>& candidates(const std::string& tag) const;

private:
    void add_rule(StyleRule rule);
    void rebuild_index() const;

    std::vector<StyleRule> rules_;
    bool has_important_ = false;
    mutable bool index_valid_ = false;
    mutable std::unordered_map<std::string, std::vector<const StyleRule*>> by_tag_;
    mutable std::vector<const StyleRule*> universal_;
};

// Parses a selector list ("a b, .c:hover"); false when any selector of the list is malformed.
bool parse_selector_list(std::string_view text, std::vector<Selector>& out);

}  // namespace uiengine
