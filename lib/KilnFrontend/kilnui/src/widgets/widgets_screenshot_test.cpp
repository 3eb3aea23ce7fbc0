// The quit prompt and a gallery of every widget in a tabbed modal, drawn at 1280x720 on the Vulkan back
// end with the UI clock frozen, compared with reviewed pictures.
#include <functional>
#include <uiengine_testing.h>

#include <gtest/gtest.h>
#include <kilninput/input_testing.hpp>
#include <kilninput/profiles.hpp>
#include <platform/platform.hpp>
#include <vulkan_test_env.hpp>

#include "core/document.hpp"
#include "core/ui_runtime.hpp"
#include "renderer/ui_hooks.hpp"
#include "ui_pictures.hpp"
#include "widgets/binding_button.hpp"
#include "widgets/button.hpp"
#include "widgets/config_page.hpp"
#include "widgets/modal.hpp"
#include "widgets/player_card.hpp"
#include "widgets/prompt.hpp"
#include "widgets/radio.hpp"
#include "widgets/select.hpp"
#include "widgets/slider.hpp"
#include "widgets/text_input.hpp"
#include "widgets/toggle.hpp"

namespace kilnui {
namespace {

// The render target, the UI layout and the golden comparison all use this size, and the picture
// names repeat it, so a change here needs new pictures under new names.
constexpr int kWidth = 1280, kHeight = 720;
const uiengine::Colourb kBackground{7, 15, 34, 255};

Element* row(ContextId c, Element* parent) {
    auto* r = c.create_element<Element>(parent, 0u, std::string("div"));
    r->set_display(Display::Flex);
    r->set_flex_direction(FlexDirection::Row);
    r->set_align_items(AlignItems::Center);
    r->set_gap(12.0f);
    r->set_margin_bottom(12.0f);
    return r;
}

// Set while the gallery page is built and read by open_select. It stays null for the quit prompt,
// which therefore gets no click, and TearDown clears it so that no later test follows a pointer
// into a UI that has shut down.
SelectField* g_open_select = nullptr;

void build_gallery_page(ContextId c, Element* body) {
    auto* column = c.create_element<Element>(body, 0u, std::string("div"));
    column->set_padding(16.0f);
    column->set_width(100.0f, Unit::Percent);
    Element* buttons = row(c, column);
    const char* names[] = {"Primary", "Secondary", "Tertiary", "Success", "Warning", "Danger", "Basic"};
    // Label and style are paired by index alone, so names must keep the order of the ButtonStyle
    // values, and the bound 7 must match the array's length.
    for (int s = 0; s < 7; ++s)
        c.create_element<Button>(buttons, std::string(names[s]), static_cast<ButtonStyle>(s), 48);
    Element* icons = row(c, column);
    c.create_element<IconButton>(icons, std::string("icons/Trash.svg"), ButtonStyle::Danger, 48);
    c.create_element<IconButton>(icons, std::string("icons/Reset.svg"), ButtonStyle::Tertiary, 32);
    c.create_element<PillButton>(icons, std::string("Add"), std::string("icons/PlusKeyboard.svg"), ButtonStyle::Primary,
                                 48);
    c.create_element<PillButton>(icons, std::string(), std::string("icons/X.svg"), ButtonStyle::Basic, 32);
    c.create_element<Toggle>(icons, false);
    // The second toggle is switched on, so that the picture holds both states side by side.
    c.create_element<Toggle>(icons, false)->set_checked(true);
    c.create_element<IconToggle>(icons, "icons/Cont.svg", "icons/Keyboard.svg", false);
    auto* radio = c.create_element<Radio>(icons);
    for (const char* o : {"Low", "Medium", "High"}) radio->add_option(o);
    // Index 1 selects "Medium", counting from zero in the order the options were added.
    radio->set_index(1);
    Element* inputs = row(c, column);
    auto* slider = c.create_element<Slider>(inputs, SliderType::Percent);
    slider->set_width(300.0f);
    auto* password = c.create_element<TextInput>(inputs, false);
    password->set_text("secret");
    auto* holder = c.create_element<Element>(inputs, 0u, std::string("div"));
    holder->set_width(240.0f);
    // The last argument is an option's value and not its label: "1" belongs to "High".
    g_open_select = c.create_element<SelectField>(
        holder, std::vector<SelectOption>{{"Low", "0"}, {"High", "1"}, {"Ultra", "2"}}, "1");
    Element* bindings = row(c, column);
    for (const char* text : {"W", "UNKNOWN", ""}) {
        auto* holder_b = c.create_element<Element>(bindings, 0u, std::string("div"));
        holder_b->set_width(96.0f);
        c.create_element<BindingButton>(holder_b, std::string(text));
    }
    Element* cards = row(c, column);
    c.create_element<PlayerCard>(cards, 0, false)->set_padding_top(0.0f);
    c.create_element<PlayerCard>(cards, 1, true);
}

void build_gallery() {
    // Input state outlives a single test, so it is reset before the built-in profiles are
    // registered and the picture does not depend on what ran earlier.
    kilninput::input_testing::reset_all();
    kilninput::register_builtin_profiles();
    TabbedModal* modal = TabbedModal::create(ModalType::Default);
    modal->get_context().open();
    modal->add_tab("Widgets", "widgets", build_gallery_page);
    modal->add_tab("Other", "other", [](ContextId, Element*) {});
    modal->open();
    modal->get_context().close();
}

void build_quit_prompt() {
    init_prompts();
    open_quit_game_prompt();
}

// Opens the gallery's drop-down with a click once it is laid out.
void open_select() {
    if (!g_open_select) return;
    // This runs between frames and outside draw_ui, so it takes the UI mutex before it reads the
    // layout or feeds the engine.
    std::lock_guard lock(ui_mutex());
    // The click lands 20 pixels inside the field's top left corner. The offset exists only after
    // layout, which is why picture() waits for two frames.
    const float x = g_open_select->get_base()->absolute_offset(uiengine::BoxArea::Border).x + 20;
    const float y = g_open_select->get_base()->absolute_offset(uiengine::BoxArea::Border).y + 20;
    uiengine::Context* engine = ui_state()->rml_context;
    // The move comes before the button events because the engine sends a click to the element
    // under the pointer.
    engine->process_mouse_move(static_cast<int>(x), static_cast<int>(y), 0);
    engine->process_mouse_button_down(0, 0);
    engine->process_mouse_button_up(0, 0);
    // The pointer goes back to the corner, so that the field is not drawn with its hover look.
    engine->process_mouse_move(0, 0, 0);
}

class WidgetScreenshot : public tessera::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        platform::set_message_box_handler([](platform::MessageBoxKind, const std::string&, const std::string&) {});
        // A constant time holds animations and anything that blinks at the same point in each
        // frame and each run.
        set_ui_clock_for_testing([] { return 0.0; });
        register_primary_font("Exo2.ttf", "Exo 2");
    }
    void TearDown() override {
        g_open_select = nullptr;
        kilninput::input_testing::reset_all();
        set_ui_clock_for_testing({});
        platform::set_message_box_handler({});
        VulkanTest::TearDown();
    }

    // Starts a fresh UI, runs build in it, draws four frames and returns the last one as RGBA
    // bytes. The UI is shut down before returning, so each call stands alone.
    std::vector<uint8_t> picture(const std::function<void()>& build) {
        auto target = makeTexture2D(kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM,
                                    tessera::RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = makeFramebuffer(target.get());
        // Size and sample count are set before init_ui, so that the UI starts with them; one
        // sample per pixel means no multisampling.
        set_ui_size_for_testing(kWidth, kHeight);
        set_ui_sample_count_for_testing(1);
        init_ui(renderInterface.get(), device.get());
        build();
        // Frames 0 and 1 lay the page out, the drop-down is opened after frame 1, and frames 2 and
        // 3 draw it open.
        for (int frame = 0; frame < 4; ++frame) {
            commandList->begin();
            const tessera::RenderTextureBarrier barrier{target.get(), tessera::RenderTextureLayout::COLOR_WRITE};
            commandList->barriers(tessera::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
            commandList->setFramebuffer(framebuffer.get());
            // The target is cleared in each frame, so the picture read back holds frame 3 alone
            // and nothing blended over earlier frames.
            commandList->clearColor(
                0, {kBackground.red / 255.0f, kBackground.green / 255.0f, kBackground.blue / 255.0f, 1.0f});
            draw_ui(commandList.get(), framebuffer.get());
            submitAndWait();
            if (frame == 1) open_select();
        }
        const std::vector<uint32_t> pixels =
            readBack(target.get(), kWidth, kHeight, tessera::RenderFormat::B8G8R8A8_UNORM);
        // The UI lets go of its renderer objects before the framebuffer and then the texture it
        // refers to are released.
        shutdown_ui_hooks();
        framebuffer.reset();
        target.reset();
        return testing::to_rgba(pixels);
    }

    void compare(const std::vector<uint8_t>& actual, const std::string& name) {
        testing::expect_matches_golden(actual, kWidth, kHeight, name);
    }
};

TEST_F(WidgetScreenshot, QuitPromptMatchesTheReviewedPicture) {
    compare(picture(build_quit_prompt), "widgets_quit_prompt_1280x720");
}

TEST_F(WidgetScreenshot, GalleryInATabbedModalMatchesTheReviewedPicture) {
    compare(picture(build_gallery), "widgets_gallery_1280x720");
}

}  // namespace
}  // namespace kilnui
