#version 450
#extension GL_EXT_scalar_block_layout : require
#extension GL_GOOGLE_include_directive : require
// The raster vertex program: framebuffer-pixel or clip-space positions to clip space, with the
// projection's screen mapping and the primitive depth the other modes may ask for.

#define RASTER_VERTEX
#include "raster_common.glsl"

layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD;
layout(location = 2) in vec4 COLOR;

layout(location = 0) out vec2 outTexcoord;
layout(location = 1) out vec4 outColor;
// The variant for draws without flat shading has no flat colour (NO_FLAT_COLOR).
#ifndef NO_FLAT_COLOR
layout(location = 2) flat out vec4 outFlatColor;
#endif
// A rectangle's position in its own console pixels from its upper-left corner.
layout(location = 3) out vec2 outRectPixel;

void main() {
    RasterRenderIndices indices = instanceRenderIndices[raster.renderIndex];
    RasterRenderParams params = drawRenderParams(indices.instanceIndex);
    vec4 p = POSITION;
    // The template's corners are ±1, top-left first.
    outRectPixel = vec2(p.x + 1.0, 1.0 - p.y) * 0.5 * vec2(raster.rectPixels);
    if ((params.flags & 1u) == 0u) {
        vec2 half_ = fbParams.resolution * 0.5;
        p.x = (p.x - half_.x) / half_.x;
        p.y = (p.y - half_.y) / -half_.y;
        p.xyz *= p.w;
    }
    p.xy = p.xy * raster.screenScale + raster.screenOffset * p.w;
    const bool copy = ((params.omH >> 20) & 3u) == 2u;
    if (!copy && (params.omL & 4u) != 0u) p.z = instanceRDPParams[indices.instanceIndex].primDepth.x * p.w;
    outTexcoord = TEXCOORD;
    outColor = COLOR;
#ifndef NO_FLAT_COLOR
    outFlatColor = COLOR;
#endif
    // Vulkan's framebuffer y points down where the clip space above points up.
    p.y = -p.y;
    gl_Position = p;
}
