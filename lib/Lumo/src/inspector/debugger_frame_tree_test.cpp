// The debugger's frame sections and its tree of pairs and projections, drawn in a headless ImGui
// context and read back as the text each frame drew.
#include <string>

#include <gtest/gtest.h>

#include "debugger_imgui_fixture.hpp"
#include "lumo/common/vi.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/inspector/debugger.hpp"

namespace Lumo {
namespace {

using debugger_testing::FrameBuilder;
using debugger_testing::HeadlessImGui;
using debugger_testing::NoTextures;

// Looks anywhere in the frame's text, so a match proves that something was drawn but not in which
// section.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One debugger with everything its draw calls take. imgui is declared first, so the context exists
// before the other members are built and outlives them; a new Tree therefore starts without node
// state from an earlier one.
struct Tree {
    HeadlessImGui imgui;
    Debugger debugger;
    FramebufferManager framebuffers;
    NoTextures textures;
    TextureReplacementPanel panel;
    DrawCallKey key;
    bool createMod = false;

    // The panel points at a sibling member, which holds because a Tree cannot be copied or moved:
    // the deleted copy of HeadlessImGui forbids it.
    Tree() { panel.textureCache = &textures; }

    // Opens the collapsing headers with these labels at the top of the test window.
    void open(std::initializer_list<const char*> headers) {
        // ImGui does not open collapsing headers by itself while logging, whatever depth frame()
        // is given, so their open state is stored by id in the window. It lasts for later frames
        // of the same Tree, so this must run before the frame that is read.
        imgui.frame([&] {
            for (const char* header : headers) ImGui::GetStateStorage()->SetInt(ImGui::GetID(header), 1);
        });
    }
    std::string sections(const VI& vi, Workload& workload) {
        return imgui.frame([&] { debugger.drawFrameSections(vi, workload, panel); }, 8);
    }
    std::string pairs(Workload& workload) {
        return imgui.frame(
            [&] {
                for (uint32_t i = 0; i < workload.fbPairCount; i++)
                    debugger.drawFramebufferPairNode(workload, i, framebuffers, panel, key, createMod);
            },
            8);
    }
};

TEST(DebuggerFrameTree, TheVIRegistersAreDecodedFieldByField) {
    VI vi;
    // The value is 0x13216: type 2 in the lowest bits, gamma dither at bit 2, divot at bit 4,
    // anti-aliasing mode 2 from bit 8, pixel advance 3 from bit 12 and dither filter at bit 16.
    // Bits 3 and 5 stay clear, so the two enables expected as 0 sit next to set bits.
    vi.status = 2 | 1 << 2 | 1 << 4 | 2 << 8 | 3 << 12 | 1 << 16;
    vi.origin = 1024;
    vi.width = 320;
    vi.v_intr = 2;
    vi.v_current = 100;
    vi.burst = 0x03E52239;
    vi.v_sync = 525;
    vi.h_sync = 0x00150C15;
    vi.leap = 0x0C150C10;
    // The start is in the upper half and the end in the lower: 0x6C = 108 and 0x2EC = 748 here,
    // 0x25 = 37 and 0x1FF = 511 in v_start.
    vi.h_start = 0x006C02EC;
    vi.v_start = 0x002501FF;
    // Split like burst: bits 0-7 are 0x04, the width 4, and bits 16-19 are 0xE, the width 14.
    vi.v_burst = 0x000E0204;
    // Both scale registers hold the divisor in the lower half and the offset in the upper. Here
    // 0x200 = 512 is in both, giving 1024 / 512 = 2 and 512 / 1024 = 0.5.
    vi.x_scale = 0x02000200;
    // A lower half of 0 makes the scale 1024 / 0, printed as inf; the offset is 0x100 = 256, and
    // 256 / 1024 = 0.25.
    vi.y_scale = 0x01000000;
    Tree t;
    Workload empty;
    t.open({"VI"});
    const std::string text = t.sections(vi, empty);
    const char* lines[] = {
        "Type: 16_BIT",
        "Gamma Dither Enable: 1",
        "Gamma Correction Enable: 0",
        "Divot Enable: 1",
        "V Bus Clock Enable: 0",
        "Anti-Aliasing Mode: RESAMP_ONLY",
        "Pixel Advance: 3",
        "Dither Filter: 1",
        "Origin: 1024 / 0x400",
        "Width: 320",
        "Intr: 2",
        "V Current Line: 100",
        "H Sync Width: 57",  // burst 0x03E52239: bits 0-7 0x39, 8-15 0x22, 16-19 0x5, 20-29 0x3E
        "Color Width: 34",
        "V Sync Width: 5",
        "Color Start: 62",
        "V Sync: 525",
        "H Sync: 3093",  // 0xC15
        "Leap: 21",      // 0x15
        "Leap A: 3093",
        "Leap B: 3088",
        "H Start: 108",  // 0x6C
        "H End: 748",    // 0x2EC
        "V Start: 37",
        "V End: 511",
        "H Sync Width: 4",  // v_burst 0x000E0204
        "V Sync Width: 14",
        "X Scale: 2.000000",   // 1024 / 512
        "X Offset: 0.500000",  // 512 / 1024
        "Y Scale: inf",        // no scale bits
        "Y Offset: 0.250000",
    };
    for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line;
}

TEST(DebuggerFrameTree, OnlyTheFramesNonEmptyListsGetAHeaderButVIAlways) {
    const char* headers[] = {"Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify"};
    Tree t;
    Workload empty;
    std::string text = t.sections(VI(), empty);
    EXPECT_TRUE(contains(text, "### VI ###"));
    for (const char* header : headers) EXPECT_FALSE(contains(text, header)) << header;

    FrameBuilder f;
    Warning warning;
    warning.message = "a warning";
    f.workload.warnings.push_back(warning);
    f.workload.s2dCommands.push_back({0, 0, 0, 0, 0xAB});
    DrawData& data = f.workload.drawData;
    data.rspFogs.push_back({2.0f, -1.0f});
    data.rspLights.push_back({{1, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 1}, 1, 2, 3});
    data.rspLookAts.push_back({{1, 0, 0}, {0, 1, 0}});
    // The words come in twos: an index shifted left by one with a flag in bit 0, then the raw
    // value. 5 << 1 | 1 = 11 with 7 is Z of #5, and 6 << 1 = 12 with 9 is XY of #6.
    data.modifyPosUints = {5 << 1 | 1, 7, 6 << 1, 9};
    t.open({"Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify"});
    // The command's node is drawn under a pushed index, so its id differs from that of the bare
    // label and open() cannot reach it. The same PushID(0) here yields the id to open.
    t.imgui.frame([] {
        ImGui::PushID(0);
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("Command #0"), 1);
        ImGui::PopID();
    });
    text = t.sections(VI(), f.workload);
    // With "### " in front, the row "Fog #0: ..." cannot pass for the "Fog" header.
    for (const char* header : headers) EXPECT_TRUE(contains(text, std::string("### ") + header)) << header;
    const char* lines[] = {
        "a warning",
        "### Command #0 ###",
        "Hash: 0x00000000000000ab",
        "Fog #0: Mul 2.000000 Offset -1.000000",
        "Light #0: DirPos 1.000000 0.000000 0.000000 COL 0.500000 0.500000 0.500000 COLC 0.000000 0.000000 1.000000 "
        "KC 1 KL 2 KQ 3",
        "LookAt #0: X 1.000000 0.000000 0.000000 Y 0.000000 1.000000 0.000000",
        "Modify Z #5: 7 (Raw value)",
        "Modify XY #6: 9 (Raw value)",
    };
    for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line;
}

TEST(DebuggerFrameTree, APairShowsItsImagesAndOnlyTheOperationListsItHas) {
    FrameBuilder f;
    FramebufferPair& pair = f.pair(0x1000, 3, 0x2000);
    pair.colorFmt = 1;
    pair.flushReason = 3;
    pair.displayListAddress = 0xA00;
    pair.displayListCounter = 12;
    pair.depthRead = 1;
    pair.drawColorArea = FixedPointRect(0, 4, 1280, 960);
    f.call();
    Tree t;
    t.debugger.openSelection = true;  // opens pair 0, closes its projections
    t.debugger.selectedProjection = 9;
    std::string text = t.pairs(f.workload);
    const char* lines[] = {
        "### Framebuffers #0 ###",
        "Display List Address: 0x00000A00",
        "Display List Counter: 12",
        "Flush Reason: The color image was changed.",
        "Address: 4096 / 0x1000",
        "Color format: Unknown (1)",
        "Pixel size: G_IM_SIZ_32b",
        "Width: 320",
        "Address: 8192 / 0x2000",
        "Read: 1",
        "Write: 0",
        "Draw Color Area: 0 4 1280 960",
    };
    for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line;
    EXPECT_FALSE(contains(text, "Framebuffer Operations"));

    FramebufferTile tile;
    tile.address = 0x3000;
    tile.siz = 2;
    tile.fmt = 3;
    tile.right = 32;
    tile.bottom = 16;
    const int32_t shift[2] = {1, 2};
    const uint32_t mask[2] = {0xFF, 0x7F};
    // Three kinds of operation and a default one, which reads "Unknown". In the reinterpretation
    // 5, 2, 0 describe the source tile and 6, 1, 2 the destination: tile 6, size 1 = G_IM_SIZ_8b,
    // format 2 = G_IM_FMT_CI. The list of end operations stays empty, so its header must be
    // missing.
    pair.startOperations = {
        FramebufferOperation::makeWriteChanges(0x123400, 77), FramebufferOperation::makeCreateTileCopy(5, tile),
        FramebufferOperation::makeReinterpretTile(5, 2, 0, 6, 1, 2, 2, 1, shift, mask, 0xDEADBEEF, 0),
        FramebufferOperation()};
    pair.flushReason = 9;
    text = t.pairs(f.workload);
    EXPECT_TRUE(contains(text, "Framebuffer Operations(Start)"));
    EXPECT_FALSE(contains(text, "Framebuffer Operations(End)"));
    const char* operations[] = {
        "Flush Reason: No valid reason provided.",
        "Operation #0",
        "WriteChanges",
        "Address: 0x00123400",
        "Tile ID: 77",
        "Operation #1",
        "CreateTileCopy",
        "Address (Tile): 0x00003000",
        "Right: 32",
        "Bottom: 16",
        "Pixel Size: G_IM_SIZ_16b",
        "Pixel Format: G_IM_FMT_IA",
        "Operation #2",
        "ReinterpretTile",
        "Source Tile ID: 5",
        "Destination Tile ID: 6",
        "Destination Pixel Size: G_IM_SIZ_8b",
        "Destination Pixel Format: G_IM_FMT_CI",
        "UL Scale S: 2",
        "Texel Shift: 1 2",
        "Texel Mask: 0xFF 0x7F",
        "TLUT Hash: 0x00000000deadbeef",
        "Operation #3",
        "Unknown",
    };
    for (const char* line : operations) EXPECT_TRUE(contains(text, line)) << line;
}

TEST(DebuggerFrameTree, TheSelectionOpensItsPairAndProjectionAndClosesTheOthers) {
    FrameBuilder f;
    for (uint32_t i = 0; i < 2; i++) {
        f.pair(0x100000 + i * 0x40000).displayListAddress = 0xA00 + i * 0x100;
        for (uint32_t j = 0; j < 2; j++) {
            f.projection(ProjectionType::Rectangle);
            DrawCall draw;
            // The first two scissor numbers are the pair and projection index, so "Scissor: 1 0"
            // can only come from projection 0 of pair 1.
            draw.scissor = FixedPointRect(int32_t(i), int32_t(j), 100, 100);
            f.call(draw);
        }
    }
    Tree t;
    t.debugger.openSelection = true;
    t.debugger.selectedFramebufferPair = 1;
    t.debugger.selectedProjection = 1;
    const std::string text = t.pairs(f.workload);
    EXPECT_TRUE(contains(text, "Display List Address: 0x00000B00"));
    EXPECT_FALSE(contains(text, "Display List Address: 0x00000A00"));
    EXPECT_TRUE(contains(text, "Scissor: 1 1 100 100"));
    EXPECT_FALSE(contains(text, "Scissor: 1 0 100 100"));

    // Without the one-frame request the nodes keep what they were.
    t.debugger.openSelection = false;
    EXPECT_EQ(t.pairs(f.workload), text);
}

TEST(DebuggerFrameTree, ARectangleProjectionShowsOnlyItsScissorAndAViewportOneItsViewportAndMatrices) {
    FrameBuilder f;
    DrawData& data = f.workload.drawData;
    // x0 = (0.25 - 1 × 0.375) × 4 = -0.5 and x1 = (0.25 + 0.375) × 4 = 2.5 round away from zero to -1
    // and 3; y0 = 0.625 × 4 = 2.5 and y1 = (0.625 - 1) × 4 = -1.5 to 3 and -2.
    RSPViewport viewport;
    viewport.scale[0] = 0.375f;
    viewport.translate[0] = 0.25f;
    viewport.translate[1] = 0.625f;
    // Entry 0 of the viewports, clip ratios, groups and projection matrices differs from entry 1,
    // so a lookup that ignored the projection's transforms index would print other numbers.
    data.rspViewports = {RSPViewport(), viewport};
    data.viewportClipRatios = {{0, 0, 0, 0}, {1, 0, -1, 1}};
    data.viewProjTransformGroupIndices = {0, 1};
    data.transformGroups.resize(2);
    data.transformGroups[1].id = 0x42;
    data.transformGroups[1].edit = 1;
    data.viewTransforms = {float4x4::identity(), float4x4::identity()};
    data.projTransforms = {float4x4::identity(), float4x4()};
    data.viewProjTransforms = {float4x4::identity(), float4x4::identity()};
    // The identity matrices have no -1, so the row ending in -1.000000 can come only from this
    // matrix.
    data.projTransforms[1].m[2][3] = -1.0f;
    f.pair();
    DrawCall draw;
    draw.scissor = FixedPointRect(4, 8, 12, 16);
    // The rectangle gets the same transforms index as the perspective projection, so a viewport
    // and matrices exist for it too and are left out because of its type.
    f.projection(ProjectionType::Rectangle, 1);
    f.call(draw);
    f.projection(ProjectionType::Perspective, 1);
    f.call(draw);

    Tree t;
    t.debugger.openSelection = true;
    std::string text = t.imgui.frame(
        [&] { t.debugger.drawProjectionNode(f.workload, 0, 0, false, t.framebuffers, t.panel, t.key, t.createMod); });
    EXPECT_TRUE(contains(text, "### Rectangle #0 ###"));
    EXPECT_TRUE(contains(text, "Scissor: 4 8 12 16"));
    EXPECT_TRUE(contains(text, "Call #0"));
    EXPECT_FALSE(contains(text, "Viewport"));
    EXPECT_FALSE(contains(text, "Matrix group:"));

    t.debugger.selectedProjection = 1;
    text = t.imgui.frame(
        [&] { t.debugger.drawProjectionNode(f.workload, 0, 1, false, t.framebuffers, t.panel, t.key, t.createMod); });
    // The clip ratios give y0 = 3 and y1 = -2, yet the rect is expected as -1 -2 3 3, with the
    // smaller y first.
    const char* lines[] = {
        "### Perspective #1 ###",
        "Scissor: 4 8 12 16",
        "Viewport Scale: 0.375000 1.000000 1.000000",
        "Viewport Translate: 0.250000 0.625000 0.000000",
        "Viewport Clip Ratios: 1 0 -1 1",
        "Viewport Rect: -1 -2 3 3",
        "Matrix group:",
        "0x00000042 (POS 2 ROT 2 SCA 2 SKEW 2 PERSP 2 VERT 0 TC 0 TILE 2 LOOKAT 2 ORDER 1 ASPECT 0 EDIT 1)",
        "View (estimate):",
        "1.000000 0.000000 0.000000 0.000000",
        "Projection (estimate):",
        "0.000000 0.000000 0.000000 -1.000000",
        "Merged projection (RSP):",
        "Call #0",
    };
    for (const char* line : lines) EXPECT_TRUE(contains(text, line)) << line;
}

TEST(DebuggerFrameTree, HoveringAPairHeaderHighlightsEveryCallOfThePairOpenOrClosed) {
    FrameBuilder f;
    f.pair(0x100000);
    f.projection(ProjectionType::Rectangle);
    f.call();
    f.projection(ProjectionType::Rectangle);
    f.call();
    f.call();
    f.pair(0x140000);
    f.projection(ProjectionType::Rectangle);
    f.call();
    for (const bool open : {true, false}) {
        Tree t;
        // Pair 0 open with projection 0 open and projection 1 closed; or every node closed.
        t.debugger.openSelection = true;
        t.debugger.selectedFramebufferPair = open ? 0 : 5;
        ImVec2 header;
        // This frame only measures where the first row starts. The header of pair 0 is that row,
        // so nodes opening below do not move it and the mouse stays on it in both passes.
        t.imgui.frame([&] { header = ImGui::GetCursorScreenPos(); });
        t.imgui.io().MousePos = ImVec2(header.x + 8.0f, header.y + 4.0f);
        t.pairs(f.workload);
        t.pairs(f.workload);
        EXPECT_EQ(f.callAt(0, 0, 0).highlightColor, Debugger::kHighlightColor) << open;
        EXPECT_EQ(f.callAt(0, 1, 0).highlightColor, Debugger::kHighlightColor) << open;
        EXPECT_EQ(f.callAt(0, 1, 1).highlightColor, Debugger::kHighlightColor) << open;
        EXPECT_EQ(f.callAt(1, 0, 0).highlightColor, 0u) << open;
        // The workload outlives the pass: without this reset the closed case would pass on the
        // colours left by the open one.
        for (uint32_t j = 0; j < 2; j++)
            for (DrawCall& call : f.workload.fbPairs[0].projections[j].drawCalls) call.highlightColor = 0;
    }
}

TEST(DebuggerFrameTree, NamesOutsideTheTablesAreUnknownWithTheirValue) {
    struct Case {
        uint32_t value;
        const char* format;
        const char* size;
        const char* addressing;
    };
    // The same value goes to all three tables, which end at different places: 4 still names a
    // format but no size or addressing mode. Format 1 is a gap inside its table. For addressing, 1
    // and 2 act as flags, so 3 prints both names.
    const Case cases[] = {
        {0, "G_IM_FMT_RGBA", "G_IM_SIZ_4b", "G_TX_WRAP"},
        {1, "Unknown (1)", "G_IM_SIZ_8b", "G_TX_MIRROR"},
        {2, "G_IM_FMT_CI", "G_IM_SIZ_16b", "G_TX_CLAMP"},
        {3, "G_IM_FMT_IA", "G_IM_SIZ_32b", "G_TX_MIRROR | G_TX_CLAMP"},
        {4, "G_IM_FMT_I", "Unknown (4)", "Unknown (4)"},
        {200, "Unknown (200)", "Unknown (200)", "Unknown (200)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorFormatName(c.value), c.format) << c.value;
        EXPECT_EQ(pixelSizeName(c.value), c.size) << c.value;
        EXPECT_EQ(textureAddressingName(c.value), c.addressing) << c.value;
    }
}

TEST(DebuggerFrameTree, HoveringTheS2DHeadersHighlightsTheCallsOfEveryCommandOrOfOne) {
    FrameBuilder f;
    f.pair();
    f.projection(ProjectionType::Rectangle);
    for (int k = 0; k < 4; k++) f.call();
    // Calls 1 and 2; then call 3 and, past the projection's end, nothing more.
    f.workload.s2dCommands = {{0, 0, 1, 2, 0xA}, {0, 0, 3, 5, 0xB}, {0, 7, 0, 1, 0xC}};
    struct Case {
        const char* name;
        int row;  // under the "VI" header: 1 "S2D Commands", 2 "Command #0", 3 "Command #1"
        uint32_t highlighted[4];
    };
    const Case cases[] = {
        {"the section", 1, {0, 1, 1, 1}},
        {"the first command", 2, {0, 1, 1, 0}},
        {"the second command", 3, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Tree t;
        // The commands themselves stay closed, so each takes a single row and their positions can
        // be counted.
        t.open({"S2D Commands"});
        ImVec2 row;
        // Finds the row by drawing the headers above it: for row 3 these are "VI", "S2D Commands"
        // and "Command #0", after which the cursor is where "Command #1" will be drawn.
        t.imgui.frame([&] {
            ImGui::CollapsingHeader("VI");
            for (int r = 1; r < c.row; r++) ImGui::CollapsingHeader(r == 1 ? "S2D Commands" : "Command #0");
            row = ImGui::GetCursorScreenPos();
        });
        // All cases share one workload, so the marks of the previous case are cleared before this
        // one hovers.
        for (int k = 0; k < 4; k++) f.callAt(0, 0, k).highlightColor = 0;
        t.imgui.io().MousePos = ImVec2(row.x + 40.0f, row.y + 4.0f);
        t.sections(VI(), f.workload);
        t.sections(VI(), f.workload);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(f.callAt(0, 0, k).highlightColor, c.highlighted[k] != 0 ? Debugger::kHighlightColor : 0u)
                << c.name << " " << k;
    }
}

}  // namespace
}  // namespace Lumo
