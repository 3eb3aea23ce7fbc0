// Picking, the call popup, the free camera from a projection and the texture-replacement panel, in a
// headless ImGui context; the file dialog and the texture cache are fakes.
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "debugger_imgui_fixture.hpp"
#include "lumo/inspector/debugger.hpp"
#include "platform/platform.hpp"

namespace Lumo {
namespace {

namespace fs = std::filesystem;
using debugger_testing::FrameBuilder;
using debugger_testing::HeadlessImGui;

// ImGui finds a popup by hashing this string with the current id stack, so it has to be the very
// string the debugger opens its popup with. With another one, IsPopupOpen would report false
// regardless, and the test that expects no popup would prove nothing.
constexpr const char* kPopup = "##popupCallindices";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using Picked = std::vector<Debugger::PickedCall>;

// A viewport call of one triangle per entry of `depths`, each covering (0, 0)-(100, 100) at that
// depth (the same at every corner).
void viewportCall(FrameBuilder& f, std::initializer_list<float> depths) {
    DrawData& data = f.workload.drawData;
    DrawCall draw;
    // Taken before the loop appends anything, so the call owns just the indices added below. After
    // a first call of two triangles, a second one starts at index 6.
    draw.faceIndicesStart = uint32_t(data.faceIndices.size());
    draw.triangleCount = uint32_t(depths.size());
    for (float depth : depths) {
        // The triangle fills the half of the square where x + y is at most 100: (20, 30) lies
        // inside, (60, 60) does not.
        for (const auto& corner : {std::array<float, 2>{0, 0}, {100, 0}, {0, 100}}) {
            // The index goes in before its position, while the size of posScreen is still the
            // number of the vertex about to be added. Swapping the two lines would make each index
            // point one vertex too far.
            data.faceIndices.push_back(uint32_t(data.posScreen.size()));
            data.posScreen.push_back({corner[0], corner[1], depth, 1.0f});
        }
    }
    f.call(draw);
}

// The corners are in quarters of a pixel, so 40 means pixel 10 and 4000 means pixel 1000. No
// vertices or indices are added for the call; its place on the screen is given by `rect` alone.
DrawCall rectangleCall(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    DrawCall draw;
    draw.rect = FixedPointRect(ulx, uly, lrx, lry);
    draw.triangleCount = 2;
    return draw;
}

TEST(DebuggerPicking, RectanglesAreHitOnTheirEdgesLaterOnesFirstAndNeverWhenInverted) {
    FrameBuilder f;
    f.pair();
    f.projection(ProjectionType::Rectangle);
    f.call(rectangleCall(40, 40, 80, 80));  // (10, 10) in pixels is its corner
    f.call(rectangleCall(80, 40, 40, 80));  // right edge left of the left one
    f.call(rectangleCall(0, 0, 400, 400));  // drawn later, over the first
    HeadlessImGui imgui;
    Debugger debugger;
    // Picking may open a popup, which ImGui allows only between the start and the end of a frame,
    // hence the call from inside the frame's callback.
    imgui.frame([&] { debugger.pickDrawCalls(f.workload, {10.0f, 10.0f}); });
    // A picked call is written as pair, projection, call. The point is 40 in quarter pixels: call
    // 2 spans 0 to 400, call 0 begins exactly at 40, and call 1 would need an x of at least 80 and
    // at most 40. Call 2 leads because it was drawn last.
    EXPECT_EQ(debugger.pickedCalls, (Picked{{0, 0, 2}, {0, 0, 0}}));
}

TEST(DebuggerPicking, TrianglesAreListedNearestFirstOnceEachAndOnlyInsideTheDepthRange) {
    FrameBuilder f;
    f.pair();
    f.projection(ProjectionType::Perspective);
    // The two depths differ so that the order shows which one counts. At 0.5 this call sorts
    // behind the calls at 0.3 and 0.4; were its nearest triangle used, 0.2 would put it first.
    viewportCall(f, {0.5f, 0.2f});  // listed once, at the depth of its first triangle under the point
    viewportCall(f, {0.3f});
    viewportCall(f, {-0.25f});  // in front of the near plane
    viewportCall(f, {1.5f});    // behind the far plane
    f.projection(ProjectionType::Triangle);
    // An RDP triangle at depth 0.4, from the raw vertices (x, y, depth, w).
    DrawData& data = f.workload.drawData;
    data.triPosFloats = {0, 0, 0.4f, 1, 100, 0, 0.4f, 1, 0, 100, 0.4f, 1};
    DrawCall raw;
    raw.triangleCount = 1;
    f.call(raw);
    // Outside every triangle: x + y = 100 is their long edge.
    HeadlessImGui imgui;
    Debugger debugger;
    // The miss has to come before the hit. A pick that finds nothing leaves the list as it was, so
    // after a hit the list would no longer be empty here.
    imgui.frame([&] { debugger.pickDrawCalls(f.workload, {60.0f, 60.0f}); });
    EXPECT_TRUE(debugger.pickedCalls.empty());
    imgui.frame([&] { debugger.pickDrawCalls(f.workload, {20.0f, 30.0f}); });
    // The depths 0.3, 0.4 and 0.5 give call 1 of the first projection, then the raw triangle of
    // the second projection, then call 0. Sorting runs across projections, and the calls at -0.25
    // and 1.5 are absent.
    EXPECT_EQ(debugger.pickedCalls, (Picked{{0, 0, 1}, {0, 1, 0}, {0, 0, 0}}));
}

TEST(DebuggerPicking, APickThatHitsNothingKeepsTheListAndOpensNoPopup) {
    Workload empty;
    FrameBuilder missed;
    missed.pair();
    missed.projection(ProjectionType::Rectangle);
    missed.call(rectangleCall(400, 400, 800, 800));
    // Two ways to hit nothing: a workload without any framebuffer pair, and one whose only
    // rectangle spans pixels 100 to 200 while the point is at 10.
    for (Workload* workload : {&empty, &missed.workload}) {
        HeadlessImGui imgui;
        Debugger debugger;
        // A marker entry that matches no call in either workload. If it is still there afterwards,
        // the pick neither cleared nor rebuilt the list.
        debugger.pickedCalls = {{1, 2, 3}};
        // Starts as true so that the check below fails if the callback does not run or does not
        // ask ImGui.
        bool open = true;
        imgui.frame([&] {
            debugger.pickDrawCalls(*workload, {10.0f, 10.0f});
            open = ImGui::IsPopupOpen(kPopup);
        });
        EXPECT_FALSE(open);
        EXPECT_EQ(debugger.pickedCalls, (Picked{{1, 2, 3}}));
    }
}

// Pair 0 with a rectangle, an orthographic and a perspective projection of 18 calls, all calls
// covering the whole picture.
FrameBuilder popupFrame() {
    FrameBuilder f;
    f.pair();
    f.projection(ProjectionType::Rectangle);
    // Covers pixels 0 to 1000. Together with the triangles from (0, 0), this makes a pick at (1,
    // 1) certain to hit something, which Popup::open relies on.
    f.call(rectangleCall(0, 0, 4000, 4000));
    f.projection(ProjectionType::Orthographic);
    viewportCall(f, {0.5f});
    f.projection(ProjectionType::Perspective);
    // Eighteen calls are numbered 0 to 17, so 17 is the last valid call of projection 2.
    for (int i = 0; i < 18; i++) viewportCall(f, {0.9f});
    return f;
}

// Keeps one ImGui context and one debugger together over several frames, since an open popup lives
// in the context while its entries live in the debugger. The usual order is open, then frame or
// one of the lookups below. `imgui` is declared first and is therefore destroyed last.
struct Popup {
    HeadlessImGui imgui;
    Debugger debugger;
    bool returned = false;

    std::string frame(Workload& workload) {
        // Only this method stores the popup's return value; firstLine and idInPopup also draw the
        // popup but leave `returned` alone.
        return imgui.frame([&] { returned = debugger.drawCallIndicesPopup(workload); });
    }
    void open(Workload& workload, Picked picked) {
        // The popup is opened by a real pick, which must hit a call at (1, 1), because a miss
        // opens nothing. What it picked does not matter: the next line puts the test's own list in
        // its place, valid entries or not.
        imgui.frame([&] { debugger.pickDrawCalls(workload, {1.0f, 1.0f}); });
        debugger.pickedCalls = std::move(picked);
    }
    // The screen position of the popup's first line, and the id of `label` in it.
    ImVec2 firstLine(Workload& workload) {
        ImVec2 at;
        // The popup settles inside the display's safe area on its second frame.
        frame(workload);
        imgui.frame([&] {
            debugger.drawCallIndicesPopup(workload);
            // Beginning the same popup again in the same frame appends to its window, which makes
            // its position readable after the debugger has finished drawing it. If the popup is
            // closed, the position stays at (0, 0).
            if (ImGui::BeginPopup(kPopup)) {
                at = ImGui::GetWindowPos();
                at.x += ImGui::GetStyle().WindowPadding.x;
                at.y += ImGui::GetStyle().WindowPadding.y;
                ImGui::EndPopup();
            }
        });
        return at;
    }
    ImGuiID idInPopup(Workload& workload, const std::string& label) {
        ImGuiID id = 0;
        imgui.frame([&] {
            debugger.drawCallIndicesPopup(workload);
            if (ImGui::BeginPopup(kPopup)) {
                // An ImGui id is hashed with the id of the window it is asked in, so the label
                // must be looked up between BeginPopup and EndPopup. The same label outside would
                // give an id that matches no entry. A closed popup yields 0.
                id = ImGui::GetID(label.c_str());
                ImGui::EndPopup();
            }
        });
        return id;
    }
};

TEST(DebuggerCallPopup, ListsTheCallsThatStillExistByPairProjectionAndCall) {
    FrameBuilder f = popupFrame();
    Popup p;
    // Two entries exist: the last perspective call and the orthographic one. The others fail one
    // level each: there is no pair 5, no projection 3 among 0 to 2, and no call 1 in the rectangle
    // projection, which has a single call.
    p.open(f.workload, {{0, 2, 17}, {5, 0, 0}, {0, 3, 0}, {0, 0, 1}, {0, 1, 0}});
    const std::string text = p.frame(f.workload);
    EXPECT_TRUE(contains(text, "Framebuffers #0 - Perspective #2 - Call #17"));
    EXPECT_TRUE(contains(text, "Framebuffers #0 - Orthographic #1 - Call #0"));
    EXPECT_FALSE(contains(text, "Framebuffers #5"));
    EXPECT_FALSE(contains(text, "Rectangle"));
    EXPECT_EQ(p.debugger.pickedCalls.size(), 5u) << "entries that no longer exist are skipped, not removed";
    EXPECT_FALSE(p.returned);
}

TEST(DebuggerCallPopup, AHoveredEntryHighlightsOnlyItsCallForOneFrame) {
    FrameBuilder f = popupFrame();
    Popup p;
    p.open(f.workload, {{0, 2, 3}, {0, 2, 4}});
    const ImVec2 first = p.firstLine(f.workload);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    p.imgui.io().MousePos = ImVec2(first.x + 4.0f, first.y + line + 4.0f);
    // Half a line into the second entry; the mouse is taken one frame after it moved.
    p.imgui.io().MousePos = ImVec2(first.x + 4.0f, first.y + 1.5f * line);
    p.frame(f.workload);
    p.frame(f.workload);
    // Every call of the projection is checked, so that neither the listed but unhovered call 3 nor
    // an unlisted one may carry the colour. A colour of 0 means no highlight.
    for (uint32_t k = 0; k < 18; k++) {
        const uint32_t expected = k == 4 ? Debugger::kHighlightColor : 0u;
        EXPECT_EQ(f.callAt(0, 2, k).highlightColor, expected) << k;
    }
    EXPECT_EQ(p.debugger.hoveredFramebufferPair, 0u);
    EXPECT_EQ(p.debugger.hoveredProjection, 2u);
    EXPECT_EQ(p.debugger.hoveredCall, 4u);

    // Twenty lines down is well below a list of two entries, so no entry is hovered any more.
    p.imgui.io().MousePos = ImVec2(first.x + 4.0f, first.y + 20.0f * line);
    p.frame(f.workload);
    p.frame(f.workload);
    // The hovered indices fall back to 0. Pair 0 was also the hovered pair, so only the projection
    // and the call can show that the reset took place.
    EXPECT_EQ(p.debugger.hoveredProjection, 0u);
    EXPECT_EQ(p.debugger.hoveredCall, 0u);
}

TEST(DebuggerCallPopup, ClickingAnEntrySelectsItsCallClosesThePopupAndEmptiesTheList) {
    FrameBuilder f = popupFrame();
    Popup p;
    p.open(f.workload, {{0, 2, 3}, {0, 2, 4}});
    // Values other than -1, so that the checks below can tell a reset selection from one that was
    // left untouched.
    p.debugger.selectedLoadOperation = 6;
    p.debugger.selectedTextureTile = 7;
    // The id is looked up first, which draws a frame of its own; the activation then takes effect
    // in the frame that follows, where the entry reacts as if clicked.
    p.imgui.activate(p.idInPopup(f.workload, "Framebuffers #0 - Perspective #2 - Call #4"));
    p.frame(f.workload);
    EXPECT_TRUE(p.returned);
    EXPECT_TRUE(p.debugger.openSelection);
    EXPECT_EQ(p.debugger.selectedFramebufferPair, 0u);
    EXPECT_EQ(p.debugger.selectedProjection, 2u);
    EXPECT_EQ(p.debugger.selectedCall, 4u);
    EXPECT_EQ(p.debugger.selectedLoadOperation, -1);
    EXPECT_EQ(p.debugger.selectedTextureTile, -1);
    p.debugger.openSelection = false;
    // One more frame shows the state after the click: the popup returns false and the picked list
    // is empty.
    p.frame(f.workload);
    EXPECT_FALSE(p.returned);
    EXPECT_TRUE(p.debugger.pickedCalls.empty());
}

TEST(DebuggerCamera, AProjectionsMatricesSetTheFreeCameraWithItsPlanesAndFieldOfView) {
    FrameBuilder f;
    DrawData& data = f.workload.drawData;
    // Index 0 holds an identity view and a default projection matrix, so a camera built from the
    // wrong transform index would differ in each value checked below.
    data.viewTransforms.assign(2, float4x4::identity());
    // Row 3 holds the translation, here (4, 0, -8). Its inverse must therefore carry (-4, 0, 8) in
    // the same row.
    data.viewTransforms[1].m[3][0] = 4.0f;
    data.viewTransforms[1].m[3][2] = -8.0f;
    data.projTransforms.assign(2, float4x4());
    // near = (m32 + m33) / (m22 + m23) = -5 / -2.5 = 2, far = (m32 - m33) / (m22 - m23) = -5 / -0.5 = 10,
    // fovY = 2 atan(-m23 / m11) = 2 atan(1 / 2).
    float4x4& projection = data.projTransforms[1];
    projection.m[1][1] = 2.0f;
    projection.m[2][2] = -1.5f;
    projection.m[2][3] = -1.0f;
    projection.m[3][2] = -5.0f;
    f.pair();
    f.projection(ProjectionType::Perspective, 1);
    f.call();
    Debugger debugger;
    // The two zeros choose the pair and the projection, not the matrices; the projection itself
    // names transform 1.
    const float fovY = debugger.setCameraFromProjection(f.workload, 0, 0);
    const FreeCamera& camera = debugger.freeCamera;
    EXPECT_TRUE(camera.enabled);
    EXPECT_EQ(camera.viewMatrix, data.viewTransforms[1]);
    EXPECT_EQ(camera.inverseViewMatrix.m[3][0], -4.0f);
    EXPECT_EQ(camera.inverseViewMatrix.m[3][2], 8.0f);
    EXPECT_EQ(camera.projectionMatrix, projection);
    EXPECT_FLOAT_EQ(camera.nearPlane, 2.0f);
    EXPECT_FLOAT_EQ(camera.farPlane, 10.0f);
    EXPECT_FLOAT_EQ(camera.fovY, 2.0f * std::atan(0.5f));
    EXPECT_EQ(fovY, camera.fovY);
}

// A texture cache with one pack that records the edits made through it.
class FakePacks : public debugger_testing::NoTextures {
public:
    bool single = true;
    ReplacementConfiguration configuration;
    std::vector<ReplacementDirectory> directories;
    std::map<uint64_t, ReplacementResolvedPath> entries;
    struct Added {
        uint64_t hash;
        std::string path;
        ReplacementShift shift;
    };
    // Edits are only logged and do not change `entries`, so what findReplacement returns is
    // decided by the test alone.
    std::vector<Added> added;
    std::vector<ReplacementShift> shifts;
    std::vector<ReplacementOperation> operations;

    bool singleDirectory() override { return single; }
    ReplacementConfiguration replacementConfiguration() override { return configuration; }
    std::vector<ReplacementDirectory> replacementDirectories() override { return directories; }
    std::optional<ReplacementResolvedPath> findReplacement(uint64_t hash) override {
        const auto found = entries.find(hash);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) override {
        added.push_back({hash, relativePath, shift});
        // Every addition is accepted, so a refusal seen in a test comes from the panel and leaves
        // `added` empty.
        return true;
    }
    void setReplacementShift(uint64_t hash, ReplacementShift shift) override {
        (void)hash;
        shifts.push_back(shift);
    }
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation) override {
        (void)hash;
        operations.push_back(operation);
    }
};

// The leading zero digit matters: the panel has to print all sixteen digits, and formatting
// without padding would lose it.
constexpr uint64_t kHash = 0x0123456789ABCDEFull;

// The panel of one hash over a fake cache, with the open-file dialog answering `answer`.
struct ReplacementPanel {
    HeadlessImGui imgui;
    FakePacks packs;
    TextureReplacementPanel panel;
    fs::path pack = fs::path(testing::TempDir()) / "debugger_pack";
    // When empty, the dialog returns no paths, which is how a cancelled dialog looks to the panel.
    std::optional<fs::path> answer;
    int dialogs = 0;
    std::vector<platform::FileDialogRequest> requests;

    ReplacementPanel() {
        panel.textureCache = &packs;
        packs.directories = {{pack, ""}};
        // The handler captures `this`, so the object must stay where it was built, and the
        // destructor takes the handler out before the members it uses are gone.
        platform::set_file_dialog_handler([this](const platform::FileDialogRequest& request) {
            requests.push_back(request);
            return answer ? std::vector<fs::path>{*answer} : std::vector<fs::path>{};
        });
    }
    ~ReplacementPanel() { platform::set_file_dialog_handler({}); }

    // Draws the panel and names the popups that are open after it.
    std::string frame(std::vector<std::string>* open = nullptr) {
        return imgui.frame([&] {
            panel.draw(kHash, ReplacementShift::Half);
            if (open == nullptr) return;
            // The ids are asked for inside the frame, right after drawing, so that they resolve in
            // the same window. They are collected in this fixed order, which lists of expected
            // popups have to follow.
            for (const std::string* id : {&panel.directoryOnlyPopupId, &panel.outdatedPopupId, &panel.errorPopupId})
                if (ImGui::IsPopupOpen(id->c_str())) open->push_back(*id);
        });
    }
    // A left click at `at`, the mouse moved there a frame before.
    void click(ImVec2 at) {
        // ImGui derives a click from the button's change between frames. Pressing and releasing
        // therefore each need their own frame; setting both before one frame would show no click
        // at all.
        imgui.io().MousePos = at;
        frame();
        imgui.io().MouseDown[0] = true;
        frame();
        imgui.io().MouseDown[0] = false;
        frame();
    }
    std::vector<std::string> press(const char* label) {
        // The activation is consumed by the next frame, so the popups reported are those open
        // right after the button has acted.
        imgui.activate(imgui.idInWindow(label));
        std::vector<std::string> open;
        frame(&open);
        return open;
    }
};

TEST(DebuggerReplacementPanel, ReplaceRecordsOnlyFilesOfTheLoadedFolderPackRelativeToIt) {
    using Strings = std::vector<std::string>;
    const fs::path pack = fs::path(testing::TempDir()) / "debugger_pack";
    struct Case {
        const char* name;
        bool single;
        uint32_t hashVersion;
        std::optional<fs::path> answer;
        Strings popups;
        int dialogs;
        std::string added;  // empty: nothing recorded
    };
    const Case cases[] = {
        {"a zip pack or several packs", false, 5, pack / "a.png", {"Replace directory only"}, 0, ""},
        {"a database of hash version 4", true, 4, pack / "a.png", {"Replace outdated"}, 0, ""},
        {"a file of the pack", true, 5, pack / "sub" / "stone.png", {}, 1, "sub/stone.png"},
        {"a path that climbs back into the pack", true, 5, pack / "sub" / ".." / "stone.dds", {}, 1, "stone.dds"},
        {"a cancelled dialog", true, 5, std::nullopt, {}, 1, ""},
        {"the folder next to the pack",
         true,
         5,
         pack.parent_path() / "elsewhere" / "stone.png",
         {"Replace error"},
         1,
         ""},
        {"another root", true, 5, fs::path("/elsewhere/stone.png"), {"Replace error"}, 1, ""},
        {"no source to be relative to", true, 5, fs::path("/pack/stone.png"), {"Replace error"}, 1, ""},
    };
    for (const Case& c : cases) {
        // A new panel for each case, so that open popups, dialog requests and recorded additions
        // do not carry over to the next.
        ReplacementPanel p;
        p.packs.single = c.single;
        p.packs.configuration.hashVersion = c.hashVersion;
        p.answer = c.answer;
        // The answer of the last case doubles as its mark: without a directory in the cache, even
        // a plausible path has nothing to be relative to.
        if (c.answer == fs::path("/pack/stone.png")) p.packs.directories.clear();
        EXPECT_EQ(p.press("Replace"), c.popups) << c.name;
        // A count of 0 shows that the refusal came before the dialog was opened, not after a file
        // had been chosen.
        EXPECT_EQ(int(p.requests.size()), c.dialogs) << c.name;
        if (!p.requests.empty()) {
            // ASSERT leaves the whole test when it fails, which guards the indexing that follows
            // but also skips the remaining cases.
            ASSERT_EQ(p.requests[0].filters.size(), 1u) << c.name;
            EXPECT_EQ(p.requests[0].filters[0].name, "Image Files") << c.name;
            EXPECT_EQ(p.requests[0].filters[0].patterns, (Strings{"*.dds", "*.png"})) << c.name;
        }
        if (c.added.empty()) {
            EXPECT_TRUE(p.packs.added.empty()) << c.name;
        } else {
            ASSERT_EQ(p.packs.added.size(), 1u) << c.name;
            EXPECT_EQ(p.packs.added[0].hash, kHash) << c.name;
            // The recorded path is relative, uses forward slashes and is normalised:
            // "sub/../stone.dds" under the pack becomes "stone.dds".
            EXPECT_EQ(p.packs.added[0].path, c.added) << c.name;
            EXPECT_EQ(p.packs.added[0].shift, ReplacementShift::Half) << c.name;
        }
    }
}

TEST(DebuggerReplacementPanel, EachRefusalShowsItsMessageUntilClosed) {
    ReplacementPanel p;
    p.answer = fs::path("/elsewhere/stone.png");
    p.press("Replace");
    EXPECT_TRUE(contains(p.frame(), "The texture must be relative to the current texture pack's directory."));
    ImGuiID close = 0;
    // This frame submits the modal itself instead of drawing the panel, just to obtain the
    // button's id, which is valid only within the modal's window.
    p.imgui.frame([&] {
        if (ImGui::BeginPopupModal(p.panel.errorPopupId.c_str())) {
            close = ImGui::GetID("Close##replaceError");
            ImGui::EndPopup();
        }
    });
    p.imgui.activate(close);
    std::vector<std::string> open;
    p.frame(&open);
    EXPECT_TRUE(open.empty());

    // The same panel can be pressed again only because the error popup was closed above. The
    // version is now the reason for refusal, and it is tested before the answer, which still lies
    // outside the pack.
    p.packs.configuration.hashVersion = 4;
    p.press("Replace");
    EXPECT_TRUE(contains(p.frame(),
                         "The texture database must be upgraded before being able to do manual "
                         "replacements (use the texture hasher tool)."));
    // Constructing this panel sets the file dialog handler anew, so `p` is not pressed again from
    // here on.
    ReplacementPanel zip;
    zip.packs.single = false;
    zip.press("Replace");
    EXPECT_TRUE(
        contains(zip.frame(), "Textures can only be replaced when loading a texture pack as a single directory."));
}

TEST(DebuggerReplacementPanel, ShowsTheHashCopiesItsDigitsAndTheStoredEntry) {
    ReplacementPanel p;
    std::string text = p.frame();
    EXPECT_TRUE(contains(text, "Hash: 0x0123456789abcdef"));
    EXPECT_FALSE(contains(text, "Replacement:"));

    p.imgui.activate(p.imgui.idInWindow("Copy hash"));
    p.frame();
    // The clipboard receives the bare digits, without the "0x" that the panel shows in front of
    // them.
    EXPECT_EQ(p.imgui.copied(), (std::vector<std::string>{"0123456789abcdef"}));

    ReplacementResolvedPath entry;
    entry.relativePath = "sub/stone.png";
    entry.shift = ReplacementShift::Half;  // resolved through the pack's defaults: not what the combo shows
    entry.databaseShift = ReplacementShift::Auto;
    entry.operation = ReplacementOperation::Stream;
    entry.databaseOperation = ReplacementOperation::Stall;
    p.packs.entries[kHash] = entry;
    text = p.frame();
    EXPECT_TRUE(contains(text, "Replacement: sub/stone.png"));
    EXPECT_TRUE(contains(text, "{ Auto } Shift"));
    EXPECT_TRUE(contains(text, "{ Stall } Operation"));
    EXPECT_FALSE(contains(text, "Properties can only be edited"));

    // Outside a folder pack the stored entry is still displayed; what changes is that the notice
    // about editing appears.
    p.packs.single = false;
    text = p.frame();
    EXPECT_TRUE(contains(text, "Replacement: sub/stone.png"));
    EXPECT_TRUE(contains(text, "Properties can only be edited when loading a texture pack as a single directory."));
}

TEST(DebuggerReplacementPanel, TheStoredOperationIsEditedOnlyInAFolderPack) {
    for (const bool single : {true, false}) {
        ReplacementPanel p;
        ReplacementResolvedPath entry;
        entry.relativePath = "stone.png";
        // Starts at a value other than "Auto", so that choosing "Auto" is a real change the panel
        // has to pass on.
        entry.databaseOperation = ReplacementOperation::Stall;
        p.packs.entries[kHash] = entry;
        // The "Operation" combo is the last item of a folder pack's panel, and in the same place in
        // any other; its list opens below it, one line per item.
        ImVec2 min, max;
        p.imgui.frame([&] {
            p.panel.draw(kHash, ReplacementShift::None);
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
        });
        // Set only after the measurement, because the last item drawn is the combo only while the
        // pack counts as a folder.
        p.packs.single = single;
        p.click(ImVec2(min.x + 8.0f, (min.y + max.y) / 2.0f));
        const float line = ImGui::GetTextLineHeightWithSpacing();
        // Past the list's top padding, 3.5 lines down is the middle of the fourth entry. The first
        // click has already run three frames, so the list is open by now if the combo reacted.
        p.click(ImVec2(min.x + 8.0f, max.y + ImGui::GetStyle().WindowPadding.y + 3.5f * line));  // "Auto"
        if (single) {
            EXPECT_EQ(p.packs.operations, std::vector<ReplacementOperation>{ReplacementOperation::Auto});
        } else {
            EXPECT_TRUE(p.packs.operations.empty()) << "disabled outside a folder pack";
        }
    }
}

}  // namespace
}  // namespace Lumo
