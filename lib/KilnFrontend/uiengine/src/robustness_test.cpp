// Style sheets, inner markup, vector images and fonts come from the program and from mods. Broken
// ones must be reported or ignored; the engine must neither crash nor stall on them.
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "uiengine/font.h"
#include "uiengine_fixture.h"

namespace uiengine {
namespace {

using testing::Fixture;

// A small document that exercises block, inline, flex and positioned layout, text, a scroll
// container, form controls and images, so that every sheet below reaches each part of the engine.
void build_sample(Fixture& f) {
    // The ids matter: sheets in the table below select #panel, #row and #list, so renaming one
    // would quietly turn its case into a sheet that matches nothing.
    Element* panel = f.add("div", "panel");
    f.add("p", "text", panel, "Some <b>bold</b> and <kiln-color>coloured</kiln-color> words\tand a tab.<br/>Next line");
    Element* row = f.add("div", "row", panel);
    for (int i = 0; i < 3; ++i) f.add("div", "", row, "item");
    Element* list = f.add("div", "list", panel);
    // Several entries are needed for the huge scroll container case: at 3e38 px each, a plain
    // float sum of just two would already pass the float maximum of about 3.4e38.
    for (int i = 0; i < 5; ++i) f.add("div", "", list, "entry");
    f.add("input", "field", panel)->set_attribute("value", "typed");
    f.add("select", "choice", panel, "<option value=\"a\">A</option><option value=\"b\">B</option>");
    // Neither of these two files is written by the tests here, so drawing also takes the path of
    // an image that cannot be loaded.
    f.add("svg", "icon", panel)->set_attribute("src", "missing.svg");
    f.add("img", "picture", panel)->set_attribute("src", "missing.png");
}

// Lays out, draws and pokes the document as a frame with input would.
void exercise(Fixture& f) {
    // Layout has to come first, because the click and the wheel are aimed at boxes that exist only
    // once the document has been updated.
    f.update();
    f.context->render();
    f.click_at(20, 20);
    f.context->process_mouse_wheel({0, 3}, 0);
    f.context->process_key_down(KI_DOWN, 0);
    f.context->process_text_input("x");
    // The second render draws whatever state the click, wheel, key and text left behind, with no
    // explicit update in between.
    f.context->render();
}

// Each sheet is parsed under the name mod.rcss, set on a new document, and then carried through
// layout, drawing and input. Where the table expects a report, the error list must not be empty;
// beyond that, a case passes by getting through the frame.
TEST(Robustness, MalformedStyleSheetsAreReportedAndNeverBreakTheFrame) {
    struct Case {
        const char* name;
        std::string sheet;
        // False makes no claim: such a sheet may still produce messages, and only their prefix is
        // checked.
        bool reported;  // the parser names at least one problem
    };
    std::string long_selector;
    // The result is 5000 steps in 20000 characters, which tests how parsing and matching cope with
    // the length of a selector.
    for (int i = 0; i < 5000; ++i) long_selector += "div ";
    std::string many_descendants;  // longer than the document is deep
    // With "p" appended, this rule ends at an element the sample really has. Its paragraph sits in
    // a single div, so matching starts, places one step and must then give up with 29 left.
    for (int i = 0; i < 30; ++i) many_descendants += "div ";
    // Many values are 3e38, just below the float maximum: they are finite when read but become
    // infinite as soon as layout doubles or adds them. 1e999 does not fit even a double, so it
    // stands with nan and inf among the reported ones. The nul case passes an explicit length
    // because a plain C string would end at the first nul.
    const Case cases[] = {
        {"unterminated block", "div { color: red; width: 10px", false},
        {"stray braces", "}}}} {{{{ div { color: red; }", true},
        {"unterminated comment", "div { color: red; } /* no end", false},
        {"nested at-rules", "@media screen { @supports (x) { div { color: red; } } } div { width: 1px; }", true},
        {"unterminated at-rule", "@media screen { div { color: red; ", true},
        {"no selector", "{ color: red; }", true},
        {"bad selectors", "div >, > p, a:not(, [x, #, ., p:::x, :not(:not(p)) { color: red; }", true},
        {"declaration junk", "div { : ; color; width: ; margin: 1px 2px 3px 4px 5px; flex: a b c d; border: x; }",
         true},
        {"non-finite numbers", "div { width: nan; height: inf; opacity: -inf; flex-grow: 1e999; }", true},
        {"huge lengths", "div { width: 3e38px; height: 3e38px; padding: 1e30px; margin: -1e30px; gap: 1e30px; }",
         false},
        {"huge text", "p { font-size: 3e38px; line-height: 3e38; letter-spacing: -3e38px; }", false},
        {"huge percentages", "div { width: 1e30%; font-size: 1e30%; border-radius: 1e30%; }", false},
        {"huge em", "body { font-size: 1e20px; } div { width: 1e20em; }", false},
        {"huge integers", "div { z-index: 1e30; font-weight: 1e30; } p { z-index: -1e30; font-weight: -5; }", false},
        {"huge borders", "div { border: 1e30px red; border-radius: 3e38px; }", false},
        {"huge flex factors", "#row { display: flex; } #row div { flex: 3e38 3e38 3e38px; }", false},
        {"huge column flex", "#panel { display: flex; flex-direction: column; height: 1e30px; } div { flex: 1e30; }",
         false},
        {"huge transforms", "div { transform: translate(3e38px, -3e38px) scale(3e38) rotate(3e38deg); }", false},
        {"degenerate transforms", "div { transform: scale(0); transform-origin: 3e38px -3e38px; }", false},
        {"negative sizes", "div { width: -10px; height: -1e30px; max-width: -5px; min-height: -3e38px; }", false},
        {"zero and negative fonts", "p { font-size: 0px; } b { font-size: -20px; } input { font-size: -1e30px; }",
         false},
        {"huge scroll container", "#list { overflow-y: auto; height: 40px; } #list div { height: 3e38px; }", false},
        {"scrolling scroll bars",
         "* { overflow: auto; } #list { height: 40px; } scrollbarvertical, sliderbar { overflow-y: scroll; width: 5px; "
         "}",
         false},
        {"huge svg", "svg { width: 3e38px; height: 3e38px; } img { width: 1e30px; }", false},
        {"nul bytes", std::string("div\0{ color: red; }\0 p { width: 1px; }", 37), false},
        {"long selector", long_selector + "{ color: red; }", false},
        {"many descendant steps", many_descendants + "p { color: red; }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps a bad sheet, or the state it leaves, from affecting
        // the next one.
        Fixture f;
        std::vector<std::string> errors;
        f.doc->set_style_sheet(StyleSheet::parse(c.sheet, "mod.rcss", f.core->style_specification(), &errors));
        if (c.reported) {
            EXPECT_FALSE(errors.empty());
        }
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: a message must begin with the name of the sheet, so that a mod's author can
        // find the file.
        for (const std::string& e : errors) EXPECT_EQ(e.rfind("mod.rcss: ", 0), 0u) << e;
        // The sheet is already in place here, so the elements are created and first laid out under
        // the broken rules.
        build_sample(f);
        exercise(f);
    }
}

// The rule behind the table is that a tag which never ends stays as literal text, a closing tag
// with nothing to close is dropped, and elements left open still keep their content.
TEST(Robustness, MalformedMarkupIsReadAsFarAsItGoes) {
    struct Case {
        const char* name;
        std::string rml;
        std::string text;  // the inner text that results
    };
    // In "<b>a</b" the first tag is complete and opens an element, while the last has no ">" and
    // becomes text, giving "a</b". Entities are replaced only when known and closed by a
    // semicolon; &#99999999; lies beyond the last Unicode code point, 1114111, and stays as
    // written. Each br counts as one newline, hence "\n\ny". Invalid UTF-8 passes through byte for
    // byte.
    const Case cases[] = {
        {"unterminated tag", "a<div", "a<div"},
        {"unterminated attribute", "a<div x=\"b>c", "a<div x=\"b>c"},
        {"unterminated closing tag", "<b>a</b", "a</b"},
        {"empty tags", "<>a</>", "<>a</>"},
        {"angle brackets", "<<<>>>", "<<<>>>"},
        {"stray closing tags", "</div></span>a</p>", "a"},
        {"unclosed tags", "<div><p><b>a", "a"},
        {"crossed tags", "<b><i>a</b>b</i>", "ab"},
        {"bad entities", "&; &amp &#; &#99999999; &lt &unknown; &", "&; &amp &#; &#99999999; &lt &unknown; &"},
        {"entities", "&lt;&gt;&amp;&quot;", "<>&\""},
        {"attribute forms", "<div a=b c='d' e f = \"g\" />x", "x"},
        {"void and self-closing", "<br><br/><img src><input type=password value='x'>y", "\n\ny"},
        // Options live in the select's list, which is not part of its text.
        {"select without end", "<select><option value=1>a<option value=2>b", ""},
        {"invalid utf-8", "\xff\xfe\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80",
         "\xff\xfe\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80"},
        {"nul bytes", std::string("a\0<b>\0</b>", 10), std::string("a\0\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("div, p { display: block; }");
        Element* host = f.add("div", "host");
        host->set_inner_rml(c.rml);
        // Both sides are std::string, so nul bytes and whatever follows them take part in the
        // comparison.
        EXPECT_EQ(host->inner_text(), c.text);
        // The sample is added beside the host to show that the document can still be built on and
        // used after the bad markup.
        build_sample(f);
        exercise(f);
    }
}

TEST(Robustness, DeepNestingIsCutAtALimitAndReported) {
    // The tags take different routes through layout: div is a flex container, span is inline and
    // select is a form control.
    for (const char* tag : {"div", "span", "select"}) {
        SCOPED_TRACE(tag);
        Fixture f("div { display: flex; flex-direction: column; } span { display: inline; }");
        std::string rml;
        const int depth = 20000;
        // The tags are never closed, so each one nests in the one before and the text lands at the
        // innermost level.
        for (int i = 0; i < depth; ++i) rml += std::string("<") + tag + ">";
        rml += "deep";
        Element* host = f.add("div", "host");
        host->set_inner_rml(rml);
        int levels = 0;
        // Following first children is enough, as the markup is a single chain. The count must come
        // out below 20000, yet the text after the last tag has to survive the cut.
        for (Element* e = host; e->num_children() > 0; e = e->child(0)) ++levels;
        EXPECT_LT(levels, depth);
        EXPECT_EQ(host->inner_text(), "deep");
        EXPECT_FALSE(f.system.log.empty());
        // Code that recurses once per level could run out of stack here if the tree had been built
        // to its full depth.
        exercise(f);
    }
}

TEST(Robustness, LongSelectorsOnDeepTreesMatchInReasonableWork) {
    // Each "div" step may be placed at any of the many div ancestors; trying every placement before
    // giving up would never finish.
    std::string sheet = "p";
    // This gives "p", forty "div" steps and "span". No p encloses the span, so the rule can fail
    // only at its leftmost step, after the div steps have been placed.
    for (int i = 0; i < 40; ++i) sheet += " div";
    // The second rule does match, through the span's parent and grandparent. By CSS specificity
    // the first would win with 42 type selectors against 3, so blue proves that it was rejected.
    sheet += " span { color: red; } div > div > span { color: blue; }";
    Fixture f(sheet);
    std::string rml;
    for (int i = 0; i < 200; ++i) rml += "<div>";
    rml += "<span id=\"s\">x</span>";
    f.add("div", "host")->set_inner_rml(rml);
    exercise(f);
    EXPECT_EQ(f.byid("s")->computed().colour, (Colourb{0, 0, 255, 255}));
}

// Values set from code skip the style sheet parser, so the setter has to do its own range check.
// It answers false for a refused value and must leave the element's properties as they were.
TEST(Robustness, ProgramPropertiesOutOfRangeAreRefused) {
    Fixture f;
    Element* e = f.add("div", "e");
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(e->set_property(PropertyId::Width, Property(inf, Unit::Px)));
    EXPECT_FALSE(e->set_property(PropertyId::Opacity, Property(std::nanf(""), Unit::Number)));
    // 3e38 is still a finite float, so a test for infinity and nan alone would let it through.
    EXPECT_FALSE(e->set_property(PropertyId::FlexGrow, Property(3e38f, Unit::Number)));
    auto t = std::make_shared<Transform>();
    // One bad argument is enough to refuse the whole transform; the y factor of 1 is fine.
    t->primitives.push_back({TransformPrimitive::Kind::Scale2D, {inf, 1.0f}, {Unit::Number, Unit::Number}});
    EXPECT_FALSE(e->set_property(PropertyId::Transform, Property::transform(t)));
    EXPECT_FALSE(e->set_property("width", "1e30px"));
    // A million pixels is large but accepted, which places the limit for widths between 1e6 and
    // the 1e30 refused just above.
    EXPECT_TRUE(e->set_property(PropertyId::Width, Property(1e6f, Unit::Px)));
    // Only the accepted width may be stored; a higher count would mean that a refused value had
    // been kept.
    EXPECT_EQ(e->local_properties().size(), 1u);
}

TEST(Robustness, NestedFlexContainersLayOutInReasonableWork) {
    // Flex containers lay their items out more than once (to measure, then for good); if every level
    // repeated the work below it, a few dozen levels would never finish.
    const char* sheets[] = {
        "div { display: flex; flex-direction: column; padding: 1px; }",
        "div { display: flex; flex-direction: column; flex: 1 1 auto; min-height: 0; }",
        "div { display: flex; flex-direction: row; align-items: stretch; padding: 1px; }",
        "div { display: flex; flex-direction: column; } div div { flex-direction: row; flex-grow: 1; }",
        "div { display: flex; overflow-y: auto; flex-direction: column; } scrollbarvertical { width: 4px; }",
        // Bounds in percentages of the containing block's height, which differs between measuring and
        // the final layout.
        "div { display: flex; flex-direction: column; max-height: 90%; }",
        "div { display: flex; max-height: 90%; min-height: 1%; }",
        // Every level overflows (its child is 35 px in 20) and needs its scroll bar.
        "div { overflow-y: auto; height: 20px; padding-top: 15px; } scrollbarvertical { width: 4px; }",
    };
    for (const char* sheet : sheets) {
        SCOPED_TRACE(sheet);
        // The paragraph has a fixed height of 10 px in every variant, which gives a known answer
        // at the bottom of the nesting.
        Fixture f(std::string(sheet) + " p { display: block; height: 10px; }");
        std::string rml;
        // If each of the sixty levels laid out its child twice, the paragraph would be laid out
        // 2^60 times, about 1.2e18, so a lost shortcut shows up as a test that never ends.
        for (int i = 0; i < 60; ++i) rml += "<div>";
        rml += "<p>text</p>";
        f.add("div", "host")->set_inner_rml(rml);
        exercise(f);
        // The walk goes down through first children and stops at the element that holds the text,
        // which must be the paragraph.
        Element* p = f.byid("host");
        while (p->num_children() > 0 && !p->child(0)->is_text_node()) p = p->child(0);
        EXPECT_EQ(p->tag_name(), "p");
        EXPECT_NEAR(f.rect(p).height, 10.0f, 0.01f);
    }
}

// There are no expectations in this test: a case passes when loading, layout and drawing come
// back, and fails by crashing or hanging.
TEST(Robustness, BrokenVectorImagesDrawNothing) {
    auto dir = std::filesystem::path(UIENGINE_SNAPSHOT_DIR) / "robustness";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* file;
        std::string content;  // empty: the file is not written
    };
    // empty.svg holds one space because an empty string means that no file is written. The
    // self-referencing group contains a use of itself, which would expand forever if followed
    // blindly. The content of a-folder is never written, since that entry is recognised by its
    // name.
    const Case cases[] = {
        {"absent.svg", ""},
        {"empty.svg", " "},
        {"garbage.svg", "\x89PNG\r\n\x1a\n not an svg at all"},
        {"truncated.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\"><path d=\"M0 0 L"},
        {"huge.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e30\" height=\"1e30\"><rect width=\"1\" "
         "height=\"1\"/></svg>"},
        {"negative.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"-5\" height=\"-5\"/>"},
        {"self-reference.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"8\" height=\"8\"><g id=\"a\"><use xlink:href=\"#a\"/></g></svg>"},
        {"a-folder", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The folder case puts a directory where a file is expected, so the path exists but cannot
        // be read as an image. For the others, the temporary stream closes at the end of its
        // statement, before the engine opens the file.
        if (std::string(c.file) == "a-folder")
            std::filesystem::create_directories(dir / c.file);
        else if (!c.content.empty())
            std::ofstream(dir / c.file, std::ios::binary) << c.content;
        Fixture f("svg { display: block; }");
        // The src values are bare file names, so the document needs this folder as its source to
        // find them.
        f.doc->set_source_url(dir.string());
        Element* icon = f.add("svg", "icon");
        icon->set_attribute("src", c.file);
        // Neither the sheet nor the element gives a size yet, so this pass has to cope with the
        // dimensions in the file, such as 1e30 or -5.
        exercise(f);
        // With a sensible size set, the second pass gets past the sizing problem and asks for a
        // real 16 by 16 picture of the same broken file.
        icon->set_property("width", "16px");
        icon->set_property("height", "16px");
        exercise(f);
    }
}

TEST(Robustness, BrokenFontFilesAreRefusedWithAReason) {
    auto dir = std::filesystem::path(UIENGINE_SNAPSHOT_DIR) / "robustness";
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> real;
    {
        std::ifstream in(testing::test_font_path("DejaVuSans.ttf"), std::ios::binary);
        // Stream buffer iterators deliver raw bytes; formatted ones would skip those that look
        // like white space and damage the font.
        real.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A font that could not be opened reads as zero bytes. Stopping here keeps the 12 byte slice
    // below within range and makes sure that the damaged copies derive from a real font.
    ASSERT_GT(real.size(), 4096u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool written = true;
    };
    // Twelve bytes are just the header of a TrueType file, which announces tables that then do not
    // follow.
    std::vector<uint8_t> header(real.begin(), real.begin() + 12);
    std::vector<uint8_t> half(real.begin(), real.begin() + static_cast<long>(real.size() / 2));
    std::vector<uint8_t> scrambled = real;
    // From byte 64 on, one byte in seven is altered, so the header stays recognisable while the
    // data goes bad. A value of 10 becomes 317, stored as 61. No altered byte can keep its value,
    // since that would need 30 times it plus 7 to be a multiple of 256, and the sum is odd. The
    // pattern is fixed, so failures repeat.
    for (size_t i = 64; i < scrambled.size(); i += 7) scrambled[i] = static_cast<uint8_t>(scrambled[i] * 31 + 7);
    const Case cases[] = {
        {"absent.ttf", {}, false}, {"empty.ttf", {}},  {"text.ttf", {'h', 'e', 'l', 'l', 'o'}},
        {"header.ttf", header},    {"half.ttf", half}, {"scrambled.ttf", scrambled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / c.name;
        // An absent file is removed rather than just not written, as an earlier run may have left
        // one; removing a file that is not there is no error.
        if (c.written)
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        else
            std::filesystem::remove(path);
        for (bool from_memory : {false, true}) {
            // Only the broken face is known, so text must be measured and drawn with it if it loads.
            testing::RecordingRenderInterface render;
            testing::TestSystemInterface system;
            // The core is given pointers to the two interfaces, so they are declared before it and
            // destroyed after it.
            Core core(&render, &system);
            std::string error;
            bool ok = from_memory ? core.fonts().load_face_from_memory(c.bytes, false, {}, 0, -1, &error)
                                  : core.fonts().load_face(path.string(), false, {}, 0, -1, &error);
            // Success is not ruled out: a damaged font may still load, and then has to survive
            // being used. Only a refusal must come with a message.
            if (!ok) {
                EXPECT_FALSE(error.empty());
            }
            Context* context = core.create_context("main", {320, 240});
            ElementDocument* doc = context->create_document();
            doc->show();
            // The text asks for bold as well as regular and includes characters of three and four
            // UTF-8 bytes, so face selection and glyph lookup run even when no face was loaded.
            doc->append_child(doc->create_element("p"))
                ->set_inner_rml("Text with <b>faces</b> \xe2\x82\xac \xf0\x9f\x98\x80");
            context->update();
            context->render();
        }
    }
}

}  // namespace
}  // namespace uiengine
