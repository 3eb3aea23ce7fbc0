// Feeds arbitrary patches, and sources of arbitrary length, to the BPS applier.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kiln/mods/bps_patch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes give the source's length, so the fuzzer can match the declared size.
    size_t source_size = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
    if (source_size > size - 2) source_size = size - 2;
    std::span<const uint8_t> source(data + 2, source_size);
    std::span<const uint8_t> patch(data + 2 + source_size, size - 2 - source_size);
    std::vector<uint8_t> result;
    kiln::mods::apply_bps_patch(source, patch, result);
    return 0;
}
