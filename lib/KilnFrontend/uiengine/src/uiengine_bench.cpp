// Layout and paint of a document of a thousand elements: 100 rows of a flex container with a label,
// a value and seven cells, each with text.
#include <benchmark/benchmark.h>

#include "uiengine_fixture.h"

namespace uiengine {
namespace {

// Drops all drawing so that paint timings cover the engine's own work, and keeps only a running
// vertex total.
class DiscardingRenderInterface : public RenderInterface {
public:
    void render_geometry(const Vertex*, int num_vertices, const int*, int, TextureHandle, Vector2f) override {
        vertices += num_vertices;
    }
    void enable_scissor_region(bool) override {}
    void set_scissor_region(int, int, int, int) override {}
    bool load_texture(TextureHandle&, Vector2i&, const std::string&) override { return false; }
    // Reports success without storing pixels. Handles start at 1, since 0 marks an untextured
    // draw.
    bool generate_texture(TextureHandle& h, const uint8_t*, Vector2i) override {
        h = ++next;
        return true;
    }
    void release_texture(TextureHandle) override {}
    void set_transform(const Matrix4f*) override {}
    long vertices = 0;
    TextureHandle next = 0;
};

// The core takes pointers to render and system, so they are declared before it and destroyed after
// it. The constructor leaves a styled, laid-out document, which keeps that first pass out of the
// timed loops.
struct Document1000 {
    DiscardingRenderInterface render;
    testing::TestSystemInterface system;
    Core core{&render, &system};
    Context* context;
    ElementDocument* doc;

    Document1000() {
        core.fonts().load_face(testing::test_font_path());
        context = core.create_context("bench", {1920, 1080});
        doc = context->create_document();
        // Rows take at least 52dp each with their margin, 5200dp or more in all, so at a ratio of
        // 1 the list overflows the 1080px surface and scrolling is part of the layout measured.
        doc->set_style_sheet(StyleSheet::parse(R"(
      body { font-size: 18dp; color: #f2f2f2; }
      #list { height: 100%; overflow-y: auto; padding: 16dp; }
      .row { display: flex; flex-direction: row; align-items: center; column-gap: 8dp; height: 48dp;
             border-width: 1.1dp; border-radius: 8dp; border-color: #ffffff33; margin-bottom: 4dp; }
      .row:hover { background-color: #b6c2dd1a; }
      .label { flex: 1 1 auto; }
      .cell { width: 60dp; text-align: center; }
      scrollbarvertical { width: 12dp; }
    )",
                                               "bench", core.style_specification()));
        Element* list = doc->append_child(doc->create_element("div"));
        list->set_id("list");
        int count = 1;
        // Each row adds ten elements: itself, a label and eight cells. With the list that makes
        // 1001, not counting text nodes.
        for (int r = 0; r < 100; ++r) {
            Element* row = list->append_child(doc->create_element("div"));
            row->set_attribute("class", "row");
            Element* label = row->append_child(doc->create_element("div"));
            label->set_attribute("class", "label");
            label->set_inner_rml("Option number " + std::to_string(r));
            count += 2;
            for (int c = 0; c < 8; ++c) {
                Element* cell = row->append_child(doc->create_element("div"));
                cell->set_attribute("class", "cell");
                cell->set_inner_rml(std::to_string(c * r));
                ++count;
            }
        }
        doc->show();
        context->update();
    }
};

// Layout is marked dirty in every iteration so that each pass has work to redo; style is left as
// it was.
void BM_Layout1000(benchmark::State& state) {
    Document1000 d;
    for (auto _ : state) {
        d.doc->mark_layout_dirty();
        d.doc->update_layout();
    }
}
BENCHMARK(BM_Layout1000)->Unit(benchmark::kMicrosecond);

// Same loop with style marked dirty too, so the difference from BM_Layout1000 is roughly the cost
// of restyling.
void BM_StyleAndLayout1000(benchmark::State& state) {
    Document1000 d;
    for (auto _ : state) {
        d.doc->mark_style_dirty();
        d.doc->mark_layout_dirty();
        d.doc->update_layout();
    }
}
BENCHMARK(BM_StyleAndLayout1000)->Unit(benchmark::kMicrosecond);

// Nothing is changed between frames, so this times repeated drawing of a settled document.
void BM_Paint1000(benchmark::State& state) {
    Document1000 d;
    for (auto _ : state) d.context->render();
    // The document is built anew for each run, so the total covers this run's frames only: 400000
    // vertices over 100 iterations would show as 4000.
    state.counters["vertices/frame"] = static_cast<double>(d.render.vertices) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Paint1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace uiengine
