#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace platform {
namespace {

int to_prot(Protection protection) {
    switch (protection) {
        case Protection::none:
            return PROT_NONE;
        case Protection::read:
            return PROT_READ;
        case Protection::read_write:
            return PROT_READ | PROT_WRITE;
        case Protection::read_execute:
            return PROT_READ | PROT_EXEC;
        case Protection::read_write_execute:
            return PROT_READ | PROT_WRITE | PROT_EXEC;
    }
    return PROT_NONE;
}

}  // namespace

void* reserve_memory(size_t size) {
    // Address space only: no access and no swap accounting, so reserving gigabytes costs nothing
    // until pages are made accessible and touched.
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool protect_memory(void* address, size_t size, Protection protection) {
    return mprotect(address, size, to_prot(protection)) == 0;
}

bool release_memory(void* address, size_t size) { return munmap(address, size) == 0; }

size_t page_size() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace platform
