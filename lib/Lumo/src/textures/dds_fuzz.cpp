// Feeds arbitrary bytes to the DDS header reader and the mip layout, and checks that every mip the
// layout accepts lies inside the file and inside the upload buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lumo/textures/dds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Lumo::DDSDescriptor descriptor;
    if (!Lumo::decodeDDSHeader(data, size, descriptor)) return 0;
    Lumo::DDSLayout layout;
    if (!Lumo::computeDDSLayout(descriptor, size, Lumo::kMaxTextureExtent, layout)) return 0;
    for (const Lumo::DDSMip& mip : layout.mips) {
        if (mip.sourceOffset + uint64_t(mip.rows) * mip.rowBytes > size) std::abort();
        if (mip.offset + uint64_t(mip.rows) * mip.pitch > layout.uploadSize) std::abort();
        if (mip.rowBytes > mip.pitch) std::abort();
    }
    return 0;
}
