// Two threads open, replace and close the shared prompt while the present thread runs UI frames and
// presses the prompt's buttons, whose actions open prompts in turn; run under ThreadSanitizer as well.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kilnui_fixture.hpp"
#include "widgets/prompt.hpp"

namespace kilnui {
namespace {

class PromptThreads : public testing::UiTest {};

TEST_F(PromptThreads, OpeningAndPressingFromSeveralThreadsNeverDeadlocks) {
    init_prompts();
    std::atomic<bool> done{false};
    std::atomic<int> actions{0};
    std::thread present([&] {
        int round = 0;
        while (!done.load()) {
            frame(1280, 720);
            ContextId c = get_prompt_context();
            // The prompt's context stays open from the button lookup until the click has been
            // processed.
            c.open();
            // The round is incremented first, so round 1 presses confirm, round 2 cancel, and so
            // on in turn. The click is sent without checking that a prompt is open.
            Button* button = ++round % 2 ? get_prompt_confirm_button() : get_prompt_cancel_button();
            button->process_event({EventType::Click, EventClick{0, 0}});
            c.close();
        }
    });

    constexpr int kRounds = 80;
    std::vector<std::thread> hosts;
    for (int t = 0; t < 2; ++t) {
        hosts.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Thread 0 starts at case 0 and thread 1 at case 1. Over 80 rounds each thread
                // takes every case 20 times.
                switch ((round + t) % 4) {
                    case 0:
                        open_choice_prompt(
                            "Choice", "text", "Yes", "No",
                            [&] {
                                actions.fetch_add(1);
                                // The action opens a prompt itself, so opening is also reached
                                // from code that a button press started.
                                open_info_prompt("Nested", "opened by an action", "OK", [&] { actions.fetch_add(1); });
                            },
                            [&] { actions.fetch_add(1); });
                        break;
                    case 1:
                        open_info_prompt("Info", "text", "OK", [&] { actions.fetch_add(1); });
                        break;
                    case 2:
                        open_notice_prompt("Notice", "text");
                        break;
                    default:
                        close_prompt();
                        break;
                }
            }
        });
    }
    // The hosts are joined while frames still run, so a host that waits on the UI can finish; only
    // then is the present thread told to stop.
    for (std::thread& h : hosts) h.join();
    done.store(true);
    present.join();
    // With the other threads gone this is the last prompt call, so the prompt is shown however the
    // threads interleaved.
    open_notice_prompt("Last", "the last word");
    frame(1280, 720);

    EXPECT_TRUE(is_context_shown(get_prompt_context()));
    // How many presses meet an open prompt depends on scheduling, so only a count above zero can
    // be required.
    EXPECT_GT(actions.load(), 0);
}

}  // namespace
}  // namespace kilnui
