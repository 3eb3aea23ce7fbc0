#include "kilninput/motion.hpp"

// Placeholder until the gyro processing lands.
namespace kilninput {
void MotionProcessor::process_motion(float, float, float, float, float, float, float) {}
}  // namespace kilninput
