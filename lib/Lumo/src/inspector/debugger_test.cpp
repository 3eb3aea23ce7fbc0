/*
 * Checks the inspector's Debugger in two ways: through its whole panel, drawn in headless ImGui
 * frames, and through direct calls to colorDrawCalls and drawWarnings, which show results without
 * the panel around them. FrameBuilder assembles a small workload of framebuffer pairs, projections
 * and draw calls, and the Debugger under test reads it and writes highlight colours back into its
 * calls. Panel holds the state one debugger needs from frame to frame, so input set before a draw
 * takes effect in that draw or a later one. Many tests first plant odd values such as 7, 9 or
 * 0x11111111, so that a field left alone can be told from one that was reset.
 */
#include "lumo/inspector/debugger.hpp"

#include <string>

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include "debugger_imgui_fixture.hpp"
#include "lumo/common/vi.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/framebuffers/color_conversions.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"

namespace Lumo {
namespace {

using debugger_testing::FrameBuilder;
using debugger_testing::HeadlessImGui;
using debugger_testing::NoTextures;

// The debugger panel in a headless ImGui frame.
struct Panel {
    // Declared first, so it is constructed before the debugger and the other members and destroyed
    // after them.
    HeadlessImGui imgui;
    Debugger debugger;
    VI vi;
    FramebufferManager framebuffers;
    NoTextures textures;
    DrawCallKey key;
    // Handed to Debugger::draw, which is expected to clear it; it starts true so that the clearing
    // can be seen.
    bool createMod = true;

    std::string draw(Workload& workload) {
        // The frame's text comes back as one string, with a button shown as "[ label ]", and that
        // is what the tests search with contains.
        return imgui.frame([&] { debugger.draw(vi, workload, framebuffers, textures, key, createMod); });
    }
    // The id of a widget of the panel's top level (inside its child region).
    ImGuiID id(const char* label) {
        ImGuiID result = 0;
        imgui.frame([&] {
            // ImGui hashes a label together with the ids of the windows around it, so the child
            // must be opened under the panel's own name. With another name, or without the child,
            // GetID would return an id that matches no widget of the panel.
            ImGui::BeginChild("##debugger", ImVec2(0.0f, 0.0f), false, 0);
            result = ImGui::GetID(label);
            ImGui::EndChild();
        });
        return result;
    }
    // Where the panel puts the "View Depth Buffer" checkbox: after the first line and the slider.
    ImVec2 depthBufferCheckbox() {
        ImVec2 at;
        // Lays out the same leading items as the panel and reads the cursor where the next item
        // would go. The button, the slider label and the SameLine have to stay in step with the
        // panel: a longer label or an extra row there moves the checkbox, and the click would then
        // miss it.
        imgui.frame([&] {
            ImGui::BeginChild("##debugger", ImVec2(0.0f, 0.0f), false, 0);
            ImGui::Button("Pause (F4)");
            int value = -1;
            ImGui::SliderInt("View Framebuffer", &value, -1, 0, "%d");
            ImGui::SameLine();
            at = ImGui::GetCursorScreenPos();
            ImGui::EndChild();
        });
        return at;
    }
    // A left click a few pixels into the item at `at`: pressed in one frame, released in the next.
    void click(Workload& workload, ImVec2 at) {
        // Takes three draws. The first only moves the mouse, because ImGui works out the hovered
        // window from the frame before; the second sees the button go down over the item; the
        // third sees the release, which is when a checkbox or button reacts.
        imgui.io().MousePos = ImVec2(at.x + 4.0f, at.y + 4.0f);
        draw(workload);
        imgui.io().MouseDown[0] = true;
        draw(workload);
        imgui.io().MouseDown[0] = false;
        draw(workload);
    }
    void press(Workload& workload, const char* label) {
        // The lookup runs a frame of its own, so it has to come before the activation; otherwise
        // that frame, which does not hold the widget, would come between activating it and drawing
        // the panel.
        const ImGuiID widget = id(label);
        imgui.activate(widget);
        draw(workload);
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A projection matrix whose planes and field of view are known: near 2, far 10, fovY 2 atan(0.5).
float4x4 knownProjection() {
    // With near n = 2 and far f = 10, the depth terms are -(f + n) / (f - n) = -12 / 8 = -1.5 and
    // -2fn / (f - n) = -40 / 8 = -5. The vertical scale is 1 / tan(fovY / 2) = 1 / 0.5 = 2.
    float4x4 m;
    m.m[1][1] = 2.0f;
    m.m[2][2] = -1.5f;
    m.m[2][3] = -1.0f;
    m.m[3][2] = -5.0f;
    return m;
}

// An empty workload is the edge case for each part of the panel: the counters, the view sliders,
// the checkbox that depends on a viewed pair, and the camera that wants a projection to start
// from.
TEST(Debugger, AFrameWithoutPairsShowsZerosViewsAllPairsAndLeavesTheFreeCameraMatricesAlone) {
    Panel p;
    Workload empty;
    // There is no pair 2, nor any other pair, so the draw has to fall back to -1, which stands for
    // all pairs.
    p.debugger.viewFramebuffer = 2;
    const std::string text = p.draw(empty);
    EXPECT_EQ(p.debugger.viewFramebuffer, -1);
    for (const char* line : {"Draw calls: 0", "Triangles: 0", "Framebuffer Pairs: 0", "RDRAM Synchronizations: 0"})
        EXPECT_TRUE(contains(text, line)) << line;

    // The draw above left the view at -1, so this click lands on a disabled checkbox and must
    // change nothing.
    p.click(empty, p.depthBufferCheckbox());
    EXPECT_FALSE(p.debugger.viewDepthBuffer) << "disabled while every pair is drawn";
    FrameBuilder f;
    f.pair();
    f.call();
    // The second workload has one pair, so index 0 is valid and survives the clamping; the same
    // click now takes effect.
    p.debugger.viewFramebuffer = 0;
    p.draw(f.workload);
    p.click(f.workload, p.depthBufferCheckbox());
    EXPECT_TRUE(p.debugger.viewDepthBuffer) << "enabled while one pair is viewed";

    // With no projection to copy, the camera is still switched on, but both matrices must equal
    // default-constructed ones.
    p.press(empty, "Free Camera Enabled");
    EXPECT_TRUE(p.debugger.freeCamera.enabled);
    EXPECT_EQ(p.debugger.freeCamera.inverseViewMatrix, float4x4());
    EXPECT_EQ(p.debugger.freeCamera.projectionMatrix, float4x4());
}

// The two sliders have different upper ends. The pair index stops at the last pair, 1 of 2, while
// the draw-call value may equal the count, 3 of 3.
TEST(Debugger, TheViewSlidersAreClampedToTheFrameWhoseDrawCallCountItselfIsAValue) {
    FrameBuilder f;
    for (int pair = 0; pair < 2; pair++) {
        f.pair(0x100000 + pair * 0x40000);
        f.projection(ProjectionType::Perspective);
        // Pair 0 gets one call of 2 triangles and pair 1 gets calls of 2 and 5, which makes 3
        // calls in the frame.
        f.call().triangleCount = 2;
        if (pair == 1) f.call().triangleCount = 5;
    }
    struct Case {
        const char* name;
        int32_t framebuffer, drawCall;
        int32_t expectedFramebuffer, expectedDrawCall;
    };
    const Case cases[] = {
        {"all", -1, -1, -1, -1},
        {"past the last pair and call", 5, 7, 1, 3},
        {"the draw-call count itself", 0, 3, 0, 3},
        {"the last of each", 1, 2, 1, 2},
    };
    for (const Case& c : cases) {
        // A new panel for each case keeps clamped values from leaking into the next one. The
        // printed totals are the same in each case, since they describe the whole frame and not
        // the viewed part.
        Panel p;
        p.debugger.viewFramebuffer = c.framebuffer;
        p.debugger.viewDrawCall = c.drawCall;
        const std::string text = p.draw(f.workload);
        EXPECT_EQ(p.debugger.viewFramebuffer, c.expectedFramebuffer) << c.name;
        EXPECT_EQ(p.debugger.viewDrawCall, c.expectedDrawCall) << c.name;
        EXPECT_TRUE(contains(text, "Draw calls: 3")) << c.name;
        EXPECT_TRUE(contains(text, "Triangles: 9")) << c.name;  // 2 + 2 + 5
        EXPECT_TRUE(contains(text, "Framebuffer Pairs: 2")) << c.name;
    }
}

// The count is that of the flagged pairs together with the last pair, flagged or not. Flags {1, 0,
// 0} give 2, the first and the last, while {0, 0, 1} give 1, because the last pair is not counted
// twice.
TEST(Debugger, RdramSynchronizationsCountTheFlaggedPairsAndAlwaysTheLastOne) {
    struct Case {
        const char* name;
        uint8_t flags[3];
        uint32_t expected;
    };
    const Case cases[] = {
        {"none flagged", {0, 0, 0}, 1},
        {"the first flagged", {1, 0, 0}, 2},
        {"the last flagged counts once", {0, 0, 1}, 1},
        {"all flagged", {1, 1, 1}, 3},
    };
    for (const Case& c : cases) {
        FrameBuilder f;
        for (int i = 0; i < 3; i++) {
            f.pair(0x100000 + i * 0x40000).syncRequired = c.flags[i];
            f.call();
        }
        // colorDrawCalls also returns the frame's statistics, so no ImGui frame is needed here.
        Debugger debugger;
        EXPECT_EQ(debugger.colorDrawCalls(f.workload).rdramSynchronizations, c.expected) << c.name;
    }
}

// The four addresses differ, so a result names both the pair and the kind of image it came from.
TEST(Debugger, TheViewedImageIsTheViewedPairsColourOrDepthImage) {
    FrameBuilder f;
    f.pair(0x100000, 2, 0x200000);
    f.call();
    f.pair(0x300000, 2, 0x400000);
    f.call();
    Debugger debugger;
    debugger.viewFramebuffer = 1;
    debugger.colorDrawCalls(f.workload);
    EXPECT_EQ(debugger.viewedImageAddress, 0x300000u);
    debugger.viewDepthBuffer = true;
    debugger.colorDrawCalls(f.workload);
    EXPECT_EQ(debugger.viewedImageAddress, 0x400000u);
    debugger.viewFramebuffer = -1;
    // A value that is none of the addresses shows that the field is left as it was when all pairs
    // are viewed, not cleared.
    debugger.viewedImageAddress = 7;
    debugger.colorDrawCalls(f.workload);
    EXPECT_EQ(debugger.viewedImageAddress, 7u) << "no pair is viewed";
}

// The generator the colours are seeded into, written out again.
float lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low 24 bits divided by 2^24 give a value from 0 up to, but not including, 1; a float
    // holds 24 significant bits, so nothing is rounded.
    return float(state & 0xFFFFFF) / 16777216.0f;
}

// Each case colours a single call and compares its highlight. The native-sampler view is tried
// first and the transform-group view second; with neither in effect the highlight becomes 0.
TEST(Debugger, ViewColoursFollowNativeSamplersOrTransformGroups) {
    constexpr uint32_t kId = 0x12345678;
    uint32_t seed = kId;
    // Declarators are evaluated from left to right, so r1 is the first number drawn and r2 the
    // second; the expected colours depend on that order.
    const float r1 = lcg(seed), r2 = lcg(seed);
    // A group with an id is led by red, scaled into 0.25 to 1 from the second number, with green
    // below 0.25 from the first. The group without an id is led by blue from the first number,
    // with green from the second.
    const uint32_t groupColour = float4ToRgba8({0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f});
    seed = 3;  // the matrix index seeds the colour of the group without an id
    const float n1 = lcg(seed), n2 = lcg(seed);
    const uint32_t noIdColour = float4ToRgba8({0.0f, 0.25f * n2, 0.25f + 0.75f * n1, 0.5f});

    struct Case {
        const char* name;
        bool nativeSamplers, transformGroups;
        ProjectionType type;
        std::vector<uint32_t> tileFlags;
        uint32_t groupId;
        uint32_t expected;
    };
    // A tile counts as native for any non-zero flag: {1, 4} is "every tile native" and {0, 2} is
    // "some". The projection type makes no difference to the native-sampler view, but in the
    // transform-group view a rectangle gets 0 even though its group has an id.
    const Case cases[] = {
        {"no tiles", true, false, ProjectionType::Perspective, {}, 0, 0x4040407F},
        {"every tile native", true, false, ProjectionType::Rectangle, {1, 4}, 0, 0x40BF407F},
        {"no tile native", true, false, ProjectionType::Perspective, {0, 0}, 0, 0xBF40407F},
        {"some tiles native", true, false, ProjectionType::Perspective, {0, 2}, 0, 0x4040BF7F},
        {"native samplers win", true, true, ProjectionType::Perspective, {0, 0}, kId, 0xBF40407F},
        {"group id 0", false, true, ProjectionType::Perspective, {}, 0, 0x4040407F},
        {"group with an id", false, true, ProjectionType::Orthographic, {}, kId, groupColour},
        {"group without an id", false, true, ProjectionType::Perspective, {}, MatrixGroup::kNoId, noIdColour},
        {"rectangles have no transform group", false, true, ProjectionType::Rectangle, {}, kId, 0},
        {"no view", false, false, ProjectionType::Perspective, {1}, kId, 0},
    };
    for (const Case& c : cases) {
        FrameBuilder f;
        DrawData& data = f.workload.drawData;
        data.rdpTiles.resize(2 + c.tileFlags.size());  // two tiles of another call first
        for (size_t t = 0; t < c.tileFlags.size(); t++) data.rdpTiles[2 + t].nativeSampler = c.tileFlags[t];
        // Matrix 3 in transform-group slot 1.
        data.worldTransformGroupIndices = {0, 0, 0, 1};
        // The call's lowest matrix is 3, entry 3 of the index list is 1, and so group 1 decides
        // the colour. Reading the list at the wrong place would lead to slot 0, whose group keeps
        // its defaults.
        data.transformGroups.resize(2);
        data.transformGroups[1].id = c.groupId;
        f.pair();
        f.projection(c.type);
        DrawCall draw;
        draw.tileIndex = 2;
        draw.tileCount = uint32_t(c.tileFlags.size());
        draw.minWorldMatrix = 3;
        // A non-zero start shows that the highlight is overwritten in each case, including those
        // that expect 0.
        draw.highlightColor = 0x11111111;
        f.call(draw);
        Debugger debugger;
        // The hovered call is exempt from colouring, as a later test checks. This frame has only
        // call 0, so 5 matches none and the call is coloured.
        debugger.hoveredCall = 5;  // no call hovered in the popup
        debugger.viewNativeSamplers = c.nativeSamplers;
        debugger.viewTransformGroups = c.transformGroups;
        debugger.colorDrawCalls(f.workload);
        EXPECT_EQ(f.callAt(0, 0, 0).highlightColor, c.expected) << c.name;
    }
}

// Matrices 1 and 2 lead to different slots that carry the same id, 77. Equal colours therefore
// show that the id seeds the generator, not the matrix or slot index.
TEST(Debugger, GroupsWithOneIdShareAColourOnEveryFrame) {
    FrameBuilder f;
    DrawData& data = f.workload.drawData;
    data.worldTransformGroupIndices = {0, 1, 2};
    data.transformGroups.resize(3);
    data.transformGroups[1].id = 77;
    data.transformGroups[2].id = 77;
    f.pair();
    f.projection(ProjectionType::Perspective);
    DrawCall draw;
    draw.minWorldMatrix = 1;
    f.call(draw);
    draw.minWorldMatrix = 2;
    f.call(draw);
    Debugger debugger;
    debugger.hoveredCall = 9;
    debugger.viewTransformGroups = true;
    debugger.colorDrawCalls(f.workload);
    const uint32_t first = f.callAt(0, 0, 0).highlightColor;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(f.callAt(0, 0, 1).highlightColor, first);
    // Colouring the same workload again must give the same value, so the seed may not carry over
    // from one frame to the next.
    debugger.colorDrawCalls(f.workload);
    EXPECT_EQ(f.callAt(0, 0, 0).highlightColor, first);
}

// With both views on, call 1 is the hovered one and must keep the popup's highlight, while call 0
// gets the colour that the "no tiles" case above expects, since native samplers win.
TEST(Debugger, TheCallHoveredInThePopupKeepsItsHighlightUnderBothViews) {
    FrameBuilder f;
    f.workload.drawData.worldTransformGroupIndices = {0};
    f.workload.drawData.transformGroups.resize(1);
    f.pair();
    f.projection(ProjectionType::Perspective);
    f.call();
    f.call().highlightColor = Debugger::kHighlightColor;
    Debugger debugger;
    debugger.hoveredCall = 1;
    debugger.viewNativeSamplers = true;
    debugger.viewTransformGroups = true;
    debugger.colorDrawCalls(f.workload);
    EXPECT_EQ(f.callAt(0, 0, 1).highlightColor, Debugger::kHighlightColor);
    EXPECT_EQ(f.callAt(0, 0, 0).highlightColor, 0x4040407Fu);
}

// The button label names the action it will take, so it changes with the state, and the widget has
// to be looked up under its current label.
TEST(Debugger, ThePauseButtonAndF4ToggleThePauseAndF4RepeatsWhileHeld) {
    Panel p;
    Workload empty;
    EXPECT_TRUE(contains(p.draw(empty), "[ Pause (F4) ]"));
    p.press(empty, "Pause (F4)");
    EXPECT_TRUE(p.debugger.paused);
    EXPECT_TRUE(contains(p.draw(empty), "[ Resume (F4) ]"));

    // Pressed in the same frame as the button, F4 does not toggle it back.
    p.imgui.activate(p.id("Resume (F4)"));
    // Two toggles in one frame would cancel out and leave the debugger paused; the expected result
    // is a single change.
    p.imgui.io().KeysDown[SDL_SCANCODE_F4] = true;
    p.draw(empty);
    EXPECT_FALSE(p.debugger.paused);
    p.imgui.io().KeysDown[SDL_SCANCODE_F4] = false;
    // Draws one frame with the key up, so that the next press counts as a new one and its held
    // time starts from zero.
    p.draw(empty);

    // Held for 64 frames of 1/64 s with a delay of 1/4 + 1/128 s and a rate of 1/8 s: pressed in frame
    // 0, repeated in frame 17 (the first past the delay) and every eighth frame after, up to frame 57.
    p.imgui.io().KeyRepeatDelay = 0.25f + 1.0f / 128.0f;
    p.imgui.io().KeyRepeatRate = 0.125f;
    p.imgui.io().KeysDown[SDL_SCANCODE_F4] = true;
    int toggles = 0;
    for (int frame = 0; frame < 64; frame++) {
        const bool before = p.debugger.paused;
        p.draw(empty);
        toggles += p.debugger.paused != before ? 1 : 0;
    }
    // One press and repeats in frames 17, 25, 33, 41, 49 and 57 make 7 toggles. The debugger was
    // running before the loop, so an odd number leaves it paused.
    EXPECT_EQ(toggles, 7);
    EXPECT_TRUE(p.debugger.paused);
}

// Both flags last for one draw: they can be read during the frame, and are false once it has
// ended.
TEST(Debugger, DrawingClearsTheCreateFlagAndEndsTheOneFrameSelection) {
    Panel p;
    Workload empty;
    p.debugger.openSelection = true;
    p.draw(empty);
    EXPECT_FALSE(p.createMod);
    EXPECT_FALSE(p.debugger.openSelection);
}

// The pairs are searched from the last one back, and the projections within a pair from the first
// one on. Pair 2 has only a rectangle, and the first projection of pair 1 is orthographic, so the
// choice is transforms 2, not the later perspective projection with transforms 0.
TEST(Debugger, EnablingTheFreeCameraTakesTheLastPairsFirstPerspectiveProjection) {
    FrameBuilder f;
    DrawData& data = f.workload.drawData;
    data.viewTransforms.resize(4);
    data.projTransforms.resize(4);
    for (uint32_t t = 0; t < 4; t++) {
        data.viewTransforms[t] = float4x4::identity();
        data.viewTransforms[t].m[3][0] = float(t);  // a translation that names the transforms
        data.projTransforms[t] = knownProjection();
    }
    f.pair(0x100000);
    f.projection(ProjectionType::Perspective, 1);
    f.call();
    f.pair(0x140000);
    f.projection(ProjectionType::Orthographic, 0);
    f.call();
    f.projection(ProjectionType::Perspective, 2);
    f.call();
    f.projection(ProjectionType::Perspective, 0);
    f.call();
    f.pair(0x180000);  // no perspective projection: skipped
    f.projection(ProjectionType::Rectangle, 3);
    f.call();

    Panel p;
    p.draw(f.workload);
    p.press(f.workload, "Free Camera Enabled");
    EXPECT_TRUE(p.debugger.freeCamera.enabled);
    EXPECT_EQ(p.debugger.freeCamera.viewMatrix, data.viewTransforms[2]);
    // The view is the identity with a translation of 2 in its last row, so its inverse holds -2
    // there.
    EXPECT_EQ(p.debugger.freeCamera.inverseViewMatrix.m[3][0], -2.0f);
    EXPECT_EQ(p.debugger.freeCamera.projectionMatrix, knownProjection());

    // Switched off and kept off, the camera is not taken again.
    p.debugger.freeCamera.viewMatrix = float4x4::identity();
    // The second press switches the camera off. The identity set before it serves as a marker:
    // taking the game's camera again would bring the translation of 2 back.
    p.press(f.workload, "Free Camera Enabled");
    p.draw(f.workload);
    EXPECT_FALSE(p.debugger.freeCamera.enabled);
    EXPECT_EQ(p.debugger.freeCamera.viewMatrix, float4x4::identity());
}

// A warning's kind decides how its indices are read: as a load operation, as a texture tile, or as
// a pair, projection and call. For the first two, the test expects the debugger to find the call
// whose range holds the index.
TEST(Debugger, AWarningSelectsWhatItNames) {
    // Pair 0: calls with loads [0, 4) and [4, 8) and tiles [0, 2) and [2, 3); pair 1: one call with
    // loads [5, 6) and tiles [2, 3).
    FrameBuilder f;
    f.pair(0x100000);
    f.projection(ProjectionType::Perspective);
    DrawCall draw;
    draw.loadIndex = 0;
    draw.loadCount = 4;
    draw.tileIndex = 0;
    draw.tileCount = 2;
    f.call(draw);
    // The load count of 4 carries over from the first call, which gives this one loads 4 to 7.
    draw.loadIndex = 4;
    draw.tileIndex = 2;
    draw.tileCount = 1;
    f.call(draw);
    f.pair(0x140000);
    f.projection(ProjectionType::Rectangle);
    // The first rectangle projection stays empty, so that the call sits in projection 1 and a
    // correct result differs from the default index 0.
    f.projection(ProjectionType::Rectangle);
    draw.loadIndex = 5;
    draw.loadCount = 1;
    f.call(draw);

    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t indices[3];
        bool opens;
        uint32_t pair, projection, call;
        int32_t load, tile;
    };
    // Load 5 is held by call 1 of pair 0 and by the call of pair 1, and the later one wins. A load
    // or tile warning leaves the other selection at 9, a draw-call warning sets both to -1, and an
    // unhandled kind changes nothing.
    const Case cases[] = {
        {"a load operation: the last call that holds it", 0, {5, 0, 0}, true, 1, 1, 0, 5, 9},
        {"a load operation held once", 0, {1, 0, 0}, true, 0, 0, 0, 1, 9},
        {"a texture tile", 1, {1, 0, 0}, true, 0, 0, 0, 9, 1},
        {"a draw call", 2, {1, 1, 0}, true, 1, 1, 0, -1, -1},
        {"another kind", 7, {1, 1, 0}, false, 3, 3, 3, 9, 9},
    };
    for (const Case& c : cases) {
        Warning warning;
        warning.type = c.kind;
        warning.message = c.name;
        for (int i = 0; i < 3; i++) warning.indices[i] = c.indices[i];
        // The warning under test is second in the list, so its index, 1, is part of the widget id
        // used below.
        f.workload.warnings = {Warning(), warning};
        f.workload.warnings[0].message = "first";

        HeadlessImGui imgui;
        Debugger debugger;
        // None of the handled cases expects 3 or 9, so those values in a result mean that the
        // field was not written.
        debugger.selectedFramebufferPair = debugger.selectedProjection = debugger.selectedCall = 3;
        debugger.selectedLoadOperation = debugger.selectedTextureTile = 9;
        // ImGui keeps whether a tree node is open as an integer under the node's id in the
        // window's storage. Setting it to 1 opens the list beforehand, so that its entries are
        // submitted and can be activated.
        imgui.frame([&] { ImGui::GetStateStorage()->SetInt(ImGui::GetID("Warnings"), 1); });
        imgui.activate(imgui.idInWindow(c.name, {1}));
        const std::string text = imgui.frame([&] { debugger.drawWarnings(f.workload); });
        EXPECT_TRUE(contains(text, "first")) << c.name;
        EXPECT_EQ(debugger.openSelection, c.opens) << c.name;
        EXPECT_EQ(debugger.selectedFramebufferPair, c.pair) << c.name;
        EXPECT_EQ(debugger.selectedProjection, c.projection) << c.name;
        EXPECT_EQ(debugger.selectedCall, c.call) << c.name;
        EXPECT_EQ(debugger.selectedLoadOperation, c.load) << c.name;
        EXPECT_EQ(debugger.selectedTextureTile, c.tile) << c.name;
    }
}

}  // namespace
}  // namespace Lumo
