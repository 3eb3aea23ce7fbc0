// A snapshot of the console's fourteen video-interface registers, taken at every screen update,
// with the helpers that derive what the VI shows: the framebuffer's address, pixel size and
// dimensions, whether anything is visible, the gamma and the scale factors; and a short history
// of snapshots and of the game's frame pacing. Plain values: the Gfx Thread writes them, the
// present thread reads copies.
#pragma once

#include <cstdint>

#include "lumo/common/float4.hpp"

namespace Lumo {

struct VI {
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t v_intr = 0;
    uint32_t v_current = 0;
    uint32_t burst = 0;
    uint32_t v_sync = 0;
    uint32_t h_sync = 0;
    uint32_t leap = 0;
    uint32_t h_start = 0;
    uint32_t v_start = 0;
    uint32_t v_burst = 0;
    uint32_t x_scale = 0;
    uint32_t y_scale = 0;

    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
        bool operator==(const Size&) const = default;
    };

    bool visible() const;
    // The RDP pixel-size code: 2 for 16-bit, 3 for 32-bit, 0 for blank and reserved.
    uint8_t fbSiz() const;
    // The start of the framebuffer: one line (two for the odd field of an interlaced picture) before
    // `origin`, where the VI starts fetching.
    uint32_t fbAddress() const;
    // The framebuffer's dimensions, height rounded to a multiple of 4; (0, 0) when the registers
    // describe no picture (no width, or a vertical span that is empty or inverted).
    Size fbSize() const;
    bool sameScreen(const VI& other) const;
    float gamma() const;
    float xScaleFactor() const;
    float yScaleFactor() const;
    float xOffset() const;
    float yOffset() const;
    static float4 defaultCropRect() { return {0.0f, 0.0f, 1.0f, 1.0f}; }

    bool operator==(const VI&) const = default;
};

class VIHistory {
public:
    struct Entry {
        VI vi;
        uint32_t width = 0;
    };

    void push(const VI& vi, uint32_t width);
    const Entry& current() const { return entries_[entryIndex_]; }
    // The three kept snapshots in storage order.
    const Entry& entry(int32_t index) const { return entries_[index % 3]; }
    void pushCount(uint32_t count);
    // Screen updates per game frame turned into the game's rate on a 60 Hz VI; 0 before any count.
    uint32_t gameFrameRate() const;

private:
    Entry entries_[3];
    uint32_t counts_[3] = {};
    int32_t entryIndex_ = 0;
    int32_t countIndex_ = 0;
};

}  // namespace Lumo
