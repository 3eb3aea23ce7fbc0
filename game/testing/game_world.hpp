// Test world for the game's system code: the program's RDRAM and a register context, the game's
// code section loaded into the address map, and recording stand-ins at the addresses of routines
// that later modules of the game own, each named as its owner names it and doing the least its
// callers rely on. A stand-in placed over a routine the game's table already holds fails the test:
// the module that writes a routine removes its stand-in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "function_table.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "system/host_hooks.hpp"

namespace game::testing {

// Routines of later modules that the system code calls, with their owners' names. A `written` one is in
// the game's table, but the worlds of other modules keep a recording stand-in over it, since running it
// needs a whole subsystem (the audio start-up creates the audio thread, the frame hand-shake blocks on
// its queues).
struct StandIn {
    uint32_t vram;
    const char* name;
    bool written = false;
};

inline constexpr StandIn kStandIns[] = {
    {0x80097560, "audio_init", true},
    {0x80097660, "audio_send_frame_msg", true},
    {0x800976AC, "audio_timing_update", true},
    {0x800A7664, "tank_projections_update"},
    {0x800B0444, "return_one"},
    {0x800C1BC8, "control_config_init", true},
    {0x800CD730, "pak_request"},
    // What the screens call of the game entities, gameplay and sequences.
    {0x800ACEB4, "bump_alloc8"},
    {0x800ACE70, "bump_heap_init"},
    {0x800A9D50, "light_table_clear"},
    {0x800BB53C, "level_load_graphics"},
    {0x800E92F0, "objective_step"},
    {0x800E944C, "progress_code_decode"},
};

// The bump heap's words: next free address and bytes left.
inline constexpr uint32_t kBumpNext = 0x8023A068;
inline constexpr uint32_t kBumpLeft = 0x8023A064;
inline constexpr uint32_t kBumpStart = 0x8023A070;
inline constexpr uint32_t kBumpSize = 0x15D5D8;

// The bump heap's allocation as the game has it: 8-byte rounding, 0 when the bytes left are too few.
inline void bump_alloc8_stand_in(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t size = (kiln::arg_u32(ctx, 0) + 7u) & ~7u;
    const uint32_t left = kiln::read32(rdram, kBumpLeft);
    if (left < size) {
        kiln::ret_u32(ctx, 0);
        return;
    }
    const uint32_t at = kiln::read32(rdram, kBumpNext);
    kiln::write32(rdram, kBumpNext, at + size);
    kiln::write32(rdram, kBumpLeft, left - size);
    kiln::ret_u32(ctx, at);
}

inline void bump_heap_init_stand_in(uint8_t* rdram, RegisterContext*) {
    kiln::write32(rdram, kBumpNext, kBumpStart);
    kiln::write32(rdram, kBumpLeft, kBumpSize);
}

// Whether the game's own table has a routine at the address.
inline bool game_table_has(uint32_t vram) {
    const CodeSectionEntry& section = code_section();
    for (uint64_t i = 0; i < section.function_count; ++i) {
        if (section.vram + section.functions[i].offset == vram) return true;
    }
    return false;
}

// Fills a host hook slot for the lifetime of the object and empties it again.
class ScopedHostHook {
public:
    ScopedHostHook(HostHook hook, TranslatedFunction* fn) : hook_(hook), previous_(host_hook(hook)) {
        set_host_hook(hook, fn);
    }
    ~ScopedHostHook() { set_host_hook(hook_, previous_); }
    ScopedHostHook(const ScopedHostHook&) = delete;
    ScopedHostHook& operator=(const ScopedHostHook&) = delete;

private:
    HostHook hook_;
    TranslatedFunction* previous_;
};

// Loads the game's section into the address map, as a game start does.
inline void load_game_section() {
    register_code_section();
    kiln::init_loaded_sections();
    kiln::load_code_sections(kCodeRom, kCodeVram, kCodeSize);
}

// Adds every stand-in to the set (after a section load: the load clears the map). return_one
// answers 1; the others only record their calls until a test scripts them.
inline std::map<std::string, kiln::testing::FakeFunction*> add_stand_ins(kiln::testing::FakeFunctions& fakes) {
    std::map<std::string, kiln::testing::FakeFunction*> by_name;
    for (const StandIn& s : kStandIns) {
        if (!s.written) {
            EXPECT_FALSE(game_table_has(s.vram)) << s.name << " is written now; remove its stand-in";
        }
        by_name[s.name] = &fakes.add(s.vram, s.name);
    }
    by_name["return_one"]->returns(1);
    by_name["audio_send_frame_msg"]->returns(0);
    by_name["bump_alloc8"]->does(bump_alloc8_stand_in);
    by_name["bump_heap_init"]->does(bump_heap_init_stand_in);
    by_name["level_load_graphics"]->returns(0);
    by_name["progress_code_decode"]->returns(0);
    return by_name;
}

struct GameWorld {
    GameWorld() {
        load_game_section();
        stand_ins = add_stand_ins(fakes);
    }

    kiln::testing::FakeFunction& stand_in(const std::string& name) { return *stand_ins.at(name); }

    // A recording fake over a routine of the game's table or a runtime replacement.
    kiln::testing::FakeFunction& fake(uint32_t vram, std::string name) { return fakes.add(vram, std::move(name)); }

    uint32_t call(TranslatedFunction* fn, std::initializer_list<uint32_t> args = {}) {
        return kiln::call_u32(rdram, ctx, fn, args);
    }
    uint32_t u32(uint32_t addr) const { return kiln::read32(rdram, addr); }
    int16_t s16(uint32_t addr) const { return kiln::reads16(rdram, addr); }

    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    kiln::testing::FakeFunctions fakes;
    std::map<std::string, kiln::testing::FakeFunction*> stand_ins;
};

}  // namespace game::testing
