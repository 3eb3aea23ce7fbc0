// Assembles the game's one code section from the modules' function lists.
#include "function_table.hpp"

#include <algorithm>

#include "game/routines.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "system/host_hooks.hpp"

namespace game {

namespace {

// Logs the N64 address and ends the whole process with exit code 1. It does not return, so the
// checks that call it need no fallback path.
[[noreturn]] void bad_entry(const char* what, uint32_t vram) {
    platform::log::error(platform::log::Channel::Runtime, "Game function table: {} at 0x{:08X}", what, vram);
    platform::quick_exit_process(1);
}

}  // namespace

// Entries stay in the order of the lists, and in list order within each one. An empty list adds
// nothing.
std::vector<SectionFunctionEntry> build_function_table(
    std::initializer_list<std::span<const FunctionListEntry>> lists) {
    std::vector<SectionFunctionEntry> table;
    for (const auto& list : lists) {
        for (const FunctionListEntry& e : list) {
            // The lower bound has to be tested first because the subtraction is unsigned. With the
            // section at 0x80071000 and 0x100000 bytes long, the last address let through is
            // 0x80170FFF; 0x80171000 gives an offset equal to the size and stops.
            if (e.vram < kGameEntry || e.vram - kGameEntry >= kCodeSize)
                bad_entry("address outside the code section", e.vram);
            if (e.func == nullptr) bad_entry("no host function", e.vram);
            table.push_back({e.func, e.vram - kGameEntry, e.rom_size});
        }
    }
    // Duplicates are looked for in a sorted copy, so the table itself keeps its order. After
    // sorting, equal offsets are neighbours: 0x40, 0, 0x40 becomes 0, 0x40, 0x40, and the address
    // reported is the section start plus 0x40.
    std::vector<uint32_t> offsets(table.size());
    std::transform(table.begin(), table.end(), offsets.begin(), [](const SectionFunctionEntry& e) { return e.offset; });
    std::sort(offsets.begin(), offsets.end());
    auto dup = std::adjacent_find(offsets.begin(), offsets.end());
    if (dup != offsets.end()) bad_entry("two functions registered", kGameEntry + *dup);
    return table;
}

CodeSectionEntry& code_section() {
    // The section below holds a bare pointer into this vector, so the vector must be static, be
    // built first and not grow afterwards.
    static std::vector<SectionFunctionEntry> functions =
        build_function_table({system_math_functions(),      system_runtime_functions(), system_library_functions(),
                              system_os_functions(),        boot_functions(),           video_functions(),
                              scheduler_functions(),        timing_functions(),         audio_library_functions(),
                              host_replacement_functions(), sound_driver_functions(),   controller_functions(),
                              synth_unused_functions(),     debugger_functions(),       match_functions(),
                              object_functions(),           mainloop_functions(),       model_functions(),
                              drawqueue_functions(),        sprite_functions(),         world_functions(),
                              screen_functions(),           motion_functions(),         view_functions(),
                              vehicle_functions(),          level_object_functions(),   ai_functions(),
                              turret_structure_functions(), objective_functions(),      effect_functions()});
    static CodeSectionEntry section{kCodeRom, kGameEntry, kCodeSize, functions.data(), functions.size(), nullptr, 0, 0};
    return section;
}

void register_code_section() {
    static const uint32_t section_ids[] = {0xFFFFFFFFu};
    kiln::register_code_sections({&code_section(), 1, 1}, section_ids);
}

}  // namespace game
