// What a mod's call of an import from an optional dependency that is not loaded runs: the loader binds
// such imports to stubs that reach this handler, so the mod loads and only an actual call stops the
// program, naming the mod, the function and the missing dependency.
#pragma once

#include <cstdint>

#include "kiln/register_context.hpp"

namespace kiln::mods {

// `bound`: the calling mod's index in the low 32 bits, the import's index in the high 32 bits. Reports
// "Fatal error in mod "<id>": Called function "<name>" in unmet optional dependency "<dependency>"." and
// ends the process with status 1. Runs on the emulated thread that made the call; its lookups take
// the mod-context mutex.
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, RegisterContext* ctx, uint64_t bound);

}  // namespace kiln::mods
