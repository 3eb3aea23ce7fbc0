// The draws of one frame grouped the way the framebuffer renderer executes them: a framebuffer pair
// per run of draws into one colour and one depth image, inside it a projection per run of draws of
// one kind sharing one projection state, and the lights estimated for a projection. Plain records
// owned by a workload: the interpreter fills them on the Gfx Thread, the workload thread and the
// inspector read them after the hand-over. Storage is kept when a pair or projection is cleared, so
// a frame that fits the previous one allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lumo/common/fixed_point_rect.hpp"
#include "lumo/workload/draw_call.hpp"
#include "lumo/workload/framebuffer_operation.hpp"

namespace Lumo {

// A light handed to the renderer's lighting; the field names are those of the light presets.
struct EstimatedLight {
    float position[3] = {};
    float direction[3] = {};
    float diffuseColor[3] = {};
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float specularColor[3] = {};
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;
};

static_assert(sizeof(EstimatedLight) == 80, "light presets append records of this size");

// One RSP light as the interpreter holds it: byte 0 non-zero for a point light, bytes 1-3 the
// colour, bytes 9-11 the direction as signed bytes.
using RSPLightBytes = std::array<uint8_t, 16>;

// Gathers the lights that a projection's lit draws used and estimates one light from them.
class LightEstimator {
public:
    struct Entry {
        float direction[3];
        float weightedColor[3];
        float weight;
    };

    std::vector<Entry> entries;
    std::vector<Entry> secondary;  // cleared with the estimator; filled by nobody here
    float ambientSum[4] = {};
    uint32_t ambientCount = 0;

    void reset();
    // Lights outside `lights` are ignored.
    void addDirectionalLight(std::span<const RSPLightBytes> lights, uint8_t lightIndex, bool pointLighting);
    // Returns the red component added, 0 for a light outside `lights`.
    float addAmbientLight(std::span<const RSPLightBytes> lights, uint8_t lightIndex);
    // The heaviest light with a direction, or a fixed warm light from above when there is none.
    EstimatedLight estimate(float intensity, float distance) const;
};

enum class ProjectionType : uint32_t { None = 0, Perspective = 1, Orthographic = 2, Rectangle = 3, Triangle = 4 };

struct Projection {
    ProjectionType type = ProjectionType::None;
    uint32_t transformsIndex = 0;
    std::vector<DrawCall> drawCalls;
    uint32_t drawCallCount = 0;
    LightEstimator lightEstimator;
    std::vector<EstimatedLight> lights;
    uint32_t lightCount = 0;
    // The last of `lights` that matching appended from the preset library; a match set built again
    // over the same workload (a debugger re-run) takes them off before it appends them anew.
    uint32_t presetLightCount = 0;
    FixedPointRect scissorArea;
    uint8_t flag = 0;

    void clear();
    void addDrawCall(const DrawCall& drawCall);
    void addLight(const EstimatedLight& light);
    bool usesViewport() const { return type == ProjectionType::Perspective || type == ProjectionType::Orthographic; }
};

// Why a pair was closed; the inspector shows flushReasonText.
enum class FlushReason : uint32_t {
    None = 0,
    SamplesColor = 1,
    SamplesDepth = 2,
    ColorImageChanged = 3,
    DepthImageChanged = 4,
    EndOfFrame = 5,
};

const char* flushReasonText(uint32_t reason);

struct FramebufferPair {
    // Bit of `flags`: the pair fill-clears the image that the next pair uses as its depth buffer.
    static constexpr uint8_t kDepthOnly = 1;

    uint32_t colorAddress = 0;
    uint8_t colorFmt = 0;
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    uint8_t colorChanged = 0;
    uint32_t depthAddress = 0;
    uint8_t depthChanged = 0;
    uint8_t flags = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    int32_t drawCount = 0;
    uint8_t depthRead = 0;
    uint8_t depthWrite = 0;
    uint8_t framebufferChanged = 0;
    uint8_t onlyFillRects = 1;
    std::vector<uint32_t> discardedFramebuffers;
    std::vector<FramebufferOperation> startOperations;
    std::vector<FramebufferOperation> endOperations;
    int32_t ditherModeDrawCounts[4] = {};
    FixedPointRect scissorArea;
    FixedPointRect drawColorArea;
    FixedPointRect drawDepthArea;
    uint32_t flushReason = 0;
    // The pair reads framebuffer contents that earlier pairs of the frame wrote, so the renderer must
    // finish those first.
    uint8_t syncRequired = 0;

    void clear();
    uint32_t addProjection(uint32_t transformsIndex, ProjectionType type);
    // Asked before every triangle, so kept inline.
    bool lastProjectionIs(uint32_t transformsIndex, ProjectionType type) const {
        if (projectionCount == 0) return false;
        const Projection& last = projections[projectionCount - 1];
        return last.transformsIndex == transformsIndex && last.type == type;
    }
    // Records into the last projection; the caller has added one.
    void addDrawCall(const DrawCall& drawCall);
    bool isEmpty() const { return drawCount == 0 && startOperations.empty() && endOperations.empty(); }
    // False only for a lone rectangle whose blender reads nothing but the blend colour's weight of
    // memory alpha: such a draw depends on what the framebuffer held.
    bool rectsIgnoreMemory() const;
};

}  // namespace Lumo
