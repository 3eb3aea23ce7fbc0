/*
 * Converts a render read-back to RGBA bytes, measures how far two such pictures differ, and turns
 * the result into a pass, failure or skip of the running gtest test. Callers convert with to_rgba
 * first, because the measures step through four bytes per pixel with alpha last. The golden check
 * decides by share_off alone; psnr is a separate measure that takes no part in it.
 */
#include "ui_pictures.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <uiengine_testing.h>

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace kilnui::testing {

std::vector<uint8_t> to_rgba(const std::vector<uint32_t>& bgra) {
    std::vector<uint8_t> out(bgra.size() * 4);
    for (size_t i = 0; i < bgra.size(); ++i) {
        // Shifting the word's value gives the same bytes on any host byte order: 0xFF102030
        // becomes 10 20 30 FF.
        out[i * 4 + 0] = uint8_t(bgra[i] >> 16);
        out[i * 4 + 1] = uint8_t(bgra[i] >> 8);
        out[i * 4 + 2] = uint8_t(bgra[i]);
        out[i * 4 + 3] = uint8_t(bgra[i] >> 24);
    }
    return out;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squared = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Alpha is left out, so pictures that differ only there score as equal.
        if (i % 4 == 3) continue;
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
        ++n;
    }
    const double mse = n == 0 ? 0 : squared / double(n);
    // Equal pictures would divide by zero, hence the fixed 99. A difference of 5 in every colour
    // byte gives an mse of 25, about 34.2 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double share_off(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t pixels = std::min(a.size(), b.size()) / 4;
    // With nothing to compare, the result is wholly off, so an empty picture cannot pass as a
    // match.
    if (pixels == 0) return 1.0;
    size_t off = 0;
    for (size_t p = 0; p < pixels; ++p) {
        for (int ch = 0; ch < 3; ++ch) {
            // A difference of 5 still passes and 6 counts; the break keeps a pixel with several
            // bad channels from counting twice.
            if (std::abs(int(a[p * 4 + ch]) - int(b[p * 4 + ch])) > 5) {
                ++off;
                break;
            }
        }
    }
    return double(off) / double(pixels);
}

void expect_matches_golden(const std::vector<uint8_t>& actual, int width, int height, const std::string& name) {
    const std::string golden_path = std::string(KILNUI_TESTDATA_DIR) + "/" + name + ".png";
    // Only the variable's presence matters: setting it to 0 also rewrites the golden.
    if (std::getenv("KILNUI_WRITE_GOLDEN") || !std::filesystem::exists(golden_path)) {
        ASSERT_TRUE(uiengine::testing::write_png(golden_path, width, height, actual));
        GTEST_SKIP() << "wrote " << golden_path << "; review it before committing";
    }
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels yields RGBA whatever the PNG stores; channels receives the file's own
    // count.
    stbi_uc* golden = stbi_load(golden_path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(golden, nullptr) << golden_path;
    // share_off knows no widths and compares only the common length, so a picture of another size
    // has to be stopped here.
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    const std::vector<uint8_t> expected(golden, golden + size_t(w) * size_t(h) * 4);
    stbi_image_free(golden);
    const double off = share_off(actual, expected);
    // At 1280x720, 4608 of the 921600 pixels may be off; one more fails.
    if (off > kMaxShareOff) {
        uiengine::testing::write_png(::testing::TempDir() + name + "_actual.png", width, height, actual);
    }
    EXPECT_LE(off, kMaxShareOff) << name << ": pixels off by more than 2%";
}

}  // namespace kilnui::testing
