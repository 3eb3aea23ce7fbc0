// The screen the program shows until the launcher exists: the program's title, whether the game's ROM
// image is in place, and that choosing the ROM comes with the launcher. It is a UI document that the UI
// shows in the launcher's place, so the UI draws it over every presented frame while no game runs.
// Callers: create_render_context installs the hooks on the Gfx Thread before the render context starts the
// UI; the UI runtime then builds the screen during its start-up and shows it on its first frame.
// Failure: without fonts the document is laid out with no glyphs (the window still opens) and the UI's
// log says why.
#pragma once

#include <string>
#include <vector>

#include "core/ui_context.hpp"
#include "core/ui_runtime.hpp"

namespace hmcf {

// The lines of text, top to bottom, for a ROM that is (or is not) in place.
std::vector<std::string> minimal_screen_lines(bool rom_present);

// A new UI context holding the lines centred on the window, the first as the title. Needs a started UI.
kilnui::ContextId build_minimal_screen(const std::vector<std::string>& lines);

// The UI's menu hooks with the screen of these lines standing in for the launcher; the UI's start-up
// builds the screen, then the shared prompt.
kilnui::MenuHooks minimal_screen_hooks(std::vector<std::string> lines);

}  // namespace hmcf
