// The ROM-image step of loading mods at a game start. The image starts as read from disk and the game
// entry's on-init callback has already edited it; a mod's "patch.bps" is made for the image as read
// from disk, so it is applied to that image, and the host's edits then follow on the patched image:
// pristine image, then the patch, then the host's own edits (made again when the patch replaced the
// image), then the content loaders that record their mods while the mods are enabled.
//
// Called by the mod loader with the mod context locked, on the thread that starts the game, before any
// game code runs. The host step is set once at start-up.
#pragma once

#include <string>

#include "kiln/game_registry.hpp"
#include "kiln/mods/mod_context.hpp"

namespace kiln::mods {

// What the host does after the patch: `rom_replaced` tells whether the patch replaced the image, so
// that the host's earlier edits must be made again.
using RomEditStep = void (*)(ModContext& context, bool rom_replaced);
// One step; a later call replaces it, null removes it. Before the game threads start.
void set_rom_edit_step(RomEditStep step);

// Applies `patch_mod`'s "patch.bps" (when not null) to the game's stored image as read from disk, or to
// the current image when the stored one cannot be read, then runs the host step. Returns Good, or
// InvalidRomPatch with `detail` ("Internal error" when the patch file cannot be read); on failure the
// image and the host step are left alone.
ModLoadError apply_rom_edits(ModContext& context, const GameEntry& game, const ModHandle* patch_mod,
                             std::string& detail);

}  // namespace kiln::mods
