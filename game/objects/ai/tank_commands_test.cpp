// Tests of the tank command states: the queue each state builds, the choice from the class-7 objects,
// the dispatch to vehicles in slot order or by score, and the game types that hold a state.
#include <gtest/gtest.h>

#include "objects/ai/ai_test_world.hpp"
#include "objects/object_pool.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

// The cases run the tank command routines on records in emulated memory and read back the words
// they leave. func_8008723C puts a tank into a command state and fills its queue,
// tank_command_choose picks the state, and tank_command_dispatch hands the queued commands to
// vehicles; tank_command_update is the step that leads to both. The routine that enters an AI
// state on a vehicle is a fake that just stores the number, so a dispatch shows in the vehicle's
// state word and in the fake's call count. A case builds a new world whenever it needs an
// untouched tank.
constexpr uint32_t kTargetWord = testing::kTestSlots + 0x300;

// The vehicles of a tank over its four lists, in slot order.
void walk_tank(uint8_t* rdram, RegisterContext* ctx) {
    // The walk keeps no position between calls: the caller hands in the last vehicle it got, or 0
    // to begin, and gets the next one, with 0 at the end. With A and B on the first list and C on
    // the third, B as the second argument gives C.
    const uint32_t tank = kiln::arg_u32(ctx, 0);
    const uint32_t after = kiln::arg_u32(ctx, 1);
    bool started = after == 0;
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t v = kiln::read32(rdram, tank + vtank::kLists + 4 * k); v != 0;
             v = kiln::read32(rdram, v + veh::kNext)) {
            if (started) {
                kiln::ret_u32(ctx, v);
                return;
            }
            // Set after the test above, so the vehicle handed in is passed over and the one behind
            // it is returned, even when that one stands on a later list.
            started = v == after;
        }
    }
    kiln::ret_u32(ctx, 0);
}

struct CommandWorld : testing::VehicleWorld {
    CommandWorld() {
        stand_in("tank_vehicles_walk").does(walk_tank);
        // Stores the second argument as the AI state and does nothing else. The tests read the
        // result with state() and count the entries through this pointer.
        enter = &fake(0x80086208, "func_80086208").does([](uint8_t* r, RegisterContext* c) {
            kiln::write32(r, kiln::arg_u32(c, 0) + veh::kAiState, kiln::arg_u32(c, 1));
        });
        block = call(bump_alloc8, {ai::block::kSize});
        kiln::write32(rdram, kSceneWord, block);
        t = vehicle_tank_at(0);
    }
    uint32_t vehicle(uint32_t state, uint8_t area = 0) {
        const uint32_t v = spawn_vehicle(0, 1);
        // The state goes straight into the record, not through the faked entry, so preparing a
        // vehicle adds nothing to the call count.
        kiln::write32(rdram, v + veh::kAiState, state);
        kiln::write8(rdram, v + veh::kArea, area);
        return v;
    }
    uint32_t state(uint32_t v) const { return u32(v + veh::kAiState); }
    // Queue entries are 12 bytes apart: the AI state at +0, the routine at +4 and a halfword with
    // the number of vehicles at +8.
    uint32_t command(uint32_t i, uint32_t off) const { return u32(t + ai::tank_cmd::kEntries + 12 * i + off); }
    uint32_t block = 0;
    uint32_t t = 0;
    kiln::testing::FakeFunction* enter;
};

// Entering runs twice per case with the same arguments. A queue that was appended to would hold 4
// commands for state 4 instead of 2.
TEST(TankCommands, EachStateQueuesItsCommandsAndReenteringRebuildsThem) {
    struct Case {
        uint32_t state;
        std::vector<std::array<uint32_t, 3>> queue;  // AI state, routine, vehicles
    };
    // State 4, for example, queues two commands: state 19 for one vehicle chosen by a scoring
    // routine, then state 6 for up to 24 vehicles. A routine of 0 means that no score is used.
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2, {{6, 0, 24}}},
        {3, {{18, 0, 24}}},
        {4, {{19, 0x80086CEC, 1}, {6, 0, 24}}},
        {5, {{17, 0, 24}}},
        {6, {}},
        {7, {{9, 0, 1}, {6, 0, 24}}},
        {8, {}},
    };
    for (const Case& c : cases) {
        CommandWorld w;
        kiln::write32(w.rdram, kTargetWord, 0xABCD);
        // The result tells whether the state changed. The tank of a new world is in state 0, so
        // entering 0 gives 0.
        EXPECT_EQ(w.call(ai::func_8008723C, {w.t, c.state, kTargetWord, 1}), c.state != 0 ? 1u : 0u) << c.state;
        EXPECT_EQ(w.call(ai::func_8008723C, {w.t, c.state, kTargetWord, 1}), 0u) << "the same state again";
        ASSERT_EQ(kiln::read16(w.rdram, w.t + ai::tank_cmd::kCount), c.queue.size()) << c.state;
        for (uint32_t i = 0; i < c.queue.size(); ++i) {
            EXPECT_EQ(w.command(i, 0), c.queue[i][0]) << c.state;
            EXPECT_EQ(w.command(i, 4), c.queue[i][1]) << c.state;
            // The number is the upper halfword of the word at +8, hence the shift: 24 reads as
            // 0x0018 in the top half.
            EXPECT_EQ(w.command(i, 8) >> 16, c.queue[i][2]) << c.state;
        }
        // The third argument is the address of a word, not the target itself: these states store
        // the 0xABCD found there.
        if (c.state >= 3 && c.state <= 6) {
            EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kTarget), 0xABCDu) << c.state;
        }
    }
    // State 7 restarts its toggle timer on every entry.
    CommandWorld w;
    // State 7 uses the target word as a timer 150 frames ahead. Entered at 500 it holds 650, and
    // the second entry at 600 must move it to 750 although the state is the same.
    kiln::write32(w.rdram, kFrameCounter, 500);
    w.call(ai::func_8008723C, {w.t, 7, 0, 0});
    kiln::write32(w.rdram, kFrameCounter, 600);
    w.call(ai::func_8008723C, {w.t, 7, 0, 0});
    EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kTarget), 750u);
}

TEST(TankCommands, TheTeamBitAndTheStartingState) {
    struct Case {
        uint32_t team;
        uint32_t bit;
    };
    // Teams lie 28 bytes apart and their bits start at bit 27: the fourth record after the first
    // gives 27 + 4 = 31, so 0x80000000. An address one byte into the first record gives bits 27 to
    // 31 together.
    const Case cases[] = {{0x80236A90, 0x08000000}, {0x80236A90 + 28 * 4, 0x80000000}, {0x80236A91, 0xF8000000}};
    for (const Case& c : cases) {
        CommandWorld w;
        kiln::write32(w.rdram, w.t + 0x10, c.team);
        // An old state is planted so that the 0 expected below can come only from the init.
        kiln::write32(w.rdram, w.t + ai::tank_cmd::kState, 5);
        kiln::writef32(w.rdram, 0x800714F0 + 20, 77.0f);
        w.call(ai::tank_command_init, {w.t});
        EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kTeamBit), c.bit) << std::hex << c.team;
        EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kState), 0u);
        EXPECT_EQ(kiln::readf32(w.rdram, w.t + ai::tank_cmd::kPoints + 20), 77.0f);
    }
}

TEST(TankCommands, TheLastTypeOneObjectIsTheTargetOfState5) {
    CommandWorld w;
    std::vector<uint32_t> objects;
    for (int i = 0; i < 2; ++i) {
        // The head of the run list is put back after the allocation, because the object is linked
        // by hand into the list of class 7 instead.
        const uint16_t run_head = kiln::read16(w.rdram, kObjRunHead);
        const uint32_t o = w.call(objpool_alloc, {7});
        kiln::write16(w.rdram, kObjRunHead, run_head);
        const uint32_t head = kObjClassListHeads + 2 * 7;
        // Links are 16-bit record indices, not addresses. The old head has to be copied into the
        // object before the head is replaced, or the object would link to itself.
        kiln::write16(w.rdram, o + obj::kNext, kiln::read16(w.rdram, head));
        kiln::write16(w.rdram, head, static_cast<uint16_t>((o - kObjPool) / kObjRecordSize));
        kiln::write32(w.rdram, o + 0x10, 1);
        objects.push_back(o);
    }
    EXPECT_EQ(w.call(ai::tank_command_choose, {w.t}), 1u);
    EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kState), 5u);
    // The class list holds the last linked first: the one walked last is the first linked.
    EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kTarget), objects[0]);
}

// States 6, 21 and 17 can take the command and 12 cannot. The vehicle in area 1 shows that a
// fitting state alone is not enough.
TEST(TankCommands, ADispatchGivesTheEligibleVehiclesTheirStateAndCountsTheRestHandled) {
    CommandWorld w;
    const uint32_t a = w.vehicle(6);
    const uint32_t b = w.vehicle(21);
    const uint32_t c = w.vehicle(17);
    const uint32_t elsewhere = w.vehicle(6, 1);           // in another area: never takes a command
    const uint32_t busy = w.vehicle(12);                  // a state that takes no command
    w.call(ai::func_8008723C, {w.t, 5, kTargetWord, 0});  // 17 for up to 24
    // A second command is written by hand behind the built one: entry 1 has its state at 12, its
    // routine at 16 and its number at 20. It asks for state 6, so vehicles not remembered as
    // handled would fall back from 17 to 6.
    kiln::write32(w.rdram, w.t + ai::tank_cmd::kEntries + 12, 6);
    kiln::write32(w.rdram, w.t + ai::tank_cmd::kEntries + 16, 0);
    kiln::write16(w.rdram, w.t + ai::tank_cmd::kEntries + 20, 24);
    kiln::write16(w.rdram, w.t + ai::tank_cmd::kCount, 2);
    w.fakes.clear_log();
    w.call(ai::tank_command_dispatch, {w.t});
    EXPECT_EQ(w.state(a), 17u);
    EXPECT_EQ(w.state(b), 17u);
    EXPECT_EQ(w.state(c), 17u);
    EXPECT_EQ(w.state(elsewhere), 6u);
    EXPECT_EQ(w.state(busy), 12u);
    EXPECT_EQ(w.enter->call_count(), 2u) << "c already had state 17; the second command found all handled";
}

TEST(TankCommands, AScoredCommandGoesToTheHighestScore) {
    CommandWorld w;
    for (uint32_t a = 0x800715A0; a <= 0x800715A8; a += 4) kiln::writef32(w.rdram, a, 1.0f);
    kiln::writef32(w.rdram, 0x800715AC, 2.0f);
    kiln::writef32(w.rdram, 0x800715B0, 10000.0f);
    kiln::writef32(w.rdram, 0x800715B4, 1.0f);
    kiln::writef32(w.rdram, 0x800715B8, 1.0f);
    // The objective lies at x = 1000, so this vehicle is 4000 away in x and the next one 100. It
    // is spawned first, so a choice by order instead of by score would pick it.
    const uint32_t far = w.vehicle(6);
    const uint32_t near = w.vehicle(6);
    // Stands at the objective's own x, yet state 12 keeps it out of the choice.
    const uint32_t nearest_busy = w.vehicle(12);
    kiln::writef32(w.rdram, far + veh::kX, 5000.0f);
    kiln::writef32(w.rdram, near + veh::kX, 900.0f);
    kiln::writef32(w.rdram, nearest_busy + veh::kX, 1000.0f);
    // The objective record of state 4 with its point at +0x10.
    constexpr uint32_t kObjective = testing::kTestSlots + 0x400;
    kiln::writef32(w.rdram, kObjective + 0x10, 1000.0f);
    kiln::writef32(w.rdram, kObjective + 0x14, 200.0f);
    // Two steps lead to the point: the word holds the address of the record, and the record holds
    // the coordinates.
    kiln::write32(w.rdram, kTargetWord, kObjective);
    w.call(ai::func_8008723C, {w.t, 4, kTargetWord, 1});
    // Cuts off the second command of state 4, which would send up to 24 vehicles to state 6.
    kiln::write16(w.rdram, w.t + ai::tank_cmd::kCount, 1);  // the scored command alone
    w.call(ai::tank_command_dispatch, {w.t});
    EXPECT_EQ(w.state(near), 19u);
    EXPECT_EQ(w.state(far), 6u);
    EXPECT_EQ(w.state(nearest_busy), 12u);
}

TEST(TankCommands, GameTypesThatHoldAState) {
    {
        CommandWorld w;
        kiln::write8(w.rdram, w.block + ai::block::kBookkeepingDone, 1);
        kiln::write32(w.rdram, kGameType, 9);
        w.call(ai::tank_command_update, {w.t});
        EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kState), 0u) << "game type 9 stays in state 0";
        // The same world goes on with nothing but the game type changed, so the step from 0 to 2
        // shows that type 9 was what held the state.
        kiln::write32(w.rdram, kGameType, 3);
        w.call(ai::tank_command_update, {w.t});
        EXPECT_EQ(w.u32(w.t + ai::tank_cmd::kState), 2u);
    }
    CommandWorld w;
    w.vehicle(6);
    kiln::write32(w.rdram, kGameType, 10);
    w.call(ai::func_8008723C, {w.t, 7, 0, 0});
    auto& walk = w.stand_in("tank_vehicles_walk");
    // Taken after state 7 has queued its commands and with a vehicle present, so a dispatch would
    // have something to walk.
    const size_t walks = walk.call_count();
    // Far beyond the 150 frames that the entry into state 7 put on its timer, so the toggle is due
    // in this update.
    kiln::write32(w.rdram, kFrameCounter, 1000);
    w.call(ai::tank_command_update, {w.t});
    EXPECT_EQ(walk.call_count(), walks) << "game type 10: no dispatch";
    EXPECT_EQ(kiln::read8(w.rdram, w.t + ai::tank_cmd::kToggle), 1u) << "the toggle still flips";
}

}  // namespace
}  // namespace game
