/*
 * Runs command lists by looking up each opcode in a table of handlers, which receive the State and
 * a cursor they can move. A task start selects the table and resets the command count;
 * processDisplayLists then walks a list until it ends, leaves RDRAM or spends the budget.
 * processRDPLists does the same for raw RDP streams, using the RDP's own table and keeping a
 * command cut off at the end of one range for the next call. Both loops draw on the same per-task
 * count. setState must supply a State before either runs.
 */
#include "lumo/interpreter/interpreter.hpp"

#include <algorithm>
#include <cstring>

#include "lumo/interpreter/state.hpp"
#include "platform/log.hpp"

namespace Lumo {

Interpreter::Interpreter() : Interpreter(GBIManager::builtInDatabase()) {}

Interpreter::Interpreter(GBIDatabase database) : gbiManager(std::move(database)) {
    extendedHandler = gbiManager.getExtendedHandler();
}

// The RDP gets its table here because runRawCommand reads it from the RDP, not from currentGBI, so
// raw streams don't depend on which microcode was identified.
void Interpreter::setState(State* state) {
    state_ = state;
    if (state_ != nullptr) {
        state_->setInterpreter(this);
        state_->rdp->setRDPGBI(gbiManager.getRDPGBI());
    }
}

// A load in the middle of a task keeps the command count, so a list that keeps reloading microcode
// still runs into the limit.
void Interpreter::setupMicrocode(uint32_t textAddress, uint32_t dataAddress, bool isTaskStart) {
    if (isTaskStart) {
        commandsThisTask = 0;
        limitReported_ = false;
    } else {
        // Pending triangles belong to the outgoing microcode, so they are closed into a draw
        // before the table changes.
        state_->flushDrawCall();
    }
    // Keeps bits 3 to 23: 0x80123456 becomes 0x123450. The result never exceeds 0xFFFFF8, so the
    // 0xFFFFFFFF set by startTaskWithDialect cannot match it.
    textAddress &= 0xFFFFF8;
    dataAddress &= 0xFFFFF8;
    // Addresses are compared, not contents. A failed identification is remembered too: the same
    // pair leaves currentGBI null without another search.
    if (textAddress != lastTextAddress || dataAddress != lastDataAddress) {
        currentGBI = gbiManager.identifyGBI(state_->rdram, textAddress, dataAddress);
        if (currentGBI != nullptr) state_->rsp->setGBI(*currentGBI);
        lastTextAddress = textAddress;
        lastDataAddress = dataAddress;
    }
    if (currentGBI == nullptr) return;
    const GBITaskFunction callback = isTaskStart ? currentGBI->onTaskStart : currentGBI->onLoadUcode;
    if (callback != nullptr) callback(*state_);
}

void Interpreter::startTaskWithDialect(GBIType type, GBIFlags flags) {
    commandsThisTask = 0;
    limitReported_ = false;
    currentGBI = gbiManager.dialect(type, flags);
    // Addresses no task can name, so the next task that names microcode identifies it.
    lastTextAddress = lastDataAddress = 0xFFFFFFFF;
    if (currentGBI == nullptr) return;
    state_->rsp->setGBI(*currentGBI);
    if (currentGBI->onTaskStart != nullptr) currentGBI->onTaskStart(*state_);
}

bool Interpreter::withinCommandLimit() {
    static_assert(State::kCommandLimitPerTask == 4u << 20, "the interpreter's default limit is the State's");
    ++commandsThisTask;
    // Measured every 256 commands, so a frame overshoots the budget by at most that many commands' records.
    if ((commandsThisTask & 0xFF) == 1) {
        // Reached at counts 1, 257, 513 and so on, so a task's first command is measured as well.
        const size_t recorded = state_->workload().drawData.recordedBytes();
        if (recorded > recordedBytesLimit) {
            if (!limitReported_) {
                platform::log::warn(platform::log::Channel::Render,
                                    "display list at 0x{:08X} made the frame record {} bytes, more than {}; the "
                                    "rest of the task is skipped",
                                    state_->displayListAddress, recorded, recordedBytesLimit);
                limitReported_ = true;
            }
            return false;
        }
    }
    // The limit is inclusive: with a limit of 100, command 100 runs and 101 is refused. The count
    // stays past the limit, so later calls in the task are refused too.
    if (commandsThisTask <= commandLimit) return true;
    if (!limitReported_) {
        platform::log::warn(
            platform::log::Channel::Render,
            "display list at 0x{:08X} ran past {} commands in one task; the rest of the task is skipped",
            state_->displayListAddress, commandLimit);
        limitReported_ = true;
    }
    return false;
}

// Lets a handler take a run of commands that share it without going back through the main loop.
// They are counted here because that loop will not see them; the cursor is const, so moving it
// past them is left to the caller.
uint32_t Interpreter::takeFollowingCommands(const CommandCursor& cursor, GBIFunction handler, uint32_t most) {
    const uint32_t readable = cursor.readable();
    if (currentGBI == nullptr || !cursor.inList() || readable == 0) return 0;
    const GBICommand* commands = cursor.at(0);
    // readable includes the current command: with 4 readable and most at 8, 3 can follow. The zero
    // check above keeps the subtraction from wrapping.
    const uint32_t available = std::min(most, readable - 1);
    uint32_t count = 0;
    for (; count < available; count++) {
        // The command would be the next one counted; one that withinCommandLimit would measure the
        // budget at, or one past the limit, is left to the loop.
        const uint64_t ordinal = commandsThisTask + count + 1;
        // With 250 commands counted, ordinals 251 to 256 can be taken and 257 stops the run,
        // giving 6.
        if ((ordinal & 0xFF) == 1 || ordinal > commandLimit) break;
        const uint8_t op = commands[count + 1].opcode();
        // The main loop sends the extended opcode to extendedHandler whatever the table holds, so
        // it must end the run even if its table entry matches.
        if ((extendedOpcode != 0 && op == extendedOpcode) || currentGBI->handlers[op] != handler) break;
    }
    commandsThisTask += count;
    return count;
}

void Interpreter::processDisplayLists(uint32_t dlAddress) {
    State& state = *state_;
    state.uploadChangedFramebuffers();
    state.displayListCPUTimer.start();
    state.displayListAddress = dlAddress;
    state.displayListCounter++;
    // Every task starts with the microcode's return stack empty; a list cut off short (too deep, out of
    // RDRAM, over the command limit) would otherwise leave its callers to every later task.
    state.displayListStack.clear();
    // Without a recognised microcode there is no table to run the list through.
    if (currentGBI == nullptr) {
        state.displayListCPUTimer.end();
        return;
    }
    CommandCursor cursor = CommandCursor::inList(state.rdram, dlAddress);
    // ended() is tested first so that a finished list is not charged for another command.
    while (!cursor.ended() && withinCommandLimit()) {
        const GBICommand* command = cursor.at(0);
        if (command == nullptr) break;  // the list left RDRAM
        const uint8_t op = command->opcode();
        const GBIFunction handler =
            (extendedOpcode != 0 && op == extendedOpcode) ? extendedHandler : currentGBI->handlers[op];
        // An opcode without a handler is stepped over as a single command.
        if (handler != nullptr) handler(state, cursor);
        // A handler may have loaded microcode that was not recognised, leaving no table for the
        // next lookup.
        if (cursor.ended() || currentGBI == nullptr) break;
        cursor.step();
    }
    // A task that runs this long loops: where it stood names the loop, which the task's start does not.
    if (commandsThisTask > commandLimit && !cursor.ended()) {
        platform::log::warn(platform::log::Channel::Render,
                            "display list at 0x{:08X}: stopped at 0x{:08X}, {} calls deep", dlAddress, cursor.address(),
                            state.displayListStack.size());
    }
    state.displayListCPUTimer.end();
}

void Interpreter::runRawCommand(const GBICommand* words, uint32_t count) {
    State& state = *state_;
    const GBI* rdpGBI = state.rdp->rdpGBI;
    // RDP opcodes use the low six bits, so 0xF6 and 0x36 reach the same entry.
    const uint8_t op = words[0].opcode() & 0x3F;
    CommandCursor cursor = CommandCursor::inRawCommand(words, count);
    const GBIFunction handler =
        (extendedOpcode != 0 && op == extendedOpcode) ? extendedHandler : (rdpGBI ? rdpGBI->handlers[op] : nullptr);
    if (handler != nullptr) handler(state, cursor);
}

void Interpreter::processRDPLists(uint32_t begin, uint32_t end) {
    State& state = *state_;
    if (end == 0) return;
    state.uploadChangedFramebuffers();
    state.displayListCPUTimer.start();
    state.displayListAddress = begin;
    state.displayListCounter++;
    RDP& rdp = *state.rdp;
    const RDRAMView& rdram = state.rdram;
    // The stream is clipped to RDRAM: a range past it runs only what lies inside.
    end = std::min(end & ~7u, rdram.size());
    begin &= ~7u;
    // An inverted or out-of-range request becomes empty, which keeps end - begin from wrapping
    // below.
    if (begin > end) begin = end;

    RDP::PartialCommand& partial = rdp.partial;
    if (partial.missing > 0) {
        // A 32-byte command with 8 bytes buffered misses 24; a 16-byte range supplies 16, and the
        // remaining 8 wait for another call.
        const uint32_t take = std::min(partial.missing, end - begin);
        std::memcpy(partial.bytes.data() + partial.buffered, rdram.bytes(begin, take), take);
        partial.buffered += take;
        partial.missing -= take;
        begin += take;
        if (partial.missing > 0) {
            state.displayListCPUTimer.end();
            return;
        }
        GBICommand words[32];
        std::memcpy(words, partial.bytes.data(), partial.buffered);
        const uint32_t count = partial.buffered / 8;
        partial.buffered = partial.missing = 0;
        runRawCommand(words, count);
    }

    uint32_t cur = begin;
    while (cur < end && withinCommandLimit()) {
        const GBICommand* command = rdram.command(cur);
        if (command == nullptr) break;
        const uint8_t op = command->opcode() & 0x3F;
        const uint32_t length = (extendedOpcode != 0 && op == extendedOpcode) ? 1 : rdp.commandLengths[op];
        // Lengths count 8-byte words. With cur 0x100, end 0x110 and a length of 4, 16 bytes are
        // buffered and 16 are missing.
        if (cur + 8 * length > end) {
            partial.buffered = end - cur;
            partial.missing = length * 8 - partial.buffered;
            std::memcpy(partial.bytes.data(), rdram.bytes(cur, partial.buffered), partial.buffered);
            break;
        }
        // Holds the longest command allowed: no commandLengths entry may exceed 32.
        GBICommand words[32];
        std::memcpy(words, command, 8 * length);
        runRawCommand(words, length);
        cur += 8 * length;
    }
    state.displayListCPUTimer.end();
}

}  // namespace Lumo
