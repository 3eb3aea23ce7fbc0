// Placing a code mod's sections in emulated memory: the step of loading that copies them from the mod's
// binary and adds the placed addresses into their 32-bit address words. Runs on the thread that loads
// mods; works only on its arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "N64Kiln/symbol_context.hpp"
#include "kiln/mods/mod_records.hpp"

namespace kiln::mods {

// Sections go from `load_address` on, each 16-byte aligned and followed by 1024 free bytes; a section
// with a fixed address keeps it and nothing is copied for it. `section_addresses` receives each
// section's address, `bytes_used` the RAM taken. Everything is checked before anything is written: a
// section that would pass the end of the 512 MB window (InternalError), or a 32-bit address word that
// lies outside its own section's bytes or names no section (SymbolFileInvalid), fails with RDRAM left
// as it was; `detail` names the section.
CodeModLoadError place_sections(uint8_t* rdram, const N64Kiln::SymbolContext& context, std::span<const uint8_t> image,
                                uint32_t load_address, std::vector<uint32_t>& section_addresses, uint32_t& bytes_used,
                                std::string& detail);

}  // namespace kiln::mods
