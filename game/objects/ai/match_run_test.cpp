// A match of the computer driving on a box level: 24 vehicles of two tanks (18 computer-driven hunters and
// 6 vehicles on idle pads), the class-5 controller made by the level start's spawn, and the object
// framework's update pass run for 3,000 frames with the real planning, driving, movement, ground contact
// and collision, and every other routine of the game they reach, the sounds, the rumble and the pad
// reads among them: the pads are idle records as the controller read leaves them. The game's constants
// the run reaches are planted with plain values.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "motion/motion_test_world.hpp"
#include "objects/ai/ai_test_world.hpp"
#include "objects/object_pool.hpp"
#include "vehicles/vehicle_world.hpp"

namespace game {
namespace {

constexpr uint32_t kPenKind = 0x8;

struct AiMatch : testing::VehicleWorld {
    AiMatch() : VehicleWorld(testing::Neighbours::Real) {
        testing::plant_planner_constants(rdram);
        testing::plant_motion_constants(rdram);
        kiln::write8(rdram, kTankCount, 2);
        for (uint32_t t = 0; t < 3; ++t) kiln::write32(rdram, vehicle_tank_at(t) + 4, ai::kTankTag);
        // The idle pads as the controller read leaves them: players 0 and 1 on ports 0 and 1, nothing
        // held and the sticks centred.
        for (uint32_t p = 0; p < 4; ++p) kiln::write32(rdram, kPlayerPortMap + 4 * p, p < 2 ? p : 0xFFFFFFFF);
        for (uint32_t i = 0; i < 4 * kPadRecordSize; i += 2) {
            kiln::write16(rdram, kPadRecords + i, 0);
            kiln::write16(rdram, kPadPrevRecords + i, 0);
        }
        // The mover's speeds: top speed 10 per frame (at throttle 1), reached in 10 frames, lost in 20.
        const uint32_t mover = vehicle_type_at(testing::kTestType) + vtype::kMoverParams;
        kiln::writef32(rdram, mover + 0x04, 10.0f);
        kiln::writef32(rdram, mover + 0x08, 1.0f);
        kiln::writef32(rdram, mover + 0x0C, 0.5f);
        // The mover keeps its full speed after each move; pads read stick y 80 as full throttle.
        kiln::writef32(rdram, 0x80071E54, 1.0f);
        kiln::writef32(rdram, 0x80071F18, 80.0f);
        kiln::writef32(rdram, 0x80071F2C, 80.0f);
        kiln::writef32(rdram, 0x80071F84, 2.0f);
        // The box level has no ground surfaces: vehicles drive without ground contact.
        kiln::write16(rdram, 0x80116704, 1);
        // Hunters' parameters: refire, reach, follow share, cruising speed, retreat share, special chance.
        const float params[6] = {1.0f, 4.0f, 0.5f, 1.0f, 0.0f, 0.0f};
        for (uint32_t k = 0; k < 6; ++k) kiln::writef32(rdram, 0x80125C30 + 4 * k, params[k]);
        kiln::write16(rdram, vehicle_type_at(testing::kTestType) + ai::kTypeReachBase, 1000);
        // Steering: turn on the spot for a side point closer than 300, else creep at half speed.
        kiln::writef32(rdram, 0x8007160C, 2147483648.0f);
        kiln::writef32(rdram, 0x80071610, 300.0f);
        kiln::writef32(rdram, 0x80071614, 0.5f);
        kiln::write8(rdram, kObjPhaseEnable + 4, 1);
        kiln::write8(rdram, kObjPhaseEnable + 5, 1);
        // A level of boxes between the two sides, and a closed pen around the first hunter's start, of a
        // kind that also stops the push out of an enclosure.
        for (int16_t x = -3000; x <= 3000; x += 1500) place(testing::Box{x, 0, 0, -300, 300, -100, 100, 0, 100}, 0x1);
        place(testing::Box{-3300, -3220, 0, -240, 240, -20, 20, 0, 100}, kPenKind);
        place(testing::Box{-3300, -2780, 0, -240, 240, -20, 20, 0, 100}, kPenKind);
        place(testing::Box{-3520, -3000, 0, -20, 20, -240, 240, 0, 100}, kPenKind);
        place(testing::Box{-3080, -3000, 0, -20, 20, -240, 240, 0, 100}, kPenKind);
        // Progress toward a move target: the best distance starts far, the distances weigh the minor
        // difference by a half; a detour picks its point anywhere in the level's bounds.
        for (uint32_t a : {0x80071670u, 0x80071674u, 0x80071688u, 0x800716A0u, 0x800716A4u, 0x800716A8u, 0x800716ACu}) {
            kiln::writef32(rdram, a, 1.0e9f);
        }
        for (uint32_t a = 0x80071678; a <= 0x80071698; a += 8) {
            kiln::writef32(rdram, a, 1.0f);
            kiln::writef32(rdram, a + 4, 2.0f);
        }
        const uint32_t bounds = u32(kNodeTable);
        for (const auto& [off, value] :
             {std::pair{0xCu, -4000}, std::pair{0xEu, -4000}, std::pair{0x10u, 4000}, std::pair{0x12u, 4000}}) {
            kiln::write16(rdram, bounds + off, static_cast<uint16_t>(value));
        }
        kiln::writef32(rdram, 0x80071364, 1.0f);
        call(ai::objlist_spawn);
        block = u32(kSceneWord);
        for (uint32_t t = 0; t < 2; ++t) {
            for (int k = 0; k < 12; ++k) {
                const bool pad = k >= 9;
                const uint32_t r = request(t, pad ? 0 : 1, pad ? vflag::kPad : 0);
                kiln::writef32(rdram, r + spawn::kPosition, -3300.0f + 600.0f * static_cast<float>(k));
                kiln::writef32(rdram, r + spawn::kPosition + 4, t == 0 ? -3000.0f : 3000.0f);
                kiln::write16(rdram, r + spawn::kHeading, t == 0 ? 0 : 0x8000);
                kiln::write32(rdram, r + spawn::kAiState, 6);
                const uint32_t v = call(class4_spawn, {r});
                EXPECT_NE(v, 0u);
                (pad ? pads : hunters).push_back(v);
            }
        }
        fakes.clear_log();
    }
    void run_frame(int frame) {
        kiln::write32(rdram, kFrameCounter, static_cast<uint32_t>(frame));
        call(objpool_run_all, {0});
    }
    // Free nodes plus the nodes of the vehicles' path trees: the pool's 2047 (node 0 is no node) when no
    // node is lost, none is counted twice and the free list has no cycle. Nothing else holds nodes.
    uint32_t pool_total() const {
        std::vector<int> seen(ai::kPoolNodes, 0);
        auto node = [&](uint32_t i) { return block + ai::kNodeSize * i; };
        uint32_t free = 0;
        for (uint32_t a = kiln::read32(rdram, block + ai::block::kFreeHead); a != 0 && free <= ai::kPoolNodes;
             a = kiln::read32(rdram, a + ai::node::kNextFree)) {
            const uint32_t i = (a - block) / ai::kNodeSize;
            if (i == 0 || i >= ai::kPoolNodes || kiln::read8(rdram, a + ai::node::kKind) != ai::node::kFree) return 0;
            ++seen[i];
            ++free;
        }
        uint32_t held = 0;
        for (const auto& list : {hunters, pads}) {
            for (uint32_t v : list) {
                std::vector<uint16_t> todo;
                if (kiln::read16(rdram, v + ai::av::kRoot) != 0) todo.push_back(kiln::read16(rdram, v + ai::av::kRoot));
                while (!todo.empty() && held <= ai::kPoolNodes) {
                    const uint16_t i = todo.back();
                    todo.pop_back();
                    ++seen[i];
                    ++held;
                    const uint8_t kind = kiln::read8(rdram, node(i) + ai::node::kKind);
                    if (kind == ai::node::kWaypoint) todo.push_back(kiln::read16(rdram, node(i) + ai::node::kNext));
                    if (kind == ai::node::kFork) {
                        todo.push_back(kiln::read16(rdram, node(i) + ai::node::kBranch1));
                        todo.push_back(kiln::read16(rdram, node(i) + ai::node::kBranch2));
                    }
                    std::erase(todo, uint16_t{0});
                }
            }
        }
        if (std::any_of(seen.begin() + 1, seen.end(), [](int n) { return n != 1; })) return 0;
        return free + held;
    }
    float nearest_enemy(uint32_t v) const {
        float best = 1e30f;
        const uint32_t team = u32(u32(v + veh::kTank) + vtank::kTeam);
        for (const auto& list : {hunters, pads}) {
            for (uint32_t o : list) {
                if ((u32(o + veh::kFlags) & vflag::kInUse) == 0) continue;
                if (u32(u32(o + veh::kTank) + vtank::kTeam) == team) continue;
                best = std::min(best, std::hypot(fx(o + veh::kX) - fx(v + veh::kX), fx(o + veh::kY) - fx(v + veh::kY)));
            }
        }
        return best;
    }
    float fx(uint32_t a) const { return kiln::readf32(rdram, a); }
    uint32_t block = 0;
    std::vector<uint32_t> hunters;
    std::vector<uint32_t> pads;
};

TEST(AiMatchRun, ThreeThousandFramesOfHuntersOnABoxLevel) {
    AiMatch w;
    ASSERT_EQ(w.hunters.size(), 18u);
    ASSERT_EQ(w.pool_total(), ai::kPoolNodes - 1);
    for (uint32_t v : w.hunters) ASSERT_EQ(w.nearest_enemy(v), 6000.0f);
    int detours = 0;
    int pen_detours = 0;
    std::vector<uint32_t> state(w.hunters.size(), 0);
    for (int frame = 1; frame <= 3000; ++frame) {
        w.run_frame(frame);
        ASSERT_EQ(w.pool_total(), ai::kPoolNodes - 1) << "frame " << frame;
        for (size_t i = 0; i < w.hunters.size(); ++i) {
            const uint32_t s = w.u32(w.hunters[i] + veh::kAiState);
            if (s == 24 && state[i] != 24) {
                ++detours;
                if (i == 0) ++pen_detours;
            }
            state[i] = s;
        }
        w.fakes.clear_log();
    }
    // Every hunter outside the pen ends near an enemy: from 6,000 apart to within 1,000.
    for (size_t i = 1; i < w.hunters.size(); ++i) {
        EXPECT_LT(w.nearest_enemy(w.hunters[i]), 1000.0f) << "hunter " << i;
    }
    // The penned hunter got stuck against its pen, and the stuck detection sent it on detours; it is
    // still inside.
    EXPECT_GE(pen_detours, 1);
    const float x = w.fx(w.hunters[0] + veh::kX);
    const float y = w.fx(w.hunters[0] + veh::kY);
    EXPECT_TRUE(x > -3500.0f && x < -3100.0f && y > -3200.0f && y < -2800.0f) << x << ", " << y;
    EXPECT_GT(detours, pen_detours) << "hunters held up among the boxes detour too";
    // The idle pads kept their vehicles where they started.
    for (size_t i = 0; i < w.pads.size(); ++i) {
        EXPECT_EQ(w.fx(w.pads[i] + veh::kX), 2100.0f + 600.0f * static_cast<float>(i % 3)) << "pad " << i;
        EXPECT_EQ(w.fx(w.pads[i] + veh::kY), i < 3 ? -3000.0f : 3000.0f) << "pad " << i;
    }
}

}  // namespace
}  // namespace game
