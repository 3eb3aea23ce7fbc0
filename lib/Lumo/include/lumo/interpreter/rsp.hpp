// The RSP half of the display-list interpreter: what the graphics microcode keeps in its own memory
// (segments, matrix stacks, the vertex buffer, lights, look-at, fog, viewport, clip ratios, texture
// state, geometry and other modes) plus the renderer's additions (push/pop stacks, viewport
// alignment, global matrices, matrix groups, vertex overrides). Vertex commands record raw vertices
// and the transforms and records they use into the current workload; triangles become face indices
// of the State's pending draw call.
//
// Owned by the State, Gfx Thread only, no locks. Nothing here reports errors: stack overflows and
// underflows are ignored, reads outside RDRAM give zeros, indices beyond the arrays (lights, clip
// ratios, override slots, vertex slots, raw draw-data indices) are dropped.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "lumo/common/fixed_point_rect.hpp"
#include "lumo/common/math_types.hpp"
#include "lumo/interpreter/gbi.hpp"
#include "lumo/workload/matrix_group.hpp"

namespace Lumo {

class State;

class RSP {
public:
    using MatrixGroup = Lumo::MatrixGroup;

    struct Viewport {
        float scale[3] = {};
        float translate[3] = {};
    };
    struct OtherMode {
        uint32_t low = 0;
        uint32_t high = 0;
    };
    struct MatrixGroupStack {
        std::array<MatrixGroup, 256> records;
        int32_t size = 1;
        uint8_t changed = 0;
        uint32_t recordedIndex = 0;
    };
    // One matrix-group command of the extended family.
    struct MatrixGroupCommand {
        uint32_t id = MatrixGroup::kNoId;
        bool push = false;
        bool projection = false;
        bool editByAddress = false;
        MatrixGroup settings;  // its id is not used
    };

    static constexpr uint32_t kGeometryFog = 0x00010000;
    static constexpr uint32_t kGeometryLighting = 0x00020000;
    static constexpr uint32_t kGeometryTexGen = 0x00040000;
    static constexpr uint32_t kGeometryTexGenLinear = 0x00080000;
    static constexpr uint32_t kGeometryPointLighting = 0x00400000;

    explicit RSP(State* state);

    void reset();
    void resetExtended();
    // A new workload begins: its arrays start over, so the next vertex load records the transforms,
    // projection and records again, and slots loaded into the previous workload are no longer usable.
    void startWorkload();
    void setGBI(const GBI& gbi);
    void setNoN(bool value);

    uint32_t fromSegmented(uint32_t address) const;
    uint32_t fromSegmentedMasked(uint32_t address) const;
    void setSegment(uint32_t segment, uint32_t address);
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);

    void loadMatrix(uint32_t address, uint8_t params);
    void loadMatrixFloat(uint32_t address, uint8_t params);
    void matrix(const float4x4& m, uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    void insertMatrix(uint32_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    void computeModelViewProjection();
    void setModelViewProjectionChanged(bool dirty) { modelViewProjectionDirty = dirty ? 1 : 0; }
    void loadGlobalViewMatrix(uint32_t address);
    void loadGlobalProjectionMatrix(uint32_t address);

    void setViewport(uint32_t address);
    void setViewportWithAlignment(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlignment(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    void setClipRatio(uint8_t index, int16_t value);
    void setClipRatios(int16_t ratio);

    void setLight(uint8_t index, uint32_t address);
    void setLightColor(uint8_t index, uint32_t color);
    void setLightCount(uint8_t count);
    void setLookAt(uint8_t which, uint32_t address);
    void setLookAtVectors(const float (&x)[3], const float (&y)[3]);
    void setFog(int16_t multiplier, int16_t offset);
    void setTexture(uint8_t tile, uint8_t levels, uint8_t on, uint16_t scaleS, uint16_t scaleT);

    void setGeometryMode(uint32_t mask);
    void clearGeometryMode(uint32_t mask);
    void modifyGeometryMode(uint32_t andMask, uint32_t orMask);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    void setObjRenderMode(uint32_t mode);

    // Vertex loading and transform recording.
    void loadVertices(uint32_t address, uint32_t count, uint32_t destIndex);
    void loadVerticesWithVelocity(uint32_t address, uint32_t count, uint32_t destIndex);
    // 12-byte vertices whose colour is a word of the table at `vertexColorBase`, by offset.
    void loadVerticesColorIndexed(uint32_t address, uint32_t count, uint32_t destIndex);
    void setVertexColorBase(uint32_t address) { vertexColorBase = fromSegmentedMasked(address); }
    void recordProjection(uint8_t type);
    void modifyVertex(uint32_t index, uint32_t where, uint32_t value);
    void setVertexOverride(bool enabled, uint8_t slot, uint32_t dataAddress, uint32_t baseAddress);

    // Triangles, vertex depth tests and branches. `branchLessZ`/`branchLessW` move the cursor.
    void drawIndexedTri(uint8_t a, uint8_t b, uint8_t c) { drawTriangle(a, b, c, false); }
    // The vertex slots of the two triangles of one command.
    using TrianglePairSlots = std::array<uint8_t, 6>;
    // The two triangles of each of `count` commands, recorded as two drawIndexedTri calls for each
    // command in turn would record them.
    void drawIndexedTriPairs(const TrianglePairSlots* pairs, uint32_t count);
    void drawTriangle(uint32_t a, uint32_t b, uint32_t c, bool rawIndices);
    // The viewport's clip rectangle in quarter pixels, rounded again only when the viewport or the clip
    // ratios changed.
    const FixedPointRect& clipRect() {
        if (!clipRectCache.matches(viewport(), clipRatios)) roundClipRect();
        return clipRectCache.rect;
    }
    void vertexTestZ(uint8_t index);
    void endVertexTestZ();
    void branchLessZ(uint32_t address, uint32_t vertexIndex, uint32_t zValue, CommandCursor& cursor);
    void branchLessW(uint32_t address, uint32_t vertexIndex, uint32_t wValue, CommandCursor& cursor);
    void setForceBranch(bool value) { forceBranch = value ? 1 : 0; }

    // Matrix groups.
    void matrixGroup(const MatrixGroupCommand& command);
    void popMatrixGroup(uint8_t count, bool projection);

    uint32_t geometryMode() const { return geometryModeStack[geometryModeStackSize - 1]; }
    const OtherMode& otherMode() const { return otherModeStack[otherModeStackSize - 1]; }
    const Viewport& viewport() const { return viewportStack[viewportStackSize - 1]; }

    State* state;

    std::array<float4x4, 32> modelViewStack = {};
    std::array<uint32_t, 32> modelViewSegmentedAddresses = {};
    std::array<uint32_t, 32> modelViewPhysicalAddresses = {};
    int32_t modelViewStackSize = 1;

    std::array<float4x4, 16> viewStack = {};
    std::array<float4x4, 16> projStack = {};
    std::array<float4x4, 16> projectionStack = {};
    std::array<float4x4, 16> invProjectionStack = {};
    std::array<uint32_t, 16> projectionSegmentedAddresses = {};
    std::array<uint32_t, 16> projectionPhysicalAddresses = {};
    int32_t projectionStackSize = 1;

    uint16_t viewProjIndex = 0;
    uint16_t worldIndex = 0;
    uint16_t fogIndex = 0;
    uint16_t lightIndex = 0;
    uint16_t lookAtIndex = 0;
    uint8_t lightCount = 0;

    uint8_t projectionChanged = 0;
    uint8_t projectionInverseValid = 0;
    uint8_t viewportChanged = 0;
    float4x4 modelViewProjection;
    uint8_t modelViewProjectionDirty = 0;
    uint8_t modelViewProjectionModified = 0;
    int32_t projectionIndex = -1;

    std::array<Viewport, 16> viewportStack = {};
    int32_t viewportStackSize = 1;
    int16_t clipRatios[4] = {1, 1, -1, -1};
    // The clip rectangle in quarter pixels, with the viewport and clip ratios it was rounded from:
    // triangles reuse it while those stay the same.
    struct ClipRect {
        float translate[2] = {};
        float scale[2] = {};
        int16_t ratios[4] = {};
        bool valid = false;
        FixedPointRect rect;

        // Compared bit for bit, so that a NaN in the viewport matches itself.
        bool matches(const Viewport& vp, const int16_t (&clipRatios)[4]) const {
            return valid && std::memcmp(translate, vp.translate, sizeof(translate)) == 0 &&
                   std::memcmp(scale, vp.scale, sizeof(scale)) == 0 &&
                   std::memcmp(ratios, clipRatios, sizeof(ratios)) == 0;
        }
    };
    ClipRect clipRectCache;

    // Console vertex records as stored in RDRAM (native words).
    std::array<std::array<uint8_t, 16>, 256> vertices = {};
    std::array<uint32_t, 256> vertexDrawIndices = {};
    uint64_t vertexUsedMask[4] = {};
    // Slots loaded into the workload being recorded; triangles, branches and edits of other slots
    // would index another workload's vertices and are dropped.
    uint64_t vertexValidMask[4] = {};
    uint8_t worldTransformStale = 0;

    std::array<std::array<uint8_t, 16>, 8> lights = {};
    int32_t lightCountDirectional = 0;
    int32_t fogRecordIndex = 0;
    int32_t firstLightRecord = 0;
    int32_t lightRecordCount = 0;
    int32_t lookAtRecordIndex = 0;

    uint8_t fogChanged = 0;
    uint8_t lightsChanged = 0;
    uint8_t lookAtChanged = 0;
    float lookAtX[3] = {};
    float lookAtY[3] = {};

    std::array<OtherMode, 16> otherModeStack = {};
    int32_t otherModeStackSize = 1;
    std::array<uint32_t, 16> geometryModeStack = {};
    int32_t geometryModeStackSize = 1;

    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t textureOn = 0;
    uint16_t textureScaleS = 0;
    uint16_t textureScaleT = 0;
    uint32_t objRenderMode = 0;
    uint32_t vertexColorBase = 0;
    // The S2DEX object-texture scratch record and its four texture-load status words.
    std::array<uint8_t, 256> objScratch = {};
    std::array<uint32_t, 4> objLoadStatus = {};
    float fogMul = 0.0f;
    float fogOffset = 0.0f;
    uint8_t noN = 0;

    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t mtxProjectionBit = 0;
    uint32_t mtxLoadBit = 0;
    uint32_t mtxPushBit = 0;
    uint32_t shadingSmoothMask = 0;

    uint32_t segments[16] = {};

    uint16_t viewportOrigin = 0x800;
    int16_t viewportOffsetX = 0;
    int16_t viewportOffsetY = 0;
    uint16_t viewportOrigins[16] = {};

    uint8_t vertexTestMode = 0;
    uint32_t vertexTestDrawIndex = 0;

    MatrixGroupStack modelViewGroups;
    MatrixGroupStack projectionGroups;

    float4x4 globalViewMatrix = float4x4::identity();
    float4x4 globalProjectionMatrix = float4x4::identity();
    float4x4 globalMatrix = float4x4::identity();
    float4x4 globalRotation = float4x4::identity();  // rows 0-2 used
    float4x4 invGlobalViewMatrix = float4x4::identity();
    float4x4 invGlobalProjectionMatrix = float4x4::identity();
    float4x4 invGlobalMatrix = float4x4::identity();

    uint32_t overrideDataAddresses[2] = {};
    uint32_t overrideBaseAddresses[2] = {};
    uint8_t overrideEnabled[2] = {};
    uint8_t forceBranch = 0;

private:
    void processVertices(uint32_t resolvedAddress, uint32_t start, uint32_t end, uint32_t stride, bool velocity);
    // 1 for a perspective projection, 2 for any other.
    uint8_t projectionType() const {
        const float4x4& p = projStack[projectionStackSize - 1];
        return p.m[3][3] == 0.0f && std::fabs(p.m[1][1]) > 1e-6f ? 1 : 2;
    }
    bool readFloatMatrix(uint32_t address, float4x4& out) const;
    void roundClipRect();
    // Brings the framebuffer pair, the projection and the pending draw call up to date for triangles.
    void prepareTriangles();
    // A triangle's three vertex slots become its draw-data indices in the order they are recorded:
    // front-face culling turns it round so that the back-face test culls its front.
    void toDrawIndices(uint32_t* corners, uint32_t mode) {
        if ((mode & cullBothMask) == cullFrontMask) std::swap(corners[0], corners[2]);
        for (uint32_t k = 0; k < 3; k++) {
            vertexUsedMask[corners[k] >> 6] |= 1ull << (corners[k] & 63);
            corners[k] = vertexDrawIndices[corners[k]];
        }
    }
    bool vertexUsed(uint32_t slot) const { return (vertexUsedMask[slot >> 6] >> (slot & 63)) & 1; }
    bool vertexValid(uint32_t slot) const { return slot < 256 && ((vertexValidMask[slot >> 6] >> (slot & 63)) & 1); }
    void recordWorldTransform(const float4x4& world);
    void applyGlobalMatrices();
};

}  // namespace Lumo
