// Runs display lists and raw RDP command streams against the State: picks the dialect for each
// graphics task from its microcode addresses and dispatches every 64-bit command through that
// dialect's table, or through the extended dispatcher while the list has switched the extended
// commands on.
//
// Gfx Thread only. A list ends when a handler ends it, when its cursor leaves RDRAM, when the return
// stack would pass its limit, or after a fixed number of commands per task (a list that loops for
// ever); the last two are logged once per task.
#pragma once

#include <cstdint>

#include "lumo/interpreter/gbi.hpp"
#include "lumo/interpreter/gbi_manager.hpp"

namespace Lumo {

class State;

class Interpreter {
public:
    Interpreter();
    explicit Interpreter(GBIDatabase database);

    void setState(State* state);
    State* state() const { return state_; }

    void setupMicrocode(uint32_t textAddress, uint32_t dataAddress, bool isTaskStart);
    // Starts a task under a dialect chosen by name instead of by microcode hashes.
    void startTaskWithDialect(GBIType type, GBIFlags flags = {});
    void processDisplayLists(uint32_t dlAddress);
    // Runs the raw commands in [begin, end) of RDRAM; a command cut at `end` is completed by the next
    // call.
    void processRDPLists(uint32_t begin, uint32_t end);

    // For a handler that runs the commands after its own together with it: how many of them, at most
    // `most`, this loop would hand to the same `handler` one after another with nothing checked in
    // between that could stop the list. They count as run; the handler consumes them.
    uint32_t takeFollowingCommands(const CommandCursor& cursor, GBIFunction handler, uint32_t most);

    GBIManager gbiManager;
    GBI* currentGBI = nullptr;
    uint8_t extendedOpcode = 0;
    GBIFunction extendedHandler = nullptr;
    uint32_t lastTextAddress = 0;
    uint32_t lastDataAddress = 0;
    // Commands run since the task began; reset by `setupMicrocode` at a task start.
    uint64_t commandsThisTask = 0;
    // Commands a task may run: `State::kCommandLimitPerTask` unless a test harness lowers it.
    uint64_t commandLimit = 4u << 20;
    // Bytes a frame's recorded draw data may reach before its tasks are cut short: a list that loops
    // over vertex loads, matrices or draws within the command limit would otherwise record gigabytes.
    // Real frames record a few megabytes.
    size_t recordedBytesLimit = size_t{256} << 20;

private:
    bool withinCommandLimit();
    void runRawCommand(const GBICommand* words, uint32_t count);

    State* state_ = nullptr;
    bool limitReported_ = false;
};

}  // namespace Lumo
