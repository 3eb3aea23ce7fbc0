// The settings modal's tabs that carry whole pages instead of a configuration's options: the controls
// tab (the bindings page; leaving the tab writes "controls.json") and the mods tab (the mod list).
//
// Callers: the host at start-up, the controls tab after the graphics tab and the mods tab after the sound
// and cheats tabs, before finalize. Threads: registration on the main thread; the page builders and the
// close handler on the present thread under the UI mutex. Failures: a failed write of the bindings file is
// reported by the input layer's writer.
#pragma once

#include <string>

namespace kilnui::config {

void create_controls_tab(const std::string& title);
void create_mods_tab(const std::string& title);

}  // namespace kilnui::config
