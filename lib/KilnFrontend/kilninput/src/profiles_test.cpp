/*
 * Checks the profile registry through its public functions: registration by key, slot edits and
 * resets, the per-player table and the entries for controller models. The registry is empty when a
 * test begins, so the first profile added has index 0 and a test that needs the built-in ones
 * registers them itself. Most edits are read back through get_input_binding, which gives an empty
 * field for anything outside the registry or the two slots. The tests of per-player keyboards also
 * run an assignment round, because a reset depends on the current player count.
 */
#include "kilninput/profiles.hpp"

#include <climits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kilninput/defaults.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/events.hpp"
#include "kilninput/players.hpp"
#include "kilninput/testing/fixtures.hpp"

namespace kilninput {
namespace {

using testing::VirtualPad;

constexpr InputField key(int32_t id) { return {+InputType::Keyboard, id}; }
constexpr InputField button(int32_t id) { return {+InputType::ControllerDigital, id}; }

// Adds nothing to the base fixture, unlike a setup that registers the built-in profiles; the exact
// counts and indexes below rely on that.
class Profiles : public testing::InputTest {};

TEST_F(Profiles, AnExistingKeyReturnsTheOldProfileUnchanged) {
    const int index = add_input_profile("mine", "Mine", InputDevice::Keyboard, true);
    set_input_binding(index, GameInput::A, 0, key(4));
    // Name, device and custom flag all differ from the first call, so overwriting any of them
    // would show in the checks that follow.
    EXPECT_EQ(add_input_profile("mine", "Other", InputDevice::Controller, false), index);
    EXPECT_EQ(get_profile_name(index), "Mine");
    EXPECT_EQ(get_input_binding(index, GameInput::A, 0), key(4));
    EXPECT_EQ(get_profiles_for_device(InputDevice::Keyboard), std::vector<int>{index});
    EXPECT_EQ(get_profiles_for_device(InputDevice::Controller), std::vector<int>{});
    EXPECT_EQ(find_input_profile("nobody"), -1);
}

TEST_F(Profiles, OnlyCustomProfilesAreListedForTheirKind) {
    register_builtin_profiles();
    get_keyboard_mp_profile(0);
    const int custom_pad = add_input_profile("pad", "Pad", InputDevice::Controller, true);
    const int custom_keys = add_input_profile("keys", "Keys", InputDevice::Keyboard, true);
    // Stored like any other profile, but its device has no list, so it must appear in none of the
    // three results.
    add_input_profile("odd", "Odd", InputDevice::None, true);
    EXPECT_EQ(get_profiles_for_device(InputDevice::Controller), std::vector<int>{custom_pad});
    EXPECT_EQ(get_profiles_for_device(InputDevice::Keyboard), std::vector<int>{custom_keys});
    EXPECT_EQ(get_profiles_for_device(InputDevice::None), std::vector<int>{});
}

TEST_F(Profiles, APlayersKeyboardProfileIsCreatedOnceAndEmpty) {
    const int index = get_keyboard_mp_profile(0);
    EXPECT_EQ(find_input_profile("keyboard_mp_player_0"), index);
    EXPECT_EQ(get_profile_name(index), "Keyboard (Player 1)");
    EXPECT_EQ(get_input_binding(index, GameInput::A, 0), InputField{});
    EXPECT_EQ(get_keyboard_mp_profile(0), index);
    // Asks for player 11 directly: profiles of lower players are not needed first, and the name
    // counts from 1.
    EXPECT_EQ(get_profile_name(get_keyboard_mp_profile(11)), "Keyboard (Player 12)");
}

// Resets the same profile twice with different player counts. With two players it belongs to
// player 1 and is emptied; with one player its key is no longer looked at and it gets the keyboard
// defaults.
TEST_F(Profiles, APlayersOwnKeyboardProfileHasNoDefaultsWhileThePlayerIsThere) {
    register_builtin_profiles();
    start_player_assignment();
    assign_keyboard_player();
    assign_keyboard_player();
    finish_player_assignment();
    const int own = get_keyboard_mp_profile(1);
    const int shared = get_sp_keyboard_profile_index();
    // A value that is neither empty nor the default, so the reset below must really have written
    // the slot.
    set_input_binding(own, GameInput::A, 0, key(9));
    reset_profile_bindings(own, InputDevice::Keyboard);
    // The shared single-player profile is no player's own, so it takes the default for A even with
    // two keyboard players present.
    reset_profile_bindings(shared, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(own, GameInput::A, 0), InputField{});
    EXPECT_EQ(get_input_binding(shared, GameInput::A, 0), key(44));

    start_player_assignment();
    assign_keyboard_player();
    finish_player_assignment();
    reset_profile_bindings(own, InputDevice::Keyboard);
    // Only player 0 is checked now, so the profile of player 1 is treated like any other.
    EXPECT_EQ(get_input_binding(own, GameInput::A, 0), key(44));
    // As a controller profile it takes the controller defaults.
    reset_profile_bindings(get_keyboard_mp_profile(0), InputDevice::Controller);
    EXPECT_EQ(get_input_binding(get_keyboard_mp_profile(0), GameInput::A, 0), button(0));
}

TEST_F(Profiles, SlotOperationsOutsideTheProfileOrTheSlotsChangeNothing) {
    const int index = add_input_profile("p", "P", InputDevice::Controller, false);
    // Slot 2 is the first invalid one and yields the shared empty field. The writes below must not
    // reach that object, or every later miss would return key 4.
    const InputField& shared_empty = get_input_binding(index, GameInput::B, 2);
    EXPECT_EQ(shared_empty, InputField{});
    set_input_binding(index, GameInput::B, 2, key(4));
    // The largest value checks that the slot is compared unsigned and does not wrap to a valid
    // one.
    set_input_binding(index, GameInput::B, UINT32_MAX, key(4));
    EXPECT_EQ(get_input_binding(index, GameInput::B, 2), InputField{});
    EXPECT_EQ(get_input_binding(index, GameInput::B, 0), InputField{});
    EXPECT_EQ(get_input_binding(index, GameInput::B, 1), InputField{});

    // A scan for a player without a profile of the kind addresses profile -1.
    for (const int outside : {-1, index + 1, INT_MIN, INT_MAX}) {
        // The four indexes cover -1, the first position past the single profile, and both ends of
        // int, where a careless cast or addition would go wrong.
        set_input_binding(outside, GameInput::B, 0, key(4));
        clear_input_bindings(outside, GameInput::B);
        reset_input_bindings(outside, InputDevice::Controller, GameInput::B);
        // Worth its own call, because with a keyboard the reset compares the index with key
        // lookups that also give -1 when they miss.
        reset_profile_bindings(outside, InputDevice::Keyboard);
        EXPECT_EQ(get_input_binding(outside, GameInput::B, 0), InputField{}) << outside;
        EXPECT_EQ(get_profile_name(outside), "") << outside;
    }
    // None of the calls may have created a profile on the way.
    EXPECT_EQ(get_profile_count(), 1);
}

TEST_F(Profiles, AnInputPastTheLastThrowsBeforeAnythingChanges) {
    const int index = add_input_profile("p", "P", InputDevice::Controller, false);
    // The cast makes a value with no matching input; each function has to reject it before using
    // it as an array index.
    const auto past = static_cast<GameInput>(24);
    EXPECT_THROW(get_input_binding(index, past, 0), std::out_of_range);
    EXPECT_THROW(set_input_binding(index, past, 0, key(4)), std::out_of_range);
    EXPECT_THROW(clear_input_bindings(index, past), std::out_of_range);
    // Written out by hand because EXPECT_THROW checks the type of the exception but not its text.
    try {
        reset_input_bindings(index, InputDevice::Controller, past);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid array<T, N> subscript");
    }
    // Even for a profile outside the registry, the input is checked first.
    EXPECT_THROW(get_input_binding(-1, past, 0), std::out_of_range);
}

TEST_F(Profiles, ResetOfAnInputWithOneDefaultEmptiesItsSecondSlot) {
    const int index = add_input_profile("p", "P", InputDevice::Controller, false);
    // Fills the second slot first, since a reset that wrote only the one existing default would
    // leave this key behind.
    set_input_binding(index, GameInput::A, 1, key(4));
    reset_input_bindings(index, InputDevice::Controller, GameInput::A);
    EXPECT_EQ(get_input_binding(index, GameInput::A, 0), button(0));
    EXPECT_EQ(get_input_binding(index, GameInput::A, 1), InputField{});
    // No device means no defaults, so the same reset now empties the first slot too.
    reset_input_bindings(index, InputDevice::None, GameInput::A);
    EXPECT_EQ(get_input_binding(index, GameInput::A, 0), InputField{});
}

TEST_F(Profiles, ReferencesStayValidWhileProfilesAreAdded) {
    const int first = add_input_profile("first", "First", InputDevice::Keyboard, false);
    const std::string& name = get_profile_name(first);
    const InputField& binding = get_input_binding(first, GameInput::A, 0);
    // Enough additions to force a vector to reallocate many times, which would leave both
    // references dangling. The repeated name "P" is fine, as only keys must differ.
    for (int i = 0; i < 1000; ++i) add_input_profile("p" + std::to_string(i), "P", InputDevice::Keyboard, false);
    set_input_binding(first, GameInput::A, 0, key(7));
    EXPECT_EQ(name, "First");
    // The new value shows through the old reference, so it refers to the stored field and is not a
    // copy.
    EXPECT_EQ(binding, key(7));
}

TEST_F(Profiles, PlayerProfilesOnlyForKnownKindsAndPlayers) {
    register_builtin_profiles();
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), get_sp_controller_profile_index());
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), get_sp_keyboard_profile_index());
    // Players never assigned read nothing: not "keyboard_sp" by accident.
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Keyboard), -1);
    // 127 is the last player of the table and 128, used below, the first one past it.
    EXPECT_EQ(get_player_profile_index(127, InputDevice::Controller), -1);
    // These three writes have a bad device or a bad player and must leave the table alone.
    set_player_profile_index(3, 1, InputDevice::None);
    set_player_profile_index(128, 1, InputDevice::Keyboard);
    set_player_profile_index(-1, 1, InputDevice::Keyboard);
    EXPECT_EQ(get_player_profile_index(3, InputDevice::None), -1);
    EXPECT_EQ(get_player_profile_index(128, InputDevice::Keyboard), -1);
    // Index 1 is the built-in controller profile, yet it is accepted for the keyboard: the setter
    // checks the player and the device, not whether the profile suits them.
    set_player_profile_index(3, 1, InputDevice::Keyboard);
    EXPECT_EQ(get_player_profile_index(3, InputDevice::Keyboard), 1);
}

TEST_F(Profiles, PadsOfOneModelShareOneEntryWhateverTheirSerial) {
    ControllerGuid first{hash_controller_identity(1118, 746, 1, 2), "AAA", 1118, 746, 1, 2};
    // The copy keeps the hash, which is built from vendor, product, version and crc only, so a
    // different serial does not make it another controller.
    ControllerGuid second = first;
    second.serial = "BBB";
    EXPECT_EQ(set_controller_profile(first, 4), 0);
    // The second call finds the entry at position 0 and changes its profile from 4 to 5, while the
    // stored serial remains "AAA".
    EXPECT_EQ(set_controller_profile(second, 5), 0);
    const auto entries = get_controller_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].profile, 5);
    EXPECT_EQ(entries[0].guid.serial, "AAA");
    EXPECT_EQ(find_controller_entry(second), 0);
}

// Covers both ways to get -1: no controller at all, where the hash is 0, and a connected pad for
// which no profile was ever set.
TEST_F(Profiles, AControllerWithoutAnEntryHasNoProfile) {
    EXPECT_EQ(get_controller_profile_index(nullptr), -1);
    EXPECT_EQ(get_controller_guid(nullptr).hash, 0u);
    set_single_player_mode(true);
    VirtualPad pad;
    pump();
    EXPECT_EQ(get_controller_profile_index(get_controller_by_instance(pad.instance_id())), -1);
}

}  // namespace
}  // namespace kilninput
