// Counts every allocation of the program that includes it, so that a benchmark can show a warm path
// allocating nothing. It replaces the global operator new and delete: include it in exactly one source
// file of a benchmark program, never in a library.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The replaced operator new pairs with free(); GCC cannot see that through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace platform::testing {
// Allocations made through operator new since the program started.
inline std::atomic<uint64_t> allocation_count{0};
}  // namespace platform::testing

void* operator new(size_t size) {
    platform::testing::allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The library's temporary buffers (std::stable_sort) take the nothrow form and give it back through the
// plain delete: both must come from malloc, or a sanitizer sees its own new freed with free().
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    platform::testing::allocation_count.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
