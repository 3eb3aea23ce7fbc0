/*
 * Draws the in-game editor window with ImGui and hands the user's edits to the rest of the
 * renderer. GameEditor::draw runs the frame: under the inspector mutex it moves the free camera,
 * turns a right click into a pick of draw calls and draws the tabs, then it releases the mutex,
 * updates multisampling if the sample count changed, and publishes. The widgets edit the editor's
 * own configuration objects in place and only report which groups changed; publish copies those
 * groups into the shared block under its config mutex. The texture tab and the pool statistics
 * reach the texture cache through GPUTexturePackControls, which forwards its calls.
 */
#include "lumo/editor/game_editor.hpp"

#include <algorithm>
#include <cmath>
#include <imgui.h>
#include <limits>
#include <mutex>

#include "lumo/common/profiling_timer.hpp"
#include "lumo/common/transform_math.hpp"
#include "lumo/configuration/app_paths.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/inspector/inspector.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/presentation/application_window.hpp"
#include "lumo/presentation/present_resources.hpp"
#include "lumo/presentation/present_thread.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/textures/gpu_texture_cache.hpp"
#include "lumo/workload_thread/workload_queue.hpp"

namespace Lumo {

using GraphicsAPI = UserConfiguration::GraphicsAPI;

// The texture cache's side.

std::vector<ReplacementDirectory> GPUTexturePackControls::replacementDirectories() {
    return cache_.replacementDirectories();
}
// The Textures tab lets the defaults be edited, and offers the removal of unused entries, only
// while this is true.
bool GPUTexturePackControls::directoryMode() { return cache_.singleDirectory(); }
ReplacementConfiguration GPUTexturePackControls::replacementConfiguration() {
    return cache_.replacementConfiguration();
}
void GPUTexturePackControls::setDefaultShift(ReplacementShift shift) { cache_.setReplacementDefaultShift(shift); }
void GPUTexturePackControls::setDefaultOperation(ReplacementOperation operation) {
    cache_.setReplacementDefaultOperation(operation);
}
bool GPUTexturePackControls::loadReplacementDirectory(const ReplacementDirectory& source) {
    return cache_.loadReplacementDirectory(source);
}
bool GPUTexturePackControls::loadReplacementDirectories(const std::vector<ReplacementDirectory>& sources) {
    return cache_.loadReplacementDirectories(sources);
}
bool GPUTexturePackControls::saveReplacementDatabase() { return cache_.saveReplacementDatabase(); }
void GPUTexturePackControls::removeUnusedReplacements() { cache_.removeUnusedEntriesFromDatabase(); }
void GPUTexturePackControls::clearReplacementDirectories() { cache_.clearReplacementDirectories(); }
// The three results are byte counts: the Render tab divides them by 1048576 to show megabytes.
void GPUTexturePackControls::poolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit) {
    cache_.getReplacementMemoryStats(used, cached, limit);
}
// The Render tab divides this by 1000 and labels the result as milliseconds, so the unit is
// microseconds: 2500 shows as 2.5 ms.
uint64_t GPUTexturePackControls::averageStreamTime() { return cache_.getAverageStreamLoadTime(); }

namespace {

// A GUI coordinate as an integer, by truncation; ImGui's "no mouse" position (-FLT_MAX) and anything
// else outside the int range saturate instead of overflowing the conversion.
int32_t truncateToInt(float value) {
    // Only NaN differs from itself. It has no integer value, and both range checks below would let
    // it through to the conversion.
    if (!(value == value)) return 0;
    if (value <= float(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    // The int maximum 2147483647 rounds up to 2147483648 as a float, so the comparison must
    // include equality. The next smaller float, 2147483520, fits an int.
    if (value >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// A combo over an enumeration whose values are the items' positions; true when the user picked one.
template <typename Enum>
bool enumCombo(const char* label, Enum& value, const char* items) {
    // ImGui reads the items as strings separated by nul characters and stops at an empty one. The
    // callers' literals therefore end in \0, and the literal's own terminator supplies the second
    // nul.
    int current = int(value);
    if (!ImGui::Combo(label, &current, items)) return false;
    value = Enum(current);
    return true;
}

// Any non-zero flag shows as ticked, but the flag is rewritten only on a click: a value of 5 stays
// 5 until the user toggles it, then becomes 0, and 1 after the next click.
bool flagCheckbox(const char* label, uint32_t& flag) {
    bool value = flag != 0;
    if (!ImGui::Checkbox(label, &value)) return false;
    flag = value ? 1 : 0;
    return true;
}

void sectionHeading(const char* text) {
    ImGui::NewLine();
    ImGui::Separator();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

constexpr const char* kRestartText = "You must restart the application for this change to be applied.";

// The Render tab's frame-time plot: a line per visible series over its whole ring, oldest sample
// first, in a frame with the milliseconds on the left; the legend's entries switch series on and off.
struct PlotSeries {
    // The name is needed even when the timer is null: such a series gets no line, but the legend
    // still measures and lists it.
    const char* name = nullptr;
    const ProfilingTimer* timer = nullptr;
};

// The index is the series' fixed position, not its place among the visible ones, so hiding one
// series does not recolour the others.
ImU32 seriesColor(uint32_t index) {
    static constexpr ImU32 kColors[GameEditor::kTimerCount] = {
        IM_COL32(0, 114, 189, 255),  IM_COL32(217, 83, 25, 255),   IM_COL32(237, 177, 32, 255),
        IM_COL32(126, 47, 142, 255), IM_COL32(119, 172, 48, 255),  IM_COL32(77, 190, 238, 255),
        IM_COL32(162, 20, 47, 255),  IM_COL32(255, 128, 192, 255), IM_COL32(160, 160, 160, 255),
        IM_COL32(255, 255, 255, 255)};
    return kColors[index % GameEditor::kTimerCount];
}

// Everything is painted into the window's draw list at absolute screen positions, so the code
// keeps the layout cursor right by hand. The array hidden belongs to the caller, must hold count
// entries and carries the visibility from one frame to the next.
void drawFrameTimePlot(const char* id, const PlotSeries* series, uint32_t count, bool* hidden) {
    ImGui::PushID(id);
    // The lower bound keeps the frame from collapsing in a very narrow window.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 64.0f);
    const float height = 200.0f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The button paints nothing; it reserves the plot's area in the layout, so that later widgets
    // land below it.
    ImGui::InvisibleButton("##plot", ImVec2(width, height));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float labelWidth = ImGui::CalcTextSize("00.0").x + 2 * style.ItemInnerSpacing.x;
    // The axis's unit sits above its labels.
    const ImVec2 frameMin(origin.x + labelWidth, origin.y + ImGui::GetTextLineHeight());
    const ImVec2 frameMax(origin.x + width, origin.y + height);
    draw->AddRectFilled(frameMin, frameMax, ImGui::GetColorU32(ImGuiCol_FrameBg));

    // The axis fits the visible samples; without any it shows 0 to 20 ms.
    double top = 0.0;
    // The longest visible ring sets the horizontal step for every line, so one sample takes the
    // same width in all series.
    size_t longest = 0;
    for (uint32_t s = 0; s < count; s++) {
        if (hidden[s] || series[s].timer == nullptr) continue;
        const ProfilingTimer& timer = *series[s].timer;
        // The maximum does not depend on sample order, so the ring is read in storage order here,
        // unlike in the drawing loop below.
        for (uint32_t i = 0; i < timer.size(); i++) top = std::max(top, timer.data()[i]);
        longest = std::max<size_t>(longest, timer.size());
    }
    // A top of zero would make yOf divide by zero, so the fallback also covers timers whose
    // samples are all zero. With the 5 percent headroom the fallback of 20 becomes 21, and the
    // five grid lines fall at 0, 5.25, 10.5, 15.75 and 21 ms.
    if (!(top > 0.0)) top = 20.0;
    top *= 1.05;

    const float plotHeight = frameMax.y - frameMin.y;
    // Screen y grows downwards, so a value is measured up from the frame's bottom edge. With a top
    // of 21, a sample of 10.5 ms lands halfway up; the clamp holds values outside the range on the
    // edges.
    const auto yOf = [&](double ms) { return frameMax.y - float(std::clamp(ms / top, 0.0, 1.0)) * plotHeight; };
    char label[32];
    for (int tick = 0; tick <= 4; tick++) {
        const double ms = top * tick / 4.0;
        const float y = yOf(ms);
        draw->AddLine(ImVec2(frameMin.x, y), ImVec2(frameMax.x, y), ImGui::GetColorU32(ImGuiCol_Border));
        std::snprintf(label, sizeof(label), "%.1f", ms);
        const ImVec2 size = ImGui::CalcTextSize(label);
        // Labels are right-aligned against the frame and centred on their grid line. The clamp
        // pulls the first and last ones inside the frame, where centring would let half of the
        // text stick out.
        draw->AddText(ImVec2(frameMin.x - size.x - style.ItemInnerSpacing.x,
                             std::clamp(y - size.y / 2, frameMin.y, frameMax.y - size.y)),
                      ImGui::GetColorU32(ImGuiCol_Text), label);
    }
    draw->AddText(origin, ImGui::GetColorU32(ImGuiCol_TextDisabled), "ms");

    // Clipping keeps the thickness of the lines inside the frame when samples lie on its edge.
    draw->PushClipRect(frameMin, frameMax, true);
    std::vector<ImVec2> points;
    // N samples have N - 1 gaps: 251 samples across 500 pixels are 2 pixels apart. A shorter ring
    // ends before the right edge, and a longest ring of 0 or 1 samples gets step 0 instead of a
    // division by zero.
    const float step = longest > 1 ? (frameMax.x - frameMin.x) / float(longest - 1) : 0.0f;
    for (uint32_t s = 0; s < count; s++) {
        if (hidden[s] || series[s].timer == nullptr) continue;
        const ProfilingTimer& timer = *series[s].timer;
        const uint32_t n = timer.size();
        points.clear();
        for (uint32_t i = 0; i < n; i++) {
            // The timer's index is taken as the slot of the oldest sample. With 4 samples and
            // index 1 the slots are read as 1, 2, 3, 0. An empty timer never enters the loop, so
            // the remainder by zero does not arise.
            const double ms = timer.data()[(timer.index() + i) % n];
            points.push_back(ImVec2(frameMin.x + step * float(i), yOf(ms)));
        }
        // A line needs two points, so a series with a single sample draws nothing. The colour uses
        // s, which also counts the hidden series, and so agrees with the legend.
        if (points.size() >= 2) draw->AddPolyline(points.data(), int(points.size()), seriesColor(s), 0, 1.5f);
    }
    draw->PopClipRect();

    // The legend, top right inside the frame; an entry's click switches its series.
    float legendWidth = 0.0f;
    // Hidden series count too, so the box keeps its size when one is switched off.
    for (uint32_t s = 0; s < count; s++) legendWidth = std::max(legendWidth, ImGui::CalcTextSize(series[s].name).x);
    const float line = ImGui::GetTextLineHeight();
    const float swatch = line * 0.6f;
    legendWidth += swatch + 3 * style.ItemInnerSpacing.x;
    const ImVec2 legendMin(frameMax.x - legendWidth - style.ItemInnerSpacing.x, frameMin.y + style.ItemInnerSpacing.y);
    const ImVec2 legendMax(frameMax.x - style.ItemInnerSpacing.x,
                           legendMin.y + line * float(count) + 2 * style.ItemInnerSpacing.y);
    draw->AddRectFilled(legendMin, legendMax, ImGui::GetColorU32(ImGuiCol_PopupBg, 0.8f));
    // The legend entries move the layout cursor into the plot; this position below the plot is
    // restored after them, or the next widget would start beside the last entry.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    for (uint32_t s = 0; s < count; s++) {
        const ImVec2 entry(legendMin.x + style.ItemInnerSpacing.x,
                           legendMin.y + style.ItemInnerSpacing.y + line * float(s));
        const ImU32 color = hidden[s] ? ImGui::GetColorU32(ImGuiCol_TextDisabled) : seriesColor(s);
        const float inset = (line - swatch) / 2;
        draw->AddRectFilled(ImVec2(entry.x, entry.y + inset), ImVec2(entry.x + swatch, entry.y + inset + swatch),
                            color);
        draw->AddText(ImVec2(entry.x + swatch + style.ItemInnerSpacing.x, entry.y),
                      ImGui::GetColorU32(hidden[s] ? ImGuiCol_TextDisabled : ImGuiCol_Text), series[s].name);
        ImGui::SetCursorScreenPos(entry);
        // All entries share the label ##legend, so the index is what gives each one its own ImGui
        // identity.
        ImGui::PushID(int(s));
        if (ImGui::InvisibleButton("##legend", ImVec2(legendWidth - style.ItemInnerSpacing.x, line))) {
            hidden[s] = !hidden[s];
        }
        ImGui::PopID();
    }
    ImGui::SetCursorScreenPos(after);
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    ImGui::PopID();
}

}  // namespace

// Turns middle-button drags into camera movement: plain drags shift the view sideways and
// vertically, Ctrl moves it along its depth axis, and Alt turns it. Ctrl wins when both keys are
// held. Each branch changes one of the two matrices and derives the other from it, so the view and
// its inverse always change as a pair.
void updateFreeCamera(int4& lastCursor, FreeCamera& camera, const int4& cursor, const int4& displaySize) {
    const bool middle = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    if (camera.enabled && !ImGui::GetIO().WantCaptureMouse) {
        // The speed follows the depth range, which suits small and large scenes alike: with planes
        // at 10 and 1010 it is 200, so a drag across the full display width shifts the view by 200
        // units.
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        const ImGuiIO& io = ImGui::GetIO();
        // ImGui 1.86 has no per-side modifier keys; its Alt and Ctrl stand for the left ones.
        const bool alt = io.KeyAlt;
        const bool ctrl = io.KeyCtrl;
        if (middle) {
            // Movement is a fraction of the display size, so the same drag on screen has the same
            // effect at every window resolution.
            const float dx = float(cursor.x - lastCursor.x) / float(displaySize.x);
            const float dy = float(cursor.y - lastCursor.y) / float(displaySize.y);
            if (ctrl) {
                camera.viewMatrix =
                    multiply(camera.viewMatrix, translationMatrix({0.0f, 0.0f, (dx + dy) * speed, 1.0f}));
                camera.inverseViewMatrix = inverse(camera.viewMatrix);
            } else if (alt) {
                // Only the upper 3x3 part of the inverse view is taken out, turned and written
                // back. The rest of that matrix, which holds the camera's position, stays as it
                // was, so the camera turns on the spot.
                const Rows3x3 r = matrix3x3From4x4(camera.inverseViewMatrix);
                float4x4 rotation;
                for (int row = 0; row < 3; row++) {
                    rotation.m[row][0] = r[row].x;
                    rotation.m[row][1] = r[row].y;
                    rotation.m[row][2] = r[row].z;
                }
                rotation.m[3][3] = 1.0f;
                // The X turn is multiplied in before the current rotation and the Y turn after it.
                // Matrix products do not commute, so moving either to the other side would change
                // the axis it turns about.
                const float4x4 turned =
                    multiply(multiply(rotationMatrixX(5.0f * dy), rotation), rotationMatrixY(5.0f * dx));
                for (int row = 0; row < 3; row++) {
                    for (int column = 0; column < 3; column++) {
                        camera.inverseViewMatrix.m[row][column] = turned.m[row][column];
                    }
                }
                // This branch edits the inverse, so the view matrix is the one derived here, the
                // reverse of the other two branches.
                camera.viewMatrix = inverse(camera.inverseViewMatrix);
            } else {
                // The vertical part is negated because the cursor's y grows downwards while the
                // view's y is treated as growing upwards.
                camera.viewMatrix =
                    multiply(camera.viewMatrix, translationMatrix({dx * speed, -dy * speed, 0.0f, 1.0f}));
                camera.inverseViewMatrix = inverse(camera.viewMatrix);
            }
        }
    }
    // The position is stored even without a drag or while the GUI holds the mouse, so that a new
    // drag starts from where the cursor is and not from where the last drag ended.
    lastCursor = cursor;
}

// Maps a mouse position to framebuffer pixels by way of the range -1 to 1 across the viewport,
// which must not have a zero size. With a viewport at x 160 and width 960, a 320-pixel framebuffer
// and ratio 1, mouse x 880 gives (880 - 640) / 480 = 0.5 and so pixel 240; with ratio 4/3 it gives
// 266.7. The result is not clamped: a mouse outside the viewport can yield a point outside the
// framebuffer.
float2 GameEditor::pickPoint(const tessera::RenderViewport& viewport, float mx, float my, uint32_t width,
                             uint32_t height, float scaleRatio) {
    const float halfWidth = viewport.width / 2.0f;
    const float halfHeight = viewport.height / 2.0f;
    const float ndcX = (mx - (viewport.x + halfWidth)) / halfWidth * scaleRatio;
    const float ndcY = (my - (viewport.y + halfHeight)) / halfHeight;
    return {(ndcX + 1.0f) * float(width) / 2.0f, (ndcY + 1.0f) * float(height) / 2.0f};
}

void GameEditor::draw(State& state) {
    if (presentQueue == nullptr) return;
    // The inspector pointer is read and used under this mutex, which stays held until the frame
    // has ended. It is a unique_lock so that it can be released before the callbacks at the end of
    // the method.
    std::unique_lock lock(presentQueue->inspectorMutex());
    Inspector* inspector = presentQueue->inspector.get();
    if (inspector == nullptr) return;
    // Taken before the widgets can edit the configuration, as the reference for detecting a
    // changed sample count after the frame.
    const uint32_t sampleCount = userConfig != nullptr ? userConfig->msaaSampleCount() : 1;
    // From here to endFrame there must be no early return: the ImGui calls in between rely on an
    // open frame, and it has to be closed again.
    inspector->newFrame();
    inspectorGraphicsAPI = inspector->graphicsAPI;
    Debugger& debugger = state.debugger;
    // The exchange reads and clears the signal in one step, so one opening of the inspector
    // switches the free camera off once and the user can turn it on again afterwards.
    if (inspectorOpened != nullptr && inspectorOpened->exchange(false)) debugger.freeCamera.enabled = false;
    const ImGuiIO& io = ImGui::GetIO();
    if (debugger.freeCamera.enabled) {
        const int4 cursor{truncateToInt(io.MousePos.x), truncateToInt(io.MousePos.y), 0, 0};
        const int4 display{truncateToInt(io.DisplaySize.x), truncateToInt(io.DisplaySize.y), 0, 0};
        updateFreeCamera(lastCursorPosition, debugger.freeCamera, cursor, display);
    }
    // Without a queue the workload is null, which disables picking and the pick popup and leaves
    // the Debugger tab empty.
    Workload* workload =
        workloadQueue != nullptr ? &workloadQueue->workload(static_cast<int32_t>(state.workloadIndex)) : nullptr;
    // WantCaptureMouse filters out clicks meant for an ImGui window, so that only clicks on the
    // game's picture pick draw calls.
    if (workload != nullptr && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !io.WantCaptureMouse &&
        swapChain != nullptr && shared != nullptr && userConfig != nullptr) {
        Float2 scale;
        {
            // The scale is copied inside its own scope to keep the config mutex brief. It is taken
            // while the inspector mutex is held, so the lock order is inspector first, then
            // config; code that needs both must follow it.
            std::lock_guard sharedLock(shared->configMutex);
            scale = {shared->resolutionScale[0], shared->resolutionScale[1]};
        }
        // The viewport of the presented picture: the present pass fits the VI's own framebuffer size
        // whether or not black borders are removed.
        tessera::RenderViewport viewport;
        tessera::RenderRect scissor;
        // The multiplier is free input and is validated only in publish, so zero and negative
        // numbers are raised to 1 here. If no viewport can be computed the click picks nothing.
        if (PresentResources::computeOutputViewport(*swapChain, state.lastVI, scale,
                                                    uint32_t(std::max(userConfig->downsampleMultiplier, 1)), true,
                                                    viewport, scissor)) {
            const VI::Size fb = state.lastVI.fbSize();
            // The ratio of the two scales widens the horizontal range: scales of 2 and 1.5 give
            // 1.333, so points away from the centre map further out than in the framebuffer's own
            // proportions.
            const float2 point =
                pickPoint(viewport, io.MousePos.x, io.MousePos.y, fb.width, fb.height, scale.x / scale.y);
            debugger.pickDrawCalls(*workload, point);
        }
    }
    // The popup has to be drawn every frame, not just on the click; when it reports true, the
    // Debugger tab is brought to the front in the same frame.
    const bool selectDebugger = workload != nullptr && debugger.drawCallIndicesPopup(*workload);
    const GameEditorChanges changes = drawWindow(&state, workload, selectDebugger);
    inspector->endFrame();
    // The rest runs without the inspector mutex, so the multisampling callback and publish do not
    // hold up threads that wait for the inspector.
    lock.unlock();
    // Compares sample counts, not whole configurations, so the callback stays out of edits that
    // leave the count alone.
    if (userConfig != nullptr && userConfig->msaaSampleCount() != sampleCount && updateMultisampling) {
        updateMultisampling();
    }
    publish(changes);
}

// ImGui needs End after every Begin, even when Begin returns false for a collapsed window, while
// the tab calls are ended only when they returned true. Only the Configuration tab reports
// changes; while another tab is shown the result stays at its default and publish copies nothing.
GameEditorChanges GameEditor::drawWindow(State* state, Workload* workload, bool selectDebugger) {
    GameEditorChanges changes;
    if (ImGui::Begin("Game editor", nullptr, 0)) {
        if (ImGui::BeginTabBar("##tabs", 0)) {
            if (ImGui::BeginTabItem("Configuration")) {
                changes = drawConfigurationTab();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Textures")) {
                drawTexturesTab();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Debugger", nullptr, selectDebugger ? ImGuiTabItemFlags_SetSelected : 0)) {
                if (state != nullptr && workload != nullptr && textureCache != nullptr) {
                    // The debugger fills the key and sets createMod when a preset is wanted for
                    // that draw call; only then is the key passed on to the preset inspector.
                    DrawCallKey key;
                    bool createMod = false;
                    state->debugger.draw(state->lastVI, *workload, state->framebufferManager(), *textureCache, key,
                                         createMod);
                    if (createMod) presetInspector.inspect(key);
                }
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Render")) {
                drawRenderTab();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::End();
    return changes;
}

// Widgets write straight into the configuration objects, so the flags carry no values, only which
// groups publish has to copy. Without a user configuration the tab stays empty, the emulator and
// enhancement sections included.
GameEditorChanges GameEditor::drawConfigurationTab() {
    GameEditorChanges changes;
    if (userConfig == nullptr) return changes;
    UserConfiguration& config = *userConfig;
    bool user = false;
    // Kept apart from the user flag because publish asks for a reset of the render targets only
    // when this one is set.
    bool resolution = false;
    sectionHeading("User Configuration (persistent)");

    // The changes are gathered with |=, which always evaluates its right side. A short-circuiting
    // || would leave out the remaining widgets in the frame where one of them changed.
    user |= enumCombo("Graphics API", config.graphicsAPI, "D3D12\0Vulkan\0Metal\0Automatic\0");
    // At most one notice appears, the unsupported API first. The comparison uses the resolved
    // choice, so Automatic shows no restart notice when it resolves to the API that is already
    // running.
    if (!UserConfiguration::isGraphicsAPISupported(config.graphicsAPI)) {
        ImGui::TextUnformatted("This API is not available on this platform!");
    } else if (resolveAutomaticForWine(config.graphicsAPI) != inspectorGraphicsAPI) {
        ImGui::TextUnformatted(kRestartText);
    }

    resolution |= enumCombo("Resolution Mode", config.resolution, "Original\0Window Integer Scale\0Manual\0");
    if (config.resolution == UserConfiguration::Resolution::Manual) {
        resolution |= ImGui::InputDouble("Resolution Multiplier", &config.resolutionMultiplier, 0.0, 0.0, "%.6f");
    }
    user |= ImGui::InputInt("Downsample Multiplier", &config.downsampleMultiplier, 1, 100);

    {
        static constexpr const char* kNames[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
        // Without sample locations the whole combo is greyed out. BeginDisabled and EndDisabled
        // test the same constant, so they stay paired.
        const bool locations = device.capabilities.sampleLocations;
        if (!locations) ImGui::BeginDisabled();
        const int current = int(config.antialiasing);
        // The bounds check gives a value outside the name table an empty preview instead of an
        // index past the array.
        const char* preview = current >= 0 && current < 4 ? kNames[current] : "";
        if (ImGui::BeginCombo("Antialiasing", preview)) {
            // ImGui's navigation still opens a disabled combo: it then offers nothing.
            for (int i = 0; i < 4 && locations; i++) {
                const uint32_t count = UserConfiguration::antialiasingSampleCount(UserConfiguration::Antialiasing(i));
                // The device's sample counts are bit masks in which each count is its own bit, and
                // colour and depth must both support it. With a colour mask of 7 and a depth mask
                // of 5, a count of 2 is left out and a count of 4 is offered.
                if ((device.colorSampleCounts & count) == 0 || (device.depthSampleCounts & count) == 0) continue;
                const bool selected = i == current;
                if (ImGui::Selectable(kNames[i], selected)) {
                    config.antialiasing = UserConfiguration::Antialiasing(i);
                    user = true;
                }
                if (selected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        if (!locations) ImGui::EndDisabled();
    }

    user |= enumCombo("Filtering", config.filtering, "Nearest\0Linear\0Pixel Scaling\0");
    resolution |= enumCombo("Aspect Ratio Mode", config.aspectRatio, "Original\0Expand\0Manual\0");
    if (config.aspectRatio == UserConfiguration::AspectRatio::Manual) {
        resolution |= ImGui::InputDouble("Aspect Ratio", &config.aspectTarget, 0.0, 0.0, "%.6f");
    }
    user |= enumCombo("Extended GBI Aspect Ratio Mode", config.extAspectRatio, "Original\0Expand\0Manual\0");
    if (config.extAspectRatio == UserConfiguration::AspectRatio::Manual) {
        user |= ImGui::InputDouble("Extended GBI Aspect Ratio", &config.extAspectTarget, 0.0, 0.0, "%.6f");
    }
    user |= enumCombo("Upscale 2D Mode", config.upscale2D, "Original\0Scaled Only\0All\0");
    user |= enumCombo("Refresh Rate Mode", config.refreshRate, "Original\0Display\0Manual\0");
    if (config.refreshRate == UserConfiguration::RefreshRate::Manual) {
        user |= ImGui::InputInt("Refresh Rate Target", &config.refreshRateTarget, 1, 100);
    }

    // The combo's values run from 0 to 2, so 3 marks a format not yet recorded. The first draw of
    // the tab records the current one; the restart notice then shows while the choice differs from
    // it and goes away when the user switches back.
    if (rememberedColorFormat == 3) rememberedColorFormat = int32_t(config.internalColorFormat);
    user |= enumCombo("Color Format", config.internalColorFormat, "Standard\0High\0Automatic\0");
    if (int32_t(config.internalColorFormat) != rememberedColorFormat) ImGui::TextUnformatted(kRestartText);

    if (enumCombo("Hardware Resolve", config.hardwareResolve, "Disabled\0Enabled\0Automatic\0")) {
        user = true;
        // Besides being published, this choice is written through the pointer at once. Automatic
        // counts as enabled here, since only Disabled gives false.
        if (hardwareResolve != nullptr) {
            *hardwareResolve = config.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
        }
    }
    user |= ImGui::Checkbox("Three-Point Filtering", &config.threePointFiltering);
    user |= ImGui::Checkbox("High Performance State", &config.idleWorkActive);

    bool emulator = false;
    if (emulatorConfig != nullptr) {
        EmulatorConfiguration& e = *emulatorConfig;
        sectionHeading("Emulator Configuration (not persistent)");
        ImGui::TextUnformatted("Dither");
        ImGui::Indent();
        emulator |= ImGui::Checkbox("Post Blend Noise", &e.postBlendNoise);
        emulator |= ImGui::Checkbox("Post Blend Noise Negative", &e.postBlendNoiseNegative);
        ImGui::Unindent();
        ImGui::TextUnformatted("Framebuffer");
        ImGui::Indent();
        emulator |= ImGui::Checkbox("Render to RAM", &e.renderToRAM);
        emulator |= ImGui::Checkbox("Copy with GPU", &e.copyWithGPU);
        ImGui::Unindent();
    }

    bool enhancement = false;
    if (enhancementConfig != nullptr) {
        EnhancementConfiguration& e = *enhancementConfig;
        sectionHeading("Enhancement Configuration (not persistent)");
        // Four of these switches are read where they are edited and need no copy for the other threads.
        ImGui::TextUnformatted("Framebuffer");
        ImGui::Indent();
        flagCheckbox("Reinterpretation Fix ULS", e.reinterpretationFixULS);
        ImGui::Unindent();
        ImGui::TextUnformatted("Presentation");
        ImGui::Indent();
        // ImGui shows only the text before ##; the rest merely makes the widget's identity
        // distinct.
        enhancement |= enumCombo("Mode##Presentation", e.presentationMode, "Console\0Skip Buffering\0Present Early\0");
        enhancement |= flagCheckbox("Remove Black Borders", e.removeBlackBorders);
        ImGui::Unindent();
        ImGui::TextUnformatted("Rect");
        ImGui::Indent();
        enhancement |= ImGui::Checkbox("Fix LR with Scissor", &e.fixLRWithScissor);
        ImGui::Unindent();
        ImGui::TextUnformatted("F3DEX");
        ImGui::Indent();
        ImGui::Checkbox("Force Branch", &e.forceBranch);
        ImGui::Unindent();
        ImGui::TextUnformatted("S2DEX");
        ImGui::Indent();
        ImGui::Checkbox("Fix Bilerp Mismatch", &e.fixBilerpMismatch);
        ImGui::Checkbox("Framebuffer Fast Path", &e.framebufferFastPath);
        ImGui::Unindent();
        ImGui::TextUnformatted("Textures");
        ImGui::Indent();
        enhancement |= flagCheckbox("Scale LOD", e.scaleLOD);
        ImGui::Unindent();
    }

    changes.resolution = resolution;
    changes.userConfiguration = user;
    changes.emulator = emulator;
    changes.enhancement = enhancement;
    return changes;
}

// Draws the list of loaded packs and all buttons first and acts on a press afterwards. The file
// dialogs and the changes to the cache therefore come after the tab's widgets have been drawn from
// one consistent copy of its state.
void GameEditor::drawTexturesTab() {
    std::vector<ReplacementDirectory> sources;
    bool directory = false;
    if (texturePacks != nullptr) {
        sources = texturePacks->replacementDirectories();
        directory = texturePacks->directoryMode();
    }
    for (const ReplacementDirectory& source : sources) {
        // ImGui expects UTF-8, which u8string yields on every platform. The string is kept in a
        // local so that the pointer passed to Text stays valid.
        const std::u8string path = source.dirOrZipPath.u8string();
        ImGui::Text("Texture replacement path: %s", reinterpret_cast<const char*>(path.c_str()));
    }
    if (!sources.empty()) {
        if (!directory) ImGui::BeginDisabled();
        // The list can be non-empty only if texturePacks was set, so the pointer needs no further
        // test in this block.
        const ReplacementConfiguration configuration = texturePacks->replacementConfiguration();
        ReplacementShift shift = configuration.defaultShift;
        // ImGui's navigation can still press disabled items: only directory mode edits.
        if (enumCombo("Default Shift", shift, "None\0Half\0") && directory) texturePacks->setDefaultShift(shift);
        ReplacementOperation operation = configuration.defaultOperation;
        if (enumCombo("Default Operation", operation, "Preload\0Stream\0Stall\0") && directory) {
            texturePacks->setDefaultOperation(operation);
            // Read back from the cache, so that the performance notice below follows the operation
            // actually in force and not just the one requested.
            operation = texturePacks->replacementConfiguration().defaultOperation;
        }
        if (operation != ReplacementOperation::Stream) {
            ImGui::TextUnformatted("Operation modes other than 'Stream' are not good for performance.");
            ImGui::TextUnformatted("Only set this if you know what you're doing!");
        }
        if (!directory) ImGui::EndDisabled();
        if (!directory) {
            ImGui::TextUnformatted("Properties can only be edited when loading a texture pack as a single directory.");
        }
    }

    // A negative height means the space left minus that amount: the region fills the tab but keeps
    // 64 pixels free for the two rows of buttons.
    ImGui::BeginChild("##textureReplacements", ImVec2(0.0f, -64.0f));
    ImGui::EndChild();

    const std::vector<NativeDialogs::Filter> filters = {{kPackFilterName, kPackFilterSpec}};
    // The presses are kept in variables because each button must be drawn in every frame,
    // whichever of them was pressed.
    const bool loadPack = ImGui::Button("Load pack");
    ImGui::SameLine();
    const bool loadDirectory = ImGui::Button("Load directory");
    ImGui::SameLine();
    const bool saveDirectory = ImGui::Button("Save directory");
    ImGui::SameLine();
    // There is no separate switch for dumping: a non-empty path means that it is on, and clearing
    // the path stops it.
    const bool dumping = !dumpTexturesPath.empty();
    const bool toggleDumping = ImGui::Button(dumping ? "Stop dumping textures" : "Start dumping textures");
    bool removeUnused = false;
    if (directory) {
        ImGui::SameLine();
        removeUnused = ImGui::Button("Remove unused entries");
    }
    bool unload = false;
    if (!sources.empty()) {
        ImGui::SameLine();
        unload = ImGui::Button("Unload textures");
    }
    const bool loadPacks = ImGui::Button("Load packs");
    ImGui::SameLine();
    const bool loadDirectories = ImGui::Button("Load directories");

    if (loadPack) {
        const std::filesystem::path file = NativeDialogs::openFile(filters);
        // An empty path means that the dialog gave no file, for instance because the user
        // cancelled, and the loaded packs then stay as they are.
        if (!file.empty() && texturePacks != nullptr) texturePacks->loadReplacementDirectory({file, ""});
    } else if (loadDirectory) {
        const std::filesystem::path folder = NativeDialogs::pickFolder();
        if (!folder.empty() && texturePacks != nullptr) texturePacks->loadReplacementDirectory({folder, ""});
    } else if (saveDirectory) {
        if (texturePacks != nullptr) texturePacks->saveReplacementDatabase();
    } else if (toggleDumping) {
        if (dumping) {
            dumpTexturesPath.clear();
        } else {
            // Cancelling leaves the path empty, so dumping stays off. The recorded hashes are
            // cleared so that a new run does not start with those of an earlier one.
            dumpTexturesPath = NativeDialogs::pickFolder();
            dumpedTextureHashes.clear();
        }
    } else if (removeUnused) {
        // This button exists only in directory mode and the unload button only with a non-empty
        // list. Both conditions need texturePacks, so neither call tests it again.
        texturePacks->removeUnusedReplacements();
    } else if (unload) {
        texturePacks->clearReplacementDirectories();
    }

    if (loadPacks || loadDirectories) {
        std::vector<ReplacementDirectory> chosen;
        // The dialog returns after each choice until the user cancels, and the cancel ends the
        // selection without discarding it: choosing two packs and then cancelling loads both, in
        // that order, with one call. Cancelling the first dialog loads nothing.
        while (true) {
            const std::filesystem::path path =
                loadPacks ? NativeDialogs::openFile(filters) : NativeDialogs::pickFolder();
            if (path.empty()) break;
            chosen.push_back({path, ""});
        }
        if (!chosen.empty() && texturePacks != nullptr) texturePacks->loadReplacementDirectories(chosen);
    }
}

void GameEditor::drawRenderTab() {
    PlotSeries series[kTimerCount];
    // One index ties together the names, timers, colours, visibility flags and average lines, so a
    // new or moved timer must take the same position in all of them.
    for (uint32_t i = 0; i < kTimerCount; i++) series[i] = {kTimerNames[i], timers[i]};
    drawFrameTimePlot("Frametimes", series, kTimerCount, hiddenSeries);

    // Each line is used as a format string with exactly two doubles, the average and the rate, so
    // an edited line must keep two floating-point conversions in this order.
    static constexpr const char* kAverageLines[kTimerCount] = {"Average Present (OS): %fms (%.1f FPS)\n",
                                                               "Average Renderer (CPU): %fms (%.1f FPS)\n",
                                                               "Average Renderer (GPU): %fms (%.1f FPS)\n",
                                                               "Average Matching (CPU): %fms (%.1f FPS)\n",
                                                               "Average Workload: %fms (%.1f FPS)\n",
                                                               "Average Display List (API): %fms (%.1f FPS)\n",
                                                               "Average Display List (CPU): %fms (%.1f FPS)\n",
                                                               "Average Update Screen (API): %fms (%.1f FPS)\n",
                                                               "Average Update Screen (VI Changed): %fms (%.1f FPS)\n",
                                                               "Average Update Screen (CPU): %fms (%.1f FPS)\n"};
    for (uint32_t i = 0; i < kTimerCount; i++) {
        const double average = timers[i] != nullptr ? timers[i]->average() : 0.0;
        // The rate is 1000 divided by the average in milliseconds: 16 ms gives 62.5 FPS. A missing
        // timer or an average of zero shows 0 instead of dividing by zero.
        ImGui::Text(kAverageLines[i], average, average > 0.0 ? 1000.0 / average : 0.0);
    }
    ImGui::NewLine();
    uint64_t used = 0;
    uint64_t cached = 0;
    uint64_t limit = 0;
    uint64_t streamTime = 0;
    if (texturePacks != nullptr) {
        texturePacks->poolStatistics(used, cached, limit);
        streamTime = texturePacks->averageStreamTime();
    }
    ImGui::Text("Texture Pool Used: %.1f MB\n", double(used) / 1048576.0);
    ImGui::Text("Texture Pool Cached: %.1f MB\n", double(cached) / 1048576.0);
    ImGui::Text("Texture Pool Limit: %1.f MB\n", double(limit) / 1048576.0);
    ImGui::Text("Average Texture Stream: %fms\n", double(streamTime) / 1000.0);

    ImGui::NewLine();
    ImGui::Text("Specialized Shaders: %u",
                rasterShaderCache != nullptr ? rasterShaderCache->specializedShaderCount() : 0u);
    ImGui::NewLine();
    if (workloadQueue != nullptr) {
        // ImGui edits a plain bool, so the atomic is loaded into a local and stored back after the
        // widget has run.
        bool only = workloadQueue->ubershadersOnly.load();
        ImGui::Checkbox("Ubershaders Only", &only);
        workloadQueue->ubershadersOnly.exchange(only);
        bool visible = workloadQueue->ubershadersVisible.load();
        ImGui::Checkbox("Ubershaders Visible", &visible);
        workloadQueue->ubershadersVisible.exchange(visible);
    }

    ImGui::NewLine();
    static constexpr const char* kAPINames[] = {"Graphics API: D3D12", "Graphics API: Vulkan", "Graphics API: Metal"};
    // As an unsigned number a negative value becomes very large, so the single upper bound below
    // catches it too and the table is never read outside its three names.
    const uint32_t api = uint32_t(inspectorGraphicsAPI);
    ImGui::TextUnformatted(api <= 2 ? kAPINames[api] : "Graphics API: Unknown");
    ImGui::Text("Display Refresh Rate (OS): %d\n", window != nullptr ? int(window->getRefreshRate()) : 0);
    const tessera::RenderDeviceCapabilities& caps = device.capabilities;
    // The swap chain's own rate is shown only where the device supports display timing; the rate
    // from the window above it is always listed.
    if (caps.displayTiming) {
        ImGui::Text("Display Refresh Rate (RHI): %d\n", swapChain != nullptr ? int(swapChain->getRefreshRate()) : 0);
    }
    const tessera::RenderDeviceDescription& description = device.description;
    ImGui::Text("Vendor ID: 0x%08x", description.vendor);
    // The cast makes the argument match %llx, whatever type the platform uses for 64-bit integers.
    ImGui::Text("Driver Version: 0x%016llx", static_cast<unsigned long long>(description.driverVersion));
    ImGui::Text("Raytracing: %d", int(caps.raytracing));
    ImGui::Text("Raytracing State Update: %d", int(caps.raytracingStateUpdate));
    ImGui::Text("Sample Locations: %d", int(caps.sampleLocations));
    ImGui::Text("Descriptor Indexing: %d", int(caps.descriptorIndexing));
    ImGui::Text("Scalar Block Layout: %d", int(caps.scalarBlockLayout));
    ImGui::Text("Sampler Mirror Clamp To Edge: %d", int(caps.samplerMirrorClampToEdge));
    ImGui::Text("Present Wait: %d", int(caps.presentWait));
    ImGui::Text("Display Timing: %d", int(caps.displayTiming));
    ImGui::Text("Prefer HDR: %d", int(caps.preferHDR));
}

// Copies the changed groups from the editor's objects into the shared block. Each group is copied
// under the config mutex, so a reader that holds it sees a whole configuration and never a
// half-written one. The emulator and enhancement groups are plain copies; only the user
// configuration also raises flags for its reader.
void GameEditor::publish(const GameEditorChanges& changes) {
    if (shared == nullptr) return;
    if ((changes.userConfiguration || changes.resolution) && userConfig != nullptr) {
        userConfigurationChanged = true;
        // Typed numbers arrive here unchecked, so validation must come before the copy. It works
        // on the editor's own object, so any corrected value also shows up in the widgets in the
        // next frame.
        userConfig->validate();
        std::lock_guard lock(shared->configMutex);
        shared->userConfig = *userConfig;
        // The flags are set under the same lock as the copy, so whoever sees the pending mark also
        // finds the matching configuration. A target reset is asked for only by edits from the
        // resolution group.
        shared->configPending = true;
        shared->resetTargets = changes.resolution;
        shared->configApplied = false;
    }
    if (changes.enhancement && enhancementConfig != nullptr) {
        std::lock_guard lock(shared->configMutex);
        shared->enhancementConfig = *enhancementConfig;
    }
    if (changes.emulator && emulatorConfig != nullptr) {
        std::lock_guard lock(shared->configMutex);
        shared->emulatorConfig = *emulatorConfig;
    }
}

void State::drawGameEditor() {
    // A state without an editor draws nothing.
    if (gameEditor != nullptr) gameEditor->draw(*this);
}

}  // namespace Lumo
