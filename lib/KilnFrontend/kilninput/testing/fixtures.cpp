#include "kilninput/testing/fixtures.hpp"

#include <cstdlib>
#include <stdexcept>

#include "kiln/game_start.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilninput/input_testing.hpp"

// SDL's start-up may open a D-Bus connection (screen saver, input methods) whose buffers the D-Bus
// library keeps until the process ends. Only that library is named: leaks of the program's own code and
// of SDL itself are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace kilninput::testing {
namespace {

// The lock is needed because rumble may be driven from another thread than the one reading the
// log. A failing call is counted but its strength is not recorded, so `calls` can exceed the size
// of the list.
int SDLCALL record_rumble(void* userdata, Uint16 /*low*/, Uint16 high) {
    auto& log = *static_cast<RumbleLog*>(userdata);
    std::lock_guard lock(log.mutex);
    ++log.calls;
    if (log.fail) return -1;
    log.high_frequency.push_back(high);
    return 0;
}

const uint8_t* fake_keys(int* count) {
    *count = SDL_NUM_SCANCODES;
    return fake_devices().keys.data();
}
uint16_t fake_modifiers() { return fake_devices().modifiers; }
uint32_t fake_mouse() { return fake_devices().mouse_buttons; }

// SDL renumbers device indexes when pads come and go, while an instance id stays with its pad.
// With two pads attached, removing index 0 moves the other from 1 to 0, so the index is looked up
// when needed.
int device_index_of(int32_t instance_id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance_id) return i;
    }
    return -1;
}

}  // namespace

std::vector<uint32_t> RecordingUi::event_types() const {
    std::vector<uint32_t> types;
    for (const SDL_Event& event : events) types.push_back(event.type);
    return types;
}

FakeDevices& fake_devices() {
    // Lives until the process ends and is reset by assignment, so the key pointer handed out by
    // fake_keys() stays valid between tests.
    static FakeDevices instance;
    return instance;
}

VirtualPad::VirtualPad() : VirtualPad(Options{}) {}

VirtualPad::VirtualPad(const Options& options) {
    init_sdl_for_input();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = options.vendor;
    desc.product_id = options.product;
    desc.name = options.name;
    // SDL passes this pointer back on each rumble call. The log is on the heap and outlives the
    // attachment, since the destructor detaches the pad before members are destroyed.
    desc.userdata = rumble_.get();
    if (options.rumble) desc.Rumble = record_rumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) throw std::runtime_error(std::string("virtual pad: ") + SDL_GetError());
    // A handle of our own to set the pad's values; the library opens its own through hot-plug.
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) throw std::runtime_error(std::string("virtual pad open: ") + SDL_GetError());
    instance_id_ = SDL_JoystickInstanceID(joystick_);
}

VirtualPad::~VirtualPad() { detach(); }

void VirtualPad::set_button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualPad::set_axis(SDL_GameControllerAxis axis, int16_t value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
}

void VirtualPad::update() { SDL_JoystickUpdate(); }

void VirtualPad::detach() {
    // Makes a second call harmless: tests detach a pad themselves and the destructor does it
    // again.
    if (!joystick_) return;
    const int index = device_index_of(instance_id_);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
}

void init_sdl_for_input() {
    // The static's initializer runs once even with several threads calling; if it throws, the next
    // call tries again.
    static const bool ready = [] {
        // The last argument 0 keeps a value already set, so a test that needs a real video driver
        // can choose it before SetUp.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR | SDL_INIT_EVENTS) != 0) {
            throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
        }
        // Closes the controllers the library keeps open, so the leak check sees only real leaks.
        std::atexit(SDL_Quit);
        return true;
    }();
    (void)ready;
}

void InputTest::SetUp() {
    init_sdl_for_input();
    input_testing::reset_all();
    kiln::game_start_testing::reset();
    fake_devices() = {};
    devices_testing::set_device_source({fake_keys, fake_modifiers, fake_mouse});
    set_ui_services(&ui);
    // Pumping first moves waiting device events into the queue, so that the flush discards them
    // too and no earlier test's pads show up in this one.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void InputTest::TearDown() {
    input_testing::reset_all();
    kiln::game_start_testing::reset();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void InputTest::pump() {
    ::testing::internal::CaptureStdout();
    handle_events();
    ::testing::internal::GetCapturedStdout();
}

}  // namespace kilninput::testing
