/*
 * Runs the UI render interface on a Vulkan device and judges it by the pixels and texels read
 * back, along with the handles and counters it exposes. A test binds a cleared target, records its
 * draws between the interface's start and end, waits for the GPU and compares single pixels with
 * the clear colour or the drawn colour. Images are built in memory as small PNG or DDS files and
 * go in by name through the queue, as callers would send them. The last test goes through the free
 * hook functions and the shared interface behind them instead of a local one.
 */
#include "renderer/ui_render_interface.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <uiengine_testing.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vulkan_test_env.hpp>

#include "renderer/ui_hooks.hpp"

namespace kilnui {
namespace {

using namespace tessera;
using tessera::testing::describeColor;
using tessera::testing::nearColor;

// Read-back texels of a B8G8R8A8 target.
uint32_t bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // Blue sits in the lowest byte, so on a little-endian host the value matches the B, G, R, A
    // byte order in memory: bgra(255, 0, 0) is 0xFFFF0000.
    return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
}

constexpr uint32_t kSize = 64;
// Has to stay equal to the colour that frame() clears to. Tests compare with it exactly, which
// works because n / 255 survives the trip through an 8-bit UNORM target unchanged.
const uint32_t kClear = bgra(10, 20, 30, 255);

// A quad of one colour over window pixels [x0, x1) x [y0, y1).
struct Quad {
    uiengine::Vertex v[4];
    // Two triangles sharing the diagonal from corner 0 to corner 2; the corners run top left, top
    // right, bottom right, bottom left, with texture coordinates covering the whole image.
    int i[6] = {0, 1, 2, 0, 2, 3};
    Quad(float x0, float y0, float x1, float y1, uiengine::Colourb c) {
        v[0] = {{x0, y0}, c, {0, 0}};
        v[1] = {{x1, y0}, c, {1, 0}};
        v[2] = {{x1, y1}, c, {1, 1}};
        v[3] = {{x0, y1}, c, {0, 1}};
    }
};

// Owns the target that the UI is drawn over. Each test makes its LumoUiRenderInterface as a local,
// or resets the shared one, so the interface's GPU objects are gone before TearDown runs.
class UiRenderInterface : public tessera::testing::VulkanTest {
protected:
    // The framebuffer refers to the texture, so it goes first, and both go before the base class
    // tears down. Left to the destructor, they would be released only after the base TearDown.
    void TearDown() override {
        framebuffer_.reset();
        target_.reset();
        VulkanTest::TearDown();
    }
    void make_target(uint32_t width, uint32_t height) {
        // Drops the old framebuffer before the texture it refers to is replaced.
        framebuffer_.reset();
        width_ = width;
        height_ = height;
        target_ = makeTexture2D(width, height, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        framebuffer_ = makeFramebuffer(target_.get());
    }
    // Records one UI frame into the target (cleared first) and returns its pixels.
    template <typename Draw>
    std::vector<uint32_t> frame(LumoUiRenderInterface& ui, Draw&& draw) {
        commandList->begin();
        const RenderTextureBarrier barrier{target_.get(), RenderTextureLayout::COLOR_WRITE};
        // The target has to be in the colour-write layout before the clear and the draws; after an
        // earlier frame it was last used for a read-back.
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        commandList->setFramebuffer(framebuffer_.get());
        commandList->clearColor(0, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f});
        // Comes after the framebuffer is bound and cleared: with one sample the UI draws straight
        // into whatever is bound, and with more it is composited over it in end.
        ui.start(commandList.get(), static_cast<int>(width_), static_cast<int>(height_));
        draw();
        ui.end(commandList.get(), framebuffer_.get());
        // The GPU has finished when this returns, so the pixels are complete and the next frame's
        // start can destroy what this one used.
        submitAndWait();
        return readBack(target_.get(), width_, height_, RenderFormat::B8G8R8A8_UNORM);
    }
    // Rows are packed without padding, so (5, 5) in a 64-wide target is element 325. Uses the
    // current width_, so look up pixels before calling make_target with another width.
    uint32_t at(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const { return pixels[y * width_ + x]; }

    uint32_t width_ = 0, height_ = 0;
    std::unique_ptr<RenderTexture> target_;
    std::unique_ptr<RenderFramebuffer> framebuffer_;
};

TEST_F(UiRenderInterface, HandleZeroShowsVertexColoursAndHandleOneNothing) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    uiengine::TextureHandle missing = 99;
    uiengine::Vector2i size;
    // An unknown name is not a failure: the call succeeds, overwrites the handle with 1, the
    // invisible texture, and reports a 1 x 1 size.
    ASSERT_TRUE(ui.load_texture(missing, size, "never-queued.png"));
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(size, (uiengine::Vector2i{1, 1}));
    Quad red(0, 0, 32, 32, {255, 0, 0, 255});
    Quad hidden(32, 32, 64, 64, {0, 255, 0, 255});
    auto pixels = frame(ui, [&] {
        ui.render_geometry(red.v, 4, red.i, 6, 0, {});
        ui.render_geometry(hidden.v, 4, hidden.i, 6, 1, {});
    });
    EXPECT_EQ(at(pixels, 5, 5), bgra(255, 0, 0)) << describeColor(at(pixels, 5, 5));
    EXPECT_EQ(at(pixels, 40, 40), kClear) << "drawn with the invisible texture";
    EXPECT_EQ(at(pixels, 40, 5), kClear);
    // Handles 0 and 1 are built in and later draws depend on them, so releasing them must leave
    // both textures in place.
    ui.release_texture(0);
    ui.release_texture(1);
    EXPECT_NE(ui.texture_of(0), nullptr);
    EXPECT_NE(ui.texture_of(1), nullptr);
}

TEST_F(UiRenderInterface, TextureOf65PixelsIsStagedRowByRowAndReadsBackExact) {
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    auto pattern = [](uint32_t w, uint32_t h) {
        std::vector<uint32_t> texels(w * h);
        // The red byte i * 7 wraps at 256 but, 7 being odd, differs for all of the first 256
        // texels. The larger pattern has 195, so a row copied from or to the wrong offset cannot
        // compare equal.
        for (uint32_t i = 0; i < texels.size(); ++i)
            texels[i] = tessera::testing::rgba(uint8_t(i * 7), uint8_t(i >> 3), uint8_t(255 - i), uint8_t(i * 13));
        return texels;
    };
    const auto wide = pattern(65, 3);
    uiengine::TextureHandle handle = 0;
    ASSERT_TRUE(ui.generate_texture(handle, reinterpret_cast<const uint8_t*>(wide.data()), {65, 3}));
    // Handles 0 and 1 are reserved, so the first texture made gets 2 and the next one 3.
    EXPECT_EQ(handle, 2u);
    EXPECT_EQ(ui.row_by_row_uploads(), 1u) << "260-byte rows at a 512-byte pitch";
    EXPECT_EQ(readBack(const_cast<RenderTexture*>(ui.texture_of(handle)), 65, 3, RenderFormat::R8G8B8A8_UNORM), wide);
    const auto exact = pattern(64, 2);
    ASSERT_TRUE(ui.generate_texture(handle, reinterpret_cast<const uint8_t*>(exact.data()), {64, 2}));
    EXPECT_EQ(handle, 3u);
    EXPECT_EQ(ui.row_by_row_uploads(), 1u) << "256-byte rows go in one piece";
    EXPECT_EQ(readBack(const_cast<RenderTexture*>(ui.texture_of(handle)), 64, 2, RenderFormat::R8G8B8A8_UNORM), exact);
    // A zero dimension makes no texture and the null pixels are not read; the call still succeeds.
    ASSERT_TRUE(ui.generate_texture(handle, nullptr, {0, 5}));
    EXPECT_EQ(handle, 0u) << "an empty texture draws as vertex colour";
}

TEST_F(UiRenderInterface, GeometryOverflowingMidFrameMovesToALargerBuffer) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    Quad early(0, 0, 16, 64, {0, 255, 0, 255});
    // 600 vertices (12,000 bytes): more than the first vertex buffer holds; the quad is the first four.
    std::vector<uiengine::Vertex> many(600, uiengine::Vertex{{0, 0}, {0, 0, 0, 0}, {0, 0}});
    Quad late(48, 0, 64, 64, {0, 0, 255, 255});
    // The indices name vertices 0 to 3 only, so the other 596 just take up space.
    std::copy(std::begin(late.v), std::end(late.v), many.begin());
    auto pixels = frame(ui, [&] {
        ui.render_geometry(early.v, 4, early.i, 6, 0, {});
        ui.render_geometry(many.data(), 600, late.i, 6, 0, {});
        // One, not two: the two draws need 12 indices, 48 bytes, which fit the 4096-byte index
        // buffer, so only the vertex buffer is replaced.
        EXPECT_EQ(ui.retired_buffer_count(), 1u) << "the first buffer lives until the next frame";
    });
    EXPECT_EQ(at(pixels, 4, 30), bgra(0, 255, 0)) << "the earlier draw still read the old buffer";
    EXPECT_EQ(at(pixels, 60, 30), bgra(0, 0, 255));
    // Growth counts what was already written plus the new data, at 20 bytes a vertex: 4 vertices
    // are 80 bytes, 600 are 12,000, and half again on 12,080 gives a capacity of 18,120.
    const uint32_t n = 80 + 12000;
    EXPECT_EQ(ui.vertex_capacity(), n + n / 2);
    // An empty frame is enough, because it is start that lets go of the retired buffers.
    frame(ui, [] {});
    EXPECT_EQ(ui.retired_buffer_count(), 0u);
}

TEST_F(UiRenderInterface, SteadyFramesMakeNoBuffers) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    Quad q(0, 0, 10, 10, {255, 255, 255, 255});
    frame(ui, [&] { ui.render_geometry(q.v, 4, q.i, 6, 0, {}); });
    // Counted after one whole frame, as the first may still make buffers that later frames reuse.
    const uint64_t made = ui.buffers_made();
    frame(ui, [&] { ui.render_geometry(q.v, 4, q.i, 6, 0, {}); });
    EXPECT_EQ(ui.buffers_made(), made);
}

TEST_F(UiRenderInterface, MultisampledFrameIsResolvedAndComposited) {
    make_target(kSize, kSize);
    // lavapipe offers 4 samples, not 8: force 4 to run the resolve and composite.
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 4);
    ASSERT_EQ(ui.sample_count(), 4u);
    Quad half(0, 0, 32, 64, {255, 0, 0, 128});
    auto pixels = frame(ui, [&] { ui.render_geometry(half.v, 4, half.i, 6, 0, {}); });
    // Red at half opacity over the clear colour.
    EXPECT_TRUE(nearColor(at(pixels, 10, 10), bgra(133, 10, 15), 3)) << describeColor(at(pixels, 10, 10));
    // Exact, with no tolerance: where the UI drew nothing, the composite must leave the frame as
    // it was.
    EXPECT_EQ(at(pixels, 50, 10), kClear) << describeColor(at(pixels, 50, 10));
    const RenderTexture* first = ui.multisample_target();
    frame(ui, [] {});
    EXPECT_EQ(ui.multisample_target(), first) << "the same size keeps the targets";
    make_target(32, 32);
    frame(ui, [] {});
    EXPECT_NE(ui.multisample_target(), first) << "a new size makes new ones";
}

TEST_F(UiRenderInterface, ScissorAndTransform) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    Quad all(0, 0, 64, 64, {255, 255, 255, 255});
    auto pixels = frame(ui, [&] {
        ui.enable_scissor_region(true);
        ui.set_scissor_region(8, 8, 8, 8);
        ui.render_geometry(all.v, 4, all.i, 6, 0, {});
        // Must be off before the next quads, which lie outside the 8 to 16 pixel square and would
        // be clipped away.
        ui.enable_scissor_region(false);
        const uiengine::Matrix4f shift = uiengine::Matrix4f::translate(40, 40);
        ui.set_transform(&shift);
        Quad small(0, 0, 4, 4, {0, 255, 0, 255});
        ui.render_geometry(small.v, 4, small.i, 6, 0, {});
        // The same quad again, now untransformed, covers 0 to 4. Pixel (1, 1) was outside the
        // scissor earlier, so only this draw can have turned it green.
        ui.set_transform(nullptr);
        ui.render_geometry(small.v, 4, small.i, 6, 0, {});
    });
    EXPECT_EQ(at(pixels, 10, 10), bgra(255, 255, 255));
    EXPECT_EQ(at(pixels, 20, 20), kClear) << "outside the scissor";
    EXPECT_EQ(at(pixels, 41, 41), bgra(0, 255, 0)) << "moved by the transform";
    EXPECT_EQ(at(pixels, 1, 1), bgra(0, 255, 0)) << "a null transform is the identity";
}

std::vector<char> png_bytes(uint8_t r, uint8_t g, uint8_t b) {
    // ctest runs each case as its own process, several at once: a shared file name would let one case
    // read another's half-written image.
    static int made = 0;
    // The process id keeps parallel cases apart, and the counter keeps calls within one process
    // apart.
    const std::string path =
        ::testing::TempDir() + "kilnui_image_" + std::to_string(getpid()) + "_" + std::to_string(made++) + ".png";
    std::vector<uint8_t> rgba(2 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failed
    // write the function still returns whatever could be read.
    EXPECT_TRUE(uiengine::testing::write_png(path, 2, 2, rgba));
    std::vector<char> bytes;
    {
        // The inner scope closes the stream before the file is removed.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return bytes;
}

// A DDS file of 4 x 4 texels of one colour, R8G8B8A8 named by the DX10 extension (DXGI format 28, a 2D
// texture), with `cut` bytes missing from the end.
std::vector<char> dds_bytes(uint8_t r, uint8_t g, uint8_t b, size_t cut = 0) {
    // The 4-byte magic, the 124-byte header and the 20-byte DX10 extension make 148 bytes; 16
    // texels of 4 bytes follow, 212 in all. Fields not set below stay zero.
    std::vector<char> bytes(148 + 4 * 4 * 4);
    const auto put = [&](size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
    std::memcpy(bytes.data(), "DDS ", 4);
    put(4, 124);
    put(12, 4);  // height
    put(16, 4);  // width
    put(28, 1);  // mips
    // Flags the pixel format as a four-character code, without which the "DX10" written next, and
    // so the extension at byte 128, would not count.
    put(80, 0x4);
    std::memcpy(bytes.data() + 84, "DX10", 4);
    put(128, 28);
    put(132, 3);
    put(140, 1);
    for (size_t i = 148; i < bytes.size(); i += 4) {
        bytes[i] = static_cast<char>(r);
        bytes[i + 1] = static_cast<char>(g);
        bytes[i + 2] = static_cast<char>(b);
        bytes[i + 3] = static_cast<char>(255);
    }
    // With cut 0 the range is empty and nothing is erased; with cut 1, 63 of the 64 texel bytes
    // remain.
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(cut), bytes.end());
    return bytes;
}

// A mod's "thumb.dds" is preferred over its PNG: the renderer's reader decodes it, and refuses a cut one.
TEST_F(UiRenderInterface, ADdsImageShowsAndACutOneIsRefused) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    ui.queue_image_from_bytes("?/mods/delta/thumb", dds_bytes(0, 255, 0));
    ui.queue_image_from_bytes("?/mods/cut/thumb", dds_bytes(0, 255, 0, 1));
    uiengine::TextureHandle handle = 0;
    uiengine::Vector2i size;
    ASSERT_TRUE(ui.load_texture(handle, size, "?/mods/delta/thumb"));
    EXPECT_EQ(size, (uiengine::Vector2i{4, 4}));
    // An arbitrary value that shows a failed load leaves the caller's handle alone.
    uiengine::TextureHandle untouched = 77;
    EXPECT_FALSE(ui.load_texture(untouched, size, "?/mods/cut/thumb"));
    EXPECT_EQ(untouched, 77u);
    Quad q(0, 0, 64, 64, {255, 255, 255, 255});
    auto pixels = frame(ui, [&] { ui.render_geometry(q.v, 4, q.i, 6, handle, {}); });
    EXPECT_EQ(at(pixels, 30, 30), bgra(0, 255, 0));
    EXPECT_TRUE(ui.release_image("?/mods/delta/thumb"));
    expectNoValidationMessages();
}

TEST_F(UiRenderInterface, QueuedImagesLoadByNameAndTheFirstOfANameStays) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    ui.queue_image_from_bytes("icon", png_bytes(0, 0, 255));
    ui.queue_image_from_bytes("icon", png_bytes(255, 0, 0));
    // Unlike a name never queued, which loads as the invisible texture, a queued name whose bytes
    // cannot be decoded makes the load fail.
    ui.queue_image_from_bytes("broken", {'n', 'o', 't'});
    uiengine::TextureHandle handle = 0;
    uiengine::Vector2i size;
    ASSERT_TRUE(ui.load_texture(handle, size, "icon"));
    EXPECT_EQ(size, (uiengine::Vector2i{2, 2}));
    uiengine::TextureHandle untouched = 77;
    EXPECT_FALSE(ui.load_texture(untouched, size, "broken"));
    EXPECT_EQ(untouched, 77u);
    Quad q(0, 0, 64, 64, {255, 255, 255, 255});
    auto pixels = frame(ui, [&] { ui.render_geometry(q.v, 4, q.i, 6, handle, {}); });
    // Blue is the image queued first; red here would mean the second had replaced it.
    EXPECT_EQ(at(pixels, 30, 30), bgra(0, 0, 255));
}

TEST_F(UiRenderInterface, ReleasingAnImageFreesEveryTextureMadeFromItOnce) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    ui.queue_image_from_bytes("?/mods/a/thumb", png_bytes(0, 0, 255));
    uiengine::TextureHandle first = 0, second = 0, generated = 0;
    uiengine::Vector2i size;
    // Two images showing the same source hold a texture each.
    ASSERT_TRUE(ui.load_texture(first, size, "?/mods/a/thumb"));
    ASSERT_TRUE(ui.load_texture(second, size, "?/mods/a/thumb"));
    ASSERT_NE(first, second);
    const uint8_t white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(ui.generate_texture(generated, white, {1, 1}));
    Quad left(0, 0, 32, 64, {255, 255, 255, 255});
    Quad right(32, 0, 64, 64, {255, 255, 255, 255});
    auto pixels = frame(ui, [&] {
        ui.render_geometry(left.v, 4, left.i, 6, first, {});
        ui.render_geometry(right.v, 4, right.i, 6, second, {});
    });
    ASSERT_EQ(at(pixels, 10, 10), bgra(0, 0, 255));

    EXPECT_TRUE(ui.release_image("?/mods/a/thumb"));
    EXPECT_EQ(ui.texture_of(first), nullptr);
    EXPECT_EQ(ui.texture_of(second), nullptr);
    EXPECT_NE(ui.texture_of(generated), nullptr) << "a texture of no source is not touched";
    EXPECT_EQ(ui.released_texture_count(), 2u) << "the last frame may still sample them";
    EXPECT_FALSE(ui.release_image("?/mods/a/thumb")) << "freed once";
    EXPECT_FALSE(ui.release_image("?/mods/unknown/thumb"));
    // The images letting go of their handles afterwards finds nothing to free.
    ui.release_texture(first);
    ui.release_texture(second);
    // One frame checks two things: its start destroys the waiting textures, and drawing with a
    // dead handle falls back to the invisible one.
    pixels = frame(ui, [&] { ui.render_geometry(left.v, 4, left.i, 6, first, {}); });
    EXPECT_EQ(ui.released_texture_count(), 0u) << "destroyed at the next frame's start";
    EXPECT_EQ(at(pixels, 10, 10), kClear) << "a released handle draws nothing";
    expectNoValidationMessages();
}

TEST_F(UiRenderInterface, AReleasedNameIsQueuedAfresh) {
    make_target(kSize, kSize);
    LumoUiRenderInterface ui(renderInterface.get(), device.get(), 1);
    uiengine::Vector2i size;
    Quad q(0, 0, 64, 64, {255, 255, 255, 255});
    // Draws the texture over the whole target in a frame of its own and returns one pixel. Each
    // call therefore also runs start, which destroys textures released before it.
    auto colour_of = [&](uiengine::TextureHandle handle) {
        return at(frame(ui, [&] { ui.render_geometry(q.v, 4, q.i, 6, handle, {}); }), 30, 30);
    };

    ui.queue_image_from_bytes("?/game/g/thumb", png_bytes(0, 0, 255));
    uiengine::TextureHandle before = 0;
    ASSERT_TRUE(ui.load_texture(before, size, "?/game/g/thumb"));
    ASSERT_TRUE(ui.release_image("?/game/g/thumb"));
    uiengine::TextureHandle gone = 0;
    ASSERT_TRUE(ui.load_texture(gone, size, "?/game/g/thumb"));
    EXPECT_EQ(gone, 1u) << "the released bytes are forgotten";

    ui.queue_image_from_bytes("?/game/g/thumb", png_bytes(255, 0, 0));
    uiengine::TextureHandle after = 0;
    ASSERT_TRUE(ui.load_texture(after, size, "?/game/g/thumb"));
    // The name comes back under a new handle, so anything still holding the old one does not pick
    // up the new image.
    EXPECT_NE(after, before);
    EXPECT_EQ(colour_of(after), bgra(255, 0, 0)) << "the new bytes, not the first ones";

    // Bytes queued but never drawn hold no texture, yet releasing them still forgets them.
    ui.queue_image_from_bytes("?/mods/b/thumb", png_bytes(0, 255, 0));
    // False means that no texture was held, not that nothing was done. No other call has run since
    // the bytes were queued, so the release has to reach those still waiting in the queue;
    // otherwise green, being first, would win over the red queued next.
    EXPECT_FALSE(ui.release_image("?/mods/b/thumb"));
    ui.queue_image_from_bytes("?/mods/b/thumb", png_bytes(255, 0, 0));
    uiengine::TextureHandle fresh = 0;
    ASSERT_TRUE(ui.load_texture(fresh, size, "?/mods/b/thumb"));
    EXPECT_EQ(colour_of(fresh), bgra(255, 0, 0));

    // An image that let go of its only texture leaves nothing to release.
    ui.release_texture(fresh);
    // Release_texture has to take the handle out of the per-source list too, or this would report
    // a texture that no longer exists.
    EXPECT_FALSE(ui.release_image("?/mods/b/thumb"));
}

TEST_F(UiRenderInterface, TheUiReleasesThroughItsRenderInterfaceAndNothingBeforeItStarts) {
    // The free function has to cope with a shared interface that init has not filled yet, and
    // answers false.
    EXPECT_FALSE(release_image("?/mods/a/thumb")) << "no render interface yet";
    RmlRenderInterface_Lumo& shared = ui_render_interface();
    shared.init(renderInterface.get(), device.get(), 1);
    queue_image_from_bytes("?/mods/a/thumb", png_bytes(0, 0, 255));
    uiengine::TextureHandle handle = 0;
    uiengine::Vector2i size;
    ASSERT_TRUE(shared.impl()->load_texture(handle, size, "?/mods/a/thumb"));
    EXPECT_TRUE(release_image("?/mods/a/thumb"));
    // The handle stops resolving at once, although the texture itself is kept until the next
    // start.
    EXPECT_EQ(shared.impl()->texture_of(handle), nullptr);
    EXPECT_FALSE(release_image("?/mods/a/thumb"));
    // The shared interface outlives this test, so it has to give up its GPU objects while the
    // fixture's device still exists.
    shared.reset();
}

}  // namespace
}  // namespace kilnui
