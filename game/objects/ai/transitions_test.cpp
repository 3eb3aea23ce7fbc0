// Tests of the control-kind helpers: collecting vehicles of a mask by team, dropping a vehicle from
// every relation, the first slot of a mask, and the steering and stuck resets.
#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

// The cases plant vehicles, tanks and teams in emulated memory, call one of the transition
// routines and compare the words it leaves. MaskWorld serves the mask helpers and the steering
// reset with a fixed spread of teams over six slots. KindWorld builds on the planner's world for
// whole kind changes and replaces the state entry and the probe routines by fakes that record
// their calls. For that reason an entered state shows in the call log and not in the vehicle's
// state word. Case tables give a new world to each row, so no row sees what an earlier one wrote.
constexpr uint32_t kList = testing::kTestSlots + 0x100;

// Tanks 0 and 2 on team 0, tank 1 on team 1; vehicles in slots 0..5.
struct MaskWorld : testing::CellWorld {
    MaskWorld() {
        testing::plant_team(rdram, 0);
        testing::plant_team(rdram, 1);
        testing::plant_tank(rdram, 0, 0);
        testing::plant_tank(rdram, 1, 1);
        testing::plant_tank(rdram, 2, 0);
        // Slots 0 and 2 end up on team 0, slots 1 and 3 on team 1. Slot 4 names a tank that is not
        // there and so has no team.
        const uint32_t tanks[] = {0, 1, 2, 1, 0x7F, 0};
        for (uint32_t s = 0; s < 6; ++s) {
            const uint32_t v = testing::plant_vehicle(rdram, s, 0, 0, 0, tanks[s], kNoEntity);
            // The drop routine reads the bit from the record instead of working it out from the
            // slot, so it has to be planted.
            kiln::write32(rdram, v + veh::kSlotBit, 1u << s);
        }
        // Its tank is on team 0, so nothing but the missing flag keeps slot 5 out of the results.
        kiln::write32(rdram, vehicle_at(5) + veh::kFlags, 0);  // not in use
    }
    std::vector<uint32_t> list() const {
        std::vector<uint32_t> out;
        // The first word is the count, and the addresses follow from +4.
        for (uint32_t k = 0; k < u32(kList); ++k) out.push_back(u32(kList + 4 + 4 * k));
        return out;
    }
};

TEST(VehicleMasks, CollectTakesVehiclesInUseByTeamAndNoneWithoutTank) {
    struct Case {
        const char* name;
        uint32_t same, other;
        std::vector<uint32_t> slots;
    };
    // The mask 0x3F names all six slots. Slots 4 and 5 are in no row, not even in the one that
    // asks for both sides: one has no team and the other is not in use.
    const Case cases[] = {
        {"the own team's", 1, 0, {0, 2}},
        {"the other teams'", 0, 1, {1, 3}},
        {"both", 1, 1, {0, 1, 2, 3}},
        {"neither", 0, 0, {}},
    };
    for (const Case& c : cases) {
        MaskWorld w;
        // The fifth argument lies on the stack at +0x10, behind the room for the four that go in
        // registers. It is written before the call because w.call passes just those four.
        kiln::write32(w.rdram, w.ctx->r29 + 0x10, c.other);
        const uint32_t n = w.call(ai::vehicles_collect, {kList, 0x3F, team_at(0), c.same});
        std::vector<uint32_t> want;
        for (uint32_t s : c.slots) want.push_back(vehicle_at(s));
        EXPECT_EQ(n, want.size()) << c.name;
        EXPECT_EQ(w.list(), want) << c.name;
    }
    MaskWorld w;
    kiln::write32(w.rdram, w.ctx->r29 + 0x10, 1);
    // 0x05 is slots 0 and 2. Both switches are on, so slots 1 and 3 would pass the team test and
    // are left out by the mask alone.
    EXPECT_EQ(w.call(ai::vehicles_collect, {kList, 0x05, team_at(0), 1}), 2u) << "only the mask's slots";
}

TEST(VehicleMasks, DroppingAVehicleTakesItsBitOutOfItsAlliesAndEnemies) {
    MaskWorld w;
    const uint32_t v = vehicle_at(0);
    // 0x1F names slots 0 to 4, the vehicle itself included. It is therefore collected as its own
    // ally, which does no harm, as its masks end at 0 anyway.
    kiln::write32(w.rdram, v + ai::av::kAllies, 0x1F);   // slots 1 and 3 are not allies: left alone
    kiln::write32(w.rdram, v + ai::av::kEnemies, 0x1F);  // slot 2 is no enemy: left alone
    // Full masks in the others show that just one bit goes: 0xFF without the bit of slot 0 is
    // 0xFE.
    for (uint32_t s = 1; s < 5; ++s) {
        kiln::write32(w.rdram, vehicle_at(s) + ai::av::kAllies, 0xFF);
        kiln::write32(w.rdram, vehicle_at(s) + ai::av::kEnemies, 0xFF);
    }
    w.call(ai::vehicle_relations_drop, {v});
    EXPECT_EQ(w.u32(v + ai::av::kAllies), 0u);
    EXPECT_EQ(w.u32(v + ai::av::kEnemies), 0u);
    // Of slots 1 to 4, only slot 2 shares the team, so it alone loses the bit here. In the enemy
    // row those are slots 1 and 3.
    const uint32_t allies[] = {0xFF, 0xFE, 0xFF, 0xFF};   // slots 1..4
    const uint32_t enemies[] = {0xFE, 0xFF, 0xFE, 0xFF};  // slot 4 has no tank: of no team
    for (uint32_t s = 1; s < 5; ++s) {
        EXPECT_EQ(w.u32(vehicle_at(s) + ai::av::kAllies), allies[s - 1]) << s;
        EXPECT_EQ(w.u32(vehicle_at(s) + ai::av::kEnemies), enemies[s - 1]) << s;
    }
}

TEST(VehicleMasks, TheFirstSlotOfAMask) {
    MaskWorld w;
    EXPECT_EQ(w.call(ai::mask_lowest_slot, {0x00800000}), 23u);
    EXPECT_EQ(w.call(ai::mask_lowest_slot, {0x00000006}), 1u);
    // 0xC00 has bits 10 and 11 set, and the lower one decides.
    EXPECT_EQ(w.call(ai::mask_first_vehicle, {0x00000C00}), vehicle_at(10));
    EXPECT_EQ(w.call(ai::mask_first_vehicle, {0}), 0u);
    kiln::write32(w.rdram, kList, 0x1234);
    w.call(ai::word_clear, {kList});
    EXPECT_EQ(w.u32(kList), 0u);
}

TEST(SteerReset, TheSteeringAndTheStuckRecordStartAgain) {
    MaskWorld w;
    const uint32_t v = vehicle_at(0);
    // The pattern covers 0x128 to 0x14C, so a word that the reset misses, or a halfword it should
    // keep, can be told from a cleared one.
    for (uint32_t off = 0x128; off < 0x150; off += 4) kiln::write32(w.rdram, v + off, 0x12345678);
    kiln::write32(w.rdram, kFrameCounter, 4321);
    w.call(ai::nav_steer_reset, {v});
    // The stuck record starts at 0x134. Its halfword 0xFFFF fills the upper half there and the
    // lower 0x5678 stays, while 0x138 takes the frame counter. The last word, 0x14C, lies behind
    // that record and is cleared by the steering reset itself.
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x128, 0},          {0x12C, 0},    {0x130, 0},           // +0x130 and +0x132 cleared
        {0x134, 0xFFFF5678}, {0x138, 4321}, {0x13C, 0x00005678},  // the halfwords after them kept
        {0x140, 0},          {0x144, 0},    {0x148, 0},          {0x14C, 0},
    };
    for (const auto& [off, want] : words) EXPECT_EQ(w.u32(v + off), want) << std::hex << off;
}

// A vehicle of the planner's world changing kinds; the state entry and the probe are recorded.
struct KindWorld : testing::PlannerWorld {
    KindWorld() {
        // No behaviour is given to these fakes: they record the call, and the state word of the
        // vehicle stays as it was.
        enter = &fake(0x80086208, "func_80086208");
        attach = &fake(kProbeAttach, "probe_attach");
        detach = &fake(kProbeDetach, "probe_detach");
        kiln::write32(rdram, v + veh::kSlotBit, 1u << 0);
        // The exit limit is read from this address, so a value the test can recognise is planted
        // there.
        kiln::writef32(rdram, 0x80071380, 33.0f);
        testing::plant_tank(rdram, 0, 0);
        kiln::write32(rdram, tank_at(0) + 0x1DC, 0x3F800000);  // refire factor 1.0
        // Zeroed past +0x18, the word that names the requested state.
        for (uint32_t off = 0; off < 0x20; off += 4) kiln::write32(rdram, kRequest + off, 0);
    }
    void change(int32_t from, int32_t to, uint32_t request = 0) {
        // Emptied before the change, so the counts cover this one change and nothing from building
        // the world or planning a path.
        fakes.clear_log();
        call(ai::func_80089F40, {v, static_cast<uint32_t>(from), static_cast<uint32_t>(to), request});
    }
    static constexpr uint32_t kRequest = testing::kTestSlots + 0x200;
    kiln::testing::FakeFunction* enter;
    kiln::testing::FakeFunction* attach;
    kiln::testing::FakeFunction* detach;
};

TEST(KindChange, AnEqualKindChangesNothing) {
    KindWorld w;
    // Taken before both changes, so a write to the vehicle by either of them would show in the
    // comparison.
    const auto before = kiln::testing::read_bytes(w.rdram, w.v, 0x4CC);
    w.change(4, 4, KindWorld::kRequest);
    w.change(1, 1);
    EXPECT_TRUE(w.fakes.calls().empty());
    EXPECT_EQ(kiln::testing::read_bytes(w.rdram, w.v, 0x4CC), before);
    EXPECT_EQ(w.u32(ai::kPlayerDrivenMask), 0u);
}

TEST(KindChange, SetUpChoosesTheFirstStateByRequestAndType) {
    struct Case {
        const char* name;
        uint32_t type;
        bool request;
        uint32_t state;   // of the request
        // The request for 14 ends with state 0: the set-up clears the word and the faked entry
        // does not fill it. Without a request the planted 0x55 stays, because nothing clears it on
        // that path.
        int32_t entered;  // the state entered through func_80086208, -1 for none
        uint32_t state_after;
        uint8_t status_after;
    };
    const Case cases[] = {
        {"no request: state 27", 0, false, 0, 27, 0x55, 0},
        {"no request, type 11: status 0x20, the state kept", 11, false, 0, -1, 0x55, 0x20},
        {"a request naming 14 enters it", 0, true, 14, 14, 0, 0},
        {"a request naming 9 drives out first", 0, true, 9, -1, 25, 0},
    };
    for (const Case& c : cases) {
        KindWorld w;
        kiln::write32(w.rdram, w.v + veh::kType, c.type);
        kiln::write32(w.rdram, w.v + veh::kAiState, 0x55);
        // 0xFF lets a cleared status be told from one that was never written.
        kiln::write8(w.rdram, w.v + veh::kAiStatus, 0xFF);
        kiln::write32(w.rdram, KindWorld::kRequest + 0x18, c.state);
        // From 4 to 1 does two things at once: it leaves the set-up kind and becomes
        // computer-driven, which is why one attach is expected in each row.
        w.change(4, 1, c.request ? KindWorld::kRequest : 0);
        ASSERT_EQ(w.enter->call_count(), c.entered >= 0 ? 1u : 0u) << c.name;
        if (c.entered >= 0) {
            EXPECT_EQ(w.enter->calls()[0].args[1], static_cast<uint32_t>(c.entered)) << c.name;
        }
        EXPECT_EQ(w.u32(w.v + veh::kAiState), c.state_after) << c.name;
        EXPECT_EQ(kiln::read8(w.rdram, w.v + veh::kAiStatus), c.status_after) << c.name;
        EXPECT_EQ(w.attach->call_count(), 1u) << "computer driving attaches the probe: " << c.name;
        if (c.state_after == 25) {
            // The requested 9 waits here while the vehicle drives out in state 25.
            EXPECT_EQ(w.u32(w.v + ai::exit_state::kAfter), 9u);
            EXPECT_NE(w.u32(w.v + veh::kFlags) & 0x100, 0u) << "the drive-out steers itself";
            EXPECT_EQ(w.fx(w.v + ai::exit_state::kLimit), 33.0f);
        }
    }
}

TEST(KindChange, MembershipMovesTheProbeAndThePlayerBitOnlyWhenItChanges) {
    struct Case {
        const char* name;
        int32_t from, to;
        uint32_t flags;
        size_t attaches, detaches;
        uint32_t mask_after;  // from a mask holding the vehicle's bit when it starts player-driven
    };
    // In the third row the kind changes but the vehicle is player-driven before and after, so the
    // mask keeps its bit. In the second row kind 3 lacks the flag and counts as not player-driven,
    // so going to 0 sets the bit.
    const Case cases[] = {
        {"1 to 2: neither attach nor detach", 1, 2, vflag::kInUse, 0, 0, 0},
        {"3 without flag 0x02 to 0: the player bit is set", 3, 0, vflag::kInUse, 0, 0, 1},
        {"0 to 3 with flag 0x02: still player-driven", 0, 3, vflag::kInUse | vflag::kPad, 0, 0, 1},
        {"0 to 1: the bit goes, the probe comes", 0, 1, vflag::kInUse, 1, 0, 0},
        {"2 to 0: the probe goes, the bit comes", 2, 0, vflag::kInUse, 0, 1, 1},
    };
    for (const Case& c : cases) {
        KindWorld w;
        kiln::write32(w.rdram, w.v + veh::kFlags, c.flags);
        // Repeats the rule of player_driven() in the tested code; a change to that rule has to be
        // made here too.
        const bool starts_player = c.from == 0 || (c.from == 3 && (c.flags & vflag::kPad) != 0);
        // The vehicle has slot bit 0, so its share of the mask is the value 1.
        kiln::write32(w.rdram, ai::kPlayerDrivenMask, starts_player ? 1u : 0u);
        w.change(c.from, c.to);
        EXPECT_EQ(w.attach->call_count(), c.attaches) << c.name;
        EXPECT_EQ(w.detach->call_count(), c.detaches) << c.name;
        EXPECT_EQ(w.u32(ai::kPlayerDrivenMask), c.mask_after) << c.name;
    }
}

TEST(KindChange, RemovalDropsTheRelationsAndGivesThePathBackOnlyWithAController) {
    for (const bool controller : {true, false}) {
        KindWorld w;
        w.target(4000.0f, 1500.0f);
        // A real path is planned first, since there must be nodes to give back: the target leads
        // to a path of two.
        w.call(ai::nav_plan_update, {w.v});
        ASSERT_EQ(w.path().size(), 2u);
        // 6 stands for slots 1 and 2. The relations have to go in both runs, whether or not there
        // is a controller.
        kiln::write32(w.rdram, w.v + ai::av::kEnemies, 6);
        // Cleared after the planning, which takes its nodes from the controller's pool.
        if (!controller) kiln::write32(w.rdram, kSceneWord, 0);
        // Kind 1 is computer-driven and 4 is not, so the removal detaches the probe as well.
        w.change(1, 4);
        EXPECT_EQ(w.u32(w.v + ai::av::kEnemies), 0u) << controller;
        EXPECT_EQ(w.detach->call_count(), 1u) << controller;
        if (controller) {
            EXPECT_EQ(w.u32(w.v + ai::av::kSolution), 0u);
            // With both nodes returned, the pool counts 2047 free ones.
            EXPECT_EQ(w.free_count(), 2047u);
        } else {
            EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), 2u) << "no pool: the nodes stay";
        }
    }
}

}  // namespace
}  // namespace game
