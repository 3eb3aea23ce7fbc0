// Compares a screenshot with its reviewed golden by the UI's picture rule (kilnui/testing/ui_pictures):
// at most 0.5% of the pixels may have a colour channel off by more than 2%. Exit 0 when it matches, 1
// when it does not (the share is printed), 2 on unreadable input; with no golden yet the screenshot is
// copied there and the exit is 77 (ctest's skip), so that someone looks at it before it is committed.
// Usage: picture_check <screenshot.png> <golden.png>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <stb/stb_image.h>

#include "ui_pictures.hpp"

namespace {

bool load(const char* path, std::vector<uint8_t>& rgba, int& width, int& height) {
    int channels = 0;
    stbi_uc* pixels = stbi_load(path, &width, &height, &channels, 4);
    if (pixels == nullptr) return false;
    rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_check <screenshot.png> <golden.png>\n");
        return 2;
    }
    // A screenshot that was never taken (the window gone) is unreadable input, not a golden to write.
    if (!std::filesystem::is_regular_file(argv[1])) {
        std::fprintf(stderr, "picture_check: no screenshot %s\n", argv[1]);
        return 2;
    }
    if (!std::filesystem::exists(argv[2])) {
        std::error_code error;
        if (!std::filesystem::copy_file(argv[1], argv[2], error)) {
            std::fprintf(stderr, "picture_check: cannot write %s: %s\n", argv[2], error.message().c_str());
            return 2;
        }
        std::printf("no golden yet: wrote %s; look at it before committing it\n", argv[2]);
        return 77;
    }
    std::vector<uint8_t> actual, golden;
    int aw = 0, ah = 0, gw = 0, gh = 0;
    if (!load(argv[1], actual, aw, ah) || !load(argv[2], golden, gw, gh)) {
        std::fprintf(stderr, "picture_check: cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    if (aw != gw || ah != gh) {
        std::printf("%s is %dx%d, the golden %dx%d\n", argv[1], aw, ah, gw, gh);
        return 1;
    }
    const double off = kilnui::testing::share_off(actual, golden);
    if (off > kilnui::testing::kMaxShareOff) {
        std::printf("%s: %.2f%% of the pixels differ from %s\n", argv[1], off * 100.0, argv[2]);
        return 1;
    }
    return 0;
}
