// Debugger (lumo/debugger.hpp), its smaller windows: picking the draw calls under a point with the
// popup that lists them, the free camera taken from a game projection, and the texture-replacement
// panel of a hash.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <imgui.h>
#include <system_error>

#include "lumo/common/transform_math.hpp"
#include "lumo/configuration/app_paths.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/workload.hpp"
#include "platform/paths.hpp"

namespace Lumo {

namespace {

// pickDrawCalls opens the popup under this id and drawCallIndicesPopup shows it. ImGui combines
// the id with the current window and id stack, so both must be called at the same level.
constexpr const char* kCallPopupId = "##popupCallindices";

// One draw call found under the point. A smaller depth is nearer and comes earlier in the popup.
struct PickHit {
    uint32_t framebufferPair;
    uint32_t projection;
    uint32_t call;
    float depth;
};

float4 toFloat4(const std::array<float, 4>& v) { return {v[0], v[1], v[2], v[3]}; }

// The three corners of triangle `t` of a call; false when the workload's arrays do not hold them.
bool triangleCorners(const DrawData& data, const Projection& projection, const DrawCall& call, uint32_t t,
                     float4 (&corners)[3]) {
    // Projections that use the viewport go through an index list into the screen positions; the
    // others read four floats per vertex directly, starting at the call's first vertex.
    for (uint32_t c = 0; c < 3; c++) {
        if (projection.usesViewport()) {
            // Computed in 64 bits, so that a large start index cannot wrap round to a small one
            // and pass the check below.
            const uint64_t entry = uint64_t(call.faceIndicesStart) + 3ull * t + c;
            if (entry >= data.faceIndices.size()) return false;
            const uint32_t vertex = data.faceIndices[entry];
            if (vertex >= data.posScreen.size()) return false;
            corners[c] = toFloat4(data.posScreen[vertex]);
        } else {
            const uint64_t vertex = uint64_t(call.triangleIndexStart) + 3ull * t + c;
            // Tests the vertex's last component, so all four floats read below are within the
            // array.
            if (4 * vertex + 3 >= data.triPosFloats.size()) return false;
            const float* p = &data.triPosFloats[4 * vertex];
            corners[c] = {p[0], p[1], p[2], p[3]};
        }
    }
    return true;
}

// The depth at which the first of the call's triangles under the point covers it, if any does
// within the depth range.
bool triangleHit(const DrawData& data, const Projection& projection, const DrawCall& call, const float4& point,
                 float& depth) {
    for (uint32_t t = 0; t < call.triangleCount; t++) {
        float4 v[3];
        // A missing corner ends the search for the whole call, not just for this triangle.
        if (!triangleCorners(data, projection, call, t, v)) return false;
        const float4 uv = barycentric2D(point, v[0], v[1], v[2]);
        const float u = uv.x, w = uv.y;
        // Written as a negated condition so that NaN coordinates, for which each comparison is
        // false, also skip the triangle.
        if (!(u >= 0.0f && w >= 0.0f && u + w <= 1.0f)) continue;
        // Blends the corner depths with the weights of corners 1 and 2. Depths 0.2, 0.4 and 0.6
        // with u = 0.5 and w = 0.25 give 0.2 + 0.1 + 0.1 = 0.4.
        const float z = v[0].z + (v[1].z - v[0].z) * u + (v[2].z - v[0].z) * w;
        if (z >= 0.0f && z <= 1.0f) {
            depth = z;
            return true;
        }
    }
    return false;
}

// Resolves a stored index triple in the given workload, or returns null when it no longer exists
// there. Each level is checked against both its count and the size of its vector. The pointer
// refers into the workload and is valid only while its vectors stay unchanged.
DrawCall* findCall(Workload& workload, const Debugger::PickedCall& entry) {
    if (entry.framebufferPair >= workload.fbPairCount || entry.framebufferPair >= workload.fbPairs.size())
        return nullptr;
    FramebufferPair& pair = workload.fbPairs[entry.framebufferPair];
    if (entry.projection >= pair.projectionCount || entry.projection >= pair.projections.size()) return nullptr;
    Projection& projection = pair.projections[entry.projection];
    if (entry.call >= projection.drawCallCount || entry.call >= projection.drawCalls.size()) return nullptr;
    return &projection.drawCalls[entry.call];
}

// A modal popup that shows one message and a button that closes it.
void messagePopup(const std::string& id, const char* message, const char* button) {
    // EndPopup may be called only when this returned true, hence the early return while the popup
    // is closed.
    if (!ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(message);
    if (ImGui::Button(button)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

// Collects the calls that cover the point, nearest first, and opens the popup on them. Rectangles
// are tested with the point in whole quarter units, triangles with the unscaled point.
void Debugger::pickDrawCalls(Workload& workload, const float2& point) {
    // Scaled by 4 and rounded: 10.3 becomes 41.2 and then 41.
    const int32_t px = int32_t(std::lround(point.x * 4.0f));
    const int32_t py = int32_t(std::lround(point.y * 4.0f));
    const float4 p = {point.x, point.y, 0.0f, 0.0f};
    // At least 1, so that the division below is defined even when the workload's count is 0.
    const float total = float(std::max<uint32_t>(workload.drawCallCount, 1));
    const DrawData& data = workload.drawData;
    std::vector<PickHit> hits;
    // Runs on across pairs and projections and counts every call, hit or not, so it gives the
    // position in drawing order.
    uint32_t counter = 0;
    for (uint32_t i = 0; i < workload.fbPairCount && i < workload.fbPairs.size(); i++) {
        const FramebufferPair& pair = workload.fbPairs[i];
        for (uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.drawCallCount && k < projection.drawCalls.size(); k++, counter++) {
                const DrawCall& call = projection.drawCalls[k];
                if (projection.type == ProjectionType::Rectangle) {
                    // Rectangles have no depth of their own: the later one is drawn over the earlier.
                    if (call.rect.containsPoint(px, py)) hits.push_back({i, j, k, 1.0f - float(counter) / total});
                } else {
                    float depth = 0.0f;
                    if (triangleHit(data, projection, call, p, depth)) hits.push_back({i, j, k, depth});
                }
            }
        }
    }
    // A pick that hits nothing leaves the previous list and an open popup as they are.
    if (hits.empty()) return;

    // Stable, so calls of equal depth keep their drawing order.
    std::stable_sort(hits.begin(), hits.end(), [](const PickHit& a, const PickHit& b) { return a.depth < b.depth; });
    pickedCalls.clear();
    for (const PickHit& hit : hits) {
        const PickedCall entry{hit.framebufferPair, hit.projection, hit.call};
        if (std::find(pickedCalls.begin(), pickedCalls.end(), entry) == pickedCalls.end()) pickedCalls.push_back(entry);
    }
    ImGui::OpenPopup(kCallPopupId);
}

// Runs once per frame while the panel is drawn: it rebuilds the hover state, lists the picked
// calls and turns a click into the selection. The result is openSelection, which may already have
// been true before the call.
bool Debugger::drawCallIndicesPopup(Workload& workload) {
    hoveredFramebufferPair = 0;
    hoveredProjection = 0;
    hoveredCall = 0;
    if (!ImGui::BeginPopup(kCallPopupId)) {
        // Once the popup has closed, the list is dropped; pickDrawCalls fills it again before
        // reopening.
        pickedCalls.clear();
        return openSelection;
    }
    for (const PickedCall& entry : pickedCalls) {
        // The list may come from an earlier workload than the one shown.
        DrawCall* found = findCall(workload, entry);
        if (found == nullptr) continue;
        const std::string label = framebufferPairLabel(entry.framebufferPair) + " - " +
                                  projectionLabel(workload, entry.framebufferPair, entry.projection) + " - Call #" +
                                  std::to_string(entry.call);
        const bool clicked = ImGui::Selectable(label.c_str(), false);
        // IsItemHovered refers to the item submitted last, so it has to follow the Selectable
        // directly.
        if (ImGui::IsItemHovered()) {
            found->highlightColor = kHighlightColor;
            hoveredFramebufferPair = entry.framebufferPair;
            hoveredProjection = entry.projection;
            hoveredCall = entry.call;
        }
        if (clicked) {
            selectedFramebufferPair = entry.framebufferPair;
            selectedProjection = entry.projection;
            selectedCall = entry.call;
            // -1 stands for no selection; a load or tile chosen for another call would not fit the
            // new one.
            selectedLoadOperation = -1;
            selectedTextureTile = -1;
            openSelection = true;
            ImGui::CloseCurrentPopup();
            // Leaves the loop and does not return, because EndPopup must still run.
            break;
        }
    }
    ImGui::EndPopup();
    return openSelection;
}

// Switches the free camera on and starts it from the transforms of one game projection. The pair
// and projection indices must be valid, but the transform index is checked against each matrix
// list separately: a missing matrix leaves the matching camera fields as they were. The returned
// field of view is then the earlier one.
float Debugger::setCameraFromProjection(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    freeCamera.enabled = true;
    const DrawData& data = workload.drawData;
    const uint32_t t = workload.fbPairs[pairIndex].projections[projectionIndex].transformsIndex;
    if (t < data.viewTransforms.size()) {
        freeCamera.viewMatrix = data.viewTransforms[t];
        freeCamera.inverseViewMatrix = inverse(freeCamera.viewMatrix);
    }
    if (t < data.projTransforms.size()) {
        freeCamera.projectionMatrix = data.projTransforms[t];
        // Near plane, far plane and field of view are recovered from the matrix, so they have to
        // be updated together with it.
        freeCamera.nearPlane = projectionNearPlane(freeCamera.projectionMatrix);
        freeCamera.farPlane = projectionFarPlane(freeCamera.projectionMatrix);
        freeCamera.fovY = projectionFovY(freeCamera.projectionMatrix);
    }
    return freeCamera.fovY;
}

// Shows one texture hash with its replacement and the controls for changing it. textureCache is
// dereferenced at once, so it must be set before the first draw.
void TextureReplacementPanel::draw(uint64_t hash, ReplacementShift newShift) {
    TextureCache& cache = *textureCache;
    const bool directoryMode = cache.singleDirectory();
    // Sixteen hexadecimal digits, padded with zeros, and the terminator; the same text is used for
    // copying the hash.
    char digits[17];
    std::snprintf(digits, sizeof(digits), "%016" PRIx64, hash);
    ImGui::Text("Hash: 0x%s", digits);

    ImGui::SameLine();
    if (ImGui::Button("Replace")) {
        // The requirements are checked before the file dialog opens: first a pack loaded as a
        // single directory, then a database with a hash version above 4. Each refusal opens its
        // own message.
        if (!directoryMode) {
            ImGui::OpenPopup(directoryOnlyPopupId.c_str());
        } else if (cache.replacementConfiguration().hashVersion <= 4) {
            ImGui::OpenPopup(outdatedPopupId.c_str());
        } else {
            const std::filesystem::path chosen = NativeDialogs::openFile({{"Image Files", "dds,png"}});
            // An empty path means that no file was chosen, and nothing is changed or reported.
            if (!chosen.empty()) {
                const std::vector<ReplacementDirectory> sources = cache.replacementDirectories();
                // relative() makes both paths weakly canonical first; a file outside the pack ("../x",
                // another root) is refused like one it cannot be related to at all.
                std::error_code error;
                const std::filesystem::path relative =
                    sources.empty() ? std::filesystem::path()
                                    : std::filesystem::relative(chosen, sources[0].dirOrZipPath, error);
                // The generic form uses forward slashes on every platform, so the stored path does
                // not depend on where it was chosen.
                const std::string path = relative.generic_string();
                if (error || path.empty() || !platform::is_contained_relative_path(path))
                    ImGui::OpenPopup(errorPopupId.c_str());
                else
                    cache.addReplacement(hash, path, newShift);
            }
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) ImGui::SetClipboardText(digits);

    // The popups are submitted on each draw, outside the button's branch: OpenPopup only marks one
    // as open, and it is visible only in frames that submit it.
    messagePopup(errorPopupId, "The texture must be relative to the current texture pack's directory.",
                 "Close##replaceError");
    messagePopup(outdatedPopupId,
                 "The texture database must be upgraded before being able to do manual replacements (use the "
                 "texture hasher tool).",
                 "Close##replaceOutdated");
    messagePopup(directoryOnlyPopupId,
                 "Textures can only be replaced when loading a texture pack as a single directory.",
                 "Close##replaceDirectoryOnly");

    const std::optional<ReplacementResolvedPath> entry = cache.findReplacement(hash);
    // Returns before BeginDisabled, so the disabled section is never left open.
    if (!entry) return;
    // Outside single-directory mode the properties stay visible but cannot be edited; the text at
    // the end says why.
    ImGui::BeginDisabled(!directoryMode);
    ImGui::Text("Replacement: %s", entry->relativePath.c_str());
    static constexpr const char* kShifts[] = {"None", "Half", "Auto"};
    // Clamped so that an out-of-range value still picks an existing label. The chosen index is
    // cast straight back to the enum, so the labels must stay in its order.
    int shift = std::clamp(int(entry->databaseShift), 0, 2);
    if (ImGui::Combo("Shift", &shift, kShifts, 3)) cache.setReplacementShift(hash, ReplacementShift(shift));
    static constexpr const char* kOperations[] = {"Preload", "Stream", "Stall", "Auto"};
    // The same rule applies here with four labels, so the index runs from 0 to 3.
    int operation = std::clamp(int(entry->databaseOperation), 0, 3);
    if (ImGui::Combo("Operation", &operation, kOperations, 4))
        cache.setReplacementOperation(hash, ReplacementOperation(operation));
    ImGui::EndDisabled();
    if (!directoryMode) ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
}

}  // namespace Lumo
