// The size check made before a PNG file of a texture pack is decoded: the header may claim any
// size, and pixel memory is taken only for sides the renderer can show. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Lumo {

// The image's width and height when `bytes` are a PNG image whose sides are 1 to `maxExtent` and
// whose chunks all lie inside the file up to its end chunk; false otherwise.
bool checkPNGSize(const uint8_t* bytes, size_t size, uint32_t maxExtent, uint32_t& width, uint32_t& height);

}  // namespace Lumo
