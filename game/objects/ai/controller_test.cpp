// Tests of the AI controller: its creation, the planning turn of one tank or vehicle per frame, the
// refresh ring and the one-time bookkeeping of class-28 objects. The vehicles are the vehicle code's
// own (class4_spawn); the routines of the AI turn are recording fakes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "objects/object_pool.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

// Creates the controller through objlist_spawn and steps ai_controller_update one frame at a time.
// Each frame starts with an empty call log, and the first tank or vehicle turn logged shows which
// object the planning ring chose; a frame with neither counts as the controller's own. Ring
// entries, counters and the bookkeeping results are read straight from the block. The vehicle walk
// is a local version, since turn_ring_refresh depends on its order and filters to go from a tank
// to its vehicles and back.
constexpr uint32_t kResult = 0x9FE00100;

// What the tank's vehicle walk answers: the first vehicle of the tank's four lists after `after` (or
// from the start) whose flags have every bit of `set` and none of `clear`.
void walk_tank_vehicles(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t tank = kiln::arg_u32(ctx, 0);
    const uint32_t after = kiln::arg_u32(ctx, 1);
    const uint32_t set = kiln::arg_u32(ctx, 2);
    const uint32_t clear = kiln::arg_u32(ctx, 3);
    // A vehicle that is no longer in use cannot mark the place to resume, so the walk then starts
    // over at the first list.
    bool started = after == 0 || (kiln::read32(rdram, after + veh::kFlags) & vflag::kInUse) == 0;
    uint32_t found = 0;
    for (uint32_t k = 0; k < 4 && found == 0; ++k) {
        for (uint32_t v = kiln::read32(rdram, tank + vtank::kLists + 4 * k); v != 0;
             v = kiln::read32(rdram, v + veh::kNext)) {
            // Skips everything up to and including `after`. The flag outlives the inner loop, so
            // when `after` is the last of its list the search goes on in the next one. If `after`
            // is in none of the lists the answer is 0, and turn_ring_refresh puts the tank back in
            // the entry.
            if (!started) {
                started = v == after;
                continue;
            }
            const uint32_t f = kiln::read32(rdram, v + veh::kFlags);
            if ((f & set) == set && (f & clear) == 0) {
                found = v;
                break;
            }
        }
    }
    kiln::ret_u32(ctx, found);
}

struct ControllerWorld : testing::VehicleWorld {
    explicit ControllerWorld(uint8_t tanks = 1) {
        kiln::write8(rdram, kTankCount, tanks);
        // The update and entry_valid tell objects apart by the word at +4; a tank record without
        // this tag would fail validation and get no turn. Three records are tagged whatever the
        // tank count is.
        for (uint32_t t = 0; t < 3; ++t) kiln::write32(rdram, vehicle_tank_at(t) + 4, ai::kTankTag);
        stand_in("tank_vehicles_walk_filtered").does(walk_tank_vehicles);
        vehicle_turn = &fake(kAiVehicleTurn, "ai_vehicle_turn");
        command_update = &fake(kTankCommandUpdate, "tank_command_update");
        relations = &fake(0x80089684, "pair_relations_update");
        call(ai::objlist_spawn);
        block = u32(kSceneWord);
        fakes.clear_log();
    }
    // One frame of the controller; the name of the turn given and its argument.
    std::pair<std::string, uint32_t> frame() {
        fakes.clear_log();
        // The update writes this word only when there is no block, so clearing it keeps a 1 from
        // an earlier frame from being read as new.
        kiln::write32(rdram, kResult, 0);
        call(ai::ai_controller_update, {controller(), kResult});
        for (const auto& c : fakes.calls()) {
            if (c.vram == kAiVehicleTurn || c.vram == kTankCommandUpdate) return {c.name, c.args[0]};
        }
        return {"own", 0};
    }
    uint32_t controller() const { return u32(block + ai::block::kOwnEntry); }
    // An object of class 28 in its class list (as the update pass leaves new objects), owned by tank t.
    uint32_t class28_object(uint8_t t) {
        // The run head is put back after the allocation, so the new object is not reached from
        // there and its next field can serve the class list.
        const uint16_t run_head = kiln::read16(rdram, kObjRunHead);
        const uint32_t o = call(objpool_alloc, {28});
        kiln::write16(rdram, kObjRunHead, run_head);
        const uint32_t head = kObjClassListHeads + 2 * 28;
        // Links the object in at the head, so the newest is the first that objpool_list_first
        // finds. Links and heads are 16-bit record indices, not addresses.
        kiln::write16(rdram, o + obj::kNext, kiln::read16(rdram, head));
        kiln::write16(rdram, head, static_cast<uint16_t>((o - kObjPool) / kObjRecordSize));
        kiln::write8(rdram, o + 0x1B, t);
        return o;
    }

    // The block made in the constructor. It is not updated when a test calls objlist_spawn again;
    // such a test has to read the scene word.
    uint32_t block = 0;
    kiln::testing::FakeFunction* vehicle_turn;
    kiln::testing::FakeFunction* command_update;
    kiln::testing::FakeFunction* relations;
};

TEST(AiController, TheBlockHoldsAFreshPoolEmptyRingsAndTheControllersOwnEntry) {
    ControllerWorld w;
    ASSERT_NE(w.block, 0u);
    EXPECT_EQ(w.u32(w.block + ai::block::kFreeHead), w.block + ai::kNodeSize);
    EXPECT_EQ(w.u32(w.controller() + obj::kClass), 5u);
    // The own entry keeps serial 0 although it names an object: turn_ring_next returns it without
    // going through entry_valid, so the serial is not compared.
    EXPECT_EQ(w.u32(w.block + ai::block::kOwnEntry + 4), 0u);
    for (uint32_t r : {ai::block::kPlanRing, ai::block::kRefreshRing}) {
        EXPECT_EQ(kiln::read8(w.rdram, w.block + r + ai::ring::kEnabled), 1u);
        EXPECT_EQ(kiln::read8(w.rdram, w.block + r + ai::ring::kStarted), 0u);
        // Ten words are five entries of an object and its serial, starting 4 bytes into the ring.
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(w.u32(w.block + r + 4 + 4 * i), 0u);
    }
    EXPECT_EQ(w.u32(w.block + ai::block::kClass28Team), 0u);
}

TEST(AiController, WithoutHeapOrPoolThereIsNoController) {
    {
        ControllerWorld w;
        kiln::write32(w.rdram, kBumpHeapFree, 0xC000);
        // The allocation's answer is stored before it is tested, so a failed one replaces the
        // earlier block address with 0.
        w.call(ai::objlist_spawn);
        EXPECT_EQ(w.u32(kSceneWord), 0u) << "no block";
        w.frame();
        EXPECT_EQ(w.u32(kResult), 1u) << "the controller frees itself";
        // With the scene word at 0 the update returns before it reaches the relations.
        EXPECT_EQ(w.relations->call_count(), 0u);
    }
    {
        ControllerWorld w;
        w.fake(0x800A18D0, "objpool_alloc").returns(0);
        const uint32_t next = w.u32(kBumpHeapNext);
        // The spawn gives up after storing the block but before the path pool is initialised,
        // which is why the scene word is set while the free head is still 0.
        w.call(ai::objlist_spawn);
        EXPECT_EQ(w.u32(kSceneWord), next) << "the block stays taken";
        EXPECT_EQ(w.u32(next + ai::block::kFreeHead), 0u) << "but no pool is set up";
    }
}

TEST(AiController, OneTankAlternatesWithTheControllersOwnEntry) {
    ControllerWorld w;
    using Turn = std::pair<std::string, uint32_t>;
    std::vector<Turn> turns;
    // The first call only starts the ring at index 0 and yields the tank. The next raises the
    // index to 1, equal to the tank count, and yields the own entry; the one after reaches 2,
    // wraps to 0 and refreshes the tank's entry.
    for (int f = 0; f < 6; ++f) turns.push_back(w.frame());
    const Turn tank{"tank_command_update", vehicle_tank_at(0)};
    const Turn own{"own", 0};
    EXPECT_EQ(turns, (std::vector<Turn>{tank, own, tank, own, tank, own}));
    EXPECT_EQ(w.relations->call_count(), 6u) << "the relations every frame";
    EXPECT_EQ(w.u32(kResult), 0u);
}

TEST(AiController, APlayerVehicleTakesTurnsWithItsTankAndComputerVehiclesFollowInTheirList) {
    ControllerWorld w;
    const uint32_t player = w.spawn_vehicle(0, 0);
    kiln::write32(w.rdram, player + veh::kFlags, kiln::read32(w.rdram, player + veh::kFlags) | vflag::kPad);
    using Turn = std::pair<std::string, uint32_t>;
    const Turn tank{"tank_command_update", vehicle_tank_at(0)};
    const Turn pad{"ai_vehicle_turn", w.u32(player + veh::kObject)};
    std::vector<Turn> turns;
    // Every second frame is the controller's own, so eight frames give four turns. From a tank
    // entry the walk accepts pad vehicles, which lets the player's vehicle in; from a vehicle
    // entry it excludes them, finds nothing and returns to the tank.
    for (int f = 0; f < 8; ++f) {
        const Turn t = w.frame();
        if (t.first != "own") turns.push_back(t);
    }
    EXPECT_EQ(turns, (std::vector<Turn>{tank, pad, tank, pad})) << "refreshing a vehicle entry skips pad vehicles";

    // Two computer vehicles in kind 1's list: the tank, the first, the second, the tank again.
    ControllerWorld c;
    const uint32_t first = c.spawn_vehicle(0, 1);
    const uint32_t second = c.spawn_vehicle(0, 1);
    std::vector<uint32_t> order;
    for (int f = 0; f < 8; ++f) {
        const Turn t = c.frame();
        if (t.first != "own") order.push_back(t.second);
    }
    // A new vehicle is linked at its list's head, so the second created comes first.
    EXPECT_EQ(order, (std::vector<uint32_t>{vehicle_tank_at(0), c.u32(second + veh::kObject),
                                            c.u32(first + veh::kObject), vehicle_tank_at(0)}));
}

TEST(AiController, AnEntryWhoseObjectWasReusedFallsBackToItsTank) {
    ControllerWorld w;
    const uint32_t v = w.spawn_vehicle(0, 1);
    const uint32_t object = w.u32(v + veh::kObject);
    EXPECT_EQ(w.frame().first, "tank_command_update");
    w.frame();
    EXPECT_EQ(w.frame().second, object);
    w.frame();
    // The first word of an object is its serial. The entry still holds the old one, so entry_valid
    // fails and the refresh writes the tank without walking the vehicles.
    kiln::write32(w.rdram, object, w.u32(object) + 1);  // freed and taken again under a new serial
    EXPECT_EQ(w.frame(), (std::pair<std::string, uint32_t>{"tank_command_update", vehicle_tank_at(0)}));
}

TEST(AiController, TheRefreshRingVisitsEveryTankOnceAFrameAndEndsOnTheOwnEntry) {
    // In the first frame the walk yields entries 0, 1 and 2, then the index reaches 3, the tank
    // count, and the own entry ends it.
    ControllerWorld w(3);
    const uint32_t v = w.spawn_vehicle(1, 1);
    auto& spare = w.fake(kAiTurnSpare, "ai_turn_spare");
    w.frame();
    const uint32_t ring = w.block + ai::block::kRefreshRing;
    EXPECT_EQ(kiln::read16(w.rdram, ring + ai::ring::kIndex), 3u) << "stopped on the entry after the last tank";
    EXPECT_EQ(w.u32(ring + 4 + 8 * 1), vehicle_tank_at(1)) << "its first visit only validates the entry";
    w.frame();
    EXPECT_EQ(w.u32(ring + 4 + 8 * 1), w.u32(v + veh::kObject)) << "the second takes the tank's vehicle";
    w.frame();
    // That one call came in the second frame, when entry 1 had just become the vehicle. In the
    // third no vehicle follows it, so the entry is the tank again and adds no call.
    ASSERT_EQ(spare.call_count(), 1u) << "the spare turn for a vehicle entry";
    EXPECT_EQ(spare.calls()[0].args[0], w.u32(v + veh::kObject));
}

TEST(AiController, TheClass28BookkeepingRunsOnceFromFrameOneHundred) {
    struct Case {
        const char* name;
        int32_t game_type;
        uint8_t owner;
        uint16_t count;
        uint32_t team;
    };
    // The team comes from the first object's owner alone, while the count covers the whole list
    // whoever owns the others. Owner 0x7F has no tank record, which leaves the team at 0.
    const Case cases[] = {
        {"game type 4: the first object's team and every object counted", 4, 1, 3, testing::kTeamB},
        {"game type 10 with an owner-less first object: no team", 10, 0x7F, 3, 0},
        {"another game type only marks it done", 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ControllerWorld w;  // one tank: the controller's own turn every other frame
        kiln::write32(w.rdram, kGameType, static_cast<uint32_t>(c.game_type));
        for (int i = 0; i < 3; ++i) w.class28_object(0);
        // The class list's first object is the one linked last.
        kiln::write8(w.rdram, w.call(objpool_list_first, {0, 28}) + 0x1B, c.owner);
        kiln::write32(w.rdram, kFrameCounter, 99);
        // Bookkeeping happens only on the controller's own turn. With one tank, two frames in a
        // row are sure to include it, wherever the ring stands.
        w.frame();
        w.frame();
        EXPECT_EQ(kiln::read8(w.rdram, w.block + ai::block::kBookkeepingDone), 0u) << c.name;
        kiln::write32(w.rdram, kFrameCounter, 100);
        w.frame();
        w.frame();
        EXPECT_EQ(kiln::read8(w.rdram, w.block + ai::block::kBookkeepingDone), 1u) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, w.block + ai::block::kClass28Count), c.count) << c.name;
        EXPECT_EQ(w.u32(w.block + ai::block::kClass28Team), c.team) << c.name;
        // A fourth object would raise the count to 4 if the list were counted again; the done flag
        // prevents that.
        w.class28_object(1);
        w.frame();
        w.frame();
        EXPECT_EQ(kiln::read16(w.rdram, w.block + ai::block::kClass28Count), c.count) << "only once: " << c.name;
    }
}

}  // namespace
}  // namespace game
