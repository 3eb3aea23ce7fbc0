/*
 * Holds the UI that input code calls in one atomic pointer; passing null restores the file's own
 * default object.
 */
#include "kilninput/ui_services.hpp"

#include <atomic>

namespace kilninput {
namespace {

UiServices g_headless;
std::atomic<UiServices*> g_services{&g_headless};

}  // namespace

void set_ui_services(UiServices* services) {
    g_services.store(services ? services : &g_headless, std::memory_order_release);
}

UiServices& ui_services() { return *g_services.load(std::memory_order_acquire); }

}  // namespace kilninput
