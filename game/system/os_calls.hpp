// Addresses of the N64 OS routines that game code calls, where the runtime's replacements stand in
// the function table. Game code calls them by address (calls.hpp), so a test's recording fake or a
// mod's replacement answers exactly where the console's code jumped.
#pragma once

#include <cstdint>

namespace game::os {

constexpr uint32_t kNoBlock = 0;
constexpr uint32_t kBlock = 1;

// OS event numbers of osSetEventMesg.
constexpr uint32_t kEventSi = 5;

}  // namespace game::os
