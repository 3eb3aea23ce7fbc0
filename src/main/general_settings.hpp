// The game's own options on the General tab (controller paks, local multiplayer, the mouse stick) and
// the getters the pak code, the controller callbacks and start-up read them through.
// Threads: registration and change callbacks on the main thread; the getters from any thread, answered
// from atomic copies the change callbacks keep, since the configuration itself has no lock.
#pragma once

#include <cstdint>

#include "kiln/config.hpp"

namespace hmcf {

// The pak a controller port holds, as "p1_accessory" and "other_accessory" store it.
enum Accessory : uint32_t {
    kAccessoryControllerPak = 0,
    kAccessoryRumblePak = 1,
    kAccessoryNone = 2,
};

// Port 0 reads "p1_accessory", the others "other_accessory"; None before the options exist.
uint32_t get_pak_accessory(int port);
// False before the options exist.
bool get_local_multiplayer();

namespace general_testing {
void reset();
}  // namespace general_testing

}  // namespace hmcf

namespace hmcf::config {

void add_general_options(kiln::config::Config& general);

}  // namespace hmcf::config
