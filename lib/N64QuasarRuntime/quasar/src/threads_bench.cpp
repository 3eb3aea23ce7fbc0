// Costs on the path of every blocking OS call: handing the processor from one emulated thread to
// another through a message queue, and a send/receive pair that does not block.
#include "quasar/threads.hpp"

#include <semaphore>

#include <benchmark/benchmark.h>

#include "kiln/game_registry.hpp"
#include "kiln/recomp.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/message_queue.hpp"

namespace {

using namespace quasar;

constexpr uint32_t kIdle = 0x80100000u, kPing = 0x80100200u, kPong = 0x80100400u;
constexpr uint32_t kGo = 0x80200000u, kToPing = 0x80200020u, kToPong = 0x80200040u, kPair = 0x80200060u;
constexpr uint32_t kArrays = 0x80210000u;
constexpr uint32_t kOut = 0x80280000u;
constexpr uint32_t kRounds = 1000;  // ping-pong rounds per batch; each round is two switches

// Two threads of equal priority bounce one message back and forth; an idle thread of priority 0
// delivers the benchmark's "go" message. Lives for the whole program.
uint8_t* test_rdram() {
    static auto* memory = new kiln::testing::TestRdram;
    return *memory;
}

struct World {
    uint8_t* rdram = test_rdram();
    std::counting_semaphore<> done{0};

    World() {
        static auto* fakes = new kiln::testing::FakeFunctions;
        kiln::GameEntry entry{};
        entry.display_name = "Quasar benchmark";
        entry.game_id = "quasar.bench";
        kiln::register_game(entry);
        kiln::set_current_game_id("quasar.bench");
        set_runtime_callbacks(RuntimeCallbacks{.run_thread_function = kiln::run_thread_function});
        mark_game_thread();
        create_message_queue(rdram, kGo, kArrays, 1);
        create_message_queue(rdram, kToPing, kArrays + 0x100, 1);
        create_message_queue(rdram, kToPong, kArrays + 0x200, 1);

        fakes->add(0x80300000u).does([](uint8_t* r, RegisterContext*) {
            start_thread(r, kPing);
            start_thread(r, kPong);
            run_idle_loop(r);
        });
        fakes->add(0x80300004u).does([this](uint8_t* r, RegisterContext*) {
            for (;;) {
                recv_message(r, kGo, kOut, kBlock);
                const uint32_t rounds = kiln::read32(r, kOut);
                for (uint32_t i = 0; i < rounds; ++i) {
                    send_message(r, kToPong, i, kBlock);
                    recv_message(r, kToPing, 0, kBlock);
                }
                done.release();
            }
        });
        fakes->add(0x80300008u).does([](uint8_t* r, RegisterContext*) {
            for (;;) {
                recv_message(r, kToPong, 0, kBlock);
                send_message(r, kToPing, 0, kBlock);
            }
        });
        create_thread(rdram, kIdle, 1, 0x80300000u, 0, 0x80400000u, 0);
        create_thread(rdram, kPing, 2, 0x80300004u, 0, 0x80401000u, 10);
        create_thread(rdram, kPong, 3, 0x80300008u, 0, 0x80402000u, 10);
        start_thread(rdram, kIdle);
    }
};

World& world() {
    static World* w = new World;
    return *w;
}

// On the test's own thread, a game thread outside the scheduler, before the world above exists.
void BM_SendReceivePair(benchmark::State& state) {
    uint8_t* rdram = test_rdram();
    mark_game_thread();
    create_message_queue(rdram, kPair, kArrays + 0x300, 8);
    for (auto _ : state) {
        send_message(rdram, kPair, 1, 0);
        recv_message(rdram, kPair, kOut, 0);
    }
}
BENCHMARK(BM_SendReceivePair);

void BM_ThreadSwitchThroughQueue(benchmark::State& state) {
    World& w = world();
    while (state.KeepRunningBatch(2 * kRounds)) {
        enqueue_external_message(kGo, kRounds, false, EventKind::vi);
        w.done.acquire();
    }
    state.SetLabel("one hand-over between two emulated threads");
}
BENCHMARK(BM_ThreadSwitchThroughQueue)->UseRealTime();

}  // namespace
