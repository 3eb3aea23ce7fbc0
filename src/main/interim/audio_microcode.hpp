// Stand-in for the audio microcode (RSP task type 2); returns 1, a finished task.
#pragma once

#include <cstdint>

namespace rsp {

int n_aspMain(uint8_t* rdram, uint32_t ucode_address);

}  // namespace rsp
