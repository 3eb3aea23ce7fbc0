// Test support for the present step: one frame of it recorded as the renderer's present thread
// records it.
#pragma once

#include "lumo/presentation/present_resources.hpp"

namespace Lumo::testing {

using namespace tessera;

// Begins params.commandList and records: the picture made readable, the bloom passes, the target
// made writable, set and cleared to black, and the output pass. The list stays open.
inline void recordPresentFrame(PresentResources& resources, const PresentPassParams& params, RenderTexture* target,
                               const RenderFramebuffer* framebuffer) {
    RenderCommandList* commandList = params.commandList;
    commandList->begin();
    const RenderTextureBarrier toRead = {params.inputTexture, RenderTextureLayout::SHADER_READ};
    commandList->barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    resources.recordBloomPasses(params);
    const RenderTextureBarrier toWrite = {target, RenderTextureLayout::COLOR_WRITE};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
    commandList->setFramebuffer(framebuffer);
    commandList->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
    resources.recordOutputPass(params);
}

// VI registers that show a 32-bit picture of width × height VI pixels (height a multiple of 4), as a
// game's would: a vertical span three lines short of the height, at half-line scale.
inline VI viShowing(uint32_t width, uint32_t height) {
    VI vi;
    if (width == 0 || height < 4) return vi;
    vi.status = 3;
    vi.width = width;
    vi.h_start = (0x6C << 16) | (0x6C + width);
    vi.v_start = (0x25 << 16) | (0x25 + height - 3);
    vi.x_scale = 0x400;
    vi.y_scale = 0x800;
    return vi;
}

}  // namespace Lumo::testing
