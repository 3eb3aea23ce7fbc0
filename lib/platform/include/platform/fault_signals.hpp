// The process-wide hook for faults no code handles (bad memory accesses, illegal instructions, integer
// division by zero, breakpoints), with what a crash report needs: the fault's kind, the instruction
// and data addresses, the access kind, the faulting stack and the module that holds an address.
//
// The handler runs on the faulting thread, on an alternate stack, so a stack overflow can still be
// reported. Every thread that names itself through set_current_thread_name gets its alternate stack
// then; the installing thread gets one at once. When the handler returns, the signal's default action
// ends the process. SIGABRT is left alone: the terminate handler raises it after its own report.
#pragma once

#include <cstdint>

namespace platform {

enum class FaultKind {
    AccessViolation,     // SIGSEGV
    InPageError,         // SIGBUS
    IllegalInstruction,  // SIGILL
    PrivilegedInstruction,
    IntegerDivideByZero,  // SIGFPE, integer division
    Breakpoint,           // SIGTRAP
    StackOverflow,        // SIGSEGV just below the thread's stack
    Other,
};

struct FaultInfo {
    FaultKind kind = FaultKind::Other;
    int signal = 0;
    uint64_t instruction = 0;  // where the fault happened
    bool has_data_address = false;
    uint64_t data_address = 0;
    bool write = false;  // the faulting access was a write
    uint64_t stack_pointer = 0;
    uint64_t stack_low = 0;   // the lowest address of the faulting thread's stack; 0 when unknown
    uint64_t stack_high = 0;  // one past the top of the faulting thread's stack; 0 when unknown
};

using FaultHandler = void (*)(const FaultInfo& fault);

// Installs the handler for the process (replacing an earlier one) and gives the calling thread its
// alternate stack. Called once at start-up, before other threads exist.
void install_fault_handler(FaultHandler handler);
// Gives the calling thread an alternate signal stack when a fault handler is installed and the thread
// has none yet; freed when the thread ends.
void ensure_alternate_signal_stack();

struct ModuleInfo {
    uint64_t base = 0;
    const char* path = nullptr;  // owned by the loader
};
// The loaded module (program or shared library) holding the address; false when none does.
bool find_module(uint64_t address, ModuleInfo& out);

}  // namespace platform
