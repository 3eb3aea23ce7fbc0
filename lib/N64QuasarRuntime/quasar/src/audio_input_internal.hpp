// For tests of the audio and input glue: the state a fresh program starts with.
#pragma once

namespace quasar::glue_detail {

// No usable controller ports, output rate 48000 Hz. Callbacks are left as they are.
void reset_glue_state();

}  // namespace quasar::glue_detail
