// Tests of the control-kind helpers: collecting vehicles of a mask by team, dropping a vehicle from
// every relation, the first slot of a mask, and the steering and stuck resets.
#include <gtest/gtest.h>

#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

constexpr uint32_t kList = testing::kTestSlots + 0x100;

// Tanks 0 and 2 on team 0, tank 1 on team 1; vehicles in slots 0..5.
struct MaskWorld : testing::CellWorld {
    MaskWorld() {
        testing::plant_team(rdram, 0);
        testing::plant_team(rdram, 1);
        testing::plant_tank(rdram, 0, 0);
        testing::plant_tank(rdram, 1, 1);
        testing::plant_tank(rdram, 2, 0);
        const uint32_t tanks[] = {0, 1, 2, 1, 0x7F, 0};
        for (uint32_t s = 0; s < 6; ++s) {
            const uint32_t v = testing::plant_vehicle(rdram, s, 0, 0, 0, tanks[s], kNoEntity);
            kiln::write32(rdram, v + veh::kSlotBit, 1u << s);
        }
        kiln::write32(rdram, vehicle_at(5) + veh::kFlags, 0);  // not in use
    }
    std::vector<uint32_t> list() const {
        std::vector<uint32_t> out;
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
    const Case cases[] = {
        {"the own team's", 1, 0, {0, 2}},
        {"the other teams'", 0, 1, {1, 3}},
        {"both", 1, 1, {0, 1, 2, 3}},
        {"neither", 0, 0, {}},
    };
    for (const Case& c : cases) {
        MaskWorld w;
        kiln::write32(w.rdram, w.ctx->r29 + 0x10, c.other);
        const uint32_t n = w.call(ai::vehicles_collect, {kList, 0x3F, team_at(0), c.same});
        std::vector<uint32_t> want;
        for (uint32_t s : c.slots) want.push_back(vehicle_at(s));
        EXPECT_EQ(n, want.size()) << c.name;
        EXPECT_EQ(w.list(), want) << c.name;
    }
    MaskWorld w;
    kiln::write32(w.rdram, w.ctx->r29 + 0x10, 1);
    EXPECT_EQ(w.call(ai::vehicles_collect, {kList, 0x05, team_at(0), 1}), 2u) << "only the mask's slots";
}

TEST(VehicleMasks, DroppingAVehicleTakesItsBitOutOfItsAlliesAndEnemies) {
    MaskWorld w;
    const uint32_t v = vehicle_at(0);
    kiln::write32(w.rdram, v + ai::av::kAllies, 0x1F);   // slots 1 and 3 are not allies: left alone
    kiln::write32(w.rdram, v + ai::av::kEnemies, 0x1F);  // slot 2 is no enemy: left alone
    for (uint32_t s = 1; s < 5; ++s) {
        kiln::write32(w.rdram, vehicle_at(s) + ai::av::kAllies, 0xFF);
        kiln::write32(w.rdram, vehicle_at(s) + ai::av::kEnemies, 0xFF);
    }
    w.call(ai::vehicle_relations_drop, {v});
    EXPECT_EQ(w.u32(v + ai::av::kAllies), 0u);
    EXPECT_EQ(w.u32(v + ai::av::kEnemies), 0u);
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
    EXPECT_EQ(w.call(ai::mask_first_vehicle, {0x00000C00}), vehicle_at(10));
    EXPECT_EQ(w.call(ai::mask_first_vehicle, {0}), 0u);
    kiln::write32(w.rdram, kList, 0x1234);
    w.call(ai::word_clear, {kList});
    EXPECT_EQ(w.u32(kList), 0u);
}

TEST(SteerReset, TheSteeringAndTheStuckRecordStartAgain) {
    MaskWorld w;
    const uint32_t v = vehicle_at(0);
    for (uint32_t off = 0x128; off < 0x150; off += 4) kiln::write32(w.rdram, v + off, 0x12345678);
    kiln::write32(w.rdram, kVehicleFrameCounter, 4321);
    w.call(ai::nav_steer_reset, {v});
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x128, 0},          {0x12C, 0},    {0x130, 0},           // +0x130 and +0x132 cleared
        {0x134, 0xFFFF5678}, {0x138, 4321}, {0x13C, 0x00005678},  // the halfwords after them kept
        {0x140, 0},          {0x144, 0},    {0x148, 0},          {0x14C, 0},
    };
    for (const auto& [off, want] : words) EXPECT_EQ(w.u32(v + off), want) << std::hex << off;
}

}  // namespace
}  // namespace game
