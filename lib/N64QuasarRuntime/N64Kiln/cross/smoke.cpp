// The Windows smoke program of the live generator's unwind registration: a function laid out like the
// generator's (pushes, an allocation that keeps the callee's home area, a saved xmm register) calls a
// routine that throws; with its table built and registered, the exception reaches the catch below
// and xmm6 and the pushed registers come back. Exit status 0 then. Built on every cross build, run
// only on Windows.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>
#include <windows.h>

#include "live_unwind_win64.hpp"

namespace {

void end_thread() { throw std::runtime_error("thread ended"); }

// push rbx; push rsi; sub rsp, 0x38; movaps [rsp+0x20], xmm6; mov rax, imm64; call rax;
// movaps xmm6, [rsp+0x20]; add rsp, 0x38; pop rsi; pop rbx; ret
std::vector<uint8_t> function_bytes() {
    std::vector<uint8_t> code = {0x53, 0x56, 0x48, 0x83, 0xEC, 0x38, 0x0F, 0x29, 0x74, 0x24, 0x20, 0x48, 0xB8};
    const auto target = reinterpret_cast<uint64_t>(&end_thread);
    for (int i = 0; i < 8; ++i) code.push_back(static_cast<uint8_t>(target >> (8 * i)));
    code.insert(code.end(), {0xFF, 0xD0, 0x0F, 0x28, 0x74, 0x24, 0x20, 0x48, 0x83, 0xC4, 0x38, 0x5E, 0x5B, 0xC3});
    return code;
}

}  // namespace

int main() {
    using namespace N64Kiln::win64_unwind;
    const std::vector<uint8_t> code = function_bytes();
    std::optional<FunctionTable> table = build_function_table(code.data(), code.size(), {0});
    if (!table) return 2;
    const size_t size = table->unwind_info_offset + table->unwind_info.size();
    auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!block) return 3;
    std::memcpy(block, code.data(), code.size());
    std::memcpy(block + table->unwind_info_offset, table->unwind_info.data(), table->unwind_info.size());
    DWORD old_protection = 0;
    if (!VirtualProtect(block, size, PAGE_EXECUTE_READ, &old_protection)) return 4;
    FlushInstructionCache(GetCurrentProcess(), block, size);
    if (!register_function_table(table->functions.data(), static_cast<uint32_t>(table->functions.size()), block)) {
        return 5;
    }
    bool caught = false;
    try {
        reinterpret_cast<void (*)()>(block)();
    } catch (const std::runtime_error&) {
        caught = true;
    }
    deregister_function_table(table->functions.data());
    VirtualFree(block, 0, MEM_RELEASE);
    return caught ? 0 : 1;
}
