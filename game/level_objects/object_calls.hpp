// The addresses of the routines that the level objects, weapons and effects call in the framework,
// the system library, the views and the draw queues; the calls go through the address map
// (system/calls.hpp), so a hook, a mod or a test's recording stand-in answers where the console's code
// jumped. The helpers that wrap such calls live below every caller, in system/.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "timing/frame_timing.hpp"

namespace game::object_calls {

// The frame step of the match (the frame counter and the view count are the match state's).

}  // namespace game::object_calls
