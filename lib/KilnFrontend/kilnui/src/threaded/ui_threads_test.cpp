// Three threads open their own contexts, change their documents and queue input while the present
// thread runs UI frames; two threads queue and release images while the present thread draws them. Run
// under ThreadSanitizer as well.
#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vulkan_test_env.hpp>

#include "core/input.hpp"
#include "kilnui_fixture.hpp"
#include "renderer/ui_hooks.hpp"

namespace kilnui {
namespace {

class UiThreads : public testing::UiTest {};

TEST_F(UiThreads, ContextsChangeAndEventsArriveDuringFrames) {
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread present([&] {
        while (!done.load()) {
            frame(1280, 720);
            frames.fetch_add(1);
        }
    });

    constexpr int kThreads = 3, kRounds = 60;
    // Both vectors get their full size before the threads start, and each thread touches only its
    // own slot, so they need no lock. The labels start as null.
    std::vector<testing::TextElement*> labels(kThreads);
    std::vector<ContextId> contexts(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            ContextId c = create_context();
            contexts[static_cast<size_t>(t)] = c;
            // Shown while still empty, so the present thread may draw the context during every
            // later change.
            show_context(c);
            for (int round = 0; round < kRounds; ++round) {
                c.open();
                auto* label = c.create_element<testing::TextElement>(c.get_root_element());
                label->set_text("thread " + std::to_string(t) + " round " + std::to_string(round));
                label->queue_update();
                // Null in round 0; from round 1 on, this removes the previous round's label once
                // its successor exists, within the same open and close.
                if (labels[static_cast<size_t>(t)]) c.destroy_resource(labels[static_cast<size_t>(t)]);
                labels[static_cast<size_t>(t)] = label;
                c.close();
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.keysym.sym = SDLK_DOWN;
                queue_event(e);
                // SDL_Event is a union whose key and motion fields share storage, so the key event
                // is queued before the motion is written over it.
                e.type = SDL_MOUSEMOTION;
                e.motion.x = 10 * round;
                e.motion.y = 5 * t;
                queue_event(e);
                // True in rounds 19, 39 and 59. The last one ends with show_context, so the
                // context is left shown, as the check at the end expects.
                if (round % 20 == 19) {
                    hide_context(c);
                    show_context(c);
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    // Two more counts guarantee one whole frame that began after the workers' last changes.
    const int before = frames.load();
    while (frames.load() < before + 2) std::this_thread::yield();
    done.store(true);
    present.join();

    for (int t = 0; t < kThreads; ++t) {
        // Only the label of round 59 is left in each slot, so its text shows that the last change
        // won.
        EXPECT_EQ(labels[static_cast<size_t>(t)]->get_base()->inner_text(),
                  "thread " + std::to_string(t) + " round " + std::to_string(kRounds - 1));
        EXPECT_TRUE(is_context_shown(contexts[static_cast<size_t>(t)]));
    }
}

class UiImageThreads : public tessera::testing::VulkanTest {};

// Builds a 2x2 opaque blue PNG by writing it to the temp directory and reading the file back.
// Binary mode keeps the bytes unaltered.
std::vector<char> blue_png() {
    const std::string path = ::testing::TempDir() + "kilnui_threads_image.png";
    const std::vector<uint8_t> rgba = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    EXPECT_TRUE(uiengine::testing::write_png(path, 2, 2, rgba));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(UiImageThreads, ImagesQueuedAndReleasedWhileFramesDrawThem) {
    using namespace tessera;
    RmlRenderInterface_Lumo& shared = ui_render_interface();
    shared.init(renderInterface.get(), device.get(), 1);
    auto target = makeTexture2D(16, 16, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = makeFramebuffer(target.get());
    const std::vector<char> bytes = blue_png();
    // Each worker has a name of its own, so one worker's release cannot take the other's image.
    const std::array<std::string, 2> names = {"?/mods/a/thumb", "?/mods/b/thumb"};

    // Starts at the number of workers; the frame loop below runs until both have counted down.
    std::atomic<int> working{2};
    std::atomic<int> released{0};
    std::atomic<int> frames{0};
    std::vector<std::thread> workers;
    for (const std::string& name : names) {
        workers.emplace_back([&, name] {
            for (int round = 0; round < 40; ++round) {
                queue_image_from_bytes(name, bytes);
                // True in rounds 3, 7 and so on up to 39: ten releases per worker, hence the 20
                // expected at the end.
                if (round % 4 == 3) {
                    // A frame that began after the bytes were queued has drawn them.
                    const int queued_at = frames.load();
                    while (frames.load() < queued_at + 2) std::this_thread::yield();
                    if (release_image(name)) released.fetch_add(1);
                }
                std::this_thread::yield();
            }
            // Round 39 ended with a release, so the bytes are queued once more to give the final
            // frame an image to draw.
            queue_image_from_bytes(name, bytes);
            working.fetch_sub(1);
        });
    }
    // The present thread: each frame every image shows its name and lets go of what it showed before.
    std::array<uiengine::TextureHandle, 2> held = {0, 0};
    // The quad covers the whole 16x16 target, as two triangles that share the corners 0 and 2.
    const uiengine::Vertex quad[4] = {{{0, 0}, {255, 255, 255, 255}, {0, 0}},
                                      {{16, 0}, {255, 255, 255, 255}, {1, 0}},
                                      {{16, 16}, {255, 255, 255, 255}, {1, 1}},
                                      {{0, 16}, {255, 255, 255, 255}, {0, 1}}};
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    // Holds ui_mutex from recording until the GPU is done, so callers must not hold it already.
    auto frame = [&] {
        std::lock_guard lock(ui_mutex());
        commandList->begin();
        const RenderTextureBarrier barrier{target.get(), RenderTextureLayout::COLOR_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        commandList->setFramebuffer(framebuffer.get());
        LumoUiRenderInterface* ui = shared.impl();
        ui->start(commandList.get(), 16, 16);
        for (size_t i = 0; i < names.size(); ++i) {
            uiengine::TextureHandle handle = 0;
            uiengine::Vector2i size;
            ASSERT_TRUE(ui->load_texture(handle, size, names[i]));
            // The new handle is obtained before the one from the previous frame is given back. In
            // the first frame the one given back is 0.
            ui->release_texture(held[i]);
            held[i] = handle;
            ui->render_geometry(quad, 4, indices, 6, handle, {});
        }
        ui->end(commandList.get(), framebuffer.get());
        submitAndWait();
        // Counted only after the GPU has finished, so a worker that sees the new count knows the
        // frame is complete.
        frames.fetch_add(1);
    };
    while (working.load() > 0) frame();
    // The main thread drives the frames that the workers wait for, so joining before the loop has
    // ended would hang.
    for (std::thread& w : workers) w.join();
    frame();

    int last = 0;
    // One further frame has drawn the bytes queued last, so both releases should succeed.
    for (const std::string& name : names) last += release_image(name) ? 1 : 0;
    EXPECT_EQ(last, 2) << "the last frame drew both";
    EXPECT_EQ(released.load(), 20) << "every release during the frames found the texture drawn";
    // This frame asks for the names again with no new bytes queued and gives back the old handles,
    // which lets the released textures go.
    frame();
    {
        std::lock_guard lock(ui_mutex());
        // Nothing may still be waiting for its last handle to be given back.
        EXPECT_EQ(shared.impl()->released_texture_count(), 0u);
        EXPECT_EQ(held[0], 1u) << "released without new bytes, the name draws nothing";
        EXPECT_EQ(held[1], 1u);
    }
    framebuffer.reset();
    target.reset();
    // The framebuffer and its texture are gone by now; the shared interface is reset last, under
    // the lock that frames also take.
    std::lock_guard lock(ui_mutex());
    shared.reset();
}

}  // namespace
}  // namespace kilnui
