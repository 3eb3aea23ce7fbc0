// The renderer's developer window "Game editor": four tabs ("Configuration", "Textures", "Debugger",
// "Render") over the persistent user configuration, the two non-persistent switch sets, the
// replacement packs of the texture cache, the debugger of the last recorded frame, and frame-time plots
// with the device's facts. Around the window each frame moves the debugger's free camera, turns a
// right click on the game picture into the list of draw calls under the cursor, and afterwards hands
// every changed setting to the renderer's other threads through the shared state.
//
// The State draws it (`State::drawGameEditor`) on the Gfx Thread, only in developer mode and only while
// an inspector exists. The editor holds the present queue's inspector mutex from before the inspector's
// frame to after it, so the inspector is neither made, destroyed nor drawn meanwhile; the shared-state
// mutex is taken inside it for the pick and after it for publishing. Everything it edits is owned
// elsewhere (its links); it keeps only the remembered colour format, the free camera's last cursor
// position and the texture-dump folder.
//
// The tabs and the free-camera update are separate functions, so they can be driven inside any ImGui
// frame with fakes for what they read.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Lumo/replacement_database.hpp"
#include "lumo/common/math_types.hpp"
#include "lumo/configuration/configuration.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/textures/texture_map.hpp"
#include "lumo/workload/free_camera.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class ApplicationWindow;
class Debugger;
class GPUTextureCache;
class Inspector;
class PresentQueue;
class ProfilingTimer;
class RasterShaderCache;
struct SharedRenderState;
class State;
class TextureCache;
class Workload;
class WorkloadQueue;

// What a frame of the Configuration tab changed; all false while the tab is not open.
struct GameEditorChanges {
    bool resolution = false;
    bool userConfiguration = false;
    bool emulator = false;
    bool enhancement = false;
};

// What the editor shows of the device, taken once when the renderer sets the editor up.
struct GameEditorDevice {
    tessera::RenderDeviceCapabilities capabilities;
    tessera::RenderDeviceDescription description;
    // The sample counts of the colour target format and of the depth format.
    uint32_t colorSampleCounts = 1;
    uint32_t depthSampleCounts = 1;
};

// The texture cache's replacement packs as the Textures and Render tabs use them.
class TexturePackControls {
public:
    virtual ~TexturePackControls() = default;
    virtual std::vector<ReplacementDirectory> replacementDirectories() = 0;
    // Exactly one source is loaded and it is a folder: the only case in which the pack is edited.
    virtual bool directoryMode() = 0;
    virtual ReplacementConfiguration replacementConfiguration() = 0;
    virtual void setDefaultShift(ReplacementShift shift) = 0;
    virtual void setDefaultOperation(ReplacementOperation operation) = 0;
    virtual bool loadReplacementDirectory(const ReplacementDirectory& source) = 0;
    // Replaces every loaded source.
    virtual bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& sources) = 0;
    virtual bool saveReplacementDatabase() = 0;
    virtual void removeUnusedReplacements() = 0;
    virtual void clearReplacementDirectories() = 0;
    virtual void poolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit) = 0;
    // Microseconds.
    virtual uint64_t averageStreamTime() = 0;
};

// The renderer's texture cache behind those controls.
class GPUTexturePackControls final : public TexturePackControls {
public:
    explicit GPUTexturePackControls(GPUTextureCache& cache) : cache_(cache) {}
    std::vector<ReplacementDirectory> replacementDirectories() override;
    bool directoryMode() override;
    ReplacementConfiguration replacementConfiguration() override;
    void setDefaultShift(ReplacementShift shift) override;
    void setDefaultOperation(ReplacementOperation operation) override;
    bool loadReplacementDirectory(const ReplacementDirectory& source) override;
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& sources) override;
    bool saveReplacementDatabase() override;
    void removeUnusedReplacements() override;
    void clearReplacementDirectories() override;
    void poolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit) override;
    uint64_t averageStreamTime() override;

private:
    GPUTextureCache& cache_;
};

// Moves the free camera by the mouse: with the middle button held, Ctrl dollies, Alt rotates in place,
// otherwise it pans, by the cursor's movement since `lastCursor` relative to the display size, at
// (far - near) / 5 units per display. Nothing moves while the camera is off or ImGui wants the mouse;
// `lastCursor` takes `cursor` in every case. Reads ImGui's current mouse and key state.
void updateFreeCamera(int4& lastCursor, FreeCamera& camera, const int4& cursor, const int4& displaySize);

class GameEditor {
public:
    // The ten frame-time series of the Render tab, in their order.
    static constexpr uint32_t kTimerCount = 10;
    static constexpr const char* kTimerNames[kTimerCount] = {"Present",
                                                             "Renderer (CPU)",
                                                             "Renderer (GPU)",
                                                             "Matching",
                                                             "Workload",
                                                             "Display List (API)",
                                                             "Display List (CPU)",
                                                             "Update Screen (API)",
                                                             "Update Screen (VI Changed)",
                                                             "Update Screen (CPU)"};
    // The filter of the pack dialogs.
    static constexpr const char* kPackFilterName = "LMZ Files";
    static constexpr const char* kPackFilterSpec = "lmz";

    // Links, not owned; any may be null where a tab does not need it (tests).
    // The application's configuration, which the application saves after a change.
    UserConfiguration* userConfig = nullptr;
    // The State's own records, edited in place.
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    SharedRenderState* shared = nullptr;
    PresentQueue* presentQueue = nullptr;
    TexturePackControls* texturePacks = nullptr;
    // What the debugger's panel reads of the texture cache.
    TextureCache* textureCache = nullptr;
    RasterShaderCache* rasterShaderCache = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    ApplicationWindow* window = nullptr;
    tessera::RenderSwapChain* swapChain = nullptr;
    // The shader library's hardware-resolve flag, set at once when the setting changes.
    bool* hardwareResolve = nullptr;
    // Raised by the application when it opened an inspector; the editor lowers it.
    std::atomic<bool>* inspectorOpened = nullptr;
    // The application's multisampling update after the antialiasing setting changed.
    std::function<void()> updateMultisampling;
    const ProfilingTimer* timers[kTimerCount] = {};
    GameEditorDevice device;
    // The graphics API the running inspector was made with.
    UserConfiguration::GraphicsAPI inspectorGraphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;

    // The draw-call library window's state: the debugger's "Create draw call mod" hands it a draw.
    DrawCallPresetInspector presetInspector;
    // Raised when the user configuration was published; the application saves it and lowers it.
    bool userConfigurationChanged = false;
    // The free camera's cursor of the previous update (the origin at start).
    int4 lastCursorPosition;
    // Where textures are dumped; empty: not dumping. The hashes dumped so far.
    std::filesystem::path dumpTexturesPath;
    std::unordered_set<uint64_t> dumpedTextureHashes;
    // The colour format seen at the first draw of the Configuration tab; 3 until then.
    int32_t rememberedColorFormat = 3;
    // The plot's series switched off in its legend; "Update Screen (API)" starts so.
    bool hiddenSeries[kTimerCount] = {false, false, false, false, false, false, false, true, false, false};

    // One frame of the editor for the State (see the file's comment); returns at once when the present
    // queue has no inspector.
    void draw(State& state);

    // The pieces of `draw`, each inside the current ImGui frame.
    // The window "Game editor" with its tab bar; `selectDebugger` selects the Debugger tab, whose panel
    // shows `workload` with the State's debugger (nothing without either).
    GameEditorChanges drawWindow(State* state, Workload* workload, bool selectDebugger);
    GameEditorChanges drawConfigurationTab();
    void drawTexturesTab();
    void drawRenderTab();
    // The point of the VI framebuffer under the cursor at (mx, my) of a picture drawn in `viewport`,
    // for a framebuffer of (width, height) and the resolution scale's ratio.
    static float2 pickPoint(const tessera::RenderViewport& viewport, float mx, float my, uint32_t width,
                            uint32_t height, float scaleRatio);
    // Step 12: hands the changes to the shared state, validating the user configuration first.
    void publish(const GameEditorChanges& changes);
};

}  // namespace Lumo
