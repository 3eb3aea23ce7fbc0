// A test world for the bases, carried objects, goal zones, pickups, wrecks and their neighbours: the
// level objects' world (sine table, seeded generator) with the object pool's real allocation over a
// pool that objclass_register_all has just cleared, recording cell-entity placing and freeing (the
// placed ones numbered from 1), tanks and teams, and vehicles with their class-4 pool records.
#pragma once

#include <cstdint>
#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "level_objects/objects_test_world.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "testing/world_builders.hpp"

namespace game::testing {

constexpr uint32_t kVehiclePoolRecord = kObjPool + kObjRecordSize * 1000;  // beyond what the tests take

struct ObjectiveWorld : ObjectsWorld {
    ObjectiveWorld() {
        for (uint32_t reset : {kClearBlock801AD128, kClass28Init, kClearWord80125AC0, kRadialEventReset})
            fake(reset, "class_reset");
        kiln::add_loaded_function(static_cast<int32_t>(kObjpoolAlloc), objpool_alloc);
        call(objclass_register_all);
        place = &fake(kCellEntityPlace, "cell_entity_place")
                     .records_stack_args(9)
                     .does([this](uint8_t*, RegisterContext* c) { c->r2 = static_cast<gpr>(++placed); });
        freed = &fake(kCellEntityFree, "cell_entity_free");
        moved = &fake(kCellEntityMoveTo, "cell_entity_move_to");
        fake(kCellEntitySetCell, "cell_entity_set_cell");
        messages = &fake(kPostMessageWithSfx, "post_message_with_sfx");
        kiln::write8(rdram, kTankCount, 2);
        kiln::write8(rdram, kPlayerCount, 1);
        for (uint32_t t = 0; t < 2; ++t) {
            plant_team(rdram, t);
            plant_tank(rdram, t, t, t == 0 ? 0x03 : 0x01);
        }
        fakes.clear_log();
    }
    // A vehicle of a tank at (x, y) in area 0 with its class-4 pool record, the k-th of the test.
    uint32_t vehicle_of(uint32_t tank_index, uint32_t k = 0, float x = 0.0f, float y = 0.0f) {
        const uint32_t v = plant_vehicle(rdram, k, x, y, 0, tank_index, 0xFFFF);
        const uint32_t object = kVehiclePoolRecord + kObjRecordSize * k;
        kiln::write32(rdram, object + obj::kClass, 4);
        kiln::write32(rdram, object + 0x0C, v);
        kiln::write32(rdram, v, object);
        kiln::write32(rdram, v + 0x1E0, 0x03);
        kiln::write32(rdram, v + 0xA0, 0);
        return v;
    }
    uint32_t pool_of(uint32_t v) const { return u32(v); }
    // Message numbers posted, with the tank record each went to.
    std::vector<std::pair<uint32_t, uint32_t>> posted() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : messages->calls()) out.emplace_back(c.args[0], c.args[1]);
        return out;
    }
    uint32_t u8(uint32_t a) const { return kiln::read8(rdram, a); }

    uint32_t placed = 0;
    kiln::testing::FakeFunction* place = nullptr;
    kiln::testing::FakeFunction* freed = nullptr;
    kiln::testing::FakeFunction* moved = nullptr;
    kiln::testing::FakeFunction* messages = nullptr;
};

}  // namespace game::testing
