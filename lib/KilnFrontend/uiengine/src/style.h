// The cascade that turns sheets and local properties into computed values.
#pragma once

#include "uiengine/element.h"
#include "uiengine/style_sheet.h"

namespace uiengine {

class Core;

class StyleComputer {
public:
    StyleComputer(Core* core, const StyleSheet* ua, const StyleSheet* sheet, float dp_ratio);
    // Computes the style of a whole tree; true when a change needs a new layout.
    bool compute_tree(Element* root);
    // Computes the subtrees marked dirty below (and including) the root, the rest keeping their values;
    // true when a change needs a new layout.
    bool compute_dirty(Element* root);

private:
    bool compute(Element* e, const ComputedValues* parent);
    bool compute_dirty_below(Element* e, const ComputedValues* parent);
    void apply(ComputedValues& cv, PropertyId id, const Property& p);
    Length length(const Property& p, float font_size, bool keyword_is_none) const;
    float pixels(const Property& p, float font_size, float percent_base) const;
    void ensure_scrollbars(Element* e);

    Core* core_;
    const StyleSheet* ua_;
    const StyleSheet* sheet_;
    float dp_;
    bool any_important_;
};

}  // namespace uiengine
