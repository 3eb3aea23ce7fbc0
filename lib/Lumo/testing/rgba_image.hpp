// A float RGBA picture for the CPU references of the filter passes, read with clamping at the edges as
// the passes' samplers do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Lumo::testing {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<float> texels;  // RGBA

    const float* at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return &texels[(size_t(y) * width + x) * 4];
    }
};

}  // namespace Lumo::testing
