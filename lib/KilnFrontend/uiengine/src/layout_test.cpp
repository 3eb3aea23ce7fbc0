#include <gtest/gtest.h>

#include "uiengine/font.h"
#include "uiengine_fixture.h"

namespace uiengine {
namespace {

using testing::Fixture;

void expect_rect(Rectf r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 0.01f);
    EXPECT_NEAR(r.y, y, 0.01f);
    EXPECT_NEAR(r.width, w, 0.01f);
    EXPECT_NEAR(r.height, h, 0.01f);
}

TEST(FlexLayout, RowGrowsByFactorsAfterBasisAndGap) {
    Fixture f(R"(
    #row { display: flex; width: 500px; height: 80px; column-gap: 10px; padding: 5px; box-sizing: content-box; }
    #a { flex: 1 1 100px; display: block; }
    #b { flex-grow: 3; flex-basis: 200px; display: block; }
    #c { width: 50px; flex-shrink: 0; height: 20px; display: block; }
  )");
    Element* row = f.add("div", "row");
    Element* a = f.add("div", "a", row);
    Element* b = f.add("div", "b", row);
    Element* c = f.add("div", "c", row);
    f.update();
    // Free space 500 - (100 + 200 + 50) - 2 * 10 = 130, shared 1 : 3.
    expect_rect(f.rect(row), 0, 0, 510, 90);
    expect_rect(f.rect(a), 5, 5, 132.5f, 80);  // stretched across
    expect_rect(f.rect(b), 5 + 132.5f + 10, 5, 297.5f, 80);
    expect_rect(f.rect(c), 5 + 132.5f + 10 + 297.5f + 10, 5, 50, 20);
}

TEST(FlexLayout, RowShrinksByScaledFactorsAndFreezesAtMinimum) {
    Fixture f(R"(
    #row { display: flex; width: 300px; height: 10px; column-gap: 20px; }
    #a { flex: 0 1 200px; }
    #b { flex: 0 3 200px; min-width: 150px; }
  )");
    Element* row = f.add("div", "row");
    Element* a = f.add("div", "a", row);
    Element* b = f.add("div", "b", row);
    f.update();
    // Unclamped, B would shrink to 110; held at 150, A takes the rest of the overflow.
    EXPECT_NEAR(f.rect(b).width, 150.0f, 0.01f);
    EXPECT_NEAR(f.rect(a).width, 130.0f, 0.01f);
    EXPECT_NEAR(f.rect(b).x, 150.0f, 0.01f);
    b->set_property("min-width", "0px");
    f.update();
    EXPECT_NEAR(f.rect(a).width, 170.0f, 0.01f);
    EXPECT_NEAR(f.rect(b).width, 110.0f, 0.01f);
}

TEST(FlexLayout, ShrinkStopsAtTheContentMinimumAndScalesByInnerBaseSize) {
    // A 300 px row (200 px in the last rows) of #a and #b; each row gives the border boxes along the row.
    struct Case {
        const char* name;
        const char* sheet;
        float a_width, b_x, b_width;
    };
    const Case cases[] = {
        // The automatic minimum of #a is its empty content (0), not its 200 px: it takes the 150 px left.
        {"a specified width is no minimum", "#a { width: 200px; } #b { width: 150px; flex-shrink: 0; }", 150, 150, 150},
        // Its content still holds it: 200 - 50 = 150 < 180.
        {"the content minimum holds",
         "#a { width: 200px; } #a p { width: 180px; } #b { width: 150px; flex-shrink: 0; }", 180, 180, 150},
        // Overflow 250 - 200 = 50; both inner bases are 100, so each gives 25: #a 150 - 25, #b 100 - 25.
        {"inner base of a content box",
         "#row { width: 200px; } #a { flex: 0 1 100px; padding-left: 50px; } #b { flex: 0 1 100px; }", 125, 125, 75},
        {"inner base of a border box",
         "#row { width: 200px; } #a { flex: 0 1 150px; padding-left: 50px; box-sizing: border-box; }"
         "#b { flex: 0 1 100px; }",
         125, 125, 75},
    };
    for (const Case& c : cases) {
        Fixture f(std::string("#row { display: flex; width: 300px; height: 10px; } ") + c.sheet);
        Element* row = f.add("div", "row");
        Element* a = f.add("div", "a", row, "<p></p>");
        Element* b = f.add("div", "b", row);
        f.update();
        EXPECT_NEAR(f.rect(a).x, 0.0f, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(a).width, c.a_width, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(b).x, c.b_x, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(b).width, c.b_width, 0.01f) << c.name;
    }
}

TEST(FlexLayout, ReversedDirectionsKeepEachMarginOnItsOwnSide) {
    // #a (50 px, start margin 10) then #b (50 px, end margin 20) in a 300 px reversed container.
    struct Case {
        const char* name;
        const char* sheet;
        bool row;
        float a_pos, b_pos;  // along the main axis
    };
    const Case cases[] = {
        // From the right: #a ends at 300 (no right margin), its left margin 10, then #b's right margin 20.
        {"row-reverse",
         "#box { flex-direction: row-reverse; width: 300px; height: 20px; }"
         "#a { width: 50px; margin-left: 10px; } #b { width: 50px; margin-right: 20px; }",
         true, 250, 300 - 50 - 10 - 20 - 50},
        {"column-reverse",
         "#box { flex-direction: column-reverse; width: 20px; height: 300px; }"
         "#a { height: 50px; margin-top: 10px; } #b { height: 50px; margin-bottom: 20px; }",
         false, 250, 170},
        // Packed at the main end (the left): #b from 0, then its right margin 20 and #a's left margin 10.
        {"row-reverse packed at the end",
         "#box { flex-direction: row-reverse; justify-content: flex-end; width: 300px; height: 20px; }"
         "#a { width: 50px; margin-left: 10px; } #b { width: 50px; margin-right: 20px; }",
         true, 50 + 20 + 10, 0},
    };
    for (const Case& c : cases) {
        Fixture f(std::string("#box { display: flex; } ") + c.sheet);
        Element* box = f.add("div", "box");
        Element* a = f.add("div", "a", box);
        Element* b = f.add("div", "b", box);
        f.update();
        EXPECT_NEAR(c.row ? f.rect(a).x : f.rect(a).y, c.a_pos, 0.01f) << c.name;
        EXPECT_NEAR(c.row ? f.rect(b).x : f.rect(b).y, c.b_pos, 0.01f) << c.name;
    }
}

TEST(FlexLayout, AutoHeightColumnFlexesWithinItsMinAndMaxHeight) {
    // A 100 px wide column of #a and #b with an automatic height.
    struct Case {
        const char* name;
        const char* sheet;
        float col_height, a_y, a_height, b_y, b_height;
    };
    const Case cases[] = {
        // 200 - 50 - 50 = 100 free, all to #a.
        {"grows to fill min-height",
         "#col { min-height: 200px; } #a { height: 50px; flex-grow: 1; } #b { height: 50px; }", 200, 0, 150, 150, 50},
        // Overflow 160 - 100 = 60, shared 80 : 80.
        {"shrinks to max-height", "#col { max-height: 100px; } #a { height: 80px; } #b { height: 80px; }", 100, 0, 50,
         50, 50},
        // Free 100 split around the pair.
        {"justifies within min-height",
         "#col { min-height: 200px; justify-content: center; } #a { height: 50px; } #b { height: 50px; }", 200, 50, 50,
         100, 50},
        // The border box holds 200, the content 200 - 2 * 10 = 180; #a grows by 180 - 100 = 80.
        {"a border-box min-height less its padding",
         "#col { min-height: 200px; box-sizing: border-box; padding: 10px; }"
         "#a { height: 50px; flex-grow: 1; } #b { height: 50px; }",
         200, 10, 130, 140, 50},
    };
    for (const Case& c : cases) {
        Fixture f(std::string("#col { display: flex; flex-direction: column; width: 100px; } ") + c.sheet);
        Element* col = f.add("div", "col");
        Element* a = f.add("div", "a", col);
        Element* b = f.add("div", "b", col);
        f.update();
        EXPECT_NEAR(f.rect(col).height, c.col_height, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(a).y, c.a_y, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(a).height, c.a_height, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(b).y, c.b_y, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(b).height, c.b_height, 0.01f) << c.name;
    }
}

TEST(FlexLayout, BaselineAlignmentLinesUpFirstBaselines) {
    Fixture f(R"(
    #row { display: flex; align-items: baseline; width: 400px; }
    #a { font-size: 20px; line-height: 30px; }
    #b { font-size: 40px; line-height: 50px; margin-top: 7px; }
    #c { width: 30px; height: 30px; margin-bottom: 5px; }
  )");
    Element* row = f.add("div", "row");
    Element* a = f.add("div", "a", row, "A");
    Element* b = f.add("div", "b", row, "B");
    Element* c = f.add("div", "c", row);
    f.update();
    // A line's baseline lies its half-leading plus the ascent below the line's top.
    auto baseline = [&](float size, float line_height) {
        const FontMetrics& m = f.core->fonts().get_instance("", 0, 400, size)->metrics();
        return (line_height - (m.ascent + m.descent)) * 0.5f + m.ascent;
    };
    float a_base = baseline(20, 30);      // from #a's top
    float b_base = 7 + baseline(40, 50);  // from the top of #b's margin box
    float c_base = 30 + 5;                // no text: its bottom margin edge
    float line = std::max({a_base, b_base, c_base});
    ASSERT_GT(b_base, c_base);  // the 40 px text sets the line
    EXPECT_NEAR(f.rect(a).y, line - a_base, 0.01f);
    EXPECT_NEAR(f.rect(b).y, line - b_base + 7, 0.01f);
    EXPECT_NEAR(f.rect(c).y, line - c_base, 0.01f);
    // The row is as tall as the lowest margin box: #b's, which starts at the top.
    float bottom = std::max({line - a_base + 30, line - b_base + 7 + 50, line - c_base + 35});
    EXPECT_NEAR(f.rect(row).height, bottom, 0.01f);
}

TEST(FlexLayout, AbsoluteChildTakesItsStaticPositionFromTheAlignment) {
    // A 300 x 200 flex container with 10 px padding; its absolute child is 50 x 20 plus margins.
    struct Case {
        const char* name;
        const char* sheet;
        float x, y;  // of the child's border box, relative to the container's content box
    };
    const Case cases[] = {
        {"row centred, at the cross end", "#box { justify-content: center; align-items: flex-end; }", 125, 180},
        {"column at the main end, centred",
         "#box { flex-direction: column; justify-content: flex-end; align-items: center; }", 125, 180},
        {"row-reverse starts at the right", "#box { flex-direction: row-reverse; }", 250, 0},
        // The margin box 60 x 30 is placed: 300 - 60 + 5, (200 - 30) / 2 + 5.
        {"with margins", "#box { justify-content: flex-end; align-items: center; } #abs { margin: 5px; }", 245, 90},
        {"an inset wins on its own axis", "#box { justify-content: center; align-items: center; } #abs { left: 20px; }",
         20 - 10, 90},
    };
    for (const Case& c : cases) {
        Fixture f(std::string("#box { display: flex; position: relative; width: 300px; height: 200px; padding: 10px; }"
                              "#abs { position: absolute; width: 50px; height: 20px; }") +
                  c.sheet);
        Element* box = f.add("div", "box");
        Element* abs = f.add("div", "abs", box);
        f.update();
        EXPECT_NEAR(f.rect(abs).x, 10 + c.x, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(abs).y, 10 + c.y, 0.01f) << c.name;
        EXPECT_NEAR(f.rect(abs).width, 50, 0.01f) << c.name;
    }
}

TEST(FlexLayout, JustifyAlignAndAutoMargins) {
    Fixture f(R"(
    #row { display: flex; width: 400px; height: 100px; justify-content: space-between; align-items: center; }
    .i { width: 50px; height: 20px; }
    #col { display: flex; flex-direction: column; width: 100px; height: 300px; row-gap: 10px; }
    #push { margin-top: auto; height: 30px; }
  )");
    Element* row = f.add("div", "row");
    Element* items[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = f.add("div", "", row);
        items[i]->set_attribute("class", "i");
    }
    Element* col = f.add("div", "col");
    Element* first = f.add("div", "", col);
    first->set_property("height", "40px");
    Element* push = f.add("div", "push", col);
    f.update();
    expect_rect(f.rect(items[0]), 0, 40, 50, 20);
    expect_rect(f.rect(items[1]), 175, 40, 50, 20);
    expect_rect(f.rect(items[2]), 350, 40, 50, 20);
    // The auto margin takes the free space of the column and puts the item at the bottom.
    expect_rect(f.rect(first), 0, 100, 100, 40);
    expect_rect(f.rect(push), 0, 100 + 270, 100, 30);
}

TEST(PositionLayout, AbsoluteInsetsPercentagesAndCentringByTranslate) {
    Fixture f(R"(
    #box { position: relative; width: 400px; height: 300px; margin-left: 50px; margin-top: 50px; border-width: 2px; }
    #fill { position: absolute; left: 10px; top: 20px; right: 30px; bottom: 40px; }
    #centre { position: absolute; left: 50%; top: 50%; width: 100px; height: 60px; transform: translate(-50%, -50%); }
    #pct { width: 50%; padding-left: 10%; height: 10px; }
  )");
    Element* box = f.add("div", "box");
    Element* fill = f.add("div", "fill", box);
    Element* centre = f.add("div", "centre", box);
    Element* pct = f.add("div", "pct", box);
    f.update();
    expect_rect(f.rect(box), 50, 50, 404, 304);
    // The containing block is the padding box of #box: 400 x 300 at (52, 52).
    expect_rect(f.rect(fill), 62, 72, 360, 240);
    expect_rect(f.rect(centre), 252, 202, 100, 60);
    Matrix4f m = centre->accumulated_transform();
    Vector2f tl = m.transform_point({252, 202});
    EXPECT_NEAR(tl.x, 202.0f, 0.01f);
    EXPECT_NEAR(tl.y, 172.0f, 0.01f);
    expect_rect(f.rect(pct), 52, 52, 200 + 40, 10);
    // The same translation reaches the render interface.
    f.render.calls.clear();
    centre->set_property("background-color", "red");
    f.context->render();
    bool seen = false;
    for (const auto& call : f.render.calls)
        if (call.has_transform && call.translation == Vector2f{252, 202}) {
            Vector2f p = call.transform.transform_point(call.translation);
            EXPECT_NEAR(p.x, 202.0f, 0.01f);
            EXPECT_NEAR(p.y, 172.0f, 0.01f);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST(PositionLayout, ShrinkToFitMinAndMaxPercentagesUseTheContainingBlock) {
    // The containing block is 400 px wide, so 50% is 200 px whatever the insets or margins leave.
    struct Case {
        const char* name;
        const char* sheet;
        float width;
    };
    const Case cases[] = {
        {"absolute max-width after a left inset", "#t { position: absolute; left: 100px; max-width: 50%; }", 200},
        {"absolute min-width after a left inset",
         "#t { position: absolute; left: 300px; min-width: 50%; } #t p { width: 0; }", 200},
        {"inline block max-width after a margin", "#t { display: inline-block; margin-left: 100px; max-width: 50%; }",
         200},
    };
    for (const Case& c : cases) {
        Fixture f(std::string("#cb { position: relative; width: 400px; height: 100px; } #t p { width: 300px; }") +
                  c.sheet);
        Element* cb = f.add("div", "cb");
        Element* t = f.add("div", "t", cb, "<p></p>");
        f.update();
        EXPECT_NEAR(f.rect(t).width, c.width, 0.01f) << c.name;
    }
}

TEST(BlockLayout, WhitespaceBetweenBlocksMakesNoLines) {
    Fixture f(".x { display: block; } .y { height: 10px; } #w { font-size: 20px; }");
    Element* indented = f.add("div", "w");
    indented->set_inner_rml(
        "\n  <div class=\"x\">\n    <div class=\"y\"></div>\n  </div>\n  <div class=\"x\">\n    "
        "<div class=\"y\"></div>\n  </div>\n");
    Element* blank = f.add("div", "blank", nullptr, "  \n  ");
    Element* after = f.add("div", "after");
    f.update();
    // Laid out as <div class="x"><div class="y"></div></div> twice: 10 px each, one under the other.
    Element* first = indented->child(1);
    Element* second = indented->child(3);
    ASSERT_TRUE(first->is_class_set("x"));
    ASSERT_TRUE(second->is_class_set("x"));
    expect_rect(f.rect(first), 0, 0, 800, 10);
    expect_rect(f.rect(second), 0, 10, 800, 10);
    expect_rect(f.rect(indented), 0, 0, 800, 20);
    // A block of nothing but collapsible blanks is empty.
    expect_rect(f.rect(blank), 0, 20, 800, 0);
    EXPECT_NEAR(f.rect(after).y, 20, 0.01f);
}

TEST(BlockLayout, AutoMarginsCentreAndRelativeOffsets) {
    Fixture f(R"(
    #a { width: 200px; height: 10px; margin-left: auto; margin-right: auto; }
    #b { height: 10px; position: relative; left: 5px; top: -3px; margin: 4px; }
    #c { display: none; height: 100px; }
  )");
    Element* a = f.add("div", "a");
    Element* c = f.add("div", "c");
    Element* b = f.add("div", "b");
    f.update();
    expect_rect(f.rect(a), 300, 0, 200, 10);
    expect_rect(f.rect(b), 9, 11, 792, 10);
    EXPECT_FALSE(c->is_visible());
}

TEST(TextLayout, WrappedLinesMeasureAdvancesPlusLetterSpacing) {
    Fixture f("#t { width: 160px; font-size: 20px; letter-spacing: 2px; line-height: 30px; }");
    Element* t = f.add("div", "t", nullptr, "hello world again");
    f.update();
    auto* text = static_cast<ElementText*>(t->child(0));
    FontInstance* font = f.core->fonts().get_instance("", 0, 400, 20.0f);
    ASSERT_NE(font, nullptr);
    auto width = [&](const std::string& s) {
        float w = 0;
        for (char c : s) w += font->glyph(static_cast<unsigned char>(c)).advance + 2.0f;
        return w;
    };
    float space = width(" ");
    // Fill greedily: each line holds the words whose advances (with spacing) fit in 160 px.
    std::vector<std::string> expected;
    std::string line;
    for (std::string word : {"hello", "world", "again"}) {
        if (!line.empty() && width(line) + space + width(word) > 160.0f) {
            expected.push_back(line);
            line = word;
        } else {
            line = line.empty() ? word : line + " " + word;
        }
    }
    expected.push_back(line);
    ASSERT_EQ(text->lines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(text->lines()[i].text, expected[i]);
        EXPECT_NEAR(text->lines()[i].width, width(expected[i]), 0.01f);
        EXPECT_NEAR(text->lines()[i].position.y, 30.0f * static_cast<float>(i), 1.0f);
    }
    EXPECT_NEAR(f.rect(t).height, 30.0f * static_cast<float>(expected.size()), 0.01f);
    // Every glyph advance is FreeType's whole-pixel advance of the packaged font.
    EXPECT_GT(font->glyph('h').advance, 0.0f);
    EXPECT_EQ(font->glyph('h').advance, std::round(font->glyph('h').advance));
}

TEST(TextLayout, WhiteSpaceTransformAlignAndBreaks) {
    Fixture f(R"(
    #n { width: 50px; white-space: nowrap; font-size: 16px; }
    #u { text-transform: uppercase; font-size: 16px; text-align: right; width: 300px; }
    #p { white-space: pre; font-size: 16px; }
  )");
    Element* n = f.add("div", "n", nullptr, "one two   three");
    Element* u = f.add("div", "u", nullptr, "abc<br/>de");
    Element* p = f.add("div", "p", nullptr, "a  b\nc");
    f.update();
    auto lines = [](Element* e, int child) { return static_cast<ElementText*>(e->child(child))->lines(); };
    ASSERT_EQ(lines(n, 0).size(), 1u);
    EXPECT_EQ(lines(n, 0)[0].text, "one two three");
    EXPECT_EQ(lines(u, 0)[0].text, "ABC");
    FontInstance* font = f.core->fonts().get_instance("", 0, 400, 16.0f);
    float w = font->string_width("ABC", 0);
    EXPECT_NEAR(f.rect(u->child(0)).x + f.rect(u->child(0)).width, 300.0f, 0.01f);
    EXPECT_NEAR(lines(u, 0)[0].width, w, 0.01f);
    EXPECT_GT(f.rect(u->child(2)).y, f.rect(u->child(0)).y);  // after the break
    ASSERT_EQ(lines(p, 0).size(), 2u);
    EXPECT_EQ(lines(p, 0)[0].text, "a  b");
}

TEST(OverflowLayout, ScrollContainerReservesItsScrollbar) {
    Fixture f(R"(
    #s { width: 200px; height: 100px; overflow-y: auto; }
    scrollbarvertical { width: 12px; }
    .row { height: 40px; }
  )");
    Element* s = f.add("div", "s");
    Element* first = nullptr;
    for (int i = 0; i < 5; ++i) {
        Element* r = f.add("div", "", s);
        r->set_attribute("class", "row");
        if (!first) first = r;
    }
    f.update();
    EXPECT_NEAR(f.rect(first).width, 188.0f, 0.01f);
    EXPECT_NEAR(s->scroll_height(), 200.0f, 0.01f);
    EXPECT_NEAR(s->client_height(), 100.0f, 0.01f);
    EXPECT_NEAR(s->client_width(), 188.0f, 0.01f);
    s->set_scroll_top(500);
    EXPECT_NEAR(s->scroll_top(), 100.0f, 0.01f);
    EXPECT_NEAR(f.rect(first).y, -100.0f, 0.01f);
}

TEST(OverflowLayout, AScrollBoxMeasuredBeforeItsFinalSizeKeepsItsOffset) {
    // A settings page: a column whose body flexes into the room the footer leaves, and in the body a list
    // bounded by its column. The flexbox measures the list at its content height first, where it has
    // nothing to scroll; the offset must survive that pass.
    Fixture f(R"(
    #page { display: flex; flex-direction: column; width: 400px; height: 300px; }
    #body { display: flex; flex-direction: row; flex: 1 1 auto; min-height: 0px; }
    #column { display: block; flex: 1 1 100%; height: 100%; }
    #list { display: block; min-height: 100%; max-height: 100%; overflow-y: auto; }
    #footer { height: 50px; flex-shrink: 0; }
    .row { height: 40px; }
  )");
    Element* page = f.add("div", "page");
    Element* body = f.add("div", "body", page);
    Element* column = f.add("div", "column", body);
    Element* list = f.add("div", "list", column);
    f.add("div", "footer", page);
    for (int i = 0; i < 20; ++i) f.add("div", "", list)->set_attribute("class", "row");
    f.update();
    // 20 rows of 40 px in the 300 - 50 px left by the footer.
    EXPECT_NEAR(list->client_height(), 250.0f, 0.01f);
    EXPECT_NEAR(list->scroll_height(), 800.0f, 0.01f);
    list->set_scroll_top(40.0f);
    list->mark_layout_dirty();
    f.update();
    EXPECT_NEAR(list->scroll_top(), 40.0f, 0.01f);
    // A shorter content still pulls the offset back within the new end: 10 rows leave 400 - 250.
    for (int i = 0; i < 10; ++i) list->remove_child(list->child(list->num_children() - 1));
    list->set_scroll_top(550.0f);
    f.update();
    EXPECT_NEAR(list->scroll_top(), 150.0f, 0.01f);
}

}  // namespace
}  // namespace uiengine
