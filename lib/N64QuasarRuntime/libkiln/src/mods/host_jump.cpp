#include "kiln/mods/host_jump.hpp"

#include <cstring>

#include "platform/platform.hpp"

namespace kiln::mods {

bool write_host_code(void* at, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return true;
    const auto address = reinterpret_cast<uintptr_t>(at);
    const uintptr_t page = platform::page_size();
    const uintptr_t first = address & ~(page - 1);
    const uintptr_t end = (address + bytes.size() + page - 1) & ~(page - 1);
    void* pages = reinterpret_cast<void*>(first);
    if (!platform::protect_memory(pages, end - first, platform::Protection::read_write_execute)) return false;
    std::memcpy(at, bytes.data(), bytes.size());
    __builtin___clear_cache(static_cast<char*>(at), static_cast<char*>(at) + bytes.size());
    return platform::protect_memory(pages, end - first, platform::Protection::read_execute);
}

bool write_host_jump(TranslatedFunction* function, const void* target) {
    uint8_t jump[kHostJumpSize] = {0x48, 0xB8};  // mov rax, imm64
    const auto value = reinterpret_cast<uint64_t>(target);
    std::memcpy(jump + 2, &value, sizeof(value));
    jump[10] = 0xFF;  // jmp rax
    jump[11] = 0xE0;
    return write_host_code(reinterpret_cast<void*>(function), jump);
}

}  // namespace kiln::mods
