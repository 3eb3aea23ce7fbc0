/*
 * Reports fatal signals to one process-wide handler as a FaultInfo, then ends the process by the
 * same signal. Installing stores the handler, prepares the calling thread's alternate stack and
 * registers on_signal. Other threads have to call ensure_alternate_signal_stack themselves, after
 * the installation. Apart from that, find_module maps an address to the loaded object that
 * contains it.
 */
#include "platform/fault_signals.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <ucontext.h>

namespace platform {

namespace {

std::atomic<FaultHandler> fault_handler{nullptr};

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
// Large enough for the report's formatting and the handler's own frames.
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this close below a thread's stack is the stack running out.
constexpr uint64_t kGuardReach = 64 * 1024;

// One per thread, released at thread exit. The stack is disabled before it is freed, so that no
// signal is delivered onto freed memory.
struct AltStack {
    void* memory = nullptr;
    ~AltStack() {
        if (memory == nullptr) return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        std::free(memory);
    }
};
thread_local AltStack tl_alt_stack;

// Gives the lowest address and the one past the end. Both stay 0 when the bounds cannot be read,
// and on_signal then never reports a stack overflow.
void thread_stack(uint64_t& low, uint64_t& high) {
    low = 0;
    high = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0) {
        low = reinterpret_cast<uint64_t>(address);
        high = low + size;
    }
    pthread_attr_destroy(&attr);
}

// A code of 0, passed for signals that a process sent, matches neither special code and so selects
// the general kind.
FaultKind kind_of(int signal, int code, bool near_stack) {
    switch (signal) {
        case SIGSEGV:
            return near_stack ? FaultKind::StackOverflow : FaultKind::AccessViolation;
        case SIGBUS:
            return FaultKind::InPageError;
        case SIGILL:
            return code == ILL_PRVOPC ? FaultKind::PrivilegedInstruction : FaultKind::IllegalInstruction;
        case SIGFPE:
            return code == FPE_INTDIV ? FaultKind::IntegerDivideByZero : FaultKind::Other;
        case SIGTRAP:
            return FaultKind::Breakpoint;
        default:
            return FaultKind::Other;
    }
}

void on_signal(int signal, siginfo_t* info, void* context) {
    FaultInfo fault;
    fault.signal = signal;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    fault.instruction = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    fault.stack_pointer = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    // Bit 1 of the page-fault error code is set for writes.
    fault.write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
    thread_stack(fault.stack_low, fault.stack_high);
    const uint64_t low = fault.stack_low;
    // A signal another process sent carries no fault address.
    const bool from_fault = info->si_code > 0;
    fault.has_data_address = from_fault && (signal == SIGSEGV || signal == SIGBUS);
    if (fault.has_data_address) fault.data_address = reinterpret_cast<uint64_t>(info->si_addr);
    // With low at 0x100000, a fault at 0xff000 is 0x1000 below it, within the 0x10000 reach, and
    // counts as overflow; one at 0xe0000 is 0x20000 below and does not. Testing "< low" first
    // keeps the unsigned subtraction from wrapping.
    const bool near_stack =
        fault.has_data_address && low != 0 && fault.data_address < low && low - fault.data_address <= kGuardReach;
    fault.kind = kind_of(signal, from_fault ? info->si_code : 0, near_stack);

    FaultHandler handler = fault_handler.load();
    if (handler != nullptr) handler(fault);

    // The default action ends the process as the signal would have without a handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // The signal is blocked while its handler runs, so this one stays pending and takes the
    // default action on return. Without it, a signal sent by a process would not end the program.
    raise(signal);
}

}  // namespace

void ensure_alternate_signal_stack() {
    if (fault_handler.load() == nullptr || tl_alt_stack.memory != nullptr) return;
    void* memory = std::malloc(kAltStackSize);
    if (memory == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
        return;
    }
    // Recorded only once the stack is in use; a non-null value also makes repeated calls on this
    // thread do nothing.
    tl_alt_stack.memory = memory;
}

void install_fault_handler(FaultHandler handler) {
    fault_handler.store(handler);
    // Has to follow the store, because it does nothing while the handler is null.
    ensure_alternate_signal_stack();
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK lets on_signal run after a stack overflow, when the thread's own stack has no
    // room for its frame.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

bool find_module(uint64_t address, ModuleInfo& out) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fbase == nullptr) return false;
    out.base = reinterpret_cast<uint64_t>(info.dli_fbase);
    out.path = info.dli_fname;
    return true;
}

}  // namespace platform
