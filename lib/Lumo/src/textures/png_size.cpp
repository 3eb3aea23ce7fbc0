#include "lumo/textures/png_size.hpp"

#include <climits>
#include <cstring>
#include <stb_image.h>

namespace Lumo {

bool checkPNGSize(const uint8_t* bytes, size_t size, uint32_t maxExtent, uint32_t& width, uint32_t& height) {
    width = height = 0;
    if (size < 8 || size > size_t(INT_MAX)) return false;
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (int i = 0; i < 8; i++) {
        if (bytes[i] != kSignature[i]) return false;
    }
    // Every chunk must lie inside the file: the decoder sizes its buffers by the lengths chunks
    // claim, so a forged length would take memory the file cannot fill.
    size_t offset = 8;
    bool ended = false;
    while (!ended && size - offset >= 12) {
        const uint32_t length = uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
                                uint32_t(bytes[offset + 2]) << 8 | uint32_t(bytes[offset + 3]);
        if (length > size - offset - 12) return false;
        ended = std::memcmp(bytes + offset + 4, "IEND", 4) == 0;
        offset += 12 + size_t(length);
    }
    if (!ended) return false;
    int w = 0;
    int h = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes, int(size), &w, &h, &channels) == 0) return false;
    if (w <= 0 || h <= 0 || uint32_t(w) > maxExtent || uint32_t(h) > maxExtent) return false;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

}  // namespace Lumo
