// Test world of the computer driving: the game world with a controller block planted at a fixed
// address (AiControlPtr names it) and helpers that read and link path nodes the way the planner does.
#pragma once

#include <cstdint>
#include <vector>

#include "game/routines.hpp"
#include "objects/ai/ai.hpp"
#include "objects/ai/ai_records.hpp"
#include "objects/ai/estimate.hpp"
#include "testing/game_world.hpp"
#include "testing/world_builders.hpp"

namespace game::testing {

constexpr uint32_t kTestAiBlock = 0x80500000;  // in the expansion heap's region
constexpr uint32_t kTestSlots = 0x80510000;    // u16 slots that hold the test's trees

struct PoolWorld : GameWorld {
    PoolWorld() {
        kiln::write32(rdram, kSceneWord, kTestAiBlock);
        call(ai::path_pool_init, {kTestAiBlock});
    }

    uint32_t node(uint16_t index) const { return index == 0 ? 0 : kTestAiBlock + ai::kNodeSize * index; }
    uint8_t kind(uint16_t index) const { return kiln::read8(rdram, node(index) + ai::node::kKind); }
    uint16_t field16(uint16_t index, uint32_t off) const { return kiln::read16(rdram, node(index) + off); }
    void set16(uint16_t index, uint32_t off, uint16_t v) { kiln::write16(rdram, node(index) + off, v); }
    uint16_t parent(uint16_t index) const { return field16(index, ai::node::kParent); }

    uint16_t alloc(uint8_t kind, uint32_t out = 0) {
        return static_cast<uint16_t>(call(ai::path_node_alloc, {out, kind}));
    }
    // A new node of the kind linked below `parent` through the parent's field `link`.
    uint16_t child(uint16_t parent_index, uint32_t link, uint8_t kind) {
        const uint16_t c = alloc(kind);
        if (c == 0) return 0;
        set16(parent_index, link, c);
        set16(c, ai::node::kParent, parent_index);
        return c;
    }
    // A chain of n waypoints in the slot; the indices in order.
    std::vector<uint16_t> chain(uint32_t slot, int n) {
        std::vector<uint16_t> out;
        uint16_t prev = 0;
        for (int k = 0; k < n; ++k) {
            const uint16_t w =
                prev == 0 ? alloc(ai::node::kWaypoint) : child(prev, ai::node::kNext, ai::node::kWaypoint);
            if (w == 0) break;  // the pool is empty
            if (prev == 0) kiln::write16(rdram, slot, w);
            out.push_back(w);
            prev = w;
        }
        return out;
    }

    // The free list's nodes in order; stops (and fails) at a cycle or a node that is not free.
    std::vector<uint16_t> free_list() const {
        std::vector<uint16_t> out;
        for (uint32_t a = kiln::read32(rdram, kTestAiBlock + ai::block::kFreeHead); a != 0;
             a = kiln::read32(rdram, a + ai::node::kNextFree)) {
            const auto index = static_cast<uint16_t>((a - kTestAiBlock) / ai::kNodeSize);
            EXPECT_EQ(kiln::read8(rdram, a + ai::node::kKind), ai::node::kFree) << "node " << index;
            EXPECT_EQ(kiln::read16(rdram, a + ai::node::kIndex), index);
            if (out.size() > ai::kPoolNodes) {
                ADD_FAILURE() << "the free list has a cycle";
                break;
            }
            out.push_back(index);
        }
        return out;
    }

    // Every node of the tree in the slot, depth first; a node met twice fails the test and ends the walk.
    std::vector<uint16_t> tree(uint32_t slot) const {
        std::vector<uint16_t> out;
        std::vector<uint16_t> todo;
        if (kiln::read16(rdram, slot) != 0) todo.push_back(kiln::read16(rdram, slot));
        std::vector<bool> seen(ai::kPoolNodes);
        while (!todo.empty()) {
            const uint16_t i = todo.back();
            todo.pop_back();
            if (seen[i]) {
                ADD_FAILURE() << "node " << i << " twice in a tree";
                break;
            }
            seen[i] = true;
            out.push_back(i);
            std::vector<uint16_t> children;
            if (kind(i) == ai::node::kWaypoint) children = {field16(i, ai::node::kNext)};
            if (kind(i) == ai::node::kFork) children = {field16(i, ai::node::kBranch1), field16(i, ai::node::kBranch2)};
            for (uint16_t c : children) {
                if (c == 0) continue;
                EXPECT_EQ(parent(c), i) << "the parent link of node " << c;
                todo.push_back(c);
            }
        }
        return out;
    }
};

// The .rodata words of the planner: every distance estimate weighs the minor difference by a half,
// a side's end points lie 10 beyond the clearance, blocked waypoints stop 20 before the hit, and the
// side tables turn around a box face by face (direction 1 counter-clockwise, direction 2 clockwise).
constexpr float kTestSideGrowth = 10.0f;
constexpr float kTestBackOff = 20.0f;
constexpr float kTestReplanFactor = 2.0f;
inline void plant_planner_constants(uint8_t* rdram) {
    for (const ai::EstimateSite& s :
         {ai::site::kReplanStart, ai::site::kReplanGoal, ai::site::kSearchStart, ai::site::kBranchSecond,
          ai::site::kBranchFirst, ai::site::kPathCost, ai::site::kForkScore, ai::site::kWeaponChoose}) {
        for (uint32_t a : {s.pos_x_num, s.pos_y_num, s.neg_x_num, s.neg_y_num}) kiln::writef32(rdram, a, 1.0f);
        for (uint32_t a : {s.pos_x_div, s.pos_y_div, s.neg_x_div, s.neg_y_div}) kiln::writef32(rdram, a, 2.0f);
    }
    // The vector routine's length estimate that the planner's back-off steps use: the same half weight.
    for (uint32_t pair : {0x800725DCu, 0x800725E4u, 0x800725ECu, 0x800725F4u}) {
        kiln::writef32(rdram, pair, 1.0f);
        kiln::writef32(rdram, pair + 4, 2.0f);
    }
    kiln::writef32(rdram, 0x800710B0, kTestSideGrowth);
    kiln::writef32(rdram, 0x80071100, kTestReplanFactor);
    kiln::writef32(rdram, 0x80071104, kTestBackOff);
    kiln::writef32(rdram, 0x80071120, kTestBackOff);
    kiln::writef32(rdram, 0x800718EC, 2147483648.0f);
    // Next side by side 1..4 (high-y, low-y, high-x, low-x) for direction 2 and direction 1.
    const uint8_t second[8] = {0, 3, 4, 2, 1, 0, 0, 0};
    const uint8_t first[8] = {0, 4, 3, 1, 2, 0, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) {
        kiln::write8(rdram, 0x80114670 + i, second[i]);
        kiln::write8(rdram, 0x80114678 + i, first[i]);
    }
}

constexpr uint32_t kTestPlannerType = 0;
constexpr uint16_t kTestOuterRadius = 50;
constexpr uint16_t kTestInnerRadius = 30;
constexpr uint32_t kTestVehicleObject = 0x80225000;  // the planning vehicle's pool object (serial 77)

// A cell world with the controller's block in the bump heap and one computer-driven vehicle in slot
// 0 whose move target is a point.
struct PlannerWorld : CellWorld {
    PlannerWorld() {
        block = call(bump_alloc8, {ai::block::kSize});
        kiln::write32(rdram, kSceneWord, block);
        call(ai::path_pool_init, {block});
        plant_planner_constants(rdram);
        const uint32_t type = vehicle_type_at(kTestPlannerType);
        kiln::write16(rdram, type + ai::atype::kOuterRadius, kTestOuterRadius);
        kiln::write16(rdram, type + ai::atype::kInnerRadius, kTestInnerRadius);
        v = plant_vehicle(rdram, 0, 1000.0f, 1000.0f, 0, 0, kNoEntity);
        kiln::write32(rdram, v + veh::kType, kTestPlannerType);
        kiln::write32(rdram, v + veh::kObject, kTestVehicleObject);
        kiln::write32(rdram, kTestVehicleObject, 77);
        call(ai::nav_state_reset, {v});
    }
    void target(float x, float y) {
        kiln::write8(rdram, v + ai::av::kTargetKind, ai::kTargetPoint);
        kiln::writef32(rdram, v + ai::av::kTargetObject, x);
        kiln::writef32(rdram, v + ai::av::kTargetY, y);
    }
    uint32_t node(uint16_t index) const { return index == 0 ? 0 : block + ai::kNodeSize * index; }
    uint8_t kind(uint16_t i) const { return kiln::read8(rdram, node(i) + ai::node::kKind); }
    uint16_t next(uint16_t i) const { return kiln::read16(rdram, node(i) + ai::node::kNext); }
    // The path from the root: its nodes in order (waypoints, then a terminal if complete).
    std::vector<uint16_t> path() const {
        std::vector<uint16_t> out;
        for (uint16_t i = kiln::read16(rdram, v + ai::av::kRoot); i != 0 && out.size() <= ai::kPoolNodes;
             i = kind(i) == ai::node::kWaypoint ? next(i) : 0) {
            out.push_back(i);
        }
        return out;
    }
    size_t free_count() const {
        size_t n = 0;
        for (uint32_t a = kiln::read32(rdram, block + ai::block::kFreeHead); a != 0 && n <= ai::kPoolNodes;
             a = kiln::read32(rdram, a + ai::node::kNextFree)) {
            ++n;
        }
        return n;
    }
    uint8_t status() const { return kiln::read8(rdram, v + veh::kAiStatus); }
    float fx(uint32_t a) const { return kiln::readf32(rdram, a); }

    uint32_t block = 0;
    uint32_t v = 0;
};

}  // namespace game::testing
