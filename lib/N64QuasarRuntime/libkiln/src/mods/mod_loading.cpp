// Loading the enabled mods for a game start (kiln/mods/mod_context.hpp): the sequence of its steps, the
// selection, the ROM edits and the dependency checks, and unloading.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kiln/cart_dma.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/host_jump.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/mods/mod_events.hpp"
#include "kiln/mods/mod_hooks.hpp"
#include "kiln/mods/rom_edits.hpp"
#include "kiln/recomp.hpp"

namespace kiln::mods {

std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& game, const std::string& game_mode_id,
                                                       uint8_t* rdram, int32_t load_address, int32_t& ram_used) {
    ram_used = 0;
    next_event_index = get_base_event_count();
    code_mods.clear();
    std::vector<ModLoadErrorDetails> errors;
    // The image the game's code was translated from: hooked functions are compiled again from it. It
    // keeps its bytes when the ROM edits below replace the stored image, so the code read later is the
    // code the ahead-of-time translation saw.
    std::shared_ptr<const std::vector<uint8_t>> rom_view = share_rom();
    if (game.has_code_image && game.code_image_callback != nullptr) {
        rom_view = std::make_shared<const std::vector<uint8_t>>(game.code_image_callback(*rom_view));
    }
    const auto game_entry = mod_game_indices.find(game.mod_game_id);
    if (game_entry == mod_game_indices.end()) return {{game.mod_game_id, ModLoadError::InvalidGame, ""}};
    if (!patched_functions.empty()) {
        std::printf("Mods already loaded!\n");
        std::fflush(stdout);
        return {};
    }
    const auto game_index = static_cast<int64_t>(game_entry->second);
    std::vector<size_t> selected;
    // The failed load's code never ran: its libraries are closed, so that they can be replaced and a
    // retry opens them afresh.
    const auto fail = [&] {
        unload_mods();
        for (size_t index : selected) opened_mods[index].release_load_state();
        return std::move(errors);
    };

    // Mod-index order, not load order: what is placed and bound does not depend on how the user
    // sorted the list; only the order hooks and listeners run in does.
    for (size_t index = 0; index < opened_mods.size(); ++index) {
        ModHandle& mod = opened_mods[index];
        const std::string& id = mod.manifest.mod_id;
        if (!mod_has_game(mod, game_index)) continue;
        if (!enabled_mods.contains(id) && !auto_enabled_mods.contains(id)) continue;
        if (mod.manifest.custom_gamemode && id != game_mode_id) continue;
        selected.push_back(index);
        loaded_mod_indices.try_emplace(id, index);
        std::printf("Loading mod %s\n", id.c_str());
        std::string detail;
        const ModLoadError error = activate_mod(mod, detail);
        if (error != ModLoadError::Good) errors.push_back({id, error, std::move(detail)});
    }
    std::fflush(stdout);
    if (!errors.empty()) return fail();

    // ROM edits, in this order on the pristine image: the one patch.bps, then the game's own edits
    // (its earlier game's sound patch and the recorded sound packs, in selection order), each step
    // on the image the step before left.
    // One ROM patch at most: two would each expect the image the other changes.
    const ModHandle* patch_mod = nullptr;
    for (size_t index : selected) {
        const ModHandle& mod = opened_mods[index];
        if (std::find(mod.content_types.begin(), mod.content_types.end(), patch_content_type) ==
            mod.content_types.end()) {
            continue;
        }
        if (patch_mod == nullptr) {
            patch_mod = &mod;
        } else {
            errors.push_back({mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                              "conflicts with " + patch_mod->manifest.display_name});
        }
    }
    if (!errors.empty()) return fail();
    std::string rom_detail;
    const ModLoadError rom_error = apply_rom_edits(*this, game, patch_mod, rom_detail);
    if (rom_error != ModLoadError::Good) {
        errors.push_back({patch_mod->manifest.mod_id, rom_error, std::move(rom_detail)});
        return fail();
    }

    std::vector<std::pair<ModLoadError, std::string>> dependency_errors;
    for (size_t index : selected) {
        check_dependencies(opened_mods[index], dependency_errors);
        for (auto& [error, detail] : dependency_errors) {
            errors.push_back({opened_mods[index].manifest.mod_id, error, std::move(detail)});
        }
    }
    if (!errors.empty()) return fail();

    // Placement, each mod after the one before; every mod's errors are collected.
    base_event_indices.assign(opened_mods.size(), 0);
    const bool rom_present = !rom_view->empty();
    uint32_t address = static_cast<uint32_t>(load_address);
    for (size_t index : code_mods) {
        ModHandle& mod = opened_mods[index];
        const size_t base_event_index = next_event_index;
        uint32_t bytes = 0;
        std::string detail;
        const CodeModLoadError error =
            place_mod_code(rdram, get_section_rom_map(), mod, address, rom_present, bytes, detail);
        if (error != CodeModLoadError::Good) {
            errors.push_back(
                {mod.manifest.mod_id, ModLoadError::CodeLoadFailed, code_load_error_detail(error, detail)});
            continue;
        }
        address += bytes;
        ram_used += static_cast<int32_t>(bytes);
        base_event_indices[index] = static_cast<uint32_t>(base_event_index);
    }
    if (!errors.empty()) return fail();

    resize_events(next_event_index);
    resize_hook_slots(hook_slots.size());
    replacement_hook_slots.assign(hook_slots.size(), false);

    for (size_t index : code_mods) {
        ModHandle& mod = opened_mods[index];
        std::string detail;
        const CodeModLoadError error = create_mod_code_handle(mod, base_event_indices[index], detail);
        if (error != CodeModLoadError::Good) {
            errors.push_back(
                {mod.manifest.mod_id, ModLoadError::CodeLoadFailed, code_load_error_detail(error, detail)});
        }
    }
    if (!errors.empty()) return fail();

    for (size_t index : code_mods) {
        ModHandle& mod = opened_mods[index];
        std::string detail;
        const CodeModLoadError error = bind_mod_code(mod, index, detail);
        if (error != CodeModLoadError::Good) {
            errors.push_back(
                {mod.manifest.mod_id, ModLoadError::CodeLoadFailed, code_load_error_detail(error, detail)});
        }
    }
    if (!errors.empty()) return fail();

    // Hooks on base functions that no mod replaces: those functions are compiled again with them.
    std::vector<std::pair<HookPoint, size_t>> regenerated;
    for (const auto& [point, slot] : hook_slots) {
        set_hook_slot_return(slot, point.at_return);
        if (!replacement_hook_slots[slot]) regenerated.emplace_back(point, slot);
    }
    if (!regenerated.empty()) {
        std::sort(regenerated.begin(), regenerated.end(), [](const auto& a, const auto& b) {
            if (a.first.section_rom != b.first.section_rom) return a.first.section_rom < b.first.section_rom;
            if (a.first.function_vram != b.first.function_vram) return a.first.function_vram < b.first.function_vram;
            return a.first.at_return < b.first.at_return;
        });
        errors = regenerate_hooked_functions(regenerated, get_section_rom_map(), *rom_view);
        if (!errors.empty()) return fail();
    }

    sort_event_callbacks(*this);
    sort_hook_callbacks(*this);
    loaded_game_index = game_index;
    return {};
}

void ModContext::unload_mods() {
    for (const auto& [function, patched] : patched_functions) {
        if (!write_host_code(reinterpret_cast<void*>(function), patched.saved_code)) {
            std::fprintf(stderr, "A replaced base function's code could not be restored\n");
        }
    }
    patched_functions.clear();
    replacement_hook_slots.clear();
    for (N64Kiln::BoundCallThunk& thunk : call_thunks) thunk.free();
    call_thunks.clear();
    loaded_mod_indices.clear();
    hook_slots.clear();
    next_event_index = get_base_event_count();
    code_mods.clear();
    clear_events();
    clear_hook_slots();
    loaded_game_index = -1;
}

}  // namespace kiln::mods
