// Naming, prioritising and pausing the renderer's threads and the threads of its caches. Each
// function acts on the calling thread only; none fails visibly (a priority the system refuses is
// kept as it was).
#pragma once

#include <cstdint>
#include <string_view>

namespace Lumo {

namespace Thread {
void setCurrentThreadName(std::string_view name);
}

// Levels: 0 idle, 1-2 low, 3 normal, 4-5 high; any other level is normal. Shader compiles run at
// 0, texture streams at 2; the renderer's own threads keep 3.
void setThreadPriority(uint32_t level);

void sleepMilliseconds(uint32_t milliseconds);

}  // namespace Lumo
