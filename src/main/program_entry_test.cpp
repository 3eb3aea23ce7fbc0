// Start-up's pieces: the version, the default bindings, the theme, the start record's slots and flags,
// and the game entry.
#include "program_entry.hpp"

#include <gtest/gtest.h>

#include "audio_output.hpp"
#include "boot/boot.hpp"
#include "core/app_identity.hpp"
#include "core/theme.hpp"
#include "core/ui_runtime.hpp"
#include "gfx_callbacks.hpp"
#include "host_statics.hpp"
#include "input_callbacks.hpp"
#include "kilninput/defaults.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/pad.hpp"

namespace {

using namespace hmcf;

// Most of these checks compare program start-up's tables and records with literal values, so an
// accidental change to a binding, callback or flag fails by name. No window is opened and the
// runtime is not started: the setters write to the input library's and the UI's shared state,
// which is read back, while the start record and the game entry are plain data. Because that state
// outlives a test, the theme test applies its change twice and so ends with the colours it found.
TEST(ProgramEntry, TheProgramVersionParses) {
    kiln::Version version{-1, -1, -1, ""};
    ASSERT_TRUE(kiln::Version::from_string(kProgramVersion, version));
    EXPECT_EQ(version.major, 0);
    EXPECT_EQ(version.minor, 1);
    EXPECT_EQ(version.patch, 11);
    EXPECT_EQ(version.suffix, "");
}

TEST(ProgramEntry, DefaultBindingsOfZAndR) {
    using kilninput::GameInput;
    using kilninput::InputDevice;
    using kilninput::InputField;
    // Has to come before the lookups, which read the library's stored defaults and not a value
    // returned from here.
    set_default_bindings();
    // Fields are written as {type, id} in plain numbers, so renumbering the input types fails here
    // too: 4 is ControllerAnalog, 1 Keyboard and 2 Mouse. The id of an axis is the axis plus one,
    // so axis 5 becomes 6.
    EXPECT_EQ(kilninput::get_default_mapping(InputDevice::Controller, GameInput::Z), (std::vector<InputField>{{4, 6}}));
    EXPECT_EQ(kilninput::get_default_mapping(InputDevice::Controller, GameInput::R), (std::vector<InputField>{{4, 5}}));
    // Both fields belong to the keyboard device, as mouse buttons are bound there, and their order
    // counts in the comparison.
    EXPECT_EQ(kilninput::get_default_mapping(InputDevice::Keyboard, GameInput::Z),
              (std::vector<InputField>{{1, 20}, {2, 1}}));
    EXPECT_EQ(kilninput::get_default_mapping(InputDevice::Keyboard, GameInput::R),
              (std::vector<InputField>{{1, 21}, {2, 3}}));
}

TEST(ProgramEntry, ThemeTweakSwapsGreenAndBlueExceptTheShadow) {
    using kilnui::ThemeColor;
    // BGShadow is not in the swap list although BGShadow2 is, which makes it the control value
    // that must not move.
    const kilnui::Color shadow = kilnui::get_theme_color(ThemeColor::BGShadow);
    const kilnui::Color primary = kilnui::get_theme_color(ThemeColor::Primary);
    // AA80 is the list's last entry, so its swap shows that the loop ran to the end.
    const kilnui::Color last = kilnui::get_theme_color(ThemeColor::AA80);
    tweak_theme_colors();
    EXPECT_EQ(kilnui::get_theme_color(ThemeColor::BGShadow), shadow);
    EXPECT_EQ(kilnui::get_theme_color(ThemeColor::Primary),
              (kilnui::Color{primary.r, primary.b, primary.g, primary.a}));
    EXPECT_EQ(kilnui::get_theme_color(ThemeColor::AA80), (kilnui::Color{last.r, last.b, last.g, last.a}));
    // Swapping twice gives the original back: (10, 20, 30) becomes (10, 30, 20) and then (10, 20,
    // 30) again.
    tweak_theme_colors();
    EXPECT_EQ(kilnui::get_theme_color(ThemeColor::Primary), primary);
}

TEST(ProgramEntry, TheStartRecordCarriesEveryHostCallbackAndTheRetryFlags) {
    char arg0[] = "harrowmark";
    // Ends with a null pointer, as the argument vector of main does. The record keeps this very
    // pointer, which the comparison below checks by address.
    char* argv[] = {arg0, nullptr};
    const kiln::Version version{0, 1, 11, ""};
    const kiln::StartConfiguration config = make_start_configuration(1, argv, version);
    EXPECT_EQ(config.argc, 1);
    EXPECT_EQ(config.argv, argv);
    EXPECT_EQ(config.project_version.patch, 11);
    // The window handle starts empty; the record carries the `create_window` callback alongside
    // it.
    EXPECT_TRUE(config.window.empty());
    EXPECT_EQ(config.rsp.get_rsp_microcode, &get_rsp_microcode);
    EXPECT_EQ(config.renderer.create_render_context, &create_render_context);
    // A null slot is part of the expected record, as is `gfx_init_callback` further down; filling
    // either one has to be a deliberate change.
    EXPECT_EQ(config.renderer.get_graphics_api_name, nullptr);
    EXPECT_EQ(config.audio.queue_samples, &queue_samples);
    EXPECT_EQ(config.audio.get_frames_remaining, &get_frames_remaining);
    EXPECT_EQ(config.audio.set_frequency, &set_frequency);
    EXPECT_EQ(config.input.poll_input, &kilninput::poll_input);
    EXPECT_EQ(config.input.get_input, &get_input_timed);
    EXPECT_EQ(config.input.set_rumble, &kilninput::set_rumble);
    EXPECT_EQ(config.input.get_connected_device_info, &get_connected_device_info);
    EXPECT_EQ(config.gfx.create_gfx, &create_gfx);
    EXPECT_EQ(config.gfx.create_window, &create_window);
    EXPECT_EQ(config.gfx.update_gfx, &update_gfx);
    EXPECT_EQ(config.events.vi_callback, &kilninput::update_rumble);
    EXPECT_EQ(config.events.gfx_init_callback, nullptr);
    EXPECT_EQ(config.error.show_error_message, &kilnui::show_error_message);
    EXPECT_EQ(config.threads.get_game_thread_name, &get_game_thread_name);
    // Both arrays follow the same order, timer, SP, SI, AI, VI, PI, DP, so "flag 3" in a failure
    // message means `retry_ai`.
    const bool flags[] = {config.retry_timer, config.retry_sp, config.retry_si, config.retry_ai,
                          config.retry_vi,    config.retry_pi, config.retry_dp};
    const bool expected[] = {true, true, true, false, false, false, true};
    for (int i = 0; i < 7; i++) EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
}

TEST(ProgramEntry, OneGameEntryWhoseSignExtendedEntryPointIsTheGamesBoot) {
    // Stops the test on any other count, since `front()` on an empty list would be undefined.
    ASSERT_EQ(game_entries().size(), 1u);
    const kiln::GameEntry& entry = game_entries().front();
    EXPECT_EQ(entry.display_name, "Harrowmark: Cinder Front");
    EXPECT_EQ(entry.internal_name, "HarrowmarkCF");
    EXPECT_EQ(entry.game_id, "hmcf.n64.us.1.0");
    EXPECT_EQ(entry.mod_game_id, "hmcf");
    EXPECT_EQ(entry.save_type, 5u);
    // The 32-bit address 0x80071000 has its top bit set, so sign extension fills the upper half
    // with ones. A zero-extended 0x0000000080071000 would not match.
    EXPECT_EQ(entry.entry_address, 0xFFFFFFFF80071000ull);
    EXPECT_EQ(entry.entry_func, &game::game_entry);
    EXPECT_EQ(entry.thread_start_callback, nullptr);
    // The window title is a separate string from the entry's display name and carries one word
    // more.
    EXPECT_EQ(window_title, "Harrowmark: Cinder Front Unbound");
}

}  // namespace
