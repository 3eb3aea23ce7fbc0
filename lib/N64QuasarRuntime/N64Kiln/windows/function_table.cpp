// The Windows half of the live generator's unwind tables (src/live_unwind_win64.hpp): handing a
// function table to the system unwinder and taking it back.
#include <cstddef>
#include <windows.h>

#include "live_unwind_win64.hpp"

namespace N64Kiln::win64_unwind {

// The table is built as RuntimeFunction everywhere and read by the system as RUNTIME_FUNCTION.
static_assert(sizeof(RuntimeFunction) == sizeof(RUNTIME_FUNCTION));
static_assert(offsetof(RuntimeFunction, begin) == offsetof(RUNTIME_FUNCTION, BeginAddress));
static_assert(offsetof(RuntimeFunction, end) == offsetof(RUNTIME_FUNCTION, EndAddress));
static_assert(offsetof(RuntimeFunction, unwind_info) == offsetof(RUNTIME_FUNCTION, UnwindData));

bool register_function_table(RuntimeFunction* functions, uint32_t count, const void* base) {
    return RtlAddFunctionTable(reinterpret_cast<PRUNTIME_FUNCTION>(functions), count,
                               reinterpret_cast<DWORD64>(base)) != FALSE;
}

void deregister_function_table(RuntimeFunction* functions) {
    RtlDeleteFunctionTable(reinterpret_cast<PRUNTIME_FUNCTION>(functions));
}

}  // namespace N64Kiln::win64_unwind
