// The renderer's frame debugger: a panel inside the game editor's "Debugger" tab that shows the last
// workload the renderer recorded (VI registers, warnings, the frame's lists, a tree of framebuffer
// pairs, projections and draw calls) and steers how that frame is drawn (pause, the last pair and
// draw call drawn, the viewed depth image, the interpolation weight, the free camera, debug colours).
// Also the picking of draw calls under the cursor with its popup, and the texture-replacement panel
// shown for a texture hash.
//
// Gfx Thread only, inside an inspector frame (between the inspector's newFrame and endFrame): the
// State owns the record and copies its view settings into every workload and present request on the
// same thread, so nothing here locks. Of a workload the debugger writes only the draw calls'
// `highlightColor`. Indices read from a workload are checked against its counts, so a selection or
// a picked call left over from another frame shows nothing rather than reading out of range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumo/common/math_types.hpp"
#include "lumo/inspector/debugger_math.hpp"
#include "lumo/inspector/debugger_text.hpp"
#include "lumo/workload/free_camera.hpp"
#include "lumo/workload/matrix_group.hpp"

namespace Lumo {

struct DrawCallKey;
class FramebufferManager;
class TextureCache;
struct VI;
class Workload;
enum class ReplacementShift : int32_t;

// The texture-replacement panel of one texture hash: its hash, "Replace" (a file of the loaded
// single-folder pack chosen with the open-file dialog), "Copy hash", and the entry the loaded packs
// hold for it with its shift and operation. Built by the debugger once per frame; keeps no state.
struct TextureReplacementPanel {
    TextureCache* textureCache = nullptr;
    // Ids of the three modal popups through which "Replace" reports why it cannot replace.
    std::string directoryOnlyPopupId = "Replace directory only";
    std::string outdatedPopupId = "Replace outdated";
    std::string errorPopupId = "Replace error";

    // `newShift` is stored with a replacement made through "Replace".
    void draw(uint64_t hash, ReplacementShift newShift);
};

class Debugger {
public:
    struct PickedCall {
        uint32_t framebufferPair = 0;
        uint32_t projection = 0;
        uint32_t call = 0;

        bool operator==(const PickedCall&) const = default;
    };

    // The colour a hovered item's draw calls are drawn in: (1, 0, 1, 0.5) packed as 0xRRGGBBAA.
    static constexpr uint32_t kHighlightColor = 0xFF00FF7Fu;

    // Workload-wide indices of the load operation and texture tile to reveal; -1 none.
    int32_t selectedLoadOperation = -1;
    int32_t selectedTextureTile = -1;
    // The selected draw call: pair, projection within the pair, call within the projection.
    uint32_t selectedFramebufferPair = 0;
    uint32_t selectedProjection = 0;
    uint32_t selectedCall = 0;
    // The call hovered in the call popup this frame; left out of the debug colouring so its
    // highlight stays. All 0 when none is hovered (which also names the first call).
    uint32_t hoveredFramebufferPair = 0;
    uint32_t hoveredProjection = 0;
    uint32_t hoveredCall = 0;
    // For one frame: open the tree along the selection and scroll to it.
    bool openSelection = false;
    // Draw calls under the cursor, nearest first, listed by the call popup.
    std::vector<PickedCall> pickedCalls;
    // While set the renderer interprets no new display lists, so the last frame stays.
    bool paused = false;
    bool viewDepthBuffer = false;
    // The last framebuffer pair drawn, and the pair whose image is viewed; -1 draws all.
    int32_t viewFramebuffer = -1;
    // The RDRAM address of the viewed colour or depth image; rewritten by `draw` each frame.
    uint32_t viewedImageAddress = 0;
    // The last draw call drawn, counted over the frame; -1 (or the frame's draw-call count) draws all.
    int32_t viewDrawCall = -1;
    float interpolationWeight = 1.0f;
    FreeCamera freeCamera;
    // Debug colourings of the draw calls.
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;

    Debugger();

    // The panel, into the current ImGui window. `framebuffers` serves the tile copies a draw call's
    // tiles read, `textures` the replacement panels and the TMEM dumps. `createMod` is set to false,
    // and to true with `newModKey` filled when "Create draw call mod" was pressed this frame.
    void draw(const VI& vi, Workload& workload, FramebufferManager& framebuffers, TextureCache& textures,
              DrawCallKey& newModKey, bool& createMod);

    // Fills `pickedCalls` with the draw calls under `point` (framebuffer pixels), nearest first, and
    // opens the call popup; a point that hits nothing changes nothing.
    void pickDrawCalls(Workload& workload, const float2& point);
    // The popup of picked calls, when it is open; returns `openSelection` (set when a call was
    // clicked). Called every frame before the game editor's window.
    bool drawCallIndicesPopup(Workload& workload);
    // Switches the free camera on with the view and projection of that projection's transforms and
    // returns its vertical field of view. The pair and projection must exist.
    float setCameraFromProjection(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);

    // Pieces of the panel, in the order `draw` shows them.
    // The one pass over the frame that counts the statistics, sets `viewedImageAddress` and writes
    // the view colours of the calls.
    struct FrameStatistics {
        uint32_t drawCalls = 0;
        uint32_t triangles = 0;
        uint32_t framebufferPairs = 0;
        uint32_t rdramSynchronizations = 0;
    };
    FrameStatistics colorDrawCalls(Workload& workload);
    // The collapsing sections "VI", "Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify".
    void drawFrameSections(const VI& vi, Workload& workload, TextureReplacementPanel& replacementPanel);
    void drawWarnings(Workload& workload);
    // One framebuffer pair with its operations and projections.
    void drawFramebufferPairNode(Workload& workload, uint32_t pairIndex, FramebufferManager& framebuffers,
                                 TextureReplacementPanel& replacementPanel, DrawCallKey& newModKey, bool& createMod);
    // One projection of a pair; `pairHovered` makes it count as hovered.
    void drawProjectionNode(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex, bool pairHovered,
                            FramebufferManager& framebuffers, TextureReplacementPanel& replacementPanel,
                            DrawCallKey& newModKey, bool& createMod);
    // One draw call of an open projection node, under an ImGui id pushed from `callIndex`: the
    // collapsing header "Call #<index>" and, open, what the renderer recorded for the draw. When
    // `projectionHovered` or its own header is hovered the call gets the highlight colour. Follows
    // the selection while `openSelection` is set. `replacementPanel` also carries the texture cache
    // of the TMEM dumps.
    void drawDrawCallNode(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex, uint32_t callIndex,
                          bool projectionHovered, FramebufferManager& framebuffers,
                          TextureReplacementPanel& replacementPanel, DrawCallKey& newModKey, bool& createMod);

    // Whether the tree node of that pair, projection or call lies on the path to the selection.
    bool selectsPair(uint32_t pairIndex) const { return pairIndex == selectedFramebufferPair; }
    bool selectsProjection(uint32_t pairIndex, uint32_t projectionIndex) const {
        return selectsPair(pairIndex) && projectionIndex == selectedProjection;
    }
    bool selectsCall(uint32_t pairIndex, uint32_t projectionIndex, uint32_t callIndex) const {
        return selectsProjection(pairIndex, projectionIndex) && callIndex == selectedCall;
    }
};

// The names the debugger's tree prints after a label ("Color format:" and the name); values outside
// the tables give "Unknown (<value>)".
std::string colorFormatName(uint32_t fmt);
std::string pixelSizeName(uint32_t siz);
std::string textureAddressingName(uint32_t mode);
// "0x%08X (POS %u ROT %u … EDIT %u)": a transform group's id and its switches.
std::string transformGroupText(const TransformGroup& group);
// The 32-bit view colour of a transform group's draws: grey for id 0, otherwise a pseudo-random
// colour seeded with the id (with the matrix index for the group without an id), the same each frame.
uint32_t transformGroupColor(uint32_t groupId, uint32_t matrixIndex);

}  // namespace Lumo
