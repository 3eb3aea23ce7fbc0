// The one-subpass render passes that graphics pipelines are built against and that framebuffers
// begin: both are made here, so that the two stay compatible.
#pragma once

#include <vector>

#include "tessera/vulkan/vulkan_backend.hpp"

namespace tessera {

// A colour attachment whose contents are loaded and stored and whose layout stays the attachment
// layout.
VkAttachmentDescription colorAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples);

// A depth attachment kept in the given layout, its depth and stencil loaded and stored. A read-only
// attachment that shaders sample meanwhile is better not stored (storeNone), which would count as a
// write after their reads, and need not be loaded either (loadNone) where the device allows it.
VkAttachmentDescription depthAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples, VkImageLayout layout,
                                                   bool loadNone, bool storeNone);

// One graphics subpass over the attachments: the first colorCount are its colour targets and, when
// hasDepth, the one after them its depth target in that attachment's layout. Null after a failure,
// which has been printed.
VkRenderPass createSubpassRenderPass(VulkanDevice* device, const std::vector<VkAttachmentDescription>& attachments,
                                     uint32_t colorCount, bool hasDepth);

}  // namespace tessera
