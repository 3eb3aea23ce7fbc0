// Effect descriptors of the game image that the level objects spawn and that the breakable objects,
// structures, turrets and vehicles spawn too; they keep the names of the level objects that own them.
// They lie below every folder that spawns them.
#pragma once

#include <cstdint>

namespace game {

namespace class22 {
constexpr uint32_t kDustEffect = 0x80115834;
}  // namespace class22

namespace hidden_gun {
constexpr uint32_t kShot = 0x801155EC;
}  // namespace hidden_gun

namespace mine {
constexpr uint32_t kTriggerEffect = 0x8011551C;
}  // namespace mine

}  // namespace game
