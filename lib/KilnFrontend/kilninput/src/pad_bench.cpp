// One port's pad from two full profiles (72 bindings read: 2 profiles x 18 pad inputs x 2 slots) with two
// pads connected, beside the floor of reading those 72 bindings from memory. A controller read asks for
// four ports, so a call must stay well under 5 us, and it must not allocate.
#include "kilninput/pad.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilninput/input_testing.hpp"
#include "kilninput/players.hpp"
#include "kilninput/profiles.hpp"
#include "kilninput/testing/fixtures.hpp"
#include "platform/testing/allocation_counter.hpp"

namespace kilninput {
namespace {

constexpr uint32_t kPadInputs = 18;

// Every slot of both built-in profiles bound: the controller one to buttons and axes, the keyboard one to
// keys and mouse buttons.
void fill_profiles() {
    const int controller = get_sp_controller_profile_index();
    const int keyboard = get_sp_keyboard_profile_index();
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        const auto input = static_cast<GameInput>(i);
        set_input_binding(controller, input, 0, {+InputType::ControllerDigital, static_cast<int32_t>(i % 15)});
        set_input_binding(controller, input, 1, {+InputType::ControllerAnalog, static_cast<int32_t>(i % 6) + 1});
        set_input_binding(keyboard, input, 0, {+InputType::Keyboard, static_cast<int32_t>(4 + i)});
        set_input_binding(keyboard, input, 1, {+InputType::Mouse, static_cast<int32_t>(i % 5) + 1});
    }
}

struct Setup {
    Setup() {
        testing::init_sdl_for_input();
        input_testing::reset_all();
        set_single_player_mode(true);
        register_builtin_profiles();
        fill_profiles();
        first = std::make_unique<testing::VirtualPad>();
        second = std::make_unique<testing::VirtualPad>();
        handle_events();
        first->set_axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
        second->set_button(SDL_CONTROLLER_BUTTON_A, true);
        testing::VirtualPad::update();
        poll_input();
    }
    std::unique_ptr<testing::VirtualPad> first;
    std::unique_ptr<testing::VirtualPad> second;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_GetN64Input(benchmark::State& state) {
    setup();
    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
    const uint64_t before = platform::testing::allocation_count.load();
    for (auto _ : state) {
        get_n64_input(0, &buttons, &x, &y);
        benchmark::DoNotOptimize(buttons);
        benchmark::DoNotOptimize(x);
    }
    const uint64_t allocations = platform::testing::allocation_count.load() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("get_n64_input allocated");
}
BENCHMARK(BM_GetN64Input);

void BM_ReadTheSameBindingsFromMemory(benchmark::State& state) {
    setup();
    const std::vector<InputProfile> profiles = get_profiles_snapshot();
    const InputProfile& controller = profiles[static_cast<size_t>(get_sp_controller_profile_index())];
    const InputProfile& keyboard = profiles[static_cast<size_t>(get_sp_keyboard_profile_index())];
    for (auto _ : state) {
        int64_t sum = 0;
        for (const InputProfile* profile : {&controller, &keyboard}) {
            for (uint32_t i = 0; i < kPadInputs; ++i) {
                for (const InputField& field : profile->mappings[i]) sum += field.input_type + field.input_id;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadTheSameBindingsFromMemory);

}  // namespace
}  // namespace kilninput
