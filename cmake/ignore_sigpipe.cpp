// Linked into every program of a sanitizer build. ctest starts each test with SIGPIPE at its default
// action, whatever its own parent ignored; at exit LeakSanitizer matches the Vulkan driver's kept
// allocations against the suppressions through a symbolizer on a pipe, and when a loaded machine loses
// that helper, the next write would kill a passing test. Ignored, the write fails and the sanitizer
// carries on without it.
#include <csignal>

namespace {

const bool kSigpipeIgnored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();

}  // namespace
