// The first picture: a frame of the game's kinds of draws recorded by the interpreter and drawn by
// the framebuffer renderer with the raster ubershader on the CPU driver. Parts of it are checked
// against what the console computes, the whole of it against reviewed pictures, exactly.
#include "first_picture.hpp"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "forced_capabilities_device.hpp"

namespace Lumo {
namespace {

using testing::Picture;

struct Rgb {
    int r, g, b;
};

// The colour of N64 pixel (x, y) of a picture drawn at `scale`: the target pixel at its centre.
Rgb at(const Picture& picture, float scale, uint32_t x, uint32_t y) {
    const uint32_t px = uint32_t(float(x) * scale + scale * 0.5f);
    const uint32_t py = uint32_t(float(y) * scale + scale * 0.5f);
    const uint8_t* p = &picture.rgba[(size_t(py) * picture.width + px) * 4];
    return {p[0], p[1], p[2]};
}

// A 5-bit channel widened as the RDP's colour images read back.
int widen(int v) { return ((v >> 3) << 3) | ((v >> 3) >> 2); }

std::string describe(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

void expectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& what) {
    EXPECT_TRUE(std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                std::abs(got.b - want.b) <= tolerance)
        << what << ": " << describe(got) << ", expected " << describe(want);
}

class FirstPicture : public testing::FirstPictureTest {
protected:
    // A device that reports what lavapipe does not; the fixture's worker and library move onto it.
    std::unique_ptr<testing::ForcedCapabilitiesDevice> forced;

    void TearDown() override {
        worker.reset();
        library.reset();
        forced.reset();
        testing::FirstPictureTest::TearDown();
    }

    void moveOntoForcedDevice(const std::function<void(tessera::RenderDeviceCapabilities&)>& force) {
        worker.reset();
        library.reset();
        forced = std::make_unique<testing::ForcedCapabilitiesDevice>(device.get(), force);
        worker = std::make_unique<RenderWorker>(forced.get(), "Forced Worker", tessera::RenderCommandListType::DIRECT);
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), forced.get());
        library->setupMultisamplingShaders(renderInterface.get(), forced.get(), tessera::RenderMultisampling());
    }

    // What the console draws at the points where the frame's draws can be told apart.
    void expectTheScene(const Picture& picture, float scale) {
        const Rgb clear = {24, 41, 66};  // 5551 fill colour 0x1951
        expectNear(at(picture, scale, 5, 5), clear, 0, "fill clear");
        // The Gouraud triangle's corners keep their vertex colours' lead.
        EXPECT_GT(at(picture, scale, 40, 205).r, 200) << "red corner";
        EXPECT_GT(at(picture, scale, 160, 205).g, 180) << "green corner";
        EXPECT_GT(at(picture, scale, 100, 40).b, 200) << "blue apex";
        // The decal band: on the triangle's surface only.
        expectNear(at(picture, scale, 100, 130), {250, 220, 40}, 0, "decal band on the triangle");
        expectNear(at(picture, scale, 15, 130), clear, 0, "decal band beside the triangle");
        // The texture at four pixels per texel: red and green quarters, the black border.
        expectNear(at(picture, scale, 210, 30), {widen(230), widen(40), widen(40)}, 0, "textured red quarter");
        expectNear(at(picture, scale, 250, 34), {widen(40), widen(200), widen(60)}, 0, "textured green quarter");
        expectNear(at(picture, scale, 201, 60), {0, 0, 0}, 0, "textured border");
        // The anchored rectangle at two pixels per texel, against the right edge.
        expectNear(at(picture, scale, 286, 30), {widen(230), widen(40), widen(40)}, 0, "anchored red quarter");
        expectNear(at(picture, scale, 306, 50), {255, 255, 255}, 0, "anchored white quarter");
        expectNear(at(picture, scale, 313, 40), clear, 0, "right of the anchored rectangle");
        // Fog grows with the shade alpha from the quad's left edge to its right.
        const Rgb left = at(picture, scale, 192, 200);
        const Rgb middle = at(picture, scale, 250, 200);
        const Rgb right = at(picture, scale, 307, 200);
        EXPECT_LT(left.r, 20) << describe(left);
        EXPECT_LT(left.r, middle.r);
        EXPECT_LT(middle.r, right.r);
        EXPECT_GT(right.r, 180) << describe(right);
        // Translucent at alpha 128: half its colour, half the clear colour underneath.
        expectNear(at(picture, scale, 125, 75), {(255 + 24) / 2, (240 + 41) / 2, (200 + 66) / 2}, 2,
                   "translucent over the clear colour");
    }
};

TEST_F(FirstPicture, MatchesTheReviewedPicturesAtScalesOneAndTwo) {
    struct Row {
        const char* name;
        float scale;
    };
    const Row rows[] = {{"first-picture-1x", 1.0f}, {"first-picture-2x", 2.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const testing::FirstPictureRun run = renderFirstPicture(row.scale, 1);
        const Picture& picture = run.picture;
        ASSERT_EQ(picture.width, uint32_t(320 * row.scale));
        ASSERT_EQ(picture.height, uint32_t(240 * row.scale));
        EXPECT_FALSE(run.skippedDraws);
        // The textured rectangles sample the decoded texture through one texture set they share.
        EXPECT_GE(run.textureUses, 1u);
        EXPECT_EQ(run.textureSets, 2u) << "the dummy set and the one the two rectangles share";
        expectTheScene(picture, row.scale);

        const std::string file = std::string(row.name) + ".png";
        ASSERT_TRUE(testing::writePicture(file, picture)) << std::filesystem::absolute(file);
        const std::string golden = std::string(LUMO_TESTDATA) + "/" + file;
        if (std::getenv("LUMO_WRITE_GOLDEN") != nullptr) {
            ASSERT_TRUE(testing::writePicture(golden, picture));
            continue;
        }
        Picture reviewed;
        ASSERT_TRUE(testing::readPicture(golden, reviewed)) << golden;
        const testing::PictureDifference difference = testing::comparePictures(picture, reviewed);
        EXPECT_EQ(difference.pixels, 0u) << "largest channel difference " << difference.largest << "; compare "
                                         << std::filesystem::absolute(file) << " with " << golden;
    }
    expectNoValidationMessages();
}

TEST_F(FirstPicture, ADeviceWithDescriptorIndexingBindsTheTileSetsAndDrawsTheSamePicture) {
    // Desktop drivers report descriptor indexing; the raster shaders index eight textures by tile
    // all the same, so such a device must get the sets of eight too.
    const testing::FirstPictureRun plain = renderFirstPicture(1.0f, 1);
    moveOntoForcedDevice(
        [](tessera::RenderDeviceCapabilities& capabilities) { capabilities.descriptorIndexing = true; });
    const testing::FirstPictureRun indexing = renderFirstPicture(1.0f, 1);
    ASSERT_EQ(indexing.picture.width, 320u);
    EXPECT_FALSE(indexing.skippedDraws);
    EXPECT_EQ(indexing.textureSets, 2u) << "the dummy set and the one the two rectangles share";
    expectTheScene(indexing.picture, 1.0f);
    const testing::PictureDifference difference = testing::comparePictures(plain.picture, indexing.picture);
    EXPECT_EQ(difference.pixels, 0u) << "largest channel difference " << difference.largest;
    expectNoValidationMessages();
}

TEST_F(FirstPicture, FourSamplesDrawTheSameSceneAndDifferOnlyAtEdges) {
    const testing::FirstPictureRun single = renderFirstPicture(1.0f, 1);
    const testing::FirstPictureRun multi = renderFirstPicture(1.0f, 4);
    ASSERT_EQ(multi.picture.width, 320u);
    EXPECT_FALSE(multi.skippedDraws);
    expectTheScene(multi.picture, 1.0f);
    const testing::PictureDifference difference = testing::comparePictures(single.picture, multi.picture);
    // Edges only: of the triangles, and of the rectangles, whose edges the half-pixel offset puts
    // through the pixels' centres, between the samples.
    EXPECT_GT(difference.pixels, 0u) << "four samples smooth the edges";
    EXPECT_LT(difference.pixels, 320u * 240u * 3u / 100u);
    expectNoValidationMessages();
}

}  // namespace
}  // namespace Lumo
