// How the Vulkan back end reports a native call that failed: one line on the developer log's render
// channel naming the call, its result code and the result's name. Operations report and go on with an
// object that lacks its native part, so nothing here throws or stops the program.
//
// Any thread may report; the log keeps lines whole.
#pragma once

#include <string_view>
#include <volk.h>

#include "platform/log.hpp"

namespace tessera {

// The result's name as the Vulkan headers spell it ("VK_ERROR_OUT_OF_DEVICE_MEMORY"); a value no
// header knows has a placeholder name, never an empty one.
std::string_view vk_result_name(VkResult result);

// Logs "<call> failed with error code 0x<result in hexadecimal> (<result name>)." as an error on the
// render channel. The code is the 32-bit pattern of the result, so VK_ERROR_DEVICE_LOST reads 0xFFFFFFFC.
void report_vk_failure(std::string_view call, VkResult result);

}  // namespace tessera
