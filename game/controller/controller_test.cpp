/*
 * Runs the controller routines against a simulated game memory and compares the words they leave
 * there, the calls they make and the motor changes they report. A test describes the ports, pads
 * and paks as plain data, calls the start-up routine or plants records itself, and then calls the
 * routine in question. The thread's endless loop is driven by a scripted number of ticks and left
 * by an exception. A second fixture swaps the recorded motor calls for the runtime's own, so that
 * rumble is judged by what reaches the host.
 */
#include "controller/controller.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "quasar/audio_input.hpp"
#include "testing/game_world.hpp"
#include "testing/stand_in_pak.hpp"

namespace game {
namespace {

using testing::GameWorld;
using testing::StandInPak;
using Accessory = StandInPak::Accessory;

// Leaves the controller thread's endless loop once the scripted ticks are used up.
struct NoMoreTicks {};

// One port's entry in the table at kContStatus, with the same field order; plant_status writes it
// field by field, so the host's layout and byte order do not matter.
struct PortStatus {
    uint16_t type;
    uint8_t status;
    uint8_t error;
};
constexpr PortStatus kStandard{0x0005, 0, 0};
// The status says that something is plugged into the controller, while StandInPak's accessory says
// what it is. The two are set separately, which lets a test report a pak as inserted when the slot
// is empty.
constexpr PortStatus kStandardWithPak{0x0005, 1, 0};
constexpr PortStatus kAbsent{0, 0, 0x08};
// The names give mask values, not bit positions: 0x0001 and 0x0004 are the two halves of
// kStandard's 0x0005, and a port needs both to count as a standard controller.
constexpr PortStatus kTypeBit1Only{0x0001, 0, 0};
constexpr PortStatus kTypeBit4Only{0x0004, 0, 0};

// Every OS routine the controller code calls is recorded; the status records and pads come from
// the test, and the pak routines from the in-memory pak.
struct ControllerWorld : GameWorld {
    // The pak can take fakes here because fakes belongs to the base class, which is built before
    // any member.
    ControllerWorld() : pak(fakes) {
        // These nine get no scripted behaviour. In particular a recorded send puts nothing into a
        // queue; what a receive yields is decided by the recv fake alone.
        for (auto [vram, name] : {std::pair{0x80103830u, "create_queue"},
                                  {0x80103860u, "create_thread"},
                                  {0x80110560u, "start_thread"},
                                  {0x8010F820u, "set_event"},
                                  {0x8010F6D0u, "send"},
                                  {0x801030B0u, "start_query"},
                                  {0x80103190u, "start_read"},
                                  {0x80107F10u, "motor_stop"},
                                  {0x80108078u, "motor_start"}}) {
            fake(vram, name);
        }
        fake(0x801059D0, "get_time").returns_u64(0);
        // The address is kept so that a test can change the motor's answer after construction, as
        // the pak test does with a result of 1.
        motor_init = &fake(0x80108360, "motor_init").returns(0);
        fake(0x8010D880, "recv").does([this](uint8_t*, RegisterContext* c) {
            const uint32_t queue = kiln::arg_u32(c, 0);
            // Only receives on the tick queue use up ticks. A blocking receive on another queue
            // succeeds at once, so waits for the serial interface or the token cannot hang a test.
            if (queue == kControllerTickQueue) {
                // The check comes before the decrement: with one tick scripted, the first receive
                // passes, the loop body runs to its end, and the second receive throws.
                if (ticks_left == 0) throw NoMoreTicks{};
                --ticks_left;
            }
            // Non-blocking drains find the queue empty.
            kiln::ret_s32(c, kiln::arg_u32(c, 2) == 0 ? -1 : 0);
        });
        // The port bits go to the address in the second argument, but the status records go to
        // kContStatus whatever address the caller passes for them.
        fake(0x801033F0, "cont_init").does([this](uint8_t* r, RegisterContext* c) {
            kiln::write8(r, kiln::arg_u32(c, 1), bit_pattern);
            plant_status(r);
        });
        // The records are planted again at each query, so a test that reassigns ports after
        // start-up changes what the next query reports.
        fake(0x80103134, "get_query").does([this](uint8_t* r, RegisterContext*) { plant_status(r); });
        // Fills bytes 0 to 3 of the four records and leaves the other two bytes of each as they
        // were. The casts keep the bit pattern of a negative stick value: -10 is stored as 0xF6.
        fake(0x80103254, "get_read").does([this](uint8_t* r, RegisterContext*) {
            for (uint32_t p = 0; p < 4; ++p) {
                const uint32_t rec = kPadRecords + kPadRecordSize * p;
                kiln::write16(r, rec, pads[p].buttons);
                kiln::write8(r, rec + 2, static_cast<uint8_t>(pads[p].x));
                kiln::write8(r, rec + 3, static_cast<uint8_t>(pads[p].y));
            }
        });
    }

    // Port 2, for example, gets its type at 0x80216DF8, its status at 0x80216DFA and its error at
    // 0x80216DFB. All four ports are rewritten, so nothing of an earlier set-up remains.
    void plant_status(uint8_t* r) const {
        for (uint32_t p = 0; p < 4; ++p) {
            kiln::write16(r, kContStatus + 4 * p, ports[p].type);
            kiln::write8(r, kContStatus + 4 * p + 2, ports[p].status);
            kiln::write8(r, kContStatus + 4 * p + 3, ports[p].error);
        }
    }
    // Runs the controller thread for that many ticks.
    void run_ticks(int count) {
        // Each run enters the thread from its start again, so what one run passes to the next is
        // what lies in game memory and in this fixture.
        ticks_left = count;
        EXPECT_THROW(call(controller_thread), NoMoreTicks);
    }
    // Read as signed because the port tables mark "none" with -1, stored as 0xFFFFFFFF.
    int32_t word(uint32_t table, uint32_t i) const { return static_cast<int32_t>(u32(table + 4 * i)); }
    std::array<int32_t, 4> words(uint32_t table) const {
        return {word(table, 0), word(table, 1), word(table, 2), word(table, 3)};
    }

    struct Pad {
        uint16_t buttons;
        int8_t x, y;
    };
    StandInPak pak;
    // A test plugs in just the ports it names; the rest stay absent.
    std::array<PortStatus, 4> ports{kAbsent, kAbsent, kAbsent, kAbsent};
    std::array<Pad, 4> pads{};
    // One bit per port, with port 0 lowest. All four are let through by default, so that the
    // status records decide which ports count.
    uint8_t bit_pattern = 0x0F;
    // Zero outside run_ticks, so a routine that received from the tick queue when called directly
    // would throw instead of waiting.
    int ticks_left = 0;
    kiln::testing::FakeFunction* motor_init;
};

// A port becomes a player when its bit is in the pattern and its type has both mask bits. In the
// 0x02 row ports 0 and 1 both report standard controllers, but only bit 1 is set, so port 1 goes
// to player 0.
TEST(Controllers, PlayersAreNumberedInPortOrderOverStandardControllersOnly) {
    struct Row {
        const char* name;
        std::array<PortStatus, 4> ports;
        uint8_t bit_pattern;
        std::array<int32_t, 4> player_ports;
    };
    const Row rows[] = {
        {"all four", {kStandard, kStandard, kStandard, kStandard}, 0x0F, {0, 1, 2, 3}},
        {"a silent port is skipped", {kStandard, kAbsent, kStandard, kAbsent}, 0x0F, {0, 2, -1, -1}},
        {"a type without bit 4", {kTypeBit1Only, kStandard, kAbsent, kAbsent}, 0x0F, {1, -1, -1, -1}},
        {"a type without bit 1", {kTypeBit4Only, kAbsent, kAbsent, kStandard}, 0x0F, {3, -1, -1, -1}},
        {"a port missing from the bit pattern", {kStandard, kStandard, kAbsent, kAbsent}, 0x02, {1, -1, -1, -1}},
        {"none", {kAbsent, kAbsent, kAbsent, kAbsent}, 0x00, {-1, -1, -1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row keeps the tables of one row from passing for the result of the
        // next.
        ControllerWorld w;
        w.ports = row.ports;
        w.bit_pattern = row.bit_pattern;
        const uint32_t count = w.call(controller_init);
        EXPECT_EQ(w.words(kPlayerPortMap), row.player_ports);
        uint32_t expected = 0;
        // Adds 1 for each real port: {0, 2, -1, -1} gives 2. Both the returned count and the
        // stored one must match it.
        for (int32_t p : row.player_ports) expected += p >= 0;
        EXPECT_EQ(count, expected);
        EXPECT_EQ(w.u32(kControllerCount), expected);
    }
}

// The single controller sits on port 2 and belongs to player 0, so a table indexed by port, or one
// holding the player number, would fail. A Rumble Pak whose motor does not initialise ends up in
// the Controller Pak table.
TEST(Controllers, EachPlayersPakIsRecordedAsRumbleOrControllerPak) {
    struct Row {
        const char* name;
        Accessory accessory;
        uint32_t motor_init_result;
        int32_t rumble_port, pak_port;
    };
    // pak_init answers 10 for a Rumble Pak, 0 for a Controller Pak and 1 for an empty slot; only 11
    // leaves the player without a pak.
    const Row rows[] = {
        {"rumble pak", Accessory::Rumble, 0, 2, -1},
        {"rumble candidate whose motor fails", Accessory::Rumble, 1, -1, 2},
        {"controller pak", Accessory::ControllerPak, 0, -1, 2},
        {"empty slot reported as inserted", Accessory::None, 0, -1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ControllerWorld w;
        w.ports = {kAbsent, kAbsent, kStandardWithPak, kAbsent};
        w.pak.accessory[2] = row.accessory;
        w.motor_init->returns(row.motor_init_result);
        w.call(controller_init);
        EXPECT_EQ(w.word(kRumblePortOfPlayer, 0), row.rumble_port);
        EXPECT_EQ(w.word(kPakPortOfPlayer, 0), row.pak_port);
        EXPECT_EQ(w.word(kPlayerPortMap, 0), 2);
    }
}

TEST(Controllers, StartUpLeavesTheTokenInItsQueueAndEveryRumbleIdle) {
    ControllerWorld w;
    w.ports = {kStandard, kAbsent, kAbsent, kAbsent};
    // Planted so that the zeros expected below prove that start-up clears the table, and do not
    // merely reflect fresh memory.
    kiln::write32(w.rdram, kRumbleRemaining, 9);
    w.call(controller_init);
    EXPECT_EQ(w.words(kRumbleRemaining), (std::array<int32_t, 4>{0, 0, 0, 0}));
    // The seen flags start at 1 for all four players, including the three who have no controller
    // here.
    EXPECT_EQ(w.words(kRumbleSeen), (std::array<int32_t, 4>{1, 1, 1, 1}));
    const auto calls = w.fakes.calls();
    // The tick queue holds two messages, so ticks past two are dropped by controller_tick's
    // non-blocking send; the token is the last thing start-up does.
    bool tick_queue_of_two = false;
    for (const auto& c : calls) {
        // The third argument of create_queue is the queue's capacity in messages.
        if (c.name == "create_queue" && c.args[0] == kControllerTickQueue) tick_queue_of_two = c.args[2] == 2;
    }
    EXPECT_TRUE(tick_queue_of_two);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().name, "send");
    EXPECT_EQ(calls.back().args[0], kControllerToken);

    // Drops start-up's calls, so that the tick's single send can be checked by index.
    w.fakes.clear_log();
    w.call(controller_tick);
    ASSERT_EQ(w.fakes.calls().size(), 1u);
    EXPECT_EQ(w.fakes.calls()[0].args[0], kControllerTickQueue);
    EXPECT_EQ(w.fakes.calls()[0].args[2], 0u) << "a full tick queue drops the tick instead of blocking";
}

// prev and cur are raw 16-bit pad words as stored per port; the expected results are the 32-bit
// words of InputState.
struct ReadRow {
    const char* name;
    bool merged;
    uint16_t prev, cur;
    uint32_t held, pressed, released;
};

// The merge is applied to both the old and the new pad before they are compared. In the last row
// 0x0008 and 0x0800 both become 0x0808, so moving from C-up to D-up counts as neither a press nor
// a release. Unmerged, going from 0x4000 to 0x8000 gives pressed 0x8000 and released 0x4000.
TEST(Controllers, PlayerReadsGiveHeldPressedAndReleasedButtons) {
    const ReadRow rows[] = {
        {"D-up alone, merged, first read", true, 0x0000, 0x0800, 0x0808, 0x0808, 0},
        {"C-left alone, merged, first read", true, 0x0000, 0x0002, 0x0202, 0x0202, 0},
        {"D-up held on, merged", true, 0x0800, 0x0800, 0x0808, 0, 0},
        {"D-up let go, merged", true, 0x0800, 0x0000, 0, 0, 0x0808},
        {"D-up alone, unmerged", false, 0x0000, 0x0800, 0x0800, 0x0800, 0},
        {"A pressed while B released", false, 0x4000, 0x8000, 0x8000, 0x8000, 0x4000},
        {"D-up merged with C-up held", true, 0x0008, 0x0800, 0x0808, 0, 0},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        ControllerWorld w;
        // Player 1 on port 3, to show the port map is used.
        kiln::write32(w.rdram, kPlayerPortMap + 4, 3);
        // The records are planted directly, without running the thread. Port 3 lies 18 bytes into
        // each table.
        kiln::write16(w.rdram, kPadPrevRecords + 3 * kPadRecordSize, row.prev);
        kiln::write16(w.rdram, kPadRecords + 3 * kPadRecordSize, row.cur);
        const uint32_t result = w.call(row.merged ? input_read_player_merged : input_read_player, {1});
        EXPECT_EQ(result, kInputState);
        EXPECT_EQ(w.u32(kInputState + input::kHeld), row.held);
        EXPECT_EQ(w.u32(kInputState + input::kPressed), row.pressed);
        EXPECT_EQ(w.u32(kInputState + input::kReleased), row.released);
    }
}

// Values from -2 to 2 become 0, and beyond that they pass unchanged: 3 stays 3 and is not reduced
// to 1.
TEST(Controllers, TheStickHasADeadZoneOfTwo) {
    const struct { int8_t in, out; } rows[] = {{0, 0}, {2, 0}, {-2, 0}, {3, 3}, {-3, -3}, {80, 80}, {-128, -128}};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.in));
        ControllerWorld w;
        kiln::write32(w.rdram, kPlayerPortMap, 0);
        kiln::write8(w.rdram, kPadRecords + 2, static_cast<uint8_t>(row.in));
        // The Y axis gets the opposite sign, so one row tests both directions. For -128 the
        // negation gives 128, which is stored as 0x80 and reads back as -128; the expected value
        // below wraps in the same way.
        kiln::write8(w.rdram, kPadRecords + 3, static_cast<uint8_t>(-row.in));
        w.call(input_read_player, {0});
        EXPECT_EQ(kiln::reads8(w.rdram, kInputState + input::kStickX), row.out);
        EXPECT_EQ(kiln::reads8(w.rdram, kInputState + input::kStickY), static_cast<int8_t>(-row.out));
    }
}

// Each read first moves the current pads into the previous records, and the comparison of the two
// yields presses and releases. A tick without a request must leave both alone.
TEST(Controllers, ReadsHappenOnlyWhenRequestedAndKeepThePreviousPads) {
    ControllerWorld w;
    w.ports = {kStandard, kAbsent, kAbsent, kAbsent};
    w.call(controller_init);
    w.pads[0] = {0x8000, 10, -10};
    w.run_ticks(1);
    EXPECT_EQ(kiln::read16(w.rdram, kPadRecords), 0u) << "no read was asked for";

    w.call(controller_request_read);
    w.run_ticks(1);
    EXPECT_EQ(kiln::read16(w.rdram, kPadRecords), 0x8000u);
    // The cleared request is what controller_wait_read waits for. Here the thread runs only inside
    // run_ticks, so no read could finish during the wait below.
    EXPECT_EQ(w.u32(kControllerReadRequest), 0u);
    w.call(controller_wait_read);  // returns at once: the read is done

    w.pads[0] = {0x4000, 0, 0};
    w.call(controller_request_read);
    w.run_ticks(1);
    EXPECT_EQ(kiln::read16(w.rdram, kPadPrevRecords), 0x8000u);
    EXPECT_EQ(kiln::read16(w.rdram, kPadRecords), 0x4000u);

    // Makes the previous pad equal to the current 0x4000. Without this step the read below would
    // report 0x4000 as newly pressed, since the previous record still holds 0x8000.
    w.call(input_latch_previous);
    w.call(input_read_player, {0});
    EXPECT_EQ(w.u32(kInputState + input::kPressed), 0u) << "latched: nothing new until the next read";
}

// The motor as the host sees it: the runtime's rumble routines report every change through the
// input callbacks.
std::vector<std::pair<int, bool>>* rumble_log = nullptr;
// The callback receives just the port and the state, so it finds the log through the global
// pointer. That pointer is set only while a RumbleWorld exists, and a second one alive at the same
// time would take over the log.
void record_rumble(int port, bool on) { rumble_log->emplace_back(port, on); }

struct RumbleWorld : ControllerWorld {
    // The motor routines and the callbacks must be in place before controller_init, because
    // start-up already tries the motor to decide whether player 0 has a Rumble Pak. Afterwards
    // player 0 is on port 1 with rumble and player 1 on port 2 without.
    RumbleWorld() {
        // The runtime's own motor routines in place of the recording fakes.
        load_game_section_motor();
        rumble_log = &log;
        quasar::set_input_callbacks({.set_rumble = record_rumble, .get_connected_device_info = [](int port) {
                                         return kiln::ConnectedDeviceInfo{1, port == 1 ? 1u : 0u};
                                     }});
        // Port 0 is empty, so player 0 plays on port 1, the one with the Rumble Pak.
        ports = {kAbsent, kStandardWithPak, kStandard, kAbsent};
        pak.accessory[1] = Accessory::Rumble;
        call(controller_init);
    }
    ~RumbleWorld() {
        // The callbacks go first, so that none can run once the log pointer is null.
        quasar::set_input_callbacks({});
        rumble_log = nullptr;
    }
    void load_game_section_motor() {
        // The stop, start and init routines of the motor, in that order, registered over the fakes
        // that the base constructor set up.
        for (uint32_t vram : {0x80107F10u, 0x80108078u, 0x80108360u}) {
            kiln::add_loaded_function(static_cast<int32_t>(vram), get_function_from_table(vram));
        }
    }
    // Searches the section in order for a function starting exactly at the address; an address
    // inside a function does not match and gives nullptr.
    static TranslatedFunction* get_function_from_table(uint32_t vram) {
        const CodeSectionEntry& section = code_section();
        for (uint64_t i = 0; i < section.function_count; ++i) {
            if (section.vram + section.functions[i].offset == vram) return section.functions[i].func;
        }
        return nullptr;
    }
    std::vector<std::pair<int, bool>> log;
};

// The last tick of a request always sends a stop, even if the motor is already off, hence the two
// stops in a row. With on and off of 0 and a duration of 5, the motor starts on tick 1, stops on
// 2, starts on 3, stops on 4 and gets the final stop on 5; tick 6 adds nothing.
TEST(Rumble, RequestsPulseTheMotorAndEndOnTheLastTick) {
    using Log = std::vector<std::pair<int, bool>>;
    struct Row {
        const char* name;
        uint32_t player, duration, on, off;
        int ticks;
        Log expected;
    };
    const Row rows[] = {
        // Ticks 1 on, 3 off (2 on-ticks), 4 on, 6 off, 7 ends.
        {"2 on, 1 off for 7 ticks", 0, 7, 2, 1, 9, {{1, true}, {1, false}, {1, true}, {1, false}, {1, false}}},
        {"a duration of 1 never starts the motor", 0, 1, 3, 3, 3, {{1, false}}},
        {"on and off of 0 act as 1", 0, 5, 0, 0, 6, {{1, true}, {1, false}, {1, true}, {1, false}, {1, false}}},
        {"a player without a Rumble Pak", 1, 5, 1, 1, 6, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RumbleWorld w;
        // Anything start-up reported to the host must not be counted as part of the request.
        w.log.clear();
        w.call(rumble_request, {row.player, row.duration, row.on, row.off});
        w.run_ticks(row.ticks);
        EXPECT_EQ(w.log, row.expected);
    }
}

TEST(Rumble, StopAllStopsEachPlayersMotorOnThatPlayersPort) {
    RumbleWorld w;
    w.call(rumble_request, {0, 100, 1, 1});
    w.run_ticks(1);
    w.log.clear();
    w.call(rumble_stop_all);
    // The remaining time is indexed by port, unlike the tables of pak ports, which are indexed by
    // player.
    EXPECT_EQ(w.word(kRumbleRemaining, 1), 0) << "player 0's rumble runs on port 1";
    EXPECT_EQ(w.log, (std::vector<std::pair<int, bool>>{{1, false}}));
    // With 1 on and 1 off, a request still running would change the motor on each of these ticks.
    w.run_ticks(3);
    EXPECT_EQ(w.log.size(), 1u) << "the request ended";
}

// The check compares the paks present now with the seen flags and reports a loss until
// rumble_presence_refresh records the new state. Both tests of the flags depend on the player
// count: with 0 players, even player 0's missing pak goes unreported.
TEST(Rumble, PresenceChecksNoticeALostRumblePak) {
    ControllerWorld w;
    w.ports = {kStandardWithPak, kStandardWithPak, kAbsent, kAbsent};
    w.pak.accessory = {Accessory::Rumble, Accessory::Rumble, Accessory::None, Accessory::None};
    w.call(controller_init);
    kiln::write8(w.rdram, kPlayerCount, 2);
    EXPECT_EQ(w.call(rumble_check_lost), 1u);

    w.pak.accessory[1] = Accessory::ControllerPak;
    w.ports[1] = kStandardWithPak;
    EXPECT_EQ(w.call(rumble_check_lost), 0u) << "player 1 had one at the last check";
    w.call(rumble_presence_refresh);
    EXPECT_EQ(w.words(kRumbleSeen), (std::array<int32_t, 4>{1, 0, 1, 1}));
    EXPECT_EQ(w.call(rumble_check_lost), 1u);

    kiln::write8(w.rdram, kPlayerCount, 0);
    w.pak.accessory[0] = Accessory::None;
    EXPECT_EQ(w.call(rumble_check_lost), 1u) << "no players in the match";
}

TEST(Controllers, RedetectionMarksADamagedPakAndKeepsRumbleRunning) {
    ControllerWorld w;
    w.ports = {kStandard, kStandardWithPak, kAbsent, kAbsent};
    w.call(controller_init);
    kiln::write32(w.rdram, kRumbleRemaining + 4, 40);
    w.fakes.add(kPakInit, "pak_init_damaged").returns(2);
    // With port 0 gone, the controller on port 1 moves from player 1 to player 0. The 40 ticks
    // left stay valid because they are kept per port.
    w.ports = {kAbsent, kStandardWithPak, kAbsent, kAbsent};
    EXPECT_EQ(w.call(controller_redetect), 1u);
    EXPECT_EQ(w.words(kPlayerPortMap), (std::array<int32_t, 4>{1, -1, -1, -1}));
    EXPECT_EQ(w.word(kPakPortOfPlayer, 0), 1);
    EXPECT_EQ(w.u32(kPakFormatNotice), 2u);
    EXPECT_EQ(w.word(kRumbleRemaining, 1), 40);
}

// The host's ports through the runtime's own controller routines: nothing on port 0, a controller on
// port 1, another device on port 2 and a controller with a Rumble Pak on port 3.
kiln::ConnectedDeviceInfo fake_port(int port) {
    switch (port) {
        case 1:
            return {1, 0};
        case 2:
            // Connected, but not a controller, so numbering must pass over port 2 and give player
            // 1 port 3.
            return {2, 0};
        case 3:
            return {1, 1};
        default:
            return {0, 0};
    }
}
bool fake_pad(int port, uint16_t* buttons, float* x, float* y) {
    *buttons = port == 1 ? 0x0800 : 0;  // D-up on player 0's pad
    *x = port == 1 ? 1.0f : 0.0f;
    *y = 0.0f;
    // Reports success for any port; pads other than port 1's simply read as idle.
    return true;
}

TEST(Controllers, FakePortsThroughTheRuntimeAreNumberedReadAndRumbled) {
    RumbleWorld w;
    // Replaces the fakes for initialisation and pad reading only. The status query keeps its fake,
    // and the constructor's start-up has already run, so controller_init is called again below.
    for (uint32_t vram : {0x801033F0u, 0x80103254u}) {
        kiln::add_loaded_function(static_cast<int32_t>(vram), RumbleWorld::get_function_from_table(vram));
    }
    quasar::set_input_callbacks(
        {.get_input = fake_pad, .set_rumble = record_rumble, .get_connected_device_info = fake_port});
    w.pak.accessory = {Accessory::None, Accessory::None, Accessory::None, Accessory::Rumble};
    EXPECT_EQ(w.call(controller_init), 2u);
    EXPECT_EQ(w.words(kPlayerPortMap), (std::array<int32_t, 4>{1, 3, -1, -1}));
    EXPECT_EQ(w.word(kRumblePortOfPlayer, 1), 3);
    w.call(controller_request_read);
    w.run_ticks(1);
    EXPECT_EQ(w.call(input_read_player_merged, {0}), kInputState);
    EXPECT_EQ(w.u32(kInputState + input::kHeld), 0x0808u);
    EXPECT_EQ(w.u32(kInputState + input::kPressed), 0x0808u);
    EXPECT_GT(kiln::reads8(w.rdram, kInputState + input::kStickX), 2) << "a full stick passes the dead zone";
    w.log.clear();
    // Three ticks at 1 on and 1 off: start on tick 1, stop on 2, final stop on 3, nothing on 4,
    // all on port 3, where player 1 plays.
    w.call(rumble_request, {1, 3, 1, 1});
    w.run_ticks(4);
    EXPECT_EQ(w.log, (std::vector<std::pair<int, bool>>{{3, true}, {3, false}, {3, false}}));
}

}  // namespace
}  // namespace game
