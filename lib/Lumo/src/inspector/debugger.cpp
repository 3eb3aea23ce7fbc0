// The debugger panel: its top controls, the frame statistics with the calls' view colours, and the
// warnings list that selects what a warning names.
#include "lumo/inspector/debugger.hpp"

#include <algorithm>
#include <imgui.h>

#include <SDL2/SDL_scancode.h>

#include "lumo/framebuffers/color_conversions.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {

namespace {

// Draws one frame of the panel and writes highlight colours back into the workload as it goes. The
// order in draw matters: the controls change the view settings, colorDrawCalls then counts and
// recolours the calls with those settings, and the nodes drawn last may put a hover colour on top.
// The selection is shared state: drawWarnings fills in the selected indices and raises
// openSelection, the nodes follow it, and draw lowers it at the end. Recorded counts are capped by
// the sizes of the vectors they index, so a count larger than its storage is read only to the end
// of that storage.
constexpr float4 kGrey = {0.25f, 0.25f, 0.25f, 0.5f};
constexpr float4 kNoNativeSampler = {0.75f, 0.25f, 0.25f, 0.5f};
constexpr float4 kSomeNativeSamplers = {0.25f, 0.25f, 0.75f, 0.5f};
constexpr float4 kAllNativeSamplers = {0.25f, 0.75f, 0.25f, 0.5f};

// The colour of a call by how many of its tiles the shaders sample natively.
uint32_t nativeSamplerColor(const DrawCall& call, const DrawData& data) {
    // Both ends are clamped to the tile array, and the sum is taken in size_t so that it does not
    // wrap at 32 bits on a 64-bit build. With tileIndex 10, tileCount 4 and 12 tiles stored, first
    // is 10 and last is 12, so two tiles are judged.
    const size_t first = std::min<size_t>(call.tileIndex, data.rdpTiles.size());
    const size_t last = std::min<size_t>(size_t(call.tileIndex) + call.tileCount, data.rdpTiles.size());
    // An empty range has to leave here: further down, zero flagged tiles would equal zero tiles
    // and give the colour for all native.
    if (first == last) return float4ToRgba8(kGrey);
    size_t flagged = 0;
    for (size_t t = first; t < last; t++) flagged += data.rdpTiles[t].nativeSampler != 0 ? 1 : 0;
    if (flagged == last - first) return float4ToRgba8(kAllNativeSamplers);
    if (flagged == 0) return float4ToRgba8(kNoNativeSampler);
    return float4ToRgba8(kSomeNativeSamplers);
}

// The colour of a call by the transform group of its first model matrix; 0 when the workload holds
// no group for it.
uint32_t transformGroupViewColor(const DrawCall& call, const DrawData& data) {
    const uint32_t matrix = call.minWorldMatrix;
    // Two lookups, each with its own bounds check: the matrix index gives a group slot, and the
    // slot gives the group. If entry 5 holds slot 2, matrix 5 is coloured by transformGroups[2].
    if (matrix >= data.worldTransformGroupIndices.size()) return 0;
    const uint32_t slot = data.worldTransformGroupIndices[matrix];
    if (slot >= data.transformGroups.size()) return 0;
    // The matrix index goes along because a group whose id is kNoId is coloured by matrix instead.
    return transformGroupColor(data.transformGroups[slot].id, matrix);
}

}  // namespace

// The id seeds the generator, so the colour depends on the group and not on the order of the
// calls. Id 0 is grey, and kNoId seeds with the matrix index so that matrices without an id can
// still be told apart.
uint32_t transformGroupColor(uint32_t groupId, uint32_t matrixIndex) {
    if (groupId == 0) return float4ToRgba8(kGrey);
    uint32_t state = groupId == MatrixGroup::kNoId ? matrixIndex : groupId;
    const float r1 = nextRandomFloat(state);
    const float r2 = nextRandomFloat(state);
    // Blue marks kNoId and red marks the other ids. With r1 = 0.5 and r2 = 0.2 this line gives
    // green 0.05 and blue 0.625, while the next gives red 0.4 and green 0.125.
    if (groupId == MatrixGroup::kNoId) return float4ToRgba8({0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f});
    return float4ToRgba8({0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f});
}

Debugger::Debugger() = default;

// Besides returning the counts, this sets viewedImageAddress when viewFramebuffer names a pair. At
// -1 no pair matches, and the address keeps its previous value.
Debugger::FrameStatistics Debugger::colorDrawCalls(Workload& workload) {
    FrameStatistics statistics;
    const DrawData& data = workload.drawData;
    const uint32_t pairCount = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
    statistics.framebufferPairs = pairCount;
    for (uint32_t i = 0; i < pairCount; i++) {
        FramebufferPair& pair = workload.fbPairs[i];
        if (int64_t(i) == viewFramebuffer) viewedImageAddress = viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
        // The last pair always ends with the frame's results going back to RDRAM.
        if (pair.syncRequired != 0 || i + 1 == pairCount) statistics.rdramSynchronizations++;
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projectionCount; j++) {
            Projection& projection = pair.projections[j];
            const uint32_t callCount =
                std::min<uint32_t>(projection.drawCallCount, uint32_t(projection.drawCalls.size()));
            statistics.drawCalls += callCount;
            for (uint32_t k = 0; k < callCount; k++) {
                DrawCall& call = projection.drawCalls[k];
                statistics.triangles += call.triangleCount;
                // The hovered call is counted but keeps the colour it has. The others are
                // rewritten on each run, which is what removes a highlight left from an earlier
                // frame.
                if (i == hoveredFramebufferPair && j == hoveredProjection && k == hoveredCall) continue;
                // Native samplers win when both views are ticked. In the transform group view, a
                // projection that uses no viewport falls through to 0.
                if (viewNativeSamplers)
                    call.highlightColor = nativeSamplerColor(call, data);
                else if (viewTransformGroups && projection.usesViewport())
                    call.highlightColor = transformGroupViewColor(call, data);
                else
                    call.highlightColor = 0;
            }
        }
    }
    return statistics;
}

void Debugger::drawWarnings(Workload& workload) {
    if (workload.warnings.empty() || !ImGui::CollapsingHeader("Warnings")) return;
    ImGui::Indent();
    for (size_t w = 0; w < workload.warnings.size(); w++) {
        const Warning& warning = workload.warnings[w];
        // The ID comes from the position in the list, since two warnings with the same text would
        // otherwise share one ImGui ID.
        ImGui::PushID(int(w));
        const bool clicked = ImGui::Selectable(warning.message.c_str());
        ImGui::PopID();
        if (!clicked) continue;
        const uint32_t index = warning.indices[0];
        switch (warning.type) {
            case 0:
            case 1: {
                // Every call whose range holds the index is selected in turn, so the last one stays.
                const bool load = warning.type == 0;
                for (uint32_t i = 0; i < workload.fbPairCount && i < workload.fbPairs.size(); i++) {
                    const FramebufferPair& pair = workload.fbPairs[i];
                    for (uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); j++) {
                        const Projection& projection = pair.projections[j];
                        for (uint32_t k = 0; k < projection.drawCallCount && k < projection.drawCalls.size(); k++) {
                            const DrawCall& call = projection.drawCalls[k];
                            // The range is half-open and held in 64 bits so that the sum cannot
                            // wrap: loadIndex 12 with loadCount 3 covers operations 12 to 14.
                            const uint64_t first = load ? call.loadIndex : call.tileIndex;
                            const uint64_t count = load ? call.loadCount : call.tileCount;
                            if (index < first || index >= first + count) continue;
                            (load ? selectedLoadOperation : selectedTextureTile) = int32_t(index);
                            selectedFramebufferPair = i;
                            selectedProjection = j;
                            selectedCall = k;
                        }
                    }
                }
                openSelection = true;
                break;
            }
            case 2:
                selectedFramebufferPair = warning.indices[0];
                selectedProjection = warning.indices[1];
                selectedCall = warning.indices[2];
                // This warning names a call and nothing inside it, so a load or tile chosen by an
                // earlier warning is dropped and does not open with it.
                selectedLoadOperation = -1;
                selectedTextureTile = -1;
                openSelection = true;
                break;
            default:
                break;
        }
    }
    ImGui::Unindent();
}

void Debugger::draw(const VI& vi, Workload& workload, FramebufferManager& framebuffers, TextureCache& textures,
                    DrawCallKey& newModKey, bool& createMod) {
    // Cleared on each run, so the caller sees true only for a frame in which a call node asked for
    // a mod.
    createMod = false;
    // ImGui needs EndChild after BeginChild whatever that returns, so the result is ignored and
    // nothing in between may return early.
    ImGui::BeginChild("##debugger", ImVec2(0.0f, 0.0f), false, 0);

    // F4 toggles like the button and repeats while held, at ImGui's key-repeat rate; ImGui 1.86 knows
    // the key only by the SDL scancode the back end files it under.
    const bool pausePressed = ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)");
    if (pausePressed || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true)) paused = !paused;

    const uint32_t pairCount = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
    ImGui::SliderInt("View Framebuffer", &viewFramebuffer, -1, int(pairCount) - 1, "%d");
    // The number of pairs can shrink between frames, so the stored index is pulled back: 7 becomes
    // 3 when only four pairs remain, and -1 when there are none.
    viewFramebuffer = pairCount == 0 ? -1 : std::min(viewFramebuffer, int32_t(pairCount) - 1);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebuffer < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();

    // The frame's count itself is a value: it draws every call, as -1 does.
    const int32_t drawCallCount = int32_t(std::min<uint32_t>(workload.drawCallCount, INT32_MAX));
    ImGui::SliderInt("View Draw Call", &viewDrawCall, -1, drawCallCount, "%d");
    viewDrawCall = std::min(viewDrawCall, drawCallCount);
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();

    // Runs after the checkboxes, so a change shows in the same frame, and before the call nodes,
    // whose hover colour it would otherwise overwrite.
    const FrameStatistics statistics = colorDrawCalls(workload);
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", statistics.drawCalls);
    ImGui::Text("Triangles: %u", statistics.triangles);
    ImGui::Text("Framebuffer Pairs: %u", statistics.framebufferPairs);
    ImGui::Text("RDRAM Synchronizations: %u", statistics.rdramSynchronizations);
    ImGui::NewLine();

    // Checkbox returns true only in the frame of a change, so the camera is set up once when it is
    // switched on and not pulled back afterwards.
    if (ImGui::Checkbox("Free Camera Enabled", &freeCamera.enabled) && freeCamera.enabled) {
        // Every pair's first perspective projection sets the camera in turn, so the last one decides.
        for (uint32_t i = 0; i < pairCount; i++) {
            const FramebufferPair& pair = workload.fbPairs[i];
            for (uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); j++) {
                if (pair.projections[j].type != ProjectionType::Perspective) continue;
                setCameraFromProjection(workload, i, j);
                break;
            }
        }
    }

    // Lives for this one frame and borrows the caller's cache; the frame sections and the pair
    // nodes share it.
    TextureReplacementPanel replacementPanel;
    replacementPanel.textureCache = &textures;
    drawFrameSections(vi, workload, replacementPanel);
    ImGui::NewLine();
    for (uint32_t i = 0; i < pairCount; i++)
        drawFramebufferPairNode(workload, i, framebuffers, replacementPanel, newModKey, createMod);

    ImGui::EndChild();
    // Lowered only after the nodes have been drawn, since they read it. Left raised, it would
    // force nodes open or shut in each frame and undo the user's clicks.
    openSelection = false;
}

}  // namespace Lumo
