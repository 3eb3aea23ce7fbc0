/*
 * Applies a mod's BPS patch to the game image in memory, then runs the step registered beforehand,
 * if there is one. The step also runs when no patch mod is given, with replaced false, but not
 * after a failed patch, which returns early.
 */
#include "kiln/mods/rom_edits.hpp"

#include <atomic>
#include <span>
#include <utility>
#include <vector>

#include "kiln/cart_dma.hpp"
#include "kiln/mods/bps_patch.hpp"
#include "kiln/rom_store.hpp"

namespace kiln::mods {

namespace {
std::atomic<RomEditStep> rom_edit_step{nullptr};
}  // namespace

void set_rom_edit_step(RomEditStep step) { rom_edit_step.store(step, std::memory_order_release); }

ModLoadError apply_rom_edits(ModContext& context, const GameEntry& game, const ModHandle* patch_mod,
                             std::string& detail) {
    bool replaced = false;
    if (patch_mod != nullptr) {
        bool exists = false;
        const std::vector<char> patch = patch_mod->manifest.file_handle
                                            ? patch_mod->manifest.file_handle->read_file("patch.bps", exists)
                                            : std::vector<char>();
        if (!exists) {
            detail = "Internal error";
            return ModLoadError::InvalidRomPatch;
        }
        // The on-init edits are in the current image; the patch expects the image without them.
        std::vector<uint8_t> edited(get_rom().begin(), get_rom().end());
        const bool pristine = load_stored_rom(game.game_id);
        std::vector<uint8_t> patched;
        if (apply_bps_patch(get_rom(), std::span(reinterpret_cast<const uint8_t*>(patch.data()), patch.size()),
                            patched) != BpsPatchResult::Ok) {
            // The reload dropped the on-init edits, so a refused patch must put the earlier image
            // back.
            if (pristine) set_rom_contents(std::move(edited));
            detail.clear();
            return ModLoadError::InvalidRomPatch;
        }
        set_rom_contents(std::move(patched));
        replaced = true;
    }
    // The pointer is read once, so the null check and the call see the same step even if another
    // thread registers a new one.
    if (const RomEditStep step = rom_edit_step.load(std::memory_order_acquire)) step(context, replaced);
    return ModLoadError::Good;
}

}  // namespace kiln::mods
