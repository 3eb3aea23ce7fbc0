// The game editor without a renderer: an ImGui context with a display size and a built font atlas,
// items pressed through ImGui's own activation (as keyboard navigation presses them) and the text
// each frame drew read from ImGui's log. The texture cache and the dialogs are fakes.
#include "lumo/editor/game_editor.hpp"

#include <cmath>
#include <deque>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/common/transform_math.hpp"
#include "lumo/workload_thread/workload_queue.hpp"
#include "platform/platform.hpp"

namespace Lumo {
namespace {

using API = UserConfiguration::GraphicsAPI;

// Owns one ImGui context for the length of a test. Copying is deleted because two owners would
// destroy the same context twice. A test declares it before anything that draws, so the context
// exists first and goes last.
class Headless {
public:
    Headless() {
        // With no other context alive, the new one becomes current, which the GetIO call below
        // depends on.
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a settings file, window places and tab choices from one run cannot leak into the
        // next.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1600.0f, 1400.0f);
        // ImGui needs a positive time step. A fixed one keeps frames independent of how fast the
        // test runs.
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the font atlas. Without a renderer backend to do it,
        // NewFrame would assert on an unbuilt atlas. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~Headless() { ImGui::DestroyContext(context_); }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // One frame; returns the text it drew (labels and texts alike, one row a line).
    std::string frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        // The log goes to ImGui's own clipboard, which keeps it in the context here.
        ImGui::LogToClipboard();
        body();
        // Finishing the log is what moves the collected text to the clipboard, so the read below
        // has to come after it.
        ImGui::LogFinish();
        ImGui::Render();
        // The clipboard gives null until something has been put there, and that becomes an empty
        // string.
        const char* text = ImGui::GetClipboardText();
        return text != nullptr ? text : "";
    }

private:
    ImGuiContext* context_ = nullptr;
};

// An id as ImGui forms it from a window name and the labels pushed below it.
ImGuiID idOf(std::initializer_list<const char*> path) {
    ImGuiID id = 0;
    // Each hash seeds the next, as ImGui's id stack does, starting from zero for the window name.
    // The whole label is hashed, including a "##" suffix that is not displayed.
    for (const char* label : path) id = ImHashStr(label, 0, id);
    return id;
}

ImGuiID tabId(const char* tab) { return idOf({"Game editor", "##tabs", tab}); }
// Tab contents are drawn under the tab's own id, which itself sits under the tab bar's, so the
// path has four parts. This holds only for widgets that are not inside a further id scope.
ImGuiID itemId(const char* tab, const char* label) { return idOf({"Game editor", "##tabs", tab, label}); }

// The open combo's entry, by position (the list combo pushes each position as an int id) or, for a
// combo of selectables, by label alone (index -1).
ImGuiID comboEntry(int index, const char* label) {
    // The popup window exists only once the frame that opens the combo has been drawn, so call
    // this after pressing the combo. If nothing opened, the result is 0, and activating id 0
    // presses nothing. The tests of greyed combos rely on that.
    ImGuiWindow* popup = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    if (popup == nullptr) return 0;
    if (index < 0) return ImHashStr(label, 0, popup->ID);
    // The bytes of the index are hashed with the popup's id as seed, just as PushID(int) does, and
    // the label is hashed on top of that.
    return ImHashStr(label, 0, ImHashData(&index, sizeof(index), popup->ID));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An in-memory pack store. Loading, saving, removing and clearing leave a line in calls, while the
// two default setters only change the configuration, so they do not disturb expectations about the
// call list.
class FakePacks : public TexturePackControls {
public:
    std::vector<ReplacementDirectory> sources;
    // Set by the tests alone. Loading or clearing sources does not change it, so a test that
    // changes the number of sources must keep this in step itself.
    bool folder = false;
    ReplacementConfiguration configuration;
    std::vector<std::string> calls;

    std::vector<ReplacementDirectory> replacementDirectories() override { return sources; }
    bool directoryMode() override { return folder; }
    ReplacementConfiguration replacementConfiguration() override { return configuration; }
    void setDefaultShift(ReplacementShift shift) override { configuration.defaultShift = shift; }
    void setDefaultOperation(ReplacementOperation operation) override { configuration.defaultOperation = operation; }
    bool loadReplacementDirectory(const ReplacementDirectory& source) override {
        // The bar separates the path from the zip base, so an empty base is visible as a trailing
        // bar: "load /packs/one.lmz|".
        calls.push_back("load " + source.dirOrZipPath.string() + "|" + source.zipBasePath);
        sources = {source};
        return true;
    }
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& list) override {
        // Paths are appended in list order, so the recorded string also checks the order of
        // loading.
        std::string call = "loadAll";
        for (const ReplacementDirectory& source : list) call += " " + source.dirOrZipPath.string();
        calls.push_back(call);
        sources = list;
        return true;
    }
    bool saveReplacementDatabase() override {
        calls.push_back("save");
        return true;
    }
    void removeUnusedReplacements() override { calls.push_back("removeUnused"); }
    void clearReplacementDirectories() override {
        calls.push_back("clear");
        sources.clear();
    }
    // Three different sizes in bytes, so that mixed-up values would show. The Render tab's test
    // expects 3 << 20 to appear as 3.0 MB and 512 << 20 as 512 MB.
    void poolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit) override {
        used = 3 << 20;
        cached = 1 << 20;
        limit = 512ull << 20;
    }
    // Expected on the Render tab as 2.500000ms, so the value is in microseconds.
    uint64_t averageStreamTime() override { return 2500; }
};

// Dialog answers in order; each request is recorded.
struct FakeDialogs {
    std::deque<std::filesystem::path> answers;
    std::vector<platform::FileDialogRequest> requests;

    // The handler captures this object's address, so the object must stay in place while it is
    // registered. The destructor takes the handler away again before the address becomes stale.
    FakeDialogs() {
        platform::set_file_dialog_handler([this](const platform::FileDialogRequest& request) {
            requests.push_back(request);
            std::vector<std::filesystem::path> out;
            // An empty list stands for a cancelled dialog. It results from an exhausted queue or
            // from an empty path. The empty path is still popped, so a cancel can be placed
            // between or after real answers.
            if (!answers.empty()) {
                if (!answers.front().empty()) out.push_back(answers.front());
                answers.pop_front();
            }
            return out;
        });
    }
    ~FakeDialogs() { platform::set_file_dialog_handler({}); }
};

class GameEditorTest : public ::testing::Test {
protected:
    // Declared first so that the ImGui context outlives the editor and everything else in the
    // fixture.
    Headless gui;
    UserConfiguration user;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancement;
    SharedRenderState shared;
    // Never set up: the editor only switches its two flags.
    struct IdleBackend : WorkloadBackend {
        void processWorkloads(Workload&, const WorkloadFrame&) override {}
    } backend;
    // Takes the shared state and the backend, so both are declared above it and are constructed
    // before it.
    WorkloadQueue workloadQueue{shared, backend};
    FakePacks packs;
    bool hardwareResolve = false;
    GameEditor editor;
    // Holds what the latest frame reported and is overwritten by the next one, so a test must
    // check it before it draws again.
    GameEditorChanges changes;

    void SetUp() override {
        editor.userConfig = &user;
        editor.emulatorConfig = &emulator;
        editor.enhancementConfig = &enhancement;
        editor.shared = &shared;
        editor.workloadQueue = &workloadQueue;
        editor.texturePacks = &packs;
        editor.hardwareResolve = &hardwareResolve;
        editor.device.capabilities.sampleLocations = true;
        // Each bit stands for the sample count of its own value: 0xF is 1, 2, 4 and 8 samples.
        // Colour and depth start out equal, and a test narrows one of them to see the
        // intersection.
        editor.device.colorSampleCounts = 0xF;
        editor.device.depthSampleCounts = 0xF;
        // The API the renderer is taken to be running on. The restart notice is judged against it.
        editor.inspectorGraphicsAPI = API::Vulkan;
    }

    // One editor frame (window placed so that nothing is clipped), then what it changed is published.
    std::string frame() {
        const std::string text = gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(1500.0f, 1300.0f));
            changes = editor.drawWindow(nullptr, nullptr, false);
        });
        // Publishing comes after drawing and may correct the configuration, so the returned text
        // shows the values as they were before that correction.
        editor.publish(changes);
        return text;
    }
    // Presses the item in the next frame and returns that frame's text.
    std::string press(ImGuiID id) {
        // Activation is only queued here and takes effect when an item with this id is submitted
        // in the next frame. An id that is not drawn then has no effect.
        ImGui::ActivateItem(id);
        return frame();
    }
    // Takes three frames: the first creates the window and its tab bar, the second presses the
    // tab, and the third draws the contents of the newly selected tab.
    void openTab(const char* tab) {
        frame();
        press(tabId(tab));
        frame();
    }
    // Picks entry `index` (labelled `label`) of a list combo of the Configuration tab.
    std::string pick(const char* combo, int index, const char* label) {
        // The first press opens the popup and the second activates the entry, whose id can be
        // computed only in between. Afterwards changes describes the second frame, the one in
        // which the value was picked.
        press(itemId("Configuration", combo));
        return press(comboEntry(index, label));
    }
};

TEST_F(GameEditorTest, TheFourTabsInTheirOrderAndTheConfigurationTabFirst) {
    frame();
    const std::string text = frame();
    // The tab bar is looked up in ImGui's own table by the same path hash that tabId extends, so
    // order and selection are read directly rather than from the drawn text.
    ImGuiTabBar* bar = GImGui->TabBars.GetByKey(idOf({"Game editor", "##tabs"}));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->Tabs.Size, 4);
    const char* tabs[] = {"Configuration", "Textures", "Debugger", "Render"};
    for (int i = 0; i < 4; i++) EXPECT_EQ(bar->Tabs[i].ID, tabId(tabs[i])) << tabs[i];
    EXPECT_EQ(bar->SelectedTabId, tabId("Configuration"));
    EXPECT_TRUE(contains(text, "User Configuration (persistent)"));
    EXPECT_TRUE(contains(text, "Emulator Configuration (not persistent)"));
    EXPECT_TRUE(contains(text, "Enhancement Configuration (not persistent)"));
    // Manual-only controls are hidden while their modes are not Manual.
    EXPECT_FALSE(contains(text, "Resolution Multiplier"));
    EXPECT_FALSE(contains(text, "Refresh Rate Target"));
    EXPECT_FALSE(contains(text, "You must restart")) << "Automatic runs as Vulkan here";
}

// A combo's popup ends ImGui's log, so what a change shows is read in the frame after it.
TEST_F(GameEditorTest, MetalIsShownUnavailableAndPublishedAsAutomatic) {
    // Written straight into the configuration, so the first frame draws Metal before any
    // publishing could replace it. That is the way to see the notice for an unavailable API.
    user.graphicsAPI = API::Metal;
    const std::string text = frame();
    EXPECT_TRUE(contains(text, "This API is not available on this platform!")) << text;
    EXPECT_FALSE(contains(text, "You must restart"));

    user.graphicsAPI = API::Vulkan;
    frame();
    pick("Graphics API", 2, "Metal");
    EXPECT_TRUE(changes.userConfiguration);
    // Validation changes the editor's own record as well as the shared copy, so the combo shows
    // Automatic from the next frame on.
    EXPECT_EQ(user.graphicsAPI, API::Automatic) << "publishing validates";
    EXPECT_EQ(shared.userConfig.graphicsAPI, API::Automatic);
    EXPECT_TRUE(editor.userConfigurationChanged);
    const std::string next = frame();
    EXPECT_FALSE(contains(next, "This API is not available on this platform!"));
    // ImGui logs a combo as its preview in braces followed by its label.
    EXPECT_TRUE(contains(next, "{ Automatic } Graphics API")) << next;
}

TEST_F(GameEditorTest, AnotherAPIThanTheRunningOneAsksForARestartAndIsStillPublished) {
    frame();
    pick("Graphics API", 0, "D3D12");
    EXPECT_TRUE(changes.userConfiguration);
    // Unlike Metal, D3D12 passes validation here and reaches the shared copy unchanged.
    EXPECT_EQ(shared.userConfig.graphicsAPI, API::D3D12);
    EXPECT_TRUE(shared.configPending);
    EXPECT_TRUE(editor.userConfigurationChanged);
    EXPECT_TRUE(contains(frame(), "You must restart the application for this change to be applied."));
    // The notice is a comparison made in each frame, not a latch: once the running API equals the
    // chosen one, it disappears.
    editor.inspectorGraphicsAPI = API::D3D12;
    EXPECT_FALSE(contains(frame(), "You must restart"));
}

TEST_F(GameEditorTest, ResolutionControlsRecreateTargetsAndOthersDoNot) {
    struct Case {
        const char* combo;
        int index;
        const char* label;
        bool recreate;
    };
    for (const Case& c : {Case{"Resolution Mode", 2, "Manual", true}, Case{"Aspect Ratio Mode", 1, "Expand", true},
                          Case{"Filtering", 0, "Nearest", false}, Case{"Upscale 2D Mode", 2, "All", false}}) {
        shared.configPending = false;
        // Starts as the opposite of what is expected, so publishing has to write the flag in both
        // directions. For Filtering it begins true and must end false; for Resolution Mode it
        // begins false and must end true.
        shared.resetTargets = !c.recreate;
        shared.configApplied = true;
        frame();
        pick(c.combo, c.index, c.label);
        EXPECT_TRUE(shared.configPending) << c.combo;
        EXPECT_EQ(shared.resetTargets, c.recreate) << c.combo;
        EXPECT_FALSE(shared.configApplied) << c.combo;
        EXPECT_EQ(changes.resolution, c.recreate) << c.combo;
    }
    // The picks add up over the loop because the configuration is not reset, so Manual from the
    // first case is still in force after the last one.
    EXPECT_EQ(shared.userConfig.resolution, UserConfiguration::Resolution::Manual);
    EXPECT_EQ(shared.userConfig.filtering, UserConfiguration::Filtering::Nearest);
    EXPECT_TRUE(contains(frame(), "Resolution Multiplier"));
}

TEST_F(GameEditorTest, OnlyFourEnhancementSwitchesReachTheSharedCopy) {
    openTab("Configuration");
    for (const char* quiet :
         {"Force Branch", "Reinterpretation Fix ULS", "Fix Bilerp Mismatch", "Framebuffer Fast Path"}) {
        // These switches change the editor's record without reporting a change, so nothing is
        // published for them until another switch does report one.
        press(itemId("Configuration", quiet));
        EXPECT_FALSE(changes.enhancement) << quiet;
    }
    EXPECT_TRUE(enhancement.forceBranch);
    // An integer field behind a checkbox: one press takes it to zero.
    EXPECT_EQ(enhancement.reinterpretationFixULS, 0u);
    EXPECT_FALSE(enhancement.fixBilerpMismatch);
    EXPECT_FALSE(enhancement.framebufferFastPath);
    EXPECT_FALSE(shared.enhancementConfig.forceBranch) << "not published yet";

    // The first reporting switch. Its publish carries along the four silent changes made above.
    press(itemId("Configuration", "Fix LR with Scissor"));
    EXPECT_TRUE(changes.enhancement);
    EXPECT_FALSE(changes.userConfiguration);
    EXPECT_FALSE(shared.enhancementConfig.fixLRWithScissor);
    EXPECT_TRUE(shared.enhancementConfig.forceBranch) << "the whole record is copied";
    EXPECT_FALSE(shared.configPending) << "the user configuration is not published";

    for (const char* loud : {"Remove Black Borders", "Scale LOD"}) {
        press(itemId("Configuration", loud));
        EXPECT_TRUE(changes.enhancement) << loud;
    }
    // The id is hashed from the full label, so the part after "##" must be given although only
    // "Mode" is displayed.
    pick("Mode##Presentation", 0, "Console");
    EXPECT_TRUE(changes.enhancement);
    EXPECT_EQ(shared.enhancementConfig.presentationMode, PresentationMode::Console);
}

TEST_F(GameEditorTest, EmulatorSwitchesArePublishedAlone) {
    frame();
    press(itemId("Configuration", "Render to RAM"));
    EXPECT_TRUE(changes.emulator);
    EXPECT_FALSE(changes.enhancement);
    // The switch starts on, so a single press turns it off in both the editor's record and the
    // shared copy.
    EXPECT_FALSE(emulator.renderToRAM);
    EXPECT_FALSE(shared.emulatorConfig.renderToRAM);
    EXPECT_FALSE(shared.configPending);
}

TEST_F(GameEditorTest, AntialiasingOffersTheCountsBothFormatsHaveAndKeepsAnUnofferedValueAsPreview) {
    // The offered counts are those set in both masks: 0xF & 0x7 = 0x7, which leaves 1, 2 and 4
    // samples.
    editor.device.depthSampleCounts = 0x7;  // no 8 samples for depth
    user.antialiasing = UserConfiguration::Antialiasing::MSAA8X;
    frame();
    EXPECT_TRUE(contains(frame(), "MSAA 8X")) << "the stored value is the preview";
    const std::string open = press(itemId("Configuration", "Antialiasing"));
    ImGuiWindow* popup = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // The popup's entries follow the window's own text in the log.
    const std::string entries = open.substr(open.rfind("MSAA 8X") + 1);
    EXPECT_TRUE(contains(entries, "None"));
    EXPECT_TRUE(contains(entries, "MSAA 4X"));
    EXPECT_FALSE(contains(entries, "MSAA 8X")) << open;

    // These entries are plain selectables with no pushed position, hence the index of -1.
    press(comboEntry(-1, "MSAA 4X"));
    EXPECT_EQ(user.antialiasing, UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_TRUE(changes.userConfiguration);
    EXPECT_FALSE(changes.resolution);
}

TEST_F(GameEditorTest, AntialiasingIsGreyedWithoutSampleLocations) {
    editor.device.capabilities.sampleLocations = false;
    frame();
    // A disabled combo opens no popup, so comboEntry returns 0 and the following press activates
    // nothing.
    press(itemId("Configuration", "Antialiasing"));
    press(comboEntry(-1, "MSAA 4X"));
    EXPECT_EQ(user.antialiasing, UserConfiguration::Antialiasing::None) << "a greyed combo offers nothing";
    EXPECT_FALSE(changes.userConfiguration);
}

TEST_F(GameEditorTest, ColorFormatAsksForARestartWhileItDiffersFromTheFirstSeen) {
    // Must be set before the first frame, because the editor takes the format it sees then as the
    // one in use and compares later picks with it. Going back to Standard therefore removes the
    // notice.
    user.internalColorFormat = UserConfiguration::InternalColorFormat::Standard;
    EXPECT_FALSE(contains(frame(), "You must restart"));
    pick("Color Format", 1, "High");
    EXPECT_TRUE(changes.userConfiguration);
    EXPECT_TRUE(contains(frame(), "You must restart the application"));
    EXPECT_TRUE(contains(frame(), "You must restart the application")) << "for as long as it differs";
    pick("Color Format", 0, "Standard");
    EXPECT_FALSE(contains(frame(), "You must restart"));
}

TEST_F(GameEditorTest, HardwareResolveTurnsTheShaderLibrarysFlagAtOnce) {
    // Begins at Disabled so that picking Automatic is a real change and the flag has to move from
    // false to true.
    user.hardwareResolve = UserConfiguration::HardwareResolve::Disabled;
    frame();
    pick("Hardware Resolve", 2, "Automatic");
    EXPECT_TRUE(hardwareResolve) << "Automatic turns it on";
    pick("Hardware Resolve", 0, "Disabled");
    EXPECT_FALSE(hardwareResolve);
    pick("Hardware Resolve", 1, "Enabled");
    EXPECT_TRUE(hardwareResolve);
}

TEST_F(GameEditorTest, AClosedConfigurationTabChangesNothing) {
    openTab("Render");
    // Only the last frame's changes are visible here, while the pending flag covers all three
    // frames of openTab, including those that still drew the Configuration tab.
    EXPECT_FALSE(changes.userConfiguration || changes.resolution || changes.emulator || changes.enhancement);
    EXPECT_FALSE(shared.configPending);
}

TEST_F(GameEditorTest, WithoutPacksTheTexturesTabShowsOnlyTheSixButtons) {
    openTab("Textures");
    const std::string text = frame();
    for (const char* button : {"Load pack", "Load directory", "Save directory", "Start dumping textures", "Load packs",
                               "Load directories"}) {
        EXPECT_TRUE(contains(text, button)) << button;
    }
    for (const char* absent : {"Unload textures", "Remove unused entries", "Texture replacement path", "Default Shift",
                               "Stop dumping textures", "Properties can only"}) {
        EXPECT_FALSE(contains(text, absent)) << absent;
    }
}

TEST_F(GameEditorTest, LoadPackUsesTheLmzFilterAndAnEmptyZipBase) {
    FakeDialogs dialogs;
    openTab("Textures");
    dialogs.answers = {"/packs/one.lmz"};
    press(itemId("Textures", "Load pack"));
    // Loading a single pack asks once, unlike "Load packs", which keeps asking until it is
    // cancelled.
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, platform::FileDialogKind::open_file);
    ASSERT_EQ(dialogs.requests[0].filters.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].filters[0].name, "LMZ Files");
    EXPECT_EQ(dialogs.requests[0].filters[0].patterns, std::vector<std::string>{"*.lmz"});
    EXPECT_EQ(packs.calls, std::vector<std::string>{"load /packs/one.lmz|"});

    const std::string text = frame();
    EXPECT_TRUE(contains(text, "Texture replacement path: /packs/one.lmz"));
    EXPECT_TRUE(contains(text, "Unload textures"));
    EXPECT_FALSE(contains(text, "Remove unused entries")) << "a zip file is not directory mode";
    EXPECT_TRUE(contains(text, "Properties can only be edited when loading a texture pack as a single directory."));

    // A cancelled dialog loads nothing.
    dialogs.answers = {""};
    press(itemId("Textures", "Load directory"));
    // The call count is still the one from the pack loaded above.
    EXPECT_EQ(packs.calls.size(), 1u);
    press(itemId("Textures", "Unload textures"));
    EXPECT_EQ(packs.calls.back(), "clear");
}

TEST_F(GameEditorTest, LoadPacksAsksUntilCancelledAndLoadsInTheOrderChosen) {
    FakeDialogs dialogs;
    // A source that is already loaded shows that cancelling at once keeps the current list instead
    // of replacing it with an empty one.
    packs.sources = {{"/packs/kept", ""}};
    packs.folder = true;
    openTab("Textures");
    dialogs.answers = {""};
    press(itemId("Textures", "Load packs"));
    EXPECT_TRUE(packs.calls.empty()) << "cancelled at the first dialog";
    EXPECT_EQ(packs.sources.size(), 1u);

    // Chosen in reverse alphabetical order, so a sorted list would be noticed. Two picks and the
    // closing cancel make three requests.
    dialogs.answers = {"/packs/b.lmz", "/packs/a.lmz", ""};
    dialogs.requests.clear();
    press(itemId("Textures", "Load packs"));
    EXPECT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(packs.calls, std::vector<std::string>{"loadAll /packs/b.lmz /packs/a.lmz"});

    dialogs.answers = {"/packs/d1", "/packs/d2", ""};
    // Requests accumulate over the test, so they are cleared to count only this round.
    dialogs.requests.clear();
    press(itemId("Textures", "Load directories"));
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[0].kind, platform::FileDialogKind::pick_folder);
    EXPECT_EQ(packs.calls.back(), "loadAll /packs/d1 /packs/d2");
}

TEST_F(GameEditorTest, DirectoryModeEditsDefaultsAndOffersRemoveUnusedEntries) {
    packs.sources = {{"/packs/folder", ""}};
    packs.folder = true;
    openTab("Textures");
    std::string text = frame();
    EXPECT_TRUE(contains(text, "Remove unused entries"));
    EXPECT_FALSE(contains(text, "Properties can only"));
    EXPECT_FALSE(contains(text, "Operation modes other than"));
    // Done in two steps because pick only addresses combos of the Configuration tab.
    press(itemId("Textures", "Default Operation"));
    press(comboEntry(0, "Preload"));
    EXPECT_EQ(packs.configuration.defaultOperation, ReplacementOperation::Preload);
    text = frame();
    EXPECT_TRUE(contains(text, "Operation modes other than 'Stream' are not good for performance."));
    EXPECT_TRUE(contains(text, "Only set this if you know what you're doing!"));
    press(itemId("Textures", "Remove unused entries"));
    press(itemId("Textures", "Save directory"));
    // Setting the default operation leaves no entry, so only the two buttons appear. The extra
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(packs.calls, (std::vector<std::string>{"removeUnused", "save"}));

    // Two sources: not directory mode, and the defaults cannot be changed.
    packs.sources.push_back({"/packs/other", ""});
    packs.folder = false;
    text = frame();
    EXPECT_FALSE(contains(text, "Remove unused entries"));
    press(itemId("Textures", "Default Operation"));
    // The combo is greyed and opened no popup, so this presses id 0 and Preload from the earlier
    // pick remains.
    press(comboEntry(2, "Stall"));
    EXPECT_EQ(packs.configuration.defaultOperation, ReplacementOperation::Preload) << "greyed outside directory mode";
    EXPECT_TRUE(contains(frame(), "Properties can only be edited when loading a texture pack as a single directory."));
}

TEST_F(GameEditorTest, DumpingStartsInTheChosenFolderAndACancelStillForgetsTheDumpedHashes) {
    FakeDialogs dialogs;
    openTab("Textures");
    // Filled beforehand so that the emptying is visible. The hashes are dropped whether or not a
    // folder is chosen; only the path depends on the answer.
    editor.dumpedTextureHashes = {1, 2};
    dialogs.answers = {""};
    press(itemId("Textures", "Start dumping textures"));
    EXPECT_TRUE(editor.dumpTexturesPath.empty());
    EXPECT_TRUE(editor.dumpedTextureHashes.empty());

    editor.dumpedTextureHashes = {3};
    dialogs.answers = {"/dumps"};
    press(itemId("Textures", "Start dumping textures"));
    EXPECT_EQ(editor.dumpTexturesPath, "/dumps");
    EXPECT_TRUE(editor.dumpedTextureHashes.empty());
    EXPECT_TRUE(contains(frame(), "Stop dumping textures"));
    press(itemId("Textures", "Stop dumping textures"));
    EXPECT_TRUE(editor.dumpTexturesPath.empty());
    // One request for each start. Stopping clears the path without opening a dialog.
    EXPECT_EQ(dialogs.requests.size(), 2u);
}

TEST_F(GameEditorTest, TheRenderTabShowsAveragesPoolAndDevice) {
    ProfilingTimer present(4);
    // Four equal samples fill the timer, so the average is 10 ms and the rate 1000 / 10 = 100 FPS.
    for (double ms : {10.0, 10.0, 10.0, 10.0}) present.logSample(ms);
    // The editor keeps only a pointer, so the timer must outlive the frames drawn here. The other
    // slots are left unset, and the renderer's line shows zeros for both time and rate instead of
    // dividing by zero.
    editor.timers[0] = &present;
    editor.device.description.vendor = 0x10005;
    editor.device.capabilities.presentWait = true;
    // Automatic names no concrete API, so the tab reports it as Unknown.
    editor.inspectorGraphicsAPI = API::Automatic;
    openTab("Render");
    const std::string text = frame();
    EXPECT_TRUE(contains(text, "Average Present (OS): 10.000000ms (100.0 FPS)")) << text;
    EXPECT_TRUE(contains(text, "Average Renderer (CPU): 0.000000ms (0.0 FPS)"));
    EXPECT_TRUE(contains(text, "Texture Pool Used: 3.0 MB"));
    EXPECT_TRUE(contains(text, "Texture Pool Limit: 512 MB"));
    EXPECT_TRUE(contains(text, "Average Texture Stream: 2.500000ms"));
    EXPECT_TRUE(contains(text, "Graphics API: Unknown"));
    EXPECT_TRUE(contains(text, "Vendor ID: 0x00010005"));
    EXPECT_TRUE(contains(text, "Present Wait: 1"));
    EXPECT_FALSE(contains(text, "Display Refresh Rate (RHI)")) << "no display timing";
    EXPECT_TRUE(editor.hiddenSeries[7]) << "Update Screen (API) starts hidden";

    press(itemId("Render", "Ubershaders Only"));
    // The checkbox acts on the queue's atomic flag itself; none of the published configurations
    // carries it.
    EXPECT_TRUE(workloadQueue.ubershadersOnly.load());
    press(itemId("Render", "Ubershaders Visible"));
    EXPECT_TRUE(workloadQueue.ubershadersVisible.load());
}

TEST_F(GameEditorTest, ThePopupsPickSelectsTheDebuggerTabInTheSameFrame) {
    frame();
    // Calls drawWindow directly because the fixture's frame passes false for the last argument.
    // The plain frame that follows shows that the selection persists once the request is gone.
    gui.frame([&] { editor.drawWindow(nullptr, nullptr, true); });
    frame();
    ImGuiTabBar* bar = GImGui->TabBars.GetByKey(idOf({"Game editor", "##tabs"}));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->SelectedTabId, tabId("Debugger"));
}

// The free camera, driven by the mouse state of ImGui's IO.
class FreeCameraTest : public ::testing::Test {
protected:
    Headless gui;
    FreeCamera camera;
    int4 last;
    // Width and height in x and y. Cursor movement is measured as a fraction of these.
    const int4 display{1000, 500, 0, 0};

    void SetUp() override {
        camera.enabled = true;
        // The camera stores the view and its inverse side by side, so they have to agree before
        // the first update.
        camera.inverseViewMatrix = inverse(camera.viewMatrix);
    }
    // One frame with the middle button held and the modifiers given.
    void drag(const int4& cursor, bool ctrl = false, bool alt = false, bool overWindow = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(float(cursor.x), float(cursor.y));
        // A drag that starts over a window belongs to ImGui; one that starts outside stays the
        // program's even over a window.
        io.MouseDown[2] = !overWindow;
        io.KeyCtrl = ctrl;
        io.KeyAlt = alt;
        gui.frame([&] {
            if (overWindow) {
                ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                ImGui::SetNextWindowSize(ImVec2(1000.0f, 500.0f));
                ImGui::Begin("Over");
                ImGui::End();
            }
        });
        // The capture flag is decided at the start of a frame, from the windows of the one before.
        io.MouseDown[2] = true;
        ImGui::NewFrame();
        updateFreeCamera(last, camera, cursor, display);
        // Nothing is drawn in this frame, but it must be closed before the next NewFrame.
        ImGui::EndFrame();
    }
};

TEST_F(FreeCameraTest, ADragAcrossTheWidthPansByAFifthOfThePlaneDistance) {
    last = {0, 250, 0, 0};
    drag({1000, 250, 0, 0});
    // The cursor crosses 1000 of 1000 pixels, a fraction of 1.0, and a fifth of the distance 999
    // is 199.8. The inverse moves by the same amount with the opposite sign.
    EXPECT_NEAR(camera.viewMatrix.m[3][0], 199.8f, 1e-3f);
    EXPECT_NEAR(camera.viewMatrix.m[3][1], 0.0f, 1e-6f);
    EXPECT_NEAR(camera.inverseViewMatrix.m[3][0], -199.8f, 1e-3f);
    EXPECT_EQ(last, (int4{1000, 250, 0, 0}));
    // Downwards pans the other way in y.
    drag({1000, 500, 0, 0});
    // The previous drag left last at (1000, 250), so only y moves: 250 of 500 pixels is half of
    // 199.8, negated.
    EXPECT_NEAR(camera.viewMatrix.m[3][1], -99.9f, 1e-3f);
}

TEST_F(FreeCameraTest, CtrlDolliesByTheSumSoAnOpposedDiagonalStaysPut) {
    last = {0, 500, 0, 0};
    // Half the width to the right and half the height upwards give 0.5 - 0.5 = 0, so the matrix
    // stays exactly the identity. The next drag gives 0.5 + 0.5 = 1, the full 199.8 along z.
    drag({500, 250, 0, 0}, true);
    EXPECT_EQ(camera.viewMatrix, float4x4::identity());
    drag({1000, 500, 0, 0}, true);
    EXPECT_NEAR(camera.viewMatrix.m[3][2], 199.8f, 1e-3f);
}

TEST_F(FreeCameraTest, AltTurnsInPlace) {
    // A position away from the origin is needed: at the origin, turning about the camera and
    // turning about the world would look the same.
    camera.viewMatrix = translationMatrix({1.0f, 2.0f, 3.0f, 1.0f});
    camera.inverseViewMatrix = inverse(camera.viewMatrix);
    last = {0, 0, 0, 0};
    // 100 of 1000 pixels is 0.1 of the width, and five times that is a turn of 0.5 radians.
    drag({100, 0, 0, 0}, false, true);
    EXPECT_NEAR(camera.inverseViewMatrix.m[3][0], -1.0f, 1e-5f) << "the position stays";
    EXPECT_NEAR(camera.inverseViewMatrix.m[3][2], -3.0f, 1e-5f);
    EXPECT_NEAR(camera.inverseViewMatrix.m[0][0], std::cos(0.5f), 1e-5f) << "turned by 5 x 0.1 radians";
    // The two matrices are updated together, so their product must remain the identity within
    // rounding.
    const float4x4 product = multiply(camera.viewMatrix, camera.inverseViewMatrix);
    EXPECT_LT(matrixDifference(product, float4x4::identity()), 1e-4f);
}

TEST_F(FreeCameraTest, OverAWindowOrOffTheCameraStaysButTheCursorIsFollowed) {
    drag({10, 10, 0, 0});  // the window exists from this frame on
    const float4x4 before = camera.viewMatrix;
    drag({600, 300, 0, 0}, false, false, true);
    EXPECT_EQ(camera.viewMatrix, before);
    // The cursor is still recorded while the camera is held, so a later drag starts from here
    // rather than jumping by the distance covered meanwhile.
    EXPECT_EQ(last, (int4{600, 300, 0, 0}));
    camera.enabled = false;
    drag({900, 100, 0, 0});
    EXPECT_EQ(camera.viewMatrix, before);
}

TEST(GameEditorPick, TheCursorBecomesAFramebufferPixel) {
    // Starts 100 pixels from the left and is twice the framebuffer's size in each direction. In
    // the first case (420 - 100) / 640 x 320 = 160 and 240 / 480 x 240 = 120.
    tessera::RenderViewport viewport{100.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1.0f};
    struct Case {
        float mx, my, ratio;
        float x, y;
    };
    // The ratio stretches x about the framebuffer's centre and leaves y alone: 580 maps to 240 at
    // ratio 1, which is 80 right of the centre, and ratio 2 makes it 160 + 80 x 2 = 320. The far
    // corner gives (320, 240), one past the last pixel, so the result is not clamped.
    for (const Case& c : {Case{420.0f, 240.0f, 1.0f, 160.0f, 120.0f}, Case{100.0f, 0.0f, 1.0f, 0.0f, 0.0f},
                          Case{740.0f, 480.0f, 1.0f, 320.0f, 240.0f}, Case{580.0f, 240.0f, 2.0f, 320.0f, 120.0f}}) {
        const float2 point = GameEditor::pickPoint(viewport, c.mx, c.my, 320, 240, c.ratio);
        EXPECT_FLOAT_EQ(point.x, c.x) << c.mx;
        EXPECT_FLOAT_EQ(point.y, c.y) << c.my;
    }
}

}  // namespace
}  // namespace Lumo
