// A frame's display list read back through the renderer's display-list interpreter, as the game left it in
// memory: for the boot and soak tests, which check that what the game built is a frame the renderer draws.
// interpret_frame_list answers "frames F, draws D, commands C, warnings W", followed by ": " and the first
// warning when there is one (a command the interpreter does not know or cannot read); interpret_frame
// gives the same figures and what the draws held. Runs on the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"
#include "platform/testing/log_capture.hpp"

namespace game::testing {

// What one frame's lists drew.
struct InterpretedFrame {
    uint32_t frames = 0, draws = 0, commands = 0, warnings = 0;
    std::string first_warning;
    uint32_t triangles = 0;  // of every draw
    // Of the 3-D draws (projected by a matrix, not the screen's rectangles and triangles) that sample
    // a texture, and the projections (the frame's views) that hold such draws.
    uint32_t textured_triangles = 0;
    uint32_t textured_projections = 0;
    // The parts of the screen those draws were cut to (their scissors in pixels: left, top, right,
    // bottom), with the textured triangles of each: one part for each view that drew its world.
    std::map<std::array<int32_t, 4>, uint32_t> textured_parts;
};

inline InterpretedFrame interpret_frame(uint8_t* rdram, uint32_t list) {
    class Sink final : public Lumo::FrameSink {
    public:
        Lumo::Workload& beginWorkload(uint64_t id) override {
            workload.begin(id);
            return workload;
        }
        void submitWorkload(Lumo::Workload& submitted) override {
            ++frame.frames;
            frame.draws += submitted.drawCallCount;
            for (uint32_t p = 0; p < submitted.fbPairCount; ++p) {
                const Lumo::FramebufferPair& pair = submitted.fbPairs[p];
                for (uint32_t j = 0; j < pair.projectionCount; ++j) {
                    const Lumo::Projection& projection = pair.projections[j];
                    const bool projected = projection.type == Lumo::ProjectionType::Perspective ||
                                           projection.type == Lumo::ProjectionType::Orthographic;
                    bool textured = false;
                    for (uint32_t d = 0; d < projection.drawCallCount; ++d) {
                        const Lumo::DrawCall& call = projection.drawCalls[d];
                        frame.triangles += call.triangleCount;
                        if (!projected || call.tileCount == 0 || call.triangleCount == 0) continue;
                        frame.textured_triangles += call.triangleCount;
                        textured = true;
                        const Lumo::FixedPointRect& cut = call.scissor;
                        frame.textured_parts[{cut.ulx / 4, cut.uly / 4, cut.lrx / 4, cut.lry / 4}] +=
                            call.triangleCount;
                    }
                    frame.textured_projections += textured ? 1 : 0;
                }
            }
        }
        Lumo::Workload workload;
        InterpretedFrame frame;
    } sink;
    platform::testing::LogCapture log(platform::log::Level::Warning);
    uint32_t mi_interrupt = 0;
    Lumo::State state(Lumo::RDRAMView(rdram, 8u << 20), &mi_interrupt, [] {});
    Lumo::Interpreter interpreter;
    interpreter.setState(&state);
    state.setFrameSink(&sink);
    state.rsp->reset();
    interpreter.startTaskWithDialect(Lumo::GBIType::F3DEX2);
    interpreter.processDisplayLists(list & 0x1FFFFFFFu);
    InterpretedFrame frame = sink.frame;
    frame.commands = interpreter.commandsThisTask;
    for (const auto& entry : log.entries()) {
        if (entry.channel != platform::log::Channel::Render) continue;
        if (frame.warnings++ == 0) frame.first_warning = entry.message;
    }
    return frame;
}

inline std::string interpret_frame_list(uint8_t* rdram, uint32_t list) {
    const InterpretedFrame f = interpret_frame(rdram, list);
    return "frames " + std::to_string(f.frames) + ", draws " + std::to_string(f.draws) + ", commands " +
           std::to_string(f.commands) + ", warnings " + std::to_string(f.warnings) +
           (f.warnings != 0 ? ": " + f.first_warning : "");
}

}  // namespace game::testing
