// The screen the program shows until the launcher exists: the program's title, whether the game's ROM
// image is in place, and that choosing the ROM comes with the launcher. Drawn once on the CPU into a
// picture that the render context shows fitted to the window.
// Threads: any. Failure: without the font the picture is plain background (the window still opens),
// and the developer log says why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hmcf {

struct ScreenPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom
};

// The lines of text, top to bottom, for a ROM that is (or is not) in place.
std::vector<std::string> minimal_screen_lines(bool rom_present);

// The lines drawn centred, white on dark blue, into a 1280 x 720 picture.
ScreenPicture draw_minimal_screen(const std::vector<std::string>& lines);

}  // namespace hmcf
