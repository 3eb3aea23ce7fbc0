// Feeds arbitrary bytes to the PNG size check, and decodes what it accepts as the texture loader
// does. Decoding is limited to images of 4 MiB of pixels so the run stays inside libFuzzer's memory
// limit; the check itself must never take pixel memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stb_image.h>

#include "lumo/textures/dds.hpp"
#include "lumo/textures/png_size.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!Lumo::checkPNGSize(data, size, Lumo::kMaxTextureExtent, width, height)) return 0;
    if (width == 0 || height == 0 || width > Lumo::kMaxTextureExtent || height > Lumo::kMaxTextureExtent) std::abort();
    if (uint64_t(width) * height * 4 > (uint64_t{4} << 20)) return 0;
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (pixels != nullptr && (uint32_t(w) != width || uint32_t(h) != height)) std::abort();
    stbi_image_free(pixels);
    return 0;
}
