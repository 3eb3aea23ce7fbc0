// RSP: vertex loading and transform recording.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "lumo/common/transform_math.hpp"
#include "lumo/interpreter/rsp.hpp"
#include "lumo/interpreter/state.hpp"

namespace Lumo {
namespace {

// Records hold console data as native little-endian 32-bit words, so the two halfwords of each
// word are swapped: halfword k sits at byte (2k) XOR 2. Halfword 0 is read from bytes 2-3,
// halfword 1 from bytes 0-1 and halfword 5 from bytes 8-9.
int16_t recordHalf(const std::array<uint8_t, 16>& record, uint32_t k) {
    int16_t value;
    std::memcpy(&value, record.data() + ((2 * k) ^ 2), 2);
    return value;
}
// Within a native word the byte order is reversed, hence XOR 3: console byte 12 is stored at index
// 15 and byte 7 at index 4.
uint8_t recordByte(const std::array<uint8_t, 16>& record, uint32_t k) { return record[k ^ 3]; }

// Multiplies d as a row vector by the upper 3x3 part, so a translation in row 3 has no effect. out
// must not be the same array as d, because out[0] is written while d[0] is still needed for the
// other columns.
void rotate3(const float4x4& rotation, const float (&d)[3], float (&out)[3]) {
    for (int c = 0; c < 3; c++) out[c] = d[0] * rotation.m[0][c] + d[1] * rotation.m[1][c] + d[2] * rotation.m[2][c];
}

// Grows a per-vertex array by `count` value-initialised elements at once and returns the first of
// them: a batch of vertices is written in place instead of element by element.
template <typename T>
T* appendTail(std::vector<T>& array, size_t count) {
    // The old size has to be read before the resize. The returned pointer holds only until the
    // same vector grows again.
    const size_t size = array.size();
    array.resize(size + count);
    return array.data() + size;
}

// Sets or clears the bits of slots [start, end) in a mask of the 256 vertex slots.
void setSlots(uint64_t (&mask)[4], uint32_t start, uint32_t end, bool value) {
    // Works one 64-bit word at a time. For slots 60 to 70 the first pass covers bits 60-63 of word
    // 0, then start becomes 64 and the second pass covers bits 0-5 of word 1. An empty range
    // changes nothing.
    for (uint32_t word = start >> 6; start < end; word++) {
        const uint32_t from = start & 63;
        const uint32_t to = std::min(end - word * 64, 64u);
        // A shift by 64 is undefined in C++, so a range that reaches the word's end takes the
        // all-ones value instead.
        const uint64_t bits = (to == 64 ? ~0ull : (1ull << to) - 1) & ~((1ull << from) - 1);
        mask[word] = value ? mask[word] | bits : mask[word] & ~bits;
        start = (word + 1) * 64;
    }
}

void appendGroup(RSP::MatrixGroupStack& stack, DrawData& data) {
    // An unchanged stack keeps its recordedIndex, so later transforms share the group already
    // appended. When it has changed, size must be at least 1, as the top record is copied.
    if (stack.changed == 0) return;
    stack.recordedIndex = static_cast<uint32_t>(data.transformGroups.size());
    data.transformGroups.push_back(stack.records[stack.size - 1]);
    stack.changed = 0;
}

}  // namespace

void RSP::loadVertices(uint32_t address, uint32_t count, uint32_t destIndex) {
    if (destIndex > 255 || count + destIndex > 256) return;
    const uint32_t resolved = fromSegmentedMasked(address);
    // The whole source range is looked up before any slot is written, so a range that yields no
    // pointer leaves the old vertices as they were.
    const uint8_t* bytes = state->rdram.bytes(resolved, count * 16);
    if (bytes == nullptr) return;
    for (uint32_t i = 0; i < count; i++) std::memcpy(vertices[destIndex + i].data(), bytes + 16 * i, 16);
    processVertices(resolved, destIndex, destIndex + count, 16, false);
}

// Each 24-byte record is a normal 16-byte vertex followed by 8 bytes whose first three halfwords
// are subtracted from its position: x of 100 against 90 gives a velocity of 10. The velocities are
// pushed here, one set per vertex, and the final true tells processVertices not to append zeros
// for them as well.
void RSP::loadVerticesWithVelocity(uint32_t address, uint32_t count, uint32_t destIndex) {
    if (destIndex >= 256 || count + destIndex > 256) return;
    const uint32_t resolved = fromSegmentedMasked(address);
    const uint8_t* bytes = state->rdram.bytes(resolved, count * 24);
    if (bytes == nullptr) return;
    DrawData& data = state->workload().drawData;
    for (uint32_t i = 0; i < count; i++) {
        std::array<uint8_t, 16>& slot = vertices[destIndex + i];
        std::memcpy(slot.data(), bytes + 24 * i, 16);
        // The 8 bytes go into a 16-byte buffer so that recordHalf can read them with the same
        // word-swapped layout as the vertex.
        std::array<uint8_t, 16> tail = {};
        std::memcpy(tail.data(), bytes + 24 * i + 16, 8);
        for (uint32_t c = 0; c < 3; c++)
            data.velFloats.push_back(static_cast<float>(recordHalf(slot, c) - recordHalf(tail, c)));
        data.tcVelFloats.push_back(0.0f);
        data.tcVelFloats.push_back(0.0f);
    }
    processVertices(resolved, destIndex, destIndex + count, 24, true);
}

void RSP::loadVerticesColorIndexed(uint32_t address, uint32_t count, uint32_t destIndex) {
    if (destIndex > 255 || count + destIndex > 256) return;
    const uint32_t resolved = fromSegmentedMasked(address);
    if (!state->rdram.contains(resolved, count * 12)) return;
    const RDRAMView& rdram = state->rdram;
    for (uint32_t i = 0; i < count; i++) {
        std::array<uint8_t, 16>& slot = vertices[destIndex + i];
        const uint32_t from = resolved + 12 * i;
        // Halfwords 0-2 (x, y, z) and 4-5 (s, t) keep their places; halfword 3 (the flag) stays.
        for (uint32_t k : {0u, 1u, 2u, 4u, 5u}) {
            // consoleHalf takes a console address and returns the value, which is then stored at
            // its swapped place. The slot ends up in the same layout as one filled by a plain
            // copy, which processVertices relies on.
            const uint16_t half = rdram.consoleHalf(from + 2 * k);
            std::memcpy(slot.data() + ((2 * k) ^ 2), &half, 2);
        }
        // The colour table is addressed as it is, without segments.
        const uint32_t color = vertexColorBase + rdram.consoleByte(from + 7);
        // Byte 7 of the record was added to the table address unscaled, so it is a byte offset: 8
        // selects the third four-byte colour. The four bytes land at console offsets 12-15 of the
        // slot.
        for (uint32_t c = 0; c < 4; c++) slot[(12 + c) ^ 3] = rdram.consoleByte(color + c);
    }
    processVertices(resolved, destIndex, destIndex + count, 12, false);
}

// Appends one entry to each of the parallel transform arrays. The group index is the one
// appendGroup last stored, so processVertices appends the group first.
void RSP::recordWorldTransform(const float4x4& world) {
    DrawData& data = state->workload().drawData;
    // The index is the size before the push, kept in 16 bits like the per-vertex worldIndices
    // entries that are filled from it.
    worldIndex = static_cast<uint16_t>(data.worldTransforms.size());
    data.worldTransforms.push_back(world);
    const int32_t top = modelViewStackSize - 1;
    state->workload().worldTransformsByAddress.add(modelViewPhysicalAddresses[top],
                                                   static_cast<uint32_t>(data.worldTransformGroupIndices.size()));
    data.worldTransformGroupIndices.push_back(modelViewGroups.recordedIndex);
    data.worldTransformSegmentedAddresses.push_back(modelViewSegmentedAddresses[top]);
    data.worldTransformPhysicalAddresses.push_back(modelViewPhysicalAddresses[top]);
    // Marks where this transform's vertices begin, so it must run before the batch adds its own
    // entries to worldIndices.
    data.worldTransformVertexStarts.push_back(static_cast<uint32_t>(data.worldIndices.size()));
    worldTransformStale = 0;
}

// Records whatever state has changed since the last load (group, world transform, projection,
// lights, fog, look-at), then appends the batch with indices to that state. The order matters: the
// per-vertex arrays are filled from the indices set above them, and projecting needs the current
// combined matrix. resolvedAddress and stride serve only to find a vertex's place in override
// data.
void RSP::processVertices(uint32_t resolvedAddress, uint32_t start, uint32_t end, uint32_t stride, bool velocity) {
    DrawData& data = state->workload().drawData;
    appendGroup(modelViewGroups, data);

    const int32_t top = modelViewStackSize - 1;
    // The three cases exclude each other. A dirty matrix is recomputed before use; a modified one
    // is kept as it is and the world transform is derived from it; a merely stale world transform
    // is recorded again without touching the combined matrix.
    if (modelViewProjectionDirty != 0) {
        computeModelViewProjection();
        recordWorldTransform(multiply(modelViewStack[top], globalMatrix));
    } else if (modelViewProjectionModified != 0) {
        modelViewProjectionModified = 0;
        const int32_t h = projectionStackSize - 1;
        // Here the combined matrix no longer follows from the model-view stack, so the world part
        // is recovered by cancelling the projection: multiplying by its inverse on the right. The
        // inverse is computed once and reused until projectionInverseValid is cleared.
        if (projectionInverseValid == 0) {
            invProjectionStack[h] = inverse(projectionStack[h]);
            projectionInverseValid = 1;
        }
        recordWorldTransform(multiply(multiply(modelViewProjection, invProjectionStack[h]), globalMatrix));
    } else if (worldTransformStale != 0) {
        recordWorldTransform(multiply(modelViewStack[top], globalMatrix));
    }

    // A negative projectionIndex means none is set yet. recordProjection then assigns one even if
    // neither the matrix nor the viewport has changed.
    if (projectionIndex < 0 || projectionChanged != 0 || viewportChanged != 0) {
        state->flushDrawCall();
        recordProjection(projectionType());
    }

    const uint32_t mode = geometryMode();
    if ((mode & kGeometryLighting) != 0) {
        // The change flag is cleared only when the records are written. A light changed while
        // lighting is off therefore stays pending until the next lit batch, and an unchanged set
        // is shared by later batches through firstLightRecord. Fog and look-at below work the same
        // way.
        if (lightsChanged != 0) {
            const GBI* gbi = state->currentGBI();
            const bool pointLighting =
                (mode & kGeometryPointLighting) != 0 && gbi != nullptr && gbi->flags.pointLighting != 0;
            firstLightRecord = static_cast<int32_t>(data.rspLights.size());
            // One more than the directional count, for the ambient light: with two directional
            // lights, three records are written, the last of them ambient.
            lightRecordCount = lightCountDirectional + 1;
            // The ambient light follows the directional ones; a count past the table reads the last.
            for (int32_t i = 0; i <= lightCountDirectional; i++) {
                const std::array<uint8_t, 16>& light = lights[std::min(i, 7)];
                RSPLight record;
                for (uint32_t c = 0; c < 3; c++) {
                    record.col[c] = recordByte(light, c) / 255.0f;
                    record.colc[c] = recordByte(light, 4 + c) / 255.0f;
                }
                // Byte 3 both marks a point light and supplies kc. The position is read as three
                // signed halfwords at bytes 8-13 and stored without rotation, unlike the direction
                // in the other branch.
                if (pointLighting && recordByte(light, 3) != 0) {
                    for (uint32_t c = 0; c < 3; c++) record.posDir[c] = recordHalf(light, 4 + c);
                    record.kc = recordByte(light, 3);
                    record.kl = recordByte(light, 7);
                    record.kq = recordByte(light, 14);
                } else {
                    // Directions are signed bytes, so 0x80 becomes -128 before the rotation. The
                    // length is not normalised here.
                    const float d[3] = {static_cast<float>(static_cast<int8_t>(recordByte(light, 8))),
                                        static_cast<float>(static_cast<int8_t>(recordByte(light, 9))),
                                        static_cast<float>(static_cast<int8_t>(recordByte(light, 10)))};
                    rotate3(globalRotation, d, record.posDir);
                }
                data.rspLights.push_back(record);
            }
            state->markAttribute(DrawAttribute::Lights);
            lightsChanged = 0;
        }
        lightIndex = static_cast<uint16_t>(firstLightRecord);
        lightCount = static_cast<uint8_t>(lightRecordCount);
    } else {
        lightIndex = 0;
        lightCount = 0;
    }

    if ((mode & kGeometryFog) != 0) {
        if (fogChanged != 0) {
            fogRecordIndex = static_cast<int32_t>(data.rspFogs.size());
            data.rspFogs.push_back({fogMul, fogOffset});
            fogChanged = 0;
        }
        // Index 0 is reserved for no fog, so record 0 is stored as 1.
        fogIndex = static_cast<uint16_t>(fogRecordIndex + 1);
    } else {
        fogIndex = 0;
    }

    // Both bits must be set: texture generation without lighting leaves the vertices with their
    // own coordinates.
    const bool texGen = (mode & (kGeometryLighting | kGeometryTexGen)) == (kGeometryLighting | kGeometryTexGen);
    if (texGen) {
        if (lookAtChanged != 0) {
            lookAtRecordIndex = static_cast<int32_t>(data.rspLookAts.size());
            RSPLookAt record;
            rotate3(globalRotation, lookAtX, record.x);
            rotate3(globalRotation, lookAtY, record.y);
            data.rspLookAts.push_back(record);
            lookAtChanged = 0;
        }
        // Packs three things into one number: bit 0 says generation is on, bit 1 that it is
        // linear, and the record index starts at bit 2. Record 3 with linear generation gives 3 *
        // 4 + 1 + 2 = 15, and 0 means no generation.
        lookAtIndex = static_cast<uint16_t>(lookAtRecordIndex * 4 + 1 + ((mode & kGeometryTexGenLinear) != 0 ? 2 : 0));
    } else {
        lookAtIndex = 0;
    }

    // Read before worldIndices grows, so it is the index of the batch's first vertex in all
    // per-vertex arrays, which must stay the same length per vertex.
    const uint32_t first = static_cast<uint32_t>(data.worldIndices.size());
    const uint32_t count = end - start;
    float* pos = appendTail(data.posFloats, 3 * count);
    uint8_t* normCol = appendTail(data.normColBytes, 4 * count);
    // Filled once, not value-initialised first.
    const auto appendCopies = [count](auto& array, auto value) { array.insert(array.end(), count, value); };
    appendCopies(data.viewProjIndices, viewProjIndex);
    appendCopies(data.worldIndices, worldIndex);
    appendCopies(data.fogIndices, fogIndex);
    appendCopies(data.lightIndices, lightIndex);
    appendCopies(data.lightCounts, lightCount);
    appendCopies(data.lookAtIndices, lookAtIndex);
    // With velocity set, the caller has already pushed this batch's values. Otherwise zeros are
    // added so that the two arrays stay in step with the positions.
    if (!velocity) {
        appendTail(data.velFloats, 3 * count);
        appendTail(data.tcVelFloats, 2 * count);
    }
    std::array<float, 4>* transformed = appendTail(data.posTransformed, count);
    std::array<float, 4>* screen = appendTail(data.posScreen, count);
    float* tc = appendTail(data.tcFloats, 2 * count);
    // The slots now hold vertices that no triangle has used, so modifyVertex may edit them in
    // place.
    setSlots(vertexUsedMask, start, end, false);
    setSlots(vertexValidMask, start, end, true);

    // Clip position x m[0] + y m[1] + z m[2] + m[3], and the screen position (x / w, y / -w, z / w)
    // times the viewport's scale plus its translation, with w 0 beside them: all four lanes at once,
    // each lane with the products and sums in the order one lane at a time would take, so every
    // result is that lane's to the bit (SSE2 fuses no multiply with an add).
    const Viewport& vp = viewport();
    const float4x4& mvp = modelViewProjection;
    const __m128 rows[4] = {_mm_loadu_ps(mvp.m[0]), _mm_loadu_ps(mvp.m[1]), _mm_loadu_ps(mvp.m[2]),
                            _mm_loadu_ps(mvp.m[3])};
    const __m128 scale = _mm_setr_ps(vp.scale[0], vp.scale[1], vp.scale[2], 0.0f);
    const __m128 translate = _mm_setr_ps(vp.translate[0], vp.translate[1], vp.translate[2], 0.0f);
    // Only the y lane has its sign bit set, so y is divided by -w and comes out flipped, while x
    // and z keep w.
    const __m128 negateY = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, 0));
    // With w equal to 0 the last lane computes 0 / 0, and that NaN survives the zero scale. The
    // mask forces the lane to 0 whatever w is.
    const __m128 dropW = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Lane 3 of position is not read, because row 3 is added unscaled as if the input w were 1.
    // recordVertex can therefore hand over its register with the flag halfword still in that lane.
    const auto project = [&](uint32_t n, __m128 position) {
        const __m128 clip = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(position, position, _MM_SHUFFLE(0, 0, 0, 0)), rows[0]),
                                  _mm_mul_ps(_mm_shuffle_ps(position, position, _MM_SHUFFLE(1, 1, 1, 1)), rows[1])),
                       _mm_mul_ps(_mm_shuffle_ps(position, position, _MM_SHUFFLE(2, 2, 2, 2)), rows[2])),
            rows[3]);
        _mm_storeu_ps(transformed[n].data(), clip);
        const __m128 w = _mm_xor_ps(_mm_shuffle_ps(clip, clip, _MM_SHUFFLE(3, 3, 3, 3)), negateY);
        const __m128 placed = _mm_add_ps(_mm_mul_ps(_mm_div_ps(clip, w), scale), translate);
        _mm_storeu_ps(screen[n].data(), _mm_and_ps(placed, dropW));
    };
    // A record's halfwords in native order are (y, x, flag, z, t, s) and the colour or normal bytes;
    // each vertex is read as one register. The texture coordinate is the halfword times the scale in
    // 10.5 and 0.16 fixed point: in single precision the product rounds once, as the integer product
    // converted does (below 2^31, so nothing else rounds), and the power of two scales exactly; adding
    // zero turns the negative zero of a negative halfword times a scale of 0 into the integer's zero.
    const __m128 textureScale =
        _mm_setr_ps(static_cast<float>(textureScaleS), static_cast<float>(textureScaleT), 0.0f, 0.0f);
    // Pairing each halfword with itself puts it in the upper half of a 32-bit lane, and the
    // arithmetic shift then extends its sign: 0xFFFE becomes 0xFFFEFFFE and then -2.
    const auto halvesToFloats = [](__m128i halves) {
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(halves, halves), 16));
    };
    // The position (x, y, z) in the low lanes; bytes 12-15 in the console's order are the native word
    // reversed.
    const auto recordVertex = [&](uint32_t n) {
        const std::array<uint8_t, 16>& v = vertices[start + n];
        const __m128i record = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data()));
        const __m128 position = halvesToFloats(_mm_shufflelo_epi16(record, _MM_SHUFFLE(2, 3, 0, 1)));
        // Two floats and then one are stored because positions are packed in threes. A four-lane
        // store would run into the next vertex, and past the array's end on the last one.
        _mm_storel_pi(reinterpret_cast<__m64*>(pos + 3 * n), position);
        _mm_store_ss(pos + 3 * n + 2, _mm_movehl_ps(position, position));
        uint32_t normalOrColor;
        std::memcpy(&normalOrColor, v.data() + 12, 4);
        normalOrColor = __builtin_bswap32(normalOrColor);
        std::memcpy(normCol + 4 * n, &normalOrColor, 4);
        // From here on a slot number leads to its recorded vertex through this table, which
        // modifyVertex uses and updates.
        vertexDrawIndices[start + n] = first + n;
        if (texGen) {
            // With texture generation the raw scale factors take the place of coordinates.
            tc[2 * n] = static_cast<float>(textureScaleS);
            tc[2 * n + 1] = static_cast<float>(textureScaleT);
        } else {
            const __m128 st = halvesToFloats(_mm_shufflelo_epi16(_mm_srli_si128(record, 8), _MM_SHUFFLE(3, 2, 0, 1)));
            const __m128 scaled = _mm_add_ps(_mm_mul_ps(st, textureScale), _mm_setzero_ps());
            // 2097152 is 2^21, the 5 fraction bits of the coordinate plus the 16 of the scale. A
            // halfword of 2048 (64 texels) with a scale of 32768 (one half) gives 2^26 / 2^21 = 32
            // texels.
            _mm_storel_pi(reinterpret_cast<__m64*>(tc + 2 * n), _mm_mul_ps(scaled, _mm_set1_ps(1.0f / 2097152.0f)));
        }
        return position;
    };

    if (overrideEnabled[0] != 1 && overrideEnabled[1] != 1) {
        // Nothing replaces the positions: each vertex is recorded and projected in one pass.
        for (uint32_t n = 0; n < count; n++) project(n, recordVertex(n));
        return;
    }

    // Positions may be replaced, so all vertices are recorded first, then overwritten, and only
    // then projected from the stored floats.
    for (uint32_t n = 0; n < count; n++) recordVertex(n);
    for (uint32_t slot = 0; slot < 2; slot++) {
        if (overrideEnabled[slot] != 1) continue;
        const uint32_t dataAddress = fromSegmentedMasked(overrideDataAddresses[slot]);
        const uint32_t base = fromSegmentedMasked(overrideBaseAddresses[slot]);
        // The batch's place in the base vertex array, counted in records. With stride 16 and a
        // batch 160 bytes past the base, k is 10, so the first vertex takes floats 30-32, starting
        // 120 bytes into the data.
        const uint32_t k = (resolvedAddress - base) / stride;
        // Slot 0 replaces positions and slot 1 replaces velocities.
        std::vector<float>& target = slot == 0 ? data.posFloats : data.velFloats;
        for (uint32_t n = 0; n < end - start; n++) {
            for (uint32_t c = 0; c < 3; c++) {
                const uint64_t source = static_cast<uint64_t>(dataAddress) + 4ull * (3ull * (k + n) + c);
                // The address is formed in 64 bits so that an overflow is seen instead of wrapping
                // to low memory. A component skipped here, or one with no readable word, keeps its
                // recorded value.
                if (source > 0xFFFFFFFFull) continue;
                const std::optional<uint32_t> bits = state->rdram.word(static_cast<uint32_t>(source));
                if (!bits) continue;
                float value;
                std::memcpy(&value, &*bits, 4);
                target[3 * (first + n) + c] = value;
            }
        }
    }
    for (uint32_t n = 0; n < count; n++) {
        const float* position = data.posFloats.data() + 3 * (first + n);
        project(n, _mm_setr_ps(position[0], position[1], position[2], 0.0f));
    }
}

void RSP::recordProjection(uint8_t type) {
    DrawData& data = state->workload().drawData;
    // The group comes first because its recordedIndex is stored with the matrices below.
    appendGroup(projectionGroups, data);
    // Without a change the last viewProjIndex is used again, and only the projection entry of the
    // current pair is renewed. The flags are cleared after all parallel arrays have received their
    // entry.
    if (projectionChanged != 0 || viewportChanged != 0) {
        const int32_t h = projectionStackSize - 1;
        viewProjIndex = static_cast<uint16_t>(data.viewTransforms.size());
        state->workload().viewProjTransformsByAddress.add(
            projectionPhysicalAddresses[h], static_cast<uint32_t>(data.viewProjTransformGroupIndices.size()));
        data.viewTransforms.push_back(multiply(invGlobalViewMatrix, viewStack[h]));
        data.projTransforms.push_back(multiply(invGlobalProjectionMatrix, projStack[h]));
        data.viewProjTransforms.push_back(multiply(invGlobalMatrix, projectionStack[h]));
        data.viewProjTransformGroupIndices.push_back(projectionGroups.recordedIndex);
        const Viewport& vp = viewport();
        RSPViewport record;
        for (int c = 0; c < 3; c++) {
            record.scale[c] = vp.scale[c];
            record.translate[c] = vp.translate[c];
        }
        data.rspViewports.push_back(record);
        data.viewportOrigins.push_back(static_cast<int16_t>(viewportOrigins[viewportStackSize - 1]));
        data.viewportClipRatios.push_back({clipRatios[0], clipRatios[1], clipRatios[2], clipRatios[3]});
        projectionChanged = 0;
        viewportChanged = 0;
    }
    projectionIndex =
        static_cast<int32_t>(state->currentPair().addProjection(viewProjIndex, static_cast<ProjectionType>(type)));
}

void RSP::modifyVertex(uint32_t index, uint32_t where, uint32_t value) {
    // A slot that has never been loaded has no recorded vertex to edit.
    if (index >= 256 || !vertexValid(index)) return;
    DrawData& data = state->workload().drawData;
    if (vertexUsed(index)) {
        // Triangles already recorded keep the vertex as they drew it; the edit goes to a copy.
        vertexDrawIndices[index] = data.appendVertexCopy(vertexDrawIndices[index]);
        // The copy has not been drawn yet, so further edits before the next triangle change it in
        // place instead of copying again.
        vertexUsedMask[index >> 6] &= ~(1ull << (index & 63));
    }
    const uint32_t d = vertexDrawIndices[index];
    switch (where) {
        case 16:
            // The top byte goes first: 0x11223344 is stored as 0x11, 0x22, 0x33, 0x44. Clearing
            // the fog and light indices gives the vertex the same values as one loaded with fog
            // and lighting off.
            for (uint32_t c = 0; c < 4; c++) data.normColBytes[4 * d + c] = static_cast<uint8_t>(value >> (24 - 8 * c));
            data.fogIndices[d] = 0;
            data.lightIndices[d] = 0;
            data.lightCounts[d] = 0;
            break;
        case 20:
            // Two signed halfwords with 5 fraction bits: 0x00400020 gives s = 2 and t = 1. The
            // look-at index is cleared so that these are no longer marked as generated
            // coordinates.
            data.tcFloats[2 * d] = static_cast<int16_t>(value >> 16) / 32.0f;
            data.tcFloats[2 * d + 1] = static_cast<int16_t>(value) / 32.0f;
            data.lookAtIndices[d] = 0;
            break;
        case 24:
            // Edits are queued as pairs of key and value: an even key 2d means the x and y of
            // vertex d, an odd key 2d + 1 its z.
            data.modifyPosUints.push_back(2 * d);
            data.modifyPosUints.push_back(value);
            // Signed quarter pixels: 0x0140 is 320, or x = 80. Only the screen position changes;
            // the clip position keeps its loaded value.
            data.posScreen[d][0] = static_cast<int16_t>(value >> 16) / 4.0f;
            data.posScreen[d][1] = static_cast<int16_t>(value) / 4.0f;
            break;
        case 28:
            data.modifyPosUints.push_back(2 * d + 1);
            data.modifyPosUints.push_back(value);
            // Depth is unsigned with 16 fraction bits, so 0x00018000 becomes 1.5.
            data.posScreen[d][2] = static_cast<float>(value) / 65536.0f;
            break;
        default:
            break;
    }
}

// The addresses are kept as given and resolved through the segments at each vertex load, so a
// segment changed in between takes effect. Slots other than 0 and 1 are ignored.
void RSP::setVertexOverride(bool enabled, uint8_t slot, uint32_t dataAddress, uint32_t baseAddress) {
    if (slot > 1) return;
    overrideEnabled[slot] = enabled ? 1 : 0;
    overrideDataAddresses[slot] = dataAddress;
    overrideBaseAddresses[slot] = baseAddress;
}

}  // namespace Lumo
