/*
 * Defines the shared exit flag, initially clear, and the main loop's semaphore, initially zero.
 */
#include "quasar/shutdown.hpp"

namespace kiln {

std::atomic<bool> exit_flag{false};
std::counting_semaphore<> main_loop_finished{0};

}  // namespace kiln
