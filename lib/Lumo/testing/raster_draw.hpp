// One rectangle drawn by the raster ubershader on the test device, with every record the raster
// programs read filled from a small description: the draw's words and RDP colours, its tiles with
// their textures and TMEM images, the rectangle's corners and texture coordinates, the colour
// already in the target. Tests of the combiner, blender and texture sampling compare what it
// leaves with models of the console.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumo/shaders/raster_shader_uber.hpp"
#include "lumo/workload/draw_call.hpp"
#include "lumo/workload/workload.hpp"
#include "lumo_gpu_test.hpp"

namespace Lumo::testing {

struct RasterDrawTile {
    RDPTile tile;
    GPUTile gpu;
    // The decoded texture (2D) and the TMEM image (1D, 4096 bytes) of the tile's slot; empty slots
    // hold the fixture's dummies, as the renderer binds them.
    tessera::RenderTexture* texture = nullptr;
    tessera::RenderTexture* tmem = nullptr;
};

struct RasterDraw {
    ShaderDescription description;
    RDPParams rdp;
    std::vector<RasterDrawTile> tiles;
    // Framebuffer size in console pixels; the target has `scale` times as many on each axis.
    uint32_t width = 8;
    uint32_t height = 8;
    uint32_t scale = 1;
    // The rectangle in console pixels and the texture coordinates (texels) at its corners.
    float rect[4] = {0.0f, 0.0f, 8.0f, 8.0f};
    float texcoords[4] = {0.0f, 0.0f, 8.0f, 8.0f};
    float shade[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t memory = 0;  // RGBA8 in the target before the draw
    // Samples per pixel of the target (the picture read back is resolved), and the pipeline to draw
    // with: the ubershader's for the description when none is given.
    uint32_t sampleCount = 1;
    const tessera::RenderPipeline* pipeline = nullptr;
};

class RasterDrawTest : public LumoGpuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The target's RGBA8 pixels after the draw, rows of width × scale. With `into` (an RGBA8 render
    // target of exactly that size, such as a RenderTarget's texture) the draw lands there, so the
    // framebuffer write-back can read it afterwards.
    std::vector<uint32_t> drawRaster(const RasterShaderUber& uber, const RasterDraw& draw,
                                     tessera::RenderTexture* into = nullptr);
    // A 2D RGBA8 texture and a TMEM image, ready to be sampled.
    std::unique_ptr<tessera::RenderTexture> makeImage(uint32_t width, uint32_t height,
                                                      const std::vector<uint32_t>& texels);
    std::unique_ptr<tessera::RenderTexture> makeTMEM(const uint8_t (&bytes)[4096]);

private:
    std::unique_ptr<tessera::RenderTexture> dummyImage_;
    std::unique_ptr<tessera::RenderTexture> dummyTMEM_;
};

}  // namespace Lumo::testing
