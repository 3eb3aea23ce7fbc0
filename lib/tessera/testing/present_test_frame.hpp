// Test support for the present step: one frame of it recorded as the renderer's present thread
// records it.
#pragma once

#include "present_resources.hpp"

namespace tessera::testing {

// Begins params.commandList and records: the picture made readable, the bloom passes, the target
// made writable, set and cleared to black, and the output pass. The list stays open.
inline void recordPresentFrame(Lumo::PresentResources& resources, const Lumo::PresentPassParams& params,
                               RenderTexture* target, const RenderFramebuffer* framebuffer) {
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

}  // namespace tessera::testing
