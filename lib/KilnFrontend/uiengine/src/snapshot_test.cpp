// Renders a sample document through the recording render interface and the CPU rasteriser, and
// writes PNG pictures into the build folder for a person to look at.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "uiengine/debugger.h"
#include "uiengine_fixture.h"

namespace uiengine {
namespace {

using testing::Fixture;

// The stroke uses currentColor, so the picture takes the colour of the element that shows it; the
// orange check in the test depends on this. Width and height are equal, which fixes the
// proportions checked there.
constexpr const char* kIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<path d="M4 8 L12 16 L20 8" stroke="currentColor" stroke-width="3" fill="none"/></svg>)";

// The test repeats some of these values as pixels: the body's #020712 is 2, 7, 18 and the panel's
// #121826 is 18, 24, 38. Change them together. The icon is given a width but no height, so that
// its height must come from the picture.
constexpr const char* kSheet = R"(
  body { background-color: #020712; color: #f2f2f2; font-size: 20dp; }
  #panel { position: absolute; left: 40dp; top: 40dp; width: 560dp; height: 400dp; display: flex;
           flex-direction: column; row-gap: 16dp; padding: 24dp; border-width: 1.1dp; border-radius: 16dp;
           border-color: rgba(255, 255, 255, 0.2); background-color: #121826; box-sizing: border-box; }
  h1 { font-size: 36dp; font-weight: bold; letter-spacing: 2.52dp; text-transform: uppercase; }
  #buttons { display: flex; column-gap: 12dp; align-items: center; }
  .button { display: flex; align-items: center; justify-content: center; padding: 0 21.8dp; height: 46dp;
            border-width: 1.1dp; border-radius: 12dp; border-color: #1d5de2cc; background-color: #1d5de233; }
  .button:hover { background-color: #1d5de24d; border-color: #1d5de2; }
  .danger { border-color: #ff351fcc; background-color: #ff351f33; }
  #list { height: 120dp; overflow-y: auto; background-color: #07102299; border-radius: 8dp; }
  #list div { height: 30dp; padding-left: 8dp; }
  scrollbarvertical { width: 12dp; }
  scrollbarvertical sliderbar { border-radius: 5dp; background-color: #a7bff1; opacity: 0.3; }
  #icon { width: 32dp; color: #f79e08; }
  #knob { position: absolute; right: 24dp; top: 24dp; width: 40dp; height: 40dp; border-radius: 20dp;
          background-color: #28ee20; transform: rotate(45deg); }
  input { display: block; width: 240dp; border-width: 1.1dp; border-color: #f2f2f280; border-radius: 8dp;
          padding: 6.9dp; }
)";

// The frame is checked in two ways, first through the recorded draw calls and the element boxes,
// then through pixels rasterised from those calls. The pictures are written for viewing and are
// not compared with stored ones.
TEST(Snapshot, SampleDocumentIsDrawnAndWrittenAsPng) {
    Fixture f(kSheet, {640, 480});
    auto dir = std::filesystem::path(UIENGINE_SNAPSHOT_DIR);
    { std::ofstream(dir / "caret.svg") << kIcon; }
    // The icon's src is a bare file name, so the document's source must be the folder the file was
    // just written to.
    f.doc->set_source_url(dir.string());
    // One dp becomes 8/9 of a pixel, so the panel at 40dp starts near pixel 35.6 and its 560dp
    // width covers about 498 of the 640 pixels.
    f.context->set_density_independent_pixel_ratio(480.0f / 540.0f);
    Element* panel = f.add("div", "panel");
    f.add("h1", "", panel, "Graphics <b>options</b>");
    f.add("p", "", panel,
          "Wrapped text runs across several lines when it does not fit in the panel; "
          "<kiln-color>colours</kiln-color> &amp; <b>weights</b> mix.");
    Element* buttons = f.add("div", "buttons", panel);
    Element* ok = f.add("div", "", buttons, "Apply");
    ok->set_attribute("class", "button");
    Element* cancel = f.add("div", "", buttons, "Quit");
    cancel->set_attribute("class", "button danger");
    Element* icon = f.add("svg", "icon", buttons);
    icon->set_attribute("src", "caret.svg");
    Element* list = f.add("div", "list", panel);
    // Eight rows of 30dp make 240dp in a list of 120dp, so it overflows and needs its scroll bar.
    for (int i = 0; i < 8; ++i) f.add("div", "", list, "Row " + std::to_string(i + 1));
    Element* input = f.add("input", "", panel);
    input->set_attribute("type", "password");
    input->set_attribute("value", "secret");
    f.add("div", "knob", panel);
    // Scrolling and the box queries below need a finished layout, so the update comes before them.
    f.update();
    // About 107 px of rows are hidden, so an offset of 40 is within range and leaves rows cut off
    // at the edge of the list.
    list->set_scroll_top(40);
    // Five pixels in from the corner is inside the button even with its corners rounded by about
    // 10.7 px, so the hover style applies in this frame.
    f.move(f.rect(ok).x + 5, f.rect(ok).y + 5);
    f.context->render();
    ASSERT_FALSE(f.render.calls.empty());
    // Every texture a draw of the frame used is still alive at its end (glyph pages remade in the
    // middle of a frame keep their old texture until the next one).
    for (const auto& call : f.render.calls) {
        // Texture 0 marks a call without a texture, which has nothing to look up.
        if (call.texture != 0) {
            EXPECT_TRUE(f.render.textures.count(call.texture)) << call.texture;
        }
    }
    EXPECT_GT(f.rect(icon).width, 0.0f);
    EXPECT_NEAR(f.rect(icon).height, f.rect(icon).width, 0.5f);  // keeps the icon's proportions

    // The picture starts as opaque black, which differs from the body's colour, so a background
    // that was not drawn would fail the first pixel check.
    std::vector<uint8_t> pixels = testing::rasterise(f.render, 640, 480, {0, 0, 0, 255});
    auto at = [&](int x, int y) {
        // Pixels are stored row by row with four bytes each, so (10, 10) starts at byte (6400 +
        // 10) * 4 = 25640. There is no bounds check; callers must stay within 640 by 480.
        const uint8_t* p = &pixels[static_cast<size_t>((y * 640 + x) * 4)];
        return Colourb{p[0], p[1], p[2], p[3]};
    };
    // The panel's background shows inside it and the body's outside.
    EXPECT_EQ(at(10, 10), (Colourb{2, 7, 18, 255}));
    Rectf pr = f.rect(panel);
    // Ten pixels above the lower edge falls in the bottom padding of 24dp, about 21 px, so the
    // plain background is expected there and not a child.
    EXPECT_EQ(at(static_cast<int>(pr.x + pr.width / 2), static_cast<int>(pr.y + pr.height - 10)),
              (Colourb{18, 24, 38, 255}));
    // The icon was rasterised in the orange text colour.
    Rectf ir = f.rect(icon);
    // The text colour is 247, 158, 8. The ranges leave room for blended edges but shut out the
    // white text and the red of the danger button, whose green is only 53. One matching pixel is
    // enough.
    bool orange = false;
    for (int y = static_cast<int>(ir.y); y < static_cast<int>(ir.bottom()); ++y)
        for (int x = static_cast<int>(ir.x); x < static_cast<int>(ir.right()); ++x) {
            Colourb c = at(x, y);
            if (c.red > 200 && c.green > 120 && c.green < 180 && c.blue < 60) orange = true;
        }
    EXPECT_TRUE(orange);
    ASSERT_TRUE(testing::write_png((dir / "uiengine_sample.png").string(), 640, 480, pixels));

    // The same document with the debug overlay over it.
    f.render.calls.clear();
    // The recorded calls were cleared first, so the second picture holds this frame alone. The
    // textures are kept, because the new calls may still refer to them.
    f.context->debugger().set_visible(true);
    f.context->render();
    // The button was added with an empty id, so its description is just the tag and the class.
    EXPECT_EQ(Debugger::describe(ok), "div.button");
    std::vector<uint8_t> overlay = testing::rasterise(f.render, 640, 480, {0, 0, 0, 255});
    ASSERT_TRUE(testing::write_png((dir / "uiengine_sample_debug.png").string(), 640, 480, overlay));
}

}  // namespace
}  // namespace uiengine
