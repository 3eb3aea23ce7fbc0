// Stand-in for the audio microcode until it arrives: an audio task ends at once and leaves its output
// buffer as it was, so a game would run silent instead of stopping.
#include "audio_microcode.hpp"

namespace rsp {

int n_aspMain(uint8_t*, uint32_t) { return 1; }

}  // namespace rsp
