// The output pass against a CPU reference, within 2/255: every screen filter, where filters apply
// (a source line over four output pixels) and where they fade out (one pixel), bloom on and off.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;
using Vec3 = std::array<float, 3>;

// Pushed to the shader as raw bytes, so the order and size of the fields are part of the
// interface: nine 4-byte values, 36 bytes, without padding.
struct VideoInterfaceCB {
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
    uint32_t screenFilter;
    float sourceResolution[2];
    float bloomStrength;
};
static_assert(sizeof(VideoInterfaceCB) == 36);

// The picture covers only 16/20 = 0.8 of the width and 12/16 = 0.75 of the height. The texels
// outside it are random too, so a fetch that strays past the picture's edge changes the result.
constexpr int kTexW = 20, kTexH = 16;  // the picture is 16 × 12 of it
constexpr float kVideo[2] = {16.0f, 12.0f};

struct Image {
    int w, h;
    std::vector<float> rgba;  // 8-bit values / 255, as uploaded
    Vec3 at(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        const float* p = &rgba[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Bilinear with clamped edges (the fetch never samples past the picture's border texels).
    Vec3 bilinear(float u, float v) const {
        // Texel centres lie at half coordinates: with w = 20, u = 0.1 gives x = 1.5, an even mix
        // of texels 1 and 2. Left of the first centre x is negative; floor then gives -1, which
        // at() clamps to 0, where a plain cast would give 0 and a negative weight.
        const float x = u * w - 0.5f, y = v * h - 0.5f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - x0, fy = y - y0;
        Vec3 r{};
        for (int c = 0; c < 3; c++) {
            r[c] = (at(x0, y0)[c] * (1 - fx) + at(x0 + 1, y0)[c] * fx) * (1 - fy) +
                   (at(x0, y0 + 1)[c] * (1 - fx) + at(x0 + 1, y0 + 1)[c] * fx) * fy;
        }
        return r;
    }
};

Image randomImage(int w, int h, std::mt19937& random) {
    Image image{w, h, std::vector<float>(size_t(w) * h * 4)};
    // Whole multiples of 1/255 let upload() recover the exact byte, so the GPU and the reference
    // start from the same values.
    for (size_t i = 0; i < image.rgba.size(); i++) image.rgba[i] = float(random() & 0xFF) / 255.0f;
    return image;
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Computes on the CPU what one output pixel should be. It holds the images by reference, so they
// must outlive it.
struct Reference {
    const Image& picture;
    const Image& bloomSmall;
    const Image& bloomLarge;
    VideoInterfaceCB cb;
    bool nearest;
    int outW, outH;

    Vec3 fetch(float cx, float cy) const {
        const float rx = cb.videoResolution[0] / cb.textureResolution[0];
        const float ry = cb.videoResolution[1] / cb.textureResolution[1];
        // Coordinates are clamped half a texel inside the picture. Horizontally the limit is 0.8 -
        // 0.025 = 0.775, the centre of column 15, so bilinear filtering never mixes in column 16.
        const float ux = std::clamp(cx, 0.5f / cb.textureResolution[0], rx - 0.5f / cb.textureResolution[0]);
        const float uy = std::clamp(cy, 0.5f / cb.textureResolution[1], ry - 0.5f / cb.textureResolution[1]);
        Vec3 c = nearest ? picture.at(int(ux * picture.w), int(uy * picture.h)) : picture.bilinear(ux, uy);
        // Past the right or bottom edge the result is black; past the left or top it repeats the
        // edge texel. The outer max covers a point beyond both edges, where the sum would be -1.
        const float inside = std::max(1.0f - (cx >= rx ? 1.0f : 0.0f) - (cy >= ry ? 1.0f : 0.0f), 0.0f);
        for (float& v : c) v = std::pow(v, cb.gamma) * inside;
        return c;
    }
    static Vec3 lin(Vec3 c) {
        for (float& v : c) v = std::pow(std::max(v, 0.0f), 2.2f);
        return c;
    }

    Vec3 pixel(int px, int py) const {
        const float tx = (px + 0.5f) / outW, ty = (py + 0.5f) / outH;
        const float rx = cb.videoResolution[0] / cb.textureResolution[0];
        const float ry = cb.videoResolution[1] / cb.textureResolution[1];
        const float ppx = tx * cb.sourceResolution[0], ppy = ty * cb.sourceResolution[1];
        // Strength of the line and mask effects, from output rows per source line. With 12 lines,
        // 48 rows give 2 - 1 = 1, 32 rows give 0.5, and 24 rows or fewer give 0.
        const float k = std::clamp(2.0f - 4.0f * cb.sourceResolution[1] / outH, 0.0f, 1.0f);
        Vec3 color{};
        // Signed distance from the centre of the source line, in lines, from -0.5 to 0.5. At 48
        // rows, row 0 has ppy = 0.125 and d = -0.375.
        const float d = ppy - (std::floor(ppy) + 0.5f);
        if (cb.screenFilter == 0) {
            color = fetch(tx * rx, ty * ry);
        } else if (cb.screenFilter == 1) {
            const float fy = std::floor(ppy);
            // The falloff narrows from -0.5 to -8 as k rises. At k = 1 and d = -0.375 the pixel's
            // own line weighs 2^-1.125, about 0.46, and the line above 2^-3.125, about 0.11.
            const float a = -0.5f + (-8.0f + 0.5f) * k;
            Vec3 scan{}, glow{};
            // Rows are fetched at line centres, so bilinear filtering blends only horizontally and
            // the weights alone do the vertical mixing. They are not normalised: a sum above 1 is
            // possible and is clamped at the comparison.
            for (int o = -1; o <= 1; o++) {
                const Vec3 l =
                    lin(fetch(ppx / cb.sourceResolution[0] * rx, (fy + 0.5f + o) / cb.sourceResolution[1] * ry));
                for (int c = 0; c < 3; c++) scan[c] += l[c] * std::exp2(a * (d - o) * (d - o));
            }
            for (int o = -2; o <= 2; o++) {
                for (int j = -2; j <= 2; j++) {
                    const Vec3 l = lin(
                        fetch((ppx + j) / cb.sourceResolution[0] * rx, (fy + 0.5f + o) / cb.sourceResolution[1] * ry));
                    // The constant makes the five horizontal weights sum to 1: (1 + 2 * 0.3536 + 2
                    // * 0.0156) * 0.57526. The vertical weights have no such factor.
                    const float w =
                        std::exp2(-1.5f * j * j) * 0.5752558708190918f * std::exp2(-2.0f * (d - o) * (d - o));
                    for (int c = 0; c < 3; c++) glow[c] += l[c] * w;
                }
            }
            // The mask repeats every six pixels, two per colour, and shifts by three on each row.
            // m is a multiple of 1/6, so the limits sit just below 1/3 and 2/3 to keep rounding
            // from moving those values: pixel 0,0 has m = 2/6 and favours green.
            const float m = std::fmod((3.0f * (py + 0.5f) + (px + 0.5f)) / 6.0f, 1.0f);
            const Vec3 mask =
                m < 0.333f ? Vec3{1.5f, 0.5f, 0.5f} : (m < 0.666f ? Vec3{0.5f, 1.5f, 0.5f} : Vec3{0.5f, 0.5f, 1.5f});
            for (int c = 0; c < 3; c++) {
                const float sum = scan[c] + 0.15f * glow[c];
                // At k = 0 the mask factor is 1, but the glow is still added. The power, about
                // 1/2.2, undoes lin().
                color[c] = std::pow(std::max(sum * (1 + (mask[c] - 1) * k), 0.0f), 0.45454543828964233f);
            }
        } else if (cb.screenFilter == 2) {
            const Vec3 c0 = lin(fetch(tx * rx, ty * ry));
            // Brightness runs from 1.15 at the line's centre (d = 0) down to 0.35 halfway between
            // lines (d = 0.5).
            const float s = 0.35f + 0.8f * (0.5f + 0.5f * std::cos(2.0f * float(M_PI) * d));
            for (int c = 0; c < 3; c++)
                color[c] = std::pow(std::max(c0[c] * (1 + (s - 1) * k), 0.0f), 0.45454543828964233f);
        } else {
            const float gx = 2.0f * float(M_PI) * ppx, gy = 2.0f * float(M_PI) * ppy;
            const float v = (16.0f + std::sin(gy)) / 17.0f;
            // The phases are a third of a turn apart: within a source pixel red peaks at its left
            // edge, green a third across and blue two thirds across. Unlike the other two filters,
            // this one scales the fetched values without lin().
            const float phase[3] = {float(M_PI) / 2, -float(M_PI) / 6, -5 * float(M_PI) / 6};
            const Vec3 c0 = fetch(tx * rx, ty * ry);
            for (int c = 0; c < 3; c++) {
                const float mask = 0.2f * v * (4.0f + std::sin(gx + phase[c]));
                color[c] = c0[c] * (1 + (mask - 1) * k);
            }
        }
        if (cb.bloomStrength > 0) {
            // The bloom images are sampled over their full extent, so tx and ty are not scaled by
            // rx and ry as they are for the picture.
            const Vec3 s = bloomSmall.bilinear(tx, ty), l = bloomLarge.bilinear(tx, ty);
            const Vec3 e = fetch(tx * rx, ty * ry);
            const float maxc = std::max({e[0], e[1], e[2]}), minc = std::min({e[0], e[1], e[2]});
            // Near 1 only for pixels both saturated and bright. The floor of 0.001 avoids dividing
            // zero by zero on black.
            const float m =
                smoothstep(0.84f, 0.94f, (maxc - minc) / std::max(maxc, 0.001f)) * smoothstep(0.2f, 0.5f, maxc);
            for (int c = 0; c < 3; c++) {
                const float b = 0.5f * (s[c] + l[c]);
                // A glowing pixel's own hue is taken out first, so that it is not brightened by
                // its own light. The cap then bounds the rest: b = 0.5 with m = 0 and strength 2
                // gives 1.0, cut to 0.6.
                const float bloom =
                    std::min(std::max(b - 0.8f * m * e[c] / std::max(maxc, 0.001f), 0.0f) * cb.bloomStrength, 0.6f);
                // Screen blending brightens without passing 1: colour 0.5 with bloom 0.6 gives 1 -
                // 0.5 * 0.4 = 0.8.
                color[c] = 1 - (1 - std::clamp(color[c], 0.0f, 1.0f)) * (1 - bloom);
            }
        }
        return color;
    }
};

class VideoInterface : public testing::LumoGpuTest {
protected:
    std::unique_ptr<RenderTexture> upload(const Image& image) {
        std::vector<uint32_t> texels(size_t(image.w) * image.h);
        for (size_t i = 0; i < texels.size(); i++) {
            uint32_t t = 0;
            // Rounds because a byte divided by 255 and multiplied back may land just under its
            // value, which truncation would lower by one. Red goes in the lowest byte.
            for (int c = 0; c < 4; c++) t |= uint32_t(std::lround(image.rgba[i * 4 + c] * 255.0f)) << (8 * c);
            texels[i] = t;
        }
        auto texture = makeTexture2D(image.w, image.h, RenderFormat::R8G8B8A8_UNORM, 0);
        uploadBytes(texture.get(), RenderFormat::R8G8B8A8_UNORM, image.w, image.h, texels.data());
        return texture;
    }
};

TEST_F(VideoInterface, EveryScreenFilterMatchesTheReference) {
    // The fixed seed makes the images the same on every run; changing the order of the draws below
    // changes all that follow.
    std::mt19937 random(11);
    const Image picture = randomImage(kTexW, kTexH, random);
    // Bloom images: bright and saturated in places, smooth enough for the bilinear reference.
    const Image bloomSmall = randomImage(8, 6, random);
    const Image bloomLarge = randomImage(4, 3, random);
    auto pictureTexture = upload(picture);
    auto smallTexture = upload(bloomSmall);
    auto largeTexture = upload(bloomLarge);

    // The pass, the nearest flag and the filter number must agree within a case, since the flag
    // also picks the sampler and the reference's fetch. An output of 64 x 48 gives k = 1, and 16 x
    // 12 gives k = 0.
    struct Case {
        const char* name;
        const LibraryPipeline* pass;
        bool nearest;
        uint32_t filter;
        int outW, outH;
        float bloom;
    };
    const Case cases[] = {
        {"plain, linear", &library->videoInterfaceLinear, false, 0, 64, 48, 0.0f},
        {"plain, nearest", &library->videoInterfaceNearest, true, 0, 64, 48, 0.0f},
        {"scanlines with glow and mask", &library->videoInterfaceLinear, false, 1, 64, 48, 0.0f},
        {"scanlines faded out at one pixel per line", &library->videoInterfaceLinear, false, 1, 16, 12, 0.0f},
        {"soft scanlines", &library->videoInterfaceLinear, false, 2, 64, 48, 0.0f},
        {"aperture grille", &library->videoInterfaceLinear, false, 3, 64, 48, 0.0f},
        {"aperture grille faded out", &library->videoInterfaceLinear, false, 3, 16, 12, 0.0f},
        {"plain with bloom", &library->videoInterfaceLinear, false, 0, 64, 48, 0.8f},
        {"soft scanlines with bloom", &library->videoInterfaceLinear, false, 2, 64, 48, 2.0f},
    };
    for (const Case& c : cases) {
        // A failed assertion ends the whole test, not just this case.
        ASSERT_TRUE(c.pass->valid()) << c.name;
        // Gamma 1 leaves the fetched values unchanged, and the source resolution equals the video
        // resolution, so one source line is one picture row.
        const VideoInterfaceCB cb = {
            {kVideo[0], kVideo[1]}, {float(kTexW), float(kTexH)}, 1.0f, c.filter, {kVideo[0], kVideo[1]}, c.bloom};
        auto output = makeTexture2D(c.outW, c.outH, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = makeFramebuffer(output.get());
        const RenderSampler* filterSampler =
            c.nearest ? library->nearestSamplers.borderBorder.get() : library->linearSamplers.borderBorder.get();
        VideoInterfaceDescriptorSet set(filterSampler, library->linearSamplers.clampClamp.get(), device.get());
        set.get()->setTexture(set.imageIndex, pictureTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.bloomIndex, smallTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.halfBloomIndex, largeTexture.get(), RenderTextureLayout::SHADER_READ);
        commandList->begin();
        // The new texture has to be in the colour-write layout before the draw renders to it.
        const RenderTextureBarrier toTarget = {output.get(), RenderTextureLayout::COLOR_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commandList->setFramebuffer(framebuffer.get());
        const RenderViewport viewport = {0, 0, float(c.outW), float(c.outH), 0, 1};
        const RenderRect scissor = {0, 0, c.outW, c.outH};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->setPipeline(c.pass->pipeline.get());
        commandList->setGraphicsPipelineLayout(c.pass->pipelineLayout.get());
        commandList->setGraphicsPushConstants(0, &cb, 0, sizeof(cb));
        commandList->setGraphicsDescriptorSet(set.get(), 0);
        commandList->drawInstanced(3, 1, 0, 0);
        submitAndWait();
        const std::vector<uint32_t> texels =
            testing::asVector<uint32_t>(readBackBytes(output.get(), c.outW, c.outH, 4));
        const Reference reference{picture, bloomSmall, bloomLarge, cb, c.nearest, c.outW, c.outH};
        // Counted per case, and at most once per pixel because of the break below: a wrong filter
        // reports three pixels instead of up to 64 * 48 = 3072.
        int failures = 0;
        for (int y = 0; y < c.outH && failures < 3; y++) {
            for (int x = 0; x < c.outW && failures < 3; x++) {
                const Vec3 expected = reference.pixel(x, y);
                // The target is B8G8R8A8, so blue is the low byte and red sits at bit 16, the
                // reverse of the uploaded images.
                const uint32_t bgra = texels[size_t(y) * c.outW + x];
                const float got[3] = {((bgra >> 16) & 0xFF) / 255.0f, ((bgra >> 8) & 0xFF) / 255.0f,
                                      (bgra & 0xFF) / 255.0f};
                for (int ch = 0; ch < 3; ch++) {
                    // The reference can exceed 1 but the 8-bit target cannot, so the expected
                    // value is clamped first.
                    if (std::fabs(got[ch] - std::clamp(expected[ch], 0.0f, 1.0f)) > 2.0f / 255.0f) {
                        ADD_FAILURE() << c.name << " at " << x << ", " << y << " channel " << ch << ": " << got[ch]
                                      << " != " << expected[ch];
                        failures++;
                        break;
                    }
                }
                EXPECT_EQ(bgra >> 24, 255u);
            }
        }
    }
}

}  // namespace
}  // namespace Lumo
