// ViewTransformProcessor and the camera blend it uses.
#include <cmath>

#include "lumo/common/transform_math.hpp"
#include "lumo/workload_thread/workload_processors.hpp"

namespace Lumo {

namespace {

// Element 0 of every row scaled: clip-space x narrowed by `a`.
float4x4 narrowed(const float4x4& m, float a) {
    // Vectors are rows multiplied from the left, so column 0 feeds clip x alone, and y, z and w
    // keep their values. With a = 0.75 a point at x = 0.8 moves to 0.6, which leaves room at the
    // sides of a wider image.
    float4x4 out = m;
    for (int r = 0; r < 4; r++) out.m[r][0] *= a;
    return out;
}

// −T × R⁻¹: where the camera of view `v` stands.
float4 cameraPosition(const float4x4& v) {
    const float a = v.m[0][0], b = v.m[0][1], c = v.m[0][2];
    const float d = v.m[1][0], e = v.m[1][1], f = v.m[1][2];
    const float g = v.m[2][0], h = v.m[2][1], i = v.m[2][2];
    // Cofactor expansion along the first row. A singular matrix gives 0 here and infinities or NaN
    // in the inverse; interpolateCamera comes here only after both decompositions were valid, and
    // still tests its result for NaN.
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const float inv = 1.0f / det;
    const float R[3][3] = {{(e * i - f * h) * inv, (c * h - b * i) * inv, (b * f - c * e) * inv},
                           {(f * g - d * i) * inv, (a * i - c * g) * inv, (c * d - a * f) * inv},
                           {(d * h - e * g) * inv, (b * g - a * h) * inv, (a * e - b * d) * inv}};
    float4 p;
    // The view maps a point p to p × R + T, with T in row 3, and the camera is the point that maps
    // to zero. With R the identity and T = (0, 0, −5) the result is (0, 0, 5).
    for (int col = 0; col < 3; col++) p[col] = -(v.m[3][0] * R[0][col] + v.m[3][1] * R[1][col] + v.m[3][2] * R[2][col]);
    return p;
}

// Decides for a projection that leaves the choice open. The area it can draw to, its scissor cut
// by the viewport's clip rectangle, has to be non-empty, wider than tall and reach both side edges
// of the pair's scissor, so an inset view keeps its shape. Without viewport data for the index the
// scissor is used uncut, but a missing origin counts as 0 and returns false.
bool automaticAspect(const DrawData& data, const FramebufferPair& pair, const Projection& projection) {
    const uint32_t t = projection.transformsIndex;
    FixedPointRect R = projection.scissorArea;
    if (projection.usesViewport() && t < data.rspViewports.size() && t < data.viewportClipRatios.size()) {
        const RSPViewport& vp = data.rspViewports[t];
        const std::array<int16_t, 4>& c = data.viewportClipRatios[t];
        // The rectangle counts in quarter units, hence the factor 4. With translate 160, scale 160
        // and ratios 1 and −1 the edges are (160 − 160) × 4 = 0 and (160 + 160) × 4 = 1280.
        const int32_t x0 = int32_t(std::lroundf((vp.translate[0] - c[0] * vp.scale[0]) * 4.0f));
        const int32_t y0 = int32_t(std::lroundf((vp.translate[1] - c[1] * vp.scale[1]) * 4.0f));
        const int32_t x1 = int32_t(std::lroundf((vp.translate[0] - c[2] * vp.scale[0]) * 4.0f));
        const int32_t y1 = int32_t(std::lroundf((vp.translate[1] - c[3] * vp.scale[1]) * 4.0f));
        // A negative scale swaps the edges, so each pair is sorted before the intersection.
        const FixedPointRect clip(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        R = R.intersection(clip);
    }
    const uint16_t origin = t < data.viewportOrigins.size() ? uint16_t(data.viewportOrigins[t]) : 0;
    if (R.isNull() || R.isEmpty() || origin != 0x800) return false;
    if (R.width(true, true) <= R.height(true, true)) return false;
    return R.ulx <= pair.scissorArea.ulx && R.lrx >= pair.scissorArea.lrx;
}

}  // namespace

// Moves the camera itself on a straight line between the two views. The translation row depends on
// the rotation, so blending that row alone would swing the camera off the line during a turn. If a
// matrix cannot be decomposed, the determinants differ in sign or the result has NaN,
// interpolateMatrix does the blend instead.
void interpolateCamera(float4x4& out, const float4x4& A, const float4x4& B, float t) {
    const DecomposedTransform DA(A), DB(B);
    if (DA.valid && DB.valid && DA.negativeDeterminant == DB.negativeDeterminant) {
        DecomposedTransform D;
        interpolateDecomposed(D, DA, DB, t, {true, true, true, true, true, true});
        float4x4 M;
        composeTransform(M, D.rotation, D.scale, D.skew, D.translation, D.perspective);
        const float4 ca = cameraPosition(A), cb = cameraPosition(B);
        const float4 c{ca.x + (cb.x - ca.x) * t, ca.y + (cb.y - ca.y) * t, ca.z + (cb.z - ca.z) * t, 0.0f};
        // The inverse step of cameraPosition, T = −c × R with the blended rotation, replaces the
        // translation that composeTransform wrote. Halfway between cameras at x = 0 and x = 10 the
        // view stands at x = 5, whatever the rotation.
        for (int col = 0; col < 3; col++) M.m[3][col] = -(c.x * M.m[0][col] + c.y * M.m[1][col] + c.z * M.m[2][col]);
        if (!matrixHasNaN(M)) {
            out = M;
            return;
        }
    }
    interpolateMatrix(out, A, B, {true, true, true}, t);
}

void ViewTransformProcessor::process(const WorkloadProcessorParams& params) {
    // The outputs start as copies of the inputs, so transforms that no group refers to, or that
    // processGroup skips, still hold usable values. It also gives the outputs the size that
    // processGroup relies on when it writes to them.
    for (uint32_t w : params.currentSet->workloadIndices) {
        DrawData& data = (*params.slots)[w].drawData;
        data.displayViewTransforms = data.viewTransforms;
        data.displayProjTransforms = data.projTransforms;
        data.displayViewProjTransforms = data.viewProjTransforms;
        data.prevViewTransforms = data.viewTransforms;
        data.prevProjTransforms = data.projTransforms;
        data.prevViewProjTransforms = data.viewProjTransforms;
    }
    const MatchSet& set = *params.currentSet;
    // Both lists count k from 0, which is why processGroup checks the projection's type as well
    // before it takes k for the free camera's group.
    for (uint32_t k = 0; k < set.perspectiveGroups.size(); k++) processGroup(params, set.perspectiveGroups[k], k);
    for (uint32_t k = 0; k < set.orthographicGroups.size(); k++) processGroup(params, set.orthographicGroups[k], k);
}

void ViewTransformProcessor::processGroup(const WorkloadProcessorParams& params, const ProjectionGroup& group,
                                          uint32_t listIndex) {
    for (const ProjectionRef& ref : group) {
        Workload& w = (*params.slots)[ref.workloadIndex];
        DrawData& data = w.drawData;
        const FramebufferPair& pair = w.fbPairs[ref.pairIndex];
        const Projection& projection = pair.projections[ref.projectionIndex];
        const uint32_t t = projection.transformsIndex;
        if (projection.scissorArea.isNull() || t >= data.viewTransforms.size()) continue;

        const WorkloadMatch* match = nullptr;
        if (params.previousSet != nullptr && (ref.workloadIndex & 3) < params.currentSet->workloadMatches.size())
            match = &params.currentSet->workloadMatches[ref.workloadIndex & 3];
        const TransformMatch* source = nullptr;
        const DrawData* previous = nullptr;
        // While source stays null the transform is shown unblended. An enabled free camera rules
        // out a source for every projection of the workload, not just for the group it replaces.
        if (match != nullptr && match->valid && !w.freeCameraEnabled && t < match->viewMatches.size() &&
            match->viewMatches[t].matched) {
            previous = &(*params.slots)[match->previousWorkloadIndex].drawData;
            if (match->viewMatches[t].previousIndex < previous->viewTransforms.size()) source = &match->viewMatches[t];
        }

        float a = 1.0f;
        const uint32_t groupIndex =
            t < data.viewProjTransformGroupIndices.size() ? data.viewProjTransformGroupIndices[t] : 0;
        const uint8_t mode = groupIndex < data.transformGroups.size() ? data.transformGroups[groupIndex].aspect : 1;
        // Mode 2 narrows in any case, mode 0 asks automaticAspect, and other values, including the
        // 1 used for a group index out of range, leave the width alone. An aspectScale of 4/3
        // gives a = 0.75.
        if (mode == 2 || (mode == 0 && automaticAspect(data, pair, projection))) a = 1.0f / params.aspectScale;

        data.displayViewTransforms[t] = data.viewTransforms[t];
        data.displayProjTransforms[t] = data.projTransforms[t];
        data.displayViewProjTransforms[t] = data.viewProjTransforms[t];
        const bool freeCamera =
            projection.type == ProjectionType::Perspective && w.freeCameraEnabled && w.freeCameraGroup == listIndex;
        const float4x4& P = freeCamera ? w.freeCameraProjection : data.projTransforms[t];
        if (freeCamera) data.displayViewTransforms[t] = w.freeCameraView;
        data.displayProjTransforms[t] = narrowed(P, a);

        if (source != nullptr) {
            const float4x4& Vp = previous->viewTransforms[source->previousIndex];
            // The earlier projection is stored without narrowing, so it gets the current factor
            // too; otherwise the lerp would mix two widths.
            const float4x4 Pp = narrowed(previous->projTransforms[source->previousIndex], a);
            // V and Pc have to be copies: the calls below overwrite the entries they come from,
            // and the second call of each pair still needs the original value.
            const float4x4 V = data.displayViewTransforms[t];
            const float4x4 Pc = data.displayProjTransforms[t];
            const TransformInterpolator& I = source->interpolator;
            if (I.interpolateTranslation && I.interpolateRotation) {
                interpolateCamera(data.displayViewTransforms[t], Vp, V, params.curFrameWeight);
                interpolateCamera(data.prevViewTransforms[t], Vp, V, params.prevFrameWeight);
            } else {
                I.interpolate(data.displayViewTransforms[t], params.curFrameWeight, Vp, V, true);
                I.interpolate(data.prevViewTransforms[t], params.prevFrameWeight, Vp, V, true);
            }
            if (I.interpolateTranslation || I.interpolateRotation) {
                lerpMatrix(data.displayProjTransforms[t], Pp, Pc, params.curFrameWeight);
                lerpMatrix(data.prevProjTransforms[t], Pp, Pc, params.prevFrameWeight);
            } else {
                data.prevProjTransforms[t] = Pc;
            }
        } else {
            data.prevViewTransforms[t] = data.displayViewTransforms[t];
            data.prevProjTransforms[t] = data.displayProjTransforms[t];
            // With nothing to blend, the previous transforms equal the current ones. Scaling
            // column 0 of the product is the same as scaling it in the projection, so the existing
            // view-projection is narrowed directly. A free camera has replaced both factors and
            // goes on to the multiplication.
            if (!freeCamera) {
                data.displayViewProjTransforms[t] = narrowed(data.viewProjTransforms[t], a);
                data.prevViewProjTransforms[t] = data.displayViewProjTransforms[t];
                continue;
            }
        }
        data.displayViewProjTransforms[t] = multiply(data.displayViewTransforms[t], data.displayProjTransforms[t]);
        data.prevViewProjTransforms[t] = multiply(data.prevViewTransforms[t], data.prevProjTransforms[t]);
    }
}

void ViewTransformProcessor::upload(const WorkloadProcessorParams& params) {
    uploads.clear();
    for (uint32_t w : params.currentSet->workloadIndices) {
        DrawData& data = (*params.slots)[w].drawData;
        // The count is taken from the input array, which process has made equal in size to the
        // display array, so process has to run first.
        append(data.displayViewProjTransforms.data(), data.viewProjTransforms.size(), sizeof(float4x4),
               &data.bufferPairs[DrawBufferPair::DisplayViewProjTransforms]);
    }
    submit(params);
}

}  // namespace Lumo
