// Test fixture: a render context that records what the Gfx Thread asks of it, built by a factory
// registered as the host's, with a script of how it answers (valid or failing set-up, chosen API,
// configuration updates) and hooks that run inside its calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "quasar/events.hpp"
#include "quasar/renderer_context.hpp"

namespace quasar::test {

struct RendererCall {
    enum Kind { created, display_list, dummy_workload, update_screen, update_config, shutdown, destroyed };
    Kind kind;
    OSTask task{};             // display_list
    uint32_t framebuffer = 0;  // dummy_workload
    ViRegisters regs{};        // update_screen: the screen registers as the context read them
    renderer::GraphicsConfig old_config{}, new_config{};  // update_config
    bool developer_mode = false;                          // created
    kiln::WindowHandle window{};                          // created
    std::thread::id thread;
    std::string thread_name;
};

struct RendererScript {
    bool factory_returns_null = false;
    bool valid = true;
    uint32_t setup_result = renderer::setup_success;
    uint32_t chosen_api = renderer::api_vulkan;
    // What the context reports after each screen update.
    uint32_t display_refresh_rate = 0;
    float resolution_scale = 1.0f;
    // Answers update_config; without it, nothing counts as changed.
    std::function<bool(const renderer::GraphicsConfig&, const renderer::GraphicsConfig&)> update_config;
    // Runs inside send_display_list, on the Gfx Thread.
    std::function<void(const OSTask&)> on_display_list;
};

class RecordingRenderer {
public:
    // Set before init_events; the Gfx Thread reads it after it was started.
    static RendererScript& script() { return state().script; }

    static void reset() {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.script = RendererScript{};
        s.calls.clear();
    }

    static std::vector<RendererCall> calls() {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        return s.calls;
    }
    static std::vector<RendererCall> calls_of(RendererCall::Kind kind) {
        std::vector<RendererCall> out;
        for (const auto& c : calls()) {
            if (c.kind == kind) out.push_back(c);
        }
        return out;
    }

    // Waits until at least `count` calls of that kind were recorded.
    static bool wait_for(RendererCall::Kind kind, size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        auto& s = state();
        std::unique_lock lock(s.mutex);
        return s.changed.wait_for(lock, timeout, [&] {
            size_t n = 0;
            for (const auto& c : s.calls) n += c.kind == kind;
            return n >= count;
        });
    }

    static std::unique_ptr<renderer::RendererContext> factory(uint8_t*, kiln::WindowHandle window,
                                                              bool developer_mode) {
        if (script().factory_returns_null) return nullptr;
        RendererCall call{RendererCall::created};
        call.developer_mode = developer_mode;
        call.window = window;
        record(call);
        return std::make_unique<Context>();
    }

    static RendererCallbacks callbacks() { return {.create_render_context = factory}; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<RendererCall> calls;
        RendererScript script;
    };
    static State& state() {
        static State s;
        return s;
    }

    static void record(RendererCall call) {
        call.thread = std::this_thread::get_id();
        call.thread_name = platform::get_current_thread_name();
        auto& s = state();
        {
            std::lock_guard lock(s.mutex);
            s.calls.push_back(std::move(call));
        }
        s.changed.notify_all();
    }

    class Context : public renderer::RendererContext {
    public:
        ~Context() override { record(RendererCall{RendererCall::destroyed}); }
        bool valid() const override { return script().valid; }
        uint32_t get_setup_result() const override { return script().setup_result; }
        uint32_t get_chosen_api() const override { return script().chosen_api; }
        bool update_config(const renderer::GraphicsConfig& old_config,
                           const renderer::GraphicsConfig& new_config) override {
            RendererCall call{RendererCall::update_config};
            call.old_config = old_config;
            call.new_config = new_config;
            record(call);
            return script().update_config ? script().update_config(old_config, new_config) : false;
        }
        void send_display_list(const OSTask& task) override {
            if (script().on_display_list) script().on_display_list(task);
            RendererCall call{RendererCall::display_list};
            call.task = task;
            record(call);
        }
        void send_dummy_workload(uint32_t framebuffer) override {
            RendererCall call{RendererCall::dummy_workload};
            call.framebuffer = framebuffer;
            record(call);
        }
        void update_screen() override {
            RendererCall call{RendererCall::update_screen};
            call.regs = *get_vi_regs();
            record(call);
        }
        void shutdown() override { record(RendererCall{RendererCall::shutdown}); }
        uint32_t get_display_refresh_rate() const override { return script().display_refresh_rate; }
        float get_resolution_scale() const override { return script().resolution_scale; }
    };
};

}  // namespace quasar::test
