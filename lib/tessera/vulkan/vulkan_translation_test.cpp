// Translations and choices of the Vulkan back end that need no device: formats, queue families,
// clear rectangles and scissors, timestamp conversion, swap-chain image counts and surface formats.
#include <gtest/gtest.h>

#include "tessera/vulkan/vulkan_backend.hpp"

using namespace tessera;

namespace {

TEST(VulkanFormats, FamiliesMapToTheirLayout) {
    struct Case {
        RenderFormat format;
        VkFormat expected;
    };
    // In these rows typeless formats with 16-bit or 32-bit channels become floats, while the 8-bit
    // ones and BC1 become UNORM. The last row casts a number just past the range checked below and
    // expects the undefined format.
    const Case cases[] = {
        {RenderFormat::UNKNOWN, VK_FORMAT_UNDEFINED},
        {RenderFormat::R32G32B32A32_TYPELESS, VK_FORMAT_R32G32B32A32_SFLOAT},
        {RenderFormat::R16G16B16A16_TYPELESS, VK_FORMAT_R16G16B16A16_SFLOAT},
        {RenderFormat::R32G32_TYPELESS, VK_FORMAT_R32G32_SFLOAT},
        // The two-channel 32-bit integer formats have formats of their own.
        {RenderFormat::R32G32_UINT, VK_FORMAT_R32G32_UINT},
        {RenderFormat::R32G32_SINT, VK_FORMAT_R32G32_SINT},
        {RenderFormat::R8G8B8A8_TYPELESS, VK_FORMAT_R8G8B8A8_UNORM},
        {RenderFormat::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
        {RenderFormat::R32_TYPELESS, VK_FORMAT_R32_SFLOAT},
        {RenderFormat::D32_FLOAT, VK_FORMAT_D32_SFLOAT},
        {RenderFormat::D32_FLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {RenderFormat::R16_TYPELESS, VK_FORMAT_R16_SFLOAT},
        {RenderFormat::D16_UNORM, VK_FORMAT_D16_UNORM},
        {RenderFormat::R8_TYPELESS, VK_FORMAT_R8_UNORM},
        {RenderFormat::BC1_TYPELESS, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {RenderFormat::BC1_UNORM_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
        {RenderFormat::BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK},
        {RenderFormat::BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK},
        {RenderFormat::BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK},
        {static_cast<RenderFormat>(75), VK_FORMAT_UNDEFINED},
    };
    for (const Case& c : cases) {
        // The enum value is printed as a number, so a failing row can be found in the table.
        EXPECT_EQ(toVkFormat(c.format), c.expected) << static_cast<uint32_t>(c.format);
    }
    // Every defined value has a format.
    for (uint32_t value = 1; value <= 74; value++) {
        EXPECT_NE(toVkFormat(static_cast<RenderFormat>(value)), VK_FORMAT_UNDEFINED) << value;
    }
}

TEST(VulkanFormats, IndexTypesAndImageLayouts) {
    EXPECT_EQ(toVkIndexType(RenderFormat::R16_UINT), VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(toVkIndexType(RenderFormat::R32_UINT), VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(toVkIndexType(RenderFormat::R8_UINT), VK_INDEX_TYPE_UINT8_EXT);
    // A format that cannot serve as an index type gives the MAX_ENUM marker instead of a usable
    // type, as an unknown descriptor type does further down.
    EXPECT_EQ(toVkIndexType(RenderFormat::R16_FLOAT), VK_INDEX_TYPE_MAX_ENUM);
    EXPECT_EQ(toVkImageLayout(RenderTextureLayout::RESOLVE_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(toVkImageLayout(RenderTextureLayout::RESOLVE_DEST), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(toVkImageLayout(RenderTextureLayout::PRESENT), VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    EXPECT_EQ(toVkImageLayout(static_cast<RenderTextureLayout>(11)), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(toVkDescriptorType(RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER),
              VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(toVkDescriptorType(static_cast<RenderDescriptorRangeType>(12)), VK_DESCRIPTOR_TYPE_MAX_ENUM);
    // The expected value is cast because combining two plain enum constants gives an int, while
    // the function returns unsigned flags.
    EXPECT_EQ(toVkShaderStageFlags(RenderShaderStageFlag::PIXEL | RenderShaderStageFlag::VERTEX),
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    // A bit that belongs to no known stage is dropped and not passed on to Vulkan.
    EXPECT_EQ(toVkShaderStageFlags(0x100), 0u);
    EXPECT_EQ(toVkCompareOp(RenderComparisonFunction::NEVER), VK_COMPARE_OP_NEVER);
    EXPECT_EQ(toVkCompareOp(RenderComparisonFunction::ALWAYS), VK_COMPARE_OP_ALWAYS);
}

// Covers the translation of barrier stages and the source stages a texture's next barrier waits
// on, which depend on who owns the image.
TEST(VulkanBarrierStages, TranslationAndSwapChainImages) {
    EXPECT_EQ(toVkPipelineStages(RenderBarrierStage::GRAPHICS, false, false), 0x78Eu);
    // The first switch adds a single bit to the graphics stages: 0x78E becomes 0x7CE.
    EXPECT_EQ(toVkPipelineStages(RenderBarrierStage::GRAPHICS, true, false), 0x78Eu | 0x40u);
    EXPECT_EQ(toVkPipelineStages(RenderBarrierStage::COMPUTE, false, true), 0x2200800u);
    EXPECT_EQ(toVkPipelineStages(RenderBarrierStage::COPY, false, false), 0x5000u);
    // With no stages given the result stays 0, even with both switches on; they widen a stage that
    // was asked for and add nothing by themselves.
    EXPECT_EQ(toVkPipelineStages(0, true, true), 0u);

    VulkanTexture owned;
    owned.ownsImage = true;
    // An owned image without an earlier barrier has nothing to wait for, in contrast to the
    // swap-chain image below.
    EXPECT_EQ(VulkanCommandList::textureSourceStages(&owned, false, false), 0u);
    // A fresh swap-chain image (after every resize) orders its first barrier after the acquire wait.
    VulkanTexture swapImage;
    swapImage.ownsImage = false;
    EXPECT_EQ(VulkanCommandList::textureSourceStages(&swapImage, false, false),
              VkPipelineStageFlags(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT));
    // Once a stage is recorded it is joined with the colour attachment output stage and does not
    // replace it: 0x5000 | 0x400 is 0x5400.
    swapImage.barrierStages = RenderBarrierStage::COPY;
    EXPECT_EQ(VulkanCommandList::textureSourceStages(&swapImage, false, false),
              0x5000u | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
}

// Describes a queue family by its flags and queue count. The other properties stay zero, so they
// cannot tip the choice between two families in these tests.
VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t count) {
    VkQueueFamilyProperties properties = {};
    properties.queueFlags = flags;
    properties.queueCount = count;
    return properties;
}

// The result slots are graphics, compute and transfer, in that order. The array starts
// uninitialised, so the function has to write every slot, also when nothing fits.
TEST(VulkanQueueFamilies, EachTypeGetsTheSmallestFamilyThatServesIt) {
    constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT;
    uint32_t indices[3];
    // Graphics fits only family 0. Compute fits both, and family 1 wins with two capability bits
    // against three; transfer follows the same rule.
    chooseVulkanQueueFamilies({family(G | C | T, 1), family(C | T, 2)}, indices);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 1u);
    EXPECT_EQ(indices[2], 1u) << "no transfer-only family: the one with the fewest bits";

    // With a transfer-only family present, its single bit beats the two of family 1, so the three
    // types end up on three families. The larger queue counts of the others don't matter here.
    chooseVulkanQueueFamilies({family(G | C | T, 16), family(C | T, 8), family(T, 2)}, indices);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 1u);
    EXPECT_EQ(indices[2], 2u);

    // On equal bits, a family not used yet beats one that is.
    chooseVulkanQueueFamilies({family(G | C | T, 1), family(G | C | T, 1)}, indices);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 1u);
    EXPECT_EQ(indices[2], 0u) << "both used by now: the first stays";

    // More queues win on equal bits.
    chooseVulkanQueueFamilies({family(G | C | T, 1), family(G | C | T, 4)}, indices);
    EXPECT_EQ(indices[0], 1u);

    // A type nothing serves gets family 0.
    chooseVulkanQueueFamilies({family(T, 1)}, indices);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 0u);
    EXPECT_EQ(indices[2], 0u);
}

TEST(VulkanQueueFamilies, CommandQueuesSpreadOverNativeQueuesByLoad) {
    // This local hides the family() helper above inside the test.
    VulkanQueueFamily family;
    family.queues.resize(2);
    // Made-up addresses that serve only as distinct keys. The test works as long as add() and
    // remove() store and compare the pointers without reading through them.
    auto* a = reinterpret_cast<VulkanCommandQueue*>(0x10);
    auto* b = reinterpret_cast<VulkanCommandQueue*>(0x20);
    auto* c = reinterpret_cast<VulkanCommandQueue*>(0x30);
    auto* d = reinterpret_cast<VulkanCommandQueue*>(0x40);
    // Each add goes to the native queue with the fewest users, and a tie goes to the lower index.
    // The loads run 1/0, 1/1, 2/1 and 2/2.
    EXPECT_EQ(family.add(a), 0u);
    EXPECT_EQ(family.add(b), 1u);
    EXPECT_EQ(family.add(c), 0u);
    EXPECT_EQ(family.add(d), 1u);
    EXPECT_EQ(family.queues[0].virtualQueues.size(), 2u);
    EXPECT_EQ(family.queues[1].virtualQueues.size(), 2u);
    ASSERT_NE(family.queues[0].mutex, nullptr);
    // Leaves loads of 1 and 2, so the next command queue must land on native queue 0 again.
    family.remove(a);
    EXPECT_NE(family.queues[0].mutex, nullptr) << "the mutex stays when users leave";
    auto* e = reinterpret_cast<VulkanCommandQueue*>(0x50);
    EXPECT_EQ(family.add(e), 0u) << "the lighter native queue takes the next one";
}

TEST(VulkanClearRects, CutToTheFramebuffer) {
    std::vector<VkClearRect> rects;
    // No rectangles means the whole framebuffer, returned as one rectangle of 64 by 32.
    clipClearRects(nullptr, 0, 64, 32, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect.extent.width, 64u);
    EXPECT_EQ(rects[0].rect.extent.height, 32u);
    EXPECT_EQ(rects[0].layerCount, 1u);

    // The values are left, top, right and bottom. The first is cut to 0..10 both ways, and the
    // second to 60..64 by 30..32. The third lies right of the framebuffer, the fourth has its
    // right edge before its left, and the fifth has no height, so these three are dropped.
    const RenderRect input[] = {{-5, -5, 10, 10}, {60, 30, 100, 100}, {70, 0, 80, 10}, {10, 10, 5, 20}, {0, 10, 4, 10}};
    clipClearRects(input, 5, 64, 32, rects);
    // Two and not three: the rectangle left in the vector by the call above is replaced, not added
    // to.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].rect.offset.x, 0);
    EXPECT_EQ(rects[0].rect.extent.width, 10u);
    EXPECT_EQ(rects[0].rect.extent.height, 10u);
    EXPECT_EQ(rects[1].rect.offset.x, 60);
    EXPECT_EQ(rects[1].rect.extent.width, 4u);
    EXPECT_EQ(rects[1].rect.extent.height, 2u);
}

TEST(VulkanScissors, NegativeOriginsMoveAndInvertedRectsEmpty) {
    // Vulkan doesn't allow negative scissor offsets. The origin moves to 0 while the right and
    // bottom edges stay at 10, so the extent is 10 and not 15.
    VkRect2D scissor = toVkScissor({-5, -5, 10, 10});
    EXPECT_EQ(scissor.offset.x, 0);
    EXPECT_EQ(scissor.offset.y, 0);
    EXPECT_EQ(scissor.extent.width, 10u);
    EXPECT_EQ(scissor.extent.height, 10u);
    // The right edge, 10, lies before the left, 20. The width becomes 0 instead of wrapping round
    // as an unsigned number, while the height is still 30 - 4 = 26.
    scissor = toVkScissor({20, 4, 10, 30});
    EXPECT_EQ(scissor.offset.x, 20);
    EXPECT_EQ(scissor.extent.width, 0u);
    EXPECT_EQ(scissor.extent.height, 26u);
    // Not cut to any framebuffer.
    EXPECT_EQ(toVkScissor({0, 0, 5000, 5000}).extent.width, 5000u);
}

// The array is converted in place, with the last argument as nanoseconds per tick.
TEST(VulkanQueryPool, TicksBecomeNanoseconds) {
    uint64_t values[3] = {1000, 0, 0xFFFFFFFFFFFull};
    VulkanQueryPool::convertTicks(values, 3, 1.5);
    EXPECT_EQ(values[0], 1500u);
    EXPECT_EQ(values[1], 0u);
    // The value needs more than 32 bits, so this fails if the product is cut short. It is also
    // odd, so times 1.5 leaves a half, which must be dropped to match the integer division.
    EXPECT_EQ(values[2], 0xFFFFFFFFFFFull * 3 / 2);
    // At one nanosecond per tick the values must come back exactly as they were.
    uint64_t same[2] = {12345, 987654321};
    VulkanQueryPool::convertTicks(same, 2, 1.0);
    EXPECT_EQ(same[0], 12345u);
    EXPECT_EQ(same[1], 987654321u);
}

TEST(VulkanSwapChain, ImageCountsClampToTheSurface) {
    // Zeroed first, so the two image counts set below are the only limits in play.
    VkSurfaceCapabilitiesKHR capabilities = {};
    capabilities.minImageCount = 2;
    capabilities.maxImageCount = 0;
    EXPECT_EQ(VulkanSwapChain::clampTextureCount(3, capabilities), 2u) << "no maximum counts as the minimum";
    // With the range now 2 to 8, a value below, inside and above it is tried: 1 is raised, 3 is
    // kept and 10 is lowered.
    capabilities.maxImageCount = 8;
    EXPECT_EQ(VulkanSwapChain::clampTextureCount(1, capabilities), 2u);
    EXPECT_EQ(VulkanSwapChain::clampTextureCount(3, capabilities), 3u);
    EXPECT_EQ(VulkanSwapChain::clampTextureCount(10, capabilities), 8u);
}

TEST(VulkanSwapChain, SurfaceFormatPrefersSrgbNonlinear) {
    // The order is deliberate: the first entry has the right format in another colour space, and
    // the second the right colour space with another format. Only a search that goes on past both
    // finds the third.
    const std::vector<VkSurfaceFormatKHR> formats = {
        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_HDR10_ST2084_EXT},
        {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
    };
    VkSurfaceFormatKHR picked = {};
    ASSERT_TRUE(VulkanSwapChain::pickSurfaceFormat(formats, VK_FORMAT_B8G8R8A8_UNORM, picked));
    EXPECT_EQ(picked.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    // With just the HDR entry on offer the format still matches, so it is accepted as the
    // fallback.
    ASSERT_TRUE(VulkanSwapChain::pickSurfaceFormat({formats[0]}, VK_FORMAT_B8G8R8A8_UNORM, picked));
    EXPECT_EQ(picked.colorSpace, VK_COLOR_SPACE_HDR10_ST2084_EXT);
    // The colour space alone is not enough: without an entry in the wanted format the search
    // fails.
    EXPECT_FALSE(VulkanSwapChain::pickSurfaceFormat(formats, VK_FORMAT_R16G16B16A16_SFLOAT, picked));
}

}  // namespace
