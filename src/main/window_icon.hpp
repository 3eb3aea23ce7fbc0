// The program's window icon: a 128 x 128 RGBA PNG built into the program.
#pragma once

#include <cstdint>
#include <span>

namespace hmcf {

std::span<const uint8_t> window_icon_png();

}  // namespace hmcf
