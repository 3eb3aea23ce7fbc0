/*
 * Tests loading and saving of the controls file with real files, each test in a scratch folder of
 * its own. A typical test writes JSON text, loads it, and reads profiles, bindings and controller
 * entries back through the library's functions. The library's state is global, so a restart is
 * played by resetting it while the file stays on disk. The last test attaches virtual pads and
 * needs the commands xxhsum and jq; the one for a failed write does its saving in a child process.
 */
#include "kilninput/controls_file.hpp"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kiln/safe_file.hpp"
#include "kilninput/defaults.hpp"
#include "kilninput/devices.hpp"
#include "kilninput/input_testing.hpp"
#include "kilninput/players.hpp"
#include "kilninput/testing/fixtures.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/log_capture.hpp"

namespace kilninput {
namespace {

using platform::testing::file_text;
using platform::testing::LogCapture;
using platform::testing::ScratchFolder;
using platform::testing::write_file;
using testing::VirtualPad;

constexpr InputField key(int32_t id) { return {+InputType::Keyboard, id}; }
constexpr InputField button(int32_t id) { return {+InputType::ControllerDigital, id}; }

// A default list may be shorter than the two slots of a profile; a slot past its end counts as the
// empty binding.
InputField defaults_of(InputDevice device, GameInput input, size_t slot) {
    const DefaultMapping& list = get_default_mapping(device, input);
    return slot < list.size() ? list[slot] : InputField{};
}

// Compares both slots of every input, so a leftover in a slot the default list does not reach also
// fails.
bool holds_defaults(int profile, InputDevice device) {
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        const auto input = static_cast<GameInput>(i);
        for (uint32_t slot = 0; slot < 2; ++slot) {
            if (get_input_binding(profile, input, slot) != defaults_of(device, input, slot)) return false;
        }
    }
    return true;
}

// Tells a profile that was registered but never filled from one that got its defaults.
bool is_empty(int profile) {
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            if (get_input_binding(profile, static_cast<GameInput>(i), slot) != InputField{}) return false;
        }
    }
    return true;
}

// Output of a shell command and its exit status.
std::pair<std::string, int> run(const std::string& command) {
    // The deleter closes the pipe if an exception leaves the function. On the normal way release()
    // gives the pipe up first, because the status is wanted and a second pclose on the same pipe
    // would be undefined.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof(buffer), pipe.get())) out += buffer;
    // This is the wait status, not the plain exit code: 0 still means success, and -1 that the
    // pipe could not be opened or closed.
    const int status = pipe ? pclose(pipe.release()) : -1;
    return {out, status};
}

// gtest builds a new fixture for each test, so no controls file or backup carries over from one
// test to the next.
class ControlsFile : public testing::InputTest {
protected:
    std::filesystem::path file() const { return folder / "controls.json"; }
    bool load(std::string_view text) {
        write_file(file(), text);
        return load_controls(file());
    }
    // As at the next start of the program.
    void restart() {
        // The folder is left alone, so the profiles a test made can come back only from the file
        // it saved.
        input_testing::reset_all();
        set_ui_services(&ui);
    }
    int sp_keyboard() const { return get_sp_keyboard_profile_index(); }
    int sp_controller() const { return get_sp_controller_profile_index(); }

    ScratchFolder folder{"hm_controls"};
};

TEST_F(ControlsFile, WithoutFileOrBackupTheBuiltInProfilesGetTheDefaults) {
    // False reports that no file was read, yet the profiles are usable: both are filled and player
    // 0 has them assigned.
    EXPECT_FALSE(load_controls(file()));
    EXPECT_EQ(get_profile_name(sp_keyboard()), "Keyboard (SP)");
    EXPECT_EQ(get_profile_name(sp_controller()), "Controller (SP)");
    EXPECT_TRUE(holds_defaults(sp_keyboard(), InputDevice::Keyboard));
    EXPECT_TRUE(holds_defaults(sp_controller(), InputDevice::Controller));
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), sp_keyboard());
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), sp_controller());
}

TEST_F(ControlsFile, AFileWithOnlyAVersionLeavesTheBuiltInProfilesEmpty) {
    // The version selects the newer layout, and its missing "profiles" ends the load before a
    // binding is set. No defaults are given, unlike with no file at all.
    EXPECT_FALSE(load(R"({"version": 3})"));
    EXPECT_TRUE(is_empty(sp_keyboard()));
    EXPECT_TRUE(is_empty(sp_controller()));
}

TEST_F(ControlsFile, TheOlderLayoutFillsTheBuiltInProfiles) {
    // A takes slot 0 from the file; B is absent from the same object and takes its default,
    // scancode 225. The whole "controller" member is absent, so that profile gets all its
    // defaults.
    EXPECT_TRUE(load(R"({"keyboard": {"A": [{"input_type": 1, "input_id": 9}]}})"));
    EXPECT_EQ(get_input_binding(sp_keyboard(), GameInput::A, 0), key(9));
    EXPECT_EQ(get_input_binding(sp_keyboard(), GameInput::B, 0), key(225));
    EXPECT_TRUE(holds_defaults(sp_controller(), InputDevice::Controller));
}

TEST_F(ControlsFile, ProfileElements) {
    // The empty "controllers" array is needed: without it the load would return false after
    // reading the profiles.
    ASSERT_TRUE(load(R"({"version": 3, "controllers": [], "profiles": [
        {"key": "mouse", "name": "Mouse", "device": "Mouse", "custom": true, "mappings": {}},
        {"key": "nodevice", "name": "No device", "mappings": {}},
        {"key": "", "name": "No key", "device": "Keyboard"},
        {"key": "slots", "name": "Slots", "device": "Keyboard", "mappings": {
            "A": [],
            "B": [{"input_type": 1, "input_id": 5}],
            "Z": [{"input_type": 1, "input_id": 6}, {"input_type": 2, "input_id": 3}, {"input_type": 1, "input_id": 7}],
            "L": [{"input_type": 0, "input_id": 0}, {"input_type": 0, "input_id": 0}],
            "R": "not an array",
            "START": [{"input_type": 2.9, "input_id": true}]
        }},
        {"key": "keyboard_sp", "name": "Renamed", "device": "Controller", "mappings": {"A": []}}
    ]})"));
    const int mouse = find_input_profile("mouse");
    ASSERT_GE(mouse, 0);
    // "Mouse" is not a known kind and reads as Controller. The built-in controller profile is not
    // part of this list.
    EXPECT_EQ(get_profiles_for_device(InputDevice::Controller), std::vector<int>{mouse});
    EXPECT_EQ(find_input_profile("nodevice"), -1);
    EXPECT_EQ(find_input_profile(""), -1);
    EXPECT_TRUE(holds_defaults(mouse, InputDevice::Controller)) << "inputs missing from the mappings take defaults";

    const int slots = find_input_profile("slots");
    struct Case {
        const char* name;
        GameInput input;
        InputField slot0;
        InputField slot1;
    };
    // A missing input, or a value that is not an array, takes the defaults, while an array counts
    // as given even when empty. For START, 2.9 is cut to 2 and true becomes 1, which makes the
    // left mouse button.
    const Case cases[] = {
        {"an empty array binds nothing", GameInput::A, {}, {}},
        {"one binding sets slot 0 only", GameInput::B, key(5), {}},
        {"a third binding is never read", GameInput::Z, key(6), {2, 3}},
        {"two empty slots stay empty", GameInput::L, {}, {}},
        {"not an array: the defaults", GameInput::R, key(21), {}},
        {"a real is cut, true reads 1", GameInput::START, {2, 1}, {}},
        {"absent: the defaults", GameInput::C_UP, key(82), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_input_binding(slots, c.input, 0), c.slot0) << c.name;
        EXPECT_EQ(get_input_binding(slots, c.input, 1), c.slot1) << c.name;
    }
    // A key that exists keeps its own name and kind; its bindings come from the element.
    EXPECT_EQ(get_profile_name(sp_keyboard()), "Keyboard (SP)");
    // The empty array for A sets no slot, and a versioned load puts no defaults into the built-in
    // profiles beforehand, so nothing is bound.
    EXPECT_EQ(get_input_binding(sp_keyboard(), GameInput::A, 0), InputField{});
}

TEST_F(ControlsFile, ElementsOfTheWrongTypeAreSkippedOneLineEachAndTheRestLoads) {
    // Has to exist before the load to collect the lines it logs.
    LogCapture log;
    // Several numbers sit right at a limit: 4294967295 is the largest type that fits and
    // 4294967296 the first that does not; 2147483648 is one past the largest id.
    ASSERT_TRUE(load(R"({"version": 3, "profiles": [
        7,
        {"key": 5, "name": "Numeric key", "device": "Keyboard"},
        {"key": "badname", "name": [], "device": "Keyboard"},
        {"key": "baddevice", "name": "Bad device", "device": 1},
        {"key": "badcustom", "name": "Bad custom", "device": "Keyboard", "custom": "yes"},
        {"key": "good", "name": "Good", "device": "Keyboard", "mappings": {
            "A": ["not an object", {"input_type": 1, "input_id": 8}],
            "B": [{"input_type": 1}, {"input_type": "1", "input_id": 4}],
            "Z": [{"input_type": 4294967296, "input_id": 1}, {"input_type": 1, "input_id": 2147483648}],
            "L": [{"input_type": -1, "input_id": -2147483648}, {"input_type": 1e300, "input_id": 1}],
            "R": [{"input_type": 4294967295, "input_id": -2147483648.7}, {"input_type": true, "input_id": 1}]
        }}
    ], "controllers": [
        {"guid": {"serial": "", "vendor": 1, "product": 2, "version": 3}, "profile": "good"},
        {"guid": {"serial": "", "vendor": 1, "product": 2, "version": 3, "crc16": "4"}, "profile": "good"},
        {"guid": {"serial": 0, "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "good"},
        {"guid": {"serial": "", "vendor": 4294967296, "product": 2, "version": 3, "crc16": 4}, "profile": "good"},
        {"guid": {"serial": "", "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "nowhere"},
        {"guid": {"serial": "x", "vendor": 9, "product": 2, "version": 3, "crc16": 4}, "profile": "good"}
    ]})"));
    // One member of the wrong type drops the whole profile, before anything is added under its
    // key.
    for (const char* skipped : {"badname", "baddevice", "badcustom"}) EXPECT_EQ(find_input_profile(skipped), -1);
    const int good = find_input_profile("good");
    ASSERT_GE(good, 0);
    struct Case {
        const char* name;
        GameInput input;
        uint32_t slot;
        InputField bound;
    };
    // Refused bindings read as empty and not as defaults, because their input did have an array.
    // The real -2147483648.7 passes since it is cut to -2147483648 before the range check, and the
    // type 4294967295 is stored although no InputType has that value.
    const Case cases[] = {
        {"a binding that is not an object", GameInput::A, 0, {}},
        {"the good binding beside it", GameInput::A, 1, key(8)},
        {"missing input_id", GameInput::B, 0, {}},
        {"a text type", GameInput::B, 1, {}},
        {"type past 32 bits", GameInput::Z, 0, {}},
        {"id past 32 bits", GameInput::Z, 1, {}},
        {"negative type", GameInput::L, 0, {}},
        {"huge real", GameInput::L, 1, {}},
        {"the largest type and a real cut to the smallest id", GameInput::R, 0, {4294967295u, INT32_MIN}},
        {"a boolean type", GameInput::R, 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(get_input_binding(good, c.input, c.slot), c.bound) << c.name;

    const auto entries = get_controller_entries();
    // Of the six entries only the last has both a complete identity and a profile that exists.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].guid.serial, "x");
    EXPECT_EQ(entries[0].profile, good);
    // Four profiles, nine bindings and four controllers were skipped; the unknown profile silently.
    EXPECT_EQ(log.messages(platform::log::Channel::Input).size(), 4u + 9u + 4u);
}

TEST_F(ControlsFile, AnUnreadableFileFallsBackToItsBackup) {
    // The main file written next ends in the middle of an object, so its parse fails and this text
    // is read in its place.
    write_file(kiln::backup_file_path(file()), R"({"keyboard": {"A": [{"input_type": 1, "input_id": 30}]}})");
    EXPECT_TRUE(load("{\"truncated\": "));
    EXPECT_EQ(get_input_binding(sp_keyboard(), GameInput::A, 0), key(30));
}

TEST_F(ControlsFile, TextAfterTheFirstValueIsIgnored) {
    // Parsing stops at the brace that closes the first value, so the broken text after it neither
    // fails the load nor sends it to the backup.
    EXPECT_TRUE(load(R"({"keyboard": {"A": [{"input_type": 1, "input_id": 31}]}} trailing garbage {)"));
    EXPECT_EQ(get_input_binding(sp_keyboard(), GameInput::A, 0), key(31));
}

TEST_F(ControlsFile, SavingAndLoadingAgainReproducesProfilesAndControllers) {
    // With no file yet, this registers the built-in profiles and gives them their defaults.
    load_controls(file());
    const int custom = add_input_profile("mine", "Mine", InputDevice::Keyboard, true);
    set_input_binding(custom, GameInput::A, 0, key(4));
    set_input_binding(custom, GameInput::TAB_RIGHT_MENU, 1, {2, kMouseWheelDown});
    // Axis 0 in its negative direction: axis + 1 is 1, negated to -1. It also sends a negative id
    // through the file.
    set_input_binding(custom, GameInput::X_AXIS_NEG, 1, {4, -1});
    // A cleared input must stay cleared. Its slots are saved as {0, 0}; if the input were left out
    // of the file, loading would bind the defaults again.
    set_input_binding(sp_controller(), GameInput::C_UP, 0, {});
    set_input_binding(sp_controller(), GameInput::C_UP, 1, {});
    const int pad =
        add_input_profile("SERIAL_s_VID_1_PID_2_VERSION_3_CRC16_4", "Controller", InputDevice::Controller, false);
    set_controller_profile({hash_controller_identity(1, 2, 3, 4), "s", 1, 2, 3, 4}, pad);
    // This controller is tied to a keyboard profile: entries are saved by profile key, whatever
    // the profile's kind.
    set_controller_profile({hash_controller_identity(5, 6, 7, 8), "", 5, 6, 7, 8}, custom);
    const auto profiles = get_profiles_snapshot();
    const auto controllers = get_controller_entries();
    ASSERT_TRUE(save_controls(file()));

    restart();
    EXPECT_TRUE(load_controls(file()));
    const auto loaded = get_profiles_snapshot();
    ASSERT_EQ(loaded.size(), profiles.size());
    // Positions can be compared because loading registers the built-in profiles first and adds the
    // others in file order.
    for (size_t i = 0; i < profiles.size(); ++i) {
        EXPECT_EQ(loaded[i].key, profiles[i].key);
        EXPECT_EQ(loaded[i].name, profiles[i].name);
        EXPECT_EQ(loaded[i].device, profiles[i].device);
        EXPECT_EQ(loaded[i].custom, profiles[i].custom);
        EXPECT_EQ(loaded[i].mappings, profiles[i].mappings) << profiles[i].key;
    }
    const auto reloaded = get_controller_entries();
    ASSERT_EQ(reloaded.size(), controllers.size());
    for (size_t i = 0; i < controllers.size(); ++i) {
        // The file holds no hash, so equality shows that loading worked it out again from the four
        // numbers.
        EXPECT_EQ(reloaded[i].guid.hash, controllers[i].guid.hash);
        EXPECT_EQ(reloaded[i].guid.serial, controllers[i].guid.serial);
        EXPECT_EQ(reloaded[i].profile, controllers[i].profile);
    }
    EXPECT_EQ(get_profiles_for_device(InputDevice::Keyboard), std::vector<int>{custom});
}

TEST_F(ControlsFile, AFailedWriteKeepsTheOldFile) {
    load_controls(file());
    ASSERT_TRUE(save_controls(file()));
    const auto before = file_text(file());
    // A child does this so that giving up root does not affect the later tests. It ends through
    // std::exit, which does not destroy the fixture, so the scratch folder is still there for the
    // checks below.
    const auto result = platform::testing::run_in_child([&] {
        platform::testing::give_up_root();
        // Without write permission on a folder, no entry in it can be created, removed or renamed.
        chmod(folder.path().c_str(), 0500);
        // Exit code 0 stands for the wanted outcome, a save that reports failure.
        std::exit(save_controls(file()) ? 1 : 0);
    });
    // The child's chmod acts on the folder itself and outlives the child; the folder must be
    // writable again before its contents can be removed.
    chmod(folder.path().c_str(), 0700);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(file_text(file()), before);
}

TEST_F(ControlsFile, DeviceKeysWriteTheNumbersInDecimalAndAMissingSerialAsNothing) {
    // 0x045E is 1118, 0x02EA is 746, 0x0408 is 1032 and 0xBEEF is 48879. The leading 0 is the
    // hash, which does not enter the key.
    EXPECT_EQ(make_device_key({0, "", 0x045E, 0x02EA, 0x0408, 0xBEEF}),
              "SERIAL__VID_1118_PID_746_VERSION_1032_CRC16_48879");
    EXPECT_EQ(make_device_key({0, "A1", 1, 2, 3, 4}), "SERIAL_A1_VID_1_PID_2_VERSION_3_CRC16_4");
}

TEST_F(ControlsFile, APadPluggedInMultiplayerIsBackWithItsProfileAfterARestart) {
    load_controls(file());
    std::string key;
    {
        VirtualPad pad;  // vendor 0x045E
        pump();
        SDL_GameController* controller = get_controller_by_instance(pad.instance_id());
        const ControllerGuid guid = get_controller_guid(controller);
        key = make_device_key(guid);
        // rfind at position 0 tests for a prefix. The serial is empty, hence the double
        // underscore; version and crc16 are left open.
        EXPECT_EQ(key.rfind("SERIAL__VID_1118_PID_746_", 0), 0u) << key;
        const int profile = get_controller_profile_index(controller);
        // The pad has a profile of its own under its device key, although the test added none.
        EXPECT_EQ(find_input_profile(key), profile);
        EXPECT_EQ(get_profile_name(profile), "Controller");
        EXPECT_TRUE(holds_defaults(profile, InputDevice::Controller));

        // The identity hash is XXH3-64 of the four numbers as little-endian u32.
        const uint32_t words[4] = {guid.vendor, guid.product, guid.version, guid.crc16};
        // The array's bytes go out in the machine's own order, so the comparison relies on a
        // little-endian machine.
        write_file(folder / "identity.bin",
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(words), sizeof(words)));
        const auto [digest, status] = run("xxhsum -H3 '" + (folder / "identity.bin").string() + "'");
        ASSERT_EQ(status, 0);
        // Sixteen hex digits, padded with leading zeros, and the terminator.
        char expected[17];
        std::snprintf(expected, sizeof(expected), "%016llx", static_cast<unsigned long long>(guid.hash));
        EXPECT_NE(digest.find(expected), std::string::npos) << digest;

        // This is the binding looked for after the restart. The block then ends the first pad's
        // life, so the second one is a new device with the same identity.
        set_input_binding(profile, GameInput::B, 1, button(SDL_CONTROLLER_BUTTON_Y));
        ASSERT_TRUE(save_controls(file()));
    }
    // Checks the layout with a parser other than the program's own: 24 inputs per profile, two
    // slots each, both fields present. With -e, jq exits with a nonzero status when the result is
    // false.
    const auto [out, status] =
        run("jq -e '.version == 3 and (.profiles | all(.mappings | length == 24 and "
            "all(.[]; length == 2 and all(.[]; has(\"input_type\") and has(\"input_id\")))))'"
            " '" +
            file().string() + "'");
    EXPECT_EQ(status, 0) << out;

    restart();
    load_controls(file());
    pump();
    // Attached only after the load, so the saved profile already exists under the pad's key when
    // the pad is handled.
    VirtualPad again;
    pump();
    const int profile = get_controller_profile_index(get_controller_by_instance(again.instance_id()));
    EXPECT_EQ(profile, find_input_profile(key));
    EXPECT_GE(profile, 0);
    EXPECT_EQ(get_input_binding(profile, GameInput::B, 1), button(SDL_CONTROLLER_BUTTON_Y));
}

}  // namespace
}  // namespace kilninput
