/*
 * Records the draws of one framebuffer pair, grouped into projections, and sums up what they do as
 * they arrive. Each draw goes to the last projection, which stores it and widens its scissor area,
 * while the pair updates its depth, fill and dither state. Clearing resets logical counts and
 * leaves the projection, draw and light vectors at their size, so loops must stop at the counts
 * and not at size(). A separate estimator condenses directional lights into one light.
 */
#include "lumo/workload/framebuffer_pair.hpp"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace Lumo {

namespace {
// Vectors of records grow to twice the needed count, and slots past the logical count are kept for
// the next frame instead of being destroyed.
template <typename T>
T& slot(std::vector<T>& storage, uint32_t index) {
    // Index 0 on an empty vector makes 2 slots and index 2 then makes 6. Growth moves the
    // elements, so a reference returned earlier must not be used after it.
    if (storage.size() <= index) {
        storage.resize(static_cast<size_t>(index + 1) * 2);
    }
    return storage[index];
}
}  // namespace

void LightEstimator::reset() {
    entries.clear();
    secondary.clear();
    for (float& v : ambientSum) v = 0.0f;
    ambientCount = 0;
}

void LightEstimator::addDirectionalLight(std::span<const RSPLightBytes> lights, uint8_t lightIndex,
                                         bool pointLighting) {
    if (lightIndex >= lights.size()) return;
    const RSPLightBytes& light = lights[lightIndex];
    // While point lighting is on, a nonzero first byte marks a point light, which has no fixed
    // direction to collect.
    if (pointLighting && light[0] != 0) return;

    const float color[3] = {light[1] / 255.0f, light[2] / 255.0f, light[3] / 255.0f};
    const float direction[3] = {static_cast<int8_t>(light[9]) / 127.0f, static_cast<int8_t>(light[10]) / 127.0f,
                                static_cast<int8_t>(light[11]) / 127.0f};
    // Squared colour length favours bright lights: white weighs 3, a grey at half brightness about
    // 0.75, and black 0.
    const float weight = color[0] * color[0] + color[1] * color[1] + color[2] * color[2];
    for (Entry& entry : entries) {
        // Exact float comparison is enough here, because equal direction bytes always convert to
        // equal floats.
        if (entry.direction[0] == direction[0] && entry.direction[1] == direction[1] &&
            entry.direction[2] == direction[2]) {
            for (int i = 0; i < 3; i++) entry.weightedColor[i] += color[i] * weight;
            entry.weight += weight;
            return;
        }
    }
    entries.push_back({{direction[0], direction[1], direction[2]},
                       {color[0] * weight, color[1] * weight, color[2] * weight},
                       weight});
}

// Adds the light to the running sum and returns its red channel alone, or 0 when the index is out
// of range. The sum is not averaged; ambientCount is kept beside it for that.
float LightEstimator::addAmbientLight(std::span<const RSPLightBytes> lights, uint8_t lightIndex) {
    if (lightIndex >= lights.size()) return 0.0f;
    const RSPLightBytes& light = lights[lightIndex];
    for (int i = 0; i < 3; i++) ambientSum[i] += light[1 + i] / 255.0f;
    ambientCount++;
    return light[1] / 255.0f;
}

EstimatedLight LightEstimator::estimate(float intensity, float distance) const {
    const Entry* pick = nullptr;
    for (const Entry& entry : entries) {
        // A light without a direction cannot place the estimate: normalising it would give NaN.
        const bool hasDirection =
            entry.direction[0] != 0.0f || entry.direction[1] != 0.0f || entry.direction[2] != 0.0f;
        // Zero weights are skipped because the colour is divided by the weight below. The strict
        // comparison keeps the earliest entry on a tie.
        if (hasDirection && entry.weight > 0.0f && (pick == nullptr || entry.weight > pick->weight)) {
            pick = &entry;
        }
    }

    // Defaults for when no entry qualifies. The direction need not have unit length, since the
    // position is normalised below.
    float color[3] = {0.8f, 0.7f, 0.6f};
    float direction[3] = {0.5f, 1.0f, 0.0f};
    if (pick != nullptr) {
        for (int i = 0; i < 3; i++) {
            color[i] = pick->weightedColor[i] / pick->weight;
            direction[i] = pick->direction[i];
        }
    }

    // Cannot be zero: the default direction is not, and entries without a direction were passed
    // over.
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    EstimatedLight light;
    for (int i = 0; i < 3; i++) {
        light.position[i] = direction[i] / length * distance;
        light.direction[i] = direction[i];
        light.diffuseColor[i] = color[i] * intensity;
        light.specularColor[i] = light.diffuseColor[i] * 0.5f;
    }
    light.attenuationRadius = 1e11f;
    light.pointRadius = distance * 0.01f;
    light.spotFalloffCosine = 1.0f;
    light.spotMaxCosine = 1.0f;
    light.shadowOffset = 0.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

void Projection::clear() {
    type = ProjectionType::None;
    transformsIndex = 0;
    flag = 0;
    drawCallCount = 0;
    lightCount = 0;
    presetLightCount = 0;
    scissorArea.reset();
    lightEstimator.reset();
}

void Projection::addDrawCall(const DrawCall& drawCall) {
    // Copied through the library's memcpy, read through a volatile pointer so that the compiler cannot
    // inline it again: for a record this size its inlined copy (rep movsq) costs about twice as much,
    // and a frame records thousands of them.
    static_assert(std::is_trivially_copyable_v<DrawCall>);
    static void* (*volatile const copy)(void*, const void*, size_t) = std::memcpy;
    // The count doubles as the index of the next free slot, so it may only advance after the copy.
    copy(&slot(drawCalls, drawCallCount), &drawCall, sizeof(DrawCall));
    drawCallCount++;
    // A null scissor carries no area and must not affect the merged one.
    if (!drawCall.scissor.isNull()) {
        scissorArea.merge(drawCall.scissor);
    }
}

void Projection::addLight(const EstimatedLight& light) {
    slot(lights, lightCount) = light;
    lightCount++;
}

const char* flushReasonText(uint32_t reason) {
    switch (static_cast<FlushReason>(reason)) {
        case FlushReason::SamplesColor:
            return "The next framebuffer pair samples from this color image.";
        case FlushReason::SamplesDepth:
            return "The next framebuffer pair samples from this depth image.";
        case FlushReason::ColorImageChanged:
            return "The color image was changed.";
        case FlushReason::DepthImageChanged:
            return "The depth image was changed.";
        case FlushReason::EndOfFrame:
            return "All display lists were processed.";
        default:
            return "No valid reason provided.";
    }
}

// Leaves the image addresses, format and width alone; Workload::addFramebufferPair assigns those
// right after calling this.
void FramebufferPair::clear() {
    flags = 0;
    flushReason = 0;
    syncRequired = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    drawCount = 0;
    depthRead = 0;
    depthWrite = 0;
    framebufferChanged = 0;
    // Starts true and can only be turned off by a draw, so a pair without draws also reports 1.
    onlyFillRects = 1;
    for (int32_t& count : ditherModeDrawCounts) count = 0;
    scissorArea.reset();
    drawColorArea.reset();
    drawDepthArea.reset();
    discardedFramebuffers.clear();
    startOperations.clear();
    endOperations.clear();
}

uint32_t FramebufferPair::addProjection(uint32_t transformsIndex, ProjectionType type) {
    Projection& projection = slot(projections, projectionCount);
    projectionCount++;
    // The slot may still hold a projection from an earlier frame, so its counts must be cleared
    // before use.
    projection.clear();
    projection.transformsIndex = transformsIndex;
    projection.type = type;
    return projectionCount - 1;
}

void FramebufferPair::addDrawCall(const DrawCall& drawCall) {
    // Guarantees that the index projectionCount - 1 below is valid.
    if (projectionCount == 0) {
        addProjection(0, ProjectionType::None);
    }
    Projection& projection = projections[projectionCount - 1];
    projection.addDrawCall(drawCall);
    // Both depth flags are sticky: once a draw sets one, it stays 1 until clear().
    depthRead |= (drawCall.otherModeL & 0x10) != 0 ? 1 : 0;
    depthWrite |= (drawCall.otherModeL & 0x20) != 0 ? 1 : 0;
    // Bits 20-21 hold the cycle type, and 3 is fill mode.
    const bool fillCycle = ((drawCall.otherModeH >> 20) & 3) == 3;
    onlyFillRects = onlyFillRects != 0 && projection.type == ProjectionType::Rectangle && fillCycle ? 1 : 0;
    drawCount++;
    ditherModeDrawCounts[(drawCall.otherModeH >> 6) & 3]++;
}

// Returns false in one case only: the pair's single draw is a rectangle whose active blender
// cycles blend by memory alpha.
bool FramebufferPair::rectsIgnoreMemory() const {
    if (drawCount != 1) return true;
    const Projection* projection = nullptr;
    for (uint32_t i = 0; i < projectionCount; i++) {
        // With one draw in the pair, at most one projection can have draws, so its drawCalls[0] is
        // that draw.
        if (projections[i].type == ProjectionType::Rectangle && projections[i].drawCallCount > 0) {
            projection = &projections[i];
            break;
        }
    }
    if (projection == nullptr) return true;

    const DrawCall& draw = projection->drawCalls[0];
    const uint32_t cycleType = (draw.otherModeH >> 20) & 3;
    // Cycle type 0 blends in one cycle, type 1 in two, and types 2 and 3 in none.
    int cycles = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
    // Without the force-blend bit the last cycle does not count: two-cycle mode drops to 1 and
    // one-cycle mode to 0.
    if ((draw.otherModeL & 0x4000) == 0 && cycles > 0) {
        cycles--;
    }
    if (cycles == 0) return true;

    const uint32_t l = draw.otherModeL;
    const auto readsBlendByMemoryAlpha = [l](int a, int m, int b) {
        return ((l >> a) & 3) == 3 && ((l >> m) & 3) == 2 && ((l >> b) & 3) == 1;
    };
    if (readsBlendByMemoryAlpha(26, 22, 18)) return false;
    // The second cycle has its own selectors, each two bits below those of the first.
    if (cycles == 2 && readsBlendByMemoryAlpha(24, 20, 16)) return false;
    return true;
}

}  // namespace Lumo
