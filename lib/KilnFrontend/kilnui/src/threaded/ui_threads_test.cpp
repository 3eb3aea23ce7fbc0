// Three threads open their own contexts, change their documents and queue input while the present
// thread runs UI frames; run under ThreadSanitizer as well.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/input.hpp"
#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

class UiThreads : public testing::UiTest {};

TEST_F(UiThreads, ContextsChangeAndEventsArriveDuringFrames) {
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread present([&] {
        while (!done.load()) {
            frame(1280, 720);
            frames.fetch_add(1);
        }
    });

    constexpr int kThreads = 3, kRounds = 60;
    std::vector<testing::TextElement*> labels(kThreads);
    std::vector<ContextId> contexts(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            ContextId c = create_context();
            contexts[static_cast<size_t>(t)] = c;
            show_context(c);
            for (int round = 0; round < kRounds; ++round) {
                c.open();
                auto* label = c.create_element<testing::TextElement>(c.get_root_element());
                label->set_text("thread " + std::to_string(t) + " round " + std::to_string(round));
                label->queue_update();
                if (labels[static_cast<size_t>(t)]) c.destroy_resource(labels[static_cast<size_t>(t)]);
                labels[static_cast<size_t>(t)] = label;
                c.close();
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.keysym.sym = SDLK_DOWN;
                queue_event(e);
                e.type = SDL_MOUSEMOTION;
                e.motion.x = 10 * round;
                e.motion.y = 5 * t;
                queue_event(e);
                if (round % 20 == 19) {
                    hide_context(c);
                    show_context(c);
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    const int before = frames.load();
    while (frames.load() < before + 2) std::this_thread::yield();
    done.store(true);
    present.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(labels[static_cast<size_t>(t)]->get_base()->inner_text(),
                  "thread " + std::to_string(t) + " round " + std::to_string(kRounds - 1));
        EXPECT_TRUE(is_context_shown(contexts[static_cast<size_t>(t)]));
    }
}

}  // namespace
}  // namespace kilnui
