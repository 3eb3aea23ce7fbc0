#include "vulkan_failure.hpp"

#include <cstdint>

// Included after volk so that the helper sees the same Vulkan declarations as the back end.
#include <vulkan/vk_enum_string_helper.h>

namespace tessera {

std::string_view vk_result_name(VkResult result) { return string_VkResult(result); }

void report_vk_failure(std::string_view call, VkResult result) {
    platform::log::error(platform::log::Channel::Render, "{} failed with error code 0x{:X} ({}).", call,
                         static_cast<uint32_t>(result), vk_result_name(result));
}

}  // namespace tessera
