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

}  // namespace
}  // namespace uiengine
