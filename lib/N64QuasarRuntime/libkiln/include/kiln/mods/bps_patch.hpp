// Applying a mod's "patch.bps" to the ROM image.
//
// Called by the mod loader on the thread that loads mods; works only on its arguments. The patch is
// outside input: every size and offset in it is checked against the source, the patch and the
// largest ROM the cartridge can hold, so a hostile patch gives an error code, never a crash, a huge
// allocation or a partly written result. The three checksums at the end are not compared.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kiln::mods {

enum class BpsPatchResult : int32_t {
    Ok = 0,
    Invalid = 1,             // anything wrong with the patch
    SourceSizeMismatch = 2,  // the patch was made for a source of another length
};

// `result` is written only on Ok.
BpsPatchResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                               std::vector<uint8_t>& result);

}  // namespace kiln::mods
