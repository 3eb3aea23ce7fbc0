/*
 * Checks how a failed Vulkan result is named and logged. Two tests call vk_result_name directly,
 * one with results the headers know and one with a made-up value. The last sends two failures
 * through report_vk_failure and compares the captured render messages word for word, so any change
 * to the log format shows up here.
 */
#include "vulkan_failure.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/log_capture.hpp"

namespace tessera {
namespace {

using platform::log::Channel;
using platform::log::Level;

TEST(VulkanFailure, ResultsAreNamedAsTheHeadersSpellThem) {
    struct Row {
        const char* name;
        VkResult result;
        const char* expected;
    };
    const Row rows[] = {
        {"success", VK_SUCCESS, "VK_SUCCESS"},
        {"core error", VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {"missing feature", VK_ERROR_FEATURE_NOT_PRESENT, "VK_ERROR_FEATURE_NOT_PRESENT"},
        {"extension error", VK_ERROR_OUT_OF_DATE_KHR, "VK_ERROR_OUT_OF_DATE_KHR"},
        {"positive status", VK_SUBOPTIMAL_KHR, "VK_SUBOPTIMAL_KHR"},
    };
    // The comparison is by text, since one side is a string_view. The row's name is added so that
    // a mismatch tells which case broke.
    for (const Row& row : rows) EXPECT_EQ(vk_result_name(row.result), row.expected) << row.name;
}

TEST(VulkanFailure, AnUnknownResultStillHasAName) {
    // A newer driver may return codes that these headers do not know.
    EXPECT_FALSE(vk_result_name(static_cast<VkResult>(-123456)).empty());
}

TEST(VulkanFailure, OneRenderErrorNamesTheCallTheCodeAndTheResult) {
    // Constructed ahead of the reports so that it is in place when they log.
    platform::testing::LogCapture capture;
    report_vk_failure("vkCreateFence", VK_ERROR_DEVICE_LOST);
    report_vk_failure("vmaMapMemory", VK_ERROR_MEMORY_MAP_FAILED);

    // The codes are the results' 32-bit patterns: -4 and -5.
    EXPECT_EQ(
        capture.messages(Channel::Render),
        (std::vector<std::string>{"vkCreateFence failed with error code 0xFFFFFFFC (VK_ERROR_DEVICE_LOST).",
                                  "vmaMapMemory failed with error code 0xFFFFFFFB (VK_ERROR_MEMORY_MAP_FAILED)."}));
    // ASSERT ends the test on a wrong count, so the indexing below never reads an empty list.
    ASSERT_EQ(capture.entries().size(), 2u);
    EXPECT_EQ(capture.entries()[0].level, Level::Error);
}

}  // namespace
}  // namespace tessera
