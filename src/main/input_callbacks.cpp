#include "input_callbacks.hpp"

#include <algorithm>
#include <atomic>

#include "general_settings.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilninput/pad.hpp"
#include "kilninput/players.hpp"
#include "platform/platform.hpp"

namespace hmcf {

namespace {

std::atomic<int32_t> mouse_stick_mode{0};
std::atomic<float> mouse_stick_factor{1.0f};
// Player 1's recent polls, oldest first; only the controller thread touches it.
std::deque<MouseSample> mouse_history;

constexpr int64_t kWindowNs = 80'000'000;
// At factor 1, 750 counts a second over the window are a full deflection; the 80 ms floor keeps a
// short window from amplifying a burst.
constexpr double kCountsPerSecond = 750.0;
constexpr double kMinWindowSeconds = 0.08;

}  // namespace

int64_t counter_to_ns(uint64_t counter, uint64_t frequency) {
    if (frequency == 10'000'000) return static_cast<int64_t>(counter * 100);
    return static_cast<int64_t>((counter / frequency) * 1'000'000'000ull +
                                (counter % frequency) * 1'000'000'000ull / frequency);
}

kiln::ConnectedDeviceInfo get_connected_device_info(int port) {
    int players = 1;
    if (!kilninput::is_single_player_mode()) players = std::max(1, kilninput::get_player_count());
    if (port < 0 || port >= players) return {0, 0};
    return {1, get_pak_accessory(port) == kAccessoryNone ? 0u : 1u};
}

void apply_mouse_stick(std::deque<MouseSample>& history, int32_t mode, float factor, int64_t now_ns, double mx,
                       double my, float* x, float* y) {
    history.push_back({now_ns, mx, my});
    // The window trims at 80 ms or older, and always keeps two samples once two polls have happened.
    while (history.size() > 2 && now_ns - history[1].time_ns >= kWindowNs) history.pop_front();
    const MouseSample& reference = history.front();
    const double dt = static_cast<double>(now_ns - reference.time_ns) / 1e9;
    if (dt <= 0.0) return;
    const double k = static_cast<double>(factor) / kCountsPerSecond / std::max(dt, kMinWindowSeconds);
    *x = std::clamp(static_cast<float>((mx - reference.x) * k) + *x, -1.0f, 1.0f);
    // Moving the mouse towards the bottom of the screen pushes the stick down.
    if (mode == 2) *y = std::clamp(*y - static_cast<float>(k * (my - reference.y)), -1.0f, 1.0f);
}

bool get_input_timed(int port, uint16_t* buttons, float* x, float* y) {
    const bool result = kilninput::get_n64_input(port, buttons, x, y);
    const int32_t mode = mouse_stick_mode.load();
    if (port != 0 || mode == 0 || kilninput::is_game_input_disabled()) return result;
    const int64_t now = counter_to_ns(platform::performance_counter(), platform::performance_frequency());
    double mx = 0.0;
    double my = 0.0;
    kilninput::get_mouse_delta(&mx, &my);
    apply_mouse_stick(mouse_history, mode, mouse_stick_factor.load(), now, mx, my, x, y);
    return result;
}

void set_mouse_stick(int32_t mode, double sensitivity_percent) {
    mouse_stick_mode.store(mode);
    mouse_stick_factor.store(static_cast<float>(sensitivity_percent / 100.0));
}

int is_mouse_stick_active() { return mouse_stick_mode.load() != 0 ? 1 : 0; }

void install_mouse_stick_capture() { kilninput::set_mouse_mode_callback(&is_mouse_stick_active); }

namespace input_testing {
void reset() {
    mouse_stick_mode.store(0);
    mouse_stick_factor.store(1.0f);
    mouse_history.clear();
}
int32_t mode() { return mouse_stick_mode.load(); }
float factor() { return mouse_stick_factor.load(); }
}  // namespace input_testing

}  // namespace hmcf
