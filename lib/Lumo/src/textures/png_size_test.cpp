// The size check before PNG decoding: real images pass with their sizes; forged chunk lengths,
// oversized sides and other files are refused without decoding.
#include "lumo/textures/png_size.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Lumo {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(PNGSize, RealImagesPassAndForgedOrOversizedOnesAreRefused) {
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> png = readFile(std::string(LUMO_TESTDATA) + "/textures/rgba8.png");
    ASSERT_TRUE(checkPNGSize(png.data(), png.size(), 16384, width, height));
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 8u);
    EXPECT_FALSE(checkPNGSize(png.data(), png.size(), 15, width, height));  // wider than allowed
    EXPECT_EQ(width, 0u);

    // A chunk whose length claims more than the file holds (found by fuzzing: the decoder would
    // reserve a gigabyte for it).
    const std::vector<uint8_t> forged =
        readFile(std::string(LUMO_TESTDATA) + "/fuzz/lumo_png_size_fuzz/forged_chunk_length.png");
    EXPECT_FALSE(checkPNGSize(forged.data(), forged.size(), 16384, width, height));

    std::vector<uint8_t> withoutEnd = png;
    withoutEnd.resize(png.size() - 12);  // the end chunk cut off
    EXPECT_FALSE(checkPNGSize(withoutEnd.data(), withoutEnd.size(), 16384, width, height));
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(checkPNGSize(gif.data(), gif.size(), 16384, width, height));
}

}  // namespace
}  // namespace Lumo
