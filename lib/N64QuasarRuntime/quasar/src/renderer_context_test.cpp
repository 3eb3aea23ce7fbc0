/*
 * Tests the renderer callbacks with a fake factory that records its arguments, and the built-in
 * names and fatal exit used when nothing is registered. The registrations are global to the
 * process, so each test sets the callbacks it depends on, and those that register one clear it
 * again at the end.
 */
#include "quasar/renderer_context.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quasar::renderer;

struct FactoryCall {
    uint8_t* rdram = nullptr;
    kiln::WindowHandle window;
    bool developer_mode = false;
};
// The factory is registered as a plain function and has no object to record into, hence a global.
FactoryCall last_call;

// Implements the whole interface with fixed answers; api_vulkan is the value the test looks for to
// see that the call reaches this object.
class FakeContext : public RendererContext {
public:
    bool valid() const override { return true; }
    uint32_t get_setup_result() const override { return setup_success; }
    uint32_t get_chosen_api() const override { return api_vulkan; }
    bool update_config(const GraphicsConfig&, const GraphicsConfig&) override { return false; }
    void send_display_list(const OSTask&) override {}
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
};

std::unique_ptr<RendererContext> fake_factory(uint8_t* rdram, kiln::WindowHandle window, bool developer_mode) {
    last_call = {rdram, window, developer_mode};
    return std::make_unique<FakeContext>();
}

TEST(CreateRenderContext, ReturnsTheHostsContextAndPassesItsArguments) {
    quasar::set_renderer_callbacks({.create_render_context = fake_factory});
    uint8_t rdram[16];
    // Only the address is compared, so any object can stand for the window.
    int window_object = 0;
    auto context = create_render_context(rdram, {&window_object, 77}, true);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->get_chosen_api(), api_vulkan);
    EXPECT_EQ(last_call.rdram, rdram);
    EXPECT_EQ(last_call.window.window, &window_object);
    EXPECT_EQ(last_call.window.thread_id, 77u);
    EXPECT_TRUE(last_call.developer_mode);
    quasar::set_renderer_callbacks({});
}

TEST(CreateRenderContext, WithoutAFactoryReportsAndEnds) {
    // This style runs the test again from its start in a fresh process, so the callbacks cleared
    // on the next line are cleared there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quasar::set_renderer_callbacks({});
    // The pattern is anchored at both ends, so the two lines must be the entire error output, in
    // this order. File and line are fixed text in the code under test and do not follow its real
    // position.
    EXPECT_EXIT(create_render_context(nullptr, {}, false), testing::ExitedWithCode(1),
                "^\\[Error\\] The mandatory render callback `create_render_context` was not registered\n"
                "Exiting with exit status '1'\\. Function create_render_context, at file "
                "lib\\\\N64QuasarRuntime\\\\quasar\\\\src\\\\renderer_context:17\n$");
}

TEST(GraphicsApiName, DefaultsWithoutAHostCallback) {
    quasar::set_renderer_callbacks({});
    struct Case {
        uint32_t api;
        const char* name;
    };
    // The values 0 to 3 have names; 4 is the first past them and 0xFFFFFFFF the largest possible.
    for (const Case c :
         {Case{0, "Auto"}, Case{1, "D3D12"}, Case{2, "Vulkan"}, Case{3, "Metal"}, Case{4, "[Unknown graphics API]"},
          Case{7, "[Unknown graphics API]"}, Case{0xFFFFFFFF, "[Unknown graphics API]"}}) {
        EXPECT_EQ(get_graphics_api_name(c.api), c.name) << c.api;
    }
}

TEST(GraphicsApiName, HostCallbackWinsForEveryValue) {
    quasar::set_renderer_callbacks(
        {.get_graphics_api_name = [](uint32_t api) { return "host " + std::to_string(api); }});
    // 2 has a built-in name and 9 has none, yet both are answered by the host.
    EXPECT_EQ(get_graphics_api_name(2), "host 2");
    EXPECT_EQ(get_graphics_api_name(9), "host 9");
    quasar::set_renderer_callbacks({});
}

}  // namespace
