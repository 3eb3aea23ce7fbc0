/*
 * Reads a PNG's width and height from its header without decoding pixels, and refuses data that is
 * not a PNG or exceeds the caller's limit per side.
 */
#include "lumo/png_size.hpp"

#include <climits>
#include <stb_image.h>

namespace Lumo {

bool checkPNGSize(const uint8_t* bytes, size_t size, uint32_t maxExtent, uint32_t& width, uint32_t& height) {
    width = height = 0;
    // The upper bound keeps the cast to int for stb_image from overflowing.
    if (size < 8 || size > size_t(INT_MAX)) return false;
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (int i = 0; i < 8; i++) {
        if (bytes[i] != kSignature[i]) return false;
    }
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
