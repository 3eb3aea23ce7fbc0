/*
 * Drives styling from text to result: colour strings, sheets and selectors are parsed and checked
 * directly, while the cascade, markup and factory tests build small trees in a Fixture and read
 * back computed values, boxes or nodes. Each test makes its own parser, specification or fixture,
 * so no sheet or element carries over to the next. Several cascade tests change an element after
 * f.update() and read computed() at once, so they rely on a change showing there without another
 * update. Where a later line indexes into a result, an ASSERT on its size usually stops the test
 * first.
 */
#include <gtest/gtest.h>

#include "uiengine_fixture.h"

namespace uiengine {
namespace {

using testing::Fixture;

// Fractions are cut off, not rounded: 50% of 255 is 127.5 and gives 127, and 12.9 gives 12. Values
// a little out of range are clamped (300 to 255, -5 to 0), but huge ones such as 1e30 fail the
// parse. Short hex doubles each digit, so #ABC is 170, 187, 204. Names ignore case: "Primary" is
// registered and "PRIMARY" finds it.
TEST(ColourParser, ReadsHexRgbAndNames) {
    ColourParser p;
    p.set_named_colour("Primary", {29, 93, 226, 255});
    struct Case {
        const char* text;
        bool ok;
        Colourb colour;
    };
    const Case cases[] = {
        {"#ABC", true, {170, 187, 204, 255}},
        {"#abcd", true, {170, 187, 204, 221}},
        {"#11223344", true, {0x11, 0x22, 0x33, 0x44}},
        {"#12345", false, {}},
        {"#12g", false, {}},
        {"rgba(255, 0, 0, 0.5)", true, {255, 0, 0, 127}},
        {"rgba(255, 0, 0, 50%)", true, {255, 0, 0, 127}},
        {"rgba(255, 0, 0, 1)", true, {255, 0, 0, 255}},
        {"rgb(100%, 50%, 0%)", true, {255, 127, 0, 255}},
        {"rgb(300, -5, 12.9)", true, {255, 0, 12, 255}},
        {"rgb(1, 2, 3, 4)", false, {}},
        {"rgba(1, 2, 3)", false, {}},
        {"rgb 1, 2, 3", false, {}},
        {"PRIMARY", true, {29, 93, 226, 255}},
        {"whitesmoke", true, {245, 245, 245, 255}},
        {"cornflowerblue", false, {}},
        {"rgb(x, 0, 0)", false, {}},
        {"rgb(1e30, 0, 0)", false, {}},
        {"rgba(0, 0, 0, 1e300)", false, {}},
        {"rgb(99999999999999999999, 0, 0)", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        Colourb out;
        EXPECT_EQ(p.parse(c.text, out), c.ok) << c.text;
        // On failure only the return value is checked; what the parser leaves in the output is not
        // part of the contract tested here.
        if (c.ok) {
            EXPECT_EQ(out, c.colour) << c.text;
        }
    }
}

// A selector list is split into one rule per selector, so "div.a, span" and the p rule make three.
// A bad declaration is reported and dropped while its neighbours in the same block still apply,
// and an unsupported at-rule is skipped with its whole nested block.
TEST(StyleSheet, ParsesRulesShorthandsAndReportsBadDeclarations) {
    StyleSpecification spec;
    std::vector<std::string> errors;
    auto sheet = StyleSheet::parse(R"(
    /* comment */
    div.a, span { margin: 1px 2dp 3px 4%; flex: 0; border: 2px red; bogus: 1; }
    @media screen { div { color: red; } }
    p > b:hover:not(:active) { color: #fff; }
  )",
                                   "sheet.rcss", spec, &errors);
    ASSERT_EQ(sheet->rules().size(), 3u);
    const StyleRule& r = sheet->rules()[0];
    // One class counts 100 and one tag 1, so div.a comes to 101.
    EXPECT_EQ(r.selector.specificity, 101);
    // Returns the first declaration for a longhand, or null. Shorthands are stored expanded, so
    // the checks ask for MarginRight or FlexBasis rather than margin or flex.
    auto find = [&](PropertyId id) -> const Property* {
        for (auto& [pid, p] : r.declarations)
            if (pid == id) return &p;
        return nullptr;
    };
    ASSERT_TRUE(find(PropertyId::MarginRight));
    EXPECT_EQ(find(PropertyId::MarginRight)->unit, Unit::Dp);
    EXPECT_EQ(find(PropertyId::MarginLeft)->unit, Unit::Percent);
    // "flex: 0" names no basis; the shorthand fills one in, as a percentage.
    EXPECT_EQ(find(PropertyId::FlexBasis)->unit, Unit::Percent);
    EXPECT_EQ(std::get<Colourb>(find(PropertyId::BorderLeftColor)->value), (Colourb{255, 0, 0, 255}));
    EXPECT_EQ(errors.size(), 2u);  // the unknown property and the at-rule
    // Only combinators start a new compound: p is one, and b with its :hover and :not(:active) is
    // the other.
    EXPECT_EQ(sheet->rules()[2].selector.compounds.size(), 2u);
}

// A keyword is stored as its zero-based place in the property's list, so reordering a list changes
// what stored values mean. Font weight differs: "bold" is parsed to the number 700, not to an
// index.
TEST(StyleSheet, KeywordIndicesFollowThePropertyKeywordLists) {
    StyleSpecification spec;
    EXPECT_EQ(spec.keyword_index(PropertyId::FlexDirection, "column"), 2);
    EXPECT_EQ(spec.keyword_index(PropertyId::FlexDirection, "row-reverse"), 1);
    EXPECT_EQ(spec.keyword_index(PropertyId::Display, "flex"), 5);
    EXPECT_EQ(spec.keyword_index(PropertyId::Width, "auto"), 0);
    Property p;
    EXPECT_TRUE(spec.parse_value(PropertyId::FontWeight, "bold", p));
    EXPECT_EQ(p.get_int(), 700);
}

// The outer element matches all five rules. Colour goes to div.warn (101) over .warn (100) and
// both div rules (1), although the yellow one comes last. The id rule sets only the font size, so
// its higher specificity doesn't affect the colour.
TEST(Cascade, SpecificityOrderInlineAndInheritance) {
    Fixture f(R"(
    div { color: red; }
    .warn { color: #00ff00; }
    div.warn { color: blue; padding: 5px; }
    #x { font-size: 30px; }
    div { color: yellow; }
  )");
    Element* outer = f.add("div", "x");
    outer->set_attribute("class", "warn");
    Element* inner = f.add("span", "", outer, "text");
    f.update();
    EXPECT_EQ(outer->computed().colour, (Colourb{0, 0, 255, 255}));  // div.warn beats the later div
    EXPECT_EQ(outer->computed().padding[EdgeTop].value, 5.0f);
    EXPECT_EQ(inner->computed().colour, (Colourb{0, 0, 255, 255}));  // inherited
    EXPECT_EQ(inner->computed().font_size, 30.0f);
    EXPECT_EQ(inner->computed().padding[EdgeTop].value, 0.0f);  // not inherited
    // An inline value beats the sheet, and removing it must bring back the blue from div.warn
    // rather than a default.
    outer->set_property("color", "white");
    EXPECT_EQ(outer->computed().colour, (Colourb{255, 255, 255, 255}));
    outer->remove_property(PropertyId::Color);
    EXPECT_EQ(outer->computed().colour, (Colourb{0, 0, 255, 255}));
}

TEST(Cascade, RemovingOneInlinePropertyKeepsTheOthers) {
    Fixture f("");
    Element* e = f.add("div", "x");
    e->set_property(PropertyId::PaddingTop, Property(1.0f, Unit::Px));
    e->set_property(PropertyId::Width, Property(50.0f, Unit::Px));
    e->set_property(PropertyId::MarginLeft, Property(3.0f, Unit::Px));
    // A second set of the same property overwrites its entry instead of adding one, so there are
    // three entries before the removals and two after.
    e->set_property(PropertyId::Width, Property(60.0f, Unit::Px));
    e->remove_property(PropertyId::PaddingTop);  // the first set: the last takes its place
    e->remove_property(PropertyId::Height);      // never set
    ASSERT_EQ(e->local_properties().size(), 2u);
    EXPECT_EQ(e->local_property(PropertyId::PaddingTop), nullptr);
    ASSERT_NE(e->local_property(PropertyId::MarginLeft), nullptr);
    EXPECT_EQ(e->local_property(PropertyId::MarginLeft)->get_float(), 3.0f);
    EXPECT_EQ(e->local_property(PropertyId::Width)->get_float(), 60.0f);
    // Puts back a removed property, then checks that the reshuffled list still feeds all three
    // values into the cascade.
    e->set_property(PropertyId::PaddingTop, Property(7.0f, Unit::Px));
    f.update();
    EXPECT_EQ(e->computed().padding[EdgeTop].value, 7.0f);
    EXPECT_EQ(e->computed().margin[EdgeLeft].value, 3.0f);
    EXPECT_EQ(e->computed().width.value, 60.0f);
}

TEST(Cascade, PseudoClassesAndNegation) {
    Fixture f(R"(
    button { background-color: #000000; }
    button:hover { background-color: #111111; }
    button:hover:not(:active) { opacity: 0.5; }
    button:active { background-color: #222222; }
    button:focus { color: #333333; }
    button:disabled { color: #444444; }
    selectvalue:checked { color: #555555; }
    #w[mouse-active] { color: #666666; }
  )");
    Element* b = f.add("button", "b");
    // The button needs a box of known size for the pointer at 10, 10 to land on it, and focus:
    // auto so that the press below also focuses it.
    b->set_property("display", "block");
    b->set_property("width", "100px");
    b->set_property("height", "40px");
    b->set_property("focus", "auto");
    f.update();
    EXPECT_EQ(b->computed().background_colour, (Colourb{0, 0, 0, 255}));
    f.move(10, 10);
    EXPECT_TRUE(b->is_pseudo_class_set("hover"));
    EXPECT_EQ(b->computed().background_colour, (Colourb{0x11, 0x11, 0x11, 255}));
    EXPECT_FLOAT_EQ(b->computed().opacity, 0.5f);
    // During the press :hover and :active both hold. Their rules have equal specificity, so the
    // later :active background wins, and :not(:active) stops matching, which returns the opacity
    // to 1.
    f.press();
    EXPECT_EQ(b->computed().background_colour, (Colourb{0x22, 0x22, 0x22, 255}));
    EXPECT_FLOAT_EQ(b->computed().opacity, 1.0f);
    EXPECT_EQ(b->computed().colour, (Colourb{0x33, 0x33, 0x33, 255}));
    f.release();
    // The :disabled rule ties with :focus on specificity and stands later, so its colour wins
    // whether or not the button still has focus.
    b->set_attribute("disabled", "");
    EXPECT_EQ(b->computed().colour, (Colourb{0x44, 0x44, 0x44, 255}));
    Element* w = f.add("div", "w");
    w->set_attribute("mouse-active", "");
    EXPECT_EQ(w->computed().colour, (Colourb{0x66, 0x66, 0x66, 255}));
}

TEST(Cascade, ImportantDeclarationsOutrankNormalOnesAndInlineStyle) {
    // Every row styles <div id="x" class="c">; without the marker the more specific or inline value wins.
    struct Case {
        const char* name;
        const char* sheet;
        const char* inline_style;  // the style attribute, or null
        // Expected computed values; 0 is what a property gives when nothing in the row sets it,
        // such as the width in the shorthand row.
        float width, padding_left;
    };
    const Case cases[] = {
        {"over a more specific rule", "#x.c { width: 10px; } div { width: 20px !important; }", nullptr, 20, 0},
        {"over inline style", "div { width: 20px !important; }", "width: 30px", 20, 0},
        {"inline still beats a normal rule", "#x { width: 10px; }", "width: 30px", 30, 0},
        {"specificity orders important rules", "#x { width: 40px !important; } div { width: 20px !important; }",
         nullptr, 40, 0},
        {"order settles equal specificity", "div { width: 20px !important; } div { width: 50px !important; }", nullptr,
         50, 0},
        {"a later normal declaration of the same rule", "div { width: 20px !important; width: 25px; }", nullptr, 20, 0},
        {"spaced and in capitals", "#x { width: 10px; } div { width: 20px ! IMPORTANT; }", nullptr, 20, 0},
        {"a shorthand marks each longhand", "#x { padding-left: 1px; } div { padding: 7px !important; }",
         "padding-left: 3px", 0, 7},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps one row's sheet and inline style out of the next.
        Fixture f(c.sheet);
        Element* x = f.add("div", "x");
        x->set_attribute("class", "c");
        if (c.inline_style) x->set_attribute("style", c.inline_style);
        f.update();
        EXPECT_EQ(x->computed().width.value, c.width) << c.name;
        EXPECT_EQ(x->computed().padding[EdgeLeft].value, c.padding_left) << c.name;
    }
    // A property set from code is inline style too.
    Fixture f("div { height: 20px !important; }");
    Element* d = f.add("div", "d");
    d->set_property("height", "60px");
    f.update();
    // Reads the laid-out border box, which equals the height here because the div has no padding
    // or border.
    EXPECT_EQ(f.rect(d).height, 20.0f);
}

// Matching needs only the tree, so no update is run. A descendant step may have to go back and try
// a farther ancestor, while a child step accepts the direct parent alone: "a > b > c" fails for
// the leaf because its parent is the inner b, whose own parent is the outer b. "b b b c" fails
// because there are only two b ancestors. The document itself answers to the tag body.
TEST(Cascade, ChildAndDescendantStepsFindTheirAncestors) {
    // The tree: a#top > b#outer > b#inner > (c#leaf, d > c#deep).
    Fixture f;
    Element* a = f.add("a", "top");
    Element* outer = f.add("b", "outer", a);
    Element* inner = f.add("b", "inner", outer);
    Element* leaf = f.add("c", "leaf", inner);
    Element* deep = f.add("c", "deep", f.add("d", "", inner));
    struct Case {
        const char* selector;
        bool leaf, deep;
    };
    const Case cases[] = {
        {"c", true, true},
        {"b > c", true, false},
        {"a > b c", true, true},  // the nearer b's parent is not a; the farther one's is
        {"a > b > b > c", true, false},
        {"a > b > c", false, false},
        {"b b c", true, true},
        {"b b b c", false, false},
        {"a b > b > d > c", false, true},
        {"#outer > b d c", false, true},
        {"a > b > b d > c", false, true},
        {"d c", false, true},
        {"a > c", false, false},
        {"body a b c", true, true},
        {"body > a > b c", true, true},
    };
    for (const Case& c : cases) {
        std::vector<Selector> selectors;
        // Each row holds a single selector, so the parsed list has its result at index 0; the
        // ASSERT keeps a failed parse from being indexed.
        ASSERT_TRUE(parse_selector_list(c.selector, selectors)) << c.selector;
        EXPECT_EQ(selectors[0].matches(*leaf), c.leaf) << c.selector;
        EXPECT_EQ(selectors[0].matches(*deep), c.deep) << c.selector;
    }
}

// Changing the ratio alone must restyle and lay out again on the next update: 100dp is 200px at 2,
// then 66.6667px at 720/1080. The last check allows a tolerance because that ratio has no exact
// float value.
TEST(Cascade, DpLengthsFollowTheRatio) {
    Fixture f("div { width: 100dp; height: 10dp; display: block; }");
    Element* d = f.add("div", "d");
    f.context->set_density_independent_pixel_ratio(1080.0f / 1080.0f * 2.0f);
    f.update();
    EXPECT_FLOAT_EQ(f.rect(d).width, 200.0f);
    f.context->set_density_independent_pixel_ratio(720.0f / 1080.0f);
    f.update();
    EXPECT_NEAR(f.rect(d).width, 66.6667f, 1e-3f);
}

TEST(Markup, TagsAttributesEntitiesAndBreaks) {
    Fixture f;
    Element* p = f.add("p", "p");
    p->set_inner_rml(
        "a &lt;b&gt; &amp; &quot;q&quot;<br/>line<b>bold</b><kiln-color primary>c</kiln-color>"
        "<span class=\"x y\" data=v>s</span>&unknown;");
    // The seven are text, br, text, b, kiln-color, span and text. This must hold before the fixed
    // indices and the casts to ElementText below are valid.
    ASSERT_EQ(p->num_children(), 7);
    EXPECT_EQ(static_cast<ElementText*>(p->child(0))->text(), "a <b> & \"q\"");
    EXPECT_EQ(p->child(1)->tag_name(), "br");
    EXPECT_EQ(p->child(3)->tag_name(), "b");
    EXPECT_TRUE(p->child(4)->has_attribute("primary"));
    EXPECT_TRUE(p->child(5)->is_class_set("y"));
    EXPECT_EQ(p->child(5)->get_attribute("data"), "v");
    // An entity the parser doesn't know stays in the text as written.
    EXPECT_EQ(static_cast<ElementText*>(p->child(6))->text(), "&unknown;");
    f.update();
    // The fixture has no rules of its own, so the bold weight comes from the engine's defaults.
    EXPECT_EQ(p->child(3)->computed().font_weight, 700);
    // A br reads as a newline; other elements add their text with nothing between.
    EXPECT_EQ(p->inner_text(), "a <b> & \"q\"\nlineboldcs&unknown;");
}

// The instancer is registered after the document exists and must still serve tags met later in
// markup. The count shows one call for one tag, and the cast shows that the object it returned is
// the one placed in the tree.
TEST(Factory, CustomTagsUseTheirInstancer) {
    Fixture f;
    struct Custom : Element {
        using Element::Element;
    };
    int made = 0;
    f.core->register_element_instancer("kiln-color", [&](const std::string& tag) {
        ++made;
        return std::make_unique<Custom>(tag);
    });
    Element* p = f.add("p", "p", nullptr, "<kiln-color danger>x</kiln-color>");
    EXPECT_EQ(made, 1);
    EXPECT_NE(dynamic_cast<Custom*>(p->child(0)), nullptr);
}

}  // namespace
}  // namespace uiengine
