#include "lumo/common/vi.hpp"

#include <cmath>

namespace Lumo {
namespace {

constexpr uint32_t kSerrate = 0x40;
constexpr uint32_t kGamma = 0x8;

int32_t span(uint32_t startEnd) {
    return static_cast<int32_t>(startEnd & 0x3FF) - static_cast<int32_t>((startEnd >> 16) & 0x3FF);
}

}  // namespace

bool VI::visible() const { return ((h_start >> 16) & 0x3FF) != 0 && (status & 3) != 0; }

uint8_t VI::fbSiz() const {
    switch (status & 3) {
        case 2:
            return 2;
        case 3:
            return 3;
        default:
            return 0;
    }
}

uint32_t VI::fbAddress() const {
    const uint32_t type = status & 3;
    if ((type & 2) == 0) return origin;
    uint32_t offset = width << (type - 1);
    if ((status & kSerrate) != 0 && (v_current & 1) != 0) offset *= 2;
    return origin < offset ? origin : origin - offset;
}

VI::Size VI::fbSize() const {
    const uint32_t unhalved = width;
    uint32_t w = unhalved;
    if (w == 0) return {};
    if ((status & kSerrate) != 0) {
        const float visibleWidth = static_cast<float>(span(h_start)) / (1024.0f / static_cast<float>(x_scale & 0xFFF));
        // Wider than the picture by more than the usual overscan: both fields sit side by side.
        if (static_cast<float>(w) / 1.875f > visibleWidth) w >>= 1;
    }
    const int32_t vSpan = span(v_start);
    // An end line before the start line would give a negative height that wraps to a huge one.
    if (vSpan <= 0 || w == 0) return {};
    const float yFactor = 1024.0f / static_cast<float>(y_scale & 0xFFF);
    const float h = std::round(static_cast<float>(vSpan) /
                               (2.0f * yFactor * (static_cast<float>(w) / static_cast<float>(unhalved))));
    // A zero scale field makes the factor infinite and the height 0; beyond 16 bits of lines the
    // registers describe nothing a framebuffer could hold.
    if (!(h > 0.0f) || h > 65535.0f) return {};
    const uint32_t height = 4 * static_cast<uint32_t>(std::round((h + 2.0f) * 0.25f));
    return {w, height};
}

bool VI::sameScreen(const VI& other) const {
    return width == other.width && (h_start & 0x03FF03FF) == (other.h_start & 0x03FF03FF) &&
           (v_start & 0x03FF03FF) == (other.v_start & 0x03FF03FF) &&
           (x_scale & 0x0FFF0FFF) == (other.x_scale & 0x0FFF0FFF) &&
           (y_scale & 0x0FFF0FFF) == (other.y_scale & 0x0FFF0FFF);
}

float VI::gamma() const { return (status & kGamma) != 0 ? 0.45454544f : 1.0f; }
float VI::xScaleFactor() const { return 1024.0f / static_cast<float>(x_scale & 0xFFF); }
float VI::yScaleFactor() const { return 1024.0f / static_cast<float>(y_scale & 0xFFF); }
float VI::xOffset() const { return static_cast<float>((x_scale >> 16) & 0xFFF) / 1024.0f; }
float VI::yOffset() const { return static_cast<float>((y_scale >> 16) & 0xFFF) / 1024.0f; }

void VIHistory::push(const VI& vi, uint32_t width) {
    entryIndex_ = (entryIndex_ + 1) % 3;
    entries_[entryIndex_] = {vi, width};
}

void VIHistory::pushCount(uint32_t count) {
    countIndex_ = (countIndex_ + 1) % 3;
    counts_[countIndex_] = count;
}

uint32_t VIHistory::gameFrameRate() const {
    const uint32_t count = counts_[countIndex_];
    return count == 0 ? 0 : 60 / count;
}

}  // namespace Lumo
