// The game's code section: one table of host functions by N64 address, assembled from the lists
// that each module of game code exports, so a function is registered exactly once.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "kiln/gamecode.hpp"
#include "kiln/recomp.hpp"

namespace game {

constexpr uint32_t kCodeRom = 0x1000;
constexpr uint32_t kCodeSize = 0x100000;

// An entry of a module's list: N64 address, host function, ROM size of the function's code.
struct FunctionListEntry {
    uint32_t vram;
    TranslatedFunction* func;
    uint32_t rom_size;
};

// Every module's list. Each list lives beside its module's code.
std::span<const FunctionListEntry> system_math_functions();     // game/system: math, vectors, matrices
std::span<const FunctionListEntry> system_runtime_functions();  // game/system: compiler run-time routines
std::span<const FunctionListEntry> system_library_functions();  // game/system: copy, clear, printing, LZARI, codes
std::span<const FunctionListEntry> system_os_functions();       // the runtime's replacements of N64 OS routines
std::span<const FunctionListEntry> boot_functions();            // game/boot: boot, threads, cartridge reads
std::span<const FunctionListEntry> video_functions();           // game/video: video state, frame display lists
std::span<const FunctionListEntry> timing_functions();          // game/timing: frame timing and pacing
std::span<const FunctionListEntry> scheduler_functions();       // game/scheduler: the game's and the library's
std::span<const FunctionListEntry> audio_library_functions();   // game/synth: the synthesizer library
std::span<const FunctionListEntry> sound_driver_functions();    // game/sound: the sound driver
std::span<const FunctionListEntry> controller_functions();      // game/controller: pads, rumble, pak saves
std::span<const FunctionListEntry> synth_unused_functions();    // game/synth_unused: the second, unused audio library
std::span<const FunctionListEntry> debugger_functions();        // game/debugger: the debugger stub
std::span<const FunctionListEntry> match_functions();           // game/match: match rules and start
std::span<const FunctionListEntry> object_functions();          // game/objects: the object framework
std::span<const FunctionListEntry> mainloop_functions();        // game/mainloop: main loop, play frame, views
std::span<const FunctionListEntry> model_functions();           // game/models: key-frame blended parts
std::span<const FunctionListEntry> drawqueue_functions();       // game/drawqueue: draw queues, vertex pool
std::span<const FunctionListEntry> sprite_functions();          // game/sprites: images and textured rectangles
std::span<const FunctionListEntry> world_functions();           // game/world: heap, cells, collision, level loading
std::span<const FunctionListEntry> screen_functions();          // game/screens: the 2D screens and front end
std::span<const FunctionListEntry> motion_functions();          // game/motion: vehicle movement, ground, impulses
std::span<const FunctionListEntry> view_functions();            // game/views: views, visibility, projection, lights
std::span<const FunctionListEntry> vehicle_functions();         // game/vehicles: object class 4, the vehicles
std::span<const FunctionListEntry> level_object_functions();    // game/level_objects: radial broadcast, level objects
std::span<const FunctionListEntry> ai_functions();              // game/objects/ai: the computer driving
// game/objects: turrets, structures, toppling and breakable objects
std::span<const FunctionListEntry> turret_structure_functions();
std::span<const FunctionListEntry> objective_functions();  // game/objects: classes 7-10 and 17-20
std::span<const FunctionListEntry> effect_functions();     // game/effects: effects and weapons

// The assembled section table of the game (1 section), built on first use.
CodeSectionEntry& code_section();

// Joins module lists into one section function table. An address outside the section, an address
// listed twice or a missing host function stops the program with a message naming the address.
std::vector<SectionFunctionEntry> build_function_table(std::initializer_list<std::span<const FunctionListEntry>> lists);

// Hands the game's section to the runtime; the host calls it once before the runtime starts.
void register_code_section();

}  // namespace game

// A list entry for a routine that data can reach but that is not written yet: calling it stops the
// program naming its address.
#define GAME_MISSING_FUNCTION(vram, rom_size) \
    ::game::FunctionListEntry { (vram), &::kiln::missing_function<(vram)>, (rom_size) }
