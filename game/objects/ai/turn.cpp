// The AI turn of a computer-driven vehicle.
#include "objects/ai/ai.hpp"

namespace game::ai {

// The controller's refresh ring calls this for every vehicle entry it passes; the game's routine
// does nothing.
void ai_turn_spare(uint8_t*, RegisterContext*) {}

}  // namespace game::ai
