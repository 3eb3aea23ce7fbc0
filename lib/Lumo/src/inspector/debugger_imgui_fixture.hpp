// Test fixtures of the debugger: a Dear ImGui context without a renderer (a display size and a built
// font atlas, input fed through ImGuiIO) whose frames return the text they drew, and a builder of
// small recorded frames. Tests and benchmarks only; one context at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <imgui.h>
#include <imgui_internal.h>  // ActivateItem
#include <string>
#include <vector>

#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo::debugger_testing {

class HeadlessImGui {
public:
    // Tall enough that no line of a test's frame is clipped away (clipped items draw no text).
    static constexpr float kWidth = 1600.0f;
    static constexpr float kHeight = 60000.0f;

    explicit HeadlessImGui(ImVec2 display = ImVec2(kWidth, kHeight)) {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 64.0f;
        // Long frames need more than 64k vertices in one draw list.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        // The clipboard carries the frame's log as well as what the code under test copies.
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* self, const char* text) {
            static_cast<HeadlessImGui*>(self)->clipboard_.push_back(text);
        };
        io.GetClipboardTextFn = [](void* self) -> const char* {
            const auto& clipboard = static_cast<HeadlessImGui*>(self)->clipboard_;
            return clipboard.empty() ? "" : clipboard.back().c_str();
        };
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(context_); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    ImGuiIO& io() { return ImGui::GetIO(); }

    // One frame whose `body` runs inside a window covering the display; returns the text drawn in every
    // window, one line per row. Tree nodes and headers up to `openDepth` levels deep are drawn open.
    std::string frame(const std::function<void()>& body, int openDepth = 0) {
        begin();
        clipboard_.clear();
        ImGui::LogToClipboard(openDepth);
        body();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        std::string text = clipboard_.back();
        clipboard_.pop_back();
        return text;
    }

    // A frame as the inspector draws it, without reading anything back.
    void silentFrame(const std::function<void()>& body) {
        begin();
        body();
        ImGui::End();
        ImGui::Render();
    }

    // The id that `label` has at the top of the test window, under the given pushed ids.
    ImGuiID idInWindow(const char* label, std::initializer_list<int> pushed = {}) {
        ImGuiID id = 0;
        frame([&] {
            for (int value : pushed) ImGui::PushID(value);
            id = ImGui::GetID(label);
            for (size_t i = 0; i < pushed.size(); i++) ImGui::PopID();
        });
        return id;
    }

    // What the last frame's code copied to the clipboard, in order.
    const std::vector<std::string>& copied() const { return clipboard_; }

    // Presses the item with this id in the next frame, as a click would.
    void activate(ImGuiID id) { ImGui::ActivateItem(id); }

private:
    void begin() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    }

    ImGuiContext* context_ = nullptr;
    std::vector<std::string> clipboard_;
};

// A texture cache that holds nothing and has no pack loaded.
class NoTextures : public TextureCache {
public:
    void copyState(State& state) override { (void)state; }
    bool useTexture(uint64_t hash, uint64_t frame, Use& use) override {
        (void)hash;
        (void)frame;
        (void)use;
        return false;
    }
    tessera::RenderTexture* getTexture(uint32_t index) override {
        (void)index;
        return nullptr;
    }
};

// Frames built the way the interpreter records them: pairs, their projections and calls.
struct FrameBuilder {
    Workload workload;

    FramebufferPair& pair(uint32_t colorAddress = 0x100000, uint8_t siz = 2, uint32_t depthAddress = 0x200000) {
        workload.addFramebufferPair(colorAddress, 0, siz, 320, depthAddress);
        return workload.fbPairs[workload.fbPairCount - 1];
    }
    FramebufferPair& currentPair() { return workload.fbPairs[workload.fbPairCount - 1]; }
    Projection& projection(ProjectionType type, uint32_t transformsIndex = 0) {
        FramebufferPair& p = currentPair();
        return p.projections[p.addProjection(transformsIndex, type)];
    }
    DrawCall& call(const DrawCall& draw = {}) {
        FramebufferPair& p = currentPair();
        p.addDrawCall(draw);
        workload.drawCallCount++;
        Projection& last = p.projections[p.projectionCount - 1];
        return last.drawCalls[last.drawCallCount - 1];
    }
    DrawCall& callAt(uint32_t pair, uint32_t projection, uint32_t call) {
        return workload.fbPairs[pair].projections[projection].drawCalls[call];
    }
};

}  // namespace Lumo::debugger_testing
