// The game's own options on the Graphics tab (screen filter, bloom, fog, draw distance), followed by the
// frame-generation options. Their change callbacks hand each value straight to the setter the output
// pass or a game hook reads, pending values included, so the picture follows the menu at once.
// Threads: main thread (registration, loading, the menus).
#pragma once

#include "kiln/config.hpp"

namespace hmcf::config {

void add_graphics_options(kiln::config::Config& graphics);

}  // namespace hmcf::config
