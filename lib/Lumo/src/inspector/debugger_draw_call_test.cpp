/*
 * Draws the debugger's node for one draw call in an ImGui context without a renderer and checks
 * what it shows and what its buttons do. The fixture builds a small workload, runs frames by hand
 * and keeps ImGui's text log, which the tests split into lines and compare. A press is simulated
 * by working out an item's id, focusing it to learn its rectangle, then moving and pressing the
 * mouse there. Fakes for the texture cache and the file dialog record the calls that follow. Those
 * helpers run whole frames of their own, so the log belongs to the last frame drawn.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <imgui.h>
#include <imgui_internal.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Lumo/replacement_database.hpp"
#include "lumo/configuration/app_paths.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/framebuffers/color_conversions.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/inspector/debugger_text.hpp"
#include "lumo/shaders/raster_shader.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/workload.hpp"
#include "platform/platform.hpp"

namespace Lumo {
namespace {

namespace fs = std::filesystem;

// A cache that finds the textures of `hashes` at index 1, whose record is `record` when `hasTexture`,
// records its uses and counts its use lock; with a `packFolder` it has that folder loaded as its one
// replacement pack and records what "Replace" adds.
class FakeTextureCache : public TextureCache {
public:
    std::vector<uint64_t> hashes;
    bool hasTexture = true;
    Texture record;
    // Pairs of texture hash and frame number, in the order the uses were requested, including
    // requests for hashes the cache does not have.
    std::vector<std::pair<uint64_t, uint64_t>> uses;
    int lockDepth = 0;
    // The lock depth seen by the latest getTextureRecord call. A test reads 1 here when the record
    // was fetched between incrementLock and decrementLock, while lockDepth itself must be back at
    // 0 afterwards.
    int lockDepthAtRecord = 0;

    void copyState(State&) override {}
    bool useTexture(uint64_t hash, uint64_t frame, Use& use) override {
        // Logged before the lookup, so a miss leaves a trace too. The test for a missing texture
        // relies on this to show that the cache was asked even though nothing was found.
        uses.emplace_back(hash, frame);
        if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end()) return false;
        use.index = 1;
        return true;
    }
    tessera::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    Texture* getTextureRecord(uint32_t index) override {
        lockDepthAtRecord = lockDepth;
        // Two ways to fail are kept apart: a hash missing from `hashes` fails in useTexture, while
        // `hasTexture` set to false lets the hash be found at index 1 and then yields no record.
        return hasTexture && index == 1 ? &record : nullptr;
    }
    void incrementLock() override { lockDepth++; }
    void decrementLock() override { lockDepth--; }

    std::filesystem::path packFolder;
    struct Added {
        // What one addReplacement call was given. The path is kept as received, so a test can
        // check that it is relative to the pack folder.
        uint64_t hash;
        std::string path;
        ReplacementShift shift;
    };
    std::vector<Added> added;
    // An empty `packFolder` stands for no pack, so tests that leave it alone run with this
    // returning false.
    bool singleDirectory() override { return !packFolder.empty(); }
    std::vector<ReplacementDirectory> replacementDirectories() override { return {{packFolder, {}}}; }
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) override {
        added.push_back({hash, relativePath, shift});
        return true;
    }
};

// Records every file dialog and answers with `answer` (empty: cancelled).
struct FakeDialogs {
    std::vector<platform::FileDialogRequest> requests;
    fs::path answer;

    // The handler captures `this`, so the object has to stay where it was built for as long as the
    // handler is installed. The handler is shared by the whole process: one instance at a time,
    // with the destructor installing an empty handler again before the next test or loop pass
    // builds its own.
    FakeDialogs() {
        platform::set_file_dialog_handler([this](const platform::FileDialogRequest& request) {
            requests.push_back(request);
            return answer.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{answer};
        });
    }
    ~FakeDialogs() { platform::set_file_dialog_handler({}); }
};

// Reads in binary mode so that line ends arrive unchanged. A file that cannot be opened gives an
// empty string rather than an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Dear ImGui without a renderer: a display, a built font atlas, and input through ImGuiIO. Every frame
// draws the node into one window that covers the display, with ImGui's text log capturing what it
// shows (tree nodes opened by the log itself up to `logDepth` levels; collapsing headers are not).
class DrawCallNodeTest : public ::testing::Test {
protected:
    static constexpr float kWidth = 1600.0f;
    // Tall enough for a fully expanded node to fit without scrolling, because hover() places the
    // mouse at an item's centre and that point has to lie inside the visible window.
    static constexpr float kHeight = 30000.0f;

    ImGuiContext* context = nullptr;
    Workload workload;
    FramebufferManager framebuffers;
    FakeTextureCache textures;
    TextureReplacementPanel panel;
    Debugger debugger;
    // Output of the node: drawDrawCallNode gets it and `createMod` by reference and fills both
    // when "Create draw call mod" is pressed. The fixture does not reset them between frames.
    DrawCallKey newModKey;
    bool createMod = false;
    bool projectionHovered = false;
    // When set, the call's collapsing header is opened (or closed) by it before each frame.
    std::optional<bool> openHeader = true;
    // How many levels of tree nodes the log opens by itself. Zero leaves the nodes to their own
    // state, which is needed to see which ones a selection opens.
    int logDepth = 100;
    std::string log;

    void SetUp() override {
        IMGUI_CHECKVERSION();
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without file names ImGui neither loads nor saves window settings and has no log file, so
        // one run cannot influence the next.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        // ImGui requires a positive time step for each frame after the first.
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels is what builds the font atlas, and NewFrame requires a built one.
        // The returned pixels and sizes are not used, as nothing is rendered.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        // The panel keeps a plain pointer to the fake. `textures` is declared before `panel` and
        // is therefore destroyed after it.
        panel.textureCache = &textures;

        // The workload stores counts beside its vectors, so the size and the count are set
        // together here, for the pair, the projection and the draw call alike.
        workload.fbPairs.resize(1);
        workload.fbPairCount = 1;
        workload.fbPairs[0].projections.resize(1);
        workload.fbPairs[0].projectionCount = 1;
        projection().type = ProjectionType::Rectangle;
        projection().drawCalls.resize(1);
        projection().drawCallCount = 1;
    }

    void TearDown() override { ImGui::DestroyContext(context); }

    Projection& projection() { return workload.fbPairs[0].projections[0]; }
    // The call under test is the last one of the projection. Resizing drawCalls to 4 therefore
    // moves the tests to call #3, and callIndex() follows; a reference obtained earlier does not
    // survive such a resize.
    DrawCall& call() { return projection().drawCalls.back(); }
    uint32_t callIndex() { return static_cast<uint32_t>(projection().drawCalls.size() - 1); }

    // One frame; `before` runs inside the window ahead of the node (for ids and focus).
    void frame(const std::function<void()>& before = {}) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin("node", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        if (before) before();
        // Logging starts after `before` has run, so the log holds just the node's text. It also
        // has to start ahead of the node, since it is the log that expands the tree nodes.
        ImGui::LogToBuffer(logDepth);
        // Applies to the next item alone, so it has to come directly before the node, whose first
        // item is the call's header. Without a value, ImGui's stored open state decides, which is
        // what the tests of clicks and selections need.
        if (openHeader.has_value()) ImGui::SetNextItemOpen(*openHeader);
        debugger.drawDrawCallNode(workload, 0, 0, callIndex(), projectionHovered, framebuffers, panel, newModKey,
                                  createMod);
        // The text is copied before LogFinish, which empties ImGui's buffer.
        log = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
    }

    // The logged lines without their indentation.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            const size_t start = line.find_first_not_of(' ');
            // Lines that are empty or hold only spaces are dropped, so expected lists need no
            // blank entries. Trailing spaces are kept.
            if (start != std::string::npos) result.push_back(line.substr(start));
        }
        return result;
    }
    // Compares whole lines without their indentation, not parts of lines: "Triangle count: 7" does
    // not match a line reading "Triangle count: 70".
    bool shows(const std::string& line) const {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // The lines after the first line equal to `from`, up to (without) the first one starting with `until`;
    // with `after`, the search for `from` begins after the first line starting with it.
    std::vector<std::string> linesBetween(const std::string& from, const std::string& until,
                                          const std::string& after = {}) const {
        // `from` must equal a whole line, while `until` and `after` match by prefix. When `from`
        // or `after` is not found the result is empty, just as for a section without lines; when
        // `until` is not found the result runs to the end of the log.
        const std::vector<std::string> all = lines();
        auto start = all.begin();
        if (!after.empty()) {
            start = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(after, 0) == 0; });
        }
        auto begin = std::find(start, all.end(), from);
        if (begin == all.end()) return {};
        ++begin;
        auto end = std::find_if(begin, all.end(), [&](const std::string& l) { return l.rfind(until, 0) == 0; });
        return std::vector<std::string>(begin, end);
    }

    // The id of an item of the node: `path` is the ImGui id stack below the call's own id.
    ImGuiID itemId(const std::vector<std::string>& path, const char* item) {
        // The id is computed inside the node's window during a frame, because ImGui hashes an id
        // from the window and the stack of ids pushed so far. The pushes therefore have to mirror
        // the node's own. This draws a full frame, so it cannot be called from within another
        // frame's callback.
        ImGuiID id = 0;
        frame([&] {
            ImGui::PushID(static_cast<int>(callIndex()));
            for (const std::string& part : path) {
                int number = 0;
                // A part such as "#0" is pushed as the integer 0 and a part such as "Texture tile"
                // as text. ImGui hashes the two kinds differently, so the part has to be written
                // the way the node pushes it.
                if (std::sscanf(part.c_str(), "#%d", &number) == 1) {
                    ImGui::PushID(number);
                } else {
                    ImGui::PushID(part.c_str());
                }
            }
            id = ImGui::GetID(item);
            // One pop for each part of the path and one for the call's index, which leaves the id
            // stack balanced for the node drawn next.
            for (size_t i = 0; i < path.size() + 1; i++) ImGui::PopID();
        });
        return id;
    }

    // Puts the mouse on the item, for the frames that follow.
    void hover(const std::vector<std::string>& path, const char* item) {
        const ImGuiID id = itemId(path, item);
        // Giving the item the navigation focus makes ImGui record its rectangle when it is drawn.
        frame([&] { ImGui::SetFocusID(id, ImGui::GetCurrentWindow()); });
        ImGuiWindow* window = ImGui::FindWindowByName("node");
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(GImGui->NavId, id) << item << " was not drawn";
        // The recorded rectangle is relative to the window, whereas the mouse position is in
        // screen coordinates, hence the window position added to the centre.
        const ImVec2 center = window->NavRectRel[0].GetCenter();
        ImGui::GetIO().MousePos = ImVec2(window->Pos.x + center.x, window->Pos.y + center.y);
        // ImGui works out what is hovered while a frame runs, so one more frame is needed with the
        // mouse in its new place. The press in click() then lands on an item that is already
        // hovered.
        frame();
    }

    // Clicks the item: the button down in one frame, up in the next (where a button reports its press).
    // `during` runs ahead of the node in the frame of the button going down.
    void click(const std::vector<std::string>& path, const char* item, const std::function<void()>& during = {}) {
        // Runs five frames in all: three in hover(), one with the button down and one with it up.
        // The log left behind is that of the release frame, so a test can read the result of the
        // press right away.
        hover(path, item);
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = true;
        frame(during);
        io.MouseDown[0] = false;
        frame();
        // Moves the mouse to the position ImGui treats as no mouse at all, so frames drawn later
        // do not see the item as hovered.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    // Appends a tile to the draw data and to the call under test, whose tiles start at index 0.
    // The returned reference points into a growing vector, so it has to be used before the next
    // addTile call.
    DrawCallTile& addTile(uint64_t hash) {
        call().tileIndex = 0;
        call().tileCount++;
        workload.drawData.callTiles.emplace_back();
        workload.drawData.callTiles.back().textureHash = hash;
        return workload.drawData.callTiles.back();
    }
};

TEST_F(DrawCallNodeTest, TheHeaderNamesTheCallAndOpensOnAClick) {
    projection().drawCalls.resize(4);
    call().triangleCount = 7;
    // With no forced state the header starts closed and keeps whatever the click makes of it.
    // Forcing it in each frame would hide the effect of the click.
    openHeader.reset();
    frame();
    EXPECT_TRUE(shows("### Call #3 ###")) << log;
    EXPECT_FALSE(shows("Triangle count: 7"));
    click({}, "Call #3");
    EXPECT_TRUE(shows("Triangle count: 7")) << log;
}

TEST_F(DrawCallNodeTest, AHoveredHeaderOrProjectionHighlightsTheCall) {
    // The header is kept closed, which shows that the highlight does not depend on the body being
    // drawn.
    openHeader = false;
    frame();
    EXPECT_EQ(call().highlightColor, 0u);
    projectionHovered = true;
    frame();
    EXPECT_EQ(call().highlightColor, 0xFF00FF7Fu);

    projectionHovered = false;
    // The colour written for the hovered projection is cleared by hand. Otherwise it would still
    // be there and the next check would pass without the header being hovered.
    call().highlightColor = 0;
    hover({}, "Call #0");
    EXPECT_EQ(call().highlightColor, 0xFF00FF7Fu);
}

TEST_F(DrawCallNodeTest, ARectangleShowsItsRectangleAndSignExtendedSteps) {
    // Rectangle coordinates are in quarters, so 1282 shows as 320.50 and -6 as -1.50. The steps
    // are in 1/1024: -1024 prints as the unsigned number 4294967296 - 1024 = 4294966272, with the
    // signed value -1.000000 in parentheses beside it.
    call().rect = FixedPointRect(4, 8, 1282, -6);
    call().rectDsdx = -1024;
    call().rectDtdy = 512;
    frame();
    EXPECT_TRUE(shows("Rect: 4 8 1282 -6 (1.00 2.00 320.50 -1.50)")) << log;
    EXPECT_TRUE(shows("Dsdx: 4294966272 (-1.000000)"));
    EXPECT_TRUE(shows("Dtdy: 512 (0.500000)"));
    EXPECT_TRUE(shows("Triangle count: 0"));
    // No triangles: the node is there and lists nothing before the next section.
    EXPECT_EQ(linesBetween("> Triangle contents", "> Combine"), std::vector<std::string>{}) << log;
    EXPECT_FALSE(shows("> Vertex contents"));
}

TEST_F(DrawCallNodeTest, ARawTriangleListsItsVertices) {
    projection().type = ProjectionType::Triangle;
    call().triangleCount = 1;
    // Starts at vertex 1 although four vertices are stored, so the listing has to be #1 to #3 and
    // must leave out #0. Vertex 2, for example, has position 2 + c * 0.25, giving 2.000 to 2.750,
    // and texture coordinates 2 * 2 = 4 and 2 * 3 = 6.
    call().triangleIndexStart = 1;
    DrawData& data = workload.drawData;
    for (int v = 0; v < 4; v++) {
        for (int c = 0; c < 4; c++) data.triPosFloats.push_back(v + c * 0.25f);
        data.triTcFloats.insert(data.triTcFloats.end(), {v * 2.0f, v * 3.0f});
        data.triColorFloats.insert(data.triColorFloats.end(), {0.5f, 0.25f, 0.125f, 1.0f});
    }
    frame();
    EXPECT_FALSE(shows("Rect: ")) << log;
    EXPECT_EQ(linesBetween("> Triangle contents", "> Combine"),
              (std::vector<std::string>{
                  "#1: POS 1.000 1.250 1.500 1.750 TC 2.000 3.000 COL 0.500 0.250 0.125 1.000",
                  "#2: POS 2.000 2.250 2.500 2.750 TC 4.000 6.000 COL 0.500 0.250 0.125 1.000",
                  "#3: POS 3.000 3.250 3.500 3.750 TC 6.000 9.000 COL 0.500 0.250 0.125 1.000",
              }))
        << log;
}

TEST_F(DrawCallNodeTest, AViewportCallListsItsVerticesAndModelMatrices) {
    projection().type = ProjectionType::Perspective;
    call().triangleCount = 1;
    call().faceIndicesStart = 2;
    call().minWorldMatrix = 1;
    call().maxWorldMatrix = 2;
    DrawData& data = workload.drawData;
    // The call starts at slot 2, so its triangle uses slots 2, 3 and 4, which hold vertices 1, 0
    // and 5. The number after # is the slot and INDEX is the vertex. The two leading 9s would show
    // up if the start were ignored.
    data.faceIndices = {9, 9, 1, 0, 5};
    // The vertex arrays hold two vertices, with 3 floats each for positions, 2 for texture
    // coordinates and 4 bytes for normal or colour. Vertex 0 is mostly zeros and vertex 1 has a
    // distinct value in each field, so a mixed-up field shows.
    data.posFloats = {0, 0, 0, 1.5f, 2.25f, -3.0f};
    data.tcFloats = {0, 0, 16.0f, 32.5f};
    data.normColBytes = {0, 0, 0, 0, 10, 20, 30, 255};
    data.viewProjIndices = {0, 4};
    data.worldIndices = {0, 5};
    data.fogIndices = {0, 6};
    data.lightIndices = {0, 7};
    data.lightCounts = {0, 2};
    data.lookAtIndices = {0, 8};
    data.posTransformed = {{}, {{1.0f, 2.0f, 3.0f, 4.0f}}};
    data.posScreen = {{}, {{100.0f, 200.0f, 0.12345f, 1.0f}}};
    data.worldTransformSegmentedAddresses = {0, 0x06001000, 0x06002000};
    data.worldTransformPhysicalAddresses = {0, 0x00101000, 0x00102000};
    // Maps each matrix to its group: the minimum matrix 1 uses group 1 and the maximum matrix 2
    // uses group 0. The two being different shows that the group is looked up for each matrix
    // separately.
    data.worldTransformGroupIndices = {0, 1, 0};
    data.transformGroups.resize(2);
    data.transformGroups[1].id = 0xABCD;
    data.transformGroups[1].position = 1;
    data.worldTransforms.resize(3);
    data.worldTransforms[1] = float4x4::identity();
    // Marks a single element, to tell rows from columns: m[3][0] has to appear as the first number
    // of the fourth printed row.
    data.worldTransforms[2].m[3][0] = 5.0f;
    frame();
    EXPECT_TRUE(shows("Face Indices Start: 2")) << log;
    EXPECT_FALSE(shows("> Triangle contents"));
    EXPECT_EQ(linesBetween("> Vertex contents", "> Min/Max"),
              (std::vector<std::string>{
                  "#2: INDEX 1 POS 1.50 2.25 -3.00 TC 16.00 32.50 NORM/COL 10 20 30 255 VIEWPROJ 4 WORLD 5 FOG 6 "
                  "LIGHT 7/2 LOOKAT 8 POS_TF 1.00 2.00 3.00 4.00 POS_SCR 100.00 200.00 0.1235",
                  "#3: INDEX 0 POS 0.00 0.00 0.00 TC 0.00 0.00 NORM/COL 0 0 0 0 VIEWPROJ 0 WORLD 0 FOG 0 "
                  "LIGHT 0/0 LOOKAT 0 POS_TF 0.00 0.00 0.00 0.00 POS_SCR 0.00 0.00 0.0000",
                  // Vertex 5 lies past the vertex arrays: zeros, not a read out of range.
                  "#4: INDEX 5 POS 0.00 0.00 0.00 TC 0.00 0.00 NORM/COL 0 0 0 0 VIEWPROJ 0 WORLD 0 FOG 0 "
                  "LIGHT 0/0 LOOKAT 0 POS_TF 0.00 0.00 0.00 0.00 POS_SCR 0.00 0.00 0.0000",
              }))
        << log;
    const std::string group1 = transformGroupText(data.transformGroups[1]);
    const std::string group0 = transformGroupText(data.transformGroups[0]);
    EXPECT_EQ(linesBetween("> Min/Max model matrix: 1/2", "> Combine"), (std::vector<std::string>{
                                                                            "Min matrix segmented address: 0x06001000",
                                                                            "Min matrix physical address: 0x00101000",
                                                                            "Min matrix group:",
                                                                            group1,
                                                                            "Min matrix:",
                                                                            "1.000000 0.000000 0.000000 0.000000",
                                                                            "0.000000 1.000000 0.000000 0.000000",
                                                                            "0.000000 0.000000 1.000000 0.000000",
                                                                            "0.000000 0.000000 0.000000 1.000000",
                                                                            "Max matrix segmented address: 0x06002000",
                                                                            "Max matrix physical address: 0x00102000",
                                                                            group0,
                                                                            "Max matrix:",
                                                                            "0.000000 0.000000 0.000000 0.000000",
                                                                            "0.000000 0.000000 0.000000 0.000000",
                                                                            "0.000000 0.000000 0.000000 0.000000",
                                                                            "5.000000 0.000000 0.000000 0.000000",
                                                                        }))
        << log;
}

TEST_F(DrawCallNodeTest, ChangedAttributesAreNamedAndNoneShowNoSection) {
    frame();
    EXPECT_FALSE(shows("Draw Attributes Changed"));
    // Bit 30 is set as well but is absent from the expected names, so it must not add a line.
    call().drawAttributes = DrawAttributes::fromMask((1u << 7) | (1u << 15) | (1u << 27) | (1u << 30));
    frame();
    EXPECT_EQ(linesBetween("Draw Attributes Changed", "Rect:"),
              (std::vector<std::string>{drawAttributeName(7), drawAttributeName(15), drawAttributeName(27)}))
        << log;
}

TEST_F(DrawCallNodeTest, TheCombinerNodeShowsBothCyclesFormulas) {
    call().combineL = 0x00FC1E04u;
    call().combineH = 0xFF17F7FFu;
    frame();
    // The formulas come from the same helper functions the test calls, with false for cycle 0 and
    // true for cycle 1. What is checked here is which cycle and which formula lands on which line,
    // and the two halves printed in decimal in the node's title.
    const uint32_t combine[2] = {call().combineL, call().combineH};
    EXPECT_EQ(linesBetween("> Combine: 16522756 4279760895", "> Other mode low"),
              (std::vector<std::string>{
                  "Cycle #0:",
                  "Color: " + colorCombinerFormula(combine, false),
                  "Alpha: " + alphaCombinerFormula(combine, false),
                  "Cycle #1:",
                  "Color: " + colorCombinerFormula(combine, true),
                  "Alpha: " + alphaCombinerFormula(combine, true),
              }))
        << log;
}

// Packs the blender selectors, each from 0 to 3, into the upper half of the low other-mode word;
// cycle 0 and cycle 1 alternate in steps of two bits. A larger value would spill into a
// neighbouring selector. For example, blender(3, 2, 1, 1, 2, 1, 0, 2) gives 0xE9460000. Note the
// order of the arguments: P, A, M, B.
uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                 uint32_t b1) {
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16);
}

TEST_F(DrawCallNodeTest, TheBlenderAnalysisOfEveryBranch) {
    // Bit 14 of the low word forces the blender, and the cycle type sits in bits 20 and 21 of the
    // high word. In the table, forcing makes the number of computed cycles equal to the number
    // used, and leaving it out lowers it by one: one cycle computes 0, two compute 1.
    constexpr uint32_t kForce = 1u << 14;
    constexpr uint32_t kOneCycle = 0u << 20;
    constexpr uint32_t kTwoCycle = 1u << 20;
    constexpr uint32_t kCopy = 2u << 20;
    struct Case {
        const char* name;
        uint32_t otherModeL;
        uint32_t otherModeH;
        // used, computed, simple, approximation (-1: not shown)
        int expected[4];
        // Per cycle passthrough, overflow, framebuffer; shown only without simple emulation.
        int flags[2][3];
    };
    const Case cases[] = {
        {"copy uses no cycle", kForce | blender(1, 0, 1, 0, 0, 0, 0, 0), kCopy, {0, 0, 1, -1}, {}},
        {"one cycle without force computes none", blender(1, 0, 1, 1, 0, 0, 0, 0), kOneCycle, {1, 0, 1, -1}, {}},
        {"one forced cycle blending over memory",
         kForce | blender(0, 0, 1, 1, 0, 0, 0, 0),
         kOneCycle,
         {1, 1, 0, 0},
         {{0, 1, 1}, {0, 0, 0}}},
        {"one forced cycle with a zero A is plain",
         kForce | blender(1, 3, 1, 1, 0, 0, 0, 0),
         kOneCycle,
         {1, 1, 1, -1},
         {}},
        {"one forced cycle without memory is simple",
         kForce | blender(0, 0, 2, 1, 0, 0, 0, 0),
         kOneCycle,
         {1, 1, 1, -1},
         {}},
        {"two cycles, both over memory by alpha",
         kForce | blender(0, 0, 1, 0, 0, 0, 1, 0),
         kTwoCycle,
         {2, 2, 0, 1},
         {{0, 0, 1}, {0, 0, 1}}},
        {"two cycles, the second approximation",
         kForce | blender(2, 1, 1, 0, 0, 2, 1, 0),
         kTwoCycle,
         {2, 2, 0, 2},
         {{0, 0, 1}, {0, 0, 1}}},
        {"two cycles, cycle 1 overflowing over memory",
         kForce | blender(0, 0, 0, 0, 1, 0, 0, 1),
         kTwoCycle,
         {2, 2, 0, 0},
         {{1, 0, 0}, {0, 1, 1}}},
        {"two cycles without force compute one", blender(0, 0, 0, 0, 1, 0, 0, 1), kTwoCycle, {2, 1, 1, -1}, {}},
    };
    // Each case overwrites both mode words and draws again, so no state of one case is left for
    // the next to depend on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call().otherModeL = c.otherModeL;
        call().otherModeH = c.otherModeH;
        frame();
        std::vector<std::string> expected = {
            "Blender cycles used: " + std::to_string(c.expected[0]),
            "Blender cycles computed: " + std::to_string(c.expected[1]),
            "Blender simple emulation: " + std::to_string(c.expected[2]),
        };
        if (c.expected[3] >= 0) expected.push_back("Blender approximation: " + std::to_string(c.expected[3]));
        // Starts at the "Force blender" line, as the combiner section above has a "Cycle #0:" line
        // of its own. The value of bit 14 is part of that line and is checked along with it.
        const std::vector<std::string> analysis =
            linesBetween("Force blender: " + std::to_string((c.otherModeL >> 14) & 1), "Cycle #0:");
        EXPECT_EQ(analysis, expected) << log;
        for (int cycle = 0; cycle < 2; cycle++) {
            // The combiner prints "Cycle #0:" and "Cycle #1:" too, so the search begins after the
            // first line starting with "Blender", which belongs to this section.
            const std::vector<std::string> shown = linesBetween(
                "Cycle #" + std::to_string(cycle) + ":", cycle == 0 ? "Cycle #1:" : "> Other mode high", "Blender");
            // Five lines are shown for each cycle: P, M, A, B and the colour formula. The check
            // also protects the indexing of shown[4] below.
            ASSERT_GE(shown.size(), 5u) << log;
            // The division belongs to the last computed cycle alone. With two computed cycles that
            // is cycle 1; with none computed the comparison is against -1, so neither cycle shows
            // a divisor.
            const bool divides = cycle == c.expected[1] - 1;
            EXPECT_EQ(shown[4].find(" / (") != std::string::npos, divides) << shown[4];
            if (c.expected[2] == 0) {
                // Three flag lines follow the five when simple emulation is off, also for a cycle
                // that is not used, as in the one-cycle case where cycle 1 shows zeros.
                ASSERT_EQ(shown.size(), 8u) << log;
                EXPECT_EQ(shown[5], "Passthrough: " + std::to_string(c.flags[cycle][0]));
                EXPECT_EQ(shown[6], "Numerator can overflow: " + std::to_string(c.flags[cycle][1]));
                EXPECT_EQ(shown[7], "Uses framebuffer color: " + std::to_string(c.flags[cycle][2]));
            } else {
                EXPECT_EQ(shown.size(), 5u) << log;
            }
        }
    }
}

TEST_F(DrawCallNodeTest, TheBlenderCycleLinesNameTheirInputs) {
    // The arguments give cycle 0 the selectors P 3, A 2, M 1, B 1 and cycle 1 the selectors P 2, A
    // 1, M 0, B 2. Both cycles are computed, as the force bit and the two-cycle type are set, so
    // the divisor appears on cycle 1 and not on cycle 0.
    call().otherModeL = (1u << 14) | blender(3, 2, 1, 1, 2, 1, 0, 2);
    call().otherModeH = 1u << 20;
    frame();
    // The divisor is a text of its own on the line, which the log joins with one more space.
    EXPECT_EQ(
        linesBetween("Cycle #1:", "Passthrough", "Blender"),
        (std::vector<std::string>{"P: BLEND_COLOR", "M: CC_OR_BLENDER", "A: FOG_ALPHA", "B: ONE",
                                  "Color = (BLEND_COLOR * FOG_ALPHA + CC_OR_BLENDER * ONE)  / (FOG_ALPHA + ONE)"}))
        << log;
    EXPECT_EQ(
        linesBetween("Cycle #0:", "Passthrough", "Blender"),
        (std::vector<std::string>{"P: FOG_COLOR", "M: FRAMEBUFFER_COLOR", "A: SHADE_ALPHA", "B: FRAMEBUFFER_ALPHA",
                                  "Color = (FOG_COLOR * SHADE_ALPHA + FRAMEBUFFER_COLOR * FRAMEBUFFER_ALPHA)"}))
        << log;
}

TEST_F(DrawCallNodeTest, OtherModeAndGeometryFlags) {
    // Sets some fields and leaves others at zero, so both outcomes are seen. The fields with two
    // bits are alpha compare at bit 0 (3), coverage destination at bit 8 (2) and Z mode at bit 10
    // (3).
    call().otherModeL = 3u | (2u << 8) | (1u << 12) | (1u << 3) | (1u << 2) | (1u << 5) | (3u << 10);
    // Texture filter value 1 in bits 12 and 13 has no name and has to read "Unknown". Texture
    // detail value 3 at bit 17 has both of its bits set and shows two names joined.
    call().otherModeH =
        (3u << 20) | (1u << 12) | (3u << 17) | (2u << 14) | (1u << 4) | (3u << 6) | (1u << 8) | (1u << 19);
    call().geometryMode = (1u << 17) | (1u << 19) | (1u << 2) | 0x3000u;
    // The masks come from the call rather than being fixed. The geometry mode has 0x3000 set, of
    // which the mask keeps 0x1000, shown as 4096; the smooth-shading mask 0x200000 meets no set
    // bit and shows 0.
    call().cullMask = 0x1000u;
    call().shadeSmoothMask = 0x200000u;
    frame();
    EXPECT_EQ(linesBetween("> Other mode low: " + std::to_string(call().otherModeL), "Blender"),
              (std::vector<std::string>{"Alpha compare: G_AC_DITHER", "Coverage destination: CVG_DST_FULL",
                                        "Coverage multiply alpha: 1", "Alpha coverage select: 0",
                                        "Color on coverage: 0", "Anti-aliasing enabled: 1", "Z source: G_ZS_PRIM",
                                        "Z compare: 0", "Z update: 1", "Z mode: ZMODE_DEC", "Force blender: 0"}))
        << log;
    EXPECT_EQ(linesBetween("> Other mode high: " + std::to_string(call().otherModeH), "> Geometry mode"),
              (std::vector<std::string>{
                  "Cycle type: G_CYC_FILL", "Texture filtering: Unknown", "Texture detail: G_TD_SHARPEN | G_TD_DETAIL",
                  "Texture LUT: G_TT_RGBA16", "Alpha Dither: G_AD_NOTPATTERN", "RGB Dither: G_CD_DISABLE",
                  "Combiner key: G_CK_KEY", "Texture LOD: G_TL_TILE", "Texture perspective: G_TP_PERSP"}))
        << log;
    EXPECT_EQ(linesBetween("> Geometry mode: " + std::to_string(call().geometryMode), "Prim color"),
              (std::vector<std::string>{"Lighting: 1", "Point lighting: 0", "Texture gen: 0", "Texture gen linear: 1",
                                        "Fog: 0", "Cull flags: 4096", "Shading: 1", "Shading smooth: 0"}))
        << log;
}

TEST_F(DrawCallNodeTest, TheFillColorFollowsTheColorImageSize) {
    // With the default colour image size the text is made from the low 16 bits, 0x5678. With size
    // 3 all four bytes count, each divided by 255: 0x12 is 18 / 255 = 0.070588 and 0x78 is 120 /
    // 255 = 0.470588.
    call().fillColor = 0x12345678u;
    call().scissor = FixedPointRect(0, 4, 1280, 960);
    call().scissorMode = 2;
    call().rdpParams.convertK[0] = -3;
    call().rdpParams.convertK[5] = 7;
    frame();
    // 0x5678 as RGBA5551: red 10, green 19, blue 30 of 31, alpha 0.
    const float4 rgba16 = rgba16ToFloat4(0x5678);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Fill color: %f %f %f %f", rgba16.x, rgba16.y, rgba16.z, rgba16.w);
    EXPECT_TRUE(shows(expected)) << log;
    EXPECT_TRUE(shows("Convert K: -3 0 0 0 0 7"));
    EXPECT_TRUE(shows("Scissor: 0 4 1280 960"));
    EXPECT_TRUE(shows("Scissor Mode: 2"));
    workload.fbPairs[0].colorSiz = 3;
    frame();
    EXPECT_TRUE(shows("Fill color: 0.070588 0.203922 0.337255 0.470588")) << log;
}

TEST_F(DrawCallNodeTest, LoadOperationsShowTheirImageTileAndCommand) {
    // The call owns operations 1 to 3 of the shared list, and the node numbers them from 0 for the
    // call, so list entry 1 appears as "Load operation #0". Entry 0 belongs to no tested
    // operation.
    call().loadIndex = 1;
    call().loadCount = 3;
    workload.drawData.loadOperations.resize(4);
    LoadOperation& tile = workload.drawData.loadOperations[1];
    tile.type = LoadOperationType::Tile;
    tile.texture = {0x80123450u, 2, 1, 64};
    tile.tile.fmt = 1;
    tile.tile.siz = 7;
    tile.tile.cms = 3;
    tile.tile.cmt = 9;
    tile.tile.uls = 6;
    // Both the tile descriptor and the operation have an upper left S, with different values on
    // purpose: 6 shows as 1.50 in the "Tile" part and 2 as 0.50 in the "Operation" part.
    tile.tileIndex = 7;
    tile.uls = 2;
    tile.lrt = 10;
    LoadOperation& block = workload.drawData.loadOperations[2];
    block.type = LoadOperationType::Block;
    block.tileIndex = 5;
    block.lrs = 2047;
    // For a block the same field is shown as DXT and left undivided, 0x800 being 2048, whereas the
    // tile operation above prints its `lrt` of 10 as the coordinate 2.50.
    block.lrt = 0x800;
    // A value outside the named types must still draw. The "Type:" line stays without a name and
    // no coordinate lines follow it.
    workload.drawData.loadOperations[3].type = static_cast<LoadOperationType>(9);
    frame();
    EXPECT_EQ(linesBetween("> Load operation #0:", "> Load operation #1:"),
              (std::vector<std::string>{"Texture",
                                        "Address: 0x80123450",
                                        "Color format: G_IM_FMT_CI",
                                        "Pixel size: G_IM_SIZ_8b",
                                        "Width: 64",
                                        "Tile",
                                        "Addressing S G_TX_MIRROR | G_TX_CLAMP",
                                        "Addressing T " + textureAddressingName(9),
                                        "Mask S 0",
                                        "Mask T 0",
                                        "Shift S 0",
                                        "Shift T 0",
                                        "Upper left S 6 (1.50)",
                                        "Upper left T 0 (0.00)",
                                        "Lower right S 0 (0.00)",
                                        "Lower right T 0 (0.00)",
                                        "Color format: " + colorFormatName(1),
                                        "Pixel size: " + pixelSizeName(7),
                                        "Line 0",
                                        "TMEM 0",
                                        "Palette 0",
                                        "Operation",
                                        "Type: Tile",
                                        "Tile #7",
                                        "Upper left S 2 (0.50)",
                                        "Upper left T 0 (0.00)",
                                        "Lower right S 0 (0.00)",
                                        "Lower right T 10 (2.50)"}))
        << log;
    const std::vector<std::string> second = linesBetween("> Load operation #1:", "> Load operation #2:");
    const std::vector<std::string> blockLines(std::find(second.begin(), second.end(), "Operation"), second.end());
    EXPECT_EQ(blockLines,
              (std::vector<std::string>{"Operation", "Type: Block", "Tile #5", "Upper left S 0 (0.00)",
                                        "Upper left T 0 (0.00)", "Lower right S 2047 (511.75)", "DXT 2048"}))
        << log;
    const std::vector<std::string> third = linesBetween("> Load operation #2:", "> Combine");
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(third.back(), "Type:") << log;
}

TEST_F(DrawCallNodeTest, TextureTilesShowTexcoordsOnlyWhenValidAndTheirTileCopy) {
    DrawCallTile& plain = addTile(0x1111);
    plain.sampleWidth = 32;
    plain.sampleHeight = 16;
    plain.minTexcoord[0] = -2;
    // Minimum and maximum T are equal here, which counts as a valid range, as does a negative
    // minimum. The next tile has a minimum S of 5 above its maximum of 4, and that alone removes
    // both texcoord lines although its T range is fine.
    plain.minTexcoord[1] = 3;
    plain.maxTexcoord[0] = 40;
    plain.maxTexcoord[1] = 3;
    DrawCallTile& inverted = addTile(0x2222);
    inverted.minTexcoord[0] = 5;
    inverted.maxTexcoord[0] = 4;
    inverted.minTexcoord[1] = 0;
    inverted.maxTexcoord[1] = 9;
    // For a tile that uses a tile copy, the texture hash serves as the id of the copy. 77 is
    // registered with the framebuffer manager just below and 78 is not, so the latter must show no
    // "Tile Copy" line.
    addTile(77).usesTileCopy = 1;
    addTile(78).usesTileCopy = 1;
    TileCopy& copy = framebuffers.tileCopies[77];
    copy.id = 77;
    copy.address = 0x00200000;
    copy.left = 8;
    copy.top = 16;
    copy.width = 64;
    copy.height = 32;
    frame();
    const std::vector<std::string> first = linesBetween("> Texture tile #0:", "> Texture tile #1:");
    EXPECT_NE(std::find(first.begin(), first.end(), "Sample Width 32"), first.end()) << log;
    EXPECT_NE(std::find(first.begin(), first.end(), "Sample Height 16"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "Min Texcoord: -2 3"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "Max Texcoord: 40 3"), first.end());
    const std::vector<std::string> second = linesBetween("> Texture tile #1:", "> Texture tile #2:");
    EXPECT_EQ(std::count_if(second.begin(), second.end(),
                            [](const std::string& l) { return l.find("Texcoord") != std::string::npos; }),
              0)
        << log;
    const std::vector<std::string> copied = linesBetween("> Texture tile #2:", "> Texture tile #3:");
    ASSERT_FALSE(copied.empty()) << log;
    EXPECT_EQ(copied.back(), "[ Dump TMEM ]");
    EXPECT_EQ(linesBetween("> Tile Copy ID 77", "[ Dump TMEM ]"),
              (std::vector<std::string>{"Address 2097152 / 0x200000", "Left 8", "Top 16", "Width 64", "Height 32"}))
        << log;
    const std::vector<std::string> missing = linesBetween("> Texture tile #3:", "> Combine");
    EXPECT_EQ(std::count_if(missing.begin(), missing.end(),
                            [](const std::string& l) { return l.find("Tile Copy") != std::string::npos; }),
              0)
        << log;
}

TEST_F(DrawCallNodeTest, CreateDrawCallModFillsEightSlotsOfTheKeyAndTheInspectorTakesIt) {
    // Ten tiles for eight slots: the hashes 0x1008 and 0x1009 have to be left out. The third tile
    // has hash 0 and keeps its slot as 0, without the later ones moving up, and the tile copy at
    // index 3 keeps its hash 0x1003.
    for (uint64_t t = 0; t < 10; t++) addTile(t == 2 ? 0 : 0x1000 + t);
    workload.drawData.callTiles[3].usesTileCopy = 1;
    call().combineL = 0x11111111u;
    call().combineH = 0x22222222u;
    call().otherModeL = 0x33333333u;
    call().otherModeH = 0x44444444u;
    call().geometryMode = 0x55555555u;
    // Fills the slots with a value no tile has, so a slot that is skipped rather than written is
    // noticed, above all slot 2, which has to become 0.
    std::fill(std::begin(newModKey.tmemHashes), std::end(newModKey.tmemHashes), 0xDEADull);
    frame();
    // Drawing the node without a press must not request a mod.
    EXPECT_FALSE(createMod);
    click({}, "Create draw call mod");
    EXPECT_TRUE(createMod);
    const uint64_t expected[8] = {0x1000, 0x1001, 0, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(newModKey.tmemHashes)));
    EXPECT_EQ(newModKey.combineL, 0x11111111u);
    EXPECT_EQ(newModKey.combineH, 0x22222222u);
    EXPECT_EQ(newModKey.otherModeL, 0x33333333u);
    EXPECT_EQ(newModKey.otherModeH, 0x44444444u);
    EXPECT_EQ(newModKey.geometryMode, 0x55555555u);

    // The game editor hands the key to the draw-call library window, which makes it a preset for this draw.
    DrawCallPresetInspector inspector;
    ImGui::NewFrame();
    inspector.inspect(newModKey);
    ImGui::Render();
    EXPECT_TRUE(inspector.drawCallPicked);
    // Compares the whole key byte by byte, so a field not named in the checks above is covered
    // too. The masks that follow have all bits set, so the new preset starts out requiring an
    // exact match in those fields.
    EXPECT_EQ(std::memcmp(&inspector.scratchPreset.key, &newModKey, sizeof(DrawCallKey)), 0);
    EXPECT_EQ(inspector.scratchPreset.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(inspector.scratchPreset.mask.attribute, ~0ull);
}

class ShaderDumpTest : public DrawCallNodeTest {
protected:
    fs::path folder;
    void SetUp() override {
        DrawCallNodeTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process share the name, which is why TearDown removes the folder each
        // time.
        folder = fs::temp_directory_path() / ("lumo_shader_dump_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        call().shaderDescription = {0x00FC1E04u, 0xFF17F7FFu, 0x0C184240u, 0x00102CF0u, 8u};
    }
    void TearDown() override {
        fs::remove_all(folder);
        DrawCallNodeTest::TearDown();
    }
};

TEST_F(ShaderDumpTest, EachButtonWritesItsShaderTextOverAnyOldFile) {
    const RasterShaderText text = RasterShader::generateShaderText(call().shaderDescription);
    ASSERT_FALSE(text.pixelShader.empty());
    // If both texts were equal, a button writing the wrong shader would go unnoticed.
    ASSERT_NE(text.pixelShader, text.vertexShader);
    struct Case {
        const char* button;
        const std::string& expected;
    };
    for (const Case& c : {Case{"Dump Pixel Shader", text.pixelShader}, Case{"Dump Vertex Shader", text.vertexShader}}) {
        SCOPED_TRACE(c.button);
        FakeDialogs dialogs;
        // The file is filled beforehand with twice the length of the pixel shader, so that old
        // content left after a shorter text would make the comparison fail.
        dialogs.answer = folder / "shader.hlsl";
        { std::ofstream(dialogs.answer) << std::string(text.pixelShader.size() * 2, 'x'); }
        click({}, c.button);
        // Exactly one request, although the click takes several frames: the dialog opens for the
        // press and not while the button is merely drawn, hovered or held.
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, platform::FileDialogKind::save_file);
        ASSERT_EQ(dialogs.requests[0].filters.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].filters[0].name, "HLSL");
        EXPECT_EQ(dialogs.requests[0].filters[0].patterns, std::vector<std::string>{"*.hlsl"});
        EXPECT_EQ(readFile(dialogs.answer), c.expected);
    }
}

TEST_F(ShaderDumpTest, BothButtonsPressedInOneFrameWriteThePixelShaderOnce) {
    const RasterShaderText text = RasterShader::generateShaderText(call().shaderDescription);
    FakeDialogs dialogs;
    dialogs.answer = folder / "shader.hlsl";
    // The mouse presses the pixel-shader button while navigation activates the vertex-shader button, so
    // that both report their press in the frame the mouse button goes up.
    const ImGuiID vertexButton = itemId({}, "Dump Vertex Shader");
    // ActivateItem takes effect in the frame after it is called. Calling it while the mouse button
    // goes down therefore puts it in the release frame, where the pixel-shader button reports its
    // press. The id was fetched earlier because itemId() draws a frame of its own.
    click({}, "Dump Pixel Shader", [&] { ImGui::ActivateItem(vertexButton); });
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(readFile(dialogs.answer), text.pixelShader);
}

TEST_F(ShaderDumpTest, ACancelledOrUnwritablePathWritesNothing) {
    FakeDialogs dialogs;
    // `answer` is still empty, which the fake reports as a cancelled dialog.
    click({}, "Dump Vertex Shader");
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(fs::is_empty(folder));
    // The parent folder does not exist, so the file cannot be opened. The missing folder must not
    // be created either.
    dialogs.answer = folder / "missing" / "shader.hlsl";
    click({}, "Dump Pixel Shader");
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(DrawCallNodeTest, DumpTMEMWritesTheStoredBytesUnchanged) {
    addTile(0xAB);
    workload.id = 42;
    textures.hashes = {0xAB};
    // Every byte value, with the line ends a text stream would translate.
    for (int i = 0; i < 512; i++) textures.record.bytesTMEM.push_back(static_cast<uint8_t>(i * 7));
    textures.record.bytesTMEM.insert(textures.record.bytesTMEM.end(), {'\r', '\n', '\n', 0x1A, 0});
    const fs::path path = fs::temp_directory_path() / ("lumo_tmem_" + std::to_string(::getpid()) + ".bin");
    { std::ofstream(path) << std::string(4096, 'x'); }
    FakeDialogs dialogs;
    dialogs.answer = path;
    // The path mirrors the node's id stack: the tile's number within the call, then the text id of
    // its tree node. The same path reaches the "Replace" button in another test.
    click({"#0", "Texture tile"}, "Dump TMEM");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, platform::FileDialogKind::save_file);
    ASSERT_EQ(dialogs.requests[0].filters.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].filters[0].name, "BIN Files");
    EXPECT_EQ(dialogs.requests[0].filters[0].patterns, std::vector<std::string>{"*.bin"});
    const std::string written = readFile(path);
    EXPECT_EQ(written, std::string(textures.record.bytesTMEM.begin(), textures.record.bytesTMEM.end()));
    // One use in total, with the workload's id as the frame number. The frames drawn around the
    // press must not ask for the texture.
    EXPECT_EQ(textures.uses, (std::vector<std::pair<uint64_t, uint64_t>>{{0xAB, 42}}));
    // The record is read under the use lock, and the lock is given back.
    EXPECT_EQ(textures.lockDepthAtRecord, 1);
    EXPECT_EQ(textures.lockDepth, 0);
    fs::remove(path);
}

TEST_F(DrawCallNodeTest, DumpTMEMDoesNothingForATextureTheCacheLacks) {
    addTile(0xAB);
    workload.id = 42;
    FakeDialogs dialogs;
    dialogs.answer = fs::temp_directory_path() / ("lumo_tmem_never_" + std::to_string(::getpid()) + ".bin");
    click({"#0", "Texture tile"}, "Dump TMEM");
    // The use is still requested once, but with nothing found no dialog may appear, so the user is
    // not asked for a file that would not be written.
    EXPECT_EQ(textures.uses, (std::vector<std::pair<uint64_t, uint64_t>>{{0xAB, 42}}));
    EXPECT_TRUE(dialogs.requests.empty());
    // Found by hash, but without a texture record.
    textures.hashes = {0xAB};
    // The second case gets past useTexture and stops at the missing record. The lock depth checked
    // at the end shows that it is released on this early way out as well.
    textures.hasTexture = false;
    click({"#0", "Texture tile"}, "Dump TMEM");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(textures.lockDepth, 0);
    EXPECT_FALSE(fs::exists(dialogs.answer));
}

TEST_F(DrawCallNodeTest, AReplacementMadeFromATileShiftsOnlyForFilteredDrawsThatDoNotCopy) {
    addTile(0x5150);
    addTile(77).usesTileCopy = 1;
    textures.packFolder = fs::temp_directory_path() / "pack";
    FakeDialogs dialogs;
    // Lies inside the pack folder, so the replacement has to be recorded with the relative path
    // "wall.png".
    dialogs.answer = textures.packFolder / "wall.png";
    frame();
    // The panel belongs to the texture's tile; a tile-copy tile has none.
    const std::vector<std::string> shown = lines();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& l) { return l.rfind("Hash: ", 0) == 0; }),
              1)
        << log;
    EXPECT_TRUE(shows("Hash: 0x0000000000005150 [ Replace ] [ Copy hash ]")) << log;
    struct Case {
        const char* name;
        uint32_t otherModeH;
        ReplacementShift shift;
    };
    // The filter is in bits 12 and 13 and the cycle type in bits 20 and 21. Filter 0 and cycle
    // type 2 each lead to None, and the other combinations listed lead to Auto. For instance, (2
    // << 12) | (2 << 20) filters but copies, so it gives None, while the same filter with cycle
    // type 3 gives Auto.
    const Case cases[] = {
        {"bilinear, one cycle", 2u << 12, ReplacementShift::Auto},
        {"average, two cycles", (3u << 12) | (1u << 20), ReplacementShift::Auto},
        {"the unnamed filter 1 is not point sampling", 1u << 12, ReplacementShift::Auto},
        {"bilinear, fill", (2u << 12) | (3u << 20), ReplacementShift::Auto},
        {"point sampling", 0u, ReplacementShift::None},
        {"bilinear, copy", (2u << 12) | (2u << 20), ReplacementShift::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call().otherModeH = c.otherModeH;
        // Cleared for each case, as `added` would otherwise keep growing and index 0 would still
        // be the first case's entry.
        textures.added.clear();
        click({"#0", "Texture tile"}, "Replace");
        ASSERT_EQ(textures.added.size(), 1u);
        EXPECT_EQ(textures.added[0].hash, 0x5150u);
        EXPECT_EQ(textures.added[0].path, "wall.png");
        EXPECT_EQ(textures.added[0].shift, c.shift);
    }
}

TEST_F(DrawCallNodeTest, TheSelectionOpensOnlyTheSelectedCallAndItsLoadOperationAndTile) {
    projection().drawCalls.resize(3);
    for (DrawCall& draw : projection().drawCalls) {
        draw.loadIndex = 2;
        draw.loadCount = 2;
        draw.tileIndex = 0;
        draw.tileCount = 2;
    }
    workload.drawData.loadOperations.resize(4);
    workload.drawData.callTiles.resize(2);
    // Neither the log nor the fixture opens anything here, so what is open was opened by the
    // selection.
    logDepth = 0;
    openHeader.reset();
    debugger.openSelection = true;
    debugger.selectedCall = 2;
    // Selected operations are counted in the workload's whole list, not within the call. The
    // call's operations start at 2, so 3 is its second one, shown as "Load operation #1". The
    // selected tile 0 is shown as #0, since the tiles start at 0.
    debugger.selectedLoadOperation = 3;
    debugger.selectedTextureTile = 0;
    frame();
    EXPECT_TRUE(shows("Triangle count: 0")) << log;
    EXPECT_EQ(linesBetween("> Load operation #0:", "> Load operation #1:"), std::vector<std::string>{}) << log;
    const std::vector<std::string> operation = linesBetween("> Load operation #1:", "> Texture tile #0:");
    ASSERT_FALSE(operation.empty()) << log;
    EXPECT_EQ(operation.front(), "Texture");
    const std::vector<std::string> tile = linesBetween("> Texture tile #0:", "> Texture tile #1:");
    ASSERT_FALSE(tile.empty()) << log;
    EXPECT_EQ(tile.front(), "Addressing S G_TX_WRAP");
    EXPECT_EQ(linesBetween("> Texture tile #1:", "> Combine"), std::vector<std::string>{}) << log;

    // The header stays open once the selection has been revealed, until another selection closes it.
    debugger.openSelection = false;
    frame();
    EXPECT_TRUE(shows("Triangle count: 0")) << log;
    debugger.openSelection = true;
    // Call 2 is still the one drawn, so choosing call 1 has to close its header, even though ImGui
    // had remembered it as open.
    debugger.selectedCall = 1;
    frame();
    EXPECT_FALSE(shows("Triangle count: 0")) << log;
}

}  // namespace
}  // namespace Lumo
