// A stand-in for the draw-call node, so that the frame tree links before the node itself is built:
// a weak definition, which the node's own definition replaces in the same library.
#include <imgui.h>

#include "lumo/debugger.hpp"
#include "lumo/workload.hpp"

namespace Lumo {

__attribute__((weak)) void Debugger::drawDrawCallNode(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex,
                                                      uint32_t callIndex, bool projectionHovered,
                                                      FramebufferManager& framebuffers,
                                                      TextureReplacementPanel& replacementPanel, DrawCallKey& newModKey,
                                                      bool& createMod) {
    (void)framebuffers;
    (void)replacementPanel;
    (void)newModKey;
    (void)createMod;
    DrawCall& call = workload.fbPairs[pairIndex].projections[projectionIndex].drawCalls[callIndex];
    ImGui::PushID(int(callIndex));
    if (openSelection) ImGui::SetNextItemOpen(selectsCall(pairIndex, projectionIndex, callIndex), ImGuiCond_Always);
    const std::string label = "Call #" + std::to_string(callIndex);
    ImGui::CollapsingHeader(label.c_str());
    if (projectionHovered || ImGui::IsItemHovered()) call.highlightColor = kHighlightColor;
    ImGui::PopID();
}

}  // namespace Lumo
