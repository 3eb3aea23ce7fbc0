/*
 * Drives the interpreter's RSP and RDP state through an in-memory harness and checks what ends up
 * in registers, stacks, draw data and finished frames. A test either calls the state objects
 * directly or writes a small display list into the harness's RAM with ListWriter and runs it by
 * address. Without a full sync, geometry stays in the current workload, where it can be inspected
 * and added to by a second run; with one, the result is read as a frame from the sink. Tables of
 * named cases print their name on failure, and harnesses are built per test, often per case, so
 * that leftovers do not pass for results.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>
#include <xxhash.h>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "lumo/common/transform_math.hpp"
#include "platform/testing/log_capture.hpp"

namespace Lumo {
namespace {

using testing::InterpreterHarness;
using testing::ListWriter;

TEST(RSP, SegmentedAddressesResolveAndMask) {
    InterpreterHarness h;
    RSP& rsp = *h.state.rsp;
    rsp.setSegment(6, 0x00100000);
    EXPECT_EQ(rsp.fromSegmented(0x06001234), 0x00101234u);
    // The masked form also clears low bits here, so the offset 0x1234 becomes 0x1230.
    EXPECT_EQ(rsp.fromSegmentedMasked(0x06001234), 0x00101230u);
    // Only the low half of the top byte picks the segment: 0x80 gives segment 0, and the 8 is
    // dropped.
    EXPECT_EQ(rsp.fromSegmented(0x80201235), 0x00201235u);  // segment 0 holds 0
    h.state.setExtendedAddressing(true);
    EXPECT_EQ(rsp.fromSegmented(0x80201235), 0x80201235u);
    // With extended addressing the masked form drops the top bit but leaves the low bits alone:
    // the final 5 stays, unlike the 4 cleared above.
    EXPECT_EQ(rsp.fromSegmentedMasked(0x80201235), 0x00201235u);
}

TEST(RSP, InsertMatrixPicksItsTargetByOffset) {
    struct Case {
        const char* name;
        uint32_t offset;
        int target;  // 0 combined, 1 projection top, 2 modelview top, -1 none
    };
    // A matrix takes 64 bytes, and the offset counts from the combined matrix as a signed
    // halfword: 0xFFC0 is -64, the first word of the projection, and 0xFF80 is -128, the first
    // word of the modelview. The pairs 0 and 60, -64 and -4, and -128 and -68 are the first and
    // last words of their targets, so an error of one word at either border shows.
    const Case cases[] = {{"offset 0", 0, 0},       {"offset 60", 60, 0},       {"offset -64", 0xFFC0, 1},
                          {"offset -4", 0xFFFC, 1}, {"offset -128", 0xFF80, 2}, {"offset -68", 0xFFBC, 2},
                          {"offset 64", 64, -1}};
    for (const Case& c : cases) {
        InterpreterHarness h;
        RSP& rsp = *h.state.rsp;
        // Both halves of the value are nonzero, because a change is recognised below only by an
        // element that is no longer 0.
        rsp.insertMatrix(c.offset, 0x00050006);
        const float4x4* targets[3] = {&rsp.modelViewProjection, &rsp.projectionStack[0], &rsp.modelViewStack[0]};
        for (int t = 0; t < 3; t++) {
            bool changed = false;
            for (const auto& r : targets[t]->m)
                for (float v : r) changed |= v != 0.0f;
            // All three matrices are compared for each case, so a write that hits the right one
            // and spills into another fails too. A target of -1 equals no t and therefore demands
            // that none changed.
            EXPECT_EQ(changed, t == c.target) << c.name << " target " << t;
        }
    }
}

TEST(RSP, ProjectionMatricesSplitOnlyWhenCombinedWithACamera) {
    InterpreterHarness h;
    RSP& rsp = *h.state.rsp;
    float4x4 m = float4x4::identity();
    m.m[3][3] = 0.5f;                          // a camera folded into the projection
    rsp.matrix(m, 0x100, 0x04 | 0x02 | 0x01);  // projection, load, push
    EXPECT_EQ(rsp.projectionStackSize, 1);
    EXPECT_EQ(rsp.modelViewStackSize, 1);  // the push bit does nothing for projections
    float4x4 view, proj;
    splitViewProjection(m, view, proj);
    // The view recorded by the RSP must be the one that splitting the same matrix gives, not the
    // identity.
    EXPECT_EQ(rsp.viewStack[0], view);
    // Without the load bit (0x02) the matrix multiplies the current projection. The expected view
    // is the translation times the earlier view, so the movement lands in the view.
    rsp.matrix(translationMatrix({1, 2, 3, 0}), 0x100, 0x04);  // affine, not identity: the view moves
    EXPECT_FLOAT_EQ(rsp.viewStack[0].m[3][2], multiply(translationMatrix({1, 2, 3, 0}), view).m[3][2]);
    // The modelview stack starts at one entry, so 31 pushes fill its 32; the other nine must leave
    // the size where it is.
    for (int i = 0; i < 40; i++) rsp.matrix(float4x4::identity(), 0x200, 0x01);
    EXPECT_EQ(rsp.modelViewStackSize, 32);
}

TEST(RSP, VertexLoadsMustFitTheBuffer) {
    struct Case {
        const char* name;
        uint32_t w0;
        uint32_t loaded;
    };
    // The command word holds the count from bit 12 and the end slot from bit 1; the first slot is
    // their difference. 0x01002004 has count 2 and end 2, so it starts at slot 0. The second word
    // has count 4 and end 2, which would start at slot -2, and nothing is loaded.
    const Case cases[] = {
        {"two vertices into slots 0 and 1", 0x01002004, 2},
        {"end slot before the count", 0x01000000 | 4 << 12 | 2 << 1, 0},
    };
    for (const Case& c : cases) {
        InterpreterHarness h;
        ListWriter(h.ram, 0x100).cmd(c.w0, 0x1000).end();
        h.run(0x100);
        EXPECT_EQ(h.state.workload().drawData.worldIndices.size(), c.loaded) << c.name;
    }
    InterpreterHarness h;
    // Six vertices from slot 250 end exactly at slot 255, the last of 256. Seven would need slot
    // 256, and the whole load is dropped rather than cut short: the count stays at 6.
    h.state.rsp->loadVertices(0x1000, 6, 250);
    EXPECT_EQ(h.state.workload().drawData.worldIndices.size(), 6u);
    h.state.rsp->loadVertices(0x1000, 7, 250);
    EXPECT_EQ(h.state.workload().drawData.worldIndices.size(), 6u);
}

// A vertex's position is its three halfwords; its texture coordinate the halfword times the texture
// scale (0.16) in 10.5 fixed point: the integer product, converted, times 2^-21, to the bit, the zero
// of a negative halfword under a scale of 0 included.
TEST(RSP, VertexLoadsRecordPositionsAndTextureCoordinatesToTheBit) {
    struct Case {
        const char* name;
        int16_t x, y, z, s, t;
        uint16_t scaleS, scaleT;
    };
    // In the first case 64 × 0x8000 is 2^21, so the coordinate is exactly 1.0. The largest
    // products, such as -32768 × 65535 = -2147450880, still fit in 32 signed bits.
    const Case cases[] = {
        {"a half scale", 1, -2, 3, 64, -64, 0x8000, 0x8000},
        {"the largest products", -32768, 32767, -1, -32768, 32767, 0xFFFF, 0xFFFF},
        {"no scale: no negative zero", 0, 0, 0, -5, 5, 0, 0},
        {"products that single precision rounds", 12345, -23456, 7, 12345, -23451, 0x7FFF, 0x1235},
        {"the smallest scales", -1, 1, -32768, -1, 1, 1, 3},
    };
    InterpreterHarness h;
    for (const Case& c : cases) {
        h.ram.vertex(0x1000, c.x, c.y, c.z, c.s, c.t);
        h.state.rsp->setTexture(0, 0, 1, c.scaleS, c.scaleT);
        h.state.rsp->loadVertices(0x1000, 1, 0);
        const DrawData& data = h.state.workload().drawData;
        // The harness is shared by all cases and loads append to the same workload, so the vertex
        // just loaded is the last one.
        const size_t n = data.worldIndices.size() - 1;
        const float position[3] = {float(c.x), float(c.y), float(c.z)};
        // Bytes are compared because == takes -0.0 and 0.0 as equal and would miss a wrong sign of
        // zero.
        EXPECT_EQ(std::memcmp(&data.posFloats[3 * n], position, sizeof(position)), 0) << c.name;
        // The product and the division are exact in double, so the only rounding is the final
        // conversion to float. Multiplying by a float scale first could round twice, or give -0.0
        // for -5 times 0.
        const auto fixedPoint = [](int16_t half, uint16_t scale) {
            return static_cast<float>(static_cast<double>(int32_t(half) * int32_t(scale)) / 2097152.0);
        };
        const float texcoord[2] = {fixedPoint(c.s, c.scaleS), fixedPoint(c.t, c.scaleT)};
        EXPECT_EQ(std::memcmp(&data.tcFloats[2 * n], texcoord, sizeof(texcoord)), 0)
            << c.name << ": " << data.tcFloats[2 * n] << ", " << data.tcFloats[2 * n + 1];
    }
}

TEST(RSP, CullingDropsOrReordersTriangles) {
    struct Case {
        const char* name;
        uint32_t geometryMode;
        std::vector<uint32_t> faces;
    };
    // With only front faces culled the corners are turned round, so that the one back-face test
    // drops the original front. With both bits set the triangle is left out before any index is
    // recorded.
    const Case cases[] = {{"no culling", 0, {0, 1, 2}},
                          {"front faces culled: corners reversed", 0x200, {2, 1, 0}},
                          {"both culled: nothing", 0x600, {}}};
    for (const Case& c : cases) {
        InterpreterHarness h;
        ListWriter(h.ram, 0x100).geometryMode(0, c.geometryMode).vertices(0x1000, 3, 0).triangle(0, 1, 2).end();
        h.run(0x100);
        // The vertices come from empty RAM and cover no area. Their indices are recorded all the
        // same, since the area of a triangle affects only the drawn areas of the framebuffer pair.
        EXPECT_EQ(h.state.workload().drawData.faceIndices, c.faces) << c.name;
    }
}

// Faults of the interpreter's input that must neither crash nor reach another frame's records.
TEST(RSP, StaleSlotsAndDegenerateVerticesAreHarmless) {
    InterpreterHarness h;
    // All zero matrices put every vertex at clip w 0: infinite screen positions.
    ListWriter(h.ram, 0x100).colorImage(0x80000, 320).vertices(0x1000, 3, 0).triangle(0, 1, 2).fullSync().end();
    h.run(0x100);
    ASSERT_EQ(h.sink.frames.size(), 1u);
    EXPECT_EQ(h.sink.frames[0].triangles, 1u);
    // The slots were filled for the previous workload: a triangle, a branch or an edit using them
    // would index vertices this workload does not have.
    ListWriter(h.ram, 0x200).triangle(0, 1, 2).cmd(0x02000000 | 16 << 16 | 1 << 1, 0x11223344).fullSync().end();
    // Slot validity belongs to a workload, and the full sync of the first list ended that one. The
    // triangle therefore returns before it prepares a draw call.
    h.run(0x200);
    ASSERT_EQ(h.sink.frames.size(), 2u);
    EXPECT_EQ(h.sink.frames[1].triangles, 0u);
    // An edit of a used vertex would append a copy, so a count of 0 shows that the edit was
    // dropped as well.
    EXPECT_EQ(h.sink.frames[1].vertices, 0u);
}

TEST(RSP, EditByAddressReachesOnlyTheChosenKindOfTransform) {
    InterpreterHarness h;
    RSP& rsp = *h.state.rsp;
    RSP::MatrixGroupCommand group;
    group.id = 7;
    group.push = true;
    // An edit by address skips records whose edit setting is not 1; without this line the second
    // edit below would change nothing.
    group.settings.edit = 1;
    rsp.matrixGroup(group);  // the modelview group
    h.ram.matrix(0x800, float4x4::identity());
    rsp.loadMatrix(0x800, 0x02);
    // The vertex load makes the current matrix a recorded world transform with its group index,
    // and this is what the edit looks up by address.
    rsp.loadVertices(0x1000, 1, 0);
    DrawData& data = h.state.workload().drawData;
    const uint32_t g = data.worldTransformGroupIndices.back();
    ASSERT_EQ(data.transformGroups[g].id, 7u);
    RSP::MatrixGroupCommand edit;
    // For an edit by address the id field carries the address of the matrix, not a new id.
    edit.id = 0x800;
    edit.editByAddress = true;
    edit.projection = true;
    edit.settings.position = 0;
    rsp.matrixGroup(edit);
    EXPECT_EQ(data.transformGroups[g].position, 2) << "a projection edit must not reach a world transform";
    edit.projection = false;
    rsp.matrixGroup(edit);
    EXPECT_EQ(data.transformGroups[g].position, 0);
    // The edit replaces the settings as a whole but puts the old id back, so 0x800 must not show
    // up here.
    EXPECT_EQ(data.transformGroups[g].id, 7u);
    // The push above made two entries. Popping stops at the last one, so only the first of the
    // five pops takes effect and there is always a record to read.
    rsp.popMatrixGroup(5, false);
    EXPECT_EQ(rsp.modelViewGroups.size, 1);
}

TEST(RSP, ModifyingAUsedVertexEditsACopyOfItInEveryVertexArray) {
    InterpreterHarness h;
    h.ram.vertex(0x1000, 10, 20, 30, 64, 96, 0x10203040);
    h.ram.vertex(0x1010, 11, 21, 31, 128, 160, 0x50607080);
    h.ram.vertex(0x1020, 12, 22, 32, 192, 224, 0x90A0B0C0);
    // Identity projection and modelview: every vertex at clip w 1, so positions compare as numbers.
    h.ram.matrix(0x800, float4x4::identity());
    ListWriter(h.ram, 0x100)
        .matrix(0x800, 0x04 | 0x02)
        .matrix(0x800, 0x02)
        .vertices(0x1000, 3, 0)
        .triangle(0, 1, 2)
        .end();
    h.run(0x100);
    RSP& rsp = *h.state.rsp;
    DrawData& data = h.state.workload().drawData;
    ASSERT_EQ(data.vertexCount(), 3u);
    ASSERT_EQ(data.faceIndices, (std::vector<uint32_t>{0, 1, 2}));
    // Vertex 1 is drawn: the colour edit goes to a copy of it (index 3), the drawn triangle keeps it.
    VertexArrays before = data;
    // 16 selects the colour word of the vertex in slot 1; further down, 20 selects its texture
    // coordinates.
    rsp.modifyVertex(1, 16, 0xAABBCCDD);
    ASSERT_EQ(data.vertexCount(), 4u);
    // Every array holds the copy, equal to vertex 1 except where the colour edit writes (the colour and
    // the lighting it no longer takes); vertex 1 itself is unchanged.
    const std::vector<const void*> edited = {&data.normColBytes, &data.fogIndices, &data.lightIndices,
                                             &data.lightCounts};
    // Entries lie perVertex to a vertex, so vertex 1 starts at k and the copy, vertex 3, at 3k.
    // Edited arrays are recognised by the address of their container, which works because arrays()
    // refers to the members of data itself.
    auto check = [&](auto now, auto then) {
        const uint32_t k = now.perVertex;
        ASSERT_EQ(now.entries.size(), 4u * k);
        const bool isEdited = std::find(edited.begin(), edited.end(), &now.entries) != edited.end();
        for (uint32_t c = 0; c < k; c++) {
            EXPECT_EQ(now.entries[k + c], then.entries[k + c]) << "vertex 1 is kept, entry " << c;
            if (!isEdited) {
                EXPECT_EQ(now.entries[3 * k + c], then.entries[k + c]) << "the copy, entry " << c;
            }
        }
    };
    // Expands the check over every entry of the tuple at compile time, so an array added to
    // VertexArrays is tested without a change here.
    [&]<size_t... I>(std::index_sequence<I...>) {
        auto now = data.arrays();
        auto then = before.arrays();
        (check(std::get<I>(now), std::get<I>(then)), ...);
    }
    (std::make_index_sequence<VertexArrays::kArrayCount>{});
    // Three vertices of four colour bytes come before the copy, hence the offset of 12.
    EXPECT_EQ(std::vector<uint8_t>(data.normColBytes.begin() + 12, data.normColBytes.end()),
              (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(data.fogIndices[3], 0u);
    EXPECT_EQ(data.lightIndices[3], 0u);
    EXPECT_EQ(data.lightCounts[3], 0u);
    // The copy is not drawn yet: a second edit changes it in place, and the next triangle uses it.
    rsp.modifyVertex(1, 20, 0x00400080);
    EXPECT_EQ(data.vertexCount(), 4u);
    EXPECT_EQ(data.tcFloats[2 * 3], 2.0f) << "0x40 / 32";
    EXPECT_EQ(data.tcFloats[2 * 1], before.tcFloats[2 * 1]);
    ListWriter(h.ram, 0x200).triangle(0, 1, 2).end();
    h.run(0x200);
    // Slot 1 now stands for draw index 3, so the new triangle is 0, 3, 2. It follows the first one
    // because no full sync has ended the workload.
    EXPECT_EQ(data.faceIndices, (std::vector<uint32_t>{0, 1, 2, 0, 3, 2}));
}

TEST(RDP, RegistersCompareMaskAndStack) {
    InterpreterHarness h;
    RDP& rdp = *h.state.rdp;
    rdp.colorImageChanged = false;
    rdp.setColorImage(0, 2, 320, 0x100000);
    EXPECT_TRUE(rdp.colorImageChanged);
    // The flag is cleared by hand so that the next call shows whether setting identical values
    // raises it again.
    rdp.colorImageChanged = false;
    rdp.setColorImage(0, 2, 320, 0x100000);
    EXPECT_FALSE(rdp.colorImageChanged);
    // With plain addressing nothing of the top byte reaches the result; with extended addressing,
    // below, only the top bit is lost and 0x01000000 remains.
    rdp.setColorImage(0, 2, 320, 0x81000000);
    EXPECT_EQ(rdp.colorImage.address, 0u);
    h.state.setExtendedAddressing(true);
    rdp.setColorImage(0, 2, 320, 0x81000000);
    EXPECT_EQ(rdp.colorImage.address, 0x01000000u);
    // One push more than the stack holds: the depth must stop at 16.
    for (int i = 0; i < 17; i++) rdp.pushEnvColor();
    EXPECT_EQ(rdp.envColorStack.depth, 16);
    rdp.setPrimColor(128, 16, 0xFF000000);
    rdp.pushPrimColor();
    // Overwrites colour and LOD with zeros between push and pop, so that the values checked below
    // can only come from the saved entry.
    rdp.setPrimColor(0, 0, 0);
    rdp.popPrimColor();
    EXPECT_EQ(rdp.primColorStack.current().x, 1.0f);
    EXPECT_EQ(rdp.primLODStack[0].x, 0.5f);
}

// A draw's pending texture coordinates must end as the bounds of each coordinate taken alone
// (truncated minimum, next whole texel for the maximum, both saturated, NaN saturating to the top),
// whether a triangle's corners arrive together or a rectangle's one by one.
TEST(RDP, PendingTexelBoundsAreTheBoundsOfEveryCoordinate) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float tc[3][2];
    };
    // In the first case s runs over 0, 2.5 and -1.25: the minimum truncates to -1 and the maximum
    // goes up to 3. When all are negative, the s maximum of -0.25 goes up to 0.
    const Case cases[] = {
        {"whole and fractional", {{0.0f, 1.0f}, {2.5f, -0.5f}, {-1.25f, 3.0f}}},
        {"all negative", {{-3.5f, -7.0f}, {-0.25f, -1.75f}, {-2.0f, -2.0f}}},
        {"signed zeros", {{-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f}}},
        {"past the integers", {{3e9f, -3e9f}, {-5e9f, 4e9f}, {1.0f, 1.0f}}},
        {"infinities", {{kInf, -kInf}, {-kInf, kInf}, {0.5f, 0.5f}}},
        {"one NaN s", {{kNaN, 2.0f}, {1.5f, 3.5f}, {-1.0f, 0.0f}}},
        {"one NaN t", {{4.0f, 1.0f}, {1.5f, kNaN}, {-1.0f, 0.0f}}},
        {"only NaN", {{kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}}},
    };
    for (const Case& c : cases) {
        // Starts as an empty range, minimum at the top and maximum at the bottom, so that the
        // first coordinate replaces both. A NaN, which saturates to INT32_MAX, then raises the
        // maximum but never lowers the minimum.
        TexelBounds expected = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const auto& tc : c.tc) {
            expected.minS = std::min(expected.minS, saturatedTrunc(tc[0]));
            expected.minT = std::min(expected.minT, saturatedTrunc(tc[1]));
            expected.maxS = std::max(expected.maxS, saturatedCeil(tc[0]));
            expected.maxT = std::max(expected.maxT, saturatedCeil(tc[1]));
        }
        InterpreterHarness h;
        RDP& rdp = *h.state.rdp;
        rdp.updateTileBounds(c.tc[0], c.tc[1], c.tc[2]);
        const TexelBounds together = rdp.pendingTexcoords.bounds();
        // Without this reset the corners added one by one would join the range already gathered,
        // and the second path would pass whatever it did.
        rdp.pendingTexcoords = TexcoordRange();
        for (const auto& tc : c.tc) rdp.updateTileBounds(tc[0], tc[1]);
        const TexelBounds oneByOne = rdp.pendingTexcoords.bounds();
        for (const TexelBounds& actual : {together, oneByOne}) {
            EXPECT_EQ(actual.minS, expected.minS) << c.name;
            EXPECT_EQ(actual.minT, expected.minT) << c.name;
            EXPECT_EQ(actual.maxS, expected.maxS) << c.name;
            EXPECT_EQ(actual.maxT, expected.maxT) << c.name;
        }
    }
}

TEST(RDP, FillRectanglesIncludeTheLastPixelInFillMode) {
    struct Case {
        const char* name;
        uint32_t otherModeHigh;
        FixedPointRect rect;
    };
    // Edges are in quarter pixels: 1276 / 4 is pixel 319. Fill mode adds the other three quarters
    // of that pixel, giving 1279, and likewise 956 becomes 959; one-cycle mode leaves both as they
    // were.
    const Case cases[] = {{"fill mode", 0x300000, {0, 0, 1279, 959}}, {"one cycle", 0, {0, 0, 1276, 956}}};
    for (const Case& c : cases) {
        InterpreterHarness h;
        ListWriter(h.ram, 0x100)
            .colorImage(0x80000, 320)
            .otherMode(c.otherModeHigh, 0)
            .fillRect(0, 0, 1276, 956)
            .fullSync()
            .end();
        h.run(0x100);
        ASSERT_EQ(h.sink.frames.size(), 1u);
        const Projection& rects = h.sink.last->fbPairs[0].projections[0];
        ASSERT_EQ(rects.drawCallCount, 1u) << c.name;
        EXPECT_EQ(rects.drawCalls[0].rect, c.rect) << c.name;
    }
}

TEST(DrawRecording, OnlyAChangedStateStartsANewDrawCall) {
    struct Case {
        const char* name;
        bool changeFog;
        uint32_t draws;
    };
    // A changed state is compared only when the next triangle is prepared. In the first case the
    // fog colour set after the last triangle differs from the one drawn with, yet no triangle
    // follows, so there is still one draw call.
    for (const Case& c : {Case{"same state", false, 1}, Case{"fog colour changed", true, 2}}) {
        InterpreterHarness h;
        ListWriter dl(h.ram, 0x100);
        dl.colorImage(0x80000, 320).vertices(0x1000, 3, 0).triangle(0, 1, 2);
        if (c.changeFog) dl.fogColor(0x10203040);
        dl.triangle(0, 1, 2).fogColor(0x10203040).fullSync().end();  // no geometry after the last change
        h.run(0x100);
        ASSERT_EQ(h.sink.frames.size(), 1u);
        EXPECT_EQ(h.sink.frames[0].drawCalls, c.draws) << c.name;
    }
}

TEST(ExtendedCommands, MagicCommandAndPerFrameOpcode) {
    InterpreterHarness h;
    // The address that the near-miss command would write to if it were taken for the magic one; it
    // must still hold 0 at the end.
    const uint32_t flag = 0x3000;
    ListWriter(h.ram, 0x100)
        .cmd(0xE04C4D65, 0x00000000 | flag)  // not the magic: a plain no-op
        .magic(0, 0x2000)                    // check: writes 1
        .magic(0, 0x0FFFFFF0)                // check outside RDRAM: dropped
        .magic(1, 0x64)                      // extended opcode 0x64
        .cmd(0x64000034, 0)                  // index 52: ignored
        .cmd(0x64000009, 30)                 // refresh rate
        .fullSync()
        .end();
    h.run(0x100);
    EXPECT_EQ(h.ram.readWord(0x2000), 1u);
    EXPECT_EQ(h.ram.readWord(flag), 0u);
    EXPECT_EQ(h.interpreter.extendedOpcode, 0u) << "the family is off again after the full sync";
    EXPECT_EQ(h.sink.last->gameFrameRate, 30u);
}

TEST(ExtendedCommands, CallDisplayListReturnsAfterTheMagicCommand) {
    InterpreterHarness h;
    ListWriter(h.ram, 0x100).magic(3, 0x200).fillColor(0x1234).end();
    ListWriter(h.ram, 0x200).cmd(0xE1000000, 0xABCD).end();
    h.run(0x100);
    // The first value is set only in the called list and the second only after the call, so
    // together they prove both the jump and the return.
    EXPECT_EQ(h.state.rdpHalf1, 0xABCDu);
    EXPECT_EQ(h.state.rdp->fillColorStack.current(), 0x1234u);
}

TEST(Identification, HashesSegmentsOnlyWhenTheirAddressesChange) {
    // Two segments of known bytes and a database naming them; a placeholder entry logs its digest on
    // every scan, which shows when hashing happens.
    InterpreterHarness probe;
    for (uint32_t a = 0; a < 0x100; a += 4) {
        probe.ram.word(0x10000 + a, 0x01010101u * a);
        probe.ram.word(0x20000 + a, 0xA5A50000u + a);
    }
    // The expected digests are taken from RAM as the harness stores it, so they hold whatever byte
    // order its words are written in.
    const uint8_t* base = probe.ram.view().base();
    // The database keeps pointers to the descriptors; static storage keeps them alive for as long
    // as it is used.
    static const GBIDescriptor ex2{"test F3DEX2", GBIType::F3DEX2, {0, 1, 0}};
    static const GBIDescriptor other{"test other", GBIType::F3DEX2, {}};
    GBIDatabase db;
    // Both segments name both descriptors but in opposite order. Going by the text entry's order,
    // the last common one is ex2, and its flag tells it apart from other.
    db.text = {{0x80, XXH3_64bits(base + 0x10000, 0x80), {&other, &ex2}}, {0x40, GBIManager::kPlaceholderHash, {}}};
    db.data = {{0x100, XXH3_64bits(base + 0x20000, 0x100), {&ex2, &other}}};
    Interpreter interpreter(db);
    interpreter.setState(&probe.state);
    platform::testing::LogCapture log;
    interpreter.setupMicrocode(0x10000, 0x20000, true);
    ASSERT_NE(interpreter.currentGBI, nullptr);
    EXPECT_EQ(interpreter.currentGBI->flags.specialMatrixRecalc, 1) << "the last common descriptor wins";
    // Repeats the call with equal addresses: the log must still hold just the placeholder's
    // message from the first scan.
    interpreter.setupMicrocode(0x10000, 0x20000, true);
    EXPECT_EQ(log.messages(platform::log::Channel::Render).size(), 1u) << "same addresses: no second scan";
    EXPECT_EQ(probe.state.rsp->clipRatios[0], 2) << "the task-start callback still ran";
    // Moving the text by 8 bytes forces a new scan, and the shifted bytes match no entry. The
    // earlier match must not stay in place, although the data address is the same.
    interpreter.setupMicrocode(0x10008, 0x20000, true);
    EXPECT_EQ(interpreter.currentGBI, nullptr);
    EXPECT_TRUE(log.contains("Unable to find a matching GBI in the current database."));
}

}  // namespace
}  // namespace Lumo
