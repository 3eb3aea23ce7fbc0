// What the engine's fuzz harnesses share: one core with the packaged font, kept across inputs because
// loading faces per input would leave no time for the inputs, and a pass that takes a document
// through style, layout, drawing and a little input the way a frame of the program does.
// Single-threaded, like the engine. A failure is a crash or a sanitizer report, never a return value.
#pragma once

#include <memory>
#include <string>

#include "uiengine/context.h"
#include "uiengine/core.h"
#include "uiengine/document.h"
#include "uiengine/input.h"
#include "uiengine_testing.h"

namespace uiengine::testing {

class FuzzEngine {
public:
    FuzzEngine() : core_(std::make_unique<Core>(&render_, &system_)) {
        core_->fonts().load_face(test_font_path("DejaVuSans.ttf"));
        core_->fonts().load_face(test_font_path("DejaVuSans-Bold.ttf"));
        context_ = core_->create_context("fuzz", {640, 480});
    }

    Core& core() { return *core_; }

    // A fresh shown document for one input; run() takes it through a frame and removes it.
    ElementDocument* new_document() {
        ElementDocument* doc = context_->create_document();
        doc->show();
        return doc;
    }

    void run(ElementDocument* doc) {
        context_->update();
        context_->render();
        for (auto [x, y] : {std::pair{10, 10}, {200, 40}, {320, 240}}) {
            context_->process_mouse_move(x, y, 0);
            context_->process_mouse_button_down(0, 0);
            context_->process_mouse_button_up(0, 0);
        }
        context_->process_text_input("ab");
        for (KeyIdentifier key : {KI_DOWN, KI_RETURN, KI_BACK, KI_LEFT}) context_->process_key_down(key, 0);
        context_->process_mouse_wheel({0.0f, 3.0f}, 0);
        system_.time += 0.1;
        context_->render();
        context_->unload_document(doc);
        render_.calls.clear();
        render_.scissor_history.clear();
        system_.log.clear();
    }

private:
    RecordingRenderInterface render_;
    TestSystemInterface system_;
    std::unique_ptr<Core> core_;
    Context* context_ = nullptr;
};

}  // namespace uiengine::testing
