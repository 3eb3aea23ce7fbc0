// Feeds arbitrary bytes to the low-mip cache reader as a whole file, and checks that every mip of an
// accepted file lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lumo/textures/dds.hpp"
#include "lumo/textures/low_mip_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Lumo::LowMipRecord> records;
    if (!Lumo::readLowMipCache(data, size, Lumo::kMaxTextureExtent, records)) {
        if (!records.empty()) std::abort();
        return 0;
    }
    for (const Lumo::LowMipRecord& record : records) {
        for (const Lumo::LowMipRecord::Mip& mip : record.mips) {
            if (mip.offset % 512 != 0 || mip.offset + mip.size > size) std::abort();
        }
    }
    return 0;
}
