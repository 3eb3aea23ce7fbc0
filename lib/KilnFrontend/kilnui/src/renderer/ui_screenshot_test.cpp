// A sample document (every text preset, theme-coloured inline text, a scrolled box) drawn at 1280x720
// through the render interface on the Vulkan back end, compared with a reviewed picture and with the
// engine's CPU rasteriser.
#include <uiengine_testing.h>

#include <gtest/gtest.h>
#include <platform/platform.hpp>
#include <vulkan_test_env.hpp>

#include "core/document.hpp"
#include "core/element.hpp"
#include "core/theme.hpp"
#include "core/ui_runtime.hpp"
#include "renderer/ui_hooks.hpp"
#include "ui_pictures.hpp"

namespace kilnui {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
// Opaque, and used both as the GPU clear colour and as the rasteriser's backdrop, so the two
// pictures start from the same pixels.
const uiengine::Colourb kBackground{7, 15, 34, 255};  // Background2

class Text : public Element {
public:
    Text(ResourceId id, Element* parent) : Element(id, parent, 0, "div", true) {}
    std::string_view get_type_name() override { return "Label"; }
};

// Builds the sample in a new context and shows it; returns the scrolled box.
Element* build_sample() {
    // Elements are made between open and close, and the context is shown only once the tree is
    // complete. Callers use the returned box after the close, through get_base().
    ContextId c = create_context();
    c.open();
    Document* root = c.get_root_element();
    Element* window = c.create_element<Element>(root);
    window->set_position(Position::Absolute);
    window->set_left(40);
    window->set_top(40);
    window->set_width(1800);
    window->set_padding(24);
    window->set_background_color(ThemeColor::Background3);
    window->set_border_width(2);
    window->set_border_color(ThemeColor::BorderHard);
    window->set_border_radius(border_radius_large);
    window->set_display(Display::Flex);
    window->set_flex_direction(FlexDirection::Row);
    window->set_gap(32);
    Element* column = c.create_element<Element>(window);
    column->set_flex(1, 1);
    // The presets are reached by casting 0 to 7, so a preset with a higher value is not drawn
    // until this bound grows.
    for (uint32_t preset = 0; preset < 8; ++preset) {
        auto* line = c.create_element<Text>(column);
        line->set_typography(static_cast<Typography>(preset));
        line->set_margin_bottom(8);
        line->set_text("Preset " + std::to_string(preset) + " Cinder <front>");
    }
    auto* colours = c.create_element<Text>(column);
    // The tags have to arrive as markup here, unlike the angle brackets in the preset lines above,
    // which go through set_text.
    colours->set_text_unescaped(
        "<kiln-color primary>Primary</kiln-color> <kiln-color secondary>Secondary</kiln-color> "
        "<kiln-color warning>Warning</kiln-color> <kiln-color danger>Danger</kiln-color> "
        "<kiln-color success>Success</kiln-color>");
    Element* scroller = c.create_element<Element>(window);
    scroller->set_width(560);
    scroller->set_height(560);
    scroller->set_overflow_y(Overflow::Auto);
    scroller->set_background_color(ThemeColor::Background1);
    scroller->set_border_radius(border_radius_medium);
    // Twelve rows of height 90 come to 1080 before margins, well over the box's height of 560, so
    // the box has something to scroll.
    for (int i = 0; i < 12; ++i) {
        auto* row = c.create_element<Text>(scroller);
        row->set_height(90);
        row->set_margin(10);
        row->set_padding(16);
        row->set_border_radius(border_radius_small);
        row->set_background_color(i % 2 ? ThemeColor::PrimaryA30 : ThemeColor::SecondaryA30);
        row->set_typography(Typography::Body);
        row->set_text("Row " + std::to_string(i));
    }
    c.close();
    show_context(c);
    return scroller;
}

class UiScreenshot : public tessera::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // An empty handler swallows message boxes, so no dialog can hold up the run.
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        // With the clock fixed at zero, nothing that depends on time can differ between the GPU
        // and the CPU picture.
        set_ui_clock_for_testing([] { return 0.0; });
        register_primary_font("Exo2.ttf", "Exo 2");
    }
    void TearDown() override {
        set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
        VulkanTest::TearDown();
    }

    // Starts the UI on the Vulkan device, draws the sample twice into an offscreen target and
    // returns the second frame as RGBA bytes. The UI is shut down again before returning, which
    // leaves the engine free for cpu_picture.
    std::vector<uint8_t> gpu_picture() {
        auto target = makeTexture2D(kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM,
                                    tessera::RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = makeFramebuffer(target.get());
        // Size and sample count are set before init_ui, so the UI starts with them. One sample
        // means no multisampling.
        set_ui_size_for_testing(kWidth, kHeight);
        set_ui_sample_count_for_testing(1);
        init_ui(renderInterface.get(), device.get());
        Element* scroller = build_sample();
        std::vector<uint32_t> pixels;
        // The first frame lays the document out, and the box is scrolled after it, so the second
        // frame shows it at 150. The same call after the second frame comes too late to alter the
        // pixels already submitted.
        for (int frame = 0; frame < 2; ++frame) {
            commandList->begin();
            // The target has to be in the colour-write layout before the clear and the UI's draws
            // write to it.
            const tessera::RenderTextureBarrier barrier{target.get(), tessera::RenderTextureLayout::COLOR_WRITE};
            commandList->barriers(tessera::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
            commandList->setFramebuffer(framebuffer.get());
            // The clear takes floats from 0 to 1, so each byte is divided by 255: green 15 becomes
            // about 0.059.
            commandList->clearColor(
                0, {kBackground.red / 255.0f, kBackground.green / 255.0f, kBackground.blue / 255.0f, 1.0f});
            draw_ui(commandList.get(), framebuffer.get());
            // Waiting for the GPU lets the next pass record into the same command list and lets
            // readBack see finished pixels.
            submitAndWait();
            scroller->get_base()->set_scroll_top(150.0f);
        }
        pixels = readBack(target.get(), kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM);
        // The UI goes down while its target still exists, then the framebuffer goes before the
        // texture it was made from.
        shutdown_ui_hooks();
        framebuffer.reset();
        target.reset();
        return testing::to_rgba(pixels);
    }

    // Runs the same sample and the same two frames without a GPU: the engine's draw calls are
    // recorded, then rasterised in software.
    std::vector<uint8_t> cpu_picture() {
        uiengine::testing::RecordingRenderInterface recording;
        init_ui_engine(&recording, std::make_unique<uiengine::testing::TestSystemInterface>(), {kWidth, kHeight});
        Element* scroller = build_sample();
        run_ui_frame(kWidth, kHeight, {}, {});
        scroller->get_base()->set_scroll_top(150.0f);
        // Clearing inside the second frame drops the calls of the unscrolled first frame, which
        // would otherwise be rasterised as well.
        run_ui_frame(kWidth, kHeight, [&] { recording.calls.clear(); }, {});
        auto picture = uiengine::testing::rasterise(recording, kWidth, kHeight, kBackground);
        shutdown_ui();
        return picture;
    }
};

TEST_F(UiScreenshot, SampleDocumentMatchesTheReviewedPictureAndTheCpuRasteriser) {
    const std::vector<uint8_t> gpu = gpu_picture();
    testing::expect_matches_golden(gpu, kWidth, kHeight, "ui_sample_1280x720");

    const std::vector<uint8_t> cpu = cpu_picture();
    // With a peak of 255, 30 dB allows a mean squared error of about 65, or roughly 8 levels per
    // channel. That leaves room for small differences in edges and blending, but not for missing
    // or displaced content.
    EXPECT_GE(testing::psnr(gpu, cpu), 30.0) << "against the CPU rasteriser";
}

}  // namespace
}  // namespace kilnui
