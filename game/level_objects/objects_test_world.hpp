// A test world for the level objects, weapons and effects: the game world with the sine table planted,
// a seeded random generator, a pool allocation that hands out one chosen record, and helpers that read
// the call log by name and tell the generator's state after a number of draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "system/math_test_world.hpp"
#include "system/random.hpp"
#include "testing/game_world.hpp"

namespace game::testing {

constexpr uint32_t kObjectSeed = 0x2468ACE1;
constexpr uint32_t kObjectRecord = kObjPool + kObjRecordSize * 6;
constexpr uint32_t kFrameCounterAt = 0x8021945C;
constexpr uint32_t kFrameStepAt = 0x80219488;

struct ObjectsWorld : GameWorld {
    ObjectsWorld() {
        plant_sine_table(rdram);
        plant_angle_constants(rdram);
        kiln::write32(rdram, kRandomSeed, kObjectSeed);
        // random_float's conversion constants: 2^32 for a state negative as signed and as the divisor.
        kiln::writef64(rdram, 0x800725B0, 4294967296.0);
        kiln::writef32(rdram, 0x800725B8, 4294967296.0f);
        kiln::writef32(rdram, kFrameStepAt, 1.0f);
        // The matrix routines' ones (identity, the two axis builders, the three turns).
        for (uint32_t one : {0x80072640u, 0x80072644u, 0x80072648u, 0x80072654u, 0x80072658u, 0x8007265Cu})
            kiln::writef32(rdram, one, 1.0f);
        alloc = &fake(kObjpoolAlloc, "objpool_alloc").returns(kObjectRecord);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : fakes.calls()) out.push_back(c.name);
        return out;
    }
    std::vector<kiln::testing::FakeCall> calls_of(const std::string& name) const {
        std::vector<kiln::testing::FakeCall> out;
        for (const auto& c : fakes.calls()) {
            if (c.name == name) out.push_back(c);
        }
        return out;
    }
    // The generator's state after `draws` steps from the test's seed, by the game's own routine.
    uint32_t seed_after(int draws) {
        const uint32_t now = u32(kRandomSeed);
        kiln::write32(rdram, kRandomSeed, kObjectSeed);
        for (int i = 0; i < draws; ++i) random_u32(rdram, ctx);
        const uint32_t then = u32(kRandomSeed);
        kiln::write32(rdram, kRandomSeed, now);
        return then;
    }
    void set_f(uint32_t addr, float v) { kiln::writef32(rdram, addr, v); }
    float f(uint32_t addr) const { return kiln::readf32(rdram, addr); }
    void set_frame(uint32_t frame) { kiln::write32(rdram, kFrameCounterAt, frame); }
    void points(uint32_t addr, std::initializer_list<float> values) {
        uint32_t a = addr;
        for (float v : values) {
            kiln::writef32(rdram, a, v);
            a += 4;
        }
    }

    kiln::testing::FakeFunction* alloc = nullptr;
};

}  // namespace game::testing
