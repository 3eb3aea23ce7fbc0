// The exports through which a mod reads its configuration and version, moves the save file to a
// place of its own, learns the paths of the save file, the mods folder and its own package, and asks
// whether a dependency is present.
//
// They run on the emulated game thread that runs the mod's code. Addresses a mod passes are checked
// against the 512 MB window of emulated memory: a string is read at most to the window's end (an
// address outside it reads as the empty string), and a word outside it is not written. Strings handed
// to a mod are new blocks of the mod heap, which the mod frees; when the heap has no room the result
// is 0. None of them reports an error to the mod.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kiln/register_context.hpp"

namespace kiln::mods {

// Registers the ten exports, each as a base export or as one that receives the calling mod's index.
// Called once at start-up.
void register_config_exports();

// The NUL-terminated string at the guest address in a0.
std::string read_mod_string(const uint8_t* rdram, const RegisterContext* ctx);
// A new mod-heap block holding `text` and a NUL, rounded up to 16 bytes; its guest address
// sign-extended, or 0 when the heap has no room.
uint64_t make_mod_string(uint8_t* rdram, std::string_view text);

void kiln_get_config_u32(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);
void kiln_get_config_double(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);
void kiln_get_config_string(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);
void kiln_free_config_string(uint8_t* rdram, RegisterContext* ctx);
void kiln_get_mod_version(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);
void kiln_change_save_file(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);
void kiln_get_save_file_path(uint8_t* rdram, RegisterContext* ctx);
void kiln_get_mod_folder_path(uint8_t* rdram, RegisterContext* ctx);
void kiln_get_mod_file_path(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);
void kiln_is_dependency_met(uint8_t* rdram, RegisterContext* ctx, size_t mod_index);

}  // namespace kiln::mods
