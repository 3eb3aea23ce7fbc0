// A frame's display list read back through the renderer's display-list interpreter, as the game left it in
// memory: for the boot and soak tests, which check that what the game built is a frame the renderer draws.
// The answer is "frames F, draws D, commands C, warnings W", followed by ": " and the first warning when
// there is one (a command the interpreter does not know or cannot read). Runs on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "lumo/interpreter/interpreter.hpp"
#include "lumo/interpreter/state.hpp"
#include "platform/testing/log_capture.hpp"

namespace game::testing {

inline std::string interpret_frame_list(uint8_t* rdram, uint32_t list) {
    class Sink final : public Lumo::FrameSink {
    public:
        Lumo::Workload& beginWorkload(uint64_t id) override {
            workload.begin(id);
            return workload;
        }
        void submitWorkload(Lumo::Workload& submitted) override {
            ++frames;
            draws += submitted.drawCallCount;
        }
        Lumo::Workload workload;
        uint32_t frames = 0;
        uint32_t draws = 0;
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
    size_t warnings = 0;
    std::string first;
    for (const auto& entry : log.entries()) {
        if (entry.channel != platform::log::Channel::Render) continue;
        if (warnings++ == 0) first = entry.message;
    }
    return "frames " + std::to_string(sink.frames) + ", draws " + std::to_string(sink.draws) + ", commands " +
           std::to_string(interpreter.commandsThisTask) + ", warnings " + std::to_string(warnings) +
           (warnings != 0 ? ": " + first : "");
}

}  // namespace game::testing
