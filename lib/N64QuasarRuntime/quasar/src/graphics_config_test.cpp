/*
 * Checks that the stored graphics configuration is copied whole, that each store asks for one
 * update, and that readers on other threads never see a mix of two stores. filled_with derives its
 * fields from one number and consistent tests that relation, so a mixed copy gives itself away.
 * The store and the update requests are process-wide, so what one test leaves behind is there for
 * the next.
 */
#include "quasar/graphics_config.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "events_internal.hpp"

namespace {

// Every request to re-apply the configuration reaches the Gfx Thread's queue (no Gfx Thread runs
// here); takes them and counts them.
int take_config_updates() {
    int n = 0;
    quasar::GfxAction action;
    // A zero wait ends the loop once the queue is empty. Actions of other kinds are taken too, but
    // not counted.
    while (quasar::events_detail::take_gfx_action(action, std::chrono::microseconds(0))) {
        n += std::holds_alternative<quasar::UpdateConfigAction>(action) ? 1 : 0;
    }
    return n;
}

using quasar::renderer::GraphicsConfig;

GraphicsConfig filled_with(uint32_t v) {
    GraphicsConfig c;
    c.developer_mode = (v & 1) != 0;
    c.res_option = v;
    c.wm_option = v;
    c.hr_option = v;
    c.api_option = v;
    c.ar_option = v;
    c.msaa_option = v;
    c.rr_option = v;
    c.hpfb_option = v;
    c.rr_manual_value = -static_cast<int32_t>(v);
    c.ds_option = v;
    return c;
}

bool consistent(const GraphicsConfig& c) {
    const uint32_t v = c.res_option;
    return c.developer_mode == ((v & 1) != 0) && c.wm_option == v && c.hr_option == v && c.api_option == v &&
           c.ar_option == v && c.msaa_option == v && c.rr_option == v && c.hpfb_option == v &&
           c.rr_manual_value == -static_cast<int32_t>(v) && c.ds_option == v;
}

// Runs first in this executable: nothing has been stored yet.
TEST(GraphicsConfig, StoredCopyStartsAllZero) {
    const GraphicsConfig c = quasar::renderer::get_graphics_config();
    EXPECT_TRUE(consistent(c));
    EXPECT_EQ(c.res_option, 0u);
    EXPECT_FALSE(c.developer_mode);
}

TEST(GraphicsConfig, SetCopiesEveryFieldAndAlwaysAsksForAnUpdate) {
    take_config_updates();
    GraphicsConfig c = filled_with(5);
    // Differs from the -5 that filled_with(5) gives, so the field must have been copied by itself.
    c.rr_manual_value = 144;
    quasar::renderer::set_graphics_config(c);
    const GraphicsConfig got = quasar::renderer::get_graphics_config();
    EXPECT_TRUE(got.developer_mode);
    EXPECT_EQ(got.ds_option, 5u);
    EXPECT_EQ(got.rr_manual_value, 144);
    EXPECT_EQ(take_config_updates(), 1);
    // The same configuration again is still passed on: the render context decides nothing changed.
    quasar::renderer::set_graphics_config(c);
    EXPECT_EQ(take_config_updates(), 1);
}

TEST(GraphicsConfig, ReadersNeverSeeAHalfWrittenConfiguration) {
    // The test before leaves 144 in rr_manual_value, which readers would count as torn before the
    // writer's first store.
    quasar::renderer::set_graphics_config(filled_with(0));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) torn += consistent(quasar::renderer::get_graphics_config()) ? 0 : 1;
        });
    std::thread writer([] {
        for (uint32_t v = 0; v < 20000; ++v) quasar::renderer::set_graphics_config(filled_with(v));
    });
    writer.join();
    // Set only after the writer is joined, so reads can overlap all the stores; the readers loop
    // until they see it.
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
